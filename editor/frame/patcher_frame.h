// The content component of a patcher window: the canvas in the middle, the
// four toolbars around it, the bars that slide in along the edges and the
// sidebar drawer beside it. The frame lays them out, decides which of them
// take space from the canvas, and grows or shrinks the window around the
// canvas (with a short animation) when a toolbar or the drawer comes or goes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "desktop/windows/frame_bounds.h"
#include "editor/frame/info_strip.h"
#include "editor/frame/message_bar.h"
#include "qor/qor.h"

namespace qor::editor::frame {

class PatcherToolbarComponent;
class PatcherFrameComponent;
class PatcherTabbedComponent;

// The frame that a component lies in, or null.
PatcherFrameComponent *frame_of(juce::Component *c);

// A container along one edge that holds at most one bar; it shows the bar
// when it holds one and has slid fully in. A bar slides in from behind the
// toolbar of its edge (or the container it follows) and out again: the
// frame lays out at every step of the slide, so the canvas follows it.
class PatcherFrameBarContainerComponent : public juce::Component, private juce::Timer {
public:
    enum class Edge { left, right, top, bottom };
    PatcherFrameBarContainerComponent(PatcherFrameComponent &f, Edge e) : edge(e), frame_(f) {
        setInterceptsMouseClicks(false, true);
    }
    // Takes the bar (not owned). Taking none keeps a picture of the bar that
    // goes, which the container shows while it slides out empty.
    void setBar(juce::Component *bar);
    juce::Component *getBar() const { return bar_; }
    // Slides the bar in (offset 0) or out over the duration; at once below 1 ms.
    void animateBar(bool show, int ms);
    void setShown(bool on) { animateBar(on, 0); }
    bool showsBar() const { return bar_ && shown_; }
    bool isSliding() const { return isTimerRunning(); }
    // Ends a slide at its final place.
    void finishSlide();
    // The bar's extent across the edge (height of a top or bottom bar, width
    // of a side bar).
    int extent() const;
    // The part of that extent in sight: all of it when shown, less while
    // the bar slides, 0 when slid out.
    int visibleExtent() const;
    // How far the container lies outside its place (0 or negative).
    int slideOffset() const { return offset_; }
    bool hasSnapshot() const { return snapshot_.isValid(); }
    void paint(juce::Graphics &g) override;
    void resized() override;

    const Edge edge;
    // The duration of the latest slide, in milliseconds.
    int lastSlideMs = 0;

private:
    void timerCallback() override;
    int hiddenOffset() const { return -extent(); }

