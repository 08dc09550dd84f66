// Atoms: conversions, argument readers, array forms, copying and allocation,
// comparison, class tests, format letters and placeholder replacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "atom_builders.h"
#include "probe_objects.h"

namespace {

using qor::test::L;
using qor::test::F;
using qor::test::S;
using qor::test::O;
using qor::test::T;
using qor::test::DS;
using qor::test::bad_object_post;
using qor::test::posts_of;

// A fake object pointer, for calls that never look into the object.
object *fake(uintptr_t n) { return reinterpret_cast<object *>(n); }

// An object record without the object magic, for calls that do look.
object g_unmagic{};

// Two atoms count as the same in these tests when their texts match. Objects are printed as
// addresses and never followed, so made-up pointers can be printed as well.
std::string repr(const atom &a) {
    char buf[64];
    switch (a.type) {
        case ATOM_LONG: return "L" + std::to_string(a.value.w_long);
        // 17 significant digits tell any two different doubles apart, so 0.1 and the widened 0.1f
        // give different texts.
        case ATOM_FLOAT: std::snprintf(buf, sizeof buf, "F%.17g", a.value.w_float); return buf;
        case ATOM_SYM: return a.value.w_sym ? std::string("S:") + a.value.w_sym->name : "S:(null)";
        case ATOM_OBJ:
            // The # flag adds 0x to nonzero numbers only, so a null object reads as O:0 and not as
            // O:0x0.
            std::snprintf(buf, sizeof buf, "O:%#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a.value.w_obj)));
            return buf;
        default: return "T" + std::to_string(a.type) + ":" + std::to_string(a.value.w_long);
    }
}

std::vector<std::string> repr(long ac, const atom *av) {
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i) out.push_back(repr(av[i]));
    return out;
}

// The single-precision value nearest 0.1, widened to double: about 0.10000000149. It differs from
// the double 0.1 and is what a symbol spelling 0.1 converts to.
const double kFloatPointOne = static_cast<double>(0.1f);

// ---------------------------------------------------------------------------

TEST(AtomSetters, StoreTagAndValueAndRefuseNullAtoms) {
    atom a{};
    // A value beyond 32 bits, so a setter that narrowed it would be noticed.
    EXPECT_EQ(atom_setlong(&a, -(1L << 40)), 0);
    EXPECT_EQ(repr(a), "L-1099511627776");
    EXPECT_EQ(atom_setfloat(&a, 2.5), 0);
    EXPECT_EQ(repr(a), "F2.5");
    EXPECT_EQ(atom_setsym(&a, gensym("foo")), 0);
    EXPECT_EQ(repr(a), "S:foo");
    // A null symbol is stored as it is. The getters replace it with the empty symbol later, so
    // code that reads the field directly has to expect null.
    EXPECT_EQ(atom_setsym(&a, nullptr), 0);
    EXPECT_EQ(a.type, ATOM_SYM);
    EXPECT_EQ(a.value.w_sym, nullptr);

    EXPECT_EQ(atom_setlong(nullptr, 1), -2);
    EXPECT_EQ(atom_setfloat(nullptr, 1), -2);
    EXPECT_EQ(atom_setsym(nullptr, gensym("x")), -2);
}

TEST(AtomGetters, ConversionTable) {
    symbol *empty = gensym("");
    object *o = &g_unmagic;
    // Floats lose their fraction toward zero, so -2.7 gives -2. Text is read as far as it makes a
    // number, so 12abc gives 12 without a warning. The integer reading of 0x10 stops at the x and
    // gives 0, while the float reading understands hexadecimal and gives 16. Types other than
    // numbers, symbols and objects give zero values whatever they hold.
    struct Case {
        const char *name;
        atom a;
        t_atom_long as_long;
        double as_float;
        symbol *as_sym;
        object *as_obj;
    } cases[] = {
        {"integer", L(-7), -7, -7.0, empty, nullptr},
        {"float", F(-2.7), -2, -2.7, empty, nullptr},
        {"positive float", F(2.99), 2, 2.99, empty, nullptr},
        {"symbol 3.7", S("3.7"), 3, static_cast<double>(3.7f), gensym("3.7"), nullptr},
        {"symbol 12abc", S("12abc"), 12, 12.0, gensym("12abc"), nullptr},
        {"symbol with blanks and sign", S("  -42"), -42, -42.0, gensym("  -42"), nullptr},
        {"symbol 0.1", S("0.1"), 0, kFloatPointOne, gensym("0.1"), nullptr},
        {"hex text", S("0x10"), 0, 16.0, gensym("0x10"), nullptr},
        {"object", O(o), 0, 0.0, empty, o},
        {"null object", O(nullptr), 0, 0.0, empty, nullptr},
        {"semicolon", T(ATOM_SEMI), 0, 0.0, empty, nullptr},
        {"dollar", T(ATOM_DOLLAR, 3), 0, 0.0, empty, nullptr},
        {"argument type code", T(ARG_DEFLONG, 9), 0, 0.0, empty, nullptr},
        {"none", T(ATOM_NONE, 9), 0, 0.0, empty, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Kept to show that reading an atom in another type leaves the atom itself as it was.
        atom before = c.a;
        std::string posted = posts_of([&] {
            EXPECT_EQ(atom_getlong(&c.a), c.as_long);
            EXPECT_EQ(atom_getfloat(&c.a), c.as_float);
            EXPECT_EQ(atom_getsym(&c.a), c.as_sym);
            EXPECT_EQ(atom_getobj(&c.a), c.as_obj);
            EXPECT_EQ(atom_gettype(&c.a), c.a.type);
        });
        // None of these rows may warn, not even the zero results for objects and separators. The
        // bad number warning is kept for symbols without any number at the front.
        EXPECT_EQ(posted, "");
        EXPECT_EQ(repr(c.a), repr(before));
    }
}

// The symbol getter gives the empty symbol and not null, so callers can use the name without a
// check.
TEST(AtomGetters, NullAtomGivesZeroNullOrTheEmptySymbol) {
    EXPECT_EQ(atom_gettype(nullptr), 0);
    EXPECT_EQ(atom_getlong(nullptr), 0);
    EXPECT_EQ(atom_getfloat(nullptr), 0.0);
    EXPECT_EQ(atom_getsym(nullptr), gensym(""));
    EXPECT_EQ(atom_getobj(nullptr), nullptr);
    EXPECT_EQ(atom_getcharfix(nullptr), 0);
}

TEST(AtomGetters, TypeIsSignExtended) {
    // The type field is narrower than the long that is returned; a negative code must stay
    // negative instead of turning into a large positive number.
    atom a = T(-3);
    EXPECT_EQ(atom_gettype(&a), -3);
}

TEST(AtomGetters, SymbolReadAsFloatIsTheSinglePrecisionValueWidened) {
    atom a = S("0.1");
    const double v = atom_getfloat(&a);
    // Symbols go through single precision on their way to a double, so the result equals the
    // widened 0.1f and not 0.1. Code comparing it with a double literal has to allow for that.
    EXPECT_EQ(v, kFloatPointOne);
    EXPECT_NE(v, 0.1);
    EXPECT_NEAR(v, 0.100000001490116, 1e-15);
}

TEST(AtomGetters, SymbolThatIsNoNumberGivesZeroAndWarns) {
    struct Case {
        // A lone sign and a text of blanks count as no number, just like letters and the empty
        // text.
        const char *text;
    } cases[] = {{"abc"}, {""}, {"-"}, {"  "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        atom a = S(c.text);
        const std::string expected = std::string("warning: ") + c.text + ": bad number\n";
        // Each read posts its own warning with the text as written, so reading the same atom twice
        // warns twice.
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(atom_getlong(&a), 0); }), expected);
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(atom_getfloat(&a), 0.0); }), expected);
    }
}

