// What a view hands its window holder (saving the window, the window words
// of old files, full screen, floating, closing), the rectangle a patcher
// saves for its window, the boxes' re-creation around a window rebuild, the
// view's temporary windows, the visible canvas area and scrolling, the
// screens over the canvas, and the file drags the canvas hands the owner.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_jpatcher_walks.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;

// gensym gives one symbol per distinct text, so selectors and attribute names made here can be
// compared by pointer, as view_window does with "exec".
symbol *S(const char *s) { return gensym(s); }

// The holder's method of that name, or null (and null without a holder).
method holder_method(patcherview *x, const char *name) {
    // A null x, a missing holder and a holder without the method all come back as null, so callers
    // need only test the result before reading x->holder.
    return x && x->holder ? zgetfn(x->holder, S(name)) : nullptr;
}

// Both arguments go through to the holder untouched; without a holder that saves windows the
// message is dropped silently.
void view_savewindow(patcherview *x, void *data, void *name) {
    if (method m = holder_method(x, "savewindow")) fn_cast<void (*)(object *, void *, void *)>(m)(x->holder, data, name);
}

void view_window(patcherview *x, symbol *selector, long argc, atom *argv) {
    // At least one atom is required because the first one is read below to recognise "exec".
    if (!x || !x->holder || argc < 1 || !argv) return;
    // A view shown in another window's drawer shares that window's holder:
    // the window words of its own patcher (a tool window's "nomenu") are not
    // that window's to take.
    if (auto inside = patcherframe_table().in_drawer; x->patcherframe && inside && inside(x->patcherframe)) return;
    method m = holder_method(x, "window");
    if (!m) return;
    // The earlier value is kept and put back after the call rather than cleared to 0, so a window
    // message handled inside another rebuild leaves the outer rebuild still marked.
    const char rebuilding = x->rebuildingwindow;
    // "exec" rebuilds the window: the activation changes it brings are not reported.
    if (x->visible && atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == S("exec")) {
        // Only a visible view sets these two. The first is used up by msg_activate, which clears
        // it instead of telling the patcher's "active" objects. The second makes patcherview_invis
        // withhold "closebang", since the patcher is not closing while its window is exchanged.
        x->skipactivatereport = 1;
        x->rebuildingwindow = 1;
    }
    fn_cast<void (*)(object *, symbol *, long, atom *)>(m)(x->holder, selector, argc, argv);
    x->rebuildingwindow = rebuilding;
}

void view_fullscreen(patcherview *x, void *a, void *b) {
    if (!x || !x->holder) return;
    // The aspect is reset before the holder is asked, and this happens even when the holder has no
    // "fullscreen" method.
    patcherview_aspect(x, S("aspect_none"));
    if (method m = holder_method(x, "fullscreen")) fn_cast<void (*)(object *, void *, void *)>(m)(x->holder, a, b);
}

void view_topmost(patcherview *x, void *a, void *b) {
    if (method m = holder_method(x, "topmost")) fn_cast<void (*)(object *, void *, void *)>(m)(x->holder, a, b);
}

// A view without a holder answers with itself, while a holder that lacks "getwind" gives null.
// Callers have to tell three results apart: a window, the view and null, as
// patcherview_getsaverect does.
object *view_getwind(patcherview *x) {
    if (!x) return nullptr;
    if (!x->holder) return &x->ob;
    method m = holder_method(x, "getwind");
    return m ? fn_cast<object *(*)(object *)>(m)(x->holder) : nullptr;
}

void *view_getsyswind(patcherview *x) {
    method m = holder_method(x, "getsyswind");
    return m ? fn_cast<void *(*)(object *)>(m)(x->holder) : nullptr;
}

void *view_wclose(patcherview *x) {
    if (!x || !x->holder) return nullptr;
    // Only the root view may close the window. When the holder's "assoc" is another view, as for a
    // view sharing a window through its drawer, the request ends here with null and the shared
    // window stays open.
    if (patcherview_rootview(x) != &x->ob) return nullptr;
    method m = holder_method(x, "close");
    return m ? fn_cast<void *(*)(object *)>(m)(x->holder) : nullptr;
}

