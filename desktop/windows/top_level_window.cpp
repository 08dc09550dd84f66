/*
 * Wraps one owner object in a desktop window and keeps the native window, menu bar, title and
 * colours in step with the owner's attributes. A property the native window takes only at creation
 * is stored in a field and applied by recreateDesktopWindow, which removes the window and adds it
 * again. Sizes asked for by dragging pass through the bounds constrainer, which converts window to
 * canvas and back. Showing a window starts a timer that holds its place until the window manager
 * has framed it. Activation is reported to the holder and the program's receiver. The cascade
 * counts are shared by all the windows.
 */
#include "desktop/windows/top_level_window.h"

#include "desktop/windows/frame_bounds.h"

// Before the X headers, whose macros take toolkit names.
#include "app/interface/menu_model.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "app/qor_receiver.h"
#include "app/widgets/widget_services.h"
#include "kernel/messaging/symbol_by_text.h"
#include "platform/toolkit_text.h"
#include "platform/x11_errors.h"
#include "platform/x11_library.h"
#include "qor/qor.h"
#include "qor/qor_preferences.h"

#undef KeyPress
#undef KeyRelease

using qor::platform::x11::xlib;

namespace qor::desktop {

namespace {

// How many windows hold each cascade position.
std::array<int8_t, 6> s_wind_canons{};

// The toolkit's title-bar height, given back when a plain border ends.
constexpr int default_title_bar_height = 26;

// A window is never larger than all the displays together: no part beyond
// them could be seen, and its first paint takes an image of its whole size
// (a window of 30,000 by 30,000 pixels, from a damaged file or a "window
// size" message, needs 3.6 GB and brought the program down).
juce::Rectangle<int> within_displays_size(juce::Rectangle<int> bounds) {
    // Only the size is cut, never the position. Two displays of 1920 by 1080 side by side join to
    // 3840 by 1080, so bounds of 5000 by 2000 become 3840 by 1080 with the same top left corner.
    juce::Rectangle<int> all;
    for (const auto &display : juce::Desktop::getInstance().getDisplays().displays)
        all = all.isEmpty() ? display.totalArea : all.getUnion(display.totalArea);
    // With no display known the union is empty, and cutting to it would shrink the window to
    // nothing.
    if (all.isEmpty()) return bounds;
    return bounds.withSize(std::min(bounds.getWidth(), all.getWidth()), std::min(bounds.getHeight(), all.getHeight()));
}

// A connection of the windows' own for what the toolkit does not offer:
// window types and the window manager's maximised state.
Display *x_display() {
    // Opened on the first call and kept. A failure is kept too: without DISPLAY, or when opening
    // fails, later calls return null again without another try, so callers test for it.
    static Display *d = [] {
        const char *name = std::getenv("DISPLAY");
        return name ? qor::platform::x11::open_connection(name) : nullptr;
    }();
    return d;
}

// The toolkit's requests on its own connection may not have reached the
// server yet (a window just made): errors of these calls are dropped.
using qor::platform::x11::quiet_errors;

::Window x_window(const juce::Component &c) {
    // Gives 0 while the component has no native window; the helpers below take 0 as nothing to do.
    auto *peer = c.getPeer();
    return peer ? static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())) : 0;
}

