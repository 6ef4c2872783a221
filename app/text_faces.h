#pragma once
// One line of text drawn with several font faces: each character takes the
// first face that has a glyph for it (a CJK face, then faces for symbols it
// lacks), and a character none has shows the first face's "missing" box.
#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/font.h"

// A line rendered: one surface per run of characters in one face, placed on
// a shared baseline. Owns its surfaces.
class RenderedLine {
 public:
  struct Piece {
    SDL_Surface* surface = nullptr;
    int x = 0, y = 0;  // from the line's top-left corner
  };

  RenderedLine() = default;
  RenderedLine(RenderedLine&& other) noexcept : pieces_(std::move(other.pieces_)) {}
  RenderedLine& operator=(RenderedLine&& other) noexcept;
  RenderedLine(const RenderedLine&) = delete;
  RenderedLine& operator=(const RenderedLine&) = delete;
  ~RenderedLine() { clear(); }

  void add(SDL_Surface* surface, int x, int y) { pieces_.push_back({surface, x, y}); }
  void clear();
  // Blits every piece with the line's top-left corner at (x, y).
  void blit(SDL_Surface* screen, int x, int y) const;

 private:
  std::vector<Piece> pieces_;
};

class TextFaces {
 public:
  TextFaces() = default;
  TextFaces(const TextFaces&) = delete;
  TextFaces& operator=(const TextFaces&) = delete;
  ~TextFaces() { close(); }

  // Opens up to `most` of `candidates` (best first) at `points`; the faces
  // that do not open are passed over. False when none opened.
  bool open(const std::vector<FontFace>& candidates, int points, std::size_t most);
  void close();
  bool empty() const { return fonts_.empty(); }

  // The width in pixels of `text` as render draws it.
  int width(const std::string& text) const;
  // `text` in `color`, anti-aliased. Control characters (a line feed in a
  // recognised text) become blanks; variation selectors and joiners, which
  // no face draws on their own, are dropped; broken UTF-8 shows U+FFFD.
  RenderedLine render(const std::string& text, SDL_Color color) const;

 private:
  struct Run {
    TTF_Font* font;
    std::string text;
  };
  TTF_Font* font_for(char32_t cp) const;
  std::vector<Run> runs_of(const std::string& text) const;

  std::vector<TTF_Font*> fonts_;  // best first
};

// `text` cut to at most `max_width` pixels, as `measure` measures it, with
// "…" in place of what does not fit. The end goes first; but a name in
// quotes (「opne」 or "opne", the last one) stays whole where it fits: then
// the text before it is cut, and what follows it goes if it does not fit
// either ("錯誤：comm…「opne」，這一列略過").
std::string fit_text(const std::string& text, int max_width,
                     const std::function<int(const std::string&)>& measure);
