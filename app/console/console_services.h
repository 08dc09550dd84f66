// The console's services that the kernel reaches through the core table.
#pragma once

#include <cstdarg>

#include "qor/qor_console.h"

extern "C" {

// Does nothing: rows outlive their objects.
void object_consolepurge(object *x);
void object_error_obtrusive_va(object *x, const char *fmt, va_list args);
// Redraws the watchpoints' marks on their cords and the displays of their
// messages (the debugger's tracing changed). 0.
long wiretap_redraw(void);
// The same, asked from any thread each time a traced message has run its
// course: done once on the main thread for however many were asked since.
// 0.
long wiretap_redraw_soon(void);

}  // extern "C"
