// The in-box text editor. A box component whose box has a text field gets a
// TextfieldComponent over the box's text area when its text is first
// edited. While editing, the component holds a TextfieldTextEditor (a
// toolkit text editor) filled with the text in the box's font and colours,
// relays every change of the text to the box at once and to the completion
// popup, and, when editing ends, hands the text to the patcher's edit
// controller (or to the box's own "enter").
//
// What the toolkit editor lacks is added by wrapping it (docs/platform.md):
// replacing the whole text without undo history (setText), a synchronous
// text-changed hook (the text is compared after each call that may change
// it), a selection-changed callback (the selection is compared the same
// way), and selected text keeping its colours (the highlighted-text colour
// follows the text colour).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "editor/canvas/zoom_controller.h"
#include "qor/qor.h"

namespace qor::editor {

class BoxComponent;
class TextfieldComponent;
class AutoCompletionComponent;

// A tooltip client that asks another one.
class TooltipClientDelegating : public juce::TooltipClient {
public:
    void setTooltipDelegate(juce::TooltipClient *d) { delegate_ = d; }
    juce::String getTooltip() override { return delegate_ ? delegate_->getTooltip() : juce::String(); }
    virtual int getDelayBeforeTipAppears();
    virtual void updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer, juce::Rectangle<int> area,
                                     juce::Rectangle<int> &out);

private:
    juce::TooltipClient *delegate_ = nullptr;
};

class TextfieldTextEditor final : public juce::TextEditor {
public:
    // Tabs typed or pasted become spaces.
    class TabReplacingInputFilter final : public juce::TextEditor::InputFilter {
    public:
        TabReplacingInputFilter(int spaces, juce::String replacement)
            : spaces_(spaces), replacement_(std::move(replacement)) {}
        juce::String filterNewText(juce::TextEditor &, const juce::String &text) override {
            return text.replace("\t", replacement_);
        }
        int getSpaceCount() const { return spaces_; }

    private:
        int spaces_;
        juce::String replacement_;
    };

    TextfieldTextEditor(BoxComponent &box, TextfieldComponent &owner);
    ~TextfieldTextEditor() override;

    bool keyPressed(const juce::KeyPress &key) override;
    void insertTextAtCaret(const juce::String &text) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    // The toolkit draws selected text in one colour; a coloured text's
    // selected part is drawn over it here in the colours of its runs.
    void paintOverChildren(juce::Graphics &g) override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

    // Replaces the whole text without undo history; listeners hear of it and
    // so does the synchronous hook.
    void replaceAllText(const juce::String &text);
    bool insertTextWithAttributes(const juce::String &text);
    // Replaces the text by the runs of a coloured text, each in its font and colour.
    void setTextUsingAttributes(const juce::AttributedString &runs);
    void setAttributesBeforeInsert(const juce::String &text);
    // The run of letters and digits around the index.
    juce::String getWordAtIndex(int index) const;
    // Runs the synchronous hooks when the text or the selection differ from
    // what they were last seen as.
    void checkForChanges();
    // Sets what the hooks compare against without reporting.
    void resetChangeCheck();

    int keyDepth = 0;
    int attributedInsertDepth = 0;
    std::function<void()> onSelectionChange;

private:
    BoxComponent &box_;
    TextfieldComponent &owner_;
    juce::String lastText_;
    juce::Range<int> lastSelection_;
    // The runs of the text last drawn selected, for that text.
    juce::String runsText_;
    juce::AttributedString runs_;
    // Whether the toolkit's outline draws anything in the editor's colours
    // (they are transparent while the box draws its border): read again
    // when a colour or the look-and-feel changes, not at every paint.
    bool outlineShows_ = true;
    void updateOutlineShows();
    JUCE_DECLARE_WEAK_REFERENCEABLE(TextfieldTextEditor)
};

class TextfieldComponent final : public ZoomableComponent,
                                 public juce::TextEditor::Listener,
                                 public TooltipClientDelegating {
public:
    explicit TextfieldComponent(BoxComponent &box);
    ~TextfieldComponent() override;

    void beginEdit(const juce::KeyPress *key);
    void endEdit();
    void somethingChanged();
    // The box's text changed: an editor shows the new text (nothing to do
    // when it already does, as while the text is typed).
    void reloadText() { loadText(nullptr); }
    void updateMouseInterception();
    void showAutocompletion();
    void editorKeyPressed(const juce::KeyPress &key);
    void editorMouseDown();
    bool canCutOrCopy() const;
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;

    // The editor's synchronous text change (Algorithms of the editor: the box
    // hears the text, then the popup).
    void editorTextChanged();
    void editorSelectionChanged();

    TextfieldTextEditor *getEditor() const { return editor_.get(); }
    AutoCompletionComponent *getCompletion() const { return completion_.get(); }
    BoxComponent &getBoxComponent() const { return box_; }
    bool isEditing() const { return editor_ != nullptr; }
    bool getTextChanged() const { return textChanged_; }
    void setEditWhenUnlocked(bool on) { editWhenUnlocked_ = on; }
    bool getEditWhenUnlocked() const { return editWhenUnlocked_; }
    // Makes the completion popup when the box offers completion (and none
    // exists yet).
    void makeCompletion();
    // Whether the box widens with its text when the edit ends: the field's
    // "autofixwidth" under the preference, inverted by Option; never in a
    // locked view.
    bool automaticWidth() const;
    // The zoom factor and font scale the editor's fonts use.
    float fontHeightFor(double size) const;

    // While the box component goes, nothing is handed back to it.
    void detachFromBox() { detached_ = true; }
    bool isDetached() const { return detached_; }

    // Listener callbacks of the toolkit editor.
    void textEditorTextChanged(juce::TextEditor &) override {}
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &) override;

private:
    void createEditor();
    void applySettings();
    void applyFontAndColours();
    void applyColours();
    void loadText(object *view);

    BoxComponent &box_;
    // The popup goes before the editor it listens to.
    std::unique_ptr<TextfieldTextEditor> editor_;
    std::unique_ptr<AutoCompletionComponent> completion_;
    object *textfield_ = nullptr;
    bool initialising_ = false;
    bool textChanged_ = false;
    bool editWhenUnlocked_ = false;
    bool clickStartedEdit_ = false;
    bool detached_ = false;
    std::unique_ptr<juce::MouseCursor> blankCursor_;
    JUCE_DECLARE_WEAK_REFERENCEABLE(TextfieldComponent)
};

}  // namespace qor::editor
