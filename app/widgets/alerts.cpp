// Alerts: notices, yes/no/cancel questions, questions with buttons of the
// caller's own and the question whether to save a window. All of them end in
// wind_advise_impl (panels.cpp). A notice may be asked for from any thread;
// off the main thread it waits in one slot for the main thread, and a
// second notice before that is dropped.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/widgets/dialogs_internal.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"

namespace {

using qor::kernel::as_method;
using qor::kernel::is_object;

constexpr std::size_t kNoticeChars = 256;
constexpr std::size_t kWindowChars = 2048;

std::atomic<char> g_nosave{0};
std::atomic<char> g_nocancel{0};

// The deferred notice: taken by the thread that wins the exchange, filled,
// then handed to the main thread, which shows it and frees the slot.
std::atomic<bool> g_notice_taken{false};
char g_notice[kNoticeChars];

void format_into(char *buffer, std::size_t size, const char *fmt, va_list args) {
    buffer[0] = 0;
    if (fmt) std::vsnprintf(buffer, size, fmt, args);
}

short show(void *syswind, const char *message, const char *explanation, const char *b1, const char *b2,
           const char *b3, char e1, char e2, char e3) {
    const t_alert_request r{syswind, message, explanation ? explanation : "", {b1, b2, b3}, {e1, e2, e3}};
    return qor::app::show_alert(r);
}

void show_notice(const char *text) { show(nullptr, text, "", "OK", nullptr, nullptr, 1, 1, 1); }

void deferred_notice(void *, symbol *, short, atom *) {
    show_notice(g_notice);
    g_notice_taken.store(false, std::memory_order_release);
}

void *native_window(object *wind) {
    static symbol *const getsyswind = gensym("getsyswind");
    if (!wind || !is_object(wind) || !zgetfn(wind, getsyswind)) return nullptr;
    return object_method(wind, getsyswind);
}

short explain(object *wind, const char *message, const char *explanation, const char *b1, const char *b2,
              const char *b3) {
    void *syswind = wind ? native_window(wind) : nullptr;
    return show(syswind, message, explanation, b1, b2, b3, 1, 1, 1);
}

}  // namespace

extern "C" {

void ouchstring_va(const char *fmt, va_list args) {
    if (systhread_ismainthread()) {
        char text[kNoticeChars];
        format_into(text, sizeof text, fmt, args);
        show_notice(text);
        return;
    }
    if (g_notice_taken.exchange(true, std::memory_order_acq_rel)) return;  // one is already waiting
    format_into(g_notice, sizeof g_notice, fmt, args);
    defer(nullptr, as_method(deferred_notice), nullptr, 0, nullptr);
}

void ouchstring(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ouchstring_va(fmt, args);
    va_end(args);
}

short advise(const char *fmt, ...) {
    char text[kNoticeChars];
    va_list args;
    va_start(args, fmt);
    format_into(text, sizeof text, fmt, args);
    va_end(args);
    return show(nullptr, text, "", "Yes", "No", "Cancel", 1, 1, 1);
}

short advise_explain(const char *message, const char *explanation, const char *button1, const char *button2,
                     const char *button3) {
    return explain(nullptr, message, explanation, button1, button2, button3);
}

short wind_advise(object *wind, const char *fmt, ...) {
    void *syswind = native_window(wind);
    const char save = g_nosave.exchange(0) ? 0 : 1;
    const char cancel = g_nocancel.exchange(0) ? 0 : 1;
    char text[kWindowChars];
    va_list args;
    va_start(args, fmt);
    format_into(text, sizeof text, fmt, args);
    va_end(args);
    return show(syswind, text, "", "Save", "Cancel", "Don't Save", save, cancel, 1);
}

short wind_advise_explain(object *wind, const char *message, const char *explanation, const char *button1,
                          const char *button2, const char *button3) {
    return explain(wind, message, explanation, button1, button2, button3);
}

void wind_nocancel(void) { g_nocancel.store(1); }
void wind_nocancel_clear(void) { g_nocancel.store(0); }
void wind_nosave(void) { g_nosave.store(1); }

}  // extern "C"
