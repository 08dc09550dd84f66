// The canvas item of a box that shows a whole patcher view inside itself
// (a bpatcher, or an object that shows its own patcher). The contained view,
// a child component, paints the content; the holder adds a one-pixel frame
// and decides which clicks reach the contained view.
#pragma once

#include "editor/boxes/box_component.h"

namespace qor::editor {

class ViewHolderBoxComponent : public BoxComponent {
public:
    ViewHolderBoxComponent(PatcherComponent *canvas, t_jbox *box);
    ~ViewHolderBoxComponent() override = default;

    bool hitTest(int x, int y) override;
    using BoxComponent::paint;
    using BoxComponent::paintOverChildren;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t) override;
    bool doesDisplayPatcherView() const override { return true; }
    // Lets go of the contained component without deleting it: the contained
    // view that made it deletes it.
    void forgetContainedComponent() override { setContainedComponent(nullptr, false); }

    // Whether Command-Shift drags scroll the contents (any mode but 0).
    bool lockedDragScroll() const;
    // The frame's colour, ARGB; 0 for none.
    juce::uint32 frameColour() const;
};

}  // namespace qor::editor
