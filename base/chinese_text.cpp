/*
 * Turns English problem texts into Chinese and words the Chinese texts for the command line's
 * output and the state of the speech recognition. chinese_problem cuts a text into parts where
 * next_join finds a separator and gives each part to translate_part, which takes the first row of
 * kPatterns that match accepts. filled then writes that row's Chinese and sends each hole's text
 * through translate_part again, so a reason inside a message is translated too. A part that fits
 * no row comes out as it went in. The functions after chinese_problem put their arguments into
 * fixed wording without translating them, and nothing is remembered between calls.
 */
#include "base/chinese_text.h"

#include <vector>

namespace {

// A pattern of an English text and its Chinese. In the English, each % is
// a hole that takes any text (as little as the rest allows); in the Chinese,
// %1, %2 ... put the holes' texts back, in any order.
struct Pattern {
  // Every % counts as a hole, so a literal percent sign cannot be asked for. A row needs fixed
  // text beside its holes: a lone % would take a whole part as its hole, and translating that hole
  // would find the same row again without end. A "; " may stand only inside quotes or parentheses,
  // because chinese_problem has already split the text at any other one before match sees it.
  std::string_view english;
  // Holes are numbered from the left of the English, from %1 to %9. A % without such a digit after
  // it is printed as it is, and a number with no hole behind it prints nothing.
  std::string_view chinese;
};

// Longer and more particular patterns come before those that would also
// match their texts.
constexpr Pattern kPatterns[] = {
    // The commands file: its steps.
    {"unknown verb \"%\"", "不認得的動作「%1」"},
    {"empty step", "空白的步驟"},
    {"open needs a path or URL", "「open」需要路徑或網址"},
    {"unknown setting {%}", "不認得的設定「{%1}」"},
    {"unknown key name \"%\"", "不認得的按鍵名稱「%1」"},
    {"% takes no argument", "「%1」後面不能有參數"},
    {"% needs a text", "「%1」需要一段文字"},
    {"% needs keys such as ctrl+v", "「%1」需要按鍵，例如 ctrl+v"},
    {"% needs seconds from 0 to 3600, not \"%\"", "「%1」需要 0 到 3600 秒，不是「%2」"},
    {"% needs whole seconds from 1 to 60, not \"%\"", "「%1」需要 1 到 60 的整數秒，不是「%2」"},
    {"% needs wake, sleep, off or toggle, not \"%\"",
     "「%1」需要 wake、sleep、off 或 toggle，不是「%2」"},
    {"% needs the seconds to wait for F5 and the item, as in \"2 TEST.PPTX\"",
     "「%1」需要按 F5 前等待的秒數和要開啟的項目（例如 2 TEST.PPTX）"},
    // The commands file: its rows and tables.
    {"the row has no steps (write steps = [...] or remove = true)",
     "這一列沒有 steps（請寫 steps = [...] 或 remove = true）"},
    {"steps must be an array of strings", "steps 必須是字串陣列"},
    {"a step must be a string such as \"say 好的\"", "每個步驟必須是字串，例如 say 好的"},
    {"phrases must be a non-empty array of strings", "phrases 必須是不空的字串陣列"},
    {"a phrase must be a non-empty string", "每個語句必須是不空的字串"},
    {"match must be \"exact\" or \"contains\"", "match 必須是 exact 或 contains"},
    {"token must not be empty", "token 不能是空的"},
    {"remove must be true or false", "remove 必須是 true 或 false"},
    {"a row with remove = true has no steps", "remove = true 的列不能有 steps"},
    {"remove = true, but no built-in row has this trigger",
     "remove = true，但是沒有內建的列用這個觸發條件"},
    {"this % trigger has a row earlier in the file", "這個 %1 觸發條件在檔案前面已經有一列"},
    {"the row has no %", "這一列沒有「%1」"},
    {"% must be a string", "「%1」必須是字串"},
    {"each [[%]] entry must be a table", "每個 [[%1]] 項目必須是表格"},
    {"unknown field % in a % row", "%2 列裡不認得的欄位「%1」"},
    {"unknown table % (the tables are [[key]], [[phrase]], [[button]] and [hotkeys])",
     "不認得的表格「%1」（表格只有 [[key]]、[[phrase]]、[[button]] 和 [hotkeys]）"},
    {"unknown table % (the tables are [[key]], [[phrase]] and [[button]])",
     "不認得的表格「%1」（表格只有 [[key]]、[[phrase]] 和 [[button]]）"},
    {"% must be written [[%]]", "「%1」必須寫成 [[%2]]"},
    {"keys or values nested more than % levels deep", "鍵或值的巢狀超過 %1 層"},
    // What MERU does about a problem.
    {"the row is skipped", "這一列略過"},
    {"it is skipped", "略過"},
    {"nothing removed", "沒有移除任何列"},
    {"using the built-in commands", "改用內建的指令"},
    {"the commands in force are kept", "保留目前的指令"},
    {"using the built-in settings", "改用內建的設定"},
    {"the built-in value is used", "使用內建的值"},
    // A file saved as UTF-16.
    {"UTF-16 text that ends inside a character", "UTF-16 文字在字元中間就結束了"},
    {"UTF-16 text that holds an unpaired surrogate at byte %",
     "UTF-16 文字在第 %1 位元組有不成對的代理字元"},
    {"save the file as UTF-8", "請把檔案存成 UTF-8"},
    // The settings file.
    {"desktop.keys = \"%\" is not one of auto, x11, portal, wayland, uinput, so by session",
     "desktop.keys 的「%1」不是 auto、x11、portal、wayland、uinput 之一，依工作階段選擇"},
    {"recognition.service \"%\" is unknown (auto, local, google or openai)",
     "不認得 recognition.service 的「%1」（可用 auto、local、google 或 openai）"},
    {"auto is used", "使用 auto"},
    {"listening.mode \"%\" is unknown (off, wake or always)",
     "不認得 listening.mode 的「%1」（可用 off、wake 或 always）"},
    {"listening is off", "不開啟免手持聆聽"},
    {"setting recognition.match must be \"exact\" or \"near\"",
     "設定「recognition.match」必須是 exact 或 near"},
    {"setting % must be a string", "設定「%1」必須是字串"},
    {"setting % must be true or false", "設定「%1」必須是 true 或 false"},
    {"setting % must be a non-empty array of strings", "設定「%1」必須是不空的字串陣列"},
    {"setting % must be a number", "設定「%1」必須是數字"},
    {"setting % must be between % and %", "設定「%1」必須在 %2 到 %3 之間"},
    {"setting % must be %", "設定「%1」必須是 %2"},
    {"unknown setting % is ignored", "不認得的設定「%1」，不予理會"},
    {"% more unknown settings are ignored", "另外 %1 個不認得的設定，不予理會"},
    // A failed step.
    {"open \"%\": %", "無法開啟「%1」：%2"},
    // --get-model.
    {"% is %, not a model file", "%1 是%2，不是模型檔"},
    {"a folder", "資料夾"},
    {"a symbolic link, which is not followed here", "符號連結，這裡不跟隨它"},
    {"a symbolic link", "符號連結"},
    {"a socket", "socket"},
    {"a FIFO", "FIFO"},
    {"a device", "裝置"},
    {"not a regular file", "不是一般檔案"},
    {"% has SHA-1 %, expected %", "%1 的 SHA-1 是 %2，應該是 %3"},
    {"nothing was installed", "沒有安裝任何東西"},
    {"stopped", "已停止"},
    {"no per-user data folder (HOME is not set)", "沒有使用者資料的資料夾（沒有設定 HOME）"},
    {"cannot make the folder %: %", "無法建立資料夾 %1：%2"},
    {"cannot write in %: %", "無法寫入 %1：%2"},
    {"the download of % failed: %", "下載 %1 失敗：%2"},
    {"cannot write %: %", "無法寫入 %1：%2"},
    {"cannot install %: %", "無法安裝 %1：%2"},
    // The speech model.
    {"the speech model % is not a whisper model (%)", "語音模型 %1 不是 whisper 模型（%2）"},
    {"the speech model % is missing (%)", "找不到語音模型 %1（%2）"},
    // The receiver.
    {"com.TXT not found", "找不到 com.txt"},
    {"no access", "沒有權限讀取 com.txt"},
    {"com error：com.txt is not a regular file", "com.txt 不是一般檔案"},
    {"com error：the first line of com.txt is longer than % bytes",
     "com.txt 的第一行超過 %1 位元組"},
    {"com error：%", "com.txt 錯誤：%1"},
    {"could not open port %: %", "無法開啟連接埠「%1」：%2"},
    {"could not configure port %: %", "無法設定連接埠「%1」：%2"},
    {"port % is the terminal MERU itself runs in, not a receiver",
     "「%1」是 MERU 自己所在的終端機，不是接收器"},
    {"it is left alone", "不去動它"},
    {"port %: the line hung up", "連接埠「%1」的線路已中斷"},
    {"port % is no longer open", "連接埠「%1」已經關閉"},
    {"port % is closed", "連接埠「%1」已經關閉"},
    {"斷線：%", "斷線：%1"},
    // The hotkeys, as the desktop takes or refuses them.
    {"hotkey % is held by another program", "快速鍵 %1 已被其他程式占用"},
    {"hotkey %: the keyboard layout has no key for it", "快速鍵 %1：鍵盤配置裡沒有這個鍵"},
    {"hotkey %: the keyboard has no key for it", "快速鍵 %1：鍵盤上沒有這個鍵"},
    {"hotkey %: the X server refused it", "快速鍵 %1：X 伺服器拒絕了"},
    {"hotkey %: the desktop did not bind it", "快速鍵 %1：桌面沒有設定它"},
    {"hotkey % has a line earlier in the file", "快速鍵 %1 在檔案前面已經有一行"},
    {"hotkey \"%\" names % twice", "快速鍵「%1」把 %2 寫了兩次"},
    {"hotkey \"%\" does not end in a key name (such as space, t or f8)",
     "快速鍵「%1」的最後不是按鍵名稱（例如 space、t 或 f8）"},
    {"hotkey \"%\" needs ctrl, alt, shift or win (only f1 to f12 may stand alone)",
     "快速鍵「%1」需要 ctrl、alt、shift 或 win（只有 f1 到 f12 可以單獨使用）"},
    {"\"%\" in hotkey \"%\" is not a modifier (ctrl, alt, shift, win; the key comes last)",
     "快速鍵「%2」裡的「%1」不是輔助鍵（ctrl、alt、shift、win；按鍵寫在最後）"},
    {"hotkeys must be written [hotkeys] with lines such as \"ctrl+alt+t\" = [\"tell_time\"]",
     "hotkeys 必須寫成 [hotkeys]，每行像 \"ctrl+alt+t\" = [\"tell_time\"]"},
    {"hotkeys: unsupported on this desktop", "快速鍵：這個桌面不支援"},
    {"hotkeys: no X display, so the [hotkeys] rows are not taken",
     "快速鍵：沒有 X 顯示器，所以不使用 [hotkeys] 的快速鍵"},
    {"hotkeys: this Wayland session's desktop portal offers no GlobalShortcuts (KDE Plasma's "
     "does, GNOME 43's does not)",
     "快速鍵：這個 Wayland 工作階段的桌面入口沒有 GlobalShortcuts（KDE Plasma 有，GNOME 43 沒有）"},
    {"hotkeys: cannot hear the portal's shortcuts", "快速鍵：收不到桌面入口的快速鍵"},
    {"hotkeys: cannot start their thread: %", "快速鍵：無法啟動執行緒：%1"},
    {"hotkeys: CreateSession: no session", "快速鍵：桌面入口沒有建立工作階段"},
    {"hotkeys: %", "快速鍵：%1"},
    {"hotkey %: %", "快速鍵 %1：%2"},
    {"the [hotkeys] rows are not taken", "不使用 [hotkeys] 的快速鍵"},
    {"the hotkey is skipped", "這個快速鍵略過"},
    {"not taken", "沒有取得"},
    // The tray and the notifications.
    {"Tray: %, so no tray icon and no notifications", "系統匣：%1，所以沒有系統匣圖示和通知"},
    {"Tray: %, so no tray icon until the taskbar starts",
     "系統匣：%1，所以在工作列啟動前沒有系統匣圖示"},
    {"Tray: %, so no tray icon", "系統匣：%1，所以沒有系統匣圖示"},
    {"no StatusNotifierWatcher on the session bus", "工作階段匯流排上沒有 StatusNotifierWatcher"},
    {"the StatusNotifierWatcher refused the icon (%)", "StatusNotifierWatcher 拒絕了圖示（%1）"},
    {"the session bus took no call (%)", "工作階段匯流排不接受呼叫（%1）"},
    {"the session bus took no item (%)", "工作階段匯流排不接受圖示（%1）"},
    {"the session bus did not answer within % s", "工作階段匯流排 %1 秒內沒有回應"},
    {"no session bus (%)", "沒有工作階段匯流排（%1）"},
    {"no session bus: %", "沒有工作階段匯流排：%1"},
    {"no window for the tray icon (error %)", "無法為系統匣圖示建立視窗（錯誤 %1）"},
    {"the taskbar took no icon (Shell_NotifyIcon failed)",
     "工作列不接受圖示（Shell_NotifyIcon 失敗）"},
    // The microphone.
    {"audio.microphone \"%\" is not among the recording devices (meru --list-audio lists them)",
     "audio.microphone 的「%1」不在錄音裝置之中（meru --list-audio 會列出它們）"},
    {"the default one records", "改用預設的麥克風錄音"},
    // Files that others could change, as MERU refuses them.
    {"its folder % is writable by other users", "它的資料夾 %1 其他使用者也能寫入"},
    {"writable by other users", "其他使用者也能寫入"},
    {"the lines go to the console only", "訊息只寫到主控台"},
    {"meru.log: %", "meru.log：%1"},
    {"commands.toml: %", "commands.toml：%1"},
    {"meru.toml: %", "meru.toml：%1"},
    // The working folder and the autostart entry.
    {"copied the demo files % from %", "已從 %2 複製示範檔案 %1"},
    {"working folder: %", "工作資料夾：%1"},
    {"cannot watch %: the user's limit of inotify instances is reached "
     "(fs.inotify.max_user_instances)",
     "無法監看 %1：已達到使用者的 inotify 執行個體上限（fs.inotify.max_user_instances）"},
    {"cannot watch % in %: %", "無法在 %2 監看 %1：%3"},
    {"cannot watch %: %", "無法監看 %1：%2"},
    {"changes to % take effect after a restart", "%1 的變更要重新啟動 MERU 才生效"},
    {"autostart: this meru is not installed (no PATH finds it)",
     "自動啟動：這個 meru 沒有安裝（PATH 找不到它）"},
    {"the entry starts %", "登入項目會啟動 %1"},
    {"autostart is off (%: %, not MERU's entry)", "自動啟動：關閉（%1：%2，不是 MERU 的項目）"},
    {"autostart: %: %", "自動啟動：%1：%2"},
    {"autostart: %", "自動啟動：%1"},
    {"it is not MERU's entry and is left alone", "這不是 MERU 的項目，不去動它"},
    {"nothing is written", "沒有寫入任何東西"},
    {"hidden (Hidden=true)", "已隱藏（Hidden=true）"},
    {"it starts something else", "啟動的是別的程式"},
    {"it starts nothing", "什麼也不啟動"},
    // A file's or folder's owner, after its path.
    {"%: its folder % is writable by other users", "%1：它的資料夾 %2 其他使用者也能寫入"},
    {"%: its folder % belongs to another user (uid %)",
     "%1：它的資料夾 %2 屬於其他使用者（uid %3）"},
    {"%: owned by another user (uid %)", "%1：屬於其他使用者（uid %2）"},
    {"%: writable by other users", "%1：其他使用者也能寫入"},
    {"its folder % belongs to another user (uid %)", "它的資料夾 %1 屬於其他使用者（uid %2）"},
    {"owned by another user (uid %)", "屬於其他使用者（uid %1）"},
    {"its folder % cannot be checked: %", "無法檢查它的資料夾 %1：%2"},
    {"it cannot be checked: %", "無法檢查：%1"},
    // A download's reasons, after its address.
    {"redirected to a plain http address, which is refused", "被轉到不加密的 http 位址，不接受"},
    {"redirected to a %:// address, which is refused (only https is)",
     "被轉到 %1:// 位址，不接受（只接受 https）"},
    {"redirected to an address, which is refused (only https is)",
     "被轉到其他位址，不接受（只接受 https）"},
    {"HTTP status %", "HTTP 狀態 %1"},
    {"larger than % bytes", "超過 %1 位元組"},
    {"the download could not be kept", "無法保存下載的內容"},
    {"only https is allowed for downloads", "下載只接受 https"},
    // Systems' error texts, as errno and Windows give them.
    {"No such file or directory", "沒有這個檔案或裝置"},
    {"Permission denied", "沒有權限"},
    {"Access denied.", "沒有權限"},
    {"Device or resource busy", "裝置正被其他程式使用"},
    {"Inappropriate ioctl for device", "不是序列埠"},
    {"Input/output error", "輸入輸出錯誤"},
    {"No such device", "沒有這個裝置"},
    {"No such device or address", "沒有這個裝置"},
    {"Is a directory", "這是資料夾"},
    {"File too large", "檔案太大"},
    {"Not a directory", "不是資料夾"},
    {"no such file", "沒有這個檔案"},
    {"no such file (there are no drive letters here)", "沒有這個檔案（這裡沒有磁碟機代號）"},
};

// Matches `text` against the pattern `english` from its byte `p` on; the
// holes' texts go to `holes`.
bool match(std::string_view english, std::string_view text, std::vector<std::string_view>& holes) {
  // Handles the text up to the first hole and leaves the rest of the pattern to a recursive call,
  // so each level of the recursion settles one hole.
  const std::size_t hole = english.find('%');
  // Without a hole the whole remaining text must be equal, not just begin the same. This is what
  // makes a hole at the end of a pattern run to the end of the text.
  if (hole == std::string_view::npos) return english == text;
  // A text shorter than the fixed start fails here as well, since substr stops at its end; the
  // remove_prefix below therefore has enough bytes to remove.
  if (text.substr(0, hole) != english.substr(0, hole)) return false;
  const std::string_view rest = english.substr(hole + 1);
  text.remove_prefix(hole);
  // As little as the rest allows; a hole is never empty.
  for (std::size_t take = 1; take <= text.size(); ++take) {
    // Tries ever longer texts for this hole. With "cannot write %: %" and "cannot write a: b: c",
    // the first hole stops at "a" because ": " follows it; the second fails with "b", "b:" and "b:
    // " since text is left over, and succeeds with "b: c". Lengths are in bytes, but in valid
    // UTF-8 the fixed text after a hole can match only where a character starts, so no character
    // is cut.
    holes.push_back(text.substr(0, take));
    // On success the holes stay in the vector, in the order of the English pattern, which is the
    // numbering filled relies on.
    if (match(rest, text.substr(take), holes)) return true;
    // Takes back the failed try. A failed call thus leaves the vector as it found it, and the next
    // length starts from the right hole number.
    holes.pop_back();
  }
  // Also reached when no text is left for the hole: "hotkeys: " with nothing after it does not
  // match "hotkeys: %".
  return false;
}

// Declared ahead because filled and translate_part call each other. The recursion ends since a
// hole is shorter than the part it was taken from, as long as each row with holes has fixed text
// too.
std::string translate_part(std::string_view part);

// Builds the Chinese text from left to right, copying bytes and replacing each numbered mark. The
// marks may come in another order than the holes: for "unknown field % in a % row" the Chinese
// starts with %2, the kind of row, and names the field %1 after it.
std::string filled(std::string_view chinese, const std::vector<std::string_view>& holes) {
  std::string out;
  for (std::size_t i = 0; i < chinese.size(); ++i) {
    const char c = chinese[i];
    if (c == '%' && i + 1 < chinese.size() && chinese[i + 1] >= '1' && chinese[i + 1] <= '9') {
      // The ++i steps onto the digit, so the loop goes on behind it and the digit is not printed.
      // '1' becomes index 0, the first hole.
      const std::size_t n = static_cast<std::size_t>(chinese[++i] - '1');
      // A system's reason inside a text ("could not open port X: REASON")
      // is translated too; names and values are not.
      if (n < holes.size()) out += translate_part(holes[n]);
    } else {
      // Multibyte characters pass through here byte by byte, which is harmless because no byte of
      // theirs equals an ASCII % or digit in UTF-8.
      out += c;
    }
  }
  return out;
}

// Translates one part, or one hole's text, as a whole. "could not open port COM3: Access denied."
// gives the holes "COM3" and "Access denied."; the first fits no row and stays, the second has a
// row of its own, so the result is 無法開啟連接埠「COM3」：沒有權限.
std::string translate_part(std::string_view part) {
  // The first match wins, so the order of the rows decides. "setting volume must be between 0 and
  // 10" has to meet the row with "between % and %" before "setting % must be %", which would also
  // match and leave "between 0 and 10" in English.
  for (const Pattern& p : kPatterns) {
    // The views point into part, so they hold only while the caller's text lives; filled copies
    // what it needs into its own string.
    std::vector<std::string_view> holes;
    if (match(p.english, part, holes)) return filled(p.chinese, holes);
  }
  // Text without a row is returned unchanged rather than dropped, so a new message shows in
  // English until a row is added, and text that is already Chinese passes through.
  return std::string(part);
}

// Where the next "; " or "；" outside quotes and parentheses starts, and how long it is.
std::size_t next_join(std::string_view text, std::size_t from, std::size_t& length) {
  // Both states start afresh in each call, so from must lie outside quotes and parentheses. The
  // start of the text and the place just behind an earlier join, which are what chinese_problem
  // passes, satisfy this.
  bool quoted = false;
  int parenthesised = 0;  // "(ctrl, alt, shift, win; the key comes last)" is one part
  for (std::size_t i = from; i < text.size(); ++i) {
    // An opening quote is skipped with the text it encloses, parentheses included, so a bracket in
    // a quoted value does not upset the count. If a quote is never closed, everything after it
    // belongs to the last part.
    if (text[i] == '"') quoted = !quoted;
    if (quoted) continue;
    if (text[i] == '(') ++parenthesised;
    // A closing parenthesis with no opening one is ignored; letting the count go below zero would
    // make a later opening one go unnoticed.
    if (text[i] == ')' && parenthesised > 0) --parenthesised;
    if (parenthesised > 0) continue;
    // The space is required: a bare semicolon, as in an address or a file name, does not divide
    // the text. Near the end substr just returns fewer bytes and the comparison fails.
    if (text.substr(i, 2) == "; ") {
      length = 2;
      return i;
    }
    // The full-width semicolon takes three bytes in UTF-8 and needs no space after it.
    if (text.substr(i, 3) == "；") {
      length = 3;
      return i;
    }
  }
  // length is left untouched here, so it means something only when a position is returned.
  return std::string_view::npos;
}

}  // namespace

