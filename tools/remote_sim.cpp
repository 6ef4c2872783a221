// remote_sim: plays the remote receiver on a pseudo-terminal, so MERU can be
// driven without hardware. It writes the terminal's path into a "com.txt",
// sends tokens as the receiver would (each in one burst, no terminator) and
// prints what MERU sends back (the link probe "ver").
//
//   remote_sim COM_TXT [--gap MS] [-i] [ITEM...]
//   remote_sim COM_TXT [--gap MS] --script FILE [-i]
//
// ITEM (on the command line, one per line in a script or on stdin):
//   G03, KRQ, 'LED\x01', 'G01\r\n'   bytes to send; \xHH \r \n \t \\ escapes
//   sleep MS                         wait MS milliseconds
//   wait TEXT                        wait (up to 30 s) until TEXT was received
//   list                             print the receiver's tokens
//   hangup                           unplug the receiver: close the line, exit
//   quit                             exit (this also hangs up the line)
// After each token it waits --gap MS (default 150), as a hand on the remote
// would: tokens sent closer together reach MERU as one chunk, which matches
// no token (send "G03G04" as one item to see that on purpose).
// With no ITEM and no script, or with -i after them, items are read from
// stdin. Lines starting with # are comments.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/posix/stop_pipe.h"
#include "base/stoppable_thread.h"
#include "commands/tables.h"
#include "remote/tokens.h"

