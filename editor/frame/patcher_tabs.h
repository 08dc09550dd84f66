// The tabs of a patcher window: when the window's patcher lists tabs (its
// subpatchers shown on tabs, perhaps itself), the frame shows a tabbed
// component in place of the canvas, each tab showing the canvas of one
// patcher view: the window's own for the root patcher, a view of its own
// (inside the same window holder) for every other.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "qor/qor.h"

namespace qor::editor::frame {

class PatcherTabbedComponent;

// One tab: the record it shows and the view of that record's patcher.
struct TabData {
    TabData(object *rootView, object *tabObject);
    ~TabData();
    TabData(const TabData &) = delete;
    TabData &operator=(const TabData &) = delete;

    // The view shown, or null once it is gone.
    object *liveView() const;

    object *view;     // the root view the tab belongs to
    object *tab;      // the patcher's tab record
    object *tabView;  // weak pointer to the view shown in the tab
    juce::Component::SafePointer<juce::Component> content;      // that view's canvas, the tab's page
    juce::Component::SafePointer<juce::Component> lastFocused;  // inside the page
    bool pendingFree = false;
};

// A tab's button: a name beginning "!!" makes a label between tabs that
// takes no clicks; "?" opens the help-file menu on mouse-down and is never
// selected.
class PatcherTabBarButton : public juce::TabBarButton {
public:
    PatcherTabBarButton(const juce::String &name, juce::TabbedButtonBar &bar, PatcherTabbedComponent &owner,
                        bool helpMenu, bool inert);
    bool hitTest(int x, int y) override;
    void clicked(const juce::ModifierKeys &mods) override;
    // On the left the tabs are rows of text, one under the other. The
    // length is measured once for each title, depth, side and look.
    int getBestTabLength(int depth) override;
    void paintButton(juce::Graphics &g, bool isMouseOver, bool isButtonDown) override;

    const bool isHelpMenuTab;
    const bool isInert;

private:
    struct MeasuredLength {
        juce::String text;
        int depth = -1;
        const juce::LookAndFeel *look = nullptr;
        int length = 0;
    };

    PatcherTabbedComponent &owner_;
    MeasuredLength measured_;
};

// The tab bar of the tabbed component. Whenever the current tab changes, the
// toolkit's bar lays every button out again (measuring each title) and
// restacks all of them, and each move repaints the bar behind the button and
// sends a fake mouse move; yet nothing of its layout depends on which tab is
// current. This bar lays its buttons out as the toolkit's does, and while
// what the layout is made of stays the same (the bar's size, side and look,
// its buttons in order, their titles, places and visibility) a change of the
// current tab only moves the tab put away and the tab brought forward to the
// places in the stacking order that the whole layout would give them.
class PatcherTabBar : public juce::TabbedButtonBar {
public:
    PatcherTabBar(PatcherTabbedComponent &owner, Orientation orientation);

    // The owner is going: no more calls to it.
    void detach() { owner_ = nullptr; }

    void resized() override;
    void lookAndFeelChanged() override;
    void currentTabChanged(int index, const juce::String &name) override;
    void popupMenuClickOnTab(int index, const juce::String &name) override;
    juce::TabBarButton *createTabButton(const juce::String &name, int index) override;

private:
    struct Placed {
        juce::TabBarButton *button;
        juce::String text;
        juce::Rectangle<int> bounds;
        bool visible;
    };

    bool layoutHolds() const;
    void keepLayout();
    // The component the toolkit's bar keeps just behind the front tab.
    juce::Component *behindFrontTab() const;
    // Whether the buttons shown and the component behind the front tab are
    // stacked as the whole layout stacks them with this button in front.
    bool stackedWithFront(const juce::TabBarButton *front) const;
    bool restackFront();

    PatcherTabbedComponent *owner_;
    std::vector<Placed> placed_;
    juce::Rectangle<int> laidOutIn_;
    Orientation laidOutSide_ = TabsAtTop;
    const juce::LookAndFeel *laidOutLook_ = nullptr;
    juce::TabBarButton *front_ = nullptr;
    unsigned buttonsMade_ = 0, laidOutAfter_ = 0;
    bool laidOut_ = false;
};

// The context menu of the tab bar: whether the root patcher shows on a tab.
class TabbedButtonBarMouseListener : public juce::MouseListener {
public:
    TabbedButtonBarMouseListener(PatcherTabbedComponent &owner, juce::TabbedButtonBar &bar);
    ~TabbedButtonBarMouseListener() override;
    void mouseDown(const juce::MouseEvent &e) override;

private:
    PatcherTabbedComponent &owner_;
    juce::TabbedButtonBar &bar_;
};

class PatcherTabbedComponent : public juce::TabbedComponent, public juce::FocusChangeListener {
public:
    explicit PatcherTabbedComponent(object *rootView);
    ~PatcherTabbedComponent() override;

    // Follows the patcher's tab list: keeps the entries of records still
    // listed, makes views for new ones, frees the others' views, and keeps
    // the current tab's view current.
    void updateTabs();
    void addPatchertabIfNeededElseUpdateName(object *tab);
    void deletePendingFreeOnAllTabData();
    void activateCurrentTabPatcherview();
    void showSeeAlsoMenu(juce::Button *button, const juce::String &name);

    void paint(juce::Graphics &g) override;
    void resized() override;
    void currentTabChanged(int index, const juce::String &name) override;
    juce::TabBarButton *createTabButton(const juce::String &name, int index) override;
    void globalFocusChanged(juce::Component *focused) override;
    // The tab bar's change of the current tab, as the toolkit's tabbed
    // component takes it from its own bar (the pages are shown here).
    void tabBarChangedTab(int index, const juce::String &name);

    // The page of the tab at the index (its view's canvas), or null. The
    // tabbed component shows its pages itself: the toolkit's tabs have none.
    juce::Component *getPage(int index) const;
    juce::Component *getCurrentPage() const { return getPage(getCurrentTabIndex()); }
    // The view of the current tab while it lives, else null.
    object *currentTabView() const;
    // The entry showing this page, or null.
    TabData *dataForContent(juce::Component *page) const;
    const std::vector<std::unique_ptr<TabData>> &entries() const { return tabData; }

    object *holder;
    object *const view;

private:
    juce::Rectangle<int> pageArea() const;
    void showPage(juce::Component *page);

    std::vector<std::unique_ptr<TabData>> tabData;
    std::vector<juce::Component::SafePointer<juce::Component>> pages_;  // by tab index
    juce::Component::SafePointer<juce::Component> shown_;               // the page on show
    std::unique_ptr<TabbedButtonBarMouseListener> mouseListener;
    bool updating_ = false;
};

// The help-file menu of a view's patcher (none is known yet: the menu says
// so). The caller destroys it.
t_jpopupmenu *tabs_helpfilemenu(object *view);

}  // namespace qor::editor::frame
