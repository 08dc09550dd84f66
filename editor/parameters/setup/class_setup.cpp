// Class parameter set-up: what a parameter-capable class receives, parameter
// mode, the companion's creation and its bogus states, the owner's "valueof"
// attribute and the "attr_param" proxy class, and the layer's start-up.
#include "editor/parameters/setup/class_setup.h"
#include "editor/parameters/hub/param_hub.h"
#include "editor/parameters/api/parameter_api.h"
#include "editor/parameters/host/host_colors.h"
#include "editor/parameters/osc/paraminfo.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "editor/boxes/box_context_menu.h"
#include "editor/editing/controller.h"
#include "kernel/model/attributes.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_patcherutils.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;
using namespace qor::parameters;

namespace {

// Adds the parameter attributes to a class, then makes, fills, parks and drops the companion that
// carries an instance's parameter state. Switching parameter_enable on runs
// object_parameter_enable_set, which gets the companion from object_parameter_lookup and gives the
// owner its valueof attribute. The lookup combines class defaults, the instance record and saved
// box settings, and applies type and range before the rest. Switching off goes through
// object_parameter_free; param_object_bogusify keeps undo data when an owner leaves. Companions
// made here stay in a locked set until param_live_remove or parameter_free takes them out.
symbol *sym(const char *s) { return gensym(s); }  // NOLINT

// --- Live companions --------------------------------------------------------------
// Bogus companions whose owners are gone wait for the hub to prune them; the
// layer's shut-down frees those still left.
std::mutex g_live_lock;
// Guarded by g_live_lock. Null until the first live_add and again after parameter_free, so each
// user tests it before use.
std::set<t_param_object *> *g_live = nullptr;

void live_add(t_param_object *x) {
    std::lock_guard<std::mutex> lock(g_live_lock);
    if (!g_live) g_live = new std::set<t_param_object *>;
    g_live->insert(x);
}

// --- The owner and its companion ------------------------------------------------


t_param_object *companion_of(object *owner) {
    object *p = nullptr;
    // A null owner, a failed lookup and a stored null all give null, so callers need a single
    // test. The cast below holds because object_parameter_lookup stores the companion's own object
    // under this key.
    if (!owner || object_obex_lookup(owner, psym().p_parameter, &p) != 0 || !p) return nullptr;
    return reinterpret_cast<t_param_object *>(p);
}

// --- Parameter connection ----------------------------------------------------------

object *knobwire_of(object *x, object **box) {
    // The box is cleared before the first early return, so callers may test wire and box together
    // whatever step failed. That is also why the result of the "#B" lookup can be ignored.
    object *patcher = nullptr;
    *box = nullptr;
    if (object_obex_lookup(x, sym("#P"), &patcher) != 0 || !patcher) return nullptr;
    object_obex_lookup(x, sym("#B"), box);
    return object_attr_getobj(patcher, sym("knobwire"));
}

// Asks the patcher's knobwire for the connection first and falls back to one empty symbol, so a
// successful read yields at least one atom.
t_qor_err connect_get(object *x, object *, long *ac, atom **av) {
    object *box = nullptr;
    object *wire = knobwire_of(x, &box);
    if (wire && box) {
        *ac = 0;
        object_method(wire, sym("connectionforbox"), box, ac, av);
        // The count was zeroed before the call, so a wire that answers nothing leaves it at 0 and
        // control goes on to the empty symbol.
        if (*ac > 0) return 0;
    }
    if (t_qor_err r = param_value_room(ac, av)) return r;
    atom_setsym(*av, sym(""));
    return 0;
}

t_qor_err connect_set(object *x, object *, long ac, atom *av) {
    object *box = nullptr;
    // Without a wire or a box the value is dropped and success is still returned, so setting the
    // attribute on an object outside a patcher raises no error.
    if (object *wire = knobwire_of(x, &box); wire && box)
        object_method(wire, sym("setconnectionforbox"), box, reinterpret_cast<void *>(ac), av);
    return 0;
}

// The text comes back through result, which is cleared first and so stays null when there is no
// wire or box. The return value itself is null in either case.
void *connect_string(object *x, void **result) {
    if (result) *result = nullptr;
    object *box = nullptr;
    if (object *wire = knobwire_of(x, &box); wire && box) object_method(wire, sym("connectionstringforbox"), box, result);
    return nullptr;
}

// --- The class defaults --------------------------------------------------------------

t_dictionary *class_defaults(qorclass *c, bool create) {
    // The defaults live in a dictionary nested inside the class prototype. The pointer returned is
    // borrowed: callers change it in place or clone it, and do not free it.
    t_dictionary *proto = dictionary_prototypefromclass(c);
    if (!proto) return nullptr;
    object *sub = nullptr;
    if (dictionary_getdictionary(proto, psym().prototype, &sub) == 0 && sub) return reinterpret_cast<t_dictionary *>(sub);
    // A plain query stops here and leaves the prototype untouched; only a caller about to write
    // asks for creation.
    if (!create) return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    if (dictionary_appenddictionary(proto, psym().prototype, reinterpret_cast<object *>(d)) != 0) {
        // The prototype did not take the new dictionary, so it still belongs to this function and
        // must be freed here.
        object_free(d);
        return nullptr;
    }
    return d;
}

void set_attr_long(t_param_object *x, symbol *name, t_atom_long v) { object_attr_setlong(x, name, v); }

// Whether the instance set-up's record fixes the type (type-enable 0 or 3,
// with a type): its type and type-enable then win over the class defaults'.
bool record_fixes_type(t_dictionary *info) {
    // A record with type-enable 3 and a type gives true; type-enable 1, or 3 with no type entry,
    // gives false. The start value of -1 matches neither accepted number.
    t_atom_long te = -1;
    return info && dictionary_getlong(info, psym().parameter_type_enable, &te) == 0 && (te == 0 || te == 3) &&
           dictionary_hasentry(info, psym().parameter_type);
}

// The settings a new companion takes, merged: the class defaults, the
// instance set-up's record for keys the defaults lack (its type and
// type-enable win over the defaults' when the type is fixed: type-enable 0 or
// 3), then what was saved with the box, which wins over both.
t_dictionary *merged_settings(t_dictionary *defaults, t_dictionary *info, t_dictionary *saved) {
    const param_symbol_table &s = psym();
    // The defaults are shared by the instances of the class, so a clone is taken: entries are
    // deleted from the result here and later, and apply_rest frees it.
    t_dictionary *settings = defaults ? dictionary_clone(defaults) : nullptr;
    if (!settings) settings = dictionary_new();
    if (info) {
        // Adds only the keys the settings do not have yet, which is what puts the record below the
        // defaults for everything but a fixed type.
        dictionary_copyunique(settings, info);
        if (record_fixes_type(info)) {
            atom a;
            // With defaults of type-enable 1 and type 0, and a record of 3 and 2, the settings end
            // up with 3 and 2. A key the record cannot supply keeps its default.
            for (symbol *key : {s.parameter_type_enable, s.parameter_type}) {
                if (dictionary_getatom(info, key, &a) != 0) continue;
                if (dictionary_hasentry(settings, key)) dictionary_deleteentry(settings, key);
                dictionary_appendatom(settings, key, &a);
            }
        }
    }
    if (saved) {
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(saved, &n, &keys);
        for (long i = 0; i < n; ++i) {
            long ac = 0;
            atom *av = nullptr;
            // An empty or unreadable saved entry is skipped before the deletion below, so it
            // cannot wipe out the default for that key.
            if (dictionary_getatoms(saved, keys[i], &ac, &av) != 0 || ac <= 0) continue;
            // The old entry goes first so that the saved value replaces it rather than joining it
            // under the same key.
            if (dictionary_hasentry(settings, keys[i])) dictionary_deleteentry(settings, keys[i]);
            if (ac == 1)
                dictionary_appendatom(settings, keys[i], av);
            else
                dictionary_appendatoms(settings, keys[i], ac, av);
        }
        if (keys) dictionary_freekeys(saved, n, keys);
    }
    return settings;
}

// What is left of the merged settings once the type and range are set: the
// value, the long name, then every other setting the companion has; the
// settings are freed.
void apply_rest(t_param_object *p, t_dictionary *settings) {
    const param_symbol_table &s = psym();
    atom value;
    if (dictionary_getatom(settings, s.parameter_qorval, &value) == 0 &&
        (value.type == ATOM_LONG || value.type == ATOM_FLOAT)) {
        // The saved value is in real units and the conversion reads the companion, so type, range
        // and exponent must already be applied. The target and the automation value then start out
        // equal.
        const double linear = param_object_real2linear(p, atom_getfloat(&value));
        param_object_set_tarvval(p, linear);
        p->automation_value = linear;
        // Taken out so that the loop below does not set the value a second time. A value that is
        // not a number stays in and is handled by that loop.
        dictionary_deleteentry(settings, s.parameter_qorval);
    }
    symbol *longname = nullptr;
    if (dictionary_getsym(settings, s.parameter_longname, &longname) == 0 && longname) {
        param_object_set_longname(p, longname);
        // The hub is told after the name is in place, so that whatever it reads next is the new
        // name.
        param_hub_names_changed();
        dictionary_deleteentry(settings, s.parameter_longname);
    }
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(settings, &count, &keys);
    for (long i = 0; i < count; ++i) {
        long n = 0;
        atom *v = nullptr;
        // Saved dictionaries may hold keys the companion has no attribute for; those are passed
        // over, as are empty entries.
        if (dictionary_getatoms(settings, keys[i], &n, &v) == 0 && n > 0 && object_attr_get(p, keys[i]))
            object_attr_setvalueof(p, keys[i], n, v);
    }
    // The key list is released through the dictionary it came from, so this has to come before the
    // settings are freed.
    if (keys) dictionary_freekeys(settings, count, keys);
    object_free(settings);
}

bool in_mapping_context() {
    // Walks from the current event context outwards, so a mapping context counts even when other
    // contexts are nested inside it. The variant must equal 4096 exactly; it is not tested as a
    // bit.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_MAPPING && c->variant == 4096) return true;
    return false;
}

}  // namespace

