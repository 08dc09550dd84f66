// The parameter companion `param_object`: its class, record, attributes,
// notifications and setting states.
#include "editor/parameters/object/param_object.h"
#include "editor/parameters/hub/param_hub.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "editor/parameters/setup/class_setup.h"
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_loadbang.h"

using qor::kernel::as_method;
using namespace qor::parameters;

namespace {

// Carries the settings of an owner's parameter and keeps the owner, its value attribute and the
// hub in step with them. param_object_initclass builds the class once; param_object_new then makes
// a companion tied to its owner and patcher, whose news arrive in param_object_notify. Settings
// with rules of their own go through set functions that normalise the input, and a change of type,
// range, steps or exponent also hands the linear value on again where needed. These setters call
// one another, from type to range to minimum and maximum, so fields are stored before the next
// setter reads them.
qorclass *g_param_class = nullptr;

constexpr long kHidden = ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER;
constexpr long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
// Code can still set an attribute with this flag and only the user cannot, whereas kReadOnly shuts
// out both.
constexpr long kUserReadOnly = ATTR_SET_OPAQUE_USER;

// --- Atom helpers -------------------------------------------------------------

t_qor_err out_atoms(long n, long *ac, atom **av) {
    if (!ac || !av) return -1;
    // Having nothing to answer is a success with a count of 0, and *av is left as it was; callers
    // must go by the count and not by the pointer.
    if (n <= 0) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    // A block with room for fewer than n atoms counts as a failure too, because the callers write
    // n atoms without checking again.
    if (atom_alloc_array(n, ac, av, &alloc) != 0 || *ac < n) return -4;
    *ac = n;
    return 0;
}

bool is_number(const atom *a) { return a->type == ATOM_LONG || a->type == ATOM_FLOAT; }

// The atoms joined into one text.
std::string joined(long ac, const atom *av) {
    // Pieces are separated by one space, so the atoms 3, 0.5 and dB give "3 0.5 dB". Floats go
    // through %g and keep six significant digits: 0.1234567 becomes "0.123457".
    std::string s;
    for (long i = 0; i < ac; ++i) {
        char buf[64];
        const char *piece = buf;
        switch (av[i].type) {
        case ATOM_LONG:
            snprintf(buf, sizeof buf, "%lld", static_cast<long long>(av[i].value.w_long));
            break;
        case ATOM_FLOAT:
            snprintf(buf, sizeof buf, "%g", av[i].value.w_float);
            break;
        case ATOM_SYM:
            piece = av[i].value.w_sym ? av[i].value.w_sym->name : "";
            break;
        default:
            // An atom of another type adds no text, but the space before it stays.
            buf[0] = '\0';
        }
        if (i) s += ' ';
        s += piece;
    }
    return s;
}

symbol *atom_text_symbol(const atom *a) { return gensym(joined(1, a).c_str()); }

// Stores every atom as a symbol, so the number 3 is kept as "3" and reads back as text. The old
// block is freed before av is read: av must not point into it. The count is 0 until the new block
// is filled, so a failed allocation leaves a consistent empty list.
void replace_block(atom *&block, long &count, long ac, const atom *av) {
    if (block) sysmem_freeptr(block);
    block = nullptr;
    count = 0;
    if (ac <= 0) return;
    block = reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<unsigned long>(ac) * sizeof(atom)));
    if (!block) return;
    for (long i = 0; i < ac; ++i) atom_setsym(block + i, atom_text_symbol(av + i));
    count = ac;
}

// --- The owner side ---------------------------------------------------------

// Disables or enables the attribute name of x when it has one and its state
// differs; known (or null) as the kernel's state reads take it.
void disable_if_changed(object *x, symbol *name, bool disabled, const qor::kernel::attr_flag_known *known = nullptr) {
    object *a = nullptr;
    char state = 0;
    qor::kernel::object_attr_getdisabled_many(x, 1, &name, known, &a, &state);
    // Comparing first matters because setting the state sends news to the listeners even when
    // nothing would differ for them. An object without the attribute is skipped.
    if (a && (state != 0) != disabled) object_attr_setdisabled(x, name, disabled ? 1 : 0);
}

// Disables or enables the owner's proxy of a parameter attribute ("_" + name)
// and the same attribute of its value attribute, only when it changes.
void proxy_disable(t_param_object *x, symbol *name, symbol *proxy, bool disabled) {
    // The owner's proxy and the value attribute's setting are handled separately: an owner that
    // has no value attribute still gets its proxy changed.
    if (!x->owner) return;
    const qor::parameters::shared_setting &shared = qor::parameters::shared_setting_of(name);
    disable_if_changed(x->owner, proxy, disabled, &shared.proxy_disabled);
    if (object *v = param_object_get_valueof(x)) disable_if_changed(v, name, disabled, &shared.row_disabled);
}

void proxy_disable(t_param_object *x, symbol *name, bool disabled) {
    proxy_disable(x, name, qor::parameters::proxy_symbol(name), disabled);
}

// Which entries of a setting's menu the owner offers, kept in its value
// attribute's own table of enabled entries (the setting's attribute is
// shared by every value attribute). A menu with every entry enabled is what
// no entry means, and is only written over one kept before.
void enum_mask(t_param_object *x, symbol *name, std::initializer_list<int> bits) {
    object *v = param_object_get_valueof(x);
    if (!v) return;
    if (std::all_of(bits.begin(), bits.end(), [](int b) { return b != 0; })) {
        object *kept = nullptr;
        if (object_obex_lookup(v, psym().enumenabled, &kept) != 0 || !kept ||
            !dictionary_hasentry(reinterpret_cast<t_dictionary *>(kept), name))
            return;
    }
    // One flag per menu entry, in menu order: {1, 0, 0, 0, 1} leaves the first and the fifth entry
    // of five open.
    std::vector<atom> a(bits.size());
    size_t i = 0;
    for (int b : bits) atom_setlong(&a[i++], b);
    object_attr_setenumenabled(v, name, static_cast<long>(a.size()), a.data());
}

void reapply_linear(t_param_object *x) {
    // Sends the current linear value through the ordinary setter again, under whatever setting
    // state the caller is in; rehand_linear differs in opening a state of its own.
    if (x->owner && param_object_initialized(x)) param_object_parameter_settarvval(x, param_object_tarvval(x));
}

// Hands the linear value to the owner again after a change of what it
// names (the exponent, the range under an exponent): as an ordinary change,
// heard as the caller's own is, so that an int parameter whose integer stays
// is handed over too.
void rehand_linear(t_param_object *x, double linear) {
    if (!x->owner || !param_object_initialized(x)) return;
    // The state is opened with the caller's own notify setting and must be closed after the
    // hand-over, or later changes would be taken as part of it.
    t_eventcontext *state = param_begin_setting_state(x, 0, param_get_notify_state(x));
    param_object_parameter_settarvval(x, linear);
    param_end_setting_state(state);
}

// --- Accessors ----------------------------------------------------------------

t_qor_err order_set(t_param_object *x, object *, long ac, atom *av) {
    // Only an integer atom counts; a float or a symbol leaves the order as it is.
    if (ac > 0 && av && av->type == ATOM_LONG) param_object_set_order(x, av->value.w_long);
    return 0;
}

