// The patcher view object: its record, its class (attributes and the table
// of messages), creation in its four forms, the title, and destruction.
// Message families whose behaviour comes with later parts of the editor are
// registered now and answer failure (or do nothing) until then.
#include "editor/view/patcherview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/boxes/box_component.h"
#include "editor/boxes/circular_menu.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview_boxmenus.h"
#include "editor/view/patcherview_mouse_listener.h"
#include "editor/view/patcherview_sidebar.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "platform/desktop_components.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

using qor::kernel::as_method;

namespace {

// Implements the object that stands between a patcher, the canvas component that draws it and the
// window that holds it. patcherview_initclass registers the class once; view_new then joins a view
// to its patcher, canvas, frame and holder, and view_free takes them apart in an order that later
// steps rely on. Changes in the patcher arrive as patchernotify, linenotify and boxnotify messages
// whose first atom names the change, and are handed to the canvas, the frame or the view's
// listeners. Several attributes ask the view's owner first and fall back to the view or its
// patcher. Menu and toolbar updates are requested through patcherview_commandupdate and done later
// by a queued task.
qorclass *g_class = nullptr;
// Raised at the end of view_new and lowered in view_free; each change is reported through
// report_instances.
long g_instances = 0;

symbol *S(const char *s) { return gensym(s); }

// The two flags together make an attribute read only.
constexpr long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;

// Either bit 0 or bit 5 is enough: flags of 0x20 pass, flags of 0x02 do not.
bool editor_target() { return (qor_target_flags_get() & 0x21) != 0; }

// The reporting function is optional; without it the count is kept but not reported.
void report_instances() {
    if (auto fn = qor::patcher::editor_services_get().debug_setformat)
        fn(S("patcherview_instances"), "l", static_cast<t_atom_long>(g_instances));
}

// One atom answered (the caller's room or a new atom).
bool answer_one(long *ac, atom **av) {
    // A non-zero result from atom_alloc means failure, which the answer functions turn into -1.
    char alloc = 0;
    return atom_alloc(ac, av, &alloc) == 0;
}

t_qor_err answer_long(long *ac, atom **av, t_atom_long v) {
    if (!answer_one(ac, av)) return -1;
    atom_setlong(*av, v);
    return 0;
}

t_qor_err answer_obj(long *ac, atom **av, object *o) {
    if (!answer_one(ac, av)) return -1;
    atom_setobj(*av, o);
    return 0;
}

t_qor_err answer_sym(long *ac, atom **av, symbol *s) {
    if (!answer_one(ac, av)) return -1;
    atom_setsym(*av, s);
    return 0;
}

// Answers n numbers, in the caller's array or a new one, as atom_alloc_array decides.
t_qor_err answer_doubles(long *ac, atom **av, const double *v, long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc)) return -1;
    for (long i = 0; i < n; ++i) atom_setfloat(*av + i, v[i]);
    return 0;
}

// --- Attribute accessors ------------------------------------------------------------------------------

t_qor_err zoomfactor_get(patcherview *x, object *, long *ac, atom **av) {
    // A view without a canvas answers the neutral factor 1.
    const double z = x->canvas ? x->canvas->zoomController->getZoomFactor() : 1.0;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setfloat(*av, z);
    return 0;
}

t_qor_err zoomfactor_set(patcherview *x, object *, long ac, atom *av) {
    // Zoom lives in the canvas, so without one the setting fails instead of being remembered.
    if (ac < 1 || !av || !x->canvas) return -1;
    x->canvas->ZoomTo(atom_getfloat(av));
    return 0;
}

// Rows whose behaviour is another part's: read or written, they fail.
t_qor_err pending_get(object *, object *, long *, atom **) { return -1; }
t_qor_err pending_set(object *, object *, long, atom *) { return -1; }

// Answers the view after this one in the patcher's list. With views a and b, a answers b and b
// answers null; a view not yet linked to its patcher also answers null.
t_qor_err nextview_get(patcherview *x, object *, long *ac, atom **av) {
    object *next = nullptr;
    if (jpatcher_is_patcher(x->patcher)) {
        const auto *views = qor::patcher::as_patcher(x->patcher)->views;
        if (views) {
            auto it = std::find(views->begin(), views->end(), &x->ob);
            // Advances before comparing, so the last view does not read past the end.
            if (it != views->end() && ++it != views->end()) next = *it;
        }
    }
    return answer_obj(ac, av, next);
}

// The view of the outermost canvas among this canvas and its parents.
object *topview_of(patcherview *x) {
    // Without a canvas there are no parents to climb, and the view counts as its own top.
    return x->canvas ? x->canvas->getOutermostCanvas()->view : &x->ob;
}

t_qor_err topview_get(patcherview *x, object *, long *ac, atom **av) { return answer_obj(ac, av, topview_of(x)); }

t_qor_err viewownswindow_get(patcherview *x, object *, long *ac, atom **av) {
    // A further tab has a holder it does not own (ownsholder is 0), so it answers 0 even inside a
    // window.
    const bool owns = x->ownsholder == 1 && x->holder && object_classname(x->holder) == S("jwind");
    return answer_long(ac, av, owns ? 1 : 0);
}

// Brings both flags to 0 or 1 before passing them on. view_new relies on this, since it stores the
// patcher's values as they come.
void tell_canvas_scrollbars(patcherview *x) {
    x->enablehscroll = x->enablehscroll ? 1 : 0;
    x->enablevscroll = x->enablevscroll ? 1 : 0;
    if (!x->canvas || !x->canvas->viewport) return;
    // The viewport takes the vertical flag first.
    x->canvas->viewport->setScrollBarsShown(x->enablevscroll != 0, x->enablehscroll != 0);
}

t_qor_err scroll_set(patcherview *x, char *field, long ac, atom *av) {
    // Only an integer atom is accepted; a float or symbol fails and leaves the flag as it was.
    if (ac < 1 || !av || atom_gettype(av) != ATOM_LONG) return -1;
    *field = atom_getlong(av) ? 1 : 0;
    tell_canvas_scrollbars(x);
    return 0;
}
t_qor_err hscroll_set(patcherview *x, object *, long ac, atom *av) { return scroll_set(x, &x->enablehscroll, ac, av); }
t_qor_err vscroll_set(patcherview *x, object *, long ac, atom *av) { return scroll_set(x, &x->enablevscroll, ac, av); }
t_qor_err hscroll_get(patcherview *x, object *, long *ac, atom **av) { return answer_long(ac, av, x->enablehscroll); }
t_qor_err vscroll_get(patcherview *x, object *, long *ac, atom **av) { return answer_long(ac, av, x->enablevscroll); }

// The owner's value of an attribute of the same name, when it has one.
bool owner_answers(patcherview *x, symbol *name, long *ac, atom **av) {
    // The owner must have the attribute and also answer it without error; otherwise the caller
    // goes on with its own answer.
    if (!x->owner || !object_attr_get(x->owner, name)) return false;
    return object_attr_getvalueof(x->owner, name, ac, av) == 0;
}

bool mapping_on(patcherview *x) { return x->ismappingenabled != 0; }

// Shared by the selected boxes, the selected cords and the font target. The owner's answer comes
// first; with mapping on, or without a canvas, the request fails with a count of 0.
t_qor_err selection_get(patcherview *x, symbol *name, SelectedComponentSet *set, long *ac, atom **av) {
    if (owner_answers(x, name, ac, av)) return 0;
    if (mapping_on(x) || !set) {
        *ac = 0;
        return -1;
    }
    // With nothing selected, font changes apply to the patcher itself.
    if (set->getNumSelected() == 0 && name == S("fonttarget")) return answer_obj(ac, av, x->patcher);
    long count = 0;
    atom *atoms = nullptr;
    if (set->getSelectedObjects(&count, &atoms) != 0) return -1;
    // An empty selection is a success with no atoms, unlike the failure above.
    if (count == 0) {
        *ac = 0;
        return 0;
    }
    // The caller's array is used when it is large enough, and the selection's own array is then
    // freed.
    if (*ac >= count && *av) {
        std::memcpy(*av, atoms, static_cast<size_t>(count) * sizeof(atom));
        sysmem_freeptr(atoms);
    } else {
        // Too small an array is freed and replaced: with room for 2 and 5 selected, the caller
        // gets the new array of 5 and must free that one. The caller's array must therefore come
        // from the same allocator.
        if (*ac && *av) sysmem_freeptr(*av);
        *av = atoms;
    }
    *ac = count;
    return 0;
}

t_qor_err selectedboxes_get(patcherview *x, object *, long *ac, atom **av) {
    return selection_get(x, S("selectedboxes"), x->canvas ? &x->canvas->selectedBoxes : nullptr, ac, av);
}

t_qor_err selectedboxes_set(patcherview *x, object *, long ac, atom *av) {
    // The selection is kept in the canvas, so it cannot be set without one.
    if (!x->canvas) return -1;
    x->canvas->setSelectedBoxes(ac, av);
    return 0;
}

