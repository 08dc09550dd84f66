// The console viewer box "qorviewerbox": a console's rows as a list inside a
// patcher. It owns the list model, makes the list component when its patcher
// view is made, gives the row colours by post type, hears the console's
// notifications, carries the filter operations of the console controller,
// offers the row context menu, copies rows as text and saves them to a file.
// The user's box "messageview" keeps a console of its own, shows the messages
// sent to it as rows and sends a row out when it is double-clicked.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_console.h"

namespace qor::editor::console {
class QorWindowEventViewerModel;
class EventViewerComponent;
}  // namespace qor::editor::console

struct t_qorviewerbox {
    t_jbox box;
    t_jrgba bgcolor;
    t_jrgba stripe2;
    t_jrgba errorbg1, errorbg2;
    t_jrgba warntext;
    t_jrgba bugtext;
    t_jrgba warnbg1, warnbg2;
    t_jrgba selectionbg;
    t_jrgba posttext;
    t_jrgba postobject;
    t_jrgba hilitetext;
    t_jrgba errortext;
    qor::editor::console::QorWindowEventViewerModel *model;
    void *component;  // the list component while its view keeps it (a safe pointer)
    object *console;
    object *controller;
    object *tinged;
    void *tingehandle;
    double fontsize;
    symbol *fontname;
    char focused;
    char autoscroll;
    char showcontextmenu;
    char globalqorwindow;
};

struct t_messageview {
    t_qorviewerbox v;
    void *outlet;
};

// The row context menu's items for a row and the selected rows' text.
struct viewer_menu_item {
    long id;
    std::string text;
};

extern "C" {
void qorviewerbox_initclass(void);
}

namespace qor::editor::console {

// The list component while the box's view keeps it, else null.
EventViewerComponent *viewerbox_component(t_qorviewerbox *x);

void qorviewerbox_textfilter(t_qorviewerbox *x, const char *text);
void qorviewerbox_classfilter(t_qorviewerbox *x, symbol *cls, long reset);
void qorviewerbox_patcherfilter(t_qorviewerbox *x, object *patcher, long add, long current, long reset);
void qorviewerbox_clearfilterlist(t_qorviewerbox *x);
void qorviewerbox_showonlyerrors(t_qorviewerbox *x, long flag);
void qorviewerbox_refresh(t_qorviewerbox *x);
void qorviewerbox_setfont(t_qorviewerbox *x, symbol *name, double size);
void qorviewerbox_reveal(t_qorviewerbox *x);
void qorviewerbox_makeselectedarray(t_qorviewerbox *x, std::vector<t_postrow *> &out);
void qorviewerbox_selectbyreferent(t_qorviewerbox *x, object *referent, std::vector<t_postrow *> &out);
void qorviewerbox_selectbydevice(t_qorviewerbox *x, object *device, std::vector<t_postrow *> &out);
void qorviewerbox_copyfromrows(t_qorviewerbox *x, const std::vector<t_postrow *> &rows);
// 0 when written (or nothing to write), else an error; the old file stays
// whole when the writing fails.
long qorviewerbox_savetotext(t_qorviewerbox *x, const char *filename, t_path folder);

// The items of the row context menu (the rows' own menu when the row's
// object is alive, else only "Copy Selected Text"), and what choosing one
// does.
std::vector<viewer_menu_item> viewerbox_menu_items(t_qorviewerbox *x, t_postrow *row, const std::string &selected);
void viewerbox_menu_choose(t_qorviewerbox *x, t_postrow *row, const std::string &selected, long id);

}  // namespace qor::editor::console
