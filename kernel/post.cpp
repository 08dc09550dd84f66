// Posting to the console (through the application's console) and to the log.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/format.h"
#include "qor/qor_core.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_logging.h"

namespace {

constexpr size_t kPostBuffer = 2048;  // at most 2,047 characters reach the console
constexpr long kPostFlags = 7;

void vpost(object *x, long kind, const char *fmt, va_list args) {
    char buf[kPostBuffer];
    qor::kernel::format_into(buf, sizeof buf, fmt, args);
    qorcore_object_poststring(x, kind, kPostFlags, buf);
}

// cpost is silenced for the whole process by QOR_LOGGING=disabled.
bool cpost_disabled() {
    static const bool disabled = [] {
        const char *v = std::getenv("QOR_LOGGING");
        return v && std::strcmp(v, "disabled") == 0;
    }();
    return disabled;
}

}  // namespace

extern "C" {

#define QOR_VPOST(obj, kind)       \
    va_list args;                  \
    va_start(args, fmt);           \
    vpost(obj, kind, fmt, args);   \
    va_end(args)

void post(const char *fmt, ...) { QOR_VPOST(nullptr, POST_PLAIN); }
void warn(const char *fmt, ...) { QOR_VPOST(nullptr, POST_WARNING); }
void bug(const char *fmt, ...) { QOR_VPOST(nullptr, POST_BUG); }
void object_post(object *x, const char *fmt, ...) { QOR_VPOST(x, POST_PLAIN); }
void object_warn(object *x, const char *fmt, ...) { QOR_VPOST(x, POST_WARNING); }
void object_error(object *x, const char *fmt, ...) { QOR_VPOST(x, POST_ERROR); }

#undef QOR_VPOST

void poststring(const char *text) { post("%s", text ? text : ""); }

void cpost(const char *fmt, ...) {
    if (cpost_disabled()) return;
    char buf[kPostBuffer];
    va_list args;
    va_start(args, fmt);
    qor::kernel::format_into(buf, sizeof buf, fmt, args);
    va_end(args);
    qorlogger_log(nullptr, 2, "%s", buf);
}

}  // extern "C"
