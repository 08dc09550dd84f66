#include "editor/cords/cord_component.h"

#include <algorithm>

#include "kernel/messaging/symbol_by_text.h"

namespace qor::editor {

namespace {
// Room around the cord's points for the stroke.
constexpr double kCordMargin = 3.0;

// The middle of an outlet's bottom edge or an inlet's top edge, in canvas
// units; the box's corner when the box does not place it.
juce::Point<double> io_point(t_jbox *box, long n, long outlet) {
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    t_rect io{};
    if (jbox_ioplacement(box, nullptr, n, &io, nullptr, outlet) != 0) return {r.x, outlet ? r.y + r.height : r.y};
    return {r.x + io.x + io.width * 0.5, outlet ? r.y + r.height : r.y};
}
}  // namespace

CordComponent::CordComponent(ZoomController &controller, object *patcher, t_jpatchline *line)
    : ZoomableComponent(controller), patcher_(patcher), line_(line) {
    setInterceptsMouseClicks(false, false);
}

std::vector<juce::Point<double>> CordComponent::allPoints() const {
    std::vector<juce::Point<double>> points;
    t_jbox *from = jpatchline_get_box1(line_), *to = jpatchline_get_box2(line_);
    if (!from || !to) return {{0, 0}};
    points.push_back(io_point(from, jpatchline_get_outletnum(line_), 1));
    double mid[64];
    const long n = object_attr_getdouble_array(line_, S("midpoints"), 64, mid);
    for (long i = 0; i + 1 < n; i += 2) points.emplace_back(mid[i], mid[i + 1]);
    points.push_back(io_point(to, jpatchline_get_inletnum(line_), 0));
    return points;
}

juce::Rectangle<double> CordComponent::getTargetBoundsCanvasRelative() const {
    const auto points = allPoints();
    double left = points.front().x, top = points.front().y, right = left, bottom = top;
    for (const auto &p : points) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    return juce::Rectangle<double>(left, top, right - left, bottom - top).expanded(kCordMargin);
}

void CordComponent::paint(juce::Graphics &g) {
    markPainted();
    double c[4] = {0.3, 0.3, 0.3, 1.0};
    if (object_attr_getdouble_array(patcher_, S("patchlinecolor"), 4, c) < 3) c[0] = c[1] = c[2] = 0.3, c[3] = 1.0;
    const double zoom = controller_.getZoomFactor();
    const juce::Rectangle<double> bounds = getTargetBoundsCanvasRelative();
    juce::Path path;
    bool first = true;
    for (const auto &p : allPoints()) {
        const juce::Point<float> at(static_cast<float>((p.x - bounds.getX()) * zoom),
                                    static_cast<float>((p.y - bounds.getY()) * zoom));
        if (first)
            path.startNewSubPath(at);
        else
            path.lineTo(at);
        first = false;
    }
    g.setColour(juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                            static_cast<float>(c[2]), static_cast<float>(c[3])));
    g.strokePath(path, juce::PathStrokeType(static_cast<float>(std::max(1.0, 1.5 * zoom))));
}

}  // namespace qor::editor
