// The button an "svgcolor" box shows in one patcher view: its SVG image,
// recoloured by the box's tables for what the mouse and the state are
// doing here, pulsing, and dragged out as the box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/patcherview_toolkit.h"
#include "qor/qor.h"
#include "qor/qor_jdrawing.h"

namespace qor::editor {

struct t_svgcolor;

class SvgButtonComponent : public juce::Component,
                           private juce::Timer,
                           public juce::TooltipClient,
                           public TooltipHooks {
public:
    SvgButtonComponent(t_svgcolor *owner, object *view, symbol *filename);
    ~SvgButtonComponent() override;

    // Reads the image again from its file (dropping the cached one, which
    // every button of the file shows).
    void reload();
    // Shows the image of another file.
    void setFilename(symbol *filename);
    // The text of a drag of the box, or empty when the box is not draggable.
    juce::String getDragSourceDescription() const;
    // Hands the recolourer the pairs that apply now: the global ones, then
    // those of the first state table that has any.
    void getAndApplyRemaps(t_jsvg_remap *remap) const;

    void setToggleMode(bool on) { toggleMode_ = on; }
    // Repaints when the state changes.
    void setState(t_atom_long state);
    t_atom_long getState() const { return state_; }
    void setSquare(bool on) { square_ = on; }
    void setContentArea(bool on);
    // Starts (nonzero) or stops the opacity's pulse.
    void setPulsing(bool on);
    float getOpacity() const { return opacity_; }
    bool hasImage() const;
    object *getView() const { return view_; }
    // Where the image goes in the button: inset by the box's border, and a
    // square at the inset's top-left corner unless the box is free-sized.
    juce::Rectangle<float> imageArea() const;

    void mouseMove(const juce::MouseEvent &) override {}
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

    juce::String getTooltip() override;
    int getDelayBeforeTipAppears() override;
    void updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer, juce::Rectangle<int> parentArea,
                             juce::Rectangle<int> &bounds) override;

private:
    void timerCallback() override;
    t_jsvg *image() const;
    // The box component around the button, which hears the mouse's coming
    // and going and answers for tooltips.
    juce::Component *enclosingBox() const;

    t_svgcolor *owner_;
    object *view_;
    symbol *filename_;
    bool toggleMode_ = false;
    t_atom_long state_ = 0;
    bool square_ = true;
    float opacity_ = 1.0f;
    bool contentArea_ = false;
    float step_ = 0.05f;
    bool over_ = false, down_ = false, dragged_ = false;
    juce::Point<int> press_;
};

// The image of a file name as the buttons find it: along the search path
// (cached), else in the program's "interfaces" folder; none when neither
// has it. Looked up once until forgotten.
t_jsvg *svgcolor_image(symbol *name);
void svgcolor_forget_image(symbol *name);

}  // namespace qor::editor
