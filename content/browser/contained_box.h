// What every box whose view is a toolkit component does with its patcher
// views: it listens to the view it is shown in (and forgets it when the view
// goes), and keeps a name that its rows' drags set. X is the box's record,
// with the box header `box` and the attached view `view`; a tree box's
// record also has its `component` (with `root()` and `regenerateTree()`),
// the `root` of its tree and its `name`.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::content::contained_box {

// A message to a box's model, sent only when the model has the method: its
// answer, or 0.
template <typename... A>
long ask(object *model, const char *message, A... args) {
    if (!model || !zgetfn(model, gensym(message))) return 0;
    return reinterpret_cast<long>(object_method(model, gensym(message), args...));
}

// The drag of a row whose model described it: the box takes the drag's role
// and name, and the drag's text names the box.
inline juce::var row_drag(object *box, symbol *name, symbol *role) {
    object_attr_setsym(box, gensym("dragrole"), role ? role : gensym(""));
    object_method(box, gensym("setname"), name ? name : gensym(""));
    t_jdrag *drag = jdrag_new();
    if (!drag) return {};
    jdrag_addsource(drag, box);
    const char *text = jdrag_tostring(drag);
    return text ? juce::var(juce::String(text)) : juce::var();
}

// The live components of one class, so that a box that goes can tell the
// components of its views to forget it.
template <typename C>
std::vector<C *> &live() {
    static std::vector<C *> all;
    return all;
}

// A component going: out of the live ones, and out of its box's record (X)
// when it is the box's current one.
template <typename X, typename C>
void component_gone(C *c, object *box) {
    std::vector<C *> &all = live<C>();
    all.erase(std::remove(all.begin(), all.end(), c), all.end());
    if (!box) return;
    auto *x = reinterpret_cast<X *>(box);
    if (x->component == c) {
        x->component = nullptr;
        x->root = nullptr;
    }
}

// A box going: the components its views keep forget it.
template <typename C>
void forget_box(object *box) {
    for (C *c : live<C>())
        if (c->box() == box) c->forgetBox();
}

template <typename X>
t_qor_err notify(X *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (sender == x->view && msg == gensym("free")) x->view = nullptr;
    return jbox_notify(&x->box, s, msg, sender, data);
}

template <typename X>
void vis(X *x, object *view) {
    if (!view || view == x->view) return;
    if (x->view) object_detach_byptr(x, x->view);
    x->view = object_attach_byptr_register(x, view, gensym("nobox")) == 0 ? view : nullptr;
}

template <typename X>
void invis(X *x, object *view) {
    if (!x->view || view != x->view) return;
    object_detach_byptr(x, x->view);
    x->view = nullptr;
}

template <typename X>
void nothing(X *, object *) {}

template <typename X>
void getname(X *x, symbol **out) {
    if (out) *out = x->name;
}

template <typename X>
void setname(X *x, symbol *name) {
    x->name = name ? name : gensym("");
}

// Hands a new component to the view and keeps it as the current one.
template <typename X, typename C>
void hand_over(X *x, object *view, C *c) {
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    x->component = c;
    x->root = c->root();
}

// "size": the row height of every such tree, this box's tree told at once.
template <typename X, double &(*Height)()>
void size(X *x, double height) {
    Height() = height;
    if (x->root) x->root->treeHasChanged();
    jbox_redraw(&x->box);
}

// "refresh": the current view's tree built again.
template <typename X>
void refresh(X *x) {
    if (x->component) x->component->regenerateTree();
    jbox_redraw(&x->box);
}

// "patcherview_vis", "patcherview_invis" and "freepatcherview".
template <typename X>
void add_view_messages(qorclass *c) {
    using qor::kernel::as_method;
    class_addmethod(c, as_method(vis<X>), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(invis<X>), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(nothing<X>), "freepatcherview", ARG_DIRECT, 0);
}

// "getname" and "setname", for a record with its `name`.
template <typename X>
void add_name_messages(qorclass *c) {
    using qor::kernel::as_method;
    class_addmethod(c, as_method(getname<X>), "getname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(setname<X>), "setname", ARG_DIRECT, 0);
}

}  // namespace qor::content::contained_box
