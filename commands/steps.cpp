#include "commands/steps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "base/console_text.h"
#include "base/log.h"
#include "commands/phrase_runner.h"
#include "core/activity.h"
#include "core/state.h"
#include "core/stop_pending.h"
#include "desktop/desktop.h"
#include "desktop/keys.h"
#include "remote/link.h"
#include "reports/disk_report.h"
#include "reports/time_date.h"
#include "reports/view_count.h"
#include "speech/capture.h"
#include "speech/chime.h"
#include "speech/speech.h"

namespace {

constexpr double kLongestPause = 3600;  // seconds
constexpr int kLongestCapture = 60;     // seconds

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

// The settings an "open" step may name as {targets.NAME}.
const std::string* target_setting(const Settings& s, std::string_view name) {
  const WebTargets& t = s.targets;
  const struct {
    std::string_view name;
    const std::string* value;
  } targets[] = {
      {"radio", &t.radio},
      {"ai_chat", &t.ai_chat},
      {"invoice", &t.invoice},
      {"system_info", &t.system_info},
      {"filming_short", &t.filming_short},
      {"pinball_short", &t.pinball_short},
      {"video_3d", &t.video_3d},
      {"dream_song", &t.dream_song},
      {"condor_song", &t.condor_song},
      {"rock_video", &t.rock_video},
      {"view_count_video", &t.view_count_video},
  };
  for (const auto& target : targets)
    if (target.name == name) return target.value;
  return nullptr;
}

// --- the verbs ---------------------------------------------------------------

void run_log(AppState&, const Step& s) { log_line(s.arg); }
void run_say(AppState& st, const Step& s) { say(st, s.arg); }
void run_open(AppState& st, const Step& s) { open_target(st, expand_item(st, s.arg)); }
void run_press(AppState& st, const Step& s) { press_key(st, s.arg); }
void run_hotkey(AppState& st, const Step& s) { press_hotkey(st, s.keys); }
void run_pause(AppState& st, const Step& s) { pause(st, s.seconds); }
void run_chime(AppState& st, const Step&) { chime(st); }

void run_tell_time(AppState& st, const Step&) {
  const std::string sentence = time_sentence(local_now());
  log_line(sentence);
  say(st, sentence);
}

void run_tell_date(AppState& st, const Step&) {
  const std::string sentence = date_sentence(local_now());
  log_line(sentence);
  say(st, sentence);
}

void run_disk_report(AppState& st, const Step&) { log_line(disk_report(st)); }
void run_log_free_space(AppState& st, const Step&) { log_line(free_space_sentence(st)); }
void run_say_free_space(AppState& st, const Step&) { say(st, free_space_sentence(st)); }

void run_view_count(AppState& st, const Step&) {
  log_line("YouTube Shorts 觀看次數查詢工具");
  const std::string url = st.settings.targets.view_count_video;
  const std::string result = get_youtube_short_views(st, url);
  log_line(std::string("\n").append(shown(result)));
  // Every other answer is one of the lookup's error sentences.
  if (result.rfind("觀看次數：", 0) != 0) report_command_error(st, shown(result));
  open_target(st, url);
  say(st, cut_text(result, kSpokenLimit));  // error sentences quote outside text
}

void run_system_info(AppState& st, const Step&) {
  log_line("MERUS 系統資訊:");
  say(st, "MERUS 秘書幫忙做專題");
  const std::string page = st.settings.targets.system_info;
  log_line(page);
  open_target(st, page);
}

// The timed capture has already pasted the recognised text into the focused
// window when the phrase table acts on it.
void run_timed_capture(AppState& st, const Step& s) {
  run_phrase_commands(st, timed_capture(st, static_cast<int>(s.seconds)));
}

void run_free_listen(AppState& st, const Step&) {
  const std::optional<std::string> text = free_listen(st);
  run_phrase_commands(st, text);
  // Nothing heard leaves the clipboard as it was: copying "nothing" would
  // wipe what the user had there, and pasting it would type something old.
  if (!text) return;
  copy_to_clipboard(st, *text);
  paste_from_clipboard(st);
}

void run_probe_link(AppState& st, const Step&) {
  if (st.link_up)
    send_probe(st);  // logs "linking..." and writes "ver"
  else
    log_line("no link Device!");
}

void run_standby(AppState& st, const Step&) { standby(st); }

void run_menu(AppState& st, const Step&) {
  if (st.draw_menu) st.draw_menu();
  log_line("F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~");
}

void run_say_help_contact(AppState& st, const Step&) {
  say(st, "線上諮詢 LINE " + spelled(st.settings.line_id));
}

// The presentation program needs a moment to come up before it takes F5.
void run_start_slide_show(AppState& st, const Step& s) {
  open_target(st, expand_item(st, s.arg));
  pause(st, s.seconds);
  press_key(st, "F5");
}

using A = Verb::Arg;

// --- checking arguments --------------------------------------------------------

bool parse_seconds(std::string_view text, double limit, double& out) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out) && out >= 0 &&
         out <= limit;
}

