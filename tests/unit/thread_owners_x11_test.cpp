// Every owner of a thread stops it and waits for it when it goes, whatever
// the thread is waiting for at the time: released without a stop of their
// own, none ends the program (std::terminate) or holds it up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/console_writer.h"
#include "base/stop_request.h"
#include "commands/file_watch.h"
#include "desktop/linux/spawn.h"
#include "desktop/linux/x_selection.h"
#include "speech/mp3.h"
#include "speech/recognize_local.h"
#include "support/temp_dir.h"
#include "support/whisper_model.h"

namespace {

// An owner of any type, its thread busy in the wait that a stop must end.
using Owner = std::shared_ptr<void>;

// A program started through Children that runs until it is killed: its
// watcher waits for it when the children are released.
struct RunningChild {
  std::unique_ptr<Children> children = std::make_unique<Children>();
  pid_t pid = 0;
  ~RunningChild() {
    children.reset();  // the release under test
    if (pid <= 0) return;
    kill(pid, SIGKILL);  // unwatched now: ended and reaped here
    waitpid(pid, nullptr, 0);
  }
};

Owner running_child() {
  auto c = std::make_shared<RunningChild>();
  const std::string pid_file = (std::filesystem::current_path() / "child.pid").string();
  if (!c->children->start({"sh", "-c",
                           "echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 60",
                           pid_file}))
    return nullptr;
  for (int i = 0; i < 2000 && c->pid <= 0; ++i) {
    std::ifstream(pid_file) >> c->pid;
    if (c->pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return c->pid > 0 ? c : nullptr;
}

TEST(ThreadOwners, ReleasedWithoutAStopEachStopsAndJoinsItsThread) {
  TempWorkDir dir;
  const struct {
    const char* name;
    std::function<Owner()> make;
  } cases[] = {
      {"a console writer in a write the console never takes",
       [] {
         auto w = std::make_shared<ConsoleWriter>(
             [](std::string_view, std::stop_token stop) {
               std::mutex mu;
               std::condition_variable_any never;
               std::unique_lock<std::mutex> lock(mu);
               never.wait(lock, stop, [] { return false; });
             },
             1024);
         w->take("a line\n");
         return w;
       }},
      {"a file watch asleep in the folder's notification",
       [] {
         std::unique_ptr<FileWatch> w;
         return FileWatch::start(
                    ".", "commands.toml", [] {}, w)
                    ? Owner(std::move(w))
                    : nullptr;
       }},
      {"the X selection owner waiting for requests",
       [] {
         Status why;
         return Owner(XSelection::start(why));
       }},
      {"an MP3 stream fed and never finished",
       [] {
         std::shared_ptr<Mp3Stream> s;
         if (!mp3_stream_start(22050, s)) return Owner();
         const std::vector<std::int16_t> samples(20000, 100);
         mp3_stream_feed(*s, samples.data(), samples.size());
         return Owner(s);
       }},
      {"a model loader waiting to be let go",
       [] {
         TestModel m;
         m.dims = test_dims();
         write_test_model("model.bin", m);
         auto r = std::make_shared<LocalRecognizer>("model.bin", LocalRecognizer::Options{});
         // The check is done; the load waits for start_loading().
         return r->checked() ? r : nullptr;
       }},
      {"the watcher of a program still running", running_child},
      {"the stop watch waiting for a stop request",
       [] { return std::make_shared<StopWatch>([] {}, 0.4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owner owner = c.make();
    ASSERT_TRUE(owner);
    // Released on a thread of the test's, so an owner that never lets go
    // fails this case instead of holding up the program.
    std::promise<void> released;
    std::future<void> done = released.get_future();
    std::thread([o = std::move(owner), r = std::move(released)]() mutable {
      o.reset();
      r.set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the owner never stopped its thread";
  }
}

}  // namespace