    PatcherFrameComponent &frame_;
    juce::Component *bar_ = nullptr;
    bool shown_ = false;
    int offset_ = 0;
    int from_ = 0, to_ = 0;
    double start_ = 0, duration_ = 0;
    juce::Image snapshot_;
};

// A three-pixel divider that the user drags to size the drawer.
class DividerComponent : public juce::Component {
public:
    explicit DividerComponent(PatcherFrameComponent &f) : frame_(f) { setMouseCursor(juce::MouseCursor::LeftRightResizeCursor); }
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

private:
    PatcherFrameComponent &frame_;
    juce::Rectangle<int> start_;
    int startWidth_ = 0;
};

// A plain bar of the frame (the left browser bar, the clue bar along the
// bottom). A disabled bar lies under a translucent cover that takes its
// clicks.
class BarComponent : public juce::Component {
public:
    explicit BarComponent(const juce::String &name) : juce::Component(name) {}
    ~BarComponent() override;
    void paint(juce::Graphics &g) override;
    void disable(bool off);
    bool isBarDisabled() const { return disabled_; }
    juce::Component *getScreen() const { return screen_.get(); }

private:
    bool disabled_ = false;
    std::unique_ptr<juce::Component> screen_;
};

// The cover of a disabled bar: the browser's background at 80 %, always
// the bar's size.
class BarComponentScreen : public juce::Component, public juce::ComponentListener {
public:
    explicit BarComponentScreen(juce::Component &bar);
    ~BarComponentScreen() override;
    void paint(juce::Graphics &g) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

private:
    juce::Component &bar_;
};

// A screen over the frame that catches the clicks meant to close something
// (a popup of a box): it sends its owner "clickinscreen". The toolbars its
// border names and the shown find, message and format bars stay clickable:
// the screen lets clicks on those bars through wherever they lie.
class PatcherFrameClickScreenComponent : public juce::Component {
public:
    explicit PatcherFrameClickScreenComponent(object *owner) : owner_(owner) { setInterceptsMouseClicks(true, false); }
    void mouseDown(const juce::MouseEvent &) override;
    bool hitTest(int x, int y) override;
    object *owner() const { return owner_; }

private:
    object *owner_;
};

// The divider at the right edge of the browser bar: dragging it to the
// right widens the bar, never below its smallest width.
class BarDividerComponent : public juce::Component {
public:
    BarDividerComponent(PatcherFrameComponent &f, int minimum) : frame_(f), minimum_(minimum) {
        setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
        setWantsKeyboardFocus(false);
        setMouseClickGrabsKeyboardFocus(false);
    }
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    // The bar's width for a drag of dx pixels from the start.
    int widthForDrag(int dx) const { return std::max(minimum_, startWidth_ + dx); }

private:
    PatcherFrameComponent &frame_;
    int minimum_;
    int startWidth_ = 0, startScreenX_ = 0;
};

// The row of tabs along the top of the open drawer: the titles of the
// drawer controller's tabs, wrapped onto further lines when the drawer is
// too narrow for one, the shown tab marked. A click opens that tab through
// the controller. The titles are read again whenever the drawer shows a view
// (and after a click), never while painting.
class DrawerTabsComponent : public juce::Component {
public:
    explicit DrawerTabsComponent(PatcherFrameComponent &f) : frame_(f) {
        setWantsKeyboardFocus(false);
        setMouseClickGrabsKeyboardFocus(false);
    }
    // Reads the tabs and the shown tab again and lays the tabs out.
    void refresh();
    // The height the tabs take at this width.
    int heightForWidth(int width) const;
    int tabAt(juce::Point<int> p) const;
    juce::Rectangle<int> tabBounds(size_t index) const {
        return index < bounds_.size() ? bounds_[index] : juce::Rectangle<int>();
    }
    const std::vector<symbol *> &titles() const { return titles_; }
    symbol *shown() const { return shown_; }
    void paint(juce::Graphics &g) override;
    void resized() override { place(getWidth()); }
    void mouseDown(const juce::MouseEvent &e) override;

    static constexpr int kLineHeight = 22;

private:
    // The tabs' rectangles at this width; the number of lines they take.
    int place(int width, std::vector<juce::Rectangle<int>> *out = nullptr) const;
    void place(int width) { place(width, &bounds_); }

    PatcherFrameComponent &frame_;
    std::vector<symbol *> titles_;
    std::vector<juce::String> labels_;
    std::vector<int> textWidths_;
    std::vector<juce::Rectangle<int>> bounds_;
    symbol *shown_ = nullptr;
};

// The sidebar drawer beside the canvas: the row of tabs on top, the shown
// view below it; it remembers its width.
class DrawerComponent : public juce::Component {
public:
    explicit DrawerComponent(PatcherFrameComponent &f);
    void paint(juce::Graphics &g) override;
    void resized() override;
    // Where the shown view goes: all of the drawer below the tabs.
    juce::Rectangle<int> contentBounds() const;
    DrawerTabsComponent &getTabs() { return tabs_; }
    int rememberedWidth = 300;

private:
    DrawerTabsComponent tabs_;
};

// Covers the frame, holds the canvas, the toolbars and the bar containers,
// and gives keyboard focus back to what had it inside.
class PatcherFrameComponentFocusContainer : public juce::Component, public juce::FocusChangeListener {
public:
    explicit PatcherFrameComponentFocusContainer(PatcherFrameComponent &f);
    ~PatcherFrameComponentFocusContainer() override;
    void focusGained(FocusChangeType) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    void globalFocusChanged(juce::Component *focused) override;

private:
    PatcherFrameComponent &frame_;
    juce::Component::SafePointer<juce::Component> last_;
};

class PatcherFrameComponent : public juce::Component,
                              public juce::ComponentListener,
                              public juce::ChangeListener,
                              public MessageBarComponentListener,
                              public qor::desktop::PatcherFrameBounds {
public:
    enum PatcherToolbarMode { hidden = 0, fixed = 1, dynamic = 2 };
    // How long a bar takes to slide in or out, in milliseconds.
    static constexpr int barSlideMs = 250;

    explicit PatcherFrameComponent(object *view);
    ~PatcherFrameComponent() override;

    void paint(juce::Graphics &) override;
    void resized() override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override;

    void setToolbarMode(int mode, bool animate);
    int getToolbarMode() const { return toolbarMode; }
    void layout(int requestedDrawerWidth);

    // The canvas grown by the toolbars and bars that take space now.
    juce::Rectangle<int> getBoundsForPatcherAndVisibleBars() const;
    // The frame bounds that hold a canvas at these bounds, and the canvas
    // bounds inside a frame at these (the window's constrainer asks both).
    juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> canvasBounds) const override;
    juce::Rectangle<int> getPatcherComponentBoundsForPatcherFrameComponentBounds(
        juce::Rectangle<int> frameBounds) const override;
    bool isAnimatingWindowBounds() const override { return windowAnimating; }
    int getHeightOfTopBarsThatCurrentlyConsumePatcherSpace() const;
    int getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace() const;

