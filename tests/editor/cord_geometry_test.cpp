// The shape of patch cords: the path (straight when vertical, the bows of
// an upward cord), the bounds, the hit test of a rectangle, moving one
// segment (alone and through the edit controller, undone), and cords whose
// points came from a damaged document (with the fuzz target's corpus).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "corpus_replay.h"
#include "fuzz/cord_geometry_checks.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_preferences.h"

using namespace qor::test;

namespace {

struct point {
    double x, y;
};

// The "Curved Patch Cords" preference, defined here when nothing has yet.
// Switched as when the preferences are read at start-up, so that the cords
// take their new shape at once instead of bending into it over a second.
void set_curved(bool on) {
    // The context has to be open while the preference is written, since it is what marks the
    // change as part of start-up.
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
    // A local object whose destructor ends the context, so begin and end stay paired however the
    // function is left.
    struct ending {
        ~ending() { eventcontext_end(); }
    } end_context;
    preferences_setlong("patchline_curved", on ? 1 : 0);
    // Reading the value back shows whether the write took effect. If not, the preference is
    // defined with 0 as its default and written again. Switching off defines nothing.
    if (on && preferences_getlong("patchline_curved") != 1) {
        preferences_define("patchline_curved", "long", "Curved Patch Cords", "onoff", "Patching", 0, nullptr, nullptr,
                           0);
        preferences_setlong("patchline_curved", 1);
    }
}

// Each test gets a fresh patcher and starts with straight cords. The curve setting is a preference
// and not part of the patcher, so it has to be reset separately.
class CordGeometry : public ::testing::Test {
protected:
    // The support for patchers is installed before make_patcher() uses it. Curves are switched off
    // last, as a start that does not depend on the test before.
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        ASSERT_NE(patcher, nullptr);
        set_curved(false);
    }
    void TearDown() override {
        // The preference outlives the patcher, so a test that turned curves on must not pass them
        // to the next. The patcher may be null here if SetUp stopped at its assertion.
        set_curved(false);
        if (patcher) object_free(patcher);
        sched_dequeue();
    }

    t_jbox *box(double x, double y) { return make_newobj(patcher, "pt.pass 1", x, y); }

    static point start(t_jpatchline *l) {
        point p{};
        jpatchline_getstartpoint(l, &p.x, &p.y);
        return p;
    }
    static point end(t_jpatchline *l) {
        point p{};
        jpatchline_getendpoint(l, &p.x, &p.y);
        return p;
    }
    // A flat list of x, y pairs without the two ends of the cord, so two bends give 4 numbers. A
    // cord without bends gives an empty list.
    static std::vector<double> midpoints(t_jpatchline *l) {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(l, gensym("midpoints"), &ac, &av);
        std::vector<double> out;
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
        if (av) sysmem_freeptr(av);
        return out;
    }
    // The values go in as x, y pairs. They are passed on unchecked, which lets the tests hand over
    // NaN and infinities.
    static void set_midpoints(t_jpatchline *l, const std::vector<double> &v) {
        std::vector<atom> a(v.size());
        for (size_t i = 0; i < v.size(); ++i) atom_setfloat(&a[i], v[i]);
        object_attr_setvalueof(l, gensym("midpoints"), static_cast<long>(a.size()), a.data());
    }
    static std::vector<t_jgraphics_pathelem> elements(t_jpatchline *l) {
        // The path stays the cord's own, which keeps it for the next request, so it is not freed
        // here. The element array is a separate allocation and is freed once copied.
        auto *path = static_cast<t_jpath *>(object_method(l, gensym("getpath")));
        std::vector<t_jgraphics_pathelem> out;
        if (!path) return out;
        t_jgraphics_pathelem *e = nullptr;
        const long n = jgraphics_path_getpathelems(path, &e);
        out.assign(e, e + n);
        if (e) sysmem_freeptr(e);
        return out;
    }
    static t_rect bounds(t_jpatchline *l) {
        // Starts at -1 throughout, so a call that wrote nothing would show as a negative width.
        t_rect r{-1, -1, -1, -1};
        object_method(l, gensym("getbounds"), &r);
        return r;
    }
    static long hittest(t_jpatchline *l, t_rect r, long *err = nullptr) {
        atom a[4] = {F(r.x), F(r.y), F(r.width), F(r.height)};
        atom rv;
        // 99 is neither a segment of these cords nor the -1 for a miss, so it shows up if the
        // method sets no result. The method's own error code is returned separately through err.
        atom_setlong(&rv, 99);
        const long e = static_cast<long>(object_method_typed(l, gensym("hittest"), 4, a, &rv));
        if (err) *err = e;
        return static_cast<long>(atom_getlong(&rv));
    }
    static long movesegment(t_jpatchline *l, std::vector<atom> args) {
        atom rv;
        // As in hittest(), 99 shows when no result was written, while 0 means moved and -1
        // refused.
        atom_setlong(&rv, 99);
        object_method_typed(l, gensym("movesegment"), static_cast<long>(args.size()), args.data(), &rv);
        return static_cast<long>(atom_getlong(&rv));
    }
    // A cord from the first outlet of a box at `from` to the first inlet of a box at `to`.
    t_jpatchline *cord(point from, point to) { return connect(patcher, box(from.x, from.y), 0, box(to.x, to.y), 0); }

