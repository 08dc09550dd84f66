// The message bar of a patcher window: a 26-pixel bar under the find bar
// that shows the patcher's first obtrusive error, the reporting object's
// class as an underlined title, the message, an optional link, an optional
// "Don't show again" check box and a round clear button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "qor/qor.h"

namespace qor::app {
class CheckBoxToggleButton;
}

namespace qor::editor::frame {

class MessageBarComponent;

class MessageBarComponentListener {
public:
    virtual ~MessageBarComponentListener() = default;
    virtual void messageBarClicked(MessageBarComponent *) {}
    virtual void messageBarClearButtonClicked(MessageBarComponent *) {}
    virtual void messageBarLinkButtonClicked(MessageBarComponent *, juce::Button *) {}
};

// A link that opens only web addresses ("http" and "https", exactly) in the
// desktop's browser; any other address opens nothing here.
class QorHyperlinkButton : public juce::HyperlinkButton {
public:
    QorHyperlinkButton(const juce::String &text, const juce::URL &url);
    void clicked() override;
    // Whether the address is one the desktop may open.
    static bool opensInBrowser(const juce::String &url);
};

class MessageBarComponent : public juce::Component, public juce::TooltipClient, public juce::Button::Listener {
public:
    static constexpr int height = 26;

    MessageBarComponent();
    ~MessageBarComponent() override;

    void addListener(MessageBarComponentListener *l) { listeners.push_back(l); }
    void removeListener(MessageBarComponentListener *l) { std::erase(listeners, l); }

    // True when the bar is to be hidden: no message, or one the user chose
    // not to see again.
    bool setMessage(const juce::String &title, const juce::String &message, const juce::String &linkText,
                    const juce::String &linkURL, symbol *key, const juce::String &label);
    void addHyperLink(const juce::String &text, const juce::String &url);
    int hyperLinkWidth() const;
    void setDontShowAgain(symbol *key, const juce::String &label);

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    juce::String getTooltip() override { return {}; }
    void buttonClicked(juce::Button *b) override;

    const juce::String &getTitle() const { return title; }
    const juce::String &getMessage() const { return message; }
    juce::Button *getLinkButton() const { return linkButton.get(); }
    juce::ToggleButton *getDontShowAgainButton() const;
    bool isClearPressedInside() const { return clearPressedInside; }

private:
    template <typename F>
    void tell(F f) {
        // From the last registered to the first; a listener may delete the
        // bar or go itself meanwhile.
        juce::Component::SafePointer<MessageBarComponent> self(this);
        for (size_t i = listeners.size(); i-- > 0;) {
            if (!self) return;
            if (i < listeners.size()) f(listeners[i]);
        }
    }
    int textWidth(const juce::String &s, bool underlined = false) const;

    std::vector<MessageBarComponentListener *> listeners;
    juce::String title, message;
    juce::Font font;
    bool clearPressed = false, clearPressedInside = false;
    std::unique_ptr<juce::URL> linkURL;
    std::unique_ptr<QorHyperlinkButton> linkButton;
    std::unique_ptr<app::CheckBoxToggleButton> dontShowAgain;
    symbol *dontShowAgainKey = nullptr;
};

}  // namespace qor::editor::frame
