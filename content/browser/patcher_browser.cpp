// The file browser object, its frame controller and its drag source.
#include "content/browser/patcher_browser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/database/browser_model.h"
#include "kernel/model/object_model.h"
#include "kernel/model/attributes.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;

namespace qor::content {
namespace {

// Interned: equal texts give the same symbol pointer, which is why symbols are compared with ==
// throughout.
symbol *S_(const char *text) { return gensym(text); }

// Made with new in browser_new and deleted in browser_free, so the vector, the shared pointer and
// the defaults below are constructed and destroyed properly. The object itself holds just a
// pointer to it, and that pointer is null once the browser has been freed. Box pointers may be
// null, because make_box gives null for a class that is not registered and an owner may build its
// own boxes instead.
struct browser_state {
    // The patcher holding the boxes, the view that shows it, and the view the browser serves. The
    // target view is not owned; when it is freed, the browser goes too.
    object *window_patcher = nullptr, *window_view = nullptr, *target_view = nullptr;
    object *title = nullptr, *results = nullptr, *filtertab_list = nullptr, *search = nullptr;
    object *details = nullptr, *picture = nullptr, *line = nullptr;
    // The grid/list switch: labels, icons and click areas.
    object *grid_label = nullptr, *grid_icon = nullptr, *grid_click = nullptr;
    object *list_label = nullptr, *list_icon = nullptr, *list_click = nullptr;
    // The category menu of the grid view: its label and click area.
    object *catmenu_label = nullptr, *catmenu_click = nullptr;
    // The command and the class namespace together name the saved-tab entry. They also go into the
    // query beside the search text.
    symbol *command = nullptr, *searchtext = nullptr, *classnamespace = nullptr;
    // The browser this one replaces, held until the new window stands; createwindow frees it.
    object *previous = nullptr;
    // The results shown: the rows of the model's last query, or a result
    // list handed in whole ("displayresults", retained).
    result_rows_ptr rows;
    // Read when rows is null. displayresults and displayrows each clear the other source, so a
    // single one is in force at a time.
    t_dictionary *result_list = nullptr;
    // The owner's description of the chosen tab and sub-entry. It is both what gets saved and the
    // "extra" part of the query.
    t_dictionary *selected = nullptr;     // owned
    t_dictionary *filtertabs = nullptr;   // owned
    long default_tab = 0;
    // Rows selected before a switch between grid and list, kept until the new box reports
    // "results_refreshed".
    std::vector<long> saved_selection;
    bool has_saved_selection = false;
    // The sub-entry in effect, and one waiting for the tab list to report its selection; -1 means
    // none is waiting. The list reports a row and nothing more, so the sub-entry has to travel
    // beside it.
    long shown_subentry = 0, pending_subentry = -1;
    long current_tab = -1;  // the tab chosen last (the filter-tab list's selection)
    // 1 when the results box is of class "results", 0 for another class such as the grid.
    long listview = 1;
    // inbar is settled in openview and switches off the pop-up behaviour (click screen, shrinking,
    // hiding). freeing is set first in browser_free, so that notices arriving during the teardown
    // do not start a second one.
    bool shrunk = false, hasviewcontrol = false, submenu_open = false, inbar = false, freeing = false;
    bool screened = false;  // the pop-up's click screen lies over its target's window
    // The category owner from the controller's table. It supplies tabs, queries, details and
    // layout through optional messages, and is not freed by the browser.
    object *owner = nullptr;
    // Kept so that browser_free can clear the controller's pointer to this browser.
    object *controller = nullptr;
};

// The object header must stay first: pointers are cast between object and t_patcherbrowser in both
// directions.
struct t_patcherbrowser {
    object ob;
    browser_state *s;
};

// One controller shows at most one current browser and keeps the category owners for its own
// lifetime, so an owner outlives the browsers that use it.
struct controller_state {
    // The command whose browser is shown, or "" when there is none.
    symbol *current_command = nullptr;
    object *current = nullptr;
    // Unlike current_command this survives the closing of the bar, so that opening the bar again
    // brings back the same browser.
    symbol *last_shown = nullptr;
    object *view = nullptr;
    categoryowner_table owners;
    // Set while patcherbrowser_show opens the bar, because that opening calls back into
    // patcherbrowser_show.
    bool busy = false;
};

// Laid out like t_patcherbrowser: header first, then a state pointer that is null after the free.
struct t_patcherbrowsercontroller {
    object ob;
    controller_state *s;
};

// What a drag carries: plain pointers and symbols it does not own, so its class needs no free
// function. dragrole is published as an attribute by its offset in this struct.
struct t_browserdragger {
    object ob;
    object *browser;
    long row;
    symbol *dragrole;
    symbol *filename;
    symbol *name;
};

// Null until patcherbrowser_initclass has run, which also uses it to tell whether the classes are
// registered.
qorclass *g_browser_class = nullptr;

// The browser serving each target view, as the view finds its pop-up (the
// table owns nothing).
std::unordered_map<object *, t_patcherbrowser *> &instances() {
    static std::unordered_map<object *, t_patcherbrowser *> table;
    return table;
}

// Searches by value instead of by view, for two reasons. The browser's target view may already
// have been set to null when the view itself was freed, and a newer browser may have taken over
// the view's entry, which then has to stay. erase hands back the next iterator, so the loop can go
// on after a removal.
void forget_instance(t_patcherbrowser *x) {
    auto &table = instances();
    for (auto it = table.begin(); it != table.end();) it = it->second == x ? table.erase(it) : std::next(it);
}
qorclass *g_controller_class = nullptr;
qorclass *g_dragger_class = nullptr;

// The saved selected tabs of every category, a copy of the preferences entry.
t_dictionary *g_saved_tabs = nullptr;
// The command last shown for patchers of a class namespace.
std::unordered_map<symbol *, symbol *> &last_commands() {
    // Allocated and not destroyed, so it stays usable while other statics are torn down at exit.
    // It starts with one entry: the "box" namespace opens on the patcher list.
    static auto *table = new std::unordered_map<symbol *, symbol *>{{gensym("box"), gensym("browser_patcherlist")}};
    return *table;
}

// Loads the table on first use and keeps it. A missing entry, or one that is not a dictionary,
// gives an empty table. The clone keeps this table separate from the dictionary inside the
// preferences, so editing one leaves the other alone.
t_dictionary *saved_tabs() {
    if (g_saved_tabs) return g_saved_tabs;
    object *stored = nullptr;
    t_dictionary *prefs = simpleprefs_dictionary();
    if (prefs && dictionary_entryisdictionary(prefs, S_("patcherbrowser_selectedtabs")) &&
        dictionary_getdictionary(prefs, S_("patcherbrowser_selectedtabs"), &stored) == 0 && stored)
        g_saved_tabs = dictionary_clone(reinterpret_cast<t_dictionary *>(stored));
    if (!g_saved_tabs) g_saved_tabs = dictionary_new();
    return g_saved_tabs;
}

// --- Owner access ----------------------------------------------------------------------------

bool answers(object *owner, const char *message) { return owner && zgetfn(owner, S_(message)) != nullptr; }

// Null when there is no owner or it lacks the message, which is how the optional parts of an owner
// are detected. The compiler cannot check F against the owner's method: the signature written at
// the call must match the method registered under that name.
template <typename F>
F owner_fn(object *owner, const char *message) {
    return owner ? fn_cast<F>(zgetfn(owner, S_(message))) : nullptr;
}

// An attribute the owner lacks reads as 0 or null.
bool has_attr(object *owner, const char *name) {
    // Looks in the owner's class first, so that the attribute is not read from an owner that does
    // not have it.
    return owner && qor::kernel::class_attr_find(object_class(owner), S_(name)) != nullptr;
}
long owner_long(object *owner, const char *name) {
    return has_attr(owner, name) ? static_cast<long>(object_attr_getlong(owner, S_(name))) : 0;
}
symbol *owner_sym(object *owner, const char *name) {
    return has_attr(owner, name) ? object_attr_getsym(owner, S_(name)) : nullptr;
}

// The rectangle goes out as x, y, width, height. A null box is skipped, which lets layout place
// the boxes without checking which of them exist.
void set_rect(object *box, const browser_rect &r) {
    if (!box) return;
    const double v[4] = {r.x, r.y, r.w, r.h};
    object_attr_setdouble_array(box, S_("patching_rect"), 4, v);
}

// The one way to a row's dictionary, from either source. A row outside the handed-in list, or an
// entry in it that is not an object, gives null. The caller does not own what it gets and must not
// free it.
t_dictionary *result_at(browser_state *s, long row) {
    if (s->rows) return s->rows->dictionary(row);
    if (!s->result_list || row < 0) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(s->result_list, S_("results"), &ac, &av) != 0 || row >= ac) return nullptr;
    return atom_gettype(av + row) == ATOM_OBJ ? reinterpret_cast<t_dictionary *>(atom_getobj(av + row)) : nullptr;
}

// Counts the same source that result_at reads, so 0 up to this count are the rows to ask for. With
// no results yet, or a list without "results", it is 0.
long result_count(browser_state *s) {
    if (s->rows) return s->rows->size();
    long ac = 0;
    atom *av = nullptr;
    if (!s->result_list || dictionary_getatoms(s->result_list, S_("results"), &ac, &av) != 0) return 0;
    return ac;
}

// Takes a null result, so it can be wrapped directly around result_at or tab_at.
symbol *result_sym(t_dictionary *result, const char *key) {
    symbol *v = nullptr;
    if (!result || dictionary_getsym(result, S_(key), &v) != 0) return nullptr;
    return v;
}

// A row's file and shown names, read from its row without making its
// dictionary; null when there is no such row or name.
const char *result_filename(browser_state *s, long row) {
    if (s->rows) return s->rows->filename(row);
    symbol *file = result_sym(result_at(s, row), "filename");
    return file ? file->name : nullptr;
}

const char *result_displayname(browser_state *s, long row) {
    if (s->rows) return s->rows->displayname(row);
    symbol *name = result_sym(result_at(s, row), "displayname");
    return name ? name->name : nullptr;
}

// The tab's dictionary inside filtertabs, good until initfiltertabs replaces them. Index -1,
// meaning no tab chosen, gives null like an index past the end.
t_dictionary *tab_at(browser_state *s, long tab) {
    if (!s->filtertabs || tab < 0) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(s->filtertabs, S_("tabs"), &ac, &av) != 0 || tab >= ac) return nullptr;
    return atom_gettype(av + tab) == ATOM_OBJ ? reinterpret_cast<t_dictionary *>(atom_getobj(av + tab)) : nullptr;
}

long tab_count(browser_state *s) {
    long ac = 0;
    atom *av = nullptr;
    if (!s->filtertabs || dictionary_getatoms(s->filtertabs, S_("tabs"), &ac, &av) != 0) return 0;
    return ac;
}

