/*
 * Builds styled text with clickable links and tells listeners the target of a clicked one. Text
 * arrives in pieces, each spaced against the last character kept, and appendLink records which
 * characters of the joined text its link covers. relayout turns the text into lines, which both
 * painting and the search for a link under the pointer read. Appending and clearing do not lay
 * out, so relayout has to follow before new text can be seen.
 */
#include "editor/lists/hypertext.h"

#include <algorithm>

namespace {

// Characters that attach to the word before them: no space goes before them.
bool attaches(juce::juce_wchar c) {
    return juce::String(":;\"'.,)!?/><&=").containsChar(c);
}

}  // namespace

HypertextComponent::HypertextComponent(juce::Viewport *v) : juce::Component("hypertext"), viewport(v) {
    text.setJustification(juce::Justification::left);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setLineSpacing(0.0f);
}

HypertextComponent::~HypertextComponent() = default;

// Null and a repeated registration are ignored, so one removal is enough.
void HypertextComponent::addLinkListener(Listener *l) {
    if (l != nullptr && !listeners.contains(l)) listeners.add(l);
}

void HypertextComponent::removeLinkListener(Listener *l) { listeners.remove(l); }

// Has side effects: it can append a space to the text, and it moves lastChar on. After "see", the
// piece "here" first adds a space, " here" brings its own, and " , or" comes back as ", or".
juce::String HypertextComponent::verifyText(const juce::String &in, const juce::Font &font, juce::Colour colour) {
    const juce::String trimmed = in.trimStart();
    juce::String result;
    if (lastChar == 0 || juce::CharacterFunctions::isWhitespace(lastChar) ||
        (trimmed.isNotEmpty() && attaches(trimmed[0]))) {
        result = trimmed;
    } else {
        result = in;
        // The space is left out of the returned string, so a link measured by that string does not
        // cover it.
        if (in.isNotEmpty() && !juce::CharacterFunctions::isWhitespace(in[0]) && !attaches(in[0]))
            text.append(" ", font, colour);
    }
    if (result.isNotEmpty()) lastChar = result.getLastCharacter();
    return result;
}

juce::String HypertextComponent::appendText(const juce::String &in, const juce::Font &font, juce::Colour colour) {
    const juce::String result = verifyText(in, font, colour);
    if (result.isNotEmpty()) text.append(result, font, colour);
    return result;
}

void HypertextComponent::appendLink(const juce::String &in, const juce::String &target, const juce::String &tooltip,
                                    const juce::Font &font, juce::Colour colour) {
    const juce::String appended = appendText(in, font, colour);
    const int from = links.empty() ? 0 : links.back()->last + 1;
    auto link = std::make_unique<Link>();
    link->text = in;
    link->target = target;
    link->tooltip = tooltip;
    const int at = appended.isEmpty() ? -1 : text.getText().indexOf(from, appended);
    // An empty link covers nothing; it stays in the list, unreachable.
    link->first = at < 0 ? text.getText().length() : at;
    // last is inclusive: four characters found at 10 give first 10 and last 13. An empty link in a
    // text of length 20 gets 20 and 19.
    link->last = at < 0 ? link->first - 1 : at + appended.length() - 1;
    links.push_back(std::move(link));
}

void HypertextComponent::clear() {
    text.clear();
    // pressed points to a link the list owns, so it is reset before the links are destroyed.
    pressed = nullptr;
    links.clear();
    lastChar = 0;
}

void HypertextComponent::setJustification(juce::Justification j) {
    if (j == justification) return;
    justification = j;
    relayout();
}

void HypertextComponent::setBorder(int horizontal, int vertical) {
    borderX = horizontal;
    borderY = vertical;
    relayout();
}

void HypertextComponent::relayout() {
    // Taking the new size resizes us, which lays out again: once is enough.
    if (relayingOut) return;
    const juce::ScopedValueSetter<bool> busy(relayingOut, true);
    const int w = viewport ? viewport->getWidth() : getWidth();
    layout.createLayout(text, static_cast<float>(std::max(0, w - 2 * borderX)));
    if (viewport) {
        float needed = 2.0f * static_cast<float>(borderY) + layout.getHeight();
        int width = viewport->getWidth();
        if (needed > static_cast<float>(viewport->getHeight())) {
            const int bar = viewport->getScrollBarThickness();
            // The text is too tall, so it is laid out again with room for the scroll bar, as
            // narrower lines may need more height. In a viewport 200 wide with borders of 5 and a
            // bar of 10, the text width drops from 190 to 180.
            layout.createLayout(text, static_cast<float>(std::max(0, w - 2 * borderX - bar)));
            width = viewport->getWidth() - bar;
            needed = 2.0f * static_cast<float>(borderY) + layout.getHeight();
        }
        setSize(width, static_cast<int>(needed));
    }
    repaint();
}

void HypertextComponent::paint(juce::Graphics &g) {
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(borderX), static_cast<float>(borderY), layout.getWidth(),
                                          layout.getHeight()));
}

bool HypertextComponent::isMouseOverLink(const juce::MouseEvent &e, Link *&found) const {
    found = nullptr;
    const juce::Point<float> p = e.position;
    for (int i = 0; i < layout.getNumLines(); ++i) {
        const auto &line = layout.getLine(i);
        // Line bounds are relative to the layout, so they need the same border offset that paint
        // uses.
        const auto bounds = line.getLineBounds().translated(static_cast<float>(borderX), static_cast<float>(borderY));
        if (!bounds.contains(p)) continue;
        const float lineStart = line.getLineBoundsX().getStart() + static_cast<float>(borderX);
        for (const auto &link : links) {
            for (const auto *run : line.runs) {
                if (!(run->stringRange.getEnd() > link->first &&
                      run->stringRange.getStart() < std::max(link->first, link->last)))
                    continue;
                for (const auto &glyph : run->glyphs) {
                    const float left = lineStart + glyph.anchor.x;
                    // The right edge is excluded: with lineStart 15, anchor 30 and width 8, the
                    // glyph takes 45 up to but not including 53.
                    if (p.x >= left && p.x < left + glyph.width) {
                        found = link.get();
                        return true;
                    }
                }
            }
        }
        return false;
    }
    return false;
}

void HypertextComponent::mouseDown(const juce::MouseEvent &e) {
    Link *link = nullptr;
    if (isMouseOverLink(e, link)) {
        pressed = link;
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    setTooltip({});
}

void HypertextComponent::mouseUp(const juce::MouseEvent &e) {
    Link *link = nullptr;
    if (isMouseOverLink(e, link) && link == pressed) {
        // Copied because a listener may call clear, which destroys the link while later listeners
        // still need its target.
        const juce::String target = link->target;
        juce::Component::BailOutChecker checker(this);
        listeners.callChecked(checker, [&](Listener &l) { l.linkClicked(this, target); });
        // A listener may have deleted this component, and then pressed must not be touched.
        if (checker.shouldBailOut()) return;
    }
    pressed = nullptr;
}

void HypertextComponent::mouseMove(const juce::MouseEvent &e) {
    Link *link = nullptr;
    const bool over = isMouseOverLink(e, link);
    if (over || pressed != nullptr) {
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // over is tested first because link is null when only a held press led here.
        setTooltip(over && link->tooltip.isNotEmpty() ? link->tooltip : juce::String());
    } else {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        setTooltip({});
    }
}
