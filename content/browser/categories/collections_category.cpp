// "collections_categoryowner": the user's and the packages' collections as
// filter tabs; the rows are the chosen collection's files (a file list, or
// the results of a stored search), supplied by the owner itself.
#include "content/browser/categories/collections_category.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "content/browser/categories/category_shared.h"
#include "content/browser/category_owner.h"
#include "content/browser/patcher_browser.h"
#include "content/database/file_index.h"
#include "content/search/search_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor_search.h"

using qor::kernel::as_method;

namespace qor::content {
namespace {

// Keeps a list of collections read through the search services and answers the browser with rows
// held in memory instead of SQL. Finalizing with phase 0 empties the list and another phase fills
// it; the tabs are numbered by that list, so a tab number leads back to a collection's name. The
// query looks that name up and stores the matching files as rows, which the result and filter
// methods read by index until the next query replaces them. A notification from the collection
// manager empties the list, at once or on close. The last part registers the class and its
// creator.
symbol *coll_sym(const char *text) { return gensym(text); }

struct collection {
    // The place is "user" or the package's name. The type decides how contents is read: for
    // "filelist" it is file names parted by ", ", for "query" the text of a stored search; another
    // type gives no rows.
    std::string place, name, type, contents;
};

// One file of the last query. The position in the vector is the result index, so the order must
// not change between collections_nthresult and collections_filter.
struct row {
    std::string name, path;
    symbol *kind;
};

struct collections_state {
    std::vector<collection> collections;
    // built means the list was read, even if it came out empty; changed holds a change back until
    // close; closed tells collections_notify that it need not wait.
    bool built = false, changed = false, closed = false;
    std::vector<row> rows;
};

struct t_collections_categoryowner {
    // Has to stay the first member: the creator returns its address as the owner's, and the object
    // system passes the same pointer to the methods as x.
    object ob;
    t_atom_long rowheight, detailsheight;
    symbol *label, *description, *omnistring, *prefix, *kind;
    char multiselect;
    // A pointer, because object_alloc runs no C++ constructors and the state holds strings and
    // vectors.
    collections_state *s;
};

qorclass *g_collections_class = nullptr;

std::string lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a byte above 127 can have as a plain char.
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Makes the next fill read the collections afresh. The rows of the last query stay, as they hold
// their own copies of the names.
void drop(collections_state *s) {
    if (!s->built) return;
    s->collections.clear();
    s->built = false;
}

// Leaves a built list alone, so a changed collection shows up only after a drop. The order of
// adding matters: it gives the tab numbers and decides which of two collections with one name
// collections_query finds.
void fill(collections_state *s) {
    if (s->built) return;
    const search_services &services = search_services_get();
    auto add = [s, &services](const std::string &place, const std::string &name) {
        collection c{place, name, "", ""};
        // find_collection writes type and contents into c; a name it can't resolve gets no entry
        // and so no tab.
        if (services.find_collection && services.find_collection(place, name, c.type, c.contents))
            s->collections.push_back(std::move(c));
    };
    // The user's collections, then the packages'.
    if (services.collection_names)
        for (const std::string &n : services.collection_names(1)) add("user", n);
    if (services.package_collection_names)
        for (const auto &p : services.package_collection_names())
            for (const std::string &n : p.second) add(p.first, n);
    s->built = true;
}

// The kind of a file the index holds, or the empty symbol.
symbol *kind_of(const std::string &filename) {
    const std::string sql =
        "SELECT DISTINCT _kind FROM _things WHERE _filename IS " + categoryowner_sql_literal(filename.c_str());
    t_db_result *result = nullptr;
    symbol *kind = coll_sym("");
    if (qordb_query_direct(&result, sql.c_str()) == 0 && result) {
        // No record keeps the empty symbol, and of several kinds the first counts. The text comes
        // from the result, so it is made a symbol before the result is freed.
        if (db_result_numrecords(result) > 0)
            if (const char *k = db_result_string(result, 0, 0)) kind = gensym(k);
        db_result_free(result);
    }
    return kind;
}

// Takes the value as a symbol or, failing that, as a string. A null dictionary, a missing key or a
// value of another type gives an empty string.
std::string string_of(t_dictionary *d, const char *key) {
    atom a;
    if (!d || dictionary_getatom(d, coll_sym(key), &a) != 0) return std::string();
    if (atom_gettype(&a) == ATOM_SYM) return atom_getsym(&a)->name;
    const char *text = nullptr;
    if (dictionary_getstring(d, coll_sym(key), &text) == 0 && text) return text;
    return std::string();
}

// Sets out to null, as there is no SQL to run, and fills the rows itself. They are cleared before
// the early returns, so a missing or unknown category shows an empty list and not the previous
// one.
void collections_query(t_collections_categoryowner *x, symbol *text, t_dictionary *selected, const char **out) {
    collections_state *s = x->s;
    if (out) *out = nullptr;
    s->rows.clear();
    symbol *category = nullptr;
    if (selected) {
        atom a;
        if (dictionary_getatom(selected, coll_sym("category"), &a) == 0) {
            if (atom_gettype(&a) == ATOM_SYM) category = atom_getsym(&a);
            const char *str = nullptr;
            if (!category && dictionary_getstring(selected, coll_sym("category"), &str) == 0 && str) category = gensym(str);
        }
    }
    if (!category) return;
    auto found = std::find_if(s->collections.begin(), s->collections.end(),
                              [category](const collection &c) { return c.name == category->name; });
    if (found == s->collections.end()) return;
    const char *search = text && text != coll_sym("") ? text->name : nullptr;
    // Both kinds of collection add their rows through here, so empty names and names that fail the
    // search text are dropped alike.
    auto keep = [&](const std::string &name, const std::string &path, symbol *kind) {
        if (name.empty() || (search && !collections_name_matches(name.c_str(), search))) return;
        s->rows.push_back({name, path, kind});
    };
    if (found->type == "filelist") {
        const std::string &list = found->contents;
        size_t from = 0;
        // For "a.wav, b.wav" (12 characters) the first separator is at 5, giving "a.wav" and from
        // = 7; the next find fails, so at becomes 12, "b.wav" is taken and from = 14 ends the
        // loop. An empty list or a trailing separator yields an empty name, which is passed over.
        while (from <= list.size()) {
            size_t at = list.find(", ", from);
            if (at == std::string::npos) at = list.size();
            const std::string name = list.substr(from, at - from);
            // Tested ahead of keep because kind_of runs a database query, which a name that fails
            // the search need not cost.
            if (!name.empty() && (!search || collections_name_matches(name.c_str(), search)))
                keep(name, "", kind_of(name));
            from = at + 2;
        }
    } else if (found->type == "query" && !found->contents.empty()) {
        t_dictionary *results = dictionary_new();
        unibrowser_search_dosearch(found->contents.c_str(), results);
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(results, coll_sym("sqlresult"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) {
                if (atom_gettype(av + i) != ATOM_OBJ) continue;
                auto *item = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
                const std::string kind = string_of(item, "_kind");
                keep(string_of(item, "_filename"), string_of(item, "_path"), gensym(kind.empty() ? "file" : kind.c_str()));
            }
        // Freed after the loop, since the items belong to it; the rows have copied their strings
        // by then.
        object_free(reinterpret_cast<object *>(results));
    }
}

void collections_results(t_collections_categoryowner *x, long *count, long *fields) {
    if (count) *count = static_cast<long>(x->s->rows.size());
    if (fields) *fields = 2;
}

// Hands out pointers into the rows, good until the next collections_query. Writes name, then path,
// so the array needs room for two; an index out of range leaves it untouched.
void collections_nthresult(t_collections_categoryowner *x, long index, const char **values) {
    if (!values || index < 0 || static_cast<size_t>(index) >= x->s->rows.size()) return;
    values[0] = x->s->rows[static_cast<size_t>(index)].name.c_str();
    values[1] = x->s->rows[static_cast<size_t>(index)].path.c_str();
}

// Hides no row, since collections_query has already narrowed them. Kind and path are looked up by
// index, not taken from the values.
void collections_filter(t_collections_categoryowner *x, long index, long, const char **values, t_dictionary *,
                        const char **display, char *skip, t_dictionary **metadata, symbol **kind) {
    *skip = 0;
    *display = values && values[0] ? values[0] : "";
    const bool known = index >= 0 && static_cast<size_t>(index) < x->s->rows.size();
    *kind = known ? x->s->rows[static_cast<size_t>(index)].kind : coll_sym("");
    // Carries the path to collections_getname; an unknown index still gets a dictionary, with an
    // empty path.
    t_dictionary *meta = dictionary_new();
    dictionary_appendstring(meta, coll_sym("path"), known ? x->s->rows[static_cast<size_t>(index)].path.c_str() : "");
    *metadata = meta;
}

void collections_basequery(t_collections_categoryowner *, long, const char **out) {
    if (out) *out = nullptr;
}
void collections_baseresult(t_collections_categoryowner *, long, long, long, const char **) {}

void collections_finalize(t_collections_categoryowner *x, long phase) {
    if (phase == 0)
        drop(x->s);
    else
        fill(x->s);
}

// A tab's position here is the number collections_ouc_dictionary gets back, so both must follow
// the same list in the same order.
void collections_filtertab(t_collections_categoryowner *x, t_dictionary **out) {
    if (!out) return;
    // Every collection gets a tab, however many there are.
    std::vector<atom> tabs;
    for (const collection &c : x->s->collections) {
        t_dictionary *tab = dictionary_new();
        dictionary_appendstring(tab, coll_sym("label"), c.name.c_str());
        atom a;
        atom_setobj(&a, tab);
        tabs.push_back(a);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, coll_sym("tabs"), static_cast<long>(tabs.size()), tabs.data());
    dictionary_appendlong(d, coll_sym("defaultvalue"), 0);
    *out = d;
}

// Tab 0 is the first collection, with no fixed tabs before it. A number outside the list gives
// null, for which collections_query finds no rows.
void collections_ouc_dictionary(t_collections_categoryowner *x, long tab, long, t_dictionary **out) {
    if (!out) return;
    *out = nullptr;
    if (tab < 0 || static_cast<size_t>(tab) >= x->s->collections.size()) return;
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, coll_sym("category"), x->s->collections[static_cast<size_t>(tab)].name.c_str());
    *out = d;
}

void collections_makedetails(t_collections_categoryowner *x, t_dictionary *result, const char **text,
                             char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!text) return;
    symbol *file = nullptr;
    if (result) dictionary_getsym(result, coll_sym("filename"), &file);
    symbol *kindname = nullptr;
    if (file) filekind_getname_fromfilename(file->name, static_cast<t_fourcc>(0x54455854), &kindname);
    if (!kindname) kindname = coll_sym("");
    // Stored in the owner as well, so its "kind" attribute follows the file whose details were
    // made last.
    x->kind = kindname;
    *text = categoryowner_makedetails(file ? file->name : "", kindname->name, nullptr);
}

// Starts from the fallback and replaces it with the file name only if the row's metadata holds a
// path. Rows of a file list have an empty path and therefore keep the fallback.
void collections_getname(t_collections_categoryowner *, object *browser, long index, symbol *fallback, symbol **out) {
    if (!out) return;
    *out = fallback;
    auto *result = browser ? static_cast<t_dictionary *>(object_method(browser, coll_sym("getnthresult"),
                                                                       reinterpret_cast<void *>(index)))
                           : nullptr;
    if (!result) return;
    object *meta = nullptr;
    const char *path = nullptr;
    if (dictionary_getdictionary(result, coll_sym("metadata"), &meta) != 0 || !meta ||
        dictionary_getstring(reinterpret_cast<t_dictionary *>(meta), coll_sym("path"), &path) != 0 || !path || !*path)
        return;
    symbol *file = nullptr;
    if (dictionary_getsym(result, coll_sym("filename"), &file) == 0 && file && file != coll_sym("")) *out = file;
}

void collections_close(t_collections_categoryowner *x) {
    x->s->closed = true;
    // Catches up on a change that collections_notify put off; the next fill then reads the new
    // collections.
    if (x->s->changed) {
        drop(x->s);
        x->s->changed = false;
    }
}

// Reacts to any notification of the manager that carries data. The shared testers are told at
// once, but before the first close the list itself is kept, so that tab numbers still fit the tabs
// already handed out.
void collections_notify(t_collections_categoryowner *x, symbol *, symbol *, object *sender, void *data) {
    if (!sender || !data || object_classname(sender) != coll_sym("collectionmanager")) return;
    categoryowner_collections_changed();
    if (!x->s->closed)
        x->s->changed = true;
    else
        drop(x->s);
}

void collections_createpreviewcomponent(t_collections_categoryowner *, object *, void **out) {
    if (out) *out = nullptr;
}

object *collections_categoryowner_new(symbol *, symbol *) {
    auto *x = static_cast<t_collections_categoryowner *>(object_alloc(g_collections_class));
    if (!x) return nullptr;
    x->s = new collections_state;
    x->rowheight = 20;
    x->detailsheight = 40;
    x->label = gensym_tr("Collections");
    x->description = gensym_tr("collections");
    x->omnistring = x->prefix = x->kind = coll_sym("");
    x->multiselect = 0;
    // The manager is found through the symbol's binding. Without one the owner still works but
    // hears of no changes.
    if (auto *manager = static_cast<object *>(coll_sym("##collectionmanager##")->binding);
        manager && qor::kernel::could_be_object(manager))
        object_attach_byptr(x, manager);
    return &x->ob;
}

void collections_free(t_collections_categoryowner *x) {
    // Looked up again instead of remembered, as the binding may have changed since. Detaching
    // comes before the delete because collections_notify uses the state.
    if (auto *manager = static_cast<object *>(coll_sym("##collectionmanager##")->binding);
        manager && qor::kernel::could_be_object(manager))
        object_detach_byptr(x, manager);
    delete x->s;
    x->s = nullptr;
}

}  // namespace

