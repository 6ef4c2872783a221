// The status area in a real SDL window on the test's X server: what each
// activity report puts on the screen, read back from the X server (what was
// presented, not what was drawn into memory), row by row against the row's
// text rendered by the same font on the panel.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/font.h"
#include "app/media.h"
#include "app/status_area.h"
#include "app/text_faces.h"
#include "core/activity.h"
#include "core/state.h"
#include "support/status_row_image.h"

// Xlib last: its macros (None, Status, Bool) clash with names above.
#include "support/x_window.h"

#undef Status

namespace {

using K = Activity::Kind;

// One rectangle of the window, row after row without padding, so pixel (x, y) sits at rgb[y * w +
// x].
struct Pixels {
  int w = 0, h = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
  // The sizes are compared too, so a 2x3 picture does not equal a 3x2 one with the same pixels in
  // the same order.
  bool operator==(const Pixels& o) const { return w == o.w && h == o.h && rgb == o.rgb; }
};

class StatusAreaTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs, so
  // what it releases may not have been made yet.
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_EQ(TTF_Init(), 0);
    ASSERT_TRUE(open_window(st)) << SDL_GetError();
    ASSERT_TRUE(open_font(st));
    // A fatal failure inside attach() would only return from attach(); this wrapper makes SetUp
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(view.attach(st.window));
    view.wait_viewable(100);
    // A background of the test's own: a gradient, so any stray pixel shows.
    SDL_Surface* screen = SDL_GetWindowSurface(st.window);
    // Green rises by one every four rows and blue every eight: row 0 is (20, 60, 120), row 8 is
    // (20, 62, 121). Green stays within a byte as long as y is below 784.
    for (int y = 0; y < kWindowHeight; ++y) {
      SDL_Rect line{0, y, kWindowWidth, 1};
      SDL_FillRect(screen, &line, SDL_MapRGB(screen->format, 20, 60 + y / 4, 120 + y / 8));
    }
    menu(st);
    present(st);
    // Taken after present(), since grab() reads what the X server holds, and before the area is
    // installed, so the picture is the menu rows without any influence of the area.
    menu_before = grab({0, 0, kWindowWidth, kStatusPanel.y});

    status_area_install(st);
    ASSERT_TRUE(status_area_open(st));
    present(st);  // start-up presents the first frame
    // The test renders its expected rows with a font handle of its own, which it has to close
    // itself.
    font = open_status_font();
    ASSERT_NE(font, nullptr);
  }

  // The font is still null when SetUp stopped early. It is closed first because SDL_ttf must still
  // be running when a font is closed.
  void TearDown() override {
    if (font) TTF_CloseFont(font);
    status_area_close(st);
    view.close();
    media_shutdown(st);
  }

  // The window's pixels in `r` as the X server holds them.
  Pixels grab(SDL_Rect r) {
    // The view hands out unsigned long, which is 64 bits wide on 64-bit Linux; the copy narrows
    // each value to the 32 bits that Pixels compares.
    const std::vector<unsigned long> rgb = view.pixels(r);
    return {r.w, r.h, std::vector<std::uint32_t>(rgb.begin(), rgb.end())};
  }

  // `text` as the row must show it: the panel, the text rendered by the
  // status font in the row's colour at the row's top-left corner.
  Pixels expected(StatusRow row, const std::string& text) {
    // The surface belongs to this function, which frees it once its pixels are copied.
    SDL_Surface* s = status_row_image(font, row, text);
    Pixels p{s->w, s->h, {}};
    const auto* px = static_cast<const std::uint32_t*>(s->pixels);
    // The pitch is in bytes and may include padding, so pitch / 4 is the step between rows in
    // 32-bit pixels. The mask drops the top byte, which would otherwise spoil the comparison with
    // 0xRRGGBB.
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) p.rgb.push_back(px[y * s->pitch / 4 + x] & 0xFFFFFF);
    SDL_FreeSurface(s);
    return p;
  }

  // Checks the row twice: the text the area says it drew, then the pixels on the screen. `text` is
  // the whole row with its label, and for a row that was cut it must be the cut text.
  void expect_row(StatusRow row, const std::string& text, const char* when) {
    EXPECT_EQ(status_row_drawn(st, row), text) << when;
    EXPECT_TRUE(grab(status_row_rect(row)) == expected(row, text))
        << when << ": the screen does not show \"" << text << "\"";
  }

  // Pixels of the bar's colour on the level row's middle line.
  int bar_pixels() {
    // The strip is one pixel high, so the number of matching pixels is the bar's width.
    const SDL_Rect r = status_row_rect(StatusRow::Level);
    const Pixels p = grab({r.x, r.y + r.h / 2, r.w, 1});
    // Packs the channels the way grab() returns them: (0x12, 0x34, 0x56) becomes 0x123456.
    const std::uint32_t bar = kStatusBarColor.r << 16 | kStatusBarColor.g << 8 | kStatusBarColor.b;
    int n = 0;
    for (std::uint32_t c : p.rgb) n += c == bar;
    return n;
  }
  // Looks at one pixel only, the last column inside the level row at half height. A bar of another
  // colour reaching that far would make this false.
  bool track_shown() {
    const SDL_Rect r = status_row_rect(StatusRow::Level);
    const Pixels p = grab({r.x + r.w - 1, r.y + r.h / 2, 1, 1});
    const std::uint32_t track =
        kStatusTrackColor.r << 16 | kStatusTrackColor.g << 8 | kStatusTrackColor.b;
    return p.rgb[0] == track;
  }

  // Fields other than the kind and the text keep their defaults, so report(K::InputLevel) sends
  // the default level.
  void report(K kind, std::string text = {}) { report_activity(st, {kind, std::move(text)}); }
  // The level is a linear amplitude, not decibels: 0.1 means 20 * log10(0.1) = -20 dB.
  void report_level(double level) {
    Activity a{K::InputLevel};
    a.level = level;
    report_activity(st, a);
  }
  void report_seconds(double left) {
    Activity a{K::SpeakNow};
    a.seconds_left = left;
    report_activity(st, a);
  }

  AppState st;
  XWindowView view;  // the window as the X server holds it
  TTF_Font* font = nullptr;
  Pixels menu_before;
};

