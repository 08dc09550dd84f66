// Group frames: each canvas keeps one frame per box group of its patcher and
// brings them up to date when the patcher's groups change, a member moves,
// the selection changes or the view's lock changes. Frames are found again
// by their group; a frame whose group is gone is deleted.
#include "editor/boxes/box_group_component.h"

#include <algorithm>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

// Without a patcher the contrast is taken against plain white. The caller's alpha replaces
// whatever alpha the contrasting colour came with.
juce::Colour bg_group_colour(object *patcher, float alpha) {
    t_jrgba bg{1, 1, 1, 1}, out{};
    if (patcher) jpatcher_get_editing_bgcolor(patcher, &bg);
    jgraphics_jrgba_contrasting(&out, &bg, 0.75);
    return juce::Colour::fromFloatRGBA(static_cast<float>(out.red), static_cast<float>(out.green),
                                       static_cast<float>(out.blue), alpha);
}

// Asks the group for its boxes. The array handed back belongs to the caller, so it is freed here
// once its objects are copied out; a group that returns no array gives an empty list.
std::vector<object *> bg_members_of(object *group) {
    std::vector<object *> out;
    long n = 0;
    atom *av = nullptr;
    object_method(group, gensym("getboxes"), &n, &av);
    for (long i = 0; av && i < n; ++i) out.push_back(atom_getobj(av + i));
    if (av) sysmem_freeptr(av);
    return out;
}

// Callback for the walk over the groups of a set of boxes. It returns 0 for a box that is not
// among the group's own boxes. A group with three boxes can be reached once through each of them,
// so the second search keeps it in the list once.
long bg_collect_group(object *group, object *box, object *, void *data) {
    auto *groups = static_cast<std::vector<object *> *>(data);
    const std::vector<object *> members = bg_members_of(group);
    if (std::find(members.begin(), members.end(), box) == members.end()) return 0;
    if (std::find(groups->begin(), groups->end(), group) == groups->end()) groups->push_back(group);
    return 1;
}

}  // namespace

// The last base argument keeps the base from putting the frame on a layer; showFrame() does that
// later. The list must not be empty, since the base would then take the canvas's selection
// instead.
BoxGroupComponent::BoxGroupComponent(PatcherComponent *canvas, object *group, long count, atom *boxes)
    : BoxScalingComponent(canvas, scaleSpacing, count, boxes, false), group_(group) {
    // With moving and handles both off, hitTest() refuses every point and clicks pass through to
    // the boxes below.
    setAllowMoveSizingMode(false);
    setWantsRectangles(false);
    applyColour();
}

void BoxGroupComponent::applyColour() {
    PatcherComponent *canvas = getCanvas();
    setCustomColour(bg_group_colour(canvas ? canvas->patcher : nullptr, selected_ ? 0.75f : 0.25f));
}

void BoxGroupComponent::setSelected(bool selected) {
    PatcherComponent *canvas = getCanvas();
    if (!canvas) return;
    selected_ = selected;
    // Handles stay off while the canvas has a group open for individual selection, even if this
    // frame counts as selected.
    setWantsRectangles(selected && canvas->groupIndividualSelection == nullptr);
    juce::Component *layer = selected ? canvas->getHideWhenDraggingLayer() : canvas->getToolsLayer();
    // Only a frame that is already on a layer changes layer. One that was faded out stays off, and
    // showFrame() later picks the layer from selected_.
    if (layer && getParentComponent() && getParentComponent() != layer) layer->addAndMakeVisible(this);
    applyColour();
    repaint();
}

void BoxGroupComponent::showFrame() {
    PatcherComponent *canvas = getCanvas();
    if (!canvas || canvas->getLocked()) return;
    juce::Component *layer = selected_ ? canvas->getHideWhenDraggingLayer() : canvas->getToolsLayer();
    // Added hidden, then measured and placed, so that it does not appear first at stale bounds.
    if (layer && getParentComponent() != layer) layer->addChildComponent(this);
    updateLayout();
    updateComponentBoundsAndVisibility(true, 0);
}

