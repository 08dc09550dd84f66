// The "Audio" rows of the Preferences window. They hold nothing: each asks
// or tells the outside audio engine's DSP object (the object bound to "dsp")
// by attribute or message name, and answers -1 when there is none.
#include <cstring>
#include <initializer_list>

#include "files/preferences/preferences.h"
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

object *dsp() {
    void *b = gensym("dsp")->binding;
    return b && qor::kernel::is_object(b) ? static_cast<object *>(b) : nullptr;
}

symbol *row_of(object *attr) { return attr ? qor::kernel::attr_name(attr) : nullptr; }

// The DSP attribute behind each attribute row.
struct dsp_row {
    const char *row;
    const char *dspattr;
};
constexpr dsp_row kAttrRows[] = {
    {"dsp_driver", "attr_drivername"},       {"dsp_inputdevice", "attr_inputdevicename"},
    {"dsp_outputdevice", "attr_outputdevicename"}, {"dsp_samplerate", "attr_sr"},
    {"dsp_iovectorsize", "attr_iovs"},       {"dsp_signalvectorsize", "attr_vs"},
    {"dsp_overdrive", "attr_overdrive"},     {"dsp_siai", "attr_siai"},
};

symbol *dspattr_of(object *attr) {
    symbol *r = row_of(attr);
    for (const dsp_row &d : kAttrRows)
        if (r && std::strcmp(r->name, d.row) == 0) return gensym(d.dspattr);
    return nullptr;
}

void set_disabled(const char *row, long flag) {
    if (object *x = preferences_receiver()) object_attr_setdisabled(x, gensym(row), flag);
}

void set_label(const char *row, symbol *label) {
    if (object *x = preferences_receiver())
        if (object *attr = object_attr_get(x, gensym(row))) preferences_set_attrattr_sym(attr, "label", label);
}

symbol *label_of(object *attr) {
    object *x = preferences_receiver();
    symbol *r = row_of(attr);
    return x && r ? object_attr_attr_getsym(x, r, gensym("label")) : nullptr;
}

t_qor_err get_attr(object *, object *attr, long *ac, atom **av) {
    object *d = dsp();
    symbol *name = dspattr_of(attr);
    if (!d || !name) return -1;
    return object_attr_getvalueof(d, name, ac, av);
}

t_qor_err set_attr(object *x, object *attr, long ac, atom *av) {
    object *d = dsp();
    symbol *name = dspattr_of(attr);
    if (!d || !name) return -1;
    t_qor_err r = object_attr_setvalueof(d, name, ac, av);
    symbol *row = row_of(attr);
    if (row == gensym("dsp_driver")) {
        audiopreferences_setoptions();
    } else if (row == gensym("dsp_iovectorsize")) {
        object_attr_touch(x, gensym("dsp_signalvectorsize"));  // the engine may have changed it
    } else if (row == gensym("dsp_overdrive") && ac > 0 && av) {
        set_disabled("dsp_siai", atom_getlong(av) == 0);
    }
    return r;
}

// The computed menus: what the DSP object offers at the time.
t_qor_err get_attr_enum(object *rowattr, object *, long *ac, atom **av) {
    object *d = dsp();
    symbol *name = dspattr_of(rowattr);
    if (!d || !name) return -1;
    return object_attr_attr_getvalueof(d, name, gensym("enumvals"), ac, av);
}

t_qor_err get_option(object *, object *attr, long *ac, atom **av) {
    object *d = dsp();
    symbol *label = label_of(attr);
    if (!d || !label) return -1;
    t_atom_long value = 0;
    object_method(d, gensym("getnamedoption"), label, &value);
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setlong(*av, value);
    return 0;
}

t_qor_err set_option(object *, object *attr, long ac, atom *av) {
    object *d = dsp();
    symbol *label = label_of(attr);
    if (!d || !label) return -1;
    t_atom_long value = ac > 0 && av ? atom_getlong(av) : 0;
    object_method(d, gensym("setnamedoption"), label, reinterpret_cast<void *>(static_cast<t_ptr_int>(value)));
    return 0;
}

t_qor_err get_option_enum(object *rowattr, object *, long *ac, atom **av) {
    object *d = dsp();
    symbol *label = label_of(rowattr);
    if (!d || !label) return -1;
    object_method(d, gensym("namedoptionenum"), label, ac, av);
    return 0;
}

// The limit is a fraction 0..1 on the engine's side and a percentage here.
t_qor_err get_cpulimit(object *, object *, long *ac, atom **av) {
    object *d = dsp();
    if (!d) return -1;
    double v = object_attr_getfloat(d, gensym("attr_cpulimit")) * 100.0;
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setfloat(*av, v < 0 ? 0 : (v > 100 ? 100 : v));
    return 0;
}

