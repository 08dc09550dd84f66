// seq and follow on a scheduler that only the test moves: recording, the
// three ways of playing (clock, rate or tempo, ticks), the text and MIDI
// file forms, meta events, printing, and the score follower's matching.
// A file request made on another thread for an object freed before the
// main thread serves it does nothing (the AddressSanitizer build checks it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "fuzz/midi_checks.h"
#include "box_harness.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::S;
using qor::test::test_box;
using log = std::vector<std::string>;

// A box made inside a patcher whose clocks run on a private scheduler.
struct timed_box {
    void *scheduler = scheduler_new(nullptr, nullptr, nullptr);
    object *patcher = &qor::test::make_probe(0)->ob;
    std::unique_ptr<test_box> box;

    timed_box(const char *cls, const std::string &args = "") {
        scheduler_is_run_by_pluginterface(scheduler);
        scheduler_settime(scheduler, 1000);
        object_obex_storeflags(patcher, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_KEEP);
        symbol *p = gensym("#P");
        void *before = p->binding;
        p->binding = patcher;
        box = std::make_unique<test_box>(cls, args);
        p->binding = before;
    }
    ~timed_box() {
        box.reset();
        object_free(patcher);
        object_free(scheduler);
    }
    object *x() { return box->x; }
    void at(double t) { scheduler_settime(scheduler, 1000 + t); }
    void run(double t) { scheduler_run(scheduler, 1000 + t); }
    void send(const char *sel, std::vector<atom> args = {}) { box->send(sel, std::move(args)); }
    log take() { return box->take(); }
    size_t seen = 0;
    log posts() {
        const auto all = box->heard.posts();
        log out;
        for (size_t i = seen; i < all.size(); ++i) out.push_back(all[i].text);
        return out;
    }
    void clear_posts() { seen = box->heard.posts().size(); }
};

std::string folder() {
    static std::string f = qor::test::scratch_folder("seq");
    return f;
}

std::string write_file(const std::string &name, const std::string &text) {
    const std::string path = folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The bytes a sequence plays, without the done bang.
log played(timed_box &b, double until) {
    b.run(until);
    log out;
    for (const auto &h : b.take())
        if (h.rfind("0:int|", 0) == 0) out.push_back(h.substr(6));
    return out;
}

const char *kScore = "0 144 60 100;\n100 144 62 100;\n200 144 64 100;\n";

TEST(Seq, PlaysOnItsClockAtTheRateAndTempoAsked) {
    const std::string file = write_file("three.txt", kScore);
    struct row {
        const char *how;
        double until;
        log bytes;
    } rows[] = {
        {"bang", 99, {"144", "60", "100"}},
        {"bang", 100, {"144", "60", "100", "144", "62", "100"}},
        {"start 0", 100, {"144", "60", "100", "144", "62", "100"}},
        {"start 2048", 50, {"144", "60", "100", "144", "62", "100"}},
        {"start 2048", 49, {"144", "60", "100"}},
        {"tempo 60", 199, {"144", "60", "100"}},
        {"tempo 60", 200, {"144", "60", "100", "144", "62", "100"}},
        {"tempo 0.5", 100, {"144", "60", "100", "144", "62", "100"}},  // ignored
    };
    for (const row &r : rows) {
        timed_box b("seq");
        b.send("read", {S(file)});
        const std::string how = r.how;
        if (how.rfind("tempo", 0) == 0) {
            b.send("tempo", {F(std::stod(how.substr(6)))});
            b.send("bang");
        } else if (how == "bang") {
            b.send("bang");
        } else {
            b.send("start", {L(std::stol(how.substr(6)))});
        }
        EXPECT_EQ(played(b, r.until), r.bytes) << r.how << " until " << r.until;
    }
}

// The bytes a sequence plays may reach something that records, clears or
// restarts it: the message goes out whole, and playing goes on only as the
// message left it (no done bang for a recording, the restart's own timing).
TEST(Seq, WhatItsBytesReachMayRecordClearOrRestartIt) {
    struct row {
        const char *message;
        const char *score;
        double until;
        log heard;
    } rows[] = {
        {"record", "0 144 60 100;\n100 144 62 100;\n", 200, {"0:int|144", "0:int|60", "0:int|100"}},
        {"clear", "0 144 60 100;\n100 144 62 100;\n", 200, {"0:int|144", "0:int|60", "0:int|100", "1:bang"}},
        {"start", "50 144 60 100;\n60 144 62 100;\n", 99, {"0:int|144", "0:int|60", "0:int|100"}},
    };
    for (const row &r : rows) {
        timed_box b("seq");
        b.send("read", {S(write_file("reached.txt", r.score))});
        test_box reached("t", std::string(r.message));
        outlet_add(outlet_nth(b.x(), 0), reached.x);
        outlet_add(outlet_nth(reached.x, 0), b.x());
        b.send("bang");
        b.run(r.until);
        EXPECT_EQ(b.take(), r.heard) << r.message;
        b.send("stop");
        outlet_rm(outlet_nth(reached.x, 0), b.x());
        outlet_rm(outlet_nth(b.x(), 0), reached.x);
    }
}

TEST(Seq, TicksDriveItWhenStartedWithANegativeRate) {
    const std::string file = write_file("ticks.txt", "0 144 60 100;\n21 144 62 100;\n42 144 64 100;\n");
    timed_box b("seq");
    b.send("read", {S(file)});
    b.send("start", {L(-1)});
    EXPECT_TRUE(played(b, 1000).empty());  // no clock
    const double tick = 20.83333333;
    b.at(0);
    b.send("tick");
    EXPECT_TRUE(played(b, 0).empty());  // the first tick only counts
    b.at(tick);
    b.send("tick");
    EXPECT_EQ(played(b, tick), (log{"144", "60", "100"}));
    b.at(2 * tick);
    b.send("tick");
    EXPECT_EQ(played(b, 2 * tick), (log{"144", "62", "100"}));
    b.at(3 * tick);
    b.send("tick");
    EXPECT_EQ(played(b, 3 * tick), (log{"144", "64", "100"}));
}

TEST(Seq, RecordsPrintsAndEndsAnOpenSysex) {
    timed_box b("seq");
    b.send("record");
    b.at(10);
    for (t_atom_long v : {144, 60, 100}) b.send("int", {L(v)});
    b.at(20);
    for (t_atom_long v : {240, 1, 2}) b.send("int", {L(v)});
    b.send("stop");
    b.send("print");
    EXPECT_EQ(b.posts(), (log{"incomplete sysex", "midiseq:", "(10) 144 60 100", "(20) -> sysex start",
                              " -> 240 1 2 247 "}));
    b.clear_posts();

    // Twenty events: sixteen lines and an ellipsis.
    b.send("record");
    for (int i = 0; i < 20; ++i)
        for (t_atom_long v : {144, 60, 1}) b.send("int", {L(v)});
    b.send("stop");
    b.send("print");
    const log lines = b.posts();
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines.front(), "midiseq:");
    EXPECT_EQ(lines.back(), "...");

    // Editing times.
    b.clear_posts();
    b.send("addeventdelay", {F(0)});
    b.send("clear");
    b.send("delay", {L(5)});
    b.send("print");
    EXPECT_EQ(b.posts(), (log{"empty", "no sequence"}));
}