// Nulls the caller's pointer as well, so calling it again is harmless and the pointer can be
// handed straight to an owner to fill.
void free_dict(t_dictionary *&d) {
    if (d) object_free(reinterpret_cast<object *>(d));
    d = nullptr;
}

// --- Saved tabs ------------------------------------------------------------------------------

void saveselectedtab(browser_state *s) {
    // Stores the selection with its search text under the key for this namespace and command.
    // Callers run it after s->selected has been refreshed by ask_ouc, or after the search text has
    // changed; without a selection nothing is saved.
    if (!s->selected) return;
    // The copy takes the extra "filter" entry, so that s->selected, which also goes into queries,
    // stays as the owner filled it.
    t_dictionary *copy = dictionary_clone(s->selected);
    dictionary_appendsym(copy, S_("filter"), s->searchtext ? s->searchtext : S_(""));
    t_dictionary *saved = saved_tabs();
    const std::string key = patcherbrowser_saved_tab_key(s->classnamespace, s->command);
    dictionary_appenddictionary(saved, S_(key.c_str()), reinterpret_cast<object *>(copy));
    // The whole table is written back as a clone, so the table in memory and the one in the
    // preferences stay separate. Without preferences the choice still lives in memory.
    if (t_dictionary *prefs = simpleprefs_dictionary())
        dictionary_appenddictionary(prefs, S_("patcherbrowser_selectedtabs"),
                                    reinterpret_cast<object *>(dictionary_clone(saved)));
}

// The saved entry comes from the preferences file: an entry of the wrong
// type counts as absent.
void getprefs(browser_state *s, long &tab, long &subentry) {
    // tab and subentry are changed only where something usable is found, so the caller sets its
    // defaults first: initquery passes in -1 and 0, and a tab still at -1 afterwards means nothing
    // was restored.
    const std::string key = patcherbrowser_saved_tab_key(s->classnamespace, s->command);
    t_dictionary *saved = saved_tabs();
    if (!dictionary_entryisdictionary(saved, S_(key.c_str()))) return;
    object *stored = nullptr;
    if (dictionary_getdictionary(saved, S_(key.c_str()), &stored) != 0 || !stored) return;
    auto *entry = reinterpret_cast<t_dictionary *>(stored);
    // Checks the type before reading, so a number stored where a name belongs counts as missing.
    auto sym_of = [entry](const char *name) -> symbol * {
        atom a;
        if (dictionary_getatom(entry, S_(name), &a) != 0 || atom_gettype(&a) != ATOM_SYM) return nullptr;
        return atom_getsym(&a);
    };
    // The text is restored on its own account, even if the category that was saved with it no
    // longer matches a tab.
    if (symbol *filter = sym_of("filter")) {
        s->searchtext = filter;
        if (s->search) object_method(s->search, S_("set"), filter);
    }
    // The tab is found by its label, not by its position, so a saved choice survives a change in
    // the order of the tabs. This needs filtertabs to be loaded already, which is why
    // initfiltertabs runs before initquery.
    if (symbol *category = sym_of("category")) {
        const long n = tab_count(s);
        for (long i = 0; i < n; ++i) {
            t_dictionary *t = tab_at(s, i);
            symbol *label = t ? result_sym(t, "label") : nullptr;
            if (label != category) continue;
            tab = i;
            // A sub-entry that is missing or no longer listed leaves subentry as the caller set
            // it, and the tab is still selected.
            symbol *sub = sym_of("subcategory");
            long sc = 0;
            atom *sv = nullptr;
            if (sub && dictionary_getatoms(t, S_("subcategories"), &sc, &sv) == 0) {
                for (long j = 0; j < sc; ++j)
                    if (atom_gettype(sv + j) == ATOM_SYM && atom_getsym(sv + j) == sub) subentry = j;
            }
            break;
        }
        // An entry that names a category ends here even if no tab matched; its numeric "label" is
        // then not consulted.
        return;
    }
    // An entry without a category may hold the tab as a number instead, which has no sub-entry.
    atom a;
    if (dictionary_getatom(entry, S_("label"), &a) == 0 && atom_gettype(&a) == ATOM_LONG) {
        tab = static_cast<long>(atom_getlong(&a));
        subentry = 0;
    }
}

// --- Queries ---------------------------------------------------------------------------------

// The category label shows the selected tab's label and a menu mark.
void updatecategorymenu(browser_state *s) {
    // A hidden label, as in the list view, is left as it is; layout calls this again after it has
    // shown the label.
    if (!s->catmenu_label || object_attr_getlong(s->catmenu_label, S_("hidden"))) return;
    symbol *label = nullptr;
    categoryowner_getouclabel(s->selected, &label);
    const std::string text = std::string(label ? label->name : "") + "  \u25be";
    categoryowner_set_comment_text(s->catmenu_label, text.c_str());
}

// The title is lit while the browser's window holds the keys.
void updatetitle(browser_state *s) {
    // The title counts as unlit when there is no window view or when the view does not answer
    // "hasfocus".
    if (!s->title) return;
    const bool focused = s->window_view && zgetfn(s->window_view, S_("hasfocus")) &&
                         object_method(s->window_view, S_("hasfocus"));
    jcolor_linkcolor(s->title, S_(focused ? "toolbar_enabled_on" : "toolbar_enabled_off"), S_("textcolor"));
}

// Hands the query model the browser, the owner and a dictionary of the search text, the command as
// category, the namespace and the selection. The answer reaches the browser as "displayrows" or
// "displayresults". Several paths end here: a tab choice, a search text, a refresh and a switch of
// the view.
void sendquery(t_patcherbrowser *x) {
    browser_state *s = x->s;
    // Without a selection there is nothing to ask for; ask_ouc leaves it null if the owner has no
    // "ouc_dictionary".
    if (!s->selected || !s->owner) return;
    t_dictionary *query = dictionary_new();
    dictionary_appendsym(query, S_("text"), s->searchtext ? s->searchtext : S_(""));
    dictionary_appendsym(query, S_("category"), s->command ? s->command : S_(""));
    dictionary_appendsym(query, S_("classnamespace"), s->classnamespace ? s->classnamespace : S_(""));
    // A clone goes in, because the query is freed below while the selection lives on.
    dictionary_appenddictionary(query, S_("extra"), reinterpret_cast<object *>(dictionary_clone(s->selected)));
    object_method(browsermodel_get(), S_("query"), &x->ob, s->owner, query);
    free_dict(query);
}

// Tells who drives the first query. If true, selecting a row makes the list report back and the
// query follows from that; if false, the caller has to send the query itself. constructresults
// makes the list under this same condition.
bool has_filtertab_list(browser_state *s) { return s->listview && !answers(s->owner, "filtertab_layout"); }

// The old selection is freed and nulled before the owner fills in the new one, so an owner that
// does nothing leaves null and not an outdated selection.
void ask_ouc(browser_state *s, long tab, long subentry) {
    free_dict(s->selected);
    if (auto ouc = owner_fn<void (*)(object *, long, long, t_dictionary **)>(s->owner, "ouc_dictionary"))
        ouc(s->owner, tab, subentry, &s->selected);
}

// The common end of a tab or sub-entry choice. The order matters: ask_ouc must come first, since
// saving, querying and the menu label all read the selection it produces.
void filtertab_update(t_patcherbrowser *x, long tab, long subentry) {
    browser_state *s = x->s;
    // The selected row's text includes the sub-entry's name (see filtertab_getitem), so a changed
    // sub-entry means the row must be painted again.
    if (subentry != s->shown_subentry) {
        s->shown_subentry = subentry;
        if (s->filtertab_list) object_method(s->filtertab_list, S_("repaintrow"), reinterpret_cast<void *>(tab));
    }
    s->current_tab = tab;
    ask_ouc(s, tab, subentry);
    saveselectedtab(s);
    sendquery(x);
    updatecategorymenu(s);
}

// Picks up the sub-entry left by initquery or refreshquery and uses it once. With 2 pending, this
// selection opens sub-entry 2 and resets it to -1; a plain click on a tab afterwards gives
// sub-entry 0.
void filtertab_itemselected(t_patcherbrowser *x, long tab) {
    browser_state *s = x->s;
    const long sub = s->pending_subentry >= 0 ? s->pending_subentry : 0;
    s->pending_subentry = -1;
    filtertab_update(x, tab, sub);
}

// Selects a row of the filter-tab list; the list reports the selection back.
void select_filtertab(t_patcherbrowser *x, long tab) {
    // If the list box does not exist, the report is made directly, so the tab takes effect either
    // way.
    browser_state *s = x->s;
    if (s->filtertab_list)
        object_attr_setlong(s->filtertab_list, S_("selected"), tab);
    else
        filtertab_itemselected(x, tab);
}

// Replaces the tabs with what the owner offers now. The list is refreshed last because it asks
// back through filtertab_count and filtertab_getitem, which read the new tabs. An owner without
// tabs leaves a count of 0.
void initfiltertabs(browser_state *s) {
    free_dict(s->filtertabs);
    if (auto filtertab = owner_fn<void (*)(object *, t_dictionary **)>(s->owner, "filtertab"))
        filtertab(s->owner, &s->filtertabs);
    t_atom_long def = 0;
    if (s->filtertabs) dictionary_getlong(s->filtertabs, S_("defaultvalue"), &def);
    s->default_tab = static_cast<long>(def);
    if (s->filtertab_list) object_method(s->filtertab_list, S_("refresh"));
}

// Restores the saved tab, or starts with the first. With a tab list, the selection leads through
// filtertab_itemselected to the query. Without one, this just fills the selection and label, and
// createwindow and setviewcontrol call sendquery themselves afterwards.
void initquery(t_patcherbrowser *x) {
    browser_state *s = x->s;
    long tab = -1, subentry = 0;
    getprefs(s, tab, subentry);
    if (has_filtertab_list(s)) {
        if (tab == -1) {
            select_filtertab(x, 0);
        } else {
            // Must be set before the row is selected, since the list's report consumes it.
            s->pending_subentry = subentry;
            select_filtertab(x, tab);
        }
    } else {
        s->current_tab = tab < 0 ? 0 : tab;
        ask_ouc(s, tab < 0 ? 0 : tab, tab < 0 ? 0 : subentry);
        // No tab list reports the choice back: the label follows it here.
        updatecategorymenu(s);
    }
}

// Reloads the tabs and stays on the same row if it still exists. With row 4 chosen and three tabs
// left, it goes back to row 0. The sub-entry is not carried over, unlike in refreshquery.
void updatefiltertabs(t_patcherbrowser *x) {
    browser_state *s = x->s;
    const long row = s->current_tab;
    initfiltertabs(s);
    const long n = tab_count(s);
    select_filtertab(x, row >= 0 && row < n ? row : 0);
}

