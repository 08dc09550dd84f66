// key and keyup: what a key event sends, in what order, to every object of
// the class, what the event notifier hears and what the dispatch answers;
// the font-name map and the shortcut list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "qor/qor.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// Stands in for the event notifier: notes "<message> c k m p".
struct notifier_probe {
    // The header comes first so that the same memory can be handled as a plain object.
    object ob;
};
// The notify callback has no link to the fixture, so the log is shared by the whole file and SetUp
// empties it before each test.
std::vector<std::string> &notified() {
    static std::vector<std::string> log;
    return log;
}
t_qor_err probe_notify(notifier_probe *, symbol *, symbol *msg, void *, void *data) {
    // Other notifications, and those without data, are ignored. The data is read as four
    // consecutive integers: character, platform code, modifiers and key code.
    if ((msg != gensym("key") && msg != gensym("keyup")) || !data) return 0;
    const auto *e = static_cast<const t_atom_long *>(data);
    notified().push_back(std::string(msg->name) + " " + std::to_string(e[0]) + " " + std::to_string(e[1]) + " " +
                         std::to_string(e[2]) + " " + std::to_string(e[3]));
    return 0;
}
qorclass *probe_class() {
    // The static local registers the class on the first call; later calls return the same pointer.
    static qorclass *c = [] {
        qorclass *k = class_new("h60.notifier", nullptr, nullptr, sizeof(notifier_probe), nullptr, 0);
        // The method takes raw pointers rather than atoms, hence the direct argument type.
        class_addmethod(k, as_method(probe_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        notified().clear();
        // The old binding is saved before the probe replaces it, so that TearDown can put it back.
        saved_ = gensym("##eventnotifier##")->binding;
        probe_ = static_cast<notifier_probe *>(object_alloc(probe_class()));
        gensym("##eventnotifier##")->binding = probe_;
        // The notifier hears what it is asked to notify.
        object_obex_autostimulate_set(probe_, 1);
    }
    void TearDown() override {
        // Restoring the binding before the free keeps the global name from pointing at a dead
        // probe.
        gensym("##eventnotifier##")->binding = saved_;
        freeobject(&probe_->ob);
    }
    void *saved_ = nullptr;
    notifier_probe *probe_ = nullptr;
};

// Shift (2) and A.
constexpr long kShift = 2, kCodeA = 4, kPlatformA = 0;

// The tests run in order: the first one sees no key object made yet.
TEST_F(Keys, WithoutAnyKeyObjectAPressIsOnlyAnnounced) {
    // The answer 0 means no key object took the press, yet the notifier still hears it. The last
    // call, with its extra flag set, answers 1 even here.
    EXPECT_EQ(qor_unicodekeydown('A', kPlatformA, kShift, kCodeA), 0);
    EXPECT_EQ(qor_unicodekeyup('A', kPlatformA, kShift, kCodeA), 0);
    EXPECT_THAT(notified(), ElementsAre("key 65 0 2 4", "keyup 65 0 2 4"));
    EXPECT_EQ(qor_unicodekeydown_flags('A', kPlatformA, kShift, kCodeA, 1), 1) << "only to announce it";
}

TEST_F(Keys, AShiftedKeyGoesOutRightToLeftToEveryKeyObject) {
    test_box one("key"), two("key"), up("keyup");
    ASSERT_NE(one.x, nullptr);
    EXPECT_EQ(inlet_count(one.x), 0) << "it takes nothing in";
    EXPECT_EQ(qor_unicodekeydown('A', kPlatformA, kShift, kCodeA), 1);
    // Outlets fire from right to left: key code 4, modifiers, platform code 0, then character 65.
    // The character comes last, when the other three values have already gone out. Shift arrives
    // as 2 and leaves as 512.
    EXPECT_THAT(one.take(), ElementsAre("3:int|4", "2:int|512", "1:int|0", "0:int|65"));
    EXPECT_THAT(two.take(), ElementsAre("3:int|4", "2:int|512", "1:int|0", "0:int|65"));
    EXPECT_TRUE(up.take().empty());
    // A release reaches keyup alone: 'a' is 97, and the platform code 7 passes through unchanged.
    EXPECT_EQ(qor_unicodekeyup('a', 7, 0, kCodeA), 1);
    EXPECT_THAT(up.take(), ElementsAre("3:int|4", "2:int|0", "1:int|7", "0:int|97"));
    EXPECT_TRUE(one.take().empty());
}

struct modifier_case {
    long bits;
    long reported;
};

TEST_F(Keys, ModifierBitsAreReportedInTheObjectsOwnWord) {
    test_box k("key");
    // Each input bit maps to a bit of its own, and combinations add up: 1, 4 and 8 together give
    // 256 + 4096 + 2048 = 6400. Bit 16 has no counterpart and is reported as 0. With character 0
    // and platform code -1 just two outlets fire.
    for (modifier_case c : {modifier_case{1, 256}, {8, 2048}, {256, 1024}, {4, 4096}, {1 | 4 | 8, 256 | 4096 | 2048},
                            {16, 0}}) {
        qor_unicodekeydown(0, -1, c.bits, 9);
        EXPECT_THAT(k.take(), ElementsAre("3:int|9", "2:int|" + std::to_string(c.reported))) << c.bits;
    }
}

TEST_F(Keys, Bit512ReachesTheNotifierOnlyAndAbsentPartsAreNotSent) {
    test_box k("key");
    notified().clear();
    // The answer is 1 although the key object sends nothing, so the return value alone does not
    // prove that there was output.
    EXPECT_EQ(qor_unicodekeydown('x', 3, 512, 5), 1);
    EXPECT_TRUE(k.take().empty());
    EXPECT_THAT(notified(), ElementsAre("key 120 3 512 5"));
    // Absence is 0 for the character but -1 for the platform code, because platform code 0 is a
    // real key, as kPlatformA shows.
    qor_unicodekeydown(0, -1, 0, 122);
    EXPECT_THAT(k.take(), ElementsAre("3:int|122", "2:int|0")) << "a function key: no character, no code";
    EXPECT_EQ(qor_unicodekeydown_flags('x', 3, 0, 5, 1), 1);
    EXPECT_TRUE(k.take().empty()) << "announced only";
}

TEST_F(Keys, AFreedObjectHearsNoMore) {
    // Holding the first box by pointer lets it be destroyed in mid-test while the second stays
    // alive.
    auto one = std::make_unique<test_box>("key");
    test_box two("key");
    one.reset();
    qor_unicodekeydown('b', 11, 0, 6);
    EXPECT_EQ(two.take().size(), 4u);
    char help[500] = "";
    // The untyped call passes its small integers as pointer-sized arguments, and the method writes
    // its text into the buffer. Index 3 is the rightmost outlet, the one that sends the key code.
    object_method(two.x, gensym("assist"), nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(3), help);
    EXPECT_STREQ(help, "Platform-Independent Keyboard Code of Key Pressed");
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(two.x, gensym("(keyboard)"))), 1);
}

