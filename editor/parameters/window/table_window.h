// What the parameter windows share: the small locked patcher that serves as
// a window, the tab selector across its top and the theme colours of its
// table's data view.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_box.h"
#include "qor/qor.h"
#include "qor/qor_jbox.h"

namespace qor::parameters {

// A window patcher at rect, locked, without scroll bars or menu, on the
// toolbar group named; the title is one attribute value whatever it holds.
// Null (after a console error) when it cannot be made.
object *table_window_patcher(const double rect[4], const t_jrgba &bg, const char *toolbarid, const std::string &title);
// The tab selector (its object) across the top of the window patcher, or
// null where the tab class is missing.
object *table_window_tabs(object *patcher, double width, const char *tabs, const char *annotation_name,
                          const char *annotation);
// Lets go of the window patcher's view: the view no longer names the window
// as its owner (it outlives the window while its patcher is freed, and
// tells its owner when it is hidden).
void table_window_release_view(object *window, object *view);
// The data view of a window's table box: sized to the box's right and
// bottom, with its select colour and row height, column clues and the
// theme's colours.
t_jdataview *table_dataview_new(object *client, const t_jrgba *selectcolor, double rowheight);

// Where a table box keeps its data view and look.
struct table_box_offsets {
    long dv, brgba, frgba, selectcolor, rowheight;
};
// A table box of the class made from its dictionary argument, its box
// started and its look at the defaults (no data view yet); the caller sets
// its own fields and then reads the dictionary's attributes. Null when no
// dictionary is given or the box cannot be made.
template <typename T>
T *table_box_alloc(qorclass *c, long argc, atom *argv) {
    T *x = qor::editor::dataview::dataview_box_alloc<T>(c, argc, argv);
    if (!x) return nullptr;
    x->brgba = t_jrgba{1, 1, 1, 1};
    x->frgba = t_jrgba{0.95, 0.95, 0.95, 1};
    x->selectcolor = t_jrgba{0.57, 0.54, 0.31, 1};
    x->rowheight = 18;
    x->owner = nullptr;
    return x;
}

// The class of a window's table box ("box" name space, made from a
// dictionary): the data view box's methods, the direct methods given, and
// the attributes "dv", "brgba", "frgba", "selectcolor" and "rowheight" with
// their defaults. The caller adds its own attributes and registers it.
qorclass *table_box_class(const char *name, method make, method free_fn, long size, const table_box_offsets &at,
                          std::initializer_list<std::pair<method, const char *>> direct);

// The same for a record T that begins as a data view box does and holds the
// fields table_box_alloc sets.
template <typename T>
qorclass *table_box_class(const char *name, method make, method free_fn,
                          std::initializer_list<std::pair<method, const char *>> direct) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(T, dv) == offsetof(qor::editor::dataview::t_dataview_box, dv));
    const table_box_offsets at{offsetof(T, dv), offsetof(T, brgba), offsetof(T, frgba), offsetof(T, selectcolor),
                               offsetof(T, rowheight)};
#pragma GCC diagnostic pop
    return table_box_class(name, make, free_fn, sizeof(T), at, direct);
}

}  // namespace qor::parameters
