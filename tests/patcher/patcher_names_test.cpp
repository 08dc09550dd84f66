// Boxes in a patcher: scripting names, ids, name paths, box paths,
// monikers, drawing order, fonts, presentation, the legacy colour and the summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A user-interface box with colour, the legacy colour message and fonts.
constexpr long kUiFlags = JBOX_COLOR | JBOX_LEGACYCOLOR | JBOX_FONTATTR;

void ui_free(t_jbox *b) { jbox_free(b); }
void *ui_new(symbol *, long argc, atom *argv);
// The class is built on the first call and kept in a function-local static, so SetUp may ask for
// it before each test without registering "pt.ui" twice. The constructor is declared ahead of this
// function because each of the two refers to the other.
qorclass *ui_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.ui", as_method(ui_new), as_method(ui_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        // The constructor hands the same flags to self_box_new. Both places use the one constant,
        // so the attributes the class declares and the way its boxes are built cannot drift apart.
        jbox_initclass(k, kUiFlags);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *ui_new(symbol *, long argc, atom *argv) { return self_box_new(ui_class(), kUiFlags, argc, argv); }

class Names : public ::testing::Test {
protected:
    // The order matters: the fixtures come first, the box class must be registered before a box of
    // it is created, and the view is made for a patcher that already exists.
    void SetUp() override {
        install_patcher_tree_fixtures();
        ui_class();
        p = make_patcher();
        view = make_view(p);
    }
    // The view goes before the patcher it was made for. The symbol "#P" is shared by the whole
    // process, so a binding left on it would outlast this test and could still point at the freed
    // patcher.
    void TearDown() override {
        object_free(view);
        object_free(p);
        gensym("#P")->binding = nullptr;
    }
    t_jbox *box(const std::string &text = "pt.pass") { return make_newobj(p, text); }
    // The text and the id are pasted into the JSON as they are, so neither may hold a quote or a
    // backslash. With an empty id the "id" key is left out altogether and the patcher assigns one
    // from its own counter.
    t_jbox *box_in(object *patcher, const std::string &text, const std::string &id = "") {
        std::string json = "{\"qorclass\": \"newobj\", \"text\": \"" + text + "\", \"patching_rect\": [0, 0, 60, 22]";
        if (!id.empty()) json += ", \"id\": \"" + id + "\"";
        return make_box_from_json(patcher, "newobj", json + "}");
    }
    // The presentation test relies on this rectangle: x 10, y 10, width 50 and height 20 are the
    // numbers it expects to find copied.
    t_jbox *ui() {
        return make_box_from_json(p, "pt.ui", "{\"qorclass\": \"pt.ui\", \"patching_rect\": [10, 10, 50, 20]}");
    }
    // The name is set through the attribute, as a user would set it, so it passes the checks for
    // length and for names already taken. What the box ends up with may therefore differ from the
    // argument; read it back with name_of.
    static void name(t_jbox *b, const std::string &n) { object_attr_setsym(b, gensym("varname"), gensym(n.c_str())); }
    static std::string name_of(t_jbox *b) { return object_attr_getsym(b, gensym("varname"))->name; }
    size_t notes() { return notes_of(view).size(); }
    // Each comparison gives 0 or 1, so the sum is the number of notes with this selector. Use it
    // where a box change also causes other notes that would disturb a plain count from notes().
    long count_notes(const char *selector) {
        long n = 0;
        for (const view_note &note : notes_of(view)) n += note.selector == selector;
        return n;
    }
    object *p = nullptr;
    object *view = nullptr;
};

// --- Scripting names -----------------------------------------------------------------------------

TEST_F(Names, ATakenNameGetsTheFirstFreeBracketedNumber) {
    // The three boxes start unnamed, so the order in which they are named decides who gets which
    // number.
    t_jbox *a = box(), *b = box(), *c = box();
    name(a, "osc");
    name(b, "osc");
    EXPECT_EQ(name_of(b), "osc[1]");
    name(c, "osc[1]");  // the base of osc[1] is osc
    EXPECT_EQ(name_of(c), "osc[2]");
    // The lookups check the patcher's own record of names, which must agree with what the boxes
    // say about themselves. Symbols and boxes are compared by pointer: gensym returns one symbol
    // for one spelling.
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("osc")), a);
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("osc[1]")), b);
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("osc[2]")), c);

    // Its own name, or a name that would come back to itself, changes nothing and says nothing.
    const size_t before = notes();
    name(b, "osc[1]");
    name(c, "osc");  // osc and osc[1] are taken, osc[2] is its own
    EXPECT_EQ(notes(), before);
    // The search for a free name must count the asking box's own name as free. Otherwise c would
    // skip osc[2] and move to osc[3] each time it asked for "osc".
    EXPECT_EQ(name_of(c), "osc[2]");

    // Renaming frees the old name; the empty name takes it away.
    name(a, "lfo");
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("osc")), nullptr);
    name(a, "");
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("lfo")), nullptr);
}

// Asking for a unique name only answers; it reserves nothing. With no box named yet, "x" comes
// back unchanged.
TEST_F(Names, UniqueBoxNamesAndForcedNames) {
    EXPECT_EQ(jpatcher_uniqueboxname(p, gensym("x")), gensym("x"));
    t_jbox *a = box(), *b = box();
    name(a, "x");
    name(b, "x[1]");
    // "x" is held by a and "x[1]" by b, so the first free number is 2.
    EXPECT_EQ(jpatcher_uniqueboxname(p, gensym("x")), gensym("x[2]"));

    // Forcing a name takes it from the box that holds it.
    jpatcher_forceboxname(p, b, gensym("x"));
    // Unlike a normal rename, a forced one does not number the newcomer. Box b goes from "x[1]" to
    // "x", and a is left with no name instead of being moved to a numbered one.
    EXPECT_EQ(name_of(b), "x");
    EXPECT_EQ(name_of(a), "");
    long count = 0;
    symbol **names = nullptr;
    ASSERT_EQ(jpatcher_getboxnames(p, &count, &names), 0);
    // The patcher still holds two boxes, but only b has a name, so the list has one entry.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[0], gensym("x"));
    // The array belongs to the caller and is released here; the symbols in it are not.
    sysmem_freeptr(names);
}

