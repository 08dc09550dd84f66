// One box class under two names that makes arrays of a given length:
// array.fill repeats or interpolates a pattern, array.random draws numbers
// from a range with a seeded generator, optionally without repeats (urn
// mode). The interpolation rule also stretches the inputs of array.expr.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "kernel/foundation/utilities.h"
#include "objects/values/array_family.h"

using qor::kernel::as_method;
using qor::objects::trunc_long;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// Fills the outlet array with a set number of atoms, taken either from a pattern in the left inlet
// or from a random generator whose range sits in that same inlet. Whether the seed is 0 decides
// between the two, so array.random must be seeded before its constructor returns. A bang locks the
// box, sizes the outlet value, fills it by one of the two routes and sends it once the lock has
// ended. The generator state lives in the box and moves on with each draw, so successive bangs
// continue one sequence. The interpolation function stands apart from the box and works on plain
// atoms.
bool is_number(const atom &a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; }
// Symbols and objects read as 0.0, so they count as zero in a blend or a range.
double number_of(const atom &a) {
    return a.type == ATOM_LONG ? static_cast<double>(a.value.w_long) : a.type == ATOM_FLOAT ? a.value.w_float : 0.0;
}

}  // namespace

namespace qor::objects::values::family {

// Element i lies at position i * (n - 1) / (length - 1) of the source, so the first and last
// results fall exactly on the first and last atoms. The position is kept as a quotient and a
// remainder in integers, which avoids rounding in the choice of neighbours.
atom interpolate_index(const atom *p, t_atom_long n, t_atom_long length, t_atom_long i, bool integer) {
    atom r;
    const auto converted = [&](const atom &a) {
        if (integer)
            atom_setlong(&r, atom_int_value(&a));
        else
            atom_setfloat(&r, number_of(a));
        return r;
    };
    // With no source the result is a zero of the requested type, and p is not read.
    if (n <= 0) {
        atom zero{};
        atom_setlong(&zero, 0);
        return converted(zero);
    }
    // A length of 1 would make the divisor below zero.
    if (length <= 1) return converted(p[0]);
    // (n - 1) * i fits 128 bits whatever the two.
    const __int128 t = static_cast<__int128>(n - 1) * i;
    // The quotient is the left neighbour and the remainder the distance past it. For n = 3, length
    // = 5, i = 1 the product is 2, giving q = 0 and rem = 2, so f is 0.5 and the result lies
    // midway between the first two atoms.
    const auto q = static_cast<t_atom_long>(t / (length - 1));
    const auto rem = static_cast<t_atom_long>(t % (length - 1));
    // An exact hit needs no blend and keeps large integers exact. The second test holds indices
    // past the end to the last atom.
    if (rem == 0 || q + 1 >= n) return converted(p[std::min(q, n - 1)]);
    const double f = static_cast<double>(rem) / static_cast<double>(length - 1);
    const double v = number_of(p[q]) * (1.0 - f) + number_of(p[q + 1]) * f;
    // The blend is done in double and cut toward zero at the end: 2.75 becomes 2.
    if (integer)
        atom_setlong(&r, trunc_long(v));
    else
        atom_setfloat(&r, v);
    return r;
}

}  // namespace qor::objects::values::family

