// Named string values: the input road of every string box, the "string" box
// that holds one named string, the records and lock that string boxes share,
// the script-side "stringwrap", and the character search.
#include <cstring>
#include <vector>

#include "objects/values/values_internal.h"

using qor::kernel::as_method;
using namespace qor::objects::values;

namespace {

struct t_stringobj {
    object ob;
    t_string *value;
    symbol *name;
    void *atoms_outlet;
    void *string_outlet;
    void *proxy;
    long inletnum;
};

struct t_stringobj_inlet {
    object ob;
    object *owner;
    long index;
    t_string *value;
    void *proxy;
    long slot;
};

struct t_stringobj_outlet {
    object ob;
    object *owner;
    long index;
    t_string *value;
    symbol *name;
    void *outlet;
};

qorclass *g_string_class = nullptr;
qorclass *g_stringwrap_class = nullptr;
qorclass *g_inlet_class = nullptr;
qorclass *g_outlet_class = nullptr;

t_stringobj *as_box(object *x) { return reinterpret_cast<t_stringobj *>(x); }
bool is_value_box(object *x) {
    qorclass *c = object_class(x);
    return c && (c == g_string_class || c == g_stringwrap_class);
}
t_string *value_of(object *x) { return is_value_box(x) ? as_box(x)->value : nullptr; }

void send_string(object *x) {
    t_stringobj *b = as_box(x);
    if (object_class(x) == g_string_class && b->string_outlet && b->name) outlet_string(b->string_outlet, b->name);
}

t_linklist *record_list(object *x, symbol *key) {
    object *l = nullptr;
    return object_obex_lookup(x, key, &l) == 0 ? reinterpret_cast<t_linklist *>(l) : nullptr;
}

long class_count(object *x, symbol *key) {
    qorclass *c = object_class(x);
    return c ? static_cast<long>(reinterpret_cast<t_ptr_int>(class_extra_lookup(c, key))) : 0;
}

bool starts_obj(symbol *s) { return s && std::strncmp(s->name, "obj:", 4) == 0; }

// The string registered under the name (one more reference), or a new one
// registered there; null when the registry refuses the name.
t_string *value_for(object *x, symbol *name) {
    if (!starts_obj(name))
        if (t_string *found = stringobj_findregistered_retain(name)) return found;
    t_string *fresh = string_new_lock("");
    if (!fresh) return nullptr;
    symbol *given = name;
    t_string *v = stringobj_register(fresh, &given);
    if (v && stringobj_namefromptr(v) == name) return v;
    if (v) freeobject(&v->ob);
    if (!starts_obj(name)) object_error(x, "string name %s is taken by an object of another kind", name->name);
    return nullptr;
}

using stringproc_fn = void (*)(object *, const char *);
using atomproc_fn = void (*)(object *, long, atom *, long);

void set_text(object *x, const char *text) {
    if (method m = zgetfn(x, vsyms().stringproc))
        qor::kernel::fn_cast<stringproc_fn>(m)(x, text);
    else
        stringobj_stringproc_default(x, text);
}

// Adds the plain text of atoms in front of or after the value's text.
long add_text(object *x, long ac, atom *av, bool front) {
    t_string *value = value_of(x);
    if (!value || list_count(ac, av) < 1) return -1;
    char *text = stringobj_atoms_totext(ac, av);
    if (!text) {
        object_error(x, "out of memory");
        return -1;
    }
    if (!text[0]) {
        sysmem_freeptr(text);
        return 0;
    }
    string_wrlock(value);
    if (front) {
        const char *old = value->text;
        const size_t a = std::strlen(text), b = old ? std::strlen(old) : 0;
        char *joined = sysmem_newptr(static_cast<long>(a + b + 1));
        if (joined) {
            std::memcpy(joined, text, a);
            if (b) std::memcpy(joined + a, old, b);
            joined[a + b] = 0;
            string_replace_nolock(value, joined);
            sysmem_freeptr(joined);
        }
    } else {
        string_append_nolock(value, text);
    }
    string_wrunlock(value);
    sysmem_freeptr(text);
    touch_and_notify(x, vsyms().length);
    return 0;
}

void clear_text(object *x) {
    if (t_string *value = value_of(x)) string_clear(value);
    touch_and_notify(x, vsyms().length);
}

}  // namespace

