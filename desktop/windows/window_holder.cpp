// The window holder: its attributes, its per-window messages, the owner
// protocol and the window words of old patcher files.
#include "desktop/windows/window_holder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>

#include "app/qor_receiver.h"
#include "desktop/windows/top_level_window.h"
#include "desktop/windows/window_list.h"
#include "desktop/windows/window_order.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_patcherobjects.h"
#include "qor/qor_sysinfo.h"
#include "qor/qor_windows.h"
#include "qor/qor_workspace.h"

using qor::desktop::top_level_window;
using qor::desktop::window_holder;
using qor::kernel::as_method;

namespace {

// Null until jwind_initclass has finished. holder_new allocates its holders from it, and
// jwind_initclass takes a non-null value as the sign that the class is already registered.
qorclass *g_class = nullptr;

// The words are kept as symbols, so that apply_word can compare pointers instead of text. The
// member order is part of the contract: jwind_initclass fills the struct by position, so a word
// added here needs its text at the same place in that list.
struct word_symbols {
    symbol *nogrow, *grow, *nofloat, *float_, *notitle, *title, *nozoom, *zoom, *noclose, *close, *minimize,
        *nominimize, *menu, *nomenu, *window, *maximize, *restore, *hud, *nohud;
};
// All null until the last statement of jwind_initclass fills it.
word_symbols g_words;

// The holder keeps no copy of the window's kind: the flags are asked of the window at each call,
// so a getter follows a change made by whatever path. Without a window the answer is false for
// each bit.
bool has_style(window_holder *x, int bit) {
    return x->component && (x->component->getDesktopWindowStyleFlags() & bit) != 0;
}

// Writes the value and the count only after atom_alloc has readied the caller's atoms; a nonzero
// result from it leaves through the error return with nothing written.
t_qor_err answer_long(long *ac, atom **av, t_atom_long v) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    atom_setlong(*av, v);
    *ac = 1;
    return QOR_ERR_NONE;
}

// The caller must pass n equal to the length of v, since exactly n values are read from it: 2 for
// a size, 4 for a rectangle.
t_qor_err answer_doubles(long *ac, atom **av, const double *v, long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    for (long i = 0; i < n; ++i) atom_setfloat(*av + i, v[i]);
    *ac = n;
    return QOR_ERR_NONE;
}

// A null object is a valid answer here, so "assoc" after the owner is gone gives one atom holding
// null and no error.
t_qor_err answer_object(long *ac, atom **av, object *o) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    atom_setobj(*av, o);
    *ac = 1;
    return QOR_ERR_NONE;
}

// An attribute set without arguments counts as 0, so it switches the property off instead of
// failing.
bool flag_of(long ac, atom *av) { return ac > 0 && av && atom_getlong(av) != 0; }

// The attribute object that comes with the call knows its own name. That lets the one pair
// owner_get and owner_set serve each forwarded attribute, such as "title", "dirty" and "visible".
symbol *attr_name(object *attr) { return static_cast<symbol *>(object_method(attr, S("getname"))); }

// --- Attributes forwarded to the owner ----------------------------------------

t_qor_err owner_get(window_holder *x, object *attr, long *ac, atom **av) {
    // The owner pointer goes null when the owner is freed before the holder (see holder_notify),
    // so a forwarded read can come at a time when there is nobody to ask.
    if (!x->owner) return QOR_ERR_GENERIC;
    return object_attr_getvalueof(x->owner, attr_name(attr), ac, av);
}

// The value is handed on under the same attribute name and no copy is kept here; a later read goes
// back to the owner.
t_qor_err owner_set(window_holder *x, object *attr, long ac, atom *av) {
    if (!x->owner) return QOR_ERR_GENERIC;
    return object_attr_setvalueof(x->owner, attr_name(attr), ac, av);
}

// --- The window's own state --------------------------------------------------

#define QOR_NEEDS_WINDOW \
    if (!x->component) return QOR_ERR_GENERIC

t_qor_err hasgrow_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, x->component->isResizable() ? 1 : 0);
}
t_qor_err hasgrow_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    // The second argument declines the toolkit's corner grip, so resizing is left to the window's
    // borders.
    x->component->setResizable(flag_of(ac, av), false);
    return QOR_ERR_NONE;
}

t_qor_err hastitlebar_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, has_style(x, qor::desktop::style_title_bar) ? 1 : 0);
}
// Title bar and plain border are one switch seen from two sides, hence the negation: "hastitlebar
// 0" asks for the plain border.
t_qor_err hastitlebar_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    x->component->setPlainBorder(!flag_of(ac, av));
    // The active window stays in front of the re-created one.
    object *qor = qor::app::bound_receiver();
    object *active = qor ? object_attr_getobj(qor, S("activewindow")) : nullptr;
    // Done only when another window is the active one. If this window is itself active there is
    // nothing to put back in front, and an active object of another class is left alone because it
    // need not know "bringtofront".
    if (active && active != &x->ob && object_classname_compare(active, S("jwind")))
        object_method(active, S("bringtofront"));
    return QOR_ERR_NONE;
}

t_qor_err haszoom_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, x->component->hasZoom() ? 1 : 0);
}
t_qor_err haszoom_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    auto *w = x->component;
    // setButtons takes all three buttons at once, so the two that are not being changed are read
    // back and passed on; passing constants would reset them.
    w->setButtons(flag_of(ac, av), w->hasClose(), w->hasMinimize());
    return QOR_ERR_NONE;
}
t_qor_err hasminimize_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, x->component->hasMinimize() ? 1 : 0);
}
t_qor_err hasminimize_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    auto *w = x->component;
    // The argument order is zoom, close, minimise, which differs from the order in which the
    // attributes are registered.
    w->setButtons(w->hasZoom(), w->hasClose(), flag_of(ac, av));
    return QOR_ERR_NONE;
}
t_qor_err hasclose_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, x->component->hasClose() ? 1 : 0);
}
t_qor_err hasclose_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    auto *w = x->component;
    w->setButtons(w->hasZoom(), flag_of(ac, av), w->hasMinimize());
    return QOR_ERR_NONE;
}

