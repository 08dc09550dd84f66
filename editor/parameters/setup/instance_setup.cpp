// An instance's part in the parameter layer apart from its value: its set-up
// before the companion exists, saved settings, questions about its
// parameter (initialised, order, automated, info by code), focus and
// activity, the companion's news as an info record, and the wrappers that
// route a class's messages through the parameter layer.
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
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

namespace {

symbol *isym(const char *s) { return gensym(s); }

// The names every new instance's set-up looks up, made once.
struct setup_names {
    symbol *pound_d = gensym("#D"), *pound_b = gensym("#B"), *saved_object = gensym("saved_object_attributes"),
           *saved_attrattrs = gensym("saved_attribute_attributes"), *prototype = gensym("prototype"),
           *parameter_prototype = gensym("##parameter_prototype##");
};
const setup_names &names() {
    static const setup_names n;
    return n;
}

t_param_object *instance_companion(object *x) {
    object *p = nullptr;
    if (!x || object_obex_lookup(x, psym().p_parameter, &p) != 0 || !p) return nullptr;
    return reinterpret_cast<t_param_object *>(p);
}

bool parameter_mode(object *x) { return x && object_attr_getlong(x, psym().parameter_enable) != 0; }

t_dictionary *class_prototype_defaults(qorclass *c) {
    auto *proto = static_cast<t_dictionary *>(class_extra_lookup(c, names().prototype));
    object *sub = nullptr;
    if (!proto || dictionary_getdictionary(proto, names().parameter_prototype, &sub) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(sub);
}

void mapping_off(object *x) { object_obex_storelong(x, psym().parameter_mappable, 0); }

// The pre-, real and post-methods of a selector, by its method object.
struct param_methods {
    method real = nullptr;
    method pre = nullptr;
    method post = nullptr;
};

std::mutex g_methods_lock;
std::unordered_map<object *, param_methods> *g_methods = nullptr;

t_hashtab *methods_table(qorclass *c, bool create) {
    auto *t = static_cast<t_hashtab *>(class_extra_lookup(c, isym("methods")));
    if (!t && create) {
        t = hashtab_new(0);
        hashtab_flags(t, OWNFLAG_DATA);
        class_extra_store(c, isym("methods"), reinterpret_cast<object *>(t));
    }
    return t;
}

// What a wrapper calls for a selector: the class's entry, else its "anything".
param_methods methods_for(object *x, symbol *selector, bool mode) {
    param_methods out;
    t_hashtab *t = methods_table(object_class(x), false);
    if (!t) return out;
    object *mo = nullptr;
    if (hashtab_lookup(t, selector, &mo) != 0 || !mo) hashtab_lookup(t, isym("anything"), &mo);
    if (!mo) return out;
    std::lock_guard<std::mutex> lock(g_methods_lock);
    if (!g_methods) return out;
    auto it = g_methods->find(mo);
    if (it == g_methods->end()) return out;
    out.real = it->second.real;
    if (mode) {
        out.pre = it->second.pre;
        out.post = it->second.post;
    }
    return out;
}

}  // namespace

extern "C" {

long object_parameter_init_flags(object *x, long type, long flags) {
    if (!x || !object_obex_enforce(x)) return -1;
    const param_symbol_table &s = psym();
    if (instance_companion(x)) return 0;
    if (auto *box = static_cast<t_dictionary *>(names().pound_d->binding)) {
        object *saved = nullptr;
        t_dictionary *from = box;
        if (dictionary_getdictionary(box, names().saved_object, &saved) == 0 && saved)
            from = reinterpret_cast<t_dictionary *>(saved);
        if (dictionary_hasentry(from, s.valueof)) dictionary_deleteentry(from, s.valueof);
    }
    t_dictionary *d = dictionary_new();
    if (!d) return -1;
    if (type != -1) dictionary_appendlong(d, s.parameter_type, type);
    qorclass *c = object_class(x);
    const bool capable = c && (c->flags & CLASS_FLAG_PARAMETER);
    if (flags & 1) {
        dictionary_appendlong(d, s.parameter_type_enable, 0);
        if (type == type_blob) mapping_off(x);
    } else if (capable || type == type_blob) {
        dictionary_appendlong(d, s.parameter_type_enable, capable ? 2 : 3);
        if (!capable) {
            mapping_off(x);
        } else if (t_dictionary *defaults = class_prototype_defaults(c)) {
            t_atom_long te = -1;
            if (dictionary_getlong(defaults, s.parameter_type_enable, &te) == 0 && te == 3) mapping_off(x);
        }
    }
    object *old = nullptr;
    if (object_obex_lookup(x, s.p_parameter_initinfo, &old) == 0 && old) {
        object_obex_chuck(x, s.p_parameter_initinfo);
        object_free(old);
    }
    object_obex_store(x, s.p_parameter_initinfo, reinterpret_cast<object *>(d));
    return 0;
}

long object_parameter_init(object *x, long type) { return object_parameter_init_flags(x, type, 0); }

t_dictionary *object_parameter_process_obex(object *x) {
    if (!x) return nullptr;
    object *saved = nullptr;
    symbol *key = names().saved_attrattrs;
    if (object_obex_lookup(x, key, &saved) != 0 || !saved) {
        object *box = nullptr;
        if (object_obex_lookup(x, names().pound_b, &box) == 0 && box) object_obex_lookup(box, key, &saved);
    }
    if (!saved) return nullptr;
    auto *dict = reinterpret_cast<t_dictionary *>(saved);
    object *sub = nullptr;
    if (dictionary_getdictionary(dict, psym().valueof, &sub) != 0 || !sub) return nullptr;
    auto *valueof = reinterpret_cast<t_dictionary *>(sub);
    atom a;
    if (dictionary_getatom(valueof, psym().parameter_speedlim, &a) == 0 && a.type == ATOM_LONG && a.value.w_long == 0) {
        dictionary_deleteentry(valueof, psym().parameter_speedlim);
        dictionary_appendfloat(valueof, psym().parameter_speedlim, 1.0);
    }
    dictionary_chuckentry(dict, psym().valueof);
    return valueof;
}

long object_parameter_dictionary_process(object *x, t_dictionary *d) {
    if (!x || !d) return 0;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i)
        if (!std::strncmp(keys[i]->name, "_parameter_", 11)) dictionary_deleteentry(d, keys[i]);
    if (keys) dictionary_freekeys(d, n, keys);
    attr_dictionary_process(x, d);
    return 0;
}

long object_parameter_is_initialized(object *x) {
    t_param_object *p = instance_companion(x);
    return parameter_mode(x) && p && param_object_initialized(p) ? 1 : 0;
}

long object_parameter_is_in_qortilde(object *x) {
    object *device = x ? object_parameter_getplugdevice(x, nullptr) : nullptr;
    return device && object_classname(device) == isym("qortilde_plugdevice") ? 1 : 0;
}

t_atom_long object_parameter_get_order(object *x) {
    t_param_object *p = instance_companion(x);
    return parameter_mode(x) && p ? p->order : 0;
}

long object_parameter_is_automated(object *x) {
    t_param_object *p = instance_companion(x);
    return parameter_mode(x) && p && is_numeric(p->type) && p->index != -1 && p->invisible == vis_automated ? 1 : 0;
}

long object_parameter_getinfo(object *x, long code, long *ac, atom **av) {
    if (!x || !ac || !av) return -1;
    if (code == 35) {
        object *hub = object_parameter_get_hub(x);
        if (!hub) return -1;
        const auto state = reinterpret_cast<t_atom_long>(object_method(hub, isym("getdevicestate")));
        char alloc = 0;
        if (atom_alloc(ac, av, &alloc) != 0) return -4;
        atom_setlong(*av, state);
        *ac = 1;
        return 0;
    }
    t_param_object *p = instance_companion(x);
    if (!p) return -1;
    if (code == 40 || code == 41 || code == 42) {
        double v = p->tarvval;
        if (code == 41)
            v = param_object_linear2distance(p, v);
        else if (code == 40)
            v = param_object_linear2real(p, v);
        char alloc = 0;
        if (atom_alloc(ac, av, &alloc) != 0) return -4;
        atom_setfloat(*av, v);
        *ac = 1;
        return 0;
    }
    if (!parameter_mode(x)) return -1;
    symbol *name = object_parameter_type2symbol(code);
    if (!name || !name->name[0]) return -1;
    return object_attr_getvalueof(p, name, ac, av) == 0 ? 0 : -1;
}

long object_parameter_getenable_savestate(void) {
    auto *box = static_cast<t_dictionary *>(isym("#D")->binding);
    object *saved = nullptr;
    if (!box || dictionary_getdictionary(box, isym("saved_object_attributes"), &saved) != 0 || !saved) return -1;
    t_atom_long v = 0;
    if (dictionary_getlong(reinterpret_cast<t_dictionary *>(saved), psym().parameter_enable, &v) != 0) return -1;
    return v != 0 ? 1 : 0;
}

static object *cached_hub(t_param_object *p) { return param_object_get_hub(p); }

long object_parameter_wants_focus(object *x) {
    t_param_object *p = instance_companion(x);
    if (!p || !parameter_mode(x)) return -1;
    object *hub = cached_hub(p);
    if (!hub) return -1;
    object_method(hub, isym("wantsfocus"), p);
    return 0;
}

long object_parameter_set_active_state(object *x, char active) {
    t_param_object *p = instance_companion(x);
    if (!p) return -1;
    object *hub = cached_hub(p);
    if (!hub) return -1;
    object_method(hub, isym("setparamactive"), p, reinterpret_cast<void *>(static_cast<t_atom_long>(active)));
    return 0;
}

long object_parameter_notify(object *x, symbol *, symbol *msg, void *sender, void *data, t_param_info_record *info) {
    if (info) {
        info->code = -1;
        info->ac = 0;
        info->av = nullptr;
    }
    if (!x || !sender || object_classname(static_cast<object *>(sender)) != psym().param_object) return 0;
    auto *p = static_cast<t_param_object *>(sender);
    if (msg == isym("attr_modified") && data) {
        auto *name = static_cast<symbol *>(object_method(data, isym("getname")));
        const long code = name ? object_parameter_symbol2type(name) : -1;
        if (code < 0) return 0;
        if (info) {
            info->code = code;
            object_attr_getvalueof(p, name, &info->ac, &info->av);
        }
        std::string proxy = std::string("_") + std::string(name->name).substr(0, 2047);
        if (object_attr_get(x, isym(proxy.c_str()))) object_attr_touch(x, isym(proxy.c_str()));
        return info ? 1 : 0;
    }
    if (msg == psym().devicestatechanged) {
        if (info) {
            info->code = 35;
            info->av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
            if (info->av) {
                atom_setlong(info->av, reinterpret_cast<t_atom_long>(data));
                info->ac = 1;
            }
        }
        return info ? 1 : 0;
    }
    return 0;
}

// --- Wrappers --------------------------------------------------------------------------------

long parameter_default_int(object *x, t_atom_long n) {
    const bool mode = parameter_mode(x);
    param_methods m = methods_for(x, isym("int"), mode);
    if (mode && m.pre) n = qor::kernel::fn_cast<t_atom_long (*)(object *, t_atom_long)>(m.pre)(x, n);
    if (m.real) qor::kernel::fn_cast<void (*)(object *, t_atom_long)>(m.real)(x, n);
    if (!mode) return 0;
    if (m.post)
        qor::kernel::fn_cast<void (*)(object *, t_atom_long)>(m.post)(x, n);
    else
        object_attr_setlong(x, psym().valueof, n);
    return 0;
}

long parameter_default_float(object *x, double f) {
    const bool mode = parameter_mode(x);
    param_methods m = methods_for(x, isym("float"), mode);
    if (mode && m.pre) f = qor::kernel::fn_cast<double (*)(object *, double)>(m.pre)(x, f);
    if (m.real) qor::kernel::fn_cast<void (*)(object *, double)>(m.real)(x, f);
    if (!mode) return 0;
    if (m.post)
        qor::kernel::fn_cast<void (*)(object *, double)>(m.post)(x, f);
    else
        object_attr_setfloat(x, psym().valueof, f);
    return 0;
}

long parameter_default_anything(object *x, symbol *s, long ac, atom *av) {
    const bool mode = parameter_mode(x);
    param_methods m = methods_for(x, s, mode);
    using fn = void (*)(object *, symbol *, long, atom *);
    if (mode && m.pre) qor::kernel::fn_cast<fn>(m.pre)(x, s, ac, av);
    if (m.real) qor::kernel::fn_cast<fn>(m.real)(x, s, ac, av);
    if (!mode) return 0;
    if (m.post) {
        qor::kernel::fn_cast<fn>(m.post)(x, s, ac, av);
    } else if (s == isym("list")) {
        object_attr_setvalueof(x, psym().valueof, ac, av);
    } else {
        std::vector<atom> all(static_cast<size_t>(ac) + 1);
        atom_setsym(&all[0], s);
        for (long i = 0; i < ac; ++i) all[static_cast<size_t>(i) + 1] = av[i];
        object_attr_setvalueof(x, psym().valueof, static_cast<long>(all.size()), all.data());
    }
    return 0;
}

static long parameter_default_bang(object *x) {
    const bool mode = parameter_mode(x);
    param_methods m = methods_for(x, isym("bang"), mode);
    if (mode && m.pre) qor::kernel::fn_cast<void (*)(object *)>(m.pre)(x);
    if (m.real) qor::kernel::fn_cast<void (*)(object *)>(m.real)(x);
    if (mode && m.post) qor::kernel::fn_cast<void (*)(object *)>(m.post)(x);
    return 0;
}

long class_parameter_addmethod(qorclass *c, method m, const char *name, long flags, ...) {
    if (!c) return -2;
    if (!name) return -1;
    va_list args;
    va_start(args, flags);
    method installed = m;
    param_methods entry;
    bool wrapped = false;
    if (!(flags & 0x8000)) {
        wrapped = true;
        entry.real = m;
        if (flags & 0x4) {
            installed = va_arg(args, method);
        } else {
            if (flags & 0x1) entry.pre = va_arg(args, method);
            if (flags & 0x2) entry.post = va_arg(args, method);
            if (!std::strcmp(name, "bang"))
                installed = as_method(parameter_default_bang);
            else if (!std::strcmp(name, "int"))
                installed = as_method(parameter_default_int);
            else if (!std::strcmp(name, "float"))
                installed = as_method(parameter_default_float);
            else
                installed = as_method(parameter_default_anything);
        }
    }
    long types[8] = {0};
    for (int i = 0; i < 7; ++i) {
        types[i] = static_cast<long>(va_arg(args, int));
        if (!types[i]) break;
    }
    va_end(args);
    class_addmethod(c, installed, name, types[0], types[1], types[2], types[3], types[4], types[5], types[6], 0);
    object *mo = class_getmethod_object(c, isym(name));
    if (!mo) return 0;
    methods_table(c, true);
    hashtab_storeflags(methods_table(c, false), isym(name), mo, OWNFLAG_DATA);
    if (wrapped) {
        std::lock_guard<std::mutex> lock(g_methods_lock);
        if (!g_methods) g_methods = new std::unordered_map<object *, param_methods>;
        (*g_methods)[mo] = entry;
    }
    return 0;
}

// --- The host device's part in the box menu and the help text ------------------------

// The object in parameter mode that a box menu is for: the box itself (an
// interface box), or the object an object box holds.
static object *menu_owner(object *x) {
    if (!x || instance_companion(x)) return x;
    object *inner = jbox_get_object(x);
    return inner ? inner : x;
}

long object_parameter_getcontextmenuitems(object *x, long *count, symbol **items, symbol **shortcuts, char *checks) {
    if (count) *count = 0;
    x = menu_owner(x);
    if (!count || !object_parameter_is_automated(x)) return 0;
    t_param_object *p = instance_companion(x);
    object *device = p ? param_object_get_plugdevice(p) : nullptr;
    if (!device) return 0;
    object_method(device, isym("contextmenu_items"), reinterpret_cast<void *>(p->index), count, items, shortcuts,
                  checks);
    return 0;
}

void object_parameter_contextaction(object *x, long item) {
    t_param_object *p = instance_companion(menu_owner(x));
    object *device = p ? param_object_get_plugdevice(p) : nullptr;
    if (!device) return;
    object_method(device, isym("contextmenu_action"), reinterpret_cast<void *>(p->index),
                  reinterpret_cast<void *>(static_cast<t_atom_long>(item)));
}

void object_parameter_tarvinfo_clear(void) {
    auto *kernel = static_cast<object *>(isym("qtx_kernel")->binding);
    if (!kernel) return;
    object *device = nullptr;
    if (object *under = jmouse_getobject()) {
        if (object_classname(under) == isym("jpatcher")) {
            if (object *holder = jpatcher_get_hubholder_ext(under, 0))
                object_obex_lookup(holder, isym("##plugdevice##"), &device);
        } else {
            object *inner = jbox_get_object(under);
            device = object_parameter_getplugdevice(inner ? inner : under, nullptr);
        }
    }
    object_method(kernel, isym("clearhelptext"), device);
}

long class_parameter_register_default_color(qorclass *c, symbol *attrname, symbol *colorname) {
    if (!c || !attrname) return -1;
    cpost("%s (attr %s) is using a deprecated color API and should be updated by the developer.\n",
          class_nameget(c)->name, attrname->name);
    const std::string dynamic = std::string("tarv_") + (colorname ? colorname->name : "");
    atom a;
    atom_setsym(&a, isym(dynamic.c_str()));
    class_attr_addattr_parse(c, attrname->name, "dynamiccolor_default", isym("symbol"), 0, dynamic.c_str());
    qorcore_class_attr_dynamiccolor_init(c, attrname, 2);
    return 0;
}

}  // extern "C"
