/*
 * Turns key names into kernel key events and passes them to a uinput keyboard through the two
 * functions of a UinputPort. uinput_start has to succeed before uinput_press_keys, because create
 * opens the descriptor that write uses. A press looks up each name before it writes anything, so
 * an unknown name sends no events at all.
 */
#include "desktop/linux/uinput_keys.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/os_error.h"
#include "desktop/linux/key_table.h"

namespace {

// The open device; closing it removes the keyboard again.
struct Device {
  int fd = -1;
  ~Device() {
    if (fd < 0) return;
    ioctl(fd, UI_DEV_DESTROY);
    ::close(fd);
  }
};

}  // namespace

int uinput_code_of(const std::string& name) {
  const LinuxKey* k = linux_key(name);
  return k ? k->code : 0;
}

UinputPort uinput_device() {
  // Both closures hold this pointer, so the descriptor opened by create is the one write uses, and
  // ~Device runs when the last closure is gone.
  auto dev = std::make_shared<Device>();
  UinputPort port;
  port.create = [dev](const std::vector<int>& codes) {
    dev->fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (dev->fd < 0) return os_error("/dev/uinput", errno);
    // Event type and key codes must be declared before UI_DEV_CREATE. After a failure `ok` skips
    // the remaining ioctls, so errno still belongs to the one that failed.
    bool ok = ioctl(dev->fd, UI_SET_EVBIT, EV_KEY) == 0;
    for (int code : codes) ok = ok && ioctl(dev->fd, UI_SET_KEYBIT, code) == 0;
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strncpy(setup.name, "MERU keys", UINPUT_MAX_NAME_SIZE - 1);
    ok = ok && ioctl(dev->fd, UI_DEV_SETUP, &setup) == 0 && ioctl(dev->fd, UI_DEV_CREATE) == 0;
    if (!ok) {
      Status s = os_error("/dev/uinput: cannot make the keyboard", errno);
      ::close(dev->fd);
      // Keeps ~Device from closing the same number again.
      dev->fd = -1;
      return s;
    }
    return Status::Ok();
  };
  port.write = [dev](const std::vector<InputEvent>& events) {
    std::vector<input_event> raw(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      raw[i].type = static_cast<__u16>(events[i].type);
      raw[i].code = static_cast<__u16>(events[i].code);
      raw[i].value = events[i].value;
    }
    const std::size_t bytes = raw.size() * sizeof(input_event);
    const ssize_t n = ::write(dev->fd, raw.data(), bytes);
    if (n < 0) return os_error("/dev/uinput", errno);
    if (n != static_cast<ssize_t>(bytes)) return Status::Error("/dev/uinput: a short write");
    return Status::Ok();
  };
  return port;
}

Status uinput_start(const UinputPort& port) {
  std::vector<int> codes;
  for (const LinuxKey& k : kLinuxKeys) codes.push_back(k.code);
  return port.create(codes);
}

Status uinput_press_keys(const UinputPort& port, const std::vector<std::string>& names,
                         const std::string& op) {
  if (names.empty()) return Status::Error(op + ": no key given");
  std::vector<int> codes;
  for (const std::string& name : names) {
    const int code = uinput_code_of(name);
    // 0 is free to mean "unknown" because the kernel reserves code 0.
    if (code == 0) return Status::Error(op + ": unknown key name \"" + name + "\"");
    codes.push_back(code);
  }
  // Each key adds four events: for A, B that is A down, B down, B up, A up, each with its report,
  // eight in all.
  std::vector<InputEvent> events;
  const InputEvent report{EV_SYN, SYN_REPORT, 0};
  for (int code : codes) {
    events.push_back({EV_KEY, code, 1});
    events.push_back(report);
  }
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    events.push_back({EV_KEY, *it, 0});
    events.push_back(report);
  }
  if (Status s = port.write(events); !s) return Status::Error(op + ": " + s.message);
  return Status::Ok();
}
