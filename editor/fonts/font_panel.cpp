// The font panel object: see font_panel.h. The recent and favourite font
// files are dictionaries whose keys are the font names in the order they
// were added, with the empty symbol as value.
#include "editor/fonts/font_panel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "desktop/panels/settings_folder.h"
#include "editor/dataview/dataview_cells.h"
#include "kernel/model/object_model.h"
#include "qor/qor_controller.h"
#include "qor/qor_jfont.h"
#include "qor/qor_panels.h"

using qor::kernel::as_method;

namespace qor::editor::fonts {

namespace {

// Equal strings give the same symbol pointer, which is why names throughout are compared with ==.
symbol *FS(const char *s) { return gensym(s); }

constexpr const char *kRecentFile = "recentfonts.qorfonts";
constexpr const char *kFavoritesFile = "favoritefonts.qorfonts";
// Applied in fontpanel_addrecent, which drops the oldest names beyond this count.
constexpr long kMaxRecent = 20;

// The object header has to stay the first member, since the same pointer is used both as an object
// and as this struct.
struct t_fontpanel {
    object ob;
    // An array owned by the panel, holding count pointers to objects it does not own; null with
    // count 0 when there are no targets.
    object **targets;
    long count;
    // The view the panel is attached to for notifications, or null. It is cleared when the view is
    // freed, so it must not be set without attaching as well.
    object *view;
    t_dictionary *recent;
    // Null until fixed-width names are first asked for, then rebuilt from recent on each such
    // request.
    t_dictionary *recent_fixed;
    t_dictionary *favorites;
    // Set between the view's startdrag and enddrag; meanwhile its selection changes are ignored
    // and the targets are read once at the end.
    char dragging;
    // Set when the target list is replaced, cleared when a new recent font is added. It tells
    // fontpanel_addrecent whether to append a name or to replace the latest one.
    char targets_changed;
    // A list is written back only when it changed: a file that could not be
    // read is left as the user has it.
    char recent_dirty;
    char favorites_dirty;
};

// Non-null once the class is registered, which makes fontpanel_initclass harmless to call again.
qorclass *g_fontpanel_class = nullptr;
t_fontpanel *s_fontpanel_instance = nullptr;
// Filled by fontpanel_initclass, which instance() runs before making the panel, so it is set
// whenever a panel has targets.
symbol *ps_fontpanel_isfixedwidth = nullptr;
object *g_application = nullptr;

// Looked up through the symbol's binding at each call; callers must allow for null.
object *application() {
    return static_cast<object *>(FS("qor")->binding);
}

// Returns a new dictionary that the caller owns, empty when there is no folder or the file cannot
// be read. The names are copied in their stored order because fontpanel_addrecent takes the last
// key as the latest font.
t_dictionary *read_list(const char *file) {
    t_dictionary *d = nullptr;
    const t_path folder = qor::desktop::panels_settings_folder();
    if (folder && dictionary_read(file, folder, &d) == 0 && d) {
        // Only names count: entries of another kind (a hand-edited file) go.
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        t_dictionary *clean = dictionary_new();
        for (long i = 0; i < n; ++i)
            if (keys[i] && *keys[i]->name) dictionary_appendsym(clean, keys[i], FS(""));
        if (keys) dictionary_freekeys(d, n, keys);
        object_free(d);
        return clean;
    }
    return dictionary_new();
}

// Frees the array only; the objects in it belong to others.
void release_targets(t_fontpanel *x) {
    if (x->targets) sysmem_freeptr(x->targets);
    x->targets = nullptr;
    x->count = 0;
}

// Replaces the targets with the objects among the atoms. The same objects in the same order leave
// everything as it is, including targets_changed: going from a, b to a, b returns early, while b,
// a counts as a new list.
void copy_targets(t_fontpanel *x, long n, atom *av) {
    if (x->count > 0 && n == x->count) {
        bool same = true;
        for (long i = 0; i < n && same; ++i) same = atom_getobj(av + i) == x->targets[i];
        if (same) return;
    }
    release_targets(x);
    x->targets_changed = 1;
    if (n <= 0 || !av) return;
    x->targets = reinterpret_cast<object **>(sysmem_newptr(n * static_cast<long>(sizeof(object *))));
    if (!x->targets) return;
    // Atoms that hold no object are skipped and the rest move up, so count can be lower than n:
    // three atoms with one null object give a count of 2.
    long kept = 0;
    for (long i = 0; i < n; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i)) x->targets[kept++] = atom_getobj(av + i);
    x->count = kept;
}

// Starting from a null av makes the attribute call allocate the atoms, so they are freed here once
// copy_targets has taken the pointers.
void read_view_targets(t_fontpanel *x) {
    if (!x->view) return;
    long n = 0;
    atom *av = nullptr;
    object_attr_getvalueof(x->view, FS("fonttarget"), &n, &av);
    copy_targets(x, n, av);
    if (av) sysmem_freeptr(av);
}

void platform_update(t_fontpanel *x);

void detach_view(t_fontpanel *x) {
    if (x->view) object_detach_byptr(x, x->view);
    x->view = nullptr;
}

// Tells whether setting the value would change the target. A different number of atoms counts as a
// change. If either atom is a symbol, symbols are compared, otherwise both are read as floats, so
// a long 12 equals a float 12.0.
bool value_differs(object *target, symbol *name, long argc, atom *argv) {
    long n = 0;
    atom *av = nullptr;
    object_attr_getvalueof(target, name, &n, &av);
    bool differs = n != argc;
    for (long i = 0; i < n && !differs; ++i) {
        if (atom_gettype(argv + i) == ATOM_SYM || atom_gettype(av + i) == ATOM_SYM)
            differs = atom_getsym(argv + i) != atom_getsym(av + i);
        else
            differs = atom_getfloat(argv + i) != atom_getfloat(av + i);
    }
    if (av) sysmem_freeptr(av);
    return differs;
}

void notify_changed(t_fontpanel *x) {
    for (long i = 0; i < x->count; ++i) object_method(x->targets[i], FS("fontinfochanged"));
}

// Receives messages from the two objects the panel attaches to, the application and the current
// view. The application reports a new active window or a font picked through its fontpanel
// attributes; the view reports changes of selection and drags.
t_qor_err fontpanel_notify(t_fontpanel *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == FS("free")) {
        if (x->view) {
            // A view that is being freed is forgotten first, so that detach_view does not detach
            // from it. The targets go too, as they may not outlive their view.
            if (sender == x->view) x->view = nullptr;
            detach_view(x);
            release_targets(x);
            x->targets_changed = 1;
        }
        return 0;
    }
    if (msg == FS("attr_modified")) {
        symbol *name = data ? static_cast<symbol *>(object_method(data, FS("getname"))) : nullptr;
        if (!name) return 0;
        if (sender && sender == application()) {
            bool changed = false;
            long n = 0;
            atom *av = nullptr;
            if (name == FS("activewindow")) {
                // A window without an associated object gives null, which makes fontpanel_setview
                // drop both the view and the targets.
                object *window = object_attr_getobj(sender, FS("activewindow"));
                object *assoc = window ? static_cast<object *>(object_method(window, FS("getassoc"))) : nullptr;
                fontpanel_setview(assoc, true);
                return 0;
            }
            // Translates the application's attribute into the one the targets have; it stays null
            // for the application's other attributes, which are ignored.
            symbol *target_attr = nullptr;
            if (name == FS("fontpanelfontname")) target_attr = FS("fontname");
            if (name == FS("fontpanelfontsize")) target_attr = FS("fontsize");
            if (name == FS("fontpanelfontface")) target_attr = FS("fontface");
            if (name == FS("fontpanelfontcolor")) target_attr = FS("textcolor");
            if (!target_attr) return 0;
            object_attr_getvalueof(sender, name, &n, &av);
            // Rewrites the face as an integer atom, whatever number type the application
            // delivered.
            if (name == FS("fontpanelfontface") && n > 0) atom_setlong(av, atom_getlong(av));
            if (n > 0) changed = fontpanel_setattr(target_attr, n, av);
            if (av) sysmem_freeptr(av);
            // Targets are told only after the new value is in place, and not at all when
            // fontpanel_setattr reports no change.
            if (changed) notify_changed(x);
            return 0;
        }
        if (sender && sender == x->view && !x->dragging &&
            (name == FS("fonttarget") || name == FS("selectedboxes") || name == FS("editbox"))) {
            read_view_targets(x);
            if (x->count) platform_update(x);
        }
        return 0;
    }
    if (sender && sender == x->view) {
        if (msg == FS("startdrag")) x->dragging = 1;
        if (msg == FS("enddrag")) {
            x->dragging = 0;
            // Catches up with the selection changes that were skipped during the drag.
            read_view_targets(x);
            if (x->count) platform_update(x);
        }
    }
    return 0;
}

