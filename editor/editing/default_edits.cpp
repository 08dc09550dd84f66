// Attribute edits beyond "setattr": attributes of named objects, colour
// attributes, restoring defaults of boxes and of the patcher, applying a
// saved box prototype. Of the dependency messages, "setdependency" and
// "restoredependencies" are refused (dependency_edits.cpp has the others).
#include <algorithm>
#include <string>
#include <vector>

#include "editor/editing/controller.h"
#include "kernel/model/object_model.h"
#include "qor/qor_dynamiccolors.h"
#include "qor/qor_objectlist.h"
#include "qor/qor_patcherdocument.h"
#include "qor/qor_styles.h"

namespace qor::editing {

namespace {

using qor::kernel::bound_function;

// The packages subsystem answers prototypes; without it there are none.
using prototype_dict_fn = long (*)(symbol *classname, symbol *name, t_dictionary **d);
using prototype_atoms_fn = long (*)(symbol *classname, symbol *name, t_binbuf **b);

// Lays out the arguments setattr_imp reads: name, inherit, value count, the values, then the
// target object last. A single value 14 for "fontsize" with inherit 0 gives fontsize, 0, 1, 14,
// target; with a count of 0 the target follows the count directly.
std::vector<atom> setattr_atoms(symbol *name, long inherit, long n, const atom *values, object *target) {
    std::vector<atom> a(3);
    atom_setsym(&a[0], name);
    atom_setlong(&a[1], inherit);
    atom_setlong(&a[2], n);
    if (n > 0 && values) a.insert(a.end(), values, values + n);
    atom t;
    atom_setobj(&t, target);
    a.push_back(t);
    return a;
}

long run_setattr(t_jpatchercontroller *x, symbol *name, long inherit, long n, const atom *values, object *target) {
    std::vector<atom> a = setattr_atoms(name, inherit, n, values, target);
    return setattr_imp(x, static_cast<long>(a.size()), a.data());
}

// Expects the object's name, the attribute's name, a value count and the values. Each refusal
// returns before begin_named, so no transaction is left open by a -1 from these checks.
long setglobalattr_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 3 || !is_sym(av) || !is_sym(av + 1)) return -1;
    symbol *name = atom_getsym(av);
    const long n = static_cast<long>(atom_getlong(av + 2));
    if (n < 0 || !*name->name || !*atom_getsym(av + 1)->name) return -1;
    // A name may be bound to a function the layers reach by name, not only
    // to an object.
    auto *bound = static_cast<object *>(name->binding);
    if (!qor::kernel::could_be_object(bound)) return -1;
    begin_named(x, "setglobalattr");
    // The count comes from the message and may claim more values than it carries, so it is capped
    // by the atoms present: a count of 4 in a message of 5 atoms passes on 2 values.
    object_attr_setvalueof(bound, atom_getsym(av + 1), std::min(n, ac - 3), av + 3);
    // Nothing is recorded: the empty transaction goes when it closes.
    return end(x);
}

// Handler for messages that are known but not carried out: it answers -1 without reading the
// arguments or opening a transaction.
long refuse(t_jpatchercontroller *, long, atom *) { return -1; }

// Reads the attribute's own "style" attribute, which the callers compare with "rgba" to recognise
// a colour. Gives an empty string when there is none or it is not a symbol, so such an attribute
// counts as no colour.
std::string attr_style(object *o, symbol *name) {
    long n = 0;
    atom *av = nullptr;
    std::string style;
    if (object_attr_attr_getvalueof(o, name, S("style"), &n, &av) == 0 && n > 0 && is_sym(av))
        style = atom_getsym(av)->name;
    if (av) sysmem_freeptr(av);
    return style;
}

