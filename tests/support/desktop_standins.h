// Stand-ins for the box and patcher-content components the desktop layer
// asks: components that link a box or a patcher, and a view object that
// answers "patchercontentcomponent" and "boxcomponent" with the test's
// components. For tests that carry their own copy of the toolkit.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/desktop_components.h"
#include "qor/qor.h"

namespace qor::test {

struct box_component_standin final : juce::Component, qor::platform::box_component_link {
    object *box = nullptr;
    object *linked_box() const override { return box; }
};

struct content_component_standin final : juce::Component, qor::platform::patcher_content_link {
    object *patcher = nullptr;
    object *linked_patcher() const override { return patcher; }
};

// The view: its content component, and one box with its component.
struct view_standin {
    object ob;
    juce::Component *content;
    object *box;
    juce::Component *box_component;
};

namespace detail {
inline void *view_content(view_standin *x) { return x->content; }
inline void *view_box_component(view_standin *x, object *box) { return box == x->box ? x->box_component : nullptr; }
}  // namespace detail

inline view_standin *view_standin_new() {
    static qorclass *c = [] {
        qorclass *k = class_new("desktopstandin.view", nullptr, nullptr, sizeof(view_standin), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(detail::view_content)),
                        "patchercontentcomponent", ARG_DIRECT, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(detail::view_box_component)),
                        "boxcomponent", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<view_standin *>(object_alloc(c));
    x->content = x->box_component = nullptr;
    x->box = nullptr;
    return x;
}

}  // namespace qor::test
