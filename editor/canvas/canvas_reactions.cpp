// The canvas's reactions to the model: box and cord components made, placed,
// stacked, shown, hidden, updated and deleted as the patcher tells its views
// what changed, and the canvas-wide reactions to the view's state (lock,
// presentation, background lock, scroll bars, look and feel, visibility).
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

#include "editor/boxes/box_component.h"
#include "editor/boxes/view_holder_box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/cords/cord_component.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor.h"

namespace qor::editor {

juce::Colour PatcherComponent::s_assistance_bgcolor, PatcherComponent::s_assistance_textcolor;

namespace {

t_jbox *as_box(object *b) { return reinterpret_cast<t_jbox *>(b); }
t_jpatchline *as_cord(object *l) { return reinterpret_cast<t_jpatchline *>(l); }

juce::Colour theme_colour(const char *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(gensym(name), &argb);
    return juce::Colour(argb);
}

// Calls a method of the box's object by name when it has one; whether it had.
bool call_if_present(object *box, const char *selector, object *view) {
    if (!box || !zgetfn(box, gensym(selector))) return false;
    object_method(box, gensym(selector), view);
    return true;
}

bool inside_workspace_restore() {
    auto fn = qor::patcher::editor_services_get().workspace_inside_restore;
    return fn && fn();
}

// Takes an item out of a selection set when it is one of its kind.
void deselect_in(SelectedComponentSet &set, juce::Component *c) {
    if (auto *item = dynamic_cast<SelectableComponent *>(c)) set.deselect(item);
}

// Hides a component, fading it out over the canvas's fade time when it was
// ever painted (a component that never showed has nothing to fade). The
// fade paints all of the component into a picture first: one larger than a
// picture may be (a box sized near the canvas's extent) is hidden at once.
void fade_or_hide(juce::Component *c, bool allowFade) {
    auto *z = dynamic_cast<ZoomableComponent *>(c);
    const bool painted = z && z->hasBeenPainted();
    const bool pictured = qor::graphics::image_size_allowed(c->getWidth(), c->getHeight());
    if (allowFade && PatcherComponent::s_boxfadetime != 0 && painted && pictured && c->isVisible() &&
        c->getParentComponent())
        juce::Desktop::getInstance().getAnimator().fadeOut(c, PatcherComponent::s_boxfadetime);
    else
        c->setVisible(false);
}

// The mouse source that pressed: for touch and pen the dragging source of
// the recorded index while it still exists, else the main mouse source.
juce::MouseInputSource pressing_source(juce::MouseInputSource::InputSourceType type, int index) {
    auto &desktop = juce::Desktop::getInstance();
    if (type != juce::MouseInputSource::InputSourceType::mouse)
        for (const juce::MouseInputSource &s : desktop.getMouseSources())
            if (s.getType() == type && s.getIndex() == index && s.isDragging()) return s;
    return desktop.getMainMouseSource();
}

}  // namespace

void PatcherComponent::scheduleBoundsUpdate() {
    if (boundsQelem) qelem_set(boundsQelem);
}

juce::Component *PatcherComponent::cordComponentFromCord(object *cord) const {
    auto it = cordComponentMap.find(cord);
    return it == cordComponentMap.end() ? nullptr : it->second;
}

void PatcherComponent::addListener(PatcherComponentListener *l) {
    if (l && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) listeners.push_back(l);
}

void PatcherComponent::removeListener(PatcherComponentListener *l) { std::erase(listeners, l); }

// --- Boxes -------------------------------------------------------------------------------------------

void PatcherComponent::addContentComponents() {
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(as_box(b))) boxnotify_newobject(b);
    for (object *l = jpatcher_get_firstline(patcher); l; l = reinterpret_cast<object *>(jpatchline_get_nextline(as_cord(l))))
        linenotify_newobject(l);
}

