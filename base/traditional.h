#pragma once
// Simplified to Traditional Chinese characters, Taiwan standard (OpenCC's
// "s2tw" configuration). It converts characters only and keeps the words as
// written: "几点" -> "幾點", "打开" -> "打開", "吃" stays "吃". Vocabulary
// conversion (s2twp: "打开" -> "開啟", "视频" -> "影片") would replace what the
// user said by other words, so a phrase written as spoken would stop matching.
#include <string>
#include <string_view>

#include "base/status.h"

// `text` (UTF-8) in Traditional characters; bytes that are not UTF-8 come
// back as U+FFFD. Fails when OpenCC or its dictionaries cannot be loaded;
// `out` is then the text unchanged.
Status to_traditional(std::string_view text, std::string& out);
