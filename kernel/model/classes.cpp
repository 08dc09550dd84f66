// Classes: the class record, its method list and method table, the extra
// table, and the name spaces classes are registered in.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>

#include "kernel/system/class_properties.h"
#include "kernel/containers/containers.h"
#include "kernel/system/externals.h"
#include "kernel/model/attributes.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor_attr.h"
#include "qor/qor_class.h"
#include "qor/qor_external.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

constexpr long kMethodTableSlots = 101;
constexpr long kClassTableSlots = 59;

// The suffix of external files, stripped from class names looked up by file name.

struct method_object {
    object ob;
    t_messlist entry;
};

qorclass *g_method_object_class = nullptr;

struct class_symbols {
    symbol *sticky_method, *long_, *style, *parentstyle, *stylenames, *file, *rgba, *alias, *dynamiccolor_default,
        *getname, *usercanget, *legacydefaults, *legacydefault, *legacyexception, *legacydefault_attributes;
};

const class_symbols &msyms() {
    static const class_symbols s{gensym("sticky_method"), gensym("long"),  gensym("style"),
                                 gensym("parentstyle"),   gensym("stylenames"), gensym("file"),
                                 gensym("rgba"),          gensym("alias"), gensym("dynamiccolor_default"),
                                 gensym("getname"),       gensym("usercanget"), gensym("legacydefaults"),
                                 gensym("legacydefault"), gensym("legacyexception"),
                                 gensym("legacydefault_attributes")};
    return s;
}

void set_class_entry(t_messlist *e, qorclass *c) {
    e->selector = reinterpret_cast<symbol *>(c);
    e->fun = nullptr;
    uint64_t tag = QOR_CLASS_ENTRY_TAG;
    std::memcpy(e->argtypes, &tag, sizeof tag);
}

// Reads type codes until a 0: six are kept; a seventh is kept with a complaint.
void read_types(t_messlist *e, va_list ap) {
    std::memset(e->argtypes, 0, sizeof e->argtypes);
    for (int i = 0; i < 7; ++i) {
        int t = va_arg(ap, int);
        if (t == 0) return;
        e->argtypes[i] = static_cast<char>(t);
        if (i == 6) {
            bug("class_addmethod: too many args!");
            return;
        }
    }
}

void init_entry(t_messlist *e, method m, const char *selector, va_list ap) {
    e->selector = gensym(selector ? selector : "");
    e->fun = m;
    read_types(e, ap);
}

t_messlist *find_in_list(qorclass *c, symbol *selector) {
    for (t_messlist *e = c->methodlist; e->selector; ++e)
        if (e->selector == selector) return e;
    return nullptr;
}

t_hashtab *method_table_of(qorclass *c) {
    if (c->methodtable) return c->methodtable;
    return static_cast<t_hashtab *>(class_extra_lookup(c, syms().methods));
}

// The entry for a selector, by the method table from the threshold on.
t_messlist *find_entry(qorclass *c, symbol *selector) {
    if (class_searches_table(c)) {
        object *mo = nullptr;
        hashtab_lookup(c->methodtable, selector, &mo);
        return mo ? &reinterpret_cast<method_object *>(mo)->entry : nullptr;
    }
    return find_in_list(c, selector);
}

// A method list that instances may still point into is kept, chained through
// the unused function word of its class entry.
void retire_list(qorclass *c, t_messlist *old) {
    if (std::atomic_ref<t_atom_long>(c->instantiated).load(std::memory_order_relaxed)) {
        old[0].fun = reinterpret_cast<method>(c->retired_lists);
        c->retired_lists = old;
    } else {
        sysmem_freeptr(old);
    }
}

void free_retired(qorclass *c) {
    auto *l = static_cast<t_messlist *>(c->retired_lists);
    while (l) {
        auto *next = reinterpret_cast<t_messlist *>(l[0].fun);
        sysmem_freeptr(l);
        l = next;
    }
    c->retired_lists = nullptr;
}