namespace {

// The values are the menu indices of the mode attribute, so the order must match its list of
// names.
enum fill_mode : t_atom_long { m_repeat, m_repeat_last, m_repeat_zero, m_interpolate };

struct t_fill {
    object ob;
    t_atom_long length;
    t_atom_long mode;
    // Working state of the generator, written by seeding and by each draw.
    uint64_t state[4];
    t_atom_long seed;  // not 0: the box draws random numbers
    // Its type has to agree with the "char" that the attribute is registered with.
    char urn;
};
qorclass *g_fill = nullptr;

bool is_random(const t_fill *x) { return x->seed != 0; }

// Lengths come from messages: beyond the cap they are refused.
bool set_length(t_fill *x, t_atom_long n) {
    const char *what = is_random(x) ? "array.random" : "array.fill";
    // A refused length leaves the old one in place. Negative lengths are taken as 0 and accepted.
    if (!result_fits(&x->ob, n < 0 ? 0 : n, what)) return false;
    x->length = n < 0 ? 0 : n;
    return true;
}

void seed_with(t_fill *x, t_atom_long seed) {
    // Keeps the seed the generator reports, which need not be the one passed in. The constructor
    // counts on this when it passes 0 and needs a seed that is not 0.
    x->seed = static_cast<t_atom_long>(random_xoshiro256_seed(static_cast<unsigned long>(seed), x->state));
}

// --- Ranges ----------------------------------------------------------------------------------------------

atom long_atom(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

// The two atoms a range given as atoms is stored as.
void range_of(long ac, const atom *av, atom pair[2]) {
    if (ac >= 2) {
        pair[0] = av[0];
        pair[1] = av[1];
        return;
    }
    // One number is a bound opposite zero: 5 gives 0 to 5, and -3 gives -3 to 0. Zero, a symbol or
    // no atom at all gives 0 to 1. The given atom is kept as it is, so a float bound stays a
    // float.
    const double v = ac == 1 && is_number(av[0]) ? number_of(av[0]) : 0.0;
    if (v < 0) {
        pair[0] = av[0];
        pair[1] = long_atom(0);
    } else if (v > 0) {
        pair[0] = long_atom(0);
        pair[1] = av[0];
    } else {
        pair[0] = long_atom(0);
        pair[1] = long_atom(1);
    }
}

// Stores the range into the value (its writer excluded by the caller).
void store_range(t_atomarray *value, long ac, const atom *av) {
    atom pair[2];
    range_of(ac, av, pair);
    atomarray_setatoms_clone_nolock(value, 2, pair);
}

// The stored range read as lo below hi. Two equal bounds become a and a + 1,
// the stored second atom too; at the top of the integer range there is no
// a + 1, and the range stays the single value a.
void read_range(t_atomarray *value, atom &lo, atom &hi) {
    const long n = value ? static_cast<long>(value->count) : 0;
    // The range is an ordinary inlet array and may hold fewer than two atoms. The missing bound is
    // then worked out for this reading without being stored.
    if (n < 2) {
        atom pair[2];
        range_of(n, n == 1 ? value->atoms : nullptr, pair);
        lo = pair[0];
        hi = pair[1];
        return;
    }
    // Atoms after the second are ignored.
    const atom a = value->atoms[0], b = value->atoms[1];
    // Two integers compare as integers: beyond 2^53 doubles would call
    // neighbours equal.
    const int order = a.type == ATOM_LONG && b.type == ATOM_LONG
                          ? (a.value.w_long > b.value.w_long) - (a.value.w_long < b.value.w_long)
                          : (number_of(a) > number_of(b)) - (number_of(a) < number_of(b));
    // Reversed bounds are swapped for the caller alone: a stored 10 3 reads as 3 and 10 and stays
    // 10 3.
    lo = order > 0 ? b : a;
    hi = order > 0 ? a : b;
    if (order != 0) return;
    const t_atom_long base = atom_int_value(&a);
    // An object atom is not overwritten either, since that would drop the reference the array owns
    // on it.
    if (base == INT64_MAX || value->atoms[1].type == ATOM_OBJ) return;
    hi = long_atom(base + 1);
    // A stored 4 4 becomes 4 5. Because reading can write here, callers must hold the lock on the
    // value.
    value->atoms[1] = hi;
}

// --- Drawing -----------------------------------------------------------------------------------------------

void draw_floats(t_fill *x, atom *dst, t_atom_long n, double lo, double hi) {
    // Scales the generator's unit value to the range: with lo 2 and hi 6, a draw of 0.25 gives 3.
    for (t_atom_long i = 0; i < n; ++i)
        atom_setfloat(dst + i, lo + random_xoshiro256_nextdouble_unipolar(x->state) * (hi - lo));
}

// The values of an urn's cycle: open addressing over a table twice the size
// of the most values a cycle holds, so that each draw costs the same
// however long the cycle.
class urn_set {
public:
    // The capacity is a power of two so that the mask can replace a modulo. For 10 values it
    // doubles from 16 to 32, the first power of two not below 20.
    explicit urn_set(uint64_t most) {
        std::size_t capacity = 16;
        while (capacity < 2 * most) capacity *= 2;
        keys_.assign(capacity, 0);
        // Occupancy is tracked apart from the keys because 0 is itself a value that may be drawn.
        used_.assign(capacity, 0);
        mask_ = capacity - 1;
    }
    // False when the value is there already.
    bool insert(t_atom_long v) {
        std::size_t at = mix(static_cast<uint64_t>(v)) & mask_;
        // Steps to the next slot, wrapping at the end, until it meets the value or a free slot. It
        // terminates because the table is at most half full, which holds as long as no more than
        // the announced number of values goes in.
        while (used_[at]) {
            if (keys_[at] == v) return false;
            at = (at + 1) & mask_;
        }
        used_[at] = 1;
        keys_[at] = v;
        ++size_;
        return true;
    }
    uint64_t size() const { return size_; }
    void clear() {
        // Old keys may stay behind, since a slot counts only when marked used. The table keeps its
        // size for the next cycle.
        std::fill(used_.begin(), used_.end(), 0);
        size_ = 0;
    }

private:
    // Scatters neighbouring integers over the table; taken directly, a run of consecutive values
    // would fill adjacent slots and lengthen the probing.
    static std::size_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<std::size_t>(z ^ (z >> 31));
    }
    std::vector<t_atom_long> keys_;
    std::vector<unsigned char> used_;
    std::size_t mask_ = 0;
    uint64_t size_ = 0;
};

// Integers from lo to hi - 1: lo + (r mod span), computed without overflow
// over the whole 64-bit range; an empty span gives lo.
void draw_integers(t_fill *x, atom *dst, t_atom_long n, t_atom_long lo, t_atom_long hi) {
    // The unsigned difference holds even the full range: from the lowest to the highest 64-bit
    // integer it is 2^64 - 1, where signed subtraction would overflow.
    const uint64_t span = hi > lo ? static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) : 0;
    const auto draw = [&]() -> t_atom_long {
        const auto r = static_cast<uint64_t>(random_xoshiro256_nextint(x->state));
        // The sum wraps in unsigned arithmetic and lands back in range: lo = -3, hi = 2 gives span
        // 5, and r = 13 leaves 3, so the value is 0.
        return span == 0 ? lo : static_cast<t_atom_long>(static_cast<uint64_t>(lo) + r % span);
    };
    // A range with a single value can only repeat it, so the urn has nothing to do there.
    if (!x->urn || span == 0) {
        for (t_atom_long i = 0; i < n; ++i) atom_setlong(dst + i, draw());
        return;
    }
    // A draw already in the current cycle is drawn again; the cycle ends
    // when it holds every value of the range.
    urn_set cycle(std::min<uint64_t>(span, static_cast<uint64_t>(n)));
    for (t_atom_long i = 0; i < n; ++i) {
        t_atom_long v = draw();
        while (!cycle.insert(v)) v = draw();
        atom_setlong(dst + i, v);
        // With a span of 5 and 12 results, the set is cleared after the 5th and the 10th, and the
        // last two start a third cycle.
        if (cycle.size() >= span) cycle.clear();
    }
}

