// Byte streams between processes: the socket connection over TCP or a local
// socket, and the named-pipe connection and wrapper over the toolkit's pipes.
// A listening connection hands each accepted client, as a connection object
// of its own, to its handler's "handleconnection".
#include "app/remote/connections.h"

#include <juce_core/juce_core.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/remote/remote.h"
#include "app/remote/remote_message.h"
#include "kernel/model/object_model.h"
#include "platform/stream_socket.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"

namespace qor::app::remote {

namespace {

using qor::kernel::as_method;
using qor::platform::stream_socket;

qorclass *g_tcp_class = nullptr;
qorclass *g_pipe_class = nullptr;
qorclass *g_wrapper_class = nullptr;

void name_thread(const char *name) {
    // The OS keeps 15 characters of a thread's name.
    const std::string shortened = std::string(name).substr(0, 15);
    pthread_setname_np(pthread_self(), shortened.c_str());
}

// The pause after a failed accept or pipe creation: from 5 ms doubling to a
// second, so a lasting failure does not spin.
struct backoff {
    long ms = 5;
    long next() {
        const long now = ms;
        ms = std::min<long>(ms * 2, 1000);
        return now;
    }
    void reset() { ms = 5; }
};

// Stop flag and the wait a listening thread pauses in; stopping wakes it.
struct stopper {
    std::mutex lock;
    std::condition_variable cond;
    bool stop = false;
    bool stopped() {
        std::lock_guard<std::mutex> l(lock);
        return stop;
    }
    void set(bool on) {
        {
            std::lock_guard<std::mutex> l(lock);
            stop = on;
        }
        cond.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> l(lock);
        cond.wait(l, [this] { return stop; });
    }
    // False when stop was set meanwhile.
    bool pause(long ms) {
        std::unique_lock<std::mutex> l(lock);
        cond.wait_for(l, std::chrono::milliseconds(ms), [this] { return stop; });
        return !stop;
    }
};

// The threads that run the connections of named pipes. Idle threads wait
// for the next job; beyond kMostIdle idle ones a thread that finishes ends.
class worker_pool {
public:
    static worker_pool &get() {
        static worker_pool &pool = *new worker_pool;  // its threads may outlive static destruction
        return pool;
    }

    bool run(std::function<void()> job, const char *name) {
        std::lock_guard<std::mutex> l(lock_);
        jobs_.push_back({std::move(job), name});
        if (idle_ >= static_cast<int>(jobs_.size())) {
            cond_.notify_one();
            return true;
        }
        try {
            std::thread([this] { serve(); }).detach();
        } catch (const std::exception &) {
            jobs_.pop_back();
            return false;
        }
        return true;
    }

private:
    static constexpr int kMostIdle = 8;

    struct job {
        std::function<void()> fn;
        const char *name;
    };

    void serve() {
        for (;;) {
            job next;
            {
                std::unique_lock<std::mutex> l(lock_);
                ++idle_;
                cond_.wait(l, [this] { return !jobs_.empty(); });
                --idle_;
                next = std::move(jobs_.front());
                jobs_.pop_front();
            }
            name_thread(next.name);
            next.fn();
            next.fn = nullptr;  // what it holds goes before the thread waits again
            std::lock_guard<std::mutex> l(lock_);
            if (idle_ >= kMostIdle) return;
        }
    }

