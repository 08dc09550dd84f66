/*
 * Turns a patcher's tab list into a tabbed component and switches between the views behind the
 * tabs. updateTabs rebuilds the toolkit's tabs, keeps the entries whose tab object is still listed
 * and frees the rest. A click runs from the bar through tabBarChangedTab and currentTabChanged to
 * showPage, which moves focus and swaps visibility, then to activateCurrentTabPatcherview, which
 * tells the views and the application. pages_ runs parallel to the toolkit's tabs, and updating_
 * blocks that path while both are rebuilt. The bar remembers its last layout, so a mere change of
 * tab restacks at most two buttons.
 */
#include "editor/frame/patcher_tabs.h"

#include <algorithm>

#include "app/widgets/look_and_feel.h"
#include "editor/boxes/box_component.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "patcher/editing/patcher_tabs.h"
#include "qor/qor_controller.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor::frame {

namespace {

symbol *tsym(const char *s) { return gensym(s); }

// Answers null for a null view, so callers need a single test for a missing view and a missing
// patcher.
object *patcher_of(object *view) { return view ? object_attr_getobj(view, tsym("patcher")) : nullptr; }

}  // namespace

// --- Entries ----------------------------------------------------------------------------------------

TabData::TabData(object *rootView, object *tabObject) : view(rootView), tab(tabObject), tabView(nullptr) {
    object *p = tab ? object_attr_getobj(tab, tsym("tabpatcher")) : nullptr;
    object *shown = nullptr;
    // The tab of the root patcher borrows the view the window already has. The destructor depends
    // on this identity: it frees a view only when it differs from the root view.
    if (p && p == patcher_of(rootView)) {
        shown = rootView;
    } else if (p) {
        object *holder = nullptr;
        object_method(rootView, tsym("getholder"), &holder);
        atom args[3];
        atom_setobj(args, p);
        atom_setsym(args + 1, tsym("jwind"));
        atom_setobj(args + 2, holder);
        shown = static_cast<object *>(object_new_typed(tsym("nobox"), tsym("patcherview"), 3, args));
        // A view made for a tab joins the holder of the root view, and it is told "vis" only if
        // the root view is visible already.
        if (shown && object_attr_getlong(rootView, tsym("visible"))) object_method(shown, tsym("vis"));
    }
    // The reference is weak because the view can be freed elsewhere while the entry lives;
    // liveView then answers null. A tab without a patcher gets neither view nor content: its title
    // appears in the bar, but there is no page to show.
    if (shown) tabView = weakptr_new(shown);
    if (object *v = liveView()) {
        juce::Component *c = nullptr;
        object_method(v, tsym("patchercomponent"), &c);
        content = c;
    }
}

TabData::~TabData() {
    if (tabView) {
        // The lock yields null when the view has gone already, so it is not freed a second time;
        // the weak reference itself is freed either way.
        if (auto *v = static_cast<object *>(weakptr_lock(tabView))) {
            // The tab's own view goes with its entry; the root view is the
            // window's.
            if (v != view) object_free(v);
            weakptr_unlock(tabView);
        }
        object_free(tabView);
    }
    lastFocused = nullptr;
}

object *TabData::liveView() const { return tabView ? static_cast<object *>(weakptr_get(tabView)) : nullptr; }

// --- Buttons --------------------------------------------------------------------------------------

PatcherTabBarButton::PatcherTabBarButton(const juce::String &name, juce::TabbedButtonBar &bar,
                                         PatcherTabbedComponent &owner, bool helpMenu, bool inert)
    : juce::TabBarButton(name, bar), isHelpMenuTab(helpMenu), isInert(inert), owner_(owner) {
    if (isHelpMenuTab) setTriggeredOnMouseDown(true);
    // The press leaves the focus where it is: the page the click brings
    // forward takes it, a click that changes nothing leaves it alone.
    setMouseClickGrabsKeyboardFocus(false);
    // The bar restacks every tab when the current one changes: a tab whose
    // look did not change is drawn again from its picture.
    setBufferedToImage(true);
}

