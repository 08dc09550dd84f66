// Every change the inspector makes runs one road: a change is opened, the
// value is applied to every object of the row, and the change is closed.
// Boxes of a patcher change through the patcher's edit controller, so that
// one change (a whole number drag included) is one undo step; other objects
// are set directly. The tools (revert, defaults, frozen values) and the
// attribute clipboard use the same road.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/inspector/inspector.h"
#include "kernel/foundation/atoms.h"
#include "qor/qor_controller.h"

namespace qor::editor::inspector {

namespace {

// Holds the addresses of inspectors that are still alive. Asking whether an address is in the set
// reads nothing through the pointer, so the question can be put even after the inspector was
// freed.
std::unordered_set<t_jinspector *> &edit_live() {
    static std::unordered_set<t_jinspector *> set;
    return set;
}

object *edit_first_inspectee(t_jinspector *x) { return x && x->inspectees ? objectlist_getfirst(x->inspectees) : nullptr; }

bool edit_is_box(object *o) { return o && object_class(o) && (object_class(o)->flags & CLASS_FLAG_BOX); }

object *edit_patcher_of_box(object *o) { return edit_is_box(o) ? jbox_get_patcher(reinterpret_cast<t_jbox *>(o)) : nullptr; }

// The controller a change of the inspector runs through, with the name of
// its transaction; null when its objects change directly.
object *change_controller(t_jinspector *x, const char **key) {
    // The first object decides for the whole list: its patcher, or the object itself when it is a
    // patcher, supplies the controller.
    object *first = edit_first_inspectee(x);
    if (!first) return nullptr;
    if (x->boxtarget) {
        *key = "attrchange";
        // A box that sits in no patcher gives null although the key is already written, so callers
        // look at the key only when a controller comes back.
        object *p = edit_patcher_of_box(first);
        return p ? jpatcher_get_controller(p) : nullptr;
    }
    if (object_classname(first) == S("jpatcher")) {
        *key = "patcherattrchange";
        return jpatcher_get_controller(first);
    }
    return nullptr;
}

// Holds an atom array received from a getter and frees it when the scope ends, on early returns
// too. A getter that may hand out an array it keeps clears or sets mustfree to say who owns it.
struct edit_atoms {
    long ac = 0;
    atom *av = nullptr;
    char mustfree = 1;
    ~edit_atoms() {
        if (av && mustfree) sysmem_freeptr(av);
    }
};

void edit_redraw_value(t_jinspector *x, t_attreditor *e) {
    if (x && x->dv && edit_live().count(x)) jdataview_redrawcell(x->dv, S("value"), e);
}


// Applies a value as one change of its own.
void edit_apply_once(t_jinspector *x, t_attreditor *e, long ac, atom *av) {
    inspector_value_beginchange(x, S("value"), e);
    inspector_value_setvalue(x, S("value"), e, ac, av);
    inspector_value_endchange(x);
}

// Goes by the object itself and not by the inspector's boxtarget: a patcher gives its own
// controller, a box that of the patcher holding it, and other objects give null.
object *edit_controller_for(object *f) {
    if (!f) return nullptr;
    if (object_classname(f) == S("jpatcher")) return jpatcher_get_controller(f);
    object *p = edit_patcher_of_box(f);
    return p ? jpatcher_get_controller(p) : nullptr;
}

// A number attribute takes no number that is not one (a typed "nan", "inf"
// or "1e309"): its objects keep their values, and the user hears why. A
// rectangle held as atoms (a window's place among the preferences) is
// numbers too.
bool edit_refuses_value(t_attreditor *e, long ac, const atom *av) {
    object *attr = attreditor_attr(e);
    auto *type = attr ? static_cast<symbol *>(object_method(attr, S("gettype"))) : nullptr;
    // Symbols are unique per name, so comparing pointers is enough to compare type names.
    static symbol *const numbers[] = {S("char"), S("long"), S("atom_long"), S("int32"), S("float32"), S("float64")};
    const bool number = type && std::find(std::begin(numbers), std::end(numbers), type) != std::end(numbers);
    object *first = first_of(e);
    // A type outside the list still gets checked when the first object's attribute has the rect
    // style.
    if (!number && !(first && e->name && object_attr_attr_getsym(first, e->name, S("style")) == S("rect"))) return false;
    // A word reads as the number it spells ("nan" among other atoms is one).
    for (long i = 0; i < ac; ++i) {
        double v = 0;
        // Atoms that don't read as a number pass here; the check is only about numbers that aren't
        // finite. One bad atom refuses the whole value: for "10 nan" the 10 passes and the nan
        // stops it.
        if (!qor::kernel::atom_number_of(av + i, &v) || std::isfinite(v)) continue;
        object_error(first, "%s: %g is not a finite number: the value is left as it was",
                     attreditor_label(e)->name, v);
        return true;
    }
    return false;
}

}  // namespace

void inspector_register_live(t_jinspector *x, bool alive) {
    if (alive)
        edit_live().insert(x);
    else
        edit_live().erase(x);
}
// Accepts a pointer to an inspector that is already gone, which is why code asks this again after
// a call that may have freed it.
bool inspector_alive(t_jinspector *x) { return x && edit_live().count(x) != 0; }

// --- The road ---------------------------------------------------------------------------

void inspector_value_beginchange(t_jinspector *x, symbol *, t_attreditor *e) {
    if (!inspector_alive(x)) return;
    // The mark that inspector_value_endchange looks for; without it the end does nothing.
    x->changing = 1;
    // The value to revert to is read before the first change and then kept: going from 5 to 7 and
    // then to 9 still reverts to 5. A row of several objects gets none, as their values may
    // differ.
    if (e && !e->revert_values && e->list && objectlist_count(e->list) == 1) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof_ext(first_of(e), e->name, &ac, &av) == 0 && ac > 0 && av) {
            // The array now belongs to the editor, so it isn't freed here.
            e->revert_values = av;
            e->revert_count = ac;
        } else if (av) {
            // The getter may hand over an array that can't be used, with a count of zero for
            // example; it is released instead of stored.
            sysmem_freeptr(av);
        }
    }
    const char *key = nullptr;
    if (object *c = change_controller(x, &key)) jpatchercontroller_begintransaction_localized(c, S(key));
}

