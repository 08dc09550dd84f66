// Parameter edits of the controller: a parameter's attributes, the
// snapshots of an object's snapshot list, the parameter banks of a device
// and the patcher's parameter mappings, each an undoable step. The
// parameter services belong to the parameter subsystem and are reached by
// the bindings of their names; without them these edits find nothing to
// change and answer -1 (or 0 where nothing happening is the answer).
#include <cmath>
#include <string>
#include <vector>

#include "editor/editing/controller.h"
#include "editor/parameters/object/param_object.h"
#include "formats/dictionary.h"
#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"

namespace qor::editing {

namespace {

using qor::kernel::bound_function;

using get_param_fn = object *(*)(object *patcher, symbol *longname);
using bank_change_fn = long (*)(object *hub, object *box, long index, symbol *name, long ac, atom *av);
using bank_delete_fn = long (*)(object *hub, object *box, long index);
using bank_count_fn = long (*)(object *hub, object *box);
using bank_name_fn = symbol *(*)(object *hub, long index);
using bank_params_fn = long (*)(object *hub, long index, long count, atom *av);
using map_append_fn = void (*)(object *patcher, t_dictionary *d);
using map_from_fn = long (*)(object *patcher, t_dictionary *d, long flag);
using map_update_fn = long (*)(object *patcher, t_dictionary *oldmap, t_dictionary *newmap);
using map_one_fn = long (*)(object *patcher, t_dictionary *mapping);

constexpr long kBankAtoms = 17;

std::vector<atom> atoms(std::initializer_list<atom> list) { return std::vector<atom>(list); }

atom A(symbol *s) {
    atom a;
    atom_setsym(&a, s ? s : S(""));
    return a;
}
atom A(long n) {
    atom a;
    atom_setlong(&a, n);
    return a;
}
atom A(object *o) {
    atom a;
    atom_setobj(&a, o);
    return a;
}

// The step of the selector with the atoms, objects as monikers and
// dictionaries cloned.
t_invocation *owned_step(t_jpatchercontroller *x, const char *selector, long ac, atom *av) {
    return step(x, selector, owned_copy(x, ac, av));
}

void record_do(t_jpatchercontroller *x, t_invocation *inv) {
    add_by_rule(x->transaction, x->transaction->doinvocations, inv);
}
void record_undo(t_jpatchercontroller *x, t_invocation *inv) {
    add_by_rule(x->transaction, x->transaction->undoinvocations, inv);
}

// --- Parameter attributes ----------------------------------------------------------------------

// The attributes a parameter sets of itself when another changes (a new
// type brings its own enum list, unit style, visibility and a value in the
// new range), the value last: undoing the change sets them back too.
constexpr const char *kFollowers[] = {"parameter_enum", "parameter_mmin", "parameter_mmax", "parameter_unitstyle",
                                      "parameter_invisible", "parameter_steps", "parameter_modmode",
                                      "parameter_initial_enable", "parameter_initial"};

// A follower's name and the atoms it held.
struct follower {
    symbol *name;
    std::vector<atom> value;
};

// The value of a number parameter is given back as its linear value, which
// it holds exactly: the real value names it only through the range and the
// exponent, and taken back through them it would land beside it. Other
// types hold their value as the owner's own.
symbol *value_attribute(object *param) {
    const t_atom_long type = object_attr_getlong(param, S("parameter_type"));
    return type >= 0 && type <= 2 ? S("parameter_tarvval") : S("parameter_qorval");
}

std::vector<follower> follower_values(object *param) {
    std::vector<follower> out;
    auto read = [&](symbol *name) {
        long n = 0;
        atom *a = nullptr;
        object_attr_getvalueof(param, name, &n, &a);
        out.push_back({name, std::vector<atom>(a, a + n)});
        if (a) sysmem_freeptr(a);
    };
    for (const char *name : kFollowers) read(S(name));
    read(value_attribute(param));
    return out;
}

t_invocation *attr_step(t_jpatchercontroller *x, symbol *name, symbol *attr, const std::vector<atom> &value) {
    std::vector<atom> args = atoms({A(name), A(attr), A(static_cast<long>(value.size()))});
    args.insert(args.end(), value.begin(), value.end());
    return owned_step(x, "setparameterattr", static_cast<long>(args.size()), args.data());
}

// Whether the attribute takes words: the names and texts, and an enum's
// items (its list, and its range, which is that list), where "-inf" is as
// good an item as any.
bool takes_words(object *param, symbol *attr) {
    for (const char *name : {"parameter_longname", "parameter_shortname", "parameter_scriptname", "parameter_units",
                             "parameter_info", "parameter_annotation_name", "parameter_enum"})
        if (attr == S(name)) return true;
    constexpr t_atom_long enum_type = 2;
    return attr == S("parameter_range") && object_attr_getlong(param, S("parameter_type")) == enum_type;
}

// "nan", "inf" or "-inf" when the atom is a number that is none, as a float
// or as a word that reads as one (where the attribute takes no words).
const char *not_a_number(const atom &a, bool words) {
    double v = 0;
    if ((a.type != ATOM_FLOAT && (a.type != ATOM_SYM || words)) || !qor::kernel::atom_number_of(&a, &v)) return nullptr;
    return std::isnan(v) ? "nan" : std::isinf(v) ? (v > 0 ? "inf" : "-inf") : nullptr;
}

long setparameterattr_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 3 || !is_sym(av) || !is_sym(av + 1)) return -1;
    auto get = bound_function<get_param_fn>("object_parameter_get_param_object");
    object *param = get ? get(x->patcher, atom_getsym(av)) : nullptr;
    if (!param) return -1;
    symbol *attr = atom_getsym(av + 1);
    long n = static_cast<long>(atom_getlong(av + 2));
    if (n < 0) n = 0;
    if (n > ac - 3) n = ac - 3;
    atom *values = n > 0 ? av + 3 : nullptr;
    // "nan" or "1e309" typed into a cell reads as a number that is none: no
    // range or value can hold it (a name may be any word).
    for (long i = 0; i < n; ++i)
        if (const char *none = not_a_number(values[i], takes_words(param, attr))) {
            object_error(nullptr, "%s of %s: %s is not a finite number; it is left as it was", attr->name,
                         atom_getsym(av)->name, none);
            return -1;
        }
    // Nor can every number map a range as an exponent (the parameter refuses
    // it too, but the edit would be an undo step that changed nothing): a
    // word typed for one arrives as 0.
    if (attr == S("parameter_exponent") && n > 0 && (values->type == ATOM_LONG || values->type == ATOM_FLOAT) &&
        !qor::parameters::exponent_maps_a_range(atom_getfloat(values))) {
        object_error(nullptr, "%s of %s: %g is no exponent (it must be a finite number above 0); it is left as it was", attr->name,
                     atom_getsym(av)->name, atom_getfloat(values));
        return -1;
    }
    if (replaying(x)) {
        object_attr_setvalueof(param, attr, n, values);
        return 0;
    }
    begin_localized(x, "parameterattrchange");
    long oldn = 0;
    atom *old = nullptr;
    object_attr_getvalueof(param, attr, &oldn, &old);
    const std::vector<atom> was(old, old + oldn);
    if (old) sysmem_freeptr(old);
    const bool renames = attr == S("parameter_longname");
    const std::vector<follower> before = renames ? std::vector<follower>{} : follower_values(param);
    object_attr_setvalueof(param, attr, n, values);
    // Named by the long name it has now, so that undoing a change of the
    // long name itself finds the parameter.
    symbol *name = object_attr_getsym(param, S("parameter_longname"));
    std::vector<t_invocation *> undo{attr_step(x, name, attr, was)};
    x->transaction->doinvocations->push_back(owned_step(x, "setparameterattr", ac, av));
    if (!renames) {
        // What the change brings depends on more than the attribute (the mod
        // mode a type allows, the value's place in the range): once anything
        // followed, every follower is set back and again, not only those
        // that moved this time.
        // The value's follower is named by the type: a change between a
        // number and a list has followed.
        const std::vector<follower> after = follower_values(param);
        bool followed = false;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].name != attr &&
                (after[i].name != before[i].name ||
                 !qor::kernel::same_atoms(static_cast<long>(before[i].value.size()), before[i].value.data(),
                                          static_cast<long>(after[i].value.size()), after[i].value.data())))
                followed = true;
        for (size_t i = 0; followed && i < after.size(); ++i) {
            if (before[i].name != attr) undo.push_back(attr_step(x, name, before[i].name, before[i].value));
            if (after[i].name != attr)
                x->transaction->doinvocations->push_back(attr_step(x, name, after[i].name, after[i].value));
        }
    }
    // Undone in the order they were done: the attribute itself first.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) x->transaction->undoinvocations->push_front(*it);
    return end(x);
}

