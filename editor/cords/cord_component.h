// The component of one patch cord on a canvas: a line from the outlet to the
// inlet through the cord's midpoints, in the patcher's cord colour.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/canvas/zoom_controller.h"
#include "qor/qor.h"

namespace qor::editor {

class CordComponent final : public ZoomableComponent {
public:
    CordComponent(ZoomController &controller, object *patcher, t_jpatchline *line);

    t_jpatchline *getLine() const { return line_; }
    // The points from outlet to inlet, in canvas units.
    std::vector<juce::Point<double>> allPoints() const;
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;

private:
    object *patcher_;
    t_jpatchline *line_;
};

}  // namespace qor::editor
