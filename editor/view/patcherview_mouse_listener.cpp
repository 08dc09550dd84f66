/*
 * Forwards mouse events on a view's canvas to a target object as direct calls. Each listener
 * attaches itself to the canvas when built and detaches when deleted, and the view's
 * mouselisteners vector holds the pointers. An event's position is converted to canvas
 * coordinates, then the target's method for it is looked up and called. The view must outlive its
 * listeners, since their destructor reads its canvas.
 */
#include "editor/view/patcherview_mouse_listener.h"

#include <algorithm>

#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"

namespace qor::editor {

using qor::kernel::fn_cast;

PatcherviewMouseListener::PatcherviewMouseListener(patcherview *view, object *target) : view_(view), target_(target) {
    // The true asks for events from nested children too, which is why positions are converted from
    // e.eventComponent.
    if (view_->canvas) view_->canvas->addMouseListener(this, true);
}

PatcherviewMouseListener::~PatcherviewMouseListener() {
    if (view_->canvas) view_->canvas->removeMouseListener(this);
}

void PatcherviewMouseListener::send(const char *selector, const juce::MouseEvent &e) {
    if (!view_->canvas) return;
    const juce::Point<double> p = view_->canvas->componentPositionToCanvas(e.eventComponent, e.position);
    const long modifiers = qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0);
    // Looked up for each event; a target without the method simply misses it.
    method m = target_ ? zgetfn(target_, gensym(selector)) : nullptr;
    if (!m) return;
    fn_cast<void (*)(object *, object *, double, double, long)>(m)(target_, &view_->ob, p.x, p.y, modifiers);
}

// Separate from send because the method takes two more doubles, the wheel deltas.
void PatcherviewMouseListener::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) {
    if (!target_ || !view_->canvas) return;
    const juce::Point<double> p = view_->canvas->componentPositionToCanvas(e.eventComponent, e.position);
    const long modifiers = qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0);
    method m = zgetfn(target_, gensym("mousewheel"));
    if (!m) return;
    fn_cast<void (*)(object *, object *, double, double, long, double, double)>(m)(
        target_, &view_->ob, p.x, p.y, modifiers, static_cast<double>(wheel.deltaX), static_cast<double>(wheel.deltaY));
}

}  // namespace qor::editor

using namespace qor::editor;

extern "C" {

long patcherview_addmouselistener(object *view, object *target) {
    if (!view || !target || !is_patcherview(view) || !as_view(view)->canvas) return -1;
    patcherview *x = as_view(view);
    // Created with the first listener, so a null vector means none was ever added.
    if (!x->mouselisteners) x->mouselisteners = new std::vector<PatcherviewMouseListener *>;
    x->mouselisteners->push_back(new PatcherviewMouseListener(x, target));
    return 0;
}

long patcherview_removemouselistener(object *view, object *target) {
    if (!view || !target || !is_patcherview(view) || !as_view(view)->mouselisteners) return -1;
    auto &list = *as_view(view)->mouselisteners;
    auto it = std::find_if(list.begin(), list.end(), [target](auto *l) { return l->getTarget() == target; });
    if (it == list.end()) return -1;
    // The vector holds bare pointers, so erasing alone would leave the listener attached.
    delete *it;
    list.erase(it);
    return 0;
}

}  // extern "C"
