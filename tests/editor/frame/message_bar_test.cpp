// The message bar of a patcher window, on an Xvfb of the test's own with the
// test's copy of the toolkit, the patcher view and the frame: the patcher's
// first obtrusive error shows in the bar when the patcher tells its views,
// a suppressed one never; the check box writes the simple preference; a
// message without a link shows none; the clear button dismisses only when
// released over it; a narrow bar drops the check box; a click on the bar
// reveals the object of another patcher; links open web pages through the
// desktop's opener and run only the commands links may run.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/widgets/widget_services.h"
#include "frame_window_fixture.h"

namespace {

using namespace qor::test;

// A view as the reveal gives it: it records the objects it is asked to tinge.
struct tinge_view {
    object ob;
    object *tinged;
    long count;
};
void tinge_view_tinge(tinge_view *x, long count, atom *objects, atom *, long, long, long) {
    x->count = count;
    x->tinged = count > 0 ? atom_getobj(objects) : nullptr;
}
qorclass *tinge_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("mb.tingeview", nullptr, nullptr, sizeof(tinge_view), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(tinge_view_tinge)), "tinge", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct reveal_log {
    object *asked = nullptr;
    long open = -1;
    object *answer = nullptr;
};
reveal_log g_reveal;

class MessageBar : public FrameWindow {
protected:
    void SetUp() override {
        FrameWindow::SetUp();
        g_reveal = {};
        frame_calls().reveal = [](object *x, long open) {
            g_reveal.asked = x;
            g_reveal.open = open;
            return g_reveal.answer;
        };
    }
    void TearDown() override {
        frame_calls().reveal = default_frame_services().reveal;
        for (symbol *k : keys)
            if (t_dictionary *prefs = simpleprefs_dictionary()) dictionary_deleteentry(prefs, k);
        FrameWindow::TearDown();
    }
    // A window over a patcher holding one "+ 1" box, the reporting object.
    object *open_window() {
        load({});
        show();
        reporter = newobject_sprintf(patcher, "@qorclass newobj @text \"+ 1\" @patching_rect 10 10 60 22");
        return jbox_getobject(reinterpret_cast<t_jbox *>(reporter));
    }
    symbol *key(const char *name, long value) {
        symbol *k = S(name);
        keys.push_back(k);
        dictionary_appendlong(simpleprefs_dictionary(), k, value);
        return k;
    }
    long pref(symbol *k) {
        t_atom_long v = -1;
        dictionary_getlong(simpleprefs_dictionary(), k, &v);
        return static_cast<long>(v);
    }
    MessageBarComponent &bar() { return *frame->getMessageBar(); }
    // Whether the bar shows once it has slid in (the slide itself is the
    // frame's test).
    bool shown() {
        frame->messageContainer->finishSlide();
        return frame->messageContainer->showsBar();
    }

    object *reporter = nullptr;
    std::vector<symbol *> keys;
};

TEST_F(MessageBar, TheFirstErrorShowsWhenThePatcherTells) {
    object *x = open_window();
    const int canvasTop = as_view(root)->canvas->getY();
    EXPECT_FALSE(shown());
    jpatcher_error_obtrusive(patcher, x, "the first thing went wrong", nullptr, nullptr, nullptr);
    jpatcher_error_obtrusive(patcher, x, "the second thing went wrong", nullptr, nullptr, nullptr);
    ASSERT_TRUE(shown());
    EXPECT_EQ(bar().getTitle(), "+");
    EXPECT_EQ(bar().getMessage(), "the first thing went wrong");
    EXPECT_EQ(frame->messageContainer->getHeight(), 26);
    EXPECT_EQ(as_view(root)->canvas->getY(), canvasTop + 26) << "the bar takes its height from the canvas";
    EXPECT_EQ(bar().getLinkButton(), nullptr);
    EXPECT_EQ(bar().getDontShowAgainButton(), nullptr);
    gui_session::dispatch_for(50);
    snapshot("tabs_message_bar.png");
    // Clearing shows the next, then none.
    jpatcher_clear_obtrusiveerror(patcher, 0);
    EXPECT_EQ(bar().getMessage(), "the second thing went wrong");
    jpatcher_clear_obtrusiveerror(patcher, 0);
    EXPECT_FALSE(shown());
    EXPECT_EQ(as_view(root)->canvas->getY(), canvasTop);
}

TEST_F(MessageBar, TheDontShowAgainBoxWritesItsPreference) {
    object *x = open_window();
    symbol *k = key("tabs_test_hushed", 1);
    jpatcher_error_obtrusive(patcher, x, "hushed", nullptr, nullptr, k);
    EXPECT_FALSE(shown()) << "a preference of 1 hides the error for good";
    jpatcher_clear_obtrusiveerror(patcher, 0);

    symbol *k2 = key("tabs_test_asked", 0);
    jpatcher_error_obtrusive(patcher, x, "ask me", "read more", "https://example.com/help", k2);
    ASSERT_TRUE(shown());
    gui_session::dispatch_for(50);
    snapshot("tabs_message_bar_link.png");
    juce::ToggleButton *box = bar().getDontShowAgainButton();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isShowing());
    EXPECT_EQ(box->getButtonText(), "Don't show again");
    click(*box, box->getLocalBounds().getCentre().toFloat());
    EXPECT_EQ(pref(k2), 1);
    click(*box, box->getLocalBounds().getCentre().toFloat());
    EXPECT_EQ(pref(k2), 0);
}

