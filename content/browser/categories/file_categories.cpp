// "treskdsp_categoryowner", "treskbrz_categoryowner" and
// "plugin_categoryowner": categories that list files of the file index
// without previews or option widgets.
#include "content/browser/categories/file_categories.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>
#include <vector>

#include "content/browser/categories/category_shared.h"
#include "content/browser/category_owner.h"
#include "content/browser/patcher_browser.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {
namespace {

// Turns rows of the file index into browser tabs and results, with one owner type shared by the
// two Tresk classes and another for plug-ins. In both, a base query supplies rows from which the
// tab names are collected, finalizing marks them as built, and a tab number is later turned into a
// selection dictionary. The query then builds the SQL for the search text and fetches the recent
// drags, and the filter judges each row by them and the selected tab. Strings handed out live in
// the owner's state, so they last until the same method overwrites them. Finalizing with 0 is what
// allows a new base query.
symbol *files_sym(const char *text) { return gensym(text); }

// --- Tresk files ---------------------------------------------------------------------------------

struct query_state {
    bool built = false;
    // Filled side by side by the membership test: labels are what the tabs show, categories what a
    // chosen tab selects, so an index must mean the same entry in both.
    std::vector<symbol *> categories, labels;
    std::unordered_set<symbol *> seen;
    // Own the text behind the pointers that query_basequery, query_query and query_filter give
    // out; a local string would be gone on return.
    std::string base, query, display;
    // Set by query_query for the query_filter calls that follow it.
    t_dictionary *recent = nullptr;
};

struct t_query_categoryowner {
    object ob;
    t_atom_long rowheight;
    symbol *label, *description, *omnistring, *prefix, *kind, *cmd, *classnamespace, *querykind;
    char multiselect;
    t_atom_long detailsheight;
    // Built with new, since object_alloc runs no constructors for the containers inside.
    query_state *s;
};

qorclass *g_treskdsp_class = nullptr, *g_treskbrz_class = nullptr, *g_plugin_class = nullptr;

struct tresk_kind {
    const char *command, *classname, *label, *description, *querykind;
};
// The command picks the row and querykind is the _kind value searched for. A further row would
// also need a class of its own in query_categoryowner_new, where whatever is not "treskdsp" gets
// the treskbrz class.
const tresk_kind kTreskKinds[] = {
    {"browsetreskdsp", "treskdsp_categoryowner", "Tresk DSP", "Tresk DSP Files", "treskdsp"},
    {"browsetreskbrz", "treskbrz_categoryowner", "Tresk Brizel", "Tresk Brizel Files", "treskbrz"},
};

// Gives one query, at index 0, and none once the tabs are built; null tells the caller there is
// nothing to run. The column order is what query_baseresult relies on: file name at 0, package at
// 2.
void query_basequery(t_query_categoryowner *x, long index, const char **out) {
    if (!out) return;
    *out = nullptr;
    if (index != 0 || x->s->built) return;
    x->s->base = "SELECT _filename, _path, _package FROM _things WHERE _status = '' AND _kind IS " +
                 categoryowner_sql_literal(x->querykind->name);
    *out = x->s->base.c_str();
}

// Adds the tabs that one file belongs to. Names are made symbols so that the seen set can compare
// them by pointer; a row without a package passes null, and one without a file name is ignored.
void query_baseresult(t_query_categoryowner *x, long, long, long fields, const char **values) {
    query_state *s = x->s;
    if (!values || fields < 1 || !values[0]) return;
    membership_record r;
    r.names = &s->categories;
    r.filename = gensym(values[0]);
    r.labels = &s->labels;
    r.package = fields > 2 && values[2] ? gensym(values[2]) : nullptr;
    r.seen = &s->seen;
    categoryowner_membertest_all(r);
}

// A rebuild runs as finalize with 0, the base query and its rows, then finalize with another
// value. The three containers are cleared together, because a name left in seen would not be added
// to the emptied lists again.
void query_finalize(t_query_categoryowner *x, long flag) {
    if (flag == 0) {
        x->s->categories.clear();
        x->s->labels.clear();
        x->s->seen.clear();
    }
    x->s->built = flag != 0;
}

void query_filtertab(t_query_categoryowner *x, t_dictionary **out) {
    if (out) categoryowner_filtertab_list(&x->ob, x->s->labels, out);
}

// The first three tabs are fixed, so tab 3 stands for categories[0] and tab 4 for categories[1].
void query_ouc_dictionary(t_query_categoryowner *x, long tab, long, t_dictionary **out) {
    if (!out) return;
    *out = categoryowner_tab_dictionary(tab, x->s->categories);
}

// Leaves the selected tab out of the SQL, since membership in a collection is no column of the
// index; query_filter applies it row by row.
void query_query(t_query_categoryowner *x, symbol *text, t_dictionary *, const char **out) {
    if (!out) return;
    // Local copies, because the call takes the addresses of the pointers and could redirect them;
    // the owner's symbols stay as they are.
    char *cmd = const_cast<char *>(x->cmd->name), *ns = const_cast<char *>(x->classnamespace->name);
    x->s->recent = nullptr;
    categoryowner_getrecentdrags(&cmd, &ns, &x->s->recent);
    // The search condition brings its own leading AND and is empty without a search text, so it
    // can stand between the kind test and ORDER BY.
    x->s->query = "SELECT _filename, _name, _package FROM _things WHERE _status = '' AND _kind IS " +
                  categoryowner_sql_literal(x->querykind->name) + " " + categoryowner_search_condition(text) +
                  " ORDER BY _name";
    *out = x->s->query.c_str();
}

// Starts with skip set, so each early return hides the row; display, kind and metadata are then
// left unset. Expects the columns of query_query: file name, name, package.
void query_filter(t_query_categoryowner *x, long, long fields, const char **values, t_dictionary *selected,
                  const char **display, char *skip, t_dictionary **metadata, symbol **kind) {
    *skip = 1;
    if (!values || fields < 3 || !values[0]) return;
    symbol *file = gensym(values[0]);
    if (!categoryowner_tab_keeps(selected, x->s->recent, file, values[2])) return;
    *skip = 0;
    // Kept in the state because the caller gets a pointer to it; the next row that is shown
    // overwrites it.
    x->s->display = values[1] ? values[1] : "";
    *display = x->s->display.c_str();
    *kind = x->querykind;
    *metadata = dictionary_new();
}

void query_makedetails(t_query_categoryowner *, t_dictionary *result, const char **text, char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!text) return;
    symbol *file = nullptr;
    if (result) dictionary_getsym(result, files_sym("filename"), &file);
    *text = categoryowner_makedetails(file ? file->name : "", nullptr, nullptr);
}

