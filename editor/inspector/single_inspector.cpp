// The single-object inspector window ("singleinspector"): the window of an
// inspector on one fixed object (the preferences, the object defaults, the
// interface colours), with the view tab above the list or a list of
// categories at its side. One window per object; the window's rectangle is
// remembered per object for the rest of the run.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/fonts/font_panel.h"
#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "qor/qor_preferences.h"

namespace qor::editor::inspector {

using qor::kernel::as_method;

namespace {

// Builds and runs the window that holds an inspector for one client object. singleinspector_new
// returns the client's existing window or has make build the patcher, the inspector, the selector
// and the view, then bring back the state kept on the client. After that si_notify hears tab
// changes, client font changes, resizes and freed parts, while clicks in the side list arrive
// through si_results_itemselected; both selectors end in show_category. Pointers to parts can
// become null during the window's life, so methods test them first. The windows map leads from
// client to window, and rects outlives the windows.
struct t_singleinspector {
    object ob;
    object *client;
    object *patcher;
    object *view;
    object *inspector;
    object *selector;  // the tab, or the category list
    object *line;
    // The name last given to show_category or read from a saved state. It is stored when the
    // window hides and shown again after a search.
    symbol *category;
    // Owned here and freed in si_free; holds just the client.
    t_objectlist *clientlist;
    double barheight;
    double tabwidth;
    // Gates the showattrs command; while it is zero the command is disabled and does nothing.
    char canshowattrs;
    // Zero means a tab above the list, nonzero a category list at the side that is tabwidth wide.
    // It selects the branch wherever the selector is built, read or set.
    char tabposition;
    symbol *fontname, *fontsize, *fontface;  // the client's font attributes
    // Owned, and kept behind a pointer because the struct is zeroed as raw memory and no
    // constructor runs for its members.
    std::vector<symbol *> *categories;
    // Registers this object under a name of its own; the side list is given that name to find its
    // controller.
    symbol *uniquename;
    // The font panel's client-window attributes.
    symbol *f_name;
    // Zero is not written back to the client; see si_fontinfochanged.
    double f_size;
    t_atom_long f_face;
};

// Stays null until registration has succeeded, which is how singleinspector_initclass knows
// whether its work is done.
qorclass *g_class = nullptr;

// Holds one entry per client, added near the end of make and removed by forget_client. Never
// destroyed, so frees during exit can still reach it.
std::unordered_map<object *, t_singleinspector *> &windows() {
    static auto *t = new std::unordered_map<object *, t_singleinspector *>;
    return *t;
}
// Filled by save_rect and read by make when a window for the same client opens again.
std::unordered_map<object *, std::array<double, 4>> &rects() {
    static auto *t = new std::unordered_map<object *, std::array<double, 4>>;
    return *t;
}

// The one way the methods here reach the list: it gives null both before the inspector exists and
// once inspector_alive denies it, so each caller has a single test to make.
t_jinspector *insp(t_singleinspector *x) {
    auto *i = reinterpret_cast<t_jinspector *>(x->inspector);
    return i && inspector_alive(i) ? i : nullptr;
}

// A selector is stored as its box, but attributes and notifications belong to the object inside.
// When the box holds no separate object, the stored pointer itself is used.
object *selector_object(t_singleinspector *x) {
    if (!x->selector) return nullptr;
    object *o = jbox_get_object(x->selector);
    return o ? o : x->selector;
}

// The interface font's name (systemfontname() is the same name quoted for
// box text).
symbol *sysfont() {
    symbol *n = systemfontsym();
    return n && n->name[0] ? n : S("Arial");
}

// Puts text in quotes for an attribute string, so that a name with spaces stays one value. Quotes
// and backslashes inside get a backslash: a"b becomes "a\"b". Null gives just the two quotes.
std::string quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// Clients are of many classes and the inspector_ messages are optional, so each is asked for
// before it is sent. A null object answers nothing.
bool answers(object *o, const char *message) { return o && zgetfn(o, S(message)); }

// Prefers the window's rectangle and falls back on the view's own. It needs both view and client,
// so callers run it before they clear either pointer.
void save_rect(t_singleinspector *x) {
    if (!x->view || !x->client) return;
    object *w = static_cast<object *>(object_method(x->view, S("getwind")));
    long ac = 0;
    atom *av = nullptr;
    if ((w && object_attr_getvalueof(w, S("rect"), &ac, &av) == 0 && ac >= 4) ||
        (object_attr_getvalueof(x->view, S("rect"), &ac, &av) == 0 && ac >= 4))
        rects()[x->client] = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    if (av) sysmem_freeptr(av);
}

void make_categories(t_singleinspector *x) {
    x->categories->clear();
    if (t_jinspector *i = insp(x))
        for (auto &[name, c] : *i->categories)
            if (name && name->name[0]) x->categories->push_back(name);
    // "All" is sorted in with the rest, not pinned to the top. The order is by byte value: Value,
    // Color and All become All, Color, Value, and capitals come before lower case.
    x->categories->push_back(gensym_tr("All"));
    std::sort(x->categories->begin(), x->categories->end(),
              [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
}

// Turns a selector name into a view of the list. The open sections are filed before the change and
// applied after it, because both steps work on the view that is current at that moment.
void show_category(t_singleinspector *x, symbol *name) {
    t_jinspector *i = insp(x);
    if (!i || !name) return;
    inspector_update_disclosure(i);
    x->category = name;
    // The numbers choose the view: 3 for all, 0 for basic, 2 for recent and 1 for the remaining
    // tab. The tabposition test comes before the basic and recent names, so with a side list those
    // names are treated as ordinary categories.
    if (name == gensym_tr("All") || name == view_all() || name == view_all_tab())
        inspector_selectview(i, 3, nullptr);
    else if (x->tabposition)
        inspector_selectcategory(i, name);
    else if (name == view_basic())
        inspector_selectview(i, 0, nullptr);
    else if (name == view_recent())
        inspector_selectview(i, 2, nullptr);
    else
        inspector_selectview(i, 1, nullptr);
    inspector_restore_disclosure(i);
}

void layout(t_singleinspector *x) {
    // A width of 0 tells the layout that there is no side list.
    inspector_layout_parts(x->view, x->selector, x->line, x->inspector, x->barheight, x->tabposition ? x->tabwidth : 0);
}

// Moves the selector to a name and shows it. With the side list the name becomes its index in
// categories, so the vector must be filled first, and a name not in it changes nothing. With All,
// Color, Value, the name Color selects row 1.
void select_name(t_singleinspector *x, symbol *name) {
    object *sel = selector_object(x);
    if (!sel || !name) return;
    if (x->tabposition) {
        if (x->categories->empty()) make_categories(x);
        auto it = std::find(x->categories->begin(), x->categories->end(), name);
        if (it == x->categories->end()) return;
        atom a;
        atom_setlong(&a, it - x->categories->begin());
        object_attr_setvalueof(sel, S("selected"), 1, &a);
        show_category(x, name);
        return;
    }
    atom a;
    atom_setsym(&a, name);
    object_method_typed(sel, S("symbol"), 1, &a, nullptr);
    show_category(x, name);
}

// Asks the client for its font attribute names once, then keeps them; si_fontmenu_attrname can
// replace them later. The values are copied into f_name, f_size and f_face, and the font panel is
// told only when a name attribute is known.
void update_font(t_singleinspector *x) {
    if (!x->client) return;
    if (!x->fontname && answers(x->client, "inspector_fontattr"))
        object_method(x->client, S("inspector_fontattr"), &x->fontname, &x->fontsize, &x->fontface);
    if (x->fontname) x->f_name = object_attr_getsym(x->client, x->fontname);
    if (x->fontsize) x->f_size = object_attr_getfloat(x->client, x->fontsize);
    if (x->fontface) x->f_face = object_attr_getlong(x->client, x->fontface);
    if (x->fontname) qor::editor::fonts::fontpanel_clientwindow_setfontinfo(&x->ob, x->f_name, x->f_face, x->f_size);
}

// Brings back what si_patcherview_invis stored on the client, or picks a first view when nothing
// is stored. The dictionary still belongs to the client's extension and must not be freed here.
void restore_state(t_singleinspector *x) {
    t_jinspector *i = insp(x);
    object *state = nullptr;
    if (i && object_obex_lookup(x->client, S("inspectorstate"), &state) == 0 && state) {
        auto *d = reinterpret_cast<t_dictionary *>(state);
        symbol *cat = nullptr, *text = nullptr;
        if (dictionary_getsym(d, S("tabcategory"), &cat) == 0 && cat) x->category = cat;
        // The filter is set before the category is shown. The search bar is reached through a
        // bound function that may not be there, and then the text is filtered without being
        // displayed.
        if (dictionary_getsym(d, S("filtertext"), &text) == 0 && text && text->name[0]) {
            inspector_setfilter(i, text);
            if (x->category) show_category(x, x->category);
            if (auto set = qor::kernel::bound_function<long (*)(object *, const char *)>("patcherview_setsearchbartext");
                set && x->view)
                set(x->view, text->name);
        } else if (x->category) {
            select_name(x, x->category);
        }
        // Comes after the view is chosen, since the open sections are looked up by the current
        // view's name.
        inspector_restorestate(i, d);
        return;
    }
    // Nothing stored: the side list starts at its first name in sorted order, the tab at index 3
    // with all attributes.
    if (x->tabposition) {
        if (x->categories->empty()) make_categories(x);
        if (!x->categories->empty()) select_name(x, x->categories->front());
    } else if (object *sel = selector_object(x)) {
        object_attr_setlong(sel, S("activetab"), 3);
        show_category(x, view_all_tab());
    } else {
        show_category(x, view_all_tab());
    }
}

// The order of steps matters: the client sets the layout before sizes are computed, the selector
// exists before a state is restored, and the window is entered in the map after that.
t_singleinspector *make(object *client) {
    auto *x = static_cast<t_singleinspector *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Zeroes only what follows the object header, which object_alloc has already filled in.
    std::memset(reinterpret_cast<char *>(x) + sizeof(object), 0, sizeof(*x) - sizeof(object));
    x->client = client;
    x->barheight = 30;
    x->categories = new std::vector<symbol *>;
    x->f_name = S("");
    x->uniquename = symbol_unique();
    object_register(S("nobox"), x->uniquename, x);
    // The side list finds its controller through the name's binding.
    x->uniquename->binding = x;
    // The attachment goes both ways: this object hears the client, and the client hears this
    // object, which is possible because x was registered just above. forget_client undoes both.
    object_attach_byptr_register(x, client, S("nobox"));
    object_attach_byptr(client, x);

    double r[4] = {0, 0, 0, 0};
    // A rectangle remembered in this run wins over the one the client proposes.
    if (auto it = rects().find(client); it != rects().end()) {
        for (int k = 0; k < 4; ++k) r[k] = it->second[static_cast<size_t>(k)];
    } else {
        t_rect answered{0, 0, 0, 0};
        if (answers(client, "inspector_rect")) object_method(client, S("inspector_rect"), &answered);
        // Each zero field gets its own default: an answer of 0, 50, 500, 0 becomes 100, 50, 500,
        // 400.
        r[0] = answered.x != 0 ? answered.x : 100;
        r[1] = answered.y != 0 ? answered.y : 100;
        r[2] = answered.width != 0 ? answered.width : 300;
        r[3] = answered.height != 0 ? answered.height : 400;
    }
    symbol *toolbar = S("\"\"");
    if (answers(client, "inspector_toolbarid")) {
        symbol *id = nullptr;
        object_method(client, S("inspector_toolbarid"), &id);
        if (id && id->name[0]) toolbar = id;
    }
    x->patcher = inspector_make_patcher(&x->ob, r, toolbar);
    if (!x->patcher) return x;
    // The client receives this object and can set tabposition and tabwidth through its attributes.
    // It has to happen before the lines below, which read both.
    if (answers(client, "inspector_layout")) object_method(client, S("inspector_layout"), x);

    // For a 300 by 400 window and a 30 high bar, the tab layout puts the list at 0, 30 with size
    // 300 by 370. A side list 120 wide puts it at 120, 0 with size 180 by 400. The max calls keep
    // width and height at 1 or more.
    const double top = x->tabposition ? 0 : x->barheight;
    const double left = x->tabposition ? x->tabwidth : 0;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("qorclass"), S("inspector"));
    atom one;
    atom_setobj(&one, client);
    // Passed as a reference, since the dictionary is freed below while the client lives on.
    dictionary_appendatoms_flags(d, S("inspectees"), 1, &one, DICTIONARY_FLAG_REFERENCE);
    atom rect[4];
    atom_setfloat(rect, left), atom_setfloat(rect + 1, top), atom_setfloat(rect + 2, std::max(1.0, r[2] - left));
    atom_setfloat(rect + 3, std::max(1.0, r[3] - top));
    dictionary_appendatoms(d, S("patching_rect"), 4, rect);
    dictionary_appendlong(d, S("autosize"), 1);
    dictionary_appendsym(d, S("fontname"), sysfont());
    dictionary_appendfloat(d, S("fontsize"), 14);
    dictionary_appendfloat(d, S("rowheight"), 24);
    dictionary_appendlong(d, S("boxtarget"), 0);
    dictionary_appendlong(d, S("attrvisible"), 0);
    dictionary_appendlong(d, S("sectionheaders"), x->tabposition ? 0 : 1);
    dictionary_appendlong(d, S("justify"), x->tabposition);
    dictionary_appendsym(d, S("varname"), S("insp"));
    t_jbox *box = newobject_fromdictionary(x->patcher, d);
    object_free(d);
    if (!box) {
        object_error(&x->ob, "could not make inspector");
    } else {
        x->inspector = &box->b_ob;
        // Attached so that si_notify hears when the list is freed and clears the pointer.
        object_attach_byptr_register(x, x->inspector, S("nobox"));
        jcolor_linkcolor(x->inspector, S("inspector_background"), S("frgba"));
        jcolor_linkcolor(x->inspector, S("refbar_stripe2"), S("brgba"));
        for (const char *a : {"objtype", "top_inset", "bottom_inset"}) object_attr_setlong(x->inspector, S(a), 0);
        // The client's chance to adjust the list, once it exists and has its colours.
        if (answers(client, "inspector_editor")) object_method(client, S("inspector_editor"), x->inspector);
        if (answers(client, "inspector_clueclass")) {
            symbol *cls = nullptr;
            object_method(client, S("inspector_clueclass"), &cls);
            if (cls && cls->name[0]) {
                object_attr_setsym(x->inspector, S("clueclass"), cls);
                object_attr_setlong(x->inspector, S("cluelookupattr"), 1);
            }
        }
        // Messages for the list's controller and client come to this object, not to the inspected
        // one.
        object_attr_setobj(x->inspector, S("controller"), &x->ob);
        if (t_jinspector *i = insp(x)) i->client = &x->ob;
    }

    if (x->tabposition) {
        make_categories(x);
        // Quoted because the font name goes into an attribute string, where a space would end the
        // value.
        const std::string font = quoted(sysfont()->name);
        // The prefix matches the results_ methods registered in singleinspector_initclass, and the
        // unique name tells the list which object to send them to.
        if (auto *list = newobject_sprintf(x->patcher,
                                           "@qorclass results @prefix %s @controllername %s @fontsize 12 @fontname %s "
                                           "@patching_rect 10 10 10 10 @multiselect 0 @bgcolor 0 0 0 0 @indent 10",
                                           "results", x->uniquename->name, font.c_str())) {
            x->selector = list;
            jcolor_linkcolor(selector_object(x), S("browser_background"), S("bgcolor"));
        }
        if (auto *l = newobject_sprintf(x->patcher, "@qorclass tarv.line @patching_rect 0. 0. 2. 10.")) {
            x->line = l;
            jcolor_linkcolor(jbox_get_object(l) ? jbox_get_object(l) : l, S("toolbar_disabled_active"), S("linecolor"));
        }
    } else {
        // The client may name its own common tab; an empty or missing answer keeps the translated
        // Color. si_getcommontabname follows the same rule.
        symbol *common = gensym_tr("Color");
        if (answers(client, "inspector_getcommontabname")) {
            symbol *n = nullptr;
            object_method(client, S("inspector_getcommontabname"), &n);
            if (n && n->name[0]) common = n;
        }
        inspector_make_tab(x->patcher, r[2], x->barheight, &x->selector, &x->line, common);
    }
    // Needed for tab clicks, which arrive in si_notify as a changed activetab.
    if (object *sel = selector_object(x)) object_attach_byptr_register(x, sel, S("nobox"));

    if (answers(client, "inspector_title") && object_classname(client) != S("jpatcher")) {
        symbol *title = nullptr;
        object_method(client, S("inspector_title"), &title);
        if (title && title->name[0]) jpatcher_set_title(x->patcher, title);
    }
    // The patcher is made visible before its first view is asked for, because the view pointer is
    // taken from the shown window.
    object_method(x->patcher, S("vis"));
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view) {
        // Makes this object the view's owner; si_free takes that back only if it is still the
        // owner.
        object_attr_setobj(x->view, S("owner"), &x->ob);
        object_attach_byptr_register(x, x->view, S("nobox"));
        if (object *w = static_cast<object *>(object_method(x->view, S("getwind"))))
            object_attr_setdouble_array(w, S("rect"), 4, r);
    }
    // Positions the parts for the view that now exists, then fills the list, then passes on the
    // font.
    layout(x);
    restore_state(x);
    update_font(x);
    windows()[client] = x;
    object *members[1] = {client};
    x->clientlist = objectlist_new(1, members);
    return x;
}

// Cuts both attachments and clears the pointer, so a second call does nothing. The map entry is
// erased only if it leads to this window, which leaves another window's entry for the same client
// alone.
void forget_client(t_singleinspector *x) {
    if (!x->client) return;
    auto it = windows().find(x->client);
    if (it != windows().end() && it->second == x) windows().erase(it);
    object_detach_byptr(x, x->client);
    object_detach_byptr(x->client, x);
    x->client = nullptr;
}

void si_free(t_singleinspector *x) {
    // Has to come first: the rectangle is stored under the client and read from the view, and both
    // pointers are cleared below.
    if (x->client) save_rect(x);
    forget_client(x);
    // Detaching before the patcher is freed keeps the parts' own free notices from coming back
    // into si_notify while this object is going away.
    if (object *sel = selector_object(x)) object_detach_byptr(x, sel);
    if (x->inspector) object_detach_byptr(x, x->inspector);
    if (x->view) {
        object_detach_byptr(x, x->view);
        if (object_attr_getobj(x->view, S("owner")) == &x->ob) object_attr_setobj(x->view, S("owner"), nullptr);
    }
    x->selector = x->inspector = x->line = nullptr;
    x->view = nullptr;
    if (object *p = x->patcher) {
        // Cleared before the call, so nothing reached from object_free finds a patcher that is
        // half gone. When the patcher went first, si_notify has already cleared the pointer and
        // this block is skipped.
        x->patcher = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
    if (x->clientlist) object_free(x->clientlist);
    // The binding is cleared only while it still points here.
    if (x->uniquename && x->uniquename->binding == x) x->uniquename->binding = nullptr;
    if (x->uniquename) object_unregister(x);
    delete x->categories;
}

// Freed parts, changed attributes and row selections all arrive here. What a notice means depends
// on the sender, so it is compared with the pointers held.
void si_notify(t_singleinspector *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *from = static_cast<object *>(sender);
    if (msg == S("free")) {
        // A lost list, selector or view just clears its pointer, and the window goes on without
        // it. A lost patcher or client ends this object.
        if (from == x->inspector) {
            x->inspector = nullptr;
        } else if (from && from == selector_object(x)) {
            x->selector = nullptr;
        } else if (from == x->view) {
            // Saved while the view pointer is still set, since save_rect reads the view.
            save_rect(x);
            x->view = nullptr;
        } else if (from == x->patcher) {
            save_rect(x);
            x->patcher = nullptr;
            // These parts live in the patcher and go with it, so they are cleared before
            // object_free leads to si_free, which would otherwise detach from them.
            x->selector = x->inspector = x->line = nullptr;
            object_free(x);
        } else if (from == x->client) {
            save_rect(x);
            // Drops the client first, so that si_free finds none and does not save or detach a
            // second time. Nothing may touch x after object_free.
            forget_client(x);
            object_free(x);
        }
        return;
    }
    if (msg == S("attr_modified") && data) {
        symbol *name = static_cast<symbol *>(object_method(data, S("getname")));
        // Covers tab clicks and tab changes made by code alike; the tab's name, not its index,
        // decides what is shown.
        if (from && from == selector_object(x) && name == S("activetab")) {
            long ac = 0;
            atom *av = nullptr;
            symbol *tab = nullptr;
            if (object_attr_getvalueof(from, S("activetabname"), &ac, &av) == 0 && ac > 0) tab = atom_getsym(av);
            if (av) sysmem_freeptr(av);
            if (tab && tab->name[0]) show_category(x, tab);
        } else if (from == x->client && from) {
            // Both the client's own font attributes and the plain font names count, so a client
            // whose attributes carry other names is followed too.
            if (name == x->fontname || name == x->fontsize || name == x->fontface ||
                name == S("fontname") || name == S("fontsize") || name == S("fontface"))
                update_font(x);
        } else if (from == x->view && from && name == S("rect")) {
            layout(x);
        }
        return;
    }
    // The enabled state of revert, copy and similar commands depends on the selected row, so the
    // view is asked to look at them again.
    if (msg == S("selectedrow") && from == x->inspector && x->view) object_method(x->view, S("commandupdate"));
}

// Stores the state on the client when the window is hidden, for restore_state to read. Without a
// state from the inspector a new dictionary still carries the category. It is handed to the
// client's extension and not freed here.
void si_patcherview_invis(t_singleinspector *x) {
    t_jinspector *i = insp(x);
    if (!i || !x->client) return;
    t_dictionary *state = inspector_getstate(i);
    if (!state) state = dictionary_new();
    dictionary_appendsym(state, S("tabcategory"), x->category ? x->category : S(""));
    object_obex_store(x->client, S("inspectorstate"), reinterpret_cast<object *>(state));
}

// Sets the filter and shows the current category again; null clears the filter, and without a
// category all attributes are shown.
void si_performsearch(t_singleinspector *x, symbol *text) {
    t_jinspector *i = insp(x);
    if (!i) return;
    inspector_setfilter(i, text ? text : S(""));
    show_category(x, x->category ? x->category : view_all_tab());
}

// Does nothing when no row shows an attribute of that name.
void si_selectrow(t_singleinspector *x, symbol *name) {
    t_jinspector *i = insp(x);
    t_attreditor *e = i ? inspector_editor(i, name) : nullptr;
    if (e && i->dv) jdataview_selectcell(i->dv, S("value"), e);
}

symbol *si_getcommontabname(t_singleinspector *x) {
    symbol *n = nullptr;
    if (answers(x->client, "inspector_getcommontabname")) object_method(x->client, S("inspector_getcommontabname"), &n);
    return n && n->name[0] ? n : gensym_tr("Color");
}
// This object carries the font attributes the panel works on, so it offers itself.
object *si_getfontview(t_singleinspector *x) { return &x->ob; }
void si_updatelookandfeel(t_singleinspector *x) {
    if (object *sel = selector_object(x)) object_attr_setsym(sel, S("fontname"), sysfont());
}
// With the side list an index outside the categories gives an empty name. With the tab, an
// unreadable tabs attribute or an index out of range gives the common tab's name.
symbol *si_viewnameforindex(t_singleinspector *x, long index) {
    if (!x->selector) return S("");
    if (x->tabposition) {
        if (x->categories->empty()) make_categories(x);
        return index >= 0 && index < static_cast<long>(x->categories->size()) ? (*x->categories)[static_cast<size_t>(index)]
                                                                                : S("");
    }
    long ac = 0;
    atom *av = nullptr;
    symbol *name = si_getcommontabname(x);
    if (object_attr_getvalueof(selector_object(x), S("tabs"), &ac, &av) == 0 && index >= 0 && index < ac)
        name = atom_getsym(av + index);
    if (av) sysmem_freeptr(av);
    return name;
}
// Makes another attribute the client's font and finds its size and face by name: textfontname
// leads to textfontsize and textfontface. A derived name is used only if the client has that
// attribute.
void si_fontmenu_attrname(t_singleinspector *x, symbol *name) {
    if (!name || !x->client) return;
    x->fontname = name;
    auto derived = [&](const char *with) -> symbol * {
        std::string n = name->name;
        // The 8 below is the length of "fontname". Without that word in the name there is nothing
        // to derive, and both attributes become null.
        const size_t at = n.find("fontname");
        if (at == std::string::npos) return nullptr;
        n.replace(at, 8, with);
        return object_attr_get(x->client, S(n.c_str())) ? S(n.c_str()) : nullptr;
    };
    x->fontsize = derived("fontsize");
    x->fontface = derived("fontface");
    update_font(x);
}
void si_fontinfochanged(t_singleinspector *x) {
    if (!x->client) return;
    // Taken first: each set is heard back and reads the client's font again.
    symbol *const name = x->f_name;
    // A size of 0 means none is known and is not written, and attributes the client lacks are
    // skipped.
    const double size = x->f_size;
    const long face = x->f_face;
    if (x->fontname && name) object_attr_setsym(x->client, x->fontname, name);
    if (x->fontsize && size != 0) object_attr_setfloat(x->client, x->fontsize, size);
    if (x->fontface) object_attr_setlong(x->client, x->fontface, face);
}
// Only scrolls to the category; the view and x->category stay as they are.
void si_category(t_singleinspector *x, symbol *name) {
    if (t_jinspector *i = insp(x); i && name) inspector_scrolltonamedcategory(i, name);
}
void si_tab(t_singleinspector *x, symbol *name) { select_name(x, name); }

// The side list's client messages.
void si_results_getrowheight(t_singleinspector *, long *h) {
    if (h) *h = 26;
}
// The list can ask for its rows before anything has filled the categories, so they are built here
// when empty.
void si_results_count(t_singleinspector *x, long *n) {
    if (x->categories->empty()) make_categories(x);
    if (n) *n = static_cast<long>(x->categories->size());
}
void si_results_getitem(t_singleinspector *x, long row, long, const char **name, const char **, const char **,
                        char *mustfree) {
    // The text belongs to a symbol, so the list must not free it. Rows out of range give an empty
    // string.
    if (mustfree) *mustfree = 0;
    if (name)
        *name = row >= 0 && row < static_cast<long>(x->categories->size()) ? (*x->categories)[static_cast<size_t>(row)]->name
                                                                            : "";
}
void si_results_itemcolors(t_singleinspector *, long, long selected, t_jrgba *bg, t_jrgba *border, t_jrgba *text) {
    if (bg) jcolor_getcolor(S("browser_background"), bg, nullptr);
    // All four components are zero, so the border is fully transparent.
    if (border) *border = t_jrgba{0, 0, 0, 0};
    if (text) jcolor_getcolor(S(selected ? "toolbar_active_unique" : "patcherbrowser_results_textcolor"), text, nullptr);
}
// The list has already moved its selection, so this goes straight to show_category and not through
// select_name.
void si_results_itemselected(t_singleinspector *x, long row) {
    if (row >= 0 && row < static_cast<long>(x->categories->size()))
        show_category(x, (*x->categories)[static_cast<size_t>(row)]);
}

// --- Commands ------------------------------------------------------------------------------------

struct row_of {
    // Both are null when no row is selected; the name is set only together with the editor, so
    // testing either is enough.
    t_attreditor *e = nullptr;
    symbol *n = nullptr;
};
row_of selected_row(t_singleinspector *x) {
    row_of r;
    t_jinspector *i = insp(x);
    if (i && inspector_selected_row(i, &r.e) == 0 && r.e) r.n = r.e->name;
    return r;
}
t_singleinspector *of(object *o) { return reinterpret_cast<t_singleinspector *>(o); }

// The client does the adding and answers with the new attribute's name in rv. An empty answer
// means there is nothing to show, and a name that already has a row is not added twice.
long cmd_addattr(object *o, symbol *, long argc, atom *argv, atom *) {
    t_singleinspector *x = of(o);
    if (!x->client) return 0;
    atom rv;
    atom_setsym(&rv, S(""));
    object_method_typed(x->client, S("addattr"), argc, argv, &rv);
    symbol *name = atom_gettype(&rv) == ATOM_SYM ? atom_getsym(&rv) : nullptr;
    if (t_jinspector *i = insp(x); i && name && name->name[0] && !inspector_editor(i, name)) inspector_attr_added(i, name);
    return 0;
}
// A client without addattr_enable, or no client at all, leaves the command disabled.
long en_addattr(object *o, symbol *) {
    t_singleinspector *x = of(o);
    return answers(x->client, "addattr_enable") && object_method(x->client, S("addattr_enable")) ? 1 : 0;
}
long cmd_removeattr(object *o, symbol *, long, atom *, atom *) {
    t_singleinspector *x = of(o);
    row_of r = selected_row(x);
    if (!r.n || !x->client) return 0;
    atom a, rv;
    atom_setsym(&a, r.n);
    // Starts at 0, so a client that gives no answer counts as having removed nothing and the row
    // stays.
    atom_setlong(&rv, 0);
    object_method_typed(x->client, S("removeattr"), 1, &a, &rv);
    if (atom_getlong(&rv) != 0)
        if (t_jinspector *i = insp(x); i && inspector_editor(i, r.n)) inspector_attr_deleted(i, r.n);
    return 0;
}
long en_removeattr(object *o, symbol *) {
    t_singleinspector *x = of(o);
    row_of r = selected_row(x);
    return r.n && answers(x->client, "removeattr_enable") && object_method(x->client, S("removeattr_enable"), r.n) ? 1
                                                                                                                 : 0;
}
// One handler serves ten commands: the command's own name s is sent on as the message. The
// selected row's name travels in rv, empty when no row is selected.
long cmd_forward_client(object *o, symbol *s, long argc, atom *argv, atom *) {
    t_singleinspector *x = of(o);
    if (!x->client) return 0;
    row_of r = selected_row(x);
    atom rv;
    atom_setsym(&rv, r.n ? r.n : S(""));
    object_method_typed(x->client, s, argc, argv, &rv);
    return 0;
}
// savecolors is enabled without asking. For the others the client fills in enabled, which starts
// at 0, and may receive a null row name.
long en_forward_client(object *o, symbol *s) {
    t_singleinspector *x = of(o);
    if (s == S("savecolors")) return 1;
    if (!answers(x->client, "command_enable")) return 0;
    long enabled = 0;
    row_of r = selected_row(x);
    object_method(x->client, S("command_enable"), s, &enabled, r.n);
    return enabled ? 1 : 0;
}
long cmd_copy(object *o, symbol *, long, atom *, atom *) {
    if (t_jinspector *i = insp(of(o))) inspector_copyattr(i);
    return 0;
}
long en_copy(object *o, symbol *) {
    row_of r = selected_row(of(o));
    // The command is on only while the row holds revert_values.
    return r.e && r.e->revert_values ? 1 : 0;
}
long cmd_revert(object *o, symbol *, long, atom *, atom *) {
    // A selected row implies a living inspector, because selected_row goes through insp, so the
    // second insp call needs no test of its own.
    if (row_of r = selected_row(of(o)); r.e) inspector_revert(insp(of(o)), r.e);
    return 0;
}
// Shared first test for the three commands that change a value. The editor is checked first, so no
// object is looked up without a row; the object asked is the one first_of gives.
bool can_set(row_of r) { return r.e && object_attr_usercanset(first_of(r.e), r.n); }
long en_revert(object *o, symbol *) {
    row_of r = selected_row(of(o));
    // With nothing changed there is nothing to go back to, so the command is off.
    return can_set(r) && attreditor_changed(r.e) ? 1 : 0;
}
long cmd_setdefault(object *o, symbol *, long, atom *, atom *) {
    if (row_of r = selected_row(of(o)); r.e) inspector_setdefault(insp(of(o)), r.e);
    return 0;
}
long en_setdefault(object *o, symbol *) {
    row_of r = selected_row(of(o));
    // Needs an attribute the user may set that also has a default.
    return can_set(r) && r.e->hasdefault ? 1 : 0;
}
long cmd_setnameddefault(object *o, symbol *, long, atom *, atom *) {
    if (row_of r = selected_row(of(o)); r.e) inspector_setnameddefault(insp(of(o)), r.e);
    return 0;
}
long en_setnameddefault(object *o, symbol *) {
    row_of r = selected_row(of(o));
    // Needs a named default that the listed objects differ from.
    return can_set(r) && objectlist_attr_hasdefault_deviating(r.e->list, r.n) ? 1 : 0;
}
// Only a patcher as client has a view to send undo and redo to; for other clients this is null and
// both commands are disabled.
object *client_view(t_singleinspector *x) {
    return x->client && object_classname(x->client) == S("jpatcher") ? jpatcher_get_firstview(x->client) : nullptr;
}
long cmd_undo(object *o, symbol *s, long argc, atom *argv, atom *rv) {
    if (object *v = client_view(of(o))) object_method_typed(v, s, argc, argv, rv);
    return 0;
}
long en_undo(object *o, symbol *s) {
    object *v = client_view(of(o));
    return v ? object_commandenabled(v, s) : 0;
}
// Flips the attribute-name column, then keeps the inspector's flag and the preference in step with
// it: a visible column gives 0 in all three places.
long cmd_showattrs(object *o, symbol *, long, atom *, atom *) {
    t_jinspector *i = insp(of(o));
    if (!i || !i->dv || !of(o)->canshowattrs) return 0;
    const long on = jdataview_colname_getvisible(i->dv, S("attrname")) ? 0 : 1;
    if (t_jcolumn *c = jdataview_getnamedcolumn(i->dv, S("attrname"))) jcolumn_setvisible(c, on);
    i->attrvisible = static_cast<char>(on);
    preferences_setlong("inspector_showattrs", on);
    return 0;
}
long en_showattrs(object *o, symbol *s) {
    t_jinspector *i = insp(of(o));
    if (!i || !of(o)->canshowattrs) return 0;
    // Enabling is also where the menu item's check mark is set from the column's present state.
    jmenu_command_setstate(s, i->dv && jdataview_colname_getvisible(i->dv, S("attrname")) ? 1 : 0);
    return 1;
}
long noop(object *, symbol *, long, atom *, atom *) { return 0; }
long en_always(object *, symbol *) { return 1; }
// Tells the caller through answered that the command was dealt with here, whether it is enabled or
// not.
long si_updatecommand(object *o, symbol *s, long *answered) {
    if (answered) *answered = 1;
    return object_commandenabled(o, s);
}

// Creating this class by name yields nothing, because a window needs its client; make allocates
// the object directly instead.
void *si_new(symbol *, long, atom *) { return nullptr; }

}  // namespace

object *singleinspector_forclient(object *client) {
    auto it = windows().find(client);
    return it == windows().end() ? nullptr : &it->second->ob;
}

// Registers the class on first use. For a client that already has a window, that window is shown
// and returned, so there is never a second one in the map.
object *singleinspector_new(object *client) {
    singleinspector_initclass();
    if (!g_class || !client) return nullptr;
    if (auto it = windows().find(client); it != windows().end()) {
        t_singleinspector *x = it->second;
        if (x->patcher) {
            object_method(x->patcher, S("vis"));
            // Showing the patcher may have given it a different view. Ownership and attachment
            // then move to the new one, or resizes and closing would go unheard.
            if (object *v = jpatcher_get_firstview(x->patcher); v && v != x->view) {
                if (x->view) object_detach_byptr(x, x->view);
                x->view = v;
                object_attr_setobj(v, S("owner"), &x->ob);
                object_attach_byptr_register(x, v, S("nobox"));
            }
        }
        return &x->ob;
    }
    t_singleinspector *x = make(client);
    return x ? &x->ob : nullptr;
}

// Rebuilds the windows of one class so that they pick up its present categories. The position
// survives, because freeing saves the rectangle and make reads it.
void singleinspector_refreshcategories(symbol *classname) {
    // The clients are gathered first, since freeing and making windows change the map and would
    // upset a loop over it.
    std::vector<object *> clients;
    for (auto &[client, x] : windows())
        if (object_classname(client) == classname) clients.push_back(client);
    for (object *client : clients) {
        // Freeing takes the client out of the map; without that, singleinspector_new would return
        // the old window.
        if (object *w = singleinspector_forclient(client)) object_free(w);
        singleinspector_new(client);
    }
}

// Can be called repeatedly: after success it returns at once, and after a failure g_class is still
// null, so the next call tries again.
void singleinspector_initclass() {
    if (g_class) return;
    // The inspector's class is set up first, since make creates an object of it.
    jinspector_initclass();
    qorclass *c = class_new("singleinspector", as_method(si_new), as_method(si_free), sizeof(t_singleinspector), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    struct entry {
        const char *name;
        method m;
    };
    for (const entry &e : {entry{"notify", as_method(si_notify)},
                           entry{"patcherview_invis", as_method(si_patcherview_invis)},
                           entry{"performsearch", as_method(si_performsearch)},
                           entry{"selectrow", as_method(si_selectrow)},
                           entry{"getcommontabname", as_method(si_getcommontabname)},
                           entry{"getfontview", as_method(si_getfontview)},
                           entry{"updatelookandfeel", as_method(si_updatelookandfeel)},
                           entry{"viewnameforindex", as_method(si_viewnameforindex)},
                           entry{"fontmenu_attrname", as_method(si_fontmenu_attrname)},
                           entry{"fontinfochanged", as_method(si_fontinfochanged)},
                           entry{"category", as_method(si_category)},
                           entry{"tab", as_method(si_tab)},
                           entry{"results_getrowheight", as_method(si_results_getrowheight)},
                           entry{"results_count", as_method(si_results_count)},
                           entry{"results_getitem", as_method(si_results_getitem)},
                           entry{"results_itemcolors", as_method(si_results_itemcolors)},
                           entry{"results_itemselected", as_method(si_results_itemselected)},
                           entry{"updatecommand", as_method(si_updatecommand)}})
        class_addmethod(c, e.m, e.name, ARG_DIRECT, 0);
    // Client and patcher are closed to the user as attributes, as only this code may change those
    // pointers.
    auto ro = ATTR_SET_OPAQUE_USER;
    class_addattr(c, attr_offset_new("inspectee", S("object"), ro, nullptr, nullptr, offsetof(t_singleinspector, client)));
    class_addattr(c, attr_offset_new("inspector_patcher", S("object"), ro, nullptr, nullptr,
                                     offsetof(t_singleinspector, patcher)));
    class_addattr(c, attr_offset_new("tabwidth", S("float64"), 0, nullptr, nullptr, offsetof(t_singleinspector, tabwidth)));
    class_addattr(c, attr_offset_new("canshowattrs", S("char"), 0, nullptr, nullptr,
                                     offsetof(t_singleinspector, canshowattrs)));
    class_addattr(c, attr_offset_new("tabposition", S("char"), 0, nullptr, nullptr,
                                     offsetof(t_singleinspector, tabposition)));
    // The font attributes map onto the f_ fields that update_font fills and si_fontinfochanged
    // reads.
    class_addattr(c, attr_offset_new("fontname", S("symbol"), 0, nullptr, nullptr, offsetof(t_singleinspector, f_name)));
    class_addattr(c, attr_offset_new("fontsize", S("float64"), 0, nullptr, nullptr, offsetof(t_singleinspector, f_size)));
    class_addattr(c, attr_offset_new("fontface", S("long"), 0, nullptr, nullptr, offsetof(t_singleinspector, f_face)));
    qor::editor::fonts::fontpanel_clientwindow_initclass(c);

    using action = long (*)(object *, symbol *, long, atom *, atom *);
    using enabler = long (*)(object *, symbol *);
    struct command {
        const char *name;
        action a;
        enabler e;
    };
    // Each row pairs an action with the function that says whether it is enabled. undo and redo
    // share a pair, because the handler receives the command's name and passes it on.
    const command commands[] = {
        {"addattr_single", cmd_addattr, en_addattr},
        {"removeattr_single", cmd_removeattr, en_removeattr},
        {"loadskin", cmd_forward_client, en_forward_client},
        {"saveskin", cmd_forward_client, en_forward_client},
        {"loadcolorfile", cmd_forward_client, en_forward_client},
        {"savecolors", cmd_forward_client, en_forward_client},
        {"listpaths", cmd_forward_client, en_forward_client},
        {"defaultdefaults", cmd_forward_client, en_forward_client},
        {"showprefsfolder", cmd_forward_client, en_forward_client},
        {"openiomappings", cmd_forward_client, en_forward_client},
        {"audiosetup", cmd_forward_client, en_forward_client},
        {"audiopowerenabler", cmd_forward_client, en_forward_client},
        {"copyattribute", cmd_copy, en_copy},
        {"revert", cmd_revert, en_revert},
        {"setdefault", cmd_setdefault, en_setdefault},
        {"setnameddefault", cmd_setnameddefault, en_setnameddefault},
        {"undo", cmd_undo, en_undo},
        {"redo", cmd_undo, en_undo},
        {"showattrs", cmd_showattrs, en_showattrs},
        {"sidebarsearchbarenabler", noop, en_always},
    };
    for (const command &k : commands) class_addcommand(c, as_method(k.a), as_method(k.e), nullptr, k.name);
    if (class_register(S("nobox"), c) != 0) {
        // A class that could not be registered is freed, and g_class stays null.
        class_free(c);
        return;
    }
    g_class = c;
    // Binding the functions to symbols lets other code find them by name, as restore_state does
    // for the search bar.
    S("singleinspector_new")->binding = reinterpret_cast<void *>(&singleinspector_new);
    S("singleinspector_refreshcategories")->binding = reinterpret_cast<void *>(&singleinspector_refreshcategories);
}

}  // namespace qor::editor::inspector