void BoxGroupComponent::fadeOut() {
    juce::Component *parent = getParentComponent();
    if (!parent) return;
    if (isVisible()) juce::Desktop::getInstance().getAnimator().fadeOut(this, PatcherComponent::s_boxfadetime);
    parent->removeChildComponent(this);
}

// --- The canvas's frames -------------------------------------------------------------------------------

void PatcherComponent::updateGroupFrames(object *changed) {
    if (!patcher || !view) return;
    std::vector<object *> groups;
    // A group without a frame, or null, leads to the full pass.
    const bool single = changed && groupFrames.count(changed);
    if (single) {
        // One group that has a frame already: only its frame.
        groups.push_back(changed);
    } else {
        // The groups of the patcher, found through its boxes.
        std::vector<atom> all;
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            atom a;
            atom_setobj(&a, b);
            all.push_back(a);
        }
        if (!all.empty())
            patcherview_iterategroupsforboxes(view, bg_collect_group, &groups, static_cast<long>(all.size()),
                                              all.data());
    }
    // A frame being dragged stays until its release (its drag is running).
    for (auto it = groupFrames.begin(); !single && it != groupFrames.end();) {
        // Skipped in the single case: the list then holds one group, and the frames of the others
        // would be erased.
        if (std::find(groups.begin(), groups.end(), it->first) == groups.end() && !it->second->isDragging())
            it = groupFrames.erase(it);
        else
            ++it;
    }
    const bool locked = getLocked();
    for (object *g : groups) {
        std::vector<object *> members = bg_members_of(g);
        std::vector<atom> a(members.size());
        for (size_t i = 0; i < members.size(); ++i) atom_setobj(&a[i], members[i]);
        t_rect span{};
        // An empty group leaves the span at zero, which the size test below treats as nothing to
        // frame.
        if (!a.empty()) jpatcher_boxspan(patcher, view, static_cast<long>(a.size()), a.data(), &span);
        auto found = groupFrames.find(g);
        if (span.width <= 0 || span.height <= 0) {
            if (found != groupFrames.end() && !found->second->isDragging()) groupFrames.erase(found);
            continue;
        }
        BoxGroupComponent *frame = nullptr;
        if (found != groupFrames.end()) {
            frame = found->second.get();
            // An existing frame is kept, and with it its selection state and layer; only its boxes
            // and cords are renewed.
            frame->updateBoxes(static_cast<long>(a.size()), a.data());
        } else {
            auto made = std::make_unique<BoxGroupComponent>(this, g, static_cast<long>(a.size()), a.data());
            frame = made.get();
            groupFrames[g] = std::move(made);
        }
        // One selected member is enough to make the whole frame selected.
        bool selected = false;
        for (object *m : members)
            if (auto *item = dynamic_cast<SelectableComponent *>(boxComponentFromBox(m)))
                selected = selected || selectedBoxes.isSelected(item);
        if (locked) {
            frame->fadeOut();
        } else {
            // The order matters: setSelected() moves only a frame that has a parent, and
            // showFrame() gives it one.
            frame->showFrame();
            frame->setSelected(selected);
        }
    }
}

void PatcherComponent::updateGroupFrameSelection() {
    for (auto &[group, frame] : groupFrames) {
        bool selected = false;
        // Uses the boxes the frame holds and does not ask the group again, so a change of
        // membership has to go through updateGroupFrames() first.
        for (object *m : frame->getBoxes())
            if (auto *item = dynamic_cast<SelectableComponent *>(boxComponentFromBox(m)))
                selected = selected || selectedBoxes.isSelected(item);
        if (selected != frame->isSelected()) frame->setSelected(selected);
    }
}

BoxGroupComponent *PatcherComponent::groupFrameFor(object *group) const {
    auto it = groupFrames.find(group);
    return it == groupFrames.end() ? nullptr : it->second.get();
}

}  // namespace qor::editor
