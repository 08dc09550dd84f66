// The widgets on an Xvfb of the test's own (1280 x 800): the look-and-feel's
// drawing, pixel by pixel where the numbers are fixed; callout bubbles
// (placement, wrapping, display time, covered targets); the modal text
// editor; the check box, caret, mouse hider, displays listener and frame
// bounds. Screenshots of a popup menu, a tab bar, a table header and a
// message bubble are kept in the build folder's artefacts/widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/widgets/bubbles.h"
#include "app/widgets/look_and_feel.h"
#include "app/widgets/modal_editor.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/widget_services.h"
#include "gui_session.h"
#include "qor/qor.h"
#include "qor/qor_eventcontext.h"
#include "test_support.h"
#include "theme_colour.h"

namespace {

using namespace qor::app;
using qor::test::gui_session;

gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }

// The theme colours the widgets draw with, made for the test.
using qor::test::define_colour;

void define_theme() {
    for (const char *name : {"qorwindow_posttext", "menu_text", "menu_highlighted_text", "patcher_tab_text_active",
                             "patcher_tab_text_inactive", "toolbar_enabled_on", "toolbar_enabled_off",
                             "jed_defaulttext", "scrollbar_fading_nonmouseover", "scrollbar_fading_mouseover"})
        define_colour(name, juce::Colours::black);
    define_colour("menu_background", juce::Colour(235, 235, 235));
    define_colour("menu_highlighted_background", juce::Colour(90, 140, 220));
    define_colour("patcher_active_tab", juce::Colour(250, 250, 250));
    define_colour("patcher_inactive_tab", juce::Colour(200, 200, 205));
    define_colour("patcher_tab_top_line", juce::Colour(150, 150, 150));
    define_colour("patcher_tab_bottom_line", juce::Colour(120, 120, 120));
    define_colour("toolbar_background_active", juce::Colour(225, 228, 235));
    define_colour("projectwindow_background", juce::Colour(240, 240, 240));
    define_colour("jed_background", juce::Colours::white);
    define_colour("jed_hilite", juce::Colour(180, 200, 255));
}

juce::Image blank(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true); }

int alpha(const juce::Image &image, int x, int y) { return image.getPixelAt(x, y).getAlpha(); }

// The columns and rows that hold ink (alpha above the threshold).
juce::Rectangle<int> ink(const juce::Image &image, int threshold = 0) {
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (alpha(image, x, y) > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}

int inked_in_row(const juce::Image &image, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += alpha(image, x, y) > 60;
    return n;
}

void keep(const juce::Image &image, const std::string &name) {
    juce::File file(juce::String(qor::test::artefact_folder("widgets")) + "/" + name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(out.openedOk() && png.writeImageToStream(image, out)) << name;
}

class Widgets : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        define_theme();
        widgets() = default_widget_services();
        widgets().in_front = [] { return true; };
        look_ = std::make_unique<QorLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look_.get());
    }
    void TearDown() override {
        widgets() = default_widget_services();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        look_.reset();
    }
    // A window of the test on the display.
    std::unique_ptr<juce::Component> window(juce::Rectangle<int> bounds) {
        auto w = std::make_unique<juce::Component>();
        w->setBounds(bounds);
        w->addToDesktop(0);
        w->setVisible(true);
        gui_session::dispatch_until([&] { return w->isShowing(); });
        return w;
    }
    std::unique_ptr<QorLookAndFeel> look_;
};

// --- Look-and-feel --------------------------------------------------------------------

