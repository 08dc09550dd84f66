// Loadbang: the order of a pass through a patcher tree and within one
// patcher, the queue with its suspensions and freed patchers, the loading
// event contexts, the command-and-shift inhibition, freebang and closebang,
// the name announcements that wait for loadbang, and the "opened" object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "displaced_class.h"
#include "listeners.h"
#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// What the recorders heard, in order: "<message> <tag>".
std::vector<std::string> &heard_log() {
    static std::vector<std::string> log;
    return log;
}

// A recorder: answers loadbang, bang, freebang and closebang by writing the
// message and its tag; on loadbang it also notes whether a load of its
// patcher's tree is in progress.
struct recorder {
    object ob;
    symbol *tag;
};

void rec_note(recorder *x, const char *what) { heard_log().push_back(std::string(what) + " " + x->tag->name); }
void rec_loadbang(recorder *x) {
    rec_note(x, "loadbang");
    object *box = nullptr;
    object_obex_lookup(&x->ob, gensym("#B"), &box);
    if (box && jpatcher_in_toplevel_load(reinterpret_cast<t_jbox *>(box)->b_patcher)) rec_note(x, "inload");
}
void rec_bang(recorder *x) { rec_note(x, "bang"); }
void rec_freebang(recorder *x) { rec_note(x, "freebang"); }
void rec_closebang(recorder *x, symbol *s) { rec_note(x, s == gensym("closebang") ? "closebang" : "closebang?"); }

// Recorder classes under the names that decide a box's phase; a
// constructor is called with its class's name.
const char *const kRecorderNames[] = {"lb.rec", "preset", "loadmess", "patcherargs"};

void *rec_new(symbol *s, long argc, atom *argv) {
    auto *x = static_cast<recorder *>(object_alloc(class_getifloaded(gensym("box"), s, nullptr)));
    x->tag = argc > 0 ? atom_getsym(argv) : gensym("");
    return x;
}

void make_recorder_classes() {
    static const bool made = [] {
        for (const char *name : kRecorderNames) {
            // "preset" is the program's own class: the recorder takes its name.
            qor::test::displace_class("box", name);
            qorclass *k = class_new(name, as_method(rec_new), nullptr, sizeof(recorder), nullptr, ARG_ATOMS, 0);
            class_addmethod(k, as_method(rec_loadbang), "loadbang", 0);
            class_addmethod(k, as_method(rec_bang), "bang", 0);
            class_addmethod(k, as_method(rec_freebang), "freebang", 0);
            class_addmethod(k, as_method(rec_closebang), "closebang", ARG_SYM, 0);
            class_register(gensym("box"), k);
        }
        return true;
    }();
    (void)made;
}

// The keys the user holds.
struct held_keys final : input_state_interface {
    bool cmd = false, shift = false;
    short CmdPeriodDown() override { return 0; }
    short OptionKeyDown() override { return 0; }
    short ShiftKeyDown() override { return shift; }
    short CmdKeyDown() override { return cmd; }
    short AnyKeyDown() override { return cmd || shift; }
    short CurrentOptionKeysDown() override { return 0; }
    short IsKeyDown(short) override { return 0; }
    short CtrlKeyDown() override { return 0; }
    short AlphaLockDown() override { return 0; }
    short IsLeftMouseButtonDown() override { return 0; }
};

