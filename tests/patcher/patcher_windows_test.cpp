// A patcher's windows and views: messages to one view or all of them, the
// locked background colour, errors in the patcher's window, disposing of a
// subpatcher, requests queued for later that a patcher freed first never
// runs, and the inspector's defaults for patchers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"

using namespace qor::test;

namespace {

// Views hear "wclose" as a note too.
void view_wclose(standin_patcherview *v) { v->notes->push_back(make_view_note("wclose", "wclose", nullptr, 0)); }

// Reduces a view's notes to their selectors in the order heard. Notes pile up until they are
// cleared, so a later expectation also lists earlier messages, as with "ping", "pong" for the
// second view.
std::vector<std::string> selectors(object *view) {
    std::vector<std::string> out;
    for (const view_note &n : notes_of(view)) out.push_back(n.selector);
    return out;
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_tree_fixtures();
        class_replacemethod(patcher_standin::view_class(), as_method(view_wclose), "wclose", ARG_DIRECT, 0);
        sched_dequeue();  // what earlier tests left queued
        p = make_patcher();
        v0 = make_view(p);
        v1 = make_view(p);
        // Cleared so that the lists compared in the tests begin with the tests' own messages and
        // not with anything heard during setup.
        notes_of(v0).clear();
        notes_of(v1).clear();
    }
    void TearDown() override {
        if (p) object_free(p);
        close_orphan_views();
        gensym("#P")->binding = nullptr;
    }

    // Sends p a message with atoms and returns its answer. The answer starts as -999, which no
    // count of views can be, so a message that writes nothing cannot pass for one that counted.
    atom typed(const char *selector, std::vector<atom> args) {
        atom rv;
        atom_setlong(&rv, -999);
        object_method_typed(p, gensym(selector), static_cast<long>(args.size()), args.data(), &rv);
        return rv;
    }

    std::vector<double> background() {
        // No colour component is negative, so values the attribute did not fill in show up as
        // mismatches.
        double c[4] = {-1, -1, -1, -1};
        object_attr_getdouble_array(p, gensym("locked_bgcolor"), 4, c);
        return {c[0], c[1], c[2], c[3]};
    }

    object *p = nullptr;
    object *v0 = nullptr, *v1 = nullptr;
};

TEST_F(Windows, ViewReachesOneViewByIndexOrAllAndCountsThem) {
    // The leading integer picks the view, counted from 0, and what follows is the message to pass
    // on. Index 1 is therefore v1.
    typed("view", {L(1), S("patchernotify"), S("ping"), O(p)});
    EXPECT_THAT(selectors(v0), ::testing::IsEmpty());
    EXPECT_THAT(selectors(v1), ::testing::ElementsAre("ping")) << "the second view only";

    typed("view", {S("patchernotify"), S("pong"), O(p)});
    EXPECT_THAT(selectors(v0), ::testing::ElementsAre("pong"));
    EXPECT_THAT(selectors(v1), ::testing::ElementsAre("ping", "pong"));

    atom count = typed("view", {});
    EXPECT_EQ(atom_getlong(&count), 2) << "no atoms: the number of views";
    // With two views the valid indexes are 0 and 1; the first one past the end gives null.
    EXPECT_EQ(object_method(p, gensym("getnthview"), reinterpret_cast<void *>(1)), v1);
    EXPECT_EQ(object_method(p, gensym("getnthview"), reinterpret_cast<void *>(2)), nullptr);

    object_method(p, gensym("wclose"));
    EXPECT_THAT(selectors(v0), ::testing::Contains("wclose"));
    EXPECT_THAT(selectors(v1), ::testing::Contains("wclose"));
}

TEST_F(Windows, BackgroundColoursFromIntegersAndFloats) {
    struct row {
        const char *selector;
        std::vector<atom> args;
        std::vector<double> expected;
    };
    // brgb takes integers out of 255, so 51 becomes 51 / 255 = 0.2, while brgba takes its floats
    // as they are. Colour components not given become 0 and a missing alpha becomes 1.
    const std::vector<row> rows = {
        {"brgb", {L(255)}, {1, 0, 0, 1}},
        {"brgb", {L(0), L(51), L(255)}, {0, 0.2, 1, 1}},
        {"brgba", {F(0.5)}, {0.5, 0, 0, 1}},
        {"brgba", {F(0.1), F(0.2), F(0.3), F(0.4)}, {0.1, 0.2, 0.3, 0.4}},
    };
    // The rows share one patcher, so a short row also has to reset what the row before it set:
    // after 0, 0.2, 1 the single 0.5 must give 0.5, 0, 0.
    for (const row &r : rows) {
        typed(r.selector, r.args);
        const std::vector<double> got = background();
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], r.expected[i], 1e-9) << r.selector << " component " << i;
    }
}