extern "C" {

// --- Registry ----------------------------------------------------------------------------------

t_string *stringobj_findregistered_clone(symbol *name) {
    t_string *s = stringobj_findregistered_retain(name);
    if (!s) return nullptr;
    t_string *copy = string_clone(s);
    stringobj_release(s);
    return copy;
}

// --- Text of atoms -----------------------------------------------------------------------------

char *stringobj_atoms_totext(long ac, atom *av) {
    long size = 0;
    char *text = nullptr;
    if (list_count(ac, av) > 0)
        atom_gettext(ac, av, &size, &text, ATOMTEXT_NOQUOTES | ATOMTEXT_NOESCAPE | ATOMTEXT_LINEMODE);
    if (!text) {
        text = sysmem_newptr(1);
        if (text) text[0] = 0;
    }
    return text;
}

// --- The input road ----------------------------------------------------------------------------

long stringobj_setatoms(object *x, symbol *s, long ac, atom *av, long kind) {
    ac = list_count(ac, av);
    if (!x || (ac == 0 && !s)) return -1;
    const value_symbols &sy = vsyms();
    std::vector<atom> list;
    try {
        list.reserve(static_cast<size_t>(ac) + 1);
    } catch (const std::bad_alloc &) {
        object_error(x, "out of memory for a list of %ld atoms", ac);
        return -1;
    }
    if (s) {
        atom a;
        atom_setsym(&a, s);
        list.push_back(a);
    }
    list.insert(list.end(), av, av + ac);
    for (atom &a : list) {
        const char *t = string_text(a);
        if ((a.type == ATOM_SYM && a.value.w_sym == sy.emptystring) || (t && std::strcmp(t, "emptystring") == 0))
            atom_setobj(&a, empty_string_placeholder());
    }
    if (method m = zgetfn(x, sy.atomproc))
        qor::kernel::fn_cast<atomproc_fn>(m)(x, static_cast<long>(list.size()), list.data(), kind);
    else
        stringobj_atomproc_default(x, static_cast<long>(list.size()), list.data(), kind);
    return 0;
}

void stringobj_atomproc_default(object *x, long ac, atom *av, long) {
    char *text = stringobj_atoms_totext(ac, av);
    if (!text) {
        object_error(x, "out of memory");
        return;
    }
    set_text(x, text);
    sysmem_freeptr(text);
}

void stringobj_stringproc(object *x, const char *text) {
    t_string *value = value_of(x);
    if (!value) return;
    string_replace(value, text ? text : "");
    touch_and_notify(x, vsyms().length);
    if (!through_right_inlet(x)) send_string(x);
}

void stringobj_stringproc_default(object *x, const char *text) {
    long i = proxy_getinlet(x);
    if (i < 0) i = 0;
    t_string *value = stringobj_inlet_value(x, i);
    if (!value) return;
    t_systhread_mutex m = box_mutex(x);
    if (m) systhread_mutex_lock(m);
    string_replace(value, text ? text : "");
    if (m) systhread_mutex_unlock(m);
    if (i == 0) call_bang(x);
}

void stringobj_method_unsupported(object *x, symbol *s, long, atom *) {
    object_warn(x, "doesn't understand '%s'", s ? s->name : "");
}

void stringobj_int(object *x, t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    stringobj_setatoms(x, nullptr, 1, &a, ARRAYOBJ_KIND_INT);
}

void stringobj_float(object *x, double v) {
    atom a;
    atom_setfloat(&a, v);
    stringobj_setatoms(x, nullptr, 1, &a, ARRAYOBJ_KIND_FLOAT);
}

void stringobj_list(object *x, symbol *, long ac, atom *av) {
    stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
}

void stringobj_anything(object *x, symbol *s, long ac, atom *av) {
    const bool selector = s && s->name[0];
    stringobj_setatoms(x, selector ? s : nullptr, ac, av, selector ? ARRAYOBJ_KIND_ANYTHING : ARRAYOBJ_KIND_LIST);
}

void stringobj_string(object *x, symbol *, long ac, atom *av) {
    if (list_count(ac, av) == 1 && av[0].type == ATOM_SYM)
        if (t_string *str = stringobj_findregistered_retain(av[0].value.w_sym)) {
            atom a;
            atom_setobj(&a, str);
            stringobj_setatoms(x, nullptr, 1, &a, ARRAYOBJ_KIND_STRING);
            stringobj_release(str);
            return;
        }
    stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_STRING);
}

