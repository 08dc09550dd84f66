// A patcher canvas frame through the drawing API, side by side with the same
// frame drawn by the toolkit directly: 2,000 boxes of 100 x 22 on a
// 1600 x 1200 ARGB surface, each a rounded rectangle (oval 8) filled (every
// fourth with a gradient) and outlined 1 wide with a 12-point label of 6-14
// characters, and 1,500 cords (cubic curves stroked 2 wide). The two frames
// are drawn alternately and must be pixel-identical. Reports the median of
// 30 frames each with the labels laid out once and laid out every frame,
// and the first frame of a fresh process (a child of this program).
//
// The toolkit's side is the program's own copy of the toolkit (the library's
// is hidden in it).
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_jfont.h"
#include "qor/qor_jpaths.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1200, kBoxes = 2000, kCords = 1500, kFrames = 30;
constexpr float kBoxW = 100, kBoxH = 22, kOval = 8, kPoints = 12;

struct box {
    float x, y;
    std::string label;
    bool gradient;
};
struct cord {
    float x0, y0, x1, y1;
};

// Byte-exact colours, so both sides fill with the same pixels.
struct rgb {
    int r, g, b;
    // The casts pick the constructor that takes 8-bit channels, which makes the colour fully
    // opaque.
    juce::Colour colour() const { return juce::Colour(static_cast<juce::uint8>(r), static_cast<juce::uint8>(g), static_cast<juce::uint8>(b)); }
};
const rgb kBoxFill{230, 230, 230}, kGradTop{250, 250, 250}, kGradBottom{200, 200, 210}, kOutline{90, 90, 90},
    kText{20, 20, 20}, kCord{40, 40, 160}, kPaper{255, 255, 255};

// Both sides draw from one scene and keep their prepared labels and gradients in vectors indexed
// like boxes, so its order and size must not change once a side is built.
struct scene {
    std::vector<box> boxes;
    std::vector<cord> cords;
};

// The fixed seed gives the parent, its children and both sides the same scene. Adding, removing or
// reordering a call to next changes everything generated after it.
scene make_scene() {
    scene s;
    uint32_t state = 12345;
    // The unsigned arithmetic wraps at 32 bits by design. The shift drops the low 8 bits, which
    // repeat soonest in such a generator, and the remainder gives 0 to n - 1.
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    const char *letters = "abcdefghijklmnopqrstuvwxyz~.0123456789 ";
    for (int i = 0; i < kBoxes; i++) {
        box b;
        // The range is 0 to 1499, so the right edge of a box reaches 1599 at most and stays on the
        // surface. The 100 here and the 22 below have to follow kBoxW and kBoxH.
        b.x = static_cast<float>(next(kWidth - 100));
        b.y = static_cast<float>(next(kHeight - 22));
        const int n = 6 + static_cast<int>(next(9));
        for (int k = 0; k < n; k++) b.label += letters[next(38)];
        b.gradient = i % 4 == 0;
        s.boxes.push_back(b);
    }
    for (int i = 0; i < kCords; i++) {
        // Holding references is fine because boxes no longer grows. Both may name the same box,
        // and its cord then runs from its own bottom edge to its top.
        const box &a = s.boxes[next(kBoxes)], &b = s.boxes[next(kBoxes)];
        s.cords.push_back({a.x + 5, a.y + kBoxH, b.x + 5, b.y});
    }
    return s;
}

// Takes a copy because sorting reorders the samples. An even count gives the upper of the two
// middle values: 30 samples give index 15, the 16th smallest. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

// --- Through the drawing API -------------------------------------------------

