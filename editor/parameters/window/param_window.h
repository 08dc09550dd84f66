// The Parameters window of a hub: the window object "param_hub_window" that
// owns a small patcher, and the table box "param_hub_windata" in it whose
// data view shows one row per parameter and one column per parameter
// attribute. Its layout (window rectangle, visible columns, sort) is kept in
// "parameter_window.json" in the settings folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/parameters/hub/param_hub.h"
#include "qor/qor.h"
#include "qor/qor_jbox.h"

struct param_cell_answers;
struct t_param_hub_windata {
    t_jbox box;
    t_jdataview *dv;
    double rowheight;
    t_jtextlayout *toolmark;  // the tool column's "p", laid out once
    param_cell_answers *answers;  // whether cells can be edited, as last decided
    char disabled;
    char setting_up;  // true while the columns are being made
    char floatprecision;
};

struct t_param_hub_window {
    object ob;
    object *patcher;
    object *view;
    t_param_hub_windata *table;
    t_param_hub *hub;
    object *owner;
    object *line;
};

// The banks window: a tab selector over a table of the hub's banks.
struct t_param_banks_windata {
    t_jbox box;
    t_jdataview *dv;
    t_jrgba brgba, frgba, selectcolor;
    double rowheight;
    object *owner;
    char innotify;
    char mode;
};

struct t_param_banks_window {
    object ob;
    object *patcher;
    object *view;
    t_param_banks_windata *table;
    t_param_hub *hub;
    object *tab;
    long mode;
};

// The Mappings window of a top-level patcher: a tab selector (MIDI,
// Keyboard) over a table of its mappings of the shown kind.
struct t_parameter_mapinfo;
struct t_parameter_map_windata {
    t_jbox box;
    t_jdataview *dv;
    t_jrgba selectcolor, brgba, frgba;
    double rowheight;
    object *owner;
    char busy;  // a cell edit is being applied
};

struct t_parameter_map_window {
    object ob;
    object *top;      // the top patcher whose mappings are shown
    object *patcher;  // the window's own patcher
    object *view;
    t_parameter_map_windata *table;
    object *tab;
    object *line;
    symbol *kind;     // "midi", "key", or a tab's name
    t_linklist *rows;  // copies of the records last handed in, owned
};

namespace qor::parameters {

// What a layout file holds once checked: unknown columns are left out and
// widths outside 10..2000 are dropped (the column keeps its own width).
struct window_layout {
    struct column {
        std::string name;
        long width = 0;  // 0: keep the column's width
    };
    bool has_rect = false;
    double rect[4] = {50, 100, 1050, 300};
    bool has_state = false;
    std::vector<column> columns;
    bool sorted = false;
    std::string sortcolumn;
    long sortdirection = 0;
};

constexpr std::size_t kLayoutFileLimit = 1024 * 1024;
constexpr const char *kLayoutFileName = "parameter_window.json";

// The column names of the table in their order.
const std::vector<const char *> &param_window_column_names();
bool param_window_known_column(const std::string &name);

// Parses the bytes of a layout file. False (with a console error) for a file
// over the limit or text that is not a JSON dictionary; a dictionary with
// entries of the wrong kind gives what could be read.
bool param_window_parse_layout(const char *bytes, std::size_t size, window_layout &out);
// The layout file of the settings folder; false when there is none or it is refused.
bool param_window_read_layout(window_layout &out);
// Builds the dictionary a layout file holds (caller frees).
t_dictionary *param_window_layout_dictionary(const double rect[4], t_jdataview *dv);
// The settings folder (0 when it cannot be found or made).
t_path param_window_settings_folder(bool create);
// Moves a rectangle back onto a display, shrinking it to fit.
void param_window_place_on_display(double rect[4]);

}  // namespace qor::parameters

extern "C" {

void param_hub_window_initclass(void);
// Opens (or brings forward) the Parameters window of a hub.
long param_hub_show_window(t_param_hub *hub);
// Saves the layout of a window into the settings folder.
void param_hub_window_savestate(t_param_hub_window *x);
// Enables the cells of one row, or of every row.
void param_hub_windata_enable_cells(t_param_hub_windata *x, t_param_object *p);
void param_hub_windata_enable_rows(t_param_hub_windata *x);
// The remembered window rectangle of this run.
void param_hub_window_remembered_rect(double rect[4]);
void param_banks_window_initclass(void);
// Opens (or brings forward) the banks window of a hub; nothing without banks.
long param_banks_show_window(t_param_hub *hub);
// The banks window's rectangle and tab remembered for the next one.
void param_banks_window_remembered(double rect[4], long *tab);
// Forgets the rectangle read from the layout file, so that the next window reads it again.
void param_hub_window_forget_layout(void);
void parameter_map_window_initclass(void);

}