// Expects to run between begin and end, and may run many times there. The change stays open on
// each return, a refused value included, so the caller still has to close it.
void inspector_value_setvalue(t_jinspector *x, symbol *, t_attreditor *e, long ac, atom *av) {
    if (!inspector_alive(x) || !e || !e->list || !e->name) return;
    if (edit_refuses_value(e, ac, av)) {
        // Nothing was set, so the cell is drawn again to show the value the objects still have in
        // place of the typed one.
        edit_redraw_value(x, e);
        return;
    }
    if (x->boxtarget) {
        object *first = edit_first_inspectee(x);
        object *p = edit_patcher_of_box(first);
        object *c = p ? jpatcher_get_controller(p) : nullptr;
        // The set runs inside a UI event context, and the matching end must follow on this path
        // before it returns.
        eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, p ? jpatcher_gettoppatcher(p) : nullptr);
        objectlist_setattr(e->list, e->name, c, ac, av);
        eventcontext_end_checked();
        return;
    }
    // The name is taken out first because the editor may be gone along with the inspector once the
    // value is set, and the client is still told which attribute changed.
    symbol *name = e->name;
    objectlist_attr_setvalueof(e->list, name, ac, av);
    // Setting a value may free the inspector (its objects rebuilt it).
    if (inspector_alive(x) && x->client) object_method(x->client, S("inspectorchange"), name);
}

void inspector_value_endchange(t_jinspector *x) {
    // An end without a begin, or a second end, stops here, so a transaction isn't closed twice.
    if (!inspector_alive(x) || !x->changing) return;
    x->changing = 0;
    const char *key = nullptr;
    // The controller is looked up afresh, not remembered from the begin. The inspected objects and
    // boxtarget must therefore stay the same in between, or the end would reach another controller
    // than the begin did.
    object *c = change_controller(x, &key);
    if (!c) return;
    jpatchercontroller_endtransaction(c);
    if (x->boxtarget && x->inspectees) objectlist_redraw(x->inspectees);
}

// --- Tools ------------------------------------------------------------------------------

long attreditor_changed(t_attreditor *e) {
    // Without a saved value there is nothing to compare with, and the row counts as unchanged. The
    // same answer is given below when the current value can't be read.
    if (!e || !e->revert_values || e->revert_count <= 0) return 0;
    edit_atoms now;
    if (object_attr_getvalueof_ext(first_of(e), e->name, &now.ac, &now.av) != 0 || now.ac <= 0 || !now.av) return 0;
    return qor::kernel::same_atoms(now.ac, now.av, e->revert_count, e->revert_values, true) ? 0 : 1;
}

void inspector_revert(t_jinspector *x, t_attreditor *e) {
    if (!e || !e->revert_values || e->revert_count <= 0) return;
    // The values are copied: applying them may replace the editor's own.
    std::vector<atom> values(e->revert_values, e->revert_values + e->revert_count);
    // The saved values stay in place, because a begin doesn't replace them, so a later change can
    // be reverted to the same point.
    edit_apply_once(x, e, static_cast<long>(values.size()), values.data());
    edit_redraw_value(x, e);
}