TEST_F(Windows, ErrorMessagesBecomeErrorsOfThePatchersWindow) {
    typed("error", {S("cannot"), L(3)});
    // The last atom is set apart from the text: here it is the key, in errorwithlink the link.
    // Only the atoms before it are joined with spaces into the message.
    typed("errorhideable", {S("hide"), S("me"), S("mykey")});
    typed("errorwithlink", {S("see"), S("there"), S("the link")});
    typed("errorhideable", {L(4)});  // nothing but the key: no text, nothing reported
    ASSERT_EQ(jpatcher_obtrusiveerror_count(p), 3);
    symbol *message = nullptr, *link = nullptr, *key = nullptr;
    // Errors are read back by index in the order they were sent. Outputs this test does not look
    // at are passed as null.
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, nullptr, &message, nullptr, nullptr, &link, nullptr, &key), 0);
    EXPECT_STREQ(message->name, "cannot 3");
    EXPECT_EQ(link, nullptr);
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 1, nullptr, &message, nullptr, nullptr, &link, nullptr, &key), 0);
    EXPECT_STREQ(message->name, "hide me");
    EXPECT_EQ(key, gensym("mykey"));
    // key still holds "mykey" from the error before. Cleared, it cannot be mistaken for a key of
    // the error read next.
    key = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 2, nullptr, &message, nullptr, nullptr, &link, nullptr, &key), 0);
    EXPECT_STREQ(message->name, "see there");
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->name, "\"the link\"");
    EXPECT_EQ(key, nullptr);
}

TEST_F(Windows, DisposeFreesTheHoldingBoxOnceAfterTheMessage) {
    t_jbox *holder = make_newobj(p, "p inner");
    ASSERT_NE(holder, nullptr);
    object *sub = jbox_getobject(holder);
    object_method(sub, gensym("dispose"));
    object_method(sub, gensym("dispose"));  // a second one asks for nothing more
    EXPECT_EQ(jpatcher_get_count(p), 1) << "not while the message runs";
    // Several rounds, so that a second request left in the queue would get its chance to run here,
    // after the subpatcher is gone.
    for (int i = 0; i < 3; ++i) sched_dequeue();
    EXPECT_EQ(jpatcher_get_count(p), 0) << "the box went, and the subpatcher with it";

    // A top patcher goes itself.
    object *top = make_patcher();
    // The id is fetched while top is alive. Later lookups go through it, so the test never touches
    // the freed patcher.
    symbol *id = jpatcher_get_patcherid(top);
    object_method(top, gensym("dispose"));
    EXPECT_EQ(jpatcher_frompatcherid(id), top);
    sched_dequeue();
    EXPECT_EQ(jpatcher_frompatcherid(id), nullptr);
}

// Requests queued for later belong to the patcher: freed first, it hears
// none of them (a freed patcher would otherwise be read, and freed again).
TEST_F(Windows, RequestsQueuedForAFreedPatcherAreDropped) {
    object *q = make_patcher();
    object *view = make_view(q);
    for (const char *request : {"front", "frontnocheck", "refresh", "dispose", "dispose", "write", "writeas"})
        object_method(q, gensym(request));
    // No sched_dequeue comes before the two frees, so whatever was put off is still waiting when q
    // goes.
    object_free(view);
    object_free(q);
    // Counted after the frees. q has no view left by then, so a "front" that still ran could add
    // one and change the number.
    const size_t views_before = patcher_standins().views.size();
    for (int i = 0; i < 3; ++i) sched_dequeue();
    EXPECT_EQ(patcher_standins().views.size(), views_before) << "no view was made for the freed patcher";

    // The same requests for a live patcher do arrive.
    object_method(p, gensym("refresh"));
    // Even for a live patcher the refresh waits: the views hear it with the next sched_dequeue and
    // not during the message.
    EXPECT_THAT(selectors(v0), ::testing::Not(::testing::Contains("refresh")));
    sched_dequeue();
    EXPECT_THAT(selectors(v0), ::testing::Contains("refresh"));
}

TEST_F(Windows, InspectorDefaultsForPatchers) {
    // The inspector messages answer through a pointer. Starting from zeros makes sure that the
    // values checked were written by the patcher.
    t_rect r{};
    object_method(p, gensym("inspector_rect"), &r);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 100);
    EXPECT_EQ(r.width, 560);
    EXPECT_EQ(r.height, 500);
    t_jrgba c{};
    object_method(p, gensym("inspector_color"), &c);
    // The three components equal 243, 237 and 235 divided by 255, written to five places, hence
    // the tolerance of 1e-5.
    EXPECT_NEAR(c.red, 0.95294, 1e-5);
    EXPECT_NEAR(c.green, 0.92941, 1e-5);
    EXPECT_NEAR(c.blue, 0.92157, 1e-5);
    EXPECT_EQ(c.alpha, 1.0);
    // Set before the title is asked for, because the inspector's title is built from the name. The
    // same call also sends "title" to the views, which the last line checks.
    object_method(p, gensym("setname"), gensym("synth"));
    char title[64] = "";
    object_method(p, gensym("inspector_title"), title, reinterpret_cast<void *>(sizeof title));
    EXPECT_STREQ(title, "synth inspector");
    symbol *toolbar = nullptr;
    object_method(p, gensym("inspector_toolbarid"), &toolbar);
    EXPECT_EQ(toolbar, gensym("patcherinspector"));
    EXPECT_THAT(selectors(v0), ::testing::Contains("title")) << "a new name retitles the window";
}

}  // namespace
