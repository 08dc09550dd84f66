// What the desktop layer asks of the components that show boxes and patcher
// contents: which object they stand for. Box and content components mix
// these in; the component under the pointer is asked.
#pragma once

#include "qor/qor_types.h"

namespace qor::platform {

class box_component_link {
public:
    virtual object *linked_box() const = 0;

protected:
    ~box_component_link() = default;
};

class patcher_content_link {
public:
    virtual object *linked_patcher() const = 0;

protected:
    ~patcher_content_link() = default;
};

// The toolkit is set up on first use (main thread), where an X server is
// reachable: false without one.
bool ensure_toolkit();

// A double as an int without undefined behaviour: NaN and values outside the
// 32-bit range give the smallest 32-bit integer. Truncates, or rounds to the
// nearest (halves upward).
int int_truncated(double v);
int int_rounded(double v);

// A method found by name, as the function type it is called with (the
// kernel's own cast lives above this layer).
template <typename F>
F method_as(method m) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

}  // namespace qor::platform
