// array.routepass: whole arrays routed by their content. The match values
// are compared with the first, the last or any element of the input, and the
// array goes out unchanged from the outlet of the first match value found,
// or from the last outlet when none is. Each match value has an inlet of its
// own through which it is replaced.
#include <algorithm>
#include <cstddef>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// One outlet is kept for arrays that match nothing.
constexpr long kMaxMatches = ARRAYOBJ_MAX_OUTLETS - 1;

// The values follow the order of the names given to enumvals in register_array_routepass, because
// the attribute stores the index of the chosen name. Reordering either list alone would change
// what a saved mode does.
enum mode : t_atom_long { r_start, r_end, r_anywhere, r_but_start, r_but_end, r_inside };

// The mutex guards the atoms of matches, which route_atomproc swaps while route_bang and
// match_text read them. The count n is settled in route_new and stays fixed afterwards, since the
// inlets and outlets are made from it.
struct t_route {
    object ob;
    t_atomarray *matches;  // owns its object atoms
    t_systhread_mutex mutex;
    t_atom_long match;
    long n;
};
qorclass *g_route = nullptr;

// Symbols and numbers hold no reference, so just a non-null object atom is given back.
void release_atom(const atom &a) {
    if (a.type == ATOM_OBJ && a.value.w_obj) object_release(a.value.w_obj);
}

void *route_new(symbol *, long ac, atom *av) {
    auto *x = g_route ? static_cast<t_route *>(object_alloc(g_route)) : nullptr;
    if (!x) return nullptr;
    ac = list_count(ac, av);
    // The attribute calls take a short, so the count is capped first; a plain cast would turn
    // 40000 into a negative number.
    const short shown = static_cast<short>(std::min<long>(ac, 32767));
    // This counts the atoms before the first @attribute. For "7 3 @match 2" plain is 2, which
    // gives two match values.
    const long plain = ac > 0 ? attr_args_offset(shown, av) : 0;
    x->n = plain;
    if (x->n > kMaxMatches) {
        object_error(&x->ob, "array.routepass: a box has at most %ld match values; the %ld after the seventh are left out",
                     kMaxMatches, x->n - kMaxMatches);
        // The cap comes before the array, inlets and outlets are made, so that they agree on n.
        // The variable plain keeps the uncapped count, which the attribute test below needs.
        x->n = kMaxMatches;
    }
    x->matches = atomarray_newflags(x->n, x->n > 0 ? av : nullptr, ATOMARRAY_FLAG_FREECHILDREN);
    // The flag makes the array release its object atoms when it is freed, so it must hold
    // references of its own to those that came from the arguments.
    if (x->matches) retain_objects(x->matches->atoms, x->matches->count);
    systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_NORMAL);
    if (ac > plain) attr_args_process(x, shown, av);
    // The extra inlet is the array input on the left, and the extra outlet is the one for no
    // match. Three match values give four inlets and four outlets.
    arrayobj_setupobject_direct(&x->ob, x->n + 1, x->n + 1);
    return x;
}

void route_free(t_route *x) {
    if (x->matches) freeobject(reinterpret_cast<object *>(x->matches));
    x->matches = nullptr;
    if (x->mutex) systhread_mutex_free(x->mutex);
    x->mutex = nullptr;
}

// The match value an input sets: empty values as their placeholder words,
// any other object retained.
bool match_value(long ac, const atom *av, long kind, atom &to) {
    // A false result tells route_atomproc to keep the old match value. That happens for a message
    // without atoms, unless it is an empty array.
    const value_symbols &s = vsyms();
    if (ac == 0) {
        if (kind != ARRAYOBJ_KIND_ARRAY) return false;
        atom_setsym(&to, s.emptyarray);
        return true;
    }
    // Just the first atom counts; the rest of a longer list is ignored.
    to = av[0];
    object *o = to.type == ATOM_OBJ ? to.value.w_obj : nullptr;
    if (!o) return true;
    if (is_array(o) && atomarray_getsize(reinterpret_cast<t_atomarray *>(o)) == 0) {
        atom_setsym(&to, s.emptyarray);
    } else if (const char *t = is_string(o) ? string_text(to) : nullptr; is_string(o) && (!t || !t[0])) {
        atom_setsym(&to, s.emptystring);
    } else if (is_dictionary(o) && dictionary_getentrycount(reinterpret_cast<t_dictionary *>(o)) == 0) {
        atom_setsym(&to, s.emptydict);
    } else {
        // This reference passes to the matches array with the atom. It is given back by
        // release_atom when the value is replaced, or when the array is freed.
        object_retain(o);
    }
    return true;
}

void route_atomproc(t_route *x, long ac, atom *av, long kind) {
    // Inlet k replaces match value k - 1, which belongs to outlet k - 1; inlet 0 takes the array
    // input by the default road.
    const long k = proxy_getinlet(&x->ob);
    if (k <= 0) {
        arrayobj_atomproc_default_impl(&x->ob, ac, av, kind, 1);
        return;
    }
    if (k > x->n || !x->matches) return;
    atom to{};
    if (!match_value(list_count(ac, av), av, kind, to)) return;
    // The new value is prepared before the lock and the old one released after it, so the lock
    // covers just the swap. Releasing can run an object's free method, which should not happen
    // while the mutex is held.
    systhread_mutex_lock(x->mutex);
    const atom old = x->matches->atoms[k - 1];
    x->matches->atoms[k - 1] = to;
    systhread_mutex_unlock(x->mutex);
    release_atom(old);
}

