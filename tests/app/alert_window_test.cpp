// The alert and the file panels on a display (an Xvfb of the test's own):
// the toolkit's alert window with its buttons, titles and disabled buttons,
// what each button returns, and the file chooser that answers with the file
// chosen in it or "cancelled". The user's clicks are made on the modal
// window from a timer, while the call under test runs its modal loop.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jdialog.h"
#include "app/widgets/dialogs_internal.h"
#include "test_support.h"
#include "virtual_display.h"

namespace {

// The static is built on the first call and then shared by the whole process, so the suite starts
// one server and each caller sees the same name.
qor::test::virtual_display &display() {
    static qor::test::virtual_display d;
    return d;
}

// Walks depth first and adds a parent before its children, in child order, which lets the tests
// compare the titles found with a fixed list. It appends without clearing, goes on below a match,
// and takes a null component as an empty tree.
template <typename T>
void find_all(juce::Component *c, std::vector<T *> &out) {
    if (!c) return;
    if (auto *t = dynamic_cast<T *>(c)) out.push_back(t);
    for (juce::Component *child : c->getChildren()) find_all(child, out);
}

// The calls under test block in a modal loop, so each test first arms a clicker and then makes the
// call; the clicker's timer fires inside that loop. The toolkit and the X connection are shared by
// the suite, the watchdog is made anew for each test.
class AlertWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves atoms_ null, and that is what SetUp reads to skip each test.
        if (display().name().empty()) return;
        // The toolkit opens the display this variable names, so it must be set before the
        // initialiser below runs.
        setenv("DISPLAY", display().name().c_str(), 1);
        // A client of the test's own keeps the window-manager atoms interned
        // (a bare Xvfb has none and the toolkit only looks them up).
        atoms_ = XOpenDisplay(display().name().c_str());
        // Passing False to XInternAtom creates an atom that does not exist yet. The loop must
        // finish before the toolkit starts and looks the names up, and the connection stays open
        // until the suite ends.
        if (atoms_)
            for (const char *a : {"WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
                                  "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WORKAREA",
                                  "_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE", "_NET_ACTIVE_WINDOW"})
                XInternAtom(atoms_, a, False);
        init_ = new juce::ScopedJuceInitialiser_GUI();
        // Modal loops and timer callbacks belong to the message thread; the tests make their calls
        // on this one.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    static void TearDownTestSuite() {
        // The toolkit goes down before the connection that keeps its atoms. After an early return
        // from the set-up both pointers are still null and nothing happens here.
        delete init_;
        init_ = nullptr;
        if (atoms_) XCloseDisplay(atoms_);
        atoms_ = nullptr;
    }
    void SetUp() override {
        // A skip in SetUp leaves out the test body, but TearDown still runs; resetting the empty
        // watchdog_ there does nothing.
        if (!atoms_) GTEST_SKIP() << "no Xvfb";
        watchdog_ = std::make_unique<watchdog>();
    }
    void TearDown() override { watchdog_.reset(); }

    // No dialog can hang the test: after 15 s every modal window is ended.
    struct watchdog final : juce::Timer {
        // The 15 s cover one test, not the suite. The callback needs a running message loop, which
        // a modal call provides.
        watchdog() { startTimer(15000); }
        void timerCallback() override {
            stopTimer();
            ADD_FAILURE() << "a dialog was still up after 15 s";
            // Ending the modal windows lets the blocked call return, so the test goes on to its
            // own checks with the failure already noted.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        }
    };
    std::unique_ptr<watchdog> watchdog_;

    // Acts once on the modal window when it is up, while the call runs; the
    // returned timer must outlive the call.
    struct clicker final : juce::Timer {
        // Looks for the window every 20 ms; with 250 tries it gives up waiting after about 5 s,
        // well before the watchdog's 15 s.
        explicit clicker(std::function<void(juce::Component *)> f) : act(std::move(f)) { startTimer(20); }
        void timerCallback() override {
            juce::Component *modal = juce::Component::getCurrentlyModalComponent();
            // A try is used up only while no modal window is showing. On the 250th such tick tries
            // reaches 0 and the code falls through, so act can be handed a null or a hidden
            // component; find_all accepts the null.
            if ((!modal || !modal->isShowing()) && --tries > 0) return;
            // Stopped before acting, so act runs once even if it lets further messages through.
            stopTimer();
            act(modal);
        }
        std::function<void(juce::Component *)> act;
        int tries = 250;
    };
    // Dropping the result would destroy the timer at once and nobody would press anything, hence
    // nodiscard. Assigning a new clicker to the same variable likewise ends the earlier one.
    [[nodiscard]] static std::unique_ptr<clicker> when_shown(std::function<void(juce::Component *)> act) {
        return std::make_unique<clicker>(std::move(act));
    }

    static inline Display *atoms_ = nullptr;
    static inline juce::ScopedJuceInitialiser_GUI *init_ = nullptr;
};