// Connected on both sides the outline is a plain rectangle; connected on
// neither, its four corners are rounded with 0.43 of its height.
TEST_F(Widgets, TextButtonOutlinesRoundTheCornersOfUnconnectedSides) {
    juce::TextButton button("b");
    button.setSize(100, 30);
    const float radius = 0.43f * (30 - 5);
    struct Case {
        int edges;
        bool rounded_left, rounded_right;
    } cases[] = {{juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, false, false},
                 {0, true, true},
                 {juce::Button::ConnectedOnLeft, false, true}};
    for (const Case &c : cases) {
        button.setConnectedEdges(c.edges);
        juce::Image image = blank(102, 30);
        juce::Graphics g(image);
        look_->drawButtonBackground(g, button, juce::Colours::red, false, false);
        const int right = c.edges & juce::Button::ConnectedOnRight ? 100 : 99;
        // The corner pixels of the outline, and a pixel of the top edge just
        // past the rounding.
        EXPECT_EQ(alpha(image, 0, 2) > 0, !c.rounded_left) << c.edges;
        EXPECT_EQ(alpha(image, 0, 27) > 0, !c.rounded_left) << c.edges;
        EXPECT_EQ(alpha(image, right, 2) > 0, !c.rounded_right) << c.edges;
        EXPECT_GT(alpha(image, static_cast<int>(radius) + 2, 2), 0) << c.edges;
        EXPECT_GT(alpha(image, 0, 15), 0) << c.edges;
        // The rounding passes the corner square's diagonal at radius(1 - 1/sqrt 2).
        if (c.rounded_left) {
            const double d = radius * (1 - std::sqrt(0.5));
            EXPECT_GT(alpha(image, static_cast<int>(0.5 + d), static_cast<int>(2.5 + d)), 0) << c.edges;
        }
    }
}

TEST_F(Widgets, PopupMenuRowsTakeTheirSizesFromTheStandardHeight) {
    int w = 0, h = 0;
    look_->getIdealPopupMenuItemSize("", true, 0, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 10);
    look_->getIdealPopupMenuItemSize("", true, 30, w, h);
    EXPECT_EQ(h, 15);
    ASSERT_EQ(look_->menuLeftBorder, 0);
    look_->getIdealPopupMenuItemSize("Open", false, 22, w, h);
    EXPECT_EQ(h, 22);
    // The gutter is the row's height: the text starts at x 22.
    juce::Image image = blank(200, 22);
    {
        juce::Graphics g(image);
        look_->drawPopupMenuItem(g, {0, 0, 200, 22}, false, true, false, false, false, "Open", "", nullptr, nullptr);
    }
    const juce::Rectangle<int> text = ink(image, 40);
    EXPECT_GE(text.getX(), 22);
    EXPECT_LE(text.getX(), 24);
    // Without a standard height the row is the font's height times the scale.
    look_->getIdealPopupMenuItemSize("Open", false, 0, w, h);
    EXPECT_EQ(h, static_cast<int>(std::nearbyint(look_->getPopupMenuFont().getHeight() * 1.5)));
    EXPECT_EQ(w, look_->getPopupMenuFont().getStringWidth("Open") + 2 * h);
}

// A bar that shows everything draws no thumb unless it fades.
TEST_F(Widgets, ScrollBarsDrawAThumbOnlyWhenThereIsMoreThanTheyShowOrTheyFade) {
    juce::ScrollBar bar(true);
    bar.setSize(15, 200);
    struct Case {
        double total;
        bool fades, thumb;
    } cases[] = {{100, false, false}, {100, true, true}, {200, false, true}};
    for (const Case &c : cases) {
        bar.setRangeLimits(0, c.total);
        bar.setCurrentRange(0, 100);
        bar.getProperties().set(QorLookAndFeel::scrollbarFadesProperty, c.fades);
        juce::Image image = blank(15, 200);
        juce::Graphics g(image);
        look_->drawScrollbar(g, bar, 0, 0, 15, 200, true, 0, 100, false, false);
        EXPECT_EQ(!ink(image).isEmpty(), c.thumb) << c.total << " " << c.fades;
        if (c.thumb) {
            EXPECT_EQ(ink(image, 100).getX(), c.fades ? 2 : 4) << c.total << " " << c.fades;
        }
    }
}

