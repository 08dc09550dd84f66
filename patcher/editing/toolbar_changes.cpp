// The patcher's toolbar additions and exclusions, and its bar extensions.
#include "patcher/editing/toolbar_changes.h"

#include <algorithm>
#include <vector>

#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"

namespace qor::patcher::toolbars {

namespace {

symbol *sym(const char *s) { return gensym(s); }
// The ## names keep the live lists apart from the plain "toolbaradditions" and "toolbarexclusions"
// keys used in a dictionary, so the two spellings must not be mixed.
symbol *additions_key() { return sym("##toolbaradditions##"); }
symbol *exclusions_key() { return sym("##toolbarexclusions##"); }
symbol *extensions_key() { return sym("__browserextensions__"); }

// Returns a copy that the caller may edit freely; nothing changes on the patcher until write_list
// puts it back. A null patcher, a missing list and an empty list all read as an empty vector.
std::vector<symbol *> read_list(object *p, symbol *key) {
    std::vector<symbol *> out;
    object *o = nullptr;
    long ac = 0;
    atom *av = nullptr;
    // object_obex_lookup answers 0 when the key is found, so a nonzero answer means the patcher
    // has no list yet.
    if (!p || object_obex_lookup(p, key, &o) != 0 || !o) return out;
    if (atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_SYM) out.push_back(atom_getsym(av + i));
    return out;
}

// The list as an atom array in the patcher's object extension, made on first
// use and freed with the patcher.
void write_list(object *p, symbol *key, const std::vector<symbol *> &list) {
    object *o = nullptr;
    if (object_obex_lookup(p, key, &o) != 0 || !o) {
        // An empty list creates no array. One that already exists is kept and set to zero atoms
        // instead, so a list that was emptied still has its entry.
        if (list.empty()) return;
        t_atomarray *a = atomarray_new(0, nullptr);
        if (!a || object_obex_store(p, key, &a->ob) != 0) {
            // The store failed, so the patcher will not free the array and it has to be freed
            // here.
            if (a) object_free(a);
            return;
        }
        o = &a->ob;
    }
    std::vector<atom> av(list.size());
    for (size_t i = 0; i < list.size(); ++i) atom_setsym(&av[i], list[i]);
    atomarray_setatoms(reinterpret_cast<t_atomarray *>(o), static_cast<long>(av.size()), av.data());
}

bool contains(const std::vector<symbol *> &list, symbol *s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// Views without the method are skipped, so a view that shows no toolbar needs no handler of its
// own.
void update_views(object *p) {
    static symbol *const update = sym("updatevisibletoolbarcommands");
    for (object *view : views_of(p))
        if (view && zgetfn(view, update)) object_method(view, update);
}

// Takes the item off `from` when there, else puts it on `to`.
void move(object *p, symbol *item, symbol *from, symbol *to) {
    if (!is_patcher(p) || !item) return;
    std::vector<symbol *> first = read_list(p, from);
    // With x among the additions, a first exclude only removes the addition and leaves the
    // exclusions alone; a second exclude no longer finds it there and puts x on the exclusions.
    if (contains(first, item)) {
        std::erase(first, item);
        write_list(p, from, first);
    } else {
        std::vector<symbol *> second = read_list(p, to);
        // A repeated request adds no duplicate. The views are still told afterwards, even when
        // neither list changed.
        if (!contains(second, item)) {
            second.push_back(item);
            write_list(p, to, second);
        }
    }
    update_views(p);
}

// Storing passes make as true and creates the table on first use; looking up passes false, so a
// mere question leaves the patcher as it was.
t_hashtab *extensions(object *p, bool make) {
    object *o = nullptr;
    if (object_obex_lookup(p, extensions_key(), &o) == 0 && o) return reinterpret_cast<t_hashtab *>(o);
    if (!make) return nullptr;
    t_hashtab *h = hashtab_new(5);
    if (!h) return nullptr;
    // The extensions belong to the bars that stored them.
    hashtab_flags(h, OWNFLAG_KEEP);
    // The flag is set before the table is stored, so the patcher never holds a table that would
    // free the extensions along with itself.
    if (object_obex_store(p, extensions_key(), reinterpret_cast<object *>(h)) != 0) {
        object_free(h);
        return nullptr;
    }
    return h;
}

bool is_extension(object *p, symbol *name) { return jpatcher_lookupbarextension(p, name) != nullptr; }

// No key is written for an empty list, which read_symbols later takes as nothing to add.
void append_symbols(t_dictionary *d, const char *key, const std::vector<symbol *> &list) {
    if (list.empty()) return;
    std::vector<atom> av(list.size());
    for (size_t i = 0; i < list.size(); ++i) atom_setsym(&av[i], list[i]);
    dictionary_appendatoms(d, sym(key), static_cast<long>(av.size()), av.data());
}

// Merges instead of replacing: a list of a, b read with the atoms b, c, 1 becomes a, b, c, since b
// is there already and 1 is no symbol. A missing key leaves the list alone.
void read_symbols(object *p, t_dictionary *d, const char *key, symbol *listkey) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, sym(key), &ac, &av) != 0) return;
    std::vector<symbol *> list = read_list(p, listkey);
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_SYM && !contains(list, atom_getsym(av + i))) list.push_back(atom_getsym(av + i));
    write_list(p, listkey, list);
}

