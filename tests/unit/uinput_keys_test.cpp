// Keys through the kernel's keyboard device, with a port that records what
// would be written to /dev/uinput (which this machine does not have).
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "desktop/keys.h"
#include "desktop/linux/uinput_keys.h"

namespace {

// The port's two functions capture this, so a Recorder must stay alive and in place while a port
// made from it is in use.
struct Recorder {
  std::vector<int> created;
  std::vector<InputEvent> written;
  bool fail_write = false;
  UinputPort port() {
    return {[this](const std::vector<int>& codes) {
              created = codes;
              return Status::Ok();
            },
            [this](const std::vector<InputEvent>& events) {
              // Fails before anything is recorded, so written holds just the events of writes that
              // succeeded.
              if (fail_write) return Status::Error("/dev/uinput: No space left on device");
              written.insert(written.end(), events.begin(), events.end());
              return Status::Ok();
            }};
  }
};

// Closes a group of events: the input layer hands readers what came before it as one change.
constexpr InputEvent kReport{EV_SYN, SYN_REPORT, 0};

TEST(UinputKeys, TheDeviceCanSendEveryKeyName) {
  Recorder rec;
  ASSERT_TRUE(uinput_start(rec.port()).ok());
  // The count alone would accept wrong codes, so each name's code is also looked up in the list; 0
  // is KEY_RESERVED, not a key.
  ASSERT_EQ(rec.created.size(), kKeyNames.size());
  for (std::string_view name : kKeyNames) {
    const int code = uinput_code_of(std::string(name));
    EXPECT_NE(code, 0) << name;
    EXPECT_NE(std::find(rec.created.begin(), rec.created.end(), code), rec.created.end()) << name;
  }
}

TEST(UinputKeys, ChordPressesInOrderAndReleasesInReverseEachWithAReport) {
  Recorder rec;
  ASSERT_TRUE(uinput_press_keys(rec.port(), {"ctrl", "v"}, "press_hotkey ctrl+v").ok());
  // Value 1 is a press and 0 a release. Two keys give four changes, each followed by its report:
  // eight events, with the left Ctrl held around V.
  EXPECT_EQ(rec.written, (std::vector<InputEvent>{{EV_KEY, KEY_LEFTCTRL, 1},
                                                  kReport,
                                                  {EV_KEY, KEY_V, 1},
                                                  kReport,
                                                  {EV_KEY, KEY_V, 0},
                                                  kReport,
                                                  {EV_KEY, KEY_LEFTCTRL, 0},
                                                  kReport}));
}

TEST(UinputKeys, RefusalsAndFailuresNameTheOperation) {
  Recorder rec;
  // The first name is valid and the second is not, so this passes only if every name is resolved
  // before the first write.
  Status s = uinput_press_keys(rec.port(), {"ctrl", "enter"}, "press_hotkey ctrl+enter");
  EXPECT_EQ(s.message, "press_hotkey ctrl+enter: unknown key name \"enter\"");
  EXPECT_TRUE(rec.written.empty()) << "half a chord was sent";
  rec.fail_write = true;
  s = uinput_press_keys(rec.port(), {"F5"}, "press_key F5");
  EXPECT_EQ(s.message, "press_key F5: /dev/uinput: No space left on device");
}

// This machine has no /dev/uinput (or not one this user may write): the
// real port says which file and why.
TEST(UinputKeys, TheRealDeviceSaysWhyItCannotStart) {
  // On a writable device the start could succeed and create a real keyboard, so the failure is
  // tested only without access.
  if (access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput is writable here";
  Status s = uinput_start(uinput_device());
  EXPECT_FALSE(s.ok());
  // rfind from position 0 matches only a prefix; the reason after it depends on the machine.
  EXPECT_EQ(s.message.rfind("/dev/uinput: ", 0), 0u) << s.message;
}

}  // namespace
