// A view that lends the drawing context it was given to whatever paints
// through it ("get_jgraphics"), so a box's paint method draws into an image
// of the test's; and such a picture of a box.
#pragma once

#include "qor/qor.h"
#include "qor/qor_jgraphics.h"

namespace qor::test {

struct image_view {
    object ob;
    t_jgraphics *g;
};

inline t_jgraphics *image_view_get_jgraphics(image_view *v) { return v->g; }

// Made in "nobox"; freed with object_free.
inline image_view *image_view_new(t_jgraphics *g) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_imageview", nullptr, nullptr, sizeof(image_view), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(image_view_get_jgraphics)),
                        "get_jgraphics", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *v = static_cast<image_view *>(object_alloc(c));
    v->g = g;
    return v;
}

// A picture of what a box paints (its "paint" through an image view), read
// by the pixel.
struct box_picture {
    t_jsurface *surface = nullptr;
    box_picture(object *box, long w, long h) {
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
        t_jgraphics *g = jgraphics_create(surface);
        image_view *v = image_view_new(g);
        object_method(box, gensym("paint"), &v->ob);
        jgraphics_destroy(g);
        object_free(&v->ob);
    }
    ~box_picture() { jgraphics_surface_destroy(surface); }
    box_picture(const box_picture &) = delete;
    box_picture &operator=(const box_picture &) = delete;
    t_jrgba at(long px, long py) const {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, px, py, &c);
        return c;
    }
};

}  // namespace qor::test
