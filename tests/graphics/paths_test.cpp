// Paths and shapes of a context: the elements a rectangle, a rounded
// rectangle and arcs leave, pie segments, fill extents under transforms,
// the fast rectangles, bubbles and hatches; and the rectangle and point
// helpers' edge rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_jpaths.h"
#include "test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Works on a copy, so the context keeps its path and a test can call this again and compare sizes.
// The element array and the copied path are both released here, which is why the elements are
// copied into the vector first.
std::vector<t_jgraphics_pathelem> elements_of(t_jgraphics *g) {
    t_jpath *p = jgraphics_copy_path(g);
    t_jgraphics_pathelem *elems = nullptr;
    const long n = jgraphics_path_getpathelems(p, &elems);
    std::vector<t_jgraphics_pathelem> out(elems, elems + n);
    sysmem_freeptr(elems);
    jgraphics_path_destroy(p);
    return out;
}

long count_of(const std::vector<t_jgraphics_pathelem> &e, int type) {
    long n = 0;
    for (const auto &x : e) n += x.type == type;
    return n;
}

double alpha_at(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c.alpha;
}

// Each test gets a new fixture object, hence an empty path on its own 40 by 40 surface. The
// context draws on the surface, so TearDown destroys the context first.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
        g = jgraphics_create(surface);
    }
    void TearDown() override {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
};

TEST_F(Paths, ARectangleIsAMoveFourClockwiseLinesAndACloseWhateverItsSigns) {
    jgraphics_rectangle(g, 1, 2, 10, 20);
    const auto e = elements_of(g);
    ASSERT_EQ(e.size(), 6u);
    // Derived from x 1, y 2, width 10, height 20: the right edge is 1 + 10 = 11 and the bottom 2 +
    // 20 = 22. The fourth line already returns to the start, and the close comes after it as a
    // sixth element.
    const float want[5][2] = {{1, 2}, {11, 2}, {11, 22}, {1, 22}, {1, 2}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(e[i].type, i == 0 ? JGRAPHICS_PATHELEM_MOVETO : JGRAPHICS_PATHELEM_LINETO);
        EXPECT_EQ(e[i].x1, want[i][0]);
        EXPECT_EQ(e[i].y1, want[i][1]);
    }
    EXPECT_EQ(e[5].type, JGRAPHICS_PATHELEM_CLOSEPATH);

    jgraphics_new_path(g);
    // The same box described from its opposite corner: 11 - 10 = 1 and 22 - 20 = 2. The path must
    // still start at (1, 2) and run in the same direction, so the elements are compared one by
    // one.
    jgraphics_rectangle(g, 11, 22, -10, -20);
    const auto negative = elements_of(g);
    ASSERT_EQ(negative.size(), 6u);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(negative[i].x1, e[i].x1);
        EXPECT_EQ(negative[i].y1, e[i].y1);
    }
}

TEST_F(Paths, AnEmptyPathHasNoElementsAndZeroExtents) {
    EXPECT_EQ(elements_of(g).size(), 0u);
    // Preset to 9 so that the zeros below can only come from the call writing them.
    double x1 = 9, y1 = 9, x2 = 9, y2 = 9;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 0);
    EXPECT_EQ(y2, 0);
}

TEST_F(Paths, RoundedRectanglesClampTheirCornersAndDropThemAtZero) {
    // One radius of zero is enough to lose the corners, although the other is 6. The result has
    // one element fewer than a plain rectangle, whose closing edge is also drawn as a line.
    jgraphics_rectangle_rounded(g, 0, 0, 20, 10, 0, 6);
    const auto square = elements_of(g);  // a move, three lines, the closing edge
    ASSERT_EQ(square.size(), 5u);
    EXPECT_EQ(count_of(square, JGRAPHICS_PATHELEM_LINETO), 3);

    jgraphics_new_path(g);
    // Radii of 100 are far larger than the 20 by 10 box, yet the extents must stay within it. With
    // radii cut to the half sides, 10 and 5, the point (0.5, 0.5) gives 0.9025 + 0.81 = 1.71 in
    // the ellipse equation, above 1 and so outside.
    jgraphics_rectangle_rounded(g, 0, 0, 20, 10, 100, 100);  // an ellipse-cornered box
    EXPECT_GT(elements_of(g).size(), 5u);
    double x1, y1, x2, y2;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, 0, 0.01);
    EXPECT_NEAR(y1, 0, 0.01);
    EXPECT_NEAR(x2, 20, 0.01);
    EXPECT_NEAR(y2, 10, 0.01);
    EXPECT_EQ(jgraphics_in_fill(g, 10, 5), 1);
    EXPECT_EQ(jgraphics_in_fill(g, 0.5, 0.5), 0);  // outside the rounded corner
}

