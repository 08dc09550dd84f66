// The kernel's thin layer over the system's BSD sockets, for IPv4 datagrams.
// Addresses are filled only through syssock_setfamily, _setport and _setip.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

extern "C" {

// Once per process: writing to a closed socket returns an error instead of
// ending the process. 0.
long syssock_init(void);
// A socket, marked close-on-exec and never descriptor 0 (which the socket
// fields keep for "none"); -1 on failure.
int syssock_socket(int family, int type, int protocol);
int syssock_setsockopt(int socket, int level, int option, const void *value, socklen_t length);
int syssock_bind(int socket, const struct sockaddr_in *address);
// The length of the datagram received, or <= 0.
ssize_t syssock_recvfrom(int socket, void *buffer, size_t size, int flags, struct sockaddr_in *from,
                         socklen_t *fromlength);
ssize_t syssock_sendto(int socket, const void *data, size_t length, int flags, const struct sockaddr_in *address,
                       socklen_t addresslength);
// Shuts the socket down both ways (a thread blocked receiving on it returns
// at once), then closes it.
int syssock_close(int socket);
// Shuts the socket down both ways, leaving the descriptor open.
int syssock_shutdown(int socket);
// The first IPv4 address of the host name, in network order; 0 when found.
int syssock_gethostbyname(const char *name, struct in_addr *address);
uint16_t syssock_htons(uint16_t value);
uint32_t syssock_htonl(uint32_t value);
void syssock_setfamily(struct sockaddr_in *address, int family);
void syssock_setip(struct sockaddr_in *address, uint32_t ip);
void syssock_setport(struct sockaddr_in *address, uint16_t port);

}  // extern "C"