extern "C" {

// --- The class set-up -----------------------------------------------------------------

long class_parameter_init(qorclass *c) {
    if (!c) return 0;
    // A class can be set up before the layer has been started, so the start-up runs here on
    // demand, ahead of the first use of the parameter symbols.
    if (!param_object_class()) parameter_init();
    // The presence of parameter_enable marks a class as done. A second call returns 0 without
    // adding attributes twice.
    if (qor::kernel::class_attr_find(c, psym().parameter_enable)) return 0;
    symbol *ch = sym("char"), *sy = sym("symbol"), *lg = sym("long");
    symbol *sticky = sym("sticky_attr"), *category = sym("category");
    // From here to class_sticky_clear, each attribute added gets the category "Parameter". The
    // annotation and dummy attributes are added inside that span as well.
    class_sticky(c, sticky, category, attribute_new_parse("category", sy, 0, "Parameter"));
    class_addattr(c, attribute_new("parameter_enable", ch, 0, as_method(object_parameter_enable_get),
                                   as_method(object_parameter_enable_set)));
    class_attr_addattr_parse(c, "parameter_enable", "style", sy, 0, "onoff");
    class_attr_addattr_format(c, "parameter_enable", "label", sy, 0, "s", gensym_tr("Parameter Mode Enable"));
    // The rows' orders are texts: a number parsed into a symbol attribute would
    // be stored as the empty text.
    class_attr_addattr_format(c, "parameter_enable", "order", sy, 0, "s", sym("5"));
    class_attr_addattr_parse(c, "parameter_enable", "save", lg, 0, "1");
    class_addattr(c, attribute_new("parameter_mappable", ch, 0, as_method(object_parameter_mappable_get),
                                   as_method(object_parameter_mappable_set)));
    class_attr_addattr_parse(c, "parameter_mappable", "style", sy, 0, "onoff");
    class_attr_addattr_format(c, "parameter_mappable", "label", sy, 0, "s", gensym_tr("Visible to Mapping"));
    class_attr_addattr_format(c, "parameter_mappable", "order", sy, 0, "s", sym("10"));
    // Matches object_parameter_mappable_get, which answers 1 when the owner has nothing stored.
    class_attr_addattr_parse(c, "parameter_mappable", "default", lg, 0, "1");
    class_attr_addattr_parse(c, "parameter_mappable", "save", lg, 0, "1");
    class_parameter_add_annotation_attrs(c);
    class_parameter_dummy_attr_init(c);
    class_sticky_clear(c, sticky, category);
    // Done after the sticky category is cleared, because this attribute belongs under "Behavior".
    // Only UI classes without the 0x40000000 flag get it, and a class that already has its own
    // keeps it.
    if (class_is_ui(c) && !(c->flags & 0x40000000L) && !qor::kernel::class_attr_find(c, sym("param_connect"))) {
        class_addattr(c, attribute_new("param_connect", sy, 0, as_method(connect_get), as_method(connect_set)));
        class_attr_addattr_parse(c, "param_connect", "style", sy, 0, "paramconnect");
        class_attr_addattr_format(c, "param_connect", "label", sy, 0, "s", gensym_tr("Connect to Parameter"));
        class_attr_addattr_format(c, "param_connect", "category", sy, 0, "s", gensym_tr("Behavior"));
        class_attr_addattr_format(c, "param_connect", "order", sy, 0, "s", sym("2"));
        class_attr_addattr_parse(c, "param_connect", "save", lg, 0, "1");
        class_attr_addattr_parse(c, "param_connect", "dontinherit", lg, 0, "1");
        // Lets other code ask an instance by message for the connection's text, with the result
        // pointer handed over directly.
        class_addmethod(c, as_method(connect_string), "param_connect_string", ARG_DIRECT, 0);
    }
    return 0;
}

void class_parameter_add_annotation_attrs(qorclass *c) {
    symbol *sy = sym("symbol"), *lg = sym("long");
    // A class may bring its own annotation_name. Its accessors, category, default and save setting
    // are then left alone, but the label, basic mark and order below are still applied.
    if (!qor::kernel::class_attr_find(c, sym("annotation_name"))) {
        class_addattr(c, attribute_new("annotation_name", sy, 0, as_method(object_annotation_name_get),
                                       as_method(object_annotation_name_set)));
        class_attr_addattr_format(c, "annotation_name", "category", sy, 0, "s", gensym_tr("Description"));
        class_attr_addattr_parse(c, "annotation_name", "default", sy, 0, "\"\"");
        class_attr_addattr_parse(c, "annotation_name", "save", lg, 0, "1");
    }
    class_attr_addattr_format(c, "annotation_name", "label", sy, 0, "s", gensym_tr("Info View Title"));
    class_attr_addattr_parse(c, "annotation_name", "basic", lg, 0, "1");
    class_attr_addattr_format(c, "annotation_name", "order", sy, 0, "s", sym("4"));
    // The annotation attribute is only dressed up when the class has it; this function does not
    // create it.
    if (class_attr_get(c, sym("annotation"))) {
        class_attr_addattr_format(c, "annotation", "label", sy, 0, "s", gensym_tr("Info View Text"));
        class_attr_addattr_parse(c, "annotation", "basic", lg, 0, "1");
    }
}

t_qor_err object_annotation_name_get(object *x, object *, long *ac, atom **av) {
    symbol *name = nullptr;
    if (t_qor_err r = param_value_room(ac, av)) return r;
    // A missing entry and a null one both read as the empty symbol, so the caller gets a symbol it
    // can use in either case.
    if (object_obex_lookupsym(x, sym("##annotation_name##"), &name) != 0 || !name) name = sym("");
    atom_setsym(*av, name);
    return 0;
}

t_qor_err object_annotation_name_set(object *x, object *, long ac, atom *av) {
    // No atoms, a null list or a first atom that is not a symbol counts as no name and leads to
    // removal below.
    symbol *name = ac > 0 && av && av->type == ATOM_SYM ? av->value.w_sym : nullptr;
    // An empty title is stored as no entry at all. Setting "Gain" and then the empty text leaves
    // the owner as if no title had been given, and the getter answers the empty symbol.
    if (!name || !name->name[0])
        object_obex_chuck(x, sym("##annotation_name##"));
    else
        object_obex_storesym(x, sym("##annotation_name##"), name);
    return 0;
}

// Writes into the class defaults, which object_parameter_lookup reads when it makes a companion.
// Companions that already exist are not changed by this call.
long class_parameter_setinfo(qorclass *c, long code, long ac, atom *av) {
    if (!c || ac <= 0 || !av) return -1;
    symbol *name = object_parameter_type2symbol(code);
    // A code with no name, or an empty one, is refused before the defaults are created, so a bad
    // call leaves the class as it was.
    if (!name || !name->name[0]) return -1;
    t_dictionary *d = class_defaults(c, true);
    if (!d) return -1;
    // Repeated calls for one code replace the earlier value, so the last one counts.
    if (dictionary_hasentry(d, name)) dictionary_deleteentry(d, name);
    return (ac == 1 ? dictionary_appendatom(d, name, av) : dictionary_appendatoms(d, name, ac, av)) == 0 ? 0 : -1;
}

long class_parameter_getinfo(qorclass *c, long code, long *ac, atom **av) {
    if (!c || !ac || !av) return -1;
    symbol *name = object_parameter_type2symbol(code);
    if (!name || !name->name[0]) return -1;
    // Asks without creation, so reading a class with no defaults returns -1 and does not leave an
    // empty dictionary behind.
    t_dictionary *d = class_defaults(c, false);
    if (!d || !dictionary_hasentry(d, name)) return -1;
    long n = 0;
    atom *v = nullptr;
    if (dictionary_getatoms(d, name, &n, &v) != 0 || n <= 0) return -1;
    char alloc = 0;
    // A failed allocation returns -4, which tells it apart from -1 for bad arguments or a missing
    // entry. The atoms are copied, so the caller cannot alter the class defaults through them.
    if (atom_alloc_array(n, ac, av, &alloc) != 0) return -4;
    for (long i = 0; i < n; ++i) (*av)[i] = v[i];
    *ac = n;
    return 0;
}

// --- Parameter mode -----------------------------------------------------------------------

t_qor_err object_parameter_enable_get(object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = param_value_room(ac, av)) return r;
    t_param_object *p = companion_of(x);
    // An owner with no companion reads as 0, and asking does not make one.
    atom_setlong(*av, p ? p->enabled : 0);
    return 0;
}

