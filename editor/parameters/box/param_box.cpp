// The "param" box: a patcher's own parameter holding one value, shown on two
// outlets (the value and its normalized form). Inside an abstraction (or a
// patcher loaded as a voice) it is also a float attribute of the object that
// holds the patcher, named after its long name; boxes of one name share it.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "editor/parameters/hub/param_hub.h"
#include "editor/parameters/setup/class_setup.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_parameters.h"

using namespace qor::parameters;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

symbol *bsym(const char *s) { return gensym(s); }

// The registration state is the pair assoc and registered: param_boxobj_register fills it,
// param_boxobj_unregister empties it, and registered stays null when there was no usable name. An
// object atom in value belongs to the box and is freed by clear_value; ATOM_NONE means there is
// nothing to send. ob must stay the first field, since the box is passed around as a plain object.
struct t_param_boxobj {
    object ob;
    atom value;
    void *out_value;
    void *out_normalized;
    object *assoc;
    symbol *registered;
};

qorclass *g_param_box_class = nullptr;

using box_list = std::vector<t_param_boxobj *>;

// The associated object's table: long name -> the boxes registered under it.
struct eventhorizon {
    object ob;
    std::vector<std::pair<symbol *, box_list>> *names;
};

// The class is made on the first call and kept in a function static, so every table shares it. Its
// free function deletes the names vector, which horizon_of allocates by hand because object_alloc
// runs no C++ constructors.
qorclass *horizon_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("param_eventhorizon", nullptr,
                                as_method(+[](eventhorizon *x) { delete x->names; }), sizeof(eventhorizon), nullptr, 0, 0);
        return k;
    }();
    return c;
}

// Finds the table hanging in the obex of the associated object. Only registration passes create as
// true; the getter, the setter and unregistering pass false, so that asking about an object never
// leaves an empty table behind on it.
eventhorizon *horizon_of(object *assoc, bool create) {
    object *o = nullptr;
    if (object_obex_lookup(assoc, bsym("param_eventhorizon"), &o) == 0 && o) return reinterpret_cast<eventhorizon *>(o);
    if (!create) return nullptr;
    auto *h = static_cast<eventhorizon *>(object_alloc(horizon_class()));
    if (!h) return nullptr;
    h->names = new std::vector<std::pair<symbol *, box_list>>;
    object_obex_store(assoc, bsym("param_eventhorizon"), &h->ob);
    return h;
}

// Symbols are unique per spelling, so comparing pointers is enough. The pointer returned leads
// into the vector and goes stale as soon as a name is added or erased; fetch it again after
// either.
box_list *boxes_named(eventhorizon *h, symbol *name) {
    for (auto &e : *h->names)
        if (e.first == name) return &e.second;
    return nullptr;
}

bool parameter_on(t_param_boxobj *x) { return object_attr_getlong(x, psym().parameter_enable) != 0; }

t_param_object *param_of(t_param_boxobj *x) { return object_parameter_getparameter(&x->ob); }

// The object whose inside the box's patcher is, or null.
object *param_boxobj_getassoc(t_param_boxobj *x) {
    object *assoc = static_cast<object *>(bsym("__poly~__")->binding);
    object *patcher = nullptr;
    // While the box is made its patcher is the one being built.
    if (object_obex_lookup(x, bsym("#P"), &patcher) != 0 || !patcher) {
        auto *box = static_cast<object *>(bsym("#B")->binding);
        // The binding of "#B" need not be an object, so its magic is compared before it is treated
        // as a box. If that gives no patcher, the binding of "#P" is tried, and whatever was found
        // is dropped unless its class is "jpatcher".
        if (box && box->magic == QOR_MAGIC) patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
        if (!patcher) patcher = static_cast<object *>(bsym("#P")->binding);
        if (patcher && object_classname(patcher) != bsym("jpatcher")) patcher = nullptr;
    }
    object *holder = patcher ? jpatcher_get_hubholder_ext(patcher, 1) : nullptr;
    // A holder that is its own top patcher lies inside nothing, so only a nested one is asked.
    if (!assoc && holder && holder != jpatcher_get_toppatcher(holder)) object_method(holder, bsym("getassoc"), &assoc);
    if (assoc && holder) object_method(holder, bsym("gethub"), reinterpret_cast<void *>(1));
    return assoc;
}

symbol *attr_name(object *attr) { return static_cast<symbol *>(object_method(attr, bsym("getname"))); }

long box_getvalueof(t_param_boxobj *x, long *ac, atom **av);
long box_setvalueof(t_param_boxobj *x, long ac, atom *av);

