// The toolbar controls across threads: a meter double writes its peaks on an
// audio-like thread while the gain slider reads them on its 33 ms timer, and
// the quick-record controller hears its recording time off the main thread
// and tells its clients on the main thread.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "audio_engine_doubles.h"
#include "displaced_class.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/audio_controls.h"
#include "editor/frame/toolbar/quick_record.h"
#include "frame_view_standin.h"
#include "gui_session.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor::frame;
namespace engine = qor::test::engine;

// The initializer runs before main, so the flag is in the environment before the first test
// starts; the last argument makes it replace a value already set.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

engine::recorder *g_owner = nullptr;
// Atomic because listener_notify counts on whichever thread sends the notification.
std::atomic<long> g_mainThreadTimes{0}, g_otherThreadTimes{0};

void listener_notify(engine::recorder *, symbol *, symbol *msg, void *, void *) {
    if (msg != S("qr_time")) return;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        ++g_mainThreadTimes;
    else
        ++g_otherThreadTimes;
}

// The time box of the controller: a double that answers "getvalueof".
long timebox_getvalueof(engine::recorder *x, long *ac, atom **av) {
    *ac = 1;
    *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
    // The test writes the time it wants reported into gain, and the double hands it out as a
    // single float atom.
    atom_setfloat(*av, x->gain);
    return 0;
}

// The classes, the control and the toolbar are made once and shared by the tests. The flag is set
// before the work, so a later call does not repeat it even if an expectation here failed.
void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    qor::test::displace_class("nobox", "toolbarquickrecord_controller");
    EXPECT_TRUE(qor::test::register_own_copy("nobox", "toolbarmeterslider", toolbarmeterslider_initclass));
    EXPECT_TRUE(qor::test::register_own_copy("nobox", "toolbarquickrecord", toolbarquickrecord_initclass));
    for (const char *name : {"mixer_global", "mixer_gaincontrol", "mixer_audiometer", "test_mixerowner"})
        engine::double_class(name);
    class_addmethod(engine::double_class("test_timelistener"), qor::kernel::as_method(listener_notify), "notify",
                    ARG_DIRECT, 0);
    class_addmethod(engine::double_class("test_timebox"), qor::kernel::as_method(timebox_getvalueof), "getvalueof",
                    ARG_DIRECT, 0);
    // The toolbar made below lists this control by the name tt_slider, so the two symbols must
    // agree.
    jcontrol_new(S("tt_slider"), S("Gain"), S("toolbarmeterslider"), nullptr, nullptr, 60, 0, 0, 0, 60, nullptr,
                 nullptr, 0, nullptr, nullptr);
    atom a;
    atom_setsym(&a, S("tt_slider"));
    jtoolbar_new(S("tt.threads"), 1, &a);
    // g_owner is read at each call, so a test can change the owner after this one-time setup;
    // while it is null the hook returns null.
    frame_calls().mixer_owner = [](object *) -> object * { return g_owner ? &g_owner->ob : nullptr; };
}

class ToolbarControlsThreads : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qor::test::shared_gui_session("1600x1000x24").ready()) GTEST_SKIP() << "no display";
        setup_once();
    }
};

TEST_F(ToolbarControlsThreads, PeaksWrittenOnAnAudioThreadReachTheMetersOnTheTimer) {
    // The owner is in place before the view and its frame are built, so a lookup made during
    // construction already finds it.
    g_owner = engine::make("test_mixerowner");
    auto *view = qor::test::frame_view_new(S("tt.threads"), 1, {0, 0, 400, 300});
    auto frame = std::make_unique<PatcherFrameComponent>(&view->ob);
    frame->setSize(500, 400);
    auto *item = dynamic_cast<PatcherToolbarItemComponent *>(frame->bottomToolbar->getItemComponent(0));
    ASSERT_NE(item, nullptr);
    item->setEnabled(true);
    auto *slider = dynamic_cast<ToolbarMeterSliderComponent *>(item->controlComponent.get());
    ASSERT_NE(slider, nullptr);
    auto *meter = reinterpret_cast<engine::recorder *>(
        reinterpret_cast<t_toolbarmeterslider *>(item->controlObject)->meter);
    ASSERT_NE(meter, nullptr);
    slider->setSize(60, 34);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop; ++i) {
            // The first peak alternates, -200.0 for even i and 0.0 for odd, so the values keep
            // changing under the reader; the other two stay fixed.
            engine::set_peaks(meter, {i % 2 ? 0.0 : -200.0, 0.0, -6.0});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_TRUE(slider->isTimerRunning());
    const bool seen = qor::test::gui_session::dispatch_until([&] { return slider->channelCount == 3; }, 3000);
    // Leaves room for about six more ticks of the 33 ms timer (200 / 33) while the writer is still
    // running.
    qor::test::gui_session::dispatch_for(200);
    stop = true;
    // Joined before the frame, the view and the owner are freed, so no write can reach a meter
    // that is gone.
    audio.join();
    EXPECT_TRUE(seen);
    // The second peak is 0.0 in every write, so this level does not depend on which write was read
    // last, as the first channel's would.
    EXPECT_EQ(slider->levels[1], 100);
    frame.reset();
    object_free(view);
    object_free(g_owner);
    g_owner = nullptr;
}

TEST_F(ToolbarControlsThreads, RecordingTimeFromAnotherThreadReachesClientsOnTheMainThread) {
    t_quickrecord_controller *controller = quickrecord_controller(true);
    ASSERT_NE(controller, nullptr);
    engine::recorder *timebox = engine::make("test_timebox");
    engine::recorder *listener = engine::make("test_timelistener");
    object *saved = controller->timebox;
    // The controller's own time box goes back in at the end, before the double is freed, so the
    // controller is not left with a dead pointer.
    controller->timebox = &timebox->ob;
    object_attach_byptr(listener, controller);
    g_mainThreadTimes = g_otherThreadTimes = 0;
    std::thread engineThread([&] {
        for (int i = 1; i <= 20; ++i) {
            // The times run 200, 400 and so on up to 20 * 200 = 4000, each stored before the
            // notification that announces it.
            timebox->gain = i * 200.0;
            object_method(controller, S("notify"), S("nobox"), S("modified"), timebox, nullptr);
        }
    });
    // The main thread serves no events until all 20 notifications are sent, so a client told
    // during the loop would be counted on the other thread.
    engineThread.join();
    qor::test::gui_session::dispatch_until(
        [&] {
            sched_dequeue();
            return g_mainThreadTimes.load() > 0;
        },
        3000);
    // One report is enough: the test does not ask for 20, so several times may be merged into one.
    EXPECT_GT(g_mainThreadTimes.load(), 0);
    EXPECT_EQ(g_otherThreadTimes.load(), 0);
    EXPECT_DOUBLE_EQ(controller->elapsed.load(), 4000.0);
    object_detach_byptr(listener, controller);
    controller->timebox = saved;
    object_free(listener);
    object_free(timebox);
}

}  // namespace
