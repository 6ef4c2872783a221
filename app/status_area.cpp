// The status area's one renderer. Longer than most files here because its
// state, the reports that change it and the drawing of its rows are one
// piece: every report decides which rows to draw again.
#include "app/status_area.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/font.h"
#include "base/utf8.h"
#include "core/state.h"

namespace {

constexpr int kPad = 8;  // text inset from the panel's left and right edges
constexpr int kTextRowHeight = 30;
constexpr int kLevelRowHeight = 18;
constexpr int kBarHeight = 10;
constexpr double kLevelFloorDb = -60;  // the bar's empty end; full scale is its full end
constexpr std::size_t kMaxFaces = 3;   // the CJK face and the fallbacks for symbols
constexpr const char* kNone = "—";
constexpr const char* kEllipsis = "…";

enum class Phase { Idle, Calibrating, SpeakNow, Free, Recognising };

// One rendered run of a row's text in one font.
struct Piece {
  SDL_Surface* surface = nullptr;
  int x = 0, y = 0;  // inside the row
};

}  // namespace

struct StatusArea {
  // What is going on, from the reports (kept also before the window opens).
  Phase phase = Phase::Idle;  // of listening
  int seconds_left = 0;       // of the timed capture, rounded up
  double level = 0;           // the microphone's last RMS over full scale
  std::string heard = kNone;  // what the last capture heard, or why it heard nothing
  std::string speaking;       // the sentence being spoken; empty between sentences
  std::string receiver = kNone;
  std::string command = kNone;  // what ran last and why
  std::string error;            // the one line of its failed step; empty when none failed

  // What is on the screen.
  SDL_Window* window = nullptr;  // set once the area is open
  std::vector<TTF_Font*> fonts;  // best first; a glyph comes from the first that has it
  std::array<std::string, kStatusRowCount> source;  // each row's text before the cut
  std::array<std::string, kStatusRowCount> drawn;   // and as drawn
  std::array<std::vector<Piece>, kStatusRowCount> pieces;
  int level_px = 0;
  std::uint64_t redraws = 0;

  ~StatusArea() { release(); }

  void free_pieces(int row) {
    for (Piece& p : pieces[row]) SDL_FreeSurface(p.surface);
    pieces[row].clear();
  }
  void release() {
    for (int row = 0; row < kStatusRowCount; ++row) free_pieces(row);
    for (TTF_Font* f : fonts) TTF_CloseFont(f);
    fonts.clear();
    window = nullptr;
  }
};

namespace {

int row_index(StatusRow r) { return static_cast<int>(r); }

bool mic_open(const StatusArea& a) {
  return a.phase == Phase::Calibrating || a.phase == Phase::SpeakNow || a.phase == Phase::Free;
}

// One line of text as the area draws it: control characters (a line feed
// in a recognised text) become blanks; variation selectors and joiners,
// which no font here draws on their own, are dropped.
std::u32string drawable(const std::string& text) {
  std::u32string out;
  for (char32_t cp : utf8_code_points(text)) {
    if (cp < 0x20 || cp == 0x7F) cp = U' ';
    const bool invisible = (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x200D;
    if (!invisible) out += cp;
  }
  return out;
}

// --- fonts ---

// The font that draws `cp`: the first that has a glyph for it, else the
// first font (which draws its "missing" box).
TTF_Font* font_for(const StatusArea& a, char32_t cp) {
  for (TTF_Font* f : a.fonts)
    if (cp > 0xFFFF ? TTF_GlyphIsProvided32(f, cp)
                    : TTF_GlyphIsProvided(f, static_cast<Uint16>(cp)))
      return f;
  return a.fonts.front();
}

struct Run {
  TTF_Font* font;
  std::string text;
};

std::vector<Run> runs_of(const StatusArea& a, const std::u32string& text) {
  std::vector<Run> runs;
  std::size_t start = 0;
  TTF_Font* current = nullptr;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    TTF_Font* f = i < text.size() ? font_for(a, text[i]) : nullptr;
    if (i == text.size() || (current && f != current)) {
      if (i > start)
        runs.push_back(
            {current, utf8_from_code_points(std::u32string_view(text).substr(start, i - start))});
      start = i;
    }
    current = f;
  }
  return runs;
}

int text_width(const StatusArea& a, const std::string& text) {
  int width = 0;
  for (const Run& r : runs_of(a, drawable(text))) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h) == 0) width += w;
  }
  return width;
}

// --- the rows' texts ---

std::string listen_text(const StatusArea& a) {
  switch (a.phase) {
    case Phase::Idle:
      return "聆聽：待命";
    case Phase::Calibrating:
      return "聆聽：校準環境噪音…";
    case Phase::SpeakNow:
      return "聆聽：請說話　還有 " + std::to_string(a.seconds_left) + " 秒";
    case Phase::Free:
      return "聆聽：請說話（不限時間）";
    case Phase::Recognising:
      return "聆聽：辨識中…";
  }
  return {};
}

