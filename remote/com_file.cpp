#include "remote/com_file.h"

#include <cerrno>
#include <cstring>

#include "base/small_file.h"
#include "base/utf8.h"

ComLine com_first_line(std::string_view bytes) {
  ComLine r;
  if (std::string err = utf8_error(bytes); !err.empty()) {
    r.error = std::move(err);
    return r;
  }
  r.ok = true;
  r.line = std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
  return r;
}

namespace {

// Why a failed open or read of com.txt names no port.
std::string com_errno_text(int err) {
  if (err == ENOENT) return "com.TXT not found";
  if (err == EACCES || err == EPERM) return "no access";
  return std::string("com error：") + std::strerror(err);
}

// The file's first line; what went wrong, or empty.
std::string take_port_name(ComFile& out) {
  // Only a regular file is read: a FIFO in its place would block start-up
  // and a device (a link to /dev/zero) would never end. Only the first line
  // counts, and a port name is short: what lies past the first
  // kComReadLimit bytes is never read.
  SmallFile file = read_file_start("com.txt", kComReadLimit + 1);
  if (file.missing) return com_errno_text(ENOENT);
  if (!file.status) {
    if (file.error != 0) return com_errno_text(file.error);
    return "com error：com.txt is not a regular file";
  }
  std::string& bytes = file.bytes;
  if (bytes.size() > kComReadLimit) {
    // Whole lines only, so a character cut by the limit is not taken for
    // invalid UTF-8.
    const std::size_t end = bytes.find_last_of("\r\n", kComReadLimit - 1);
    if (end == std::string::npos)
      return "com error：the first line of com.txt is longer than " +
             std::to_string(kComReadLimit) + " bytes";
    bytes.resize(end + 1);
  }
  ComLine line = com_first_line(bytes);
  if (!line.ok) return "com error：" + line.error;
  out.port = std::move(line.line);
  return {};
}

}  // namespace

ComFile read_com_file() {
  ComFile r;
  r.problem = take_port_name(r);
  return r;
}
