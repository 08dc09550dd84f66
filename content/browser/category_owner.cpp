// The creator table, the owner tables of the browser controllers and the
// functions every category owner shares.
#include "content/browser/category_owner.h"
#include "content/browser/internal_category.h"
#include "content/browser/modules_category.h"
#include "content/browser/objects_category.h"
#include "content/browser/package_categories.h"
#include "content/browser/patcherlist_category.h"

#include <algorithm>
#include <cstring>

#include "content/search/search_tokens.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {
namespace {

// Heap-allocated on first use and never freed, so creators can be added or removed from code that
// runs before main or during shutdown. The owner and module definition tables are held the same
// way.
std::unordered_map<symbol *, categoryowner_creator> &creators() {
    static auto *table = new std::unordered_map<symbol *, categoryowner_creator>;
    return *table;
}

std::unordered_map<object *, categoryowner_methods> &owner_methods() {
    static auto *table = new std::unordered_map<object *, categoryowner_methods>;
    return *table;
}

// Resolves the four query methods by name once; a registered owner then pays one table lookup in
// categoryowner_getmethods instead of four name lookups per call.
categoryowner_methods lookup_methods(object *owner) {
    categoryowner_methods m;
    m.query = zgetfn(owner, gensym("query"));
    m.filter = zgetfn(owner, gensym("filter"));
    m.results = zgetfn(owner, gensym("results"));
    m.nthresult = zgetfn(owner, gensym("nthresult"));
    return m;
}

}  // namespace

// A null command or creator is ignored. Adding a command a second time replaces its creator, but
// owners already made by the earlier one stay in their tables.
void categoryowner_addcreator(symbol *command, categoryowner_creator creator) {
    if (command && creator) creators()[command] = creator;
}

void categoryowner_removecreator(symbol *command) { creators().erase(command); }

categoryowner_creator categoryowner_findcreator(symbol *command) {
    auto it = creators().find(command);
    return it == creators().end() ? nullptr : it->second;
}

// Registering an owner again looks its methods up afresh and overwrites the old entry.
void categoryowner_register(object *owner) {
    if (owner) owner_methods()[owner] = lookup_methods(owner);
}

void categoryowner_unregister(object *owner) { owner_methods().erase(owner); }

// For a registered owner the reference points into the table and holds until that owner is
// unregistered; adding other owners does not move it.
const categoryowner_methods &categoryowner_getmethods(object *owner) {
    auto it = owner_methods().find(owner);
    if (it != owner_methods().end()) return it->second;
    // One slot per thread serves all unregistered owners, so the next such call on the same thread
    // overwrites what an earlier reference shows. Copy the methods if two are needed at once. A
    // null owner gives an empty set.
    static thread_local categoryowner_methods looked;
    looked = owner ? lookup_methods(owner) : categoryowner_methods{};
    return looked;
}

// Joins the two names with an underscore, so "file" and "box" give "file_box". A null name counts
// as empty text.
std::string categoryowner_key(const char *command, const char *classnamespace) {
    std::string key(command ? command : "");
    key += '_';
    key += classnamespace ? classnamespace : "";
    return key;
}

categoryowner_table::~categoryowner_table() {
    // Freed in a fixed order is not needed: owners do not refer to each other.
    auto owners = std::move(owners_);
    for (auto &[key, owner] : owners) {
        // Unregister comes first, so the process-wide method table never holds an entry for an
        // owner that is already freed.
        categoryowner_unregister(owner);
        object_free(owner);
    }
}

// Looks up without creating. A null class namespace finds nothing here, whereas find_or_make
// replaces it with "box". Names are interned by gensym, so equal keys are equal pointers.
object *categoryowner_table::find(symbol *command, symbol *classnamespace) const {
    if (!command || !classnamespace) return nullptr;
    auto it = owners_.find(gensym(categoryowner_key(command->name, classnamespace->name).c_str()));
    return it == owners_.end() ? nullptr : it->second;
}

