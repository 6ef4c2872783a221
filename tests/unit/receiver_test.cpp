// The receiver's link on real pseudo-terminals: what it tells the main loop,
// in order, and that it may be let go at any moment.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "remote/receiver.h"
#include "support/eventually.h"
#include "support/receiver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = ReceiverEvent::Kind;

// A USB adapter behind a name that stays, as udev's /dev/serial/by-id/ link
// does: unplugged, and plugged back as a new pseudo-terminal.
struct Adapter {
  TempDir dir{"meru-receiver"};
  std::string name = dir.file("receiver");
  std::unique_ptr<PtyPair> pty;

  void plug() {
    pty = std::make_unique<PtyPair>();
    const std::string tmp = name + ".new";
    ASSERT_EQ(::symlink(pty->slave_path.c_str(), tmp.c_str()), 0);
    ASSERT_EQ(std::rename(tmp.c_str(), name.c_str()), 0);
  }
  void unplug() {
    pty->hang_up();
    std::remove(name.c_str());
  }
  // Whether no one holds the adapter's port open any more (its master side
  // sees the line hang up).
  bool released() const {
    pollfd p{pty->master, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
  }
};

// A receiver that retries every 10 ms, with a counter as the idle loop's wake.
struct Rig {
  Adapter adapter;
  std::atomic<int> wakes{0};
  std::unique_ptr<Receiver> receiver = std::make_unique<Receiver>(adapter.name, 10ms);
  std::function<void()> wake() {
    return [this] { ++wakes; };
  }
};

TEST(Receiver, TellsTheLoopWhatHappenedInOrder) {
  Rig rig;
  rig.adapter.plug();
  Receiver& r = *rig.receiver;
  ASSERT_TRUE(r.open());
  ASSERT_TRUE(r.watch(rig.wake()));
  const std::string& name = rig.adapter.name;
  auto send = [](std::string bytes) { return [bytes](Rig& g) { g.adapter.pty->send(bytes); }; };
  struct Step {
    const char* what;
    std::function<void(Rig&)> act;
    Kind kind;         // none: the loop is not woken either
    std::string text;  // the event's text
    bool up;           // the link afterwards
  };
  const Step steps[] = {
      {"nothing sent", [](Rig&) {}, Kind::none, "", true},
      {"a lone byte",
       [](Rig& g) {
         g.adapter.pty->send("G");
         ASSERT_TRUE(wait_waiting(*g.receiver->serial(), 1));
       },
       Kind::none, "", true},
      {"its partner", send("03"), Kind::chunk, "G03", true},
      {"two buttons at once", send("G04G05"), Kind::chunk, "G04G05", true},
      {"unplugged", [](Rig& g) { g.adapter.unplug(); }, Kind::down,
       "port " + name + ": the line hung up", false},
      {"still away, tried quietly", [](Rig&) { std::this_thread::sleep_for(100ms); }, Kind::none,
       "", false},
      {"plugged back", [](Rig& g) { g.adapter.plug(); }, Kind::up, name, true},
      {"watched again", send("G06"), Kind::chunk, "G06", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const int seen = rig.wakes;
    s.act(rig);
    if (s.kind != Kind::none) {
      ASSERT_TRUE(eventually([&] { return rig.wakes > seen; }));
    }
    const ReceiverEvent e = r.next();
    r.pass_done();
    if (s.kind == Kind::none) {
      EXPECT_EQ(rig.wakes, seen);
    }
    EXPECT_EQ(e.kind, s.kind);
    EXPECT_EQ(e.text, s.text);
    EXPECT_EQ(e.unwatched, "");
    EXPECT_EQ(r.up(), s.up);
  }
}

TEST(Receiver, MayBeReleasedWithoutAStopWhateverItIsDoing) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> make;
    bool holds_port;  // the receiver holds the adapter's port when released
  };
  const Case cases[] = {
      {"never opened", [](Rig&) {}, false},
      {"open, not watched",
       [](Rig& g) {
         g.adapter.plug();
         ASSERT_TRUE(g.receiver->open());
       },
       true},
      {"watching an idle port",
       [](Rig& g) {
         g.adapter.plug();
         ASSERT_TRUE(g.receiver->open());
         ASSERT_TRUE(g.receiver->watch(g.wake()));
       },
       true},
      {"the watcher waiting for a pass",
       [](Rig& g) {
         g.adapter.plug();
         ASSERT_TRUE(g.receiver->open());
         ASSERT_TRUE(g.receiver->watch(g.wake()));
         g.adapter.pty->send("G03");
         ASSERT_TRUE(eventually([&] { return g.wakes == 1; }));
       },
       true},
      {"retrying a missing port", [](Rig& g) { ASSERT_TRUE(g.receiver->watch(g.wake())); }, false},
      {"a port the retry opened and nobody took",
       [](Rig& g) {
         ASSERT_TRUE(g.receiver->watch(g.wake()));
         g.adapter.plug();
         ASSERT_TRUE(eventually([&] { return g.wakes == 1; }));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.make(rig);
    if (c.holds_port) {
      EXPECT_FALSE(rig.adapter.released());
    }
    const auto t0 = Clock::now();
    rig.receiver.reset();
    EXPECT_LT(Clock::now() - t0, 5s);
    if (c.holds_port) {
      EXPECT_TRUE(rig.adapter.released()) << "the port is closed";
    }
  }
}

}  // namespace
