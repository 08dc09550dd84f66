// The one-line search field: a rounded, filled field around a toolkit text
// editor, with an optional magnifying glass at its left, an optional clear
// button at its right (shown while the field holds text), placeholder text
// and a focus ring. The find bars, the toolbar's search and the save-by-name
// field use it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qor::editor {

class ClearableTextEditor;

// What the owner of a search field may hear. The field keeps one listener
// and calls neither operation itself: clearing the text reaches the owner as
// a text change of the inner editor.
class ClearableTextEditorListener {
public:
    virtual ~ClearableTextEditorListener() = default;
    virtual void clearButtonClicked(ClearableTextEditor *) {}
    virtual void searchMenuItemChosen(ClearableTextEditor *, int) {}
};

// A text editor that takes the keyboard focus only when clicked: focus
// traversal skips it until a click and again once it loses the focus, so a
// toolbar field does not take the focus from the window's main view.
class UnfocusedTextEditor : public juce::TextEditor {
public:
    UnfocusedTextEditor();
    void mouseDown(const juce::MouseEvent &) override;
    void focusLost(FocusChangeType) override;
};

class ClearableTextEditor : public juce::Component, public juce::TextEditor::Listener {
public:
    // unfocused: the inner editor is an UnfocusedTextEditor.
    explicit ClearableTextEditor(bool unfocused = false);
    ~ClearableTextEditor() override;

    // Owners add their own text listeners to it, read and set its text.
    juce::TextEditor &getEditor() { return *editor_; }
    // Sets the inner editor's text, with or without a text-change message to
    // its listeners; the clear button follows the new text either way.
    void setText(const juce::String &text, bool notify);

    // The text, selected-text and caret colour of the inner editor.
    void setTextColour(juce::Colour);
    void setEmptyTextColour(juce::Colour);
    void setEmptyText(const juce::String &);
    void setHighlightBackgroundColour(juce::Colour);
    void setBackgroundColour(juce::Colour c) { backgroundColour_ = c; }
    void setMagnifyingGlassColour(juce::Colour c) { magnifyingGlassColour_ = c; }
    void setHasClearButton(bool);
    // The layout follows at the next resize.
    void setHasMagnifyingGlass(bool has) { hasMagnifyingGlass_ = has; }
    void addClearableTextEditorListener(ClearableTextEditorListener *l) { listener_ = l; }
    ClearableTextEditorListener *getClearableTextEditorListener() const { return listener_; }

    bool isClearButtonShown() const { return clearButtonShown_; }
    bool isClearButtonPressed() const { return clearButtonPressed_; }
    // The clear button's area in the field's coordinates: its circle's square.
    juce::Rectangle<int> clearButtonArea() const;

    void resized() override;
    void paint(juce::Graphics &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void focusOfChildComponentChanged(FocusChangeType) override { repaint(); }

    void textEditorTextChanged(juce::TextEditor &) override;

private:
    std::unique_ptr<juce::TextEditor> editor_;
    ClearableTextEditorListener *listener_ = nullptr;
    bool hasClearButton_ = false;
    bool clearButtonShown_ = false;
    bool hasMagnifyingGlass_ = false;
    juce::Colour backgroundColour_ = juce::Colours::white;
    juce::Colour magnifyingGlassColour_;
    juce::Colour emptyTextColour_ = juce::Colours::black.brighter(0.75f);
    juce::Colour highlightBackgroundColour_;
    bool clearButtonPressed_ = false;
    juce::String emptyText_;

    JUCE_DECLARE_NON_COPYABLE(ClearableTextEditor)
};

}  // namespace qor::editor
