// The file browser: one category at a time, supplied by its owner, shown in
// a small patcher of ready-made boxes beside the user's patcher. The browser
// turns the owner's tabs and the search text into queries for the query
// model, answers the results and filter-tab lists row by row, remembers the
// selected tab of every category across runs and makes the drag sources that
// carry a result into a patcher. A controller per window frame keeps the
// owners and the browser shown.
#pragma once

#include <string>

#include "content/browser/category_owner.h"
#include "qor/qor.h"

extern "C" {
void patcherbrowser_initclass(void);
// Shows the command's category for the target view; 1 when a new browser
// was made, 0 otherwise (no owner, a nested call, or the command's open
// pop-up closed).
long patcherbrowser_show(object *controller, object *targetview, symbol *classnamespace, symbol *command);
}

namespace qor::content {

// A controller for a frame whose active view is view (may be null).
object *patcherbrowsercontroller_new(object *view);
// The browser the controller shows, or null.
object *patcherbrowsercontroller_current(object *controller);
// The owner the controller made for the pair, or null.
object *patcherbrowsercontroller_owner(object *controller, symbol *command, symbol *classnamespace);

// What the browser asks of a window's browser bar; filled by the bar's
// holder where windows have one (nothing is docked otherwise).
struct browserbar_calls {
    bool (*isopen)(object *view) = nullptr;
    void (*setvisible)(object *view, bool visible) = nullptr;
    // Makes the browser command a command of the patcher views.
    void (*addcommand)(symbol *command) = nullptr;
    // The command the bar of the view's window shows, or null.
    symbol *(*activecommand)(object *view) = nullptr;
};
browserbar_calls &patcherbrowser_barcalls();
// Whether the browser shows in its window's browser bar.
bool patcherbrowser_inbar(object *browser);
// The command the browser shows.
symbol *patcherbrowser_command(object *browser);

// Reads the saved selected tabs from the simple preferences again, as the
// next run of the program would.
void patcherbrowser_reload_saved_tabs();
// The key under which a category's selected tab is saved.
std::string patcherbrowser_saved_tab_key(symbol *classnamespace, symbol *command);

// Where the header, the list area and the details go in a window W wide and
// H high, for an owner with these settings.
struct browser_layout {
    browser_rect title, search, filtertabs, results, details, picture, separator;
    double header = 0, top = 0;
};
browser_layout patcherbrowser_compute_layout(double width, double height, bool noheader, bool viewcontrol,
                                             bool listview, bool hasfiltertabs, long detailsheight,
                                             bool detailsimage, const browser_rect *option_band_after);

// The grid/list switch in the band at y for a window W wide.
struct view_control_layout {
    double segment = 0;
    const char *grid_label = "", *list_label = "";
    bool labels_shown = false;
    browser_rect grid_label_rect, list_label_rect, grid_icon, list_icon, grid_click, list_click;
};
view_control_layout patcherbrowser_compute_viewcontrol(double y, double width);

// The browser's state as the tests and the window read it.
struct browser_view {
    long tab = -1, subentry = 0, listview = 1;
    bool shrunk = false;  // out of a drag's way
    symbol *searchtext = nullptr;
    t_dictionary *selected = nullptr, *filtertabs = nullptr;
    object *owner = nullptr, *window_patcher = nullptr, *results_box = nullptr, *filtertab_box = nullptr;
    object *title = nullptr, *catmenu_label = nullptr, *catmenu_click = nullptr;
};
browser_view patcherbrowser_state(object *browser);

}  // namespace qor::content
