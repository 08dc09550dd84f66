// A patcher's parameters over OSC with 1,000 exposed float parameters:
// - a burst of 10,000 datagrams on loopback to the patcher's receiving port,
//   timed from the first send until the burst's last datagram is applied
//   (the receive queue keeps only the latest datagram between two runs of
//   its processing, by design: those replaced are counted as dropped);
//   side by side the kernel's plain "udpreceiver" handing the same burst to
//   a client that only counts, timed until the last datagram arrives;
// - the bundle of all values, made after one value changed;
// - the OSCQuery tree of all parameters.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_osc.h"
#include "qor/qor_parameters.h"
#include "qor/qor_patcherosc.h"
#include "qor/qor_udp.h"
#include "osc_message.h"
#include "value_knob.h"

namespace {

using qor::kernel::as_method;
using clock_type = std::chrono::steady_clock;

constexpr int kParameters = 1000;
constexpr int kBurst = 10000;

std::string name_of(int i) { return "knob" + std::to_string(i); }

// A patcher of n exposed float parameters (range 0..127) under "/bench/param".
object *load(int n) {
    qor::test::value_knob_class("oscbench.knob");
    std::string boxes;
    for (int i = 0; i < n; ++i) {
        if (i > 0) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "oscbench.knob", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": 1},)"
                 R"( "saved_attribute_attributes": {"valueof": {"parameter_longname": ")" + name_of(i) +
                 R"(", "parameter_type": 0, "parameter_mmin": 0, "parameter_mmax": 127,)"
                 R"( "parameter_osc_enabled": 1}}}})";
    }
    const std::string text = "{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes + "], \"lines\": []}}";
    t_dictionary *d = dictionary_fromjson(text.c_str());
    object *p = d ? jpatcher_load_fromdictionary("osc.qorpat", 0, d, 0, nullptr) : nullptr;
    if (d) object_free(d);
    loadbang_dequeue();
    if (!p) return nullptr;
    object_attr_setlong(p, gensym("oscuseparamprefix"), 1);
    object_attr_setlong(p, gensym("oscvaluemode"), 1);
    object_attr_setsym(p, gensym("oscprefix"), gensym("bench"));
    object_attr_setlong(p, gensym("oscprefixmode"), 3);
    if (object *info = jpatcher_getparaminfo(p)) object_method(info, gensym("init"));
    return p;
}

using qor::test::osc_float_message;

// The burst: datagram i sets knob (i % n) to (i % 100); the last one sets
// the marker value 127 on knob n - 1.
std::vector<std::string> burst(int n) {
    std::vector<std::string> out;
    out.reserve(kBurst);
    for (int i = 0; i < kBurst - 1; ++i)
        out.push_back(osc_float_message("/bench/param/" + name_of(i % n), static_cast<float>(i % 100)));
    out.push_back(osc_float_message("/bench/param/" + name_of(n - 1), 127.f));
    return out;
}