// A nonzero preference selects the Cocoa font panel, zero the JUCE one.
bool native_chooser() { return preferences_getlong("nativefontpanel") != 0; }

// Shows the first target's font in the visible chooser, the JUCE one if both are open. With no
// chooser visible it returns early, so the recent list is not touched either. Selecting a box
// while a chooser is open is therefore enough to make its font recent.
void platform_update(t_fontpanel *x) {
    if (!jucefontpanel_isvisible() && !cocoa_utils_fontpanel_isvisible()) return;
    target_font_info info;
    if (!fontpanel_gettargetfontinfo(&info) || !info.name) return;
    fontpanel_addrecent(info.name);
    if (jucefontpanel_isvisible())
        jucefontpanel_setselection(info.name, &info.colour, info.fixedwidthonly, info.mixed, info.size);
    else
        cocoa_utils_fontpanel_setselection(info.name, &info.colour, info.fixedwidthonly, info.mixed, info.size);
    (void)x;
}


void fontpanel_show(t_fontpanel *x) {
    if (native_chooser())
        cocoa_utils_fontpanel_show(1);
    else
        jucefontpanel_show(1);
    // Comes after the chooser is shown, because platform_update does nothing while none is
    // visible.
    if (x->count) platform_update(x);
}

void fontpanel_hide(t_fontpanel *) {
    if (native_chooser())
        cocoa_utils_fontpanel_show(0);
    else
        jucefontpanel_show(0);
}

