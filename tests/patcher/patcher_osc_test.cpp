// A patcher's OSC settings: the sender and its destination, the shared
// receivers of local ports, thresholds, prefixes, which patchers have the
// settings at all, saving them, the host-sequencer edition, and datagrams
// arriving while the main thread switches receiving and frees patchers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "paraminfo_standin.h"
#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "test_support.h"
#include "udp_capture.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char *kSequencerChild = "QOR_PATCHER_OSC_TEST_SEQUENCER_CHILD";

object *app() { return static_cast<object *>(gensym("qor")->binding); }

void app_set(const char *name, std::vector<atom> v) {
    object_attr_setvalueof(app(), gensym(name), static_cast<long>(v.size()), v.data());
}

bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sends one datagram to the loopback port from a plain socket.
void send_to(int sock, long port, const std::string &bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
}

t_udpsender *sender_of(object *p) { return reinterpret_cast<t_udpsender *>(jpatcher_getudpsender(p)); }

class PatcherOsc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_tree_fixtures();
        install_paraminfo_standin();
    }
    void SetUp() override {
        ASSERT_NE(app(), nullptr);
        app_set("oscsendmode", {L(0)});
        app_set("oscreceivemode", {L(0)});
        app_set("oscsendudpaddr", {S("127.0.0.1")});
        app_set("oscsendudpport", {L(30337)});
        app_set("oscprefixmode", {L(1)});
        app_set("oscsendthreshold", {L(20), S("ms")});
        paraminfo_standins().hubs = true;
    }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it) object_free(*it);
        made.clear();
        close_orphan_views();
    }
    object *patcher(t_dictionary *d = nullptr) {
        std::vector<atom> args;
        if (d) args.push_back(O(d));
        object *p = make_patcher(args);
        if (p) made.push_back(p);
        return p;
    }
    object *patcher_from_json(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        object *p = patcher(d);
        object_free(d);
        return p;
    }
    void forget(object *p) { std::erase(made, p); }
    std::vector<object *> made;
};

// --- Sending ---------------------------------------------------------------------------------------

TEST_F(PatcherOsc, TheSendModeChoosesTheSenderAndItsDestination) {
    udp_capture global, custom;
    ASSERT_GT(global.port(), 0);
    ASSERT_GT(custom.port(), 0);
    app_set("oscsendudpport", {L(global.port())});
    object *p = patcher();
    // The application sends nothing: App Default makes no sender.
    EXPECT_EQ(object_attr_getlong(p, gensym("oscsendmode")), 0);
    EXPECT_EQ(sender_of(p), nullptr);
    // The global destination, whatever the application's mode.
    object_attr_setlong(p, gensym("oscsendmode"), 2);
    ASSERT_NE(sender_of(p), nullptr);
    EXPECT_EQ(sender_of(p)->port, global.port());
    EXPECT_EQ(object_attr_getlong(p, gensym("oscsendudpport")), global.port());
    EXPECT_EQ(object_attr_getdisabled(p, gensym("oscsendudpaddr")), 1);
    // The custom destination: the address and port are the patcher's and enabled.
    object_attr_setsym(p, gensym("oscsendudpaddr"), gensym("127.0.0.1"));
    object_attr_setlong(p, gensym("oscsendudpport"), custom.port());
    EXPECT_EQ(sender_of(p)->port, global.port());  // stored only, while the mode is 2
    EXPECT_EQ(object_attr_getlong(p, gensym("oscsendudpport")), global.port());
    object_attr_setlong(p, gensym("oscsendmode"), 3);
    ASSERT_NE(sender_of(p), nullptr);
    EXPECT_EQ(object_attr_getlong(p, gensym("oscsendudpport")), custom.port());
    EXPECT_EQ(object_attr_getdisabled(p, gensym("oscsendudpaddr")), 0);
    EXPECT_EQ(object_attr_getdisabled(p, gensym("oscsendudpport")), 0);
    t_udpdatagram *d = udpdatagram_new(4);
    udpdatagram_copyto(d, "ping", 4);
    udpsender_enqueue_dgram(sender_of(p), d);
    EXPECT_THAT(custom.wait_for(1), ElementsAre("ping"));
    EXPECT_TRUE(global.wait_for(1, std::chrono::milliseconds(50)).empty());
    // Off frees the sender and greys both again.
    object_attr_setlong(p, gensym("oscsendmode"), 1);
    EXPECT_EQ(sender_of(p), nullptr);
    EXPECT_EQ(object_attr_getdisabled(p, gensym("oscsendudpaddr")), 1);
    EXPECT_EQ(object_attr_getdisabled(p, gensym("oscsendudpport")), 1);
    // With the application sending, App Default follows it.
    app_set("oscsendmode", {L(1)});
    object_attr_setlong(p, gensym("oscsendmode"), 0);
    ASSERT_NE(sender_of(p), nullptr);
    EXPECT_EQ(sender_of(p)->port, global.port());
    // Arguments of the wrong type change nothing.
    object_attr_setsym(p, gensym("oscsendudpport"), gensym("loud"));
    object_attr_setlong(p, gensym("oscsendudpaddr"), 5);
    object_attr_setlong(p, gensym("oscsendmode"), 1);
    EXPECT_EQ(object_attr_getsym(p, gensym("oscsendudpaddr")), gensym("127.0.0.1"));
    EXPECT_EQ(object_attr_getlong(p, gensym("oscsendudpport")), custom.port());
}

