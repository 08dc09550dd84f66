// The preset box on screen: its slots as a grid of squares, the mouse that
// recalls (click), stores (Shift) and clears (Shift-Alt) them, the label of
// the slot under the mouse, the help texts and the slot rectangles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "editor/parameters/preset/preset_box.h"
#include "graphics/visible_area.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::preset {

namespace {

constexpr long kShift = 2, kAlt = 8;

// Distance from the left edge of one square to that of the next, and likewise downwards. hit and
// grid_of divide by it, so size and spacing together must not be 0.
double step(t_preset *x) { return static_cast<double>(x->bubblesize + x->spacing); }

t_rect box_rect(t_preset *x, object *view) {
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    return r;
}

// The slot under a point of the box.
t_atom_long hit(t_preset *x, const grid &g, double px, double py) {
    // Every point yields a slot: a gap belongs to the square before it, and points outside go to
    // the nearest column and row. With margin 4, a step of 20 and 9 columns, (50, 30) is column 2,
    // row 1, which is slot 12.
    const double cx = (px - static_cast<double>(x->margin)) / step(x);
    const double cy = (py - static_cast<double>(x->margin)) / step(x);
    // Limited while still a double, so that a far-off point never reaches the cast as a number too
    // large for it.
    const long col = cx <= 0 ? 0 : static_cast<long>(std::min(cx, static_cast<double>(g.columns - 1)));
    const long row = cy <= 0 ? 0 : static_cast<long>(std::min(cy, static_cast<double>(g.rows - 1)));
    return col + 1 + static_cast<t_atom_long>(g.columns) * row;
}

// The inverse of hit, giving the top left corner relative to the box: with margin 4, a step of 20
// and 9 columns, slot 12 lies at (44, 24). Slots count from 1, hence the i - 1.
void square_of(t_preset *x, const grid &g, t_atom_long i, double &sx, double &sy) {
    const long row = static_cast<long>((i - 1) / g.columns), col = static_cast<long>((i - 1) % g.columns);
    sx = col * step(x) + static_cast<double>(x->margin);
    sy = row * step(x) + static_cast<double>(x->margin);
}

t_jrgba with_alpha(t_jrgba c, double factor) {
    c.alpha *= factor;
    return c;
}

// Places the label by the size of its text: inside the square if it fits with room to spare, one
// square to the side if it only just fits, and otherwise beside the square at full text width. The
// right side is tried first.
void draw_label(t_preset *x, t_jgraphics *g, double w, double h, double sx, double sy, t_atom_long n) {
    if (x->textcolor.alpha <= 0) return;
    const double side = static_cast<double>(x->bubblesize), spacing = static_cast<double>(x->spacing);
    std::string text = std::to_string(n);
    symbol *name = slot_name(x, n);
    if (name && *name->name) text += std::string(": ") + name->name;
    symbol *fontname = jbox_get_fontname(&x->box);
    const double fontsize = jbox_get_fontsize(&x->box);
    t_jfont *font = jfont_create(fontname && *fontname->name ? fontname->name : "Arial",
                                 jbox_get_font_slant(&x->box), jbox_get_font_weight(&x->box),
                                 fontsize > 0 ? fontsize : 12);
    if (!font) return;
    double tw = 0, th = 0;
    jfont_text_measure(font, text.c_str(), &tw, &th);
    double lx = sx, ly = sy, lw = side, lh = side;
    long flags = 0;
    if (tw < side - 1 && th < side - 2) {
        // inside the square
    } else if (tw < side && th < side) {
        lx = sx + side + spacing + side <= w - 2 - 5 ? sx + side + spacing : sx - side - spacing;
    } else {
        lw = tw;
        lh = std::max(th, side);
        flags = 3;
        // In a box 200 wide with squares of 14 and spacing 6, a text of 60 at sx = 150 would end
        // at 230, past the limit of 193, so it moves left to 84.
        if (sx + side + spacing + tw <= w - 2 - 5) {
            lx = sx + side + spacing;
        } else {
            lx = sx - tw - spacing;
            if (lx < 5) {
                // Neither side holds the whole text. The side with more room is taken and the
                // width cut to what is there.
                if (sx < w - sx - side) {
                    lx = sx + side + spacing;
                    lw = w - 2 - lx;
                } else {
                    lx = 2;
                    lw = sx - 2 - spacing;
                }
            }
        }
    }
    // A label taller than its square is pushed up so that it does not run past the bottom edge.
    if (ly + lh > h) ly = h - lh;
    t_jrgba back{};
    // A half-clear backing in a colour opposed to the text; its alpha follows the text's, so both
    // fade together.
    jgraphics_jrgba_contrasting(&back, &x->textcolor, 1);
    back.alpha = 0.4 * x->textcolor.alpha;
    jgraphics_set_source_jrgba(g, &back);
    jgraphics_rectangle_rounded(g, lx - 2, ly - 2, lw + 4, lh + 4, 4, 4);
    jgraphics_fill(g);
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &x->bgcolor);
    if (layout) {
        jtextlayout_set(layout, text.c_str(), font, lx, ly, lw, lh, 36,
                        flags);
        jtextlayout_settextcolor(layout, &x->textcolor);
        jtextlayout_draw(layout, g);
        jtextlayout_destroy(layout);
    }
    // The font is released whether or not a layout was made; the only earlier return after its
    // creation is the one where there is no font.
    jfont_destroy(font);
}