t_qor_err selectedlines_get(patcherview *x, object *, long *ac, atom **av) {
    return selection_get(x, S("selectedlines"), x->canvas ? &x->canvas->selectedCords : nullptr, ac, av);
}

t_qor_err selectedlines_set(patcherview *x, object *, long ac, atom *av) {
    if (!x->canvas) return -1;
    x->canvas->setSelectedLines(ac, av);
    return 0;
}

// Null without a canvas, when no box is being edited, or when the edited component is not a
// selectable one.
object *edit_box(patcherview *x) {
    if (!x->canvas) return nullptr;
    if (auto *c = dynamic_cast<SelectableComponent *>(x->canvas->getCurrentEditBox())) return c->getObject();
    return nullptr;
}

// The box being typed into comes first, then the selected boxes, then the patcher, which
// selection_get supplies.
t_qor_err fonttarget_get(patcherview *x, object *, long *ac, atom **av) {
    if (object *box = edit_box(x)) return answer_obj(ac, av, box);
    return selection_get(x, S("fonttarget"), x->canvas ? &x->canvas->selectedBoxes : nullptr, ac, av);
}

t_qor_err editbox_get(patcherview *x, object *, long *ac, atom **av) {
    // No edited box is a success with zero atoms, not an error.
    if (object *box = edit_box(x)) return answer_obj(ac, av, box);
    *ac = 0;
    return 0;
}

// While savingtab is set, it answers in place of the patcher.
object *owner_or_patcher_target(patcherview *x) { return x->savingtab ? x->savingtab : x->patcher; }

t_qor_err owner_or_patcher_get(patcherview *x, object *attr, long *ac, atom **av) {
    // One getter serves several attributes, so it asks the attribute object which one is being
    // read.
    auto *name = static_cast<symbol *>(object_method(attr, S("getname")));
    if (!name) return -1;
    if (owner_answers(x, name, ac, av)) return 0;
    return object_attr_getvalueof(owner_or_patcher_target(x), name, ac, av);
}

t_qor_err dirty_set(patcherview *x, object *, long ac, atom *av) {
    // The owner takes the change only if it has the attribute and the setting succeeds; otherwise
    // the patcher is marked.
    if (x->owner && object_attr_get(x->owner, S("dirty")) && object_attr_setvalueof(x->owner, S("dirty"), ac, av) == 0)
        return 0;
    return object_attr_setvalueof(x->patcher, S("dirty"), ac, av);
}

// The title: the owner's, the one set, or one made from the patcher's window
// title, its place and the view's modes.
symbol *title_of(patcherview *x) {
    if (x->owner && object_attr_get(x->owner, S("title"))) {
        // An owner whose title is null does not decide; the steps below do.
        symbol *s = object_attr_getsym(x->owner, S("title"));
        if (s) return s;
    }
    if (x->title) return x->title;
    long explicit_title = 0;
    // Fills explicit_title with non-zero when the window title was set on purpose, which turns off
    // the brackets and part of the suffix.
    symbol *w = jpatcher_get_windowtitle(x->patcher, &explicit_title);
    const bool E = explicit_title != 0;
    symbol *ns = object_attr_getsym(x->patcher, S("classnamespace"));
    const bool B = ns == S("box");
    object *assoc = nullptr;
    if (zgetfn(x->patcher, S("getassoc"))) object_method(x->patcher, S("getassoc"), &assoc);
    // True for a patcher outside the "box" name space, or one whose associated object is of a
    // class other than "newobj".
    const bool A = !B || (assoc && object_classname(assoc) != S("newobj"));
    const bool D = !E || !B || (x->owner && object_classname(x->owner) == S("tarvowner"));
    // The square brackets: no explicit title, the patcher sits in a box, and it is not an
    // abstraction being edited.
    const bool K = !E && jpatcher_get_box(x->patcher) && object_attr_getlong(x->patcher, S("editedabstraction")) == 0;
    const bool locked = x->locked != 0, presentation = x->presentation != 0;
    // The plain case, locked and with nothing to add, answers the window title as it stands.
    if (!A && !K && !presentation && locked) return w ? w : S("");
    std::string text;
    if (K) text += "[";
    text += (w && w != S("")) ? w->name : str_tr("subpatcher");
    if (K) text += "]";
    // The suffix is added only in the editor. An unlocked subpatcher "foo" with no other
    // associated object reads "[foo] (unlocked)"; with an associated object of class "bar" it
    // reads "[foo] (bar | unlocked)".
    if (editor_target() && (D || (A && !E))) {
        std::string suffix = "(";
        object *classed = nullptr;
        // Outside the "box" name space, the class shown is that of the associated object's owner.
        if (!B) {
            object *pa = nullptr;
            if (zgetfn(x->patcher, S("getassoc"))) object_method(x->patcher, S("getassoc"), &pa);
            classed = pa ? object_attr_getobj(pa, S("owner")) : nullptr;
        } else if (A && !E && assoc) {
            classed = assoc;
        }
        if (classed) {
            suffix += object_classname(classed)->name;
            // The bar is written only when a mode follows it; a locked view outside presentation
            // shows just the class.
            if (presentation || !locked) suffix += " | ";
        }
        if (!locked) suffix += str_tr("unlocked");
        if (presentation) {
            if (suffix.size() > 1) suffix += " ";
            suffix += str_tr("presentation");
        }
        // A length of 1 is the opening bracket alone, so nothing is added.
        if (suffix.size() > 1) {
            suffix += ")";
            text += " " + suffix;
        }
    }
    // The symbol table keeps the text, so the answer outlives the local string.
    return gensym(text.c_str());
}

t_qor_err title_get(patcherview *x, object *, long *ac, atom **av) { return answer_sym(ac, av, title_of(x)); }

t_qor_err title_set(patcherview *x, object *, long ac, atom *av) {
    // An empty list drops the title that was set, and title_of makes one from the patcher again.
    x->title = ac > 0 && av ? atom_getsym(av) : nullptr;
    return 0;
}

t_qor_err filetitle_get(patcherview *x, object *, long *ac, atom **av) {
    long explicit_title = 0;
    // Leaves out the owner's title and the one set on the view: this is the patcher's window title
    // only.
    symbol *w = jpatcher_get_windowtitle(x->patcher, &explicit_title);
    return answer_sym(ac, av, w ? w : S(""));
}

// Answers 1 when the title comes from the owner, from the view or from an explicit window title.
// An owner that enables the proxy icon overrides all of these with 0.
t_qor_err titleoverride_get(patcherview *x, object *, long *ac, atom **av) {
    if (x->owner && zgetfn(x->owner, S("enableproxyicon")) && object_method(x->owner, S("enableproxyicon")))
        return answer_long(ac, av, 0);
    if (x->owner && object_attr_get(x->owner, S("title"))) return answer_long(ac, av, 1);
    if (x->title) return answer_long(ac, av, 1);
    long explicit_title = 0;
    jpatcher_get_windowtitle(x->patcher, &explicit_title);
    return answer_long(ac, av, explicit_title ? 1 : 0);
}

// The window's active view: the frame's, else this view.
patcherview *active_view(patcherview *x) { return x; }

t_qor_err transparentbg_get(patcherview *x, object *, long *ac, atom **av) {
    patcherview *a = active_view(x);
    return answer_long(ac, av, a->patcher ? object_attr_getlong(a->patcher, S("enabletransparentbgwithtitlebar")) : 0);
}

t_qor_err bgcolor_get(patcherview *x, object *, long *ac, atom **av) {
    patcherview *a = active_view(x);
    if (!a || !a->patcher) return -1;
    double c[4] = {0, 0, 0, 1};
    // Three components are enough: alpha then keeps the 1 it was given above. The lock state picks
    // which of the patcher's two colours is read.
    if (object_attr_getdouble_array(a->patcher, S(a->locked ? "locked_bgcolor" : "editing_bgcolor"), 4, c) < 3)
        return -1;
    return answer_doubles(ac, av, c, 4);
}

t_qor_err grid_set(patcherview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    const char v = atom_getlong(av) ? 1 : 0;
    // Both sides are brought to 0 or 1, so setting the same state again does not repaint.
    if (v == (x->grid ? 1 : 0)) return 0;
    x->grid = v;
    if (x->canvas && x->canvas->contentComponent) x->canvas->contentComponent->repaint();
    return 0;
}

t_qor_err toolbarid_set(patcherview *x, object *, long ac, atom *av) {
    // Kept to tell a first id from a change: a first id is only stored.
    symbol *old = x->toolbarid;
    x->toolbarid = ac > 0 && av ? atom_getsym(av) : nullptr;
    // The first id is the one the frame builds its toolbars from; only a
    // change from an earlier one rebuilds them.
    if (old && x->toolbarid != old && x->toolbarvisible && x->patcherframe)
        if (auto rebuild = patcherframe_table().toolbar_changed) rebuild(x->patcherframe);
    return 0;
}

