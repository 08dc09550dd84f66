// The frame of a box group in one view: a scaling tool in the spacing mode
// around the group's boxes, faint while the group is not selected, with its
// eight handles while it is (unless the canvas selects grouped boxes one by
// one). It never takes clicks inside its rectangle.
#pragma once

#include "editor/boxes/box_sizing.h"

namespace qor::editor {

class BoxGroupComponent final : public BoxScalingComponent {
public:
    BoxGroupComponent(PatcherComponent *canvas, object *group, long count, atom *boxes);

    object *getGroup() const { return group_; }
    bool isSelected() const { return selected_; }
    // Selected: handles per the canvas's switch, on the hide-when-dragging
    // layer; unselected: no handles, on the tools layer.
    void setSelected(bool selected);
    // Puts the frame on its layer and shows it (in an unlocked view).
    void showFrame();
    // Fades the frame out and takes it off its layer.
    void fadeOut();

private:
    void applyColour();
    object *group_;
    bool selected_ = false;
};

}  // namespace qor::editor
