// Errors from the operating system: the kind its code means, and the
// system's words after the context that names what was tried on what.
#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(OsError, TheCodeGivesTheKindAndTheContextLeadsTheMessage) {
  using Kind = Status::Kind;
  const struct {
    const char* context;
    int err;
    Kind kind;
    std::string message;
  } cases[] = {
      {"could not open port /dev/ttyUSB9", ENOENT, Kind::not_found,
       "could not open port /dev/ttyUSB9: No such file or directory"},
      // An adapter unplugged: the device node is still there, the device not.
      {"could not open port /dev/ttyUSB9", ENXIO, Kind::not_found,
       "could not open port /dev/ttyUSB9: No such device or address"},
      {"meru.log", ENOTDIR, Kind::not_found, "meru.log: Not a directory"},
      {"cannot write meru.log", ENOSPC, Kind::outside_failure,
       "cannot write meru.log: No space left on device"},
      {"/dev/uinput", EACCES, Kind::outside_failure, "/dev/uinput: Permission denied"},
      {"no session bus", ENOSYS, Kind::unsupported, "no session bus: Function not implemented"},
      {"no session bus", EOPNOTSUPP, Kind::unsupported, "no session bus: Operation not supported"},
      {"could not configure port /dev/ttyS0", EINVAL, Kind::bad_input,
       "could not configure port /dev/ttyS0: Invalid argument"},
      {"cannot watch commands.toml", ECANCELED, Kind::stopped,
       "cannot watch commands.toml: Operation canceled"},
      // No context: the system's words alone, for a longer sentence.
      {"", ENOENT, Kind::not_found, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Status s = os_error(c.context, c.err);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.message, c.message);
  }
}

}  // namespace
