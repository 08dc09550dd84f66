// The toolkit's logger: made once by whichever thread asks first, made
// current by every ask, and taking the toolkit's lines into the program's log
// unchanged, from any thread. Built with the test's own copy of the toolkit
// set-up and of the toolkit.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "editor/patcherview_toolkit.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::editor::QorJuceLogger;

TEST(ToolkitLogger, ThreadsMakeOneLoggerAndTheirLinesReachTheLog) {
    constexpr int kThreads = 6, kLines = 40;
    std::vector<QorJuceLogger *> made(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &made] {
            for (int i = 0; i < kLines; ++i) {
                made[static_cast<size_t>(t)] = &QorJuceLogger::createAndMakeCurrent();
                juce::Logger::writeToLog("toolkit line " + juce::String(t) + " " + juce::String(i));
            }
        });
    for (auto &th : threads) th.join();
    for (QorJuceLogger *l : made) EXPECT_EQ(l, made[0]) << "one logger";
    EXPECT_EQ(juce::Logger::getCurrentLogger(), made[0]);
    // Lines are written as they are, never read as formats.
    juce::Logger::writeToLog("toolkit 100%d %s done");
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("toolkit line 5 39"), 1);
    EXPECT_EQ(qor::test::log_count("toolkit line 0 0\n"), 1);
    EXPECT_EQ(qor::test::log_count("toolkit 100%d %s done"), 1);
    // At the information level, under the thread that wrote it.
    EXPECT_EQ(qor::test::log_count("info] [" + std::to_string(gettid()) + "] toolkit 100%d %s done\n"), 1);
}

}  // namespace
