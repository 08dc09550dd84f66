// The tabs of a patcher window, on an Xvfb of the test's own with the test's
// copy of the toolkit, of the patcher view and of the frame: a patcher whose
// subpatchers show on tabs gets a tab bar (on top, or on the left), one view
// per subpatcher tab, a label tab that takes no clicks and a help tab that
// opens its menu; clicks on the tabs change the active view; updates keep
// the current tab, renamed tabs keep their page, removed tabs free their
// view, and an empty tab list gives the canvas back its place.
#include "editor/boxes/box_component.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "frame_window_fixture.h"
#include "screen_image.h"

namespace {

using namespace qor::test;
using FrameTabs = FrameWindow;

// --- The tab bar ----------------------------------------------------------------------------------------

TEST_F(FrameTabs, SubpatchersOnTabsOnTopWithTheRootFirst) {
    load({{"alpha", 10}, {"beta", 100}});
    show();
    ASSERT_NE(frame->getTabs(), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"main (root)", "alpha", "beta"}));
    EXPECT_EQ(frame->getTabs()->getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    EXPECT_EQ(frame->getTabs()->getTabBarDepth(), 26);
    // The root tab shows the window's own canvas; the others views of their own.
    EXPECT_EQ(frame->getTabs()->getPage(0), as_view(root)->canvas);
    object *alpha = view_of_tab("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_NE(alpha, root);
    EXPECT_EQ(object_attr_getobj(alpha, S("patcher")), sub(0));
    EXPECT_EQ(frame->getActivePatcherview(), root);
    EXPECT_EQ(frame->centre(), frame->getTabs());
    snapshot("tabs_top.png");
}

TEST_F(FrameTabs, ANonZeroOrientationPutsTheTabsOnTheLeft) {
    load({{"alpha", 10}, {"beta", 100}});
    show();
    object_attr_setlong(patcher, S("taborientation"), 1);
    EXPECT_EQ(frame->getTabs()->getOrientation(), juce::TabbedButtonBar::TabsAtLeft);
    EXPECT_EQ(frame->getTabs()->getTabBarDepth(), 150);
    gui_session::dispatch_for(50);
    snapshot("tabs_left.png");
    object_attr_setlong(patcher, S("taborientation"), 0);
    EXPECT_EQ(frame->getTabs()->getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    EXPECT_EQ(frame->getTabs()->getTabBarDepth(), 26);
}

// Clicks: an ordinary tab becomes current and its view the active one; a
// "!!" label takes no click; "?" opens the help menu on the press and never
// becomes current.
TEST_F(FrameTabs, ClicksOnOrdinaryLabelAndHelpTabs) {
    load({{"alpha", 10}, {"!!label", 100}, {"?", 200}});
    show();
    EXPECT_EQ(names(), (std::vector<std::string>{"main (root)", "alpha", "label", "?"}));
    click_tab("alpha");
    EXPECT_EQ(frame->getTabs()->getCurrentTabIndex(), index_of("alpha"));
    EXPECT_EQ(frame->getActivePatcherview(), view_of_tab("alpha"));
    EXPECT_TRUE(as_view(view_of_tab("alpha"))->canvas->isShowing());
    EXPECT_FALSE(as_view(root)->canvas->isShowing());

    click_tab("label");
    EXPECT_EQ(frame->getTabs()->getCurrentTabIndex(), index_of("alpha")) << "a label takes no click";

    click_tab("?");
    EXPECT_EQ(g_popups.below, 1) << "the help menu opens";
    EXPECT_EQ(frame->getTabs()->getCurrentTabIndex(), index_of("alpha")) << "the help tab is never current";
    const juce::Rectangle<int> help = frame->getTabs()->getTabbedButtonBar().getTabButton(index_of("?"))->getScreenBounds();
    EXPECT_EQ(juce::Rectangle<int>(static_cast<int>(g_popups.lastRect.x), static_cast<int>(g_popups.lastRect.y),
                                   static_cast<int>(g_popups.lastRect.width), static_cast<int>(g_popups.lastRect.height)),
              help);

    click_tab("main (root)");
    EXPECT_EQ(frame->getActivePatcherview(), root);
    EXPECT_TRUE(as_view(root)->canvas->isShowing());
}

// The toolbars follow the view of the current tab: its toolbar id, not the
// window's own view's.
TEST_F(FrameTabs, TheToolbarsAreThoseOfTheCurrentTabsView) {
    load({{"alpha", 10}, {"beta", 100}});
    show();
    object_attr_setsym(root, S("toolbarid"), S("tabs.rootbar"));
    object *alpha = view_of_tab("alpha");
    ASSERT_NE(alpha, nullptr);
    object_attr_setlong(alpha, S("toolbarvisible"), 1);
    object_attr_setsym(alpha, S("toolbarid"), S("tabs.alphabar"));
    object_attr_setlong(root, S("toolbarvisible"), 1);
    // The tab's view reaches the frame through the window holder, which
    // this window has not: the frame is asked as that view's
    // "refreshtoolbars" asks it.
    click_tab("alpha");
    ASSERT_EQ(frame->getActivePatcherview(), alpha);
    frame->toolbarChanged();
    EXPECT_EQ(frame->bottomToolbar->toolbarId, S("tabs.alphabar"));
    EXPECT_EQ(frame->topToolbar->toolbarId, S("tabs.alphabar"));
    click_tab("main (root)");
    EXPECT_EQ(frame->bottomToolbar->toolbarId, S("tabs.rootbar"));
}

// Tabs whose views have the same toolbars switch without building them
// again: their items stay and show the states of the view in front. A view
// with other toolbars still gets its own.
TEST_F(FrameTabs, TabsWithTheSameToolbarsKeepTheirItems) {
    static const bool defined = [] {
        atom entry;
        atom_setsym(&entry, S("tabs_samecmd"));
        jcommand_new(S("tabs_samecmd"), S("Same"), S("owner"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        jtoolbar_new(S("tabs.samebar"), 1, &entry);
        jtoolbar_new(S("tabs.otherbar"), 1, &entry);
        return true;
    }();
    ASSERT_TRUE(defined);
    load({{"alpha", 10}, {"beta", 100}});
    show();
    object *alpha = view_of_tab("alpha");
    object *beta = view_of_tab("beta");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    for (object *v : {root, alpha, beta}) {
        object_attr_setlong(v, S("toolbarvisible"), 1);
        object_attr_setsym(v, S("toolbarid"), S("tabs.samebar"));
    }
    frame->toolbarChanged();
    ASSERT_EQ(frame->bottomToolbar->getNumItems(), 1);
    juce::Component::SafePointer<juce::Component> item = frame->bottomToolbar->getItemComponent(0);
    click_tab("alpha");
    click_tab("main (root)");
    EXPECT_NE(item.getComponent(), nullptr) << "not built again";
    EXPECT_EQ(frame->bottomToolbar->toolbarId, S("tabs.samebar"));

    object_attr_setsym(root, S("toolbarid"), S("tabs.otherbar"));
    click_tab("alpha");
    click_tab("main (root)");
    EXPECT_EQ(item.getComponent(), nullptr) << "built for the other toolbars";
    EXPECT_EQ(frame->bottomToolbar->toolbarId, S("tabs.otherbar"));
}

// Bringing a tab forward again shows its page as it was left, the focus in
// it: its boxes are drawn from their pictures, not anew, unless they asked
// to be meanwhile; the page it leaves is hidden.
TEST_F(FrameTabs, APageShownAgainDrawsOnlyWhatChangedWhileAway) {
    struct counting final : juce::Component {
        int paints = 0;
        juce::Colour colour = juce::Colours::red;
        void paint(juce::Graphics &g) override {
            ++paints;
            g.fillAll(colour);
        }
    };
    load({{"alpha", 10}, {"beta", 100}});
    auto *b = reinterpret_cast<t_jbox *>(
        newobject_sprintf(sub(0), "@qorclass newobj @text \"+ 0\" @patching_rect 20 20 60 22"));
    ASSERT_NE(b, nullptr);
    show();
    click_tab("alpha");
    object *alpha = view_of_tab("alpha");
    ASSERT_NE(alpha, nullptr);
    juce::Component *page = as_view(alpha)->canvas;
    auto *box = dynamic_cast<qor::editor::BoxComponent *>(as_view(alpha)->canvas->boxComponentFromBox(&b->b_ob));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->getCachedComponentImage(), nullptr);
    auto inside = std::make_unique<counting>();
    object_method(alpha, S("setcontainedcomponent"), &b->b_ob, inside.get());
    auto shown = [&](const char *name) {
        click_tab(name);
        window->getPeer()->performAnyPendingRepaintsNow();
    };
    window->getPeer()->performAnyPendingRepaintsNow();
    const int drawn = inside->paints;
    ASSERT_GT(drawn, 0);

    shown("beta");
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(as_view(view_of_tab("beta"))->canvas->isShowing());
    shown("alpha");
    EXPECT_TRUE(page->isShowing());
    EXPECT_EQ(inside->paints, drawn) << "drawn from its picture";
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE(focused && (focused == page || page->isParentOf(focused)));

    shown("beta");
    inside->colour = juce::Colours::blue;
    inside->repaint();
    shown("alpha");
    EXPECT_GT(inside->paints, drawn) << "it asked to be drawn while its page was away";
    const juce::Point<int> centre = window->getLocalPoint(inside.get(), inside->getLocalBounds().getCentre());
    EXPECT_EQ(window->createComponentSnapshot(window->getLocalBounds()).getPixelAt(centre.x, centre.y),
              juce::Colours::blue);
}

// --- Switching -------------------------------------------------------------------------------------------

// The bar as it stands: its children shown, from the back (where hidden
// tabs lie among them changes nothing), and each button's place and
// visibility.
struct bar_state {
    std::vector<const juce::Component *> order;
    std::vector<juce::Rectangle<int>> bounds;
    std::vector<bool> visible;
    bool operator==(const bar_state &) const = default;
};

bar_state state_of(const juce::TabbedButtonBar &bar) {
    bar_state s;
    for (const juce::Component *c : bar.getChildren())
        if (c->isVisible()) s.order.push_back(c);
    for (int i = 0; i < bar.getNumTabs(); ++i) {
        s.bounds.push_back(bar.getTabButton(i)->getBounds());
        s.visible.push_back(bar.getTabButton(i)->isVisible());
    }
    return s;
}

// Counts the changes of a component's children (each restacking is one).
struct children_changes final : juce::ComponentListener {
    int count = 0;
    void componentChildrenChanged(juce::Component &) override { ++count; }
};

// A change of the current tab moves the tab put away and the tab brought
// forward only, and leaves the bar as the toolkit's whole layout leaves it:
// with the tabs on top, on the left, and more of them than fit (the rest
// behind the extra-tabs button, from whose menu a hidden tab is chosen).
TEST_F(FrameTabs, ASwitchLeavesTheBarAsTheWholeLayoutDoes) {
    struct layout_case {
        const char *what;
        int subpatchers;
        long orientation;
    };
    for (const layout_case &c : {layout_case{"on top", 4, 0}, layout_case{"on the left", 4, 1},
                                 layout_case{"more than fit", 12, 0}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, int>> subs;
        for (int i = 0; i < c.subpatchers; ++i) subs.push_back({"subpatcher " + std::to_string(i), 10 + 70 * i});
        load(subs);
        show();
        object_attr_setlong(patcher, S("taborientation"), c.orientation);
        gui_session::dispatch_for(30);
        juce::TabbedButtonBar &bar = frame->getTabs()->getTabbedButtonBar();
        const int tabs = bar.getNumTabs();
        ASSERT_EQ(tabs, c.subpatchers + 1);
        int hidden = 0;
        for (int i = 0; i < tabs; ++i) hidden += bar.getTabButton(i)->isVisible() ? 0 : 1;
        EXPECT_EQ(hidden > 0, c.subpatchers > 4) << "some tabs do not fit";
        children_changes changes;
        bar.addComponentListener(&changes);
        for (int index : {2, 1, 3, 0, tabs - 1, 2, tabs - 2, 4, 0}) {
            SCOPED_TRACE(index);
            changes.count = 0;
            juce::TabBarButton *button = bar.getTabButton(index);
            if (button->isVisible())
                click_tab(button->getButtonText().toStdString());
            else
                bar.setCurrentTabIndex(index);
            ASSERT_EQ(bar.getCurrentTabIndex(), index);
            EXPECT_LE(changes.count, 2) << "only the two tabs concerned move";
            const bar_state after = state_of(bar);
            bar.juce::TabbedButtonBar::resized();  // the toolkit's own layout
            EXPECT_TRUE(after == state_of(bar));
        }
        bar.removeComponentListener(&changes);
        close_window();
        object_free(patcher);
        patcher = nullptr;
    }
}

// On the screen, the bar after a switch shows what a whole repaint of it
// shows: the tabs whose look changed were drawn again, nothing else needed.
TEST_F(FrameTabs, TheBarOnTheScreenAfterASwitchIsAsARepaintDrawsIt) {
    load({{"alpha", 10}, {"beta", 100}, {"gamma with a long title", 200}, {"delta", 300}});
    show();
    juce::TabbedButtonBar &bar = frame->getTabs()->getTabbedButtonBar();
    const juce::Rectangle<int> area = bar.getScreenBounds();
    // The bar's pixels once the display shows the same picture twice running.
    auto pixels = [&] {
        std::vector<unsigned char> last, now;
        for (int i = 0; i < 20; ++i) {
            window->getPeer()->performAnyPendingRepaintsNow();
            gui_session::dispatch_for(40);
            const screen_image img = capture_screen(session_->display_name());
            now.clear();
            for (int y = area.getY(); y < area.getBottom() && !img.empty(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    for (int k = 0; k < 3; ++k)
                        now.push_back(img.rgb[(static_cast<size_t>(y) * img.width + x) * 3 + k]);
            if (!now.empty() && now == last) break;
            last = now;
        }
        return now;
    };
    for (const char *name : {"gamma with a long title", "alpha", "delta", "main (root)", "beta"}) {
        SCOPED_TRACE(name);
        click_tab(name);
        gui_session::dispatch_for(150);  // the pressed look flashed and gone
        const std::vector<unsigned char> switched = pixels();
        ASSERT_FALSE(switched.empty());
        bar.repaint();
        EXPECT_TRUE(switched == pixels()) << "what a whole repaint draws";
    }
}

// The tab bar's context menu turns the root tab off as a change of the patcher.
TEST_F(FrameTabs, TheContextMenuTogglesTheRootTab) {
    load({{"alpha", 10}, {"beta", 100}});
    show();
    g_popups.answer = 1;
    juce::TabbedButtonBar &bar = frame->getTabs()->getTabbedButtonBar();
    click(bar, {static_cast<float>(bar.getWidth() - 5), 10.0f}, true);
    EXPECT_EQ(g_popups.centred, 1);
    EXPECT_EQ(object_attr_getlong(patcher, S("showrootpatcherontab")), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta"}));
}

// --- Updates --------------------------------------------------------------------------------------------

TEST_F(FrameTabs, TheCurrentTabStaysCurrentWhenTheOrderChanges) {
    load({{"alpha", 10}, {"beta", 100}});
    show();
    click_tab("beta");
    object *beta = view_of_tab("beta");
    t_rect r{0, 200, 60, 22};
    jbox_set_patching_rect(reinterpret_cast<t_jbox *>(jpatcher_get_box(sub(1))), &r);
    EXPECT_EQ(names(), (std::vector<std::string>{"main (root)", "beta", "alpha"}));
    EXPECT_EQ(frame->getTabs()->getCurrentTabIndex(), 1);
    EXPECT_EQ(view_of_tab("beta"), beta) << "the tab kept its view";
    EXPECT_EQ(frame->getActivePatcherview(), beta);
}

TEST_F(FrameTabs, RenamingKeepsThePageAndRemovingFreesTheView) {
    load({{"alpha", 10}, {"beta", 100}});
    show();
    object *alpha = view_of_tab("alpha");
    juce::Component *page = frame->getTabs()->getPage(index_of("alpha"));
    object_attr_setsym(sub(0), S("title"), S("renamed with a longer title"));
    frame->updateTabs();
    ASSERT_GE(index_of("renamed with a longer title"), 0) << ::testing::PrintToString(names());
    EXPECT_EQ(view_of_tab("renamed with a longer title"), alpha);
    EXPECT_EQ(frame->getTabs()->getPage(index_of("renamed with a longer title")), page);
    // Its button is as long as the new title asks (measured here anew).
    juce::TabBarButton *button = frame->getTabs()->getTabbedButtonBar().getTabButton(index_of("renamed with a longer title"));
    EXPECT_EQ(button->getWidth(), button->getLookAndFeel().getTabButtonBestWidth(*button, button->getHeight()));

    object *watch = weakptr_new(alpha);
    object_attr_setlong(sub(0), S("showontab"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"main (root)", "beta"}));
    EXPECT_EQ(weakptr_get(watch), nullptr) << "the removed tab's view is freed";
    object_free(watch);
    EXPECT_NE(as_view(root)->canvas, nullptr) << "the root view stays";
}

// The rectangle a patcher keeps for its window is where the window shows
// it, whichever tab is current: the root patcher's is the tabs' own place
// (the bar and the page under it), a tab's the page it shows on; a tab never
// shown keeps its patcher's own rectangle.
TEST_F(FrameTabs, TheRectanglesKeptForTheWindowAreWhereItShowsThemWhicheverTabIsCurrent) {
    load({{"alpha", 10}, {"beta", 100}});
    show();
    const auto rect_of = [](object *view) {
        double v[4] = {-1, -1, -1, -1};
        object_attr_getdouble_array(view, S("rect"), 4, v);
        return juce::Rectangle<int>(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                    static_cast<int>(v[3]))
            .toString()
            .toStdString();
    };
    const std::string tabs = frame->getTabs()->getScreenBounds().toString().toStdString();
    EXPECT_EQ(rect_of(root), tabs);
    click_tab("alpha");
    EXPECT_EQ(rect_of(root), tabs) << "the root patcher's page is put away, its window is not";
    const juce::Rectangle<int> page = as_view(view_of_tab("alpha"))->canvas->getScreenBounds();
    EXPECT_EQ(rect_of(view_of_tab("alpha")), page.toString().toStdString());
    EXPECT_GT(page.getY(), frame->getTabs()->getScreenY()) << "under the bar";
    t_rect own{};
    ASSERT_EQ(jpatcher_get_defrect(sub(1), &own), 0);
    EXPECT_EQ(rect_of(view_of_tab("beta")),
              juce::Rectangle<int>(static_cast<int>(own.x), static_cast<int>(own.y), static_cast<int>(own.width),
                                   static_cast<int>(own.height))
                  .toString()
                  .toStdString())
        << "a page never shown is in no window";
}

// The last tab gone: the canvas returns to the tab bar's place in the
// stacking order, under the toolbars and bars that lie over it.
TEST_F(FrameTabs, AnEmptyTabListGivesTheCanvasBackItsPlace) {
    load({{"alpha", 10}});
    show();
    juce::Component *container = frame->focusContainer.get();
    const int place = container->getIndexOfChildComponent(frame->getTabs());
    ASSERT_GE(place, 0);
    EXPECT_EQ(as_view(root)->canvas->getParentComponent(), frame->getTabs());
    object_attr_setlong(sub(0), S("showontab"), 0);
    EXPECT_EQ(frame->getTabs(), nullptr);
    juce::Component *canvas = as_view(root)->canvas;
    EXPECT_EQ(canvas->getParentComponent(), container);
    EXPECT_EQ(container->getIndexOfChildComponent(canvas), place);
    EXPECT_TRUE(canvas->isVisible());
    EXPECT_EQ(frame->centre(), canvas);
    EXPECT_LT(container->getIndexOfChildComponent(canvas),
              container->getIndexOfChildComponent(frame->messageContainer.get()));
    EXPECT_EQ(frame->getActivePatcherview(), root);
}

TEST_F(FrameTabs, APatcherWithoutTabsKeepsItsCanvas) {
    load({{"alpha", 10}}, false);
    show();
    EXPECT_EQ(frame->getTabs(), nullptr);
    EXPECT_EQ(frame->centre(), as_view(root)->canvas);
}

}  // namespace
