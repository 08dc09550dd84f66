/*
 * Builds the inside of a patcher window and keeps it in order: the canvas or its tabs, four
 * toolbars, sliding bars and a drawer. layout() places every part and takes its measures from
 * helpers that count only what is in sight. A bar's slide, a canvas resize or a frame resize leads
 * back to layout(). Changes of toolbar mode or drawer go through updateWindowBounds(), which
 * either grows the window around a canvas that stays put on screen or narrows the canvas within a
 * window of fixed size. changeListenerCallback() ends such a change, and a new one must first
 * finish the old through cancelCurrentWindowAnimation().
 */
#include "editor/frame/patcher_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/widgets/widget_services.h"
#include "editor/canvas/patcher_component.h"
#include "editor/frame/patcher_tabs.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "patcher/editing/patcher_tabs.h"
#include "editor/frame/extension_boxes.h"
#include "editor/frame/frame_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor_patchererrors.h"
#include "qor/qor_window_list.h"

namespace qor::editor::frame {

namespace {

symbol *fsym(const char *s) { return gensym(s); }

// A bar's view goes: the bar lets go of its component and the view closes.
void close_bar_view(object *&view, juce::Component *bar) {
    // The caller's pointer is emptied before the close message goes out, so code reached from that
    // message finds null instead of a view that is closing. The bar's children come off first
    // because the component belongs to the view, not to the bar.
    object *v = view;
    if (!v) return;
    view = nullptr;
    if (bar) bar->removeAllChildren();
    object_method(v, fsym("close"));
}

// The window animation's duration, in milliseconds.
constexpr int kWindowAnimationMs = 200;
// A drawer is never narrower than this while it stays open.
constexpr int kSmallestDrawer = 50;
// The clue bar's height.
constexpr int kClueBarHeight = 30;

// The desktop has one animator for all its components, so its change messages may be about an
// animation that has nothing to do with this frame. changeListenerCallback() checks the frame's
// own flags for that reason.
juce::ComponentAnimator &frame_animator() { return juce::Desktop::getInstance().getAnimator(); }

}  // namespace

// The search begins with the component itself, so a frame passed in is its own answer, and frames
// nested in a drawer give the innermost one. Null in gives null out.
PatcherFrameComponent *frame_of(juce::Component *c) {
    for (; c; c = c->getParentComponent())
        if (auto *f = dynamic_cast<PatcherFrameComponent *>(c)) return f;
    return nullptr;
}

// --- Bar containers -------------------------------------------------------------------------------------

namespace {

// The share of a slide's distance covered at a share of its time: the
// toolkit animator's curve for a start speed of 3 and an end speed of 0
// (quick at first, slowing to a stop).
double slide_distance(double t) {
    // The speed falls in a straight line from 2.4 to 0.8 over the first half and from 0.8 to 0
    // over the second. With these values a quarter of the time covers 0.25 * (2.4 - 0.4) = 0.5 of
    // the way, half the time covers 0.8, and the second half adds 0.5 * (0.8 - 0.4) = 0.2 to reach
    // exactly 1.
    constexpr double total = 4.0 / (3.0 + 0.0 + 2.0);
    constexpr double start = 3.0 * total, mid = total, end = 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? t * (start + t * (mid - start))
                   : 0.5 * (start + 0.5 * (mid - start)) + (t - 0.5) * (mid + (t - 0.5) * (end - mid));
}

// A slide's steps: about one a frame.
constexpr int kSlideStepMs = 15;

}  // namespace

// The container does not own the bar; the caller keeps it alive until another bar or null is set.
// Null takes a picture of the present bar first, and extent() and paint() then work from that
// picture, so the caller may destroy the bar while the container still slides out.
void PatcherFrameBarContainerComponent::setBar(juce::Component *bar) {
    if (bar_ == bar) return;
    if (bar_) {
        // The container slides out with a picture of what it showed.
        if (!bar && isVisible() && getWidth() > 0 && getHeight() > 0)
            snapshot_ = createComponentSnapshot(getLocalBounds(), true, 1.0f);
        removeChildComponent(bar_);
    }
    bar_ = bar;
    if (bar_) {
        // A real bar replaces the picture left over from an earlier hide.
        snapshot_ = {};
        addAndMakeVisible(bar_);
    }
    // During a slide the offset belongs to the timer, which works it out from from_ and to_, so it
    // is only reset while the container is at rest.
    if (!isSliding()) offset_ = shown_ ? 0 : hiddenOffset();
    resized();
}

// Starts a slide towards shown or hidden, or jumps there when ms is below 1. A call that asks for
// the state already reached does nothing, while a call during a slide turns it round from where
// the bar stands now.
void PatcherFrameBarContainerComponent::animateBar(bool show, int ms) {
    if (show == shown_ && !isSliding() && offset_ == (show ? 0 : hiddenOffset())) return;
    shown_ = show;
    from_ = offset_;
    to_ = show ? 0 : hiddenOffset();
    lastSlideMs = std::max(0, ms);
    // Besides skipping a slide of no distance, this keeps zero out of duration_, by which the
    // timer divides.
    if (ms < 1 || from_ == to_) {
        finishSlide();
        return;
    }
    // A bar shown from rest starts at its hidden offset, whatever the offset was before. When a
    // slide is already running the present offset stays the start, so the bar does not jump.
    if (show && !isSliding()) from_ = offset_ = hiddenOffset();
    start_ = juce::Time::getMillisecondCounterHiRes();
    duration_ = ms;
    setVisible(true);
    startTimer(kSlideStepMs);
}

// The picture is dropped only after a slide out has ended, since until then it is what the
// container paints and measures. The last layout lets the canvas take or give the final few
// pixels.
void PatcherFrameBarContainerComponent::finishSlide() {
    stopTimer();
    offset_ = shown_ ? 0 : hiddenOffset();
    if (!shown_) snapshot_ = {};
    setVisible(showsBar());
    frame_.layout(0);
}

// Progress comes from the clock and not from the number of ticks, so late timer calls make a slide
// coarser but not longer. A slide from -26 to 0 stands at -26 + 26 * 0.5 = -13 after a quarter of
// its time. Each step lays the frame out again, which makes the canvas move along with the bar.
void PatcherFrameBarContainerComponent::timerCallback() {
    const double t = (juce::Time::getMillisecondCounterHiRes() - start_) / duration_;
    if (t >= 1.0) {
        finishSlide();
        return;
    }
    offset_ = from_ + juce::roundToInt((to_ - from_) * slide_distance(t));
    frame_.layout(0);
}

// The thickness across the container's edge: height for top and bottom, width for the sides.
// Without a bar the picture stands in for it; it was taken at scale 1, so its pixels equal
// component units. With neither the result is 0.
int PatcherFrameBarContainerComponent::extent() const {
    const bool across = edge == Edge::top || edge == Edge::bottom;
    if (!bar_) {
        if (!snapshot_.isValid()) return 0;
        return across ? snapshot_.getHeight() : snapshot_.getWidth();
    }
    return across ? bar_->getHeight() : bar_->getWidth();
}

// The part of the bar in sight, which is what the layout charges to the canvas. A 26-pixel bar at
// offset -10 counts as 16, and an offset beyond the bar's own thickness counts as 0 instead of
// going negative.
int PatcherFrameBarContainerComponent::visibleExtent() const {
    if (!isVisible() && !isSliding()) return 0;
    return std::max(0, extent() + offset_);
}

void PatcherFrameBarContainerComponent::paint(juce::Graphics &g) {
    if (!bar_ && snapshot_.isValid()) g.drawImageAt(snapshot_, 0, 0);
}

// The bar is stretched along its edge but keeps its own thickness, because extent() reads the
// thickness back from the bar. Taking it from the container here would turn that dependency round.
void PatcherFrameBarContainerComponent::resized() {
    if (!bar_) return;
    if (edge == Edge::top || edge == Edge::bottom)
        bar_->setBounds(0, 0, getWidth(), bar_->getHeight());
    else
        bar_->setBounds(0, 0, bar_->getWidth(), getHeight());
}

// --- Plain bars, their cover and the click screen --------------------------------------------------------

BarComponent::~BarComponent() = default;

void BarComponent::paint(juce::Graphics &g) { g.fillAll(qor::app::theme_colour("browser_background")); }

// A disabled bar is dimmed and blocked by one screen laid over its children; the children
// themselves are not changed, so enabling the bar needs no record of their earlier state. A
// repeated call with the same value returns at once and does not stack a second screen.
void BarComponent::disable(bool off) {
    if (disabled_ == off) return;
    if (off) {
        screen_ = std::make_unique<BarComponentScreen>(*this);
        addAndMakeVisible(*screen_);
        screen_->toFront(false);
    } else {
        screen_.reset();
    }
    disabled_ = off;
    repaint();
}

// The screen listens to the bar it covers in order to follow its size, and the destructor must end
// that, or the bar would go on calling a deleted listener.
BarComponentScreen::BarComponentScreen(juce::Component &bar) : bar_(bar) {
    setOpaque(false);
    setBounds(bar.getLocalBounds());
    bar_.addComponentListener(this);
}

BarComponentScreen::~BarComponentScreen() { bar_.removeComponentListener(this); }

void BarComponentScreen::paint(juce::Graphics &g) {
    g.fillAll(qor::app::theme_colour("browser_background").withAlpha(0.8f));
}

void BarComponentScreen::componentMovedOrResized(juce::Component &, bool, bool resized) {
    // The screen lives in the bar's own coordinates, so a bar that only moves carries it along and
    // nothing needs to be set.
    if (resized) setBounds(bar_.getLocalBounds());
}

void PatcherFrameClickScreenComponent::mouseDown(const juce::MouseEvent &) {
    if (owner_) object_method(owner_, gensym("clickinscreen"));
}

// --- Drawer and divider ----------------------------------------------------------------------------------

DrawerComponent::DrawerComponent(PatcherFrameComponent &f) : tabs_(f) { addAndMakeVisible(tabs_); }

void DrawerComponent::paint(juce::Graphics &g) { g.fillAll(qor::app::theme_colour("toolbar_background_active")); }

juce::Rectangle<int> DrawerComponent::contentBounds() const {
    return getLocalBounds().withTrimmedTop(tabs_.heightForWidth(getWidth()));
}

// What the drawer shows fills it below the tabs: it is put in while the
// drawer opens (still narrow, or not wide at all) and follows the drawer's
// width and height.
void DrawerComponent::resized() {
    // The height of the tabs depends on the width, because they wrap onto more lines as the drawer
    // narrows. They are therefore measured first, and the content gets what remains below.
    tabs_.setBounds(0, 0, getWidth(), tabs_.heightForWidth(getWidth()));
    const juce::Rectangle<int> content = contentBounds();
    for (juce::Component *c : getChildren())
        if (c != &tabs_) c->setBounds(content);
}

// --- The drawer's tabs ------------------------------------------------------------------------------------

namespace {

constexpr int kTabPadding = 8, kTabMargin = 4;

const juce::Font &tab_font() {
    static const juce::Font font(12.0f);
    return font;
}

}  // namespace

// Reads the tab titles anew from the drawer controller. titles_, labels_ and textWidths_ are
// parallel lists: index i means the same tab in all three, so an entry without a name is left out
// of all of them. Without a controller the lists stay empty and the tabs take no height.
void DrawerTabsComponent::refresh() {
    titles_.clear();
    labels_.clear();
    textWidths_.clear();
    object *controller = frame_.view ? object_attr_getobj(frame_.view, fsym("drawercontroller")) : nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (controller && object_attr_getvalueof(controller, fsym("tabs"), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i)
            if (symbol *title = atom_getsym(av + i); title && *title->name) {
                titles_.push_back(title);
                labels_.push_back(juce::String::fromUTF8(title->name));
                textWidths_.push_back(juce::roundToInt(std::ceil(tab_font().getStringWidthFloat(labels_.back()))));
            }
    // The atom array was allocated for the caller and is freed here. The symbols kept in titles_
    // outlive it, since symbols are interned and not part of the array.
    if (av) sysmem_freeptr(av);
    shown_ = frame_.drawerOpen ? frame_.drawerTab : nullptr;
    // When the number of lines changes, the content below has to move although the drawer's own
    // size stays the same. Nothing would trigger that by itself, so the drawer's resized() is
    // called directly.
    const int height = heightForWidth(getWidth());
    place(getWidth());
    if (height != getHeight())
        if (juce::Component *drawer = getParentComponent()) drawer->resized();
    repaint();
}

// Walks the tabs from left to right, wraps them and returns the number of lines; out receives the
// rectangles when given. At width 100, text widths 30, 40 and 20 become tabs of 46, 56 and 36. The
// first ends at 50, the second would end at 106, past the limit of 96, and starts line two, and
// the third ends at exactly 96 and still fits. The result is 2.
int DrawerTabsComponent::place(int width, std::vector<juce::Rectangle<int>> *out) const {
    if (out) out->clear();
    if (titles_.empty()) return 0;
    int lines = 1, x = kTabMargin;
    for (size_t i = 0; i < titles_.size(); ++i) {
        const int w = textWidths_[i] + 2 * kTabPadding;
        // A tab that does not fit starts the next line, unless it is the
        // first of its line (then it is cut at the drawer's edge).
        if (x > kTabMargin && x + w > width - kTabMargin) {
            ++lines;
            x = kTabMargin;
        }
        if (out) out->push_back({x, (lines - 1) * kLineHeight, w, kLineHeight});
        x += w;
    }
    return lines;
}

// The additional pixel is the rule that paint() draws along the bottom edge. Without tabs there is
// neither line nor rule, and the content starts at the top of the drawer.
int DrawerTabsComponent::heightForWidth(int width) const {
    const int lines = place(width, nullptr);
    return lines ? lines * kLineHeight + 1 : 0;
}

int DrawerTabsComponent::tabAt(juce::Point<int> p) const {
    for (size_t i = 0; i < bounds_.size(); ++i)
        if (bounds_[i].contains(p)) return static_cast<int>(i);
    return -1;
}

void DrawerTabsComponent::paint(juce::Graphics &g) {
    g.fillAll(qor::app::theme_colour("toolbar_background_active"));
    g.setColour(qor::app::theme_colour("toolbar_disabled_active"));
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
    g.setFont(tab_font());
    const juce::Colour text = qor::app::theme_colour("toolbar_enabled_off");
    for (size_t i = 0; i < bounds_.size(); ++i) {
        const juce::Rectangle<int> r = bounds_[i];
        // Comparing pointers is enough here, as equal names share one symbol.
        const bool marked = titles_[i] == shown_;
        if (marked) {
            const juce::Colour on = qor::app::theme_colour("toolbar_enabled_on");
            g.setColour(qor::app::theme_colour("toolbar_searchbar_background"));
            g.fillRoundedRectangle(r.reduced(1, 2).toFloat(), 3.0f);
            g.setColour(on);
            g.fillRect(r.getX() + 3, r.getBottom() - 3, r.getWidth() - 6, 2);
        } else {
            g.setColour(text);
        }
        g.drawText(labels_[i], r, juce::Justification::centred, false);
    }
}

// A click on a tab is handed to a function looked up by name. If that function is not bound, or
// the view has no controller, the click does nothing.
void DrawerTabsComponent::mouseDown(const juce::MouseEvent &e) {
    const int index = tabAt(e.getPosition());
    if (index < 0) return;
    object *controller = frame_.view ? object_attr_getobj(frame_.view, fsym("drawercontroller")) : nullptr;
    using clicked_fn = void (*)(object *, symbol *);
    auto clicked = qor::kernel::bound_function<clicked_fn>("drawercontroller_clicked");
    if (!controller || !clicked) return;
    // The tab's view may close the window (an associated object's answer).
    juce::Component::SafePointer<DrawerTabsComponent> self(this);
    clicked(controller, titles_[static_cast<size_t>(index)]);
    // The call may have deleted these tabs along with the window, so no member, not even frame_,
    // may be touched before this test.
    if (!self) return;
    // The controller may have switched views or refused, so the mark is read back from the frame
    // and not assumed to follow the click.
    refresh();
    // The sidebar buttons' ticks follow the shown tab.
    if (frame_.view && zgetfn(frame_.view, fsym("commandupdate"))) object_method(frame_.view, fsym("commandupdate"));
}

void DividerComponent::paint(juce::Graphics &g) { g.fillAll(qor::app::theme_colour("toolbar_disabled_active")); }

// The drag is measured from the width at the press, and the whole rectangle is kept so that
// dividerBarDragStop() can restore it if the drawer is dragged shut.
void DividerComponent::mouseDown(const juce::MouseEvent &) {
    if (!frame_.drawer) return;
    start_ = frame_.drawer->getBounds();
    startWidth_ = frame_.drawer->getWidth();
    frame_.dividerBarDragStart(this);
}

void DividerComponent::mouseDrag(const juce::MouseEvent &e) {
    if (!frame_.drawer) return;
    // The drawer lies to the right of the divider, so moving left widens it: from 200 pixels, a
    // drag 30 to the left, a distance of -30, gives 230.
    frame_.dividerBarDragged(this, startWidth_ - e.getDistanceFromDragStartX(), frame_.drawer->getHeight());
}

void DividerComponent::mouseUp(const juce::MouseEvent &) { frame_.dividerBarDragStop(this, start_); }

// --- Focus container -----------------------------------------------------------------------------------

PatcherFrameComponentFocusContainer::PatcherFrameComponentFocusContainer(PatcherFrameComponent &f) : frame_(f) {
    // Clicks pass through the container's empty parts to what lies behind, while its children
    // still receive theirs.
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherFrameComponentFocusContainer::~PatcherFrameComponentFocusContainer() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

// Remembers which component inside the frame had the keyboard last, so that focusGained() can give
// it back. When focus goes elsewhere the memory is kept, unless bit 0x08 of the target flags is
// set.
void PatcherFrameComponentFocusContainer::globalFocusChanged(juce::Component *focused) {
    if (focused && isParentOf(focused))
        last_ = focused;
    else if (qor_target_flags_get() & 0x08)
        last_ = nullptr;
}

// The container does not want the keyboard for itself and passes it on. The remembered component
// comes first; the active view's canvas is asked only when none is remembered or the remembered
// one has since been deleted.
void PatcherFrameComponentFocusContainer::focusGained(FocusChangeType) {
    if (juce::Component *c = last_.getComponent()) {
        if (c->isShowing()) c->grabKeyboardFocus();
        return;
    }
    juce::Component *canvas = nullptr;
    object *v = frame_.getActivePatcherview();
    if (v) object_method(v, fsym("patchercomponent"), &canvas);
    if (canvas && canvas->isShowing()) canvas->grabKeyboardFocus();
}

// Also called when focus leaves a child, hence the test that the focused component is still within
// this container. The view is activated only if it is not active already, so moving between
// children does not repeat the message.
void PatcherFrameComponentFocusContainer::focusOfChildComponentChanged(FocusChangeType) {
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    if (!focused || (focused != this && !isParentOf(focused))) return;
    object *v = frame_.getActivePatcherview();
    if (v && object_attr_getlong(v, fsym("active")) == 0) object_method(v, fsym("activate"), reinterpret_cast<void *>(1));
}

// --- Construction --------------------------------------------------------------------------------------

PatcherFrameComponent::PatcherFrameComponent(object *v) : view(v) {
    setWantsKeyboardFocus(false);
    focusContainer = std::make_unique<PatcherFrameComponentFocusContainer>(*this);
    addAndMakeVisible(*focusContainer);

    juce::Component *c = nullptr;
    if (view) object_method(view, fsym("patchercomponent"), &c);
    canvas = c;
    // The canvas's bounds are read before it gets its new parent, because the frame's own size is
    // worked out from them at the end of the constructor.
    const juce::Rectangle<int> canvasBounds = c ? c->getBounds() : juce::Rectangle<int>();
    if (c) focusContainer->addAndMakeVisible(c);

    // The toolbars do not exist yet, so the mode is only recorded: without animation the call
    // starts no change of the window. The toolbars built next then find the mode already set.
    setToolbarMode(view && object_attr_getlong(view, fsym("toolbarvisible")) ? dynamic : hidden, false);

    bottomToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::bottom);
    topToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::top);
    leftToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::left);
    rightToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::right);
    // The toolbars go in hidden and are shown further down only if they have items. An empty one
    // stays invisible and so counts as having no thickness.
    for (int p = 0; p < 4; ++p) focusContainer->addChildComponent(*toolbar(p));

    using Edge = PatcherFrameBarContainerComponent::Edge;
    browserContainer = std::make_unique<PatcherFrameBarContainerComponent>(*this, Edge::left);
    rightBarContainer = std::make_unique<PatcherFrameBarContainerComponent>(*this, Edge::right);
    formatPaletteContainer = std::make_unique<PatcherFrameBarContainerComponent>(*this, Edge::top);
    findContainer = std::make_unique<PatcherFrameBarContainerComponent>(*this, Edge::top);
    messageContainer = std::make_unique<PatcherFrameBarContainerComponent>(*this, Edge::top);
    // The message bar lives in its container from the start, unlike the find, format, transport
    // and clue bars, which are put in when first shown. Its container stays hidden until an error
    // arrives.
    messageBar = std::make_unique<MessageBarComponent>();
    messageBar->addListener(this);
    messageContainer->setBar(messageBar.get());
    transportContainer = std::make_unique<PatcherFrameBarContainerComponent>(*this, Edge::top);
    clueContainer = std::make_unique<PatcherFrameBarContainerComponent>(*this, Edge::bottom);

    for (int p = 0; p < 4; ++p)
        if (toolbar(p)->hasItems()) toolbar(p)->setVisible(true);

    for (auto *b : {transportContainer.get(), messageContainer.get(), findContainer.get(), formatPaletteContainer.get(),
                    clueContainer.get(), rightBarContainer.get(), browserContainer.get()})
        focusContainer->addChildComponent(b);

    // Sliding bars pass under the toolbars.
    topToolbar->toBehind(bottomToolbar.get());
    leftToolbar->toBehind(topToolbar.get());
    rightToolbar->toBehind(topToolbar.get());
    // Each call puts a container directly behind the right toolbar and thus in front of those
    // placed before it. The transport bar ends up furthest back, then message, find and format, so
    // a top bar slides out from beneath the one stacked above it.
    for (auto *b : {transportContainer.get(), messageContainer.get(), findContainer.get(), formatPaletteContainer.get(),
                    rightBarContainer.get()})
        b->toBehind(rightToolbar.get());
    browserContainer->toBehind(leftToolbar.get());
    clueContainer->toBehind(rightToolbar.get());

    bottomToolbar->addProgressBar();
    infoStrip = std::make_unique<PatcherFrameInfoComponent>(*this);
    infoStrip->setParent(this, true);
    if (c) c->addComponentListener(this);
    // This listener is how the frame learns that a window or canvas animation has ended; without
    // it the animating flags would stay set and the layout would go on measuring for a change in
    // progress.
    frame_animator().addChangeListener(this);

    // The frame takes the canvas's place: the canvas keeps its bounds and the
    // frame grows around it.
    if (c) {
        // setBounds() reaches layout() through resized() only if the size really changes, so
        // layout() is also called directly.
        setBounds(getBoundsForPatcherComponentBounds(canvasBounds));
        layout(0);
    }
}

