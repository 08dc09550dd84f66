// thispatcher and pvar: when thispatcher's messages reach the patcher and
// where the replies go, its legacy lines and "#Q", its queued messages once
// the object or its patcher is gone; pvar's joined outlets as names come and
// go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "folder_fixture.h"
#include "message_recorder.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Gives the scheduler's queue eight turns on the calling thread. The count is fixed, so an item
// that queues itself again cannot hang a test.
void serve_queue() {
    for (int i = 0; i < 8; ++i) sched_dequeue();
}

// Passes a null box on as a null object, so a test can look at a box that was refused without
// checking the box first.
object *object_of(t_jbox *b) { return b ? jbox_getobject(b) : nullptr; }

// The four components start at 0, so one that the attribute leaves unwritten reads as 0 and not as
// stack garbage.
std::vector<double> color_of(object *p, const char *name) {
    double c[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(p, gensym(name), 4, c);
    return {c[0], c[1], c[2], c[3]};
}

// A method of the patcher class that notes what a thispatcher delivering on
// this thread answers, here and on another thread.
struct outlet_probe {
    // other_thread starts as 1, neither null nor a real outlet, so finding null there later proves
    // that the second thread ran and stored its answer.
    void *left = nullptr, *right = nullptr, *other_thread = reinterpret_cast<void *>(1);
    int calls = 0;
};
outlet_probe g_probe;

void patcher_probe(object *) {
    ++g_probe.calls;
    g_probe.left = thispatcher_getoutlet1();
    g_probe.right = thispatcher_getoutlet2();
    // The join comes before the return, so the second thread asks while this delivery is still
    // under way, and its write to g_probe is finished before the test reads it.
    std::thread([] { g_probe.other_thread = thispatcher_getoutlet1(); }).join();
}

class PatcherObjects : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_tree_fixtures();
        // The class outlives each fixture, so the static initialiser adds the probe method once
        // per process however many tests run.
        static const bool probed = [] {
            qorclass *c = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
            class_addmethod(c, as_method(patcher_probe), "h60probe", ARG_NONE, 0);
            return true;
        }();
        (void)probed;
        p = make_patcher();
    }
    // The patcher is freed before the queue is served, so anything still queued for it meets a
    // patcher that is already gone. "#P" is a global symbol, so its binding is cleared to keep
    // this test's pointer from reaching the next one.
    void TearDown() override {
        if (p) object_free(p);
        serve_queue();
        close_orphan_views();
        gensym("#P")->binding = nullptr;
    }
    // The atoms live in this call's own vector and die when it returns, so a message that is
    // delivered later cannot rely on this storage. An empty list is sent as a null pointer with
    // count 0.
    void send(object *x, const char *selector, std::vector<atom> args = {}) {
        object_method_typed(x, gensym(selector), static_cast<long>(args.size()), args.empty() ? nullptr : args.data(),
                            nullptr);
    }
    object *p = nullptr;
    // Declared before scope, which takes its address: members are destroyed in reverse order, so
    // the scope ends while the console still exists. Both exist before SetUp runs, so they cover
    // the building of the patcher too.
    console heard;
    core_table_scope scope{&heard};
};

// --- thispatcher -----------------------------------------------------------------------------------

TEST_F(PatcherObjects, ThispatcherForwardsAtOnceOnTheMainThreadAndLaterFromOthers) {
    object *tp = object_of(make_newobj(p, "thispatcher"));
    ASSERT_NE(tp, nullptr);
    // bgcolor is the locked background colour.
    send(tp, "bgcolor", {F(1), F(0), F(0), F(1)});
    EXPECT_THAT(color_of(p, "locked_bgcolor"), ElementsAre(1, 0, 0, 1)) << "handled before the send returns";

    // The thread is joined before the colour is read, so a colour that is still red means the
    // message is waiting, not that the sender has yet to run.
    std::thread([&] { send(tp, "bgcolor", {F(0), F(1), F(0), F(1)}); }).join();
    EXPECT_THAT(color_of(p, "locked_bgcolor"), ElementsAre(1, 0, 0, 1)) << "not on the sending thread";
    serve_queue();
    EXPECT_THAT(color_of(p, "locked_bgcolor"), ElementsAre(0, 1, 0, 1)) << "on the main thread, later";
}

