#pragma once
// MP3 encoding of synthesised speech with the LAME library, into memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/status.h"
#include "speech/tts.h"

// Encodes the mono samples at their own rate (no resampling) as a complete
// MP3 stream, with an Info header so that decoders can drop the encoder's
// padding. Fails for a rate MP3 cannot carry or an encoder error.
Status encode_mp3(const SpeechAudio& audio, std::vector<std::uint8_t>& mp3);

// The same while the samples are still being made: a worker thread encodes
// each block as it is fed, so encoding overlaps synthesis instead of
// following it (for a long sentence the two take about as long each).
struct Mp3Stream;
Status mp3_stream_start(int rate, std::shared_ptr<Mp3Stream>& out);
// Hands a block to the encoder; returns at once.
void mp3_stream_feed(Mp3Stream& s, const std::int16_t* samples, std::size_t count);
// Samples fed so far.
std::size_t mp3_stream_fed(const Mp3Stream& s);
// Waits for the encoder and gives the whole stream, once. A stream dropped
// without finishing stops its worker, which leaves the rest unencoded.
Status mp3_stream_finish(Mp3Stream& s, std::vector<std::uint8_t>& mp3);
