// Owner range hooks: a class declares its own range once, and the owner's
// minimum, maximum or size stay in step with its parameter both ways.
#include <cstring>
#include <string>
#include <vector>

#include "editor/parameters/setup/class_setup.h"
#include "kernel/model/object_model.h"
#include "kernel/model/attributes.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;
using namespace qor::parameters;

namespace {

using hasminmax_getter = long (*)(object *);
using hasminmax_setter = void (*)(object *, long);
using range_getter = long (*)(object *, double *, double *);
using range_setter = long (*)(object *, double, double);
using enum_getter = long (*)(object *, long *, atom **, long);
using enum_setter = long (*)(object *, long, atom *);

// A function pointer kept as an attribute-attribute of type pointer.
void *attr_pointer(object *x, symbol *attrname, symbol *name) {
    long n = 0;
    atom *v = nullptr;
    void *p = nullptr;
    if (object_attr_attr_getvalueof(x, attrname, name, &n, &v) == 0 && n > 0) {
        if (v[0].type == ATOM_OBJ)
            p = v[0].value.w_obj;
        else if (v[0].type == ATOM_LONG)
            p = reinterpret_cast<void *>(v[0].value.w_long);
    }
    if (v) sysmem_freeptr(v);
    return p;
}

void class_pointer(qorclass *c, const char *attrname, const char *name, void *p) {
    atom a;
    atom_setlong(&a, reinterpret_cast<t_atom_long>(p));
    class_attr_addattr_atoms(c, attrname, name, gensym("long"), 0, 1, &a);
}

// "override_minimum" and kin: the attribute's name and its previous setter.
bool override_pair(object *x, symbol *which, symbol **name, method *previous) {
    long n = 0;
    atom *v = nullptr;
    bool ok = false;
    if (object_attr_attr_getvalueof(x, psym().minmax, which, &n, &v) == 0 && n >= 2 && v[0].type == ATOM_SYM) {
        *name = v[0].value.w_sym;
        *previous = reinterpret_cast<method>(v[1].type == ATOM_OBJ ? reinterpret_cast<void *>(v[1].value.w_obj)
                                                                   : reinterpret_cast<void *>(v[1].value.w_long));
        ok = true;
    }
    if (v) sysmem_freeptr(v);
    return ok;
}

void class_override_pair(qorclass *c, const char *which, symbol *name, method previous) {
    atom a[2];
    atom_setsym(a, name);
    atom_setlong(a + 1, reinterpret_cast<t_atom_long>(previous));
    class_attr_addattr_atoms(c, "##parameter_minmax##", which, gensym("atom"), 0, 2, a);
}

// The setter of a class attribute, replaced by one that also moves the
// parameter; answers the previous setter.
method wrap_setter(qorclass *c, symbol *name, method wrapper) {
    object *attr = class_attr_get(c, name);
    if (!attr) return nullptr;
    auto *a = reinterpret_cast<qor::kernel::attr_common *>(attr);
    method previous = a->setter;
    a->setter = wrapper;
    return previous;
}

t_qor_err two_floats(long *ac, atom **av, double a, double b) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc_array(2, ac, av, &alloc) != 0 || *ac < 2) return -4;
    atom_setfloat(*av, a);
    atom_setfloat(*av + 1, b);
    *ac = 2;
    return 0;
}

bool read_number(object *x, symbol *name, double fallback, double *out) {
    long n = 0;
    atom *v = nullptr;
    *out = fallback;
    bool ok = true;
    if (object_attr_getvalueof(x, name, &n, &v) == 0 && n > 0) {
        if (v[0].type == ATOM_SYM)
            ok = false;
        else
            *out = atom_getfloat(v);
    }
    if (v) sysmem_freeptr(v);
    return ok;
}

t_qor_err call_previous(method previous, object *x, object *attr, long ac, atom *av) {
    if (!previous) return -1;
    return fn_cast<t_qor_err (*)(object *, object *, long, atom *)>(previous)(x, attr, ac, av);
}

