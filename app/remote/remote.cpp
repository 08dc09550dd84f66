// The remote-object protocol: the server that executes other processes'
// requests on this process's main thread, and the client functions that make
// and drive proxies of objects in another process. Every request is a
// connection of its own: connect, one request, one response, disconnect.
#include "app/remote/remote.h"

#include <dirent.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/remote/connections.h"
#include "app/remote/remote_message.h"
#include "app/shell/shell.h"
#include "kernel/model/object_model.h"
#include "platform/processes.h"
#include "platform/stream_socket.h"
#include "qor/qor.h"

namespace qor::app::remote {

namespace {

using qor::kernel::as_method;
using qor::kernel::is_object;

std::atomic<bool> g_debug{false};
std::atomic<long> g_mode{0};
std::atomic<long> g_readcount{0};
bool g_initialised = false;

const char *kBaseName = "qor_9.1.2";

symbol *sym(const char *name) { return gensym(name); }

// --- A connection as a byte source ------------------------------------------------------------

class connection_source : public byte_source {
public:
    explicit connection_source(object *connection) : connection_(connection) {}
    long readline(char **text, long *length) override {
        return reinterpret_cast<long>(object_method(connection_, sym("readline"), text, length));
    }
    long read(char *buffer, long size) override {
        return reinterpret_cast<long>(
            object_method(connection_, sym("read"), buffer, reinterpret_cast<void *>(size)));
    }

private:
    object *connection_;
};

long connection_write(object *connection, const char *bytes, long count) {
    if (count == 0) return 0;
    return reinterpret_cast<long>(
        object_method(connection, sym("write"), const_cast<char *>(bytes), reinterpret_cast<void *>(count)));
}

long send_message(object *connection, symbol *selector, long argc, atom *argv, long flags, long content_length,
                  const char *content) {
    std::string header, atoms;
    if (!format_message(selector, argc, argv, flags, content_length, content, header, atoms)) return -1;
    remote_trace(0, "qorremote_sendmessage: (%s thread) [%s%s]\n", systhread_ismainthread() ? "main" : "secondary",
                 header.c_str(), atoms.c_str());
    std::string line = header + atoms + "\r\n";
    long err = connection_write(connection, line.data(), static_cast<long>(line.size())) ==
                       static_cast<long>(line.size())
                   ? 0
                   : -1;
    if (err == 0 && content_length > 0 && content) {
        if (connection_write(connection, content, content_length) != content_length ||
            connection_write(connection, "\r\n", 2) != 2)
            err = -1;
    }
    remote_trace(0, "qorremote_sendmessage: out err=%d\n", static_cast<int>(err));
    return err;
}

// --- Server records ----------------------------------------------------------------------------

struct request_context {
    object *connection = nullptr;
    message msg;
    std::mutex lock;
    std::condition_variable cond;
    bool done = false;
};

struct served {
    symbol *bound = nullptr;
    bool owns = false;
};

struct server_state {
    std::mutex lock;  // the pending list and main_waits
    std::deque<request_context *> pending;
    // While the main thread waits for a response (main_waits deep), a
    // request that may run there makes wake_fd readable.
    int wake_fd = -1;
    int main_waits = 0;
    void *qelem = nullptr;
    object *listener = nullptr;
    object *self = nullptr;
    long next_id = 1;
    std::unordered_map<long, served> table;  // main thread only
    bool closed = false;
    int entercount = 0;
};

// Made once and kept: connection threads may still look at it at quit.
server_state *g_server = nullptr;
qorclass *g_server_class = nullptr;
qorclass *g_proxy_class = nullptr;
request_context *g_current = nullptr;

struct t_qorserver {
    object ob;
};

struct t_remoteobject {
    object ob;
    symbol *address;
    long id;
};

// Signalled under the lock: the waiting thread frees the context as soon as
// it sees done.
void finish(request_context *ctx) {
    std::lock_guard<std::mutex> l(ctx->lock);
    ctx->done = true;
    ctx->cond.notify_all();
}

void respond(request_context *ctx, const char *request, std::vector<atom> answer, long content_length = 0,
             const char *content = nullptr) {
    const std::string name = std::string(request) + "_response";
    // An answer that cannot be sent whole (a value that does not fit the
    // line, a client that stopped reading) ends the connection, so that the
    // client hears of the failure at once rather than at its time limit.
    if (send_message(ctx->connection, gensym(name.c_str()), static_cast<long>(answer.size()), answer.data(), 0,
                     content_length, content) != 0)
        object_method(ctx->connection, sym("disconnect"));
}

atom long_atom(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

object *object_of(long id) {
    auto found = g_server->table.find(id);
    symbol *bound = found == g_server->table.end() ? nullptr : found->second.bound;
    void *o = bound ? bound->binding : nullptr;
    if (!o || !is_object(o)) {
        remote_trace(1, "qorserver_getobjectfromid: NULL object: so=%p bound_symbol=%s\n",
                     found == g_server->table.end() ? nullptr : static_cast<void *>(&found->second),
                     bound ? bound->name : "(null)");
        return nullptr;
    }
    return static_cast<object *>(o);
}

bool named(const atom &a) { return a.type == ATOM_SYM && a.value.w_sym && a.value.w_sym != gensym(""); }

long serve_new(request_context *ctx) {
    message &m = ctx->msg;
    if (m.argc < 2 || !named(m.argv[0]) || !named(m.argv[1])) {
        respond(ctx, "object_new_typed", {long_atom(-1), long_atom(0)});
        return -1;
    }
    symbol *name_space = m.argv[0].value.w_sym, *classname = m.argv[1].value.w_sym;
    void *o = object_new_typed(name_space, classname, m.argc - 2, m.argv + 2);
    if (!o) {
        // The audio classes come with the outside audio framework.
        cpost("loading audio lib!\n");
        if (!gensym("dsp")->binding) {
            if (void *probe = object_new_typed(gensym("box"), gensym("cycle~"), 0, nullptr)) object_free(probe);
        }
        o = object_new_typed(name_space, classname, m.argc - 2, m.argv + 2);
    }
    if (!o) {
        respond(ctx, "object_new_typed", {long_atom(-1), long_atom(0)});
        return -1;
    }
    const long id = g_server->next_id++;
    symbol *bound = symbol_unique();
    bound->binding = o;
    g_server->table[id] = served{bound, true};
    respond(ctx, "object_new_typed", {long_atom(0), long_atom(id)});
    return 0;
}

long serve_get(request_context *ctx) {
    message &m = ctx->msg;
    if (m.argc < 1 || !named(m.argv[0]) || !m.argv[0].value.w_sym->binding) {
        respond(ctx, "object_get", {long_atom(-1), long_atom(0)});
        return -1;
    }
    const long id = g_server->next_id++;
    g_server->table[id] = served{m.argv[0].value.w_sym, false};
    respond(ctx, "object_get", {long_atom(0), long_atom(id)});
    return 0;
}

long serve_free(request_context *ctx) {
    message &m = ctx->msg;
    auto found = m.argc >= 1 ? g_server->table.find(static_cast<long>(atom_getlong(m.argv))) : g_server->table.end();
    if (found == g_server->table.end()) {
        respond(ctx, "object_free", {long_atom(-1)});
        return -1;
    }
    const served entry = found->second;
    g_server->table.erase(found);
    if (entry.owns) {
        void *o = entry.bound->binding;
        entry.bound->binding = nullptr;
        if (o && is_object(o)) object_free(o);
    }
    respond(ctx, "object_free", {long_atom(0)});
    return 0;
}

long serve_method(request_context *ctx) {
    message &m = ctx->msg;
    object *o = m.argc >= 2 ? object_of(static_cast<long>(atom_getlong(m.argv))) : nullptr;
    if (!o || m.argv[1].type != ATOM_SYM) {
        respond(ctx, "object_method_typed", {long_atom(-1)});
        return -1;
    }
    remote_trace(1, "qorservercontext_object_method_typed: calling %s method on %p\n", m.argv[1].value.w_sym->name,
                 static_cast<void *>(o));
    atom rv{};
    const long err = object_method_typed(o, m.argv[1].value.w_sym, m.argc - 2, m.argv + 2, &rv);
    if (rv.type == ATOM_OBJ && rv.value.w_obj) {
        object *result = rv.value.w_obj;
        char **handle = nullptr;
        if (is_object(result) && zgetfn(result, gensym("serializeblob"))) {
            atom name;
            atom_setsym(&name, object_classname(result));
            object_method(result, gensym("serializeblob"), &handle);
            const long size = handle ? sysmem_handlesize(handle) : 0;
            respond(ctx, "object_method_typed", {long_atom(err), name}, size, handle ? *handle : nullptr);
            if (handle) sysmem_freehandle(handle);
        } else {
            cpost("qorservercontext_object_method_typed: object atom but no serializeblob\n");
            respond(ctx, "object_method_typed", {long_atom(err), long_atom(0)});
        }
        if (is_object(result)) object_free(result);
        return err;
    }
    if (rv.type == ATOM_NONE)
        respond(ctx, "object_method_typed", {long_atom(err)});
    else
        respond(ctx, "object_method_typed", {long_atom(err), rv});
    return err;
}

long serve_setattr(request_context *ctx) {
    message &m = ctx->msg;
    object *o = m.argc >= 2 ? object_of(static_cast<long>(atom_getlong(m.argv))) : nullptr;
    if (!o || m.argv[1].type != ATOM_SYM) {
        respond(ctx, "object_attr_setvalueof", {long_atom(-1)});
        return -1;
    }
    remote_trace(1, "qorservercontext_object_attr_setvalueof: attrname=%s and obj=%p\n",
                 m.argv[1].value.w_sym->name, static_cast<void *>(o));
    const long err = object_attr_setvalueof(o, m.argv[1].value.w_sym, m.argc - 2, m.argv + 2);
    respond(ctx, "object_attr_setvalueof", {long_atom(err)});
    return err;
}

long serve_getattr(request_context *ctx) {
    message &m = ctx->msg;
    object *o = m.argc >= 2 ? object_of(static_cast<long>(atom_getlong(m.argv))) : nullptr;
    if (!o || m.argv[1].type != ATOM_SYM) {
        respond(ctx, "object_attr_getvalueof", {long_atom(-1)});
        return -1;
    }
    remote_trace(1, "qorservercontext_object_attr_getvalueof: attrname=%s obj=%p\n", m.argv[1].value.w_sym->name,
                 static_cast<void *>(o));
    long ac = 0;
    atom *av = nullptr;
    const long err = object_attr_getvalueof(o, m.argv[1].value.w_sym, &ac, &av);
    std::vector<atom> answer{long_atom(err)};
    if (err == 0)
        for (long i = 0; i < ac; ++i) answer.push_back(av[i]);
    if (av) sysmem_freeptr(av);
    respond(ctx, "object_attr_getvalueof", answer);
    return err;
}

void execute(request_context *ctx) {
    request_context *previous = g_current;
    g_current = ctx;
    struct entry {
        const char *name;
        long (*fn)(request_context *);
    };
    static const entry requests[] = {{"object_new_typed", serve_new},
                                     {"object_get", serve_get},
                                     {"object_free", serve_free},
                                     {"object_method_typed", serve_method},
                                     {"object_attr_setvalueof", serve_setattr},
                                     {"object_attr_getvalueof", serve_getattr}};
    bool known = false;
    for (const entry &e : requests)
        if (ctx->msg.selector && std::strcmp(ctx->msg.selector->name, e.name) == 0) {
            e.fn(ctx);
            known = true;
            break;
        }
    // Any other request still gets an answer, so its client does not wait.
    if (!known) respond(ctx, ctx->msg.selector ? ctx->msg.selector->name : "", {long_atom(-1)});
    g_current = previous;
    ctx->msg.clear();
    finish(ctx);
}

// Runs the pending requests on the main thread: from the service qelem all
// of them; from inside a client's wait only those that may run there.
void serviceconnections(bool from_wait) {
    server_state *s = g_server;
    if (!s || !systhread_ismainthread()) return;
    ++s->entercount;
    remote_trace(0, "qorserver_serviceconnections: fromread=%s entercount=%d\n", from_wait ? "true" : "false",
                 s->entercount);
    for (;;) {
        request_context *ctx = nullptr;
        {
            std::lock_guard<std::mutex> l(s->lock);
            if (s->closed) break;
            for (auto it = s->pending.begin(); it != s->pending.end(); ++it)
                if (!from_wait || !((*it)->msg.flags & kFlagNotFromWait)) {
                    ctx = *it;
                    s->pending.erase(it);
                    break;
                }
        }
        if (!ctx) break;
        execute(ctx);
    }
    --s->entercount;
}

void service_qelem(void *) { serviceconnections(false); }
void service_now() { serviceconnections(false); }

// On the accepted connection's own thread.
long qorserver_handleconnection(t_qorserver *x, object *connection) {
    remote_trace(0, "qorserver_handleconnection: x=%p connection=%p\n", static_cast<void *>(x),
                 static_cast<void *>(connection));
    server_state *s = g_server;
    if (!s || !connection) return -1;
    tcpconnection_settimeout(connection, kRequestLimitMs);
    auto *ctx = new request_context;
    ctx->connection = connection;
    connection_source source(connection);
    bool queued = false, wake_wait = false;
    if (read_message(source, ctx->msg) == 0) {
        std::lock_guard<std::mutex> l(s->lock);
        if (!s->closed) {
            s->pending.push_back(ctx);
            queued = true;
            wake_wait = s->main_waits > 0 && !(ctx->msg.flags & kFlagNotFromWait);
        }
    }
    if (!queued) {
        object_free(connection);
        delete ctx;
        return -1;
    }
    // The queue's pump would wait out its interval since its last run; a
    // client waits on this, so the main thread is asked directly, and first:
    // woken by the queue first, it could find the pump not yet due and sleep
    // again. Whichever comes first serves the request, the other finds
    // nothing left.
    if (wake_wait) ::eventfd_write(s->wake_fd, 1);
    qor::app::call_soon_on_main_thread(service_now);
    qelem_set(s->qelem);
    {
        std::unique_lock<std::mutex> l(ctx->lock);
        ctx->cond.wait(l, [ctx] { return ctx->done; });
    }
    remote_trace(0, "qorserver_handleconnection: x=%p connection=%p msc=%p waitcompletion returned\n",
                 static_cast<void *>(x), static_cast<void *>(connection), static_cast<void *>(ctx));
    object_method(connection, sym("waitforclientdisconnect"));
    remote_trace(0, "qorserver_handleconnection: x=%p connection=%p msc=%p waitforclientdisconnect returned\n",
                 static_cast<void *>(x), static_cast<void *>(connection), static_cast<void *>(ctx));
    object_method(connection, sym("disconnect"));
    object_free(connection);
    delete ctx;
    return 0;
}

// The socket files of this program's servers in processes that are gone
// (killed, or ended by a crash) are removed, so they do not pile up in the
// folder. A file of a process id that runs (perhaps another program that
// took the id) is left alone, and a file is only removed when nothing
// listens on it.
void remove_stale_server_sockets() {
    const std::string folder = socket_folder();
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = std::string(kBaseName) + "_";
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        const char *digits = name + prefix.size();
        char *end = nullptr;
        errno = 0;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end || errno || pid == static_cast<long>(::getpid())) continue;
        if (qor::platform::process_id_valid(pid) && qor::platform::process_exists(pid)) continue;
        if (qor::platform::remove_stale_local_socket(folder + "/" + name))
            remote_trace(0, "qorserver_start: removed the socket of ended process %ld\n", pid);
    }
    ::closedir(dir);
}

void start_listening(object *listener, symbol *, short, atom *) {
    if (!g_server || g_server->closed || !g_server->self) return;
    atom a[2];
    atom_setsym(a, qorserver_getremoteurl(static_cast<t_atom_long>(::getpid())));
    atom_setobj(a + 1, g_server->self);
    if (tcpconnection_listen(listener, 2, a) != 0) {
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "qorserver: unable to listen on %s", a[0].value.w_sym->name);
        return;
    }
    remote_trace(0, "qorserver_start: listening on %s\n", a[0].value.w_sym->name);
    remove_stale_server_sockets();
}

