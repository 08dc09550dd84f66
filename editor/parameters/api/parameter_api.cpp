// Parameters by long name within a patcher, for the mappings, the OSC
// exposure, the view's mapping overlay and scripts; and the "param.api" box
// that describes one parameter as a dictionary.
#include "editor/parameters/api/parameter_api.h"

#include <atomic>
#include <cmath>

#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

using namespace qor::parameters;
using qor::kernel::as_method;
using qor::kernel::fn_cast;

namespace {

symbol *asym(const char *s) { return gensym(s); }

object *hub_of(object *p) {
    static symbol *const gethub = asym("gethub");
    if (!p || !zgetfn(p, gethub)) return nullptr;
    return static_cast<object *>(object_method(p, gethub, nullptr));
}

template <typename R, typename... A>
R ask(object *hub, const char *selector, R none, A... args) {
    method m = zgetfn(hub, asym(selector));
    return m ? fn_cast<R (*)(object *, A...)>(m)(hub, args...) : none;
}

// The information record of a live parameter of that name, or -1.
long info_of(object *p, symbol *name, t_parameter_info *info) {
    object *hub = hub_of(p);
    if (!hub || !name) return -1;
    *info = t_parameter_info{};
    if (ask<long>(hub, "api_getinfo", -1L, name, info) != 0 || !info->owner) return -1;
    return 0;
}

// The companion of an object, or of the object its box holds.
t_param_object *companion_of(object *o) {
    if (!o) return nullptr;
    if (t_param_object *p = object_parameter_getparameter(o)) return p;
    object *inner = jbox_get_object(o);
    return inner && inner != o ? object_parameter_getparameter(inner) : nullptr;
}

bool is_number_parameter(t_param_object *p) { return p && is_numeric(p->type) && p->bogus == bogus_alive; }

object *inner_of(object *box) {
    object *o = box ? jbox_get_object(box) : nullptr;
    return o ? o : box;
}

// --- The "param.api" box ----------------------------------------------------------------

struct t_parameter_api {
    object ob;
    void *outlet;
    symbol *name;
    object *patcher;
};

qorclass *g_api_class = nullptr;
std::atomic<bool> g_warned{false};

void *api_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_parameter_api *>(object_alloc(g_api_class));
    if (!x) return nullptr;
    x->outlet = outlet_new(x, nullptr);
    x->name = ac > 0 && av && av->type == ATOM_SYM ? av->value.w_sym : nullptr;
    x->patcher = static_cast<object *>(asym("#P")->binding);
    if (!g_warned.exchange(true)) post("the param.api object is unsupported and subject to change.");
    return x;
}

void api_getinfo(t_parameter_api *x, symbol *s) {
    symbol *name = s && s->name[0] ? s : x->name;
    if (!name || !name->name[0]) return;
    t_parameter_info info{};
    if (info_of(x->patcher, name, &info) != 0) return;
    t_dictionary *d = dictionary_new();
    if (!d) return;
    dictionary_appendstring(d, asym("longname"), info.name ? info.name->name : "");
    dictionary_appendstring(d, asym("shortname"), info.shortname ? info.shortname->name : "");
    dictionary_appendlong(d, asym("type"), info.type);
    dictionary_appendfloat(d, asym("min"), info.min);
    dictionary_appendfloat(d, asym("max"), info.max);
    symbol *registered = nullptr;
    t_dictionary *held = dictobj_register(d, &registered);
    if (held && registered) {
        atom a;
        atom_setsym(&a, registered);
        outlet_anything(x->outlet, asym("dictionary"), 1, &a);
    }
    t_dictionary *made = held ? held : d;
    dictobj_unregister(made);
    object_free(made);
}

}  // namespace

extern "C" {

long parameter_api_getinfo(object *p, symbol *name, t_parameter_info *info) {
    t_parameter_info local{};
    return info_of(p, name, info ? info : &local);
}

long parameter_api_verify_paramname(object *p, symbol *name) {
    object *hub = hub_of(p);
    return hub && name ? ask<long>(hub, "api_verify_paramname", 0L, name) : 0;
}

object *parameter_api_box_fromparamname(object *p, symbol *name) {
    object *hub = hub_of(p);
    return hub && name ? ask<object *>(hub, "api_box_fromparamname", static_cast<object *>(nullptr), name) : nullptr;
}

long parameter_api_setvalue_ext(object *p, symbol *name, long ac, atom *av) {
    t_parameter_info info{};
    if (info_of(p, name, &info) != 0) return -1;
    return object_parameter_value_setvalueof(info.owner, ac, av, 0);
}

long parameter_api_setvalue(object *p, symbol *name, long ac, atom *av) {
    t_parameter_info info{};
    if (info_of(p, name, &info) != 0) return -1;
    double v = ac > 0 && av ? atom_getfloat(av) : 0;
    // A value a float's rounding left just beside an integer is that integer.
    const double nearest = round_away(v);
    if (std::fabs(v - nearest) <= 1.1920928955078125e-7) v = nearest;
    object_parameter_value_set(info.owner, 1, nullptr, &v, 0);
    return 0;
}

long parameter_api_getvalue(object *p, symbol *name, long *ac, atom **av) {
    t_parameter_info info{};
    if (info_of(p, name, &info) != 0) return -1;
    double normalized = 0, real = 0;
    if (object_parameter_value_set(info.owner, 2, &normalized, &real, 0) != 0) return -1;
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != 0) return -1;
    *ac = 1;
    atom_setfloat(*av, real);
    return 0;
}

