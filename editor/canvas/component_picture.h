// A component drawn into a picture of its own and the picture drawn back in
// its place, as the toolkit's buffering does: for the pictures the canvas
// and its boxes keep.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor {

// Paints what of the component lies outside `valid` into the picture, at the
// scale; a transparent picture is cleared there first.
inline void paint_into_picture(juce::Component &owner, juce::Image &picture, const juce::RectangleList<int> &valid,
                               float scale, bool transparent) {
    juce::Graphics ig(picture);
    auto &context = ig.getInternalContext();
    context.addTransform(juce::AffineTransform::scale(scale));
    for (const juce::Rectangle<int> &r : valid) context.excludeClipRectangle(r);
    if (transparent) {
        context.setFill(juce::Colours::transparentBlack);
        context.fillRect(owner.getLocalBounds(), true);
        context.setFill(juce::Colours::black);
    }
    owner.paintEntireComponent(ig, true);
}

// Draws the picture over the component's bounds, with the component's alpha.
inline void draw_picture(juce::Graphics &g, const juce::Component &owner, const juce::Image &picture) {
    const juce::Rectangle<int> bounds = owner.getLocalBounds();
    g.setColour(juce::Colours::black.withAlpha(owner.getAlpha()));
    if (picture.getBounds() == bounds) {
        // A pixel of the picture for each of the component: only the part in
        // the clip is put down (the toolkit would make coverage for the whole
        // picture and cut it to the clip).
        const juce::Rectangle<int> part = g.getClipBounds().getIntersection(bounds);
        if (!part.isEmpty()) g.drawImageAt(picture.getClippedImage(part), part.getX(), part.getY());
        return;
    }
    g.drawImageTransformed(picture,
                           juce::AffineTransform::scale(
                               static_cast<float>(bounds.getWidth()) / static_cast<float>(picture.getWidth()),
                               static_cast<float>(bounds.getHeight()) / static_cast<float>(picture.getHeight())),
                           false);
}

}  // namespace qor::editor
