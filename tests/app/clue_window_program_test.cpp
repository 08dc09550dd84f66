// The clue window of "qor --edit" on an Xvfb of the test's own: opened by
// the patch ("showclue" to the receiver qor) and left open at the quit, it
// opens again at the next start, as the option "Clue Window at Startup" it
// set says; closed before the quit, it stays closed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

const char *const kPreferences = "/data/Hollowmere/Qor 9/Settings/qorpreferences.qorpref";

class CluePrograms : public ProgramWindows {
protected:
    bool no_clue_window() const { return on("xdotool search --onlyvisible --name '^Clue$'").empty(); }
    // A run editing the patch, with the preferences of an earlier run when given.
    qor_run started(const std::string &name, const std::string &patch, const std::string &preferences = "") const {
        qor_run r = on_display(name, {"--edit", "road.qorpat"});
        r.write("road.qorpat", patch);
        if (!preferences.empty()) {
            const std::string file = r.home() + kPreferences;
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            std::ofstream(file, std::ios::trunc) << preferences;
        }
        r.start();
        return r;
    }
};

const std::string kReady = patcher({box("lb", "loadbang"), box("ready", "print ready")}, {line("lb", "ready")});

TEST_F(CluePrograms, TheClueWindowLeftOpenOpensAgainAtTheNextStart) {
    std::string preferences;
    {
        qor_run r = started("clue-first",
                            patcher({box("lb", "loadbang"), box("show", "if 1 then send qor showclue"),
                                     box("ready", "print ready")},
                                    {line("lb", "show"), line("lb", "ready")}));
        ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
        ASSERT_FALSE(window_named("^Clue$").empty()) << r.both();
        r.signal(SIGTERM);
        ASSERT_EQ(r.finish(), 0) << r.both();
        preferences = read_file(r.home() + kPreferences);
        ASSERT_NE(preferences.find("\"cluewindow_startup\": 1"), std::string::npos) << preferences;
    }
    qor_run again = started("clue-again", kReady, preferences);
    ASSERT_TRUE(again.wait_for_output("ready: bang")) << again.both();
    EXPECT_FALSE(window_named("^Clue$").empty()) << again.both();
    again.signal(SIGTERM);
    EXPECT_EQ(again.finish(), 0) << again.both();
}

TEST_F(CluePrograms, WithTheOptionOffNoClueWindowOpens) {
    qor_run r = started("clue-off", kReady, R"({"preferences": {"cluewindow_startup": 0}})");
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    ASSERT_FALSE(window_named("^road").empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(no_clue_window());
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