// Leading "%" signs are not drawn; each indents the text by a width of "M".
TEST_F(Widgets, TabTextsDropTheirPercentSignsAndIndentByThem) {
    const juce::Font font = system_font(12.6f, juce::Font::bold);
    float indent = 0;
    EXPECT_EQ(QorLookAndFeel::tabText("%%Ab", font, indent), "Ab");
    EXPECT_FLOAT_EQ(indent, 2 * font.getStringWidthFloat("M"));
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel(look_.get());
    bar.addTab("%%Ab", juce::Colours::white, -1);
    bar.addTab("Ab", juce::Colours::white, -1);
    bar.addTab("A", juce::Colours::white, -1);
    bar.setBounds(0, 0, 400, 24);
    // The text is centred over the tab less its indent.
    juce::Rectangle<int> drawn[2];
    for (int i = 0; i < 2; ++i) {
        juce::TabBarButton *tab = bar.getTabButton(i);
        tab->setSize(120, 24);
        juce::Image image = blank(120, 24);
        juce::Graphics g(image);
        look_->drawTabButtonText(*tab, g, false, false);
        drawn[i] = ink(image, 60);
    }
    EXPECT_EQ(drawn[0].getWidth(), drawn[1].getWidth());
    EXPECT_NEAR(drawn[0].getX() - drawn[1].getX(), indent / 2, 1.0);
    // Two characters or more make a tab at least 60 wide; one may be narrower.
    EXPECT_GE(look_->getTabButtonBestWidth(*bar.getTabButton(1), 24), 60);
    EXPECT_LT(look_->getTabButtonBestWidth(*bar.getTabButton(2), 24), 60);
    bar.setLookAndFeel(nullptr);
}

// The sort triangle points up when sorted forwards and down when backwards.
TEST_F(Widgets, TableHeaderSortTrianglesPointTheirWay) {
    juce::TableHeaderComponent header;
    for (int flag : {juce::TableHeaderComponent::sortedForwards, juce::TableHeaderComponent::sortedBackwards}) {
        juce::Image image = blank(100, 30);
        {
            juce::Graphics g(image);
            look_->drawTableHeaderColumn(g, header, "", 1, 100, 30, false, false, flag);
        }
        // Rows 12 and 17 lie inside the triangle, near its base and near its apex.
        const int at_12 = inked_in_row(image, 12, 80, 94), at_17 = inked_in_row(image, 17, 80, 94);
        if (flag == juce::TableHeaderComponent::sortedBackwards)
            EXPECT_GT(at_12, at_17 + 3) << "downward";
        else
            EXPECT_GT(at_17, at_12 + 3) << "upward";
        const juce::Rectangle<int> t = ink(image, 60);
        EXPECT_NEAR(t.getX(), 94 - 1.25 * 9, 1);
        EXPECT_NEAR(t.getWidth(), 9, 1);
    }
}

// While the program starts the menu colours stay as they are.
TEST_F(Widgets, ThemeColoursAreNotReloadedWhileTheProgramStarts) {
    define_colour("menu_text", juce::Colours::red);
    look_->updateThemeColors();
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
    define_colour("menu_text", juce::Colours::blue);
    look_->updateThemeColors();
    EXPECT_EQ(look_->findColour(juce::PopupMenu::textColourId), juce::Colours::red);
    eventcontext_end();
    look_->updateThemeColors();
    EXPECT_EQ(look_->findColour(juce::PopupMenu::textColourId), juce::Colours::blue);
    // A name the theme lacks is transparent black.
    EXPECT_EQ(theme_colour("no_such_theme_colour"), juce::Colour(0x00000000));
}