TEST_F(PatcherOsc, OnlyTheTopPatcherOfASaveWritesItsSettingsAndTheyReopen) {
    udp_capture custom;
    object *p = patcher();
    object_attr_setsym(p, gensym("oscsendudpaddr"), gensym("127.0.0.1"));
    object_attr_setlong(p, gensym("oscsendudpport"), custom.port());
    object_attr_setlong(p, gensym("oscsendmode"), 3);
    object_attr_setlong(p, gensym("oscvaluemode"), 4);
    t_dictionary *doc = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(p, doc), 0);
    object *saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(doc, gensym("patcher"), &saved), 0);
    auto *d = reinterpret_cast<t_dictionary *>(saved);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("oscsendmode"), &v), 0);
    EXPECT_EQ(v, 3);
    // Settings at their defaults are not written.
    EXPECT_FALSE(dictionary_hasentry(d, gensym("oscreceivemode")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("oscsendudpaddr")));  // the loopback address is the default
    object *reopened = patcher(d);
    object_free(doc);
    ASSERT_NE(sender_of(reopened), nullptr);
    EXPECT_EQ(sender_of(reopened)->port, custom.port());
    EXPECT_EQ(jpatcher_getoscvaluemode(reopened), 4);

    // A subpatcher written as part of its parent writes none.
    qorclass *sub = class_findbyname(gensym("box"), gensym("pt.sub"), nullptr);
    class_addmethod(sub, as_method(+[](holder_object *x, t_dictionary *into) {
                        jpatcher_appendtodictionary((*x->subs)[0], into);
                    }),
                    "appendtodictionary", ARG_DIRECT, 0);
    t_jbox *holder = make_newobj(p, "pt.sub");
    ASSERT_NE(holder, nullptr);
    object *inner = sub_of(holder);
    object_attr_setlong(inner, gensym("oscsendmode"), 1);
    doc = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(p, doc), 0);
    // patcher -> boxes[0] -> box -> patcher: the subpatcher as its parent wrote it.
    ASSERT_EQ(dictionary_getdictionary(doc, gensym("patcher"), &saved), 0);
    d = reinterpret_cast<t_dictionary *>(saved);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("oscsendmode")));
    long nboxes = 0;
    atom *boxes = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("boxes"), &nboxes, &boxes), 0);
    ASSERT_EQ(nboxes, 1);
    object *wrapper = nullptr, *box = nullptr, *inside = nullptr;
    dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(boxes)), gensym("box"), &wrapper);
    ASSERT_NE(wrapper, nullptr);
    dictionary_getdictionary(reinterpret_cast<t_dictionary *>(wrapper), gensym("patcher"), &inside);
    ASSERT_NE(inside, nullptr);
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(inside), gensym("oscsendmode")));
    (void)box;
    object_free(doc);
    // Saved on its own, the subpatcher writes its own.
    doc = dictionary_new();
    jpatcher_appendtodictionary(inner, doc);
    ASSERT_EQ(dictionary_getdictionary(doc, gensym("patcher"), &saved), 0);
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(saved), gensym("oscsendmode"), &v), 0);
    EXPECT_EQ(v, 1);
    object_free(doc);
}

