// What the parameter windows share: the small locked patcher that serves as
// a window, the tab selector across its top and the theme colours of its
// table's data view.
#pragma once

#include <string>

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

}  // namespace qor::parameters
