// Styles and object defaults of patchers: a patcher holds style attributes
// that its boxes inherit, and passes on to its style override or, without
// one, to the global style.
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"

extern "C" {

void jpatcher_initstyle(object *p) {
    if (!p) return;
    object *found = nullptr;
    if (object_obex_lookup(p, gensym("inheritab"), &found) == 0 && found) return;
    if (auto *record = static_cast<object *>(object_new(gensym("nobox"), gensym("inheritab"))))
        if (object_obex_store(p, gensym("inheritab"), record) != 0) object_free(record);
}

object *jpatcher_style_attrlookup(object *p, symbol *attrname) {
    if (!p) return nullptr;
    if (!object_attr_getinherited(p, attrname)) return object_attr_get(p, attrname) ? p : nullptr;
    symbol *name = object_attr_get(p, gensym("style")) ? object_attr_getsym(p, gensym("style")) : nullptr;
    if (!name || name == gensym("")) return nullptr;
    return style_lookup(p, name);
}

long jpatcher_style_getparent(object *p, object *, object **next) {
    object *override_ = nullptr;
    if (p) object_obex_lookup(p, gensym("styleoverride"), &override_);
    if (next) *next = override_ ? override_ : style_getglobal();
    return 0;
}

void jpatcher_getdefaultcolor(qorclass *, symbol *, t_jrgba *) {}

}  // extern "C"
