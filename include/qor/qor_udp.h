/* UDP over IPv4: a receiver per port, shared by clients; a sender that
   drains a queue towards one host and port; the datagrams they exchange.

   The four classes ("udpreceiver", "udpsender", "udpdatagram", "udpclient")
   live in "nobox" with direct-call methods named after these functions
   without their prefix, so code may also make them with object_new and call
   them with object_method.

   Receiving: udpreceiver_new(port, quiet) answers the receiver of that port,
   made and bound on first use (port 0: a port the system picks, stored in
   port once bound). The bind is exclusive: while the receiver holds the port,
   no other socket, of this process or another, can bind it. A thread named
   "udpreceiver" waits for datagrams and calls every client, in order of
   addition and with the clients lock held, with a fresh datagram that is
   released after the calls (a client that keeps it retains it). Clients run
   on that thread: they must hand work to other threads themselves and must
   not add or remove clients of the same receiver. Removing the last client
   frees the receiver.

   Sending: datagrams enqueued on a sender belong to it; its thread sends
   them in order. While more than maxqueue datagrams wait, a new one is
   dropped and "Dropped packet. Total dropped packets:%d" is posted on the
   main thread. */
#ifndef QOR_UDP_H
#define QOR_UDP_H

#include <netinet/in.h>
#include <stdint.h>

#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The receive buffer: the largest datagram received whole. */
#define UDP_RECEIVE_BUFFER 65536
/* The largest datagram size a sender's socket is sized for. */
#define UDP_MAX_PACKET 65536

typedef struct _udpdatagram {
    object ob;
    int32_t size;  /* bytes of buf */
    int32_t len;   /* bytes in use, never more than size */
    char *buf;     /* a memory block, or null */
} t_udpdatagram;

/* A client's function, called on the receiving thread. */
typedef void (*t_udpclient_fn)(object *owner, t_udpdatagram *datagram);

typedef struct _udpclient {
    object ob;
    object *owner;  /* also the client's identity for removal */
    t_udpclient_fn fn;
} t_udpclient;

typedef struct _udpreceiver {
    object ob;
    int32_t socket;               /* 0 when none */
    char *buffer;                 /* UDP_RECEIVE_BUFFER bytes */
    t_systhread thread;           /* the listening thread, null when not running */
    int32_t running;              /* 1 while bound and listening */
    struct sockaddr_in address;   /* the bound address */
    struct sockaddr_in from;      /* the sender of the last datagram */
    int32_t port;
    t_systhread_mutex clientslock;
    t_linklist *clients;          /* t_udpclient objects */
    t_atom_long quiet;            /* non-zero: no "binding to port" post */
} t_udpreceiver;

typedef struct _udpsender {
    object ob;
    object *owner;                /* in whose name port errors are posted */
    int32_t socket;               /* 0 when none */
    t_systhread thread;           /* the sending thread, null when not running */
    int32_t running;
    struct sockaddr_in address;   /* the destination */
    int32_t port;
    symbol *host;
    t_linklist *queue;            /* datagrams waiting, oldest first */
    t_systhread_mutex queuelock;  /* guards queue and running */
    t_systhread_cond queuecond;
    int32_t dropped;              /* dropped since the thread last started */
    int32_t maxqueue;             /* 512 at creation */
    int32_t maxpacket;            /* 5096 at creation */
} t_udpsender;

/* Makes the four classes (once). */
QOR_API void udp_init(void);

/* --- Receiver --------------------------------------------------------------- */

QOR_API t_udpreceiver *udpreceiver_new(long port, long quiet);
QOR_API void udpreceiver_free(t_udpreceiver *x);
/* Binds and starts listening: 1 when running, -1 when no socket could be made
   (or no thread started), -2 when binding failed (a later call tries again). */
QOR_API long udpreceiver_netset(t_udpreceiver *x);
/* The new number of clients. */
QOR_API long udpreceiver_addclient(t_udpreceiver *x, object *owner, t_udpclient_fn fn);
/* Removes the first client of that owner; the last one frees the receiver. */
QOR_API long udpreceiver_removeclient(t_udpreceiver *x, object *owner);
/* Stops listening: the socket is closed and the thread joined. */
QOR_API void udpreceiver_shutdown(t_udpreceiver *x);

QOR_API t_udpclient *udpclient_new(object *owner, t_udpclient_fn fn);
QOR_API void udpclient_free(t_udpclient *x);
QOR_API void udpclient_dispatch(t_udpclient *x, t_udpdatagram *datagram);

/* --- Sender ----------------------------------------------------------------- */

/* Null (with the reason posted) when no socket could be made or the host
   cannot be resolved. */
QOR_API t_udpsender *udpsender_new(object *owner, symbol *host, long port);
QOR_API void udpsender_free(t_udpsender *x);
/* Opens a new socket towards host and port and starts the sending thread
   (stopping a running one first); 0, -1 without a socket, -3 when the host
   cannot be resolved. */
QOR_API long udpsender_netset(t_udpsender *x);
/* Stops and joins the sending thread; queued datagrams stay queued. */
QOR_API void udpsender_stopthread(t_udpsender *x);
QOR_API void udpsender_setport(t_udpsender *x, long port);
QOR_API void udpsender_sethost(t_udpsender *x, symbol *host);
QOR_API void udpsender_setmaxqueuesize(t_udpsender *x, long n);
/* Stores the smaller of n and UDP_MAX_PACKET and answers it. */
QOR_API long udpsender_setmaxpacketsize(t_udpsender *x, long n);
QOR_API long udpsender_getmaxpacketsize(t_udpsender *x);
/* The sender owns the datagram afterwards. 0 when queued, -1 when dropped. */
QOR_API long udpsender_enqueue_dgram(t_udpsender *x, t_udpdatagram *datagram);

/* --- Datagram --------------------------------------------------------------- */

QOR_API t_udpdatagram *udpdatagram_new(long size);
QOR_API void udpdatagram_free(t_udpdatagram *x);
QOR_API long udpdatagram_getsize(t_udpdatagram *x);
QOR_API long udpdatagram_getlen(t_udpdatagram *x);
/* Stores len, kept within 0 and the buffer's size. */
QOR_API void udpdatagram_setlen(t_udpdatagram *x, long len);
QOR_API char *udpdatagram_getbuf(t_udpdatagram *x);
/* Copies len bytes from src, growing the buffer to len when it is smaller. */
QOR_API void udpdatagram_copyto(t_udpdatagram *x, const char *src, long len);

QOR_END_C

#endif
