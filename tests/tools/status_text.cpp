// Renders what one row of the window's status area must show, for the
// end-to-end tests: the panel and the text in the status font, as a binary
// PPM of exactly the row's rectangle. Prints the rectangle ("x y w h").
//
//   status_text OUT.ppm ROW TEXT        ROW: listen heard speaking receiver command error
//   status_text --fit OUT.ppm ROW TEXT  the text cut with "…" to the row's width first
//   status_text --menu OUT.ppm          the menu rows as start-up drew them before
//                                       there was an area: the working directory's
//                                       background and the two menu lines
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/font.h"
#include "app/media.h"
#include "app/status_area.h"
#include "app/text_faces.h"
#include "base/platform.h"
#include "core/state.h"
#include "support/status_row_image.h"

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

void write_ppm(std::FILE* out, SDL_Surface* s, const SDL_Rect& r) {
  std::fprintf(out, "P6\n%d %d\n255\n", r.w, r.h);
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      Uint8 rgb[3];
      const Uint32 px = static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x];
      SDL_GetRGB(px, s->format, &rgb[0], &rgb[1], &rgb[2]);
      std::fwrite(rgb, 1, 3, out);
    }
}

// Start-up's stages 8 to 11 without the area, in a window nobody sees: SDL's
// dummy video driver keeps its window surface in memory, in the format of
// the X server's 24-bit visual, and needs no display.
int menu_rows(const char* path) {
  AppState st;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 1;
  st.window = SDL_CreateWindow("status_text", 0, 0, kWindowWidth, kWindowHeight, SDL_WINDOW_HIDDEN);
  if (!st.window || !SDL_GetWindowSurface(st.window) || !load_background(st) || !open_font(st)) {
    std::fprintf(stderr, "status_text: %s\n", SDL_GetError());
    return 1;
  }
  draw_background(st);
  menu(st);
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  // Down to the bottom of the second menu line, drawn at y = 35.
  const SDL_Rect rows{0, 0, kWindowWidth, 35 + TTF_FontHeight(st.menu_font)};
  write_ppm(out, SDL_GetWindowSurface(st.window), rows);
  std::fclose(out);
  std::printf("%d %d %d %d\n", rows.x, rows.y, rows.w, rows.h);
  media_shutdown(st);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // In UTF-8 on Windows too, where argv holds the ANSI code page's text.
  const std::vector<std::string> args = program_arguments(argc, argv);
  if (args.size() == 2 && args[0] == "--menu") return menu_rows(args[1].c_str());
  std::size_t at = 0;
  const bool fit = !args.empty() && args[0] == "--fit";
  if (fit) ++at;
  StatusRow row;
  if (args.size() - at != 3 || !row_named(args[at + 1], row)) {
    std::fprintf(stderr, "usage: status_text [--fit] OUT.ppm ROW TEXT\n");
    return 2;
  }
  if (TTF_Init() != 0) return 1;
  TTF_Font* font = open_status_font();
  if (!font) {
    std::fprintf(stderr, "status_text: no font opens\n");
    return 1;
  }
  const SDL_Rect r = status_row_rect(row);
  std::string text = args[at + 2];
  if (fit)
    text = fit_text(text, r.w, [font](const std::string& t) {
      int w = 0, h = 0;
      TTF_SizeUTF8(font, t.c_str(), &w, &h);
      return w;
    });
  SDL_Surface* s = status_row_image(font, row, text);
  std::FILE* out = std::fopen(args[at].c_str(), "wb");
  if (!out) return 1;
  write_ppm(out, s, {0, 0, r.w, r.h});
  std::fclose(out);
  std::printf("%d %d %d %d\n", r.x, r.y, r.w, r.h);
  SDL_FreeSurface(s);
  TTF_CloseFont(font);
  TTF_Quit();
  return 0;
}
