// Choosing the receiver's port: the first line of "com.txt", and what the
// start-up logs when the file or the port is not usable.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "commands/link.h"
#include "core/state.h"
#include "remote/com_file.h"
#include "remote/receiver.h"
#include "support/receiver.h"

namespace {

const char* const kAsk = "請用裝置管理員~~確認 COMX 編號，填入com.TXT";
// On Linux one more line follows the two COMX lines: where the names are.
const char* const kPortHint =
    "Linux：接收器通常是 /dev/ttyUSB0 或 /dev/ttyACM0，ls /dev/serial/by-id/ 列出已接上的裝置";

struct LineCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> line;  // none: the bytes are no text
};

TEST(ComFirstLine, TakesTheCharactersBeforeTheFirstLineEnd) {
  using namespace std::string_literals;
  const LineCase cases[] = {
      {"LF", "COM5\n", "COM5"},
      {"CR LF", "COM5\r\n", "COM5"},
      {"CR alone", "COM5\r", "COM5"},
      {"CR alone, more after", "COM5\rCOM6\n", "COM5"},
      {"no line end", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"more lines", "COM5\nCOM6\nCOM7\n", "COM5"},
      {"empty first line", "\nCOM5\n", ""},
      {"empty file", "", ""},
      {"blanks kept", " COM5 \t\n", " COM5 \t"},
      {"byte-order mark kept",
       "\xEF\xBB\xBF"
       "COM5\r\n",
       "\xEF\xBB\xBF"
       "COM5"},
      {"Chinese text", "埠五\n", "埠五"},
      {"NUL is a character", "CO\0M5\n"s, "CO\0M5"s},
      {"invalid byte",
       "COM\xff"
       "5\n",
       std::nullopt},
      {"invalid byte on a later line", "COM5\n\xC0\x80\n", std::nullopt},
      {"truncated character at the end", "COM5\n\xE5\x9F", std::nullopt},
      {"surrogate", "COM5\xED\xA0\x80\n", std::nullopt},
      {"overlong form", "\xE0\x80\xAF\n", std::nullopt},
      {"past U+10FFFF", "\xF4\x90\x80\x80\n", std::nullopt},
      {"four-byte character", "\xF0\x9F\x98\x80\n", "\xF0\x9F\x98\x80"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComLine r = com_first_line(c.bytes);
    ASSERT_EQ(r.ok, c.line.has_value()) << r.error;
    if (c.line) {
      EXPECT_EQ(r.line, *c.line);
    } else {
      EXPECT_NE(r.error.find("UTF-8"), std::string::npos) << r.error;
      EXPECT_NE(r.error.find("position"), std::string::npos) << r.error;
    }
  }
}

TEST(ComFirstLine, ReasonNamesTheBadByte) {
  ComLine r = com_first_line("COM\xff");
  EXPECT_EQ(r.error, "invalid UTF-8: byte 0xff at position 3 cannot start a character");
}

// read_com_file on a real file of a fresh working directory.
struct FileCase {
  const char* name;
  std::optional<std::string> content;  // none: no "com.txt"
  std::string problem;                 // why the file names no port; empty when it does
  std::string port;                    // the port it names, or COM7
};

// What `step` returns, run in a fresh working directory that `make` has
// filled.
template <class Step>
auto run_in_fresh_dir(const std::function<void()>& make, Step step) {
  TempWorkDir dir;
  make();
  return step();
}

// What the link set-up logs and leaves in a fresh state.
struct Outcome {
  std::vector<std::string> log;
  std::string port;  // the receiver's port name
  bool link_up;
  std::optional<std::string> ser_name;  // the open port's name, if one is open
};
Outcome set_up_link() {
  AppState st;
  ConsoleCapture console;
  link_setup(st);
  Outcome r{console.lines(), st.receiver->port(), link_up(st), std::nullopt};
  if (const SerialPort* port = st.receiver->serial()) r.ser_name = port->name;
  link_close(st);
  return r;
}

void expect_file(const ComFile& got, const std::string& problem, const std::string& port) {
  EXPECT_EQ(got.problem, problem);
  EXPECT_EQ(got.port, port);
}

// A fresh directory with `content` as "com.txt", or without the file.
std::function<void()> com_txt(const std::optional<std::string>& content) {
  return [content] {
    if (content) write_file("com.txt", *content);
  };
}

TEST(RdCom1, TakesTheLineOrSaysWhyThereIsNone) {
  const FileCase cases[] = {
      {"COM5 LF", "COM5\n", "", "COM5"},
      {"COM5 CR LF", "COM5\r\n", "", "COM5"},
      {"COM5 CR", "COM5\r", "", "COM5"},
      {"more lines", "/dev/ttyUSB0\n/dev/ttyUSB1\n", "", "/dev/ttyUSB0"},
      {"empty first line", "\nCOM5\n", "", ""},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "COM5\n",
       "",
       "\xEF\xBB\xBF"
       "COM5"},
      {"invalid UTF-8", "COM5\xff\n",
       "com error：invalid UTF-8: byte 0xff at position 4 cannot start a character", "COM7"},
      {"missing", std::nullopt, "com.TXT not found", "COM7"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_file(run_in_fresh_dir(com_txt(c.content), read_com_file), c.problem, c.port);
  }
}

// A folder, and files that would make a whole-file read block, exhaust
// memory or steer the terminal: each says at once why it names no port and
// leaves COM7, or reads just the first line.
TEST(RdCom1, HostileFilesGiveOneLineWithoutReadingThemWhole) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string problem;
    std::string port;
  };
  const std::string long_line(kComReadLimit + 10, 'x');
  const Case cases[] = {
      {"folder", [] { std::filesystem::create_directory("com.txt"); }, "com error：Is a directory",
       "COM7"},
      {"link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "com.txt"); },
       "com error：com.txt is not a regular file", "COM7"},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("com.txt", 0600), 0); },
       "com error：com.txt is not a regular file", "COM7"},
      {"3 GB file, sparse",
       [] {
         write_file("com.txt", "COM5\n");
         std::filesystem::resize_file("com.txt", 3ull << 30);
       },
       "", "COM5"},
      {"first line longer than the limit", [&] { write_file("com.txt", long_line + "\n"); },
       "com error：the first line of com.txt is longer than 4096 bytes", "COM7"},
      {"a character cut by the limit",
       [] { write_file("com.txt", "COM5\n" + std::string(kComReadLimit - 6, 'y') + "一二\n"); }, "",
       "COM5"},
      {"control characters", [] { write_file("com.txt", "\x1b]0;title\x07\x1b[2J\n"); }, "",
       "\x1b]0;title\x07\x1b[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_file(run_in_fresh_dir(c.make, read_com_file), c.problem, c.port);
  }
}