// Frees the object it is given on the first number it hears, as a patch
// that deletes a key object from the key object's own output does.
struct freer {
    object ob;
    // Not owned for good: freer_int frees it once and leaves null, which the test reads as proof
    // that the deletion took place.
    object *victim;
};
void freer_int(freer *x, t_atom_long) {
    if (!x->victim) return;
    object *v = x->victim;
    // Cleared before the free, so that a number arriving later, or during the free, finds null and
    // cannot free the object twice.
    x->victim = nullptr;
    freeobject(v);
}
qorclass *freer_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("h60.freer", nullptr, nullptr, sizeof(freer), nullptr, 0);
        class_addmethod(k, as_method(freer_int), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The newest key object hears a key first; freeing an older one, or itself,
// from its output leaves the others to hear the rest of the key.
TEST_F(Keys, AKeyObjectFreedFromAKeyObjectsOutputHearsNoMore) {
    for (const bool itself : {false, true}) {
        test_box oldest("key");
        // These two are raw objects rather than test boxes because the freer deletes one of them;
        // a test box would free it a second time.
        auto *older = static_cast<object *>(object_new_typed(gensym("box"), gensym("key"), 0, nullptr));
        ASSERT_NE(older, nullptr);
        auto *newest = static_cast<object *>(object_new_typed(gensym("box"), gensym("key"), 0, nullptr));
        ASSERT_NE(newest, nullptr);
        auto *f = static_cast<freer *>(object_alloc(freer_class()));
        f->victim = itself ? newest : older;
        // The rightmost outlet fires first, so the victim dies while the newest object still has
        // three values to send. When it is its own victim, it is freed in the middle of its own
        // output.
        outlet_add(outlet_nth(newest, 3), &f->ob);
        EXPECT_EQ(qor_unicodekeydown('q', 12, 0, 7), 1);
        EXPECT_THAT(oldest.take(), ElementsAre("3:int|7", "2:int|0", "1:int|12", "0:int|113")) << itself;
        EXPECT_EQ(f->victim, nullptr);
        // With an older victim the newest object survives and reaches the freer again here, which
        // now does nothing because its victim is null.
        qor_unicodekeydown('r', 13, 0, 8);
        EXPECT_EQ(oldest.take().size(), 4u) << "the dispatch goes on after the key";
        // The survivor goes first, since the newest object's outlet is still connected to the
        // freer.
        freeobject(itself ? older : newest);
        freeobject(&f->ob);
    }
}

// --- The font-name map and the shortcuts ---------------------------------------------------------

TEST(FontMap, OneEntryPerNameWithTheLastMappingAndNamesDifferInCase) {
    fontmap_add(gensym("H60 Sans"), gensym("Arial"));
    fontmap_addgeneric(gensym("H60 Sans"), gensym("Helvetica"));
    // Starting from -1 shows that the call writes the flag: 1 for a mapped name, 0 for an unknown
    // one, which comes back unchanged.
    long mapped = -1;
    EXPECT_EQ(fontmap_getmapping(gensym("H60 Sans"), &mapped), gensym("Helvetica"));
    EXPECT_EQ(mapped, 1);
    EXPECT_EQ(fontmap_getmapping(gensym("h60 sans"), &mapped), gensym("h60 sans"));
    EXPECT_EQ(mapped, 0);
    // The save list is global and may already hold entries, so the test compares against the
    // starting count. Two saves under one name add two entries, unlike the map above, where
    // Helvetica replaces Arial.
    const long saved = fontmap_savecount();
    fontmap_addsave(gensym("H60 Sans"), gensym("Arial"));
    fontmap_addsavegeneric(gensym("H60 Sans"), gensym("Arial"));
    EXPECT_EQ(fontmap_savecount(), saved + 2) << "save entries are always appended";
}

TEST(FontMap, TheReceiverFillsTheMapAndTheShortcuts) {
    auto *receiver = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(receiver, nullptr);
    std::vector<atom> pair{S("H60 Serif"), S("Times")};
    // The first atom is the font name and the second what it maps to. The lookup that follows
    // passes null because it does not need the flag.
    object_method_typed(receiver, gensym("fontmap"), 2, pair.data(), nullptr);
    EXPECT_EQ(fontmap_getmapping(gensym("H60 Serif"), nullptr), gensym("Times"));

    const long before = shortcut_count();
    std::vector<atom> alone{S("k")};
    object_method_typed(receiver, gensym("shortcut"), 1, alone.data(), nullptr);
    EXPECT_EQ(shortcut_count(), before) << "one atom adds nothing";
    // The first atom is the key; the rest are joined with spaces into one symbol, the number
    // included, giving "new object 3".
    std::vector<atom> definition{S("k"), S("new"), S("object"), L(3)};
    object_method_typed(receiver, gensym("shortcut"), 4, definition.data(), nullptr);
    // The old count is the index of the new entry, so the test stops here if nothing was added.
    ASSERT_EQ(shortcut_count(), before + 1);
    atom key{};
    EXPECT_EQ(shortcut_get(before, &key), gensym("new object 3"));
    EXPECT_EQ(atom_getsym(&key), gensym("k"));
}

}  // namespace