void PatcherComponent::boxnotify_newobject(object *b) {
    if (!b || boxComponentFromBox(b)) return;
    // A box whose view shows a patcher that this canvas or one around it
    // shows gets no component: patchers that show each other stop here.
    if (wouldShowAnEnclosingPatcher(containedViewOf(b))) return;
    // A box that shows a patcher view gets a holder for it.
    std::unique_ptr<BoxComponent> owned;
    if (interface_jboxview_can_display_containingview(b))
        owned = std::make_unique<ViewHolderBoxComponent>(this, as_box(b));
    else
        owned = std::make_unique<BoxComponent>(this, as_box(b));
    BoxComponent *c = owned.get();
    boxComponentMap[b] = c;
    boxComponents.push_back(std::move(owned));
    // Automated interface tests find boxes by their scripting names.
    boxnotify_varname(b);
    const bool locked = getLocked();
    c->notify_canhilite(locked);
    boxnotify_zorder(b);
    scheduleBoundsUpdate();
    boxnotify_ignoreclick(b);
    boxnotify_hidden(b);
    c->notify_presentation();
    if (!c->isVisible()) deselect_in(selectedBoxes, c);
    c->updateComponentBounds();
    if (view) {
        if (!call_if_present(b, "newpatcherview", view)) call_if_present(b, "internalnewpatcherview", view);
        call_if_present(b, "patcherview_vis", view);
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::boxnotify_zorder(object *b) {
    juce::Component *c = boxComponentFromBox(b);
    if (!c) return;
    t_jbox *box = as_box(b);
    const bool hidden = jbox_hiddenforview(box, view) != 0;
    const bool background = jbox_get_background(box) != 0;
    object *next = jbox_get_nextobject(box);
    // A foreground box goes behind the nearest foreground box in front of it;
    // a background box only behind a background box right in front of it.
    object *reference = nullptr;
    if (background) {
        if (next && jbox_get_background(as_box(next))) reference = next;
    } else {
        while (next && jbox_get_background(as_box(next))) next = jbox_get_nextobject(as_box(next));
        reference = next;
    }
    juce::Component *refComponent = reference ? boxComponentFromBox(reference) : nullptr;
    juce::Component *layer = background ? backgroundLayer.get() : foregroundLayer.get();
    if (c->getParentComponent() != layer) {
        layer->addChildComponent(c);
        if (!layer->isVisible()) deselect_in(selectedBoxes, c);
    }
    if (refComponent && refComponent->getParentComponent() == layer)
        c->toBehind(refComponent);
    else
        c->toFront(false);
    if (!hidden) c->setVisible(true);
}

void PatcherComponent::boxnotify_free(object *b) {
    juce::Component *c = boxComponentFromBox(b);
    if (c) {
        auto moving = std::find(movingBoxes.begin(), movingBoxes.end(), c);
        if (moving != movingBoxes.end()) {
            movingBoxes.erase(moving);
            if (movingBoxes.size() < movingBoxes.capacity() / 2) movingBoxes.shrink_to_fit();
        }
        if (inspectorButton && inspectorButtonOwner == c) {
            delete inspectorButton;
            inspectorButton = nullptr;
            inspectorButtonOwner = nullptr;
        }
        // A press on the box ends before the box goes, so that no later mouse
        // event reaches a deleted component.
        if (mouseIsDown && pressedComponent.get() == c) {
            const juce::MouseInputSource source = pressing_source(mouseSourceType, mouseSourceIndex);
            const juce::Time now = juce::Time::getCurrentTime();
            const juce::MouseEvent e(source, mouseDownPosition, pressModifiers, juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                     juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, c, c,
                                     now, mouseDownPosition, now, 1, false);
            boxMouseUp(e, c);
        }
        if (nearComponent == c) updateMouseNearParameters(0, nullptr, 0);
        c->repaint();
        fade_or_hide(c, !inside_workspace_restore());
        deselect_in(selectedBoxes, c);
        notifyBoxComponentIsAboutToDie(c, b);
        auto owned = std::find_if(boxComponents.begin(), boxComponents.end(),
                                  [c](const std::unique_ptr<juce::Component> &p) { return p.get() == c; });
        if (owned != boxComponents.end()) {
            std::unique_ptr<juce::Component> gone = std::move(*owned);
            boxComponents.erase(owned);
            gone.reset();
        }
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::notifyBoxComponentIsAboutToDie(juce::Component *component, object *box) {
    auto it = boxComponentMap.find(box);
    if (it != boxComponentMap.end() && it->second == component) boxComponentMap.erase(it);
    // A drag-over badge on the box would outlive the component it sits on.
    deleteDragoverFeedbackBadge(box);
}

void PatcherComponent::boxnotify_hidden(object *b) {
    if (juce::Component *c = boxComponentFromBox(b)) {
        juce::Desktop::getInstance().getAnimator().cancelAnimation(c, false);
        c->setAlpha(1.0f);
        c->setVisible(!jbox_hiddenforview(as_box(b), view));
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::boxnotify_presentation(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) {
        c->notify_presentation();
        if (!c->isVisible()) deselect_in(selectedBoxes, c);
    }
}

void PatcherComponent::boxnotify_presentation_rect(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) c->notify_presentation_rect();
    scheduleBoundsUpdate();
}

void PatcherComponent::boxnotify_canhilite(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) c->notify_canhilite(getLocked());
}

void PatcherComponent::boxnotify_ignoreclick(object *b) {
    if (juce::Component *c = boxComponentFromBox(b)) {
        // Unlocked, every box takes clicks, to be selected and moved.
        const bool takes = !getLocked() || jbox_get_ignoreclick(as_box(b)) == 0;
        c->setInterceptsMouseClicks(takes, takes);
    }
}

void PatcherComponent::boxnotify_redraw(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) {
        t_jboxdrawparams params{};
        jbox_getdrawparams(as_box(b), view, &params);
        c->repaintCanvasInset(params.d_borderthickness);
    }
}

void PatcherComponent::boxnotify_color(object *b) {
    if (juce::Component *c = boxComponentFromBox(b)) c->repaint();
}

void PatcherComponent::boxnotify_opaque(object *b) {
    if (juce::Component *c = boxComponentFromBox(b)) c->setOpaque(object_attr_getlong(b, gensym("opaque")) != 0);
}

void PatcherComponent::boxnotify_useimagebuffer(object *b) {
    if (juce::Component *c = boxComponentFromBox(b))
        c->setBufferedToImage(object_attr_getlong(b, gensym("useimagebuffer")) != 0);
}

#define QOR_FORWARD_BOXNOTIFY(name)                                                          \
    void PatcherComponent::boxnotify_##name(object *b) {                                     \
        if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) c->notify_##name(); \
    }