// Translates a message of one or more parts. In 'unknown verb "jump"; the row is skipped' the join
// is at byte 19 with length 2, so the second part starts at byte 21 and the result is
// 不認得的動作「jump」，這一列略過. An empty text gives an empty result.
std::string chinese_problem(std::string_view english) {
  // "; " reads "，" in Chinese; "；" stays.
  std::string out;
  std::size_t from = 0;
  while (true) {
    std::size_t length = 0;
    const std::size_t join = next_join(english, from, length);
    // Without a further join, join is npos and the count is huge; substr cuts it to the end of the
    // text, which gives the last part. from is at most the text's size, so a text that ends in a
    // join yields an empty last part instead of an exception.
    out += translate_part(english.substr(from, join - from));
    if (join == std::string_view::npos) break;
    // The length alone tells which of the two separators was found.
    out += length == 2 ? "，" : "；";
    from = join + length;
  }
  return out;
}

// The first three counts are printed even when they are 0; the hotkeys are named only when there
// are some.
std::string table_counts_text(std::size_t keys, std::size_t phrases, std::size_t buttons,
                              std::size_t hotkeys) {
  return "按鍵 " + std::to_string(keys) + " 列、語句 " + std::to_string(phrases) +
         " 列、遙控按鈕 " + std::to_string(buttons) + " 列" +
         (hotkeys == 0 ? "" : "、快速鍵 " + std::to_string(hotkeys) + " 個");
}

