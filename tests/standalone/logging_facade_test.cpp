// The logging facade in one process, without the kernel: loggers and sinks
// made by hand (written synchronously, so a file can be read right after a
// message), and the main logger as start-up makes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor_core.h"
#include "qor/qor_logging.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qor::test::read_file;
using qor::test::scratch_folder;

// Splits at line feeds and drops them. A text that ends in a line feed gives no empty last entry,
// while a last piece without one is kept: "a\n\nb" gives "a", "" and "b", and an empty text gives
// no entries.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// Counts matches that don't overlap, since the search resumes after the whole of the last match.
// `what` must not be empty: the position would then never move on and the loop would not end.
std::size_t count_of(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

// --- Lower layer: loggers made by hand, written synchronously -----------------

class LowerLayer : public ::testing::Test {
protected:
    // The folder is named after the running test, so the short file names used below can repeat
    // from one test to the next.
    void SetUp() override {
        folder_ = scratch_folder(std::string("lower-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        qorlog_init(folder_.c_str(), QORLOG_MODE_SYNC, 0);
    }
    // The fixture owns the handles in both lists and gives them back here, loggers before the
    // sinks they write to. A test that releases a listed handle itself must clear the lists, or it
    // would be released twice. Some tests have already called qorlog_shutdown by now, so a second
    // call has to be harmless.
    void TearDown() override {
        for (t_qorlogger *l : loggers_) qorlogger_release(l);
        for (t_qorlogsink *s : sinks_) qorlogger_sink_release(s);
        qorlog_shutdown();
    }

    // Makes a sink for a file inside folder_ and leaves its handle to the fixture. The handle is
    // listed even if the file could not be opened. The default limit of 1,048,576 bytes is far
    // beyond what these tests write, so only a test that passes a small limit sees rotation by
    // size.
    t_qorlogsink *file_sink(const std::string &file, long max_size = 1 << 20, long max_files = 3) {
        sinks_.push_back(qorlogger_sink_createfilesink(file.c_str(), max_size, max_files));
        return sinks_.back();
    }

    // A logger over the given sinks that writes "level|message" and flushes every message.
    t_qorlogger *logger(const std::string &name, std::vector<t_qorlogsink *> sinks) {
        // The list is taken by value because the call wants a pointer to non-const handles. A
        // failed call returns before the push, so loggers_ never holds null.
        t_qorlogger *l = qorlogger_new(name.c_str(), static_cast<long>(sinks.size()), sinks.data());
        if (!l) return nullptr;
        loggers_.push_back(l);
        // Without a time or a process number in the pattern, the tests can compare whole files
        // with fixed text.
        qorlogger_setpattern(l, "%l|%v");
        // Without this a message could still sit in the file's buffer when log_of reads the file
        // from disk.
        qorlogger_setflushlevel(l, QORLOG_LEVEL_TRACE);
        return l;
    }

    // The logger takes the file's name as its own, which is why tests look it up with names like
    // "second.log" after registering it.
    t_qorlogger *file_logger(const std::string &file) { return logger(file, {file_sink(file)}); }

    // Reads the file from disk, so it shows only what has been flushed.
    std::string log_of(const std::string &file) { return read_file(folder_ + "/" + file); }

    std::string folder_;
    std::vector<t_qorlogger *> loggers_;
    std::vector<t_qorlogsink *> sinks_;
};

// The cases pin the order of the two steps: cut to 2,047 characters first, then remove one line
// feed. In the last case 2,046 x and two line feeds make 2,048 characters; the cut takes one line
// feed and the removal the other, so only the pattern's own line end is left. In the opposite
// order nothing would be cut and one of the message's line feeds would stay.
TEST_F(LowerLayer, MessagesAreShapedBeforeWriting) {
    const std::string x2047(2047, 'x');
    struct Case {
        const char *what;
        std::string message;
        std::string written;
    } cases[] = {
        {"plain", "plain", "info|plain\n"},
        {"one line feed removed", "one\n", "info|one\n"},
        {"only one of two removed", "two\n\n", "info|two\n\n"},
        {"a lone line feed", "\n", "info|\n"},
        {"line feed inside kept", "a\nb", "info|a\nb\n"},
        {"braces are not a format", "{} and {0}", "info|{} and {0}\n"},
        {"longer text cut", std::string(3000, 'x'), "info|" + x2047 + "\n"},
        {"cut at 2,047 exactly", x2047 + "yz", "info|" + x2047 + "\n"},
        {"cut before the line feed", x2047 + "\n", "info|" + x2047 + "\n"},
        {"cut then one line feed removed", std::string(2046, 'x') + "\n\n", "info|" + std::string(2046, 'x') + "\n"},
    };
    int i = 0;
    for (const Case &c : cases) {
        // A file for each case lets the whole content be compared, so extra output fails the test
        // as surely as missing output.
        std::string file = "shape" + std::to_string(i++) + ".log";
        t_qorlogger *l = file_logger(file);
        ASSERT_NE(l, nullptr);
        qorlogger_log(l, QORLOG_LEVEL_INFO, "%s", c.message.c_str());
        EXPECT_EQ(log_of(file), c.written) << c.what;
    }
}

TEST_F(LowerLayer, FormatsWithPrintfRules) {
    t_qorlogger *l = file_logger("printf.log");
    qorlogger_log(l, QORLOG_LEVEL_WARN, "%d-%s-%.2f-%%-%c", 42, "abc", 1.5, 'z');
    EXPECT_EQ(log_of("printf.log"), "warning|42-abc-1.50-%-z\n");
}

// The number in the text is the level as passed, while the name in front is the level as used: 7
// gives "trace|at 7". Off is left out because it writes nothing, which the next test covers.
TEST_F(LowerLayer, LevelsOutsideTheRangeMeanTrace) {
    struct Case {
        t_qorlog_level level;
        const char *name;  // spdlog's names, as "%l" writes them
    } cases[] = {{0, "trace"}, {1, "debug"}, {2, "info"},  {3, "warning"},     {4, "error"},
                 {5, "critical"}, {7, "trace"}, {-1, "trace"}, {INT_MIN, "trace"}, {1000, "trace"}};
    t_qorlogger *l = file_logger("levels.log");
    std::string expected;
    for (const Case &c : cases) {
        qorlogger_log(l, c.level, "at %d", c.level);
        expected += std::string(c.name) + "|at " + std::to_string(c.level) + "\n";
    }
    EXPECT_EQ(log_of("levels.log"), expected);
}

// Off is the highest level, so a plain "at or above the threshold" comparison would let a message
// at off through. It is tried with the threshold a new logger starts with and again with the
// threshold at off, where the two are equal.
TEST_F(LowerLayer, NothingIsWrittenAtLevelOff) {
    // Not even by a sink that is off itself, which passes messages "at off".
    t_qorlogger *l = file_logger("off.log");
    qorlogger_log(l, QORLOG_LEVEL_OFF, "never");
    qorlogger_setlevel(l, QORLOG_LEVEL_OFF);
    qorlogger_log(l, QORLOG_LEVEL_OFF, "never either");
    qorlogger_log(l, QORLOG_LEVEL_CRITICAL, "not this");
    EXPECT_EQ(log_of("off.log"), "");
}

// A level set through the logger must reach both of its sinks, so both files have to end up the
// same. Going from warn to 99 also shows that a threshold can be lowered again: out of range
// counts as trace, and the trace message is written.
TEST_F(LowerLayer, TheSinksLevelDecides) {
    t_qorlogsink *a = file_sink("a.log");
    t_qorlogsink *b = file_sink("b.log");
    t_qorlogger *l = logger("two", {a, b});
    qorlogger_setlevel(l, QORLOG_LEVEL_WARN);
    qorlogger_log(l, QORLOG_LEVEL_INFO, "quiet");
    qorlogger_log(l, QORLOG_LEVEL_WARN, "loud");
    qorlogger_setlevel(l, 99);  // trace
    qorlogger_log(l, QORLOG_LEVEL_TRACE, "fine");
    for (const char *file : {"a.log", "b.log"}) EXPECT_EQ(log_of(file), "warning|loud\ntrace|fine\n") << file;
}

// Loggers drop what none of their sinks would write before formatting it;
// a change of a sink's level through one logger reaches every logger that
// shares the sink, the default logger included.
TEST_F(LowerLayer, ASinksLevelSetThroughOneLoggerHoldsForAllThatShareIt) {
    t_qorlogsink *shared = file_sink("shared.log");
    t_qorlogger *first = logger("first", {shared});
    t_qorlogger *second = logger("second", {shared});
    ASSERT_EQ(qorlog_addlogger(second), QOR_ERR_NONE);  // the default logger
    qorlogger_setlevel(second, QORLOG_LEVEL_ERROR);
    qorlogger_log(second, QORLOG_LEVEL_WARN, "second quiet");
    qorlogger_log(nullptr, QORLOG_LEVEL_WARN, "default quiet");
    // The level is now changed through the other logger. If `second` still judged by the error
    // level set through itself, it would drop "second loud" before the sink saw it.
    qorlogger_setlevel(first, QORLOG_LEVEL_DEBUG);
    qorlogger_log(second, QORLOG_LEVEL_DEBUG, "second loud");
    qorlogger_log(nullptr, QORLOG_LEVEL_DEBUG, "default loud");
    // Trace lies below the debug level now in force, so this is dropped even though `first` is the
    // logger that set the level. Two lines remain in the file.
    qorlogger_log(first, QORLOG_LEVEL_TRACE, "first quiet");
    EXPECT_EQ(log_of("shared.log"), "debug|second loud\ndebug|default loud\n");
}

TEST_F(LowerLayer, FlushLevel) {
    t_qorlogger *l = file_logger("flush.log");
    qorlogger_setflushlevel(l, QORLOG_LEVEL_ERROR);
    qorlogger_log(l, QORLOG_LEVEL_INFO, "buffered");
    // The message has passed the filter but waits in the buffer. The error that follows flushes
    // the buffer as a whole, so both lines then appear together and in order.
    EXPECT_EQ(log_of("flush.log"), "");
    qorlogger_log(l, QORLOG_LEVEL_ERROR, "flushed");
    EXPECT_EQ(log_of("flush.log"), "info|buffered\nerror|flushed\n");
    qorlogger_setflushlevel(l, -5);  // trace: after every message
    qorlogger_log(l, QORLOG_LEVEL_DEBUG, "at once");
    EXPECT_TRUE(contains(log_of("flush.log"), "debug|at once\n"));
}

// Registering a second logger must not take over the default, so "second.log" stays empty until it
// is addressed by name.
TEST_F(LowerLayer, DefaultLoggerIsTheFirstRegisteredWhileNoneIsAlive) {
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "to nobody");  // no default logger: nothing happens

    t_qorlogger *first = file_logger("first.log");
    t_qorlogger *second = file_logger("second.log");
    ASSERT_EQ(qorlog_addlogger(first), QOR_ERR_NONE);
    ASSERT_EQ(qorlog_addlogger(second), QOR_ERR_NONE);
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "to the default");
    EXPECT_EQ(log_of("first.log"), "info|to the default\n");
    EXPECT_EQ(log_of("second.log"), "");

    // Registered loggers are found by name, as new handles on the same logger.
    t_qorlogger *found = qorlog_getlogger("second.log");
    ASSERT_NE(found, nullptr);
    qorlogger_log(found, QORLOG_LEVEL_INFO, "by name");
    // The lookup gave a handle of its own, which is released here; the one the fixture holds on
    // the same logger stays valid until TearDown.
    qorlogger_release(found);
    EXPECT_EQ(log_of("second.log"), "info|by name\n");
    EXPECT_EQ(qorlog_getlogger("nobody"), nullptr);
    EXPECT_EQ(qorlog_getlogger(nullptr), nullptr);
}

TEST_F(LowerLayer, DefaultLoggerGoesWithTheRegistry) {
    // Made without the helper, so that the test can release the only handle itself without
    // TearDown doing so again. The temporary vector lives until the end of the full expression,
    // long enough for the call to read its data.
    t_qorlogger *first = qorlogger_new("first", 1, std::vector<t_qorlogsink *>{file_sink("first.log")}.data());
    qorlogger_setpattern(first, "%v");
    qorlogger_setflushlevel(first, QORLOG_LEVEL_TRACE);
    ASSERT_EQ(qorlog_addlogger(first), QOR_ERR_NONE);
    qorlogger_release(first);  // the registry keeps it
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "kept by the registry");

    // Shutting down drops the registry's reference, and so the default logger.
    qorlog_shutdown();
    // Started again so that the next message meets a running library with no default logger,
    // rather than one that is shut down.
    qorlog_init(folder_.c_str(), QORLOG_MODE_SYNC, 0);
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "dropped");
    EXPECT_EQ(log_of("first.log"), "kept by the registry\n");

    // The next logger registered becomes the default.
    t_qorlogger *next = file_logger("next.log");
    ASSERT_EQ(qorlog_addlogger(next), QOR_ERR_NONE);
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "to the next");
    EXPECT_EQ(log_of("next.log"), "info|to the next\n");
}