t_qor_err floating_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    // Read from the style flags, so it also shows the change while prepare_full_screen has
    // floating switched off for the time of full screen.
    return answer_long(ac, av, has_style(x, qor::desktop::style_floating) ? 1 : 0);
}
t_qor_err floating_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    x->component->setFloating(flag_of(ac, av));
    return QOR_ERR_NONE;
}

t_qor_err ishud_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, has_style(x, qor::desktop::style_hud) ? 1 : 0);
}
t_qor_err ishud_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    x->component->setHud(flag_of(ac, av));
    return QOR_ERR_NONE;
}

// Entering full screen gives the window the normal frame, resizable and not
// floating, and leaving it gives back what it had: each as one re-creation.
void prepare_full_screen(window_holder *x) {
    auto *w = x->component;
    // Up to three properties change below. Holding re-creation back until the last one keeps the
    // window from being torn down and rebuilt between them.
    w->setRecreateDisabled(true);
    // The three states are read before any setter runs, since the setters change what these calls
    // report. A floating window of fixed size with a title bar gives 1, 0, 1, and then only the
    // floating and the resizing steps below are taken.
    x->saved_floating = has_style(x, qor::desktop::style_floating) ? 1 : 0;
    x->saved_no_title = has_style(x, qor::desktop::style_plain_border) ? 1 : 0;
    x->saved_fixed_size = w->isResizable() ? 0 : 1;
    if (x->saved_floating) w->setFloating(false);
    if (x->saved_no_title) w->setPlainBorder(false);
    if (x->saved_fixed_size) w->setResizable(true, false);
    // Lifting the hold is what lets the gathered changes reach the native window, so it has to
    // come before fullscreen_set goes on to the full screen itself.
    w->setRecreateDisabled(false);
}

// Works from the marks left by prepare_full_screen and clears each one as it is used. Setting
// "fullscreen" to 0 on a window that never entered it therefore finds three zeros and changes no
// property.
void restore_after_full_screen(window_holder *x) {
    auto *w = x->component;
    w->setRecreateDisabled(true);
    if (x->saved_floating) {
        x->saved_floating = 0;
        w->setFloating(true);
    }
    if (x->saved_no_title) {
        x->saved_no_title = 0;
        w->setPlainBorder(true);
    }
    if (x->saved_fixed_size) {
        x->saved_fixed_size = 0;
        w->setResizable(false, false);
    }
    w->setRecreateDisabled(false);
}

// Also registered as the getter of "zoomed".
t_qor_err fullscreen_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, x->component->isFullScreenOrKiosk() ? 1 : 0);
}
t_qor_err fullscreen_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    // The order is mirrored on the two ways. The frame is made normal before full screen begins,
    // and full screen is left before the old frame comes back, so the window is not floating,
    // borderless or fixed in size during either switch.
    if (flag_of(ac, av)) {
        prepare_full_screen(x);
        x->component->setReallyFullScreen(true);
    } else {
        x->component->setReallyFullScreen(false);
        restore_after_full_screen(x);
    }
    return QOR_ERR_NONE;
}

// "zoomed" reads as "fullscreen" does: a maximised window is not zoomed.
t_qor_err zoomed_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    // Maximising keeps the window's kind, so unlike full screen it needs no saving and restoring
    // of properties.
    x->component->setMaximised(flag_of(ac, av));
    return QOR_ERR_NONE;
}

t_qor_err minimized_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    return answer_long(ac, av, x->component->isMinimised() ? 1 : 0);
}
t_qor_err minimized_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    x->component->setMinimised(flag_of(ac, av));
    return QOR_ERR_NONE;
}

t_qor_err size_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    // Size and rectangle are those of the content, not of the window around it; the menu bar and
    // other window parts are left to the component's conversions.
    const auto r = x->component->contentScreenBounds();
    const double v[2] = {static_cast<double>(r.getWidth()), static_cast<double>(r.getHeight())};
    return answer_doubles(ac, av, v, 2);
}
t_qor_err size_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    // Fewer than two values are refused before anything moves.
    if (ac < 2 || !av) return QOR_ERR_GENERIC;
    const auto r = x->component->contentScreenBounds();
    // The present position of the content is combined with the new size, and the result is turned
    // into window bounds, because placeAt takes the window's rectangle and not the content's.
    // Content at 100, 80 set to 640 by 480 asks for the window around 100, 80, 640, 480.
    x->component->placeAt(x->component->getBoundsForContentComponentBounds(r.getX(), r.getY(), atom_getfloat(av),
                                                                             atom_getfloat(av + 1)));
    return QOR_ERR_NONE;
}

t_qor_err rect_get(window_holder *x, object *, long *ac, atom **av) {
    QOR_NEEDS_WINDOW;
    const auto r = x->component->contentScreenBounds();
    const double v[4] = {static_cast<double>(r.getX()), static_cast<double>(r.getY()),
                         static_cast<double>(r.getWidth()), static_cast<double>(r.getHeight())};
    return answer_doubles(ac, av, v, 4);
}
t_qor_err rect_set(window_holder *x, object *, long ac, atom *av) {
    QOR_NEEDS_WINDOW;
    // All four values are needed; a shorter list is an error and leaves the window where it is.
    if (ac < 4 || !av) return QOR_ERR_GENERIC;
    x->component->placeAt(x->component->getBoundsForContentComponentBounds(
        atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)));
    return QOR_ERR_NONE;
}

t_qor_err component_get(window_holder *x, object *, long *ac, atom **av) {
    // The cast to juce::Component comes first because the window class has several bases, and the
    // reader of this untyped pointer will take it for a juce::Component. A missing window is
    // answered as null without an error.
    return answer_object(ac, av, reinterpret_cast<object *>(static_cast<juce::Component *>(x->component)));
}

t_qor_err assoc_get(window_holder *x, object *, long *ac, atom **av) { return answer_object(ac, av, x->owner); }

t_qor_err commandtarget_get(window_holder *x, object *, long *ac, atom **av) {
    return answer_object(ac, av, x->commandtarget);
}