TEST_F(Widgets, PopupMenuTabBarTableHeaderAndBubbleScreenshots) {
    // A popup menu on the display.
    juce::PopupMenu menu;
    menu.addItem(1, "New Patcher", true, false);
    menu.addItem(2, "Open...", true, true);
    menu.addSeparator();
    menu.addItem(3, "Disabled", false, false);
    juce::PopupMenu sub;
    sub.addItem(4, "Inside");
    menu.addSubMenu("More", sub);
    const int before = juce::Desktop::getInstance().getNumComponents();
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({200, 200, 1, 1}));
    // Taken as soon as it is up: a menu of a program that is not in front
    // goes away again.
    juce::Desktop &desktop = juce::Desktop::getInstance();
    ASSERT_TRUE(gui_session::dispatch_until([&] { return desktop.getNumComponents() > before; }));
    juce::Component *shown = desktop.getComponent(desktop.getNumComponents() - 1);
    const juce::Image menu_image = shown->createComponentSnapshot(shown->getLocalBounds());
    keep(menu_image, "popup_menu.png");
    EXPECT_GT(menu_image.getHeight(), 4 * 15);
    juce::PopupMenu::dismissAllActiveMenus();
    gui_session::dispatch_for(50);

    auto w = window({100, 100, 420, 140});
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    for (const char *t : {"Untitled 1", "%%Indented", "A"}) bar.addTab(t, juce::Colours::white, -1);
    bar.setCurrentTabIndex(0);
    bar.setBounds(0, 0, 420, 26);
    w->addAndMakeVisible(bar);
    juce::TableHeaderComponent header;
    header.addColumn("Name", 1, 160);
    header.addColumn("Size", 2, 120);
    header.setSortColumnId(2, false);
    header.setBounds(0, 40, 420, 24);
    w->addAndMakeVisible(header);
    gui_session::dispatch_for(50);
    const juce::Image tabs = bar.createComponentSnapshot(bar.getLocalBounds());
    keep(tabs, "tab_bar.png");
    // The front tab is the active colour, the others the inactive one.
    EXPECT_EQ(tabs.getPixelAt(3, 12), juce::Colour(250, 250, 250));
    EXPECT_EQ(tabs.getPixelAt(bar.getTabButton(1)->getX() + 3, 12), juce::Colour(200, 200, 205));
    const juce::Image table = header.createComponentSnapshot(header.getLocalBounds());
    keep(table, "table_header.png");
    EXPECT_EQ(table.getPixelAt(100, 3), juce::Colour(225, 228, 235));

    auto *bubble = new MyBubbleMessageComponent();
    juce::Component::SafePointer<juce::Component> alive(bubble);
    bubble->setShowArrow(true);
    bubble->setActivityIndicator(std::make_unique<ActivityIndicator>(bubble, juce::Colour(255, 230, 128),
                                                                     juce::Colour(153, 153, 153)));
    EXPECT_TRUE(bubble->showAt(&header, "A bubble pointing at the table header"));
    gui_session::dispatch_for(50);
    keep(bubble->createComponentSnapshot(bubble->getLocalBounds()), "message_bubble.png");
    delete alive.getComponent();
}

// --- Bubbles ------------------------------------------------------------------------

// A bubble of a fixed content size.
struct Fixed final : MyBubbleComponent {
    Fixed(int w, int h) : w_(w), h_(h) {}
    void getContentSize(int &w, int &h) override {
        w = w_;
        h = h_;
    }
    void paintContent(juce::Graphics &, int, int) override {}
    int w_, h_;
};

TEST_F(Widgets, BubblesTakeTheRoomiestSideAndTheOppositeOneWhenTheyDoNotFit) {
    widgets().display_user_area = [](juce::Point<int>) { return juce::Rectangle<int>(0, 0, 1000, 600); };
    struct Case {
        juce::Rectangle<int> target;
        int preferred, content_h, side;
    } cases[] = {
        {{0, 0, 500, 20}, -1, 20, MyBubbleComponent::below},   // 580 below, 500 right
        {{0, 0, 420, 20}, -1, 20, MyBubbleComponent::below},   // as much below as right
        {{0, 0, 100, 20}, -1, 20, MyBubbleComponent::left},    // no room beside it: the opposite side
        {{0, 0, 100, 60}, -1, 20, MyBubbleComponent::right},   // more room to the right
        {{0, 580, 100, 20}, 0, 20, MyBubbleComponent::above},  // asked for below, no room there
        {{400, 300, 100, 20}, 0, 700, MyBubbleComponent::above},  // fits nowhere: the opposite side
        {{900, 300, 100, 20}, 1, 20, MyBubbleComponent::left},
    };
    for (const Case &c : cases) {
        Fixed bubble(60, c.content_h);
        bubble.setPreferredSide(c.preferred);
        bubble.setPosition(c.target);
        EXPECT_EQ(bubble.placedSide(), c.side) << c.target.toString();
    }
    // Below: the tip is the target distance under the target's centre, and
    // the body the arrow's length further.
    Fixed bubble(60, 20);
    bubble.setShowArrow(true);
    bubble.setPosition(juce::Rectangle<int>(0, 0, 500, 20));
    EXPECT_EQ(bubble.getBounds().getY() + bubble.getContentArea().getY(), 20 + 10 + 6);
    EXPECT_EQ(bubble.getBounds().getX() + bubble.getContentArea().getX(), 250 - (60 + 16) / 2);
    EXPECT_EQ(bubble.getContentArea().getWidth(), 76);
    EXPECT_EQ(bubble.getContentArea().getHeight(), 36);
}

