// The qor program on a display: a toolkit application whose message loop
// serves the pumps and the clipboard. It runs a patch and quits by the quit
// road, runs without files until a signal takes the quit road, takes the
// headless road with "--nogui" or an empty $DISPLAY, leaves what a patch
// copies on the clipboard for other programs, and loads the outside audio
// framework from the folder beside it. Each case runs on an Xvfb of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "display_session.h"
#include "program_run.h"
#include "test_support.h"
#include "virtual_display.h"

namespace {

using namespace qor::test;
namespace fs = std::filesystem;

class ToolkitProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (display_.name().empty()) GTEST_SKIP() << "no Xvfb";
    }
    // A run of the program on the display.
    qor_run on_display(const std::string &name, const std::vector<std::string> &args) {
        qor_run r(name, args);
        r.set_env("DISPLAY", display_.name());
        return r;
    }
    virtual_display display_;
};

// The add patch prints its result and quits by the quit road: the
// application object finishes the quit, the toolkit's loop ends, the
// shut-down runs, and the status is 0. The log names the toolkit
// application's version and the runtime's target flags.
TEST_F(ToolkitProgram, APatchPrintsItsResultAndQuitsByTheQuitRoad) {
    qor_run r = on_display("toolkit-add", {"--log", "trace", "add.qorpat"});
    r.write("add.qorpat", kAddAndQuit);
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_TRUE(contains(r.out(), "out: 8\n")) << r.both();
    const std::string log = r.log();
    EXPECT_TRUE(contains(log, "Qor: toolkit application 6.0, target flags 6, regular activation policy")) << log;
    EXPECT_TRUE(contains(log, "qorapplication_quit")) << log;
    EXPECT_TRUE(contains(log, "qorapplication_finishquit")) << log;
    EXPECT_TRUE(contains(last_line(log), "Qor is quitting")) << log;
}

// With no file the program runs (no usage exit) until a signal; each of the
// three takes the quit road promptly (the toolkit no longer handles SIGINT
// itself, nor does SIGTERM kill the program without its shut-down).
TEST_F(ToolkitProgram, WithoutFilesItRunsUntilASignalTakesTheQuitRoad) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        qor_run r = on_display("toolkit-signal", {"--log", "trace"});
        r.start();
        // The start-up has ended once the level's file name is reported.
        ASSERT_TRUE(r.wait_for_output("unable to open trace", true)) << strsignal(sig) << "\n" << r.both();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        r.signal(sig);
        EXPECT_EQ(r.finish(), 0) << strsignal(sig) << "\n" << r.both();
        EXPECT_LT(r.ms_from_signal_to_end(), quit_within_ms()) << strsignal(sig);
        const std::string log = r.log();
        EXPECT_TRUE(contains(log, "Qor: quitting on signal " + std::to_string(sig))) << strsignal(sig) << "\n" << log;
        EXPECT_TRUE(contains(log, "qorapplication_finishquit")) << strsignal(sig) << "\n" << log;
        EXPECT_TRUE(contains(last_line(log), "Qor is quitting")) << strsignal(sig) << "\n" << log;
    }
}

// A patch asks for the support information on the clipboard: another
// program reads it there while the program runs (it serves the clipboard).
TEST_F(ToolkitProgram, ThePatchPutsTheSupportInformationOnTheClipboard) {
    qor_run r = on_display("toolkit-clipboard", {"copy.qorpat"});
    r.write("copy.qorpat", patcher({box("lb", "loadbang"), box("one", "int 1"),
                                    box("copy", "if $i1 then send qor copysupportinfotoclipboard"),
                                    box("lb2", "loadbang"), box("print", "print copied")},
                                   {line("lb", "one"), line("one", "copy"), line("lb2", "print")}));
    r.start();
    ASSERT_TRUE(r.wait_for_output("copied")) << r.both();
    std::string text;
    for (int i = 0; i < 50 && text.find("\"version\"") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        text = command_output(qor::test::on_display(display_.name(), "timeout 5 xclip -o -selection clipboard 2>/dev/null"));
    }
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    EXPECT_TRUE(contains(text, "\"version\": \"Version 9.1.2")) << text;
    EXPECT_TRUE(contains(text, "\"osversion\"")) << text;
    EXPECT_TRUE(contains(text, "\"packages\"")) << text;
}