// An inert tab refuses every hit, so a click on it falls through to the bar, where
// TabbedButtonBarMouseListener can still open its menu.
bool PatcherTabBarButton::hitTest(int x, int y) { return !isInert && juce::TabBarButton::hitTest(x, y); }

void PatcherTabBarButton::clicked(const juce::ModifierKeys &mods) {
    // The base class would make the clicked tab current. Returning first keeps the help tab from
    // replacing the page, just as updateTabs passes over it when it picks a tab.
    if (isHelpMenuTab) {
        owner_.showSeeAlsoMenu(this, getButtonText());
        return;
    }
    juce::TabBarButton::clicked(mods);
}

int PatcherTabBarButton::getBestTabLength(int depth) {
    // Length is measured along the bar, so on a vertical bar it is the tab's height: 24 pixels
    // whatever the title.
    if (owner_.getTabbedButtonBar().isVertical()) return 24;
    // Measured once a title, depth and look (a horizontal bar's only).
    const juce::LookAndFeel *look = &getLookAndFeel();
    if (measured_.look != look || measured_.depth != depth || measured_.text != getButtonText())
        measured_ = {getButtonText(), depth, look, juce::TabBarButton::getBestTabLength(depth)};
    return measured_.length;
}

void PatcherTabBarButton::paintButton(juce::Graphics &g, bool isMouseOver, bool isButtonDown) {
    if (!owner_.getTabbedButtonBar().isVertical()) {
        juce::TabBarButton::paintButton(g, isMouseOver, isButtonDown);
        return;
    }
    // Only a vertical bar gets here. The fill stops one pixel short of the bottom, which leaves a
    // line between neighbouring tabs. An inert tab has no fill, just bold, paler text on whatever
    // lies behind it.
    const juce::Rectangle<int> area = getLocalBounds();
    juce::Colour fill = getToggleState() ? juce::Colours::white : juce::Colour(0xffdcdcdc);
    if (isMouseOver && !isInert && !getToggleState()) fill = fill.brighter(0.05f);
    if (!isInert) {
        g.setColour(fill);
        g.fillRect(area.withTrimmedBottom(1));
    }
    g.setColour(juce::Colours::black.withAlpha(isInert ? 0.45f : 0.85f));
    g.setFont(juce::Font(13.0f, isInert ? juce::Font::bold : juce::Font::plain));
    g.drawText(getButtonText(), area.reduced(8, 0), juce::Justification::centredLeft, true);
}

// --- The tab bar ------------------------------------------------------------------------------------

PatcherTabBar::PatcherTabBar(PatcherTabbedComponent &owner, Orientation orientation)
    : juce::TabbedButtonBar(orientation), owner_(&owner) {}

// These callbacks test owner_ because the bar is a member of the toolkit's base class and so
// outlives the destructor of PatcherTabbedComponent, which detaches it.
void PatcherTabBar::currentTabChanged(int index, const juce::String &name) {
    if (owner_) owner_->tabBarChangedTab(index, name);
}

void PatcherTabBar::popupMenuClickOnTab(int index, const juce::String &name) {
    if (owner_) owner_->popupMenuClickOnTab(index, name);
}

juce::TabBarButton *PatcherTabBar::createTabButton(const juce::String &name, int index) {
    // Counting the buttons made lets layoutHolds notice a rebuilt tab even when the new button
    // lands at the address of a deleted one with the same title and bounds.
    ++buttonsMade_;
    return owner_ ? owner_->createTabButton(name, index) : juce::TabbedButtonBar::createTabButton(name, index);
}

void PatcherTabBar::lookAndFeelChanged() {
    // A changed look can ask for other tab lengths while everything layoutHolds compares stays
    // equal. The flag is cleared before the base class runs, since that lays the bar out again.
    laidOut_ = false;
    juce::TabbedButtonBar::lookAndFeelChanged();
}

void PatcherTabBar::resized() {
    // The toolkit calls this for a change of current tab as well as for a change of size. The
    // order of the two tests matters: restackFront uses the stored front_ pointer, which is known
    // to be one of the bar's live buttons only once layoutHolds has matched them all.
    if (layoutHolds() && restackFront()) return;
    juce::TabbedButtonBar::resized();
    keepLayout();
}

