// midiformat and midiparse: the bytes made of each kind of value, the
// channel, the pitch-bend resolutions, and the parser's running status.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "qor/qor.h"

namespace {

using qor::test::box_probe;
using qor::test::F;
using qor::test::L;
using log = std::vector<std::string>;

// The bytes out of midiformat's left outlet.
log bytes_of(const log &heard) {
    log out;
    // Entries read outlet, type, then value, and the prefix tested is six characters long, so
    // substr(6) leaves the number alone: "0:int|207" gives "207". What other outlets sent, such as
    // "1:midievent|207|9", is dropped.
    for (const auto &h : heard)
        if (h.rfind("0:int|", 0) == 0) out.push_back(h.substr(6));
    return out;
}

TEST(MidiFormat, ValuesBecomeBytes) {
    struct row {
        // A channel argument is added to the status as channel minus one, so 16 gives 144 + 15 =
        // 159 and 17 wraps to 144. An argument of 0 means channel 1, unlike a 0 sent to the
        // channel inlet, which means channel 16.
        const char *args;
        long inlet;
        const char *text;  // the message, as typed
        // An empty list means nothing may come out, as for a pitch without a velocity. Note data
        // wraps to seven bits (200 becomes 72), but pitch bend is held at its end (200 becomes
        // 127). With @hires the low byte comes first, so a centred bend is 0, 64: 64 * 128 = 8192
        // of 16383.
        log bytes;
    } rows[] = {
        {"", 0, "60 0 64", {"128", "60", "64"}},   // note-off with release velocity
        {"", 0, "60 0", {"144", "60", "0"}},
        {"", 0, "60 100", {"144", "60", "100"}},
        {"", 0, "60", {}},
        {"16", 0, "60 100", {"159", "60", "100"}},
        {"17", 0, "60 100", {"144", "60", "100"}},
        {"0", 0, "60 100", {"144", "60", "100"}},
        {"", 0, "188 200", {"144", "60", "72"}},  // low seven bits
        {"", 1, "60 20", {"160", "60", "20"}},
        {"", 2, "7 99", {"176", "7", "99"}},
        {"", 3, "5", {"192", "5"}},
        {"", 4, "33", {"208", "33"}},
        {"", 5, "200", {"224", "0", "127"}},
        {"@hires 1", 5, "1.", {"224", "127", "127"}},
        {"@hires 1", 5, "-1.", {"224", "0", "0"}},
        {"@hires 1", 5, "0", {"224", "0", "64"}},
        {"@hires 2", 5, "10000", {"224", "127", "127"}},
        {"@hires 2", 5, "-9000", {"224", "0", "0"}},
        {"@hires 2", 5, "0", {"224", "0", "64"}},
    };
    for (const row &r : rows) {
        box_probe box("midiformat", r.args);
        ASSERT_NE(box.x, nullptr) << r.args;
        box.say(r.inlet, r.text);
        EXPECT_EQ(bytes_of(box.take()), r.bytes) << r.args << " | " << r.inlet << ": " << r.text;
    }
}

TEST(MidiFormat, TheChannelInletSetsEveryStatusAndMidieventComesFirst) {
    box_probe box("midiformat");
    box.send_to(6, "int", {L(0)});  // channel 16
    // Setting the channel only stores it; no message goes out until a value arrives.
    EXPECT_TRUE(box.take().empty());
    box.say(3, "9");
    // The whole log is compared here, not bytes_of, because the order across the two outlets
    // matters. The status is 192 + 15 = 207.
    EXPECT_EQ(box.take(), (log{"1:midievent|207|9", "0:int|207", "0:int|9"}));
    box.send_to(6, "int", {L(17)});  // channel 1
    box.say(0, "60 1");
    EXPECT_EQ(bytes_of(box.take()), (log{"144", "60", "1"}));
    // Channels wrap by sixteen however far out they are, negative ones too.
    struct row {
        t_atom_long channel;
        // The status is 144 plus (channel - 1) modulo 16, taken as non-negative: -1 gives -2,
        // hence 14 and 158. The smallest value is a multiple of 16 and so acts like channel 0,
        // giving 159; subtracting 1 from it directly would overflow.
        const char *status;
    } rows[] = {{-1, "158"}, {-16, "159"}, {33, "144"}, {std::numeric_limits<t_atom_long>::min(), "159"},
                {std::numeric_limits<t_atom_long>::max(), "158"}};
    for (const row &r : rows) {
        box.send_to(6, "int", {L(r.channel)});
        box.say(0, "60 1");
        EXPECT_EQ(bytes_of(box.take()), (log{r.status, "60", "1"})) << r.channel;
    }
}

TEST(MidiParse, BytesBecomeMessages) {
    struct row {
        const char *args;
        // Wider than a byte so that rows can send 256 and 300.
        std::vector<t_atom_long> bytes;
        // Outlets fire from right to left: the whole message, the channel, then the value. The
        // midievent keeps a release velocity of 64 while the note list reports 0. With @hires 2 a
        // bend is low + 128 * high - 8192, so 127, 127 gives 8191.
        log heard;
    } rows[] = {
        {"", {144, 60, 100, 62, 90},
         {"7:midievent|144|60|100", "6:int|1", "0:list|60|100", "7:midievent|144|62|90", "6:int|1",
          "0:list|62|90"}},
        {"", {128, 60, 64}, {"7:midievent|128|60|64", "6:int|1", "0:list|60|0"}},
        {"", {161, 5, 6}, {"7:midievent|161|5|6", "6:int|2", "1:list|5|6"}},
        {"", {176, 7, 99}, {"7:midievent|176|7|99", "6:int|1", "2:list|7|99"}},
        {"", {195, 4, 5}, {"7:midievent|195|4", "6:int|4", "3:int|4", "7:midievent|195|5", "6:int|4", "3:int|5"}},
        {"", {208, 9}, {"7:midievent|208|9", "6:int|1", "4:int|9"}},
        {"", {224, 0, 64}, {"7:midievent|224|0|64", "6:int|1", "5:int|64"}},
        {"@hires 2", {224, 0, 64}, {"7:midievent|224|0|64", "6:int|1", "5:int|0"}},
        {"@hires 1", {224, 0, 64}, {"7:midievent|224|0|64", "6:int|1", "5:float|0"}},
        {"@hires 2", {224, 127, 127}, {"7:midievent|224|127|127", "6:int|1", "5:int|8191"}},
        {"@hires 1", {224, 127, 127}, {"7:midievent|224|127|127", "6:int|1", "5:float|1"}},
        {"@hires 1", {224, 0, 0}, {"7:midievent|224|0|0", "6:int|1", "5:float|-1"}},
        // A system byte between data bytes stops the message.
        {"", {144, 60, 248, 100, 62}, {}},
        {"", {60, 100}, {}},
        // A number whose low eight bits are no status byte leaves none: 256
        // is no note-off of channel 1, and 300 cuts the message it comes in.
        {"", {256, 60, 64}, {}},
        {"", {144, 60, 300, 100, 62}, {}},
    };
    for (const row &r : rows) {
        box_probe box("midiparse", r.args);
        ASSERT_NE(box.x, nullptr);
        // The log is read only after the last byte, so output from an incomplete or interrupted
        // message would show up as well.
        for (t_atom_long b : r.bytes) box.send("int", {L(b)});
        EXPECT_EQ(box.take(), r.heard) << r.args << " first byte " << r.bytes[0];
    }
}

TEST(MidiParse, BangForgetsTheRunningStatus) {
    box_probe box("midiparse");
    box.send("int", {L(144)});
    box.send("int", {L(60)});
    // The bang must drop the status as well as the waiting 60: if 144 survived, the two numbers
    // that follow could pair up as a new note.
    box.send("bang");
    box.send("int", {L(100)});
    box.send("float", {F(61.7)});
    EXPECT_TRUE(box.take().empty());
}

}  // namespace