    std::mutex lock_;
    std::condition_variable cond_;
    std::deque<job> jobs_;
    int idle_ = 0;
};

// Runs the job on a thread of its own: an idle one kept from an earlier
// job, or a new one when none is idle, so a job never waits behind another.
// False, and the job not run, when no thread could be had.
bool run_on_worker(std::function<void()> job, const char *thread_name) {
    return worker_pool::get().run(std::move(job), thread_name ? thread_name : "qor_worker");
}

void hand_over(object *handler, object *connection, bool immediate, const char *thread_name) {
    static symbol *const handleconnection = gensym("handleconnection");
    if (immediate) {
        remote_trace(0, "tcpconnection_listenthread: calling handleconnection\n");
        object_method(handler, handleconnection, connection);
        return;
    }
    remote_trace(0, "tcpconnection_listenthread: calling systhread_create\n");
    if (!run_on_worker([handler, connection] { object_method(handler, handleconnection, connection); },
                       thread_name)) {
        remote_trace(0, "tcpconnection_listenthread: systhread_create returned error %x\n", 1);
        object_free(connection);
    }
}

// --- tcpconnection ------------------------------------------------------------------------------

// The threads of a listener. They all wait in accept, and the system hands
// each client to one of them, which serves it itself: no other thread has to
// wake before a client is served. When the last waiting thread takes a
// client, a spare one is started to wait in its place; a thread that has
// served its client waits again, or ends when enough others wait. Kept apart
// from the listener because threads that serve clients may outlive it.
struct listen_group {
    std::mutex lock;
    // Pausing threads wait on it for the stop, the stop for the members to
    // leave.
    std::condition_variable cond;
    bool stop = false;
    int waiting = 0;  // threads in accept or on their way there
    // Threads that wait, pause or are taking a client over: each of them may
    // touch the listener, so stopping waits until none is left.
    int members = 0;
};

struct tcp_state {
    std::unique_ptr<stream_socket> socket;
    std::shared_ptr<listen_group> group;
    // Bytes received and not yet taken by a read.
    char buffered[4096];
    long buffered_at = 0, buffered_end = 0;
};

struct t_tcpconnection {
    object ob;
    tcp_state *state;
    object *handler;
    char handleimmediate;
    char wantsprefix;
    char anyaddress;  // a TCP listener takes connections from other hosts too
    long timeout;     // ms to wait for bytes, or for the peer to take them; 0 without limit
};

int wait_limit(const t_tcpconnection *x) { return x->timeout > 0 ? static_cast<int>(x->timeout) : -1; }

// The next byte: 1, else a failed wait, a time limit or the end of the stream.
int tcp_nextbyte(t_tcpconnection *x, char &c) {
    tcp_state *s = x->state;
    if (s->buffered_at < s->buffered_end) {
        c = s->buffered[s->buffered_at++];
        return 1;
    }
    if (!s->socket || s->socket->wait_readable(wait_limit(x)) != 1) return -1;
    const long r = s->socket->read(s->buffered, sizeof s->buffered, false);
    if (r <= 0) return -1;
    s->buffered_at = 0;
    s->buffered_end = r;
    c = s->buffered[s->buffered_at++];
    return 1;
}

std::string local_path(const t_tcpconnection *x, const char *name) {
    return x->wantsprefix ? socket_folder() + "/" + name : std::string(name);
}

void *tcpconnection_new() {
    auto *x = g_tcp_class ? static_cast<t_tcpconnection *>(object_alloc(g_tcp_class)) : nullptr;
    if (!x) return nullptr;
    x->state = new tcp_state;
    x->state->socket = std::make_unique<stream_socket>();
    x->wantsprefix = 1;
    return x;
}

// Returns once no thread of the listener waits for clients any longer and
// none can touch it. Clients already taken over are served to their end by
// their threads.
long tcpconnection_stoplistening(t_tcpconnection *x) {
    tcp_state *s = x->state;
    if (!s || !s->group) return 0;
    listen_group &g = *s->group;
    {
        std::lock_guard<std::mutex> l(g.lock);
        g.stop = true;
    }
    g.cond.notify_all();
    // Wakes every thread in accept; an accept begun after this fails at
    // once, or takes a client still queued, who is then served.
    if (s->socket) s->socket->shutdown();
    {
        std::unique_lock<std::mutex> l(g.lock);
        g.cond.wait(l, [&g] { return g.members == 0; });
    }
    s->group.reset();
    return 0;
}

void tcpconnection_free(t_tcpconnection *x) {
    if (!x->state) return;
    tcpconnection_stoplistening(x);
    delete x->state;
    x->state = nullptr;
}

long tcpconnection_connect(t_tcpconnection *x, symbol *address) {
    if (!x->state || !x->state->socket || !address || !address->name || !*address->name) return -1;
    std::string rest = address->name;
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    if (rest.size() > 2047) rest.resize(2047);
    x->state->buffered_at = x->state->buffered_end = 0;
    const std::size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        const int port = std::atoi(rest.c_str() + colon + 1);
        return x->state->socket->connect_tcp(rest.substr(0, colon), port, 100) ? 0 : -1;
    }
    remote_trace(0, "tcpconnection_connect: calling connect\n");
    if (x->state->socket->connect_local(local_path(x, rest.c_str()), 100)) {
        remote_trace(0, "tcpconnection_connect: succeeded\n");
        return 0;
    }
    remote_trace(0, "tcpconnection_connect: failed!\n");
    return -1;
}

long tcpconnection_disconnect(t_tcpconnection *x) {
    if (!x->state || !x->state->socket || !x->state->socket->is_open()) return -1;
    x->state->socket->close();
    return 0;
}

constexpr int kMostWaiting = 8;

void tcp_listenthread(t_tcpconnection *x, std::shared_ptr<listen_group> group);

// A new member of the group; the caller holds the group's lock.
bool add_member(t_tcpconnection *x, const std::shared_ptr<listen_group> &group) {
    ++group->members;
    try {
        std::thread(tcp_listenthread, x, group).detach();
    } catch (const std::exception &) {
        --group->members;
        return false;
    }
    return true;
}

void leave(listen_group &g) {
    if (--g.members == 0) g.cond.notify_all();
}

void tcp_listenthread(t_tcpconnection *x, std::shared_ptr<listen_group> group) {
    name_thread("tcp_listener");
    listen_group &g = *group;
    backoff pause;
    std::unique_lock<std::mutex> l(g.lock);
    while (!g.stop) {
        ++g.waiting;
        l.unlock();
        std::unique_ptr<stream_socket> client = x->state->socket->accept_next();
        remote_trace(0, "tcpconnection_listenthread: returned %p from waitForNextConnection\n",
                     static_cast<void *>(client.get()));
        l.lock();
        --g.waiting;
        if (!client) {
            if (!g.stop) g.cond.wait_for(l, std::chrono::milliseconds(pause.next()), [&g] { return g.stop; });
            continue;
        }
        pause.reset();
        auto *c = static_cast<t_tcpconnection *>(object_alloc(g_tcp_class));
        if (!c) continue;
        c->state = new tcp_state;
        c->state->socket = std::move(client);
        object *handler = x->handler;
        c->handler = handler;
        // An immediate handler runs on the one listening thread, before it
        // takes the next client; so does any handler when no spare thread
        // could be had.
        if (x->handleimmediate || (g.waiting == 0 && !g.stop && !add_member(x, group))) {
            l.unlock();
            hand_over(handler, &c->ob, true, nullptr);
            l.lock();
            continue;
        }
        leave(g);
        // From here on the listener may be gone.
        l.unlock();
        name_thread("tcp_connection");
        hand_over(handler, &c->ob, true, nullptr);
        l.lock();
        if (g.stop || g.waiting >= kMostWaiting) return;
        ++g.members;
        name_thread("tcp_listener");
    }
    leave(g);
}

long tcpconnection_startlistening(t_tcpconnection *x, symbol *, long argc, atom *argv) {
    if (argc < 2 || !argv || !x->state) return -1;
    tcp_state *s = x->state;
    tcpconnection_stoplistening(x);
    x->handler = atom_getobj(argv + 1);
    const bool named = argv[0].type == ATOM_SYM && argv[0].value.w_sym && argv[0].value.w_sym != gensym("");
    bool listening;
    if (named) {
        if (x->wantsprefix && !qor::platform::private_folder_ready(socket_folder())) {
            qorlogger_log(nullptr, QORLOG_LEVEL_ERROR,
                          "tcpconnection: the socket folder %s is not private to this user; not listening",
                          socket_folder().c_str());
            return -1;
        }
        listening = s->socket->listen_local(local_path(x, argv[0].value.w_sym->name));
    } else {
        listening = s->socket->listen_tcp(static_cast<int>(atom_getlong(argv)), x->anyaddress != 0);
    }
    if (!listening) return -1;
    auto group = std::make_shared<listen_group>();
    std::lock_guard<std::mutex> l(group->lock);
    if (!add_member(x, group)) {
        s->socket->close();
        return -1;
    }
    s->group = group;
    return 0;
}

long tcpconnection_isconnected(t_tcpconnection *x) {
    return x->state && x->state->socket && x->state->socket->is_connected() ? 1 : 0;
}

long tcpconnection_write(t_tcpconnection *x, const char *bytes, long count) {
    if (!x->state || !x->state->socket) return 0;
    return x->state->socket->write(bytes, count, wait_limit(x));
}

long tcpconnection_read(t_tcpconnection *x, char *buffer, long size) {
    if (!x->state || !x->state->socket || !buffer || size < 0) return -1;
    tcp_state *s = x->state;
    long done = 0;
    const long buffered = std::min(size, s->buffered_end - s->buffered_at);
    if (buffered > 0) {
        std::memcpy(buffer, s->buffered + s->buffered_at, static_cast<std::size_t>(buffered));
        s->buffered_at += buffered;
        done = buffered;
    }
    while (done < size) {
        if (s->socket->wait_readable(wait_limit(x)) != 1) return done > 0 ? done : -1;
        const long r = s->socket->read(buffer + done, size - done, false);
        if (r <= 0) break;
        done += r;
    }
    return done;
}

long tcpconnection_readline(t_tcpconnection *x, char **text, long *length) {
    if (!text || !length || !x->state || !x->state->socket || !x->state->socket->is_connected()) return -1;
    return read_line([x](char &c) { return tcp_nextbyte(x, c); }, text, length);
}

void tcpconnection_waitforclientdisconnect(t_tcpconnection *x) {
    char c;
    while (tcpconnection_isconnected(x) && tcp_nextbyte(x, c) == 1) {
    }
}

void tcp_initclass() {
    qorclass *c = class_new("tcpconnection", as_method(tcpconnection_new), as_method(tcpconnection_free),
                            sizeof(t_tcpconnection), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(tcpconnection_connect), "connect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tcpconnection_disconnect), "disconnect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tcpconnection_startlistening), "startlistening", ARG_ATOMS, 0);
    class_addmethod(c, as_method(tcpconnection_stoplistening), "stoplistening", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tcpconnection_isconnected), "isconnected", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tcpconnection_write), "write", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tcpconnection_read), "read", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tcpconnection_readline), "readline", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tcpconnection_waitforclientdisconnect), "waitforclientdisconnect", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("handleimmediate", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_tcpconnection, handleimmediate))));
    class_addattr(c, attr_offset_new("wantsprefix", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_tcpconnection, wantsprefix))));
    class_addattr(c, attr_offset_new("anyaddress", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_tcpconnection, anyaddress))));
    class_addattr(c, attr_offset_new("timeout", gensym("long"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_tcpconnection, timeout))));
    class_register(gensym("nobox"), c);
    g_tcp_class = c;
}

