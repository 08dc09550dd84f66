// The gradient editor box "filldemo": where its handles and mark sit, its
// "angle" and "points", what a drag of each handle writes into its fill and
// tells its listeners, the box without edit mode, what it paints, and the
// box in a patcher window on an Xvfb of the test's own dragged with the
// real pointer (xdotool), its picture kept in artefacts/fill_demo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/colours/fill_demo.h"
#include "image_view.h"
#include "probe_objects.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"
#include "editor_display.h"

namespace {

using namespace qor::editor::colours;
using qor::kernel::as_method;

// Checks the gradient box on three levels: geometry functions fed from tables of rows, a box
// without a window whose mouse methods are called directly, and a loaded patcher whose box is
// dragged by the system's pointer. The windowless tests share a fixture that gives the box a known
// black to white fill and attaches a listener, whose messages gather in one global vector that has
// to be cleared before each test. Results are read both from the box's struct and through its
// "bgcolor" attribute, because the two can differ: setting the angle changes only the struct.
symbol *S(const char *s) { return gensym(s); }
int run(const std::string &command) { return std::system(command.c_str()); }
// Only builds the command; run() executes it. Both output streams are dropped and the callers
// ignore the status, so a pointer move that fails shows up only in the box's final points.
std::string xdotool(const std::string &args) { return "xdotool " + args + " >/dev/null 2>&1"; }

// Splits the time into slices of 20: 400 makes 20 passes, and a value under 20 makes none. Posts
// and pumps alternate, so work that one of them starts can be taken up by the other on the next
// pass.
void serve_for(int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        qor::test::serve_posts();
        qorapplication_pumps_run(20);
    }
}

// --- Handles and mark ------------------------------------------------------------------------

TEST(FillDemoGeometry, HandlesOfOutsidePointsSitWhereTheLineCrossesTheBorder) {
    struct row {
        const char *what;
        // Points are fractions of the box, with its borders at 0 and 1. lastend is where the end
        // handle stood before the call; h1 and h2 are the expected start and end handles.
        t_pt p1, p2, lastend, h1, h2;
    };
    const row rows[] = {
        {"both inside", {0.2, 0.3}, {0.8, 0.7}, {0.5, 0.5}, {0.2, 0.3}, {0.8, 0.7}},
        {"start left of the box", {-0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0, 0.5}, {0.5, 0.5}},
        {"end below the box", {0.5, 0.5}, {0.5, 2}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 1}},
        // Both outside: the start heads for the last end handle, the end for
        // the new start handle kept inside.
        {"both outside", {-1, 0.5}, {2, 0.5}, {0.99, 0.5}, {0, 0.5}, {1, 0.5}},
        {"a point on the right edge is outside", {0.5, 0.5}, {1, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {1, 0.5}},
    };
    // The outside flags come from filldemo_inside itself. The last row leans on that: (1, 0.5)
    // counts as outside, takes the border path and must still come out unmoved at (1, 0.5).
    for (const row &r : rows) {
        const fill_handles h =
            filldemo_handles(r.p1, filldemo_inside(r.p1), r.p2, filldemo_inside(r.p2), r.lastend);
        EXPECT_NEAR(h.start.x, r.h1.x, 1e-6) << r.what;
        EXPECT_NEAR(h.start.y, r.h1.y, 1e-6) << r.what;
        EXPECT_NEAR(h.end.x, r.h2.x, 1e-6) << r.what;
        EXPECT_NEAR(h.end.y, r.h2.y, 1e-6) << r.what;
    }
    // The box is half-open: the borders at 0 belong to it, the borders at 1 do not.
    EXPECT_TRUE(filldemo_inside({0, 0}));
    EXPECT_FALSE(filldemo_inside({1, 0.5}));
    EXPECT_FALSE(filldemo_inside({0.5, 1}));
}