// The attribute's default from its attribute-attributes: "default", else
// "defaultname"; a dynamic colour adds its name and 1.
std::vector<atom> default_value(object *o, symbol *name) {
    std::vector<atom> out;
    // The first key that yields at least one atom wins, so "defaultname" is asked only when
    // "default" gave nothing. The atoms are copied into out because each fetched array is freed
    // within its own round.
    for (const char *key : {"default", "defaultname"}) {
        long n = 0;
        atom *av = nullptr;
        if (object_attr_attr_getvalueof(o, name, S(key), &n, &av) == 0 && n > 0 && av) out.assign(av, av + n);
        if (av) sysmem_freeptr(av);
        if (!out.empty()) break;
    }
    long n = 0;
    atom *av = nullptr;
    if (!out.empty() && object_attr_attr_getvalueof(o, name, S("dynamiccolor_default"), &n, &av) == 0 && n > 0 &&
        is_sym(av)) {
        // Brings the colour to exactly four atoms first, so that the name lands at index 4 and the
        // 1 at index 5: a default of four components becomes a value of six atoms.
        out.resize(4);
        atom one;
        atom_setlong(&one, 1);
        out.push_back(av[0]);
        out.push_back(one);
    }
    if (av) sysmem_freeptr(av);
    return out;
}

// Compares the attribute's present value with a list of atoms. The lengths must match first, so a
// colour read as four atoms differs from a six-atom default with a dynamic colour name, whatever
// its components.
bool same_value(object *o, symbol *name, const std::vector<atom> &value) {
    long n = 0;
    atom *av = nullptr;
    object_attr_getvalueof(o, name, &n, &av);
    bool same = n == static_cast<long>(value.size());
    for (long i = 0; same && i < n; ++i) {
        const atom &a = av[i], &b = value[static_cast<size_t>(i)];
        // Symbols are compared by pointer and a symbol never equals a number. Numbers are compared
        // as floats, so an integer 1 equals a default of 1.0 and causes no needless edit.
        if (atom_gettype(&a) == ATOM_SYM || atom_gettype(&b) == ATOM_SYM)
            same = atom_gettype(&a) == atom_gettype(&b) && atom_getsym(&a) == atom_getsym(&b);
        else
            same = atom_getfloat(&a) == atom_getfloat(&b);
    }
    if (av) sysmem_freeptr(av);
    return same;
}

}  // namespace

// Restores the attribute's default when it has been changed from it.
long setdefaults_nonstyle(t_jpatchercontroller *x, object *o, symbol *name, object *target) {
    // The value is read from o but the edit is addressed to target: setdefaults_imp passes the box
    // as target even when the attribute was found on the box's inner object. With no default, or a
    // value already equal to it, no setattr is run and the result is 0.
    std::vector<atom> value = default_value(o, name);
    if (value.empty() || same_value(o, name, value)) return 0;
    return run_setattr(x, name, -1, static_cast<long>(value.size()), value.data(), target);
}

// Style attributes are changed through an object list holding just the patcher, the others through
// jpatchercontroller_setpatcherattr. The result is 0 even when the attribute names cannot be had.
long setpatcherdefaults(t_jpatchercontroller *x, long colours_only) {
    object *p = x->patcher;
    long n = 0;
    symbol **names = nullptr;
    if (object_attr_getnames(p, &n, &names) != 0 || !names) return 0;
    t_objectlist *list = objectlist_new(1, &p);
    for (long i = 0; i < n; ++i) {
        symbol *name = names[i];
        if (name == S("style") || name == S("bgfillcolor_dictionary")) continue;
        const bool rgba = attr_style(p, name) == "rgba";
        if (colours_only && !rgba) continue;
        if (object_attr_isstyleattr(p, name)) {
            long dc = 0;
            atom *dv = nullptr;
            // A style attribute with default atoms for its dynamic colour gets those atoms; one
            // without them is marked as inherited instead.
            if (object_attr_dynamiccolor_getdefaultatoms(p, name, &dc, &dv) == 0 && dc > 0 && dv)
                objectlist_attr_setvalueof(list, name, dc, dv);
            else if (list)
                objectlist_setinherited(list, name, &x->ob, 1);
            if (dv) sysmem_freeptr(dv);
        } else if (object_attr_hasdefault(p, name)) {
            std::vector<atom> value = default_value(p, name);
            if (!value.empty() && !same_value(p, name, value))
                jpatchercontroller_setpatcherattr(&x->ob, name, static_cast<long>(value.size()), value.data());
        }
    }
    if (list) object_free(list);
    sysmem_freeptr(names);
    return 0;
}

