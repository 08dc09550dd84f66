// The drag object through the exported calls: its text form (stale, forged
// and malformed texts resolve to nothing and are never followed), role
// matching, item ownership, keyed drags, colour and web-address drags and
// text dropped by other programs, and the standard actions' texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "drop_standins.h"
#include "fuzz/drop_text_checks.h"
#include "qor/qor.h"
#include "qor/qor_drag.h"

namespace {

// gensym gives one symbol per distinct string, so the tests below can compare symbols by pointer
// with EXPECT_EQ.
symbol *S(const char *s) { return gensym(s); }

template <typename F>
method as_method(F *f) {
    // The step through void (*)() is there because compilers accept it as a neutral function type;
    // a direct cast between unlike signatures can draw a warning. The pointer must still be called
    // with the function's real signature.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A dragged thing: an optional role, a name, and a flag set when freed.
struct probe {
    // Must stay the first member: object_alloc's result is cast to probe, and new_probe hands out
    // the address of this header as the object.
    object ob;
    symbol *dragrole;
    symbol *name;
    // Borrowed, and may be null. The bool it points to must outlive the probe, since probe_free
    // writes to it.
    bool *freed;
};

void probe_getname(probe *x, symbol **name) {
    if (name) *name = x->name;
}
void probe_free(probe *x) {
    if (x->freed) *x->freed = true;
}

// Whether an object has a "dragrole" attribute is settled by its class, so an item without a role
// needs a class of its own rather than an empty value. The function statics register both classes
// once, on the first call, whichever one is asked for.
qorclass *probe_class(bool with_role) {
    auto make = [](const char *classname, bool role) {
        qorclass *c = class_new(classname, nullptr, as_method(probe_free), sizeof(probe), nullptr, 0);
        if (role)
            class_addattr(c, attr_offset_new("dragrole", S("symbol"), 0, nullptr, nullptr,
                                             static_cast<long>(offsetof(probe, dragrole))));
        class_addmethod(c, as_method(probe_getname), "getname", ARG_DIRECT, 0);
        class_register(S("nobox"), c);
        return c;
    };
    static qorclass *with = make("test_dragprobe", true);
    static qorclass *without = make("test_dragprobe_norole", false);
    return with_role ? with : without;
}

// A null role picks the class with no "dragrole" attribute. Each field after the header is
// assigned here, so probe_free finds either a valid flag pointer or null. The caller frees the
// result, unless it passes it to jdrag_addowned.
object *new_probe(const char *role, const char *name = "", bool *freed = nullptr) {
    auto *p = static_cast<probe *>(object_alloc(probe_class(role != nullptr)));
    p->dragrole = role ? S(role) : nullptr;
    p->name = S(name);
    p->freed = freed;
    return &p->ob;
}

// Starting with a zero count and a null pointer leaves the getter to supply the atom memory, which
// is released here once the values are copied. An attribute that yields nothing gives an empty
// vector, so callers check the size before indexing.
std::vector<double> color_of(object *o) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(o, S("color"), &ac, &av);
    std::vector<double> v;
    for (long i = 0; i < ac; ++i) v.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

// Whether text is whole UTF-8 (no character cut short).
bool valid_utf8(const std::string &t) {
    for (std::size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        // The lead byte gives the length, and 0 marks a byte that cannot start a character. For
        // "\xc3\xa9", 0xc3 >> 5 is 6, so n is 2; had the text ended after 0xc3, i + 2 would pass
        // the end and the text would be refused. A stray 0xa9 matches no pattern and gives 0.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (!n || i + n > t.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(t[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The result stays null if the object writes no name, which keeps "no answer" apart from an empty
// name, S("").
symbol *name_of(object *o) {
    symbol *name = nullptr;
    object_method(o, S("getname"), &name);
    return name;
}

TEST(DragText, OnlyTheDragsOwnTextResolves) {
    t_jdrag *drag = jdrag_new();
    const std::string text = jdrag_tostring(drag);
    // rfind with position 0 can match only at the start, so this is a "begins with 0x" test.
    ASSERT_EQ(text.rfind("0x", 0), 0u);
    EXPECT_EQ(jdrag_fromstring(text.c_str()), drag);

    // Another object's address, a freed object's address, and texts that
    // are not the form at all: none is followed.
    object *other = new_probe("patcher");
    char other_text[64];
    // Printing with %p gives a real address in the same style as a drag's text, so only a check of
    // which object it names can refuse it. The probe stays alive until the loop is done.
    std::snprintf(other_text, sizeof other_text, "%p", static_cast<void *>(other));
    object *gone = new_probe("patcher");
    char gone_text[64];
    // The address has to be printed before object_free, while the pointer is still valid to use.
    std::snprintf(gone_text, sizeof gone_text, "%p", static_cast<void *>(gone));
    object_free(gone);
    std::string upper = text;
    // Starts at 2 to leave the "0x" prefix alone. An address with digits only, such as 0x551200,
    // comes out unchanged and would rightly resolve, so the upper-case check runs only when
    // has_letters is true.
    for (std::size_t i = 2; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    const bool has_letters = upper != text;
    // Several entries are near misses of the right text. "0x0" + text.substr(2) has the same
    // numeric value with one more leading zero, so refusing it shows that the exact text counts,
    // not the number it spells. The long runs of digits go far beyond what a pointer can hold.
    const std::vector<std::string> refused = {
        "0x0", "", "0x", "0", "(nil)", "0xzzzz", "0x12g4", "0xdeadbeefdeadbeef", "0x1",
        "0xffffffffffffffffffff", text + " ", " " + text, text + "0", "x" + text, "0x0" + text.substr(2),
        other_text, gone_text,
        std::string(300, 'f'), "0x" + std::string(5000, 'a')};
    for (const std::string &t : refused) EXPECT_EQ(jdrag_fromstring(t.c_str()), nullptr) << '"' << t << '"';
    if (has_letters) EXPECT_EQ(jdrag_fromstring(upper.c_str()), nullptr);
    EXPECT_EQ(jdrag_fromstring(nullptr), nullptr);
    object_free(other);
}

TEST(DragRoles, AllOrAnyItem) {
    t_jdrag *drag = jdrag_new();
    // The last argument picks the rule: 0 asks that all items have the role, 1 that at least one
    // has it. A drag with no items matches under neither, so "all" is not true of an empty drag.
    EXPECT_EQ(jdrag_matchdragrole(drag, S("patcher"), 0), 0);
    EXPECT_EQ(jdrag_matchdragrole(drag, S("patcher"), 1), 0);

    object *patcher = new_probe("patcher");
    object *audio = new_probe("audiofile");
    object *norole = new_probe(nullptr);
    jdrag_addsource(drag, patcher);
    jdrag_addsource(drag, audio);
    EXPECT_EQ(jdrag_matchdragrole(drag, S("patcher"), 0), 0);
    EXPECT_EQ(jdrag_matchdragrole(drag, S("patcher"), 1), 1);
    EXPECT_EQ(jdrag_matchdragrole(drag, S("color"), 1), 0);

    // Starting a new drag empties the one drag object, and the pointer taken earlier stays in use.
    // The tests rely on this whenever they drop the return value.
    jdrag_new();
    jdrag_addsource(drag, patcher);
    jdrag_addsource(drag, norole);
    EXPECT_EQ(jdrag_matchdragrole(drag, S("patcher"), 0), 0);  // the item without role fails all
    EXPECT_EQ(jdrag_matchdragrole(drag, S("patcher"), 1), 1);  // and is skipped by any

    // The drag only borrows what jdrag_addsource gave it, so it is emptied before the probes are
    // freed; otherwise it would hold dangling pointers into the next test.
    jdrag_new();
    for (object *o : {patcher, audio, norole}) object_free(o);
}

TEST(DragItems, BorrowedObjectsOutliveTheDragOwnedOnesGoWithIt) {
    bool borrowed_freed = false, owned_freed = false;
    object *borrowed = new_probe("patcher", "a", &borrowed_freed);
    object *owned = new_probe("patcher", "b", &owned_freed);
    t_jdrag *drag = jdrag_new();
    jdrag_addsource(drag, borrowed);
    jdrag_addowned(drag, owned);
    EXPECT_EQ(jdrag_itemcount(drag), 2);
    EXPECT_EQ(jdrag_getobject(drag, 1), owned);
    // Valid indexes here are 0 and 1. One past the end and a negative index both give null.
    EXPECT_EQ(jdrag_getobject(drag, 2), nullptr);
    EXPECT_EQ(jdrag_getobject(drag, -1), nullptr);
    // This ends the drag and with it the owned item. Only the borrowed probe is left to free
    // below; freeing the owned one as well would be a double free.
    jdrag_new();
    EXPECT_FALSE(borrowed_freed);
    EXPECT_TRUE(owned_freed);
    EXPECT_EQ(jdrag_itemcount(drag), 0);
    object_free(borrowed);
}

TEST(DragItems, NamesQuotedAndStripped) {
    object *spaced = new_probe("patcher", "my patch.qorpat");
    object *path = new_probe("patcher", "/tmp/folder/synth.qorpat");
    object *nameless = new_probe(nullptr);
    t_jdrag *drag = jdrag_new();
    jdrag_addsource(drag, spaced);
    jdrag_addsource(drag, path);
    // An object that does not answer "getname" at all.
    object *mute = static_cast<object *>(object_new(S("nobox"), S("linklist")));
    jdrag_addsource(drag, mute);
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, 0, 0), "my patch.qorpat");
    // The third argument asks for quotes, and the name with a space gets them. The item with no
    // name, at index 2, stays empty even when quotes are asked for.
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, 1, 0), "\"my patch.qorpat\"");
    EXPECT_STREQ(jdrag_getitemstring(drag, 2, 1, 0), "");
    EXPECT_STREQ(jdrag_getitemstring(drag, 9, 0, 0), "");
    // The symbol form drops both folder and extension: "/tmp/folder/synth.qorpat" becomes synth.
    // The attribute names read below keep the full path.
    EXPECT_EQ(jdrag_getitemsymbol(drag, 1), S("synth"));
    EXPECT_EQ(jdrag_getitemsymbol(drag, 9), S(""));
    long count = 0;
    atom *names = nullptr;
    // The array comes back allocated and is the caller's to free. It has an entry for each item,
    // with an empty symbol for the one that gives no name, so positions match item indexes.
    jdrag_attribute_getnames(drag, &count, &names);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(atom_getsym(names + 1), S("/tmp/folder/synth.qorpat"));
    EXPECT_EQ(atom_getsym(names + 2), S(""));
    sysmem_freeptr(names);
    jdrag_new();
    for (object *o : {spaced, path, nameless, mute}) object_free(o);
}

TEST(DragKeys, SameKeyKeepsItemsAndActions) {
    char isnew = 0;
    t_jdrag *drag = jdrag_newhash(S("key-one"), &isnew);
    EXPECT_EQ(isnew, 1);
    // The action serves as a marker: it is still there if the same key comes again, and gone once
    // another key empties the drag.
    jdrag_add(drag, nullptr, S("drag_test"), "first", nullptr);
    t_jdrag *again = jdrag_newhash(S("key-one"), &isnew);
    EXPECT_EQ(isnew, 0);
    EXPECT_EQ(again, drag);
    EXPECT_EQ(jdrag_actioncount(drag), 1);
    jdrag_newhash(S("key-two"), &isnew);
    EXPECT_EQ(isnew, 1);
    EXPECT_EQ(jdrag_actioncount(drag), 0);
    jdrag_new();
    EXPECT_EQ(jdrag_getkey(drag), nullptr);
}

TEST(DragColours, OneItemPerColourCarryingTheLatestLabel) {
    const std::string first = jdrag_color_tostring(S("one"), 0, S(""), 0, 1, 0.5, 0, 1);
    t_jdrag *drag = jdrag_fromstring(first.c_str());
    ASSERT_NE(drag, nullptr);
    object *item = jdrag_getobject(drag, 0);
    // Same colour, new label: the key matches, so the item must be the same object with its label
    // updated, not a second item.
    jdrag_color_tostring(S("two"), 0, S(""), 0, 1, 0.5, 0, 1);
    EXPECT_EQ(jdrag_itemcount(drag), 1);
    EXPECT_EQ(jdrag_getobject(drag, 0), item);
    EXPECT_EQ(object_attr_getsym(item, S("label")), S("two"));
    EXPECT_EQ(object_attr_getsym(item, S("dragrole")), S("color"));
    EXPECT_EQ(jdrag_matchdragrole(drag, S("color"), 0), 1);
    // The key is the toolkit colour's text: ARGB, lower case, no leading zeros.
    EXPECT_EQ(jdrag_getkey(drag), S("ffff8000"));
    // Components are kept as given, not clamped.
    jdrag_color_tostring(S(""), 0, S(""), 0, 2, -1, 0, 1);
    EXPECT_EQ(color_of(jdrag_getobject(drag, 0)), (std::vector<double>{2, -1, 0, 1}));
    // The key is clamped though the item is not: red 2 becomes ff and green -1 becomes 00.
    EXPECT_EQ(jdrag_getkey(drag), S("ffff0000"));
}

TEST(DragColours, LongThemeNamesNeverShareAKey) {
    // Two names alike in their first 127 characters.
    const std::string stem(150, 'n');
    jdrag_color_tostring(S(""), 1, gensym((stem + "a").c_str()), 1, 0, 0, 1, 1);
    // Fetches the drag's pointer by way of its text. jdrag_new also clears the key and the item,
    // so the first colour has to be set again before its key is read.
    t_jdrag *drag = jdrag_fromstring(jdrag_tostring(jdrag_new()));
    jdrag_color_tostring(S(""), 1, gensym((stem + "a").c_str()), 1, 0, 0, 1, 1);
    symbol *key_a = jdrag_getkey(drag);
    jdrag_color_tostring(S(""), 1, gensym((stem + "b").c_str()), 1, 0, 0, 1, 1);
    symbol *key_b = jdrag_getkey(drag);
    // The names differ only in their 151st character while a key has at most 127, so a key made by
    // simply cutting the name would be equal for both.
    EXPECT_NE(key_a, key_b);
    EXPECT_LE(std::strlen(key_b->name), 127u);
    // The drop carries the second colour's name.
    EXPECT_EQ(object_attr_getsym(jdrag_getobject(drag, 0), S("dynamic_name")), gensym((stem + "b").c_str()));
    // A short name is written out whole.
    jdrag_color_tostring(S(""), 1, S("live_red"), 1, 1, 0, 0, 1);
    EXPECT_EQ(jdrag_getkey(drag), S("ffff0000|live_red|1"));
}

TEST(DragText, DroppedTextBecomesAColourOrAnAddress) {
    struct row {
        const char *text;
        const char *role;
        std::vector<double> color;  // for colours
        const char *name;           // for addresses
    };
    // Digits are read as alpha, red, green, blue from the right, so "ff0000" has no alpha digits
    // and gets alpha 0. Spaces between digits are skipped: "80 00 ff 00" is alpha 128/255 with
    // full green. Without the space after "color:", or without digits, the item is still a colour
    // but all zero. Empty text still makes one "url" item.
    const std::vector<row> rows = {
        {"color: ff0000", "color", {1, 0, 0, 0}, nullptr},
        {"color: ffff0000", "color", {1, 0, 0, 1}, nullptr},
        {"color: 80 00 ff 00", "color", {0, 1, 0, 128.0 / 255}, nullptr},
        {"color:ff0000", "color", {0, 0, 0, 0}, nullptr},
        {"color: nothing", "color", {0, 0, 0, 0}, nullptr},
        {"object:metro", "object", {}, "metro"},
        {"https://example.org/a b", "url", {}, ""},
        {"", "url", {}, ""},
    };
    for (const row &r : rows) {
        t_jdrag *drag = jdrag_fromstring(jdrag_text_tostring(r.text));
        ASSERT_NE(drag, nullptr) << r.text;
        ASSERT_EQ(jdrag_itemcount(drag), 1) << r.text;
        object *item = jdrag_getobject(drag, 0);
        EXPECT_EQ(object_attr_getsym(item, S("dragrole")), S(r.role)) << r.text;
        // An empty colour list marks an address row. Only those rows have a non-null name, so
        // S(r.name) must stay in the other branch. The "url" attribute holds the whole dropped
        // text, even for "object:metro".
        if (!r.color.empty()) {
            const std::vector<double> got = color_of(item);
            ASSERT_EQ(got.size(), 4u) << r.text;
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], r.color[i], 1e-9) << r.text << " part " << i;
        } else {
            EXPECT_EQ(name_of(item), S(r.name)) << r.text;
            t_string *url = reinterpret_cast<t_string *>(object_attr_getobj(item, S("url")));
            ASSERT_NE(url, nullptr);
            EXPECT_STREQ(string_getptr(url), r.text);
        }
    }
}

