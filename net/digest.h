#pragma once
// The cryptographic building blocks of the phone remote, over mbedTLS (the
// same library on every platform): SHA-256, random bytes from the system's
// entropy, and base64url for putting either into text.
#include <cstddef>
#include <string>
#include <string_view>

// The SHA-256 of `bytes`: 32 raw bytes.
std::string sha256(std::string_view bytes);

// `n` random bytes from a CTR-DRBG seeded by the system's entropy source.
// Safe to call from any thread (each call seeds its own generator). Throws
// std::runtime_error when the system gives no entropy: nothing that needs a
// secret may go on without one.
std::string random_bytes(std::size_t n);

// `bytes` in base64url (RFC 4648, section 5) without padding: letters,
// digits, '-' and '_', safe in a URL, a header and a file line alike.
std::string base64url(std::string_view bytes);

// `bytes` as lower-case hex digits.
std::string hex(std::string_view bytes);
