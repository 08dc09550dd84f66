// random: pseudo-random integers in [low, high) or floats between low and
// high on each bang, from the object's own xoshiro256+ generator (or the
// process-wide legacy one), repeatable by seed and by cycle length.
#include <cstddef>
#include <cstdint>

#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"

using namespace qor::objects;

namespace {

// Stays null if class_new fails in random_initclass, which then returns before the class is
// registered.
qorclass *g_random = nullptr;

struct t_random {
    object ob;
    void *out;
    uint64_t state[4];
    char classic;
    char floatoutput;
    atom range[2];  // low, high
    void *proxy;
    long inlet;
    // The seed last used, not the one asked for: after a request for 0 it holds the value the
    // seeding call returned, so a reseed repeats the same sequence.
    t_atom_long seed;
    // 0 means no cycle; random_cycle_set turns any negative length into 0.
    t_atom_long cycle;
    // Values generated since the last restart, counted only while a cycle is set.
    t_atom_long count;
};

// Seeds the object's generator (0: from the clock) and the legacy one with
// the low 32 bits, and keeps the seed used.
void random_doseed(t_random *x, t_atom_long seed) {
    const unsigned long used = random_xoshiro256_seed(static_cast<unsigned long>(seed), x->state);
    x->seed = static_cast<t_atom_long>(used);
    // This generator's state is shared by the process, so seeding one object also restarts the
    // sequence for the others in classic mode.
    rand_setseed(static_cast<int>(static_cast<uint32_t>(used)));
}

void random_reseed(t_random *x) { random_doseed(x, x->seed); }

// The next value as a number, counting it towards the cycle.
void random_generate(t_random *x) {
    if (x->floatoutput) {
        const double u = random_xoshiro256_nextdouble_unipolar(x->state);
        const double lo = atom_getfloat(&x->range[0]), hi = atom_getfloat(&x->range[1]);
        // The value is drawn before the reseed, so it still belongs to the ending cycle. With
        // cycle 3, the third value brings count to 3 and reseeds, and the fourth repeats the
        // first. The test is >= because a shortened cycle can leave count above the new length.
        if (x->cycle && ++x->count >= x->cycle) {
            random_reseed(x);
            x->count = 0;
        }
        // Sent last, after state and count are settled, since whatever the outlet reaches may bang
        // this object again. With range 2.0 to 6.0 and u = 0.25 the output is 3.0.
        outlet_float(x->out, lo + (hi - lo) * u);
        return;
    }
    // Wide arithmetic keeps extreme bounds defined; the result saturates.
    const __int128 lo = atom_int_value(&x->range[0]), hi = atom_int_value(&x->range[1]);
    __int128 d = hi - lo;
    // Equal bounds would divide by zero below; a width of 1 makes the remainder 0, so the output
    // is low itself.
    if (d == 0) d = 1;
    const __int128 r = x->classic ? rerand() : random_xoshiro256_nextint(x->state);
    if (x->cycle && ++x->count >= x->cycle) {
        random_reseed(x);
        x->count = 0;
    }
    // With low 10, high 13 and r = 7, d is 3, the remainder is 1 and the output is 11.
    __int128 v = lo + r % d;
    if (v > INT64_MAX) v = INT64_MAX;
    if (v < INT64_MIN) v = INT64_MIN;
    outlet_int(x->out, static_cast<t_atom_long>(v));
}

void random_bang(t_random *x) {
    if (proxy_getinlet(&x->ob) == 0) random_generate(x);
}

// Only the right inlet sets the range. The new range is 0 to n, and n below 2 becomes 1, so 0, 1
// and negative numbers all give a constant 0 in integer mode.
void random_int(t_random *x, t_atom_long n) {
    if (proxy_getinlet(&x->ob) != 1) return;
    atom_setlong(&x->range[0], 0);
    atom_setlong(&x->range[1], n < 2 ? 1 : n);
    // The bounds were written straight to the field, not through random_range_set, so the
    // attribute has to be touched separately.
    object_attr_touch(x, S("range"));
}

// Stores float bounds but leaves floatoutput as it is; bounds switch the output type only in
// random_new.
void random_float(t_random *x, double f) {
    if (proxy_getinlet(&x->ob) != 1) return;
    atom_setfloat(&x->range[0], 0.0);
    atom_setfloat(&x->range[1], f <= 0 ? 1.0 : f);
    object_attr_touch(x, S("range"));
}

void random_list(t_random *x, symbol *, long argc, atom *argv) {
    if (proxy_getinlet(&x->ob) != 1 || argc < 2) return;
    // Going through the attribute lets random_range_set sort the bounds and clean up their types.
    object_attr_setvalueof(x, S("range"), argc, argv);
}

void random_reset(t_random *x, t_atom_long n) {
    // Without a cycle this rejects each n, 0 included, because cycle is then 0.
    if (n < 0 || n >= x->cycle) return;
    x->count = n;
    random_reseed(x);
    // Draws and discards n values from the generator random_generate would use, one per value.
    // With cycle 5 and n = 3, the next bang gives the fourth value of the cycle, and the one after
    // it the fifth and last.
    for (t_atom_long i = 0; i < n; ++i) {
        if (x->floatoutput)
            random_xoshiro256_nextdouble_unipolar(x->state);
        else if (x->classic)
            rerand();
        else
            random_xoshiro256_nextint(x->state);
    }
}

void random_assist(t_random *, void *, long m, long a, char *s) {
    if (m == assist_outlet)
        assist_text(s, " Random Number Output");
    else
        assist_text(s, a == 0 ? " Causes Random Number Output" : " Set the Random Number Range");
}

// A bound as stored: a number keeps its type, anything else is the integer 0.
atom range_bound(const atom &a) {
    atom out;
    if (a.type == ATOM_FLOAT)
        atom_setfloat(&out, a.value.w_float);
    else
        atom_setlong(&out, a.type == ATOM_LONG ? a.value.w_long : 0);
    return out;
}

// Stores the bounds in ascending order, each with its own type: 9 3 becomes 3 9. Fewer than two
// atoms leave the range unchanged.
t_qor_err random_range_set(t_random *x, object *, long ac, atom *av) {
    if (ac < 2 || !av) return -1;
    const atom a = range_bound(av[0]), b = range_bound(av[1]);
    const bool swap = atom_getfloat(&b) < atom_getfloat(&a);
    x->range[0] = swap ? b : a;
    x->range[1] = swap ? a : b;
    return 0;
}

t_qor_err random_range_get(t_random *x, object *, long *ac, atom **av) {
    char alloc;
    if (atom_alloc_array(2, ac, av, &alloc) != 0) return -1;
    *ac = 2;
    // Reports the bounds in the type the object outputs, whatever type is stored.
    if (x->floatoutput) {
        atom_setfloat(*av, atom_getfloat(&x->range[0]));
        atom_setfloat(*av + 1, atom_getfloat(&x->range[1]));
        return 0;
    }
    const t_atom_long lo = atom_int_value(&x->range[0]);
    t_atom_long hi = atom_int_value(&x->range[1]);
    // Matches the width of 1 that random_generate uses for equal bounds: 4 4 is reported as 4 5.
    // The test against INT64_MAX keeps the addition from overflowing.
    if (hi == lo && lo < INT64_MAX) hi = lo + 1;
    atom_setlong(*av, lo);
    atom_setlong(*av + 1, hi);
    return 0;
}

t_qor_err random_seed_set(t_random *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    random_doseed(x, atom_int_value(av));
    return 0;
}

// Turning the cycle off leaves the generator where it is.
t_qor_err random_cycle_set(t_random *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    const t_atom_long n = atom_int_value(av);
    if (n <= 0) {
        x->cycle = 0;
        x->count = 0;
        return 0;
    }
    // With count 7, a new length of 8 restarts the sequence at once. A length of 4 keeps the
    // count, so the next value makes it 8, which passes 4 and triggers the restart in
    // random_generate.
    if (x->cycle == 0 || n >= x->count) {
        random_reseed(x);
        x->count = 0;
    }
    x->cycle = n;
    return 0;
}

// Scans the whole argument list; symbols are unique per text, so comparing pointers is enough.
bool names_seed_attribute(long argc, const atom *argv) {
    for (long i = 0; i < argc; ++i)
        if (argv[i].type == ATOM_SYM && argv[i].value.w_sym == S("@seed")) return true;
    return false;
}

void *random_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_random *>(object_alloc(g_random));
    if (!x) return nullptr;
    // Must come before the attribute arguments are processed, because the cycle setter reads
    // cycle, count and seed.
    x->seed = x->cycle = x->count = 0;
    x->classic = 0;
    x->floatoutput = 0;
    x->proxy = proxy_new(x, 1, &x->inlet);
    x->out = outlet_new(x, nullptr);
    // The number of arguments before the first attribute: "10 42 @cycle 8" gives 2, so high is 10
    // and seed is 42.
    const long plain = argv ? attr_args_offset(static_cast<short>(argc), argv) : 0;
    atom_setlong(&x->range[0], 0);
    atom_setlong(&x->range[1], 1);
    t_atom_long seed = 0;
    if (plain > 0) {
        x->range[1] = range_bound(argv[0]);
        // A zero bound becomes 1 of the same type, because the type decides the output mode below.
        // A symbol argument arrives here as integer 0 and so becomes 1.
        if (x->range[1].type == ATOM_FLOAT && x->range[1].value.w_float == 0)
            atom_setfloat(&x->range[1], 1.0);
        else if (x->range[1].type == ATOM_LONG && x->range[1].value.w_long == 0)
            atom_setlong(&x->range[1], 1);
        if (plain > 1) seed = atom_int_value(&argv[1]);
    }
    if (argv) attr_args_process(x, static_cast<short>(argc), argv);
    // Checked after the attributes, so a float given in a range attribute counts too, and it
    // overrides a floatoutput attribute of 0.
    if (x->range[0].type == ATOM_FLOAT || x->range[1].type == ATOM_FLOAT) x->floatoutput = 1;
    // The creation seed rules unless a seed attribute was given (a cycle
    // argument seeds as well, but does not choose the seed).
    if (!argv || !names_seed_attribute(argc, argv)) random_doseed(x, seed);
    return x;
}

