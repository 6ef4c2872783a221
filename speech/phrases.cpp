// The voice command table. Every row is tested, in order, and every row
// with a phrase equal to the whole recognised text runs (not
// first-match-wins). Equality is exact: case matters, blanks count, nothing
// is trimmed, so " 幾點" and "Word" do nothing. No phrase stands in two
// rows, so at most one row runs today; keep it so when adding rows.
#include "speech/phrases.h"

#include <functional>
#include <vector>

#include "base/log.h"
#include "core/activity.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "desktop/targets.h"
#include "reports/disk_report.h"
#include "reports/time_date.h"
#include "speech/speech.h"

namespace {

// Logged and spoken as it stands by the row for 四大特點 and 特點. The lambdas in the table capture
// nothing and reach it by name when they run.
const std::string fig4 = "易學、易改、語音引導、閉眼學習";
// Belongs to the row for 閉眼學習. The log and the speech both take it from here, so one edit changes
// both.
const std::string mcley = "經由語音引導、閉眼學習用聽的、開眼練習、DEBUG程式";

// The phrases of a row are alternatives for the same action. The action gets the state as its
// argument, so a plain function such as say_time fits as well as a lambda.
struct PhraseRow {
  std::vector<std::string> phrases;
  std::function<void(AppState&)> action;
};

// The full report goes to the log only; the short sentence is both logged and spoken. It is built
// once and kept, so the two agree even if the free space changes in between.
void log_and_say_disk_report(AppState& st) {
  log_line(disk_report(st));
  const std::string sentence = free_space_sentence(st);
  log_line(sentence);
  say(st, sentence);
}

// The rows are built on the first call and live until the program ends, so the returned reference
// stays valid. Targets from the settings are read inside the lambdas, when a command runs, so a
// setting changed later takes effect without rebuilding the table.
const std::vector<PhraseRow>& phrase_table() {
  static const std::vector<PhraseRow> rows = {
      {{"word去哪裡了", "word"}, [](AppState& st) { open_target(st, targets::kTestDocx); }},
      {{"系統空間", "記憶體"}, log_and_say_disk_report},
      {{"收音機", "radio"}, [](AppState& st) { open_target(st, st.settings.targets.radio); }},
      {{"全選"},
       [](AppState& st) {
         press_hotkey(st, {"ctrl", "a"});
       }},
      {{"複製"},
       [](AppState& st) {
         press_hotkey(st, {"ctrl", "c"});
       }},
      {{"貼上"},
       [](AppState& st) {
         press_hotkey(st, {"ctrl", "v"});
       }},
      {{"鍵盤修改"},
       [](AppState& st) {
         log_line("修改行號 566 行附近");
         // A literal of its own, with two blanks where the logged one has one: a new number has to
         // be entered in both.
         say(st, "修改行號  566 行附近");
       }},
      {{"四大特點", "特點"},
       [](AppState& st) {
         log_line(fig4);
         say(st, fig4);
       }},
      {{"閉眼學習"},
       [](AppState& st) {
         log_line(mcley);
         say(st, mcley);
       }},
      {{"r g o o", "遙控Google"}, [](AppState& st) { open_target(st, targets::kLifeRgoo); }},
      {{"對發票", "發票"}, [](AppState& st) { open_target(st, st.settings.targets.invoice); }},
      {{"拍片"},
       [](AppState& st) {
         say(st, "使用 P S 2 拍片");
         open_target(st, st.settings.targets.filming_short);
       }},
      {{"美食"},
       [](AppState& st) {
         say(st, "回憶、紀錄美食的味道");
         open_target(st, targets::kLifeFood);
       }},
      {{"吃螃蟹", "螃蟹"}, [](AppState& st) { open_target(st, targets::kLifeCrab); }},
      {{"彈珠台", "p i n v a l l"},
       [](AppState& st) {
         // Two targets are opened for one command, the fixed one before the one from the settings,
         // and the sentence comes last.
         open_target(st, targets::kLife);
         open_target(st, st.settings.targets.pinball_short);
         say(st, "設計在第129行");
       }},
      {{"3D影片", "3D"}, [](AppState& st) { open_target(st, st.settings.targets.video_3d); }},
      {{"幾點"}, say_time},
      {{"幾號", "星期幾"}, say_date},
      {{"中廣", "中廣流行網"}, [](AppState& st) { open_target(st, st.settings.targets.radio); }},
      {{"吃什麼"}, [](AppState& st) { say(st, "吃烤肉"); }},
      {{"介紹一下"},
       [](AppState& st) { say(st, "您好、我是MERU A I 聲控電腦，可以紀錄您的靈感及作品"); }},
      {{"指令", "menu"},
       [](AppState& st) { say(st, "指令、介紹一下、參考 menu、、、，可以自己設計"); }},
      {{"我的夢"}, [](AppState& st) { open_target(st, st.settings.targets.dream_song); }},
      {{"老鷹之歌"}, [](AppState& st) { open_target(st, st.settings.targets.condor_song); }},
      {{"靜音"},
       [](AppState& st) {
         log_line("MUTE");
         press_key(st, "volumemute");
       }},
      {{"大聲"},
       [](AppState& st) {
         log_line("VOL+");
         press_key(st, "volumeup");
       }},
      {{"小聲", "小生"},
       [](AppState& st) {
         // 小生 is pronounced like 小聲, so a recogniser that writes down either one still turns the
         // volume down.
         log_line("VOL-");
         press_key(st, "volumedown");
       }},
  };
  return rows;
}

}  // namespace

// An absent text returns before the table is touched. For "radio" the third row matches on its
// second phrase: 語音「radio」 is reported, then the radio target is opened.
void run_phrase_commands(AppState& st, const std::optional<std::string>& text) {
  if (!text) return;
  for (const PhraseRow& row : phrase_table())
    for (const std::string& phrase : row.phrases)
      if (*text == phrase) {
        // Reported ahead of the action, so the command comes before whatever the action itself
        // logs or says.
        report_command(st, "語音「" + phrase + "」");
        row.action(st);
        break;  // one run per row, even if a row listed a phrase twice
      }
}
