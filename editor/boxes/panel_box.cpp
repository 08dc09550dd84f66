// "panel": a rectangle filled with "bgcolor", its corners rounded by
// "rounded" units. Every other entry of a user's panel box is kept as it was.
#include <algorithm>
#include <cstddef>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

symbol *S(const char *s) { return gensym(s); }

// The box must stay first, since the same pointer is used as a t_jbox. The attribute offsets in
// panel_initclass follow these fields, so a changed field type needs a changed attribute type.
struct t_panel {
    t_jbox box;
    t_jrgba bgcolor;
    t_atom_long rounded;
    t_dictionary *kept;
};

// Doubles as the guard against registering twice and as the class panel_new allocates from.
qorclass *g_panel_class = nullptr;

void *panel_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_panel_class) return nullptr;
    auto *x = static_cast<t_panel *>(object_alloc(g_panel_class));
    if (!x) return nullptr;
    // These are the values of a panel whose dictionary names neither attribute; kept_box_start
    // overwrites them with whatever the dictionary holds.
    x->bgcolor = t_jrgba{0.6, 0.6, 0.6, 1};
    x->rounded = 8;
    // A failed start has freed x already, hence null and no clean-up here.
    return kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | JBOX_GROWBOTH, argc, argv, d) ? x : nullptr;
}

void panel_free(t_panel *x) { kept_box_free(&x->box, x->kept); }

void panel_paint(t_panel *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    // The rounding is held between 0 and the shorter side. A negative value gives square corners,
    // and a panel of 20 by 5 with the default 8 is drawn with 5. The attribute itself keeps the
    // value it was given.
    const double round = std::clamp(static_cast<double>(x->rounded), 0.0, std::min(r.width, r.height));
    if (round > 0)
        jgraphics_rectangle_rounded(g, 0, 0, r.width, r.height, round, round);
    else
        jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

// Writes back the dictionary entries that were set aside at creation, skipping keys that are
// already in d.
void panel_jsave(t_panel *x, t_dictionary *d) { kept_entries_append(x->kept, d); }

t_qor_err panel_notify(t_panel *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void panel_initclass(void) {
    if (g_panel_class) return;
    qorclass *c =
        class_new("panel", as_method(panel_new), as_method(panel_free), sizeof(t_panel), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(panel_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(panel_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(panel_notify), "notify", ARG_DIRECT, 0);
    interface_box_colour_attr(c, "bgcolor", offsetof(t_panel, bgcolor), "Background Color");
    class_addattr(c, attr_offset_new("rounded", S("long"), 0, nullptr, nullptr, offsetof(t_panel, rounded)));
    class_attr_addattr_parse(c, "rounded", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "rounded", "paint", S("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 128. 128.");
    class_register(S("box"), c);
    g_panel_class = c;
}