// Many boxes named in a row from one base (as a load of parameter boxes
// names them) must still get the smallest free index after names leave, by
// renaming or by freeing, and after a name is taken outside the sequence.
TEST_F(Names, UniqueNamesInARowStayTheSmallestFreeIndex) {
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 6; ++i) {
        // Each box is named before the next question is asked. As an answer reserves nothing,
        // asking six times first would give "dial" six times.
        boxes.push_back(box());
        symbol *unique = jpatcher_uniqueboxname(p, gensym("dial"));
        ASSERT_NE(unique, nullptr);
        name(boxes.back(), unique->name);
    }
    EXPECT_EQ(name_of(boxes[0]), "dial");
    EXPECT_EQ(name_of(boxes[5]), "dial[5]");
    // The six boxes hold "dial" and "dial[1]" to "dial[5]", so the next free index is 6.
    EXPECT_EQ(jpatcher_uniqueboxname(p, gensym("dial")), gensym("dial[6]"));

    struct step {
        const char *what;
        std::function<void()> change;
        const char *expected;
    };
    // The steps run in order and each builds on the state the last one left. Indexes up to 5 are
    // taken at first. Step one frees 3 and step two takes it back, so the answer returns to 6.
    // Step three frees 2, step four gives 2 to a new box, and 6 is next again. Step five takes 6
    // itself, leaving 7. Step six frees the bare base, which comes before all numbers. After step
    // three boxes[2] dangles, so no later step may use it.
    const step steps[] = {
        {"a renamed box frees its index", [&] { name(boxes[3], "other"); }, "dial[3]"},
        {"taking it again moves on", [&] { name(boxes[3], "dial[3]"); }, "dial[6]"},
        {"a freed box frees its index", [&] { object_free(boxes[2]); }, "dial[2]"},
        {"a name taken outside the sequence is skipped", [&] { name(box(), "dial[2]"); }, "dial[6]"},
        {"a box named ahead of the search is skipped", [&] { name(box(), "dial[6]"); }, "dial[7]"},
        {"the base itself freed is answered as it is", [&] { name(boxes[0], ""); }, "dial"},
    };
    for (const step &s : steps) {
        s.change();
        // The question is asked after each change, so a search position remembered from the
        // previous answer must be corrected both when a lower index becomes free and when the next
        // one is taken.
        EXPECT_EQ(jpatcher_uniqueboxname(p, gensym("dial")), gensym(s.expected)) << s.what;
    }
    // Another base keeps its own search.
    name(box(), "knob");
    // The search for "dial" has gone as far as 7 by now, yet "knob" with one holder starts at 1.
    EXPECT_EQ(jpatcher_uniqueboxname(p, gensym("knob")), gensym("knob[1]"));
}

TEST_F(Names, NamesLongerThanTheNameBufferAreRefusedWithAnError) {
    t_jbox *a = box(), *b = box();
    // 511 characters is the longest name accepted; one more is refused. The checks below work on
    // both sides of that limit.
    const std::string longest(511, 'n');
    name(a, longest);
    EXPECT_EQ(name_of(a), longest);
    std::string posted = posts_of([&] { name(b, longest + "n"); });
    EXPECT_THAT(posted, HasSubstr("scripting name too long"));
    // A refused name is not cut to fit: the box stays unnamed.
    EXPECT_EQ(name_of(b), "");
    // The longest name is taken: its numbered form would not fit either.
    posted = posts_of([&] { name(b, longest); });
    EXPECT_THAT(posted, HasSubstr("scripting name too long"));
    EXPECT_EQ(name_of(b), "");
    // The query refuses with a null answer, so callers must check it before reading the name.
    EXPECT_EQ(jpatcher_uniqueboxname(p, gensym((longest + "n").c_str())), nullptr);
    // A free name is returned as it stands, with no index added. At 508 characters, adding "[1]"
    // would bring it to exactly 511.
    EXPECT_EQ(jpatcher_uniqueboxname(p, gensym(std::string(508, 'm').c_str())), gensym(std::string(508, 'm').c_str()));
}

