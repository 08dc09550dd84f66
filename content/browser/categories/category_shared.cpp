// The collection testers, the file-name search condition and the option
// widgets of the categories that list files.
#include "content/browser/categories/category_shared.h"

#include <cstdio>

#include "content/search/search_services.h"

namespace qor::content {
namespace {

// Keeps one process-wide list of collections with the file symbols each names, and uses it to tell
// which tabs a file belongs to and whether it stays under the selected tab. The list is built at
// the first question, and again at the first one after categoryowner_collections_changed. A tab
// travels as a small dictionary holding a label or a category name. The option widgets are made at
// the first layout and only moved later. The duration and auto preview rows go below the band and
// enlarge it, so the order of the layout calls decides the order of the rows.
symbol *shared_sym(const char *text) { return gensym(text); }

struct testers_state {
    std::vector<collection_tester> testers;
    bool built = false;
};

testers_state &testers() {
    static auto *state = new testers_state;
    return *state;
}

// The file names of a file list: entries separated by a comma and a blank.
std::unordered_set<symbol *> filelist_members(const std::string &contents) {
    // For "a.wav, b.wav" the separator is found at 5, "a.wav" goes in and from becomes 7. The next
    // search finds none, so at is the length 12, "b.wav" goes in and from becomes 14, which ends
    // the loop. Empty entries are skipped.
    std::unordered_set<symbol *> files;
    size_t from = 0;
    while (from <= contents.size()) {
        size_t at = contents.find(", ", from);
        if (at == std::string::npos) at = contents.size();
        if (at > from) files.insert(gensym(contents.substr(from, at - from).c_str()));
        from = at + 2;
    }
    return files;
}

// A collection the service does not find adds nothing. One that is not a file list is still added,
// with an empty set, so its name is known.
void add_tester(const std::string &place, const std::string &name) {
    const search_services &services = search_services_get();
    std::string type, contents;
    if (!services.find_collection || !services.find_collection(place, name, type, contents)) return;
    collection_tester t;
    t.name = gensym(name.c_str());
    // A query collection holds no file by name; its files are found by its
    // search, which the Collections category runs itself.
    if (type == "filelist") t.files = filelist_members(contents);
    testers().testers.push_back(std::move(t));
}

void build_testers() {
    testers_state &state = testers();
    if (state.built) return;
    // Set before the services are called, so a call that comes back here returns at once. It also
    // stays set when no service is installed, and the empty list then lasts until the collections
    // are reported changed.
    state.built = true;
    state.testers.clear();
    const search_services &services = search_services_get();
    if (services.collection_names) {
        // The order of the places counts: categoryowner_collection_holds stops at the first
        // collection with a matching name.
        for (const std::string &n : services.collection_names(1)) add_tester("user", n);
        for (const std::string &n : services.collection_names(2)) add_tester("hollowmere", n);
    }
    if (services.package_collection_names)
        for (const auto &p : services.package_collection_names())
            for (const std::string &n : p.second) add_tester(p.first, n);
}

// A box of a class the program has (the option widgets are made only where
// their classes are registered).
object *make_option_box(object *patcher, const char *text) {
    // Gives null when the class is not registered or the text does not start with the class, so
    // the callers must accept a missing box. The scan reads at most 63 characters, which leaves
    // room for the terminator in cls.
    if (!patcher) return nullptr;
    char cls[64] = "";
    if (std::sscanf(text, "@qorclass %63s", cls) != 1 || !class_findbyname(shared_sym("box"), shared_sym(cls), nullptr))
        return nullptr;
    // The text is passed as an argument, not as the format, so a percent sign in a label is kept
    // as it is.
    return newobject_sprintf(patcher, "%s", text);
}

void place(object *box, double x, double y, double w, double h) {
    if (!box) return;
    const double r[4] = {x, y, w, h};
    object_attr_setdouble_array(box, shared_sym("patching_rect"), 4, r);
}

void link(object *box, const char *colour, const char *attr) {
    if (box) jcolor_linkcolor(box, shared_sym(colour), shared_sym(attr));
}

// The label is made outside the visible area and stays there until place moves it.
object *make_label(object *patcher, const char *text) {
    char line[512];
    symbol *font = interface_preferences_getsystemfontname();
    std::snprintf(line, sizeof line,
                  "@qorclass comment @patching_rect -100 -100 20 20 @fontsize 11 @fontname \"%s\" @text \"%s\"",
                  font ? font->name : "Arial", text);
    object *box = make_option_box(patcher, line);
    link(box, "toolbar_enabled_off", "textcolor");
    return box;
}

// The owner hears the box's object (or the box, for a box without one).
object *listened(object *box) {
    object *o = box ? jbox_getobject(reinterpret_cast<t_jbox *>(box)) : nullptr;
    return o ? o : box;
}

void attach(object *owner, object *box) {
    if (owner && box) object_attach_byptr_register(owner, listened(box), shared_sym("box"));
}

object *make_checkbox(object *owner, object *patcher, const char *rect) {
    const std::string text =
        std::string("@qorclass radiogroup @itemtype 1 @size 1 @patching_rect ") + rect + " @bgcolor 0 0 0 0";
    object *box = make_option_box(patcher, text.c_str());
    link(box, "toolbar_enabled_off", "activecolor");
    attach(owner, box);
    return box;
}

}  // namespace

const std::vector<collection_tester> &categoryowner_collectiontesters() {
    // The reference points into the shared list. After categoryowner_collections_changed the next
    // question clears and refills that list, so callers should not keep references to its entries.
    build_testers();
    return testers().testers;
}

void categoryowner_collections_changed() { testers().built = false; }

bool categoryowner_collection_holds(symbol *collection, symbol *file) {
    if (!collection || !file) return false;
    for (const collection_tester &t : categoryowner_collectiontesters())
        if (t.name == collection) return t.files.count(file) != 0;
    return false;
}

// Called once per collection for the same file, so seen keeps a name from being added twice. Take
// a file of package P that A holds and B does not: testing A then B gives A, P, and testing B then
// A gives P, A. When labels is given it grows along with names, so the indexes match.
void categoryowner_membertest_cb(const collection_tester &tester, membership_record &r) {
    if (!r.names || !r.seen) return;
    if (r.filename && tester.files.count(r.filename)) {
        if (!r.seen->count(tester.name)) {
            r.names->push_back(tester.name);
            if (r.labels) r.labels->push_back(tester.name);
            r.seen->insert(tester.name);
        }
        return;
    }
    if (r.package && r.package != shared_sym("") && !r.seen->count(r.package)) {
        r.names->push_back(r.package);
        // The packages' display names come with the package information;
        // until then a package's tab shows its name.
        if (r.labels) r.labels->push_back(r.package);
        r.seen->insert(r.package);
    }
}

void categoryowner_membertest_all(membership_record &record) {
    for (const collection_tester &t : categoryowner_collectiontesters()) categoryowner_membertest_cb(t, record);
}

std::string categoryowner_search_condition(symbol *text) {
    // The condition starts with AND and so needs a condition before it in the query. An empty
    // search text adds nothing.
    if (!text || text == shared_sym("")) return std::string();
    return "AND ( _filename LIKE " + categoryowner_sql_like("", text->name, "%") +
           " OR _filename LIKE " + categoryowner_sql_like("%", text->name, "%") + " )";
}

// A missing dictionary or label gives 0, so a category tab also reads as 0 and has to be told
// apart by categoryowner_tabcategory.
long categoryowner_tablabel(t_dictionary *selected) {
    // Asked for every row of a query: the key is made once.
    static symbol *const s_label = shared_sym("label");
    t_atom_long label = 0;
    if (selected) dictionary_getlong(selected, s_label, &label);
    return static_cast<long>(label);
}

symbol *categoryowner_tabcategory(t_dictionary *selected) {
    static symbol *const s_category = shared_sym("category"), *const s_empty = shared_sym("");
    symbol *category = nullptr;
    if (!selected || dictionary_getsym(selected, s_category, &category) != 0) return nullptr;
    return category && category != s_empty ? category : nullptr;
}

bool categoryowner_isrecent(t_dictionary *recent, symbol *key) {
    return recent && key && dictionary_hasentry(recent, key);
}

// Tabs 0 to 2 are stored as a label, later ones as a name: tab 4 takes names[1]. A tab out of
// range gives an empty dictionary, which reads as label 0 without a category. The dictionary is
// new, and no reference to it is kept here.
t_dictionary *categoryowner_tab_dictionary(long tab, const std::vector<symbol *> &names) {
    t_dictionary *d = dictionary_new();
    if (tab >= 0 && tab <= 2)
        dictionary_appendlong(d, shared_sym("label"), tab);
    else if (tab >= 3 && static_cast<size_t>(tab - 3) < names.size())
        dictionary_appendsym(d, shared_sym("category"), names[static_cast<size_t>(tab - 3)]);
    return d;
}

// The tests add up, and a file must pass each one that applies. Label 1 keeps only recent files,
// and label 2 drops files with a package name. A category keeps files whose package has that name
// or that the collection of that name holds.
bool categoryowner_tab_keeps(t_dictionary *selected, t_dictionary *recent, symbol *file, const char *package) {
    const long tab = categoryowner_tablabel(selected);
    if (tab == 1 && (!selected || !categoryowner_isrecent(recent, file))) return false;
    if (tab == 2 && package && *package) return false;
    if (symbol *category = categoryowner_tabcategory(selected)) {
        const bool own = package && gensym(package) == category;
        if (!own && !categoryowner_collection_holds(category, file)) return false;
    }
    return true;
}

// Uses the band as it is and leaves its height alone, unlike the two layouts below. Boxes are
// created only while the checkbox is null, but placed on every call.
void categoryowner_layout_builtin_checkbox(object *owner, object *patcher, browser_rect &band, object **checkbox,
                                           object **label) {
    const double x = band.x, y = band.y;
    if (checkbox && !*checkbox) {
        char rect[128];
        std::snprintf(rect, sizeof rect, "%.2f %.2f %.2f %.2f", x + 3, y + 4, 24.0, 20.0);
        *checkbox = make_checkbox(owner, patcher, rect);
        if (label) {
            *label = make_label(patcher, gensym_tr("Include Built-in Content")->name);
        }
    }
    if (checkbox) place(*checkbox, x + 3, y + 4, 24, 20);
    if (label) place(*label, x + 22, y + 4, 200, 20);
}

void categoryowner_layout_duration_control(object *owner, object *patcher, browser_rect &band, object **range,
                                           object **checkbox, object **label, object **value) {
    // b is the lower edge of the band before it grows, so this row starts right below what is
    // already laid out.
    const double x = band.x, b = band.y + band.h;
    if (range && !*range) {
        *range = make_option_box(patcher, "@qorclass rslider @patching_rect -100 -100 20 20 @bgcolor 0 0 0 0 "
                                          "@fgcolor 0.596 0.62 0.33 1.");
        link(*range, "toolbar_enabled_off", "bordercolor");
        link(*range, "toolbar_active_unique", "fgcolor");
        attach(owner, *range);
        if (checkbox) *checkbox = make_checkbox(owner, patcher, "-100 -100 20 20");
        if (label) *label = make_label(patcher, gensym_tr("Duration")->name);
        if (value) *value = make_label(patcher, "");
    }
    if (checkbox) place(*checkbox, x + 3, b + 4, 24, 20);
    if (label) place(*label, x + 22, b + 4, 60, 20);
    // The value text begins where the slider ends, at 82 + 80 = 162.
    if (value) place(*value, x + 162, b + 4, 200, 20);
    if (range) place(*range, x + 82, b + 8, 80, 12);
    // Doubling fits a band that is one row high: 28 becomes 56, and the auto preview row then
    // starts at y + 56 and brings the height to 84.
    band.h *= 2;
}

void categoryowner_layout_autopreview_checkbox(object *owner, object *patcher, browser_rect &band, object **checkbox,
                                               object **label) {
    const double x = band.x, b = band.y + band.h;
    if (checkbox && !*checkbox) {
        *checkbox = make_checkbox(owner, patcher, "-100 -100 20 20");
        if (label) *label = make_label(patcher, gensym_tr("Auto Preview")->name);
    }
    if (checkbox) place(*checkbox, x + 3, b + 4, 24, 20);
    if (label) place(*label, x + 22, b + 4, 120, 20);
    band.h += 28;
}

// Each pointer is set to null once its box is gone, so a second call does nothing and the next
// layout makes the boxes anew.
void categoryowner_free_options(object *owner, option_boxes &boxes) {
    for (object **box : {&boxes.range, &boxes.duration_check, &boxes.duration_label, &boxes.range_label,
                         &boxes.builtin, &boxes.builtin_label, &boxes.autopreview, &boxes.autopreview_label}) {
        if (!*box) continue;
        // The detach needs the living box, because listened asks it for its object.
        if (owner) object_detach_byptr(owner, listened(*box));
        object *patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(*box));
        // A box inside a patcher has to be removed through that patcher, which still lists it;
        // only a box without one is freed directly.
        if (patcher)
            jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(*box));
        else
            object_free(*box);
        *box = nullptr;
    }
}

// values is cleared first, so a failed read leaves no old numbers behind. True means at least one
// value was read. The atom array handed back by the box is freed here.
bool categoryowner_boxvalue(object *box, std::vector<double> &values) {
    values.clear();
    if (!box) return false;
    long ac = 0;
    atom *av = nullptr;
    if (object_getvalueof(box, &ac, &av) != 0) return false;
    for (long i = 0; i < ac; ++i) values.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return !values.empty();
}

}  // namespace qor::content