// A new recording (and a cleared sequence) begins afresh: the bytes of a
// message an earlier recording left unfinished no longer run into it. A
// number recorded is its low eight bits for the system-exclusive message
// as for the sequence: -16 begins one, which stop ends, and -112 (a
// note-on) ends one (-16 began a message the sequence alone kept open, to
// run into the next recording; after -112 stop recorded an end byte
// without a message).
TEST(Seq, ANewRecordingTakesNoBytesOfTheOneBefore) {
    struct row {
        const char *what;
        std::vector<t_atom_long> first;
        log first_printed;
    } rows[] = {
        {"a note cut short", {144, 60}, {"no sequence"}},
        {"a sysex begun by -16", {-16, 1, 2}, {"incomplete sysex", "midiseq:", "(0) -> sysex start", " -> 240 1 2 247 "}},
        {"a sysex ended by -112", {240, 1, 2, -112, 60, 100},
         {"jmidifile_addbytes: sysex ended without its end byte", "midiseq:", "(0) -> sysex start",
          " -> 240 1 2 247 ", "(0) 144 60 100"}},
    };
    for (const row &r : rows) {
        for (const char *restart : {"record", "clear"}) {
            timed_box b("seq");
            b.send("record");
            for (t_atom_long v : r.first) b.send("int", {L(v)});
            if (std::string(restart) == "clear") {
                b.send("clear");
            } else {
                b.send("stop");
                b.send("print");
                EXPECT_EQ(b.posts(), r.first_printed) << r.what;
                b.clear_posts();
                b.send("record");
            }
            for (t_atom_long v : {100, 144, 61, 100}) b.send("int", {L(v)});
            b.send("stop");
            b.clear_posts();
            b.send("print");
            EXPECT_EQ(b.posts(), (log{"midiseq:", "(0) 144 61 100"})) << r.what << ", then " << restart;
        }
    }
}