// The owner whose companion parameter mode is making: the type's rules for
// its proxies are applied once its value attribute exists.
static thread_local object *g_making_for = nullptr;

t_qor_err object_parameter_enable_set(object *x, object *, long ac, atom *av) {
    const long v = ac > 0 && av ? static_cast<long>(atom_getlong(av)) : 0;
    // Making a companion can lead to another enable call on the same thread, so the outer owner is
    // remembered and put back straight after the lookup.
    object *outer = g_making_for;
    g_making_for = v ? x : nullptr;
    // Creation is asked for only when switching on. Switching off an owner that has no companion
    // gets null here and returns success with nothing done.
    t_param_object *p = object_parameter_lookup(x, v != 0);
    g_making_for = outer;
    if (!p) return 0;
    // The flag is read and cleared at once, so the postponed rules are applied at most once, and
    // by this call alone.
    const bool rules_later = p->owner_rules_later != 0;
    p->owner_rules_later = 0;
    p->enabled = v != 0;
    const param_symbol_table &s = psym();
    if (!v) {
        // The disabled state is recorded before the owner is let go. A later switch-on finds
        // bogus_disabled if it gets this same companion, and brings it back to life.
        object_attr_setlong(p, s.parameter_bogus, bogus_disabled);
        object_parameter_free(x);
        return 0;
    }
    // A companion that is being reused may have forgotten its owner, so the link is set again
    // before anything below relies on it.
    p->owner = x;
    if (!object_attr_get(x, s.valueof)) {
        // Lives to the end of this block, so both the valueof attribute and the dummy attributes
        // are made within its span.
        qor::parameters::proxies_shown_together together(x);
        static symbol *const float64 = sym("float64"), *const nobox = sym("nobox"),
                            *const attr_override = sym("parameter_attr_override");
        object *attr = attr_param_new(x, s.valueof, float64, 0, as_method(object_valueof_get),
                                      as_method(object_valueof_set));
        // On success the owner holds the attribute. On failure it was not taken over, and the
        // branch below frees it.
        if (attr && object_addattr(x, attr) == 0) {
            object_attach_byptr_register(x, attr, nobox);
            object_attr_setlong(attr, s.parameter_type_enable, p->type_enabled);
            object_attr_setlong(attr, s.parameter_initial_editable, 1);
            attr_param_value_saving(attr, p->type);
            p->valueof = attr;
            p->valueof_known = 1;
            // The class's own override runs last, once type-enable and value saving are set, so it
            // can change what was chosen here. An owner without that method is not called.
            if (zgetfn(x, attr_override)) object_method(x, attr_override, attr);
        } else if (attr) {
            object_free(attr);
        }
        object_parameter_enable_dummy_attrs(x);
    }
    // Checked again because the attribute may have failed to be made or added. The postponed rules
    // are still applied before the error is returned.
    if (!object_attr_get(x, s.valueof)) {
        if (rules_later) param_object_apply_owner_rules(p);
        return -1;
    }
    // Undoes a switch-off: object_parameter_free had detached the owner from the companion, so it
    // is attached again before the state goes back to alive.
    if (p->bogus == bogus_disabled) {
        object_attach_byptr(x, p);
        object_attr_setlong(p, s.parameter_bogus, bogus_alive);
    }
    if (rules_later && param_object_initialized(p)) param_object_apply_owner_rules(p);
    if (!param_object_initialized(p)) {
        // Sets the type to the value it already has; the point is to run the attribute's setter,
        // not to change the type.
        object_attr_setlong(p, s.parameter_type, p->type);
        if (object *v = param_object_get_valueof(p)) {
            object_attr_setvalueof(v, s.parameter_scriptname, 0, nullptr);
            object_attr_setsym(v, s.parameter_longname, p->longname);
        }
    }
    return 0;
}