void jpreset_paint(t_preset *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    const t_rect r = box_rect(x, view);
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    jgraphics_rectangle_fill_fast(g, 0, 0, r.width, r.height);
    t_jrgba pressed = x->active1;
    jgraphics_jrgba_set_brightness(&pressed, 0.4);
    const grid gr = grid_of(x, r.width, r.height);
    const double side = static_cast<double>(x->bubblesize);
    const bool locked = patcherview_get_locked(view) != 0;
    const t_atom_long shown = static_cast<t_atom_long>(gr.columns) * gr.rows;
    // The upper limit matters because hovered may date from before the box was made smaller, when
    // the grid still held that slot.
    const bool labelled = locked && x->hovered >= 1 && x->hovered <= shown;
    double lx = 0, ly = 0;
    if (labelled) square_of(x, gr, x->hovered, lx, ly);
    // Only the squares the clip lets through are drawn: a box as large as
    // the canvas holds billions of them.
    long first_column = 0, last_column = gr.columns - 1, first_row = 0, last_row = gr.rows - 1;
    t_rect seen{};
    // If no visible area is reported, the limits above stand and the whole grid is drawn.
    if (qor::graphics::jgraphics_visible_user_rect(g, &seen)) {
        const double margin = static_cast<double>(x->margin), s = step(x);
        auto index = [s, margin](double at, long last) {
            const double i = std::floor((at - margin) / s);
            // Clamped before the cast, since the quotient can be far outside the range of a long.
            // Infinities and NaN give 0.
            return std::isfinite(i) ? static_cast<long>(std::clamp(i, 0.0, static_cast<double>(last))) : 0L;
        };
        // Starts one square's width further left, so that a square only partly under the clip's
        // edge is still drawn. This may take in one column too many but never one too few.
        first_column = index(seen.x - side, last_column);
        // An unbounded clip keeps the last column; index would turn infinity into column 0 and
        // leave nearly everything undrawn.
        last_column = std::isfinite(seen.x + seen.width) ? index(seen.x + seen.width, last_column) : last_column;
        first_row = index(seen.y - side, last_row);
        last_row = std::isfinite(seen.y + seen.height) ? index(seen.y + seen.height, last_row) : last_row;
    }
    for (long row = first_row; row <= last_row; ++row) {
        for (long column = first_column; column <= last_column; ++column) {
            const t_atom_long i = column + 1 + static_cast<t_atom_long>(gr.columns) * row;
            const slot *s = slot_at(x, i);
            t_jrgba c = x->emptycolor;
            double weight = 0;
            // For a stored slot the press comes first, then the plain view with its current slot,
            // then the weights left by an interpolation. Both non-zero display modes are drawn
            // alike.
            if (s && s->stored) {
                if (i == x->pressed)
                    c = pressed;
                else if (x->displaymode == 0)
                    c = i == x->current ? x->active1 : x->stored1;
                else if (s->weight != 0)
                    c = x->active1, weight = s->weight;
                else
                    c = x->stored1;
            } else if (x->pendingstore && x->pressed == i) {
                c = pressed;
            }
            double sx = 0, sy = 0;
            square_of(x, gr, i, sx, sy);
            // Previews what a click would do: with Shift and Alt the faded empty colour for
            // clearing, with Shift alone the faded active colour for storing. A weighted slot
            // loses its split while the mouse is over it.
            if (locked && i == x->hovered) {
                t_jrgba fill = c;
                if ((x->modifiers & kShift) && (x->modifiers & kAlt))
                    fill = with_alpha(x->emptycolor, 0.4);
                else if (x->modifiers & kShift)
                    fill = with_alpha(x->active1, 0.4);
                jgraphics_set_source_jrgba(g, &fill);
                jgraphics_rectangle_fill_fast(g, sx, sy, side, side);
                t_jrgba edge{};
                jgraphics_jrgba_contrasting(&edge, &c, 0.4);
                jgraphics_set_source_jrgba(g, &edge);
                jgraphics_set_line_width(g, 1);
                // Moved in by half a unit so that the one-unit line lies inside the square and not
                // across its edge.
                jgraphics_rectangle(g, sx + 0.5, sy + 0.5, side - 1, side - 1);
                jgraphics_stroke(g);
            } else if (weight != 0) {
                // The active colour fills from the bottom in proportion to the weight: a square of
                // 16 with weight 0.25 gets 12 of the stored colour above and 4 of the active one
                // below.
                jgraphics_set_source_jrgba(g, &x->stored1);
                jgraphics_rectangle_fill_fast(g, sx, sy, side, (1 - weight) * side);
                jgraphics_set_source_jrgba(g, &x->active1);
                jgraphics_rectangle_fill_fast(g, sx, sy + (1 - weight) * side, side, weight * side);
            } else {
                jgraphics_set_source_jrgba(g, &c);
                jgraphics_rectangle_fill_fast(g, sx, sy, side, side);
            }
        }
    }
    // Drawn after the squares, since the label may reach over its neighbours.
    if (labelled) draw_label(x, g, r.width, r.height, lx, ly, x->hovered);
}