// Returns the one owner this table keeps per command and class namespace, making it on first
// request. The table owns the result and frees it in its destructor, so callers must not free it.
object *categoryowner_table::find_or_make(symbol *command, symbol *classnamespace) {
    if (!command) return nullptr;
    if (!classnamespace) classnamespace = gensym("box");
    symbol *key = gensym(categoryowner_key(command->name, classnamespace->name).c_str());
    if (auto it = owners_.find(key); it != owners_.end()) return it->second;
    categoryowner_creator creator = categoryowner_findcreator(command);
    // An unknown command or a failed creator leaves no entry behind, so a later call tries again.
    if (!creator) return nullptr;
    object *owner = creator(command, classnamespace);
    if (!owner) return nullptr;
    categoryowner_register(owner);
    owners_[key] = owner;
    return owner;
}

// Quotes a value for SQL by doubling each single quote: it's becomes 'it''s'. Null gives the empty
// literal ''.
std::string categoryowner_sql_literal(const char *value) {
    std::string out = "'";
    for (const char *p = value ? value : ""; *p; ++p) {
        if (*p == '\'') out += '\'';
        out += *p;
    }
    out += '\'';
    return out;
}

// Only the value passes through escape_forlike; before and after are copied as they stand, which
// is what lets a percent sign in them act as a wildcard. They should therefore be fixed patterns,
// not user text. With "%" on both sides, the value abc gives '%abc%' ESCAPE '\'.
std::string categoryowner_sql_like(const char *before, const char *value, const char *after) {
    std::string out = "'";
    out += before ? before : "";
    out += escape_forlike(value ? value : "");
    out += after ? after : "";
    out += "' ESCAPE '\\'";
    return out;
}

size_slider_place categoryowner_size_slider_place(const browser_rect &band) {
    size_slider_place p;
    const double x = band.x, b = band.y + band.h;
    // The slider takes the band's width less 30, at most 200 and at least 20. A band 300 wide
    // gives 200, one 100 wide gives 70, and one of 50 or less gives 20, which also drops the minus
    // and plus labels.
    const double s = band.w - 30 > 20 ? std::min(band.w - 30, 200.0) : 20;
    p.labels_shown = s > 20;
    if (p.labels_shown) {
        p.slider = {x + 10, b + 8, s, 8};
        p.minus = {x + 2, b + 3, 20, 20};
        p.plus = {p.slider.x + s, b + 3, 20, 20};
    } else {
        p.slider = {x + 3, b + 8, 20, 8};
        // The labels are parked outside the visible area instead of being removed, so the same
        // boxes can return when the band widens.
        p.minus = p.plus = {-100, -100, 20, 20};
    }
    p.band = band;
    // The slider row sits below the given band, so the band handed back is twice as high to make
    // room for it: a height of 24 becomes 48.
    p.band.h = band.h * 2;
    return p;
}

}  // namespace qor::content

using namespace qor::content;

// Accepts null at either pointer level and treats it as empty text. The result is the same
// interned symbol the owner tables use as key.
symbol *categoryowner_hash(char **command, char **classnamespace) {
    return gensym(categoryowner_key(command ? *command : nullptr, classnamespace ? *classnamespace : nullptr).c_str());
}

// --- Filter tabs -------------------------------------------------------------------------------

namespace {

t_dictionary *tab_named(symbol *label) {
    t_dictionary *tab = dictionary_new();
    dictionary_appendsym(tab, gensym("label"), label);
    return tab;
}

// Builds a new dictionary and hands it to the caller; nothing here keeps or frees it. The order
// All, Recent, My Files must stay, because categoryowner_getouclabel maps the numbers 0, 1 and 2
// back to these names.
void standard_tabs(long count, symbol *const *names, t_dictionary **out) {
    if (!out) return;
    std::vector<atom> tabs;
    auto push = [&](symbol *label) {
        atom a;
        atom_setobj(&a, tab_named(label));
        tabs.push_back(a);
    };
    push(gensym_tr("All"));
    push(gensym_tr("Recent"));
    push(gensym_tr("My Files"));
    // Null names are skipped, so later tabs move up: the names A, null, B put B at index 4,
    // directly after A at 3.
    for (long i = 0; i < count; ++i)
        if (names[i]) push(names[i]);
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, gensym("tabs"), static_cast<long>(tabs.size()), tabs.data());
    dictionary_appendlong(d, gensym("defaultvalue"), 0);
    *out = d;
}

}  // namespace

void categoryowner_filtertab_list(object *, const std::vector<symbol *> &names, t_dictionary **out) {
    standard_tabs(static_cast<long>(names.size()), names.data(), out);
}

