#pragma once
// The tray icon and notifications of the running program (desktop/tray.h
// for the platform's part): it follows the activity reports from start-up
// on, appears once the main loop runs, and its menu's picks run in the
// main loop as commands: 立即聆聽 (a timed capture, as Space), 免持聆聽
// (hands-free on or off), 開啟視窗, 開啟指令檔 (commands.toml), 結束.
struct AppState;

// Starts following the activity reports (after status_area_install, which
// it passes every report on to).
void tray_follow_install(AppState& st);
// Opens the tray with what it has followed so far; desktop.notify says
// whether notifications are sent.
void tray_icon_open(AppState& st);
// The main loop's stage: logs the tray's note, runs its menu's picks in
// the order they came.
void run_tray_events(AppState& st);
// Removes the icon and stops its thread (shutdown).
void tray_icon_close(AppState& st);