// Unlike in the test before, the fixture still holds a handle, so the logger itself stays alive.
// Shutdown must end its role as default all the same, or the message would reach the file.
TEST_F(LowerLayer, AHeldHandleDoesNotOutliveShutdownAsDefault) {
    t_qorlogger *held = file_logger("held.log");
    ASSERT_EQ(qorlog_addlogger(held), QOR_ERR_NONE);
    qorlog_shutdown();
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "after shutdown");
    EXPECT_EQ(log_of("held.log"), "");
}

// Both loggers are called "same.log" but write to different files, so the file that gets the
// message shows which one the registry kept. The refused call must leave the first registration in
// place.
TEST_F(LowerLayer, ANameIsRegisteredOnce) {
    t_qorlogger *original = file_logger("same.log");
    t_qorlogger *impostor = logger("same.log", {file_sink("other.log")});
    ASSERT_EQ(qorlog_addlogger(original), QOR_ERR_NONE);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(qorlog_addlogger(impostor), QOR_ERR_GENERIC);
    EXPECT_TRUE(contains(::testing::internal::GetCapturedStderr(), "already exists"));
    EXPECT_EQ(qorlog_addlogger(nullptr), QOR_ERR_INVALID_PTR);

    t_qorlogger *found = qorlog_getlogger("same.log");
    qorlogger_log(found, QORLOG_LEVEL_INFO, "original");
    qorlogger_release(found);
    EXPECT_EQ(log_of("same.log"), "info|original\n");
    EXPECT_EQ(log_of("other.log"), "");
}

