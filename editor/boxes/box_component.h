// The component of one box on a canvas: until the box classes draw their own
// looks, every box shows as a plain box with its text and its inlets and
// outlets.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas/selected_component_set.h"
#include "qor/qor.h"

namespace qor::editor {

class BoxComponent final : public SelectableComponent {
public:
    BoxComponent(ZoomController &controller, object *view, t_jbox *box);
    object *getView() const { return view_; }

    t_jbox *getBox() const { return box_; }
    object *getObject() const override { return &box_->b_ob; }
    symbol *getType() const override { return gensym("box"); }
    bool isBox() const override { return true; }
    // How far the component reaches beyond the box's rectangle on each side,
    // in canvas units: the plain box draws inside its rectangle.
    static constexpr double getMargin() { return 0.0; }
    // The box's presentation rectangle in a presentation view, else its patching one.
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;

    // What follows a change of the box: its place, its presentation state,
    // its looks. Until the box classes draw themselves, a change of looks
    // repaints the plain box.
    void notify_rect() { updateComponentBounds(); }
    void notify_presentation();
    void notify_presentation_rect() { updateComponentBounds(); }
    void notify_canhilite(bool locked) { canhilite_ = locked; }
    void notify_textchanged() { repaint(); }
    void notify_textcolor() { repaint(); }
    void notify_textmargins() { repaint(); }
    void notify_readonly() {}
    void notify_wordwrap() { repaint(); }
    void notify_useellipsis() { repaint(); }
    void notify_autoscroll() {}
    void notify_wantsreturn() {}
    void notify_wantstab() {}
    void notify_editonclick() {}
    void notify_pendingoutletcalls() { repaint(); }
    void invalidateFrame() { repaint(); }
    void repaintCanvasInset(double inset);
    void showAnnotation() {}
    void clearAnnotation() {}
    void endEdit() {}

    // --- Hooks of the canvas's hover feedback -------------------------------------------------
    // Hilites one inlet (or outlet) as under the mouse; -1 takes the hilite off.
    void setHilitedInletOutlet(int index, bool outlet) {
        int &which = outlet ? hilitedOutlet_ : hilitedInlet_;
        if (which == index) return;
        which = index;
        repaint();
    }
    int getHilitedInlet() const { return hilitedInlet_; }
    int getHilitedOutlet() const { return hilitedOutlet_; }

    // The text a plain box shows.
    static std::string boxText(t_jbox *box);

private:
    void paintPlain(juce::Graphics &g);
    object *view_;
    t_jbox *box_;
    bool canhilite_ = false;
    int hilitedInlet_ = -1, hilitedOutlet_ = -1;
};

}  // namespace qor::editor
