/*
 * Draws a message bar with an optional title, link, "don't show again" box and clear button, and
 * reports clicks to its listeners. setMessage is the entry point: it checks the stored preference
 * for the key, then creates or drops the link and the box. The bar listens to both child buttons,
 * and resized places them around the text that paint draws. The box writes the same preference
 * that setMessage reads, so a ticked box suppresses later messages with that key.
 */
#include "editor/frame/message_bar.h"

#include <cmath>

#include "app/widgets/small_widgets.h"
#include "app/widgets/widget_services.h"
#include "platform/processes.h"
#include "qor/qor_preferences.h"

namespace qor::editor::frame {

namespace {

// The clear button's circle: diameter 12, its left edge this far from the
// bar's right end.
int clear_x(int W, int H) { return static_cast<int>(W - (H * 0.5 - 6 + 12)); }

// The interface font's own face ("Lato Regular" names a family and a style).
juce::Font bar_font() { return qor::app::named_font(systemfontsym(), 14.0f, juce::Font::plain); }

}  // namespace

// --- The link ----------------------------------------------------------------------------------------

QorHyperlinkButton::QorHyperlinkButton(const juce::String &text, const juce::URL &url)
    : juce::HyperlinkButton(text, url.toString(false).isEmpty() ? juce::URL(text) : url) {}

// The test for a colon matters because a string without one is returned whole as its own scheme,
// and a bare "http" would pass. The case is ignored, so "HTTP:" counts, while "mailto:" does not.
bool QorHyperlinkButton::opensInBrowser(const juce::String &url) {
    const juce::String scheme = url.upToFirstOccurrenceOf(":", false, false);
    return url.containsChar(':') && (scheme.equalsIgnoreCase("http") || scheme.equalsIgnoreCase("https"));
}

void QorHyperlinkButton::clicked() {
    const juce::String address = getURL().toString(true);
    // The desktop opens web pages only; the address is one argument of the
    // opener, never read by a shell.
    if (opensInBrowser(address)) qor::platform::desktop_open(address.toStdString());
}

// --- The bar ----------------------------------------------------------------------------------------

MessageBarComponent::MessageBarComponent() : font(bar_font()) { setSize(0, height); }

// The bar takes itself off both buttons before the members holding them are destroyed.
MessageBarComponent::~MessageBarComponent() {
    if (linkButton) linkButton->removeListener(this);
    if (dontShowAgain) dontShowAgain->removeListener(this);
}

juce::ToggleButton *MessageBarComponent::getDontShowAgainButton() const { return dontShowAgain.get(); }

int MessageBarComponent::textWidth(const juce::String &s, bool underlined) const {
    // Underlining is set on a copy, so the bar's own font stays plain.
    juce::Font f = font;
    f.setUnderline(underlined);
    return f.getStringWidth(s);
}

// Returns true when there is nothing to show, that is, when the message is empty or its key is
// suppressed. The title and message are stored in either case.
bool MessageBarComponent::setMessage(const juce::String &newTitle, const juce::String &newMessage,
                                     const juce::String &linkText, const juce::String &url, symbol *key,
                                     const juce::String &label) {
    title = newTitle;
    message = newMessage;
    bool suppressed = false;
    if (key && *key->name)
        if (t_dictionary *prefs = simpleprefs_dictionary()) {
            t_atom_long v = 0;
            // A lookup result of 0 means the key was found; a missing key or a stored 0 leaves the
            // message showing.
            suppressed = dictionary_getlong(prefs, key, &v) == 0 && v != 0;
        }
    if (!suppressed && message.isNotEmpty()) {
        setDontShowAgain(key, label);
        // Either the text or the address is enough for a link; with an empty address the button
        // uses its text as the address.
        if (linkText.isNotEmpty() || url.isNotEmpty()) {
            addHyperLink(linkText, url);
        } else {
            if (linkButton) linkButton->removeListener(this);
            linkButton.reset();
            linkURL.reset();
        }
    } else {
        // With nothing to show, both buttons go, each losing its listener before it is deleted.
        if (linkButton) linkButton->removeListener(this);
        linkButton.reset();
        linkURL.reset();
        dontShowAgainKey = nullptr;
        if (dontShowAgain) dontShowAgain->removeListener(this);
        dontShowAgain.reset();
    }
    repaint();
    return message.isEmpty() || suppressed;
}

void MessageBarComponent::setDontShowAgain(symbol *key, const juce::String &label) {
    // A null or empty key has nowhere to store the choice, so the bar then has no box.
    dontShowAgainKey = key && *key->name ? key : nullptr;
    if (!dontShowAgainKey) {
        if (dontShowAgain) dontShowAgain->removeListener(this);
        dontShowAgain.reset();
        return;
    }
    if (dontShowAgain) return;
    dontShowAgain = std::make_unique<app::CheckBoxToggleButton>(
        label.isNotEmpty() ? label : juce::String::fromUTF8(str_tr("Don't show again")));
    dontShowAgain->colorName = gensym("inspector_disabled_text");
    dontShowAgain->font = font;
    addAndMakeVisible(*dontShowAgain);
    dontShowAgain->addListener(this);
    // Adding a child does not change the bar's size, so the new box has to be placed by an
    // explicit call.
    resized();
}

void MessageBarComponent::addHyperLink(const juce::String &text, const juce::String &url) {
    // The link is built anew for each message, and the old one is detached before it is deleted.
    if (linkButton) linkButton->removeListener(this);
    linkButton.reset();
    linkURL = std::make_unique<juce::URL>(url);
    linkButton = std::make_unique<QorHyperlinkButton>(text, *linkURL);
    addAndMakeVisible(*linkButton);
    linkButton->addListener(this);
    resized();
}

// Gives the width of the title, colon and message, limited to the bar's width less 36. In a bar
// 400 wide, 300 pixels of text give 300 and 500 give 364; resized adds 30 for the link's left
// edge.
int MessageBarComponent::hyperLinkWidth() const {
    int w = textWidth(message);
    if (title.isNotEmpty()) w += textWidth(title, true) + textWidth(":");
    return std::min(getWidth() - 36, w);
}

void MessageBarComponent::resized() {
    const int W = getWidth(), H = getHeight();
    // The link is placed first because the box below is shown or hidden by where the link ends.
    if (linkButton) {
        juce::Font f = font;
        f.setUnderline(true);
        linkButton->setFont(f, false, juce::Justification::centred);
        linkButton->setBounds(hyperLinkWidth() + 30, 0, f.getStringWidth(linkButton->getButtonText()) + 3, H);
    }
    if (dontShowAgain) {
        const int c = font.getStringWidth(dontShowAgain->getButtonText()) +
                      static_cast<int>(dontShowAgain->font.getHeight() - 1 + 8);
        // The box moves one pixel with the clear button while that is held down. In a bar 600 by
        // 24 the button starts at 582, so a box 130 wide sits at 440.
        const int x = clear_x(W, H) + (clearPressedInside ? 1 : 0);
        dontShowAgain->setBounds(x - c - 12, 0, c, H);
        const int texts = (title.isNotEmpty() ? textWidth(title, true) + textWidth(":") : 0) + textWidth(message);
        // Nor may it lie over the link that follows the message.
        const bool clear_of_link = !linkButton || linkButton->getRight() <= dontShowAgain->getX();
        // The box yields to the text: at those sizes it shows while the title and message take
        // less than 422 pixels.
        dontShowAgain->setVisible(W > c + texts + 12 + 36 && clear_of_link);
    }
}

void MessageBarComponent::paint(juce::Graphics &g) {
    const int W = getWidth(), H = getHeight();
    g.setGradientFill(juce::ColourGradient(juce::Colour(255, 242, 182), 0.0f, 0.0f, juce::Colour(250, 231, 147), 0.0f,
                                           static_cast<float>(H), false));
    g.fillAll();
    int titleW = 0;
    g.setColour(juce::Colours::black);
    if (title.isNotEmpty()) {
        juce::Font underlined = font;
        underlined.setUnderline(true);
        titleW = underlined.getStringWidth(title);
        g.setFont(underlined);
        g.drawText(title, juce::Rectangle<int>(10, 0, std::max(0, W - H), H), juce::Justification::centredLeft, true);
        g.setFont(font);
        g.drawText(":", juce::Rectangle<int>(titleW + 10, 0, 100, H), juce::Justification::centredLeft, false);
    }
    g.setFont(font);
    const int x = titleW + (title.isNotEmpty() ? font.getStringWidth(":") : 0) + 16;
    // The message is drawn 22 pixels narrower than the room left, so the limit of 23 leaves it at
    // least one pixel.
    if (W - x >= 23)
        g.drawText(message, juce::Rectangle<int>(x, 0, W - x - 22, H), juce::Justification::centredLeft, true);

    // The clear button.
    const float shift = clearPressedInside ? 1.0f : 0.0f;
    // The same position as clear_x but without rounding down, so at an odd height such as 25 the
    // circle keeps its half pixel.
    const float cx = static_cast<float>(W - (H * 0.5 - 6 + 12)) + shift;
    const float cy = static_cast<float>(H * 0.5 - 6) + shift;
    g.setColour(juce::Colour(128, 128, 128));
    g.fillEllipse(cx, cy, 12.0f, 12.0f);
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.drawLine(cx + 3, cy + 3, cx + 9, cy + 9, 1.5f);
    g.drawLine(cx + 3, cy + 9, cx + 9, cy + 3, 1.5f);

    g.setColour(juce::Colour(182, 186, 192));
    g.fillRect(0, H - 1, W, 1);
}

void MessageBarComponent::mouseDown(const juce::MouseEvent &e) {
    const int W = getWidth(), H = getHeight();
    // The clear button answers in a square as wide as the bar is high, larger than its circle:
    // from x 576 in a bar 600 by 24. A press there does nothing final until the release, while a
    // press elsewhere is reported at once.
    if (e.x >= W - H) {
        clearPressed = clearPressedInside = true;
        resized();
        repaint();
        return;
    }
    tell([this](MessageBarComponentListener *l) { l->messageBarClicked(this); });
}

void MessageBarComponent::mouseDrag(const juce::MouseEvent &e) {
    // Only a press that began on the clear button is followed. Dragging off it releases the
    // pressed look and dragging back restores it.
    if (!clearPressed) return;
    const int W = getWidth(), H = getHeight();
    const bool inside = e.y >= 0 && e.y < H && e.x >= W - H && e.x < W;
    if (inside == clearPressedInside) return;
    clearPressedInside = inside;
    resized();
    repaint();
}

void MessageBarComponent::mouseUp(const juce::MouseEvent &) {
    if (!clearPressed) return;
    // The result is saved before the flags are reset, and the listeners are told last, when the
    // bar is back in its released state.
    const bool dismiss = clearPressedInside;
    clearPressed = clearPressedInside = false;
    resized();
    repaint();
    if (dismiss) tell([this](MessageBarComponentListener *l) { l->messageBarClearButtonClicked(this); });
}

void MessageBarComponent::buttonClicked(juce::Button *b) {
    if (dontShowAgain && b == dontShowAgain.get()) {
        if (!dontShowAgainKey) return;
        if (t_dictionary *prefs = simpleprefs_dictionary())
            dictionary_appendlong(prefs, dontShowAgainKey, dontShowAgain->getToggleState() ? 1 : 0);
        return;
    }
    if (linkButton && b == linkButton.get()) {
        // This is in addition to the link's own clicked, which opens the address.
        tell([this, b](MessageBarComponentListener *l) { l->messageBarLinkButtonClicked(this, b); });
    }
}

}  // namespace qor::editor::frame