// --- Snapshots ----------------------------------------------------------------------------------

// The snapshot list of the object the first atom names.
object *snapshotlist_of(t_jpatchercontroller *x, atom *a, object **owner) {
    static symbol *const snapshotlist = S("snapshotlist");
    object *o = resolve(x, a);
    // A box stands for its object.
    if (o && !zgetfn(o, snapshotlist) && object_classname(o) != S("jpatchline")) {
        qorclass *c = object_class(o);
        if (c && (c->flags & CLASS_FLAG_UIOBJECT))
            if (object *inner = jbox_getobject(reinterpret_cast<t_jbox *>(o))) o = inner;
    }
    if (owner) *owner = o;
    return o && zgetfn(o, snapshotlist) ? static_cast<object *>(object_method(o, snapshotlist)) : nullptr;
}

symbol *container_id(object *list, t_dictionary *d) {
    return static_cast<symbol *>(object_method(list, S("getcontainerid"), d));
}
t_dictionary *container_by_id(object *list, symbol *id) {
    return static_cast<t_dictionary *>(object_method(list, S("getcontainerbyid"), id));
}

long begin_snapshot(t_jpatchercontroller *x, const char *key) {
    begin_localized(x, key);
    x->transaction->category = S("snapshotlist");
    return 0;
}

