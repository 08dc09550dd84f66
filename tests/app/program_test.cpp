// The qor program as a user runs it from a shell: its command line, what it
// writes to the terminal and the log, and how it ends (the patch quitting,
// a signal, nothing to open, a usage error). Each case starts the program in
// a scratch home and folder of its own.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace {

using namespace qor::test;

// --- Usage -----------------------------------------------------------------------------------

TEST(Program, WithNothingToOpenPrintsItsUsage) {
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"--nogui", "--safemode"}}) {
        qor_run r("usage", args);
        EXPECT_EQ(r.run(), 2) << r.both();
        // (A debug build's toolkit writes its banner first.)
        EXPECT_TRUE(std::regex_search(r.err(), std::regex("(^|\n)usage: qor "))) << r.both();
        EXPECT_EQ(r.out(), "");
        EXPECT_EQ(r.log(), "") << "nothing started";
    }
}

// "--help" asks for the usage: it goes to standard output, and that is no
// error. The usage names the editor's switch.
TEST(Program, HelpPrintsTheUsageOnStandardOutput) {
    qor_run r("help", {"--help", "gone.qorpat"});
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_TRUE(std::regex_search(r.out(), std::regex("(^|\n)usage: qor .*--edit"))) << r.both();
    EXPECT_FALSE(contains(r.err(), "usage")) << r.both();
    EXPECT_EQ(r.log(), "") << "nothing started";
}

// --- The command line ------------------------------------------------------------------------

// Files that cannot be opened are reported on standard error and in the log,
// each naming the file, and the others are still tried; with nothing opened
// the program shuts down with 1. A deep link or "--qtx" ends the command
// line; switches of three characters or more are skipped; "--" is a file.
TEST(Program, CommandLineArgumentsAreTakenInOrder) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> reported;      // on standard error
        std::vector<std::string> not_reported;
    };
    const Case cases[] = {
        {"a missing file", {"nosuch.qorpat"}, {"error: Qor: unable to open nosuch.qorpat\n"}, {}},
        {"the level after --log", {"--log", "off"}, {"error: Qor: unable to open off\n"}, {"--log"}},
        {"two dashes", {"--"}, {"error: Qor: unable to open --\n"}, {}},
        {"a folder", {"sub"}, {"error: Qor: unable to open sub\n"}, {}},
        {"a folder with its slash", {"sub/"}, {"error: Qor: unable to open sub/\n"}, {}},
        {"long switches", {"--nogui", "--whatever", "gone.qorpat"}, {"unable to open gone.qorpat"},
         {"--nogui", "--whatever"}},
        {"blanks and quotes", {" \"two words.qorpat\" "}, {"unable to open two words.qorpat\n"}, {}},
        {"a process serial number", {"-psn_0_1234", "gone.qorpat"}, {"unable to open gone.qorpat"}, {"psn"}},
        {"a deep link first", {"yorvqor://docs/intro", "gone.qorpat"}, {"yorvqor://docs/intro"}, {"gone.qorpat"}},
        {"--qtx first", {"--qtx", "gone.qorpat"}, {}, {"gone.qorpat"}},
        {"bad JSON, then text describing no patcher",
         {"bad.qorpat", "words.txt"},
         {"error parsing patcher file bad.qorpat", "line=2, char=",
          "error: Qor: unable to open words.txt: it describes no patcher\n"},
         {}},
    };
    for (const Case &c : cases) {
        qor_run r("command-line", c.args);
        r.write("bad.qorpat", "{\"patcher\": {\"boxes\": [\n");
        r.write("words.txt", "some words, no patcher\n");
        std::filesystem::create_directories(r.folder() + "/sub");
        EXPECT_EQ(r.run(), 1) << c.what << "\n" << r.both();
        for (const std::string &part : c.reported) EXPECT_TRUE(contains(r.err(), part)) << c.what << "\n" << r.both();
        for (const std::string &part : c.not_reported)
            EXPECT_FALSE(contains(r.err(), part)) << c.what << "\n" << r.both();
        EXPECT_EQ(r.out(), "") << c.what;
    }
}

// "Qor: unable to open" is in the log too, at the error level.
TEST(Program, AFileThatCannotBeOpenedIsAnErrorInTheLog) {
    qor_run r("log-error", {"--log", "info", "nosuch.qorpat"});
    EXPECT_EQ(r.run(), 1) << r.both();
    EXPECT_TRUE(std::regex_search(r.log(), std::regex(R"(error\] \[\d+\] Qor: unable to open nosuch\.qorpat\n)")))
        << r.log();
}

