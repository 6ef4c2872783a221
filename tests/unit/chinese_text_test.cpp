// The window's Chinese for the problems and reasons the lower layers give
// in English: every kind of text the user meets there, with its culprit kept
// as written.
#include <gtest/gtest.h>

#include "base/chinese_text.h"

namespace {

TEST(ChineseProblem, EachKnownTextReadsInChineseWithItsCulpritQuoted) {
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
      // A text the table does not know stays as it is, beside those it knows.
      {"Expected a value; using the built-in settings", "Expected a value，改用內建的設定"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(chinese_problem(c.english), c.chinese) << c.english;
}

}  // namespace