// "--nogui", or a display variable that is set but empty, keeps the
// headless road: without a file that is the usage exit.
TEST_F(ToolkitProgram, NoGuiOrAnEmptyDisplayTakesTheHeadlessRoad) {
    for (bool nogui : {true, false}) {
        qor_run r = on_display("toolkit-headless", nogui ? std::vector<std::string>{"--nogui"}
                                                         : std::vector<std::string>{});
        if (!nogui) r.set_env("DISPLAY", "");
        EXPECT_EQ(r.run(), 2) << r.both();
        EXPECT_TRUE(contains(r.err(), "usage: qor")) << r.both();
    }
}

// The accessory process: target flags 70 and the accessory activation
// policy; it runs until it is told to quit. (It keeps a log of its own.)
TEST_F(ToolkitProgram, TheAccessoryProcessHasItsFlagsAndPolicy) {
    qor_run r = on_display("toolkit-accessory", {"--sms", "--log", "info"});
    r.start();
    ASSERT_TRUE(r.wait_for_output("unable to open info", true)) << r.both();
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    const std::string log = r.log("qor-remote.log");
    EXPECT_TRUE(contains(log, "target flags 70, accessory activation policy")) << log;
}

// At start-up the log names the attached displays: one 1280 x 800 screen is
// one display (no plural), the primary one, at scale 1.
TEST(ToolkitProgramDisplays, TheStartUpLogsTheAttachedDisplays) {
    virtual_display display("1280x800x24");
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
    qor_run r("toolkit-displays", {"--log", "info", "add.qorpat"});
    r.set_env("DISPLAY", display.name());
    r.write("add.qorpat", kAddAndQuit);
    EXPECT_EQ(r.run(), 0) << r.both();
    const std::string log = r.log();
    EXPECT_TRUE(contains(log, "Displays: 1 display attached\n")) << log;
    EXPECT_TRUE(contains(log, "  primary display: 0 0 1280 800 scale=1.000000\n")) << log;
}

