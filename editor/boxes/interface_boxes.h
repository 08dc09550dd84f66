// Small interface box classes that tool patchers (the console's search rows,
// palettes, pickers) are built from, and that users may place too:
// "comment" (a text label), "tarv.line" (a separator line), "panel" (a filled
// rectangle), "clickscreen" (a transparent area that hands its clicks to a
// listener), "svgcolor" (an SVG image with recoloured parts), "searchentry",
// "tab" and "slider".
#pragma once

#include <vector>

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
// "slider": a value set by dragging a knob (the picker's opacity).
void slider_initclass(void);
// "rectbar": a bar of named, stated rects (it registers "stripey" too).
void rectbar_initclass(void);
// "stripey": a striped background with a highlight rectangle.
void stripey_initclass(void);
}

namespace qor::editor {

// Adds a saved, painted colour attribute (four doubles) at the offset.
void interface_box_colour_attr(qorclass *c, const char *name, long offset, const char *label);
// The start of a box's paint in a view: its drawing context (null when there
// is none), its rectangle in the view, and its background filled with the
// colour when one is given and not transparent.
t_jgraphics *interface_box_paint_start(t_jbox *b, object *view, const t_jrgba *background, t_rect *r);

// The "show" message of the nobox "caption" class, a bubble of text beside a
// rectangle on the screen: a direct call that takes the rectangle as four
// numbers (an argument list of pointers would hand it garbage).
using caption_show_fn = void (*)(object *caption, object *window, double x, double y, double w, double h,
                                 const char *text, const t_jrgba *textcolor, const t_jrgba *bgcolor, long side,
                                 long edges, long translucent);

// Shows a caption beside a rectangle of a patcher view's canvas, taken to the
// screen, in the view's window; null colours are the caption's own.
inline void interface_caption_show(object *caption, object *view, t_rect r, const char *text,
                                   const t_jrgba *textcolor, const t_jrgba *bgcolor, long side, long edges,
                                   long translucent) {
    method m = caption ? zgetfn(caption, gensym("show")) : nullptr;
    if (!m) return;
    object *window = nullptr;
    if (view) {
        long sx = 0, sy = 0;
        if (patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy) == 0) {
            r.x = static_cast<double>(sx);
            r.y = static_cast<double>(sy);
        }
        window = static_cast<object *>(object_method(view, gensym("getwind")));
    }
    // Through a plain function pointer: the method is stored untyped.
    auto show = reinterpret_cast<caption_show_fn>(reinterpret_cast<void (*)()>(m));
    show(caption, window, r.x, r.y, r.width, r.height, text, textcolor, bgcolor, side, edges, translucent);
}

// "comment": the text shown, and the text it was given before truncation.
const char *comment_shown_text(object *comment);

// "svgcolor": how many pairs a remap table holds (0 global, 1 mouse over,
// 2 mouse down, 3 on, 4 off) and one pair's colours.
long svgcolor_paircount(object *svg, long table);
bool svgcolor_pair(object *svg, long table, long index, t_jrgba *from, t_jrgba *to);

// The rects of a "rectbar": at most 49 of them, by name, in order.
constexpr long kRectBarMax = 49;
struct rect_set {
    symbol *names[kRectBarMax + 1] = {};
    double starts[kRectBarMax + 1] = {};
    double ends[kRectBarMax + 1] = {};
    unsigned char states[kRectBarMax + 1] = {};
    long count = 0;

    long find(symbol *name) const;
    // Adds a rect or moves the one of that name; state -1 keeps the state it
    // has (0 for a new one). False when a new rect finds no room.
    bool add(symbol *name, double start, double end, long state);
    bool remove(symbol *name);
    // The rect under a point, -1 for none: strictly inside its x span, and
    // with expand only within the top normalheight unless it is the rect
    // the pointer is already in.
    long hit(double x, double y, bool expand, double normalheight, long mouseover) const;
    // A click flips a state: anything set goes to 0, 0 to 1.
    static unsigned char toggled(unsigned char state);
};

// Where a "stripey" box's stripes start along its top edge.
std::vector<double> stripey_line_starts(double width, double thickness);

}  // namespace qor::editor
