// The window's Chinese for the problems and reasons the lower layers give
// in English: every kind of text the user meets there, with its culprit kept
// as written.
#include <gtest/gtest.h>

#include "base/chinese_text.h"

namespace {

// Each row goes through chinese_problem as a whole and must match to the character, so a changed
// English message in a lower layer needs its row and its translation changed together. Names,
// paths, numbers and uids come out exactly as they went in. A semicolon inside a name must not be
// taken for the one between a problem and its consequence: "a; b.docx" and "Head; set" stay in one
// piece, whereas "; the row is skipped" becomes "，這一列略過".
TEST(ChineseProblem, EachKnownTextReadsInChineseWithItsCulpritQuoted) {
  // Many texts are built from parts that are translated separately. "no access；could not open port
  // COM7: Permission denied" holds three: the reason for com.txt, the port that failed and the
  // system's reason, which becomes "沒有權限". "Access denied." in a hotkey row gives the same words.
  // The culprits may also change places: English names "hyper" before "hyper+t", while the Chinese
  // names the hotkey first and the wrong modifier second, so filling them in by their English
  // order would swap them. The same holds for the field "keys" in a "key" row.
  const struct {
    const char* english;
    const char* chinese;
  } cases[] = {
      // The receiver: com.txt, the port, the link.
      {"com.TXT not found；could not open port COM7: No such file or directory",
       "找不到 com.txt；無法開啟連接埠「COM7」：沒有這個檔案或裝置"},
      {"no access；could not open port COM7: Permission denied",
       "沒有權限讀取 com.txt；無法開啟連接埠「COM7」：沒有權限"},
      {"com error：invalid utf-8 sequence at byte 3；could not open port COM7: Is a directory",
       "com.txt 錯誤：invalid utf-8 sequence at byte 3；無法開啟連接埠「COM7」：這是資料夾"},
      {"could not open port /dev/ttyUSB0: Device or resource busy",
       "無法開啟連接埠「/dev/ttyUSB0」：裝置正被其他程式使用"},
      {"port /dev/tty is the terminal MERU itself runs in, not a receiver; it is left alone",
       "「/dev/tty」是 MERU 自己所在的終端機，不是接收器，不去動它"},
      {"斷線：port COM5: the line hung up", "斷線：連接埠「COM5」的線路已中斷"},
      // A commands file.
      {"unknown verb \"opne\"; the row is skipped", "不認得的動作「opne」，這一列略過"},
      {"pause needs seconds from 0 to 3600, not \"x\"; the row is skipped",
       "「pause」需要 0 到 3600 秒，不是「x」，這一列略過"},
      {"unknown key name \"f13\"; the row is skipped", "不認得的按鍵名稱「f13」，這一列略過"},
      {"unknown field keys in a key row; the row is skipped",
       "key 列裡不認得的欄位「keys」，這一列略過"},
      {"open \"a; b.docx\": no such file", "無法開啟「a; b.docx」：沒有這個檔案"},
      // The settings file.
      {"unknown setting recognition.foo is ignored", "不認得的設定「recognition.foo」，不予理會"},
      {"setting network.timeout_s must be between 1 and 600; the built-in value is used",
       "設定「network.timeout_s」必須在 1 到 600 之間，使用內建的值"},
      // The hotkeys, as the commands file writes them and the desktop refuses them.
      {"hotkey ctrl+alt+g is held by another program; not taken",
       "快速鍵 ctrl+alt+g 已被其他程式占用，沒有取得"},
      {"hotkey win+/: the desktop did not bind it; not taken",
       "快速鍵 win+/：桌面沒有設定它，沒有取得"},
      {"hotkey f13: Access denied.; not taken", "快速鍵 f13：沒有權限，沒有取得"},
      {"hotkeys: this Wayland session's desktop portal offers no GlobalShortcuts (KDE Plasma's "
       "does, GNOME 43's does not); the [hotkeys] rows are not taken",
       "快速鍵：這個 Wayland 工作階段的桌面入口沒有 GlobalShortcuts（KDE Plasma 有，GNOME 43 "
       "沒有），不使用 [hotkeys] 的快速鍵"},
      {"hotkeys: CreateSession: the portal refused; the [hotkeys] rows are not taken",
       "快速鍵：CreateSession: the portal refused，不使用 [hotkeys] 的快速鍵"},
      {"\"hyper\" in hotkey \"hyper+t\" is not a modifier (ctrl, alt, shift, win; the key comes "
       "last); the hotkey is skipped",
       "快速鍵「hyper+"
       "t」裡的「hyper」不是輔助鍵（ctrl、alt、shift、win；按鍵寫在最後），這個快速鍵略過"},
      {"hotkey ctrl+t has a line earlier in the file; the hotkey is skipped",
       "快速鍵 ctrl+t 在檔案前面已經有一行，這個快速鍵略過"},
      {"unknown table hotkey (the tables are [[key]], [[phrase]], [[button]] and [hotkeys]); it "
       "is skipped",
       "不認得的表格「hotkey」（表格只有 [[key]]、[[phrase]]、[[button]] 和 [hotkeys]），略過"},
      // The tray.
      {"Tray: no StatusNotifierWatcher on the session bus, so no tray icon",
       "系統匣：工作階段匯流排上沒有 StatusNotifierWatcher，所以沒有系統匣圖示"},
      {"Tray: no session bus (Connection refused), so no tray icon and no notifications",
       "系統匣：沒有工作階段匯流排（Connection refused），所以沒有系統匣圖示和通知"},
      {"Tray: the session bus did not answer within 5 s, so no tray icon",
       "系統匣：工作階段匯流排 5 秒內沒有回應，所以沒有系統匣圖示"},
      {"Tray: the taskbar took no icon (Shell_NotifyIcon failed), so no tray icon until the "
       "taskbar starts",
       "系統匣：工作列不接受圖示（Shell_NotifyIcon 失敗），所以在工作列啟動前沒有系統匣圖示"},
      // The microphone, the log, the working folder, the autostart entry.
      {"audio.microphone \"Head; set\" is not among the recording devices (meru --list-audio "
       "lists them); the default one records",
       "audio.microphone 的「Head; set」不在錄音裝置之中（meru --list-audio 會列出它們），"
       "改用預設的麥克風錄音"},
      {"meru.log: its folder /w is writable by other users; the lines go to the console only",
       "meru.log：它的資料夾 /w 其他使用者也能寫入，訊息只寫到主控台"},
      {"meru.log: Is a directory; the lines go to the console only",
       "meru.log：這是資料夾，訊息只寫到主控台"},
      {"copied the demo files bg1.JPG, py.wav from /opt/assets",
       "已從 /opt/assets 複製示範檔案 bg1.JPG, py.wav"},
      {"working folder: /home/a/meru", "工作資料夾：/home/a/meru"},
      {"autostart: this meru is not installed (no PATH finds it); the entry starts /b/meru",
       "自動啟動：這個 meru 沒有安裝（PATH 找不到它），登入項目會啟動 /b/meru"},
      {"autostart: /a/meru.desktop: it starts something else; it is not MERU's entry and is left "
       "alone",
       "自動啟動：/a/meru.desktop：啟動的是別的程式，這不是 MERU 的項目，不去動它"},
      {"autostart is off (/a/meru.desktop: owned by another user (uid 0), not MERU's entry)",
       "自動啟動：關閉（/a/meru.desktop：屬於其他使用者（uid 0），不是 MERU 的項目）"},
      {"autostart is off (/a/meru.desktop: hidden (Hidden=true), not MERU's entry)",
       "自動啟動：關閉（/a/meru.desktop：已隱藏（Hidden=true），不是 MERU 的項目）"},
      {"autostart: /a/meru.desktop: its folder /a is writable by other users; nothing is written",
       "自動啟動：/a/meru.desktop：它的資料夾 /a 其他使用者也能寫入，沒有寫入任何東西"},
      {"autostart: /a/meru.desktop: owned by another user (uid 0); nothing is written",
       "自動啟動：/a/meru.desktop：屬於其他使用者（uid 0），沒有寫入任何東西"},
      {"autostart: /a/meru.desktop: a symbolic link, which is not followed here; it is not MERU's "
       "entry and is left alone",
       "自動啟動：/a/meru.desktop：符號連結，這裡不跟隨它，這不是 MERU 的項目，不去動它"},
      // --get-model's refusals.
      {"/d/meru: its folder /d is writable by other users; nothing was installed",
       "/d/meru：它的資料夾 /d 其他使用者也能寫入，沒有安裝任何東西"},
      {"the download of https://h/m.bin failed: redirected to a file:// address, which is refused "
       "(only https is); nothing was installed",
       "下載 https://h/m.bin 失敗：被轉到 file:// 位址，不接受（只接受 https），沒有安裝任何東西"},
      // A text the table does not know stays as it is, beside those it knows.
      {"Expected a value; using the built-in settings", "Expected a value，改用內建的設定"},
      {"", ""},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the others, and the English text
  // printed with a failure tells which row it was. Rows with an unknown part show the fallback:
  // "Expected a value; using the built-in settings" keeps its first half and translates the
  // second, and "invalid utf-8 sequence at byte 3" stays English between two translated parts. No
  // text is lost for want of a translation, and an empty text stays empty.
  for (const auto& c : cases) EXPECT_EQ(chinese_problem(c.english), c.chinese) << c.english;
}

}  // namespace
