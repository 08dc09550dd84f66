// Short animations of the canvas: the patcher animator, one per patcher, runs
// timed tasks for objects of that patcher at 50 Hz on a toolkit timer (cords
// wiggle when they are connected by the mouse and shrink back into their
// outlet when a half-made cord is abandoned); the patch-cord animator, one
// for the program, bends every cord when "Curved Patch Cords" is switched.
// The path builder reads a cord's animation record and the global progress.
#pragma once

#include "qor/qor.h"

// What a cord's animation has reached. One per cord at most, held in the
// cord view's record (`animation`) while the cord animates.
struct t_jpatchline_animation {
    double progress;     // 0…1, set by each tick
    double split;        // share of the animation spent moving the free end; the rest wiggles
    double oldx, oldy;   // where the moving end was
    char startanimates;  // the start point moves from the old point
    char endanimates;    // the end point moves from the old point
    char fadeout;        // the cord is freed when the animation ends
};

namespace qor::editor {

// The cord's animation record, or null.
t_jpatchline_animation *jpatchline_animation(t_jpatchline *l);

// The patcher animator (jpatcheranimator_get, jpatcheranimator_addtask:
// qor_jpatcher.h). Drops every task of the client.
void jpatcheranimator_removeclient(object *animator, object *client);
// One tick at the animator's clock: what the timer runs.
void jpatcheranimator_tick(object *animator);

// Stops the cord's animation and frees its record.
void jpatchline_cancelanimations(t_jpatchline *l);
// Animates a half-made cord back into its fixed end over the duration (ms),
// then frees it; with no duration it is freed at once.
void jpatchline_free_animated(t_jpatchline *l, double duration);
// The wiggle of a cord just plugged in by the mouse, over the wiggle time
// (ms): the end that was plugged in (the start when `start_moved`, the end
// when `end_moved`) travels from the old point first when it moved more
// than 10 units; a positive time only.
void jpatchline_wiggle(t_jpatchline *l, double wiggletime, bool start_moved, bool end_moved, double oldx,
                       double oldy);

// "Curved Patch Cords": whether cords are drawn curved.
bool jpatchline_curved();
// While switching it bends or straightens every cord: true, with the
// progress (0…1).
bool jpatchlineanimator_running(double *progress);

}  // namespace qor::editor