// Answers go by position, but not in counting order: the first button gives 1, the second 3 and
// the third 2. Here Cancel is second and Don't Save is third.
TEST_F(AlertWindow, ShowsTheButtonsWithTheirStatesAndReturnsTheOnePressed) {
    struct row {
        const char *press;
        short expected;
    };
    // The Save row expects 3, not 1: its button is disabled, so the alert ends through the Escape
    // sent afterwards, which answers as Cancel.
    for (const row &r : {row{"Save", 3}, row{"Don't Save", 2}, row{"Cancel", 3}}) {
        SCOPED_TRACE(r.press);
        std::vector<std::string> titles;
        std::vector<bool> enabled;
        std::string message;
        auto user = when_shown([&](juce::Component *modal) {
            ASSERT_NE(modal, nullptr);
            // The alert window keeps its title as its component name, so this reads back the
            // question passed to the call.
            if (auto *w = dynamic_cast<juce::AlertWindow *>(modal)) message = w->getName().toStdString();
            std::vector<juce::TextButton *> buttons;
            find_all(modal, buttons);
            juce::TextButton *pressed = nullptr;
            for (juce::TextButton *b : buttons) {
                titles.push_back(b->getButtonText().toStdString());
                enabled.push_back(b->isEnabled());
                if (b->getButtonText() == r.press) pressed = b;
            }
            if (std::string(r.press) == "Save") {
                // Disabled: a click and Return do nothing; Escape cancels.
                pressed->triggerClick();
                modal->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                // triggerClick posts its click instead of making it at once. The 100 ms give that
                // click time to be handled first; had it or Return counted, the answer would be 1
                // instead of 3.
                juce::Timer::callAfterDelay(100, [modal] { modal->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); });
            } else if (pressed) {
                pressed->triggerClick();
            }
        });
        // The last three arguments enable the first, second and third button. The values 0, 1, 1
        // give the false, true, true checked below.
        const short answer = wind_advise_impl(nullptr, "Save changes to \"song\"?", "Your changes are lost otherwise.",
                                              "Save", "Cancel", "Don't Save", 0, 1, 1);
        EXPECT_EQ(answer, r.expected);
        EXPECT_EQ(message, "Save changes to \"song\"?");
        EXPECT_EQ(titles, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        EXPECT_EQ(enabled, (std::vector<bool>{false, true, true}));
    }
    // One button, no third: the first answers 1.
    auto user = when_shown([](juce::Component *modal) {
        std::vector<juce::TextButton *> buttons;
        find_all(modal, buttons);
        ASSERT_EQ(buttons.size(), 1u);
        buttons[0]->triggerClick();
    });
    EXPECT_EQ(wind_advise_impl(nullptr, "Done", "", "OK", nullptr, "", 1, 1, 1), 1);
}

