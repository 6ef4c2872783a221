// The token table: what each button of the remote control does.
//
// Every row is tested, in order, and every row whose token equals the whole
// chunk runs (not first-match-wins). The tokens are distinct today, so one
// chunk runs at most one command; the second form of "LED" is a row of its
// own with the same action.
#include "remote/token_table.h"

#include "app/media.h"
#include "base/log.h"
#include "desktop/desktop.h"
#include "desktop/targets.h"
#include "reports/time_date.h"
#include "speech/capture.h"
#include "speech/phrases.h"
#include "speech/speech.h"

namespace {

using namespace std::string_view_literals;

void krq(AppState&) { log_line("Detect KRQ ZE-MOD!"); }

// Start the slide show: the presentation program needs a moment to come up
// before it takes F5.
void start_show(AppState& st) {
  chime(st);
  open_target(st, targets::kTestPptx);
  pause(st, 2);
  press_key(st, "F5");
  pause(st, 1);
}

void next_slide(AppState& st) {
  chime(st);
  press_key(st, "space");
  pause(st, 1);
}

void previous_slide(AppState& st) {
  chime(st);
  press_key(st, "backspace");
  pause(st, 1);
}

void led(AppState& st) {
  chime(st);
  pause(st, 1);
  chime(st);
  say(st, "LED");
}

void standby_button(AppState& st) {
  log_line("standby");
  standby(st);
}

// The remote's microphone button: the timed capture has already pasted the
// recognised text into the focused window when the phrase table acts on it.
void voice_command(AppState& st) {
  const std::optional<std::string> text = timed_capture(st, 10);
  run_phrase_commands(st, text);
}

void v00(AppState& st) {
  say(st, "Tarn code設計體驗");
  log_line("Tarncode設計體驗");
}

void power(AppState& st) {
  log_line("POWER");
  say(st, "Tarn code設計體驗");
}

void k1(AppState& st) {
  log_line("K1~~");
  say(st, "K1");
}

void k2(AppState& st) {
  log_line("K2~~");
  say(st, "K2");
}

void mute(AppState& st) {
  log_line("mute");
  press_key(st, "volumemute");
}

void volume_up(AppState& st) {
  log_line("VOL+");
  press_key(st, "volumeup");
}

void volume_down(AppState& st) {
  log_line("VOL-");
  press_key(st, "volumedown");
}

// One row a line, in the order the chunks are compared.
// clang-format off
constexpr TokenRow kRows[] = {
    {"KRQ"sv, krq},
    {"G01"sv, start_show},
    {"G03"sv, next_slide},
    {"G02"sv, previous_slide},
    {"LED"sv, led},
    {"LED\x01"sv, led},
    {"G00"sv, say_time},
    {"G07"sv, say_date},
    {"G09"sv, standby_button},
    {"G08"sv, voice_command},
    {"V00"sv, v00},
    {"G10"sv, power},
    {"GK1"sv, k1},
    {"GK2"sv, k2},
    {"G04"sv, mute},
    {"G05"sv, volume_up},
    {"G06"sv, volume_down},
};
// clang-format on

}  // namespace

std::span<const TokenRow> token_rows() { return kRows; }
