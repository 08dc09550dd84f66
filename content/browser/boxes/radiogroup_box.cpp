// "radiogroup": see radiogroup_box.h. A click on an item, "int" and
// "setvalueof" change "value", send it out of the outlet and notify
// "modified" (the file browser's owners listen for that and read the value
// back with "getvalueof"); "set" changes it quietly, as the owners show
// their settings with it. The items are drawn in
// "activecolor" over "bgcolor".
#include "content/browser/boxes/radiogroup_box.h"

#include <algorithm>
#include <cstddef>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace radiogroup_detail {

// Kept below the 63 value bits of a signed 64-bit integer, so that the mask for a full set of
// check boxes, (1 << 62) - 1, is built without overflow.
constexpr t_atom_long kMaxItems = 62;

// "box" has to stay the first member: make_outlet casts the t_jbox pointer back to the whole
// struct.
struct t_radiogroup {
    t_jbox box;
    void *outlet;
    // Only 1 means check boxes; any other number behaves as round buttons.
    t_atom_long itemtype;
    // Held as it was set, even when out of range; read it through items_of.
    t_atom_long size;
    t_atom_long value;
    t_jrgba bgcolor, activecolor;
    t_dictionary *kept;
};

qorclass *g_radiogroup_class = nullptr;

// A size of 0 or less counts as 1 and one of 100 as 62, so dividing a height by the result is
// never a division by zero.
t_atom_long items_of(const t_radiogroup *x) { return std::clamp<t_atom_long>(x->size, 1, kMaxItems); }
bool checkboxes(const t_radiogroup *x) { return x->itemtype == 1; }

// The value kept to what the items can show: an index of an item, or the
// bits of the items.
t_atom_long clamp_value(const t_radiogroup *x, t_atom_long v) {
    const t_atom_long n = items_of(x);
    // With 3 items the mask is binary 111: 13 (1101) becomes 5 (101), and -1 becomes 7, all boxes
    // ticked.
    if (checkboxes(x)) return v & ((t_atom_long(1) << n) - 1);
    return std::clamp<t_atom_long>(v, 0, n - 1);
}

bool item_on(const t_radiogroup *x, t_atom_long i) {
    return checkboxes(x) ? ((x->value >> i) & 1) != 0 : x->value == i;
}

void make_outlet(t_jbox *b, t_dictionary *) { reinterpret_cast<t_radiogroup *>(b)->outlet = outlet_new(b, nullptr); }

void *radiogroup_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_radiogroup_class) return nullptr;
    auto *x = static_cast<t_radiogroup *>(object_alloc(g_radiogroup_class));
    if (!x) return nullptr;
    // Null until make_outlet has run; output tests for it.
    x->outlet = nullptr;
    x->itemtype = 0;
    x->size = 2;
    x->value = 0;
    x->bgcolor = t_jrgba{1, 1, 1, 1};
    x->activecolor = t_jrgba{0.2, 0.2, 0.2, 1};
    if (!qor::editor::kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | JBOX_DRAWFIRSTIN, 1, argv, d, make_outlet))
        return nullptr;
    // The range depends on "itemtype" and "size" together, so the value is fitted once the start
    // has succeeded and not before.
    x->value = clamp_value(x, x->value);
    return x;
}

void radiogroup_free(t_radiogroup *x) { qor::editor::kept_box_free(&x->box, x->kept); }

void radiogroup_paint(t_radiogroup *x, object *view) {
    t_rect r{};
    t_jgraphics *g = qor::editor::interface_box_paint_start(&x->box, view, &x->bgcolor, &r);
    if (!g) return;
    const t_atom_long n = items_of(x);
    const double row = r.height / static_cast<double>(n);
    // At least 4 and at most 14, otherwise 6 less than the row or the width. In an 18 by 34 box
    // with 2 items a row is 17 high, the mark 11, and the tops lie at 3 and 20.
    const double side = std::clamp(std::min(row, r.width) - 6, 4.0, 14.0);
    for (t_atom_long i = 0; i < n; ++i) {
        const double left = 3, top = row * static_cast<double>(i) + (row - side) / 2;
        jgraphics_set_source_jrgba(g, &x->activecolor);
        jgraphics_set_line_width(g, 1);
        if (checkboxes(x)) {
            // The half-unit inset centres the line, 1 wide, so that its outer edge stays within
            // the side.
            jgraphics_rectangle(g, left + 0.5, top + 0.5, side - 1, side - 1);
            jgraphics_stroke(g);
            if (item_on(x, i)) {
                // A tick from the left middle down and up to the top right.
                jgraphics_set_line_width(g, std::max(1.5, side / 7));
                jgraphics_move_to(g, left + side * 0.22, top + side * 0.52);
                jgraphics_line_to(g, left + side * 0.42, top + side * 0.74);
                jgraphics_line_to(g, left + side * 0.8, top + side * 0.26);
                jgraphics_stroke(g);
            }
        } else {
            jgraphics_ellipse(g, left + 0.5, top + 0.5, side - 1, side - 1);
            jgraphics_stroke(g);
            if (item_on(x, i)) {
                jgraphics_ellipse(g, left + side * 0.25, top + side * 0.25, side * 0.5, side * 0.5);
                jgraphics_fill(g);
            }
        }
    }
}