void fontpanel_set(t_fontpanel *x, long n, atom *av, object *view) {
    // The view goes first: a null view releases the targets, which would throw away the new list
    // if it had been copied before.
    fontpanel_setview(view, false);
    copy_targets(x, n, av);
    if (x->count) platform_update(x);
}

void *fontpanel_new(long n, atom *av, object *view) {
    auto *x = static_cast<t_fontpanel *>(object_alloc(g_fontpanel_class));
    if (!x) return nullptr;
    x->targets = nullptr;
    x->count = 0;
    x->view = nullptr;
    x->recent_fixed = nullptr;
    x->dragging = 0;
    x->targets_changed = 0;
    x->recent_dirty = 0;
    x->favorites_dirty = 0;
    copy_targets(x, n, av);
    x->recent = read_list(kRecentFile);
    x->favorites = read_list(kFavoritesFile);
    object_register(FS("nobox"), symbol_unique(), x);
    // Attaching to the application is what brings its active window and font changes to
    // fontpanel_notify.
    if (object *app = application()) object_attach_byptr(x, app);
    if (view) fontpanel_setview(view, false);
    return x;
}

// Does not write the lists, so changes must be saved through fontpanel_write_lists before the
// panel is freed.
void fontpanel_free(t_fontpanel *x) {
    release_targets(x);
    detach_view(x);
    if (object *app = application()) object_detach_byptr(x, app);
    for (t_dictionary **d : {&x->recent, &x->recent_fixed, &x->favorites}) {
        if (*d) object_free(*d);
        *d = nullptr;
    }
}

// Makes the single panel on first use, which also registers the class and reads both font files.
// Callers check for null because the allocation can fail.
t_fontpanel *instance() {
    if (!s_fontpanel_instance) {
        fontpanel_initclass();
        // No view is passed: fontpanel_new would hand it to fontpanel_setview, which calls
        // instance() again before this pointer is set.
        s_fontpanel_instance = static_cast<t_fontpanel *>(fontpanel_new(0, nullptr, nullptr));
    }
    return s_fontpanel_instance;
}

long write_list(t_dictionary *d, const char *file, t_path folder) { return d ? dictionary_write(d, file, folder) : 0; }

// --- Client windows -----------------------------------------------------------------------------

t_qor_err fonttarget_get(object *window, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(1, ac, av, &alloc) != 0) return -1;
    atom_setobj(*av, window);
    *ac = 1;
    return 0;
}

// The marker fontpanel_setview looks for when it decides whether to accept an object that is not a
// patcher view.
t_qor_err isclientwindow_get(object *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(1, ac, av, &alloc) != 0) return -1;
    atom_setlong(*av, 1);
    *ac = 1;
    return 0;
}