// A null array is taken as no names whatever the count says, since the loop would otherwise read
// through it.
void categoryowner_filtertab_symbolarray(object *, long count, symbol **names, t_dictionary **out) {
    standard_tabs(names ? count : 0, names, out);
}

// A named category wins over the numeric label. When the selection has neither, the output is left
// untouched, so callers should set it beforehand.
void categoryowner_getouclabel(t_dictionary *selected, symbol **out) {
    if (!selected || !out) return;
    symbol *category = nullptr;
    if (dictionary_getsym(selected, gensym("category"), &category) == 0 && category) {
        *out = category;
        return;
    }
    t_atom_long label = 0;
    // Any number other than 1 or 2 falls back to All.
    if (dictionary_hasentry(selected, gensym("label")) && dictionary_getlong(selected, gensym("label"), &label) == 0)
        *out = label == 2 ? gensym_tr("My Files") : label == 1 ? gensym_tr("Recent") : gensym_tr("All");
}

// --- Recent drags ------------------------------------------------------------------------------

namespace {

constexpr long kRecentDragsPerOwner = 15;
// Borrowed from the preferences dictionary, not owned. It has to be dropped or refreshed whenever
// the preferences replace their "recentdrags" entry.
t_dictionary *g_recentdrags = nullptr;

// Finds the store on first use and creates an empty one if the preferences have none. Without
// preferences it returns null and looks again on the next call.
t_dictionary *recentdrags_cache() {
    if (g_recentdrags) return g_recentdrags;
    t_dictionary *prefs = simpleprefs_dictionary();
    object *stored = nullptr;
    if (prefs && dictionary_getdictionary(prefs, gensym("recentdrags"), &stored) == 0 && stored) {
        g_recentdrags = reinterpret_cast<t_dictionary *>(stored);
    } else if (prefs) {
        // Read back after the append, so that the cache is the object the preferences really hold.
        dictionary_appenddictionary(prefs, gensym("recentdrags"), reinterpret_cast<object *>(dictionary_new()));
        dictionary_getdictionary(prefs, gensym("recentdrags"), &stored);
        g_recentdrags = reinterpret_cast<t_dictionary *>(stored);
    }
    return g_recentdrags;
}

}  // namespace

// Clears only the pointer and frees nothing; the next access fetches the store from the
// preferences again.
void categoryowner_forgetrecentdrags() { g_recentdrags = nullptr; }

// Keeps one dictionary of drags per owner key, mapping a result's key to its name. The last
// argument is unused.
void categoryowner_addrecentdrag(char **command, char **classnamespace, symbol *key, symbol *name, symbol *) {
    t_dictionary *cache = recentdrags_cache();
    if (!cache || !key || !name) return;
    symbol *owner_key = categoryowner_hash(command, classnamespace);
    object *stored = nullptr;
    if (dictionary_getdictionary(cache, owner_key, &stored) != 0 || !stored) {
        dictionary_appenddictionary(cache, owner_key, reinterpret_cast<object *>(dictionary_new()));
        dictionary_getdictionary(cache, owner_key, &stored);
    }
    auto *drags = reinterpret_cast<t_dictionary *>(stored);
    if (!drags) return;
    // A result dragged again takes its new value in place; only a new key
    // makes room by dropping the oldest.
    if (!dictionary_hasentry(drags, key) && dictionary_getentrycount(drags) >= kRecentDragsPerOwner) {
        // With 15 drags stored, a sixteenth key removes the first key in stored order. The key
        // array is released separately, even when it came back empty.
        long count = 0;
        symbol **keys = nullptr;
        if (dictionary_getkeys_ordered(drags, &count, &keys) == 0 && count > 0)
            dictionary_deleteentry(drags, keys[0]);
        if (keys) dictionary_freekeys(drags, count, keys);
    }
    dictionary_appendsym(drags, key, name);
    // The store goes back to the preferences whole, which writes their file.
    if (t_dictionary *prefs = simpleprefs_dictionary()) {
        // The cache is itself the entry held by the preferences, so a clone is stored in its place
        // and the cache pointer moves to that clone. Do not keep a pointer from
        // categoryowner_getrecentdrags across this call: it belongs to the earlier store.
        t_dictionary *copy = dictionary_clone(cache);
        dictionary_appenddictionary(prefs, gensym("recentdrags"), reinterpret_cast<object *>(copy));
        g_recentdrags = copy;
    }
}