long object_parameter_free(object *x) {
    // The dummy attributes are switched off first, while the owner can still find its companion.
    object_parameter_disable_dummy_attrs(x);
    const param_symbol_table &s = psym();
    if (t_param_object *p = companion_of(x)) {
        object_detach_byptr(x, p);
        // The companion is told to forget the owner but is not freed here; it remains in the live
        // set.
        param_object_forget_owner(p, false);
    }
    // Fetched by name only after the companion has let go. The owner stops listening to the
    // attribute before deleting it, since the deletion ends the attribute's life.
    if (object *attr = object_attr_get(x, s.valueof)) {
        object_detach_byptr(x, attr);
        object_deleteattr(x, s.valueof);
    }
    return 0;
}

t_param_object *object_parameter_lookup(object *x, long create) {
    // An existing companion is returned whatever create says, so repeated calls do not build a
    // second one or apply the settings again.
    if (t_param_object *p = companion_of(x)) return p;
    if (!create || !x) return nullptr;
    const param_symbol_table &s = psym();
    t_param_object *p = param_object_class() ? param_object_new(x) : nullptr;
    if (!p) {
        object_error(x, "%s: could not create parameter object", object_classname(x)->name);
        return nullptr;
    }
    live_add(p);
    // Set only when object_parameter_enable_set is making a companion for this very owner on this
    // thread. A lookup from elsewhere leaves it 0, and no rules are postponed.
    p->owner_rules_later = g_making_for == x ? 1 : 0;
    // Of its owner's news the companion acts on these alone (param_object_notify):
    // the others, a new companion's proxies shown and disabled among them,
    // are not handed to it.
    static const qor::kernel::notice_list from_owner{
        4, {gensym("free"), gensym("attr_modified"), gensym("modified"), gensym("setvalueof")}};
    static symbol *const box_ns = sym("box"), *const pound_b = sym("#B");
    if (object_attach_byptr_register(p, x, box_ns) == 0) qor::kernel::object_attach_takes(p, x, &from_owner);
    qorclass *c = object_class(x);
    object *box = nullptr;
    // A box class without a UI can have a separate box object. When the box is the owner itself,
    // this is skipped, since the owner is already attached above.
    if (c && class_is_box(c) && !class_is_ui(c) && object_obex_lookup(x, pound_b, &box) == 0 && box && box != x &&
        object_attach_byptr_register(p, box, box_ns) == 0) {
        // From the box, which passes on every news of the owner, the
        // companion takes only its going away: it hears the owner itself.
        static const qor::kernel::notice_list from_box{1, {gensym("free")}};
        qor::kernel::object_attach_takes(p, box, &from_box);
    }
    p->enabled = 1;
    // Stored before any setting is applied, so that a setter below that looks up the owner's
    // companion finds this one and does not start a second.
    object_obex_storeflags(x, s.p_parameter, &p->ob, OWNFLAG_KEEP);
    param_owner_companion_moved(x);

    // The settings: the class defaults, then what the instance set-up left,
    // then what was saved with the box.
    t_dictionary *defaults = c ? class_defaults(c, false) : nullptr;
    // Empty defaults are treated as none, which saves the tests and lookups that follow from
    // handling a third case.
    if (defaults && dictionary_getentrycount(defaults) == 0) defaults = nullptr;
    t_dictionary *info = nullptr;
    if (object *initinfo = nullptr; object_obex_lookup(x, s.p_parameter_initinfo, &initinfo) == 0 && initinfo) {
        info = reinterpret_cast<t_dictionary *>(initinfo);
        // The record is used once. It is taken off the owner here, which leaves this function to
        // free it after reading.
        object_obex_chuck(x, s.p_parameter_initinfo);
    }
    t_dictionary *saved = object_parameter_process_obex(x);
    // The type, its enabling and its range are applied first, in this order.
    // When nothing was saved with the box and neither the defaults nor the
    // record hold any other setting, their values are read where they are,
    // with no merged settings made.
    symbol *const first[] = {s.parameter_type_enable, s.parameter_type, s.parameter_mmin, s.parameter_mmax,
                             s.parameter_exponent};
    const auto only_first = [&first](t_dictionary *d) {
        long n = 0;
        symbol **keys = nullptr;
        // No dictionary, or one that cannot list its keys, has nothing beyond the first group and
        // so counts as true.
        if (!d || dictionary_getkeys_ordered(d, &n, &keys) != 0) return true;
        bool only = true;
        for (long i = 0; i < n && only; ++i) only = std::find(std::begin(first), std::end(first), keys[i]) != std::end(first);
        if (keys) dictionary_freekeys(d, n, keys);
        return only;
    };
    t_dictionary *settings =
        saved || !only_first(defaults) || !only_first(info) ? merged_settings(defaults, info, saved) : nullptr;
    std::vector<atom> values[std::size(first)];
    bool found[std::size(first)] = {};
    if (!settings) {
        const bool record_wins = record_fixes_type(info);
        for (size_t i = 0; i < std::size(first); ++i) {
            symbol *key = first[i];
            const bool typing = key == s.parameter_type_enable || key == s.parameter_type;
            // The same precedence as merged_settings: a fixed record for the two type keys, then
            // the defaults, then the record. With a maximum of 127 in the defaults and 1 in the
            // record, 127 is taken.
            t_dictionary *from = record_wins && typing && dictionary_hasentry(info, key) ? info
                                 : defaults && dictionary_hasentry(defaults, key)         ? defaults
                                 : info && dictionary_hasentry(info, key)                 ? info
                                                                                          : nullptr;
            long n = 0;
            atom *v = nullptr;
            if (from && dictionary_getatoms(from, key, &n, &v) == 0) {
                found[i] = true;
                // Copied out because the record, which may own these atoms, is freed before the
                // values are applied.
                values[i].assign(v, v + std::max(n, 0L));
            }
        }
    }
    if (info) object_free(info);
    if (saved) object_free(saved);
    bool typed = false;
    for (size_t i = 0; i < std::size(first); ++i) {
        symbol *key = first[i];
        long n = 0;
        atom *v = nullptr;
        if (settings ? dictionary_getatoms(settings, key, &n, &v) != 0 : !found[i]) continue;
        if (!settings) {
            n = static_cast<long>(values[i].size());
            v = values[i].data();
        }
        if (n <= 0) continue;
        // Runs in the order of the first array, so type-enable and type are set before the range
        // and exponent.
        object_attr_setvalueof(p, key, n, v);
        if (key == s.parameter_type) typed = true;
        // Removed once applied, so that apply_rest does not set the same key again after the
        // owner's range has been taken.
        if (settings) dictionary_deleteentry(settings, key);
    }
    if (object_attr_get(x, s.minmax)) {
        // In a class-mapping context an untyped companion makes its owner count as ranged, which
        // also decides the fallback type further down.
        if (!typed && in_mapping_context()) object_attr_setlong(x, s.hasminmax, 1);
        if (object_attr_getlong(x, s.hasminmax)) {
            long n = 0;
            atom *r = nullptr;
            // Only an exact pair is taken. An owner whose minmax is 0 and 127 sets the minimum to
            // 0 and the maximum to 127, over any range applied in the loop above.
            if (object_attr_getvalueof(x, s.minmax, &n, &r) == 0 && n == 2) {
                object_attr_setvalueof(p, s.parameter_mmin, 1, r);
                object_attr_setvalueof(p, s.parameter_mmax, 1, r + 1);
            }
            // Freed whatever the count was, since the getter may have allocated a list that was
            // not a pair.
            if (r) sysmem_freeptr(r);
            // An enum needs its item names as well as its bounds; they are fetched only when the
            // owner's minmax attribute has an enumgetter.
            if (p->type == type_enum && object_attr_attr_get(x, s.minmax, s.enumgetter)) {
                long en = 0;
                atom *ev = nullptr;
                if (object_parameter_range_from_minmax(x, type_enum, &en, &ev) == 0 && en > 0)
                    object_attr_setvalueof(p, s.parameter_enum, en, ev);
                if (ev) sysmem_freeptr(ev);
            }
        }
    }
    // Comes after the range steps because the saved value is converted with the range. This call
    // also frees the merged settings.
    if (settings) apply_rest(p, settings);
    if (!typed) {
        // With no type from any source, a class carrying the parameter flag whose instance has
        // hasminmax set becomes a float. Everything else becomes a blob.
        const bool ranged = (object_class(x)->flags & CLASS_FLAG_PARAMETER) && object_attr_get(x, s.hasminmax) &&
                            object_attr_getlong(x, s.hasminmax);
        set_attr_long(p, s.parameter_type, ranged ? type_float : type_blob);
    }
    return p;
}