// "dictionary" and "array" reach a class's "dictproc" or "arrayproc" with the
// named value, retained for the call.
void stringobj_dictionary(object *x, symbol *, long ac, atom *av) {
    method m = zgetfn(x, vsyms().dictproc);
    if (!m || list_count(ac, av) != 1 || av[0].type != ATOM_SYM) return;
    if (t_dictionary *d = dictobj_findregistered_retain(av[0].value.w_sym)) {
        qor::kernel::fn_cast<void (*)(object *, t_dictionary *)>(m)(x, d);
        dictobj_release(d);
    }
}

void stringobj_array(object *x, symbol *, long ac, atom *av) {
    method m = zgetfn(x, vsyms().arrayproc);
    if (!m || list_count(ac, av) != 1 || av[0].type != ATOM_SYM) return;
    if (t_atomarray *a = arrayobj_findregistered_retain(av[0].value.w_sym)) {
        qor::kernel::fn_cast<void (*)(object *, t_atomarray *)>(m)(x, a);
        arrayobj_release(a);
    }
}

void stringobj_setupclass(qorclass *c, long incount, long outcount, long flags) {
    if (!c) return;
    stringobj_support_init();
    c->flags |= kReferenceClassFlag;
    const struct {
        long bit;
        method fn;
        const char *name;
        short type;
    } inputs[] = {
        {ARRAYOBJ_NO_INT, as_method(stringobj_int), "int", ARG_LONG},
        {ARRAYOBJ_NO_FLOAT, as_method(stringobj_float), "float", ARG_FLOAT},
        {ARRAYOBJ_NO_LIST, as_method(stringobj_list), "list", ARG_ATOMS},
        {ARRAYOBJ_NO_ANYTHING, as_method(stringobj_anything), "anything", ARG_ATOMS},
        {ARRAYOBJ_NO_STRING, as_method(stringobj_string), "string", ARG_ATOMS},
        {ARRAYOBJ_NO_INLETINFO, as_method(stdinletinfo), "inletinfo", ARG_DIRECT},
    };
    for (const auto &e : inputs)
        if (!(flags & e.bit)) class_addmethod(c, e.fn, e.name, e.type, 0);
    const struct {
        long bit, unsupported;
        method fn;
        const char *name;
    } values[] = {
        {ARRAYOBJ_NO_DICTIONARY, STRINGOBJ_DICTIONARY_UNSUPPORTED, as_method(stringobj_dictionary), "dictionary"},
        {ARRAYOBJ_NO_ARRAY, STRINGOBJ_ARRAY_UNSUPPORTED, as_method(stringobj_array), "array"},
    };
    for (const auto &v : values) {
        if (flags & v.unsupported) {
            class_addmethod(c, as_method(stringobj_method_unsupported), v.name, ARG_ATOMS, 0);
            object *mo = class_getmethod_object(c, gensym(v.name));
            if (object *a = mo ? attribute_new_parse("undocumented", gensym("long"), 0, "1") : nullptr)
                object_addattr(mo, a);
        } else if (!(flags & v.bit)) {
            class_addmethod(c, v.fn, v.name, ARG_ATOMS, 0);
        }
    }
    const value_symbols &s = vsyms();
    if (incount > 0) class_extra_store(c, s.stringobj_incount, reinterpret_cast<object *>(incount));
    if (outcount > 0) class_extra_store(c, s.stringobj_outcount, reinterpret_cast<object *>(outcount));
    if (c->freefun != as_method(stringobj_freeobject)) {
        class_extra_store(c, s.stringobj_freefn, reinterpret_cast<object *>(c->freefun));
        c->freefun = as_method(stringobj_freeobject);
    }
}

