#include <unistd.h>

#include "remote/serial.h"

void serial_close(SerialPort& port) {
  if (port.handle >= 0) ::close(static_cast<int>(port.handle));
  port.handle = -1;
}