t_qor_err object_parameter_mappable_get(object *x, object *, long *ac, atom **av) {
    if (t_qor_err r = param_value_room(ac, av)) return r;
    t_atom_long v = 1;
    // Reset on failure, so the answer does not depend on what a failed lookup leaves in v.
    if (object_obex_lookuplong(x, psym().parameter_mappable, &v) != 0) v = 1;
    atom_setlong(*av, v);
    return 0;
}

t_qor_err object_parameter_mappable_set(object *x, object *, long ac, atom *av) {
    // Setting with no atoms stores 1, the same answer the getter gives for an owner with nothing
    // stored.
    object_obex_storelong(x, psym().parameter_mappable, ac > 0 && av ? atom_getlong(av) : 1);
    return 0;
}

// --- Bogus companions -------------------------------------------------------------------

long param_object_bogusify_testtransactions(object *patcher, long count, const char *const *keys) {
    if (!patcher) return 0;
    object *controller = jpatcher_get_controller(patcher);
    // The class name is compared before the cast below, which is valid only for this kind of
    // controller. Another controller, or none, answers 0.
    if (!controller || object_classname(controller) != sym("jpatchercontroller")) return 0;
    auto *c = reinterpret_cast<qor::editing::t_jpatchercontroller *>(controller);
    if (!c->transaction || !c->transaction->name) return 0;
    const std::string &name = *c->transaction->name;
    for (long i = 0; i < count; ++i)
        if (name.find(qor::editing::localized(keys[i])) != std::string::npos) return 1;
    return 0;
}