// Needs an existing native window, so it has to run again after each addToDesktop: the property
// belongs to the X window and is lost with it.
void set_utility_type(::Window w, bool utility) {
    Display *d = x_display();
    if (!d || !w) return;
    quiet_errors quiet(d);
    const Atom type = xlib().XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom value = xlib().XInternAtom(d, utility ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL", False);
    xlib().XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
    // Xlib buffers requests, and no later call here waits for a reply, so without the flush the
    // change could stay unsent.
    xlib().XFlush(d);
}

// Reads at most the first 64 atoms of the window's state list. A missing window, connection or
// property counts as the state being absent.
bool has_state(::Window w, const char *state) {
    Display *d = x_display();
    if (!d || !w) return false;
    quiet_errors quiet(d);
    const Atom wanted = xlib().XInternAtom(d, state, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (xlib().XGetWindowProperty(d, w, xlib().XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                                  &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32) {
            // Xlib hands back format 32 items as unsigned longs, also where a long has 64 bits, so
            // the data must not be read as 32-bit integers.
            const auto *atoms = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
        }
        // The data was allocated by Xlib and has to be freed whether or not its format was usable.
        xlib().XFree(data);
    }
    return found;
}

// Asks the window manager to add or remove two states of a mapped window.
void change_state(::Window w, bool add, const char *first, const char *second) {
    // The state of a mapped window belongs to the window manager, so the change is sent to it as a
    // request instead of being written into the property. It may be ignored, and has_state shows
    // the result only once the manager has acted.
    Display *d = x_display();
    if (!d || !w) return;
    quiet_errors quiet(d);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = xlib().XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    // In this message 1 adds and 0 removes, the next two values are the states, with 0 for no
    // second one, and the last 1 marks the request as coming from an ordinary application.
    e.xclient.data.l[0] = add ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(xlib().XInternAtom(d, first, False));
    e.xclient.data.l[2] = second ? static_cast<long>(xlib().XInternAtom(d, second, False)) : 0;
    e.xclient.data.l[3] = 1;
    // Sent to the root window with the substructure masks, since that is where a window manager
    // listens; sent to the window itself it would not reach the manager.
    xlib().XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    xlib().XFlush(d);
}

// NaN is replaced before clamping because clamp would pass it through and its conversion to an
// integer is undefined. Channels round to the nearest step: 0.5 gives 127.5, plus 0.5 is 128.
juce::Colour toolkit_colour(const double rgba[4]) {
    auto channel = [](double v) {
        v = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
        return static_cast<juce::uint8>(std::floor(v * 255.0 + 0.5));
    };
    return juce::Colour(channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), channel(rgba[3]));
}

// A null owner and an owner without the attribute both read as 0, so callers need no test of their
// own.
long owner_long(object *owner, const char *name) {
    return owner && object_attr_get(owner, S(name)) ? static_cast<long>(object_attr_getlong(owner, S(name))) : 0;
}

// Whether the toolkit's active window is one of these and full screen.
bool active_window_full_screen() {
    auto *active = dynamic_cast<top_level_window *>(juce::TopLevelWindow::getActiveTopLevelWindow());
    return active && active->isFullScreenOrKiosk();
}

}  // namespace

// The base class is told not to join the desktop yet. Bounds, opacity and style flags are settled
// first, and addToDesktop then makes the native window once with all of them.
top_level_window::top_level_window(window_holder *holder, object *owner)
    : juce::DocumentWindow("", juce::Colours::white, juce::DocumentWindow::allButtons, false),
      holder_(holder),
      owner_(owner),
      constrainer_(*this, owner) {
    saved_title_bar_height_ = default_title_bar_height;
    // Read before this window joins the desktop, so that it describes the window that was active
    // until now.
    active_window_was_full_screen_ = active_window_full_screen();
    setWantsKeyboardFocus(false);
    setUsingNativeTitleBar(true);
    setDropShadowEnabled(false);
    setResizable(true, false);
    setConstrainer(&constrainer_);
    // With a patcher frame these limits apply to the canvas, as checkBounds does the conversion;
    // otherwise they apply to the window itself.
    constrainer_.setSizeLimits(50, 50, 32768, 32768);

    // The rectangle is that of the content, as x, y, width and height. Without an owner it stays
    // all zero.
    double r[4] = {0, 0, 0, 0};
    if (owner_) object_attr_getdouble_array(owner_, S("windowrect"), 4, r);
    int slot = 127;
    // A corner of exactly 0, 0 means no place was given, so the window takes the least used
    // cascade position, the lowest one on a tie. With counts 1, 1, 0, 0, 0, 0 that is slot 2,
    // which lies 75 right of and 97 below the usable area's corner. The value 127 stands for no
    // slot.
    if (r[0] == 0 && r[1] == 0) {
        slot = static_cast<int>(std::min_element(s_wind_canons.begin(), s_wind_canons.end()) - s_wind_canons.begin());
        const auto *display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto corner = display ? display->userArea.getTopLeft() : juce::Point<int>();
        r[0] = corner.x + 25 + 25 * slot;
        r[1] = corner.y + 47 + 25 * slot;
    }
    // The menu bar first: the content goes below it.
    updateMenuBar();
    setBounds(within_displays_size(getBoundsForContentComponentBounds(r[0], r[1], r[2], r[3])));
    // The slot is taken only after setBounds, because that call can run moved, which gives a held
    // slot back when no placement is under way.
    if (slot != 127) {
        ++s_wind_canons[static_cast<size_t>(slot)];
        cascade_slot_ = slot;
    }
    // The opacity the native window is made with is remembered; updateBackgroundColor compares
    // against it to tell whether a new colour needs a new native window.
    const juce::Colour bg = getOwnerBackgroundColor();
    native_opaque_ = bg.isOpaque();
    setBackgroundColour(bg);
    addToDesktop(getDesktopWindowStyleFlags());
    applyNativeKind();
    applyLook();
    updateTitle();
    updateDirty();
    updateBackgroundColor();
    qor::app::menu_bar_installs().addChangeListener(this);
}