// True while nothing but the current tab can have changed since keepLayout: same bar bounds,
// orientation, look and number of tabs, and each button with the title, place and visibility it
// had then.
bool PatcherTabBar::layoutHolds() const {
    if (!laidOut_ || laidOutAfter_ != buttonsMade_ || laidOutIn_ != getLocalBounds() ||
        laidOutSide_ != getOrientation() || laidOutLook_ != &getLookAndFeel() ||
        static_cast<int>(placed_.size()) != getNumTabs())
        return false;
    for (int i = 0; i < getNumTabs(); ++i) {
        const Placed &p = placed_[static_cast<size_t>(i)];
        const juce::TabBarButton *b = getTabButton(i);
        if (b != p.button || b->getButtonText() != p.text || b->getBounds() != p.bounds || b->isVisible() != p.visible)
            return false;
    }
    return true;
}

void PatcherTabBar::keepLayout() {
    placed_.clear();
    for (int i = 0; i < getNumTabs(); ++i) {
        juce::TabBarButton *b = getTabButton(i);
        placed_.push_back({b, b->getButtonText(), b->getBounds(), b->isVisible()});
    }
    laidOutIn_ = getLocalBounds();
    laidOutSide_ = getOrientation();
    laidOutLook_ = &getLookAndFeel();
    laidOutAfter_ = buttonsMade_;
    juce::TabBarButton *current = getTabButton(getCurrentTabIndex());
    // A current tab that is hidden, for want of room for instance, does not count as the front
    // one; front_ is then null.
    front_ = current && current->isVisible() ? current : nullptr;
    // The short way is allowed only if the toolkit's own layout produced the stacking that
    // stackedWithFront expects. Otherwise each later call takes the full layout.
    laidOut_ = behindFrontTab() != nullptr && stackedWithFront(front_);
}

juce::Component *PatcherTabBar::behindFrontTab() const {
    // The bar's buttons, sorted, so that each child is told apart from them
    // without a type test and a walk through the tabs.
    std::vector<const juce::Component *> buttons;
    buttons.reserve(static_cast<size_t>(getNumTabs()));
    for (int i = 0; i < getNumTabs(); ++i) buttons.push_back(getTabButton(i));
    std::sort(buttons.begin(), buttons.end());
    // Exactly one child may be left after the buttons and the always-on-top children are set
    // aside. With none or with two the answer is null, which makes stackedWithFront fail and so
    // turns the short way off.
    juce::Component *found = nullptr;
    for (juce::Component *c : getChildren()) {
        if (c->isAlwaysOnTop() || std::binary_search(buttons.begin(), buttons.end(), c)) continue;
        if (found) return nullptr;  // not the toolkit's bar as it is known here
        found = c;
    }
    return found;
}

// Checks the children against the order a full layout gives. With tabs 0 to 3 all shown and tab 1
// in front, the order from the back is 3, 2, 0, the component behind the front tab, 1. Without a
// front tab the list ends at that component.
bool PatcherTabBar::stackedWithFront(const juce::TabBarButton *front) const {
    const juce::Component *behind = behindFrontTab();
    if (!behind) return false;
    // From the back: the buttons shown, the last first, then the component
    // behind the front tab, then the front tab.
    std::vector<const juce::Component *> want;
    want.reserve(static_cast<size_t>(getNumTabs()) + 1);
    for (int i = getNumTabs(); --i >= 0;)
        if (const juce::TabBarButton *b = getTabButton(i); b->isVisible() && b != front) want.push_back(b);
    want.push_back(behind);
    if (front) want.push_back(front);
    size_t at = 0;
    for (const juce::Component *c : getChildren()) {
        // Always-on-top children stay above the others whatever the tabs do, so they have no part
        // in the order.
        if (c->isAlwaysOnTop()) continue;
        // Hidden buttons take no place in the order.
        if (!c->isVisible() && dynamic_cast<const juce::TabBarButton *>(c)) continue;
        if (at >= want.size() || want[at] != c) return false;
        ++at;
    }
    return at == want.size();
}

