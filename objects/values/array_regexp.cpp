// array.regexp: a regular expression over an array of byte values, with the
// substituted result, the capture groups, the whole matches and their byte
// offsets sent as arrays of integers, and the input passed on when nothing
// matches. The matching is qorpcre's, in binary mode.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "objects/regex_errors.h"
#include "objects/values/array_family.h"
#include "objects/values/regexp_calls.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

qorclass *g_regexp = nullptr;

// The left inlet's bytes live in the ordinary inlet record, while the expression and the
// substitution are kept here. Setters change them under lock and pass them on to re, and
// array_regexp_bang runs re under the same lock. The string is held by pointer because the memory
// comes from object_alloc, which runs no constructor for the members.
struct t_array_regexp {
    object ob;
    regexp_calls *re;
    void *offsets_outlet;
    void *proxy1, *proxy2;
    long slot;
    std::string *expression;
    t_systhread_mutex lock;  // the expression and the substitution
    t_atomarray *substitution;  // null for none
    // Made and registered once per box, refilled by a matching bang and sent by the names below,
    // so they have to last as long as the box.
    t_atomarray *groups, *substrings, *offsets;
    symbol *groups_name, *substrings_name, *offsets_name;
    long placeholder;  // the attributes' field; they read the box
};

// A byte value: numbers clamped to 0 to 255 (floats toward zero), anything
// else 0.
unsigned char byte_of(const atom &a) {
    double v = 0;
    if (a.type == ATOM_LONG)
        v = static_cast<double>(a.value.w_long);
    else if (a.type == ATOM_FLOAT)
        v = a.value.w_float;
    // Written as a negated test because a comparison with not-a-number is false. With the test for
    // 255 it leaves only values the cast can hold: -5 gives 0, 3.9 gives 3 and 300 gives 255.
    if (!(v > 0)) return 0;  // negative and not-a-number
    return v >= 255 ? 255 : static_cast<unsigned char>(static_cast<int>(v));
}

// A group reference: "%N" or "%{N..." with N's decimal digits; -1 otherwise.
long group_reference(const atom &a) {
    // "%12" gives 12 and "%{3}" gives 3, while "%a" and a lone "%" give -1. Whatever follows the
    // digits is ignored.
    if (a.type != ATOM_SYM || !a.value.w_sym) return -1;
    const char *t = a.value.w_sym->name;
    if (t[0] != '%' || !t[1]) return -1;
    const char *d = t + 1;
    if (*d == '{') ++d;
    if (*d < '0' || *d > '9') return -1;
    long n = 0;
    // Digits stop counting once n is above 100000, which keeps a long run from overflowing:
    // "%1234567" ends as 123456.
    for (; *d >= '0' && *d <= '9'; ++d) n = n > 100000 ? n : n * 10 + (*d - '0');
    return n;
}

// The substitution as qorpcre's template bytes (the lock held): group
// references as %{N}, a percent sign byte doubled so that it stays one.
std::string template_bytes(t_atomarray *sub) {
    // The atoms 65, %1 and 37 become the text A%{1}%%. The braces keep a reference apart from a
    // digit byte that follows it: %1 and then 50, the character 2, would otherwise read as group
    // 12.
    std::string t;
    for (t_atom_long i = 0; i < sub->count; ++i) {
        const atom &a = sub->atoms[i];
        const long g = group_reference(a);
        if (g >= 0) {
            t += "%{" + std::to_string(g) + "}";
            continue;
        }
        const unsigned char b = byte_of(a);
        t += static_cast<char>(b);
        if (b == '%') t += '%';
    }
    return t;
}

// Call with the lock held. No substitution is passed as a null pointer, but an empty one as a real
// pointer with length 0, so that replacing matches with nothing stays distinct from not replacing
// at all. While the box is being built re is null and nothing is passed on.
void hand_over_substitution(t_array_regexp *x) {
    if (!x->re) return;
    if (!x->substitution) {
        x->re->set_substitution(nullptr, 0);
        return;
    }
    const std::string t = template_bytes(x->substitution);
    x->re->set_substitution(t.data(), static_cast<long>(t.size()));
}

