#pragma once
// The phone page's TLS identity: one self-signed ECDSA P-256 certificate
// and its key, made on first use and kept, so a phone that trusted it once
// meets the same one on every start.
#include <filesystem>
#include <string>

#include "base/status.h"

struct TlsIdentity {
  std::filesystem::path certificate;  // PEM: the certificate alone, for whoever wants to trust it
  std::filesystem::path
      key;  // PEM: the private key, then the certificate (as the server loads them)
  std::string public_key_sha256;  // 32 raw bytes: SHA-256 of the certificate's SubjectPublicKeyInfo
  // Why the identity kept in the folder was not usable and a new one was
  // made in its place ("" when it was used, or when there was none yet).
  std::string replaced;
};

// The identity kept in `folder` (made owner-only when missing): read and
// checked (both files parse, the key is the certificate's), or made anew
// when there is none or it does not pass. The files are the user's alone.
Status load_or_make_identity(const std::filesystem::path& folder, TlsIdentity& identity);