TEST(FillDemoGeometry, TheMarkAndTheProportionStayOffTheEnds) {
    EXPECT_EQ(filldemo_mark(0.9, 16), 0.5) << "16 pixels or less: the middle";
    EXPECT_EQ(filldemo_mark(0.1, 10), 0.5);
    // The mark keeps 8 pixels off the end of the line: 1 - 8 / 100 = 0.92. At 16 pixels the
    // margins of both ends meet at 0.5, which is where the fixed middle takes over.
    EXPECT_DOUBLE_EQ(filldemo_mark(0.99, 100), 0.92);
    EXPECT_DOUBLE_EQ(filldemo_mark(0.3, 100), 0.3);
    // On 10 pixels the two margins cross: 8 / 10 = 0.8 from the start, 1 - 0.8 = 0.2 from the end.
    // The expected 0.2 means that the limit at the end wins.
    EXPECT_DOUBLE_EQ(filldemo_mark_hit(0.1, 10), 0.2) << "the hit test clamps whatever the length";
    EXPECT_EQ(filldemo_mark_hit(0.3, 0), 0.5) << "a line never drawn";
    const t_pt a{10, 10}, b{110, 10};
    struct row {
        t_pt mouse;
        double proportion;
    };
    // The mouse is projected onto the line and the result kept within 0.01 and 0.99: (60 - 10) /
    // 100 = 0.5, 2.9 becomes 0.99 and -0.6 becomes 0.01. The line is level, so the mouse's y has
    // no effect.
    for (const row &r : {row{{60, 40}, 0.5}, row{{300, 10}, 0.99}, row{{-50, 0}, 0.01}, row{{35, -9}, 0.25}})
        EXPECT_DOUBLE_EQ(filldemo_drag_proportion(a, b, r.mouse), r.proportion) << r.mouse.x;
    // A line of no length has nothing to project onto; the answer is then a plain 0, below the
    // 0.01 that a real drag stops at.
    EXPECT_EQ(filldemo_drag_proportion(a, a, {50, 50}), 0) << "both handles on one spot";
    // Hits: the start before the end, the mark between them.
    EXPECT_EQ(filldemo_hit(a, b, 0.5, 100, {12, 8}), 0);
    EXPECT_EQ(filldemo_hit(a, a, 0.5, 0, {10, 10}), 0);
    EXPECT_EQ(filldemo_hit(a, b, 0.5, 100, {108, 13}), 1);
    // The mark lies at 10 + 0.5 * 100 = 60, so this press is one pixel off on each axis. The next
    // one is 20 pixels below the line and gives -1, the value for no handle.
    EXPECT_EQ(filldemo_hit(a, b, 0.5, 100, {61, 11}), 2);
    EXPECT_EQ(filldemo_hit(a, b, 0.5, 100, {61, 30}), -1);
}

// --- The box ---------------------------------------------------------------------------------