    // Grows or shrinks the window around the canvas; a frame in another
    // frame's drawer only lays out inside the place the drawer gives it.
    void updateWindowBounds();
    void cancelCurrentWindowAnimation();
    // Whether the frame is that of a view shown in another frame's drawer.
    bool isInDrawer() const { return frame_of(getParentComponent()) != nullptr; }

    // The view of the current tab while it lives, else the frame's.
    object *getActivePatcherview() const;

    // The tab component follows the patcher's tab list: made when the list
    // is no longer empty, updated, and removed (the canvas back in its
    // place) when it is empty again.
    void updateTabs();
    // The tab bar on top (26 pixels) or, for a non-zero "taborientation",
    // on the left (150 pixels).
    void reorientTabs();
    PatcherTabbedComponent *getTabs() const { return tabs.get(); }

    // The message bar shows the patcher's first obtrusive error, or hides.
    void updateObtrusiveErrors();
    void messageBarClicked(MessageBarComponent *) override;
    void messageBarClearButtonClicked(MessageBarComponent *) override;
    void messageBarLinkButtonClicked(MessageBarComponent *, juce::Button *) override;
    MessageBarComponent *getMessageBar() const { return messageBar.get(); }

    // A patcher view shown in the drawer under a tab name (the sidebar
    // extensions'); closing it names the tab, or none for any.
    void showPatcherViewInDrawer(object *shownView, symbol *tab);
    void closePatcherDrawer(symbol *tab);
    // The clue bar ("clue", 30 pixels high) under the canvas, made when shown
    // and deleted when hidden (its container slides out showing a picture of
    // it); while it shows the info strip fills it, otherwise the strip sits
    // in the top toolbar.
    void setClueBarVisible(bool show);
    bool isClueBarVisible() const;
    PatcherFrameInfoComponent *getInfoStrip() const { return infoStrip.get(); }
    // Opens the save-by-name overlay for an owner; one still open is
    // finished with first.
    void showSaveByName(object *owner);
    SaveByNameComponent *getSaveByName() const { return saveByName.get(); }
    // The click screen for an owner, leaving the toolbars free whose flag
    // (top, left, bottom, right) is non-zero; it replaces any earlier one.
    // The owner removes it.
    void addClickScreen(object *owner, const long border[4]);
    void sizeClickScreen();
    void removeClickScreen() { clickScreen.reset(); }
    PatcherFrameClickScreenComponent *getClickScreen() const { return clickScreen.get(); }
    // The transport bar: the view of the patcher's top-bar extension.
    void setTransportBarVisible(bool show);
    bool transportBarShown() const { return transportContainer && transportContainer->showsBar(); }
    // The format palette: its view is made on first show and closed on hide.
    void setFormatPaletteVisible(bool show);
    bool formatPaletteShown() const { return formatPaletteContainer && formatPaletteContainer->showsBar(); }
    object *getFormatPaletteView() const { return formatPaletteView; }
    juce::Component *getToolbarItemForCommand(symbol *command) const;
    void toolbarChanged();
    // When every toolbar was built for the view's toolbar id, their items
    // take that view's states and the answer is true; else nothing is done
    // (the view's "refreshtoolbars" builds them anew).
    bool toolbarsFollowView(object *view);
    // Repaints the toolbars, which paint in the colours of the window's
    // activity and of the active view's commands.
    void repaintToolbars();
    bool anyTopBarsHaveFocus() const;
    // The toolbar thickness that the canvas gives up on that side.
    int toolbarThickness(const PatcherToolbarComponent *t, bool horizontal) const;