// The owner is attached once, in holder_new, and must stay attached as long as it lives. So
// attaching and detaching are skipped when the target is the owner: going from owner A to B
// attaches B and keeps A, and going back to A detaches B alone. Detaching A on the way would end
// the owner's "free" and title notifications.
t_qor_err commandtarget_set(window_holder *x, object *, long ac, atom *av) {
    // No argument, or a null object, leaves the holder without a command target; the methods that
    // use it check for that.
    object *target = ac > 0 && av ? atom_getobj(av) : nullptr;
    if (x->commandtarget && x->commandtarget != x->owner) object_detach_byptr(x, x->commandtarget);
    x->commandtarget = target;
    if (target && target != x->owner) object_attach_byptr(x, target);
    return QOR_ERR_NONE;
}

// The holder of the window behind (next) or in front (prev, which wraps
// around to the backmost): -1 and none when there is none.
t_qor_err order_answer(window_holder *x, void *(*step)(void *), long *ac, atom **av) {
    // The step functions work on plain component pointers, so the window is cast to its
    // juce::Component base before it passes through void and cast back from the same type after.
    auto *view = x->component ? step(static_cast<juce::Component *>(x->component)) : nullptr;
    auto *c = static_cast<juce::Component *>(view);
    // A neighbour that is some other kind of top-level window has no holder to give, and the cast
    // turns it into null.
    auto *w = c ? dynamic_cast<top_level_window *>(c->getTopLevelComponent()) : nullptr;
    // Stepping forward from the frontmost window wraps around, so a lone window can arrive at
    // itself. That counts as having no neighbour.
    window_holder *found = w && w != x->component ? w->holder() : nullptr;
    // The answer is written in either case, so a caller that ignores the error still reads a null
    // object.
    answer_object(ac, av, found ? &found->ob : nullptr);
    return found ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}
t_qor_err next_get(window_holder *x, object *, long *ac, atom **av) {
    return order_answer(x, cocoa_utils_nextwindow, ac, av);
}
t_qor_err prev_get(window_holder *x, object *, long *ac, atom **av) {
    return order_answer(x, cocoa_utils_prevwindow, ac, av);
}

t_qor_err hasmenu_get(window_holder *x, object *, long *ac, atom **av) { return answer_long(ac, av, x->userwantsmenu); }
t_qor_err hasmenu_set(window_holder *x, object *, long ac, atom *av) {
    // The wish is stored in the holder even without a window, so that it can be read back and
    // saved; a window, if there is one, is then told to follow it.
    x->userwantsmenu = flag_of(ac, av) ? 1 : 0;
    if (x->component) x->component->updateUserWantsMenu();
    return QOR_ERR_NONE;
}

// --- Messages ----------------------------------------------------------------

void holder_scrollto(window_holder *x, void *a, void *b) {
    // The two values pass through untouched as pointer-sized arguments, so their meaning is
    // settled between the sender and the owner.
    if (x->owner) object_method(x->owner, S("scrollto"), a, b);
}

void holder_vis(window_holder *x) {
    if (!x->component) return;
    // Making a window visible does not by itself undo minimising, so that comes first.
    if (x->component->isMinimised()) x->component->setMinimised(false);
    x->component->makeVisible();
}
void holder_invis(window_holder *x) {
    if (x->component) x->component->makeInvisible();
}
void holder_updatecomponent(window_holder *x) {
    if (x->component) x->component->updateComponent();
}

// Answers -1 on success (callers test for it) and 0 when nothing was done.
long holder_getrect(window_holder *x, t_rect *r) {
    if (!x->component || !r) return 0;
    const auto b = x->component->contentScreenBounds();
    *r = {static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
          static_cast<double>(b.getHeight())};
    return -1;
}
long holder_setrect(window_holder *x, t_rect *r) {
    // Shares the answer convention of holder_getrect: 0 means nothing was moved, -1 means the
    // rectangle was handed on.
    if (!x->component || !r) return 0;
    x->component->placeAt(x->component->getBoundsForContentComponentBounds(r->x, r->y, r->width, r->height));
    return -1;
}

// The count is kept for callers to read as "refcount". Nothing here acts on it, so reaching 0 does
// not free the holder.
void holder_retain(window_holder *x) { ++x->refcount; }
void holder_release(window_holder *x) { --x->refcount; }

// Goes through the attribute and not straight to the component, so that fullscreen_set does its
// saving and restoring of the window's kind.
void holder_fullscreen(window_holder *x, long flag) { object_attr_setlong(x, S("fullscreen"), flag ? 1 : 0); }
// The message answers the command target, whereas the attribute of nearly the same name, "assoc",
// answers the owner. The two are equal until "commandtarget" is set to something else.
object *holder_getassoc(window_holder *x) { return x->commandtarget; }
object *holder_getowner(window_holder *x) { return x->owner; }
object *holder_getwind(window_holder *x) { return &x->ob; }
void *holder_getsyswind(window_holder *x) {
    // The native handle belongs to the peer, which exists only while the window is on the desktop
    // and changes when the window is re-created. Callers should ask again instead of keeping it.
    auto *peer = x->component ? x->component->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}
void holder_getcomponentpeer(window_holder *x, void **out) {
    // The output is written as null when there is no window or no peer, so the caller need not
    // clear it first.
    if (out) *out = x->component ? x->component->getPeer() : nullptr;
}
void holder_getcomponent(window_holder *x, void **out) {
    if (out) *out = static_cast<juce::Component *>(x->component);
}
// Only marks the queue element; holder_repaint_task asks for the painting when the queue gets to
// it. By then the window may be gone, which is why the task checks again.
void holder_repaint(window_holder *x) { qelem_set(x->repaint); }
void holder_repaint_task(window_holder *x) {
    if (x->component) x->component->repaint();
}
void holder_screentocanvas(window_holder *x, long sx, long sy, double *cx, double *cy) {
    if (!x->component || !cx || !cy) return;
    // A null source component means screen coordinates to the toolkit. The result is relative to
    // the window's own top left corner, not to its content. Without a window the outputs keep what
    // the caller put in them.
    const auto p = x->component->getLocalPoint(nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)));
    *cx = p.x;
    *cy = p.y;
}
void holder_canvastoscreen(window_holder *x, int *sx, int *sy, double cx, double cy) {
    if (!x->component || !sx || !sy) return;
    // The way back is computed in floating point and rounded at the end, so fractions of a pixel
    // in the input take part in the conversion.
    const auto p = x->component->localPointToGlobal(juce::Point<float>(static_cast<float>(cx), static_cast<float>(cy)));
    *sx = qor::desktop::round_bounds(p.x);
    *sy = qor::desktop::round_bounds(p.y);
}
void holder_moveifoffdisplay(window_holder *x) {
    if (x->component) x->component->moveIfOffDisplay();
}
// One shared answer for "focusonvis" and "paintsbackground".
long holder_always_one(window_holder *) { return 1; }
void holder_topmost(window_holder *x, long flag) {
    if (x->component) x->component->setTopmost(flag != 0);
}