t_qor_err toolbarvisible_set(patcherview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    const char v = atom_getlong(av) ? 1 : 0;
    if (v == (x->toolbarvisible ? 1 : 0)) return 0;
    x->toolbarvisible = v;
    return 0;
}

t_qor_err fitinwindow_set(patcherview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    x->fitinwindow = atom_getlong(av) ? 1 : 0;
    return 0;
}

t_qor_err inhibit_set(patcherview *x, object *, long ac, atom *av) {
    // Only an integer atom is accepted here, unlike the setters that convert whatever atom they
    // get.
    if (ac < 1 || !av || atom_gettype(av) != ATOM_LONG) return -1;
    x->inhibitosboundsconstraints = atom_getlong(av) ? 1 : 0;
    return 0;
}

t_qor_err locked_set(patcherview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    // The change goes through patcherview_setlocked, not straight into the field.
    patcherview_setlocked(x, static_cast<long>(atom_getlong(av)));
    return 0;
}

t_qor_err presentation_set(patcherview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    // As with locking, the mode change has its own function and is not a plain store.
    patcherview_setpresentation(x, static_cast<long>(atom_getlong(av)));
    return 0;
}

t_qor_err visible_set(patcherview *x, object *, long ac, atom *av);

// The owner's "getrect" or "getwindowrect" when it handles the question.
bool owner_rect(patcherview *x, const char *selector, t_rect *r) {
    // An owner without the method, or one that answers 0, leaves the rectangle to the view.
    method m = x->owner ? zgetfn(x->owner, S(selector)) : nullptr;
    return m && qor::kernel::fn_cast<long (*)(object *, object *, t_rect *)>(m)(x->owner, &x->ob, r) != 0;
}

t_qor_err answer_rect(long *ac, atom **av, const t_rect &r) {
    const double v[4] = {r.x, r.y, r.width, r.height};
    return answer_doubles(ac, av, v, 4);
}

// The canvas on screen, or the frame's tabs in its place.
t_qor_err rect_get(patcherview *x, object *, long *ac, atom **av) {
    // Tried in order: the owner, the rectangle kept when the window was closed, the component's
    // place on screen, the patcher's default rectangle. The request fails only when the last one
    // does.
    t_rect r{};
    if (!owner_rect(x, "getrect", &r)) {
        juce::Component *measured = patcherview_measured_component(x);
        // A closed window's canvas is on no screen: its place is where the
        // window was closed. The canvas of a tab that was never shown is in
        // no window at all: the patcher keeps its own rectangle.
        if (measured && !measured->isShowing() && x->hashiddenrect) {
            r = x->hiddenrect;
        } else if (measured && (measured->getParentComponent() || measured->isOnDesktop())) {
            // Position in screen coordinates, size in the component's own units.
            const juce::Point<int> at = measured->getScreenPosition();
            r = t_rect{static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(measured->getWidth()),
                       static_cast<double>(measured->getHeight())};
        } else if (jpatcher_get_defrect(x->patcher, &r) != 0) {
            return -1;
        }
    }
    return answer_rect(ac, av, r);
}

// The window: its peer's bounds, else the canvas's place on screen.
t_qor_err windowrect_get(patcherview *x, object *, long *ac, atom **av) {
    t_rect r{};
    if (!owner_rect(x, "getwindowrect", &r)) {
        // The frame surrounds the canvas, so it is measured when there is one.
        juce::Component *c = x->patcherframe ? static_cast<juce::Component *>(x->patcherframe) : x->canvas;
        if (!c) return -1;
        // Only a component inside a window has a peer; its bounds are those of the whole window.
        if (juce::ComponentPeer *peer = c->getPeer()) {
            const juce::Rectangle<int> b = peer->getBounds();
            r = t_rect{static_cast<double>(b.getX()), static_cast<double>(b.getY()),
                       static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
        } else {
            const juce::Point<int> at = c->getScreenPosition();
            r = t_rect{static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(c->getWidth()),
                       static_cast<double>(c->getHeight())};
        }
    }
    return answer_rect(ac, av, r);
}

t_qor_err patcherframe_get(patcherview *x, object *, long *ac, atom **av) {
    return answer_obj(ac, av, static_cast<object *>(x->patcherframe));
}

t_qor_err drawerwidth_get(patcherview *x, object *, long *ac, atom **av) { return answer_long(ac, av, x->drawerwidth); }

// --- Messages ------------------------------------------------------------------------------------------

void view_getholder(patcherview *x, object **out) {
    if (out) *out = x ? x->holder : nullptr;
}

qor::app::BoxComponentTable *view_patchercomponent(patcherview *x, juce::Component **out) {
    if (out) *out = x->canvas;
    // The cast picks the table base of the canvas, so the answer may differ as an address from the
    // pointer stored in out.
    return static_cast<qor::app::BoxComponentTable *>(x->canvas);
}

void view_patchercontentcomponent(patcherview *x, juce::Component **out) {
    if (out) *out = x->canvas ? x->canvas->contentComponent.get() : nullptr;
}

void view_getcomponent(patcherview *x, juce::Component **out) {
    if (!out) return;
    *out = nullptr;
    // An owner may supply a component of its own. If it leaves the answer null, the frame is used,
    // or the canvas without one.
    if (x->owner && zgetfn(x->owner, S("getcomponent"))) {
        object_method(x->owner, S("getcomponent"), out);
        if (*out) return;
    }
    *out = x->patcherframe ? static_cast<juce::Component *>(x->patcherframe) : x->canvas;
}

void view_mappingoverlaycomponent(patcherview *x, juce::Component **out) {
    if (out) *out = x->canvas && x->canvas->viewport ? x->canvas->viewport->getMappingOverlay() : nullptr;
}

// Both answer 0, or -1 without a canvas (callers test the answer before
// they use the point).
t_atom_long view_screentocanvas(patcherview *x, long sx, long sy, double *cx, double *cy) {
    if (!x->canvas) return -1;
    // Screen positions are whole pixels, while canvas positions may be fractions because of the
    // zoom.
    x->canvas->screenToCanvas(sx, sy, cx, cy);
    return 0;
}

t_atom_long view_canvastoscreen(patcherview *x, double cx, double cy, long *sx, long *sy) {
    if (!x->canvas) return -1;
    x->canvas->canvasToScreen(cx, cy, sx, sy);
    return 0;
}

// A canvas point, its two coordinates in and out.
void view_quantizetozoom(patcherview *x, double *px, double *py) {
    // Both coordinates are needed, since they are rounded together as one point; without a canvas
    // they stay as given.
    if (!x->canvas || !px || !py) return;
    juce::Point<double> p(*px, *py);
    x->canvas->quantizeCanvasPositionForCurrentZoomFactor(p);
    *px = p.x;
    *py = p.y;
}

t_qor_err visible_set(patcherview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    // Showing and hiding each have a function that the patcher's "vis" and "invis" messages also
    // use.
    if (atom_getlong(av))
        patcherview_dovisible(x, 1);
    else
        patcherview_invis(x);
    return 0;
}

// Tells the view's listeners that one of its attributes changed.
void notify_attr_modified(object *x, const char *name) {
    if (object *attr = object_attr_get(x, S(name))) object_notify(x, S("attr_modified"), attr);
}

// Sends a message that the receiver may not understand (the workspace's
// hooks are not always there).
void send_when_understood(object *o, const char *selector) {
    if (o && zgetfn(o, S(selector))) object_method(o, S(selector));
}

// Copies an attribute of the patcher into the view's attribute of the same
// name, through the view's setter.
void copy_patcher_attr(patcherview *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    // Starts with no array, so the getter allocates one that is freed below. A failed read leaves
    // the view's attribute alone.
    if (object_attr_getvalueof(x->patcher, S(name), &ac, &av) != 0) return;
    if (ac > 0 && av) object_attr_setvalueof(x, S(name), ac, av);
    if (av) sysmem_freeptr(av);
}

void view_patchernotify(patcherview *x, symbol *, long argc, atom *argv) {
    // The first atom must be a symbol that names the change; anything else is ignored.
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYM) return;
    symbol *s = atom_getsym(argv);
    // Null when the program runs without a display, so each branch that uses it checks first.
    PatcherComponent *canvas = x->canvas;
    auto repaint_content = [canvas] {
        if (canvas && canvas->contentComponent) canvas->contentComponent->repaint();
    };
    if (s == S("redraw") || s == S("snaptogrid")) {
        repaint_content();
    } else if (s == S("title")) {
        // The title is worked out when it is read, so listeners are told to read it again.
        notify_attr_modified(&x->ob, "title");
        send_when_understood(x->patcher, "notifyqorworkspacechange");
    } else if (s == S("dirty")) {
        // Outside the editor, a change of the dirty state is not announced.
        if (editor_target()) notify_attr_modified(&x->ob, "dirty");
    } else if (s == S("bgcolor") || s == S("locked_bgcolor")) {
        repaint_content();
        // The window reads the colour from its root view.
        object_attr_touch(patcherview_rootview(x), S("bgcolor"));
    } else if (s == S("free")) {
        // The view is freed inside its own message, so nothing after this may touch x.
        object_free(x);
    } else if (s == S("vis")) {
        patcherview_dovisible(x, 1);
    } else if (s == S("invis")) {
        patcherview_invis(x);
    } else if (s == S("bglocked")) {
        if (canvas) canvas->patchernotify_bglocked();
    } else if (s == S("jpatcheranimator_begin")) {
        // Marks an animation under way. The matching end clears the mark and makes up for a bounds
        // update left pending.
        if (canvas) canvas->animatingPatcher = true;
    } else if (s == S("jpatcheranimator_end")) {
        if (canvas) {
            canvas->animatingPatcher = false;
            if (canvas->boundsUpdatePending) canvas->scheduleBoundsUpdate();
        }
    } else if (s == S("imbed")) {
        if (x->holder) object_method(x->holder, S("imbed"));
        send_when_understood(&x->ob, "updatetitle");
    } else if (s == S("toolbarvisible") || s == S("toolbarid")) {
        // The view keeps its own copy, and the copy goes through the setters, so a changed toolbar
        // id can rebuild the frame's toolbars.
        copy_patcher_attr(x, s->name);
    } else if (s == S("enablehscroll") || s == S("enablevscroll")) {
        copy_patcher_attr(x, s->name);
        // A scroll bar that comes or goes changes the room left for the canvas.
        if (canvas) canvas->scheduleBoundsUpdate();
    } else if (s == S("obtrusiveerror") || s == S("tabschanged") || s == S("tabsreoriented")) {
        // These three changes concern the frame only; a view without one has nothing to update.
        if (!x->patcherframe) return;
        const patcherframe_calls &frame = patcherframe_table();
        auto call = s == S("obtrusiveerror") ? frame.show_obtrusive_errors
                    : s == S("tabschanged")  ? frame.rebuild_tabs
                                             : frame.reorient_tabs;
        // An entry of the frame table may be unset, in which case the change is skipped.
        if (call) call(x->patcherframe);
    } else if (s == S("refresh")) {
        if (canvas) canvas->sendLookAndFeelChange();
    }
}

