// The start of the window-frame benchmarks: a folder of their own as home
// (removed at the end), logging off, a virtual display of the given size,
// and the kernel started as the editor with the application object.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

namespace qor::bench {

class frame_bench_start {
public:
    frame_bench_start(const char *name, const char *screen) {
        std::string pattern = std::string("/tmp/qor-") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "home");
        setenv("HOME", (folder_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder_ / "home/.local/share").c_str(), 1);
        setenv("QOR_LOGGING", "disabled", 0);
        display_ = std::make_unique<qor::test::virtual_display>(screen);
        if (display_->name().empty()) {
            std::fprintf(stderr, "%s: Xvfb could not be started\n", name);
            return;
        }
        setenv("DISPLAY", display_->name().c_str(), 1);
        qor_early_startup(QOR_TARGET_EDITOR);
        qor_startup();
        qorapplication_init();
        ready_ = true;
    }
    ~frame_bench_start() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    frame_bench_start(const frame_bench_start &) = delete;
    frame_bench_start &operator=(const frame_bench_start &) = delete;

    // Whether the display is up and the kernel started.
    bool ready() const { return ready_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<qor::test::virtual_display> display_;
    bool ready_ = false;
};

}  // namespace qor::bench
