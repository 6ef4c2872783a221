#pragma once
// The free space of drive C:.
#include <string>

#include "base/status.h"

struct AppState;

// What one measurement of drive C: found, in units of 2^30 bytes, or why
// the drive could not be queried.
struct DiskSpace {
  Status status = Status::Ok();
  double total_gib = 0;
  double free_gib = 0;
  double used_gib = 0;  // total less free, never below 0
};
DiskSpace measure_drive_c(AppState& st);

// The three report lines of a measurement, or the one line that says why
// there is none.
std::string disk_report_lines(const DiskSpace& space);

// The spoken sentence "C碟剩餘空間: {free_gib:.2f} G B".
std::string free_space_sentence(double free_gib);