long fontpanel_enable(object *, symbol *) { return 1; }

long clientwindow_show(object *window, symbol *, long, atom *, atom *) {
    long n = 0;
    atom *av = nullptr;
    object_attr_getvalueof(window, FS("fonttarget"), &n, &av);
    t_fontpanel *x = instance();
    if (x) {
        fontpanel_set(x, n, av, window);
        fontpanel_show(x);
    }
    // Can be freed here, since fontpanel_set copies the object pointers out of the atoms.
    if (av) sysmem_freeptr(av);
    return 1;
}

// Only hides the chooser; the panel keeps its view and targets.
long clientwindow_hide(object *, symbol *, long, atom *, atom *) {
    if (t_fontpanel *x = instance()) fontpanel_hide(x);
    return 1;
}

// The keys of a font list, sorted by name.
std::vector<symbol *> sorted_names(t_dictionary *d) {
    std::vector<symbol *> out;
    long n = 0;
    symbol **keys = nullptr;
    if (d && dictionary_getkeys(d, &n, &keys) == 0) out.assign(keys, keys + n);
    if (keys) dictionary_freekeys(d, n, keys);
    // Byte order, not alphabetical order without case: "Zapfino" comes before "arial".
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

}  // namespace

std::vector<symbol *> fontpanel_recent_names(bool fixedwidthonly) {
    return sorted_names(fontpanel_getrecent(fixedwidthonly ? 1 : 0));
}

std::vector<symbol *> fontpanel_favorite_names() { return sorted_names(fontpanel_getfavorites()); }

void fontpanel_initclass() {
    if (g_fontpanel_class) return;
    // The font menus of data-view cells (the inspector's font rows) list
    // the panel's recent and favourite fonts and add favourites to it.
    font_menu_source &menus = dataview_font_menu_source();
    menus.recent = fontpanel_recent_names;
    menus.favorites = fontpanel_favorite_names;
    menus.addfavorite = fontpanel_addfavorite;
    qorclass *c = class_new("fontpanel", as_method(fontpanel_new), as_method(fontpanel_free), sizeof(t_fontpanel),
                            nullptr, 0);
    class_addmethod(c, as_method(fontpanel_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fontpanel_show), "show", 0);
    class_addmethod(c, as_method(fontpanel_hide), "hide", 0);
    class_addmethod(c, as_method(fontpanel_set), "set", ARG_DIRECT, 0);
    class_register(FS("nobox"), c);
    g_fontpanel_class = c;
    g_application = application();
    ps_fontpanel_isfixedwidth = FS("fontpanel_isfixedwidth");
}

object *fontpanel_getinstance() { return instance() ? &instance()->ob : nullptr; }

// Reads the existing panel without creating one; the result is a copy that later target changes do
// not affect.
std::vector<object *> fontpanel_targets() {
    std::vector<object *> out;
    if (t_fontpanel *x = s_fontpanel_instance) out.assign(x->targets, x->targets + x->count);
    return out;
}

object *fontpanel_view() { return s_fontpanel_instance ? s_fontpanel_instance->view : nullptr; }

void fontpanel_setview(object *view, bool update) {
    t_fontpanel *x = instance();
    if (!x) return;
    if (x->view) {
        // Choosing the current view again does nothing, even with update: the targets are not read
        // again.
        if (x->view == view) return;
        if (view && object_attr_get(view, FS("owner"))) {
            object *owner = object_attr_getobj(view, FS("owner"));
            // A new view whose owner says it is inspecting the present targets does not take over,
            // so opening it leaves the panel working on the same objects.
            if (owner && object_method(owner, FS("matchinspectees"), reinterpret_cast<void *>(x->count), x->targets))
                return;
        }
        detach_view(x);
    }
    if (!view) {
        release_targets(x);
        return;
    }
    // The former view is already detached here, so a refused object leaves the panel without a
    // view but with its targets unchanged.
    if (object_classname(view) != FS("patcherview") && !object_attr_getlong(view, FS("fontpanel_isclientwindow")))
        return;
    x->view = view;
    object_attach_byptr_register(x, view, FS("nobox"));
    if (update) {
        read_view_targets(x);
        if (x->count) platform_update(x);
    }
}

