// The font panel window and the desktop panel's road through it, on an Xvfb
// of the test's own: selections from outside, the user's clicks and keys
// (fed to the window's peer as the X server's events are), the layout read
// from the components' bounds, pixel probes of the theme colours, and the
// rules of the desktop panel's road. The panel lives as long as the
// program, so the first test meets the never-shown panel.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/panels/font_panel.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"
#include "displaced_class.h"
#include "toolkit_display.h"

// Xlib names a key event so; the toolkit names its key class so.
#undef KeyPress

using qor::desktop::FontPanelComponent;

namespace {

symbol *S(const char *s) { return gensym(s); }

// The application's receiver as far as the font panel uses it: the two
// attributes it sets (each set is logged) and the colour theme it watches.
struct receiver_standin {
    object ob;
    symbol *fontname;
    double fontsize;
    symbol *colortheme;
};
std::vector<std::string> g_sets;
int g_refreshes = 0;

t_qor_err set_name(receiver_standin *x, object *, long ac, atom *av) {
    if (ac > 0) x->fontname = atom_getsym(av);
    g_sets.push_back(std::string("fontpanelfontname ") + x->fontname->name);
    return QOR_ERR_NONE;
}
t_qor_err set_size(receiver_standin *x, object *, long ac, atom *av) {
    if (ac > 0) x->fontsize = atom_getfloat(av);
    char text[64];
    std::snprintf(text, sizeof text, "fontpanelfontsize %g", x->fontsize);
    g_sets.emplace_back(text);
    return QOR_ERR_NONE;
}

qorclass *receiver_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_fontpanelreceiver", nullptr, nullptr, sizeof(receiver_standin), nullptr, 0);
        class_addattr(k, attr_offset_new("fontpanelfontname", S("symbol"), 0, nullptr,
                                         qor::kernel::as_method(set_name), offsetof(receiver_standin, fontname)));
        class_addattr(k, attr_offset_new("fontpanelfontsize", S("float64"), 0, nullptr,
                                         qor::kernel::as_method(set_size), offsetof(receiver_standin, fontsize)));
        class_addattr(k, attr_offset_new("colortheme", S("symbol"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, colortheme)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The font-panel object's targets, as the desktop panel's refresh gives
// them back to the panel.
struct {
    const char *name = "DejaVu Sans Mono";
    double size = 12;
} g_targets;

const t_jrgba kBlack{0, 0, 0, 1};

}  // namespace

// fontconfig loses a 256-byte block of the configuration it parses on first
// use (seen in the run that paints the panel). Its code keeps no frame
// pointers, so the stacks of its allocations end inside it and cannot be
// told apart by caller: every allocation made inside fontconfig is excused.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The font-panel object's refresh (its stand-in): the targets' font again.
extern "C" void fontpanel_refresh(void) {
    ++g_refreshes;
    cocoa_utils_fontpanel_setselection(S(g_targets.name), &kBlack, 1, 0, g_targets.size);
}

namespace {

// The text colour has a hue of its own, so that text drawn in black or in
// another theme colour is told apart from it.
const t_jrgba kBackground{0.2, 0.4, 0.6, 1}, kHeading{0.8, 0.6, 0.2, 1}, kText{0.1, 0.1, 0.5, 1},
    kSelection{0.2, 0.8, 0.4, 1};

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The largest difference of one channel between two opaque colours.
int distance(juce::Colour a, juce::Colour b) {
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

class FontPanel : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() {
        if (!start_on_program_display()) return;
        // This program's copy of the window classes, not the library's.
        if (!qor::test::register_own_copy("nobox", "jwind", jwind_initclass))
            ADD_FAILURE() << "the test's window class is not the one found by name";
        jcolor_initclass();
        jcolor_new(S("toolbar_background_active"), &kBackground, nullptr, 1, nullptr, nullptr, nullptr);
        jcolor_new(S("refbar_stripe2"), &kHeading, nullptr, 1, nullptr, nullptr, nullptr);
        jcolor_new(S("qorwindow_posttext"), &kText, nullptr, 1, nullptr, nullptr, nullptr);
        jcolor_new(S("inspector_selectedrow"), &kSelection, nullptr, 1, nullptr, nullptr, nullptr);
        receiver_ = static_cast<receiver_standin *>(object_alloc(receiver_class()));
        receiver_->fontname = S("");
        receiver_->colortheme = S("");
        object_register(S("nobox"), symbol_unique(), receiver_);
        S("qor")->binding = receiver_;
    }
    static void TearDownTestSuite() {
        qor::desktop::font_panel_free();
        S("qor")->binding = nullptr;
        if (receiver_) object_free(receiver_);
        receiver_ = nullptr;
        toolkit_display_test::TearDownTestSuite();
    }
    void SetUp() override {
        toolkit_display_test::SetUp();
        g_sets.clear();
    }

    // The panel shown, with the fixed-width filter off and nothing selected.
    FontPanelComponent &shown() {
        jucefontpanel_show(1);
        FontPanelComponent *c = qor::desktop::font_panel_component();
        EXPECT_NE(c, nullptr);
        dispatch_until([c] { return c->isShowing(); });
        return *c;
    }
    // A click at a point of a component, fed to its window's peer.
    void click(juce::Component &c, juce::Point<int> at) {
        press_and_release(c, at.toFloat());
        dispatch_for(30);
    }
    void click_row(juce::ListBox &list, int row) {
        list.scrollToEnsureRowIsOnscreen(row);
        const auto r = list.getRowPosition(row, true);
        click(list, r.getCentre());
    }
    // A key, fed to the peer of the focused component.
    bool key(juce::Component &c, const juce::KeyPress &k) {
        auto *peer = c.getPeer();
        const bool used = peer && peer->handleKeyPress(k);
        dispatch_for(20);
        return used;
    }
    void dispatch_for(int ms) {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
        while (juce::Time::getMillisecondCounter() < end) mm_->runDispatchLoopUntil(5);
    }
    static juce::String selected(juce::ListBox &list, qor::desktop::StringArrayListBoxModel &model) {
        const int row = list.getSelectedRow();
        return row < 0 ? juce::String("<none>") : model.items()[row];
    }
    static bool has_set(const std::string &prefix) {
        for (const auto &s : g_sets)
            if (s.rfind(prefix, 0) == 0) return true;
        return false;
    }

    static inline receiver_standin *receiver_ = nullptr;
};

// --- From outside ----------------------------------------------------------------------

TEST_F(FontPanel, ASelectionBeforeTheFirstShowIsDroppedAndTheHiddenPanelSitsAtOneHundred) {
    jucefontpanel_setselection(S("DejaVu Serif Bold"), &kBlack, 0, 0, 12);
    EXPECT_EQ(qor::desktop::font_panel_component(), nullptr);
    EXPECT_EQ(jucefontpanel_isvisible(), 0);
    EXPECT_EQ(qor::desktop::font_panel_component(), nullptr);
    // Hiding the desktop panel before anything was ever shown is harmless.
    cocoa_utils_fontpanel_show(0);
    EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 0);

    FontPanelComponent &c = shown();
    EXPECT_EQ(jucefontpanel_isvisible(), 1);
    EXPECT_EQ(c.currentFamily(), "");  // the early selection was dropped
    jucefontpanel_setselection(S("DejaVu Serif Bold"), &kBlack, 0, 0, 12);
    EXPECT_EQ(selected(c.familyList(), c.familyModel()), "DejaVu Serif");
    EXPECT_EQ(selected(c.styleList(), c.styleModel()), "Bold");
    EXPECT_TRUE(g_sets.empty());  // a selection from outside announces nothing

    // Shown, the window was placed where the hidden panel said.
    const auto screen = c.getScreenBounds();
    EXPECT_EQ(screen.getX(), 100);
    EXPECT_EQ(screen.getY(), 100);
}

TEST_F(FontPanel, WindowAttributesAndTheirRefusals) {
    shown();
    object *owner = static_cast<object *>(object_method(qor::desktop::font_panel_window(), S("getowner")));
    ASSERT_NE(owner, nullptr);
    double r[4] = {};
    ASSERT_EQ(object_attr_getdouble_array(owner, S("windowrect"), 4, r), 4);
    EXPECT_EQ(r[2], 400);
    EXPECT_EQ(r[3], 300);
    EXPECT_EQ(object_attr_getsym(owner, S("title")), S("Fonts"));
    double bg[4] = {};
    ASSERT_EQ(object_attr_getdouble_array(owner, S("bgcolor"), 4, bg), 4);
    EXPECT_NEAR(bg[2], 0.6, 0.003);

    atom four[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(four + i, 0.5);
    EXPECT_NE(object_attr_setvalueof(owner, S("bgcolor"), 4, four), QOR_ERR_NONE);
    EXPECT_NE(object_attr_setvalueof(owner, S("title"), 1, four), QOR_ERR_NONE);
    EXPECT_EQ(object_attr_getsym(owner, S("title")), S("Fonts"));
    EXPECT_NE(object_attr_setvalueof(owner, S("windowrect"), 3, four), QOR_ERR_NONE);
    ASSERT_EQ(object_attr_getdouble_array(owner, S("windowrect"), 4, r), 4);
    EXPECT_EQ(r[2], 400);

    // The smallest whole-pixel rectangle that holds the one given.
    atom rect[4];
    atom_setfloat(rect, 150.5);
    atom_setfloat(rect + 1, 120.2);
    atom_setfloat(rect + 2, 419.2);
    atom_setfloat(rect + 3, 300);
    EXPECT_EQ(object_attr_setvalueof(owner, S("windowrect"), 4, rect), QOR_ERR_NONE);
    dispatch_for(50);
    ASSERT_EQ(object_attr_getdouble_array(owner, S("windowrect"), 4, r), 4);
    EXPECT_EQ(r[0], 150);
    EXPECT_EQ(r[1], 120);
    EXPECT_EQ(r[2], 420);
    EXPECT_EQ(r[3], 301);

    // Hidden at 0, 0, the panel reports 100, 100 (where it will show).
    jucefontpanel_hidefontpanel();
    ASSERT_TRUE(dispatch_until([] { return jucefontpanel_isvisible() == 0; }));
    atom origin[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(origin + i, i < 2 ? 0 : (i == 2 ? 400 : 300));
    EXPECT_EQ(object_attr_setvalueof(owner, S("windowrect"), 4, origin), QOR_ERR_NONE);
    ASSERT_EQ(object_attr_getdouble_array(owner, S("windowrect"), 4, r), 4);
    EXPECT_EQ(r[0], 100);
    EXPECT_EQ(r[1], 100);
    EXPECT_EQ(r[2], 400);
}

TEST_F(FontPanel, MixedSizesEmptyTheSizeFieldAndRowAndSizesShowAsTheyRead) {
    FontPanelComponent &c = shown();
    jucefontpanel_setselection(S("DejaVu Sans"), &kBlack, 0, 0, 12);
    EXPECT_EQ(c.sizeField().getText(), "12");
    EXPECT_EQ(c.sizeList().getSelectedRow(), 3);  // "12"
    jucefontpanel_setselection(S("DejaVu Sans"), &kBlack, 0, 4, 12);
    EXPECT_EQ(c.sizeField().getText(), "");
    EXPECT_EQ(c.sizeList().getSelectedRow(), -1);
    jucefontpanel_setselection(S("DejaVu Sans"), &kBlack, 0, 0, 12.5);
    EXPECT_EQ(c.sizeField().getText(), "12.5");
    EXPECT_EQ(c.sizeList().getSelectedRow(), -1);
    // Mixed names and faces empty the family and style rows.
    jucefontpanel_setselection(S("DejaVu Sans Bold"), &kBlack, 0, 1 | 2, 12);
    EXPECT_EQ(c.familyList().getSelectedRow(), -1);
    EXPECT_EQ(c.styleList().getSelectedRow(), -1);
    EXPECT_TRUE(g_sets.empty());
}

// --- By the user -------------------------------------------------------------------------

TEST_F(FontPanel, ChoosingAStyleNamesTheFamilyAloneForRegularAndWithTheStyleElse) {
    FontPanelComponent &c = shown();
    jucefontpanel_setselection(S("Liberation Sans"), &kBlack, 0, 0, 12);
    const int regular = c.styleModel().items().indexOf("Regular");
    const int bold = c.styleModel().items().indexOf("Bold");
    ASSERT_GE(regular, 0);
    ASSERT_GE(bold, 0);
    click_row(c.styleList(), bold);
    EXPECT_EQ(receiver_->fontname, S("Liberation Sans Bold"));
    click_row(c.styleList(), regular);
    EXPECT_EQ(receiver_->fontname, S("Liberation Sans"));
    EXPECT_EQ(receiver_->fontsize, 12);
}

TEST_F(FontPanel, SizesChosenByTheUser) {
    FontPanelComponent &c = shown();
    jucefontpanel_setselection(S("DejaVu Sans"), &kBlack, 0, 0, 10);
    click_row(c.sizeList(), 7);  // "24"
    EXPECT_EQ(c.sizeField().getText(), "24");
    EXPECT_EQ(receiver_->fontsize, 24);
    EXPECT_EQ(c.slider().getValue(), 24);

    // The size field: a single click edits, the number at the start counts.
    struct row {
        const char *typed;
        const char *shown;
        int size_row;
        bool sets_size;
    } const rows[] = {{"12", "12", 3, true}, {"12.5pt", "12.5", -1, true}, {"0", "", -1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.typed);
        g_sets.clear();
        click(c.sizeField(), c.sizeField().getLocalBounds().getCentre());
        juce::TextEditor *editor = c.sizeField().getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(r.typed, false);
        key(*editor, juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_EQ(c.sizeField().getText(), r.shown);
        EXPECT_EQ(c.sizeList().getSelectedRow(), r.size_row);
        EXPECT_EQ(has_set("fontpanelfontsize"), r.sets_size);
    }
}

TEST_F(FontPanel, TheSlidersArrowsStepTheSize) {
    FontPanelComponent &c = shown();
    jucefontpanel_setselection(S("DejaVu Sans"), &kBlack, 0, 0, 2);
    click(c.slider(), {c.slider().getWidth() / 2, 2});  // focus; the click itself moves it to the top
    jucefontpanel_setselection(S("DejaVu Sans"), &kBlack, 0, 0, 2);
    g_sets.clear();
    ASSERT_TRUE(c.slider().hasKeyboardFocus(true));
    EXPECT_TRUE(key(c.slider(), juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_TRUE(dispatch_until([&] { return c.currentSize() == 3; }));
    EXPECT_EQ(receiver_->fontsize, 3);
    EXPECT_FALSE(c.slider().keyPressed(juce::KeyPress(juce::KeyPress::downKey)));  // passed on
    EXPECT_TRUE(dispatch_until([&] { return c.currentSize() == 2; }));
    c.slider().keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_TRUE(dispatch_until([&] { return c.currentSize() == 1; }));
    c.slider().keyPressed(juce::KeyPress(juce::KeyPress::downKey));  // not below 1
    dispatch_for(50);
    EXPECT_EQ(c.currentSize(), 1);
}

TEST_F(FontPanel, TypeAheadFindsFamiliesByPrefixAndStepsThroughALetter) {
    FontPanelComponent &c = shown();
    jucefontpanel_setselection(S("Liberation Sans"), &kBlack, 0, 0, 12);
    const juce::StringArray &families = c.familyModel().items();
    auto first_with = [&](const char *prefix, int from) {
        for (int i = 0; i < families.size(); ++i) {
            const int row = (from + i) % families.size();
            if (families[row].startsWithIgnoreCase(prefix)) return row;
        }
        return -1;
    };
    click_row(c.familyList(), families.indexOf("Liberation Sans"));
    ASSERT_TRUE(c.familyList().hasKeyboardFocus(true));

    // "d" then "e" within a second: the first family beginning with "de".
    key(c.familyList(), juce::KeyPress('d', 0, 'd'));
    key(c.familyList(), juce::KeyPress('e', 0, 'e'));
    EXPECT_EQ(c.familyList().getSelectedRow(), first_with("de", 0));
    EXPECT_EQ(std::string(receiver_->fontname->name).rfind(families[first_with("de", 0)].toStdString(), 0), 0u);

    // A pause: "l" searches alone.
    c.familyList().ageLastKey(1100);
    const int l1 = first_with("l", c.familyList().getSelectedRow());
    key(c.familyList(), juce::KeyPress('l', 0, 'l'));
    EXPECT_EQ(c.familyList().getSelectedRow(), l1);

    // The same letter again steps through the "l" families and wraps.
    std::vector<int> seen{l1};
    int count = 0;
    for (const auto &f : families) count += f.startsWithIgnoreCase("l") ? 1 : 0;
    ASSERT_GE(count, 2);
    for (int i = 0; i < count; ++i) {
        key(c.familyList(), juce::KeyPress('l', 0, 'l'));
        seen.push_back(c.familyList().getSelectedRow());
    }
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(families[seen[i]].startsWithIgnoreCase("l"));
    EXPECT_NE(seen[1], seen[0]);
    EXPECT_EQ(seen.back(), seen.front());  // wrapped round to the first
}

// --- Layout and colours ------------------------------------------------------------------

TEST_F(FontPanel, LayoutAtFourHundredByThreeHundredAndTheThemeColours) {
    FontPanelComponent &c = shown();
    jucefontpanel_setselection(S("DejaVu Sans Bold"), &kBlack, 0, 0, 12);
    c.setSize(400, 300);
    const auto fam = c.familyList().getBounds(), sty = c.styleList().getBounds();
    // Columns below the heading strip: family, style, then the size column,
    // each between its minimum and maximum, sharing what is over the
    // minimums by their preferred widths (200, 150, 100 of 400).
    EXPECT_EQ(fam, juce::Rectangle<int>(0, 26, 178, 274));
    EXPECT_EQ(sty, juce::Rectangle<int>(178, 26, 133, 274));
    EXPECT_EQ(c.familyHeading().getBounds(), juce::Rectangle<int>(4, 0, 178, 26));
    EXPECT_EQ(c.styleHeading().getBounds(), juce::Rectangle<int>(182, 0, 133, 26));
    EXPECT_EQ(c.sizeHeading().getBounds(), juce::Rectangle<int>(315, 0, 89, 26));
    // The size column (311, 26, 89, 274): the field on top, the slider in the
    // rightmost 40 pixels inset by 10, the list in the rest.
    EXPECT_EQ(c.sizeField().getBounds(), juce::Rectangle<int>(311, 26, 89, 26));
    EXPECT_EQ(c.slider().getBounds(), juce::Rectangle<int>(370, 62, 20, 228));
    EXPECT_EQ(c.sizeList().getBounds(), juce::Rectangle<int>(311, 52, 49, 248));

    c.setSize(900, 300);  // the family column takes what the others leave, up to its preferred half
    EXPECT_GE(c.familyList().getWidth(), 100);
    EXPECT_LE(c.styleList().getWidth(), 150);
    EXPECT_LE(c.slider().getRight(), 900);
    c.setSize(400, 300);

    auto probe = [&](juce::Component &part, juce::Point<int> at) {
        const juce::Image shot = c.createComponentSnapshot(c.getLocalBounds());
        const auto p = c.getLocalPoint(&part, at);
        return shot.getPixelAt(p.x, p.y);
    };
    const int boldRow = c.styleList().getSelectedRow();
    ASSERT_GE(boldRow, 0);
    const auto rowBox = c.styleList().getRowPosition(boldRow, true);
    EXPECT_EQ(probe(c.styleList(), {rowBox.getRight() - 6, rowBox.getCentreY()}), colour_of(kSelection));
    EXPECT_EQ(probe(c.familyHeading(), {c.familyHeading().getWidth() - 3, 2}), colour_of(kHeading));
    EXPECT_EQ(probe(c, {1, 10}), colour_of(kBackground));  // left of the first heading
    // The heading's letters are drawn in the text colour: the pixel they
    // cover best is near it (glyph edges are smoothed, so none need be exact).
    const juce::Image heading = c.createComponentSnapshot(c.familyHeading().getBounds());
    int nearest = 255;
    for (int y = 0; y < heading.getHeight(); ++y)
        for (int x = 0; x < heading.getWidth(); ++x)
            nearest = std::min(nearest, distance(heading.getPixelAt(x, y), colour_of(kText)));
    EXPECT_LE(nearest, 24);

    // Kept for a person to look at.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile("artefacts/font_panel");
    folder.createDirectory();
    const juce::File png = folder.getChildFile("font_panel.png");
    png.deleteFile();
    juce::FileOutputStream out(png);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(c.createComponentSnapshot(c.getLocalBounds()), out));

    // A new colour theme repaints with its colours.
    const t_jrgba darker{0.05, 0.1, 0.15, 1};
    jcolor_setcolor(S("toolbar_background_active"), &darker, nullptr);
    object_attr_setsym(receiver_, S("colortheme"), S("dark"));
    EXPECT_EQ(probe(c, {1, 10}), colour_of(darker));  // 0.05 is 13 of 255, rounded
    jcolor_setcolor(S("toolbar_background_active"), &kBackground, nullptr);
    object_attr_setsym(receiver_, S("colortheme"), S("light"));
}

// --- The desktop panel's road ------------------------------------------------------------

TEST_F(FontPanel, DesktopRoadRefusesProportionalFontsWhenFixedWidthIsRequired) {
    cocoa_utils_fontpanel_show(0);  // hiding a panel never shown
    EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 0);
    cocoa_utils_fontpanel_show(1);
    FontPanelComponent *c = qor::desktop::font_panel_component();
    ASSERT_NE(c, nullptr);
    dispatch_until([c] { return c->isShowing(); });
    EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 1);
    // Before the panel was given a font, a choice does nothing.
    c->handleFontChange("DejaVu Serif", "Book", true, 14);
    EXPECT_TRUE(g_sets.empty());
    cocoa_utils_fontpanel_setselection(S("DejaVu Sans Mono"), &kBlack, 1, 0, 12);
    EXPECT_EQ(selected(c->familyList(), c->familyModel()), "DejaVu Sans Mono");
    // Only fixed-width families are listed; a proportional one chosen anyway
    // (as a family name typed) is refused.
    EXPECT_EQ(c->familyModel().items().indexOf("DejaVu Serif"), -1);
    g_refreshes = 0;
    c->handleFontChange("DejaVu Serif", "Book", true, 12);
    EXPECT_EQ(receiver_->fontname, S("DejaVu Sans Mono"));  // the targets keep their font
    EXPECT_EQ(g_refreshes, 0);
    sched_dequeue();  // the low-priority refresh
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(c->currentFamily(), "DejaVu Sans Mono");

    // A fixed-width one is taken.
    c->handleFontChange("DejaVu Sans Mono", "Bold", true, 12);
    EXPECT_EQ(receiver_->fontname, S("DejaVu Sans Mono Bold"));
    EXPECT_EQ(receiver_->fontsize, 12);

    cocoa_utils_fontpanel_show(0);
    EXPECT_TRUE(dispatch_until([c] { return !c->isShowing(); }));
    EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 0);
}

}  // namespace