// The frame stops listening to the animator before it cancels animations, so none of them is
// treated as a finished change during the teardown. Animations are cancelled without a jump to
// their end position. Views and components that belong to others are closed or taken out, while
// what the frame owns is destroyed, the focus container last because it is the parent of the
// toolbars and bars.
PatcherFrameComponent::~PatcherFrameComponent() {
    frame_animator().removeChangeListener(this);
    // The browsers go first: the bar's holder sits in the bar.
    if (object *controller = browserController) {
        browserController = nullptr;
        object_free(controller);
    }
    if (browserContainer) {
        frame_animator().cancelAnimation(browserContainer.get(), false);
        // The container only refers to the bar, so it must let go before the bar is destroyed.
        browserContainer->setBar(nullptr);
    }
    browserBar.reset();
    if (tabs) {
        frame_animator().cancelAnimation(tabs.get(), false);
        tabs->removeComponentListener(this);
        tabs.reset();
    }
    if (juce::Component *top = animatedTop()) frame_animator().cancelAnimation(top, false);
    // The canvas belongs to the view and may already be gone, which the pointer reports as null.
    // It is only taken out of the frame, and only if the focus container is still its parent;
    // while tabs exist it may be a page of theirs.
    if (juce::Component *c = canvas.getComponent()) {
        frame_animator().cancelAnimation(c, false);
        c->removeComponentListener(this);
        if (c->getParentComponent() == focusContainer.get()) focusContainer->removeChildComponent(c);
    }
    saveByName.reset();
    infoStrip.reset();
    clickScreen.reset();
    if (clueContainer) clueContainer->setBar(nullptr);
    clueBar.reset();
    browserDivider.reset();
    rightBarContainer.reset();
    clueContainer.reset();
    browserContainer.reset();
    if (object *v = transportView) {
        transportView = nullptr;
        object_method(v, fsym("close"));
    }
    transportContainer.reset();
    transportBar.reset();
    if (juce::Component *c = drawerContent.getComponent(); c && drawer) drawer->removeChildComponent(c);
    messageContainer.reset();
    messageBar.reset();
    findContainer.reset();
    findBar.reset();
    close_bar_view(formatPaletteView, formatPaletteBar.get());
    formatPaletteContainer.reset();
    formatPaletteBar.reset();
    drawer.reset();
    drawerDivider.reset();
    rightToolbar.reset();
    leftToolbar.reset();
    topToolbar.reset();
    bottomToolbar.reset();
    focusContainer.reset();
}

