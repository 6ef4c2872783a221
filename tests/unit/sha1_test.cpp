// SHA-1 against the published test vectors (FIPS 180 examples), whole and
// fed in pieces that straddle the 64-byte blocks as a download's do.
#include "base/sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha1, KnownDigestsWholeAndInPieces) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // 55, 56 and 64 bytes: the padding's edge cases.
      {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
      {std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},
      {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha1_hex(c.input), c.digest) << c.input.size() << " bytes";
    for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 4096u}) {
      Sha1 s;
      for (std::size_t at = 0; at < c.input.size(); at += piece)
        s.add(c.input.data() + at, std::min(piece, c.input.size() - at));
      EXPECT_EQ(s.hex(), c.digest) << c.input.size() << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