// Handles all the boxes, and the patcher if asked, between one begin_command and its end, so the
// single edits below belong to one "setdefaults" command.
long setdefaults_imp(t_jpatchercontroller *x, long count, atom *boxes, long keep_style, long colours_only,
                     long patcher_flag) {
    begin_command(x, "setdefaults");
    static symbol *const style = S("style"), *const parentstyle = S("parentstyle");
    for (long i = 0; i < count; ++i) {
        // An atom that resolves to no box is passed over; the remaining boxes are still handled.
        t_jbox *b = resolve_box(x, boxes + i);
        if (!b) continue;
        object *box = &b->b_ob;
        object *inner = jbox_getobject(b);
        std::vector<std::pair<symbol *, object *>> attrs;
        for (object *o : {box, inner}) {
            if (!o || (o == inner && inner == box)) continue;
            long n = 0;
            symbol **names = nullptr;
            if (object_attr_getnames(o, &n, &names) == 0 && names) {
                for (long k = 0; k < n; ++k) {
                    // A name that was already collected keeps its first owner, so an attribute
                    // offered by both the box and its object is reset once, not twice.
                    bool seen = false;
                    for (auto &a : attrs) seen = seen || a.first == names[k];
                    if (!seen) attrs.push_back({names[k], o});
                }
                sysmem_freeptr(names);
            }
        }
        // Empties both style names before the loop below, which reads the current values of the
        // style attributes afresh.
        if (!keep_style && object_attr_get(box, style)) {
            atom empty;
            atom_setsym(&empty, S(""));
            run_setattr(x, style, 0, 1, &empty, box);
            run_setattr(x, parentstyle, 0, 1, &empty, box);
        }
        for (auto &[name, owner] : attrs) {
            // Both were dealt with above, or must stay as they are when keep_style is set.
            if (name == style || name == parentstyle) continue;
            // Found on the box, or else on its object.
            object *o = object_attr_get(box, name) ? box : owner;
            const bool rgba = attr_style(o, name) == "rgba";
            // Style attributes are sent with inherit 1 and their current value, not a looked-up
            // default. The others need a default and must not be jbox attributes.
            if (object_attr_isstyleattr(o, name)) {
                if (!rgba && colours_only) continue;
                long n = 0;
                atom *av = nullptr;
                object_attr_getvalueof(o, name, &n, &av);
                // A colour may be read with more atoms than its components; the first four are
                // sent, so six atoms become four. Values of another style go whole.
                if (n > 0 && av) run_setattr(x, name, 1, rgba ? std::min(n, 4L) : n, av, box);
                if (av) sysmem_freeptr(av);
            } else if (!object_attr_jboxattr(o, name) && object_attr_hasdefault(o, name)) {
                if (colours_only && !rgba) continue;
                setdefaults_nonstyle(x, o, name, box);
            }
        }
    }
    // Runs before end, so the patcher's changes fall within the same command as those of the
    // boxes.
    if (patcher_flag) setpatcherdefaults(x, colours_only);
    return end(x);
}

