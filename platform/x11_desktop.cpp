// The desktop layer's X connection. One connection of the layer's own,
// opened on first use, used only under its lock. A watcher thread reads its
// events: the raw key presses and releases of every keyboard (XInput 2, sent
// whichever window has the focus) keep a copy of the key map, so a key query
// costs a few atomic loads instead of a round trip; the owner changes of the
// clipboard (XFixes) are counted. Clipboard transfers, which wait for another
// program, use a short-lived connection of their own.
#include "platform/x11_desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/x11_errors.h"
#include "platform/x11_library.h"

namespace qor::platform::x11 {

namespace {

constexpr int kRoles = 6;

// The layer's connections. Xlib's fatal-error handler is global and its
// default ends the process; for these connections it only returns, and each
// one's exit handler marks it lost. Other connections keep the handler that
// was there before (the toolkit's, or the default). The list outlives the
// static destructors: a connection may fail while the process exits.
std::mutex &g_own_lock = *new std::mutex;
std::vector<Display *> &g_own = *new std::vector<Display *>;
XIOErrorHandler g_previous_io_handler = nullptr;

int io_error(Display *dpy) {
    {
        std::lock_guard<std::mutex> guard(g_own_lock);
        if (std::find(g_own.begin(), g_own.end(), dpy) != g_own.end()) return 0;
    }
    if (g_previous_io_handler) return g_previous_io_handler(dpy);
    std::fprintf(stderr, "X connection to %s broken\n", DisplayString(dpy));
    std::exit(1);
}

// Whether the server has closed the connection (an end of stream waits on
// its socket); Xlib would meet it only on its fatal-error path.
bool server_gone(Display *dpy) {
    char byte = 0;
    return ::recv(ConnectionNumber(dpy), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Opens a connection of the layer's own; lost is set when its server goes.
Display *open_own(const char *name, std::atomic<bool> &lost) {
    Display *dpy = open_connection(name);
    if (!dpy) return nullptr;
    {
        std::lock_guard<std::mutex> guard(g_own_lock);
        g_own.push_back(dpy);
        static const bool installed = [] {
            g_previous_io_handler = xlib().XSetIOErrorHandler(io_error);
            return true;
        }();
        (void)installed;
    }
    xlib().XSetIOErrorExitHandler(
        dpy, [](Display *, void *flag) { static_cast<std::atomic<bool> *>(flag)->store(true); }, &lost);
    return dpy;
}

void close_own(Display *dpy) {
    {
        std::lock_guard<std::mutex> guard(g_own_lock);
        g_own.erase(std::remove(g_own.begin(), g_own.end(), dpy), g_own.end());
    }
    xlib().XCloseDisplay(dpy);
}

struct connection {
    std::mutex lock;
    Display *dpy = nullptr;
    int xi_opcode = -1;
    int fixes_event_base = -1;
    bool raw_keys = false;
    std::array<std::atomic<uint64_t>, 4> keymap{};
    std::atomic<uint64_t> changes{0};
    std::array<std::vector<KeyCode>, kRoles> codes;
    // Set when the server has gone: Xlib then refuses every call on the
    // connection, and the layer answers as without a server.
    std::atomic<bool> lost{false};

    void set_key(unsigned code, bool down) {
        if (code > 255) return;
        const uint64_t bit = uint64_t{1} << (code % 64);
        if (down)
            keymap[code / 64].fetch_or(bit, std::memory_order_relaxed);
        else
            keymap[code / 64].fetch_and(~bit, std::memory_order_relaxed);
    }
    bool key_down(unsigned code) const {
        return code <= 255 && (keymap[code / 64].load(std::memory_order_relaxed) >> (code % 64)) & 1;
    }
    void store_keymap(const char bits[32]) {
        for (unsigned i = 0; i < 4; ++i) {
            uint64_t word = 0;
            for (unsigned b = 0; b < 8; ++b) word |= uint64_t{static_cast<unsigned char>(bits[i * 8 + b])} << (8 * b);
            keymap[i].store(word, std::memory_order_relaxed);
        }
    }

    // Handles every event the connection has read; under the lock.
    void drain() {
        while (!lost.load() && xlib().XPending(dpy) > 0) {
            XEvent ev;
            xlib().XNextEvent(dpy, &ev);
            if (ev.type == GenericEvent && ev.xcookie.extension == xi_opcode) {
                if (xlib().XGetEventData(dpy, &ev.xcookie)) {
                    const auto *raw = static_cast<const XIRawEvent *>(ev.xcookie.data);
                    if (ev.xcookie.evtype == XI_RawKeyPress)
                        set_key(static_cast<unsigned>(raw->detail), true);
                    else if (ev.xcookie.evtype == XI_RawKeyRelease)
                        set_key(static_cast<unsigned>(raw->detail), false);
                    xlib().XFreeEventData(dpy, &ev.xcookie);
                }
            } else if (fixes_event_base >= 0 && ev.type == fixes_event_base + XFixesSelectionNotify) {
                changes.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    void find_key_codes() {
        static const std::array<std::vector<KeySym>, kRoles> syms{{
            {XK_Shift_L, XK_Shift_R},
            {XK_Control_L, XK_Control_R},
            {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R},
            {XK_Super_L, XK_Super_R},
            {XK_Caps_Lock},
            {XK_period},
        }};
        int lo = 0, hi = 0, per = 0;
        xlib().XDisplayKeycodes(dpy, &lo, &hi);
        KeySym *map = xlib().XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
        if (!map) return;
        for (int code = lo; code <= hi; ++code)
            for (int i = 0; i < per; ++i) {
                const KeySym s = map[(code - lo) * per + i];
                if (s == NoSymbol) continue;
                for (int role = 0; role < kRoles; ++role)
                    for (KeySym want : syms[role])
                        if (s == want && (codes[role].empty() || codes[role].back() != code))
                            codes[role].push_back(static_cast<KeyCode>(code));
            }
        xlib().XFree(map);
    }

    bool open() {
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name) return false;
        // A lost server must not end the program from whichever thread
        // noticed it (Xlib's default): the connection is only marked.
        dpy = open_own(name, lost);
        if (!dpy) return false;
        const Window root = DefaultRootWindow(dpy);
        int event = 0, error = 0;
        if (xlib().XQueryExtension(dpy, "XInputExtension", &xi_opcode, &event, &error)) {
            int major = 2, minor = 1;
            if (xlib().XIQueryVersion(dpy, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 1))) {
                unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
                XISetMask(bits, XI_RawKeyPress);
                XISetMask(bits, XI_RawKeyRelease);
                XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
                xlib().XISelectEvents(dpy, root, &mask, 1);
                raw_keys = true;
            }
        }
        if (xlib().XFixesQueryExtension(dpy, &fixes_event_base, &error)) {
            const Atom clipboard = xlib().XInternAtom(dpy, "CLIPBOARD", False);
            xlib().XFixesSelectSelectionInput(dpy, root, clipboard, XFixesSetSelectionOwnerNotifyMask);
        } else {
            fixes_event_base = -1;
        }
        find_key_codes();
        char bits[32];
        xlib().XQueryKeymap(dpy, bits);  // after the selection: later changes arrive as events
        store_keymap(bits);
        drain();
        std::thread([this] { watch(); }).detach();
        return true;
    }

    void watch() {
        const int fd = ConnectionNumber(dpy);
        while (!lost.load()) {
            pollfd fds[1] = {{fd, POLLIN, 0}};
            if (::poll(fds, 1, -1) < 0) continue;
            std::lock_guard<std::mutex> guard(lock);
            if ((fds[0].revents & (POLLERR | POLLNVAL)) || server_gone(dpy)) lost.store(true);
            if (!lost.load()) drain();
        }
    }
};

std::atomic<bool> g_refused{false};

// Opened once and kept for the life of the process (the watcher uses it).
connection *get() {
    if (g_refused.load(std::memory_order_relaxed)) return nullptr;
    static connection *c = [] {
        auto *made = new connection;
        if (made->open()) return made;
        delete made;
        return static_cast<connection *>(nullptr);
    }();
    return c;
}

// Runs fn on the connection under its lock and then handles the events the
// call may have read. fn is not called without a server.
template <typename F>
bool locked(F &&fn) {
    connection *c = get();
    if (!c || c->lost.load()) return false;
    std::lock_guard<std::mutex> guard(c->lock);
    if (!c->lost.load() && server_gone(c->dpy)) c->lost.store(true);
    if (c->lost.load()) return false;
    fn(*c);
    c->drain();
    return true;
}

}  // namespace

bool available() { return get() != nullptr; }

void refuse() { g_refused.store(true); }

bool key_held(key k) {
    connection *c = get();
    if (!c || c->lost.load(std::memory_order_relaxed)) return false;
    const auto &codes = c->codes[static_cast<int>(k)];
    if (!c->raw_keys) {
        // No raw key events from this server: ask it.
        char bits[32] = {};
        locked([&](connection &conn) { xlib().XQueryKeymap(conn.dpy, bits); });
        for (KeyCode code : codes)
            if (bits[code / 8] & (1 << (code % 8))) return true;
        return false;
    }
    for (KeyCode code : codes)
        if (c->key_down(code)) return true;
    return false;
}

bool caps_lock_on() {
    unsigned state = 0;
    locked([&](connection &c) {
        XkbStateRec rec{};
        if (xlib().XkbGetState(c.dpy, XkbUseCoreKbd, &rec) == Success) state = rec.locked_mods;
    });
    return (state & LockMask) != 0;
}

bool left_button_down() {
    unsigned mask = 0;
    locked([&](connection &c) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        xlib().XQueryPointer(c.dpy, DefaultRootWindow(c.dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    });
    return (mask & Button1Mask) != 0;
}

bool query_keymap_round_trip() {
    return locked([](connection &c) {
        char bits[32];
        xlib().XQueryKeymap(c.dpy, bits);
    });
}

bool pointer_position(int &x, int &y) {
    bool ok = false;
    locked([&](connection &c) {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        ok = xlib().XQueryPointer(c.dpy, DefaultRootWindow(c.dpy), &root, &child, &x, &y, &wx, &wy, &mask);
    });
    return ok;
}

void warp_pointer(int x, int y) {
    locked([&](connection &c) {
        xlib().XWarpPointer(c.dpy, None, DefaultRootWindow(c.dpy), 0, 0, 0, 0, x, y);
        xlib().XSync(c.dpy, False);
    });
}

void raise_window(unsigned long window) {
    if (!window) return;
    locked([&](connection &c) {
        xlib().XRaiseWindow(c.dpy, static_cast<Window>(window));
        xlib().XSync(c.dpy, False);
    });
}

void shape_window(unsigned long window, const std::vector<shape_rect> &rects) {
    if (!window) return;
    locked([&](connection &c) {
        const auto w = static_cast<Window>(window);
        XserverRegion region = None;
        if (!rects.empty()) {
            std::vector<XRectangle> r;
            r.reserve(rects.size());
            for (const shape_rect &s : rects)
                r.push_back({static_cast<short>(s.x), static_cast<short>(s.y), static_cast<unsigned short>(s.width),
                             static_cast<unsigned short>(s.height)});
            region = xlib().XFixesCreateRegion(c.dpy, r.data(), static_cast<int>(r.size()));
        }
        xlib().XFixesSetWindowShapeRegion(c.dpy, w, ShapeBounding, 0, 0, region);
        xlib().XFixesSetWindowShapeRegion(c.dpy, w, ShapeInput, 0, 0, region);
        if (region != None) xlib().XFixesDestroyRegion(c.dpy, region);
        xlib().XSync(c.dpy, False);
    });
}

unsigned long clipboard_owner() {
    unsigned long owner = 0;
    locked([&](connection &c) { owner = xlib().XGetSelectionOwner(c.dpy, xlib().XInternAtom(c.dpy, "CLIPBOARD", False)); });
    return owner;
}

uint64_t clipboard_changes() {
    connection *c = get();
    return c ? c->changes.load(std::memory_order_relaxed) : 0;
}

// --- Clipboard transfers ------------------------------------------------------

namespace {

using steady = std::chrono::steady_clock;

// A connection and a window of one transfer, gone with the object.
struct requester {
    Display *dpy = nullptr;
    Window window = 0;
    Atom clipboard = 0, property = 0, incr = 0;
    std::atomic<bool> lost{false};
    requester() {
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name || !(dpy = open_own(name, lost))) return;
        window = xlib().XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        xlib().XSelectInput(dpy, window, PropertyChangeMask);
        clipboard = xlib().XInternAtom(dpy, "CLIPBOARD", False);
        property = xlib().XInternAtom(dpy, "QOR_CLIPBOARD", False);
        incr = xlib().XInternAtom(dpy, "INCR", False);
    }
    ~requester() {
        if (!dpy) return;
        if (!lost) xlib().XDestroyWindow(dpy, window);
        close_own(dpy);
    }
    requester(const requester &) = delete;
    requester &operator=(const requester &) = delete;

    // Waits for an event to the window that pred accepts.
    template <typename P>
    bool wait(XEvent &ev, steady::time_point deadline, P &&pred) {
        while (!lost) {
            while (xlib().XPending(dpy) > 0) {
                xlib().XNextEvent(dpy, &ev);
                if (pred(ev)) return true;
            }
            if (lost) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
            if (left <= 0) return false;
            pollfd p{ConnectionNumber(dpy), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
        return false;
    }

    // Asks the owner for the target; the property's type, or None.
    bool convert(Atom target, steady::time_point deadline) {
        if (xlib().XGetSelectionOwner(dpy, clipboard) == None) return false;
        xlib().XDeleteProperty(dpy, window, property);
        xlib().XConvertSelection(dpy, clipboard, target, property, window, CurrentTime);
        XEvent ev;
        if (!wait(ev, deadline, [&](const XEvent &e) {
                return e.type == SelectionNotify && e.xselection.requestor == window;
            }))
            return false;
        return ev.xselection.property != None;
    }

    // Reads and deletes the property: its type, format and bytes (or atoms).
    bool take(std::string &out, Atom &type, int &format, std::size_t limit, bool &too_large) {
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (xlib().XGetWindowProperty(dpy, window, property, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                      &after, &data) != Success)
            return false;
        if (data) xlib().XFree(data);
        if (after > limit) {
            too_large = true;
            xlib().XDeleteProperty(dpy, window, property);
            return false;
        }
        data = nullptr;
        if (xlib().XGetWindowProperty(dpy, window, property, 0, static_cast<long>((after + 3) / 4), True,
                                      AnyPropertyType, &type, &format, &items, &after, &data) != Success)
            return false;
        const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        if (data) {
            out.assign(reinterpret_cast<const char *>(data), items * unit);
            xlib().XFree(data);
        }
        return true;
    }
};

}  // namespace

transfer clipboard_read(const std::string &type, std::size_t limit, std::string &out, int timeout_ms) {
    out.clear();
    requester r;
    if (!r.dpy) return transfer::none;
    const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    if (!r.convert(xlib().XInternAtom(r.dpy, type.c_str(), False), deadline)) return transfer::none;
    Atom got = None;
    int format = 0;
    bool too_large = false;
    std::string first;
    if (!r.take(first, got, format, limit, too_large)) return too_large ? transfer::too_large : transfer::none;
    if (got != r.incr) {
        out = std::move(first);
        return transfer::ok;
    }
    // Incremental: the owner announced a lower bound of the size; each
    // deletion of the property asks for the next piece, an empty one ends it.
    if (first.size() >= sizeof(long) && static_cast<unsigned long>(*reinterpret_cast<const long *>(first.data())) > limit)
        return transfer::too_large;
    for (;;) {
        XEvent ev;
        if (!r.wait(ev, deadline, [&](const XEvent &e) {
                return e.type == PropertyNotify && e.xproperty.window == r.window && e.xproperty.atom == r.property &&
                       e.xproperty.state == PropertyNewValue;
            }))
            return transfer::none;
        std::string piece;
        if (!r.take(piece, got, format, limit - out.size(), too_large))
            return too_large ? transfer::too_large : transfer::none;
        if (piece.empty()) return transfer::ok;
        out += piece;
    }
}

std::vector<std::string> clipboard_types(int timeout_ms) {
    std::vector<std::string> types;
    requester r;
    if (!r.dpy) return types;
    if (!r.convert(xlib().XInternAtom(r.dpy, "TARGETS", False), steady::now() + std::chrono::milliseconds(timeout_ms)))
        return types;
    std::string bytes;
    Atom got = None;
    int format = 0;
    bool too_large = false;
    if (!r.take(bytes, got, format, 1 << 16, too_large) || format != 32) return types;
    const std::size_t n = bytes.size() / sizeof(long);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned long atom = 0;
        std::memcpy(&atom, bytes.data() + i * sizeof(long), sizeof atom);
        if (char *name = xlib().XGetAtomName(r.dpy, atom)) {
            types.emplace_back(name);
            xlib().XFree(name);
        }
    }
    return types;
}

}  // namespace qor::platform::x11
