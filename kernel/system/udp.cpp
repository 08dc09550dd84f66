// UDP receivers, senders, datagrams and receiver clients over the kernel's
// socket layer.
//
// A receiver's listening thread reads running and the socket; the main thread
// changes them only around starting and joining that thread. A sender's queue
// and running flag are guarded by its queue lock; maxpacket may change from
// any thread and is read by the sending thread before each datagram.
#include "qor/qor_udp.h"

#include <arpa/inet.h>
#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/model/object_model.h"
#include "kernel/system/syssock.h"
#include "kernel/system/udp_binding.h"
#include "qor/qor.h"

using qor::kernel::as_method;

namespace {

// The class pointers are set once by udp_init and stay null where class_new failed. The
// constructors run udp_init first and then return null if their class is missing.
qorclass *s_receiver_class = nullptr;
qorclass *s_sender_class = nullptr;
qorclass *s_datagram_class = nullptr;
qorclass *s_client_class = nullptr;

// The active receivers, one per port. The lock makes finding and making a
// receiver one step.
std::recursive_mutex &active_lock() {
    // Allocated and not deleted, so the lock and the lists outlive static destruction and can
    // still be used while the process exits. It is recursive because udpreceiver_new_bound holds
    // it while udpreceiver_new, udpreceiver_netset and udpreceiver_free take it again.
    static std::recursive_mutex &m = *new std::recursive_mutex;
    return m;
}
std::vector<t_udpreceiver *> &active_receivers() {
    static std::vector<t_udpreceiver *> &v = *new std::vector<t_udpreceiver *>;
    return v;
}

// Receivers that listen on the loopback interface only, and the binding
// the receiver being made takes (both under the active lock).
std::vector<t_udpreceiver *> &loopback_receivers() {
    static std::vector<t_udpreceiver *> &v = *new std::vector<t_udpreceiver *>;
    return v;
}
// True only while udpreceiver_new_bound is making a loopback receiver. The active lock is held
// from setting to resetting it, so a plain udpreceiver_new on another thread finds it false.
bool g_next_loopback = false;
// Being in the list is the whole record of a receiver's binding; the receiver itself holds no
// flag. The caller must hold the active lock.
bool is_loopback(t_udpreceiver *x) {
    const auto &v = loopback_receivers();
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The fields are plain int32_t members, so atomic_ref gives them atomic access in place. The
// default ordering also means that a thread that loads running as 1 sees the socket and address
// written before the store.
int32_t load(const int32_t &field) { return std::atomic_ref<const int32_t>(field).load(); }
void store(int32_t &field, int32_t value) { std::atomic_ref<int32_t>(field).store(value); }

constexpr int32_t kMaxQueue = 512;
constexpr int32_t kMaxPacket = 5096;

// The send buffer a sender's socket gets for its largest datagram.
int send_buffer_for(int32_t maxpacket) {
    // Twice the largest datagram, within limits: 5096 gives 10192, 100 gives 512 rather than 200,
    // and 32768 or more gives 65536. Returning early also keeps the doubling from overflowing for
    // large values.
    if (maxpacket >= 32768) return 65536;
    return std::max(2 * maxpacket, 512);
}

// --- Receiver -----------------------------------------------------------------------------

t_atom_long dispatch_one(void *client, void *datagram) {
    udpclient_dispatch(static_cast<t_udpclient *>(client), static_cast<t_udpdatagram *>(datagram));
    return 0;
}

// Body of the listening thread. It blocks in the receive, copies what arrived into a new datagram
// and hands that to the clients in turn. It ends when udpreceiver_shutdown clears running, or when
// the descriptor is no longer a usable socket.
void *udpreceiver_listen(void *arg) {
    auto *x = static_cast<t_udpreceiver *>(arg);
    systhread_set_name("udpreceiver");
    while (load(x->running) == 1) {
        sockaddr_in from{};
        socklen_t fromlength = sizeof from;
        const ssize_t n = syssock_recvfrom(x->socket, x->buffer, UDP_RECEIVE_BUFFER, 0, &from, &fromlength);
        // An empty datagram and a receive ended by a shutdown both give 0. Neither is dispatched;
        // going back to the test of running tells them apart.
        if (n <= 0) {
            if (n < 0 && (errno == EBADF || errno == ENOTSOCK)) break;  // nothing more will come
            continue;
        }
        // Holds the sender's address of the latest datagram that was not empty, and is set before
        // the clients are called.
        x->from = from;
        t_udpdatagram *d = udpdatagram_new(static_cast<long>(n));
        if (!d) continue;
        // udpdatagram_new can return a datagram without a buffer when memory is short. This packet
        // is then lost, but the thread goes on.
        if (d->buf) {
            std::memcpy(d->buf, x->buffer, static_cast<size_t>(n));
            d->len = static_cast<int32_t>(n);
            // The lock is held through all callbacks, so the list cannot change under the walk. A
            // callback must therefore not call udpreceiver_addclient or udpreceiver_removeclient
            // on this receiver: its own thread already holds the lock, which is not a recursive
            // one.
            systhread_mutex_lock(x->clientslock);
            linklist_funall(x->clients, dispatch_one, d);
            systhread_mutex_unlock(x->clientslock);
        }
        // One datagram serves all clients and is released after the last callback, so a client
        // that needs the bytes later must have copied them by then.
        object_release(&d->ob);
    }
    return nullptr;
}

// The caller must hold the active lock. Both lists are purged because a stale pointer in the
// loopback list would mark a later receiver allocated at the same address as loopback only.
// Removing a receiver that is in neither list does nothing.
void forget_receiver(t_udpreceiver *x) {
    std::vector<t_udpreceiver *> &v = active_receivers();
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
    std::vector<t_udpreceiver *> &l = loopback_receivers();
    l.erase(std::remove(l.begin(), l.end(), x), l.end());
}

// --- Sender -------------------------------------------------------------------------------

void udpsender_deferdroppedpacketpost(t_udpsender *x, symbol *total, short, atom *) {
    object_post(&x->ob, "Dropped packet. Total dropped packets:%d",
                static_cast<int>(reinterpret_cast<intptr_t>(total)));
}

// The oldest datagram to send, or null when the thread must stop.
t_udpdatagram *udpsender_dequeue_dgram(t_udpsender *x) {
    systhread_mutex_lock(x->queuelock);
    t_udpdatagram *d = nullptr;
    for (;;) {
        if (linklist_getsize(x->queue) > 0) {
            // When stopped, the thread leaves the waiting datagrams in the queue. The next thread
            // started by udpsender_netset sends them, or udpsender_free frees them.
            if (x->running == 1) {
                d = static_cast<t_udpdatagram *>(linklist_getindex(x->queue, 0));
                // Takes the datagram off the list without freeing it; from here the sending thread
                // owns it.
                linklist_chuckindex(x->queue, 0);
            }
            break;
        }
        if (x->running == 0) break;
        // The wait gives up the lock while asleep and holds it again on return. A wake-up may mean
        // a new datagram, a stop or nothing at all, so the loop tests both conditions afresh.
        systhread_cond_wait(x->queuecond, x->queuelock);
    }
    systhread_mutex_unlock(x->queuelock);
    return d;
}

bool sender_running(t_udpsender *x) {
    systhread_mutex_lock(x->queuelock);
    const bool running = x->running == 1;
    systhread_mutex_unlock(x->queuelock);
    return running;
}

// Body of the sending thread. It reads the socket and address without a lock, which works because
// udpsender_netset changes them only after joining this thread.
void *udpsender_send(void *arg) {
    auto *x = static_cast<t_udpsender *>(arg);
    // The last value acted on, so that the socket option is set on a change and not for each
    // datagram. Going from 5096 to 10000 sets a buffer of 20000 bytes before the next send.
    int32_t remembered = load(x->maxpacket);
    while (sender_running(x)) {
        t_udpdatagram *d = udpsender_dequeue_dgram(x);
        if (!d) continue;
        const int32_t maxpacket = load(x->maxpacket);
        if (maxpacket != remembered) {
            const int size = send_buffer_for(maxpacket);
            syssock_setsockopt(x->socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            remembered = maxpacket;
        }
        // The length is not compared with maxpacket, which only sizes the buffer. An empty
        // datagram is dropped without a send.
        if (d->buf && d->len > 0)
            syssock_sendto(x->socket, d->buf, static_cast<size_t>(d->len), 0, &x->address, sizeof x->address);
        freeobject(&d->ob);
    }
    return nullptr;
}

}  // namespace

extern "C" {

// Called from each constructor, so no explicit start-up call is needed before making an object.
// The once_flag makes threads that arrive together wait until the classes are registered.
void udp_init(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        syssock_init();
        symbol *nobox = gensym("nobox");
        struct entry {
            const char *name;
            method fn;
        };
        auto make = [nobox](const char *name, method mnew, method mfree, long size,
                            std::initializer_list<entry> methods) -> qorclass * {
            qorclass *c = class_new(name, mnew, mfree, size, nullptr, ARG_DIRECT, 0);
            if (!c) return nullptr;
            // The methods go in before class_register, so the class is complete by the time it can
            // be found by name.
            for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
            class_register(nobox, c);
            return c;
        };
        s_receiver_class = make("udpreceiver", as_method(udpreceiver_new), as_method(udpreceiver_free),
                                sizeof(t_udpreceiver),
                                {{"addclient", as_method(udpreceiver_addclient)},
                                 {"removeclient", as_method(udpreceiver_removeclient)},
                                 {"shutdown", as_method(udpreceiver_shutdown)},
                                 {"netset", as_method(udpreceiver_netset)}});
        s_sender_class = make("udpsender", as_method(udpsender_new), as_method(udpsender_free), sizeof(t_udpsender),
                              {{"setport", as_method(udpsender_setport)},
                               {"sethost", as_method(udpsender_sethost)},
                               {"setmaxqueuesize", as_method(udpsender_setmaxqueuesize)},
                               {"setmaxpacketsize", as_method(udpsender_setmaxpacketsize)},
                               {"getmaxpacketsize", as_method(udpsender_getmaxpacketsize)},
                               {"enqueue_dgram", as_method(udpsender_enqueue_dgram)}});
        s_datagram_class = make("udpdatagram", as_method(udpdatagram_new), as_method(udpdatagram_free),
                                sizeof(t_udpdatagram),
                                {{"getsize", as_method(udpdatagram_getsize)},
                                 {"getlen", as_method(udpdatagram_getlen)},
                                 {"setlen", as_method(udpdatagram_setlen)},
                                 {"getbuf", as_method(udpdatagram_getbuf)},
                                 {"copyto", as_method(udpdatagram_copyto)}});
        s_client_class = make("udpclient", as_method(udpclient_new), as_method(udpclient_free), sizeof(t_udpclient), {});
    });
}

// --- Receiver -----------------------------------------------------------------------------

t_udpreceiver *udpreceiver_new(long port, long quiet) {
    udp_init();
    std::lock_guard<std::recursive_mutex> g(active_lock());
    // A receiver is shared by all who ask for its port, and the quiet argument is then ignored.
    // Port 0 matches nothing, so each such call makes a new receiver. Once bound, that one carries
    // its real port and can be found by it.
    for (t_udpreceiver *x : active_receivers())
        if (port != 0 && x->port == port) return x;
    auto *x = s_receiver_class ? static_cast<t_udpreceiver *>(object_alloc(s_receiver_class)) : nullptr;
    if (!x) return nullptr;
    // The fields that udpreceiver_free looks at get their empty values before anything can fail,
    // because the failure paths below free a half-made receiver.
    x->socket = 0;
    x->thread = nullptr;
    x->running = 0;
    // Clamping keeps a bad port bad: 4294967376 becomes 2147483647, which udpreceiver_netset
    // refuses, where a plain cast would give 80.
    x->port = static_cast<int32_t>(std::clamp<long>(port, INT32_MIN, INT32_MAX));
    x->quiet = quiet;
    x->buffer = nullptr;
    x->clients = nullptr;
    x->clientslock = nullptr;
    if (systhread_mutex_new(&x->clientslock, SYSTHREAD_MUTEX_NORMAL) != 0 || !x->clientslock) {
        object_error(&x->ob, "could not create clients mutex. uh oh.");
        x->clientslock = nullptr;
        freeobject(&x->ob);
        return nullptr;
    }
    x->buffer = sysmem_newptr(UDP_RECEIVE_BUFFER);
    x->clients = linklist_new();
    if (!x->buffer || !x->clients) {
        freeobject(&x->ob);
        return nullptr;
    }
    // Must come before udpreceiver_netset, which looks in this list to choose the address.
    if (g_next_loopback) loopback_receivers().push_back(x);
    udpreceiver_netset(x);  // a receiver whose bind failed is kept: netset tries again
    active_receivers().push_back(x);
    return x;
}

// Binds and starts the listening thread. Returns 1 when listening, -1 when the socket or thread
// could not be made, and -2 for a null receiver, a bad port or a failed bind. A failure leaves no
// socket or thread behind, so it can be called again.
long udpreceiver_netset(t_udpreceiver *x) {
    if (!x) return -2;
    // A running receiver is left as it is. To apply a changed binding, udpreceiver_shutdown must
    // come first.
    if (x->running == 1) return 1;
    // A port outside 16 bits would be cut to another one by the conversion.
    if (x->port < 0 || x->port > 65535) {
        object_error(&x->ob, "bind to port %d unsuccessful: a port lies between 0 and 65535.", static_cast<int>(x->port));
        return -2;
    }
    std::memset(&x->address, 0, sizeof x->address);
    syssock_setfamily(&x->address, AF_INET);
    bool loopback;
    {
        std::lock_guard<std::recursive_mutex> g(active_lock());
        loopback = is_loopback(x);
    }
    // Bound to the loopback address, the socket gets datagrams sent from this machine only;
    // INADDR_ANY takes them from all interfaces.
    syssock_setip(&x->address, syssock_htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY));
    syssock_setport(&x->address, syssock_htons(static_cast<uint16_t>(x->port)));
    const int s = syssock_socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        object_error(&x->ob, "socket method unsuccessful");
        return -1;
    }
    // No port reuse: with either reuse option, another socket could bind
    // the port too and take the datagrams.
    if (!x->quiet) object_post(&x->ob, "binding to port %d", static_cast<int>(x->port));
    if (syssock_bind(s, &x->address) != 0) {
        object_error(&x->ob, "bind to port %d unsuccessful.", static_cast<int>(x->port));
        object_post(&x->ob, "there is probably something already bound to this port.");
        syssock_close(s);
        return -2;
    }
    // For port 0 the system picks a free port at the bind. Storing it, in host order in port and
    // in network order in the address, means a later shutdown and netset binds the same port
    // again.
    if (x->port == 0) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (getsockname(s, reinterpret_cast<sockaddr *>(&bound), &length) == 0) {
            x->port = ntohs(bound.sin_port);
            x->address.sin_port = bound.sin_port;
        }
    }
    // Socket and running must be set before the thread starts, since it reads both straight away
    // and would end at once if running were still 0.
    x->socket = s;
    store(x->running, 1);
    if (systhread_create(udpreceiver_listen, x, 0, 0, 0, &x->thread) != 0 || !x->thread) {
        store(x->running, 0);
        x->thread = nullptr;
        syssock_close(s);
        x->socket = 0;
        object_error(&x->ob, "could not start the receiving thread");
        return -1;
    }
    return 1;
}

