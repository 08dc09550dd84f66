// The drawing context a view lends while something paints into it: the
// painter sets it, the object painting reads it, and the painter clears it
// again. A view of another class keeps its own, through the messages
// "set_jgraphics" and "get_jgraphics".
#include "editor/view/patcherview.h"

#include "kernel/model/object_model.h"
#include "kernel/messaging/symbol_by_text.h"

namespace qor::editor {

namespace {

void view_setjgraphics(patcherview *x, t_jgraphics *g) { x->jgraphics = g; }
t_jgraphics *view_getjgraphics(patcherview *x) { return static_cast<t_jgraphics *>(x->jgraphics); }

}  // namespace

void patcherview_register_context(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(view_setjgraphics), "set_jgraphics", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(view_getjgraphics), "get_jgraphics", ARG_DIRECT, 0);
}

}  // namespace qor::editor

using namespace qor::editor;

extern "C" {

long patcherview_set_jgraphics(object *view, t_jgraphics *g) {
    if (!view) return -1;
    if (is_patcherview(view)) {
        as_view(view)->jgraphics = g;
        return 0;
    }
    if (!zgetfn(view, S("set_jgraphics"))) return -1;
    object_method(view, S("set_jgraphics"), g);
    return 0;
}

t_jgraphics *patcherview_get_jgraphics(object *view) {
    if (!view) return nullptr;
    if (is_patcherview(view)) return static_cast<t_jgraphics *>(as_view(view)->jgraphics);
    if (!zgetfn(view, S("get_jgraphics"))) return nullptr;
    return static_cast<t_jgraphics *>(object_method(view, S("get_jgraphics")));
}

}  // extern "C"