long two_entry_list(long *ac, atom **av, const atom &a, const atom &b) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc_array(2, ac, av, &alloc) != 0 || *ac < 2) return -4;
    (*av)[0] = a;
    (*av)[1] = b;
    *ac = 2;
    return 0;
}

}  // namespace

extern "C" {

long object_parameter_hasminmax_true(object *) { return 1; }
long object_parameter_hasminmax_false(object *) { return 0; }

long object_parameter_enum_toggle_offon(object *, long *ac, atom **av, long) {
    atom a, b;
    atom_setsym(&a, gensym("off"));
    atom_setsym(&b, gensym("on"));
    return two_entry_list(ac, av, a, b);
}

long object_parameter_enum_toggle_zeroone(object *, long *ac, atom **av, long) {
    atom a, b;
    atom_setlong(&a, 0);
    atom_setlong(&b, 1);
    return two_entry_list(ac, av, a, b);
}

long class_parameter_mappable(qorclass *c, t_parameter_mappable *info) {
    if (!c || !info) return -1;
    const param_symbol_table &s = psym();
    if (!(c->flags & CLASS_FLAG_PARAMETER) || (info->flags & PARAMETER_MAPPABLE_NOTMAPPABLE)) {
        if (qor::kernel::class_attr_find(c, s.parameter_mappable))
            class_attr_addattr_parse(c, "parameter_mappable", "invisible", gensym("long"), 0, "1");
        return 0;
    }
    if (qor::kernel::class_attr_find(c, s.hasminmax) || qor::kernel::class_attr_find(c, s.minmax)) return 0;
    class_addattr(c, attribute_new("##parameter_hasminmax##", gensym("char"), 0,
                                   as_method(object_parameter_hasminmax_get), as_method(object_parameter_hasminmax_set)));
    class_addattr(c, attr_offset_array_new("##parameter_minmax##", gensym("atom"), 2, 0,
                                           as_method(object_parameter_minmax_get),
                                           as_method(object_parameter_minmax_set), 0, 0));
    class_attr_addattr_parse(c, "##parameter_hasminmax##", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "##parameter_minmax##", "invisible", gensym("long"), 0, "1");
    const long kind = info->flags & 0xF;
    bool overrides = (info->flags & PARAMETER_MAPPABLE_OVERRIDES) != 0;
    bool readonly_default = false;
    auto setinfo_long = [&](long code, t_atom_long v) {
        atom a;
        atom_setlong(&a, v);
        class_parameter_setinfo(c, code, 1, &a);
    };
    void *enumget = info->enum_getter;
    switch (kind) {
    case 4:
    case 5:
        setinfo_long(1, type_int);
        setinfo_long(6, 0);
        setinfo_long(7, kind == 4 ? 127 : 255);
        readonly_default = true;
        break;
    case 6:
        setinfo_long(1, type_int);
        overrides = true;
        break;
    case 1:
    case 2:
    case 3:
        setinfo_long(1, type_enum);
        setinfo_long(6, 0);
        setinfo_long(7, 1);
        if (kind == 3)
            overrides = true;
        else {
            readonly_default = true;
            if (!enumget)
                enumget = reinterpret_cast<void *>(kind == 1 ? &object_parameter_enum_toggle_zeroone
                                                             : &object_parameter_enum_toggle_offon);
        }
        if (enumget) class_pointer(c, "##parameter_minmax##", "enumgetter", enumget);
        if (info->enum_setter) class_pointer(c, "##parameter_minmax##", "enumsetter", info->enum_setter);
        break;
    default:
        break;
    }
    void *hasget = info->hasminmax_getter ? info->hasminmax_getter
                                          : reinterpret_cast<void *>(&object_parameter_hasminmax_true);
    class_pointer(c, "##parameter_hasminmax##", "getter", hasget);
    if (info->hasminmax_setter) class_pointer(c, "##parameter_hasminmax##", "setter", info->hasminmax_setter);
    bool readonly = true;
    if (overrides) {
        switch (info->overridekind) {
        case 3:
            class_pointer(c, "##parameter_minmax##", "getter", info->override_a);
            if (info->override_b) class_pointer(c, "##parameter_minmax##", "setter", info->override_b);
            readonly = !info->override_b ? true : readonly_default;
            if (info->override_c && qor::kernel::class_attr_find(c, static_cast<symbol *>(info->override_c))) {
                atom a;
                atom_setsym(&a, static_cast<symbol *>(info->override_c));
                class_attr_addattr_atoms(c, "##parameter_minmax##", "override_watch", gensym("symbol"), 0, 1, &a);
            }
            break;
        case 2: {
            auto *size = static_cast<symbol *>(info->override_a);
            if (size && qor::kernel::class_attr_find(c, size)) {
                method previous = wrap_setter(c, size, as_method(object_parameter_override_size_set));
                class_override_pair(c, "override_size", size, previous);
            }
            readonly = info->override_b ? true : readonly_default;
            break;
        }
        case 1: {
            auto *lo = static_cast<symbol *>(info->override_a);
            auto *hi = static_cast<symbol *>(info->override_b);
            if (lo && hi && qor::kernel::class_attr_find(c, lo) && qor::kernel::class_attr_find(c, hi)) {
                method pl = wrap_setter(c, lo, as_method(object_parameter_override_minimum_set));
                method ph = wrap_setter(c, hi, as_method(object_parameter_override_maximum_set));
                class_override_pair(c, "override_minimum", lo, pl);
                class_override_pair(c, "override_maximum", hi, ph);
            }
            readonly = info->override_c ? true : readonly_default;
            break;
        }
        default:
            readonly = true;
            break;
        }
    }
    if (readonly) class_attr_addattr_parse(c, "##parameter_minmax##", "readonly", gensym("long"), 0, "1");
    return 0;
}

t_qor_err object_parameter_hasminmax_get(object *x, object *attr, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    *ac = 1;
    auto get = reinterpret_cast<hasminmax_getter>(attr_pointer(x, psym().hasminmax, psym().getter));
    (void)attr;
    atom_setlong(*av, get ? get(x) : 0);
    return 0;
}

t_qor_err object_parameter_hasminmax_set(object *x, object *, long ac, atom *av) {
    auto set = reinterpret_cast<hasminmax_setter>(attr_pointer(x, psym().hasminmax, psym().setter));
    if (!set) return -1;
    set(x, ac > 0 && av ? static_cast<long>(atom_getlong(av)) : 0);
    return 0;
}

t_qor_err object_parameter_minmax_get(object *x, object *, long *ac, atom **av) {
    const param_symbol_table &s = psym();
    symbol *name = nullptr, *hiname = nullptr;
    method previous = nullptr;
    if (override_pair(x, s.override_minimum, &name, &previous) &&
        override_pair(x, s.override_maximum, &hiname, &previous)) {
        if (!object_attr_getlong(x, s.hasminmax)) return -1;
        double lo = 0, hi = 1;
        if (!read_number(x, name, 0, &lo) || !read_number(x, hiname, 1, &hi)) return -1;
        return two_floats(ac, av, lo, hi);
    }
    if (override_pair(x, s.override_size, &name, &previous)) {
        double size = 0;
        read_number(x, name, 0, &size);
        return two_floats(ac, av, 0, size - 1);
    }
    if (auto get = reinterpret_cast<range_getter>(attr_pointer(x, s.minmax, s.getter))) {
        double lo = 0, hi = 0;
        if (get(x, &lo, &hi) != 0) return -1;
        return two_floats(ac, av, lo, hi);
    }
    object *p = nullptr;
    if (object_obex_lookup(x, s.p_parameter, &p) != 0 || !p) return -1;
    auto *param = reinterpret_cast<t_param_object *>(p);
    return two_floats(ac, av, param->mmin, param->mmax);
}

t_qor_err object_parameter_minmax_set(object *x, object *, long ac, atom *av) {
    if (ac < 2 || !av) return -1;
    const param_symbol_table &s = psym();
    symbol *name = nullptr, *hiname = nullptr;
    method previous = nullptr;
    if (override_pair(x, s.override_minimum, &name, &previous) &&
        override_pair(x, s.override_maximum, &hiname, &previous)) {
        if (object_attr_setvalueof(x, name, 1, av) != 0) return -1;
        return object_attr_setvalueof(x, hiname, 1, av + 1);
    }
    if (override_pair(x, s.override_size, &name, &previous)) {
        atom a;
        atom_setlong(&a, static_cast<t_atom_long>(atom_getfloat(av + 1)) + 1);
        return object_attr_setvalueof(x, name, 1, &a);
    }
    if (auto set = reinterpret_cast<range_setter>(attr_pointer(x, s.minmax, s.setter)))
        return set(x, atom_getfloat(av), atom_getfloat(av + 1)) == 0 ? 0 : -1;
    return -1;
}

long object_parameter_range_from_minmax(object *x, long type, long *ac, atom **av) {
    const param_symbol_table &s = psym();
    long n = 0;
    atom *r = nullptr;
    if (object_attr_getvalueof(x, s.minmax, &n, &r) != 0 || n != 2) {
        if (r) sysmem_freeptr(r);
        return -1;
    }
    const double lo = atom_getfloat(r), hi = atom_getfloat(r + 1);
    sysmem_freeptr(r);
    char alloc = 0;
    switch (type) {
    case type_int:
    case type_float:
        if (atom_alloc_array(2, ac, av, &alloc) != 0) return -4;
        *ac = 2;
        if (type == type_int) {
            atom_setlong(*av, static_cast<t_atom_long>(lo));
            atom_setlong(*av + 1, static_cast<t_atom_long>(hi));
        } else {
            atom_setfloat(*av, lo);
            atom_setfloat(*av + 1, hi);
        }
        return 0;
    case type_enum: {
        if (auto get = reinterpret_cast<enum_getter>(attr_pointer(x, s.minmax, s.enumgetter))) {
            *ac = 0;
            *av = nullptr;
            return get(x, ac, av, -1);
        }
        const long count = hi > 0 ? static_cast<long>(hi) + 1 : 1;
        if (atom_alloc_array(count, ac, av, &alloc) != 0) return -4;
        for (long i = 0; i < count; ++i) atom_setlong(*av + i, i);
        *ac = count;
        return 0;
    }
    default:
        return -1;
    }
}

long object_parameter_minmax_set_fromrange(object *x, long type, double *low, double *high, long ac, atom *av,
                                           long *outc, atom **outv) {
    *outc = 0;
    *outv = nullptr;
    const param_symbol_table &s = psym();
    if (!object_attr_get(x, s.minmax)) return 0;
    t_atom_long setting = 0;
    if (object_obex_lookuplong(x, s.minmax_setting, &setting) == 0 && setting) return 0;
    const bool readonly = object_attr_attr_getlong(x, s.minmax, s.readonly) != 0;
    if (!readonly) {
        object_obex_storelong(x, s.minmax_setting, 1);
        bool written = false;
        if (type == type_float || type == type_int) {
            atom r[2];
            atom_setfloat(r, *low);
            atom_setfloat(r + 1, *high);
            written = object_attr_setvalueof(x, s.minmax, 2, r) == 0;
        } else if (type == type_enum) {
            auto set = reinterpret_cast<enum_setter>(attr_pointer(x, s.minmax, s.enumsetter));
            if (set && set(x, ac, av) == 0) {
                object_obex_chuck(x, s.minmax_setting);
                char alloc = 0;
                if (ac > 0 && atom_alloc_array(ac, outc, outv, &alloc) == 0) {
                    for (long i = 0; i < ac; ++i) (*outv)[i] = av[i];
                    *outc = ac;
                }
                return 0;
            }
            atom r[2];
            atom_setlong(r, 0);
            atom_setlong(r + 1, ac - 1);
            written = object_attr_setvalueof(x, s.minmax, 2, r) == 0;
        }
        if (written) {
            object_obex_chuck(x, s.minmax_setting);
            return 0;
        }
    }
    long n = 0;
    atom *r = nullptr;
    if (object_parameter_range_from_minmax(x, type, &n, &r) == 0 && n > 0) {
        if (type == type_enum) {
            *outc = n;
            *outv = r;
            r = nullptr;
        } else if (n == 2) {
            *low = atom_getfloat(r);
            *high = atom_getfloat(r + 1);
        }
    }
    if (r) sysmem_freeptr(r);
    object_obex_chuck(x, s.minmax_setting);
    return 0;
}

// The owner's own setter of a range end (found under `override`) gets the
// first value; the parameter takes the values as its info `code`.
static t_qor_err override_limit_set(object *x, object *attr, long ac, atom *av, symbol *override, long code) {
    symbol *name = nullptr;
    method previous = nullptr;
    if (!override_pair(x, override, &name, &previous)) return -1;
    const t_qor_err r = call_previous(previous, x, attr, ac > 0 ? 1 : 0, av);
    if (ac > 0 && av) object_parameter_setinfo(x, code, ac, av);
    return r;
}

t_qor_err object_parameter_override_minimum_set(object *x, object *attr, long ac, atom *av) {
    return override_limit_set(x, attr, ac, av, psym().override_minimum, 6);
}

t_qor_err object_parameter_override_maximum_set(object *x, object *attr, long ac, atom *av) {
    return override_limit_set(x, attr, ac, av, psym().override_maximum, 7);
}

t_qor_err object_parameter_override_size_set(object *x, object *attr, long ac, atom *av) {
    symbol *name = nullptr;
    method previous = nullptr;
    const param_symbol_table &s = psym();
    if (!override_pair(x, s.override_size, &name, &previous)) return -1;
    const double size = ac > 0 && av ? atom_getfloat(av) : 1;
    atom a;
    atom_setfloat(&a, size);
    const t_qor_err r = call_previous(previous, x, attr, 1, &a);
    object *p = nullptr;
    if (object_obex_lookup(x, s.p_parameter, &p) != 0 || !p) return r;
    auto *param = reinterpret_cast<t_param_object *>(p);
    const long count = size > 0 ? static_cast<long>(size) : 0;
    if (param->type == type_enum) {
        if (auto get = reinterpret_cast<enum_getter>(attr_pointer(x, s.minmax, s.enumgetter))) {
            long n = 0;
            atom *v = nullptr;
            if (get(x, &n, &v, -1) == 0 && n > 0) {
                object_parameter_setinfo(x, 39, n, v);
                if (v) sysmem_freeptr(v);
                return r;
            }
            if (v) sysmem_freeptr(v);
        }
        std::vector<atom> list(static_cast<size_t>(count));
        for (long i = 0; i < count; ++i) atom_setlong(&list[static_cast<size_t>(i)], i);
        if (count > 0) object_parameter_setinfo(x, 39, count, list.data());
        return r;
    }
    atom range[2];
    atom_setlong(range, 0);
    atom_setlong(range + 1, count - 1);
    object_parameter_setinfo(x, 39, 2, range);
    return r;
}

long object_parameter_setinfo(object *x, long code, long ac, atom *av) {
    if (!x || code == 35 || ac <= 0 || !av) return -1;
    symbol *name = object_parameter_type2symbol(code);
    if (!name || !name->name[0]) return -1;
    object *p = nullptr;
    if (object_obex_lookup(x, psym().p_parameter, &p) != 0 || !p) return -1;
    auto *param = reinterpret_cast<t_param_object *>(p);
    if (!param->enabled) return -1;
    object *attr = object_attr_get(p, name);
    if (!attr) return -1;
    if (qor::kernel::attr_flags(attr) & ATTR_SET_OPAQUE) return 0;
    return object_attr_setvalueof(p, name, ac, av);
}

}  // extern "C"