void view_linenotify(patcherview *x, symbol *, long argc, atom *argv) {
    PatcherComponent *canvas = x->canvas;
    // Two atoms are needed, the name of the change and the cord; without a canvas no cord is
    // drawn.
    if (argc < 2 || !argv || !canvas || atom_gettype(argv) != ATOM_SYM) return;
    symbol *s = atom_getsym(argv);
    object *cord = atom_getobj(argv + 1);
    if (s == S("linechanged")) {
        canvas->linenotify_linechanged(cord);
    } else if (s == S("color")) {
        // A cord without a component in this canvas has nothing to repaint.
        if (juce::Component *c = canvas->cordComponentFromCord(cord)) c->repaint();
    } else if (s == S("hidden")) {
        canvas->linenotify_hidden(cord);
    } else if (s == S("newobject")) {
        canvas->linenotify_newobject(cord);
    } else if (s == S("free")) {
        canvas->linenotify_free(cord);
    } else if (s == S("addwiretap")) {
        canvas->linenotify_addwiretap(cord);
    } else if (s == S("removewiretap")) {
        canvas->linenotify_removewiretap(cord);
    } else if (s == S("pulsate")) {
        canvas->linenotify_pulsate(cord);
    } else if (s == S("watchpoint_gotmessage")) {
        canvas->linenotify_watchpoint_gotmessage(cord);
    } else if (s == S("lineconnected") || s == S("linedisconnected")) {
        // Connections are only passed on to the view's listeners, with the cord as data.
        object_notify(x, s, cord);
    }
}

// Whether the box shows (or the contained view it holds) a view of its own.
bool displays_containing_view(object *box) {
    // The box must understand the question and also answer non-null.
    return zgetfn(box, S("displaycontainingview")) && object_method(box, S("displaycontainingview")) != nullptr;
}

// The canvas lays itself out and shows what the view shows.
void relayout(PatcherComponent *canvas) {
    canvas->resized();
    canvas->updateVisibilityOfContent(false, true);
}

void view_boxnotify(patcherview *x, symbol *, long argc, atom *argv) {
    PatcherComponent *canvas = x->canvas;
    // The atoms are the name of the change and the box; most changes are passed to a canvas
    // function named after them.
    if (argc < 2 || !argv || !canvas || atom_gettype(argv) != ATOM_SYM) return;
    symbol *s = atom_getsym(argv);
    object *box = atom_getobj(argv + 1);
    if (!box) return;
    // May be null: not every box need have a component in this canvas.
    auto *component = dynamic_cast<BoxComponent *>(canvas->boxComponentFromBox(box));
    if (s == S("patching_rect")) {
        // The component moves first, then the canvas works out its bounds again, and last the
        // box's listeners hear of it with this view as data.
        if (component) component->notify_rect();
        canvas->scheduleBoundsUpdate();
        object_notify(box, S("moved_or_resized"), x);
    } else if (s == S("hidden")) {
        canvas->boxnotify_hidden(box);
    } else if (s == S("varname_set") || s == S("varname_unset")) {
        // Setting and clearing the scripting name share one handler.
        canvas->boxnotify_varname(box);
    } else if (s == S("canhilite")) {
        canvas->boxnotify_canhilite(box);
    } else if (s == S("background")) {
        // Moving to or from the background is treated as a change of stacking order; the canvas
        // bounds are worked out again as well.
        canvas->boxnotify_zorder(box);
        canvas->scheduleBoundsUpdate();
    } else if (s == S("ignoreclick")) {
        canvas->boxnotify_ignoreclick(box);
    } else if (s == S("newobject")) {
        // The component is made before listeners are told, so they can already find it in the
        // canvas.
        canvas->boxnotify_newobject(box);
        object_notify(x, S("boxnotify_newobject"), box);
        if (displays_containing_view(box)) relayout(canvas);
        // A new box can change what a search finds, so the find task is queued again.
        if (x->findqelem) qelem_set(x->findqelem);
        patcherview_commandupdate(x);
    } else if (s == S("free")) {
        // The canvas drops the component before listeners hear that the box is going.
        canvas->boxnotify_free(box);
        object_notify(x, S("boxnotify_freeobject"), box);
        if (x->findqelem) qelem_set(x->findqelem);
    } else if (s == S("freecontainedview")) {
        if (displays_containing_view(box)) {
            // The box frees its contained view first, then this view forgets the component that
            // showed it.
            object_method(box, S("freepatcherview"), x);
            object_method(x, S("forgetcontainedcomponent"), box);
        }
    } else if (s == S("rebuildcontainedview")) {
        if (displays_containing_view(box)) object_method(box, S("internalnewpatcherview"), x);
    } else if (s == S("viewvisibilitychanged")) {
        if (!interface_jboxview_can_display_containingview(box)) return;
        // The box's component is made anew; the selection stays as it was.
        juce::Array<SelectableComponent *> kept;
        std::vector<object *> keptObjects;
        // Objects are remembered instead of components, because the component of this box is about
        // to be replaced.
        for (SelectableComponent *item : canvas->selectedBoxes.getItemArray()) keptObjects.push_back(item->getObject());
        canvas->boxnotify_free(box);
        canvas->boxnotify_newobject(box);
        for (object *o : keptObjects)
            if (auto *item = dynamic_cast<SelectableComponent *>(canvas->boxComponentFromBox(o))) kept.add(item);
        // Looked up anew, the remaining objects give their present components; one without a
        // component drops out.
        canvas->selectedBoxes.setSelectedComponents(kept);
        relayout(canvas);
    } else if (s == S("redraw")) {
        canvas->boxnotify_redraw(box);
    } else if (s == S("redrawcontents")) {
        canvas->boxnotify_redrawcontents(box);
    } else if (s == S("color")) {
        canvas->boxnotify_color(box);
    } else if (s == S("textmargins")) {
        canvas->boxnotify_textmargins(box);
    } else if (s == S("grabfocus")) {
        canvas->boxnotify_grabfocus(box);
    } else if (s == S("zorder")) {
        canvas->boxnotify_zorder(box);
        object_notify(x, S("boxnotify_zorder"), box);
    } else if (s == S("outline")) {
        // Goes through the box's own redraw, not through a canvas handler.
        jbox_redraw(reinterpret_cast<t_jbox *>(box));
    } else if (s == S("inletoutlet")) {
        canvas->boxnotify_inletoutlet(box);
    } else if (s == S("presentation_rect")) {
        canvas->boxnotify_presentation_rect(box);
        object_notify(box, S("moved_or_resized"), x);
    } else if (s == S("presentation")) {
        canvas->boxnotify_presentation(box);
    } else if (s == S("opaque")) {
        canvas->boxnotify_opaque(box);
    } else if (s == S("useimagebuffer")) {
        canvas->boxnotify_useimagebuffer(box);
    } else if (s == S("annotation")) {
        canvas->boxnotify_annotation(box);
    } else if (s == S("textchanged")) {
        canvas->boxnotify_textchanged(box);
    } else if (s == S("textcolor")) {
        canvas->boxnotify_textcolor(box);
    } else if (s == S("readonly")) {
        canvas->boxnotify_readonly(box);
    } else if (s == S("wordwrap")) {
        canvas->boxnotify_wordwrap(box);
    } else if (s == S("useellipsis")) {
        canvas->boxnotify_useellipsis(box);
    } else if (s == S("autoscroll")) {
        canvas->boxnotify_autoscroll(box);
    } else if (s == S("wantsreturn")) {
        canvas->boxnotify_wantsreturn(box);
    } else if (s == S("wantstab")) {
        canvas->boxnotify_wantstab(box);
    } else if (s == S("editonclick")) {
        canvas->boxnotify_editonclick(box);
    } else if (s == S("pendingoutletcalls")) {
        canvas->boxnotify_pendingoutletcalls(box);
    } else if (s == S("showannotation")) {
        canvas->boxnotify_showannotation(box);
    } else if (s == S("clearannotation")) {
        canvas->boxnotify_clearannotation(box);
    }
}

