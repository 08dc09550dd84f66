// The setting states: event contexts of kind 9 that tag every value change
// of a parameter with its origin.
#include "editor/parameters/object/param_object.h"

using namespace qor::parameters;

extern "C" {

long param_current_setting_state(t_param_object *x) {
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_PARAMETER && c->object == x) return static_cast<long>(c->variant);
    return -1;
}

long param_get_notify_state(t_param_object *x) {
    const long state = param_current_setting_state(x);
    return state < 0 ? 1 : ((state & kStateNotify) ? 1 : 0);
}

t_eventcontext *param_begin_setting_state(t_param_object *x, long index, long notify) {
    return eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, setting_code(index, notify), 0, x);
}

void param_end_setting_state(t_eventcontext *context) {
    if (context) eventcontext_end_checked();
}

}  // extern "C"
