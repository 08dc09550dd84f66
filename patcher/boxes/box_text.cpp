// Boxes from typed text, the default values a class gives new box
// dictionaries, and patcher attributes set from a subpatcher box's arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formats/dictionary.h"
#include "kernel/containers/containers.h"
#include "kernel/foundation/premade_symbols.h"
#include "kernel/model/attributes.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_boxtext.h"

using namespace qor::patcher;

namespace {

struct boxtext_symbols {
    symbol *box, *newobject, *pound_P, *getoverriddenprototype, *legacydefault, *def, *defaultname, *patcherattr,
        *qorclass, *dictionary, *atomarray;
};

const boxtext_symbols &tsyms() {
    static const boxtext_symbols s{gensym("box"),          gensym("newobject"),  gensym("#P"),
                                   gensym("getoverriddenprototype"),            gensym("legacydefault"),
                                   gensym("default"),      gensym("defaultname"), gensym("@patcherattr"),
                                   gensym("qorclass"),     gensym("dictionary"), gensym("atomarray")};
    return s;
}

// The attribute text of typed text. Text beginning with "newobj" already is
// box attributes; anything else becomes the quoted text of an object box.
// The text is taken whole, however long it is.
std::string attribute_text(const char *text) {
    if (std::strncmp(text, "newobj", 6) == 0) return std::string("@qorclass ") + text;
    std::string out = "@qorclass newobj @text \"";
    out.reserve(out.size() + std::strlen(text) + 8);
    append_quoted_text(out, text);
    out += '"';
    return out;
}

// The atoms of an attribute-attribute of the attribute (the caller frees them).
bool attr_attr_atoms(object *attr, symbol *name, long *ac, atom **av) {
    *ac = 0;
    *av = nullptr;
    if (!qor::kernel::could_be_object(attr) || !object_attr_get(attr, name)) return false;
    if (object_attr_getvalueof(attr, name, ac, av) != 0 || *ac < 1 || !*av) {
        if (*av) sysmem_freeptr(*av);
        *ac = 0;
        *av = nullptr;
        return false;
    }
    return true;
}

// Stores a clone of the object under key; a null object, with a console line,
// when it cannot be cloned (the key is still taken, so no other default
// stands in for it).
void store_clone(t_dictionary *d, symbol *key, object *o) {
    auto *clone = static_cast<object *>(object_clone(o));
    if (!clone) {
        symbol *cls = object_classname(o);
        object_error(nullptr, "dictionary_copyunique_defaults_cb: non-clonable entity for key %s; class is %s",
                     key->name, cls ? cls->name : "<NULL>");
        atom none;
        atom_setobj(&none, nullptr);
        dictionary_appendatom(d, key, &none);
        return;
    }
    symbol *cls = object_classname(clone);
    if (cls == tsyms().dictionary)
        dictionary_appenddictionary(d, key, clone);
    else if (cls == tsyms().atomarray)
        dictionary_appendatomarray(d, key, clone);
    else
        dictionary_appendobject(d, key, clone);
}

// One attribute's default, appended to the class's prototype.
void class_attr_prototype_cb(object *attr, qorclass *c, t_dictionary *proto) {
    symbol *name = reinterpret_cast<qor::kernel::attr_common *>(attr)->name;
    long ac = 0;
    atom *av = nullptr;
    // One atom is kept as itself, several as a list.
    const auto append = [&] {
        if (!proto || !name) return;
        if (ac == 1)
            dictionary_appendatom(proto, name, av);
        else
            dictionary_appendatoms(proto, name, ac, av);
    };
    if (attr_attr_atoms(attr, tsyms().def, &ac, &av)) {
        append();
    } else if (attr_attr_atoms(attr, tsyms().defaultname, &ac, &av)) {
        append();
        // The user may change a "defaultname" default: the object defaults
        // hold it from now on.
        if (auto reg = editor_services_get().defaults_register) reg(c, attr);
    }
    if (av) sysmem_freeptr(av);
}

thread_local qor::patcher::making_scope *t_making = nullptr;

}  // namespace

