// The module categories: "Modules" over every package (a tree of packages
// and their folders in the filter area) and one category per package (the
// standard tab list, one tab per folder). Both list the clippings and
// snippet files of the database.
#include "content/browser/modules_category.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "content/browser/category_owner.h"
#include "content/browser/objects_category.h"
#include "kernel/model/object_model.h"

namespace qor::content {

// Lists clippings and snippet files by package for the file browser, through SQL text that it
// builds and the browser runs. A finalize with phase 0 clears the tabs, basequery and baseresult
// collect packages and folders, and the closing finalize sorts them into tabs or tree entries.
// Then query builds the statement for the chosen package and folder, and filter turns each row
// into a display name and metadata, which the details methods read back. Both classes share these
// methods and a modules_state, whose single flag separates one package's category from "Modules".
// At startup each package with suitable folders gets a creator, a command and a toolbar button.
std::string module_folder(const char *path) {
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? std::string(slash + 1) : std::string();
}

// Drops all text up to and including the package prefix, then the part from the last dot on. With
// the prefix "ab.", "ab.Delay.json" becomes "Delay" and *stripped is true. Without a prefix match
// "Delay.json" also becomes "Delay", but *stripped stays false, so m_filter adds no "name" to the
// metadata.
std::string module_displayname(const char *filename, symbol *package, bool *stripped) {
    std::string name = filename ? filename : "";
    if (stripped) *stripped = false;
    symbol *prefix = nullptr;
    if (package && categoryowner_getmoduledefinition(package, &prefix, nullptr) && prefix && *prefix->name) {
        const size_t at = name.find(prefix->name);
        if (at != std::string::npos) {
            name = name.substr(at + std::strlen(prefix->name));
            if (stripped) *stripped = true;
        }
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// An icon named by the package wins. Otherwise the file name comes from the package name, cut to
// 500 characters and with underscores for spaces: "My Pack" gives "My_Pack_toolbar.svg". Whether
// that file exists is checked by the caller.
std::string singlemod_toolbar_iconfile(symbol *package, symbol *icon) {
    if (icon && *icon->name) return icon->name;
    std::string name = package ? std::string(package->name).substr(0, 500) : std::string();
    std::replace(name.begin(), name.end(), ' ', '_');
    return name + "_toolbar.svg";
}

}  // namespace qor::content

namespace qor::content::modules_impl {

using qor::kernel::as_method;

symbol *S_(const char *s) { return gensym(s); }

// The parentheses are needed: the text is joined to other conditions with AND, which binds tighter
// than OR in SQL.
constexpr const char *kModuleRows = "(_kind = 'clipping' OR _kind = 'snippetfile')";

// The comparison is exact, including case. It keeps these packages out of the records, and so out
// of the tabs, of "Modules".
bool excluded_package(const char *name) {
    for (const char *p : {"Qor", "Vyx", "Brizel", "Qor for Tarv"})
        if (std::strcmp(name, p) == 0) return true;
    return false;
}

// A copy of the package table (package name to its information), or null.
t_dictionary *package_info() {
    auto *bound = static_cast<object *>(S_("##qor_packages##")->binding);
    if (!bound || object_classname(bound) != S_("dictionary")) return nullptr;
    return dictionary_clone(reinterpret_cast<t_dictionary *>(bound));
}

// Looks for "icon.png" in the folder given by the package's "vol" and returns null when the
// package or the folder is unknown. The caller owns the surface; m_free destroys those kept in the
// records.
t_jsurface *package_icon(symbol *package) {
    t_dictionary *info = package_info();
    if (!info) return nullptr;
    t_jsurface *icon = nullptr;
    object *entry = nullptr;
    t_atom_long vol = 0;
    if (dictionary_getdictionary(info, package, &entry) == 0 && entry &&
        dictionary_getlong(reinterpret_cast<t_dictionary *>(entry), S_("vol"), &vol) == 0 && vol)
        icon = jgraphics_image_surface_create_referenced("icon.png", static_cast<t_path>(vol));
    // The entry lies inside the cloned table, so the clone is freed after the last use of entry.
    object_free(reinterpret_cast<object *>(info));
    return icon;
}

// Folders gather here during the base query; sorted is filled from them in m_finalize and is the
// order that tabs and submenus use.
struct package_record {
    symbol *name = nullptr;
    std::vector<symbol *> folders;  // in the order found
    std::vector<symbol *> sorted;
    t_jsurface *icon = nullptr;
    // Several rows can name the same folder, so a folder already present is not added again.
    void add(symbol *folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
};

struct modules_state {
    bool single = false;
    symbol *key = nullptr, *name_space = nullptr;
    // The packages seen (all of them for "Modules", the one for a package's
    // own category), by name; records stay until the owner goes.
    std::map<symbol *, package_record> packages;
    // Points into packages. That works because a std::map doesn't move its elements when others
    // are inserted. Entry i belongs to tab i + 2.
    std::vector<package_record *> tab_packages;  // "Modules": in tab order
    t_dictionary *filtertabs = nullptr;
    // Set once the sorted lists are ready and reset by phase 0; while it is true m_basequery asks
    // for nothing and m_finalize doesn't build again.
    bool built = false;
    // Neither object is owned here. tree is cleared when the tree reports that it is being freed,
    // or in m_close.
    object *browser = nullptr, *tree = nullptr;
    symbol *category = nullptr, *subcategory = nullptr;
    t_dictionary *recent = nullptr;
    // These hold the text that m_basequery, m_query and m_filter return as plain pointers; the
    // next call of the same method replaces it.
    std::string base_statement, statement, display;
};

// ob comes first because object and owner share one address. The C++ state sits behind s, since
// object_alloc runs no constructors, and the other fields are read as attributes through their
// offsets.
struct t_modules {
    object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    char detailsimage;
    symbol *label;
    symbol *description;
    symbol *omnistring;
    symbol *kind;
    symbol *rolename;
    symbol *prefix;
    char multiselect;
    modules_state *s;
};

qorclass *g_modules_class = nullptr;
qorclass *g_single_class = nullptr;
// Shared by all "Modules" owners: it maps a tree item's name to 1 for open or 0 for closed, so the
// state outlives a single browser.
t_hashtab *g_opentab = nullptr;

// Finds the record or creates it. For "Modules" the icon is loaded with the new record, hence once
// per package; for a single package singlemod_categoryowner_new loads it.
package_record &record_of(modules_state *s, symbol *name) {
    auto it = s->packages.find(name);
    if (it != s->packages.end()) return it->second;
    package_record &r = s->packages[name];
    r.name = name;
    if (!s->single) r.icon = package_icon(name);
    return r;
}

// The one package of a package's own category.
symbol *own_package(modules_state *s) { return s->key; }

// Returns a sorted copy, so folders keeps the order in which they were found.
std::vector<symbol *> sorted_copy(const std::vector<symbol *> &v) {
    std::vector<symbol *> out = v;
    if (!out.empty()) symbolarray_sort(static_cast<long>(out.size()), out.data());
    return out;
}

t_dictionary *tab_dictionary(symbol *label, const std::vector<symbol *> *subs) {
    t_dictionary *tab = dictionary_new();
    dictionary_appendsym(tab, S_("label"), label);
    if (subs && !subs->empty()) {
        std::vector<atom> av(subs->size() + 1);
        // "All" takes place 0 in the submenu, so folder i of subs is entry i + 1; m_ouc_dictionary
        // counts the same way.
        atom_setsym(&av[0], gensym_tr("All"));
        for (size_t i = 0; i < subs->size(); ++i) atom_setsym(&av[i + 1], (*subs)[i]);
        dictionary_appendatoms(tab, S_("subcategories"), static_cast<long>(av.size()), av.data());
    }
    return tab;
}

t_dictionary *tabs_of(const std::vector<t_dictionary *> &tabs) {
    std::vector<atom> av(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) atom_setobj(&av[i], tabs[i]);
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, S_("tabs"), static_cast<long>(av.size()), av.data());
    dictionary_appendlong(d, S_("defaultvalue"), 0);
    return d;
}

// Phase 0 opens a new round by dropping the tabs; a later phase closes it with what m_baseresult
// gathered. Between the two, built is false, and this is what lets m_basequery give out its
// statement.
void m_finalize(t_modules *x, long phase) {
    modules_state *s = x->s;
    if (phase == 0) {
        if (s->filtertabs) object_free(reinterpret_cast<object *>(s->filtertabs));
        s->filtertabs = nullptr;
        s->tab_packages.clear();
        if (s->single) s->packages.clear();
        s->built = false;
        return;
    }
    if (s->built) return;
    if (s->single) {
        // A package's own category needs only its sorted folders here, because m_filtertab makes
        // the tabs on request.
        package_record &r = record_of(s, own_package(s));
        r.sorted = sorted_copy(r.folders);
        s->built = true;
        return;
    }
    std::vector<symbol *> names;
    for (auto &[name, r] : s->packages) names.push_back(name);
    // The map is ordered by symbol address, so the names are sorted before tabs are made from
    // them.
    names = sorted_copy(names);
    std::vector<t_dictionary *> tabs{tab_dictionary(gensym_tr("All"), nullptr),
                                     tab_dictionary(gensym_tr("Recent"), nullptr)};
    for (symbol *name : names) {
        package_record &r = s->packages[name];
        r.sorted = sorted_copy(r.folders);
        tabs.push_back(tab_dictionary(name, &r.sorted));
        // Must be appended in step with tabs: tab numbers are turned back into packages through
        // this vector.
        s->tab_packages.push_back(&r);
    }
    s->filtertabs = tabs_of(tabs);
    s->built = true;
}

// Offers one statement, at index 0, and null for other indexes or when the lists are built. The
// columns must match what m_baseresult reads: the path alone for a single package; file name, path
// and package for "Modules".
void m_basequery(t_modules *x, long index, const char **statement) {
    modules_state *s = x->s;
    *statement = nullptr;
    if (s->built || index != 0) return;
    s->base_statement = s->single ? std::string("SELECT DISTINCT _path FROM _things WHERE _status = '' AND ") +
                                        kModuleRows + " AND _package = " +
                                        categoryowner_sql_literal(own_package(s)->name)
                                  : std::string("SELECT DISTINCT _filename, _path, _package FROM _things WHERE "
                                                "_status = '' AND ") +
                                        kModuleRows;
    *statement = s->base_statement.c_str();
}

// Takes one row of the base query and notes the folder under its package. A path without a slash,
// or ending in one, gives no folder and adds none.
void m_baseresult(t_modules *x, long index, long, long fields, const char **values) {
    modules_state *s = x->s;
    if (!values) return;
    if (s->single) {
        if (fields < 1) return;
        const std::string folder = module_folder(values[0]);
        if (!folder.empty()) record_of(s, own_package(s)).add(gensym(folder.c_str()));
        return;
    }
    if (index != 0 || fields < 3) return;
    const char *package = values[2] ? values[2] : "";
    if (!*package || excluded_package(package)) return;
    // The record is made before the folder is looked at, so a package whose files have no folder
    // name still gets a tab.
    package_record &r = record_of(s, gensym(package));
    const std::string folder = module_folder(values[1]);
    if (!folder.empty()) r.add(gensym(folder.c_str()));
}

// In both cases the caller gets a dictionary of its own: a clone of the stored tabs, or one built
// now from the sorted folders.
void m_filtertab(t_modules *x, t_dictionary **out) {
    if (!out) return;
    modules_state *s = x->s;
    if (!s->single) {
        *out = s->filtertabs ? dictionary_clone(s->filtertabs) : nullptr;
        return;
    }
    std::vector<symbol *> names;
    auto it = s->packages.find(own_package(s));
    if (it != s->packages.end()) names = it->second.sorted;
    std::vector<t_dictionary *> tabs{tab_dictionary(gensym_tr("All"), nullptr),
                                     tab_dictionary(gensym_tr("Recent"), nullptr)};
    for (symbol *folder : names) tabs.push_back(tab_dictionary(folder, nullptr));
    *out = tabs_of(tabs);
}

// Translates a tab and submenu position into the dictionary that m_query and m_filter read. In
// "Modules", tab 3 with sub 2 means tab_packages[1] and its sorted[1]; sub 0 or one past the end
// means "All". Tabs 0 and 1 give "label" 0 and 1, and a tab past the last one gives "label" 0.
void m_ouc_dictionary(t_modules *x, long tab, long sub, t_dictionary **out) {
    if (!out) return;
    modules_state *s = x->s;
    t_dictionary *d = dictionary_new();
    *out = d;
    if (tab < 2) {
        dictionary_appendlong(d, S_("label"), tab);
        return;
    }
    if (s->single) {
        auto it = s->packages.find(own_package(s));
        if (it != s->packages.end() && static_cast<size_t>(tab - 2) < it->second.sorted.size())
            dictionary_appendsym(d, S_("category"), it->second.sorted[static_cast<size_t>(tab - 2)]);
        else
            dictionary_appendlong(d, S_("label"), 0);
        return;
    }
    if (static_cast<size_t>(tab - 2) >= s->tab_packages.size()) {
        dictionary_appendlong(d, S_("label"), 0);
        return;
    }
    const package_record &r = *s->tab_packages[static_cast<size_t>(tab - 2)];
    dictionary_appendsym(d, S_("category"), r.name);
    symbol *subsym = gensym_tr("All");
    if (sub > 0 && static_cast<size_t>(sub) <= r.sorted.size()) subsym = r.sorted[static_cast<size_t>(sub - 1)];
    dictionary_appendsym(d, S_("subcategory"), subsym);
}

// Counts the package's folders without the "All" entry that leads its submenu; tabs 0 and 1 have
// no submenu and give 0.
void m_submenucount(t_modules *x, long tab, long *count) {
    if (!count) return;
    *count = 0;
    if (tab >= 2 && static_cast<size_t>(tab - 2) < x->s->tab_packages.size())
        *count = static_cast<long>(x->s->tab_packages[static_cast<size_t>(tab - 2)]->folders.size());
}

// The browser is remembered even when no tree can be laid out, since m_notify sends it the query.
// Without a tree and without the "jdtquery" class nothing is placed, and m_query goes by the
// selected tab.
void m_filtertab_layout(t_modules *x, object *browser, object *patcher, object *, browser_rect *rect) {
    x->s->browser = browser;
    if (!rect || (!x->s->tree && !class_findbyname(S_("box"), S_("jdtquery"), nullptr))) return;
    categoryowner_dtquery_layout(&x->ob, patcher, *rect, &x->s->tree);
}

void m_option_layout(t_modules *, object *, object *, object *, browser_rect *) {}

// Reacts to the tree alone: it fills the tree when "vis" arrives, runs the browser's query again
// when the selection changes, and records opened and closed items in g_opentab.
void m_notify(t_modules *x, symbol *, symbol *msg, object *sender, void *data) {
    modules_state *s = x->s;
    if (msg == S_("free")) {
        // The pointer has to go with the tree, or later calls would use a freed object.
        if (sender == s->tree) s->tree = nullptr;
        return;
    }
    if (!sender || sender != s->tree) return;
    if (msg == S_("vis")) {
        categoryowner_dtquery_populate(&x->ob, s->tree, s->filtertabs, g_opentab, s->category, s->subcategory);
    } else if (msg == S_("selected")) {
        if (s->browser) object_method(s->browser, S_("sendquery"));
    } else if ((msg == S_("itemopened") || msg == S_("itemclosed")) && data) {
        auto *name = static_cast<symbol *>(object_method(static_cast<object *>(data), S_("getname")));
        if (name) hashtab_storelong(g_opentab, name, msg == S_("itemopened") ? 1 : 0);
    }
}

// The tree belongs to the browser's patcher, which frees it with itself.
void m_close(t_modules *x) {
    // Detaching ends the notifications from the tree, which can live longer than this owner. The
    // pointer is then cleared, so a second call, such as the one from m_free, does nothing.
    if (x->s->tree) object_detach_byptr(&x->ob, x->s->tree);
    x->s->tree = nullptr;
}

void m_animationended(t_modules *x, object *) {
    if (x->s->tree) object_method(x->s->tree, S_("ensureselecteditemisvisible"));
}

// Starts with AND, so it can be appended to a WHERE clause that already has a condition, and the
// parentheses hold the OR together.
std::string path_condition(symbol *folder) {
    return "AND (_path LIKE " + categoryowner_sql_like("", folder->name, "%") + " OR _path LIKE " +
           categoryowner_sql_like("%", folder->name, "%") + ")";
}

bool fixed_tab(symbol *name) {
    return name == gensym_tr("All") || name == gensym_tr("Recent") || name == gensym_tr("My Files");
}

// Builds the statement from a fixed head, the package, the search text and the folder. The recent
// items are fetched first because m_filter needs them for the rows that follow.
void m_query(t_modules *x, symbol *text, t_dictionary *extra, const char **statement) {
    modules_state *s = x->s;
    char *key = const_cast<char *>(s->key->name), *ns = const_cast<char *>(s->name_space->name);
    categoryowner_getrecentdrags(&key, &ns, &s->recent);
    const std::string search = browser_search_clause("_name", text ? text->name : "");
    // m_filter reads these columns by position: 0 file name, 1 kind, 2 path, 3 description, 4
    // package. Changing their order means changing it there too.
    const std::string head = std::string("SELECT DISTINCT _filename, _kind, _path, _desc, _package FROM _things WHERE ") +
                             kModuleRows + " AND _status = '' ";
    if (s->single) {
        symbol *folder = nullptr;
        if (extra) dictionary_getsym(extra, S_("category"), &folder);
        // With "All" or "Recent" selected there is no category in extra, so the clause stays empty
        // and the whole package is listed.
        const std::string clause = folder && *folder->name ? path_condition(folder) : std::string();
        s->statement = head + "AND _package = " + categoryowner_sql_literal(own_package(s)->name) + " " + search +
                       " " + clause + " ORDER BY _name";
        *statement = s->statement.c_str();
        return;
    }
    std::string package, path;
    if (s->tree) {
        // Once there is a tree, its selection decides and extra is ignored. The call also updates
        // category and subcategory, which m_filter and m_notify use.
        categoryowner_dtquery_queryconditions_path(&x->ob, s->tree, &s->category, &s->subcategory, package, path);
    } else if (extra) {
        // Without a tree the selected tab decides.
        symbol *category = nullptr, *sub = nullptr;
        if (dictionary_getsym(extra, S_("category"), &category) == 0 && category) {
            dictionary_getsym(extra, S_("subcategory"), &sub);
            s->category = category;
            // "All" is stored as an empty subcategory, so no path condition is added for it.
            s->subcategory = sub && sub != gensym_tr("All") ? sub : S_("");
            package = "AND _package=" + categoryowner_sql_literal(category->name);
            if (s->subcategory != S_("")) path = path_condition(s->subcategory);
        } else {
            symbol *label = nullptr;
            categoryowner_getouclabel(extra, &label);
            if (label) {
                // The label is kept as the category so that m_filter can recognise "Recent".
                // package and path stay empty, so the statement covers all packages and m_filter
                // does the narrowing.
                s->category = label;
                s->subcategory = S_("");
            }
        }
    }
    s->statement = head + package + " " + search + " " + path + " ORDER BY _name";
    *statement = s->statement.c_str();
}

// Called per row of m_query's statement. SQL knows nothing of recent use, so the "Recent" tab is
// applied here, by file name.
void m_filter(t_modules *x, long, long fields, const char **values, t_dictionary *extra, const char **display,
              char *skip, t_dictionary **metadata, symbol **kind) {
    modules_state *s = x->s;
    // A missing or null column reads as an empty string, so the code below needs no checks of its
    // own.
    auto field = [&](long i) { return i < fields && values[i] ? values[i] : ""; };
    const char *filename = field(0);
    bool recent = false;
    if (s->single) {
        t_atom_long label = 0;
        if (extra) dictionary_getlong(extra, S_("label"), &label);
        // Tab 1 has label 1 and "All" has 0; a folder tab carries no label, which leaves the 0 set
        // above.
        recent = label != 0;
    } else {
        recent = s->category == gensym_tr("Recent");
    }
    // A skipped row returns before display, kind and metadata are set, so the caller has to look
    // at *skip first.
    if (recent && (!s->recent || !dictionary_hasentry(s->recent, gensym(filename)))) {
        *skip = 1;
        return;
    }
    symbol *package = s->single ? own_package(s) : gensym(field(4));
    bool stripped = false;
    s->display = module_displayname(filename, package, &stripped);
    *display = s->display.c_str();
    *kind = gensym(field(1));
    if (!metadata) return;
    t_dictionary *meta = dictionary_new();
    dictionary_appendstring(meta, S_("path"), field(2));
    dictionary_appendstring(meta, S_("description"), field(3));
    // m_getdetailsimage uses this to find the record; a single package's own category has just one
    // package and doesn't need it.
    if (!s->single) dictionary_appendsym(meta, S_("package"), package);
    // "name" is present only if the prefix was cut off; m_makedetails then prefers it to the file
    // name as title.
    if (stripped) dictionary_appendsym(meta, S_("name"), gensym(s->display.c_str()));
    *metadata = meta;
}

// Returns the dictionary that lies inside result, so it must not be freed. A null result gives
// null, and a non-null return therefore also means that result is not null.
t_dictionary *metadata_of(t_dictionary *result) {
    object *meta = nullptr;
    if (!result || dictionary_getdictionary(result, S_("metadata"), &meta) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(meta);
}

// The title is the stripped name from m_filter if there is one, otherwise the file name, from
// which a single package's category also takes the JSON suffix.
void m_makedetails(t_modules *x, t_dictionary *result, const char **text, char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!text) return;
    t_dictionary *meta = metadata_of(result);
    symbol *name = nullptr;
    std::string title;
    if (meta && dictionary_getsym(meta, S_("name"), &name) == 0 && name) {
        title = name->name;
    } else if (result && dictionary_getsym(result, S_("filename"), &name) == 0 && name) {
        title = name->name;
        if (x->s->single) {
            // The suffix is cut in place, so the name goes into a writable buffer with its closing
            // zero.
            std::vector<char> buffer(title.begin(), title.end());
            buffer.push_back('\0');
            const t_fourcc json = (t_fourcc('J') << 24) | (t_fourcc('S') << 16) | (t_fourcc('O') << 8) | t_fourcc('N');
            fileformat_stripsuffix(buffer.data(), &json, 1);
            title = buffer.data();
        }
    }
    const char *description = nullptr;
    if (meta) dictionary_getstring(meta, S_("description"), &description);
    *text = categoryowner_makemoduledetails(title.c_str(), description);
}

// Serves snippet files alone. It first asks for the snippet's own picture and, when there is none,
// falls back to the icon of its package.
void m_getdetailsimage(t_modules *x, t_dictionary *result, t_jsurface **out) {
    if (!out) return;
    *out = nullptr;
    t_dictionary *meta = metadata_of(result);
    symbol *kind = nullptr;
    if (!meta || dictionary_getsym(result, S_("kind"), &kind) != 0 || kind != S_("snippetfile")) return;
    symbol *filename = nullptr;
    const char *path = nullptr;
    dictionary_getsym(result, S_("filename"), &filename);
    dictionary_getstring(meta, S_("path"), &path);
    using getimage_fn = t_jsurface *(*)(const char *, t_path);
    if (auto getimage = qor::kernel::bound_function<getimage_fn>("snippet_getimage"); getimage && filename && path) {
        const std::string full = std::string(path) + "/" + filename->name;
        // path_frompathname writes the file name into this buffer, so a full path that doesn't fit
        // is not tried and the icon is used instead.
        char name[4096] = {};
        t_path id = 0;
        if (full.size() < sizeof name && path_frompathname(full.c_str(), &id, name) == 0) *out = getimage(name, id);
    }
    if (*out) return;
    t_jsurface *icon = nullptr;
    if (x->s->single) {
        auto it = x->s->packages.find(own_package(x->s));
        if (it != x->s->packages.end()) icon = it->second.icon;
    } else {
        symbol *package = nullptr;
        dictionary_getsym(meta, S_("package"), &package);
        auto it = package ? x->s->packages.find(package) : x->s->packages.end();
        if (it != x->s->packages.end()) icon = it->second.icon;
    }
    // Adds a reference for the caller, because the record keeps its own until m_free.
    if (icon) *out = jgraphics_surface_reference(icon);
}

// Finds the name under which result number index can be opened: the bare file name if the search
// path finds it, otherwise the folder, a slash and the file name. A missing result, path or file
// name gives the fallback.
void m_getname(t_modules *, object *browser, long index, symbol *fallback, symbol **out) {
    if (!out) return;
    *out = fallback;
    auto *result = browser ? static_cast<t_dictionary *>(object_method(
                                 browser, S_("getnthresult"), reinterpret_cast<void *>(static_cast<intptr_t>(index))))
                           : nullptr;
    t_dictionary *meta = metadata_of(result);
    const char *path = nullptr;
    symbol *filename = nullptr;
    if (!meta || dictionary_getstring(meta, S_("path"), &path) != 0 || !path) return;
    if (dictionary_getsym(result, S_("filename"), &filename) != 0 || !filename || !*filename->name) return;
    char name[4096] = {};
    t_path found = 0;
    t_fourcc type = 0;
    const size_t length = std::strlen(filename->name);
    const bool located =
        length < sizeof name && (std::memcpy(name, filename->name, length + 1), locatefile_extended(name, &found, &type, nullptr, 0) == 0);
    *out = located ? filename : gensym((std::string(path) + "/" + filename->name).c_str());
}

void m_createpreviewcomponent(t_modules *, object *, object **out) {
    if (out) *out = nullptr;
}

// m_close runs first because it still needs the state and the live object to detach from the tree.
// The icons are destroyed before the delete, since the records hold plain pointers that no
// destructor releases.
void m_free(t_modules *x) {
    if (!x->s) return;
    m_close(x);
    if (x->s->filtertabs) object_free(reinterpret_cast<object *>(x->s->filtertabs));
    for (auto &[name, r] : x->s->packages)
        if (r.icon) jgraphics_surface_destroy(r.icon);
    delete x->s;
    x->s = nullptr;
}

// Sets what both creators share and leaves label and description to them. A null class, left by a
// failed registration, gives null. A null key becomes the empty symbol, so later code can read
// key->name without a check.
t_modules *make(qorclass *c, symbol *key, symbol *name_space, bool single) {
    if (!c) return nullptr;
    auto *x = static_cast<t_modules *>(object_alloc(c));
    if (!x) return nullptr;
    x->s = new modules_state;
    x->s->single = single;
    x->s->key = key ? key : S_("");
    x->s->name_space = name_space ? name_space : S_("box");
    x->s->category = gensym_tr("All");
    x->s->subcategory = S_("");
    x->rowheight = 22;
    x->detailsheight = 100;
    x->detailsimage = 1;
    x->rolename = S_("object");
    x->omnistring = S_("kind:clipping kind:snippet");
    x->kind = S_("clipping");
    x->multiselect = 0;
    x->prefix = S_("");
    return x;
}

// Registers one of the two classes and returns null if that fails, having freed the class.
qorclass *make_class(const char *name, method maker, bool single) {
    qorclass *c = class_new(name, maker, as_method(m_free), sizeof(t_modules), nullptr, 0, 0);
    std::vector<std::pair<method, const char *>> direct = {
        {as_method(m_createpreviewcomponent), "createpreviewcomponent"},
        {as_method(m_makedetails), "makedetails"},
        {as_method(m_getdetailsimage), "getdetailsimage"},
        {as_method(m_filtertab), "filtertab"},
        {as_method(m_getname), "getname"},
        {as_method(m_ouc_dictionary), "ouc_dictionary"},
        {as_method(m_basequery), "basequery"},
        {as_method(m_baseresult), "baseresult"},
        {as_method(m_finalize), "finalize"},
        {as_method(m_option_layout), "option_layout"},
        {as_method(m_close), "close"},
        {as_method(m_animationended), "animationended"},
        {as_method(m_query), "query"},
        {as_method(m_filter), "filter"},
    };
    // Tree, submenus and notifications exist in "Modules" alone. A single package's class never
    // gets the layout message, so its tree stays null.
    if (!single) {
        direct.push_back({as_method(m_filtertab_layout), "filtertab_layout"});
        direct.push_back({as_method(m_submenucount), "submenucount"});
        direct.push_back({as_method(m_notify), "notify"});
    }
    for (const auto &[m, selector] : direct) class_addmethod(c, m, selector, ARG_DIRECT, 0);
    using T = t_modules;
    class_addattr(c, attr_offset_new("rowheight", S_("long"), 0, nullptr, nullptr, offsetof(T, rowheight)));
    class_addattr(c, attr_offset_new("detailsheight", S_("long"), 0, nullptr, nullptr, offsetof(T, detailsheight)));
    class_addattr(c, attr_offset_new("detailsimage", S_("char"), 0, nullptr, nullptr, offsetof(T, detailsimage)));
    class_addattr(c, attr_offset_new("label", S_("symbol"), 0, nullptr, nullptr, offsetof(T, label)));
    class_addattr(c, attr_offset_new("rolename", S_("symbol"), 0, nullptr, nullptr, offsetof(T, rolename)));
    class_addattr(c, attr_offset_new("description", S_("symbol"), 0, nullptr, nullptr, offsetof(T, description)));
    class_addattr(c, attr_offset_new("omnistring", S_("symbol"), 0, nullptr, nullptr, offsetof(T, omnistring)));
    class_addattr(c, attr_offset_new("kind", S_("symbol"), 0, nullptr, nullptr, offsetof(T, kind)));
    class_addattr(c, attr_offset_new("multiselect", S_("char"), 0, nullptr, nullptr, offsetof(T, multiselect)));
    if (single) class_addattr(c, attr_offset_new("prefix", S_("symbol"), 0, nullptr, nullptr, offsetof(T, prefix)));
    if (class_register(S_("nobox"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

// The view command of a package's category: the browser on that category.
void *package_command(object *view, symbol *s, long argc, atom *argv, atom *rv) {
    using browser_fn = void *(*)(object *, symbol *, long, atom *, atom *);
    // The function is looked up by name at each call, so this code doesn't depend on it at link
    // time; if it is not bound, the command does nothing.
    if (auto open = qor::kernel::bound_function<browser_fn>("patcherview_browser")) return open(view, s, argc, argv, rv);
    return nullptr;
}

long package_command_enable(object *view, symbol *s) {
    using enable_fn = long (*)(object *, symbol *);
    if (auto enable = qor::kernel::bound_function<enable_fn>("patcherview_browser_unlocked_enable"))
        return enable(view, s);
    // With no enable function bound, the command counts as enabled.
    return 1;
}

extern "C" {

// The command becomes the key under which m_query asks for recent items, with "browser_module"
// standing in for null.
object *modules_categoryowner_new(symbol *command, symbol *classnamespace) {
    t_modules *x = make(g_modules_class, command ? command : S_("browser_module"), classnamespace, false);
    if (!x) return nullptr;
    x->label = gensym_tr("Modules");
    x->description = gensym_tr("modules");
    return &x->ob;
}

// The package name is key, label and description at once, and the SQL conditions use it as the
// package to match.
object *singlemod_categoryowner_new(symbol *package, symbol *classnamespace) {
    t_modules *x = make(g_single_class, package, classnamespace, true);
    if (!x) return nullptr;
    x->label = x->description = x->s->key;
    symbol *prefix = nullptr;
    if (categoryowner_getmoduledefinition(x->s->key, &prefix, nullptr) && prefix) x->prefix = prefix;
    // The record exists from the start, so the icon has a place before a base query has run.
    // record_of loads no icon in the single case, hence the extra line.
    package_record &r = record_of(x->s, x->s->key);
    r.icon = package_icon(x->s->key);
    return &x->ob;
}

void modules_categoryowner_initclass(void) {
    g_modules_class = make_class("modules_categoryowner", as_method(modules_categoryowner_new), false);
    // Made once and kept, so running this function again doesn't lose the open and closed states.
    if (!g_opentab) g_opentab = hashtab_new(0);
    gensym("snippetfile");
    if (g_modules_class) categoryowner_addcreator(S_("browser_module"), modules_categoryowner_new);
}

// Adds no creator, because the packages are not known here; singlemod_categoryowner_startup adds
// one per package.
void singlemod_categoryowner_initclass(void) {
    g_single_class = make_class("singlemod_categoryowner", as_method(singlemod_categoryowner_new), true);
}

// Defines a command named after the package, puts it into the left patcher toolbar and adds it to
// the groups below. An icon file that can't be found, or whose name is too long for the buffer,
// leaves the icon name empty, and the item is made all the same.
void singlemod_categoryowner_maketoolbaritem(symbol *package, symbol *icon) {
    if (!package) return;
    std::string iconfile = singlemod_toolbar_iconfile(package, icon);
    char name[4096] = {};
    t_path found = 0;
    t_fourcc type = 0;
    if (iconfile.size() >= sizeof name) {
        iconfile.clear();
    } else {
        std::memcpy(name, iconfile.c_str(), iconfile.size() + 1);
        if (locatefile_extended(name, &found, &type, nullptr, 0) != 0) iconfile.clear();
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S_("message"), package);
    dictionary_appendsym(d, S_("label"), package);
    dictionary_appendsym(d, S_("target"), S_("owner"));
    dictionary_appendsym(d, S_("icon"), gensym(iconfile.c_str()));
    dictionary_appendsym(d, S_("caption"), package);
    dictionary_appendlong(d, S_("flags"), 4160);
    dictionary_appendsym(d, S_("color"), S_("parchment"));
    jcommand_fromdictionary(d);
    object_free(reinterpret_cast<object *>(d));
    if (t_jtoolbar *bar = jtoolbar_lookup(S_("left_patcher"))) {
        long star = -1;
        bool present = false;
        // Runs through the whole bar even after the first "*", because the package's own item may
        // come later.
        for (long i = 0, n = jtoolbar_getitemcount(bar); i < n; ++i) {
            symbol *item = nullptr;
            jtoolbaritem_getname(jtoolbar_getitem(bar, i), &item);
            if (item == package) present = true;
            if (item == S_("*") && star < 0) star = i;
        }
        // Leaves before the groups as well, so a second call for the same package doesn't append
        // it to them again.
        if (present) return;
        // Inserted at the index of the first "*" item: in a bar of a, b, * that is 2. Without a
        // "*" the item goes to the end.
        if (star >= 0)
            jtoolbar_insertcommand(bar, package, star);
        else
            jtoolbar_appendcommand(bar, package);
    }
    for (const char *group : {"default_excluded", "velkpatcher_hidden", "treskeditor_hidden", "readonlypatcher_hidden"})
        jcommandgroup_append(S_(group), package);
}

// Walks through the package table and sets up those packages that have a "clippings" or a
// "snippets" folder. Creator, command and toolbar item all go by the package symbol, which ties
// the button to its category.
void singlemod_categoryowner_startup(void) {
    t_dictionary *info = package_info();
    if (!info) return;
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(info, &count, &keys);
    for (long i = 0; i < count; ++i) {
        symbol *package = keys[i];
        if (!package || package == S_("Qor for Tarv")) continue;
        object *entry = nullptr;
        if (dictionary_getdictionary(info, package, &entry) != 0 || !entry) continue;
        auto *e = reinterpret_cast<t_dictionary *>(entry);
        t_atom_long vol = 0;
        dictionary_getlong(e, S_("vol"), &vol);
        t_path sub = 0;
        // path_getpath gives 0 when it finds the folder, so a package is passed over when both
        // calls fail. One without a folder id is passed over before they are tried.
        if (!vol || (path_getpath(static_cast<t_path>(vol), "clippings", &sub) != 0 &&
                     path_getpath(static_cast<t_path>(vol), "snippets", &sub) != 0))
            continue;
        categoryowner_addcreator(package, singlemod_categoryowner_new);
        using addcommand_fn = void (*)(method, method, symbol *);
        if (auto add = qor::kernel::bound_function<addcommand_fn>("patcherview_addcommand_dynamic"))
            add(as_method(package_command), as_method(package_command_enable), package);
        // Stays empty if the package names no icon; singlemod_toolbar_iconfile then derives the
        // file name from the package name.
        symbol *icon = S_("");
        dictionary_getsym(e, S_("toolbar_icon"), &icon);
        singlemod_categoryowner_maketoolbaritem(package, icon ? icon : S_(""));
    }
    // The keys are released through the dictionary they came from, so this must happen before info
    // itself is freed.
    if (keys) dictionary_freekeys(info, count, keys);
    object_free(reinterpret_cast<object *>(info));
}

}  // extern "C"

}  // namespace qor::content::modules_impl
