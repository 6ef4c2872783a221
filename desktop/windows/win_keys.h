#pragma once
// Synthetic key presses on Windows: SendInput with both the virtual key and
// its scan code, because programs that read scan codes (SDL among them)
// ignore events without one.
#include <string>
#include <vector>

#include "base/status.h"

// Presses the named keys (desktop/keys.h) in order and releases them in
// reverse, as one input sequence. `op` names the operation in errors.
Status send_keys(const std::vector<std::string>& names, const std::string& op);