struct api_side {
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kWidth, kHeight);
    t_jfont *font = jfont_create("DejaVu Sans", 0, 0, kPoints);
    std::vector<t_jtextlayout *> layouts;
    std::vector<t_jpattern *> gradients;

    // Adds one entry to both vectors for each box, with a null gradient for plain ones, so an
    // index finds the same box everywhere. lay_out comes last because it indexes the layouts made
    // here.
    explicit api_side(const scene &s) {
        for (const box &b : s.boxes) {
            layouts.push_back(jtextlayout_create());
            t_jpattern *p = nullptr;
            if (b.gradient) {
                // The gradient line is in canvas coordinates, from the top edge of the box to its
                // bottom edge, so each gradient box needs a pattern of its own.
                p = jgraphics_pattern_create_linear(b.x, b.y, b.x, b.y + kBoxH);
                jgraphics_pattern_add_color_stop_rgba(p, 0, kGradTop.r / 255.0, kGradTop.g / 255.0, kGradTop.b / 255.0, 1);
                jgraphics_pattern_add_color_stop_rgba(p, 1, kGradBottom.r / 255.0, kGradBottom.g / 255.0,
                                                      kGradBottom.b / 255.0, 1);
            }
            gradients.push_back(p);
        }
        lay_out(s);
    }
    // The raw handles belong to this struct, so it is passed by reference: a copy would destroy
    // them a second time.
    ~api_side() {
        for (t_jtextlayout *l : layouts) jtextlayout_destroy(l);
        for (t_jpattern *p : gradients) jgraphics_pattern_destroy(p);
        jfont_destroy(font);
        jgraphics_surface_destroy(surface);
    }
    void lay_out(const scene &s) {
        const t_jrgba text{kText.r / 255.0, kText.g / 255.0, kText.b / 255.0, 1};
        for (size_t i = 0; i < s.boxes.size(); i++) {
            const box &b = s.boxes[i];
            // Leaves a label area of 92 x 16, inset 4 across and 3 down. The toolkit side repeats
            // these offsets and this width, and changing them on one side alone would break the
            // pixel match.
            jtextlayout_set(layouts[i], b.label.c_str(), font, b.x + 4, b.y + 3, kBoxW - 8, kBoxH - 6, 1, 1);
            jtextlayout_settextcolor(layouts[i], &text);
        }
    }
    static void colour(t_jgraphics *g, const rgb &c) { jgraphics_set_source_rgba(g, c.r / 255.0, c.g / 255.0, c.b / 255.0, 1); }
    void draw(const scene &s, bool relayout) {
        // Runs inside the timed call, so the cost of laying out the labels counts towards the
        // frame.
        if (relayout) lay_out(s);
        t_jgraphics *g = jgraphics_create(surface);
        // Opaque paper hides the previous frame. Without it the soft edges of shapes and text
        // would build up from frame to frame.
        colour(g, kPaper);
        jgraphics_rectangle(g, 0, 0, kWidth, kHeight);
        jgraphics_fill(g);
        for (size_t i = 0; i < s.boxes.size(); i++) {
            const box &b = s.boxes[i];
            jgraphics_rectangle_rounded(g, b.x, b.y, kBoxW, kBoxH, kOval, kOval);
            if (gradients[i])
                jgraphics_set_source(g, gradients[i]);
            else
                colour(g, kBoxFill);
            // Keeps the path after filling, so the stroke below outlines the same rounded
            // rectangle without building it again.
            jgraphics_fill_preserve(g);
            colour(g, kOutline);
            jgraphics_set_line_width(g, 1);
            jgraphics_stroke(g);
            // The label is drawn before the next box, so a later box that overlaps this one covers
            // its text too. The toolkit side needs the same order.
            jtextlayout_draw(layouts[i], g);
        }
        colour(g, kCord);
        jgraphics_set_line_width(g, 2);
        for (const cord &c : s.cords) {
            jgraphics_move_to(g, c.x0, c.y0);
            // The control points lie 60 below the start and 60 above the end, so a cord leaves and
            // arrives vertically. From (105, 222) to (305, 400) they are (105, 282) and (305,
            // 340).
            jgraphics_curve_to(g, c.x0, c.y0 + 60, c.x1, c.y1 - 60, c.x1, c.y1);
            jgraphics_stroke(g);
        }
        jgraphics_destroy(g);
    }
};

// --- The toolkit directly -------------------------------------------------------

