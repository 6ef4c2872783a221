/*
 * Reads the width and height a picture claims straight from its header bytes, without decoding a
 * pixel, and refuses sizes outside the limits. check_picture calls picture_size, which tells the
 * format by the leading bytes: PNG and BMP hold their sizes at fixed offsets, while jpeg_size has
 * to walk a JPEG's segments. The byte helpers check no bounds, so their callers compare against
 * b.size() first.
 */
#include "app/picture_check.h"

#include <cstdint>

namespace {

unsigned byte(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
long be16(std::string_view b, std::size_t at) { return long(byte(b, at) << 8 | byte(b, at + 1)); }
long be32(std::string_view b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
long le16(std::string_view b, std::size_t at) { return long(byte(b, at) | byte(b, at + 1) << 8); }
// Signed, since a BMP height may be negative: the bytes 38 FF FF FF give -200.
std::int32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t(le16(b, at)) | std::uint32_t(le16(b, at + 2))
                                                                    << 16);
}

bool is_frame_header(unsigned marker) {
  // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool jpeg_size(std::string_view b, long& w, long& h) {
  std::size_t at = 2;  // after SOI
  while (at + 4 <= b.size()) {
    if (byte(b, at) != 0xFF) return false;
    const unsigned marker = byte(b, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
    const long length = be16(b, at + 2);
    if (length < 2) return false;
    if (is_frame_header(marker)) {
      // Marker, length and precision take 5 bytes, then height and width 2 each.
      if (at + 9 > b.size()) return false;
      h = be16(b, at + 5);
      w = be16(b, at + 7);
      return true;
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + static_cast<std::size_t>(length);
  }
  return false;
}

}  // namespace

bool picture_size(std::string_view b, long& width, long& height) {
  if (b.size() >= 4 && byte(b, 0) == 0xFF && byte(b, 1) == 0xD8) return jpeg_size(b, width, height);
  if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n" && b.substr(12, 4) == "IHDR") {
    width = be32(b, 16);
    height = be32(b, 20);
    return true;
  }
  if (b.size() >= 26 && b.substr(0, 2) == "BM") {
    const std::int32_t header = le32(b, 14);
    if (header == 12) {  // OS/2 core header: 16-bit sizes
      width = le16(b, 18);
      height = le16(b, 20);
    } else {
      width = le32(b, 18);
      const std::int32_t h = le32(b, 22);  // negative: rows stored top-down
      height = h < 0 ? -static_cast<long>(h) : h;
    }
    return true;
  }
  return false;
}

Status check_picture(const std::string& name, std::string_view bytes) {
  long w = 0, h = 0;
  if (!picture_size(bytes, w, h))
    return Status::Error(name + ": not a JPEG, PNG or BMP picture (or its header is damaged)");
  // picture_size also returns true for a zero size or a negative BMP width; those stop here.
  if (w <= 0 || h <= 0) return Status::Error(name + ": the picture claims no size");
  // The sides are tested first, which keeps w * h at 100,000,000 or less. 6000 × 5000 passes both
  // side tests but fails on its 30,000,000 pixels.
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
    return Status::Error(name + ": the picture claims " + std::to_string(w) + " × " +
                         std::to_string(h) + " pixels, more than the " +
                         std::to_string(kMaxPicturePixels / 1'000'000) +
                         " million pixels that are decoded");
  return Status::Ok();
}
