#pragma once
// SHA-1, for checking a download against the checksum its publisher gives.
// Not for anything that must resist a forger: the published checksums of
// the files we fetch are SHA-1, and the transfer itself is TLS.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha1 {
 public:
  Sha1();
  void add(const void* data, std::size_t size);
  // The digest as 40 lower-case hex digits. Ends the hashing: call once.
  std::string hex();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 5> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;      // bytes waiting in buf_
  std::uint64_t length_ = 0;  // bytes added in all
};

// The SHA-1 of `bytes` in hex.
std::string sha1_hex(std::string_view bytes);
