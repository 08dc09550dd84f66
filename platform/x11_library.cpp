#include "platform/x11_library.h"

#include <dlfcn.h>

namespace qor::platform::x11 {

namespace {

template <typename F>
bool take(void *handle, F &field, const char *name) {
    field = handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
    return field != nullptr;
}

library open_libraries() {
    library l;
    // Opened as the toolkit opens libX11: the same library, kept for the
    // life of the process.
    void *x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void *xi = ::dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL);
    void *fixes = ::dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL);
    bool all = true;
#define QOR_X11_TAKE(handle, name) all &= take(handle, l.name, #name)
    QOR_X11_TAKE(x11, XInitThreads);
    QOR_X11_TAKE(x11, XOpenDisplay);
    QOR_X11_TAKE(x11, XCloseDisplay);
    QOR_X11_TAKE(x11, XSetErrorHandler);
    QOR_X11_TAKE(x11, XSetIOErrorHandler);
    QOR_X11_TAKE(x11, XSetIOErrorExitHandler);
    all &= take(x11, l.XDefaultError, "_XDefaultError");
    QOR_X11_TAKE(x11, XSync);
    QOR_X11_TAKE(x11, XFlush);
    QOR_X11_TAKE(x11, XPending);
    QOR_X11_TAKE(x11, XNextEvent);
    QOR_X11_TAKE(x11, XGetEventData);
    QOR_X11_TAKE(x11, XFreeEventData);
    QOR_X11_TAKE(x11, XFree);
    QOR_X11_TAKE(x11, XQueryExtension);
    QOR_X11_TAKE(x11, XInternAtom);
    QOR_X11_TAKE(x11, XGetAtomName);
    QOR_X11_TAKE(x11, XDisplayKeycodes);
    QOR_X11_TAKE(x11, XGetKeyboardMapping);
    QOR_X11_TAKE(x11, XQueryKeymap);
    QOR_X11_TAKE(x11, XkbGetState);
    QOR_X11_TAKE(x11, XQueryPointer);
    QOR_X11_TAKE(x11, XWarpPointer);
    QOR_X11_TAKE(x11, XCreateWindow);
    QOR_X11_TAKE(x11, XCreateSimpleWindow);
    QOR_X11_TAKE(x11, XDestroyWindow);
    QOR_X11_TAKE(x11, XMapRaised);
    QOR_X11_TAKE(x11, XUnmapWindow);
    QOR_X11_TAKE(x11, XReparentWindow);
    QOR_X11_TAKE(x11, XMoveResizeWindow);
    QOR_X11_TAKE(x11, XRaiseWindow);
    QOR_X11_TAKE(x11, XLowerWindow);
    QOR_X11_TAKE(x11, XQueryTree);
    QOR_X11_TAKE(x11, XTranslateCoordinates);
    QOR_X11_TAKE(x11, XGetWindowAttributes);
    QOR_X11_TAKE(x11, XSelectInput);
    QOR_X11_TAKE(x11, XSetInputFocus);
    QOR_X11_TAKE(x11, XSetTransientForHint);
    QOR_X11_TAKE(x11, XChangeProperty);
    QOR_X11_TAKE(x11, XDeleteProperty);
    QOR_X11_TAKE(x11, XGetWindowProperty);
    QOR_X11_TAKE(x11, XSendEvent);
    QOR_X11_TAKE(x11, XGetSelectionOwner);
    QOR_X11_TAKE(x11, XConvertSelection);
    QOR_X11_TAKE(xi, XIQueryVersion);
    QOR_X11_TAKE(xi, XISelectEvents);
    QOR_X11_TAKE(fixes, XFixesQueryExtension);
    QOR_X11_TAKE(fixes, XFixesSelectSelectionInput);
    QOR_X11_TAKE(fixes, XFixesCreateRegion);
    QOR_X11_TAKE(fixes, XFixesDestroyRegion);
    QOR_X11_TAKE(fixes, XFixesSetWindowShapeRegion);
#undef QOR_X11_TAKE
    l.loaded = all;
    return l;
}

}  // namespace

const library &xlib() {
    static const library l = open_libraries();
    return l;
}

}  // namespace qor::platform::x11
