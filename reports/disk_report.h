#pragma once
// The free space of drive C:.
#include <string>

struct AppState;

// Measures drive C:, sets st.free_space_gib to its free space in units of 2^30 bytes and
// returns the three report lines. When the drive cannot be queried it
// returns one line that says so and leaves st.free_space_gib unchanged.
std::string disk_report(AppState& st);

// The spoken sentence "C碟剩餘空間: {free_space_gib:.2f} G B" for the last report.
std::string free_space_sentence(const AppState& st);
