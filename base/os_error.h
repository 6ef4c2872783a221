#pragma once
// A failed call into the operating system as a Status: what was tried on
// what, the system's own words for why, and the kind its error code means,
// so that callers branch on the kind (a file or device that is not there, an
// operation the system lacks) and never on numbers or words. One place per
// code space turns codes into kinds: here the C library's errno (POSIX
// calls, and the C library's file functions on every platform); Windows'
// own codes (GetLastError) in base/windows/win_text.h.
#include <string_view>

#include "base/status.h"

// "CONTEXT: TEXT" ("cannot write meru.log: No space left on device"), or
// TEXT alone when `context` is empty, for a caller that words the reason
// into a longer sentence. The kind: not_found for a missing file, folder or
// device; unsupported for an operation the system or the device lacks;
// bad_input for a request the system calls invalid; stopped for a cancelled
// one; outside_failure for every other. `err` is never 0 here.
Status os_error(std::string_view context, int err);