// --- Running a patch ---------------------------------------------------------------------------

// A patch named relative to the folder the program was started in computes,
// prints to standard output, and quits through the receiver: the quit road
// and the shut-down follow, and the status is 0. (The program's own folder is
// its working folder by then.) A file before it that does not load is
// reported and changes nothing else.
TEST(Program, APatchPrintsItsResultAndQuits) {
    qor_run r("add", {"bad.qorpat", "add.qorpat"});
    r.write("bad.qorpat", "{\"patcher\": \"no\"}");
    r.write("add.qorpat", kAddAndQuit);
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_EQ(r.out(), "out: 8\n") << r.both();
    EXPECT_TRUE(contains(r.err(), "bad.qorpat")) << "a file that does not load does not stop the others";
    // The log holds the row's text at the level of a plain row.
    const std::string log = r.log();
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(info\] \[\d+\] 8\n)"))) << log;
}

// A style file of the user's library whose style has the empty name (the
// name of "No Style") is refused at start-up with its file named; the patch
// runs as before.
TEST(Program, ALibraryStyleFileWithAnEmptyNameIsRefused) {
    qor_run r("nameless-style", {"add.qorpat"});
    r.write("add.qorpat", kAddAndQuit);
    const std::string home = r.folder() + "/home";
    for (const std::string &folder : {home + "/data/Hollowmere/qor/Settings/styles", home + "/Documents/Qor 9/Styles"}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/nameless.qorstyle") << R"({"name": "", "default": {"bgcolor": [1, 0, 0, 1]}})";
    }
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_EQ(r.out(), "out: 8\n") << r.both();
    EXPECT_TRUE(contains(r.err(), "style file nameless.qorstyle: the style has an empty name")) << r.both();
}

// The example that the run script runs when it is given nothing to run.
// The same as the editor ("--edit"): without a display it runs the patch
// the same way, and says why no window shows.
TEST(Program, TheExamplePatchGreetsComputesAndQuits) {
    const std::string example = std::string(QOR_TEST_SOURCE_DIR) + "/../examples/hello.qorpat";
    for (const std::vector<std::string> &args : {std::vector<std::string>{example}, {"--edit", example}}) {
        qor_run r("example", args);
        EXPECT_EQ(r.run(), 0) << r.both();
        EXPECT_EQ(r.out(), "greeting: Hello from Qor\nanswer: 42\n") << r.both();
        EXPECT_EQ(contains(r.err(), "no display"), args.size() == 2) << r.both();
    }
}

// Quitting closes the patchers, which have no windows here, as closing
// their windows does with a display: a top-level patcher's closebang and
// freebang bang on the way out, whether the patch asks to quit or a signal
// ends it.
TEST(Program, QuittingClosesThePatchersAsTheirWindowsWould) {
    const std::vector<std::string> boxes = {box("lb", "loadbang"),         box("print", "print ready"),
                                            box("cb", "closebang"),        box("closed", "print closed"),
                                            box("fb", "freebang"),         box("freed", "print freed"),
                                            box("one", "int 1"),           box("quit", "if $i1 then send qor quit")};
    for (const bool by_signal : {false, true}) {
        std::vector<std::string> lines = {line("lb", "print"), line("cb", "closed"), line("fb", "freed")};
        if (!by_signal) lines.insert(lines.end(), {line("lb", "one"), line("one", "quit")});
        qor_run r("closing", {"bangs.qorpat"});
        r.write("bangs.qorpat", patcher(boxes, lines));
        r.start();
        ASSERT_TRUE(r.wait_for_output("ready: bang\n")) << by_signal << "\n" << r.both();
        if (by_signal) r.signal(SIGTERM);
        EXPECT_EQ(r.finish(), 0) << by_signal << "\n" << r.both();
        EXPECT_TRUE(contains(r.out(), "closed: bang\n")) << by_signal << "\n" << r.both();
        EXPECT_TRUE(contains(r.out(), "freed: bang\n")) << by_signal << "\n" << r.both();
    }
}

