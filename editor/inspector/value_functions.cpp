// What the inspector's cells, filters and tools ask of one attribute of one
// object: the kind of editor its value needs, its value as text (current or
// frozen), its enumeration, whether it differs from the class's default,
// whether its value equals its frozen one, and whether atoms can be a colour.
#include <cstring>

#include "editor/inspector/inspector.h"

namespace qor::editor::inspector {

namespace {


symbol *style_of(object *x, symbol *name) { return object_attr_attr_getsym(x, name, sym<"style">()); }

}  // namespace

symbol *object_attr_geteditortype(object *x, symbol *name) {
    object *attr = x && name ? object_attr_get(x, name) : nullptr;
    if (!attr) return nullptr;
    symbol *style = style_of(x, name);
    if (!empty(style)) {
        if (style == sym<"enum">() && (name == sym<"fontsize">() || name == sym<"default_fontsize">())) return sym<"fontsize">();
        return style;
    }
    const auto size = reinterpret_cast<intptr_t>(object_method(attr, sym<"getsize">()));
    auto *type = static_cast<symbol *>(object_method(attr, sym<"gettype">()));
    if (size < 2 && type && type != sym<"atom">() && type != sym<"symbol">()) {
        if (type == sym<"float32">() || type == sym<"float64">()) return sym<"flonum">();
        if (type == sym<"char">() || type == sym<"long">()) return sym<"number">();
        if (type == sym<"text_onesymbol">()) return type;
    }
    return sym<"text">();
}

long object_attr_gettext_frozen(object *x, symbol *name, long frozen, long *length, char **text) {
    if (length) *length = 0;
    if (text) *text = nullptr;
    object *attr = x && name ? object_attr_get(x, name) : nullptr;
    if (!attr || !length || !text) return 0;
    // An attribute may write its own text through a message of the object.
    symbol *via = object_attr_attr_getsym(x, name, sym<"string">());
    if (!empty(via)) {
        object_method(x, via, attr, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (*text) *length = static_cast<long>(std::strlen(*text) + 1);
        return 0;
    }
    long ac = 0;
    atom *av = nullptr;
    if (frozen) {
        if (object_attr_getvalueof_frozen(x, name, 1, &ac, &av) != 0 || ac <= 0 || !av) {
            if (av) sysmem_freeptr(av);
            return 0;
        }
        // Frozen values read with two decimals.
        const long r = atom_gettext(ac, av, length, text, ATOMTEXT_PRECISION2 | ATOMTEXT_KEEPZEROS | 1);
        sysmem_freeptr(av);
        return r;
    }
    if (object_attr_getvalueof(x, name, &ac, &av) != 0 || ac <= 0 || !av) {
        if (av) sysmem_freeptr(av);
        return 0;
    }
    if (atom_gettype(av) == ATOM_OBJ) {
        const long r = atom_gettext(1, av, length, text, 0);
        sysmem_freeptr(av);
        return r;
    }
    symbol *type = object_attr_geteditortype(x, name);
    const long flags = (type == sym<"text_large_onesymbol">() || type == sym<"text_onesymbol">()) ? 3 : 1;
    object *target = object_attr_gettarget(x, name);
    if (!target) target = x;
    long r = -1;
    // The attribute's own text function, then its "gettext" message, then
    // the plain conversion of the value.
    object *fn = nullptr;
    if (object_attr_get(attr, sym<"gettext">())) {
        long fc = 0;
        atom *fv = nullptr;
        if (object_attr_getvalueof(attr, sym<"gettext">(), &fc, &fv) == 0 && fc > 0 && atom_gettype(fv) == ATOM_OBJ)
            fn = atom_getobj(fv);
        if (fv) sysmem_freeptr(fv);
    }
    if (fn) {
        using getter = long (*)(object *, object *, long *, char **, long);
        r = reinterpret_cast<getter>(reinterpret_cast<void *>(fn))(target, attr, length, text, flags);
    }
    if (r != 0 || !*text) {
        if (*text) sysmem_freeptr(*text);
        *text = nullptr;
        *length = 0;
        r = static_cast<long>(reinterpret_cast<intptr_t>(
            object_method(attr, sym<"gettext">(), target, length, text, nullptr, nullptr, reinterpret_cast<void *>(flags))));
        if (!*text) {
            *length = 0;
            r = atom_gettext(ac, av, length, text, flags);
        }
    }
    sysmem_freeptr(av);
    return r;
}

long object_attr_gettext(object *x, symbol *name, long *length, char **text) {
    return object_attr_gettext_frozen(x, name, 0, length, text);
}

t_qor_err object_attr_getenumvals(object *x, symbol *name, long *count, atom **atoms) {
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    if (!x || !name || !count || !atoms || !object_attr_get(x, name)) return -1;
    return object_attr_attr_getvalueof(x, name, sym<"enumvals">(), count, atoms);
}

long objectlist_attr_hasdefault_deviating(t_objectlist *list, symbol *name) {
    object *o = list ? objectlist_getfirst(list) : nullptr;
    if (!o || !name || !object_attr_get(o, name)) return 0;
    // Rectangles never show as changed.
    if (style_of(o, name) == sym<"rect">()) return 0;
    t_dictionary *proto = dictionary_prototypefromclass(object_class(o));
    long dc = 0;
    atom *dv = nullptr;
    if (!proto || dictionary_getatoms(proto, name, &dc, &dv) != 0 || dc <= 0) return 0;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(o, name, &ac, &av) != 0 || ac <= 0 || !av) {
        if (av) sysmem_freeptr(av);
        return 0;
    }
    long deviating = ac != dc ? 1 : 0;
    for (long i = 0; !deviating && i < ac; ++i)
        if (!atom_equal(av + i, dv + i)) deviating = 1;
    sysmem_freeptr(av);
    return deviating;
}

long frozen_comparevalue(object *x, symbol *name) {
    if (!x || !name || !object_attr_frozen(x, name)) return 0;
    long fc = 0, ac = 0;
    atom *fv = nullptr, *av = nullptr;
    long same = 0;
    if (object_attr_getvalueof_frozen(x, name, 1, &fc, &fv) == 0 && fc > 0 &&
        object_attr_getvalueof(x, name, &ac, &av) == 0 && ac > 0 && ac == fc) {
        same = 1;
        for (long i = 0; same && i < ac; ++i)
            if (!atom_equal(av + i, fv + i)) same = 0;
    }
    if (fv) sysmem_freeptr(fv);
    if (av) sysmem_freeptr(av);
    return same;
}

long atoms_could_be_rgba(long count, atom *atoms) {
    if (count < 4 || !atoms) return 0;
    for (long i = 0; i < 4; ++i) {
        const long t = atom_gettype(atoms + i);
        if (t != ATOM_LONG && t != ATOM_FLOAT) return 0;
        const double v = atom_getfloat(atoms + i);
        if (v < 0 || v > 1) return 0;
    }
    return 1;
}

}  // namespace qor::editor::inspector