long replacesnapshot_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 3 || !is_sym(av + 1)) return 0;
    object *owner = nullptr;
    object *list = snapshotlist_of(x, av, &owner);
    t_dictionary *d = dictionary_of_atom(av + 2);
    if (!list || !d) return 0;
    symbol *id = atom_getsym(av + 1);
    long result = 0;
    if (recording(x)) {
        begin_snapshot(x, "snapshot");
        t_dictionary *stored = container_by_id(list, id);
        std::vector<atom> undo;
        if (stored)
            undo = atoms({A(owner), A(container_id(list, d)), A(reinterpret_cast<object *>(stored))});
        else
            undo = atoms({A(owner), A(id), A(0L)});
        record_undo(x, owned_step(x, stored ? "replacesnapshot" : "deletesnapshot", static_cast<long>(undo.size()),
                                  undo.data()));
        record_do(x, owned_step(x, "replacesnapshot", 3, av));
        result = end(x);
    }
    object_method(list, S("replacecontainer"), id, d);
    return result;
}

long addsnapshot_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 2) return 0;
    object *owner = nullptr;
    object *list = snapshotlist_of(x, av, &owner);
    t_dictionary *d = dictionary_of_atom(av + 1);
    if (!list || !d) return 0;
    const long position = ac > 2 ? static_cast<long>(atom_getlong(av + 2)) : 0;
    const bool rec = recording(x);
    // Inserted first: the list may give the snapshot its id as it takes it.
    if (rec) begin_snapshot(x, "snapshot");
    object_method(list, S("insertcontainer"), d, reinterpret_cast<void *>(position),
                  reinterpret_cast<void *>(static_cast<intptr_t>(rec ? 0 : 1)));
    if (!rec) return 0;
    // Redo inserts the snapshot as it is now, under the same id.
    record_do(x, owned_step(x, "addsnapshot", ac, av));
    std::vector<atom> undo = atoms({A(owner), A(container_id(list, d)), A(position)});
    record_undo(x, owned_step(x, "deletesnapshot", 3, undo.data()));
    return end(x);
}