TEST_F(PatcherObjects, ThispatcherQueuesReplacePatcherAndWcloseEvenOnTheMainThread) {
    object *tp = object_of(make_newobj(p, "thispatcher"));
    // No queue turn comes between this send and the first check, so the old name shows that even a
    // send from the main thread is put off.
    send(tp, "patcher", {S("renamed")});
    EXPECT_NE(object_attr_getsym(p, gensym("name")), gensym("renamed")) << "not while the message runs";
    serve_queue();
    EXPECT_EQ(object_attr_getsym(p, gensym("name")), gensym("renamed"));
}

TEST_F(PatcherObjects, TheCurrentOutletsAreThoseOfTheDeliveringObjectOnItsThreadOnly) {
    object *tp = object_of(make_newobj(p, "thispatcher"));
    EXPECT_EQ(thispatcher_getoutlet1(), nullptr);
    EXPECT_EQ(thispatcher_getoutlet2(), nullptr);
    // The probe is global, so it is reset here: calls must count this delivery alone, and
    // other_thread must go back to its marker value.
    g_probe = {};
    send(tp, "h60probe");
    ASSERT_EQ(g_probe.calls, 1);
    EXPECT_EQ(g_probe.left, outlet_nth(tp, 0));
    EXPECT_EQ(g_probe.right, outlet_nth(tp, 1));
    EXPECT_EQ(g_probe.other_thread, nullptr) << "another thread delivers nothing";
    EXPECT_EQ(thispatcher_getoutlet1(), nullptr) << "none once the delivery is over";
}

TEST_F(PatcherObjects, PathSendsTheFolderOfASavedPatcherOutOfTheRightOutlet) {
    object *tp = object_of(make_newobj(p, "thispatcher"));
    // Both outlets are recorded, so the test can also show that the reply does not appear on the
    // left one.
    recorded_outlet left(outlet_nth(tp, 0)), right(outlet_nth(tp, 1));
    send(tp, "path");
    EXPECT_TRUE(right.take().empty()) << "an unsaved patcher has no folder";

    // Gives the patcher a file name and folder, which is what makes the second "path" answer where
    // the first was silent. The folder number is widened to pointer size because object_method
    // takes its arguments as pointers.
    object_method(p, gensym("filename"), const_cast<char *>("song.qorpat"), reinterpret_cast<void *>(intptr_t{folder_}));
    send(tp, "path");
    const std::vector<std::string> got = right.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].back(), '/');
    // Compares the last component of the root alone: for a root of /tmp/abc it looks for "abc".
    // The leading part of the path may thus be spelled differently.
    EXPECT_NE(got[0].find(root_.substr(root_.rfind('/') + 1)), std::string::npos) << got[0];
    EXPECT_TRUE(left.take().empty());
}

TEST_F(PatcherObjects, PoundQNamesTheNewestThispatcherUntilEndOrItsFreeing) {
    // gensym gives the same symbol for the same name, so this one pointer shows the current
    // binding after each step below.
    symbol *q = gensym("#Q");
    t_jbox *first = make_newobj(p, "thispatcher");
    EXPECT_EQ(q->binding, object_of(first));
    t_jbox *second = make_newobj(p, "thispatcher");
    EXPECT_EQ(q->binding, object_of(second));
    // The first object is no longer the bound one, so its "end" must leave the binding alone.
    // Clearing it regardless would cut the second object off from its own "#Q" lines.
    send(object_of(first), "end");
    EXPECT_EQ(q->binding, object_of(second)) << "an older object's end leaves the newest bound";
    send(object_of(second), "end");
    EXPECT_EQ(q->binding, nullptr);

    t_jbox *third = make_newobj(p, "thispatcher");
    ASSERT_EQ(q->binding, object_of(third));
    jpatcher_deleteobj(p, third);
    // The binding is read after the queue has had its turns, so the check does not depend on
    // whether the deletion frees the object at once or later.
    serve_queue();
    EXPECT_EQ(q->binding, nullptr) << "a freed object is named no more";
    // A legacy "#Q" line after it reaches nothing.
    t_binbuf *b = binbuf_new();
    // binbuf_text takes the address of the text pointer, so the line needs a variable of its own.
    char *line = const_cast<char *>("#Q savewindow 1;");
    binbuf_text(b, &line, -1);
    // No expectation follows: the step passes if evaluating a line for an unbound "#Q" returns
    // normally.
    binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
}