// The rows with a label show a dash or the idle state, while the error row has no label when empty
// and must be bare panel.
TEST_F(StatusAreaTest, AtStartUpEveryRowShowsThatNothingHappened) {
  expect_row(StatusRow::Listen, "聆聽：待命", "idle");
  expect_row(StatusRow::Heard, "聽到：—", "idle");
  expect_row(StatusRow::Speaking, "說話：—", "idle");
  expect_row(StatusRow::Receiver, "遙控：—", "idle");
  expect_row(StatusRow::Command, "指令：—", "idle");
  expect_row(StatusRow::Error, "", "idle");
  EXPECT_EQ(bar_pixels(), 0);
  EXPECT_FALSE(track_shown()) << "no level bar while the microphone is closed";
}

// The reports come in the order of a real capture, and the checks build on it: the level bar
// exists only from Calibrating until Recognising, and Heard must also bring the listening row back
// to idle.
TEST_F(StatusAreaTest, ATimedCaptureShowsEachPhaseAtOnceAndTheLevelBarFollowsTheMicrophone) {
  report(K::Calibrating);
  expect_row(StatusRow::Listen, "聆聽：校準環境噪音…", "calibrating");
  EXPECT_TRUE(track_shown()) << "the level bar appears with the microphone";
  report_seconds(10);
  expect_row(StatusRow::Listen, "聆聽：請說話　還有 10 秒", "speak now");
  report_seconds(8.3);
  expect_row(StatusRow::Listen, "聆聽：請說話　還有 9 秒", "seconds left, rounded up");

  // The bar spans 60 dB, so its share of the row is (60 + dB) / 60: -60 dB gives 0, -20 dB gives
  // 40/60 and -40 dB gives 20/60.
  report_level(0.001);  // -60 dB: the bar's empty end
  EXPECT_EQ(bar_pixels(), 0);
  report_level(0.1);  // -20 dB: two thirds
  const int loud = bar_pixels();
  // The width counted on the screen must be exactly the one the area reports; the comparison with
  // the row's width allows one pixel for rounding.
  EXPECT_EQ(loud, status_level_width(st));
  EXPECT_NEAR(loud, status_row_rect(StatusRow::Level).w * 2 / 3, 1);
  report_level(0.01);  // -40 dB: one third, the bar shrinks back
  EXPECT_NEAR(bar_pixels(), status_row_rect(StatusRow::Level).w / 3, 1);

  report(K::Recognising);
  expect_row(StatusRow::Listen, "聆聽：辨識中…", "recognising");
  EXPECT_FALSE(track_shown()) << "the bar goes with the microphone";
  report(K::Heard, "幾點");
  expect_row(StatusRow::Heard, "聽到：幾點", "recognised");
  expect_row(StatusRow::Listen, "聆聽：待命", "after the capture");

  report(K::Calibrating);
  expect_row(StatusRow::Heard, "聽到：—", "a new capture clears what the last one heard");
}