void stringobj_freeobject(object *x) {
    qorclass *c = object_class(x);
    if (method own = c ? reinterpret_cast<method>(class_extra_lookup(c, vsyms().stringobj_freefn)) : nullptr)
        qor::kernel::fn_cast<void (*)(object *)>(own)(x);
    free_box_mutex(x);
}

// --- Records of string boxes -------------------------------------------------------------------

t_stringobj_inlet *stringobj_inlet_new(object *owner, long index) {
    auto *r = static_cast<t_stringobj_inlet *>(object_alloc(g_inlet_class));
    if (!r) return nullptr;
    r->owner = owner;
    r->index = index < 0 ? 0 : index;
    r->value = string_new_lock("");
    r->proxy = r->index > 0 ? proxy_new(owner, r->index, &r->slot) : nullptr;
    return r;
}

void stringobj_inlet_free(t_stringobj_inlet *r) {
    if (r->value) freeobject(&r->value->ob);
    if (r->proxy) freeobject(static_cast<object *>(r->proxy));
    r->value = nullptr;
    r->proxy = nullptr;
}

t_stringobj_outlet *stringobj_outlet_new(object *owner, long index) {
    auto *r = static_cast<t_stringobj_outlet *>(object_alloc(g_outlet_class));
    if (!r) return nullptr;
    r->owner = owner;
    r->index = index < 0 ? 0 : index;
    r->name = symbol_unique();
    t_string *s = string_new_lock("");
    r->value = s ? stringobj_register(s, &r->name) : nullptr;
    r->outlet = outlet_new(owner, "string");
    return r;
}

void stringobj_outlet_free(t_stringobj_outlet *r) {
    if (r->value) stringobj_release(r->value);
    r->value = nullptr;
}

void stringobj_support_init(void) {
    static bool done = false;
    if (done) return;
    done = true;
    const value_symbols &s = vsyms();
    g_inlet_class = class_new("stringobj_inlet", as_method(stringobj_inlet_new), as_method(stringobj_inlet_free),
                              static_cast<long>(sizeof(t_stringobj_inlet)), nullptr, ARG_DIRECT, 0);
    g_outlet_class = class_new("stringobj_outlet", as_method(stringobj_outlet_new), as_method(stringobj_outlet_free),
                               static_cast<long>(sizeof(t_stringobj_outlet)), nullptr, ARG_DIRECT, 0);
    if (g_inlet_class) class_register(s.nobox, g_inlet_class);
    if (g_outlet_class) class_register(s.nobox, g_outlet_class);
}

void stringobj_setupobject_direct(object *x, long incount, long outcount) {
    if (!x) return;
    stringobj_support_init();
    const value_symbols &s = vsyms();
    if (incount > ARRAYOBJ_MAX_INLETS) incount = ARRAYOBJ_MAX_INLETS;
    if (outcount > ARRAYOBJ_MAX_OUTLETS) outcount = ARRAYOBJ_MAX_OUTLETS;
    if (incount > 0) {
        t_linklist *l = linklist_new();
        for (long i = incount - 1; i >= 0; --i)
            if (t_stringobj_inlet *r = stringobj_inlet_new(x, i)) linklist_insertindex(l, r, 0);
        object_obex_store(x, s.stringobj_inlets, reinterpret_cast<object *>(l));
    }
    if (outcount > 0) {
        t_linklist *l = linklist_new();
        for (long i = outcount - 1; i >= 0; --i)
            if (t_stringobj_outlet *r = stringobj_outlet_new(x, i)) linklist_insertindex(l, r, 0);
        object_obex_store(x, s.stringobj_outlets, reinterpret_cast<object *>(l));
    }
    make_box_mutex(x);
}

