// The shape of a patch cord, for the cord's painters, hit tests and routing:
// its path (straight or curved, rounded at its midpoints, following the
// cord's animation), its stroked outline, its bounds, and the segment tests.
// A cord keeps its path until it changes (jpatchline_freepath).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/cords/cord_animation.h"
#include "graphics/jgraphics_internal.h"
#include "qor/qor.h"

namespace qor::cords {

// The cord style every patcher has.
constexpr double kCurveAmount = 0.3;
constexpr double kCordWidth = 3.0;
// What the painters stroke at: the cord width less one.
constexpr double kStrokeWidth = kCordWidth > 1 ? kCordWidth - 1 : kCordWidth;

// Where a cord's points may lie: beyond it (or not a number) they come from a
// damaged document and are brought back (NaN to 0).
constexpr double kCordReach = 1.0e6;
double cord_coordinate(double v);

// One cord's animation as the path follows it: the animators' record.
using cord_animation = t_jpatchline_animation;

// What the animators tell the path builder (they fill it as the cord class
// registers; tests may set their own). Unset, the "Curved Patch Cords"
// preference decides and nothing animates.
struct cord_motion {
    // The "Curved Patch Cords" flag.
    bool (*curved)() = nullptr;
    // The animation of all cords: true, with its progress, while it runs.
    bool (*all_cords)(double *progress) = nullptr;
    // The cord's own animation: true, filling the record, while it has one.
    bool (*cord)(t_jpatchline *l, cord_animation *out) = nullptr;
};
cord_motion &cord_motion_source();

// Whether cords are drawn curved now (the preference, or the animators' flag).
bool cords_curved();

// The cord's path in canvas units, built when missing; null only without a
// cord or memory (a cord without a start point has an empty path). The cord
// owns it: it stays valid until the cord changes or goes.
t_jpath *jpatchline_getpath(t_jpatchline *l);
// The path stroked at the stroke width (mitred joins, round ends), built when
// missing; owned by the cord like its path.
t_jpath *jpatchline_getstrokedpath(t_jpatchline *l);
// Builds the path and bounds again.
void jpatchline_updatepath(t_jpatchline *l);
// The curve amount and curved flag the cached path was built with; false
// when the cord has no cached path.
bool jpatchline_pathkey(t_jpatchline *l, double *amount, bool *curved);

// One segment from (x1, y1) to (x2, y2): a cubic that leaves straight down and
// arrives from above with the amount's bow (wiggling while progress < 1), or a
// line for a vertical cord at rest.
void jpatchline_curveto(juce::Path &path, double amount, double progress, double x1, double y1, double x2,
                        double y2);

// 1 when the segment crosses an edge of the rectangle (a segment wholly
// inside crosses none), tested in single precision.
long jpatchline_lineintersectsrect(t_pt a, t_pt b, t_rect r);
// 1 when segments P1P2 and P3P4 meet.
long juce_lineIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);

}  // namespace qor::cords