// The console's state after it changed: v -1 an error, -2 a warning, another
// non-zero value a plain message, 0 cleared. The menus and the console badge
// are brought up to date when what they show changed.
void console_updated(patcherview *x, long v) {
    const bool had = x->console_hasmessages != 0;
    // Taken before the fields are overwritten, so that clearing can tell whether anything was
    // showing.
    const bool anySet = had || x->console_error || x->console_warning;
    x->console_hasmessages = v != 0 ? 1 : 0;
    bool update = false;
    if (v == -1) {
        // An error and a warning exclude each other: the latest one decides.
        x->console_error = 1, x->console_warning = 0;
        update = true;
    } else if (v == -2) {
        x->console_warning = 1, x->console_error = 0;
        update = true;
    } else {
        x->console_error = x->console_warning = 0;
        // A plain message updates only when there was none before: of two in a row, the first does
        // and the second does not. Clearing updates only if something was set.
        update = v != 0 ? had != (x->console_hasmessages != 0) : anySet;
    }
    if (update) patcherview_commandupdate(x);
}

// Hears the objects the view is attached to: its patcher, its holder, and itself.
void view_notify(patcherview *x, symbol *, symbol *msg, object *sender, void *data) {
    if (msg == S("free")) {
        // The holder went first, so the view forgets it, and view_free will not free it again.
        if (sender == x->holder) {
            x->holder = nullptr;
            x->ownsholder = 0;
        }
        object_detach_byptr(x, sender);
        object *annotating = nullptr;
        // An object filed as the annotating one is taken out when it goes, so no dangling pointer
        // stays filed.
        if (object_obex_lookup(x, S("##annotating##"), &annotating) == 0 && annotating == sender)
            object_obex_chuck(x, S("##annotating##"));
    } else if ((msg == S("begintransaction") || msg == S("endtransaction")) &&
               (sender == x->patcher || (sender == &x->ob && data == x->patcher))) {
        // The patcher tells its views of a transaction through each view
        // (jpatcher_notifyendtransaction): the view is the sender, the
        // patcher the data.
        void *frame = patcherview_framecomponent(x);
        if (!frame) return;
        if (auto restart = patcherframe_table().restart_toolbar_timers) restart(frame);
        // Commands are updated at the end only, when the changes of the transaction are complete.
        if (msg == S("endtransaction")) patcherview_commandupdate(x);
    } else if (msg == S("attr_modified") && sender == &x->ob && data) {
        auto *name = static_cast<symbol *>(object_method(data, S("getname")));
        // A selection change can enable or disable commands; other attributes of the view do not
        // matter here.
        if (name == S("selectedboxes") || name == S("selectedlines")) patcherview_commandupdate(x);
    } else if (msg == S("boxgroupschanged") && sender == &x->ob) {
        // The patcher's box groups changed (editor/boxes/box_group_component.cpp).
        if (x->canvas) x->canvas->updateGroupFrames(static_cast<object *>(data));
    } else if (msg == S("qorwindow_updated")) {
        // The number travels in the data pointer itself, not in memory it points to.
        console_updated(x, static_cast<long>(reinterpret_cast<intptr_t>(data)));
    } else if (msg == S("vis") && sender == x->patcher) {
        // The patcher shown (jpatcher_vis) tells its views with a notification.
        patcherview_dovisible(x, 1);
    }
}

// 1 when the box's component shows on screen.
long view_isboxshowing(patcherview *x, object *box) {
    if (!x->canvas || !box) return 0;
    juce::Component *c = x->canvas->boxComponentFromBox(box);
    // A box without a component in this canvas counts as not showing.
    return c && c->isShowing() ? 1 : 0;
}

void view_commandupdate(patcherview *x) { patcherview_commandupdate(x); }

// The window's toolbars (this view's frame, else its root view's) and the
// menu bar follow the commands' states.
void command_update_task(patcherview *x) {
    void *frame = patcherview_framecomponent(x);
    // A view without a frame still gets the menu bar updated.
    if (auto update = patcherframe_table().update_toolbars; frame && update) update(frame);
    sysmenu_update();
}

void find_task(patcherview *x) { patcherview_findqfn(x); }

// Rows of later parts: a direct message that answers, answers failure.
void *pending_null(object *) { return nullptr; }
long pending_fail(object *) { return -1; }

// Without accessors, the attribute is read and written straight in the record at the given offset.
void add_stored(qorclass *c, const char *name, const char *type, long offset, long flags = 0) {
    class_addattr(c, attr_offset_new(name, S(type), flags, nullptr, nullptr, offset));
}

// Nothing is stored at an offset: the two functions are the whole attribute, and a null setter
// goes with the read-only flag.
void add_accessed(qorclass *c, const char *name, const char *type, method get, method set, long flags = 0) {
    class_addattr(c, attribute_new(name, S(type), flags, get, set));
}

void add_array(qorclass *c, const char *name, method get, method set, long flags = 0) {
    class_addattr(c, attribute_new(name, S("float64"), flags, get, set));
}

// A direct method gets its C arguments unconverted, so the sender must match the method's
// signature exactly.
void add_direct(qorclass *c, const char *name, method m) { class_addmethod(c, m, name, ARG_DIRECT, 0); }

// A click screen over this view's own frame; nothing without one.
void view_addclickscreen(patcherview *x, object *owner, long top, long left, long bottom, long right) {
    // The frame expects the four widths in this order: top, left, bottom, right.
    const long border[4] = {top, left, bottom, right};
    if (auto add = patcherframe_table().add_click_screen; add && x->patcherframe) add(x->patcherframe, owner, border);
}

void view_removeclickscreen(patcherview *x) {
    if (auto remove = patcherframe_table().remove_click_screen; remove && x->patcherframe) remove(x->patcherframe);
}

void add_pending(qorclass *c, std::initializer_list<const char *> names, bool pointers = false) {
    for (const char *name : names) add_direct(c, name, pointers ? as_method(pending_null) : as_method(pending_fail));
}

// The class functions take offsets as long, so the cast is made in one place.
#define OFF(f) static_cast<long>(offsetof(patcherview, f))