// Stops listening and returns once the thread has ended; without a thread it does nothing, so
// repeated calls are harmless. It joins the listening thread, so a client callback must not call
// it.
void udpreceiver_shutdown(t_udpreceiver *x) {
    if (!x || !x->thread) return;
    // Cleared before the socket is shut down, so that the thread, when its receive returns, finds
    // the loop condition false.
    store(x->running, 0);
    // Shut down first so that a pending receive returns; the descriptor is
    // closed only once the thread no longer uses it.
    syssock_shutdown(x->socket);
    systhread_join(x->thread, nullptr);
    x->thread = nullptr;
    syssock_close(x->socket);
    x->socket = 0;
}

// Order matters. The receiver leaves the lists first, so udpreceiver_new cannot hand it out while
// it is being taken apart. Then the thread is joined, and only after that do the clients, lock and
// buffer it uses go.
void udpreceiver_free(t_udpreceiver *x) {
    if (!x) return;
    {
        std::lock_guard<std::recursive_mutex> g(active_lock());
        forget_receiver(x);
    }
    udpreceiver_shutdown(x);
    if (x->clients) object_free(x->clients);
    x->clients = nullptr;
    if (x->clientslock) systhread_mutex_free(x->clientslock);
    x->clientslock = nullptr;
    if (x->buffer) sysmem_freeptr(x->buffer);
    x->buffer = nullptr;
}