// Brings the new front tab forward and puts the former one back in its row. With tabs A to D and C
// in front the order from the back is D, B, A, behind, C. Choosing A moves it to the end, then C
// goes just behind B, its nearest shown neighbour towards the first: D, C, B, behind, A.
bool PatcherTabBar::restackFront() {
    const int index = getCurrentTabIndex();
    juce::TabBarButton *current = getTabButton(index);
    juce::TabBarButton *front = current && current->isVisible() ? current : nullptr;
    juce::TabBarButton *was = front_ != front ? front_ : nullptr;
    if (front && front != front_) front->toFront(false);
    if (was) {
        // Just behind the next tab towards the first, else behind the
        // component behind the front tab.
        juce::Component *ahead = nullptr;
        // The new front tab is skipped as a neighbour because it has left the row. Going from B to
        // A finds none, so B goes directly behind the component that separates the row from the
        // front.
        for (int i = indexOfTabButton(was); --i >= 0 && !ahead;)
            if (juce::TabBarButton *b = getTabButton(i); b->isVisible() && b != front) ahead = b;
        if (!ahead) ahead = behindFrontTab();
        was->toBehind(ahead);
    }
    front_ = front;
    if (stackedWithFront(front)) return true;
    laidOut_ = false;  // restacked by someone else meanwhile: the whole layout puts it right
    return false;
}

TabbedButtonBarMouseListener::TabbedButtonBarMouseListener(PatcherTabbedComponent &owner, juce::TabbedButtonBar &bar)
    : owner_(owner), bar_(bar) {
    // The bar itself has to take clicks, or those beside the tabs would never arrive. Listening
    // without nested children leaves clicks on the ordinary tabs to their buttons.
    bar_.setInterceptsMouseClicks(true, true);
    bar_.addMouseListener(this, false);
}

TabbedButtonBarMouseListener::~TabbedButtonBarMouseListener() { bar_.removeMouseListener(this); }

void TabbedButtonBarMouseListener::mouseDown(const juce::MouseEvent &e) {
    if (!e.mods.isPopupMenu()) return;
    object *patcher = patcher_of(owner_.view);
    if (!patcher) return;
    const long shown = object_attr_getlong(patcher, tsym("showrootpatcherontab"));
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    jpopupmenu_additem(menu, 1, str_tr("Show Root Patcher on Tab"), nullptr, shown != 0, 0, nullptr);
    const juce::Point<int> at = e.getScreenPosition();
    const int chosen = frame_calls().popup_centred(menu, t_pt{static_cast<double>(at.x), static_cast<double>(at.y)}, 0);
    jpopupmenu_destroy(menu);
    // The menu has one item, with id 1; any other answer leaves the attribute as it is.
    if (chosen != 1) return;
    atom a;
    atom_setlong(&a, shown ? 0 : 1);
    // The change goes through the patcher's controller when there is one, and is set directly on
    // the patcher only without it.
    if (object *controller = jpatcher_get_controller(patcher))
        jpatchercontroller_setpatcherattr(controller, tsym("showrootpatcherontab"), 1, &a);
    else
        object_attr_setvalueof(patcher, tsym("showrootpatcherontab"), 1, &a);
}

// --- The tabbed component ------------------------------------------------------------------------

PatcherTabbedComponent::PatcherTabbedComponent(object *rootView)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop), holder(nullptr), view(rootView) {
    // The toolkit's bar would report to the base class, which swaps pages in its own way. This one
    // reports to tabBarChangedTab instead. It must be in place before the mouse listener is made,
    // since that keeps a reference to the bar.
    removeChildComponent(tabs.get());
    tabs = std::make_unique<PatcherTabBar>(*this, juce::TabbedButtonBar::TabsAtTop);
    addAndMakeVisible(tabs.get());
    setOutline(0);
    if (view) object_method(view, tsym("getholder"), &holder);
    mouseListener = std::make_unique<TabbedButtonBarMouseListener>(*this, getTabbedButtonBar());
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherTabbedComponent::~PatcherTabbedComponent() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    // The listener unregisters from the bar in its destructor, so it goes while the bar exists.
    // updating_ is then set so that clearing the tabs neither shows pages nor activates views that
    // are about to be freed.
    mouseListener.reset();
    updating_ = true;
    clearTabs();
    tabData.clear();
    if (auto *bar = dynamic_cast<PatcherTabBar *>(tabs.get())) bar->detach();
}