void register_attributes(qorclass *c) {
    // Stored at an offset but written through a setter, because the change must reach the window
    // and not only the field.
    class_addattr(c, attr_offset_new("visible", S("char"), 0, nullptr, as_method(visible_set), OFF(visible)));
    class_addattr(c, attr_offset_new("locked", S("char"), 0, nullptr, as_method(locked_set), OFF(locked)));
    add_stored(c, "autolockunselected", "char", OFF(autolockunselected));
    add_stored(c, "operateselected", "char", OFF(operateselected));
    add_stored(c, "unlockedinteraction", "char", OFF(unlockedinteraction));
    add_stored(c, "patchingmargin", "char", OFF(patchingmargin));
    class_addattr(c,
                  attr_offset_new("presentation", S("char"), 0, nullptr, as_method(presentation_set), OFF(presentation)));
    add_accessed(c, "zoomfactor", "float64", as_method(zoomfactor_get), as_method(zoomfactor_set));
    add_accessed(c, "pixelscalefactor", "float64", as_method(patcherview_pixelscalefactor_get), nullptr, kReadOnly);
    add_accessed(c, "nextview", "object", as_method(nextview_get), nullptr, kReadOnly);
    add_array(c, "rect", as_method(rect_get), as_method(patcherview_rect_set));
    add_array(c, "windowrect", as_method(windowrect_get), as_method(patcherview_windowrect_set));
    add_array(c, "viewspan", as_method(patcherview_viewspan_get), nullptr, kReadOnly);
    // Four numbers kept in the record; the magnifier widens them so that it can show past a
    // patcher's edges.
    class_addattr(c, attr_offset_array_new("minimumviewspan", S("float64"), 4, 0, nullptr, nullptr, 0,
                                           OFF(minimumviewspan)));
    add_array(c, "visiblecanvasrect", as_method(patcherview_visiblecanvasrect_get),
              as_method(patcherview_visiblecanvasrect_set));
    // Registered so the name is known, but reading it fails.
    add_array(c, "unclippedcanvasrect", as_method(pending_get), nullptr, kReadOnly);
    add_stored(c, "patcher", "object", OFF(patcher), kReadOnly);
    add_accessed(c, "topview", "object", as_method(topview_get), nullptr, kReadOnly);
    add_accessed(c, "viewownswindow", "object", as_method(viewownswindow_get), nullptr, kReadOnly);
    add_stored(c, "owner", "object", OFF(owner));
    add_stored(c, "listwindow", "char", OFF(listwindow));
    add_accessed(c, "enablehscroll", "char", as_method(hscroll_get), as_method(hscroll_set));
    add_accessed(c, "enablevscroll", "char", as_method(vscroll_get), as_method(vscroll_set));
    // A second name for enablehscroll, with the same accessors; hasvertscroll likewise stands for
    // enablevscroll.
    add_accessed(c, "hashorizscroll", "char", as_method(hscroll_get), as_method(hscroll_set));
    add_accessed(c, "hasvertscroll", "char", as_method(vscroll_get), as_method(vscroll_set));
    add_accessed(c, "selectedboxes", "object", as_method(selectedboxes_get), as_method(selectedboxes_set));
    add_accessed(c, "fonttarget", "object", as_method(fonttarget_get), nullptr, kReadOnly);
    add_accessed(c, "selectedlines", "object", as_method(selectedlines_get), as_method(selectedlines_set));
    add_accessed(c, "editbox", "object", as_method(editbox_get), nullptr, kReadOnly);
    add_accessed(c, "dirty", "char", as_method(owner_or_patcher_get), as_method(dirty_set));
    add_accessed(c, "title", "symbol", as_method(title_get), as_method(title_set));
    // Reading answers the patcher's window title, but writing sets the view's own title, as
    // "title" does.
    add_accessed(c, "filetitle", "symbol", as_method(filetitle_get), as_method(title_set));
    add_accessed(c, "titleoverride", "char", as_method(titleoverride_get), nullptr, kReadOnly);
    // One getter serves these four names, asking the owner, then the tab being saved or the
    // patcher.
    for (const char *name : {"name", "filepath", "savefilepath", "filename"})
        add_accessed(c, name, "symbol", as_method(owner_or_patcher_get), nullptr, kReadOnly);
    add_accessed(c, "enabletransparentbgwithtitlebar", "char", as_method(transparentbg_get), nullptr, kReadOnly);
    add_array(c, "bgcolor", as_method(bgcolor_get), as_method(pending_set), kReadOnly);
    add_stored(c, "active", "char", OFF(active));
    add_stored(c, "showcpuusage", "char", OFF(showcpuusage));
    class_addattr(c, attr_offset_new("grid", S("char"), 0, nullptr, as_method(grid_set), OFF(grid)));
    add_stored(c, "gridsnap", "char", OFF(gridsnap));
    add_stored(c, "snaptoobjects", "char", OFF(snaptoobjects));
    class_addattr(c, attr_offset_new("toolbarid", S("symbol"), 0, nullptr, as_method(toolbarid_set), OFF(toolbarid)));
    class_addattr(c, attr_offset_new("toolbarvisible", S("char"), 0, nullptr, as_method(toolbarvisible_set),
                                     OFF(toolbarvisible)));
    add_stored(c, "keydelegate", "object", OFF(keydelegate));
    add_stored(c, "captionowner", "object", OFF(captionowner));
    add_stored(c, "targetbox", "object", OFF(targetbox));
    class_addattr(c, attr_offset_new("fitinwindow", S("char"), 0, nullptr, as_method(fitinwindow_set), OFF(fitinwindow)));
    // Has a getter but no setter function of its own.
    class_addattr(c, attr_offset_new("drawerwidth", S("long"), 0, as_method(drawerwidth_get), nullptr, OFF(drawerwidth)));
    add_stored(c, "overridelockedcommandenable", "char", OFF(overridelockedcommandenable));
    class_addattr(c, attr_offset_new("inhibitosboundsconstraints", S("char"), 0, nullptr, as_method(inhibit_set),
                                     OFF(inhibitosboundsconstraints)));
    add_stored(c, "aspectcmd", "symbol", OFF(aspectcmd));
}

void view_free(patcherview *x);
void *view_new(symbol *, long argc, atom *argv);

}  // namespace

// --- Class --------------------------------------------------------------------------------------------

bool is_patcherview(object *x) { return x && g_class && object_class(x) == g_class; }

long patcherview_instances() { return g_instances; }

patcherframe_calls &patcherframe_table() {
    // Made on first use, so whoever fills it need not wait for this part's static initialisation.
    // Entries may be unset and are tested before a call.
    static patcherframe_calls table;
    return table;
}

void patcherview_commandupdate(patcherview *x) {
    // Counts requests, not updates: several requests before the queue runs lead to one run of the
    // task.
    ++x->commandupdate_requests;
    // Null once view_free has freed the task, so late requests do nothing more than count.
    if (x->commandupdatetask) sysqelem_set(x->commandupdatetask);
}

namespace {

void *view_new(symbol *, long argc, atom *argv) {
    // The first atom must be the patcher; without it no view is made.
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJ || !atom_getobj(argv)) return nullptr;
    object *patcher = atom_getobj(argv);
    object *owner = nullptr;
    // The default is a window of the view's own, used with the patcher alone or with an owner
    // object as second atom.
    symbol *holderclass = S("jwind");
    long holderargs = 1;
    if (argc > 1) {
        if (atom_gettype(argv + 1) == ATOM_OBJ) {
            owner = atom_getobj(argv + 1);
        } else if (atom_gettype(argv + 1) == ATOM_SYM) {
            holderclass = atom_getsym(argv + 1);
            // Counts the atoms from the class name on. A patcher and "jwind" give 1, a new window;
            // a patcher, "jwind" and a window give 2, a further tab of that window.
            holderargs = argc - 1;
        }
    }
    auto *x = static_cast<patcherview *>(object_alloc(g_class));
    if (!x) return nullptr;
    // A unique name lets other objects attach to the view and hear its notifications.
    object_register(S("nobox"), symbol_unique(), x);
    object_attach_byptr(x, patcher);
    // The view listens to itself too: view_notify needs this to hear its own selection and box
    // group changes.
    object_attach_byptr(x, x);

    x->patcher = patcher;
    // Filed under the name by which an object's patcher is looked up.
    object_obex_store(x, S("#P"), patcher);
    x->owner = owner;
    x->locked = jpatcher_get_locked(patcher) ? 1 : 0;
    x->unlockedinteraction = 0;
    x->title = nullptr;
    x->presentation = jpatcher_get_presentation(patcher) ? 1 : 0;
    x->holder = nullptr;
    // Stored as they come; tell_canvas_scrollbars below makes them 0 or 1.
    x->enablehscroll = static_cast<char>(object_attr_getlong(patcher, S("enablehscroll")));
    x->enablevscroll = static_cast<char>(object_attr_getlong(patcher, S("enablevscroll")));
    x->listwindow = 1;
    // The grid, snapping and toolbar start from the patcher's settings and afterwards belong to
    // this view.
    x->grid = object_attr_getlong(patcher, S("gridonopen")) ? 1 : 0;
    x->gridsnap = object_attr_getlong(patcher, S("gridsnaponopen")) ? 1 : 0;
    x->snaptoobjects = object_attr_getlong(patcher, S("objectsnaponopen")) ? 1 : 0;
    x->toolbarvisible = object_attr_getlong(patcher, S("toolbarvisible")) ? 1 : 0;
    // Written directly and not through toolbarid_set, since no frame exists yet whose toolbars
    // could be rebuilt.
    x->toolbarid = object_attr_getsym(patcher, S("toolbarid"));

    x->mouselisteners = nullptr;
    x->tempwindows = new std::vector<object *>;
    // Without a toolkit (a program without a display, or told to keep off
    // one) the view has no canvas: it still answers for its patcher, but
    // draws nothing.
    if (juce::MessageManager::getInstanceWithoutCreating() || qor::platform::ensure_toolkit())
        x->canvas = new PatcherComponent(patcher, &x->ob);
    // After the canvas is made, so that its viewport gets the flags.
    tell_canvas_scrollbars(x);

