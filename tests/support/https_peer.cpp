/*
 * Runs a Python HTTPS server as a child process for tests and talks to it through files in a
 * temporary directory. The constructor makes the test certificates if this process has none yet,
 * writes the routes, starts the script and waits for the port it prints. After that set_routes()
 * replaces the routes file, and requests() reads back the log of what the server received. The
 * certificate directory is shared by the peers of the process and removed at exit; each peer's own
 * directory goes with the peer.
 */
#include "support/https_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string make_temp_dir(const char* what) {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, so the pattern must be a writable string, and it holds
  // the real path afterwards. An empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/meru-" + what + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

// Returns the pid without waiting: the caller must reap the child. With stdout_fd below 0 the
// child inherits this process's standard output.
int run(const std::vector<std::string>& argv, int stdout_fd = -1) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// One CA per test process: making it costs more than a test case.
const std::string& test_ca_dir() {
  static std::once_flag once;
  static std::string dir;
  // If the script fails, the exception leaves the flag unset and the next call tries again.
  std::call_once(once, [] {
    dir = make_temp_dir("ca");
    int pid = run({"bash", std::string(MERU_SOURCE_DIR) + "/tests/support/make_test_ca.sh", dir});
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("make_test_ca.sh failed");
    }
    // Registered after dir was constructed, so at exit this handler runs before dir is destroyed.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(dir, ec);
    });
  });
  return dir;
}

void write_atomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".new";
  {
    // The inner block closes the stream, and so flushes it, before the rename. The temporary file
    // lies beside its target, so the rename stays on one file system and a reader sees either the
    // old text or the whole new one.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + tmp);
  }
  fs::rename(tmp, path);
}

}  // namespace

std::string base64_decode(const std::string& in) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : in) {
    auto at = abc.find(c);
    if (at == std::string::npos) continue;  // '=' padding
    buf = (buf << 6) | static_cast<unsigned>(at);
    bits += 6;
    // Each character adds 6 bits, and a byte leaves once 8 are there. "TWE=" gives 19, 22 and 4:
    // after two characters 12 bits yield "M" and leave 4, the third makes 10, yields "a", and the
    // last 2 are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buf >> bits) & 0xff));
    }
  }
  return out;
}

// Compares names without regard to case and returns the first match. `found` tells a header with
// an empty value from one that is absent, and may be null.
std::string PeerRequest::header(const std::string& name, bool* found) const {
  for (const auto& [n, v] : headers) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) {
      if (found) *found = true;
      return v;
    }
  }
  if (found) *found = false;
  return "";
}

HttpsPeer::HttpsPeer(const nlohmann::json& routes) {
  const std::string& ca = test_ca_dir();
  dir_ = make_temp_dir("peer");
  // The routes file must exist before the server is started with its path.
  set_routes(routes);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  try {
    pid_ = run({"python3", "-B", std::string(MERU_SOURCE_DIR) + "/tests/support/https_peer.py",
                "--cert", ca + "/server.pem", "--key", ca + "/server.key", "--routes",
                dir_ + "/routes.json", "--log", dir_ + "/requests.jsonl"},
               pipe_fds[1]);
  } catch (...) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw;
  }
  // With this copy of the write end closed, a server that dies before printing its port ends the
  // read below at once instead of after the full wait.
  close(pipe_fds[1]);
  // The first line is "PORT n". Generous bound: a loaded machine may take
  // seconds to start python.
  std::string line;
  pollfd pfd{pipe_fds[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&pfd, 1, 60000) > 0) {
    char buf[64];
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (std::sscanf(line.c_str(), "PORT %d", &port_) != 1 || port_ <= 0) {
    // The destructor does not run when a constructor throws, so the child is ended and reaped
    // here.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the HTTPS peer did not start");
  }
}

HttpsPeer::~HttpsPeer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string HttpsPeer::ca_file() const { return test_ca_dir() + "/ca.pem"; }

std::string HttpsPeer::url(const std::string& host, const std::string& path_and_query) const {
  return "https://" + host + ":" + std::to_string(port_) + path_and_query;
}

void HttpsPeer::set_routes(const nlohmann::json& routes) {
  write_atomically(dir_ + "/routes.json", routes.dump());
}

// Reads the log from its beginning at each call, so the result holds every complete entry since
// the last clear_requests().
std::vector<PeerRequest> HttpsPeer::requests() const {
  std::vector<PeerRequest> out;
  std::ifstream in(dir_ + "/requests.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // With exceptions off, a malformed line comes back as a discarded value, not as a throw.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;  // a line still being written
    PeerRequest r;
    r.method = j.value("method", "");
    r.path = j.value("path", "");
    r.query = j.value("query", "");
    for (const auto& h : j["headers"]) r.headers.emplace_back(h[0], h[1]);
    r.body = base64_decode(j.value("body_base64", ""));
    out.push_back(std::move(r));
  }
  return out;
}

// Puts a new empty file in the log's place: a writer that kept the old one open would go on
// writing where requests() no longer looks.
void HttpsPeer::clear_requests() { write_atomically(dir_ + "/requests.jsonl", ""); }

int closed_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in the address lets the system pick a free port, which getsockname then reads back. The
  // socket never listens and is closed before returning, so a connection to the port is refused
  // unless another program takes it meanwhile.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  close(fd);
  return ntohs(addr.sin_port);
}