t_string *stringobj_inlet_value(object *x, long i) {
    t_linklist *l = x ? record_list(x, vsyms().stringobj_inlets) : nullptr;
    auto *r = l && i >= 0 ? static_cast<t_stringobj_inlet *>(linklist_getindex(l, i)) : nullptr;
    return r ? r->value : nullptr;
}

t_string *stringobj_outlet_value(object *x, long i, symbol **name) {
    t_linklist *l = x ? record_list(x, vsyms().stringobj_outlets) : nullptr;
    auto *r = l && i >= 0 ? static_cast<t_stringobj_outlet *>(linklist_getindex(l, i)) : nullptr;
    if (name) *name = r ? r->name : nullptr;
    return r ? r->value : nullptr;
}

void stringobj_lock_direct(object *x, t_string **slots, long incount, long outcount) {
    if (!x) return;
    if (t_systhread_mutex m = box_mutex(x)) systhread_mutex_lock(m);
    if (!slots) return;
    for (long i = 0; i < incount && i < ARRAYOBJ_MAX_INLETS; ++i)
        if ((slots[i] = stringobj_inlet_value(x, i))) string_rdlock(slots[i]);
    for (long i = 0; i < outcount && i < ARRAYOBJ_MAX_OUTLETS; ++i)
        if ((slots[8 + i] = stringobj_outlet_value(x, i, nullptr))) string_wrlock(slots[8 + i]);
}

void stringobj_unlock(object *x, t_string **slots) {
    if (!x) return;
    if (t_systhread_mutex m = box_mutex(x)) systhread_mutex_unlock(m);
    if (!slots) return;
    const value_symbols &s = vsyms();
    const long in = class_count(x, s.stringobj_incount), out = class_count(x, s.stringobj_outcount);
    for (long i = 0; i < in && i < ARRAYOBJ_MAX_INLETS; ++i)
        if (slots[i]) string_rdunlock(slots[i]);
    for (long i = 0; i < out && i < ARRAYOBJ_MAX_OUTLETS; ++i)
        if (slots[8 + i]) string_wrunlock(slots[8 + i]);
}

// --- Character search --------------------------------------------------------------------------

long stringobj_indexof_impl(const char *text, const char *pattern, long start) {
    if (!text || !pattern || !pattern[0]) return -1;
    if (start < 0) start = 0;
    auto char_length = [](const char *p) {
        const long n = charset_utf8_char_bytelength(const_cast<char *>(p));
        return n > 0 ? n : 1;
    };
    // The byte where character `start` begins.
    const char *p = text;
    for (long k = 0; k < start; ++k) {
        if (!*p) return -1;
        const long n = char_length(p);
        for (long b = 0; b < n && *p; ++b) ++p;
    }
    for (long at = start; *p; ++at) {
        const char *t = p, *q = pattern;
        while (*t && *q) {
            const long n = char_length(t);
            if (char_length(q) != n || std::strncmp(t, q, static_cast<size_t>(n)) != 0) break;
            t += n;
            q += n;
        }
        if (!*q) return at;
        if (!*t) return -1;  // the rest of the text is shorter than the pattern
        const long n = char_length(p);
        for (long b = 0; b < n && *p; ++b) ++p;
    }
    return -1;
}

// --- The string box ----------------------------------------------------------------------------

