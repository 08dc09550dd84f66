// What every array box shares: the records of its array inlets and outlets,
// its lock and lock slots, the default atom processor, the chained free
// function, equality of atoms and values, and the preparation of single
// atoms for output.
#include <cfloat>
#include <cstring>
#include <utility>
#include <vector>

#include "objects/values/value_box.h"

using qor::kernel::as_method;
using namespace qor::objects::values;

namespace {

using t_arrayobj_inlet = inlet_record<t_atomarray>;
using t_arrayobj_outlet = outlet_record<t_atomarray>;

qorclass *g_inlet_class = nullptr;
qorclass *g_outlet_class = nullptr;

// Both record constructors below call this, so an inlet or outlet starts with an array of its own
// that holds no atoms. The lock flag matters because array_locks() takes read and write locks on
// these same arrays.
t_atomarray *new_value() {
    return atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);
}

// Built on the first call, so vsyms() is read then and not during static initialization.
// arrayobj_lock_direct and arrayobj_unlock both go through this one object, so they work from the
// same accessors and lock calls.
const value_locks<t_atomarray> &array_locks() {
    static const value_locks<t_atomarray> locks{
        arrayobj_inlet_value,
        arrayobj_outlet_value,
        [](t_atomarray *a) { atomarray_rdlock(a); },
        [](t_atomarray *a) { atomarray_rdunlock(a); },
        [](t_atomarray *a) { atomarray_wrlock(a); },
        [](t_atomarray *a) { atomarray_wrunlock(a); },
        vsyms().arrayobj_incount,
        vsyms().arrayobj_outcount};
    return locks;
}

}  // namespace

extern "C" {

t_arrayobj_inlet *arrayobj_inlet_new(object *owner, long index) {
    return inlet_record_new(g_inlet_class, owner, index, new_value());
}

void arrayobj_inlet_free(t_arrayobj_inlet *r) { inlet_record_free(r); }

t_arrayobj_outlet *arrayobj_outlet_new(object *owner, long index) {
    return outlet_record_new(g_outlet_class, owner, index, new_value(), arrayobj_register, "array");
}

void arrayobj_outlet_free(t_arrayobj_outlet *r) { outlet_record_free(r, arrayobj_release); }

// Creates the two record classes once; later calls return at the flag. arrayobj_setupobject_direct
// calls it before it makes records, because the record constructors need both class pointers to be
// set.
void arrayobj_support_init(void) {
    static bool done = false;
    if (done) return;
    done = true;
    const value_symbols &s = vsyms();
    g_inlet_class = class_new("arrayobj_inlet", as_method(arrayobj_inlet_new), as_method(arrayobj_inlet_free),
                              static_cast<long>(sizeof(t_arrayobj_inlet)), nullptr, ARG_DIRECT, 0);
    g_outlet_class = class_new("arrayobj_outlet", as_method(arrayobj_outlet_new), as_method(arrayobj_outlet_free),
                               static_cast<long>(sizeof(t_arrayobj_outlet)), nullptr, ARG_DIRECT, 0);
    if (g_inlet_class) class_register(s.nobox, g_inlet_class);
    if (g_outlet_class) class_register(s.nobox, g_outlet_class);
}

// A box with neither inlets nor outlets gets no records, mutex or cache. Counts above the two
// maxima are cut down to them, so an index past the limit has no record and its value reads as
// null.
void arrayobj_setupobject_direct(object *x, long incount, long outcount) {
    if (!x || (incount <= 0 && outcount <= 0)) return;
    arrayobj_support_init();
    const value_symbols &s = vsyms();
    store_records(x, s.arrayobj_inlets, incount > ARRAYOBJ_MAX_INLETS ? ARRAYOBJ_MAX_INLETS : incount,
                  arrayobj_inlet_new);
    store_records(x, s.arrayobj_outlets, outcount > ARRAYOBJ_MAX_OUTLETS ? ARRAYOBJ_MAX_OUTLETS : outcount,
                  arrayobj_outlet_new);
    make_box_mutex(x);
    object *cache = static_cast<object *>(object_new_typed(s.nobox, gensym("arrayobj_atomcache"), 0, nullptr));
    if (cache) object_obex_store(x, s.atomcache_setatoms, cache);
}

t_atomarray *arrayobj_inlet_value(object *x, long i) {
    auto *r = record_at<t_arrayobj_inlet>(x, vsyms().arrayobj_inlets, i);
    return r ? r->value : nullptr;
}

// With no record at i the result is null and *name is set to null as well. A caller that wants
// only the array passes null for name.
t_atomarray *arrayobj_outlet_value(object *x, long i, symbol **name) {
    auto *r = record_at<t_arrayobj_outlet>(x, vsyms().arrayobj_outlets, i);
    if (name) *name = r ? r->name : nullptr;
    return r ? r->value : nullptr;
}

void arrayobj_lock_direct(object *x, t_atomarray **slots, long incount, long outcount) {
    array_locks().lock(x, slots, incount, outcount);
}

void arrayobj_unlock(object *x, t_atomarray **slots) { array_locks().unlock(x, slots); }

// Stores the atoms in the array of the inlet they came through, then bangs the box if that was
// inlet 0. The result tells the inlet and not success: 0 for inlet 0, 1 for a higher one, also
// when storing fails.
long arrayobj_atomproc_default_impl(object *x, long ac, atom *av, long, long clone) {
    long i = proxy_getinlet(x);
    if (i < 0) i = 0;
    t_atomarray *value = arrayobj_inlet_value(x, i);
    if (!value) return i > 0;
    ac = list_count(ac, av);
    t_systhread_mutex m = box_mutex(x);
    // The mutex covers only the change to the array. It is given up before call_bang, since bang
    // methods such as concat_bang take the box's locks themselves and then send output.
    if (m) systhread_mutex_lock(m);
    long r = 0;
    // An empty list leaves r at 0, so on inlet 0 it still triggers the bang.
    if (ac == 0)
        atomarray_dispose(value);
    else if (clone)
        r = atomarray_setatoms_clone(value, ac, av);
    else
        r = atomarray_setatoms(value, ac, av);
    if (m) systhread_mutex_unlock(m);
    if (r != 0) {
        object_error(x, "out of memory for %ld atoms", ac);
        return i > 0;
    }
    if (i == 0) call_bang(x);
    return i > 0;
}

long arrayobj_atomproc_default(object *x, long ac, atom *av, long kind) {
    return arrayobj_atomproc_default_impl(x, ac, av, kind, 1);
}

void arrayobj_freeobject(object *x) { free_chained(x, vsyms().arrayobj_freefn); }

// Gives back one reference for each object atom, so an object held in two atoms is released twice.
// The atoms and the count stay as they were: the caller must already hold the lock and must not
// rely on those object pointers afterwards.
void arrayobj_atomarray_releaseatoms_nolock(t_atomarray *a) {
    if (!a) return;
    for (t_atom_long i = 0; i < a->count; ++i)
        if (a->atoms[i].type == ATOM_OBJ && a->atoms[i].value.w_obj) object_release(a->atoms[i].value.w_obj);
}

}  // extern "C"