TEST(Seq, TextAndMidiFiles) {
    timed_box b("seq");
    const std::string cut = write_file("cut.txt", "0 144 60 100;\n10 144 62");
    b.send("read", {S(cut)});
    b.send("print");
    EXPECT_EQ(b.posts(), (log{"reading " + std::string("cut.txt"), "bad MIDI file (truncated)", "midiseq:",
                              "(0) 144 60 100"}));
    b.clear_posts();

    // The same sequence reads the next text afresh: the bytes of the
    // truncated message do not run into it.
    timed_box &c = b;
    const std::string three = write_file("three.txt", kScore);
    c.send("read", {S(three)});
    c.send("print");
    EXPECT_EQ(c.posts(), (log{"reading three.txt", "midiseq:", "(0) 144 60 100", "(100) 144 62 100",
                              "(200) 144 64 100"}));
    c.send("write", {S(folder() + "/out.txt")});
    std::ifstream text(folder() + "/out.txt");
    std::string written((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("100 144 62 100;"), std::string::npos) << written;

    c.send("write", {S(folder() + "/song")});
    std::ifstream midi(folder() + "/song.mid", std::ios::binary);
    char head[4] = {};
    midi.read(head, 4);
    EXPECT_EQ(std::string(head, 4), "MThd");

    timed_box again("seq");
    again.send("read", {S(folder() + "/song.mid")});
    again.send("print");
    // The same events, and the end of the track the file gained.
    EXPECT_EQ(again.posts(), (log{"midiseq:", "(0) 144 60 100", "(100) 144 62 100", "(200) 144 64 100",
                                  "(200) -> meta event"}));
}

// A named pipe is refused at once, not waited on for a writer.
TEST(Seq, ANamedPipeIsRefusedNotWaitedOn) {
    struct row {
        const char *name, *error;
    } rows[] = {{"pipe.mid", "pipe.mid: can't open"}, {"pipe.txt", "pipe.txt: read failed"}};
    for (const row &r : rows) {
        const std::string pipe = folder() + "/" + r.name;
        std::remove(pipe.c_str());
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
        timed_box b("seq");
        b.send("read", {S(pipe)});
        const log posts = b.posts();
        EXPECT_NE(std::find(posts.begin(), posts.end(), r.error), posts.end()) << r.name;
    }
}

// A folder is no file to write: its name is said to be one seq can't
// create, as a missing folder's is (the text form was written with an
// empty name: "writing: " and an error creating a file of no name).
TEST(Seq, AFolderNamedForWritingCannotBeCreated) {
    struct row {
        const char *typed, *written;  // the name sent, the folder's name
    } rows[] = {{"afolder.txt", "afolder.txt"}, {"afolder.mid", "afolder.mid"}, {"bfolder", "bfolder.mid"}};
    for (const row &r : rows) {
        const std::string written = folder() + "/" + r.written;
        ::mkdir(written.c_str(), 0755);
        timed_box b("seq");
        b.send("write", {S(folder() + "/" + r.typed)});
        EXPECT_EQ(b.posts(), log{written + ": can't create"}) << r.typed;
    }
}

// A MIDI file of one track: the bytes given after the header and track head.
std::string midi_file(const std::string &events) {
    std::string f("MThd\0\0\0\6\0\0\0\1\x03\xC0", 14);  // format 0, one track, 960 ticks a quarter note
    f += "MTrk";
    const size_t n = events.size();
    f += static_cast<char>(n >> 24);
    f += static_cast<char>(n >> 16);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n);
    return f + events;
}

// A meta event that declares more data than its track holds is kept with
// what it holds; written back, it says how much that is, and does not
// swallow the events that follow it in the written track.
TEST(Seq, AMetaEventCutShortIsWrittenWithTheLengthItHolds) {
    using namespace std::string_literals;
    auto track = [](const std::string &events) {
        const size_t n = events.size();
        return "MTrk"s + static_cast<char>(n >> 24) + static_cast<char>(n >> 16) + static_cast<char>(n >> 8) +
               static_cast<char>(n) + events;
    };
    const std::string file = write_file(
        "cut_meta.mid", "MThd\0\0\0\6\0\1\0\2\x03\xC0"s + track("\0\xFF\x01\x7Fhi"s) +
                            track("\0\x90\x3C\x40\x83\x60\x80\x3C\x40\0\xFF\x2F\0"s));
    timed_box b("seq");
    b.send("read", {S(file)});
    b.send("write", {S(folder() + "/cut_meta_out.mid")});
    timed_box again("seq");
    again.send("read", {S(folder() + "/cut_meta_out.mid")});
    again.send("print");
    EXPECT_EQ(again.posts(), (log{"midiseq:", "(0) -> meta event", "(0) 144 60 64", "(250) 128 60 64",
                                  "(250) -> meta event"}));
}

// A time division in frames with no ticks a frame, or of no ticks a quarter
// note, gives no event times: the file is refused and the sequence keeps
// what it had.
TEST(Seq, AFileWithoutTicksInAFrameIsRefused) {
    using namespace std::string_literals;
    const std::string track = "MTrk\0\0\0\x0C\0\x90\x3C\x40\x10\x80\x3C\x40\0\xFF\x2F\0"s;
    struct row {
        const char *name;
        std::string division;
    } rows[] = {{"no_ticks.mid", "\xE7\0"s}, {"no_division.mid", "\0\0"s}};
    for (const row &r : rows) {
        const std::string file = write_file(r.name, "MThd\0\0\0\6\0\0\0\1"s + r.division + track);
        timed_box b("seq");
        b.send("read", {S(write_file("one.txt", "0 144 62 100;\n"))});
        b.clear_posts();
        b.send("read", {S(file)});
        b.send("print");
        EXPECT_EQ(b.posts(), (log{std::string(r.name) + ": can't open", "midiseq:", "(0) 144 62 100"})) << r.name;
    }
}

TEST(Seq, MetaEventsComeOutNamedAndATempoOfZeroIsIgnored) {
    using namespace std::string_literals;
    const std::string events = "\0\xFF\x51\x03\x07\xA1\x20"s   // tempo 500000 (120)
                               "\0\xFF\x01\x02hi"s            // text
                               "\0\xFF\x51\x03\0\0\0"s         // tempo 0
                               "\0\x90\x3C\x40"s "\x83\x60\x80\x3C\x40"s
                               "\0\xFF\x2F\0"s;
    const std::string file = write_file("meta.mid", midi_file(events));
    timed_box b("seq");
    b.send("read", {S(file)});
    b.send("bang");
    b.run(1000);
    const log heard = b.take();
    const log want_meta{"2:tempo|120", "2:text|hi", "2:tempo"};
    log meta;
    for (const auto &h : heard)
        if (h.rfind("2:", 0) == 0) meta.push_back(h);
    EXPECT_EQ(meta, want_meta);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(b.x(), gensym("tempo")), 120.0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(b.x(), gensym("sequencetempo")), 120.0);
}

