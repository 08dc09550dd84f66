// A stream socket over TCP or a local (Unix-domain) socket named by a path:
// listening, accepting, connecting with a time limit, waiting until readable,
// reading and writing. Closing from another thread wakes a blocked accept or
// read. Also the checks that keep a per-user socket folder private.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

namespace qor::platform {

class stream_socket {
public:
    stream_socket() = default;
    explicit stream_socket(int fd);
    ~stream_socket();
    stream_socket(const stream_socket &) = delete;
    stream_socket &operator=(const stream_socket &) = delete;

    // Connects over TCP to host:port within timeout_ms; false on failure.
    bool connect_tcp(const std::string &host, int port, int timeout_ms);
    // Connects to the local socket at path within timeout_ms; false on
    // failure and for paths longer than 103 bytes.
    bool connect_local(const std::string &path, int timeout_ms);
    // Listens on a TCP port (with address reuse), on the loopback address
    // unless any_address is set.
    bool listen_tcp(int port, bool any_address);
    // Listens on a local socket at path (an old socket file there is
    // replaced) with mode 0600 and a backlog of 128.
    bool listen_local(const std::string &path);

    // Waits for the next client of a listener; null when the listener was
    // closed or the accept failed. Local clients that run as another user
    // are refused (closed) here and give null too.
    std::unique_ptr<stream_socket> accept_next();

    // 1 readable, 0 timed out, -1 closed or failed; a negative timeout waits
    // without limit. With a wake descriptor, 2 when that one became readable
    // first (the caller drains it).
    int wait_readable(int timeout_ms, int wake_fd = -1);
    // Reads up to size bytes (all of them with whole set, waiting as needed);
    // the count read, 0 at the end of the stream, -1 on failure.
    long read(void *buffer, long size, bool whole);
    // Writes all bytes: the count, or -1 on failure. With a timeout of 0 or
    // more, -1 too when the peer takes no byte for that long (a peer that
    // stops reading cannot hold the writer).
    long write(const void *bytes, long size, int timeout_ms = -1);

    bool is_connected() const { return fd_.load() >= 0 && connected_; }
    bool is_open() const { return fd_.load() >= 0; }
    // Wakes blocked calls at once; the descriptor itself is released by the
    // destructor or the next open.
    void shutdown();
    void close();

    // The user id of the peer of a local connection; -1 when unknown.
    long peer_uid() const;

private:
    std::atomic<int> fd_{-1};
    bool connected_ = false;
    bool listener_ = false;
    bool local_ = false;
    std::string path_;  // a local listener's socket file, removed at close
};

// Removes the local socket file at path when nothing listens on it any longer
// (a connection is refused): the leftover of a process that ended without
// closing its listener. Only a socket owned by this process's effective user
// is removed; true when it was.
bool remove_stale_local_socket(const std::string &path);

// Makes the folder (mode 0700) when missing and checks with lstat that it is
// a real folder (not a link) owned by this process's effective user with no
// access for others; false (and nothing served there) otherwise.
bool private_folder_ready(const std::string &folder);

}  // namespace qor::platform
