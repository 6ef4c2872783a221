#pragma once
// The CLIPBOARD selection as UTF-8 text.
#include <string>

#include "base/status.h"
#include "desktop/linux/x_session.h"

// Takes the clipboard with `text`. It is served (as UTF8_STRING, STRING,
// TEXT; TARGETS and TIMESTAMP) during every wait of the session until
// another program takes the clipboard.
Status x_clipboard_set(XSession& x, const std::string& text);

// Reads the clipboard's text from whichever program owns it, waiting at
// most one second for its answer. Empty when the clipboard holds no text.
Status x_clipboard_get(XSession& x, std::string& text);