// The numbers used by the loops over toolbars: 0 bottom, 1 top, 2 left, 3 right. Any other number
// gives null, and so does a toolbar not yet built.
PatcherToolbarComponent *PatcherFrameComponent::toolbar(int position) const {
    switch (position) {
        case 0: return bottomToolbar.get();
        case 1: return topToolbar.get();
        case 2: return leftToolbar.get();
        case 3: return rightToolbar.get();
        default: return nullptr;
    }
}

// The component that fills the middle: the tabs while there are any, otherwise the canvas. Layout,
// listeners and animations use this and not the canvas itself. It is null once the canvas has been
// deleted, and callers have to test for that.
juce::Component *PatcherFrameComponent::centre() const {
    if (tabs) return tabs.get();
    return canvas.getComponent();
}

// With tabs this is the view of the current tab, otherwise the frame's own. The frame's own view
// is also the answer when the tabs have no current view.
object *PatcherFrameComponent::getActivePatcherview() const {
    if (tabs)
        if (object *v = tabs->currentTabView()) return v;
    return view;
}

// --- Tabs ----------------------------------------------------------------------------------------------

void PatcherFrameComponent::updateTabs() {
    object *patcher = view ? object_attr_getobj(view, fsym("patcher")) : nullptr;
    if (!patcher) return;
    t_linklist *list = jpatcher_get_tablist(patcher);
    const long n = list ? static_cast<long>(linklist_getsize(list)) : 0;
    if (n <= 0) {
        if (tabs) removeTabs();
        return;
    }
    if (!tabs) {
        juce::Component *c = canvas.getComponent();
        tabs = std::make_unique<PatcherTabbedComponent>(view);
        tabs->setTabBarDepth(26);
        // A new tab component starts with its tabs at the top and a depth of 26, which orientation
        // 0 stands for. Recording it makes reorientTabs() act only if the patcher asks for tabs at
        // the left.
        tabOrientation = 0;
        reorientTabs();
        // The tab component takes the canvas's place in the stacking order;
        // the canvas shows again only as the page of the root patcher's tab.
        int index = -1;
        if (c) {
            // The index is read before the canvas is taken out, as it is lost afterwards. The
            // listener goes too: from here on the frame follows the size of the tabs, not of the
            // canvas.
            index = focusContainer->getIndexOfChildComponent(c);
            tabs->setBounds(c->getBounds());
            c->removeComponentListener(this);
            frame_animator().cancelAnimation(c, false);
            focusContainer->removeChildComponent(c);
        }
        focusContainer->addAndMakeVisible(*tabs, index);
        tabs->addComponentListener(this);
        resized();
    }
    tabs->updateTabs();
}