void fill_random(t_fill *x, t_atomarray *range, atom *dst, t_atom_long n) {
    const long stored = range ? static_cast<long>(std::min<t_atom_long>(range->count, 2)) : 0;
    bool floats = false;
    // One float bound is enough to make all results floats. This is checked before read_range,
    // which may replace the second stored atom with an integer.
    for (long i = 0; i < stored; ++i) floats = floats || range->atoms[i].type == ATOM_FLOAT;
    atom lo, hi;
    read_range(range, lo, hi);
    if (floats)
        draw_floats(x, dst, n, number_of(lo), number_of(hi));
    else
        draw_integers(x, dst, n, atom_int_value(&lo), atom_int_value(&hi));
}

// The pattern repeated, held or interpolated; false for a mode that makes
// nothing.
bool fill_pattern(t_fill *x, const t_atomarray *pattern, atom *dst, t_atom_long n) {
    const t_atom_long m = pattern ? pattern->count : 0;
    const atom *p = m > 0 ? pattern->atoms : nullptr;
    // A missing or empty pattern gives integer zeros whatever the mode.
    if (m == 0) {
        for (t_atom_long i = 0; i < n; ++i) atom_setlong(dst + i, 0);
        return true;
    }
    // The part copied unchanged; a pattern longer than the result is cut at n.
    const t_atom_long once = std::min(m, n);
    switch (x->mode) {
        case m_repeat:
            // A pattern of 3 atoms stretched to 7 takes the indices 0 1 2 0 1 2 0.
            for (t_atom_long i = 0; i < n; ++i) dst[i] = p[i % m];
            break;
        case m_repeat_last:
            copy_atoms(dst, p, once);
            for (t_atom_long i = once; i < n; ++i) dst[i] = p[m - 1];
            break;
        case m_repeat_zero:
            copy_atoms(dst, p, once);
            for (t_atom_long i = once; i < n; ++i) atom_setlong(dst + i, 0);
            break;
        case m_interpolate: {
            // A single float anywhere in the pattern makes the entire result float.
            const bool integer = std::none_of(p, p + m, [](const atom &a) { return a.type == ATOM_FLOAT; });
            for (t_atom_long i = 0; i < n; ++i) dst[i] = interpolate_index(p, m, n, i, integer);
            // Interpolated atoms are numbers, so there are no references to add.
            return true;
        }
        default:
            return false;
    }
    // The copies above do not touch reference counts, so each copied object atom gets its own
    // here.
    retain_objects(dst, n);
    return true;
}

