// The drawing test box's snippets and the state they read. Internal to the
// library.
#pragma once

#include "qor/qor.h"
#include "qor/qor_jdrawing.h"

namespace qor::graphics {

// What the image, SVG, text-layout and scroll snippets read from the box
// being painted.
struct tester_state {
    t_jsurface *image = nullptr;  // owned by the box
    t_jsvg *svg = nullptr;        // owned by the box
    symbol *text = nullptr;
    t_jsurface *scroll = nullptr;  // owned by the box
    long scroll_count = 0;
};

using tester_snippet = void (*)(t_jgraphics *, double, double);

constexpr long kSnippetCount = 32;

// Entry n of the snippet table, null outside 0..31.
tester_snippet tester_snippet_at(long n);
void tester_image_snippet(t_jgraphics *g, double w, double h);
void tester_svg_snippet(t_jgraphics *g, double w, double h);
// Calls the snippet with the state as the one the snippets read.
void tester_run_snippet(tester_state *state, tester_snippet snippet, t_jgraphics *g, double w, double h);

}  // namespace qor::graphics
