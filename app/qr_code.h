#pragma once
// A text as a QR code's modules (libqrencode), for the window to draw: the
// phone page's pairing address, which a phone's camera opens.
#include <optional>
#include <string>
#include <vector>

struct QrCode {
  int width = 0;           // modules on a side, without the quiet zone
  std::vector<bool> dark;  // width * width modules, row by row, true where dark
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x]; }
};

// `text` in byte mode with medium error correction (a code on a screen seen
// at an angle), the smallest version that holds it; none when it is empty or
// too long for any version.
std::optional<QrCode> qr_code(const std::string& text);