// Outside ties go first: the listener, the shortcuts and the menu bar are released while the
// window is still whole, then the content and the desktop window.
top_level_window::~top_level_window() {
    qor::app::menu_bar_installs().removeChangeListener(this);
    if (auto *old = dynamic_cast<qor::app::QorMenuModel *>(menu_model_)) old->detachShortcuts(this);
    setMenuBar(nullptr);
    cancelPendingUpdate();
    setVisible(false);
    if (holder_) clear_active(holder_);
    // The content was set as non-owned, so this detaches it without deleting it.
    clearContentComponent();
    releaseCascadeSlot();
    removeFromDesktop();
    // The dark look is a member and is destroyed before the base class, so the window has to let
    // go of it here.
    setLookAndFeel(nullptr);
}

// Resetting to 127 makes a second call harmless. Hiding, moving and destroying a window can each
// call this, and the count must go down once per slot taken.
void top_level_window::releaseCascadeSlot() {
    if (cascade_slot_ == 127) return;
    --s_wind_canons[static_cast<size_t>(cascade_slot_)];
    cascade_slot_ = 127;
}

// Widens a content rectangle by border, title bar and menu bar. Without a border, with a title bar
// of 26 and a menu bar of 24, content at 100, 200 of 400 by 300 gives a window at 100, 150 of 400
// by 350.
juce::Rectangle<int> top_level_window::getBoundsForContentComponentBounds(double x, double y, double w,
                                                                          double h) const {
    const auto border = const_cast<top_level_window *>(this)->getBorderThickness();
    const int t = getTitleBarHeight();
    const int m = getMenuBarComponent() ? getMenuBarComponent()->getHeight() : 0;
    return {round_bounds(x - border.getLeft()), round_bounds(y - t - m - border.getTop()),
            round_bounds(w + border.getLeftAndRight()),
            round_bounds(std::max(0.0, h + t + m) + border.getTopAndBottom())};
}

// --- The bounds constrainer ------------------------------------------------------------------------

PatcherBoundsConstrainer::PatcherBoundsConstrainer(top_level_window &window, object *owner)
    : window_(window), owner_(owner) {
    // The frame is asked for once, here. An owner without this method leaves it unset, and
    // checkBounds then uses the toolkit's plain limits.
    if (owner && zgetfn(owner, S("getframecomponent")))
        frame_ = static_cast<juce::Component *>(object_method(owner, S("getframecomponent")));
}

