// Pictures are measured by their headers before anything is decoded.
#include "app/picture_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::string_literals;

// A JPEG of markers only: SOI, an APP0 segment, a baseline frame header
// claiming `w` × `h`, EOI. A few dozen bytes, like the bomb that was found.
std::string jpeg_claiming(unsigned w, unsigned h) {
  // The s suffix keeps the zero bytes; a plain literal would end at the first one. The segment
  // length 0x10 counts itself: 2 length bytes and 14 of content.
  std::string app0 = "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s;
  std::string sof = "\xFF\xC0\x00\x11\x08"s;
  // JPEG stores height before width, each in two bytes, high byte first: 600 is 02 58. Larger
  // values than 65535 would lose their upper bits.
  for (unsigned v : {h, w}) sof += {char(v >> 8), char(v & 0xFF)};
  sof += "\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"s;
  return "\xFF\xD8"s + app0 + sof + "\xFF\xD9"s;
}

// Width comes first here, in four bytes with the high byte first, so 100000 (00 01 86 A0) fits,
// which a JPEG header could not claim.
std::string png_claiming(unsigned w, unsigned h) {
  std::string s = "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"s;
  for (unsigned v : {w, h})
    for (int shift : {24, 16, 8, 0}) s += char((v >> shift) & 0xFF);
  return s + "\x08\x02\x00\x00\x00"s;
}

// Sizes are signed and stored low byte first, from offset 18 (2 + 12 + 4). A negative height means
// rows run top-down: -600 becomes A8 FD FF FF, and the cast to unsigned keeps the shifts on plain
// bits.
std::string bmp_claiming(int w, int h) {
  std::string s = "BM"s + std::string(12, '\0') + "\x28\x00\x00\x00"s;
  for (int v : {w, h})
    for (int shift : {0, 8, 16, 24}) s += char((static_cast<unsigned>(v) >> shift) & 0xFF);
  return s + std::string(24, '\0');
}

// PNG and BMP bytes are accepted under the name bg1.JPG, so the format is told from the content,
// not the extension.
TEST(PictureCheck, HugeClaimsAreRefusedBeforeDecodingAndNameTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: accepted
  };
  // The limit is on the area: 9000 × 9000 is 81 million pixels, 1920 × 1080 about 2 million. The
  // cut at 22 bytes keeps SOI (2), APP0 (18) and the frame header's two marker bytes, but no size.
  const Case cases[] = {
      {"JPEG 600 × 400", jpeg_claiming(600, 400), ""},
      {"JPEG bomb 60000 × 60000", jpeg_claiming(60000, 60000),
       "bg1.JPG: the picture claims 60000 × 60000 pixels, more than the 25 million pixels that "
       "are decoded"},
      {"JPEG 9000 × 9000: each side fits, the area does not", jpeg_claiming(9000, 9000),
       "bg1.JPG: the picture claims 9000 × 9000 pixels, more than the 25 million pixels that are "
       "decoded"},
      {"JPEG with no size", jpeg_claiming(0, 400), "bg1.JPG: the picture claims no size"},
      {"PNG 1920 × 1080", png_claiming(1920, 1080), ""},
      {"PNG bomb", png_claiming(100000, 100000),
       "bg1.JPG: the picture claims 100000 × 100000 pixels, more than the 25 million pixels that "
       "are decoded"},
      {"BMP top-down 800 × 600", bmp_claiming(800, -600), ""},
      {"BMP bomb", bmp_claiming(50000, 50000),
       "bg1.JPG: the picture claims 50000 × 50000 pixels, more than the 25 million pixels that "
       "are decoded"},
      {"JPEG cut before its frame header", jpeg_claiming(600, 400).substr(0, 22),
       "bg1.JPG: not a JPEG, PNG or BMP picture (or its header is damaged)"},
      {"text", "hello, this is no picture",
       "bg1.JPG: not a JPEG, PNG or BMP picture (or its header is damaged)"},
      {"empty", "", "bg1.JPG: not a JPEG, PNG or BMP picture (or its header is damaged)"},
  };
  for (const Case& c : cases) {
    const Status s = check_picture("bg1.JPG", c.bytes);
    // Whole messages are compared, so rewording one in the checker means changing it here.
    EXPECT_EQ(s.message, c.error) << c.name;
    EXPECT_EQ(s.ok(), c.error.empty()) << c.name;
  }
}

TEST(PictureCheck, TheDemoBackgroundIsMeasured) {
  std::ifstream in(MERU_SOURCE_DIR "/assets/bg1.JPG", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  long w = 0, h = 0;
  // A file that could not be opened gives empty bytes and stops the test here, before the sizes
  // are looked at.
  ASSERT_TRUE(picture_size(bytes, w, h));
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_TRUE(check_picture("bg1.JPG", bytes).ok());
}

}  // namespace