TEST_F(LowerLayer, ConsoleSinkIsAddedOnceAndRemoved) {
    t_qorlogger *l = file_logger("console.log");
    ::testing::internal::CaptureStdout();  // before the console sink looks at standard output
    qorlogger_logtoconsole(l, 1);
    // A second console sink would print each message twice, which the exact comparison below would
    // catch.
    qorlogger_logtoconsole(l, 1);
    qorlogger_log(l, QORLOG_LEVEL_INFO, "both");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "info|both\n");  // once, and written like the file

    qorlogger_setlevel(l, QORLOG_LEVEL_ERROR);  // reaches the console sink too
    ::testing::internal::CaptureStdout();
    qorlogger_log(l, QORLOG_LEVEL_WARN, "filtered");
    // The warning before this line is stopped by the level, the error after it by the removed
    // sink. Only the error reaches the file, since its sink is untouched.
    qorlogger_logtoconsole(l, 0);
    qorlogger_log(l, QORLOG_LEVEL_ERROR, "file only");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log_of("console.log"), "info|both\nerror|file only\n");
}

TEST_F(LowerLayer, RotatingFileSink) {
    // Rotated when a file would grow beyond 200 bytes; two old files kept.
    t_qorlogger *l = logger("rot", {file_sink("rot.log", 200, 2)});
    // Each line takes 39 bytes: "info|" is 5, the text 33 and the line feed 1. Five lines make 195
    // bytes and a sixth would make 234, so a file holds five. The 40 messages fill eight files, of
    // which the last three remain: 35 to 39 in rot.log, 30 to 34 in rot.1.log and 25 to 29 in
    // rot.2.log.
    for (int i = 0; i < 40; ++i) qorlogger_log(l, QORLOG_LEVEL_INFO, "message number %02d of the rotation", i);
    for (const char *file : {"rot.log", "rot.1.log", "rot.2.log"}) {
        ASSERT_TRUE(fs::exists(folder_ + "/" + file)) << file;
        EXPECT_LE(fs::file_size(folder_ + "/" + file), 200u) << file;
    }
    EXPECT_FALSE(fs::exists(folder_ + "/rot.3.log"));
    EXPECT_TRUE(contains(log_of("rot.log"), "number 39 "));
    // The numbers are padded to two digits, so "number 3" matches only 30 to 39 and not 03.
    EXPECT_TRUE(contains(log_of("rot.1.log"), "number 3"));
}