TEST(Seq, AFileRequestOfAFreedObjectIsDropped) {
    const std::string file = write_file("late.txt", kScore);
    for (const char *message : {"read", "write"}) {
        auto *b = new timed_box("seq");
        std::thread other([&] { b->send(message, {S(file)}); });  // deferred: not the main thread
        other.join();
        delete b;
        qorapplication_pumps_run(50);  // serves the request: nothing left to run it for
    }
    std::ifstream still(file);
    std::string text((std::istreambuf_iterator<char>(still)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, kScore);
}

// --- Writing back --------------------------------------------------------------------------

using event = std::pair<double, std::vector<int>>;  // time (ms), bytes

// The events of a MIDI file as the event list reads them, ends of tracks
// aside.
std::vector<event> events_of(const std::string &path) {
    qor::fuzz::midi_detail::event_list list;
    std::vector<event> out;
    if (!list.read(path)) return out;
    for (const auto &e : list.all())
        if (!(e.bytes.size() == 3 && e.bytes[0] == 0xFF && e.bytes[1] == 0x2F))
            out.push_back({e.time, std::vector<int>(e.bytes.begin(), e.bytes.end())});
    return out;
}

std::string chunk(const std::string &type, const std::string &body) {
    const size_t n = body.size();
    return type + static_cast<char>(n >> 24) + static_cast<char>(n >> 16) + static_cast<char>(n >> 8) +
           static_cast<char>(n) + body;
}

// A format 1 file of two tracks at 960 ticks a quarter note.
std::string two_tracks(const std::string &first, const std::string &second) {
    using namespace std::string_literals;
    return "MThd\0\0\0\6\0\1\0\2\x03\xC0"s + chunk("MTrk", first) + chunk("MTrk", second);
}

void expect_events(const std::vector<event> &got, const std::vector<event> &want, const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-6) << what << ", event " << i;
        EXPECT_EQ(got[i].second, want[i].second) << what << ", event " << i;
    }
}

// Every kind of event, with running status where the file uses it, comes
// back from a file written in format 0 and in format 1, at its time; so do
// the events next to the damaged ones a reader keeps, which the writer
// writes whole. (96 ticks are 50 ms at 120 beats a minute.)
TEST(Seq, EveryKindOfEventComesBackFromAWrittenFile) {
    using namespace std::string_literals;
    const std::string tempo = "\0\xFF\x51\x03\x07\xA1\x20"s;  // 120 beats a minute
    struct row {
        const char *what;
        std::string first, second;  // the tracks' events
        std::vector<event> back;
    } rows[] = {
        {"note-off", tempo, "\0\x80\x3C\x40\x60\x3E\x40"s, {{0, {128, 60, 64}}, {50, {128, 62, 64}}}},
        {"note-on", tempo, "\0\x90\x3C\x40\x60\x3C\0"s, {{0, {144, 60, 64}}, {50, {144, 60, 0}}}},
        {"key pressure", tempo, "\0\xA0\x3C\x10\x60\x3C\x20"s, {{0, {160, 60, 16}}, {50, {160, 60, 32}}}},
        {"control change", tempo, "\0\xB0\x07\x64\x60\x07\0"s, {{0, {176, 7, 100}}, {50, {176, 7, 0}}}},
        {"program change", tempo, "\0\xC0\x05\x60\x06"s, {{0, {192, 5}}, {50, {192, 6}}}},
        {"channel pressure after a program change", tempo, "\0\xC0\x05\0\xD0\x10\x60\x11\x60\x12\x60\x13\x60\x14"s,
         {{0, {192, 5}}, {0, {208, 16}}, {50, {208, 17}}, {100, {208, 18}}, {150, {208, 19}}, {200, {208, 20}}}},
        {"pitch bend", tempo, "\0\xE0\0\x40\x60\x7F\x7F"s, {{0, {224, 0, 64}}, {50, {224, 127, 127}}}},
        {"system exclusive", tempo, "\0\xF0\x03\x01\x02\xF7\x60\x90\x3C\x40"s,
         {{0, {240, 1, 2, 247}}, {50, {144, 60, 64}}}},
        {"text", tempo, "\0\xFF\x01\x02hi\x60\x90\x3C\x40"s, {{0, {255, 1, 2, 'h', 'i'}}, {50, {144, 60, 64}}}},
        {"a meta length in more bytes than it needs", tempo, "\0\xFF\x01\x80\x02hi\x60\x90\x3C\x40"s,
         {{0, {255, 1, 128, 2, 'h', 'i'}}, {50, {144, 60, 64}}}},
        // The last byte of a cut-off track begins a meta event that has no
        // type: it is left out, and no longer takes the other track's
        // channel pressure after it for its data.
        {"a meta event cut to its first byte", tempo + "\x83\x60\xD0\0\x10\x01\x10\x02"s, "\0\xC0\x05\x60\xFF"s,
         {{0, {192, 5}}, {250, {208, 0}}, {250 + 50.0 / 6, {208, 1}}, {250 + 100.0 / 6, {208, 2}}}},
        {"a system-exclusive message cut off by its track's end", tempo + "\x83\x60\xD0\0"s, "\0\xF0\x03\x01\x02"s,
         {{0, {240, 1, 2, 247}}, {250, {208, 0}}}},
        {"a status byte in a data byte's place", tempo, "\0\xC8\x80\x60\x90\x3C\x40"s,
         {{0, {200, 0}}, {50, {144, 60, 64}}}},
        // Read as it is written, with a key of seven bits, the first note
        // gets one note-off, however often its list is paired (it got one
        // more at each pairing: the one added never matched the key).
        {"a key of 128 or more", tempo, "\0\x90\xFF\x40\x60\x90\xFF\x40"s,
         {{0, {144, 127, 64}}, {50, {128, 127, 0}}, {50, {144, 127, 64}}}},
        // A tempo change in the first track between two events of the
        // second: 960 ticks at 120 beats a minute, then 960 at 60.
        {"a tempo change between two events of another track", tempo + "\x87\x40\xFF\x51\x03\x0F\x42\x40"s,
         "\x83\x60\x90\x3C\x40\x8B\x20\x80\x3C\x40"s, {{250, {144, 60, 64}}, {1500, {128, 60, 64}}}},
    };
    for (const row &r : rows) {
        const std::string file = write_file("kinds.mid", two_tracks(r.first, r.second));
        timed_box b("seq");
        b.send("read", {S(file)});
        for (const t_atom_long format : {0, 1}) {
            const std::string out = folder() + "/kinds-" + std::to_string(format) + ".mid";
            b.send("write", {S(out), L(format)});
            std::vector<event> back = events_of(out);
            std::erase_if(back, [](const event &e) { return e.second == std::vector<int>{255, 81, 3, 7, 161, 32} ||
                                                            e.second == std::vector<int>{255, 81, 3, 15, 66, 64}; });
            expect_events(back, r.back, std::string(r.what) + ", format " + std::to_string(format));
        }
    }
}