long deletesnapshot_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 2 || !is_sym(av + 1)) return 0;
    object *owner = nullptr;
    object *list = snapshotlist_of(x, av, &owner);
    if (!list) return 0;
    symbol *id = atom_getsym(av + 1);
    const long position = ac > 2 ? static_cast<long>(atom_getlong(av + 2)) : 0;
    long result = 0;
    if (recording(x)) {
        begin_snapshot(x, "deletesnapshot");
        if (t_dictionary *stored = container_by_id(list, id)) {
            std::vector<atom> undo = atoms({A(owner), A(reinterpret_cast<object *>(stored)), A(position)});
            record_undo(x, owned_step(x, "addsnapshot", 3, undo.data()));
        }
        record_do(x, owned_step(x, "deletesnapshot", ac, av));
        result = end(x);
    }
    object_method(list, S("deletecontainerandfile"), id);
    return result;
}

long movesnapshot_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 3 || !is_sym(av + 1)) return 0;
    object *owner = nullptr;
    object *list = snapshotlist_of(x, av, &owner);
    if (!list) return 0;
    symbol *id = atom_getsym(av + 1);
    const long position = static_cast<long>(atom_getlong(av + 2));
    long result = 0;
    if (recording(x)) {
        begin_snapshot(x, "deletesnapshot");
        const long now = static_cast<long>(reinterpret_cast<intptr_t>(object_method(list, S("getcontainerposition"), id)));
        std::vector<atom> undo = atoms({A(owner), A(id), A(now)});
        record_undo(x, owned_step(x, "movesnapshot", 3, undo.data()));
        record_do(x, owned_step(x, "movesnapshot", ac, av));
        result = end(x);
    }
    object_method(list, S("movecontainer"), id, reinterpret_cast<void *>(position));
    return result;
}

long namesnapshot_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 4 || !is_sym(av + 1) || !is_sym(av + 2) || !is_sym(av + 3)) return 0;
    object *owner = nullptr;
    object *list = snapshotlist_of(x, av, &owner);
    if (!list) return 0;
    symbol *id = atom_getsym(av + 1);
    long result = 0;
    if (recording(x)) {
        begin_snapshot(x, "deletesnapshot");
        std::vector<atom> undo = atoms({A(owner), A(id), av[3], av[2]});
        record_undo(x, owned_step(x, "namesnapshot", 4, undo.data()));
        record_do(x, owned_step(x, "namesnapshot", ac, av));
        result = end(x);
    }
    object_method(list, S("namecontainer"), id, atom_getsym(av + 3));
    return result;
}

long autosavesnapshot_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 2) return 0;
    object *owner = nullptr;
    snapshotlist_of(x, av, &owner);
    if (!owner) return 0;
    // A snapshot client's flag is its "autosave" attribute; other owners
    // may carry it as "autosavesnapshot".
    symbol *attr = object_attr_get(owner, S("autosave")) ? S("autosave") : S("autosavesnapshot");
    if (replaying(x)) {
        object_attr_setvalueof(owner, attr, 1, av + 1);
        return 0;
    }
    begin_snapshot(x, "autosavesnapshot");
    saveattr(x, x->transaction->undoinvocations, 1, &owner, attr);
    object_attr_setvalueof(owner, attr, 1, av + 1);
    saveattr(x, x->transaction->doinvocations, 1, &owner, attr);
    end(x);
    return 0;
}

// --- Parameter banks ----------------------------------------------------------------------------

object *hub_of(t_jpatchercontroller *x) {
    object *top = x->patcher ? jpatcher_gettoppatcher(x->patcher) : nullptr;
    if (!top) return nullptr;
    object *hub = nullptr;
    if (object_obex_lookup(top, S("_parameter_hub"), &hub) == 0 && hub) return hub;
    if (zgetfn(top, S("gethub"))) hub = static_cast<object *>(object_method(top, S("gethub")));
    return hub && hub != top ? hub : nullptr;
}

