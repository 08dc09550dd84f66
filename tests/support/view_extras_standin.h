// What new-object processing asks of a view beyond the headless
// "patcherview" stand-in of patcher_standins.h, added to that class: its
// visible canvas rectangle ("getvisiblecanvasrect", set per view), the
// cords it has selected ("selectedlines"), its "gridsnap", and records of
// "scrollviewtoshow" (the rectangles) and "begineditbox" (the boxes).
#pragma once

#include <map>
#include <vector>

#include "patcher_standins.h"

namespace qor::test {

struct view_extras {
    t_rect visible{0, 0, 640, 480};
    std::vector<t_rect> scrolled;
    std::vector<object *> editing;
    std::vector<object *> lines;
    char gridsnap = 0;
};

inline std::map<object *, view_extras> &all_view_extras() {
    static auto *m = new std::map<object *, view_extras>;
    return *m;
}

inline view_extras &extras_of(object *view) { return all_view_extras()[view]; }

namespace view_extras_detail {
inline void visible(object *v, t_rect *r) {
    if (r) *r = extras_of(v).visible;
}
inline void scroll(object *v, t_rect *r, void *) {
    if (r) extras_of(v).scrolled.push_back(*r);
}
inline void begineditbox(object *v, symbol *, long ac, atom *av) {
    for (long i = 0; i < ac; ++i) extras_of(v).editing.push_back(atom_getobj(av + i));
}
inline t_qor_err lines_get(object *v, object *, long *ac, atom **av) {
    std::vector<object *> &lines = extras_of(v).lines;
    *ac = static_cast<long>(lines.size());
    *av = lines.empty() ? nullptr : reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(lines.size() * sizeof(atom))));
    for (size_t i = 0; i < lines.size(); ++i) atom_setobj(*av + i, lines[i]);
    return 0;
}
inline t_qor_err lines_set(object *v, object *, long ac, atom *av) {
    std::vector<object *> &lines = extras_of(v).lines;
    lines.clear();
    for (long i = 0; i < ac; ++i) lines.push_back(atom_getobj(av + i));
    return 0;
}
inline t_qor_err gridsnap_get(object *v, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setlong(*av, extras_of(v).gridsnap);
    return 0;
}
}  // namespace view_extras_detail

// Adds the extras to the stand-in view class (once).
inline void install_view_extras() {
    static const bool done = [] {
        qorclass *k = patcher_standin::view_class();
        using namespace view_extras_detail;
        class_addmethod(k, as_method(visible), "getvisiblecanvasrect", ARG_DIRECT, 0);
        class_addmethod(k, as_method(scroll), "scrollviewtoshow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(begineditbox), "begineditbox", ARG_ATOMS, 0);
        class_addattr(k, attribute_new("selectedlines", gensym("object"), 0, as_method(lines_get), as_method(lines_set)));
        class_addattr(k, attribute_new("gridsnap", gensym("char"), 0, as_method(gridsnap_get), nullptr));
        return true;
    }();
    (void)done;
}

}  // namespace qor::test
