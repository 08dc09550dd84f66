// Class and owner set-up of the parameter layer: the owner-side attributes,
// parameter mode, the companion's creation and bogus states, the owner's
// "valueof" attribute with its proxy class, and the owner range hooks.
#pragma once

#include "editor/parameters/object/param_object.h"
#include "kernel/model/attributes.h"
#include "qor/qor_parameters.h"

extern "C" {

// --- Start-up and shut-down -------------------------------------------------
void parameter_init(void);
void parameter_free(void);
long object_parameter_alloc(object *x);

// --- Parameter mode -----------------------------------------------------------
t_qor_err object_parameter_enable_get(object *x, object *attr, long *ac, atom **av);
t_qor_err object_parameter_enable_set(object *x, object *attr, long ac, atom *av);
t_param_object *object_parameter_lookup(object *x, long create);
t_qor_err object_parameter_mappable_get(object *x, object *attr, long *ac, atom **av);
t_qor_err object_parameter_mappable_set(object *x, object *attr, long ac, atom *av);
void class_parameter_add_annotation_attrs(qorclass *c);
t_qor_err object_annotation_name_get(object *x, object *attr, long *ac, atom **av);
t_qor_err object_annotation_name_set(object *x, object *attr, long ac, atom *av);
void param_object_bogusify(t_param_object *x, object *owner);
// Whether the current transaction of the patcher names one of the keys.
long param_object_bogusify_testtransactions(object *patcher, long count, const char *const *keys);
long param_object_display_enabled(t_param_object *x, symbol *attrname);

// --- The value attribute and its proxy class ------------------------------------
long attr_param_init(void);
object *attr_param_new(object *owner, symbol *name, symbol *type, long flags, method getter, method setter);
// Whether the owner's value is saved among the settings of its "valueof"
// attribute (as "parameter_qorval"): for the number types only.
void attr_param_value_saving(object *valueof, long type);
long class_parameter_dummy_attr_init(qorclass *c);
long class_parameter_add_dummy_attr(qorclass *c, qorclass *source_class, symbol *name);
void object_parameter_enable_dummy_attrs(object *x);
void object_parameter_disable_dummy_attrs(object *x);
// The companion of owner, as its value attribute attr keeps it (found in
// the owner's table when attr is of another class or another owner's).
t_param_object *attr_param_companion(object *attr, object *owner);
// The owner's own "getvalueof" (which 0) or "setvalueof" (which 1) from its
// class, as its value attribute attr keeps them while no class's methods
// change; null when attr is of another class or another owner's, when the
// owner's class lets instances carry methods of their own, or when the class
// has none: the caller sends the message then.
method attr_param_owner_method(object *attr, object *owner, int which);
t_qor_err object_valueof_get(object *x, object *attr, long *ac, atom **av);
t_qor_err object_valueof_set(object *x, object *attr, long ac, atom *av);

// --- The host device's calls -----------------------------------------------------
// The device's items for the box menu of an automated parameter: their count
// (0 without a device), up to 256 items, shortcuts and check marks; 0.
long object_parameter_getcontextmenuitems(object *x, long *count, symbol **items, symbol **shortcuts, char *checks);
// Performs the device's item (from 0) that the user chose.
void object_parameter_contextaction(object *x, long item);
// Tells the host to clear its help text, with the device of what is under
// the mouse (the clue window calls it when it clears).
void object_parameter_tarvinfo_clear(void);

// The saved attribute-attributes of "valueof" for the new companion, or null;
// the caller owns it.
t_dictionary *object_parameter_process_obex(object *x);

// --- Range hooks ------------------------------------------------------------------
t_qor_err object_parameter_hasminmax_get(object *x, object *attr, long *ac, atom **av);
t_qor_err object_parameter_hasminmax_set(object *x, object *attr, long ac, atom *av);
t_qor_err object_parameter_minmax_get(object *x, object *attr, long *ac, atom **av);
t_qor_err object_parameter_minmax_set(object *x, object *attr, long ac, atom *av);
long object_parameter_range_from_minmax(object *x, long type, long *ac, atom **av);
// Writes a new parameter range into the owner. *low and *high come back as
// the range the parameter takes; for an enum, the list comes back in outc and
// outv (allocated for the caller) when the owner answers one.
long object_parameter_minmax_set_fromrange(object *x, long type, double *low, double *high, long ac, atom *av,
                                           long *outc, atom **outv);
t_qor_err object_parameter_override_minimum_set(object *x, object *attr, long ac, atom *av);
t_qor_err object_parameter_override_maximum_set(object *x, object *attr, long ac, atom *av);
t_qor_err object_parameter_override_size_set(object *x, object *attr, long ac, atom *av);
long object_parameter_enum_toggle_offon(object *x, long *ac, atom **av, long index);
long object_parameter_enum_toggle_zeroone(object *x, long *ac, atom **av, long index);

}  // extern "C"

// Room for one value atom: the caller's buffer, as atom_alloc takes it
// (every value read passes here), else one allocated; -4 without memory.
inline t_qor_err param_value_room(long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (*ac && *av) {
        *ac = 1;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    *ac = 1;
    return 0;
}

namespace qor::parameters {

// A setting as the owner and its value attribute have it while neither made
// a copy of its own: the owner's proxy ("_" + name) is the attribute every
// parameter class shares, the value attribute's setting the row of the value
// attribute's class. Both are changed by nobody once made (a change made for
// a class or an instance goes onto a copy of its own), so their "disabled"
// and "invisible" attribute-attributes are read once for the process. Null
// attributes for a name that has none (or before the value attribute's class
// exists).
struct shared_setting {
    qor::kernel::attr_flag_known proxy_disabled{}, proxy_invisible{}, row_disabled{};
};
const shared_setting &shared_setting_of(symbol *name);

// While it lives, the proxies that the first settings of owner's value
// attribute show (its type's and its initial value's) wait, and are shown
// with the others by object_parameter_enable_dummy_attrs.
class proxies_shown_together {
public:
    explicit proxies_shown_together(object *owner);
    ~proxies_shown_together();
    proxies_shown_together(const proxies_shown_together &) = delete;
    proxies_shown_together &operator=(const proxies_shown_together &) = delete;

private:
    object *owner_;
    bool type_, initial_;
};

}  // namespace qor::parameters
