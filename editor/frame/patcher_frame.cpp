#include "editor/frame/patcher_frame.h"

#include <algorithm>

#include "app/widgets/widget_services.h"
#include "editor/frame/patcher_tabs.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "patcher/editing/patcher_tabs.h"
#include "editor/frame/extension_boxes.h"
#include "editor/frame/frame_services.h"
#include "qor/qor_patchererrors.h"
#include "qor/qor_window_list.h"

namespace qor::editor::frame {

namespace {

symbol *fsym(const char *s) { return gensym(s); }

// The window animation's duration, in milliseconds.
constexpr int kWindowAnimationMs = 200;
// A drawer is never narrower than this while it stays open.
constexpr int kSmallestDrawer = 50;

juce::ComponentAnimator &frame_animator() { return juce::Desktop::getInstance().getAnimator(); }

}  // namespace

PatcherFrameComponent *frame_of(juce::Component *c) {
    for (; c; c = c->getParentComponent())
        if (auto *f = dynamic_cast<PatcherFrameComponent *>(c)) return f;
    return nullptr;
}

// --- Bar containers -------------------------------------------------------------------------------------

void PatcherFrameBarContainerComponent::setBar(juce::Component *bar) {
    if (bar_ == bar) return;
    if (bar_) removeChildComponent(bar_);
    bar_ = bar;
    if (bar_) addAndMakeVisible(bar_);
    resized();
}

void PatcherFrameBarContainerComponent::setShown(bool on) {
    shown_ = on;
    setVisible(showsBar());
}

int PatcherFrameBarContainerComponent::extent() const {
    if (!bar_) return 0;
    return edge == Edge::top || edge == Edge::bottom ? bar_->getHeight() : bar_->getWidth();
}

void PatcherFrameBarContainerComponent::resized() {
    if (!bar_) return;
    if (edge == Edge::top || edge == Edge::bottom)
        bar_->setBounds(0, 0, getWidth(), bar_->getHeight());
    else
        bar_->setBounds(0, 0, bar_->getWidth(), getHeight());
}

// --- Drawer and divider ----------------------------------------------------------------------------------

void DrawerComponent::paint(juce::Graphics &g) { g.fillAll(qor::app::theme_colour("toolbar_background_active")); }

void DividerComponent::paint(juce::Graphics &g) { g.fillAll(qor::app::theme_colour("toolbar_disabled_active")); }

void DividerComponent::mouseDown(const juce::MouseEvent &) {
    if (!frame_.drawer) return;
    start_ = frame_.drawer->getBounds();
    startWidth_ = frame_.drawer->getWidth();
    frame_.dividerBarDragStart(this);
}

void DividerComponent::mouseDrag(const juce::MouseEvent &e) {
    if (!frame_.drawer) return;
    frame_.dividerBarDragged(this, startWidth_ - e.getDistanceFromDragStartX(), frame_.drawer->getHeight());
}

void DividerComponent::mouseUp(const juce::MouseEvent &) { frame_.dividerBarDragStop(this, start_); }

// --- Focus container -----------------------------------------------------------------------------------

PatcherFrameComponentFocusContainer::PatcherFrameComponentFocusContainer(PatcherFrameComponent &f) : frame_(f) {
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherFrameComponentFocusContainer::~PatcherFrameComponentFocusContainer() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void PatcherFrameComponentFocusContainer::globalFocusChanged(juce::Component *focused) {
    if (focused && isParentOf(focused))
        last_ = focused;
    else if (qor_target_flags_get() & 0x08)
        last_ = nullptr;
}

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
    const juce::Rectangle<int> canvasBounds = c ? c->getBounds() : juce::Rectangle<int>();
    if (c) focusContainer->addAndMakeVisible(c);

    setToolbarMode(view && object_attr_getlong(view, fsym("toolbarvisible")) ? dynamic : hidden, false);

    bottomToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::bottom);
    topToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::top);
    leftToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::left);
    rightToolbar = std::make_unique<PatcherToolbarComponent>(*this, PatcherToolbarComponent::right);
    for (int p = 0; p < 4; ++p) focusContainer->addChildComponent(*toolbar(p));

    using Edge = PatcherFrameBarContainerComponent::Edge;
    browserContainer = std::make_unique<PatcherFrameBarContainerComponent>(Edge::left);
    rightBarContainer = std::make_unique<PatcherFrameBarContainerComponent>(Edge::right);
    formatPaletteContainer = std::make_unique<PatcherFrameBarContainerComponent>(Edge::top);
    findContainer = std::make_unique<PatcherFrameBarContainerComponent>(Edge::top);
    messageContainer = std::make_unique<PatcherFrameBarContainerComponent>(Edge::top);
    messageBar = std::make_unique<MessageBarComponent>();
    messageBar->addListener(this);
    messageContainer->setBar(messageBar.get());
    transportContainer = std::make_unique<PatcherFrameBarContainerComponent>(Edge::top);
    clueContainer = std::make_unique<PatcherFrameBarContainerComponent>(Edge::bottom);

    for (int p = 0; p < 4; ++p)
        if (toolbar(p)->hasItems()) toolbar(p)->setVisible(true);

    for (auto *b : {transportContainer.get(), messageContainer.get(), findContainer.get(), formatPaletteContainer.get(),
                    clueContainer.get(), rightBarContainer.get(), browserContainer.get()})
        focusContainer->addChildComponent(b);

    // Sliding bars pass under the toolbars.
    topToolbar->toBehind(bottomToolbar.get());
    leftToolbar->toBehind(topToolbar.get());
    rightToolbar->toBehind(topToolbar.get());
    for (auto *b : {transportContainer.get(), messageContainer.get(), findContainer.get(), formatPaletteContainer.get(),
                    rightBarContainer.get()})
        b->toBehind(rightToolbar.get());
    browserContainer->toBehind(leftToolbar.get());
    clueContainer->toBehind(rightToolbar.get());

    bottomToolbar->addProgressBar();
    infoStrip = std::make_unique<PatcherFrameInfoComponent>(*this);
    infoStrip->setParent(this, true);
    if (c) c->addComponentListener(this);
    frame_animator().addChangeListener(this);

    // The frame takes the canvas's place: the canvas keeps its bounds and the
    // frame grows around it.
    if (c) {
        setBounds(getBoundsForPatcherComponentBounds(canvasBounds));
        layout(0);
    }
}