// counts goes first unchanged, so a result of table_counts_text reads on as one sentence: with two
// problems it ends in "，2 個問題". The parentheses around the choice are needed, because + binds
// tighter than ?:.
std::string check_summary_text(const std::string& counts, std::size_t problems) {
  return counts + (problems == 0 ? "，沒有問題" : "，" + std::to_string(problems) + " 個問題");
}

// home and models are the folders to show; an empty one means that the environment named none, and
// the text says so instead of leaving a gap. Option names are padded so that the descriptions
// begin after 32 columns. "--get-model [tiny|base|small]" fills all but one of them, so a longer
// option would mean moving the whole column.
std::string help_body_text(const std::string& home, const std::string& models) {
  const std::string unknown = "（環境變數沒有指出資料夾）";
  return "MERU 聲控電腦：用聲音、遙控器和按鍵操作電腦的助理。不加選項時在目前的資料夾\n"
         "執行，這個資料夾裡必須有 bg1.JPG 和 py.wav。\n\n"
         "  --home                        在你自己的 MERU 資料夾工作：" +
         (home.empty() ? unknown : home) +
         "\n"
         "  --check [FILE]                檢查指令檔（預設 commands.toml）後結束\n"
         "  --print-default-commands      印出內建的指令檔後結束\n"
         "  --autostart [on|off]          登入時啟動 MERU（--home）或不啟動；不加 "
         "on/off：說明現況\n"
         "  --get-model [tiny|base|small] 下載在本機辨識語音的模型\n"
         "                                （預設：recognition.model_file 指的大小，否則 base）\n"
         "  --list-audio                  列出錄音和播放裝置（audio.microphone 和\n"
         "                                audio.speaker 所用的名稱）後結束\n"
         "  --phones [forget NAME|all]    列出配對的手機，或忘記一支（或全部）後結束\n"
         "  --version                     印出版本後結束\n"
         "  -h, --help                    印出這個說明後結束\n\n"
         "工作資料夾裡的檔案：com.txt（第一行是接收器的連接埠）、meru.toml（設定）、\n"
         "commands.toml（你自己的指令）。\n"
         "語音模型：先找工作資料夾，再找 " +
         (models.empty() ? unknown : models) +
         "。\n\n"
         "結束狀態：正常結束為 0，啟動或工作失敗為 1，參數錯誤為 2。\n";
}

