// The text cell of a data view: its value as text in a label that is edited
// in place, dragged up and down for numbers (pointer hidden and held on
// screen), with a unit menu beside a number, a menu of values with
// "Other...", and a button for files, folders, clearing or a larger editor.
// Every change is one commit to the client between begin- and end-change.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/widgets/look_and_feel.h"
#include "editor/dataview/dataview_component.h"
#include "editor/dataview/kept_text.h"

class LabelCustomComponent;

// The colour and style of a cell's text, as its client answers.
struct text_look {
    juce::Colour colour;
    int style;
};

// Whether a text cell of these options is painted by its row while it needs
// no component: one that is its label alone (no button, unit or menu).
bool text_cell_paintable(long options);
// What such a cell shows, as its client answers: the text, its colour and
// style.
void read_text_cell(t_jdataview *, symbol *column, void *row, cell_answers &);
// Paints such a cell as its component and label do, with those answers.
void draw_text_cell(juce::Graphics &, DataViewComponent &, const cell_answers &, int width, int height,
                    KeptTextLayout &);

// The increment per pixel of a float drag pressed at x (label coordinates)
// on the text, whose characters start at left: 1 left of the point and on
// whole digits, 0.1 on the point, 1 / (10 k) on the k-th decimal, 0.01 past
// the text or for text without a point.
double boxy_increment(const juce::String &text, const juce::Font &font, float left, float x);
// The area a dragged pointer is kept in: the usable area less 10 pixels on
// every side (empty when the area is 20 pixels or less).
juce::Rectangle<int> boxy_drag_area(juce::Rectangle<int> usable);

class BoxyLabelLookAndFeel : public qor::app::QorLookAndFeel {
public:
    void drawLabel(juce::Graphics &, juce::Label &) override;
};

class BoxyLabel : public juce::Label, public juce::Timer {
public:
    BoxyLabel(const juce::String &name, const juce::String &text, LabelCustomComponent *cell);
    ~BoxyLabel() override;

    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void mouseDoubleClick(const juce::MouseEvent &) override;
    void paint(juce::Graphics &) override;
    void inputAttemptWhenModal() override;
    void timerCallback() override;

    // Opens the in-place editor when the label and its cell are editable.
    void showCellEditor();
    void beginDrag(const juce::MouseEvent &);
    void endDrag();
    void determineIncrement(float x);

    class DisallowedCharactersInputFilter : public juce::TextEditor::InputFilter {
    public:
        explicit DisallowedCharactersInputFilter(const juce::String &chars) : disallowed(chars) {}
        juce::String filterNewText(juce::TextEditor &, const juce::String &text) override;
        juce::String disallowed;
    };

    LabelCustomComponent *cell;
    bool dragEnabled = false;
    bool floatDrag = false;
    bool dragging = false;
    juce::Point<int> downScreen;
    bool released = true;
    int lastY = 0;
    long intValue = 0;
    double floatValue = 0;
    double increment = 0.01;
    KeptTextLayout keptText;  // the text as last drawn

protected:
    juce::TextEditor *createEditorComponent() override;
    void textWasEdited() override;
    void editorShown(juce::TextEditor *) override;
    void editorAboutToBeHidden(juce::TextEditor *) override;

private:
    juce::MouseCursor savedCursor;
};

class BoxyTextButton : public juce::TextButton {
public:
    BoxyTextButton(const juce::String &name, const juce::String &text);
    ~BoxyTextButton() override;

    class BoxyTextButtonLookAndFeel : public qor::app::QorLookAndFeel {
    public:
        juce::Font getTextButtonFont(juce::TextButton &, int buttonHeight) override;
    };
};

// What the text cell asks of the user beyond the cell: folder and file
// choosers and the larger text editor. Each answers whether the user chose.
struct text_cell_dialogs {
    std::function<bool(juce::String &path)> choose_folder;
    std::function<bool(const std::vector<t_fourcc> &types, juce::String &path)> choose_file;
    std::function<bool(juce::Component *anchor, const juce::String &label, juce::String &text)> edit_text;
};
text_cell_dialogs &text_cell_dialogs_get();

class LabelCustomComponent : public DataTableComponent,
                             public juce::Label::Listener,
                             public juce::Button::Listener {
public:
    LabelCustomComponent(DataViewComponent *owner, long options, symbol *extra);
    ~LabelCustomComponent() override;

    void mouseDown(const juce::MouseEvent &) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics &) override;
    void resized() override;
    void setState() override;
    void notifyDrag() override;
    bool returnKeyPressed() override;
    void changeValue(const juce::String &) override;
    void edit() override;
    bool isEditing() const override;
    bool shouldNotPaint() const override;
    void labelTextChanged(juce::Label *) override;
    void buttonClicked(juce::Button *) override;

    // The popup menu of units or values, as it would open.
    juce::PopupMenu buildMenu(int &ticked);
    // Acts on a choice from that menu (an identifier from 1).
    void choose(int id);
    void doMouseDown();
    bool hasUnit() const { return (options & (0x80 | 0x8000)) != 0; }
    // The label's width in a cell with a unit or a menu.
    int unitLabelWidth() const;

    std::unique_ptr<BoxyLabel> label;
    std::unique_ptr<BoxyTextButton> button;
    int buttonWidth = 0;
    std::vector<atom> menuItems;  // the units or values of the menu last built
    std::optional<juce::Colour> labelColour;  // the text colour, in which the label draws

private:
    void changeValueInternal(const juce::String &text);
    void commitLabelText(const juce::String &text);
    std::vector<t_fourcc> fileTypes(bool &onlyFolders);
};