void send_all(const std::vector<std::string> &datagrams, long port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (size_t i = 0; i < datagrams.size(); ++i) {
        sendto(fd, datagrams[i].data(), datagrams[i].size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        // Short pauses keep the socket's buffer from overflowing, for both roads alike.
        if (i % 256 == 255) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The marker once more after a pause: a loaded machine may drop the last
    // datagram from a full socket buffer, and the burst would never end.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string &last = datagrams.back();
    sendto(fd, last.data(), last.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    close(fd);
}

long port_for(int k) { return 43000 + static_cast<long>(getpid() % 1000) * 2 + k; }

double value_of(object *p, int i) {
    using get_fn = long (*)(object *, symbol *, long *, atom **);
    auto get = qor::kernel::bound_function<get_fn>("parameter_api_getvalue");
    long ac = 0;
    atom *av = nullptr;
    double v = -1;
    if (get && get(p, gensym(name_of(i).c_str()), &ac, &av) == 0 && ac >= 1) v = atom_getfloat(av);
    if (av) sysmem_freeptr(av);
    return v;
}

// Counts what a paraminfo reports as applied from outside.
struct t_counter {
    object ob;
    long applied;
};
void counter_notify(t_counter *x, symbol *, symbol *msg, void *, void *) {
    if (msg == gensym("modified_extern")) ++x->applied;
}
qorclass *counter_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("oscbench.counter", nullptr, nullptr, sizeof(t_counter), nullptr, 0);
        class_addmethod(k, as_method(counter_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void per_datagram(benchmark::State &state) {
    state.counters["us_per_datagram"] =
        benchmark::Counter(static_cast<double>(kBurst) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

// One timed burst to the port: from the first send until arrived() holds
// (polled, with poll() run between), or 10 s. Whether it arrived.
template <class Arrived, class Poll>
bool timed_burst(benchmark::State &state, const std::vector<std::string> &datagrams, long port, Arrived arrived,
                 Poll poll) {
    const auto begin = clock_type::now();
    std::thread net([&] { send_all(datagrams, port); });
    const auto deadline = begin + std::chrono::seconds(10);
    bool done = false;
    while (!done && clock_type::now() < deadline) {
        poll();
        done = arrived();
    }
    state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
    net.join();
    // What is still on its way (the marker sent again) lands before the next burst.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    poll();
    return done;
}

void BM_ParameterReceiveBurst(benchmark::State &state) {
    object *p = load(kParameters);
    object *info = p ? jpatcher_getparaminfo(p) : nullptr;
    if (!info) {
        state.SkipWithError("no patcher or paraminfo");
        if (p) object_free(p);
        return;
    }
    object_attr_setlong(info, gensym("oscdefer"), 1);
    const long port = port_for(0);
    object_attr_setlong(p, gensym("oscreceiveudpport"), port);
    object_attr_setlong(p, gensym("oscreceivemode"), 3);
    auto *counter = static_cast<t_counter *>(object_alloc(counter_class()));
    object_attach_byptr_register(counter, info, gensym("nobox"));
    const std::vector<std::string> datagrams = burst(kParameters);
    double applied = 0, lost = 0;
    for (auto _ : state) {
        // Back to 0 so that the marker is seen arriving.
        atom zero;
        atom_setfloat(&zero, 0);
        using set_fn = long (*)(object *, symbol *, long, atom *);
        qor::kernel::bound_function<set_fn>("parameter_api_setvalue")(p, gensym(name_of(kParameters - 1).c_str()), 1,
                                                                      &zero);
        counter->applied = 0;
        if (!timed_burst(state, datagrams, port, [&] { return value_of(p, kParameters - 1) == 127; },
                         [] { sched_dequeue(); }))
            ++lost;
        applied += static_cast<double>(counter->applied);
    }
    state.counters["applied_per_burst"] = applied / static_cast<double>(state.iterations());
    state.counters["bursts_without_marker"] = lost;
    per_datagram(state);
    object_detach_byptr(counter, info);
    object_free(counter);
    object_attr_setlong(p, gensym("oscreceivemode"), 1);
    object_free(p);
}

std::atomic<long> g_counted{0};
std::atomic<bool> g_marker{false};
void count_datagram(object *, t_udpdatagram *d) {
    g_counted.fetch_add(1);
    const long len = udpdatagram_getlen(d);
    const char *b = udpdatagram_getbuf(d);
    // The marker's float 127 ends the datagram: 0x42fe0000.
    if (len >= 4 && static_cast<unsigned char>(b[len - 4]) == 0x42 && static_cast<unsigned char>(b[len - 3]) == 0xfe)
        g_marker.store(true);
}

void BM_PlainReceiverBurst(benchmark::State &state) {
    const long port = port_for(1);
    t_udpreceiver *r = udpreceiver_new(port, 1);
    auto *owner = static_cast<t_counter *>(object_alloc(counter_class()));
    if (!r || udpreceiver_addclient(r, &owner->ob, count_datagram) != 1) {
        state.SkipWithError("no receiver");
        object_free(owner);
        return;
    }
    const std::vector<std::string> datagrams = burst(kParameters);
    double counted = 0, lost = 0;
    for (auto _ : state) {
        g_counted.store(0);
        g_marker.store(false);
        if (!timed_burst(state, datagrams, port, [] { return g_marker.load(); }, [] { std::this_thread::yield(); }))
            ++lost;
        counted += static_cast<double>(g_counted.load());
    }
    state.counters["received_per_burst"] = counted / static_cast<double>(state.iterations());
    state.counters["bursts_without_marker"] = lost;
    per_datagram(state);
    udpreceiver_removeclient(r, &owner->ob);  // the last client: the receiver goes
    object_free(owner);
}

void BM_AllValuesBundle(benchmark::State &state) {
    object *p = load(kParameters);
    object *info = p ? jpatcher_getparaminfo(p) : nullptr;
    if (!info) {
        state.SkipWithError("no patcher or paraminfo");
        if (p) object_free(p);
        return;
    }
    using set_fn = long (*)(object *, symbol *, long, atom *);
    auto set = qor::kernel::bound_function<set_fn>("parameter_api_setvalue");
    long round = 0, bytes = 0;
    for (auto _ : state) {
        atom a;
        atom_setfloat(&a, static_cast<double>(++round % 128));
        set(p, gensym(name_of(static_cast<int>(round % kParameters)).c_str()), 1, &a);
        t_osc_packet_data *packet = osc_packet_data_alloc(0);
        const auto begin = clock_type::now();
        object_method(info, gensym("getoscvaluesforallparams"), packet);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
        bytes = packet->length;
        osc_packet_data_deepfree(packet);
    }
    state.counters["bundle_bytes"] = static_cast<double>(bytes);
    if (bytes < kParameters * 16) state.SkipWithError("the bundle lacks parameters");
    object_free(p);
}

void BM_OscQueryTree(benchmark::State &state) {
    object *p = load(kParameters);
    object *info = p ? jpatcher_getparaminfo(p) : nullptr;
    if (!info) {
        state.SkipWithError("no patcher or paraminfo");
        if (p) object_free(p);
        return;
    }
    long entries = 0;
    for (auto _ : state) {
        t_dictionary *root = dictionary_new();
        const auto begin = clock_type::now();
        object_method(info, gensym("oscquery"), root, nullptr, nullptr, "/", reinterpret_cast<void *>(1L));
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
        entries = static_cast<long>(dictionary_getentrycount(root));
        object_free(root);
    }
    state.counters["root_entries"] = static_cast<double>(entries);
    object_free(p);
}

}  // namespace

BENCHMARK(BM_ParameterReceiveBurst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReceiverBurst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllValuesBundle)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OscQueryTree)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