// An alert given no button title at all (null or empty) still shows one,
// "OK", answering as the first button: the user can always end it.
TEST_F(AlertWindow, AnAlertWithoutTitlesShowsAnOkButton) {
    struct row {
        const char *b1, *b2, *b3;
        int key;  // 0 click OK, 1 Return, 2 Escape
    };
    // The rows mix null and empty titles, since both count as no title, and each ends the alert in
    // a different way.
    const row rows[] = {{nullptr, nullptr, nullptr, 0}, {"", "", "", 1}, {nullptr, "", nullptr, 2}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.key);
        std::vector<std::string> titles;
        auto user = when_shown([&](juce::Component *modal) {
            ASSERT_NE(modal, nullptr);
            std::vector<juce::TextButton *> buttons;
            find_all(modal, buttons);
            for (juce::TextButton *b : buttons) titles.push_back(b->getButtonText().toStdString());
            if (buttons.empty())
                modal->exitModalState(0);  // nothing to press: the user would be stuck
            else if (r.key == 0)
                buttons[0]->triggerClick();
            else
                modal->keyPressed(juce::KeyPress(r.key == 1 ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        });
        // Escape answers 1 here as well: with a single button there is no cancelling one to pick.
        EXPECT_EQ(wind_advise_impl(nullptr, "Nothing to choose", nullptr, r.b1, r.b2, r.b3, 1, 1, 1), 1);
        // Exactly one title is expected, so the missing second and third titles must not leave
        // blank buttons behind.
        EXPECT_EQ(titles, std::vector<std::string>{"OK"});
    }
}

TEST_F(AlertWindow, TheFileChooserAnswersWithTheChosenFileOrCancelled) {
    const std::string folder = qor::test::scratch_folder("alert_window_files");
    std::ofstream(folder + "/chosen.txt") << "x";
    t_path path = 0;
    char leaf[QOR_PATH_CHARS];
    // Turns the folder's name into the path number that the dialogs take as their starting place
    // and give back as the place of the chosen file.
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, leaf), 0);
    auto user = when_shown([&](juce::Component *modal) {
        std::vector<juce::FileBrowserComponent *> browsers;
        find_all(modal, browsers);
        ASSERT_EQ(browsers.size(), 1u);
        // Puts the name into the browser as if typed; the confirming button, whose title is the
        // browser's action verb, then accepts it.
        browsers[0]->setFileName("chosen.txt");
        std::vector<juce::TextButton *> buttons;
        find_all(modal, buttons);
        for (juce::TextButton *b : buttons)
            if (b->getButtonText() == browsers[0]->getActionVerb()) b->triggerClick();
    });
    char name[QOR_PATH_CHARS] = {};
    t_path chosen = 0;
    t_filetype type{};
    EXPECT_EQ(jdialog_getfile_filetypelist(name, &chosen, &type, nullptr, path, "", "Open a text"), 0);
    EXPECT_STREQ(name, "chosen.txt");
    // The answer comes in two parts, the bare file name and the folder holding it, so the path
    // equals the starting folder.
    EXPECT_EQ(chosen, path);

    // Ending the modal state with 0 stands for a cancelled panel; the folder chooser reports that
    // with a nonzero result, where 0 means a choice was made.
    user = when_shown([](juce::Component *modal) { modal->exitModalState(0); });
    t_path folder_chosen = 0;
    EXPECT_NE(jdialog_choosefolder(&folder_chosen, path), 0);
}

