// The colour well box ("colorwell") and its view component: an embedded
// colour control that holds a colour, a gradient fill or a dynamic theme
// colour's name, opens the colour popup when clicked and can own the shared
// colour panel through a colour proxy. It reports to the clients attached to
// it and never changes anyone else's attributes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "editor/colours/colour_tools.h"

namespace qor::editor::colours {

class ColorWellComponent;

struct t_colorwell {
    t_jbox box;
    ColorWellComponent *component;
    object *view;
    symbol *colorattrname;  // also "label"
    t_colorproxy *proxy;
    t_atom_long popupoffset;
    symbol *preview;
    t_jrgba bgcolor;
    t_jrgba pickercolor;
    t_fillspec fill;
    char filltype;
    symbol *dragrole;
    char draggable;
    char isfillattr;
    symbol *captiontext;
    object *caption;
    object *captionview;
    object *popup;
    symbol *stylemapname;
    double popupclosetime;
    double lastviewrect[4];
    char enable;
    char dynamiccolor_enable;
    symbol *dynamiccolor;
    char dynamiccolor_on;
    char dynamiccolor_fillgradient;
    char disabled;
};

class ColorWellComponent final : public juce::Component {
public:
    explicit ColorWellComponent(t_colorwell *well);
    ~ColorWellComponent() override;

    void setActive(bool flag, bool repaintIfChanged);
    bool active() const { return active_; }
    void setFill(const t_fillspec &fill) { fill_ = fill; }
    const t_fillspec &fill() const { return fill_; }
    bool hasPreview() const { return preview_ != nullptr; }

    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    juce::String getDragSourceDescription();
    void showColorPopup();

    // Whether the colour shown is darkened for a press in the left part.
    bool pressDarkens() const;

private:
    void getPreview();
    juce::Colour colourShown(bool *fillCase, double *alpha) const;

    t_colorwell *well_;
    bool active_ = false;
    juce::Point<int> press_;
    bool pressed_ = false;
    bool dragged_ = false;
    juce::Drawable *preview_ = nullptr;  // the SVG cache's; not owned
    juce::Colour background_;
    t_fillspec fill_{};
};

}  // namespace qor::editor::colours