// The box outline: a rounded rectangle whose corners are arcs of the oval,
// its edges lines between them (the shape the canvas draws).
juce::Path box_outline(float x, float y, float w, float h, float ow, float oh) {
    const float pi = juce::MathConstants<float>::pi;
    juce::Path p;
    // ow and oh are whole diameters, so an oval of 8 gives corners of radius 4. For a 100 x 22 box
    // at (0, 0) the path starts at (0, 4), curves to (4, 0) and runs on to (96, 0), clockwise.
    p.startNewSubPath(x, y + oh / 2);
    // Angles are in radians clockwise from the top, so this arc goes from the leftmost point of
    // the oval to its highest.
    p.addArc(x, y, ow, oh, 3 * pi / 2, 2 * pi);
    // Skipped when the two corner ovals already fill the width, as no straight edge is left
    // between them.
    if (w - ow > 0) p.lineTo(x + w - ow / 2, y);
    p.addArc(x + w - ow, y, ow, oh, 0, pi / 2);
    if (h - oh > 0) p.lineTo(x + w, y + h - oh / 2);
    p.addArc(x + w - ow, y + h - oh, ow, oh, pi / 2, pi);
    if (w - ow > 0) p.lineTo(x + ow / 2, y + h);
    p.addArc(x, y + h - oh, ow, oh, pi, 3 * pi / 2);
    // Draws the left edge back to the start and joins it there, where an open path would be
    // stroked with two loose ends.
    p.closeSubPath();
    return p;
}

struct toolkit_side {
    juce::Image image{juce::Image::ARGB, kWidth, kHeight, true};
    // withPointHeight replaces the height given to the constructor, so kPoints decides the size.
    juce::Font font = juce::Font("DejaVu Sans", 12.0f, juce::Font::plain).withPointHeight(kPoints);
    std::vector<juce::GlyphArrangement> labels;