// Works inwards from the window to the content and the canvas, applies the limits there, then
// works outwards again. The inward steps must mirror getBoundsForContentComponentBounds, or the
// window would creep at each drag step.
void PatcherBoundsConstrainer::checkBounds(juce::Rectangle<int> &bounds, const juce::Rectangle<int> &previous,
                                           const juce::Rectangle<int> &limits, bool top, bool left, bool bottom,
                                           bool right) {
    juce::Component *frame = frame_.getComponent();
    auto *sizes = dynamic_cast<PatcherFrameBounds *>(frame);
    if (!sizes) {
        juce::ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, top, left, bottom, right);
        return;
    }
    // The frame moves the window itself while it animates.
    if (sizes->isAnimatingWindowBounds() || !frame->getPeer() || !frame->findParentComponentOfClass<top_level_window>())
        return;
    // The native frame is part of the bounds only when its size is known; it is taken off here and
    // put back by the same amount at the end.
    juce::BorderSize<int> edge;
    if (auto size = frame->getPeer()->getFrameSizeIfPresent()) edge = *size;
    const juce::Rectangle<int> w = edge.subtractedFrom(bounds);
    const auto border = window_.getBorderThickness();
    const int title = window_.getTitleBarHeight();
    const int menu = window_.getMenuBarComponent() ? window_.getMenuBarComponent()->getHeight() : 0;
    const juce::Rectangle<int> content(w.getX() + border.getLeft(), w.getY() + title + menu + border.getTop(),
                                       w.getWidth() - border.getLeftAndRight(),
                                       std::max(0, w.getHeight() - title - menu - border.getTopAndBottom()));
    juce::Rectangle<int> canvas = sizes->getPatcherComponentBoundsForPatcherFrameComponentBounds(content);
    // The limits hold the canvas: a dragged edge moves, the opposite stays.
    auto clamp = [](int v, int lo, int hi) { return std::max(0, std::min(std::max(v, lo), hi)); };
    // A canvas at y 100 and 30 high with a minimum of 50 keeps its bottom at 130 and gets y 80. A
    // plain move drags no edge, so neither axis is limited.
    if (top) {
        const int h = clamp(canvas.getHeight(), getMinimumHeight(), getMaximumHeight());
        canvas.setY(canvas.getBottom() - h);
        canvas.setHeight(h);
    } else if (bottom) {
        canvas.setHeight(clamp(canvas.getHeight(), getMinimumHeight(), getMaximumHeight()));
    }
    if (left) {
        const int wd = clamp(canvas.getWidth(), getMinimumWidth(), getMaximumWidth());
        canvas.setX(canvas.getRight() - wd);
        canvas.setWidth(wd);
    } else if (right) {
        canvas.setWidth(clamp(canvas.getWidth(), getMinimumWidth(), getMaximumWidth()));
    }
    const juce::Rectangle<int> around = sizes->getBoundsForPatcherComponentBounds(canvas);
    juce::Rectangle<int> result =
        window_.getBoundsForContentComponentBounds(around.getX(), around.getY(), around.getWidth(), around.getHeight());
    // The owner may change the four numbers in place. They count only when it returns nonzero, and
    // fractions are cut off.
    if (owner_ && zgetfn(owner_, S("constrain_aspect"))) {
        double r[4] = {static_cast<double>(result.getX()), static_cast<double>(result.getY()),
                       static_cast<double>(result.getWidth()), static_cast<double>(result.getHeight())};
        if (object_method(owner_, S("constrain_aspect"), r))
            result = {static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]), static_cast<int>(r[3])};
    }
    bounds = edge.addedTo(result);
}

// Without content the window's own rectangle stands in, so callers always get a usable one.
juce::Rectangle<int> top_level_window::contentScreenBounds() const {
    if (auto *content = getContentComponent()) return content->getScreenBounds();
    return getScreenBounds();
}

// The flags take effect when the native window is made, so a change to one of these fields shows
// only after recreateDesktopWindow.
int top_level_window::getDesktopWindowStyleFlags() const {
    int flags = juce::DocumentWindow::getDesktopWindowStyleFlags();
    if (isOpaque()) flags |= juce::ComponentPeer::windowHasDropShadow;
    if (floating_) flags |= style_floating;
    if (plain_border_) flags |= style_plain_border;
    if (hud_) flags |= style_hud;
    return flags;
}

// The kinds the stock peer has no flag for: floating and HUD windows are
// utility windows kept above the others.
void top_level_window::applyNativeKind() {
    set_utility_type(x_window(*this), floating_ || hud_);
}

