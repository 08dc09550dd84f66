// A TCP server of the test's own on 127.0.0.1 (a free port): a thread accepts
// each connection and hands it to the test's handler, which reads and writes
// the socket as it likes; connections the handler keeps open ("held") close
// when the server stops. For the URL request and interprocess tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {

class loopback_server {
public:
    // Called on the server's thread with the accepted socket; answers whether
    // the server closes it now (true) or holds it until it stops (false).
    using handler = std::function<bool(int fd)>;

    explicit loopback_server(handler h) : handler_(std::move(h)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listen_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~loopback_server() { stop(); }

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void stop() {
        if (stopping_.exchange(true)) return;
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> g(lock_);
        for (int fd : held_) ::close(fd);
        held_.clear();
        ::close(listen_);
    }

    // Closes the connections held so far (the peer sees them end).
    void close_held() {
        std::lock_guard<std::mutex> g(lock_);
        for (int fd : held_) ::close(fd);
        held_.clear();
    }

    int held_count() {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<int>(held_.size());
    }

    // A port on which nothing listens (bound, then closed).
    static int refused_port() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }

    std::atomic<bool> stopping_{false};

private:
    void serve() {
        while (!stopping_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            if (handler_(fd)) {
                ::close(fd);
            } else {
                std::lock_guard<std::mutex> g(lock_);
                held_.push_back(fd);
            }
        }
    }

    handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<int> held_;
};

// Reads exactly n bytes (false when the peer ended first or after timeout_ms).
inline bool read_exactly(int fd, void *data, size_t n, int timeout_ms = 5000) {
    auto *p = static_cast<char *>(data);
    while (n > 0) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, timeout_ms) <= 0) return false;
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

inline void write_all(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace qor::test
