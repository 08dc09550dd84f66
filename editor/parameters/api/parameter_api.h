// Parameters by long name within a patcher (any object that answers
// "gethub"), and the "param.api" box. The editor reaches the functions
// through the bindings of their names.
#pragma once

#include "editor/parameters/hub/param_hub.h"
#include "qor/qor.h"

extern "C" {

// 0 and the record of the first live parameter of that name; -1 without a
// hub or such a parameter.
long parameter_api_getinfo(object *p, symbol *name, t_parameter_info *info);
// 1 when a live float, int or enum parameter has that name.
long parameter_api_verify_paramname(object *p, symbol *name);
// The box of the first parameter of that name (placeholders included), its
// object when it has no box, else null.
object *parameter_api_box_fromparamname(object *p, symbol *name);
// The first atom as the real value; within 2^-23 of an integer it is that
// integer. 0, or -1 for an unknown name.
long parameter_api_setvalue(object *p, symbol *name, long ac, atom *av);
// The whole list: the first atom for number parameters, "valueof" for others.
long parameter_api_setvalue_ext(object *p, symbol *name, long ac, atom *av);
long parameter_api_getvalue(object *p, symbol *name, long *ac, atom **av);
long parameter_api_getnormalizedvalue(object *p, symbol *name, long *ac, atom **av);
long parameter_api_getvalue_ext(object *p, symbol *name, long *ac, atom **av);
long parameter_api_objectisparameter(object *p, object *box);
long parameter_api_objectismappable(object *p, object *box, long include_plain);
// 0 no object, 1 a parameter whose mode is fixed, 3 a parameter, 2 an object
// with a range that may become one.
long parameter_api_getparameterenablestate(object *p, object *box);
symbol *parameter_api_getparamname(object *p, object *box);
long parameter_api_init(void);

}  // extern "C"
