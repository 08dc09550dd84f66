// Stand-ins that record what they were asked: see standins.h.
#include "app/receiver/standins.h"

#include <cstdarg>
#include <cstdio>

#include "qor/qor.h"

namespace qor::app {

namespace {

// Both public calls format their request here; it goes to the bound recorder or, without one, to
// the log. unavailable then also posts a console error.
void record(const char *service, const char *fmt, va_list args) {
    // Longer text is cut to 1023 characters plus the terminating zero.
    char detail[1024] = {};
    std::vsnprintf(detail, sizeof detail, fmt ? fmt : "", args);
    using recorder = void (*)(const char *, const char *);
    // The binding is called as a function, so nothing else may be bound to this symbol.
    if (void *bound = gensym("##qor_standin##")->binding) {
        reinterpret_cast<recorder>(bound)(service, detail);
        return;
    }
    qorlogger_log(nullptr, QORLOG_LEVEL_DEBUG, "%s %s (not available yet)", service, detail);
}

}  // namespace

void standin(const char *service, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    record(service, fmt, args);
    va_end(args);
}

void unavailable(const char *what, const char *service, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    record(service, fmt, args);
    va_end(args);
    object_error(nullptr, "%s is not available in this version", what);
}

}  // namespace qor::app
