// Laying a cord around the boxes of its patcher: a grid search (`astar`)
// from just below the outlet to just above the inlet on 3-pixel cells, whose
// corners become the cord's midpoints. The cord prices each step by the
// boxes it crosses or comes near ("movementcost"); a search that runs out of
// time or cells leaves the cord with the plain orthogonal layout ("lineup").
#pragma once

#include <cstdint>

#include "qor/qor.h"

// A cell reached by the search: how it was reached (the parent and the
// direction of the move, 0 up-left, 1 up, 2 up-right, 3 right, 4 down-right,
// 5 down, 6 down-left, 7 left), where it is and its cost so far (g), its
// estimate to the goal (h) and their sum (f).
struct t_astarnode {
    t_astarnode *parent;
    long direction;
    long x, y;
    long f, g, h;
    // The search's bookkeeping: 0 new, 1 open, 2 closed; the number of the
    // node's latest entry into the open set.
    int state;
    uint64_t serial;
};

struct t_astar;

// A search owned by `owner`, whose "movementcost" (owner, search, node, x, y,
// direction) and "heuristiccost" (owner, search, x, y) messages, when it has
// them, replace the defaults. It fails once it has run longer than the time
// limit (milliseconds of the route clock) or made more cells than it may.
t_astar *astar_new(object *owner, long timelimit);
void astar_free(t_astar *x);
// Nonzero: only the four straight moves (the default for a new search is 0).
void astar_setorthogonal(t_astar *x, long orthogonal);
// 0 when the goal was reached, -1 otherwise.
long astar_process(t_astar *x, long startx, long starty, long goalx, long goaly);
// The cells from start to goal as count (x, y) pairs in an array the caller
// frees (sysmem_freeptr); count 0 and no array when the search did not end
// at the goal.
long astar_getpath(t_astar *x, long *count, long **path);
long astar_movementcost(t_astar *x, t_astarnode *node, long px, long py);
long astar_heuristiccost(t_astar *x, long px, long py);
// The cost of the path the last search found (the goal's g), or -1.
long astar_pathcost(t_astar *x);
// The cells the last search made (its open and closed sets together).
long astar_nodecount(t_astar *x);

// "route": lays the cord around the boxes; 0 when a path was found, -1 when
// it was given the "lineup" layout instead.
long jpatchline_route(t_jpatchline *l);
// Builds (and frees) the boxes the cord's route avoids, painted around the
// cord's ends; 0.
long jpatchline_route_init(t_jpatchline *l);
long jpatchline_route_uninit(t_jpatchline *l);
// "movementcost": the cord's price of reaching cell (x, y) from `node` by a
// move in `direction`.
long jpatchline_movementcost(t_jpatchline *l, t_astar *search, t_astarnode *node, long px, long py, long direction);

namespace qor::cords {

// How long one route may search, and how long one command routing many
// cords may search in all.
constexpr double kRouteTimeLimit = 1500.0;

// Milliseconds of the clock routes are timed by: the steady clock, or the
// function bound to the symbol "##route_clock##" (double (*)(void)) while
// one is (tests make time pass by the reading).
double route_clock_ms();

// Routes the cord with whatever time is left until `deadline` (a reading of
// the route clock): none left gives the "lineup" layout without a search.
// The result is that of "route".
long route_until(t_jpatchline *l, double deadline);

}  // namespace qor::cords
