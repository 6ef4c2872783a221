#pragma once
// The log file beside the console: every console line with its local time,
// for a user who started MERU from the menu and never saw the console. The
// file is bounded: a line that would take it past its limit first moves it
// to NAME.1 (replacing the older one), so at most twice the limit stays on
// the disk. A file that cannot be opened or written is given up; what went
// wrong comes back once, for the caller to tell the console.
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/status.h"

// The log's name in the working folder, and its bound.
inline constexpr const char* kLogFileName = "meru.log";
inline constexpr std::size_t kLogFileLimit = std::size_t{1} << 20;  // bytes

class LogFile {
 public:
  LogFile(std::string path, std::size_t limit) : path_(std::move(path)), limit_(limit) {}
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens the file for appending as open_append_file does (no link
  // followed, no wait, a regular file only, in a folder only the user can
  // change); an error names it and the reason.
  Status open();
  // Appends `text` (one or more lines, each ending in a line feed), each
  // line stamped with `when` ("2026-12-21 07:30:05 "), moving the file aside
  // first when the text would take it past its limit. The first failure
  // gives its reason and ends the file: later calls do nothing and return Ok.
  Status write(std::string_view text, std::time_t when);

 private:
  Status rotate();
  Status give_up(Status why);

  std::string path_;
  std::size_t limit_;
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;  // bytes in the file now
  bool given_up_ = false;
};

// "2026-12-21 07:30:05 ": the stamp before each line, in local time.
std::string log_stamp(std::time_t when);

// Copies every console message into a log file, beside the sink that was
// in place; the destructor puts that sink back alone and closes the file.
// The messages from start() on wait in memory until keep() opens the file,
// so a folder that turns out not to be MERU's (start-up stops) gets no log
// file. One at a time.
class LogFileCopy {
 public:
  LogFileCopy() = default;
  ~LogFileCopy();
  LogFileCopy(const LogFileCopy&) = delete;
  LogFileCopy& operator=(const LogFileCopy&) = delete;

  // Starts holding the messages for the log file at `path`.
  void start(const std::string& path, std::size_t limit = kLogFileLimit);
  // Opens the file and writes what was held, each message with the time it
  // was logged; from then on every message goes in at once. When the file
  // does not open, says why and the copy ends. A later failure to write
  // tells the console once and ends it too.
  Status keep();

 private:
  struct Chain;
  std::shared_ptr<Chain> chain_;  // none before start()
};
