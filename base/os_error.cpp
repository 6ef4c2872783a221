#include "base/os_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

Status::Kind errno_kind(int err) {
  using Kind = Status::Kind;
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
      return Kind::not_found;
    case ENOSYS:
      return Kind::unsupported;
    case EINVAL:
    case ENAMETOOLONG:
      return Kind::bad_input;
    case ECANCELED:
      return Kind::stopped;
    default:
      // Two names of one number on some systems, so no case labels.
      if (err == ENOTSUP || err == EOPNOTSUPP) return Kind::unsupported;
      return Kind::outside_failure;
  }
}

}  // namespace

Status os_error(std::string_view context, int err) {
  std::string message(context);
  if (!message.empty()) message += ": ";
  message += std::strerror(err);
  return Status::Error(errno_kind(err), std::move(message));
}
