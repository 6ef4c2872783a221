#pragma once
// Reading the CLIPBOARD selection as UTF-8 text. (Setting it is the
// selection owner's job: x_selection.h.)
#include <string>

#include "base/status.h"
#include "desktop/linux/x_selection.h"
#include "desktop/linux/x_session.h"

// Reads the clipboard's text from whichever program owns it (`ours` when it
// is this one), waiting at most one second for each answer. Empty when the
// clipboard holds no text.
Status x_clipboard_get(XSession& x, const XSelection& ours, std::string& text);
