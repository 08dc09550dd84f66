/*
 * Keeps a native X11 window at a box's place in a patcher view, so that the box can draw there
 * itself. When a view appears, the jglbox creates a GLBoxComponent, which makes its X window on
 * the root; changes of geometry, visibility or peer then run through place_window, which
 * reparents, moves and maps that window. The jglbox and its component point at each other, and
 * whichever ends first clears the other's pointer. Mouse events travel from the component to the
 * box's own component.
 */
#include "desktop/embedding/gl_box.h"

#include <algorithm>
#include <cstddef>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "platform/desktop_components.h"
#include "platform/x11_library.h"
#include "qor/qor_embedding.h"
#include "desktop/embedding/x_connection.h"

using qor::kernel::as_method;

using qor::platform::x11::xlib;

namespace qor::desktop {

struct t_jglbox {
    object ob;
    void *extension;
    object *owner;
    GLBoxComponent *component;
};

namespace {

qorclass *g_class = nullptr;

// The window's first frame, before the component places it.
constexpr int kFirstSize = 100;

// A window for the component, on the root until the component is on a
// window; it selects no input, so the pointer's events go to the window it
// lies in. 0 when it cannot be made.
unsigned long make_window(x_connection &x) {
    Display *d = x.display();
    if (!d) return 0;
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    a.event_mask = NoEventMask;
    // Keeps the window manager from framing or placing the window while it is a child of the root.
    a.override_redirect = True;
    const Window w = xlib().XCreateWindow(d, DefaultRootWindow(d), 0, 0, kFirstSize, kFirstSize, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect,
                                          &a);
    // Creation errors arrive asynchronously, so an id alone proves nothing; the sync waits for the
    // server's verdict.
    return x.sync() ? w : 0;
}

}  // namespace

GLBoxComponent::GLBoxComponent(t_jglbox *box, object *view, juce::Component *view_component,
                               juce::Component *box_component)
    : juce::ComponentMovementWatcher(view_component), box_(box), view_(view), box_component_(box_component) {
    getProperties().set(kHandsClicksToBox, true);
    setOpaque(true);
    setVisible(false);
    {
        // The inner block ends this connection before place_window opens its own; both take one
        // non-recursive lock, so a wider scope would deadlock.
        x_connection x;
        window_ = make_window(x);
    }
    place_window();
}

GLBoxComponent::~GLBoxComponent() {
    // The jglbox may already point to a newer component, whose link has to stay.
    if (box_ && box_->component == this) box_->component = nullptr;
    if (!window_) return;
    x_connection x;
    // Gone already when the view's window was destroyed with it.
    if (x.window_exists(window_)) xlib().XDestroyWindow(x.display(), static_cast<Window>(window_));
}

void GLBoxComponent::paint(juce::Graphics &g) { g.fillAll(juce::Colours::black); }

// Brings the X window in line with the component's present state, and can be called at any time,
// since it compares against parent_ and mapped_. The order matters: unmap, reparent, resize, then
// map, so that the window appears only once it is in the right parent at the right bounds.
void GLBoxComponent::place_window() {
    if (!window_) return;
    juce::ComponentPeer *peer = getPeer();
    x_connection x;
    Display *d = x.display();
    if (!d) return;
    if (!x.window_exists(window_)) {
        // It went with a window it was in; make a new one on the root.
        parent_ = 0;
        mapped_ = false;
        window_ = make_window(x);
        if (!window_) return;
    }
    const auto w = static_cast<Window>(window_);
    const unsigned long parent = peer ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
    juce::Rectangle<int> area(0, 0, kFirstSize, kFirstSize);
    if (peer) {
        const auto local = peer->getComponent().getLocalArea(this, getLocalBounds().toFloat());
        // Toolkit units become the peer's physical pixels: a box at (10, 20) sized 100 x 50 with a
        // scale factor of 1.5 gives (15, 30) and 150 x 75.
        area = (local * static_cast<float>(peer->getPlatformScaleFactor())).toNearestInt();
    }
    const bool show = peer && parent && isShowing() && !area.isEmpty();
    if (mapped_ && (!show || parent != parent_)) {
        xlib().XUnmapWindow(d, w);
        mapped_ = false;
    }
    if (parent != parent_) {
        xlib().XReparentWindow(d, w, parent ? static_cast<Window>(parent) : DefaultRootWindow(d), area.getX(),
                               area.getY());
        parent_ = parent;
    }
    // X11 refuses a width or height of zero, so an empty component gets a window of at least 1 x
    // 1, which stays unmapped because show is false.
    xlib().XMoveResizeWindow(d, w, area.getX(), area.getY(), static_cast<unsigned>(std::max(1, area.getWidth())),
                             static_cast<unsigned>(std::max(1, area.getHeight())));
    if (show && !mapped_) {
        xlib().XMapRaised(d, w);
        mapped_ = true;
    }
    // A request failed (the parent went away meanwhile): the next placement
    // puts the window into its parent again.
    if (!x.sync()) parent_ = 0;
}

void GLBoxComponent::componentMovedOrResized(bool, bool) {
    // The window is placed first, so an owner that reacts to the message finds it already at the
    // new bounds.
    place_window();
    if (box_ && box_->component && box_->owner && zgetfn(box_->owner, S("boxscreenrectchanged")))
        object_method(box_->owner, S("boxscreenrectchanged"), view_);
}

void GLBoxComponent::componentPeerChanged() { place_window(); }

void GLBoxComponent::componentVisibilityChanged() {
    place_window();
    juce::Component *watched = getComponent();
    // The watched component is null once it has been deleted; that counts as hidden.
    tell_owner(watched && watched->isShowing() ? "patcherview_vis" : "patcherview_invis");
}

void GLBoxComponent::tell_owner(const char *message) {
    if (box_ && box_->owner) object_method(box_->owner, S(message), view_);
}

void GLBoxComponent::pass_on(const juce::MouseEvent &e, void (juce::Component::*handler)(const juce::MouseEvent &)) {
    juce::Component *target = box_component_.getComponent();
    // An event that started in the box component itself would come round
    // again.
    if (!target || e.originalComponent == target) return;
    (target->*handler)(e.getEventRelativeTo(target));
}

namespace {

// Cuts the link in both directions without deleting the component. Afterwards the component's box_
// is null, so later visibility changes reach no owner, and its destructor leaves this jglbox
// alone.
void forget_component(t_jglbox *x) {
    if (x->component) x->component->forget_box();
    x->component = nullptr;
}

void jglbox_free(t_jglbox *x) {
    forget_component(x);
    if (x->owner) object_detach_byptr(x, x->owner);
}

void jglbox_notify(t_jglbox *, symbol *, symbol *, void *, void *) {}

// A jglbox serves one component at a time: one left from an earlier view is reported and unlinked
// before the new one is stored. Without a view component nothing is made, because the movement
// watcher needs a component to watch.
void jglbox_newpatcherview(t_jglbox *x, object *view) {
    if (!view) return;
    juce::Component *view_component = nullptr;
    object_method(view, S("getcomponent"), &view_component);
    // The view answers with the box component through the pointer or as its
    // result.
    juce::Component *box_component = nullptr;
    void *answer = object_method(view, S("boxcomponent"), x->owner, &box_component);
    if (!box_component) box_component = static_cast<juce::Component *>(answer);
    if (x->component) {
        error("ERROR GLBoxComponent should be NULL");
        forget_component(x);
    }
    if (!view_component) {
        error("jglbox: the patcher view has no component");
        return;
    }
    auto *component = new GLBoxComponent(x, view, view_component, box_component);
    // Stored before the view gets the component, so that messages sent during the next call
    // already find it. Should the component be deleted in that call, its destructor resets this
    // field, which the comparison below detects.
    x->component = component;
    object_method(view, S("setcontainedcomponentnotransform"), x->owner, component);
    // The view may have shown it; the owner shows it with "setvisible".
    if (x->component == component) component->setVisible(false);
}

void jglbox_freepatcherview(t_jglbox *x, object *) { forget_component(x); }

void jglbox_patcherview_notify_locked(t_jglbox *, object *) {}

// Hands out the X11 window id in the shape of a pointer; without a component, *out keeps its old
// value.
void jglbox_nativewindow(t_jglbox *x, void **out) {
    if (!x->component || !out) return;
    *out = reinterpret_cast<void *>(x->component->native_window());
}

void jglbox_setvisible(t_jglbox *x, long visible) {
    if (x->component) x->component->setVisible(visible != 0);
}

void jglbox_setrect(t_jglbox *x, t_rect *r) {
    if (!x->component || !r) return;
    // Truncated towards zero, as the integers of the toolkit's bounds.
    using qor::platform::int_truncated;
    // Each value is cut separately: x 10.6 with width 20.6 becomes 10 and 20, a right edge of 30.
    // A changed position or size leads to place_window through moved and resized.
    x->component->setBounds(int_truncated(r->x), int_truncated(r->y), int_truncated(r->width),
                            int_truncated(r->height));
}

// Builds the class on first use, whether that is jglbox_new or jglbox_initclass. A failed
// class_new leaves g_class null, so the next call tries again.
qorclass *jglbox_class() {
    if (g_class) return g_class;
    qorclass *c = class_new("jglbox", as_method(jglbox_new), as_method(jglbox_free),
                            static_cast<long>(sizeof(t_jglbox)), nullptr, ARG_DIRECT, 0);
    if (!c) return nullptr;
    class_obexoffset_set(c, offsetof(t_jglbox, extension));
    class_addmethod(c, as_method(jglbox_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jglbox_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jglbox_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jglbox_patcherview_notify_locked), "patcherview_notify_locked", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jglbox_nativewindow), "nativewindow", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jglbox_setvisible), "setvisible", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jglbox_setrect), "setrect", ARG_DIRECT, 0);
    g_class = c;
    return c;
}

}  // namespace

void *jglbox_new(object *owner) {
    qorclass *c = jglbox_class();
    if (!owner || !c) return nullptr;
    auto *x = static_cast<t_jglbox *>(object_alloc(c));
    if (!x) return nullptr;
    x->owner = owner;
    // The component comes later, with "newpatcherview"; until then the messages that need one do
    // nothing.
    x->component = nullptr;
    object_attach_byptr_register(x, owner, S("nobox"));
    return x;
}

}  // namespace qor::desktop

extern "C" void jglbox_initclass(void) {
    static bool registered = false;
    if (registered) return;
    // Only a successful registration sets the flag, so a later call can repeat a failed one.
    if (qorclass *c = qor::desktop::jglbox_class()) registered = class_register(gensym("nobox"), c) == 0;
}