void exclude_message(object *p, symbol *item) { jpatcher_excludetoolbaritem(p, item); }
void include_message(object *p, symbol *item) { jpatcher_includetoolbaritem(p, item); }

void jpatcher_register_toolbar(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(exclude_message), "excludetoolbaritem", ARG_SYM, 0);
    class_addmethod(c, qor::kernel::as_method(include_message), "includetoolbaritem", ARG_SYM, 0);
    class_addmethod(c, qor::kernel::as_method(jpatcher_storebarextension), "storebarextension", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(jpatcher_lookupbarextension), "lookupbarextension", ARG_DIRECT, 0);
}

// The constant exists for its initialiser, which files the hook when the library loads; the
// methods are added once the hook runs for "jpatcher".
const bool g_toolbar_hook_filed = [] {
    register_class_registration_hook("jpatcher", jpatcher_register_toolbar);
    return true;
}();

}  // namespace

extern "C" {

void jpatcher_toolbarmods_appendtodictionary(object *p, t_dictionary *d) {
    if (!qor::patcher::is_patcher(p) || !d) return;
    symbol *commentary = sym("showsidebarcommentary");
    std::vector<symbol *> added = read_list(p, additions_key()), excluded = read_list(p, exclusions_key());
    // Only the copies are filtered; the patcher's own lists keep these entries. Extension names
    // are checked against the table as it stands at the time of writing.
    std::erase_if(added, [&](symbol *s) { return s == commentary || is_extension(p, s); });
    std::erase(excluded, commentary);
    append_symbols(d, "toolbaradditions", added);
    append_symbols(d, "toolbarexclusions", excluded);
}

// Answers 0 even when the dictionary has neither key. The views are not told here, unlike after an
// exclude or include.
long jpatcher_toolbarmods_fromdictionary(object *p, t_dictionary *d) {
    if (!qor::patcher::is_patcher(p) || !d) return -1;
    read_symbols(p, d, "toolbaradditions", additions_key());
    read_symbols(p, d, "toolbarexclusions", exclusions_key());
    return 0;
}

// The first key is the list an item is taken back from, the second the list it otherwise goes to;
// swapping them turns excluding into including.
void jpatcher_excludetoolbaritem(object *p, symbol *item) { move(p, item, additions_key(), exclusions_key()); }
void jpatcher_includetoolbaritem(object *p, symbol *item) { move(p, item, exclusions_key(), additions_key()); }

long jpatcher_storebarextension(object *p, symbol *name, object *extension) {
    if (!qor::patcher::is_patcher(p) || !name || !extension) return -1;
    t_hashtab *h = extensions(p, true);
    if (!h) return -1;
    object *present = nullptr;
    // A name counts as taken only when a non-null object is stored under it. Storing a and then b
    // under one name answers 1, then 0, and lookups go on returning a.
    if (hashtab_lookup(h, name, &present) == 0 && present) return 0;
    hashtab_store(h, name, extension);
    return 1;
}

// Null stands for a bad argument, a patcher without a table and an unknown name alike;
// is_extension relies on this for its yes or no.
object *jpatcher_lookupbarextension(object *p, symbol *name) {
    if (!qor::patcher::is_patcher(p) || !name) return nullptr;
    t_hashtab *h = extensions(p, false);
    object *found = nullptr;
    if (!h || hashtab_lookup(h, name, &found) != 0) return nullptr;
    return found;
}

}  // extern "C"

}  // namespace qor::patcher::toolbars