void qorserver_start() {
    server_state *s = g_server;
    if (s->listener) {
        object_method(s->listener, sym("stoplistening"));
        object_free(s->listener);
    }
    s->listener = tcpconnection_make();
    if (s->listener)
        defer_low(s->listener, as_method(start_listening), nullptr, 0, nullptr);
}

void qorserver_quit(void *) {
    server_state *s = g_server;
    if (!s) return;
    std::deque<request_context *> left;
    {
        std::lock_guard<std::mutex> l(s->lock);
        s->closed = true;
        left.swap(s->pending);
    }
    if (s->listener) {
        object_method(s->listener, sym("stoplistening"));
        object_free(s->listener);
        s->listener = nullptr;
    }
    for (request_context *ctx : left) finish(ctx);
    // The served objects stay: their owners may still use them while the
    // program ends.
    s->table.clear();
}

void qorserver_init() {
    if (g_server) return;
    g_server_class = class_new("qorserver", nullptr, nullptr, sizeof(t_qorserver), nullptr, 0);
    if (g_server_class) {
        class_addmethod(g_server_class, as_method(qorserver_handleconnection), "handleconnection", ARG_DIRECT, 0);
        class_register(gensym("nobox"), g_server_class);
    }
    g_server = new server_state;
    g_server->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    g_server->self = g_server_class ? static_cast<object *>(object_alloc(g_server_class)) : nullptr;
    g_server->qelem = qelem_new(nullptr, as_method(service_qelem));
    quittask_install(as_method(qorserver_quit), nullptr);
    qorserver_start();
}