void random_free(t_random *x) {
    if (x->proxy) proxy_delete(x->proxy);
}

void add_label(qorclass *c, const char *attr, const char *label) {
    atom a;
    atom_setsym(&a, S(label));
    class_attr_addattr_atoms(c, attr, "label", S("symbol"), 0, 1, &a);
}

void add_onoff(qorclass *c, const char *attr) {
    atom a;
    atom_setsym(&a, S("onoff"));
    class_attr_addattr_atoms(c, attr, "style", S("symbol"), 0, 1, &a);
}

}  // namespace

extern "C" void random_initclass(void) {
    qorclass *c = class_new("random", as_method(random_new), as_method(random_free), sizeof(t_random), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(random_bang), "bang", 0);
    class_addmethod(c, as_method(random_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(random_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(random_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(random_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(random_reset), "reset", ARG_DEFLONG, 0);

    // Without accessors the value is kept in the field at this offset, so the declared type must
    // match the field's type.
    class_addattr(c, attr_offset_new("classic", S("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_random, classic))));
    add_label(c, "classic", "Use Bad Old Random Number Generator");
    add_onoff(c, "classic");
    class_attr_addattr_parse(c, "classic", "default", S("long"), 0, "0");

    class_addattr(c, attr_offset_new("floatoutput", S("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_random, floatoutput))));
    add_label(c, "floatoutput", "Generate Floating-Point Values");
    add_onoff(c, "floatoutput");
    class_attr_addattr_parse(c, "floatoutput", "default", S("long"), 0, "0");

    class_addattr(c, attr_offset_array_new("range", S("atom"), 2, 0, as_method(random_range_get),
                                           as_method(random_range_set), 0,
                                           static_cast<long>(offsetof(t_random, range))));
    add_label(c, "range", "Range of Generated Values");
    // Keep in step with the starting range set in random_new.
    class_attr_addattr_parse(c, "range", "default", S("atom"), 0, "0 1");

    // A setter is needed because a new seed must also restart the generators.
    class_addattr(c, attr_offset_new("seed", S("atom_long"), 0, nullptr, as_method(random_seed_set),
                                     static_cast<long>(offsetof(t_random, seed))));
    add_label(c, "seed", "Random Seed");
    class_attr_addattr_parse(c, "seed", "default", S("long"), 0, "0");

    class_addattr(c, attr_offset_new("cycle", S("atom_long"), 0, nullptr, as_method(random_cycle_set),
                                     static_cast<long>(offsetof(t_random, cycle))));
    add_label(c, "cycle", "Reset Cycle Length");
    class_attr_addattr_parse(c, "cycle", "default", S("long"), 0, "0");

    register_box_class(g_random, c);
}