// Runs the toolkit's loop until done() or about two seconds have passed.
template <typename F>
bool pump_until(F done) {
    // At most 200 turns of 10 ms each. The condition is tested before each turn and once more at
    // the end, so a condition already true costs no wait and one that is never true makes this a
    // plain pause.
    for (int i = 0; i < 200 && !done(); ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

// Gives the first button in find_all's order whose title matches exactly, or null when there is
// none.
juce::TextButton *button_titled(juce::Component *c, const juce::String &title) {
    std::vector<juce::TextButton *> buttons;
    find_all(c, buttons);
    for (juce::TextButton *b : buttons)
        if (b->getButtonText() == title) return b;
    return nullptr;
}

TEST_F(AlertWindow, ReturnAndEscapeEndTheAlertAndOtherEndingsMapByTheThirdTitle) {
    const juce::KeyPress enter(juce::KeyPress::returnKey), escape(juce::KeyPress::escapeKey);
    struct row {
        const char *b1, *b2, *b3;
        int key;  // 1 Return, 2 Escape, 0 some other ending
        short expected;
    };
    // Return gives the first button's 1. Escape gives 3 for Save, Cancel, Don't Save, where the
    // second button cancels, but 2 for Yes, No, Cancel, where the third does. The unknown ending
    // gives 3 when the third title is empty and 2 when it is "C". A lone OK turns Escape into 1.
    const row rows[] = {
        {"Save", "Cancel", "Don't Save", 1, 1}, {"Save", "Cancel", "Don't Save", 2, 3},
        {"Yes", "No", "Cancel", 2, 2},          {"OK", nullptr, "", 0, 3},
        {"A", "B", "C", 0, 2},                  {"OK", nullptr, nullptr, 2, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.b1) + " key " + std::to_string(r.key));
        auto user = when_shown([&](juce::Component *modal) {
            ASSERT_NE(modal, nullptr);
            // 99 is none of the answers 1, 2 and 3, so the call has to map an ending that no
            // button made.
            if (r.key == 0)
                modal->exitModalState(99);
            else
                modal->keyPressed(r.key == 1 ? enter : escape);
        });
        EXPECT_EQ(wind_advise_impl(nullptr, "Question", nullptr, r.b1, r.b2, r.b3, 1, 1, 1), r.expected);
    }
}

// Covers both forms of the text prompt: the plain one confirmed with Return, and the password one
// with a check box, left with Escape.
TEST_F(AlertWindow, ThePromptsFieldStartsSelectedAndReturnConfirmsItsText) {
    bool selected_whole = false, password = true;
    auto user = when_shown([&](juce::Component *modal) {
        std::vector<juce::TextEditor *> fields;
        find_all(modal, fields);
        ASSERT_EQ(fields.size(), 1u);
        juce::TextEditor *field = fields[0];
        password = field->getPasswordCharacter() != 0;
        // The focus and the selection may settle only after the window is up, so they are read 150
        // ms later. The range from 0 to 8 is the whole of "untitled", which has eight characters.
        juce::Timer::callAfterDelay(150, [modal, field, &selected_whole] {
            selected_whole = field->getHighlightedRegion() == juce::Range<int>(0, 8) && field->hasKeyboardFocus(true);
            field->setText("song");
            modal->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        });
    });
    char *out = nullptr;
    EXPECT_EQ(jdialog_showtext("Settings Filename", "untitled", 0, &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "song");
    EXPECT_TRUE(selected_whole);
    EXPECT_FALSE(password);

    // A password field with a check box: Escape cancels, the box still
    // reports its state; the field is emptied on the way out.
    juce::String left_in_field = "?";
    user = when_shown([&](juce::Component *modal) {
        std::vector<juce::TextEditor *> fields;
        find_all(modal, fields);
        ASSERT_EQ(fields.size(), 1u);
        password = fields[0]->getPasswordCharacter() != 0;
        std::vector<juce::ToggleButton *> boxes;
        find_all(modal, boxes);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]->getButtonText(), "Keep");
        // The alert writes the name of a component of its own above it: the
        // box's text is not written a second time as its label.
        EXPECT_EQ(boxes[0]->getName(), "") << "the check box's text shows twice";
        // No click callback runs for this change, so the 1 expected in checked has to come from
        // the state of the box itself.
        boxes[0]->setToggleState(true, juce::dontSendNotification);
        modal->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    });
    char checked = 0;
    EXPECT_EQ(jdialog_showtext_withtoggle("Password", "hunter2", "Keep", 0x02, &out, &checked), 0);
    EXPECT_TRUE(password);
    EXPECT_EQ(checked, 1);
    // The variable still held the first prompt's result before this call, so a null here shows
    // that cancelling overwrites it.
    EXPECT_EQ(out, nullptr);
}

// The context is the test's vector; each finished alert adds its result, so the order of endings
// and their number can both be checked.
void collect(void *context, long result) { static_cast<std::vector<long> *>(context)->push_back(result); }

