// The MIDI input and output objects against a registry of test ports: what
// input each passes and how it filters by port and channel, the bytes the
// outputs send, the port messages and attributes, and argument errors.
// Input delivered on a scheduler thread while the main thread changes and
// frees the receiving objects runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <limits>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "midi_ports.h"
#include "qor/qor.h"

namespace {

using qor::test::box_probe;
using qor::test::F;
using qor::test::L;
using qor::test::midi_ports;
using qor::test::S;
using qor::test::call;
using log = std::vector<std::string>;

struct MidiIo : ::testing::Test {
    midi_ports ports;
};

TEST_F(MidiIo, ChannelMessageInputsPassWhatTheirArgumentsSelect) {
    t_midiportinfo *a = ports.in("keys", 1, 'a', 0);
    t_midiportinfo *b = ports.in("pads", 2, 'b', 16);
    struct row {
        const char *cls, *args;
        long outlets;
        t_midiportinfo **port;
        std::vector<unsigned char> bytes;
        log heard;
    } rows[] = {
        // No arguments: every port, the overall channel reported.
        {"notein", "", 3, &a, {0x90, 60, 100}, {"2:int|1", "1:int|100", "0:int|60"}},
        {"notein", "", 3, &b, {0x92, 61, 90}, {"2:int|19", "1:int|90", "0:int|61"}},
        // A note-off comes out as velocity 0.
        {"notein", "", 3, &a, {0x80, 60, 64}, {"2:int|1", "1:int|0", "0:int|60"}},
        // A channel: two outlets and only that channel of the first port.
        {"notein", "3", 2, &a, {0x92, 62, 80}, {"1:int|80", "0:int|62"}},
        {"notein", "3", 2, &a, {0x93, 62, 80}, {}},
        {"notein", "3", 2, &b, {0x92, 62, 80}, {}},
        // A port by letter: its channels only.
        {"notein", "b 3", 2, &b, {0x92, 62, 80}, {"1:int|80", "0:int|62"}},
        {"notein", "b 3", 2, &a, {0x92, 62, 80}, {}},
        // ctlin: a controller and channel filter leaves one outlet.
        {"ctlin", "7 1", 1, &a, {0xB0, 7, 99}, {"0:int|99"}},
        {"ctlin", "7 1", 1, &a, {0xB0, 8, 99}, {}},
        {"ctlin", "7 1", 1, &a, {0xB1, 7, 99}, {}},
        {"ctlin", "", 3, &a, {0xB4, 10, 20}, {"2:int|5", "1:int|10", "0:int|20"}},
        {"ctlin", "128", 2, &a, {0xB0, 0, 5}, {"1:int|1", "0:int|5"}},
        {"ctlin", "128", 2, &a, {0xB0, 1, 5}, {}},
        // bendin: the most significant byte.
        {"bendin", "", 2, &a, {0xE0, 3, 70}, {"1:int|1", "0:int|70"}},
        // pgmin counts programs from 1.
        {"pgmin", "", 2, &a, {0xC0, 0}, {"1:int|1", "0:int|1"}},
        {"pgmin", "@zerobased 1", 2, &a, {0xC0, 0}, {"1:int|1", "0:int|0"}},
        {"touchin", "1", 1, &a, {0xD0, 33}, {"0:int|33"}},
        {"polyin", "60 1", 1, &a, {0xA0, 60, 12}, {"0:int|12"}},
        {"polyin", "", 3, &a, {0xA0, 61, 13}, {"2:int|1", "1:int|61", "0:int|13"}},
        // Raw objects: the bytes, bound to the first port when none is named.
        {"midiin", "", 1, &a, {0x90, 60, 100}, {"0:int|144", "0:int|60", "0:int|100"}},
        {"midiin", "", 1, &b, {0x90, 60, 100}, {}},
        {"rtin", "", 1, &a, {0xF8}, {"0:int|248"}},
        {"sysexin", "", 1, &a, {0xF0, 1, 2, 0xF7}, {"0:int|240", "0:int|1", "0:int|2", "0:int|247"}},
        {"xmidiin", "", 2, &a, {0xC0, 5}, {"1:port|keys", "0:int|192", "0:int|5"}},
    };
    for (const row &r : rows) {
        box_probe box(r.cls, r.args);
        ASSERT_NE(box.x, nullptr) << r.cls << " " << r.args;
        EXPECT_EQ(outlet_count(box.x), r.outlets) << r.cls << " " << r.args;
        midi_ports::feed(*r.port, r.bytes);
        EXPECT_EQ(box.take(), r.heard) << r.cls << " " << r.args << " from " << (*r.port)->name->name;
    }
}

TEST_F(MidiIo, PortMessagesAndAttributesChooseWhatAnInputHears) {
    t_midiportinfo *a = ports.in("keys", 1, 'a', 0);
    t_midiportinfo *b = ports.in("pads", 2, 'b', 16);
    box_probe note("notein");
    note.send("port", {S("none")});
    midi_ports::feed(a, {0x90, 60, 100});
    EXPECT_TRUE(note.take().empty());
    note.send("port", {S("all")});
    midi_ports::feed(b, {0x90, 60, 100});
    EXPECT_EQ(note.take(), (log{"2:int|17", "1:int|100", "0:int|60"}));
    note.send("port", {S("pads")});
    midi_ports::feed(a, {0x90, 60, 100});
    midi_ports::feed(b, {0x90, 61, 100});
    EXPECT_EQ(note.take(), (log{"2:int|1", "1:int|100", "0:int|61"}));
    // A name that matches no port changes nothing; a word as selector is a port.
    note.send("nosuchport");
    note.send("keys");
    midi_ports::feed(a, {0x90, 62, 100});
    EXPECT_EQ(note.take(), (log{"2:int|1", "1:int|100", "0:int|62"}));
    EXPECT_EQ(object_attr_getsym(note.x, gensym("name")), gensym("keys"));
    note.send("enable", {L(0)});
    midi_ports::feed(a, {0x90, 62, 100});
    EXPECT_TRUE(note.take().empty());

    // "all" on midiin selects no port: it hears nothing.
    box_probe raw("midiin");
    raw.send("port", {S("all")});
    midi_ports::feed(a, {0xC0, 5});
    EXPECT_TRUE(raw.take().empty());
    EXPECT_EQ(object_attr_getsym(raw.x, gensym("name")), gensym("none"));
    // The name attribute matches loosely.
    object_attr_setsym(raw.x, gensym("name"), gensym("PAD"));
    midi_ports::feed(b, {0xC0, 5});
    EXPECT_EQ(raw.take(), (log{"0:int|192", "0:int|5"}));

    // With matchport and no exact name the object is silent.
    box_probe exact("notein", "kes @matchport 1");
    ASSERT_NE(exact.x, nullptr);
    midi_ports::feed(a, {0x90, 60, 100});
    EXPECT_TRUE(exact.take().empty());
    // Without it the typed name matches loosely.
    box_probe loose("notein", "KEY 1");
    midi_ports::feed(a, {0x90, 60, 100});
    EXPECT_EQ(loose.take(), (log{"1:int|100", "0:int|60"}));
}

TEST_F(MidiIo, OutputsSendTheirBytesToThePort) {
    ports.out("synth", 1, 'a', 0);
    struct row {
        const char *cls, *args, *selector;
        std::vector<atom> value;
        log sent;
    } rows[] = {
        {"ctlout", "", "int", {L(64)}, {"synth:176", "synth:1", "synth:64"}},
        {"ctlout", "7 20", "int", {L(5)}, {"synth:191", "synth:7", "synth:5"}},
        {"noteout", "2", "int", {L(60)}, {"synth:145", "synth:60", "synth:0"}},
        {"noteout", "", "int", {L(300)}, {"synth:144", "synth:127", "synth:0"}},
        {"pgmout", "", "int", {L(1)}, {"synth:192", "synth:0"}},
        {"pgmout", "", "float", {F(1.9)}, {"synth:192", "synth:0"}},
        {"pgmout", "@zerobased 1", "int", {L(1)}, {"synth:192", "synth:1"}},
        // Numbers far outside a program's range are held to its ends.
        {"pgmout", "", "float", {F(-1e300)}, {"synth:192", "synth:0"}},
        {"pgmout", "", "int", {L(std::numeric_limits<t_atom_long>::min())}, {"synth:192", "synth:0"}},
        {"pgmout", "", "float", {F(1e300)}, {"synth:192", "synth:127"}},
        {"bendout", "", "int", {L(99)}, {"synth:224", "synth:0", "synth:99"}},
        {"touchout", "16", "int", {L(3)}, {"synth:223", "synth:3"}},
        {"polyout", "62 1", "int", {L(40)}, {"synth:160", "synth:62", "synth:40"}},
        {"midiout", "", "list", {L(144), L(60), S("x"), L(100)}, {"synth:144", "synth:60", "synth:100"}},
    };
    for (const row &r : rows) {
        box_probe box(r.cls, r.args);
        ASSERT_NE(box.x, nullptr) << r.cls;
        box.send(r.selector, r.value);
        EXPECT_EQ(ports.take(), r.sent) << r.cls << " " << r.args;
    }
    // The velocity and channel inlets of noteout.
    box_probe note("noteout");
    note.send_to(1, "int", {L(90)});
    note.send_to(2, "int", {L(10)});
    note.send("int", {L(61)});
    EXPECT_EQ(ports.take(), (log{"synth:153", "synth:61", "synth:90"}));
    note.send("enable", {L(0)});
    note.send("int", {L(61)});
    EXPECT_TRUE(ports.take().empty());
}

TEST_F(MidiIo, ADeletedPortHandsItsObjectsOn) {
    t_midiportinfo *a = ports.in("keys", 1, 'a', 0);
    t_midiportinfo *c = ports.in("other", 2, 'c', 16);
    t_midiportinfo *later = ports.in("keys2", 3, 0, 32);
    box_probe byletter("notein", "a 1");
    box_probe byname("notein", "other 1");
    a->deleted = 1;
    later->abbrev = 1;  // the letter a moves to another port
    call(byletter.x, "inportdeleted", a);
    midi_ports::feed(later, {0x90, 60, 1});
    EXPECT_EQ(byletter.take(), (log{"1:int|1", "0:int|60"}));
    // No port has its letter any more: the first usable one.
    c->deleted = 1;
    later->abbrev = 0;
    call(byname.x, "inportdeleted", c);
    midi_ports::feed(later, {0x90, 61, 1});
    EXPECT_EQ(byname.take(), (log{"1:int|1", "0:int|61"}));
}

TEST_F(MidiIo, ANumberThatIsNoIntegerMakesNoObject) {
    ports.in("keys", 1, 'a', 0);
    for (const char *args : {"1.5", "a x", "7 2.5"}) {
        box_probe box("ctlin", args);
        EXPECT_EQ(box.x, nullptr) << args;
        EXPECT_EQ(box.errors(), std::vector<std::string>{"ctlin: bad argument"}) << args;
    }
}

TEST_F(MidiIo, PortSymbolsResolve) {
    ports.in("keys", 5, 'b', 0);
    ports.in("pads", 6, 0, 16);
    struct row {
        const char *sym;
        t_atom_long id;
        short abbrev, found;
    } rows[] = {{"keys", 5, 2, 1}, {"b", 5, 2, 1}, {"pads", 6, 0, 1},
                {"z", 5, 0, 0},    {"nothing", 5, 0, 0}, {"none", 0, 0, 0}, {"all", 0, 0, 0}};
    for (const row &r : rows) {
        short abbrev = -1, found = -1;
        EXPECT_EQ(sysmidi_parseport(gensym(r.sym), 1, &abbrev, &found), r.id) << r.sym;
        EXPECT_EQ(abbrev, r.abbrev) << r.sym;
        EXPECT_EQ(found, r.found) << r.sym;
    }
    short abbrev = 0, found = 0;
    EXPECT_EQ(sysmidi_parseport(gensym("keys"), 0, &abbrev, &found), -1);  // no output ports
}

// Without a registry (the application's stand-in) nothing is heard or sent.
TEST(MidiIoWithoutPorts, ObjectsAreMadeAndStaySilent) {
    box_probe note("notein");
    ASSERT_NE(note.x, nullptr);
    EXPECT_EQ(outlet_count(note.x), 3);
    box_probe out("noteout");
    ASSERT_NE(out.x, nullptr);
    out.send("int", {L(60)});
    box_probe seq("seq");  // the legacy maker knows seq
    EXPECT_NE(seq.x, nullptr);
}

// The scheduler thread feeds every kind of input from two ports, a packet
// per run of its loop under the scheduler's run lock, as the scheduler
// serves its work; meanwhile the main thread moves the receiving objects
// between the ports, all and none, disables and enables them, renames their
// port, asks for its name, and frees half of them on the way.
TEST_F(MidiIo, InputOnTheSchedulerThreadWhileTheMainThreadChangesAndFreesItsObjects) {
    t_midiportinfo *a = ports.in("keys", 1, 'a', 0);
    t_midiportinfo *b = ports.in("pads", 2, 'b', 16);
    const char *const classes[] = {"notein", "ctlin",  "polyin",  "bendin", "pgmin",
                                   "touchin", "midiin", "xmidiin", "rtin",   "sysexin"};
    std::vector<std::unique_ptr<box_probe>> boxes;
    for (int copy = 0; copy < 2; ++copy)
        for (const char *cls : classes) boxes.push_back(std::make_unique<box_probe>(cls, copy ? "b" : ""));
    for (auto &box : boxes) ASSERT_NE(box->x, nullptr);

    const std::vector<std::vector<unsigned char>> packets = {
        {0x90, 60, 100}, {0x80, 60, 0},  {0xB3, 7, 99},     {0xA0, 61, 5},    {0xE0, 0, 64},
        {0xC2, 9},       {0xD1, 40},     {0xF8},            {0xF0, 1, 2, 0xF7}, {0x91, 62, 1, 0xFA}};
    std::atomic<bool> stop{false};
    std::atomic<long> fed{0};
    std::thread scheduler([&] {
        for (long i = 0; !stop.load(); ++i) {
            critical_enter(nullptr);
            midi_ports::feed(i % 3 ? a : b, packets[static_cast<size_t>(i) % packets.size()]);
            critical_exit(nullptr);
            fed.fetch_add(1);
        }
    });
    const char *const selections[] = {"a", "pads", "all", "none", "keys"};
    for (int round = 0; round < 300; ++round) {
        for (auto &box : boxes) {
            if (!box) continue;
            const char *s = selections[(round + reinterpret_cast<uintptr_t>(box.get()) / 64) % 5];
            box->send("port", {S(s)});
            box->send("enable", {L(round % 4 != 0)});
            if (round % 3 == 0) object_attr_setsym(box->x, gensym("name"), gensym(s));
            EXPECT_NE(object_attr_getsym(box->x, gensym("name")), nullptr);
        }
        if (round % 30 == 29) boxes[static_cast<size_t>(round / 30) * 2].reset();
        while (fed.load() < round) std::this_thread::yield();
    }
    stop.store(true);
    scheduler.join();
    // The objects left still hear their port.
    for (auto &box : boxes) {
        if (!box) continue;
        box->send("port", {S("a")});
        box->send("enable", {L(1)});
    }
    box_probe &ctl = *boxes[1];
    ctl.take();
    midi_ports::feed(a, {0xB0, 7, 99});
    EXPECT_EQ(ctl.take(), (log{"2:int|1", "1:int|7", "0:int|99"}));
}

}  // namespace