// Getter of the attribute added in param_boxobj_register. Several boxes can stand behind one name,
// and the one registered first answers for them; with no box left the result is -1.
t_qor_err horizon_get(object *assoc, object *attr, long *ac, atom **av) {
    eventhorizon *h = horizon_of(assoc, false);
    box_list *list = h ? boxes_named(h, attr_name(attr)) : nullptr;
    if (!list || list->empty()) return -1;
    return box_getvalueof(list->front(), ac, av);
}

t_qor_err horizon_set(object *assoc, object *attr, long ac, atom *av) {
    eventhorizon *h = horizon_of(assoc, false);
    box_list *list = h ? boxes_named(h, attr_name(attr)) : nullptr;
    if (!list) return 0;
    // Setting a box sends its value out of the outlets, and what hangs there may register or
    // unregister boxes. Looping over a copy keeps the iterators valid when the list itself changes
    // meanwhile.
    box_list copy = *list;
    for (t_param_boxobj *b : copy) box_setvalueof(b, ac, av);
    return 0;
}

// On success the atoms are allocated for the caller, which is why each use in this file either
// frees them with sysmem_freeptr or hands them on to its own caller.
long info(t_param_boxobj *x, long code, long *ac, atom **av) { return object_parameter_getinfo(&x->ob, code, ac, av); }

// The first box of a name creates the attribute, and its range and initial value shape it; later
// boxes only join the list. With two boxes named "cutoff", the second adds no attribute, and the
// attribute stays until both have unregistered. Registering the same box twice leaves one entry.
void param_boxobj_register(t_param_boxobj *x) {
    object *assoc = param_boxobj_getassoc(x);
    if (!assoc) return;
    x->assoc = assoc;
    long ac = 0;
    atom *av = nullptr;
    symbol *name = nullptr;
    if (parameter_on(x) && info(x, 4, &ac, &av) == 0 && ac > 0 && av[0].type == ATOM_SYM) name = atom_getsym(av);
    if (av) sysmem_freeptr(av);
    if (!name || !name->name[0]) return;
    eventhorizon *h = horizon_of(assoc, true);
    if (!h) return;
    box_list *list = boxes_named(h, name);
    if (!list) {
        h->names->push_back({name, {}});
        // Taken after the push_back, because growing the vector moves its entries.
        list = &h->names->back().second;
        object *attr = attribute_new(name->name, bsym("float32"), 0, as_method(horizon_get), as_method(horizon_set));
        if (attr && object_addattr(assoc, attr) == 0) {
            long rc = 0;
            atom *rv = nullptr;
            // Two atoms here are the low and high limit of a clip filter on the attribute: with 0
            // and 100, writing 140 to the attribute arrives as 100. Any other count leaves the
            // attribute unclipped.
            if (info(x, 39, &rc, &rv) == 0 && rc == 2)
                attr_addfilterset_clip(attr, atom_getfloat(rv), atom_getfloat(rv + 1), 1, 1);
            if (rv) sysmem_freeptr(rv);
            // The initial value, when it is on, is the attribute's default.
            long ec = 0, ic = 0;
            atom *ev = nullptr, *iv = nullptr;
            if (info(x, 12, &ec, &ev) == 0 && ec > 0 && atom_getlong(ev) != 0 && info(x, 13, &ic, &iv) == 0 && ic > 0)
                object_attr_addattr_atoms(assoc, name, bsym("default"), bsym("atom"), 0, ic, iv);
            if (ev) sysmem_freeptr(ev);
            if (iv) sysmem_freeptr(iv);
        } else if (attr) {
            // Once added, the attribute belongs to the object; when adding fails it is still ours
            // to free. The box is listed under the name even so.
            object_free(attr);
        }
    }
    if (std::find(list->begin(), list->end(), x) == list->end()) list->push_back(x);
    x->registered = name;
}

void param_boxobj_unregister(t_param_boxobj *x) {
    object *assoc = x->assoc;
    symbol *name = x->registered;
    // Cleared before anything else, so a second call finds nothing to do and tell_assoc no longer
    // looks for the attribute.
    x->assoc = nullptr;
    x->registered = nullptr;
    if (!assoc || !name || !is_object(assoc)) return;
    eventhorizon *h = horizon_of(assoc, false);
    if (!h) return;
    for (auto it = h->names->begin(); it != h->names->end(); ++it) {
        if (it->first != name) continue;
        it->second.erase(std::remove(it->second.begin(), it->second.end(), x), it->second.end());
        if (it->second.empty()) {
            // The table entry goes before the attribute, so a getter or setter running during the
            // deletion finds no boxes. Erasing also invalidates the iterator, hence the return
            // right after.
            h->names->erase(it);
            object_deleteattr(assoc, name);
        }
        return;
    }
}