// The panel owns the dictionary it returns. The fixed-width one is freed and rebuilt at the next
// call with the flag, so callers must not keep it.
t_dictionary *fontpanel_getrecent(long fixedwidthonly) {
    t_fontpanel *x = instance();
    if (!x) return nullptr;
    if (!fixedwidthonly) return x->recent;
    if (x->recent_fixed) object_free(x->recent_fixed);
    x->recent_fixed = dictionary_new();
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(x->recent, &n, &keys);
    for (long i = 0; i < n; ++i)
        if (jfont_isfixedwidth(keys[i]->name)) dictionary_appendsym(x->recent_fixed, keys[i], FS(""));
    if (keys) dictionary_freekeys(x->recent, n, keys);
    return x->recent_fixed;
}

// Trying several fonts on one selection leaves only the last of them. With A, B in the list and
// new targets, choosing C gives A, B, C; choosing D on the same targets replaces C, giving A, B,
// D. After the targets change, E is appended. A name already in the list keeps its place and
// leaves targets_changed set, so the next new name is still appended.
void fontpanel_addrecent(symbol *name) {
    t_fontpanel *x = instance();
    if (!x || !name || !*name->name) return;
    if (!dictionary_hasentry(x->recent, name)) {
        if (!x->targets_changed) {
            long n = 0;
            symbol **keys = nullptr;
            dictionary_getkeys_ordered(x->recent, &n, &keys);
            if (n > 0) dictionary_deleteentry(x->recent, keys[n - 1]);
            if (keys) dictionary_freekeys(x->recent, n, keys);
        }
        dictionary_appendsym(x->recent, name, FS(""));
        x->targets_changed = 0;
        x->recent_dirty = 1;
    }
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(x->recent, &n, &keys);
    // Keys are in the order added, so this removes the oldest: with 22 names, i = 0 and 1 are
    // deleted and 20 remain.
    for (long i = 0; n - i > kMaxRecent; ++i) dictionary_deleteentry(x->recent, keys[i]);
    if (keys) dictionary_freekeys(x->recent, n, keys);
}

// The first target decides the route. If it is a box in a patcher with a controller, the change
// goes through that controller as one transaction; otherwise the attribute is set directly on each
// target.
bool fontpanel_setattr(symbol *name, long argc, atom *argv) {
    t_fontpanel *x = instance();
    if (!x || x->count == 0 || !name) return false;
    object *first = x->targets[0];
    object *patcher = nullptr;
    object *controller = nullptr;
    if (object_class(first) && class_namespace(object_class(first)) == FS("box")) {
        patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(first));
        if (patcher) controller = jpatcher_get_controller(patcher);
    }
    if (controller) {
        // Only boxes whose value would change are passed on. If there are none, it returns before
        // opening a transaction.
        std::vector<object *> marked;
        for (long i = 0; i < x->count; ++i)
            if (value_differs(x->targets[i], name, argc, argv)) marked.push_back(x->targets[i]);
        if (marked.empty()) return false;
        jpatchercontroller_begintransaction_localized(controller, FS("changefont"));
        jpatchercontroller_setattr(controller, static_cast<long>(marked.size()), marked.data(), name, 0, argc, argv);
        jpatchercontroller_endtransaction(controller);
        return true;
    }
    // Values are not compared on this route, so the answer is true even if the targets already had
    // them.
    for (long i = 0; i < x->count; ++i) object_attr_setvalueof(x->targets[i], name, argc, argv);
    return x->count > 0;
}

// Takes the values from the first target and compares the others with it. It does not create a
// panel, and info is reset to its defaults even when the answer is false.
bool fontpanel_gettargetfontinfo(target_font_info *info) {
    t_fontpanel *x = s_fontpanel_instance;
    *info = target_font_info{};
    if (!x || x->count == 0) return false;
    object *first = x->targets[0];
    info->name = object_attr_getsym(first, FS("fontname"));
    info->face = static_cast<long>(object_attr_getlong(first, FS("fontface")));
    info->size = object_attr_getfloat(first, FS("fontsize"));
    info->fixedwidthonly = static_cast<long>(object_attr_getlong(first, ps_fontpanel_isfixedwidth));
    // Targets without a readable text colour are reported as opaque black.
    if (!object_attr_get(first, FS("textcolor")) || object_attr_getjrgba(first, FS("textcolor"), &info->colour) != 0)
        info->colour = {0, 0, 0, 1};
    // Stops early at 7, when all three flags (1, 2 and 4) are set. Targets that differ in name and
    // size but share a face give 1 + 4 = 5.
    for (long i = 1; i < x->count && info->mixed != 7; ++i) {
        object *t = x->targets[i];
        if (object_attr_getsym(t, FS("fontname")) != info->name) info->mixed |= 1;
        if (object_attr_getlong(t, FS("fontface")) != info->face) info->mixed |= 2;
        if (object_attr_getfloat(t, FS("fontsize")) != info->size) info->mixed |= 4;
    }
    return true;
}

