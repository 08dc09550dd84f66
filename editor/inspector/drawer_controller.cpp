// The drawer controller behind a patcher window's sidebar: it knows the
// tabs, makes the view behind each on first use and keeps it, asks the
// patcher view to show it in the drawer, remembers the active tab and holds
// the drawer's width.
#include <cstring>
#include <string>
#include <vector>

#include "editor/console/qorwindow_controller.h"
#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_preferences.h"

namespace qor::editor::inspector {

using qor::kernel::as_method;
using qor::kernel::bound_function;

namespace {

struct t_drawercontroller {
    object ob;
    // The patcher view whose drawer is filled. The controller is attached to it and sets this to
    // null when the view is freed.
    object *view;
    object *console;
    // Taken from inspectorcontroller_open on each click and not owned here: dc_free forgets it,
    // while it closes the views kept in the other tab fields.
    object *inspector;
    // Closed and made anew for each new page, unlike the console, mappings, search and commentary
    // views, which are kept once made.
    object *reference;
    object *mappings;
    object *search;
    object *commentary;
    // Change this through set_active only, which keeps the attachment for the free notification in
    // step with it.
    object *activeview;
    // The title of the tab last asked for. It is recorded even when no view could be made for that
    // tab, so it can name a tab other than the one activeview belongs to.
    symbol *activeviewname;
    t_atom_long drawerwidth;
};

qorclass *g_class = nullptr;
// Shared by all drawer controllers whose patcher view has no width of its own.
t_atom_long g_width = 400;  // the global drawer width ("drawerwidth")
// The preferences are given the addresses of these two, so they have to live as long as the
// program.
char g_newshows = 1, g_helpshows = 1;

// The values index both g_titles and kTitles, and their order is the order of the tabs. A new tab
// goes before k_count and needs its title at the same place in kTitles.
enum tab { k_inspector, k_reference, k_console, k_lessons, k_snapshots, k_mappings, k_search, k_commentary, k_count };
// The translated titles, null until the class is initialised. Tabs are recognised by comparing
// these symbols, so a click has to carry the same translated title.
symbol *g_titles[k_count];
const char *const kTitles[k_count] = {"Inspector", "Reference", "Qor",    "Lessons",
                                      "Snapshots", "Mappings",  "Search", "Commentary"};

symbol *title(tab t) { return g_titles[t]; }

// Turns a pointer that may have gone stale into null, so that callers need a single test before
// they send a message.
object *valid(object *o) { return o && qor::kernel::is_object(o) ? o : nullptr; }

object *patcher_of(object *view) { return valid(view) ? object_attr_getobj(view, S("patcher")) : nullptr; }

object *assoc_of(object *patcher) {
    object *assoc = nullptr;
    // The patcher is asked whether it has the method before it is sent, and the result comes back
    // through the pointer argument, not as the return value.
    if (patcher && zgetfn(patcher, S("getassoc"))) object_method(patcher, S("getassoc"), &assoc);
    return valid(assoc);
}

object *current_tab_view(t_drawercontroller *x) {
    // The view answers with the current tab's view.
    object *v = valid(x->view) ? static_cast<object *>(object_method(x->view, S("currenttabpatcherview"))) : nullptr;
    // The fallback may itself be null or stale; patcher_of checks for that, and other users of the
    // result have to do so too.
    return v ? v : x->view;
}

void set_active(t_drawercontroller *x, object *view) {
    // Returning early for the same view keeps the controller from attaching to it twice. Otherwise
    // the old view is detached before the new one is attached, and null only detaches.
    if (x->activeview == view) return;
    if (x->activeview) object_detach_byptr(x, x->activeview);
    x->activeview = view;
    if (view) object_attach_byptr_register(x, view, S("nobox"));
}

// The patcher view puts the view into its drawer and makes it the active one
// (hiding the one shown before); a view that did not, because it has no
// drawer, still leaves it active here.
void show(t_drawercontroller *x, object *view, symbol *name) {
    if (!view) return;
    x->activeviewname = name;
    if (valid(x->view)) object_method(x->view, S("opendrawerwithpatcherview"), view);
    // If the patcher view has already set the activeview attribute while opening the drawer, this
    // returns at once.
    set_active(x, view);
}

void close_view(object *&view) {
    object *v = view;
    // The field is cleared before the close, so a free notification that arrives during it finds
    // no stored pointer to this view.
    view = nullptr;
    if (valid(v)) object_method(v, S("close"));
}

// A view of a nobox object made by class name and asked for its view, or null.
object *view_from(object *maker) {
    if (!maker) return nullptr;
    return static_cast<object *>(object_method(maker, S("makepatcherview"), reinterpret_cast<void *>(1)));
}

}  // namespace

// --- Tabs -----------------------------------------------------------------------------------------

void drawercontroller_reference(object *o) {
    auto *x = reinterpret_cast<t_drawercontroller *>(o);
    x->activeviewname = title(k_reference);
    object *v = current_tab_view(x);
    object *patcher = patcher_of(v);
    symbol *ns = patcher ? object_attr_getsym(patcher, S("classnamespace")) : nullptr;
    // A patcher without a namespace is treated as one of boxes, which decides below how the page
    // is named.
    if (!ns || !ns->name[0]) ns = S("box");
    std::string name;
    object *obj = nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (valid(v) && object_attr_getvalueof(v, S("selectedboxes"), &ac, &av) == 0 && ac > 0) {
        // Only the first selected box is looked at, however many are selected.
        obj = jbox_get_object(atom_getobj(av));
        if (obj) {
            if (ns == S("box")) {
                char help[512] = {0};
                using help_fn = void (*)(object *, char *);
                if (auto f = bound_function<help_fn>("object_gethelpfilename")) f(obj, help);
                // Without a help file name the class names the page.
                name = help[0] ? help : object_classname(obj)->name;
            } else {
                // Outside the box namespace no help file is asked for; the class name is the page.
                name = object_classname(obj)->name;
            }
        }
    } else {
        // With nothing selected the page is named after the file of the holder's own patcher, not
        // that of the current tab.
        object *own = patcher_of(x->view);
        symbol *file = own ? jpatcher_get_filename(own) : nullptr;
        if (file && file->name[0]) {
            name = file->name;
            for (const char *suffix : {".qorpat", ".qorhelp", ".qort", ".json"})
                if (name.size() > std::strlen(suffix) &&
                    name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0) {
                    // Only the ending is cut, and at most one: "foo.qorpat" has 10 characters, the
                    // suffix 7, so "foo" remains. A name that is nothing but a suffix is left
                    // whole, because the length has to be greater.
                    name.resize(name.size() - std::strlen(suffix));
                    break;
                }
        }
    }
    if (av) sysmem_freeptr(av);
    // Nothing to look up and a page already there: that page is shown again instead of being
    // replaced by one without a name.
    if (name.empty() && x->reference) {
        show(x, x->reference, title(k_reference));
        return;
    }
    // From here on the old page is gone, even if no new one can be made.
    close_view(x->reference);
    symbol *page = nullptr;
    char ref[512] = {0};
    using refpage_fn = void (*)(object *, long, char *);
    if (obj)
        if (auto f = bound_function<refpage_fn>("object_getrefpagefilename_ext")) f(obj, 0, ref);
    // The page stays null when no function is bound or it leaves the buffer empty. The second
    // argument is then a null object in place of a symbol, so the count remains four.
    if (ref[0]) page = S(ref);
    atom a[4];
    atom_setsym(a, S(name.c_str()));
    if (page) atom_setsym(a + 1, page);
    else atom_setobj(a + 1, nullptr);
    atom_setlong(a + 2, 0);
    atom_setobj(a + 3, x->view);
    object *window = static_cast<object *>(object_new_typed(S("nobox"), S("refbarwindow"), 4, a));
    x->reference = view_from(window);
    if (!x->reference) {
        // Without a new page the patcher view is told to deactivate its drawer view, since the old
        // one has been closed.
        if (valid(x->view)) object_method(x->view, S("deactivatedrawerview"), x->view);
        return;
    }
    show(x, x->reference, title(k_reference));
}

void drawercontroller_mappings(object *o) {
    auto *x = reinterpret_cast<t_drawercontroller *>(o);
    if (!x->mappings) {
        // The patcher is that of the tab current at the first use. Later calls show the same view
        // again, whatever tab is current by then.
        object *patcher = patcher_of(current_tab_view(x));
        using show_fn = object *(*)(object *);
        auto make = bound_function<show_fn>("parameter_map_showmappings");
        object *window = make && patcher ? make(patcher) : nullptr;
        x->mappings = view_from(window);
        // Stored under this name, the window can be found again from its view, which is all this
        // controller keeps.
        if (x->mappings) object_obex_store(x->mappings, S("##mappingswindow##"), window);
    }
    x->activeviewname = title(k_mappings);
    if (x->mappings) show(x, x->mappings, title(k_mappings));
}

void drawercontroller_search(object *o) {
    auto *x = reinterpret_cast<t_drawercontroller *>(o);
    x->activeviewname = title(k_search);
    if (!x->search)
        if (auto make = bound_function<object *(*)(object *)>("sidebarsearch_create_and_make_view"))
            x->search = make(x->view);
    if (!x->search) return;
    show(x, x->search, title(k_search));
    // Sent each time the tab is opened, not just when the view is made, so the user can type at
    // once.
    if (auto focus = bound_function<void (*)(object *)>("sidebarsearch_focussearchbox")) focus(x->search);
}

void drawercontroller_commentary(object *o) {
    auto *x = reinterpret_cast<t_drawercontroller *>(o);
    x->activeviewname = title(k_commentary);
    if (!x->commentary) {
        object *tabview = current_tab_view(x);
        object *patcher = patcher_of(tabview ? tabview : x->view);
        // The patcher's commentary is read only when the view is made; a view that exists is shown
        // again without looking at it.
        symbol *commentary = patcher ? object_attr_getsym(patcher, S("commentary")) : nullptr;
        if (auto make = bound_function<object *(*)(object *, symbol *)>("sidebarcommentary_create_and_make_view"))
            x->commentary = make(tabview ? tabview : x->view, commentary ? commentary : S(""));
    }
    if (x->commentary) show(x, x->commentary, title(k_commentary));
}

void drawercontroller_extension(object *o, symbol *t) {
    auto *x = reinterpret_cast<t_drawercontroller *>(o);
    object *patcher = patcher_of(x->view);
    object *table = nullptr;
    // The table hangs on the patcher and maps a tab's title to the object that opens it. A missing
    // table or title leaves the active tab and its name as they were.
    if (patcher) object_obex_lookup(patcher, S("__browserextensions__"), &table);
    object *ext = nullptr;
    if (!table || hashtab_lookup(reinterpret_cast<t_hashtab *>(table), t, &ext) != 0 || !ext) return;
    // The extension is asked for its view on each click. No field keeps it, apart from activeview
    // while it is shown.
    auto *shown = static_cast<object *>(object_method(ext, S("open"), x->view, t));
    if (!shown) return;
    show(x, shown, t);
}

void drawercontroller_clicked(object *o, symbol *t) {
    auto *x = reinterpret_cast<t_drawercontroller *>(o);
    object *v = current_tab_view(x);
    if (object *assoc = assoc_of(patcher_of(v)); assoc && zgetfn(assoc, S("drawertabclicked"))) {
        // Recorded before the patcher's associate is asked, so the name is right even when the
        // associate handles the click and nothing below runs.
        x->activeviewname = t;
        long result = 0;
        object_method(assoc, S("drawertabclicked"), x->view, t, &result);
        if (result) return;
    }
    if (t == title(k_inspector)) {
        x->activeviewname = t;
        object *shown = inspectorcontroller_open(v, 0, 1);
        x->inspector = shown;
        // The inspector does not go through show(): inspectorcontroller_open is called for the
        // sidebar, and its result only has to be made active here.
        if (shown) set_active(x, shown);
    } else if (t == title(k_reference)) {
        drawercontroller_reference(o);
    } else if (t == title(k_console)) {
        if (!x->console) x->console = qor::editor::console::qorwindowcontroller_drawer(v);
        x->activeviewname = t;
        if (x->console) show(x, x->console, t);
    } else if (t == title(k_mappings)) {
        // The tabs the patcher view's commands open are opened by a click too.
        drawercontroller_mappings(o);
    } else if (t == title(k_search)) {
        drawercontroller_search(o);
    } else if (t == title(k_commentary)) {
        drawercontroller_commentary(o);
    } else {
        // Titles without a branch above end here. Besides the names added by extensions these are
        // Lessons and Snapshots, which therefore appear only if the patcher's table has an entry
        // for them.
        drawercontroller_extension(o, t);
    }
}

symbol *drawercontroller_defaulttab(object *o) {
    auto *x = reinterpret_cast<t_drawercontroller *>(o);
    if (!valid(x->view)) return title(k_console);
    method enabler = nullptr;
    // If the view has a rule for its dialog command, that rule alone decides between Inspector and
    // Qor; the test further down is not reached.
    if (object_getenabler(x->view, S("dialog"), &enabler) == 0 && enabler)
        return object_commandenabled(x->view, S("dialog")) ? title(k_inspector) : title(k_console);
    // A view without its own rule: an editable patcher in the editor has
    // something to inspect.
    object *patcher = patcher_of(x->view);
    // Either of the two bits in the mask is enough.
    const bool editor = (qor_target_flags_get() & 0x21) != 0;
    return editor && patcher && !jpatcher_get_noedit(patcher) ? title(k_inspector) : title(k_console);
}

namespace {

// --- Class ----------------------------------------------------------------------------------------

t_qor_err tabs_get(t_drawercontroller *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    object *assoc = assoc_of(patcher_of(x->view));
    long n = 0;
    atom *list = nullptr;
    if (assoc && object_attr_get(assoc, S("drawertabs")) &&
        object_attr_getvalueof(assoc, S("drawertabs"), &n, &list) == 0 && n > 0) {
        // The associate's list is handed to the caller as it is, so the caller's old array is
        // freed and the new one becomes the caller's.
        if (*av) sysmem_freeptr(*av);
        *av = list;
        *ac = n;
        return 0;
    }
    // Reached when the associate gave no usable list; an array that came with a count of zero is
    // still freed.
    if (list) sysmem_freeptr(list);
    // The caller's array is reused only if it holds all eight titles. One of five atoms is freed
    // and replaced by one of eight.
    if (*ac < k_count || !*av) {
        if (*av) sysmem_freeptr(*av);
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(k_count * sizeof(atom))));
        if (!*av) return -1;
    }
    for (int i = 0; i < k_count; ++i) atom_setsym(*av + i, g_titles[i]);
    *ac = k_count;
    return 0;
}

