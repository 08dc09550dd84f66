// The start of the benchmarks that paint views of their own into images: a
// virtual display of the given size, logging off, the kernel started as the
// editor and the toolkit set up (taken down before the display goes).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

namespace qor::bench {

class view_bench_start {
public:
    explicit view_bench_start(const char *screen = "1280x1024x24") : display_(screen) {
        if (display_.name().empty()) {
            std::fprintf(stderr, "no virtual display\n");
            return;
        }
        setenv("DISPLAY", display_.name().c_str(), 1);
        setenv("QOR_LOGGING", "disabled", 0);
        qor_early_startup(QOR_TARGET_EDITOR);
        qor_startup();
        toolkit_.emplace();
    }
    ~view_bench_start() { toolkit_.reset(); }
    view_bench_start(const view_bench_start &) = delete;
    view_bench_start &operator=(const view_bench_start &) = delete;
    bool ready() const { return toolkit_.has_value(); }

private:
    qor::test::virtual_display display_;
    std::optional<juce::ScopedJuceInitialiser_GUI> toolkit_;
};

}  // namespace qor::bench
