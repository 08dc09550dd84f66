// The file browser docked in a patcher window's left browser bar: the
// "browserbarholder" class, the holder a browser's view uses in the bar, and
// what the browser asks of the window's bar.
#pragma once

#include "qor/qor.h"

extern "C" {
void browserbarholder_initclass(void);
}

namespace qor::content {

// Whether the window of the view has a browser bar, and whether it is open.
bool browserbar_available(object *view);
bool browserbar_isopen(object *view);
// Opens or closes the bar of the view's window (nothing without one).
void browserbar_setvisible(object *view, bool visible);

// What a holder holds, for the tests.
struct browserbarholder_view {
    object *ownerview = nullptr, *windowview = nullptr;
    bool has_component = false, deleted = false;
};
browserbarholder_view browserbarholder_state(object *holder);

}  // namespace qor::content