void holder_notify(window_holder *x, symbol *, symbol *message, object *sender, void *data) {
    if (message == S("free")) {
        // Each pointer to the dying owner has to go: the command target if it is the same object,
        // the holder's own, and through forgetOwner those of the window and its constrainer. The
        // detaching comes before the owner field is cleared because it still needs that pointer.
        if (sender == x->owner) {
            if (x->commandtarget == x->owner) x->commandtarget = nullptr;
            object_detach_byptr(x, x->owner);
            x->owner = nullptr;
            if (x->component) x->component->forgetOwner();
        } else if (sender == x->commandtarget) {
            // A command target other than the owner was attached in commandtarget_set, so its end
            // is heard here too; the owner and the window stay as they are.
            object_detach_byptr(x, x->commandtarget);
            x->commandtarget = nullptr;
        }
        return;
    }
    // From here on only the owner's changes count. A separate command target is attached so that
    // its end is noticed, not to drive the title or colour.
    if (sender != x->owner || !x->component) return;
    if (message == S("attr_modified") && data) {
        // For this message the data is the attribute object that changed, so it is asked for its
        // name. Names other than the three below have no counterpart in the window.
        symbol *name = static_cast<symbol *>(object_method(data, S("getname")));
        if (name == S("dirty"))
            x->component->updateDirty();
        else if (name == S("title"))
            x->component->updateTitle();
        else if (name == S("bgcolor"))
            x->component->updateBackgroundColor();
    } else if (message == S("activetabviewchanged")) {
        // Another view in front can bring another background with it, without the owner's
        // "bgcolor" being modified.
        x->component->updateBackgroundColor();
    }
}

// --- The window words of old patcher files ---------------------------------------

void holder_window(window_holder *x, object *patcher, long argc, atom *argv) {
    if (!x->component) return;
    // The first atom names the word and must be a symbol; what follows it belongs to the word.
    if (argc <= 0 || !argv || atom_gettype(argv) != ATOM_SYM) {
        error("patcher: window: bad arguments");
        return;
    }
    char selector[256];
    // The prefix maps a file's word to a method of this class: "window flags grow close" becomes
    // jw_flags with the two atoms "grow" and "close".
    std::snprintf(selector, sizeof selector, "jw_%s", atom_getsym(argv)->name);
    symbol *s = S(selector);
    // The lookup comes first so that a word without a method is skipped in silence, which lets
    // files with unknown words load. The word itself is dropped from the arguments.
    if (object_getmethod(&x->ob, s)) object_method(&x->ob, s, patcher, argc - 1, argv + 1);
}

// Words are collected and not applied at once, so that jw_exec can run them as one batch. When the
// list is full, further words are dropped.
void queue_word(window_holder *x, symbol *word) {
    if (x->pending_count < qor::desktop::pending_flag_capacity) x->pending_flags[x->pending_count++] = word;
}

void jw_flags(window_holder *x, object *, long argc, atom *argv) {
    for (long i = 0; i < argc && argv; ++i) {
        // The first atom that is not a symbol ends the list, while the words before it stay
        // queued: "grow 3 close" queues "grow" alone.
        if (atom_gettype(argv + i) != ATOM_SYM) break;
        queue_word(x, atom_getsym(argv + i));
    }
}
void jw_title(window_holder *x) { queue_word(x, g_words.title); }
void jw_notitle(window_holder *x) { queue_word(x, g_words.notitle); }
void jw_menu(window_holder *x) { queue_word(x, g_words.menu); }
void jw_nomenu(window_holder *x) { queue_word(x, g_words.nomenu); }
void jw_zoom(window_holder *x, object *, long argc, atom *argv) {
    // Any nonzero number maximises; zero or no argument restores. Like the other words it waits
    // for jw_exec.
    queue_word(x, argc > 0 && argv && atom_getlong(argv) != 0 ? g_words.maximize : g_words.restore);
}

// Files give left, top, right, bottom, and the owner's attributes take x, y, width, height. So 100
// 50 500 350 is kept as 100 50 400 300. Anything but four atoms leaves an earlier rectangle
// pending, and of several rectangles before "exec" the last one wins, whichever of the two words
// brought it.
void pend_rect(window_holder *x, long argc, atom *argv, int8_t kind) {
    if (argc != 4 || !argv) return;
    x->pending_rect[0] = argv[0];
    x->pending_rect[1] = argv[1];
    atom_setlong(x->pending_rect + 2, atom_getlong(argv + 2) - atom_getlong(argv + 0));
    atom_setlong(x->pending_rect + 3, atom_getlong(argv + 3) - atom_getlong(argv + 1));
    x->pending_kind = kind;
}
// Kind 1 ends up in the owner's "rect" and kind 2 in its "windowrect"; jw_exec tells them apart by
// this number.
void jw_size(window_holder *x, object *, long argc, atom *argv) { pend_rect(x, argc, argv, 1); }
void jw_windowrect(window_holder *x, object *, long argc, atom *argv) { pend_rect(x, argc, argv, 2); }