TEST_F(LowerLayer, AnExistingFileIsRotatedWhenOpened) {
    t_qorlogger *l = file_logger("open.log");
    qorlogger_log(l, QORLOG_LEVEL_INFO, "earlier run");
    // The handles are given back so that the file is closed as at the end of a run, and the lists
    // are cleared so that TearDown does not release them again.
    for (t_qorlogger *each : loggers_) qorlogger_release(each);
    for (t_qorlogsink *each : sinks_) qorlogger_sink_release(each);
    loggers_.clear();
    sinks_.clear();

    l = file_logger("open.log");
    qorlogger_log(l, QORLOG_LEVEL_INFO, "this run");
    EXPECT_EQ(log_of("open.log"), "info|this run\n");
    // The rotation happens on opening and does not depend on size: the earlier content is a single
    // short line, far below the limit.
    EXPECT_EQ(log_of("open.1.log"), "info|earlier run\n");
}

TEST_F(LowerLayer, FolderLosesItsTrailingSeparators) {
    for (const char *tail : {"", "/", "///", "\\", "/\\/"}) {
        qorlog_init((folder_ + tail).c_str(), QORLOG_MODE_SYNC, 0);
        // The helper adds one sink in each round, so the count gives the names sep0.log to
        // sep4.log. The file is read back through the plain folder_, so a separator left on the
        // folder name that led elsewhere would show as a missing file.
        std::string file = "sep" + std::to_string(sinks_.size()) + ".log";
        t_qorlogger *l = file_logger(file);
        qorlogger_log(l, QORLOG_LEVEL_INFO, "here");
        EXPECT_EQ(log_of(file), "info|here\n") << "folder ending in '" << tail << "'";
    }
}

