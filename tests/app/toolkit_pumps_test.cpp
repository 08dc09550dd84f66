// The main-thread pumps on the toolkit: a timer plus a message listener each,
// driven by the toolkit's message loop, with handlers of the test's own.
// One run for a burst of requests, one more for a request during a run, a
// posted message (no timer) when the interval has passed, an event context
// around every run, the queue pump's one-time set-up, the nested loop; and,
// under ThreadSanitizer, workers asking while the main thread runs the pumps
// and changes their intervals.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

#include "app/shell/toolkit_pumps.h"

// What the queue pump's first run sets up, counted; the poll, counted.
namespace {
std::vector<std::string> g_setup_calls;
std::atomic<int> g_polls{0};
}  // namespace
extern "C" void jmenu_startup(void) { g_setup_calls.push_back("jmenu_startup"); }
extern "C" void fontpanel_refresh(void) { g_setup_calls.push_back("fontpanel_refresh"); }
namespace qor::app {
void poll_scheduler() { ++g_polls; }
}  // namespace qor::app

namespace {

using qor::app::MainThreadEventHandler;
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// A pump that counts its runs and notes when each began and ended.
class Counting final : public MainThreadEventHandler {
public:
    using MainThreadEventHandler::MainThreadEventHandler;
    void handleEvent() override {
        begins.push_back(clock_type::now());
        if (during) during();
        ends.push_back(clock_type::now());
        ++runs;
    }
    std::atomic<int> runs{0};
    std::vector<clock_type::time_point> begins, ends;
    std::function<void()> during;
};

class ToolkitPumps : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        mm_ = juce::MessageManager::getInstance();
    }
    // The toolkit's timer thread ends with it.
    void TearDown() override { toolkit_.reset(); }
    void dispatch_for(int ms) { mm_->runDispatchLoopUntil(ms); }
    // Dispatches until the condition holds (a loaded machine may be slow).
    void dispatch_until(const std::function<bool()> &done, int ms = 5000) {
        const auto start = clock_type::now();
        while (!done() && ms_since(start) < ms) mm_->runDispatchLoopUntil(5);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> toolkit_;
    juce::MessageManager *mm_ = nullptr;
};

TEST_F(ToolkitPumps, ABurstOfRequestsFromWorkersCostsOneRun) {
    Counting pump(20.0);
    pump.triggerEvent();  // a first run, so that the burst falls inside an interval
    dispatch_until([&] { return pump.runs == 1; });
    ASSERT_EQ(pump.runs, 1);
    std::vector<std::thread> workers;
    for (int i = 0; i < 10; ++i) workers.emplace_back([&] { pump.triggerEvent(); });
    for (auto &w : workers) w.join();
    dispatch_for(100);
    EXPECT_EQ(pump.runs, 2);
}

// A request made while the pump runs gives exactly one more run, a whole
// interval after the end of the current one.
TEST_F(ToolkitPumps, ARequestDuringARunGivesOneMoreAfterAWholeInterval) {
    Counting pump(30.0);
    pump.during = [&] {
        if (pump.runs == 0)
            for (int i = 0; i < 3; ++i) pump.triggerEvent();
    };
    pump.triggerEvent();
    dispatch_for(200);
    ASSERT_EQ(pump.runs, 2);
    const double gap = std::chrono::duration<double, std::milli>(pump.begins[1] - pump.ends[0]).count();
    EXPECT_GE(gap, 29.0);
}

// After the interval has passed, a request posts a message at once rather
// than start a timer; within the interval it starts the timer for the rest.
TEST_F(ToolkitPumps, AfterIdleARequestIsPostedAtOnceElseATimerWaits) {
    Counting pump(2.0);
    pump.triggerEvent();
    EXPECT_FALSE(pump.isTimerRunning());
    dispatch_until([&] { return pump.runs == 1; });
    EXPECT_EQ(pump.runs, 1);
    pump.setInterval(500.0);
    pump.triggerEvent();
    EXPECT_TRUE(pump.isTimerRunning());
    const auto asked = clock_type::now();
    dispatch_until([&] { return pump.runs == 2; });
    EXPECT_EQ(pump.runs, 2);
    EXPECT_GE(ms_since(asked), 400.0);
}