std::string model_downloading_text(const std::string& url, const std::string& mib) {
  return "下載 " + url + "（" + mib + " MiB）";
}

// For a download whose size is not known beforehand; model_downloading_text is the one that states
// it.
std::string model_downloading_unknown_text(const std::string& url) {
  return "下載 " + url + "（長度未知）";
}

std::string model_already_text(const std::string& file, const std::string& path) {
  return file + " 已經安裝：" + path + "（沒有下載任何東西）";
}

std::string model_installed_text(const std::string& path) { return "已安裝 " + path; }

// file goes between the quotes as it is, so the line is valid TOML only for a name without a
// double quote or a backslash.
std::string model_setting_text(const std::string& file) {
  return "要使用它，請在 meru.toml 寫入：  [recognition] model_file = \"" + file + "\"";
}

// Almost the same as phones_no_folder_text, but the Windows variable differs: LOCALAPPDATA here,
// APPDATA there. One text cannot serve for both.
std::string model_no_folder_text() {
  return "環境變數沒有指出使用者資料的資料夾（Linux 是 XDG_DATA_HOME 或 HOME，Windows 是 "
         "LOCALAPPDATA）";
}

std::string download_left_text(const std::string& clock) { return "還要 " + clock; }

std::string recognition_missing_model_text(const std::string& file, const std::string& data_folder,
                                           const std::string& todo) {
  return "語音辨識：本機，但是找不到模型檔 " + file + "（找過工作資料夾" +
         (data_folder.empty() ? "" : "和 " + data_folder) + "；" + todo + "）";
}

