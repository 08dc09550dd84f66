// What the small interface boxes share: the start of a paint and their
// colour attributes.
#include "editor/boxes/interface_boxes.h"

namespace qor::editor {

// Nothing is written to r when the view has no drawing context, so callers must test the result
// before reading the rectangle. The fill starts at 0, 0 because drawing is relative to the box's
// own corner, not to the view.
t_jgraphics *interface_box_paint_start(t_jbox *b, object *view, const t_jrgba *background, t_rect *r) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return nullptr;
    jbox_get_rect_for_view(b, view, r);
    if (background && background->alpha > 0) {
        jgraphics_set_source_jrgba(g, background);
        jgraphics_rectangle(g, 0, 0, r->width, r->height);
        jgraphics_fill(g);
    }
    return g;
}

// The field at the offset must be four consecutive doubles, as in t_jrgba.
void interface_box_colour_attr(qorclass *c, const char *name, long offset, const char *label) {
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0, offset));
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym(label));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

}  // namespace qor::editor