// Written in format 1, the tracks of the file read come back with what was
// recorded after it, also when the file had a single track (whose events
// were once left out, leaving the recorded ones alone in the file).
TEST(Seq, AFileOfOneTrackWrittenInFormatOneKeepsItsEvents) {
    using namespace std::string_literals;
    const std::string file = write_file("one.mid", midi_file("\0\x90\x3C\x40\x60\x80\x3C\0\0\xFF\x2F\0"s));
    timed_box b("seq");
    b.send("read", {S(file)});
    b.send("append");
    for (t_atom_long v : {145, 70, 80}) b.send("int", {L(v)});
    b.send("stop");
    const std::string out = folder() + "/one-1.mid";
    b.send("write", {S(out), L(1)});
    std::vector<event> back = events_of(out);
    std::sort(back.begin(), back.end());
    expect_events(back, {{0, {144, 60, 64}}, {50, {128, 60, 0}}, {50, {145, 70, 80}}}, "one track and a recorded note");
}

// Two note-ons of one key at one time (a note doubled in two tracks, or
// twice in one) are read, and written and read again and again, as they
// are: no note-off comes between them. (One was added at each reading: the
// reader orders note-offs first at one time, so the note-off added between
// them came before both, and the next reading added another.) A note-on of
// a held key at a later time still gets the note-off before it.
TEST(Seq, ANoteDoubledAtOneTimeGainsNoNoteOffFromReadingAndWriting) {
    using namespace std::string_literals;
    const std::string end = "\0\xFF\x2F\0"s;
    const std::vector<event> doubled = {
        {0, {144, 60, 100}}, {0, {144, 60, 100}}, {500, {128, 60, 64}}, {500, {128, 60, 64}}};
    struct row {
        const char *what;
        std::string file;
        std::vector<event> want;
    } rows[] = {
        {"in two tracks", two_tracks("\0\x90\x3C\x64\x87\x40\x80\x3C\x40"s + end, "\0\x90\x3C\x64\x87\x40\x80\x3C\x40"s + end),
         doubled},
        {"in one track", midi_file("\0\x90\x3C\x64\0\x90\x3C\x64\x87\x40\x80\x3C\x40\0\x80\x3C\x40"s + end), doubled},
        {"held and struck again later", midi_file("\0\x90\x3C\x64\x83\x60\x90\x3C\x64\x83\x60\x80\x3C\x40\0\x80\x3C\x40"s + end),
         {{0, {144, 60, 100}}, {250, {128, 60, 0}}, {250, {144, 60, 100}}, {500, {128, 60, 64}}, {500, {128, 60, 64}}}},
    };
    for (const row &r : rows) {
        for (const t_atom_long format : {0, 1}) {
            std::string from = write_file("doubled.mid", r.file);
            const std::string what = std::string(r.what) + ", format " + std::to_string(format);
            expect_events(events_of(from), r.want, what + ", read");
            for (int round = 1; round <= 3; ++round) {
                const std::string out = folder() + "/doubled-" + std::to_string(round) + ".mid";
                timed_box b("seq");
                b.send("read", {S(from)});
                b.send("write", {S(out), L(format)});
                std::vector<event> back = events_of(out);
                std::stable_sort(back.begin(), back.end(),
                                 [](const event &a, const event &c) { return a.first < c.first; });
                expect_events(back, r.want, what + ", written " + std::to_string(round) + " times");
                from = out;
            }
        }
    }
}