TEST_F(Paths, TheCurrentPointIsGivenInUserSpace) {
    jgraphics_translate(g, 5, 5);
    jgraphics_move_to(g, 0, 0);
    double x = -1, y = -1;
    jgraphics_get_current_point(g, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The offset is added in user space too: (0, 0) plus (3, 4) reads back as (3, 4), without the
    // translation by 5.
    jgraphics_rel_line_to(g, 3, 4);
    jgraphics_get_current_point(g, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

// One arc and the end point worked out for it by hand. The name becomes part of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct arc_case {
    const char *name;
    double a1, a2;
    bool negative;
    double end_x, end_y;  // on a circle of radius 10 about (20, 20)
};

class Arcs : public Paths, public ::testing::WithParamInterface<arc_case> {};

TEST_P(Arcs, StartOnAnEmptyPathAndEndWhereTheirAnglesSay) {
    const arc_case &c = GetParam();
    // With y growing downward, a rising angle turns clockwise on screen; the negative form runs
    // the angle down instead.
    if (c.negative)
        jgraphics_arc_negative(g, 20, 20, 10, c.a1, c.a2);
    else
        jgraphics_arc(g, 20, 20, 10, c.a1, c.a2);
    const auto e = elements_of(g);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.front().type, JGRAPHICS_PATHELEM_MOVETO);
    // The start point follows from the first angle alone, whichever way the arc runs: angle 0
    // gives (30, 20), pi gives (10, 20).
    EXPECT_NEAR(e.front().x1, 20 + 10 * std::cos(c.a1), 1e-3);
    EXPECT_NEAR(e.front().y1, 20 + 10 * std::sin(c.a1), 1e-3);
    double x, y;
    jgraphics_get_current_point(g, &x, &y);
    EXPECT_NEAR(x, c.end_x, 1e-3);
    EXPECT_NEAR(y, c.end_y, 1e-3);
}

// The end angle is brought round to suit the direction: pi to 0 runs forward to 2 pi and ends at
// (30, 20). The last case asks for 10 radians backwards, more than the 6.28 of a turn. Taken
// literally it would end near (11.6, 25.4); cut to one turn it ends where it began.
INSTANTIATE_TEST_SUITE_P(Angles, Arcs,
                         ::testing::Values(arc_case{"QuarterClockwise", 0, kPi / 2, false, 20, 30},
                                           arc_case{"PiToZeroRunsOverTheTop", kPi, 0, false, 30, 20},
                                           arc_case{"NegativeToThreeHalves", 0, 3 * kPi / 2, true, 20, 10},
                                           arc_case{"NegativeCutToOneTurn", 0, -10, true, 30, 20}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Paths, PiToZeroPassesBelowTheCentreNotAbove) {
    // Filling closes the half circle along its diameter, row 20, so that row bounds one side. An
    // arc swept the other way would give extents of 20 to 30 instead.
    jgraphics_arc(g, 20, 20, 10, kPi, 0);
    double x1, y1, x2, y2;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(y1, 10, 0.05);  // pi to 2 pi: the upper half (y grows downward)
    EXPECT_NEAR(y2, 20, 0.05);
}

TEST_F(Paths, AnArcOnANonEmptyPathIsJoinedByALineAndAZeroRadiusAddsNothing) {
    jgraphics_move_to(g, 0, 0);
    // The path already has a current point, so the arc's start (30, 20) is reached by a line, not
    // by a second move that would begin a separate figure.
    jgraphics_arc(g, 20, 20, 10, 0, kPi / 2);
    const auto e = elements_of(g);
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(count_of(e, JGRAPHICS_PATHELEM_MOVETO), 1);
    EXPECT_EQ(e[1].type, JGRAPHICS_PATHELEM_LINETO);
    EXPECT_NEAR(e[1].x1, 30, 1e-3);
    EXPECT_NEAR(e[1].y1, 20, 1e-3);

    // Neither zero-radius call may leave even a joining line or a move to the centre, so the
    // element count is the whole check.
    const size_t before = e.size();
    jgraphics_arc(g, 20, 20, 0, 0, kPi);
    jgraphics_piesegment(g, 20, 20, 0, 0, kPi, 0);
    EXPECT_EQ(elements_of(g).size(), before);
}

TEST_F(Paths, APieSegmentOfThreeHalfTurnsIsAFullDiscAndAQuarterIsAQuarter) {
    // A sweep of 3 pi passes the half from 0 to pi twice, and that doubled part must not cancel
    // out of the fill. The four angles fall one in each quadrant, at half the radius.
    jgraphics_piesegment(g, 20, 20, 10, 0, 3 * kPi, 0);
    for (double a : {0.3, 1.9, 3.5, 5.0}) EXPECT_EQ(jgraphics_in_fill(g, 20 + 5 * std::cos(a), 20 + 5 * std::sin(a)), 1) << a;
    jgraphics_new_path(g);
    jgraphics_piesegment(g, 20, 20, 10, 0, kPi / 2, 0);
    // Angles 0 to pi / 2 cover the quadrant right of and below the centre. The four points are
    // equally far from it, about 7.07, so they differ only in quadrant.
    EXPECT_EQ(jgraphics_in_fill(g, 25, 25), 1);
    EXPECT_EQ(jgraphics_in_fill(g, 15, 25), 0);
    EXPECT_EQ(jgraphics_in_fill(g, 25, 15), 0);
    EXPECT_EQ(jgraphics_in_fill(g, 15, 15), 0);
}

TEST_F(Paths, FillExtentsUnderARotationBoundAllFourCorners) {
    // The square's device box is about 14.14 wide and high. Mapping that box back through the
    // rotation gives a user box of about -5 to 15 each way, larger than the square, so the checks
    // below are inequalities.
    jgraphics_rotate(g, kPi / 4);
    jgraphics_rectangle(g, 0, 0, 10, 10);
    double x1, y1, x2, y2;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    // The device box of the rotated square, mapped back, holds the square.
    EXPECT_LE(x1, 0.01);
    EXPECT_LE(y1, 0.01);
    EXPECT_GE(x2, 9.99);
    EXPECT_GE(y2, 9.99);

    // Both resets are needed: the rotation would otherwise combine with the new transform and the
    // old square would widen the extents. Under shift and scale alone a box maps to a box, so the
    // result is the rectangle itself, 1 to 1 + 5 = 6.
    jgraphics_identity_matrix(g);
    jgraphics_new_path(g);
    jgraphics_translate(g, 3, 4);
    jgraphics_scale(g, 2, 2);
    jgraphics_rectangle(g, 1, 1, 5, 5);
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, 1, 1e-4);
    EXPECT_NEAR(y1, 1, 1e-4);
    EXPECT_NEAR(x2, 6, 1e-4);
    EXPECT_NEAR(y2, 6, 1e-4);
}

TEST_F(Paths, TheFastRectangleUsesTheLastSolidColourAndNeedsASize) {
    // Red is set before the gradient replaces it as the source. The fast fill must still paint
    // red, not the gradient's blue or green.
    jgraphics_set_source_rgba(g, 1, 0, 0, 1);
    t_jpattern *gradient = jgraphics_pattern_create_linear(0, 0, 40, 0);
    jgraphics_pattern_add_color_stop_rgba(gradient, 0, 0, 0, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(gradient, 1, 0, 1, 0, 1);
    jgraphics_set_source(g, gradient);
    jgraphics_pattern_destroy(gradient);

    jgraphics_rectangle_fill_fast(g, 0, 0, 0, 10);
    jgraphics_rectangle_fill_fast(g, 0, 0, 10, -1);
    EXPECT_EQ(alpha_at(surface, 0, 0), 0.0);

    // Left pending on purpose: the fast fill must neither consume this rectangle nor add its own,
    // so six elements remain at the end.
    jgraphics_rectangle(g, 30, 30, 5, 5);
    jgraphics_rectangle_fill_fast(g, 2, 2, 10, 10);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(surface, 5, 5, &c);
    EXPECT_EQ(c.red, 1.0);
    EXPECT_EQ(c.green, 0.0);
    EXPECT_EQ(c.blue, 0.0);
    EXPECT_EQ(elements_of(g).size(), 6u);  // the path is untouched
}

TEST_F(Paths, ABubbleNeedsABodyWiderAndTallerThanOne) {
    jgraphics_bubble(g, 0, 0, 1, 20, 3, 5, 30, 0.5, 4, 2);
    EXPECT_EQ(elements_of(g).size(), 0u);
    // The body spans x 2 to 32 and y 2 to 22, so row 30 lies below it. Only the arrow towards (17,
    // 35) can cover a point there, which (5, 30) is too far left to meet.
    jgraphics_bubble(g, 2, 2, 30, 20, 3, 17, 35, 0.5, 6, 2);
    EXPECT_GT(elements_of(g).size(), 0u);
    EXPECT_EQ(jgraphics_in_fill(g, 17, 30), 1);  // inside the arrow below the body
    EXPECT_EQ(jgraphics_in_fill(g, 5, 30), 0);
}

TEST_F(Paths, HatchLinesAreTheLineWidthWideAndTwoAndAHalfWidthsApart) {
    jgraphics_diagonal_line_fill(g, 2, 123, 0, 40, 40);
    // Along row 0 the lines start at x = 0, 5, 10, ...: each 2 wide.
    std::vector<long> starts;
    // Remembers whether the previous pixel was painted, so a line several pixels wide is recorded
    // once, at its first pixel.
    bool inside = false;
    for (long x = 0; x < 40; x++) {
        const bool on = alpha_at(surface, x, 0) > 0.5;
        if (on && !inside) starts.push_back(x);
        inside = on;
    }
    // Guards the indexing below, which reads the first four starts. The expected step is 2.5 * 2 =
    // 5.
    ASSERT_GE(starts.size(), 4u);
    for (size_t i = 1; i < 4; i++) EXPECT_EQ(starts[i] - starts[i - 1], 5) << i;
}

TEST(PathsFreeStanding, MeasureWalkAndStrokeAPath) {
    // No surface is needed here: paths are built, copied and hit-tested without any pixels.
    t_jgraphics *g = jgraphics_create(nullptr);
    jgraphics_move_to(g, 0, 0);
    jgraphics_line_to(g, 10, 0);
    t_jpath *p = jgraphics_copy_path(g);
    // The same pointer comes back, not a second path, so p is still destroyed just once.
    EXPECT_EQ(jgraphics_juce_path_from_path(p), p);
    EXPECT_NEAR(jgraphics_path_getlength(p), 10, 1e-4);
    double x = 0, y = 0;
    jgraphics_path_getpointalongpath(p, 4, &x, &y);
    EXPECT_NEAR(x, 4, 1e-4);
    // The return value is the distance along the path to the nearest point, 7, not the distance of
    // 3 between the point and the line.
    EXPECT_NEAR(jgraphics_path_getnearestpoint(p, 7, 3, &x, &y), 7, 1e-3);
    EXPECT_NEAR(y, 0, 1e-4);
    EXPECT_EQ(jgraphics_path_intersectsline(p, 5, -5, 5, 5), 1);
    EXPECT_EQ(jgraphics_path_intersectsline(p, 5, 1, 5, 5), 0);
    // A stroke 4 wide reaches 2 to each side of the line, so 1.5 is inside and 3.5 outside. The
    // outline is a new path with its own destroy.
    t_jpath *stroked = jgraphics_path_createstroked(p, 4, 0, 0);
    jgraphics_new_path(g);
    jgraphics_append_path(g, stroked);
    EXPECT_EQ(jgraphics_in_fill(g, 5, 1.5), 1);
    EXPECT_EQ(jgraphics_in_fill(g, 5, 3.5), 0);
    jgraphics_path_destroy(stroked);
    jgraphics_path_destroy(p);
    jgraphics_path_destroy(nullptr);
    jgraphics_destroy(g);
}

// --- Rectangle and point helpers ---------------------------------------------

TEST(Geometry, RectanglesOverlapIntersectAndContainByTheirEdgeRules) {
    // The second rectangle shares only the edge x = 10 with the first, which counts as no overlap.
    // The empty intersection then starts at x 0, not at the shared edge.
    t_rect a{0, 0, 10, 10}, touching{10, 0, 10, 10}, shifted{5, 5, 10, 10};
    EXPECT_EQ(jgraphics_rectintersectsrect(&a, &touching), 0);
    t_rect r = jgraphics_intersectrects(&a, &touching);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.width, 0);
    // Yes is -1 in these rectangle tests, so compare the answer with 0 and not with 1.
    EXPECT_EQ(jgraphics_rectintersectsrect(&a, &shifted), -1);
    r = jgraphics_intersectrects(&a, &shifted);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 5);
    EXPECT_EQ(r.width, 5);
    EXPECT_EQ(r.height, 5);

    // The overlap test is not symmetric for zero widths, so swapping its arguments can change the
    // answer.
    t_rect thin{5, 2, 0, 4}, thin_outside{0, 0, 0, 10};
    EXPECT_EQ(jgraphics_rectintersectsrect(&thin_outside, &a), 0);  // r1 of width 0 never overlaps
    EXPECT_EQ(jgraphics_rectintersectsrect(&a, &thin), -1);         // r2 of width 0 inside does
    EXPECT_EQ(jgraphics_rectcontainsrect(&a, &a), -1);
    EXPECT_EQ(jgraphics_rectcontainsrect(&a, &shifted), 0);
}