std::string text_of(const StatusArea& a, StatusRow row) {
  switch (row) {
    case StatusRow::Listen:
      return listen_text(a);
    case StatusRow::Level:
      return {};
    case StatusRow::Heard:
      return "聽到：" + a.heard;
    case StatusRow::Speaking:
      return "說話：" + (a.speaking.empty() ? std::string(kNone) : a.speaking);
    case StatusRow::Receiver:
      return "遙控：" + a.receiver;
    case StatusRow::Command:
      return "指令：" + a.command;
    case StatusRow::Error:
      return a.error.empty() ? std::string() : "錯誤：" + a.error;
  }
  return {};
}

int level_width(const StatusArea& a) {
  if (!mic_open(a)) return 0;
  const double db = 20 * std::log10(std::max(a.level, 1e-9));
  const double share = std::clamp((db - kLevelFloorDb) / -kLevelFloorDb, 0.0, 1.0);
  return static_cast<int>(std::lround(share * status_row_rect(StatusRow::Level).w));
}

// --- drawing ---

Uint32 map(SDL_Surface* s, SDL_Color c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

void render_row(StatusArea& a, int row, const std::string& text) {
  a.free_pieces(row);
  a.drawn[row] = text;
  if (text.empty() || a.fonts.empty()) return;
  const SDL_Color color = status_row_color(static_cast<StatusRow>(row));
  const int ascent = TTF_FontAscent(a.fonts.front());
  int x = 0;
  for (const Run& r : runs_of(a, drawable(text))) {
    // Blended: anti-aliased glyphs over the panel, as the menu's are.
    SDL_Surface* s = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), color);
    if (!s) continue;  // a run of zero width
    // Runs in different fonts share one baseline.
    a.pieces[row].push_back({s, x, ascent - TTF_FontAscent(r.font)});
    x += s->w;
  }
}

void paint_row(StatusArea& a, SDL_Surface* screen, int row) {
  const SDL_Rect rect = status_row_rect(static_cast<StatusRow>(row));
  SDL_FillRect(screen, &rect, map(screen, kStatusPanelColor));
  SDL_SetClipRect(screen, &rect);  // nothing leaves its row, whatever a font's extent
  if (static_cast<StatusRow>(row) == StatusRow::Level) {
    if (mic_open(a)) {
      SDL_Rect track{rect.x, rect.y + (rect.h - kBarHeight) / 2, rect.w, kBarHeight};
      SDL_FillRect(screen, &track, map(screen, kStatusTrackColor));
      SDL_Rect bar{track.x, track.y, a.level_px, kBarHeight};
      SDL_FillRect(screen, &bar, map(screen, kStatusBarColor));
    }
  } else {
    for (const Piece& p : a.pieces[row]) {
      SDL_Rect at{rect.x + p.x, rect.y + p.y, 0, 0};
      SDL_BlitSurface(p.surface, nullptr, screen, &at);
    }
  }
  SDL_SetClipRect(screen, nullptr);
}

// Brings the rows up to date; draws and presents only those that changed.
void refresh(StatusArea& a) {
  if (!a.window) return;
  SDL_Surface* screen = SDL_GetWindowSurface(a.window);
  if (!screen) return;
  std::vector<SDL_Rect> changed;
  const int max_width = status_row_rect(StatusRow::Listen).w;
  for (int row = 0; row < kStatusRowCount; ++row) {
    if (static_cast<StatusRow>(row) == StatusRow::Level) {
      const int px = level_width(a);
      const bool shown = !a.drawn[row].empty();  // "bar" while the track is on screen
      if (px == a.level_px && shown == mic_open(a)) continue;
      a.level_px = px;
      a.drawn[row] = mic_open(a) ? "bar" : "";
    } else {
      // Measuring is the costly part: only a new text is measured and cut.
      std::string source = text_of(a, static_cast<StatusRow>(row));
      if (source == a.source[row]) continue;
      a.source[row] = std::move(source);
      const std::string text = fit_text(a.source[row], max_width,
                                        [&a](const std::string& t) { return text_width(a, t); });
      if (text == a.drawn[row]) continue;
      render_row(a, row, text);
    }
    paint_row(a, screen, row);
    changed.push_back(status_row_rect(static_cast<StatusRow>(row)));
  }
  if (changed.empty()) return;
  ++a.redraws;
  SDL_UpdateWindowSurfaceRects(a.window, changed.data(), static_cast<int>(changed.size()));
}