TEST(AtomGetters, SymbolAtomHoldingNoSymbolReadsAsTheEmptySymbol) {
    atom a{};
    // Reading this atom as a number treats the missing symbol as empty text, hence the warning
    // with nothing between its two colons.
    atom_setsym(&a, nullptr);
    EXPECT_EQ(atom_getsym(&a), gensym(""));
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atom_getlong(&a), 0); }), "warning: : bad number\n");
}

TEST(AtomGetters, ObjectWithoutTheMagicGivesTheEmptySymbolSilently) {
    object bad{};
    // The magic marks a live object. Without it the getter must not ask the object for its class,
    // and it says nothing, unlike some of the class tests further down.
    bad.magic = 0;
    atom a = O(&bad);
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atom_getsym(&a), gensym("")); }), "");
}

TEST(AtomGetters, FloatsOutsideTheIntegerRangeConvertWithoutFault) {
    // The processor's answer for values no integer holds; what matters is
    // that the conversion is defined and the program goes on.
    for (double v : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        atom a = F(v);
        // All four inputs give the lowest integer, including the large positive value and
        // infinity, so the sign of the float does not show in the result.
        EXPECT_EQ(atom_getlong(&a), std::numeric_limits<t_atom_long>::min()) << v;
        EXPECT_EQ(atom_toint(&a), std::numeric_limits<t_atom_long>::min()) << v;
    }
}

TEST(AtomGetters, CharFixScalesClampsAndTruncates) {
    // Floats are scaled by 255, limited to the range 0 to 255 and cut: 0.5 gives 127.5 and so 127,
    // while 1.5 gives 382.5 and so 255. Integers are limited but not scaled, so 100 stays 100.
    // Other types give 0, even a symbol that spells a number.
    struct Case {
        atom a;
        long expected;
    } cases[] = {
        {F(0.5), 127},  {F(1.5), 255},    {F(1.0), 255},     {F(0.0), 0},   {F(-0.5), 0},
        {F(1e300), 255}, {F(-1e300), 0}, {F(std::nan("")), 0}, {L(-3), 0}, {L(100), 100},
        {L(300), 255},  {S("200"), 0},   {O(fake(8)), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(atom_getcharfix(&c.a), c.expected) << repr(c.a);
}

TEST(AtomGetters, ToIntAndToFloatReadNumbersOnly) {
    // Unlike atom_getlong and atom_getfloat, these two do not parse symbols: the text 12 gives 0,
    // and nothing is posted.
    struct Case {
        atom a;
        long as_int;
        double as_float;
    } cases[] = {
        {L(5), 5, 5.0}, {F(-2.7), -2, -2.7}, {S("12"), 0, 0.0}, {O(fake(8)), 0, 0.0}, {T(ATOM_SEMI), 0, 0.0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(posts_of([&] {
                      EXPECT_EQ(atom_toint(&c.a), c.as_int) << repr(c.a);
                      EXPECT_EQ(atom_tofloat(&c.a), c.as_float) << repr(c.a);
                  }),
                  "");
    }
}

// ---------------------------------------------------------------------------

TEST(AtomArgumentReaders, AbsentArgumentsLeaveTheVariableAlone) {
    atom av[2] = {L(1), L(2)};
    // The rows cover an index equal to the count, one beyond it, a negative one, an empty list,
    // and a null list whose count claims two atoms. All of them mean that the argument is absent.
    struct Case {
        long index, ac;
        atom *list;
    } cases[] = {{2, 2, av}, {5, 2, av}, {-1, 2, av}, {0, 0, av}, {0, 2, nullptr}};
    for (const auto &c : cases) {
        // The variables start with values that no conversion here would give, so callers can rely
        // on setting a default first and reading the argument over it.
        t_atom_long l = 99;
        float f = 99;
        double d = 99;
        symbol *s = gensym("keep");
        EXPECT_EQ(atom_arg_getlong(&l, c.index, c.ac, c.list), -1);
        EXPECT_EQ(atom_arg_getfloat(&f, c.index, c.ac, c.list), -1);
        EXPECT_EQ(atom_arg_getdouble(&d, c.index, c.ac, c.list), -1);
        EXPECT_EQ(atom_arg_getsym(&s, c.index, c.ac, c.list), -1);
        EXPECT_EQ(l, 99);
        EXPECT_EQ(f, 99.0f);
        EXPECT_EQ(d, 99.0);
        EXPECT_EQ(s, gensym("keep"));
    }
    // Here the argument exists but there is nowhere to put it, which also gives -1.
    EXPECT_EQ(atom_arg_getlong(nullptr, 0, 2, av), -1);
}

TEST(AtomArgumentReaders, PresentArgumentsAreConverted) {
    atom av[4] = {F(2.7), S("x"), S("0.1"), T(ATOM_SEMI)};
    t_atom_long l = 99;
    EXPECT_EQ(atom_arg_getlong(&l, 0, 4, av), 0);
    EXPECT_EQ(l, 2);

    l = 99;
    // A present argument that is no number still counts as read: the call returns 0, posts the
    // warning and replaces the default with 0.
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atom_arg_getlong(&l, 1, 4, av), 0); }), "warning: x: bad number\n");
    EXPECT_EQ(l, 0);

    float f = 0;
    double d = 0;
    // Both readers use the same conversion of the text. The float gets 0.1f exactly, and the
    // double gets the same value widened.
    EXPECT_EQ(atom_arg_getfloat(&f, 2, 4, av), 0);
    EXPECT_EQ(atom_arg_getdouble(&d, 2, 4, av), 0);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, kFloatPointOne);

    // Present but of no use: stored as zero, not left alone.
    symbol *s = gensym("keep");
    d = 99;
    EXPECT_EQ(atom_arg_getsym(&s, 3, 4, av), 0);
    EXPECT_EQ(atom_arg_getdouble(&d, 3, 4, av), 0);
    EXPECT_EQ(s, gensym(""));
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(atom_arg_getsym(&s, 1, 4, av), 0);
    EXPECT_EQ(s, gensym("x"));
}

