// The canvas items that take part in a view's selection, and the set that
// holds a canvas's selected boxes or cords: it marks each item's "selected"
// property, tells the view's observers that "selectedboxes" or
// "selectedlines" changed, and turns the selection into atoms.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas/zoom_controller.h"
#include "qor/qor_types.h"

namespace qor::editor {

class PatcherComponent;
class BoxComponent;

class SelectableComponent : public ZoomableComponent {
public:
    // Binds the item to the canvas's zoom controller.
    explicit SelectableComponent(PatcherComponent *canvas);
    explicit SelectableComponent(ZoomController &controller) : ZoomableComponent(controller) {}

    // The box or patch cord this item shows.
    virtual object *getObject() const = 0;
    // The kind of item ("patchline" for a cord).
    virtual symbol *getType() const = 0;
    // "box" for a box, anything else for a cord.
    virtual bool isBox() const = 0;
    virtual bool canSelect() const { return true; }
    virtual void selectionStatusChanged(bool) {}
    // The item's "selected" property.
    bool isSelected() const { return static_cast<bool>(getProperties()["selected"]); }
};

class SelectedComponentSet final : public juce::SelectedItemSet<SelectableComponent *> {
public:
    explicit SelectedComponentSet(PatcherComponent *owner) : owner_(owner) {}

    void itemSelected(SelectableComponent *item) override;
    void itemDeselected(SelectableComponent *item) override;

    // Replaces the members: those also among items stay (no callbacks), the
    // others are deselected in order, then the new ones added in order. The
    // view's selection attribute and the selection listeners are told once,
    // after all of it (a panel following the selection rebuilds once, not
    // once per box).
    void setSelectedComponents(const juce::Array<SelectableComponent *> &items);
    // The members' objects after `leading` and before `trailing` cleared
    // atoms; allocates when *count is 0, else needs room for all. 0 or -1.
    long getSelectedObjects(long *count, atom **atoms, long leading = 0, long trailing = 0) const;
    // Drops what the view cannot show as selected: everything when locked,
    // what is not a presentation box in presentation.
    void updateSelectionForView();
    // Gives a selected box its sizing handles (freeing any it had): none
    // while the scaling tool is on, nor for a grouped box that is not its
    // group's individually selected box.
    void updateComponent(BoxComponent *box);
    // Empties the set: one change message, then each item from the last to
    // the first is told it was deselected. Nothing when already empty.
    void clear();

private:
    void common(SelectableComponent *item);
    void announce(bool box, symbol *type);
    PatcherComponent *owner_;
    // Inside setSelectedComponents: what changed last, announced at the end.
    bool batching_ = false, pending_ = false, pendingBox_ = false;
    symbol *pendingType_ = nullptr;
};

}  // namespace qor::editor
