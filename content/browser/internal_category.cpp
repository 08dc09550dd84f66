// The Tresk operator and Velk object categories: the classes of a patcher's
// own class name space, grouped by the categories that the Tresk operator
// dictionary or the Velk reference dictionary gives them. No SQL: the rows
// come from the owner itself.
#include "content/browser/internal_category.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "content/browser/category_owner.h"
#include "kernel/model/object_model.h"

namespace qor::content::internal_impl {

using qor::kernel::as_method;

// Lists the classes of one name space for the file browser, grouped by category, from tables held
// in memory. On finalize it reads the class names and builds the categories and their tabs. Later,
// query stores the search text and the chosen tab, results turns them into a list, and nthresult
// and filter hand out its entries. One internal_state per owner carries this from call to call, so
// results answers for the latest query. Three registered classes share the methods, and the
// variant decides whether categories come from the Tresk or the Velk dictionary.
symbol *S_(const char *s) { return gensym(s); }

enum class kind { tresk, velk };

// The state is a separate C++ object because object_alloc runs no constructors for the strings,
// vectors and map in here. internal_categoryowner_new creates it with new, and i_free deletes it.
struct internal_state {
    kind variant = kind::tresk;
    symbol *key = nullptr, *name_space = nullptr;
    std::vector<symbol *> categories;
    // Filled for the Velk variant alone. The map is ordered by symbol address, not by name, which
    // is why the tabs follow the sorted categories vector instead.
    std::map<symbol *, std::vector<symbol *>> velk_table;  // category to its class names
    t_dictionary *filtertabs = nullptr;
    std::vector<symbol *> classes;  // sorted
    symbol *category = nullptr, *search = nullptr;
    // -1 when the query carried no enum, 0 for the "All" tab, 1 for "Recent"; passes() reacts to 1
    // alone.
    long selected_enum = -1;
    t_dictionary *recent = nullptr;
    std::vector<symbol *> results;
    // Owns the characters that i_filter hands out through *display, so that pointer holds until
    // the next i_filter call on this owner.
    std::string display;
};

// ob must stay the first member, because the same address is used as object and as t_internal. The
// fields below it are exposed as attributes by offset, so their C types must go on matching the
// type names given in internal_categoryowner_initclass.
struct t_internal {
    object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    symbol *label;
    symbol *description;
    symbol *omnistring;
    symbol *prefix;
    symbol *kind_sym;
    char multiselect;
    internal_state *s;
};

// Same index as kKeys and the names in internal_categoryowner_initclass: 0 and 1 are Tresk, 2 is
// Velk. An entry stays null when its class could not be registered, and no owner is made for it
// then.
qorclass *g_classes[3] = {};
const char *const kKeys[3] = {"browsetreskop_dsp", "browsetreskop_brz", "browsevelk"};

// A symbol's binding can be an object of another class, so the class name is checked before the
// cast. Gives null for a null name, an unbound symbol or a binding that is not a dictionary.
t_dictionary *bound_dictionary(symbol *name) {
    auto *bound = name ? static_cast<object *>(name->binding) : nullptr;
    if (!bound || !qor::kernel::could_be_object(bound) || object_classname(bound) != S_("dictionary")) return nullptr;
    return reinterpret_cast<t_dictionary *>(bound);
}

// The Tresk operator dictionary of the name space, with the console error
// when there is none.
t_dictionary *operator_dictionary(internal_state *s) {
    t_dictionary *d = bound_dictionary(s->name_space);
    if (!d) object_error(nullptr, "can't get operator dictionary");
    return d;
}

// Copies the keys before the key array is freed, so the caller has nothing to release. A null
// dictionary or a failed call gives an empty vector.
std::vector<symbol *> keys_in_order(t_dictionary *d) {
    std::vector<symbol *> out;
    long count = 0;
    symbol **keys = nullptr;
    if (d && dictionary_getkeys_ordered(d, &count, &keys) == 0 && keys) out.assign(keys, keys + count);
    if (keys) dictionary_freekeys(d, count, keys);
    return out;
}

void sort_symbols(std::vector<symbol *> &v) {
    if (!v.empty()) symbolarray_sort(static_cast<long>(v.size()), v.data());
}

// The two fixed tabs come first, so the category at index i gets tab i + 2; i_ouc_dictionary
// undoes that shift and must change along with this order.
void set_tabs(internal_state *s) {
    std::vector<atom> tabs;
    auto push = [&](symbol *label) {
        t_dictionary *tab = dictionary_new();
        dictionary_appendsym(tab, S_("label"), label);
        atom a;
        atom_setobj(&a, tab);
        tabs.push_back(a);
    };
    push(gensym_tr("All"));
    push(gensym_tr("Recent"));
    for (symbol *c : s->categories) push(c);
    // Finalize can run more than once on an owner, so the tabs of the previous run are released
    // first.
    if (s->filtertabs) object_free(reinterpret_cast<object *>(s->filtertabs));
    s->filtertabs = dictionary_new();
    dictionary_appendatoms(s->filtertabs, S_("tabs"), static_cast<long>(tabs.size()), tabs.data());
    dictionary_appendlong(s->filtertabs, S_("defaultvalue"), 0);
}

void finalize_categories(internal_state *s) {
    if (s->variant == kind::tresk) {
        t_dictionary *ops = operator_dictionary(s);
        // Without the operator dictionary the categories and tabs of an earlier finalize stay as
        // they are.
        if (!ops) return;
        s->categories = keys_in_order(ops);
        set_tabs(s);
        return;
    }
    s->velk_table.clear();
    if (t_dictionary *ref = bound_dictionary(S_("##velk_refdict##"))) {
        for (symbol *name : s->classes) {
            object *entry = nullptr;
            symbol *category = nullptr;
            // A class without an entry or a category joins no category tab, but it still shows
            // under "All", which lists s->classes.
            if (dictionary_getdictionary(ref, name, &entry) != 0 || !entry) continue;
            if (dictionary_getsym(reinterpret_cast<t_dictionary *>(entry), S_("category"), &category) != 0 ||
                !category || !*category->name)
                continue;
            std::vector<symbol *> &set = s->velk_table[category];
            if (std::find(set.begin(), set.end(), name) == set.end()) set.push_back(name);
        }
    }
    s->categories.clear();
    for (auto &[category, names] : s->velk_table) s->categories.push_back(category);
    sort_symbols(s->categories);
    set_tabs(s);
}

// Acts in phase 1 alone; the class names are read first because the Velk grouping walks through
// them.
void i_finalize(t_internal *x, long phase) {
    if (phase != 1) return;
    internal_state *s = x->s;
    s->classes.clear();
    long count = 0;
    symbol **keys = nullptr;
    if (t_hashtab *space = class_namespace_fromsym(s->name_space))
        if (hashtab_getkeys(space, &count, &keys) == 0 && keys) s->classes.assign(keys, keys + count);
    if (keys) sysmem_freeptr(keys);
    // "newobj" is left out of the list, so it can't turn up as a result taken from s->classes.
    s->classes.erase(std::remove(s->classes.begin(), s->classes.end(), S_("newobj")), s->classes.end());
    sort_symbols(s->classes);
    finalize_categories(s);
}

// A null statement gives the caller no SQL to run, so i_baseresult has nothing to collect.
void i_basequery(t_internal *, long, const char **statement) {
    if (statement) *statement = nullptr;
}
void i_baseresult(t_internal *, long, long, long, const char **) {}

// The caller gets a clone, so a later finalize can free the owner's tabs without touching the
// caller's dictionary.
void i_filtertab(t_internal *x, t_dictionary **out) {
    if (out) *out = x->s->filtertabs ? dictionary_clone(x->s->filtertabs) : nullptr;
}

// Describes a tab in the form that i_query reads back. Tabs 0 and 1 give "enum" 0 and 1, and tab 3
// gives "category" with categories[1]. A tab past the last category falls back to "enum" 0, the
// "All" tab.
void i_ouc_dictionary(t_internal *x, long tab, long, t_dictionary **out) {
    if (!out) return;
    t_dictionary *d = dictionary_new();
    if (tab < 2 || static_cast<size_t>(tab - 2) >= x->s->categories.size())
        dictionary_appendlong(d, S_("enum"), tab < 2 ? tab : 0);
    else
        dictionary_appendsym(d, S_("category"), x->s->categories[static_cast<size_t>(tab - 2)]);
    *out = d;
}

// Nothing is searched here; the request is stored for i_results. The old category and enum are
// reset first, so a query without extra doesn't inherit the previous tab.
void i_query(t_internal *x, symbol *text, t_dictionary *extra, const char **statement) {
    internal_state *s = x->s;
    s->search = text ? text : S_("");
    s->selected_enum = -1;
    s->category = S_("");
    symbol *category = nullptr;
    if (extra && dictionary_getsym(extra, S_("category"), &category) == 0 && category) {
        s->category = category;
    } else if (extra) {
        t_atom_long e = -1;
        if (dictionary_getlong(extra, S_("enum"), &e) == 0) s->selected_enum = static_cast<long>(e);
    }
    char *key = const_cast<char *>(s->key->name), *ns = const_cast<char *>(s->name_space->name);
    // Fetched anew at each query, since passes() checks the "Recent" tab against this dictionary.
    categoryowner_getrecentdrags(&key, &ns, &s->recent);
    if (statement) *statement = nullptr;
}

// A name passes when it starts with the search text, or contains it if the text is longer than two
// characters. "cy" finds "cycle" but not "tricycle"; "cyc" finds both. Case matters, and an empty
// text lets each name through.
bool passes(const internal_state *s, symbol *name) {
    const char *text = s->search ? s->search->name : "";
    const size_t length = std::strlen(text);
    if (length && std::strncmp(name->name, text, length) != 0 && !(length > 2 && std::strstr(name->name, text)))
        return false;
    if (s->selected_enum == 1 && (!s->recent || !dictionary_hasentry(s->recent, name))) return false;
    return true;
}

// Starts from all classes and narrows them to the category if the dictionary or table knows it. An
// unknown category therefore lists all classes, which is how "All" and "Recent" get theirs.
void i_results(t_internal *x, long *count, long *fields) {
    internal_state *s = x->s;
    s->results.clear();
    std::vector<symbol *> candidates = s->classes;
    if (s->variant == kind::tresk) {
        t_dictionary *ops = operator_dictionary(s);
        if (!ops) {
            // Without the operator dictionary the Tresk list is empty, not the full class list.
            candidates.clear();
        } else if (dictionary_hasentry(ops, s->category)) {
            object *entry = nullptr;
            candidates.clear();
            if (dictionary_getdictionary(ops, s->category, &entry) == 0 && entry)
                candidates = keys_in_order(reinterpret_cast<t_dictionary *>(entry));
        }
    } else if (auto it = s->velk_table.find(s->category); it != s->velk_table.end()) {
        candidates = it->second;
        // The names were grouped in class order; sorting the copy leaves velk_table untouched.
        sort_symbols(candidates);
    }
    for (symbol *name : candidates)
        if (name && passes(s, name)) s->results.push_back(name);
    if (count) *count = static_cast<long>(s->results.size());
    if (fields) *fields = 1;
}

// An index outside the list gives an empty string, so the caller doesn't get a null pointer.
void i_nthresult(t_internal *x, long index, const char **values) {
    if (!values) return;
    const auto &r = x->s->results;
    values[0] = index >= 0 && static_cast<size_t>(index) < r.size() ? r[static_cast<size_t>(index)]->name : "";
}

// Skips nothing, because passes() has already applied the search and the "Recent" tab. The
// metadata dictionary is empty and is made only when asked for.
void i_filter(t_internal *x, long, long fields, const char **values, t_dictionary *, const char **display,
              char *, t_dictionary **metadata, symbol **kind_out) {
    x->s->display = fields > 0 && values[0] ? values[0] : "";
    *display = x->s->display.c_str();
    *kind_out = S_("object");
    if (metadata) *metadata = dictionary_new();
}

// Builds the details text from the class name and its digest, if one is found; digest stays null
// otherwise.
void i_makedetails(t_internal *x, t_dictionary *result, const char **text, char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!text) return;
    symbol *name = nullptr;
    if (!result || dictionary_getsym(result, S_("filename"), &name) != 0 || !name) {
        *text = "";
        return;
    }
    const char *digest = nullptr;
    symbol *digest_sym = nullptr;
    if (x->s->variant == kind::tresk) {
        if (t_dictionary *info = qorcore_object_refpage_get_class_info_fromclassname(name))
            if (dictionary_getsym(info, S_("digest"), &digest_sym) == 0 && digest_sym) digest = digest_sym->name;
    } else if (t_dictionary *details = bound_dictionary(x->s->name_space)) {
        object *entry = nullptr;
        if (dictionary_getdictionary(details, name, &entry) == 0 && entry) {
            auto *e = reinterpret_cast<t_dictionary *>(entry);
            // The digest may be stored as a string or as a symbol, so the symbol form is tried
            // when the string form fails.
            if (dictionary_getstring(e, S_("digest"), &digest) != 0) {
                digest = nullptr;
                if (dictionary_getsym(e, S_("digest"), &digest_sym) == 0 && digest_sym) digest = digest_sym->name;
            }
        }
    }
    *text = categoryowner_makemoduledetails(name->name, digest);
}