// Tries the sources in a fixed order and takes the first that yields a value: the dynamic colour
// default, the inherited style, the named default, the prototype of the class, and last the
// attribute's own default.
void inspector_setdefault(t_jinspector *x, t_attreditor *e) {
    object *f = first_of(e);
    if (!f || !inspector_alive(x)) return;
    const bool allstyle = objectlist_allhavestyle(e->list) != 0;
    // A row without a default is still accepted when all its objects have a style, since they can
    // go back to inheriting.
    if (!e->hasdefault && !allstyle) return;
    // Rectangles are left as they are. The return comes before the begin, so no change is left
    // open.
    if (object_attr_attr_getsym(f, e->name, S("style")) == S("rect")) return;
    inspector_value_beginchange(x, S("value"), e);
    edit_atoms v;
    if (object_attr_dynamiccolor_getdefaultatoms(f, e->name, &v.ac, &v.av) == 0 && v.ac > 0 && v.av) {
        inspector_value_setvalue(x, S("value"), e, v.ac, v.av);
    } else if (objectlist_isstyleattr(e->list, e->name) && allstyle) {
        // This sets no value: the attribute is marked as inherited for the whole list, through the
        // controller found from the first object.
        objectlist_setinherited(e->list, e->name, edit_controller_for(f), 1);
    } else {
        edit_atoms named;
        // Starts as "not ours to free"; the call below sets the flag if the array has to be
        // released here.
        named.mustfree = 0;
        if (defaults_attr_getvalueof(f, e->name, &named.ac, &named.av, &named.mustfree) == 0 && named.ac > 0 &&
            named.av) {
            inspector_value_setvalue(x, S("value"), e, named.ac, named.av);
        } else {
            long dc = 0;
            atom *dv = nullptr;
            t_dictionary *proto = dictionary_prototypefromclass(object_class(f));
            if (proto && dictionary_getatoms(proto, e->name, &dc, &dv) == 0 && dc > 0 && dv) {
                // These atoms stay with the prototype dictionary and are not freed here, so the
                // setter works on a copy.
                std::vector<atom> copy(dv, dv + dc);
                inspector_value_setvalue(x, S("value"), e, dc, copy.data());
            } else {
                edit_atoms def;
                if (object_attr_attr_getvalueof(f, e->name, S("default"), &def.ac, &def.av) == 0 && def.ac > 0 &&
                    def.av)
                    inspector_value_setvalue(x, S("value"), e, def.ac, def.av);
            }
        }
    }
    // Runs whichever source was used, and also when none had a value, so the begin above is
    // matched.
    inspector_value_endchange(x);
    edit_redraw_value(x, e);
}

void inspector_setnameddefault(t_jinspector *x, t_attreditor *e) {
    if (!e || !e->list || !inspector_alive(x)) return;
    inspector_value_beginchange(x, S("value"), e);
    // The first object that has a named default supplies it for the whole row: if only the second
    // of three has one, its value goes to all three.
    for (long i = 0, n = objectlist_count(e->list); i < n; ++i) {
        edit_atoms named;
        named.mustfree = 0;
        if (defaults_attr_getvalueof(e->list->members[i], e->name, &named.ac, &named.av, &named.mustfree) == 0 &&
            named.ac > 0 && named.av) {
            inspector_value_setvalue(x, S("value"), e, named.ac, named.av);
            break;
        }
    }
    inspector_value_endchange(x);
    edit_redraw_value(x, e);
}

void inspector_setfrozen(t_jinspector *x, t_attreditor *e) {
    if (!e || !e->list || !inspector_alive(x)) return;
    inspector_value_beginchange(x, S("value"), e);
    for (long i = 0, n = objectlist_count(e->list); i < n; ++i) {
        object *o = e->list->members[i];
        // Looks for the first frozen object. Its frozen value is set on the whole row, and the
        // search ends there even if that value can't be read.
        if (!object_attr_frozen(o, e->name)) continue;
        edit_atoms frozen;
        if (object_attr_getvalueof_frozen(o, e->name, 1, &frozen.ac, &frozen.av) == 0 && frozen.ac > 0 && frozen.av)
            inspector_value_setvalue(x, S("value"), e, frozen.ac, frozen.av);
        break;
    }
    inspector_value_endchange(x);
    edit_redraw_value(x, e);
}

