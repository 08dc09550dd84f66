// The font panel: family, style and size lists in a floating window of the
// program's own ("jucefontpanel" in "nobox", one instance for the process).
// A choice the user makes sets "fontpanelfontname" and "fontpanelfontsize"
// on the application's receiver, unless a change handler (the desktop
// panel's road) takes it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "qor/qor_types.h"

namespace qor::desktop {

// The four theme colours of the panel and the look of its size field and
// slider; one for the process, given back at the toolkit's shutdown.
class FontPanelColorProvider final : public juce::DeletedAtShutdown {
public:
    static FontPanelColorProvider &getInstance();
    void initColors();

    juce::LookAndFeel_V4 lookAndFeel;
    juce::Colour background, headingBackground, text, selection;

    ~FontPanelColorProvider() override;

private:
    FontPanelColorProvider() { initColors(); }
    static inline FontPanelColorProvider *instance_ = nullptr;
};

class StringArrayListBoxModel final : public juce::ListBoxModel {
public:
    using Translator = std::function<juce::String(const juce::String &)>;
    static juce::String NullTranslator(const juce::String &item) { return item; }

    struct Listener {
        virtual ~Listener() = default;
        virtual void onIemSelected(StringArrayListBoxModel *model, const juce::String &item) = 0;
    };

    StringArrayListBoxModel(juce::ListBox &list, juce::StringArray items, juce::Font font, Translator translator);

    void setItems(juce::StringArray items, Translator translator);
    const juce::StringArray &items() const { return items_; }
    juce::String shownText(int row) const { return translator_(items_[row]); }
    void addListener(Listener *l) { listeners_.add(l); }
    // Selects the row of the exact item alone (none when it has no row),
    // scrolled into view, without telling the listeners.
    void selectItem(const juce::String &item);
    // The row to go to for typed text (-1 without items).
    int findNextRowClosestToString(const juce::String &text) const;

    int getNumRows() override { return items_.size(); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;

    bool suppress = false;

private:
    juce::ListBox &list_;
    juce::StringArray items_;
    Translator translator_;
    juce::ListenerList<Listener> listeners_;
    juce::Font font_;
};

// A list with type-ahead: printable keys within a second of each other build
// a prefix that selects the closest row.
class FontPanelListBox final : public juce::ListBox {
public:
    FontPanelListBox() = default;
    bool keyPressed(const juce::KeyPress &key) override;
    void focusGained(FocusChangeType) override { updateOutline(); }
    void focusLost(FocusChangeType) override { updateOutline(); }
    void focusOfChildComponentChanged(FocusChangeType) override { updateOutline(); }
    void updateOutline();
    // Moves the time of the previous key back, as a pause would.
    void ageLastKey(juce::uint32 ms) { lastKey_ -= ms; }

private:
    juce::String prefix_;
    juce::uint32 lastKey_ = 0;
};

class FontPanelSlider final : public juce::Slider {
public:
    FontPanelSlider();
    bool keyPressed(const juce::KeyPress &key) override;
    void paint(juce::Graphics &g) override;
    void focusGained(FocusChangeType) override { repaint(); }
    void focusLost(FocusChangeType) override { repaint(); }
};

class FontPanelComponent final : public juce::Component,
                                 private StringArrayListBoxModel::Listener,
                                 private juce::Slider::Listener,
                                 private juce::Label::Listener {
public:
    FontPanelComponent();
    ~FontPanelComponent() override;

    void setSelection(const juce::String &family, const juce::String &style, bool fixedWidthOnly, double size);
    void setFixedWidthOnly(bool flag);
    void handleFontChange(const juce::String &family, const juce::String &style, bool notify, double size);
    void initColors();
    void populateTypefaceNamesArrays();

    void paint(juce::Graphics &g) override;
    void resized() override;

    // What the tests read.
    FontPanelListBox &familyList() { return familyList_; }
    FontPanelListBox &styleList() { return styleList_; }
    FontPanelListBox &sizeList() { return sizeList_; }
    StringArrayListBoxModel &familyModel() { return *familyModel_; }
    StringArrayListBoxModel &styleModel() { return *styleModel_; }
    FontPanelSlider &slider() { return slider_; }
    juce::Label &sizeField() { return sizeField_; }
    juce::Label &familyHeading() { return familyHeading_; }
    juce::Label &styleHeading() { return styleHeading_; }
    juce::Label &sizeHeading() { return sizeHeading_; }
    const juce::String &currentFamily() const { return currentFamily_; }
    const juce::String &currentStyle() const { return currentStyle_; }
    double currentSize() const { return currentSize_; }

private:
    void onIemSelected(StringArrayListBoxModel *model, const juce::String &item) override;
    void sliderValueChanged(juce::Slider *) override;
    void labelTextChanged(juce::Label *) override;
    void editorShown(juce::Label *, juce::TextEditor &editor) override;
    void colourHeading(juce::Label &heading);
    void colourList(juce::ListBox &list);

    std::unique_ptr<StringArrayListBoxModel> familyModel_, styleModel_, sizeModel_;
    bool fixedWidthOnly_ = false;
    juce::StringArray allFamilies_, fixedWidthFamilies_;
    juce::StretchableLayoutManager layout_;
    juce::Font font_;
    juce::Label familyHeading_, styleHeading_, sizeHeading_, sizeField_;
    FontPanelListBox familyList_, styleList_, sizeList_;
    FontPanelSlider slider_;
    juce::Component sizeColumn_;  // the size column's place, laid out with the lists
    juce::String currentFamily_, currentStyle_;
    double currentSize_ = 0;
};

// A change the user made: the font name (family, or family, a blank and the
// style) and the size (0: none). Answers true when it took the change; the
// receiver's attributes are then left to it.
using font_change_handler = std::function<bool(const juce::String &name, double size)>;
void set_font_change_handler(font_change_handler handler);
// Whether the panel serves the desktop panel's road (its changes then go to
// the change handler). The panel's own functions leave the road; these two
// show it and give it a font without leaving it.
void set_desktop_road(bool flag);
void font_panel_show(long flag);
void font_panel_setselection(symbol *fontname, long fixedwidthonly, long mixed, double size);

// The instance's component and window holder (null before the first show).
FontPanelComponent *font_panel_component();
object *font_panel_window();
// Frees the instance, as the quit does.
void font_panel_free();

// Localised names from fontconfig (the given name when it has none).
juce::String localized_family_name(const juce::String &family);
juce::String localized_style_name(const juce::String &family, const juce::String &style);

}  // namespace qor::desktop