QOR_FORWARD_BOXNOTIFY(textchanged)
QOR_FORWARD_BOXNOTIFY(textcolor)
QOR_FORWARD_BOXNOTIFY(textmargins)
QOR_FORWARD_BOXNOTIFY(readonly)
QOR_FORWARD_BOXNOTIFY(wordwrap)
QOR_FORWARD_BOXNOTIFY(useellipsis)
QOR_FORWARD_BOXNOTIFY(autoscroll)
QOR_FORWARD_BOXNOTIFY(wantsreturn)
QOR_FORWARD_BOXNOTIFY(wantstab)
QOR_FORWARD_BOXNOTIFY(editonclick)
QOR_FORWARD_BOXNOTIFY(pendingoutletcalls)
#undef QOR_FORWARD_BOXNOTIFY

void PatcherComponent::boxnotify_inletoutlet(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) c->invalidateFrame();
}

void PatcherComponent::boxnotify_annotation(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) {
        c->invalidateFrame();
        c->repaint();
    }
}

void PatcherComponent::boxnotify_showannotation(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) c->showAnnotation();
}

void PatcherComponent::boxnotify_clearannotation(object *b) {
    if (auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b))) c->clearAnnotation();
}

void PatcherComponent::boxnotify_grabfocus(object *b) {
    auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(b));
    if (!c) return;
    // A box that holds a component of its own (a view, an editor) gives the
    // focus to it; the box's contained components come with the box views.
    juce::Component *target = c;
    if (!target->hasKeyboardFocus(true)) target->grabKeyboardFocus();
    c->showAnnotation();
}

void PatcherComponent::boxnotify_varname(object *b) {
    if (!preferences_getlong("uiautomationtesting")) return;
    if (juce::Component *c = boxComponentFromBox(b)) {
        symbol *name = jbox_get_varname(as_box(b));
        c->setTitle(name && name->name ? juce::String::fromUTF8(name->name) : juce::String());
    }
}

// --- Cords -------------------------------------------------------------------------------------------

