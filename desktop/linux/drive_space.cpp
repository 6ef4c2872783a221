#include "desktop/linux/drive_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "base/os_error.h"

Status statvfs_drive_space(const std::string& drive, const std::string& drive_c_path,
                           DriveSpace& out) {
  if (drive != "C:" && drive != "c:")
    return Status::Error("drive_space \"" + drive + "\": only drive C: exists here");
  struct statvfs fs;
  if (statvfs(drive_c_path.c_str(), &fs) != 0)
    return os_error("drive_space C: (" + drive_c_path + ")", errno);
  out.total = std::uint64_t(fs.f_blocks) * fs.f_frsize;
  out.free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
  // Blocks reserved for the superuser count as used, so free never exceeds total.
  out.used = out.total >= out.free ? out.total - out.free : 0;
  return Status::Ok();
}