juce::Component *PatcherTabbedComponent::getPage(int index) const {
    // Both sizes are tested because addTab adds the toolkit's tab before its page is appended, and
    // the toolkit may report a change in between.
    if (index < 0 || index >= getNumTabs() || index >= static_cast<int>(pages_.size())) return nullptr;
    return pages_[static_cast<size_t>(index)].getComponent();
}

// The page is the key that joins a toolkit tab to its entry. A null page must not match, or it
// would find the first entry whose content is gone.
TabData *PatcherTabbedComponent::dataForContent(juce::Component *page) const {
    if (!page) return nullptr;
    for (const auto &d : tabData)
        if (d->content.getComponent() == page) return d.get();
    return nullptr;
}

object *PatcherTabbedComponent::currentTabView() const {
    TabData *d = dataForContent(getCurrentPage());
    return d ? d->liveView() : nullptr;
}

void PatcherTabbedComponent::updateTabs() {
    object *patcher = patcher_of(view);
    if (!patcher) return;
    // Both are read before the tabs are cleared, after which there is no current page. The focus
    // is kept in a safe pointer because its component may be deleted along with a dropped tab.
    object *wasCurrent = currentTabView();
    juce::Component::SafePointer<juce::Component> focused = juce::Component::getCurrentlyFocusedComponent();

    updating_ = true;
    // Mark and sweep: every entry is marked, those still in the list are unmarked as their tabs
    // are added again, and what stays marked is freed. Surviving tabs thus keep their view and
    // their last focus through a rename or a reordering.
    for (auto &d : tabData) d->pendingFree = true;
    clearTabs();
    pages_.clear();
    if (t_linklist *list = jpatcher_get_tablist(patcher))
        for (long i = 0, n = static_cast<long>(linklist_getsize(list)); i < n; ++i)
            if (auto *tab = static_cast<object *>(linklist_getindex(list, i))) addPatchertabIfNeededElseUpdateName(tab);
    deletePendingFreeOnAllTabData();
    updating_ = false;

    // The tab that was current stays so; else the first one that can be.
    int want = -1, first = -1;
    // With the names "?", "!!Voices" and "Mixer" the first two cannot be selected, so first
    // becomes 2. That tab is chosen when the former current view is no longer among the tabs.
    for (int i = 0; i < getNumTabs(); ++i) {
        TabData *d = dataForContent(getPage(i));
        auto *button = dynamic_cast<PatcherTabBarButton *>(getTabbedButtonBar().getTabButton(i));
        const bool selectable = !button || (!button->isHelpMenuTab && !button->isInert);
        if (first < 0 && selectable) first = i;
        if (want < 0 && selectable && d && wasCurrent && d->liveView() == wasCurrent) want = i;
    }
    if (want < 0) want = first;
    // Setting the index the bar already has reports nothing, yet the page behind it may be another
    // one now, so the handler is called directly. With no selectable tab want is -1, and no page
    // is shown.
    if (getCurrentTabIndex() == want)
        currentTabChanged(want, getCurrentTabName());
    else
        setCurrentTabIndex(want);

    // Showing a page takes the focus, so it is handed back to the component that had it, provided
    // that one survived and is still in sight.
    if (juce::Component *c = focused.getComponent(); c && c->isShowing()) c->grabKeyboardFocus();
}

void PatcherTabbedComponent::addPatchertabIfNeededElseUpdateName(object *tab) {
    symbol *name = object_attr_getsym(tab, tsym("tabname"));
    TabData *entry = nullptr;
    for (auto &d : tabData)
        if (d->tab == tab) entry = d.get();
    if (entry) {
        entry->pendingFree = false;
    } else {
        // Making an entry can create a whole patcher view, which is why it is done only for a tab
        // object not seen before.
        tabData.push_back(std::make_unique<TabData>(view, tab));
        entry = tabData.back().get();
    }
    juce::String text = juce::String::fromUTF8(name && *name->name ? name->name : "unnamed");
    // The toolkit is given no content component: it supplies the title, while pages_ and showPage
    // manage the page. The page is appended right after, so that its index matches the tab's.
    addTab(text, juce::Colours::white, nullptr, false);
    pages_.emplace_back(entry->content.getComponent());
    resized();
}