// Returns the number of clients including the new one, or -1 if it could not be made. Owners are
// not checked for duplicates: one added twice is called twice for each datagram.
long udpreceiver_addclient(t_udpreceiver *x, object *owner, t_udpclient_fn fn) {
    if (!x) return 0;
    t_udpclient *c = udpclient_new(owner, fn);
    if (!c) return -1;
    systhread_mutex_lock(x->clientslock);
    linklist_append(x->clients, c);
    const long n = static_cast<long>(linklist_getsize(x->clients));
    systhread_mutex_unlock(x->clientslock);
    return n;
}

// Removes the first client of this owner and frees the receiver when none is left. The caller must
// not use x afterwards unless it knows that another client remains. With two clients on a port,
// the first removal keeps the receiver and the second frees it.
long udpreceiver_removeclient(t_udpreceiver *x, object *owner) {
    if (!x) return 0;
    systhread_mutex_lock(x->clientslock);
    const long n = static_cast<long>(linklist_getsize(x->clients));
    for (long i = 0; i < n; ++i) {
        auto *c = static_cast<t_udpclient *>(linklist_getindex(x->clients, i));
        if (c && c->owner == owner) {
            linklist_deleteindex(x->clients, i);
            // Stops at one match, since n and the later indexes no longer fit the shortened list.
            // An owner added twice has to be removed twice.
            break;
        }
    }
    const bool empty = linklist_getsize(x->clients) == 0;
    systhread_mutex_unlock(x->clientslock);
    // Done after unlocking, because udpreceiver_free destroys this very lock.
    if (empty) freeobject(&x->ob);  // leaves the active receivers there
    return 0;
}

