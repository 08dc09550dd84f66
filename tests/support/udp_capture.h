// A UDP receiver's client for tests: it keeps a copy of every datagram that
// arrives (on the receiving thread) until the test takes them, waiting with a
// deadline. Also a free loopback port found at run time.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_udp.h"

namespace qor::test {

class udp_capture {
public:
    // Listens on the port (0: one the system picks).
    explicit udp_capture(long port = 0) {
        receiver_ = udpreceiver_new(port, 1);
        if (receiver_) udpreceiver_addclient(receiver_, owner(), &udp_capture::heard);
    }
    ~udp_capture() {
        if (receiver_) udpreceiver_removeclient(receiver_, owner());
    }
    udp_capture(const udp_capture &) = delete;
    udp_capture &operator=(const udp_capture &) = delete;

    t_udpreceiver *receiver() const { return receiver_; }
    long port() const { return receiver_ ? receiver_->port : 0; }

    // The datagrams received so far, once at least n have come or the
    // deadline has passed.
    std::vector<std::string> wait_for(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> g(lock_);
        ready_.wait_for(g, deadline, [&] { return got_.size() >= n; });
        return got_;
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock_);
        got_.clear();
    }

private:
    object *owner() { return reinterpret_cast<object *>(this); }
    static void heard(object *owner, t_udpdatagram *d) {
        auto *self = reinterpret_cast<udp_capture *>(owner);
        std::lock_guard<std::mutex> g(self->lock_);
        self->got_.emplace_back(udpdatagram_getbuf(d), static_cast<std::size_t>(udpdatagram_getlen(d)));
        self->ready_.notify_all();
    }

    t_udpreceiver *receiver_ = nullptr;
    std::mutex lock_;
    std::condition_variable ready_;
    std::vector<std::string> got_;
};

// A loopback UDP port that was free a moment ago.
inline long free_udp_port() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    long port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Waits (at most a few seconds) until the sender's thread has taken every
// queued datagram; one it took is sent before the thread can stop.
inline bool udp_drained(t_udpsender *sender) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        systhread_mutex_lock(sender->queuelock);
        const bool empty = linklist_getsize(sender->queue) == 0;
        systhread_mutex_unlock(sender->queuelock);
        if (empty) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Sends each text as one datagram to the loopback port through a sender of
// our own, freed once they have gone.
inline bool udp_send(long port, const std::vector<std::string> &datagrams) {
    t_udpsender *sender = udpsender_new(nullptr, gensym("127.0.0.1"), port);
    if (!sender) return false;
    for (const std::string &bytes : datagrams) {
        t_udpdatagram *d = udpdatagram_new(static_cast<long>(bytes.size()));
        udpdatagram_copyto(d, bytes.data(), static_cast<long>(bytes.size()));
        udpsender_enqueue_dgram(sender, d);
    }
    const bool sent = udp_drained(sender);
    freeobject(&sender->ob);
    return sent;
}

}  // namespace qor::test