// --- Prefix, thresholds and the parameter information object -----------------------------------

TEST_F(PatcherOsc, ThePrefixFollowsItsMode) {
    object *p = patcher();
    object_attr_setsym(p, gensym("title"), gensym("synth.qorpat"));
    app_set("oscprefix", {S("appwide")});
    struct row {
        long app_mode, mode;
        const char *expected;
        long prefix_disabled;
    };
    const row rows[] = {
        {1, 2, "synth", 1},     // Patcher Name, without the file's suffix
        {1, 1, "", 1},          // None
        {1, 3, "", 0},          // Custom keeps the prefix in force
        {2, 0, "appwide", 1},   // App Default: the application's custom prefix
        {1, 0, "synth", 1},     // App Default: the application's Patcher Name
        {0, 0, "", 1},          // App Default: None
    };
    for (const row &r : rows) {
        app_set("oscprefixmode", {L(r.app_mode)});
        object_attr_setlong(p, gensym("oscprefixmode"), r.mode);
        EXPECT_STREQ(jpatcher_getoscprefix(p)->name, r.expected) << r.app_mode << " " << r.mode;
        EXPECT_EQ(object_attr_getdisabled(p, gensym("oscprefix")), r.prefix_disabled);
    }
    object_attr_setlong(p, gensym("oscprefixmode"), 3);
    object_attr_setsym(p, gensym("oscprefix"), gensym("mine"));
    object_attr_setlong(p, gensym("oscprefix"), 7);  // refused: not a symbol
    object_attr_setlong(p, gensym("oscprefixmode"), 3);
    EXPECT_STREQ(jpatcher_getoscprefix(p)->name, "mine");
    // A global patcher name comes before the title.
    object_attr_setsym(p, gensym("globalpatchername"), gensym("lead.qorpat"));
    object_attr_setlong(p, gensym("oscprefixmode"), 2);
    EXPECT_STREQ(jpatcher_getoscprefix(p)->name, "lead");
}

// Settings taken from the application or the patcher's name follow them
// when they change, without being set again.
TEST_F(PatcherOsc, SettingsThatFollowTheNameOrTheApplicationChangeWithThem) {
    object *p = patcher();
    object_attr_setsym(p, gensym("title"), gensym("synth.qorpat"));
    object_attr_setlong(p, gensym("oscprefixmode"), 2);
    EXPECT_STREQ(jpatcher_getoscprefix(p)->name, "synth");
    object_attr_setsym(p, gensym("title"), gensym("lead.qorpat"));
    EXPECT_STREQ(jpatcher_getoscprefix(p)->name, "lead");

    // App Default takes the application's prefix as it changes.
    object_attr_setlong(p, gensym("oscprefixmode"), 0);
    app_set("oscprefix", {S("appwide")});
    app_set("oscprefixmode", {L(2)});
    EXPECT_STREQ(jpatcher_getoscprefix(p)->name, "appwide");
    app_set("oscprefix", {S("other")});
    EXPECT_STREQ(jpatcher_getoscprefix(p)->name, "other");
    app_set("oscprefixmode", {L(1)});
    EXPECT_STREQ(jpatcher_getoscprefix(p)->name, "lead");

    // The sender of App Default comes and goes with the application's.
    udp_capture global;
    ASSERT_GT(global.port(), 0);
    app_set("oscsendudpport", {L(global.port())});
    object *hidden = patcher_from_json(R"({"toolbarid": "clue"})");
    EXPECT_EQ(sender_of(p), nullptr);
    app_set("oscsendmode", {L(1)});
    ASSERT_NE(sender_of(p), nullptr);
    EXPECT_EQ(sender_of(p)->port, global.port());
    EXPECT_EQ(sender_of(hidden), nullptr) << "a patcher whose toolbar hides the settings starts nothing";
    app_set("oscsendmode", {L(0)});
    EXPECT_EQ(sender_of(p), nullptr);
    // The inspector shows the application's destination as the default.
    EXPECT_EQ(object_attr_attr_getlong(p, gensym("oscsendudpport"), gensym("default")), global.port());
}