// An empty sequence is written as a MIDI file of one empty track, which
// reads back empty; it was refused ("can't create") until something had
// been recorded or read.
TEST(Seq, AnEmptySequenceIsWrittenAsAnEmptyFile) {
    for (const t_atom_long format : {0, 1}) {
        for (const bool cleared : {false, true}) {
            const std::string what = "format " + std::to_string(format) + (cleared ? ", cleared" : ", never filled");
            const std::string out = folder() + "/empty.mid";
            std::remove(out.c_str());
            timed_box b("seq");
            if (cleared) {
                b.send("record");
                for (t_atom_long v : {144, 60, 100}) b.send("int", {L(v)});
                b.send("stop");
                b.send("clear");
            }
            b.send("write", {S(out), L(format)});
            EXPECT_EQ(b.posts(), log{}) << what;
            EXPECT_EQ(events_of(out), std::vector<event>{}) << what;
            qor::fuzz::midi_detail::event_list list;
            EXPECT_TRUE(list.read(out)) << what;
        }
    }
}

// A tempo event that holds fewer than its three data bytes, or a tempo of
// 0, changes no tempo: the events after it keep the tempo before it, on
// reading and on every reading of what was written from it (the toolkit
// alone would take whatever bytes lay past the event for its tempo, so that
// a file written back could come out timed anyhow, or too long to be
// written again; and it would let no time pass after a tempo of 0, which
// the writer ignores, so that a file timed in frames came back with every
// event after it at one time).
TEST(Seq, ATempoEventWithoutItsThreeBytesOrOfZeroChangesNoTempo) {
    using namespace std::string_literals;
    const std::string notes = "\x87\x40\x90\x3C\x40"s "\x87\x40\x80\x3C\x40"s "\0\xFF\x2F\0"s;  // 960 ticks apart
    struct row {
        const char *what;
        std::string tempo;  // events before the notes
        double beat;        // ms a quarter note after them
    } rows[] = {
        {"no data", "\0\xFF\x51\0"s, 500},
        {"one byte", "\0\xFF\x51\x01\x0F"s, 500},
        {"two bytes", "\0\xFF\x51\x02\x0F\x42"s, 500},
        {"two bytes after 60 beats a minute", "\0\xFF\x51\x03\x0F\x42\x40\0\xFF\x51\x02\x07\xA1"s, 1000},
        {"a length of two bytes before two", "\0\xFF\x51\x80\x02\x07\xA1"s, 500},
        {"a tempo of 0", "\0\xFF\x51\x03\0\0\0"s, 500},
        {"a tempo of 0 after 60 beats a minute", "\0\xFF\x51\x03\x0F\x42\x40\0\xFF\x51\x03\0\0\0"s, 1000},
    };
    for (const row &r : rows) {
        std::string from = write_file("short_tempo.mid", midi_file(r.tempo + notes));
        for (int round = 0; round < 3; ++round) {
            std::vector<event> notes_read = events_of(from);
            std::erase_if(notes_read, [](const event &e) { return e.second[0] == 255; });
            expect_events(notes_read, {{r.beat, {144, 60, 64}}, {2 * r.beat, {128, 60, 64}}},
                          std::string(r.what) + ", reading " + std::to_string(round));
            const std::string to = folder() + "/short_tempo-" + std::to_string(round) + ".mid";
            timed_box b("seq");
            b.send("read", {S(from)});
            b.clear_posts();
            b.send("write", {S(to), L(0)});
            EXPECT_TRUE(b.posts().empty()) << r.what << ": " << b.posts().front();
            from = to;
        }
    }
}

