/*
 * Loads the key and certificate kept in a folder, or makes and stores a new pair when they are
 * absent or fail a check. Both paths go through check_kept, which parses the two PEM texts,
 * matches them and yields the digest of the public key, so a new pair meets the same test as an
 * old one before it is written. The key file holds key and certificate together, the certificate
 * file the certificate alone. Key text is wiped from some buffers once it has been used.
 */
#include "net/tls_identity.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/x509_crt.h>

#include "base/replace_file.h"
#include "base/small_file.h"
#include "net/digest.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPemLimit = 16 * 1024;

// The code appears in signed decimal while mbedTLS's headers list it in hex: -15616 here is
// -0x3D00 there.
std::string mbed_error(const char* what, int rc) {
  return std::string(what) + " (mbedTLS " + std::to_string(rc) + ")";
}

// The SHA-256 of a key's SubjectPublicKeyInfo in DER: what browsers pin.
bool public_key_digest(mbedtls_pk_context& pk, std::string& digest) {
  unsigned char der[512];
  // Written at the end of the buffer; the length comes back.
  int n = mbedtls_pk_write_pubkey_der(&pk, der, sizeof der);
  // Zero or a negative error code leaves digest untouched.
  if (n <= 0) return false;
  // The DER fills the tail of the buffer: a P-256 key takes 91 bytes, so hashing starts at offset
  // 512 - 91 = 421.
  digest = sha256(std::string_view(reinterpret_cast<const char*>(der + sizeof der - n),
                                   static_cast<std::size_t>(n)));
  return true;
}

// Why the kept pair is unusable, or "" with `digest` set.
std::string check_kept(const std::string& key_pem, const std::string& cert_pem,
                       std::string& digest) {
  mbedtls_pk_context key;
  mbedtls_x509_crt cert;
  // Both contexts are initialised before either parse, so the frees below are valid whichever step
  // fails.
  mbedtls_pk_init(&key);
  mbedtls_x509_crt_init(&cert);
  std::string why;
  // The PEM parsers want the terminating NUL counted in the length.
  if (mbedtls_pk_parse_key(&key, reinterpret_cast<const unsigned char*>(key_pem.c_str()),
                           key_pem.size() + 1, nullptr, 0) != 0)
    why = "the key does not parse";
  else if (mbedtls_x509_crt_parse(&cert, reinterpret_cast<const unsigned char*>(cert_pem.c_str()),
                                  cert_pem.size() + 1) != 0)
    why = "the certificate does not parse";
  else if (!mbedtls_pk_can_do(&key, MBEDTLS_PK_ECKEY) || mbedtls_pk_check_pair(&cert.pk, &key) != 0)
    why = "the key is not the certificate's";
  else if (!public_key_digest(cert.pk, digest))
    why = "the certificate's public key cannot be written";
  mbedtls_x509_crt_free(&cert);
  mbedtls_pk_free(&key);
  return why;
}