TEST_F(StatusAreaTest, EveryOutcomeOfListeningHasItsLine) {
  const struct {
    K kind;
    std::string text;
    std::string heard;
  } cases[] = {
      {K::NoSpeech, "", "聽到：沒有語音"},
      {K::Unintelligible, "", "聽到：無法辨識語音"},
      {K::ServiceError, "HTTP 500", "聽到：服務錯誤（HTTP 500）"},
      {K::MicrophoneError, "microphone: no device", "聽到：麥克風錯誤（microphone: no device）"},
  };
  for (const auto& c : cases) {
    // Listening starts anew for every case, so the row has left idle and the last check proves
    // that the outcome itself brought it back.
    report(K::ListenFree);
    expect_row(StatusRow::Listen, "聆聽：請說話（不限時間）", "free listen");
    report(c.kind, c.text);
    expect_row(StatusRow::Heard, c.heard, c.heard.c_str());
    expect_row(StatusRow::Listen, "聆聽：待命", c.heard.c_str());
  }
}

TEST_F(StatusAreaTest, SpeechReceiverAndCommandRowsFollowTheirReports) {
  report(K::SpeakingStarted, "下午3點07分");
  expect_row(StatusRow::Speaking, "說話：下午3點07分", "while speaking");
  report(K::SpeakingEnded);
  expect_row(StatusRow::Speaking, "說話：—", "after speaking");

  report(K::ReceiverUp, "/dev/pts/7");
  expect_row(StatusRow::Receiver, "遙控：已連線 /dev/pts/7", "linked");
  // The report's English wording comes out translated, with the port in corner quotes, while the
  // part that is already Chinese is kept.
  report(K::ReceiverDown, "斷線：port /dev/pts/7: the line hung up");
  expect_row(StatusRow::Receiver, "遙控：未連線（斷線：連接埠「/dev/pts/7」的線路已中斷）",
             "hung up");

  report_command(st, "按鍵 T");
  expect_row(StatusRow::Command, "指令：按鍵 T", "key");
  report_command_error(st, "open \"x.docx\": no such file");
  expect_row(StatusRow::Error, "錯誤：無法開啟「x.docx」：沒有這個檔案", "failed step");
  report_command(st, "遙控 G00");
  expect_row(StatusRow::Command, "指令：遙控 G00", "button");
  expect_row(StatusRow::Error, "", "a new command clears the last one's error");
}

TEST_F(StatusAreaTest, AnUnmatchedButtonAndTheFilesProblemsStayUntilTheyAreOver) {
  report(K::ReceiverUp, "/dev/pts/7");
  report(K::ButtonUnmatched, "G99");
  expect_row(StatusRow::Receiver, "遙控：收到 G99（沒有對應的指令）", "no row for the token");
  // The report carries no port, so the area must have remembered the link's text while the
  // unmatched button covered it.
  report(K::ButtonMatched);
  expect_row(StatusRow::Receiver, "遙控：已連線 /dev/pts/7", "a known button");

  report_file_problems(st, "meru.toml", 1, "meru.toml:5:7: unknown setting a.b is ignored");
  report_file_problems(st, "commands.toml", 3, "commands.toml:3:10: unknown verb \"opne\"");
  const std::string both =
      "錯誤：meru.toml：1 個問題，第 5 行：不認得的設定「a.b」，不予理會　"
      "commands.toml：3 個問題，第 3 行：不認得的動作「opne」";
  // The row's full text is compared here, not the drawn one, which may be cut to the row's width.
  EXPECT_EQ(status_row_text(st, StatusRow::Error), both);
  report_command(st, "按鍵 1");
  report_command_error(st, "open \"x.docx\": no such file");
  expect_row(StatusRow::Error, "錯誤：無法開啟「x.docx」：沒有這個檔案", "a failed step first");
  report_command(st, "按鍵 2");
  EXPECT_EQ(status_row_text(st, StatusRow::Error), both) << "then the files' problems again";
  // A count of 0 takes that file's entry away; the row is empty only once both are gone.
  report_file_problems(st, "meru.toml", 0, "");
  report_file_problems(st, "commands.toml", 0, "");
  expect_row(StatusRow::Error, "", "files read again without problems");
}