t_qor_err longname_set(t_param_object *x, object *, long ac, atom *av) {
    // The hold lasts until the function returns, by whichever return, so the rename and the new
    // registration fall under the same hold.
    qor::parameters::change_hold hold(x);
    if (ac <= 0 || !av) return 0;
    const std::string text = joined(ac, av);
    // Several atoms make one name: cutoff and 2 give "cutoff 2". An empty text keeps the old name,
    // but the registration step at the end still runs.
    if (!text.empty()) {
        // The old name is put aside before the new one overwrites it; afterwards it could no
        // longer be told from the field.
        if (x->longname) object_obex_storesym(x, psym().old_longname, x->longname);
        param_object_set_longname(x, gensym(text.c_str()));
        param_hub_names_changed();
        if (x->linknames && x->owner) {
            if (object *box = nullptr; object_obex_lookup(x->owner, gensym("#B"), &box) == 0 && box) {
                // Up only while the box's varname is being written, which marks that change as
                // coming from the parameter and not from someone renaming the box. The write must
                // therefore stay between the two assignments.
                x->setting_scriptname = 1;
                object_attr_setsym(box, gensym("varname"), x->longname);
                x->setting_scriptname = 0;
            }
        }
    }
    // Registered again under the new name: by the load-time set-up, or at
    // once for a registered parameter renamed outside a load, which stays
    // initialised meanwhile (values that other threads set still apply).
    if (x->owner && x->bogus == qor::parameters::bogus_alive && x->regname && x->regname->name[0] &&
        x->regname->binding && !jpatcher_loading_eventcontext())
        param_object_reregister(x);
    else
        param_object_set_initialized(x, false);
    return 0;
}

// The names are read whole: other threads read them while the main thread
// renames.
t_qor_err longname_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    atom_setsym(*av, param_object_longname(x));
    return 0;
}

t_qor_err shortname_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    atom_setsym(*av, param_object_name(x->shortname));
    return 0;
}

t_qor_err shortname_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av) return 0;
    const std::string text = joined(ac, av);
    if (!text.empty()) param_object_set_name(x->shortname, gensym(text.c_str()));
    return 0;
}

t_qor_err scriptname_get(t_param_object *x, object *, long *ac, atom **av) {
    // The script name has no field in the record. Both accessors pass to the value attribute;
    // without one, reading answers no atoms and setting does nothing, and neither reports an
    // error.
    object *v = param_object_get_valueof(x);
    if (!v) {
        *ac = 0;
        return 0;
    }
    return object_attr_getvalueof(v, psym().parameter_scriptname, ac, av);
}

t_qor_err scriptname_set(t_param_object *x, object *, long ac, atom *av) {
    if (object *v = param_object_get_valueof(x)) object_attr_setvalueof(v, psym().parameter_scriptname, ac, av);
    return 0;
}

// Declared ahead because the setters form a ring: type_set calls range_set and enum_set, range_set
// calls enum_set, and enum_set calls type_set again.
t_qor_err invisible_set(t_param_object *x, object *, long ac, atom *av);
t_qor_err range_get(t_param_object *x, object *, long *ac, atom **av);
t_qor_err range_set(t_param_object *x, object *, long ac, atom *av);
t_qor_err enum_set(t_param_object *x, object *, long ac, atom *av);

