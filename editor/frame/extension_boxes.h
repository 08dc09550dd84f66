// Boxes that extend the windows of their patcher with a patcher file of
// their own: "sidebarextension" adds a sidebar tab (and a right-toolbar
// button for it), "topbarextension" supplies the window's transport bar
// (and a top-toolbar button). A "bang" registers the box with its patcher.
#pragma once

#include "qor/qor.h"

namespace qor::editor::frame {

struct t_barextension {
    object ob;
    void *obex;
    symbol *name;
    symbol *label;
    symbol *toolbaricon;
    symbol *cmd;
    symbol *before;
    object *parent;
    object *retainedview;
    char spaceafter;
    char registered;
    char scrollbars;
    char top;  // a top-bar box
    long spaceradded;
    long attrcount;
    symbol **attrs;
    double width;   // side bar: the drawer width to apply, 0 for none
    double height;  // top bar: the bar's height, 0 for 26
    object *hosted;
    object *createdview;
    object *ownerview;
    object *ownerpatcher;
};

// The side-bar box's view for the view that opens it (made once).
object *sidebarextension_createview(t_barextension *x, object *view);
// The view of the patcher's top-bar box for the view's transport bar, or
// null when its patcher has none.
object *topbarextension_createview(object *view);
// Files the views' "formatpalette" command, which shows and hides the
// window's format palette.
void formatpalette_register_command();

}  // namespace qor::editor::frame

extern "C" {
void sidebarextension_initclass(void);
void topbarextension_initclass(void);
}