TEST_F(LowerLayer, FileThatCannotBeOpenedLeavesTheOtherSinks) {
    // A plain file where the sink wants a folder.
    std::FILE *f = std::fopen((folder_ + "/blocker").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    ::testing::internal::CaptureStderr();
    t_qorlogsink *bad = file_sink("blocker/x.log");
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(bad, nullptr);  // a handle that holds no sink
    EXPECT_TRUE(contains(err, "blocker/x.log")) << err;

    // Null and a handle without a sink are both passed over, and the count of three still includes
    // them.
    t_qorlogger *l = logger("mixed", {nullptr, bad, file_sink("good.log")});
    ASSERT_NE(l, nullptr);
    qorlogger_log(l, QORLOG_LEVEL_INFO, "still written");
    EXPECT_EQ(log_of("good.log"), "info|still written\n");

    // A logger over no sink at all can be made and logged to.
    t_qorlogger *empty = logger("empty", {bad});
    ASSERT_NE(empty, nullptr);
    qorlogger_log(empty, QORLOG_LEVEL_INFO, "nowhere");
}

TEST_F(LowerLayer, BadArgumentsAreReportedAndHarmless) {
    ::testing::internal::CaptureStderr();
    struct Case {
        const char *file;
        long size, count;
    } sink_cases[] = {{nullptr, 100, 1}, {"", 100, 1}, {"zero.log", 0, 1}, {"negative.log", -1, 1},
                      {"count.log", 100, -1}};
    for (const Case &c : sink_cases) {
        t_qorlogsink *s = qorlogger_sink_createfilesink(c.file, c.size, c.count);
        ASSERT_NE(s, nullptr);
        qorlogger_sink_release(s);
        // The null and empty names are left out here: null cannot be appended to a string, and an
        // empty name would lead to the folder itself, which does exist.
        if (c.file && *c.file) {
            EXPECT_FALSE(fs::exists(folder_ + "/" + c.file)) << c.file;
        }
    }
    EXPECT_EQ(qorlogger_new(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(qorlogger_new("x", 2, nullptr), nullptr);
    EXPECT_EQ(qorlogger_new("x", -1, nullptr), nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    // Five sink cases and three logger cases make eight reports, each with this prefix. More are
    // allowed, as a report may take several lines.
    EXPECT_GE(count_of(err, "logging: "), 8u) << err;

    t_qorlogger *l = file_logger("args.log");
    // A null pattern must leave "%l|%v" in force and a null format must write nothing, so the file
    // holds one line in the old shape.
    qorlogger_setpattern(l, nullptr);
    qorlogger_log(l, QORLOG_LEVEL_INFO, nullptr);
    qorlogger_log(l, QORLOG_LEVEL_INFO, "pattern kept");
    EXPECT_EQ(log_of("args.log"), "info|pattern kept\n");

    // Null handles do nothing.
    qorlogger_setlevel(nullptr, 1);
    qorlogger_setflushlevel(nullptr, 1);
    qorlogger_setpattern(nullptr, "%v");
    qorlogger_logtoconsole(nullptr, 1);
    qorlogger_release(nullptr);
    qorlogger_sink_release(nullptr);
}

// The two modes promise different things. When callers wait, all 500 messages must arrive in
// order. When the queue may be overrun, some can be lost, but the newest must still be written, so
// only the last line is checked there.
TEST_F(LowerLayer, AsynchronousModesWriteOnTheLoggingThread) {
    for (long mode : {QORLOG_MODE_ASYNC_BLOCK, QORLOG_MODE_ASYNC_OVERRUN}) {
        std::string file = "async" + std::to_string(mode) + ".log";
        qorlog_init(folder_.c_str(), mode, 4);
        t_qorlogger *l = qorlogger_new("async", 1, std::vector<t_qorlogsink *>{file_sink(file)}.data());
        ASSERT_NE(l, nullptr);
        qorlogger_setpattern(l, "%v");
        qorlogger_setflushlevel(l, QORLOG_LEVEL_TRACE);
        for (int i = 0; i < 500; ++i) qorlogger_log(l, QORLOG_LEVEL_INFO, "%d", i);
        // The handle goes while messages may still be queued. They must survive that, and the file
        // is complete only after the shutdown that follows.
        qorlogger_release(l);
        qorlog_shutdown();  // drains the queue
        std::vector<std::string> written = lines_of(log_of(file));
        // Must stop the test on failure, because back() on an empty vector is undefined.
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), "499") << "mode " << mode;
        if (mode == QORLOG_MODE_ASYNC_BLOCK) {
            ASSERT_EQ(written.size(), 500u);  // nothing lost when callers wait
            for (int i = 0; i < 500; ++i) ASSERT_EQ(written[static_cast<std::size_t>(i)], std::to_string(i));
        }
    }
    // Once the logging thread has stopped no asynchronous logger can be made.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(qorlogger_new("late", 0, nullptr), nullptr);
    // The wording is checked because bad arguments also return null; it shows that the missing
    // thread is the reason for the refusal.
    EXPECT_TRUE(contains(::testing::internal::GetCapturedStderr(), "logging thread"));
}

// --- Upper layer: the main logger "qor" ----------------------------------------

std::string executable_stem() {
    // The log file is named after the running program, so the name is worked out here too.
    // readlink adds no terminating zero, hence the string is built from the returned length; a
    // failure gives an empty name.
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? fs::path(std::string(buf, static_cast<std::size_t>(n))).stem().string() : std::string();
}

// Starts the main logger afresh for each test, in a data folder of its own. Messages are written
// on another thread, so a test must go through finished_log, logging_shutdown or
// wait_until_written before it looks at the file.
class MainLogger : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = scratch_folder(std::string("main-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Must be set before logging_init, which takes the log folder from it.
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        folder_ = data_ + "/Hollowmere/Qor 9/Logs";
        file_ = folder_ + "/" + executable_stem() + ".log";
        // The preferences outlive a shutdown, so they are set back before each start; otherwise a
        // level left by an earlier test would decide what this one writes.
        logging_set_pref_loglevel(QORLOG_LEVEL_INFO);
        logging_set_pref_logtosystemconsole(0);
        logging_init();
    }
    // Many tests have already shut logging down through finished_log, so this is often the second
    // call in a row.
    void TearDown() override { logging_shutdown(); }

    // Waits (at most five seconds) until the logging thread has written the
    // text to the file: what was queued before a sink is added then cannot
    // reach that sink.
    void wait_until_written(const char *text) {
        // Running out of time is not reported here; the caller's own checks have to notice it.
        for (int i = 0; i < 500 && read_file(file_).find(text) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The log as written once everything queued has reached the file.
    std::string finished_log() {
        // Shutdown writes out what is queued, so the file is complete when it is read. Messages to
        // the default logger are dropped after this until logging_init is called again.
        logging_shutdown();
        return read_file(file_);
    }

    std::string data_, folder_, file_;
};

TEST_F(MainLogger, StartsInTheVersionedLogFolder) {
    ASSERT_TRUE(fs::is_directory(folder_));
    EXPECT_STREQ(logging_getloglevel(), "info");
    std::vector<std::string> lines = lines_of(finished_log());
    ASSERT_EQ(lines.size(), 1u);
    // The group at the end catches the folder named in the message. It is compared as a path
    // below, so doubled separators make no difference.
    std::regex first(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} info\] \[\d+\] qor logging initialized: logging to (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, first)) << lines[0];
    EXPECT_EQ(fs::path(m[1].str()), fs::path(folder_));
}

TEST_F(MainLogger, IsTheDefaultLogger) {
    qorlogger_log(nullptr, QORLOG_LEVEL_WARN, "through the default %s", "logger");
    t_qorlogger *qor = qorlog_getlogger("qor");
    ASSERT_NE(qor, nullptr);
    qorlogger_log(qor, QORLOG_LEVEL_ERROR, "by name");
    qorlogger_release(qor);
    std::string log = finished_log();
    EXPECT_TRUE(contains(log, " warning] ")) << log;
    EXPECT_TRUE(contains(log, "] through the default logger\n")) << log;
    EXPECT_TRUE(contains(log, "] by name\n")) << log;
    qorlogger_log(nullptr, QORLOG_LEVEL_CRITICAL, "after shutdown");  // dropped
    // Comparing the whole file shows that the late message left no trace and that nothing else was
    // added.
    EXPECT_EQ(read_file(file_), log);
}

TEST_F(MainLogger, LevelPreferenceApplies) {
    // These are the names logging_getloglevel uses, with the level as index. They differ from
    // those in the log lines, where level 3 is "warning" and not "warn".
    const char *names[] = {"trace", "debug", "info", "warn", "error", "critical", "off"};
    for (t_qorlog_level level = 0; level <= 6; ++level) {
        logging_set_pref_loglevel(level);
        EXPECT_EQ(logging_get_pref_loglevel(), level);
        EXPECT_STREQ(logging_getloglevel(), names[level]);
    }
    for (t_qorlog_level bad : {7, -1, 1000}) {
        logging_set_pref_loglevel(bad);
        // The stored preference is itself replaced by trace; the bad number is not kept behind a
        // corrected effective level.
        EXPECT_EQ(logging_get_pref_loglevel(), QORLOG_LEVEL_TRACE) << bad;
        EXPECT_STREQ(logging_getloglevel(), "trace");
    }

    // The sinks filter on the logging thread: each phase is written out before
    // the level changes again.
    logging_set_pref_loglevel(QORLOG_LEVEL_WARN);
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "too quiet");
    qorlogger_log(nullptr, QORLOG_LEVEL_WARN, "loud enough");
    std::string log = finished_log();
    EXPECT_FALSE(contains(log, "too quiet"));
    EXPECT_TRUE(contains(log, "loud enough"));

    logging_init();
    logging_set_pref_loglevel(QORLOG_LEVEL_OFF);
    qorlogger_log(nullptr, QORLOG_LEVEL_CRITICAL, "while off");
    qorlogger_log(nullptr, QORLOG_LEVEL_OFF, "at off while off");
    log = finished_log();
    // The file was made at the start, before the level went to off. Off given by "--log" on the
    // command line acts earlier, and then no file is made.
    EXPECT_TRUE(fs::exists(file_));
    // Covers both messages, since "at off while off" contains the same words.
    EXPECT_FALSE(contains(log, "while off")) << log;
}

TEST_F(MainLogger, ConsolePreferenceApplies) {
    // The start-up line is at info and may still be queued. It has to be in the file before the
    // level and the sinks change, or it could be lost there or turn up on the console.
    wait_until_written("qor logging initialized");
    logging_set_pref_loglevel(QORLOG_LEVEL_WARN);
    ::testing::internal::CaptureStdout();
    logging_set_pref_logtosystemconsole(5);  // stored as 1
    EXPECT_EQ(logging_get_pref_logtosystemconsole(), 1);
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "below the level");
    qorlogger_log(nullptr, QORLOG_LEVEL_WARN, "on the console");
    logging_shutdown();  // everything queued is written
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, "below the level")) << out;
    ASSERT_EQ(count_of(out, "on the console"), 1u) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(^\[\d{4}-\d\d-\d\d [0-9:.]+ warning\] \[\d+\] on the console\n$)")))
        << out;

    logging_init();
    ::testing::internal::CaptureStdout();
    logging_set_pref_logtosystemconsole(0);
    EXPECT_EQ(logging_get_pref_logtosystemconsole(), 0);
    qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "file only");
    logging_shutdown();
    EXPECT_FALSE(contains(::testing::internal::GetCapturedStdout(), "file only"));
    EXPECT_TRUE(contains(read_file(file_), "file only"));
}

