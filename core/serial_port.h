#pragma once
// The open serial port of the remote receiver, as AppState holds it; the
// calls that open, read and close it are remote/serial.h.
#include <cstdint>
#include <string>

struct SerialPort {
  std::intptr_t handle = -1;    // file descriptor (POSIX) or HANDLE (Windows)
  std::string name;             // as given to serial_open
  int read_timeout_ms = 2000;   // longest wait of serial_read for bytes not yet there
  int write_timeout_ms = 2000;  // longest wait of serial_write for room in the output buffer
  std::string saved;  // the port's own settings before the open (termios, DCB), put back at close
};
