// Console rows on the terminal: see console_rows.h. A program that owns its
// standard output writes plain rows there, the rest to standard error; a
// host of the library writes every row to standard error, without the names
// of their sources, as it always has. Lines go out whole, so that a reader at
// the other end of a pipe sees each row complete. Once standard output is
// closed (its reader has gone), plain rows are not written any more.
#include "app/console_rows.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "qor/qor_app.h"

namespace qor::app {
namespace {

std::atomic<bool> g_stdout_owned{false};
std::atomic<bool> g_stdout_closed{false};
std::atomic<long> g_errors{0};
std::mutex g_write_lock;

// False when the descriptor cannot be written any more.
bool write_all(int fd, const std::string &text) {
    const char *at = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void flush(int fd, std::string &lines) {
    if (lines.empty()) return;
    if (fd == STDOUT_FILENO) {
        if (!g_stdout_closed.load() && !write_all(fd, lines)) g_stdout_closed.store(true);
    } else {
        write_all(fd, lines);
    }
    lines.clear();
}

// Types other than the three kinds of trouble show as plain rows.
int stream_of(long kind, bool program) {
    const bool trouble = kind == POST_ERROR || kind == POST_WARNING || kind == POST_BUG;
    return !trouble && program ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

void append_row_line(std::string &lines, long kind, symbol *postname, const char *text, bool named) {
    const size_t start = lines.size();
    lines += kind == POST_ERROR     ? "error: "
             : kind == POST_WARNING ? "warning: "
             : kind == POST_BUG     ? "bug: "
                                    : "";
    if (named && postname && postname->name[0]) {
        lines += postname->name;
        lines += ": ";
    }
    lines += text ? text : "";
    if (lines.size() > start && lines.back() == '\n') lines.pop_back();
    lines += '\n';
}

std::string row_line(long kind, symbol *postname, const char *text, bool named) {
    std::string line;
    append_row_line(line, kind, postname, text, named);
    return line;
}

void terminal_write(const t_postrow *const *rows, size_t count) {
    const bool program = g_stdout_owned.load();
    std::lock_guard<std::mutex> hold(g_write_lock);
    std::string lines;
    lines.reserve(count * 64);
    int fd = -1;
    for (size_t i = 0; i < count; ++i) {
        const t_postrow *r = rows[i];
        const int to = stream_of(r->type, program);
        if (to != fd) flush(fd, lines);
        fd = to;
        append_row_line(lines, r->type, r->postname, r->text, program);
    }
    flush(fd, lines);
}

void terminal_write_post(symbol *postname, long kind, const char *text) {
    const bool program = g_stdout_owned.load();
    std::string line = row_line(kind, postname, text, program);
    std::lock_guard<std::mutex> hold(g_write_lock);
    flush(stream_of(kind, program), line);
}

void console_count_error() { g_errors.fetch_add(1); }
long console_error_count() { return g_errors.load(); }

}  // namespace qor::app

extern "C" void console_setstdout(char owned) { qor::app::g_stdout_owned.store(owned != 0); }