t_qor_err stringobj_setattr_name(object *x, object *, long ac, atom *av) {
    t_stringobj *b = as_box(x);
    symbol *name = ac > 0 && av && av[0].type == ATOM_SYM && av[0].value.w_sym && av[0].value.w_sym->name[0]
                       ? av[0].value.w_sym
                       : symbol_unique();
    if (name == b->name && b->value) return 0;
    t_string *old = nullptr;
    {
        t_systhread_mutex m = box_mutex(x);
        if (m) systhread_mutex_lock(m);
        t_string *v = value_for(x, name);
        if (!v && !b->value) {
            name = symbol_unique();
            v = value_for(x, name);
        }
        if (v) {
            old = b->value;
            b->value = v;
            b->name = name;
        }
        if (m) systhread_mutex_unlock(m);
        if (!v) return -1;
    }
    if (old) stringobj_release(old);
    touch_and_notify(x, vsyms().length);
    return 0;
}

t_qor_err stringobj_getattr_length(object *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    long n = 0;
    if (t_string *v = value_of(x)) {
        string_rdlock(v);
        n = v->text ? charset_utf8_count(v->text, nullptr) : 0;
        string_rdunlock(v);
    }
    atom_setlong(*av, n);
    return 0;
}

void *stringobj_new(symbol *s, long ac, atom *av) {
    const value_symbols &sy = vsyms();
    const bool wrapper = s == sy.stringwrap;
    ac = list_count(ac, av);
    symbol *unique = symbol_unique();
    const short shown = static_cast<short>(ac > 32767 ? 32767 : ac);
    const long plain = ac > 0 ? attr_args_offset(shown, av) : 0;
    auto *b = static_cast<t_stringobj *>(object_alloc(wrapper ? g_stringwrap_class : g_string_class));
    if (!b) return nullptr;
    object *x = &b->ob;
    if (ac > plain) attr_args_process(x, shown, av);
    if (!b->value) {
        atom a;
        atom_setsym(&a, unique);
        stringobj_setattr_name(x, nullptr, 1, &a);
    }
    if (plain > 0) stringobj_setatoms(x, nullptr, plain, av, ARRAYOBJ_KIND_LIST);
    if (wrapper) return b;
    object_obex_store(x, sy.dumpout, static_cast<object *>(outlet_new(x, nullptr)));
    b->atoms_outlet = outlet_new(x, nullptr);
    b->string_outlet = outlet_new(x, "string");
    b->proxy = proxy_new(x, 1, &b->inletnum);
    return b;
}

void stringobj_free(object *x) {
    t_stringobj *b = as_box(x);
    if (b->value) stringobj_release(b->value);
    b->value = nullptr;
    if (b->proxy) freeobject(static_cast<object *>(b->proxy));
    b->proxy = nullptr;
}

void stringobj_bang(object *x) { send_string(x); }

void stringobj_atoms(object *x) {
    t_string *value = value_of(x);
    if (!value) return;
    char *text = string_copycstr(value);
    std::vector<atom> list;
    const bool ok = read_plain_atoms(
        text, [](atom *a, void *arg) { static_cast<std::vector<atom> *>(arg)->push_back(*a); }, &list);
    sysmem_freeptr(text);
    if (!ok) {
        object_error(x, "atoms: out of memory");
        return;
    }
    send_atoms(x, as_box(x)->atoms_outlet, static_cast<long>(list.size()), list.data(), "atoms");
}

void stringobj_clear(object *x) { clear_text(x); }
void stringobj_prepend(object *x, symbol *, long ac, atom *av) { add_text(x, ac, av, true); }
void stringobj_append(object *x, symbol *, long ac, atom *av) { add_text(x, ac, av, false); }

long stringobj_getvalueof(object *x, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setobj(*av, value_of(x));
    return 0;
}

long stringobj_setvalueof(object *x, long ac, atom *av) {
    if (list_count(ac, av) > 0 && atom_is(av[0], vsyms().string)) {
        t_string *value = value_of(x);
        if (!value) return -1;
        string_clone_to_existing(reinterpret_cast<t_string *>(av[0].value.w_obj), value);
        send_string(x);
        return 0;
    }
    stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    return 0;
}

