// The cell components that edit a data view's cell in place: a check box, a
// slider and a menu. Each reads the client's value on every refresh and
// commits each change at once through the data view.
#pragma once

#include <vector>

#include "app/widgets/small_widgets.h"
#include "editor/dataview/dataview_component.h"

class CheckBoxCustomComponent : public DataTableComponent, public juce::Button::Listener {
public:
    // How the box is made and shown: by a cell's component and by the row
    // that paints a cell without one.
    static void prepare(qor::app::CheckBoxToggleButton &button, const juce::Font &font);
    CheckBoxCustomComponent(DataViewComponent *owner, long options, symbol *extra);
    ~CheckBoxCustomComponent() override;
    void resized() override;
    void setState() override;
    bool returnKeyPressed() override;
    void buttonClicked(juce::Button *) override;
    void buttonStateChanged(juce::Button *) override;

    qor::app::CheckBoxToggleButton button;
    int value = 0;
    bool clicked = false;
};

class SliderCustomComponent : public DataTableComponent, public juce::Slider::Listener {
public:
    SliderCustomComponent(DataViewComponent *owner, long options, symbol *extra);
    ~SliderCustomComponent() override;
    void resized() override;
    void initialize() override;
    void setState() override;
    void sliderValueChanged(juce::Slider *) override;
    void sliderDragStarted(juce::Slider *) override;
    void sliderDragEnded(juce::Slider *) override;

    juce::Slider slider;
    bool doubleClickDefault;
    double clientValue = 0;  // what the client gave at the last refresh
    bool dragOpen = false;   // a drag began a change it has not ended yet
};

class MenuCustomComponent : public DataTableComponent {
public:
    MenuCustomComponent(DataViewComponent *owner, long options, symbol *extra);
    void mouseDown(const juce::MouseEvent &) override;
    void paint(juce::Graphics &) override;
    void setState() override;
    bool returnKeyPressed() override;

    // The menu as it would open: the items and the ticked entry's row (-1
    // for none) and the separator rows above it.
    juce::PopupMenu buildMenu(int &ticked, int &separators);
    // Acts on the chosen identifier as a choice from the open menu does.
    void choose(int id);
    void popupMenu();
    int populateFontMenu(juce::PopupMenu &menu, symbol *current, int &separators);
    juce::String shownText();

    int index = 0;
    std::vector<symbol *> recent, favorites;
    std::vector<atom> items;  // the cell menu last built
    KeptTextLayout keptText;  // the text as last drawn

private:
    symbol *currentSymbol();
};

// Whether a check box cell is ticked, as the client answers its value.
bool read_check_cell(t_jdataview *, symbol *column, void *row);
// Paints a check box cell as its component does (the box inset by two
// pixels, the cell's enabled look given) with a button shown nowhere, which
// takes the cell's state for the paint.
void draw_check_cell(juce::Graphics &, qor::app::CheckBoxToggleButton &painter, bool ticked, bool enabled, int width,
                     int height);

// Paints a menu cell as its component does (the cell's enabled look given),
// for the component and for the row that paints a cell without one; the
// entry shown is read from the client unless given.
void paint_menu_cell(juce::Graphics &, DataViewComponent &, void *section, int rowIndex, int columnId, void *row,
                     long options, bool enabled, int width, int height, KeptTextLayout &, const int *index = nullptr);
// The two halves of a menu cell's paint, for a cell the client does not
// paint itself (options without 0x4): what the client answers (the entry
// shown, its indent and colour), then the drawing with those answers.
void read_menu_cell(t_jdataview *, symbol *column, void *row, long options, const int *index, cell_answers &);
void draw_menu_cell(juce::Graphics &, DataViewComponent &, int columnId, bool enabled, int width, int height,
                    const cell_answers &, KeptTextLayout &);

// The font panel's recently used and favourite fonts, and its "add a
// favourite", as the font menu reads them (empty until the font panel is there).
struct font_menu_source {
    std::vector<symbol *> (*recent)(bool fixedOnly) = nullptr;
    std::vector<symbol *> (*favorites)() = nullptr;
    void (*addfavorite)(symbol *) = nullptr;
};
font_menu_source &dataview_font_menu_source();
