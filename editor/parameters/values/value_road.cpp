// The exported road by which objects and externals set, read, convert and
// announce the value of a parameter-enabled object.
#include <cmath>
#include <cstring>
#include <string>

#include "editor/parameters/hub/param_hub.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

using namespace qor::parameters;

namespace {

constexpr long kRoadOrdinary = 0x900;
constexpr long kRoadToOwner = 0x903;
constexpr long kRoadConvert = 0x904;
constexpr long kRoadEndPreset = 0x905;

bool mode_off(object *x) { return object_attr_getlong(x, psym().parameter_enable) == 0; }

double range_lo(t_param_object *p) { return p->type == type_enum ? 0 : param_object_parameter_do_mmin_get(p); }
double range_hi(t_param_object *p) {
    return p->type == type_enum ? static_cast<double>(p->enumcount > 0 ? p->enumcount - 1 : 0)
                                : param_object_parameter_do_mmax_get(p);
}

double valueof_float(object *x) {
    long ac = 0;
    atom *av = nullptr;
    double v = 0;
    if (object_attr_getvalueof(x, psym().valueof, &ac, &av) == 0 && ac > 0) v = atom_getfloat(av);
    if (av) sysmem_freeptr(av);
    return v;
}

double tarvval_of(object *x) {
    object *attr = object_attr_get(x, psym().valueof);
    return attr ? object_attr_getfloat(attr, psym().parameter_tarvval) : 0;
}

}  // namespace

extern "C" {

long object_parameter_value_set(object *x, long form, double *normalized, double *real, char dirty) {
    if (!x || !object_attr_get(x, psym().valueof)) return 0;
    t_param_object *p = object_parameter_getparameter(x);
    if (!p || !param_object_initialized(p)) return -1;
    if (form < 0 || form > 4) return 0;
    const long outer = param_current_setting_state(p);
    const long code = outer >= 0 ? (outer & 0xFFFF) : -1;
    long state = code;
    if (code == kRoadToOwner) return -1;
    if (code < 0 || code >= kRoadEndPreset) {
        param_object_tarv_gesture_begin(p);
        state = kRoadOrdinary;
    }
    const long flagged = state | ((form == 3 || form == 4) ? 0 : kStateNotify);
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, flagged, 0, p);
    p->marks_dirty = dirty != 0;
    long result = 0;
    if (is_numeric(p->type)) {
        const double lo = range_lo(p), hi = range_hi(p);
        double value = 0;
        bool apply = false;
        if (form == 0 || form == 3) {
            value = param_object_distance2real(p, normalized ? *normalized : 0);
            if (state == kRoadConvert) {
                if (real) *real = value;
                result = -1;
            } else {
                apply = true;
            }
        } else if (form == 1 || form == 4) {
            value = real ? *real : 0;
            if (state == kRoadConvert) {
                if (normalized) *normalized = param_object_real2distance(p, value);
                result = -1;
            } else {
                apply = true;
            }
        } else {
            const double v = valueof_float(x);
            if (real) *real = v;
            if (normalized) *normalized = param_object_real2distance(p, v);
        }
        if (apply) {
            param_object_set_automation_value(p, param_object_real2linear(p, value));
            if (real) *real = valueof_float(x);
            if (normalized) *normalized = hi != lo ? (tarvval_of(x) - lo) / (hi - lo) : 0;
            if (p->invisible != vis_automated && p->marks_dirty) object_attr_touch(p, psym().parameter_tarvval);
        }
    } else {
        if (form == 0 || form == 3) {
            result = -1;
        } else if (form == 1 || form == 4) {
            if (state != kRoadConvert) object_attr_setfloat(x, psym().valueof, real ? *real : 0);
            if (normalized) *normalized = 0;
        } else {
            if (real) *real = valueof_float(x);
            if (normalized) *normalized = 0;
        }
    }
    eventcontext_end_checked();
    return result;
}

long object_parameter_value_get(object *x, long source, long form, double *out) {
    t_param_object *p = x ? object_parameter_getparameter(x) : nullptr;
    if (!p) {
        if (out) *out = 0;
        return 0;
    }
    double v = 0;
    if (source == 1) {
        v = p->automation_value;
        if (p->type == type_int) v = round_away(v);
    } else {
        v = tarvval_of(x);
    }
    const double lo = range_lo(p), hi = range_hi(p);
    if (form == 2) {
        v = !(v > lo) ? lo : (v > hi ? hi : v);
        if (p->exponent != 1.0 && hi != lo) v = lo + (hi - lo) * std::pow((v - lo) / (hi - lo), p->exponent);
    } else if (form == 0) {
        v = hi != lo ? (v - lo) / (hi - lo) : 0;
    }
    if (out) *out = v;
    return 0;
}

long object_parameter_current_to_initial(object *x) {
    if (!x) return 0;
    if (mode_off(x)) return -1;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, psym().valueof, &ac, &av) != 0 || ac <= 0) {
        if (av) sysmem_freeptr(av);
        return 0;
    }
    if (object *attr = object_attr_get(x, psym().valueof)) object_attr_setvalueof(attr, psym().parameter_initial, ac, av);
    object_attr_touch(x, gensym("_parameter_initial"));
    sysmem_freeptr(av);
    return 0;
}

