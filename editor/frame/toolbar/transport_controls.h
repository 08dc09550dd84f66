// The transport, title and search-bar controls' records and components,
// shared with their tests.
#pragma once

#include <memory>
#include <string>

#include "editor/frame/toolbar/toolbar_controls.h"
#include "editor/text/search_field.h"
#include "qor/qor_itm.h"

namespace qor::editor::frame {

struct t_toolbartransport {
    t_toolbarcontrol c;
    t_itm *transport;
    void *tick;
    void *qelem;
    char dragging;
    long ticks;  // beat ticks served (repaint requests)
    double lastDelay;  // the last re-arm, in milliseconds
};

// The tempo of an Alt-drag that moved dy pixels from the start tempo.
double transport_drag_tempo(double startTempo, double dy);
// The text "#search/" plus the URL-encoded text, for any length of text.
std::string search_address(const char *text);

class ToolbarTransportComponent : public ToolbarControlComponent {
public:
    explicit ToolbarTransportComponent(t_toolbartransport *x);
    void mouseMove(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    double dragStartY = 0, dragStartTempo = 0;

private:
    t_toolbartransport *x_;
};

class ToolbarTitleComponent : public ToolbarControlComponent {
public:
    using ToolbarControlComponent::ToolbarControlComponent;
    void mouseDown(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    // What the last paint drew: the bold head and the light tail (empty when
    // left out).
    juce::String head, tail;
};

class ToolbarSearchBarComponent : public ToolbarControlComponent,
                                  public juce::TextEditor::Listener,
                                  public qor::editor::ClearableTextEditorListener {
public:
    ToolbarSearchBarComponent(PatcherToolbarItemComponent *i, object *o, t_jcontrol *c);
    ~ToolbarSearchBarComponent() override;
    void mouseDown(const juce::MouseEvent &) override {}
    void enablementChanged() override { updateColors(); }
    void resized() override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { textEditorFocusLost(editor->getEditor()); }
    void textEditorFocusLost(juce::TextEditor &) override {}
    void textEditorReturnKeyPressed(juce::TextEditor &) override { performSearch(false); }
    void textEditorTextChanged(juce::TextEditor &) override { performSearch(true); }
    void updateColors();
    void performSearch(bool incremental);
    std::unique_ptr<qor::editor::ClearableTextEditor> editor;
};

}  // namespace qor::editor::frame
