/*
 * Two box classes here put a patcher file of their own into the window around their patcher, and
 * view commands toggle the drawer, the transport bar and the format palette. Creation takes the
 * parent patcher from the "#P" binding, and a bang then stores the box with that patcher and adds
 * its command and toolbar button. A later command finds the box again through the patcher's
 * "lookupbarextension", and opening it makes the hosted patcher on demand and then the views on
 * it. The box attaches to the view that opened it and forgets watched objects when they report
 * "free". Freeing the box takes down the button, the bar or drawer, the views and the hosted
 * patcher.
 */
#include "editor/frame/extension_boxes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include "editor/frame/bar_extensions.h"
#include "editor/frame/patcher_frame.h"
#include "editor/view/patcherview.h"
#include "editor/view/patcherview_sidebar.h"
#include "kernel/model/object_model.h"
#include "qor/qor_menus.h"

namespace qor::editor::frame {

namespace {

symbol *esym(const char *s) { return gensym(s); }

// The two class pointers serve object allocation and also mark, when not null, that the class has
// been registered.
qorclass *g_side_class = nullptr;
qorclass *g_top_class = nullptr;

symbol *no_symbol() { return esym(""); }
// A null symbol and one with an empty name both count as no name.
bool is_named(symbol *s) { return s && *s->name; }

// The "patcherframe" attribute carries a juce::Component pointer typed as an object, so it is cast
// back to Component first and then checked with dynamic_cast. The result is null for a null view,
// for a view with no frame and for a component of another kind.
PatcherFrameComponent *frame_of_view(object *view) {
    object *f = view ? object_attr_getobj(view, esym("patcherframe")) : nullptr;
    return f ? dynamic_cast<PatcherFrameComponent *>(reinterpret_cast<juce::Component *>(f)) : nullptr;
}

object *extension_view_patcher(object *view) { return view ? object_attr_getobj(view, esym("patcher")) : nullptr; }

// --- Commands of the views --------------------------------------------------------------------------

// The view's sidebar tab of that name: closed when the drawer shows it,
// otherwise opened.
void *extensionsidebar(object *view, symbol *s, long, atom *, atom *) {
    PatcherFrameComponent *frame = frame_of_view(view);
    if (!frame) return nullptr;
    // Both tests matter: when the drawer is open on another tab, the command goes on to open this
    // one instead of closing the drawer.
    if (frame->drawerOpen && frame->drawerTab == s) {
        frame->closePatcherDrawer(s);
        jmenu_command_setstate(s, 0);
        return nullptr;
    }
    object *patcher = extension_view_patcher(view);
    // This finds the box because barext_bang stores a side box under its cmd, which is also the
    // name of the command being run.
    auto *box = patcher ? static_cast<object *>(object_method(patcher, esym("lookupbarextension"), s)) : nullptr;
    if (!box) return nullptr;
    auto *shown = static_cast<object *>(object_method(box, esym("open"), view, s));
    if (shown) frame->showPatcherViewInDrawer(shown, s);
    // The tick follows the outcome, so a box that could make no view leaves its command unticked.
    jmenu_command_setstate(s, shown ? 1 : 0);
    return nullptr;
}

// A real patcher view gets its answer from the general sidebar-tab check. For other views the
// command stays enabled, and just its tick depends on the drawer.
long extensionsidebar_enable(object *view, symbol *s) {
    if (view && qor::editor::is_patcherview(view))
        return qor::editor::patcherview_sidebartab_enable(qor::editor::as_view(view), s, s, false, nullptr, true, false);
    PatcherFrameComponent *frame = frame_of_view(view);
    jmenu_command_setstate(s, frame && frame->drawerOpen && frame->drawerTab == s ? 1 : 0);
    return 1;
}

void *transportbar(object *view, symbol *s, long, atom *, atom *) {
    if (PatcherFrameComponent *frame = frame_of_view(view)) {
        frame->setTransportBarVisible(!frame->transportBarShown());
        // The tick is read back from the frame after the change, so it shows the state the frame
        // really took.
        jmenu_command_setstate(s, frame->transportBarShown() ? 1 : 0);
    }
    return nullptr;
}

// The command stays enabled even without a frame; it is then merely unticked.
long transportbar_enable(object *view, symbol *s) {
    PatcherFrameComponent *frame = frame_of_view(view);
    jmenu_command_setstate(s, frame && frame->transportBarShown() ? 1 : 0);
    return 1;
}

// The format palette's bar: shown and hidden by the view's "formatpalette"
// command, ticked while shown.
void *formatpalette_command(object *view, symbol *s, long argc, atom *argv, atom *) {
    if (PatcherFrameComponent *frame = frame_of_view(view)) {
        // A menu's toggle passes the state it asks for; otherwise it flips.
        const bool show = argc > 0 && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT)
                              ? atom_getlong(argv) != 0
                              : !frame->formatPaletteShown();
        frame->setFormatPaletteVisible(show);
        jmenu_command_setstate(s, frame->formatPaletteShown() ? 1 : 0);
    }
    return nullptr;
}

// Unlike the transport bar's command, this one is disabled when the view has no frame.
long formatpalette_command_enable(object *view, symbol *s) {
    PatcherFrameComponent *frame = frame_of_view(view);
    jmenu_command_setstate(s, frame && frame->formatPaletteShown() ? 1 : 0);
    return frame ? 1 : 0;
}

// --- Common ----------------------------------------------------------------------------------------

t_barextension *barext_new(qorclass *c, bool top, long argc, atom *argv) {
    auto *x = static_cast<t_barextension *>(object_alloc(c));
    if (!x) return nullptr;
    // The symbol fields start as a real symbol, not null, because loading reads x->name->name
    // without a check.
    x->name = x->label = x->toolbaricon = x->cmd = x->before = no_symbol();
    x->spaceafter = 1;
    x->top = top ? 1 : 0;
    // The attribute list has to be set up before the arguments are processed, since an "attrs"
    // argument goes through a setter that works on this count and array.
    barextension_initattrs(&x->attrcount, &x->attrs);
    // The parent is whatever "#P" is bound to at the moment of creation, so it has to be read here
    // and kept.
    x->parent = static_cast<object *>(esym("#P")->binding);
    // Arguments come after the defaults above, so an argument wins and a field left out keeps its
    // default.
    attr_args_process(x, static_cast<short>(argc), argv);
    object_register(esym("box"), symbol_unique(), x);
    return x;
}

// A top-bar box is stored under the fixed key "transportbar" whatever its cmd is, which lets
// topbarextension_createview find it without knowing the cmd. A side box is stored under its cmd.
symbol *key_of(t_barextension *x) { return x->top ? esym("transportbar") : x->cmd; }

void barext_bang(t_barextension *x) {
    symbol *key = key_of(x);
    // Without a parent, a key and a command name there is nothing to register, so the bang does
    // nothing.
    if (!x->parent || !is_named(key) || !is_named(x->cmd)) return;
    // Any answer but 1 ends the registration here: no command or button is added and registered
    // stays as it was.
    if (reinterpret_cast<intptr_t>(object_method(x->parent, esym("storebarextension"), key, x)) != 1) return;
    if (x->top)
        patcherview_addcommand_dynamic(qor::kernel::as_method(transportbar), qor::kernel::as_method(transportbar_enable), x->cmd);
    else
        patcherview_addcommand_dynamic(qor::kernel::as_method(extensionsidebar), qor::kernel::as_method(extensionsidebar_enable), x->cmd);
    symbol *toolbar = esym(x->top ? "top_patcher" : "right_patcher");
    // With no "before" given, a top button is placed relative to "formatpalette" and a side button
    // relative to "showsidebarsearch".
    symbol *before = is_named(x->before) ? x->before : esym(x->top ? "formatpalette" : "showsidebarsearch");
    x->spaceradded = barextension_maketoolbaritem(&x->ob, x->parent, x->cmd, x->toolbaricon, x->label, toolbar, before,
                                                  x->top ? nullptr : "sidebarblues", x->spaceafter);
    // This flag lets barext_int act and tells the free functions that there is a toolbar button to
    // remove.
    x->registered = 1;
}

// Ignored until a bang has registered the box. The owner view passed on is null while no view has
// opened the box.
void barext_int(t_barextension *x, long n) {
    if (!x->parent || !x->registered) return;
    barextension_setopen(x->parent, x->ownerview, x->cmd, n);
}

// Clears the pointer to a watched object that is being freed, so that no later detach or free
// touches it. The owner view and its patcher are cleared together, as one was derived from the
// other.
void barext_notify(t_barextension *x, symbol *, symbol *msg, object *sender, void *) {
    if (msg != esym("free")) return;
    if (sender == x->createdview) x->createdview = nullptr;
    if (sender == x->ownerview) {
        x->ownerview = nullptr;
        x->ownerpatcher = nullptr;
    }
    if (sender == x->hosted) x->hosted = nullptr;
}

void own_view(t_barextension *x, object *view) {
    // Returning early for the same view keeps the box attached to it once. Otherwise the old view
    // is detached before the new one is attached, and passing null just lets go.
    if (x->ownerview == view) return;
    if (x->ownerview) object_detach_byptr(x, x->ownerview);
    x->ownerview = view;
    x->ownerpatcher = extension_view_patcher(view);
    if (view) object_attach_byptr_register(x, view, esym("nobox"));
}

void free_views(t_barextension *x) {
    if (object *v = x->createdview) {
        // The field is cleared before the view goes, so a "free" notice arriving meanwhile finds
        // nothing to match. The retained view below is freed without a detach.
        x->createdview = nullptr;
        object_detach_byptr(x, v);
        object_free(v);
    }
    if (object *v = x->retainedview) {
        x->retainedview = nullptr;
        object_free(v);
    }
}

void free_hosted(t_barextension *x) {
    // The views go first because they show the hosted patcher freed below.
    free_views(x);
    if (object *p = x->hosted) {
        x->hosted = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
}

// --- Side bar ------------------------------------------------------------------------------------

t_qor_err side_name_set(t_barextension *x, object *, long ac, atom *av) {
    // An argument that is missing or not a symbol clears the name. A patcher already hosted is
    // reloaded at once; otherwise loading waits for the first opening.
    x->name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : no_symbol();
    if (x->hosted) barextension_load(x->hosted, x->name->name, x->attrcount, x->attrs, x->scrollbars);
    return 0;
}

t_qor_err side_attrs_set(t_barextension *x, object *, long ac, atom *av) {
    // The list is stored without reloading the hosted patcher; it takes effect at the next load,
    // such as one caused by setting "name".
    barextension_setattrs(ac, av, &x->attrcount, &x->attrs);
    return 0;
}

t_qor_err side_attrs_get(t_barextension *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    long n = 0;
    atom *names = nullptr;
    barextension_getattrs(x->attrcount, x->attrs, &n, &names);
    char alloc = 0;
    // The copy stops at the smaller of the number of names and *ac. With no names, or when
    // allocation fails, the caller gets a count of 0.
    if (n > 0 && atom_alloc_array(n, ac, av, &alloc) == 0)
        for (long i = 0; i < n && i < *ac; ++i) (*av)[i] = names[i];
    else
        *ac = 0;
    // The names array is a temporary that belongs to this function, so it is released whether or
    // not it was copied.
    if (names) sysmem_freeptr(names);
    return 0;
}

void *side_open(t_barextension *x, object *view, symbol *) { return sidebarextension_createview(x, view); }

void side_free(t_barextension *x) {
    barextension_freeattrs(x->attrcount, x->attrs);
    // Pointer and count are reset together, so whatever runs during the rest of the teardown sees
    // an empty list and not freed memory.
    x->attrs = nullptr;
    x->attrcount = 0;
    // The drawer is closed while the owner view is still known and the box's views still exist;
    // own_view and free_hosted below take both away.
    if (x->ownerview) object_method(x->ownerview, esym("closepatcherdrawer"), x->cmd);
    if (x->parent && x->registered) {
        barextension_deletefromtoolbar(x->parent, esym("right_patcher"), x->cmd);
        barextension_delete(x->parent, x->cmd, &x->ob, nullptr);
    }
    own_view(x, nullptr);
    free_hosted(x);
    object_unregister(x);
}

void *side_new(symbol *, long argc, atom *argv) { return barext_new(g_side_class, false, argc, argv); }

// --- Top bar --------------------------------------------------------------------------------------

t_qor_err top_attrs_set(t_barextension *, object *, long, atom *) { return 0; }
// Reports an empty list, in line with the setter that stores nothing and with the top bar's load,
// which passes no attributes.
t_qor_err top_attrs_get(t_barextension *, object *, long *ac, atom **) {
    if (ac) *ac = 0;
    return 0;
}

void top_free(t_barextension *x) {
    if (x->parent && x->registered) barextension_deletefromtoolbar(x->parent, esym("top_patcher"), x->cmd);
    // The bar is hidden before the hosted patcher is freed, so the frame is not left showing a
    // view of it. A bar that is already hidden is left alone.
    if (x->ownerview)
        if (PatcherFrameComponent *frame = frame_of_view(x->ownerview); frame && frame->transportBarShown())
            frame->setTransportBarVisible(false);
    if (x->parent) barextension_delete(x->parent, esym("transportbar"), &x->ob, x->hosted);
    own_view(x, nullptr);
    // The box owns what it hosts: its patcher and views go with it.
    free_hosted(x);
    object_unregister(x);
}

void *top_new(symbol *, long argc, atom *argv) { return barext_new(g_top_class, true, argc, argv); }

void add_common(qorclass *c) {
    using qor::kernel::as_method;
    class_obexoffset_set(c, offsetof(t_barextension, obex));
    class_addmethod(c, as_method(barext_bang), "bang", 0);
    class_addmethod(c, as_method(barext_int), "int", ARG_LONG, 0);
    // Needed for own_view's attachment: the "free" notice of a watched view reaches the box
    // through this method.
    class_addmethod(c, as_method(barext_notify), "notify", ARG_DIRECT, 0);
    auto sym_attr = [c](const char *name, size_t offset, method set = nullptr) {
        class_addattr(c, attr_offset_new(name, esym("symbol"), 0, nullptr, set, static_cast<long>(offset)));
    };
    sym_attr("label", offsetof(t_barextension, label));
    sym_attr("toolbaricon", offsetof(t_barextension, toolbaricon));
    sym_attr("cmd", offsetof(t_barextension, cmd));
    sym_attr("before", offsetof(t_barextension, before));
    class_addattr(c, attr_offset_new("spaceafter", esym("char"), 0, nullptr, nullptr,
                                     offsetof(t_barextension, spaceafter)));
    class_addattr(c, attr_offset_new("scrollbars", esym("char"), 0, nullptr, nullptr,
                                     offsetof(t_barextension, scrollbars)));
}

}  // namespace

object *sidebarextension_createview(t_barextension *x, object *view) {
    // This comes before own_view, so while the view lives the box stays with the view that first
    // opened it, even when another one asks.
    if (x->createdview) return x->createdview;
    own_view(x, view);
    // The patcher is made and loaded on the first opening and reused afterwards, so reopening does
    // not read the file again.
    if (!x->hosted) {
        const t_rect r{0, 0, 400, 400};
        x->hosted = barextension_makepatcher(&x->ob, &r);
        if (x->hosted) barextension_load(x->hosted, x->name->name, x->attrcount, x->attrs, x->scrollbars);
    }
    if (!x->hosted) return nullptr;
    x->createdview = barextension_createpatcherview(&x->ob, x->hosted);
    // A width that is not a number asks for none; one beyond what a drawer
    // can be asks for the widest.
    if (x->width != 0 && !std::isnan(x->width) && view)
        object_attr_setlong(view, esym("drawerwidth"),
                            static_cast<t_atom_long>(std::clamp(x->width, static_cast<double>(INT_MIN),
                                                                static_cast<double>(INT_MAX))));
    // A retained view can outlast the created one, since barext_notify clears createdview alone.
    // The old one is therefore freed before it is replaced.
    if (x->retainedview) object_free(x->retainedview);
    x->retainedview = barextension_makeretainedpatcherview(x->hosted);
    // Sent last, when both the shown view and the retained one are in place.
    if (x->createdview) object_method(x->createdview, esym("vis"));
    return x->createdview;
}

object *topbarextension_createview(object *view) {
    object *patcher = extension_view_patcher(view);
    auto *x = patcher ? static_cast<t_barextension *>(object_method(patcher, esym("lookupbarextension"),
                                                                      esym("transportbar")))
                      : nullptr;
    // A side box whose cmd is "transportbar" would be stored under the same key, so the kind is
    // checked before the box is used as a top bar.
    if (!x || !x->top) return nullptr;
    // Unlike the side bar, the latest view to ask takes over the box, and the views made for the
    // previous one are freed below.
    own_view(x, view);
    if (!x->hosted) {
        // A height of 40 gives a patcher of 2500 by 40, and 0 gives 2500 by 26. The height is read
        // when the patcher is made, so a later change does not resize an existing one.
        const t_rect r{0, 0, 2500, x->height != 0 ? x->height : 26};
        x->hosted = barextension_makepatcher(&x->ob, &r);
        if (x->hosted) barextension_load(x->hosted, x->name->name, 0, nullptr, x->scrollbars);
    }
    if (!x->hosted) return nullptr;
    // A new showing makes new views: the ones of the last showing go.
    free_views(x);
    x->createdview = barextension_createpatcherview(&x->ob, x->hosted);
    x->retainedview = barextension_makeretainedpatcherview(x->hosted);
    if (x->createdview) object_method(x->createdview, esym("vis"));
    return x->createdview;
}

// The palette view a patcher view's window shows, or null.
object *formatpalette_shownview(object *view) {
    PatcherFrameComponent *frame = frame_of_view(view);
    return frame && frame->formatPaletteShown() ? frame->getFormatPaletteView() : nullptr;
}

void formatpalette_register_command() {
    // Publishes the function through a symbol's binding, so it can be fetched by name and called
    // through the pointer.
    esym("formatpalette_shownview")->binding = reinterpret_cast<void *>(&formatpalette_shownview);
    patcherview_addcommand_dynamic(qor::kernel::as_method(formatpalette_command),
                                   qor::kernel::as_method(formatpalette_command_enable), esym("formatpalette"));
    // The menus and the palette's close box send the command by its name.
    if (qorclass *c = class_findbyname(esym("nobox"), esym("patcherview"), nullptr))
        class_addmethod(c, qor::kernel::as_method(formatpalette_command), "formatpalette", ARG_ATOMSRET, 0);
}

}  // namespace qor::editor::frame

