#pragma once
// meru --list-audio: the recording and playback devices SDL sees, each name
// written as meru.toml's audio.microphone and audio.speaker take it.
#include <string>
#include <vector>

// The listing: a heading per kind, then one quoted name a line.
std::string audio_list_text(const std::vector<std::string>& capture,
                            const std::vector<std::string>& playback);

// Prints the listing of this computer's devices; returns the exit status.
int list_audio();