TEST_F(PatcherObjects, ThispatcherWritesItsLegacyLines) {
    object *tp = object_of(make_newobj(p, "thispatcher"));
    // Each call saves into a new binbuf, so a second result holds nothing of the first. The handle
    // is dereferenced after binbuf_totext, which may have moved the memory while growing it, and
    // the string is built from the reported size instead of a terminator.
    auto lines = [&] {
        t_binbuf *b = binbuf_new();
        object_method(tp, gensym("save"), b);
        t_handle h = sysmem_newhandle(0);
        long size = -1;
        binbuf_totext(b, h, &size);
        std::string out(*h, static_cast<size_t>(size));
        sysmem_freehandle(h);
        object_free(b);
        return out;
    };
    EXPECT_EQ(lines(), "#N thispatcher;\r#Q end;\r");
    // Setting the flag adds one line between the creation line and "#Q end", which has to stay
    // last because it lets go of the binding that the lines before it need.
    send(tp, "savewindow", {L(1)});
    EXPECT_EQ(lines(), "#N thispatcher;\r#Q savewindow 1;\r#Q end;\r");
}

// A thispatcher box saved and made again from its saved form: its own lines
// after "#N thispatcher" are taken (its save-window flag comes back and
// "#Q" is let go), and nothing is refused.
TEST_F(PatcherObjects, ThispatcherComesBackFromItsSavedLines) {
    t_jbox *saved_box = make_newobj(p, "thispatcher");
    send(object_of(saved_box), "savewindow", {L(1)});
    t_dictionary *d = dictionary_new();
    object_method(saved_box, gensym("appendtodictionary"), d);
    ASSERT_TRUE(dictionary_hasentry(d, gensym("save")));
    // Makes the saved object let go of "#Q", so the binding checked further down can concern only
    // the object made from the dictionary.
    send(object_of(saved_box), "end");
    // This console and scope hide the fixture's own for the rest of the test, so "ignored" is
    // looked for only in what is posted from here on.
    console posts;
    core_table_scope scope(&posts);
    t_dictionary *wrapped = dictionary_new();
    // The box's dictionary goes in under "box", the form handed to newobject_fromdictionary.
    // Afterwards the test frees the wrapper and does not touch d again.
    dictionary_appenddictionary(wrapped, gensym("box"), reinterpret_cast<object *>(d));
    auto *again = reinterpret_cast<t_jbox *>(newobject_fromdictionary(p, wrapped));
    object_free(wrapped);
    ASSERT_NE(again, nullptr);
    // A box alone is not enough proof, so the class of its object is checked as well before that
    // object is asked to save itself.
    ASSERT_EQ(object_classname(object_of(again)), gensym("thispatcher"));
    EXPECT_FALSE(posts.heard("ignored"));
    EXPECT_EQ(gensym("#Q")->binding, nullptr) << "its \"#Q end\" line was taken";
    t_binbuf *b = binbuf_new();
    // Saving the new object once more shows that the flag was really restored: without it the
    // savewindow line would be absent.
    object_method(object_of(again), gensym("save"), b);
    t_handle h = sysmem_newhandle(0);
    long size = -1;
    binbuf_totext(b, h, &size);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(size)), "#N thispatcher;\r#Q savewindow 1;\r#Q end;\r");
    sysmem_freehandle(h);
    object_free(b);
}

// Queued messages outlive neither the object nor its patcher.
TEST_F(PatcherObjects, QueuedMessagesOfAFreedPatcherAreDropped) {
    object *tp = object_of(make_newobj(p, "thispatcher"));
    // Leaves one message queued from another thread, and the two sends after it add more from the
    // main thread, so several are pending when the patcher is freed.
    std::thread([&] { send(tp, "bgcolor", {F(0), F(0), F(1), F(1)}); }).join();
    send(tp, "wclose");
    send(tp, "replace", {S("nothing"), S("here")});
    object_free(p);
    // Keeps TearDown from freeing the patcher a second time.
    p = nullptr;
    serve_queue();  // nothing of it may run now
    SUCCEED();
}

// --- pvar ----------------------------------------------------------------------------------------