t_udpclient *udpclient_new(object *owner, t_udpclient_fn fn) {
    udp_init();
    auto *x = s_client_class ? static_cast<t_udpclient *>(object_alloc(s_client_class)) : nullptr;
    if (!x) return nullptr;
    x->owner = owner;
    x->fn = fn;
    return x;
}

// Owner and fn are borrowed, so there is nothing to release.
void udpclient_free(t_udpclient *) {}

// Runs on the listening thread, so fn must cope with being called off the main thread. A client
// made with a null fn is skipped.
void udpclient_dispatch(t_udpclient *x, t_udpdatagram *datagram) {
    if (x && x->fn) x->fn(x->owner, datagram);
}

// --- Sender -------------------------------------------------------------------------------

t_udpsender *udpsender_new(object *owner, symbol *host, long port) {
    udp_init();
    auto *x = s_sender_class ? static_cast<t_udpsender *>(object_alloc(s_sender_class)) : nullptr;
    if (!x) return nullptr;
    x->owner = owner;
    x->socket = 0;
    x->thread = nullptr;
    x->running = 0;
    x->host = host;
    x->port = static_cast<int32_t>(std::clamp<long>(port, INT32_MIN, INT32_MAX));
    x->queue = nullptr;
    x->queuelock = nullptr;
    x->queuecond = nullptr;
    x->dropped = 0;
    x->maxqueue = kMaxQueue;
    x->maxpacket = kMaxPacket;
    bool made = true;
    if (systhread_mutex_new(&x->queuelock, SYSTHREAD_MUTEX_NORMAL) != 0 || !x->queuelock) {
        object_error(owner, "could not create queue mutex. uh oh.");
        x->queuelock = nullptr;
        made = false;
    } else if (systhread_cond_new(&x->queuecond, 0) != 0 || !x->queuecond) {
        object_error(owner, "could not create queue cond. uh oh.");
        x->queuecond = nullptr;
        made = false;
    } else {
        x->queue = linklist_new();
        made = x->queue && udpsender_netset(x) == 0;
    }
    if (!made) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

// Waits for a datagram being sent to go out, but leaves the queued ones in place. Afterwards the
// caller may change the socket and address.
void udpsender_stopthread(t_udpsender *x) {
    if (!x || !x->thread) return;
    systhread_mutex_lock(x->queuelock);
    // Flag and signal are set under the lock, so the thread is either asleep and woken, or still
    // to test running before it sleeps. The lock is let go before the join because the thread
    // needs it to see the flag and finish.
    x->running = 0;
    systhread_cond_signal(x->queuecond);
    systhread_mutex_unlock(x->queuelock);
    systhread_join(x->thread, nullptr);
    x->thread = nullptr;
}

// Restarts the sender with the current host and port. Returns 0 when sending, -1 for a bad port or
// a failed socket or thread, -2 without a sender or lock, and -3 for an unresolved host. A bad
// port is refused before anything stops; later failures leave the sender stopped.
long udpsender_netset(t_udpsender *x) {
    if (!x || !x->queuelock) return -2;
    // As for setport: a port outside 16 bits would be cut to another one.
    if (x->port < 1 || x->port > 65535) {
        object_error(x->owner, "port must be greater than 0 and less than 65536");
        return -1;
    }
    udpsender_stopthread(x);
    if (x->socket > 0) syssock_close(x->socket);
    x->socket = 0;
    const int s = syssock_socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        object_error(&x->ob, "socket method unsuccessful");
        return -1;
    }
    // Stored at once, so that after a failure below the descriptor still belongs to x and is
    // closed by the next netset or by udpsender_free.
    x->socket = s;
    std::memset(&x->address, 0, sizeof x->address);
    syssock_setfamily(&x->address, AF_INET);
    in_addr ip{};
    if (!x->host || syssock_gethostbyname(x->host->name, &ip) != 0) {
        object_error(&x->ob, "unable to resolve host %s.", x->host ? x->host->name : "");
        return -3;
    }
    syssock_setip(&x->address, ip.s_addr);
    syssock_setport(&x->address, syssock_htons(static_cast<uint16_t>(x->port)));
    const int on = 1;
    // Without this option the system refuses to send to a broadcast address such as
    // 255.255.255.255.
    syssock_setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    systhread_mutex_lock(x->queuelock);
    // The count of dropped packets starts again with each restart. Running is set before the
    // thread exists because the thread tests it first.
    x->dropped = 0;
    x->running = 1;
    systhread_mutex_unlock(x->queuelock);
    if (systhread_create(udpsender_send, x, 0, 0, 0, &x->thread) != 0 || !x->thread) {
        systhread_mutex_lock(x->queuelock);
        x->running = 0;
        systhread_mutex_unlock(x->queuelock);
        x->thread = nullptr;
        object_error(&x->ob, "could not start the sending thread");
        return -1;
    }
    return 0;
}