// Must only be called while tabs exist. The member is emptied first, so that centre() already
// answers with the canvas while the old tabs are being taken apart.
void PatcherFrameComponent::removeTabs() {
    std::unique_ptr<PatcherTabbedComponent> gone = std::move(tabs);
    frame_animator().cancelAnimation(gone.get(), false);
    // The pages are removed before the tab component goes, because the canvas may be one of them
    // and has to be free for its old place in the focus container.
    gone->clearTabs();
    const int index = focusContainer->getIndexOfChildComponent(gone.get());
    const juce::Rectangle<int> place = gone->getBounds();
    focusContainer->removeChildComponent(gone.get());
    if (juce::Component *c = canvas.getComponent()) {
        c->setBounds(place);
        focusContainer->addChildComponent(c, index);
        c->setVisible(true);
        c->addComponentListener(this);
    }
    gone->removeComponentListener(this);
    gone.reset();
    resized();
}

void PatcherFrameComponent::reorientTabs() {
    object *v = tabs ? tabs->view : view;
    object *patcher = v ? object_attr_getobj(v, fsym("patcher")) : nullptr;
    const char orientation = patcher ? static_cast<char>(object_attr_getlong(patcher, fsym("taborientation"))) : 0;
    // Nothing is touched when the orientation is unchanged. Otherwise side and depth change
    // together, since tabs at the left need 150 pixels for their names and tabs at the top only 26
    // for their height.
    if (orientation == tabOrientation) return;
    tabOrientation = orientation;
    if (!tabs) return;
    if (orientation) {
        tabs->setOrientation(juce::TabbedButtonBar::TabsAtLeft);
        tabs->setTabBarDepth(150);
    } else {
        tabs->setOrientation(juce::TabbedButtonBar::TabsAtTop);
        tabs->setTabBarDepth(26);
    }
}

// --- Message bar --------------------------------------------------------------------------------------

namespace {

object *frame_view_patcher(object *v) { return v ? object_attr_getobj(v, fsym("patcher")) : nullptr; }

juce::String text_of(symbol *s) { return s ? juce::String::fromUTF8(s->name) : juce::String(); }

}  // namespace

// Reads the patcher's first error and shows or hides the message bar to match. The pointers start
// as null, so a patcher without an error yields empty texts, and setMessage() then answers that
// the bar is to be hidden.
void PatcherFrameComponent::updateObtrusiveErrors() {
    object *patcher = frame_view_patcher(view);
    if (!patcher || !messageBar) return;
    object *x = nullptr;
    symbol *message = nullptr, *linktext = nullptr, *hyperlink = nullptr, *key = nullptr;
    jpatcher_get_obtrusiveerror(patcher, 0, &x, &message, nullptr, nullptr, &linktext, &hyperlink, &key);
    symbol *classname = x ? object_classname(x) : nullptr;
    const bool hide = messageBar->setMessage(text_of(classname), text_of(message), text_of(linktext),
                                             text_of(hyperlink), key, {});
    messageBar->setVisible(true);
    // showsBar() equal to hide means that the present state is the opposite of the wanted one, and
    // only then does a slide start. A new text in a bar already shown just replaces the old one.
    if (messageBar->getHeight() > 0 && messageContainer->showsBar() == hide)
        setBarVisible(messageContainer.get(), messageBar.get(), !hide, barSlideMs);
    layout(0);
}