// A MIDI file counts ticks (1.92 a millisecond at 120 beats a minute) as
// the toolkit's writer takes them, up to 2^31 - 1, and spans between
// events up to 2^28 - 1 ticks (four bytes of seven bits). Times past that
// are refused with an error, and the file that was there stays.
TEST(Seq, MidiFileTimesWithinTheTicksAFileHolds) {
    // Notes every 10^8 ms up to 1.1 * 10^9 (2,112,000,000 ticks).
    std::string chain;
    std::vector<double> chained;
    for (int i = 1; i <= 11; ++i) {
        chain += std::to_string(i * 100000000L) + " 144 " + std::to_string(50 + i) + " 1;\n";
        chained.push_back(i * 1e8);
    }
    auto plus = [](std::vector<double> v, double t) {
        v.push_back(t);
        return v;
    };
    struct row {
        std::string text;
        std::vector<double> back;  // ms; none when refused
        const char *error;
    } rows[] = {
        {"0 144 60 1;\n139810000 144 60 0;\n", {0, 139810000}, nullptr},
        {"0 144 60 1;\n139811000 144 60 0;\n", {}, "268437120 ticks between two events"},
        {chain, chained, nullptr},
        {chain + "1118481000 144 40 1;\n", plus(chained, 1118481000), nullptr},
        {chain + "1118482000 144 40 1;\n", {}, "an event at 1118482000 ms lies past the last tick"},
        {"-600 144 60 1;\n10 144 61 1;\n", {0, 10}, nullptr},  // before the start: at the start
    };
    for (const row &r : rows) {
        const std::string out = write_file("limits.mid", "there before");
        timed_box b("seq");
        b.send("read", {S(write_file("limits.txt", r.text))});
        b.clear_posts();
        b.send("write", {S(out)});
        const log posts = b.posts();
        if (r.error) {
            ASSERT_EQ(posts.size(), 2u) << r.text;
            EXPECT_NE(posts[0].find(r.error), std::string::npos) << posts[0];
            EXPECT_EQ(posts[1], out + ": can't create");
            std::ifstream kept(out);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
                      "there before");
            continue;
        }
        EXPECT_TRUE(posts.empty()) << posts.front();
        const std::vector<event> back = events_of(out);
        ASSERT_EQ(back.size(), r.back.size()) << r.text;
        for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i].first, r.back[i], 0.5 / 1.92) << r.text;
    }

    // Times scaled past any number: the event has no time.
    timed_box b("seq");
    b.send("read", {S(write_file("limits.txt", "0 144 60 1;\n10 144 60 0;\n"))});
    b.send("hook", {F(1e308)});
    b.send("hook", {F(1e308)});
    b.clear_posts();
    b.send("write", {S(folder() + "/no_time.mid")});
    EXPECT_EQ(b.posts(), (log{"jmidifile: no_time.mid: an event has no time", folder() + "/no_time.mid: can't create"}));
}

// The text form: a time comes back as the whole millisecond it was read as,
// the same on every reading and writing; a time out of the text form's
// range (beyond 10^15 ms either way) is read at the nearest end of it, with
// an error; a recorded time between milliseconds is written truncated.
TEST(Seq, TextTimesComeBackAsTheyWereRead) {
    struct row {
        const char *time;
        const char *written;
        const char *error;
    } rows[] = {
        {"0", "0", nullptr},
        {"1", "1", nullptr},
        {"999", "999", nullptr},
        {"131003", "131003", nullptr},
        {"2147483648", "2147483648", nullptr},
        {"987654321098765", "987654321098765", nullptr},
        {"999999999999999", "999999999999999", nullptr},
        {"1000000000000000", "1000000000000000", nullptr},
        {"-600", "-600", nullptr},
        {"-1000000000000000", "-1000000000000000", nullptr},
        {"1000000000000001", "1000000000000000", "time 1000000000000001 out of range: read as 1000000000000000"},
        {"9223372036854775807", "1000000000000000",
         "time 9223372036854775807 out of range: read as 1000000000000000"},
        {"-9223372036854775807", "-1000000000000000",
         "time -9223372036854775807 out of range: read as -1000000000000000"},
    };
    for (const row &r : rows) {
        timed_box b("seq");
        std::string text = std::string(r.time) + " 144 60 100;\n";
        b.send("read", {S(write_file("time.txt", text))});
        const log posts = b.posts();
        EXPECT_EQ(std::count(posts.begin(), posts.end(), std::string(r.error ? r.error : "")), r.error ? 1 : 0)
            << r.time;
        for (int round = 0; round < 3; ++round) {
            b.send("write", {S(folder() + "/time_out.txt")});
            std::ifstream in(folder() + "/time_out.txt");
            text = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, std::string(r.written) + " 144 60 100;\n") << r.time << ", round " << round;
            b.send("read", {S(folder() + "/time_out.txt")});
        }
    }

    timed_box b("seq");
    b.send("record");
    b.at(10.7);
    for (t_atom_long v : {144, 60, 100}) b.send("int", {L(v)});
    b.send("stop");
    b.send("write", {S(folder() + "/recorded.txt")});
    std::ifstream in(folder() + "/recorded.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "10 144 60 100;\n");
}

// Bytes read from text make a message once it has its length: under
// running status (the data bytes alone) and for the system common messages
// that carry data.
TEST(Seq, TextMessagesTakeTheirLengthUnderRunningStatus) {
    struct row {
        const char *text;
        log printed;
    } rows[] = {
        {"0 144 60 100;\n10 62 90;\n20 64 80;\n", {"(0) 144 60 100", "(10) 144 62 90", "(20) 144 64 80"}},
        {"0 192 5;\n10 7;\n", {"(0) 192 5", "(10) 192 7"}},
        {"0 208 5;\n10 6;\n20 7;\n", {"(0) 208 5", "(10) 208 6", "(20) 208 7"}},
        {"0 242 1 2;\n10 243 9;\n", {"(0) 242 1 2", "(10) 243 9"}},
    };
    for (const row &r : rows) {
        timed_box b("seq");
        b.send("read", {S(write_file("running.txt", r.text))});
        b.clear_posts();
        b.send("print");
        log want{"midiseq:"};
        want.insert(want.end(), r.printed.begin(), r.printed.end());
        EXPECT_EQ(b.posts(), want) << r.text;
    }
}