TEST_F(Names, NamesAreKeptUnannouncedBeforeLoadbangAndAFreedNameIsWithdrawnTwice) {
    // Two separate records, because the two audiences are told at different times: heard is for a
    // listener on this patcher, notified for a listener on the notifier shared by all patchers.
    // The probes write into these vectors, so both must live as long as the probes do.
    std::vector<std::string> heard, notified;
    probe *listener = make_probe(1, &heard);
    probe *everyone = make_probe(2, &notified);
    object *notifier = static_cast<object *>(gensym("##varname_notifier##")->binding);
    ASSERT_NE(notifier, nullptr);
    sched_dequeue();  // what earlier tests left queued
    ASSERT_EQ(object_attach_byptr(listener, p), 0);
    ASSERT_EQ(object_attach_byptr(everyone, notifier), 0);
    // A made-up message proves that the listener is attached and shows the form "message:argument"
    // it records. Without this, the check below that nothing was heard could pass for the wrong
    // reason.
    object_notify(p, gensym("hello"), gensym("there"));
    ASSERT_THAT(heard, ElementsAre("hello:there"));
    heard.clear();

    t_jbox *b = box();
    name(b, "osc");
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("osc")), b);
    sched_dequeue();
    // Only varname_set is ruled out here. Other notices may reach the patcher's listeners while a
    // box is created, so the list is not required to be empty.
    EXPECT_THAT(heard, ::testing::Not(::testing::Contains(HasSubstr("varname_set"))));
    EXPECT_TRUE(notified.empty());

    // Freeing: the patcher's listeners at once, the name notifier later.
    object_free(b);
    // No queue has run since the box was freed, so this entry must have arrived during the call.
    // The shared notifier hears the same words only after sched_dequeue below.
    EXPECT_THAT(heard, ::testing::Contains("varname_unset:osc"));
    EXPECT_TRUE(notified.empty());
    sched_dequeue();
    EXPECT_THAT(notified, ElementsAre("varname_unset:osc"));

    // The announcement itself: the patcher's listeners, then everyone's.
    heard.clear();
    notified.clear();
    // Called directly, the announcement reaches both listeners within the call, in contrast to the
    // withdrawal above, where one of them waits for the queue.
    jpatcher_varname_set(p, gensym("lfo"));
    EXPECT_THAT(heard, ElementsAre("varname_set:lfo"));
    EXPECT_THAT(notified, ElementsAre("varname_set:lfo"));

    // The probes are detached before they are freed, so that neither the patcher nor the shared
    // notifier, which outlives this test, keeps a listener that no longer exists.
    object_detach_byptr(listener, p);
    object_detach_byptr(everyone, notifier);
    object_free(listener);
    object_free(everyone);
}

// Names set while a document loads are not announced; once the load is over,
// a name set later is, though a box was named during the load.
TEST_F(Names, ANameSetAfterALoadIsAnnouncedThoughTheLoadNamedABox) {
    std::vector<std::string> notified;
    probe *everyone = make_probe(3, &notified);
    object *notifier = static_cast<object *>(gensym("##varname_notifier##")->binding);
    ASSERT_NE(notifier, nullptr);
    sched_dequeue();
    ASSERT_EQ(object_attach_byptr(everyone, notifier), 0);

    // One box carries a name and the other none. The first shows what the load itself does; the
    // second is left to be named afterwards, in the same patcher.
    const std::string document = R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "pt.pass", "varname": "loaded",
                 "patching_rect": [20, 20, 60, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [20, 80, 60, 22]}}],
        "lines": []}})";
    object *loaded = lowload_jpatcher_frombuffer(document.c_str(), static_cast<long>(document.size()));
    ASSERT_NE(loaded, nullptr);
    // Queued work runs before the check, so an announcement that was merely postponed would be
    // caught as well.
    sched_dequeue();
    // The name is in force even though nobody was told: looking up by name and by id gives the
    // same box.
    EXPECT_EQ(jpatcher_getnamedbox(loaded, gensym("loaded")), jpatcher_getboxfromid(loaded, gensym("obj-1")));
    EXPECT_TRUE(notified.empty()) << "named while it loaded";

    t_jbox *second = jpatcher_getboxfromid(loaded, gensym("obj-2"));
    ASSERT_NE(second, nullptr);
    name(second, "later");
    sched_dequeue();
    // Exactly one entry is expected, so the name from the load must not be announced late together
    // with the new one.
    EXPECT_THAT(notified, ElementsAre("varname_set:later"));

    object_detach_byptr(everyone, notifier);
    object_free(everyone);
    object_free(loaded);
}

// --- Ids -----------------------------------------------------------------------------------------

TEST_F(Names, BoxIdsCarryThePrefixAndSkipTakenCounters) {
    object_attr_setsym(p, gensym("boxidprefix"), gensym("lfo"));
    for (int i = 0; i < 4; ++i) box();  // counters 1 to 4
    // The second patcher has the same prefix but counts for itself. Its four boxes use 1 to 4, so
    // the next id is 5; with a counter shared with the first patcher it would be 9.
    object *q = make_patcher();
    object_attr_setsym(q, gensym("boxidprefix"), gensym("lfo"));
    for (int i = 0; i < 4; ++i) box_in(q, "pt.pass");
    EXPECT_EQ(jpatcher_newobjid(q), gensym("obj-lfo-5"));

    // This id is given by hand, ahead of the first patcher's own counter, which has reached 4. Its
    // next id would be obj-lfo-5; as a box already holds that, the counter moves on to 6.
    t_jbox *taken = box_in(p, "pt.pass", "obj-lfo-5");
    ASSERT_EQ(taken->b_id, gensym("obj-lfo-5"));
    EXPECT_EQ(jpatcher_newobjid(p), gensym("obj-lfo-6"));
    object_free(q);
}

TEST_F(Names, APrefixWithNoRoomForTheCounterFallsBackToPlainIds) {
    // 230 characters is the longest prefix that is used; 231 is refused with a message.
    const std::string fits(230, 'p');
    object_attr_setsym(p, gensym("boxidprefix"), gensym(fits.c_str()));
    EXPECT_EQ(jpatcher_newobjid(p), gensym(("obj-" + fits + "-1").c_str()));
    object_attr_setsym(p, gensym("boxidprefix"), gensym((fits + "p").c_str()));
    symbol *id = nullptr;
    const std::string posted = posts_of([&] { id = jpatcher_newobjid(p); });
    EXPECT_THAT(posted, HasSubstr("boxidprefix too long"));
    // The plain id has the number 2, not 1: the counter goes on from the prefixed id handed out
    // above, whether or not the prefix is used.
    EXPECT_EQ(id, gensym("obj-2"));
    // Ids keep coming (a cut prefix would repeat one id for ever).
    box();
    box();
    EXPECT_EQ(jpatcher_get_count(p), 2);
}