namespace qor::patcher {

making_scope::making_scope() : outer_(t_making) { t_making = this; }

making_scope::~making_scope() { t_making = outer_; }

void making_scope::read_defaults(t_dictionary *proto, qorclass *c, bool legacy, defaults &out) {
    out.clear();
    if (!proto) return;
    // Read the entries first: the attributes are not asked under the
    // prototype's lock.
    dictionary_walk(
        proto,
        [](t_dictionary_entry *e, void *arg) {
            default_value v;
            v.key = dictionary_entry_getkey(e);
            dictionary_entry_getvalue(e, &v.value);
            static_cast<defaults *>(arg)->push_back(std::move(v));
        },
        &out);
    if (!legacy) return;
    for (default_value &v : out) {
        long ac = 0;
        atom *av = nullptr;
        // A legacy default has one atom at least.
        if (v.key && attr_attr_atoms(qor::kernel::class_attr_find(c, v.key), tsyms().legacydefault, &ac, &av))
            v.legacy_values.assign(av, av + ac);
        if (av) sysmem_freeptr(av);
    }
}

const making_scope::defaults *making_scope::defaults_of(t_dictionary *proto, qorclass *c, bool legacy) {
    making_scope *scope = t_making;
    if (!scope || !proto) return nullptr;
    auto [at, fresh] = scope->read_.try_emplace(key{proto, c, legacy});
    if (fresh) read_defaults(proto, c, legacy, at->second);
    return &at->second;
}

std::vector<making_scope::theme_binding> *making_scope::theme_bindings(qorclass *c, bool *fresh) {
    *fresh = false;
    making_scope *scope = t_making;
    if (!scope || !c) return nullptr;
    auto [at, added] = scope->themes_.try_emplace(c);
    *fresh = added;
    return &at->second;
}

namespace {

t_dictionary *ask_prototype(object *patcher, qorclass *c) {
    const boxtext_symbols &s = tsyms();
    t_dictionary *proto = nullptr;
    if (patcher) proto = static_cast<t_dictionary *>(object_method(patcher, s.getoverriddenprototype, c));
    return proto ? proto : dictionary_prototypefromclass(c);
}

}  // namespace

t_dictionary *making_scope::prototype_of(object *patcher, qorclass *c) {
    making_scope *scope = t_making;
    if (!scope) return ask_prototype(patcher, c);
    auto [at, fresh] = scope->prototypes_.try_emplace(source{patcher, c});
    if (fresh) at->second = ask_prototype(patcher, c);
    return at->second;
}

bool making_scope::legacy_document() {
    making_scope *scope = t_making;
    if (!scope) return jpatcher_dictionary_modernui(nullptr) == 0;
    const void *document = qor::kernel::ps_pound_PD->binding;
    if (!scope->document_asked_ || scope->document_ != document) {
        scope->legacy_ = jpatcher_dictionary_modernui(nullptr) == 0;
        scope->document_ = document;
        scope->document_asked_ = true;
    }
    return scope->legacy_;
}

// The box the patcher's "newobject" answered with, or null.
t_jbox *send_newobject(object *patcher, t_dictionary *d) {
    if (!patcher || !d) return nullptr;
    atom a, rv;
    atom_setobj(&a, reinterpret_cast<object *>(d));
    atom_setobj(&rv, nullptr);
    if (object_method_typed(patcher, tsyms().newobject, 1, &a, &rv) != 0) return nullptr;
    return atom_gettype(&rv) == ATOM_OBJ ? reinterpret_cast<t_jbox *>(atom_getobj(&rv)) : nullptr;
}

t_jbox *send_box_dictionary(object *patcher, t_dictionary *box) {
    if (!box) return nullptr;
    t_dictionary *wrapper = dictionary_new();
    if (!wrapper) {
        object_free(box);
        return nullptr;
    }
    dictionary_appenddictionary(wrapper, tsyms().box, reinterpret_cast<object *>(box));
    t_jbox *b = send_newobject(patcher, wrapper);
    object_free(wrapper);
    return b;
}

}  // namespace qor::patcher