// ---------------------------------------------------------------------------

TEST(AtomArrays, CountsDecideTheResult) {
    // The result is -1 when the source has more elements than the target can hold. With 2 atoms
    // and 3 values, setting fails and getting succeeds; with 3 and 2 it is the other way round.
    // The smaller of the two counts is copied in either case, so a failure still leaves a partial
    // result.
    struct Case {
        long ac, count;
        long set_result, get_result, touched;
    } cases[] = {
        {2, 3, -1, 0, 2}, {3, 2, 0, -1, 2}, {3, 3, 0, 0, 3}, {0, 3, -1, 0, 0}, {3, 0, 0, -1, 0}, {5, 5, 0, 0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "ac " << c.ac << " count " << c.count);
        t_atom_long values[5] = {10, 11, 12, 13, 14};
        atom av[5];
        // Filled with a marker beforehand, so a write beyond the copied part shows up.
        for (auto &a : av) a = S("untouched");
        EXPECT_EQ(atom_setlong_array(c.ac, av, c.count, values), c.set_result);
        for (long i = 0; i < 5; ++i) EXPECT_EQ(repr(av[i]), i < c.touched ? "L" + std::to_string(10 + i) : "S:untouched");

        atom src[5] = {L(20), L(21), L(22), L(23), L(24)};
        // One slot more than the largest count, so that even the row with 5 and 5 has an element
        // that must stay at -1.
        t_atom_long out[6] = {-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(atom_getlong_array(c.ac, src, c.count, out), c.get_result);
        for (long i = 0; i < 6; ++i) EXPECT_EQ(out[i], i < c.touched ? 20 + i : -1);
    }
    t_atom_long v = 1;
    atom a{};
    // Missing atoms are an error, while missing values are accepted and leave the atoms as they
    // were.
    EXPECT_EQ(atom_setlong_array(1, nullptr, 3, &v), -1);
    EXPECT_EQ(atom_setlong_array(1, &a, 1, nullptr), 0);
    EXPECT_EQ(a.type, ATOM_NONE);
}

TEST(AtomArrays, EachElementTypeConvertsBothWays) {
    // Made-up addresses will do here, because storing and printing object atoms never looks into
    // the objects.
    object *o1 = fake(0x10), *o2 = fake(0x20);
    atom av[3];

    // Values above 127 show that the characters are taken as unsigned; read as signed, 200 would
    // become -56.
    const unsigned char chars[3] = {0, 200, 255};
    atom_setchar_array(3, av, 3, chars);
    EXPECT_EQ(repr(3, av), (std::vector<std::string>{"L0", "L200", "L255"}));
    const float floats[3] = {0.1f, -1.5f, 3};
    atom_setfloat_array(3, av, 3, floats);
    EXPECT_EQ(repr(3, av), (std::vector<std::string>{repr(F(0.1f)), "F-1.5", "F3"}));
    const double doubles[3] = {0.1, -1.5, 3};
    atom_setdouble_array(3, av, 3, doubles);
    // The doubles keep their full precision, while the same 0.1 from the float array above arrives
    // as its widened single-precision value.
    EXPECT_EQ(repr(3, av), (std::vector<std::string>{"F0.10000000000000001", "F-1.5", "F3"}));
    symbol *const syms[3] = {gensym("a"), gensym("b"), gensym("c")};
    atom_setsym_array(3, av, 3, syms);
    EXPECT_EQ(repr(3, av), (std::vector<std::string>{"S:a", "S:b", "S:c"}));
    object *const objs[3] = {o1, nullptr, o2};
    atom_setobj_array(3, av, 3, objs);
    EXPECT_EQ(repr(3, av), (std::vector<std::string>{"O:0x10", "O:0", "O:0x20"}));
    const atom atoms[3] = {L(1), S("x"), F(0.5)};
    atom_setatom_array(3, av, 3, atoms);
    EXPECT_EQ(repr(3, av), (std::vector<std::string>{"L1", "S:x", "F0.5"}));

    // The object has to be a real record without the magic and not a made-up address, because the
    // symbol getter reads its magic.
    const atom src[4] = {L(300), F(-2.7), S("0.1"), O(&g_unmagic)};
    unsigned char c[4];
    t_atom_long l[4];
    float f[4];
    double d[4];
    symbol *s[4];
    object *ob[4];
    atom at[4];
    EXPECT_EQ(posts_of([&] {
                  atom_getchar_array(4, src, 4, c);
                  atom_getlong_array(4, src, 4, l);
                  atom_getfloat_array(4, src, 4, f);
                  atom_getdouble_array(4, src, 4, d);
                  atom_getsym_array(4, src, 4, s);
                  atom_getobj_array(4, src, 4, ob);
                  atom_getatom_array(4, src, 4, at);
              }),
              "");
    // The character form keeps the low eight bits and does not limit the value as atom_getcharfix
    // does: 300 - 256 = 44, and -2.7 is cut to -2, which is stored as 254.
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{44, 254, 0, 0}));
    EXPECT_EQ((std::vector<t_atom_long>{l[0], l[1], l[2], l[3]}), (std::vector<t_atom_long>{300, -2, 0, 0}));
    EXPECT_EQ((std::vector<float>{f[0], f[1], f[2], f[3]}), (std::vector<float>{300, -2.7f, 0.1f, 0}));
    EXPECT_EQ((std::vector<double>{d[0], d[1], d[2], d[3]}), (std::vector<double>{300, -2.7, kFloatPointOne, 0}));
    EXPECT_EQ((std::vector<symbol *>{s[0], s[1], s[2], s[3]}),
              (std::vector<symbol *>{gensym(""), gensym(""), gensym("0.1"), gensym("")}));
    EXPECT_EQ((std::vector<object *>{ob[0], ob[1], ob[2], ob[3]}), (std::vector<object *>{nullptr, nullptr, nullptr, &g_unmagic}));
    EXPECT_EQ(repr(4, at), repr(4, src));
}