extern "C" void sidebarextension_initclass(void) {
    using namespace qor::editor::frame;
    using qor::kernel::as_method;
    // Makes repeated calls harmless; the pointer is set once the class has been registered.
    if (g_side_class) return;
    qorclass *c = class_new("sidebarextension", as_method(side_new), as_method(side_free), sizeof(t_barextension),
                            nullptr, ARG_ATOMS, 0);
    add_common(c);
    class_addmethod(c, as_method(side_open), "open", ARG_DIRECT, 0);
    // "close" is accepted but does nothing, so the views stay ready for the next opening.
    class_addmethod(c, as_method(+[](t_barextension *) {}), "close", 0);
    class_addattr(c, attr_offset_new("name", esym("symbol"), 0, nullptr, as_method(side_name_set),
                                     offsetof(t_barextension, name)));
    // This attribute has no field offset, so reading and writing both go through the two
    // functions, which convert between atoms and the stored symbol array.
    class_addattr(c, attribute_new("attrs", esym("symbol"), 0, as_method(side_attrs_get), as_method(side_attrs_set)));
    class_addattr(c, attr_offset_new("width", esym("float64"), 0, nullptr, nullptr, offsetof(t_barextension, width)));
    class_register(esym("box"), c);
    g_side_class = c;
}

extern "C" void topbarextension_initclass(void) {
    using namespace qor::editor::frame;
    using qor::kernel::as_method;
    if (g_top_class) return;
    qorclass *c = class_new("topbarextension", as_method(top_new), as_method(top_free), sizeof(t_barextension),
                            nullptr, ARG_ATOMS, 0);
    add_common(c);
    // With no setter, a new name is just stored. It is read when the hosted patcher is first made,
    // so changing it later does not reload the bar.
    class_addattr(c, attr_offset_new("name", esym("symbol"), 0, nullptr, nullptr, offsetof(t_barextension, name)));
    class_addattr(c, attribute_new("attrs", esym("symbol"), 0, as_method(top_attrs_get), as_method(top_attrs_set)));
    class_addattr(c, attr_offset_new("height", esym("float64"), 0, nullptr, nullptr, offsetof(t_barextension, height)));
    class_register(esym("box"), c);
    g_top_class = c;
}