TEST_F(PatcherOsc, ThresholdsAndDeferReachTheParameterInformation) {
    object *p = patcher();
    standin_paraminfo *info = as_paraminfo(jpatcher_getparaminfo(p));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(jpatcher_getparaminfo(p), &info->ob);  // made once
    // "<default>" stands for the application's threshold.
    object_attr_setvalueof(p, gensym("oscsendthreshold"), 1, std::vector<atom>{S("<default>")}.data());
    EXPECT_EQ(atoms_text(*info->sendthreshold), "20 ms");
    long ac = 0;
    atom *av = nullptr;
    jpatcher_getoscsendthreshold(p, &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av), 20);
    EXPECT_EQ(atom_getsym(av + 1), gensym("ms"));
    sysmem_freeptr(av);
    // Other atoms go as they are.
    std::vector<atom> own = {L(5), S("ticks")};
    object_attr_setvalueof(p, gensym("oscreceivequantize"), 2, own.data());
    EXPECT_EQ(atoms_text(*info->receivequantize), "5 ticks");
    // More than ten atoms: the first ten are kept, nothing is written past them.
    std::vector<atom> many;
    for (long i = 0; i < 14; ++i) many.push_back(L(i));
    for (const char *name : {"oscsendthreshold", "oscreceivethreshold", "oscreceivequantize"}) {
        object_attr_setvalueof(p, gensym(name), static_cast<long>(many.size()), many.data());
        long n = 0;
        atom *got = nullptr;
        object_attr_getvalueof(p, gensym(name), &n, &got);
        EXPECT_EQ(n, JPATCHER_OSC_MAXATOMS) << name;
        if (got) sysmem_freeptr(got);
    }
    EXPECT_EQ(atoms_text(*info->sendthreshold), "0 1 2 3 4 5 6 7 8 9");
    jpatcher_getoscsendthreshold(p, &ac, &av);
    EXPECT_EQ(ac, JPATCHER_OSC_MAXATOMS);
    if (av) sysmem_freeptr(av);
    // oscdefer: On is 1, App Default the application's, anything else 0.
    app_set("oscdefer", {L(1)});
    const long cases[][2] = {{1, 1}, {2, 0}, {0, 1}, {7, 0}};
    for (const auto &c : cases) {
        object_attr_setlong(p, gensym("oscdefer"), c[0]);
        EXPECT_EQ(info->oscdefer, c[1]) << c[0];
    }
    app_set("oscdefer", {L(0)});
}

TEST_F(PatcherOsc, WithoutAHubNothingIsForwardedAndNothingReceived) {
    paraminfo_standins().hubs = false;
    const long made_before = paraminfo_standins().made.load();
    object *p = patcher();
    object_attr_setlong(p, gensym("oscreceivemode"), 3);
    object_attr_setvalueof(p, gensym("oscsendthreshold"), 1, std::vector<atom>{L(3)}.data());
    EXPECT_EQ(jpatcher_getparaminfo(p), nullptr);
    EXPECT_EQ(paraminfo_standins().made.load(), made_before);
    // The stored value remains.
    EXPECT_EQ(object_attr_getlong(p, gensym("oscsendthreshold")), 3);
}

TEST_F(PatcherOsc, TheParameterInformationIsPublishedToOSCQueryWhileEnabled) {
    app_set("oscqueryenable", {L(1)});  // makes the sources table (no server stands behind it here)
    auto *sources = static_cast<t_hashtab *>(gensym("###OSCQuery_sources###")->binding);
    ASSERT_NE(sources, nullptr);
    object *p = patcher();
    object *info = jpatcher_getparaminfo(p);
    ASSERT_NE(info, nullptr);
    auto published = [&] {
        object *found = nullptr;
        return hashtab_lookup(sources, reinterpret_cast<symbol *>(info), &found) == 0 && found == info;
    };
    EXPECT_TRUE(published());  // App Default with the application's server on
    object_attr_setlong(p, gensym("oscqueryenable"), 1);
    EXPECT_FALSE(published());
    object_attr_setlong(p, gensym("oscqueryenable"), 0);
    EXPECT_TRUE(published());
    // The patcher takes it out when it goes.
    forget(p);
    object_free(p);
    EXPECT_FALSE(published());
    app_set("oscqueryenable", {L(0)});
}

