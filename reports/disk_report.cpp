#include "reports/disk_report.h"

#include <cstdint>
#include <cstdio>

#include "core/state.h"

namespace {
constexpr double kGiB = 1073741824.0;

std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}
}  // namespace

std::string disk_report(AppState& st) {
  DriveSpace space;
  if (Status s = drive_space(st, "C:", space); !s) return "無法取得 C 碟空間: " + s.message;
  const double total = static_cast<double>(space.total) / kGiB;
  const double free = static_cast<double>(space.free) / kGiB;
  // A file system never reports more free than total, but a wrapped unsigned
  // difference would show exabytes used if one did.
  const std::uint64_t used_bytes = space.total > space.free ? space.total - space.free : 0;
  const double used = static_cast<double>(used_bytes) / kGiB;
  st.free_space_gib = free;
  return "C 碟總容量: " + two_decimals(total) + " GB\n" + "C 碟剩餘空間: " + two_decimals(free) +
         " GB\n" + "已使用空間: " + two_decimals(used) + " GB";
}

std::string free_space_sentence(const AppState& st) {
  return "C碟剩餘空間: " + two_decimals(st.free_space_gib) + " G B";
}
