// The errors kept for a patcher window's message bar, and the preset slots a
// legacy patcher's "append" lines fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher/documents/preset_contents.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "qor/qor.h"

namespace {

using qor::test::L;
using qor::test::make_patcher;
using qor::test::make_view;
using qor::test::posts_of;

// Yields a symbol, while L from the atom builders yields an atom; the two are not interchangeable
// in argument lists.
symbol *S(const char *s) { return gensym(s); }

// An owner or application receiver that records what it is told.
struct listener {
    // First in the struct, so that a listener * and its object * are the same address.
    object ob;
    // Borrowed from the test, whose vector has to outlive any message the listener may still get.
    std::vector<std::string> *heard;
};
void listener_dismissed(listener *x, long param) { x->heard->push_back("errordismissed " + std::to_string(param)); }
// Catches messages that have no method of their own, noting the selector and the number of
// arguments, as in "savesingletonspref 0".
void listener_anything(listener *x, symbol *s, long argc, atom *) {
    x->heard->push_back(std::string(s->name) + " " + std::to_string(argc));
}
qorclass *listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("oe_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, qor::test::as_method(listener_dismissed), "errordismissed", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(listener_anything), "anything", ARG_ATOMS, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
// The receiver belongs to the test, which frees it after the last object that may still send it a
// message.
listener *make_listener(std::vector<std::string> *heard) {
    auto *x = static_cast<listener *>(object_alloc(listener_class()));
    x->heard = heard;
    return x;
}

// Gives "-" when there is no error at the index and "(null)" when there is one without text, so a
// failed comparison shows which it was. Results that are not wanted are passed as null.
std::string message_at(object *p, long index) {
    symbol *m = nullptr;
    if (jpatcher_get_obtrusiveerror(p, index, nullptr, &m, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) return "-";
    return m ? m->name : "(null)";
}

struct ObtrusiveErrors : ::testing::Test {
    static void SetUpTestSuite() { qor::test::install_patcher_standins(); }
    // Views are not the patcher's: freed after the test's patchers.
    std::vector<object *> views;
    // emplace_back returns the new element, so the view is stored for TearDown and handed to the
    // test in one step.
    object *window(object *p) { return views.emplace_back(make_view(p)); }
    void TearDown() override {
        for (object *v : views) object_free(v);
    }
};

TEST_F(ObtrusiveErrors, TheSameTextShowsOnceUntilItIsDismissed) {
    object *p = make_patcher();
    object *view = window(p);
    jpatcher_error_obtrusive(p, nullptr, "oops", nullptr, nullptr, nullptr);
    jpatcher_error_obtrusive(p, nullptr, "oops", nullptr, nullptr, nullptr);
    jpatcher_error_obtrusive(p, nullptr, "other", "Fix", "https://example.org", S("oe_other"));
    // Three calls leave two errors, because the second "oops" repeats a text that is still
    // showing.
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 2);
    EXPECT_EQ(message_at(p, 0), "oops");
    symbol *link = nullptr, *target = nullptr, *id = nullptr;
    EXPECT_EQ(jpatcher_get_obtrusiveerror(p, 1, nullptr, nullptr, nullptr, nullptr, &link, &target, &id), 0);
    EXPECT_EQ(link, S("Fix"));
    EXPECT_EQ(target, S("https://example.org"));
    EXPECT_EQ(id, S("oe_other"));
    // Indexes run from 0, so with two errors 2 is already past the end and gives -1.
    EXPECT_EQ(jpatcher_get_obtrusiveerror(p, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);

    jpatcher_clear_obtrusiveerror(p, 0);
    // Clearing the first moves the rest down by one.
    EXPECT_EQ(message_at(p, 0), "other");
    jpatcher_error_obtrusive(p, nullptr, "oops", nullptr, nullptr, nullptr);
    // Once dismissed, the same text counts as new and is added again, behind "other".
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 2);
    EXPECT_EQ(jpatcher_clear_obtrusiveerror_matching_dontshowid(p, S("oe_other")), 0);
    // The first call removed the error with this id, so nothing is left to match and the result is
    // -1.
    EXPECT_EQ(jpatcher_clear_obtrusiveerror_matching_dontshowid(p, S("oe_other")), -1);
    EXPECT_EQ(message_at(p, 0), "oops");

    // The view heard about each change.
    long told = 0;
    for (const qor::test::view_note &n : qor::test::notes_of(view)) told += n.selector == "obtrusiveerror";
    // Five changes took place: two errors added, one cleared, one added again and one cleared by
    // its id. The repeated "oops" and the failed clear changed nothing, hence a lower bound and
    // not an exact count.
    EXPECT_GE(told, 5);
    object_free(p);
}

TEST_F(ObtrusiveErrors, ASubpatcherWithoutAWindowOfItsOwnUsesTheNearestAncestorsWindow) {
    object *top = make_patcher();
    window(top);
    void *before = S("#P")->binding;
    // A new patcher takes its parent from "#P", so rebinding it between the calls builds the chain
    // top, sub, subsub. The old binding is put back afterwards.
    S("#P")->binding = top;
    object *sub = make_patcher({L(0), L(0), L(100), L(100)});
    S("#P")->binding = sub;
    object *subsub = make_patcher({L(0), L(0), L(100), L(100)});
    S("#P")->binding = before;
    ASSERT_EQ(object_attr_getobj(subsub, S("parentpatcher")), sub);

    // Neither subsub nor sub has a view yet, so the error climbs two levels and is kept by top
    // alone.
    jpatcher_error_obtrusive(subsub, nullptr, "deep", nullptr, nullptr, nullptr);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(subsub), 0);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(sub), 0);
    EXPECT_EQ(message_at(top, 0), "deep");