    // The search runs from a queue, so many box changes in a row can lead to a single search.
    x->findqelem = qelem_new(x, as_method(find_task));
    x->findcursor = -1;
    x->aspectcmd = S("aspect_none");
    x->commandupdatetask = static_cast<object *>(sysqelem_new(x, as_method(command_update_task), 0, 0));

    // Only an unlocked view asks: the patcher's associated object may answer non-zero to
    // "adjustlocked" and so have the view open locked.
    if (!x->locked) {
        object *assoc = nullptr;
        if (zgetfn(patcher, S("getassoc"))) object_method(patcher, S("getassoc"), &assoc);
        if (assoc) {
            method adjust = zgetfn(assoc, S("adjustlocked"));
            if (adjust && qor::kernel::fn_cast<long (*)(object *, long, long)>(adjust)(assoc, 0, 0)) x->locked = 1;
        }
    }
    auto from_preference = [](const char *name) -> char {
        const t_atom_long v = preferences_getlong(name);
        // The preference value 2 means to use the value kept in the simple preferences: with 1 the
        // answer is 1, with 2 it is whatever is stored, or 0 when nothing is.
        if (v != 2) return static_cast<char>(v);
        t_atom_long stored = 0;
        if (t_dictionary *d = simpleprefs_dictionary()) dictionary_getlong(d, S(name), &stored);
        return static_cast<char>(stored);
    };
    x->autolockunselected = from_preference("autolockunselected");
    x->operateselected = 1;
    x->patchingmargin = from_preference("patchingmargin");

    // Toolbar changes kept in the simple preferences for the name space.
    symbol *ns = object_attr_getsym(patcher, S("classnamespace"));
    std::string key = "default_toolbarmods";
    // Each name space has its own entry: "foo" gives "default_toolbarmods_foo", while "box" uses
    // the bare key.
    if (ns && ns != S("box") && ns != S("")) key += std::string("_") + ns->name;
    if (t_dictionary *d = simpleprefs_dictionary()) {
        object *mods = nullptr;
        if (dictionary_getdictionary(d, S(key.c_str()), &mods) == 0 && mods)
            interface_jpatcher_toolbarmods_fromdictionary(patcher, reinterpret_cast<t_dictionary *>(mods));
    }

    // Used when the patcher gives no default rectangle.
    t_rect r{0, 0, 640, 480};
    jpatcher_get_defrect(patcher, &r);
    // Help windows open no further than 100 from the left and top: (300, 50) becomes (100, 50).
    if (object_attr_getlong(patcher, S("ishelpfile"))) r.x = std::min(r.x, 100.0), r.y = std::min(r.y, 100.0);
    // The size is set before the frame and window are made, since both grow from it.
    if (x->canvas) x->canvas->setBounds(to_pixel(r.x), to_pixel(r.y), to_pixel(r.width), to_pixel(r.height));

    // A view in a window of its own shows its canvas inside a frame; the
    // frame takes the canvas's place, so the window grows around it.
    if (x->canvas && holderclass == S("jwind") && holderargs < 2)
        if (auto make = patcherframe_table().make) x->patcherframe = make(&x->ob);

    // The holder: a window of the view's own, a further tab of one, or none.
    std::vector<atom> args(1);
    // The holder is always given the view first, followed by the atoms after the class name.
    atom_setobj(args.data(), x);
    for (long i = 2; holderargs >= 2 && i < argc; ++i) args.push_back(argv[i]);
    if (holderclass == S("jwind") && holderargs >= 2) {
        // Joins an existing window, which the view does not own and must not free; a third atom
        // that is not an object leaves it without a holder.
        x->holder = argc > 2 && atom_gettype(argv + 2) == ATOM_OBJ ? atom_getobj(argv + 2) : nullptr;
        x->ownsholder = 0;
    } else if (holderclass != S("")) {
        x->holder = static_cast<object *>(
            object_new_typed(S("nobox"), holderclass, static_cast<long>(args.size()), args.data()));
        if (x->holder) {
            // Marks the window for freeing along with the view.
            x->ownsholder = 1;
            // The window of a subpatcher, or of a patcher that keeps its view, is told "retain".
            if (jpatcher_get_parentpatcher(patcher) || object_attr_getlong(patcher, S("retainview")))
                object_method(x->holder, S("retain"));
            object_obex_store(x->holder, S("#P"), patcher);
        }
    }
    // Attached so that the holder's "free" reaches view_notify, which then clears the pointer.
    if (x->holder) object_attach_byptr_register(x, x->holder, S("nobox"));
    // From here on the view is in the patcher's list, with canvas and holder already in place.
    jpatcher_linkview(patcher, &x->ob);
    // The sidebar's tabs and width.
    if (auto make = qor::kernel::bound_function<object *(*)(object *)>("drawercontroller_new")) x->drawercontroller = make(&x->ob);

    // The content: box and cord components come with the box views.
    if (x->canvas) {
        // Made only after the view is linked and has its holder, since boxes may ask the view for
        // either.
        x->canvas->addContentComponents();
        x->canvas->doUpdateBounds(true, true);
        // The layer itself takes no clicks. Its boxes do when the view is locked or the background
        // is not locked.
        x->canvas->backgroundLayer->setInterceptsMouseClicks(false, x->locked || !jpatcher_get_bglocked(patcher));
        // Lays out the new content, then shows the parts that the view shows.
        x->canvas->resized();
        x->canvas->updateVisibilityOfContent(false, true);
    }
    // A window's frame shows the patcher's tabs from the start.
    if (x->patcherframe)
        if (auto tabs = patcherframe_table().rebuild_tabs) tabs(x->patcherframe);

    // Counted last, when the view is complete.
    ++g_instances;
    report_instances();
    return x;
}

