/*
 * Puts a device view into a borderless window inside another program's X11 window, and finds that
 * outer window for focus and screen offsets. AddAsChildWindow wraps the view in a holder, which
 * takes over the view's bounds as its own placement and then listens to the view: moving the view
 * moves the holder, and hiding it deletes the holder. The X11 queries go through short-lived
 * x_connection objects.
 */
#include "desktop/embedding/child_window.h"

#include "desktop/embedding/x_connection.h"
#include "platform/x11_library.h"

using qor::platform::x11::xlib;

namespace qor::desktop {

unsigned long x11_parent_window(unsigned long window) {
    x_connection x;
    Display *d = x.display();
    if (!d || !window) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const Status ok = xlib().XQueryTree(d, static_cast<Window>(window), &root, &parent, &children, &count);
    if (children) xlib().XFree(children);
    return ok && parent != root ? parent : 0;
}

juce::Point<int> x11_child_window_offset(unsigned long window) {
    const unsigned long parent = x11_parent_window(window);
    if (!parent) return {};
    // Opened only after x11_parent_window has returned and dropped its own connection. Each
    // x_connection holds the same non-recursive mutex, so two alive at once on this thread would
    // deadlock.
    x_connection x;
    Display *d = x.display();
    if (!d || !xlib().XTranslateCoordinates) return {};
    int rx = 0, ry = 0;
    Window child = 0;
    if (!xlib().XTranslateCoordinates(d, static_cast<Window>(parent), DefaultRootWindow(d), 0, 0, &rx, &ry, &child))
        return {};
    return {rx, ry};
}

TarvDeviceCompHolder::TarvDeviceCompHolder(juce::Component &held)
    : x_(held.getX()), y_(held.getY()), width_(held.getWidth()), height_(held.getHeight()), held_(&held) {
    setOpaque(true);
    setSize(width_, height_);
    addAndMakeVisible(held);
    held.setBounds(0, 0, width_, height_);
    // Listening starts last: the move to (0, 0) just above would otherwise be reported back and
    // overwrite x_ and y_ with zeros.
    held.addComponentListener(this);
}

TarvDeviceCompHolder::~TarvDeviceCompHolder() {
    if (held_) {
        held_->removeComponentListener(this);
        removeChildComponent(held_.getComponent());
    }
    if (isOnDesktop()) removeFromDesktop();
}

void TarvDeviceCompHolder::preReposition(unsigned long parent) {
    parent_ = parent;
    reposition();
}

void TarvDeviceCompHolder::reposition() {
    // An X11 child window is placed in its parent's coordinates, from its
    // top-left corner: the placement is the position as it stands.
    setBounds(x_, y_, width_, height_);
}

void TarvDeviceCompHolder::componentMovedOrResized(juce::Component &child, bool, bool) {
    // Moving the child below calls this listener again before setBounds returns. For a view placed
    // at (40, 30), the nested call would read (0, 0) and lose the placement.
    if (busy_) return;
    busy_ = true;
    const juce::Rectangle<int> b = child.getBounds();
    // The device window places the view where it belongs in the host; the
    // view goes back to (0, 0) in the holder and the holder goes there.
    x_ = b.getX();
    y_ = b.getY();
    width_ = b.getWidth();
    height_ = b.getHeight();
    child.setBounds(0, 0, width_, height_);
    reposition();
    busy_ = false;
}

void TarvDeviceCompHolder::componentVisibilityChanged(juce::Component &child) {
    // The holder must therefore come from new, and a pointer returned by AddAsChildWindow dangles
    // once the view is hidden.
    if (!child.isVisible()) delete this;
}

TarvDeviceCompHolder *AddAsChildWindow(juce::Component *component, unsigned long parent) {
    if (!component) return nullptr;
    auto *holder = new TarvDeviceCompHolder(*component);
    holder->preReposition(parent);
    // No title bar, no border; the holder takes no keyboard focus on showing.
    holder->setWantsKeyboardFocus(false);
    holder->addToDesktop(0, reinterpret_cast<void *>(parent));
    holder->setVisible(true);
    holder->reposition();
    return holder;
}

void MakeParentKeyWindow(juce::Component *component) {
    if (!component || !component->isOnDesktop()) return;
    juce::ComponentPeer *peer = component->getPeer();
    if (!peer) return;
    const unsigned long parent = x11_parent_window(reinterpret_cast<unsigned long>(peer->getNativeHandle()));
    if (!parent) return;
    x_connection x;
    // The connection's destructor syncs, which sends the request before this function returns.
    if (Display *d = x.display()) xlib().XSetInputFocus(d, static_cast<Window>(parent), RevertToParent, CurrentTime);
}

}  // namespace qor::desktop
