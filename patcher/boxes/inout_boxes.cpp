// The "inlet" and "outlet" boxes of a subpatcher. An inlet box gives the box
// that holds its patcher one more inlet, whose messages leave the inlet
// box's outlet inside; an outlet box gives it one more outlet, fed by the
// outlet box's inlet. Each shows its position among the outer box's inlets
// (outlets) and keeps a comment that serves as its assistance text.
#include <cstdio>
#include <string>

#include "kernel/messaging/inlet_outlet.h"
#include "patcher/boxes/text_cut.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_string.h"

using namespace qor::patcher;

namespace {

symbol *S(const char *s) { return gensym(s); }

// The box must stay the first member: the same pointer is used as the object, as its t_jbox and as
// this record.
struct t_jinout {
    t_jbox box;
    void *io;  // the inlet (outlet) made on the patcher
    t_string *comment;
    object *patcher;
    // The position last seen by painting or saving; 0 means there is no outer box or no io, and
    // the box then shows a letter.
    long index;
    t_jrgba tricolor;
    char cool;
};

qorclass *g_inlet_class = nullptr;
qorclass *g_outlet_class = nullptr;

bool is_inlet_box(t_jinout *x) { return object_class(x) == g_inlet_class; }

// The box that shows the patcher the box lies in, or null at the top.
t_jbox *outer_box(t_jinout *x) {
    if (!is_patcher(x->patcher)) return nullptr;
    object *holder = as_patcher(x->patcher)->box;
    return holder ? reinterpret_cast<t_jbox *>(holder) : nullptr;
}

// A lookup result of 0 means the key was found, so an outer box that carries this key in its obex
// is left alone; any other is refreshed.
bool outer_refreshes(t_jbox *outer) {
    object *flag = nullptr;
    return outer && !(object_obex_lookup(outer, S("##noimbedinoutlets##"), &flag) == 0);
}

void refresh_outer(t_jinout *x) {
    t_jbox *outer = outer_box(x);
    if (!outer_refreshes(outer)) return;
    if (is_inlet_box(x))
        jbox_inlet(outer, x->io);
    else
        jbox_outlet(outer, x->io);
}

// Asks the outer box each time instead of trusting the index field, because adding, moving or
// freeing a sibling box can change the answer without this box being told.
long position(t_jinout *x) {
    t_jbox *outer = outer_box(x);
    if (!outer || !x->io) return 0;
    return is_inlet_box(x) ? jbox_getinletindex(outer, x->io) : jbox_getoutletindex(outer, x->io);
}

const char *comment_text(t_jinout *x) {
    const char *t = x->comment ? string_getptr(x->comment) : nullptr;
    return t ? t : "";
}

void *inout_new(symbol *name, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    qorclass *c = name == S("outlet") ? g_outlet_class : g_inlet_class;
    auto *x = static_cast<t_jinout *>(object_alloc(c));
    if (!x) return nullptr;
    if (jbox_new(&x->box, 38, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    // The box is its own object: its inlet and outlet are the box's, and
    // are freed with it.
    x->box.b_firstin = &x->box.b_ob;
    x->patcher = x->box.b_patcher;
    // Made before the attributes are read below: comment_set refuses a value while there is no
    // string to hold it.
    x->comment = string_new("");
    jrgba_set(&x->tricolor, 0.5, 0.5, 0.5, 1.);
    if (is_patcher(x->patcher)) {
        // The order follows the flow of messages, since the receiving end must exist first. For an
        // inlet box that is the outlet inside, which the patcher's new inlet is given; for an
        // outlet box it is the patcher's outlet, which the box's own inlet is given.
        if (c == g_inlet_class) {
            void *out = outlet_new(&x->box.b_ob, nullptr);
            x->io = inlet_append(x->patcher, out, nullptr, nullptr);
        } else {
            x->io = outlet_append(x->patcher, nullptr, nullptr);
            inlet_append(&x->box.b_ob, x->io, nullptr, nullptr);
        }
        if (x->io && c == g_inlet_class) inlet_chain(x->io);
        refresh_outer(x);
    }
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// Takes the io off the outer box before the box itself goes. With an outer patcher, that patcher's
// method is handed the io along with the box; otherwise the io is freed here.
void inout_free(t_jinout *x) {
    if (x->io) {
        t_jbox *outer = outer_box(x);
        object *outer_patcher = outer ? outer->b_patcher : nullptr;
        if (outer && outer_patcher)
            object_method(outer_patcher, S("freelinesconnectedto"), outer, reinterpret_cast<void *>(1), x->io);
        else
            object_free(x->io);  // runs the inlet's (outlet's) own destructor
        x->io = nullptr;
    }
    // b_patcher is still null when jbox_new refused the box, and then there are no peers to
    // redraw.
    if (x->box.b_patcher) jbox_redrawpeers(&x->box);
    jbox_free(&x->box);
    if (x->comment) object_free(x->comment);
    x->comment = nullptr;
}

// Repeats the refresh of inout_new, which does nothing while the patcher has no outer box.
void inout_imbed(t_jinout *x, t_jbox *) { refresh_outer(x); }

long inout_getindex(t_jinout *x) { return position(x); }

void inout_jsave(t_jinout *x, t_dictionary *d) {
    x->index = position(x);
    if (!d) return;
    dictionary_appendstring(d, S("comment"), comment_text(x));
    dictionary_appendlong(d, S("index"), x->index);
}

// The caller's buffer must have room for the 500 passed to utf8_copy. A comment such as freq is
// shown in double quotes; an empty one gives way to the translated standard text.
void inout_assist(t_jinout *x, void *, long, long, char *text) {
    if (!text) return;
    const char *comment = comment_text(x);
    if (*comment) {
        std::string quoted = std::string("\"") + comment + "\"";
        utf8_copy(text, 500, quoted.c_str());
    } else {
        utf8_copy(text, 500,
                  str_tr(is_inlet_box(x) ? "Outputs Incoming Messages to Patcher" : "Sends Messages Out Patcher's Outlet"));
    }
}

void inout_dblclick(t_jinout *x) {
    t_jbox *outer = outer_box(x);
    if (!outer) return;
    object *shown = &outer->b_ob;
    object_show(1, &shown, nullptr);
}

// Called by the kernel as every class's "stdargs" is: (dictionary, class
// name, count, atoms); no object exists yet.
void inout_stdargs(t_dictionary *d, symbol *, long argc, atom *argv) {
    if (!d || argc < 3 || !argv) return;
    // The third number serves as width and height: 10 20 30 gives the rectangle 10 20 30 30.
    atom r[4] = {argv[0], argv[1], argv[2], argv[2]};
    dictionary_appendatoms(d, S("patching_rect"), 4, r);
    symbol *ref = S("g_inout_binlet");
    // A buffer left in this symbol's binding becomes the comment of one box: it is freed and
    // unbound below, so that the next box does not take it again.
    if (auto *buffer = static_cast<t_binbuf *>(ref->binding)) {
        char *text = nullptr;
        long size = 0;
        binbuf_totext(buffer, &text, &size);
        // The text is taken by its size and copied into a string, which supplies the terminating
        // zero that the dictionary call needs.
        dictionary_appendstring(d, S("comment"), std::string(text ? text : "", static_cast<size_t>(text ? size : 0)).c_str());
        if (text) sysmem_freeptr(text);
        freeobject(reinterpret_cast<object *>(buffer));
        ref->binding = nullptr;
    }
}

void inout_nothing(t_jinout *) {}

t_qor_err comment_get(t_jinout *x, object *, long *ac, atom **av) {
    if (!x->comment) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setsym(*av, S(comment_text(x)));
    return 0;
}

t_qor_err comment_set(t_jinout *x, object *, long ac, atom *av) {
    if (!x->comment) return -1;
    // One symbol is the comment as it stands; several atoms are joined.
    long size = 0;
    char *text = nullptr;
    // A single number is not a symbol and goes through atom_gettext like a list. With no atoms the
    // value is "", which empties the comment.
    const bool one = ac == 1 && av && atom_gettype(av) == ATOM_SYM;
    if (!one && ac > 0 && av) atom_gettext(ac, av, &size, &text, 0);
    const char *value = one ? atom_getsym(av)->name : (text ? text : "");
    // The value may point into text, so text is freed after this call.
    string_setvaluetext(x->comment, value);
    if (text) sysmem_freeptr(text);
    return 0;
}

// --- Painting ------------------------------------------------------------------------------------

void inout_paint(t_jinout *x, object *view) {
    // A change of position is noticed here. The new index is stored before the peers are redrawn,
    // so the next paint finds it equal and does not ask for another round.
    const long now = position(x);
    if (now != x->index) {
        x->index = now;
        jbox_redrawpeers(&x->box);
    }
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double w = r.width, h = r.height;
    t_jrgba bg{1, 1, 1, 1};
    jpatcher_get_bgcolor(x->patcher, &bg);
    jgraphics_set_source_jrgba(g, &bg);
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_fill(g);
    t_jrgba tri = x->tricolor;
    if (is_inlet_box(x) && x->cool) {
        t_jrgba off{};
        // When the named colour can't be had, the triangle falls back to the box's own colour.
        if (jcolor_getcolor(S("patcher_cool_inlet"), &tri, &off) != 0) tri = x->tricolor;
    }
    const bool in = is_inlet_box(x);
    // Fractions of the box. At 30 by 30 an inlet's triangle has its base at y 18 and its tip at
    // 27, an outlet's at 3 and 12, which leaves the other half for the label.
    const double y0 = in ? 0.6 : 0.1, y1 = in ? 0.9 : 0.4;
    jgraphics_save(g);
    jgraphics_scale(g, w, h);
    jgraphics_move_to(g, 0.25, y0);
    jgraphics_line_to(g, 0.5, y1);
    jgraphics_line_to(g, 0.75, y0);
    jgraphics_close_path(g);
    jgraphics_set_source_jrgba(g, &tri);
    jgraphics_fill(g);
    // The scale must be undone before the label is drawn, as its rectangle is given in multiples
    // of w and not in fractions.
    jgraphics_restore(g);
    if (w < 14) return;
    char label[32];
    if (x->index)
        std::snprintf(label, sizeof label, "%ld", x->index);
    else
        std::snprintf(label, sizeof label, "%s", in ? "i" : "o");
    symbol *fontname = object_attr_getsym(x->patcher, S("fontname"));
    // The font size follows the width: 12 for a box 30 wide. An absent or empty patcher font name
    // is replaced by a fixed one.
    t_jfont *font = jfont_create(fontname && fontname->name[0] ? fontname->name : "Arial", 0, 1, 0.4 * w);
    t_jtextlayout *layout = jtextlayout_create();
    if (font && layout) {
        jtextlayout_set(layout, label, font, 0.2 * w, (in ? 0.05 : 0.45) * w, 0.6 * w, 0.5 * w,
                        36, JGRAPHICS_TEXTLAYOUT_NOWRAP);
        t_jrgba text{1, 1, 1, 1};
        object_attr_getjrgba(x->patcher, S("textcolor_inverse"), &text);
        jtextlayout_settextcolor(layout, &text);
        jtextlayout_draw(layout, g);
    }
    if (layout) jtextlayout_destroy(layout);
    if (font) jfont_destroy(font);
}

qorclass *make_class(const char *name) {
    qorclass *c = class_new(name, as_method(inout_new), as_method(inout_free), sizeof(t_jinout), nullptr, ARG_ATOMS, 0);
    c->flags |= 0x10000004;
    // With this set, jbox_iosetup leaves b_drawfirstin as it is.
    c->noinlet = 1;
    jbox_initclass(c, 0x80000);
    class_addattr(c, attribute_new("comment", S("object"), 0, as_method(comment_get), as_method(comment_set)));
    class_attr_addattr_parse(c, "comment", "style", S("symbol"), 0, "text_onesymbol");
    class_attr_addattr_parse(c, "comment", "label", S("symbol"), 0, "\"Assistance Comment\"");
    class_attr_addattr_parse(c, "comment", "category", S("symbol"), 0, "Description");
    class_attr_addattr_parse(c, "comment", "selfsave", S("long"), 0, "1");
    class_attr_addattr_parse(c, "comment", "basic", S("long"), 0, "1");
    // This has to follow jbox_initclass, which adds "patching_rect" to the class. The new default
    // makes both kinds of box 30 by 30.
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 30. 30.");
    class_addattr(c, attr_offset_array_new("tricolor", S("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_jinout, tricolor)));
    class_attr_addattr_parse(c, "tricolor", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "tricolor", "paint", S("long"), 0, "1");
    class_attr_addattr_parse(c, "tricolor", "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, "tricolor", "label", S("symbol"), 0, "\"Triangle Color\"");
    class_addmethod(c, as_method(inout_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inout_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inout_imbed), "imbed", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inout_dblclick), "mousedoubleclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inout_dblclick), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inout_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inout_stdargs), "stdargs", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inout_getindex), "getindex", ARG_DIRECT, 0);
    return c;
}

}  // namespace

extern "C" {

// A second call returns at once. The class pointer is stored last, after registration, and
// is_inlet_box compares against it, so it must be set before the first box is made.
void jinlet_initclass(void) {
    if (g_inlet_class) return;
    qorclass *c = make_class("inlet");
    class_addattr(c, attr_offset_new("inlet", S("object"), 770, nullptr, nullptr, offsetof(t_jinout, io)));
    class_addattr(c, attr_offset_new("cool", S("char"), 0, nullptr, nullptr, offsetof(t_jinout, cool)));
    class_attr_addattr_parse(c, "cool", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "cool", "label", S("symbol"), 0, "\"Show as Cold\"");
    class_attr_addattr_parse(c, "cool", "default", S("char"), 0, "0");
    class_attr_addattr_parse(c, "cool", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "cool", "paint", S("long"), 0, "1");
    class_register(S("box"), c);
    g_inlet_class = c;
}

void joutlet_initclass(void) {
    if (g_outlet_class) return;
    qorclass *c = make_class("outlet");
    class_addattr(c, attr_offset_new("outlet", S("object"), 770, nullptr, nullptr, offsetof(t_jinout, io)));
    class_addmethod(c, as_method(inout_nothing), "brz_geometry", ARG_DIRECT, 0);
    class_register(S("box"), c);
    g_outlet_class = c;
}

}  // extern "C"