// The companion leaves its owner and its patcher, keeping what an undo
// needs; the bogus state it takes, or -1 when it had no patcher (and takes
// none).
static long leave_owner(t_param_object *x, object *owner) {
    if (owner) {
        // The companion stops listening to the owner first; the lines below then cut the links the
        // other way.
        object_detach_byptr(x, owner);
        // The owner leaves the companion's and its value attribute's
        // listeners too: it must hear nothing once it is gone.
        object_detach_byptr(owner, x);
        if (object *attr = object_attr_get(owner, psym().valueof)) object_detach_byptr(owner, attr);
    }
    // With no patcher there is no undo data to gather. The owner is still forgotten, and -1 tells
    // param_object_bogusify to leave the bogus attribute alone.
    if (!x->patcher) {
        param_object_forget_owner(x, true);
        return -1;
    }
    object *patcher = x->patcher;
    object_detach_byptr(x, patcher);
    x->patcher = nullptr;
    // Freed is the state unless a transaction below shows that the owner is being replaced.
    long state = bogus_freed;
    if (x->owner) {
        object *box = nullptr;
        // The path is read now because the box is reached through the owner, and that link is
        // dropped at the end.
        if (object_obex_lookup(x->owner, gensym("#B"), &box) == 0 && box)
            x->boxpath = jbox_get_boxpath(reinterpret_cast<t_jbox *>(box));
        object_detach_byptr(x->owner, x);
        static const char *const own[] = {"replace", "Prototype", "Encapsulate"};
        static const char *const parent[] = {"De-encapsulate"};
        // The first three transactions are looked for in the companion's own patcher, but
        // "De-encapsulate" in the parent's. A missing parent answers 0.
        if (param_object_bogusify_testtransactions(patcher, 3, own) ||
            param_object_bogusify_testtransactions(jpatcher_get_parentpatcher(patcher), 1, parent))
            state = bogus_replaced;
        // A value kept from an earlier departure is released first, together with the objects its
        // atoms point to, so only the newest one is held.
        if (x->keptval) {
            for (long i = 0; i < x->keptcount; ++i)
                if (x->keptval[i].type == ATOM_OBJ && x->keptval[i].value.w_obj) object_free(x->keptval[i].value.w_obj);
            sysmem_freeptr(x->keptval);
            x->keptval = nullptr;
            x->keptcount = 0;
        }
        long n = 0;
        atom *v = nullptr;
        if (object_attr_getvalueof(x, psym().parameter_qorval, &n, &v) == 0 && n > 0) {
            x->keptval = reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<unsigned long>(n) * sizeof(atom)));
            if (x->keptval) {
                // The atoms go into memory the companion owns, since the list from the getter is
                // freed below. The count is set only when that memory was obtained.
                param_object_atomlist_fix_objects(x, n, v, x->keptval, 0);
                x->keptcount = n;
            }
        }
        if (v) sysmem_freeptr(v);
    }
    // Last, because the steps above still need the owner for its box and listeners, and the value
    // is read before the link is gone.
    param_object_forget_owner(x, true);
    return state;
}

