// Flowing text built from runs of plain text and links, each with its own font
// and colour, wrapped to the width available; clicking a link tells the
// listeners its target. Runs are appended one by one and a single space is
// put between runs where words would otherwise run together. Usually placed
// in a viewport, whose width it fills and whose height it grows into.
// Appending does not lay the text out: the owner calls relayout when done.
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class HypertextComponent : public juce::Component, public juce::SettableTooltipClient {
public:
    struct Link {
        virtual ~Link() = default;
        juce::String text, target, tooltip;
        int first = 0, last = 0;  // character indices in the whole text, both inclusive
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void linkClicked(HypertextComponent *, const juce::String &target) = 0;
        virtual void mouseOverLink(HypertextComponent *, const juce::String &) {}
    };

    explicit HypertextComponent(juce::Viewport *viewport = nullptr);
    ~HypertextComponent() override;

    void addLinkListener(Listener *);
    void removeLinkListener(Listener *);

    juce::String appendText(const juce::String &text, const juce::Font &, juce::Colour);
    void appendLink(const juce::String &text, const juce::String &target, const juce::String &tooltip,
                    const juce::Font &, juce::Colour);
    juce::String verifyText(const juce::String &text, const juce::Font &, juce::Colour);
    void clear();

    void setJustification(juce::Justification);
    void setBorder(int horizontal, int vertical);
    void relayout();

    bool isMouseOverLink(const juce::MouseEvent &, Link *&link) const;

    const juce::String &getText() const noexcept { return text.getText(); }
    const juce::TextLayout &getLayout() const noexcept { return layout; }
    int getNumLinks() const noexcept { return static_cast<int>(links.size()); }
    const Link &getLink(int i) const { return *links[static_cast<size_t>(i)]; }

    void paint(juce::Graphics &) override;
    void resized() override { relayout(); }
    void mouseDown(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void mouseMove(const juce::MouseEvent &) override;
    void mouseEnter(const juce::MouseEvent &) override {}
    void mouseExit(const juce::MouseEvent &) override {}
    void mouseDrag(const juce::MouseEvent &) override {}

private:
    std::vector<std::unique_ptr<Link>> links;
    juce::AttributedString text;
    juce::TextLayout layout;
    juce::ListenerList<Listener> listeners;
    juce::Justification justification{juce::Justification::centredLeft};
    Link *pressed = nullptr;
    juce::Viewport *viewport;
    int borderX = 0, borderY = 0;
    juce::juce_wchar lastChar = 0;
    bool relayingOut = false;

    JUCE_DECLARE_NON_COPYABLE(HypertextComponent)
};