// Runs when an "update" notice arrives without data. The model is told to redo the base query for
// the owner before the tabs are loaded and the visible query is sent again.
void refreshquery(t_patcherbrowser *x) {
    browser_state *s = x->s;
    object_method(browsermodel_get(), S_("basequery"), s->owner);
    // The tab kept when it still exists, else the first; then the query as
    // that tab and the saved text ask.
    const long row = s->current_tab;
    initfiltertabs(s);
    const long n = tab_count(s);
    const long tab = row >= 0 && row < n ? row : 0;
    if (has_filtertab_list(s)) {
        // A sub-entry belongs to its tab: it is kept if the tab stays and dropped to 0 if the
        // selection had to fall back. From row 5 with sub-entry 2 and three tabs left, this
        // selects tab 0 with sub-entry 0.
        s->pending_subentry = tab == row ? s->shown_subentry : 0;
        select_filtertab(x, tab);
    } else {
        s->current_tab = tab;
        ask_ouc(s, tab, tab == row ? s->shown_subentry : 0);
        sendquery(x);
    }
    updatecategorymenu(s);
}

// --- Browser messages ----------------------------------------------------------------------

void displayresults(t_patcherbrowser *x, t_dictionary *list) {
    // The new list is retained before the old one is released, so that handing in the list already
    // shown does not free it in between. The rows are dropped because result_at and result_count
    // prefer them over the list.
    browser_state *s = x->s;
    if (list) object_retain(reinterpret_cast<object *>(list));
    if (s->result_list) object_release(reinterpret_cast<object *>(s->result_list));
    s->result_list = list;
    s->rows.reset();
    if (s->results) object_method(s->results, S_("refresh"));
}

// The query model's rows, taken as they are.
void displayrows(t_patcherbrowser *x, const result_rows_ptr *rows) {
    // Takes a share in the rows, so the caller's pointer may go away. Missing rows become an empty
    // set: the count is then 0 and s->rows is still set. The box is refreshed last, as it reads
    // the count and the items back from here.
    browser_state *s = x->s;
    if (s->result_list) object_release(reinterpret_cast<object *>(s->result_list));
    s->result_list = nullptr;
    s->rows = rows && *rows ? *rows : std::make_shared<result_rows>();
    if (s->results) object_method(s->results, S_("refresh"));
}

// The results box asks its controller for what it shows through this and the following methods.
// The out pointers are optional.
void results_count(t_patcherbrowser *x, long *count) {
    if (count) *count = result_count(x->s);
}

t_dictionary *getnthresult(t_patcherbrowser *x, long row) { return result_at(x->s, row); }

void results_getrowheight(t_patcherbrowser *, long *height) {
    if (height) *height = 22;
}

// Gives empty strings, not null, for missing names, so the box can draw them directly. mustfree
// stays 0: these strings belong to the rows or symbols.
void results_getitem(t_patcherbrowser *x, long row, long, const char **name, const char **filename, const char **info,
                     char *mustfree) {
    browser_state *s = x->s;
    // Painting a row asks for its names alone: its dictionary is made only
    // for an owner that writes the row's information from it.
    const char *display = result_displayname(s, row);
    if (name) *name = display ? display : "";
    if (filename) {
        const char *file = result_filename(s, row);
        *filename = file ? file : "";
    }
    if (info) {
        *info = nullptr;
        // The information text is optional twice over: an owner without "getresultinfo", or a row
        // without a dictionary, leaves it null.
        if (auto getinfo =
                owner_fn<void (*)(object *, long, t_dictionary *, const char **)>(s->owner, "getresultinfo"))
            if (t_dictionary *result = result_at(s, row)) getinfo(s->owner, row, result, info);
    }
    if (mustfree) *mustfree = 0;
}

// Falls back to opaque black when the theme has no colour of that name, so the caller gets a
// defined colour either way. The second colour returned is not used.
void themecolour(const char *name, t_jrgba *out) {
    if (!out) return;
    t_jrgba off;
    if (jcolor_getcolor(S_(name), out, &off) != 0) *out = t_jrgba{0, 0, 0, 1};
}

// Row 0 is light, row 1 dark, row 2 light again. Selection shows in the border, which is fully
// transparent for other rows; the row background does not change with it.
void results_itemcolors(t_patcherbrowser *, long row, long selected, t_jrgba *bg, t_jrgba *border, t_jrgba *text) {
    themecolour(row % 2 ? "patcherbrowser_results_darkrowbg" : "patcherbrowser_results_lightrowbg", bg);
    if (border) {
        if (selected)
            themecolour("patcherbrowser_results_selected", border);
        else
            *border = t_jrgba{0, 0, 0, 0};
    }
    themecolour("patcherbrowser_results_textcolor", text);
}

// Row -1 means no selection and clears the details text. For a row, the owner writes the text and,
// if it wants, supplies a picture.
void results_displayinfo(t_patcherbrowser *x, long row) {
    browser_state *s = x->s;
    if (row == -1) {
        if (s->details) object_attr_setsym(s->details, S_("text"), S_(""));
        return;
    }
    if (auto makedetails =
            owner_fn<void (*)(object *, t_dictionary *, const char **, char *)>(s->owner, "makedetails")) {
        const char *text = nullptr;
        char mustfree = 0;
        makedetails(s->owner, result_at(s, row), &text, &mustfree);
        if (s->details) {
            // Emptied first because the text is then put in front of whatever the box holds;
            // without this the previous row's details would remain below it.
            object_attr_setsym(s->details, S_("text"), S_(""));
            if (text) object_method(s->details, S_("prepend2"), const_cast<char *>(text));
        }
        // The owner says through mustfree whether the text is a block to release. This has to wait
        // until the box has been given the text.
        if (mustfree && text) sysmem_freeptr(const_cast<char *>(text));
    }
    // The attribute says the owner wants an image and the message check says it can deliver one.
    // Both are needed, since the function is called below without a null test.
    if (owner_long(s->owner, "detailsimage") && answers(s->owner, "getdetailsimage")) {
        object *surface = nullptr;
        owner_fn<void (*)(object *, t_dictionary *, object **)>(s->owner, "getdetailsimage")(
            s->owner, result_at(s, row), &surface);
        if (s->picture) {
            if (surface)
                object_method(s->picture, S_("surfacebuffer"), surface);
            else
                object_method(s->picture, S_("clearsurfacebuffer"));
        }
        // The owner hands over a reference of its own; the picture box takes
        // one for itself.
        if (surface) jgraphics_surface_destroy(reinterpret_cast<t_jsurface *>(surface));
    }
}

// Reached when the selection in the results box changes. A negative row still updates the details,
// but nothing is previewed.
void results_itemselected(t_patcherbrowser *x, long row) {
    browser_state *s = x->s;
    results_displayinfo(x, row);
    if (row >= 0 && owner_long(s->owner, "isautopreviewing") && s->results)
        object_method(s->results, S_("autopreview"), reinterpret_cast<void *>(row));
}

// The tab list is a "results" box with the same controller, so the asking box has to be told
// apart: tabs have no preview, whatever the owner says about its results.
void results_canpreview(t_patcherbrowser *x, object *box, char *out) {
    if (!out) return;
    *out = box && box == x->s->filtertab_list ? 0 : static_cast<char>(owner_long(x->s->owner, "canpreview"));
}

// Switching on passes the row's file name, the view and the row to the owner's "resume"; switching
// off calls "pause" without looking at the row.
void results_setpreviewstate(t_patcherbrowser *x, object *view, long row, long on) {
    browser_state *s = x->s;
    if (!on) {
        if (auto pause = owner_fn<void (*)(object *, long)>(s->owner, "pause")) pause(s->owner, 0);
        return;
    }
    if (auto resume = owner_fn<void (*)(object *, symbol *, object *, long)>(s->owner, "resume")) {
        symbol *file = result_sym(result_at(s, row), "filename");
        resume(s->owner, file ? file : S_(""), view, row);
    }
}

void results_rowfilename(t_patcherbrowser *x, long row, const char **out) {
    if (!out) return;
    const char *file = result_filename(x->s, row);
    *out = file ? file : "";
}

// Adds the row's "metadata" dictionary, if it has one, to the caller's dictionary. A row without
// metadata leaves the caller's dictionary untouched.
void results_addmetadata(t_patcherbrowser *x, long row, t_dictionary *into) {
    t_dictionary *result = result_at(x->s, row);
    object *meta = nullptr;
    if (!result || !into || dictionary_getdictionary(result, S_("metadata"), &meta) != 0 || !meta) return;
    dictionary_copyunique(into, reinterpret_cast<t_dictionary *>(meta));
}

// Both results are cleared first, so an owner without context menus gives an empty one. The number
// of the item chosen comes back through results_contextmenu.
void results_getcontextmenu(t_patcherbrowser *x, long row, long *count, symbol ***items) {
    if (count) *count = 0;
    if (items) *items = nullptr;
    if (auto get = owner_fn<void (*)(object *, object *, long, long *, symbol ***)>(x->s->owner, "getcontextmenu"))
        get(x->s->owner, &x->ob, row, count, items);
}

void results_contextmenu(t_patcherbrowser *x, long row, long item) {
    if (auto menu = owner_fn<void (*)(object *, object *, long, long)>(x->s->owner, "contextmenu"))
        menu(x->s->owner, &x->ob, row, item);
}

// --- Filter-tab list answers -------------------------------------------------------------------

void filtertab_count(t_patcherbrowser *x, long *count) {
    if (count) *count = tab_count(x->s);
}

// The height is the owner's to decide for the tabs, while the results rows use a fixed 22.
void filtertab_getrowheight(t_patcherbrowser *x, long *height) {
    if (height) *height = owner_long(x->s->owner, "rowheight");
}

// The selected row shows its sub-entry after the label: tab "Sounds" with sub-entry "Drums" reads
// "Sounds Drums". Sub-entry 0 adds nothing, so the plain label stands for the first one. Other
// rows show just their label.
void filtertab_getitem(t_patcherbrowser *x, long row, long selected, const char **text, const char **, const char **,
                       char *mustfree) {
    browser_state *s = x->s;
    if (mustfree) *mustfree = 0;
    if (!text) return;
    t_dictionary *tab = tab_at(s, row);
    symbol *label = result_sym(tab, "label");
    *text = label ? label->name : "";
    long sc = 0;
    atom *sv = nullptr;
    if (selected && s->shown_subentry != 0 && tab && dictionary_getatoms(tab, S_("subcategories"), &sc, &sv) == 0 &&
        s->shown_subentry < sc && atom_gettype(sv + s->shown_subentry) == ATOM_SYM) {
        const std::string both = std::string(*text) + " " + atom_getsym(sv + s->shown_subentry)->name;
        // The joined text is a local string that ends with this block, so it is copied out with
        // its terminator: 12 characters take 13 bytes. mustfree then tells the box to release the
        // block, while a plain label belongs to its symbol and is not freed.
        char *block = sysmem_newptr(static_cast<long>(both.size() + 1));
        std::memcpy(block, both.c_str(), both.size() + 1);
        *text = block;
        if (mustfree) *mustfree = 1;
    }
}