TEST_F(Names, AnUnlinkedBoxIsNoLongerFoundByItsCachedId) {
    t_jbox *b = box();
    // Unlinking does not free the box, and its id symbol is kept here for the lookups before and
    // after.
    symbol *id = b->b_id;
    ASSERT_EQ(jpatcher_getboxfromid(p, id), b);  // now cached
    jpatcher_unlinkbox(p, b);
    // The first lookup left a cached answer. It must be dropped when the box is unlinked, or the
    // patcher would go on returning a box it no longer holds.
    EXPECT_EQ(jpatcher_getboxfromid(p, id), nullptr);
    jpatcher_linkbox(p, b);
    // The box comes back under its old id, so linking it again makes it findable without a new
    // one.
    EXPECT_EQ(jpatcher_getboxfromid(p, id), b);
}

// --- Name paths ------------------------------------------------------------------------------------

std::vector<std::string> split(const char *path) {
    // The pointer starts as null and stays null when the path gives no elements, so it tells
    // whether there is an array to free. On an error the count is -1 and the loop does not run.
    symbol **elements = nullptr;
    const long n = jpatcher_namepath_symarray_new(gensym(path), &elements);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) out.push_back(elements[i]->name);
    if (elements) {
        // The array holds one entry more than the count, a closing null, so it can also be walked
        // without the count.
        EXPECT_EQ(elements[n], nullptr);
        sysmem_freeptr(elements);
    }
    return out;
}