// What the box told its listener.
struct listener {
    object ob;
};
// Global because the notify method is a plain function pointer that can capture nothing. Holds
// message names in the order they arrive.
std::vector<std::string> g_heard;
object *new_listener() {
    // Built on the first call and kept for the whole process, so later tests do not register the
    // same class name again.
    static qorclass *c = [] {
        qorclass *k = class_new("filldemo_test_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        // The unary plus turns the lambda into a function pointer for as_method. attr_modified is
        // left out, since the tests compare the whole list and attribute writes would otherwise
        // mix into it.
        class_addmethod(k, as_method(+[](listener *, symbol *, symbol *msg, void *, void *) -> t_qor_err {
                            if (msg != gensym("attr_modified")) g_heard.push_back(msg->name);
                            return 0;
                        }),
                        "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

void mouse(object *box, const char *what, double x, double y) {
    using fn = void (*)(object *, object *, t_pt, long);
    // The method is looked up by name and cast, so fn has to match the real signature of the mouse
    // methods. A failed ASSERT leaves only this helper; the calling test runs on.
    method m = zgetfn(box, S(what));
    ASSERT_NE(m, nullptr) << what;
    qor::kernel::fn_cast<fn>(m)(box, nullptr, t_pt{x, y}, 0);
}

// The points of the fill the box holds in "bgcolor".
std::vector<double> fill_points(object *box) {
    t_fillspec f{};
    // Reads through the attribute and not the struct, so it shows what was really written. An
    // empty vector stands for an unreadable attribute or a fill without points.
    if (object_attr_getfillspec(box, S("bgcolor"), &f) != 0 || !f.haspoints) return {};
    return {f.pt1x, f.pt1y, f.pt2x, f.pt2y};
}

// Each test gets a patcher, box and listener of its own. x is the same box seen as its struct, for
// state such as draghandle and linelength that the tests read directly.
class FillDemo : public ::testing::Test {
protected:
    void SetUp() override {
        patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // The 100 by 100 rect lets the tests convert by 100: pixel (90, 50) is the point (0.9,
        // 0.5).
        box = newobject_sprintf(patcher, "@qorclass filldemo @patching_rect 0 0 100 100 @editmode 1");
        ASSERT_NE(box, nullptr) << "the class is registered at start-up";
        x = reinterpret_cast<t_filldemo *>(box);
        // A black to white gradient from left to right.
        t_fillspec f{};
        f.gradient = 1;
        f.haspoints = 1;
        f.pt1x = 0.1, f.pt1y = 0.5, f.pt2x = 0.9, f.pt2y = 0.5;
        f.proportion = 0.5;
        f.color1 = {0, 0, 0, 1};
        f.color2 = {1, 1, 1, 1};
        f.color = {0.5, 0.5, 0.5, 1};
        t_dictionary *d = dictionary_new();
        fillspec_setdictionary(&f, d);
        atom a;
        atom_setobj(&a, d);
        object_attr_setvalueof(box, S("bgcolor"), 1, &a);
        object_free(d);
        who = new_listener();
        object_attach_byptr_register(who, box, S("box"));
        // Whatever the set-up itself caused is dropped here, so a test's list starts with its own
        // first action.
        g_heard.clear();
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at its assertion, so who may still be null. The
        // listener detaches while the box is alive; the patcher goes last.
        if (who) {
            object_detach_byptr(who, box);
            object_free(who);
        }
        if (patcher) object_free(patcher);
    }
    object *patcher = nullptr, *box = nullptr, *who = nullptr;
    t_filldemo *x = nullptr;
};

TEST_F(FillDemo, ReadsItsFillAngleAndPoints) {
    EXPECT_EQ(x->boxfill.gradient, 1);
    EXPECT_NEAR(x->boxfill.pt1x, 0.1, 1e-9) << "the fill was read back from the attribute";
    atom zero;
    atom_setfloat(&zero, 0);
    object_attr_setvalueof(box, S("angle"), 1, &zero);
    // Angle 0 lays the line level through the middle of the box, from 0.05 to 0.95.
    EXPECT_NEAR(x->boxfill.pt1x, 0.05, 1e-9);
    EXPECT_NEAR(x->boxfill.pt1y, 0.5, 1e-9);
    EXPECT_NEAR(x->boxfill.pt2x, 0.95, 1e-9);
    EXPECT_NEAR(x->boxfill.pt2y, 0.5, 1e-9);
    EXPECT_NEAR(object_attr_getfloat(box, S("angle")), 0, 1e-9);
    EXPECT_NEAR(fill_points(box)[0], 0.1, 1e-9) << "the angle alone does not write the fill";

    atom three[3];
    for (int i = 0; i < 3; ++i) atom_setfloat(three + i, 0.3);
    // 0.3 differs from the 0.05 left by the angle, so a partial write of the three values would
    // show.
    object_attr_setvalueof(box, S("points"), 3, three);
    EXPECT_NEAR(x->boxfill.pt1x, 0.05, 1e-9) << "three values change nothing";
    atom four[4];
    const double p[4] = {-0.5, 0.2, 0.7, 0.8};
    for (int i = 0; i < 4; ++i) atom_setfloat(four + i, p[i]);
    object_attr_setvalueof(box, S("points"), 4, four);
    EXPECT_EQ(fill_points(box), std::vector<double>(p, p + 4)) << "four values write the fill";
    EXPECT_EQ(x->startoutside, 1);
    EXPECT_EQ(x->endoutside, 0);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(g_heard.empty()) << "points are no drag: " << g_heard.front();
}

TEST_F(FillDemo, DraggingTheHandlesWritesTheFillAndTellsTheListeners) {
    // The end handle (90, 50), dragged outside the box.
    mouse(box, "mousedown", 91, 49);
    EXPECT_EQ(x->draghandle, 1);
    mouse(box, "mousedrag", 130, 50);
    EXPECT_EQ(x->endoutside, 1);
    // The release carries a position of its own and writes the fill once more. That makes two
    // change messages, and leaves 150 / 100 = 1.5 and 25 / 100 = 0.25 as the end, not the 1.3 of
    // the drag.
    mouse(box, "mouseup", 150, 25);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"drag_start", "fill_dictionary_changed", "fill_dictionary_changed",
                                                 "drag_end"}));
    const std::vector<double> after = fill_points(box);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NEAR(after[2], 1.5, 1e-9) << "the point stays outside in the fill";
    EXPECT_NEAR(after[3], 0.25, 1e-9);
    t_fillspec f{};
    object_attr_getfillspec(box, S("bgcolor"), &f);
    EXPECT_EQ(f.gradient, 1) << "still the gradient";
    // The stored angle has to follow the points: it is worked out again from the untouched start
    // and the new end.
    EXPECT_NEAR(f.angle, fillspec_anglefrompoints(nullptr, 0.1, 0.5, 1.5, 0.25), 1e-9);

    // The mark, dragged past the start and past the end.
    object_attr_setvalueof(box, S("points"), 4, std::vector<atom>([] {
                               std::vector<atom> v(4);
                               const double p[4] = {0.1, 0.5, 0.9, 0.5};
                               for (int i = 0; i < 4; ++i) atom_setfloat(&v[static_cast<size_t>(i)], p[i]);
                               return v;
                           }()).data());
    // Nothing has painted the box here, so the drawn length is put in by hand: (0.9 - 0.1) * 100 =
    // 80. The mark is then at 10 + 0.5 * 80 = 50, right above the press.
    x->linelength = 80;
    mouse(box, "mousedown", 50, 51);
    EXPECT_EQ(x->draghandle, 2);
    // (-40 - 10) / 80 is below zero and stops at 0.01; the release at 400 gives 4.875 and stops at
    // 0.99.
    mouse(box, "mousedrag", -40, 50);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(box, S("proportion")), 0.01);
    mouse(box, "mouseup", 400, 50);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(box, S("proportion")), 0.99);
    object_attr_getfillspec(box, S("bgcolor"), &f);
    EXPECT_DOUBLE_EQ(f.proportion, 0.99) << "written into the fill";

    // A press on nothing holds no handle: the drag does nothing.
    g_heard.clear();
    mouse(box, "mousedown", 50, 90);
    EXPECT_EQ(x->draghandle, -1);
    mouse(box, "mousedrag", 10, 10);
    // A press on nothing still sends drag_start. No drag_end follows because the test never
    // releases the button.
    EXPECT_EQ(g_heard, std::vector<std::string>{"drag_start"});
}

