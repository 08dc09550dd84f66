// A box's component dragged out of its view as the box: the text of the
// drag that carries it, and the start of the toolkit's drag with a picture
// of the component on a dark square.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor.h"
#include "qor/qor_drag.h"

namespace qor::editor {

// The text of a drag of the object alone; empty when no drag could be made.
inline juce::String drag_text_of(object *source) {
    t_jdrag *drag = jdrag_new();
    if (!drag) return {};
    jdrag_addsource(drag, source);
    const char *text = jdrag_tostring(drag);
    return text ? juce::String::fromUTF8(text) : juce::String();
}

// Starts the drag when the component lies in a drag container that drags
// nothing yet: the drag's text asked of describe only then (making it
// resets the program's one drag record, which a drag under way still
// reads), its picture, width by height, painted over RGB (83, 88, 95) and
// not quite opaque, offset from the pointer. Whether it started.
template <typename Describe>
bool start_drag_out(juce::Component &c, Describe &&describe, int width, int height, juce::Point<int> offset) {
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(&c);
    if (!container || container->isDragAndDropActive()) return false;
    const juce::String description = describe();
    if (description.isEmpty()) return false;
    juce::Image image(juce::Image::ARGB, std::max(1, width), std::max(1, height), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(83, 88, 95));
        c.paintEntireComponent(g, false);
    }
    image.multiplyAllAlphas(0.9f);
    container->startDragging(description, &c, juce::ScaledImage(image, 1.0), true, &offset);
    return true;
}

}  // namespace qor::editor
