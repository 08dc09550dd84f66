// The inspector's holders: the controller that follows the selection of one
// patcher view (in the program-wide Inspector window or in a patcher
// window's sidebar), the single-object inspector window of one client, the
// drawer controller behind a patcher window's sidebar tabs, and the colour
// set editor.
#pragma once

#include <string>

#include "qor/qor.h"

namespace qor::editor::inspector {

struct t_inspectorcontroller {
    object ob;
    t_objectlist *inspected;  // the inspected boxes or patcher; compared by identity only
    object *patcher;          // the locked patcher holding tab, line and inspector
    object *view;             // the patcher view that shows it
    object *inspector;        // weak: cleared when the inspector is freed
    object *prefs;            // the application receiver
    object *inspectedview;
    object *holder;
    object *tab;
    object *line;
    char dragging, intransaction, pending;
    char showpatcher;
    object *inspectedpatcher;
    t_atom_long viewindex;
    double barheight;
    t_dictionary *columnwidths;
    t_atom_long sidebar;
};

void inspectorcontroller_initclass();
// The program-wide controller of the Inspector window.
t_inspectorcontroller *inspectorcontroller_window();
// The sidebar controller of a holder, or null.
t_inspectorcontroller *inspectorcontroller_forholder(object *holder);
bool inspectorcontroller_alive(t_inspectorcontroller *x);

// Shared with the single-object window: the locked inspector patcher, the
// view tab with its line, and the layout of the three.
object *inspector_make_patcher(object *owner, const double rect[4], symbol *toolbarid);
void inspector_make_tab(object *patcher, double width, double barheight, object **tab, object **line,
                        symbol *commonname);
void inspector_layout_parts(object *view, object *tab, object *line, object *inspector, double barheight,
                            double sidewidth);
// The view names the tab shows: Basic, the common view, Recent and All.
std::string inspector_tabs_text(symbol *commonname);

void singleinspector_initclass();
object *singleinspector_new(object *client);
// The single-object window of a client, or null.
object *singleinspector_forclient(object *client);

void drawercontroller_initclass_internal();

void coloreditor_initclass_internal();
object *coloreditor_get();

object *inspectorcontroller_open(object *view, long select, long sidebar);
object *inspectorcontroller_setup(object *view, long count, atom *objects, long sidebar);
object *inspectorcontroller_vis(object *controller, long select);

}  // namespace qor::editor::inspector
