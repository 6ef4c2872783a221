#pragma once
// Hands-free listening as the main loop sees it: starting and stopping it,
// the `listening` verb, the main loop's stage that takes what it heard, and
// on_heard's part for it. The console lines of a change are exactly
// 聆聽：醒著, 聆聽：休眠 and 聆聽：關閉, each with a tone of its own for waking
// and sleeping.
#include "speech/hands_free_state.h"

struct AppState;
struct Heard;

// Starts listening as listening.mode says; "off" does nothing.
void listening_begin(AppState& st);
// The `listening` verb: wake, sleep, off or toggle.
void listening_switch(AppState& st, HandsFreeInput in);
// Takes what hands-free listening heard since the last pass and hands each
// result to on_heard; called by the main loop every pass (the voice input
// wakes it).
void run_hands_free(AppState& st);
// on_heard's part for HeardHow::HandsFree (commands/voice.h says what it
// does); call on_heard.
void listening_heard(AppState& st, const Heard& heard);
// Stops the voice input and with it listening; the microphone is closed
// afterwards (shutdown, before the media layer closes).
void listening_end(AppState& st);
