// The play circle's run while its clock ticks on another thread: the ticks
// count and arm the box's qelem there while the main thread starts and stops
// the run, draws the progress and at last frees the box with its clock set;
// and the same with the box's own clock firing on the scheduler's timer
// thread (overdrive on).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "contained_view_standin.h"
#include "content/browser/play_circle.h"
#include "displaced_class.h"
#include "gui_session.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::content;

qor::test::gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }

TEST(PlayCircleThreads, TicksElsewhereWhileTheMainThreadStartsStopsAndFrees) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(qor::test::register_own_copy("box", "playcircle", playcircle_initclass));
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    for (int round = 0; round < 5; ++round) {
        object *box = newobject_sprintf(patcher, "@qorclass playcircle @patching_rect 0 0 44 44");
        ASSERT_NE(box, nullptr);
        auto view = std::make_unique<qor::test::contained_view>(juce::Rectangle<int>{80, 80, 44, 44});
        object_method(box, gensym("newpatcherview"), view->ob());
        std::atomic<bool> stop{false};
        std::atomic<long> ticks{0};
        std::thread clock([&] {
            while (!stop.load()) {
                playcircle_tick(box);
                ++ticks;
                std::this_thread::yield();
            }
        });
        for (int i = 0; i < 2000 || ticks.load() < 500; ++i) {
            object_method(box, gensym("int"), static_cast<long>(i % 3 != 0));
            sysqelem_dequeue();
            if (PlayCircleComponent *c = playcircle_component(box)) (void)c->createComponentSnapshot({0, 0, 8, 8});
            if (i > 200000) break;
        }
        stop = true;
        clock.join();
        const double progress = playcircle_progress(box);
        EXPECT_GE(progress, 0.0);
        EXPECT_LE(progress, 1.0);
        // Freed running, with the clock set and a qelem pending.
        object_method(box, gensym("int"), 1L);
        playcircle_tick(box);
        object_free(box);
        sysqelem_dequeue();
        sched_dequeue();
    }
    object_free(patcher);
}

TEST(PlayCircleThreads, ItsClockOnTheTimerThreadWhileTheMainThreadSendsIntAndFreesIt) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(qor::test::register_own_copy("box", "playcircle", playcircle_initclass));
    auto *takeover = static_cast<t_sched_takeover *>(gensym("__takeover")->binding);
    ASSERT_NE(takeover, nullptr);
    std::atomic_ref<char> overdrive(*takeover->overdrive);
    overdrive.store(1);
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    for (int round = 0; round < 3; ++round) {
        object *box = newobject_sprintf(patcher, "@qorclass playcircle @patching_rect 0 0 44 44");
        ASSERT_NE(box, nullptr);
        auto view = std::make_unique<qor::test::contained_view>(juce::Rectangle<int>{80, 80, 44, 44});
        object_method(box, gensym("newpatcherview"), view->ob());
        object_method(box, gensym("int"), 1L);
        // Stopped once after two or so ticks and started again.
        const auto start = std::chrono::steady_clock::now();
        int stage = 0;
        for (;;) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  start)
                                .count();
            if (ms > 450) break;
            if (stage == 0 && ms > 250) object_method(box, gensym("int"), static_cast<long>(stage++));
            if (stage == 1 && ms > 270) object_method(box, gensym("int"), static_cast<long>(stage++));
            sysqelem_dequeue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GT(playcircle_progress(box), 0.0);
        object_method(box, gensym("int"), 1L);
        // Freed with the clock set; the timer thread may be about to fire it.
        if (round == 1) std::this_thread::sleep_for(std::chrono::milliseconds(99));
        object_free(box);
        sysqelem_dequeue();
    }
    overdrive.store(0);
    object_free(patcher);
}

}  // namespace
