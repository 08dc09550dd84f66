// The code-export compiler's status, its remote-target menu and the zoom
// menu: records and components shared with their tests.
#pragma once

#include <memory>

#include "editor/frame/toolbar/toolbar_controls.h"

namespace qor::editor::frame {

struct t_toolbarvelkstatus {
    t_toolbarcontrol c;
    void *qelem;
    void *spin;
    object *exporter;  // the "velkpatcher" shown, or none; attached
    object *view;      // attached
    int phase;         // quarter turns, 0..3
};

struct t_velktargetmenu {
    t_toolbarcontrol c;
    object *view;
    object *exporter;
    t_linklist *remotes;  // cached "remotemenu" answer, owned
};

struct t_viewzoommenu {
    t_toolbarcontrol c;
    object *view;
    double zoom;
};

class ToolbarVELKStatusComponent : public ToolbarControlComponent {
public:
    ToolbarVELKStatusComponent(t_toolbarvelkstatus *x);
    void mouseMove(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &) override {}
    void mouseUp(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    std::unique_ptr<juce::Drawable> working, warning, error;
    double angle = 0;
    // What the last paint drew: the icon's area (empty for none) and where
    // the description began (-1 for none).
    juce::Rectangle<float> iconArea;
    int descX = -1;

private:
    t_toolbarvelkstatus *x_;
};

class ToolbarVELKTargetMenuComponent : public ToolbarMenuComponent {
public:
    ToolbarVELKTargetMenuComponent(t_velktargetmenu *x);
    void paint(juce::Graphics &g) override;
    void itemSelected() override;
    void initialize();
    int leading = 0;

private:
    t_velktargetmenu *x_;
};

class ToolbarViewZoomMenuComponent : public ToolbarMenuComponent {
public:
    ToolbarViewZoomMenuComponent(t_viewzoommenu *x);
    void itemSelected() override;
    void setZoomFactor(double z);

private:
    t_viewzoommenu *x_;
};

}  // namespace qor::editor::frame