// Adds an entry at the end of the method list. The list keeps cleared room
// for more entries (it doubles when full), so that a class's set-up adding
// hundreds of methods does not copy its list each time. Once the class has an
// instance or a copy, which may point into the list, an entry goes into a
// new list instead and the old one is kept (retire_list).
bool append_entry(qorclass *c, const t_messlist &e) {
    const t_atom_long n = c->entrycount;
    const auto room = static_cast<t_atom_long>(sysmem_ptrsize(c->methodlist) / sizeof(t_messlist));
    if (n < room && !std::atomic_ref<t_atom_long>(c->instantiated).load(std::memory_order_relaxed)) {
        c->methodlist[n - 1] = e;  // where the end marker was; the cleared entry after it ends the list now
        c->entrycount = n + 1;
        return true;
    }
    const t_atom_long grown = n + 1 > 2 * n ? n + 1 : 2 * n;
    auto *list = reinterpret_cast<t_messlist *>(sysmem_newptrclear(static_cast<unsigned long>(grown) * sizeof(t_messlist)));
    if (!list) return false;
    std::memcpy(list, c->methodlist, static_cast<size_t>(n) * sizeof(t_messlist));
    list[n - 1] = e;  // where the end marker was; the new end marker is zeroed
    t_messlist *old = c->methodlist;
    c->methodlist = list;
    c->entrycount = n + 1;
    retire_list(c, old);
    return true;
}

t_hashtab *ensure_method_table(qorclass *c) {
    if (t_hashtab *t = method_table_of(c)) return t;
    t_hashtab *t = hashtab_new(kMethodTableSlots);
    if (!t) return nullptr;
    // Read-only from the start, like the attribute table: see class_extra_storeflags.
    hashtab_readonly(t, 1);
    if (class_extra_storeflags(c, syms().methods, &t->ob, 0) != 0) {
        freeobject(&t->ob);
        return nullptr;
    }
    // The entries that class_new put in the list are filed too, so that the
    // table answers every selector the list does.
    for (t_messlist *e = c->methodlist + 1; e->selector; ++e) {
        if (hashtab_hasentry(t, e->selector)) continue;
        if (object *mo = method_object_new_messlist(e)) hashtab_store(t, e->selector, mo);
    }
    return t;
}

std::atomic<t_atom_long> g_methods_epoch{0};

long addmethod(qorclass *c, method m, const char *selector, va_list ap) {
    if (!c) return -2;
    g_methods_epoch.fetch_add(1, std::memory_order_acq_rel);
    t_messlist e;
    init_entry(&e, m, selector, ap);
    t_hashtab *table = method_table_of(c);
    if (!(c->flags & CLASS_FLAG_METHODTABLE_ONLY)) {
        if (table && hashtab_hasentry(table, e.selector)) {
            if (t_messlist *old = find_in_list(c, e.selector)) *old = e;
        } else if (!append_entry(c, e)) {
            return 0;
        }
    }
    object *mo = method_object_new_messlist(&e);
    if (!mo) return 0;
    // Attribute-attributes that the class's set-up has made sticky go onto
    // every method added meanwhile.
    if (auto *sticky = static_cast<t_hashtab *>(class_extra_lookup(c, msyms().sticky_method)))
        clone_attribute_table(sticky, mo);
    object *before = nullptr;
    if (table && c->superclass) hashtab_lookup(table, e.selector, &before);
    if (before) {
        // A subclass replaces an inherited method: it keeps what the old one
        // carried and is marked as overriding it.
        clone_instance_attributes(before, mo);
        object_addattr(mo, attribute_new_long("overridden", msyms().long_, 0, 1));
    }
    if (!table) table = ensure_method_table(c);
    if (!table) {
        freeobject(mo);
        return 0;
    }
    hashtab_store(table, e.selector, mo);
    return 0;
}

qorclass *copy_record(qorclass *c) {
    auto *copy = reinterpret_cast<qorclass *>(sysmem_newptr(sizeof(qorclass)));
    if (!copy) return nullptr;
    *copy = *c;
    copy->retired_lists = nullptr;
    copy->reserved1 = 0;
    // The copy shares the method list: it must outlive every later growth.
    std::atomic_ref<t_atom_long>(c->instantiated).store(1, std::memory_order_relaxed);
    copy->instantiated = 1;
    return copy;
}

// The symbol for name without the external suffix, or null when it has none.
symbol *strip_external_suffix(symbol *name) {
    char text[512];
    qor::kernel::external_base_name(name->name, text);
    return std::strcmp(text, name->name) != 0 ? gensym(text) : nullptr;
}