// A status byte that cuts a message short begins its own: the bytes before
// it are dropped, never made into an event with the status byte for data;
// a system-exclusive message it cuts short is kept with its end byte,
// instead of taking in every message after it. A real-time byte between
// the bytes of a message is an event of its own and leaves that message
// whole.
TEST(Seq, AStatusByteEndsTheMessageItInterruptsAndARealTimeBytePassesThrough) {
    struct row {
        std::vector<t_atom_long> bytes;
        log printed;
    } rows[] = {
        {{144, 60, 128, 60, 0}, {"(0) 128 60 0"}},
        {{144, 60, 100, 62, 176, 7, 100}, {"(0) 144 60 100", "(0) 176 7 100"}},
        {{192, 240, 1, 247}, {"(0) -> sysex start", " -> 240 1 247 "}},
        {{144, 60, 248, 100}, {"(0) -> unknown event f8", "(0) 144 60 100"}},
        {{240, 1, 248, 2, 247}, {"(0) -> unknown event f8", "(0) -> sysex start", " -> 240 1 2 247 "}},
        {{240, 1, 2, 144, 60, 100}, {"(0) -> sysex start", " -> 240 1 2 247 ", "(0) 144 60 100"}},
        {{240, 1, 240, 2, 247}, {"(0) -> sysex start", " -> 240 1 247 ", "(0) -> sysex start", " -> 240 2 247 "}},
    };
    for (const row &r : rows) {
        timed_box b("seq");
        b.send("record");
        for (t_atom_long v : r.bytes) b.send("int", {L(v)});
        b.send("stop");
        b.clear_posts();
        b.send("print");
        log want{"midiseq:"};
        want.insert(want.end(), r.printed.begin(), r.printed.end());
        EXPECT_EQ(b.posts(), want) << r.bytes.size() << " bytes, first " << r.bytes.front();
    }

    // Read from text, a line of system exclusive without its end byte
    // leaves the lines after it as they are.
    timed_box b("seq");
    b.send("read", {S(write_file("open_sysex.txt", "0 240 1 2;\n10 144 60 100;\n20 144 62 100;\n"))});
    b.clear_posts();
    b.send("print");
    EXPECT_EQ(b.posts(), (log{"midiseq:", "(0) -> sysex start", " -> 240 1 2 247 ", "(10) 144 60 100", "(20) 144 62 100"}));
}

// --- follow ------------------------------------------------------------------------------

// A score of note-ons at the given times (ms) and pitches.
std::string score(std::vector<std::pair<int, int>> notes) {
    std::string text;
    for (auto [t, p] : notes) text += std::to_string(t) + " 144 " + std::to_string(p) + " 100;\n";
    return text;
}

TEST(Follow, TracksThePerformer) {
    struct row {
        const char *args;
        int e_after_d;     // ms from D to E in the score
        std::vector<std::string> steps;  // "follow n", "next" or a pitch
        log heard;
    } rows[] = {
        {"", 100, {"follow 0", "60", "64", "62"}, {"0:int|0", "0:int|1", "0:int|2", "0:int|3"}},
        // The late D has expired: it starts a new search, which finds nothing.
        {"", 150, {"follow 0", "60", "64", "62"}, {"0:int|0", "0:int|1", "0:int|2", "0:int|3"}},
        {"", 100, {"follow 0", "61"}, {"0:int|0"}},
        {"-o", 100, {"follow 0", "72"}, {"0:int|0", "0:int|1"}},
        // Numbers far from any pitch match nothing, an octave away or not.
        {"-o", 100, {"follow 0", "9223372036854775807", "-9223372036854775808", "48"}, {"0:int|0", "0:int|1"}},
        {"", 100, {"follow 0", "72"}, {"0:int|0"}},
        {"", 100, {"follow 1", "next"}, {"0:int|1", "1:int|62", "0:int|2"}},
    };
    for (const row &r : rows) {
        const std::string file = write_file("score.txt", score({{0, 60}, {100, 62}, {100 + r.e_after_d, 64},
                                                                {300 + r.e_after_d, 65}}));
        timed_box b("follow", r.args);
        b.send("read", {S(file)});
        for (const auto &s : r.steps) {
            if (s.rfind("follow", 0) == 0)
                b.send("follow", {L(std::stol(s.substr(7)))});
            else if (s == "next")
                b.send("next");
            else
                b.send("int", {L(std::stol(s))});
        }
        EXPECT_EQ(b.take(), r.heard) << r.args << " " << r.e_after_d;
    }
}

TEST(Follow, EndOfScoreAndMisuse) {
    timed_box b("follow");
    b.send("next");
    b.send("read", {S(write_file("two.txt", score({{0, 60}, {10, 62}})))});
    b.clear_posts();
    b.send("follow", {L(3)});
    EXPECT_EQ(b.take(), log{"0:int|2"});
    log posts = b.posts();
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "still end of score"), 1);
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "end of score"), 0);
    // A note number far past the end stops at it at once, said once.
    b.clear_posts();
    b.send("follow", {L(1000000000)});
    EXPECT_EQ(b.take(), log{"0:int|2"});
    posts = b.posts();
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "still end of score"), 1);

    timed_box fresh("follow");
    fresh.send("next");
    EXPECT_EQ(fresh.posts(), log{"next: need to turn on follow"});
    timed_box bad("follow", "-o 5 x");
    EXPECT_EQ(bad.posts(), (log{"bad filename", "third arg needs an integer"}));
}

}  // namespace