// --- namedpipeconnection ------------------------------------------------------------------------

// The toolkit makes a pipe as two FIFOs, name + "_in" and name + "_out", in
// /tmp unless the name is a path. They are made here first with mode 0600;
// ones already there are taken only when they are FIFOs of this user.
bool private_fifos(const juce::String &name) {
    const juce::String base = juce::File::isAbsolutePath(name) ? name : "/tmp/" + juce::File::createLegalFileName(name);
    for (const char *end : {"_in", "_out"}) {
        const std::string path = (base + end).toStdString();
        if (::mkfifo(path.c_str(), 0600) == 0) continue;
        if (errno != EEXIST) return false;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid() ||
            (st.st_mode & 077) != 0)
            return false;
    }
    return true;
}

struct pipe_state {
    std::unique_ptr<juce::NamedPipe> pipe;
    std::thread listener;
    std::mutex lock;  // replacing and closing the listener's pipe
    stopper stop;
    std::string name, prefix;
    // The pipe's FIFOs serve one client at a time: the listener waits on the
    // gate until its accepted connection is done with them.
    std::shared_ptr<stopper> gate;
    unsigned char peek = 0;
    bool peek_pending = false;
};

struct t_namedpipeconnection {
    object ob;
    pipe_state *state;
    object *handler;
    char handleimmediate;
};

