#pragma once
// The page a phone loads from the phone remote's server (GET /): one HTML
// file with its style and script inline, no framework, made from
// remote/phone_page.html and compiled into the binary, so MERU serves it
// without any file beside it. It pairs with the code in its address's
// fragment (#c=CODE) through POST /api/pair, keeps the token in the
// browser's storage, shows the remote's buttons and what MERU hears and runs
// from GET /api/events, and sends presses through POST /api/button and
// POST /api/listen.
#include <string_view>

std::string_view phone_page();