// Between the owner's recreate_invis and recreate_vis calls the native window is replaced while
// this component and its content live on. Before the window is on the desktop nothing is needed,
// as the first addToDesktop reads the same fields.
void top_level_window::recreateDesktopWindow() {
    if (!isOnDesktop()) return;
    // Requests made while recreation is disabled are folded into one, which setRecreateDisabled
    // carries out when it is allowed again.
    if (recreate_disabled_) {
        recreate_pending_ = true;
        return;
    }
    const bool was_visible = isVisible();
    if (owner_) object_method(owner_, S("recreate_invis"));
    setVisible(false);
    // Full screen is left before the native window goes, and set again on the new one from
    // really_full_screen_.
    if (auto *peer = getPeer(); peer && peer->isFullScreen()) peer->setFullScreen(false);
    removeFromDesktop();

    const juce::Colour bg = getOwnerBackgroundColor();
    native_opaque_ = bg.isOpaque();
    setBackgroundColour(bg);
    // A plain border is the toolkit's own title bar with height 0 and no buttons, in place of the
    // native frame.
    if (plain_border_) {
        setUsingNativeTitleBar(false);
        setTitleBarHeight(0);
        setTitleBarButtonsRequired(0, false);
    } else {
        setUsingNativeTitleBar(true);
        setTitleBarHeight(saved_title_bar_height_);
        int buttons = 0;
        if (has_close_) buttons |= closeButton;
        if (has_zoom_ && isResizable()) buttons |= maximiseButton;
        if (has_minimise_) buttons |= minimiseButton;
        setTitleBarButtonsRequired(buttons, false);
    }
    setAlwaysOnTop(floating_ || hud_);
    addToDesktop(getDesktopWindowStyleFlags());
    applyNativeKind();
    applyLook();
    active_window_was_full_screen_ = active_window_full_screen();
    updateTitleBarColour(bg);
    ++recreations_;
    updateTitle();
    if (really_full_screen_)
        if (auto *peer = getPeer()) peer->setFullScreen(true);
    updateMenuBar();
    // The new native window starts without a known frame, so its place has to be held again,
    // starting before it is shown.
    if (was_visible) {
        beginPlacement();
        setVisible(true);
        toFront(false);
    }
    if (owner_) object_method(owner_, S("recreate_vis"));
}

void top_level_window::setRecreateDisabled(bool flag) {
    recreate_disabled_ = flag;
    if (!flag && recreate_pending_) {
        recreate_pending_ = false;
        recreateDesktopWindow();
    }
}

void top_level_window::setFloating(bool flag) {
    if (floating_ == flag) return;
    floating_ = flag;
    recreateDesktopWindow();
}

void top_level_window::setPlainBorder(bool flag) {
    if (plain_border_ == flag) return;
    plain_border_ = flag;
    recreateDesktopWindow();
}

void top_level_window::setHud(bool flag) {
    hud_ = flag;
    recreateDesktopWindow();
}

void top_level_window::setButtons(bool zoom, bool close, bool minimise) {
    has_zoom_ = zoom;
    has_close_ = close;
    has_minimise_ = minimise;
    recreateDesktopWindow();
}

bool top_level_window::isFullScreenOrKiosk() const {
    auto *peer = getPeer();
    return peer && (peer->isFullScreen() || peer->isKioskMode());
}

// The flag is kept so that a recreated window returns to full screen. The menu bar is updated last
// because wantsMenu asks the native window for its state.
void top_level_window::setReallyFullScreen(bool flag) {
    really_full_screen_ = flag;
    if (auto *peer = getPeer()) peer->setFullScreen(flag);
    updateMenuBar();
}

void top_level_window::setTopmost(bool flag) {
    change_state(x_window(*this), flag, "_NET_WM_STATE_ABOVE", nullptr);
}

// Asks for the vertical state alone, so a window maximised only in height counts as maximised.
bool top_level_window::isMaximised() const {
    return has_state(x_window(*this), "_NET_WM_STATE_MAXIMIZED_VERT");
}