void *namedpipeconnection_new() {
    auto *x = g_pipe_class ? static_cast<t_namedpipeconnection *>(object_alloc(g_pipe_class)) : nullptr;
    if (!x) return nullptr;
    x->state = new pipe_state;
    x->state->pipe = std::make_unique<juce::NamedPipe>();
    return x;
}

long namedpipeconnection_stoplistening(t_namedpipeconnection *x) {
    pipe_state *s = x->state;
    if (!s) return 0;
    s->stop.set(true);
    {
        // The pipe is closed before the gate opens: closing puts a wake byte
        // in the FIFOs and removes them, and a listener let through earlier
        // would open them first, take that byte for a client and lose its
        // FIFOs under it.
        std::lock_guard<std::mutex> l(s->lock);
        if (s->pipe) s->pipe->close();
        if (s->gate) s->gate->set(true);
    }
    if (s->listener.joinable()) s->listener.join();
    return 0;
}

void release_gate(pipe_state *s) {
    if (s->gate) s->gate->set(true);
}

void namedpipeconnection_free(t_namedpipeconnection *x) {
    if (!x->state) return;
    namedpipeconnection_stoplistening(x);
    if (x->state->pipe) x->state->pipe->close();
    release_gate(x->state);
    delete x->state;
    x->state = nullptr;
}