// Works without a live inspector, which is needed only for the redraw, and opens no transaction.
void inspector_freeze(t_jinspector *x, t_attreditor *e, long mode) {
    if (!e || !e->list) return;
    bool any = false;
    for (long i = 0, n = objectlist_count(e->list); i < n && !any; ++i)
        any = object_attr_frozen(e->list->members[i], e->name) != 0;
    // mode 0 unfreezes, else toggles.
    const long on = (mode == 0 || any) ? 0 : 1;
    // The row ends up uniform. With one of three objects frozen, a toggle unfreezes all three;
    // with none frozen, it freezes them all.
    for (long i = 0, n = objectlist_count(e->list); i < n; ++i) object_attr_freeze(e->list->members[i], e->name, on);
    if (inspector_alive(x) && x->dv) jdataview_redrawrow(x->dv, e);
}

// --- The attribute clipboard ------------------------------------------------------------

t_dictionary *attreditor_copydictionary(t_attreditor *e) {
    object *f = first_of(e);
    if (!f || !e->name) return nullptr;
    edit_atoms v;
    symbol *t = object_attr_geteditortype(f, e->name);
    // A colour that has no fill, or whose dynamic colour is on, is read through the extended
    // getter. The rest use the plain getter, which may return a dictionary object.
    if (t == S("rgba") && (!object_attr_getfill(f, e->name) || object_attr_dynamiccolor_geton(f, e->name)))
        object_attr_getvalueof_ext(f, e->name, &v.ac, &v.av);
    else
        object_attr_getvalueof(f, e->name, &v.ac, &v.av);
    if (v.ac <= 0 || !v.av) return nullptr;
    t_dictionary *attrs = dictionary_new();
    // A value that is one dictionary object is written out as entries of its own, since the object
    // itself couldn't be stored as plain atoms.
    if (v.ac == 1 && atom_gettype(v.av) == ATOM_OBJ && object_classname(atom_getobj(v.av)) == S("dictionary"))
        fill_appendtodictionary(reinterpret_cast<t_dictionary *>(atom_getobj(v.av)), e->name, attrs);
    else
        dictionary_appendatoms(attrs, e->name, v.ac, v.av);
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, S("attributes"), as_object(attrs));
    return wrapper;
}

long inspector_copyattr(t_jinspector *x) {
    t_attreditor *e = nullptr;
    if (!x || !x->dv || inspector_selected_row(x, &e) != 0 || !e) return -1;
    // Text selected in the cell goes first: then just that text is copied, not the attribute.
    if (jdataview_iscelltextselected(x->dv, 0)) {
        jdataview_cellcopy(x->dv);
        return 0;
    }
    t_dictionary *d = attreditor_copydictionary(e);
    if (!d) return -1;
    long r = -1;
    if (auto *clip = static_cast<object *>(object_new_typed(S("nobox"), S("clipboard"), 0, nullptr))) {
        r = static_cast<long>(reinterpret_cast<intptr_t>(object_method(clip, S("fromdictionary"), d)));
        object_free(clip);
    }
    // Freed whether or not the clipboard object could be made. The inner dictionary belongs to
    // this one and goes with it.
    object_free(as_object(d));
    return r;
}

long inspector_pasteattr(t_jinspector *x) {
    t_attreditor *e = nullptr;
    if (!x || !x->dv || inspector_selected_row(x, &e) != 0 || !e) return -1;
    auto *clip = static_cast<object *>(object_new_typed(S("nobox"), S("clipboard"), 0, nullptr));
    if (!clip) return -1;
    // The previous state is kept so that a paste in the middle of an open change doesn't end up
    // clearing its mark.
    const char was = x->changing;
    x->changing = 1;
    long r = -1;
    if (object_method(clip, S("hasdatatype"), reinterpret_cast<void *>(static_cast<intptr_t>(0x10)))) {
        t_dictionary *d = nullptr;
        object_method(clip, S("todictionary"), &d);
        object *attrs = nullptr;
        // The inner dictionary belongs to d, so d is freed only after the values are applied.
        if (d && dictionary_getdictionary(d, S("attributes"), &attrs) == 0 && attrs)
            r = objectlist_apply(e->list, e->name, reinterpret_cast<t_dictionary *>(attrs));
        if (d) object_free(as_object(d));
    } else if (object_method(clip, S("hasdatatype"), reinterpret_cast<void *>(static_cast<intptr_t>(1))) &&
               jdataview_iscelltextselected(x->dv, 1)) {
        jdataview_cellpaste(x->dv);
        r = 0;
    }
    object_free(clip);
    // Applying the values may have freed the inspector, so it is written to only if it is still
    // alive.
    if (inspector_alive(x)) x->changing = was;
    return r;
}