void PatcherTabbedComponent::deletePendingFreeOnAllTabData() {
    // Runs backwards because erasing shifts the later entries down. The page is taken out first,
    // as erasing the entry frees the tab's own view.
    for (size_t i = tabData.size(); i-- > 0;) {
        if (!tabData[i]->pendingFree) continue;
        // The page leaves with its tab (the root view's canvas outlives it).
        if (juce::Component *c = tabData[i]->content.getComponent(); c && c->getParentComponent() == this) {
            c->setVisible(false);
            removeChildComponent(c);
        }
        tabData.erase(tabData.begin() + static_cast<long>(i));
    }
}

void PatcherTabbedComponent::tabBarChangedTab(int index, const juce::String &name) {
    resized();
    currentTabChanged(index, name);
}

void PatcherTabbedComponent::currentTabChanged(int index, const juce::String &) {
    // Clearing and adding tabs makes the bar report changes of its own. Acting on them would show
    // half-built tabs, so updateTabs picks the tab once at the end.
    if (updating_) return;
    showPage(getPage(index));
    activateCurrentTabPatcherview();
}

// --- Pages ---------------------------------------------------------------------------------------
//
// The toolkit takes the page it puts away out of the component and gives the
// next one the look and feel anew, and so every box of both pages loses its
// picture and is drawn again. Here a page that has been shown stays a child,
// hidden while its tab is not current, and its boxes keep their pictures:
// bringing a tab forward costs what bringing a window forward does.

juce::Rectangle<int> PatcherTabbedComponent::pageArea() const {
    // With the bar on top, 26 deep, in a component of 600 by 400, the page gets 600 by 374
    // starting at y 26.
    juce::Rectangle<int> area = getLocalBounds();
    const int depth = getTabBarDepth();
    switch (getOrientation()) {
        case juce::TabbedButtonBar::TabsAtTop: area.removeFromTop(depth); break;
        case juce::TabbedButtonBar::TabsAtBottom: area.removeFromBottom(depth); break;
        case juce::TabbedButtonBar::TabsAtLeft: area.removeFromLeft(depth); break;
        case juce::TabbedButtonBar::TabsAtRight: area.removeFromRight(depth); break;
    }
    return area;
}

void PatcherTabbedComponent::resized() {
    juce::TabbedComponent::resized();
    const juce::Rectangle<int> area = pageArea();
    // The toolkit knows nothing of these pages, so they are placed here. Hidden ones are sized too
    // and need no further layout when they come forward.
    for (auto &p : pages_)
        if (juce::Component *c = p.getComponent()) c->setBounds(area);
}

void PatcherTabbedComponent::showPage(juce::Component *page) {
    juce::Component *was = shown_.getComponent();
    // A page dropped by deletePendingFreeOnAllTabData or moved to another parent is no longer ours
    // to hide.
    if (was && was->getParentComponent() != this) was = nullptr;  // taken elsewhere meanwhile
    if (page == was && (!page || page->isVisible())) return;
    shown_ = page;
    // The new page takes the keyboard focus first, so that the old one goes
    // without handing it on: straight to where it was last inside the page,
    // else to the page, which hands it to its canvas.
    if (page) {
        if (page->getParentComponent() != this) {
            addChildComponent(page);
            // Done only when the page joins this component, not at every switch; repeating it
            // would cost the boxes the pictures they keep.
            page->sendLookAndFeelChange();
        }
        page->setBounds(pageArea());
        page->setVisible(true);
        page->toFront(false);
        TabData *entry = dataForContent(page);
        if (juce::Component *last = entry ? entry->lastFocused.getComponent() : nullptr; last && page->isParentOf(last))
            last->grabKeyboardFocus();
        // The last focused component may be gone or may have refused the focus; the page then
        // takes it itself.
        if (!page->hasKeyboardFocus(true)) page->grabKeyboardFocus();
    }
    if (was && was != page) {
        // The guard must be alive during the hiding, because that is when the boxes would let go
        // of their pictures.
        BoxComponent::KeepPictures keep;
        was->setVisible(false);
    }
}

