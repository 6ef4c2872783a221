#pragma once
// The vocabulary of the command tables. A step is one string of the commands
// file: a verb, one blank, then its argument as the rest of the string, taken
// as written ("log key d test..." logs "key d test..."). Each argument is
// checked when the file loads, so a step that loaded runs without surprises.
#include <string>
#include <string_view>
#include <vector>

struct AppState;
struct Step;

// One verb: its name in the file, what its argument looks like, and what it
// does. `run` blocks until the step has ended, as every command does.
struct Verb {
  enum class Arg {
    None,          // "chime": nothing may follow the verb
    Text,          // "log TEXT": any text, also empty
    Sentence,      // "say TEXT": a text to speak, not empty
    Item,          // "open ITEM": a path or URL; {targets.NAME} stands for that setting
    Key,           // "press KEY": a key name the desktop knows
    Chord,         // "hotkey ctrl+v": key names joined by '+'
    Seconds,       // "pause SECONDS": 0 to 3600, fractions allowed
    CaptureLimit,  // "timed_capture SECONDS": whole seconds, 1 to 60
    SlideShow,     // "start_slide_show SECONDS ITEM"
    Listening,     // "listening wake": wake, sleep, off or toggle
  };
  std::string_view name;
  std::string_view label;  // what the window's 指令 row calls it ("報時")
  Arg arg;
  void (*run)(AppState& st, const Step& step);
  std::string_view help;  // one line for the guide and --check
};

// One checked step, ready to run.
struct Step {
  const Verb* verb = nullptr;
  std::string text;               // the whole step as written in the file
  std::string arg;                // the argument (Text, Sentence, Item, Key; SlideShow's item)
  std::vector<std::string> keys;  // Chord: the key names in order
  double seconds = 0;             // Seconds, CaptureLimit, SlideShow
};

// Every verb, in the order the guide lists them.
const std::vector<Verb>& verbs();

// Parses and checks one step string. On failure `error` says why (naming the
// verb or the argument) and the step is not usable.
bool parse_step(std::string_view text, Step& out, std::string& error);

// Runs the steps of one row in order.
void run_steps(AppState& st, const std::vector<Step>& steps);
// The same, after reporting the command to the status area: `trigger` says
// why it runs ("按鍵 T", "語音「幾點」", "遙控 G00"), its verbs' labels what
// runs ("按鍵 T：報時").
void run_row(AppState& st, const std::string& trigger, const std::vector<Step>& steps);

// The disk report of start-up and of the disk_report step: measures drive
// C:, keeps its free space for the free-space sentences (a drive that cannot
// be queried keeps the last one) and logs the report's lines.
void log_disk_report(AppState& st);

// The item of an "open" step with every {targets.NAME} replaced by the
// setting's current value (settings may differ from those at load time).
std::string expand_item(const AppState& st, const std::string& item);