bool check_item(std::string_view item, std::string& error) {
  if (item.empty()) {
    error = "open needs a path or URL";
    return false;
  }
  static const Settings names_only;
  for (std::size_t at = item.find('{'); at != std::string_view::npos; at = item.find('{', at + 1)) {
    const std::size_t end = item.find('}', at);
    const std::string_view inner =
        item.substr(at + 1, end == std::string_view::npos ? 0 : end - at - 1);
    constexpr std::string_view prefix = "targets.";
    if (end == std::string_view::npos || inner.substr(0, prefix.size()) != prefix) continue;
    if (!target_setting(names_only, inner.substr(prefix.size()))) {
      error = "unknown setting {" + std::string(inner) + "}";
      return false;
    }
  }
  return true;
}

bool check_key(std::string_view name, std::string& error) {
  if (is_key_name(name)) return true;
  error = "unknown key name \"" + std::string(name) + "\"";
  return false;
}

bool check_argument(const Verb& v, std::string_view arg, bool has_arg, Step& out,
                    std::string& error) {
  const std::string name(v.name);
  switch (v.arg) {
    case A::None:
      if (!has_arg) return true;
      error = name + " takes no argument";
      return false;
    case A::Text:
      out.arg = arg;
      return true;
    case A::Sentence:
      if (arg.empty()) {
        error = name + " needs a text";
        return false;
      }
      out.arg = arg;
      return true;
    case A::Item:
      out.arg = arg;
      return check_item(arg, error);
    case A::Key:
      out.arg = arg;
      return check_key(arg, error);
    case A::Chord: {
      if (arg.empty()) {
        error = name + " needs keys such as ctrl+v";
        return false;
      }
      std::size_t from = 0;
      while (true) {
        const std::size_t plus = arg.find('+', from);
        const std::string_view key =
            arg.substr(from, plus == std::string_view::npos ? arg.npos : plus - from);
        if (!check_key(key, error)) return false;
        out.keys.emplace_back(key);
        if (plus == std::string_view::npos) return true;
        from = plus + 1;
      }
    }
    case A::Seconds:
      if (parse_seconds(arg, kLongestPause, out.seconds)) return true;
      error = name + " needs seconds from 0 to 3600, not \"" + std::string(arg) + "\"";
      return false;
    case A::CaptureLimit:
      if (parse_seconds(arg, kLongestCapture, out.seconds) && out.seconds >= 1 &&
          out.seconds == std::floor(out.seconds))
        return true;
      error = name + " needs whole seconds from 1 to 60, not \"" + std::string(arg) + "\"";
      return false;
    case A::SlideShow: {
      const std::size_t blank = arg.find(' ');
      if (blank == std::string_view::npos ||
          !parse_seconds(arg.substr(0, blank), kLongestPause, out.seconds)) {
        error = name + " needs the seconds to wait for F5 and the item, as in \"2 TEST.PPTX\"";
        return false;
      }
      out.arg = arg.substr(blank + 1);
      return check_item(out.arg, error);
    }
  }
  return false;
}

}  // namespace