// A new key and its self-signed certificate, both in PEM.
Status make_pair(std::string& key_pem, std::string& cert_pem) {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  mbedtls_pk_context key;
  mbedtls_x509write_cert crt;
  mbedtls_mpi serial;
  // Everything is initialised before the first call that can fail, because all paths share the
  // frees at the end.
  mbedtls_entropy_init(&entropy);
  mbedtls_ctr_drbg_init(&drbg);
  mbedtls_pk_init(&key);
  mbedtls_x509write_crt_init(&crt);
  mbedtls_mpi_init(&serial);
  Status status = Status::Ok();
  static const unsigned char personal[] = "meru tls identity";
  int rc;
  unsigned char buf[4096];
  const std::string serial_bytes = random_bytes(16);
  // Each step stores its result in rc and runs only if the one before returned 0, so the message
  // carries the code of the step that failed. The length leaves out the string's NUL.
  if ((rc = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, personal,
                                  sizeof personal - 1)) != 0) {
    status = Status::Error(mbed_error("no entropy for the key", rc));
  } else if ((rc = mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY))) != 0 ||
             (rc = mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(key),
                                       mbedtls_ctr_drbg_random, &drbg)) != 0) {
    status = Status::Error(mbed_error("cannot make the key", rc));
  } else {
    // A positive serial number: the top bit of the first byte cleared.
    std::string s = serial_bytes;
    // DER integers are signed, so a set top bit would read as negative: 0x9c becomes 0x1c.
    s[0] = static_cast<char>(static_cast<unsigned char>(s[0]) & 0x7f);
    mbedtls_mpi_read_binary(&serial, reinterpret_cast<const unsigned char*>(s.data()), s.size());
    mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
    // The certificate writer keeps pointers to the key, not copies, so the key must live until the
    // PEM is written. One key as both subject and issuer makes the certificate self-signed.
    mbedtls_x509write_crt_set_subject_key(&crt, &key);
    mbedtls_x509write_crt_set_issuer_key(&crt, &key);
    // Kept for years: the phones that trusted it should not have to again.
    if ((rc = mbedtls_x509write_crt_set_subject_name(&crt, "CN=MERU phone remote")) != 0 ||
        (rc = mbedtls_x509write_crt_set_issuer_name(&crt, "CN=MERU phone remote")) != 0 ||
        (rc = mbedtls_x509write_crt_set_serial(&crt, &serial)) != 0 ||
        (rc = mbedtls_x509write_crt_set_validity(&crt, "20250101000000", "20491231235959")) != 0 ||
        (rc = mbedtls_x509write_crt_set_basic_constraints(&crt, 0, -1)) != 0) {
      status = Status::Error(mbed_error("cannot describe the certificate", rc));
    } else if ((rc = mbedtls_pk_write_key_pem(&key, buf, sizeof buf)) != 0) {
      status = Status::Error(mbed_error("cannot write the key", rc));
    } else {
      // Copied out now, since the certificate is written into the same buffer next. If signing
      // then fails, key_pem is already set, so callers use the outputs only on Ok.
      key_pem = reinterpret_cast<const char*>(buf);
      if ((rc = mbedtls_x509write_crt_pem(&crt, buf, sizeof buf, mbedtls_ctr_drbg_random, &drbg)) !=
          0)
        status = Status::Error(mbed_error("cannot sign the certificate", rc));
      else
        cert_pem = reinterpret_cast<const char*>(buf);
    }
  }
  // The buffer has held the private key in PEM.
  mbedtls_platform_zeroize(buf, sizeof buf);
  mbedtls_mpi_free(&serial);
  mbedtls_x509write_crt_free(&crt);
  mbedtls_pk_free(&key);
  mbedtls_ctr_drbg_free(&drbg);
  mbedtls_entropy_free(&entropy);
  return status;
}

// The key PEM of the file that holds the key and then the certificate.
std::string key_part(const std::string& both) {
  const std::string end = "-----END EC PRIVATE KEY-----\n";
  std::size_t at = both.find(end);
  // The cut falls after the marker's newline: a 29-byte marker found at 200 keeps the first 229
  // bytes. Without a marker the whole text is returned and the parser decides.
  return at == std::string::npos ? both : both.substr(0, at + end.size());
}

}  // namespace

Status load_or_make_identity(const fs::path& folder, TlsIdentity& identity) {
  // Clears what the caller's object held, so an old digest or reason cannot pass for this call's
  // result.
  identity = {};
  identity.certificate = folder / "certificate.pem";
  identity.key = folder / "key.pem";
  if (Status s = make_owner_only_folders(folder); !s) return s;

  SmallFile cert =
      read_small_file(identity.certificate.string(), kPemLimit, {.follow_link = false});
  SmallFile key = read_small_file(identity.key.string(), kPemLimit, {.follow_link = false});
  // Both files missing means first use: no reason is recorded. One file alone counts as an
  // unusable identity and is replaced.
  if (!cert.missing || !key.missing) {
    if (!cert.status || cert.missing)
      identity.replaced = "certificate.pem cannot be read";
    else if (!key.status || key.missing)
      identity.replaced = "key.pem cannot be read";
    else if (std::string why =
                 check_kept(key_part(key.bytes), cert.bytes, identity.public_key_sha256);
             !why.empty())
      identity.replaced = why;
    else
      return Status::Ok();
  }
  mbedtls_platform_zeroize(key.bytes.data(), key.bytes.size());

  std::string key_pem, cert_pem;
  if (Status s = make_pair(key_pem, cert_pem); !s) return s;
  // Besides testing the new pair, this fills in the digest that the caller gets.
  std::string why = check_kept(key_pem, cert_pem, identity.public_key_sha256);
  if (!why.empty()) return Status::Error("the new TLS identity does not pass its check: " + why);
  // The key first, so a reader never sees a certificate without its key.
  Status s = write_replacing(identity.key.string(), key_pem + cert_pem, NewFileAccess::owner_only);
  mbedtls_platform_zeroize(key_pem.data(), key_pem.size());
  if (!s) return s;
  // If this write fails the key file is already new; a certificate that is absent or from the old
  // pair fails the next call's check, and another pair is made.
  return write_replacing(identity.certificate.string(), cert_pem, NewFileAccess::owner_only);
}
