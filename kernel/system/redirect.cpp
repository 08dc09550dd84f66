// Capturing standard output or standard error while one operation runs (the
// loading of an external). The stream's descriptor is pointed at a pipe; a
// thread of the capture reads the pipe and copies every byte to where the
// stream went before and to a temporary ".out" file. Writes of other threads
// made meanwhile therefore still reach their destination: they are copied,
// never swallowed.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "kernel/foundation/descriptor_io.h"
#include "qor/qor_core.h"
#include "qor/qor_logging.h"
#include "qor/qor_memory.h"
#include "qor/qor_path.h"
#include "qor/qor_utils.h"

struct _redirect {
    int which = 0;     // 0 standard output, 1 standard error
    int fd = -1;       // the stream's descriptor
    int saved = -1;    // the duplicate of what the descriptor was
    int file = -1;     // the temporary file
    int reader = -1;   // the pipe's reading end
    std::string native;
    std::atomic<bool> closing{false};
    std::thread copier;
};

namespace {

void log_error(const char *text) { qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "%s", text); }

using qor::kernel::write_all;

// Copies the pipe until its writers are gone, or, once the capture is
// closing, until it stays empty for a moment: a child process started
// meanwhile may hold the pipe's writing end for as long as it runs.
void copy_pipe(t_redirect *r) {
    char buffer[4096];
    for (;;) {
        pollfd p{r->reader, POLLIN, 0};
        int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (r->closing.load()) return;
            continue;
        }
        ssize_t n = ::read(r->reader, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        write_all(r->saved, buffer, n);
        write_all(r->file, buffer, n);
    }
}

void close_fd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void discard(t_redirect *r) {
    close_fd(r->saved);
    close_fd(r->file);
    close_fd(r->reader);
    if (!r->native.empty()) ::unlink(r->native.c_str());
    delete r;
}

std::FILE *stream_of(int which) { return which == 0 ? stdout : stderr; }

// The captured bytes as a handle ending with a 0, or null.
char **read_capture(const std::string &native) {
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log_error("redirect_close: error opening temporary output file");
        return nullptr;
    }
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    t_handle h = sysmem_newhandle(static_cast<long>(bytes.size() + 1));
    if (!h) return nullptr;
    std::memcpy(*h, bytes.data(), bytes.size());
    (*h)[bytes.size()] = 0;
    return h;
}

}  // namespace

extern "C" {

t_redirect *redirect_open(int which) {
    auto *r = new t_redirect;
    r->which = which == 0 ? 0 : 1;
    r->fd = r->which == 0 ? STDOUT_FILENO : STDERR_FILENO;
    char name[QOR_PATH_CHARS];
    t_path folder = 0;
    if (path_tempfilename(".out", name, &folder) != 0) {
        log_error("redirect_open: failed to get temp filename!");
        discard(r);
        return nullptr;
    }
    char native[QOR_PATH_CHARS];
    if (path_toabsolutesystempath(folder, name, native) != 0) {
        log_error("redirect_open: error getting full path name");
        discard(r);
        return nullptr;
    }
    r->native = native;
    r->file = ::open(native, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int pipe_ends[2] = {-1, -1};
    if (r->file < 0 || ::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        log_error("redirect_open: freopen failed");
        discard(r);
        return nullptr;
    }
    r->reader = pipe_ends[0];
    std::fflush(stream_of(r->which));
    r->saved = ::fcntl(r->fd, F_DUPFD_CLOEXEC, 0);
    if (r->saved < 0) {
        log_error("redirect_open: error calling dup!");
        ::close(pipe_ends[1]);
        discard(r);
        return nullptr;
    }
    try {
        r->copier = std::thread(copy_pipe, r);
    } catch (...) {
        log_error("redirect_open: freopen failed");
        ::close(pipe_ends[1]);
        discard(r);
        return nullptr;
    }
    if (::dup2(pipe_ends[1], r->fd) < 0) {
        log_error("redirect_open: freopen failed");
        ::close(pipe_ends[1]);
        r->closing = true;
        r->copier.join();
        discard(r);
        return nullptr;
    }
    ::close(pipe_ends[1]);
    return r;
}

void redirect_close(t_redirect *r, char ***text) {
    if (!r) {
        bug("trying to close NULL redirect");
        return;
    }
    std::fflush(stream_of(r->which));
    if (::dup2(r->saved, r->fd) < 0) log_error("redirect_open: dup2 failed!");
    r->closing = true;
    r->copier.join();
    if (text) *text = read_capture(r->native);
    discard(r);
}

void redirect_close_and_post(t_redirect *r, object *x, long kind) {
    char **text = nullptr;
    redirect_close(r, &text);
    if (!text) return;
    std::string all(*text);
    sysmem_freehandle(text);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        std::erase(line, '\r');
        if (!line.empty()) {
            if (kind == 1) object_warn(x, "%s", line.c_str());
            else if (kind == 0) object_error(x, " %s", line.c_str());
            else object_post(x, "%s", line.c_str());
        }
        start = end + 1;
    }
}

}  // extern "C"