// --- Client ------------------------------------------------------------------------------------

// Reads the response. The main thread of a server serves, while it waits,
// the requests that may run inside a wait; it reads once the response has
// begun to arrive, as the server sends the rest without waiting for this
// process.
long client_read(object *connection, message &response) {
    const long number = ++g_readcount;
    long result = -1;
    connection_source source(connection);
    server_state *s = systhread_ismainthread() ? g_server : nullptr;
    remote_trace(0, "qorremote_readmessage in(%d): called on %s thread\n", static_cast<int>(number),
                 systhread_ismainthread() ? "main" : "secondary");
    if (!s || s->wake_fd < 0) {
        result = read_message(source, response);
    } else {
        {
            std::lock_guard<std::mutex> l(s->lock);
            ++s->main_waits;
        }
        for (;;) {
            serviceconnections(true);
            const int ready = tcpconnection_waitreadable(connection, s->wake_fd);
            if (ready == 2) {
                eventfd_t count;
                ::eventfd_read(s->wake_fd, &count);
                continue;
            }
            if (ready == 1) result = read_message(source, response);
            break;
        }
        std::lock_guard<std::mutex> l(s->lock);
        --s->main_waits;
    }
    remote_trace(0, "qorremote_readmessage out(%d): err=%d s=%s argc=%d flags=%d contentlength=%d\n",
                 static_cast<int>(number), static_cast<int>(result),
                 response.selector ? response.selector->name : "(null)", static_cast<int>(response.argc),
                 static_cast<int>(response.flags), static_cast<int>(response.content_length));
    return result;
}