// The callers have checked that the window exists. The order is minimum width, minimum height,
// maximum width, maximum height. Missing values keep their defaults and given ones are brought
// into 5 to 32768, so "constrain 0 100" results in 5, 100, 32768, 32768.
void set_limits(window_holder *x, long argc, atom *argv, bool content) {
    int v[4] = {50, 50, 32768, 32768};
    for (long i = 0; i < std::min(argc, 4L) && argv; ++i)
        v[i] = static_cast<int>(std::clamp<t_atom_long>(atom_getlong(argv + i), 5, 32768));
    // Cleared even for plain window limits, because holder_savewindow takes nonzero values here as
    // the sign that the limits were given for the content.
    std::fill(std::begin(x->content_limits), std::end(x->content_limits), 0);
    if (content) {
        // Stored before the frame is added, so that saving writes the numbers as given and they do
        // not grow with each save and load.
        std::copy(std::begin(v), std::end(v), std::begin(x->content_limits));
        auto *peer = x->component->getPeer();
        const auto frame = peer ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        // The constrainer works on the window with its frame, so the frame is added to minimum and
        // maximum alike. With 1 at each side and at the bottom and 30 on top, a content minimum of
        // 200 by 100 becomes 202 by 131. Where the frame is not known, the content's numbers are
        // used as they are.
        if (frame) {
            v[0] += frame->getLeftAndRight();
            v[2] += frame->getLeftAndRight();
            v[1] += frame->getTopAndBottom();
            v[3] += frame->getTopAndBottom();
        }
    }
    if (auto *c = x->component->getConstrainer()) c->setSizeLimits(v[0], v[1], v[2], v[3]);
}
void jw_constrain(window_holder *x, object *, long argc, atom *argv) {
    if (x->component) set_limits(x, argc, argv, false);
}
void jw_constraincontent(window_holder *x, object *, long argc, atom *argv) {
    if (x->component) set_limits(x, argc, argv, true);
}

// Goes through the attribute by name, so the matching setter above runs just as for a message from
// outside.
void set_own(window_holder *x, const char *name, long v) { object_attr_setlong(x, S(name), v); }

void apply_word(window_holder *x, symbol *w) {
    // Words are compared by symbol, and one that matches no pair falls through without effect.
    const word_symbols &k = g_words;
    if (w == k.grow || w == k.nogrow) {
        const long v = w == k.grow ? 1 : 0;
        // Growing and the scroll bars go together in these files. "hasgrow" acts on the window
        // here, while the two scroll attributes are forwarded to the owner.
        set_own(x, "hasgrow", v);
        set_own(x, "hashorizscroll", v);
        set_own(x, "hasvertscroll", v);
    } else if (w == k.float_ || w == k.nofloat) {
        set_own(x, "floating", w == k.float_);
    } else if (w == k.title || w == k.notitle) {
        set_own(x, "hastitlebar", w == k.title);
    } else if (w == k.zoom || w == k.nozoom) {
        set_own(x, "haszoom", w == k.zoom);
    } else if (w == k.close || w == k.noclose) {
        set_own(x, "hasclose", w == k.close);
    } else if (w == k.minimize || w == k.nominimize) {
        set_own(x, "hasminimize", w == k.minimize);
    } else if (w == k.hud || w == k.nohud) {
        set_own(x, "ishud", w == k.hud);
    } else if (w == k.menu || w == k.nomenu) {
        set_own(x, "hasmenu", w == k.menu);
    } else if ((w == k.maximize || w == k.restore) && x->component && x->component->getPeer()) {
        // Reached only when the native window exists; before that the word is used up without
        // effect.
        x->component->setMaximised(w == k.maximize);
    }
}

void jw_exec(window_holder *x) {
    // The rectangle goes to the owner before the words are applied, so "maximize" among them acts
    // on a window that has been told its normal place.
    if (x->owner && x->pending_kind == 2) {
        object_attr_setvalueof(x->owner, S("windowrect"), 4, x->pending_rect);
    } else if (x->owner && x->pending_kind == 1) {
        // Has to be set before the rectangle, so that it already holds when the owner takes the
        // new "rect".
        object_attr_setlong(x->owner, S("inhibitosboundsconstraints"), 1);
        object_attr_setvalueof(x->owner, S("rect"), 4, x->pending_rect);
    }
    // Cleared even when there was no owner to take the rectangle, so an old one cannot turn up at
    // a later "exec".
    x->pending_kind = 0;
    // Each word may change the native kind; holding re-creation back over the whole loop gathers
    // them, as in prepare_full_screen.
    if (x->component) x->component->setRecreateDisabled(true);
    // Applied in the order they came, so of two opposite words the later one wins: "grow" and then
    // "nogrow" leaves a fixed size.
    for (int64_t i = 0; i < x->pending_count; ++i) apply_word(x, x->pending_flags[i]);
    if (x->component) x->component->setRecreateDisabled(false);
    x->pending_count = 0;
}

long own_flag(window_holder *x, const char *name) { return static_cast<long>(object_attr_getlong(x, S(name))); }

