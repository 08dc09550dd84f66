// Console rows on the terminal: see console_rows.h. A program that owns its
// standard output writes plain rows there, the rest to standard error; a
// host of the library writes every row to standard error, without the names
// of their sources, as it always has. Each line is one
// write, so that rows from several threads never interleave and a reader at
// the other end of a pipe sees each row as it is posted. Once standard output
// is closed (its reader has gone), plain rows go to the log only.
#include "app/console_rows.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace qor::app {
namespace {

using qor::kernel::is_object;

std::atomic<bool> g_stdout_owned{false};
std::atomic<bool> g_stdout_closed{false};
std::atomic<long> g_errors{0};
std::mutex g_write_lock;

// False when the descriptor cannot be written any more.
bool write_line(int fd, const std::string &line) {
    std::lock_guard<std::mutex> hold(g_write_lock);
    const char *at = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

t_qorlog_level level_of(long kind) {
    return (kind == POST_ERROR || kind == POST_BUG) ? QORLOG_LEVEL_ERROR
           : kind == POST_WARNING                  ? QORLOG_LEVEL_WARN
                                                   : QORLOG_LEVEL_INFO;
}

}  // namespace

symbol *source_name(object *x) {
    if (!is_object(x)) return nullptr;
    static symbol *const postname = gensym("postname");
    if (zgetfn(x, postname))
        if (auto *s = static_cast<symbol *>(object_method(x, postname))) return s;
    return object_classname(x);
}

std::string row_line(object *x, long kind, const char *text, bool named) {
    std::string line = kind == POST_ERROR     ? "error: "
                       : kind == POST_WARNING ? "warning: "
                       : kind == POST_BUG     ? "bug: "
                                              : "";
    symbol *name = named ? source_name(x) : nullptr;
    if (name && name->name[0]) {
        line += name->name;
        line += ": ";
    }
    line += text ? text : "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    line += '\n';
    return line;
}

void console_row(object *x, long kind, const char *text) {
    if (kind == POST_ERROR) g_errors.fetch_add(1);
    const bool program = g_stdout_owned.load();
    const std::string line = row_line(x, kind, text, program);
    if (kind == POST_PLAIN && program) {
        if (!g_stdout_closed.load() && !write_line(STDOUT_FILENO, line)) g_stdout_closed.store(true);
    } else {
        write_line(STDERR_FILENO, line);
    }
    qorlogger_log(nullptr, level_of(kind), "%s", text ? text : "");
}

long console_error_count() { return g_errors.load(); }

}  // namespace qor::app

extern "C" void console_setstdout(char owned) { qor::app::g_stdout_owned.store(owned != 0); }
