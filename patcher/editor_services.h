// What the patcher asks of the editing layers above it. The layer that
// provides a service fills its entry at start-up; an empty entry does
// nothing.
#pragma once

#include "qor/qor_types.h"

namespace qor::patcher {

struct editor_services {
    // Sets the attribute of x that a defaults record names to its class's
    // changed default (the object defaults).
    void (*defaults_setdefaultvalue)(object *x, void *record) = nullptr;
};

// The patcher view's toolkit set-up and shut-down. The view layer files them
// when the library loads; the patcher layer's start-up runs the set-up as one
// of its steps, the application's shut-down the other.
struct view_toolkit {
    void (*initjuce)() = nullptr;
    void (*uninitjuce)() = nullptr;
};
void view_toolkit_set(const view_toolkit &toolkit);
const view_toolkit &view_toolkit_get();

// Fills the table; called once at start-up, before other threads use it.
void editor_services_set(const editor_services &services);
const editor_services &editor_services_get();

}  // namespace qor::patcher