// A box whose message text gives its outlet a message with words it does not
// take is warned about by the box's own name, and nothing else is posted.
TEST(Program, AMessageTooLongForTheOutletIsTheBoxsWarning) {
    qor_run r("ifbang", {"ifbang.qorpat"});
    r.write("ifbang.qorpat",
            patcher({box("lb", "loadbang"), box("if", "if 1 then bang 1"), box("out", "print out"),
                     box("one", "int 1"), box("quit", "if $i1 then send qor quit")},
                    {line("lb", "if"), line("if", "out"), line("lb", "one"), line("one", "quit")}));
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_EQ(r.out(), "out: bang\n") << r.both();
    EXPECT_TRUE(contains(r.err(), "warning: if: extra arguments for message \"bang\"\n")) << r.both();
    EXPECT_FALSE(contains(r.err(), "outlet:")) << r.both();
    EXPECT_FALSE(contains(r.both(), "obex")) << r.both();
}

// A patch that keeps running is ended by each of the three signals: the
// quit road and the shut-down run and the status is 0, within a second. What
// it prints reaches a pipe as it is printed, while it runs. ("--log" writes
// the log to standard output as well.)
TEST(Program, ARunningPatchQuitsOnASignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        qor_run r("signal", {"--log", "trace", "ready.qorpat"});
        r.write("ready.qorpat", kReady);
        r.start();
        ASSERT_TRUE(r.wait_for_output("ready: bang\n")) << strsignal(sig) << "\n" << r.both();
        r.signal(sig);
        EXPECT_EQ(r.finish(), 0) << strsignal(sig) << "\n" << r.both();
        EXPECT_LT(r.ms_from_signal_to_end(), quit_within_ms()) << strsignal(sig);
        EXPECT_TRUE(contains(last_line(r.log()), "Qor is quitting")) << strsignal(sig) << "\n" << r.log();
    }
}

// Errors that a patcher window would show in its message bar are errors on
// standard error when there is no window: a feedback loop that overflows the
// stack (its outlets are disabled from then on), and a burst of more rows
// than the console takes at once (the rest are dropped).
TEST(Program, WithoutAWindowTheMessageBarsErrorsReachTheTerminal) {
    std::string numbers;
    for (int i = 0; i < 200; ++i) numbers += " " + std::to_string(i);
    const std::string burst = "if 1 then" + numbers;
    struct Case {
        const char *what;
        std::string patch;
        const char *reported;
    };
    const Case cases[] = {
        {"a feedback loop",
         patcher({box("lb", "loadbang"), box("one", "int 1"), box("r", "r loop"), box("add", "+ 1"), box("s", "s loop"),
                  box("lb2", "loadbang"), box("print", "print ready")},
                 {line("lb", "one"), line("one", "s"), line("r", "add"), line("add", "s"), line("lb2", "print")}),
         "stack overflow -- outlets are disabled"},
        {"200 x 200 rows at once",
         patcher({box("lb", "loadbang"), box("l1", burst.c_str()), box("it1", "array.iter"), box("l2", burst.c_str()),
                  box("it2", "array.iter"), box("row", "print row"), box("lb2", "loadbang"), box("print", "print ready")},
                 {line("lb", "l1"), line("l1", "it1"), line("it1", "l2"), line("l2", "it2"), line("it2", "row"),
                  line("lb2", "print")}),
         "error: row: Too many lines (more than 10000) were posted to the Qor Console at once; output truncated.\n"},
    };
    for (const Case &c : cases) {
#if defined(QOR_SANITIZE_THREAD)
        // ThreadSanitizer's frames are larger and it counts the locks each
        // nested send holds: the loop runs out of the real stack (and out of
        // the sanitizer's own tables) before the program's depth limit stops
        // it. The other sanitizer suite and the normal one run it.
        if (std::string(c.what) == "a feedback loop") continue;
#endif
        qor_run r("no-message-bar", {"patch.qorpat"});
        r.write("patch.qorpat", c.patch);
        r.start();
        ASSERT_TRUE(r.wait_for_output("ready: bang\n")) << c.what << "\n" << r.err();
        EXPECT_TRUE(r.wait_for_output(c.reported, true, 5000)) << c.what << "\n" << r.err();
        r.signal(SIGTERM);
        EXPECT_EQ(r.finish(), 0) << c.what;
    }
}

