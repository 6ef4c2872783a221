// The status area: its state, the reports that change it, and the drawing
// of the rows that changed (the text itself is drawn by app/text_faces).
#include "app/status_area.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/font.h"
#include "app/pairing_view.h"
#include "app/qr_code.h"
#include "app/text_faces.h"
#include "base/chinese_text.h"
#include "core/state.h"

namespace {

constexpr int kPad = 8;  // text inset from the panel's left and right edges
constexpr int kTextRowHeight = 30;
constexpr int kLevelRowHeight = 18;
constexpr int kBarHeight = 10;
constexpr double kLevelFloorDb = -60;  // the bar's empty end; full scale is its full end
constexpr std::size_t kMaxFaces = 3;   // the CJK face and the fallbacks for symbols
constexpr const char* kNone = "—";
// How long a text heard asleep (not a wake phrase) stays in its row.
constexpr std::chrono::milliseconds kHeardAsleepShown{4000};
// How long the pairing view says which phone paired before it goes.
constexpr std::chrono::milliseconds kPairedShown{3000};

enum class Phase { Idle, Asleep, Awake, Calibrating, SpeakNow, Free, Recognising };

constexpr std::string_view kCodeMark = "/#c=";  // between the page's address and the code
constexpr int kQrQuietModules = 2;              // at least this much white around the code

using SteadyTime = std::chrono::steady_clock::time_point;

}  // namespace

struct StatusArea {
  // What is going on, from the reports (kept also before the window opens).
  Phase phase = Phase::Idle;  // of listening
  Phase rest = Phase::Idle;   // between captures: Idle, or the hands-free Asleep or Awake
  std::string wake_phrase;    // Asleep: the phrase that wakes hands-free listening
  int seconds_left = 0;       // of the timed capture, rounded up
  double level = 0;           // the microphone's last RMS over full scale
  std::string heard = kNone;  // what the last capture heard, or why it heard nothing
  std::string heard_asleep;   // heard asleep, shown over `heard` until heard_asleep_until
  std::chrono::steady_clock::time_point heard_asleep_until;
  std::string speaking;  // the sentence being spoken; empty between sentences
  std::string no_sound;  // why no sound can play; empty while a device is open
  std::string receiver = kNone;
  std::string port;             // the receiver's port while linked; empty while down
  std::string command = kNone;  // what ran last and why
  std::string error;            // the one line of its failed step; empty when none failed
  std::string voice;            // what recognises speech; empty while unknown
  std::string voice_todo;       // no service can work: what the user must do
  // Each file's problems from its last read, in the order the files were
  // first reported; shown while no command has failed.
  std::vector<std::pair<std::string, std::string>> file_problems;
  // The phone remote, from the phone page's reports.
  bool phone_on = false;          // the page has reported: the strip shows
  std::string phone_page;         // the page's address, https://ADDRESS:PORT
  std::string phone_code;         // the standing pairing code; empty when none stands
  std::string phone_check;        // its check code
  std::string phone_qr;           // the pairing address the QR code carries
  SteadyTime phone_code_until;    // when the standing code expires
  int phone_locked_s = 0;         // how long the lock lasts, in seconds; 0: not locked
  SteadyTime phone_locked_until;  // and when it ends
  std::string phone_paired;       // the phone that paired last, with its code's check code
  std::string phone_down;         // why the page is not served; empty while it is

  // What is on the screen.
  SDL_Window* window = nullptr;  // set once the area is open
  TextFaces faces;
  std::array<std::string, kStatusRowCount> source;  // each row's text before the cut
  std::array<std::string, kStatusRowCount> drawn;   // and as drawn
  std::array<RenderedLine, kStatusRowCount> lines;
  int level_px = 0;
  bool phone_shown = false;                              // the strip's panel is on the screen
  std::array<std::string, kPhoneTextRows> phone_source;  // each text row before the cut
  std::array<std::string, kPhoneTextRows> phone_drawn;
  std::array<RenderedLine, kPhoneTextRows> phone_lines;
  std::string qr_drawn;  // the address the QR code on the screen carries; empty: none
  std::uint64_t redraws = 0;