class Loadbang : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_tree_fixtures();
        loadbang_initclass();
        make_recorder_classes();
        loadbang_clearqueue();
        heard_log().clear();
    }
    void TearDown() override {
        for (object *p : patchers_) object_free(p);
        gensym("#P")->binding = nullptr;
        loadbang_clearqueue();
    }
    object *patcher() {
        patchers_.push_back(make_patcher());
        return patchers_.back();
    }
    // top holds middle, middle holds inner; each has a recorder of its name.
    void tree(object *&top, object *&middle, object *&inner) {
        top = patcher();
        make_newobj(top, "lb.rec top");
        middle = sub_of(make_newobj(top, "pt.sub"));
        make_newobj(middle, "lb.rec middle");
        inner = sub_of(make_newobj(middle, "pt.sub"));
        make_newobj(inner, "lb.rec inner");
    }
    static std::vector<object *> queue() {
        std::vector<object *> out;
        for (object *p = loadbang_queuehead(); p && out.size() < 100;
             p = static_cast<object *>(object_method(p, gensym("getnextloadbang"))))
            out.push_back(p);
        return out;
    }
    std::vector<object *> patchers_;
    console console_;
    core_table_scope scope_{&console_};
};

TEST_F(Loadbang, TheInnermostPatcherFiresFirstAndTheTopPatcherLast) {
    object *top, *middle, *inner;
    tree(top, middle, inner);
    loadbang_patcher(top);
    EXPECT_THAT(heard_log(), ElementsAre("loadbang inner", "loadbang middle", "loadbang top"));
    // The queue delivers in the same order, whatever order the patchers queued in.
    heard_log().clear();
    for (object *p : {top, middle, inner}) loadbang_queueobject(p);
    loadbang_dequeue();
    EXPECT_THAT(heard_log(), ElementsAre("loadbang inner", "inload inner", "loadbang middle", "inload middle",
                                         "loadbang top", "inload top"));
    EXPECT_TRUE(queue().empty());
}

TEST_F(Loadbang, PresetComesFirstAndTheLoadingObjectsLastWithinAPatcher) {
    object *p = patcher();
    t_jbox *lb = make_newobj(p, "loadbang");
    t_jbox *bangs = make_newobj(p, "lb.rec fromloadbang");
    connect(p, lb, 0, bangs, 0);
    make_newobj(p, "patcherargs args");
    make_newobj(p, "lb.rec a");
    make_newobj(p, "loadmess mess");
    make_newobj(p, "preset snap");
    make_newobj(p, "lb.rec b");
    loadbang_patcher(p);
    const std::vector<std::string> &log = heard_log();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0], "loadbang snap");
    EXPECT_THAT(std::vector<std::string>(log.begin() + 1, log.begin() + 4),
                UnorderedElementsAre("loadbang a", "loadbang b", "loadbang fromloadbang"));
    EXPECT_THAT(std::vector<std::string>(log.begin() + 4, log.end()),
                UnorderedElementsAre("bang fromloadbang", "loadbang args", "loadbang mess"));
}

TEST_F(Loadbang, APatcherTakesPartInEachPassOnce) {
    object *p = patcher();
    make_newobj(p, "lb.rec once");
    std::vector<heard> notes;
    listener *l = make_listener(1, &notes);
    object_attach_byptr(O(l), p);
    loadbang_patcher(p);
    object_method(p, gensym("loadbang"));  // the same pass
    EXPECT_THAT(heard_log(), ElementsAre("loadbang once"));
    EXPECT_THAT(messages(notes), ElementsAre("loadbang_parameter", "loadbang_start", "loadbang_pattr",
                                             "loadbang_internal", "loadbang_loadbang", "loadbang_end",
                                             "aftersnapshotrestore"));
    loadbang_patcher(p);  // a new pass
    EXPECT_THAT(heard_log(), ElementsAre("loadbang once", "loadbang once"));
    object_detach_byptr(O(l), p);
    object_free(O(l));
}

TEST_F(Loadbang, NestedSuspensionsDeliverOnceWhenTheOuterOneEnds) {
    object *before = patcher();  // queued before the first suspension: dropped by it
    make_newobj(before, "lb.rec before");
    EXPECT_EQ(loadbang_suspend(), 1);
    EXPECT_EQ(loadbang_suspend(), 2);
    object *p = patcher();
    make_newobj(p, "lb.rec edited");
    loadbang_resume();
    EXPECT_TRUE(heard_log().empty());
    loadbang_resume();
    EXPECT_THAT(heard_log(), ElementsAre("loadbang edited", "inload edited"));
    loadbang_resume();  // one resume too many changes nothing
    EXPECT_THAT(heard_log(), ElementsAre("loadbang edited", "inload edited"));
    EXPECT_EQ(loadbang_suspend(), 1);
    loadbang_resume();
}

