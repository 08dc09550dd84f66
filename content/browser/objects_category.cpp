// The "Objects" category: object classes of the database, narrowed by a
// tree of their packages and tags, with the math operators shown only when
// the option band's check box asks for them.
#include "content/browser/objects_category.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <strings.h>

#include "content/browser/category_owner.h"
#include "content/search/search_tokens.h"
#include "kernel/model/object_model.h"
#include "qor/qor_documentation.h"

using qor::kernel::as_method;

namespace qor::content {

// Supplies a browser with its object listing: it scans the database for packages and their tags,
// turns them into filter tabs, and builds the SQL for the current selection and search text. The
// base scan runs first, as numbered queries whose rows are gathered into package records, and a
// finalize call then turns the records into tabs. Later queries read the selection from the tree
// if there is one, else from the tab dictionary, and a per-row filter does what the SQL leaves
// out. Changes to the check box or the tree come in as notifications and send the query again. The
// strings handed out as statements live in the owner's state and are replaced by the next call of
// the same kind.
std::vector<std::string> objects_split_tags(const char *text) {
    std::vector<std::string> tags;
    if (!text) return tags;
    auto separator = [](char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)); };
    const char *p = text;
    while (*p && separator(*p)) ++p;
    // A tag ends at a comma, not at a space, so "Math, Signal Routing" gives "Math" and "Signal
    // Routing". Runs of commas and spaces between tags are skipped, so no empty tag comes out.
    while (*p) {
        const char *start = p;
        while (*p && *p != ',') ++p;
        tags.emplace_back(start, static_cast<size_t>(p - start));
        while (*p && separator(*p)) ++p;
    }
    return tags;
}

// Gives the name a tag is shown under and also changes the tag itself: the first shown letter is
// made upper case in place. With package "foo", the tag "Foo mixing" becomes "Foo Mixing" and
// "Mixing" is returned. A tag that is just the package name returns an empty string, which the
// caller must expect.
std::string objects_tag_displayname(std::string &tag, const char *package) {
    size_t from = 0;
    const size_t plen = package ? std::strlen(package) : 0;
    if (plen && tag.size() >= plen && strncasecmp(tag.c_str(), package, plen) == 0) {
        from = plen;
        while (from < tag.size() && tag[from] == ' ') ++from;
    }
    if (from < tag.size())
        tag[from] = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[from])));
    return tag.substr(from);
}

namespace {

// A LIKE literal for the search text: the shared helper's form, without its
// escape clause when nothing in the text needed escaping.
std::string search_like(const char *before, const char *text, const char *after) {
    const std::string escaped = escape_forlike(text ? text : "");
    // The plain form puts the text between single quotes, so a text holding a quote must take the
    // other path even if the escaping left it unchanged.
    if (escaped == (text ? text : "") && std::strchr(escaped.c_str(), '\'') == nullptr)
        return std::string("'") + before + escaped + after + "'";
    return categoryowner_sql_like(before, text, after);
}

}  // namespace

// The clause begins with AND, so it can only follow another condition; an empty text adds nothing.
// A short text would match inside too many names, so under three bytes it must start the name or
// follow a dot: "ad" gives 'ad%' or '%.ad%', while "add" gives 'add%' or '%add%'.
std::string browser_search_clause(const char *column, const char *text) {
    if (!text || !*text) return {};
    const bool longer = std::strlen(text) >= 3;
    return std::string("AND ( ") + column + " LIKE " + search_like("", text, "%") + " OR " + column + " LIKE " +
           search_like(longer ? "%" : "%.", text, "%") + " )";
}

std::string objects_make_label(const char *name) {
    // An empty or null name counts as starting with "x", which selects "Make a" and keeps the
    // lookup below away from a terminating zero.
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(name && *name ? *name : 'x')));
    char buffer[64];
    const bool an = std::strchr("aeiou", first) != nullptr && name && *name;
    // Passing "%s" as the argument leaves a "%s" in the translated text, to be replaced below. The
    // buffer therefore has to hold the format but not the name.
    sprintf_tr(buffer, sizeof buffer, an ? "Make an %s" : "Make a %s", "%s");
    // The translated format is filled here so that a name of any length stays whole.
    std::string format = buffer, out;
    const size_t at = format.find("%s");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + (name ? name : "") + format.substr(at + 2);
}

}  // namespace qor::content

