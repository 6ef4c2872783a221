// The keyboard table. Every row is tested in order and every row whose key
// is held runs (not first-match-wins): two held command keys run both rows,
// in table order. The C key has two rows (7 and 25); both run for one press,
// with whatever other held rows fall between them.
//
// Rows name keys by what they mean on the user's layout (SDL_Keycode), not by
// where they sit on a US keyboard: the snapshot is indexed by physical key
// (scancode), so each row asks the current layout which physical key carries
// its symbol, at the moment of lookup (the user may switch layouts while the
// program runs). Letter keycodes are lower case whatever Shift or Caps Lock
// say; the digit keycodes are those of the main row, never the keypad's.
#include "app/key_commands.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/media.h"
#include "base/log.h"
#include "core/activity.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "desktop/targets.h"
#include "remote/link.h"
#include "reports/disk_report.h"
#include "reports/time_date.h"
#include "reports/view_count.h"
#include "speech/capture.h"
#include "speech/phrases.h"
#include "speech/speech.h"

namespace {

using Action = void (*)(AppState&);

struct KeyRow {
  SDL_Keycode key;
  Action action;
};

// The handle spelled out one character (code point) at a time, blanks
// between them, so the speech reads it letter by letter: "ab-1" -> "a b - 1".
std::string spelled(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A UTF-8 continuation byte belongs to the character before it.
    const bool continues = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (!continues && !out.empty()) out += ' ';
    out += c;
  }
  return out;
}

void start_presentation(AppState& st, double settle_s) {
  log_line("test ppt");
  open_target(st, targets::kTestPptx);
  // The presentation program needs a moment to come up before it takes F5.
  pause(st, settle_s);
  press_key(st, "F5");
}

void volume(AppState& st, const char* line, const char* key) {
  log_line(line);
  pause(st, 0.5);
  press_key(st, key);
}

void free_listen_and_paste(AppState& st) {
  chime(st);
  pause(st, 0.3);
  const std::optional<std::string> text = free_listen(st);
  run_phrase_commands(st, text);
  // Nothing heard leaves the clipboard as it was: copying "nothing" would
  // wipe what the user had there, and pasting it would type something old.
  if (!text) return;
  copy_to_clipboard(st, *text);
  paste_from_clipboard(st);
}

void detect_link(AppState& st) {
  say(st, "偵測連線");
  if (st.link_up)
    send_probe(st);  // logs "linking..." and writes "ver"
  else
    log_line("no link Device!");
}

void help_lines(AppState& st) {
  say(st, "錄不到聲音 用GOOGLE瀏覽器測試聲控 當windows設定參考 反覆測試");
  say(st, "不能生成E X E 檔 檢查 B A T 檔案 反覆測試");
  say(st, "線上諮詢 LINE " + spelled(st.settings.line_id));
}

void design_mode(AppState& st) {
  log_line("Design mode..");
  say(st, "設計提醒模式");
  log_line("F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~");
  say(st, "說出:鍵盤修改 、遙控修改 、聲控修改");
}

constexpr KeyRow kRows[] = {
    {SDLK_1, [](AppState& st) { open_target(st, targets::kTestDocx); }},
    {SDLK_2,
     [](AppState& st) {
       start_presentation(st, 2);
       pause(st, 1);
       chime(st);
     }},
    {SDLK_3,
     [](AppState& st) {
       open_target(st, st.settings.targets.dream_song);
       chime(st);
     }},
    {SDLK_z,
     [](AppState& st) {
       chime(st);
       standby(st);
     }},
    {SDLK_a,
     [](AppState& st) {
       chime(st);
       say(st, "切到A I");
       open_target(st, targets::kAi);
       open_target(st, st.settings.targets.ai_chat);
     }},
    {SDLK_b, free_listen_and_paste},
    {SDLK_c, chime},
    {SDLK_F1,
     [](AppState& st) {
       chime(st);
       system_info(st);
       menu(st);
       open_target(st, targets::kHelpText);
     }},
    {SDLK_s,
     [](AppState& st) {
       say(st, "P S 2 拍片介紹");
       open_target(st, st.settings.targets.filming_short);
     }},
    {SDLK_f,
     [](AppState& st) {
       chime(st);
       say(st, "THE ROCK 影片");
       open_target(st, st.settings.targets.rock_video);
     }},
    {SDLK_7,
     [](AppState& st) {
       open_target(st, targets::kFilmingDoc);
       chime(st);
     }},
    {SDLK_4, [](AppState& st) { volume(st, "mute....", "volumemute"); }},
    {SDLK_5, [](AppState& st) { volume(st, "vol_up...", "volumeup"); }},
    {SDLK_6, [](AppState& st) { volume(st, "vol_down...", "volumedown"); }},
    {SDLK_d, [](AppState&) { log_line("key d test..."); }},
    {SDLK_t,
     [](AppState& st) {
       say_time(st);
       say_date(st);
     }},
    {SDLK_m,
     [](AppState& st) {
       // The report runs first, so the sentence speaks the new value.
       log_line(disk_report(st));
       say(st, free_space_sentence(st));
     }},
    {SDLK_q, report_view_count},
    {SDLK_r, [](AppState& st) { open_target(st, st.settings.targets.radio); }},
    {SDLK_w, [](AppState& st) { open_target(st, targets::kTestDocxLower); }},
    {SDLK_x,
     [](AppState& st) {
       log_line("inst....ORLO to EXE");
       open_target(st, targets::kPackageBatch);
       log_line("inst....done check [dist]");
     }},
    {SDLK_h, system_info},
    {SDLK_SLASH, design_mode},
    {SDLK_p, [](AppState& st) { start_presentation(st, 1); }},
    {SDLK_c, detect_link},
    {SDLK_v, help_lines},
    {SDLK_SPACE,
     [](AppState& st) {
       // The timed capture pastes the text itself, before the phrase runs.
       run_phrase_commands(st, timed_capture(st, 10));
     }},
    {SDLK_F8,
     [](AppState& st) {
       log_line("新 Dir TEST");
       say(st, "D i r--Tarncode語音學習體驗");
     }},
};
static_assert(std::size(kRows) == 28);

bool held(const Uint8* keys, SDL_Keycode key) {
  const SDL_Scancode at = SDL_GetScancodeFromKey(key);
  return at != SDL_SCANCODE_UNKNOWN && keys[at];
}

}  // namespace

void system_info(AppState& st) {
  log_line("MERUS 系統資訊:");
  say(st, "MERUS 秘書幫忙做專題");
  log_line(st.settings.targets.system_info);
  open_target(st, st.settings.targets.system_info);
}

void run_key_commands(AppState& st, const Uint8* keys) {
  // The keys that run, named once each in table order: "按鍵 D T".
  std::vector<std::string> names;
  for (const KeyRow& row : kRows) {
    const std::string name = SDL_GetKeyName(row.key);
    if (held(keys, row.key) && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  std::string trigger = "按鍵";
  for (const std::string& name : names) trigger += " " + name;
  if (!names.empty()) report_command(st, trigger);
  for (const KeyRow& row : kRows)
    if (held(keys, row.key)) row.action(st);
}
