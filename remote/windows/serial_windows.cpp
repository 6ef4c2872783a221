// The serial layer on Windows: a COM port opened for overlapped I/O, so the
// link watcher can wait for input on it while the main thread reads and
// writes with their own time-outs.
#include <windows.h>

#include <chrono>
#include <cstring>

#include "base/windows/win_text.h"
#include "remote/serial.h"

namespace {

HANDLE handle_of(const SerialPort& port) { return reinterpret_cast<HANDLE>(port.handle); }

bool is_open(const SerialPort& port) { return port.handle != -1 && port.handle != 0; }

// Milliseconds left until `deadline`, never negative.
DWORD left_ms(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// "COM7" becomes "\\.\COM7": the plain name reaches only COM1 to COM9.
std::wstring device_path(const std::string& name) {
  if (name.rfind("\\\\.\\", 0) == 0) return widen(name);
  return L"\\\\.\\" + widen(name);
}

// One overlapped transfer, waited for at most `ms`; cancelled on time-out.
// `done` is the count of bytes moved.
bool finish(HANDLE h, OVERLAPPED& ov, BOOL started, DWORD ms, DWORD& done, DWORD& err) {
  done = 0;
  err = 0;
  if (!started && GetLastError() != ERROR_IO_PENDING) {
    err = GetLastError();
    return false;
  }
  if (WaitForSingleObject(ov.hEvent, ms) != WAIT_OBJECT_0) {
    CancelIo(h);
  }
  if (!GetOverlappedResult(h, &ov, &done, TRUE)) {
    err = GetLastError();
    if (err == ERROR_OPERATION_ABORTED) err = 0;  // our own cancel at the time-out
    return err == 0;
  }
  return true;
}

struct Event {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Event() {
    if (h) CloseHandle(h);
  }
};

}  // namespace

Status serial_open(const std::string& name, int baud, SerialPort& out) {
  if (name.find('\0') != std::string::npos)
    return Status::Error(Status::Kind::bad_input,
                         "port name holds a NUL byte: " + name.substr(0, name.find('\0')));
  switch (baud) {
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
      break;
    default:
      return Status::Error(Status::Kind::bad_input,
                           "unsupported speed " + std::to_string(baud) + " for " + name);
  }

  HANDLE h = CreateFileW(device_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return os_error("could not open port " + name, GetLastError());
  auto fail = [&](const char* what) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return os_error(std::string(what) + " " + name, err);
  };

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return fail("could not configure port");
  const std::string saved(reinterpret_cast<const char*>(&dcb), sizeof dcb);
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  // No flow control of either kind; DTR and RTS stay raised, as most
  // USB-serial receivers expect.
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(h, &dcb)) return fail("could not configure port");
  // Reads return at once with what is there; serial_read waits itself.
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  if (!SetCommTimeouts(h, &t)) return fail("could not configure port");
  PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT);

  out.handle = reinterpret_cast<std::intptr_t>(h);
  out.name = name;
  out.saved = saved;
  return Status::Ok();
}

Status serial_waiting(const SerialPort& port, std::size_t& n) {
  n = 0;
  if (!is_open(port)) return Status::Error("port " + port.name + " is closed");
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(handle_of(port), &errors, &stat)) {
    const Status why = os_error("", GetLastError());
    return Status::Error(why.kind,
                         "port " + port.name + ": the line hung up (" + why.message + ")");
  }
  n = stat.cbInQue;
  return Status::Ok();
}

Status serial_read(const SerialPort& port, std::size_t n, std::string& out) {
  out.clear();
  if (!is_open(port)) return Status::Error("port " + port.name + " is closed");
  HANDLE h = handle_of(port);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(port.read_timeout_ms);
  Event ev;
  char buf[256];
  while (out.size() < n) {
    std::size_t want = std::min(sizeof buf, n - out.size());
    OVERLAPPED ov{};
    ov.hEvent = ev.h;
    ResetEvent(ev.h);
    DWORD got = 0, err = 0;
    BOOL started = ReadFile(h, buf, static_cast<DWORD>(want), nullptr, &ov);
    if (!finish(h, ov, started, left_ms(deadline), got, err))
      return os_error("could not read from port " + port.name, err);
    if (got > 0) {
      out.append(buf, got);
      continue;
    }
    DWORD left = left_ms(deadline);
    if (left == 0) break;
    // Nothing there yet: wait for the next byte in short slices, so the
    // time-out still returns every byte that came.
    Sleep(std::min<DWORD>(left, 10));
  }
  return Status::Ok();
}

Status serial_write(const SerialPort& port, std::string_view bytes) {
  if (!is_open(port)) return Status::Error("port " + port.name + " is closed");
  HANDLE h = handle_of(port);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(port.write_timeout_ms);
  Event ev;
  while (!bytes.empty()) {
    OVERLAPPED ov{};
    ov.hEvent = ev.h;
    ResetEvent(ev.h);
    DWORD put = 0, err = 0;
    BOOL started = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &ov);
    if (!finish(h, ov, started, left_ms(deadline), put, err))
      return os_error("could not write to port " + port.name, err);
    bytes.remove_prefix(put);
    if (!bytes.empty() && left_ms(deadline) == 0)
      return Status::Error("could not write to port " + port.name + ": timed out");
  }
  return Status::Ok();
}

void serial_close(SerialPort& port) {
  if (is_open(port)) {
    DCB before{};
    if (port.saved.size() == sizeof before) {
      std::memcpy(&before, port.saved.data(), sizeof before);
      SetCommState(handle_of(port), &before);
    }
    CloseHandle(handle_of(port));
  }
  port.handle = -1;
}

std::string serial_port_hint() { return {}; }