// The port is checked before it is stored, so a refused one leaves the sender working with the old
// port.
void udpsender_setport(t_udpsender *x, long port) {
    if (!x) return;
    if (port < 1 || port > 65535) {
        object_error(x->owner, "port must be greater than 0 and less than 65536");
        return;
    }
    x->port = static_cast<int32_t>(port);
    udpsender_netset(x);
}

void udpsender_sethost(t_udpsender *x, symbol *host) {
    if (!x || !host) return;
    x->host = host;
    udpsender_netset(x);
}

// The thread is stopped and started again around the change, which also resolves the host anew and
// resets the dropped count. Datagrams already queued stay, even beyond a smaller limit.
void udpsender_setmaxqueuesize(t_udpsender *x, long n) {
    if (!x || n <= 0) return;
    udpsender_stopthread(x);
    systhread_mutex_lock(x->queuelock);
    x->maxqueue = static_cast<int32_t>(std::min<long>(n, INT32_MAX));
    systhread_mutex_unlock(x->queuelock);
    udpsender_netset(x);
}

// Needs no restart, as the sending thread loads the value before each datagram. Returns the value
// really stored, which is UDP_MAX_PACKET for a larger request.
long udpsender_setmaxpacketsize(t_udpsender *x, long n) {
    if (!x) return 0;
    const auto value = static_cast<int32_t>(std::clamp<long>(n, INT32_MIN, UDP_MAX_PACKET));
    store(x->maxpacket, value);
    return value;
}