void apply(StatusArea& a, const Activity& e) {
  using K = Activity::Kind;
  switch (e.kind) {
    case K::Calibrating:
      a.phase = Phase::Calibrating;
      a.heard = kNone;
      a.level = 0;
      break;
    case K::SpeakNow:
      a.phase = Phase::SpeakNow;
      a.seconds_left = std::max(0, static_cast<int>(std::ceil(e.seconds_left - 1e-9)));
      break;
    case K::ListenFree:
      a.phase = Phase::Free;
      a.heard = kNone;
      a.level = 0;
      break;
    case K::InputLevel:
      a.level = e.level;
      break;
    case K::Recognising:
      a.phase = Phase::Recognising;
      break;
    case K::Heard:
      a.phase = Phase::Idle;
      a.heard = e.text;
      break;
    case K::NoSpeech:
      a.phase = Phase::Idle;
      a.heard = "沒有語音";
      break;
    case K::Unintelligible:
      a.phase = Phase::Idle;
      a.heard = "無法辨識語音";
      break;
    case K::ServiceError:
      a.phase = Phase::Idle;
      a.heard = "服務錯誤（" + e.text + "）";
      break;
    case K::MicrophoneError:
      a.phase = Phase::Idle;
      a.heard = "麥克風錯誤（" + e.text + "）";
      break;
    case K::SpeakingStarted:
      a.speaking = e.text;
      break;
    case K::SpeakingEnded:
      a.speaking.clear();
      break;
    case K::ReceiverUp:
      a.receiver = "已連線 " + e.text;
      break;
    case K::ReceiverDown:
      a.receiver = "未連線（" + e.text + "）";
      break;
    case K::CommandStarted:
      a.command = e.text;
      a.error.clear();
      break;
    case K::CommandFailed:
      a.error = e.text;
      break;
  }
}

}  // namespace

SDL_Rect status_row_rect(StatusRow row) {
  const int i = row_index(row);
  const int level = row_index(StatusRow::Level);
  int y = kStatusPanel.y + 4 + i * kTextRowHeight;
  if (i > level) y += kLevelRowHeight - kTextRowHeight;
  const int h = i == level ? kLevelRowHeight : kTextRowHeight;
  return {kStatusPanel.x + kPad, y, kStatusPanel.w - 2 * kPad, h};
}

SDL_Color status_row_color(StatusRow row) {
  return row == StatusRow::Error ? kStatusErrorColor : kStatusTextColor;
}

void status_area_install(AppState& st) {
  auto area = std::make_shared<StatusArea>();
  st.status_area = area;
  StatusArea* a = area.get();
  st.on_activity = [a](const Activity& e) {
    apply(*a, e);
    refresh(*a);
  };
}

Status status_area_open(AppState& st) {
  if (!st.status_area) status_area_install(st);
  StatusArea& a = *st.status_area;
  SDL_Surface* screen = st.window ? SDL_GetWindowSurface(st.window) : nullptr;
  if (!screen) return Status::Error("status area: no window");
  for (const FontFace& face : status_font_candidates()) {
    if (a.fonts.size() == kMaxFaces) break;
    if (TTF_Font* f = TTF_OpenFontIndex(face.file.c_str(), kStatusFontSize, face.index))
      a.fonts.push_back(f);
  }
  SDL_FillRect(screen, &kStatusPanel, map(screen, kStatusPanelColor));
  if (a.fonts.empty()) return Status::Error("status area: no font on this system opens");
  a.window = st.window;
  a.drawn.fill("");
  // The whole area, drawn for the first frame, which start-up presents.
  const int max_width = status_row_rect(StatusRow::Listen).w;
  for (int row = 0; row < kStatusRowCount; ++row) {
    if (static_cast<StatusRow>(row) == StatusRow::Level) {
      a.level_px = level_width(a);
      a.drawn[row] = mic_open(a) ? "bar" : "";
    } else {
      a.source[row] = text_of(a, static_cast<StatusRow>(row));
      render_row(a, row, fit_text(a.source[row], max_width, [&a](const std::string& t) {
                   return text_width(a, t);
                 }));
    }
    paint_row(a, screen, row);
  }
  return Status::Ok();
}

void status_area_close(AppState& st) {
  st.on_activity = nullptr;
  if (st.status_area) st.status_area->release();
  st.status_area.reset();
}

std::string status_row_text(const AppState& st, StatusRow row) {
  return st.status_area ? text_of(*st.status_area, row) : std::string();
}

std::string status_row_drawn(const AppState& st, StatusRow row) {
  return st.status_area ? st.status_area->drawn[row_index(row)] : std::string();
}

std::uint64_t status_area_redraws(const AppState& st) {
  return st.status_area ? st.status_area->redraws : 0;
}

int status_level_width(const AppState& st) { return st.status_area ? st.status_area->level_px : 0; }

std::string fit_text(const std::string& text, int max_width,
                     const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= max_width) return text;
  const std::u32string cps = utf8_code_points(text);
  // The longest prefix that fits together with the ellipsis.
  std::size_t lo = 0, hi = cps.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measure(utf8_from_code_points(std::u32string_view(cps).substr(0, mid)) + kEllipsis) <=
        max_width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return utf8_from_code_points(std::u32string_view(cps).substr(0, lo)) + kEllipsis;
}