// Zero means that the view has no width of its own, either because it lacks the attribute or
// because the value is 0.
t_atom_long own_width(t_drawercontroller *x) {
    return valid(x->view) && object_attr_get(x->view, S("drawerwidth")) ? object_attr_getlong(x->view, S("drawerwidth"))
                                                                          : 0;
}

t_qor_err width_get(t_drawercontroller *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (*ac < 1 || !*av) {
        if (*av) sysmem_freeptr(*av);
        *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
        if (!*av) return -1;
    }
    const t_atom_long own = own_width(x);
    // A view's own width comes first: 320 there gives 320, while 0 gives the shared width, at
    // first 400.
    atom_setlong(*av, own != 0 ? own : g_width);
    *ac = 1;
    return 0;
}

t_qor_err width_set(t_drawercontroller *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    x->drawerwidth = atom_getlong(av);
    // The shared width follows only for a view without its own. Setting 350 makes it 350 if the
    // view's width is 0, and leaves it alone if that is 320.
    if (own_width(x) == 0) g_width = atom_getlong(av);
    return 0;
}

// The accessors of the preference ignore both object arguments, because the width belongs to the
// whole program.
t_qor_err global_width_get(object *, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (*ac < 1 || !*av) {
        if (*av) sysmem_freeptr(*av);
        *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
        if (!*av) return -1;
    }
    atom_setlong(*av, g_width);
    *ac = 1;
    return 0;
}