// Hands out a borrowed dictionary, or null when this owner has no drags yet. Asking does not
// create an entry for the owner.
void categoryowner_getrecentdrags(char **command, char **classnamespace, t_dictionary **out) {
    if (!out) return;
    *out = nullptr;
    t_dictionary *cache = recentdrags_cache();
    if (!cache) return;
    object *stored = nullptr;
    if (dictionary_getdictionary(cache, categoryowner_hash(command, classnamespace), &stored) == 0)
        *out = reinterpret_cast<t_dictionary *>(stored);
}

// --- Details texts -----------------------------------------------------------------------------

namespace {

// Shared buffer behind both details functions. The pointer either returns is good only until the
// next call of either one, and an argument must not point into it, since it is overwritten before
// the arguments are read.
std::string g_details;

// Works in one pass over the input, so the ampersands it writes itself are never escaped a second
// time. Null text adds nothing.
void append_escaped(std::string &out, const char *text) {
    for (const char *p = text ? text : ""; *p; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += *p;
        }
    }
}

}  // namespace

std::string markup_escapedtext_util(const char *text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

const char *categoryowner_makedetails(const char *title, const char *line2, const char *line3) {
    g_details = "<b>";
    append_escaped(g_details, title);
    g_details += "</b><br/>";
    append_escaped(g_details, line2);
    g_details += "<br/>";
    append_escaped(g_details, line3);
    return g_details.c_str();
}

// The dash appears only with a description, so a module without one shows its bare name.
const char *categoryowner_makemoduledetails(const char *name, const char *description) {
    g_details = "<b>";
    append_escaped(g_details, name);
    g_details += "</b>";
    if (description && *description) {
        g_details += " - ";
        append_escaped(g_details, description);
    }
    return g_details.c_str();
}

// Takes the text between the first pair of double hash marks: "## Plays a file ##" stores "Plays a
// file". If the opening or closing mark is missing, the dictionary is not changed.
void categoryowner_append_description(const char *text, t_dictionary *d) {
    if (!text || !d) return;
    const char *open = std::strstr(text, "##");
    if (!open) return;
    const char *start = open + 2;
    if (*start == ' ') ++start;
    // The form with a leading space is tried first to keep that space out of the result. It wins
    // even when a bare mark comes earlier in the text.
    const char *end = std::strstr(start, " ##");
    if (!end) end = std::strstr(start, "##");
    if (!end) return;
    // Longer descriptions are cut to 510 bytes.
    const size_t length = std::min<size_t>(static_cast<size_t>(end - start), 510);
    dictionary_appendstring(d, gensym("description"), std::string(start, length).c_str());
}

// --- Module definitions ------------------------------------------------------------------------

namespace {

struct module_definition {
    symbol *prefix = nullptr;
    symbol *second = nullptr;
};

std::unordered_map<symbol *, module_definition> &module_definitions() {
    static auto *table = new std::unordered_map<symbol *, module_definition>;
    return *table;
}

}  // namespace

// Expects a module name, a prefix and optionally a second symbol. Fewer than two arguments, or a
// name that is empty or not a symbol, is silently ignored, and the return value is 0 either way.
long qor_definemodule(object *, symbol *, long ac, atom *av) {
    if (ac < 2 || !av || atom_gettype(av) != ATOM_SYM) return 0;
    symbol *name = atom_getsym(av);
    if (!name || name == gensym("")) return 0;
    module_definition def;
    if (atom_gettype(av + 1) == ATOM_SYM) {
        symbol *prefix = atom_getsym(av + 1);
        // An empty prefix or "xx" is stored as null, meaning no prefix; the module itself is still
        // recorded.
        if (prefix && prefix != gensym("") && prefix != gensym("xx")) def.prefix = prefix;
    }
    if (ac > 2 && atom_gettype(av + 2) == ATOM_SYM) def.second = atom_getsym(av + 2);
    // A repeated definition replaces the old one whole, so a second symbol given earlier is lost
    // if the new call omits it.
    module_definitions()[name] = def;
    return 0;
}

// Returns 1 for a defined module and 0 otherwise, leaving the outputs alone in that case. A found
// module can still yield a null prefix or second, so test the return value and the pointers
// separately.
long categoryowner_getmoduledefinition(symbol *module, symbol **prefix, symbol **second) {
    auto it = module_definitions().find(module);
    if (it == module_definitions().end()) return 0;
    if (prefix) *prefix = it->second.prefix;
    if (second) *second = it->second.second;
    return 1;
}

// --- Tree query functions ----------------------------------------------------------------------

namespace {

// Ignores a null box, which lets the layout functions place widgets that could not be made without
// checking each one.
void set_rect(object *box, const browser_rect &r) {
    if (!box) return;
    const double v[4] = {r.x, r.y, r.w, r.h};
    object_attr_setdouble_array(box, gensym("patching_rect"), 4, v);
}

// Compares interned translated symbols, so it matches only labels made from the same translations
// as standard_tabs.
bool is_fixed_tab(symbol *name) {
    return name == gensym_tr("All") || name == gensym_tr("Recent") || name == gensym_tr("My Files");
}

symbol *item_name(object *item) {
    return item ? static_cast<symbol *>(object_method(item, gensym("getname"))) : nullptr;
}

// Turns the selected tree row into SQL fragments, each starting with AND so that it can follow an
// existing condition. Both strings are cleared first; with no selection they stay empty and the
// category and subentry are not written. A fixed tab sets those two but adds no condition.
void queryconditions(object *tree, symbol **category, symbol **subentry, std::string &package, std::string &second,
                     bool tags) {
    package.clear();
    second.clear();
    if (!tree) return;
    auto *item = static_cast<object *>(object_method(tree, gensym("getselected")));
    if (!item) return;
    symbol *name = item_name(item);
    if (!name) return;
    symbol *empty = gensym("");
    if (is_fixed_tab(name)) {
        if (category) *category = name;
        if (subentry) *subentry = empty;
        return;
    }
    // Top rows are added with their tab dictionary and child rows with null, so an association
    // marks a whole package, which needs no second condition.
    if (object_method(item, gensym("getassoc"))) {
        package = "AND _package=" + categoryowner_sql_literal(name->name);
        if (category) *category = name;
        if (subentry) *subentry = empty;
        return;
    }
    // What remains is a child row: its parent names the package and its own name narrows the
    // result.
    symbol *parent = item_name(static_cast<object *>(object_method(item, gensym("getparent"))));
    if (!parent) parent = empty;
    package = "AND _package=" + categoryowner_sql_literal(parent->name);
    // Tags are matched at the start of the list or after a comma, so "bar" finds "bar,x" and
    // "x,bar" but not "foobar"; it also finds "barrel", as the end is open. A path may contain the
    // name anywhere.
    const char *column = tags ? "_tags" : "_path";
    second = "AND (";
    second += column;
    second += " LIKE " + categoryowner_sql_like("", name->name, "%") + " OR ";
    second += column;
    second += " LIKE " + categoryowner_sql_like(tags ? "%," : "%", name->name, "%") + ")";
    if (category) *category = parent;
    if (subentry) *subentry = name;
}

}  // namespace

// The first call creates the tree in the patcher and attaches the owner to it; later calls only
// move it. The tree pointer must therefore be kept between calls and start as null.
void categoryowner_dtquery_layout(object *owner, object *patcher, const browser_rect &rect, object **tree) {
    if (!tree) return;
    if (!*tree) {
        if (!patcher) return;
        *tree = newobject_sprintf(patcher, "@qorclass jdtquery @patching_rect %.2f %.2f %.2f %.2f", rect.x, rect.y,
                                  rect.w, rect.h);
        if (*tree && owner) object_attach_byptr_register(owner, *tree, gensym("box"));
        return;
    }
    set_rect(*tree, rect);
}

// Adds one top row per tab and its subcategories beneath, restoring selection and open state along
// the way. It removes nothing, so rows from an earlier fill have to be cleared by the caller.
void categoryowner_dtquery_populate(object *, object *tree, t_dictionary *filtertabs, t_hashtab *open,
                                    symbol *category, symbol *subentry) {
    if (!tree || !filtertabs) return;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(filtertabs, gensym("tabs"), &ac, &av) != 0) return;
    symbol *empty = gensym("");
    for (long i = 0; i < ac; ++i) {
        auto *tab = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        symbol *label = nullptr;
        if (!tab || dictionary_getsym(tab, gensym("label"), &label) != 0 || !label) continue;
        auto *top = static_cast<object *>(object_method(tree, gensym("add"), nullptr, label, tab));
        if (!top) continue;
        long sc = 0;
        atom *sv = nullptr;
        if (dictionary_getatoms(tab, gensym("subcategories"), &sc, &sv) == 0) {
            for (long j = 0; j < sc; ++j) {
                if (atom_gettype(sv + j) != ATOM_SYM) continue;
                symbol *sub = atom_getsym(sv + j);
                // The query conditions test for fixed tab names first, so a child row named like
                // one would be read as that tab and lose its package.
                if (is_fixed_tab(sub)) continue;
                auto *child = static_cast<object *>(object_method(tree, gensym("add"), top, sub, nullptr));
                if (child && label == category && sub == subentry) object_method(child, gensym("select"));
            }
        }
        // The top row is selected only when subentry is the empty symbol; a null subentry selects
        // nothing, neither here nor among the children.
        if (label == category && subentry == empty) object_method(top, gensym("select"));
        // The open table is keyed by tab label; a missing or zero entry leaves the row as it was
        // added.
        t_atom_long isopen = 0;
        if (open && hashtab_lookuplong(open, label, &isopen) == 0 && isopen)
            object_method(top, gensym("setopen"), reinterpret_cast<void *>(1));
    }
}

