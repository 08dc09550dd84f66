// A view that lends the drawing context it was given to whatever paints
// through it ("get_jgraphics"), so a box's paint method draws into an image
// of the test's.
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

}  // namespace qor::test
