#pragma once
// The Windows clipboard's text (CF_UNICODETEXT). The system keeps the text
// once it is set, also after this program ends.
#include <string>

#include "base/status.h"

// `owner` is a window of this process: the clipboard needs one to set data.
Status win_clipboard_set(void* owner, const std::string& text);
Status win_clipboard_get(void* owner, std::string& text);