// Up to 250 pixels a message is one line; past it, balanced lines no wider.
TEST_F(Widgets, MessagesWrapPast250PixelsIntoBalancedLines) {
    MyBubbleMessageComponent bubble;
    // The bubble's font at the heights that make one text 250 and 251 wide.
    const juce::String text = "A message that is exactly as wide as this";
    auto height_for = [&](int width) {
        float lo = 1, hi = 100;
        for (int i = 0; i < 60; ++i) {
            const float mid = (lo + hi) / 2;
            (bubble.font.withHeight(mid).getStringWidth(text) < width ? lo : hi) = mid;
        }
        return hi;
    };
    const float heights[2] = {height_for(250), height_for(251)};
    ASSERT_EQ(bubble.font.withHeight(heights[0]).getStringWidth(text), 250);
    ASSERT_EQ(bubble.font.withHeight(heights[1]).getStringWidth(text), 251);
    widgets().display_user_area = [](juce::Point<int>) { return juce::Rectangle<int>(0, 0, 1280, 800); };
    bubble.font = bubble.font.withHeight(heights[0]);
    bubble.showAt(juce::Rectangle<int>(100, 100, 50, 20), text);
    EXPECT_FALSE(bubble.isWrapped());
    int w = 0, h = 0;
    bubble.getContentSize(w, h);
    EXPECT_EQ(w, 250 + 8);
    bubble.font = bubble.font.withHeight(heights[1]);
    bubble.setText(text);
    EXPECT_TRUE(bubble.isWrapped());
    bubble.setText(text + " and then some more words");
    ASSERT_TRUE(bubble.isWrapped());
    EXPECT_GE(bubble.getLayout().getNumLines(), 2);
    EXPECT_LE(bubble.getLayout().getWidth(), 250.0f);
    // Balanced: the lines are about as long as each other.
    const juce::TextLayout &layout = bubble.getLayout();
    const float first = layout.getLine(0).getLineBoundsX().getLength();
    const float last = layout.getLine(layout.getNumLines() - 1).getLineBoundsX().getLength();
    EXPECT_LT(std::abs(first - last), 60.0f);
    // A newline is a space on one line.
    bubble.setText("two\nlines");
    EXPECT_FALSE(bubble.isWrapped());
    EXPECT_EQ(bubble.getText(), "two lines");
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
}

TEST_F(Widgets, ABubbleWithoutDisplayTimeStaysUntilItsTargetGoesAway) {
    auto w = window({100, 100, 300, 200});
    auto *bubble = new MyBubbleMessageComponent();
    juce::Component::SafePointer<juce::Component> alive(bubble);
    bubble->setDisplayTime(0);
    ASSERT_TRUE(bubble->showAt(w.get(), "stays"));
    EXPECT_TRUE(bubble->isVisible());
    gui_session::dispatch_for(300);
    ASSERT_NE(alive.getComponent(), nullptr);
    EXPECT_FALSE(bubble->showAt(w.get(), "again"));  // the same target: shown again in place
    EXPECT_TRUE(bubble->isVisible());
    // With a display time it goes by itself.
    auto *timed = new MyBubbleMessageComponent();
    juce::Component::SafePointer<juce::Component> timed_alive(timed);
    timed->setDisplayTime(100);
    ASSERT_TRUE(timed->showAt(w.get(), "goes"));
    EXPECT_TRUE(gui_session::dispatch_until([&] { return timed_alive.getComponent() == nullptr; }, 2000));
    EXPECT_NE(alive.getComponent(), nullptr);
    w.reset();
    EXPECT_EQ(alive.getComponent(), nullptr);
}