t_qor_err type_set(t_param_object *x, object *, long ac, atom *av) {
    qor::parameters::change_hold hold(x);
    if (ac <= 0 || !av || !is_number(av)) return 0;
    const double wanted = atom_getfloat(av);
    // A fraction is cut and the ends are clamped: 2.7 gives 2, -3 gives 0 and 9 gives 4.
    const long type = wanted < 1 ? 0 : (wanted > 4 ? 4 : static_cast<long>(wanted));
    const long previous = x->type;
    // Stored before anything else, because the setters called below read the type from the record.
    // The previous type is kept to tell a real change from the repeated call that enum_set makes.
    x->type = type;
    attr_param_value_saving(param_object_get_valueof(x), type);
    if (type == type_float || type == type_int) {
        // The linear range follows the parameter's own minimum and maximum for the two number
        // types; an enum below counts its entries instead, so five entries give 0 to 4.
        x->lmin = x->mmin;
        x->lmax = x->mmax;
    } else if (type == type_enum) {
        // An enum needs two entries. With fewer, the list becomes 0 and 1 through enum_set, which
        // calls back here with two entries and completes the rest, so this call ends at once. An
        // enum given a one-entry list therefore ends up with 0 and 1 as well.
        if (x->enumcount < 2) {
            atom list[2];
            atom_setlong(list, 0);
            atom_setlong(list + 1, 1);
            enum_set(x, nullptr, 2, list);
            return 0;
        }
        x->lmin = 0;
        x->lmax = static_cast<double>(x->enumcount - 1);
        // The mask set further down offers an enum only the last two unit styles, so a style up to
        // unit_midi gives way to the native one.
        if (x->unitstyle <= unit_midi) x->unitstyle = unit_native;
    }
    // The last automation value, which a host is told of and the hub saves,
    // is brought into the new range with the value, as a new minimum or
    // maximum brings it.
    if (is_numeric(type) && x->lmin <= x->lmax)
        x->automation_value = std::clamp(x->automation_value, x->lmin, x->lmax);
    if (is_numeric(type) && x->owner && param_object_initialized(x)) reapply_linear(x);
    // The visibility's rules for the new type.
    atom vis;
    // The stored visibility goes through its own setter, which fits it to the new type: a value of
    // 0, open to numeric types, becomes vis_stored for a blob or a file.
    atom_setlong(&vis, x->invisible);
    invisible_set(x, nullptr, 1, &vis);
    if (!x->owner_rules_later) param_object_apply_owner_rules(x);
    // An int knows only no modulation and absolute modulation. A parameter that becomes an int
    // while modulated in another mode is moved to absolute instead of losing its modulation.
    if (type == type_int && previous != type_int && x->modmode != mod_none) x->modmode = mod_absolute;
    // The menu of modulation modes follows the type: all five for a float, the first and last for
    // an int, only the first for an enum, none for a blob or a file. modmode_set enforces the same
    // choice on the value.
    switch (type) {
    case type_float:
        enum_mask(x, psym().parameter_modmode, {1, 1, 1, 1, 1});
        break;
    case type_int:
        enum_mask(x, psym().parameter_modmode, {1, 0, 0, 0, 1});
        break;
    case type_enum:
        enum_mask(x, psym().parameter_modmode, {1, 0, 0, 0, 0});
        break;
    default:
        enum_mask(x, psym().parameter_modmode, {0, 0, 0, 0, 0});
    }
    if (is_numeric(type))
        enum_mask(x, psym().parameter_invisible, {1, 1, 1});
    else
        enum_mask(x, psym().parameter_invisible, {0, 1, 1});
    if (type <= type_int)
        enum_mask(x, psym().parameter_unitstyle, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    else if (type == type_enum)
        enum_mask(x, psym().parameter_unitstyle, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
    else
        enum_mask(x, psym().parameter_unitstyle, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // Reading the range back and setting it again passes it through the owner's range hook and the
    // limits of the new type: a float range of 0 to 1000 becomes 0 to 255 as an int. Only a real
    // change does this. For an enum the path leads through enum_set back into this function, and
    // the unchanged type is what ends the round there.
    if (type != previous) {
        long n = 0;
        atom *r = nullptr;
        if (range_get(x, nullptr, &n, &r) == 0 && n > 0) range_set(x, nullptr, n, r);
        if (r) sysmem_freeptr(r);
    }
    return 0;
}

// The linear value clipped and stepped again after a range change.
void reclip(t_param_object *x) {
    const double linear = param_object_tarvval(x);
    const double clipped = param_object_clip_and_step(x, linear);
    // With a linear value of 100 and a maximum lowered to 64, the owner is handed 64. A value that
    // still fits needs no hand-over under an exponent of 1, since it then stands for the same real
    // value as before.
    if (clipped != linear && x->owner && param_object_initialized(x)) {
        param_object_parameter_settarvval(x, clipped);
    } else if (x->exponent != 1.0) {
        // Under an exponent the same linear value names another real value
        // in the new range: the owner takes it, so that the two agree.
        rehand_linear(x, linear);
    }
}

t_qor_err mmin_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    // An enum answers from its list, 0 here and the entry count less one for the maximum, whatever
    // the fields hold.
    if (x->type == type_enum)
        atom_setlong(*av, 0);
    else
        atom_setfloat(*av, x->mmin);
    return 0;
}

t_qor_err mmin_set(t_param_object *x, object *, long ac, atom *av) {
    qor::parameters::change_hold hold(x);
    if (ac <= 0 || !av || !is_number(av)) return 0;
    double v = atom_getfloat(av);
    if (x->type == type_enum) v = 0;
    // An int spans at most 255 steps from the end that is not being set. With a maximum of 127, a
    // minimum of -500 is raised to -128; range_set has to work round this when it moves both ends.
    if (x->type == type_int) v = std::max(v, x->mmax - 255);
    x->mmin = v;
    // The automation value is raised to the new minimum and the real value follows it. lmin must
    // be written before reclip, which fits the linear value into the range as it stands.
    x->automation_value = std::max(x->automation_value, v);
    x->realval = x->automation_value;
    x->lmin = v;
    reclip(x);
    return 0;
}

t_qor_err mmax_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    if (x->type == type_enum)
        atom_setlong(*av, x->enumcount - 1);
    else
        atom_setfloat(*av, x->mmax);
    return 0;
}

t_qor_err mmax_set(t_param_object *x, object *, long ac, atom *av) {
    qor::parameters::change_hold hold(x);
    if (ac <= 0 || !av || !is_number(av)) return 0;
    double v = atom_getfloat(av);
    // The counterpart of the limit in mmin_set: with a minimum of 0, a maximum of 1000 is lowered
    // to 255.
    if (x->type == type_int) v = std::min(v, x->mmin + 255);
    x->mmax = v;
    x->automation_value = std::min(x->automation_value, v);
    x->realval = x->automation_value;
    x->lmax = v;
    reclip(x);
    // An enum without a list gets one from its maximum: 3 makes the four entries "0", "1", "2" and
    // "3". An existing list is left alone, and a maximum of 0 or less makes the single entry "0".
    if (x->type == type_enum && x->enumcount == 0) {
        const long n = v > 0 ? static_cast<long>(v) : 0;
        std::vector<atom> list(static_cast<size_t>(n + 1));
        for (long i = 0; i <= n; ++i) atom_setlong(&list[static_cast<size_t>(i)], i);
        replace_block(x->enumvals, x->enumcount, n + 1, list.data());
    }
    return 0;
}

t_qor_err qorval_get(t_param_object *x, object *, long *ac, atom **av) {
    // The value is read from the owner each time; neither accessor touches the record's own qorval
    // field. Without an owner there are no atoms to answer.
    if (!x->owner) {
        *ac = 0;
        return 0;
    }
    return object_attr_getvalueof(x->owner, psym().valueof, ac, av);
}

t_qor_err qorval_set(t_param_object *x, object *, long ac, atom *av) {
    if (x->owner) object_attr_setvalueof(x->owner, psym().valueof, ac, av);
    return 0;
}

t_qor_err block_get(atom *block, long count, long *ac, atom **av) {
    // The atoms are copied as they are, so an object atom in the answer refers to the same object
    // as the one in the block. An empty block answers 0 atoms and success.
    if (t_qor_err r = out_atoms(count, ac, av)) return r;
    for (long i = 0; i < count; ++i) (*av)[i] = block[i];
    return 0;
}

t_qor_err enum_get(t_param_object *x, object *, long *ac, atom **av) { return block_get(x->enumvals, x->enumcount, ac, av); }

t_qor_err enum_set(t_param_object *x, object *, long ac, atom *av) {
    // A parameter of another type lets its list go (undoing the change of
    // an enum list's type gives back the empty list it had); an enum keeps
    // its own.
    if (ac <= 0 || !av) {
        if (x->type != type_enum) replace_block(x->enumvals, x->enumcount, 0, nullptr);
        return 0;
    }
    // Entries past the 256th are dropped, the same limit the attribute is declared with in
    // param_object_initclass.
    replace_block(x->enumvals, x->enumcount, std::min(ac, 256L), av);
    // The type set again brings the value into the list's range: the owner
    // hears of it as the caller's own change would be heard (a silent state
    // would keep the clipped value from the owner, which keeps its old one).
    t_eventcontext *state = param_begin_setting_state(x, 0, param_get_notify_state(x));
    atom t;
    // The type is set to what it already is, for its side effects: with an enum, type_set takes
    // the new top of the range from the new count, brings the automation value into it and hands
    // the linear value on. The list must be in place before this call.
    atom_setlong(&t, x->type);
    type_set(x, nullptr, 1, &t);
    param_end_setting_state(state);
    return 0;
}

t_qor_err icons_get(t_param_object *x, object *, long *ac, atom **av) {
    return block_get(x->enumicons, x->enumiconcount, ac, av);
}

t_qor_err icons_set(t_param_object *x, object *, long ac, atom *av) {
    // An empty list is ignored and the icons stay, unlike enum_set, where it clears the list of a
    // parameter that is no enum.
    if (ac <= 0 || !av) return 0;
    replace_block(x->enumicons, x->enumiconcount, std::min(ac, 256L), av);
    return 0;
}

t_qor_err range_get(t_param_object *x, object *, long *ac, atom **av) {
    if (x->type == type_enum) return enum_get(x, nullptr, ac, av);
    if (x->type != type_float && x->type != type_int) {
        *ac = 0;
        return 0;
    }
    double lo = x->mmin, hi = x->mmax;
    // The owner's own range attribute goes before the record, but only when it answers exactly two
    // numbers; otherwise the record's minimum and maximum stand. The answer's block belongs to
    // this function, which frees it in either case.
    if (x->owner && object_attr_get(x->owner, psym().minmax)) {
        long n = 0;
        atom *r = nullptr;
        if (object_attr_getvalueof(x->owner, psym().minmax, &n, &r) == 0 && n == 2 && is_number(r) &&
            is_number(r + 1)) {
            lo = atom_getfloat(r);
            hi = atom_getfloat(r + 1);
        }
        if (r) sysmem_freeptr(r);
    }
    if (t_qor_err r = out_atoms(2, ac, av)) return r;
    if (x->type == type_int) {
        // For an int the fractions are cut, not rounded: 2.9 is answered as 2.
        atom_setlong(*av, static_cast<t_atom_long>(lo));
        atom_setlong(*av + 1, static_cast<t_atom_long>(hi));
    } else {
        atom_setfloat(*av, lo);
        atom_setfloat(*av + 1, hi);
    }
    return 0;
}

t_qor_err range_set(t_param_object *x, object *, long ac, atom *av) {
    qor::parameters::change_hold hold(x);
    if (ac <= 0 || !av) return 0;
    double lo = 0, hi = 0;
    std::vector<atom> list;
    // The two ends may come in either order: 10 and 3 are taken as 3 to 10. Missing or non-numeric
    // ends leave the range untouched and report no error.
    switch (x->type) {
    case type_int:
        if (ac < 2 || !is_number(av) || !is_number(av + 1)) return 0;
        lo = static_cast<double>(std::min(atom_getlong(av), atom_getlong(av + 1)));
        hi = static_cast<double>(std::max(atom_getlong(av), atom_getlong(av + 1)));
        // Where an int range is too wide, the upper end gives way: 100 to 500 becomes 100 to 355.
        hi = std::min(hi, lo + 255);
        break;
    case type_float:
        if (ac < 2 || !is_number(av) || !is_number(av + 1)) return 0;
        lo = std::min(atom_getfloat(av), atom_getfloat(av + 1));
        hi = std::max(atom_getfloat(av), atom_getfloat(av + 1));
        break;
    case type_enum:
        // Fewer than two entries are refused here, before the owner's hook is asked.
        if (ac < 2) return 0;
        list.assign(av, av + ac);
        break;
    default:
        return 0;
    }
    // The owner's range hook may answer a range of its own.
    long n = 0;
    atom *adjusted = nullptr;
    if (x->owner && object_attr_get(x->owner, psym().minmax)) {
        // The hook may change lo and hi in place, or answer a list of its own in adjusted. That
        // list is copied before its block is freed, and it replaces the caller's only for an enum.
        object_parameter_minmax_set_fromrange(x->owner, x->type, &lo, &hi, static_cast<long>(list.size()),
                                              list.empty() ? nullptr : list.data(), &n, &adjusted);
        if (x->type == type_enum && n > 0) list.assign(adjusted, adjusted + n);
    }
    if (adjusted) sysmem_freeptr(adjusted);
    if (x->type == type_enum) {
        enum_set(x, nullptr, static_cast<long>(list.size()), list.data());
        return 0;
    }
    atom a;
    if (x->type == type_int) {
        atom_setlong(&a, static_cast<t_atom_long>(lo));
        // The limit on the width makes the order matter. Going from 0..127 to -500..-300, the
        // first minimum is held at -128 by the old maximum, the maximum then becomes -300, and the
        // minimum set again reaches -500. Without the last step the range would stay at
        // -128..-300.
        mmin_set(x, nullptr, 1, &a);
        atom_setlong(&a, static_cast<t_atom_long>(hi));
        mmax_set(x, nullptr, 1, &a);
        // The minimum once more, now that the maximum allows it.
        atom_setlong(&a, static_cast<t_atom_long>(lo));
        mmin_set(x, nullptr, 1, &a);
    } else {
        atom_setfloat(&a, lo);
        mmin_set(x, nullptr, 1, &a);
        atom_setfloat(&a, hi);
        mmax_set(x, nullptr, 1, &a);
        atom_setfloat(&a, lo);
        mmin_set(x, nullptr, 1, &a);
    }
    return 0;
}

t_qor_err tarvval_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    atom_setfloat(*av, param_object_tarvval(x));
    return 0;
}