// An empty text reaches re as null, not as an empty pattern. Before re exists only the string is
// stored, and array_regexp_new hands it over later.
void set_expression(t_array_regexp *x, long ac, atom *av) {
    char *t = stringobj_atoms_totext(list_count(ac, av), av);
    // What the expression's compilation reports is posted after the lock.
    qor::objects::held_regex_errors errors;
    systhread_mutex_lock(x->lock);
    *x->expression = t ? t : "";
    if (x->re) x->re->set(x->expression->empty() ? nullptr : x->expression->c_str());
    systhread_mutex_unlock(x->lock);
    sysmem_freeptr(t);
}

// empty: the input was the word emptyarray or an empty array.
void set_substitution(t_array_regexp *x, long ac, atom *av, bool empty) {
    ac = list_count(ac, av);
    t_atomarray *next = nullptr;
    const auto is_word = [&](const char *w) {
        return ac == 1 && av[0].type == ATOM_SYM && av[0].value.w_sym == gensym(w);
    };
    if (ac == 0) {
        if (empty) next = atomarray_new(0, nullptr);
    } else if (av[0].type == ATOM_OBJ && is_array(av[0].value.w_obj)) {
        long n = 0;
        atom *items = nullptr;
        if (atomarray_copyatoms(reinterpret_cast<t_atomarray *>(av[0].value.w_obj), &n, &items) == 0) {
            next = atomarray_new(n, items);
            sysmem_freeptr(items);
        } else {
            next = atomarray_new(0, nullptr);
        }
    } else if (is_word("emptyarray")) {
        next = atomarray_new(0, nullptr);
    } else if (!is_word("<none>")) {
        next = atomarray_new(ac, av);
    }
    // Object atoms are never dereferenced later: they stand for byte 0.
    for (t_atom_long i = 0; next && i < next->count; ++i)
        if (next->atoms[i].type == ATOM_OBJ) atom_setlong(&next->atoms[i], 0);
    // The new array is complete before the lock is taken, and the old one is freed after it is
    // released, so a match waits only for the exchange itself.
    systhread_mutex_lock(x->lock);
    t_atomarray *old = x->substitution;
    x->substitution = next;
    hand_over_substitution(x);
    systhread_mutex_unlock(x->lock);
    if (old) freeobject(&old->ob);
}

t_qor_err re_get(t_array_regexp *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    // set_expression may replace the text from another thread, so it is read into a symbol under
    // the lock.
    systhread_mutex_lock(x->lock);
    atom_setsym(*av, gensym(x->expression->c_str()));
    systhread_mutex_unlock(x->lock);
    return 0;
}

t_qor_err re_set(t_array_regexp *x, object *, long ac, atom *av) {
    set_expression(x, ac, av);
    return 0;
}

// Reports the substitution as the box applies it: a stored 1000, %{2} and foo read back as 255, %2
// and 0. The two special states come back as the words set_substitution accepts, so a value read
// here can be set again.
t_qor_err substitute_get(t_array_regexp *x, object *, long *ac, atom **av) {
    std::vector<atom> out;
    systhread_mutex_lock(x->lock);
    atom a;
    if (!x->substitution) {
        atom_setsym(&a, gensym("<none>"));
        out.push_back(a);
    } else if (x->substitution->count == 0) {
        atom_setsym(&a, gensym("emptyarray"));
        out.push_back(a);
    } else {
        for (t_atom_long i = 0; i < x->substitution->count; ++i) {
            const atom &e = x->substitution->atoms[i];
            const long g = group_reference(e);
            if (g >= 0)
                atom_setsym(&a, gensym(("%" + std::to_string(g)).c_str()));
            else
                atom_setlong(&a, byte_of(e));
            out.push_back(a);
        }
    }
    systhread_mutex_unlock(x->lock);
    char alloc = 0;
    // The atoms were gathered in a vector first, so the lock is already released when the caller's
    // memory is allocated.
    if (atom_alloc_array(static_cast<long>(out.size()), ac, av, &alloc) != 0) return -1;
    for (std::size_t i = 0; i < out.size() && static_cast<long>(i) < *ac; ++i) (*av)[i] = out[i];
    return 0;
}

