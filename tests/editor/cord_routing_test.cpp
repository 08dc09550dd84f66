// Cord routing: "route" lays a cord around the boxes on a grid of 3-pixel
// cells, keeps 10 pixels away from boxes where there is room, drops straight
// from the outlet and into the inlet, and falls back to the plain layout when
// its time runs out; the controller's "route" over many cords is one undo
// step and shares one time limit among the cords ("alignlines", the
// controller's lining up, records its cords alike). Time is a clock of the
// test's own, which moves by a set step at each reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// The clock the routes read: each reading moves it on by `step` ms.
struct test_clock {
    // With the default step of 0 time stands still, so a route never runs out of it unless a test
    // sets a step.
    double now = 1000.0;
    double step = 0.0;
    // Lets a test measure how long a search is, in clock readings, and then choose a step that
    // ends it partway.
    long readings = 0;
};
test_clock g_clock;

double read_test_clock() {
    ++g_clock.readings;
    // Moved on before it is returned, so the first reading is already one step past the start.
    g_clock.now += g_clock.step;
    return g_clock.now;
}

using points = std::vector<double>;

// Each test gets a new patcher, a clock set back to its defaults, and helpers that read cords as
// flat lists x, y, x, y.
class CordRouting : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        sched_dequeue();
        patcher = make_patcher();
        controller = jpatcher_get_controller(patcher);
        g_clock = test_clock{};
        // The routing finds its clock through this symbol's binding, stored as an untyped pointer,
        // so the function must keep the form of taking nothing and returning a double.
        gensym("##route_clock##")->binding = reinterpret_cast<void *>(&read_test_clock);
    }
    void TearDown() override {
        // Unbound again so that code running after the test does not read this clock.
        gensym("##route_clock##")->binding = nullptr;
        if (patcher) object_free(patcher);
        sched_dequeue();
    }

    // Starts again in an empty patcher.
    void fresh_patcher() {
        object_free(patcher);
        patcher = make_patcher();
        // The controller was fetched from the patcher just freed, so it has to be fetched anew;
        // the undo steps counted later are then the new patcher's own.
        controller = jpatcher_get_controller(patcher);
    }
    t_jbox *box(double x, double y, double w = 60, double h = 22) {
        t_jbox *b = make_newobj(patcher, "pt.pass 1", x, y);
        t_rect r{x, y, w, h};
        // Sets the rectangle outright, so that a test's geometry does not hang on the size the box
        // took when it was made.
        jbox_set_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
        return b;
    }
    static points midpoints(t_jpatchline *l) {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(l, gensym("midpoints"), &ac, &av);
        points out;
        // Two numbers for each midpoint; a cord without midpoints gives an empty list.
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
        if (av) sysmem_freeptr(av);
        return out;
    }
    static void set_midpoints(t_jpatchline *l, const points &p) {
        std::vector<atom> a(p.size());
        for (size_t i = 0; i < p.size(); ++i) atom_setfloat(&a[i], p[i]);
        object_attr_setvalueof(l, gensym("midpoints"), static_cast<long>(a.size()), a.data());
    }
    // 0 means a path was found, -1 that the cord got the plain layout instead.
    static long route(t_jpatchline *l) { return reinterpret_cast<long>(object_method(l, gensym("route"))); }
    // The layout "lineup" gives the cord, leaving the cord as it was.
    static points lineup_of(t_jpatchline *l) {
        // Saved and put back around the call, so a test can compare a cord with its plain layout
        // without losing the layout it is checking.
        const points kept = midpoints(l);
        jpatchline_lineup(l);
        points out = midpoints(l);
        set_midpoints(l, kept);
        return out;
    }
    // The cord from outlet to inlet through its midpoints.
    static points polyline(t_jpatchline *l) {
        double sx = 0, sy = 0, ex = 0, ey = 0;
        jpatchline_getstartpoint(l, &sx, &sy);
        jpatchline_getendpoint(l, &ex, &ey);
        // Outlet and inlet are added at both ends, so even a cord without midpoints gives four
        // numbers.
        points out{sx, sy};
        for (double v : midpoints(l)) out.push_back(v);
        out.insert(out.end(), {ex, ey});
        return out;
    }
    // The distance between the segment a-b and a rectangle (0 when they meet);
    // the segments of a routed cord are horizontal or vertical, so their
    // extents stand for them.
    static double distance(double ax, double ay, double bx, double by, const t_rect &r) {
        // The gap between the extents along x, or 0 where they overlap. A vertical segment at x =
        // 213 beside a box reaching from 60 to 200 gives max(0, 60 - 213, 213 - 200) = 13; if the
        // y extents overlap, the distance is 13.
        const double gx = std::max({0.0, r.x - std::max(ax, bx), std::min(ax, bx) - (r.x + r.width)});
        const double gy = std::max({0.0, r.y - std::max(ay, by), std::min(ay, by) - (r.y + r.height)});
        return std::hypot(gx, gy);
    }
    long route_all(const std::vector<t_jpatchline *> &cords, const char *message = "route") {
        std::vector<atom> a;
        // The controller gets the cords in this order, which the shared time limit makes matter:
        // the first ones use up the time.
        for (t_jpatchline *l : cords) a.push_back(O(l));
        atom rv;
        return reinterpret_cast<long>(
            object_method_typed(controller, gensym(message), static_cast<long>(a.size()), a.data(), &rv));
    }
    long can_undo() { return jpatchercontroller_canundo(controller); }

    object *patcher = nullptr;
    object *controller = nullptr;
    console heard;
    // Declared after the console it points to: members are destroyed in reverse order, so the
    // scope ends while the console still exists.
    core_table_scope scope{&heard};
};