// The owner's answer comes back in a pointer-sized value and is narrowed to a long; no owner, or
// one without "drawsresizer", counts as 0.
long view_ownerdrawsresizer(patcherview *x) {
    method m = x && x->owner ? zgetfn(x->owner, S("drawsresizer")) : nullptr;
    return m ? static_cast<long>(reinterpret_cast<intptr_t>(fn_cast<void *(*)(object *)>(m)(x->owner))) : 0;
}

// Goes to the patcher, not to the holder or the owner, which is to fill in or read the two
// arguments.
void view_extension(patcherview *x, void *text, void *length) {
    if (x && x->patcher) object_method(x->patcher, S("extension"), text, length);
}

void each_box(patcherview *x, const char *selector) {
    if (!x || !x->patcher) return;
    // The next box is looked up from the current one after its handler has returned, so a handler
    // must not free its box or take it out of the patcher.
    for (object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        object_method(b, S(selector), &x->ob);
}

void view_recreate_vis(patcherview *x) { each_box(x, "recreate_vis"); }
void view_recreate_invis(patcherview *x) { each_box(x, "recreate_invis"); }

void view_addtempwindow(patcherview *x, object *w) {
    if (!x || !w) return;
    // The list is made on first use, which is why each user of it tests for null.
    // patcherview_invis empties it but keeps the vector, and neither step frees the windows: the
    // entries are plain pointers that the view does not own.
    if (!x->tempwindows) x->tempwindows = new std::vector<object *>;
    x->tempwindows->push_back(w);
}

void view_removetempwindow(patcherview *x, object *w) {
    // Adding does not look for duplicates, but std::erase drops every equal entry: a window added
    // twice is gone after one removal.
    if (x && x->tempwindows) std::erase(*x->tempwindows, w);
}

void view_processactive(patcherview *x, long flag) {
    if (!x || !x->tempwindows) return;
    // The loop runs over a copy because a window's "vis" or "invis" handler may call addtempwindow
    // or removetempwindow, and changing the vector while it is being walked would invalidate the
    // iteration.
    const std::vector<object *> windows = *x->tempwindows;
    for (object *w : windows) object_method(w, S(flag ? "vis" : "invis"), &x->ob);
}

// --- Titles, subpatchers -------------------------------------------------------------------

void view_updatetitle(patcherview *x) {
    if (!x) return;
    // Nothing is stored here; the title is only announced as modified, so that listeners fetch it
    // again.
    if (object *attr = object_attr_get(&x->ob, S("title"))) object_notify(&x->ob, S("attr_modified"), attr);
    if (x->patcher && zgetfn(x->patcher, S("notifyqorworkspacechange")))
        object_method(x->patcher, S("notifyqorworkspacechange"));
}

// Index 0 is the view's own patcher and any other index is null, so a caller counting up from 0
// gets one patcher and then the end.
object *view_subpatcher(patcherview *x, long index, void *) { return x && index == 0 ? x->patcher : nullptr; }

void view_toolbarclick(patcherview *, void *) {}

void view_refreshscrollbarmode(patcherview *x) {
    // The callback is called directly on the viewport alone; sendLookAndFeelChange would also
    // visit and repaint all its children.
    if (x && x->canvas && x->canvas->viewport) x->canvas->viewport->lookAndFeelChanged();
}

// --- The visible area and scrolling -------------------------------------------------------------

void view_scrollto(patcherview *x, t_pt *pt, long animate) {
    if (x && x->canvas && pt) x->canvas->scrollViewportTo({pt->x, pt->y}, animate != 0);
}

void view_scrollviewtoshow(patcherview *x, t_rect *r, long animate) {
    if (x && x->canvas && r) x->canvas->scrollViewportToShow({r->x, r->y, r->width, r->height}, animate != 0);
}

void view_scrollselectedobjectsintoview(patcherview *x, long animate) {
    if (x && x->canvas) x->canvas->scrollSelectedObjectsIntoView(animate != 0);
}

void view_notify_attr(patcherview *x, const char *name) {
    if (!x) return;
    // A name the class has no attribute for is ignored. The notification carries the attribute
    // object, not a value, so listeners read the current rectangle themselves.
    if (object *attr = object_attr_get(&x->ob, S(name))) object_notify(&x->ob, S("attr_modified"), attr);
}

void view_resizenotify(patcherview *x) { view_notify_attr(x, "rect"); }
void view_visiblecanvasrectnotify(patcherview *x) { view_notify_attr(x, "visiblecanvasrect"); }

void view_dragactive(patcherview *x, long flag) {
    if (!x) return;
    // The flag is normalised before comparing, so 1 followed by 5 is no change and costs no
    // repaint.
    if (x->canvas && x->canvas->dragActive != (flag != 0)) {
        x->canvas->dragActive = flag != 0;
        if (x->canvas->contentComponent) x->canvas->contentComponent->repaint();
    }
    // Runs for either flag value and even when the state did not change.
    patcherview_hideslideouts(x, 1);
}

// Switches the patcher's tracing without touching the "tracing" attribute; view_settracing changes
// both.
void view_enabletracing(patcherview *x, long on) {
    if (x && x->patcher) jpatcher_enabletracing(x->patcher, on);
}

// Debugging (tracing 1) and illustration mode (tracing 2) of the view's
// patcher and those below it, each switched on, or off when it is on.
void view_settracing(patcherview *x, char mode) {
    if (!x || !x->patcher) return;
    const char now = static_cast<char>(object_attr_getchar(x->patcher, S("tracing")));
    // The two modes exclude each other. With "tracing" at 1, asking for 2 gives 2 and tracing
    // stays enabled; asking for 2 again gives 0 and disables it. The view's own patcher decides,
    // and the result is written to all patchers visited, whatever they held before.
    const char next = now == mode ? 0 : mode;
    jpatcher_enabletracing(x->patcher, next ? 1 : 0);
    long result = 0;
    jpatcher_traverse(
        x->patcher,
        [](object *p, void *data) -> long {
            object_attr_setchar(p, gensym("tracing"), *static_cast<char *>(data));
            return 0;
        },
        const_cast<char *>(&next), &result);
}

void view_traceenable(patcherview *x) { view_settracing(x, 1); }
void view_illustration(patcherview *x) { view_settracing(x, 2); }

// --- Screens and the look ---------------------------------------------------------------------------

void view_updatelookandfeel(patcherview *x) {
    // The owner is told only once the view has a canvas.
    if (x && x->canvas && x->owner && zgetfn(x->owner, S("updatelookandfeel")))
        object_method(x->owner, S("updatelookandfeel"));
}

void show_screen(PatcherComponent *canvas, PatcherComponentDisableScreen *screen, bool on) {
    if (!screen) return;
    // The bounds are taken from the canvas on each call, so a screen made or last shown at another
    // size covers the whole canvas again. toFront(false) raises it above its siblings without
    // taking the keyboard focus.
    screen->setBounds(canvas->getLocalBounds());
    screen->setVisible(on);
    if (on) screen->toFront(false);
}

// The result is 0 whether or not there was a screen to show.
long view_disableui(patcherview *x, long flag) {
    if (x && x->canvas) show_screen(x->canvas, x->canvas->disableScreen.get(), flag != 0);
    return 0;
}

void view_devicestatechanged(patcherview *x, long kind, long state) {
    // Kinds other than 2 are ignored. The freeze screen and the disable screen are switched
    // independently, so both can be up; the one shown last lies in front.
    if (x && x->canvas && kind == 2) show_screen(x->canvas, x->canvas->freezeScreen.get(), state != 0);
}

// The host's palette colour of that index, when the parameter layer serves it.
using host_colour_fn = t_jrgba (*)(int index);

void view_colorschanged(patcherview *x, t_dictionary *) {
    if (!x || !x->canvas) return;
    // Without the bound function the freeze screen keeps its present colour, and the repaint and
    // look change below still happen. The palette's own alpha is not used: 100/255, about 0.39,
    // lets the canvas show through.
    if (auto colour = qor::kernel::bound_function<host_colour_fn>("tarv_default_color_rgba"))
        if (const t_jrgba c = colour(42); x->canvas->freezeScreen)
            x->canvas->freezeScreen->setColour(juce::Colour::fromFloatRGBA(static_cast<float>(c.red),
                                                                          static_cast<float>(c.green),
                                                                          static_cast<float>(c.blue), 100.0f / 255.0f));
    if (x->canvas->freezeScreen) x->canvas->freezeScreen->repaint();
    // Reaches the canvas and all its child components, so that colours they cached can be
    // refreshed.
    x->canvas->sendLookAndFeelChange();
}

// --- File drags: the owner decides ----------------------------------------------------------------

using drag_fn = long (*)(object *owner, object *view, t_pt pt, long count, atom *atoms);

// The counterpart of holder_method for the owner, with the same null result for a null view, no
// owner or no such method.
method owner_method(patcherview *x, symbol *s) { return x && x->owner ? zgetfn(x->owner, s) : nullptr; }

long view_isinterestedinfiledrag(patcherview *x, t_pt pt, long count, atom *atoms) {
    if (!x || !x->owner) return 0;
    if (method m = owner_method(x, S("isinterestedinfiledrag")))
        return fn_cast<drag_fn>(m)(x->owner, &x->ob, pt, count, atoms);
    // An owner that cannot be asked is taken to be interested if it accepts "dropfiles" at all;
    // one with neither method gives 0. An explicit answer, even 0, takes precedence over this.
    return owner_method(x, S("dropfiles")) ? 1 : 0;
}

long view_forward_drag(patcherview *x, const char *name, t_pt pt, long count, atom *atoms) {
    method m = owner_method(x, S(name));
    // The owner's method is called through drag_fn because the point is passed by value: a handler
    // must have exactly that signature, with the owner first and the view second. No handler means
    // 0.
    return m ? fn_cast<drag_fn>(m)(x->owner, &x->ob, pt, count, atoms) : 0;
}

long view_dragenter(patcherview *x, t_pt pt, long count, atom *atoms) {
    return view_forward_drag(x, "dragenter", pt, count, atoms);
}
long view_dragmove(patcherview *x, t_pt pt, long count, atom *atoms) {
    return view_forward_drag(x, "dragmove", pt, count, atoms);
}
long view_dragexit(patcherview *x, t_pt pt, long count, atom *atoms) {
    return view_forward_drag(x, "dragexit", pt, count, atoms);
}
long view_dropfiles(patcherview *x, t_pt pt, long count, atom *atoms) {
    return view_forward_drag(x, "dropfiles", pt, count, atoms);
}

}  // namespace