long udpsender_getmaxpacketsize(t_udpsender *x) { return x ? load(x->maxpacket) : 0; }

// With both arguments given, the sender takes the datagram over: it is queued or, when the queue
// is too long, freed. The caller must not touch it afterwards, even on -1.
long udpsender_enqueue_dgram(t_udpsender *x, t_udpdatagram *datagram) {
    if (!x || !datagram) return -1;
    systhread_mutex_lock(x->queuelock);
    if (linklist_getsize(x->queue) > x->maxqueue) {
        // Copied under the lock, so the message tells the total at this drop even if more follow
        // before it is posted.
        const int32_t total = ++x->dropped;
        systhread_mutex_unlock(x->queuelock);
        freeobject(&datagram->ob);
        defer_low(x, as_method(udpsender_deferdroppedpacketpost), reinterpret_cast<symbol *>(static_cast<intptr_t>(total)), 0,
                  nullptr);
        return -1;
    }
    linklist_append(x->queue, datagram);
    systhread_cond_signal(x->queuecond);
    systhread_mutex_unlock(x->queuelock);
    return 0;
}

// The thread is joined first, since it uses the socket, queue, lock and condition released below.
void udpsender_free(t_udpsender *x) {
    if (!x) return;
    udpsender_stopthread(x);
    if (x->socket > 0) syssock_close(x->socket);
    x->socket = 0;
    if (x->queue) {
        systhread_mutex_lock(x->queuelock);
        while (linklist_getsize(x->queue) > 0) {
            auto *d = static_cast<t_udpdatagram *>(linklist_getindex(x->queue, 0));
            // Each datagram leaves the list before it is freed, so the list is empty when
            // object_free gets it and nothing is freed twice.
            linklist_chuckindex(x->queue, 0);
            if (d) freeobject(&d->ob);
        }
        systhread_mutex_unlock(x->queuelock);
        object_free(x->queue);
        x->queue = nullptr;
    }
    if (x->queuelock) systhread_mutex_free(x->queuelock);
    x->queuelock = nullptr;
    if (x->queuecond) systhread_cond_free(x->queuecond);
    x->queuecond = nullptr;
}