namespace qor::content::objects_impl {

// Shared by the base scan and the result query, so that the tabs are drawn from the same kinds of
// row as the results.
constexpr const char *kObjectRows =
    "(  ( _kind = 'object' AND ( _type IS NULL OR _type = 'iLaX' ) )  OR _kind = 'fakeobject')";

// One package with its tags. Names are interned symbols, so comparing pointers is enough to
// compare them.
struct package_record {
    symbol *name = nullptr;
    // Display name to the stored tags it stands for (the first seen first),
    // in the order first seen.
    std::vector<std::pair<symbol *, std::vector<symbol *>>> tags;
    // The display names in the order of the tab's submenu, filled by objects_finalize. Submenu
    // item 1 is sorted[0], as item 0 is "All".
    std::vector<symbol *> sorted;
    // The result points into the tags vector, so it must not be kept across a change to the
    // record. Null means that no tag shows under this name.
    const std::vector<symbol *> *tags_of(symbol *display) const {
        for (const auto &[d, t] : tags)
            if (d == display) return &t;
        return nullptr;
    }
};

// The C++ members are kept apart from the object, whose memory comes from object_alloc and runs no
// constructors. This part is made with new and deleted in objects_free.
struct objects_state {
    symbol *current = nullptr;  // the class whose details were shown last
    // Owned; callers of "filtertab" get a clone.
    t_dictionary *filtertabs = nullptr;
    std::vector<package_record> packages;
    // Set once the scanned names have become records; names scanned after that would get none
    // until a reset.
    bool records_made = false;
    std::vector<symbol *> scanned;  // packages of the running base scan
    object *browser = nullptr;
    object *checkbox = nullptr, *caption = nullptr, *tree = nullptr;
    // While set, objects_basequery offers no statement, so the scan is not repeated until finalize
    // is called with phase 0.
    bool built = false;
    // The current selection. An empty subcategory stands for the whole package.
    symbol *category = nullptr, *subcategory = nullptr;
    symbol *key = nullptr, *name_space = nullptr;
    t_dictionary *recent = nullptr;
    // Hold the text behind the C string pointers returned to callers, which would dangle if these
    // were locals.
    std::string base_statement, statement, display;
};

// The object header must stay first, as the same pointer is used as an object. The fields before
// the state pointer are published as attributes by offset, so their types must agree with those
// named at registration.
struct t_objects_owner {
    object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    symbol *label;
    symbol *description;
    symbol *omnistring;
    symbol *kind;
    symbol *rolename;
    char operators;
    char multiselect;
    objects_state *s;
};

qorclass *g_objects_class = nullptr;
// Package name to 1 (open) or 0 (closed), shared by all owners, so a new tree can be filled with
// the open state left by an earlier one.
t_hashtab *g_opentab = nullptr;

symbol *S_(const char *s) { return gensym(s); }

// Makes the records in scan order, which is what ties query index n to package n - 1. It may run
// only after the package query has delivered its last row. It is called from two places because a
// scan without tag rows first gets here from finalize.
void make_records(objects_state *s) {
    if (s->records_made) return;
    s->records_made = true;
    for (symbol *name : s->scanned) {
        package_record r;
        r.name = name;
        s->packages.push_back(std::move(r));
    }
}

void objects_finalize(t_objects_owner *x, long phase) {
    objects_state *s = x->s;
    // Phase 0 forgets the last scan and opens the way for a new one; another phase builds the tabs
    // from what was gathered.
    if (phase == 0) {
        s->packages.clear();
        s->records_made = false;
        s->scanned.clear();
        if (s->filtertabs) object_free(reinterpret_cast<object *>(s->filtertabs));
        s->filtertabs = nullptr;
        s->built = false;
        return;
    }
    if (s->built) return;
    make_records(s);
    std::vector<atom> tabs;
    auto push = [&](t_dictionary *tab) {
        atom a;
        atom_setobj(&a, tab);
        tabs.push_back(a);
    };
    // These three take tabs 0 to 2, so the first package is tab 3. The tab - 3 arithmetic in the
    // methods below depends on this count.
    for (const char *fixed : {"All", "Recent", "My Files"}) {
        t_dictionary *tab = dictionary_new();
        dictionary_appendsym(tab, S_("label"), gensym_tr(fixed));
        push(tab);
    }
    for (package_record &r : s->packages) {
        r.sorted.clear();
        for (const auto &entry : r.tags) r.sorted.push_back(entry.first);
        // Sorts a copy of the display names; the tags themselves stay in the order first seen.
        if (!r.sorted.empty()) symbolarray_sort(static_cast<long>(r.sorted.size()), r.sorted.data());
        t_dictionary *tab = dictionary_new();
        dictionary_appendsym(tab, S_("label"), r.name);
        // One slot more than there are tags, because "All" takes index 0.
        std::vector<atom> subs(r.sorted.size() + 1);
        atom_setsym(&subs[0], gensym_tr("All"));
        for (size_t i = 0; i < r.sorted.size(); ++i) atom_setsym(&subs[i + 1], r.sorted[i]);
        dictionary_appendatoms(tab, S_("subcategories"), static_cast<long>(subs.size()), subs.data());
        push(tab);
    }
    s->filtertabs = dictionary_new();
    dictionary_appendatoms(s->filtertabs, S_("tabs"), static_cast<long>(tabs.size()), tabs.data());
    dictionary_appendlong(s->filtertabs, S_("defaultvalue"), 0);
    s->scanned.clear();
    s->built = true;
}

// The caller counts the index up from 0. Index 0 lists the packages and index n asks for the tags
// of the nth one found. With two packages, indexes 0 to 2 give statements and index 3 leaves the
// null that says there is nothing more to run.
void objects_basequery(t_objects_owner *x, long index, const char **statement) {
    objects_state *s = x->s;
    *statement = nullptr;
    if (s->built) return;
    if (index == 0) {
        // Grouping by the lower-case name gives a single row for package names that differ only in
        // case.
        s->base_statement = std::string("SELECT DISTINCT _package FROM _things WHERE _status = '' AND ") + kObjectRows +
                            " GROUP BY LOWER(_package)";
    } else if (index >= 1 && static_cast<size_t>(index) <= s->scanned.size()) {
        s->base_statement = std::string("SELECT _tags FROM _things WHERE _status = '' AND ") + kObjectRows +
                            " AND _package = " + categoryowner_sql_literal(s->scanned[index - 1]->name);
    } else {
        return;
    }
    *statement = s->base_statement.c_str();
}

void objects_baseresult(t_objects_owner *x, long index, long, long fields, const char **values) {
    objects_state *s = x->s;
    if (fields < 1 || !values) return;
    const char *value = values[0] ? values[0] : "";
    if (index == 0) {
        // Such rows get no record, and so no tab and no tag query.
        if (!*value || std::strcmp(value, "testpackage") == 0) return;
        s->scanned.push_back(gensym(value));
        return;
    }
    // The first tag row shows that the package query is over, so the list of names is complete by
    // now.
    make_records(s);
    if (index < 1 || static_cast<size_t>(index) > s->packages.size()) return;
    package_record &r = s->packages[static_cast<size_t>(index - 1)];
    // Taken by reference because objects_tag_displayname edits the tag.
    for (std::string &tag : objects_split_tags(value)) {
        const std::string display = objects_tag_displayname(tag, r.name->name);
        if (display.empty()) continue;
        symbol *d = gensym(display.c_str());
        // Interned after the display name was made, so it carries the changed capital. In package
        // "Foo", the tags "Foo mixing" and "mixing" share the entry "Mixing", which then stands
        // for "Foo Mixing" and "Mixing".
        symbol *stored = gensym(tag.c_str());
        auto found = std::find_if(r.tags.begin(), r.tags.end(), [d](const auto &e) { return e.first == d; });
        if (found == r.tags.end())
            r.tags.emplace_back(d, std::vector<symbol *>{stored});
        else if (std::find(found->second.begin(), found->second.end(), stored) == found->second.end())
            found->second.push_back(stored);
    }
}

// Gives null until the tabs have been built. The clone leaves the state's own dictionary untouched
// by what the caller does with its copy.
void objects_filtertab(t_objects_owner *x, t_dictionary **out) {
    if (!out) return;
    *out = x->s->filtertabs ? dictionary_clone(x->s->filtertabs) : nullptr;
}

// Describes a chosen tab in the form selection_from_tab reads back. Tab 4 with sub 2 gives the
// second package and its second sorted tag; a sub of 0 or out of range gives "All". The fixed tabs
// carry just their number under "label".
void objects_ouc_dictionary(t_objects_owner *x, long tab, long sub, t_dictionary **out) {
    if (!out) return;
    objects_state *s = x->s;
    t_dictionary *d = dictionary_new();
    if (tab >= 3 && static_cast<size_t>(tab - 3) < s->packages.size()) {
        const package_record &r = s->packages[static_cast<size_t>(tab - 3)];
        dictionary_appendsym(d, S_("category"), r.name);
        symbol *subsym = gensym_tr("All");
        if (sub > 0 && static_cast<size_t>(sub) <= r.sorted.size()) subsym = r.sorted[static_cast<size_t>(sub - 1)];
        dictionary_appendsym(d, S_("subcategory"), subsym);
    } else {
        dictionary_appendlong(d, S_("label"), tab);
    }
    *out = d;
}

// Counts the tags without the leading "All": a package with three tags answers 3, though its
// "subcategories" list has four entries. Fixed tabs answer 0.
void objects_submenucount(t_objects_owner *x, long tab, long *count) {
    if (!count) return;
    *count = 0;
    if (tab >= 3 && static_cast<size_t>(tab - 3) < x->s->packages.size())
        *count = static_cast<long>(x->s->packages[static_cast<size_t>(tab - 3)].tags.size());
}

bool box_class_exists(const char *name) { return class_findbyname(S_("box"), S_(name), nullptr) != nullptr; }

void set_rect(object *box, const browser_rect &r) {
    if (!box) return;
    const double v[4] = {r.x, r.y, r.w, r.h};
    object_attr_setdouble_array(box, S_("patching_rect"), 4, v);
}

void objects_filtertab_layout(t_objects_owner *x, object *browser, object *patcher, object *, browser_rect *rect) {
    x->s->browser = browser;
    // The class is checked just while there is no tree yet; an existing tree is laid out again
    // without the check.
    if (!rect || (!x->s->tree && !box_class_exists("jdtquery"))) return;
    categoryowner_dtquery_layout(&x->ob, patcher, *rect, &x->s->tree);
}

void objects_option_layout(t_objects_owner *x, object *browser, object *patcher, object *, browser_rect *rect) {
    objects_state *s = x->s;
    s->browser = browser;
    if (!rect) return;
    const browser_rect box{rect->x + 5, rect->y + 2, 24, 24}, caption{rect->x + 23, rect->y + 2, 115, 24};
    // The check box alone decides between making the two boxes and moving them. If its class is
    // missing, the other branch runs with null boxes, which set_rect ignores.
    const bool first = !s->checkbox;
    if (first && patcher && box_class_exists("radiogroup")) {
        s->checkbox = newobject_sprintf(patcher,
                                        "@qorclass radiogroup @itemtype 1 @size 1 @patching_rect %.2f %.2f %.2f %.2f "
                                        "@bgcolor 0 0 0 0",
                                        box.x, box.y, box.w, box.h);
        if (s->checkbox) jcolor_linkcolor(s->checkbox, S_("toolbar_enabled_off"), S_("activecolor"));
        // Copied into a string at once, because mayquote is called again for the font name in the
        // same statement.
        std::string text = mayquote(gensym_tr("Show Math Operators")->name);
        s->caption = newobject_sprintf(patcher,
                                       "@qorclass comment @patching_rect %.2f %.2f %.2f %.2f @fontsize 11 @fontname %s "
                                       "@text %s",
                                       caption.x, caption.y, caption.w, caption.h, mayquote(systemfontname()),
                                       text.c_str());
        if (s->caption) jcolor_linkcolor(s->caption, S_("toolbar_enabled_off"), S_("textcolor"));
        // Listening to the boxes is what brings their "modified" and "free" messages to
        // objects_notify.
        if (s->checkbox) object_attach_byptr_register(&x->ob, s->checkbox, S_("box"));
        if (s->caption) object_attach_byptr_register(&x->ob, s->caption, S_("box"));
    } else {
        set_rect(s->checkbox, box);
        set_rect(s->caption, caption);
    }
    // Done on every layout, so that a new or moved check box shows the current setting.
    if (s->checkbox) object_method(s->checkbox, S_("set"), reinterpret_cast<void *>(static_cast<intptr_t>(x->operators)));
}

void objects_notify(t_objects_owner *x, symbol *, symbol *msg, object *sender, void *data) {
    objects_state *s = x->s;
    if (msg == S_("free")) {
        // The patcher may free the boxes before this owner goes, so the pointers are dropped here
        // to keep layout and close from using them.
        if (sender == s->checkbox) s->checkbox = nullptr;
        if (sender == s->caption) s->caption = nullptr;
        if (sender == s->tree) s->tree = nullptr;
        return;
    }
    // The test for a null sender matters, since a null sender would otherwise equal a check box
    // that was never made.
    if (msg == S_("modified") && sender && sender == s->checkbox) {
        long ac = 0;
        atom *av = nullptr;
        if (object_getvalueof(sender, &ac, &av) == 0 && ac > 0) {
            // Stored before "sendquery", because the query reads this field to decide whether to
            // leave out the operators.
            x->operators = atom_getlong(av) != 0 ? 1 : 0;
            if (s->browser) object_method(s->browser, S_("sendquery"));
        }
        // The atoms were allocated by the call above and are freed here even when it returned no
        // values.
        if (av) sysmem_freeptr(av);
        return;
    }
    // What follows concerns the tree alone; a null sender must not match a missing tree.
    if (!sender || sender != s->tree) return;
    if (msg == S_("vis")) {
        categoryowner_dtquery_populate(&x->ob, s->tree, s->filtertabs, g_opentab, s->category, s->subcategory);
    } else if (msg == S_("selected")) {
        if (s->browser) object_method(s->browser, S_("sendquery"));
    } else if ((msg == S_("itemopened") || msg == S_("itemclosed")) && data) {
        auto *name = static_cast<symbol *>(object_method(static_cast<object *>(data), S_("getname")));
        // Remembered by name, not by item, so the state outlives the tree and is passed along the
        // next time one is populated.
        if (name) hashtab_storelong(g_opentab, name, msg == S_("itemopened") ? 1 : 0);
    }
}

// The boxes belong to the browser's patcher, which frees them with itself.
void objects_close(t_objects_owner *x) {
    objects_state *s = x->s;
    // Detaching stops the boxes from notifying an owner that may be about to go. Clearing the
    // pointers makes a second call do nothing, which happens when "close" is followed by
    // objects_free.
    for (object **box : {&s->checkbox, &s->caption, &s->tree}) {
        if (*box) object_detach_byptr(&x->ob, *box);
        *box = nullptr;
    }
}

void objects_animationended(t_objects_owner *x, object *) {
    if (x->s->tree) object_method(x->s->tree, S_("ensureselecteditemisvisible"));
}

// The selection without a tree: the selected-tab dictionary of the query.
void selection_from_tab(objects_state *s, t_dictionary *extra) {
    // Without a dictionary the previous selection stays in force.
    if (!extra) return;
    symbol *category = nullptr;
    if (dictionary_getsym(extra, S_("category"), &category) == 0 && category) {
        s->category = category;
        symbol *sub = nullptr;
        dictionary_getsym(extra, S_("subcategory"), &sub);
        // "All" is stored as the empty symbol, which objects_query takes as no tag condition.
        s->subcategory = sub && sub != gensym_tr("All") ? sub : S_("");
        return;
    }
    symbol *label = nullptr;
    // The fixed tabs have no "category" entry, so their name is looked up through the label
    // instead.
    categoryowner_getouclabel(extra, &label);
    if (label) {
        s->category = label;
        s->subcategory = S_("");
    }
}

// Compares with the translated names, since those are the labels the tabs were given.
bool fixed_tab(symbol *name) {
    return name == gensym_tr("All") || name == gensym_tr("Recent") || name == gensym_tr("My Files");
}

void objects_query(t_objects_owner *x, symbol *text, t_dictionary *extra, const char **statement) {
    objects_state *s = x->s;
    char *key = const_cast<char *>(s->key->name), *ns = const_cast<char *>(s->name_space->name);
    // Brought up to date before the statement is built, because objects_filter checks the rows of
    // this query against it.
    categoryowner_getrecentdrags(&key, &ns, &s->recent);
    const std::string search = browser_search_clause("_name", text ? text->name : "");
    std::string package, tag;
    if (s->tree) {
        categoryowner_dtquery_queryconditions_tags(&x->ob, s->tree, &s->category, &s->subcategory, package, tag);
    } else {
        selection_from_tab(s, extra);
        // The fixed tabs add no package condition. "Recent" and "My Files" are narrowed row by row
        // in objects_filter.
        if (s->category && !fixed_tab(s->category)) {
            package = "AND _package=" + categoryowner_sql_literal(s->category->name);
        }
    }
    // The tag condition holds the tags as stored, not the name they show
    // under (which lacks a leading package name): every tag that shows
    // under the chosen name.
    if (s->category && s->subcategory && s->subcategory != S_("") && !fixed_tab(s->category)) {
        // The name itself is the fallback if no record knows it. Any tag condition the tree
        // supplied is replaced by the one built here.
        std::vector<symbol *> stored{s->subcategory};
        for (const package_record &r : s->packages)
            if (r.name == s->category)
                if (const std::vector<symbol *> *t = r.tags_of(s->subcategory)) stored = *t;
        // The brackets hold the OR terms together inside the chain of ANDs. Each stored tag gives
        // two patterns, one for the start of the tag list and one after a comma, so two stored
        // tags give four terms.
        tag = "AND (";
        for (size_t i = 0; i < stored.size(); ++i)
            tag += std::string(i ? " OR " : "") + "_tags LIKE " + categoryowner_sql_like("", stored[i]->name, "%") +
                   " OR _tags LIKE " + categoryowner_sql_like("%,", stored[i]->name, "%");
        tag += ")";
    }
    // Objects without tags stay listed whether or not operators are shown.
    const char *operators =
        x->operators ? ""
                     : "AND (COALESCE(_tags, '') NOT LIKE 'Operator%' AND COALESCE(_tags, '') NOT LIKE '%,Operator%' "
                       "AND COALESCE(_tags, '') NOT LIKE 'Math%' AND COALESCE(_tags, '') NOT LIKE '%,Math%')";
    // objects_filter reads the columns by position, name first and package second, so their order
    // must not change.
    s->statement = std::string("SELECT DISTINCT _name, _package FROM _things WHERE ") + kObjectRows +
                   " AND _status = '' " + package + " " + search + " " + tag + " " + operators + " ORDER BY _name";
    *statement = s->statement.c_str();
}

void objects_filter(t_objects_owner *x, long, long fields, const char **values, t_dictionary *, const char **display,
                    char *skip, t_dictionary **, symbol **kind) {
    objects_state *s = x->s;
    const char *name = fields > 0 && values[0] ? values[0] : "";
    const char *package = fields > 1 && values[1] ? values[1] : "";
    // With no recent dictionary every row is skipped, so the tab is empty instead of showing
    // everything.
    if (s->category == gensym_tr("Recent") && (!s->recent || !dictionary_hasentry(s->recent, gensym(name)))) {
        *skip = 1;
        return;
    }
    // A row that names a package is left out here, so "My Files" keeps those with an empty or null
    // package.
    if (s->category == gensym_tr("My Files") && *package) {
        *skip = 1;
        return;
    }
    // Copied into the state so that the pointer outlives this call; the next accepted row
    // overwrites it.
    s->display = name;
    *display = s->display.c_str();
    *kind = S_("object");
}

// Also remembers the object shown, which "help" and "ref" act on later. A result without a file
// name gives an empty text and leaves the remembered object as it was.
void objects_makedetails(t_objects_owner *x, t_dictionary *result, const char **text, char *mustfree) {
    if (mustfree) *mustfree = 0;
    symbol *name = nullptr;
    if (!result || dictionary_getsym(result, S_("filename"), &name) != 0 || !name) {
        if (text) *text = "";
        return;
    }
    x->s->current = name;
    symbol *digest = nullptr;
    if (t_dictionary *info = qorcore_object_refpage_get_class_info_fromclassname(name))
        dictionary_getsym(info, S_("digest"), &digest);
    if (text) *text = categoryowner_makemoduledetails(name->name, digest ? digest->name : "");
}

void objects_help(t_objects_owner *x, symbol *, long, atom *) {
    // Nothing opens before the first details were shown, as the name starts out as the empty
    // symbol.
    if (x->s->current && x->s->current != S_("")) classname_openhelp(x->s->current->name);
}

void objects_ref(t_objects_owner *x, symbol *, long, atom *) {
    if (x->s->current && x->s->current != S_("")) classname_openrefpage(x->s->current->name);
}

// Returns the empty symbol, never null, when there is no browser, result or name, so callers may
// use the name without a check.
symbol *result_name(object *browser, long index) {
    if (!browser) return S_("");
    auto *result = static_cast<t_dictionary *>(
        object_method(browser, S_("getnthresult"), reinterpret_cast<void *>(static_cast<intptr_t>(index))));
    symbol *name = nullptr;
    if (result) dictionary_getsym(result, S_("displayname"), &name);
    return name ? name : S_("");
}

std::string translated(const char *format, const char *name) {
    char buffer[256];
    // Only the format goes through the fixed buffer; the name is put in afterwards and so cannot
    // be cut off by it.
    sprintf_tr(buffer, sizeof buffer, format, "%s");
    std::string f = buffer;
    const size_t at = f.find("%s");
    return at == std::string::npos ? f : f.substr(0, at) + name + f.substr(at + 2);
}

// The array is allocated here and handed to the caller. Its order is tied to objects_contextmenu,
// which counts items from 1: item 1 is texts[0], the help entry.
void objects_getcontextmenu(t_objects_owner *, object *browser, long index, long *count, symbol ***texts) {
    if (!count || !texts) return;
    symbol *name = result_name(browser, index);
    *texts = reinterpret_cast<symbol **>(sysmem_newptr(3 * sizeof(symbol *)));
    if (!*texts) {
        *count = 0;
        return;
    }
    *count = 3;
    (*texts)[0] = gensym(translated("Open Help for %s", name->name).c_str());
    (*texts)[1] = gensym(translated("Open Reference for %s", name->name).c_str());
    (*texts)[2] = gensym(objects_make_label(name->name).c_str());
}

void objects_contextmenu(t_objects_owner *, object *browser, long index, long item) {
    symbol *name = result_name(browser, index);
    // The menu has its three entries even for a row without a name; choosing one then does
    // nothing.
    if (name == S_("")) return;
    if (item == 1)
        classname_openhelp(name->name);
    else if (item == 2)
        classname_openrefpage(name->name);
    else if (item == 3)
        object_method(browser, S_("results_itemdblclick"), reinterpret_cast<void *>(static_cast<intptr_t>(index)));
}

void objects_createpreviewcomponent(t_objects_owner *, object *, object **out) {
    if (out) *out = nullptr;
}

void objects_free(t_objects_owner *x) {
    if (!x->s) return;
    // Must come before the state is deleted, since the box pointers to detach are held there.
    objects_close(x);
    if (x->s->filtertabs) object_free(reinterpret_cast<object *>(x->s->filtertabs));
    delete x->s;
    x->s = nullptr;
}

extern "C" {

object *objects_categoryowner_new(symbol *command, symbol *classnamespace) {
    if (!g_objects_class) return nullptr;
    auto *x = static_cast<t_objects_owner *>(object_alloc(g_objects_class));
    if (!x) return nullptr;
    // Made before the defaults below, several of which are written into it.
    x->s = new objects_state;
    x->rowheight = 22;
    x->detailsheight = 60;
    x->label = gensym_tr("Objects");
    x->rolename = S_("object");
    x->operators = 0;
    x->description = gensym_tr("objects");
    x->omnistring = S_("kind:object factory:true");
    x->kind = S_("object");
    x->multiselect = 0;
    x->s->current = S_("");
    x->s->category = gensym_tr("All");
    x->s->subcategory = S_("");
    // The key and namespace are what objects_query passes on to fetch the recent objects, so both
    // need a value even if the caller gave none.
    x->s->key = command ? command : S_("browser_objects");
    x->s->name_space = classnamespace ? classnamespace : S_("box");
    return &x->ob;
}

void objects_categoryowner_initclass(void) {
    qorclass *c = class_new("objects_categoryowner", as_method(objects_categoryowner_new), as_method(objects_free),
                            sizeof(t_objects_owner), nullptr, 0, 0);
    const std::pair<method, const char *> direct[] = {
        {as_method(objects_createpreviewcomponent), "createpreviewcomponent"},
        {as_method(objects_makedetails), "makedetails"},
        {as_method(objects_filtertab), "filtertab"},
        {as_method(objects_filtertab_layout), "filtertab_layout"},
        {as_method(objects_ouc_dictionary), "ouc_dictionary"},
        {as_method(objects_submenucount), "submenucount"},
        {as_method(objects_basequery), "basequery"},
        {as_method(objects_baseresult), "baseresult"},
        {as_method(objects_finalize), "finalize"},
        {as_method(objects_option_layout), "option_layout"},
        {as_method(objects_notify), "notify"},
        {as_method(objects_close), "close"},
        {as_method(objects_animationended), "animationended"},
        {as_method(objects_getcontextmenu), "getcontextmenu"},
        {as_method(objects_contextmenu), "contextmenu"},
        {as_method(objects_query), "query"},
        {as_method(objects_filter), "filter"},
    };
    // These are registered with ARG_DIRECT and have typed parameters, unlike "help" and "ref"
    // below, which take a symbol, a count and atoms.
    for (const auto &[m, name] : direct) class_addmethod(c, m, name, ARG_DIRECT, 0);
    class_addmethod(c, as_method(objects_help), "help", ARG_ATOMS, 0);
    class_addmethod(c, as_method(objects_ref), "ref", ARG_ATOMS, 0);
    using T = t_objects_owner;
    class_addattr(c, attr_offset_new("rowheight", S_("long"), 0, nullptr, nullptr, offsetof(T, rowheight)));
    class_addattr(c, attr_offset_new("detailsheight", S_("long"), 0, nullptr, nullptr, offsetof(T, detailsheight)));
    class_addattr(c, attr_offset_new("label", S_("symbol"), 0, nullptr, nullptr, offsetof(T, label)));
    class_addattr(c, attr_offset_new("rolename", S_("symbol"), 0, nullptr, nullptr, offsetof(T, rolename)));
    class_addattr(c, attr_offset_new("operators", S_("char"), 0, nullptr, nullptr, offsetof(T, operators)));
    class_attr_addattr_parse(c, "operators", "label", S_("symbol"), 0, gensym_tr("Show Math Operators")->name);
    class_addattr(c, attr_offset_new("description", S_("symbol"), 0, nullptr, nullptr, offsetof(T, description)));
    class_addattr(c, attr_offset_new("omnistring", S_("symbol"), 0, nullptr, nullptr, offsetof(T, omnistring)));
    class_addattr(c, attr_offset_new("kind", S_("symbol"), 0, nullptr, nullptr, offsetof(T, kind)));
    class_addattr(c, attr_offset_new("multiselect", S_("char"), 0, nullptr, nullptr, offsetof(T, multiselect)));
    // On failure the class pointer stays null and no creator is added, so
    // objects_categoryowner_new keeps returning null.
    if (class_register(S_("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    g_objects_class = c;
    // Made once and kept, so running this again does not lose the remembered open states.
    if (!g_opentab) g_opentab = hashtab_new(0);
    categoryowner_addcreator(S_("browser_objects"), objects_categoryowner_new);
}

long qor_exportobjects(object *, symbol *) { return 0; }

}  // extern "C"

}  // namespace qor::content::objects_impl