TEST_F(Names, PathsSplitAtRunsOfSeparators) {
    // One, two or three colons in a row count as a single separator. A run at the start stands for
    // the element "global", a run at the end adds nothing, and the empty path has no elements.
    const struct {
        const char *path;
        std::vector<std::string> elements;
    } cases[] = {
        {"::", {"global"}},
        {"a::", {"a"}},
        {"a::b", {"a", "b"}},
        {"a:b", {"a", "b"}},
        {"a:::b", {"a", "b"}},
        {"::lfo::freq", {"global", "lfo", "freq"}},
        {"", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(split(c.path), c.elements) << c.path;

    const std::string longest(2047, 'e');
    // The limit is for one element, not the whole path: this path is 3 + 2,047 = 2,050 characters
    // long and still splits. One more character in the last element makes the call fail.
    EXPECT_EQ(split(("a::" + longest).c_str()), (std::vector<std::string>{"a", longest}));
    symbol **elements = nullptr;
    long n = 0;
    const std::string posted =
        posts_of([&] { n = jpatcher_namepath_symarray_new(gensym(("a::" + longest + "e").c_str()), &elements); });
    // A failure is told apart from an empty path by the count, -1 against 0. No array is handed
    // out in either case.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(elements, nullptr);
    EXPECT_THAT(posted, HasSubstr("too long"));
}

TEST_F(Names, ADottedNumberSelectsAPolyInstanceUnlessABoxHasTheWholeName) {
    t_jbox *voice = box("poly~ 3");
    name(voice, "voice");
    object *instance = nullptr;
    EXPECT_EQ(jpatcher_getnamedbox_ex(p, gensym("voice.3"), &instance), voice);
    // Instances are counted from 1 in a name but from 0 by sub_of, so "voice.3" is sub_of(voice,
    // 2).
    EXPECT_EQ(instance, sub_of(voice, 2));
    t_jbox *whole = box();
    name(whole, "voice.2");
    // A box with the whole name wins over the second instance of "voice". The instance pointer is
    // set back to null, so nothing is left in it from the lookup above.
    EXPECT_EQ(jpatcher_getnamedbox_ex(p, gensym("voice.2"), &instance), whole);
    EXPECT_EQ(instance, nullptr);
    // Numbers below 1 select no instance. Such a name is looked up only as a whole, and no box has
    // it.
    for (const char *only_whole : {"voice.0", "voice.-1"})
        EXPECT_EQ(jpatcher_getnamedbox_ex(p, gensym(only_whole), &instance), nullptr) << only_whole;
    // By id, an instance that does not exist finds nothing.
    const std::string id = voice->b_id->name;
    EXPECT_EQ(jpatcher_getboxfromid_ex(p, gensym((id + ".3").c_str()), &instance), voice);
    EXPECT_EQ(instance, sub_of(voice, 2));
    // The object has three instances, so number 4 is a miss. The box itself is not returned in
    // place of the instance that is not there.
    EXPECT_EQ(jpatcher_getboxfromid_ex(p, gensym((id + ".4").c_str()), &instance), nullptr);
    // A path through an instance ends in the instance.
    t_jbox *inner = box_in(sub_of(voice, 0), "pt.pass");
    name(inner, "env");
    object *out = nullptr;
    EXPECT_EQ(jpatcher_resolvebox_ex(p, gensym("voice.1::env"), nullptr, &out), inner);
    EXPECT_EQ(out, sub_of(voice, 0));
    EXPECT_EQ(jpatcher_resolvebox_ex(p, gensym("voice.2::env"), nullptr, &out), nullptr);  // the box voice.2
}

TEST_F(Names, TheLastElementNamesAnAttributeOnlyWhenNoBoxTakesIt) {
    // The box holds an object with a "gain" attribute and no patcher inside, so "gain" cannot be
    // the name of a box in it.
    t_jbox *plain = box("pt.gain");
    name(plain, "sub");
    symbol *attr = nullptr;
    object *out = nullptr;
    // The box is returned and the leftover element comes back in attr. The third result is the
    // patcher that holds the box.
    EXPECT_EQ(jpatcher_resolvebox_ex(p, gensym("sub::gain"), &attr, &out), plain);
    EXPECT_EQ(attr, gensym("gain"));
    EXPECT_EQ(out, p);

    t_jbox *holder = box("pt.sub");
    name(holder, "sub2");
    object *inside = sub_of(holder);
    t_jbox *gain = box_in(inside, "pt.pass");
    name(gain, "gain");
    // Here a box named "gain" exists inside, and it takes the last element. Null in attr tells the
    // caller that the path ended at a box; the old value from the call above must not stay there.
    EXPECT_EQ(jpatcher_resolvebox_ex(p, gensym("sub2::gain"), &attr, &out), gain);
    EXPECT_EQ(attr, nullptr);
    EXPECT_EQ(out, inside);
    // This call goes one step further than the box and returns the object inside it.
    EXPECT_EQ(jpatcher_resolveobj(p, gensym("sub2::gain"), &attr), gain->b_firstin);

    // Patchers: by a box, by parent, by a global name; misses give null.
    EXPECT_EQ(jpatcher_resolvepatcher(p, gensym("sub2")), inside);
    EXPECT_EQ(jpatcher_resolvepatcher(inside, gensym("parent")), p);
    EXPECT_EQ(jpatcher_resolvebox(inside, gensym("parent::sub"), &attr), plain);
    object_attr_setsym(inside, gensym("globalpatchername"), gensym("names_test_mark"));
    // A path that starts with separators does not start at the given patcher: its next element is
    // a global patcher name, here the one just set on the inner patcher.
    EXPECT_EQ(jpatcher_resolvepatcher(p, gensym("::names_test_mark")), inside);
    EXPECT_EQ(jpatcher_resolvebox(p, gensym("::names_test_mark::gain"), &attr), gain);
    EXPECT_EQ(jpatcher_resolvebox(p, gensym("::no_such_mark::gain"), &attr), nullptr);
    EXPECT_EQ(jpatcher_resolvebox(p, gensym("sub2::nothing"), &attr), nullptr);
    // The outer patcher has no parent, so the path leads nowhere, although a box named "sub"
    // exists in this very patcher.
    EXPECT_EQ(jpatcher_resolvebox(p, gensym("parent::sub"), &attr), nullptr);
    // A global name reaches beyond one patcher, so the test takes it back.
    object_attr_setsym(inside, gensym("globalpatchername"), gensym(""));
}

// --- Box paths and monikers ----------------------------------------------------------------------

TEST_F(Names, ABoxPathListsTheHoldingIdsOutermostFirst) {
    // The ids are fixed by hand so that the expected paths can be written out.
    t_jbox *holder = box_in(p, "pt.sub", "obj-7");
    t_jbox *inner = box_in(sub_of(holder), "pt.pass", "obj-3");
    EXPECT_EQ(jbox_get_boxpath(inner), gensym("obj-7::obj-3"));
    // The top patcher adds no element of its own, so the path of a box directly in it is just that
    // box's id.
    EXPECT_EQ(jbox_get_boxpath(holder), gensym("obj-7"));
    EXPECT_EQ(jpatcher_resolvebox_boxpath(p, gensym("obj-7::obj-3")), inner);
    EXPECT_EQ(jpatcher_resolveobj_boxpath(p, gensym("obj-7::obj-3")), inner->b_firstin);
    // Both kinds of miss give null: a last id that the inner patcher does not have, and a first id
    // that the outer one does not have.
    EXPECT_EQ(jpatcher_resolvebox_boxpath(p, gensym("obj-7::obj-4")), nullptr);
    EXPECT_EQ(jpatcher_resolvebox_boxpath(p, gensym("obj-8::obj-3")), nullptr);
}

TEST_F(Names, ABoxPathStopsBeforeAnIdThatWouldPassItsLength) {
    const std::string innerid(1024, 'i');
    // The limit is 2,047 characters. An outer id of 1,021 gives 1,021 + 2 + 1,024 = 2,047 and
    // fits. With 1,022 it would be 2,048, so the outer id is left out whole rather than cut, and
    // the path holds the inner id alone.
    for (size_t outer : {1021u, 1022u}) {
        t_jbox *holder = box_in(p, "pt.sub", std::string(outer, 'o'));
        t_jbox *inner = box_in(sub_of(holder), "pt.pass", innerid);
        const std::string path = jbox_get_boxpath(inner)->name;
        if (outer == 1021u)
            EXPECT_EQ(path, std::string(outer, 'o') + "::" + innerid);  // 2,047 characters
        else
            EXPECT_EQ(path, innerid);
        object_free(holder);
    }
}

TEST_F(Names, MonikersNameBoxesCordsObjectsAndPatchers) {
    t_jbox *a = box(), *b = box();
    t_jpatchline *cord = connect(p, a, 0, b, 1);
    ASSERT_NE(cord, nullptr);
    // Each call makes a new moniker that the caller must free. Two made for the same cord are
    // different objects, yet they compare as equal because their contents agree.
    auto *m1 = reinterpret_cast<object *>(jpatcher_monikerforobject(p, &cord->ob));
    auto *m2 = reinterpret_cast<object *>(jpatcher_monikerforobject(p, &cord->ob));
    EXPECT_EQ(jpatcher_comparemonikers(p, m1, m2), 1);
    EXPECT_EQ(jpatcher_objectformoniker(p, m1), &cord->ob);
    // Without "outletnum" a cord moniker equals nothing but itself.
    dictionary_deleteentry(reinterpret_cast<t_dictionary *>(m1), gensym("outletnum"));
    // The answer must be the same whichever of the two comes first. Compared with itself the
    // incomplete moniker is still equal, as no content is needed for that.
    EXPECT_EQ(jpatcher_comparemonikers(p, m1, m2), 0);
    EXPECT_EQ(jpatcher_comparemonikers(p, m2, m1), 0);
    EXPECT_EQ(jpatcher_comparemonikers(p, m1, m1), 1);
    EXPECT_EQ(jpatcher_comparemonikers(p, m1, nullptr), 0);

    // A box, the object it holds, the patcher.
    auto *mb = reinterpret_cast<object *>(jpatcher_monikerforobject(p, &a->b_ob));
    auto *mo = reinterpret_cast<object *>(jpatcher_monikerforobject(p, a->b_firstin));
    auto *mp = reinterpret_cast<object *>(jpatcher_monikerforobject(p, p));
    EXPECT_EQ(jpatcher_objectformoniker(p, mb), &a->b_ob);
    EXPECT_EQ(jpatcher_objectformoniker(p, mo), a->b_firstin);
    EXPECT_EQ(jpatcher_objectformoniker(p, mp), p);
    // Equality looks at the id alone, so the box and the object in it count as equal, although the
    // two monikers lead back to different objects.
    EXPECT_EQ(jpatcher_comparemonikers(p, mb, mo), 1);  // the same id
    EXPECT_EQ(jpatcher_comparemonikers(p, mb, m2), 0);
    // An object outside the patcher has no moniker. In the other direction, an object that is not
    // a moniker is handed back unchanged, so callers may pass either.
    probe *stranger = make_probe(3);
    EXPECT_EQ(jpatcher_monikerforobject(p, &stranger->ob), nullptr);
    EXPECT_EQ(jpatcher_objectformoniker(p, &stranger->ob), &stranger->ob);

    // One box named by moniker, by id and by pointer is one box.
    atom byname[3];
    atom_setobj(byname, mb);
    atom_setsym(byname + 1, a->b_id);
    atom_setobj(byname + 2, &a->b_ob);
    for (atom &at : byname) EXPECT_EQ(jpatcher_boxfromatom(p, &at), &a->b_ob);
    atom other;
    atom_setobj(&other, mo);
    EXPECT_EQ(jpatcher_compareboxatoms(p, byname, &other), 1);
    EXPECT_EQ(jpatcher_compareboxatoms(p, byname + 1, byname + 1), 1);
    // Although boxfromatom finds the same box for both atoms, the comparison does not match an id
    // with a pointer. Resolve atoms of different kinds first when the question is whether they
    // mean one box.
    EXPECT_EQ(jpatcher_compareboxatoms(p, byname + 1, byname + 2), 0);
    atom number;
    atom_setlong(&number, 3);
    EXPECT_EQ(jpatcher_boxfromatom(p, &number), nullptr);

    // A moniker outlives the box: it finds nothing once the box is gone.
    object_free(a);
    EXPECT_EQ(jpatcher_objectformoniker(p, mb), nullptr);
    // Freeing the box took its cord with it, so the cord's complete moniker finds nothing either.
    // The monikers hold no claim on what they name, and the test still has to free all five.
    EXPECT_EQ(jpatcher_objectformoniker(p, m2), nullptr);
    for (object *m : {m1, m2, mb, mo, mp}) object_free(m);
    object_free(stranger);
}

// --- Drawing order ---------------------------------------------------------------------------------

std::vector<t_jbox *> order(object *p) {
    // Index 0 is the box at the back, and the last index is the one in front. Read the expected
    // lists below from left to right as back to front.
    std::vector<t_jbox *> out;
    for (long i = 0; i < jpatcher_get_count(p); ++i) out.push_back(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, i)));
    return out;
}