void query_close(t_query_categoryowner *) {}

// One creator serves both commands and tells them apart by cmd, compared as a symbol pointer. A
// null or unknown command makes no object.
object *query_categoryowner_new(symbol *cmd, symbol *classnamespace) {
    for (const tresk_kind &k : kTreskKinds) {
        if (!cmd || cmd != files_sym(k.command)) continue;
        qorclass *c = std::strcmp(k.querykind, "treskdsp") == 0 ? g_treskdsp_class : g_treskbrz_class;
        auto *x = static_cast<t_query_categoryowner *>(object_alloc(c));
        if (!x) return nullptr;
        x->s = new query_state;
        x->rowheight = 22;
        x->label = files_sym(k.label);
        x->description = files_sym(k.description);
        x->querykind = files_sym(k.querykind);
        x->prefix = files_sym("");
        x->omnistring = files_sym("");
        // Not the kind the rows get: query_filter reports querykind, the same value the SQL tests.
        x->kind = files_sym("audiofile");
        x->multiselect = 1;
        x->detailsheight = 60;
        x->cmd = cmd;
        x->classnamespace = classnamespace ? classnamespace : files_sym("box");
        return &x->ob;
    }
    return nullptr;
}

void query_free(t_query_categoryowner *x) {
    delete x->s;
    x->s = nullptr;
}

// --- Plug-ins ------------------------------------------------------------------------------------

struct plugin_state {
    bool built = false;
    // Collects while the base rows come in; plugin_finalize copies its keys to typedescs.
    std::map<std::string, std::string> types;  // type description -> plug-in type, sorted
    // The tab order: plugin_filtertab and plugin_ouc_dictionary both index this list.
    std::vector<symbol *> typedescs;
    std::string base, query, display, filename;
    t_dictionary *recent = nullptr;
};

