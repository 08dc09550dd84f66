// The scheduler's stop check asks CmdPeriodDown at every run of its queue
// pump. Measured on an Xvfb of the program's own, in the same run:
//  1. CmdPeriodDown with no key held, the program not in front (the answer
//     the stop check gets almost always);
//  2. the key-state test it makes when the program is in front (Control and
//     period from the key state the layer's connection keeps);
//  3. one XQueryKeymap round trip on the same connection (the yardstick:
//     what asking the server at every check would cost).
// Then Control-period held through xdotool while another program has the
// focus: the answer must stay 0.
// Usage: stop_check_compare [iterations, default 200000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11_desktop.h"
#include "virtual_display.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Nanoseconds per call, the middle of five rounds.
template <typename F>
double per_call_ns(long n, F &&fn) {
    std::vector<double> rounds;
    volatile long sink = 0;
    for (int r = 0; r < 5; ++r) {
        const auto start = clock_type::now();
        for (long i = 0; i < n; ++i) sink = sink + fn();
        rounds.push_back(std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / n);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

}  // namespace

int main(int argc, char **argv) {
    const long n = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 200000;
    qor::test::virtual_display display;
    if (display.name().empty()) {
        std::fprintf(stderr, "stop_check_compare: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    if (!qor::platform::x11::available()) {
        std::fprintf(stderr, "stop_check_compare: no connection\n");
        return 1;
    }
    using qor::platform::x11::key;
    const double check = per_call_ns(n, [] { return CmdPeriodDown(); });
    const double in_front = per_call_ns(n, [] {
        return qor::platform::x11::key_held(key::control) && qor::platform::x11::key_held(key::period);
    });
    const double round_trip = per_call_ns(std::max(1000L, n / 100), [] {
        return qor::platform::x11::query_keymap_round_trip() ? 1L : 0L;
    });
    std::printf("CmdPeriodDown, no key held:           %8.1f ns\n", check);
    std::printf("key-state test of the chord (in front): %6.1f ns\n", in_front);
    std::printf("XQueryKeymap round trip:              %8.1f ns  (%.0f times the check in front)\n", round_trip,
                round_trip / std::max(in_front, 0.1));
    std::system("xdotool keydown ctrl+period >/dev/null 2>&1");
    // Wait until the layer has seen the chord.
    const auto until = clock_type::now() + std::chrono::seconds(3);
    while (!(CtrlKeyDown() && IsKeyDown(47)) && clock_type::now() < until) {
    }
    std::printf("chord held in another program: held %d, CmdPeriodDown %d\n", CtrlKeyDown() && IsKeyDown(47),
                CmdPeriodDown());
    std::system("xdotool keyup ctrl+period >/dev/null 2>&1");
    return 0;
}
