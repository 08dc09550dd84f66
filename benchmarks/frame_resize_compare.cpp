// The patcher window frame on an Xvfb of the program's own: a 1280 x 1024
// window holding a canvas stand-in and four toolbars of 15 items with SVG
// icons, beside a plain toolkit window holding the same canvas and a toolkit
// toolbar of 15 plain buttons (the program's own copy of the frame, the one
// the frame tests build, so only with the tests).
//
//     frame_resize_compare [steps]
//
// Figures, median and worst of each (milliseconds):
// - one interactive resize step: the window's new bounds, the layout and the
//   repaint of the whole window, painted at once (200 steps by default);
// - a full repaint of the unchanged window, and how many icons it recoloured
//   (it should recolour none: the recoloured copies are kept until the
//   colours change);
// - one frame of a toolbar's slide (its new place and the repaint it asks
//   for), over the 16 frames of a slide.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "frame_bench_start.h"
#include "frame_view_standin.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_menus.h"

#undef KeyPress
#undef KeyRelease

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

using namespace qor::editor::frame;

double now_ms() { return juce::Time::getMillisecondCounterHiRes(); }

struct figures {
    double median = 0, worst = 0;
};

figures of(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// What the canvas shows in both windows: a background and 120 boxes with
// text, the way a patcher of middling size looks.
struct canvas_paint : juce::Component {
    canvas_paint() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override {
        g.fillAll(juce::Colour(0xffe6e6e3));
        g.setFont(12.0f);
        for (int i = 0; i < 120; ++i) {
            const juce::Rectangle<int> r(20 + (i % 10) * 120, 20 + (i / 10) * 70, 100, 22);
            g.setColour(juce::Colour(0xff333333));
            g.fillRect(r);
            g.setColour(juce::Colours::white);
            g.drawText("box " + juce::String(i), r.reduced(4, 0), juce::Justification::centredLeft, false);
        }
    }
};

// The plain window's toolbar: 15 buttons drawn as rectangles.
struct plain_factory : juce::ToolbarItemFactory {
    void getAllToolbarItemIds(juce::Array<int> &ids) override {
        for (int i = 1; i <= 15; ++i) ids.add(i);
    }
    void getDefaultItemSet(juce::Array<int> &ids) override { getAllToolbarItemIds(ids); }
    juce::ToolbarItemComponent *createItem(int id) override {
        auto normal = std::make_unique<juce::DrawableRectangle>();
        normal->setRectangle(juce::Parallelogram<float>({0, 0, 16, 16}));
        normal->setFill(juce::Colours::darkgrey);
        auto on = std::make_unique<juce::DrawableRectangle>();
        on->setRectangle(juce::Parallelogram<float>({0, 0, 16, 16}));
        on->setFill(juce::Colours::black);
        return new juce::ToolbarButton(id, "button " + juce::String(id), std::move(normal), std::move(on));
    }
};

struct plain_content : juce::Component {
    plain_content() {
        toolbar.addDefaultItems(factory);
        toolbar.setStyle(juce::Toolbar::iconsOnly);
        addAndMakeVisible(canvas);
        addAndMakeVisible(toolbar);
    }
    void resized() override {
        toolbar.setBounds(getLocalBounds().removeFromBottom(34));
        canvas.setBounds(getLocalBounds().withTrimmedBottom(34));
    }
    canvas_paint canvas;
    plain_factory factory;
    juce::Toolbar toolbar;
};

// One change and the painting it asks for, rasterised at once into an image
// of the window's size (the software renderer that paints the window; the
// copy to the display is left out, being the same for both); milliseconds.
double painted(juce::Component &window, const std::function<void()> &change, juce::Rectangle<int> area = {}) {
    static juce::Image image(juce::Image::ARGB, 1600, 1200, true);
    const double t0 = now_ms();
    change();
    juce::Graphics g(image);
    g.reduceClipRegion(area.isEmpty() ? window.getLocalBounds() : area);
    window.paintEntireComponent(g, true);
    return now_ms() - t0;
}

struct run_figures {
    figures resize, repaint, slide;
};

// One window under test: the window, what repaints, the toolbar that slides.
struct subject {
    juce::DocumentWindow &window;
    juce::Component &content;
    juce::Component &toolbar;
    std::vector<double> resize, repaint, slide;
    run_figures result() const { return {of(resize), of(repaint), of(slide)}; }
};

// The two windows take turns step by step, so that the machine's load falls
// on both alike. The width goes back and forth by 8 pixels a step, as a
// drag of the edge does; the toolbar slides in 16 frames off the bottom edge
// and back.
void measure(subject &a, subject &b, int steps) {
    for (subject *s : {&a, &b}) painted(s->window, [] {});
    const juce::Rectangle<int> start = a.window.getBounds();
    for (int i = 0; i < steps; ++i) {
        const int w = start.getWidth() - 8 * (1 + (i % 10));
        for (subject *s : {&a, &b})
            s->resize.push_back(painted(s->window, [&] { s->window.setBounds(start.withWidth(w)); }));
    }
    for (subject *s : {&a, &b}) {
        s->window.setBounds(start);
        painted(s->window, [] {});
    }
    for (int i = 0; i < 50; ++i)
        for (subject *s : {&a, &b}) s->repaint.push_back(painted(s->window, [&] { s->content.repaint(); }));
    for (int i = 1; i <= 16; ++i)
        for (subject *s : {&a, &b}) {
            juce::Component &toolbar = s->toolbar;
            static std::map<juce::Component *, juce::Rectangle<int>> shown;
            if (!shown.count(&toolbar)) shown[&toolbar] = toolbar.getBounds();
            const juce::Rectangle<int> home = shown[&toolbar];
            const int y = home.getY() + home.getHeight() * (i <= 8 ? i : 16 - i) / 8;
            const juce::Rectangle<int> before = s->window.getLocalArea(toolbar.getParentComponent(), toolbar.getBounds());
            const juce::Rectangle<int> after = s->window.getLocalArea(toolbar.getParentComponent(), home.withY(y));
            s->slide.push_back(painted(s->window, [&] { toolbar.setBounds(home.withY(y)); }, before.getUnion(after)));
        }
}

void print(const char *what, const run_figures &f) {
    std::printf("  %-24s resize step %6.2f ms (worst %6.2f)   repaint %6.2f ms (worst %6.2f)   slide frame %6.2f ms "
                "(worst %6.2f)\n",
                what, f.resize.median, f.resize.worst, f.repaint.median, f.repaint.worst, f.slide.median,
                f.slide.worst);
}

}  // namespace