// A target whose window another window covers in part keeps its bubble
// hidden; showing it again for that target shows it and restarts its time.
TEST_F(Widgets, ABubbleForAPartlyCoveredTargetStaysHiddenUntilShownAgain) {
    auto under = window({100, 100, 300, 200});
    auto over = window({350, 250, 200, 200});
    auto *bubble = new MyBubbleMessageComponent();
    juce::Component::SafePointer<juce::Component> alive(bubble);
    bubble->setDisplayTime(5000);
    EXPECT_FALSE(bubble->showAt(under.get(), "covered"));
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_FALSE(bubble->isTimerRunning());
    bubble->showAt(under.get(), "covered");
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(bubble->isTimerRunning());
    // Moving the covering window away: a new bubble is shown at once.
    over->setTopLeftPosition(700, 500);
    auto *second = new MyBubbleMessageComponent();
    juce::Component::SafePointer<juce::Component> second_alive(second);
    EXPECT_TRUE(second->showAt(under.get(), "uncovered"));
    under.reset();
    EXPECT_EQ(alive.getComponent(), nullptr);
    EXPECT_EQ(second_alive.getComponent(), nullptr);
}

// --- Modal editor --------------------------------------------------------------------

TEST_F(Widgets, TheModalEditorSitsBesideItsAnchorAndLaysOutItsParts) {
    auto anchor = window({100, 120, 50, 20});
    {
        ModalEditorWindow editor(anchor.get(), "text", "Label", false);
        EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(125, 145, 418, 260));
        ModalEditorComponent *c = editor.getEditor();
        const int w = c->getWidth(), h = c->getHeight();
        EXPECT_EQ(c->editor.getBounds(), juce::Rectangle<int>(21, 44, w - 43, h - 91));
        EXPECT_EQ(c->ok.getBounds(), juce::Rectangle<int>(w - 74, h - 36, 51, 18));
        EXPECT_EQ(c->cancel.getBounds(), juce::Rectangle<int>(w - 133, h - 36, 51, 18));
        EXPECT_EQ(c->label.getBounds().getPosition(), juce::Point<int>(21, 17));
        // The anchor moving takes the window along.
        anchor->setTopLeftPosition(200, 220);
        EXPECT_EQ(editor.getPosition(), juce::Point<int>(225, 245));
    }
    // Near the display's right and bottom edges the window keeps on it.
    anchor->setTopLeftPosition(1200, 700);
    ModalEditorWindow editor(anchor.get(), "", "", false);
    const juce::Rectangle<int> user = widgets().display_user_area({1200, 700});
    EXPECT_EQ(editor.getRight(), user.getRight());
    EXPECT_EQ(editor.getBottom(), user.getBottom());
}

TEST_F(Widgets, ReturnAndEscapeEndTheModalEditorAsTheirFlagSays) {
    auto anchor = window({100, 100, 50, 20});
    struct Case {
        bool return_ends;
        int key;
        int result;
        const char *text;
    } cases[] = {{true, juce::KeyPress::returnKey, 1, "abc"},
                 {false, juce::KeyPress::escapeKey, 0, "abc"},
                 {false, juce::KeyPress::returnKey, -1, "abc\n"}};
    for (const Case &c : cases) {
        ModalEditorWindow editor(anchor.get(), "abc", "Label", c.return_ends);
        int result = -1;
        editor.enterModalState(false, juce::ModalCallbackFunction::create([&](int r) { result = r; }));
        ModalEditorComponent *e = editor.getEditor();
        e->editor.moveCaretToEnd();
        e->editor.keyPressed(juce::KeyPress(c.key));
        gui_session::dispatch_until([&] { return result != -1; }, c.result == -1 ? 200 : 3000);
        EXPECT_EQ(result, c.result) << c.key;
        juce::String text;
        editor.getEditorText(text);
        EXPECT_EQ(text, c.text);
        if (editor.isCurrentlyModal()) editor.exitModalState(0);
        gui_session::dispatch_for(20);
    }
}

TEST_F(Widgets, TheModalEditorIsDraggedByItsBackground) {
    auto anchor = window({100, 100, 50, 20});
    ModalEditorWindow editor(anchor.get(), "", "", false);
    gui_session::dispatch_until([&] { return editor.isShowing(); });
    ModalEditorComponent *c = editor.getEditor();
    const juce::Point<int> start = editor.getPosition();
    const juce::Point<float> at = c->getScreenPosition().toFloat() + juce::Point<float>(8, 8);
    auto event = [&](juce::Point<float> screen) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), c->getLocalPoint(nullptr, screen),
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0, 0, 0, 0, c, c,
                                juce::Time::getCurrentTime(), c->getLocalPoint(nullptr, at), juce::Time::getCurrentTime(),
                                1, true);
    };
    c->mouseDown(event(at));
    c->mouseDrag(event(at + juce::Point<float>(40, 30)));
    EXPECT_EQ(editor.getPosition(), start + juce::Point<int>(40, 30));
}

