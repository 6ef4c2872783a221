#include "app/qr_code.h"

#include <qrencode.h>

#include <memory>

std::optional<QrCode> qr_code(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Byte mode, case kept: a URL's fragment and host are case-sensitive.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code) return std::nullopt;
  QrCode out;
  out.width = code->width;
  out.dark.resize(static_cast<std::size_t>(code->width) * code->width);
  // Bit 0 of each byte is the module's colour; the others say what it is part of.
  for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) != 0;
  return out;
}
