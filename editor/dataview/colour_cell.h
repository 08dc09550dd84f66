// The colour cell of a data view: a swatch with round ends showing a plain
// colour, a theme ("dynamic") colour by name or a gradient fill. A click (or
// Return) opens the colour popup for a hidden colour well that the cell makes
// in the view's patcher; a small proxy object hears the well and the popup
// and turns each single choice, and each drag between the well's begin and
// end of transaction, into one cell change of the data view. Colours can be
// dropped on the cell and dragged out of it. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/dataview/dataview_component.h"
#include "qor/qor.h"

class ColorCustomComponent;

// The proxy that listens to the hidden well and the popup for one cell.
struct t_colorcomponentproxy {
    object ob;
    ColorCustomComponent *component;  // not owned
    long closetime;                   // milliseconds, when the popup last closed
    char intransaction;
    char popupgone;
};

// How the cell makes its hidden colour well: by default a box from the text
// in the patcher of the view's patcher view (null without one). A test may
// give its own patcher.
struct colour_cell_services {
    object *(*make_well)(DataViewComponent *view, const char *boxtext) = nullptr;
};
colour_cell_services &colour_cell_outside();

class ColorCustomComponent : public DataTableComponent, public juce::DragAndDropTarget {
public:
    ColorCustomComponent(DataViewComponent *owner, long options, symbol *extra);
    ~ColorCustomComponent() override;

    void setState() override;
    void paint(juce::Graphics &) override;
    void resized() override {}
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    bool returnKeyPressed() override;
    void ownerClosing(bool freeing) override;

    bool isInterestedInDragSource(const SourceDetails &) override;
    void itemDragEnter(const SourceDetails &) override;
    void itemDragMove(const SourceDetails &) override {}
    void itemDragExit(const SourceDetails &) override;
    void itemDropped(const SourceDetails &) override;

    // Commits the colour: four atoms, or with a theme colour value six (the
    // four, the name and whether it is on).
    void handleColorChange(const t_jrgba &colour, bool dynamicOn, symbol *name);
    void handleDynamicColorValue(const atom *av);
    void popUpColourSelector();
    juce::Image createColorBox();

    // From the proxy.
    void handleGradientColorChange(const t_fillspec *fill, bool inTransaction);
    void handleDynamicColorChangeNotification(symbol *name);
    void endColorChange();
    void beginChange();
    void endChange();
    // Closes the popup and frees the well and the click screen.
    void closePopup();

    // The swatch's rectangle in a cell of this size.
    static juce::Rectangle<float> swatchRect(int width, int height);
    // What the swatch shows now.
    juce::Colour shownColour() const;

    juce::Colour colour{juce::Colours::black};
    bool changeOpen = false;
    bool pickerOpen = false;
    bool dropHover = false;
    bool fillMode = false;
    bool dynamicFill = false;
    int valueKind = 0;  // 0 plain, 1 plain that accepts theme colours, 2 theme colour
    bool dynamicOn = false;
    symbol *dynamicName;
    symbol *humanName = nullptr;
    juce::Colour dynamicValue{juce::Colours::black};
    t_fillspec fill{};
    object *popup = nullptr;
    object *well = nullptr;
    t_colorcomponentproxy *proxy = nullptr;
    bool dragging = false;

private:
    bool moved = false;
};

// Registers the proxy's class in "nobox" (once).
void colorcomponentproxy_initclass();
