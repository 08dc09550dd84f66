// The component of one box on a canvas: until the box classes draw their own
// looks, every box shows as a plain box with its text and its inlets and
// outlets.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas/zoom_controller.h"
#include "qor/qor.h"

namespace qor::editor {

class BoxComponent final : public ZoomableComponent {
public:
    BoxComponent(ZoomController &controller, object *view, t_jbox *box);
    object *getView() const { return view_; }

    t_jbox *getBox() const { return box_; }
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;

    // The text a plain box shows.
    static std::string boxText(t_jbox *box);

private:
    void paintPlain(juce::Graphics &g);
    object *view_;
    t_jbox *box_;
};

}  // namespace qor::editor
