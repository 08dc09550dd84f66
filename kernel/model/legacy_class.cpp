// The older class-definition interface. c_setup pushes an install record;
// c_new, c_addmess and the setup/addmess family of old externals fill it;
// c_install builds a registered class from it and stores the class's method
// list through the caller's class handle.
#include <cstdarg>
#include <cstring>

#include "kernel/system/externals.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "kernel/foundation/version.h"
#include "qor/qor_atoms.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_external.h"
#include "qor/qor_linklist.h"
#include "qor/qor_inlet.h"
#include "qor/qor_legacy.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_outlet.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {
namespace {

constexpr t_atom_long kGrowBy = 10;

struct t_install {
    t_handle entries;
    t_atom_long reserved;
    qorclass image;
    t_atom_long capacity;
    t_atom_long count;
    void *aliases;
    t_messlist *newentry;
    t_atom_long result;
    short path;
    t_messlist **ident;
    t_install *previous;
    t_atom_long abandon;
};

t_install *g_top = nullptr;  // the install stack; used where classes are built
short g_version = static_cast<short>(qor::kernel::kVersionCode);

t_messlist *entries_of(t_install *r) { return reinterpret_cast<t_messlist *>(*r->entries); }

// Clears what the class-image calls leave empty and queues the class
// information request in the editor targets.
void fill_image(symbol *name, method freefun, t_atom_long size, bool small, bool noinlet) {
    t_install *r = g_top;
    if (!r) return;
    qorclass &c = r->image;
    c.name = c.filename = name;
    c.freefun = freefun;
    c.size = size;
    c.smallheader = small ? 1 : 0;
    c.noinlet = noinlet ? 1 : 0;
    c.menufun = nullptr;
    c.flags = 0;
    c.reserved1 = 0;
    std::memset(&c.methodlist, 0, sizeof(qorclass) - offsetof(qorclass, methodlist));
}

// Appends one entry; types are read until the ending 0. False when the entry
// cannot be stored (no record, no room, or more than seven types).
bool append(method m, symbol *s, int first, va_list ap) {
    t_install *r = g_top;
    if (!r || !s) return false;
    char types[8] = {};
    int t = first, n = 0;
    while (t != 0) {
        if (n == 7) {
            object_error(nullptr, "%s: too many argument types", s->name);
            return false;
        }
        types[n++] = static_cast<char>(t);
        t = va_arg(ap, int);
    }
    if (r->count == r->capacity) {
        t_atom_long capacity = r->capacity + kGrowBy;
        if (sysmem_resizehandle(r->entries, static_cast<long>(capacity * sizeof(t_messlist))) != 0) {
            cpost("out of memory while creating a class");
            return false;
        }
        r->capacity = capacity;
    }
    t_messlist &e = entries_of(r)[r->count++];
    e.selector = s;
    e.fun = m;
    std::memcpy(e.argtypes, types, sizeof types);
    return true;
}

void add_entry(method m, symbol *s, int first, ...) {
    va_list ap;
    va_start(ap, first);
    append(m, s, first, ap);
    va_end(ap);
}


struct alias_record {
    symbol *name;
    alias_record *next;
};

constexpr size_t kNameChars = 512;

void add_alias(t_install *r, symbol *name) {
    if (!r || !name) return;
    auto *a = reinterpret_cast<alias_record *>(sysmem_newptr(sizeof(alias_record)));
    if (!a) {
        cpost("out of memory while creating a class");
        return;
    }
    a->name = name;
    a->next = static_cast<alias_record *>(r->aliases);
    r->aliases = a;
}

void check_alias_of(t_install *r, const char *filename, const char *classname) {
    if (!filename || !classname || std::strcmp(filename, classname) == 0) return;
    char base[kNameChars];
    external_base_name(filename, base);
    if (std::strcmp(base, classname) != 0) add_alias(r, gensym(base));
}

// Builds and registers the class the record describes, storing its method
// list through dest; null when it cannot be made.
// A class from no file that the legacy object maker ("#N") makes by name is
// a box class, made through the maker's entry (its own come after the first
// three).
void take_maker_entry(qorclass *c) {
    qorclass *maker = qor::kernel::qnew_object() ? object_class(qor::kernel::qnew_object()) : nullptr;
    if (!maker || !maker->methodlist) return;
    for (t_atom_long i = 3; i < maker->entrycount; ++i) {
        t_messlist &e = maker->methodlist[i];
        if (!e.selector) break;
        if (e.selector != c->name) continue;
        c->flags |= CLASS_FLAG_BOX;
        // The class keeps its own constructor record, now a copy of the maker's.
        if (c->newentry)
            *c->newentry = e;
        else
            c->newentry = &e;
    }
}

qorclass *build_class(t_install *r, t_messlist **dest) {
    if (!r->image.name) return nullptr;
    t_messlist *ctor = r->newentry;
    method mnew = ctor ? ctor->fun : nullptr;
    char t[8] = {};
    if (ctor) std::memcpy(t, ctor->argtypes, sizeof t);
    // A class described without a size (the empty class of newobject) still holds the header.
    t_atom_long header = r->image.smallheader ? 2 * sizeof(void *) : sizeof(object);
    if (r->image.size < header) r->image.size = header;
    qorclass *c = class_new(r->image.name->name, mnew, r->image.freefun, static_cast<long>(r->image.size), nullptr,
                            t[0], t[1], t[2], t[3], t[4], t[5], 0);
    if (!c) {
        cpost("out of memory while creating a class");
        return nullptr;
    }
    c->smallheader = r->image.smallheader;
    c->noinlet = r->image.noinlet;
    c->flags |= r->image.flags;
    if (r->image.filename) c->filename = r->image.filename;
    t_messlist *e = entries_of(r);
    for (t_atom_long i = 0; i < r->count; ++i) {
        const char *a = e[i].argtypes;
        class_addmethod(c, e[i].fun, e[i].selector->name, a[0], a[1], a[2], a[3], a[4], a[5], a[6], 0);
    }
    // A class that came from a file is a box class, named also after its file.
    class_extra_storeflags(c, gensym("filevolume"), reinterpret_cast<object *>(static_cast<intptr_t>(r->path)), 2);
    if (r->path) {
        c->flags |= CLASS_FLAG_BOX;
        if (c->filename) check_alias_of(r, c->filename->name, c->name->name);
    } else {
        take_maker_entry(c);
    }
    class_register(gensym((c->flags & CLASS_FLAG_BOX) ? "box" : "nobox"), c);
    *dest = c->methodlist;
    return c;
}

// The other names of the class: those the name table lists for its file
// (unless a box class has the name already) and the record's own aliases,
// each registered as an alias of the class.
void register_aliases(t_install *r, qorclass *c) {
    if (c->filename) {
        char base[kNameChars];
        external_base_name(c->filename->name, base);
        if (t_linklist *names = nametab_filelist(gensym(base))) {
            t_atom_long n = linklist_getsize(names);
            for (t_atom_long i = 0; i < n; ++i) {
                symbol *name = nametab_entry_name(linklist_getindex(names, static_cast<long>(i)));
                if (name && name != c->name && !class_getifloaded_casefree(gensym("box"), name)) add_alias(r, name);
            }
        }
    }
    for (auto *a = static_cast<alias_record *>(r->aliases); a; a = a->next) {
        if (a->name == c->name) continue;
        if (class_getifloaded(gensym((c->flags & CLASS_FLAG_BOX) ? "box" : "nobox"), a->name, nullptr)) continue;
        class_alias(c, a->name);
    }
}

void ask_reference_pages(void *, symbol *, short argc, atom *argv) {
    if (argc > 0 && argv) qorcore_object_refpage_get_class_info_fromclassname(atom_getsym(argv));
}

// The editor asks its reference pages about each class made through an
// install record, from the main queue's idle end.
void request_class_info(symbol *name) {
    const long flags = qor_target_flags_get();
    if (!name || !(flags & QOR_TARGET_EDITOR) || (flags & QOR_TARGET_EDITOR_NODB)) return;
    // The name travels as an argument: a deferred call's receiver must be an
    // object.
    atom a;
    atom_setsym(&a, name);
    defer_low(nullptr, as_method(ask_reference_pages), gensym("idlepriority"), 1, &a);
}

symbol *numbered(const char *prefix, short n) {
    if (n < 1 || n > 9) {
        object_error(nullptr, "inlet method out of range");
        n = 1;
    }
    char name[4] = {prefix[0], prefix[1], static_cast<char>('0' + n), 0};
    return gensym(name);
}

// The class a method list leads to through its class entry; null (after an
// error naming the caller) when the pointer is no class handle.
qorclass *class_of_handle(const t_messlist *list, const char *caller) {
    if (!list) {
        object_error(nullptr, "%s: no class", caller);
        return nullptr;
    }
    qorclass *c = class_of_entry(list[0]);
    if (!c) object_error(nullptr, "%s: %p is not a class handle", caller, static_cast<const void *>(list));
    return c;
}

void *make_from(t_messlist *list, const char *caller) {
    qorclass *c = class_of_handle(list, caller);
    if (!c) return nullptr;
    c->methodlist = list;
    return object_alloc(c);
}

// An object of the class kept through the handle's address. On the first
// call the class is declared by the setup function inside an install record
// of its own, given the flags, and installed through the address.
void *make_declared(t_messlist **handle, method setup, t_atom_long flags, const char *caller) {
    if (!handle) {
        object_error(nullptr, "%s: no class handle", caller);
        return nullptr;
    }
    if (!*handle) {
        c_setup(nullptr, nullptr, 0, nullptr);
        if (setup) setup(nullptr);
        if (g_top) g_top->image.flags |= flags;
        c_install(handle);
    }
    return make_from(*handle, caller);
}

// The class of objects made from a null handle: described with no methods,
// installed once and shared, since a handle passed by value cannot be filled
// in for the caller.
t_messlist *empty_class_handle() {
    static t_messlist *const list = [] {
        t_messlist *l = nullptr;
        c_setup(nullptr, gensym("legacy"), 0, nullptr);
        c_install(&l);
        return l;
    }();
    return list;
}

}  // namespace