TEST_F(Loadbang, AFileLoadGivesWhatItMadeItsPassAndLeavesNothingQueued) {
    const std::string folder = scratch_folder("Loadbang-FileLoad");
    std::ofstream(folder + "/empty.qorpat", std::ios::trunc) << R"({"patcher": {"boxes": [], "lines": []}})";
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    object *before = patcher();  // queued before the load: the load starts with an empty queue
    object *p = lowload_type("empty.qorpat", path, 0x4A534F4E, 0, nullptr, 0);
    ASSERT_NE(p, nullptr);
    patchers_.push_back(p);
    EXPECT_EQ(loader_inload(), 0);
    EXPECT_TRUE(queue().empty());
    // It took part in the load's pass already: asked again, it does nothing.
    std::vector<heard> notes;
    listener *l = make_listener(3, &notes);
    object_attach_byptr(O(l), p);
    object_method(p, gensym("loadbang"));
    EXPECT_TRUE(notes.empty());
    // The patcher made before the load never had a pass: it runs this time.
    object_attach_byptr(O(l), before);
    object_method(before, gensym("loadbang"));
    EXPECT_THAT(messages(notes), ::testing::Contains("loadbang_start"));
    object_detach_byptr(O(l), p);
    object_detach_byptr(O(l), before);
    object_free(O(l));
}

// A subpatcher loaded from a file ("p" box with a saved "patcher") has its
// loadbang before the patcher that holds it, once.
TEST_F(Loadbang, AFileLoadBangsASavedSubpatcherBeforeItsParentOnce) {
    const std::string folder = scratch_folder("Loadbang-Subpatcher");
    std::ofstream(folder + "/nested.qorpat", std::ios::trunc) << R"({"patcher": {"boxes": [
        {"box": {"qorclass": "newobj", "text": "lb.rec top", "patching_rect": [0, 0, 60, 22]}},
        {"box": {"qorclass": "newobj", "text": "p inner", "patching_rect": [0, 40, 60, 22], "patcher": {"boxes": [
            {"box": {"qorclass": "newobj", "text": "lb.rec inner", "patching_rect": [0, 0, 60, 22]}}],
            "lines": []}}},
        {"box": {"qorclass": "newobj", "text": "lb.rec last", "patching_rect": [0, 80, 60, 22]}}], "lines": []}})";
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    object *p = lowload_type("nested.qorpat", path, 0x4A534F4E, 0, nullptr, 0);
    ASSERT_NE(p, nullptr);
    patchers_.push_back(p);
    object *sub = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 1))->b_firstin;
    ASSERT_TRUE(jpatcher_is_patcher(sub));
    EXPECT_EQ(jpatcher_get_parentpatcher(sub), p);
    const std::vector<std::string> &log = heard_log();
    ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
    EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 2), ElementsAre("loadbang inner", "inload inner"));
    EXPECT_THAT(std::vector<std::string>(log.begin() + 2, log.end()),
                UnorderedElementsAre("loadbang top", "inload top", "loadbang last", "inload last"));
    EXPECT_TRUE(queue().empty());
}

TEST_F(Loadbang, FreedOrRequeuedPatchersLeaveTheQueueWhole) {
    object *a = patcher(), *b = patcher(), *c = patcher();
    EXPECT_THAT(queue(), ElementsAre(c, b, a));
    loadbang_queueobject(a);  // again: moves to the head, no loop
    EXPECT_THAT(queue(), ElementsAre(a, c, b));
    object_free(c);
    patchers_.erase(patchers_.begin() + 2);
    EXPECT_THAT(queue(), ElementsAre(a, b));
    loadbang_deleteobject(b);
    loadbang_deleteobject(b);
    EXPECT_THAT(queue(), ElementsAre(a));
    loadbang_dequeue();
    EXPECT_TRUE(queue().empty());
}