// One request and its response; -1 when the server cannot be reached, or
// the sending or reading error.
long client_request(symbol *address, const char *selector, std::vector<atom> atoms, long flags,
                    t_ptr_int content_length, void *content, message &response) {
    if (!address) return -1;
    object *connection = tcpconnection_make();
    if (!connection) return -1;
    tcpconnection_settimeout(connection, kResponseLimitMs);
    remote_trace(0, "remoteobject_createconnection: calling connect\n");
    if (reinterpret_cast<long>(object_method(connection, sym("connect"), address)) != 0) {
        object_free(connection);
        return -1;
    }
    long err = send_message(connection, gensym(selector), static_cast<long>(atoms.size()), atoms.data(), flags,
                            static_cast<long>(content_length), static_cast<const char *>(content));
    if (err == 0) err = client_read(connection, response);
    object_free(connection);
    if (err != 0) return err;
    const std::string expected = std::string(selector) + "_response";
    if (!response.selector || expected != response.selector->name) return -1;
    return 0;
}

std::vector<atom> with(std::vector<atom> head, long argc, atom *argv) {
    for (long i = 0; argv && i < argc; ++i) head.push_back(argv[i]);
    return head;
}

atom sym_atom(symbol *s) {
    atom a;
    atom_setsym(&a, s ? s : gensym(""));
    return a;
}