TEST_F(Names, TheBackgroundLayerStaysBehindTheOtherBoxes) {
    t_jbox *f1 = box(), *f2 = box(), *g1 = box(), *g2 = box();
    object_attr_setlong(g1, gensym("background"), 1);
    object_attr_setlong(g2, gensym("background"), 1);
    ASSERT_THAT(order(p), ElementsAre(g2, g1, f2, f1));
    EXPECT_EQ(object_attr_getlong(p, gensym("bgcount")), 2);
    EXPECT_EQ(object_attr_getlong(p, gensym("fgcount")), 2);

    // The front means the front of the box's own layer: g2 passes g1 but stays behind f2 and f1.
    // In the same way f1, sent to the back, stops in front of the background boxes.
    EXPECT_EQ(jbox_bringtofront(g2), 0);
    EXPECT_THAT(order(p), ElementsAre(g1, g2, f2, f1));
    EXPECT_EQ(jbox_sendtoback(f1), 0);
    EXPECT_THAT(order(p), ElementsAre(g1, g2, f1, f2));
    EXPECT_EQ(jbox_bringforward(g1), 0);
    EXPECT_THAT(order(p), ElementsAre(g2, g1, f1, f2));
    EXPECT_EQ(jbox_bringforward(g1), 0);  // the top of its layer: no move
    EXPECT_THAT(order(p), ElementsAre(g2, g1, f1, f2));
    EXPECT_EQ(jbox_sendbackward(f1), 0);  // the bottom of its layer: no move
    EXPECT_THAT(order(p), ElementsAre(g2, g1, f1, f2));

    // The order is now g2, g1, f1, f2. Box g1 cannot move forward even though two boxes lie in
    // front of it, because they belong to the other layer; f1 cannot move backward for the same
    // reason.
    const struct {
        t_jbox *b;
        long forward, backward;
    } can[] = {{g2, 1, 0}, {g1, 0, 1}, {f1, 1, 0}, {f2, 0, 1}};
    for (const auto &c : can) {
        EXPECT_EQ(jbox_canmoveforward(c.b), c.forward);
        EXPECT_EQ(jbox_canmovebackward(c.b), c.backward);
    }

    const long zorders = count_notes("zorder");
    // At the very back of the patcher the call returns -1, while f1 at the back of its layer got 0
    // above. No view may be told of a new order when nothing has moved.
    EXPECT_EQ(jbox_sendbackward(g2), -1);
    EXPECT_EQ(count_notes("zorder"), zorders);

    // These calls work on the plain list and do not respect the layers: f2 lands directly in front
    // of g2, between the two background boxes.
    EXPECT_EQ(jbox_orderafter(f2, g2), 0);
    EXPECT_THAT(order(p), ElementsAre(g2, f2, g1, f1));
    EXPECT_EQ(jbox_orderbefore(f2, f1), 0);
    EXPECT_THAT(order(p), ElementsAre(g2, g1, f2, f1));
    // Box f1 is last in the list, so it cannot go up and the call returns -1. One step down swaps
    // it with f2.
    EXPECT_EQ(jbox_orderincrement(f1), -1);
    EXPECT_EQ(jbox_orderdecrement(f1), 0);
    EXPECT_THAT(order(p), ElementsAre(g2, g1, f1, f2));
    object *q = make_patcher();
    t_jbox *elsewhere = box_in(q, "pt.pass");
    // Boxes of different patchers have no order between them, so the request is refused.
    EXPECT_EQ(jbox_orderafter(f1, elsewhere), -1);
    object_free(q);
}