// --- Equality --------------------------------------------------------------------------------------

namespace {

bool floats_equal(double a, double b) { return fuzzy_floatcmp(a, b, 0.000001) != 0; }

// The string's text compared with t, under the string's read lock.
bool string_equals_text(t_string *s, const char *t) {
    string_rdlock(s);
    const bool equal = std::strcmp(s->text ? s->text : "", t ? t : "") == 0;
    string_rdunlock(s);
    return equal;
}

// Object atom against symbol atom (step 2 of atom equality); -1 when that
// step does not decide.
long object_against_symbol(object *o, symbol *sym) {
    const value_symbols &s = vsyms();
    if (!o || !sym) return -1;
    // A reserved word decides outright for its own kind of object: an array of two elements
    // against emptyarray gives 1, not -1. For strings this comes before the text comparison, so a
    // string whose text is the word emptystring differs from that symbol.
    if (sym == s.emptyarray && is_array(o)) return atomarray_getsize(reinterpret_cast<t_atomarray *>(o)) == 0 ? 0 : 1;
    if (sym == s.emptystring && is_string(o)) {
        auto *str = reinterpret_cast<t_string *>(o);
        string_rdlock(str);
        const bool empty = !str->text || !str->text[0];
        string_rdunlock(str);
        return empty ? 0 : 1;
    }
    if (sym == s.emptydict && is_dictionary(o))
        return dictionary_getentrycount(reinterpret_cast<t_dictionary *>(o)) == 0 ? 0 : 1;
    if (is_string(o)) return string_equals_text(reinterpret_cast<t_string *>(o), sym->name) ? 0 : 1;
    // On -1 arrayobj_compare_atoms goes on to plain_compare, which finds the types different and
    // answers 1.
    return -1;
}

// Atoms of the same kind compared as plain values: 0 equal, 1 different;
// -1 for two objects, which the caller compares as values.
long plain_compare(const atom &a, const atom &b) {
    // The type comes first, so the integer 1 and the float 1.0 are different.
    if (a.type != b.type) return 1;
    if (a.type == ATOM_OBJ) return -1;
    // Identical bits settle it for integers, for symbols, which compare by pointer, and for
    // floats, even a not-a-number. Only floats get a second test, with a tolerance.
    if (std::memcmp(&a.value, &b.value, sizeof a.value) == 0) return 0;
    if (a.type == ATOM_FLOAT) return floats_equal(a.value.w_float, b.value.w_float) ? 0 : 1;
    return 1;
}

// Two values compared without nested calls: atom arrays nested in atom
// arrays are compared through a work list of pairs still to compare.
long compare_values(object *x, object *y) {
    // For [1, X] against [1, Y], with X and Y arrays, the first round finds the integers equal and
    // pushes the pair (X, Y), which the next round takes up. A difference between plain atoms ends
    // the loop at once, with pushed pairs left unvisited.
    std::vector<std::pair<object *, object *>> work;
    work.emplace_back(x, y);
    std::vector<t_atomarray *> locked;
    long result = 0;
    while (!work.empty() && result == 0) {
        auto [p, q] = work.back();
        work.pop_back();
        // Identity is tested before null, so two null objects are equal while one null against an
        // object is a difference.
        if (p == q) continue;
        if (!p || !q || object_classname(p) != object_classname(q)) {
            result = 1;
            break;
        }
        if (is_array(p)) {
            auto *a = reinterpret_cast<t_atomarray *>(p);
            auto *b = reinterpret_cast<t_atomarray *>(q);
            // The outermost pair is read under its locks; nested arrays are
            // guarded by the locks of the values that own them.
            const bool outer = locked.empty();
            if (outer) {
                atomarray_rdlock(a);
                atomarray_rdlock(b);
                locked.push_back(a);
                locked.push_back(b);
            }
            if (a->count != b->count) {
                result = 1;
                break;
            }
            for (t_atom_long i = 0; i < a->count && result == 0; ++i) {
                const long r = plain_compare(a->atoms[i], b->atoms[i]);
                if (r < 0)
                    work.emplace_back(a->atoms[i].value.w_obj, b->atoms[i].value.w_obj);
                else
                    result = r;
            }
        } else if (is_string(p)) {
            auto *s = reinterpret_cast<t_string *>(p);
            auto *t = reinterpret_cast<t_string *>(q);
            // string_equals_text locks only its first string, so the lock on t is held here for as
            // long as its text is being read.
            string_rdlock(t);
            result = string_equals_text(s, t->text) ? 0 : 1;
            string_rdunlock(t);
        } else if (is_dictionary(p)) {
            result = dictionary_compare(reinterpret_cast<t_dictionary *>(p), reinterpret_cast<t_dictionary *>(q), 0)
                         ? 1
                         : 0;
        } else {
            result = 1;
        }
    }
    // Differences leave the loop by break or through result, not by return, so that these unlocks
    // are reached.
    for (t_atomarray *a : locked) atomarray_rdunlock(a);
    return result;
}

// The value a symbol names in the single-symbol form, retained, with its
// name space; null when it names none.
object *resolve(symbol *sym, symbol **space) {
    symbol *name = nullptr;
    object *o = nullptr;
    *space = nullptr;
    if (!sym || std::strncmp(sym->name, "obj:", 4) != 0) return nullptr;
    if (reg_object_singlesym_split_resolve(sym, space, &name, &o) != 0 || !o) return nullptr;
    // The object from the split only shows that the name resolved. The one returned is looked up
    // again with a reference taken, and is null if the name no longer finds anything.
    o = static_cast<object *>(object_findregistered_retain(*space, name));
    return o;
}

}  // namespace

