// SHA-256 against the FIPS 180 examples, base64url against RFC 4648's,
// and random bytes that are as long as asked and differ call to call.
#include "net/digest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Digest, Sha256KnownDigests) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    std::string d = sha256(c.input);
    EXPECT_EQ(d.size(), 32u);
    EXPECT_EQ(hex(d), c.digest) << c.input.size() << " bytes";
  }
}

TEST(Digest, Base64UrlWithoutPadding) {
  const struct {
    std::string input;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      // The two letters where base64url differs from base64 ('+' and '/').
      {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64url(c.input), c.text) << c.input;
}

TEST(Digest, RandomBytesAreFreshOnEveryThread) {
  // Longer than one generator request, so the request split is walked.
  EXPECT_EQ(random_bytes(0).size(), 0u);
  EXPECT_EQ(random_bytes(2000).size(), 2000u);
  std::vector<std::string> drawn(8);
  std::vector<std::thread> threads;
  for (auto& d : drawn) threads.emplace_back([&d] { d = random_bytes(32); });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(drawn.begin(), drawn.end());
  EXPECT_EQ(distinct.size(), drawn.size());
}

}  // namespace
