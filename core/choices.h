#pragma once
// The settings that take one of a fixed set of words: the values each one
// holds and the words of meru.toml that name them. The loader turns the
// word into its value once (core/settings.cpp); everything else reads the
// value. desktop.keys is the desktop's (desktop/key_backend.h), since the
// desktop reads it.
#include "base/choice.h"
#include "desktop/key_backend.h"

// listening.mode: hands-free listening from start-up on, or captures only.
enum class ListenMode { Off, Wake, Always };
inline constexpr Choice<ListenMode> kListenModes[] = {
    {"off", ListenMode::Off},
    {"wake", ListenMode::Wake},
    {"always", ListenMode::Always},
};

// recognition.service: "auto" is settled into local or google once, at
// start-up (speech/recognition_service.h).
enum class RecognitionService { Auto, Local, Google, Openai };
inline constexpr Choice<RecognitionService> kRecognitionServices[] = {
    {"auto", RecognitionService::Auto},
    {"local", RecognitionService::Local},
    {"google", RecognitionService::Google},
    {"openai", RecognitionService::Openai},
};

// recognition.match: a phrase row runs on its phrase as written, or on the
// phrase the text sounds nearest to when that is clear.
enum class PhraseMatch { Exact, Near };
inline constexpr Choice<PhraseMatch> kPhraseMatches[] = {
    {"exact", PhraseMatch::Exact},
    {"near", PhraseMatch::Near},
};

// desktop.notify: which news becomes a desktop notification: none, the
// failures (a failed step, the receiver lost and back), or also what was
// heard and what ran.
enum class NotifyLevel { Off, Errors, All };
inline constexpr Choice<NotifyLevel> kNotifyLevels[] = {
    {"off", NotifyLevel::Off},
    {"errors", NotifyLevel::Errors},
    {"all", NotifyLevel::All},
};
