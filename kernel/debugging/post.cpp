// Posting to the console (through the application's console) and to the log.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/foundation/format.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

// Formats messages and hands them to the console poster or to the log. The printf-style posting
// functions meet in vpost, which formats into a fixed stack buffer and passes the text on with a
// kind. Dumps of strings and arrays go through post_dump, which measures the text before it
// allocates, while a dictionary's text arrives already built. The symbol posters go through
// defer_medium, and cpost writes to the logger instead of the console.
constexpr size_t kPostBuffer = 2048;  // at most 2,047 characters reach the console
constexpr long kPostFlags = 7;
constexpr long kDumpFlags = 23;  // posts that show a whole value

void vpost(object *x, long kind, const char *fmt, va_list args) {
    char buf[kPostBuffer];
    qor::kernel::format_into(buf, sizeof buf, fmt, args);
    qorcore_object_poststring(x, kind, kPostFlags, buf);
}

// cpost is silenced for the whole process by QOR_LOGGING=disabled.
bool cpost_disabled() {
    // The environment is read once, on the first call, so a later change to the variable has no
    // effect in this process.
    static const bool disabled = [] {
        const char *v = std::getenv("QOR_LOGGING");
        return v && std::strcmp(v, "disabled") == 0;
    }();
    return disabled;
}

// Posts "<head> %s ..." built in a block of its own size: a value's dump is
// never cut. Nothing is posted when the block can't be had.
void post_dump(object *x, long kind, const char *fmt, const char *name, const char *text) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first pass only measures. For name a and text hi, the string format gives 15 characters,
    // so the block takes 16 bytes with the terminator.
    const int n = std::snprintf(nullptr, 0, fmt, name, text);
    if (n < 0) return;
    auto *block = static_cast<char *>(sysmem_newptr(n + 1));
    if (!block) {
        cpost("sysmem_newptr: unable to allocate block of size %d!\n", n + 1);
        return;
    }
    std::snprintf(block, static_cast<size_t>(n) + 1, fmt, name, text);
#pragma GCC diagnostic pop
    qorcore_object_poststring(x, kind, kDumpFlags, block);
    sysmem_freeptr(block);
}

}  // namespace

extern "C" {

// A macro rather than a function, because va_start has to run inside the variadic function itself.
// The caller's last named parameter must be called fmt.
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
void error(const char *fmt, ...) { QOR_VPOST(nullptr, POST_ERROR); }
void object_bug(object *x, const char *fmt, ...) { QOR_VPOST(x, POST_BUG); }

#undef QOR_VPOST

void object_post_va(object *x, long kind, const char *fmt, va_list args) { vpost(x, kind, fmt, args); }

// The text goes in as an argument, so percent signs in it are not taken as conversions.
void poststring(const char *text) { post("%s", text ? text : ""); }

void xsetpost(void) { post("\n"); }

void postatom(const atom *a) {
    if (!a) return;
    char text[kPostBuffer] = "";
    appendatom_bounded(a, text, sizeof text);
    if (text[0]) post("%s", text);
}

void error_dosym(object *x, symbol *s) { qorcore_object_poststring(x, POST_ERROR, kPostFlags, s ? s->name : ""); }
void post_dosym(object *x, symbol *s) { qorcore_object_poststring(x, POST_PLAIN, kPostFlags, s ? s->name : ""); }

void error_sym(object *x, symbol *s) { defer_medium(x, qor::kernel::as_method(error_dosym), s, 0, nullptr); }
void post_sym(object *x, symbol *s) { defer_medium(x, qor::kernel::as_method(post_dosym), s, 0, nullptr); }

void object_poststringobj(object *x, t_string *string, long kind) {
    if (!string) return;
    symbol *space = nullptr, *name = nullptr;
    object_findregisteredbyptr(&space, &name, string);
    const char *shown = name ? name->name : "<unknown>";
    // The lock is held until post_dump returns, since text points into the string object and is
    // read twice there: once to measure, once to copy.
    string_rdlock(string);
    const char *text = string->text ? string->text : "";
    post_dump(x, kind, "string %s = \"%s\"", shown, text);
    string_rdunlock(string);
}

void object_postatomarray(object *x, t_atomarray *array, long kind) {
    if (!array) return;
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer) return;
    t_handle json = nullptr;
    // The order of the tests matters: each dereference of the handle relies on the test before it.
    // An empty result posts nothing.
    if (jsonwriter_writeatomarray(writer, array) == 0 && jsonwriter_getoutput(writer, &json) == 0 && json && *json &&
        **json) {
        symbol *space = nullptr, *name = nullptr;
        object_findregisteredbyptr(&space, &name, array);
        post_dump(x, kind, "array %s = %s", name ? name->name : "<unknown>", *json);
    }
    object_free(writer);
}

void object_postdictionary(object *x, t_dictionary *d, long kind) {
    char *text = nullptr;
    if (!d || dictionary_stringify(d, &text) != 0 || !text) return;
    if (text[0]) qorcore_object_poststring(x, kind, kDumpFlags, text);
    // Reached for an empty text too, so the block is released whether or not it was posted.
    sysmem_freeptr(text);
}

void cpost(const char *fmt, ...) {
    if (cpost_disabled()) return;
    char buf[kPostBuffer];
    va_list args;
    va_start(args, fmt);
    // Formatted here first, then logged through "%s", so percent signs in the finished text are
    // not expanded a second time.
    qor::kernel::format_into(buf, sizeof buf, fmt, args);
    va_end(args);
    qorlogger_log(nullptr, 2, "%s", buf);
}

}  // extern "C"