void param_object_bogusify(t_param_object *x, object *owner) {
    // The companion loses its owner (and is marked bogus): its hub's lists
    // are no longer what a gather would make.
    param_hub_registry_changed();
    long state = -1;
    {
        // A hand-over in progress on another thread ends before the owner
        // is left and dropped, and none begins meanwhile.
        qor::parameters::handover_hold hold(x);
        // Runs inside the hold's scope; the bogus attribute is set only after the hold has ended.
        state = leave_owner(x, owner);
    }
    // The value -1 means the companion took no state. Zero and above are real states and are
    // passed on to the attribute.
    if (state >= 0) object_attr_setlong(x, psym().parameter_bogus, state);
}

// --- Start-up and shut-down ------------------------------------------------------------------

long object_parameter_alloc(object *x) {
    // The instance set-up: what the companion takes when parameter mode is
    // first switched on.
    return object_parameter_init_flags(x, -1, 0);
}

void parameter_init(void) {
    static bool done = false;
    if (done) return;
    // Marked before the work starts, so a class set-up that calls back in during start-up returns
    // at once and does not run the steps again.
    done = true;
    param_object_initclass();
    gensym("earlyarrival");
    parameter_symbol_init();
    parameter_symtab_init();
    parameter_utils_init();
    attr_param_init();
    // Functions are published through the binding of a symbol with their name, so code can reach
    // them without linking to this layer. The caller has to cast the pointer back to the right
    // signature.
    gensym("param_object_bogusify")->binding = reinterpret_cast<void *>(&param_object_bogusify);
    gensym("param_object_bogusify_testtransactions")->binding =
        reinterpret_cast<void *>(&param_object_bogusify_testtransactions);
    param_hub_initclass();
    param_watchers_initclass();
    param_box_initclass();
    paraminfo_initclass();
    parameter_api_init();
    param_global_init();
    // The patcher view takes the host's colours by this name.
    gensym("tarv_default_color_rgba")->binding = reinterpret_cast<void *>(&tarv_default_color_rgba);
    gensym("object_is_in_device")->binding = reinterpret_cast<void *>(&object_is_in_device);
    gensym("object_is_in_Tarv")->binding = reinterpret_cast<void *>(&object_is_in_Tarv);
    // The host device's part in the box menu and the clue window.
    qor::editor::box_menu_calls &menu = qor::editor::box_menu_table();
    // The menu code calls through this table, so the entries are filled in here and that code
    // needs no direct link to the parameter layer.
    menu.getcontextmenuitems = object_parameter_getcontextmenuitems;
    menu.contextaction = object_parameter_contextaction;
    menu.color_get = object_parameter_color_get;
    gensym("object_parameter_tarvinfo_clear")->binding = reinterpret_cast<void *>(&object_parameter_tarvinfo_clear);
}

void parameter_free(void) {
    param_global_free_current_colors();
    std::set<t_param_object *> left;
    {
        std::lock_guard<std::mutex> lock(g_live_lock);
        // The set is emptied under the lock and its members are freed after it. Were the lock
        // still held, a free that reaches param_live_remove would wait for it forever, and an
        // erase would disturb the loop.
        if (g_live) left.swap(*g_live);
        delete g_live;
        g_live = nullptr;
    }
    // By now g_live is null, so a param_live_remove call made while one of these is freed finds
    // nothing to erase.
    for (t_param_object *x : left) object_free(x);
}

void param_live_remove(t_param_object *x) {
    std::lock_guard<std::mutex> lock(g_live_lock);
    // Does nothing after shut-down, or for a companion that is not in the set, so it may be called
    // more than once for the same one.
    if (g_live) g_live->erase(x);
}

}  // extern "C"