void fontpanel_refresh_chooser() {
    if (t_fontpanel *x = instance()) platform_update(x);
}

// A null name also gets the default; if there is no default font, the name comes back unchanged.
symbol *fontpanel_enforce_fixedwidth(symbol *name) {
    if (name && jfont_isfixedwidth(name->name)) return name;
    const char *fixed = jfont_get_default_fixedwidth_name();
    return fixed ? gensym(fixed) : name;
}

// Both lists are tried even if the first fails, and the recent list's error is the one returned
// when both do.
long fontpanel_write_lists() {
    t_fontpanel *x = instance();
    const t_path folder = qor::desktop::panels_settings_folder();
    if (!x || !folder) return 0;
    const long a = x->recent_dirty ? write_list(x->recent, kRecentFile, folder) : 0;
    const long b = x->favorites_dirty ? write_list(x->favorites, kFavoritesFile, folder) : 0;
    // The flag is cleared only after success, so a failed list is written again at the next call.
    if (!a) x->recent_dirty = 0;
    if (!b) x->favorites_dirty = 0;
    return a ? a : b;
}

// Changes not yet written are dropped; the next call to instance() makes a new panel and reads the
// files again.
void fontpanel_reset() {
    if (!s_fontpanel_instance) return;
    object_free(s_fontpanel_instance);
    s_fontpanel_instance = nullptr;
}

// Lets windows of the class act as font targets. The class needs its own fontname, fontsize and
// fontface attributes, which the two font info functions below use.
void fontpanel_clientwindow_initclass(qorclass *c) {
    if (!c) return;
    class_addattr(c, attr_offset_new("fonttarget", FS("object"), ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE,
                                     as_method(fonttarget_get), nullptr, 0));
    class_addattr(c, attr_offset_new("fontpanel_isclientwindow", FS("char"), ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE,
                                     as_method(isclientwindow_get), nullptr, 0));
    class_addcommand(c, as_method(clientwindow_show), as_method(fontpanel_enable), nullptr, "showfontpanel");
    class_addcommand(c, as_method(clientwindow_hide), as_method(fontpanel_enable), nullptr, "hidefontpanel");
}

void fontpanel_clientwindow_setfontinfo(object *window, symbol *name, long face, double size) {
    if (!window) return;
    if (name) object_attr_setsym(window, FS("fontname"), name);
    object_attr_setfloat(window, FS("fontsize"), size);
    object_attr_setlong(window, FS("fontface"), face);
    t_fontpanel *x = s_fontpanel_instance;
    // The chooser follows only if this window is the sole target; otherwise the new values are
    // just stored in the window.
    if (x && x->count == 1 && x->targets[0] == window) platform_update(x);
}

// Each output pointer may be null to skip that value; without a window, none of them is written.
void fontpanel_clientwindow_getfontinfo(object *window, symbol **name, double *size, long *face) {
    if (!window) return;
    if (name) *name = object_attr_getsym(window, FS("fontname"));
    if (size) *size = object_attr_getfloat(window, FS("fontsize"));
    if (face) *face = static_cast<long>(object_attr_getlong(window, FS("fontface")));
}

}  // namespace qor::editor::fonts

using namespace qor::editor::fonts;

extern "C" {

// The panel keeps ownership of the returned dictionary, which goes away with it.
t_dictionary *fontpanel_getfavorites(void) {
    t_fontpanel *x = instance();
    return x ? x->favorites : nullptr;
}

void fontpanel_addfavorite(symbol *name) {
    t_fontpanel *x = instance();
    if (!x || !name || !*name->name) return;
    // Returning before the flag is set means that adding an existing favourite neither moves it
    // nor causes a write.
    if (dictionary_hasentry(x->favorites, name)) return;
    dictionary_appendsym(x->favorites, name, FS(""));
    x->favorites_dirty = 1;
}

void fontpanel_shutdown(void) { fontpanel_write_lists(); }

}  // extern "C"