TEST(AtomArrays, SymbolsThatAreNoNumbersWarnOncePerAtom) {
    const atom src[2] = {S("p"), S("q")};
    t_atom_long out[2];
    // Both symbols are reported in list order, so a bad element does not stop the conversion of
    // the next one.
    EXPECT_EQ(posts_of([&] { atom_getlong_array(2, src, 2, out); }),
              "warning: p: bad number\nwarning: q: bad number\n");
}

// ---------------------------------------------------------------------------

TEST(AtomLists, CopyIntoTheCallersListOrANewOne) {
    const atom src[3] = {L(1), S("two"), F(3)};

    atom mine[2] = {S("x"), S("x")};
    // On the way in the count is the room in the caller's list. Two of the three atoms fit, the
    // rest are left out, and the call still returns 0.
    long ac = 2;
    atom *av = mine;
    EXPECT_EQ(copyatoms(3, src, &ac, &av), 0);
    EXPECT_EQ(av, mine);
    EXPECT_EQ(repr(ac, av), (std::vector<std::string>{"L1", "S:two"}));

    // A zero count with a null list asks for a new list, sized for exactly the source and owned by
    // the caller.
    ac = 0;
    av = nullptr;
    EXPECT_EQ(copyatoms(3, src, &ac, &av), 0);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(repr(ac, av), repr(3, src));
    EXPECT_EQ(sysmem_ptrsize(av), 3 * sizeof(atom));
    sysmem_freeptr(av);

    ac = 0;
    av = mine;  // a list without a count is not the caller's list
    // The source is empty, so nothing is allocated, and the pointer is reset to null instead of
    // being left on the old list.
    EXPECT_EQ(copyatoms(0, src, &ac, &av), -1);
    EXPECT_EQ(av, nullptr);
    EXPECT_EQ(ac, 0);

    EXPECT_EQ(copyatoms(3, src, nullptr, &av), -1);
    EXPECT_EQ(copyatoms(3, src, &ac, nullptr), -1);
}

TEST(AtomLists, CopyMovesOverlappingLists) {
    atom av[4] = {L(1), L(2), L(3), L(4)};
    // The source comes before the target in the arguments, and the two share two atoms. A plain
    // copy from the front would read slots it had just written and give L1 four times.
    atom_copy(3, av, av + 1);
    EXPECT_EQ(repr(4, av), (std::vector<std::string>{"L1", "L1", "L2", "L3"}));
}

TEST(AtomLists, CloningKeepsObjectsThatCannotBeCloned) {
    object bad{};  // no object magic: nothing can clone it
    const atom src[2] = {O(&bad), O(nullptr)};
    long ac = 0;
    atom *av = nullptr;
    // Trying to clone an invalid object may post a message. It is caught here and not compared,
    // because the test is about the atoms.
    posts_of([&] { EXPECT_EQ(cloneatoms(2, src, &ac, &av), 0); });
    ASSERT_EQ(ac, 2);
    // The original pointer stays in the list, where cloning an atom array puts null instead.
    // Source and copy then refer to the same object, so whoever frees the objects of one must keep
    // the other in mind.
    EXPECT_EQ(av[0].value.w_obj, &bad);
    EXPECT_EQ(av[1].value.w_obj, nullptr);
    sysmem_freeptr(av);
}

TEST(AtomLists, AllocateOneAtom) {
    atom mine[1] = {L(5)};
    long ac = 1;
    atom *av = mine;
    // A value that is neither 0 nor 1, so each call has to write the flag.
    char alloc = 7;
    EXPECT_EQ(atom_alloc(&ac, &av, &alloc), 0);
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(av, mine);
    EXPECT_EQ(ac, 1);

    // With no list given, one atom is allocated and zeroed, and the flag tells the caller to free
    // it.
    ac = 0;
    av = nullptr;
    EXPECT_EQ(atom_alloc(&ac, &av, &alloc), 0);
    EXPECT_EQ(alloc, 1);
    EXPECT_EQ(ac, 1);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(av->type, ATOM_NONE);
    EXPECT_EQ(av->value.w_long, 0);
    sysmem_freeptr(av);

    ac = 0;
    av = nullptr;
    // The flag may be left out. The caller then has to know from its own null list that the atom
    // was allocated.
    EXPECT_EQ(atom_alloc(&ac, &av, nullptr), 0);
    sysmem_freeptr(av);
}

TEST(AtomLists, AllocateAnArray) {
    // An alloc_after of 9 means that the flag was not written, which is the case when there is
    // nothing to allocate. Asking for 5 with room for 4 fails without falling back to an
    // allocation and leaves the count at 4. Asking for 3 succeeds and lowers the count to 3.
    struct Case {
        long n, ac;
        bool callers;
        long result, ac_after;
        int alloc_after;
    } cases[] = {
        {0, 0, false, -4, 0, 9},  // nothing to allocate
        {5, 4, true, -1, 4, 0},   // the caller's list is too small
        {3, 4, true, 0, 3, 0},
        {4, 4, true, 0, 4, 0},
        {6, 0, false, 0, 6, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " ac " << c.ac);
        atom mine[4];
        long ac = c.ac;
        atom *av = c.callers ? mine : nullptr;
        char alloc = 9;
        EXPECT_EQ(atom_alloc_array(c.n, &ac, &av, &alloc), c.result);
        EXPECT_EQ(ac, c.ac_after);
        EXPECT_EQ(alloc, c.alloc_after);
        if (c.callers) {
            EXPECT_EQ(av, mine);
        } else if (c.result == 0) {
            ASSERT_NE(av, nullptr);
            // The block has exactly the requested size, and each atom in it starts as type 0.
            EXPECT_EQ(sysmem_ptrsize(av), c.n * sizeof(atom));
            for (long i = 0; i < c.n; ++i) EXPECT_EQ(av[i].type, ATOM_NONE);
            sysmem_freeptr(av);
        } else {
            EXPECT_EQ(av, nullptr);
        }
    }
}