// --- Laying the cord ---------------------------------------------------------------------------

TEST_F(CordRouting, ABoxBetweenOutletAndInletIsPassedAtLeastTenAway) {
    t_jbox *from = box(100, 100), *to = box(100, 300);
    const t_rect between{60, 180, 140, 40};
    box(between.x, between.y, between.width, between.height);
    t_jpatchline *l = connect(patcher, from, 0, to, 0);
    ASSERT_EQ(route(l), 0);
    const points p = polyline(l);
    // Two ends make four numbers, so six mean at least one midpoint.
    ASSERT_GE(p.size(), 6u) << "the cord bends around the box";
    // Steps point by point and takes each with its successor: eight numbers are four points, and i
    // = 0, 2, 4 gives their three segments.
    for (size_t i = 0; i + 3 < p.size(); i += 2) {
        EXPECT_TRUE(p[i] == p[i + 2] || p[i + 1] == p[i + 3]) << "segment " << i / 2 << " is straight";
        EXPECT_GE(distance(p[i], p[i + 1], p[i + 2], p[i + 3], between), 10.0) << "segment " << i / 2;
    }
}

TEST_F(CordRouting, TheEndsDropStraightFromTheOutletAndIntoTheInlet) {
    struct layout {
        const char *what;
        double fromx, fromy, tox, toy;
    };
    const layout cases[] = {
        {"down and to the right", 100, 100, 400, 350},
        {"down and to the left", 400, 100, 100, 350},
        {"up and to the right", 100, 400, 300, 100},
        {"straight down", 100, 100, 100, 300},
    };
    for (const layout &c : cases) {
        SCOPED_TRACE(c.what);
        // The boxes of the previous case would otherwise stand as obstacles in this one.
        fresh_patcher();
        t_jbox *from = box(c.fromx, c.fromy), *to = box(c.tox, c.toy);
        t_jpatchline *l = connect(patcher, from, 0, to, 0);
        ASSERT_EQ(route(l), 0);
        double sx = 0, sy = 0, ex = 0, ey = 0;
        jpatchline_getstartpoint(l, &sx, &sy);
        jpatchline_getendpoint(l, &ex, &ey);
        const points m = midpoints(l);
        ASSERT_GE(m.size(), 2u);
        EXPECT_DOUBLE_EQ(m.front(), sx);
        // The second number from the end is the x of the last midpoint. When it equals the inlet's
        // x, the last run is vertical, as the first one is when the first midpoint has the
        // outlet's x.
        EXPECT_DOUBLE_EQ(m[m.size() - 2], ex);
    }
}

