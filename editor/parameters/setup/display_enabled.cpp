// Which cells of a parameter the Parameters window shows as enabled.
#include <cstring>

#include "editor/parameters/setup/class_setup.h"

using namespace qor::parameters;

extern "C" {

long param_object_display_enabled(t_param_object *x, symbol *name) {
    const param_symbol_table &s = psym();
    if (!x || !name || x->bogus || name == s.parameter_mapping_index) return 0;
    if (name == s.parameter_type) return x->type_enabled != 0 && x->type_enabled != 3;
    if (name == s.parameter_modmode) return x->type == type_float || x->type == type_int;
    if (name == s.parameter_info || name == s.parameter_annotation_name) return is_numeric(x->type);
    if (name == s.parameter_units)
        return x->type == type_float || x->type == type_int || (x->type == type_enum && x->unitstyle == unit_custom);
    if (object *v = param_object_get_valueof(x)) {
        if (object_attr_get(v, name)) {
            if (object_attr_getinvisible(v, name)) return 0;
            static symbol *const inspector = gensym("inspector");  // asked for every cell made
            if (object_attr_attr_get(v, name, inspector) && !object_attr_attr_getlong(v, name, inspector)) return 0;
            if (object_attr_getdisabled(v, name)) return 0;
        }
    }
    if (is_numeric(x->type)) return 1;
    static const char *const file_ok[] = {"parameter_longname", "parameter_order", "parameter_linknames",
                                          "parameter_qorval", "parameter_initial_enable", "parameter_initial"};
    static const char *const blob_more[] = {"parameter_shortname", "parameter_invisible", "parameter_path"};
    bool allowed = false;
    for (const char *n : file_ok) allowed = allowed || name == gensym(n);
    if (x->type == type_blob)
        for (const char *n : blob_more) allowed = allowed || name == gensym(n);
    if (!allowed) return 0;
    if (name == s.parameter_initial || name == s.parameter_qorval) {
        long n = 0;
        atom *v = nullptr;
        bool object_first = false;
        if (object_attr_getvalueof(x, name, &n, &v) == 0 && n > 0) object_first = v[0].type == ATOM_OBJ;
        if (v) sysmem_freeptr(v);
        if (object_first) return 0;
    }
    return 1;
}

}  // extern "C"