TEST(DragText, TheSameTextTwiceReusesItsItem) {
    for (const char *text : {"color: ff00ff00", "https://example.org/"}) {
        t_jdrag *drag = jdrag_fromstring(jdrag_text_tostring(text));
        ASSERT_NE(drag, nullptr);
        object *item = jdrag_getobject(drag, 0);
        // If the second call emptied the drag and built an equal item, this action would be lost,
        // so the count shows that the drag was truly reused.
        jdrag_add(drag, nullptr, S("drag_test"), "kept", nullptr);
        EXPECT_EQ(jdrag_fromstring(jdrag_text_tostring(text)), drag);
        EXPECT_EQ(jdrag_getobject(drag, 0), item) << text;
        EXPECT_EQ(jdrag_actioncount(drag), 1) << text;
        // Other text replaces it (the new item may take the freed one's
        // memory: its contents tell).
        jdrag_text_tostring("something else");
        object *now = jdrag_getobject(drag, 0);
        ASSERT_NE(now, nullptr) << text;
        auto *url = reinterpret_cast<t_string *>(object_attr_getobj(now, S("url")));
        ASSERT_NE(url, nullptr) << text;
        EXPECT_STREQ(string_getptr(url), "something else") << text;
    }
}

std::string description(t_jdrag *drag, long index) {
    const char *d = nullptr;
    return jdrag_getaction(drag, index, &d, nullptr, nullptr, nullptr, nullptr) == 0 && d ? d : "<none>";
}

