/*
 * Turns bytes into digests and text, and draws random bytes through mbedTLS. A request for random
 * bytes builds a generator on the stack, seeds it, fills the output and frees it again, so nothing
 * outlives the call. The two encoders are plain loops over the input that accept any byte values,
 * zeros included.
 */
#include "net/digest.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/sha256.h>

#include <stdexcept>

std::string sha256(std::string_view bytes) {
  unsigned char out[32];
  // Cannot fail for a software SHA-256; the return value is only an
  // accelerator's.
  (void)mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out,
                           0);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

namespace {

// One seeded generator for the length of one call.
class Drbg {
 public:
  Drbg() {
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    // Mixed into the seed beside the entropy; sizeof - 1 below leaves out the closing NUL.
    static const unsigned char personal[] = "meru random_bytes";
    if (mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_, personal,
                              sizeof personal - 1) != 0) {
      // A constructor that throws gets no destructor call, so the contexts are released here.
      free();
      throw std::runtime_error("no entropy for random bytes");
    }
  }
  ~Drbg() { free(); }
  // A copy would free the same mbedTLS contexts a second time.
  Drbg(const Drbg&) = delete;
  Drbg& operator=(const Drbg&) = delete;

  void fill(unsigned char* out, std::size_t n) {
    // ctr_drbg gives at most MBEDTLS_CTR_DRBG_MAX_REQUEST bytes per call.
    while (n > 0) {
      // With a limit of 1024, 2500 bytes take three rounds: 1024, 1024 and 452.
      std::size_t part = n < MBEDTLS_CTR_DRBG_MAX_REQUEST ? n : MBEDTLS_CTR_DRBG_MAX_REQUEST;
      if (mbedtls_ctr_drbg_random(&drbg_, out, part) != 0)
        throw std::runtime_error("the random generator failed");
      out += part;
      n -= part;
    }
  }

 private:
  void free() {
    // The generator keeps a pointer to its entropy source, so it goes first.
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
  }
  mbedtls_entropy_context entropy_;
  mbedtls_ctr_drbg_context drbg_;
};

}  // namespace

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  Drbg drbg;
  drbg.fill(reinterpret_cast<unsigned char*>(out.data()), n);
  return out;
}

std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Four characters for three bytes, rounded up: 32 bytes give (128 + 2) / 3 = 43.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // Eight bits fill two characters, the last four bits being zero: 0xFF gives "_w".
    unsigned v = at(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
  } else if (rest == 2) {
    unsigned v = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