    object *patcher = nullptr;
};

// --- The path ----------------------------------------------------------------------------------------

TEST_F(CordGeometry, AVerticalCordIsStraightWithCurvesOnAndASlantedOneCurves) {
    // Curves go on before the cords are made, so their first path is already built with the
    // setting in force.
    set_curved(true);
    t_jpatchline *vertical = cord({40, 20}, {40, 200});
    ASSERT_NE(vertical, nullptr);
    // Exactly equal x values are what make the cord vertical. The check guards the premise, since
    // a slight slant would allow a curve.
    ASSERT_EQ(start(vertical).x, end(vertical).x);
    for (const t_jgraphics_pathelem &e : elements(vertical)) EXPECT_NE(e.type, JGRAPHICS_PATHELEM_CUBIC);
    ASSERT_EQ(elements(vertical).size(), 2u);
    // Path elements hold floats while the cord's points are doubles, so the expected value is
    // narrowed before the comparison.
    EXPECT_FLOAT_EQ(elements(vertical)[1].y1, static_cast<float>(end(vertical).y));

    t_jpatchline *slanted = cord({200, 20}, {300, 200});
    std::vector<t_jgraphics_pathelem> e = elements(slanted);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].type, JGRAPHICS_PATHELEM_CUBIC);
    EXPECT_EQ(e[1].x1, e[0].x1) << "leaves its outlet straight down";
    EXPECT_GT(e[1].y1, e[0].y1);
    EXPECT_EQ(e[1].x2, e[1].x3) << "enters its inlet from above";
    EXPECT_LT(e[1].y2, e[1].y3);

    set_curved(false);
    // The change of preference alone is not relied on here to drop the kept path. The cord is told
    // that it changed, and the next request builds it anew.
    jpatchline_notifychanged(slanted);
    e = elements(slanted);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].type, JGRAPHICS_PATHELEM_LINETO) << "straight with curves off";
}

TEST_F(CordGeometry, ACordGoingUpPullsItsControlPointsSidewaysByAtMostThirty) {
    set_curved(true);
    struct going_up {
        const char *name;
        point from, to;
        // 0 does not stand for a pull of zero. It marks the case where the pull is worked out from
        // the climb, in the else branch below.
        double pull;  // signed: towards the inlet's side
    };
    const going_up cases[] = {
        {"left outlet to right inlet", {20, 300}, {320, 20}, 30},
        {"right outlet to left inlet", {320, 300}, {20, 20}, -30},
        {"a short climb pulls less", {20, 300}, {320, 295}, 0},
    };
    for (const going_up &c : cases) {
        SCOPED_TRACE(c.name);
        t_jpatchline *l = cord(c.from, c.to);
        ASSERT_NE(l, nullptr);
        const point s = start(l), t = end(l);
        // The start must lie below the end, as y grows downwards. In the short case the boxes
        // differ by 5, and the cord climbs by that and the height of a box: 27 for a box 22 high,
        // still under 30.
        ASSERT_GT(s.y, t.y);
        std::vector<t_jgraphics_pathelem> e = elements(l);
        ASSERT_EQ(e.size(), 2u);
        ASSERT_EQ(e[1].type, JGRAPHICS_PATHELEM_CUBIC);
        const double first = e[1].x1 - s.x, second = e[1].x2 - t.x;
        EXPECT_LE(std::fabs(first), 30.0);
        // Both control points move by the same amount in opposite directions, so one measured
        // value is enough for the checks that follow.
        EXPECT_NEAR(second, -first, 1e-3) << "the two pull apart alike";
        if (c.pull != 0) {
            EXPECT_NEAR(first, c.pull, 1e-3);
        } else {
            EXPECT_GT(std::fabs(first), 0.0);
            EXPECT_LT(std::fabs(first), 30.0);
            EXPECT_NEAR(std::fabs(first), s.y - t.y, 1e-3) << "no more than the climb";
        }
    }
}