std::string recognition_bad_model_text(const std::string& problem, const std::string& todo) {
  return "語音辨識：本機，有問題：" + problem + (todo.empty() ? "" : "（" + todo + "）");
}

std::string recognition_local_text(const std::string& path) {
  return "語音辨識：本機，使用 " + path + "（在背景載入）";
}

// Differs from recognition_local_text in its ending: this model was installed while the program
// was running.
std::string recognition_installed_text(const std::string& path) {
  return "語音辨識：本機，使用 " + path + "（MERU 執行中安裝的）";
}

std::string recognition_by_auto_text(const std::string& service, const std::string& file) {
  return "語音辨識：" + service + "（沒有模型檔 " + file + "）";
}

// Takes only whether a key is set, not the key, so the key itself cannot get into the text.
std::string recognition_service_text(const std::string& service, const std::string& url,
                                     bool has_key) {
  return "語音辨識：" + service + "，" + url + (has_key ? "" : "（沒有設定 recognition.api_key）");
}

// States both reasons without checking either, so it is true only when the local model file is
// missing and google has no key.
std::string recognition_none_text(const std::string& file, const std::string& todo) {
  return "語音辨識：沒有能用的服務：本機辨識沒有模型檔 " + file + "（" + todo +
         "），google 沒有 recognition.api_key";
}