// [box, index, current name, its 17 recorded atoms] of the bank.
std::vector<atom> bank_contents(object *hub, atom box, long index) {
    auto name = bound_function<bank_name_fn>("param_banks_getbankname");
    auto params = bound_function<bank_params_fn>("param_banks_getbankparamnames");
    std::vector<atom> out = atoms({box, A(index), A(name ? name(hub, index) : S(""))});
    std::vector<atom> names(kBankAtoms);
    for (atom &a : names) atom_setsym(&a, S(""));
    if (params) params(hub, index, kBankAtoms, names.data());
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

object *bank_box(t_jpatchercontroller *x, atom *a) {
    if (t_jbox *b = resolve_box(x, a)) return &b->b_ob;
    return resolve(x, a);
}

// One bank edit: [box, index, name, parameter atoms...] read, the change
// made by `change` (index, name, count, atoms), `undo` recorded before it.
// Replaying only changes; a change the hub refuses leaves no step.
template <typename Change, typename Undo>
long bank_edit(t_jpatchercontroller *x, long ac, atom *av, const char *selector, const char *key, Change change,
               Undo undo) {
    object *hub = ac >= 1 ? hub_of(x) : nullptr;
    if (!hub) return -1;
    const long index = ac > 1 ? static_cast<long>(atom_getlong(av + 1)) : -1;
    symbol *name = ac > 2 && is_sym(av + 2) ? atom_getsym(av + 2) : S("");
    const long n = ac > 3 ? ac - 3 : 0;
    object *box = bank_box(x, av);
    auto perform = [&] { return change(hub, box, index, name, n, n ? av + 3 : nullptr); };
    if (replaying(x)) return perform();
    begin_localized(x, key);
    undo(hub, index);
    const long result = perform();
    record_do(x, owned_step(x, selector, ac, av));
    return end_or_discard(x, result);
}

long newbank_imp(t_jpatchercontroller *x, long ac, atom *av) {
    return bank_edit(
        x, ac, av, "parameterbanks_newbank", "parameterbanks_newbank",
        [](object *hub, object *box, long index, symbol *name, long n, atom *params) {
            auto create = bound_function<bank_change_fn>("param_banks_newbank_fromcontroller");
            return create ? create(hub, box, index, name, n, params) : -1;
        },
        [&](object *hub, long index) {
            // Appending (-1) puts the bank at the end: that is where undo deletes it.
            if (index == -1) {
                auto count = bound_function<bank_count_fn>("param_banks_getbankcount");
                index = count ? count(hub, bank_box(x, av)) : 0;
            }
            std::vector<atom> undo = atoms({av[0], A(index)});
            record_undo(x, owned_step(x, "parameterbanks_deletebank", 2, undo.data()));
        });
}

long deletebank_imp(t_jpatchercontroller *x, long ac, atom *av) {
    return bank_edit(
        x, ac, av, "parameterbanks_deletebank", "parameterbanks_newbank",
        [](object *hub, object *box, long index, symbol *, long, atom *) {
            auto remove = bound_function<bank_delete_fn>("param_banks_deletebank_fromcontroller");
            return remove ? remove(hub, box, index) : -1;
        },
        [&](object *hub, long index) {
            std::vector<atom> undo = bank_contents(hub, av[0], index);
            record_undo(x, owned_step(x, "parameterbanks_newbank", static_cast<long>(undo.size()), undo.data()));
        });
}

long editbank_imp(t_jpatchercontroller *x, long ac, atom *av) {
    return bank_edit(
        x, ac, av, "parameterbanks_editbank", "parameterbanks_editbank",
        [](object *hub, object *box, long index, symbol *name, long n, atom *params) {
            auto edit = bound_function<bank_change_fn>("param_banks_editbank_fromcontroller");
            return edit ? edit(hub, box, index, name, n, params) : -1;
        },
        [&](object *hub, long index) {
            std::vector<atom> undo = bank_contents(hub, av[0], index);
            record_undo(x, owned_step(x, "parameterbanks_editbank", static_cast<long>(undo.size()), undo.data()));
        });
}

// --- Mappings -----------------------------------------------------------------------------------

long begin_mapping(t_jpatchercontroller *x, const char *key) {
    begin_localized(x, key);
    x->transaction->category = S("parameter_map");
    return 0;
}

long mapping_state_imp(t_jpatchercontroller *x, long ac, atom *av) {
    t_dictionary *d = ac >= 1 ? dictionary_of_atom(av) : nullptr;
    if (!d) return -1;
    auto from = bound_function<map_from_fn>("parameter_map_fromdictionary_direct");
    if (replaying(x)) {
        if (from) from(x->patcher, d, 1);
        return 0;
    }
    begin_mapping(x, "mapping_state");
    t_dictionary *now = dictionary_new();
    if (auto append = bound_function<map_append_fn>("parameter_map_appendtodictionary")) append(x->patcher, now);
    // A patcher without mappings writes no set: its undo puts back an empty
    // one (a state without a set would leave the new mappings in place).
    if (!dictionary_hasentry(now, S("parameter_map")))
        dictionary_appenddictionary(now, S("parameter_map"), reinterpret_cast<object *>(dictionary_new()));
    std::vector<atom> undo = atoms({A(reinterpret_cast<object *>(now))});
    record_undo(x, step(x, "mapping_state", undo));
    if (from) from(x->patcher, d, 1);
    record_do(x, owned_step(x, "mapping_state", 1, av));
    end(x);
    return 0;
}

long mapping_update_imp(t_jpatchercontroller *x, long ac, atom *av) {
    t_dictionary *oldmap = ac >= 2 ? dictionary_of_atom(av) : nullptr, *newmap = ac >= 2 ? dictionary_of_atom(av + 1) : nullptr;
    if (!oldmap || !newmap) return -1;
    auto update = bound_function<map_update_fn>("parameter_map_doupdate_direct");
    if (replaying(x)) return update ? update(x->patcher, oldmap, newmap) : -1;
    begin_mapping(x, "mapping_update");
    std::vector<atom> undo = atoms({av[1], av[0]});
    record_undo(x, owned_step(x, "mapping_update", 2, undo.data()));
    const long result = update ? update(x->patcher, oldmap, newmap) : -1;
    record_do(x, owned_step(x, "mapping_update", 2, av));
    end(x);
    return result;
}

long mapping_one(t_jpatchercontroller *x, t_dictionary *d, long apply, bool create) {
    if (!d) return -1;
    auto change =
        bound_function<map_one_fn>(create ? "parameter_map_docreate_direct" : "parameter_map_dodelete_direct");
    if (replaying(x)) return apply && change ? change(x->patcher, d) : 0;
    begin_mapping(x, create ? "mapping_create" : "mapping_delete");
    atom a = A(reinterpret_cast<object *>(d));
    record_undo(x, owned_step(x, create ? "mapping_delete" : "mapping_create", 1, &a));
    long result = 0;
    if (apply) result = change ? change(x->patcher, d) : -1;
    record_do(x, owned_step(x, create ? "mapping_create" : "mapping_delete", 1, &a));
    end(x);
    return result;
}

long mapping_delete_imp(t_jpatchercontroller *x, long ac, atom *av) {
    return mapping_one(x, ac >= 1 ? dictionary_of_atom(av) : nullptr, 1, false);
}
long mapping_create_imp(t_jpatchercontroller *x, long ac, atom *av) {
    return mapping_one(x, ac >= 1 ? dictionary_of_atom(av) : nullptr, 1, true);
}

long run_packed(t_jpatchercontroller *x, atoms_message fn, std::vector<atom> a) {
    return fn(x, static_cast<long>(a.size()), a.data());
}

}  // namespace