// The value of an attribute's attribute-attribute when it is one symbol.
symbol *attr_attr_symbol(object *attr, symbol *name) {
    if (!object_attr_get(attr, name)) return nullptr;
    // Read into a buffer of its own first: registering a class reads the
    // style of each of its attributes, and most hold one symbol.
    atom held[4];
    long ac = 4;
    atom *av = held;
    const long err = object_attr_getvalueof(attr, name, &ac, &av);
    symbol *result = nullptr;
    if (err == 0 && ac > 0 && av && av[0].type == ATOM_SYM) result = av[0].value.w_sym;
    if (av && av != held) sysmem_freeptr(av);
    if (err == 0) return result;
    // Longer than the buffer: read whole.
    ac = 0;
    av = nullptr;
    if (object_attr_getvalueof(attr, name, &ac, &av) == 0 && ac > 0 && av && av[0].type == ATOM_SYM)
        result = av[0].value.w_sym;
    if (av) sysmem_freeptr(av);
    return result;
}

// Box classes: their style attributes are listed under "stylenames", the
// attribute whose style names a file under "file", and colour attributes are
// given their dynamic colours.
// Calls fn(name, attribute) for each attribute object of the class, in key
// order, until it answers false.
template <class F>
void each_class_attribute(qorclass *c, F &&fn) {
    // Each value is read when its turn comes: an earlier step may have given
    // the class a copy of its own of a shared attribute.
    for (symbol *key : hashtab_keys_held(c->attributes)) {
        object *attr = nullptr;
        hashtab_lookup(c->attributes, key, &attr);
        if (could_be_object(attr) && !fn(key, attr)) break;
    }
}

// A box class with a table of legacy defaults lists, once, the attributes
// whose legacy default marks a box dictionary as one that set it (those
// with a "legacydefault" that is not an exception): each box of a legacy
// document asks it of every entry of its dictionary.
void list_legacy_default_attributes(qorclass *c) {
    const class_symbols &m = msyms();
    if (!class_extra_lookup(c, m.legacydefaults)) return;
    t_hashtab *list = nullptr;
    each_class_attribute(c, [&](symbol *name, object *attr) {
        if (!object_attr_get(attr, m.legacydefault) || object_attr_getlong(attr, m.legacyexception)) return true;
        if (!list && (list = hashtab_new(kClassTableSlots)) &&
            class_extra_store(c, m.legacydefault_attributes, &list->ob) != 0) {
            freeobject(&list->ob);
            list = nullptr;
        }
        if (list) hashtab_storelong(list, name, 1);
        return list != nullptr;
    });
}

void scan_style_attributes(qorclass *c) {
    const class_symbols &m = msyms();
    each_class_attribute(c, [&](symbol *name, object *attr) {
        symbol *style = attr_attr_symbol(attr, m.style);
        if (!style) return true;
        if (name != m.style && name != m.parentstyle && qorcore_attribute_isstyleattr(attr)) {
            auto *list = static_cast<t_hashtab *>(class_extra_lookup(c, m.stylenames));
            if (!list && (list = hashtab_new(kClassTableSlots)) &&
                class_extra_store(c, m.stylenames, &list->ob) != 0) {
                freeobject(&list->ob);
                list = nullptr;
            }
            if (list) hashtab_storelong(list, name, 1);
        }
        const char *text = style->name;
        const char *found = std::strstr(text, "file");
        if (found && found[4] == 0) {
            class_extra_storeflags(c, m.file, reinterpret_cast<object *>(name), OWNFLAG_DATA);
            return false;
        }
        if (style == m.rgba) {
            bool alias = object_attr_get(attr, m.alias), dynamic = object_attr_get(attr, m.dynamiccolor_default);
            // A shared attribute made ready by another class still needs this class's own marks.
            if (!alias && (!dynamic || qor::kernel::class_attr_shared(c, name)))
                qorcore_class_attr_dynamiccolor_flags(c, name->name);
            else if (alias && dynamic)
                object_deleteattr(attr, m.dynamiccolor_default);
        }
        return true;
    });
}

// --- The method object class -----------------------------------------------------