struct pvar_case : PatcherObjects {
    // "pvar" outlets with a recorder each, tagged by outlet.
    std::vector<std::string> log;
    // Kept so that TearDown can free them, since they belong to no patcher.
    std::vector<message_recorder *> recorders;
    // Each recorder holds a pointer into one of these strings, so the vector must not change while
    // recorders exist. listen picks a tag by outlet index, so it serves objects with up to three
    // outlets.
    std::vector<std::string> tags{"0", "1", "2"};
    void listen(object *pv) {
        for (long i = 0; i < outlet_count(pv); ++i) {
            auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
            // Log and tag are set before the recorder is joined to the outlet, so no message can
            // arrive at a half-filled recorder.
            r->log = &log;
            r->tag = tags[static_cast<size_t>(i)].c_str();
            outlet_add(outlet_nth(pv, i), &r->ob);
            recorders.push_back(r);
        }
    }
    // The swap leaves the log empty, so each check sees only what has arrived since the one
    // before.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // The buffer starts as an empty string, so a method that writes nothing yields "". Kind 1 asks
    // about an inlet and 2 about an outlet. The index counts from 0 while the text counts from 1,
    // so index 1 reads "output 2".
    std::string assist(object *pv, long kind, long index) {
        char s[500] = "";
        object_method(pv, gensym("assist"), nullptr, reinterpret_cast<void *>(kind), reinterpret_cast<void *>(index), s);
        return s;
    }
    void loadbang_patcher() {
        object_method(p, gensym("loadbang"));
        serve_queue();
    }
    void TearDown() override {
        // The patcher goes first, because its pvars' outlets still point at the recorders. Freeing
        // the recorders earlier would leave those outlets with dangling pointers.
        PatcherObjects::TearDown();
        for (auto *r : recorders) freeobject(&r->ob);
    }
};

TEST_F(pvar_case, JoinsOnlyTheOutletsItHasAndFollowsTheName) {
    t_jbox *target = make_newobj(p, "t b b b");
    jbox_setname(target, gensym("foo"));
    loadbang_patcher();
    // Asks for two outlets although the target has three, so the target's third outlet has no
    // partner. The name already exists, so this pvar needs no loadbang of its own.
    t_jbox *pvbox = make_newobj(p, "pvar foo 2");
    object *pv = object_of(pvbox);
    ASSERT_EQ(outlet_count(pv), 2);
    listen(pv);
    send(pv, "bang");
    // A trigger fires from right to left, so outlet 1 is heard before outlet 0.
    EXPECT_THAT(take(), ElementsAre("1:bang", "0:bang")) << "outlets 1 and 2 of the three";
    EXPECT_EQ(assist(pv, 1, 0), "Messages for Object foo (Connected)");
    EXPECT_EQ(assist(pv, 2, 1), "Object foo (Connected) output 2 (In Use)");

    jbox_setname(target, gensym("bar"));
    send(pv, "bang");
    EXPECT_TRUE(take().empty()) << "renamed: disconnected";
    // Bangs the box itself and not the pvar, which shows that the joined outlets were undone as
    // well as the forwarding.
    object_method(object_of(target), gensym("bang"));
    EXPECT_TRUE(take().empty()) << "and its outlets no longer joined";
    EXPECT_EQ(assist(pv, 2, 0), "Object foo (Disconnected) output 1 (Not In Use)");

    t_jbox *other = make_newobj(p, "t b b");
    jbox_setname(other, gensym("foo"));
    serve_queue();
    object_method(object_of(other), gensym("bang"));
    EXPECT_THAT(take(), ElementsAre("1:bang", "0:bang")) << "another box named foo: connected again";
}

TEST_F(pvar_case, MadeBeforeItsBoxItConnectsAtLoadbang) {
    object *pv = object_of(make_newobj(p, "pvar foo"));
    listen(pv);
    t_jbox *target = make_newobj(p, "t b b");
    jbox_setname(target, gensym("foo"));
    object_method(object_of(target), gensym("bang"));
    EXPECT_TRUE(take().empty()) << "pending";
    // Sent to the pvar itself, not to the patcher, so it is this object's own handler that looks
    // the name up again.
    object_method(pv, gensym("loadbang"));
    object_method(object_of(target), gensym("bang"));
    // With no count argument the pvar has a single outlet, so of the two bangs from [t b b] just
    // the first outlet's is heard.
    EXPECT_THAT(take(), ElementsAre("0:bang"));
    // Messages go to the object: an int in is a bang out of each outlet here.
    send(pv, "int", {L(3)});
    EXPECT_THAT(take(), ElementsAre("0:bang"));
}

TEST_F(pvar_case, SetnameAndTheBoundObjectGoingAway) {
    t_jbox *a = make_newobj(p, "t b");
    jbox_setname(a, gensym("a"));
    t_jbox *b = make_newobj(p, "t b");
    jbox_setname(b, gensym("b"));
    object *pv = object_of(make_newobj(p, "pvar a"));
    listen(pv);
    // The move takes effect within the send: with no queue turn in between, a is already silent
    // and b is already heard.
    send(pv, "setname", {S("b")});
    object_method(object_of(a), gensym("bang"));
    EXPECT_TRUE(take().empty());
    object_method(object_of(b), gensym("bang"));
    EXPECT_THAT(take(), ElementsAre("0:bang"));
    jpatcher_deleteobj(p, b);
    serve_queue();
    send(pv, "bang");
    EXPECT_TRUE(take().empty()) << "its box gone: nothing to forward to";
    // With no argument the name becomes empty, which is why the expected text has two spaces in a
    // row.
    send(pv, "setname");
    EXPECT_EQ(assist(pv, 1, 0), "Messages for Object  (Disconnected)");
}