void add_parameter_edits(qorclass *c) {
    add_atoms_message(c, "setparameterattr", setparameterattr_imp);
    add_atoms_message(c, "replacesnapshot", replacesnapshot_imp);
    add_atoms_message(c, "addsnapshot", addsnapshot_imp);
    add_atoms_message(c, "deletesnapshot", deletesnapshot_imp);
    add_atoms_message(c, "movesnapshot", movesnapshot_imp);
    add_atoms_message(c, "namesnapshot", namesnapshot_imp);
    add_atoms_message(c, "autosavesnapshot", autosavesnapshot_imp);
    add_atoms_message(c, "parameterbanks_newbank", newbank_imp);
    add_atoms_message(c, "parameterbanks_deletebank", deletebank_imp);
    add_atoms_message(c, "parameterbanks_editbank", editbank_imp);
    add_atoms_message(c, "mapping_state", mapping_state_imp);
    add_atoms_message(c, "mapping_update", mapping_update_imp);
    add_atoms_message(c, "mapping_delete", mapping_delete_imp);
    add_atoms_message(c, "mapping_create", mapping_create_imp);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

long jpatchercontroller_setparameterattr(object *controller, symbol *longname, symbol *attr, long ac, atom *av) {
    auto *x = as_controller(controller);
    if (!x || !longname || !attr || ac < 0) return -1;
    std::vector<atom> a = atoms({A(longname), A(attr), A(ac)});
    if (ac > 0 && av) a.insert(a.end(), av, av + ac);
    return run_packed(x, setparameterattr_imp, a);
}

long jpatchercontroller_replacesnapshot(object *controller, object *owner, symbol *id, t_dictionary *d) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, replacesnapshot_imp, atoms({A(owner), A(id), A(reinterpret_cast<object *>(d))})) : -1;
}