// The queue is unwound through back links; links set from outside move
// patchers without them, and a patcher that left may since be gone.
TEST_F(Loadbang, LinksSetFromOutsideAndFreedNeighboursLeaveTheQueueWhole) {
    object *a = patcher(), *b = patcher(), *c = patcher(), *d = patcher();
    ASSERT_THAT(queue(), ElementsAre(d, c, b, a));
    object_method(d, gensym("setnextloadbang"), b);  // c is left out by hand
    EXPECT_THAT(queue(), ElementsAre(d, b, a));
    loadbang_deleteobject(b);
    EXPECT_THAT(queue(), ElementsAre(d, a));
    loadbang_deleteobject(c);  // no longer linked: nothing moves
    EXPECT_THAT(queue(), ElementsAre(d, a));

    object *e = patcher();
    ASSERT_THAT(queue(), ElementsAre(e, d, a));
    object_method(e, gensym("setnextloadbang"), a);  // d's back link still names e
    object_free(e);
    patchers_.pop_back();
    loadbang_deleteobject(d);  // its back link is gone and is not read
    EXPECT_THAT(queue(), ElementsAre(a));
}

// A tree of many patchers leaves the queue from its far end, one by one.
TEST_F(Loadbang, ManyQueuedPatchersLeaveInTurnFromEitherEnd) {
    std::vector<object *> made;
    for (int i = 0; i < 2000; ++i) made.push_back(patcher());
    for (size_t i = 0; i < made.size(); i += 2) loadbang_deleteobject(made[i]);  // from the far end
    std::vector<object *> left;
    for (size_t i = made.size(); i-- > 1;)
        if (i % 2) left.push_back(made[i]);
    std::vector<object *> walked;
    for (object *p = loadbang_queuehead(); p; p = static_cast<object *>(object_method(p, gensym("getnextloadbang"))))
        walked.push_back(p);
    EXPECT_EQ(walked, left);
    while (object *head = loadbang_queuehead()) loadbang_deleteobject(head);
    for (object *p : made) EXPECT_EQ(object_method(p, gensym("getnextloadbang")), nullptr);
}

TEST_F(Loadbang, LoadingEventContextsAreSeenByThePatchersOfTheirTree) {
    object *top, *middle, *inner;
    tree(top, middle, inner);
    object *other = patcher();
    EXPECT_EQ(jpatcher_loading_eventcontext(), 0);
    EXPECT_EQ(jpatcher_in_toplevel_load(inner), 0);
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, 0, top);
    EXPECT_EQ(jpatcher_loading_eventcontext(), 1);
    EXPECT_EQ(jpatcher_in_toplevel_load(inner), 1);
    EXPECT_EQ(jpatcher_in_toplevel_load(top), 1);
    EXPECT_EQ(jpatcher_in_toplevel_load(other), 0);
    eventcontext_end_checked();
    // Outside a load, a pass is no load.
    loadbang_patcher(top);
    EXPECT_THAT(heard_log(), ElementsAre("loadbang inner", "loadbang middle", "loadbang top"));
}

