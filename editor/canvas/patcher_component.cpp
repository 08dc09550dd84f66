// The canvas: construction with its layers, viewport and screens, the
// selection sets, visibility after a lock or presentation change, and
// destruction. Bounds, zoom and scrolling are in canvas_bounds.cpp.
#include "editor/canvas/patcher_component.h"

#include <utility>

#include <cmath>

#include "editor/boxes/box_component.h"
#include "editor/boxes/box_group_component.h"
#include "editor/boxes/box_sizing.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"

namespace qor::editor {

using qor::kernel::as_method;

int PatcherComponent::s_boxfadetime = 200;
int PatcherComponent::s_scrollanimatetime = 200;
long PatcherComponent::s_boxsnapmargin = 2;
// Stay at their default values until the first canvas is built, because the constructor reads the
// theme once for all canvases.
juce::Colour PatcherComponent::s_box_selectioncolor, PatcherComponent::s_box_activeselectioncolor;

namespace {

// The value starts at 0, so a lookup that writes nothing gives fully transparent black.
juce::Colour theme(const char *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(gensym(name), &argb);
    return juce::Colour(argb);
}

// The host palette's freeze colour.
juce::Colour freeze_colour() { return juce::Colour::fromFloatRGBA(0.4f, 0.6f, 0.9f, 1.0f); }

}  // namespace

// Keeps a raw pointer to the canvas and unregisters from it in the destructor, so the canvas must
// outlive the screen. The screen starts hidden, since addChildComponent does not show it.
PatcherComponentDisableScreen::PatcherComponentDisableScreen(juce::Component *canvas, juce::Colour colour)
    : canvas_(canvas), colour_(colour) {
    setInterceptsMouseClicks(true, true);
    // The canvas adds its viewport after its screens. Without this flag the viewport would end up
    // in front of them.
    setAlwaysOnTop(true);
    setBounds(canvas->getLocalBounds());
    canvas->addComponentListener(this);
    canvas->addChildComponent(this);
}

PatcherComponentDisableScreen::~PatcherComponentDisableScreen() { canvas_->removeComponentListener(this); }

// The margin is shared by all canvases, so both object arguments are ignored. Answers -1 when no
// room for the atom can be had.
t_qor_err PatcherComponent::getboxsnapmargin(object *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setlong(*av, s_boxsnapmargin);
    return 0;
}

t_qor_err PatcherComponent::setboxsnapmargin(object *, object *, long ac, atom *av) {
    // An empty list leaves the margin as it was, and a negative value is raised to 0: -3 stores 0,
    // 5 stores 5.
    if (ac > 0 && av) s_boxsnapmargin = std::max<t_atom_long>(0, atom_getlong(av));
    return 0;
}

// Builds from the inside out: content and layers, the zoom controller that works on the content,
// then the viewport that shows it. The zoom controller must exist before any box or cord
// component, whose base class dereferences it.
PatcherComponent::PatcherComponent(object *p, object *v) : DragRecipient(this), patcher(p), view(v) {
    static const bool first = [] {
        s_box_selectioncolor = theme("box_selection_background");
        s_box_activeselectioncolor = s_box_selectioncolor;
        preferences_define("patcher_boxsnapmargin", "long", "Box Snap Margin", nullptr, "Patching", 0,
                           as_method(&PatcherComponent::getboxsnapmargin),
                           as_method(&PatcherComponent::setboxsnapmargin), 0);
        return true;
    }();
    (void)first;
    // The task carries a raw pointer to this canvas, so the destructor has to free it.
    boundsQelem = qelem_new(this, as_method(&PatcherComponent::updateBoundsForPatcherComponent));

    contentComponent = std::make_unique<PatcherContentComponent>(this);
    contentComponent->setWantsKeyboardFocus(true);
    contentComponent->setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    for (auto *layer : {&foregroundLayer, &backgroundLayer, &cordLayer, &hideWhenDraggingLayer, &toolsLayer,
                        &patchingToolsLayer})
        *layer = std::make_unique<juce::Component>();

    // The casts select the colour constructor that takes 8-bit channels with a fractional alpha,
    // here 70% opaque.
    disableScreen = std::make_unique<PatcherComponentDisableScreen>(this, juce::Colour(static_cast<juce::uint8>(245), static_cast<juce::uint8>(245), static_cast<juce::uint8>(245), 0.7f));
    freezeScreen = std::make_unique<PatcherComponentDisableScreen>(this, freeze_colour().withAlpha(100.0f / 255.0f));

    // Neither the layer nor its cords receive clicks. A press on a cord falls through to what lies
    // below, and the canvas works out which cord was hit.
    cordLayer->setInterceptsMouseClicks(false, false);
    // These layers let clicks through but their children still get them. Otherwise an upper layer
    // would swallow presses meant for boxes in a lower one.
    for (auto *layer : {foregroundLayer.get(), backgroundLayer.get(), hideWhenDraggingLayer.get(), toolsLayer.get(),
                        patchingToolsLayer.get()})
        layer->setInterceptsMouseClicks(false, true);

    zoomController = std::make_unique<ZoomController>(this, contentComponent.get());
    zoomController->ZoomTo(1.0);
    juce::Desktop::getInstance().getAnimator().addChangeListener(this);
    controller = jpatcher_get_controller(patcher);

    // Each child is added in front of the last, so this list is the stacking order from back to
    // front. updateVisibilityOfContent later moves the cord layer.
    for (auto *layer : {backgroundLayer.get(), foregroundLayer.get(), cordLayer.get(), toolsLayer.get(),
                        hideWhenDraggingLayer.get(), patchingToolsLayer.get()})
        contentComponent->addAndMakeVisible(layer);

    viewport = std::make_unique<PatcherViewport>(this);
    addAndMakeVisible(viewport.get());
    // With false the viewport does not delete the content, which stays owned by contentComponent.
    viewport->setViewedComponent(contentComponent.get(), false);
    freeCachedImages();
    makeOwnListeners();
}

PatcherComponent::~PatcherComponent() {
    freeTintsAndAnimations();
    freeOwnListeners();
    if (auto *edit = getCurrentEditBox()) (void)edit;  // box text editing ends with the box components
    // Drag-over badges and alignment guides go before the boxes they show on.
    deleteAllDragoverFeedbackBadges();
    deleteAlignmentGuides();
    // Deselecting writes to each item, updates sizing handles and group frames and notifies the
    // view, so it must happen while all of these still exist.
    selectedCords.clear();
    selectedBoxes.clear();
    // Handles and the scaling tool follow box components: they go first.
    boxScalingComponent.reset();
    boxSizingComponents.clear();
    boxSizingByBox.clear();
    groupFrames.clear();
    // The maps hold plain pointers into the owning vectors. Emptied first, they answer null to a
    // lookup made while the components are being destroyed.
    boxComponentMap.clear();
    cordComponentMap.clear();
    cordComponents.clear();
    boxComponents.clear();
    groupIndividualSelection = nullptr;
    juce::Desktop::getInstance().getAnimator().removeChangeListener(this);
    hideWhenDraggingLayer.reset();
    toolsLayer.reset();
    patchingToolsLayer.reset();
    // The screens unregister from this canvas as they go, so they are destroyed while it is still
    // a whole component.
    disableScreen.reset();
    freezeScreen.reset();
    // Member order alone would destroy the content before the viewport that shows it.
    viewport.reset();
    boxComponentMap.clear();
    if (boundsQelem) qelem_free(boundsQelem);
    // changeListenerCallback tests for this null before it sets the task.
    boundsQelem = nullptr;
}

bool PatcherComponent::getLocked() const { return patcherview_get_locked(view) != 0; }
bool PatcherComponent::getPresentation() const { return patcherview_get_presentation(view) != 0; }

juce::Component *PatcherComponent::boxComponentFromBox(object *box) const {
    auto it = boxComponentMap.find(box);
    return it == boxComponentMap.end() ? nullptr : it->second;
}

// Climbs the whole parent chain instead of stopping at the first canvas: for A inside B inside C
// it answers C. A canvas that is not nested answers itself.
PatcherComponent *PatcherComponent::getOutermostCanvas() const {
    auto *outer = const_cast<PatcherComponent *>(this);
    for (juce::Component *c = getParentComponent(); c; c = c->getParentComponent())
        if (auto *p = dynamic_cast<PatcherComponent *>(c)) outer = p;
    return outer;
}

// A nest of canvases shares one edit box, kept on the outermost. The weak reference turns null
// when that component is deleted.
juce::Component *PatcherComponent::getCurrentEditBox() const { return getOutermostCanvas()->currentEditBox.get(); }

// The selection kinds are compared as values, not as bits: 1 clears boxes, 2 clears cords, and 3
// clears nothing.
void PatcherComponent::deselectAll(int which) {
    if (which == SelectionLines) {
        selectedCords.clear();
    } else if (which == SelectionBoxes) {
        selectedBoxes.clear();
        groupIndividualSelection = nullptr;
    }
}

void PatcherComponent::freeCachedImages() {
    if (viewport) viewport->releaseScrollImage();
}

void PatcherComponent::grabKeyboardFocus() {
    if (contentComponent) {
        // The toolkit asserts when a component that is not showing grabs the focus, so a hidden
        // content component leaves the focus where it is.
        if (contentComponent->isShowing()) contentComponent->grabKeyboardFocus();
    } else {
        juce::Component::grabKeyboardFocus();
    }
}

void PatcherComponent::focusGained(FocusChangeType) {
    if (contentComponent && contentComponent->isShowing()) contentComponent->grabKeyboardFocus();
}

void PatcherComponent::changeListenerCallback(juce::ChangeBroadcaster *source) {
    auto &animator = juce::Desktop::getInstance().getAnimator();
    // The desktop's animator is shared, so a postponed bounds update waits until no component is
    // animating, not just those of this canvas.
    if (source == &animator && boundsUpdatePending && !animator.isAnimating() && boundsQelem) qelem_set(boundsQelem);
}

// Brings everything in line with the view's lock and presentation state. Boxes are shown or hidden
// first, then the selections are trimmed, then layers and cords follow, and the bounds are
// computed last from the settled result.
void PatcherComponent::updateVisibilityOfContent(bool animate, bool fade) {
    const int fadeTime = contentFadeTime(animate, fade);
    if (viewport) viewport->repaint();
    // Takes the focus only if this window already holds it, so a change in a background window
    // does not steal the keyboard.
    if (auto *top = getTopLevelComponent(); top && top->hasKeyboardFocus(true)) grabKeyboardFocus();
    updateBoxVisibility(fadeTime);
    // Pairs with "enddrag" below. Both selection updates must stay between the two, since each can
    // send several notifications.
    object_notify(view, gensym("startdrag"), nullptr);
    selectedBoxes.updateSelectionForView();
    selectedCords.updateSelectionForView();
    object_notify(view, gensym("enddrag"), nullptr);
    // In a locked view cords lie behind the boxes. In an unlocked one they lie above the boxes but
    // below the tools layer, unless cordsBehindBoxesWhenUnlocked is set.
    const bool locked = getLocked();
    if (locked || cordsBehindBoxesWhenUnlocked)
        cordLayer->toBehind(foregroundLayer.get());
    else
        cordLayer->toBehind(toolsLayer.get());
    cordLayer->setVisible(locked || cordsVisibleWhenUnlocked);
    patchingToolsLayer->setVisible(!getPresentation());
    updateCordVisibility(fadeTime);
    // With the view unlocked and the background locked this is false, so clicks pass through
    // background boxes. In a locked view those boxes receive clicks whatever the background
    // setting.
    backgroundLayer->setInterceptsMouseClicks(false, locked || !jpatcher_get_bglocked(patcher));
    if (viewport)
        if (auto *overlay = viewport->getMappingOverlay())
            overlay->setVisible(object_attr_getlong(view, gensym("ismappingenabled")) != 0);
    doUpdateBounds(false, false);
    if (contentComponent) contentComponent->repaint();
}

// --- The selection sets ----------------------------------------------------------------------------

SelectableComponent::SelectableComponent(PatcherComponent *canvas) : ZoomableComponent(*canvas->zoomController) {}

// The item is already in the set when this runs, so one that refuses selection has to be taken out
// again.
void SelectedComponentSet::itemSelected(SelectableComponent *item) {
    if (!item->canSelect()) {
        deselect(item);
        return;
    }
    // The selected state must be set before common, whose updateComponent asks the box whether it
    // is selected.
    item->getProperties().set("selected", true);
    item->selectionStatusChanged(true);
    item->repaint();
    common(item);
}

void SelectedComponentSet::itemDeselected(SelectableComponent *item) {
    item->getProperties().set("selected", false);
    item->selectionStatusChanged(false);
    item->repaint();
    common(item);
}

void SelectedComponentSet::common(SelectableComponent *item) {
    // Only cords are raised. Selecting a box leaves its stacking order alone.
    if (!item->isBox()) item->toFront(false);
    if (!owner_) return;
    if (auto *box = dynamic_cast<BoxComponent *>(item)) updateComponent(box);
    // Handles are updated for each item even in a batch; only the announcement waits. The last
    // item's kind and type stand for the whole batch, so a batch must not mix boxes and cords.
    if (batching_) {
        pending_ = true;
        pendingBox_ = item->isBox();
        pendingType_ = item->getType();
        return;
    }
    announce(item->isBox(), item->getType());
}

void SelectedComponentSet::announce(bool box, symbol *type) {
    if (owner_->view) {
        symbol *name = gensym(box ? "selectedboxes" : "selectedlines");
        if (object *attr = object_attr_get(owner_->view, name))
            object_notify(owner_->view, gensym("attr_modified"), attr);
    }
    if (box) owner_->updateGroupFrameSelection();
    owner_->notifySelectionChanged(type);
}

// Frees the box's handles, then makes new ones if it should have any, so it can be called
// repeatedly without doubling them. Boxes get none while a scaling tool is active.
void SelectedComponentSet::updateComponent(BoxComponent *box) {
    if (!owner_ || !box) return;
    owner_->freeBoxSizingComponentsForBoxComponent(box);
    if (!box->isSelected() || owner_->isScaleActive() || owner_->isScaleSpaceActive()) return;
    t_jbox *b = box->getBox();
    // A grouped box gets its own handles only when it is picked individually within its group.
    if (jboxgroup_boxisgrouped(&b->b_ob) && owner_->groupIndividualSelection != box) return;
    const bool growy = jbox_get_growy(b) != 0, growboth = jbox_get_growboth(b) != 0;
    // (sizing mode, position) of each handle.
    static const std::vector<std::pair<int, int>> kPresentationFixed{{3, 3}, {7, 7}};
    static const std::vector<std::pair<int, int>> kPresentationBoth{{3, 3}, {7, 7}, {1, 1}, {5, 5},
                                                                    {0, 0}, {2, 2}, {4, 4}, {6, 6}};
    static const std::vector<std::pair<int, int>> kCorners{{0, 0}, {2, 2}, {4, 4}, {6, 6}};
    static const std::vector<std::pair<int, int>> kPresentationGrowBoth{{1, 1}, {5, 5}, {0, 0},
                                                                        {2, 2}, {4, 4}, {6, 6}};
    // A box that grows only in width: each corner changes only the width.
    static const std::vector<std::pair<int, int>> kWidthOnly{{7, 0}, {3, 2}, {3, 4}, {7, 6}};
    const std::vector<std::pair<int, int>> *handles = nullptr;
    if (owner_->getPresentation()) {
        // With neither growth flag set, a box in presentation gets just the middle-right and
        // middle-left handles.
        if (!growy)
            handles = growboth ? &kPresentationBoth : &kPresentationFixed;
        else
            handles = growboth ? &kPresentationGrowBoth : &kCorners;
    } else {
        handles = growy || growboth ? &kCorners : &kWidthOnly;
    }
    for (const auto &[mode, position] : *handles) owner_->createBoxSizingComponent(box, mode, position);
}

// Applies only the difference. With A and B selected and B and C asked for, A is deselected, C is
// added and B is untouched, and one announcement covers both changes. An unchanged selection
// announces nothing.
void SelectedComponentSet::setSelectedComponents(const juce::Array<SelectableComponent *> &items) {
    juce::Array<SelectableComponent *> fresh(items);
    // Collected first, because deselecting changes the array being walked.
    juce::Array<SelectableComponent *> gone;
    for (SelectableComponent *item : getItemArray()) {
        if (fresh.contains(item))
            fresh.removeFirstMatchingValue(item);
        else
            gone.add(item);
    }
    batching_ = true;
    pending_ = false;
    for (SelectableComponent *item : gone) deselect(item);
    for (SelectableComponent *item : fresh) addToSelection(item);
    batching_ = false;
    // The flag is cleared before announcing, so a selection change made in response starts from a
    // clean state.
    if (std::exchange(pending_, false)) announce(pendingBox_, pendingType_);
}

// A *count of 0 asks for a new array, which the caller frees; any other value is the capacity of
// the caller's own array. With leading 1, three items and trailing 2 the total is 6: the items
// fill slots 1 to 3, and a capacity of 5 fails with -1.
long SelectedComponentSet::getSelectedObjects(long *count, atom **atoms, long leading, long trailing) const {
    if (!count || !atoms) return -1;
    const long n = getNumSelected();
    const long total = leading + n + trailing;
    if (*count != 0 && *count < total) return -1;
    if (*count == 0) {
        *atoms = total > 0 ? reinterpret_cast<atom *>(sysmem_newptrclear(total * static_cast<long>(sizeof(atom)))) : nullptr;
        if (total > 0 && !*atoms) return -1;
        *count = total;
    }
    for (long i = 0; i < leading; ++i) (*atoms)[i] = atom{};
    for (long i = 0; i < n; ++i) atom_setobj(*atoms + leading + i, getSelectedItem(static_cast<int>(i))->getObject());
    for (long i = 0; i < trailing; ++i) (*atoms)[leading + n + i] = atom{};
    return 0;
}

// Runs outside a batch when called directly, so each item removed is announced separately.
void SelectedComponentSet::clear() { deselectAll(); }

void SelectedComponentSet::updateSelectionForView() {
    if (!owner_) return;
    if (owner_->getLocked()) {
        clear();
    } else if (owner_->getPresentation()) {
        // Walks backwards, since deselecting removes entry i and shifts those after it.
        for (int i = getNumSelected(); --i >= 0;) {
            SelectableComponent *item = getSelectedItem(i);
            // The kind is tested first because the cast to a box is valid only for boxes.
            if (!item->isBox() || !jbox_get_presentation(reinterpret_cast<t_jbox *>(item->getObject()))) deselect(item);
        }
    }
    // Comes before the locked return, so group frames are also brought up to date when the view
    // locks.
    if (this == &owner_->selectedBoxes) owner_->updateGroupFrames();
    if (owner_->getLocked()) return;
    // The handles a box gets depend on presentation mode, so those of the boxes still selected are
    // rebuilt.
    for (int i = getNumSelected(); --i >= 0;)
        if (auto *box = dynamic_cast<BoxComponent *>(getSelectedItem(i))) updateComponent(box);
}

}  // namespace qor::editor