t_qor_err tarvval_set(t_param_object *x, object *, long ac, atom *av) {
    // Before registration, or once the owner is gone, there is nobody to take the value, and the
    // call is dropped without an error.
    if (ac > 0 && av && is_number(av) && x->owner && param_object_initialized(x))
        param_object_parameter_settarvval(x, atom_getfloat(av));
    return 0;
}

t_qor_err modmode_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    // Answers what the type allows rather than what is stored: an int reports absolute or 0, and a
    // type other than float and int reports 0. The field itself is not changed by reading.
    long mode = 0;
    if (x->type == type_float) mode = x->modmode;
    if (x->type == type_int) mode = x->modmode == mod_absolute ? long{mod_absolute} : 0L;
    atom_setlong(*av, mode);
    return 0;
}

t_qor_err modmode_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av || !is_number(av)) return 0;
    const t_atom_long v = atom_getlong(av);
    // A float takes the modes 0 to 4, with values outside clamped. An int has two choices: up to 3
    // means none, 4 and above means absolute. Every other type is forced to none.
    if (x->type == type_float)
        x->modmode = static_cast<long>(std::clamp<t_atom_long>(v, 0, 4));
    else if (x->type == type_int)
        x->modmode = v > 3 ? mod_absolute : mod_none;
    else
        x->modmode = mod_none;
    // The modulation range applies to absolute mode alone, so the setting is closed in the others.
    // param_object_apply_owner_rules keeps the same rule, and the two must change together.
    proxy_disable(x, psym().parameter_modrange, x->modmode != mod_absolute);
    // The modulation value and its ramp start afresh, since what was reached under the old mode
    // has another meaning in the new one. Unipolar starts at 1, the other modes at 0.
    x->clipmod_value = x->modmode == mod_unipolar ? 1.0 : 0.0;
    x->clipmod_ramp = t_param_rampstate{};
    return 0;
}

t_qor_err modmin_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac > 0 && av && is_number(av)) x->modmin = atom_getfloat(av);
    return 0;
}

t_qor_err modmax_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac > 0 && av && is_number(av)) x->modmax = atom_getfloat(av);
    return 0;
}

t_qor_err modrange_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(2, ac, av)) return r;
    atom_setfloat(*av, x->modmin);
    atom_setfloat(*av + 1, x->modmax);
    return 0;
}

t_qor_err modrange_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac < 2 || !av || av[0].type == ATOM_SYM || av[1].type == ATOM_SYM) return 0;
    const double a = atom_getfloat(av), b = atom_getfloat(av + 1);
    // The pair is stored in order, so 8 and 2 become a minimum of 2 and a maximum of 8. modmin_set
    // and modmax_set store their one number without comparing it to the other.
    x->modmin = std::min(a, b);
    x->modmax = std::max(a, b);
    return 0;
}

t_qor_err initial_enable_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av) return 0;
    x->initial_enable = atom_getlong(av) != 0;
    return 0;
}

t_qor_err initial_get(t_param_object *x, object *, long *ac, atom **av) {
    if (!x->initial) {
        *ac = 0;
        return 0;
    }
    long n = 0;
    atom *src = nullptr;
    // The array keeps its atoms; block_get copies them out, and the caller frees only the copy.
    atomarray_getatoms(x->initial, &n, &src);
    return block_get(src, n, ac, av);
}

t_qor_err initial_set(t_param_object *x, object *, long ac, atom *av) {
    // The old array goes first, so an empty list is the way to clear the initial value. It also
    // means av must not point into that array.
    if (x->initial) {
        object_free(x->initial);
        x->initial = nullptr;
    }
    if (ac <= 0 || !av) return 0;
    // A numeric parameter keeps only the first atom, however many are given; the other types keep
    // the whole list.
    const long n = is_numeric(x->type) ? 1 : ac;
    // This array frees the objects its atoms hold. The caller's atoms therefore pass through
    // param_object_atomlist_fix_objects into a list of their own before they are stored.
    x->initial = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_USELOCK | ATOMARRAY_FLAG_FREECHILDREN);
    if (!x->initial) return -4;
    std::vector<atom> safe(static_cast<size_t>(n));
    param_object_atomlist_fix_objects(x, n, av, safe.data(), 0);
    atomarray_setatoms(x->initial, n, safe.data());
    // Until the parameter is registered, its initial value is also its current one. Later the
    // initial value can be edited without disturbing what the parameter holds now.
    if (!param_object_initialized(x)) param_object_parameter_setblobval(x, n, av);
    return 0;
}

t_qor_err initial_editable_get(t_param_object *x, object *, long *ac, atom **av) {
    // Held by the value attribute, like the script name, with the same empty answer when there is
    // none.
    object *v = param_object_get_valueof(x);
    if (!v) {
        *ac = 0;
        return 0;
    }
    return object_attr_getvalueof(v, psym().parameter_initial_editable, ac, av);
}

t_qor_err initial_editable_set(t_param_object *x, object *, long ac, atom *av) {
    if (object *v = param_object_get_valueof(x)) object_attr_setvalueof(v, psym().parameter_initial_editable, ac, av);
    return 0;
}

t_qor_err unitstyle_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av || !is_number(av)) return 0;
    const t_atom_long v = atom_getlong(av);
    // For an enum the style comes down to two: 10 and above is native, everything below is custom.
    // Other types are clamped to 0 to 10.
    if (x->type == type_enum)
        x->unitstyle = v >= 10 ? unit_native : unit_custom;
    else
        x->unitstyle = static_cast<long>(std::clamp<t_atom_long>(v, 0, 10));
    // The text for custom units is closed to blobs and files, and to enums unless their style is
    // custom. This must agree with the entry for units in param_object_apply_owner_rules.
    proxy_disable(x, psym().parameter_units,
                  x->type == type_blob || x->type == type_file || (x->type == type_enum && x->unitstyle != unit_custom));
    return 0;
}

t_qor_err steps_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av || !is_number(av)) return 0;
    // A negative count becomes 0, and a fraction is cut: 4.9 gives 4.
    x->steps = std::max<t_atom_long>(atom_getlong(av), 0);
    // The value goes through the setter again because it may not lie on one of the new steps.
    if (param_object_get_valueof(x) && param_object_initialized(x)) reapply_linear(x);
    return 0;
}

// An exponent that maps no range is refused.
t_qor_err exponent_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av || !is_number(av)) return 0;
    const double e = atom_getfloat(av);
    if (!exponent_maps_a_range(e)) {
        object_error(x->owner, "%s: %g is no exponent (it must be a finite number above 0); it stays %g",
                     x->longname && x->longname->name[0] ? x->longname->name : "parameter_exponent", e, x->exponent);
        return 0;
    }
    // An unchanged exponent stops here, so that the owner is not handed its value a second time
    // for nothing.
    if (e == x->exponent) return 0;
    // Stored before the hand-over below, which has to turn the linear value into a real one by the
    // new exponent.
    x->exponent = e;
    // The linear value stays; the owner takes the real value it names now.
    rehand_linear(x, param_object_tarvval(x));
    return 0;
}