TEST_F(CordRouting, StartAndGoalInOneCellGiveOneHorizontalRun) {
    t_jbox *from = box(99, 100);
    t_jbox *to = box(99, 400);
    t_jpatchline *l = connect(patcher, from, 0, to, 0);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_getstartpoint(l, &sx, &sy);
    jpatchline_getendpoint(l, &ex, &ey);
    // The inlet two rows of cells below the outlet: one row below the one
    // and one above the other is the same cell.
    const double want = 3.0 * (static_cast<long>(sy) / 3 + 2) + 1.0;
    t_rect r = to->b_patching_rect;
    // Moving the box by the difference moves its inlet to the wanted height. With an outlet at y =
    // 122, in row 40, that is 3 * 42 + 1 = 127: row 42, and in the middle of the cell, so rounding
    // cannot shift it into a neighbour.
    r.y += want - ey;
    jbox_set_rect_for_sym(&to->b_ob, gensym("patching_rect"), &r);
    jpatchline_getendpoint(l, &ex, &ey);
    // Checks the set-up itself: same column, and the row below the outlet is the row above the
    // inlet (41 in the example).
    ASSERT_EQ(static_cast<long>(ex) / 3, static_cast<long>(sx) / 3);
    ASSERT_EQ(static_cast<long>(ey) / 3 - 1, static_cast<long>(sy) / 3 + 1);

    ASSERT_EQ(route(l), 0);
    const points m = midpoints(l);
    // Two midpoints, one under the outlet and one over the inlet, at the same height.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[1], m[3]) << "one horizontal run";
    EXPECT_DOUBLE_EQ(m[0], sx);
    EXPECT_DOUBLE_EQ(m[2], ex);
}

TEST_F(CordRouting, ABoxBehindBothEndsIsNoObstacle) {
    t_jbox *from = box(100, 100), *to = box(100, 300);
    box(60, 180, 140, 40);
    t_jpatchline *l = connect(patcher, from, 0, to, 0);
    ASSERT_EQ(route(l), 0);
    // Measured first in the same patcher, so the panel added afterwards is the only difference
    // between the two routes.
    const points without = midpoints(l);
    box(0, 0, 600, 600);  // a panel under everything
    ASSERT_EQ(route(l), 0);
    EXPECT_EQ(midpoints(l), without);
}

TEST_F(CordRouting, AnInletWalledInByBoxesIsStillReachedThroughThem) {
    t_jbox *from = box(100, 100), *to = box(300, 300);
    // Four walls around the destination, none enclosing it whole.
    box(250, 250, 160, 20);
    box(250, 350, 160, 20);
    box(250, 250, 20, 120);
    box(390, 250, 20, 120);
    t_jpatchline *l = connect(patcher, from, 0, to, 0);
    // The walls overlap at their corners and leave no gap, so success here means a box can be
    // crossed when there is no way round it.
    EXPECT_EQ(route(l), 0);
    const points m = midpoints(l);
    ASSERT_GE(m.size(), 2u);
    double ex = 0, ey = 0;
    jpatchline_getendpoint(l, &ex, &ey);
    EXPECT_DOUBLE_EQ(m[m.size() - 2], ex);
}

// --- Time --------------------------------------------------------------------------------------

