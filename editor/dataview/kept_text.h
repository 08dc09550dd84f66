// A cell's text laid out once and drawn from that layout while the text,
// its font and its place stay the same. The toolkit lays a text out again at
// each paint unless it is among the 128 layouts it keeps for the whole
// program, fewer than the texts of a screenful of rows, so every repaint of
// a table laid out all of its texts again (and looked each one up among the
// kept ones first). The layouts are made as the toolkit's drawText and
// drawFittedText make them, so the pixels are the same. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class KeptTextLayout {
public:
    // As juce::Graphics::drawText: one line, cut to the area's width (with
    // an ellipsis when asked), placed in the area by the justification.
    void drawText(juce::Graphics &g, const juce::String &text, juce::Rectangle<float> area,
                  juce::Justification justification, bool ellipsis) {
        if (text.isEmpty() || !g.clipRegionIntersects(area.getSmallestIntegerContainer())) return;
        if (!keeps(kind::line, g.getCurrentFont(), text, area, justification, 0, 0, ellipsis)) {
            glyphs.clear();
            glyphs.addCurtailedLineOfText(*font, text, 0.0f, 0.0f, area.getWidth(), ellipsis);
            glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                                 area.getHeight(), justification);
        }
        glyphs.draw(g);
    }

    void drawText(juce::Graphics &g, const juce::String &text, int x, int y, int width, int height,
                  juce::Justification justification, bool ellipsis) {
        drawText(g, text, juce::Rectangle<int>(x, y, width, height).toFloat(), justification, ellipsis);
    }

    // As juce::Graphics::drawFittedText: up to the given lines, squeezed
    // down to the minimum horizontal scale before it is cut.
    void drawFittedText(juce::Graphics &g, const juce::String &text, juce::Rectangle<int> area,
                        juce::Justification justification, int lines, float minimumScale) {
        if (text.isEmpty() || area.isEmpty() || !g.clipRegionIntersects(area)) return;
        const juce::Rectangle<float> a = area.toFloat();
        if (!keeps(kind::fitted, g.getCurrentFont(), text, a, justification, lines, minimumScale, false)) {
            glyphs.clear();
            glyphs.addFittedText(*font, text, a.getX(), a.getY(), a.getWidth(), a.getHeight(), justification, lines,
                                 minimumScale);
        }
        glyphs.draw(g);
    }

private:
    enum class kind { none, line, fitted };

    // Whether the layout kept is the one asked for; when not, what is asked
    // becomes the layout's description (the caller lays it out).
    bool keeps(kind k, const juce::Font &f, const juce::String &t, juce::Rectangle<float> a, juce::Justification j,
               int l, float s, bool e) {
        if (made == k && area == a && flags == j.getFlags() && lines == l && scale == s && ellipsis == e &&
            text == t && font && *font == f)
            return true;
        made = k;
        font = f;
        text = t;
        area = a;
        flags = j.getFlags();
        lines = l;
        scale = s;
        ellipsis = e;
        return false;
    }

    kind made = kind::none;
    std::optional<juce::Font> font;  // none until a text is laid out (a font made is not free)
    juce::String text;
    juce::Rectangle<float> area;
    int flags = 0, lines = 0;
    float scale = 0;
    bool ellipsis = false;
    juce::GlyphArrangement glyphs;
};
