// The host sequencer's colours and the singleton "param_global" that hears
// the host; the exported lookups are declared in qor/qor_parameters.h.
#pragma once

#include "qor/qor.h"
#include "qor/qor_parameters.h"

extern "C" {

// The instance, made on the first call; bound to "param_global_instance",
// its current colours to "tarv_current_colors".
object *param_global_init(void);
object *param_global_new(void);
object *param_global_getinstance(void);
// Unbinds "tarv_current_colors": lookups answer the table again.
void param_global_reset_current_colors(void);
// Frees the current colours, then unbinds them (the layer's shut-down).
void param_global_free_current_colors(void);
// The table's colour of that name, or null.
const t_jrgba *param_global_get_legacy_rgba(object *instance, const char *name);
// "tarv_" + name, as an interned text.
const char *tarv_default_generate_dynamic_color_string(const char *name);
// Inside a device patcher (a patcher holding a device file, or any object
// whose top patcher does).
long object_is_in_device(object *x);
// Running inside the host sequencer: the top patcher's plug device is the
// host's owner object.
long object_is_in_Tarv(object *x);

}  // extern "C"