TEST_F(CordRouting, ASearchOverItsTimeLimitFallsBackToTheLineupLayout) {
    t_jbox *from = box(100, 100), *to = box(300, 300);
    box(60, 180, 400, 40);
    t_jpatchline *l = connect(patcher, from, 0, to, 0);
    ASSERT_EQ(route(l), 0) << "given time, it finds a path";
    const points routed = midpoints(l);
    // The clock stood still during this route, so this is the number of readings of a complete
    // search.
    const long needed = g_clock.readings;
    ASSERT_GT(needed, 20) << "the search read the clock at each cell it took";
    // If the found path were the plain layout, the fallback checked below could not be told from a
    // success.
    ASSERT_NE(routed, lineup_of(l));

    g_clock = test_clock{};
    // Spends the 1500 ms in half the readings a full search needs: for 100 readings the step is
    // 1500 / 50 = 30 ms, and the search has to give up after about 50.
    g_clock.step = 1500.0 / static_cast<double>(needed / 2);
    EXPECT_EQ(route(l), -1);
    EXPECT_EQ(midpoints(l), lineup_of(l));
    EXPECT_LE(g_clock.readings, needed / 2 + 4) << "the search stopped at its limit";
}

TEST_F(CordRouting, ManyCordsShareOneTimeLimitAndTheRestAreLinedUp) {
    // Three like cords far apart, each routed alone first.
    std::vector<t_jpatchline *> cords;
    std::vector<points> alone;
    std::vector<long> readings;
    // The groups lie 3000 apart, so the boxes of one do not bear on the route of another.
    for (double at : {0.0, 3000.0, 6000.0}) {
        t_jbox *from = box(at + 100, 100), *to = box(at + 300, 300);
        box(at + 60, 180, 400, 40);
        t_jpatchline *l = connect(patcher, from, 0, to, 0);
        g_clock = test_clock{};
        ASSERT_EQ(route(l), 0);
        alone.push_back(midpoints(l));
        readings.push_back(g_clock.readings);
        ASSERT_NE(alone.back(), lineup_of(l));
        // Puts the cord back in the plain layout, so a routed layout found on it later must come
        // from the controller.
        jpatchline_lineup(l);
        cords.push_back(l);
    }
    // Time enough for the first cord and about half the second.
    g_clock = test_clock{};
    // If the first cord needs 100 readings, a step is 1500 / 160 = 9.375 ms. That cord uses about
    // 937 ms, and the rest lasts for some 60 readings, too few for the second and leaving nothing
    // for the third.
    g_clock.step = 1500.0 / (1.6 * static_cast<double>(readings[0]));
    const double began = g_clock.now;
    // The command still answers 0, although two of the cords only got the plain layout.
    EXPECT_EQ(route_all(cords), 0);
    EXPECT_EQ(midpoints(cords[0]), alone[0]);
    EXPECT_EQ(midpoints(cords[1]), lineup_of(cords[1]));
    EXPECT_EQ(midpoints(cords[2]), lineup_of(cords[2]));
    // With a limit for each cord, all three would finish and the clock would run well past 1500
    // ms.
    EXPECT_LE(g_clock.now - began, 1500.0 + 3 * g_clock.step) << "one limit for the command";
}

// --- Points a document may hold ----------------------------------------------------------------

TEST_F(CordRouting, PointsThatAreNoNumbersOrFarOutEndWithinTheLimit) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct bad {
        const char *what;
        int which;  // 0 the source box, 1 the destination box, 2 a box in between
        t_rect rect;
        // An unusable end makes the route fail with -1; an unusable box between the ends must not
        // keep it from finding a path.
        long result;
    };
    const bad cases[] = {
        {"source at NaN", 0, {nan, 100, 60, 22}, -1},
        {"source at infinity", 0, {100, inf, 60, 22}, -1},
        {"destination at 1e300", 1, {1e300, 300, 60, 22}, -1},
        {"destination at -1e300", 1, {100, -1e300, 60, 22}, -1},
        {"destination far but finite", 1, {100, 9.0e5, 60, 22}, -1},
        {"destination of NaN size", 1, {100, 300, nan, nan}, -1},
        {"a box between of NaN width", 2, {60, 180, nan, 40}, 0},
        {"a box between of infinite size", 2, {60, 180, inf, inf}, 0},
        {"a box between of huge size", 2, {-1e300, -1e300, 1e308, 1e308}, 0},
        {"a box between at -1e300", 2, {-1e300, 180, 140, 40}, 0},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_patcher();
        t_jbox *boxes[3] = {box(100, 100), box(100, 300), box(60, 180, 140, 40)};
        // As a document could hold them: straight into the record.
        boxes[c.which]->b_patching_rect = c.rect;
        t_jpatchline *l = connect(patcher, boxes[0], 0, boxes[1], 0);
        g_clock = test_clock{};
        // At 1 ms a reading, the time limit is also a limit on the number of readings.
        g_clock.step = 1.0;
        EXPECT_EQ(route(l), c.result);
        EXPECT_LE(g_clock.readings, 1500 + 4) << "the route ended within its limit";
        if (c.result == 0) {
            EXPECT_FALSE(midpoints(l).empty());
        } else {
            const points got = midpoints(l), want = lineup_of(l);
            ASSERT_EQ(got.size(), want.size()) << "the lineup layout";
            // Compared one by one because NaN is unequal even to itself, so comparing the whole
            // lists would fail on two matching NaN entries.
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i])));
        }
    }
}