void insert_line(t_binbuf *b, symbol *selector, std::initializer_list<atom> words) {
    // Room for ten atoms, two of which go to the selector and the word "window", so a line may
    // carry at most eight words. The longest one, the flags line of holder_savewindow, has seven.
    // Nothing checks this at run time.
    atom line[10];
    short n = 0;
    atom_setsym(line + n++, selector);
    atom_setsym(line + n++, g_words.window);
    for (const atom &a : words) line[n++] = a;
    binbuf_insert(b, selector, n, line);
}
// Returns the atom by value, so that it can stand in the braced lists given to insert_line and
// answer_window.
atom sym_atom(symbol *s) {
    atom a;
    atom_setsym(&a, s);
    return a;
}
atom long_atom(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

// --- Window queries: the answers go out of the delivering thispatcher ---------------

void answer_window(symbol *word, std::initializer_list<atom> values) {
    // The outlet is that of the thispatcher delivering the query, so an answer has to go out
    // during the call; with none delivering, the query gets no answer.
    void *out = thispatcher_getoutlet1();
    if (!out) return;
    // Room for the word and seven values; the flags answer uses five and a rectangle four. A
    // longer answer needs a larger array.
    atom line[8];
    short n = 0;
    atom_setsym(line + n++, word);
    for (const atom &a : values) line[n++] = a;
    outlet_anything(out, g_words.window, n, line);
}

// A rectangle x, y, width, height as left, top, right, bottom, truncated.
struct edges {
    atom v[4];
    explicit edges(const double *r) {
        atom_setlong(v, static_cast<t_atom_long>(r[0]));
        atom_setlong(v + 1, static_cast<t_atom_long>(r[1]));
        // The far edges are summed first and truncated after, so the size can differ by one from
        // the truncated width. With x 10.6 and width 100.6 the edges are 10 and 111, which reads
        // back as 101.
        atom_setlong(v + 2, static_cast<t_atom_long>(r[0] + r[2]));
        atom_setlong(v + 3, static_cast<t_atom_long>(r[1] + r[3]));
    }
};

void answer_rect(const char *word, const double *r) {
    const edges e(r);
    answer_window(S(word), {e.v[0], e.v[1], e.v[2], e.v[3]});
}

// The owner's view rectangle, as its patcher view gives it ("rect"); for an
// owner without one, the content rectangle on screen. False without a window
// to fall back on.
bool owner_view_rect(window_holder *x, double *r) {
    t_rect view{};
    // A result of 0 means success here. Anything else leads on to the window's own rectangle.
    if (x->owner && patcherview_get_rect(x->owner, &view) == 0) {
        r[0] = view.x;
        r[1] = view.y;
        r[2] = view.width;
        r[3] = view.height;
        return true;
    }
    if (!x->component) return false;
    const auto b = x->component->contentScreenBounds();
    r[0] = b.getX();
    r[1] = b.getY();
    r[2] = b.getWidth();
    r[3] = b.getHeight();
    return true;
}

// An owner's rectangle attribute; false (nothing said) when it cannot be read.
bool read_rect(object *o, const char *name, double *r) {
    // Checks that the attribute exists before reading it, and demands all four values, so a partly
    // filled rectangle is not taken for a full one.
    return o && object_attr_get(o, S(name)) && object_attr_getdouble_array(o, S(name), 4, r) >= 4;
}

void jw_gettitle(window_holder *x) {
    // Sends the bare word, with no values: "window title" or "window notitle".
    answer_window(has_style(x, qor::desktop::style_title_bar) ? g_words.title : g_words.notitle, {});
}

void jw_getsize(window_holder *x, object *patcher) {
    double r[4] = {0, 0, 0, 0};
    // With an owner, its view or the window's content is used. If that fails, or there is no
    // owner, the asking patcher's "defrect" stands in, and if that cannot be read either, no
    // answer goes out.
    if (!(x->owner && owner_view_rect(x, r)) && !read_rect(patcher, "defrect", r)) return;
    answer_rect("size", r);
}

void answer_owner_rect(window_holder *x, const char *name) {
    double r[4] = {0, 0, 0, 0};
    // An owner that cannot give the rectangle means silence, but a holder without an owner answers
    // four zeros.
    if (x->owner && !read_rect(x->owner, name, r)) return;
    answer_rect(name, r);
}
void jw_getwindowrect(window_holder *x) { answer_owner_rect(x, "windowrect"); }
void jw_getvisiblecanvasrect(window_holder *x) { answer_owner_rect(x, "visiblecanvasrect"); }

void jw_getflags(window_holder *x) {
    const word_symbols &k = g_words;
    // Turns one style bit into the word for its state. These answers come from the window's style
    // flags, whereas holder_savewindow reads the holder's attributes.
    auto word = [x](int bit, symbol *on, symbol *off) { return sym_atom(has_style(x, bit) ? on : off); };
    using namespace qor::desktop;
    answer_window(S("flags"), {word(style_resizable, k.grow, k.nogrow), word(style_close, k.close, k.noclose),
                               word(style_zoom, k.zoom, k.nozoom), word(style_floating, k.float_, k.nofloat),
                               word(style_minimise, k.minimize, k.nominimize)});
}

// --- The owner's file, the reference -----------------------------------------------------

bool is_empty(const symbol *s) { return !s || !s->name || !*s->name; }

symbol *owner_filepath(window_holder *x) {
    // Null both without an owner and for an owner that has no "filepath" attribute; is_empty
    // accepts that null, so callers need no extra test.
    return x->owner && object_attr_get(x->owner, S("filepath")) ? object_attr_getsym(x->owner, S("filepath")) : nullptr;
}

// The owner's file as a folder and a file name; false when it does not resolve.
bool owner_file(window_holder *x, t_path &folder, char *name) {
    symbol *path = owner_filepath(x);
    // The path function returns 0 for success. The file name must also be non-empty, so a path
    // that yields a folder alone does not count. The tests stop at the first failure, so name is
    // looked at only after the call has succeeded.
    return !is_empty(path) && path_frompathname(path->name, &folder, name) == 0 && *name;
}

long holder_externaleditor_enabled(window_holder *x) {
    // Needs both a chosen editor and a file path. The path is not resolved here, so
    // holder_openexternaleditor can still end up doing nothing for a file that does not resolve.
    return !is_empty(preferences_getsym("externaleditor")) && !is_empty(owner_filepath(x)) ? 1 : 0;
}

void holder_showinfinder(window_holder *x) {
    t_path folder = 0;
    char name[QOR_PATH_CHARS] = {};
    if (owner_file(x, folder, name)) workspace_revealfile(folder, name);
}

void holder_openexternaleditor(window_holder *x) {
    t_path folder = 0;
    char name[QOR_PATH_CHARS] = {};
    if (owner_file(x, folder, name)) workspace_openfile(folder, name, preferences_getsym("externaleditor"));
}

void holder_reference(window_holder *x) {
    object *target = x->commandtarget;
    // The target's own "reference" has precedence. The check is needed because a command target
    // can be any object; one without that method sends the user to the application's browser, as
    // does having no target.
    if (target && zgetfn(target, S("reference"))) {
        object_method(target, S("reference"));
    } else if (object *qor = qor::app::bound_receiver()) {
        object_method_typed(qor, S("showunibrowser"), 0, nullptr, nullptr);
    }
}

long holder_reference_enable(window_holder *x) {
    object *target = x->commandtarget;
    // Enabled by default, since holder_reference has its fallback for a target that cannot answer.
    // A target that can is asked with the name of the command in question.
    if (!target || !zgetfn(target, S("reference_enable"))) return 1;
    return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(target, S("reference_enable"), S("reference"))));
}

