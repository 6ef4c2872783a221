#pragma once
// The delay between MERU's playback and the microphone hearing it, measured
// by cross-correlating what was played with what was heard: the output
// buffers, the room and the input buffers together, whatever they are.
#include <cstddef>
#include <cstdint>
#include <optional>

// Where the echo of `reference` lies in `mic` (`count` samples): `reference`
// holds `max_lag` samples more, before the ones that line up with `mic`
// without delay, so that mic[i] hears reference[max_lag + i - lag]. Returns
// the lag in samples, or nothing when no lag stands out (too little sound,
// or none of it came back).
std::optional<std::size_t> echo_delay(const std::int16_t* mic, std::size_t count,
                                      const std::int16_t* reference, std::size_t max_lag);