TEST_F(Loadbang, CommandAndShiftSilenceLoadbangObjectsForOnePass) {
    held_keys keys;
    set_input_state_interface(&keys);
    object *p = patcher();
    object *view = make_view(p);
    t_jbox *lb = make_newobj(p, "loadbang");
    connect(p, lb, 0, make_newobj(p, "lb.rec out"), 0);
    heard_log().clear();

    keys.cmd = keys.shift = true;
    loadbang_patcher(p);
    EXPECT_THAT(heard_log(), ElementsAre("loadbang out"));  // the recorder itself still loads
    EXPECT_EQ(loadbang_disabled(), 0);
    ASSERT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    symbol *message = nullptr, *dontshow = nullptr;
    jpatcher_get_obtrusiveerror(p, 0, nullptr, &message, nullptr, nullptr, nullptr, nullptr, &dontshow);
    EXPECT_STREQ(message->name, "loadbang inhibited (due to cmd and shift keys down)");
    EXPECT_STREQ(dontshow->name, "loadbang_disable_noshow");
    // A double-click still bangs.
    object_method(lb->b_firstin, gensym("dblclick"));
    EXPECT_THAT(heard_log(), ElementsAre("loadbang out", "bang out"));

    heard_log().clear();
    noloadbangdisable_set(1);
    EXPECT_EQ(noloadbangdisable_get(), 1);
    loadbang_patcher(p);
    EXPECT_THAT(heard_log(), ElementsAre("loadbang out", "bang out"));
    noloadbangdisable_set(0);
    keys.cmd = keys.shift = false;
    set_input_state_interface(nullptr);
    object_free(view);
}

TEST_F(Loadbang, FreebangReachesEveryPatcherOfTheTreeOnceDeepestFirst) {
    object *top, *middle, *inner;
    tree(top, middle, inner);
    make_newobj(top, "loadbang");  // has no freebang
    patchers_.clear();
    object_free(top);
    EXPECT_THAT(heard_log(), ElementsAre("freebang inner", "freebang middle", "freebang top"));
}

TEST_F(Loadbang, ClosebangReachesTheObjectsOfSubpatchers) {
    object *top, *middle, *inner;
    tree(top, middle, inner);
    object_method(top, gensym("closebang"));
    EXPECT_THAT(heard_log(), UnorderedElementsAre("closebang top", "closebang middle", "closebang inner"));
}

// Loaded "p" boxes hold real patchers, which answer closebang themselves:
// each object still hears it once, however deep it sits.
TEST_F(Loadbang, ClosebangReachesEachObjectOfNestedSavedSubpatchersOnce) {
    const std::string folder = scratch_folder("Loadbang-ClosebangNested");
    // Seven patchers, each holding a recorder "d<depth>" and the next one in a "p" box.
    auto recorder = [](int depth) {
        return R"({"box": {"qorclass": "newobj", "text": "lb.rec d)" + std::to_string(depth) +
               R"(", "patching_rect": [0, 0, 60, 22]}})";
    };
    std::string inner = R"({"boxes": [)" + recorder(6) + R"(], "lines": []})";
    for (int depth = 5; depth >= 0; --depth)
        inner = R"({"boxes": [)" + recorder(depth) +
                R"(, {"box": {"qorclass": "newobj", "text": "p", "patching_rect": [0, 40, 60, 22], "patcher": )" +
                inner + R"(}}], "lines": []})";
    std::ofstream(folder + "/deep.qorpat", std::ios::trunc) << "{\"patcher\": " << inner << "}";
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    object *p = lowload_type("deep.qorpat", path, 0x4A534F4E, 0, nullptr, 0);
    ASSERT_NE(p, nullptr);
    patchers_.push_back(p);
    heard_log().clear();
    object_method(p, gensym("closebang"));
    EXPECT_THAT(heard_log(), UnorderedElementsAre("closebang d0", "closebang d1", "closebang d2", "closebang d3",
                                                  "closebang d4", "closebang d5", "closebang d6"));
}

