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
// follow the same peaks on a 33 ms timer, each changed rectangle repainted;
// once more with a tick's changed rectangles repainted together as the
// control does.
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

namespace juce {
// The toolkit's own wait for the next event, the one its message loop runs.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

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

// The window notes every paint that reaches beyond the allowed areas.
struct noting_window : public juce::DocumentWindow {
    noting_window() : juce::DocumentWindow("meters", juce::Colours::black, 0) {}
    void paint(juce::Graphics &g) override {
        const auto clip = g.getClipBounds();
        if (!allowed.isEmpty()) {
            ++paints;
            bool inside = false;
            for (const auto &r : allowed) inside = inside || r.contains(clip);
            if (!inside && ++outside <= 3)
                std::fprintf(stderr, "paint outside the controls: %s\n", clip.toString().toRawUTF8());
        }
        juce::DocumentWindow::paint(g);
    }
    juce::RectangleList<int> allowed;
    long paints = 0, outside = 0;
};

struct plain_meters : public juce::Component, private juce::Timer {
    plain_meters(std::mutex &l, std::vector<double> &p, bool together) : lock(l), peaks(p), coalesce(together) {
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
        juce::Rectangle<int> dirty;
        for (int i = 0; i < 16; ++i) {
            const int level = ToolbarMeterSliderComponent::levelForDecibels(now[static_cast<size_t>(i)]);
            if (level == levels[i]) continue;
            levels[i] = level;
            if (coalesce) {
                dirty = dirty.isEmpty() ? meter(i) : dirty.getUnion(meter(i));
                continue;
            }
            ++repaints;
            area += meter(i).getWidth() * meter(i).getHeight();
            repaint(meter(i));
        }
        if (dirty.isEmpty()) return;
        ++repaints;
        area += dirty.getWidth() * dirty.getHeight();
        repaint(dirty);
    }
    std::mutex &lock;
    std::vector<double> &peaks;
    const bool coalesce;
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
        noting_window window;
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

        // The program's message loop: each pass waits for the next event
        // (the toolkit's loop for a given time instead wakes every
        // millisecond to look, which costs more than what is measured).
        auto loop = [](int ms) {
            const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
            while (juce::Time::getMillisecondCounterHiRes() < end) juce::dispatchNextMessageOnSystemQueue(false);
        };
        auto run = [&](auto &&repaints) {
            const double cpu0 = thread_cpu_ms();
            const long r0 = repaints();
            loop(seconds * 1000);
            return std::pair<double, long>((thread_cpu_ms() - cpu0) / seconds, (repaints() - r0) / seconds);
        };
        // Once the window has been drawn, its paints stay inside the two
        // controls.
        loop(300);
        juce::Component *cpu = frame->bottomToolbar->getItemComponent(1);
        window.allowed.add(window.getLocalArea(slider, slider->getLocalBounds()));
        window.allowed.add(window.getLocalArea(cpu, cpu->getLocalBounds()));
        const auto controls = run([&] { return slider->meterRepaints; });
        window.allowed.clear();
        const long controlArea = slider->meterRepaints ? slider->meterRepaintArea / slider->meterRepaints : 0;
        const int width = slider->getWidth(), height = slider->getHeight();
        // The meter goes with the frame: the thread leaves it first.
        target = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        window.clearContentComponent();
        frame.reset();

        auto plainRun = [&](bool together, long &area) {
            plain_meters plain(plainLock, plainPeaks, together);
            window.setContentNonOwned(&plain, false);
            plain.setSize(width, height);
            const auto figures = run([&] { return plain.repaints; });
            window.clearContentComponent();
            area = plain.repaints ? plain.area / plain.repaints : 0L;
            return figures;
        };
        long eachArea = 0, togetherArea = 0;
        const auto each = plainRun(false, eachArea);
        const auto together = plainRun(true, togetherArea);
        stop = true;
        audio.join();

        std::printf("toolbar_meters_compare: %d s each, 16 channels\n", seconds);
        auto row = [](const char *name, std::pair<double, long> f, long area) {
            std::printf("  %-28s %7.2f ms main-thread CPU per second (%.2f%% of a core), %ld meter repaints/s, "
                        "%ld px per repaint\n",
                        name, f.first, f.first / 10.0, f.second, area);
        };
        row("toolbar controls:", controls, controlArea);
        row("plain slider, each meter:", each, eachArea);
        row("plain slider, together:", together, togetherArea);
        std::printf("  control / plain (each): %.2f, / plain (together): %.2f; slider %dx%d; %ld window paints, %ld "
                    "outside the controls\n",
                    controls.first / each.first, controls.first / together.first, width, height, window.paints,
                    window.outside);
        object_free(view);
        object_free(g_owner);
    }
    return 0;
}