void PatcherFrameComponent::messageBarClicked(MessageBarComponent *) {
    object *patcher = frame_view_patcher(view);
    object *x = nullptr;
    if (!patcher || jpatcher_get_obtrusiveerror(patcher, 0, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
        !x)
        return;
    object *home = nullptr;
    // The object's own patcher is looked up because the error may come from a subpatcher. If it is
    // the patcher shown here, this view is used; otherwise the object is revealed first and marked
    // in the view that call returns.
    if (object_obex_lookup(x, fsym("#P"), &home) != 0 || !home) return;
    object *shown = home == patcher ? view : frame_calls().reveal(x, (qor_target_flags_get() & 0x08) ? 0 : 1);
    if (!shown) return;
    atom a;
    atom_setobj(&a, x);
    // object_method() passes its arguments as pointer-sized values, which is why the plain 1s are
    // cast.
    object_method(shown, fsym("tinge"), reinterpret_cast<void *>(1), &a, nullptr, reinterpret_cast<void *>(1),
                  reinterpret_cast<void *>(1), nullptr);
}

void PatcherFrameComponent::messageBarClearButtonClicked(MessageBarComponent *) {
    if (object *patcher = frame_view_patcher(view)) jpatcher_clear_obtrusiveerror(patcher, 0);
}

void PatcherFrameComponent::messageBarLinkButtonClicked(MessageBarComponent *, juce::Button *button) {
    auto *link = dynamic_cast<juce::HyperlinkButton *>(button);
    object *patcher = frame_view_patcher(view);
    if (!link || !patcher) return;
    // The address is kept in a local so that the raw UTF-8 pointer stays valid during the call.
    // toString(false) leaves the query parameters out.
    const juce::String url = link->getURL().toString(false);
    jpatcher_obtrusiveerror_linkclicked(patcher, link->getButtonText().toRawUTF8(), url.toRawUTF8());
}

// --- Extensions in the drawer and the transport bar -----------------------------------------------------

void PatcherFrameComponent::showPatcherViewInDrawer(object *shownView, symbol *tab) {
    juce::Component *c = nullptr;
    if (shownView) object_method(shownView, fsym("getcomponent"), &c);
    // The drawer controller knows the tab and the width (the view's own, or
    // the one all windows share).
    object *controller = view ? object_attr_getobj(view, fsym("drawercontroller")) : nullptr;
    // A caller that names no tab gets the controller's active one. The width likewise comes from
    // the controller if there is one and from the view otherwise, matching where
    // dividerBarDragStop() stores it.
    if (!tab && controller) tab = object_attr_getsym(controller, fsym("activeviewname"));
    object *widthOwner = controller ? controller : view;
    const t_atom_long asked = widthOwner ? object_attr_getlong(widthOwner, fsym("drawerwidth")) : 0;
    // The attribute is wider than an int; clamping first prevents a huge value from wrapping round
    // to an unrelated or negative width.
    const int width = static_cast<int>(std::clamp<t_atom_long>(asked, INT_MIN, INT_MAX));
    openDrawer(width);
    // A frame in a drawer shows none; nor does a drawer show what holds it.
    if (!drawer || (c && c->isParentOf(this))) return;
    // Content already in the drawer is not taken out and put back, so showing the same view twice
    // does not disturb it.
    if (juce::Component *old = drawerContent.getComponent(); old && old != c) drawer->removeChildComponent(old);
    drawerContent = c;
    drawerTab = tab;
    // The tabs are refreshed before the content is placed, because their number of lines decides
    // where contentBounds() begins.
    drawer->getTabs().refresh();
    if (c) {
        drawer->addAndMakeVisible(c);
        c->setBounds(drawer->contentBounds());
    }
}

// With a tab given, the drawer closes only if that tab is the one shown, so a view that is not in
// front cannot close another's drawer. Null closes whatever is shown.
void PatcherFrameComponent::closePatcherDrawer(symbol *tab) {
    if (!drawer || !drawerOpen || (tab && tab != drawerTab)) return;
    if (juce::Component *c = drawerContent.getComponent()) drawer->removeChildComponent(c);
    drawerContent = nullptr;
    drawerTab = nullptr;
    // A running change is finished before the new one is described: the callback clears
    // changingComponent and hides the drawer if drawerOpen is already false, so both are set only
    // afterwards.
    cancelCurrentWindowAnimation();
    drawerOpen = false;
    changingComponent = drawer.get();
    updateWindowBounds();
}

// The bar follows the frame's width; the palette lays its controls out again
// whenever its view changes size.
class FormatPaletteBar final : public juce::Component {
public:
    void resized() override {
        for (juce::Component *c : getChildren()) c->setBounds(getLocalBounds());
    }
};

void PatcherFrameComponent::setFormatPaletteVisible(bool show) {
    // A palette already shown is left alone only if it has its view. When the view could not be
    // made earlier, a second call tries again.
    if (show == formatPaletteShown() && (!show || formatPaletteView)) return;
    if (show) {
        // The palette is made by the colour tools, bound at their start-up.
        using make_fn = object *(*)(object *);
        if (!formatPaletteView)
            if (auto make = qor::kernel::bound_function<make_fn>("formatpalette_createview")) formatPaletteView = make(view);
        juce::Component *c = nullptr;
        if (formatPaletteView) object_method(formatPaletteView, fsym("getcomponent"), &c);
        if (!formatPaletteBar) formatPaletteBar = std::make_unique<FormatPaletteBar>();
        formatPaletteBar->setSize(getWidth(), 30);
        if (c) formatPaletteBar->addAndMakeVisible(c);
        // setSize() lays out nothing when the size is the same as last time, and a child just
        // added would then keep its old bounds, so resized() is called directly.
        formatPaletteBar->resized();
        setBarVisible(formatPaletteContainer.get(), formatPaletteBar.get(), true, barSlideMs);
    } else {
        // The bar slides out as a picture of itself.
        formatPaletteContainer->setBar(nullptr);
        setBarVisible(formatPaletteContainer.get(), nullptr, false, barSlideMs);
        // The view closes last, after the container has taken its picture. The bar itself is kept
        // and gets a new view the next time.
        close_bar_view(formatPaletteView, formatPaletteBar.get());
    }
}

void PatcherFrameComponent::setTransportBarVisible(bool show) {
    if (show == transportBarShown()) return;
    if (show) {
        if (!transportView) transportView = topbarextension_createview(view);
        juce::Component *c = nullptr;
        if (transportView) object_method(transportView, fsym("getcomponent"), &c);
        if (!transportBar) transportBar = std::make_unique<juce::Component>();
        // The bar's patcher asks for its height; the bar is never taller than
        // the window it slides into (its picture is taken as it slides).
        const int asked = c && c->getHeight() > 0 ? c->getHeight() : 26;
        // In a window 60 high, a patcher asking for 80 gets 60. In one only 10 high it gets 26, as
        // the limit never falls below that height.
        transportBar->setSize(getWidth(), std::min(asked, std::max(getHeight(), 26)));
        if (c) {
            transportBar->addAndMakeVisible(c);
            // The component is at least as wide as the bar but keeps a larger width of its own;
            // the part beyond the bar's edge is then cut off.
            c->setBounds(0, 0, std::max(c->getWidth(), transportBar->getWidth()), transportBar->getHeight());
        }
        setBarVisible(transportContainer.get(), transportBar.get(), true, barSlideMs);
    } else {
        // The bar slides out as a picture of itself.
        transportContainer->setBar(nullptr);
        setBarVisible(transportContainer.get(), nullptr, false, barSlideMs);
        close_bar_view(transportView, transportBar.get());
    }
}

// --- Modes ---------------------------------------------------------------------------------------------

void PatcherFrameComponent::setToolbarMode(int mode, bool animate) {
    // The old change is finished while toolbarMode still has its old value, so that its last
    // layout measures with the mode it was started for.
    cancelCurrentWindowAnimation();
    if (mode == dynamic) {
        symbol *id = view ? object_attr_getsym(view, fsym("toolbarid")) : nullptr;
        // Toolbars that come and go are only for views with one of these two toolbar ids; for any
        // other view the request becomes fixed.
        if (id != fsym("patchereditor") && id != fsym("tarveditor9")) mode = fixed;
    }
    toolbarMode = std::clamp(mode, 0, 2);
    // A full-screen window cannot grow around the canvas, so the new mode is simply laid out
    // within the present size.
    if (auto *peer = getPeer(); peer && peer->isFullScreen()) {
        layout(0);
        return;
    }
    // Without animation only the mode is stored, and the caller has to see to the layout.
    if (animate) {
        toolbarModeChanging = true;
        updateWindowBounds();
    }
}

// --- Measures -----------------------------------------------------------------------------------------

int PatcherFrameComponent::toolbarThickness(const PatcherToolbarComponent *t, bool horizontal) const {
    // Only a toolbar lying in the asked direction counts: a left toolbar, which is vertical, gives
    // 0 when horizontal thickness is wanted.
    if (!t || !t->isVisible() || t->isVertical() == horizontal) return 0;
    const int full = horizontal ? t->getHeight() : t->getWidth();
    // While the window changes size for a toolbar, that toolbar counts in full whatever the mode
    // says, so that there is room for it as the window edge moves. At rest, fixed toolbars count,
    // hidden ones do not, and dynamic ones do only while pinned.
    if (windowAnimating && (toolbarModeChanging || changingComponent == t)) return full;
    switch (toolbarMode) {
        case hidden: return 0;
        case fixed: return full;
        default: return t->pinned ? full : 0;
    }
}

int PatcherFrameComponent::getHeightOfTopBarsThatCurrentlyConsumePatcherSpace() const {
    // A bar counts by the part of it in sight, so that the canvas follows a
    // sliding bar step by step.
    const bool overCanvas = topToolbar && toolbarMode != hidden && !topToolbar->pinned;
    // Under a top toolbar that is not pinned, the find and format bars float over the canvas and
    // cost it no height; the message and transport bars push it down in either case. A full
    // message bar of 26 and a 30-pixel find bar at offset -10 add up to 46.
    int h = 0;
    if (findContainer && !overCanvas) h += findContainer->visibleExtent();
    if (messageContainer) h += messageContainer->visibleExtent();
    if (formatPaletteContainer && !overCanvas) h += formatPaletteContainer->visibleExtent();
    if (transportContainer) h += transportContainer->visibleExtent();
    return h;
}

int PatcherFrameComponent::getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace() const {
    if (!browserContainer || !browserContainer->showsBar()) return 0;
    // Only the part of the browser within the frame and not covered by the left toolbar counts.
    // With the container from 0 to 300 and the toolbar from 0 to 40, the remaining part is 40 to
    // 300, thus 260, plus the divider's width.
    juce::Rectangle<int> b = browserContainer->getBounds().getIntersection(getLocalBounds());
    if (leftToolbar) {
        const auto l = leftToolbar->getBounds();
        // What remains of the container once the toolbar is taken away.
        if (l.getRight() > b.getX() && l.getX() <= b.getX()) b.setLeft(std::min(l.getRight(), b.getRight()));
    }
    int w = std::max(0, b.getWidth());
    if (browserDivider) w += browserDivider->getWidth();
    return w;
}

juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherAndVisibleBars() const {
    juce::Component *u = centre();
    if (!u) return {};
    // Works outwards from the middle component's present bounds and adds what surrounds it on each
    // side. The drawer and its divider are left out, unlike in canvasInsets().
    const juce::Rectangle<int> b = u->getBounds();
    const int left = b.getX() - toolbarThickness(leftToolbar.get(), false) -
                     getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace();
    const int right = b.getRight() + (rightBarContainer->showsBar() ? rightBarContainer->getWidth() : 0) +
                      toolbarThickness(rightToolbar.get(), false);
    const int top = b.getY() - toolbarThickness(topToolbar.get(), true) -
                    getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
    const int bottom = b.getBottom() + clueContainer->visibleExtent() +
                       toolbarThickness(bottomToolbar.get(), true);
    return {std::min(left, right), std::min(top, bottom), std::max(0, right - left), std::max(0, bottom - top)};
}

// The one place that sums up what lies between the frame's edges and the middle component. Both
// conversions between frame and canvas bounds rest on it, so anything new that takes up room has
// to be counted here and in layout() alike.
juce::BorderSize<int> PatcherFrameComponent::canvasInsets() const {
    const int left = toolbarThickness(leftToolbar.get(), false) + getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace();
    int right = (rightBarContainer && rightBarContainer->showsBar() ? rightBarContainer->getWidth() : 0) +
                toolbarThickness(rightToolbar.get(), false);
    const int top = toolbarThickness(topToolbar.get(), true) + getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
    const int bottom = (clueContainer ? clueContainer->visibleExtent() : 0) + toolbarThickness(bottomToolbar.get(), true);
    if (drawerOpen) {
        if (drawerDivider && drawerDivider->isVisible()) right += drawerDivider->getWidth();
        if (drawer && drawer->isVisible()) right += drawer->getWidth();
    }
    return {top, left, bottom, right};
}

juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherComponentBounds(juce::Rectangle<int> r) const {
    return canvasInsets().addedTo(r);
}

juce::Rectangle<int> PatcherFrameComponent::getPatcherComponentBoundsForPatcherFrameComponentBounds(
    juce::Rectangle<int> r) const {
    const juce::BorderSize<int> b = canvasInsets();
    // The opposite of getBoundsForPatcherComponentBounds(), except for a frame smaller than its
    // insets: the size then stops at 0, and converting back gives a larger frame than before.
    return {r.getX() + b.getLeft(), r.getY() + b.getTop(), std::max(0, r.getWidth() - b.getLeftAndRight()),
            std::max(0, r.getHeight() - b.getTopAndBottom())};
}

// --- Layout --------------------------------------------------------------------------------------------

bool PatcherFrameComponent::userResizingWithCommand() const {
    // The toolkit reports no window-manager resize on this platform: a
    // resize with the mouse held counts as the user's.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    return mods.isAnyMouseButtonDown() && mods.isCommandDown();
}

// d is a new width for the drawer, and 0 means that it keeps the one it has. All sizes are worked
// out first, then the middle component is placed, and the drawer, toolbars and bars are arranged
// around it. Without a middle component nothing is done.
void PatcherFrameComponent::layout(int d) {
    juce::Component *u = centre();
    if (!u) return;
    int topH = toolbarThickness(topToolbar.get(), true);
    int bottomH = toolbarThickness(bottomToolbar.get(), true);
    int leftW = toolbarThickness(leftToolbar.get(), false);
    int rightW = toolbarThickness(rightToolbar.get(), false);
    const int barsTop = getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
    const int barsLeft = getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace();
    const int rightBar = rightBarContainer->showsBar() ? rightBarContainer->getWidth() : 0;
    const int clueH = clueContainer->visibleExtent();
    const int dividerW = drawerDivider ? drawerDivider->getWidth() : 0;

    // v is the width of the middle component together with the browser and right bar beside it,
    // but without toolbars or drawer. It starts from the present size, which is what remains in
    // force while the window is animated.
    int v = u->getWidth() + barsLeft + rightBar;
    if (drawer) {
        if (d != 0)
            drawer->setSize(d, drawer->getHeight());
        else
            d = drawer->getWidth();
    }
    focusContainer->setBounds(getLocalBounds());

    // In kiosk mode, whether the frame or something around it is the kiosk component, toolbars
    // count as nothing and the drawer is hidden. drawerOpen is not changed, so the drawer comes
    // back when kiosk mode ends.
    auto *kiosk = juce::Desktop::getInstance().getKioskModeComponent();
    const bool k = kiosk && (kiosk == this || kiosk->isParentOf(this));
    if (k != kioskShown) {
        if (drawerDivider) drawerDivider->setVisible(!k && drawerOpen);
        if (drawer) drawer->setVisible(!k && drawerOpen);
        kioskShown = k;
    }
    if (k) topH = bottomH = leftW = rightW = 0;
    const bool open = drawerOpen && !k && drawer;

    const int W = getWidth(), H = getHeight();
    int uh = u->getHeight();
    // While the window animates, the canvas keeps its size and the changing toolbar gets whatever
    // the window has gained so far. At a window width of 900, with a divider of 3, a canvas of
    // 600, a drawer of 250 and no right toolbar, the left toolbar gets 47.
    if (windowAnimating) {
        if (open) {
            if (changingComponent == leftToolbar.get())
                leftW = W - (dividerW + v + d + rightW);
            else if (changingComponent == rightToolbar.get())
                rightW = W - (dividerW + v + d + leftW);
            else if (toolbarModeChanging)
                leftW = rightW = (W - (dividerW + v + d)) / 2;
        }
    } else {
        // Normally the drawer keeps its width and the canvas takes the rest. The roles are swapped
        // while the canvas width is animated and while the user resizes with the command key held;
        // then the canvas keeps its width and the drawer gets what is left.
        bool drawerLed = canvasAnimating || (open && userResizingWithCommand());
        if (drawerLed) {
            const int d2 = W - (v + dividerW + rightW + leftW);
            // A drawer shrinking below 50 pixels in a user's resize stops there, and the canvas
            // gives up the width instead. The limit does not apply to an animation, which has to
            // pass through small widths when the drawer opens or closes.
            if (!canvasAnimating && d2 < kSmallestDrawer && d2 < drawer->getWidth()) {
                drawerLed = false;
                d = drawer->getWidth();
            } else {
                d = d2;
            }
        }
        if (!drawerLed) {
            // In a frame 1000 wide without toolbars, a drawer of 250 and a divider of 3 leave 747
            // for the canvas and its side bars.
            v = W - rightW - leftW;
            if (open) v -= d + dividerW;
        }
        uh = H - (clueH + barsTop + bottomH + topH);
    }

    const juce::Rectangle<int> ub(leftW + barsLeft, topH + barsTop, std::max(0, v - barsLeft - rightBar),
                                  std::max(0, uh));
    // The canvas's own listener would lay out again: this is that layout.
    u->removeComponentListener(this);
    u->setBounds(ub);
    u->addComponentListener(this);

    // The window may move while it animates, but the canvas should stay still on screen, so the
    // container is shifted by the opposite of the drift. If the canvas stands at 90 instead of
    // 100, dx is -10 and the container moves 10 to the right. A drawer change does without this.
    if (windowAnimating && changingComponent != drawer.get()) {
        const juce::Rectangle<int> s = u->getScreenBounds();
        const int dx = s.getX() - canvasScreenBounds.getX(), dy = s.getY() - canvasScreenBounds.getY();
        focusContainer->setBounds(-dx, -dy, getWidth() + dx, getHeight() + dy);
    }

    if (drawerDivider) drawerDivider->setBounds(leftW + rightW + v, 0, dividerW, H);
    if (drawer) {
        drawer->setBounds(leftW + rightW + dividerW + v, 0, std::max(0, d), H);
        // The width the user sets this way is remembered at once for the next opening, in the
        // drawer and in the controller, or in the view if there is no controller.
        if (open && userResizingWithCommand()) {
            drawer->rememberedWidth = drawer->getWidth();
            object *controller = view ? object_attr_getobj(view, fsym("drawercontroller")) : nullptr;
            if (controller) object_attr_setlong(controller, fsym("drawerwidth"), drawer->getWidth());
            else if (view) object_attr_setlong(view, fsym("drawerwidth"), drawer->getWidth());
        }
    }

    const auto fc = focusContainer->getBounds();
    const int xShift = (changingComponent == leftToolbar.get() || changingComponent == drawer.get()) ? -fc.getX() : 0;
    const int spanW = leftW + barsLeft + ub.getWidth() + rightBar + rightW;
    // Tells whether a toolbar is to be placed here: one that is pinned, or one that is not out.
    // Its own animation is cancelled first, or it would move the toolbar away again. An unpinned
    // toolbar that is out gets its place at the end of the method.
    auto place = [this](PatcherToolbarComponent *t) {
        if (!t || !(t->pinned || !t->shown)) return false;
        frame_animator().cancelAnimation(t, false);
        return true;
    };
    // A pinned toolbar whose appearance is changing the window is placed from the outer edge; the
    // others lie directly against the canvas and its bars.
    auto changing = [this](PatcherToolbarComponent *t) { return changingComponent == t && t->pinned; };
    if (auto *t = bottomToolbar.get(); place(t))
        t->setBounds(xShift, changing(t) ? fc.getY() + fc.getHeight() - t->getHeight() : ub.getY() + clueH + ub.getHeight(),
                     spanW, t->getHeight());
    if (auto *t = rightToolbar.get(); place(t))
        t->setBounds(changing(t) ? fc.getX() + fc.getWidth() - t->getWidth() : ub.getRight() + rightBar,
                     ub.getY() - barsTop, t->getWidth(), barsTop + ub.getHeight() + clueH);
    if (auto *t = topToolbar.get(); place(t))
        t->setBounds(xShift, changing(t) ? -fc.getY() : ub.getY() - barsTop - t->getHeight(), spanW, t->getHeight());
    if (auto *t = leftToolbar.get(); place(t))
        t->setBounds(changing(t) ? -fc.getX() : ub.getX() - barsLeft - t->getWidth(), ub.getY() - barsTop,
                     t->getWidth(), barsTop + ub.getHeight() + clueH);

    // The bars: the top ones stacked below the top toolbar, the side ones
    // between the toolbars, the clue bar above the bottom toolbar.
    // A sliding bar lies partly behind the toolbar or the bar above it.
    int y = ub.getY() - barsTop;
    for (auto *b : {formatPaletteContainer.get(), findContainer.get(), messageContainer.get(), transportContainer.get()}) {
        if (!b->isVisible()) continue;
        // A bar is placed with its slide offset, but the next one starts where its visible part
        // ends. A 30-pixel bar at offset -10 begins 10 above y and ends at y + 20, which is
        // exactly where the next begins, so no gap opens during a slide.
        const int seen = b->visibleExtent();
        const bool over = (b == findContainer.get() || b == formatPaletteContainer.get()) && toolbarMode != hidden &&
                          !topToolbar->pinned;
        const int top = (over ? topToolbar->getBottom() : y) + b->slideOffset();
        b->setBounds(ub.getX() - barsLeft, top, ub.getWidth() + barsLeft + rightBar, b->extent());
        if (!over) y += seen;
    }
    browserContainer->setBounds(leftW, ub.getY() - barsTop, browserContainer->extent(), barsTop + ub.getHeight() + clueH);
    rightBarContainer->setBounds(ub.getRight(), ub.getY() - barsTop, rightBar, barsTop + ub.getHeight() + clueH);
    clueContainer->setBounds(ub.getX() - barsLeft, ub.getBottom(), ub.getWidth() + barsLeft + rightBar,
                             clueContainer->extent());
    if (browserDivider) {
        const auto bb = browserContainer->getBounds();
        browserDivider->setBounds(bb.getRight(), bb.getY(), browserDivider->getWidth(), bb.getHeight());
        // Without a browser the divider is not hidden but moved just outside the left edge.
        if (!browserContainer->showsBar()) browserDivider->setTopLeftPosition(-browserDivider->getWidth(), bb.getY());
    }
    // Unpinned toolbars in dynamic mode get their place last, after the canvas and bars are set,
    // and are left alone while their own animation runs.
    for (int p = 0; p < 4; ++p)
        if (auto *t = toolbar(p); t && t->isVisible() && toolbarMode == dynamic && !t->pinned)
            if (!t->isAnimating()) t->setBounds(t->getBoundsForDynamicLayout());
}

void PatcherFrameComponent::paint(juce::Graphics &) {
    if (layoutOnFirstPaint) {
        // The flag is cleared before the layout, so that a paint caused by it does not start
        // another.
        layoutOnFirstPaint = false;
        layout(0);
    }
}

void PatcherFrameComponent::resized() {
    // A real change of the frame's size ends a change made inside the window. An animation of the
    // canvas alone does not come through here, so the flag lasts until changeListenerCallback()
    // reads it.
    resizeInsideWindow = false;
    layout(0);
    sizeClickScreen();
}

void PatcherFrameComponent::componentMovedOrResized(juce::Component &c, bool, bool resized) {
    // Each step of a canvas animation arrives here, and the layout then gives the drawer the width
    // the canvas has just given up or taken back. layout() takes its listener off while it sets
    // these bounds itself, or the two would call each other.
    if (resized && &c == centre()) layout(0);
}

// --- Window-bounds changes -----------------------------------------------------------------------------

juce::Component *PatcherFrameComponent::animatedTop() const {
    juce::Component *top = getTopLevelComponent();
    return top == this ? nullptr : top;
}

// Carries out the change described by changingComponent, toolbarModeChanging and drawerOpen, which
// callers set beforehand. It only starts an animation; the flags are cleared in
// changeListenerCallback() once that has ended.
void PatcherFrameComponent::updateWindowBounds() {
    juce::Component *top = getTopLevelComponent();
    juce::Component *u = centre();
    if (!u) return;
    if (isInDrawer()) {
        // The host window keeps its bounds: the drawer sizes this frame.
        changingComponent = nullptr;
        toolbarModeChanging = false;
        layout(0);
        return;
    }
    const int dW = drawer ? drawer->rememberedWidth : 0;
    const juce::Rectangle<int> screen = getScreenBounds();
    auto *peer = getPeer();
    const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen);
    juce::Rectangle<int> area = display ? display->userArea : screen;
    if (peer) {
        if (auto frameSize = peer->getFrameSizeIfPresent()) area = frameSize->subtractedFrom(area);
    }
    // A drawer opens to the right, so the window's left edge is taken as fixed and only the screen
    // space to the right of it may be used.
    if (changingComponent && changingComponent == drawer.get()) {
        const int right = area.getRight();
        area.setX(screen.getX());
        area.setWidth(std::max(0, right - screen.getX()));
    }

    canvasAnimating = false;
    if (view && object_attr_getsym(view, fsym("aspectcmd")) != fsym("aspect_none") &&
        object_attr_getsym(view, fsym("aspectcmd")) != nullptr)
        resizeInsideWindow = true;
    const bool full = peer && peer->isFullScreen();
    if (full) resizeInsideWindow = true;
    if (!full && drawerOpen && drawer && changingComponent == drawer.get()) {
        // room is the free screen width to the right of the frame. With 220 free, a drawer of 300
        // opens inside the window, as less than 290 is left. With 420 free, a drawer of 450 is cut
        // to 410, keeping 10 pixels from the screen's edge.
        const int room = area.getRight() - (screen.getX() + getWidth());
        if (dW > room - 10) {
            if (room < 290) {
                resizeInsideWindow = true;
            } else {
                drawer->setSize(room - 10, drawer->getHeight());
                drawer->rememberedWidth = room - 10;
            }
        }
    }
    // The canvas's place on screen is recorded before anything moves, because layout() holds the
    // canvas there while the window animates.
    canvasScreenBounds = u->getScreenBounds();
    if (resizeInsideWindow && drawer && changingComponent == drawer.get() && drawerOpen) drawer->setSize(0, drawer->getHeight());

    juce::Rectangle<int> t = getBoundsForPatcherComponentBounds(canvasScreenBounds);
    const juce::Point<int> before = t.getPosition();
    // The size is limited before the position, so that each later shift can bring an edge back
    // into the area without pushing the opposite one out.
    if (t.getWidth() > area.getWidth()) {
        if (changingComponent && changingComponent == drawer.get()) resizeInsideWindow = true;
        t.setWidth(area.getWidth());
    }
    if (t.getHeight() > area.getHeight()) t.setHeight(area.getHeight());
    if (t.getX() < area.getX()) t.setX(area.getX());
    if (t.getY() < area.getY()) t.setY(area.getY());
    if (t.getRight() > area.getRight()) t.setX(area.getRight() - t.getWidth());
    if (t.getBottom() > area.getBottom()) t.setY(area.getBottom() - t.getHeight());
    // If the window had to be moved to fit on the screen, the canvas's target moves by the same
    // amount; otherwise layout() would hold it at a place the window has left.
    canvasScreenBounds += t.getPosition() - before;

    if (resizeInsideWindow) {
        // Opening takes the drawer's width from the canvas: 800 with a remembered width of 250 and
        // a drawer now at 0 gives 550. Closing gives everything back: 550 plus a divider of 3 and
        // a drawer of 247 makes 800 again.
        const int w = drawerOpen ? u->getWidth() - dW + (drawer ? drawer->getWidth() : 0)
                                 : u->getWidth() + (drawerDivider ? drawerDivider->getWidth() : 0) +
                                       (drawer ? drawer->getWidth() : 0);
        canvasAnimating = true;
        frame_animator().animateComponent(u, u->getBounds().withWidth(std::max(0, w)), 1.0f, kWindowAnimationMs, false, 1.0,
                                    1.0);
        return;
    }
    windowAnimating = true;
    juce::Rectangle<int> target = t;
    // t is where the frame should be, and the window is larger by its border, title bar and menu.
    // A frame of 800 by 600 at (100, 100) with a border of 4 and a title of 26 needs a window of
    // 808 by 634 at (96, 70).
    if (auto *window = dynamic_cast<juce::DocumentWindow *>(top)) {
        const auto border = window->getBorderThickness();
        const int title = window->getTitleBarHeight();
        const int menu = window->getMenuBarComponent() ? window->getMenuBarComponent()->getHeight() : 0;
        target = {t.getX() - border.getLeft(), t.getY() - (title + menu + border.getTop()),
                  t.getWidth() + border.getLeftAndRight(),
                  std::max(0, t.getHeight() + title + menu) + border.getTopAndBottom()};
    }
    if (top == this) {
        // A frame on the desktop by itself: its own bounds are the window's.
        frame_animator().animateComponent(this, t, 1.0f, kWindowAnimationMs, false, 1.0, 1.0);
        return;
    }
    if (top && top->getParentComponent() == nullptr && top->isOnDesktop()) {
        // Bounds on the desktop are in its coordinates (the window's own).
        frame_animator().animateComponent(top, target, 1.0f, kWindowAnimationMs, false, 1.0, 1.0);
    } else if (top) {
        frame_animator().animateComponent(top, target, 1.0f, kWindowAnimationMs, false, 1.0, 1.0);
    }
}