  // The pairing view over the whole window, while its code stands.
  std::string view_code;    // the code it was asked to show; empty: not asked
  std::string view_paired;  // the phone that paired with it, shown until view_paired_until
  SteadyTime view_paired_until;
  std::optional<PairingViewContent> view_drawn;  // what it shows; none while it is not up
  SDL_Surface* under = nullptr;                  // the frame it covers, given back when it goes
  bool menu_missed = false;                      // the menu lines were drawn while it covered them
  std::function<void()> draw_menu;               // the window's own, for then
  TextFaces big;

  void release() {
    for (RenderedLine& line : lines) line.clear();
    for (RenderedLine& line : phone_lines) line.clear();
    faces.close();
    big.close();
    if (under) SDL_FreeSurface(under);
    under = nullptr;
    window = nullptr;
  }
};

namespace {

int row_index(StatusRow r) { return static_cast<int>(r); }

bool mic_open(const StatusArea& a) {
  return a.phase == Phase::Calibrating || a.phase == Phase::SpeakNow || a.phase == Phase::Free ||
         a.phase == Phase::Awake || a.phase == Phase::Asleep;
}

// --- the rows' texts ---

std::string listen_text(const StatusArea& a) {
  switch (a.phase) {
    case Phase::Idle:
      if (!a.voice_todo.empty()) return "聆聽：語音未設定　" + a.voice_todo;
      return a.voice.empty() ? "聆聽：待命" : "聆聽：待命（" + a.voice + "）";
    case Phase::Asleep:
      return "聆聽：休眠（說「" + a.wake_phrase + "」喚醒）";
    case Phase::Awake:
      return "聆聽：聆聽中";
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
      if (!a.heard_asleep.empty()) return "聽到：（休眠中）" + a.heard_asleep;
      return "聽到：" + a.heard;
    case StatusRow::Speaking:
      if (!a.no_sound.empty())
        return "說話：" + (a.speaking.empty() ? "沒有聲音輸出（" + a.no_sound + "）"
                                              : "（無聲）" + a.speaking);
      return "說話：" + (a.speaking.empty() ? std::string(kNone) : a.speaking);
    case StatusRow::Receiver:
      return "遙控：" + a.receiver;
    case StatusRow::Command:
      return "指令：" + a.command;
    case StatusRow::Error: {
      if (!a.error.empty()) return "錯誤：" + a.error;
      std::string problems;
      for (const auto& [file, text] : a.file_problems)
        if (!text.empty()) problems += (problems.empty() ? "" : "　") + text;
      return problems.empty() ? std::string() : "錯誤：" + problems;
    }
  }
  return {};
}

bool phone_locked(const StatusArea& a) {
  return a.phone_locked_s > 0 && std::chrono::steady_clock::now() < a.phone_locked_until;
}

bool phone_code_stands(const StatusArea& a) {
  return !a.phone_code.empty() && std::chrono::steady_clock::now() < a.phone_code_until &&
         !phone_locked(a) && a.phone_down.empty();
}

std::string phone_text(const StatusArea& a, int row) {
  if (!a.phone_on) return {};
  switch (row) {
    case 0:
      if (!a.phone_down.empty())
        return "手機遙控：無法使用（" + chinese_problem(a.phone_down) + "）";
      return "手機遙控：" + a.phone_page;
    case 1:
      if (phone_locked(a))
        return "配對暫停 " + std::to_string(a.phone_locked_s) + " 秒：配對碼錯太多次";
      if (phone_code_stands(a)) return "配對碼 " + a.phone_code + "　檢查碼 " + a.phone_check;
      return "配對碼：無（系統匣「配對手機」產生新的）";
    case 2:
      if (!a.phone_paired.empty()) return "已配對：" + a.phone_paired;
      return phone_code_stands(a) ? "用手機相機掃描右邊的 QR 碼" : std::string();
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
    a.lines[row].blit(screen, rect.x, rect.y);
  }
  SDL_SetClipRect(screen, nullptr);
}

// Brings row `row` up to date; true when it changed and was painted.
// `all` paints it whatever it showed before (the first frame).
bool update_row(StatusArea& a, SDL_Surface* screen, int row, bool all) {
  if (static_cast<StatusRow>(row) == StatusRow::Level) {
    const int px = level_width(a);
    const bool shown = !a.drawn[row].empty();  // "bar" while the track is on screen
    if (!all && px == a.level_px && shown == mic_open(a)) return false;
    a.level_px = px;
    a.drawn[row] = mic_open(a) ? "bar" : "";
  } else {
    // Measuring is the costly part: only a new text is measured and cut.
    std::string source = text_of(a, static_cast<StatusRow>(row));
    if (!all && source == a.source[row]) return false;
    a.source[row] = std::move(source);
    const std::string text = fit_text(a.source[row], status_row_rect(StatusRow::Listen).w,
                                      [&a](const std::string& t) { return a.faces.width(t); });
    if (!all && text == a.drawn[row]) return false;
    a.drawn[row] = text;
    a.lines[row] = a.faces.render(text, status_row_color(static_cast<StatusRow>(row)));
  }
  paint_row(a, screen, row);
  return true;
}

// The QR code of `address` in the white square, or the panel where none shows.
void paint_qr(SDL_Surface* screen, const std::string& address) {
  const SDL_Rect square = status_phone_qr_rect();
  const std::optional<QrCode> code = qr_code(address);
  if (!code) {
    SDL_FillRect(screen, &square, map(screen, kStatusPanelColor));
    return;
  }
  // Whole pixels per module, as many as fit with the quiet zone around.
  paint_qr_code(screen, square, *code, std::max(1, square.w / (code->width + 2 * kQrQuietModules)));
}

// Brings the phone strip up to date, adding what it painted to `changed`.
// `all`: paints it whatever it showed before (the first frame).
void update_phone(StatusArea& a, SDL_Surface* screen, bool all, std::vector<SDL_Rect>& changed) {
  if (!a.phone_on) return;
  if (!a.phone_shown || all) {
    SDL_FillRect(screen, &kPhoneStrip, map(screen, kStatusPanelColor));
    changed.push_back(kPhoneStrip);
    a.phone_shown = all = true;
  }
  for (int row = 0; row < kPhoneTextRows; ++row) {
    const SDL_Rect rect = status_phone_row_rect(row);
    std::string source = phone_text(a, row);
    if (!all && source == a.phone_source[row]) continue;
    a.phone_source[row] = std::move(source);
    const std::string text = fit_text(a.phone_source[row], rect.w,
                                      [&a](const std::string& t) { return a.faces.width(t); });
    if (!all && text == a.phone_drawn[row]) continue;
    a.phone_drawn[row] = text;
    a.phone_lines[row] = a.faces.render(text, kStatusTextColor);
    SDL_FillRect(screen, &rect, map(screen, kStatusPanelColor));
    SDL_SetClipRect(screen, &rect);
    a.phone_lines[row].blit(screen, rect.x, rect.y);
    SDL_SetClipRect(screen, nullptr);
    changed.push_back(rect);
  }
  const std::string qr = phone_code_stands(a) ? a.phone_qr : std::string();
  if (all || qr != a.qr_drawn) {
    a.qr_drawn = qr;
    paint_qr(screen, qr);
    changed.push_back(status_phone_qr_rect());
  }
}

// What the pairing view shows now; none while it is not up.
std::optional<PairingViewContent> view_content(const StatusArea& a) {
  if (a.view_code.empty()) return std::nullopt;
  PairingViewContent c{a.phone_qr, a.phone_page, a.view_code, a.phone_check, {}};
  if (!a.view_paired.empty()) {
    if (std::chrono::steady_clock::now() >= a.view_paired_until) return std::nullopt;
    c.paired = a.view_paired;
    return c;
  }
  // A code renewed, dropped by a lock or run out ends the view: it showed that one.
  if (a.phone_code != a.view_code || !phone_code_stands(a)) return std::nullopt;
  return c;
}

void update_rows(StatusArea& a, SDL_Surface* screen, bool all, std::vector<SDL_Rect>& changed);

// Puts the pairing view up, brings it up to date or takes it away (the
// frame below it back as it would be now); true while it is up.
bool update_view(StatusArea& a, SDL_Surface* screen) {
  std::optional<PairingViewContent> view = view_content(a);
  if (view && a.big.empty() &&
      !a.big.open(status_font_candidates(), kPairingViewBigFontSize, kMaxFaces))
    view.reset();  // no large font: the strip alone shows the code
  if (!view) {
    a.view_code.clear();
    a.view_paired.clear();
    a.view_drawn.reset();
    if (!a.under) return false;
    SDL_BlitSurface(a.under, nullptr, screen, nullptr);
    SDL_FreeSurface(a.under);
    a.under = nullptr;
    std::vector<SDL_Rect> unused;
    update_rows(a, screen, true, unused);
    if (a.menu_missed && a.draw_menu) a.draw_menu();
    a.menu_missed = false;
  } else {
    if (!a.under) {
      a.under = SDL_ConvertSurface(screen, screen->format, 0);
      if (!a.under) return false;
    }
    if (a.view_drawn == view) return true;
    paint_pairing_view(screen, *view, a.faces, a.big);
    a.view_drawn = std::move(view);
  }
  ++a.redraws;
  SDL_UpdateWindowSurface(a.window);
  return a.under != nullptr;
}

// Brings the rows and the strip up to date, adding what changed to `changed`.
// `all`: paints them whatever they showed before.
void update_rows(StatusArea& a, SDL_Surface* screen, bool all, std::vector<SDL_Rect>& changed) {
  for (int row = 0; row < kStatusRowCount; ++row)
    if (update_row(a, screen, row, all))
      changed.push_back(status_row_rect(static_cast<StatusRow>(row)));
  update_phone(a, screen, all, changed);
}

// Brings the rows up to date; draws and presents only those that changed.
// While the pairing view is up, they wait below it.
void refresh(StatusArea& a) {
  if (!a.window) return;
  SDL_Surface* screen = SDL_GetWindowSurface(a.window);
  if (!screen) return;
  if (update_view(a, screen)) return;
  std::vector<SDL_Rect> changed;
  update_rows(a, screen, false, changed);
  if (changed.empty()) return;
  ++a.redraws;
  SDL_UpdateWindowSurfaceRects(a.window, changed.data(), static_cast<int>(changed.size()));
}

// What the 聽到 row says at the end of a capture.
std::string heard_text(const Activity& e) {
  using K = Activity::Kind;
  switch (e.kind) {
    case K::NoSpeech:
      return "沒有語音";
    case K::Unintelligible:
      return "無法辨識語音";
    case K::ServiceError:
      return "服務錯誤（" + e.text + "）";
    case K::MicrophoneError:
      return "麥克風錯誤（" + e.text + "）";
    default:
      return e.text;
  }
}

void apply(StatusArea& a, const Activity& e) {
  using K = Activity::Kind;
  switch (e.kind) {
    case K::Calibrating:
    case K::ListenFree:
      // A new capture: what the last one heard is gone.
      a.phase = e.kind == K::Calibrating ? Phase::Calibrating : Phase::Free;
      a.heard = kNone;
      a.heard_asleep.clear();
      a.level = 0;
      break;
    case K::SpeakNow:
      a.phase = Phase::SpeakNow;
      a.seconds_left = std::max(0, static_cast<int>(std::ceil(e.seconds_left - 1e-9)));
      break;
    case K::InputLevel:
      a.level = e.level;
      break;
    case K::Recognising:
      a.phase = Phase::Recognising;
      break;
    case K::Heard:
    case K::NoSpeech:
    case K::Unintelligible:
    case K::ServiceError:
    case K::MicrophoneError:
      a.phase = a.rest;
      a.heard = heard_text(e);
      a.heard_asleep.clear();
      break;
    case K::HeardAsleep:
      a.heard_asleep = e.text;
      a.heard_asleep_until = std::chrono::steady_clock::now() + kHeardAsleepShown;
      break;
    case K::HandsFreeAsleep:
      a.phase = a.rest = Phase::Asleep;
      a.wake_phrase = e.text;
      a.level = 0;
      break;
    case K::HandsFreeAwake:
      a.phase = a.rest = Phase::Awake;
      break;
    case K::HandsFreeOff:
      a.phase = a.rest = Phase::Idle;
      a.level = 0;
      break;
    case K::SpeakingStarted:
      a.speaking = e.text;
      break;
    case K::SpeakingEnded:
      a.speaking.clear();
      break;
    case K::NoSound:
      a.no_sound = e.text;
      break;
    case K::SoundBack:
      a.no_sound.clear();
      break;
    case K::ReceiverUp:
      a.port = e.text;
      a.receiver = "已連線 " + e.text;
      break;
    case K::ReceiverDown:
      a.port.clear();
      a.receiver = "未連線（" + chinese_problem(e.text) + "）";
      break;
    case K::ButtonMatched:
      if (!a.port.empty()) a.receiver = "已連線 " + a.port;
      break;
    case K::ButtonUnmatched:
      // How to learn a button without a console: press it and read its token.
      a.receiver = "收到 " + e.text + "（沒有對應的指令）";
      break;
    case K::FileProblems: {
      auto at = std::find_if(a.file_problems.begin(), a.file_problems.end(),
                             [&e](const auto& f) { return f.first == e.source; });
      if (at == a.file_problems.end())
        a.file_problems.emplace_back(e.source, e.text);
      else
        at->second = e.text;
      break;
    }
    case K::CommandStarted:
      a.command = e.text;
      a.error.clear();
      break;
    case K::CommandFailed:
      a.error = chinese_problem(e.text);
      break;
    case K::VoiceReady:
      a.voice = e.text;
      a.voice_todo.clear();
      break;
    case K::VoiceUnset:
      a.voice_todo = e.text;
      break;
    case K::PhoneCode: {
      const std::size_t mark = e.text.rfind(kCodeMark);
      if (mark == std::string::npos) break;  // not a pairing address: nothing to show
      a.phone_on = true;
      a.phone_page = e.text.substr(0, mark);
      a.phone_code = e.text.substr(mark + kCodeMark.size());
      a.phone_check = e.source;
      a.phone_qr = e.text;
      a.phone_code_until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::lround(e.seconds_left * 1000));
      // A code made during a lock stands from the lock's end on: the lock
      // keeps showing until then.
      a.phone_down.clear();
      break;
    }
    case K::PhonePaired:
      // The phone paired with the code the view shows: it says so a moment.
      if (view_content(a)) {
        a.view_paired = e.text;
        a.view_paired_until = std::chrono::steady_clock::now() + kPairedShown;
      }
      a.phone_on = true;
      a.phone_paired = e.text + (a.phone_check.empty() ? "" : "　檢查碼 " + a.phone_check);
      a.phone_code.clear();  // used up
      break;
    case K::PhoneLocked:
      a.phone_on = true;
      a.phone_locked_s = std::max(1, static_cast<int>(std::ceil(e.seconds_left - 1e-9)));
      a.phone_locked_until =
          std::chrono::steady_clock::now() + std::chrono::seconds(a.phone_locked_s);
      a.phone_code.clear();  // a lock drops the standing code
      break;
    case K::PhoneDown:
      a.phone_on = true;
      a.phone_down = e.text;
      break;
  }
}

