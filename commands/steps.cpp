// Checking the steps of the commands file when it loads, and running them.
#include "commands/steps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/activity.h"
#include "core/state.h"
#include "core/stop_pending.h"
#include "desktop/keys.h"
#include "speech/playback_reference.h"

namespace {

// Bounds both a Seconds argument and the wait of a SlideShow step. The message in check_argument
// and the help text spell out 3600, so a new value needs their wording changed too.
constexpr double kLongestPause = 3600;  // seconds
constexpr int kLongestCapture = 60;     // seconds

using A = Verb::Arg;

// The whole text has to be one number: "2.5" passes, while "2x" stops early, so end falls short of
// the text and it fails. A leading blank fails as well, because from_chars skips none. from_chars
// also reads "inf" and "nan", which is why isfinite is tested. On failure out may already hold a
// partly read number.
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
  // A default WebTargets is enough here, since only the existence of the name matters at load;
  // expand_item looks up the value when the step runs.
  static const WebTargets names_only;
  for (std::size_t at = item.find('{'); at != std::string_view::npos; at = item.find('{', at + 1)) {
    const std::size_t end = item.find('}', at);
    const std::string_view inner =
        item.substr(at + 1, end == std::string_view::npos ? 0 : end - at - 1);
    constexpr std::string_view prefix = "targets.";
    // A brace that is unclosed or doesn't start with "targets." is ordinary text, as it is in
    // expand_item, so a path may contain braces.
    if (end == std::string_view::npos || inner.substr(0, prefix.size()) != prefix) continue;
    if (!web_target(names_only, inner.substr(prefix.size()))) {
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

// Fills the fields of out that the verb's run function will read, so each Arg kind needs its own
// case here.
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
      // Splits at each plus: "ctrl+v" gives "ctrl" (from 0, plus 4), then "v" from 5 with no
      // further plus, which ends the loop. "ctrl+" leaves an empty last name for check_key to
      // judge.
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
      // The floor comparison turns away 2.5, so the cast to int in run_timed_capture loses
      // nothing.
      if (parse_seconds(arg, kLongestCapture, out.seconds) && out.seconds >= 1 &&
          out.seconds == std::floor(out.seconds))
        return true;
      error = name + " needs whole seconds from 1 to 60, not \"" + std::string(arg) + "\"";
      return false;
    case A::Listening:
      if (arg == "wake" || arg == "sleep" || arg == "off" || arg == "toggle") {
        out.arg = arg;
        return true;
      }
      error = name + " needs wake, sleep, off or toggle, not \"" + std::string(arg) + "\"";
      return false;
    case A::SlideShow: {
      // Only the first blank separates, so the item may contain blanks itself. "2 TEST.PPTX" gives
      // seconds 2 and item "TEST.PPTX"; "2 " gets as far as check_item and fails there for an
      // empty item.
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

bool parse_step(std::string_view text, Step& out, std::string& error) {
  out = Step{};
  out.text = text;
  const std::size_t blank = text.find(' ');
  const std::string_view name = text.substr(0, blank);
  // Kept apart from an empty arg: "chime " has a blank with nothing after it and is refused,
  // though its argument is as empty as that of "chime".
  const bool has_arg = blank != std::string_view::npos;
  const std::string_view arg = has_arg ? text.substr(blank + 1) : std::string_view{};
  for (const Verb& v : verbs()) {
    if (v.name != name) continue;
    // Points into the static table of verbs(), so the step can be copied and kept without owning
    // the verb.
    out.verb = &v;
    return check_argument(v, arg, has_arg, out, error);
  }
  error = name.empty() ? "empty step" : "unknown verb \"" + std::string(name) + "\"";
  return false;
}

void run_steps(AppState& st, const std::vector<Step>& steps) {
  // The user talking over MERU's answer ends the command as well: nothing
  // of it resumes.
  const std::uint64_t cuts = st.playback ? playback_cuts(*st.playback) : 0;
  // The steps must come from a successful parse_step, because verb is used without a null test.
  // The first step runs even when a stop is already pending; an empty list does nothing.
  for (const Step& s : steps) {
    // A closed window or a stop signal ends the command after the step
    // that was running, not after all of them.
    if (&s != &steps.front() && stop_pending(st)) return;
    if (st.playback && playback_cut_since(*st.playback, cuts)) return;
    s.verb->run(st, s);
  }
}

void run_row(AppState& st, const std::string& trigger, const std::vector<Step>& steps) {
  // What runs: the row's verbs, each named once by its label ("按鍵 T：報時、報日期").
  std::vector<std::string_view> seen;
  std::string what = trigger;
  for (const Step& s : steps) {
    // Compared by label, so a row with three log steps names that verb once, at its first place.
    if (std::find(seen.begin(), seen.end(), s.verb->label) != seen.end()) continue;
    what += seen.empty() ? "：" : "、";
    what += s.verb->label;
    seen.push_back(s.verb->label);
  }
  // Reported before the steps run, since they block and the status would otherwise appear after
  // the command had ended.
  report_command(st, what);
  run_steps(st, steps);
}

std::string expand_item(const AppState& st, const std::string& item) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = item.find("{targets.", from)) != std::string::npos;) {
    const std::size_t end = item.find('}', at);
    if (end == std::string::npos) break;
    // 9 is the length of "{targets.". For "{targets.abc}" at 0, end is 12 and the name is the 3
    // characters from 9.
    const std::string_view name(item.data() + at + 9, end - at - 9);
    const std::string* value = web_target(st.settings.targets, name);
    out.append(item, from, at - from);
    if (value)
      out += *value;
    else
      out.append(item, at, end + 1 - at);
    // Searching goes on behind the closing brace in item, not in out, so braces inside a setting's
    // value are never expanded again.
    from = end + 1;
  }
  out.append(item, from, std::string::npos);
  return out;
}