TEST_F(AlertWindow, TheAlertThatDoesNotWaitCompletesLaterAndCancellingEndsAllWith0) {
    std::vector<long> ended;
    void *shown = nullptr;
    // The call returns 0 with the alert still open and nothing collected. No modal loop runs here,
    // so the test must turn the message loop itself through pump_until before the alert can show
    // or answer.
    EXPECT_EQ(jdialog_show2button_async(&ended, "Update", "Install now?", "Install", "Later", &collect, &shown), 0);
    EXPECT_TRUE(ended.empty());
    auto *alert = static_cast<juce::Component *>(shown);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(pump_until([&] { return alert->isShowing(); }));
    juce::TextButton *install = button_titled(alert, "Install");
    ASSERT_NE(install, nullptr);
    install->triggerClick();
    ASSERT_TRUE(pump_until([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, (std::vector<long>{1}));

    ended.clear();
    // The last argument, which receives the component, may be null when the caller does not need
    // it.
    jdialog_show2button_async(&ended, "A", "first", "Yes", "No", &collect, nullptr);
    jdialog_show2button_async(&ended, "B", "second", "Yes", "No", &collect, nullptr);
    // The condition is never true, so this waits the full two seconds with both alerts open before
    // they are cancelled.
    pump_until([] { return false; });
    jdialog_cancel_async();
    // The results arrive through the message loop after the cancel, one 0 for each alert still
    // open.
    ASSERT_TRUE(pump_until([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended, (std::vector<long>{0, 0}));
}

// Walks one dialog through its layout, a cancel by button, a confirm by Return, a cancel by Escape
// and an overlong name. Confirming returns 1 and cancelling 0.
TEST_F(AlertWindow, NameAndPasswordLayoutAnswersAndLimits) {
    // The layout, the theme's colours and a screenshot kept for a person.
    std::vector<std::pair<std::string, juce::Rectangle<int>>> placed;
    juce::Colour background, button;
    // Starts true so that the check for a missing box fails if the lambda never ran.
    bool has_box = true;
    auto user = when_shown([&](juce::Component *modal) {
        std::vector<juce::TextEditor *> fields;
        find_all(modal, fields);
        // Fields first, then Cancel and Connect by title, so the order of the buttons inside the
        // dialog does not matter to the comparison. The bounds are relative to the parent
        // component, not to the screen.
        for (juce::TextEditor *f : fields) placed.emplace_back(f->getName().toStdString(), f->getBounds());
        for (const char *t : {"Cancel", "Connect"})
            if (juce::TextButton *b = button_titled(modal, t)) placed.emplace_back(t, b->getBounds());
        std::vector<juce::ToggleButton *> boxes;
        find_all(modal, boxes);
        has_box = !boxes.empty() && boxes[0]->isVisible();
        juce::Component *content = fields.empty() ? modal : fields[0]->getParentComponent();
        const juce::Image shot = content->createComponentSnapshot(content->getLocalBounds());
        // The window paints the background; the content draws on it.
        background = modal->createComponentSnapshot(modal->getLocalBounds()).getPixelAt(10, 10);
        // Connect sits at 330, 180 and is 79 by 23, so this point is about halfway across and 2
        // pixels below its top edge, inside the button's own fill.
        button = shot.getPixelAt(330 + 40, 180 + 2);
        const auto folder = std::filesystem::path(qor::test::artefact_folder("dialogs"));
        juce::File out(juce::String((folder / "name_and_password.png").string()));
        // The output stream appends to an existing file, so a picture from an earlier run has to
        // be removed first.
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(modal->createComponentSnapshot(modal->getLocalBounds()), stream);
        modal->exitModalState(0);
    });
    char name[512] = "ada", password[512] = "pw";
    EXPECT_EQ(jdialog_getnameandpassword(name, password), 0);
    const std::vector<std::pair<std::string, juce::Rectangle<int>>> expected{
        {"name", {180, 75, 230, 25}},
        {"password", {180, 105, 230, 25}},
        {"Cancel", {237, 180, 79, 23}},
        {"Connect", {330, 180, 79, 23}}};
    EXPECT_EQ(placed, expected);
    EXPECT_FALSE(has_box) << "no check box without a remember pointer";
    EXPECT_EQ(background, juce::Colours::white);
    EXPECT_NE(button, juce::Colours::white);

    // Cancel leaves the caller's byte though the box was clicked.
    char remember = 0;
    user = when_shown([](juce::Component *modal) {
        std::vector<juce::ToggleButton *> boxes;
        find_all(modal, boxes);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]->getButtonText(), "Remember Me");
        // Both clicks are posted and handled in order, so the box is already ticked when Cancel
        // ends the dialog; remember must still be 0.
        boxes[0]->triggerClick();
        button_titled(modal, "Cancel")->triggerClick();
    });
    EXPECT_EQ(jdialog_getnameandpasswordandremember(name, password, &remember), 0);
    EXPECT_EQ(remember, 0);

    // Return in the password field confirms: the initial texts come back.
    user = when_shown([](juce::Component *modal) {
        std::vector<juce::TextEditor *> fields;
        // The key goes to the field called "password" itself, not to the window, because a user's
        // Return would arrive where the keyboard is.
        find_all(modal, fields);
        for (juce::TextEditor *f : fields)
            if (f->getName() == "password") f->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
    EXPECT_EQ(jdialog_getnameandpassword(name, password), 1);
    EXPECT_STREQ(name, "ada");
    EXPECT_STREQ(password, "pw");

    // Escape cancels.
    user = when_shown([](juce::Component *modal) {
        std::vector<juce::TextEditor *> fields;
        find_all(modal, fields);
        fields[0]->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    });
    EXPECT_EQ(jdialog_getnameandpassword(name, password), 0);

    // A typed 600-byte name comes back as 511 bytes and a zero.
    user = when_shown([](juce::Component *modal) {
        std::vector<juce::TextEditor *> fields;
        find_all(modal, fields);
        for (juce::TextEditor *f : fields)
            if (f->getName() == "name") f->setText(juce::String::repeatedString("n", 600), true);
        button_titled(modal, "Connect")->triggerClick();
    });
    // Eight guard bytes follow the 512 that the call may write. All 520 are filled with 0x5a, and
    // the strcpy then touches only the first four.
    char guarded[512 + 8];
    std::memset(guarded, 0x5a, sizeof guarded);
    std::strcpy(guarded, "ada");
    // The 600 letters take one byte each, so 511 of them and the final zero fill the buffer
    // exactly, and bytes 512 to 519 must keep their 0x5a.
    EXPECT_EQ(jdialog_getnameandpassword(guarded, password), 1);
    EXPECT_EQ(std::strlen(guarded), 511u);
    for (std::size_t i = 512; i < sizeof guarded; ++i) ASSERT_EQ(guarded[i], 0x5a);
}

TEST_F(AlertWindow, TheSaveDialogsChoiceFollowsTheTypedName) {
    // Both types are registered before the dialog opens, so that it can show a description and an
    // extension for each code in the list.
    fileformat_add(gensym(".wpat"), gensym("WPAT"), 0, gensym("Window Patcher"), nullptr);
    fileformat_add(gensym(".wjson"), gensym("WJSN"), 0, gensym("Window JSON"), nullptr);
    const std::string folder = qor::test::scratch_folder("alert_window_save");
    t_path path = 0;
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, leaf), 0);
    juce::String first_choice, typed_choice, proposed;
    auto user = when_shown([&](juce::Component *modal) {
        std::vector<juce::ComboBox *> combos;
        find_all(modal, combos);
        juce::ComboBox *types = nullptr;
        // The type menu is recognised by its two entries, one for each type in the list; the
        // browser has a combo box of its own. A change to the number of types must be made here
        // too.
        for (juce::ComboBox *c : combos)
            if (c->getNumItems() == 2) types = c;
        ASSERT_NE(types, nullptr);
        first_choice = types->getText();
        std::vector<juce::FileBrowserComponent *> browsers;
        find_all(modal, browsers);
        ASSERT_EQ(browsers.size(), 1u);
        std::vector<juce::TextEditor *> fields;
        find_all(browsers[0], fields);
        ASSERT_FALSE(fields.empty());
        proposed = fields[0]->getText();
        // The second argument sends the change notice that the menu reacts to. The menu is read
        // 150 ms later, when the notice has been delivered.
        fields[0]->setText("x.wpat", true);
        juce::Timer::callAfterDelay(150, [modal, types, &typed_choice] {
            typed_choice = types->getText();
            button_titled(modal, "Save")->triggerClick();
        });
    });
    t_filetypelist list{};
    list.types[0].kind = FILETYPE_KIND_CODE;
    fileformat_cstrtofiletype("WPAT", &list.types[0].value.type);
    list.types[1].kind = FILETYPE_KIND_CODE;
    fileformat_cstrtofiletype("WJSN", &list.types[1].value.type);
    list.count = 2;
    // The extension belongs to the second type in the list, so a first choice of Window JSON shows
    // that the name decides and not the list order. The field then proposes "song" without the
    // extension.
    char name[QOR_FILENAME_CHARS] = "song.wjson";
    t_path chosen = 0;
    t_filetype type{};
    EXPECT_EQ(jdialog_savefile_filetypelist(name, &chosen, &type, &list, path, name, "", "", 1), 0);
    EXPECT_EQ(first_choice, "Window JSON (*.wjson)");
    EXPECT_EQ(proposed, "song");
    EXPECT_EQ(typed_choice, "Window Patcher (*.wpat)");
    EXPECT_STREQ(name, "x.wpat");
    EXPECT_EQ(chosen, path);
    // The type returned follows the typed .wpat, not the .wjson the dialog started with.
    EXPECT_EQ(type.value.type, list.types[0].value.type);
}

// A save or an open starts with the keyboard in the name field, the
// proposed name selected: what is typed replaces it, Return saves or opens
// under it and Escape cancels, each pressed where the keyboard is.
TEST_F(AlertWindow, TheDialogsNameFieldTakesTheKeys) {
    const std::string folder = qor::test::scratch_folder("alert_window_save_keys");
    // The third row opens this file, so it has to exist; the two save rows use names that are not
    // there yet.
    std::ofstream(folder + "/there.txt") << "x";
    t_path path = 0;
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, leaf), 0);
    struct row {
        bool save;
        const char *typed;
        int key;
        short expected;
        const char *name;
    };
    // The Escape row expects -1 and "Untitled.txt": a cancelled save leaves the caller's name as
    // it was, though "gone.txt" had been typed.
    for (const row &r : {row{true, "mine.txt", juce::KeyPress::returnKey, 0, "mine.txt"},
                         row{true, "gone.txt", juce::KeyPress::escapeKey, -1, "Untitled.txt"},
                         row{false, "there.txt", juce::KeyPress::returnKey, 0, "there.txt"}}) {
        SCOPED_TRACE(r.typed);
        bool focused = false, selected_whole = false;
        auto user = when_shown([&](juce::Component *) {
            // The dialog gets 150 ms to place the focus. The captured locals outlive this, since
            // the call below blocks until the dialog ends.
            juce::Timer::callAfterDelay(150, [&] {
                auto *field = dynamic_cast<juce::TextEditor *>(juce::Component::getCurrentlyFocusedComponent());
                focused = field && field->findParentComponentOfClass<juce::FileBrowserComponent>();
                // With no focused field no key would end the dialog, so it is cancelled here and
                // the row fails without waiting for the watchdog.
                if (!field) {
                    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                    return;
                }
                selected_whole = field->getHighlightedRegion() == juce::Range<int>(0, field->getTotalNumChars());
                // Inserting at the caret replaces the selected text, so the typed name stands
                // alone only if the whole proposal was selected.
                field->insertTextAtCaret(r.typed);
                field->keyPressed(juce::KeyPress(r.key));
            });
        });
        char name[QOR_PATH_CHARS] = "Untitled.txt";
        t_path chosen = 0;
        t_filetype type{};
        const short answer = r.save ? jdialog_savefile_filetypelist(name, &chosen, &type, nullptr, path, name, "", "", 0)
                                    : jdialog_getfile_filetypelist(name, &chosen, &type, nullptr, path, "", "");
        EXPECT_EQ(answer, r.expected);
        EXPECT_TRUE(focused);
        EXPECT_TRUE(selected_whole);
        EXPECT_STREQ(name, r.name);
    }
}