t_qor_err global_width_set(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    g_width = atom_getlong(av);
    return 0;
}

void dc_notify(t_drawercontroller *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg != S("free")) return;
    auto *from = static_cast<object *>(sender);
    if (from == x->activeview) {
        object_detach_byptr(x, from);
        x->activeview = nullptr;
    }
    // The tests do not exclude one another, since one view can be held in two places: freeing the
    // console while it is shown clears both activeview and console.
    if (from == x->view) x->view = nullptr;
    for (object **v : {&x->console, &x->inspector, &x->reference, &x->mappings, &x->search, &x->commentary})
        if (*v == from) *v = nullptr;
}

void dc_free(t_drawercontroller *x) {
    // Both attachments are dropped before the views are closed, so that closing them does not
    // notify a controller that is being taken down.
    set_active(x, nullptr);
    if (x->view) object_detach_byptr(x, x->view);
    for (object **v : {&x->console, &x->reference, &x->mappings, &x->search, &x->commentary}) close_view(*v);
    x->inspector = nullptr;
}

void *dc_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_drawercontroller *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Clears the fields after the object header only; the header was filled in by object_alloc and
    // has to survive.
    std::memset(reinterpret_cast<char *>(x) + sizeof(object), 0, sizeof(*x) - sizeof(object));
    // An argument that is not an object counts as no view, and the controller then works without a
    // drawer to open.
    x->view = argc > 0 && atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    x->activeviewname = S("");
    if (x->view) object_attach_byptr_register(x, x->view, S("nobox"));
    return x;
}