// How far a curved cord's first control point hangs below its outlet.
TEST_F(CordGeometry, ShortAndLevelCordsBowLessAndSteepOnesMore) {
    set_curved(true);
    // A cord whose inlet lies (dx, dy) from its outlet.
    auto bow = [this](double dx, double dy) {
        // The destination is first put at (400, 400) just to see where its inlet falls. It is then
        // shifted by the error, so the cord gets exactly the requested dx and dy without knowing
        // where ports sit on a box.
        t_jbox *to = box(400, 400);
        t_jpatchline *l = connect(patcher, box(20, 20), 0, to, 0);
        const point s = start(l), e = end(l);
        atom r[4] = {F(400 + s.x + dx - e.x), F(400 + s.y + dy - e.y), F(60), F(22)};
        object_attr_setvalueof(to, gensym("patching_rect"), 4, r);
        jpatchline_notifychanged(l);
        EXPECT_NEAR(end(l).x - start(l).x, dx, 1e-9);
        EXPECT_NEAR(end(l).y - start(l).y, dy, 1e-9);
        const std::vector<t_jgraphics_pathelem> el = elements(l);
        // -1 reports a path that is not one single curve. Its ratio to the settled bow is then
        // negative and fails the comparison.
        return el.size() == 2 && el[1].type == JGRAPHICS_PATHELEM_CUBIC ? el[1].y1 - el[0].y1 : -1.0;
    };
    // This cord is about 155 long and drops 40, and gets the full bow of 30. The other shapes are
    // measured against it.
    const double settled = bow(150, 40);
    EXPECT_NEAR(settled, 30, 1e-3) << "the default amount on a long cord";
    struct shape {
        const char *name;
        double dx, dy, share;
    };
    // The shares apply to the bow of 30: a cord 50 long (30 across, 40 down) hangs 15, a drop of
    // 10 over 150 gives 22.5, and the steep cord reaches 54.
    const shape shapes[] = {
        {"50 long", 30, 40, 0.5},
        {"level", 150, 0, 0.5},
        {"nearly level", 150, 10, 0.75},
        {"steep", 20, 300, 1.8},
    };
    for (const shape &c : shapes) EXPECT_NEAR(bow(c.dx, c.dy) / settled, c.share, 1e-3) << c.name;
}

TEST_F(CordGeometry, BoundsAreTheExtentGrownByTwoOrByThreeWithAFreeEnd) {
    t_jpatchline *l = cord({20, 20}, {140, 200});
    const point s = start(l), t = end(l);
    t_rect r = bounds(l);
    // The cord runs down and to the right, so its start is the upper left corner of the extent. A
    // margin of 2 on both sides adds 4 to the width and height.
    EXPECT_DOUBLE_EQ(r.x, s.x - 2);
    EXPECT_DOUBLE_EQ(r.y, s.y - 2);
    EXPECT_DOUBLE_EQ(r.width, t.x - s.x + 4);
    EXPECT_DOUBLE_EQ(r.height, t.y - s.y + 4);
    // The exported function has to agree with the "getbounds" method to the last bit, so the
    // values are compared as vectors of doubles.
    t_rect exported{-1, -1, -1, -1};
    jpatchline_getbounds(l, &exported);
    EXPECT_EQ(std::vector<double>({exported.x, exported.y, exported.width, exported.height}),
              std::vector<double>({r.x, r.y, r.width, r.height}));
    // Neither a null rectangle nor a null cord may crash. There is no result to check.
    jpatchline_getbounds(l, nullptr);
    jpatchline_getbounds(nullptr, &exported);

    // A half-made cord: its free end is its last midpoint.
    atom a[3] = {O(patcher), O(box(300, 20)), L(0)};
    // Three arguments name the patcher, the box and its outlet but no destination, which makes the
    // cord half-made. It has a start but no inlet to end at.
    auto *half = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, a));
    ASSERT_NE(half, nullptr);
    const point h = start(half);
    set_midpoints(half, {h.x + 50, h.y + 80});
    r = bounds(half);
    // The margin is 3 here, so a free end 50 across and 80 down gives bounds of 56 by 86.
    EXPECT_DOUBLE_EQ(r.x, h.x - 3);
    EXPECT_DOUBLE_EQ(r.y, h.y - 3);
    EXPECT_DOUBLE_EQ(r.width, 50 + 6);
    EXPECT_DOUBLE_EQ(r.height, 80 + 6);
}

