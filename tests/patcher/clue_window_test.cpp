// Clues: the named clues of the clue file, the clue bar of the active window,
// the clue window's two boxes and background, its rectangle and start-up
// preferences, and the hosted edition without any of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "clue_bar_standin.h"
#include "comment_standin.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Set to 1 by the hosted test when it runs this binary again. SetUp and that test look for it to
// tell the child process from the ordinary run.
constexpr const char *kHostedChild = "QOR_CLUE_WINDOW_TEST_HOSTED_CHILD";

object *app() { return static_cast<object *>(gensym("qor")->binding); }

// The vector starts as n zeros, so elements the getter leaves unwritten compare as 0. n must not
// be negative, since it becomes a size.
std::vector<double> doubles(object *x, const char *attr, long n) {
    std::vector<double> v(static_cast<size_t>(n));
    object_attr_getdouble_array(x, gensym(attr), n, v.data());
    return v;
}

// The clue window's patcher: the patcher of the last view made.
object *clue_patcher() {
    // The last view is the clue window's as long as a test opens no other view after jclue_show.
    // Null means no view was made, which the tests assert before going on.
    const std::vector<object *> &views = patcher_standins().views;
    return views.empty() ? nullptr : standin_view(views.back())->patcher;
}
object *clue_view() { return patcher_standins().views.empty() ? nullptr : patcher_standins().views.back(); }

// The headline box (at the top) and the text box of the clue window.
std::pair<t_jbox *, t_jbox *> clue_boxes() {
    t_jbox *head = nullptr, *text = nullptr;
    // The headline is told apart by a y of exactly 0 in its patching rectangle; a box at any other
    // y counts as the text. A box that is missing leaves its half of the pair null.
    for (t_jbox *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(clue_patcher())); b;
         b = reinterpret_cast<t_jbox *>(jbox_get_nextobject(b)))
        (b->b_patching_rect.y == 0 ? head : text) = b;
    return {head, text};
}

// Both colours are compared for exact equality, so the fractions are written in full:
// 0.9803921568627451 is 250/255 and 0.807843137254902 is 206/255.
const std::vector<double> kSystem = {0.9803921568627451, 1.0, 0.807843137254902, 1.0};
const std::vector<double> kUser = {1.0, 0.8901960784313725, 0.6549019607843137, 1.0};

// Gives each test an active window with a clue bar whose messages heard() records. In the child
// process neither exists, so a test running there must not touch clues, win or heard().
class Clues : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        install_comment_standin();
    }
    void SetUp() override {
        if (std::getenv(kHostedChild)) return;
        clues = std::make_unique<active_clue_bar>();
        win = clues->win;
    }
    void TearDown() override {
        // The clue window goes first, while the bar still exists, then the views left without an
        // owner, then the bar. Tests that shut the clue window down themselves reach this call a
        // second time.
        jclue_shutdown();
        close_orphan_views();
        clues.reset();
    }
    std::vector<std::string> &heard() { return clues->heard(); }
    std::unique_ptr<active_clue_bar> clues;
    clue_window *win = nullptr;
};

TEST_F(Clues, ANamedClueReachesTheClueBarAndTheClueWindow) {
    const char *head = nullptr, *text = nullptr;
    // Fatal, because head and text are used below to build the expected strings and would still be
    // null.
    ASSERT_EQ(jclue_getmessage("jpatcher", "growbox", &head, &text), 0) << "the clue file was not read";
    jclue_show(nullptr, nullptr, nullptr);
    ASSERT_NE(clue_patcher(), nullptr);
    EXPECT_EQ(object_attr_getlong(clue_patcher(), gensym("locked")), 1);
    // Drops whatever the bar heard while the window opened, so that the next check sees the one
    // message of the named clue.
    heard().clear();
    jclue_writemessage("jpatcher", "growbox");
    EXPECT_THAT(heard(), ElementsAre(std::string("writeinfo 0 ") + head + " | " + text));
    auto [headline, body] = clue_boxes();
    ASSERT_TRUE(headline && body);
    EXPECT_EQ(box_text(headline), head);
    EXPECT_EQ(box_text(body), text);
    EXPECT_EQ(doubles(clue_patcher(), "bgcolor", 4), kSystem);
    // Laid out in the view once the clue window listens to it.
    serve_posts();
    jclue_writemessage("jpatcher", "lock");
    t_rect top{}, below{};
    jbox_get_rect_for_view(headline, clue_view(), &top);
    // Element 2 of the rectangle is the width. The headline spans the view and the text follows 2
    // below its lower edge: a headline at y 0 and 20 high would put the text at y 22.
    EXPECT_EQ(top.width, doubles(clue_view(), "rect", 4)[2]);
    jbox_get_rect_for_view(body, clue_view(), &below);
    EXPECT_EQ(below.y, top.y + top.height + 2);
    EXPECT_EQ(below.width, top.width);
    // An inactive window's bar hears nothing, the clue window still does.
    win->active = 0;
    heard().clear();
    jclue_writetext(0, nullptr, "Head", "Body");
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(box_text(body), "Body");
    // Nothing at all to say is not sent to the bar.
    win->active = 1;
    jclue_writetext(0, nullptr, "", "");
    EXPECT_TRUE(heard().empty());
    // The record has been empty since the inactive window's check, so this is the first message in
    // it; both numbers pass through unchanged.
    jclue_clear(3, 4);
    EXPECT_THAT(heard(), ElementsAre("clearinfo 3 4"));
}