// --- Through the controller --------------------------------------------------------------------

TEST_F(CordRouting, LayingOutCordsThroughTheControllerIsOneUndoStep) {
    for (const char *message : {"route", "alignlines"}) {
        SCOPED_TRACE(message);
        fresh_patcher();
        t_jbox *a = box(100, 100), *b = box(300, 300), *c = box(500, 100);
        box(60, 180, 600, 40);
        t_jpatchline *first = connect(patcher, a, 0, b, 0), *second = connect(patcher, c, 0, b, 1);
        // Only the first cord gets midpoints by hand, so undo has to bring back two different
        // starting layouts.
        set_midpoints(first, {130, 200, 310, 200});
        const points before[2] = {midpoints(first), midpoints(second)};
        // Connecting cords and setting midpoints directly must leave no undo step, or the count of
        // 1 below would prove nothing.
        ASSERT_EQ(can_undo(), 0);

        EXPECT_EQ(route_all({first, second}, message), 0);
        const points after[2] = {midpoints(first), midpoints(second)};
        // Both cords must really change, or the undo would have nothing to show for one of them.
        EXPECT_NE(after[0], before[0]);
        EXPECT_NE(after[1], before[1]);
        if (std::string(message) == "alignlines") {
            EXPECT_EQ(after[0], lineup_of(first));
            EXPECT_EQ(after[1], lineup_of(second));
        }
        EXPECT_EQ(can_undo(), 1);

        EXPECT_EQ(jpatchercontroller_undo(controller), 0);
        EXPECT_EQ(midpoints(first), before[0]);
        EXPECT_EQ(midpoints(second), before[1]);
        // Had each cord been recorded as its own step, one would still be left here.
        EXPECT_EQ(can_undo(), 0) << "one step undid both cords";
        jpatchercontroller_redo(controller);
        EXPECT_EQ(midpoints(first), after[0]);
        EXPECT_EQ(midpoints(second), after[1]);
    }
}

TEST_F(CordRouting, TheControllerPassesOverWhatIsNoCord) {
    t_jbox *a = box(100, 100), *b = box(300, 300);
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    // A number and a symbol stand before the cord, so the controller has to skip them and go on
    // instead of stopping at the first wrong argument.
    std::vector<atom> args{L(5), S("nothing"), O(l)};
    atom rv;
    EXPECT_EQ(reinterpret_cast<long>(object_method_typed(controller, gensym("route"), 3, args.data(), &rv)), 0);
    EXPECT_FALSE(midpoints(l).empty());
    EXPECT_EQ(jpatchercontroller_undo(controller), 0);
    // The skipped arguments did not upset the recording: the one cord that was routed is undone.
    EXPECT_TRUE(midpoints(l).empty());
    // No cords at all is no error, but it must not leave an empty undo step behind.
    EXPECT_EQ(route_all({}), 0);
    EXPECT_EQ(can_undo(), 0) << "nothing routed, nothing recorded";
}

}  // namespace