TEST_F(CordGeometry, ThePathIsKeptUntilTheCordChanges) {
    t_jpatchline *l = cord({20, 20}, {140, 200});
    void *first = object_method(l, gensym("getpath"));
    ASSERT_NE(first, nullptr);
    // The same pointer twice means that the path was not rebuilt. After the midpoints change
    // below, first may be stale, so the test looks at the number of elements and not at the
    // pointer.
    EXPECT_EQ(object_method(l, gensym("getpath")), first);
    set_midpoints(l, {40, 100, 140, 100});
    EXPECT_GT(elements(l).size(), 2u) << "rebuilt through the midpoints";
}

// --- Hit testing -------------------------------------------------------------------------------------

TEST_F(CordGeometry, AHitIsTheSegmentWhoseLineCrossesTheRectanglesEdges) {
    t_jpatchline *plain = cord({20, 20}, {20, 200});
    const point s = start(plain), t = end(plain);
    struct probe {
        const char *name;
        t_rect r;
        long expected;
    };
    // The last case gives -1 because no edge of the rectangle is crossed, even though the cord is
    // inside. Selecting by a surrounding rectangle therefore needs a test of its own, as in the
    // cord component's intersects().
    const probe without_midpoints[] = {
        {"across the cord", {s.x - 3, (s.y + t.y) / 2, 6, 6}, 0},
        {"beside the cord", {s.x + 10, (s.y + t.y) / 2, 6, 6}, -1},
        {"around the whole cord", {s.x - 50, s.y - 50, 100, t.y - s.y + 100}, -1},
    };
    for (const probe &p : without_midpoints) EXPECT_EQ(hittest(plain, p.r), p.expected) << p.name;

    t_jpatchline *bent = cord({200, 20}, {400, 200});
    const point a = start(bent), b = end(bent);
    // Two bends at y 100 give three segments: down from the outlet is 0, across is 1 and down into
    // the inlet is 2.
    set_midpoints(bent, {a.x, 100, b.x, 100});
    ASSERT_EQ(midpoints(bent), std::vector<double>({a.x, 100, b.x, 100}));
    const probe with_midpoints[] = {
        {"the first segment", {a.x - 3, 60, 6, 6}, 0},
        {"the middle segment", {(a.x + b.x) / 2, 97, 6, 6}, 1},
        {"the segment into the inlet", {b.x - 3, 150, 6, 6}, 2},
        {"a rectangle holding the whole cord", {a.x - 20, a.y - 20, b.x - a.x + 40, b.y - a.y + 40}, -1},
        {"nowhere near", {0, 500, 10, 10}, -1},
    };
    for (const probe &p : with_midpoints) EXPECT_EQ(hittest(bent, p.r), p.expected) << p.name;

    atom three[3] = {F(0), F(0), F(10)};
    atom rv;
    atom_setlong(&rv, 99);
    // Too few numbers fail in both ways: the call returns an error, and the result reads as a miss
    // and not as the 99 it started with.
    EXPECT_EQ(object_method_typed(bent, gensym("hittest"), 3, three, &rv), -1);
    EXPECT_EQ(atom_getlong(&rv), -1) << "too few arguments";
}

// --- Moving a segment --------------------------------------------------------------------------------

