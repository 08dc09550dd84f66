// The calls of the regular-expression boxes to "qorpcre".
#include "objects/values/regexp_calls.h"

#include "qor/qor_regex.h"

using qor::kernel::fn_cast;

namespace qor::objects::values {

// Wraps one "qorpcre" object and turns the results of its execute calls into the arrays the boxes
// hold. The constructor makes the object and looks up its methods, which the member functions then
// call through casts to their real signatures. After an execute call, sort_results splits the
// matches into group arrays and whole matches, set_objects hands such lists to a value, and
// set_offset_pairs rewrites a value from the flat offset list.
regexp_calls::regexp_calls(bool binary) {
    qorpcre_init();
    re_ = static_cast<object *>(object_new_typed(vsyms().nobox, gensym("qorpcre"), 0, nullptr));
    if (!re_) return;
    if (binary) object_attr_setlong(re_, gensym("binary"), 1);
    set_ = zgetfn(re_, gensym("set"));
    subst_ = zgetfn(re_, gensym("set_substitution_string"));
    subst_buffer_ = zgetfn(re_, gensym("set_substitution_strbuffer"));
    string_ = zgetfn(re_, gensym("execute_string_offsets"));
    array_ = zgetfn(re_, gensym("execute_array_offsets"));
    groups_ = zgetfn(re_, gensym("get_capturegroup_atoms"));
    // All or nothing: one missing method drops the object, so elsewhere a test of re_ alone shows
    // that every method pointer can be called.
    if (!set_ || !subst_ || !subst_buffer_ || !string_ || !array_ || !groups_) {
        freeobject(re_);
        re_ = nullptr;
    }
}

regexp_calls::~regexp_calls() {
    if (re_) freeobject(re_);
}

void regexp_calls::set(const char *pattern) const {
    // The pointer is stored untyped, so the cast must name exactly the types the method takes; the
    // compiler cannot check it.
    if (re_) fn_cast<void (*)(object *, const char *)>(set_)(re_, pattern);
}

void regexp_calls::set_substitution(const char *text) const {
    if (re_) fn_cast<void (*)(object *, const char *)>(subst_)(re_, text);
}

void regexp_calls::set_substitution(const char *bytes, long length) const {
    if (re_) fn_cast<void (*)(object *, const char *, long)>(subst_buffer_)(re_, bytes, length);
}

long regexp_calls::execute_string(const char *text, t_atomarray **results, t_string **substituted,
                                  t_atomarray **offsets) const {
    *results = nullptr;
    *substituted = nullptr;
    *offsets = nullptr;
    // The results are already null here, so a caller that gets -1 can still test them.
    if (!re_) return -1;
    return fn_cast<long (*)(object *, const char *, t_atomarray **, t_string **, t_atomarray **)>(string_)(
        re_, text, results, substituted, offsets);
}

long regexp_calls::execute_array(const char *bytes, long length, t_atomarray **results, t_atomarray **substituted,
                                 t_atomarray **offsets) const {
    *results = nullptr;
    *substituted = nullptr;
    *offsets = nullptr;
    if (!re_) return -1;
    return fn_cast<long (*)(object *, const char *, long, t_atomarray **, t_atomarray **, t_atomarray **)>(array_)(
        re_, bytes, length, results, substituted, offsets);
}

bool regexp_calls::groups(atom *a, long *count, atom **atoms) const {
    *count = 0;
    *atoms = nullptr;
    // The object reports success as 0, which becomes true here; without an object every atom
    // counts as no record.
    return re_ && fn_cast<long (*)(object *, atom *, long *, atom **)>(groups_)(re_, a, count, atoms) == 0;
}

t_atomarray *registered_array(symbol **name) {
    *name = symbol_unique();
    t_atomarray *a = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);
    // The name is set even when null is returned, so test the array and not the name.
    return a ? arrayobj_register(a, name) : nullptr;
}


