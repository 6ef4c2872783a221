#include "app/startup.h"

#include <algorithm>

#include "app/main_loop.h"
#include "app/media.h"
#include "app/phone_start.h"
#include "app/status_area.h"
#include "app/tray_icon.h"
#include "base/chinese_text.h"
#include "base/console_writer.h"
#include "base/log.h"
#include "base/log_file.h"
#include "commands/dispatch.h"
#include "commands/hotkeys.h"
#include "commands/link.h"
#include "commands/listening.h"
#include "commands/live_commands.h"
#include "commands/phone_presses.h"
#include "commands/steps.h"
#include "commands/voice.h"
#include "core/state.h"
#include "speech/chime.h"
#include "speech/microphone.h"
#include "speech/playback_reference.h"
#include "speech/recognition_service.h"
#include "speech/sound_output.h"
#include "speech/speaker.h"
#include "speech/voice_input.h"

namespace {

// The media layer, window, background, font, first frame and chime, in
// that order. The first failure stops start-up with the media layer's text.
Status start_media(AppState& st) {
  Status s;
  if (!(s = media_init(st))) return s;
  if (!(s = load_chime(st))) return s;
  install_chime(st);
  install_speaker(st);  // speech plays on the mixer just opened
  if (!(s = open_window(st))) return s;
  st.clock = FrameClock{};
  if (!(s = load_background(st))) return s;
  if (!(s = open_font(st))) return s;
  st.draw_menu = [&st] { draw_menu_lines(st); };
  draw_background(st);
  menu(st);
  // What the system is doing, below the menu; without a font for it the
  // window works as before.
  if (Status area = status_area_open(st); !area) log_line("⚠️ " + area.message);
  present(st);
  chime(st);
  return Status::Ok();
}

// "，麥克風 NAME" for the microphone audio.microphone chose, "，預設麥克風"
// when that one is not there; nothing when none is chosen.
std::string microphone_label(const Settings& s) {
  if (s.microphone.empty()) return "";
  const std::vector<std::string> names = audio_device_names(true);
  const bool there = std::find(names.begin(), names.end(), s.microphone) != names.end();
  return there ? "，麥克風 " + s.microphone : "，預設麥克風";
}

// The recognition line of start-up, and the same news in the window: what
// listens, or what to do before anything can; a model that failed its check
// is the failed step of start-up.
void report_recognition(AppState& st, const ServiceChoice& choice) {
  log_line(choice.line);
  // A microphone of the user's choice is named beside what recognises.
  const std::string mic = microphone_label(st.settings);
  if (!st.voice_label.empty()) st.voice_label += mic;
  if (!choice.todo.empty()) {
    report_activity(st, {Activity::Kind::VoiceUnset, choice.todo});
    if (!choice.problem.empty())
      report_command_error(st, recognition_error_prefix(st.settings) + choice.problem);
  } else {
    report_activity(st, {Activity::Kind::VoiceReady, choice.ready + mic});
  }
}

// Between commands: an edited commands file is read again, and the chords
// its [hotkeys] rows name are taken anew when they changed.
void reload_commands_and_hotkeys(AppState& st) {
  reload_commands_if_changed(st);
  hotkeys_follow_commands(st);
  phone_follow_commands(st);
}

void shut_down(AppState& st) {
  tray_icon_close(st);  // no menu pick arrives while the rest closes
  phone_stop(st);       // nor a phone's press
  listening_end(st);    // the microphone closes before the media layer
  stop_watching_commands(st);
  hotkeys_end(st);  // the chords go back while the desktop is still there
  link_close(st);   // the watcher stops before the port closes
  desktop_shutdown(st.desk);
  status_area_close(st);  // its fonts close before the font library
  media_shutdown(st);
}

}  // namespace

int run_meru(AppState& st) {
  // A console nobody reads never holds the main loop up from here on.
  QueuedConsole console;
  // From the banner on, every console line is in the working folder's log
  // too (a start from the menu has no console to read), once start-up has
  // shown that the folder is MERU's.
  LogFileCopy log_file;
  log_file.start(kLogFileName);
  log_line(kBanner);
  SettingsProblems settings_problems;
  st.settings = load_settings("meru.toml", &settings_problems);
  status_area_install(st);  // from here on, what happens is shown once the window opens
  tray_follow_install(st);  // and in the tray, once it is open
  report_file_problems(st, "meru.toml", settings_problems.count, settings_problems.first);
  // The wake event exists before any watcher starts, and the commands file
  // is watched from the moment it was read, so no edit falls between them.
  main_loop_init(st);
  const auto wake = [&st] { main_loop_wake(st); };
  load_commands(st);
  watch_commands(st, wake);
  // Without the display the window may still open (on another display
  // server); keys and the clipboard then fail, and this line says why.
  if (Status desk = desktop_init(desktop_settings(st.settings), st.desk); !desk)
    log_line("⚠️ " + desk.message);
  if (!st.desk.keys_note.empty()) log_line(st.desk.keys_note);
  hotkeys_begin(st, [&st](std::uint64_t generation, std::size_t chord) {
    main_loop_press_hotkey(st, generation, chord);
  });
  const auto recognition = voice_init(st, log_mic_news);
  st.playback = playback_reference_make();  // the mixer, once open, plays into it
  sound_output_create(st);  // before the listener, which asks whether MERU's sound plays
  voice_input_start(st);    // from here on one thread owns the microphone
  // A drive that cannot be queried gives its one line instead; start-up goes on.
  log_disk_report(st);
  link_setup(st);

  if (Status s = start_media(st); !s) {
    log_line(s.message);
    shut_down(st);
    return 1;
  }
  if (Status s = log_file.keep(); !s)
    log_line("⚠️ " + chinese_problem(s.message + "; the lines go to the console only"));
  const ServiceChoice chosen = recognition();
  report_recognition(st, chosen);
  phone_start(st);
  log_line("MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵");
  send_probe(st);  // only with the link up
  link_watch_begin(st, wake);
  // After the ready line: where the desktop has no tray, the line that says
  // so comes after everything start-up always says.
  tray_icon_open(st);
  listening_begin(st);
  st.done = false;
  // The loop's timer: the sound device tried again, a recognition service
  // that waits for a model looked at, a row shown for a moment taken away;
  // the soonest of them wakes it.
  VoiceSetupWatch voice_watch(chosen);
  const auto timer = [&voice_watch](AppState& s) {
    int soonest = -1;
    for (const int ms :
         {sound_output_tick(s), voice_watch.tick(s), status_area_tick(s), phone_tick(s)})
      if (ms >= 0 && (soonest < 0 || ms < soonest)) soonest = ms;
    return soonest;
  };
  main_loop(st, {run_key_commands, run_token_stage, reload_commands_and_hotkeys, run_hands_free,
                 run_hotkey, run_tray_events, timer, sound_output_lost});
  shut_down(st);
  return 0;
}