TEST_F(CordGeometry, MovingASegmentMovesBothItsEndsAlongTheFreeDirectionOnly) {
    t_jpatchline *l = cord({20, 20}, {320, 200});
    // Level first and last segments start and end at the outlet and inlet.
    const double sx = start(l).x, ex = end(l).x;
    set_midpoints(l, {sx, 60, 200, 60, 200, 150, ex, 150});
    const std::vector<double> before = midpoints(l);
    ASSERT_EQ(before, std::vector<double>({sx, 60, 200, 60, 200, 150, ex, 150}));
    struct move {
        const char *name;
        std::vector<atom> args;
        long result;
        std::vector<double> after;
    };
    // Offsets are 5 across and 7 down. Segment 2 is vertical, so both its ends go from x 200 to
    // 205 and keep their y. With the free flag, segment 3 takes both offsets: (200, 150) becomes
    // (205, 157).
    const std::vector<move> moves = {
        {"a horizontal segment ignores dx", {L(1), F(5), F(7)}, 0, {sx, 67, 200, 67, 200, 150, ex, 150}},
        {"a vertical segment ignores dy", {L(2), F(5), F(7)}, 0, {sx, 60, 205, 60, 205, 150, ex, 150}},
        {"free moves both ways", {L(3), F(5), F(7), L(1)}, 0, {sx, 60, 200, 60, 205, 157, ex + 5, 157}},
        {"a zero free flag constrains", {L(3), F(5), F(7), L(0)}, 0, {sx, 60, 200, 60, 200, 157, ex, 157}},
        {"index 0", {L(0), F(5), F(7)}, -1, before},
        {"index the midpoint count", {L(4), F(5), F(7)}, -1, before},
        {"a negative index", {L(-1), F(5), F(7)}, -1, before},
        {"two arguments", {L(1), F(5)}, -1, before},
        {"a NaN offset", {L(1), F(std::nan("")), F(7)}, -1, before},
        {"an infinite offset", {L(2), F(std::numeric_limits<double>::infinity()), F(0)}, -1, before},
    };
    for (const move &m : moves) {
        // Starts over from the same midpoints for each case, so the order of the table does not
        // matter and a refused move can be compared with before.
        set_midpoints(l, before);
        ASSERT_EQ(midpoints(l), before);
        EXPECT_EQ(movesegment(l, m.args), m.result) << m.name;
        EXPECT_EQ(midpoints(l), m.after) << m.name;
    }
}

TEST_F(CordGeometry, AMovedSegmentThroughTheControllerUndoesToTheOldMidpoints) {
    object *c = jpatcher_get_controller(patcher);
    t_jpatchline *l = cord({20, 20}, {320, 200});
    const double sx = start(l).x, ex = end(l).x;
    set_midpoints(l, {sx, 60, 200, 60, 200, 150, ex, 150});
    const std::vector<double> before = midpoints(l);
    atom m = O(l);
    // Without an open transaction there is no step to record the move in, so it is refused and the
    // midpoints stay as they were.
    EXPECT_EQ(jpatchercontroller_movesegment(c, &m, 1, 2, 5, 0), -1) << "outside a transaction";
    EXPECT_EQ(midpoints(l), before);

    jpatchercontroller_begintransaction(c, "drag");
    EXPECT_EQ(jpatchercontroller_movesegment(c, &m, 1, 2, 5, 0), 0);
    // Two moves of 5 in one transaction add up, taking the vertical segment from x 200 to 210.
    EXPECT_EQ(jpatchercontroller_movesegment(c, &m, 0, 2, 5, 0), 0);
    // A refused move in the middle of a transaction leaves the earlier ones in place, as the
    // values after the end show.
    EXPECT_EQ(jpatchercontroller_movesegment(c, &m, 0, 4, 5, 0), -1) << "no such segment";
    jpatchercontroller_endtransaction(c);
    const std::vector<double> after = midpoints(l);
    EXPECT_EQ(after, std::vector<double>({sx, 60, 210, 60, 210, 150, ex, 150}));
    // One undo takes back both moves, because the transaction is a single step, and one redo
    // brings both back.
    jpatchercontroller_undo(c);
    EXPECT_EQ(midpoints(l), before);
    jpatchercontroller_redo(c);
    EXPECT_EQ(midpoints(l), after);
}

