// The rects of a "rectbar" and the stripes of a "stripey", apart from their
// boxes.
#include <algorithm>

#include "editor/boxes/interface_boxes.h"

namespace qor::editor {

long rect_set::find(symbol *name) const {
    for (long i = 0; i < count; ++i)
        if (names[i] == name) return i;
    return -1;
}

bool rect_set::add(symbol *name, double start, double end, long state) {
    long i = find(name);
    if (i < 0) {
        if (count >= kRectBarMax) return false;
        i = count++;
        names[i] = name;
        states[i] = 0;  // a new rect keeps no state of a removed one
    }
    starts[i] = start;
    ends[i] = end;
    if (state != -1) states[i] = static_cast<unsigned char>(state);
    return true;
}

bool rect_set::remove(symbol *name) {
    const long i = find(name);
    if (i < 0) return false;
    for (long k = i; k + 1 < count; ++k) {
        names[k] = names[k + 1];
        starts[k] = starts[k + 1];
        ends[k] = ends[k + 1];
        states[k] = states[k + 1];
    }
    --count;
    names[count] = nullptr;
    states[count] = 0;
    return true;
}

long rect_set::hit(double x, double y, bool expand, double normalheight, long mouseover) const {
    for (long i = 0; i < count; ++i) {
        if (!(starts[i] < x && x < ends[i])) continue;
        if (expand && y > normalheight && i != mouseover) continue;
        return i;
    }
    return -1;
}

unsigned char rect_set::toggled(unsigned char state) { return state ? 0 : 1; }

// Stripes closer than a unit are no longer told apart on the screen, and a
// thickness of a billionth would ask for billions of them; none starts past
// the widest canvas either.
constexpr double kFinestStripeStep = 1.0;
constexpr double kWidestStripes = 1.0e6;

std::vector<double> stripey_line_starts(double width, double thickness) {
    std::vector<double> out;
    if (!(thickness > 0)) return out;
    const double step = std::max(3 * thickness, kFinestStripeStep);
    const double end = std::min(width, kWidestStripes);
    for (double x = 0; x < end; x += step) out.push_back(x);
    return out;
}

}  // namespace qor::editor