TEST_F(StatusAreaTest, LongTextsAreCutWithAnEllipsisInsideTheirRow) {
  std::string sentence;
  // Twelve times seven characters, 84 in all, or 252 bytes of UTF-8.
  for (int i = 0; i < 12; ++i) sentence += "今天天氣很好，";
  report(K::SpeakingStarted, sentence);
  const std::string drawn = status_row_drawn(st, StatusRow::Speaking);
  // Guards the substr() below, which would throw on a shorter string; 3 is the length of the
  // ellipsis in UTF-8 bytes.
  ASSERT_GT(drawn.size(), 3u);
  EXPECT_EQ(drawn.substr(drawn.size() - 3), "…");
  EXPECT_EQ(("說話：" + sentence).rfind(drawn.substr(0, drawn.size() - 3), 0), 0u)
      << "the cut keeps the text's beginning: " << drawn;
  int w = 0, h = 0;
  TTF_SizeUTF8(font, drawn.c_str(), &w, &h);
  EXPECT_LE(w, status_row_rect(StatusRow::Speaking).w);
  // The text check holds by itself here, as `drawn` came from the same call; what counts is that
  // the screen shows the cut text.
  expect_row(StatusRow::Speaking, drawn, "cut");
}

// A problem too long for its row keeps its culprit: the unknown verb, the
// port that did not open.
TEST_F(StatusAreaTest, ACutRowKeepsTheQuotedCulprit) {
  const std::string verb = "open_the_presentation_of_today";
  report_file_problems(st, "commands.toml", 12,
                       "commands.toml:118:10: unknown verb \"" + verb + "\"; the row is skipped");
  const std::string port = "/dev/ttyUSB0";
  // The port stands in the second of two joined messages and without quotes, so a plain cut at the
  // end would lose it.
  report(K::ReceiverDown,
         "com error：invalid UTF-8: byte 0xff at position 3 cannot start a "
         "character；could not open port " +
             port + ": No such file or directory");
  for (const auto& [row, culprit] : {std::pair{StatusRow::Error, "「" + verb + "」"},
                                     std::pair{StatusRow::Receiver, "「" + port + "」"}}) {
    const std::string drawn = status_row_drawn(st, row);
    // Without this a row wide enough for the whole text would pass the culprit check without any
    // cut.
    EXPECT_NE(drawn, status_row_text(st, row)) << "the text was cut";
    EXPECT_NE(drawn.find(culprit), std::string::npos) << drawn;
    int w = 0, h = 0;
    TTF_SizeUTF8(font, drawn.c_str(), &w, &h);
    EXPECT_LE(w, status_row_rect(row).w) << drawn;
    expect_row(row, drawn, culprit.c_str());
  }
}

TEST_F(StatusAreaTest, TheAreaRedrawsOnlyWhatChanged) {
  // Start-up may have drawn already, so the test counts from here.
  const std::uint64_t start = status_area_redraws(st);
  report(K::SpeakingEnded);  // already shows nothing spoken
  report(K::InputLevel);     // the microphone is closed: no bar to move
  EXPECT_EQ(status_area_redraws(st), start);
  report(K::Calibrating);
  EXPECT_EQ(status_area_redraws(st), start + 1);
  report_level(0.1);
  // The difference is below 0.001 dB of the bar's 60, far less than a pixel.
  report_level(0.1 * 1.0001);  // the same pixel width
  EXPECT_EQ(status_area_redraws(st), start + 2);
  report_seconds(9.5);
  report_seconds(9.1);  // both round up to "10 秒"
  EXPECT_EQ(status_area_redraws(st), start + 3);
}

TEST_F(StatusAreaTest, TextsNoFontDrawsAndBrokenUtf8AreDrawnWithoutCrashing) {
  // Among these are bytes that are not UTF-8, a three-byte character missing its last byte,
  // control characters, and U+10FFFF, the highest code point there is.
  const std::string cases[] = {
      "⚠️ 麦克风或录音出现未知错误",
      "✓ ✗ ❌",
      std::string("bad \xff\xfe bytes \xe5\xb9"),
      "line\nfeed\ttab",
      "\xf4\x8f\xbf\xbf",
      std::string(5000, 'x'),
  };
  for (const std::string& text : cases) {
    report(K::Heard, text);
    EXPECT_FALSE(status_row_drawn(st, StatusRow::Heard).empty()) << text;
  }
}

