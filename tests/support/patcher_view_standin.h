// Stand-ins for a patcher view as a box with a native window sees it, for
// tests that carry their own copy of the toolkit: the view is a plain object
// whose component fills a window of its own; it answers "getcomponent" and
// "boxcomponent" (through the pointer, and as its result), and puts what it
// gets with "setcontainedcomponentnotransform" into its component, over the
// box's component, freeing it with its contents. The box's component records
// the mouse events it is given; the owner box records the messages it gets.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test {

// Records "down left at 5, 6", "up at 5, 6", ...: the event, the button
// pressed (for a press) and the position, when the event is in its own
// coordinates.
struct mouse_recorder final : juce::Component {
    std::vector<std::string> events;
    void note(const char *what, const juce::MouseEvent &e) {
        std::string s = what;
        if (s == "down" && e.mods.isRightButtonDown()) s += " right";
        if (s == "down" && e.mods.isLeftButtonDown()) s += " left";
        if (e.eventComponent == this) s += " at " + e.getPosition().toString().toStdString();
        events.push_back(s);
    }
    void mouseDown(const juce::MouseEvent &e) override { note("down", e); }
    void mouseUp(const juce::MouseEvent &e) override { note("up", e); }
    void mouseDrag(const juce::MouseEvent &e) override { note("drag", e); }
    void mouseDoubleClick(const juce::MouseEvent &e) override { note("doubleclick", e); }
    bool contains(const std::string &event) const {
        for (const std::string &e : events)
            if (e == event) return true;
        return false;
    }
};

// A component filled with one colour.
struct filled_component final : juce::Component {
    explicit filled_component(juce::Colour c) : colour(c) { setOpaque(true); }
    void paint(juce::Graphics &g) override { g.fillAll(colour); }
    juce::Colour colour;
};

// The colour the view's window is filled with.
inline const juce::Colour kViewColour{0xff4080c0};

struct patcher_view_standin {
    object ob;
    juce::Component *window;    // on the desktop: the view's window
    juce::Component *content;   // the view's component, filling the window
    mouse_recorder *box_component;
    object *box;                // the box whose component box_component is
    object *contained_owner;    // what "setcontainedcomponentnotransform" got
    juce::Component *contained;
};

namespace detail {
inline void view_getcomponent(patcher_view_standin *x, juce::Component **out) {
    if (out) *out = x->content;
}
inline void *view_boxcomponent(patcher_view_standin *x, object *box, juce::Component **out) {
    juce::Component *c = box == x->box ? x->box_component : nullptr;
    if (out) *out = c;
    return c;
}
inline void view_setcontained(patcher_view_standin *x, object *owner, juce::Component *c) {
    x->contained_owner = owner;
    x->contained = c;
    if (c) x->content->addChildComponent(c);
}
inline void view_free(patcher_view_standin *x) {
    // The view frees its contents, contained components too.
    x->content->deleteAllChildren();
    delete x->content;
    delete x->window;
}
}  // namespace detail

// A view whose window lies at (left, top) of the screen, size w x h, with the
// box's component at box_bounds. Its window is on the desktop and showing,
// filled with kViewColour.
inline patcher_view_standin *patcher_view_standin_new(object *box, juce::Rectangle<int> window_bounds,
                                                      juce::Rectangle<int> box_bounds) {
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("test_patcherview", nullptr, as_method(detail::view_free),
                                sizeof(patcher_view_standin), nullptr, 0);
        class_addmethod(k, as_method(detail::view_getcomponent), "getcomponent", ARG_DIRECT, 0);
        class_addmethod(k, as_method(detail::view_boxcomponent), "boxcomponent", ARG_DIRECT, 0);
        class_addmethod(k, as_method(detail::view_setcontained), "setcontainedcomponentnotransform", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<patcher_view_standin *>(object_alloc(c));
    x->window = new filled_component(kViewColour);
    x->content = new juce::Component();
    x->window->addAndMakeVisible(x->content);
    x->box_component = new mouse_recorder();
    x->box_component->setBounds(box_bounds);
    x->content->addAndMakeVisible(x->box_component);
    x->box = box;
    x->contained_owner = nullptr;
    x->contained = nullptr;
    x->window->setBounds(window_bounds);
    x->content->setBounds(x->window->getLocalBounds());
    x->window->addToDesktop(0);
    x->window->setVisible(true);
    return x;
}

// An owner box: it records the messages the native window's component sends.
struct glbox_owner_standin {
    object ob;
    std::vector<std::string> *log;  // "patcherview_vis", ...
    object *last_view;
};

namespace detail {
inline void owner_note(glbox_owner_standin *x, const char *what, object *view) {
    x->log->push_back(what);
    x->last_view = view;
}
inline void owner_vis(glbox_owner_standin *x, object *view) { owner_note(x, "patcherview_vis", view); }
inline void owner_invis(glbox_owner_standin *x, object *view) { owner_note(x, "patcherview_invis", view); }
inline void owner_screenrect(glbox_owner_standin *x, object *view) { owner_note(x, "boxscreenrectchanged", view); }
inline void owner_free(glbox_owner_standin *x) {
    object_notify(x, gensym("free"), nullptr);
    delete x->log;
}
}  // namespace detail

inline glbox_owner_standin *glbox_owner_standin_new() {
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("test_glboxowner", nullptr, as_method(detail::owner_free),
                                sizeof(glbox_owner_standin), nullptr, 0);
        class_addmethod(k, as_method(detail::owner_vis), "patcherview_vis", ARG_DIRECT, 0);
        class_addmethod(k, as_method(detail::owner_invis), "patcherview_invis", ARG_DIRECT, 0);
        class_addmethod(k, as_method(detail::owner_screenrect), "boxscreenrectchanged", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<glbox_owner_standin *>(object_alloc(c));
    x->log = new std::vector<std::string>();
    x->last_view = nullptr;
    return x;
}

}  // namespace qor::test
