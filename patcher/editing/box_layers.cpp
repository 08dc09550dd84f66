// Box layers: a named image a box draws once and pastes on every paint
// until it is invalidated. Each view keeps its own layers per box (its box
// component holds them); these functions reach them through the view.
#include <algorithm>
#include <cmath>

#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"

namespace {

// A layer goes from invalid to drawable in jbox_start_layer, which makes the surface and opens
// graphics on it. jbox_end_layer closes the graphics and leaves the surface for painting.
struct t_boxlayer {
    object ob;
    symbol *name;
    double width, height;  // patcher units at the last rebuild
    // zoom is the view's factor as read; cappedzoom is the one the image was sized with, at most
    // 4.
    double zoom, cappedzoom;
    t_jsurface *surface;
    t_jgraphics *graphics;
    char invalid;
};

qorclass *g_boxlayer_class = nullptr;

symbol *S(const char *s) { return gensym(s); }

void *boxlayer_new(symbol *name) {
    auto *x = static_cast<t_boxlayer *>(object_alloc(g_boxlayer_class));
    if (!x) return nullptr;
    x->name = name;
    x->width = x->height = 0;
    x->zoom = x->cappedzoom = 1;
    x->surface = nullptr;
    x->graphics = nullptr;
    // A new layer starts invalid, so the first jbox_start_layer always tries to build an image.
    x->invalid = 1;
    return x;
}

void boxlayer_free(t_boxlayer *x) {
    // The graphics draws onto the surface, so it goes first. It is still open here if the layer is
    // freed between start and end.
    if (x->graphics) jgraphics_destroy(x->graphics);
    x->graphics = nullptr;
    if (x->surface) jgraphics_surface_destroy(x->surface);
    x->surface = nullptr;
}

void boxlayer_invalidate(t_boxlayer *x) {
    if (x) x->invalid = 1;
}

t_jsurface *boxlayer_getsurface(t_boxlayer *x) { return x ? x->surface : nullptr; }

bool is_layer(void *o) { return g_boxlayer_class && o && object_class(static_cast<object *>(o)) == g_boxlayer_class; }

t_boxlayer *layer_of(object *box, object *view, symbol *name) {
    if (!box || !view || !name) return nullptr;
    // The view answers with an untyped pointer, so its class is checked before the cast; anything
    // but a box layer counts as no layer.
    void *l = object_method(view, S("getboxlayer"), box, name);
    return is_layer(l) ? static_cast<t_boxlayer *>(l) : nullptr;
}

double device_scale(object *view) {
    // The view writes its factor through the pointer. 1.0 stands if it writes nothing, or writes a
    // value that cannot be used as a scale.
    double s = 1.0;
    object_method(view, S("getdevicescalefactor"), &s);
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

// A pixel count from patcher units: truncated, nothing for what is not a
// positive finite number, kept within what an image may hold.
long pixels(double v) {
    // The first test is written as a negation so that NaN is caught too, since every comparison
    // with NaN is false.
    if (!(v > 0) || !std::isfinite(v)) return 0;
    return static_cast<long>(std::min(v, 1.0e6));
}

// Sends the message to the view, or to every view of the box's patcher.
long to_views(object *box, object *view, symbol *message, symbol *name) {
    auto send = [&](object *v) -> long {
        void *r = name ? object_method(v, message, box, name) : object_method(v, message, box);
        return static_cast<long>(reinterpret_cast<intptr_t>(r));
    };
    if (view) return send(view);
    object *patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
    // With several views the result is the last one's answer; with no patcher or no view it is 0.
    long answer = 0;
    for (object *v = patcher ? jpatcher_get_firstview(patcher) : nullptr; v; v = patcherview_get_nextview(v))
        answer = send(v);
    return answer;
}

}  // namespace

extern "C" {

void boxlayer_initclass(void) {
    if (g_boxlayer_class) return;
    qorclass *c = class_new("boxlayer", qor::kernel::as_method(boxlayer_new), qor::kernel::as_method(boxlayer_free),
                            static_cast<long>(sizeof(t_boxlayer)), nullptr, ARG_SYM, 0);
    class_addmethod(c, qor::kernel::as_method(boxlayer_invalidate), "invalidate", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(boxlayer_getsurface), "getsurface", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    g_boxlayer_class = c;
}

// Returns graphics to draw with only when the image has to be made again. A null result means
// either that the present image still holds or that there is no layer or surface, so a caller
// skips drawing and goes on to paint. After drawing, jbox_end_layer must follow.
t_jgraphics *jbox_start_layer(object *box, object *view, symbol *name, double width, double height) {
    t_boxlayer *x = layer_of(box, view, name);
    if (!x) return nullptr;
    const double s = device_scale(view);
    // A zero width or height is taken from the box's rectangle in this view, each on its own, so
    // one can be given and the other left to the box.
    if (width == 0 || height == 0) {
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view, &r);
        if (width == 0) width = r.width;
        if (height == 0) height = r.height;
    }
    const double z = patcherview_get_zoomfactor(view);
    x->zoom = z;
    // The cap bounds the image's size: a box 100 wide at zoom 6 on a display of scale 2 gets 100 *
    // 4 * 2 = 800 pixels, and painting stretches it the rest of the way.
    x->cappedzoom = std::min(z > 0 && std::isfinite(z) ? z : 1.0, 4.0);
    const long pw = pixels(width * x->cappedzoom * s), ph = pixels(height * x->cappedzoom * s);
    // A changed zoom, box size or display scale shows up as a different pixel size, so it forces a
    // rebuild even without an invalidate message.
    if (!x->invalid && x->surface && jgraphics_image_surface_get_width(x->surface) == pw &&
        jgraphics_image_surface_get_height(x->surface) == ph)
        return nullptr;
    // Stays set if no surface can be made, so the next paint tries again.
    x->invalid = 1;
    if (x->graphics) jgraphics_destroy(x->graphics);
    x->graphics = nullptr;
    if (x->surface) jgraphics_surface_destroy(x->surface);
    x->surface = nullptr;
    if (pw > 0 && ph > 0) x->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, pw, ph);
    if (!x->surface) return nullptr;
    x->width = width;
    x->height = height;
    x->invalid = 0;
    // The scale lets the caller draw in patcher units, whatever the pixel size of the image.
    x->graphics = jgraphics_create_zoomed(x->surface, x->cappedzoom * s);
    return x->graphics;
}

long jbox_end_layer(object *box, object *view, symbol *name) {
    t_boxlayer *x = layer_of(box, view, name);
    if (!x || !x->graphics) return -1;
    jgraphics_destroy(x->graphics);
    x->graphics = nullptr;
    return 0;
}

long jbox_paint_layer_rect(object *box, object *view, symbol *name, t_rect *src, double x, double y) {
    t_boxlayer *l = layer_of(box, view, name);
    if (!l || !l->surface) return -1;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return -1;
    // Converts patcher units to image pixels, by the same product that sized the image in
    // jbox_start_layer. With scale 2 and cappedzoom 4, a source 10 units wide covers 80 pixels and
    // is drawn 10 units wide.
    const double k = device_scale(view) * l->cappedzoom;
    if (src) {
        jgraphics_image_surface_draw(g, l->surface, t_rect{src->x * k, src->y * k, src->width * k, src->height * k},
                                     t_rect{x, y, src->width, src->height});
    } else {
        jgraphics_image_surface_draw(g, l->surface, t_rect{0, 0, l->width * k, l->height * k},
                                     t_rect{x, y, l->width, l->height});
    }
    return 0;
}

long jbox_paint_layer(object *box, object *view, symbol *name, double x, double y) {
    return jbox_paint_layer_rect(box, view, name, nullptr, x, y);
}

// A null name invalidates all the box's layers, and a null view reaches every view of its patcher.
long jbox_invalidate_layer(object *box, object *view, symbol *name) {
    if (!box) return 0;
    return name ? to_views(box, view, S("invalidateboxlayer"), name)
                : to_views(box, view, S("invalidateallboxlayers"), nullptr);
}

long jbox_remove_layer(object *box, object *view, symbol *name) {
    if (!box || !name) return 0;
    return to_views(box, view, S("removeboxlayer"), name);
}

}  // extern "C"
