// Which version of the application wrote the document being read: box
// constructors ask while a patcher dictionary is bound to "#PD", and adapt
// what older documents meant.
#include "kernel/foundation/premade_symbols.h"
#include "kernel/foundation/version.h"
#include "patcher/model/patcher_records.h"

using namespace qor::kernel;

namespace {

t_dictionary *appversion_of(t_dictionary *d) {
    object *v = nullptr;
    if (!d || dictionary_getdictionary(d, ps_appversion, &v) != 0 || !v) return nullptr;
    return reinterpret_cast<t_dictionary *>(v);
}

t_dictionary *document_being_loaded() { return static_cast<t_dictionary *>(ps_pound_PD->binding); }

}  // namespace

extern "C" {

long jpatcher_dictionary_version(void) {
    // Any failure on the way (no document bound, no version entry, no major number) falls through
    // to the running application's own number, so content made outside a load counts as current.
    t_atom_long major = 0;
    if (t_dictionary *v = appversion_of(document_being_loaded()); v && dictionary_getlong(v, ps_major, &major) == 0)
        return static_cast<long>(major);
    // The major number is the four bits above the low byte: a code of 0x0512 gives 5.
    return (qor::kernel::kVersionCode >> 8) & 0xF;
}

long jpatcher_dictionary_modernui(t_dictionary *d) {
    if (!d) {
        d = document_being_loaded();
        // Without a document the answer is 1, while a document that lacks the entry gives 0 below.
        if (!d) return 1;
    }
    t_atom_long modern = 0;
    t_dictionary *v = appversion_of(d);
    if (!v || dictionary_getlong(v, ps_modernui, &modern) != 0) return 0;
    return static_cast<long>(modern);
}

// Each call makes a new dictionary that is kept nowhere here, so it passes to the caller.
t_dictionary *jpatcher_fallback_version(void) {
    t_dictionary *v = dictionary_new();
    dictionary_appendlong(v, ps_major, 5);
    dictionary_appendlong(v, ps_minor, 0);
    dictionary_appendlong(v, ps_revision, 0);
    dictionary_appendsym(v, ps_architecture, gensym("x86"));
    return v;
}

char jpatcher_get_imprint(object *p) {
    if (qor::patcher::is_patcher(p)) return qor::patcher::as_patcher(p)->imprint;
    // Other objects answer through their attribute, or 0 without one.
    if (!p || !object_attr_get(p, gensym("imprint"))) return 0;
    return object_attr_getchar(p, gensym("imprint"));
}

}  // extern "C"
