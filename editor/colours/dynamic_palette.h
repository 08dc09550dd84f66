// Theme colours picked by category: the menu of every labelled theme colour
// (dynamiccolor_getmenu / dynamiccolor_handlemenu) and the "dynamicpalette"
// box, a grid of one category's colours shown in the colour picker popup.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qor/qor.h"

namespace qor::editor::colours {

// Categories in order, each with its labels in order.
using label_groups = std::vector<std::pair<symbol *, std::vector<symbol *>>>;
label_groups categorised_labels(long essential);

// Menu numbering: each category's header takes a number, its labels the
// numbers after it, so ids count from 1 and a category starts one past the
// previous one's last item. The label of an id, or null.
symbol *label_for_menu_id(const label_groups &groups, long id);
// The id of the label at index i of category c.
long menu_id_for(const label_groups &groups, size_t c, size_t i);

// The grid of a category of n colours in a box of the size.
struct palette_layout {
    double cellwidth = 0, cellheight = 0, vgap = 0, hgap = 0, rows = 0, columns = 0;
};
palette_layout dynamicpalette_layout(double width, double height, long n);
// The cell index at the point (may be past the colours).
long dynamicpalette_hit(const palette_layout &l, double x, double y);

// A square icon of the colour (24 pixels at zoom 1): a translucent colour
// shows opaque in the upper-left half. The caller owns it.
t_jsurface *dynamiccolor_makecoloricon(t_jrgba colour);

void dynamicpalette_initclass();

}  // namespace qor::editor::colours