const std::vector<Verb>& verbs() {
  static const std::vector<Verb> all = {
      {"log", A::Text, run_log, "log TEXT: writes TEXT as one console line"},
      {"say", A::Sentence, run_say, "say TEXT: speaks TEXT and waits for its end"},
      {"open", A::Item, run_open,
       "open ITEM: opens a file, folder or URL with its application ({targets.NAME} is that "
       "setting)"},
      {"press", A::Key, run_press,
       "press KEY: presses and releases one key (F5, space, volumeup ...)"},
      {"hotkey", A::Chord, run_hotkey, "hotkey KEY+KEY: presses the keys together (ctrl+v)"},
      {"pause", A::Seconds, run_pause, "pause SECONDS: waits (0 to 3600, fractions allowed)"},
      {"chime", A::None, run_chime, "chime: plays py.wav without waiting"},
      {"tell_time", A::None, run_tell_time, "tell_time: logs and says the time (下午3點07分)"},
      {"tell_date", A::None, run_tell_date, "tell_date: logs and says the date"},
      {"disk_report", A::None, run_disk_report,
       "disk_report: measures drive C: and logs the report"},
      {"log_free_space", A::None, run_log_free_space,
       "log_free_space: logs C碟剩餘空間: {free} G B of the last disk report"},
      {"say_free_space", A::None, run_say_free_space,
       "say_free_space: says C碟剩餘空間: {free} G B of the last disk report"},
      {"view_count", A::None, run_view_count,
       "view_count: looks up, logs and says the view count of targets.view_count_video, and opens "
       "it"},
      {"system_info", A::None, run_system_info,
       "system_info: logs and says the product line, logs and opens targets.system_info"},
      {"timed_capture", A::CaptureLimit, run_timed_capture,
       "timed_capture SECONDS: listens after the tone, pastes the text, runs its phrase"},
      {"free_listen", A::None, run_free_listen,
       "free_listen: listens with no time limit, runs the phrase, then pastes the text"},
      {"probe_link", A::None, run_probe_link,
       "probe_link: sends ver to the receiver, or logs no link Device!"},
      {"standby", A::None, run_standby, "standby: logs sleep and puts the computer to sleep"},
      {"menu", A::None, run_menu,
       "menu: draws the window's menu lines again and logs the design hint"},
      {"say_help_contact", A::None, run_say_help_contact,
       "say_help_contact: says 線上諮詢 LINE and help.line_id letter by letter"},
      {"start_slide_show", A::SlideShow, run_start_slide_show,
       "start_slide_show SECONDS ITEM: opens a presentation, waits, presses F5"},
  };
  return all;
}

bool parse_step(std::string_view text, Step& out, std::string& error) {
  out = Step{};
  out.text = text;
  const std::size_t blank = text.find(' ');
  const std::string_view name = text.substr(0, blank);
  const bool has_arg = blank != std::string_view::npos;
  const std::string_view arg = has_arg ? text.substr(blank + 1) : std::string_view{};
  for (const Verb& v : verbs()) {
    if (v.name != name) continue;
    out.verb = &v;
    return check_argument(v, arg, has_arg, out, error);
  }
  error = name.empty() ? "empty step" : "unknown verb \"" + std::string(name) + "\"";
  return false;
}

void run_steps(AppState& st, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    // A closed window or a stop signal ends the command after the step
    // that was running, not after all of them.
    if (&s != &steps.front() && stop_pending(st)) return;
    s.verb->run(st, s);
  }
}

void run_row(AppState& st, const std::string& trigger, const std::vector<Step>& steps) {
  // What runs: the row's verbs, each named once ("按鍵 T：say_time say_date").
  std::vector<std::string_view> seen;
  std::string what = trigger;
  for (const Step& s : steps) {
    if (std::find(seen.begin(), seen.end(), s.verb->name) != seen.end()) continue;
    what += seen.empty() ? "：" : " ";
    what += s.verb->name;
    seen.push_back(s.verb->name);
  }
  report_command(st, what);
  run_steps(st, steps);
}

std::string expand_item(const AppState& st, const std::string& item) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = item.find("{targets.", from)) != std::string::npos;) {
    const std::size_t end = item.find('}', at);
    if (end == std::string::npos) break;
    const std::string_view name(item.data() + at + 9, end - at - 9);
    const std::string* value = target_setting(st.settings, name);
    out.append(item, from, at - from);
    if (value)
      out += *value;
    else
      out.append(item, at, end + 1 - at);
    from = end + 1;
  }
  out.append(item, from, std::string::npos);
  return out;
}