t_qor_err substitute_set(t_array_regexp *x, object *, long ac, atom *av) {
    // With false for empty, setting the attribute to no atoms removes the substitution and does
    // not store an empty one.
    set_substitution(x, ac, av, false);
    return 0;
}

void *array_regexp_new(symbol *, long ac, atom *av) {
    auto *x = g_regexp ? static_cast<t_array_regexp *>(object_alloc(g_regexp)) : nullptr;
    if (!x) return nullptr;
    // Stays null until the arguments and attributes have been read. The setters called on the way
    // only store their values, and the block at the end gives re the final expression and
    // substitution together.
    x->re = nullptr;
    x->offsets_outlet = outlet_new(x, nullptr);
    x->proxy2 = proxy_new(x, 2, &x->slot);
    x->proxy1 = proxy_new(x, 1, &x->slot);
    setup_box(&x->ob, false);
    x->groups = registered_array(&x->groups_name);
    x->substrings = registered_array(&x->substrings_name);
    x->offsets = registered_array(&x->offsets_name);
    x->expression = new std::string;
    // Must exist, like the string above, before set_expression and set_substitution are called
    // below.
    systhread_mutex_new(&x->lock, 0);
    x->substitution = nullptr;
    ac = list_count(ac, av);
    const long plain = ac > 0 ? attr_args_offset(static_cast<short>(ac > 32767 ? 32767 : ac), av) : 0;
    // The first plain argument is the expression and the rest are the substitution: for a b c the
    // expression is a and the substitution is b c. Attributes are processed afterwards, so they
    // win over plain arguments.
    if (plain > 0) set_expression(x, 1, av);
    if (plain > 1) set_substitution(x, plain - 1, av + 1, false);
    attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    auto *re = new regexp_calls(true);
    systhread_mutex_lock(x->lock);
    x->re = re;
    if (!x->expression->empty()) re->set(x->expression->c_str());
    hand_over_substitution(x);
    systhread_mutex_unlock(x->lock);
    return x;
}

// The substitution is private to the box and is freed directly. The three result arrays are
// registered, so they go through arrayobj_release.
void array_regexp_free(t_array_regexp *x) {
    delete x->re;
    delete x->expression;
    if (x->substitution) freeobject(&x->substitution->ob);
    if (x->lock) systhread_mutex_free(x->lock);
    for (t_atomarray *a : {x->groups, x->substrings, x->offsets})
        if (a) arrayobj_release(a);
    for (void *p : {x->proxy1, x->proxy2})
        if (p) freeobject(static_cast<object *>(p));
}

// Inlets 1 and 2 only store their input; the left inlet stores the bytes and sets off the match
// through the default processor. The kind decides whether an input without atoms on inlet 2 means
// an empty substitution or none.
void array_regexp_atomproc(t_array_regexp *x, long ac, atom *av, long kind) {
    switch (proxy_getinlet(&x->ob)) {
        case 1: set_expression(x, ac, av); break;
        case 2: set_substitution(x, ac, av, kind == ARRAYOBJ_KIND_ANYTHING || kind == ARRAYOBJ_KIND_ARRAY); break;
        default: arrayobj_atomproc_default_impl(&x->ob, ac, av, kind, 1); break;
    }
}

// The byte array of a result atom, taken from it (the atom is left a
// number), or null.
object *take_array(atom &a) {
    if (a.type != ATOM_OBJ || !is_array(a.value.w_obj)) return nullptr;
    object *o = a.value.w_obj;
    // Ownership moves to the caller. Without this the array would still be in the results when
    // array_regexp_bang frees them.
    atom_setlong(&a, 0);
    return o;
}