    // The drawer.
    void openDrawer(int width);
    void closeDrawer();
    int getDrawerWidth() const { return drawer ? drawer->getWidth() : 0; }
    void dividerBarDragStart(juce::Component *);
    void dividerBarDragged(juce::Component *, int width, int height);
    void dividerBarDragStop(juce::Component *, juce::Rectangle<int> startBounds);

    // The left browser bar: opened with the kept width (300 at first, what
    // the user dragged it to afterwards), offered to the frame's browser
    // controller, which may widen it; it slides in and out.
    void setBrowserBarVisible(bool visible);
    bool browserBarVisible() const { return browserBar != nullptr; }
    // The width the bar takes while the user drags its divider.
    void setBrowserBarWidth(int width);
    // The controller of the frame's file browsers, made on first use for the
    // active view.
    object *getBrowserController();
    // The command the bar shows, or null.
    symbol *getActiveBrowserCommand();
    std::unique_ptr<BarComponent> browserBar;
    int browserBarWidth = 300;
    object *browserController = nullptr;
    // The duration of the bar's last slide, in milliseconds.
    int lastBrowserBarSlideMs = 0;

    // Puts the bar (when given) into the container and slides it in or out
    // over the duration (at once below 1 ms); a bar slid out stays in its
    // container until another takes its place.
    void setBarVisible(PatcherFrameBarContainerComponent *container, juce::Component *bar, bool on, int ms = 0);
    // The find bar (a FindComponent), made when first shown.
    std::unique_ptr<juce::Component> findBar;

    // Whether the user is resizing the window and holds the command key
    // (both answered by the toolkit; tests may tell it otherwise).
    virtual bool userResizingWithCommand() const;
    bool isWindowActive() const;

    // The canvas (or tab bar) that the frame lays out.
    juce::Component *centre() const;

    object *const view;
    juce::Component::SafePointer<juce::Component> canvas;
    std::unique_ptr<PatcherFrameComponentFocusContainer> focusContainer;
    std::unique_ptr<PatcherToolbarComponent> bottomToolbar, topToolbar, leftToolbar, rightToolbar;
    int toolbarMode = fixed;
    std::unique_ptr<DividerComponent> drawerDivider;
    std::unique_ptr<DrawerComponent> drawer;
    bool windowAnimating = false;
    bool canvasAnimating = false;
    juce::Component *changingComponent = nullptr;
    bool drawerOpen = false;
    bool kioskShown = false;
    bool toolbarModeChanging = false;
    juce::Rectangle<int> canvasScreenBounds;
    bool resizeInsideWindow = false;
    bool layoutOnFirstPaint = true;
    // The view position before a drawer opened inside the window and the
    // one after the selection was scrolled into view then.
    static constexpr juce::Point<int> kNoViewPosition{-(1 << 30), -(1 << 30)};
    juce::Point<int> savedViewPosition, scrolledViewPosition = kNoViewPosition;
    std::unique_ptr<PatcherFrameBarContainerComponent> formatPaletteContainer, findContainer, messageContainer,
        transportContainer, browserContainer, clueContainer, rightBarContainer;
    std::unique_ptr<juce::Component> browserDivider;
    std::unique_ptr<PatcherTabbedComponent> tabs;
    std::unique_ptr<MessageBarComponent> messageBar;
    std::unique_ptr<BarComponent> clueBar;
    std::unique_ptr<PatcherFrameInfoComponent> infoStrip;
    std::unique_ptr<SaveByNameComponent> saveByName;
    std::unique_ptr<PatcherFrameClickScreenComponent> clickScreen;
    long clickScreenBorder[4] = {0, 0, 0, 0};  // top, left, bottom, right
    symbol *drawerTab = nullptr;
    juce::Component::SafePointer<juce::Component> drawerContent;
    object *transportView = nullptr;
    std::unique_ptr<juce::Component> transportBar;
    object *formatPaletteView = nullptr;
    std::unique_ptr<juce::Component> formatPaletteBar;
    char tabOrientation = 0;

    PatcherToolbarComponent *toolbar(int position) const;

private:
    // What the toolbars, bars and drawer take around the canvas on each side.
    juce::BorderSize<int> canvasInsets() const;
    juce::Component *animatedTop() const;
    void removeTabs();
};

}  // namespace qor::editor::frame