void tell_assoc(t_param_boxobj *x) {
    object_notify(x, bsym("modified"), nullptr);
    if (x->assoc && x->registered && x->registered->name[0])
        if (object *attr = object_attr_get(x->assoc, x->registered)) object_notify(x->assoc, bsym("attr_modified"), attr);
}

// Frees an object the box owns, then overwrites the atom so that its pointer is gone. Calling it
// again therefore frees nothing twice.
void clear_value(t_param_boxobj *x) {
    if (x->value.type == ATOM_OBJ && x->value.value.w_obj) object_free(x->value.value.w_obj);
    atom_setlong(&x->value, 0);
    x->value.type = ATOM_NONE;
}

void *param_boxobj_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_param_boxobj *>(object_alloc(g_param_box_class));
    if (!x) return nullptr;
    // Outlets are created from right to left, so the value outlet, made last, is the left one that
    // param_boxobj_assist knows as index 0.
    x->out_normalized = outlet_new(x, nullptr);
    x->out_value = outlet_new(x, nullptr);
    atom_setfloat(&x->value, 0);
    object_parameter_init_flags(&x->ob, type_float, 0);
    object_attr_setlong(x, psym().parameter_enable, 1);
    // Counts the arguments ahead of the first "@" attribute. For "param cutoff @min 0 @max 100" it
    // is 1, and "cutoff" becomes the name; a leading number is ignored. The name is set before the
    // attributes are processed, so an attribute can still change it.
    const long plain = attr_args_offset(static_cast<short>(ac), av);
    if (plain > 0 && av[0].type == ATOM_SYM) object_parameter_setinfo(&x->ob, 4, 1, av);
    attr_args_process(x, static_cast<short>(ac), av);
    long n = 0;
    atom *v = nullptr;
    if (info(x, 13, &n, &v) == 0 && n > 0) x->value = v[0];
    if (v) sysmem_freeptr(v);
    // Comes last because it reads the name, the range and the initial value, which the arguments
    // above have only now settled.
    param_boxobj_register(x);
    return x;
}

void param_boxobj_free(t_param_boxobj *x) {
    clear_value(x);
    // Takes the box out of the shared list, which would otherwise keep a pointer to freed memory
    // for horizon_set to follow.
    param_boxobj_unregister(x);
}

// The normalized value goes out first and the value second, the usual right-to-left order, so
// whatever the left outlet triggers already has the normalized number. Without a parameter object
// both outlets carry the plain value.
void param_boxobj_bang(t_param_boxobj *x) {
    if (x->value.type == ATOM_NONE) return;
    if (t_param_object *p = param_of(x)) {
        outlet_float(x->out_normalized, param_object_linear2distance(p, p->tarvval));
    } else {
        outlet_list(x->out_normalized, nullptr, 1, &x->value);
    }
    switch (x->value.type) {
    case ATOM_LONG: outlet_int(x->out_value, atom_getlong(&x->value)); break;
    case ATOM_FLOAT: outlet_float(x->out_value, atom_getfloat(&x->value)); break;
    case ATOM_SYM: outlet_anything(x->out_value, atom_getsym(&x->value), 0, nullptr); break;
    default: outlet_list(x->out_value, nullptr, 1, &x->value); break;
    }
}

void through_road(t_param_boxobj *x) {
    if (t_param_object *p = param_of(x)) {
        p->marks_dirty = 1;
        if (p->type == type_blob || p->type == type_file) {
            object_attr_setvalueof(x, psym().valueof, 1, &x->value);
        } else {
            double real = atom_getfloat(&x->value);
            object_parameter_value_set(&x->ob, 1, nullptr, &real, 1);
        }
    }
    tell_assoc(x);
}

void param_boxobj_int(t_param_boxobj *x, t_atom_long n) {
    clear_value(x);
    atom_setlong(&x->value, n);
    through_road(x);
}

void param_boxobj_float(t_param_boxobj *x, double f) {
    clear_value(x);
    atom_setfloat(&x->value, f);
    through_road(x);
}