TEST_F(AlertWindow, AFolderChosenInTheMultipleDialogHasNoNameAndTypeFold) {
    const std::string folder = qor::test::scratch_folder("alert_window_multi");
    std::filesystem::create_directories(folder + "/inner");
    t_path path = 0, inner = 0;
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, leaf), 0);
    ASSERT_EQ(path_frompathname((folder + "/inner").c_str(), &inner, leaf), 0);
    auto user = when_shown([&](juce::Component *modal) {
        std::vector<juce::FileBrowserComponent *> browsers;
        find_all(modal, browsers);
        ASSERT_EQ(browsers.size(), 1u);
        // Moves the browser into the inner folder without selecting anything there, so the
        // confirming button takes the folder itself.
        browsers[0]->setRoot(juce::File(juce::String(folder + "/inner")));
        button_titled(modal, browsers[0]->getActionVerb())->triggerClick();
    });
    t_fourcc fold = 0;
    fileformat_cstrtofiletype("fold", &fold);
    t_linklist *chosen = nullptr;
    ASSERT_EQ(jdialog_open_dialog_multi(&chosen, path, &fold, 1), 0);
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(linklist_getsize(chosen), 1);
    auto *entry = static_cast<t_jdialog_file *>(linklist_getindex(chosen, 0));
    EXPECT_STREQ(entry->name, "");
    EXPECT_EQ(entry->type, fold);
    // For a folder the path is the folder itself and the name is empty; for a file the path would
    // be the folder around it.
    EXPECT_EQ(entry->path, inner);
    // The list belongs to the caller once the call has succeeded.
    object_free(chosen);
}

}  // namespace
