/*
 * Makes one page button for each distinct token in the button rows, and runs at most one queued
 * phone press per call. The tables pointer goes to set_buttons with the buttons, and buttons_from
 * is asked about it on the next call, so an unchanged table is not built again. A button press
 * runs the rows of its token; the other kind runs a fixed timed capture step.
 */
#include "commands/phone_presses.h"

#include <algorithm>

#include "base/log.h"
#include "commands/dispatch.h"
#include "commands/steps.h"
#include "commands/tables.h"
#include "core/state.h"
#include "remote/phone_server.h"
#include "remote/tokens.h"

std::vector<PhoneButton> phone_buttons(const CommandTables& tables) {
  std::vector<PhoneButton> out;
  for (const ButtonRow& row : tables.buttons) {
    auto at = std::find_if(out.begin(), out.end(),
                           [&](const PhoneButton& b) { return b.bytes == row.token; });
    if (at == out.end()) {
      out.push_back({byte_literal_body(row.token), "", row.token});
      // push_back may move the elements and leave `at` dangling, so it is taken again.
      at = out.end() - 1;
    }
    // Every row of the token runs: each verb is named once, in order.
    for (const Step& s : row.steps) {
      const std::string label(s.verb->label);
      // Both sides are wrapped in the separator so that only a whole label counts as a repeat:
      // "、報、" is not found in "、報時、", so a label "報" would still be added.
      if (("、" + at->label + "、").find("、" + label + "、") != std::string::npos) continue;
      at->label += at->label.empty() ? label : "、" + label;
    }
  }
  return out;
}

void phone_follow_commands(AppState& st) {
  const std::shared_ptr<PhoneRemote> phone = st.phone;
  const std::shared_ptr<const CommandTables> tables = st.commands;
  if (!phone || !tables || phone->buttons_from(tables)) return;
  phone->set_buttons(phone_buttons(*tables), tables);
}

void run_phone_press(AppState& st) {
  // The server stays alive to the end of the press, whatever its rows do.
  const std::shared_ptr<PhoneRemote> phone = st.phone;
  if (!phone) return;
  bool more = false;
  const std::optional<PhonePress> press = phone->next_press(more);
  if (!press) return;
  if (press->kind == PhonePress::Kind::button) {
    log_line(byte_literal(press->token));
    run_button_commands(st, press->token);
  } else {
    Step step;
    std::string error;
    if (parse_step("timed_capture 10", step, error)) run_row(st, "手機 立即聆聽", {step});
  }
  if (more && st.wake_loop) st.wake_loop();
}
