// The "--log" switch and the log file of a started process. Each case runs
// this test program again as a child with the arguments under test; the child
// starts the kernel, changes the logging preferences, logs a message at each
// level, reports the level in effect on standard output and quits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qor::test::read_file;
using qor::test::run_program;
using qor::test::scratch_folder;

constexpr const char *kChildFilter = "--gtest_filter=LoggingChild.Run";

std::string self_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

TEST(LoggingChild, Run) {
    const char *flags = std::getenv("QOR_LOGGING_TEST_FLAGS");
    if (!flags) GTEST_SKIP() << "run as a child of the other tests";
    qor_early_startup(static_cast<int>(std::strtol(flags, nullptr, 0)));
    // As the preferences would be applied once read; "--log" leaves them stored only.
    logging_set_pref_loglevel(QORLOG_LEVEL_ERROR);
    logging_set_pref_logtosystemconsole(0);
    for (int level = 0; level <= 5; ++level) qorlogger_log(nullptr, level, "message at level %d", level);
    std::printf("effective level: %s\n", logging_getloglevel());
    std::fflush(stdout);
    qor_core_deinit();
}

struct ChildRun {
    qor::test::run_result result;
    std::string folder;  // the log folder
};

ChildRun run_child(const std::string &name, std::vector<std::string> args, int flags = 6) {
    std::string home = scratch_folder(name);
    args.insert(args.begin(), kChildFilter);
    ChildRun r;
    r.result = run_program(self_path(), args,
                           {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                            "QOR_LOGGING_TEST_FLAGS=" + std::to_string(flags)});
    r.folder = home + "/data/Hollowmere/Qor 9/Logs";
    return r;
}

std::string stem() { return fs::path(self_path()).stem().string(); }

TEST(LoggingCommandLine, LevelAndConsole) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *effective;  // as logging_getloglevel names it
        int lowest_written;     // of the messages at levels 0..5
        bool overridden;        // the preferences changed nothing and the console gets the log
    } cases[] = {
        {"no switch", {}, "error", 4, false},
        {"debug", {"--log", "debug"}, "debug", 1, true},
        {"critical", {"--log", "critical"}, "critical", 5, true},
        {"last argument", {"--log"}, "trace", 0, true},
        {"unknown name", {"--log", "loud"}, "trace", 0, true},
        {"exact match only", {"--logging", "debug"}, "error", 4, false},
        {"the first one counts", {"--log", "warn", "--log", "trace"}, "warn", 3, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildRun r = run_child("case" + std::to_string(n++), c.args);
        ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
        EXPECT_TRUE(contains(r.result.out, std::string("effective level: ") + c.effective + "\n")) << r.result.out;

        std::string log = read_file(r.folder + "/" + stem() + ".log");
        // (Without "--log" the change of the level may overtake the start-up lines.)
        if (c.overridden) {
            EXPECT_EQ(contains(log, "qor logging initialized: logging to "), c.lowest_written <= 2) << log;
        }
        for (int level = 0; level <= 5; ++level) {
            std::string message = "message at level " + std::to_string(level) + "\n";
            EXPECT_EQ(contains(log, message), level >= c.lowest_written) << "level " << level << "\n" << log;
            EXPECT_EQ(contains(r.result.out, message), c.overridden && level >= c.lowest_written)
                << "console, level " << level << "\n" << r.result.out;
        }
        EXPECT_EQ(contains(log, "logging: --log found on command line, overriding logging prefs"),
                  c.overridden && c.lowest_written <= 3)
            << log;
    }
}

TEST(LoggingCommandLine, OffMakesNoLogger) {
    ChildRun r = run_child("off", {"--log", "off"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_TRUE(contains(r.result.out, "effective level: off\n")) << r.result.out;
    EXPECT_FALSE(contains(r.result.out, "message at level")) << r.result.out;
    EXPECT_FALSE(fs::exists(r.folder + "/" + stem() + ".log"));
}

TEST(LoggingCommandLine, AccessoryProcessWritesItsOwnFile) {
    ChildRun r = run_child("remote", {}, QOR_TARGET_ACCESSORY | 6);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_TRUE(contains(read_file(r.folder + "/" + stem() + "-remote.log"), "message at level 4"));
    EXPECT_FALSE(fs::exists(r.folder + "/" + stem() + ".log"));
}

TEST(LoggingCommandLine, TheProgramLogsToItsFileAndTheConsole) {
    std::string home = scratch_folder("program");
    // "trace" is also taken for a file to open, which is not there: the
    // program starts, says so and quits with 1.
    auto result = run_program(qor::test::qor_program(), {"--log", "trace"},
                              {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data"});
    ASSERT_EQ(result.exit_code, 1) << result.out;
    std::string log = read_file(home + "/data/Hollowmere/Qor 9/Logs/qor.log");
    EXPECT_TRUE(contains(log, "qor logging initialized: logging to ")) << log;
    // The quitting message is written at trace, its line feed not doubled.
    EXPECT_TRUE(contains(log, " trace] ")) << log;
    EXPECT_TRUE(log.ends_with("] Qor is quitting\n")) << log;
    EXPECT_TRUE(contains(result.out, "] Qor is quitting\n")) << result.out;
}

}  // namespace
