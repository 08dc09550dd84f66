// A hyperlink-style text button that opens nothing when clicked: its owners
// listen to its clicks like any button's.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor {

class UnderlinedButton : public juce::HyperlinkButton {
public:
    explicit UnderlinedButton(const juce::String &text) : juce::HyperlinkButton(text, juce::URL()) {}

protected:
    // The link is empty: nothing is opened, the listeners still hear the click.
    void clicked() override {}
};

}  // namespace qor::editor