// --- Colour, fonts, presentation, summary -----------------------------------------------------

std::vector<double> color_of(t_jbox *b) { return {b->b_color.red, b->b_color.green, b->b_color.blue, b->b_color.alpha}; }

TEST_F(Names, TheLegacyColourMessageClampsWhereTheAttributeFallsBackToWhite) {
    t_jbox *b = ui();
    ASSERT_NE(b, nullptr);
    // The same number is given twice, first as an attribute and then as a message. Both are called
    // "color" but they treat a number outside the palette differently.
    object_attr_setlong(b, gensym("color"), 17);
    EXPECT_THAT(color_of(b), ElementsAre(1., 1., 1., 1.));
    atom a[4];
    atom_setlong(a, 17);
    object_method_typed(b, gensym("color"), 1, a, nullptr);
    EXPECT_THAT(color_of(b), ElementsAre(255 / 255., 138 / 255., 215 / 255., 1.));
    atom_setlong(a, 0);
    object_method_typed(b, gensym("color"), 1, a, nullptr);
    EXPECT_THAT(color_of(b), ElementsAre(1., 1., 1., 1.));
    // Components above 1 are 0-255; alpha as given; two atoms do nothing.
    atom_setlong(a, 255);
    // The value 0.5 is not above 1 and is taken as it is, while 255 becomes 255 / 255 = 1 and 51
    // becomes 51 / 255 = 0.2. The two scales may be mixed in one message.
    atom_setfloat(a + 1, 0.5);
    atom_setlong(a + 2, 51);
    atom_setfloat(a + 3, 0.25);
    object_method_typed(b, gensym("color"), 4, a, nullptr);
    EXPECT_THAT(color_of(b), ElementsAre(1., 0.5, 0.2, 0.25));
    object_method_typed(b, gensym("color"), 2, a, nullptr);
    EXPECT_THAT(color_of(b), ElementsAre(1., 0.5, 0.2, 0.25));
}

TEST_F(Names, FontFacesSizesAndJustification) {
    t_jbox *b = ui();
    ASSERT_NE(b, nullptr);
    // Bold is 1 and italic is 2, so both together give 3. The unknown name comes last, after
    // "bold", to show that it resets the face to 0 instead of leaving the old one.
    const struct {
        const char *face;
        long expected;
    } faces[] = {{"bold_italic", 3}, {"italic", 2}, {"bold", 1}, {"heavy", 0}};
    for (const auto &f : faces) {
        object_attr_setsym(b, gensym("fontface"), gensym(f.face));
        EXPECT_EQ(b->b_fontface, f.expected) << f.face;
    }
    object_attr_setlong(b, gensym("fontface"), 2);
    object_attr_setfloat(b, gensym("fontface"), 1.0);  // a float is ignored
    EXPECT_EQ(b->b_fontface, 2);

    // The sizes are checked for a patcher of file version 1 only. There 2 is raised to the
    // smallest size, 4, and 13 is stored unchanged.
    ASSERT_EQ(object_attr_getlong(p, gensym("fileversion")), 1);
    object_attr_setfloat(b, gensym("fontsize"), 2);
    EXPECT_EQ(b->b_fontsize, 4.0);
    object_attr_setfloat(b, gensym("fontsize"), 13);
    EXPECT_EQ(b->b_fontsize, 13.0);
    object_attr_setsym(b, gensym("fontname"), gensym("Mono"));
    EXPECT_EQ(b->b_fontname, gensym("Mono"));

    for (long j : {2L, 1L, 0L, 7L, -1L}) {
        jbox_settextjustification(b, j);
        // Only 1 and 2 are stored as given. Values outside the range, such as 7 and -1, become 0.
        EXPECT_EQ(b->b_textjustification, (j == 1 || j == 2) ? j : 0);
    }
}