TEST(Geometry, PointsInRectanglesAndRoundedRectangles) {
    const t_rect r{0, 0, 10, 10};
    // The left edge belongs to the rectangle and the right edge does not, so rectangles side by
    // side never both claim a point.
    EXPECT_EQ(jgraphics_ptinrect({10, 5}, r), 0);
    EXPECT_EQ(jgraphics_ptinrect({0, 5}, r), 1);
    // The corner point itself is cut off by the rounding, while (5, 0) on the straight part of the
    // top edge stays inside. The right edge is excluded here as well.
    EXPECT_EQ(jgraphics_ptinroundedrect({0, 0}, r, 5, 5), 0);
    EXPECT_EQ(jgraphics_ptinroundedrect({5, 5}, r, 5, 5), 1);
    EXPECT_EQ(jgraphics_ptinroundedrect({5, 0}, r, 2, 2), 1);
    EXPECT_EQ(jgraphics_ptinroundedrect({10, 5}, r, 2, 2), 0);
}

TEST(Geometry, RoundingIsHalfAwayFromZeroPerNumber) {
    // Rounding by floor(x + 0.5) would turn -0.5 into 0 and -2.5 into -2; here they go to -1 and
    // -3.
    t_pt p{-0.5, 0.49};
    jgraphics_pt_round(&p);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, 0);
    // Width and height are rounded on their own, not from the rounded far edges, so a width of 0.4
    // collapses to 0.
    t_rect r{2.5, -2.5, 0.4, 1.5};
    jgraphics_rectangle_round(&r);
    EXPECT_EQ(r.x, 3);
    EXPECT_EQ(r.y, -3);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 2);
}

