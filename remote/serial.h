#pragma once
// The serial port of the remote receiver: a thin layer over the platform's
// serial API (termios on POSIX). Every call returns at once unless stated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/status.h"

struct SerialPort {
  std::intptr_t handle = -1;  // file descriptor (POSIX) or HANDLE (Windows)
  std::string name;           // as given to serial_open
};

// Closes the port; safe on a port that is already closed.
void serial_close(SerialPort& port);
