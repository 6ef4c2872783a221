#pragma once
// What MERU says in its own words, in Traditional Chinese as Taiwan writes
// it (檔案, 設定, 程式, 資料夾, 網路, 麥克風, 伺服器). Every such text is
// here, so that a change of wording is made in one place:
//
//  - the window's texts for the problems and reasons that the lower layers
//    give in English (a commands file's problems, the receiver's reasons),
//    which stay English on the console, where they are looked up and quoted;
//  - the lines the tools and start-up compose themselves (--help,
//    --get-model, --check's summary, the recognition service line).
//
// Texts that others read byte for byte (the console lines of the commands,
// the spoken sentences) are not here: they stay as they are.
#include <cstdint>
#include <string>
#include <string_view>

// --- the window's texts ---

// The window's text for a problem or reason written in English: each part
// (parts are joined by "; " or "；") in the Chinese of the table's first
// pattern that matches it, the culprit (a name, a value) kept as written and
// quoted 「」; a part the table does not know stays as it is. A system's error
// text ("Permission denied") is translated when the table knows it.
//   unknown verb "opne"; the row is skipped -> 不認得的動作「opne」，這一列略過
std::string chinese_problem(std::string_view english);

// --- lines of the tools and of start-up ---

// "12 key rows, 30 phrase rows, 5 button rows" in Chinese.
// Hotkeys are named only when there are any.
std::string table_counts_text(std::size_t keys, std::size_t phrases, std::size_t buttons,
                              std::size_t hotkeys = 0);
// --check's last line: the counts, then how many problems the file has.
std::string check_summary_text(const std::string& counts, std::size_t problems);

// --help's text after the usage line; `home` and `models` are the folders
// (empty: the environment names none).
std::string help_body_text(const std::string& home, const std::string& models);

// --get-model's lines.
std::string model_downloading_text(const std::string& url, const std::string& mib);
std::string model_downloading_unknown_text(const std::string& url);  // no length announced
std::string model_already_text(const std::string& file, const std::string& path);
std::string model_installed_text(const std::string& path);
std::string model_setting_text(const std::string& file);
std::string model_no_folder_text();
std::string download_left_text(const std::string& clock);  // "1:05 left"

// The start-up line that says which service recognises speech. `todo` is
// the one thing the user must do ("執行 meru --get-model base"), empty when
// there is none to say.
std::string recognition_missing_model_text(const std::string& file, const std::string& data_folder,
                                           const std::string& todo);
std::string recognition_bad_model_text(const std::string& problem, const std::string& todo);
std::string recognition_local_text(const std::string& path);
// A model installed while MERU runs, taken by "auto".
std::string recognition_installed_text(const std::string& path);
std::string recognition_by_auto_text(const std::string& service, const std::string& file);
std::string recognition_service_text(const std::string& service, const std::string& url,
                                     bool has_key);
std::string recognition_none_text(const std::string& file, const std::string& todo);

// --phones' lines: the listing's heading (`count` phones) and one line a
// phone, or the line for none; what forget did; a name that no phone has;
// a user folder the environment does not name.
std::string phones_heading_text(std::size_t count);
std::string phone_line_text(const std::string& name, const std::string& paired_at);
std::string phones_none_text();
std::string phone_forgotten_text(const std::string& name);
std::string phones_all_forgotten_text(std::size_t count);
std::string phone_unknown_text(const std::string& name);
std::string phones_no_folder_text();

// --list-audio's headings, and its line for a kind of device there is none of.
std::string audio_devices_heading_text(bool recording);
std::string audio_devices_none_text();
