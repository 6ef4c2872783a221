// The verbs of the command tables: what each step does when it runs, and
// the table of their names and arguments.
#include <optional>
#include <string>

#include "base/console_text.h"
#include "base/log.h"
#include "commands/desktop_steps.h"
#include "commands/link.h"
#include "commands/listening.h"
#include "commands/phrase_runner.h"
#include "commands/steps.h"
#include "commands/voice.h"
#include "core/activity.h"
#include "core/state.h"
#include "core/stop_pending.h"
#include "reports/disk_report.h"
#include "reports/time_date.h"
#include "reports/view_count.h"
#include "speech/chime.h"
#include "speech/speech.h"

namespace {

// The handle spelled out one character (code point) at a time, blanks
// between them, so the speech reads it letter by letter: "ab-1" -> "a b - 1".
std::string spelled(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A UTF-8 continuation byte belongs to the character before it.
    const bool continues = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    // The blank goes before each character except the first, so none trails. A blank in the text
    // counts as a character too: "a b" comes out with three blanks between the letters.
    if (!continues && !out.empty()) out += ' ';
    out += c;
  }
  return out;
}

void run_log(AppState&, const Step& s) { log_line(s.arg); }
void run_say(AppState& st, const Step& s) { say(st, s.arg); }
// Expanded on each run, not at load, so a changed setting takes effect without reading the
// commands file again.
void run_open(AppState& st, const Step& s) { open_target(st, expand_item(st, s.arg)); }
void run_press(AppState& st, const Step& s) { press_key(st, s.arg); }
void run_hotkey(AppState& st, const Step& s) { press_hotkey(st, s.keys); }
void run_pause(AppState& st, const Step& s) { pause_unless_stopped(st, s.seconds); }
void run_chime(AppState& st, const Step&) { chime(st); }

void run_tell_time(AppState& st, const Step&) {
  // The clock is read once, so the logged and the spoken time agree even if the minute changes in
  // between.
  const std::string sentence = time_sentence(local_now());
  log_line(sentence);
  say(st, sentence);
}

void run_tell_date(AppState& st, const Step&) {
  const std::string sentence = date_sentence(local_now());
  log_line(sentence);
  say(st, sentence);
}

void run_disk_report(AppState& st, const Step&) { log_disk_report(st); }
void run_log_free_space(AppState& st, const Step&) {
  // Takes the figure kept by the last log_disk_report and measures nothing itself, so it can be
  // older than the drive's present state.
  log_line(free_space_sentence(st.free_space_gib));
}
void run_say_free_space(AppState& st, const Step&) {
  say(st, free_space_sentence(st.free_space_gib));
}

void run_view_count(AppState& st, const Step&) {
  log_line("YouTube Shorts 觀看次數查詢工具");
  // A copy, so the address looked up and the page opened afterwards are the same even if the
  // settings change during the lookup.
  const std::string url = st.settings.targets.view_count_video;
  const ViewCountAnswer answer = get_youtube_short_views(st, url);
  log_line(std::string("\n").append(shown(answer.sentence)));
  // A failed lookup is additionally shown as a command error, but doesn't end the step: the page
  // still opens and the sentence, then an error text, is still spoken.
  if (!answer.status) report_command_error(st, shown(answer.sentence));
  open_target(st, url);
  say_outside(st, answer.sentence);  // error sentences quote outside text
}

void run_system_info(AppState& st, const Step&) {
  log_line("MERUS 系統資訊:");
  // Speech comes before opening the page, and say waits for its end, so the page appears after the
  // sentence.
  say(st, "MERUS 秘書幫忙做專題");
  const std::string page = st.settings.targets.system_info;
  log_line(page);
  open_target(st, page);
}

// What the captures heard runs its phrase rows too (on_heard).
void run_timed_capture(AppState& st, const Step& s) {
  // voice_set_up has already logged, shown and spoken what is to be done when it returns false, so
  // nothing more is reported here.
  if (!voice_set_up(st)) return;
  // The cast is exact: check_argument let through only whole seconds from 1 to 60.
  timed_capture_command(st, static_cast<int>(s.seconds));
}

void run_free_listen(AppState& st, const Step&) {
  if (!voice_set_up(st)) return;
  free_listen_command(st);
}

void run_probe_link(AppState& st, const Step&) {
  if (link_up(st))
    send_probe(st);  // logs "linking..." and writes "ver"
  else
    log_line("no link Device!");
}

void run_standby(AppState& st, const Step&) { standby(st); }

void run_menu(AppState& st, const Step&) {
  // The callback may be unset; the hint is logged either way.
  if (st.draw_menu) st.draw_menu();
  log_line("F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~");
}

void run_say_help_contact(AppState& st, const Step&) {
  say(st, "線上諮詢 LINE " + spelled(st.settings.line_id));
}