// --- Datagram -----------------------------------------------------------------------------

t_udpdatagram *udpdatagram_new(long size) {
    udp_init();
    auto *x = s_datagram_class ? static_cast<t_udpdatagram *>(object_alloc(s_datagram_class)) : nullptr;
    if (!x) return nullptr;
    x->size = x->len = 0;
    x->buf = nullptr;
    if (size > 0 && size <= INT32_MAX) {
        x->buf = sysmem_newptr(size);
        if (x->buf) x->size = static_cast<int32_t>(size);
    }
    return x;
}

void udpdatagram_free(t_udpdatagram *x) {
    if (!x) return;
    if (x->buf) sysmem_freeptr(x->buf);
    x->buf = nullptr;
    x->size = x->len = 0;
}

long udpdatagram_getsize(t_udpdatagram *x) { return x ? x->size : 0; }

long udpdatagram_getlen(t_udpdatagram *x) { return x ? x->len : 0; }

// The pointer holds until the datagram is freed or udpdatagram_copyto needs a larger buffer. Bytes
// written through it do not change len; udpdatagram_setlen does that.
char *udpdatagram_getbuf(t_udpdatagram *x) { return x ? x->buf : nullptr; }

// With a buffer of 100 bytes, 150 is stored as 100 and -5 as 0. Without a buffer the length is 0.
void udpdatagram_setlen(t_udpdatagram *x, long len) {
    // A length past the buffer would send bytes beyond it.
    if (x) x->len = static_cast<int32_t>(std::clamp<long>(len, 0, x->buf ? x->size : 0));
}

