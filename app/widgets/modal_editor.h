// The modal text editor: a small resizable window beside an anchor component
// with a label, a multi-line text field and OK and Cancel buttons; its caller
// runs the modal loop (1 OK, 0 Cancel) and reads the edited text.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::app {

class ModalEditorWindow;

class ModalEditorComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener {
public:
    ModalEditorComponent(ModalEditorWindow *window, const juce::String &text, const juce::String &label,
                         bool returnEndsEditing);
    ~ModalEditorComponent() override;

    void resized() override;
    void paint(juce::Graphics &) override;
    void buttonClicked(juce::Button *) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;

    juce::TextEditor editor;
    juce::TextButton ok, cancel;
    juce::Label label;

private:
    ModalEditorWindow *window_;
    int dragX_ = 0, dragY_ = 0;
};

class ModalEditorWindow : public juce::ResizableWindow, public juce::ComponentMovementWatcher {
public:
    static constexpr int width = 418, height = 260, offset = 25;

    ModalEditorWindow(juce::Component *anchor, const juce::String &text, const juce::String &label,
                      bool returnEndsEditing);
    ~ModalEditorWindow() override;

    void getEditorText(juce::String &text) const;
    ModalEditorComponent *getEditor() const { return content_; }

    void paint(juce::Graphics &) override;
    void componentMovedOrResized(bool moved, bool resized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    juce::Component *anchor_;
    ModalEditorComponent *content_;
};

}  // namespace qor::app