    window(sub);
    // With a view on sub the climb ends there, and top still has only "deep".
    jpatcher_error_obtrusive(subsub, nullptr, "middle", nullptr, nullptr, nullptr);
    EXPECT_EQ(message_at(sub, 0), "middle");
    EXPECT_EQ(jpatcher_obtrusiveerror_count(top), 1);
    object_free(subsub);
    object_free(sub);
    object_free(top);
}

TEST_F(ObtrusiveErrors, OwnersHearEachDismissalOnceAndFreedObjectsWithdrawTheirErrors) {
    std::vector<std::string> heard;
    listener *owner = make_listener(&heard);
    object *p = make_patcher();
    window(p);
    jpatcher_error_obtrusive_owner(p, nullptr, "owned", &owner->ob, 42, nullptr, nullptr, nullptr);
    jpatcher_clear_obtrusiveerror(p, 0);
    // The error is already gone, so this finds nothing and the owner is not told a second time.
    jpatcher_clear_obtrusiveerror(p, 0);
    EXPECT_EQ(heard, std::vector<std::string>{"errordismissed 42"});

    object *culprit = &qor::test::make_probe(7)->ob;
    jpatcher_error_obtrusive_owner(p, culprit, "about a probe", &owner->ob, 5, nullptr, nullptr, nullptr);
    object *out = nullptr, *told = nullptr;
    long param = 0;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, &out, nullptr, &told, &param, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(out, culprit);
    EXPECT_EQ(told, &owner->ob);
    EXPECT_EQ(param, 5);
    object_free(culprit);
    // Freeing the object an error is about removes the error, so the list never hands out a
    // pointer to a freed object.
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);

    // An owner freed first is not told; the patcher's own freeing tells the rest.
    jpatcher_error_obtrusive_owner(p, nullptr, "kept", &owner->ob, 6, nullptr, nullptr, nullptr);
    // Empties the log so that the next check does not depend on what the owner heard when the
    // probe was freed.
    heard.clear();
    object_free(p);
    EXPECT_EQ(heard, std::vector<std::string>{"errordismissed 6"});
    // Freed after the patcher, whose own freeing still sends it a message.
    object_free(owner);
}

TEST_F(ObtrusiveErrors, AnObjectsObtrusiveErrorGoesToItsPatcher) {
    object *p = make_patcher();
    window(p);
    object *x = &qor::test::make_probe(8)->ob;
    object_obex_storeflags(x, S("#P"), p, OWNFLAG_KEEP);  // as a box's object holds its patcher
    // The text is formatted as printf does, so "bad %d" with 3 is stored as "bad 3".
    qorcore_object_error_obtrusive(x, "bad %d", 3);
    EXPECT_EQ(message_at(p, 0), "bad 3");
    object_free(x);
    object_free(p);
}

TEST_F(ObtrusiveErrors, WithoutAPatcherTheErrorStillReachesTheConsole) {
    // A probe is no patcher and has no window to show the error in, which leaves the console as
    // the only place for it.
    object *not_a_patcher = &qor::test::make_probe(10)->ob;
    EXPECT_EQ(posts_of([&] { jpatcher_error_obtrusive(not_a_patcher, nullptr, "lonely", nullptr, nullptr, nullptr); }),
              "error: lonely\n");
    object_free(not_a_patcher);
}

