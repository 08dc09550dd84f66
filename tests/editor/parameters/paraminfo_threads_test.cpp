// A patcher's parameters over OSC across threads: datagrams arrive on the
// receiver's network thread through a real loopback socket while the main
// thread processes them, renames parameters and frees them, in both the
// deferred and the immediate processing modes; and the patcher is freed
// while datagrams still arrive. In the last test a thread of the test's own
// polls the global scheduler as the timer thread does in overdrive, so that
// the immediate mode's threshold clock and processing run there, with timed
// automation through the hub, while the main thread renames parameters as
// the inspector does, removes them and frees the patcher. And values
// handed over under the hub's mutex on another thread leave through the
// patcher's sender while datagrams that arrive apply on the main thread;
// or while the main thread replaces the sender, or the hub goes as a
// server asks its questions on a thread of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "param_hub_support.h"
#include "osc_message.h"
#include "qor/qor_controller.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_editing.h"
#include "qor/qor_osc.h"
#include "qor/qor_patcherosc.h"
#include "quiet_core_table.h"
#include "test_support.h"
#include "udp_capture.h"

using namespace hubtest;
using namespace qor::parameters;

namespace {

symbol *S(const char *s) { return gensym(s); }

using qor::test::osc_float_message;
std::string message(const std::string &address, float value) { return osc_float_message(address, value); }

// Sends datagrams to a loopback port from a thread of its own until stopped.
class blaster {
public:
    explicit blaster(long port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<uint16_t>(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        thread_ = std::thread([this] {
            for (long i = 0; !stop_.load(); ++i) {
                // Every ninth to every parameter, whatever it is called now.
                const std::string to = i % 9 == 8 ? "/synth/param/*" : "/synth/param/p" + std::to_string(i % 8);
                const std::string m = message(to, static_cast<float>(i % 100));
                sendto(fd_, m.data(), m.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof to_);
                sent_.fetch_add(1);
                if (i % 32 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~blaster() {
        stop();
        if (fd_ >= 0) close(fd_);
    }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    long sent() const { return sent_.load(); }

private:
    int fd_;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

// Polls the global scheduler from a thread of its own until stopped; each
// poll is followed by `also`, when given, on the same thread.
class scheduler_thread {
public:
    explicit scheduler_thread(std::function<void(long)> also = {})
        : also_(std::move(also)), thread_([this] {
              while (!stop_.load()) {
                  sched_poll(0);
                  if (also_) also_(polls_.load());
                  polls_.fetch_add(1);
                  std::this_thread::sleep_for(std::chrono::microseconds(100));
              }
          }) {}
    ~scheduler_thread() { stop(); }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    long polls() const { return polls_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> polls_{0};
    std::function<void(long)> also_;
    std::thread thread_;
};

// Renames a parameter as the inspector does: its box's long-name attribute
// set through the patcher's controller, inside a user-interface event.
void rename_as_inspector(object *patcher, object *owner, const std::string &name) {
    atom a;
    atom_setsym(&a, S(name.c_str()));
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, patcher);
    object *controller = jpatcher_get_controller(patcher);
    if (!controller || jpatchercontroller_setattr(controller, 1, &owner, S("_parameter_longname"), -1, 1, &a) != 0)
        object_attr_setvalueof(owner, S("_parameter_longname"), 1, &a);
    eventcontext_end_checked();
}

class ParamInfoThreads : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        owner_class();
        patcher = qor::test::make_patcher();
        for (int i = 0; i < 8; ++i) {
            owners.push_back(add_parameter(patcher, {"p" + std::to_string(i), type_float, i + 1, 0, 0, 100}));
            companion(owners.back())->osc_enabled = 1;
        }
        param_hub_gatherandswap(hub_of(patcher));
        setl("oscuseparamprefix", 1);
        setl("oscvaluemode", 1);
        object_attr_setsym(patcher, S("oscprefix"), S("synth"));
        setl("oscprefixmode", 3);
        info = jpatcher_getparaminfo(patcher);
        ASSERT_NE(info, nullptr);
        object_method(info, S("init"));
        scope = std::make_unique<qor::test::core_table_scope>(&heard);
    }
    void TearDown() override {
        scope.reset();
        if (patcher) object_free(patcher);
        for (int i = 0; i < 4; ++i) sched_dequeue();
    }
    void setl(const char *name, long v) { object_attr_setlong(patcher, S(name), v); }
    // Opens the patcher's receiving port on loopback; the port, or 0.
    long listen() {
        const long port = 41000 + static_cast<long>(getpid() % 2000);
        setl("oscreceiveudpport", port);
        setl("oscreceivemode", 3);
        return port;
    }
    qor::test::console heard;
    std::unique_ptr<qor::test::core_table_scope> scope;
    object *patcher = nullptr;
    object *info = nullptr;
    std::vector<object *> owners;
};

TEST_F(ParamInfoThreads, DatagramsFromTheNetworkWhileParametersAreRenamedAndFreed) {
    for (long defer : {1L, 0L}) {
        SCOPED_TRACE(defer ? "deferred" : "immediate");
        object_attr_setlong(info, S("oscdefer"), defer);
        atom t;
        atom_setlong(&t, defer ? 0 : 2);
        object_attr_setvalueof(info, S("oscreceivethreshold"), 1, &t);
        blaster net(listen());
        for (int round = 0; round < 120; ++round) {
            const size_t k = static_cast<size_t>(round % 8);
            if (owners[k]) {
                t_param_object *p = companion(owners[k]);
                object_attr_setsym(p, S("parameter_longname"), S("renamed"));
                sched_dequeue();
                object_attr_setsym(p, S("parameter_longname"), S(("p" + std::to_string(k)).c_str()));
            }
            if (round % 40 == 39 && owners[k]) {
                // Its box goes, and its parameter with it.
                object *box = nullptr;
                object_obex_lookup(owners[k], S("#B"), &box);
                ASSERT_NE(box, nullptr);
                jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(box));
                owners[k] = nullptr;
            }
            sched_dequeue();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // On a loaded machine the receiving thread may not have been given
        // any datagram yet: while values are deferred to this thread, the
        // network is served until a parameter that stayed took one (at most
        // three seconds, nine under the sanitizers).
        const auto took_one = [this] {
            for (object *o : owners)
                if (o && companion(o)->tarvval > 0) return true;
            return false;
        };
        const int tries = qor::test::under_sanitizer() ? 900 : 300;
        for (int i = 0; defer && i < tries && !took_one(); ++i) {
            sched_dequeue();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        net.stop();
        EXPECT_GT(net.sent(), 0);
        setl("oscreceivemode", 1);
        for (int i = 0; i < 4; ++i) sched_dequeue();
    }
    // The parameters that stayed took values from the network.
    long set = 0;
    for (object *o : owners)
        if (o && companion(o)->tarvval > 0) ++set;
    EXPECT_GT(set, 0);
}

TEST_F(ParamInfoThreads, APatcherFreedWhileDatagramsArriveGetsNoneAfterwards) {
    object_attr_setlong(info, S("oscdefer"), 1);
    blaster net(listen());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (companion(owners[1])->tarvval <= 0 && std::chrono::steady_clock::now() < deadline) {
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(companion(owners[1])->tarvval, 0) << "datagrams reached the parameters";
    object_free(patcher);
    patcher = nullptr;
    // Datagrams keep coming to the closed port; nothing reaches the freed
    // objects (AddressSanitizer and ThreadSanitizer watch).
    const long before = net.sent();
    while (net.sent() < before + 500) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 4; ++i) sched_dequeue();
    net.stop();
}

// Immediate processing: the threshold clock fires and the packets apply on
// the scheduler's thread, beside timed automation of the parameters that
// stay and automation by index of all of them, whose values leave through
// the patcher's sender, while the main thread renames parameters in the
// inspector (to a new name, to a name another parameter holds, and back)
// and removes some; then it frees the patcher with a tick perhaps in
// progress.
TEST_F(ParamInfoThreads, TheSchedulerAppliesDatagramsWhileTheMainThreadRenamesAndRemovesParametersAndFreesThePatcher) {
    object_attr_setlong(info, S("oscdefer"), 0);
    atom t[2];
    atom_setfloat(t, 1.5);
    atom_setsym(t + 1, S("ms"));
    object_attr_setvalueof(info, S("oscreceivethreshold"), 2, t);
    atom_setfloat(t, 1.0);
    object_attr_setvalueof(info, S("oscreceivequantize"), 2, t);
    const long port = listen();
    // The parameters that stay (those of rounds 49, 99 and 149 go).
    std::vector<t_param_object *> kept;
    for (size_t k : {0u, 2u, 4u, 6u}) kept.push_back(companion(owners[k]));
    // Values handed over leave through the patcher's sender.
    qor::test::udp_capture out;
    send_osc_to(patcher, out.port());
    t_param_hub *h = hub_of(patcher);
    {
        // Automation of one of them at each poll, handed over at once, upon
        // which the hub tells its listeners by name; and automation by index
        // through the hub, ticked by it, which reaches the parameters that
        // go as well, their boxes deleted perhaps in the middle of it.
        scheduler_thread sched([&kept, h](long n) {
            param_object_set_automation_value(kept[static_cast<size_t>(n) % kept.size()],
                                              static_cast<double>(n % 90 + 1));
            param_hub_setautomationvalue(h, static_cast<double>(n % 8), static_cast<double>(n % 80 + 2), 0, 0, 0);
            param_hub_tick(h);
        });
        blaster net(port);
        for (int round = 0; round < 160; ++round) {
            const size_t k = static_cast<size_t>(round % 8);
            if (owners[k]) {
                const std::string own = "p" + std::to_string(k);
                const std::string other = "p" + std::to_string((k + 1) % 8);
                for (const std::string &name : {"renamed" + own, other, own}) {
                    rename_as_inspector(patcher, owners[k], name);
                    sched_dequeue();
                    std::this_thread::sleep_for(std::chrono::microseconds(150));
                }
            }
            if (round % 50 == 49 && owners[k]) {
                object *box = nullptr;
                object_obex_lookup(owners[k], S("#B"), &box);
                ASSERT_NE(box, nullptr);
                jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(box));
                owners[k] = nullptr;
            }
            sched_dequeue();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    // Read once the scheduler's thread has ended.
    long set = 0;
    for (object *o : owners)
        if (o && companion(o)->tarvval > 0) ++set;
    EXPECT_GT(set, 0) << "the scheduler applied datagrams";
    // Every parameter that stayed came back to its own name, registered.
    for (size_t k = 0; k < owners.size(); ++k)
        if (owners[k]) {
            EXPECT_STREQ(companion(owners[k])->longname->name, ("p" + std::to_string(k)).c_str());
            EXPECT_TRUE(object_parameter_is_initialized(owners[k]));
        }
    // The patcher goes while datagrams arrive and the scheduler polls: a
    // tick it may have due must not reach the freed objects.
    scheduler_thread sched;
    blaster net(port);
    while (net.sent() < 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    object_free(patcher);
    patcher = nullptr;
    const long before = net.sent();
    while (net.sent() < before + 500) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long polls = sched.polls();
    while (sched.polls() < polls + 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    net.stop();
    sched.stop();
    for (int i = 0; i < 4; ++i) sched_dequeue();
}

// Sending and receiving at once: a value handed over under the hub's mutex
// (automation by index, ticked by the hub on a thread of its own) leaves at once through the
// patcher's sender, while a datagram applied on the main thread takes the
// hub's mutex as it sets its parameter. Neither waits for the other's lock
// while holding its own (ThreadSanitizer reports a lock-order inversion).
TEST_F(ParamInfoThreads, ValuesLeaveUnderTheHubMutexWhileArrivingOnesApplyOnTheMainThread) {
    qor::test::udp_capture out;
    ASSERT_GT(out.port(), 0);
    send_osc_to(patcher, out.port());
    ASSERT_NE(jpatcher_getudpsender(patcher), nullptr);
    atom zero;
    atom_setlong(&zero, 0);
    object_attr_setvalueof(info, S("oscsendthreshold"), 1, &zero);
    object_attr_setvalueof(info, S("oscreceivethreshold"), 1, &zero);
    object_attr_setlong(info, S("oscdefer"), 1);
    for (object *o : owners) object_attr_setfloat(companion(o), S("parameter_speedlim"), 0);
    t_param_hub *h = hub_of(patcher);
    // Two threads that each wait for the other's lock stop for good: the
    // run ends with a message instead of hanging until the test's timeout.
    std::mutex done_lock;
    std::condition_variable done_changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> g(done_lock);
        if (!done_changed.wait_for(g, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "deadlock: the automation and the main thread wait for each other's lock\n");
            std::abort();
        }
    });
    blaster net(listen());
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        for (long n = 0; !stop.load(); ++n) {
            param_hub_setautomationvalue(h, static_cast<double>(n % 8), static_cast<double>(n % 90 + 1), 0, 0, 0);
            param_hub_tick(h);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (int round = 0; round < 400; ++round) {
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    stop = true;
    automation.join();
    {
        std::lock_guard<std::mutex> g(done_lock);
        done = true;
    }
    done_changed.notify_all();
    watchdog.join();
    net.stop();
    setl("oscreceivemode", 1);
    setl("oscsendmode", 1);
    for (int i = 0; i < 4; ++i) sched_dequeue();
    EXPECT_FALSE(out.wait_for(1).empty()) << "values handed over left through the sender";
}

// Values handed over on another thread leave through the patcher's sender
// while the main thread turns sending off and on and changes the
// destination, each of which frees the sender in use.
TEST_F(ParamInfoThreads, TheSenderIsReplacedWhileValuesLeaveOnAnotherThread) {
    qor::test::udp_capture out;
    ASSERT_GT(out.port(), 0);
    send_osc_to(patcher, out.port());
    atom zero;
    atom_setlong(&zero, 0);
    object_attr_setvalueof(info, S("oscsendthreshold"), 1, &zero);
    for (object *o : owners) object_attr_setfloat(companion(o), S("parameter_speedlim"), 0);
    t_param_hub *h = hub_of(patcher);
    std::atomic<bool> stop{false};
    std::atomic<long> handed{0};
    std::thread automation([&] {
        for (long n = 0; !stop.load(); ++n) {
            param_hub_setautomationvalue(h, static_cast<double>(n % 8), static_cast<double>(n % 90 + 1), 0, 0, 0);
            param_hub_tick(h);
            handed.fetch_add(1);
        }
    });
    for (int round = 0; round < 300; ++round) {
        switch (round % 3) {
        case 0: setl("oscsendmode", 1); break;
        case 1: setl("oscsendmode", 3); break;
        default: setl("oscsendudpport", out.port()); break;
        }
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    automation.join();
    EXPECT_GT(handed.load(), 0);
    EXPECT_FALSE(out.wait_for(1).empty()) << "values left through the senders in turn";
    setl("oscsendmode", 1);
}

// A server asks for the values and the description on a thread of its own
// while the hub goes and comes again as this object hears it on the main
// thread (as it goes, it tells its listeners; once known again, it is
// kept).
TEST_F(ParamInfoThreads, AServerAsksOnItsThreadWhileTheHubGoes) {
    object *hub = &hub_of(patcher)->ob;
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    std::thread server([&] {
        while (!stop.load()) {
            t_osc_packet_data *packet = osc_packet_data_alloc(0);
            object_method(info, S("getoscvaluesforallparams"), packet);
            if (packet->length > 16) answered.fetch_add(1);
            osc_packet_data_deepfree(packet);
            t_dictionary *root = dictionary_new();
            object_method(info, S("oscquery"), root, nullptr, nullptr, "/", reinterpret_cast<void *>(1L));
            object_free(root);
        }
    });
    for (int round = 0; round < 300; ++round) {
        object_method(info, S("notify"), S("nobox"), S("willfree"), hub, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        object_method(info, S("init"));
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop = true;
    server.join();
    EXPECT_GT(answered.load(), 0) << "the server had its answers while the hub was known";
}

}  // namespace
