// BSD sockets for IPv4 datagrams, each a thin call of the system function.
#include "kernel/system/syssock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <mutex>

extern "C" {

// The signal disposition belongs to the whole process, so the once_flag keeps a second call from
// overwriting a handler installed since the first.
long syssock_init(void) {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
    return 0;
}

int syssock_socket(int family, int type, int protocol) {
    // The flag goes in with the type, so no other thread can fork and exec between creating the
    // socket and marking it.
    int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (s == 0) {
        // Descriptor 0 stands for "no socket" in the socket fields.
        const int moved = fcntl(s, F_DUPFD_CLOEXEC, 1);
        ::close(s);
        // The copy takes the lowest free number from 1 up, say 3 when 1 and 2 are in use, and
        // keeps the socket open after 0 is closed. If the copy fails, moved is -1 and nothing
        // stays open.
        s = moved;
    }
    return s < 0 ? -1 : s;
}

int syssock_setsockopt(int socket, int level, int option, const void *value, socklen_t length) {
    return ::setsockopt(socket, level, option, value, length);
}

int syssock_bind(int socket, const struct sockaddr_in *address) {
    return ::bind(socket, reinterpret_cast<const sockaddr *>(address), sizeof *address);
}

// On entry fromlength must hold the room in from; the call overwrites it. A datagram longer than
// size is cut to size.
ssize_t syssock_recvfrom(int socket, void *buffer, size_t size, int flags, struct sockaddr_in *from,
                         socklen_t *fromlength) {
    return ::recvfrom(socket, buffer, size, flags, reinterpret_cast<sockaddr *>(from), fromlength);
}

ssize_t syssock_sendto(int socket, const void *data, size_t length, int flags, const struct sockaddr_in *address,
                       socklen_t addresslength) {
    return ::sendto(socket, data, length, flags, reinterpret_cast<const sockaddr *>(address), addresslength);
}

int syssock_shutdown(int socket) { return ::shutdown(socket, SHUT_RDWR); }

int syssock_close(int socket) {
    // This must come before the close, after which the number may belong to another descriptor.
    // The result is ignored: on Linux an unconnected datagram socket gives ENOTCONN here, yet
    // blocked receivers wake.
    syssock_shutdown(socket);
    return ::close(socket);
}

int syssock_gethostbyname(const char *name, struct in_addr *address) {
    if (!name || !address) return -1;
    addrinfo hints{};
    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return -1;
    *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return 0;
}

uint16_t syssock_htons(uint16_t value) { return htons(value); }
uint32_t syssock_htonl(uint32_t value) { return htonl(value); }

void syssock_setfamily(struct sockaddr_in *address, int family) {
    address->sin_family = static_cast<sa_family_t>(family);
    std::memset(address->sin_zero, 0, sizeof address->sin_zero);
}

// The value is stored as it comes, so the caller converts it first with syssock_htonl.
void syssock_setip(struct sockaddr_in *address, uint32_t ip) { address->sin_addr.s_addr = ip; }

// Likewise in network order: port 8000 is 0x1F40 and must lie in memory as the bytes 1F 40.
void syssock_setport(struct sockaddr_in *address, uint16_t port) { address->sin_port = port; }

}  // extern "C"
