// The round close button with a cross, and the "closebutton" box that puts
// one into each view of its patcher and tells the objects attached to it of
// every click with "mousedown".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "qor/qor.h"

namespace qor::editor {

// Hears the clicks of a close button made for a "closebutton" box and sends
// the box "click", as long as the box exists.
class CloseButtonBoxListener : public juce::Button::Listener {
public:
    explicit CloseButtonBoxListener(object *box);
    ~CloseButtonBoxListener() override;
    void buttonClicked(juce::Button *) override;
    // The box, or null once it was freed.
    object *box() const;

private:
    object *box_;  // a weak pointer to the box
};

// A circular button with a cross. Its text (if any) is not drawn. It never
// takes the keyboard focus and is not brought to front when clicked.
class CloseButton : public juce::Button {
public:
    explicit CloseButton(const juce::String &text = {});
    // A button of a "closebutton" box: drawn in the box's colours, its clicks
    // sent to the box.
    explicit CloseButton(object *box);
    ~CloseButton() override;

    void paintButton(juce::Graphics &, bool isMouseOver, bool isButtonDown) override;

private:
    void setUp();
    std::unique_ptr<CloseButtonBoxListener> boxListener_;
};

}  // namespace qor::editor

extern "C" {
// Registers the "closebutton" box class.
void closebutton_initclass(void);
}