// Libraries that a patch run without a display never needs are opened on
// first use, not loaded with the program: the X client libraries, libcurl
// (and the thirty libraries it brings), OpenSSL's crypto library and SQLite
// (the file index). Nor is
// a font opened: nothing is shown, so the boxes keep the rectangles they
// were saved with and no text is measured (setting up the fonts was some
// 40 % of a quitting patch's work).
TEST(Program, AHeadlessPatchRunsWithoutTheLibrariesItDoesNotUse) {
    qor_run r("libraries", {"ready.qorpat"});
    r.write("ready.qorpat", kReady);
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang\n")) << r.both();
    std::ifstream maps("/proc/" + std::to_string(r.pid()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    ASSERT_TRUE(contains(mapped, "libqor.so")) << mapped;
    for (const char *library : {"/libX11.so", "/libXi.so", "/libXfixes.so", "/libcurl", "/libcrypto.so", "/libsqlite3",
                                "/fonts/"})
        EXPECT_FALSE(contains(mapped, library)) << library << " is loaded";
}

// The accessory process has nothing to open and runs until it is told to
// quit; the level after "--log" is still taken for a file.
TEST(Program, TheAccessoryProcessRunsUntilItIsToldToQuit) {
    qor_run r("accessory", {"--sms", "--log", "info"});
    r.start();
    ASSERT_TRUE(r.wait_for_output("error: Qor: unable to open info\n", true)) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A reader of standard output that goes away does not end the program: it
// stops writing there and still quits cleanly.
TEST(Program, AClosedStandardOutputIsLeftAlone) {
    qor_run r("closed", {"--log", "trace", "ready.qorpat"});
    r.write("ready.qorpat", kReady);
    r.start();
    r.close_output();
    // The log file says when the patch has printed (to the closed output),
    // and so when the program's signal handling stands.
    const double end = now_ms() + 20000;
    while (!contains(r.log(), "] bang\n") && now_ms() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(contains(r.log(), "] bang\n")) << r.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    EXPECT_FALSE(contains(r.err(), "Sanitizer")) << r.both();
}

// Every quit saves the settings; a quit that changed none of them leaves the
// files as they were: none is written again, so none waits for the disk.
TEST(Program, AQuitThatChangedNoSettingLeavesTheSettingsFilesAlone) {
    qor_run r("settings-kept", {"add.qorpat"});
    r.write("add.qorpat", kAddAndQuit);
    ASSERT_EQ(r.run(), 0) << r.both();
    const std::filesystem::path settings = r.home() + "/data/Hollowmere/qor/Settings";
    auto written = [&] {
        std::vector<std::pair<std::string, std::filesystem::file_time_type>> files;
        for (const auto &e : std::filesystem::directory_iterator(settings))
            if (e.is_regular_file()) files.emplace_back(e.path().filename().string(), e.last_write_time());
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = written();
    ASSERT_FALSE(before.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a file written again shows a later time
    ASSERT_EQ(r.run(), 0) << r.both();
    const auto after = written();
    for (const auto &[name, time] : before) {
        auto found = std::find_if(after.begin(), after.end(), [&](const auto &f) { return f.first == name; });
        ASSERT_NE(found, after.end()) << name << " is gone";
        EXPECT_EQ(found->second, time) << name << " was written again";
    }
}

// A setting stored in the simple preferences just before the patch quits is
// in their file once the program has ended: the quit waits for the writes
// still on their way to the disk. (The file is made large, so that its
// write outlasts the rest of the shut-down.)
TEST(Program, ASettingStoredRightBeforeTheQuitIsOnDisk) {
    qor_run r("store-then-quit", {"store.qorpat"});
    const std::string settings = r.home() + "/data/Hollowmere/qor/Settings";
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/qorsimplepreferences.json")
        << "{ \"ballast\": \"" << std::string(48 << 20, 'x') << "\" }";
    r.write("store.qorpat",
            patcher({box("lb", "loadbang"), box("one", "int 1"), box("store", "if $i1 then send qor defaultcachesize 3.25"),
                     box("lb2", "loadbang"), box("two", "int 1"), box("quit", "if $i1 then send qor quit")},
                    {line("lb", "one"), line("one", "store"), line("lb2", "two"), line("two", "quit")}));
    ASSERT_EQ(r.run(), 0) << r.both();
    const std::string text = read_file(settings + "/qorsimplepreferences.json");
    EXPECT_TRUE(contains(text, "\"defaultcachesize\": 3.25")) << text.substr(0, 200);
    EXPECT_TRUE(contains(text, "\"ballast\": \"xxx")) << text.substr(0, 200);
}

// A settings file that is there but cannot be read starts its settings from
// their defaults: the program says so and keeps the file aside, so that the
// save of a changed setting does not put the defaults over what it held.
TEST(Program, UnreadableSettingsFilesAreReportedAndKeptAside) {
    struct unreadable {
        const char *file;
        const char *text;
    };
    const unreadable cases[] = {
        {"qorpreferences.qorpref", R"({"preferences": {"refreshrate": 12.0, "setsl)"},
        {"qorsimplepreferences.json", "[\"not\", \"a\", \"dictionary\"]"},
    };
    qor_run r("settings-unreadable", {"store.qorpat"});
    const std::string settings = r.home() + "/data/Hollowmere/qor/Settings";
    std::filesystem::create_directories(settings);
    for (const unreadable &u : cases) std::ofstream(settings + "/" + u.file) << u.text;
    r.write("store.qorpat",
            patcher({box("lb", "loadbang"), box("one", "int 1"), box("simple", "if $i1 then send qor defaultcachesize 3.25"),
                     box("pref", "if $i1 then send qor refreshrate 45"), box("lb2", "loadbang"), box("two", "int 1"),
                     box("quit", "if $i1 then send qor quit")},
                    {line("lb", "one"), line("one", "simple"), line("one", "pref"), line("lb2", "two"), line("two", "quit")}));
    ASSERT_EQ(r.run(), 0) << r.both();
    for (const unreadable &u : cases) {
        SCOPED_TRACE(u.file);
        EXPECT_TRUE(contains(r.err(), std::string(u.file) + " could not be read")) << r.both();
        EXPECT_EQ(read_file(settings + "/" + u.file + ".unreadable"), u.text);
    }
    EXPECT_TRUE(contains(read_file(settings + "/qorpreferences.qorpref"), "\"refreshrate\": 45.0"));
    EXPECT_TRUE(contains(read_file(settings + "/qorsimplepreferences.json"), "\"defaultcachesize\": 3.25"));
}

// The start-up's own classes are made by the program, never looked for on
// disk as externals: asking whether one of them is made yet searches no
// folder (each search is some ten file-system calls).
// The system calls of the adding patch run under strace, as the tracer
// wrote them; empty when it did not run.
std::string traced_calls(const char *name, const char *trace) {
    qor_run r(name, {"-f", "-e", trace, "-o", "calls.txt", qor::test::qor_program(), "add.qorpat"});
    r.write("add.qorpat", kAddAndQuit);
    r.set_program("/usr/bin/strace");
    // Under the sanitizers the leak check cannot run beneath the tracer.
    const char *asan = std::getenv("ASAN_OPTIONS");
    r.set_env("ASAN_OPTIONS", std::string(asan && *asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0");
    EXPECT_EQ(r.run(), 0) << r.both();
    return read_file(r.folder() + "/calls.txt");
}

TEST(Program, TheStartUpLooksForNoneOfItsOwnClassesOnDisk) {
    if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace";
    const std::string calls = traced_calls("own-classes", "trace=%file");
    ASSERT_TRUE(contains(calls, "add.qorpat")) << calls.substr(0, 2000);
    for (const char *name : {"param_hub", "paraminfo", "param_hub_windata", "param_hub_window", "param_banks_windata",
                             "param_banks_window", "parameter_map_windata", "parameter_map_window", "snapshotlist",
                             "attreditor", "symobj", "jweb", "bbbang"}) {
        const std::regex searched(std::string("/") + name + R"((\.[a-z]+)?")");
        EXPECT_FALSE(std::regex_search(calls, searched)) << name << " was looked for on disk";
    }
}

// The quit takes the watch off the patch's folder before the process ends:
// a watch left in place makes the ending process wait for the kernel to
// dispose of it (some ten milliseconds in most runs).
TEST(Program, TheQuitTakesTheFolderWatchesOff) {
    if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace";
    const std::string calls = traced_calls("watch-off", "trace=inotify_add_watch,inotify_rm_watch,exit_group");
    const size_t added = calls.find("inotify_add_watch(");
    ASSERT_NE(added, std::string::npos) << calls;
    const size_t removed = calls.find("inotify_rm_watch(", added);
    EXPECT_NE(removed, std::string::npos) << calls;
    EXPECT_LT(removed, calls.find("exit_group(")) << calls;
}

// The same patch named twice is opened once; the second is brought forward.
TEST(Program, APatchNamedTwiceIsOpenedOnce) {
    qor_run r("twice", {"ready.qorpat", "./ready.qorpat"});
    r.write("ready.qorpat", kReady);
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang\n")) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    EXPECT_EQ(r.out(), "ready: bang\n") << r.both();
}

}  // namespace