// In the tab list the selection shows in the text colour, with no border and a background shared
// by all rows.
void filtertab_itemcolors(t_patcherbrowser *, long, long selected, t_jrgba *bg, t_jrgba *border, t_jrgba *text) {
    themecolour(selected ? "toolbar_active_unique" : "patcherbrowser_results_textcolor", text);
    themecolour("browser_background", bg);
    if (border) *border = t_jrgba{0, 0, 0, 0};
}

// Answers the list's message without doing anything: tabs react to selection, not to a double
// click.
void filtertab_itemdblclick(t_patcherbrowser *, long) {}

// The count is zeroed before the owner is asked, so an owner without sub-menus reports none.
void filtertab_itemsubmenucount(t_patcherbrowser *x, long row, long *count) {
    if (count) *count = 0;
    if (auto sub = owner_fn<void (*)(object *, long, long *)>(x->s->owner, "submenucount"))
        sub(x->s->owner, row, count);
}

// --- Grid size ---------------------------------------------------------------------------------

void setgridsize(t_patcherbrowser *x, double size) {
    // Applies to the grid alone. The size maps to pixels with fractions cut off: 0 gives 10, 0.5
    // gives 110 and 1 gives 210.
    browser_state *s = x->s;
    if (s->listview || !s->results) return;
    object_attr_setlong(s->results, S_("itemsize"), static_cast<t_atom_long>(size * 200 + 10));
}

// --- Drags -------------------------------------------------------------------------------------

void dragger_getname(t_browserdragger *x, symbol **out) {
    if (out) *out = x->name;
}

// Makes the drag source for one row and records the drag among the recent ones. The caller gets
// the source and has to free it or pass it on.
object *browserdragger_new(t_patcherbrowser *x, long row, symbol *filename, symbol *displayname, symbol *kind) {
    browser_state *s = x->s;
    auto *d = static_cast<t_browserdragger *>(object_alloc(g_dragger_class));
    if (!d) return nullptr;
    d->browser = &x->ob;
    d->row = row;
    d->filename = filename ? filename : S_("");
    d->dragrole = kind;
    symbol *name = nullptr;
    // The owner may give the dragged thing a name of its own; the file name stands in if it gives
    // none.
    if (auto getname = owner_fn<void (*)(object *, object *, long, symbol *, symbol **)>(s->owner, "getname"))
        getname(s->owner, &x->ob, row, d->filename, &name);
    d->name = name ? name : d->filename;
    // Recent drags are filed under the file name, unless the owner asks for display names and this
    // row has one.
    symbol *key = owner_long(s->owner, "filterdisplayname") && displayname ? displayname : d->filename;
    char *cmd = const_cast<char *>(s->command ? s->command->name : "");
    char *ns = const_cast<char *>(s->classnamespace ? s->classnamespace->name : "");
    // Recorded when the source is made, so a double click, which builds the same source, counts as
    // a recent drag too.
    categoryowner_addrecentdrag(&cmd, &ns, key, d->name, kind);
    return &d->ob;
}

// Null when the row has no result or no "kind", since the kind becomes the drag role. Shared by
// real drags and by double clicks.
object *drag_source_for(t_patcherbrowser *x, long row) {
    t_dictionary *result = result_at(x->s, row);
    symbol *kind = result_sym(result, "kind");
    if (!result || !kind) return nullptr;
    return browserdragger_new(x, row, result_sym(result, "filename"), result_sym(result, "displayname"), kind);
}

void results_getdrag(t_patcherbrowser *x, long row, object **out) {
    if (out) *out = drag_source_for(x, row);
}

// Inserts the row by running it as a drag: the same source is built, then the target patcher is
// told to insert it. With no target view nothing is inserted, but the source is still freed.
void results_itemdblclick(t_patcherbrowser *x, long row) {
    browser_state *s = x->s;
    object *source = drag_source_for(x, row);
    if (!source) return;
    t_jdrag *drag = jdrag_new();
    jdrag_addsource(drag, source);
    object *patcher = s->target_view ? patcherview_get_patcher(s->target_view) : nullptr;
    if (patcher) object_method(patcher, S_("insertdrag"), drag, s->target_view);
    // The drag does not own its source.
    object_free(source);
}

// --- Layout ----------------------------------------------------------------------------------

void layout(t_patcherbrowser *x, double width, double height) {
    // Places the boxes for a given size. It is run with a guessed size in createwindow, again with
    // the real size in openview, and whenever the window view's rectangle changes.
    browser_state *s = x->s;
    object *owner = s->owner;
    browser_rect band_after;
    const bool has_band = answers(owner, "option_layout");
    // The owner's option band has to be placed before the layout is computed, because the lists
    // start below it. So the header height is worked out here in advance and must agree with the
    // 0, 25 or 52 that patcherbrowser_compute_layout arrives at.
    const double header_guess = owner_long(owner, "noheader") ? 0 : width > 150 ? 25 : 52;
    if (has_band) {
        // With a header of 25 the band is offered at y 54 if there is a grid/list switch above it,
        // else at y 30. The owner may change the rectangle, and what it leaves there is used.
        browser_rect band{0, header_guess + (s->hasviewcontrol ? 29 : 5), width, 28};
        owner_fn<void (*)(object *, object *, object *, object *, browser_rect *)>(owner, "option_layout")(
            owner, &x->ob, s->window_patcher, s->window_view, &band);
        band_after = band;
    }
    const browser_layout l = patcherbrowser_compute_layout(
        width, height, owner_long(owner, "noheader") != 0, s->hasviewcontrol, s->listview != 0,
        s->filtertab_list != nullptr, owner_long(owner, "detailsheight"), owner_long(owner, "detailsimage") != 0,
        has_band ? &band_after : nullptr);
    if (!owner_long(owner, "noheader")) {
        set_rect(s->title, l.title);
        set_rect(s->search, l.search);
        if (s->title) {
            symbol *label = owner_sym(owner, "label");
            categoryowner_set_comment_text(s->title, label ? label->name : "");
        }
    }
    // An owner with a "layout" message places the rest itself, starting 15 below the header; the
    // lists, details and view switch are then left alone.
    if (answers(owner, "layout")) {
        browser_rect r{0, l.header + 15, width, height - 40};
        owner_fn<void (*)(object *, object *, browser_rect *)>(owner, "layout")(owner, s->window_view, &r);
        return;
    }
    if (s->filtertab_list) {
        // The left half goes either to the tab list or to whatever the owner puts there through
        // "filtertab_layout".
        set_rect(s->filtertab_list, l.filtertabs);
    } else if (answers(owner, "filtertab_layout")) {
        browser_rect r = l.filtertabs;
        owner_fn<void (*)(object *, object *, object *, object *, browser_rect *)>(owner, "filtertab_layout")(
            owner, &x->ob, s->window_patcher, s->window_view, &r);
    }
    set_rect(s->results, l.results);
    set_rect(s->details, l.details);
    set_rect(s->picture, l.picture);
    set_rect(s->line, l.separator);
    if (s->hasviewcontrol) {
        // Under the band, shown in the grid view only (the list area below
        // it already leaves it room).
        browser_rect menu{0, l.top - (s->listview ? 0 : 28), width, 28};
        // The label and click area are passed by address so the call can fill them in. The last
        // argument shows them in the grid view and not in the list view.
        categoryowner_layout_categorymenu(owner, &x->ob, s->window_patcher, menu, &s->catmenu_label,
                                          &s->catmenu_click, s->listview ? 0 : 1);
        // Comes after the call above, since a hidden label is skipped when the text is set.
        updatecategorymenu(s);
        // The switch starts 6 below the header and is 24 high. That ends at header + 30, where the
        // area below begins.
        const view_control_layout v = patcherbrowser_compute_viewcontrol(l.header + 6, width);
        set_rect(s->grid_label, v.grid_label_rect);
        set_rect(s->list_label, v.list_label_rect);
        set_rect(s->grid_icon, v.grid_icon);
        set_rect(s->list_icon, v.list_icon);
        set_rect(s->grid_click, v.grid_click);
        set_rect(s->list_click, v.list_click);
        for (auto [box, text] : {std::pair{s->grid_label, v.grid_label}, std::pair{s->list_label, v.list_label}}) {
            if (!box) continue;
            categoryowner_set_comment_text(box, gensym_tr(text)->name);
            object_attr_setlong(box, S_("hidden"), v.labels_shown ? 0 : 1);
        }
    }
}

// --- Window ----------------------------------------------------------------------------------

bool box_class_exists(const char *name) { return class_findbyname(S_("box"), S_(name), nullptr) != nullptr; }

// Null when the class is not registered, so callers test the box before using it. The text is
// passed as an argument and not as the format, so percent signs in a font name or description are
// taken literally.
object *make_box(object *patcher, const char *cls, const std::string &text) {
    if (!patcher || !box_class_exists(cls)) return nullptr;
    return newobject_sprintf(patcher, "@qorclass %s %s", cls, text.c_str());
}

// Makes the results box in the class the owner names, and the tab list if one is wanted.
// setviewcontrol calls it again after deleting the old boxes, so it must set everything that
// depends on the class.
void constructresults(t_patcherbrowser *x) {
    browser_state *s = x->s;
    symbol *cls = owner_sym(s->owner, "results_classname");
    if (!cls || cls == S_("")) cls = S_("results");
    // Settled before the tab list is considered below, which depends on it.
    s->listview = cls == S_("results") ? 1 : 0;
    // The boxes find the browser that made them through this name.
    S_("__patcherbrowser__")->binding = &x->ob;
    symbol *kind = owner_sym(s->owner, "kind");
    // The list or grid is painted over the browser's own background.
    t_jrgba bg;
    themecolour("browser_background", &bg);
    char text[768];
    snprintf_zero(text, sizeof(text),
                  "@controllername __patcherbrowser__ @kind %s @fontsize 11 @fontname %s @patching_rect 10 10 10 10 "
                  "@multiselect %ld @bgcolor %.2f %.2f %.2f %.2f",
                  kind && kind != S_("") ? kind->name : "none", mayquote(systemfontname()),
                  owner_long(s->owner, "multiselect"), bg.red, bg.green, bg.blue, bg.alpha);
    s->results = make_box(s->window_patcher, cls->name, text);
    if (s->results) {
        if (auto customize = owner_fn<void (*)(object *, object *)>(s->owner, "results_customize"))
            customize(s->owner, s->results);
        // Attached so that the box's notices, such as "results_refreshed", arrive in
        // browser_notify.
        object_attach_byptr_register(&x->ob, s->results, S_("box"));
        if (has_attr(s->owner, "previewwidth"))
            object_method(s->results, S_("setpreviewwidth"),
                          reinterpret_cast<void *>(owner_long(s->owner, "previewwidth")));
    }
    // The tab list is a second "results" box with the same controller. Its prefix makes its
    // questions arrive as "filtertab_count", "filtertab_getitem" and so on, instead of the
    // "results_" ones.
    if (s->listview && !answers(s->owner, "filtertab_layout"))
        s->filtertab_list = make_box(s->window_patcher, "results",
                                     "@controllername __patcherbrowser__ @fontsize 11 @patching_rect 10 10 10 10 "
                                     "@prefix filtertab");
}