// --- Receiving ---------------------------------------------------------------------------------------

TEST_F(PatcherOsc, PatchersOnOnePortShareItsReceiverAndOneGoingKeepsTheOther) {
    const long port = free_udp_port();
    ASSERT_GT(port, 0);
    object *a = patcher();
    object *b = patcher();
    for (object *p : {a, b}) {
        object_attr_setlong(p, gensym("oscreceiveudpport"), port);
        object_attr_setlong(p, gensym("oscreceivemode"), 3);
        EXPECT_EQ(object_attr_getdisabled(p, gensym("oscreceiveudpport")), 0);
    }
    standin_paraminfo *ia = as_paraminfo(jpatcher_getparaminfo(a));
    standin_paraminfo *ib = as_paraminfo(jpatcher_getparaminfo(b));
    ASSERT_TRUE(ia && ib);
    ASSERT_TRUE(udp_send(port, {"one"}));
    EXPECT_TRUE(wait_until([&] { return ia->datagrams.load() == 1 && ib->datagrams.load() == 1; }));
    forget(a);
    object_free(a);
    ASSERT_TRUE(udp_send(port, {"two"}));
    EXPECT_TRUE(wait_until([&] { return ib->datagrams.load() == 2; }));
    // Off stops receiving; the port is given up with its last client.
    object_attr_setlong(b, gensym("oscreceivemode"), 1);
    EXPECT_EQ(object_attr_getdisabled(b, gensym("oscreceiveudpport")), 1);
    udp_capture again(port);
    EXPECT_EQ(again.port(), port);
}

TEST_F(PatcherOsc, ReceivingFollowsTheModeAndThePort) {
    const long global = free_udp_port();
    ASSERT_GT(global, 0);
    app_set("oscreceiveudpport", {L(global)});
    object *p = patcher();
    standin_paraminfo *info = as_paraminfo(jpatcher_getparaminfo(p));
    ASSERT_NE(info, nullptr);
    // App Default with the application off: nothing; the global port: received.
    object_attr_setlong(p, gensym("oscreceivemode"), 0);
    ASSERT_TRUE(udp_send(global, {"lost"}));
    object_attr_setlong(p, gensym("oscreceivemode"), 2);
    ASSERT_TRUE(udp_send(global, {"kept"}));
    EXPECT_TRUE(wait_until([&] { return info->datagrams.load() == 1; }));
    // A new custom port moves the receiver once the mode is Custom.
    const long custom = free_udp_port();
    object_attr_setlong(p, gensym("oscreceiveudpport"), custom);
    object_attr_setlong(p, gensym("oscreceivemode"), 3);
    ASSERT_TRUE(udp_send(custom, {"moved"}));
    EXPECT_TRUE(wait_until([&] { return info->datagrams.load() == 2; }));
    udp_capture global_again(global);  // given up
    EXPECT_EQ(global_again.port(), global);
}

// --- Which patchers expose their parameters ------------------------------------------------------------