TEST_F(FillDemo, WithoutEditModeTheMouseDoesNothing) {
    object_attr_setlong(box, S("editmode"), 0);
    // The same press takes hold of the end handle in the drag test, so edit mode alone makes the
    // difference.
    mouse(box, "mousedown", 91, 49);
    mouse(box, "mousedrag", 10, 10);
    mouse(box, "mouseup", 10, 10);
    EXPECT_TRUE(g_heard.empty());
    EXPECT_NEAR(fill_points(box)[2], 0.9, 1e-9);
}

// The pixel of a picture of the box's paint (100 x 100).
struct picture : qor::test::box_picture {
    // The default size equals the box's rect, so at() takes the same coordinates as mouse().
    explicit picture(object *box, long w = 100, long h = 100) : box_picture(box, w, h) {}
};

TEST_F(FillDemo, PaintsTheFillTheLineTheMarkAndTheHandles) {
    {
        picture p(box);
        EXPECT_LT(p.at(2, 10).red, 0.1) << "black at the left";
        EXPECT_GT(p.at(97, 10).red, 0.9) << "white at the right";
        // x = 30 is clear of the handles at 10 and 90 and of the mark at 50. The bare gradient
        // would give about (30 - 10) / 80 = 0.25 here, well away from the line's 0.8.
        EXPECT_NEAR(p.at(30, 50).red, 0.8, 0.05) << "the grey line";
        EXPECT_NEAR(p.at(10, 50).red, 1.0, 0.05) << "a handle is white inside";
        EXPECT_NEAR(p.at(10, 46).red, 0.25, 0.1) << "outlined dark inside the box";
        EXPECT_NEAR(x->linelength, 80, 1e-6);
    }
    // The end point outside: its handle on the border, outlined light.
    atom four[4];
    const double pts[4] = {0.5, 0.5, 2, 0.5};
    for (int i = 0; i < 4; ++i) atom_setfloat(four + i, pts[i]);
    object_attr_setvalueof(box, S("points"), 4, four);
    {
        picture p(box);
        EXPECT_NEAR(x->endhandle[0], 1, 1e-6);
        EXPECT_NEAR(p.at(99, 46).red, 0.85, 0.1) << "a light outline at the border";
    }
    // Without edit mode: the fill only.
    object_attr_setlong(box, S("editmode"), 0);
    picture plain(box);
    // The gradient runs across, so two pixels of one column match unless something is drawn over
    // one. (50, 46) is 4 pixels above the start point, where the handle's outline would be.
    EXPECT_LT(plain.at(50, 46).red - plain.at(50, 10).red, 0.05) << "no line";
}