t_qor_err set_cpulimit(object *, object *, long ac, atom *av) {
    object *d = dsp();
    if (!d) return -1;
    if (ac < 1 || !av) return 0;
    double v = atom_getfloat(av);
    double fraction = v <= 0 ? 0 : (v <= 1 ? v : v / 100.0);
    if (fraction > 1) fraction = 1;
    return object_attr_setfloat(d, gensym("attr_cpulimit"), fraction);
}

void add_enum(qorclass *c, const char *row, attr_get_fn get) {
    if (object *attr = class_attr_get(c, gensym(row)))
        if (object *aa = attribute_new("enumvals", gensym("atom"), 0, as_attr_method(get), nullptr))
            object_addattr(attr, aa);
}

}  // namespace

void audiopreferences_setup(qorclass *c) {
    struct audio_row {
        const char *name, *type, *label, *style;
        long order;
        bool option_row;
    };
    const audio_row rows[] = {
        {"dsp_driver", "long", "Audio Driver", "enumindex", 1, false},
        {"dsp_inputdevice", "symbol", "Input Device", "enumindex", 2, false},
        {"dsp_outputdevice", "symbol", "Output Device", "enumindex", 3, false},
        {"dsp_option1", "symbol", "Option 1", "enumindex", 4, true},
        {"dsp_option2", "symbol", "Option 2", "enumindex", 5, true},
        {"dsp_samplerate", "symbol", "Sampling Rate", "enumindex", 7, false},
        {"dsp_iovectorsize", "symbol", "I/O Vector Size", "enumindex", 8, false},
        {"dsp_signalvectorsize", "symbol", "Signal Vector Size", "enumindex", 9, false},
        {"dsp_overdrive", "symbol", "Overdrive", "onoff", 10, false},
        {"dsp_siai", "symbol", "Scheduler in Audio Interrupt", "onoff", 11, false},
    };
    for (const audio_row &r : rows) {
        const bool support = std::strcmp(r.name, "dsp_overdrive") == 0 || std::strcmp(r.name, "dsp_siai") == 0;
        method get = r.option_row ? as_attr_method(get_option) : as_attr_method(get_attr);
        method set = r.option_row ? as_attr_method(set_option) : as_attr_method(set_attr);
        preferences_class_define(c, r.name, r.type, r.label, r.style, "Audio", support ? 4 : 0, get, set,
                                 support ? PREFERENCES_FLAG_NOSUPPORTINFO : 0);
        if (std::strcmp(r.style, "enumindex") == 0) add_enum(c, r.name, r.option_row ? get_option_enum : get_attr_enum);
        if (object *attr = class_attr_get(c, gensym(r.name))) {
            preferences_set_attrattr_long(attr, "order", r.order);
            // The option rows name their option by their label: kept plain.
            if (r.option_row) preferences_set_attrattr_sym(attr, "label", gensym(r.label));
        }
    }
    preferences_class_define(c, "dsp_cpulimit", "float64", "CPU Limit", nullptr, "Audio", 0,
                             as_attr_method(get_cpulimit), as_attr_method(set_cpulimit), 0);
    if (object *attr = class_attr_get(c, gensym("dsp_cpulimit"))) preferences_set_attrattr_long(attr, "order", 12);
    class_addmethod(c, qor::kernel::as_method(audiopreferences_touch), "audiopreferences_touch", ARG_DIRECT, 0);
}

void audiopreferences_touch(object *x) {
    if (!x) return;
    for (const char *row : {"dsp_driver", "dsp_inputdevice", "dsp_outputdevice", "dsp_samplerate", "dsp_iovectorsize",
                            "dsp_signalvectorsize", "dsp_overdrive", "dsp_siai"})
        object_attr_touch(x, gensym(row));
    long ac = 0;
    atom *av = nullptr;
    bool on = object_attr_getvalueof(x, gensym("dsp_overdrive"), &ac, &av) == 0 && ac > 0 && atom_getlong(av) != 0;
    if (av) sysmem_freeptr(av);
    set_disabled("dsp_siai", !on);
}

void audiopreferences_setoptions() {
    object *d = dsp();
    if (!d) return;
    t_atom_long count = 0;
    object_method(d, gensym("optioncount"), &count);
    bool input = false, output = false;
    long others = 0;
    for (t_atom_long i = 0; i < count; ++i) {
        symbol *name = gensym("");
        object_method(d, gensym("optionname"), reinterpret_cast<void *>(static_cast<t_ptr_int>(i)), &name);
        if (!name || name == gensym("")) continue;
        if (name == gensym("Input Device")) {
            input = true;
        } else if (name == gensym("Output Device")) {
            output = true;
        } else {
            set_label(others == 0 ? "dsp_option1" : "dsp_option2", name);
            ++others;
        }
    }
    set_disabled("dsp_inputdevice", !input);
    set_disabled("dsp_outputdevice", !output);
    set_disabled("dsp_option1", others < 1);
    set_disabled("dsp_option2", others < 2);
    if (others < 1) set_label("dsp_option1", gensym("Option 1"));
    if (others < 2) set_label("dsp_option2", gensym("Option 2"));
}

}  // namespace qor::files
