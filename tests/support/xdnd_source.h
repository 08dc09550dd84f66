// A second X client of the test that drags files or text onto a window as
// a file manager or another program does (XDND version 3): for the drops
// from other programs.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>

#undef KeyPress
#undef KeyRelease

namespace qor::test {

// A second X client that drags data of one type (a list of files as
// "text/uri-list", text as "UTF8_STRING") onto a window as another program
// does: XDND enter and position, the data on request, the drop; true once
// the target has finished.
inline bool xdnd_drag(const std::string &display, unsigned long target, int rootx, int rooty, const char *type,
                      const std::string &data, std::atomic<bool> &stop) {
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    const Window src = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    auto atom = [d](const char *n) { return XInternAtom(d, n, False); };
    const Atom selection = atom("XdndSelection"), offered = atom(type), copy = atom("XdndActionCopy");
    XSetSelectionOwner(d, selection, src, CurrentTime);
    auto send = [&](const char *message, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = target;
        e.xclient.message_type = atom(message);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(src);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
    };
    // The toolkit speaks version 3 of the protocol. The data is asked for at
    // the first position and used from the next one on.
    send("XdndEnter", 3L << 24, static_cast<long>(offered), 0, 0);
    send("XdndPosition", 0, ((rootx - 1) << 16) | rooty, CurrentTime, static_cast<long>(copy));
    bool accepted = false, served = false, moved = false, dropped = false, finished = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished && !stop && std::chrono::steady_clock::now() < end) {
        if (!XPending(d)) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 20);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionRequest) {
            const XSelectionRequestEvent &r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.target == offered && r.property != None) {
                XChangeProperty(d, r.requestor, r.property, offered, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
                reply.xselection.property = r.property;
                served = true;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
            accepted = accepted || (e.xclient.data.l[1] & 1);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
            finished = true;
        }
        if (served && !moved) {
            send("XdndPosition", 0, (rootx << 16) | rooty, CurrentTime, static_cast<long>(copy));
            moved = true;
        } else if (accepted && moved && !dropped) {
            send("XdndDrop", 0, CurrentTime, 0, 0);
            dropped = true;
        }
    }
    XDestroyWindow(d, src);
    XCloseDisplay(d);
    return finished;
}

// A list of files dragged in as a file manager drags it.
inline bool xdnd_drag_files(const std::string &display, unsigned long target, int rootx, int rooty,
                            const std::string &uri_list, std::atomic<bool> &stop) {
    return xdnd_drag(display, target, rootx, rooty, "text/uri-list", uri_list, stop);
}

}  // namespace qor::test
