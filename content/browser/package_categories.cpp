// The categories of three packages that come with the application: Dwyn
// (its "dw." modules), Ombrix (its clippings) and Qor for Tarv (its
// clippings by folder and its objects by tag). Each item's description is
// the text between "##" markers of its text column.
#include "content/browser/package_categories.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "content/browser/category_owner.h"
#include "content/browser/objects_category.h"
#include "kernel/model/object_model.h"

namespace qor::content::package_impl {

using qor::kernel::as_method;

// Symbols are interned: equal text gives the same pointer, so tags, names and kinds can be
// compared with == in the code below.
symbol *S_(const char *s) { return gensym(s); }

// The values double as indexes into g_classes, so they must stay within 0 to 2 as long as that
// array has three places.
enum class which { dwyn, ombrix, qorfortarv };

// What one category keeps between calls. p_baseresult fills found, p_finalize turns it into
// sorted, and the tab methods index sorted. The strings back the texts handed out by p_basequery,
// p_query, p_filter and p_makedetails, so such a text holds until the same string is written again
// or the object is freed.
struct package_state {
    which variant = which::dwyn;
    std::vector<symbol *> found;   // category names in the order found
    std::vector<symbol *> sorted;  // built by finalize 1
    bool built = false;
    // Refreshed by p_query for Qor for Tarv and read by p_filter when the label is 1. It is null
    // until the first such query.
    t_dictionary *recent = nullptr;
    symbol *key = nullptr, *name_space = nullptr;
    std::string base_statement, statement, display, details;
    void add(symbol *name) {
        // Null, empty and repeated names are dropped here, so callers can pass the result of
        // after_last_slash unchecked. Many files share a folder, and each folder must give a
        // single tab.
        if (name && *name->name && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
    }
};

// The object header has to come first, because make returns &x->ob and the same address is later
// taken as the whole struct. The plain fields after it are published as attributes by offset, so a
// field's type must agree with the type name given in package_categoryowners_initclass.
struct t_package_owner {
    object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    symbol *label;
    symbol *description;
    symbol *omnistring;
    symbol *prefix;
    symbol *kind;
    char multiselect;
    // Made with new in make and deleted in p_free. The C++ members need their constructors run,
    // which object_alloc does not do for a struct it knows only by size.
    package_state *s;
};

// Indexed by which. A place stays null until its class is registered, and make answers null for
// it.
qorclass *g_classes[3] = {};

// The last part of a folder path: "a/b/filters" gives "filters". A null path, a path without a
// slash and one that ends in a slash all give an empty text, which package_state::add then
// ignores.
std::string after_last_slash(const char *path) {
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? std::string(slash + 1) : std::string();
}

// Tags that get no tab of their own. The comparison is by symbol pointer, so it is exact and case
// matters: "tarv" would pass.
bool left_out_tag(symbol *tag) {
    for (const char *t : {"Tarv", "MC", "Qor", "Vyx", "QTV"})
        if (tag == S_(t)) return true;
    return false;
}

std::string cut_at_patcher_suffix(const std::string &name) {
    // The cut is made at the first ".qorpat" and takes everything after it along: "verb.qorpat"
    // becomes "verb". A name without it is returned whole.
    const size_t at = name.find(".qorpat");
    return at == std::string::npos ? name : name.substr(0, at);
}

std::string strip_document_suffix(const char *name) {
    // The suffix is stripped in place, so the name is copied, with its terminating zero, into a
    // buffer that may be written.
    std::vector<char> buffer(name, name + std::strlen(name) + 1);
    // The file type is packed with its first letter in the highest byte. The count of 1 passed
    // with it says that the list holds this single type.
    const t_fourcc json = (t_fourcc('J') << 24) | (t_fourcc('S') << 16) | (t_fourcc('O') << 8) | t_fourcc('N');
    fileformat_stripsuffix(buffer.data(), &json, 1);
    return buffer.data();
}

// Brackets the base pass. Phase 0 clears the lists before rows arrive; any other phase makes the
// sorted copy and marks the pass as done. Until phase 0 comes again, p_basequery gives no
// statement, so the names are not collected twice.
void p_finalize(t_package_owner *x, long phase) {
    package_state *s = x->s;
    if (phase == 0) {
        s->found.clear();
        s->sorted.clear();
        s->built = false;
        return;
    }
    // The copy is sorted and found keeps its order of arrival. Tab numbers are positions in
    // sorted, so it must not change between p_filtertab and p_ouc_dictionary.
    s->sorted = s->found;
    if (!s->sorted.empty()) symbolarray_sort(static_cast<long>(s->sorted.size()), s->sorted.data());
    s->built = true;
}

void p_basequery(t_package_owner *x, long index, const char **statement) {
    package_state *s = x->s;
    *statement = nullptr;
    // There is one base statement, at index 0. The null written above is the answer for a higher
    // index and for a list that is already built.
    if (s->built || index != 0) return;
    switch (s->variant) {
        case which::dwyn:
            // One column, the path: p_baseresult reads it as values[0]. The name pattern keeps
            // folders without "dw." files from getting a tab.
            s->base_statement = "SELECT _path FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = "
                                "'Dwyn' AND _filename LIKE 'dw.%'";
            break;
        case which::ombrix:
            s->base_statement =
                "SELECT _path FROM _things WHERE _status = '' AND  _kind IS 'clipping' AND _package = 'ombrix'";
            break;
        case which::qorfortarv:
            // The column order matters: p_baseresult takes kind, path and tags from positions 0, 1
            // and 2, and drops rows with fewer than three fields.
            s->base_statement = "SELECT _kind, _path, _tags FROM _things WHERE _status = '' AND  _package = 'Qor for "
                                "Tarv' AND _kind IN ('clipping', 'object')";
            break;
    }
    *statement = s->base_statement.c_str();
}

// Turns one row of the base statement into names for tabs. Dwyn and Ombrix give the last part of
// the path. Qor for Tarv mixes two sources: a clipping gives its folder and an object gives its
// tags, and both land in the same list.
void p_baseresult(t_package_owner *x, long, long, long fields, const char **values) {
    package_state *s = x->s;
    if (!values || fields < 1) return;
    if (s->variant != which::qorfortarv) {
        s->add(gensym(after_last_slash(values[0]).c_str()));
        return;
    }
    if (fields < 3) return;
    const char *kind = values[0] ? values[0] : "";
    if (std::strcmp(kind, "clipping") == 0) {
        s->add(gensym(after_last_slash(values[1]).c_str()));
        return;
    }
    // One object can add several names. The tags "Filter, Tarv" add "Filter" and leave out "Tarv".
    for (const std::string &tag : objects_split_tags(values[2])) {
        symbol *t = gensym(tag.c_str());
        if (!left_out_tag(t)) s->add(t);
    }
}

void p_filtertab(t_package_owner *x, t_dictionary **out) {
    if (!out) return;
    package_state *s = x->s;
    if (s->variant == which::qorfortarv) {
        // The shared helper builds these tabs from the sorted names. p_ouc_dictionary counts on
        // three tabs standing before the first name.
        categoryowner_filtertab_symbolarray(&x->ob, static_cast<long>(s->sorted.size()), s->sorted.data(), out);
        return;
    }
    // Every folder gets its tab, however many there are.
    std::vector<atom> tabs;
    auto push = [&](symbol *label) {
        t_dictionary *tab = dictionary_new();
        dictionary_appendsym(tab, S_("label"), label);
        atom a;
        atom_setobj(&a, tab);
        tabs.push_back(a);
    };
    // "All" takes tab 0, so the sorted names start at tab 1. This is the offset p_ouc_dictionary
    // subtracts as fixed.
    push(gensym_tr("All"));
    for (symbol *name : s->sorted) push(name);
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, S_("tabs"), static_cast<long>(tabs.size()), tabs.data());
    // Tab 0, "All", is the one chosen at first.
    dictionary_appendlong(d, S_("defaultvalue"), 0);
    *out = d;
}

// Translates a tab number into the extra dictionary that p_query and p_filter receive: "category"
// for a folder or tag, "label" for the fixed tabs of Qor for Tarv. With Dwyn, tab 2 is sorted[1];
// with Qor for Tarv, tab 4 is sorted[1]. An empty dictionary means no restriction.
void p_ouc_dictionary(t_package_owner *x, long tab, long, t_dictionary **out) {
    if (!out) return;
    package_state *s = x->s;
    t_dictionary *d = dictionary_new();
    const long fixed = s->variant == which::qorfortarv ? 3 : 1;
    // The test against fixed comes first, so the subtraction cannot go below zero before the cast
    // to an unsigned type. A number past the last name falls through: label 0 for Qor for Tarv, an
    // empty dictionary for the others.
    if (tab >= fixed && static_cast<size_t>(tab - fixed) < s->sorted.size())
        dictionary_appendsym(d, S_("category"), s->sorted[static_cast<size_t>(tab - fixed)]);
    else if (s->variant == which::qorfortarv)
        dictionary_appendlong(d, S_("label"), tab < 3 ? tab : 0);
    *out = d;
}

// Names that begin with or hold the text, whatever its length.
std::string search_clause(const char *column, const char *text) {
    // An empty text adds no clause, so the query lists everything in the category.
    if (!text || !*text) return {};
    return std::string("AND ( ") + column + " LIKE " + categoryowner_sql_like("", text, "%") + " OR " + column +
           " LIKE " + categoryowner_sql_like("%", text, "%") + " )";
}

// Builds the statement for the rows shown, from the search text and the category chosen by tab.
// Its column order is a contract with p_filter: name, kind, text for Qor for Tarv, and file name,
// text for the other two.
void p_query(t_package_owner *x, symbol *text, t_dictionary *extra, const char **statement) {
    package_state *s = x->s;
    symbol *category = nullptr;
    if (extra) dictionary_getsym(extra, S_("category"), &category);
    // A missing category and an empty one count the same. Without this test an empty name would
    // become a pattern that matches any path.
    const bool has_category = category && *category->name;
    const char *c = has_category ? category->name : "";
    if (s->variant == which::qorfortarv) {
        char *key = const_cast<char *>(s->key->name), *ns = const_cast<char *>(s->name_space->name);
        // Fetched with each query, before its rows reach p_filter, which looks names up in it for
        // label 1. The casts are there because the call takes pointers to plain char pointers.
        categoryowner_getrecentdrags(&key, &ns, &s->recent);
        std::string clause;
        // The two kinds are matched on different columns because p_baseresult took the names from
        // different ones: folders from the path of clippings, tags from the tags of objects.
        if (has_category)
            clause = "AND ((_kind = 'clipping' AND (_path LIKE " + categoryowner_sql_like("", c, "%") +
                     " OR _path LIKE " + categoryowner_sql_like("%", c, "%") + ")) OR (_kind = 'object' AND (_tags LIKE " +
                     categoryowner_sql_like("%,", c, "%") + " OR _tags LIKE " + categoryowner_sql_like("%", c, ",%") +
                     " OR _tags LIKE " + categoryowner_sql_like("", c, "") + ")))";
        s->statement = "SELECT _name, _kind, _text FROM _things WHERE _status = '' AND _kind IN ('clipping', "
                       "'object') AND _package = 'Qor for Tarv' " +
                       search_clause("_name", text ? text->name : "") + " " + clause + " ORDER BY _name";
    } else {
        const std::string clause = has_category ? "AND (_path LIKE " + categoryowner_sql_like("", c, "%") +
                                                      " OR _path LIKE " + categoryowner_sql_like("%", c, "%") + ")"
                                                : std::string();
        const bool dwyn = s->variant == which::dwyn;
        s->statement = std::string("SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' "
                                   "AND _package = ") +
                       (dwyn ? "'Dwyn' " : "'ombrix' ") + search_clause("_filename", text ? text->name : "") + " " +
                       clause + (dwyn ? " ORDER BY _filename ASC" : " ORDER BY _filename");
    }
    *statement = s->statement.c_str();
}

// Decides for one row whether it is shown, and under which name. A skipped row returns before
// display, kind and metadata are written, so the caller must look at skip first.
void p_filter(t_package_owner *x, long, long fields, const char **values, t_dictionary *extra, const char **display,
              char *skip, t_dictionary **metadata, symbol **kind) {
    package_state *s = x->s;
    // A column that is absent or null reads as an empty text, so the code below can use string
    // functions without further tests.
    auto field = [&](long i) { return i < fields && values[i] ? values[i] : ""; };
    const char *name = field(0);
    const char *text = "";
    switch (s->variant) {
        case which::dwyn: {
            // The statement from p_query does not ask for "dw." names, though the one that
            // collects the folders does; other clippings of the package are left out here.
            const char *at = std::strstr(name, "dw.");
            if (!at) {
                *skip = 1;
                return;
            }
            // "dw.verb.qorpat" loses its first three characters and then its suffix, and shows as
            // "verb".
            s->display = cut_at_patcher_suffix(std::strlen(name) > 3 ? std::string(name + 3) : std::string());
            *kind = S_("clipping");
            text = field(1);
            break;
        }
        case which::ombrix:
            s->display = cut_at_patcher_suffix(name);
            *kind = S_("clipping");
            text = field(1);
            break;
        case which::qorfortarv: {
            t_atom_long label = 0;
            if (extra) dictionary_getlong(extra, S_("label"), &label);
            text = field(2);
            // Label 1 keeps names found among the recent drags, and nothing at all while that
            // dictionary is null. Label 2 keeps rows whose text column is empty. Label 0, also
            // used when extra has none, keeps everything. The lookup uses the full name, before
            // the suffix is cut.
            if ((label == 1 && (!s->recent || !dictionary_hasentry(s->recent, gensym(name)))) || (label == 2 && *text)) {
                *skip = 1;
                return;
            }
            s->display = cut_at_patcher_suffix(name);
            *kind = gensym(field(1));
            break;
        }
    }
    *display = s->display.c_str();
    // The metadata is optional. When asked for, it is a new dictionary handed to the caller;
    // description_of later looks in a result's "metadata" for the description.
    if (metadata) {
        *metadata = dictionary_new();
        categoryowner_append_description(text, *metadata);
    }
}

// The returned text belongs to the dictionary and must not outlive it. Null means that the result,
// its metadata or the description is missing.
const char *description_of(t_dictionary *result) {
    object *meta = nullptr;
    const char *description = nullptr;
    if (result && dictionary_getdictionary(result, S_("metadata"), &meta) == 0 && meta)
        if (dictionary_getstring(reinterpret_cast<t_dictionary *>(meta), S_("description"), &description) != 0)
            description = nullptr;
    return description;
}

// Descriptions come from the files' own text: they are escaped before they
// stand in the markup, where a link would become a message.
void p_makedetails(t_package_owner *x, t_dictionary *result, const char **text, char *mustfree) {
    // Zero tells the caller not to free the text. For Dwyn and Ombrix it lies in s->details, which
    // this object owns.
    if (mustfree) *mustfree = 0;
    if (!text) return;
    package_state *s = x->s;
    symbol *filename = nullptr;
    if (result) dictionary_getsym(result, S_("filename"), &filename);
    const char *name = filename ? filename->name : "";
    const char *description = description_of(result);
    switch (s->variant) {
        case which::dwyn:
            // A description replaces the name altogether; the bold name is shown just when there
            // is none. Ombrix, below, shows both.
            s->details = description ? markup_escapedtext_util(description)
                                     : "<b>" + markup_escapedtext_util(name) + "</b><br />";
            break;
        case which::ombrix:
            s->details = "<b>" + markup_escapedtext_util(strip_document_suffix(name).c_str()) + "</b>";
            if (description) s->details += " - " + markup_escapedtext_util(description);
            break;
        case which::qorfortarv: {
            symbol *kind = nullptr;
            if (result) dictionary_getsym(result, S_("kind"), &kind);
            // The kind is the symbol p_filter set. Clippings are described by their own text;
            // objects take the digest of their reference page, or an empty text if the class has
            // none.
            if (kind == S_("clipping")) {
                *text = categoryowner_makemoduledetails(strip_document_suffix(name).c_str(),
                                                        description ? description : "");
                return;
            }
            symbol *digest = nullptr;
            if (filename)
                if (t_dictionary *info = qorcore_object_refpage_get_class_info_fromclassname(filename))
                    dictionary_getsym(info, S_("digest"), &digest);
            *text = categoryowner_makemoduledetails(name, digest ? digest->name : "");
            return;
        }
    }
    *text = s->details.c_str();
}

void p_createpreviewcomponent(t_package_owner *, object *, object **out) {
    // There is no preview, and the null says so: the caller's variable would otherwise keep
    // whatever it held.
    if (out) *out = nullptr;
}

void p_free(t_package_owner *x) {
    delete x->s;
    x->s = nullptr;
}

// Common constructor of the three categories. It answers null if the class was not registered or
// no memory was given.
object *make(which w, symbol *key, symbol *name_space) {
    qorclass *c = g_classes[static_cast<int>(w)];
    if (!c) return nullptr;
    auto *x = static_cast<t_package_owner *>(object_alloc(c));
    if (!x) return nullptr;
    x->s = new package_state;
    x->s->variant = w;
    // The fallback key and namespace are the same for all three variants; they are read in the Qor
    // for Tarv branch of p_query and nowhere else here.
    x->s->key = key ? key : S_("browseqorfortarv");
    x->s->name_space = name_space ? name_space : S_("box");
    x->rowheight = 20;
    x->detailsheight = 60;
    x->kind = S_("patcher");
    x->multiselect = 1;
    // An empty symbol first, so that the attribute has a symbol to read in the variants that set
    // no prefix.
    x->prefix = S_("");
    switch (w) {
        case which::dwyn:
            x->label = gensym_tr("Dwyn");
            x->description = gensym_tr("Dwyn files");
            x->omnistring = S_("package:dwyn");
            x->prefix = S_(".dw");
            break;
        case which::ombrix:
            x->label = gensym_tr("Ombrix");
            x->description = gensym_tr("ombrix");
            x->omnistring = S_("package:ombrix");
            break;
        case which::qorfortarv:
            x->label = gensym_tr("Qor for Tarv");
            x->description = gensym_tr("qorfortarv");
            x->omnistring = S_("package:Qor for Tarv");
            break;
    }
    return &x->ob;
}

void *dwyn_command(object *view, symbol *s, long argc, atom *argv, atom *rv) {
    using browser_fn = void *(*)(object *, symbol *, long, atom *, atom *);
    // The function is looked up by name at each call. If nothing is bound to it, the command does
    // nothing and answers null.
    if (auto open = qor::kernel::bound_function<browser_fn>("patcherview_browser")) return open(view, s, argc, argv, rv);
    return nullptr;
}

long dwyn_command_enable(object *view, symbol *s) {
    using enable_fn = long (*)(object *, symbol *);
    // Without a bound function to ask, the command counts as enabled.
    if (auto enable = qor::kernel::bound_function<enable_fn>("patcherview_browser_unlocked_enable"))
        return enable(view, s);
    return 1;
}

extern "C" {

object *dwyn_categoryowner_new(symbol *key, symbol *ns) { return make(which::dwyn, key, ns); }
object *ombrix_categoryowner_new(symbol *key, symbol *ns) { return make(which::ombrix, key, ns); }
object *qorfortarv_categoryowner_new(symbol *key, symbol *ns) { return make(which::qorfortarv, key, ns); }

// Registers the three classes with one set of methods; s->variant, set by make, tells them apart
// at run time. Must run before a constructor is called, since make needs g_classes filled.
void package_categoryowners_initclass(void) {
    struct entry {
        which w;
        const char *name, *key;
        object *(*maker)(symbol *, symbol *);
    };
    // In the order the browser registers them: Qor for Tarv, Ombrix, Dwyn.
    const entry entries[] = {
        {which::qorfortarv, "qorfortarv_categoryowner", "browseqorfortarv", qorfortarv_categoryowner_new},
        {which::ombrix, "ombrix_categoryowner", "browseombrix", ombrix_categoryowner_new},
        {which::dwyn, "dwyn_categoryowner", "browsedwyn", dwyn_categoryowner_new},
    };
    for (const entry &e : entries) {
        // The maker doubles as the class's constructor, so creating by class and creating by
        // browser key lead to the same code.
        qorclass *c = class_new(e.name, as_method(e.maker), as_method(p_free), sizeof(t_package_owner), nullptr, 0, 0);
        const std::pair<method, const char *> direct[] = {
            {as_method(p_createpreviewcomponent), "createpreviewcomponent"},
            {as_method(p_makedetails), "makedetails"},
            {as_method(p_filtertab), "filtertab"},
            {as_method(p_ouc_dictionary), "ouc_dictionary"},
            {as_method(p_basequery), "basequery"},
            {as_method(p_baseresult), "baseresult"},
            {as_method(p_finalize), "finalize"},
            {as_method(p_query), "query"},
            {as_method(p_filter), "filter"},
        };
        // The methods take C pointers and numbers, not atoms, so each must keep exactly the
        // parameters its callers pass; the compiler cannot check this through as_method.
        for (const auto &[m, selector] : direct) class_addmethod(c, m, selector, ARG_DIRECT, 0);
        using T = t_package_owner;
        class_addattr(c, attr_offset_new("rowheight", S_("long"), 0, nullptr, nullptr, offsetof(T, rowheight)));
        class_addattr(c, attr_offset_new("detailsheight", S_("long"), 0, nullptr, nullptr, offsetof(T, detailsheight)));
        class_addattr(c, attr_offset_new("label", S_("symbol"), 0, nullptr, nullptr, offsetof(T, label)));
        class_addattr(c, attr_offset_new("description", S_("symbol"), 0, nullptr, nullptr, offsetof(T, description)));
        class_addattr(c, attr_offset_new("omnistring", S_("symbol"), 0, nullptr, nullptr, offsetof(T, omnistring)));
        class_addattr(c, attr_offset_new("prefix", S_("symbol"), 0, nullptr, nullptr, offsetof(T, prefix)));
        class_addattr(c, attr_offset_new("kind", S_("symbol"), 0, nullptr, nullptr, offsetof(T, kind)));
        class_addattr(c, attr_offset_new("multiselect", S_("char"), 0, nullptr, nullptr, offsetof(T, multiselect)));
        // A class that fails to register is freed and gets no creator row. Its place in g_classes
        // stays null and the loop goes on with the next.
        if (class_register(S_("nobox"), c) != 0) {
            class_free(c);
            continue;
        }
        g_classes[static_cast<int>(e.w)] = c;
        categoryowner_addcreator(S_(e.key), e.maker);
    }
    using addcommand_fn = void (*)(method, method, symbol *);
    // Dwyn is the one category here with a menu command of its own. Where the function that adds
    // commands is not bound, the categories still work without it.
    if (auto add = qor::kernel::bound_function<addcommand_fn>("patcherview_addcommand_dynamic"))
        add(as_method(dwyn_command), as_method(dwyn_command_enable), S_("browsedwyn"));
}

}  // extern "C"

}  // namespace qor::content::package_impl