void categoryowner_dtquery_queryconditions_path(object *, object *tree, symbol **category, symbol **subentry,
                                                std::string &package_condition, std::string &path_condition) {
    queryconditions(tree, category, subentry, package_condition, path_condition, false);
}

void categoryowner_dtquery_queryconditions_tags(object *, object *tree, symbol **category, symbol **subentry,
                                                std::string &package_condition, std::string &tag_condition) {
    queryconditions(tree, category, subentry, package_condition, tag_condition, true);
}

// --- Option widgets ----------------------------------------------------------------------------

void categoryowner_layout_size_slider(object *owner, long enabled, object *patcher, browser_rect &band,
                                      object **slider, object **minus, object **plus) {
    if (!slider || !minus || !plus) return;
    // Only where the option classes exist (the program may not have them).
    if (!*slider && patcher && class_findbyname(gensym("box"), gensym("slider"), nullptr)) {
        *slider = newobject_sprintf(patcher,
                                    "@qorclass slider @knobshape 6 @size 1.0 @floatoutput 1 @patching_rect -100 -100 "
                                    "20 20 @bgcolor 0 0 0 0 @knobcolor 0 0 0 1");
        *minus = newobject_sprintf(patcher, "@qorclass comment @patching_rect -100 -100 20 20 @fontsize 11 @text -");
        *plus = newobject_sprintf(patcher, "@qorclass comment @patching_rect -100 -100 20 20 @fontsize 11 @text +");
        // Only the slider gets the owner attached; the two comments are plain labels.
        if (*slider && owner) object_attach_byptr_register(owner, *slider, gensym("box"));
    }
    const size_slider_place p = categoryowner_size_slider_place(band);
    set_rect(*slider, p.slider);
    set_rect(*minus, p.minus);
    set_rect(*plus, p.plus);
    // Disabled means the slider stays in place but ignores clicks.
    if (*slider) object_attr_setlong(*slider, gensym("ignoreclick"), enabled ? 0 : 1);
    // The caller's band is overwritten with the enlarged one. Pass a fresh band on each layout,
    // because feeding the result back in doubles it again, from 24 to 48 to 96.
    band = p.band;
}

