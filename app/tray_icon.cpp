#include "app/tray_icon.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/media.h"
#include "app/phone_start.h"
#include "app/tray_follow.h"
#include "base/chinese_text.h"
#include "base/log.h"
#include "base/new_file.h"
#include "commands/live_commands.h"
#include "commands/steps.h"
#include "core/state.h"

struct TrayIcon {
  Tray tray;          // the platform's tray; empty until tray_icon_open
  TrayFollow follow;  // what it shows, from the reports
  TrayView shown;     // what it was last told to show
};

namespace {

// The menu's commands that are steps, run as a row would run them.
struct StepAction {
  TrayAction action;
  const char* trigger;  // for the status area's command row
  const char* step;
};
constexpr StepAction kStepActions[] = {
    {TrayAction::ListenNow, "系統匣 立即聆聽", "timed_capture 10"},
    {TrayAction::HandsFree, "系統匣 免持聆聽", "listening toggle"},
    {TrayAction::OpenCommands, "系統匣 開啟指令檔", "open commands.toml"},
};

// `always`: also when it looks as last told (a tray just opened).
void show(TrayIcon& t, bool always = false) {
  const TrayView v = t.follow.view();
  if ((v == t.shown && !always) || !t.tray.show) return;
  t.shown = v;
  t.tray.show(v);
}

void bring_window_up(AppState& st) {
  if (!st.window) return;
  SDL_ShowWindow(st.window);
  SDL_RestoreWindow(st.window);
  SDL_RaiseWindow(st.window);
  present(st);
}

// Where there is no commands file yet, the entry opens a new one that
// changes nothing and says how to begin, rather than failing.
constexpr const char kNewCommandsFile[] =
    "# MERU's commands: rows here replace or add to the built-in ones.\n"
    "# meru --print-default-commands lists those; README.md, Changing the commands.\n";

void make_commands_file() {
  std::FILE* f = create_new_file(kCommandsFile);  // never over a file or link already there
  if (!f) return;
  std::fputs(kNewCommandsFile, f);
  std::fclose(f);
}

void run_action(AppState& st, TrayAction action) {
  if (action == TrayAction::OpenCommands) make_commands_file();
  for (const StepAction& a : kStepActions) {
    if (a.action != action) continue;
    Step step;
    std::string error;
    if (parse_step(a.step, step, error)) run_row(st, a.trigger, {step});
    return;
  }
  // The new code's QR code is in the window: it comes up with it.
  if (action == TrayAction::PairPhone) phone_pairing_request(st);
  if (action == TrayAction::OpenWindow || action == TrayAction::PairPhone) bring_window_up(st);
  if (action == TrayAction::Quit) st.done = true;
}

}  // namespace

void tray_follow_install(AppState& st) {
  auto t = std::make_shared<TrayIcon>();
  st.tray = t;
  ActivityFn before = std::move(st.on_activity);
  const AppState* state = &st;
  st.on_activity = [before = std::move(before), t, state](const Activity& e) {
    if (before) before(e);
    const std::optional<TrayNotice> notice = t->follow.take(e, state->settings.notify);
    show(*t);
    if (notice && t->tray.notify) t->tray.notify(notice->summary, notice->body);
  };
}

void tray_icon_open(AppState& st) {
  if (!st.tray) tray_follow_install(st);
  TraySetup setup;
  setup.title = "MERU 聲控電腦";
  setup.menu = {
      {TrayAction::ListenNow, "立即聆聽"},
      {TrayAction::HandsFree, "免持聆聽", true},
      {TrayAction::OpenWindow, "開啟視窗"},
      {TrayAction::OpenCommands, "開啟指令檔"},
  };
  if (st.phone) setup.menu.push_back({TrayAction::PairPhone, "配對手機"});
  setup.menu.push_back({TrayAction::Quit, "結束"});
  setup.notifications = st.settings.notify != NotifyLevel::Off;
  setup.wake = st.wake_loop;
  setup.no_bus = st.desk.no_bus;
  TrayIcon& t = *st.tray;
  t.tray = tray_open(setup);
  show(t, true);
}

void run_tray_events(AppState& st) {
  // The tray stays alive to the end of the pass, whatever its commands do.
  const std::shared_ptr<TrayIcon> t = st.tray;
  if (!t || !t->tray.next_event) return;
  while (std::optional<TrayEvent> e = t->tray.next_event()) {
    if (!e->note.empty()) log_line(chinese_problem(e->note));
    if (e->action) run_action(st, *e->action);
    if (st.done) return;
  }
}

void tray_icon_close(AppState& st) {
  if (!st.tray) return;
  st.tray->tray = Tray{};  // its thread stops and joins here
}