bool matches(const atom &m, const atom &e) { return arrayobj_compare_atoms_complex(&m, &e) == 0; }

// The index of the first match value found in the input, or n.
long route_find(const t_route *x, const t_atomarray *in) {
    const t_atom_long count = in ? in->count : 0;
    const atom *m = x->matches ? x->matches->atoms : nullptr;
    // An empty input has no element to compare, so the matching mode plays no part and just the
    // placeholder symbol can match.
    if (count == 0) {
        for (long j = 0; j < x->n; ++j)
            if (m[j].type == ATOM_SYM && m[j].value.w_sym == gensym("<empty>")) return j;
        return x->n;
    }
    // With five elements the modes compare [0, 1), [4, 5), [0, 5), [1, 5), [0, 4) and [1, 4), in
    // the order of the enum. With one element the three exclusive modes leave an empty range, so
    // nothing matches and n is returned.
    t_atom_long from = 0, to = count;  // the compared positions, [from, to)
    switch (x->match) {
        case r_end: from = count - 1; break;
        case r_anywhere: break;
        case r_but_start: from = 1; break;
        case r_but_end: to = count - 1; break;
        case r_inside:
            from = 1;
            to = count - 1;
            break;
        // This covers r_start and also any stored value outside the enum.
        default: to = 1; break;
    }
    // Match values form the outer loop, so their order decides and not the order of the elements.
    // With match values 7 and 3 and the input 3 7, the mode r_anywhere returns 0, for the 7.
    for (long j = 0; j < x->n; ++j)
        for (t_atom_long i = from; i < to; ++i)
            if (matches(m[j], in->atoms[i])) return j;
    return x->n;
}

void route_bang(t_route *x) {
    long chosen = 0;
    // The mutex is taken before the box is locked, and code that needs both must keep this order
    // or two threads could block each other.
    systhread_mutex_lock(x->mutex);
    {
        locked l(&x->ob, 1, x->n + 1);
        t_atomarray *in = l.in(0);
        chosen = route_find(x, in);
        // The index chosen is at most n, the last of the n + 1 outlets. Without an input array the
        // outlet's value stays as it was and is still sent.
        if (in) set_result(&x->ob, l.out(chosen), in->atoms, in->count, "array.routepass");
    }
    systhread_mutex_unlock(x->mutex);
    // Sending waits until both locks are gone, because it runs the boxes downstream. One of them
    // may send a new match value back here, and route_atomproc would then wait for a mutex its own
    // thread holds.
    send_array_outlet(&x->ob, chosen);
}

// The text of match value j, cut to fit the assist buffer.
void match_text(t_route *x, long j, const char *format, char *s) {
    char *text = nullptr;
    long size = 0;
    systhread_mutex_lock(x->mutex);
    atom a{};
    const bool present = x->matches && j >= 0 && j < x->n;
    if (present) a = x->matches->atoms[j];
    // The text is made under the lock, since another thread could otherwise replace the atom and
    // release its object meanwhile. The call allocates the text, which is freed at the end.
    if (present) atom_gettext(1, &a, &size, &text, 0);
    systhread_mutex_unlock(x->mutex);
    assist_text(s, format, text && text[0] ? text : "<invalid>");
    if (text) sysmem_freeptr(text);
}

void route_assist(t_route *x, void *, long io, long i, char *s) {
    if (io == assist_inlet && i == 0)
        write_name(s, "array in");
    else if (io == assist_inlet)
        match_text(x, i - 1, "change selector for match '%s'", s);
    else if (i < x->n)
        match_text(x, i, "array out if comparison matches '%s'", s);
    else
        write_name(s, "array out if there are no matches");
}

}  // namespace

namespace qor::objects::values {

void register_array_routepass() {
    qorclass *c = declare({"array.routepass", as_method(route_new), as_method(route_free), sizeof(t_route),
                           args::atoms, 0, 0, as_method(route_bang)});
    if (c) {
        class_addmethod(c, as_method(route_atomproc), "atomproc", ARG_DIRECT, 0);
        class_extra_store(c, gensym(ARRAYOBJ_LEFT_DEFAULT), reinterpret_cast<object *>(1));
    }
    add_attribute(c, "match", "long", offsetof(t_route, match), "enumindex", "Matching Mode", nullptr);
    if (c)
        class_attr_addattr_parse(c, "match", "enumvals", gensym("atom"), 0,
                                 "Start End \"Contains (Anywhere)\" \"Contains (Exclusive Start)\" "
                                 "\"Contains (Exclusive End)\" \"Contains (Exclusive Start and End)\"");
    finish(g_route, c, as_method(route_assist));
}

}  // namespace qor::objects::values
