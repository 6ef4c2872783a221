#pragma once
// A picture file is checked before it is decoded: a few hundred bytes can
// claim 60000 × 60000 pixels, which a decoder would try to allocate (10 GB)
// before it finds out the rest is missing.
#include <string>
#include <string_view>

#include "base/status.h"

// Largest picture decoded, in pixels on each side and in all; a 24-megapixel
// photo fits.
inline constexpr long kMaxPictureSide = 10000;
inline constexpr long kMaxPicturePixels = 25'000'000;

// The width and height a JPEG, PNG or BMP file claims in its header; false
// when the bytes are none of these or claim no size.
bool picture_size(std::string_view bytes, long& width, long& height);

// Ok when `bytes` are a JPEG, PNG or BMP picture within the limits above;
// else an error that names `name` and says what is wrong.
Status check_picture(const std::string& name, std::string_view bytes);