// --- The category menu ------------------------------------------------------------------------

void categoryowner_set_comment_text(object *comment, const char *text) {
    if (!comment) return;
    atom a;
    atom_setsym(&a, gensym(text ? text : ""));
    object_method_typed(comment, gensym("set"), 1, &a, nullptr);
}

// Creates the label and the click area once, then places both on every call, even while hidden.
// Each is made only if its box class exists, so either may remain null.
void categoryowner_layout_categorymenu(object *, object *browser, object *patcher, browser_rect &rect, object **label,
                                       object **clickarea, long visible) {
    if (!label || !clickarea) return;
    if (!*label && patcher && class_findbyname(gensym("box"), gensym("comment"), nullptr)) {
        *label = newobject_sprintf(patcher, "@qorclass comment @patching_rect -100 -100 1 1 @fontsize 11 @fontname %s "
                                            "@text \"\" ",
                                   systemfontname());
        if (*label) jcolor_linkcolor(*label, gensym("qorwindow_posttext"), gensym("textcolor"));
    }
    if (!*clickarea && patcher && class_findbyname(gensym("box"), gensym("clickscreen"), nullptr)) {
        *clickarea = newobject_sprintf(patcher, "@qorclass clickscreen @patching_rect -100 -100 1 1");
        // The browser is set as listener of the click area, which covers the full row, while the
        // label is inset by 5.
        if (*clickarea) object_attr_setobj(*clickarea, gensym("listener"), browser);
    }
    set_rect(*label, browser_rect{rect.x + 5, rect.y, rect.w - 5, 20});
    set_rect(*clickarea, browser_rect{rect.x, rect.y, rect.w, 20});
    for (object *box : {*label, *clickarea})
        if (box) object_attr_setlong(box, gensym("hidden"), visible ? 0 : 1);
    // A visible menu row pushes the content below it down by the row's height; a hidden one takes
    // no space. The height itself is not reduced.
    if (visible) rect.y += rect.h;
}