// Works in two stages: match and fill the result arrays under the locks, then send with the locks
// released. The flags carry over what there is to send.
void array_regexp_bang(t_array_regexp *x) {
    // What the match reports is posted when the results have been sent,
    // with no lock held.
    qor::objects::held_regex_errors errors;
    bool matched = false, substituted = false, any_offsets = false, groups = false, substrings = false;
    {
        locked l(&x->ob);
        t_atomarray *in = l.in(0), *out0 = l.out(0), *out3 = l.out(3);
        if (!in || !out0 || !out3) return;
        std::string bytes(static_cast<std::size_t>(in->count), '\0');
        for (t_atom_long i = 0; i < in->count; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(byte_of(in->atoms[i]));
        t_atomarray *results = nullptr, *subst = nullptr, *offsets = nullptr;
        // Taken inside the box's locks. The setters hold this lock without asking for the box's,
        // and that order must stay, or two threads could wait for each other.
        systhread_mutex_lock(x->lock);
        // Without re, or with more bytes than a long can count, nothing is run and the input
        // counts as unmatched.
        if (x->re && bytes.size() <= static_cast<std::size_t>(LONG_MAX))
            x->re->execute_array(bytes.data(), static_cast<long>(bytes.size()), &results, &subst, &offsets);
        systhread_mutex_unlock(x->lock);
        matched = results && atomarray_getsize(results) > 0;
        if (!matched) {
            set_result(&x->ob, out3, in->atoms, in->count, "array.regexp");
        } else {
            std::vector<atom> group_arrays, whole;
            // Takes the arrays it keeps out of results through take_array, so it has to come
            // before results is freed below.
            sort_results(*x->re, results, take_array, group_arrays, whole);
            set_objects(&x->ob, x->groups, group_arrays);
            set_objects(&x->ob, x->substrings, whole);
            if (subst) {
                set_result(&x->ob, out0, subst->atoms, subst->count, "array.regexp");
                substituted = true;
            }
            if (offsets) {
                set_offset_pairs(x->offsets, offsets);
                any_offsets = true;
            }
            groups = atomarray_getsize(x->groups) > 0;
            substrings = atomarray_getsize(x->substrings) > 0;
        }
        for (t_atomarray *a : {results, subst, offsets})
            if (a) freeobject(&a->ob);
    }
    if (!matched) {
        send_array_outlet(&x->ob, 3);
        return;
    }
    // Sent from right to left: offsets, substrings, groups, then the substituted result, so the
    // leftmost outlet fires last.
    if (any_offsets) outlet_array(x->offsets_outlet, x->offsets_name);
    // Sends one of the box's own arrays through outlet i. The outlet's record has another array,
    // which send_array_outlet would be used for, so only the record's outlet is taken here.
    auto send = [&](long i, symbol *name) {
        auto *r = record_at<outlet_record<t_atomarray>>(&x->ob, vsyms().arrayobj_outlets, i);
        if (r && r->outlet) outlet_array(r->outlet, name);
    };
    if (substrings) send(2, x->substrings_name);
    if (groups) send(1, x->groups_name);
    if (substituted) send_array_outlet(&x->ob, 0);
}

void array_regexp_assist(t_array_regexp *, void *, long io, long index, char *s) {
    static const char *const ins[] = {"byte array in", "re (regular expression) in", "substitute in"};
    static const char *const outs[] = {"substituted result (array)", "capture groups (array)", "substrings (array)",
                                       "unmatched (array)", "substring offsets (array)"};
    if (io == assist_outlet)
        write_name(s, index >= 0 && index < 5 ? outs[index] : "");
    else
        write_name(s, index >= 0 && index < 3 ? ins[index] : "");
}

}  // namespace

namespace qor::objects::values {

void register_array_regexp() {
    // Declares one inlet and four outlets with records. The two further inlets are proxies and the
    // offsets outlet is separate, all made in array_regexp_new.
    qorclass *c = declare({"array.regexp", as_method(array_regexp_new), as_method(array_regexp_free),
                           sizeof(t_array_regexp), args::atoms, 1, 4, as_method(array_regexp_bang)});
    if (c) {
        class_addmethod(c, as_method(array_regexp_atomproc), "atomproc", ARG_DIRECT, 0);
        // Both attributes point at the same field because their getters and setters work on the
        // box and leave the field alone.
        const long field = static_cast<long>(offsetof(t_array_regexp, placeholder));
        class_addattr(c, attr_offset_new("re", gensym("symbol"), 0, as_method(re_get), as_method(re_set), field));
        class_addattr(c, attr_offset_new("substitute", gensym("atom"), 0, as_method(substitute_get),
                                         as_method(substitute_set), field));
    }
    finish(g_regexp, c, as_method(array_regexp_assist));
}

}  // namespace qor::objects::values