// Replaces the contents from the start; it does not append. Arguments it cannot use leave the
// datagram unchanged.
void udpdatagram_copyto(t_udpdatagram *x, const char *src, long len) {
    if (!x || len < 0 || len > INT32_MAX || (len > 0 && !src)) return;
    // The buffer grows but does not shrink: copying 40 bytes into one of 100 leaves size 100 and
    // sets len to 40.
    if (len > x->size) {
        char *grown = sysmem_resizeptr(x->buf, static_cast<unsigned long>(len));
        if (!grown) {
            // When growing fails the old contents go too. The datagram ends up empty, and the
            // sending thread skips it instead of sending old bytes.
            if (x->buf) sysmem_freeptr(x->buf);
            x->buf = nullptr;
            x->size = x->len = 0;
            return;
        }
        x->buf = grown;
        x->size = static_cast<int32_t>(len);
    }
    if (!x->buf) return;
    if (len > 0) std::memcpy(x->buf, src, static_cast<size_t>(len));
    x->len = static_cast<int32_t>(len);
}

}  // extern "C"

namespace qor::kernel {

// The lock is held throughout, so no other thread can make a receiver while the flag is set. For a
// new receiver the final call finds the binding already right and returns at once; a shared one
// with the other binding is rebound for all its clients.
t_udpreceiver *udpreceiver_new_bound(long port, long quiet, bool loopback) {
    std::lock_guard<std::recursive_mutex> g(active_lock());
    g_next_loopback = loopback;
    t_udpreceiver *x = udpreceiver_new(port, quiet);
    g_next_loopback = false;
    // A receiver already listening on the port takes the binding asked for.
    if (x) udpreceiver_set_loopback(x, loopback);
    return x;
}

void udpreceiver_set_loopback(t_udpreceiver *x, bool loopback) {
    if (!x) return;
    {
        std::lock_guard<std::recursive_mutex> g(active_lock());
        // Besides saving a needless restart, this test keeps a receiver from being listed twice.
        if (is_loopback(x) == loopback) return;
        auto &l = loopback_receivers();
        if (loopback)
            l.push_back(x);
        else
            l.erase(std::remove(l.begin(), l.end(), x), l.end());
    }
    if (!x->thread) return;  // not listening: the next netset binds as asked
    // The list is already changed, so netset picks the new address. The shutdown is needed because
    // netset does nothing while the receiver runs. Datagrams arriving in between are lost, and a
    // failed bind leaves the receiver silent.
    udpreceiver_shutdown(x);
    udpreceiver_netset(x);
}

// Tells the binding asked for, whether or not the receiver is listening at the moment.
bool udpreceiver_loopback(t_udpreceiver *x) {
    std::lock_guard<std::recursive_mutex> g(active_lock());
    return is_loopback(x);
}

}  // namespace qor::kernel