TEST(AtomLists, DynamicListUsesTheStackWhileItFits) {
    atom stack[4];
    // Zero and negative needs count as fitting. 4 is the last size that does, since the stack list
    // has four atoms.
    for (long needed : {-1L, 0L, 1L, 4L}) {
        atom *list = atom_dynamic_start(stack, 4, needed);
        EXPECT_EQ(list, stack) << needed;
        // Ending with the stack list itself must free nothing. The function can tell the cases
        // apart only by comparing the two pointers, so both have to be passed as they were at the
        // start.
        atom_dynamic_end(stack, list);
    }
    atom *list = atom_dynamic_start(stack, 4, 5);
    ASSERT_NE(list, stack);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(sysmem_ptrsize(list), 5 * sizeof(atom));
    list[4] = L(1);  // the whole block is usable
    atom_dynamic_end(stack, list);  // freed (the sanitizer build reports a leak otherwise)
    // A null list, as a failed start would leave behind, is accepted as well.
    atom_dynamic_end(stack, nullptr);
}

// ---------------------------------------------------------------------------

TEST(AtomEqual, Table) {
    object *o = fake(0x40);
    // An integer matches a float that is cut to the same integer and differs from it by no more
    // than about a thousandth. So 3 matches 3.0005 but not 3.0011, and not 2.9999 either, which is
    // cut to 2. The lowest integer must not match -1e300 or NaN, although both convert to it.
    // Objects and placeholders are unequal even to themselves.
    struct Case {
        atom a, b;
        long equal;
    } cases[] = {
        {L(3), L(3), 1},
        {L(3), L(4), 0},
        {L(3), F(3.0005), 1},
        {F(3.0005), L(3), 1},
        {L(-3), F(-3.0005), 1},
        {L(3), F(2.9999), 0},
        {L(3), F(3.0011), 0},
        {L(0), F(-0.0005), 1},
        {L(std::numeric_limits<t_atom_long>::min()), F(-1e300), 0},
        {L(std::numeric_limits<t_atom_long>::min()), F(std::nan("")), 0},
        {F(2.5), F(2.5), 1},
        {F(std::nan("")), F(std::nan("")), 0},
        {S("a"), S("a"), 1},
        {S("a"), S("b"), 0},
        {S("3"), L(3), 0},
        {O(o), O(o), 0},
        {T(ATOM_SEMI), T(ATOM_SEMI), 0},
        {T(ATOM_DOLLAR, 1), T(ATOM_DOLLAR, 1), 0},
        {DS("1-a"), DS("1-a"), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(atom_equal(&c.a, &c.b), c.equal) << repr(c.a) << " " << repr(c.b);
}

// ---------------------------------------------------------------------------

TEST(AtomClassTests, OnlyValidObjectAtomsOfTheClassPass) {
    object bad{};
    bad.magic = 0;
    // These atoms hold no object to look at, so the tests answer 0 without posting anything; the
    // null object belongs here too.
    const atom not_objects[] = {L(1), S("string"), O(nullptr), T(ATOM_SEMI)};
    for (const auto &a : not_objects) {
        EXPECT_EQ(posts_of([&] {
                      EXPECT_EQ(atomisstring(&a), 0);
                      EXPECT_EQ(atomisatomarray(&a), 0);
                      EXPECT_EQ(atomisdictionary(&a), 0);
                  }),
                  "")
            << repr(a);
    }
    EXPECT_EQ(posts_of([] {
                  EXPECT_EQ(atomisstring(nullptr), 0);
                  EXPECT_EQ(atomisdictionary(nullptr), 0);
              }),
              "");

    atom a = O(&bad);
    // For an object without the magic the answer is 0 in all three tests, but the string test
    // stays silent while the other two post a bad object message.
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atomisstring(&a), 0); }), "");
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atomisatomarray(&a), 0); }), bad_object_post(&bad));
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atomisdictionary(&a), 0); }), bad_object_post(&bad));
}

// ---------------------------------------------------------------------------

using setformat_call = std::function<long(long *, atom **)>;

struct SetformatCase {
    const char *name;
    setformat_call call;
    std::vector<std::string> atoms;
};