// Shows the tabs as a menu and waits for the choice. Returns the chosen item number, counted from
// 1, or 0 when there are no tabs or no menu could be made.
long categoryowner_categorypopupmenu(object *, object *browser, object *view, object *label, t_dictionary *filtertabs,
                                     t_dictionary *selected) {
    long ntabs = 0;
    atom *tabs = nullptr;
    if (!filtertabs || dictionary_getatoms(filtertabs, gensym("tabs"), &ntabs, &tabs) != 0 || ntabs <= 0) return 0;
    symbol *current = nullptr;
    // Resolves the selection to a label first, so that a numeric selection can also be compared
    // with the tab names.
    categoryowner_getouclabel(selected, &current);
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return 0;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    long initial = 0;
    for (long i = 0; i < ntabs; ++i) {
        symbol *tab_label = nullptr;
        if (atom_gettype(tabs + i) == ATOM_OBJ)
            dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(tabs + i)), gensym("label"), &tab_label);
        const bool ticked = tab_label && tab_label == current;
        if (ticked) initial = i + 1;
        // Item numbers are the tab index plus one, keeping 0 free for no choice. Tabs without a
        // label still get an item, so the numbers stay in step: tab 2 is item 3, and the browser
        // is sent 2.
        jpopupmenu_additem(menu, static_cast<int>(i + 1), tab_label ? tab_label->name : "", nullptr, ticked ? 1 : 0, 0,
                           nullptr);
    }
    // Below the label, in screen coordinates.
    t_rect where{0, 0, 1, 1};
    if (label) jbox_get_patching_rect(reinterpret_cast<t_jbox *>(label), &where);
    // Without a view the box's own coordinates are used unconverted.
    long sx = static_cast<long>(where.x), sy = static_cast<long>(where.y);
    if (view) patcherview_canvas_to_screen(view, where.x, where.y, &sx, &sy);
    const long chosen = jpopupmenu_popup_belowrect(
        menu, t_rect{static_cast<double>(sx), static_cast<double>(sy), where.width, where.height},
        static_cast<int>(initial));
    // The menu is released before the browser is told, as only the number is needed from here on.
    jpopupmenu_destroy(menu);
    if (chosen > 0 && browser)
        object_method(browser, gensym("filtertab_itemselected"), reinterpret_cast<void *>(chosen - 1));
    return chosen;
}

// --- Registration ------------------------------------------------------------------------------

void browsercategories_initclass(void) {
    // The categories register their own creator rows as they are built.
    objects_categoryowner_initclass();
    package_categoryowners_initclass();
    internal_categoryowner_initclass();
    patcherlist_categoryowner_initclass();
    modules_categoryowner_initclass();
    singlemod_categoryowner_initclass();
    gensym("displayname");
    gensym("recentdrags");
}

void browsercategories_startup(void) { singlemod_categoryowner_startup(); }
