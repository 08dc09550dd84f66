// "tarv.line": a separator line of one pixel in "linecolor", across the box
// (along its longer side), keeping "justification" for its users.
#include <cstddef>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

symbol *S(const char *s) { return gensym(s); }

// The box must stay the first member: the object is allocated, passed and freed through a pointer
// that is also read as a t_jbox.
struct t_tarvline {
    t_jbox box;
    t_jrgba linecolor;
    t_atom_long justification;
    t_dictionary *kept;
};

// Set at the end of tarvline_initclass; until then line_new returns null.
qorclass *g_line_class = nullptr;

void *line_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_line_class) return nullptr;
    auto *x = static_cast<t_tarvline *>(object_alloc(g_line_class));
    if (!x) return nullptr;
    // Defaults go in before kept_box_start, which applies the dictionary's attributes over them.
    // Set afterwards, they would wipe out the saved colour.
    x->linecolor = t_jrgba{0.5, 0.5, 0.5, 1};
    x->justification = 0;
    // On failure kept_box_start has already freed x, so it must not be touched again here.
    return kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | JBOX_GROWBOTH, argc, argv, d) ? x : nullptr;
}

void line_free(t_tarvline *x) { kept_box_free(&x->box, x->kept); }

void line_paint(t_tarvline *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    jgraphics_set_source_jrgba(g, &x->linecolor);
    // The line is centred across the shorter side: a box 100 by 5 gets a line at y = (5 - 1) / 2 =
    // 2, one unit high. A square box counts as horizontal.
    if (r.width >= r.height)
        jgraphics_rectangle(g, 0, (r.height - 1) / 2, r.width, 1);
    else
        jgraphics_rectangle(g, (r.width - 1) / 2, 0, 1, r.height);
    jgraphics_fill(g);
}

// Only keys that d still lacks are added, so a value already saved there wins over a kept one.
void line_jsave(t_tarvline *x, t_dictionary *d) { kept_entries_append(x->kept, d); }

t_qor_err line_notify(t_tarvline *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void tarvline_initclass(void) {
    if (g_line_class) return;
    qorclass *c = class_new("tarv.line", as_method(line_new), as_method(line_free), sizeof(t_tarvline), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(line_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(line_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(line_notify), "notify", ARG_DIRECT, 0);
    interface_box_colour_attr(c, "linecolor", offsetof(t_tarvline, linecolor), "Line Color");
    class_addattr(c, attr_offset_new("justification", S("long"), 0, nullptr, nullptr,
                                     offsetof(t_tarvline, justification)));
    // The value is saved with the box although line_paint does not read it.
    class_attr_addattr_parse(c, "justification", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 100. 5.");
    // A hairline: one unit across.
    class_attr_addattr_parse(c, "patching_size", "min", S("float64"), 0, "1. 1.");
    class_register(S("box"), c);
    g_line_class = c;
}