TEST(AtomSetformat, EveryLetter) {
    symbol *foo = gensym("foo");
    object *o1 = fake(0x10), *o2 = fake(0x20);
    // These lists are static so that the functions in the table can use them without capturing
    // them.
    static const atom two[2] = {L(1), S("b")};
    static const atom foo_atom = S("foo");
    static const unsigned char chars[2] = {0, 255};
    static const t_atom_long longs[2] = {1L << 40, -1};
    static const float floats[2] = {0.1f, -2.5f};
    static const double doubles[2] = {0.1, -2.5};
    static symbol *const syms[2] = {gensym("p"), gensym("q")};
    static object *const objs[2] = {fake(0x10), fake(0x20)};
    static const char *const texts[2] = {"t", nullptr};
    const std::string f01 = repr(F(0.1f));

    // Small letters take one argument, capitals a count and an array. Rows ending in l with 5
    // check how many arguments were consumed: for Al with count 0, both the count and the pointer
    // must be skipped, or the l would not read 5. An f argument arrives as a double and keeps its
    // precision, while F reads real floats.
    const SetformatCase cases[] = {
        {"a", [](long *ac, atom **av) { return atom_setformat(ac, av, "a", &foo_atom); }, {"S:foo"}},
        {"a null", [](long *ac, atom **av) { return atom_setformat(ac, av, "a", nullptr); }, {"L0"}},
        {"c", [](long *ac, atom **av) { return atom_setformat(ac, av, "c", -5); }, {"L-5"}},
        {"l", [](long *ac, atom **av) { return atom_setformat(ac, av, "l", -7); }, {"L-7"}},
        {"x", [](long *ac, atom **av) { return atom_setformat(ac, av, "x", 1L << 40); }, {"L1099511627776"}},
        {"d", [](long *ac, atom **av) { return atom_setformat(ac, av, "d", 2.5); }, {"F2.5"}},
        {"f", [](long *ac, atom **av) { return atom_setformat(ac, av, "f", 0.1); }, {"F0.10000000000000001"}},
        {"s", [foo](long *ac, atom **av) { return atom_setformat(ac, av, "s", foo); }, {"S:foo"}},
        {"z", [](long *ac, atom **av) { return atom_setformat(ac, av, "z", "hello"); }, {"S:hello"}},
        {"z null", [](long *ac, atom **av) { return atom_setformat(ac, av, "z", nullptr); }, {"S:<NULL>"}},
        {"o", [o1](long *ac, atom **av) { return atom_setformat(ac, av, "o", o1); }, {"O:0x10"}},
        {"A", [](long *ac, atom **av) { return atom_setformat(ac, av, "A", 2, two); }, {"L1", "S:b"}},
        {"A count 0", [](long *ac, atom **av) { return atom_setformat(ac, av, "Al", 0, two, 5); }, {"L5"}},
        {"A count -1", [](long *ac, atom **av) { return atom_setformat(ac, av, "Al", -1, two, 5); }, {"L5"}},
        {"A null", [](long *ac, atom **av) { return atom_setformat(ac, av, "Al", 2, nullptr, 5); }, {"L5"}},
        {"C", [](long *ac, atom **av) { return atom_setformat(ac, av, "C", 2, chars); }, {"L0", "L255"}},
        {"X", [](long *ac, atom **av) { return atom_setformat(ac, av, "X", 2, longs); }, {"L1099511627776", "L-1"}},
        {"F", [](long *ac, atom **av) { return atom_setformat(ac, av, "F", 2, floats); }, {f01, "F-2.5"}},
        {"D", [](long *ac, atom **av) { return atom_setformat(ac, av, "D", 2, doubles); },
         {"F0.10000000000000001", "F-2.5"}},
        {"S", [](long *ac, atom **av) { return atom_setformat(ac, av, "S", 2, syms); }, {"S:p", "S:q"}},
        {"O", [](long *ac, atom **av) { return atom_setformat(ac, av, "O", 2, objs); }, {"O:0x10", "O:0x20"}},
        {"Z", [](long *ac, atom **av) { return atom_setformat(ac, av, "Z", 2, texts); }, {"S:t", "S:<NULL>"}},
        {"Z null array", [](long *ac, atom **av) { return atom_setformat(ac, av, "Z", 2, nullptr); },
         {"S:<NULL>", "S:<NULL>"}},
        {"Z count 0", [](long *ac, atom **av) { return atom_setformat(ac, av, "Zl", 0, texts, 5); }, {"L5"}},
        {"b without a buffer", [](long *ac, atom **av) { return atom_setformat(ac, av, "bl", nullptr, 5); }, {"L5"}},
        {"p empty text", [](long *ac, atom **av) { return atom_setformat(ac, av, "pl", "", 5); }, {"L5"}},
        {"p null text", [](long *ac, atom **av) { return atom_setformat(ac, av, "pl", nullptr, 5); }, {"L5"}},
        {"v without an object", [](long *ac, atom **av) { return atom_setformat(ac, av, "vl", nullptr, 5); },
         {"L5"}},
        {"@ without an object",
         [foo](long *ac, atom **av) { return atom_setformat(ac, av, "@l", foo, nullptr, 5); }, {"L5"}},
        {"other letters take nothing",
         [](long *ac, atom **av) { return atom_setformat(ac, av, "q l%", 5); }, {"L5"}},
        {"sequence", [foo](long *ac, atom **av) { return atom_setformat(ac, av, "lfs", 3, 2.5, foo); },
         {"L3", "F2.5", "S:foo"}},
        {"empty format", [](long *ac, atom **av) { return atom_setformat(ac, av, ""); }, {}},
        {"null format", [](long *ac, atom **av) { return atom_setformat(ac, av, nullptr); }, {}},
    };
    (void)o2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No room and no list, so the call has to allocate the result itself.
        long ac = 0;
        atom *av = nullptr;
        EXPECT_EQ(c.call(&ac, &av), 0);
        EXPECT_EQ(repr(ac, av), c.atoms);
        if (c.atoms.empty()) {
            EXPECT_EQ(av, nullptr);  // nothing made: the list is left as it was
        } else {
            ASSERT_NE(av, nullptr);
            EXPECT_EQ(sysmem_ptrsize(av), c.atoms.size() * sizeof(atom));  // allocated exactly
            sysmem_freeptr(av);
        }
    }
}

TEST(AtomSetformat, AmbiguousLetterWarnsAndReadsLongs) {
    static const t_atom_long longs[2] = {4, 5};
    long ac = 0;
    atom *av = nullptr;
    // The letter is reported but still works, reading a count and an array of t_atom_long values.
    EXPECT_EQ(posts_of([&] { atom_setformat(&ac, &av, "L", 2, longs); }),
              "atom_setformat: warning! 'L' is ambiguous!\n");
    EXPECT_EQ(repr(ac, av), (std::vector<std::string>{"L4", "L5"}));
    sysmem_freeptr(av);
}

TEST(AtomSetformat, CallersListIsFilledUpToItsCapacity) {
    atom mine[3] = {S("x"), S("x"), S("x")};
    // The array has three slots but only two are offered. The third value is dropped without an
    // error, and the last slot must keep its marker.
    long ac = 2;
    atom *av = mine;
    EXPECT_EQ(atom_setformat(&ac, &av, "lfs", 3, 2.5, gensym("foo")), 0);
    EXPECT_EQ(av, mine);
    EXPECT_EQ(repr(ac, av), (std::vector<std::string>{"L3", "F2.5"}));
    EXPECT_EQ(repr(mine[2]), "S:x");

    static const atom many[5] = {L(1), L(2), L(3), L(4), L(5)};
    // The limit also applies inside a counted letter: after L9 there is room for two of the five
    // atoms.
    ac = 3;
    EXPECT_EQ(atom_setformat(&ac, &av, "lA", 9, 5, many), 0);
    EXPECT_EQ(repr(ac, av), (std::vector<std::string>{"L9", "L1", "L2"}));

    // A negative count is treated as no room: nothing is written and the count comes back as 0.
    // The list pointer still refers to the caller's array.
    ac = -4;
    EXPECT_EQ(atom_setformat(&ac, &av, "l", 1), 0);
    EXPECT_EQ(ac, 0);
}