void install_add_alias(symbol *name) { add_alias(g_top, name); }

bool external_being_installed(symbol **filename, short *path) {
    t_install *r = g_top;
    if (!r) return false;
    if (filename) *filename = r->image.filename;
    if (path) *path = r->path;
    return true;
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

void c_setup(t_messlist *newentry, symbol *name, short path, symbol *filename) {
    auto *r = reinterpret_cast<t_install *>(sysmem_newptrclear(sizeof(t_install)));
    if (!r) return;
    r->entries = sysmem_newhandle(static_cast<long>(kGrowBy * sizeof(t_messlist)));
    if (!r->entries) {
        sysmem_freeptr(r);
        return;
    }
    r->capacity = kGrowBy;
    r->image.name = name;
    r->image.filename = filename;
    r->newentry = newentry;
    r->path = path;
    r->previous = g_top;
    g_top = r;
}

t_atom_long c_install(t_messlist **handle) {
    t_install *r = g_top;
    if (!r) return 0;
    t_atom_long result = r->result;
    t_messlist **dest = handle ? handle : r->ident;
    qorclass *c = nullptr;
    if (!r->abandon) {
        if (dest) {
            c = build_class(r, dest);
        } else if (r->image.filename) {
            // The entry point registered its classes itself: the one named
            // after the file gets the file's aliases.
            char base[kNameChars];
            external_base_name(r->image.filename->name, base);
            c = class_getifloaded(gensym("box"), gensym(base), nullptr);
        }
        if (c) register_aliases(r, c);
    }
    g_top = r->previous;
    for (auto *a = static_cast<alias_record *>(r->aliases); a;) {
        auto *next = a->next;
        sysmem_freeptr(a);
        a = next;
    }
    sysmem_freehandle(r->entries);
    sysmem_freeptr(r);
    return result;
}

void c_new(symbol *name, method freefun, t_atom_long size, short smallheader, short noinlet) {
    fill_image(name, freefun, size, smallheader != 0, noinlet != 0);
    request_class_info(name);
}

void c_addmess(method m, symbol *selector, short type, ...) {
    va_list ap;
    va_start(ap, type);
    append(m, selector, type, ap);
    va_end(ap);
}

void c_inlet(void) {
    c_new(gensym("inlet"), as_method(::inlet_free), sizeof(t_inlet), 1, 0);
    add_entry(as_method(::inlet_bang), gensym("bang"), 0);
    add_entry(as_method(::inlet_int), gensym("int"), ARG_LONG, 0);
    add_entry(as_method(::inlet_float), gensym("float"), ARG_FLOAT, 0);
    add_entry(as_method(::inlet_fixfix), gensym("fixfix"), ARG_LONG, ARG_LONG, 0);
    add_entry(as_method(::inlet_list), gensym("list"), ARG_ATOMS, 0);
    add_entry(as_method(::inlet_anything), gensym("anything"), ARG_ATOMS, 0);
    add_entry(as_method(::inlet_checkin), gensym("checkin"), ARG_DIRECT, 0);
}

void c_outlet(void) {
    c_new(gensym("outlet"), as_method(::outlet_free), sizeof(t_outlet), 1, 0);
    add_entry(as_method(::outlet_bang), gensym("bang"), 0);
    add_entry(as_method(::outlet_int), gensym("int"), ARG_LONG, 0);
    add_entry(as_method(::outlet_float), gensym("float"), ARG_FLOAT, 0);
    add_entry(as_method(::outlet_list), gensym("list"), ARG_ATOMS, 0);
    add_entry(as_method(::outlet_anything), gensym("anything"), ARG_ATOMS, 0);
    add_entry(as_method(::outlet_setexact), gensym("setexact"), ARG_DIRECT, 0);
    add_entry(as_method(::outlet_getexact), gensym("getexact"), ARG_DIRECT, 0);
}

void c_clock(void) {
    c_new(gensym("clock"), as_method(qor::kernel::clock_dofree), sizeof(t_clock), 1, 0);
    gensym("clock_setowner")->binding = reinterpret_cast<void *>(&clock_setowner);
}

void setup(t_messlist **handle, method makefun, method freefun, t_atom_long size, method menufun, short type, ...) {
    t_install *r = g_top;
    if (!r) return;
    const char *name = r->image.name ? r->image.name->name : "";
    if (menufun) {
        object_error(nullptr, "%s: old user interface objects not supported", name);
        r->abandon = 1;
        return;
    }
    if (!r->newentry) {
        bug("extern class install: no newmess defined");
        return;
    }
    r->newentry->fun = makefun;
    std::memset(r->newentry->argtypes, 0, sizeof r->newentry->argtypes);
    va_list ap;
    va_start(ap, type);
    int t = type;
    for (int i = 0; i < 6 && t != 0; ++i) {
        r->newentry->argtypes[i] = static_cast<char>(t);
        t = va_arg(ap, int);
    }
    va_end(ap);
    r->image.freefun = freefun;
    r->image.size = size;
    r->image.flags = 0x10001;
    r->image.filename = r->image.name;
    r->ident = handle;
    r->result = 0;
    request_class_info(r->image.name);
}

void addmess(method m, const char *selector, short type, ...) {
    if (!selector) return;
    va_list ap;
    va_start(ap, type);
    append(m, gensym(selector), type, ap);
    va_end(ap);
}

void addbang(method m) { add_entry(m, gensym("bang"), 0); }
void addint(method m) { add_entry(m, gensym("int"), ARG_LONG, 0); }
void addfloat(method m) { add_entry(m, gensym("float"), ARG_FLOAT, 0); }
void addinx(method m, short n) { add_entry(m, numbered("in", n), ARG_LONG, 0); }
void addftx(method m, short n) { add_entry(m, numbered("ft", n), ARG_FLOAT, 0); }

void check_alias(const char *filename, const char *classname) { check_alias_of(g_top, filename, classname); }

void alias(const char *name) {
    if (name) add_alias(g_top, gensym(name));
}

void class_setname(const char *classname, const char *filename) {
    if (!g_top) return;
    if (classname) g_top->image.name = gensym(classname);
    if (filename) g_top->image.filename = gensym(filename);
}

void class_noinlet(t_messlist **handle) {
    if (!handle) {
        object_error(nullptr, "class_noinlet: no class handle");
        return;
    }
    if (*handle) {
        if (qorclass *c = class_of_handle(*handle, "class_noinlet")) c->noinlet = 1;
        return;
    }
    // Not installed yet: the class being defined is the one whose install
    // record keeps this handle's address for c_install.
    for (t_install *r = g_top; r; r = r->previous) {
        if (r->ident == handle) {
            r->image.noinlet = 1;
            return;
        }
    }
    object_error(nullptr, "class_noinlet: no class is defined for this handle");
}

void *newobject(void *handle) {
    auto *list = static_cast<t_messlist *>(handle);
    return make_from(list ? list : empty_class_handle(), "newobject");
}

void *c_newobject(void *handle) { return make_from(static_cast<t_messlist *>(handle), "c_newobject"); }

void *obj_new(t_messlist **handle, method setup) { return make_declared(handle, setup, 0, "obj_new"); }

void *box_obj_new(t_messlist **handle, method init) {
    return make_declared(handle, init, CLASS_FLAG_BOX, "box_obj_new");
}

void *newinstance(symbol *selector, short argc, atom *argv) {
    object *maker = qnew_object();
    if (!maker || !selector) return nullptr;
    return typedmess(maker, selector, argc, argv);
}

void *bangout(void *owner) { return outlet_new(owner, "bang"); }
void *floatout(void *owner) { return outlet_new(owner, "float"); }
void *listout(void *owner) { return outlet_new(owner, "list"); }

short qorversion(void) { return g_version; }
void qorversion_set(long code) { g_version = static_cast<short>(code & 0xffff); }


}  // extern "C"
