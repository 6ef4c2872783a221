#pragma once
// The serial port of the remote receiver: a thin layer over the platform's
// serial API (termios on POSIX, remote/posix/; the Windows layer lives in
// remote/windows/). Every call returns at once unless stated. Failures come
// back as a Status whose message names the port and carries the system's
// error text; nothing here logs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

// A port as serial_open fills it; serial_close puts the handle back to -1.
struct SerialPort {
  std::intptr_t handle = -1;    // file descriptor (POSIX) or HANDLE (Windows)
  std::string name;             // as given to serial_open
  int read_timeout_ms = 2000;   // longest wait of serial_read for bytes not yet there
  int write_timeout_ms = 2000;  // longest wait of serial_write for room in the output buffer
  std::string saved;  // the port's own settings before the open (termios, DCB), put back at close
};

// Opens the port `name` (a device path such as /dev/ttyUSB0 on POSIX) with
// `baud` baud, 8 data bits, no parity, 1 stop bit, no flow control, raw
// bytes both ways, read time-out 2 s. Input that was waiting before the open
// is discarded; the port's settings are saved, and serial_close puts them
// back. A terminal of this very process (its controlling terminal or its
// standard input or output) is refused: taking it over would leave the
// user's terminal raw and feed what they type to the token table. On
// failure `out` is untouched, and the kind says why: bad_input when the
// request itself is wrong (a speed the platform lacks, a NUL in the name),
// refused for the program's own terminal, outside_failure when the system
// refused the port (no such device, permission, busy, not a terminal, ...).
Status serial_open(const std::string& name, int baud, SerialPort& out);

// How many received bytes wait in the port's input buffer. Fails when the
// line has hung up (receiver unplugged, the other end of a pseudo-terminal
// closed) or the port no longer answers.
Status serial_waiting(const SerialPort& port, std::size_t& n);

// Reads up to `n` bytes into `out` (replacing its content). Bytes already
// waiting come back at once; for the rest it waits at most the port's read
// time-out, so `out` may come back shorter than `n`.
Status serial_read(const SerialPort& port, std::size_t n, std::string& out);

// Writes all of `bytes`, waiting at most the port's write time-out for room.
Status serial_write(const SerialPort& port, std::string_view bytes);

// Puts the port's saved settings back and closes it; safe on a port that is
// already closed.
void serial_close(SerialPort& port);

// Where this platform's users find the receiver's port name, as one line
// to follow the Device Manager hint; empty where that hint says it all.
std::string serial_port_hint();