// The Format menu's commands, sent to the receiver by a patch, open the font
// panel and the colour panel: their windows appear on the display.
TEST_F(ToolkitProgram, TheFormatMenusCommandsOpenTheFontAndColourPanels) {
    qor_run r = on_display("toolkit-panels", {"panels.qorpat"});
    r.write("panels.qorpat",
            patcher({box("lb", "loadbang"), box("one", "int 1"), box("fonts", "if $i1 then send qor showfontpanel"),
                     box("colours", "if $i1 then send qor showcolorpanel"), box("print", "print ready")},
                    {line("lb", "one"), line("one", "fonts"), line("one", "colours"), line("lb", "print")}));
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready")) << r.both();
    const auto window_named = [&](const char *name) {
        const std::string search = "DISPLAY=" + display_.name() + " xdotool search --onlyvisible --name '^" + name +
                                   "$' >/dev/null 2>&1";
        const double end = now_ms() + 5000;
        while (now_ms() < end) {
            if (std::system(search.c_str()) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    EXPECT_TRUE(window_named("Fonts")) << r.both();
    EXPECT_TRUE(window_named("Colors")) << r.both();
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A patcher saved unlocked opens in a window titled by its file's name:
// unlocked in the editor ("--edit"), locked otherwise. "--nogui" keeps the same run off the
// display: no window, and the patch still prints. SIGTERM's quit road closes
// the window and the status is 0.
TEST_F(ToolkitProgram, APatcherOpensInAWindowTitledByItsFile) {
    std::string patch = patcher({box("lb", "loadbang"), box("print", "print shown")}, {line("lb", "print")});
    patch.insert(patch.find('{', 1) + 1, R"("locked": 0, )");
    struct Case {
        std::vector<std::string> args;
        const char *title;  // none: no window
    };
    const Case cases[] = {
        {{"--edit", "shown.qorpat"}, "shown (unlocked)"},
        {{"shown.qorpat"}, "shown"},
        {{"--edit", "--nogui", "shown.qorpat"}, nullptr},
    };
    for (const Case &c : cases) {
        qor_run r = on_display("toolkit-window", c.args);
        r.write("shown.qorpat", patch);
        r.start();
        ASSERT_TRUE(r.wait_for_output("shown: bang")) << r.both();
        const std::string search = "DISPLAY=" + display_.name() + " xdotool search --onlyvisible --name '^shown' 2>/dev/null";
        std::string ids;
        for (int i = 0; i < 50 && (c.title ? ids.empty() : i < 10); ++i) {
            ids = command_output(search);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (c.title) {
            ASSERT_FALSE(ids.empty()) << c.title << "\n" << r.both();
            const std::string name = command_output("DISPLAY=" + display_.name() + " xdotool getwindowname " +
                                                    ids.substr(0, ids.find('\n')));
            EXPECT_EQ(name, std::string(c.title) + "\n") << r.both();
        } else {
            EXPECT_TRUE(ids.empty()) << ids;
        }
        r.signal(SIGTERM);
        EXPECT_EQ(r.finish(), 0) << r.both();
    }
}

// A file named on the command line that describes no patcher opens in the
// text editor's window, and that is no failure: nothing says it could not be
// opened. A missing file beside it still is.
TEST_F(ToolkitProgram, TextThatIsNoPatcherOpensInTheTextEditorUnreported) {
    qor_run r = on_display("toolkit-text", {"--edit", "gone.qorpat", "words.qorpat"});
    r.write("words.qorpat", "some words, no patcher\n");
    r.start();
    ASSERT_TRUE(r.wait_for_output("error: Qor: unable to open gone.qorpat\n", true)) << r.both();
    const std::string search =
        "DISPLAY=" + display_.name() + " xdotool search --onlyvisible --name '^words.qorpat' 2>/dev/null";
    std::string ids;
    for (int i = 0; i < 100 && ids.empty(); ++i) {
        ids = command_output(search);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(ids.empty()) << "no text window\n" << r.both();
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    EXPECT_FALSE(contains(r.err(), "words.qorpat")) << r.both();
}

// --- The outside audio framework -----------------------------------------------------------

// A copy of the program in a folder of the test's own, with what the case
// puts beside it; the framework probe notes its initialisation and its
// unloading in a file.
struct FrameworkCase {
    const char *what;
    bool frameworks_folder;
    const char *library;  // copied in as QorAudioAPI.so, or none
    const char *posted;   // the start-up's console line, or none
    const char *probe;    // what the probe notes, in order
};

TEST(AudioFramework, StartUpLoadsItOrSaysWhyNotAndGoesOn) {
    const std::string probe_dir = QOR_TEST_AUDIO_PROBES;
    const FrameworkCase cases[] = {
        {"present", true, "audio_probe.so", nullptr, "z_sysinit 0\nunloaded 0\n"},
        {"no library", true, nullptr, "unable to create bundle for audio lib!", ""},
        {"no frameworks folder", false, nullptr, "unable to get frameworks URL to load audio lib!", ""},
        {"no z_sysinit", true, "audio_probe_noinit.so", "unable to get init function from audio lib!",
         "unloaded 0\n"},
    };
    for (const FrameworkCase &c : cases) {
        qor_run r("audio-framework", {"add.qorpat"});
        r.write("add.qorpat", kAddAndQuit);
        const std::string bin = r.folder() + "/bin";
        fs::create_directories(bin);
        fs::copy_file(qor_program(), bin + "/qor");
        if (c.frameworks_folder) fs::create_directories(bin + "/Frameworks/QorAudioAPI.framework");
        if (c.library)
            fs::copy_file(probe_dir + "/" + c.library, bin + "/Frameworks/QorAudioAPI.framework/QorAudioAPI.so");
        r.set_program(bin + "/qor");
        r.set_env("QOR_AUDIO_PROBE", r.folder() + "/probe.txt");
        EXPECT_EQ(r.run(), 0) << c.what << "\n" << r.both();
        // Start-up goes on in every case: the patch runs.
        EXPECT_TRUE(contains(r.out(), "out: 8\n")) << c.what << "\n" << r.both();
        for (const char *line : {"unable to get frameworks URL", "unable to create bundle", "unable to get init"})
            EXPECT_EQ(contains(r.out(), line), c.posted && contains(c.posted, line)) << c.what << "\n" << r.both();
        EXPECT_EQ(read_file(r.folder() + "/probe.txt"), c.probe) << c.what;
    }
}

// The build puts the least framework beside the program: a normal start
// posts nothing about it.
TEST(AudioFramework, TheBuiltFrameworkLoadsQuietly) {
    qor_run r("audio-built", {"add.qorpat"});
    r.write("add.qorpat", kAddAndQuit);
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_EQ(r.out(), "out: 8\n") << r.both();
    EXPECT_FALSE(contains(r.err(), "audio lib")) << r.both();
}

}  // namespace