namespace {

// The message form: every atom names a box, and the zero flags mean that box styles are cleared,
// attributes of all kinds are reset and the patcher is left alone.
long setdefaults_message(t_jpatchercontroller *x, long ac, atom *av) { return setdefaults_imp(x, ac, av, 0, 0, 0); }

// The prototype of the box's class as a box dictionary ({"box": ...}
// elements under "boxes"), or null.
t_dictionary *prototype_dictionary(t_jpatchercontroller *, t_jbox *b, symbol *name) {
    // Asks for a ready dictionary first and falls back to the prototype's atoms. Either way the
    // caller owns the result and frees it.
    symbol *cls = object_classname(&b->b_ob);
    t_dictionary *d = nullptr;
    if (auto get = bound_function<prototype_dict_fn>("prototype_getdictionary"); get && get(cls, name, &d) && d)
        return d;
    t_binbuf *atoms = nullptr;
    auto getatoms = bound_function<prototype_atoms_fn>("prototype_getbinbuf");
    if (!getatoms || !getatoms(cls, name, &atoms) || !atoms) return nullptr;
    // From atoms: made in a scratch patcher, its first box described.
    object *scratch = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    if (scratch) {
        // The first box made, wherever the stacking put it.
        jpatcher_beginlognewobjects(scratch);
        // Logging has to be on before the paste and stay on until the new objects are fetched,
        // since that list is how the box is found.
        jpatcher_pastefrombinbuf(scratch, atoms, 0);
        long n = 0;
        atom *made = nullptr;
        if (jpatcher_getnewobjects(scratch, &n, &made) == 0 && n > 0 && made && atom_getobj(made)) {
            // The description is written while the scratch patcher still exists, because made
            // refers to boxes inside it. The count of 1 leaves out any further boxes of the
            // prototype.
            d = dictionary_new();
            jpatcher_appendboxestodictionary(scratch, d, 1, made);
        }
        if (made) sysmem_freeptr(made);
        jpatcher_endlognewobjects(scratch);
        object_free(scratch);
    }
    object_free(atoms);
    return d;
}

}  // namespace

void add_default_edits(qorclass *c) {
    add_atoms_message(c, "setglobalattr", setglobalattr_imp);
    add_atoms_message(c, "setdefaults", setdefaults_message);
    for (const char *name : {"setdependency", "restoredependencies"})
        add_atoms_message(c, name, refuse);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

// Packs the components in the order red, green, blue, alpha and leaves the checking of controller,
// objects and name to jpatchercontroller_setattr.
long jpatchercontroller_setcolorattr(object *controller, long count, object **objects, symbol *name, long inherit,
                                     double red, double green, double blue, double alpha) {
    atom rgba[4];
    atom_setfloat(rgba, red);
    atom_setfloat(rgba + 1, green);
    atom_setfloat(rgba + 2, blue);
    atom_setfloat(rgba + 3, alpha);
    return jpatchercontroller_setattr(controller, count, objects, name, inherit, 4, rgba);
}

// Rebuilds the message's atoms for setglobalattr_imp. A null name becomes the empty symbol, which
// is refused there with -1.
long jpatchercontroller_setglobalattr(object *controller, symbol *objectname, symbol *attr, long ac, atom *av) {
    auto *x = as_controller(controller);
    if (!x || ac < 0) return -1;
    std::vector<atom> a(3);
    atom_setsym(&a[0], objectname ? objectname : gensym(""));
    atom_setsym(&a[1], attr ? attr : gensym(""));
    atom_setlong(&a[2], ac);
    // With a count but no values nothing is added: for ac 3 and a null av the list has 3 atoms,
    // and the cap in setglobalattr_imp brings the count down to 0.
    if (ac > 0 && av) a.insert(a.end(), av, av + ac);
    return setglobalattr_imp(x, static_cast<long>(a.size()), a.data());
}

// The unnamed second argument is ignored, and so is the outcome of the command: any valid
// controller gives 0.
long jpatchercontroller_setdefaults_imp(object *controller, void *, long count, atom *boxes, long keep_style,
                                        long colours_only, long patcher_flag) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    setdefaults_imp(x, count, boxes, keep_style, colours_only, patcher_flag);
    return 0;
}

