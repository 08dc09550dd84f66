// Controls hosted by toolbar items: the small "nobox" object of a control
// definition's class, which makes the component the item shows, and the
// widgets every control shares (the base component and the one-line menu).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editor/frame/toolbar/patcher_toolbar.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"

namespace qor::editor::frame {

// The fields every control object begins with.
struct t_toolbarcontrol {
    object ob;
    PatcherToolbarItemComponent *item;  // not owned
    t_jcontrol *control;                // not owned
    juce::Component *component;         // owned by the item
};

// Stores the item and the definition from a control's constructor arguments.
void toolbarcontrol_init(t_toolbarcontrol *x, long argc, atom *argv);
// The item's active patcher view, or none.
object *toolbarcontrol_view(const t_toolbarcontrol *x);
// The patcher of the item's active view, or none.
object *toolbarcontrol_patcher(const t_toolbarcontrol *x);
bool toolbarcontrol_window_active(const t_toolbarcontrol *x);
// The theme colour of the name.
juce::Colour toolbar_theme_colour(const char *name);

class ToolbarControlComponent : public juce::Component {
public:
    ToolbarControlComponent(PatcherToolbarItemComponent *i, object *o, t_jcontrol *c)
        : item(i), controlObject(o), control(c) {}
    ~ToolbarControlComponent() override = default;

    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void enablementChanged() override { repaint(); }
    // Clamps to 0..127; a new value is stored and repainted.
    virtual void setValue(int v);

    // The on and off colours for the window's activity and the enablement.
    void getEnabledColors(juce::Colour &on, juce::Colour &off) const;
    bool windowActive() const;
    bool inTopToolbar() const;
    object *activeView() const;
    // The caption of the item refreshed after a change.
    void dialValueChanged();

    PatcherToolbarItemComponent *item;
    object *controlObject;
    t_jcontrol *control;
    int value = 0;
    long valueRepaints = 0;  // repaints asked by a changed value
};

// The item's icon square in the control (the whole control without an item).
juce::Rectangle<float> icon_area(const ToolbarControlComponent &c);
// Draws an icon recoloured (black to fg, white to bg) centred into the area.
void paint_toolbar_icon(juce::Graphics &g, const juce::Drawable &icon, juce::Colour fg, juce::Colour bg,
                        juce::Rectangle<float> area);

// A one-line menu: its text or chosen entry with a small triangle, and a
// popup of its entries.
class BasicMenu {
public:
    struct MenuItem {
        std::string name;
        double value = 0;
        bool separator = false, header = false, disabled = false;
    };
    virtual ~BasicMenu() = default;
    virtual void itemSelected() {}

    void addMenuItem(const std::string &name, double v) { entries.push_back({name, v, false, false, false}); }
    void addHeader(const std::string &name) { entries.push_back({name, 0, false, true, false}); }
    void addDisabledItem(const std::string &name) { entries.push_back({name, 0, false, false, true}); }
    void addSeparator() { entries.push_back({"", 0, true, false, false}); }
    // The text shown: the chosen entry's name, else `text`.
    std::string shownText() const;
    void paintMenu(juce::Graphics &g, juce::Colour colour);
    void mouseDownMenu(const juce::MouseEvent &e, bool below);

    std::vector<MenuItem> entries;
    float rowHeight = 32.0f;
    juce::Component *owner = nullptr;
    object *controlObject = nullptr;
    object *view = nullptr;
    long long selectedIndex = -1;
    std::string text;
    int style = 1;
    int textMargin = 8;
    bool useEllipses = true;
};

class ToolbarMenuComponent : public ToolbarControlComponent, public BasicMenu {
public:
    ToolbarMenuComponent(PatcherToolbarItemComponent *i, object *o, t_jcontrol *c);
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
};

// Registration of the control classes.
void toolbaraudiopower_initclass();
void toolbarcpumeter_initclass();
void toolbarmeterslider_initclass();
void toolbartransport_initclass();
void toolbartitle_initclass();
void toolbarsearchbar_initclass();
void toolbarquickrecord_initclass();
void toolbarvelkstatus_initclass();
void viewzoommenu_initclass();

// Puts the text into the search control of the view's "sidebarsearchbar"
// item: 1 when there is one, else 0.
long patcherview_setsearchbartext(object *view, const char *text);

// Global recording, as the application's receiver asks for it.
void qor_startglobalrecord();
void qor_stopglobalrecord();

}  // namespace qor::editor::frame