void top_level_window::setMaximised(bool flag) {
    change_state(x_window(*this), flag, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

juce::Colour top_level_window::getOwnerBackgroundColor() const {
    double rgba[4] = {1, 1, 1, 1};
    // A missing colour or one with fewer than four values gives opaque white.
    if (!owner_ || !object_attr_get(owner_, S("bgcolor")) ||
        object_attr_getdouble_array(owner_, S("bgcolor"), 4, rgba) < 4)
        return juce::Colours::white;
    const juce::Colour c = toolkit_colour(rgba);
    // Off the desktop there is no native window to ask about full screen, so the stored flag
    // stands in; this matters while the window is being recreated. Where transparency is not
    // allowed, the colour keeps its channels and only alpha is raised to 255.
    const bool transparent_allowed = plain_border_ || isFullScreenOrKiosk() || (!isOnDesktop() && really_full_screen_) ||
                                     owner_long(owner_, "enabletransparentbgwithtitlebar") != 0;
    return transparent_allowed ? c : c.withAlpha(static_cast<juce::uint8>(255));
}

void top_level_window::updateBackgroundColor() {
    const juce::Colour c = getOwnerBackgroundColor();
    // Recreation sets the background and the title bar colour itself, so nothing is left to do
    // after it.
    if (c.isOpaque() != native_opaque_) {
        recreateDesktopWindow();
        return;
    }
    setBackgroundColour(c);
    updateTitleBarColour(c);
}

// An opaque window takes the theme's toolbar colour in its title bar when the
// preferences colour title bars, unless it or the window active when it came
// is full screen.
void top_level_window::updateTitleBarColour(const juce::Colour &background) {
    if (getPeer() && background.isOpaque() && preferences_getchar("colortitlebar") &&
        !active_window_was_full_screen_ && !isFullScreenOrKiosk())
        title_bar_colour_ =
            qor::app::theme_colour(isActiveWindow() ? "toolbar_background_active" : "toolbar_background_inactive");
    else
        title_bar_colour_.reset();
}

// A HUD window is a floating window in the dark look.
void top_level_window::applyLook() {
    if (hud_ && !hud_look_)
        hud_look_ = std::make_unique<juce::LookAndFeel_V4>(juce::LookAndFeel_V4::getDarkColourScheme());
    // The look is set only when it differs, since each change runs lookAndFeelChanged and with it
    // the colour update.
    const bool dark = hud_look_ && &getLookAndFeel() == hud_look_.get();
    if (dark != hud_) setLookAndFeel(hud_ ? hud_look_.get() : nullptr);
}

void top_level_window::lookAndFeelChanged() {
    juce::DocumentWindow::lookAndFeelChanged();
    if (isOnDesktop()) updateBackgroundColor();
}

void top_level_window::updateTitle() {
    symbol *title = owner_ && object_attr_get(owner_, S("title")) ? object_attr_getsym(owner_, S("title")) : nullptr;
    const juce::String text = qor::platform::toolkit_string(title && title->name ? title->name : "");
    // The edited mark has no native form here: it goes before the title.
    setName(dirty_shown_ ? "*" + text : text);
    if (auto *peer = getPeer()) {
        // A title override keeps the file path from the native window, as does a path that is
        // empty or not absolute.
        symbol *path = owner_long(owner_, "titleoverride") == 0 && owner_ && object_attr_get(owner_, S("filepath"))
                           ? object_attr_getsym(owner_, S("filepath"))
                           : nullptr;
        const juce::String file = path ? qor::platform::toolkit_string(path->name) : juce::String();
        if (file.isNotEmpty() && juce::File::isAbsolutePath(file)) peer->setRepresentedFile(juce::File(file));
        peer->setDocumentEditedStatus(dirty_shown_);
    }
}

void top_level_window::updateDirty() {
    const bool dirty = owner_long(owner_, "dirty") != 0;
    if (dirty == dirty_shown_) return;
    dirty_shown_ = dirty;
    updateTitle();
}

// The owner hands its component back through the pointer argument. If it gives none, the window is
// shown without new content.
void top_level_window::makeVisible() {
    if (!owner_) return;
    juce::Component *content = nullptr;
    object_method(owner_, S("getcomponent"), &content);
    if (content) {
        const int bar = getMenuBarComponent() ? getMenuBarComponent()->getHeight() : 0;
        // The content is sized to the window first and then attached without resizing the window
        // to fit, so the window's bounds stay in charge.
        content->setSize(getWidth(), std::max(0, getHeight() - getTitleBarHeight() - bar));
        setContentNonOwned(content, false);
    }
    // Placement has to begin before the window is shown: moves made while it runs keep the cascade
    // slot.
    if (!isVisible()) beginPlacement();
    setVisible(true);
    toFront(true);
    setBroughtToFrontOnMouseClick(true);
}

// Placement ends first so that its timer cannot move a hidden window.
void top_level_window::makeInvisible() {
    endPlacement();
    setVisible(false);
    clear_active(holder_);
    clearContentComponent();
    releaseCascadeSlot();
}

void top_level_window::updateComponent() {
    if (!owner_) return;
    juce::Component *content = nullptr;
    object_method(owner_, S("getcomponent"), &content);
    if (content) setContentNonOwned(content, false);
}

void top_level_window::moved() {
    juce::DocumentWindow::moved();
    // A move outside placement means the window has left its cascade position, which another
    // window may then take.
    if (!placement_) releaseCascadeSlot();
}

void top_level_window::placeAt(const juce::Rectangle<int> &bounds) {
    setBounds(within_displays_size(bounds));
    // The held place follows a deliberate move; otherwise the next timer tick would pull the
    // window back.
    if (placement_) placement_ = getPosition();
}

// A known frame means the window manager has already dealt with the window. Otherwise the wanted
// place is stored and checked every 10 ms.
void top_level_window::beginPlacement() {
    auto *peer = getPeer();
    if (!peer || peer->getFrameSizeIfPresent()) return;
    placement_ = getPosition();
    placement_ticks_ = 0;
    settled_ticks_ = 0;
    startTimer(10);
}

void top_level_window::timerCallback() {
    auto *peer = getPeer();
    // Without a window manager no frame ever comes: the place stays as it is.
    constexpr int kGiveUpTicks = 200;
    // The manager's answers to the window's own move come after it: the
    // place counts as settled once it has held for a few ticks.
    constexpr int kSettledTicks = 5;
    // At 10 ms a tick the wait ends after about two seconds.
    if (!placement_ || !peer || ++placement_ticks_ >= kGiveUpTicks) {
        endPlacement();
        return;
    }
    const auto frame = peer->getFrameSizeIfPresent();
    if (!frame) return;
    // The frame's title bar stays on the display: a window asked to be at
    // its very top goes down by the title bar.
    juce::Point<int> target = *placement_;
    // Positions leave out the native frame. With the usable area starting at 0 and a frame 28 high
    // at the top, a window asked to be at y 0 goes to y 28.
    if (const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getBounds())) {
        target.x = std::max(target.x, display->userArea.getX() + frame->getLeft());
        target.y = std::max(target.y, display->userArea.getY() + frame->getTop());
    }
    // Each correction restarts the count, so the place must hold for five ticks in a row.
    if (getPosition() != target) {
        setTopLeftPosition(target);
        settled_ticks_ = 0;
    } else if (++settled_ticks_ >= kSettledTicks) {
        endPlacement();
    }
}

void top_level_window::endPlacement() {
    stopTimer();
    placement_.reset();
}

void top_level_window::moveIfOffDisplay() {
    auto *peer = getPeer();
    if (!peer) return;
    const auto frame = peer->getFrameSizeIfPresent();
    const juce::BorderSize<int> f = frame ? *frame : juce::BorderSize<int>();
    const auto b = getScreenBounds();
    // The strip is the title bar when the frame is known, since that is what the user drags, and
    // the whole window otherwise.
    const juce::Rectangle<int> strip(b.getX() - f.getLeft(), b.getY() - f.getTop(), b.getWidth() + f.getLeftAndRight(),
                                     f.getTop() > 0 ? f.getTop() : b.getHeight());
    juce::Rectangle<int> box;
    bool any = false;
    for (const auto &display : juce::Desktop::getInstance().getDisplays().displays) {
        const auto piece = strip.getIntersection(display.userArea);
        if (piece.isEmpty()) continue;
        box = any ? box.getUnion(piece) : piece;
        any = true;
    }
    // At least 50 pixels each way must show, or the whole strip where it is smaller. A strip of
    // 800 by 28 must show its full 28 in height; with only 30 of its width on a display the window
    // moves to 100, 100 from the main display's corner.
    if (box.getHeight() < std::min(strip.getHeight(), 50) || box.getWidth() < std::min(strip.getWidth(), 50)) {
        const auto *main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto corner = main ? main->userArea.getTopLeft() : juce::Point<int>();
        placeAt(getBounds().withPosition(corner.x + 100, corner.y + 100));
    }
}

bool top_level_window::wantsMenu() const {
    return !floating_ && !plain_border_ && holder_ && holder_->userwantsmenu && !isFullScreenOrKiosk();
}

void top_level_window::updateUserWantsMenu() { updateMenuBar(); }

void top_level_window::updateMenuBar() {
    juce::MenuBarModel *wanted = wantsMenu() ? qor::app::installed_menu_model() : nullptr;
    // Many state changes call this, and an unchanged model ends it here without touching the
    // layout.
    if (wanted == menu_model_) return;
    // Measured before the bar changes, so that the content can be put back at the same screen
    // place and size afterwards.
    const auto content = contentScreenBounds();
    const bool had_content = getContentComponent() != nullptr;
    if (auto *old = dynamic_cast<qor::app::QorMenuModel *>(menu_model_)) old->detachShortcuts(this);
    menu_model_ = wanted;
    setMenuBar(wanted);
    if (auto *bar = dynamic_cast<qor::app::QorMenuModel *>(wanted)) bar->attachShortcuts(this);
    if (!had_content || isFullScreenOrKiosk()) return;
    // If a bar of 24 pushes the content from y 100 to 124 and its height from 300 to 276, the
    // window moves up by 24 and grows by 24.
    const auto now = contentScreenBounds();
    placeAt(getBounds().withY(getY() + content.getY() - now.getY())
                .withHeight(getHeight() + content.getHeight() - now.getHeight()));
}

// The close runs after the button's click has returned: closing frees the
// holder and with it this window and its button.
void top_level_window::closeButtonPressed() {
    if (!has_close_ || !holder_) return;
    // The window may be gone before the message runs; the pointer is null then and the close is
    // dropped.
    juce::Component::SafePointer<top_level_window> self(this);
    juce::MessageManager::callAsync([self] {
        if (self && self->holder_ && object_getmethod(&self->holder_->ob, S("close")))
            object_method(&self->holder_->ob, S("close"));
    });
}

// Reached both from the toolkit's focus changes and from broughtToFront, so it can run with true
// for a window that lacks the keyboard focus.
void top_level_window::activate(bool becoming_active) {
    if (!holder_) return;
    holder_->active = becoming_active ? 1 : 0;
    if (becoming_active) {
        if (object *qor = qor::app::bound_receiver()) object_attr_setobj(qor, S("activewindow"), &holder_->ob);
        if (holder_->commandtarget) object_method(holder_->commandtarget, S("activate"), static_cast<intptr_t>(-1));
        if (!floating_)
            if (object *qor = qor::app::bound_receiver()) {
                // The window that was the active non-floating one counted as
                // active until now, even with the program in the background:
                // it paints as inactive from here on.
                object *previous = object_attr_getobj(qor, S("activenonfloatingwindow"));
                object_attr_setobj(qor, S("activenonfloatingwindow"), &holder_->ob);
                // The class name is checked before the cast, because the attribute can hold any
                // object.
                if (previous && previous != &holder_->ob && object_classname(previous) == S("jwind"))
                    if (auto *before = reinterpret_cast<window_holder *>(previous)->component) before->repaint();
            }
    } else if (holder_->commandtarget) {
        object_method(holder_->commandtarget, S("activate"), static_cast<intptr_t>(0));
    }
    updateBackgroundColor();
    repaint();
}

void top_level_window::activeWindowStatusChanged() {
    juce::DocumentWindow::activeWindowStatusChanged();
    activate(isActiveWindow());
    updateTitleBarColour(getBackgroundColour());  // the active and inactive toolbar colours
}

// A window raised without the keyboard focus (the window order restacks
// windows, a patch shows one) while another of ours holds it leaves that one
// the active window: key shortcuts go to the window the keys go to, and Ctrl-W
// typed in the focused window must not close the one raised behind its back.
namespace {

bool another_window_has_focus(const top_level_window *self) {
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0, n = desktop.getNumComponents(); i < n; ++i)
        if (auto *w = dynamic_cast<top_level_window *>(desktop.getComponent(i)))
            if (w != self && w->holder() && w->isActiveWindow()) return true;
    return false;
}

}  // namespace

void top_level_window::broughtToFront() {
    juce::DocumentWindow::broughtToFront();
    object *qor = qor::app::bound_receiver();
    // A window already recorded as active is left alone, so raising it again does not repeat the
    // activation messages.
    if (!holder_ || !qor || object_attr_getobj(qor, S("activewindow")) == &holder_->ob) return;
    if (!isActiveWindow() && another_window_has_focus(this)) return;
    activate(true);
}

}  // namespace qor::desktop
