// Small interface box classes that tool patchers (the console's search rows,
// palettes, pickers) are built from, and that users may place too:
// "comment" (a text label), "tarv.line" (a separator line), "panel" (a filled
// rectangle), "clickscreen" (a transparent area that hands its clicks to a
// listener) and "svgcolor" (an SVG image with recoloured parts).
#pragma once

#include "qor/qor.h"

extern "C" {
void comment_initclass(void);
void tarvline_initclass(void);
void panel_initclass(void);
void clickscreen_initclass(void);
void svgcolor_initclass(void);
// "searchentry": a one-line search field that notifies each edit.
void searchentry_initclass(void);
// "tab": a row of segments of which one is chosen (view selectors).
void tab_initclass(void);
}

namespace qor::editor {

// Adds a saved, painted colour attribute (four doubles) at the offset.
void interface_box_colour_attr(qorclass *c, const char *name, long offset, const char *label);

// "comment": the text shown, and the text it was given before truncation.
const char *comment_shown_text(object *comment);

// "svgcolor": how many pairs a remap table holds (0 global, 1 mouse over,
// 2 mouse down, 3 on, 4 off) and one pair's colours.
long svgcolor_paircount(object *svg, long table);
bool svgcolor_pair(object *svg, long table, long index, t_jrgba *from, t_jrgba *to);

}  // namespace qor::editor