// A document may give a cord any number of bends: the step records them all,
// and undo and redo give every one of them back.
TEST_F(CordGeometry, AMovedSegmentOfALongTrailUndoesWhole) {
    object *c = jpatcher_get_controller(patcher);
    t_jpatchline *l = cord({20, 20}, {320, 7000});
    const double sx = start(l).x;
    std::vector<double> trail = {sx, 60, 200, 60};
    // Adds 600 bends in a zigzag between x 400 and 420, 10 apart in height. With the first two
    // that makes 602 midpoints, or 1204 numbers.
    for (int i = 0; i < 600; ++i) trail.insert(trail.end(), {400.0 + (i % 2) * 20, 100.0 + 10 * i});
    set_midpoints(l, trail);
    const std::vector<double> before = midpoints(l);
    ASSERT_EQ(before.size(), trail.size());
    atom m = O(l);
    jpatchercontroller_begintransaction(c, "drag");
    // Segment 1 is level between the first two midpoints, so dy = 7 moves both from y 60 to 67.
    // after[1] is the y of the first one.
    EXPECT_EQ(jpatchercontroller_movesegment(c, &m, 1, 1, 0, 7), 0);
    jpatchercontroller_endtransaction(c);
    const std::vector<double> after = midpoints(l);
    ASSERT_EQ(after.size(), trail.size());
    EXPECT_EQ(after[1], 67);
    jpatchercontroller_undo(c);
    // The attribute counts points, not numbers. It is checked apart from the list so that a count
    // out of step with the stored points would show.
    EXPECT_EQ(object_attr_getlong(l, gensym("nummidpoints")), 602);
    EXPECT_EQ(midpoints(l), before);
    jpatchercontroller_redo(c);
    EXPECT_EQ(midpoints(l), after);
}

// --- Damaged documents -------------------------------------------------------------------------------

TEST_F(CordGeometry, PointsThatAreNotNumbersOrAreHugeGiveAFiniteShape) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Besides wholly damaged points there are sets where good and bad values mix, so a bad x can
    // sit next to a good y and a segment can have a bad value at both ends.
    const std::vector<std::vector<double>> damaged = {
        {nan, nan},           {inf, -inf},       {1e300, -1e300, 5, 5},
        {nan, 100, 1e300, 100, -inf, nan},       {100, 60, nan, 60, nan, 150, 1e300, 150},
    };
    // Both shapes are tried, since a curve also works out control points from the damaged values
    // and a straight cord does not.
    for (bool curved : {false, true}) {
        set_curved(curved);
        for (const std::vector<double> &points : damaged) {
            t_jpatchline *l = cord({20, 20}, {320, 200});
            set_midpoints(l, points);
            const t_rect r = bounds(l);
            for (double v : {r.x, r.y, r.width, r.height}) {
                EXPECT_TRUE(std::isfinite(v));
                // Finite is not enough: the limit leaves room for an extent of two million, from
                // one side of the canvas reach to the other, and a margin.
                EXPECT_LE(std::fabs(v), 2.1e6);
            }
            for (const t_jgraphics_pathelem &e : elements(l))
                for (float v : {e.x1, e.y1, e.x2, e.y2, e.x3, e.y3}) EXPECT_TRUE(std::isfinite(v));
            for (long i = 0; i < 4; ++i) {
                // The results are not looked at, as damaged points have no right answer. The calls
                // have to return, with ordinary rectangles as well as with a damaged one.
                hittest(l, {static_cast<double>(i * 100), 50, 30, 30});
                hittest(l, {nan, inf, 1e300, -1e300});
                // Moving changes the midpoints, so it comes after the bounds and the path have
                // been checked. The index runs past the segments of the shorter sets, where the
                // move has to cope with a number that names none.
                movesegment(l, {L(i), F(3), F(4)});
            }
            // The cord is freed before its patcher, so removal with damaged points is exercised
            // too, and the next set starts with a new cord.
            object_free(l);
        }
    }
}

// Runs the stored inputs through the same check function the fuzz target uses, so an input once
// added to the corpus is tried again with the ordinary tests.
TEST_F(CordGeometry, TheCordGeometryCorpusHolds) { replay_corpus("cordgeometry", qor::fuzz::cord_geometry_roundtrip); }

}  // namespace