TEST_F(MessageBar, AMessageWithoutALinkShowsNoneAfterOneWithALink) {
    object *x = open_window();
    jpatcher_error_obtrusive(patcher, x, "linked", "read more", "https://example.com/help", nullptr);
    jpatcher_error_obtrusive(patcher, x, "plain", nullptr, nullptr, nullptr);
    ASSERT_NE(bar().getLinkButton(), nullptr);
    EXPECT_EQ(bar().getLinkButton()->getButtonText(), "read more");
    EXPECT_TRUE(bar().getLinkButton()->isShowing());
    jpatcher_clear_obtrusiveerror(patcher, 0);
    EXPECT_EQ(bar().getMessage(), "plain");
    EXPECT_EQ(bar().getLinkButton(), nullptr);
}

// Released over the clear button the error goes; dragged off first, it stays
// unless the drag comes back before the release.
TEST_F(MessageBar, TheClearButtonDismissesOnlyWhenReleasedOverIt) {
    object *x = open_window();
    jpatcher_error_obtrusive(patcher, x, "stubborn", nullptr, nullptr, nullptr);
    ASSERT_TRUE(shown());
    const float W = static_cast<float>(bar().getWidth());
    const juce::Point<float> button{W - 13, 13}, off{W - 80, 13};
    press_drag_release(bar(), button, {off});
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patcher), 1) << "released off the button";
    EXPECT_FALSE(bar().isClearPressedInside());
    press_drag_release(bar(), button, {off, button});
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patcher), 0);
    EXPECT_FALSE(shown());
}

TEST_F(MessageBar, ANarrowBarDropsTheCheckBox) {
    MessageBarComponent b;
    b.setMessage("obj", "a message", {}, {}, S("tabs_test_narrow"), {});
    keys.push_back(S("tabs_test_narrow"));
    ASSERT_NE(b.getDontShowAgainButton(), nullptr);
    // The widest bar that hides it, and one pixel more.
    int hiding = 0;
    for (int w = 100; w < 1200; ++w) {
        b.setSize(w, 26);
        if (b.getDontShowAgainButton()->isVisible()) break;
        hiding = w;
    }
    ASSERT_GT(hiding, 100);
    ASSERT_LT(hiding, 1199);
    b.setSize(hiding + 1, 26);
    EXPECT_TRUE(b.getDontShowAgainButton()->isVisible());
    // It shows exactly when the texts and the box fit with 48 pixels to spare.
    // The bar draws in the interface font's installed face, not the toolkit's
    // fallback for an unknown family.
    juce::Font f = qor::app::named_font(systemfontsym(), 14.0f, juce::Font::plain), u = f;
    EXPECT_EQ(f.getTypefacePtr()->getName(), "Lato");
    u.setUnderline(true);
    const int texts = u.getStringWidth("obj") + f.getStringWidth(":") + f.getStringWidth("a message");
    EXPECT_EQ(hiding, b.getDontShowAgainButton()->getWidth() + texts + 48);
    EXPECT_EQ(b.getDontShowAgainButton()->getHeight(), 26);
}

