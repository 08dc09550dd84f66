// What the editor benchmarks share: their command line (the number of
// rounds and "--cpu N"), their start as the editor on a display of their own
// with the toolkit, the megabyte of script they open and the window that
// shows what they time. Included after gui_session.h.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "child_process.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace qor::bench {

// About a megabyte of script: functions with loops, calls, strings, numbers
// and comments, each named apart.
inline juce::String javascript_text() {
    std::string out;
    out.reserve(1100000);
    for (int i = 0; out.size() < 1000000; ++i) {
        const std::string n = std::to_string(i);
        out += "// Sums the weighted values of block " + n + "\n"
               "function block_" + n + "(values, weight) {\n"
               "\tlet total = 0x1F + " + n + ".5e-3;\n"
               "\tfor (let k = 0; k < values.length; k++) {\n"
               "\t\tif (values[k] !== null && weight >= 2) { total += values[k] * weight; }\n"
               "\t\telse { post(\"skipped \" + k, 'block " + n + "'); }\n"
               "\t}\n"
               "\treturn total / 1_000.25;\n"
               "}\n\n";
    }
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

// The rounds (the one number on the command line, at least 1) and the
// processor asked for with "--cpu N" (-1: none).
struct bench_options {
    int rounds;
    int cpu = -1;
};
inline bench_options parse_options(int argc, char **argv, int rounds) {
    bench_options o{rounds};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc)
            o.cpu = std::atoi(argv[++i]);
        else
            o.rounds = std::max(1, std::atoi(argv[i]));
    }
    return o;
}

// Pinned to its processor, started as the editor without logging, with a
// display of its own (with the window manager's atoms) and the toolkit;
// false when the display could not be had.
inline bool start_editor_on_display(const bench_options &o, std::optional<qor::test::gui_session> &toolkit) {
    run_on_cpu(chosen_cpu(o.cpu));
    setenv("QOR_LOGGING", "disabled", 0);
    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    toolkit.emplace("1600x1200x24");
    return toolkit->ready();
}

// A window showing the components under test: its repaints are painted
// before a timing starts and counted in the timing.
class bench_window : public juce::DocumentWindow {
public:
    bench_window(juce::Component &content, int width, int height)
        : juce::DocumentWindow("bench", juce::Colours::white, juce::DocumentWindow::allButtons, true) {
        setUsingNativeTitleBar(true);
        setContentNonOwned(&content, false);
        setBounds(0, 0, width, height);
        setVisible(true);
        settle();
    }
    ~bench_window() override { clearContentComponent(); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            if (auto *peer = getPeer()) peer->performAnyPendingRepaintsNow();
        }
    }
    double timed(const std::function<void()> &step) {
        const double t0 = clock_ms(CLOCK_MONOTONIC);
        step();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
        if (auto *peer = getPeer()) peer->performAnyPendingRepaintsNow();
        return clock_ms(CLOCK_MONOTONIC) - t0;
    }
    void closeButtonPressed() override {}
};

}  // namespace qor::bench