long namedpipeconnection_connect(t_namedpipeconnection *x, symbol *name) {
    if (!x->state || !name || !name->name) return -1;
    if (!x->state->pipe) x->state->pipe = std::make_unique<juce::NamedPipe>();
    return x->state->pipe->openExisting(qor::platform::toolkit_string(x->state->prefix + name->name)) ? 0 : -1;
}

long namedpipeconnection_disconnect(t_namedpipeconnection *x) {
    if (!x->state || !x->state->pipe) return -1;
    x->state->pipe->close();
    release_gate(x->state);
    return 0;
}

void pipe_listenthread(t_namedpipeconnection *x) {
    name_thread("namedpipeconnection_listenthread");
    pipe_state *s = x->state;
    const juce::String name = qor::platform::toolkit_string(s->prefix + s->name);
    backoff pause;
    while (!s->stop.stopped()) {
        auto pipe = std::make_unique<juce::NamedPipe>();
        if (!private_fifos(name) || !pipe->createNewPipe(name, false)) {
            if (!s->stop.pause(pause.next())) break;
            continue;
        }
        pause.reset();
        juce::NamedPipe *waiting = pipe.get();
        {
            std::lock_guard<std::mutex> l(s->lock);
            if (s->stop.stopped()) break;
            s->pipe = std::move(pipe);
        }
        unsigned char byte = 0;
        const int r = waiting->read(&byte, 1, -1);
        std::unique_ptr<juce::NamedPipe> accepted;
        {
            std::lock_guard<std::mutex> l(s->lock);
            // Closing the pipe to stop wakes the read with a byte of its own.
            if (r != 1 || s->stop.stopped()) continue;
            accepted = std::move(s->pipe);
        }
        auto *c = static_cast<t_namedpipeconnection *>(object_alloc(g_pipe_class));
        if (!c) continue;
        c->state = new pipe_state;
        c->state->pipe = std::move(accepted);
        c->state->peek = byte;
        c->state->peek_pending = true;
        auto gate = std::make_shared<stopper>();
        c->state->gate = gate;
        {
            std::lock_guard<std::mutex> l(s->lock);
            s->gate = gate;
            if (s->stop.stopped()) gate->set(true);
        }
        c->handler = x->handler;
        hand_over(x->handler, &c->ob, x->handleimmediate != 0, "namedpipeconnection_handleconnectionthread");
        gate->wait();
    }
}