void constructpatcher(t_patcherbrowser *x) {
    browser_state *s = x->s;
    // An owner may keep its patcher from one browser to the next. Such a patcher is used as it is,
    // and browser_free leaves it alive for the next time.
    if (owner_long(s->owner, "retainpatcher") && has_attr(s->owner, "patcher")) {
        object *retained = nullptr;
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(s->owner, S_("patcher"), &ac, &av) == 0 && ac > 0 && atom_gettype(av) == ATOM_OBJ)
            retained = atom_getobj(av);
        // The attribute value comes in an array that belongs to the caller, so it is freed whether
        // or not it held a patcher.
        if (av) sysmem_freeptr(av);
        if (retained) {
            s->window_patcher = retained;
            return;
        }
    }
    s->window_patcher = static_cast<object *>(object_new_typed(S_("nobox"), S_("jpatcher"), 0, nullptr));
    if (!s->window_patcher) return;
    object_attr_setlong(s->window_patcher, S_("locked"), 1);
    // Attached so that browser_notify hears when the patcher is freed and can drop its pointers to
    // the boxes inside.
    object_attach_byptr_register(&x->ob, s->window_patcher, S_("nobox"));
}

// The boxes start outside the visible area at -100, -100 and are placed by layout. With the
// browser as listener, clicks on the two click areas come in as "clickscreen_mousedown".
void constructviewcontrol(t_patcherbrowser *x) {
    browser_state *s = x->s;
    object *p = s->window_patcher;
    for (object **click : {&s->grid_click, &s->list_click}) {
        *click = make_box(p, "clickscreen", "@patching_rect -100 -100 1 1");
        if (*click) object_attr_setobj(*click, S_("listener"), &x->ob);
    }
    s->grid_label = make_box(p, "comment", "@patching_rect -100 -100 1 1 @fontsize 11");
    s->list_label = make_box(p, "comment", "@patching_rect -100 -100 1 1 @fontsize 11");
    s->grid_icon = make_box(p, "svgcolor", "@patching_rect -100 -100 1 1 @filename viewbygrid.svg @draggable 0 "
                                           "@togglemode 1");
    s->list_icon = make_box(p, "svgcolor", "@patching_rect -100 -100 1 1 @filename viewbylist.svg @draggable 0 "
                                           "@togglemode 1");
}

// Reads the view from the owner's class name by the same rule as constructresults, and sets the
// two icons to opposite states so that one of them is lit.
void updateviewcontrol(browser_state *s) {
    symbol *cls = owner_sym(s->owner, "results_classname");
    s->listview = !cls || cls == S_("") || cls == S_("results") ? 1 : 0;
    if (s->grid_icon) object_method(s->grid_icon, S_("int"), reinterpret_cast<void *>(s->listview ? 0 : 1));
    if (s->list_icon) object_method(s->list_icon, S_("int"), reinterpret_cast<void *>(s->listview ? 1 : 0));
}

// Search field and title are made for every owner. An owner with "createobjects" makes the rest
// itself; the details, results and switch pointers then stay null and layout passes over them.
void constructobjects(t_patcherbrowser *x) {
    browser_state *s = x->s;
    object *p = s->window_patcher;
    symbol *desc = owner_sym(s->owner, "description");
    std::string search = "@patching_rect -100 -100 1 1 @fontsize 12 @emptytext Filter";
    if (desc && desc != S_("")) search += std::string(" @searchtype ") + desc->name;
    s->search = make_box(p, "searchentry", search);
    if (s->search) object_attach_byptr_register(&x->ob, s->search, S_("box"));
    s->title = make_box(p, "comment", "@patching_rect -100 -100 1 1 @fontsize 14 @fontface 1");
    if (auto create = owner_fn<void (*)(object *, object *, object *, symbol *)>(s->owner, "createobjects")) {
        create(s->owner, p, s->target_view, s->classnamespace);
        return;
    }
    s->details = make_box(p, "markup",
                          std::string("@fontsize 11 @border 8 @fontname ") + mayquote(systemfontname()) +
                              " @noviewport 1 @patching_rect 10 10 10 10 @bgcolor 0 0 0 0");
    if (s->details) {
        jcolor_linkcolor(s->details, S_("qorwindow_posttext"), S_("textcolor"));
        // A link clicked in the details text comes back to the browser as "detailsaction".
        object_attr_setobj(s->details, S_("listener"), &x->ob);
        object_attr_setsym(s->details, S_("listenermessage"), S_("detailsaction"));
    }
    s->picture = make_box(p, "fpic", "@autofit 1 @patching_rect -100 -100 1 1");
    constructresults(x);
    s->line = make_box(p, "tarv.line", "@patching_rect -100 -100 1 1");
    s->hasviewcontrol = owner_long(s->owner, "hasviewcontrol") != 0;
    if (s->hasviewcontrol) constructviewcontrol(x);
}

void browser_free(t_patcherbrowser *x);
void set_click_screen(t_patcherbrowser *x, bool on);

// The window: a view of the browser's patcher in a pop-up panel beside the
// target view (only where the toolkit runs and there is a target view).
void openview(t_patcherbrowser *x) {
    browser_state *s = x->s;
    if (!s->target_view || !s->window_patcher) return;
    // The options describe the frame to the view. They are read while the view is made and freed
    // right after.
    t_dictionary *options = dictionary_new();
    dictionary_appendlong(options, S_("followownerview"), 1);
    atom border[4];
    for (int i = 0; i < 3; ++i) atom_setfloat(border + i, 0.85);
    atom_setfloat(border + 3, 1.0);
    dictionary_appendatoms(options, S_("bordercolor"), 4, border);
    dictionary_appendlong(options, S_("borderthickness"), 0);
    dictionary_appendlong(options, S_("bordercornersize"), 0);
    dictionary_appendlong(options, S_("candragbackground"), 0);
    dictionary_appendlong(options, S_("toolbaroffset"), 0);
    dictionary_appendlong(options, S_("animationtime"), 350);
    dictionary_appendlong(options, S_("animationgrowpos"), 0);
    dictionary_appendlong(options, S_("positioninsidetoolbar"), 1);
    dictionary_appendsym(options, S_("toolbarcmd"), s->command ? s->command : S_("???"));
    // Entered as a reference, because the dictionary is freed below while the target view has to
    // live on.
    dictionary_appendobject_flags(options, S_("ownerview"), s->target_view, DICTIONARY_FLAG_REFERENCE);
    const browserbar_calls &bar = patcherbrowser_barcalls();
    // Read here once for the browser's whole life. patcherbrowser_show opens the bar, where that
    // is wanted, before it makes the browser, so the answer is already right.
    s->inbar = bar.isopen && bar.isopen(s->target_view);
    if (!s->inbar && answers(s->owner, "animationended"))
        dictionary_appendobject_flags(options, S_("animationlistener"), s->owner, DICTIONARY_FLAG_REFERENCE);
    atom args[3];
    atom_setobj(args, s->window_patcher);
    atom_setsym(args + 1, S_(s->inbar ? "browserbarholder" : "jpopupholder"));
    atom_setobj(args + 2, options);
    s->window_view = static_cast<object *>(object_new_typed(S_("nobox"), S_("patcherview"), 3, args));
    // Freed before the view is tested, so the options do not leak when the view cannot be made.
    object_free(reinterpret_cast<object *>(options));
    if (!s->window_view) return;
    // Its focus changes light the title.
    object_attach_byptr_register(&x->ob, s->window_view, S_("nobox"));
    // A pop-up shrunk out of a drag's way goes when the drag's button is up.
    if (!s->inbar) object_method(s->window_view, S_("addmouselistener"), &x->ob);
    // The real view may differ from the size guessed in createwindow, so the boxes are laid out
    // again before the window is shown.
    t_rect r{};
    if (patcherview_get_rect(s->window_view, &r) == 0) layout(x, r.width, r.height);
    object_method(s->window_view, S_("vis"));
}

// Builds the browser in a fixed order: patcher, boxes, first layout, window, tabs, query. Without
// a target view the boxes and the query are still made, but no window opens.
void createwindow(t_patcherbrowser *x) {
    browser_state *s = x->s;
    t_rect view{0, 0, 300, 570};
    if (s->target_view) patcherview_get_rect(s->target_view, &view);
    // Leaves 35 above and below within the target view: a view 570 high gives a pop-up 500 high.
    const browser_rect start{view.x, view.y + 35, 300, view.height - 70};
    object_method(browsermodel_get(), S_("basequery"), s->owner);
    constructpatcher(x);
    constructobjects(x);
    layout(x, start.w, start.h);
    if (s->window_patcher) {
        const double defrect[4] = {start.x, start.y, start.w, start.h};
        object_attr_setdouble_array(s->window_patcher, S_("defrect"), 4, defrect);
    }
    openview(x);
    // The tabs have to be there before initquery, which looks up the saved category among their
    // labels.
    initfiltertabs(s);
    initquery(x);
    // Without a tab list there is no selection report to start the query, so it is sent here.
    if (!has_filtertab_list(s)) sendquery(x);
    // The old browser is freed once the new window is up. The controller still names it as current
    // at this point; its browser_free clears that entry, and patcherbrowser_show fills in the new
    // browser after createwindow returns.
    if (s->previous) {
        object *previous = s->previous;
        s->previous = nullptr;
        object_free(previous);
    }
    // Added after the old browser is gone: both serve views in the same window, and the old one's
    // free removes the click screen there. In the other order the new screen would be lost.
    if (s->window_view) set_click_screen(x, true);
}

