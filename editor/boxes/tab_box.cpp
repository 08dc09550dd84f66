// "tab": a row of segments, one of which is chosen, as tool windows use for
// their view selectors. "tabs" names the segments, "activetab" is the chosen
// one (its listeners hear each change) and "activetabname" its name; "int"
// and "symbol" choose a segment by place or by name, a click by the mouse.
// "setdragcallback" (a function and its client) installs a function that
// each click on a segment calls, once the segment is chosen, with the
// client, the tab box, the segment's name and the segment's left edge
// within the box: a tool window opens a menu under a segment with it.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "editor/boxes/interface_boxes.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

// Holds the row's state in one t_tab record: the names live in a heap vector, the choice is an
// index into it, and the segment geometry is worked out afresh from the box rectangle when
// painting and when handling a click. A click, a number and a name all end in tab_choose, which
// goes through the "activetab" attribute, so its setter checks the index again, stores it and asks
// for a redraw. Setting new names keeps the index within the list. tab_initclass has to run before
// tab_new can make a box.
symbol *TS(const char *s) { return gensym(s); }

// The box has to stay the first member, as the same pointer is passed both as a t_tab and as the
// kernel's object. The record comes from object_alloc, so no C++ constructor runs on it and
// tab_new fills in the fields itself.
struct t_tab {
    t_jbox box;
    // Owned by the box: made in tab_new and deleted in tab_free.
    std::vector<symbol *> *tabs;
    // Counts from 0 and stays 0 while there are no names, so code that uses it as an index has to
    // check it against the size first.
    t_atom_long activetab;
    char mode, valign, segmented, textcolorselected;
    t_jrgba tabcolor, htabcolor, textcolor, htextcolor, bgcolor;
    symbol *annotation_name;
    // Null while no function is installed. The client is a borrowed pointer that tab_free does not
    // release, so it has to stay valid until the callback is replaced or taken away.
    method dragcallback;
    void *dragclient;
};

using drag_callback_fn = void (*)(void *client, object *tab, symbol *name, double offset);

qorclass *g_tab_class = nullptr;

void *tab_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_tab_class) return nullptr;
    auto *x = static_cast<t_tab *>(object_alloc(g_tab_class));
    if (!x) return nullptr;
    x->tabs = new std::vector<symbol *>;
    x->activetab = 0;
    x->mode = x->valign = x->segmented = x->textcolorselected = 0;
    x->tabcolor = t_jrgba{0.6, 0.6, 0.6, 1};
    x->htabcolor = t_jrgba{0.35, 0.55, 0.85, 1};
    x->textcolor = t_jrgba{0.15, 0.15, 0.15, 1};
    x->htextcolor = t_jrgba{1, 1, 1, 1};
    x->bgcolor = t_jrgba{0, 0, 0, 0};
    x->annotation_name = TS("");
    x->dragcallback = nullptr;
    x->dragclient = nullptr;
    if (jbox_new(&x->box, JBOX_NODRAWBOX, argc, argv) != 0) {
        delete x->tabs;
        // Cleared so that a later run of tab_free on this record deletes a null pointer, which
        // does nothing, and not the same vector twice.
        x->tabs = nullptr;
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Comes after the defaults above, so values saved in the dictionary replace them and anything
    // the dictionary leaves out keeps its default.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void tab_free(t_tab *x) {
    jbox_free(&x->box);
    delete x->tabs;
}

// With no names the whole width counts as one segment, which avoids dividing by zero. tab_paint
// and tab_mousedown both pass the box width less 8 (a margin of 4 on each side); if one changes,
// the other must too, or clicks land on the wrong segment.
double tab_segment_width(t_tab *x, double width) {
    return x->tabs->empty() ? width : width / static_cast<double>(x->tabs->size());
}

