// The phone page's certificate: made once, the same one on every start,
// the user's alone, and made anew (saying why) when what is kept is broken.
#include "net/tls_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(TlsIdentity, MadeOnceKeptAndPrivate) {
  TempDir dir;
  const fs::path folder = dir.path / "phone";
  TlsIdentity first;
  ASSERT_TRUE(load_or_make_identity(folder, first).ok());
  EXPECT_EQ(first.public_key_sha256.size(), 32u);
  EXPECT_EQ(first.replaced, "");
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(first.key), 0600u);
  EXPECT_EQ(mode_of(first.certificate), 0600u);
  const std::string key = read_all(first.key);
  EXPECT_EQ(key.find("-----BEGIN EC PRIVATE KEY-----"), 0u);
  // The server loads the key and the certificate from the one file.
  EXPECT_NE(key.find(read_all(first.certificate)), std::string::npos);

  TlsIdentity again;
  ASSERT_TRUE(load_or_make_identity(folder, again).ok());
  EXPECT_EQ(again.public_key_sha256, first.public_key_sha256);
  EXPECT_EQ(again.replaced, "");
  EXPECT_EQ(read_all(again.key), key);
}

TEST(TlsIdentity, BrokenOnesAreReplacedSayingWhy) {
  const struct {
    const char* name;
    void (*spoil)(const TlsIdentity& made, const TlsIdentity& other);
    const char* why;
  } cases[] = {
      {"key not PEM", [](const TlsIdentity& m, const TlsIdentity&) { write_all(m.key, "junk"); },
       "the key does not parse"},
      {"certificate cut short",
       [](const TlsIdentity& m, const TlsIdentity&) {
         write_all(m.certificate, read_all(m.certificate).substr(0, 100));
       },
       "the certificate does not parse"},
      {"another identity's certificate",
       [](const TlsIdentity& m, const TlsIdentity& o) {
         write_all(m.certificate, read_all(o.certificate));
       },
       "the key is not the certificate's"},
      {"key gone", [](const TlsIdentity& m, const TlsIdentity&) { fs::remove(m.key); },
       "key.pem cannot be read"},
  };
  TempDir dir;
  TlsIdentity other;
  ASSERT_TRUE(load_or_make_identity(dir.path / "other", other).ok());
  for (const auto& c : cases) {
    const fs::path folder = dir.path / c.name;
    TlsIdentity made;
    ASSERT_TRUE(load_or_make_identity(folder, made).ok()) << c.name;
    c.spoil(made, other);
    TlsIdentity renewed;
    ASSERT_TRUE(load_or_make_identity(folder, renewed).ok()) << c.name;
    EXPECT_EQ(renewed.replaced, c.why) << c.name;
    EXPECT_NE(renewed.public_key_sha256, made.public_key_sha256) << c.name;
    EXPECT_EQ(mode_of(renewed.key), 0600u) << c.name;
    TlsIdentity kept;
    ASSERT_TRUE(load_or_make_identity(folder, kept).ok()) << c.name;
    EXPECT_EQ(kept.replaced, "") << c.name;
    EXPECT_EQ(kept.public_key_sha256, renewed.public_key_sha256) << c.name;
  }
}

}  // namespace
