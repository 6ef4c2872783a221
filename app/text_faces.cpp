#include "app/text_faces.h"

#include "base/utf8.h"

namespace {

constexpr const char* kEllipsis = "…";

// One line of text as it is drawn (see TextFaces::render).
std::u32string drawable(const std::string& text) {
  std::u32string out;
  for (char32_t cp : utf8_code_points(text)) {
    if (cp < 0x20 || cp == 0x7F) cp = U' ';
    const bool invisible = (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x200D;
    if (!invisible) out += cp;
  }
  return out;
}

}  // namespace

RenderedLine& RenderedLine::operator=(RenderedLine&& other) noexcept {
  if (this != &other) {
    // Frees the old surfaces first, since the vector's move assignment would drop their pointers
    // without freeing them.
    clear();
    pieces_ = std::move(other.pieces_);
  }
  return *this;
}

void RenderedLine::clear() {
  for (Piece& p : pieces_) SDL_FreeSurface(p.surface);
  pieces_.clear();
}

void RenderedLine::blit(SDL_Surface* screen, int x, int y) const {
  for (const Piece& p : pieces_) {
    SDL_Rect at{x + p.x, y + p.y, 0, 0};
    SDL_BlitSurface(p.surface, nullptr, screen, &at);
  }
}

bool TextFaces::open(const std::vector<FontFace>& candidates, int points, std::size_t most) {
  // Reopening replaces the earlier faces, so after a failed open none are left.
  close();
  for (const FontFace& face : candidates) {
    if (fonts_.size() == most) break;
    if (TTF_Font* f = TTF_OpenFontIndex(face.file.c_str(), points, face.index)) fonts_.push_back(f);
  }
  return !fonts_.empty();
}

void TextFaces::close() {
  for (TTF_Font* f : fonts_) TTF_CloseFont(f);
  fonts_.clear();
}

// Needs at least one open face, as the fallback takes the front one; width and render check this
// first. Code points above 0xFFFF need the 32-bit lookup because the cast would truncate them.
TTF_Font* TextFaces::font_for(char32_t cp) const {
  for (TTF_Font* f : fonts_)
    if (cp > 0xFFFF ? TTF_GlyphIsProvided32(f, cp)
                    : TTF_GlyphIsProvided(f, static_cast<Uint16>(cp)))
      return f;
  return fonts_.front();
}

std::vector<TextFaces::Run> TextFaces::runs_of(const std::string& text) const {
  const std::u32string cps = drawable(text);
  std::vector<Run> runs;
  std::size_t start = 0;
  TTF_Font* current = nullptr;
  // Runs one step past the end to flush the last run. With two characters in face A and one in B,
  // i = 2 emits [0, 2) and i = 3 emits [2, 3).
  for (std::size_t i = 0; i <= cps.size(); ++i) {
    TTF_Font* f = i < cps.size() ? font_for(cps[i]) : nullptr;
    if (i == cps.size() || (current && f != current)) {
      if (i > start)
        runs.push_back(
            {current, utf8_from_code_points(std::u32string_view(cps).substr(start, i - start))});
      start = i;
    }
    current = f;
  }
  return runs;
}

int TextFaces::width(const std::string& text) const {
  if (fonts_.empty()) return 0;
  int width = 0;
  for (const Run& r : runs_of(text)) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h) == 0) width += w;
  }
  return width;
}

RenderedLine TextFaces::render(const std::string& text, SDL_Color color) const {
  RenderedLine line;
  if (text.empty() || fonts_.empty()) return line;
  // The first face sets the baseline: with ascent 20, a run of ascent 16 is placed 4 pixels lower.
  const int ascent = TTF_FontAscent(fonts_.front());
  int x = 0;
  for (const Run& r : runs_of(text)) {
    // Blended: anti-aliased glyphs over what lies below, as the menu's are.
    SDL_Surface* s = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), color);
    if (!s) continue;  // a run of zero width
    // Runs in different faces share one baseline.
    line.add(s, x, ascent - TTF_FontAscent(r.font));
    x += s->w;
  }
  return line;
}

namespace {

// The longest start of `cps` that fits in `max_width` followed by `after`.
std::size_t fitting_prefix(std::u32string_view cps, const std::string& after, int max_width,
                           const std::function<int(const std::string&)>& measure) {
  std::size_t lo = 0, hi = cps.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measure(utf8_from_code_points(cps.substr(0, mid)) + after) <= max_width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Where the last quoted name of `cps` lies: 「…」 or "…", quotes included.
// False when there is none.
bool last_quoted(std::u32string_view cps, std::size_t& from, std::size_t& to) {
  for (std::size_t end = cps.size(); end-- > 0;) {
    const char32_t close = cps[end];
    if (close != U'」' && close != U'"') continue;
    const char32_t open = close == U'」' ? U'「' : U'"';
    for (std::size_t start = end; start-- > 0;)
      if (cps[start] == open) {
        from = start;
        to = end + 1;
        return true;
      }
    return false;
  }
  return false;
}

}  // namespace

std::string fit_text(const std::string& text, int max_width,
                     const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= max_width) return text;
  const std::u32string all = utf8_code_points(text);
  const std::u32string_view cps(all);
  const std::size_t kept = fitting_prefix(cps, kEllipsis, max_width, measure);
  const std::string cut = utf8_from_code_points(cps.substr(0, kept)) + kEllipsis;
  std::size_t from = 0, to = 0;
  if (!last_quoted(cps, from, to) || kept >= to) return cut;
  // The name in quotes is what the line is about (the verb that is not
  // known, the port that did not open): the text before it gives way first,
  // then what follows it.
  std::string tail = utf8_from_code_points(cps.substr(from));
  if (measure(kEllipsis + tail) > max_width) {
    tail = utf8_from_code_points(cps.substr(from, to - from)) + kEllipsis;
    if (measure(kEllipsis + tail) > max_width) return cut;  // the name alone is too wide
  }
  const std::size_t head =
      fitting_prefix(cps.substr(0, from), kEllipsis + tail, max_width, measure);
  return utf8_from_code_points(cps.substr(0, head)) + kEllipsis + tail;
}