// --- Small widgets -------------------------------------------------------------------

TEST_F(Widgets, ACheckBoxWithoutAThemeColourDrawsNothingVisible) {
    CheckBoxToggleButton box("Check");
    box.font = juce::Font(15.0f);
    box.setSize(120, 24);
    box.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(ink(box.createComponentSnapshot(box.getLocalBounds())).isEmpty());
    box.colorName = gensym("qorwindow_posttext");
    const juce::Image drawn = box.createComponentSnapshot(box.getLocalBounds());
    // The box's left edge at x 4, the text after it.
    EXPECT_EQ(ink(drawn, 100).getX(), 4);
    EXPECT_GT(ink(drawn, 100).getRight(), 30);
}

TEST_F(Widgets, TheCaretIsAOnePixelBarOfTheCaretsHeight) {
    juce::Component parent;
    parent.setSize(60, 60);
    QorCaretComponent caret(nullptr);
    parent.addAndMakeVisible(caret);
    caret.setColour(juce::CaretComponent::caretColourId, juce::Colours::black);
    caret.setCaretPosition({10, 20, 2, 14});
    EXPECT_EQ(caret.getBounds(), juce::Rectangle<int>(8, 18, 5, 18));
    caret.setVisible(true);
    const juce::Image image = parent.createComponentSnapshot(parent.getLocalBounds());
    EXPECT_EQ(ink(image), juce::Rectangle<int>(10, 20, 1, 14));
}

// Placed, the caret moves once (each move asks its parents for repaints),
// blinks while its owner has the focus and stays hidden while it has not.
TEST_F(Widgets, TheCaretMovesOnceAndBlinksWhileItsOwnerHasTheFocus) {
    struct moves : juce::ComponentListener {
        void componentMovedOrResized(juce::Component &, bool, bool) override { ++count; }
        int count = 0;
    } counted;
    juce::Component parent, owner;
    parent.setSize(60, 60);
    QorCaretComponent caret(nullptr);
    parent.addAndMakeVisible(caret);
    caret.addComponentListener(&counted);
    caret.setCaretPosition({10, 20, 2, 14});
    EXPECT_EQ(counted.count, 1);
    EXPECT_TRUE(caret.isVisible());
    for (bool shown : {false, true}) {
        EXPECT_TRUE(gui_session::dispatch_until([&] { return caret.isVisible() == shown; }))
            << "blinks " << (shown ? "on" : "off");
    }
    caret.removeComponentListener(&counted);
    QorCaretComponent unfocused(&owner);
    parent.addAndMakeVisible(unfocused);
    unfocused.setCaretPosition({10, 20, 2, 14});
    EXPECT_FALSE(unfocused.isVisible());
    EXPECT_EQ(unfocused.getBounds(), juce::Rectangle<int>(8, 18, 5, 18));
}

TEST_F(Widgets, TheMouseHiderShowsThePointerOnlyAfterAMoveOfMoreThanThreePixels) {
    static int hides = 0, shows = 0;
    hides = shows = 0;
    widgets().hide_cursor = [] { ++hides; };
    widgets().show_cursor = [] { ++shows; };
    juce::Desktop::setMousePosition({300, 300});
    gui_session::dispatch_until([] {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition() == juce::Point<float>(300, 300);
    });
    MouseHider *hider = MouseHider::getInstance();
    hider->hideUntilMouseMoves();
    hider->hideUntilMouseMoves();
    EXPECT_EQ(hides, 1);
    for (auto [x, y, hidden] : {std::tuple{303, 300, true}, {302, 302, true}, {304, 300, false}}) {
        juce::Desktop::setMousePosition({x, y});
        gui_session::dispatch_until([&, x = x, y = y] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition() == juce::Point<float>(x, y);
        });
        hider->timerCallback();
        EXPECT_EQ(hider->isHidden(), hidden) << x << "," << y;
    }
    EXPECT_EQ(shows, 1);
    // A press shows it at once.
    hider->hideUntilMouseMoves();
    hider->mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                      nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_FALSE(hider->isHidden());
    EXPECT_EQ(shows, 2);
}

