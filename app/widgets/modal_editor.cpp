// The modal text editor: see modal_editor.h.
#include "app/widgets/modal_editor.h"

#include "app/widgets/widget_services.h"
#include "kernel/foundation/translation.h"
#include "qor/qor.h"

namespace qor::app {

// The component holds a plain pointer to the window that creates it, and its handlers use that
// pointer without a check, so the window must be non-null and outlive it.
ModalEditorComponent::ModalEditorComponent(ModalEditorWindow *window, const juce::String &text,
                                           const juce::String &labelText, bool returnEndsEditing)
    : window_(window) {
    editor.setMultiLine(true, true);
    // Return starts a new line unless returnEndsEditing is set. Then the editor reports the key to
    // textEditorReturnKeyPressed instead, which presses OK.
    editor.setReturnKeyStartsNewLine(!returnEndsEditing);
    editor.setScrollbarsShown(true);
    editor.setFont(system_font(14.0f, juce::Font::plain));
    editor.setBorder(juce::BorderSize<int>(1));
    editor.setText(text, false);
    const juce::Colour fore = theme_colour("jed_defaulttext");
    editor.setColour(juce::TextEditor::backgroundColourId, theme_colour("jed_background"));
    editor.setColour(juce::TextEditor::textColourId, fore);
    editor.setColour(juce::TextEditor::highlightedTextColourId, fore);
    editor.setColour(juce::TextEditor::highlightColourId, theme_colour("jed_hilite"));
    getLookAndFeel().setColour(juce::CaretComponent::caretColourId, fore);
    editor.addListener(this);
    addAndMakeVisible(editor);
    for (auto [button, name] : {std::pair{&ok, "OK"}, std::pair{&cancel, "Cancel"}}) {
        // The translated title is both the button's text and its name. buttonClicked tells the
        // buttons apart by translating the same words again, so the two places must use the same
        // strings.
        const juce::String t = String_tr(name);
        button->setButtonText(t);
        button->setName(t);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    label.setText(labelText, juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, theme_colour("toolbar_enabled_off"));
    addAndMakeVisible(label);
}

ModalEditorComponent::~ModalEditorComponent() {
    editor.removeListener(this);
    ok.removeListener(this);
    cancel.removeListener(this);
}

// The margins are fixed and the editor takes the rest. For a content of 418 by 260 the editor is
// 375 by 169 at (21, 44), OK starts at x 344 and Cancel at 285, which leaves 8 pixels between
// them.
void ModalEditorComponent::resized() {
    const int w = getWidth(), h = getHeight();
    editor.setBounds(21, 44, w - 43, h - 91);
    ok.setBounds(w - 74, h - 36, 51, 18);
    cancel.setBounds(w - 133, h - 36, 51, 18);
    label.setBounds(21, 17, label.getFont().getStringWidth(label.getText()) + 7, 18);
}

void ModalEditorComponent::paint(juce::Graphics &g) { g.fillAll(theme_colour("projectwindow_background")); }

void ModalEditorComponent::buttonClicked(juce::Button *button) {
    if (button->getName() == String_tr("OK"))
        window_->exitModalState(1);
    else if (button->getName() == String_tr("Cancel"))
        window_->exitModalState(0);
}

// The keys go through the buttons, so keyboard and mouse both end the modal state in
// buttonClicked.
void ModalEditorComponent::textEditorReturnKeyPressed(juce::TextEditor &) { ok.triggerClick(); }
void ModalEditorComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { cancel.triggerClick(); }

void ModalEditorComponent::mouseDown(const juce::MouseEvent &) {
    dragX_ = window_->getX();
    dragY_ = window_->getY();
}

// Measured in screen coordinates because the component moves along with the window during the
// drag, so local positions would shift under the mouse. A window at x 100 with the mouse 30 to the
// right goes to 130.
void ModalEditorComponent::mouseDrag(const juce::MouseEvent &e) {
    const juce::Point<float> moved = e.getScreenPosition().toFloat() - e.getMouseDownScreenPosition().toFloat();
    window_->setTopLeftPosition(dragX_ + juce::roundToInt(moved.x), dragY_ + juce::roundToInt(moved.y));
}

ModalEditorWindow::ModalEditorWindow(juce::Component *anchor, const juce::String &text, const juce::String &label,
                                     bool returnEndsEditing)
    : juce::ResizableWindow({}, juce::Colours::white, true), juce::ComponentMovementWatcher(anchor), anchor_(anchor) {
    content_ = new ModalEditorComponent(this, text, label, returnEndsEditing);
    setContentOwned(content_, false);
    setWantsKeyboardFocus(false);
    setResizable(true, true);
    const juce::Point<int> p = anchor ? anchor->getScreenPosition() : juce::Point<int>();
    const juce::Rectangle<int> d = widgets().display_user_area(p);
    // Pushed back when it would pass the right or bottom edge: with an anchor at x 1700 and a
    // display ending at 1920, 1725 + 418 is too far, so x becomes 1502.
    int x = p.x + offset, y = p.y + offset;
    if (x + width > d.getRight()) x = d.getRight() - width;
    if (y + height > d.getBottom()) y = d.getBottom() - height;
    setBounds(x, y, width, height);
}

// Deletes the owned content while the window it points to still exists.
ModalEditorWindow::~ModalEditorWindow() { clearContentComponent(); }

void ModalEditorWindow::getEditorText(juce::String &text) const { text = content_->editor.getText(); }

void ModalEditorWindow::paint(juce::Graphics &g) { g.fillAll(theme_colour("projectwindow_background")); }

// Keeps the window 25 pixels right of and below the anchor whenever the anchor moves. A mere
// resize of the anchor, or having no anchor, changes nothing.
void ModalEditorWindow::componentMovedOrResized(bool moved, bool) {
    if (!moved || !anchor_) return;
    setTopLeftPosition(anchor_->getScreenPosition() + juce::Point<int>(offset, offset));
    toFront(true);
}

}  // namespace qor::app