// Writes the lines that holder_window reads back, one word to a line. They have to end with
// "exec", because on loading the others merely queue up until jw_exec applies them; the size
// limits alone take effect at once.
void holder_savewindow(window_holder *x, t_binbuf *b, symbol *selector) {
    if (!x->component || !b) return;
    const word_symbols &k = g_words;
    auto word = [&](const char *attr, symbol *on, symbol *off) { return sym_atom(own_flag(x, attr) ? on : off); };
    insert_line(b, selector,
                {sym_atom(S("flags")), word("hasgrow", k.grow, k.nogrow), word("hasclose", k.close, k.noclose),
                 word("haszoom", k.zoom, k.nozoom), word("floating", k.float_, k.nofloat),
                 word("hasmenu", k.menu, k.nomenu), word("hasminimize", k.minimize, k.nominimize)});
    const int32_t *c = x->content_limits;
    // All zeros stands for no content limits. Limits that were set cannot look like that, since
    // set_limits keeps each value at 5 or more. Otherwise the constrainer's present window limits
    // are written under the other word.
    if (c[0] || c[1] || c[2] || c[3]) {
        insert_line(b, selector,
                    {sym_atom(S("constraincontent")), long_atom(c[0]), long_atom(c[1]), long_atom(c[2]), long_atom(c[3])});
    } else if (auto *k2 = x->component->getConstrainer()) {
        insert_line(b, selector,
                    {sym_atom(S("constrain")), long_atom(k2->getMinimumWidth()), long_atom(k2->getMinimumHeight()),
                     long_atom(k2->getMaximumWidth()), long_atom(k2->getMaximumHeight())});
    }
    double r[4] = {0, 0, 0, 0};
    // Cannot fail here: the window was checked at the top, and its content rectangle is the
    // fallback.
    owner_view_rect(x, r);
    const edges size(r);
    // Saved as edges, the form pend_rect expects: a view at 100, 50 of 400 by 300 is written as
    // 100 50 500 350, and loading turns it back into 400 by 300.
    insert_line(b, selector, {sym_atom(S("size")), size.v[0], size.v[1], size.v[2], size.v[3]});
    insert_line(b, selector, {sym_atom(own_flag(x, "hastitlebar") ? k.title : k.notitle)});
    insert_line(b, selector, {sym_atom(S("exec"))});
}

// --- Life ------------------------------------------------------------------------

window_holder *holder_new(symbol *, long argc, atom *argv) {
    // A holder makes no sense without an owner, so anything but a non-null object as first
    // argument yields no holder at all.
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJ || !atom_getobj(argv)) return nullptr;
    auto *x = static_cast<window_holder *>(object_alloc(g_class));
    if (!x) return nullptr;
    object *owner = atom_getobj(argv);
    object_register(S("nobox"), symbol_unique(), x);
    x->owner = owner;
    // The owner is the first command target, and the one attachment below covers both roles.
    x->commandtarget = owner;
    x->component = nullptr;
    x->refcount = 0;
    // Kind 0 says that pending_rect holds nothing, so the rectangle itself needs no starting
    // value.
    x->pending_kind = 0;
    x->pending_count = 0;
    x->userwantsmenu = 1;
    x->active = 0;
    std::fill(std::begin(x->content_limits), std::end(x->content_limits), 0);
    x->saved_floating = x->saved_no_title = x->saved_fixed_size = 0;
    x->repaint = qelem_new(x, as_method(holder_repaint_task));
    // From here on holder_notify hears of the owner's attribute changes and of its end.
    object_attach_byptr(x, owner);
    // Comes last, so the window is built with a holder whose fields are all set. Without a toolkit
    // the component stays null and the holder lives on without a window, which is why the methods
    // above test for it.
    if (qor::platform::ensure_toolkit()) x->component = new top_level_window(x, owner);
    return x;
}

void holder_free(window_holder *x) {
    // Goes first, so that no queued repaint can run on a holder that is being taken apart.
    if (x->repaint) qelem_free(x->repaint);
    jmenu_cleartargetwind(&x->ob);
    // The owner has a single attachment, released on the next line; a command target that is the
    // owner must not be detached twice.
    if (x->commandtarget && x->commandtarget != x->owner) object_detach_byptr(x, x->commandtarget);
    if (x->owner) object_detach_byptr(x, x->owner);
    // Both pointers are null before the window is deleted, so whatever the window asks of its
    // holder while closing finds no owner to act on.
    x->commandtarget = nullptr;
    x->owner = nullptr;
    delete x->component;
    x->component = nullptr;
    // Comes after the deletion, so that the application does not keep this holder as its active
    // window even if closing shifted the active window on the way.
    qor::desktop::clear_active(x);
}

// Both accessors may be shared between attributes, as they receive the attribute object itself.
// Most callers leave the flags at 0, which puts no limit on setting.
void add_attr(qorclass *c, const char *name, const char *type, method get, method set, long flags = 0) {
    class_addattr(c, attribute_new(name, S(type), flags, get, set));
}

// Without accessors the value is read and written directly in the holder at this offset, so the
// type must fit the field and no code of the holder runs when it changes.
void add_field(qorclass *c, const char *name, const char *type, long offset) {
    class_addattr(c, attr_offset_new(name, S(type), 0, nullptr, nullptr, offset));
}

}  // namespace

namespace qor::desktop {

void clear_active(window_holder *x) {
    object *qor = qor::app::bound_receiver();
    if (!qor) return;
    // Each of the two is cleared only when it names this very holder, so another window that has
    // become active in the meantime is left in place.
    for (const char *name : {"activewindow", "activenonfloatingwindow"})
        if (object_attr_getobj(qor, S(name)) == &x->ob) object_attr_setobj(qor, S(name), nullptr);
}

}  // namespace qor::desktop