void fill_bang(t_fill *x) {
    {
        // The block closes the lock before the send at the end.
        locked l(&x->ob);
        t_atomarray *in = l.in(0), *out = l.out(0);
        if (!out) return;
        const bool random = is_random(x);
        const char *what = random ? "array.random" : "array.fill";
        // Mirrors the cases in which fill_pattern writes atoms: an unknown mode produces none
        // unless the pattern is empty. The two must stay in step, or storage would be sized for
        // atoms that are never written, or the reverse.
        const bool makes = random || (x->mode >= m_repeat && x->mode <= m_interpolate) || !in || in->count == 0;
        bool ok = false;
        atom *dst = result_storage(&x->ob, out, makes ? x->length : 0, what, &ok);
        if (!ok) return;
        if (random)
            fill_random(x, in, dst, x->length);
        else if (x->length > 0)
            fill_pattern(x, in, dst, x->length);
    }
    // An empty result is sent as well; only a missing outlet value or refused storage ends the
    // bang silently.
    send_array_outlet(&x->ob, 0);
}

// Stores the new length without output; the next bang uses it.
void fill_in1(t_fill *x, t_atom_long n) { set_length(x, n); }

// --- Attributes -------------------------------------------------------------------------------------------

t_qor_err seed_set(t_fill *x, void *, long ac, atom *av) {
    // Goes through seed_with so that the generator state and the stored seed change together. No
    // argument counts as 0.
    seed_with(x, list_count(ac, av) > 0 ? atom_int_value(av) : 0);
    return 0;
}

t_qor_err range_get(t_fill *x, void *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(2, ac, av, &alloc) != 0) return -1;
    // Locked although this only reports the range, because read_range may rewrite equal bounds in
    // the stored value.
    locked l(&x->ob);
    atom lo, hi;
    read_range(l.in(0), lo, hi);
    (*av)[0] = lo;
    (*av)[1] = hi;
    *ac = 2;
    return 0;
}

t_qor_err range_set(t_fill *x, void *, long ac, atom *av) {
    ac = list_count(ac, av);
    // An empty list is an error and leaves the range alone; it does not fall back to 0 to 1.
    if (ac == 0) return -1;
    locked l(&x->ob);
    if (t_atomarray *in = l.in(0)) store_range(in, ac, av);
    return 0;
}

// --- The box -------------------------------------------------------------------------------------------------