int main(int argc, char **argv) {
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    qor::bench::frame_bench_start start("frame_resize_compare", "1600x1200x24");
    if (!start.ready()) return 2;
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        // Four toolbars of 15 commands with the shipped icons.
        const char *icons[] = {"undo",   "redo",      "cut",         "copy",       "paste",
                               "duplicate", "selectall", "find",     "grid",       "clue",
                               "inspector", "onlyerrors", "timestamps", "searchrow", "clearconsole"};
        atom items[15];
        for (int i = 0; i < 15; ++i) {
            const std::string name = std::string("bm_") + icons[i];
            jcommand_new(gensym(name.c_str()), gensym(icons[i]), gensym("owner"), nullptr, nullptr, nullptr, nullptr,
                         nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            atom_setsym(items + i, gensym(name.c_str()));
        }
        for (const char *id : {"bm_frame_b", "bm_frame_t", "bm_frame_l", "bm_frame_r"}) jtoolbar_new(gensym(id), 15, items);
        jtoolbargroup_new(gensym("bm.frame"), gensym("bm_frame_b"), gensym("bm_frame_t"), gensym("bm_frame_l"),
                          gensym("bm_frame_r"));

        auto *view = qor::test::frame_view_new(gensym("bm.frame"), 1, {0, 0, 1280 - 68, 1024 - 68});
        auto *paint = new canvas_paint();
        paint->setBounds(0, 0, 1600, 1200);
        view->canvas->addAndMakeVisible(paint);
        auto frame = std::make_unique<PatcherFrameComponent>(&view->ob);
        // The icons from the source tree's resources.
        long items_with_icons = 0;
        const juce::File resources(QOR_BENCH_RESOURCES);
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < frame->toolbar(p)->getNumItems(); ++i)
                if (auto *item = dynamic_cast<PatcherToolbarItemComponent *>(frame->toolbar(p)->getItemComponent(i))) {
                    item->icon = juce::Drawable::createFromSVGFile(
                        resources.getChildFile(juce::String("tb_") + icons[i % 15] + ".svg"));
                    item->setEnabled(true);
                    items_with_icons += item->icon ? 1 : 0;
                }

        juce::DocumentWindow window("frame", juce::Colours::white, 0, true);
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        window.setContentNonOwned(frame.get(), true);
        window.setBounds(40, 40, 1280, 1024);
        window.setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        painted(window, [&] { frame->repaint(); });
        juce::DocumentWindow plainWindow("plain", juce::Colours::white, 0, true);
        plainWindow.setUsingNativeTitleBar(false);
        plainWindow.setTitleBarHeight(0);
        plain_content plain;
        plainWindow.setContentNonOwned(&plain, false);
        plainWindow.setBounds(40, 40, 1280, 1024);
        plainWindow.setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

        const long recoloured0 = PatcherToolbarItemComponent::recolourings();
        subject frameSide{window, *frame, *frame->bottomToolbar, {}, {}, {}};
        subject plainSide{plainWindow, plain, plain.toolbar, {}, {}, {}};
        measure(frameSide, plainSide, steps);
        // The repaints of unchanged colours; the resize steps repaint too.
        const long recoloured = PatcherToolbarItemComponent::recolourings() - recoloured0;
        const run_figures ours = frameSide.result(), theirs = plainSide.result();
        plainWindow.clearContentComponent();
        window.clearContentComponent();

        std::printf("frame_resize_compare: 1280 x 1024, %d resize steps, %ld items with icons on four toolbars\n", steps,
                    items_with_icons);
        print("patcher frame", ours);
        print("plain window + toolbar", theirs);
        std::printf("  ratios: resize %.2f, repaint %.2f (goal 1.5 or less); icons recoloured by the repaints: %ld "
                    "(goal 0)\n",
                    theirs.resize.median > 0 ? ours.resize.median / theirs.resize.median : 0.0,
                    theirs.repaint.median > 0 ? ours.repaint.median / theirs.repaint.median : 0.0, recoloured);
        if (items_with_icons == 0) {
            std::fprintf(stderr, "frame_resize_compare: no icons were found\n");
            status = 1;
        }
        frame.reset();
        object_free(view);
    }
    return status;
}