struct t_plugin_categoryowner {
    object ob;
    t_atom_long rowheight, detailsheight;
    symbol *label, *description, *omnistring, *prefix, *kind, *cmd, *classnamespace;
    char multiselect, filterdisplayname;
    plugin_state *s;
};

// Works like query_basequery, but its columns put the type at 2 and the type description at 3 for
// plugin_baseresult.
void plugin_basequery(t_plugin_categoryowner *x, long index, const char **out) {
    if (!out) return;
    *out = nullptr;
    if (index != 0 || x->s->built) return;
    x->s->base = "SELECT _filename, _kind, _type, _typedesc FROM _things WHERE (_kind IS 'audioplugin' OR _kind IS "
                 "'qorfortarv') AND _status = '' ";
    *out = x->s->base.c_str();
}

// Rows sharing a description lead to a single tab, and a row without one leads to none. A missing
// type is stored as an empty string.
void plugin_baseresult(t_plugin_categoryowner *x, long, long, long fields, const char **values) {
    if (!values || fields < 4 || !values[3]) return;
    // The first type seen for a description stays.
    x->s->types.emplace(values[3], values[2] ? values[2] : "");
}

void plugin_finalize(t_plugin_categoryowner *x, long flag) {
    plugin_state *s = x->s;
    if (flag) {
        // Cleared first, so that finalizing twice in a row does not double the tabs.
        s->typedescs.clear();
        for (const auto &t : s->types) s->typedescs.push_back(gensym(t.first.c_str()));
        // The map has sorted by bytes; this sort sets the order the tabs finally have. An empty
        // list is passed over, as its data pointer may be null.
        if (!s->typedescs.empty()) symbolarray_sort(static_cast<long>(s->typedescs.size()), s->typedescs.data());
        s->built = true;
    } else {
        s->types.clear();
        s->typedescs.clear();
        s->built = false;
    }
}

void plugin_filtertab(t_plugin_categoryowner *x, t_dictionary **out) {
    if (out) categoryowner_filtertab_list(&x->ob, x->s->typedescs, out);
}

void plugin_ouc_dictionary(t_plugin_categoryowner *x, long tab, long, t_dictionary **out) {
    if (!out) return;
    *out = categoryowner_tab_dictionary(tab, x->s->typedescs);
}

// Here the chosen category goes into the SQL, as the type description is a column of the index.
// Without a category the condition is empty and the type descriptions are not narrowed.
void plugin_query(t_plugin_categoryowner *x, symbol *text, t_dictionary *selected, const char **out) {
    if (!out) return;
    char *cmd = const_cast<char *>(x->cmd->name), *ns = const_cast<char *>(x->classnamespace->name);
    x->s->recent = nullptr;
    categoryowner_getrecentdrags(&cmd, &ns, &x->s->recent);
    x->s->query = "SELECT _name, _path, _kind, _typedesc, _filename, _package FROM _things WHERE (_kind IS "
                  "'audioplugin' OR _kind IS 'qorfortarv') " +
                  categoryowner_search_condition(text) + " " +
                  plugin_typedesc_condition(categoryowner_tabcategory(selected)) + " AND _status = '' ORDER BY _name";
    *out = x->s->query.c_str();
}

// Handles the tabs the SQL does not cover. Label 1 keeps rows whose name is among the recent
// drags; label 2 keeps those without a package whose description is "Tarv device". Other tabs pass
// here, including a category tab, whose rows plugin_query has narrowed already.
void plugin_filter(t_plugin_categoryowner *x, long, long fields, const char **values, t_dictionary *selected,
                   const char **display, char *skip, t_dictionary **metadata, symbol **kind) {
    *skip = 1;
    if (!values || fields < 6 || !values[0]) return;
    const long tab = categoryowner_tablabel(selected);
    if (tab == 1 && (!selected || !categoryowner_isrecent(x->s->recent, gensym(values[0])))) return;
    const bool packaged = values[5] && *values[5];
    if (tab == 2 && packaged) return;
    if (tab == 2 && (!values[3] || std::strcmp(values[3], "Tarv device") != 0)) return;
    *skip = 0;
    // The display name has to be copied before values[0] is replaced below, or the full path would
    // be shown.
    x->s->display = values[0];
    *display = x->s->display.c_str();
    // The row's first value becomes the full path the result carries.
    x->s->filename = plugin_row_filename(values[1], values[0], values[4]);
    // Points into the owner's state, so the path must be used before the next shown row overwrites
    // it.
    values[0] = x->s->filename.c_str();
    *kind = gensym(values[2] ? values[2] : "");
    // plugin_makedetails reads this category back from the result's metadata.
    t_dictionary *meta = dictionary_new();
    dictionary_appendsym(meta, files_sym("category"), gensym(values[3] ? values[3] : ""));
    *metadata = meta;
}