void *fill_new(symbol *s, long ac, atom *av) {
    auto *x = g_fill ? static_cast<t_fill *>(object_alloc(g_fill)) : nullptr;
    if (!x) return nullptr;
    intin(&x->ob, 1);
    setup_box(&x->ob, false);
    const bool random = alias_index(s, {"array.random"}) == 0;
    static const char *const kFillOnly[] = {"mode"};
    static const char *const kRandomOnly[] = {"seed", "range", "urn"};
    // Both names share one class and so one set of attributes; those that mean nothing for the
    // chosen name are switched off and hidden on this box.
    const auto hide = [x](const char *a) {
        object_attr_setdisabled(&x->ob, gensym(a), 1);
        object_attr_setinvisible(&x->ob, gensym(a), 1);
    };
    if (random)
        std::for_each(std::begin(kFillOnly), std::end(kFillOnly), hide);
    else
        std::for_each(std::begin(kRandomOnly), std::end(kRandomOnly), hide);
    ac = list_count(ac, av);
    // Limits the count to what the short parameter of the attribute helpers can carry.
    const short shown = static_cast<short>(std::min<long>(ac, 32767));
    const long plain = ac > 0 ? attr_args_offset(shown, av) : 0;
    if (plain > 0) {
        const t_atom_long n = atom_int_value(av);
        // A length over the cap still gives a working box, one that makes empty arrays.
        if (!set_length(x, n)) x->length = 0;
        // The atoms after the length go into the left inlet's value. For array.random, 8 5 means
        // eight values from the range 0 to 5; for array.fill, 4 7 8 means four atoms from the
        // pattern 7 8, and a length alone stores a single 0 as pattern.
        if (t_atomarray *in = arrayobj_inlet_value(&x->ob, 0)) {
            atom zero = long_atom(0);
            if (random)
                store_range(in, plain - 1, av + 1);
            else if (plain > 1)
                atomarray_setatoms_clone(in, plain - 1, av + 1);
            else
                atomarray_setatoms(in, 1, &zero);
        }
    }
    // Comes after the plain arguments, so an attribute typed into the box wins over them.
    if (ac > plain) attr_args_process(x, shown, av);
    // Must follow the attributes so that a seed given there is kept. Without this step is_random
    // would be false and the box would act as array.fill.
    if (random && x->seed == 0) seed_with(x, 0);
    return x;
}

void fill_assist(t_fill *x, void *, long io, long i, char *s) {
    if (io != assist_inlet)
        write_name(s, "filled array");
    else if (i == 0)
        write_name(s, is_random(x) ? "range in (array)" : "array in");
    else
        write_name(s, "new array length");
}

// Chooses by the seed, since one class serves both names.
void fill_helpname(t_fill *x, char *s) { write_name(s, is_random(x) ? "array.random" : "array.fill"); }

}  // namespace

namespace qor::objects::values {

void register_array_fill() {
    qorclass *c = declare({"array.fill", as_method(fill_new), nullptr, sizeof(t_fill), args::atoms, 1, 1,
                           as_method(fill_bang)});
    if (c) class_addmethod(c, as_method(fill_in1), "in1", ARG_LONG, 0);
    add_attribute(c, "mode", "long", offsetof(t_fill, mode), "enumindex", "Fill Mode", "0");
    // These calls need a class, unlike add_attribute and finish, which accept null.
    if (c) {
        class_attr_addattr_parse(c, "mode", "enumvals", gensym("atom"), 0,
                                 "Repeat \"Repeat Last\" \"Repeat Zero\" \"Interpolate (Linear)\"");
        // Only setting needs a method, to reseed the generator; reading takes the field at the
        // offset.
        class_addattr(c, attr_offset_new("seed", gensym("long"), 0, nullptr, as_method(seed_set),
                                         offsetof(t_fill, seed)));
        class_attr_addattr_format(c, "seed", "label", gensym("symbol"), 0, "s", gensym("Random Seed"));
        // Has no field of its own: getter and setter work on the left inlet's value, so an array
        // arriving there changes the range too.
        class_addattr(c, attribute_new("range", gensym("atom"), 0, as_method(range_get), as_method(range_set)));
        class_attr_addattr_format(c, "range", "label", gensym("symbol"), 0, "s", gensym("Range of Generated Values"));
        class_attr_addattr_parse(c, "range", "default", gensym("atom"), 0, "0 1");
    }
    add_attribute(c, "urn", "char", offsetof(t_fill, urn), "onoff", "Urn Mode", "0");
    finish(g_fill, c, as_method(fill_assist), as_method(fill_helpname), {"array.random"});
}

}  // namespace qor::objects::values
