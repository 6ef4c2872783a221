// The microphone's choice of device and its way back after an unplug,
// through stand-in devices that come and go (SDL's disk driver has one
// device that never goes); and the --list-audio listing.
#include <gtest/gtest.h>

#include <mutex>

#include "app/audio_list.h"
#include "speech/microphone.h"

namespace {

using Lines = std::vector<std::string>;

// Devices the test plugs in and pulls out; the one open records what the
// test feeds it.
struct FakeDevices {
  // The device hooks, plug and unplug take this lock, because the unplug test inspects callback
  // and opened from its feeder thread while the microphone calls the hooks.
  std::mutex mu;
  Lines listed = {"Built-in", "USB Mic"};
  Lines opened;  // each open's name, "" for the default
  unsigned open_id = 0;
  // Cleared by unplug and set again only by an open, so plugging the name back in is not enough:
  // the microphone has to reopen the device.
  bool running = true;
  void (*callback)(void*, unsigned char*, int) = nullptr;
  void* userdata = nullptr;

  // The hooks keep a pointer to this object, so it must outlive the microphone built on them; the
  // tests declare it first for that reason.
  CaptureDevices devices() {
    CaptureDevices d;
    d.names = [this] {
      std::lock_guard<std::mutex> lock(mu);
      return listed;
    };
    d.open = [this](const std::string& name, void (*cb)(void*, unsigned char*, int), void* data,
                    std::string&) {
      std::lock_guard<std::mutex> lock(mu);
      opened.push_back(name);
      callback = cb;
      userdata = data;
      running = true;
      // Counting up before returning makes the first id 1, since SDL uses 0 for an open that
      // failed.
      return ++open_id;
    };
    d.running = [this](unsigned) {
      std::lock_guard<std::mutex> lock(mu);
      return running;
    };
    d.close = [this](unsigned) {
      std::lock_guard<std::mutex> lock(mu);
      callback = nullptr;
    };
    return d;
  }
  // SDL's audio thread handing over one period of `value`.
  void feed(std::size_t count, std::int16_t value) {
    // Works only while a device is open, as close clears the callback. The callback's length is in
    // bytes: 960 samples are passed as 1920.
    std::vector<std::int16_t> samples(count, value);
    callback(userdata, reinterpret_cast<unsigned char*>(samples.data()),
             static_cast<int>(count * sizeof(std::int16_t)));
  }
  void unplug(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu);
    // The name goes and the device stops under one lock, so the microphone cannot find it stopped
    // yet still listed.
    std::erase(listed, name);
    running = false;
  }
  void plug(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu);
    listed.push_back(name);
  }
};

struct News {
  Lines told;
  MicNewsFn fn() {
    return [this](const MicNews& n) {
      const char* kind = n.kind == MicNews::Missing ? "missing"
                         : n.kind == MicNews::Lost  ? "lost"
                                                    : "back";
      told.push_back(std::string(kind) + " " + n.device);
    };
  }
};

TEST(Microphone, OpensTheChosenDeviceOrTheDefaultOneWhenItIsNotThere) {
  const struct {
    const char* chosen;
    const char* opened;
    Lines told;
  } cases[] = {
      {"", "", {}},
      {"USB Mic", "USB Mic", {}},
      {"Headset", "", {"missing Headset"}},
  };
  for (const auto& c : cases) {
    FakeDevices fake;
    News news;
    Microphone mic = sdl_microphone(c.chosen, news.fn(), fake.devices());
    // Checked before the first open: a chosen device that is not listed is reported when the
    // microphone is made.
    EXPECT_EQ(news.told, c.told) << "said at once: " << c.chosen;
    ASSERT_TRUE(mic.open()) << c.chosen;
    mic.close();
    ASSERT_TRUE(mic.open()) << c.chosen;
    // Both opens must make the same choice. "Headset" is not listed, so the default is opened
    // twice under the empty name.
    EXPECT_EQ(fake.opened, (Lines{c.opened, c.opened})) << c.chosen;
    EXPECT_EQ(news.told, c.told) << "said once, not at every open: " << c.chosen;
    mic.close();
  }
}

TEST(Microphone, AnUnpluggedDeviceReadsAsSilenceUntilItIsBackAndThenRecordsAgain) {
  FakeDevices fake;
  News news;
  Microphone mic = sdl_microphone("USB Mic", news.fn(), fake.devices());
  ASSERT_TRUE(mic.open());
  Pcm16 chunk;
  fake.feed(960, 100);
  ASSERT_TRUE(mic.read(chunk, 960));
  EXPECT_EQ(chunk.front(), 100);

  fake.unplug("USB Mic");
  ASSERT_TRUE(mic.read(chunk, 960)) << "an unplug is no failure";
  EXPECT_EQ(chunk, Pcm16(960, 0));
  ASSERT_TRUE(mic.read(chunk, 960));
  EXPECT_EQ(chunk, Pcm16(960, 0));
  EXPECT_EQ(news.told, Lines{"lost USB Mic"});
  EXPECT_EQ(fake.opened, Lines{"USB Mic"}) << "not opened while it is not listed";

  fake.plug("USB Mic");
  std::thread feeder([&] {
    // Once it is open again, its audio arrives.
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(fake.mu);
        // Feeding has to wait for the second open, because the callback is null from the close
        // until then.
        if (fake.callback && fake.opened.size() == 2) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fake.feed(960, 7);
  });
  Status s = mic.read(chunk, 960);
  // The read that reopens the device may still return silence, so one more read is allowed to
  // collect the 7s.
  if (chunk.front() == 0) s = mic.read(chunk, 960);  // the read that found it back
  feeder.join();
  ASSERT_TRUE(s);
  EXPECT_EQ(chunk.front(), 7);
  EXPECT_EQ(news.told, (Lines{"lost USB Mic", "back USB Mic"}));
  EXPECT_EQ(fake.opened, (Lines{"USB Mic", "USB Mic"}));
  mic.close();
}

TEST(ListAudio, NamesEachDeviceAsTheSettingsTakeIt) {
  // Quotes and backslashes in a name come out escaped, so C:\mic is listed with two backslashes,
  // and an empty device list still gets a line of its own.
  EXPECT_EQ(audio_list_text({"USB \"Pro\" Mic", "C:\\mic"}, {}),
            "錄音裝置（audio.microphone）：\n"
            "  \"USB \\\"Pro\\\" Mic\"\n"
            "  \"C:\\\\mic\"\n"
            "播放裝置（audio.speaker）：\n"
            "  （沒有）\n");
}

}  // namespace