TEST(AtomSetformat, TheScratchListHolds2048Atoms) {
    std::vector<atom> src(2100);
    // Each atom holds its own index, so the last atom of the result shows where the list was cut.
    for (size_t i = 0; i < src.size(); ++i) src[i] = L(static_cast<t_atom_long>(i));

    struct Case {
        int count;
        long made;
        std::string last;
    } cases[] = {{2047, 2048, "L7"}, {2048, 2048, "L2047"}, {2049, 2048, "L2047"}, {2100, 2048, "L2047"}};
    // 2047 atoms leave one slot for the final 7. With 2048 the list is full and the 7 is lost;
    // beyond that the source itself is cut. The call reports success in all four rows.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        long ac = 0;
        atom *av = nullptr;
        EXPECT_EQ(atom_setformat(&ac, &av, "Al", c.count, src.data(), 7), 0);
        // The test stops on a wrong count, because the lines below read slot 2047 directly.
        ASSERT_EQ(ac, c.made);
        EXPECT_EQ(sysmem_ptrsize(av), 2048 * sizeof(atom));
        EXPECT_EQ(repr(av[0]), "L0");
        EXPECT_EQ(repr(av[2047]), c.last);
        sysmem_freeptr(av);
    }

}

// ---------------------------------------------------------------------------

struct GetformatCase {
    const char *name;
    std::vector<atom> atoms;
    std::function<std::string(long, const atom *)> read;
    std::string expected;
};

std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    // The comma depends on earlier text being present, so empty parts at the front vanish without
    // a trace. Rows that expect an empty name put it in brackets to keep it visible.
    for (const auto &p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

TEST(AtomGetformat, EveryLetter) {
    object *o = fake(0x30);
    // The same conversions apply as in the single getters. Characters keep the low byte, so 300
    // gives 44 and 257 gives 1, and symbols read as numbers pass through single precision. A count
    // larger than the atoms left fills what it can: with two atoms and a count of 4, the third
    // slot stays at -1.
    const GetformatCase cases[] = {
        {"a", {S("foo")}, [](long ac, const atom *av) { atom a{}; atom_getformat(ac, av, "a", &a); return repr(a); },
         "S:foo"},
        {"c", {L(300)},
         [](long ac, const atom *av) { char c = 0; atom_getformat(ac, av, "c", &c); return std::to_string(static_cast<unsigned char>(c)); },
         "44"},
        {"l", {F(-2.7)},
         [](long ac, const atom *av) { t_atom_long v = 0; atom_getformat(ac, av, "l", &v); return std::to_string(v); },
         "-2"},
        {"x", {S("12")},
         [](long ac, const atom *av) { t_atom_long v = 0; atom_getformat(ac, av, "x", &v); return std::to_string(v); },
         "12"},
        {"f", {S("0.1")},
         [](long ac, const atom *av) { float v = 0; atom_getformat(ac, av, "f", &v); return std::to_string(v == 0.1f); },
         "1"},
        {"d", {S("0.1")},
         [](long ac, const atom *av) { double v = 0; atom_getformat(ac, av, "d", &v); return std::to_string(v == static_cast<double>(0.1f)); },
         "1"},
        {"s", {S("foo")},
         [](long ac, const atom *av) { symbol *v = nullptr; atom_getformat(ac, av, "s", &v); return std::string(v->name); },
         "foo"},
        {"s of a number", {L(7)},
         [](long ac, const atom *av) { symbol *v = nullptr; atom_getformat(ac, av, "s", &v); return std::string("[") + v->name + "]"; },
         "[]"},
        {"z", {S("foo")},
         [](long ac, const atom *av) { const char *v = nullptr; atom_getformat(ac, av, "z", &v); return std::string(v); },
         "foo"},
        {"o", {O(o), L(1)},
         [](long ac, const atom *av) {
             // The second pointer starts as something other than null, so the expected null proves
             // that the number atom was read and stored as no object.
             object *a = nullptr, *b = fake(1);
             atom_getformat(ac, av, "oo", &a, &b);
             return repr(O(a)) + "," + repr(O(b));
         },
         "O:0x30,O:0"},
        {"A", {L(1), S("b"), F(2)},
         [](long ac, const atom *av) { atom a[3] = {}; atom_getformat(ac, av, "A", 3, a); return join({repr(a[0]), repr(a[1]), repr(a[2])}); },
         "L1,S:b,F2"},
        {"C", {L(1), L(257)},
         [](long ac, const atom *av) { char c[2] = {}; atom_getformat(ac, av, "C", 2, c); return join({std::to_string(c[0]), std::to_string(c[1])}); },
         "1,1"},
        {"X", {L(1), F(2.5)},
         [](long ac, const atom *av) { t_atom_long v[2] = {}; atom_getformat(ac, av, "X", 2, v); return join({std::to_string(v[0]), std::to_string(v[1])}); },
         "1,2"},
        {"F", {L(1), F(2.5)},
         [](long ac, const atom *av) { float v[2] = {}; atom_getformat(ac, av, "F", 2, v); return join({std::to_string(v[0]), std::to_string(v[1])}); },
         "1.000000,2.500000"},
        {"D", {L(1), F(2.5)},
         [](long ac, const atom *av) { double v[2] = {}; atom_getformat(ac, av, "D", 2, v); return join({std::to_string(v[0]), std::to_string(v[1])}); },
         "1.000000,2.500000"},
        {"S", {S("p"), L(1)},
         [](long ac, const atom *av) { symbol *v[2] = {}; atom_getformat(ac, av, "S", 2, v); return join({v[0]->name, std::string("[") + v[1]->name + "]"}); },
         "p,[]"},
        {"O", {O(o), S("x")},
         [](long ac, const atom *av) { object *v[2] = {}; atom_getformat(ac, av, "O", 2, v); return join({repr(O(v[0])), repr(O(v[1]))}); },
         "O:0x30,O:0"},
        {"Z", {S("p"), S("q")},
         [](long ac, const atom *av) { const char *v[2] = {}; atom_getformat(ac, av, "Z", 2, v); return join({v[0], v[1]}); },
         "p,q"},
        {"counted letters read what is left", {L(1), L(2)},
         [](long ac, const atom *av) { t_atom_long v[4] = {-1, -1, -1, -1}; atom_getformat(ac, av, "X", 4, v); return join({std::to_string(v[0]), std::to_string(v[1]), std::to_string(v[2])}); },
         "1,2,-1"},
        {"a count below 1 consumes nothing", {L(1), L(2)},
         [](long ac, const atom *av) { t_atom_long v = 0; atom_getformat(ac, av, "Xl", 0, nullptr, &v); return std::to_string(v); },
         "1"},
        {"null destinations skip their atoms", {L(1), L(2), L(3), L(4)},
         [](long ac, const atom *av) {
             t_atom_long v = 0;
             // The first l skips one atom and the X skips two, although neither has a destination,
             // so the last l reads the fourth atom. This lets a caller ignore values in the middle
             // of a list.
             atom_getformat(ac, av, "lXl", nullptr, 2, nullptr, &v);
             return std::to_string(v);
         },
         "4"},
        {"other letters take nothing", {L(7), L(8)},
         [](long ac, const atom *av) { t_atom_long v = 0; atom_getformat(ac, av, "q@bpv l", &v); return std::to_string(v); },
         "7"},
        {"reading stops when the atoms run out", {L(7)},
         [](long ac, const atom *av) {
             // The second variable has a format letter but no atom. It keeps its -1, so callers
             // should set defaults before the call.
             t_atom_long a = 0, b = -1;
             atom_getformat(ac, av, "ll", &a, &b);
             return join({std::to_string(a), std::to_string(b)});
         },
         "7,-1"},
        {"sequence", {L(7), S("foo")},
         [](long ac, const atom *av) {
             t_atom_long v = 0;
             symbol *s = nullptr;
             // The two letters use up one atom each, in order, so the symbol comes from the second
             // atom.
             atom_getformat(ac, av, "ls", &v, &s);
             return std::to_string(v) + "," + s->name;
         },
         "7,foo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(static_cast<long>(c.atoms.size()), c.atoms.data()), c.expected);
    }
}

TEST(AtomGetformat, AmbiguousLetterWarnsAndEmptyListsReadNothing) {
    const atom av[2] = {L(4), L(5)};
    t_atom_long v[2] = {};
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atom_getformat(2, av, "L", 2, v), 0); }),
              "atom_getformat: warning! 'L' is ambiguous!\n");
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 5);

    t_atom_long untouched = 99;
    // With no atoms the format is not looked at, so not even the warning for L appears.
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(atom_getformat(0, av, "Ll", 1, v, &untouched), 0); }), "");
    EXPECT_EQ(untouched, 99);
}

