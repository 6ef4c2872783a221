#pragma once
// The phone remote's side of the commands: the buttons the page offers,
// made from the button rows in force, and the presses its phones sent,
// run as the receiver's chunks are.
#include <vector>

#include "remote/phone_events.h"

struct AppState;
struct CommandTables;

// One button per token of the button rows, in table order; its label names
// the verbs its rows run, as the window's 指令 row does ("報時").
std::vector<PhoneButton> phone_buttons(const CommandTables& tables);

// Between commands: hands the page the buttons of the rows in force when
// they changed (a reload of the commands file).
void phone_follow_commands(AppState& st);

// The token stage's part for phones: the oldest press one sent. A button is
// logged as a receiver's chunk is (b'G00') and runs exactly that token's
// rows; the listen button runs the timed capture, as the tray's 立即聆聽.
// One press a pass; the loop is woken again while more wait.
void run_phone_press(AppState& st);