extern "C" {

// --- Typed text ---------------------------------------------------------------------------------

t_dictionary *dictionary_fromboxtext(const char *text) {
    if (!text) return nullptr;
    t_dictionary *d = dictionary_fromtext(attribute_text(text).c_str());
    // A text that does not read as box attributes names no class.
    if (d && !dictionary_hasentry(d, tsyms().qorclass)) {
        object_free(d);
        return nullptr;
    }
    return d;
}

t_jbox *newobject_fromboxtext(object *patcher, const char *text) {
    return send_box_dictionary(patcher, dictionary_fromboxtext(text));
}

t_jbox *newobject_fromdictionary(object *patcher, t_dictionary *d) { return send_newobject(patcher, d); }

// --- Class prototypes ---------------------------------------------------------------------------

long class_buildprototype(qorclass *c) {
    if (!c || !c->attributes) return 0;
    // The class has a prototype, empty or not, once it has an attribute object.
    t_dictionary *proto = nullptr;
    for (symbol *key : qor::kernel::hashtab_keys_held(c->attributes)) {
        // Each value is read when its turn comes (an earlier default may
        // have given the class its own copy of an attribute); the table may
        // hold plain values beside attribute objects.
        object *attr = nullptr;
        if (hashtab_lookup(c->attributes, key, &attr) != 0 || !qor::kernel::could_be_object(attr)) continue;
        if (!proto) proto = dictionary_prototypefromclass(c);
        class_attr_prototype_cb(attr, c, proto);
    }
    return 0;
}

t_dictionary *class_cloneprototype(qorclass *c) {
    t_dictionary *proto = c ? dictionary_prototypefromclass(c) : nullptr;
    t_dictionary *d = proto ? dictionary_clone(proto) : dictionary_new();
    if (d) dictionary_readonly(d, 1);
    return d;
}

long dictionary_copyunique_defaults(t_dictionary *d, qorclass *c) {
    if (!d || !c) return 0;
    using qor::patcher::making_scope;
    t_dictionary *proto = making_scope::prototype_of(static_cast<object *>(tsyms().pound_P->binding), c);
    if (!proto) return 0;
    const bool legacy = making_scope::legacy_document();

    // Boxes made together read their class's defaults once.
    making_scope::defaults read;
    const making_scope::defaults *defaults = making_scope::defaults_of(proto, c, legacy);
    if (!defaults) {
        making_scope::read_defaults(proto, c, legacy, read);
        defaults = &read;
    }
    for (const making_scope::default_value &entry : *defaults) {
        symbol *key = entry.key;
        if (!key || dictionary_hasentry(d, key)) continue;
        atom v = entry.value;
        t_atomarray *legacyvalues = nullptr;
        if (!entry.legacy_values.empty()) {
            if (entry.legacy_values.size() == 1) {
                v = entry.legacy_values[0];
            } else {
                legacyvalues = atomarray_new(static_cast<long>(entry.legacy_values.size()),
                                             const_cast<atom *>(entry.legacy_values.data()));
                atom_setobj(&v, reinterpret_cast<object *>(legacyvalues));
            }
        }
        if (atom_gettype(&v) == ATOM_OBJ && atom_getobj(&v))
            store_clone(d, key, atom_getobj(&v));
        else
            dictionary_appendatom(d, key, &v);
        if (legacyvalues) object_free(legacyvalues);
    }
    return 0;
}

// --- Patcher attributes from box arguments -----------------------------------------------------

void jpatcher_process_patcherattr_args(object *p, long argc, atom *argv) {
    if (!p || argc < 2 || !argv) return;
    const auto starts_key = [](const atom *a) {
        return atom_gettype(a) == ATOM_SYM && atom_getsym(a)->name[0] == '@';
    };
    long i = 0;
    while (i < argc - 1) {
        if (atom_gettype(argv + i) != ATOM_SYM || atom_getsym(argv + i) != tsyms().patcherattr ||
            atom_gettype(argv + i + 1) != ATOM_SYM) {
            ++i;
            continue;
        }
        const long first = i + 2;
        long end = first;
        while (end < argc && !starts_key(argv + end)) ++end;
        object_attr_setvalueof(p, atom_getsym(argv + i + 1), end - first, argv + first);
        i = end;
    }
}

}  // extern "C"