object *make_for_view(object *view) {
    // The class has to be registered before the object can be made by name; later calls return at
    // once.
    drawercontroller_initclass_internal();
    atom a;
    atom_setobj(&a, view);
    return static_cast<object *>(object_new_typed(S("nobox"), S("drawercontroller"), 1, &a));
}

}  // namespace

void drawercontroller_initclass_internal() {
    // g_class is set only after a successful registration, so a failed attempt is simply repeated
    // by the next call.
    if (g_class) return;
    for (int i = 0; i < k_count; ++i) g_titles[i] = gensym_tr(kTitles[i]);
    qorclass *c = class_new("drawercontroller", as_method(dc_new), as_method(dc_free), sizeof(t_drawercontroller),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(dc_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("tabs", S("symbol"), 514, as_method(tabs_get), nullptr, 0));
    class_addattr(c, attr_offset_new("activeview", S("object"), 0, nullptr,
                                     as_method(+[](t_drawercontroller *x, object *, long ac, atom *av) -> t_qor_err {
                                         // Goes through set_active so that the attachment moves
                                         // along with the value; an empty value clears the active
                                         // view.
                                         set_active(x, ac > 0 ? atom_getobj(av) : nullptr);
                                         return 0;
                                     }),
                                     offsetof(t_drawercontroller, activeview)));
    class_addattr(c, attr_offset_new("activeviewname", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_drawercontroller, activeviewname)));
    class_addattr(c, attr_offset_new("commentaryview", S("object"), 0, nullptr, nullptr,
                                     offsetof(t_drawercontroller, commentary)));
    class_addattr(c, attr_offset_new("drawerwidth", S("long"), 0, as_method(width_get), as_method(width_set),
                                     offsetof(t_drawercontroller, drawerwidth)));
    if (class_register(S("nobox"), c) != 0) {
        // A class that could not be registered belongs to nobody else, so it is freed here and
        // g_class stays null.
        class_free(c);
        return;
    }
    g_class = c;
    preferences_defineoption("newpatchershowsdrawer", "New Patcher Shows Sidebar", "Interface", &g_newshows, nullptr, 1);
    preferences_defineoption("helppatchershowsdrawer", "Help Patcher Shows Sidebar", "Interface", &g_helpshows, nullptr,
                             1);
    preferences_define("drawerwidth", "long", "Patcher Drawer Width", nullptr, "Drawer", 0, as_method(global_width_get),
                       as_method(global_width_set), 1);
    // The width follows the divider; it stays out of the preferences window.
    if (object *app = static_cast<object *>(S("qor")->binding))
        object_attr_addattr_parse(app, S("drawerwidth"), S("invisible"), S("long"), 0, "1");

    struct binding {
        const char *name;
        void *fn;
    };
    // Other code finds these functions by symbol name and casts them to the type it expects,
    // without any check by the compiler. A changed signature therefore has to be changed at the
    // callers as well.
    for (const binding &b : {binding{"drawercontroller_new", reinterpret_cast<void *>(&make_for_view)},
                             binding{"drawercontroller_clicked", reinterpret_cast<void *>(&drawercontroller_clicked)},
                             binding{"drawercontroller_defaulttab", reinterpret_cast<void *>(&drawercontroller_defaulttab)},
                             binding{"drawercontroller_reference", reinterpret_cast<void *>(&drawercontroller_reference)},
                             binding{"drawercontroller_mappings", reinterpret_cast<void *>(&drawercontroller_mappings)},
                             binding{"drawercontroller_search", reinterpret_cast<void *>(&drawercontroller_search)},
                             binding{"drawercontroller_commentary", reinterpret_cast<void *>(&drawercontroller_commentary)},
                             binding{"drawercontroller_extension", reinterpret_cast<void *>(&drawercontroller_extension)}})
        S(b.name)->binding = b.fn;
}

}  // namespace qor::editor::inspector
