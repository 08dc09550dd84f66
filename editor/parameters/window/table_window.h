// What the parameter windows share: the small locked patcher that serves as
// a window, the tab selector across its top and the theme colours of its
// table's data view.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "editor/dataview/dataview.h"
#include "qor/qor.h"

namespace qor::parameters {

// A window patcher at rect, locked, without scroll bars or menu, on the
// toolbar group named; the title is one attribute value whatever it holds.
// Null (after a console error) when it cannot be made.
object *table_window_patcher(const double rect[4], const t_jrgba &bg, const char *toolbarid, const std::string &title);
// The tab selector (its object) across the top of the window patcher, or
// null where the tab class is missing.
object *table_window_tabs(object *patcher, double width, const char *tabs, const char *annotation_name,
                          const char *annotation);
// Links the window table's colours to the inspector's theme colours.
void table_link_colours(t_jdataview *dv);
// The data view of a window's table box: sized to the box's right and
// bottom, with its select colour and row height, column clues and the
// theme's colours.
t_jdataview *table_dataview_new(object *client, const t_jrgba *selectcolor, double rowheight);

// Where a table box keeps its data view and look.
struct table_box_offsets {
    long dv, brgba, frgba, selectcolor, rowheight;
};
// The class of a window's table box ("box" name space, made from a
// dictionary): the data view box's methods, the direct methods given, and
// the attributes "dv", "brgba", "frgba", "selectcolor" and "rowheight" with
// their defaults. The caller adds its own attributes and registers it.
qorclass *table_box_class(const char *name, method make, method free_fn, long size, const table_box_offsets &at,
                          std::initializer_list<std::pair<method, const char *>> direct);

}  // namespace qor::parameters
