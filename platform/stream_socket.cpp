// Stream sockets over TCP and local sockets, on POSIX calls.
#include "platform/stream_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

namespace qor::platform {

namespace {

// 103 characters and the closing NUL take 104 bytes, which fit the 108 bytes of sun_path on Linux.
constexpr std::size_t kMaxLocalPath = 103;

bool local_address(const std::string &path, sockaddr_un &addr) {
    if (path.empty() || path.size() > kMaxLocalPath) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void set_blocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // Only O_NONBLOCK changes; the descriptor's other status flags are written back as they were.
    if (flags >= 0) ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// poll(2), asked again when a signal cuts it short.
int poll_retrying(pollfd *p, nfds_t count, int timeout_ms) {
    int r;
    do {
        r = ::poll(p, count, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r;
}

// A non-blocking connect finished within the time limit; the socket is made
// blocking again.
bool connect_within(int fd, const sockaddr *addr, socklen_t length, int timeout_ms) {
    // On failure the descriptor stays open and non-blocking, and the caller has to close it.
    set_blocking(fd, false);
    int r = ::connect(fd, addr, length);
    if (r != 0 && errno != EINPROGRESS && errno != EAGAIN) return false;
    if (r != 0) {
        pollfd p{fd, POLLOUT, 0};
        // A fixed end time keeps signals from stretching the wait: with a limit of 1000 ms and a
        // signal after 300, the next poll gets 700. poll_retrying would begin again with the full
        // time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left < 0) return false;
            r = ::poll(&p, 1, static_cast<int>(left));
            if (r > 0) break;
            if (r == 0 || errno != EINTR) return false;
        }
        // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    set_blocking(fd, true);
    return true;
}

}  // namespace

// The object takes over the descriptor and closes it in its destructor.
stream_socket::stream_socket(int fd) : fd_(fd), connected_(fd >= 0) {}

stream_socket::~stream_socket() { close(); }

// The descriptor stays open and keeps its number, so a thread blocked in read on it wakes up
// without the number being reused under it. close() releases it.
void stream_socket::shutdown() {
    const int fd = fd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    connected_ = false;
}

void stream_socket::close() {
    // The exchange hands the descriptor to one caller only, so a second close() finds -1 and
    // cannot close a number that has since been given out again.
    const int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // Only a listener removes the socket file. Connected and accepted local sockets have local_
    // set but not listener_, so closing them leaves the path alone.
    if (listener_ && local_ && !path_.empty()) ::unlink(path_.c_str());
    connected_ = listener_ = local_ = false;
    path_.clear();
}

bool stream_socket::connect_tcp(const std::string &host, int port, int timeout_ms) {
    close();
    if (port <= 0 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? "localhost" : host.c_str(), service.c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    // The addresses are tried in the resolver's order, each with the full time limit: two silent
    // addresses at 1000 ms take about 2000 ms.
    for (addrinfo *a = found; a && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (connect_within(fd, a->ai_addr, a->ai_addrlen, timeout_ms)) {
            // Small writes go out at once instead of being held back to be joined with later ones.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_.store(fd);
            ok = connected_ = true;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return ok;
}

bool stream_socket::connect_local(const std::string &path, int timeout_ms) {
    close();
    sockaddr_un addr;
    if (!local_address(path, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (!connect_within(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr, timeout_ms)) {
        ::close(fd);
        return false;
    }
    fd_.store(fd);
    connected_ = true;
    local_ = true;
    return true;
}

bool stream_socket::listen_tcp(int port, bool any_address) {
    close();
    // Port 0 is allowed here, unlike in connect_tcp: the system then picks a free port.
    if (port < 0 || port > 65535) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // SO_REUSEADDR lets a restarted listener bind its port while old connections still linger in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(any_address ? INADDR_ANY : INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return false;
    }
    fd_.store(fd);
    listener_ = true;
    return true;
}

bool stream_socket::listen_local(const std::string &path) {
    close();
    sockaddr_un addr;
    if (!local_address(path, addr)) return false;
    // Only an old socket is replaced: never a file or a link of someone else.
    struct stat st;
    // lstat looks at the path itself, so a symbolic link is seen as a link and refused, even when
    // it points to a socket.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The mode is set on the descriptor before bind so the socket file never
    // exists with wider access.
    ::fchmod(fd, 0600);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    // From here on the socket file is this call's own, so a failure removes it again; a failed
    // bind above leaves the path untouched.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 128) != 0) {
        ::unlink(path.c_str());
        ::close(fd);
        return false;
    }
    fd_.store(fd);
    listener_ = local_ = true;
    // Stored only after everything succeeded, so close() never deletes a file for a listen that
    // failed.
    path_ = path;
    return true;
}

// Tells a dead socket file from a live one by connecting to it. True only when the file was
// removed; a missing path, another user's socket and a live listener all give false.
bool remove_stale_local_socket(const std::string &path) {
    sockaddr_un addr;
    if (!local_address(path, addr)) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Non-blocking, so that a listener with a full backlog answers EAGAIN at once instead of
    // holding up the probe.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    } while (result != 0 && errno == EINTR);
    // Only a refusal says nobody listens; a full backlog (EAGAIN) is a live one.
    const bool stale = result != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return stale && ::unlink(path.c_str()) == 0;
}

std::unique_ptr<stream_socket> stream_socket::accept_next() {
    const int fd = fd_.load();
    if (fd < 0 || !listener_) return nullptr;
    int client;
    do {
        client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    if (client < 0) return nullptr;
    // The new object owns the client from here, so the early return below also closes the
    // connection.
    auto accepted = std::make_unique<stream_socket>(client);
    accepted->local_ = local_;
    // A local peer must run under this process's effective user. A refused peer gives null just
    // like a failed accept, so null does not mean that the listener is finished.
    if (local_ && accepted->peer_uid() != static_cast<long>(::geteuid())) return nullptr;
    if (!local_) {
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return accepted;
}

long stream_socket::peer_uid() const {
    const int fd = fd_.load();
    if (fd < 0) return -1;
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return -1;
    return static_cast<long>(cred.uid);
}

// Gives 1 when the socket has something to read, 2 when only wake_fd fired, 0 on a timeout and -1
// on an error. A negative timeout waits without limit.
int stream_socket::wait_readable(int timeout_ms, int wake_fd) {
    const int fd = fd_.load();
    if (fd < 0) return -1;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int r = poll_retrying(p, wake_fd >= 0 ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (p[0].revents & POLLNVAL) return -1;
    // The socket wins when both are ready. Nothing is read from wake_fd here, so the caller has to
    // drain it.
    if (p[0].revents) return 1;  // data, or the end of the stream for the read to see
    return 2;
}

// With size 10 and data arriving as 4 and then 6 bytes, whole returns 10 while a plain read
// returns 4. Fewer bytes than asked with whole set mean that the stream ended or failed.
long stream_socket::read(void *buffer, long size, bool whole) {
    const int fd = fd_.load();
    if (fd < 0 || !buffer || size < 0) return -1;
    long done = 0;
    auto *bytes = static_cast<char *>(buffer);
    while (done < size) {
        const ssize_t r = ::recv(fd, bytes + done, static_cast<size_t>(size - done), 0);
        if (r < 0 && errno == EINTR) continue;
        // Bytes that already arrived are handed over before an error is reported.
        if (r < 0) return done > 0 ? done : -1;
        // The peer has finished sending: the result is what was read so far, 0 if nothing.
        if (r == 0) {
            connected_ = false;
            break;
        }
        done += r;
        if (!whole) break;
    }
    return done;
}

long stream_socket::write(const void *bytes, long size, int timeout_ms) {
    const int fd = fd_.load();
    if (fd < 0 || size < 0) return -1;
    long done = 0;
    const auto *p = static_cast<const char *>(bytes);
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that could
    // end the process. MSG_DONTWAIT makes just this call non-blocking, so reads on the same socket
    // still block.
    const int flags = MSG_NOSIGNAL | (timeout_ms >= 0 ? MSG_DONTWAIT : 0);
    while (done < size) {
        const ssize_t r = ::send(fd, p + done, static_cast<size_t>(size - done), flags);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && timeout_ms >= 0) {
            pollfd w{fd, POLLOUT, 0};
            // The limit applies to each stall, not to the whole write. After -1 part of the data
            // may already have been sent, so the stream cannot simply be resumed.
            if (poll_retrying(&w, 1, timeout_ms) <= 0) return -1;
            continue;
        }
        if (r < 0) return -1;
        done += r;
    }
    return done;
}

bool private_folder_ready(const std::string &folder) {
    if (folder.empty()) return false;
    // An existing entry is accepted at first and then has to pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // lstat keeps a symbolic link to a folder from passing as the folder.
    if (::lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Any right for group or others refuses the folder: 0750 leaves 050, while 0700 leaves 0. The
    // mode is not repaired.
    if ((st.st_mode & 077) != 0) return false;
    return true;
}

}  // namespace qor::platform
