// The Audio category's previews while the audio engine reports: position
// and end reports arrive on another thread while the main thread switches
// previews and runs the progress qelem; the owner goes once the reports
// have stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio_fixture.h"

using namespace qor::content;
using namespace qor::test::audio;

namespace {

TEST_F(audio_test, ReportsFromTheEngineThreadWhileTheMainThreadSwitches) {
    t_view *view = view_new();
    (void)owner();
    object *number = state().position_box;
    object *relay = state().end_relay;
    ASSERT_NE(number, nullptr);
    ASSERT_NE(relay, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> reports{0};
    std::thread engine([&] {
        double ms = 0;
        while (!stop.load()) {
            valuebox_change(number, {ms += 1});
            if (++reports % 7 == 0) object_method(relay, gensym("bang"));
            std::this_thread::yield();
        }
    });
    using resume_fn = void (*)(object *, symbol *, object *, long);
    auto resume = reinterpret_cast<resume_fn>(zgetfn(owner(), gensym("resume")));
    const char *files[] = {"mono.wav", "stereo.wav", "multi.wav"};
    for (int i = 0; i < 300 || reports.load() < 100; ++i) {
        resume(owner(), gensym(files[i % 3]), &view->ob, i);
        sched_dequeue();
        sysqelem_dequeue();
        if (i > 100000) break;
    }
    stop = true;
    engine.join();
    sched_dequeue();
    sysqelem_dequeue();
    EXPECT_GE(view->progress_calls.load(), 1);
    object_free(owner_);
    owner_ = nullptr;
    object_free(&view->ob);
}

}  // namespace