TEST_F(Loadbang, ANameIsAnnouncedOnlyOnceThePatcherHasHadItsLoadbang) {
    object *p = patcher();
    t_jbox *b = make_newobj(p, "lb.rec named");
    std::vector<heard> notes;
    listener *l = make_listener(2, &notes);
    object_attach_byptr(O(l), p);
    auto serve = [] {
        for (int i = 0; i < 5; ++i) sched_dequeue();
    };
    auto announced = [&] {
        long n = 0;
        for (const heard &h : notes) n += h.message == "varname_set";
        return n;
    };
    object_attr_setsym(b, gensym("varname"), gensym("before"));
    serve();
    EXPECT_EQ(announced(), 0);
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("before")), b);  // stored all the same
    loadbang_patcher(p);
    object_attr_setsym(b, gensym("varname"), gensym("after"));
    EXPECT_EQ(announced(), 0);  // queued, not yet told
    serve();
    EXPECT_EQ(announced(), 1);
    // A patcher freed before the queue runs is not told.
    object_attr_setsym(b, gensym("varname"), gensym("gone"));
    object_detach_byptr(O(l), p);
    object_free(O(l));
    patchers_.clear();
    object_free(p);
    serve();
}

// --- opened ----------------------------------------------------------------------------------

struct opened_catch {
    object ob;
};

std::vector<std::string> &opened_heard() {
    static std::vector<std::string> v;
    return v;
}
void catch_anything(opened_catch *, symbol *s, long argc, atom *argv) {
    opened_heard().push_back(std::string(s->name) + " " + (argc > 0 ? atom_getsym(argv)->name : ""));
}
qorclass *catch_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("lb.catch", nullptr, nullptr, sizeof(opened_catch), nullptr, 0);
        class_addmethod(k, as_method(catch_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(catch_anything), "symbol", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(Loadbang, OpenedReportsTheFilesOfItsTypeFromItsOwnRecord) {
    constexpr t_fourcc kText = 0x54455854, kJson = 0x4A534F4E;
    // Without any "opened" object the application's own listens to every file.
    EXPECT_EQ(opened_load("notes.txt", 0, kText), 1);

    auto *text = static_cast<object *>(opened_new(gensym("TEXT"), gensym("")));
    auto *json = static_cast<object *>(opened_new(gensym("JSON"), gensym("")));
    auto *catcher = static_cast<object *>(object_alloc(catch_class()));
    // Outlets right to left: pathname, file name, type.
    for (long i = 0; i < 3; ++i) outlet_add(outlet_nth(text, i), catcher);
    EXPECT_EQ(opened_load("b.txt", 0, kText), 1);
    EXPECT_EQ(opened_load("a.json", 0, kJson), 1);  // the latest file is not this object's
    opened_heard().clear();
    object_method(text, gensym("bang"));
    ASSERT_EQ(opened_heard().size(), 3u);
    EXPECT_EQ(opened_heard()[0], "symbol TEXT");
    EXPECT_EQ(opened_heard()[1], "symbol b.txt");
    EXPECT_EQ(opened_heard()[2].rfind("symbol ", 0), 0u);
    // A match also reports by itself, from the main thread's queue.
    opened_heard().clear();
    opened_load("c.txt", 0, kText);
    EXPECT_TRUE(opened_heard().empty());
    for (int i = 0; i < 5; ++i) sched_dequeue();
    EXPECT_THAT(opened_heard(), ::testing::Contains("symbol c.txt"));

    char help[500] = "";
    object_method(text, gensym("assist"), nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(2), help);
    EXPECT_STREQ(help, " Four-character Type Code");
    object_method(text, gensym("assist"), nullptr, reinterpret_cast<void *>(1), reinterpret_cast<void *>(0), help);
    EXPECT_STREQ(help, " bang Reports Opened Filename and Type");
    object_free(text);
    object_free(json);
    object_free(catcher);
}

TEST_F(Loadbang, OpenedSaysWhenItsFileCannotBeFound) {
    auto *x = static_cast<object *>(opened_new(gensym("----"), gensym("nowhere-to-be-found.qorpat")));
    EXPECT_EQ(opened_load("c.txt", 0, 0x54455854), 1);
    EXPECT_TRUE(console_.heard("can't open nowhere-to-be-found.qorpat"));
    object_free(x);
}

}  // namespace