qorclass *method_object_class() {
    if (g_method_object_class) return g_method_object_class;
    qorclass *c = class_new("method_object", as_method(method_object_new_messlist), nullptr,
                            sizeof(method_object), nullptr, ARG_DIRECT, 0);
    if (!c) return nullptr;
    g_method_object_class = c;  // before its methods, which are method objects themselves
    class_addmethod(c, as_method(object_clone_generic), "object_clone", ARG_DIRECT, 0);
    class_addmethod(c, as_method(method_object_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(method_object_setname), "setname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(method_object_getmesslist), "getmesslist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(method_object_setmesslist), "setmesslist", ARG_DIRECT, 0);
    return c;
}

}  // namespace

extern "C" {

void *method_false(void *, ...) { return nullptr; }

// --- Making and registering ---------------------------------------------------------

qorclass *class_new(const char *name, method mnew, method mfree, long size, method mmenu, short type, ...) {
    auto *c = reinterpret_cast<qorclass *>(sysmem_newptrclear(sizeof(qorclass)));
    if (!c) return nullptr;
    c->name = gensym(name ? name : "");
    c->filename = c->name;
    c->freefun = mfree;
    c->size = size;
    c->menufun = mmenu;

    auto *ctor = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    auto *list = reinterpret_cast<t_messlist *>(sysmem_newptrclear(3 * sizeof(t_messlist)));
    if (!ctor || !list) {
        object_post(nullptr, "class_new: could not allocate messlist handle");
        sysmem_freeptr(ctor);
        sysmem_freeptr(list);
        sysmem_freeptr(c);
        return nullptr;
    }
    ctor->selector = c->name;
    ctor->fun = mnew;
    va_list ap;
    va_start(ap, type);
    short t = type;
    for (int i = 0; i < 6 && t != 0; ++i) {
        ctor->argtypes[i] = static_cast<char>(t);
        if (t == ARG_ATOMS || t == ARG_DIRECT || t == ARG_ATOMSRET) break;
        if (i < 5) t = static_cast<short>(va_arg(ap, int));
    }
    va_end(ap);
    c->newentry = ctor;

    set_class_entry(&list[0], c);
    list[1].selector = syms().classname;
    list[1].fun = as_method(object_classname);
    list[1].argtypes[0] = ARG_DIRECT;
    c->methodlist = list;
    c->entrycount = 3;
    return c;
}

long class_free(qorclass *c) {
    if (!c) return -2;
    sysmem_freeptr(c->methodlist);
    free_retired(c);
    if (is_object(c->attributes)) freeobject(&c->attributes->ob);
    if (is_object(c->extra)) freeobject(&c->extra->ob);
    // Only a class that was never registered is freed: nothing else shares
    // its constructor entry.
    sysmem_freeptr(c->newentry);
    sysmem_freeptr(c);
    return 0;
}

long class_addmethod(qorclass *c, method m, const char *name, ...) {
    va_list ap;
    va_start(ap, name);
    long r = addmethod(c, m, name, ap);
    va_end(ap);
    return r;
}

long class_replacemethod(qorclass *c, method m, const char *name, ...) {
    if (!c) return -2;
    t_atom_long saved = c->flags;
    c->flags &= ~CLASS_FLAG_METHODTABLE_ONLY;
    va_list ap;
    va_start(ap, name);
    long r = addmethod(c, m, name, ap);
    va_end(ap);
    c->flags = saved;
    return r;
}

void messlist_init(t_messlist *entry, method m, const char *selector, ...) {
    if (!entry) return;
    va_list ap;
    va_start(ap, selector);
    init_entry(entry, m, selector, ap);
    va_end(ap);
}

object *method_object_new_messlist(t_messlist *entry) {
    qorclass *c = method_object_class();
    if (!c) return nullptr;
    auto *mo = static_cast<method_object *>(object_alloc(c));
    if (!mo) return nullptr;
    if (entry) mo->entry = *entry;
    return &mo->ob;
}

t_messlist *method_object_getmesslist(object *mo) {
    return is_object(mo) ? &reinterpret_cast<method_object *>(mo)->entry : nullptr;
}

void method_object_initclass(void) {
    qorclass *c = method_object_class();
    if (c && !class_getifloaded(syms().nobox, c->name, nullptr)) class_register(syms().nobox, c);
}

void run_class_registration(qorclass *c) {
    if (c && c->name) run_class_registration_with_name(c, c->name->name);
}

long class_register(symbol *name_space, qorclass *c) {
    if (!c) return -2;
    if (!class_namespace_table()) return -1;
    const model_symbols &s = syms();
    if (!name_space) name_space = s.nobox;
    bool box = name_space == s.box;

    if (box) {
        method get = class_method(c, s.getvalueof), set = class_method(c, s.setvalueof);
        auto no = as_method(method_false);
        if (get != no && set != no && !(c->attributes && hashtab_hasentry(c->attributes, s.parameter_enable))) {
            c->flags |= CLASS_FLAG_PARAMETER;
            qorcore_class_parameter_init(c);
        }
        // Constructor types declared for this name on the legacy loader's class.
        if (object *q = qnew_object()) {
            qorclass *qc = class_of_valid(q);
            t_messlist *e = qc ? find_entry(qc, c->name) : nullptr;
            if (e && c->newentry) {
                for (int i = 0; i < 6; ++i) {
                    c->newentry->argtypes[i] = e->argtypes[i];
                    if (!e->argtypes[i]) break;
                }
            }
        }
    }
    if (c->attributes) {
        hashtab_readonly(c->attributes, 1);
        readonly_entries_recursive(c->attributes);
        qorcore_class_buildprototype(c);
        if (box) {
            scan_style_attributes(c);
            list_legacy_default_attributes(c);
        }
    }
    if (c->extra) {
        hashtab_readonly(c->extra, 1);
        object *methods = nullptr;
        if (hashtab_lookup(c->extra, s.methods, &methods) == 0 && methods) {
            auto *table = reinterpret_cast<t_hashtab *>(methods);
            hashtab_readonly(table, 1);
            readonly_entries_recursive(table);
            c->methodtable = table;
        }
    }
    if (!box) return class_doregister(name_space, c);
    c->flags |= CLASS_FLAG_BOX;
    class_addmethod(c, as_method(object_sendbox), "sendbox", ARG_ATOMS, 0);
    box_class_register(c);
    class_ref_loader_add(c->name);
    return 0;
}

long box_class_register(qorclass *c) {
    if (!c) return -2;
    symbol *file = nullptr;
    short path = 0;
    if (external_being_installed(&file, &path)) {
        if (file) {
            symbol *bare = strip_external_suffix(file);
            c->filename = bare ? bare : file;
        }
        class_setpath(c, path);
    }
    return class_doregister(syms().box, c);
}

long class_doregister(symbol *name_space, qorclass *c) {
    if (!c) return -2;
    if (!name_space) name_space = syms().nobox;
    if (kernel_debug()) {
        post("registering class %s in %s", c->name ? c->name->name : "", name_space->name);
        hashtab_print(c->attributes);
    }
    t_hashtab *space = class_namespace_fromsym(name_space);
    if (!space) return -1;
    object *present = nullptr;
    hashtab_lookup(space, c->name, &present);
    if (present) return -3;
    hashtab_store(space, c->name, reinterpret_cast<object *>(c));
    if (!(c->flags & CLASS_FLAG_ALIAS)) {
        symbol *old = nullptr;
        if (c->extra && hashtab_lookupsym(c->extra, syms().namespace_, &old) == 0) {
            object_post(nullptr, "warning duplicate class registration for %s (was %s, registering %s)", c->name->name,
                        old ? old->name : "", name_space->name);
            hashtab_chuckkey(c->extra, syms().namespace_);
        }
        class_extra_storeflags(c, syms().namespace_, reinterpret_cast<object *>(name_space), OWNFLAG_DATA);
        symbol *file = nullptr;
        short path = 0;
        if (external_being_installed(&file, &path) && path != 0) class_setpath(c, path);
    }
    return 0;
}

long class_alias(qorclass *c, symbol *alias) {
    if (!c || !alias) return -1;
    qorclass *copy = copy_record(c);
    if (!copy) return -1;
    copy->name = alias;
    copy->flags |= CLASS_FLAG_ALIAS;
    long r = class_doregister((c->flags & CLASS_FLAG_BOX) ? syms().box : syms().nobox, copy);
    if (r != 0) sysmem_freeptr(copy);  // filed nowhere: nothing else refers to the record
    return r;
}

long class_copy(symbol *src_space, symbol *src_name, symbol *dst_space, symbol *dst_name) {
    if (!src_name) return -1;
    qorclass *c = class_findbyname(src_space, src_name, nullptr);
    if (!c) return -1;
    qorclass *copy = copy_record(c);
    if (!copy) return -1;
    copy->flags &= ~CLASS_FLAG_BOX;
    copy->flags |= CLASS_FLAG_ALIAS;
    copy->name = dst_name ? dst_name : src_name;
    long r = class_register(dst_space ? dst_space : src_space, copy);
    if (r != 0) {
        sysmem_freeptr(copy);  // filed nowhere: nothing else refers to the record
        return r;
    }
    if (c->flags & CLASS_FLAG_BOX) copy->flags |= CLASS_FLAG_BOX;
    return r;
}

// --- Finding --------------------------------------------------------------------------

t_hashtab *class_namespace_fromsym(symbol *name_space) {
    t_hashtab *all = class_namespace_table();
    if (!all || !name_space) return nullptr;
    // The two name spaces that every box's class lookups ask for, remembered
    // once found: a name space's table stays for the rest of the process.
    static std::atomic<t_hashtab *> box_space{nullptr}, nobox_space{nullptr};
    std::atomic<t_hashtab *> *known =
        name_space == syms().box ? &box_space : name_space == syms().nobox ? &nobox_space : nullptr;
    if (known)
        if (t_hashtab *t = known->load(std::memory_order_acquire)) return t;
    object *space = nullptr;
    if (hashtab_lookup(all, name_space, &space) == 0 && space) {
        if (known) known->store(reinterpret_cast<t_hashtab *>(space), std::memory_order_release);
        return reinterpret_cast<t_hashtab *>(space);
    }
    t_hashtab *t = hashtab_new(kClassTableSlots);
    if (!t) return nullptr;
    hashtab_store(all, name_space, &t->ob);
    return t;
}

qorclass *class_getifloaded(symbol *name_space, symbol *classname, void *) {
    if (!classname) return nullptr;
    t_hashtab *space = class_namespace_fromsym(name_space ? name_space : syms().nobox);
    if (!space) return nullptr;
    object *c = nullptr;
    if (hashtab_lookup(space, classname, &c) == 0 && c) return reinterpret_cast<qorclass *>(c);
    if (symbol *bare = strip_external_suffix(classname))
        if (hashtab_lookup(space, bare, &c) == 0 && c) return reinterpret_cast<qorclass *>(c);
    return nullptr;
}

qorclass *class_findbyname(symbol *name_space, symbol *classname, void *unused) {
    if (!classname) return nullptr;
    if (qorclass *c = class_getifloaded(name_space, classname, unused)) return c;
    if (class_should_check_externals(name_space, classname) && class_load(classname, nullptr, nullptr) == 0)
        return class_getifloaded(name_space, classname, unused);
    return nullptr;
}

symbol *class_namespace(qorclass *c) {
    symbol *s = nullptr;
    if (c && c->extra && hashtab_lookupsym(c->extra, syms().namespace_, &s) == 0 && s) return s;
    return syms().empty;
}

long class_namespace_getclassnames(symbol *name_space, long *count, symbol ***names) {
    return hashtab_getkeys(class_namespace_fromsym(name_space ? name_space : syms().nobox), count, names);
}

symbol *class_nameget(qorclass *c) { return c ? c->name : nullptr; }

long class_symcompare_casefree(qorclass **c, symbol *s) {
    if (!c || !*c || !(*c)->name || !s) return 0;
    return strcasecmp((*c)->name->name, s->name) == 0 ? 1 : 0;
}

// --- Methods -----------------------------------------------------------------------------

method class_method(qorclass *c, symbol *selector) {
    auto no = as_method(method_false);
    if (!c || !c->methodlist) return no;
    if (selector == syms().free) return as_method(object_free);
    t_messlist *e = find_entry(c, selector);
    return e ? e->fun : no;
}

t_messlist *class_mess(qorclass *c, symbol *selector) {
    if (!c || !c->methodlist) return nonmethod_entry();
    if (selector == syms().free) return free_entry();
    return find_entry(c, selector);
}

t_messlist *class_fastmess(qorclass *c, symbol *selector) { return find_entry(c, selector); }

object *class_getmethod_object(qorclass *c, symbol *selector) {
    if (!c) return nullptr;
    t_hashtab *t = method_table_of(c);
    object *mo = nullptr;
    if (t) hashtab_lookup(t, selector, &mo);
    return mo;
}

// --- The extra table and other per-class records -------------------------------------------

void *class_extra_lookup(qorclass *c, symbol *key) {
    if (!c || !c->extra) return nullptr;
    object *v = nullptr;
    hashtab_lookup(c->extra, key, &v);
    return v;
}

long class_extra_storeflags(qorclass *c, symbol *key, object *value, long flags) {
    if (!c || !key) return -2;
    if (!c->extra) {
        if (!(c->extra = hashtab_new(kClassTableSlots))) return -1;
        // Until the class is registered only the code that builds it uses its
        // tables, and registration makes them read-only for good: made so at
        // once, their slot lists take no mutex (there is one for every method
        // of every class of a start-up).
        hashtab_readonly(c->extra, 1);
    }
    hashtab_storeflags(c->extra, key, value, flags);
    return 0;
}

long class_extra_store(qorclass *c, symbol *key, object *value) { return class_extra_storeflags(c, key, value, 0); }

long class_setpath(qorclass *c, short path) {
    if (!c) return -1;
    return class_extra_storeflags(c, syms().filevolume, reinterpret_cast<object *>(static_cast<t_atom_long>(path)),
                                  OWNFLAG_DATA);
}

void class_obexoffset_set(qorclass *c, long offset) {
    if (c) c->obexoffset = offset;
}

long class_obexoffset_get(qorclass *c) { return c ? static_cast<long>(c->obexoffset) : 0; }

long class_sticky(qorclass *c, symbol *kind, symbol *name, object *o) {
    if (!c || !kind || !name) return -1;
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, kind));
    if (!table) {
        if (!(table = hashtab_new(kClassTableSlots))) return -1;
        hashtab_readonly(table, 1);
        if (class_extra_store(c, kind, &table->ob) != 0) {
            freeobject(&table->ob);
            return -1;
        }
    }
    return hashtab_store(table, name, o) == 0 ? 0 : -1;
}

