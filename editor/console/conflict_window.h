// The conflict window of a patcher carrying a collective: one row for each
// entry whose copy on disk differs from the copy in the collective, with both
// versions' dates and sizes, and a menu per row choosing which version the
// merge keeps. The "resolveconflicts" editor (one per patcher) owns a locked
// patcher holding one "rcviewer" box, whose data view shows the rows.
#pragma once

#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "qor/qor_dataview.h"

namespace qor::editor::console {

struct t_rceditor;

struct t_rcviewer {
    t_jbox box;
    t_jdataview *dv;
    t_rceditor *editor;
    double rowheight;
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba frgba2;
};

struct t_rceditor {
    object ob;
    object *patcher;  // the window's
    t_rcviewer *viewer;
    object *owner;    // the patcher whose collective is shown
    t_xpcoll *collective;
    long rows;        // rows shown, numbered from 1
};

void resolveconflicts_initclass();

// Opens (or brings forward) the conflict window of the patcher and brings
// its rows up to date.
void resolveconflicts_show(object *patcher);
// The patcher's editor, or null.
t_rceditor *resolveconflicts_editor(object *patcher);
// Adds or removes rows to match the collective's conflicts.
void resolveconflicts_refresh(t_rceditor *x);

// A version's text: its date (today and yesterday by name) and, unless the
// type is an external bundle's, its size.
std::string resolveconflicts_infostr(t_fourcc type, uint64_t date, uint64_t size);

}  // namespace qor::editor::console
