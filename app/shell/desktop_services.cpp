// See desktop_services.h.
#include "app/shell/desktop_services.h"

#include <vector>

namespace qor::app {

// Starting from "in front", the calls true, false, false, true give no notice, suspended, no
// notice, resumed.
void activation_tracker::focus_changed(bool in_front) {
    if (in_front == !suspended_) return;
    // Set before the notice runs, so that code called from it already sees the new state.
    suspended_ = !in_front;
    const auto &notice = in_front ? notices_.resumed : notices_.suspended;
    if (notice) notice();
}

void hide_all_temporary_windows() {
    // Hiding one window may delete others: the references are taken first.
    juce::Desktop &desktop = juce::Desktop::getInstance();
    // A SafePointer turns null when its component is deleted, which the loop below tests before
    // each use.
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    for (int i = desktop.getNumComponents(); --i >= 0;) windows.emplace_back(desktop.getComponent(i));
    for (auto &w : windows) {
        if (!w) continue;
        juce::ComponentPeer *peer = w->getPeer();
        if (peer && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary)) w->setVisible(false);
    }
}

namespace {

// Works in the component's own coordinates: at width 100, x from 0 to 99 is inside. A hidden
// component rules out its children too. Children are tried from the last, which is the front-most,
// and the component itself only when none of them was accepted.
juce::Component *search(juce::Component *c, juce::Point<int> local,
                        const std::function<bool(juce::Component *)> &accept) {
    if (!c->isVisible() || local.x < 0 || local.y < 0 || local.x >= c->getWidth() || local.y >= c->getHeight())
        return nullptr;
    for (int i = c->getNumChildComponents(); --i >= 0;) {
        juce::Component *child = c->getChildComponent(i);
        if (juce::Component *found = search(child, local - child->getPosition(), accept)) return found;
    }
    // An empty test accepts nothing, so the search then gives null.
    return accept && accept(c) ? c : nullptr;
}

}  // namespace

juce::Component *find_acceptable_component_at(juce::Point<int> screen,
                                              const std::function<bool(juce::Component *)> &accept) {
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component *top = desktop.getComponent(i);
        const juce::Point<int> local = top->getLocalPoint(nullptr, screen);
        // The first window containing the point settles the result, even when it is null; windows
        // behind it are not searched.
        if (top->contains(local)) return search(top, local, accept);
    }
    return nullptr;
}

}  // namespace qor::app
