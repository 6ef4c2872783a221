#pragma once
// Hands-free listening as the main loop sees it: starting and stopping the
// listener, the `listening` verb, and what becomes of each text it heard.
// The console lines of a change are exactly 聆聽：醒著, 聆聽：休眠 and
// 聆聽：關閉, each with a tone of its own for waking and sleeping.
#include "speech/hands_free_state.h"

struct AppState;

// Starts the listener as listening.mode says; "off" does nothing.
void listening_begin(AppState& st);
// The `listening` verb: wake, sleep, off or toggle.
void listening_switch(AppState& st, HandsFreeInput in);
// Runs what the listener heard since the last pass; called by the main loop
// every pass (the listener wakes it).
void run_heard(AppState& st);
// What becomes of one answer of the recogniser (run_heard's step for each
// utterance): a wake or sleep phrase switches, awake a text runs its rows or
// is only shown and logged; noise, MERU's own words and, asleep, anything
// but a wake phrase are nothing.
struct Recognition;
void hear_answer(AppState& st, const Recognition& answer);
// Stops the listener; the microphone is closed afterwards (shutdown).
void listening_end(AppState& st);