t_remoteobject *proxy_of(object *x) {
    return x && is_object(x) && object_classname(x) == gensym("remoteobject") ? reinterpret_cast<t_remoteobject *>(x)
                                                                               : nullptr;
}

object *make_proxy(symbol *address, const char *selector, std::vector<atom> atoms, long flags,
                   t_ptr_int content_length, void *content) {
    if (!g_proxy_class) return nullptr;
    message response;
    if (client_request(address, selector, std::move(atoms), flags, content_length, content, response) != 0 ||
        response.argc < 2 || atom_getlong(response.argv) != 0)
        return nullptr;
    auto *x = static_cast<t_remoteobject *>(object_alloc(g_proxy_class));
    if (!x) return nullptr;
    x->address = address;
    x->id = static_cast<long>(atom_getlong(response.argv + 1));
    return &x->ob;
}

void remoteobject_free(t_remoteobject *x) {
    if (!x->id) return;
    message response;
    client_request(x->address, "object_free", {long_atom(x->id)}, 0, 0, nullptr, response);
    x->id = 0;
}

void remoteobject_detach(t_remoteobject *x) { x->id = 0; }

void remoteobject_initclass() {
    if (g_proxy_class) return;
    qorclass *c = class_new("remoteobject", nullptr, as_method(remoteobject_free), sizeof(t_remoteobject), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(remoteobject_detach), "detach", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_proxy_class = c;
}

}  // namespace