void output(t_radiogroup *x) {
    if (x->outlet) outlet_int(x->outlet, x->value);
}

// A new value shown, sent and told to the listeners.
void changed(t_radiogroup *x) {
    // Callers store the new value first, since the outlet and any listener calling "getvalueof"
    // read it from the field.
    jbox_redraw(&x->box);
    output(x);
    object_notify(x, S("modified"), nullptr);
}

void radiogroup_set(t_radiogroup *x, t_atom_long v) {
    x->value = clamp_value(x, v);
    jbox_redraw(&x->box);
}

void radiogroup_int(t_radiogroup *x, t_atom_long v) {
    // Sends and notifies even when the value stays the same, unlike a click.
    x->value = clamp_value(x, v);
    changed(x);
}

void radiogroup_bang(t_radiogroup *x) { output(x); }

// Gives one atom in both modes; for check boxes it holds all the bits together. Returns -1 for
// missing pointers and -4 when the allocation fails.
long radiogroup_getvalueof(t_radiogroup *x, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    atom_setlong(*av, x->value);
    *ac = 1;
    return 0;
}

// Atoms after the first are ignored.
long radiogroup_setvalueof(t_radiogroup *x, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    radiogroup_int(x, atom_getlong(av));
    return 0;
}

long radiogroup_mousedown(t_radiogroup *x, object *view, t_pt pt, long) {
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const t_atom_long n = items_of(x);
    // Rejecting an empty height here also keeps the row height used as divisor above zero.
    if (r.height <= 0 || pt.y < 0 || pt.y >= r.height) return 1;
    const double row = r.height / static_cast<double>(n);
    // In a box 34 high with 2 items, a press at y 20 gives 20 / 17, item 1. The clamp keeps a
    // quotient rounded up at the bottom edge from naming an item past the last.
    const auto i = std::clamp<t_atom_long>(static_cast<t_atom_long>(pt.y / row), 0, n - 1);
    // Flips just the pressed item's bit: value 5 with item 1 pressed becomes 7, pressed again 5.
    const t_atom_long now = checkboxes(x) ? x->value ^ (t_atom_long(1) << i) : i;
    // Reached by pressing the round button already chosen; a flipped bit always differs.
    if (now == x->value) return 1;
    x->value = now;
    changed(x);
    return 1;
}

void radiogroup_jsave(t_radiogroup *x, t_dictionary *d) { qor::editor::kept_entries_append(x->kept, d); }

t_qor_err radiogroup_notify(t_radiogroup *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Attributes are stored without a range check, so the value is fitted again here, quietly.
    // Going from 3 check boxes to 2 turns 5 into 1, and the lost bit does not return when "size"
    // grows again.
    if (msg == S("attr_modified") && sender == x) {
        x->value = clamp_value(x, x->value);
        jbox_redraw(&x->box);
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// With no getter or setter given, the attribute works on the field at that offset, which must
// therefore be a t_atom_long.
void long_attr(qorclass *c, const char *name, long offset, const char *label) {
    class_addattr(c, attr_offset_new(name, S("long"), 0, nullptr, nullptr, offset));
    class_attr_addattr_format(c, name, "label", S("symbol"), 0, "s", S(label));
    class_attr_addattr_parse(c, name, "save", S("long"), 0, "1");
}

}  // namespace radiogroup_detail

}  // namespace qor::content

extern "C" void radiogroup_initclass(void) {
    using namespace qor::content;
    using namespace qor::content::radiogroup_detail;
    // Makes a repeated call harmless; after a failed class_new the pointer is still null, so a
    // later call tries again.
    if (g_radiogroup_class) return;
    qorclass *c = class_new("radiogroup", as_method(radiogroup_new), as_method(radiogroup_free), sizeof(t_radiogroup),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(radiogroup_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(radiogroup_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(radiogroup_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(radiogroup_set), "set", ARG_LONG, 0);
    class_addmethod(c, as_method(radiogroup_bang), "bang", 0);
    class_addmethod(c, as_method(radiogroup_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(radiogroup_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(radiogroup_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(radiogroup_notify), "notify", ARG_DIRECT, 0);
    long_attr(c, "itemtype", offsetof(t_radiogroup, itemtype), "Item Type");
    long_attr(c, "size", offsetof(t_radiogroup, size), "Number of Items");
    long_attr(c, "value", offsetof(t_radiogroup, value), "Value");
    qor::editor::interface_box_colour_attr(c, "bgcolor", offsetof(t_radiogroup, bgcolor), "Background Color");
    qor::editor::interface_box_colour_attr(c, "activecolor", offsetof(t_radiogroup, activecolor), "Active Color");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 18. 34.");
    class_register(S("box"), c);
    // Set last, once the class is registered; until then radiogroup_new returns null.
    g_radiogroup_class = c;
}