// Switches between the grid (0) and the list (1): the results boxes are made
// again, and the rows selected before come back once the new results arrive.
void setviewcontrol(t_patcherbrowser *x, long list) {
    browser_state *s = x->s;
    // The owner is told first, because updateviewcontrol and constructresults both read the class
    // name back from it.
    if (has_attr(s->owner, "results_classname"))
        object_attr_setsym(s->owner, S_("results_classname"), S_(list ? "results" : "photogrid"));
    if (list)
        if (auto close = owner_fn<void (*)(object *)>(s->owner, "close")) close(s->owner);
    updateviewcontrol(s);
    s->saved_selection.clear();
    s->has_saved_selection = false;
    // The selection is read before its box is deleted; it goes into the new box when
    // "results_refreshed" arrives.
    if (s->results) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(s->results, S_("selected"), &ac, &av) == 0) {
            for (long i = 0; i < ac; ++i) s->saved_selection.push_back(static_cast<long>(atom_getlong(av + i)));
            s->has_saved_selection = true;
        }
        if (av) sysmem_freeptr(av);
    }
    for (object **box : {&s->results, &s->filtertab_list}) {
        if (!*box) continue;
        // Detached before the deletion, so that the browser gets no notice from a box it is
        // removing itself.
        object_detach_byptr(&x->ob, *box);
        if (s->window_patcher) jpatcher_deleteobj(s->window_patcher, reinterpret_cast<t_jbox *>(*box));
        *box = nullptr;
    }
    constructresults(x);
    // Used when there is no window view to measure.
    t_rect r{0, 0, 300, 500};
    if (s->window_view) patcherview_get_rect(s->window_view, &r);
    layout(x, r.width, r.height);
    initfiltertabs(s);
    initquery(x);
    // As in createwindow: with no tab list, nothing else sends the query.
    if (!has_filtertab_list(s)) sendquery(x);
}

// The area is tested for null before each comparison, since a click area that was not made is null
// too and would otherwise match.
void clickscreen_mousedown(t_patcherbrowser *x, object *area, object *, t_pt, long) {
    browser_state *s = x->s;
    if (area && area == s->grid_click)
        setviewcontrol(x, 0);
    else if (area && area == s->list_click)
        setviewcontrol(x, 1);
    else if (area && area == s->catmenu_click)
        categoryowner_categorypopupmenu(s->owner, &x->ob, s->window_view, s->catmenu_label, s->filtertabs,
                                        s->selected);
}

// --- Details links and the documentation ---------------------------------------------------

// A link clicked in the details text: its words go to the owner as a
// message, the first word its selector.
void detailsaction(t_patcherbrowser *x, symbol *, long argc, atom *argv) {
    // The words of a link "open file 3" become the message "open" to the owner with two arguments.
    // An empty link, or one that starts with a number, is ignored.
    if (!x->s || !x->s->owner || argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    typedmess(x->s->owner, atom_getsym(argv), argc - 1, argv + 1);
}

// The search handed to the documentation window ("openquery" from the
// search field): the owner's search words and the text, as a browse link.
// Nothing while the program has no documentation window.
void handoff(t_patcherbrowser *x, symbol *, long, atom *) {
    if (!x->s || !class_findbyname(S_("nobox"), S_("unibrowser"), nullptr)) return;
    symbol *omni = owner_sym(x->s->owner, "omnistring");
    const std::string words = std::string(omni ? omni->name : "") + " " + (x->s->searchtext ? x->s->searchtext->name : "");
    // URL encoding can turn one byte into three characters, so the buffer has three per byte plus
    // the terminator: 10 bytes for 3 characters of text.
    std::string encoded(words.size() * 3 + 1, '\0');
    charset_urlencode_bounded(words.c_str(), encoded.data(), encoded.size());
    atom args[2];
    // Goes through c_str() to cut the string at the terminator; encoded itself still has its full
    // buffer length.
    atom_setsym(args, gensym(("#browse/" + std::string(encoded.c_str())).c_str()));
    atom_setsym(args + 1, S_("file"));
    object_new_typed(S_("nobox"), S_("unibrowser"), 2, args);
}

// --- Notifications ---------------------------------------------------------------------------

void browser_notify(t_patcherbrowser *x, symbol *, symbol *msg, object *sender, void *data) {
    // Receives the notices of what the browser is attached to: its patcher, window view, search
    // field, results box, the target view and the database listener.
    browser_state *s = x->s;
    if (msg == S_("free")) {
        if (sender == s->window_patcher) {
            // The owner closes first, while the pointers are still set. The boxes went with the
            // patcher, so their pointers are cleared and later messages find null.
            if (auto close = owner_fn<void (*)(object *)>(s->owner, "close")) close(s->owner);
            s->window_patcher = nullptr;
            s->window_view = nullptr;
            s->results = s->filtertab_list = s->search = s->title = s->details = s->picture = s->line = nullptr;
        } else if (sender == s->target_view && !s->freeing) {
            // Set to null first, so that browser_free does not touch a view that is going away.
            // After object_free the browser is gone, and nothing may follow but the return.
            s->target_view = nullptr;
            object_free(&x->ob);
        }
        return;
    }
    if (msg == S_("searchtext") && sender == s->search) {
        s->searchtext = data ? static_cast<symbol *>(data) : S_("");
        // An owner with its own "searchtext" handles the search itself; the text is then neither
        // saved nor queried here.
        if (auto own = owner_fn<void (*)(object *, symbol *)>(s->owner, "searchtext")) {
            own(s->owner, s->searchtext);
            return;
        }
        saveselectedtab(s);
        sendquery(x);
        return;
    }
    if (msg == S_("update") && !data) {
        refreshquery(x);
        return;
    }
    // The window view took a new size (the bar's divider dragged, the
    // window resized): its boxes follow. A pop-up shrunk out of a drag's way
    // keeps them, since it goes when the drag ends.
    if (msg == S_("attr_modified") && data && s->window_view && sender == s->window_view && !s->freeing &&
        !s->shrunk) {
        // Other attributes of the view change too; the boxes need moving for "rect" alone.
        if (static_cast<symbol *>(object_method(data, S_("getname"))) == S_("rect")) {
            t_rect r{};
            if (patcherview_get_rect(s->window_view, &r) == 0) layout(x, r.width, r.height);
        }
        return;
    }
    if ((msg == S_("focusgained") || msg == S_("focuslost")) && sender == s->window_view) {
        updatetitle(s);
        return;
    }
    if (msg == S_("openquery") && sender == s->search) {
        // Put off until the notification is over, as it opens another window.
        defer_low(&x->ob, as_method(handoff), nullptr, 0, nullptr);
        return;
    }
    if (msg == S_("results_refreshed") && s->has_saved_selection) {
        if (s->results) {
            std::vector<atom> rows(s->saved_selection.size());
            for (size_t i = 0; i < rows.size(); ++i) atom_setlong(&rows[i], s->saved_selection[i]);
            object_attr_setvalueof(s->results, S_("selected"), static_cast<long>(rows.size()), rows.data());
        }
        // Cleared after one use, so that later refreshes leave the user's selection alone.
        s->saved_selection.clear();
        s->has_saved_selection = false;
    }
}

// --- The pop-up out of the way ---------------------------------------------------------------

// The click screen over the target's window: a click outside a pop-up
// reaches the browser as "clickinscreen".
void set_click_screen(t_patcherbrowser *x, bool on) {
    // Adds or removes the screen once, with s->screened as the memory: calling it twice with the
    // same value does nothing. A browser in the bar has no screen, and without a target view there
    // is nowhere to put one.
    browser_state *s = x->s;
    if (!s || s->inbar || !s->target_view || on == s->screened) return;
    // The screen goes on the root view, so that it covers the whole window even if the target is a
    // view nested in it.
    auto *root = static_cast<object *>(object_method(s->target_view, S_("rootpatcherview")));
    if (!root) root = s->target_view;
    if (on)
        object_method(root, S_("addclickscreen"), &x->ob, nullptr, nullptr, nullptr, nullptr);
    else
        object_method(root, S_("removeclickscreen"));
    s->screened = on;
}

void free_later(t_patcherbrowser *x, symbol *, long, atom *);

// A click outside the pop-up closes it, unless its sub-entry menu is open;
// after the click is over, since the screen that took it goes with it.
void browser_clickinscreen(t_patcherbrowser *x) {
    // submenu_open keeps the browser open while a menu of its own takes the click.
    browser_state *s = x->s;
    if (!s || s->inbar || s->submenu_open || s->freeing) return;
    defer_low(&x->ob, as_method(free_later), nullptr, 0, nullptr);
}

// A drag out of the pop-up takes the screen away, so that the drag reaches
// the patcher under it; the end of the drag puts it back unless the pop-up
// shrank.
void browser_enableclickscreen(t_patcherbrowser *x, long on) {
    if (!x->s) return;
    // Once shrunk, the screen stays away: the pop-up is about to go, and the patcher underneath
    // must stay reachable.
    set_click_screen(x, on && !x->s->shrunk);
}

// A drag became active over the target view: the pop-up shrinks to a width
// of one so the view shows, and goes once the drag is over.
void browser_shrink(t_patcherbrowser *x) {
    // Shrinks the window instead of freeing it, since the drag still runs from its view. The free
    // follows in browser_mouseup when the button comes up.
    browser_state *s = x->s;
    if (!s || s->inbar || s->shrunk || !s->window_view) return;
    t_rect r{};
    if (patcherview_get_rect(s->window_view, &r) == 0) {
        r.width = 1;
        patcherview_set_rect(s->window_view, &r);
    }
    s->shrunk = true;
    set_click_screen(x, false);
}

// The queued half of a free: it runs after the event that asked for it, when no method of the
// browser or its view is still on the stack for that event.
void free_later(t_patcherbrowser *x, symbol *, long, atom *) { object_free(&x->ob); }

// The window view's button came up: a shrunk pop-up frees itself, after
// the view's mouse event is over; otherwise a drag that took the click
// screen away has ended, and it comes back.
void browser_mouseup(t_patcherbrowser *x, object *, double, double, long) {
    if (!x->s || x->s->freeing) return;
    if (x->s->shrunk)
        defer_low(&x->ob, as_method(free_later), nullptr, 0, nullptr);
    else
        set_click_screen(x, true);
}

// Whether the keys go to the pop-up: it is a window of its own here, and
// taking the focus deactivates the view it serves.
bool has_focus(browser_state *s) {
    return s->window_view && zgetfn(s->window_view, S_("hasfocus")) && object_method(s->window_view, S_("hasfocus"));
}

// The target view's call (flags bit 0: shrink, else free) for its pop-up.
void hide_slideouts(object *view, long flags) {
    // Found through the table, as the caller knows just its view. The browser is taken out of the
    // entry first, because freeing it erases that entry. Flags 1 or 3 shrink; 0 or 2 free, unless
    // the pop-up holds the keys.
    auto it = instances().find(view);
    if (it == instances().end()) return;
    t_patcherbrowser *x = it->second;
    if (!x->s || x->s->inbar || x->s->freeing) return;
    if (flags & 1)
        browser_shrink(x);
    else if (!has_focus(x->s))
        object_free(&x->ob);
}

// Passes the text on as if the search field had sent it. The sender has to be s->search, or
// browser_notify would ignore it.
void browser_searchtext(t_patcherbrowser *x, symbol *text) {
    browser_notify(x, S_("searchentry"), S_("searchtext"), x->s->search, text);
}

// Makes a bare browser with an empty search and selection. patcherbrowser_show then fills in view,
// command, namespace, owner and controller, which createwindow relies on.
t_patcherbrowser *browser_new() {
    auto *x = static_cast<t_patcherbrowser *>(object_alloc(g_browser_class));
    if (!x) return nullptr;
    x->s = new browser_state;
    x->s->searchtext = S_("");
    x->s->selected = dictionary_new();
    // Lets the browser hear the database's "update" notices, which lead to refreshquery.
    if (object *listener = interface_qordb_getlistener()) object_attach_byptr_register(&x->ob, listener, S_("nobox"));
    return x;
}

// Undoes what the browser set up, roughly from the outside in. The click screen and listeners come
// off while the views are still known, the owner closes while the patcher still exists, and the
// state goes last. A second call finds no state and returns.
void browser_free(t_patcherbrowser *x) {
    browser_state *s = x->s;
    if (!s) return;
    s->freeing = true;
    forget_instance(x);
    set_click_screen(x, false);
    if (s->window_view) object_method(s->window_view, S_("removemouselistener"), &x->ob);
    if (object *listener = interface_qordb_getlistener()) object_detach_byptr(&x->ob, listener);
    if (s->target_view) object_detach_byptr(&x->ob, s->target_view);
    if (s->window_patcher) {
        // The owner forgets the window that goes away with the browser.
        if (auto close = owner_fn<void (*)(object *)>(s->owner, "close")) close(s->owner);
        object *p = s->window_patcher;
        // Detached and nulled before it is freed, so that the patcher's "free" notice does not
        // come back here.
        object_detach_byptr(&x->ob, p);
        s->window_patcher = nullptr;
        // A patcher the owner wants to retain is left for constructpatcher to pick up next time.
        if (!owner_long(s->owner, "retainpatcher")) object_free(p);
    }
    // The name is shared by all browsers. When one replaces another, it already points to the
    // newer browser and must then be left as it is.
    if (S_("__patcherbrowser__")->binding == &x->ob) S_("__patcherbrowser__")->binding = nullptr;
    if (s->result_list) object_release(reinterpret_cast<object *>(s->result_list));
    s->rows.reset();
    free_dict(s->selected);
    free_dict(s->filtertabs);
    if (s->controller) {
        auto *c = reinterpret_cast<t_patcherbrowsercontroller *>(s->controller);
        // Clears the controller's entry only if it still names this browser; the controller sets
        // it to null itself before some of its frees.
        if (c->s && c->s->current == &x->ob) {
            c->s->current = nullptr;
            c->s->current_command = S_("");
        }
    }
    delete s;
    x->s = nullptr;
}

// --- Controller ------------------------------------------------------------------------------

void controller_forget_view(t_patcherbrowsercontroller *x) {
    if (x->s->view) object_detach_byptr(&x->ob, x->s->view);
    x->s->view = nullptr;
}

// Moves the attachment from the old view to the new one. Passing the same view again does nothing,
// so it is not attached twice.
void controller_follow_view(t_patcherbrowsercontroller *x, object *view) {
    if (view == x->s->view) return;
    controller_forget_view(x);
    x->s->view = view;
    if (view) object_attach_byptr_register(&x->ob, view, S_("nobox"));
}

void controller_free(t_patcherbrowsercontroller *x) {
    if (!x->s) return;
    controller_forget_view(x);
    // Current is nulled before the free, so browser_free leaves the controller alone. The state is
    // deleted afterwards, because browser_free still reads it and the browser still calls its
    // owner, which lives in the state's table.
    if (object *current = x->s->current) {
        x->s->current = nullptr;
        object_free(current);
    }
    delete x->s;
    x->s = nullptr;
}

// The view is going away: the pointer is dropped so that it is not used or detached again later.
void controller_notify(t_patcherbrowsercontroller *x, symbol *, symbol *msg, object *sender, void *) {
    if (msg == S_("free") && sender && sender == x->s->view) {
        x->s->view = nullptr;
        object_detach_byptr(&x->ob, sender);
    }
}

// "box" stands in when there is no view, no patcher or an empty namespace, matching the default in
// patcherbrowser_show.
symbol *view_classnamespace(object *view) {
    object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    symbol *ns = patcher ? object_attr_getsym(patcher, S_("classnamespace")) : nullptr;
    return ns && ns != S_("") ? ns : S_("box");
}

// The bar of the window opened: the browser of the command shown last (or
// of the namespace's last command) goes into it, and its owner may ask for
// a wider bar.
void controller_browserbaropened(t_patcherbrowsercontroller *x, object *view, int *width) {
    controller_state *cs = x->s;
    symbol *ns = view_classnamespace(view);
    // Tries in turn the command shown last, the current one, the last one of this namespace and
    // finally the patcher list, so some command results in the end.
    symbol *command = cs->last_shown;
    if (!command || command == S_("")) command = cs->current_command;
    if (!command || command == S_("")) {
        auto found = last_commands().find(ns);
        command = found != last_commands().end() ? found->second : nullptr;
    }
    if (!command || command == S_("")) command = S_("browser_patcherlist");
    controller_follow_view(x, view);
    // The old browser goes first. If it stayed, asking for its own command again would count as a
    // toggle in patcherbrowser_show and close the bar just opened.
    if (object *current = cs->current) {
        cs->current = nullptr;
        object_free(current);
    }
    patcherbrowser_show(&x->ob, view, ns, command);
    // Asked for after the browser is shown. The width stays as the caller set it if the owner has
    // no "checkbrowserwidth".
    object *owner = cs->owners.find_or_make(command, ns);
    if (owner && width) {
        if (auto check = owner_fn<void (*)(object *, object *, symbol *, int *)>(owner, "checkbrowserwidth"))
            check(owner, view ? patcherview_get_patcher(view) : nullptr, command, width);
    }
}

// Turns off the button's state before the command is forgotten, then frees the browser. last_shown
// is kept on purpose for the next opening.
void controller_browserbarclosed(t_patcherbrowsercontroller *x, object *) {
    controller_state *cs = x->s;
    if (cs->current_command && cs->current_command != S_("")) jmenu_command_setstate(cs->current_command, 0);
    cs->current_command = S_("");
    if (object *current = cs->current) {
        cs->current = nullptr;
        object_free(current);
    }
}

// Gives "" when no browser is shown, unless force is set; then the stored command is returned
// regardless. The result is not null.
symbol *controller_getactivecommand(t_patcherbrowsercontroller *x, long force) {
    return x->s->current || force ? (x->s->current_command ? x->s->current_command : S_("")) : S_("");
}

}  // namespace

