// The posting entry of the console, the posts kept until the console exists,
// errors the user must see, and the navigation from a row to its object.
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/console/postrow.h"
#include "app/console/qorwindow.h"
#include "app/console/reveal.h"
#include "app/console_rows.h"
#include "app/console/console_services.h"
#include "app/pending_services.h"
#include "kernel/model/object_model.h"
#include "objects/builtin_classes.h"

namespace qor::app {
namespace {

using qor::kernel::is_object;

// Posts made before the console exists, kept for it (at most kHeld; the
// rest are only counted). They reach the terminal at once, so that a process
// that never makes the console still shows them.
constexpr size_t kHeld = 10000;

struct held_post {
    object *poster;
    long type, flags;
    std::string text;
};

struct startup_buffer {
    std::mutex lock;
    std::vector<held_post> posts;
    long dropped = 0;
    bool live = false;                // the console has taken over
    std::thread::id replaying;        // the thread replaying, while it does
};

startup_buffer &buffer() {
    static startup_buffer *b = new startup_buffer;  // posts may come while the process ends
    return *b;
}

void log_and_dispatch(object *x, long type, const char *text) {
    const t_qorlog_level level = (type == POST_ERROR || type == POST_BUG) ? QORLOG_LEVEL_ERROR
                                 : type == POST_WARNING                   ? QORLOG_LEVEL_WARN
                                                                          : QORLOG_LEVEL_INFO;
    qorlogger_log(nullptr, level, "%s", text);
    if (type != POST_ERROR) return;
    console_count_error();
    if (error_listened()) error_dispatch(x, post_name(x), text);
}

// Keeps the post for the console to come; false once the console has taken
// over (the caller posts it then).
bool hold(object *x, long type, long flags, const char *text) {
    startup_buffer &b = buffer();
    {
        std::lock_guard<std::mutex> g(b.lock);
        if (b.live) return false;
        if (b.posts.size() < kHeld)
            b.posts.push_back({x, type, flags, text});
        else
            ++b.dropped;
    }
    if (flags & (POSTFLAG_LINEEND | POSTFLAG_PARTIAL | POSTFLAG_SHOWNOW))
        terminal_write_post(post_name(x), type == POST_ONBEHALF ? long{POST_PLAIN} : type, text);
    return true;
}

// The text of an argument-list call, cut to what a post can hold.
struct formatted {
    char text[2048];
    formatted(const char *fmt, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (std::vsnprintf(text, sizeof text, fmt ? fmt : "", args) < 0) text[0] = 0;
#pragma GCC diagnostic pop
    }
};

// The patcher that holds the object, or the patcher of its box.
object *patcher_of(object *x) {
    if (!is_object(x)) return nullptr;
    static symbol *const pound_P = gensym("#P"), *const pound_B = gensym("#B");
    object *patcher = nullptr;
    if (object_obex_lookup(x, pound_P, &patcher) == 0 && is_object(patcher)) return patcher;
    object *box = nullptr;
    if (object_obex_lookup(x, pound_B, &box) == 0 && is_object(box) &&
        object_obex_lookup(box, pound_P, &patcher) == 0 && is_object(patcher))
        return patcher;
    return nullptr;
}

// The object a row leads to: its referent, or what that names instead.
object *row_target(const t_postrow *row) {
    object *o = postrow_referent(row);
    if (!o) return nullptr;
    static symbol *const postreference = gensym("postreference");
    if (zgetfn(o, postreference))
        if (auto *named = static_cast<object *>(object_method(o, postreference))) return named;
    return o;
}

}  // namespace

void console_replay(t_qorwindow *x) {
    startup_buffer &b = buffer();
    {
        std::lock_guard<std::mutex> g(b.lock);
        b.replaying = std::this_thread::get_id();
    }
    long dropped = 0;
    for (;;) {
        std::vector<held_post> posts;
        {
            std::lock_guard<std::mutex> g(b.lock);
            posts.swap(b.posts);
            dropped += b.dropped;
            b.dropped = 0;
            if (posts.empty()) {
                // From here on posts reach the console directly.
                b.live = true;
                console_publish(x);
                break;
            }
        }
        // The terminal has shown them already; the log gets them now.
        for (const held_post &p : posts) {
            qorwindow_poststring(x, p.poster, p.type, p.flags, p.text.c_str(), true);
            log_and_dispatch(p.poster, p.type, p.text.c_str());
        }
    }
    if (dropped > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%ld posts made before the console existed were dropped", dropped);
        qorwindow_poststring(x, nullptr, POST_WARNING, POSTFLAG_LINEEND, text);
        log_and_dispatch(nullptr, POST_WARNING, text);
    }
}

}  // namespace qor::app

using namespace qor::app;

extern "C" {

void object_poststring(object *x, long type, long flags, const char *text) {
    if (!text) text = "";
    if (t_qorwindow *console = console_acquire()) {
        qorwindow_poststring(console, x, type, flags, text);
        console_release();
    } else if (hold(x, type, flags, text)) {
        return;  // logged when the console replays it
    } else if (t_qorwindow *later = console_acquire()) {
        // The console took over meanwhile.
        qorwindow_poststring(later, x, type, flags, text);
        console_release();
    } else {
        // The console has gone (the program is ending): the terminal still shows it.
        if (flags & (POSTFLAG_LINEEND | POSTFLAG_PARTIAL | POSTFLAG_SHOWNOW))
            terminal_write_post(post_name(x), type == POST_ONBEHALF ? long{POST_PLAIN} : type, text);
    }
    log_and_dispatch(x, type, text);
}

void object_error_obtrusive_va(object *x, const char *fmt, va_list args) {
    formatted f(fmt, args);
    if (object *patcher = patcher_of(x)) {
        jpatcher_error_obtrusive(patcher, x, f.text, nullptr, nullptr, nullptr);
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "%s", f.text);
    } else {
        object_poststring(x, POST_ERROR, POSTFLAG_LINEEND | POSTFLAG_PARTIAL | POSTFLAG_SHOWNOW, f.text);
    }
}

void object_error_obtrusive(object *x, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    object_error_obtrusive_va(x, fmt, args);
    va_end(args);
}

// Rows outlive their objects: the referents table tells which are gone.
void object_consolepurge(object *) {}

object *object_patcher(object *x) { return patcher_of(x); }

void postrow_reveal(t_postrow *row) {
    object *o = row_target(row);
    if (!o) return;
    t_string *s = string_new(row->text ? row->text : "");
    static symbol *const revealaction = gensym("revealaction"), *const tinge = gensym("tinge");
    if (zgetfn(o, revealaction) && !object_method(o, revealaction, s)) {
        object_free(s);
        return;
    }
    object *view = object_reveal(o, (qor_target_flags_get() & QOR_TARGET_QTX) ? 0 : 1);
    if (view) {
        atom what, said;
        atom_setobj(&what, o);
        atom_setobj(&said, s);
        object_method(view, tinge, reinterpret_cast<void *>(1), &what, &said, reinterpret_cast<void *>(1),
                      reinterpret_cast<void *>(1));
    }
    if (s) object_free(s);
}

void postrow_select(t_postrow *row) {
    object *o = row_target(row);
    if (!o) return;
    object *objects[1] = {o};
    object_select(nullptr, objects);
}

}  // extern "C"