// With a link after the message, the check box shows only where it lies
// clear of the link: at no width do the two overlap.
TEST_F(MessageBar, TheCheckBoxNeverLiesOverTheLink) {
    MessageBarComponent b;
    b.setMessage("obj", "Could not load external(s) due to system security policy.", "Learn more...",
                 "https://example.com", S("tabs_test_link"), {});
    keys.push_back(S("tabs_test_link"));
    ASSERT_NE(b.getDontShowAgainButton(), nullptr);
    bool shown_somewhere = false;
    for (int w = 100; w < 1400; ++w) {
        b.setSize(w, 26);
        juce::ToggleButton *box = b.getDontShowAgainButton();
        shown_somewhere = shown_somewhere || box->isVisible();
        const juce::Component *link = b.getChildComponent(0) == box ? b.getChildComponent(1) : b.getChildComponent(0);
        ASSERT_NE(link, nullptr);
        if (box->isVisible()) {
            ASSERT_LE(link->getRight(), box->getX()) << "at width " << w;
        }
    }
    EXPECT_TRUE(shown_somewhere) << "a wide bar has room for both";
}

// A click on the bar reveals the object's own patcher and tinges it there.
TEST_F(MessageBar, AClickRevealsAnObjectOfAnotherPatcher) {
    open_window();
    object *elsewhere = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    object *box = newobject_sprintf(elsewhere, "@qorclass newobj @text \"* 2\" @patching_rect 10 10 60 22");
    object *x = jbox_getobject(reinterpret_cast<t_jbox *>(box));
    auto *seen = static_cast<tinge_view *>(object_alloc(tinge_view_class()));
    g_reveal.answer = &seen->ob;
    jpatcher_error_obtrusive(patcher, x, "over there", nullptr, nullptr, nullptr);
    ASSERT_TRUE(shown());
    click(bar(), {40, 13});
    EXPECT_EQ(g_reveal.asked, x);
    EXPECT_EQ(g_reveal.open, 1);
    EXPECT_EQ(seen->tinged, x);
    EXPECT_EQ(seen->count, 1);
    jpatcher_clear_obtrusiveerror(patcher, 0);
    object_free(seen);
    object_free(elsewhere);
}

// --- Links ---------------------------------------------------------------------------------------------

TEST(MessageBarLinks, OnlyWebAddressesGoToTheBrowser) {
    struct row {
        const char *url;
        bool opens;
    };
    for (const row &r : {row{"http://example.com", true}, row{"HTTPS://example.com/a?b=c", true},
                         row{"httpx://example.com", false}, row{"http", false}, row{"https-evil:x", false},
                         row{"mailto:someone@example.com", false}, row{"file:///etc/passwd", false},
                         row{"qor:quit", false}, row{"x-apple.systempreferences:x", false}, row{"", false}})
        EXPECT_EQ(QorHyperlinkButton::opensInBrowser(r.url), r.opens) << r.url;
}

