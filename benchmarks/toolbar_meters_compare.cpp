// The gain slider with 16 level meters and the CPU meter of a patcher
// toolbar, updating for a while on an Xvfb of the program's own, beside a
// plain toolkit slider with 16 rectangles repainted the same way; with the
// program's own copy of the window frame and its controls (the copies the
// frame tests build, so only with the tests).
//
// A thread writes 16 channels of changing peaks into a meter double every
// 5 ms (an audio thread's pace); the slider reads them on its 33 ms timer and
// repaints the meters whose level changed; the CPU meter repaints once a
// second. The plain version: a `juce::Slider` and 16 rectangles whose levels
// follow the same peaks on a 33 ms timer, each changed rectangle repainted.
//
//     toolbar_meters_compare [seconds]
//
// Figures: main-thread CPU time per second (getrusage of the thread), the
// meter repaints per second, and the area each repaint asks for (pixels),
// which lies inside the control by construction of the rectangles.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_engine_doubles.h"
#include "displaced_class.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/audio_controls.h"
#include "frame_bench_start.h"
#include "frame_view_standin.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

namespace fs = std::filesystem;
namespace engine = qor::test::engine;
using namespace qor::editor::frame;

double thread_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

engine::recorder *g_owner = nullptr;

// The peaks of the moment: a slow sweep per channel.
std::vector<double> peaks_at(int step) {
    std::vector<double> p(16);
    for (int i = 0; i < 16; ++i) p[i] = -40.0 + 40.0 * (0.5 + 0.5 * std::sin(step * 0.05 + i * 0.4));
    return p;
}

struct plain_meters : public juce::Component, private juce::Timer {
    explicit plain_meters(std::mutex &l, std::vector<double> &p) : lock(l), peaks(p) {
        slider.setSliderStyle(juce::Slider::LinearVertical);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        addAndMakeVisible(slider);
        startTimer(33);
    }
    juce::Rectangle<int> meter(int i) const { return {8 + i * 7, 0, 4, getHeight() / 4 * 4}; }
    void resized() override { slider.setBounds(getLocalBounds().withTrimmedLeft(8 + 16 * 7)); }
    void paint(juce::Graphics &g) override {
        for (int i = 0; i < 16; ++i) {
            auto r = meter(i);
            g.setColour(juce::Colours::grey);
            g.fillRect(r);
            g.setColour(juce::Colours::green);
            g.fillRect(r.withTrimmedTop(r.getHeight() - levels[i] * r.getHeight() / 127));
        }
    }
    void timerCallback() override {
        std::vector<double> now;
        {
            std::lock_guard<std::mutex> hold(lock);
            now = peaks;
        }
        for (int i = 0; i < 16; ++i) {
            const int level = ToolbarMeterSliderComponent::levelForDecibels(now[static_cast<size_t>(i)]);
            if (level == levels[i]) continue;
            levels[i] = level;
            ++repaints;
            area += meter(i).getWidth() * meter(i).getHeight();
            repaint(meter(i));
        }
    }
    std::mutex &lock;
    std::vector<double> &peaks;
    juce::Slider slider;
    int levels[16] = {};
    long repaints = 0, area = 0;
};

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    qor::bench::frame_bench_start start("toolbar_meters_compare", "1600x600x24");
    if (!start.ready()) return 2;
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        if (!qor::test::register_own_copy("nobox", "toolbarmeterslider", toolbarmeterslider_initclass) ||
            !qor::test::register_own_copy("nobox", "toolbarcpumeter", toolbarcpumeter_initclass))
            return 1;
        for (const char *name : {"mixer_global", "mixer_gaincontrol", "mixer_audiometer", "test_mixerowner"})
            engine::double_class(name);
        jcontrol_new(gensym("bm_slider"), gensym("Gain"), gensym("toolbarmeterslider"), nullptr, nullptr, 140, 0, 0,
                     0, 140, nullptr, nullptr, 0, nullptr, nullptr);
        jcontrol_new(gensym("bm_cpu"), gensym("CPU"), gensym("toolbarcpumeter"), nullptr, nullptr, 40, 0, 0, 0, 40,
                     nullptr, nullptr, 0, nullptr, nullptr);
        atom items[2];
        atom_setsym(items, gensym("bm_slider"));
        atom_setsym(items + 1, gensym("bm_cpu"));
        jtoolbar_new(gensym("bm.bar"), 2, items);
        g_owner = engine::make("test_mixerowner");
        g_owner->started = 1;
        frame_calls().mixer_owner = [](object *) -> object * { return &g_owner->ob; };

        auto *view = qor::test::frame_view_new(gensym("bm.bar"), 1, {0, 0, 600, 200});
        auto frame = std::make_unique<PatcherFrameComponent>(&view->ob);
        juce::DocumentWindow window("meters", juce::Colours::black, 0);
        window.setContentNonOwned(frame.get(), true);
        window.setSize(700, 300);
        window.setVisible(true);
        auto *item = dynamic_cast<PatcherToolbarItemComponent *>(frame->bottomToolbar->getItemComponent(0));
        if (!item) return 1;
        item->setEnabled(true);
        frame->bottomToolbar->getItemComponent(1)->setEnabled(true);
        auto *slider = dynamic_cast<ToolbarMeterSliderComponent *>(item->controlComponent.get());
        auto *meter = reinterpret_cast<engine::recorder *>(
            reinterpret_cast<t_toolbarmeterslider *>(item->controlObject)->meter);
        if (!slider || !meter) return 1;

        std::atomic<bool> stop{false};
        std::atomic<engine::recorder *> target{meter};
        std::mutex plainLock;
        std::vector<double> plainPeaks(16, -200.0);
        std::thread audio([&] {
            for (int step = 0; !stop; ++step) {
                auto p = peaks_at(step);
                if (engine::recorder *m = target.load()) engine::set_peaks(m, p);
                {
                    std::lock_guard<std::mutex> hold(plainLock);
                    plainPeaks = p;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });

        auto run = [&](auto &&repaints) {
            const double cpu0 = thread_cpu_ms();
            const long r0 = repaints();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(seconds * 1000);
            return std::pair<double, long>((thread_cpu_ms() - cpu0) / seconds, (repaints() - r0) / seconds);
        };
        const auto controls = run([&] { return slider->meterRepaints; });
        const auto meterArea = slider->getMeterBounds(0).getWidth() * slider->getMeterBounds(0).getHeight();
        const int width = slider->getWidth(), height = slider->getHeight();
        // The meter goes with the frame: the thread leaves it first.
        target = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        window.clearContentComponent();
        frame.reset();

        plain_meters plain(plainLock, plainPeaks);
        window.setContentNonOwned(&plain, false);
        plain.setSize(width, height);
        const auto plainRun = run([&] { return plain.repaints; });
        window.clearContentComponent();
        stop = true;
        audio.join();

        std::printf("toolbar_meters_compare: %d s each, 16 channels\n", seconds);
        std::printf("  toolbar controls: %.2f ms main-thread CPU per second (%.2f%% of a core), %ld meter repaints/s, "
                    "%ld px per repaint\n",
                    controls.first, controls.first / 10.0, controls.second, static_cast<long>(meterArea));
        std::printf("  plain slider:     %.2f ms main-thread CPU per second (%.2f%% of a core), %ld meter repaints/s, "
                    "%ld px per repaint\n",
                    plainRun.first, plainRun.first / 10.0, plainRun.second,
                    plain.repaints ? plain.area / plain.repaints : 0L);
        object_free(view);
        object_free(g_owner);
    }
    return 0;
}