void i_createpreviewcomponent(t_internal *, object *, object **out) {
    if (out) *out = nullptr;
}

void i_free(t_internal *x) {
    if (!x->s) return;
    if (x->s->filtertabs) object_free(reinterpret_cast<object *>(x->s->filtertabs));
    delete x->s;
    x->s = nullptr;
}

extern "C" {

object *internal_categoryowner_new(symbol *key, symbol *name_space) {
    int which = -1;
    for (int i = 0; i < 3; ++i)
        if (key == S_(kKeys[i])) which = i;
    if (which < 0 || !g_classes[which]) return nullptr;
    auto *x = static_cast<t_internal *>(object_alloc(g_classes[which]));
    if (!x) return nullptr;
    x->s = new internal_state;
    x->s->variant = which == 2 ? kind::velk : kind::tresk;
    x->s->key = key;
    x->s->name_space = name_space ? name_space : S_("box");
    x->s->category = x->s->search = S_("");
    x->rowheight = 20;
    x->detailsheight = 40;
    x->label = which == 2 ? gensym_tr("Objects") : gensym_tr("Operators");
    x->description = gensym(which == 0 ? "Tresk DSP Operators" : which == 1 ? "Tresk Brizel Operators" : "Velk Objects");
    x->omnistring = x->prefix = x->kind_sym = S_("");
    x->multiselect = 0;
    return &x->ob;
}

// Registers three classes that differ in name alone; which variant an owner has is settled at
// creation by its key.
void internal_categoryowner_initclass(void) {
    const char *const names[3] = {"treskop_dsp_categoryowner", "treskop_brz_categoryowner", "velk_categoryowner"};
    for (int i = 0; i < 3; ++i) {
        qorclass *c = class_new(names[i], as_method(internal_categoryowner_new), as_method(i_free), sizeof(t_internal),
                                nullptr, 0, 0);
        const std::pair<method, const char *> direct[] = {
            {as_method(i_createpreviewcomponent), "createpreviewcomponent"},
            {as_method(i_filtertab), "filtertab"},
            {as_method(i_ouc_dictionary), "ouc_dictionary"},
            {as_method(i_basequery), "basequery"},
            {as_method(i_baseresult), "baseresult"},
            {as_method(i_finalize), "finalize"},
            {as_method(i_query), "query"},
            {as_method(i_filter), "filter"},
            {as_method(i_nthresult), "nthresult"},
            {as_method(i_results), "results"},
            {as_method(i_makedetails), "makedetails"},
        };
        // ARG_DIRECT methods get their arguments as plain C values, so each signature must agree
        // with what the sender passes.
        for (const auto &[m, selector] : direct) class_addmethod(c, m, selector, ARG_DIRECT, 0);
        using T = t_internal;
        class_addattr(c, attr_offset_new("rowheight", S_("long"), 0, nullptr, nullptr, offsetof(T, rowheight)));
        class_addattr(c, attr_offset_new("detailsheight", S_("long"), 0, nullptr, nullptr, offsetof(T, detailsheight)));
        class_addattr(c, attr_offset_new("label", S_("symbol"), 0, nullptr, nullptr, offsetof(T, label)));
        class_addattr(c, attr_offset_new("prefix", S_("symbol"), 0, nullptr, nullptr, offsetof(T, prefix)));
        class_addattr(c, attr_offset_new("description", S_("symbol"), 0, nullptr, nullptr, offsetof(T, description)));
        class_addattr(c, attr_offset_new("omnistring", S_("symbol"), 0, nullptr, nullptr, offsetof(T, omnistring)));
        class_addattr(c, attr_offset_new("kind", S_("symbol"), 0, nullptr, nullptr, offsetof(T, kind_sym)));
        class_addattr(c, attr_offset_new("multiselect", S_("char"), 0, nullptr, nullptr, offsetof(T, multiselect)));
        // On failure the class is freed and its g_classes slot stays null; no creator is added for
        // its key, and the other classes are still tried.
        if (class_register(S_("nobox"), c) != 0) {
            class_free(c);
            continue;
        }
        g_classes[i] = c;
        categoryowner_addcreator(S_(kKeys[i]), internal_categoryowner_new);
    }
}

}  // extern "C"

}  // namespace qor::content::internal_impl