// For namespace "box" and command "browser_patcherlist" the key is
// "patcherbrowser_box_browser_patcherlist_selectedtab". A null part is left out, but its
// underscore stays. Changing this form would orphan the entries already saved.
std::string patcherbrowser_saved_tab_key(symbol *classnamespace, symbol *command) {
    std::string key = "patcherbrowser_";
    key += classnamespace ? classnamespace->name : "";
    key += '_';
    key += command ? command->name : "";
    key += "_selectedtab";
    return key;
}

// Drops the table in memory so that it is read from the preferences again.
void patcherbrowser_reload_saved_tabs() {
    free_dict(g_saved_tabs);
    saved_tabs();
}

// Pure arithmetic on the size and the options. With W 300, H 500, a header, no switch, no band, a
// list with tabs and D 100 without image: top is 31, the lists are 500 - 110 - 31 = 359 high, the
// tabs take x 5 to 154, the results start at 150, and the details sit at y 400 below a line at
// 399.
browser_layout patcherbrowser_compute_layout(double W, double H, bool noheader, bool viewcontrol, bool listview,
                                             bool hasfiltertabs, long D, bool image, const browser_rect *band) {
    browser_layout l;
    if (!noheader) {
        l.title = {5, 3, 150, 20};
        // Above 150 the search field shares the title's row; at 150 or less it moves to a row of
        // its own, and the header grows from 25 to 52.
        if (W > 150) {
            l.search = {97, 3, W - 100, 22};
            l.header = 25;
        } else {
            l.search = {5, 30, W - 10, 22};
            l.header = 52;
        }
    }
    // A band sets the top by its own lower edge: y 54 and height 28 give 83. Otherwise the top
    // follows the header, with room for the switch if there is one: 25 + 30 = 55.
    double top = band ? band->y + band->h + 1 : l.header + (viewcontrol ? 30 : 6);
    // The category menu sits under the band in the grid view.
    if (viewcontrol && !listview) top += 28;
    l.top = top;
    // Details take their own height and 10 of space; without details the lists reach to the
    // bottom.
    const double list_h = H - (D > 0 ? D + 10 : 0) - top;
    // Cut to a whole pixel: a width of 301 gives 150, and the results take the remaining 151.
    const double half = static_cast<double>(static_cast<long>(W) / 2);
    l.filtertabs = {5, top, half - 1, list_h};
    l.results = listview && hasfiltertabs ? browser_rect{half, top, W - half, list_h}
                : listview                ? browser_rect{half, top, W - half, list_h}
                                          : browser_rect{0, top, W, list_h};
    if (D > 0) {
        const double d = static_cast<double>(D);
        if (image) {
            // The picture is a square 10 smaller than the details height. With D 100 and W 300 it
            // is 90 wide at x 5, and the text starts at 100 with a width of 195. The lower limits
            // keep the text's offset and width from dropping below their minimum in a tiny window.
            const double side = d - 10, t = std::max(side, 5.0);
            l.picture = {5, H - d + 5, side, side};
            l.details = {10 + t, H - d, std::max(W - (t + 15), 5.0), d};
        } else {
            l.details = {5, H - d, W - 10, d};
            l.picture = {-100, -100, 1, 1};
        }
        l.separator = {5, H - d - 1, W - 10, 1};
    } else {
        // Boxes that are not needed are moved out of sight, so a later layout can bring them back
        // by setting a rectangle.
        l.details = {-100, -100, 10, 10};
        l.picture = {-100, -100, 1, 1};
        l.separator = {-100, -100, 1, 1};
    }
    return l;
}

// Three steps by width, each half of the switch one segment wide. At 300 the segment is 120, so
// the list icon sits at 127 and its click area covers 120 to 240. At 150 the segment is 72 with
// the short labels. Below 120 it is 18, and labels_shown is not set, so layout hides the labels.
view_control_layout patcherbrowser_compute_viewcontrol(double y, double W) {
    view_control_layout v;
    if (W >= 210) {
        v.segment = 120;
        v.grid_label = "View by Preview";
        v.list_label = "View by Name";
        v.labels_shown = true;
    } else if (W >= 120) {
        v.segment = 72;
        v.grid_label = "Preview";
        v.list_label = "Name";
        v.labels_shown = true;
    } else {
        v.segment = 18;
    }
    const double g = v.segment;
    v.grid_label_rect = {22, y, g - 22, 24};
    v.list_label_rect = {22 + g, y, 98, 24};
    v.grid_icon = {7, y + 5, 12, 12};
    v.list_icon = {7 + g, y + 5, 12, 12};
    v.grid_click = {0, y, g, 24};
    v.list_click = {g, y, 120, 24};
    return v;
}

