// The header of "bg1.JPG", a file anyone can replace: any bytes give a size
// or a refusal, never a crash or a read past the end, and a picture passes
// only with a size the decoder may allocate.
// Reader: picture_size, check_picture.
// Needs: app/picture_check.h
#include "app/picture_check.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz::bytes(data, size);
  long w = 0, h = 0;
  const bool measured = picture_size(in, w, h);
  const Status s = check_picture("bg1.JPG", in);
  if (s.ok()) {
    fuzz::check(measured, "only a measured picture passes");
    fuzz::check(w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
                    w * h <= kMaxPicturePixels,
                "a passed picture is within the limits");
  } else {
    fuzz::check(s.message.rfind("bg1.JPG: ", 0) == 0, "a refusal names the file", s.message);
  }
  return 0;
}