long class_sticky_clear(qorclass *c, symbol *kind, symbol *name) {
    if (!c || !kind || !c->extra) return -1;
    static symbol *const all = gensym("all");
    if (!name || name == all) return hashtab_delete(c->extra, kind) == 0 ? 0 : -1;
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, kind));
    if (!table) return -1;
    return hashtab_delete(table, name) == 0 ? 0 : -1;
}

long class_addadornment(qorclass *c, object *o) {
    if (!c || !o) return -2;
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, syms().adornments));
    if (!table) {
        if (!(table = hashtab_new(kClassTableSlots))) return -2;
        if (class_extra_store(c, syms().adornments, &table->ob) != 0) {
            freeobject(&table->ob);
            return -2;
        }
    }
    symbol *key = syms().empty;
    if (qorclass *oc = checked_class_of(o)) key = oc->name;
    hashtab_store(table, key, o);
    return 0;
}

object *class_adornment_get(qorclass *c, symbol *classname) {
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, syms().adornments));
    object *o = nullptr;
    if (table) hashtab_lookup(table, classname, &o);
    return o;
}

long class_dumpout_wrap(qorclass *c) {
    if (!c || !c->attributes) return -1;
    const class_symbols &m = msyms();
    each_class_attribute(c, [&](symbol *, object *attr) {
        auto *name = static_cast<symbol *>(object_method(attr, m.getname));
        if (!name || !object_method(attr, m.usercanget)) return true;
        std::string selector = std::string("get") + name->name;
        class_addmethod(c, as_method(object_attr_dumpout), selector.c_str(), ARG_ATOMS, 0);
        return true;
    });
    return 0;
}

}  // extern "C"

namespace qor::kernel {

t_atom_long class_methods_epoch() { return g_methods_epoch.load(std::memory_order_acquire); }

}  // namespace qor::kernel
