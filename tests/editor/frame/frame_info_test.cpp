// The window frame's info strip and save-by-name overlay on an Xvfb of the
// test's own, with the test's copy of the toolkit and of the frame, driven
// by the real pointer (xdotool) and by keys given to the window's peer: the
// strip's title and text, where it sits (the top toolbar between "edit" and
// "transport", or the clue bar), when it empties or hides, the object menu
// of its title; the overlay's place by its toolbar button, what its owner
// hears on Return, Escape and a focus loss, the link button and the fade
// that waits for the pointer to leave. Pictures are kept in the build
// folder's artefacts/frame_info.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/frame/frame_services.h"
#include "editor/frame/info_strip.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "event_window.h"
#include "frame_view_standin.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "theme_colour.h"

namespace {

using namespace qor::editor::frame;
using qor::kernel::as_method;
using qor::test::frame_view;
using qor::test::gui_session;
using Window = qor::test::event_window;

// The constant exists for the side effect of its initialiser: the environment variable is set
// during static initialisation, before main and so before the first test body. The last argument 1
// overwrites a value already in the environment.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// The same name gives the same symbol each time. SetUp and TearDown depend on this when one sets
// the binding of "tabmenu_makeobjectmenu" and the other clears it, each through its own call.
symbol *S(const char *s) { return gensym(s); }

const juce::Colour kOverlay(40, 44, 52), kHot(230, 90, 40), kOff(200, 200, 200);

// The top toolbar holds "edit", a flexible space ("--") and "transport"; the
// bottom one the save button "fi_save".
void define_toolbars() {
    // SetUp calls this before each test, but commands, toolbars and colours are registered for the
    // whole process, so calls after the first return here.
    static bool done = false;
    if (done) return;
    done = true;
    // The commands have no callbacks. They give the toolbars items under these names, which item()
    // looks up and, for "fi_save", the overlay is placed by.
    for (const char *cmd : {"edit", "transport", "fi_save"})
        jcommand_new(S(cmd), S(cmd), S("owner"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    atom top[3], bottom[2];
    atom_setsym(top, S("edit"));
    atom_setsym(top + 1, S("--"));
    atom_setsym(top + 2, S("transport"));
    // With the flexible space first, "fi_save" is pushed to the right end of the bottom row. The
    // overlay test needs it there to see the overlay moved left.
    atom_setsym(bottom, S("--"));
    atom_setsym(bottom + 1, S("fi_save"));
    jtoolbar_new(S("fi_t"), 3, top);
    jtoolbar_new(S("fi_b"), 2, bottom);
    // The group's name must equal the one SetUp gives frame_view_new, or the frame would not get
    // these toolbars. The bottom toolbar is passed before the top one; "fi_none" is a name under
    // which this setup registers no toolbar.
    jtoolbargroup_new(S("fi.frame"), S("fi_b"), S("fi_t"), S("fi_none"), S("fi_none"));
    qor::test::define_colour("toolbar_overlay_background", kOverlay);
    qor::test::define_colour("toolbar_enabled_off", kOff);
    qor::test::define_colour("patcher_circle_fill", juce::Colour(120, 180, 255));
    qor::test::define_colour("patcher_hot_inlet", kHot);
    qor::test::define_colour("qorwindow_posttext", juce::Colours::white);
    qor::test::define_colour("favicolor", juce::Colour(250, 200, 60));
}

// The object menu the title opens: what it was asked for, and where.
std::vector<std::string> g_menus;
// One rectangle for each call of popup_above, cut to whole pixels so that it compares directly
// with the strip's screen bounds.
std::vector<juce::Rectangle<int>> g_popups;

// SetUp binds this to "tabmenu_makeobjectmenu". The four arguments are joined by spaces into one
// entry: name space "box", class "metro", reference "metro" and flag 1 give "box metro metro 1".
void record_menu(symbol *ns, symbol *cls, symbol *ref, long flag, t_jpopupmenu **menu, void **list) {
    g_menus.push_back(std::string(ns->name) + " " + cls->name + " " + ref->name + " " + std::to_string(flag));
    *menu = jpopupmenu_create();
    // The caller gets a real menu with one item, so it has something to pass on to popup_above.
    jpopupmenu_additem(*menu, 1, "Open metro Help", nullptr, 0, 0, nullptr);
    *list = nullptr;
}

// Takes the place of popup_above in the frame's calls. It returns 0 at once and shows no menu, so
// the click handling runs to its end without waiting for a choice.
int record_popup(t_jpopupmenu *, t_rect r, int) {
    g_popups.emplace_back(int(r.x), int(r.y), int(r.width), int(r.height));
    return 0;
}

// --- The owner of the overlay and of a click screen -------------------------------------------------------------------------------

struct sbn_owner {
    // The object header has to come first: the tests pass &o->ob to the frame, and the methods
    // below receive that same address as an sbn_owner.
    object ob;
    // The answer to "getcount". In the tests a save with 1 leaves the link button hidden and a
    // save with 3 shows it.
    long count;
    // A pointer and not a vector member, because object_alloc knows only the size of the struct
    // and runs no C++ constructor. sbn_new creates the vector and sbn_free deletes it.
    std::vector<std::string> *heard;
};

// Notes are appended in order of arrival, and messages that carry text are stored as one string,
// such as "return drums".
void sbn_note(sbn_owner *x, const std::string &s) { x->heard->push_back(s); }
void sbn_getcount(sbn_owner *x, long *n) { *n = x->count; }
// The proposed name is a string literal, so the pointer stays valid however long the caller holds
// it.
void sbn_gettext(sbn_owner *, const char **t) { *t = "untitled snippet"; }
// Names the command whose toolbar button the overlay opens by; it has to be one that
// define_toolbars put on a toolbar.
void sbn_getcmd(sbn_owner *, symbol **s) { *s = gensym("fi_save"); }
const char *sbn_describe(sbn_owner *) { return "Save Snippet"; }
const char *sbn_success(sbn_owner *) { return "Snippet Saved!"; }
void sbn_return(sbn_owner *x, const char *t) { sbn_note(x, std::string("return ") + t); }
void sbn_focuslost(sbn_owner *x, const char *t) { sbn_note(x, std::string("focuslost ") + t); }
void sbn_disappear(sbn_owner *x, void *) { sbn_note(x, "disappeartime"); }
void sbn_edit(sbn_owner *x) { sbn_note(x, "editclicked"); }
void sbn_cleanup(sbn_owner *x) { sbn_note(x, "cleanup"); }
// The same class also serves as owner of the click screen, so both kinds of test share one log and
// one clean-up.
void sbn_clickinscreen(sbn_owner *x) { sbn_note(x, "clickinscreen"); }
// Called through object_free. The log goes with the object, so a test may read it only until
// TearDown frees the owners.
void sbn_free(sbn_owner *x) { delete x->heard; }

sbn_owner *sbn_new(long count) {
    // The static local registers the class once, at the first owner made; later calls only
    // allocate.
    static qorclass *c = [] {
        qorclass *k = class_new("test_sbn_owner", nullptr, as_method(sbn_free), sizeof(sbn_owner), nullptr, 0);
        // as_method hides each function's signature from the compiler, so a function here must
        // match by hand what the frame passes for that message, such as the long pointer of
        // "getcount".
        class_addmethod(k, as_method(sbn_getcount), "getcount", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_gettext), "gettext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_getcmd), "getcmd", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_describe), "savebynamedescriptionstring", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_success), "savebynamesuccessstring", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_return), "savebynamereturnkey", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_focuslost), "savebynamefocuslost", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_disappear), "disappeartime", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_edit), "editclicked", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_cleanup), "cleanup", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sbn_clickinscreen), "clickinscreen", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<sbn_owner *>(object_alloc(c));
    x->count = count;
    // Has to be set before the owner is handed to the frame, since sbn_note writes through it
    // without a check.
    x->heard = new std::vector<std::string>;
    return x;
}

bool heard(const sbn_owner *x, const std::string &s) {
    // Matches whole strings only and ignores order and repeats: "return drums" is not found by
    // "return". Where the number of messages matters, the click screen test counts the entries
    // itself.
    for (const std::string &h : *x->heard)
        if (h == s) return true;
    return false;
}

// --- Fixture ------------------------------------------------------------------------------------------

class FrameInfo : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qor::test::shared_gui_session("1400x900x24").ready()) GTEST_SKIP() << "no display";
        define_toolbars();
        // Mode 1 shows clues in the toolbar and lets them stay under the pointer. Single tests
        // switch to 0 (clues off) or 2 (hide on mouse over), so each test starts from 1 again.
        preferences_setlong("toolbarcluemode", 1);
        g_menus.clear();
        g_popups.clear();
        // The table of calls is shared by the process. It is copied whole before one entry is
        // replaced, so TearDown can put everything back.
        saved_ = frame_calls();
        frame_calls().popup_above = record_popup;
        S("tabmenu_makeobjectmenu")->binding = reinterpret_cast<void *>(&record_menu);
        window = std::make_unique<Window>(juce::Rectangle<int>(0, 0, 1200, 700));
        // The view comes first because the frame is built on it and does not own it; TearDown
        // frees it separately.
        view = qor::test::frame_view_new(S("fi.frame"), 1, {40, 60, 800, 400});
        frame = std::make_unique<PatcherFrameComponent>(&view->ob);
        window->addAndMakeVisible(*frame);
        gui_session::dispatch_for(50);
        strip = frame->getInfoStrip();
    }
    void TearDown() override {
        Window::x_pointer(*window, {1190, 690}, "");
        // The frame goes before the view it was built on and before the owners. A test that has
        // already destroyed the frame leaves a null pointer, on which reset does nothing.
        frame.reset();
        if (view) object_free(view);
        view = nullptr;
        window.reset();
        frame_calls() = saved_;
        S("tabmenu_makeobjectmenu")->binding = nullptr;
        preferences_setlong("toolbarcluemode", 1);
        // Owners are freed last: destroying a frame with an open overlay still sends "cleanup" to
        // the owner, which writes to its log.
        for (sbn_owner *o : owners) object_free(o);
        owners.clear();
    }
    // An item's bounds are relative to its toolbar, so they are converted to the frame's
    // coordinates, in which strip and overlay are placed. An unknown command gives an empty
    // rectangle, which tests rule out before they compare positions.
    juce::Rectangle<int> item(const char *cmd) const {
        juce::Component *c = frame->getToolbarItemForCommand(S(cmd));
        return c ? frame->getLocalArea(c->getParentComponent(), c->getBounds()) : juce::Rectangle<int>();
    }
    // The fixture keeps the owner until TearDown, so a test can still read its log after the
    // overlay has let go of it.
    sbn_owner *owner(long count) {
        owners.push_back(sbn_new(count));
        return owners.back();
    }
    void keep(juce::Component &c, const std::string &name) {
        qor::test::keep_png(window->picture(c), "frame_info", name);
    }

    frame_services saved_{};
    std::unique_ptr<Window> window;
    frame_view *view = nullptr;
    std::unique_ptr<PatcherFrameComponent> frame;
    // Borrowed from the frame, which owns the strip. The pointer is valid only while the frame
    // lives.
    PatcherFrameInfoComponent *strip = nullptr;
    std::vector<sbn_owner *> owners;
};

// --- The info strip -----------------------------------------------------------------------------------

TEST_F(FrameInfo, TitleBeforeTheFirstColonAndTheRestAsText) {
    struct row { const char *title, *text, *shownTitle, *shownText; };
    // Row one splits at the first colon: title "metro", text "outputs bangs: regularly", and the
    // text passed in is dropped. The colon in "ratio:2" has no space after it and does not split,
    // so the given text is kept.
    for (const row &r : {row{"metro: outputs bangs: regularly", "ignored", "metro", "outputs bangs: regularly"},
                         row{"metro", "outputs bangs", "metro", "outputs bangs"},
                         row{"ratio:2", "kept", "ratio:2", "kept"}, row{"", "only text", "", "only text"}}) {
        strip->activate(2, 0, juce::String::fromUTF8(r.title), juce::String::fromUTF8(r.text));
        EXPECT_EQ(strip->getTitle(), juce::String::fromUTF8(r.shownTitle)) << r.title;
        EXPECT_EQ(strip->getText(), juce::String::fromUTF8(r.shownText)) << r.title;
    }
}

TEST_F(FrameInfo, InTheToolbarItEndsAtTransportAndStartsNoFurtherLeftThanEdit) {
    const juce::Rectangle<int> edit = item("edit"), transport = item("transport");
    ASSERT_FALSE(edit.isEmpty());
    ASSERT_FALSE(transport.isEmpty());
    EXPECT_FALSE(strip->isVisible()) << "nothing to say yet";

    strip->activate(5, 0, "metro", "bang starts it");
    gui_session::dispatch_for(30);
    ASSERT_TRUE(strip->isShowing());
    EXPECT_EQ(strip->getParentComponent(), frame.get());
    const juce::Rectangle<int> b = strip->getBounds();
    // The right edge is fixed at "transport" and the width follows the content, so a longer text
    // moves the left edge towards "edit".
    EXPECT_EQ(b.getRight(), transport.getX());
    EXPECT_EQ(b.getWidth(), strip->getTitleWidth() + strip->getTextWidth() + 33) << "right-aligned, as wide as it wants";
    EXPECT_EQ(b.getY(), transport.getY());
    EXPECT_EQ(b.getHeight(), transport.getHeight());
    keep(*frame, "toolbar_strip.png");

    // Too long for the room: from the edit item on, still ending at transport.
    strip->activate(2, 0, "metro", juce::String::repeatedString("a very long assistance text ", 20));
    // The text of 560 characters wants more than the room there is, so the left edge stops 15
    // pixels after "edit". No events run in between: activate itself has to lay out the strip.
    EXPECT_EQ(strip->getX(), edit.getRight() + 15);
    EXPECT_EQ(strip->getRight(), transport.getX());
}

TEST_F(FrameInfo, WithCluesOffOnlyTheClueBarShowsThem) {
    preferences_setlong("toolbarcluemode", 0);
    strip->activate(2, 0, "metro", "outputs bangs");
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(strip->getTitle().isEmpty());

    // Taken before the clue bar opens, as the reference for the 30 pixels the canvas loses.
    const int canvasHeight = view->canvas->getHeight();
    frame->setClueBarVisible(true);
    // Ends the slide at once, so the heights checked below are final and not those of a moment in
    // the animation.
    frame->clueContainer->finishSlide();
    ASSERT_TRUE(frame->isClueBarVisible());
    EXPECT_EQ(view->canvas->getHeight(), canvasHeight - 30) << "the clue bar takes its 30 pixels from the canvas";
    // The earlier clue was dropped, not kept for later, so it is given again. The mode is still 0:
    // the clue bar shows clues whatever the toolbar setting.
    strip->activate(2, 0, "metro", "outputs bangs");
    gui_session::dispatch_for(30);
    ASSERT_TRUE(strip->isShowing());
    EXPECT_FALSE(strip->isToolbarMode());
    EXPECT_EQ(strip->getParentComponent(), frame->clueBar.get());
    // Here the strip fills the bar, unlike in the toolbar, where it is only as wide as its
    // content.
    EXPECT_EQ(strip->getBounds(), frame->clueBar->getLocalBounds());
    EXPECT_EQ(frame->clueBar->getHeight(), 30);
    keep(*frame, "clue_bar_strip.png");
}

TEST_F(FrameInfo, ClearingEmptiesTheClueBarAndHidesThePill) {
    frame->setClueBarVisible(true);
    frame->clueContainer->finishSlide();
    strip->activate(8, 0, "Move Objects", "dx: 5");
    // The number matches the one given to activate. No events are dispatched before the checks, so
    // title and text must be gone when the call returns.
    strip->clear(8, true);
    EXPECT_TRUE(strip->isVisible()) << "in the clue bar it stays";
    EXPECT_TRUE(strip->getTitle().isEmpty());
    EXPECT_TRUE(strip->getText().isEmpty());

    frame->setClueBarVisible(false);
    EXPECT_FALSE(frame->isClueBarVisible());
    EXPECT_EQ(frame->clueBar, nullptr) << "a hidden clue bar is deleted";
    // The strip was a child of the deleted clue bar. It has to be moved back to the frame and
    // survive, or this pointer would dangle.
    EXPECT_EQ(strip->getParentComponent(), frame.get());
    EXPECT_TRUE(strip->isToolbarMode());
    EXPECT_FALSE(strip->isVisible()) << "an empty strip does not show in the toolbar";

    // In the toolbar a cleared inlet clue goes after 1.5 s.
    strip->activate(5, 1, "metro", "interval");
    strip->clear(5, false);
    // The two waits bracket the 1.5 s delay: still visible after 1.1 s, hidden at the latest 1.5 s
    // after that, which leaves room for a slow machine.
    gui_session::dispatch_for(1100);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(gui_session::dispatch_until([&] { return !strip->isVisible(); }, 1500));
}

TEST_F(FrameInfo, PointerOverTheStripHidesItOnlyInHideOnMouseOverMode) {
    strip->activate(6, 1, "metro", "interval in ms");
    gui_session::dispatch_for(30);
    // Five pixels from the right edge is over the text, not the title. Later x = 5 is over the
    // title, and the strip must tell the two apart.
    Window::x_pointer(*strip, {strip->getWidth() - 5, strip->getHeight() / 2}, "");
    ASSERT_TRUE(gui_session::dispatch_until([&] { return strip->isMouseOver(); }));
    EXPECT_FALSE(strip->isOverTitle());
    // Longer than the 1.5 s delay, so a strip that is still visible shows that the pointer holds
    // it and not that time was too short.
    gui_session::dispatch_for(1700);
    EXPECT_TRUE(strip->isVisible()) << "under the pointer it waits";
    Window::x_pointer(*strip, {5, strip->getHeight() / 2}, "");
    ASSERT_TRUE(gui_session::dispatch_until([&] { return strip->isOverTitle(); }));
    Window::x_pointer(*window, {600, 690}, "");
    EXPECT_TRUE(gui_session::dispatch_until([&] { return !strip->isVisible(); }, 2500)) << "1.5 s after leaving";

    preferences_setlong("toolbarcluemode", 2);
    strip->activate(6, 1, "metro", "interval in ms");
    gui_session::dispatch_for(30);
    Window::x_pointer(*strip, {strip->getWidth() - 5, strip->getHeight() / 2}, "");
    // The limit of 1 s is below the usual 1.5 s delay, so a strip that hid only after that delay
    // would fail here.
    EXPECT_TRUE(gui_session::dispatch_until([&] { return !strip->isVisible(); }, 1000)) << "hides at once";
}

TEST_F(FrameInfo, ClickOnTheTitleOpensTheObjectMenuAboveTheStrip) {
    strip->activate(5, 0, "metro", "bang starts it");
    gui_session::dispatch_for(30);
    Window::x_pointer(*strip, {strip->getTitleWidth() + 30, strip->getHeight() / 2}, "click 1");
    // There is no event to wait for when nothing should happen, so the click gets a fixed time to
    // arrive through the X server.
    gui_session::dispatch_for(200);
    EXPECT_TRUE(g_menus.empty()) << "a click on the text opens nothing";

    // Read before the click, because the strip is hidden once the menu has closed.
    const juce::Rectangle<int> screen = strip->getScreenBounds();
    Window::x_pointer(*strip, {8, strip->getHeight() / 2}, "click 1");
    ASSERT_TRUE(gui_session::dispatch_until([] { return !g_popups.empty(); }));
    ASSERT_EQ(g_menus.size(), 1u);
    EXPECT_EQ(g_menus[0], "box metro metro 1") << "the frame's view names no name space";
    EXPECT_EQ(g_popups[0], screen);
    EXPECT_FALSE(strip->isMenuShowing());
    EXPECT_FALSE(strip->isVisible()) << "after the menu the pill goes at once";

    // "moreinfo" of an empty strip opens nothing.
    strip->activate(2, 0, "", "text only");
    // The same spot as the click that opened the menu. With an empty title it must add no entry,
    // so the count stays at 1.
    Window::x_pointer(*strip, {8, strip->getHeight() / 2}, "click 1");
    gui_session::dispatch_for(200);
    EXPECT_EQ(g_menus.size(), 1u);
}

// --- The save-by-name overlay -------------------------------------------------------------------------

TEST_F(FrameInfo, OverlayOpensByItsButtonWithTheOwnersTextSelected) {
    sbn_owner *o = owner(1);
    // The window needs the X focus first; without it the overlay's field could not get the
    // keyboard focus awaited below.
    ASSERT_TRUE(window->focus());
    frame->showSaveByName(&o->ob);
    SaveByNameComponent *sbn = frame->getSaveByName();
    ASSERT_NE(sbn, nullptr);
    gui_session::dispatch_for(30);
    const juce::Rectangle<int> button = item("fi_save");
    ASSERT_FALSE(button.isEmpty());
    // The button is the last on the bottom row: the overlay is moved left to
    // end at the frame's edge.
    EXPECT_EQ(sbn->getBounds(),
              juce::Rectangle<int>(frame->getWidth() - 310, frame->getHeight() - button.getHeight(), 310,
                                   button.getHeight()));
    juce::TextEditor &field = sbn->getField().getEditor();
    EXPECT_EQ(field.getText(), "untitled snippet");
    EXPECT_TRUE(sbn->getField().isClearButtonShown()) << "the proposed name can be cleared at once";
    // The whole proposal is selected, so typing replaces it. The test of the Return key relies on
    // this and types without clearing the field.
    EXPECT_EQ(field.getHighlightedRegion().getLength(), field.getTotalNumChars());
    EXPECT_TRUE(gui_session::dispatch_until([&] { return field.hasKeyboardFocus(false); }));
    // The field starts at 103 and leaves 18 pixels at the right, so it is 310 - 103 - 18 = 189
    // wide; 6 pixels above and below take 12 from the button's height.
    EXPECT_EQ(sbn->getField().getBounds(), juce::Rectangle<int>(103, 6, 310 - 103 - 18, button.getHeight() - 12));
    EXPECT_EQ(sbn->textForPhase(), "Save Snippet");
    keep(*frame, "save_by_name_open.png");
}

TEST_F(FrameInfo, ReturnSavesAndALaterFocusLossKeepsTheSuccess) {
    struct row { long count; bool link; };
    // Both rows run on one frame: the second showSaveByName replaces the first overlay, which is
    // not waited for.
    for (const row &r : {row{1, false}, row{3, true}}) {
        sbn_owner *o = owner(r.count);
        ASSERT_TRUE(window->focus());
        frame->showSaveByName(&o->ob);
        SaveByNameComponent *sbn = frame->getSaveByName();
        juce::TextEditor &field = sbn->getField().getEditor();
        ASSERT_TRUE(gui_session::dispatch_until([&] { return field.hasKeyboardFocus(false); }));
        window->type("drums");
        window->key(juce::KeyPress(juce::KeyPress::returnKey));
        // The editor hands its Return on through the message loop.
        EXPECT_TRUE(gui_session::dispatch_until([&] { return heard(o, "return drums"); }));
        EXPECT_TRUE(heard(o, "disappeartime"));
        EXPECT_TRUE(sbn->isFinished());
        EXPECT_FALSE(sbn->getField().isVisible());
        // The focus loss comes after the save, when the field is hidden. It must still be reported
        // but may not turn the finished save into a cancelled one, as the checks below show.
        EXPECT_TRUE(gui_session::dispatch_until([&] { return heard(o, "focuslost drums"); }))
            << "the field's focus loss still reaches the owner";
        EXPECT_FALSE(sbn->isCancelled());
        EXPECT_EQ(sbn->textForPhase(), "Snippet Saved!");
        EXPECT_EQ(sbn->getLink().isVisible(), r.link) << r.count;
        if (r.link) {
            keep(*frame, "save_by_name_saved.png");
            Window::x_pointer(sbn->getLink(), {10, sbn->getLink().getHeight() / 2}, "click 1");
            ASSERT_TRUE(gui_session::dispatch_until([&] { return heard(o, "cleanup"); }, 1500));
            EXPECT_TRUE(heard(o, "editclicked"));
            // The overlay has let its owner go but still exists, hidden, so the test may go on
            // asking it.
            EXPECT_EQ(sbn->getOwner(), nullptr);
        }
    }
}

TEST_F(FrameInfo, EscapeCancelsAndTheOverlayFadesAfterASecond) {
    // A count of 3 would show the link after a save, so a hidden link here is due to the cancel
    // alone.
    sbn_owner *o = owner(3);
    ASSERT_TRUE(window->focus());
    frame->showSaveByName(&o->ob);
    SaveByNameComponent *sbn = frame->getSaveByName();
    ASSERT_TRUE(gui_session::dispatch_until([&] { return sbn->getField().getEditor().hasKeyboardFocus(false); }));
    window->key(juce::KeyPress(juce::KeyPress::escapeKey));
    // Escape reaches the owner only as a focus loss with the unchanged proposal, never as a
    // return.
    EXPECT_TRUE(gui_session::dispatch_until([&] { return heard(o, "focuslost untitled snippet"); }));
    EXPECT_FALSE(heard(o, "return untitled snippet"));
    EXPECT_TRUE(sbn->isCancelled());
    EXPECT_EQ(sbn->textForPhase(), "Save cancelled");
    EXPECT_FALSE(sbn->getLink().isVisible()) << "nothing saved, nothing to view";
    // A second after closing, then the fade: never sooner (a busy machine
    // only makes it later).
    const juce::int64 closed = juce::Time::currentTimeMillis();
    EXPECT_TRUE(gui_session::dispatch_until([&] { return heard(o, "cleanup"); }, 3000));
    // The clock starts once the test has seen the focus loss, slightly after the overlay closed,
    // so the measured time may fall a little short; 100 ms are allowed for that.
    EXPECT_GE(juce::Time::currentTimeMillis() - closed, 1000 + SaveByNameComponent::fadeMs - 100);
    EXPECT_FALSE(sbn->isVisible());
}

TEST_F(FrameInfo, ATimedOutOverlayWaitsForThePointerToLeaveThenFades) {
    sbn_owner *o = owner(1);
    ASSERT_TRUE(window->focus());
    frame->showSaveByName(&o->ob);
    SaveByNameComponent *sbn = frame->getSaveByName();
    ASSERT_TRUE(gui_session::dispatch_until([&] { return sbn->getField().getEditor().hasKeyboardFocus(false); }));
    window->key(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(gui_session::dispatch_until([&] { return sbn->isFinished(); }));
    Window::x_pointer(*sbn, {20, sbn->getHeight() / 2}, "");
    // The argument true counts the overlay's children too, as the pointer may be over one of them.
    ASSERT_TRUE(gui_session::dispatch_until([&] { return sbn->isMouseOver(true); }));
    // Long enough for the overlay to expire. Expired yet visible, with no "cleanup" sent, shows
    // that only the pointer holds back the fade.
    gui_session::dispatch_for(3300);
    EXPECT_TRUE(sbn->isExpired());
    EXPECT_TRUE(sbn->isVisible());
    EXPECT_FALSE(heard(o, "cleanup"));

    // Taken before the pointer moves, so the time of the move adds to the measured span and cannot
    // make the fade look too short.
    const juce::int64 left = juce::Time::currentTimeMillis();
    Window::x_pointer(*window, {600, 200}, "");
    ASSERT_TRUE(gui_session::dispatch_until([&] { return heard(o, "cleanup"); }, 1500));
    EXPECT_GE(juce::Time::currentTimeMillis() - left, SaveByNameComponent::fadeMs - 50) << "after the fade";
    EXPECT_FALSE(sbn->isVisible());
}

TEST_F(FrameInfo, AnOverlayStillOpenReleasesItsOwnerWithTheFrame) {
    sbn_owner *o = owner(1);
    frame->showSaveByName(&o->ob);
    sbn_owner *second = owner(1);
    frame->showSaveByName(&second->ob);
    // No events run since the second overlay was shown, so the replaced one must release its owner
    // within that call.
    EXPECT_TRUE(heard(o, "cleanup")) << "replaced by the next";
    frame.reset();
    EXPECT_TRUE(heard(second, "cleanup"));
}

// --- The click screen ----------------------------------------------------------------------------------

TEST_F(FrameInfo, AClickScreenTakesClicksBetweenTheToolbarsItLeavesFree) {
    sbn_owner *o = owner(1);
    const long border[4] = {1, 0, 1, 0};  // top and bottom toolbars free
    frame->addClickScreen(&o->ob, border);
    PatcherFrameClickScreenComponent *screen = frame->getClickScreen();
    ASSERT_NE(screen, nullptr);
    gui_session::dispatch_for(30);
    const int top = frame->topToolbar->getHeight(), bottom = frame->bottomToolbar->getHeight();
    // The screen starts below the top toolbar and loses both toolbars' heights, so exactly the
    // area between them is covered.
    EXPECT_EQ(screen->getBounds(), juce::Rectangle<int>(0, top, frame->getWidth(), frame->getHeight() - top - bottom));

    // Counts entries where heard() would only tell that there is one, so that a second click can
    // be told from the first.
    auto clicks = [&] { return std::count(o->heard->begin(), o->heard->end(), std::string("clickinscreen")); };
    Window::x_pointer(*view->canvas, view->canvas->getLocalBounds().getCentre(), "click 1");
    ASSERT_TRUE(gui_session::dispatch_until([&] { return clicks() == 1; }));
    const juce::Rectangle<int> edit = item("edit");
    Window::x_pointer(*frame, edit.getCentre(), "click 1");
    gui_session::dispatch_for(200);
    EXPECT_EQ(clicks(), 1) << "the top toolbar stays free";

    // Without flags it covers the whole frame, toolbars too; a second screen
    // replaces the first.
    const long none[4] = {0, 0, 0, 0};
    frame->addClickScreen(&o->ob, none);
    EXPECT_EQ(frame->getClickScreen()->getBounds(), frame->getLocalBounds());
    // The same point on "edit" that did not reach the owner before now does, because the screen
    // covers the toolbar.
    Window::x_pointer(*frame, edit.getCentre(), "click 1");
    EXPECT_TRUE(gui_session::dispatch_until([&] { return clicks() == 2; }));
    frame->removeClickScreen();
    EXPECT_EQ(frame->getClickScreen(), nullptr);
    // With the screen removed, a click on the canvas no longer reaches the owner and the count
    // stays at 2.
    Window::x_pointer(*view->canvas, view->canvas->getLocalBounds().getCentre(), "click 1");
    gui_session::dispatch_for(200);
    EXPECT_EQ(clicks(), 2);
}

}  // namespace