// The presentation program needs a moment to come up before it takes F5.
void run_start_slide_show(AppState& st, const Step& s) {
  open_target(st, expand_item(st, s.arg));
  pause_unless_stopped(st, s.seconds);
  // Asked again after the wait, because a stop may have come during it, and F5 would then still be
  // pressed for a command that has ended.
  if (!stop_pending(st)) press_key(st, "F5");
}

// The argument was checked at load: one of the four.
void run_listening(AppState& st, const Step& s) {
  using I = HandsFreeInput;
  // The last branch takes whatever is not one of the first three words. A fifth word accepted in
  // check_argument would therefore act as toggle until it gets a branch here.
  const I in = s.arg == "wake"    ? I::VerbWake
               : s.arg == "sleep" ? I::VerbSleep
               : s.arg == "off"   ? I::VerbOff
                                  : I::VerbToggle;
  listening_switch(st, in);
}

using A = Verb::Arg;

}  // namespace

void log_disk_report(AppState& st) {
  // Shared by start-up and the disk_report step. The report is logged whether or not the
  // measurement succeeded; only the kept figure depends on status.
  const DiskSpace space = measure_drive_c(st);
  // A drive that cannot be queried leaves the last free space as it was.
  if (space.status) st.free_space_gib = space.free_gib;
  log_line(disk_report_lines(space));
}

const std::vector<Verb>& verbs() {
  // Built once and never changed, because each Step keeps a pointer to its element. The Arg kind
  // must suit the run function: run_hotkey reads keys, which only Chord fills, and run_pause reads
  // seconds, which stays 0 under a kind such as Text. parse_step takes the first row whose name
  // matches, so names must be unique. Labels are what run_row shows and may be reworded freely,
  // though two verbs sharing one would be shown as a single entry.
  static const std::vector<Verb> all = {
      {"log", "記錄", A::Text, run_log, "log TEXT: writes TEXT as one console line"},
      {"say", "說話", A::Sentence, run_say, "say TEXT: speaks TEXT and waits for its end"},
      {"open", "開啟", A::Item, run_open,
       "open ITEM: opens a file, folder or URL with its application ({targets.NAME} is that "
       "setting)"},
      {"press", "按鍵", A::Key, run_press,
       "press KEY: presses and releases one key (F5, space, volumeup ...)"},
      {"hotkey", "組合鍵", A::Chord, run_hotkey,
       "hotkey KEY+KEY: presses the keys together (ctrl+v)"},
      {"pause", "暫停", A::Seconds, run_pause,
       "pause SECONDS: waits (0 to 3600, fractions allowed)"},
      {"chime", "提示音", A::None, run_chime, "chime: plays py.wav without waiting"},
      {"tell_time", "報時", A::None, run_tell_time,
       "tell_time: logs and says the time (下午3點07分)"},
      {"tell_date", "報日期", A::None, run_tell_date, "tell_date: logs and says the date"},
      {"disk_report", "磁碟報告", A::None, run_disk_report,
       "disk_report: measures drive C: and logs the report"},
      {"log_free_space", "記錄剩餘空間", A::None, run_log_free_space,
       "log_free_space: logs C碟剩餘空間: {free} G B of the last disk report"},
      {"say_free_space", "說出剩餘空間", A::None, run_say_free_space,
       "say_free_space: says C碟剩餘空間: {free} G B of the last disk report"},
      {"view_count", "觀看次數", A::None, run_view_count,
       "view_count: looks up, logs and says the view count of targets.view_count_video, and opens "
       "it"},
      {"system_info", "系統資訊", A::None, run_system_info,
       "system_info: logs and says the product line, logs and opens targets.system_info"},
      {"timed_capture", "限時聆聽", A::CaptureLimit, run_timed_capture,
       "timed_capture SECONDS: listens after the tone, pastes the text, runs its phrase"},
      {"free_listen", "不限時聆聽", A::None, run_free_listen,
       "free_listen: listens with no time limit, runs the phrase, then pastes the text"},
      {"probe_link", "測試遙控連線", A::None, run_probe_link,
       "probe_link: sends ver to the receiver, or logs no link Device!"},
      {"standby", "睡眠", A::None, run_standby,
       "standby: logs sleep and puts the computer to sleep"},
      {"menu", "選單", A::None, run_menu,
       "menu: draws the window's menu lines again and logs the design hint"},
      {"say_help_contact", "線上諮詢", A::None, run_say_help_contact,
       "say_help_contact: says 線上諮詢 LINE and help.line_id letter by letter"},
      {"start_slide_show", "開始簡報", A::SlideShow, run_start_slide_show,
       "start_slide_show SECONDS ITEM: opens a presentation, waits, presses F5"},
      {"listening", "免手持聆聽", A::Listening, run_listening,
       "listening wake|sleep|off|toggle: switches hands-free listening (toggle: off <-> awake)"},
  };
  return all;
}