TEST_F(PatcherOsc, AnotherToolbarHidesTheSettingsAndStartsNothing) {
    const long made_before = paraminfo_standins().made.load();
    object *p = patcher_from_json(
        R"({"toolbarid": "clue", "oscsendmode": 2, "oscreceivemode": 2, "oscreceiveudpport": 9})");
    ASSERT_NE(p, nullptr);
    for (const char *name : {"oscsendmode", "oscsendudpaddr", "oscsendudpport", "oscreceivemode",
                             "oscreceiveudpport", "oscqueryenable", "oscprefixmode", "oscprefix", "oscvaluemode",
                             "oscuseparamprefix", "oscparamenableddefault"})
        EXPECT_EQ(object_attr_getinvisible(p, gensym(name)), 1) << name;
    for (const char *name : {"oscsendthreshold", "oscreceivethreshold", "oscreceivequantize", "oscdefer"})
        EXPECT_EQ(object_attr_getinvisible(p, gensym(name)), 0) << name;
    EXPECT_EQ(sender_of(p), nullptr);
    EXPECT_EQ(object_attr_getlong(p, gensym("oscsendmode")), 0);  // kept at its default
    EXPECT_EQ(paraminfo_standins().made.load(), made_before);
    // Its time settings have no arrays to set.
    EXPECT_NE(object_attr_setvalueof(p, gensym("oscsendthreshold"), 1, std::vector<atom>{L(3)}.data()), 0);
    // A patcher editor's patcher does expose them.
    object *q = patcher_from_json(R"({"toolbarid": "patchereditor", "oscsendmode": 2})");
    EXPECT_EQ(object_attr_getinvisible(q, gensym("oscsendmode")), 0);
    EXPECT_NE(sender_of(q), nullptr);
}

TEST_F(PatcherOsc, TheHostSequencerEditionRefusesTheSettings) {
    if (!std::getenv(kSequencerChild)) {
        auto r = run_program("/proc/self/exe", {"--gtest_filter=PatcherOsc.TheHostSequencerEditionRefusesTheSettings"},
                             {"QOR_TEST_TARGET_FLAGS=12", std::string(kSequencerChild) + "=1"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test")) << r.out;
        return;
    }
    object *p = patcher();
    EXPECT_EQ(object_attr_getinvisible(p, gensym("oscsendmode")), 1);
    // A patcher that had the settings still refuses every change.
    const char *setters[] = {"oscsendmode", "oscreceivemode", "oscqueryenable"};
    for (const char *name : setters) {
        EXPECT_EQ(object_attr_setlong(p, gensym(name), 2), -1) << name;
        EXPECT_EQ(object_attr_getlong(p, gensym(name)), 0) << name;
    }
    EXPECT_EQ(sender_of(p), nullptr);
    ASSERT_TRUE(log_caught_up());
    EXPECT_EQ(log_count(": skipping UDP receive"), 1);
    EXPECT_EQ(log_count(": skipping OSCQuery"), 1);
}

// --- Datagrams against the main thread --------------------------------------------------------------------

TEST_F(PatcherOsc, DatagramsNeverReachAFreedParameterInformationObject) {
    const long ports[2] = {free_udp_port(), free_udp_port()};
    ASSERT_GT(ports[0], 0);
    ASSERT_GT(ports[1], 0);
    const long delivered_before = paraminfo_standins().datagrams.load();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const int sock = socket(AF_INET, SOCK_DGRAM, 0);
        for (long n = 0; !stop.load(); ++n) {
            send_to(sock, ports[n % 2], "/x " + std::to_string(n));
            if (n % 64 == 0) std::this_thread::yield();
        }
        close(sock);
    });
    for (int round = 0; round < 40; ++round) {
        object *p = patcher();
        object_attr_setlong(p, gensym("oscreceiveudpport"), ports[round % 2]);
        object_attr_setlong(p, gensym("oscreceivemode"), 3);
        standin_paraminfo *info = as_paraminfo(jpatcher_getparaminfo(p));
        ASSERT_NE(info, nullptr);
        // Let a few through, then switch off and on, move, and free.
        wait_until([&] { return info->datagrams.load() > 0; }, std::chrono::milliseconds(200));
        object_attr_setlong(p, gensym("oscreceivemode"), 1);
        object_attr_setlong(p, gensym("oscreceivemode"), 3);
        object_attr_setlong(p, gensym("oscreceiveudpport"), ports[(round + 1) % 2]);
        forget(p);
        object_free(p);
    }
    stop.store(true);
    sender.join();
    EXPECT_EQ(paraminfo_standins().to_freed.load(), 0);
    EXPECT_GT(paraminfo_standins().datagrams.load(), delivered_before);
    EXPECT_EQ(paraminfo_standins().made.load(), paraminfo_standins().freed.load());
}

}  // namespace