long parameter_api_getnormalizedvalue(object *p, symbol *name, long *ac, atom **av) {
    t_parameter_info info{};
    if (info_of(p, name, &info) != 0) return -1;
    t_param_object *c = companion_of(info.owner);
    const double v = c ? param_object_linear2distance(c, c->automation_value) : 0;
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != 0) return -4;
    *ac = 1;
    atom_setfloat(*av, v);
    return 0;
}

long parameter_api_getvalue_ext(object *p, symbol *name, long *ac, atom **av) {
    t_parameter_info info{};
    if (info_of(p, name, &info) != 0) return -1;
    return object_attr_getvalueof(info.owner, psym().valueof, ac, av) == 0 ? 0 : -1;
}

long parameter_api_objectisparameter(object *p, object *box) {
    return p && box && is_number_parameter(companion_of(box)) ? 1 : 0;
}

long parameter_api_objectismappable(object *p, object *box, long include_plain) {
    object *o = inner_of(box);
    if (!o) return 0;
    t_atom_long mappable = 1;
    if (object_obex_lookuplong(o, psym().parameter_mappable, &mappable) == 0 && mappable == 0) return 0;
    if (p && box && is_number_parameter(companion_of(box))) return 1;
    static symbol *const hasminmax = asym("##parameter_hasminmax##");
    if (include_plain && object_attr_get(o, psym().parameter_enable) &&
        object_attr_getlong(o, psym().parameter_enable) == 0 && object_attr_get(o, hasminmax) &&
        object_attr_getlong(o, hasminmax) != 0)
        return 1;
    return 0;
}

long parameter_api_getparameterenablestate(object *p, object *box) {
    object *o = box ? jbox_get_object(box) : nullptr;
    if (!o) return 0;
    if (p && is_number_parameter(companion_of(box)))
        return object_attr_getinvisible(o, psym().parameter_enable) ? 1 : 3;
    static symbol *const hasminmax = asym("##parameter_hasminmax##");
    return object_attr_get(o, psym().parameter_enable) && object_attr_get(o, hasminmax) &&
                   object_attr_getlong(o, hasminmax) != 0
               ? 2
               : 0;
}

symbol *parameter_api_getparamname(object *p, object *box) {
    if (!p || !box) return nullptr;
    t_param_object *c = companion_of(box);
    return is_number_parameter(c) ? param_object_longname(c) : nullptr;
}

long parameter_api_init(void) {
    if (!g_api_class) {
        qorclass *c = class_new("param.api", as_method(api_new), nullptr, sizeof(t_parameter_api), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, as_method(api_getinfo), "getinfo", ARG_DEFSYM, 0);
        class_register(asym("box"), c);
        g_api_class = c;
    }
    // The editor and the mapping code reach these by name.
    const struct {
        const char *name;
        void *fn;
    } bound[] = {
        {"parameter_api_getinfo", reinterpret_cast<void *>(&parameter_api_getinfo)},
        {"parameter_api_verify_paramname", reinterpret_cast<void *>(&parameter_api_verify_paramname)},
        {"parameter_api_box_fromparamname", reinterpret_cast<void *>(&parameter_api_box_fromparamname)},
        {"parameter_api_setvalue", reinterpret_cast<void *>(&parameter_api_setvalue)},
        {"parameter_api_setvalue_ext", reinterpret_cast<void *>(&parameter_api_setvalue_ext)},
        {"parameter_api_getvalue", reinterpret_cast<void *>(&parameter_api_getvalue)},
        {"parameter_api_getnormalizedvalue", reinterpret_cast<void *>(&parameter_api_getnormalizedvalue)},
        {"parameter_api_getvalue_ext", reinterpret_cast<void *>(&parameter_api_getvalue_ext)},
        {"parameter_api_objectisparameter", reinterpret_cast<void *>(&parameter_api_objectisparameter)},
        {"parameter_api_objectismappable", reinterpret_cast<void *>(&parameter_api_objectismappable)},
        {"parameter_api_getparameterenablestate", reinterpret_cast<void *>(&parameter_api_getparameterenablestate)},
        {"parameter_api_getparamname", reinterpret_cast<void *>(&parameter_api_getparamname)},
    };
    for (const auto &b : bound) gensym(b.name)->binding = b.fn;
    return 0;
}

}  // extern "C"
