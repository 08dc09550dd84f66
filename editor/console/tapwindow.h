// The watchpoints window: a locked patcher holding one "tapviewer" box whose
// data view lists every watchpoint, one "tapdisplay" row each, kept by the
// one "tapcontroller", which opens the window, keeps its place and its
// column widths.
#pragma once

#include <vector>

#include "app/console/wiretap.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dataview.h"

namespace qor::editor::console {

struct t_tapviewer;

struct t_tapdisplay {
    object ob;
    qor::app::t_wiretap *wiretap;
    t_tapviewer *viewer;
    symbol *patchertitle;
    symbol *name;
};

struct t_tapviewer {
    t_jbox box;
    t_jdataview *dv;
    std::vector<t_tapdisplay *> *rows;  // owned, with the rows
    double rowheight;
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba frgba2;
};

struct t_tapcontroller {
    object ob;
    t_tapviewer *viewer;
    object *patcher;
    t_dictionary *widths;
};

void tapwindow_initclass();

// The current viewer and controller, or null.
t_tapviewer *tapviewer_current();
t_tapcontroller *tapcontroller_current();
// Adds a row for the watchpoint to the viewer (null: the current one).
void tapviewer_addwiretap(qor::app::t_wiretap *w, t_tapviewer *viewer);
// Opens the window, making the controller, its patcher and viewer at first.
void tapcontroller_show();

// The default window rectangle (x, y, width, height).
void tapwindow_default_rect(double rect[4]);
void tapwindow_set_default_rect(const double rect[4]);

// The colour of a watchpoint's number disc for its flags.
t_jrgba tapwindow_number_colour(long flags);
// The action menu's index for flags, and the flags for an index.
long tapwindow_action_index(long flags);
long tapwindow_action_flags(long index);

// Runs the row redraws asked for on other threads (main thread).
void tapwindow_flush_redraws();

}  // namespace qor::editor::console