// --- In a window, with the real pointer ------------------------------------------------------

TEST(FillDemoWindow, TheRealPointerDragsTheEndHandleAndThePictureShowsIt) {
    if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
    if (run("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    const char *json = R"({"patcher": {"rect": [40, 40, 320, 300], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "filldemo", "patching_rect": [40, 40, 200, 200], "editmode": 1,
                 "bgcolor": {"type": "gradient", "color1": [0.9, 0.1, 0.1, 1.0], "color2": [0.1, 0.1, 0.9, 1.0],
                                 "pt1": [0.1, 0.5], "pt2": [0.9, 0.5], "proportion": 0.5}}}]}})";
    t_dictionary *d = dictionary_fromjson(json);
    object *patcher = jpatcher_load_fromdictionary("filldemo.qorpat", 0, d, 0, nullptr);
    object_free(d);
    ASSERT_NE(patcher, nullptr);
    object_attr_setlong(patcher, S("locked"), 1);
    object_method(patcher, S("vis"));
    serve_for(400);
    object *view = jpatcher_get_firstview(patcher);
    object *box = jpatcher_get_firstobject(patcher);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(box, nullptr);
    auto *x = reinterpret_cast<t_filldemo *>(box);
    EXPECT_EQ(x->boxfill.gradient, 1) << "the file's gradient";
    EXPECT_NEAR(x->boxfill.color1.red, 0.9, 1e-6);
    // The drag starts from known points.
    atom four[4];
    const double pts[4] = {0.1, 0.5, 0.9, 0.5};
    for (int i = 0; i < 4; ++i) atom_setfloat(four + i, pts[i]);
    object_attr_setvalueof(box, S("points"), 4, four);
    serve_for(200);
    long sx = 0, sy = 0, ex = 0, ey = 0;
    // Canvas position is the box's corner plus fraction times size: the drag goes from (220, 140)
    // to (160, 80).
    ASSERT_EQ(patcherview_canvas_to_screen(view, 40 + 0.9 * 200, 40 + 0.5 * 200, &sx, &sy), 0);
    ASSERT_EQ(patcherview_canvas_to_screen(view, 40 + 0.6 * 200, 40 + 0.2 * 200, &ex, &ey), 0);
    auto at = [](long px, long py) { return std::to_string(px) + " " + std::to_string(py); };
    run(xdotool("mousemove " + at(sx, sy)));
    serve_for(100);
    run(xdotool("mousedown 1"));
    serve_for(100);
    // Four moves with time to serve each, so the box sees a drag and not one jump. The last step
    // multiplies and divides by 4 and lands exactly on the target.
    for (int step = 1; step <= 4; ++step) {
        run(xdotool("mousemove " + at(sx + (ex - sx) * step / 4, sy + (ey - sy) * step / 4)));
        serve_for(60);
    }
    run(xdotool("mouseup 1"));
    serve_for(300);
    // 0.02 of 200 pixels allows 4 pixels of error on the way through screen coordinates.
    EXPECT_NEAR(x->boxfill.pt2x, 0.6, 0.02);
    EXPECT_NEAR(x->boxfill.pt2y, 0.2, 0.02);
    const std::vector<double> written = fill_points(box);
    ASSERT_EQ(written.size(), 4u);
    EXPECT_NEAR(written[2], 0.6, 0.02) << "the drag was written into the fill";
    const std::string file = qor::test::artefact_folder("fill_demo") + "/filldemo_dragged.png";
    // Taken while the window still exists. The status is ignored, so a failed capture does not
    // fail the test.
    run("import -window root " + file + " >/dev/null 2>&1");
    object_free(patcher);
    serve_for(100);
}

}  // namespace