// Clearing and recalling happen at once, while storing only notes the slot and waits for
// jpreset_mouseup. A click on an empty slot without modifiers does nothing and sends nothing out.
void jpreset_mousedown(t_preset *x, object *view, t_pt pt, long modifiers) {
    x->pendingstore = 0;
    x->pressed = 0;
    x->modifiers = modifiers;
    const t_rect r = box_rect(x, view);
    const t_atom_long s = hit(x, grid_of(x, r.width, r.height), pt.x, pt.y);
    if ((modifiers & kShift) && (modifiers & kAlt)) {
        preset_clear_slot(x, s, true);
        preset_redraw(x);
        return;
    }
    if (modifiers & kShift) {
        x->pressed = s;
        x->pendingstore = 1;
        preset_redraw(x);
        return;
    }
    const slot *sl = slot_at(x, s);
    if (!sl || !sl->stored) return;
    preset_loadtime(x);
    if (!x->busy) preset_recall(x, s);
    outlet_int(x->out_recalled, s);
    x->pressed = s;
}

void jpreset_mouseup(t_preset *x, object *, t_pt, long) {
    x->modifiers = 0;
    if (x->pendingstore) {
        if (x->pressed == 0) return;
        // The slot noted at the press is stored, wherever the mouse has gone since.
        const t_atom_long n = x->pressed;
        preset_store_slot(x, n, nullptr);
        // Sent after the store, so whatever reacts to the number finds the slot already filled.
        outlet_int(x->out_stored, n);
        x->pendingstore = 0;
    } else if (!x->pressed) {
        return;
    }
    x->pressed = 0;
    preset_redraw(x);
}

void jpreset_mousemove(t_preset *x, object *view, t_pt pt, long modifiers) {
    const t_rect r = box_rect(x, view);
    const t_atom_long s = hit(x, grid_of(x, r.width, r.height), pt.x, pt.y);
    // Modifiers count as well as the slot, because the paint method changes the hovered square
    // with them. Other movement inside one square causes no redraw.
    if (s == x->hovered && modifiers == x->modifiers) return;
    x->hovered = s;
    x->modifiers = modifiers;
    preset_redraw(x);
}

void jpreset_mouseleave(t_preset *x, object *, t_pt, long) {
    x->modifiers = 0;
    if (x->hovered) {
        // Slots count from 1, so 0 means that none is under the mouse and no label is drawn.
        x->hovered = 0;
        preset_redraw(x);
    }
}

void jpreset_assist(t_preset *, void *, long io, long index, char *text) {
    if (!text) return;
    static const char *const outlets[] = {
        "Connect to Objects to Include in a Preset", "Preset Number When Recalled",
        "Connect to Objects to Exclude From a Preset", "Preset Number When Stored",
        "Connect to Object to Capture Attributes"};
    // One text serves the inlet side; otherwise index picks the outlet. An index outside the table
    // leaves the caller's text as it was, and the buffer must hold 512 characters.
    if (io == 1) {
        snprintf(text, 512, "%s", "Store or Recall Presets");
    } else if (index >= 0 && index < 5) {
        snprintf(text, 512, "%s", str_tr(outlets[index]));
    }
}

void jpreset_sublocation(t_preset *x, object *view, t_atom_long n, t_rect *out) {
    if (!out) return;
    *out = t_rect{0, 0, 0, 0};
    const t_rect r = box_rect(x, view);
    const grid g = grid_of(x, r.width, r.height);
    // A slot outside the visible grid leaves the empty rectangle set above.
    if (n < 1 || n > static_cast<t_atom_long>(g.columns) * g.rows) return;
    double sx = 0, sy = 0;
    // square_of counts from the box's corner, so the box's own position in the view is added to
    // the result.
    square_of(x, g, n, sx, sy);
    *out = t_rect{r.x + sx, r.y + sy, static_cast<double>(x->bubblesize), static_cast<double>(x->bubblesize)};
}

}  // namespace

// A cell that does not fit whole, spacing included, is dropped: a width of 200 with margin 4 and a
// step of 20 gives 9.8, so 9 columns. There is at least one column and one row, which keeps
// square_of from dividing by 0 in a tiny box.
grid grid_of(t_preset *x, double w, double h) {
    const double s = step(x);
    const long columns = std::max(1L, static_cast<long>((w - static_cast<double>(x->margin)) / s));
    const long rows = std::max(1L, static_cast<long>((h - static_cast<double>(x->margin)) / s));
    return {columns, rows};
}

void preset_view_methods(qorclass *c) {
    class_addmethod(c, as_method(jpreset_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_mousemove), "mousemove", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_mouseleave), "mouseleave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_sublocation), "sublocation", ARG_DIRECT, 0);
}

}  // namespace qor::preset