long object_parameter_value_getvalueof(object *x, long *ac, atom **av) {
    return x ? object_attr_getvalueof(x, psym().valueof, ac, av) : -1;
}

long object_parameter_value_setvalueof(object *x, long ac, atom *av, char dirty) {
    t_param_object *p = x ? object_parameter_getparameter(x) : nullptr;
    if (!p) return 0;
    p->marks_dirty = dirty != 0;
    if (ac > 0 && av && is_numeric(p->type)) {
        double normalized = 0, real = atom_getfloat(av);
        return object_parameter_value_set(x, 1, &normalized, &real, dirty);
    }
    return object_attr_setvalueof(x, psym().valueof, ac, av);
}

long object_parameter_value_setvalueof_nonotify(object *x, long ac, atom *av, char dirty) {
    t_param_object *p = x ? object_parameter_getparameter(x) : nullptr;
    if (!p) return 0;
    const long outer = param_current_setting_state(p);
    const long code = outer >= 0 ? (outer & 0xFFFF) : -1;
    const long state = code >= 0x901 && code <= 0x904 ? code : kRoadOrdinary;
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, state, 0, p);
    p->marks_dirty = dirty != 0;
    long result;
    if (ac > 0 && av && is_numeric(p->type)) {
        double normalized = 0, real = atom_getfloat(av);
        result = object_parameter_value_set(x, 4, &normalized, &real, dirty);
    } else {
        result = object_attr_setvalueof(x, psym().valueof, ac, av);
    }
    eventcontext_end_checked();
    return result;
}

static void do_value_changed(object *x, long without_notification, char dirty) {
    t_param_object *p = object_parameter_getparameter(x);
    if (!p) return;
    if (p->type == type_file && object_parameter_is_in_Tarv(x)) {
        if (object *attr = object_attr_get(x, psym().valueof)) {
            p->marks_dirty = dirty != 0;
            object_notify(p, gensym("attr_modified"), attr);
        }
        return;
    }
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, psym().valueof, &ac, &av) != 0 || ac <= 0) {
        if (av) sysmem_freeptr(av);
        return;
    }
    if (param_object_initialized(p)) {
        object *device = param_object_get_plugdevice(p);
        if (device && !object_parameter_is_in_endrestorepreset(device)) param_object_tarv_gesture_begin(p);
    }
    if (without_notification) {
        object_parameter_value_setvalueof_nonotify(x, ac, av, dirty);
    } else {
        p->marks_dirty = dirty != 0;
        if (is_numeric(p->type)) {
            double normalized = 0, real = atom_getfloat(av);
            object_parameter_value_set(x, 1, &normalized, &real, dirty);
        } else {
            object_attr_setvalueof(x, psym().valueof, ac, av);
        }
    }
    sysmem_freeptr(av);
}

long object_parameter_value_changed(object *x, char dirty) {
    if (x) do_value_changed(x, 0, dirty);
    return 0;
}

long object_parameter_value_changed_nonotify(object *x, char dirty) {
    if (x) do_value_changed(x, 1, dirty);
    return 0;
}

long object_parameter_string_get(object *x, char **out, double value) {
    if (!x) return 0;
    if (mode_off(x)) return -1;
    t_param_object *p = object_parameter_getparameter(x);
    if (p) param_object_parameter_string_get(p, out, value);
    return 0;
}

long object_parameter_stringtovalue(object *x, double *out, const char *text) {
    if (!x) return 0;
    if (mode_off(x)) return -1;
    t_param_object *p = object_parameter_getparameter(x);
    if (!p || !out || !text) return 0;
    if (p->type == type_enum) {
        *out = -1;
        for (long i = 0; i < p->enumcount; ++i) {
            const atom *a = p->enumvals + i;
            std::string item;
            if (a->type == ATOM_SYM)
                item = a->value.w_sym->name;
            else if (a->type == ATOM_LONG)
                item = std::to_string(a->value.w_long);
            else
                continue;
            if (item == text) {
                *out = static_cast<double>(i);
                break;
            }
        }
        return 0;
    }
    long style = p->unitstyle;
    if (style == unit_custom || style == unit_native) {
        if (p->type == type_float)
            style = -1;  // the parsed number as it is
        else if (p->type == type_int)
            style = unit_int;
        else
            style = unit_native;
    }
    if (style == unit_midi) {
        *out = static_cast<double>(param_utils_parameter_note2num(text));
        return 0;
    }
    char buffer[kTextSize];
    std::strncpy(buffer, text, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    double v = *out;
    char unit[16] = "";
    param_utils_get_value_and_unit(buffer, &v, unit);
    switch (style) {
    case unit_int:
        v = static_cast<double>(static_cast<int32_t>(v));
        break;
    case unit_time:
        if (std::strcmp(unit, "S") == 0) v *= 1000;
        break;
    case unit_hertz:
        if (std::strcmp(unit, "KHZ") == 0) v *= 1000;
        break;
    case unit_pan:
        if (std::strcmp(unit, "L") == 0)
            v = -std::floor(std::fabs(v) + 0.5);
        else if (std::strcmp(unit, "R") == 0)
            v = std::fabs(v);
        break;
    case unit_native:
        object_error(x, "error in native unit style resolution");
        break;
    default:
        break;
    }
    *out = v;
    return 0;
}

}  // extern "C"
