// The colour-picking window on an Xvfb of the test's own: colours set by the
// program never come back as "colorchanged", a receiver that sets the
// colour while it handles one causes no second one, a detached panel tells
// no one, and a user's change (a click in the selector's colour space, fed
// to the window's peer as the X server's events are) sends the picked
// colour. The panel lives as long as the program, so the first test meets
// the panel before its first init.
#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <string>
#include <vector>

#include "desktop/panels/colour_panel.h"
#include "desktop/panels/colour_selector.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"
#include "toolkit_display.h"

// Xlib names a key event so; the toolkit names its key class so.
#undef KeyPress

namespace {

symbol *S(const char *s) { return gensym(s); }

// A receiver that logs what the panel sends; when `echo` is set it gives the
// panel a colour while it handles "colorchanged".
struct colour_receiver {
    object ob;
};
std::vector<std::string> g_log;
std::vector<t_jrgba> g_colours;
bool g_echo = false;

void receiver_colorchanged(colour_receiver *, t_jrgba *c) {
    g_log.emplace_back("colorchanged");
    g_colours.push_back(*c);
    if (g_echo) {
        const t_jrgba other{0.5, 0.5, 0.5, 1};
        cocoa_utils_colorpanel_setcolor(&other);
    }
}
void receiver_panelclosing(colour_receiver *) { g_log.emplace_back("panelclosing"); }

object *new_receiver() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_colourreceiver", nullptr, nullptr, sizeof(colour_receiver), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(receiver_colorchanged), "colorchanged", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(receiver_panelclosing), "panelclosing", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

class ColourPanel : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() { start_on_program_display(); }
    void SetUp() override {
        toolkit_display_test::SetUp();
        g_log.clear();
        g_colours.clear();
        g_echo = false;
        receiver_ = new_receiver();
    }
    void TearDown() override {
        cocoa_utils_colorpanel_init(nullptr);
        if (receiver_) object_free(receiver_);
    }
    void settle() {
        const auto end = juce::Time::getMillisecondCounter() + 60;
        while (juce::Time::getMillisecondCounter() < end) mm_->runDispatchLoopUntil(5);
    }
    // A user's click in the selector's colour space, at a fraction of it.
    void user_picks(float fx, float fy) {
        juce::Component *sel = qor::desktop::colour_panel_selector();
        ASSERT_NE(sel, nullptr);
        juce::Component *space = nullptr;
        for (juce::Component *child : sel->getChildren())
            if (!dynamic_cast<juce::Slider *>(child) && child->getWidth() > 60 && child->getHeight() > 60)
                space = child;
        ASSERT_NE(space, nullptr);
        press_and_release(*space, {space->getWidth() * fx, space->getHeight() * fy});
    }

    object *receiver_ = nullptr;
};

const t_jrgba kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 0.5};

TEST_F(ColourPanel, ShowBeforeTheFirstInitDoesNothing) {
    cocoa_utils_colorpanel_show(&kRed, 1);
    cocoa_utils_colorpanel_setcolor(&kRed);
    EXPECT_EQ(qor::desktop::colour_panel_window(), nullptr);
}

TEST_F(ColourPanel, AUserChangeSendsThePickedColour) {
    cocoa_utils_colorpanel_init(receiver_);
    cocoa_utils_colorpanel_show(&kRed, 1);
    ASSERT_NE(qor::desktop::colour_panel_window(), nullptr);
    EXPECT_TRUE(qor::desktop::colour_panel_window()->isShowing());
    EXPECT_TRUE(qor::desktop::colour_panel_window()->isAlwaysOnTop());
    settle();
    EXPECT_TRUE(g_log.empty());  // showing with a colour sends nothing
    user_picks(0.1f, 0.1f);
    ASSERT_TRUE(dispatch_until([] { return !g_log.empty(); }));
    ASSERT_EQ(g_log, std::vector<std::string>{"colorchanged"});
    const juce::Colour picked = qor::desktop::colour_panel_selector()->currentColour();
    EXPECT_NEAR(g_colours[0].red, picked.getFloatRed(), 1e-6);
    EXPECT_NEAR(g_colours[0].green, picked.getFloatGreen(), 1e-6);
    EXPECT_NEAR(g_colours[0].blue, picked.getFloatBlue(), 1e-6);
    EXPECT_NEAR(g_colours[0].alpha, picked.getFloatAlpha(), 1e-6);
    EXPECT_NE(picked, juce::Colours::red);

    // Closing is "panelclosing".
    qor::desktop::colour_panel_close();
    EXPECT_EQ(g_log.back(), "panelclosing");
    EXPECT_FALSE(qor::desktop::colour_panel_window()->isVisible());
}

TEST_F(ColourPanel, AColourSetByTheProgramReachesThePanelAndSendsNothing) {
    cocoa_utils_colorpanel_init(receiver_);
    cocoa_utils_colorpanel_show(&kRed, 1);
    cocoa_utils_colorpanel_setcolor(&kBlue);
    settle();
    EXPECT_EQ(qor::desktop::colour_panel_selector()->currentColour(), juce::Colour::fromRGBA(0, 0, 255, 128));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ColourPanel, AReceiverThatSetsTheColourWhileHandlingAChangeCausesNoSecond) {
    cocoa_utils_colorpanel_init(receiver_);
    cocoa_utils_colorpanel_show(&kRed, 1);
    g_echo = true;
    user_picks(0.8f, 0.3f);
    ASSERT_TRUE(dispatch_until([] { return !g_log.empty(); }));
    settle();
    EXPECT_EQ(g_log, std::vector<std::string>{"colorchanged"});
}

TEST_F(ColourPanel, AUserChangeWaitingToBeDeliveredGoesOutBeforeTheProgramsColour) {
    cocoa_utils_colorpanel_init(receiver_);
    cocoa_utils_colorpanel_show(&kRed, 1);
    user_picks(0.5f, 0.5f);  // its change message is still queued
    const juce::Colour picked = qor::desktop::colour_panel_selector()->currentColour();
    cocoa_utils_colorpanel_setcolor(&kBlue);
    settle();
    ASSERT_EQ(g_log, std::vector<std::string>{"colorchanged"});
    EXPECT_NEAR(g_colours[0].red, picked.getFloatRed(), 1e-6);
    EXPECT_NEAR(g_colours[0].blue, picked.getFloatBlue(), 1e-6);
}

TEST_F(ColourPanel, AfterInitWithNullUserChangesAndClosingSendNothing) {
    cocoa_utils_colorpanel_init(receiver_);
    cocoa_utils_colorpanel_show(&kRed, 0);
    cocoa_utils_colorpanel_init(nullptr);
    user_picks(0.3f, 0.7f);
    settle();
    qor::desktop::colour_panel_close();
    EXPECT_TRUE(g_log.empty());
}

}  // namespace