// Picks the entry of d that suits the attribute: for a fill the entries sharing its name, then the
// entry with the exact name, then the first entry of the same shape. Returns -1 when none suits.
long dictionary_applyattributes(t_dictionary *d, object *o, symbol *name) {
    if (!d || !o || !name) return -1;
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    // Frees the key list on each of the returns below. It holds references, so it sees the count
    // and keys as they are at that moment.
    struct free_keys {
        t_dictionary *d;
        long &count;
        symbol **&keys;
        ~free_keys() {
            if (keys) dictionary_freekeys(d, count, keys);
        }
    } guard{d, count, keys};
    // Reads the entry named key and sets it as the attribute as. The two differ when a value
    // copied from one attribute is pasted into another.
    auto apply = [&](symbol *key, symbol *as) -> long {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac <= 0 || !av) return -1;
        std::vector<atom> copy(av, av + ac);
        return object_attr_setvalueof_ext(o, as, ac, copy.data());
    };
    if (object_attr_getfill(o, name)) {
        // A fill's companion attributes travel with it.
        const size_t len = std::strlen(name->name);
        long r = -1;
        for (long i = 0; i < count; ++i) {
            if (keys[i] == name) return apply(name, name);
            // Compares only the length of the attribute's name, so for "bgfillcolor" the key
            // "bgfillcolor_type" matches too and is set under its own name.
            if (std::strncmp(keys[i]->name, name->name, len) == 0) r = apply(keys[i], keys[i]);
        }
        if (r != -1) return r;
    }
    if (dictionary_hasentry(d, name)) return apply(name, name);
    // From here on no entry has the right name, so the current value serves as the model an entry
    // has to match.
    edit_atoms now;
    object_attr_getvalueof_ext(o, name, &now.ac, &now.av);
    symbol *style = object_attr_attr_getsym(o, name, S("style"));
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) != 0 || ac <= 0 || !av) continue;
        bool fits;
        if (style == S("rgba")) {
            // The number of atoms must match the current colour, unless the attribute supports
            // dynamic colours.
            fits = atoms_could_be_rgba(ac, av) && (ac == now.ac || object_attr_dynamiccolor_supported(o, name));
        } else {
            fits = ac == now.ac && now.av;
            if (fits && ac == 1 && style == S("onoff")) {
                // A switch takes a whole number up to 1: 1 fits, while 2 and the float 1.0 don't.
                fits = atom_gettype(av) == ATOM_LONG && atom_getlong(av) <= 1;
            } else {
                for (long k = 0; fits && k < ac; ++k) {
                    const auto number = [](long type) { return type == ATOM_LONG || type == ATOM_FLOAT; };
                    const long a = atom_gettype(av + k), b = atom_gettype(now.av + k);
                    // Whole numbers and floats stand in for each other, other types must be equal.
                    // With a current value of 10 20.5, the entry 3.5 4 fits, but 3.5 followed by a
                    // word doesn't.
                    fits = a == b || (number(a) && number(b));
                }
            }
        }
        // The first fitting entry in the dictionary's order is used, and its result is returned
        // even if setting it fails.
        if (fits) return apply(keys[i], name);
    }
    return -1;
}

long objectlist_apply(t_objectlist *list, symbol *name, t_dictionary *d) {
    if (!list || objectlist_count(list) <= 0 || !d) return -1;
    object *first = objectlist_getfirst(list);
    object *p = edit_patcher_of_box(first);
    // With no controller, for objects that aren't boxes in a patcher, the values are still applied
    // below, but without a transaction.
    object *c = p ? jpatcher_get_controller(p) : nullptr;
    const long n = objectlist_count(list);
    if (c) {
        jpatchercontroller_begintransaction_localized(c, S("pasteattr"));
        // The attribute is saved for all objects before the loop and again after it, inside the
        // same transaction. Moving this call below the loop would record the new values as the old
        // ones.
        jpatchercontroller_saveattr(c, 0, n, list->members, name);
    }
    long r = -1;
    for (long i = 0; i < n; ++i) {
        const long one = dictionary_applyattributes(d, list->members[i], name);
        // One object that took a value is enough: results of -1, 0 and -1 give 0, and the
        // transaction is kept.
        if (one != -1) r = one;
    }
    if (c) {
        // The second save has to come before the transaction is ended, while it is still open.
        jpatchercontroller_saveattr(c, 1, n, list->members, name);
        // Nothing fitted: no step to undo.
        if (r == -1)
            jpatchercontroller_canceltransaction(c, 0);
        else
            jpatchercontroller_endtransaction(c);
    }
    return r;
}

}  // namespace qor::editor::inspector
