#include "commands/dispatch.h"

#include "base/log.h"
#include "commands/link.h"
#include "commands/phone_presses.h"
#include "commands/tables.h"
#include "core/activity.h"
#include "core/state.h"
#include "remote/receiver.h"
#include "remote/tokens.h"

namespace {

// Rows name keys by what they type on the user's layout (SDL_Keycode); the
// snapshot is indexed by physical key (scancode), so each row asks the
// current layout which physical key carries its symbol, at the moment of
// lookup (the user may switch layouts while the program runs). Letter key
// codes are lower case whatever Shift or Caps Lock say; the digits are those
// of the main row, never the keypad's.
bool held(const Uint8* keys, SDL_Keycode key) {
  const SDL_Scancode at = SDL_GetScancodeFromKey(key);
  return at != SDL_SCANCODE_UNKNOWN && keys[at];
}

// The key as the status area names it: "T", "F1", "SPACE".
std::string key_label(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

}  // namespace

void run_key_commands(AppState& st, const Uint8* keys) {
  // The tables stay alive to the end of the command, whatever a reload does.
  const std::shared_ptr<const CommandTables> tables = st.commands;
  if (!tables) return;
  for (const KeyRow& row : tables->keys)
    if (held(keys, row.key)) run_row(st, "按鍵 " + key_label(row.name), row.steps);
}

void run_button_commands(AppState& st, std::string_view chunk) {
  const std::shared_ptr<const CommandTables> tables = st.commands;
  if (!tables) return;
  bool matched = false;
  for (const ButtonRow& row : tables->buttons)
    if (row.token == chunk) {
      if (!matched) report_activity(st, {Activity::Kind::ButtonMatched});
      matched = true;
      run_row(st, "遙控 " + byte_literal_body(chunk), row.steps);
    }
  if (!matched) report_activity(st, {Activity::Kind::ButtonUnmatched, byte_literal_body(chunk)});
}

namespace {

void run_receiver_chunk(AppState& st) {
  // The receiver stays alive to the end of the pass, whatever its rows do.
  const std::shared_ptr<Receiver> receiver = st.receiver;
  if (!receiver) return;
  // The watcher waits for the pass to end, the rows' commands included:
  // bytes that arrive meanwhile wake the loop once afterwards.
  struct PassDone {
    Receiver& receiver;
    ~PassDone() { receiver.pass_done(); }
  } done{*receiver};
  const ReceiverEvent e = receiver->next();
  if (e.kind != ReceiverEvent::Kind::chunk) return show_link_event(st, e);
  log_line(byte_literal(e.text));
  run_button_commands(st, e.text);
}

}  // namespace

void run_token_stage(AppState& st) {
  run_receiver_chunk(st);
  // A phone's press after the receiver's chunk, one command at a time.
  run_phone_press(st);
}