// Pvars that name each other hand a message straight on, past every outlet:
// a ring of them is cut where it closes, and a message that comes back
// through an object's outlets is no ring.
TEST_F(pvar_case, PvarsNamingEachOtherInARingDropTheMessage) {
    t_jbox *a = make_newobj(p, "pvar b");
    t_jbox *b = make_newobj(p, "pvar c");
    t_jbox *c = make_newobj(p, "pvar a");
    jbox_setname(a, gensym("a"));
    jbox_setname(b, gensym("b"));
    jbox_setname(c, gensym("c"));
    // The pvars were made before the names they look for existed, so the queue gets its turns
    // before the ring is tried.
    serve_queue();
    send(object_of(a), "bang");
    // The bang goes from a to b to c, which would hand it back to a while a is still forwarding.
    // It is cut there and reported once, with the name that a holds.
    EXPECT_EQ(heard.count("pvars that name each other in a ring (through b): \"bang\" dropped"), 1);

    // The last of them names a [t i] whose outlet leads back into the first
    // through [- 1] and [sel 0]: the message goes round through outlets, 5
    // times, and no ring is reported.
    heard.clear();
    t_jbox *ti = make_newobj(p, "t i");
    jbox_setname(ti, gensym("ti"));
    // Opens the ring: the chain is now a, b, c and then the [t i], which names nothing.
    send(object_of(c), "setname", {S("ti")});
    object *pv = object_of(make_newobj(p, "pvar ti"));
    listen(pv);
    t_jbox *minus = make_newobj(p, "- 1");
    t_jbox *sel = make_newobj(p, "sel 0");
    jpatcher_doconnectobj(p, ti, 0, minus, 0);
    jpatcher_doconnectobj(p, minus, 0, sel, 0);
    // Outlet 1 of [sel 0] passes on whatever is not 0. An int 5 leaves ti as 5, returns to a as 4,
    // and so on down to 1, which becomes 0, leaves by the unconnected outlet 0 and ends the loop.
    jpatcher_doconnectobj(p, sel, 1, a, 0);
    send(object_of(a), "int", {L(5)});
    // The order is left open because each round runs inside the one before: if ti's outlet serves
    // [- 1] ahead of the recorder, the smaller numbers are logged first.
    EXPECT_THAT(take(), UnorderedElementsAre("0:int|5", "0:int|4", "0:int|3", "0:int|2", "0:int|1"));
    EXPECT_FALSE(heard.heard("ring"));
}

TEST_F(pvar_case, ANegativeCountIsRefusedAndMakesNoOutlets) {
    object *pv = object_of(make_newobj(p, "pvar foo -1"));
    // A bad count does not stop the object from being made: it exists with no outlets and an error
    // is posted.
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(outlet_count(pv), 0);
    EXPECT_TRUE(heard.heard("pvar: bad outlet count argument"));
    // A number in first place is taken as the count, with no name given.
    object *counted = object_of(make_newobj(p, "pvar 3"));
    EXPECT_EQ(outlet_count(counted), 3);
}

// A count no box can show is refused before anything is allocated for it
// (a billion outlets took tens of gigabytes); the largest count still works.
TEST_F(pvar_case, ACountPastWhatABoxCanShowIsRefused) {
    // Covers a huge count after a name, and a nameless count just one past the limit.
    for (const char *text : {"pvar foo 1000000000", "pvar 32768"}) {
        object *made = object_of(make_newobj(p, text));
        // Either outcome passes: no object at all, or a box that holds an object of some other
        // class.
        EXPECT_TRUE(!made || object_classname(made) != gensym("pvar")) << text;
    }
    EXPECT_TRUE(heard.heard("pvar: too many outlets (1000000000, at most 32767)"));
    EXPECT_TRUE(heard.heard("pvar: too many outlets (32768, at most 32767)"));
    object *largest = object_of(make_newobj(p, "pvar foo 32767"));
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(outlet_count(largest), 32767);
}

}  // namespace