long jpatchercontroller_setpatcherdefaults(object *controller, long colours_only) {
    auto *x = as_controller(controller);
    return x ? setpatcherdefaults(x, colours_only) : -1;
}

// Swaps the whole box for its prototype by running "replace". The prototype is fetched before the
// transaction begins, so a missing one returns -1 with nothing opened.
long jpatchercontroller_applyboxprototype(object *controller, t_jbox *box, symbol *name, long flags) {
    auto *x = as_controller(controller);
    if (!x || !box || !name) return -1;
    t_dictionary *d = prototype_dictionary(x, box, name);
    if (!d) return -1;
    const std::string title = localized("applyprototype") + " (" + name->name + ")";
    begin_named(x, title.c_str());
    std::vector<atom> a(3);
    atom_setlong(&a[0], flags);
    // The atom holds the dictionary itself, not a copy, so it is freed only after the edit has run
    // and the transaction has ended.
    atom_setobj(&a[1], reinterpret_cast<object *>(d));
    atom_setobj(&a[2], &box->b_ob);
    const long result = run(x, "replace", 3, a.data());
    end(x);
    object_free(d);
    return result;
}

// Keeps the box and sets its attributes one by one from the prototype's description. Only a
// prototype available as a dictionary will do here; there is no fallback to atoms.
long jpatchercontroller_applychangesfromboxprototype(object *controller, t_jbox *box, symbol *name) {
    auto *x = as_controller(controller);
    if (!x || !box || !name) return -1;
    t_dictionary *d = nullptr;
    auto get = bound_function<prototype_dict_fn>("prototype_getdictionary");
    if (!get || !get(object_classname(&box->b_ob), name, &d) || !d) return -1;
    long n = 0;
    atom *elements = nullptr;
    object *inner = nullptr;
    // Takes the "box" dictionary of the first element under "boxes". It lies inside d, so d has to
    // outlive the loop below and is the one dictionary to free.
    if (dictionary_getatoms(d, gensym("boxes"), &n, &elements) != 0 || n < 1 || atom_gettype(elements) != ATOM_OBJ ||
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(elements)), gensym("box"), &inner) != 0 ||
        !inner) {
        object_free(d);
        return -1;
    }
    auto *boxdict = reinterpret_cast<t_dictionary *>(inner);
    const std::string title = localized("applyprototype") + " (" + name->name + ")";
    begin_named(x, title.c_str());
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(boxdict, &count, &keys);
    object *target = jbox_getobject(box) ? jbox_getobject(box) : &box->b_ob;
    for (long i = 0; i < count; ++i) {
        symbol *key = keys[i];
        // The rectangles are left out so that the box keeps its place and size in both views.
        if (key == gensym("patching_rect") || key == gensym("presentation_rect")) continue;
        // The description can hold keys that are not attributes; a key is used if either the
        // object or the box offers it for reading.
        if (!object_attr_usercanget(target, key) && !object_attr_usercanget(&box->b_ob, key)) continue;
        long vc = 0;
        atom *vv = nullptr;
        if (dictionary_getatoms(boxdict, key, &vc, &vv) != 0 || vc <= 0) continue;
        // Addressed to the box even when the attribute is its object's. The result is not looked
        // at, so one refused attribute does not stop the rest.
        std::vector<atom> a = setattr_atoms(key, -1, vc, vv, &box->b_ob);
        setattr_imp(x, static_cast<long>(a.size()), a.data());
    }
    if (keys) dictionary_freekeys(boxdict, count, keys);
    end(x);
    object_free(d);
    return 0;
}

// Unlike the edits above it opens no transaction but requires one: the caller must already have
// begun it, otherwise the result is -1.
long jpatchercontroller_savepatcherattr(object *controller, long which, symbol *name) {
    auto *x = as_controller(controller);
    if (!x || !x->transaction || !name) return -1;
    return savepatcherattr(x, which, name);
}

}  // extern "C"
