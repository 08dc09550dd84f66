// What boxes, toolbars, the drawer and externals reach of a view's toolkit
// components: the window's frame, the root view and the view of the shown
// tab, the native window, a child component on the canvas, the keyboard
// focus, and the in-place text editing of a box. Each finds the component
// that answers and hands the call on; a missing view, canvas, box or
// argument does nothing (null, -1).
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;

// The window's frame: the view's own, else its root view's.
void *view_getframecomponent(patcherview *x) { return x ? patcherview_framecomponent(x) : nullptr; }

void *view_getframecomponent_nosearch(patcherview *x) { return x ? x->patcherframe : nullptr; }

object *view_rootpatcherview(patcherview *x) { return x ? patcherview_rootview(x) : nullptr; }

object *view_currenttabpatcherview(patcherview *x) { return x ? patcherview_currenttabview(x) : nullptr; }

object *view_getassoc(patcherview *x) { return x ? &x->ob : nullptr; }

// The holder's system window when it has one, else the canvas's window.
void view_nativewindow(patcherview *x, void **out) {
    if (!x || !out) return;
    *out = nullptr;
    if (x->holder && zgetfn(x->holder, gensym("getsyswind")))
        if (void *w = object_method(x->holder, gensym("getsyswind"))) {
            *out = w;
            return;
        }
    if (x->canvas)
        if (juce::ComponentPeer *peer = x->canvas->getPeer()) *out = peer->getNativeHandle();
}

void view_forgetcontainedcomponent(patcherview *x, object *box) {
    if (!x || !x->canvas || !box) return;
    if (auto *c = dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(box))) c->forgetContainedComponent();
}

void view_setchildcomponent(patcherview *x, juce::Component *component) {
    if (!x || !x->canvas || !component) return;
    x->canvas->addAndMakeVisible(component, -1);
}

long view_hasfocus(patcherview *x) { return x && x->canvas && x->canvas->hasKeyboardFocus(true) ? 1 : 0; }

void view_select(patcherview *x) {
    if (x && x->canvas) x->canvas->grabKeyboardFocus();
}

// The host sequencer takes the keyboard back from the window.
void view_unfocusall(patcherview *x) {
    if (!x || !(qor_target_flags_get() & 8)) return;
    auto *c = x->patcherframe ? static_cast<juce::Component *>(x->patcherframe) : x->canvas;
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    if (c && focused && focused->getPeer() && focused->getPeer() == c->getPeer()) focused->giveAwayKeyboardFocus();
}

// The box being edited in the outermost canvas.
BoxComponent *services_edited_box(patcherview *x) {
    return x && x->canvas ? dynamic_cast<BoxComponent *>(x->canvas->getCurrentEditBox()) : nullptr;
}

long view_begineditbox(patcherview *x, symbol *, long argc, atom *argv) {
    if (!x || !x->canvas || argc < 1 || !argv) return -1;
    object *box = jpatcher_boxfromatom(x->patcher, argv);
    if (!box) return -1;
    x->canvas->beginEditBox(box, nullptr);
    return 0;
}

void view_insertboxtext(patcherview *x, object *box, const char *text) {
    if (x && x->canvas && box) x->canvas->beginEditBox(box, text ? text : "");
}

object *view_endeditbox(patcherview *x) {
    if (!x || !x->canvas) return nullptr;
    auto *c = dynamic_cast<SelectableComponent *>(x->canvas->endEditBox());
    return c ? c->getObject() : nullptr;
}

long view_seteditboxhighlightedregion(patcherview *x, symbol *, long argc, atom *argv) {
    BoxComponent *c = services_edited_box(x);
    if (!c || argc < 2 || !argv) return -1;
    const long start = static_cast<long>(atom_getlong(argv));
    const long end = static_cast<long>(atom_getlong(argv + 1));
    // The message names the end, the editor takes a length (a negative one
    // runs to the end of the text).
    c->setTextHighlightedRegion(start, end < 0 ? -1 : end - start);
    return 0;
}

long view_seteditboxcaretposition(patcherview *x, symbol *, long argc, atom *argv) {
    BoxComponent *c = services_edited_box(x);
    if (!c || argc < 1 || !argv) return -1;
    c->setTextCaretPosition(static_cast<long>(atom_getlong(argv)));
    return 0;
}

}  // namespace

void *patcherview_framecomponent(patcherview *x) {
    if (x->patcherframe) return x->patcherframe;
    object *root = patcherview_rootview(x);
    return root && root != &x->ob && is_patcherview(root) ? as_view(root)->patcherframe : nullptr;
}

object *patcherview_currenttabview(patcherview *x) {
    object *result = &x->ob;
    object *root = patcherview_rootview(x);
    if (!root || !is_patcherview(root) || !as_view(root)->patcherframe) return result;
    result = root;
    if (auto tab = patcherframe_table().current_tab_view)
        if (object *shown = tab(as_view(root)->patcherframe)) result = shown;
    return result;
}

void patcherview_register_services(qorclass *c) {
    class_addmethod(c, as_method(view_getframecomponent), "getframecomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_getframecomponent_nosearch), "getframecomponent_nosearch", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_rootpatcherview), "rootpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_currenttabpatcherview), "currenttabpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_getassoc), "getassoc", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_nativewindow), "nativewindow", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_forgetcontainedcomponent), "forgetcontainedcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_setchildcomponent), "setchildcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_hasfocus), "hasfocus", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_select), "select", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_unfocusall), "unfocusall", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_begineditbox), "begineditbox", ARG_ATOMS, 0);
    class_addmethod(c, as_method(view_insertboxtext), "insertboxtext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_endeditbox), "endeditbox", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_seteditboxhighlightedregion), "seteditboxhighlightedregion", ARG_ATOMS, 0);
    class_addmethod(c, as_method(view_seteditboxcaretposition), "seteditboxcaretposition", ARG_ATOMS, 0);
}

}  // namespace qor::editor