long namedpipeconnection_startlistening(t_namedpipeconnection *x, symbol *, long argc, atom *argv) {
    if (argc < 2 || !argv || !x->state) return -1;
    namedpipeconnection_stoplistening(x);
    symbol *name = atom_getsym(argv);
    x->handler = atom_getobj(argv + 1);
    x->state->name = name && name->name ? name->name : "";
    x->state->stop.set(false);
    try {
        x->state->listener = std::thread(pipe_listenthread, x);
    } catch (const std::exception &) {
        return -1;
    }
    return 0;
}

long namedpipeconnection_isconnected_imp(t_namedpipeconnection *x) {
    return x && x->state && x->state->pipe && x->state->pipe->isOpen() ? 1 : 0;
}

long namedpipeconnection_write(t_namedpipeconnection *x, const char *bytes, long count) {
    if (!x->state || !x->state->pipe) return 0;
    return x->state->pipe->write(bytes, static_cast<int>(count), -1);
}

long namedpipeconnection_read(t_namedpipeconnection *x, char *buffer, long size) {
    if (!x || !buffer || size <= 0 || !x->state || !x->state->pipe) return 0;
    pipe_state *s = x->state;
    if (s->peek_pending) {
        s->peek_pending = false;
        buffer[0] = static_cast<char>(s->peek);
        if (size == 1) return 1;
        const int r = s->pipe->read(buffer + 1, static_cast<int>(size - 1), 1);
        return 1 + (r > 0 ? r : 0);
    }
    return s->pipe->read(buffer, static_cast<int>(size), -1);
}

long namedpipeconnection_readline(t_namedpipeconnection *x, char **text, long *length) {
    if (!text || !length || !namedpipeconnection_isconnected_imp(x)) return -1;
    pipe_state *s = x->state;
    return read_line(
        [s](char &c) {
            if (s->peek_pending) {
                s->peek_pending = false;
                c = static_cast<char>(s->peek);
                return 1;
            }
            if (!s->pipe || !s->pipe->isOpen()) return -1;
            return s->pipe->read(&c, 1, -1);
        },
        text, length);
}

void namedpipeconnection_waitforclientdisconnect(t_namedpipeconnection *x) {
    if (!x->state) return;
    x->state->peek_pending = false;
    char c;
    while (x->state->pipe && x->state->pipe->isOpen() && x->state->pipe->read(&c, 1, -1) > 0) {
    }
}

void pipe_initclass() {
    qorclass *c = class_new("namedpipeconnection", as_method(namedpipeconnection_new),
                            as_method(namedpipeconnection_free), sizeof(t_namedpipeconnection), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(namedpipeconnection_connect), "connect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipeconnection_disconnect), "disconnect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipeconnection_startlistening), "startlistening", ARG_ATOMS, 0);
    class_addmethod(c, as_method(namedpipeconnection_stoplistening), "stoplistening", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipeconnection_isconnected_imp), "isconnected", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipeconnection_write), "write", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipeconnection_read), "read", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipeconnection_readline), "readline", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipeconnection_waitforclientdisconnect), "waitforclientdisconnect",
                    ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("handleimmediate", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_namedpipeconnection, handleimmediate))));
    class_register(gensym("nobox"), c);
    g_pipe_class = c;
}

// --- namedpipewrapper ---------------------------------------------------------------------------

struct t_namedpipewrapper {
    object ob;
    juce::NamedPipe *pipe;
};

void *namedpipewrapper_new() {
    auto *x = g_wrapper_class ? static_cast<t_namedpipewrapper *>(object_alloc(g_wrapper_class)) : nullptr;
    if (x) x->pipe = new juce::NamedPipe;
    return x;
}

void namedpipewrapper_free(t_namedpipewrapper *x) {
    if (x->pipe) x->pipe->close();
    delete x->pipe;
    x->pipe = nullptr;
}