// Keeps the first atom only and ignores the rest; an empty list returns -1 and leaves the value
// alone. Unlike the int and float messages, it sends the value out itself through
// param_boxobj_bang.
long box_setvalueof(t_param_boxobj *x, long ac, atom *av) {
    if (ac <= 0 || !av) return -1;
    clear_value(x);
    x->value = av[0];
    // The incoming object stays with the caller. The box keeps its own clone, since clear_value
    // will free whatever is stored here.
    if (av[0].type == ATOM_OBJ && av[0].value.w_obj) atom_setobj(&x->value, object_clone(av[0].value.w_obj));
    param_boxobj_bang(x);
    tell_assoc(x);
    return 0;
}

long box_getvalueof(t_param_boxobj *x, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    (*av)[0] = x->value;
    *ac = 1;
    return 0;
}

long param_boxobj_notify(t_param_boxobj *x, symbol *s, symbol *msg, void *sender, void *data) {
    object_parameter_notify(&x->ob, s, msg, sender, data, nullptr);
    return 0;
}

void param_boxobj_assist(t_param_boxobj *, void *, long io, long index, char *text) {
    if (!text) return;
    const char *what = io == 1 ? "messages or data in" : (index == 0 ? "value out" : "normalized value out");
    std::snprintf(text, 512, "%s", what);
}

// Shared by the getters of min, max and default, with the code choosing the entry. It fails with
// -1 while the parameter is switched off or has no parameter object, whereas range_set writes
// without that check.
t_qor_err range_get(t_param_boxobj *x, long code, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (!parameter_on(x) || !param_of(x)) return -1;
    return info(x, code, ac, av);
}

t_qor_err range_set(t_param_boxobj *x, long code, long ac, atom *av) {
    if (ac <= 0 || !av) return -1;
    return object_parameter_setinfo(&x->ob, code, ac, av);
}

}  // namespace

extern "C" {

void param_box_initclass(void) {
    if (g_param_box_class) return;
    qorclass *c = class_new("param", as_method(param_boxobj_new), as_method(param_boxobj_free),
                            sizeof(t_param_boxobj), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(param_boxobj_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(param_boxobj_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(param_boxobj_bang), "bang", 0);
    class_addmethod(c, as_method(box_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(box_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(param_boxobj_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(param_boxobj_assist), "assist", ARG_DIRECT, 0);
    class_addattr(c, attribute_new("min", bsym("atom"), 0,
                                   as_method(+[](t_param_boxobj *x, object *, long *ac, atom **av) -> t_qor_err {
                                       return range_get(x, 6, ac, av);
                                   }),
                                   as_method(+[](t_param_boxobj *x, object *, long ac, atom *av) -> t_qor_err {
                                       return range_set(x, 6, ac, av);
                                   })));
    class_addattr(c, attribute_new("max", bsym("atom"), 0,
                                   as_method(+[](t_param_boxobj *x, object *, long *ac, atom **av) -> t_qor_err {
                                       return range_get(x, 7, ac, av);
                                   }),
                                   as_method(+[](t_param_boxobj *x, object *, long ac, atom *av) -> t_qor_err {
                                       return range_set(x, 7, ac, av);
                                   })));
    class_addattr(c, attribute_new("default", bsym("atom"), 0,
                                   as_method(+[](t_param_boxobj *x, object *, long *ac, atom **av) -> t_qor_err {
                                       return range_get(x, 13, ac, av);
                                   }),
                                   as_method(+[](t_param_boxobj *x, object *, long ac, atom *av) -> t_qor_err {
                                       if (ac <= 0 || !av) return -1;
                                       // Giving a default also switches the initial value on
                                       // through entry 12. param_boxobj_register reads that entry
                                       // first and skips the value in 13 while it is zero.
                                       atom on;
                                       atom_setlong(&on, 1);
                                       object_parameter_setinfo(&x->ob, 12, 1, &on);
                                       return object_parameter_setinfo(&x->ob, 13, ac, av);
                                   })));
    class_register(bsym("box"), c);
    class_parameter_init(c);
    atom one;
    atom_setlong(&one, 1);
    class_parameter_setinfo(c, object_parameter_symbol2type(psym().parameter_type_enable), 1, &one);
    // The class is marked not mappable although its instances are parameters, which are enabled by
    // default just above.
    t_parameter_mappable m{};
    m.flags = PARAMETER_MAPPABLE_NOTMAPPABLE;
    class_parameter_mappable(c, &m);
    if (object *attr = class_attr_get(c, psym().parameter_enable)) object_attr_setlong(attr, bsym("invisible"), 1);
    // Set at the very end: it is both the guard against a second run and the class
    // param_boxobj_new allocates from.
    g_param_box_class = c;
}

}  // extern "C"