void plugin_makedetails(t_plugin_categoryowner *, t_dictionary *result, const char **text, char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!text) return;
    symbol *name = nullptr, *category = nullptr;
    object *meta = nullptr;
    if (result) {
        // Shows the display name, not "filename", which plugin_filter has turned into a full path.
        dictionary_getsym(result, files_sym("displayname"), &name);
        if (dictionary_getdictionary(result, files_sym("metadata"), &meta) == 0 && meta)
            dictionary_getsym(reinterpret_cast<t_dictionary *>(meta), files_sym("category"), &category);
    }
    *text = categoryowner_makedetails(name ? name->name : "", category ? category->name : "", "");
}

void plugin_createpreviewcomponent(t_plugin_categoryowner *, object *, void **out) {
    if (out) *out = nullptr;
}

// Replaces a null command or namespace with a default, because plugin_query reads the names of
// both without a test.
object *plugin_categoryowner_new(symbol *cmd, symbol *classnamespace) {
    auto *x = static_cast<t_plugin_categoryowner *>(object_alloc(g_plugin_class));
    if (!x) return nullptr;
    x->s = new plugin_state;
    x->rowheight = 20;
    x->detailsheight = 40;
    x->label = gensym_tr("Plug-ins");
    x->description = gensym_tr("Plug-in files");
    x->omnistring = files_sym("kind:audioplugin");
    x->prefix = files_sym("");
    x->kind = files_sym("");
    x->multiselect = 0;
    x->filterdisplayname = 1;
    x->cmd = cmd ? cmd : files_sym("browser_plugin");
    x->classnamespace = classnamespace ? classnamespace : files_sym("box");
    return &x->ob;
}

void plugin_free(t_plugin_categoryowner *x) {
    delete x->s;
    x->s = nullptr;
}

struct method_row {
    const char *name;
    method m;
};
struct attr_row {
    const char *name, *type;
    long offset;
};

// Makes and registers one class from the two tables. Methods and attributes are added before
// class_register, and the two ARG_SYM match the command and namespace symbols that the creators
// take.
qorclass *make_class(const char *name, method make, method free, long size, const std::vector<method_row> &methods,
                     const std::vector<attr_row> &attrs) {
    qorclass *c = class_new(name, make, free, size, nullptr, ARG_SYM, ARG_SYM, 0);
    for (const method_row &r : methods) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    for (const attr_row &a : attrs) class_addattr(c, attr_offset_new(a.name, files_sym(a.type), 0, nullptr, nullptr, a.offset));
    class_register(files_sym("nobox"), c);
    return c;
}

}  // namespace

// Joins path and name with exactly one slash added when the path does not end in one: "/fx" and
// "a.x" give "/fx/a.x". For the three pseudo paths the plug-in's name takes the place of the file
// name, so "Yorv_AU:/" and "Echo" give "Yorv_AU:/Echo". Null arguments count as empty.
std::string plugin_row_filename(const char *path, const char *name, const char *filename) {
    const std::string p = path ? path : "";
    std::string out = p;
    // The empty test must come first, as back() on an empty string is undefined; an empty path
    // thus yields "/" and the file name.
    if (p.empty() || p.back() != '/') out += "/";
    const bool pseudo = p == "Yorv_VST:/" || p == "Yorv_VST3:/" || p == "Yorv_AU:/";
    out += pseudo ? (name ? name : "") : (filename ? filename : "");
    return out;
}