void PatcherFrameComponent::cancelCurrentWindowAnimation() {
    juce::Component *target = nullptr;
    if (windowAnimating)
        target = getTopLevelComponent();
    else if (canvasAnimating)
        target = centre();
    if (!target) return;
    // The animated component jumps to its final bounds. The animator reports this only later, so
    // the callback is called directly and the old change is fully settled before the caller starts
    // the next. The late message then does no harm, as it finds the flags cleared or the new
    // animation running.
    frame_animator().cancelAnimation(target, true);
    changeListenerCallback(&frame_animator());
}

void PatcherFrameComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
    if (!windowAnimating && !canvasAnimating) return;
    auto &a = frame_animator();
    juce::Component *top = getTopLevelComponent();
    if ((top && a.isAnimating(top)) || (centre() && a.isAnimating(centre()))) return;
    // The flags are cleared before the layout, so that it measures for a window at rest. A closed
    // drawer is hidden only here, which keeps it in sight while it slides away.
    windowAnimating = canvasAnimating = toolbarModeChanging = false;
    changingComponent = nullptr;
    if (!drawerOpen) {
        if (drawerDivider) drawerDivider->setVisible(false);
        if (drawer) drawer->setVisible(false);
    }
    layout(0);
    auto *viewport = canvas ? canvas->findChildWithID("viewport") : nullptr;
    auto *vp = dynamic_cast<juce::Viewport *>(viewport);
    if (!vp && canvas)
        for (auto *child : canvas->getChildren())
            if ((vp = dynamic_cast<juce::Viewport *>(child))) break;
    if (!vp) return;
    // The canvas scrolled its selection into view beside the drawer that
    // opened inside the window; closing the drawer scrolls back unless the
    // user scrolled meanwhile.
    auto *patcherCanvas = dynamic_cast<qor::editor::PatcherComponent *>(canvas.getComponent());
    // The position is compared with the one reached after the automatic scroll. Equality means
    // that the user has not scrolled since, and only then is the old position restored.
    if (!drawerOpen && vp->getViewPosition() == scrolledViewPosition) {
        vp->setViewPosition(savedViewPosition);
        scrolledViewPosition = kNoViewPosition;
        if (patcherCanvas) patcherCanvas->doUpdateBounds(false, true);
    } else if (drawerOpen && resizeInsideWindow) {
        savedViewPosition = vp->getViewPosition();
        if (patcherCanvas) patcherCanvas->scrollSelectedObjectsIntoView(false);
        // The position is read back and not computed, because the viewport may not have moved as
        // far as asked, or at all.
        scrolledViewPosition = vp->getViewPosition();
    }
}