TEST_F(ObtrusiveErrors, LinksRunOnlyTheApplicationsOwnCommands) {
    std::vector<std::string> heard;
    listener *app = make_listener(&heard);
    void *before = S("qor")->binding;
    // Commands go to whatever object "qor" is bound to, so the listener takes the application's
    // place until the binding is restored.
    S("qor")->binding = app;
    // The prefix alone names no command, so nothing is sent.
    jpatcher_obtrusiveerror_linkclicked(nullptr, "Save", "qor:");
    jpatcher_obtrusiveerror_linkclicked(nullptr, "Site", "https://example.org");
    jpatcher_obtrusiveerror_linkclicked(nullptr, "Save", "qor:savesingletonspref");
    const std::string posted = posts_of([] { jpatcher_obtrusiveerror_linkclicked(nullptr, "Quit", "qor:quit now"); });
    S("qor")->binding = before;
    // Of the four links only one reaches the application: the empty command, the web address and
    // "quit now" are not passed on, and the last is reported on the console.
    EXPECT_EQ(heard, std::vector<std::string>{"savesingletonspref 0"});
    EXPECT_NE(posted.find("quit"), std::string::npos);
    object_free(app);
}

// --- Legacy preset slots -------------------------------------------------------------------

using qor::patcher::t_preobj;
using qor::patcher::t_vpreset;

// Slots are numbered from 1 and list places from 0, so slot 3 is at index 2.
t_preobj *slot(t_vpreset *v, long n) { return static_cast<t_preobj *>(linklist_getindex(v->slots, n - 1)); }

// Reads each atom as a number, so it suits only contents made of longs. The atoms stay with the
// array and are not freed here.
std::vector<t_atom_long> contents(t_preobj *p) {
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(p->contents, &ac, &av);
    std::vector<t_atom_long> out;
    for (long i = 0; i < ac; ++i) out.push_back(atom_getlong(av + i));
    return out;
}

TEST(LegacyPresets, AppendMakesTheMissingSlotsAndAppendsToAFilledOne) {
    t_vpreset *v = vpreset_new(0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(S("#X")->binding, v);
    // The line holds the slot number 3, the slot byte 0, then the contents 10 and 11.
    atom line[] = {L(3), L(0), L(10), L(11)};
    vpreset_append(v, S("append"), 4, line);
    ASSERT_EQ(linklist_getsize(v->slots), 3);
    // Slots 1 and 2 are made only to fill the places before 3, and stay marked as unused.
    EXPECT_EQ(slot(v, 1)->used, 0);
    EXPECT_EQ(slot(v, 2)->used, 0);
    EXPECT_EQ(slot(v, 3)->used, 1);
    EXPECT_EQ(contents(slot(v, 3)), (std::vector<t_atom_long>{10, 11}));
    atom more[] = {L(3), L(1), L(12)};
    vpreset_append(v, S("append"), 3, more);
    // The second line adds 12 behind the 10 and 11 already there, while its byte 1 replaces the
    // earlier 0.
    EXPECT_EQ(contents(slot(v, 3)), (std::vector<t_atom_long>{10, 11, 12}));
    EXPECT_EQ(slot(v, 3)->slotbyte, 1);

    // No slot 0, and no line from a damaged file makes billions of slots.
    for (t_atom_long n : {0LL, 4000000000LL}) {
        atom bad[] = {L(n), L(0), L(1)};
        // Both numbers are refused with a message on the console, and the list stays at 3 slots.
        EXPECT_NE(posts_of([&] { vpreset_append(v, S("append"), 3, bad); }), "") << n;
        EXPECT_EQ(linklist_getsize(v->slots), 3) << n;
    }

    object_free(v);  // with the slots: no preset took them over
    // Freeing the preset also withdraws it from "#X", so later lines cannot reach a freed object.
    EXPECT_EQ(S("#X")->binding, nullptr);
}

TEST(LegacyPresets, ARecordNamesItsObjectClassAndSelector) {
    t_preobj *p = preobj_new(nullptr, 0, nullptr);
    object *o = &qor::test::make_probe(9)->ob;
    atom args[] = {L(4), L(5)};
    preobj_append(p, o, S("set"), 2, args);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(p->contents, &ac, &av);
    // Four leading atoms (the count, the object, its class name and the selector) and the two
    // arguments make 6. The first atom holds this total, itself included, so a reader can step
    // from one record to the next.
    ASSERT_EQ(ac, 6);
    EXPECT_EQ(atom_getlong(av), 6);
    EXPECT_EQ(atom_getobj(av + 1), o);
    EXPECT_EQ(atom_getsym(av + 2), S("test_probe"));
    EXPECT_EQ(atom_getsym(av + 3), S("set"));
    // The arguments begin at place 4, so place 5 holds the second one, which is 5.
    EXPECT_EQ(atom_getlong(av + 5), 5);
    object_free(p);
    object_free(o);
}

}  // namespace