TEST(DragActions, StandardActionsNameTheItemWithoutReadingItAsAFormat) {
    // If this name were used as a printf format, %s and %d would read arguments that were not
    // passed and %n would write through one. The expected texts contain it unchanged.
    const char *tricky = "100% %s %n %d.qorpat";
    object *item = new_probe("audiofile", tricky);
    object *reader = new_probe(nullptr);
    t_jdrag *drag = jdrag_new();
    jdrag_addsource(drag, item);
    jdrag_object_add(drag, reader, S("read"));
    ASSERT_EQ(jdrag_actioncount(drag), 1);  // no box: no connect action
    EXPECT_EQ(description(drag, 0), std::string("Read ") + tricky + " into this object");
    symbol *selector = nullptr;
    void *data = nullptr;
    // Preset to the opposite of the expected value, so the check for 0 shows that jdrag_getaction
    // wrote it.
    char iterate = 1;
    jdrag_getaction(drag, 0, nullptr, &selector, nullptr, &data, &iterate);
    EXPECT_EQ(selector, S("drag_newobj_message"));
    EXPECT_EQ(data, S("read"));
    EXPECT_EQ(iterate, 0);

    jdrag_clearactions(drag);
    jdrag_box_add(drag, reader, S("open"));
    ASSERT_EQ(jdrag_actioncount(drag), 1);  // not a box in a patcher: no connect action
    EXPECT_EQ(description(drag, 0), std::string("Read ") + tricky + " into this object (using message open)");

    jdrag_add_iterated(drag, nullptr, S("drag_test"), "each %s", nullptr);
    jdrag_getaction(drag, 1, nullptr, nullptr, nullptr, nullptr, &iterate);
    EXPECT_EQ(iterate, 1);
    // Two actions exist, at 0 and 1, so index 2 is the first one out of range and gives -1.
    EXPECT_EQ(jdrag_getaction(drag, 2, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    jdrag_new();
    object_free(item);
    object_free(reader);
}

TEST(DragActions, ABoxInAnUnlockedPatcherOffersTheConnection) {
    object *item = new_probe("audiofile", "kick.wav");
    object *view = qor::test::drop::new_view();
    object *box = qor::test::drop::new_box(view, 0, 0);
    // The same box is tried in both states. Each pass starts a new drag, so the count begins at
    // zero: 2 actions when unlocked, 1 when locked. The message action comes first in both.
    for (char locked : {0, 1}) {
        qor::test::drop::patcher_of(view)->locked = locked;
        t_jdrag *drag = jdrag_new();
        jdrag_addsource(drag, item);
        jdrag_box_add(drag, box, S("open"));
        ASSERT_EQ(jdrag_actioncount(drag), locked ? 1 : 2);
        object *target = nullptr;
        symbol *selector = nullptr;
        jdrag_getaction(drag, 0, nullptr, &selector, &target, nullptr, nullptr);
        EXPECT_EQ(selector, S("drag_jbox_message"));
        EXPECT_EQ(target, box);
        if (!locked) {
            EXPECT_EQ(description(drag, 1), "Connect a message box containing open kick.wav to this object");
            jdrag_getaction(drag, 1, nullptr, &selector, &target, nullptr, nullptr);
            EXPECT_EQ(selector, S("drag_jbox_connect"));
            EXPECT_EQ(target, box);
        }
    }
    // The drag lets go of its item before the probe is freed, and the box is freed before the view
    // it was made in.
    jdrag_new();
    object_free(box);
    qor::test::drop::free_view(view);
    object_free(item);
}

TEST(DragActions, LongNamesAreCutAtACharacterBoundary) {
    // Names of two-byte characters placed so that every limit falls inside
    // one: the item text (2,048 bytes) and the action text.
    for (std::size_t lead : {0u, 1u, 2u, 3u}) {
        // 1,500 two-byte characters make 3,000 bytes, well over the limit. With lead 0, byte 2,047
        // is the first half of a character, so a whole-character cut keeps at most 2,046 bytes;
        // with lead 1, 1 + 2 * 1,023 fills 2,047 exactly. Trying both odd and even leads also
        // covers the action text, where the words before the name shift the boundary.
        const std::string name = std::string(lead, 'a') + [] {
            std::string s;
            for (int i = 0; i < 1500; ++i) s += "\xc3\xa9";  // é
            return s;
        }();
        object *item = new_probe("audiofile", name.c_str());
        t_jdrag *drag = jdrag_new();
        jdrag_addsource(drag, item);
        const std::string text = jdrag_getitemstring(drag, 0, 0, 0);
        EXPECT_LE(text.size(), 2047u);
        // Compares only the first text.size() bytes of the name, so the shortened text must be a
        // plain prefix with nothing added or changed.
        EXPECT_EQ(name.compare(0, text.size(), text), 0);
        EXPECT_TRUE(valid_utf8(text)) << "split character, lead " << lead;
        jdrag_object_add(drag, nullptr, S("read"));
        const std::string d = description(drag, 0);
        EXPECT_LE(d.size(), 2047u);
        EXPECT_TRUE(valid_utf8(d)) << lead;
        jdrag_new();
        object_free(item);
    }
}

TEST(DropTextCorpus, EveryInputHolds) { qor::test::replay_corpus("droptext", qor::fuzz::drop_text_check); }

}  // namespace