// A fake desktop opener on the PATH writes the arguments it was given.
class LinkClicks : public MessageBar {
protected:
    void SetUp() override {
        MessageBar::SetUp();
        if (IsSkipped()) return;
        dir = "/tmp/tabs_opener_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << dir << "/args; done\n";
        script.close();
        std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        if (!oldPath.empty()) setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(dir);
        MessageBar::TearDown();
    }
    std::string opened() {
        std::ifstream in(dir + "/args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void click_link() {
        frame->messageContainer->finishSlide();
        juce::Button *link = bar().getLinkButton();
        ASSERT_NE(link, nullptr);
        click(*link, link->getLocalBounds().getCentre().toFloat());
    }
    std::string dir, oldPath;

public:
    using FrameWindow::close_window;
};

TEST_F(LinkClicks, AWebLinkOpensAsOneArgumentAndOthersOpenNothing) {
    object *x = open_window();
    jpatcher_error_obtrusive(patcher, x, "see the page", "the page", "https://example.com/a b;rm -rf ~", nullptr);
    click_link();
    EXPECT_EQ(opened(), "https://example.com/a b;rm -rf ~\n") << "one argument, never split by a shell";
    jpatcher_clear_obtrusiveerror(patcher, 0);
    std::filesystem::remove(dir + "/args");
    for (const char *url : {"httpx://example.com", "file:///etc/passwd", "mailto:a@example.com"}) {
        jpatcher_error_obtrusive(patcher, x, url, "elsewhere", url, nullptr);
        click_link();
        jpatcher_clear_obtrusiveerror(patcher, 0);
    }
    EXPECT_EQ(opened(), "");
}

// A receiver that notes the messages it is sent.
struct noting_receiver {
    object ob;
    std::vector<std::string> *heard;
};
void noting_anything(noting_receiver *x, symbol *s, long, atom *) { x->heard->push_back(s->name); }

TEST_F(LinkClicks, QorLinksRunOnlyTheLinkCommands) {
    static qorclass *c = [] {
        qorclass *k = class_new("mb.receiver", nullptr, nullptr, sizeof(noting_receiver), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(noting_anything)), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *r = static_cast<noting_receiver *>(object_alloc(c));
    std::vector<std::string> heard;
    r->heard = &heard;
    symbol *qor = S("qor");
    auto was = qor->binding;
    qor->binding = &r->ob;
    object *x = open_window();
    for (const char *url : {"qor:quit", "qor:deletefile /tmp/tabs_precious", "qor:savesingletonspref"}) {
        jpatcher_error_obtrusive(patcher, x, url, "do it", url, nullptr);
        click_link();
        jpatcher_clear_obtrusiveerror(patcher, 0);
    }
    qor->binding = was;
    object_free(r);
    EXPECT_EQ(heard, (std::vector<std::string>{"savesingletonspref"}));
    EXPECT_EQ(opened(), "") << "no command link goes to the desktop";
}

// --- The window closed while the bar is busy ------------------------------------------------------------

// A link command may close the window whose bar it was clicked in: the
// click's own code runs on after the command and must not touch the bar.
LinkClicks *g_closing = nullptr;
void closing_anything(noting_receiver *x, symbol *s, long, atom *) {
    x->heard->push_back(s->name);
    if (g_closing) g_closing->close_window();
}

TEST_F(LinkClicks, ALinkCommandThatClosesItsWindow) {
    static qorclass *c = [] {
        qorclass *k = class_new("mb.closer", nullptr, nullptr, sizeof(noting_receiver), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(closing_anything)), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *r = static_cast<noting_receiver *>(object_alloc(c));
    std::vector<std::string> heard;
    r->heard = &heard;
    symbol *qor = S("qor");
    auto was = qor->binding;
    qor->binding = &r->ob;
    g_closing = this;
    object *x = open_window();
    jpatcher_error_obtrusive(patcher, x, "keep it", "save", "qor:savesingletonspref", nullptr);
    ASSERT_TRUE(shown());
    click_link();
    EXPECT_FALSE(frame) << "the command closed the window";
    gui_session::dispatch_for(50);
    g_closing = nullptr;
    qor->binding = was;
    object_free(r);
    EXPECT_EQ(heard, (std::vector<std::string>{"savesingletonspref"}));
    jpatcher_clear_obtrusiveerror(patcher, 0);
}

// The clear button held down while the window closes: the release goes
// nowhere and the error stays for the next window.
TEST_F(MessageBar, TheWindowClosesWhileTheClearButtonIsHeld) {
    object *x = open_window();
    jpatcher_error_obtrusive(patcher, x, "held", nullptr, nullptr, nullptr);
    ASSERT_TRUE(shown());
    auto *peer = bar().getPeer();
    ASSERT_NE(peer, nullptr);
    const auto at = peer->getComponent().getLocalPoint(&bar(), juce::Point<float>(bar().getWidth() - 8.0f, 13.0f));
    const auto left = juce::ModifierKeys().withFlags(juce::ModifierKeys::leftButtonModifier);
    const auto t = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, left,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 10);
    ASSERT_TRUE(bar().isClearPressedInside());
    close_window();
    gui_session::dispatch_for(50);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patcher), 1);
    show();
    EXPECT_FALSE(shown());
    object_method(root, S("vis"));
    EXPECT_TRUE(shown()) << "the next window shows the error when its view becomes visible";
    EXPECT_FALSE(bar().isClearPressedInside());
    jpatcher_clear_obtrusiveerror(patcher, 0);
}

}  // namespace
