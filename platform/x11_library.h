// The X client libraries the desktop layer calls (libX11, XInput's libXi and
// XFixes' libXfixes), opened on first use rather than linked: they and the
// libraries they bring would be loaded and relocated at every start, also by
// a program that never opens a display. The toolkit opens libX11 the same way
// for its own windows.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

namespace qor::platform::x11 {

struct library {
    // Whether every function below was found; none is then null.
    bool loaded = false;
    decltype(&::XInitThreads) XInitThreads = nullptr;
    decltype(&::XOpenDisplay) XOpenDisplay = nullptr;
    decltype(&::XCloseDisplay) XCloseDisplay = nullptr;
    decltype(&::XSetErrorHandler) XSetErrorHandler = nullptr;
    decltype(&::XSetIOErrorHandler) XSetIOErrorHandler = nullptr;
    decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler = nullptr;
    // Xlib's own error handler, the one XSetErrorHandler answers while
    // nobody else's is installed (exported, declared in its internal header).
    int (*XDefaultError)(Display *, XErrorEvent *) = nullptr;
    decltype(&::XSync) XSync = nullptr;
    decltype(&::XFlush) XFlush = nullptr;
    decltype(&::XPending) XPending = nullptr;
    decltype(&::XNextEvent) XNextEvent = nullptr;
    decltype(&::XGetEventData) XGetEventData = nullptr;
    decltype(&::XFreeEventData) XFreeEventData = nullptr;
    decltype(&::XFree) XFree = nullptr;
    decltype(&::XQueryExtension) XQueryExtension = nullptr;
    decltype(&::XInternAtom) XInternAtom = nullptr;
    decltype(&::XGetAtomName) XGetAtomName = nullptr;
    decltype(&::XDisplayKeycodes) XDisplayKeycodes = nullptr;
    decltype(&::XGetKeyboardMapping) XGetKeyboardMapping = nullptr;
    decltype(&::XQueryKeymap) XQueryKeymap = nullptr;
    decltype(&::XkbGetState) XkbGetState = nullptr;
    decltype(&::XQueryPointer) XQueryPointer = nullptr;
    decltype(&::XWarpPointer) XWarpPointer = nullptr;
    decltype(&::XCreateWindow) XCreateWindow = nullptr;
    decltype(&::XCreateSimpleWindow) XCreateSimpleWindow = nullptr;
    decltype(&::XDestroyWindow) XDestroyWindow = nullptr;
    decltype(&::XMapRaised) XMapRaised = nullptr;
    decltype(&::XUnmapWindow) XUnmapWindow = nullptr;
    decltype(&::XReparentWindow) XReparentWindow = nullptr;
    decltype(&::XMoveResizeWindow) XMoveResizeWindow = nullptr;
    decltype(&::XRaiseWindow) XRaiseWindow = nullptr;
    decltype(&::XLowerWindow) XLowerWindow = nullptr;
    decltype(&::XQueryTree) XQueryTree = nullptr;
    decltype(&::XTranslateCoordinates) XTranslateCoordinates = nullptr;
    decltype(&::XGetWindowAttributes) XGetWindowAttributes = nullptr;
    decltype(&::XSelectInput) XSelectInput = nullptr;
    decltype(&::XSetInputFocus) XSetInputFocus = nullptr;
    decltype(&::XSetTransientForHint) XSetTransientForHint = nullptr;
    decltype(&::XChangeProperty) XChangeProperty = nullptr;
    decltype(&::XDeleteProperty) XDeleteProperty = nullptr;
    decltype(&::XGetWindowProperty) XGetWindowProperty = nullptr;
    decltype(&::XSendEvent) XSendEvent = nullptr;
    decltype(&::XGetSelectionOwner) XGetSelectionOwner = nullptr;
    decltype(&::XConvertSelection) XConvertSelection = nullptr;
    decltype(&::XIQueryVersion) XIQueryVersion = nullptr;
    decltype(&::XISelectEvents) XISelectEvents = nullptr;
    decltype(&::XFixesQueryExtension) XFixesQueryExtension = nullptr;
    decltype(&::XFixesSelectSelectionInput) XFixesSelectSelectionInput = nullptr;
    decltype(&::XFixesCreateRegion) XFixesCreateRegion = nullptr;
    decltype(&::XFixesDestroyRegion) XFixesDestroyRegion = nullptr;
    decltype(&::XFixesSetWindowShapeRegion) XFixesSetWindowShapeRegion = nullptr;
};

// The libraries, opened on the first call from any thread. Without them
// `loaded` is false, and no connection is ever opened (open_connection
// answers null), so the functions are only called once it is true.
const library &xlib();

}  // namespace qor::platform::x11