extern "C" void jwind_initclass(void) {
    // Makes a second call harmless: the class is neither registered again nor replaced under the
    // holders already made from it.
    if (g_class) return;
    qorclass *c = class_new("jwind", as_method(holder_new), as_method(holder_free),
                            static_cast<long>(sizeof(window_holder)), nullptr, ARG_ATOMS, 0);
    class_obexoffset_set(c, static_cast<long>(offsetof(window_holder, extension)));

    constexpr long read_only = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    // The forwarding pair serves several attributes below. Which one is meant is found at run time
    // from the attribute object, so the name registered here must be the owner's name for it as
    // well.
    const method fwd_get = as_method(owner_get), fwd_set = as_method(owner_set);
    add_attr(c, "component", "object", as_method(component_get), nullptr);
    add_field(c, "refcount", "long", offsetof(window_holder, refcount));
    add_field(c, "active", "char", offsetof(window_holder, active));
    add_attr(c, "hashorizscroll", "char", fwd_get, fwd_set);
    add_attr(c, "hasvertscroll", "char", fwd_get, fwd_set);
    add_attr(c, "hasgrow", "char", as_method(hasgrow_get), as_method(hasgrow_set));
    add_attr(c, "hastitlebar", "char", as_method(hastitlebar_get), as_method(hastitlebar_set));
    add_attr(c, "haszoom", "char", as_method(haszoom_get), as_method(haszoom_set));
    add_attr(c, "hasminimize", "char", as_method(hasminimize_get), as_method(hasminimize_set));
    add_attr(c, "hasclose", "char", as_method(hasclose_get), as_method(hasclose_set));
    add_attr(c, "floating", "char", as_method(floating_get), as_method(floating_set));
    add_attr(c, "fullscreen", "char", as_method(fullscreen_get), as_method(fullscreen_set));
    add_attr(c, "zoomed", "char", as_method(fullscreen_get), as_method(zoomed_set));
    add_attr(c, "minimized", "char", as_method(minimized_get), as_method(minimized_set));
    add_attr(c, "size", "float64", as_method(size_get), as_method(size_set));
    add_attr(c, "rect", "float64", as_method(rect_get), as_method(rect_set));
    add_attr(c, "visible", "char", fwd_get, fwd_set);
    add_attr(c, "title", "symbol", fwd_get, fwd_set);
    add_attr(c, "assoc", "object", as_method(assoc_get), nullptr, read_only);
    add_attr(c, "commandtarget", "object", as_method(commandtarget_get), as_method(commandtarget_set));
    add_attr(c, "dirty", "char", fwd_get, fwd_set);
    add_attr(c, "next", "object", as_method(next_get), nullptr, read_only);
    add_attr(c, "prev", "object", as_method(prev_get), nullptr, read_only);
    add_attr(c, "listwindow", "char", fwd_get, fwd_set);
    add_attr(c, "filepath", "symbol", fwd_get, nullptr, read_only);
    add_attr(c, "hasmenu", "char", as_method(hasmenu_get), as_method(hasmenu_set));
    // The same byte that "hasmenu" sets, but as a plain field: setting it by this name does not
    // tell the window, while "hasmenu" calls updateUserWantsMenu.
    add_field(c, "userwantsmenu", "char", offsetof(window_holder, userwantsmenu));
    add_attr(c, "ishud", "char", as_method(ishud_get), as_method(ishud_set));

    // The table stores untyped methods, so the compiler cannot compare a function's parameters
    // with what senders pass. Changing a signature above means checking each sender of that
    // message.
    struct row {
        const char *name;
        method m;
    };
    const row direct[] = {
        {"scrollto", as_method(holder_scrollto)},
        {"notify", as_method(holder_notify)},
        {"vis", as_method(holder_vis)},
        {"invis", as_method(holder_invis)},
        {"updatecomponent", as_method(holder_updatecomponent)},
        {"getrect", as_method(holder_getrect)},
        {"setrect", as_method(holder_setrect)},
        {"imbed", as_method(holder_retain)},
        {"retain", as_method(holder_retain)},
        {"release", as_method(holder_release)},
        {"window", as_method(holder_window)},
        {"fullscreen", as_method(holder_fullscreen)},
        {"getassoc", as_method(holder_getassoc)},
        {"getowner", as_method(holder_getowner)},
        {"getwind", as_method(holder_getwind)},
        {"getsyswind", as_method(holder_getsyswind)},
        {"getcomponentpeer", as_method(holder_getcomponentpeer)},
        {"getcomponent", as_method(holder_getcomponent)},
        {"repaint", as_method(holder_repaint)},
        {"screentocanvas", as_method(holder_screentocanvas)},
        {"canvastoscreen", as_method(holder_canvastoscreen)},
        {"moveifoffdisplay", as_method(holder_moveifoffdisplay)},
        {"focusonvis", as_method(holder_always_one)},
        {"paintsbackground", as_method(holder_always_one)},
        {"topmost", as_method(holder_topmost)},
        {"savewindow", as_method(holder_savewindow)},
        {"jw_flags", as_method(jw_flags)},
        {"jw_title", as_method(jw_title)},
        {"jw_notitle", as_method(jw_notitle)},
        {"jw_menu", as_method(jw_menu)},
        {"jw_nomenu", as_method(jw_nomenu)},
        {"jw_zoom", as_method(jw_zoom)},
        {"jw_size", as_method(jw_size)},
        {"jw_windowrect", as_method(jw_windowrect)},
        {"jw_constrain", as_method(jw_constrain)},
        {"jw_constraincontent", as_method(jw_constraincontent)},
        {"jw_exec", as_method(jw_exec)},
        {"jw_gettitle", as_method(jw_gettitle)},
        {"jw_getsize", as_method(jw_getsize)},
        {"jw_getwindowrect", as_method(jw_getwindowrect)},
        {"jw_getvisiblecanvasrect", as_method(jw_getvisiblecanvasrect)},
        {"jw_getflags", as_method(jw_getflags)},
        {"externaleditor_enabled", as_method(holder_externaleditor_enabled)},
        {"showinfinder", as_method(holder_showinfinder)},
        {"openexternaleditor", as_method(holder_openexternaleditor)},
        {"reference", as_method(holder_reference)},
        {"reference_enable", as_method(holder_reference_enable)},
    };
    for (const row &r : direct) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    // Adds the messages that concern the list of windows to the same class, which has to happen
    // before the class is registered.
    qor::desktop::add_window_list_methods(c);
    class_register(S("nobox"), c);
    // Set after all attributes and methods are in place, so a non-null value stands for a complete
    // class.
    g_class = c;

    // Filled by position and so in the exact order of the members of word_symbols; two entries
    // swapped here would compile and exchange the meaning of two words.
    g_words = {S("nogrow"), S("grow"),     S("nofloat"),    S("float"), S("notitle"), S("title"),  S("nozoom"),
               S("zoom"),   S("noclose"),  S("close"),      S("minimize"), S("nominimize"), S("menu"), S("nomenu"),
               S("window"), S("maximize"), S("restore"),    S("hud"),   S("nohud")};
}