// With a box of 200 by 24 and three names, w is 192 / 3 = 64, the segments start at 4, 68 and 132,
// and h is 15.
void tab_paint(t_tab *x, object *view) {
    t_rect r{};
    t_jgraphics *g = interface_box_paint_start(&x->box, view, &x->bgcolor, &r);
    if (!g) return;
    const double w = tab_segment_width(x, r.width - 8);
    const double top = 4, h = std::max(1.0, r.height - 9);
    symbol *font = x->box.b_fontname && x->box.b_fontname->name[0] ? x->box.b_fontname : TS("Arial");
    const double size = x->box.b_fontsize > 0 ? x->box.b_fontsize : 11.6;
    for (size_t i = 0; i < x->tabs->size(); ++i) {
        const bool on = static_cast<t_atom_long>(i) == x->activetab;
        const double left = 4 + w * static_cast<double>(i);
        // A selection colour linked to a theme colour that is missing shows
        // as the default one.
        const t_jrgba chosen = x->htabcolor.alpha > 0 ? x->htabcolor : t_jrgba{0.35, 0.55, 0.85, 1};
        jgraphics_set_source_jrgba(g, on ? &chosen : &x->tabcolor);
        // The half-unit inset centres the one-unit outline on whole pixels, and w - 1 leaves a gap
        // of one unit between neighbours.
        jgraphics_rectangle(g, left + 0.5, top + 0.5, w - 1, h);
        if (on)
            jgraphics_fill(g);
        else {
            jgraphics_set_line_width(g, 1);
            jgraphics_stroke(g);
        }
        jgraphics_select_font_face(g, font->name, 0, 1);
        jgraphics_set_font_size(g, size);
        const char *text = (*x->tabs)[i]->name;
        double tw = 0, th = 0;
        jgraphics_text_measure(g, text, &tw, &th);
        // Selected text stays readable on a light selection colour.
        const double light = 0.3 * chosen.red + 0.59 * chosen.green + 0.11 * chosen.blue;
        // The default selection colour gives 0.3 * 0.35 + 0.59 * 0.55 + 0.11 * 0.85 = 0.523, below
        // 0.6, so it takes htextcolor if textcolorselected is set; white gives 1.0 and keeps
        // textcolor.
        const t_jrgba &ink = on && x->textcolorselected && light < 0.6 ? x->htextcolor : x->textcolor;
        jgraphics_set_source_jrgba(g, &ink);
        // Text wider than its segment starts 2 units in and is not shortened. Vertically, (h + th)
        // / 2 is the bottom of a centred line, and a fifth of the text height is taken off to
        // reach the baseline.
        jgraphics_move_to(g, left + std::max(2.0, (w - tw) / 2), top + (h + th) / 2 - th * 0.2);
        jgraphics_show_text(g, text);
    }
}

// An index out of range is ignored without an error. Writing the field directly here would bypass
// the attribute and its listeners.
void tab_choose(t_tab *x, t_atom_long index) {
    if (index < 0 || index >= static_cast<t_atom_long>(x->tabs->size())) return;
    object_attr_setlong(x, TS("activetab"), index);
}

long tab_mousedown(t_tab *x, object *view, t_pt pt, long) {
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double w = tab_segment_width(x, r.width - 8);
    // The test on pt.x is needed because the cast below cuts toward zero: a click at 2 would give
    // -2 / 64 and count as segment 0.
    if (w <= 0 || pt.x < 4) return 1;
    const auto index = static_cast<t_atom_long>((pt.x - 4) / w);
    // Catches clicks in the right margin, and any click while there are no names.
    if (index >= static_cast<t_atom_long>(x->tabs->size())) return 1;
    tab_choose(x, index);
    if (x->dragcallback)
        qor::kernel::fn_cast<drag_callback_fn>(x->dragcallback)(x->dragclient, &x->box.b_ob,
                                                                (*x->tabs)[static_cast<size_t>(index)],
                                                                4 + w * static_cast<double>(index));
    return 1;
}

void tab_int(t_tab *x, t_atom_long n) { tab_choose(x, n); }

// Compares symbol pointers, which works because gensym gives one symbol for each distinct string.
// When a name occurs twice the first is chosen; an unknown name changes nothing.
void tab_symbol(t_tab *x, symbol *s) {
    auto it = std::find(x->tabs->begin(), x->tabs->end(), s);
    if (it != x->tabs->end()) tab_choose(x, it - x->tabs->begin());
}

t_qor_err tab_tabs_get(t_tab *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    const long n = static_cast<long>(x->tabs->size());
    // On entry *ac is the room in the caller's buffer. A buffer that is too small is freed and
    // replaced, so it must come from sysmem_newptr; at least one atom is allocated, even for an
    // empty list.
    if (*ac < n || !*av) {
        if (*av) sysmem_freeptr(*av);
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(std::max<long>(1, n) * sizeof(atom))));
        if (!*av) return -1;
    }
    for (long i = 0; i < n; ++i) atom_setsym(*av + i, (*x->tabs)[static_cast<size_t>(i)]);
    *ac = n;
    return 0;
}

