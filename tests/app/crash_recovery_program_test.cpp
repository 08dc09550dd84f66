// Crash recovery tried as a user would, with "qor --edit" on an Xvfb of the
// test's own driven by xdotool: a saved patcher gets three edits (new boxes
// with their cord, their rectangles, more new boxes) and the program is
// killed with SIGKILL once its log is written. The next start asks whether
// to restore, reopens the patcher with the edits, says so, and three undos
// give the saved contents back; after a clean quit nothing is left to
// restore.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

// The first item of that name below the folder (empty when none).
std::string find_below(const std::string &folder, const std::string &name) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name) return it->path();
    return {};
}

std::vector<std::string> logs_in(const std::string &folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (folder.empty()) return out;
    for (const auto &e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("stack-", 0) == 0) out.push_back(e.path());
    return out;
}

class CrashRecovery : public ProgramWindows {
protected:
    // The same home for every run: the Settings folder is shared.
    void same_home(qor_run &r, const std::string &home) {
        r.set_env("DISPLAY", display_.name());
        r.set_env("HOME", home);
        r.set_env("XDG_DATA_HOME", home + "/data");
    }
};

TEST_F(CrashRecovery, KilledAfterThreeEditsTheNextStartRestoresThem) {
    std::string patch = patcher({box("lb", "loadbang"), box("trig", "t b b"), box("print", "print ready")},
                                {line("lb", "trig"), line("trig", "print")});
    patch.insert(patch.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 400.0, 300.0], )");

    qor_run first("crash-recovery", {"--edit", "crash.qorpat"});
    const std::string home = first.folder() + "/home";
    const std::string data = home + "/data";
    same_home(first, home);
    first.write("crash.qorpat", patch);
    const std::string file = first.folder() + "/crash.qorpat";
    first.start();
    ASSERT_TRUE(first.wait_for_output("ready: bang")) << first.both();
    std::string window = window_named("^[*]?crash");
    ASSERT_FALSE(window.empty()) << first.both();

    // Three edits: the boxes duplicated with the cords between them, the
    // copies moved, then duplicated again.
    key(window, "ctrl+a");
    key(window, "ctrl+d");
    key(window, "Right");
    key(window, "ctrl+d");
    ASSERT_TRUE(eventually([&] { return title(window).rfind("*", 0) == 0; })) << title(window);
    std::string folder, log;
    ASSERT_TRUE(eventually([&] {
        folder = find_below(data, "Crash Recovery");
        const auto logs = logs_in(folder);
        if (logs.size() != 1) return false;
        log = logs[0];
        return count_of(read_file(log), "\"serialnumber\"") == 3;
    })) << "log: " << (log.empty() ? "none" : read_file(log)) << "\n" << first.both();
    const std::string records = find_below(data, "qorworkspace.json");
    ASSERT_TRUE(eventually([&] {
        return read_file(records).find(std::filesystem::path(log).filename().string()) != std::string::npos;
    })) << read_file(records);
    first.signal(SIGKILL);
    first.finish();
    EXPECT_EQ(count_of(read_file(file), "\"box\": {"), 3u) << "the file stays as saved";

    // The next start reopens the patcher with its edits and says so.
    {
        qor_run second("crash-recovery-again", {"--edit"});
        same_home(second, home);
        second.start();
        // Asked first (the preference's default), the user restores.
        const std::string question = window_named("^Qor quit unexpectedly");
        ASSERT_FALSE(question.empty()) << second.both();
        key(question, "Return");
        ASSERT_TRUE(second.wait_for_output("Unsaved changes were restored! Revert or undo to rollback.")) << second.both();
        window = window_named("^[*]?crash");
        ASSERT_FALSE(window.empty()) << second.both();
        EXPECT_TRUE(eventually([&] { return title(window).rfind("*", 0) == 0; })) << title(window);
        // Three undos give the saved contents back (the window reads clean);
        // redone and saved, the file holds the edits.
        for (int i = 0; i < 3; ++i) key(window, "ctrl+z");
        EXPECT_TRUE(eventually([&] { return title(window).rfind("*", 0) == std::string::npos; })) << title(window);
        EXPECT_TRUE(eventually([&] { return logs_in(folder).empty(); })) << "the log goes with the changes";
        for (int i = 0; i < 3; ++i) key(window, "shift+ctrl+z");
        key(window, "ctrl+s");
        EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 9; })) << read_file(file);
        EXPECT_TRUE(eventually([&] { return title(window).rfind("*", 0) == std::string::npos; })) << title(window);
        second.signal(SIGTERM);
        EXPECT_EQ(second.finish(), 0) << second.both();
    }
    // A clean quit leaves nothing to restore.
    EXPECT_TRUE(find_below(data, "qorworkspace.json").empty());
    EXPECT_TRUE(logs_in(folder).empty());
    qor_run third("crash-recovery-clean", {"--edit", file});
    same_home(third, home);
    third.start();
    ASSERT_TRUE(third.wait_for_output("ready: bang")) << third.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    third.signal(SIGTERM);
    EXPECT_EQ(third.finish(), 0) << third.both();
    EXPECT_EQ(third.out().find("Unsaved changes were restored"), std::string::npos) << third.both();
}

}  // namespace
