// The screen the sweeps typed with the real keys run on: the test's own
// Xvfb with a window manager on it, started once for a suite and waited
// for, and the reason a sweep cannot run when something it needs is missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor_display.h"
#include "test_support.h"
#include "typed_edits.h"
// The X headers last: their macros would rename the library's words.
#include "window_manager.h"

namespace qor::test::typed_edits {

// Null without an Xvfb; the caller deletes it at the end of its suite.
inline window_manager *start_window_manager() {
    if (editor_display().name().empty()) return nullptr;
    auto *wm = new window_manager;
    wm->wait_running(editor_display().name(), serve);
    return wm;
}

// Why a sweep cannot run here, or null when it can.
inline const char *missing_tools() {
    if (editor_display().name().empty()) return "no Xvfb";
    if (run("command -v xdotool >/dev/null 2>&1") != 0) return "no xdotool";
    return nullptr;
}

// A suite of such a sweep: the window manager for its run, and each test
// skipped when something it needs is missing.
class typed_edit_suite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { wm_ = start_window_manager(); }
    static void TearDownTestSuite() {
        delete wm_;
        wm_ = nullptr;
    }
    void SetUp() override {
        if (const char *why = missing_tools()) GTEST_SKIP() << why;
    }

private:
    static inline window_manager *wm_ = nullptr;
};

// A cell's text typed at a place on the screen: a double click opens its
// editor, its text is replaced by the one typed and the key given ends it;
// the program is served for settle milliseconds after.
inline void type_at(long sx, long sy, const typed &t, int settle) {
    xdotool("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click --repeat 2 1");
    // The editor opens before a key is typed, under the sanitizers on a
    // loaded machine too.
    serve(qor::test::under_sanitizer() ? 450 : 150);
    xdotool("key ctrl+a BackSpace");
    if (!t.text.empty()) type_text(t.text);
    xdotool(std::string("key ") + t.end);
    serve(settle);
}

}  // namespace qor::test::typed_edits
