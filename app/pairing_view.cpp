/*
 * Paints the pairing view onto a window surface in one pass, at positions derived from fixed
 * margins and row heights. pairing_view_lines supplies the texts in a fixed order and painting
 * picks them by index, so the two must change together. The hint goes along the bottom in both
 * forms; a paired phone's name then ends the painting early, while a code gets the QR square on
 * the left and a column of texts beside it.
 */
#include "app/pairing_view.h"

#include <algorithm>
#include <optional>

#include "app/media.h"
#include "app/qr_code.h"
#include "app/status_area.h"

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 12;  // between the QR code and the texts
constexpr int kTextRow = 30;
constexpr int kBigRow = 62;
constexpr int kAddressRows = 4;  // an IPv6 address wraps
// 400 - 8 - 30 = 362, the hint's top edge, which also bounds the QR square and the text column.
constexpr int kHintY = kWindowHeight - kMargin - kTextRow;
constexpr SDL_Color kLabelColor{170, 180, 210, 255};
constexpr const char* kHint = "按一下視窗即可關閉；配對完成或配對碼過期時自動關閉";

Uint32 map(SDL_Surface* s, SDL_Color c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

// With the QR square at 8 and 346 wide, x is 366 and the column is 226 pixels wide.
SDL_Rect column() {
  const SDL_Rect qr = pairing_view_qr_rect();
  const int x = qr.x + qr.w + kGap;
  return {x, kMargin, kWindowWidth - kMargin - x, kHintY - kMargin};
}

void draw(SDL_Surface* screen, const TextFaces& faces, const std::string& text, SDL_Color color,
          int x, int y, int w) {
  const std::string fitted =
      fit_text(text, w, [&faces](const std::string& t) { return faces.width(t); });
  faces.render(fitted, color).blit(screen, x, y);
}

// `text` broken into lines of at most `w` pixels: an address after a '/' or
// '.' or before a ':' where it can, else between characters.
std::vector<std::string> wrap(const std::string& text, int w, const TextFaces& faces) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < text.size();) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut never lands inside one.
    std::size_t n = 1;  // the character's bytes
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    const std::string ch = text.substr(i, n);
    const bool after =
        !pieces.back().empty() && (pieces.back().back() == '/' || pieces.back().back() == '.');
    if (after || (ch == ":" && !pieces.back().empty())) pieces.emplace_back();
    pieces.back() += ch;
    i += n;
  }
  std::vector<std::string> lines(1);
  const auto add = [&](const std::string& piece) {
    // An empty line takes whatever comes, even a character wider than w, so no blank line is left
    // behind.
    if (!lines.back().empty() && faces.width(lines.back() + piece) > w) lines.emplace_back();
    lines.back() += piece;
  };
  for (const std::string& piece : pieces) {
    if (faces.width(piece) <= w) {
      add(piece);
      continue;
    }
    for (std::size_t i = 0; i < piece.size();) {  // wider than a line: character by character
      std::size_t n = 1;
      while (i + n < piece.size() && (static_cast<unsigned char>(piece[i + n]) & 0xC0) == 0x80) ++n;
      add(piece.substr(i, n));
      i += n;
    }
  }
  return lines;
}

void paint_qr(SDL_Surface* screen, const std::string& address) {
  const SDL_Rect square = pairing_view_qr_rect();
  const std::optional<QrCode> code = qr_code(address);
  if (!code) {
    SDL_FillRect(screen, &square, map(screen, kQrLightColor));
    return;
  }
  paint_qr_code(screen, square, *code, pairing_view_module_px(code->width));
}

}  // namespace

std::vector<std::string> pairing_view_lines(const PairingViewContent& c) {
  if (!c.paired.empty()) return {"已配對：" + c.paired, kHint};
  return {"配對碼", c.code, "檢查碼", c.check, "手機瀏覽器網址", c.page, kHint};
}

SDL_Rect pairing_view_qr_rect() {
  const int side = kHintY - 2 * kMargin;
  return {kMargin, kMargin, side, side};
}

int pairing_view_module_px(int modules) {
  // Integer division rounds down, so the code and its quiet zone fit the square: 33 modules give
  // 346 / (33 + 6) = 8 pixels.
  return std::max(1, pairing_view_qr_rect().w / (modules + 2 * kPairingQrQuietModules));
}

void paint_pairing_view(SDL_Surface* screen, const PairingViewContent& c, const TextFaces& text,
                        const TextFaces& big) {
  SDL_FillRect(screen, nullptr, map(screen, kPairingViewColor));
  const std::vector<std::string> lines = pairing_view_lines(c);
  const int full = kWindowWidth - 2 * kMargin;
  draw(screen, text, lines.back(), kLabelColor, kMargin, kHintY, full);
  if (!c.paired.empty()) {
    draw(screen, big, lines[0], kStatusTextColor, kMargin, (kHintY - kBigRow) / 2, full);
    return;
  }
  paint_qr(screen, c.qr);
  const SDL_Rect col = column();
  int y = col.y;
  for (int i = 0; i < 4; i += 2) {  // 配對碼 and 檢查碼, each a label over a big value
    draw(screen, text, lines[i], kLabelColor, col.x, y, col.w);
    draw(screen, big, lines[i + 1], kStatusTextColor, col.x, y + kTextRow, col.w);
    y += kTextRow + kBigRow;
  }
  draw(screen, text, lines[4], kLabelColor, col.x, y, col.w);
  y += kTextRow;
  std::vector<std::string> address = wrap(lines[5], col.w, text);
  // The address starts at y = 222, and four rows of 30 end at 342, above the hint at 362; further
  // rows are dropped.
  address.resize(std::min<std::size_t>(address.size(), kAddressRows));
  for (const std::string& line : address) {
    draw(screen, text, line, kStatusTextColor, col.x, y, col.w);
    y += kTextRow;
  }
}