// --- Drawer ------------------------------------------------------------------------------------------

void PatcherFrameComponent::openDrawer(int width) {
    // A frame shown in a drawer has no drawer of its own.
    if (isInDrawer()) return;
    cancelCurrentWindowAnimation();
    if (!drawer) {
        drawer = std::make_unique<DrawerComponent>(*this);
        drawerDivider = std::make_unique<DividerComponent>(*this);
        drawerDivider->setSize(3, getHeight());
        drawer->setSize(0, getHeight());
        addChildComponent(*drawerDivider);
        addChildComponent(*drawer);
    }
    // Another view in a drawer already open keeps the drawer as it is: only a
    // closed drawer widens the window (the canvas would give up the width).
    if (drawerOpen) {
        layout(0);
        return;
    }
    // A width of 0 or less keeps the width remembered from before.
    if (width > 0) drawer->rememberedWidth = width;
    // It shows at the frame's right edge, where the widening window brings
    // it in (not where it lay before, over the canvas at first).
    drawerDivider->setBounds(getWidth(), 0, drawerDivider->getWidth(), getHeight());
    drawer->setBounds(getWidth() + drawerDivider->getWidth(), 0, drawer->rememberedWidth, getHeight());
    resizeInsideWindow = false;
    drawerOpen = true;
    drawerDivider->setVisible(!kioskShown);
    drawer->setVisible(!kioskShown);
    changingComponent = drawer.get();
    updateWindowBounds();
}

void PatcherFrameComponent::closeDrawer() {
    if (!drawer || !drawerOpen) return;
    cancelCurrentWindowAnimation();
    drawerOpen = false;
    changingComponent = drawer.get();
    updateWindowBounds();
}