TEST_F(MainLogger, ConsolePreferenceAtStart) {
    // SetUp has already started logging. It is stopped so that both preferences are in place
    // before the start under test, which must add the console sink by itself.
    logging_shutdown();
    logging_set_pref_loglevel(QORLOG_LEVEL_ERROR);
    logging_set_pref_logtosystemconsole(1);
    ::testing::internal::CaptureStdout();
    logging_init();
    qorlogger_log(nullptr, QORLOG_LEVEL_WARN, "below");
    qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "above");
    logging_shutdown();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, "below")) << out;
    EXPECT_EQ(count_of(out, "above"), 1u) << out;
    logging_set_pref_logtosystemconsole(0);
}

TEST_F(MainLogger, ConsoleCanBeToggledWhileOtherThreadsLog) {
    constexpr int kThreads = 3, kMessages = 5000;
    ::testing::internal::CaptureStdout();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // The threads wait for `go`, so that they log together while the loop below switches the
    // console 400 times, on for even and off for odd rounds.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &go] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kMessages; ++i) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "thread %d message %d", t, i);
        });
    go = true;
    for (int i = 0; i < 400; ++i) logging_set_pref_logtosystemconsole(i % 2 == 0);
    // Joined before finished_log, because messages logged after the shutdown would be dropped and
    // the count would fall short.
    for (std::thread &t : threads) t.join();
    logging_set_pref_logtosystemconsole(0);
    std::string log = finished_log();
    ::testing::internal::GetCapturedStdout();
    // 3 threads with 5,000 messages each make 15,000. They are counted in one file, so the log
    // must not be rotated on the way. The console output is thrown away, as its amount depends on
    // timing.
    EXPECT_EQ(count_of(log, "] thread "), static_cast<std::size_t>(kThreads * kMessages));  // nothing lost
}

TEST_F(MainLogger, EachStartBeginsAFreshFile) {
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "first run");
    logging_shutdown();
    logging_init();
    logging_init();  // already logging: nothing more
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "second run");
    std::string log = finished_log();
    EXPECT_TRUE(contains(log, "second run"));
    // One start-up line proves two things: the first run's line went away with the old file, and
    // the repeated logging_init did not start logging again.
    EXPECT_EQ(count_of(log, "qor logging initialized"), 1u) << log;
    EXPECT_TRUE(contains(read_file(folder_ + "/" + executable_stem() + ".1.log"), "first run"));
}

}  // namespace