// Begins with AND, so it has to follow another condition. The empty symbol, which a tab past the
// last one carries, adds no condition, just like null.
std::string plugin_typedesc_condition(symbol *typedesc) {
    if (!typedesc || typedesc == gensym("")) return std::string();
    return "AND _typedesc IS " + categoryowner_sql_literal(typedesc->name);
}

}  // namespace qor::content

using namespace qor::content;

extern "C" void query_categoryowner_initclass(void) {
    // One pointer is enough to test, as both Tresk classes are made in the same call.
    if (g_treskdsp_class) return;
    const std::vector<method_row> methods = {
        {"makedetails", as_method(query_makedetails)}, {"filtertab", as_method(query_filtertab)},
        {"ouc_dictionary", as_method(query_ouc_dictionary)}, {"basequery", as_method(query_basequery)},
        {"baseresult", as_method(query_baseresult)}, {"finalize", as_method(query_finalize)},
        {"query", as_method(query_query)}, {"filter", as_method(query_filter)}, {"close", as_method(query_close)},
    };
    using T = t_query_categoryowner;
    const std::vector<attr_row> attrs = {
        {"rowheight", "long", offsetof(T, rowheight)},         {"label", "symbol", offsetof(T, label)},
        {"description", "symbol", offsetof(T, description)},   {"omnistring", "symbol", offsetof(T, omnistring)},
        {"prefix", "symbol", offsetof(T, prefix)},             {"kind", "symbol", offsetof(T, kind)},
        {"cmd", "symbol", offsetof(T, cmd)},                   {"classnamespace", "symbol", offsetof(T, classnamespace)},
        {"querykind", "symbol", offsetof(T, querykind)},       {"multiselect", "char", offsetof(T, multiselect)},
        {"detailsheight", "long", offsetof(T, detailsheight)},
    };
    // Both classes share methods, attributes and creator; they differ in name, and the command
    // given to the creator sets the rest.
    g_treskdsp_class = make_class("treskdsp_categoryowner", as_method(query_categoryowner_new), as_method(query_free),
                                  sizeof(T), methods, attrs);
    g_treskbrz_class = make_class("treskbrz_categoryowner", as_method(query_categoryowner_new), as_method(query_free),
                                  sizeof(T), methods, attrs);
    // Runs after both classes exist, since the creator allocates from them. The browser bar's
    // command is added only if that hook is set.
    for (const tresk_kind &k : kTreskKinds) {
        categoryowner_addcreator(files_sym(k.command), query_categoryowner_new);
        if (auto add = patcherbrowser_barcalls().addcommand) add(files_sym(k.command));
    }
}

extern "C" void plugin_categoryowner_initclass(void) {
    if (g_plugin_class) return;
    using T = t_plugin_categoryowner;
    // The offsets belong to t_plugin_categoryowner, so this table can't be shared with the Tresk
    // classes, whose fields lie in another order.
    g_plugin_class = make_class(
        "plugin_categoryowner", as_method(plugin_categoryowner_new), as_method(plugin_free), sizeof(T),
        {{"createpreviewcomponent", as_method(plugin_createpreviewcomponent)},
         {"makedetails", as_method(plugin_makedetails)},
         {"filtertab", as_method(plugin_filtertab)},
         {"ouc_dictionary", as_method(plugin_ouc_dictionary)},
         {"basequery", as_method(plugin_basequery)},
         {"baseresult", as_method(plugin_baseresult)},
         {"finalize", as_method(plugin_finalize)},
         {"query", as_method(plugin_query)},
         {"filter", as_method(plugin_filter)}},
        {{"rowheight", "long", offsetof(T, rowheight)},
         {"detailsheight", "long", offsetof(T, detailsheight)},
         {"label", "symbol", offsetof(T, label)},
         {"description", "symbol", offsetof(T, description)},
         {"omnistring", "symbol", offsetof(T, omnistring)},
         {"prefix", "symbol", offsetof(T, prefix)},
         {"kind", "symbol", offsetof(T, kind)},
         {"multiselect", "char", offsetof(T, multiselect)},
         {"filterdisplayname", "char", offsetof(T, filterdisplayname)}});
    // The same command name that plugin_categoryowner_new falls back on when it gets none.
    categoryowner_addcreator(files_sym("browser_plugin"), plugin_categoryowner_new);
    if (auto add = patcherbrowser_barcalls().addcommand) add(files_sym("browser_plugin"));
}
