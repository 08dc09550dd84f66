// The alert and the file panels on a display (an Xvfb of the test's own):
// the toolkit's alert window with its buttons, titles and disabled buttons,
// what each button returns, and the file chooser that answers with the file
// chosen in it or "cancelled". The user's clicks are made on the modal
// window from a timer, while the call under test runs its modal loop.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "test_support.h"
#include "virtual_display.h"

namespace {

qor::test::virtual_display &display() {
    static qor::test::virtual_display d;
    return d;
}

template <typename T>
void find_all(juce::Component *c, std::vector<T *> &out) {
    if (!c) return;
    if (auto *t = dynamic_cast<T *>(c)) out.push_back(t);
    for (juce::Component *child : c->getChildren()) find_all(child, out);
}

class AlertWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (display().name().empty()) return;
        setenv("DISPLAY", display().name().c_str(), 1);
        // A client of the test's own keeps the window-manager atoms interned
        // (a bare Xvfb has none and the toolkit only looks them up).
        atoms_ = XOpenDisplay(display().name().c_str());
        if (atoms_)
            for (const char *a : {"WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
                                  "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WORKAREA",
                                  "_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE", "_NET_ACTIVE_WINDOW"})
                XInternAtom(atoms_, a, False);
        init_ = new juce::ScopedJuceInitialiser_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    static void TearDownTestSuite() {
        delete init_;
        init_ = nullptr;
        if (atoms_) XCloseDisplay(atoms_);
        atoms_ = nullptr;
    }
    void SetUp() override {
        if (!atoms_) GTEST_SKIP() << "no Xvfb";
    }

    // Acts once on the modal window when it is up, while the call runs; the
    // returned timer must outlive the call.
    struct clicker final : juce::Timer {
        explicit clicker(std::function<void(juce::Component *)> f) : act(std::move(f)) { startTimer(20); }
        void timerCallback() override {
            juce::Component *modal = juce::Component::getCurrentlyModalComponent();
            if ((!modal || !modal->isShowing()) && --tries > 0) return;
            stopTimer();
            act(modal);
        }
        std::function<void(juce::Component *)> act;
        int tries = 250;
    };
    [[nodiscard]] static std::unique_ptr<clicker> when_shown(std::function<void(juce::Component *)> act) {
        return std::make_unique<clicker>(std::move(act));
    }

    static inline Display *atoms_ = nullptr;
    static inline juce::ScopedJuceInitialiser_GUI *init_ = nullptr;
};

TEST_F(AlertWindow, ShowsTheButtonsWithTheirStatesAndReturnsTheOnePressed) {
    struct row {
        const char *press;
        short expected;
    };
    for (const row &r : {row{"Save", 3}, row{"Don't Save", 2}, row{"Cancel", 3}}) {
        SCOPED_TRACE(r.press);
        std::vector<std::string> titles;
        std::vector<bool> enabled;
        std::string message;
        auto user = when_shown([&](juce::Component *modal) {
            ASSERT_NE(modal, nullptr);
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
                // Disabled: a click does nothing.
                pressed->triggerClick();
                juce::Timer::callAfterDelay(100, [modal] { modal->exitModalState(3); });
            } else if (pressed) {
                pressed->triggerClick();
            }
        });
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

TEST_F(AlertWindow, TheFileChooserAnswersWithTheChosenFileOrCancelled) {
    const std::string folder = qor::test::scratch_folder("alert_window_files");
    std::ofstream(folder + "/chosen.txt") << "x";
    t_path path = 0;
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, leaf), 0);
    auto user = when_shown([&](juce::Component *modal) {
        std::vector<juce::FileBrowserComponent *> browsers;
        find_all(modal, browsers);
        ASSERT_EQ(browsers.size(), 1u);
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
    EXPECT_EQ(chosen, path);

    user = when_shown([](juce::Component *modal) { modal->exitModalState(0); });
    t_path folder_chosen = 0;
    EXPECT_NE(jdialog_choosefolder(&folder_chosen, path), 0);
}

}  // namespace
