// The patcher's edit controller, acting through one view for the length of
// a call (what the view's commands and box menus do to the patcher is
// recorded as done in that view).
#pragma once

#include "editor/view/patcherview.h"
#include "qor/qor_accessors.h"
#include "qor/qor_controller.h"

namespace qor::editor {

inline object *view_controller(patcherview *x) { return x->patcher ? jpatcher_get_controller(x->patcher) : nullptr; }

struct bound_controller {
    object *controller;
    explicit bound_controller(patcherview *x) : controller(view_controller(x)) {
        if (controller) jpatchercontroller_setpatcherview(controller, &x->ob);
    }
    ~bound_controller() {
        if (controller) jpatchercontroller_setpatcherview(controller, nullptr);
    }
    bound_controller(const bound_controller &) = delete;
    bound_controller &operator=(const bound_controller &) = delete;
};

}  // namespace qor::editor
