// A test program of the editor edition on a virtual display of its own: the
// display is started, and the edition and DISPLAY set, before main runs, so
// that the kernel the test environment starts finds both.
#pragma once

#include <cstdlib>

#include "probe_objects.h"
#include "qor/qor.h"
#include "virtual_display.h"

namespace qor::test {

inline virtual_display &editor_display() {
    static virtual_display d;
    return d;
}

namespace editor_display_detail {
inline const int started = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    if (!editor_display().name().empty()) setenv("DISPLAY", editor_display().name().c_str(), 1);
    return 1;
}();
}  // namespace editor_display_detail

// A patcher loaded from a document's JSON text under the name and shown in a
// window of its own, locked or not, served for ms while the window comes up;
// null when the text holds no patcher.
inline object *show_patcher(const char *json, const char *name, long locked, int ms) {
    t_dictionary *d = dictionary_fromjson(json);
    object *p = d ? jpatcher_load_fromdictionary(name, 0, d, 0, nullptr) : nullptr;
    if (d) object_free(d);
    if (!p) return nullptr;
    object_attr_setlong(p, gensym("locked"), locked);
    object_method(p, gensym("vis"));
    for (int i = 0; i < ms / 20; ++i) {
        serve_posts();
        qorapplication_pumps_run(20);
    }
    return p;
}

}  // namespace qor::test