void view_free(patcherview *x) {
    // A box typed into in this view is entered as the view goes, unless its
    // patcher goes too: the edit must not outlive the view it names.
    if (x->canvas && jpatcher_is_patcher(x->patcher) && !qor::patcher::as_patcher(x->patcher)->freeing)
        if (juce::Component *edited = x->canvas->getCurrentEditBox(); edited && x->canvas->isParentOf(edited))
            x->canvas->endEditBox();
    // Set before hiding, so that code run by patcherview_invis can tell a closing view from a
    // hidden one.
    x->closing = 1;
    patcherview_invis(x);
    if (x->drawercontroller) object_free(x->drawercontroller);
    x->drawercontroller = nullptr;
    // The sidebar console goes with its window (its patcher takes the
    // controller and the view along).
    if (object *side = x->qorsidebar) {
        // Cleared before the freeing, so nothing reached from there finds the dying sidebar.
        x->qorsidebar = nullptr;
        object *owner = object_attr_getobj(side, S("owner"));
        object *console = owner ? object_attr_getobj(owner, S("patcher")) : nullptr;
        // Freeing the console's patcher takes its view along, so the view is freed directly only
        // when no patcher is found.
        if (console) object_free(console);
        else object_free(side);
    }
    // The queued tasks are removed while x still exists; one that ran later would be called with a
    // freed view.
    if (x->findqelem) qelem_free(x->findqelem);
    x->findqelem = nullptr;
    if (x->commandupdatetask) object_free(x->commandupdatetask);
    x->commandupdatetask = nullptr;
    patcherview_findfree(x);
    if (x->mouselisteners) {
        // The view owns its mouse listeners and deletes each before the list itself.
        while (!x->mouselisteners->empty()) {
            delete x->mouselisteners->back();
            x->mouselisteners->pop_back();
        }
        delete x->mouselisteners;
        x->mouselisteners = nullptr;
    }
    if (void *frame = x->patcherframe) {
        // Cleared first, so that calls made while the frame is destroyed see a view without one.
        x->patcherframe = nullptr;
        if (auto destroy = patcherframe_table().destroy) destroy(frame);
    }
    // The canvas goes after the frame that surrounds it, so the frame does not hold a deleted
    // child.
    delete x->canvas;
    x->canvas = nullptr;
    // Undoes the link and the two attachments made in view_new.
    jpatcher_unlinkview(x->patcher, &x->ob);
    object_detach_byptr(x, x->patcher);
    object_detach_byptr(x, x);
    if (object *holder = x->holder) {
        x->holder = nullptr;
        // Detached before the holder is freed, so its "free" does not come back to a half-freed
        // view.
        object_detach_byptr(x, holder);
        // Only a window made for this view is freed; one shared with other tabs stays.
        if (x->ownsholder == 1) object_free(holder);
    }
    --g_instances;
    report_instances();
    delete x->tempwindows;
    x->tempwindows = nullptr;
    // Undoes the registration under the unique name, as the last step.
    object_unregister(x);
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

extern "C" {

// Enablers for commands with a fixed state, whatever the view or command.
long patcherview_donothing_enabler(object *, symbol *) { return 0; }
long patcherview_always_enable(object *, symbol *) { return 1; }

void patcherview_initclass(void) {
    // Later calls return here, so the class is registered once.
    if (g_class) return;
    // Categories of the file browser add their view commands by this name.
    gensym("patcherview_addcommand_dynamic")->binding = reinterpret_cast<void *>(&qor::editor::patcherview_addcommand_dynamic);
    qorclass *c = class_new("patcherview", as_method(view_new), as_method(view_free),
                            static_cast<long>(sizeof(patcherview)), nullptr, ARG_ATOMS, 0);
    // The record must name its table slot, because view_new files the patcher in it with
    // object_obex_store.
    class_obexoffset_set(c, OFF(obex));
    register_attributes(c);

    patcherview_register_geometry(c);
    patcherview_register_filetypes(c);
    patcherview_register_visibility(c);
    patcherview_register_context(c);
    add_pending(c, {"showtab", "invalidatetoolbar"});
    patcherview_register_export(c);
    add_direct(c, "addmouselistener", as_method(patcherview_addmouselistener));
    add_direct(c, "removemouselistener", as_method(patcherview_removemouselistener));
    class_addmethod(c, as_method(view_patchernotify), "patchernotify", ARG_ATOMS, 0);
    class_addmethod(c, as_method(view_linenotify), "linenotify", ARG_ATOMS, 0);
    class_addmethod(c, as_method(view_boxnotify), "boxnotify", ARG_ATOMS, 0);
    add_direct(c, "notify", as_method(view_notify));
    add_direct(c, "isboxshowing", as_method(view_isboxshowing));
    add_direct(c, "screentocanvas", as_method(view_screentocanvas));
    add_direct(c, "canvastoscreen", as_method(view_canvastoscreen));
    add_direct(c, "quantizetozoom", as_method(view_quantizetozoom));
    patcherview_register_boxmenus(c, editor_target());
    add_direct(c, "patchercomponent", as_method(view_patchercomponent));
    add_direct(c, "patchercontentcomponent", as_method(view_patchercontentcomponent));
    add_direct(c, "getholder", as_method(view_getholder));
    add_direct(c, "getcomponent", as_method(view_getcomponent));
    add_direct(c, "mappingoverlaycomponent", as_method(view_mappingoverlaycomponent));
    patcherview_register_boxes(c);
    patcherview_register_services(c);
    // Tints and the palette target (patcherview_tints.cpp).
    patcherview_register_tints(c);
    add_direct(c, "commandupdate", as_method(view_commandupdate));
    patcherview_register_commands(c);
    patcherview_register_window_services(c);
    // Inserting boxes and the keys for it exist only in the editor.
    if (editor_target()) patcherview_register_insertion(c);
    if (editor_target()) patcherview_register_keycommands(c);
    patcherview_register_sidebar(c);
    class_addattr(c, attr_offset_new("findmaster", S("object"), 0, nullptr, nullptr, OFF(findmaster)));
    // The window's sidebar console, made once and shown in the drawer; the
    // console's view, or null for a window without a drawer.
    add_direct(c, "keepopenqorsidebar", as_method(+[](patcherview *x) -> object * {
                   // The sidebar belongs to the window, so it is kept in the root view; this view
                   // stands in when no root is found.
                   object *rootobj = patcherview_rootview(x);
                   auto *root = rootobj && is_patcherview(rootobj) ? as_view(rootobj) : x;
                   // Without a frame, or without a drawer to show it in, no console is made.
                   if (!patcherview_framecomponent(root) || !patcherframe_table().show_in_drawer) return nullptr;
                   // Made on the first request and reused after that, until view_free of the root
                   // view.
                   if (!root->qorsidebar) {
                       atom a;
                       atom_setlong(&a, 1);
                       object *console = static_cast<object *>(
                           object_new_typed(S("nobox"), S("qorwindowcontroller"), 1, &a));
                       if (!console) return nullptr;
                       // The controller's "vis" answers the console's view, and only that is kept.
                       root->qorsidebar =
                           static_cast<object *>(object_method(console, S("vis"), reinterpret_cast<void *>(1)));
                       if (!root->qorsidebar) {
                           // Without a view the console is of no use: it is freed through its
                           // patcher when it has one, which takes the controller along.
                           if (object *p = object_attr_getobj(console, S("patcher"))) object_free(p);
                           else object_free(console);
                           return nullptr;
                       }
                   }
                   // Runs on each request, so an existing console is opened again.
                   object_method(&root->ob, S("opendrawerwithpatcherview"), root->qorsidebar);
                   return root->qorsidebar;
               }));
    add_direct(c, "update_jpatcher_toolbars_unpinned_last_save_attr", as_method(patcherview_update_unpinned_toolbars));
    patcherview_register_find(c);
    add_direct(c, "addclickscreen", as_method(view_addclickscreen));
    add_direct(c, "removeclickscreen", as_method(view_removeclickscreen));
    // Read only as an attribute, though selection_get looks at the field and refuses selections
    // while it is set.
    class_addattr(c, attr_offset_new("ismappingenabled", S("char"), kReadOnly, nullptr, nullptr, OFF(ismappingenabled)));
    class_addattr(c, attr_offset_new("mapping_ctx_box", S("object"), kReadOnly, nullptr, nullptr, OFF(mapping_ctx_box)));
    // The info bar of this view's own frame (nothing without one).
    add_direct(c, "writeinfo", as_method(+[](patcherview *x, void *kind, void *index, const char *title,
                                              const char *text) {
                   // Info goes to this view's own frame and not to the root view's; kind and index
                   // are numbers carried in pointers.
                   if (!x->patcherframe) return;
                   if (auto write = patcherframe_table().write_info)
                       write(x->patcherframe, static_cast<long>(reinterpret_cast<intptr_t>(kind)),
                             static_cast<long>(reinterpret_cast<intptr_t>(index)), title, text);
               }));
    // The frame's save-by-name field, as the snippet-save client opens it.
    S("patcherframe_showsavebyname")->binding = reinterpret_cast<void *>(+[](void *frame, object *owner) {
        if (auto show = patcherframe_table().show_save_by_name; show && frame) show(frame, owner);
    });
    add_direct(c, "clearinfo", as_method(+[](patcherview *x, void *kind, void *atonce) {
                   if (!x->patcherframe) return;
                   if (auto clear = patcherframe_table().clear_info)
                       clear(x->patcherframe, static_cast<long>(reinterpret_cast<intptr_t>(kind)),
                             static_cast<long>(reinterpret_cast<intptr_t>(atonce)));
               }));
    add_stored(c, "drawercontroller", "object", OFF(drawercontroller));
    class_addattr(c, attr_offset_new("patcherframe", S("object"), 0, as_method(patcherframe_get), nullptr,
                                     OFF(patcherframe)));
    // The box menus' commands (editor/boxes/circular_menu.cpp).
    circular_menu_register_view_commands(c);

    class_register(S("nobox"), c);
    // Set once registration is done; until then is_patcherview answers false.
    g_class = c;
    // Enters the names in the symbol table in advance; the results are not needed here.
    for (const char *name : {"##mixerpatcherowner##", "##annotating##", "aspect_none", "aspect_square", "adjustlocked",
                             "retainview", "boxnotify_newobject", "boxnotify_freeobject", "boxnotify_zorder"})
        gensym(name);
}

// A view of this class answers from its canvas's selection; any other view
// object from its "selectedboxes".
long patcherview_isboxselected(object *view, object *box) {
    if (!view || !box) return 0;
    if (is_patcherview(view)) {
        PatcherComponent *canvas = as_view(view)->canvas;
        if (!canvas) return 0;
        // Null when the box has no component in this canvas, and then it counts as not selected.
        auto *item = dynamic_cast<SelectableComponent *>(canvas->boxComponentFromBox(box));
        return item && canvas->selectedBoxes.isSelected(item) ? 1 : 0;
    }
    long ac = 0;
    atom *av = nullptr;
    // A view object without the attribute, or one that fails to answer it, has no selected boxes.
    if (!object_attr_get(view, S("selectedboxes")) || object_attr_getvalueof(view, S("selectedboxes"), &ac, &av) != 0)
        return 0;
    long found = 0;
    // Stops at the first match; atoms that are not objects are passed over.
    for (long i = 0; i < ac && !found; ++i) found = atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i) == box;
    if (av) sysmem_freeptr(av);
    return found;
}

}  // extern "C"

namespace {
const bool g_filed = [] {
    // Takes the present table, changes one entry and puts it back, so entries set by others are
    // kept. This runs during static initialisation, which lets the patcher side set up the class
    // without calling it by name.
    qor::patcher::view_toolkit toolkit = qor::patcher::view_toolkit_get();
    toolkit.initclass = patcherview_initclass;
    qor::patcher::view_toolkit_set(toolkit);
    return true;
}();
}  // namespace