    explicit toolkit_side(const scene &s) : labels(s.boxes.size()) { lay_out(s); }
    void lay_out(const scene &s) {
        for (size_t i = 0; i < s.boxes.size(); i++) {
            const box &b = s.boxes[i];
            // Adding text appends glyphs, so without clearing, each new layout would draw on top
            // of the old ones.
            labels[i].clear();
            // The toolkit wants the baseline rather than the top of the text, hence the added
            // ascent. A label that is too wide is cut off without an ellipsis.
            labels[i].addCurtailedLineOfText(font, juce::String::fromUTF8(b.label.c_str()), b.x + 4,
                                             b.y + 3 + font.getAscent(), kBoxW - 8, false);
        }
    }
    void draw(const scene &s, bool relayout) {
        if (relayout) lay_out(s);
        juce::Graphics g(image);
        g.setColour(kPaper.colour());
        // The background is filled as a path, matching the rectangle and fill on the API side.
        juce::Path paper;
        paper.addRectangle(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
        g.fillPath(paper);
        const juce::PathStrokeType outline(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (size_t i = 0; i < s.boxes.size(); i++) {
            const box &b = s.boxes[i];
            const juce::Path p = box_outline(b.x, b.y, kBoxW, kBoxH, kOval, kOval);
            if (b.gradient)
                g.setGradientFill(juce::ColourGradient(kGradTop.colour(), b.x, b.y, kGradBottom.colour(), b.x,
                                                       b.y + kBoxH, false));
            else
                g.setColour(kBoxFill.colour());
            g.fillPath(p);
            g.setColour(kOutline.colour());
            g.strokePath(p, outline);
            g.setColour(kText.colour());
            // The glyphs already hold canvas positions from lay_out, so the transform is the
            // identity.
            labels[i].draw(g, {});
        }
        g.setColour(kCord.colour());
        const juce::PathStrokeType wire(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (const cord &c : s.cords) {
            // Each cord is stroked alone, as on the API side. One path for them all would blend
            // crossing edges once instead of once per cord.
            juce::Path p;
            p.startNewSubPath(c.x0, c.y0);
            p.cubicTo(c.x0, c.y0 + 60, c.x1, c.y1 - 60, c.x1, c.y1);
            g.strokePath(p, wire);
        }
    }
};

// The number of pixels that differ between the two frames.
long differing_pixels(api_side &api, toolkit_side &tk) {
    long line = 0, pixel = 0;
    // The lock reports the bytes per row and per pixel, and the loop steps by these rather than
    // assuming tightly packed rows.
    unsigned char *ours = jgraphics_image_surface_lockpixels_readonly(api.surface, 0, 0, kWidth, kHeight, &line, &pixel);
    juce::Image::BitmapData theirs(tk.image, juce::Image::BitmapData::readOnly);
    long differ = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            differ += std::memcmp(ours + y * line + x * pixel, theirs.getPixelPointer(x, y), 4) != 0;
    jgraphics_image_surface_unlockpixels_readonly(api.surface, ours);
    return differ;
}

struct figures {
    double api_ms, toolkit_ms;
};

figures run(const scene &s, api_side &api, toolkit_side &tk, bool relayout) {
    std::vector<double> a, t;
    for (int i = 0; i < kFrames; i++) {
        // Taking turns within each round spreads drift in machine speed over both sides. The clock
        // is read before push_back runs, so storing a sample is not timed.
        double start = now_ms();
        api.draw(s, relayout);
        a.push_back(now_ms() - start);
        start = now_ms();
        tk.draw(s, relayout);
        t.push_back(now_ms() - start);
    }
    return {median(a), median(t)};
}

// A fresh process: one frame of the side named, its time in ms on stdout.
int first_frame(const char *side) {
    const scene s = make_scene();
    // Starts after the scene is made but before the side is built, so fonts, layouts and the
    // surface count towards the first frame.
    const double start = now_ms();
    if (std::strcmp(side, "api") == 0) {
        api_side api(s);
        api.draw(s, false);
    } else {
        toolkit_side tk(s);
        tk.draw(s, false);
    }
    // The side has left its block by now, so its destruction is part of the time. The parent reads
    // this line with atof.
    std::printf("%.2f\n", now_ms() - start);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // The final 0 keeps a value already set in the environment.
    setenv("QOR_LOGGING", "disabled", 0);
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) {
        const int status = first_frame(argv[2]);
        // _Exit does not flush standard output, and output to a pipe is buffered, so the parent
        // would get no answer without this.
        std::fflush(stdout);
        std::_Exit(status);
    }
    const scene s = make_scene();
    api_side api(s);
    toolkit_side tk(s);
    // These untimed frames fill both images for the comparison and also warm up both sides before
    // the timed runs.
    api.draw(s, false);
    tk.draw(s, false);
    const long differ = differing_pixels(api, tk);
    std::printf("frames identical: %s (%ld of %d pixels differ)\n", differ == 0 ? "yes" : "no", differ,
                kWidth * kHeight);
    const figures once = run(s, api, tk, false);
    const figures every = run(s, api, tk, true);
    std::printf("labels laid out once:        API %.2f ms, toolkit %.2f ms per frame (median of %d), ratio %.3f\n",
                once.api_ms, once.toolkit_ms, kFrames, once.api_ms / once.toolkit_ms);
    std::printf("labels laid out every frame: API %.2f ms, toolkit %.2f ms per frame (median of %d), ratio %.3f\n",
                every.api_ms, every.toolkit_ms, kFrames, every.api_ms / every.toolkit_ms);
    std::vector<double> first_api, first_tk;
    // A child that fails adds no sample, so a median may rest on fewer than five, and prints as
    // 0.00 when none succeeded.
    for (int i = 0; i < 5; i++) {
        std::string reply;
        if (qor::bench::child_output({argv[0], "--child", "api"}, reply)) first_api.push_back(std::atof(reply.c_str()));
        if (qor::bench::child_output({argv[0], "--child", "toolkit"}, reply)) first_tk.push_back(std::atof(reply.c_str()));
    }
    std::printf("first frame of a fresh process (scene set-up included, median of 5): API %.2f ms, toolkit %.2f ms\n",
                median(first_api), median(first_tk));
    qor_shutdown();
    // The exit status depends on the pixel match alone, not on the timings.
    return differ == 0 ? 0 : 1;
}
