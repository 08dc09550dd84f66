// The atom functions' calls into the layers above them. Each function below is
// a stand-in that answers "nothing there" until its layer is written; the
// layer then replaces the body with the call named in its comment.
#include "kernel/foundation/atom_services.h"

#include "kernel/model/object_model.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_object.h"
#include "qor/qor_string.h"

namespace qor::kernel {

// Object layer: the name of the object's class.
symbol *atom_object_classname(object *x) { return object_classname(x); }

// String objects: the text under the string's read lock (the empty text for
// a string without one).
bool atom_string_read(object *x, string_text_fn fn, void *ctx) {
    if (!is_object(x)) return false;
    auto *s = reinterpret_cast<t_string *>(x);
    string_rdlock(s);
    fn(s->text ? s->text : "", ctx);
    string_rdunlock(s);
    return true;
}

// String objects: string_new_fromcstring without a lock.
object *atom_string_new(const char *text) { return reinterpret_cast<object *>(string_new_fromcstring(text, 0)); }

// Object layer: freeobject.
void atom_object_free(object *x) { freeobject(x); }

// Dispatch: the object's "object_clone" method.
object *atom_object_clone(object *x) {
    return static_cast<object *>(object_method_imp(x, syms().object_clone, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr));
}

// Object layer: object_getvalueof.
long atom_object_value(object *x, long *ac, atom **av) { return object_getvalueof(x, ac, av); }

// Attributes: object_attr_getvalueof.
long atom_object_attr_value(object *, symbol *, long *, atom **) { return QOR_ERR_GENERIC; }

// Text layer: atom_string.
const char *atom_diagnostic_text(const atom *a) { return atom_string(a); }

// Message buffers: atom_binbuf_contents is in binbuf.cpp.

// Text layer: readatom_flags.
short atom_lex(char *token, char **text, long *pos, long len, atom *out, long flags) {
    return readatom_flags(token, text, pos, len, out, flags);
}

}  // namespace qor::kernel
