// The key and button state asked from two threads at once (the scheduler's
// stop check runs on its threads) while keys are pressed and released on the
// test's own display and the layer's watcher takes the server's events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11_desktop.h"
#include "virtual_display.h"

namespace {

// The server goes away at the end, with the layer's watcher still reading
// it: the layer then answers as without a server and the program goes on.
TEST(DesktopThreads, KeyQueriesFromTwoThreads) {
    auto display = std::make_unique<qor::test::virtual_display>();
    if (display->name().empty()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", display->name().c_str(), 1);
    std::atomic<bool> stop{false};
    std::atomic<long> asked{0}, bad{0};
    auto ask = [&] {
        while (!stop.load()) {
            for (short v : {ShiftKeyDown(), CtrlKeyDown(), CmdPeriodDown(), IsKeyDown(56), AlphaLockDown(),
                            IsLeftMouseButtonDown()})
                if (v != 0 && v != 1) ++bad;
            int x = 0, y = 0;
            qor::platform::x11::pointer_position(x, y);
            qor::platform::x11::query_keymap_round_trip();
            ++asked;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back(ask);
    const std::string xdotool = "xdotool keydown shift keyup shift mousemove 10 10 keydown ctrl keyup ctrl >/dev/null 2>&1";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::system(xdotool.c_str()), 0);
    stop = true;
    for (auto &t : threads) t.join();
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(ShiftKeyDown() + CtrlKeyDown(), 0);
    EXPECT_TRUE(qor::platform::x11::query_keymap_round_trip());

    display.reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (qor::platform::x11::query_keymap_round_trip() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(qor::platform::x11::query_keymap_round_trip());
    EXPECT_EQ(ShiftKeyDown() + CmdPeriodDown() + IsLeftMouseButtonDown(), 0);
}

}  // namespace