TEST_F(Widgets, TheDisplaysAreLoggedAndRecordedInTheSupportInformation) {
    t_dictionary *support = dictionary_new();
    gensym("#qor:supportinfo")->binding = reinterpret_cast<object *>(support);
    const int counted = qor::test::log_count("Displays: 1 display attached");
    const int changed = qor::test::log_count("Displays changed");
    QorDisplaysChangeListener listener;
    listener.attach();
    listener.changeListenerCallback(nullptr);
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("Displays: 1 display attached"), counted + 2);
    EXPECT_GE(qor::test::log_count("  primary display: 0 0 1280 800 scale=1.000000"), 2);
    EXPECT_EQ(qor::test::log_count("Displays changed"), changed + 1);
    object *list = nullptr;
    ASSERT_EQ(dictionary_getatomarray(support, gensym("displays"), &list), 0);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(list), &ac, &av);
    ASSERT_EQ(ac, 1);
    auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    const char *rect = nullptr;
    t_atom_long primary = 0;
    double scale = 0;
    ASSERT_EQ(dictionary_getstring(entry, gensym("rect"), &rect), 0);
    EXPECT_STREQ(rect, "0 0 1280 800");
    EXPECT_EQ(dictionary_getlong(entry, gensym("primary"), &primary), 0);
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(dictionary_getfloat(entry, gensym("scale"), &scale), 0);
    EXPECT_EQ(scale, 1.0);
    gensym("#qor:supportinfo")->binding = nullptr;
    object_free(support);
}

TEST(FrameBounds, CanvasBoundsLeaveOutTheBarsAndNeverGoNegative) {
    frame_layout f;
    f.top_bars = 30;
    f.left_bars = 10;
    f.bottom = {true, true, false, 20};
    f.right = {true, true, true, 50};  // floating: takes no space
    f.top_toolbar = {true, 24, false, true, false};
    f.left_toolbar = {true, 26, true, true, false};
    f.right_toolbar = {true, 26, false, true, false};  // not along its edge
    f.toolbar_mode = 1;
    EXPECT_EQ(canvas_bounds_for_frame(f, {0, 0, 400, 300}), juce::Rectangle<int>(36, 54, 364, 226));
    // Smaller than its bars: an empty canvas, never negative.
    const juce::Rectangle<int> tiny = canvas_bounds_for_frame(f, {5, 5, 20, 30});
    EXPECT_EQ(tiny.getWidth(), 0);
    EXPECT_EQ(tiny.getHeight(), 0);
    // The toolbar modes: hidden toolbars take nothing; dynamic ones only
    // while revealed.
    f.toolbar_mode = 0;
    EXPECT_EQ(canvas_bounds_for_frame(f, {0, 0, 400, 300}), juce::Rectangle<int>(10, 30, 390, 250));
    f.toolbar_mode = 2;
    f.left_toolbar.revealed = true;
    EXPECT_EQ(canvas_bounds_for_frame(f, {0, 0, 400, 300}), juce::Rectangle<int>(36, 30, 364, 250));
    f.toolbar_mode = 0;
    f.revealing = true;
    f.revealed_edge = 1;
    EXPECT_EQ(canvas_bounds_for_frame(f, {0, 0, 400, 300}), juce::Rectangle<int>(10, 54, 390, 226));
    // Docked side panels narrow the canvas from the right.
    f.panels_docked = true;
    f.panels[0] = {true, true, 100};
    f.panels[1] = {true, true, 40};
    const juce::Rectangle<int> frame(20, 10, 600, 400);
    const juce::Rectangle<int> canvas = canvas_bounds_for_frame(f, frame);
    EXPECT_EQ(canvas, juce::Rectangle<int>(30, 64, 450, 326));
    // And back again when nothing was clamped.
    EXPECT_EQ(frame_bounds_for_canvas(f, canvas), frame);
    EXPECT_EQ(canvas_bounds_for_frame(f, {0, 0, 100, 100}).getWidth(), 0);
}

}  // namespace
