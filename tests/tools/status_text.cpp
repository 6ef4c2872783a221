// Renders what one row of the window's status area must show, for the
// end-to-end tests: the panel and the text in the status font, as a binary
// PPM of exactly the row's rectangle. Prints the rectangle ("x y w h").
//
//   status_text OUT.ppm ROW TEXT        ROW: listen heard speaking receiver command error
//   status_text --fit OUT.ppm ROW TEXT  the text cut with "…" to the row's width first
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/font.h"
#include "app/status_area.h"

namespace {

bool row_named(const std::string& name, StatusRow& row) {
  const struct {
    const char* name;
    StatusRow row;
  } rows[] = {{"listen", StatusRow::Listen},     {"heard", StatusRow::Heard},
              {"speaking", StatusRow::Speaking}, {"receiver", StatusRow::Receiver},
              {"command", StatusRow::Command},   {"error", StatusRow::Error}};
  for (const auto& r : rows)
    if (name == r.name) {
      row = r.row;
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  const bool fit = argc > 1 && std::strcmp(argv[1], "--fit") == 0;
  if (fit) ++at;
  StatusRow row;
  if (argc - at != 3 || !row_named(argv[at + 1], row)) {
    std::fprintf(stderr, "usage: status_text [--fit] OUT.ppm ROW TEXT\n");
    return 2;
  }
  if (TTF_Init() != 0) return 1;
  TTF_Font* font = nullptr;
  for (const FontFace& face : status_font_candidates())
    if ((font = TTF_OpenFontIndex(face.file.c_str(), kStatusFontSize, face.index))) break;
  if (!font) {
    std::fprintf(stderr, "status_text: no font opens\n");
    return 1;
  }
  const SDL_Rect r = status_row_rect(row);
  std::string text = argv[at + 2];
  if (fit)
    text = fit_text(text, r.w, [font](const std::string& t) {
      int w = 0, h = 0;
      TTF_SizeUTF8(font, t.c_str(), &w, &h);
      return w;
    });
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_FillRect(
      s, nullptr,
      SDL_MapRGB(s->format, kStatusPanelColor.r, kStatusPanelColor.g, kStatusPanelColor.b));
  if (!text.empty()) {
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, text.c_str(), status_row_color(row));
    if (line) SDL_BlitSurface(line, nullptr, s, nullptr);
    SDL_FreeSurface(line);
  }
  std::FILE* out = std::fopen(argv[at], "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", r.w, r.h);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      Uint8 rgb[3];
      const Uint32 px = static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x];
      SDL_GetRGB(px, s->format, &rgb[0], &rgb[1], &rgb[2]);
      std::fwrite(rgb, 1, 3, out);
    }
  std::fclose(out);
  std::printf("%d %d %d %d\n", r.x, r.y, r.w, r.h);
  SDL_FreeSurface(s);
  TTF_CloseFont(font);
  TTF_Quit();
  return 0;
}
