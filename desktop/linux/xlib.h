#pragma once
// Every Xlib header the backend uses, in one place. Xlib defines `Status` as
// a macro, which would replace the system's own Status type in any file
// that includes both, so the macro is dropped once all X headers are in.
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#undef Status
