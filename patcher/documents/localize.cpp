// Interface texts by group and key. The table maps each group name to a
// table of key to text; labels pass the kernel's translation map on the way
// in, so a loaded translation applies to them as well.
#include "patcher/documents/localize.h"

#include "qor/qor_atomarray.h"
#include "qor/qor_atoms.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_locate.h"
#include "qor/qor_path.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

namespace {
t_hashtab *s_localize_classtab = nullptr;

// The dictionaries among an array's atoms.
template <typename F>
void each_dictionary(t_atomarray *array, F &&fn) {
    long ac = 0;
    atom *av = nullptr;
    if (!array || atomarray_getatoms(array, &ac, &av) != 0) return;
    for (long i = 0; i < ac; ++i) {
        object *o = atom_getobj(&av[i]);
        if (o && object_classname(o) == gensym("dictionary")) fn(reinterpret_cast<t_dictionary *>(o));
    }
}

void free_group(t_hashtab *group) {
    if (group) object_free(group);
}
}  // namespace

extern "C" {

void localize_init(void) {
    t_path folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0) return;
    if (!s_localize_classtab) s_localize_classtab = hashtab_new(0);
    // The file is looked for in that folder itself: the folder is found by
    // its name, and a search of the path by file name never reaches it.
    if (path_exists(folder, "qorelements.json")) localize_interface_fromjsonfile("qorelements.json", folder);
}

long localize_interface_fromjsonfile(const char *filename, t_path path) {
    t_dictionary *d = nullptr;
    const long err = dictionary_read(filename, path, &d);
    if (err != 0 || !d) return err;
    if (!s_localize_classtab) s_localize_classtab = hashtab_new(0);
    object *groups = nullptr;
    if (dictionary_getatomarray(d, gensym("qorelements"), &groups) == 0)
        each_dictionary(reinterpret_cast<t_atomarray *>(groups), [](t_dictionary *g) { localize_class_fromdictionary(g); });
    object_free(d);
    return err;
}

long localize_class_fromdictionary(t_dictionary *group) {
    symbol *name = nullptr;
    if (!group || dictionary_getsym(group, gensym("class"), &name) != 0 || !name) return 0;
    if (!s_localize_classtab) s_localize_classtab = hashtab_new(0);
    t_hashtab *table = hashtab_new(0);
    hashtab_flags(table, OWNFLAG_DATA);  // the texts are symbols, never freed
    object *elements = nullptr;
    if (dictionary_getatomarray(group, gensym("elements"), &elements) == 0)
        each_dictionary(reinterpret_cast<t_atomarray *>(elements), [&](t_dictionary *e) {
            symbol *id = nullptr, *label = nullptr;
            if (dictionary_getsym(e, gensym("id"), &id) != 0 || !id) return;
            if (dictionary_getsym(e, gensym("label"), &label) != 0 || !label) {
                hashtab_chuckkey(table, id);  // an element without text answers as missing
                return;
            }
            hashtab_storesym(table, id, symbol_tr(label));
        });
    object *old = nullptr;
    if (hashtab_lookup(s_localize_classtab, name, &old) == 0) {
        hashtab_chuckkey(s_localize_classtab, name);
        free_group(reinterpret_cast<t_hashtab *>(old));
    }
    hashtab_store(s_localize_classtab, name, reinterpret_cast<object *>(table));
    return 0;
}

long localize_lookupstring(symbol *group, symbol *key, const char **text) {
    object *table = nullptr, *value = nullptr;
    if (s_localize_classtab && group && key && hashtab_lookup(s_localize_classtab, group, &table) == 0 &&
        hashtab_lookup(reinterpret_cast<t_hashtab *>(table), key, &value) == 0 && value) {
        if (text) *text = reinterpret_cast<symbol *>(value)->name;
        return 0;
    }
    if (text) *text = key ? key->name : "";
    return -1;
}

void localize_free(void) {
    if (!s_localize_classtab) return;
    object_free(s_localize_classtab);  // frees the group tables with it
    s_localize_classtab = nullptr;
}

}  // extern "C"

namespace {
// The editor's dialogs reach the localised strings by name.
const bool g_localize_bound = [] {
    gensym("localize_lookupstring")->binding = reinterpret_cast<void *>(&localize_lookupstring);
    return true;
}();
}  // namespace