t_qor_err tab_tabs_set(t_tab *x, object *, long ac, atom *av) {
    x->tabs->clear();
    for (long i = 0; i < ac && av; ++i) {
        if (atom_gettype(av + i) == ATOM_SYM) {
            x->tabs->push_back(atom_getsym(av + i));
        } else {
            // Names are symbols, so an atom of another type, such as a number, is turned into its
            // text first.
            char text[64];
            long size = sizeof text;
            char *p = text;
            atom_gettext(1, av + i, &size, &p, 0);
            x->tabs->push_back(TS(p));
        }
    }
    // Three names replaced by two with activetab at 2 gives 0; an index that still fits is kept,
    // even if its name is now different.
    if (x->activetab >= static_cast<t_atom_long>(x->tabs->size())) x->activetab = 0;
    jbox_redraw(&x->box);
    return 0;
}

t_qor_err tab_activetab_set(t_tab *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    const t_atom_long n = atom_getlong(av);
    // The lower bound of 1 lets 0 through while there are no names. Other values are checked
    // against the names held at that moment, so the names have to be set first.
    if (n < 0 || n >= static_cast<t_atom_long>(std::max<size_t>(1, x->tabs->size()))) return -1;
    x->activetab = n;
    jbox_redraw(&x->box);
    return 0;
}

t_qor_err tab_activetabname_get(t_tab *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (*ac < 1 || !*av) {
        if (*av) sysmem_freeptr(*av);
        *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
        if (!*av) return -1;
    }
    // Fails when the list is empty, where activetab is 0 but there is nothing to name; the answer
    // is then the empty symbol.
    const bool inside = x->activetab >= 0 && x->activetab < static_cast<t_atom_long>(x->tabs->size());
    atom_setsym(*av, inside ? (*x->tabs)[static_cast<size_t>(x->activetab)] : TS(""));
    *ac = 1;
    return 0;
}

t_qor_err tab_notify(t_tab *x, symbol *s, symbol *msg, void *sender, void *data) {
    // The plain flags have no setter of their own to ask for a redraw, so a change to one shows
    // through this notification.
    if (msg == TS("attr_modified") && sender == x) jbox_redraw(&x->box);
    return jbox_notify(&x->box, s, msg, sender, data);
}

// A null function takes the callback away.
void tab_setdragcallback(t_tab *x, method fn, void *client) {
    x->dragcallback = fn;
    x->dragclient = fn ? client : nullptr;
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void tab_initclass(void) {
    if (g_tab_class) return;
    qorclass *c = class_new("tab", as_method(tab_new), as_method(tab_free), sizeof(t_tab), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    class_addmethod(c, as_method(tab_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tab_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tab_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tab_setdragcallback), "setdragcallback", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tab_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(tab_symbol), "symbol", ARG_SYM, 0);
    class_addattr(c, attr_offset_array_new("tabs", TS("atom"), 64, 0, as_method(tab_tabs_get), as_method(tab_tabs_set), 0, 0));
    class_addattr(c, attr_offset_new("activetab", TS("long"), 0, nullptr, as_method(tab_activetab_set),
                                     offsetof(t_tab, activetab)));
    class_addattr(c, attr_offset_new("activetabname", TS("symbol"), ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE,
                                     as_method(tab_activetabname_get), nullptr, 0));
    struct flag {
        const char *name;
        long offset;
    };
    // Each of these is a one-byte field, which the "char" type has to match, as the attribute is
    // read and written straight at the offset.
    for (const flag &f : {flag{"mode", offsetof(t_tab, mode)}, flag{"valign", offsetof(t_tab, valign)},
                          flag{"segmented", offsetof(t_tab, segmented)},
                          flag{"textcolorselected", offsetof(t_tab, textcolorselected)}})
        class_addattr(c, attr_offset_new(f.name, TS("char"), 0, nullptr, nullptr, f.offset));
    interface_box_colour_attr(c, "tabcolor", offsetof(t_tab, tabcolor), "Tab Color");
    interface_box_colour_attr(c, "htabcolor", offsetof(t_tab, htabcolor), "Selected Tab Color");
    interface_box_colour_attr(c, "textcolor", offsetof(t_tab, textcolor), "Text Color");
    interface_box_colour_attr(c, "htextcolor", offsetof(t_tab, htextcolor), "Selected Text Color");
    interface_box_colour_attr(c, "bgcolor", offsetof(t_tab, bgcolor), "Background Color");
    class_addattr(c, attr_offset_new("annotation_name", TS("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_tab, annotation_name)));
    class_attr_addattr_parse(c, "patching_rect", "default", TS("float64"), 0, "0. 0. 200. 24.");
    class_register(TS("box"), c);
    // Set last, so tab_new refuses to make a box until the class is fully built and registered.
    g_tab_class = c;
}