TEST(Geometry, ASegmentCrossesTheFirstEdgeItMeetsOrLeavesTheBottomEdgesPoint) {
    double x = 0, y = 0;
    EXPECT_EQ(jgraphics_line_intersects_rect({-5, 5}, {5, 5}, {0, 0, 10, 10}, &x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
    // Wholly inside: four misses; the bottom edge's computed point remains
    // (the lines' crossing beyond the edge).
    EXPECT_EQ(jgraphics_line_intersects_rect({2, 2}, {4, 4}, {0, 0, 10, 10}, &x, &y), 0);
    // The outputs are written even though the answer is 0, so they mean a crossing only when the
    // call returns 1. Here the line y = x meets y = 10 at (10, 10).
    EXPECT_NEAR(x, 10, 1e-4);
    EXPECT_NEAR(y, 10, 1e-4);
}

TEST(Geometry, PointsOnTheSameSideOfALine) {
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({0, 1}, {5, 2}, {0, 0}, {10, 0}), 1);
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({0, 1}, {5, -2}, {0, 0}, {10, 0}), 0);
    // A point lying on the line is on neither side, so the answer is 0 even though the other point
    // is clearly off it.
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({0, 0}, {5, 2}, {0, 0}, {10, 0}), 0);
}

}  // namespace
