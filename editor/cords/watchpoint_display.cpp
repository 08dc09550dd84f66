// The watchpoint display of a cord, and the cord component's answer to its
// watchpoint's messages.
#include "editor/cords/watchpoint_display.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "editor/cords/cord_badges.h"
#include "editor/cords/cord_component.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

const juce::Colour kLit(static_cast<juce::uint8>(255), 230, 128);
const juce::Colour kIdle(static_cast<juce::uint8>(153), 153, 153);

// Every display there is; main thread only.
std::vector<WatchpointDisplayComponent *> &live_displays() {
    static std::vector<WatchpointDisplayComponent *> displays;
    return displays;
}

// The text of the watchpoint's "lastmessage", as the patch sent it: shown as
// data, never read as a format.
juce::String last_message(object *wiretap) {
    object *attr = object_attr_get(wiretap, gensym("lastmessage"));
    if (!attr) return {};
    // No value, or an empty text (which as text would read "\"\""), is no message.
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(wiretap, gensym("lastmessage"), &ac, &av);
    const bool none = ac <= 0 || !av || (ac == 1 && atom_gettype(av) == ATOM_SYM && !*atom_getsym(av)->name);
    if (av) sysmem_freeptr(av);
    if (none) return {};
    long length = 0;
    char *text = nullptr;
    if (attr_gettext(attr, wiretap, &length, &text, 0, 0, 0) != 0 || !text) return {};
    juce::String s = juce::String::fromUTF8(text);
    sysmem_freeptr(text);
    return s;
}

const bool g_redraw_filed = [] {
    qor::patcher::watchpoint_marks_redraw_set(watchpoint_marks_redraw);
    return true;
}();

}  // namespace

WatchpointDisplayComponent::WatchpointDisplayComponent(PatchlineComponent *cord) : cord_(cord) {
    setFadeTimes(0, kFadeOutTime);
    setDisplayTime(kDisplayTime);
    setInterceptsMouseClicks(true, true);
    setActivityIndicator(std::make_unique<qor::app::ActivityIndicator>(this, kLit, kIdle));
    live_displays().push_back(this);
}

WatchpointDisplayComponent::~WatchpointDisplayComponent() { std::erase(live_displays(), this); }

void WatchpointDisplayComponent::show() {
    object *wiretap = cord_ ? jpatchline_get_wiretap(cord_->getLine()) : nullptr;
    if (!wiretap) return;
    const juce::String text = last_message(wiretap);
    if (text.isEmpty()) return;
    if (!isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    juce::Component *badge = cord_->getBadge();
    if (badge && getTarget() == badge) {
        // Pointing at the badge already: the new text in place, shown anew.
        setText(text);
        showContentAt(badge);
        return;
    }
    showAt(badge, text);
    triggerIndicator();
}

WatchpointDisplayComponent *PatchlineComponent::getWatchpointDisplay() const {
    return dynamic_cast<WatchpointDisplayComponent *>(watchpointDisplay_.getComponent());
}

void PatchlineComponent::watchpointGotMessage() {
    if (!badge_) return;
    badge_->repaint();
    WatchpointDisplayComponent *display = getWatchpointDisplay();
    if (!display) {
        display = new WatchpointDisplayComponent(this);
        watchpointDisplay_ = display;
    }
    display->show();
}

void watchpoint_marks_redraw() {
    PatchlineBadgeComponent::repaintAll();
    for (WatchpointDisplayComponent *d : live_displays()) d->repaint();
}

}  // namespace qor::editor