void remote_setdebug(bool on) { g_debug.store(on); }

void remote_trace(int indent, const char *format, ...) {
    if (!g_debug.load()) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    timeval now{};
    gettimeofday(&now, nullptr);
    const std::string pad(static_cast<std::size_t>(indent > 0 ? indent * 2 : 0), ' ');
    cpost("%s (%d.%6d): %s%s", g_mode.load() == 1 ? "DLL" : "QOR", static_cast<int>(now.tv_sec),
          static_cast<int>(now.tv_usec), pad.c_str(), text);
}

}  // namespace qor::app::remote

using namespace qor::app::remote;

extern "C" {

void qorremote_setdebug(long on) { remote_setdebug(on != 0); }

void qorremote_init(const char *commandline, long mode) {
    g_mode.store(mode);
    if (g_initialised) return;
    g_initialised = true;
    connections_initclasses();
    remoteobject_initclass();
    const bool sms = commandline && std::strstr(commandline, "--sms");
    if (mode != 2 || sms) qorserver_init();
}

symbol *qorserver_getremoteurl(t_atom_long pid) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%ld", kBaseName, static_cast<long>(pid));
    return gensym(name);
}

long qorserver_getcontent(t_ptr_int *length, char **content) {
    if (!length || !content) return -1;
    request_context *ctx = systhread_ismainthread() ? g_current : nullptr;
    if (!ctx) {
        *length = 0;
        *content = nullptr;
        return -1;
    }
    *length = ctx->msg.content_length;
    *content = ctx->msg.content;
    return 0;
}

object *remote_object_new_typed_flags(symbol *address, symbol *name_space, symbol *classname, long argc, atom *argv,
                                      long flags, t_ptr_int content_length, void *content) {
    return make_proxy(address, "object_new_typed", with({sym_atom(name_space), sym_atom(classname)}, argc, argv),
                      flags, content_length, content);
}

object *remote_object_new_typed(symbol *address, symbol *name_space, symbol *classname, long argc, atom *argv,
                                t_ptr_int content_length, void *content) {
    return remote_object_new_typed_flags(address, name_space, classname, argc, argv, 0, content_length, content);
}

