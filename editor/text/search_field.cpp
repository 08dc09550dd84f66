// The search field and its focus-shy inner editor: see search_field.h.
#include "editor/text/search_field.h"

#include <algorithm>
#include <cmath>

#include "app/widgets/widget_services.h"

namespace qor::editor {

// --- The focus-shy editor ---------------------------------------------------------------------

UnfocusedTextEditor::UnfocusedTextEditor() { setWantsKeyboardFocus(false); }

// The first click switches the focus permission on before asking for the focus, because the
// toolkit does not give it to a component that does not want it. The base handler comes last, so
// it places the caret and starts a selection in an editor that already holds the focus.
void UnfocusedTextEditor::mouseDown(const juce::MouseEvent &e) {
    if (!hasKeyboardFocus(true)) {
        setWantsKeyboardFocus(true);
        grabKeyboardFocus();
    }
    juce::TextEditor::mouseDown(e);
}

// Takes back the permission mouseDown granted, then lets the base class do its own focus-loss
// work.
void UnfocusedTextEditor::focusLost(FocusChangeType cause) {
    setWantsKeyboardFocus(false);
    juce::TextEditor::focusLost(cause);
}

// --- The field --------------------------------------------------------------------------------

namespace {

// The glass drawn in paint spans about x 6 to 18, so this strip and those coordinates have to
// change together.
constexpr int kGlassWidth = 18;
// Matches the 18 in clearButtonArea: a 12 pixel circle and a 6 pixel margin at its right.
constexpr int kClearWidth = 18;

}  // namespace

// The editor's own background and outlines are made transparent so that the rounded field from
// paint shows through. The theme's highlight colour serves twice, for selected text and for the
// focus ring.
ClearableTextEditor::ClearableTextEditor(bool unfocused)
    : editor_(unfocused ? std::make_unique<UnfocusedTextEditor>() : std::make_unique<juce::TextEditor>()),
      highlightBackgroundColour_(app::theme_colour("standardappletexthilite")) {
    editor_->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor_->setColour(juce::TextEditor::highlightColourId, highlightBackgroundColour_);
    // The field draws its own focus ring around the editor.
    editor_->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor_->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // Lets typing and clearing reach textEditorTextChanged, which shows or hides the clear button.
    editor_->addListener(this);
    editor_->setPopupMenuEnabled(false);
    editor_->setIndents(5, 3);
    editor_->setFont(app::system_font(14.0f, juce::Font::plain));
    addAndMakeVisible(editor_.get());
}

// The listener goes first, then the editor, while the field is still whole: the editor detaches
// itself from its parent as it is destroyed.
ClearableTextEditor::~ClearableTextEditor() {
    editor_->removeListener(this);
    editor_.reset();
}

void ClearableTextEditor::setTextColour(juce::Colour c) {
    editor_->setColour(juce::TextEditor::backgroundColourId, c.withAlpha(0.0f));
    editor_->setColour(juce::TextEditor::textColourId, c);
    editor_->setColour(juce::TextEditor::highlightedTextColourId, c);
    editor_->setColour(juce::CaretComponent::caretColourId, c);
    // Text already in the editor keeps the colour it was inserted with, so setting the colour ids
    // alone would recolour only later text.
    editor_->applyColourToAllText(c, true);
}

// The toolkit takes placeholder text and colour in one call. Both are kept here, so this setter
// and setEmptyText can be called in either order.
void ClearableTextEditor::setEmptyTextColour(juce::Colour c) {
    emptyTextColour_ = c;
    editor_->setTextToShowWhenEmpty(emptyText_, emptyTextColour_);
}

void ClearableTextEditor::setEmptyText(const juce::String &text) {
    emptyText_ = text;
    editor_->setTextToShowWhenEmpty(emptyText_, emptyTextColour_);
}

void ClearableTextEditor::setHighlightBackgroundColour(juce::Colour c) {
    highlightBackgroundColour_ = c;
    editor_->setColour(juce::TextEditor::highlightColourId, c);
}

void ClearableTextEditor::setHasClearButton(bool has) {
    hasClearButton_ = has;
    // Recomputed from the text, because textEditorTextChanged ignores changes while the field has
    // no clear button.
    clearButtonShown_ = has && editor_->getTotalNumChars() > 0;
    repaint();
}

void ClearableTextEditor::setText(const juce::String &text, bool notify) {
    editor_->setText(text, notify);
    // Unannounced, the text reaches no listener, this field included.
    if (!notify) textEditorTextChanged(*editor_);
}

// For a 200 by 24 field this gives x 182, y 6, 12 by 12. Painting and both mouse handlers use it,
// so the drawn circle and the clickable square stay aligned.
juce::Rectangle<int> ClearableTextEditor::clearButtonArea() const {
    return {getWidth() - 18, getHeight() / 2 - 6, 12, 12};
}

// The glass takes its strip first, the clear button next, the editor what is left. With both, a
// width of 200 gives the editor x 18 and width 164; a width of 25 gives strips of 18 and 7 and an
// editor of width 0, never a negative one.
void ClearableTextEditor::resized() {
    const int w = getWidth();
    const int glass = hasMagnifyingGlass_ ? std::min(w, kGlassWidth) : 0;
    const int rest = w - glass;
    const int clear = hasClearButton_ ? std::min(rest, kClearWidth) : 0;
    editor_->setBounds(glass, 0, rest - clear, getHeight());
}

void ClearableTextEditor::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    // A 200 by 24 field gets min(10, 80) = 10; the shorter side decides.
    const float radius = static_cast<float>(
        std::min(std::lround(0.4 * static_cast<double>(h)), std::lround(0.4 * static_cast<double>(w))));
    // The 2 pixel inset leaves room for the focus ring, whose 2.5 pixel stroke reaches 1.25 pixels
    // outside this rectangle.
    const juce::Rectangle<float> field(2.0f, 2.0f, static_cast<float>(w - 4), static_cast<float>(h - 4));
    g.setColour(backgroundColour_);
    g.fillRoundedRectangle(field, radius);
    if (editor_->hasKeyboardFocus(true)) {
        g.setColour(highlightBackgroundColour_);
        g.drawRoundedRectangle(field, radius, 2.5f);
    }
    if (hasMagnifyingGlass_) {
        const float m = static_cast<float>(h / 2 - 6);
        g.setColour(magnifyingGlassColour_);
        g.drawEllipse(7.0f, m + 1.0f, 8.0f, 8.0f, 2.0f);
        g.drawLine(14.0f, m + 8.0f, 18.0f, m + 12.0f, 2.0f);
    }
    if (hasClearButton_ && clearButtonShown_) {
        const juce::Rectangle<int> area = clearButtonArea();
        g.setColour(clearButtonPressed_ ? magnifyingGlassColour_.darker(0.4f) : magnifyingGlassColour_);
        g.fillEllipse(area.toFloat());
        // The circle's centre: w - 18 + 6 and h / 2 - 6 + 6. The cross is drawn in the background
        // colour, so it looks cut out of the disc.
        const float cx = static_cast<float>(w - 12), cy = static_cast<float>(h / 2);
        g.setColour(backgroundColour_);
        g.drawLine(cx - 3, cy - 3, cx + 3, cy + 3, 1.0f);
        g.drawLine(cx - 3, cy + 3, cx + 3, cy - 3, 1.0f);
    }
}

// Only arms the button. The text is cleared in mouseUp if the release is also inside the area, so
// dragging off cancels.
void ClearableTextEditor::mouseDown(const juce::MouseEvent &e) {
    if (clearButtonArea().contains(e.getPosition())) {
        clearButtonPressed_ = true;
        repaint();
    }
}

void ClearableTextEditor::mouseUp(const juce::MouseEvent &e) {
    if (!clearButtonPressed_) return;
    clearButtonPressed_ = false;
    repaint();
    // Sent with notification, so the owner's listeners and this field's own handler learn that the
    // text is gone.
    if (clearButtonArea().contains(e.getPosition())) editor_->setText({}, true);
}

// Repaints only when the field turns from empty to filled or back: typing "ab" into an empty field
// repaints it once here, at the "a".
void ClearableTextEditor::textEditorTextChanged(juce::TextEditor &) {
    if (!hasClearButton_) return;
    const bool shown = editor_->getTotalNumChars() > 0;
    if (shown == clearButtonShown_) return;
    clearButtonShown_ = shown;
    repaint();
}

}  // namespace qor::editor
