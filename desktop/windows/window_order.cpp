/*
 * Finds the front-to-back order of the program's windows by matching their native X11 handles
 * against the stacking order the X server reports, and answers neighbour, front and back questions
 * from it. The order is read afresh for each question; what stays between calls is the X
 * connection. A view coming in is traced to its top-level component and looked up in that list,
 * and the answer goes out as the content component of the window found. Minimising walks the same
 * list, while zooming and lowering act on the view's own window without it.
 */
#include "desktop/windows/window_order.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "desktop/windows/top_level_window.h"
#include "platform/x11_errors.h"
#include "platform/x11_library.h"

#undef KeyPress
#undef KeyRelease

using qor::platform::x11::xlib;

namespace {

Display *order_display() {
    // Opened on first use and kept. A null result is kept too, so a DISPLAY that is unset or fails
    // at first is not tried again.
    static Display *d = [] {
        const char *name = std::getenv("DISPLAY");
        return name ? qor::platform::x11::open_connection(name) : nullptr;
    }();
    return d;
}

// The window manager's client list, bottom to top; empty without one.
std::vector<::Window> stacking_clients(Display *d) {
    std::vector<::Window> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom stacking = xlib().XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
    if (xlib().XGetWindowProperty(d, DefaultRootWindow(d), stacking, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                                  &after, &data) == Success &&
        data) {
        if (format == 32) {
            // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading
            // them through a 32-bit type would split them.
            const auto *w = reinterpret_cast<const unsigned long *>(data);
            out.assign(w, w + count);
        }
        xlib().XFree(data);
    }
    return out;
}

// The child of the root that holds the window (its frame under a window
// manager, else the window itself).
::Window top_ancestor(Display *d, ::Window w) {
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!xlib().XQueryTree(d, w, &root, &parent, &children, &n)) return w;
        if (children) xlib().XFree(children);
        // For a client inside a frame, the first pass moves up to the frame; the second sees the
        // root as its parent and returns the frame.
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

struct listed {
    juce::Component *window;
    long depth;  // higher is nearer the front
};

// The program's visible top-level windows, front to back.
std::vector<juce::Component *> ordered_windows() {
    std::vector<listed> ours;
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component *c = desktop.getComponent(i);
        if (c && c->isVisible() && c->getPeer() && dynamic_cast<qor::desktop::top_level_window *>(c))
            ours.push_back({c, -1});
    }
    Display *d = order_display();
    if (d && !ours.empty()) {
        const std::vector<::Window> clients = stacking_clients(d);
        std::vector<::Window> stack;
        // The root's children come bottom to top like the client list, so an index means the same
        // depth in both.
        if (clients.empty()) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (xlib().XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) && children) {
                stack.assign(children, children + n);
                xlib().XFree(children);
            }
        }
        for (listed &l : ours) {
            const auto w = static_cast<::Window>(reinterpret_cast<uintptr_t>(l.window->getPeer()->getNativeHandle()));
            const std::vector<::Window> &list = clients.empty() ? stack : clients;
            // The client list names the windows themselves, while the root's children may be
            // frames, hence the climb in that case.
            const ::Window key = clients.empty() ? top_ancestor(d, w) : w;
            const auto it = std::find(list.begin(), list.end(), key);
            // With a list of A, X, B where X belongs to another program, A gets 0 and B gets 2;
            // the gap does not matter to the sort.
            l.depth = it == list.end() ? -1 : static_cast<long>(it - list.begin());
        }
        // Has to stay inside the display branch: without a display each depth is still -1 and this
        // would empty the list, whereas now the desktop's own order survives the stable sort.
        std::erase_if(ours, [](const listed &l) { return l.depth < 0; });
    }
    std::stable_sort(ours.begin(), ours.end(), [](const listed &a, const listed &b) { return a.depth > b.depth; });
    std::vector<juce::Component *> out;
    for (const listed &l : ours) out.push_back(l.window);
    return out;
}

void *view_of(juce::Component *window) {
    auto *w = dynamic_cast<juce::ResizableWindow *>(window);
    juce::Component *content = w ? w->getContentComponent() : nullptr;
    return content ? content : window;
}

// The view must be a live component whose pointer became void* from a juce::Component*, as view_of
// makes it. Null gives a null top, which the list never holds, and so -1.
long position_of(const std::vector<juce::Component *> &order, void *view) {
    auto *c = static_cast<juce::Component *>(view);
    juce::Component *top = c ? c->getTopLevelComponent() : nullptr;
    const auto it = std::find(order.begin(), order.end(), top);
    return it == order.end() ? -1 : static_cast<long>(it - order.begin());
}

}  // namespace

extern "C" void *cocoa_utils_nextwindow(void *view) {
    const auto order = ordered_windows();
    const long i = position_of(order, view);
    return i >= 0 && i + 1 < static_cast<long>(order.size()) ? view_of(order[static_cast<size_t>(i) + 1]) : nullptr;
}

extern "C" void *cocoa_utils_prevwindow(void *view) {
    const auto order = ordered_windows();
    const long i = position_of(order, view);
    if (i < 0) return nullptr;
    // Of three windows, index 0 gives the one at 2, and index 2 the one at 1; a lone window gets
    // itself.
    return view_of(i == 0 ? order.back() : order[static_cast<size_t>(i) - 1]);
}

extern "C" void *cocoa_utils_topwindow(void) {
    const auto order = ordered_windows();
    return order.empty() ? nullptr : view_of(order.front());
}

extern "C" void *cocoa_utils_bottomwindow(void) {
    const auto order = ordered_windows();
    return order.empty() ? nullptr : view_of(order.back());
}

extern "C" void cocoa_utils_zoom(void *view) {
    auto *c = static_cast<juce::Component *>(view);
    auto *w = c ? dynamic_cast<qor::desktop::top_level_window *>(c->getTopLevelComponent()) : nullptr;
    if (w) w->setMaximised(!w->isMaximised());
}

extern "C" void cocoa_utils_miniaturizeall(void) {
    for (juce::Component *c : ordered_windows())
        if (auto *w = dynamic_cast<qor::desktop::top_level_window *>(c)) w->setMinimised(true);
}

extern "C" void cocoa_utils_lowerwindow(void *view) {
    auto *c = static_cast<juce::Component *>(view);
    juce::Component *top = c ? c->getTopLevelComponent() : nullptr;
    auto *peer = top ? top->getPeer() : nullptr;
    Display *d = order_display();
    if (!peer || !d) return;
    // Through the window manager when there is one: it restacks the frame.
    xlib().XLowerWindow(d, static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())));
    // Nothing here waits for a reply, so without the flush the request could sit in Xlib's buffer.
    xlib().XFlush(d);
}