std::string phones_heading_text(std::size_t count) {
  return "配對的手機（" + std::to_string(count) + " 支）：";
}

// In an ISO 8601 time the date YYYY-MM-DD fills bytes 0 to 9, so byte 10 is the T before the clock
// time; a space there reads better. A text that is shorter or has another character at that place
// is shown as it came.
std::string phone_line_text(const std::string& name, const std::string& paired_at) {
  std::string when = paired_at;
  if (when.size() > 10 && when[10] == 'T') when[10] = ' ';
  return "  " + name + "（" + when + " 配對）";
}

std::string phones_none_text() { return "沒有配對的手機"; }

std::string phone_forgotten_text(const std::string& name) { return "已忘記手機「" + name + "」"; }

// count has to be taken before the phones are removed, as the text reports how many there were.
std::string phones_all_forgotten_text(std::size_t count) {
  return "已忘記所有手機（" + std::to_string(count) + " 支）";
}

std::string phone_unknown_text(const std::string& name) {
  return "沒有叫「" + name + "」的手機（meru --phones 會列出配對的手機）";
}

std::string phones_no_folder_text() {
  return "環境變數沒有指出使用者資料的資料夾（Linux 是 XDG_DATA_HOME 或 HOME，Windows 是 "
         "APPDATA）";
}

// The heading names the setting that the listed names belong to: audio.microphone for recording
// devices, audio.speaker for the others.
std::string audio_devices_heading_text(bool recording) {
  return recording ? "錄音裝置（audio.microphone）：" : "播放裝置（audio.speaker）：";
}

std::string audio_devices_none_text() { return "（沒有）"; }