void PatcherComponent::linenotify_newobject(object *l) {
    if (!l || cordComponentFromCord(l)) return;
    auto owned = std::make_unique<PatchlineComponent>(this, l);
    PatchlineComponent *c = owned.get();
    cordComponentMap[l] = c;
    cordComponents.push_back(std::move(owned));
    cordLayer->addChildComponent(c);
    linenotify_hidden(l);
    scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_hidden(object *l) {
    if (auto *c = dynamic_cast<ZoomableComponent *>(cordComponentFromCord(l))) {
        // A hidden cord still shows while the view is unlocked; no cord shows
        // in presentation.
        const bool visible = !getPresentation() && (!getLocked() || !jpatchline_get_hidden(as_cord(l)));
        if (visible) c->updateComponentBounds();
        c->setVisible(visible);
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_free(object *l) {
    std::erase(pendingCords, l);
    if (juce::Component *c = cordComponentFromCord(l)) {
        if (nearComponent == c) updateMouseNearParameters(0, nullptr, 0);
        tellListeners([this, c](auto *listener) { listener->freeingLine(this, c); });
        fade_or_hide(c, true);
        cordLayer->removeChildComponent(c);
        deselect_in(selectedCords, c);
        std::erase(hilitedLines, l);
        auto owned = std::find_if(cordComponents.begin(), cordComponents.end(),
                                  [c](const std::unique_ptr<juce::Component> &p) { return p.get() == c; });
        std::unique_ptr<juce::Component> gone;
        if (owned != cordComponents.end()) {
            gone = std::move(*owned);
            cordComponents.erase(owned);
        }
        cordComponentMap.erase(l);
        for (t_jbox *end : {jpatchline_get_box1(as_cord(l)), jpatchline_get_box2(as_cord(l))})
            if (juce::Component *bc = end ? boxComponentFromBox(&end->b_ob) : nullptr) bc->repaint();
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_linechanged(object *l) {
    if (juce::Component *c = cordComponentFromCord(l)) {
        if (auto *z = dynamic_cast<ZoomableComponent *>(c)) z->updateComponentBounds();
        c->repaint();
        if (auto *cord = dynamic_cast<PatchlineComponent *>(c)) cord->updateBadge();
        // Badges and the handles of a selected cord follow its changes.
        if (auto *b = dynamic_cast<juce::ChangeBroadcaster *>(c)) b->sendChangeMessage();
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::linenotify_pulsate(object *l) {
    if (auto *c = dynamic_cast<PatchlineComponent *>(cordComponentFromCord(l))) c->updatePulsation();
}

// A watchpoint added or removed: the cord's badge follows.
void PatcherComponent::linenotify_addwiretap(object *l) {
    if (auto *cord = dynamic_cast<PatchlineComponent *>(cordComponentFromCord(l))) cord->updateBadge();
}

void PatcherComponent::linenotify_watchpoint_gotmessage(object *l) {
    juce::Component *c = cordComponentFromCord(l);
    if (auto *cord = dynamic_cast<PatchlineComponent *>(c)) cord->watchpointGotMessage();
    tellListeners([this, c](auto *listener) { listener->lineWatchpointGotMessage(this, c); });
}

void PatcherComponent::setHilitedLines(long count, atom *cords, bool on) {
    for (long i = 0; cords && i < count; ++i)
        if (juce::Component *c = cordComponentFromCord(atom_getobj(cords + i))) {
            c->getProperties().set("mouseover", on);
            c->repaint();
        }
}

void PatcherComponent::hiliteConnectedLines(juce::Component *box, int index, bool outlet) {
    std::vector<atom> previous(hilitedLines.size());
    for (size_t i = 0; i < hilitedLines.size(); ++i) atom_setobj(&previous[i], hilitedLines[i]);
    setHilitedLines(static_cast<long>(previous.size()), previous.data(), false);
    hilitedLines.clear();
    auto *bc = dynamic_cast<BoxComponent *>(box);
    if (index != -1 && bc) {
        long count = 0;
        atom *lines = nullptr;
        if (jpatcher_getconnectedlines(patcher, bc->getBox(), index, outlet ? 1 : 0, &count, &lines) == 0 && lines) {
            for (long i = 0; i < count; ++i) hilitedLines.push_back(atom_getobj(lines + i));
            setHilitedLines(count, lines, true);
            sysmem_freeptr(lines);
        }
    }
    repaint();
}

// --- The view's state --------------------------------------------------------------------------------

void PatcherComponent::patchernotify_bglocked() {
    backgroundLayer->setInterceptsMouseClicks(false, getLocked() || !jpatcher_get_bglocked(patcher));
}

void PatcherComponent::patcherviewnotify_internal(bool animate, bool fade) {
    if (auto *top = getTopLevelComponent(); top && top->hasKeyboardFocus(true) && contentComponent)
        contentComponent->grabKeyboardFocus();
    if (auto *edited = dynamic_cast<BoxComponent *>(getCurrentEditBox())) edited->endEdit();
    // Cords half drawn go at once: a locked or presented view draws none.
    if (!pendingCords.empty() || reroutingCords) abandonPendingLine(true);
    updateMouseNearParameters(0, nullptr, 0);
    updateVisibilityOfContent(animate, fade);
}

void PatcherComponent::patcherviewnotify_enablescrollbars() {
    if (!viewport) return;
    bool h = true, v = true;
    if (getLocked()) {
        h = object_attr_getlong(view, gensym("enablehscroll")) != 0;
        v = object_attr_getlong(view, gensym("enablevscroll")) != 0;
    }
    viewport->setScrollBarsShown(v, h);
    viewport->setScrollOnDragMode((h || v) ? juce::Viewport::ScrollOnDragMode::nonHover
                                           : juce::Viewport::ScrollOnDragMode::never);
}

void PatcherComponent::visibilityChanged() {
    if (isShowing()) return;
    updateMouseNearParameters(0, nullptr, 0);
    freeCachedImages();
}

void PatcherComponent::lookAndFeelChanged() {
    s_assistance_bgcolor = theme_colour("toolbar_background_active");
    s_assistance_textcolor = theme_colour("qorwindow_posttext");
    s_box_selectioncolor = theme_colour("box_selection_background");
    s_box_activeselectioncolor = s_box_selectioncolor;
    if (view && zgetfn(view, gensym("updatelookandfeel"))) object_method(view, gensym("updatelookandfeel"));
}

}  // namespace qor::editor