t_qor_err units_set(t_param_object *x, object *, long ac, atom *av) {
    // Setting no atoms clears the units; several atoms become one text with spaces between.
    x->units = gensym(ac > 0 && av ? joined(ac, av).c_str() : "");
    return 0;
}

t_qor_err forwarded_get(t_param_object *x, symbol *name, long *ac, atom **av) {
    // An owner whose class lacks the attribute gives an empty answer and not an error, so settings
    // that only some owners have can be read from any companion.
    if (!x->owner || !object_attr_get(x->owner, name)) {
        *ac = 0;
        return 0;
    }
    return object_attr_getvalueof(x->owner, name, ac, av);
}

t_qor_err annotation_name_get(t_param_object *x, object *, long *ac, atom **av) {
    return forwarded_get(x, gensym("annotation_name"), ac, av);
}
t_qor_err annotation_name_set(t_param_object *x, object *, long ac, atom *av) {
    if (x->owner) object_attr_setvalueof(x->owner, gensym("annotation_name"), ac, av);
    return 0;
}
t_qor_err info_get(t_param_object *x, object *, long *ac, atom **av) {
    return forwarded_get(x, gensym("annotation"), ac, av);
}
t_qor_err info_set(t_param_object *x, object *, long ac, atom *av) {
    // Text for an owner that has no such attribute is dropped, matching the empty answer that
    // reading gives.
    if (x->owner && object_attr_get(x->owner, gensym("annotation")))
        object_attr_setvalueof(x->owner, gensym("annotation"), ac, av);
    return 0;
}

long visibility_for(long type, t_atom_long v) {
    // Numeric types have the three levels 0 to 2, with values outside clamped. A blob or a file
    // has only two: 0 and 1 both become vis_stored, 2 and above vis_hidden. This is why type_set
    // closes the first menu entry for them.
    if (is_numeric(type)) return static_cast<long>(std::clamp<t_atom_long>(v, 0, 2));
    return v < 2 ? vis_stored : vis_hidden;
}

t_qor_err bogus_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac > 0 && av && is_number(av)) param_object_set_bogus(x, static_cast<long>(atom_getlong(av)));
    return 0;
}

t_qor_err invisible_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    // The rule is applied on reading as well, so an answer fits the current type even if the field
    // was written under another.
    atom_setlong(*av, visibility_for(x->type, x->invisible));
    return 0;
}

t_qor_err invisible_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av || !is_number(av)) return 0;
    x->invisible = static_cast<char>(visibility_for(x->type, atom_getlong(av)));
    return 0;
}

t_qor_err type_enable_set(t_param_object *x, object *, long ac, atom *av) {
    // Called without atoms, this turns the flag off. The value attribute, when there is one, is
    // given the same state so that the two do not drift apart.
    x->type_enabled = static_cast<char>(ac > 0 && av ? atom_getlong(av) : 0);
    if (object *v = param_object_get_valueof(x)) object_attr_setlong(v, psym().parameter_type_enable, x->type_enabled);
    return 0;
}

t_qor_err learning_mode_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    long color = 0;
    // The colour is asked of the device at each read and not stored. Without a device, or with one
    // that lacks the method, the answer is 0.
    if (x->plugdevice)
        if (method m = zgetfn(x->plugdevice, gensym("getlearningcolor")))
            color = static_cast<long>(reinterpret_cast<t_ptr_int>(qor::kernel::fn_cast<void *(*)(object *)>(m)(x->plugdevice)));
    atom_setlong(*av, color);
    return 0;
}

t_qor_err mapping_index_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    atom_setlong(*av, x->mapping_index);
    return 0;
}

t_qor_err mapping_index_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av || av->type != ATOM_LONG) return -1;
    const t_atom_long index = av->value.w_long;
    // Index 0 is not checked against the hub, so any number of parameters may have it. For another
    // index, one already in use leads to a warning at most: the index is stored all the same.
    if (index != 0) {
        if (object *hub = param_object_get_hub(x)) {
            void *answer = object_method(hub, gensym("automappingindexexists"), reinterpret_cast<void *>(index));
            if (answer && param_object_initialized(x) && x->owner) object_warn(x->owner, "Automapping index exists.");
        }
    }
    x->mapping_index = index;
    return 0;
}

t_qor_err fileref_path_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac > 0 && av && av->type == ATOM_SYM) x->fileref_path = av->value.w_sym;
    return 0;
}

t_qor_err osc_name_get(t_param_object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = out_atoms(1, ac, av)) return r;
    // Only the answer is replaced by the placeholder text; the field stays empty, which is how an
    // unset name is recognised.
    atom_setsym(*av, x->osc_name && x->osc_name->name[0] ? x->osc_name : gensym("<default>"));
    return 0;
}

t_qor_err osc_name_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av)
        x->osc_name = gensym("");
    else if (av->type == ATOM_SYM)
        x->osc_name = av->value.w_sym;
    return 0;
}

t_qor_err button_mode_set(t_param_object *x, object *, long ac, atom *av) {
    if (ac <= 0 || !av) return -1;
    const param_symbol_table &s = psym();
    if (av->type == ATOM_SYM) {
        // A text is matched in its capitalised or its all-lowercase spelling only; anything else,
        // such as "CYCLE", falls to Toggle.
        const char *t = av->value.w_sym ? av->value.w_sym->name : "";
        if (!std::strcmp(t, "Momentary") || !std::strcmp(t, "momentary"))
            x->button_mode = s.Momentary;
        else if (!std::strcmp(t, "Cycle") || !std::strcmp(t, "cycle"))
            x->button_mode = s.Cycle;
        else
            x->button_mode = s.Toggle;
    } else if (is_number(av)) {
        const double v = atom_getfloat(av);
        // Exactly 1 is Momentary, anything below is Toggle and anything above is Cycle, so 0.5
        // gives Toggle and 1.5 gives Cycle.
        x->button_mode = v == 1 ? s.Momentary : (v < 1 ? s.Toggle : s.Cycle);
    }
    return 0;
}

// --- Direct methods -------------------------------------------------------------

void *notify_listeners(t_param_object *x, symbol *msg, void *data) {
    // The news is sent only while at least one client has announced itself through autoclient_add.
    // Each client has to sign off exactly once with autoclient_remove, or the count no longer
    // tells whether anyone listens.
    if (x->autoclients <= 0) return nullptr;
    return reinterpret_cast<void *>(object_notify(x, msg, data));
}
void *automate(t_param_object *x, void *data) { return notify_listeners(x, psym().param_automate, data); }
void *clipmodulate(t_param_object *x, void *data) { return notify_listeners(x, psym().param_clipmodulate, data); }
void *parammodulate(t_param_object *x, void *data) { return notify_listeners(x, psym().param_parammodulate, data); }
void autoclient_add(t_param_object *x) { ++x->autoclients; }
void autoclient_remove(t_param_object *x) { --x->autoclients; }

template <typename T>
long offset_of(T t_param_object::*member) {
    const t_param_object *base = nullptr;
    return static_cast<long>(reinterpret_cast<const char *>(&(base->*member)) - reinterpret_cast<const char *>(base));
}

}  // namespace