long namedpipewrapper_createnewpipe(t_namedpipewrapper *x, symbol *name) {
    if (!x->pipe || !name || !name->name) return -1;
    x->pipe->close();
    const juce::String n = qor::platform::toolkit_string(name->name);
    return private_fifos(n) && x->pipe->createNewPipe(n, false) ? 0 : -1;
}

long namedpipewrapper_openexisting(t_namedpipewrapper *x, symbol *name) {
    if (!x->pipe || !name || !name->name) return -1;
    return x->pipe->openExisting(qor::platform::toolkit_string(name->name)) ? 0 : -1;
}

long namedpipewrapper_isopen(t_namedpipewrapper *x) { return x->pipe && x->pipe->isOpen() ? 1 : 0; }

long namedpipewrapper_close(t_namedpipewrapper *x) {
    if (!x->pipe) return -1;
    x->pipe->close();
    return 0;
}

long namedpipewrapper_write(t_namedpipewrapper *x, const char *bytes, long count, long timeout) {
    if (!x->pipe) return 0;
    return x->pipe->write(bytes, static_cast<int>(count), static_cast<int>(timeout));
}

long namedpipewrapper_read(t_namedpipewrapper *x, char *buffer, long size, long timeout) {
    if (!x->pipe || !buffer || size <= 0) return -1;
    return x->pipe->read(buffer, static_cast<int>(size), static_cast<int>(timeout));
}

long namedpipewrapper_readline(t_namedpipewrapper *x, char **text, long *length, long timeout) {
    if (!text || !length || !x->pipe || !x->pipe->isOpen()) return -1;
    juce::NamedPipe *pipe = x->pipe;
    bool zero = false;
    return read_line(
        [pipe, timeout, &zero](char &c) {
            if (zero) return -1;
            for (;;) {
                const int r = pipe->read(&c, 1, static_cast<int>(timeout));
                if (r < 0) return -1;
                if (r == 0) continue;
                if (c == 0) c = '\n';  // a zero byte ends the line too
                return 1;
            }
        },
        text, length);
}

void wrapper_initclass() {
    qorclass *c = class_new("namedpipewrapper", as_method(namedpipewrapper_new), as_method(namedpipewrapper_free),
                            sizeof(t_namedpipewrapper), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(namedpipewrapper_createnewpipe), "createnewpipe", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipewrapper_openexisting), "openexisting", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipewrapper_isopen), "isopen", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipewrapper_close), "close", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipewrapper_write), "write", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipewrapper_read), "read", ARG_DIRECT, 0);
    class_addmethod(c, as_method(namedpipewrapper_readline), "readline", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_wrapper_class = c;
}

}  // namespace

std::string socket_folder() { return "/tmp/com.hollowmere." + std::to_string(::geteuid()); }

void connections_initclasses() {
    if (!g_tcp_class) tcp_initclass();
    if (!g_pipe_class) pipe_initclass();
    if (!g_wrapper_class) wrapper_initclass();
}

long tcpconnection_listen(object *connection, long argc, atom *argv) {
    return connection ? tcpconnection_startlistening(reinterpret_cast<t_tcpconnection *>(connection), nullptr, argc, argv)
                      : -1;
}

object *tcpconnection_make() { return static_cast<object *>(tcpconnection_new()); }

void tcpconnection_settimeout(object *connection, long ms) {
    if (connection) reinterpret_cast<t_tcpconnection *>(connection)->timeout = ms;
}

int tcpconnection_waitreadable(object *connection, int wake_fd) {
    auto *x = reinterpret_cast<t_tcpconnection *>(connection);
    if (!x || !x->state || !x->state->socket) return -1;
    if (x->state->buffered_at < x->state->buffered_end) return 1;
    return x->state->socket->wait_readable(wait_limit(x), wake_fd);
}

}  // namespace qor::app::remote

extern "C" char namedpipeconnection_isconnected(object *x) {
    return qor::app::remote::namedpipeconnection_isconnected_imp(
               reinterpret_cast<qor::app::remote::t_namedpipeconnection *>(x)) != 0 ? 1 : 0;
}