object *patcherbrowsercontroller_new(object *view) {
    // May be called often; the classes are registered the first time and must exist before the
    // allocation below.
    patcherbrowser_initclass();
    auto *x = static_cast<t_patcherbrowsercontroller *>(object_alloc(g_controller_class));
    if (!x) return nullptr;
    x->s = new controller_state;
    x->s->current_command = S_("");
    controller_follow_view(x, view);
    return &x->ob;
}

object *patcherbrowsercontroller_current(object *controller) {
    auto *c = reinterpret_cast<t_patcherbrowsercontroller *>(controller);
    return c && c->s ? c->s->current : nullptr;
}

// Looks an owner up without making one, so null also means that this command has not been shown
// yet.
object *patcherbrowsercontroller_owner(object *controller, symbol *command, symbol *classnamespace) {
    auto *c = reinterpret_cast<t_patcherbrowsercontroller *>(controller);
    return c && c->s ? c->s->owners.find(command, classnamespace) : nullptr;
}

// A snapshot with borrowed pointers: selected and filtertabs are replaced at the next tab choice
// or reload, so they should not be kept. A null or freed browser gives the default values.
browser_view patcherbrowser_state(object *browser) {
    browser_view v;
    auto *x = reinterpret_cast<t_patcherbrowser *>(browser);
    if (!x || !x->s) return v;
    browser_state *s = x->s;
    v.tab = s->current_tab;
    v.subentry = s->shown_subentry;
    v.listview = s->listview;
    v.searchtext = s->searchtext;
    v.selected = s->selected;
    v.filtertabs = s->filtertabs;
    v.owner = s->owner;
    v.window_patcher = s->window_patcher;
    v.results_box = s->results;
    v.filtertab_box = s->filtertab_list;
    v.shrunk = s->shrunk;
    v.title = s->title;
    v.catmenu_label = s->catmenu_label;
    v.catmenu_click = s->catmenu_click;
    return v;
}

}  // namespace qor::content

using namespace qor::content;

// Returns 1 when a new browser was made. It returns 0 when the command's own browser was closed by
// the call, when there is no owner for the command, or when the call came back while the bar was
// being opened.
long patcherbrowser_show(object *controller, object *targetview, symbol *classnamespace, symbol *command) {
    auto *c = reinterpret_cast<t_patcherbrowsercontroller *>(controller);
    if (!c || !c->s || !command) return 0;
    controller_state *cs = c->s;
    if (!classnamespace || classnamespace == gensym("")) classnamespace = gensym("box");
    object *owner = cs->owners.find_or_make(command, classnamespace);
    if (!owner) return 0;
    if (cs->busy) return 0;
    cs->busy = true;
    // Recorded before the bar opens, because controller_browserbaropened picks the command from
    // here.
    cs->last_shown = command;
    last_commands()[classnamespace] = command;
    // Opening the bar runs the command again (through "browserbaropened");
    // the busy flag makes that a no-op, and the browser is made below.
    const browserbar_calls &bar = patcherbrowser_barcalls();
    // The bar is opened if the owner insists on it or if the preference does not ask for pop-ups.
    // The bar functions may be unset, in which case the browser becomes a pop-up.
    const bool popups = preferences_getlong("popupbrowserbar") != 0;
    if ((owner_long(owner, "forcebrowserbar") || !popups) && bar.isopen && bar.setvisible && !bar.isopen(targetview))
        bar.setvisible(targetview, true);
    cs->busy = false;
    // Read after the bar has opened, since opening it frees the browser that was current before.
    object *current = cs->current;
    if (current) {
        auto *b = reinterpret_cast<t_patcherbrowser *>(current);
        if (b->s && b->s->command == command) {
            // The command of the browser shown: a pop-up goes, the bar closes.
            if (b->s->inbar) {
                // Closing the bar can lead to controller_browserbarclosed, which frees the browser
                // itself. The test on the next line frees it here only if that has not happened.
                if (bar.isopen && bar.isopen(targetview)) bar.setvisible(targetview, false);
                if (cs->current == current) object_free(current);
            } else {
                object_free(current);
            }
            return 0;
        }
    }
    t_patcherbrowser *x = browser_new();
    if (!x) return 0;
    browser_state *s = x->s;
    s->target_view = targetview;
    if (targetview) {
        // Attached so that the browser is told when the view is freed. The table entry replaces
        // that of an older browser on the same view.
        object_attach_byptr_register(&x->ob, targetview, gensym("nobox"));
        instances()[targetview] = x;
    }
    s->command = command;
    s->classnamespace = classnamespace;
    s->owner = owner;
    s->controller = controller;
    // Another command's browser is not freed yet: createwindow does so once the new one stands.
    s->previous = current;
    createwindow(x);
    // Set after createwindow, because freeing the previous browser in there resets both the
    // current browser and the command.
    cs->current = &x->ob;
    cs->current_command = command;
    jmenu_command_setstate(command, 1);
    return 1;
}

bool qor::content::patcherbrowser_inbar(object *browser) {
    auto *x = reinterpret_cast<t_patcherbrowser *>(browser);
    return x && x->s && x->s->inbar;
}

symbol *qor::content::patcherbrowser_command(object *browser) {
    auto *x = reinterpret_cast<t_patcherbrowser *>(browser);
    return x && x->s ? x->s->command : nullptr;
}

// One table for the whole program, empty until the window frame fills it in; callers test an entry
// before its first use.
browserbar_calls &qor::content::patcherbrowser_barcalls() {
    static browserbar_calls calls;
    return calls;
}

namespace {
// Made by name (the window frame makes its controller so) with the frame's
// active view as the first atom.
object *controller_new_typed(symbol *, long argc, atom *argv) {
    // A missing or wrong first atom gives a controller without a view; it gets one when the bar
    // opens.
    object *view = argc > 0 && argv && atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    return patcherbrowsercontroller_new(view);
}
}  // namespace

extern "C" void patcherbrowser_initclass(void) {
    // The classes are registered once; repeated calls return here.
    if (g_browser_class) return;
    // Has no constructor by name: browsers are made through browser_new, which patcherbrowser_show
    // then completes.
    qorclass *c = class_new("patcherbrowser", nullptr, as_method(browser_free), sizeof(t_patcherbrowser), nullptr, 0,
                            0);
    struct row {
        method m;
        const char *name;
    };
    // The names are what the boxes, the query model and the views send, so renaming one here
    // breaks its sender silently. as_method drops the C++ types, so the parameters must match what
    // the sender passes.
    const row direct[] = {
        {as_method(browser_notify), "notify"},
        {as_method(displayresults), "displayresults"},
        {as_method(displayrows), "displayrows"},
        {as_method(results_getrowheight), "results_getrowheight"},
        {as_method(results_itemdblclick), "results_itemdblclick"},
        {as_method(results_getitem), "results_getitem"},
        {as_method(getnthresult), "getnthresult"},
        {as_method(results_count), "results_count"},
        {as_method(results_itemcolors), "results_itemcolors"},
        {as_method(results_itemselected), "results_itemselected"},
        {as_method(results_getdrag), "results_getdrag"},
        {as_method(results_displayinfo), "results_displayinfo"},
        {as_method(results_canpreview), "results_canpreview"},
        {as_method(results_setpreviewstate), "results_setpreviewstate"},
        {as_method(results_rowfilename), "results_rowfilename"},
        {as_method(results_addmetadata), "results_addmetadata"},
        {as_method(results_contextmenu), "results_contextmenu"},
        {as_method(results_getcontextmenu), "results_getcontextmenu"},
        {as_method(filtertab_getrowheight), "filtertab_getrowheight"},
        {as_method(filtertab_itemdblclick), "filtertab_itemdblclick"},
        {as_method(filtertab_getitem), "filtertab_getitem"},
        {as_method(filtertab_count), "filtertab_count"},
        {as_method(filtertab_itemcolors), "filtertab_itemcolors"},
        {as_method(filtertab_itemselected), "filtertab_itemselected"},
        {as_method(filtertab_itemsubmenucount), "filtertab_itemsubmenucount"},
        {as_method(setgridsize), "setgridsize"},
        {as_method(initquery), "initquery"},
        {as_method(sendquery), "sendquery"},
        {as_method(updatefiltertabs), "updatefiltertabs"},
        {as_method(browser_searchtext), "searchtext"},
        {as_method(clickscreen_mousedown), "clickscreen_mousedown"},
        {as_method(setviewcontrol), "setviewcontrol"},
        {as_method(browser_shrink), "shrink"},
        {as_method(browser_mouseup), "mouseup"},
        {as_method(browser_clickinscreen), "clickinscreen"},
        {as_method(browser_enableclickscreen), "enableclickscreen"},
    };
    // Registered apart from the table because a link's words arrive as a counted atom list, not as
    // fixed arguments.
    class_addmethod(c, as_method(detailsaction), "detailsaction", ARG_ATOMS, 0);
    for (const row &r : direct) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_browser_class = c;
    // Published through a symbol, so that a target view can call hide_slideouts without linking to
    // this code.
    gensym("patcherbrowser_hideslideouts")->binding = reinterpret_cast<void *>(&hide_slideouts);

    qorclass *k = class_new("patcherbrowsercontroller", as_method(controller_new_typed), as_method(controller_free),
                            sizeof(t_patcherbrowsercontroller), nullptr, ARG_ATOMS, 0);
    class_addmethod(k, as_method(controller_getactivecommand), "getactivecommand", ARG_DIRECT, 0);
    class_addmethod(k, as_method(controller_browserbaropened), "browserbaropened", ARG_DIRECT, 0);
    class_addmethod(k, as_method(controller_browserbarclosed), "browserbarclosed", ARG_DIRECT, 0);
    class_addmethod(k, as_method(controller_notify), "notify", ARG_DIRECT, 0);
    class_register(gensym("nobox"), k);
    g_controller_class = k;

    qorclass *d = class_new("browserdragger", nullptr, nullptr, sizeof(t_browserdragger), nullptr, 0, 0);
    class_addmethod(d, as_method(dragger_getname), "getname", ARG_DIRECT, 0);
    // Readable as an attribute, so the receiver of a drag can ask for its role without knowing the
    // struct.
    class_addattr(d, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_browserdragger, dragrole)));
    class_register(gensym("nobox"), d);
    g_dragger_class = d;

    // Loads the saved tabs now, so the first browser already finds them in memory.
    saved_tabs();
}