TEST_F(Clues, AUserTextTurnsTheBackgroundUntilASystemClue) {
    jclue_show(nullptr, nullptr, nullptr);
    ASSERT_NE(clue_patcher(), nullptr);
    struct row {
        long kind;
        const std::vector<double> &background;
    };
    // The order matters, as kind -1 keeps the background of the row before: 5 turns it to the user
    // colour, -1 keeps that, 0 turns it back, -1 keeps that, and 2 leaves the user colour for the
    // reopening below.
    const row rows[] = {{5, kUser}, {-1, kUser}, {0, kSystem}, {-1, kSystem}, {2, kUser}};
    for (const row &r : rows) {
        jclue_writetext(r.kind, nullptr, "h", "t");
        EXPECT_EQ(doubles(clue_patcher(), "bgcolor", 4), r.background) << r.kind;
    }
    // The last clue, its kind too, survives closing and opening the window.
    jclue_shutdown();
    close_orphan_views();
    jclue_show(nullptr, nullptr, nullptr);
    EXPECT_EQ(doubles(clue_patcher(), "bgcolor", 4), kUser);
    EXPECT_EQ(box_text(clue_boxes().first), "h");
}

TEST_F(Clues, HidingTurnsTheStartUpOptionOffButQuittingDoesNot) {
    jclue_show(nullptr, nullptr, nullptr);
    serve_posts();  // the clue window listens to its view from now on
    EXPECT_EQ(object_attr_getlong(app(), gensym("cluewindow_startup")), 1);
    object *view = clue_view();
    const double where[4] = {30, 40, 150, 310};
    object_attr_setdouble_array(view, gensym("rect"), 4, const_cast<double *>(where));
    object_attr_setlong(view, gensym("visible"), 0);
    EXPECT_EQ(object_attr_getlong(app(), gensym("cluewindow_startup")), 0);
    // The window's rectangle is where it opens next.
    EXPECT_THAT(doubles(app(), "cluewindow_rect", 4), ElementsAre(30, 40, 150, 310));
    object_attr_setlong(view, gensym("visible"), 1);
    EXPECT_EQ(object_attr_getlong(app(), gensym("cluewindow_startup")), 1);
    // The application object is shared by all tests, so quitting is put back to 0 as soon as the
    // view is hidden, before anything is checked.
    object_attr_setlong(app(), gensym("quitting"), 1);
    object_attr_setlong(view, gensym("visible"), 0);
    object_attr_setlong(app(), gensym("quitting"), 0);
    EXPECT_EQ(object_attr_getlong(app(), gensym("cluewindow_startup")), 1);
    jclue_shutdown();
    EXPECT_EQ(object_attr_getlong(app(), gensym("cluewindow_startup")), 1);
    // Leaves the preference off for the tests that run after this one.
    object_attr_setlong(app(), gensym("cluewindow_startup"), 0);
}

TEST_F(Clues, TheWindowRectangleIsAtLeastFiftyWideAndHigh) {
    // The size of 20 by 20 is raised to 50 by 50 while the position 10, 10 stays. The patcher's
    // default rectangle then shows the corrected size too.
    std::vector<atom> r = {L(10), L(10), L(20), L(20)};
    object_attr_setvalueof(app(), gensym("cluewindow_rect"), 4, r.data());
    EXPECT_THAT(doubles(app(), "cluewindow_rect", 4), ElementsAre(10, 10, 50, 50));
    jclue_show(nullptr, nullptr, nullptr);
    ASSERT_NE(clue_patcher(), nullptr);
    EXPECT_THAT(doubles(clue_patcher(), "defrect", 4), ElementsAre(10, 10, 50, 50));
    // The preference outlives the test, so a rectangle well above the minimum is put back.
    std::vector<atom> back = {L(200), L(200), L(140), L(300)};
    object_attr_setvalueof(app(), gensym("cluewindow_rect"), 4, back.data());
}

TEST_F(Clues, AMissingClueWritesNothingAndLeavesTheOutputs) {
    const char *head = "untouched", *text = "untouched";
    // Each pair has one half that is known and one that is not, so a match on the name or on the
    // second key alone would be caught.
    for (auto [name, sub] : {std::pair{"jpatcher", "nosuchclue"}, std::pair{"nosuchname", "growbox"}}) {
        EXPECT_EQ(jclue_getmessage(name, sub, &head, &text), -1);
        jclue_writemessage(name, sub);
    }
    EXPECT_STREQ(head, "untouched");
    EXPECT_STREQ(text, "untouched");
    EXPECT_TRUE(heard().empty());
}

// Hosted in another process there is no clue machinery; clearing goes to the
// host's device information.
long g_tarvinfo_cleared = 0;
void tarvinfo_clear() { ++g_tarvinfo_cleared; }

TEST_F(Clues, HostedThereIsNoClueWindowAndClearingGoesToTheHost) {
    if (!std::getenv(kHostedChild)) {
        auto r = run_program("/proc/self/exe", {"--gtest_filter=Clues.HostedThereIsNoClueWindowAndClearingGoesToTheHost"},
                             {"QOR_TEST_TARGET_FLAGS=0x16", std::string(kHostedChild) + "=1"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        // A filter that matches no test still ends with exit code 0, so the count shows that the
        // child really ran this test. Renaming the test means changing the filter as well.
        EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test")) << r.out;
        return;
    }
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("jclue"), nullptr), nullptr);
    // The count is compared after showing and writing, so a view made by either call would be
    // noticed.
    const size_t views = patcher_standins().views.size();
    jclue_show(nullptr, nullptr, nullptr);
    jclue_writemessage("jpatcher", "growbox");
    EXPECT_EQ(patcher_standins().views.size(), views);
    // Bound before the call, because jclue_clear reaches the host's function through this symbol.
    // The function takes no arguments, so the 8 and 0 are not passed on to it.
    gensym("object_parameter_tarvinfo_clear")->binding = reinterpret_cast<void *>(&tarvinfo_clear);
    jclue_clear(8, 0);
    EXPECT_EQ(g_tarvinfo_cleared, 1);
}

}  // namespace