namespace {

std::mutex out_mu;
void say(const std::string& line) {
  std::lock_guard<std::mutex> lock(out_mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Bytes received from MERU, for `wait`.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::string bytes;
  std::size_t consumed = 0;
  bool closed = false;
};

bool decode(const std::string& text, std::string& out, std::string& error) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return error = "a lone backslash at the end", false;
    switch (text[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case '\'':
        out += '\'';
        break;
      case '"':
        out += '"';
        break;
      case 'x': {
        auto hex = [](char c) {
          if (c >= '0' && c <= '9') return c - '0';
          if (c >= 'a' && c <= 'f') return c - 'a' + 10;
          if (c >= 'A' && c <= 'F') return c - 'A' + 10;
          return -1;
        };
        int hi = i + 1 < text.size() ? hex(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? hex(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return error = "\\x needs two hex digits", false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return error = std::string("unknown escape \\") + text[i], false;
    }
  }
  return true;
}

// Quotes around a whole item are only there for the shell or the eye.
std::string unquote(const std::string& s) {
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

struct Sim {
  int master = -1;
  int slave = -1;  // held open, so the line stays up between MERU runs
  StopPipe wake;   // ends the reader's wait once it is stopped
  Inbox inbox;
  int gap_ms = 150;
  std::vector<ButtonRow> buttons;  // the buttons MERU knows in the folder of com.txt

  void read_loop() {
    char buf[256];
    for (;;) {
      const StopPipe::Woken w = wake.wait(master, POLLIN);
      if (w.stopped || w.failed) break;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      std::string chunk(buf, static_cast<std::size_t>(n));
      say("received " + byte_literal(chunk));
      std::lock_guard<std::mutex> lock(inbox.mu);
      inbox.bytes += chunk;
      inbox.cv.notify_all();
    }
    std::lock_guard<std::mutex> lock(inbox.mu);
    inbox.closed = true;
    inbox.cv.notify_all();
  }

  // Runs one item; false ends the program (exit status in `status`).
  bool run(const std::string& raw, int& status) {
    std::string item = raw;
    while (!item.empty() && (item.back() == '\n' || item.back() == '\r')) item.pop_back();
    if (item.empty() || item[0] == '#') return true;
    if (item == "quit") return false;
    if (item == "hangup") {
      say("hanging up");
      return false;
    }
    if (item == "list") {
      for (const ButtonRow& r : buttons) say("  " + byte_literal(r.token));
      return true;
    }
    if (item.rfind("sleep ", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(item.c_str() + 6)));
      return true;
    }
    std::string bytes, error;
    if (item.rfind("wait ", 0) == 0) {
      if (!decode(unquote(item.substr(5)), bytes, error)) {
        say("remote_sim: " + error + ": " + item);
        status = 2;
        return false;
      }
      std::unique_lock<std::mutex> lock(inbox.mu);
      bool got = inbox.cv.wait_for(lock, std::chrono::seconds(30), [&] {
        return inbox.closed || inbox.bytes.find(bytes, inbox.consumed) != std::string::npos;
      });
      std::size_t at = inbox.bytes.find(bytes, inbox.consumed);
      if (!got || at == std::string::npos) {
        say("remote_sim: did not receive " + byte_literal(bytes));
        status = 1;
        return false;
      }
      inbox.consumed = at + bytes.size();
      return true;
    }
    if (!decode(unquote(item), bytes, error)) {
      say("remote_sim: " + error + ": " + item);
      return true;
    }
    bool known = false;
    for (const ButtonRow& r : buttons) known = known || r.token == bytes;
    if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      say("remote_sim: could not send " + byte_literal(bytes));
      status = 1;
      return false;
    }
    say("sent " + byte_literal(bytes) + (known ? "" : " (no token of the receiver)"));
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    return true;
  }
};

int usage() {
  std::fprintf(stderr,
               "usage: remote_sim COM_TXT [--gap MS] [-i] [ITEM...]\n"
               "       remote_sim COM_TXT [--gap MS] --script FILE [-i]\n"
               "ITEM: a token (G03, 'LED\\x01'), sleep MS, wait TEXT, list, hangup, quit\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") return usage();
  const std::string com_txt = argv[1];
  std::vector<std::string> items;
  bool interactive = false;
  int gap_ms = 150;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-i") {
      interactive = true;
    } else if (a == "--gap") {
      if (++i >= argc) return usage();
      gap_ms = std::atoi(argv[i]);
    } else if (a == "--script") {
      if (++i >= argc) return usage();
      std::ifstream in(argv[i]);
      if (!in) {
        std::fprintf(stderr, "remote_sim: cannot read %s\n", argv[i]);
        return 2;
      }
      for (std::string line; std::getline(in, line);) items.push_back(line);
    } else {
      items.push_back(a);
    }
  }
  if (items.empty()) interactive = true;

  Sim sim;
  sim.gap_ms = gap_ms;
  // MERU reads its commands file from the folder that holds com.txt.
  const std::size_t slash = com_txt.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : com_txt.substr(0, slash);
  sim.buttons = load_commands_file(folder + "/commands.toml").tables.buttons;
  sim.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char path[128];
  if (sim.master < 0 || ::grantpt(sim.master) != 0 || ::unlockpt(sim.master) != 0 ||
      ::ptsname_r(sim.master, path, sizeof path) != 0) {
    std::perror("remote_sim: pseudo-terminal");
    return 1;
  }
  sim.slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (sim.slave >= 0 && ::tcgetattr(sim.slave, &tio) == 0) {
    ::cfmakeraw(&tio);  // no echo of tokens sent before MERU opens the line
    ::tcsetattr(sim.slave, TCSANOW, &tio);
  }
  {
    // Whole or not at all: a MERU starting meanwhile never reads half a name.
    const std::string tmp = com_txt + ".remote_sim";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << path << "\n";
    out.close();
    if (!out || std::rename(tmp.c_str(), com_txt.c_str()) != 0) {
      std::fprintf(stderr, "remote_sim: cannot write %s\n", com_txt.c_str());
      return 1;
    }
  }
  say(std::string("remote_sim: receiver on ") + path + " (written to " + com_txt + ")");
  if (Status s = sim.wake.open("the line"); !s) {
    std::fprintf(stderr, "remote_sim: %s\n", s.message.c_str());
    return 1;
  }

  int status = 0;
  {
    // Stopped and joined as the items end, before the line closes.
    StoppableThread reader;
    reader.start([&sim](std::stop_token) { sim.read_loop(); }, [&sim] { sim.wake.stop(); });
    bool go_on = true;
    for (const std::string& item : items)
      if (!(go_on = sim.run(item, status))) break;
    if (go_on && interactive)
      for (std::string line; std::getline(std::cin, line);)
        if (!sim.run(line, status)) break;
  }

  // Unplugged: closing both ends hangs up MERU's side of the line.
  ::close(sim.slave);
  ::close(sim.master);
  return status;
}
