/*
 * Measures drive C: and words the result in Chinese. A failed query leaves the sizes at 0 and the
 * reason in the status, so disk_report_lines checks the status before it prints numbers.
 * free_space_sentence gets a bare number and cannot tell a failed measurement from a full drive.
 */
#include "reports/disk_report.h"

#include <cstdint>
#include <cstdio>

#include "core/state.h"

namespace {
constexpr double kGiB = 1073741824.0;

// The largest 64-bit byte count comes to 17179869184.00, 14 characters, which fits the buffer.
std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}
}  // namespace

DiskSpace measure_drive_c(AppState& st) {
  DiskSpace out;
  DriveSpace space;
  if (out.status = drive_space(st.desk, "C:", space); !out.status) return out;
  // A file system never reports more free than total, but a wrapped unsigned
  // difference would show exabytes used if one did.
  const std::uint64_t used_bytes = space.total > space.free ? space.total - space.free : 0;
  out.total_gib = static_cast<double>(space.total) / kGiB;
  out.free_gib = static_cast<double>(space.free) / kGiB;
  out.used_gib = static_cast<double>(used_bytes) / kGiB;
  return out;
}

std::string disk_report_lines(const DiskSpace& space) {
  if (!space.status) return "無法取得 C 碟空間: " + space.status.message;
  return "C 碟總容量: " + two_decimals(space.total_gib) + " GB\n" +
         "C 碟剩餘空間: " + two_decimals(space.free_gib) + " GB\n" +
         "已使用空間: " + two_decimals(space.used_gib) + " GB";
}

std::string free_space_sentence(double free_gib) {
  return "C碟剩餘空間: " + two_decimals(free_gib) + " G B";
}