long jpatchercontroller_addsnapshot(object *controller, object *owner, t_dictionary *d, long position) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, addsnapshot_imp, atoms({A(owner), A(reinterpret_cast<object *>(d)), A(position)})) : -1;
}

long jpatchercontroller_deletesnapshot(object *controller, object *owner, symbol *id, long position) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, deletesnapshot_imp, atoms({A(owner), A(id), A(position)})) : -1;
}

long jpatchercontroller_movesnapshot(object *controller, object *owner, symbol *id, long position) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, movesnapshot_imp, atoms({A(owner), A(id), A(position)})) : -1;
}

long jpatchercontroller_namesnapshot(object *controller, object *owner, symbol *id, symbol *oldname, symbol *newname) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, namesnapshot_imp, atoms({A(owner), A(id), A(oldname), A(newname)})) : -1;
}

long jpatchercontroller_autosavesnapshot(object *controller, object *owner, long flag) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, autosavesnapshot_imp, atoms({A(owner), A(flag)})) : -1;
}

long jpatchercontroller_parameterbanks_newbank(object *controller, object *box, long index, symbol *name, long ac,
                                               atom *av) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    if (ac > kBankAtoms) {
        // The limit counts atoms (eight names, "@buttons", eight buttons);
        // the text counts the parameter names.
        error("new bank: bad number of parameter arguments (%ld provided, should be between 0 and 8", ac);
        return -1;
    }
    std::vector<atom> a = atoms({A(box), A(index), A(name)});
    if (ac > 0 && av) a.insert(a.end(), av, av + ac);
    return run_packed(x, newbank_imp, a);
}

long jpatchercontroller_parameterbanks_editbank(object *controller, object *box, long index, symbol *name, long ac,
                                                atom *av) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    if (ac > 33) {
        error("edit bank: bad number of parameter arguments (%ld provided, should be between 0 and 33", ac);
        return -1;
    }
    std::vector<atom> a = atoms({A(box), A(index), A(name)});
    if (ac > 0 && av) a.insert(a.end(), av, av + ac);
    return run_packed(x, editbank_imp, a);
}

long jpatchercontroller_parameterbanks_deletebank(object *controller, object *box, long index) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, deletebank_imp, atoms({A(box), A(index)})) : -1;
}

long jpatchercontroller_mapping_state(object *controller, t_dictionary *d) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, mapping_state_imp, atoms({A(reinterpret_cast<object *>(d))})) : -1;
}

long jpatchercontroller_mapping_update(object *controller, t_dictionary *oldmap, t_dictionary *newmap) {
    auto *x = as_controller(controller);
    return x ? run_packed(x, mapping_update_imp,
                          atoms({A(reinterpret_cast<object *>(oldmap)), A(reinterpret_cast<object *>(newmap))}))
             : -1;
}

long jpatchercontroller_mapping_delete(object *controller, t_dictionary *d, char apply) {
    auto *x = as_controller(controller);
    return x ? mapping_one(x, d, apply, false) : -1;
}

long jpatchercontroller_mapping_create(object *controller, t_dictionary *d, char apply) {
    auto *x = as_controller(controller);
    return x ? mapping_one(x, d, apply, true) : -1;
}

}  // extern "C"