object *remote_object_get_flags(symbol *address, symbol *name, long flags, t_ptr_int content_length, void *content) {
    return make_proxy(address, "object_get", {sym_atom(name)}, flags, content_length, content);
}

object *remote_object_get(symbol *address, symbol *name, t_ptr_int content_length, void *content) {
    return remote_object_get_flags(address, name, 0, content_length, content);
}

long remote_object_method_typed_flags(object *proxy, symbol *selector, long argc, atom *argv, atom *rv, long flags,
                                      t_ptr_int content_length, void *content) {
    t_remoteobject *x = proxy_of(proxy);
    if (!x || !x->id || !selector) return -1;
    message response;
    const long err = client_request(x->address, "object_method_typed",
                                    with({long_atom(x->id), sym_atom(selector)}, argc, argv), flags, content_length,
                                    content, response);
    if (err != 0) return err;
    if (response.argc < 1) return -1;
    long result = static_cast<long>(atom_getlong(response.argv));
    if (response.argc >= 2 && rv) {
        *rv = response.argv[1];
        if (response.content && response.content_length > 0 && rv->type == ATOM_SYM) {
            // An object result: made here from its serialized form. Zero words for the constructor: an empty object of the class.
            object *o = static_cast<object *>(object_new(gensym("nobox"), rv->value.w_sym, nullptr, nullptr));
            const long bad = o ? reinterpret_cast<long>(object_method(o, gensym("deserializeblob"),
                                                                      reinterpret_cast<void *>(response.content_length),
                                                                      response.content))
                               : -1;
            if (bad) {
                if (o) object_free(o);
                rv->type = ATOM_NONE;
                rv->value.w_long = 0;
                result = bad;
            } else {
                atom_setobj(rv, o);
            }
        }
    }
    return result;
}

long remote_object_method_typed(object *proxy, symbol *selector, long argc, atom *argv, atom *rv,
                                t_ptr_int content_length, void *content) {
    return remote_object_method_typed_flags(proxy, selector, argc, argv, rv, 0, content_length, content);
}

long remote_object_attr_setvalueof_flags(object *proxy, symbol *attrname, long argc, atom *argv, long flags,
                                         t_ptr_int content_length, void *content) {
    t_remoteobject *x = proxy_of(proxy);
    if (!x || !x->id || !attrname) return -1;
    message response;
    const long err = client_request(x->address, "object_attr_setvalueof",
                                    with({long_atom(x->id), sym_atom(attrname)}, argc, argv), flags, content_length,
                                    content, response);
    if (err != 0) return err;
    return response.argc >= 1 ? static_cast<long>(atom_getlong(response.argv)) : -1;
}

long remote_object_attr_setvalueof(object *proxy, symbol *attrname, long argc, atom *argv, t_ptr_int content_length,
                                   void *content) {
    return remote_object_attr_setvalueof_flags(proxy, attrname, argc, argv, 0, content_length, content);
}

long remote_object_attr_getvalueof_flags(object *proxy, symbol *attrname, long *argc, atom **argv, long flags,
                                         t_ptr_int content_length, void *content) {
    if (argc) *argc = 0;
    if (argv) *argv = nullptr;
    t_remoteobject *x = proxy_of(proxy);
    if (!x || !x->id || !attrname || !argc || !argv) return -1;
    message response;
    const long err = client_request(x->address, "object_attr_getvalueof",
                                    {long_atom(x->id), sym_atom(attrname)}, flags, content_length, content, response);
    if (err != 0) return err;
    if (response.argc < 1) return -1;
    const long count = response.argc - 1;
    if (count > 0) {
        *argv = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * count));
        if (*argv) {
            std::memcpy(*argv, response.argv + 1, sizeof(atom) * static_cast<std::size_t>(count));
            *argc = count;
        }
    }
    return static_cast<long>(atom_getlong(response.argv));
}

long remote_object_attr_getvalueof(object *proxy, symbol *attrname, long *argc, atom **argv, t_ptr_int content_length,
                                   void *content) {
    return remote_object_attr_getvalueof_flags(proxy, attrname, argc, argv, 0, content_length, content);
}

}  // extern "C"