// Every run is inside an event context of kind "message", ended also when
// the handler throws.
struct Recorder final : juce::EventContextCallback {
    void *eventContextBegin(juce::EventContextType kind, void *data) override {
        kinds.push_back(kind);
        ++open;
        return data;
    }
    void eventContextEnd(void *) override { --open; }
    std::vector<juce::EventContextType> kinds;
    int open = 0;
};

TEST_F(ToolkitPumps, EveryRunIsInsideAMessageContext) {
    Recorder recorder;
    mm_->setEventContextCallback(&recorder);
    Counting pump(2.0);
    int open_during = -1;
    pump.during = [&] { open_during = recorder.open; };
    pump.triggerEvent();
    dispatch_until([&] { return pump.runs == 1; });
    EXPECT_EQ(open_during, 1);
    EXPECT_EQ(recorder.open, 0);
    ASSERT_FALSE(recorder.kinds.empty());
    EXPECT_EQ(recorder.kinds.front(), juce::EventContextType::message);
    // The second run throws out of the pump: its context still ends, and a
    // request made meanwhile is still served.
    pump.during = [&] {
        if (pump.begins.size() == 2) {
            pump.triggerEvent();
            throw std::runtime_error("handler failed");
        }
    };
    pump.triggerEvent();
    try {
        dispatch_until([&] { return pump.begins.size() == 2; });
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(recorder.open, 0);
    dispatch_until([&] { return pump.begins.size() == 3; });
    EXPECT_EQ(pump.begins.size(), 3u);
    mm_->setEventContextCallback(nullptr);
}

// The queue pump's first run, and only that, sets up the menus and then the
// font panel.
TEST_F(ToolkitPumps, TheQueuePumpSetsUpMenusAndFontsOnItsFirstRunOnly) {
    g_setup_calls.clear();
    qor::app::QueueHandler queue(2.0);
    for (int i = 0; i < 3; ++i) {
        queue.triggerEvent();
        dispatch_for(10);
    }
    dispatch_for(10);
    EXPECT_EQ(g_setup_calls, (std::vector<std::string>{"jmenu_startup", "fontpanel_refresh"}));
}

// The nested loop dispatches in short slices: it notices its end within a
// slice or two, serves timers meanwhile, and stops with the toolkit's loop.
TEST_F(ToolkitPumps, TheNestedLoopEndsWithinASliceOfBeingTold) {
    std::atomic<bool> ended{false};
    clock_type::time_point told{};
    Counting pump(2.0);
    pump.during = [&] {
        told = clock_type::now();
        ended = true;
    };
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pump.triggerEvent();
    });
    EXPECT_TRUE(qor::app::run_nested_loop([&] { return ended.load(); }));
    asker.join();
    EXPECT_LT(ms_since(told), 100.0) << "a slice is 10 ms";
    juce::MessageManager::callAsync([this] { mm_->stopDispatchLoop(); });
    EXPECT_FALSE(qor::app::run_nested_loop([] { return false; }));
}

// Workers ask for runs while the main thread runs the pumps and changes
// their intervals (as "notify" does when the preferences change).
TEST_F(ToolkitPumps, WorkersAskWhileTheMainThreadRunsAndChangesIntervals) {
    Counting a(1.0), b(3.0);
    qor::app::SchedPollHandler poll(2.0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            while (!stop) {
                (i % 2 ? a : b).triggerEvent();
                poll.triggerEvent();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    const auto start = clock_type::now();
    for (int slice = 0; ms_since(start) < 300; ++slice) {
        dispatch_for(5);
        a.setInterval(1.0 + slice % 4);
        b.setInterval(4.0 - slice % 3);
        poll.setInterval(slice % 2 ? 1.0 : 2.0);
    }
    stop = true;
    for (auto &w : workers) w.join();
    EXPECT_GT(a.runs, 10);
    EXPECT_GT(b.runs, 10);
    EXPECT_GT(g_polls.load(), 10);
}

}  // namespace