long stringobj_gettext(object *x, long *size, char **text) {
    t_string *value = value_of(x);
    if (!value || !size || !text) return -1;
    return string_getvaluetext(value, size, text);
}

long stringobj_settext(object *x, const char *text) {
    t_string *value = value_of(x);
    return value ? string_setvaluetext(value, text) : -1;
}

void stringobj_assist(object *, void *, long io, long index, char *s) {
    static const char *const inlets[] = {"messages in", "set string value, messages in"};
    static const char *const outlets[] = {"string out", "atoms out", "dumpout"};
    if (!s) return;
    const char *t = io == 1 ? (index >= 0 && index < 2 ? inlets[index] : "")
                            : (index >= 0 && index < 3 ? outlets[index] : "");
    std::snprintf(s, 500, "%s", t);
}

// --- The wrapper's returning methods ---------------------------------------------------------------

t_qor_err stringwrap_get(object *x, symbol *, long, atom *, atom *rv) {
    t_string *value = value_of(x);
    t_string *copy = value ? string_clone(value) : nullptr;
    if (!copy) {
        if (rv) rv->type = ATOM_NONE;
        return -1;
    }
    if (rv)
        atom_setobj(rv, copy);
    else
        freeobject(&copy->ob);
    return 0;
}

t_qor_err stringwrap_set(object *x, symbol *, long ac, atom *av, atom *) {
    if (list_count(ac, av) < 1 || !value_of(x)) return -1;
    stringobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    return 0;
}

t_qor_err stringwrap_clear(object *x, symbol *, long, atom *, atom *) {
    clear_text(x);
    return 0;
}

t_qor_err stringwrap_prepend(object *x, symbol *, long ac, atom *av, atom *) { return add_text(x, ac, av, true); }
t_qor_err stringwrap_append(object *x, symbol *, long ac, atom *av, atom *) { return add_text(x, ac, av, false); }

t_qor_err stringwrap_stringify(object *x, symbol *, long, atom *, atom *rv) {
    t_string *value = value_of(x);
    if (!value) {
        if (rv) rv->type = ATOM_NONE;
        return -1;
    }
    t_string *result = string_new("");
    if (t_jsonwriter *w = jsonwriter_new()) {
        atom a;
        atom_setobj(&a, value);
        t_handle out = nullptr;
        if (jsonwriter_writeatom(w, &a) == 0 && jsonwriter_getoutput(w, &out) == 0 && out && *out) {
            const char *t = *out;
            size_t n = std::strlen(t);
            if (n >= 2 && t[0] == '"' && t[n - 1] == '"') string_replace_len(result, t + 1, static_cast<long>(n - 2));
        }
        freeobject(reinterpret_cast<object *>(w));
    }
    if (rv)
        atom_setobj(rv, result);
    else
        freeobject(&result->ob);
    return 0;
}

t_qor_err stringwrap_parse(object *x, symbol *, long ac, atom *av, atom *) {
    t_string *value = value_of(x);
    if (!value) return -1;
    const char *t = "\"\"";
    if (list_count(ac, av) > 0) {
        if (const char *st = string_text(av[0]))
            t = st;
        else if (av[0].type == ATOM_SYM && av[0].value.w_sym)
            t = av[0].value.w_sym->name;
    }
    atom result{};
    if (read_json_value(t, &result) != 0) {
        string_replace(value, t);
    } else if (result.type == ATOM_OBJ) {
        if (const char *decoded = string_text(result))
            string_replace(value, decoded);
        else
            string_replace(value, t);
        if (result.value.w_obj) freeobject(result.value.w_obj);
    } else if (result.type == ATOM_NONE) {
        string_replace(value, t);
    } else {
        char *plain = stringobj_atoms_totext(1, &result);
        string_replace(value, plain ? plain : "");
        sysmem_freeptr(plain);
    }
    touch_and_notify(x, vsyms().length);
    return 0;
}

long stringobj_atomex_constructor(object *) { return 1; }

