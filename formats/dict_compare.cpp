// "dict.compare": compares two named dictionaries. A name in the right inlet
// is remembered as a copy; a name in the left inlet is copied too and
// compared with the right one, and the outlet sends 1 when they are equal, 0
// when they differ. "bang" compares the two copies again.
#include "formats/dict_compare.h"

#include <cstddef>
#include <mutex>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

struct t_dict_compare {
    object ob;
    char unordered;  // attribute "unordered": atom lists compare without regard to order
    void *proxy;     // the right inlet
    long inletnum;
    t_dictionary *right;
    symbol *right_name;
    t_dictionary *left;
    symbol *left_name;
    void *outlet;
};

qorclass *g_class = nullptr;

// An empty dictionary registered under a new unique name (written to *name).
t_dictionary *new_registered(symbol **name) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    *name = nullptr;
    return dictobj_register(d, name);
}

void *dict_compare_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_dict_compare *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->unordered = 0;
    x->inletnum = 0;
    x->proxy = proxy_new(x, 1, &x->inletnum);
    x->right = new_registered(&x->right_name);
    x->left = new_registered(&x->left_name);
    x->outlet = intout(x);
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

void dict_compare_free(t_dict_compare *x) {
    if (x->right) dictobj_release(x->right);
    if (x->left) dictobj_release(x->left);
    x->right = x->left = nullptr;
    proxy_delete(x->proxy);
    x->proxy = nullptr;
}

void dict_compare_bang(t_dict_compare *x) {
    const bool equal = dictionary_compare(x->left, x->right, x->unordered) == 0;
    outlet_int(x->outlet, equal ? 1 : 0);
}

void dict_compare_dictionary(t_dict_compare *x, symbol *name) {
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) return;  // no dictionary under that name: nothing changes
    const bool right = proxy_getinlet(&x->ob) == 1;
    dictionary_clone_to_existing(d, right ? x->right : x->left, 0);
    dictobj_release(d);
    if (!right) dict_compare_bang(x);
}

enum { assist_inlet = 1, assist_outlet = 2 };

void dict_compare_assist(t_dict_compare *, void *, long m, long a, char *s) {
    if (!s) return;
    const char *text = "";
    if (m == assist_outlet)
        text = "1 if equivalent, 0 if different";
    else if (m == assist_inlet)
        text = a == 0 ? "dictionary to compare with dictionary at right inlet"
                      : "dictionary to compare with dictionary at left inlet";
    strncpy_zero(s, text, 256);
}

}  // namespace

extern "C" {

void dict_compare_init(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        qorclass *c = class_new("dict.compare", as_method(dict_compare_new), as_method(dict_compare_free),
                                sizeof(t_dict_compare), nullptr, ARG_ATOMS, 0);
        if (!c) return;
        class_addmethod(c, as_method(dict_compare_bang), "bang", 0);
        class_addmethod(c, as_method(dict_compare_dictionary), "dictionary", ARG_SYM, 0);
        class_addmethod(c, as_method(dict_compare_assist), "assist", ARG_DIRECT, 0);
        symbol *sym = gensym("symbol");
        class_addattr(c, attr_offset_new("unordered", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_dict_compare, unordered)));
        atom label;
        atom_setsym(&label, gensym_tr("Ignore Order Of Arrays"));
        class_attr_addattr_parse(c, "unordered", "style", sym, 0, "onoff");
        class_attr_addattr_atoms(c, "unordered", "label", sym, 0, 1, &label);
        class_attr_addattr_parse(c, "unordered", "default", gensym("char"), 0, "0");
        g_class = c;
        if (class_register(gensym("box"), c) != 0) {
            class_free(c);
            g_class = nullptr;
        }
    });
}

}  // extern "C"
