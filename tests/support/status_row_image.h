#pragma once
// What one row of the status area must show, made apart from the area's own
// drawing: the panel's colour, and the row's text in the status font and the
// row's colour at the row's top-left corner. The status area's unit test and
// the end-to-end tests' renderer (tests/tools/status_text) compare the screen
// against it.
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

#include "app/font.h"
#include "app/status_area.h"

// The status font at its size: the first candidate that opens, or nullptr.
inline TTF_Font* open_status_font() {
  for (const FontFace& face : status_font_candidates())
    if (TTF_Font* font = TTF_OpenFontIndex(face.file.c_str(), kStatusFontSize, face.index))
      return font;
  return nullptr;
}

// `text` as `row` must show it, in a surface of the row's size
// (SDL_PIXELFORMAT_RGB888). The caller frees it.
inline SDL_Surface* status_row_image(TTF_Font* font, StatusRow row, const std::string& text) {
  const SDL_Rect r = status_row_rect(row);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_FillRect(
      s, nullptr,
      SDL_MapRGB(s->format, kStatusPanelColor.r, kStatusPanelColor.g, kStatusPanelColor.b));
  if (!text.empty()) {
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, text.c_str(), status_row_color(row));
    if (line) SDL_BlitSurface(line, nullptr, s, nullptr);
    SDL_FreeSurface(line);
  }
  return s;
}