PatcherFrameComponent::~PatcherFrameComponent() {
    frame_animator().removeChangeListener(this);
    // The browsers go first: the bar's holder sits in the bar.
    if (object *controller = browserController) {
        browserController = nullptr;
        object_free(controller);
    }
    if (browserContainer) {
        frame_animator().cancelAnimation(browserContainer.get(), false);
        browserContainer->setBar(nullptr);
    }
    browserBar.reset();
    if (tabs) {
        frame_animator().cancelAnimation(tabs.get(), false);
        tabs->removeComponentListener(this);
        tabs.reset();
    }
    if (juce::Component *top = animatedTop()) frame_animator().cancelAnimation(top, false);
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
    formatPaletteContainer.reset();
    drawer.reset();
    drawerDivider.reset();
    rightToolbar.reset();
    leftToolbar.reset();
    topToolbar.reset();
    bottomToolbar.reset();
    focusContainer.reset();
}

PatcherToolbarComponent *PatcherFrameComponent::toolbar(int position) const {
    switch (position) {
        case 0: return bottomToolbar.get();
        case 1: return topToolbar.get();
        case 2: return leftToolbar.get();
        case 3: return rightToolbar.get();
        default: return nullptr;
    }
}

juce::Component *PatcherFrameComponent::centre() const {
    if (tabs) return tabs.get();
    return canvas.getComponent();
}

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
        tabOrientation = 0;
        reorientTabs();
        // The tab component takes the canvas's place in the stacking order;
        // the canvas shows again only as the page of the root patcher's tab.
        int index = -1;
        if (c) {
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

void PatcherFrameComponent::removeTabs() {
    std::unique_ptr<PatcherTabbedComponent> gone = std::move(tabs);
    frame_animator().cancelAnimation(gone.get(), false);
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
    if (messageBar->getHeight() > 0 && messageContainer->showsBar() == hide)
        setBarVisible(messageContainer.get(), messageBar.get(), !hide);
    layout(0);
}

void PatcherFrameComponent::messageBarClicked(MessageBarComponent *) {
    object *patcher = frame_view_patcher(view);
    object *x = nullptr;
    if (!patcher || jpatcher_get_obtrusiveerror(patcher, 0, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
        !x)
        return;
    object *home = nullptr;
    if (object_obex_lookup(x, fsym("#P"), &home) != 0 || !home) return;
    object *shown = home == patcher ? view : frame_calls().reveal(x, (qor_target_flags_get() & 0x08) ? 0 : 1);
    if (!shown) return;
    atom a;
    atom_setobj(&a, x);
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
    if (!tab && controller) tab = object_attr_getsym(controller, fsym("activeviewname"));
    object *widthOwner = controller ? controller : view;
    const int width = widthOwner ? static_cast<int>(object_attr_getlong(widthOwner, fsym("drawerwidth"))) : 0;
    openDrawer(width);
    if (juce::Component *old = drawerContent.getComponent(); old && old != c) drawer->removeChildComponent(old);
    drawerContent = c;
    drawerTab = tab;
    if (c) {
        drawer->addAndMakeVisible(c);
        c->setBounds(drawer->getLocalBounds());
    }
}

void PatcherFrameComponent::closePatcherDrawer(symbol *tab) {
    if (!drawer || !drawerOpen || (tab && tab != drawerTab)) return;
    if (juce::Component *c = drawerContent.getComponent()) drawer->removeChildComponent(c);
    drawerContent = nullptr;
    drawerTab = nullptr;
    cancelCurrentWindowAnimation();
    drawerOpen = false;
    changingComponent = drawer.get();
    updateWindowBounds();
}

void PatcherFrameComponent::setTransportBarVisible(bool show) {
    if (show == transportBarShown()) return;
    if (show) {
        if (!transportView) transportView = topbarextension_createview(view);
        juce::Component *c = nullptr;
        if (transportView) object_method(transportView, fsym("getcomponent"), &c);
        if (!transportBar) transportBar = std::make_unique<juce::Component>();
        transportBar->setSize(getWidth(), c && c->getHeight() > 0 ? c->getHeight() : 26);
        if (c) {
            transportBar->addAndMakeVisible(c);
            c->setBounds(0, 0, std::max(c->getWidth(), transportBar->getWidth()), transportBar->getHeight());
        }
        setBarVisible(transportContainer.get(), transportBar.get(), true);
    } else {
        setBarVisible(transportContainer.get(), nullptr, false);
        if (object *v = transportView) {
            transportView = nullptr;
            if (transportBar) transportBar->removeAllChildren();
            object_method(v, fsym("close"));
        }
    }
}

// --- Modes ---------------------------------------------------------------------------------------------

void PatcherFrameComponent::setToolbarMode(int mode, bool animate) {
    cancelCurrentWindowAnimation();
    if (mode == dynamic) {
        symbol *id = view ? object_attr_getsym(view, fsym("toolbarid")) : nullptr;
        if (id != fsym("patchereditor") && id != fsym("tarveditor9")) mode = fixed;
    }
    toolbarMode = std::clamp(mode, 0, 2);
    if (auto *peer = getPeer(); peer && peer->isFullScreen()) {
        layout(0);
        return;
    }
    if (animate) {
        toolbarModeChanging = true;
        updateWindowBounds();
    }
}

// --- Measures -----------------------------------------------------------------------------------------

int PatcherFrameComponent::toolbarThickness(const PatcherToolbarComponent *t, bool horizontal) const {
    if (!t || !t->isVisible() || t->isVertical() == horizontal) return 0;
    const int full = horizontal ? t->getHeight() : t->getWidth();
    if (windowAnimating && (toolbarModeChanging || changingComponent == t)) return full;
    switch (toolbarMode) {
        case hidden: return 0;
        case fixed: return full;
        default: return t->pinned ? full : 0;
    }
}

int PatcherFrameComponent::getHeightOfTopBarsThatCurrentlyConsumePatcherSpace() const {
    const bool overCanvas = topToolbar && toolbarMode != hidden && !topToolbar->pinned;
    int h = 0;
    if (findContainer && findContainer->showsBar() && !overCanvas) h += findContainer->getHeight();
    if (messageContainer && messageContainer->showsBar()) h += messageContainer->getHeight();
    if (formatPaletteContainer && formatPaletteContainer->showsBar() && !overCanvas)
        h += formatPaletteContainer->getHeight();
    if (transportContainer && transportContainer->showsBar()) h += transportContainer->getHeight();
    return h;
}

int PatcherFrameComponent::getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace() const {
    if (!browserContainer || !browserContainer->showsBar()) return 0;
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
    const juce::Rectangle<int> b = u->getBounds();
    const int left = b.getX() - toolbarThickness(leftToolbar.get(), false) -
                     getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace();
    const int right = b.getRight() + (rightBarContainer->showsBar() ? rightBarContainer->getWidth() : 0) +
                      toolbarThickness(rightToolbar.get(), false);
    const int top = b.getY() - toolbarThickness(topToolbar.get(), true) -
                    getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
    const int bottom = b.getBottom() + (clueContainer->showsBar() ? clueContainer->getHeight() : 0) +
                       toolbarThickness(bottomToolbar.get(), true);
    return {std::min(left, right), std::min(top, bottom), std::max(0, right - left), std::max(0, bottom - top)};
}

juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherComponentBounds(juce::Rectangle<int> r) const {
    const int left = toolbarThickness(leftToolbar.get(), false) + getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace();
    int right = (rightBarContainer && rightBarContainer->showsBar() ? rightBarContainer->getWidth() : 0) +
                toolbarThickness(rightToolbar.get(), false);
    const int top = toolbarThickness(topToolbar.get(), true) + getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
    const int bottom = (clueContainer && clueContainer->showsBar() ? clueContainer->getHeight() : 0) +
                       toolbarThickness(bottomToolbar.get(), true);
    if (drawerOpen) {
        if (drawerDivider && drawerDivider->isVisible()) right += drawerDivider->getWidth();
        if (drawer && drawer->isVisible()) right += drawer->getWidth();
    }
    return {r.getX() - left, r.getY() - top, r.getWidth() + left + right, r.getHeight() + top + bottom};
}

// --- Layout --------------------------------------------------------------------------------------------

bool PatcherFrameComponent::userResizingWithCommand() const {
    // The toolkit reports no window-manager resize on this platform: a
    // resize with the mouse held counts as the user's.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    return mods.isAnyMouseButtonDown() && mods.isCommandDown();
}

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
    const int clueH = clueContainer->showsBar() ? clueContainer->getHeight() : 0;
    const int dividerW = drawerDivider ? drawerDivider->getWidth() : 0;

    int v = u->getWidth() + barsLeft + rightBar;
    if (drawer) {
        if (d != 0)
            drawer->setSize(d, drawer->getHeight());
        else
            d = drawer->getWidth();
    }
    focusContainer->setBounds(getLocalBounds());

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
        bool drawerLed = canvasAnimating || (open && userResizingWithCommand());
        if (drawerLed) {
            const int d2 = W - (v + dividerW + rightW + leftW);
            if (!canvasAnimating && d2 < kSmallestDrawer && d2 < drawer->getWidth()) {
                drawerLed = false;
                d = drawer->getWidth();
            } else {
                d = d2;
            }
        }
        if (!drawerLed) {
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

    if (windowAnimating && changingComponent != drawer.get()) {
        const juce::Rectangle<int> s = u->getScreenBounds();
        const int dx = s.getX() - canvasScreenBounds.getX(), dy = s.getY() - canvasScreenBounds.getY();
        focusContainer->setBounds(-dx, -dy, getWidth() + dx, getHeight() + dy);
    }

    if (drawerDivider) drawerDivider->setBounds(leftW + rightW + v, 0, dividerW, H);
    if (drawer) {
        drawer->setBounds(leftW + rightW + dividerW + v, 0, std::max(0, d), H);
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
    auto place = [this](PatcherToolbarComponent *t) {
        if (!t || !(t->pinned || !t->shown)) return false;
        frame_animator().cancelAnimation(t, false);
        return true;
    };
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
    int y = ub.getY() - barsTop;
    for (auto *b : {formatPaletteContainer.get(), findContainer.get(), messageContainer.get(), transportContainer.get()}) {
        if (!b->showsBar()) continue;
        const bool over = (b == findContainer.get() || b == formatPaletteContainer.get()) && toolbarMode != hidden &&
                          !topToolbar->pinned;
        const int top = over ? topToolbar->getBottom() : y;
        b->setBounds(ub.getX() - barsLeft, top, ub.getWidth() + barsLeft + rightBar, b->extent());
        if (!over) y += b->extent();
    }
    browserContainer->setBounds(leftW, ub.getY() - barsTop, browserContainer->extent(), barsTop + ub.getHeight() + clueH);
    rightBarContainer->setBounds(ub.getRight(), ub.getY() - barsTop, rightBar, barsTop + ub.getHeight() + clueH);
    clueContainer->setBounds(ub.getX() - barsLeft, ub.getBottom(), ub.getWidth() + barsLeft + rightBar, clueH);
    if (browserDivider) {
        const auto bb = browserContainer->getBounds();
        browserDivider->setBounds(bb.getRight(), bb.getY(), browserDivider->getWidth(), bb.getHeight());
        if (!browserContainer->showsBar()) browserDivider->setTopLeftPosition(-browserDivider->getWidth(), bb.getY());
    }
    for (int p = 0; p < 4; ++p)
        if (auto *t = toolbar(p); t && t->isVisible() && toolbarMode == dynamic && !t->pinned)
            if (!t->isAnimating()) t->setBounds(t->getBoundsForDynamicLayout());
}

void PatcherFrameComponent::paint(juce::Graphics &) {
    if (layoutOnFirstPaint) {
        layoutOnFirstPaint = false;
        layout(0);
    }
}

void PatcherFrameComponent::resized() {
    resizeInsideWindow = false;
    layout(0);
    if (clickScreen) sizeClickScreen();
}

void PatcherFrameComponent::componentMovedOrResized(juce::Component &c, bool, bool resized) {
    if (resized && &c == centre()) layout(0);
}

// --- Window-bounds changes -----------------------------------------------------------------------------

juce::Component *PatcherFrameComponent::animatedTop() const {
    juce::Component *top = getTopLevelComponent();
    return top == this ? nullptr : top;
}

void PatcherFrameComponent::updateWindowBounds() {
    juce::Component *top = getTopLevelComponent();
    juce::Component *u = centre();
    if (!u) return;
    const int dW = drawer ? drawer->rememberedWidth : 0;
    const juce::Rectangle<int> screen = getScreenBounds();
    auto *peer = getPeer();
    const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen);
    juce::Rectangle<int> area = display ? display->userArea : screen;
    if (peer) {
        if (auto frameSize = peer->getFrameSizeIfPresent()) area = frameSize->subtractedFrom(area);
    }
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
    canvasScreenBounds = u->getScreenBounds();
    if (resizeInsideWindow && drawer && changingComponent == drawer.get() && drawerOpen) drawer->setSize(0, drawer->getHeight());

    juce::Rectangle<int> t = getBoundsForPatcherComponentBounds(canvasScreenBounds);
    const juce::Point<int> before = t.getPosition();
    if (t.getWidth() > area.getWidth()) {
        if (changingComponent && changingComponent == drawer.get()) resizeInsideWindow = true;
        t.setWidth(area.getWidth());
    }
    if (t.getHeight() > area.getHeight()) t.setHeight(area.getHeight());
    if (t.getX() < area.getX()) t.setX(area.getX());
    if (t.getY() < area.getY()) t.setY(area.getY());
    if (t.getRight() > area.getRight()) t.setX(area.getRight() - t.getWidth());
    if (t.getBottom() > area.getBottom()) t.setY(area.getBottom() - t.getHeight());
    canvasScreenBounds += t.getPosition() - before;

    if (resizeInsideWindow) {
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
    frame_animator().cancelAnimation(target, true);
    changeListenerCallback(&frame_animator());
}

void PatcherFrameComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
    if (!windowAnimating && !canvasAnimating) return;
    auto &a = frame_animator();
    juce::Component *top = getTopLevelComponent();
    if ((top && a.isAnimating(top)) || (centre() && a.isAnimating(centre()))) return;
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
    if (!drawerOpen && vp->getViewPosition() == scrolledViewPosition) {
        vp->setViewPosition(savedViewPosition);
    } else if (drawerOpen && resizeInsideWindow) {
        savedViewPosition = vp->getViewPosition();
        scrolledViewPosition = vp->getViewPosition();
    }
}

// --- Drawer ------------------------------------------------------------------------------------------

void PatcherFrameComponent::openDrawer(int width) {
    cancelCurrentWindowAnimation();
    if (!drawer) {
        drawer = std::make_unique<DrawerComponent>();
        drawerDivider = std::make_unique<DividerComponent>(*this);
        drawerDivider->setSize(3, getHeight());
        drawer->setSize(0, getHeight());
        addChildComponent(*drawerDivider);
        addChildComponent(*drawer);
    }
    if (width > 0) drawer->rememberedWidth = width;
    drawer->setSize(drawer->rememberedWidth, getHeight());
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
    const int most = getWidth() - 3;
    width = std::clamp(width, 0, std::max(0, most));
    drawer->setSize(width, height);
    const int v = centre() ? centre()->getWidth() : 0;
    const int total = v + drawer->getWidth();
    // The canvas gives the drawer its width.
    if (auto *u = centre()) u->setSize(std::max(0, total - width), u->getHeight());
    layout(width);
}

void PatcherFrameComponent::dividerBarDragStop(juce::Component *, juce::Rectangle<int> start) {
    if (!drawer) return;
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

void PatcherFrameComponent::setBarVisible(PatcherFrameBarContainerComponent *container, juce::Component *bar, bool on) {
    if (!container) return;
    if (bar) container->setBar(bar);
    container->setShown(on);
    if (container->edge == PatcherFrameBarContainerComponent::Edge::top ||
        container->edge == PatcherFrameBarContainerComponent::Edge::bottom)
        container->setSize(getWidth(), container->extent());
    else
        container->setSize(container->extent(), getHeight());
    layout(0);
}

// --- The clue bar and the save-by-name overlay ------------------------------------------------------

void PatcherFrameComponent::setClueBarVisible(bool show) {
    if (show) {
        if (!clueBar) {
            clueBar = std::make_unique<BarComponent>("clue");
            clueBar->setBounds(0, 0, 0, 30);
        }
        setBarVisible(clueContainer.get(), clueBar.get(), true);
        if (infoStrip) infoStrip->setParent(clueBar.get(), false);
        return;
    }
    if (infoStrip) infoStrip->setParent(this, true);
    clueContainer->setBar(nullptr);
    clueBar.reset();
    setBarVisible(clueContainer.get(), nullptr, false);
}

bool PatcherFrameComponent::isClueBarVisible() const {
    return clueBar && clueContainer && clueContainer->getBar() == clueBar.get() && clueContainer->showsBar();
}

void PatcherFrameClickScreenComponent::mouseDown(const juce::MouseEvent &) {
    if (owner) object_method(owner, gensym("clickinscreen"));
}

void PatcherFrameComponent::addClickScreen(object *owner, const long border[4]) {
    for (int i = 0; i < 4; ++i) clickScreenBorder[i] = border ? border[i] : 0;
    clickScreen = std::make_unique<PatcherFrameClickScreenComponent>(*this, owner);
    sizeClickScreen();
    addAndMakeVisible(*clickScreen);
    clickScreen->toFront(false);
}

void PatcherFrameComponent::sizeClickScreen() {
    if (!clickScreen) return;
    juce::Rectangle<int> r = getLocalBounds();
    auto shown = [](const PatcherToolbarComponent *t) { return t && t->isVisible(); };
    if (clickScreenBorder[1] && shown(leftToolbar.get())) r.removeFromLeft(leftToolbar->getWidth());
    if (clickScreenBorder[0] && shown(topToolbar.get())) r.removeFromTop(topToolbar->getHeight());
    if (clickScreenBorder[3] && shown(rightToolbar.get())) r.removeFromRight(rightToolbar->getWidth());
    if (clickScreenBorder[2] && shown(bottomToolbar.get())) r.removeFromBottom(bottomToolbar->getHeight());
    // The find, message and format palette bars stay within reach; the
    // transport bar stays covered.
    for (auto *c : {findContainer.get(), messageContainer.get(), formatPaletteContainer.get()})
        if (c && c->showsBar()) r.removeFromTop(c->getHeight());
    clickScreen->setBounds(r);
}

void PatcherFrameComponent::showSaveByName(object *owner) {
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
        for (int i = 0; i < t->getNumItems(); ++i)
            if (auto *item = dynamic_cast<PatcherToolbarItemComponent *>(t->getItemComponent(i)))
                if (item->command && item->command->message == command) return item;
    }
    return nullptr;
}

void PatcherFrameComponent::toolbarChanged() {
    symbol *id = view ? object_attr_getsym(view, fsym("toolbarid")) : gensym("");
    for (int p = 0; p < 4; ++p) {
        auto *t = toolbar(p);
        if (!t) continue;
        t->factory.reset();
        t->toolbarId = id ? id : gensym("");
        t->init();
        t->setVisible(t->hasItems());
    }
    layout(0);
}

bool PatcherFrameComponent::anyTopBarsHaveFocus() const {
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