void string_internals_init(void) {}

}  // extern "C"

namespace {

void add_name_and_length(qorclass *c) {
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, as_method(stringobj_setattr_name),
                                     static_cast<long>(offsetof(t_stringobj, name))));
    class_addattr(c, attr_offset_new("length", gensym("long"), 0x202, as_method(stringobj_getattr_length), nullptr,
                                     static_cast<long>(offsetof(t_stringobj, inletnum))));
}

qorclass *make_string_class() {
    qorclass *c = class_new("string", as_method(stringobj_new), as_method(stringobj_free),
                            static_cast<long>(sizeof(t_stringobj)), nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    stringobj_setupclass(c, 0, 0, STRINGOBJ_DICTIONARY_UNSUPPORTED | STRINGOBJ_ARRAY_UNSUPPORTED);
    const struct {
        method fn;
        const char *name;
        short type;
    } methods[] = {
        {as_method(stringobj_bang), "bang", ARG_NONE},
        {as_method(stringobj_atoms), "atoms", ARG_NONE},
        {as_method(stringobj_clear), "clear", ARG_NONE},
        {as_method(stringobj_prepend), "prepend", ARG_ATOMS},
        {as_method(stringobj_append), "append", ARG_ATOMS},
        {as_method(stringobj_getvalueof), "getvalueof", ARG_DIRECT},
        {as_method(stringobj_setvalueof), "setvalueof", ARG_DIRECT},
        {as_method(stringobj_stringproc), "stringproc", ARG_DIRECT},
        {as_method(object_obex_dumpout), "dumpout", ARG_DIRECT},
        {as_method(stringobj_assist), "assist", ARG_DIRECT},
        {as_method(stringobj_gettext), "gettext", ARG_DIRECT},
        {as_method(stringobj_settext), "settext", ARG_DIRECT},
    };
    for (const auto &m : methods) class_addmethod(c, m.fn, m.name, m.type, 0);
    add_name_and_length(c);
    return c;
}

qorclass *make_stringwrap_class() {
    qorclass *c = class_new("stringwrap", as_method(stringobj_new), as_method(stringobj_free),
                            static_cast<long>(sizeof(t_stringobj)), nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    stringobj_setupclass(c, 0, 0, STRINGOBJ_DICTIONARY_UNSUPPORTED | STRINGOBJ_ARRAY_UNSUPPORTED);
    c->flags |= kWrapperClassFlag;
    class_setnoinlet(c);
    const struct {
        method fn;
        const char *name;
        bool atomex;
    } returning[] = {
        {as_method(stringwrap_get), "get", true},           {as_method(stringwrap_set), "set", true},
        {as_method(stringwrap_clear), "clear", false},      {as_method(stringwrap_prepend), "prepend", true},
        {as_method(stringwrap_append), "append", true},     {as_method(stringwrap_stringify), "stringify", false},
        {as_method(stringwrap_parse), "parse", true},
    };
    for (const auto &m : returning) {
        class_addmethod(c, m.fn, m.name, ARG_ATOMSRET, 0);
        if (!m.atomex) continue;
        object *mo = class_getmethod_object(c, gensym(m.name));
        if (object *a = mo ? attribute_new_parse("atomex", gensym("long"), 0, "1") : nullptr) object_addattr(mo, a);
    }
    class_addmethod(c, as_method(stringobj_atomex_constructor), "atomex_constructor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stringobj_stringproc), "stringproc", ARG_DIRECT, 0);
    add_name_and_length(c);
    return c;
}

}  // namespace

extern "C" void stringobj_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    const value_symbols &s = vsyms();
    if (qorclass *c = make_string_class()) {
        if (class_register(s.box, c) == 0)
            g_string_class = c;
        else
            class_free(c);
    }
    if (qorclass *w = make_stringwrap_class()) {
        if (class_register(s.nobox, w) == 0)
            g_stringwrap_class = w;
        else
            class_free(w);
    }
    string_internals_init();
}