// When the next of the area's timed texts ends, if any waits.
std::optional<SteadyTime> next_change(const StatusArea& a) {
  std::optional<SteadyTime> next;
  const auto consider = [&next](SteadyTime t) {
    if (t > std::chrono::steady_clock::now() && (!next || t < *next)) next = t;
  };
  if (!a.heard_asleep.empty()) consider(a.heard_asleep_until);
  if (!a.phone_code.empty()) consider(a.phone_code_until);
  if (a.phone_locked_s > 0) consider(a.phone_locked_until);
  if (!a.view_paired.empty()) consider(a.view_paired_until);
  return next;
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

SDL_Rect status_phone_row_rect(int row) {
  const SDL_Rect qr = status_phone_qr_rect();
  return {kPhoneStrip.x + kPad, kPhoneStrip.y + 4 + row * kTextRowHeight,
          qr.x - kPhoneStrip.x - 2 * kPad, kTextRowHeight};
}

SDL_Rect status_phone_qr_rect() {
  const int side = kPhoneStrip.h;
  return {kPhoneStrip.x + kPhoneStrip.w - side, kPhoneStrip.y, side, side};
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
  SDL_FillRect(screen, &kStatusPanel, map(screen, kStatusPanelColor));
  if (!a.faces.open(status_font_candidates(), kStatusFontSize, kMaxFaces))
    return Status::Error("status area: no font on this system opens");
  a.window = st.window;
  // Menu lines drawn while the pairing view is up wait for it to go.
  a.draw_menu = std::move(st.draw_menu);
  st.draw_menu = [area = std::weak_ptr<StatusArea>(st.status_area)] {
    const std::shared_ptr<StatusArea> a = area.lock();
    if (!a) return;
    if (a->under)
      a->menu_missed = true;
    else if (a->draw_menu)
      a->draw_menu();
  };
  // The whole area, drawn for the first frame, which start-up presents.
  for (int row = 0; row < kStatusRowCount; ++row) update_row(a, screen, row, true);
  std::vector<SDL_Rect> unused;
  update_phone(a, screen, true, unused);
  return Status::Ok();
}

void status_area_close(AppState& st) {
  st.on_activity = nullptr;
  if (st.status_area && st.status_area->window) st.draw_menu = std::move(st.status_area->draw_menu);
  if (st.status_area) st.status_area->release();
  st.status_area.reset();
}

int status_area_tick(AppState& st) {
  if (!st.status_area) return -1;
  StatusArea& a = *st.status_area;
  const auto now = std::chrono::steady_clock::now();
  bool over = false;  // a timed text's time is over: what shows changes
  if (!a.heard_asleep.empty() && now >= a.heard_asleep_until) {
    a.heard_asleep.clear();
    over = true;
  }
  if (!a.phone_code.empty() && now >= a.phone_code_until) {
    a.phone_code.clear();
    over = true;
  }
  if (a.phone_locked_s > 0 && now >= a.phone_locked_until) {
    a.phone_locked_s = 0;
    over = true;
  }
  if (!a.view_paired.empty() && now >= a.view_paired_until) over = true;
  if (over) refresh(a);
  const std::optional<SteadyTime> next = next_change(a);
  if (!next) return -1;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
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

std::string status_phone_text(const AppState& st, int row) {
  return st.status_area ? phone_text(*st.status_area, row) : std::string();
}

std::string status_phone_qr(const AppState& st) {
  return st.status_area && phone_code_stands(*st.status_area) ? st.status_area->phone_qr
                                                              : std::string();
}

int status_level_width(const AppState& st) { return st.status_area ? st.status_area->level_px : 0; }

void status_area_show_pairing(AppState& st) {
  if (!st.status_area) return;
  StatusArea& a = *st.status_area;
  if (!phone_code_stands(a)) return;
  a.view_code = a.phone_code;
  a.view_paired.clear();
  refresh(a);
}

void status_area_click(AppState& st) {
  if (!st.status_area || st.status_area->view_code.empty()) return;
  st.status_area->view_code.clear();
  refresh(*st.status_area);
}

std::vector<std::string> status_pairing_view_lines(const AppState& st) {
  if (!st.status_area || !st.status_area->view_drawn) return {};
  return pairing_view_lines(*st.status_area->view_drawn);
}

void paint_qr_code(SDL_Surface* screen, const SDL_Rect& square, const QrCode& code, int module) {
  SDL_FillRect(screen, &square, map(screen, kQrLightColor));
  const int offset = (square.w - module * code.width) / 2;
  const Uint32 dark = map(screen, kQrDarkColor);
  for (int y = 0; y < code.width; ++y)
    for (int x = 0; x < code.width; ++x) {
      if (!code.at(x, y)) continue;
      SDL_Rect m{square.x + offset + x * module, square.y + offset + y * module, module, module};
      SDL_FillRect(screen, &m, dark);
    }
}