TEST(RdCom1, UnreadableFileIsNoAccess) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  expect_file(run_in_fresh_dir(
                  [] {
                    write_file("com.txt", "COM5\n");
                    ::chmod("com.txt", 0);
                  },
                  read_com_file),
              "no access", "COM7");
}

// The whole link set-up: the port named by the file is opened or refused.
TEST(LinkSetup, PortsThatDoNotOpenGiveTheTwoComxLines) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
    std::vector<std::string> first;  // lines before the two COMX lines
    std::string error;               // the second COMX line ends with this
  };
  const Case cases[] = {
      {"missing file, no COM7",
       std::nullopt,
       {"com.TXT not found"},
       "could not open port COM7: No such file or directory"},
      {"empty first line", "\n", {""}, "could not open port : No such file or directory"},
      {"byte-order mark",
       "\xEF\xBB\xBF/dev/null\n",
       {"\xEF\xBB\xBF/dev/null"},
       "could not open port \xEF\xBB\xBF/dev/null: No such file or directory"},
      {"not a terminal",
       "/dev/null\n",
       {"/dev/null"},
       "could not configure port /dev/null: Inappropriate ioctl for device"},
      // Control characters are logged made visible.
      {"control characters",
       "\x1b]0;title\x07\x1b[2J\n",
       {"\\x1b]0;title\\x07\\x1b[2J"},
       "could not open port \\x1b]0;title\\x07\\x1b[2J: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run_in_fresh_dir(com_txt(c.content), set_up_link);
    auto want = c.first;
    want.push_back(kAsk);
    want.push_back("✗ 無法開啟 COMX: " + c.error);
    want.push_back(kPortHint);
    EXPECT_EQ(r.log, want);
    EXPECT_FALSE(r.link_up);
    EXPECT_FALSE(r.ser_name.has_value());
  }
}

TEST(LinkSetup, NulInThePortNameIsAnUnexpectedError) {
  // "/dev/ptmx\0x" would otherwise open /dev/ptmx.
  const Outcome r = run_in_fresh_dir(com_txt(std::string("/dev/ptmx\0x\n", 12)), set_up_link);
  ASSERT_EQ(r.log.size(), 2u);
  EXPECT_EQ(r.log[1], "✗ 發生未預期錯誤: port name holds a NUL byte: /dev/ptmx");
  EXPECT_FALSE(r.link_up);
}

TEST(LinkSetup, ThePortNamedInTheFileOpens) {
  for (const char* rest : {"\nignored\n", "\r\nignored", "\rignored\n", ""}) {
    SCOPED_TRACE(testing::PrintToString(rest));
    PtyPair pty;
    const Outcome r = run_in_fresh_dir(com_txt(pty.slave_path + rest), set_up_link);
    EXPECT_EQ(r.log, (std::vector<std::string>{pty.slave_path, "✓ 成功連線到 " + pty.slave_path}));
    EXPECT_EQ(r.port, pty.slave_path);
    EXPECT_TRUE(r.link_up);
    EXPECT_EQ(r.ser_name, pty.slave_path);
  }
}

}  // namespace
