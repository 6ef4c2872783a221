#pragma once
// MP3 encoding of synthesised speech with the LAME library, into memory.
#include <cstdint>
#include <vector>

#include "app/status.h"
#include "speech/tts.h"

// Encodes the mono samples at their own rate (no resampling) as a complete
// MP3 stream, with an Info header so that decoders can drop the encoder's
// padding. Fails for a rate MP3 cannot carry or an encoder error.
Status encode_mp3(const SpeechAudio& audio, std::vector<std::uint8_t>& mp3);
