#pragma once
// Keys through a keyboard device of the kernel's (/dev/uinput): the last
// resort where neither the compositor nor the desktop's portal takes keys.
// Every program of the seat would be able to type through such a device, so
// the package does not open /dev/uinput to the user (README says how to).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

// One event as the kernel takes it: type (EV_KEY, EV_SYN), code, value.
struct InputEvent {
  int type, code, value;
  bool operator==(const InputEvent&) const = default;
};

// Where the events go: the kernel's device, or a recorder in tests.
struct UinputPort {
  // Makes the keyboard device, able to send these key codes.
  std::function<Status(const std::vector<int>& codes)> create;
  // Writes the events in one go.
  std::function<Status(const std::vector<InputEvent>& events)> write;
};

// The port of /dev/uinput; its device goes with the last copy of the port.
UinputPort uinput_device();

// The kernel's key code of a key name of desktop/keys.h; 0 for other names.
int uinput_code_of(const std::string& name);

// The device with every key of desktop/keys.h.
Status uinput_start(const UinputPort& port);

// Presses the named keys in order and releases them in reverse, each change
// followed by a report, as a keyboard does. `op` names it in errors.
Status uinput_press_keys(const UinputPort& port, const std::vector<std::string>& names,
                         const std::string& op);