void PatcherTabbedComponent::activateCurrentTabPatcherview() {
    TabData *entry = dataForContent(getCurrentPage());
    object *active = entry ? entry->liveView() : nullptr;
    // Without a current page, or when its view has died, the root view is activated in its place.
    if (!active) active = view;
    if (active) {
        object_method(active, tsym("activate"), reinterpret_cast<void *>(1));
        if (auto *app = static_cast<object *>(tsym("qor")->binding); app && holder)
            object_attr_setobj(app, tsym("activewindow"), holder);
        // The toolbars are built again only for a view with other toolbars.
        auto *frame = findParentComponentOfClass<PatcherFrameComponent>();
        // The frame is asked only if the view can refresh toolbars at all. Its answer true means
        // the existing items have already taken the states of this view; without a frame the
        // toolbars are built anew.
        if (zgetfn(active, tsym("refreshtoolbars")) && !(frame && frame->toolbarsFollowView(active)))
            object_method(active, tsym("refreshtoolbars"));
        if (view) object_notify(view, tsym("activetabviewchanged"), active);
    }
    // This comes after the activation and the toolbars, so the component last used in the page
    // ends up with the focus. It is left alone if it has the focus already or is not showing.
    if (entry)
        if (juce::Component *c = entry->lastFocused.getComponent();
            c && c != juce::Component::getCurrentlyFocusedComponent() && c->isShowing())
            c->grabKeyboardFocus();
}

void PatcherTabbedComponent::globalFocusChanged(juce::Component *focused) {
    juce::Component *page = getCurrentPage();
    // Focus that goes to nothing, or to a toolbar or another window, leaves the entry as it was,
    // so the page can return to the place last used inside it.
    if (!focused || !page || (focused != page && !page->isParentOf(focused))) return;
    if (TabData *d = dataForContent(page)) d->lastFocused = focused;
}

void PatcherTabbedComponent::paint(juce::Graphics &g) {
    auto *look = dynamic_cast<app::QorLookAndFeel *>(&getLookAndFeel());
    if (!look) return;
    const juce::TabbedButtonBar &bar = getTabbedButtonBar();
    juce::Graphics::ScopedSaveState state(g);
    // The clip and the shifted origin let the look paint the bar in its own coordinates without
    // touching the page area. With another look and feel nothing is painted.
    g.reduceClipRegion(bar.getBounds());
    g.setOrigin(bar.getPosition());
    look->paintBarBackground(g, bar.getWidth(), bar.getHeight(), bar.isVertical(), false);
}

juce::TabBarButton *PatcherTabbedComponent::createTabButton(const juce::String &name, int) {
    // The name carries the kind of tab: "!!Voices" gives an inert tab titled "Voices", and "?"
    // alone gives the help tab. The prefix is tested first, so "!!?" is inert and opens no menu.
    if (name.startsWith("!!"))
        return new PatcherTabBarButton(name.substring(2), getTabbedButtonBar(), *this, false, true);
    return new PatcherTabBarButton(name, getTabbedButtonBar(), *this, name == "?", false);
}

void PatcherTabbedComponent::showSeeAlsoMenu(juce::Button *button, const juce::String &) {
    t_jpopupmenu *menu = tabs_helpfilemenu(view);
    if (!menu) return;
    // The menu opens below the button, or below the whole component when no button is given. The
    // menu belongs to this method, which destroys it once the popup call returns.
    const juce::Rectangle<int> r = button ? button->getScreenBounds() : getScreenBounds();
    frame_calls().popup_below(menu,
                               t_rect{static_cast<double>(r.getX()), static_cast<double>(r.getY()),
                                      static_cast<double>(r.getWidth()), static_cast<double>(r.getHeight())},
                               0);
    jpopupmenu_destroy(menu);
}

t_jpopupmenu *tabs_helpfilemenu(object *) {
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    jpopupmenu_additem(menu, 1, str_tr("No Help Files"), nullptr, 0, 1, nullptr);
    return menu;
}

}  // namespace qor::editor::frame
