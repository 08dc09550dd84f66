// "ipcwrapper": an owner's message connection to another process on this
// machine, over the toolkit's framed interprocess connection (TCP to the
// loopback address at a port given at creation). Texts go out with their
// terminating zero; every message in reaches the owner's "handlemessage" on
// the main thread. The toolkit drops a connection whose peer announces a
// message over 16 MB, or ends inside one, instead of allocating it.
//
// Any local process listening at the port gets the messages: the port is the
// only address.
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "desktop/network/url_fetch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_network.h"

using qor::kernel::as_method;

namespace {

constexpr juce::uint32 kMessageHeader = 0xf2b49e2c;
constexpr int kConnectTimeoutMs = 2000;
constexpr int kDisconnectWaitMs = 3000;
// The loopback address only, never a name that could resolve elsewhere.
const char *const kHost = "127.0.0.1";

struct t_ipcwrapper;

// The toolkit's connection reports on its reading thread; each report is
// queued for the main thread, where it is dropped when the wrapper has gone
// meanwhile, or when it belongs to an earlier connection.
class WrapperInterprocessConnection final : public juce::InterprocessConnection {
public:
    WrapperInterprocessConnection(t_ipcwrapper *wrapper, object *owner, int port)
        : juce::InterprocessConnection(false, kMessageHeader),
          alive_(std::make_shared<WrapperInterprocessConnection *>(this)),
          wrapper_(wrapper),
          owner_(owner),
          port_(port) {}
    ~WrapperInterprocessConnection() override {
        *alive_ = nullptr;
        disconnect(kDisconnectWaitMs, Notify::no);
    }

    // Main thread: connects at once, closing a running connection first.
    bool connect_now() {
        ++generation_;
        return connectToSocket(kHost, port_, kConnectTimeoutMs);
    }

    void connectionMade() override {
        later([](WrapperInterprocessConnection &c, int) {
            cpost("WrapperInterprocessConnection(%p): QOR SIDE connection made %d\n", static_cast<void *>(&c), c.port_);
        });
    }
    void connectionLost() override {
        later([](WrapperInterprocessConnection &c, int generation) {
            cpost("WrapperInterprocessConnection(%p): QOR SIDE connection lost %d\n", static_cast<void *>(&c), c.port_);
            if (generation == c.generation_) c.connected = false;
        });
    }
    void messageReceived(const juce::MemoryBlock &message) override {
        later([message](WrapperInterprocessConnection &c, int) {
            if (c.owner_)
                object_method(c.owner_, gensym("handlemessage"), c.wrapper_, const_cast<void *>(message.getData()),
                              reinterpret_cast<void *>(static_cast<std::intptr_t>(message.getSize())));
        });
    }

    bool connected = false;  // main thread only

private:
    template <typename F>
    void later(F fn) {
        const int generation = generation_.load();
        qor::desktop::call_on_main_thread([alive = alive_, generation, fn] {
            if (*alive) fn(**alive, generation);
        });
    }

    std::shared_ptr<WrapperInterprocessConnection *> alive_;  // cleared on the main thread
    t_ipcwrapper *wrapper_;
    object *owner_;
    int port_;
    std::atomic<int> generation_{0};
};

struct t_ipcwrapper {
    object ob;
    WrapperInterprocessConnection *connection;
};

qorclass *g_class = nullptr;

void *ipcwrapper_new(object *owner, long port) {
    auto *x = static_cast<t_ipcwrapper *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->connection = new WrapperInterprocessConnection(x, owner, static_cast<int>(port));
    x->connection->connected = x->connection->connect_now();
    return x;
}

void ipcwrapper_free(t_ipcwrapper *x) {
    delete x->connection;
    x->connection = nullptr;
}

void ipcwrapper_connect(t_ipcwrapper *x) { x->connection->connect_now(); }

void ipcwrapper_sendmessage(t_ipcwrapper *x, const char *text) {
    WrapperInterprocessConnection *c = x->connection;
    if (!c->connected) {
        c->connected = c->connect_now();
        if (!c->connected) return;
    }
    if (!text) text = "";
    c->sendMessage(juce::MemoryBlock(text, std::strlen(text) + 1));
}

void ipcwrapper_disconnect(t_ipcwrapper *x) { x->connection->disconnect(kDisconnectWaitMs); }

}  // namespace

extern "C" void jipcwrapper_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("ipcwrapper", as_method(ipcwrapper_new), as_method(ipcwrapper_free),
                            static_cast<long>(sizeof(t_ipcwrapper)), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    class_addmethod(c, as_method(ipcwrapper_connect), "connect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ipcwrapper_sendmessage), "sendmessage", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ipcwrapper_disconnect), "disconnect", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}