void patcherview_hideslideouts(patcherview *x, long flags) {
    // Holding Shift keeps the slide-outs open for every caller, including a view losing its
    // activation and a drag starting or ending.
    if (!x || (jkeyboard_getcurrentmodifiers() & eShiftKey)) return;
    using hide_fn = void (*)(object *view, long flags);
    // The function is looked up by name at each call; while nothing is bound under it, this does
    // nothing.
    if (auto hide = qor::kernel::bound_function<hide_fn>("patcherbrowser_hideslideouts")) hide(&x->ob, flags);
}

void patcherview_getvisiblecanvasrect(patcherview *x, t_rect *r) {
    // In these cases the caller's rectangle is left untouched, whereas the later exits leave it
    // zeroed.
    if (!x || !r || !x->canvas || !x->canvas->contentComponent) return;
    *r = t_rect{};
    PatcherComponent *canvas = x->canvas;
    juce::Component *content = canvas->contentComponent.get();
    juce::Component *parent = content->getParentComponent();
    if (!parent) return;
    // The content's bounds, clipped by each ancestor in its own coordinates.
    juce::Rectangle<int> area = content->getBounds();
    // Tracks the component whose coordinates the area is in. After the loop that is the outermost
    // ancestor, because the last pass has no parent to convert to.
    juce::Component *top = parent;
    for (juce::Component *c = parent; c; c = c->getParentComponent()) {
        // Example: content at x -200, 1000 wide, in a parent 400 wide spans -200 to 800 and is cut
        // to 0 to 400; back in the content's coordinates that is 200 to 600. Only bounds count
        // here: whether a component is visible or covered is not examined.
        area = area.getIntersection(c->getLocalBounds());
        if (area.isEmpty()) return;
        top = c;
        if (juce::Component *up = c->getParentComponent()) area = up->getLocalArea(c, area);
    }
    const juce::Rectangle<int> inContent = content->getLocalArea(top, area);
    // Both corners are converted and the size is taken from their difference, so the width and
    // height are in canvas units like the origin.
    const juce::Point<double> tl = canvas->zoomController->contentToCanvas(inContent.getTopLeft().toDouble());
    const juce::Point<double> br = canvas->zoomController->contentToCanvas(inContent.getBottomRight().toDouble());
    *r = t_rect{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
}

// The view's rectangle; the patcher's own default while its window is shown
// full screen (the frame's bars, when there is a frame, count in it).
void patcherview_getsaverect(patcherview *x, t_rect *r) {
    if (!x || !r) return;
    *r = t_rect{};
    object *wind = view_getwind(x);
    // The window is asked only if it is a real one: view_getwind returns the view itself when
    // there is no holder. The attribute is looked up before it is read, since a window class need
    // not have "fullscreen".
    const bool fullscreen = x->holder && wind && wind != &x->ob && object_attr_get(wind, S("fullscreen")) &&
                            object_attr_getlong(wind, S("fullscreen")) != 0;
    // Saving the full-screen size would make the patcher reopen with it, hence the default
    // rectangle.
    if (fullscreen)
        jpatcher_get_defrect(x->patcher, r);
    else
        patcherview_get_rect(&x->ob, r);
    // Comes last because it adjusts whichever rectangle was chosen above.
    if (x->patcherframe)
        if (auto grow = patcherframe_table().grow_saverect) grow(x->patcherframe, r);
}

void patcherview_register_window_services(qorclass *c) {
    struct row {
        const char *name;
        method m;
    };
    // The names are what callers send and may differ from the function's name, as with
    // "devicestate". as_method drops the function's type, so the compiler cannot check callers:
    // after changing a parameter list here, every sender of that message has to be changed too.
    const row rows[] = {
        {"savewindow", as_method(view_savewindow)},
        {"fullscreen", as_method(view_fullscreen)},
        {"topmost", as_method(view_topmost)},
        {"extension", as_method(view_extension)},
        {"getwind", as_method(view_getwind)},
        {"ownerdrawsresizer", as_method(view_ownerdrawsresizer)},
        {"getsaverect", as_method(patcherview_getsaverect)},
        {"getsyswind", as_method(view_getsyswind)},
        {"recreate_vis", as_method(view_recreate_vis)},
        {"recreate_invis", as_method(view_recreate_invis)},
        {"wclose", as_method(view_wclose)},
        {"processactive", as_method(view_processactive)},
        {"addtempwindow", as_method(view_addtempwindow)},
        {"removetempwindow", as_method(view_removetempwindow)},
        {"updatetitle", as_method(view_updatetitle)},
        {"subpatcher", as_method(view_subpatcher)},
        {"toolbarclick", as_method(view_toolbarclick)},
        {"refreshscrollbarmode", as_method(view_refreshscrollbarmode)},
        {"getvisiblecanvasrect", as_method(patcherview_getvisiblecanvasrect)},
        {"scrollto", as_method(view_scrollto)},
        {"scrollviewtoshow", as_method(view_scrollviewtoshow)},
        {"scrollselectedobjectsintoview", as_method(view_scrollselectedobjectsintoview)},
        {"resizenotify", as_method(view_resizenotify)},
        {"visiblecanvasrectnotify", as_method(view_visiblecanvasrectnotify)},
        {"dragactive", as_method(view_dragactive)},
        {"enabletracing", as_method(view_enabletracing)},
        {"traceenable", as_method(view_traceenable)},
        {"illustration", as_method(view_illustration)},
        {"updatelookandfeel", as_method(view_updatelookandfeel)},
        {"disableui", as_method(view_disableui)},
        {"devicestate", as_method(view_devicestatechanged)},
        {"colors_changed", as_method(view_colorschanged)},
        {"hideslideouts", as_method(patcherview_hideslideouts)},
        {"isinterestedinfiledrag", as_method(view_isinterestedinfiledrag)},
        {"dragenter", as_method(view_dragenter)},
        {"dragmove", as_method(view_dragmove)},
        {"dragexit", as_method(view_dragexit)},
        {"dropfiles", as_method(view_dropfiles)},
    };
    for (const row &r : rows) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    // Registered untyped like the rest, so view_window gets the selector, count and atoms exactly
    // as its caller passes them.
    class_addmethod(c, as_method(view_window), "window", ARG_DIRECT, 0);
}

}  // namespace qor::editor