extern "C" {

// --- The class --------------------------------------------------------------------

qorclass *param_object_class(void) { return g_param_class; }

t_param_object *param_object_new(object *owner) {
    // Answers null until param_object_initclass has run, and for a null owner.
    if (!owner || !g_param_class) return nullptr;
    auto *x = static_cast<t_param_object *>(object_alloc(g_param_class));
    if (!x) return nullptr;
    const param_symbol_table &s = psym();
    // Every new companion looks these up: made once.
    static symbol *const pound_s = gensym("#S"), *const pound_d = gensym("#D"),
                         *const saved_object = gensym("saved_object_attributes"), *const nobox = gensym("nobox");
    object *scheduler = nullptr;
    if (object_obex_lookup(owner, pound_s, &scheduler) == 0 && scheduler) object_obex_storeflags(x, pound_s, scheduler, 1);
    // object_alloc gives a plain memory block and runs no constructors, so members that need one
    // are built in place here, before anything can read them. The two atomics are ended by hand in
    // param_object_free.
    new (&x->applying) std::atomic<long>(0);
    new (&x->realval) std::atomic<double>(0.0);
    new (&x->automation_ramp) t_param_rampstate();
    new (&x->clipmod_ramp) t_param_rampstate();
    new (&x->parammod_ramp) t_param_rampstate();
    x->owner = owner;
    x->type_enabled = 1;
    x->index = -1;
    x->longname = x->shortname = s.empty;
    // The range starts as 0 to 127. Only the upper ends are written; the lower ones keep the zero
    // the block is taken to start with, as do the pointers that are not set here.
    x->mmax = x->lmax = x->modmax = 127;
    atom_setlong(&x->qorval, 0);
    systhread_mutex_new(&x->bloblock, 0);
    x->modmode = mod_additive;
    {
        // Boxes loaded without saved attributes start without modulation.
        auto *box = static_cast<t_dictionary *>(pound_d->binding);
        if (box && is_loading_patcher_or_in_ui_command() && !dictionary_hasentry(box, saved_object))
            x->modmode = mod_none;
    }
    x->unitstyle = unit_native;
    x->exponent = 1.0;
    x->speedlim = 1.0;
    x->units = s.empty;
    x->regname = s.empty;
    x->assign_midi = x->assign_key = x->assign_macro = s.empty;
    x->fileref_path = x->fileref_displaypath = x->fileref_displayname = s.empty;
    x->marks_dirty = 1;
    x->restored = 1;
    critical_new(&x->handover);
    x->pending_restore_state = -1;
    x->osc_name = s.empty;
    x->button_mode = s.Toggle;
    x->changelist_slot = -1;
    // Registration has to come first, because an object can only be attached to one that is
    // registered. From the next line on, the owner hears the companion's news.
    object_register(nobox, symbol_unique(), x);
    object_attach_byptr(owner, x);
    if (object *patcher = param_owner_patcher(owner)) {
        // The other direction: here the companion listens to the patcher, whose parameter pass at
        // loading and whose end are both handled in param_object_notify.
        object_attach_byptr(x, patcher);
        x->patcher = patcher;
    }
    return x;
}

void param_object_free(t_param_object *x) {
    param_hub_registry_changed();
    param_live_remove(x);
    // The clock and the deferred call go before the fields they work on, so that neither can fire
    // into a record that is half taken down.
    param_dataclock_free(x->speedlim_clock);
    param_dataqelem_free(x->defer_request);
    if (x->owner) {
        // The two listen to each other, so both links are cut while the owner is still known;
        // after this, the pointer is cleared.
        object_detach_byptr(x, x->owner);
        object_detach_byptr(x->owner, x);
        object *stored = nullptr;
        // The owner's entry is removed only if it still names this companion. If another one has
        // taken its place, that entry must stay.
        if (object_obex_lookup(x->owner, psym().p_parameter, &stored) == 0 && stored == &x->ob) {
            object_obex_chuck(x->owner, psym().p_parameter);
            param_owner_companion_moved(x->owner);
        }
        x->owner = nullptr;
    }
    if (x->patcher) object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    // Unregistered by the kernel before its free function runs.
    replace_block(x->enumvals, x->enumcount, 0, nullptr);
    replace_block(x->enumicons, x->enumiconcount, 0, nullptr);
    if (x->initial) object_free(x->initial);
    x->initial = nullptr;
    if (x->keptval) {
        // The kept atoms own their objects. Freeing the block alone would leak them, so they are
        // released one by one first.
        for (long i = 0; i < x->keptcount; ++i)
            if (x->keptval[i].type == ATOM_OBJ && x->keptval[i].value.w_obj) object_free(x->keptval[i].value.w_obj);
        sysmem_freeptr(x->keptval);
        x->keptval = nullptr;
    }
    param_object_keep(x->hub, nullptr);
    if (x->blobval) object_free(x->blobval);
    x->blobval = nullptr;
    // The locks go after the values they stand beside have been freed.
    systhread_mutex_free(x->bloblock);
    critical_free(x->handover);
    if (x->gesture_request) qelem_free(x->gesture_request);
    if (x->overrides) object_free(x->overrides);
    // These end the lifetimes begun by the placement new in param_object_new; the memory itself is
    // not released here.
    x->applying.~atomic();
    x->realval.~atomic();
}

void param_object_notify(t_param_object *x, symbol *, symbol *msg, void *sender, void *data) {
    // Every news of the owner passes here: the names are looked up once, together.
    static const struct {
        symbol *free = gensym("free"), *attr_modified = gensym("attr_modified"), *modified = gensym("modified"),
               *setvalueof = gensym("setvalueof"), *annotation = gensym("annotation"),
               *attr_param = gensym("attr_param"), *annotation_name = gensym("annotation_name");
    } k;
    const param_symbol_table &s = psym();
    if (msg == k.free) {
        // A sender that goes away must not be kept: the owner, the patcher and the hub each have a
        // pointer in the record to be cleared, while any other sender is just detached. The
        // companion outlives its owner and is not freed here.
        if (sender && sender == x->owner) {
            param_object_bogusify(x, x->owner);
        } else if (sender && sender == x->patcher) {
            object_detach_byptr(x, x->patcher);
            x->patcher = nullptr;
        } else if (sender && sender == param_object_kept(x->hub)) {
            object_detach_byptr(x, sender);
            param_object_keep(x->hub, nullptr);
        } else if (sender) {
            object_detach_byptr(x, sender);
        }
        return;
    }
    if (msg == s.loadbang_parameter) {
        // Its patcher's parameter pass of a load: a loaded parameter joins
        // its hub under a name free in it.
        if (x->owner && sender && sender == x->patcher && !param_object_initialized(x) && x->bogus == bogus_alive) {
            param_hub_register_parameter(x);
            // Outside a file's load (a paste), no restore follows: the value
            // the parameter's settings brought goes to its owner now.
            if (param_object_initialized(x) && !jpatcher_in_toplevel_load(x->patcher)) param_object_apply_saved_value(x);
        }
        return;
    }
    // Everything from here on concerns the owner; other news from the patcher, the hub or anyone
    // else ends here.
    if (!x->owner || sender != x->owner) return;
    if (msg == k.attr_modified && data) {
        symbol *name = qor::kernel::attr_name(static_cast<object *>(data));
        if (!name) return;
        if (name == k.annotation) {
            object_attr_touch(x, s.parameter_info);
        } else if (name == k.annotation_name) {
            object_attr_touch(x, s.parameter_annotation_name);
        } else if (param_object_initialized(x) && x->in_abstraction && !std::strncmp(name->name, "_parameter_", 11)) {
            // Inside an abstraction, a changed proxy setting is noted as an override. The
            // dictionary is made at the first such change, and changes before the parameter is
            // initialised are not noted.
            if (!x->overrides) x->overrides = dictionary_new();
            long n = 0;
            atom *v = nullptr;
            if (x->overrides && object_attr_getvalueof(x->owner, name, &n, &v) == 0 && n > 0) {
                // The key drops the leading underscore of the proxy: "_parameter_range" is kept as
                // "parameter_range".
                symbol *key = gensym(name->name + 1);
                if (n == 1)
                    dictionary_appendatom(x->overrides, key, v);
                else
                    dictionary_appendatoms(x->overrides, key, n, v);
            }
            if (v) sysmem_freeptr(v);
        }
        // A watched setting is one of the class's attributes, never the
        // value attribute the owner was given for its parameter (changed on
        // every value set).
        const bool own_value = name == s.valueof && class_name_of(data) == k.attr_param;
        if (!own_value && object_attr_get(x->owner, s.minmax)) {
            // The owner's range attribute can name another attribute that governs it. When that
            // one changes, the range is read again from the owner and passed back in as parameter
            // information.
            symbol *watch = object_attr_attr_getsym(x->owner, s.minmax, s.override_watch);
            if (watch && watch == name) {
                long n = 0;
                atom *r = nullptr;
                if (object_attr_getvalueof(x->owner, s.minmax, &n, &r) == 0 && n > 0)
                    object_parameter_setinfo(x->owner, 39, n, r);
                if (r) sysmem_freeptr(r);
            }
        }
        return;
    }
    if (msg == k.modified || msg == k.setvalueof) {
        // A parameter that keeps a list takes the owner's value whole, with no clipping and no
        // linear form, and is finished here.
        if (param_object_keeps_list(x)) {
            long n = 0;
            atom *v = nullptr;
            object_getvalueof(x->owner, &n, &v);
            if (n > 0) param_object_parameter_setblobval(x, n, v);
            if (v) sysmem_freeptr(v);
            param_object_update_values(x);
            return;
        }
        // The owner's echo of a value the parameter hands it (its setter
        // reports what it was given) leaves the linear value as it was
        // handed: taken back through the exponent it would land beside it.
        const long handing = param_current_setting_state(x) & 0xFFFF;
        const bool echo = handing == kStateToOwner || handing == kStateOwnerSetter;
        // The value is taken from the owner only for a numeric type, when it is no echo, when no
        // hand-over is being applied and when the owner's class is flagged as a parameter.
        if (is_numeric(x->type) && !echo && x->applying.load() == 0 &&
            (object_class(x->owner)->flags & CLASS_FLAG_PARAMETER)) {
            long n = 0;
            atom *v = nullptr;
            object_getvalueof(x->owner, &n, &v);
            if (n > 0 && is_number(v)) {
                // A real value reported by the owner: kept in the linear domain.
                const double real = atom_getfloat(v);
                // The reported value is kept exactly as it came, while the linear one is clipped
                // and stepped, so the two may stand slightly apart when steps are set.
                x->realval = real;
                param_object_set_tarvval(x, param_object_clip_and_step(x, param_object_real2linear(x, real)));
            }
            if (v) sysmem_freeptr(v);
        }
        // The owner's echo of a hand-over: the finisher reports that value
        // to the hub itself.
        if (x->applying.load() == 0) param_object_update_values(x);
    }
}

// The type's rules for the owner: which of its proxies (and of its value
// attribute's settings) are disabled for the companion's type, units and
// modulation; only states that differ are changed, in the order of the
// settings, the owner's proxy before the value attribute's setting.
void param_object_apply_owner_rules(t_param_object *x) {
    if (!x || !x->owner) return;
    const long type = x->type;
    // Blobs and files hold lists and not a number, so the settings that shape a number are closed
    // for them.
    const bool list = type == type_blob || type == type_file;
    const param_symbol_table &s = psym();
    // The settings and their proxies' names, interned once.
    struct named {
        symbol *name, *proxy;
    };
    const auto with_proxy = [](symbol *n) { return named{n, qor::parameters::proxy_symbol(n)}; };
    // The order here is binding: wanted, names and the state arrays all go by the same index. A
    // new setting needs its entry at the same place in wanted.
    static const named settings[] = {with_proxy(s.parameter_range),     with_proxy(s.parameter_exponent),
                                     with_proxy(s.parameter_steps),     with_proxy(s.parameter_speedlim),
                                     with_proxy(s.parameter_defer),     with_proxy(s.parameter_unitstyle),
                                     with_proxy(s.parameter_info),      with_proxy(s.parameter_units),
                                     with_proxy(s.parameter_modmode),   with_proxy(s.parameter_modrange),
                                     with_proxy(s.parameter_enum_icons)};
    constexpr size_t kSettings = std::size(settings);
    // True means disabled. The first seven depend on the list types alone, followed by units,
    // modulation mode, modulation range and enum icons. For a float with additive modulation, just
    // the modulation range and the enum icons are closed.
    const bool wanted[kSettings] = {list, list, list, list, list, list, list,
                                    list || (type == type_enum && x->unitstyle != unit_custom),
                                    type >= type_enum,
                                    !((type == type_float || type == type_int) && x->modmode == mod_absolute),
                                    type != type_enum};
    // Every state is read first, each object's tables looked up once, and the
    // attributes that no one made a copy of answered from what they hold.
    static const struct read_lists {
        symbol *owner[kSettings + 1], *values[kSettings];
    } names = [] {
        read_lists l{};
        // The owner's list has one name more, at the front, which has no counterpart in settings.
        // Setting i is therefore found at i + 1 in the owner's arrays and at i in the value
        // attribute's.
        l.owner[0] = psym().parameter_mappable;
        for (size_t i = 0; i < kSettings; ++i) {
            l.owner[i + 1] = settings[i].proxy;
            l.values[i] = settings[i].name;
        }
        return l;
    }();
    qor::kernel::attr_flag_known owner_known[kSettings + 1] = {}, values_known[kSettings];
    for (size_t i = 0; i < kSettings; ++i) {
        const qor::parameters::shared_setting &shared = qor::parameters::shared_setting_of(settings[i].name);
        owner_known[i + 1] = shared.proxy_disabled;
        values_known[i] = shared.row_disabled;
    }
    // The arrays for the value attribute are filled only if there is one, and may be read only
    // under the same condition.
    object *owner_attrs[kSettings + 1], *value_attrs[kSettings];
    char owner_states[kSettings + 1], value_states[kSettings];
    qor::kernel::object_attr_getdisabled_many(x->owner, kSettings + 1, names.owner, owner_known, owner_attrs,
                                              owner_states);
    object *v = param_object_get_valueof(x);
    if (v) qor::kernel::object_attr_getdisabled_many(v, kSettings, names.values, values_known, value_attrs, value_states);
    // Once a state has changed (its news reached the owner's listeners), the
    // rest are read afresh.
    bool changed = false;
    // When nothing differs, the whole function only reads. The first difference sets changed, and
    // from then on each state is looked up again, because a listener may have altered the rest in
    // answer to the news.
    const auto apply = [&changed](object *o, symbol *name, object *attr, char state, bool disabled) {
        if (changed) {
            disable_if_changed(o, name, disabled);
        } else if (attr && (state != 0) != disabled) {
            object_attr_setdisabled(o, name, disabled ? 1 : 0);
            changed = true;
        }
    };
    apply(x->owner, names.owner[0], owner_attrs[0], owner_states[0], list);
    for (size_t i = 0; i < kSettings; ++i) {
        // proxy_disable covers both the owner's proxy and the value attribute's setting, reading
        // each state anew, so the two calls below are skipped.
        if (changed) {
            proxy_disable(x, settings[i].name, settings[i].proxy, wanted[i]);
            continue;
        }
        apply(x->owner, settings[i].proxy, owner_attrs[i + 1], owner_states[i + 1], wanted[i]);
        // If the call for the owner just changed something, this one already takes the
        // fresh-reading path.
        if (v) apply(v, settings[i].name, value_attrs[i], value_states[i], wanted[i]);
    }
}

void param_object_initclass(void) {
    // Makes a repeated call harmless: the class is built and registered once.
    if (g_param_class) return;
    qorclass *c = class_new("param_object", as_method(param_object_new), as_method(param_object_free),
                            static_cast<long>(sizeof(t_param_object)), nullptr, ARG_OBJ, 0);
    // Tells the kernel where in the record the object's own entries live. The obex calls on a
    // companion, such as the one that stores the old long name, depend on it.
    class_obexoffset_set(c, offsetof(t_param_object, obex));
    class_addmethod(c, as_method(param_object_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(automate), "param_automate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(clipmodulate), "param_clipmodulate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(parammodulate), "param_parammodulate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(autoclient_add), "parameter_autoclient_add", ARG_DIRECT, 0);
    class_addmethod(c, as_method(autoclient_remove), "parameter_autoclient_remove", ARG_DIRECT, 0);

    symbol *l = gensym("long"), *ch = gensym("char"), *sy = gensym("symbol"), *f64 = gensym("float64"),
           *i32 = gensym("int32"), *at = gensym("atom");
    // A null get or set leaves that access to the kernel, which goes straight to the field at the
    // offset. An attribute given offset 0 has no field behind it, so it needs accessors for
    // whatever its flags permit.
    auto offset = [&](const char *name, symbol *type, long flags, method get, method set, long at_offset) {
        object *a = attr_offset_new(name, type, flags, get, set, at_offset);
        class_addattr(c, a);
        return a;
    };
    auto array = [&](const char *name, method get, method set) {
        // The list attributes hold up to 256 atoms. No offsets are given for the count or the
        // data, since both accessors are supplied and the lists lie in blocks of their own.
        object *a = attr_offset_array_new(name, at, 256, 0, get, set, 0, 0);
        class_addattr(c, a);
        return a;
    };
    auto m = [](auto f) { return as_method(f); };
    offset("parameter_order", l, 0, nullptr, m(order_set), offset_of(&t_param_object::order));
    offset("parameter_index", l, kHidden, nullptr, nullptr, offset_of(&t_param_object::index));
    offset("parameter_linknames", ch, 0, nullptr, nullptr, offset_of(&t_param_object::linknames));
    offset("parameter_longname", sy, 0, m(longname_get), m(longname_set), offset_of(&t_param_object::longname));
    offset("parameter_scriptname", sy, 0, m(scriptname_get), m(scriptname_set), 0);
    offset("parameter_shortname", sy, 0, m(shortname_get), m(shortname_set), offset_of(&t_param_object::shortname));
    offset("parameter_type", i32, 0, nullptr, m(type_set), offset_of(&t_param_object::type));
    offset("parameter_mmin", f64, 0, m(mmin_get), m(mmin_set), offset_of(&t_param_object::mmin));
    offset("parameter_mmax", f64, 0, m(mmax_get), m(mmax_set), offset_of(&t_param_object::mmax));
    offset("parameter_qorval", at, 0, m(qorval_get), m(qorval_set), offset_of(&t_param_object::qorval));
    array("parameter_enum", m(enum_get), m(enum_set));
    array("parameter_enum_icons", m(icons_get), m(icons_set));
    array("parameter_range", m(range_get), m(range_set));
    offset("parameter_lmin", f64, 0, nullptr, nullptr, offset_of(&t_param_object::lmin));
    offset("parameter_lmax", f64, 0, nullptr, nullptr, offset_of(&t_param_object::lmax));
    offset("parameter_tarvval", f64, 0, m(tarvval_get), m(tarvval_set), offset_of(&t_param_object::tarvval));
    offset("parameter_modmode", i32, 0, m(modmode_get), m(modmode_set), offset_of(&t_param_object::modmode));
    offset("parameter_modmin", f64, 0, nullptr, m(modmin_set), offset_of(&t_param_object::modmin));
    offset("parameter_modmax", f64, 0, nullptr, m(modmax_set), offset_of(&t_param_object::modmax));
    array("parameter_modrange", m(modrange_get), m(modrange_set));
    offset("parameter_initial_enable", ch, 0, nullptr, m(initial_enable_set),
           offset_of(&t_param_object::initial_enable));
    array("parameter_initial", m(initial_get), m(initial_set));
    offset("parameter_initial_editable", ch, 0, m(initial_editable_get), m(initial_editable_set), 0);
    offset("parameter_unitstyle", i32, 0, nullptr, m(unitstyle_set), offset_of(&t_param_object::unitstyle));
    offset("parameter_exponent", f64, 0, nullptr, m(exponent_set), offset_of(&t_param_object::exponent));
    offset("parameter_steps", l, 0, nullptr, m(steps_set), offset_of(&t_param_object::steps));
    offset("parameter_speedlim", f64, 0, nullptr, nullptr, offset_of(&t_param_object::speedlim));
    offset("parameter_defer", ch, 0, nullptr, nullptr, offset_of(&t_param_object::defer));
    offset("parameter_units", sy, 0, nullptr, m(units_set), offset_of(&t_param_object::units));
    offset("parameter_annotation_name", sy, 0, m(annotation_name_get), m(annotation_name_set), 0);
    offset("parameter_info", sy, 0, m(info_get), m(info_set), 0);
    offset("parameter_bogus", i32, 0, nullptr, m(bogus_set), offset_of(&t_param_object::bogus));
    offset("parameter_focus", ch, 0, nullptr, nullptr, offset_of(&t_param_object::focus));
    offset("parameter_invisible", ch, 0, m(invisible_get), m(invisible_set), offset_of(&t_param_object::invisible));
    offset("parameter_type_enable", ch, 0, nullptr, m(type_enable_set), offset_of(&t_param_object::type_enabled));
    offset("parameter_automation_value", f64, 0, nullptr, nullptr, offset_of(&t_param_object::automation_value));
    offset("parameter_clipmodulation_value", f64, 0, nullptr, nullptr, offset_of(&t_param_object::clipmod_value));
    offset("parameter_parammodulation_value", f64, 0, nullptr, nullptr,
           offset_of(&t_param_object::parammod_value));
    offset("parameter_automation_state", i32, 0, nullptr, nullptr, offset_of(&t_param_object::automation_state));
    offset("parameter_dirty", ch, 0, nullptr, nullptr, offset_of(&t_param_object::dirty));
    offset("parameter_assignment_text_midi", sy, 0, nullptr, nullptr, offset_of(&t_param_object::assign_midi));
    offset("parameter_assignment_text_key", sy, 0, nullptr, nullptr, offset_of(&t_param_object::assign_key));
    offset("parameter_assignment_text_macro", sy, 0, nullptr, nullptr, offset_of(&t_param_object::assign_macro));
    offset("parameter_learning_mode", i32, kReadOnly, m(learning_mode_get), nullptr, 0);
    offset("parameter_mapping_index", l, 0, m(mapping_index_get), m(mapping_index_set),
           offset_of(&t_param_object::mapping_index));
    offset("parameter_fileref_path", sy, kUserReadOnly, nullptr, m(fileref_path_set),
           offset_of(&t_param_object::fileref_path));
    offset("parameter_fileref_displaypath", sy, kReadOnly, nullptr, nullptr,
           offset_of(&t_param_object::fileref_displaypath));
    offset("parameter_fileref_displayname", sy, kReadOnly, nullptr, nullptr,
           offset_of(&t_param_object::fileref_displayname));
    offset("parameter_noblobcache", ch, 0, nullptr, nullptr, offset_of(&t_param_object::noblobcache));
    object *osc = offset("parameter_osc_enabled", l, 0, nullptr, nullptr, offset_of(&t_param_object::osc_enabled));
    // Values are clipped on setting: this one to 0 to 2, and the value mode below to 0 to 5, so
    // neither needs a set function.
    attr_addfilterset_clip(osc, 0, 2, 1, 1);
    offset("parameter_osc_name", sy, 0, m(osc_name_get), m(osc_name_set), offset_of(&t_param_object::osc_name));
    object *mode =
        offset("parameter_osc_valuemode", l, 0, nullptr, nullptr, offset_of(&t_param_object::osc_valuemode));
    attr_addfilterset_clip(mode, 0, 5, 1, 1);
    offset("parameter_button_mode", sy, 0, nullptr, m(button_mode_set), offset_of(&t_param_object::button_mode));
    for (const char *name : {"parameter_annotation_name", "parameter_info", "parameter_mapping_index"})
        class_attr_addattr_parse(c, name, "invisible", l, 0, "1");
    class_attr_addattr_parse(c, "parameter_focus", "readonly", l, 0, "1");
    class_register(gensym("nobox"), c);
    // Assigned last, so that param_object_new makes nothing before the class is complete and
    // registered.
    g_param_class = c;
}

}  // extern "C"
