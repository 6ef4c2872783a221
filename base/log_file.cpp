#include "base/log_file.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "base/append_file.h"
#include "base/chinese_text.h"
#include "base/os_error.h"
#include "base/platform.h"

std::string log_stamp(std::time_t when) {
  const std::tm t = local_time(when);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S ", &t);
  return buf;
}

LogFile::~LogFile() {
  if (file_) std::fclose(file_);
}

Status LogFile::open() {
  Status why;
  file_ = open_append_file(path_, why);
  if (!file_) return give_up(why);
  // The position of a file opened for appending is only known after a seek.
  if (std::fseek(file_, 0, SEEK_END) != 0) return give_up(os_error(path_, errno));
  const long at = std::ftell(file_);
  if (at < 0) return give_up(os_error(path_, errno));
  size_ = static_cast<std::size_t>(at);
  return Status::Ok();
}

Status LogFile::give_up(Status why) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  given_up_ = true;
  return why;
}

Status LogFile::rotate() {
  std::fclose(file_);
  file_ = nullptr;
  const std::filesystem::path now = file_path(path_), old = file_path(path_ + ".1");
  std::error_code ec;
  // Removed first: Windows renames onto no existing file.
  std::filesystem::remove(old, ec);
  std::filesystem::rename(now, old, ec);
  if (ec)
    return give_up(Status::Error("cannot move " + path_ + " to " + path_ + ".1: " + ec.message()));
  return open();
}

Status LogFile::write(std::string_view text, std::time_t when) {
  if (given_up_ || !file_) return Status::Ok();
  const std::string stamp = log_stamp(when);
  std::string out;
  for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos; text.remove_prefix(nl + 1))
    out += stamp + std::string(text.substr(0, nl + 1));
  if (!text.empty()) out += stamp + std::string(text) + '\n';
  // An empty file takes any line, so one longer than the limit still goes in.
  if (size_ > 0 && size_ + out.size() > limit_)
    if (Status s = rotate(); !s) return s;
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() || std::fflush(file_) != 0)
    return give_up(os_error("cannot write " + path_, errno));
  size_ += out.size();
  return Status::Ok();
}

namespace {

// Start-up says a few dozen lines before the file is kept; a bound keeps a
// copy that is never kept from growing without end.
constexpr std::size_t kHeldMessagesLimit = 1000;

}  // namespace

// The log file and the sink it passes each message on to. That sink is
// known only once set_log_sink has replaced it, and a message from another
// thread may arrive in between: the lock holds it back until then.
struct LogFileCopy::Chain {
  std::mutex mu;
  LogSink previous;
  LogFile file;
  bool kept = false;                                      // the file is open
  bool ended = false;                                     // the file gave up
  std::vector<std::pair<std::time_t, std::string>> held;  // messages until kept
  Chain(const std::string& path, std::size_t limit) : file(path, limit) {}

  // With mu held.
  void write(std::string_view text, std::time_t when) {
    if (Status s = file.write(text, when); !s) {
      ended = true;
      previous("⚠️ " + chinese_problem(s.message + "; the lines go to the console only") +
               "\n");
    }
  }
};

void LogFileCopy::start(const std::string& path, std::size_t limit) {
  auto chain = std::make_shared<Chain>(path, limit);
  std::lock_guard<std::mutex> lock(chain->mu);
  chain->previous = set_log_sink([c = chain.get()](std::string_view text) {
    std::lock_guard<std::mutex> held(c->mu);
    c->previous(text);
    if (c->ended) return;
    if (c->kept)
      c->write(text, std::time(nullptr));
    else if (c->held.size() < kHeldMessagesLimit)
      c->held.emplace_back(std::time(nullptr), std::string(text));
  });
  chain_ = std::move(chain);
}

Status LogFileCopy::keep() {
  if (!chain_) return Status::Ok();
  std::lock_guard<std::mutex> lock(chain_->mu);
  std::vector<std::pair<std::time_t, std::string>> held = std::move(chain_->held);
  chain_->held.clear();
  if (Status s = chain_->file.open(); !s) {
    chain_->ended = true;
    return s;
  }
  chain_->kept = true;
  for (const auto& [when, text] : held)
    if (!chain_->ended) chain_->write(text, when);
  return Status::Ok();
}

LogFileCopy::~LogFileCopy() {
  if (!chain_) return;
  LogSink previous;
  {
    std::lock_guard<std::mutex> lock(chain_->mu);
    previous = chain_->previous;
  }
  // Once this returns no message reaches the chain any more.
  (void)set_log_sink(std::move(previous));
}