// ---------------------------------------------------------------------------

TEST(AtomSources, EmptyTextsAndBuffersGiveNoAtoms) {
    atom mine[2] = {S("x"), S("x")};
    // The count starts at a wrong value so that the reset to 0 can be seen. The list pointer must
    // stay on the caller's array, as there is nothing to allocate for.
    long ac = 5;
    atom *av = mine;
    EXPECT_EQ(atom_setparse_flags(&ac, &av, "", 0), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, mine);
    ac = 5;
    EXPECT_EQ(atom_setparse_flags(&ac, &av, nullptr, 0), 0);
    EXPECT_EQ(ac, 0);
    // Without a place for the count there is nothing to deliver, and the call returns 0 even
    // though the text holds two numbers.
    EXPECT_EQ(atom_setparse_flags(nullptr, &av, "1 2", 0), 0);

    ac = 5;
    EXPECT_EQ(atom_setbinbuf(&ac, &av, nullptr), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, mine);
    EXPECT_EQ(atom_setbinbuf(nullptr, &av, nullptr), 0);

    // Missing outputs are refused before the object is used; the made-up address would not survive
    // a look inside.
    EXPECT_EQ(atom_setobjval(nullptr, &av, fake(8)), -2);
    EXPECT_EQ(atom_setobjval(&ac, nullptr, fake(8)), -2);
}

// ---------------------------------------------------------------------------

TEST(AtomReplacearg, Table) {
    // Arguments are counted from zero, so #1 picks the second one, b.
    const atom ab[2] = {S("a"), S("b")};
    // When the argument does not exist, makesym decides the result. With 1 the placeholder is kept
    // as a symbol, so #3 stays #3; with 0 it becomes the number 0, or a symbol with 0 in front if
    // text follows, as in 0-left. Placeholder atom types react to the dollar marker only, and a
    // symbol needs a digit right after the marker.
    struct Case {
        atom a;
        char marker, makesym;
        long replaced;
        std::string result;
    } cases[] = {
        {S("#1"), '#', 0, 1, "S:b"},
        {S("#0"), '#', 0, 1, "S:a"},
        {S("#3"), '#', 1, 1, "S:#3"},
        {S("#3"), '#', 0, 1, "L0"},
        {S("$3"), '$', 1, 1, "S:#3"},       // always the number sign, whatever the marker
        {S("#3-left"), '#', 1, 1, "S:#3-left"},
        {S("#3-left"), '#', 0, 1, "S:0-left"},
        {S("#x"), '#', 1, 0, "S:#x"},
        {S("#"), '#', 1, 0, "S:#"},
        {S("1"), '#', 1, 0, "S:1"},
        {S("#1"), '$', 1, 0, "S:#1"},
        {T(ATOM_DOLLAR, 1), '$', 0, 1, "S:b"},
        {T(ATOM_DOLLAR, 4), '$', 1, 1, "S:#4"},
        {T(ATOM_DOLLAR, 4), '$', 0, 1, "L0"},
        {T(ATOM_DOLLAR, -1), '$', 1, 1, "S:#-1"},
        {T(ATOM_DOLLAR, 1), '#', 1, 0, "T12:1"},
        {DS("3-vol"), '$', 1, 1, "S:#3-vol"},
        {DS("3-vol"), '$', 0, 1, "S:0-vol"},
        {DS("3-vol"), '#', 1, 0, repr(DS("3-vol"))},
        {DS(""), '$', 0, 1, "S:0"},  // a malformed placeholder word: no argument, nothing read past its end
        {L(1), '$', 1, 0, "L1"},
        {F(1), '#', 1, 0, "F1"},
        {T(ATOM_SEMI), '$', 1, 0, "T10:0"},
        {O(nullptr), '#', 1, 0, "O:0"},
    };
    for (const auto &c : cases) {
        // The atom is replaced in place, so the work is done on a copy and the row keeps its
        // original for the trace message.
        atom a = c.a;
        SCOPED_TRACE(repr(c.a) + " marker " + c.marker);
        EXPECT_EQ(atom_replacearg(&a, 2, ab, c.marker, c.makesym, 1), c.replaced);
        // For rows that expect 0 this also checks that the atom was left as it was.
        EXPECT_EQ(repr(a), c.result);
    }
}

TEST(AtomReplacearg, MissingArgumentListsNameNoArgument) {
    atom a = S("#0");
    // The count claims three arguments but the list is null, so index 0 is treated as missing and
    // the placeholder stays.
    EXPECT_EQ(atom_replacearg(&a, 3, nullptr, '#', 1, 1), 1);
    EXPECT_EQ(repr(a), "S:#0");
    EXPECT_EQ(atom_replacearg(nullptr, 0, nullptr, '#', 1, 1), 0);
}

}  // namespace