extern "C" {

long arrayobj_compare_objects(object *a, object *b) {
    try {
        return compare_values(a, b);
    } catch (const std::bad_alloc &) {
        return 1;
    }
}

long arrayobj_compare_atoms(const atom *a, const atom *b) {
    if (!a || !b) return 1;
    if (a->type == ATOM_OBJ && b->type == ATOM_OBJ) return arrayobj_compare_objects(a->value.w_obj, b->value.w_obj);
    // The helper takes the object first, so the two mixed orders are handled apart and give the
    // same answer.
    if (a->type == ATOM_OBJ && b->type == ATOM_SYM)
        if (long r = object_against_symbol(a->value.w_obj, b->value.w_sym); r >= 0) return r;
    if (a->type == ATOM_SYM && b->type == ATOM_OBJ)
        if (long r = object_against_symbol(b->value.w_obj, a->value.w_sym); r >= 0) return r;
    const long r = plain_compare(*a, *b);
    return r < 0 ? 1 : r;
}

// Only two symbols take the longer path, where a symbol may stand for a registered object. The
// branches set r and do not return, because resolve() hands over references that must be released
// at the end.
long arrayobj_compare_atoms_complex(const atom *a, const atom *b) {
    if (!a || !b || a->type != ATOM_SYM || b->type != ATOM_SYM) return arrayobj_compare_atoms(a, b);
    const value_symbols &s = vsyms();
    symbol *sa = nullptr, *sb = nullptr;
    object *oa = resolve(a->value.w_sym, &sa);
    object *ob = resolve(b->value.w_sym, &sb);
    long r = 1;
    if (!oa && !ob) {
        r = a->value.w_sym == b->value.w_sym ? 0 : 1;
    } else if (!oa || !ob) {
        // One symbol names an object and the other is plain text. Only a string can match: a name
        // for a string holding foo equals the symbol foo.
        object *o = oa ? oa : ob;
        symbol *space = oa ? sa : sb;
        symbol *other = oa ? b->value.w_sym : a->value.w_sym;
        r = space == s.string && string_equals_text(reinterpret_cast<t_string *>(o), other->name) ? 0 : 1;
    } else if (sa != sb) {
        r = sa == s.string && string_equals_text(reinterpret_cast<t_string *>(oa), b->value.w_sym->name) ? 0 : 1;
    } else {
        r = arrayobj_compare_objects(oa, ob);
    }
    if (oa) object_release(oa);
    if (ob) object_release(ob);
    return r;
}

// --- Output preparation ----------------------------------------------------------------------------

void arrayobj_prep_atom_for_output(const atom *a, atom *dst, object **release, long mode) {
    // Cleared before the early returns, so the caller can test it afterwards whichever path was
    // taken.
    if (release) *release = nullptr;
    if (!a || !dst) return;
    if (a->type != ATOM_OBJ || !a->value.w_obj) {
        *dst = *a;
        return;
    }
    object *o = a->value.w_obj;
    const value_symbols &s = vsyms();
    if (is_string(o) && (mode == 1 || mode == 2)) {
        auto *str = reinterpret_cast<t_string *>(o);
        string_rdlock(str);
        const char *t = str->text;
        bool done = false;
        // Mode 1 turns the whole text into one symbol, with null text as the empty symbol. Text
        // over the limit is not converted and goes out by reference further down.
        if (mode == 1 && (!t || std::strlen(t) <= static_cast<size_t>(kMaxMessageAtoms))) {
            atom_setsym(dst, gensym(t ? t : ""));
            done = true;
        } else if (mode == 2 && t) {
            long n = 0;
            atom *av = nullptr;
            // Mode 2 keeps the first parsed atom only: the text "12 foo" gives the integer 12.
            // When nothing can be parsed, done stays false and the string goes out by reference.
            if (atom_setparse(&n, &av, t) == 0 && n > 0) {
                *dst = av[0];
                if (dst->type == ATOM_OBJ) atom_setsym(dst, gensym(t));  // never hand out a parsed object
                done = true;
            }
            sysmem_freeptr(av);
        }
        string_rdunlock(str);
        if (done) return;
    }
    // The reference is taken before a name is handed out, so the object outlives the output. The
    // caller gets it through *release and drops it when done.
    object_retain(o);
    if (release) *release = o;
    // An object that already has a name keeps it; only an unnamed one is registered below.
    if (symbol *named = reg_object_singlesymbyptr(o)) {
        atom_setsym(dst, named);
        return;
    }
    symbol *space = is_dictionary(o) ? s.dictionary : is_array(o) ? s.array : is_string(o) ? s.string : nullptr;
    if (space) {
        if (object_register(space, symbol_unique(), o))
            if (symbol *named = reg_object_singlesymbyptr(o)) {
                atom_setsym(dst, named);
                return;
            }
    }
    // Reached for a kind without a name space or when registration gave no name. The atom then
    // carries just the class name, which does not lead back to the object.
    symbol *cls = object_classname(o);
    atom_setsym(dst, cls && cls->name[0] ? cls : s.unknown);
}

}  // extern "C"