void sort_results(const regexp_calls &re, t_atomarray *results, object *(*take)(atom &),
                  std::vector<atom> &groups, std::vector<atom> &whole) {
    long n = 0;
    atom *av = nullptr;
    if (results) atomarray_getatoms(results, &n, &av);
    // Null results leave n at 0, and both lists stay as they were; new entries are appended to
    // what they already hold.
    for (long i = 0; i < n; ++i) {
        long count = 0;
        atom *g = nullptr;
        atom e;
        if (re.groups(&av[i], &count, &g)) {
            t_atomarray *one = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN);
            // Without memory for its array the record is skipped, and its objects stay in the
            // results.
            if (!one) continue;
            // Groups for which take gives null are left out, so the array can be shorter than
            // count, or empty, and is still added.
            for (long k = 0; k < count; ++k)
                if (object *o = take(g[k])) {
                    atom_setobj(&e, o);
                    atomarray_appendatom(one, &e);
                }
            atom_setobj(&e, one);
            groups.push_back(e);
        } else if (object *o = take(av[i])) {
            atom_setobj(&e, o);
            whole.push_back(e);
        }
    }
}

void set_objects(object *x, t_atomarray *value, std::vector<atom> &objects) {
    const auto n = static_cast<long>(objects.size());
    // An empty list is passed as 0 and null. On success the value owns the objects, though the
    // vector still holds their pointers.
    if (atomarray_setatoms(value, n, n ? objects.data() : nullptr) == 0) return;
    object_error(x, "out of memory for %ld atoms", n);
    // The value did not take the objects, so they are freed here; the caller must not use the
    // vector's atoms afterwards.
    for (atom &a : objects)
        if (a.type == ATOM_OBJ && a.value.w_obj) freeobject(a.value.w_obj);
}

void set_offset_pairs(t_atomarray *value, t_atomarray *offsets) {
    long no = 0;
    atom *ov = nullptr;
    if (offsets) atomarray_getatoms(offsets, &no, &ov);
    // Two offsets make one pair: 0 3 5 9 gives n = 2, the pairs (0, 3) and (5, 9). An odd last
    // offset is ignored.
    const t_atom_long n = no / 2;
    // Held to the end, because the calls below are the nolock forms and count and atoms are read
    // directly.
    atomarray_wrlock(value);
    while (value->count > n) atomarray_deleteindex_nolock(value, static_cast<long>(value->count - 1), 1);
    // At most n after the trimming, so 2 * i + 1 stays inside the offsets.
    const t_atom_long kept = value->count;
    for (t_atom_long i = 0; i < kept; ++i) {
        atom &e = value->atoms[i];
        // Only the box puts objects into this value, and only pairs.
        if (e.type == ATOM_OBJ && is_array(e.value.w_obj) &&
            reinterpret_cast<t_atomarray *>(e.value.w_obj)->count == 2) {
            t_atomarray *pair = reinterpret_cast<t_atomarray *>(e.value.w_obj);
            pair->atoms[0] = ov[2 * i];
            pair->atoms[1] = ov[2 * i + 1];
            continue;
        }
        if (e.type == ATOM_OBJ && e.value.w_obj) freeobject(e.value.w_obj);
        atom fresh;
        atom_setobj(&fresh, atomarray_new(2, ov + 2 * i));
        atomarray_setindex_nolock(value, static_cast<long>(i), &fresh);
    }
    // With one element kept and offsets 0 3 5 9, one pair is added, read from ov + 2: (5, 9).
    if (n > kept) {
        std::vector<atom> more(static_cast<std::size_t>(n - kept));
        for (std::size_t i = 0; i < more.size(); ++i)
            atom_setobj(&more[i], atomarray_new(2, ov + 2 * (static_cast<std::size_t>(kept) + i)));
        atomarray_appendatoms_nolock(value, static_cast<long>(more.size()), more.data());
    }
    atomarray_wrunlock(value);
}

}  // namespace qor::objects::values