void PatcherFrameComponent::dividerBarDragStart(juce::Component *) {}

void PatcherFrameComponent::dividerBarDragged(juce::Component *, int width, int height) {
    if (!drawer) return;
    // Three pixels are kept for the divider, so the drawer cannot push it out of the frame. In a
    // frame narrower than that the limit is 0.
    const int most = getWidth() - 3;
    width = std::clamp(width, 0, std::max(0, most));
    drawer->setSize(width, height);
    const int v = centre() ? centre()->getWidth() : 0;
    const int total = v + drawer->getWidth();
    // The canvas gives the drawer its width.
    if (auto *u = centre()) u->setSize(std::max(0, total - width), u->getHeight());
    // A width of 0 tells layout() to keep the drawer's present width, which has just been set to 0
    // as well, so both readings agree.
    layout(width);
}

void PatcherFrameComponent::dividerBarDragStop(juce::Component *, juce::Rectangle<int> start) {
    if (!drawer) return;
    // A drawer dragged below 50 pixels closes, but gets its starting width back first. Dragged
    // from 250 down to 20, it closes and opens at 250 the next time, not at 20.
    if (drawer->getWidth() < kSmallestDrawer) {
        drawer->setSize(start.getWidth(), drawer->getHeight());
        drawer->rememberedWidth = start.getWidth();
        closeDrawer();
        return;
    }
    drawer->rememberedWidth = drawer->getWidth();
    object *controller = view ? object_attr_getobj(view, fsym("drawercontroller")) : nullptr;
    if (controller) object_attr_setlong(controller, fsym("drawerwidth"), drawer->getWidth());
    else if (view) object_attr_setlong(view, fsym("drawerwidth"), drawer->getWidth());
}

// --- Bars ---------------------------------------------------------------------------------------------

void PatcherFrameComponent::setBarVisible(PatcherFrameBarContainerComponent *container, juce::Component *bar, bool on,
                                          int ms) {
    if (!container) return;
    // A null bar leaves the container as it is. Callers that hide a bar and want its picture to
    // slide out call setBar(nullptr) themselves beforehand.
    if (bar) container->setBar(bar);
    // The container is given its thickness before the slide starts, from the bar or, when it
    // slides out, from the picture.
    if (container->edge == PatcherFrameBarContainerComponent::Edge::top ||
        container->edge == PatcherFrameBarContainerComponent::Edge::bottom)
        container->setSize(getWidth(), container->extent());
    else
        container->setSize(container->extent(), getHeight());
    container->animateBar(on, ms);
    layout(0);
}

// --- The clue bar and the save-by-name overlay ------------------------------------------------------

void PatcherFrameComponent::setClueBarVisible(bool show) {
    if (show) {
        if (!clueBar) {
            clueBar = std::make_unique<BarComponent>("clue");
            // Only the height matters here; the container stretches the bar to its own width.
            clueBar->setBounds(0, 0, 0, kClueBarHeight);
        }
        clueBar->setVisible(true);
        setBarVisible(clueContainer.get(), clueBar.get(), true, barSlideMs);
        if (infoStrip) infoStrip->setParent(clueBar.get(), false);
        return;
    }
    if (!clueBar) return;
    // The info strip moves back to the frame before the clue bar is destroyed, since the strip
    // outlives the bar and must not keep it as its parent.
    if (infoStrip) infoStrip->setParent(this, true);
    // The bar goes at once; its container slides out with its picture.
    clueContainer->setBar(nullptr);
    clueBar.reset();
    setBarVisible(clueContainer.get(), nullptr, false, barSlideMs);
}

bool PatcherFrameComponent::isClueBarVisible() const {
    // True only when the bar is fully in place; while it slides in or out the answer is false.
    return clueBar && clueContainer->getBar() == clueBar.get() && clueContainer->showsBar() &&
           clueContainer->slideOffset() == 0;
}

void PatcherFrameComponent::addClickScreen(object *owner, const long border[4]) {
    // The order is top, left, bottom, right, and a value other than 0 leaves the toolbar on that
    // side uncovered. Without a border the screen covers the whole frame. The values must be set
    // before sizeClickScreen() reads them.
    for (int i = 0; i < 4; ++i) clickScreenBorder[i] = border ? border[i] : 0;
    clickScreen = std::make_unique<PatcherFrameClickScreenComponent>(owner);
    sizeClickScreen();
    addAndMakeVisible(*clickScreen);
    clickScreen->setAlwaysOnTop(true);
}

void PatcherFrameComponent::sizeClickScreen() {
    if (!clickScreen) return;
    juce::Rectangle<int> r = getLocalBounds();
    // Unlike toolbarThickness(), this counts a visible toolbar in full whatever the mode and
    // whether or not it is pinned, because it is about what can be clicked and not about the room
    // the canvas gives up.
    auto thickness = [](PatcherToolbarComponent *t, bool across) {
        return t && t->isVisible() ? (across ? t->getHeight() : t->getWidth()) : 0;
    };
    // top, left, bottom, right
    if (clickScreenBorder[1]) r.removeFromLeft(thickness(leftToolbar.get(), false));
    if (clickScreenBorder[0]) r.removeFromTop(thickness(topToolbar.get(), true));
    if (clickScreenBorder[3]) r.removeFromRight(thickness(rightToolbar.get(), false));
    if (clickScreenBorder[2]) r.removeFromBottom(thickness(bottomToolbar.get(), true));
    clickScreen->setBounds(r);
}

bool PatcherFrameClickScreenComponent::hitTest(int x, int y) {
    // The find, message and format bars in sight stay clickable (the
    // transport bar stays covered).
    auto *frame = dynamic_cast<PatcherFrameComponent *>(getParentComponent());
    if (!frame) return true;
    // The bars sit in the focus container, which may be shifted while the window animates, so the
    // point and the bars are both converted to the frame's coordinates before they are compared.
    // Returning false lets the click go through to the bar.
    const juce::Point<int> at = frame->getLocalPoint(this, juce::Point<int>(x, y));
    for (auto *b : {frame->findContainer.get(), frame->messageContainer.get(), frame->formatPaletteContainer.get()})
        if (b && b->showsBar() && frame->getLocalArea(b->getParentComponent(), b->getBounds()).contains(at))
            return false;
    return true;
}

void PatcherFrameComponent::showSaveByName(object *owner) {
    // The old overlay is destroyed before the new one is built; assigning directly would have both
    // exist for a moment.
    saveByName.reset();
    saveByName = std::make_unique<SaveByNameComponent>(*this);
    saveByName->setOwner(owner);
    saveByName->activate(true);
}

// --- Toolbars -----------------------------------------------------------------------------------------

juce::Component *PatcherFrameComponent::getToolbarItemForCommand(symbol *command) const {
    for (int p = 0; p < 4; ++p) {
        auto *t = toolbar(p);
        if (!t) continue;
        // The toolbars are searched in the order bottom, top, left, right, and the first match
        // wins. Items of other types and items without a command are passed over.
        for (int i = 0; i < t->getNumItems(); ++i)
            if (auto *item = dynamic_cast<PatcherToolbarItemComponent *>(t->getItemComponent(i)))
                if (item->command && item->command->message == command) return item;
    }
    return nullptr;
}

void PatcherFrameComponent::toolbarChanged() {
    // The toolbars are those of the view in front: the current tab's.
    object *active = getActivePatcherview();
    symbol *id = active ? object_attr_getsym(active, fsym("toolbarid")) : gensym("");
    for (int p = 0; p < 4; ++p) {
        auto *t = toolbar(p);
        if (!t) continue;
        // The old factory goes before the toolbar gets its new id, and init() then fills it again.
        // A toolbar left without items is hidden, so the layout at the end gives its space to the
        // canvas.
        t->factory.reset();
        t->toolbarId = id ? id : gensym("");
        t->init();
        t->setVisible(t->hasItems());
    }
    layout(0);
}

// The cheaper alternative to toolbarChanged(). It returns false, with nothing changed, if a
// toolbar has no factory or was built for another id, and the caller then has to rebuild them. All
// are checked before the first is updated, so they are never refreshed only in part.
bool PatcherFrameComponent::toolbarsFollowView(object *view) {
    symbol *id = view ? object_attr_getsym(view, fsym("toolbarid")) : nullptr;
    if (!id) id = gensym("");
    bool any = false;
    for (int p = 0; p < 4; ++p) {
        auto *t = toolbar(p);
        if (!t) continue;
        if (!t->factory || t->toolbarId != id) return false;
        any = true;
    }
    if (!any) return false;
    for (int p = 0; p < 4; ++p)
        if (auto *t = toolbar(p)) t->factory->updateToolbar();
    return true;
}

void PatcherFrameComponent::repaintToolbars() {
    for (int p = 0; p < 4; ++p)
        if (auto *t = toolbar(p)) t->repaint();
}

bool PatcherFrameComponent::anyTopBarsHaveFocus() const {
    // The find, format and message bars count, with everything inside them; the transport bar does
    // not.
    auto *focused = juce::Component::getCurrentlyFocusedComponent();
    if (!focused) return false;
    for (auto *b : {findContainer.get(), formatPaletteContainer.get(), messageContainer.get()})
        if (b && (b == focused || b->isParentOf(focused))) return true;
    return false;
}

bool PatcherFrameComponent::isWindowActive() const {
    auto *top = dynamic_cast<juce::TopLevelWindow *>(getTopLevelComponent());
    if (!top) return false;
    return top->isActiveWindow() || jwind_isactivenonfloatingwindow(top) || jwind_isfloating(top);
}

}  // namespace qor::editor::frame