// An empty or null text lets everything pass, even a null name. "lo" rejects "Kick_Loud.wav",
// being too short for a search inside the name, while "lou" finds it; the length is counted in
// bytes.
bool collections_name_matches(const char *name, const char *text) {
    if (!text || !*text) return true;
    if (!name) return false;
    const std::string n = lower(name), t = lower(text);
    if (n.compare(0, t.size(), t) == 0) return true;
    return t.size() >= 3 && n.find(t) != std::string::npos;
}

}  // namespace qor::content

using namespace qor::content;

// May be called again: the class pointer, set once the class is registered, ends a second call
// early.
extern "C" void collections_categoryowner_initclass(void) {
    if (g_collections_class) return;
    // The owner frees what it keeps when the controller frees it.
    qorclass *c = class_new("collections_categoryowner", as_method(collections_categoryowner_new),
                            as_method(collections_free), static_cast<long>(sizeof(t_collections_categoryowner)),
                            nullptr, ARG_SYM, ARG_SYM, 0);
    struct method_row {
        const char *name;
        method m;
    };
    // The names are what the browser calls by. With as_method the compiler no longer checks the
    // signatures, so a changed parameter list must be matched at the caller.
    const method_row methods[] = {
        {"createpreviewcomponent", as_method(collections_createpreviewcomponent)},
        {"makedetails", as_method(collections_makedetails)},
        {"filtertab", as_method(collections_filtertab)},
        {"ouc_dictionary", as_method(collections_ouc_dictionary)},
        {"basequery", as_method(collections_basequery)},
        {"baseresult", as_method(collections_baseresult)},
        {"finalize", as_method(collections_finalize)},
        {"results", as_method(collections_results)},
        {"nthresult", as_method(collections_nthresult)},
        {"query", as_method(collections_query)},
        {"filter", as_method(collections_filter)},
        {"getname", as_method(collections_getname)},
        {"close", as_method(collections_close)},
        {"notify", as_method(collections_notify)},
    };
    for (const method_row &r : methods) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    using T = t_collections_categoryowner;
    struct attr_row {
        const char *name, *type;
        long offset;
    };
    // The type names must fit the fields at these offsets: "long" for t_atom_long, "symbol" for
    // symbol pointers, "char" for the flag.
    const attr_row attrs[] = {
        {"rowheight", "long", offsetof(T, rowheight)},     {"detailsheight", "long", offsetof(T, detailsheight)},
        {"label", "symbol", offsetof(T, label)},           {"description", "symbol", offsetof(T, description)},
        {"omnistring", "symbol", offsetof(T, omnistring)}, {"prefix", "symbol", offsetof(T, prefix)},
        {"kind", "symbol", offsetof(T, kind)},             {"multiselect", "char", offsetof(T, multiselect)},
    };
    for (const attr_row &a : attrs)
        class_addattr(c, attr_offset_new(a.name, coll_sym(a.type), 0, nullptr, nullptr, a.offset));
    class_register(coll_sym("nobox"), c);
    g_collections_class = c;
    // Comes after g_collections_class is set, because the creator allocates from it.
    categoryowner_addcreator(coll_sym("browsecollections"), collections_categoryowner_new);
    if (auto add = patcherbrowser_barcalls().addcommand) add(coll_sym("browsecollections"));
}