TEST_F(StatusAreaTest, NothingTheAreaShowsTouchesTheMenuRows) {
  // 35 plus the font's height is the first y below the menu line, so being equal to the panel's
  // top still means no overlap.
  EXPECT_LE(35 + TTF_FontHeight(st.menu_font), kStatusPanel.y)
      << "the second menu line, drawn at y = 35, reaches into the area";
  report(K::Calibrating);
  report_level(1.0);
  report(K::Heard, std::string(300, 'W'));
  report(K::SpeakingStarted, "說話說話說話說話說話說話說話說話說話說話說話說話說話說話說話");
  report(K::ReceiverDown, "com.TXT not found；could not open port COM7");
  report_command(st, "按鍵 Space");
  report_command_error(st, "語音輸出失敗: no audio output");
  // Compared with the picture from before the area was installed, so a pixel changed at start-up
  // would show as well.
  EXPECT_TRUE(grab({0, 0, kWindowWidth, kStatusPanel.y}) == menu_before);
}

// What zbarimg reads in `p` (written as a picture file): the QR code's text,
// or empty when it finds none.
std::string qr_read(const Pixels& p) {
  // The process id keeps test programs running at the same time from overwriting each other's
  // picture.
  const std::string path = ::testing::TempDir() + "meru-qr-" + std::to_string(::getpid()) + ".ppm";
  {
    // The inner block closes the stream, so the whole picture is on disk before zbarimg opens it.
    std::ofstream f(path, std::ios::binary);
    // Binary PPM: a short text header, then three bytes per pixel in the order red, green, blue.
    f << "P6\n" << p.w << " " << p.h << "\n255\n";
    for (std::uint32_t c : p.rgb) f.put(char(c >> 16)).put(char(c >> 8 & 0xFF)).put(char(c & 0xFF));
  }
  // All code types are switched off and then QR alone on, and --raw leaves out the type's name
  // before the text. When the command cannot run, the result is empty, as for no code found.
  std::FILE* out =
      ::popen(("zbarimg --quiet --raw -Sdisable -Sqrcode.enable " + path).c_str(), "r");
  std::string text;
  char buf[256];
  while (out && std::fgets(buf, sizeof buf, out)) text += buf;
  if (out) ::pclose(out);
  std::remove(path.c_str());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// True for an empty picture, so callers must pass a rectangle with an area.
bool all_of_color(const Pixels& p, SDL_Color c) {
  const std::uint32_t want = c.r << 16 | c.g << 8 | c.b;
  for (std::uint32_t px : p.rgb)
    if (px != want) return false;
  return true;
}

TEST_F(StatusAreaTest, ThePhoneStripShowsFromThePagesFirstReportWithTheAddressAsAQrCode) {
  const Pixels background = grab(kPhoneStrip);
  report(K::Heard, "幾點");
  // Taken after the Heard report, so the later comparison differs only by what the phone reports
  // drew.
  const Pixels panel = grab(kStatusPanel);
  EXPECT_TRUE(grab(kPhoneStrip) == background) << "the page is off: the window is as before";
  EXPECT_EQ(status_phone_text(st, 0), "");

  // The digits after "#c=" are the pairing code. The text rows show them apart from the address,
  // while the QR code must carry the whole string.
  const std::string address = "https://192.168.1.23:8443/#c=042917";
  Activity code{K::PhoneCode, address};
  code.source = "4821";
  code.seconds_left = 120;
  report_activity(st, code);
  EXPECT_EQ(status_phone_text(st, 0), "手機遙控：https://192.168.1.23:8443");
  EXPECT_EQ(status_phone_text(st, 1), "配對碼 042917　檢查碼 4821");
  EXPECT_EQ(status_phone_text(st, 2), "用手機相機掃描右邊的 QR 碼");
  EXPECT_EQ(status_phone_qr(st), address);
  EXPECT_EQ(qr_read(grab(status_phone_qr_rect())), address)
      << "zbarimg (zbar-tools) reads no such QR code in the window";
  for (int row = 0; row < kPhoneTextRows; ++row)
    EXPECT_FALSE(all_of_color(grab(status_phone_row_rect(row)), kStatusPanelColor))
        << "row " << row << " shows no text";
  EXPECT_TRUE(grab(kStatusPanel) == panel) << "the strip reaches into the panel";

  // Pairing uses up the code: its digits and QR code go, but the check code 4821 stays in the
  // third row.
  report(K::PhonePaired, "手機");
  EXPECT_EQ(status_phone_text(st, 1), "配對碼：無（系統匣「配對手機」產生新的）");
  EXPECT_EQ(status_phone_text(st, 2), "已配對：手機　檢查碼 4821");
  EXPECT_EQ(status_phone_qr(st), "");
  EXPECT_TRUE(all_of_color(grab(status_phone_qr_rect()), kStatusPanelColor))
      << "a used code's QR code stays on the screen";
}

TEST_F(StatusAreaTest, APairingCodeLeavesTheWindowWhenItExpiresOrALockDropsIt) {
  Activity code{K::PhoneCode, "https://[fd00::1:2]:8443/#c=123456"};
  code.source = "0001";
  code.seconds_left = 0.05;
  report_activity(st, code);
  EXPECT_EQ(qr_read(grab(status_phone_qr_rect())), code.text) << "an IPv6 address fits too";
  // Reading the QR code may have taken longer than the 0.05 s, so a wait of 0 is fine too; -1
  // means there is nothing to wait for.
  const int wait = status_area_tick(st);
  EXPECT_GE(wait, 0) << "the main loop must come back when the code expires";
  std::this_thread::sleep_for(std::chrono::milliseconds(wait + 20));
  EXPECT_EQ(status_area_tick(st), -1);
  EXPECT_EQ(status_phone_text(st, 1), "配對碼：無（系統匣「配對手機」產生新的）");
  EXPECT_TRUE(all_of_color(grab(status_phone_qr_rect()), kStatusPanelColor));

  // A fresh code is put up first, so that the lock has one to drop.
  code.seconds_left = 120;
  report_activity(st, code);
  Activity lock{K::PhoneLocked};
  lock.seconds_left = 59.2;
  report_activity(st, lock);
  EXPECT_EQ(status_phone_text(st, 1), "配對暫停 60 秒：配對碼錯太多次");
  EXPECT_EQ(status_phone_qr(st), "") << "a lock drops the standing code";
  EXPECT_GT(status_area_tick(st), 0) << "the lock's end is waited for";
  code.text = "https://[fd00::1:2]:8443/#c=654321";  // made during the lock, valid after it
  report_activity(st, code);
  EXPECT_EQ(status_phone_text(st, 1), "配對暫停 60 秒：配對碼錯太多次");
  EXPECT_EQ(status_phone_qr(st), "") << "a code shows only once the lock is over";

  // Only the row's beginning is compared, which leaves the wording of the reason open.
  report(K::PhoneDown, "bind 127.0.0.1:8443: Address already in use");
  EXPECT_EQ(status_phone_text(st, 0).rfind("手機遙控：無法使用（", 0), 0u)
      << status_phone_text(st, 0);
}

TEST(FitText, CutsAtCharactersWithTheEllipsisInsideTheWidth) {
  // Every character (code point) 10 pixels wide, the ellipsis too.
  auto measure = [](const std::string& t) {
    int n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so the three bytes of 語 make
    // one character.
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n * 10;
  };
  // With "abcdefg" at 60, seven characters need 70, so five stay and the ellipsis takes the last
  // 10. In the quoted case at 120, four characters, an ellipsis, the six of 「opne」 and another
  // ellipsis make exactly twelve. At width 5 not even the ellipsis fits, yet it is still returned.
  const struct {
    const char* text;
    int width;
    const char* cut;
  } cases[] = {
      {"abcdef", 60, "abcdef"},
      {"abcdefg", 60, "abcde…"},
      {"語音輸出失敗", 40, "語音輸…"},
      {"語音", 20, "語音"},
      {"abc", 5, "…"},
      {"", 0, ""},
      {"a\xe5\xb9z", 20, "a…"},  // a broken character counts as one
      // A name in quotes stays: what comes before it gives way, and what
      // comes after it where that does not fit either; the end is cut as
      // usual where the name fits anyway or cannot fit at all.
      {"錯誤：第 3 行：不認得的動作「opne」，這一列略過", 200, "錯誤：第 3 …「opne」，這一列略過"},
      {"錯誤：第 3 行：不認得的動作「opne」，這一列略過", 120, "錯誤：第…「opne」…"},
      {"bad verb \"opne\" here", 120, "…\"opne\" here"},
      {"bad verb \"opne\" here", 160, "bad verb \"opne\"…"},
      {"無法開啟連接埠「COM7」：沒有這個檔案或裝置", 100, "無法…「COM7」…"},
      {"x「abcdefghij」y", 80, "x「abcde…"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_text(c.text, c.width, measure), c.cut) << c.text << " in " << c.width;
}

}  // namespace
