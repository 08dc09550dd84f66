// What every box whose view is a toolkit component does with its patcher
// views: it listens to the view it is shown in (and forgets it when the view
// goes), and keeps a name that its rows' drags set. X is the box's record,
// with the box header `box` and the attached view `view`; a tree box's
// record also has its `component` (with `root()` and `regenerateTree()`),
// the `root` of its tree and its `name`.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::content::contained_box {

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