TEST_F(Names, PresentationCopiesThePatchingRectangleAndClearsIt) {
    t_jbox *b = ui();
    ASSERT_NE(b, nullptr);
    const long before = count_notes("presentation");
    object_attr_setlong(b, gensym("presentation"), 1);
    EXPECT_EQ(b->b_presentation_rect.x, 10);
    EXPECT_EQ(b->b_presentation_rect.y, 10);
    EXPECT_EQ(b->b_presentation_rect.width, 50);
    EXPECT_EQ(b->b_presentation_rect.height, 20);
    object_attr_setlong(b, gensym("presentation"), 5);  // still on: nothing
    // Views hear one note for each real change. Switching on adds one, setting 5 while it is on
    // adds none, and switching off adds the second.
    EXPECT_EQ(count_notes("presentation"), before + 1);
    object_attr_setlong(b, gensym("presentation"), 0);
    EXPECT_EQ(b->b_presentation_rect.x, 0);
    EXPECT_EQ(b->b_presentation_rect.y, 0);
    EXPECT_EQ(b->b_presentation_rect.width, 0);
    EXPECT_EQ(b->b_presentation_rect.height, 0);
    EXPECT_EQ(count_notes("presentation"), before + 2);
}

// The string handed out belongs to the caller, so its text is copied before it is freed. The
// "(none)" stands for a null result and shows up as readable text when a check fails.
std::string summary(t_jbox *b) {
    t_string *s = nullptr;
    jbox_summary(b, &s);
    if (!s) return "(none)";
    std::string out = string_getptr(s);
    object_free(s);
    return out;
}

TEST_F(Names, TheSummaryNamesTheClassTheNameAndTheText) {
    t_jbox *b = box("pt.pass 1 2");
    // A plain object box is described by its text, a user-interface box by its class name. The
    // scripting name follows in brackets only when there is one.
    EXPECT_EQ(summary(b), "pt.pass 1 2");
    name(b, "osc");
    EXPECT_EQ(summary(b), "pt.pass 1 2 (osc)");
    t_jbox *u = ui();
    EXPECT_EQ(summary(u), "pt.ui");
    name(u, "knob");
    EXPECT_EQ(summary(u), "pt.ui (knob)");
}

// --- The script painter -------------------------------------------------------------------------

struct painter_object {
    // The object header must be the first field, since pointers to this struct and to the object
    // are used for each other.
    object ob;
    symbol *filename;
};
// The constructors, methods and the free function below all append to this one log, so it records
// the order of calls across both classes. It lives for the whole process, which is why the test
// clears it first.
std::vector<std::string> &painter_log() {
    static std::vector<std::string> log;
    return log;
}
void painter_resetbox(painter_object *x) { painter_log().push_back(std::string("resetbox ") + x->filename->name); }
// This entry must be missing from the list the test expects: it would show that a box had freed a
// painter.
void painter_free(painter_object *x) { painter_log().push_back(std::string("free ") + x->filename->name); }
qorclass *painter_class();
void *painter_new(symbol *, long argc, atom *argv) {
    // The constructor needs two atoms: the box, and the symbol with the file name. With fewer it
    // creates nothing.
    if (argc < 2) return nullptr;
    auto *x = static_cast<painter_object *>(object_alloc(painter_class()));
    x->filename = atom_getsym(argv + 1);
    object_obex_store(atom_getobj(argv), gensym("jspainter"), &x->ob);  // it stores itself
    painter_log().push_back(std::string("new ") + x->filename->name);
    return x;
}
qorclass *painter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("jspainter", as_method(painter_new), as_method(painter_free), sizeof(painter_object),
                                nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("filename", gensym("symbol"), 0, nullptr, nullptr, offsetof(painter_object, filename)));
        class_addmethod(k, as_method(painter_resetbox), "resetbox", ARG_NONE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
void *js_new(symbol *, long, atom *);
qorclass *js_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("js", as_method(js_new), nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
void *js_new(symbol *, long, atom *) {
    // The line depends on whether "#B" is bound at this very moment, so the log shows in what
    // state the engine is started.
    painter_log().push_back(gensym("#B")->binding ? "js with a box" : "js");
    return object_alloc(js_class());
}

TEST_F(Names, TheScriptPainterIsReplacedAndTheEngineStartedOnce) {
    // Both classes must be registered before the attribute is set, because setting it creates
    // objects of them by name.
    painter_class();
    js_class();
    t_jbox *b = ui();
    ASSERT_NE(b, nullptr);
    painter_log().clear();
    // A box is bound on purpose. The log is still expected to read "js" and not "js with a box",
    // so the binding must be hidden while the engine starts.
    gensym("#B")->binding = b;
    object_attr_setsym(b, gensym("jspainterfile"), gensym("knob.js"));
    gensym("#B")->binding = nullptr;
    EXPECT_EQ(object_attr_getsym(b, gensym("jspainterfile")), gensym("knob.js"));
    object *first = nullptr;
    // The pointer is kept now, because the next file name puts another painter in its place and
    // the box then no longer leads to this one.
    object_obex_lookup(b, gensym("jspainter"), &first);
    object_attr_setsym(b, gensym("jspainterfile"), gensym("dial.js"));
    EXPECT_EQ(object_attr_getsym(b, gensym("jspainterfile")), gensym("dial.js"));
    object *painter = nullptr;
    object_obex_lookup(b, gensym("jspainter"), &painter);
    object_attr_setsym(b, gensym("jspainterfile"), gensym(""));
    EXPECT_EQ(object_attr_getsym(b, gensym("jspainterfile")), gensym(""));
    // The engine appears once, before the first painter. Each painter is created and then reset,
    // in that order, and the empty file name adds no entry. No "free" line appears, although one
    // painter was replaced and the other removed.
    EXPECT_THAT(painter_log(), ElementsAre("js", "new knob.js", "resetbox knob.js", "new dial.js", "resetbox dial.js"));
    // Removed from the box, they are no longer the box's to free.
    object_free(first);
    object_free(painter);
}

}  // namespace
