// Message dispatch: lookup by selector and its fallbacks, conversion of atoms
// into typed arguments and where they arrive, constructors through the qnew
// object, the named and typed calls, direct calls and the arguments they pass
// on, references to registered objects, typed wrappers and per-object methods.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_registration.h"

namespace {

using qor::test::as_method;
using qor::test::posts_of;

// Gensym keeps one symbol per text, so two calls with the same text give the same pointer. That is
// why the tests can compare symbols with a plain EXPECT_EQ and pass selectors built on the spot.
symbol *S(const char *s) { return gensym(s); }

// What the methods below heard, one line per call.
std::vector<std::string> &heard() {
    // The vector is built on first use and then shared by every test in the process. Lines pile up
    // across calls, so a test that compares the whole vector has to clear it first, as send()
    // does.
    static std::vector<std::string> h;
    return h;
}

// Seventeen significant digits are enough to tell any two doubles apart. Whole values print
// without a point: 5.0 gives "5", while 0.1 gives "0.10000000000000001". The word in front of the
// number, not its format, therefore shows which method ran.
std::string num(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}
// With only these two overloads an int argument is ambiguous, since it converts equally well to
// long and double. Callers pass a real long or cast to one, as m_atoms does.
std::string num(long v) { return std::to_string(v); }

// The object header has to come first: the tests pass a rec where an object is wanted, and the
// class is created with sizeof(rec), so both views must share one address.
struct rec {
    object ob;
    long id;
};

// The sum is returned as a pointer-sized word so that a test can see the result travel back
// through typedmess: 3 and 4 come back as 7.
void *m_opt(rec *, long a, long b) {
    heard().push_back("opt " + num(a) + " " + num(b));
    return reinterpret_cast<void *>(a + b);
}
void *m_int(rec *, long a) {
    heard().push_back("int " + num(a));
    return nullptr;
}
void *m_float(rec *, double a) {
    heard().push_back("float " + num(a));
    return nullptr;
}
void *m_sym(rec *, symbol *s) {
    heard().push_back(std::string("sym ") + s->name);
    return nullptr;
}
// The brackets make an empty default symbol visible: with no atoms the line reads "optsym [] 0".
void *m_optsym(rec *, symbol *s, double d) {
    heard().push_back(std::string("optsym [") + s->name + "] " + num(d));
    return nullptr;
}
// Reads a field of the argument, so the conversion must hand over a live rec. A bad binding has to
// be refused before this runs.
void *m_obj(rec *, rec *o) {
    heard().push_back("obj " + num(o->id));
    return nullptr;
}
// Where the calling convention passes doubles and integers in different registers, an argument put
// in the wrong kind arrives as an unrelated number. The methods with mixed signatures from here on
// print each argument, which makes such a slip show.
void *m_dl(rec *, double a, long b) {
    heard().push_back("dl " + num(a) + " " + num(b));
    return nullptr;
}
void *m_ldld(rec *, long a, double b, long c, double d) {
    heard().push_back("ldld " + num(a) + " " + num(b) + " " + num(c) + " " + num(d));
    return nullptr;
}
void *m_dsd(rec *, double a, symbol *b, double c) {
    heard().push_back("dsd " + num(a) + " " + b->name + " " + num(c));
    return nullptr;
}
void *m_dddd(rec *, double a, double b, double c, double d) {
    heard().push_back("dddd " + num(a) + " " + num(b) + " " + num(c) + " " + num(d));
    return nullptr;
}
// The numbers are joined without spaces, so single digits in order read "1234567" and any swap or
// loss changes the string.
void *m_seven(rec *, long a, long b, long c, long d, long e, long f, long g) {
    heard().push_back("seven " + num(a) + num(b) + num(c) + num(d) + num(e) + num(f) + num(g));
    return nullptr;
}
// The parameters are unnamed because the body is not expected to run. If the call were made after
// all, its line would appear in the output and the comparison would fail.
void *m_five_mixed(rec *, long, long, long, long, double) {
    heard().push_back("five_mixed");
    return nullptr;
}
void *m_bang(rec *x) {
    heard().push_back("bang " + num(x->id));
    return nullptr;
}
// Each value is written with a space before it, so an empty list leaves just "atoms list". Atoms
// that are neither symbols nor floats are read as integers.
void *m_atoms(rec *, symbol *s, long ac, atom *av) {
    std::string h = std::string("atoms ") + s->name;
    for (long i = 0; i < ac; ++i) {
        if (av[i].type == ATOM_SYM)
            h += std::string(" ") + av[i].value.w_sym->name;
        else if (av[i].type == ATOM_FLOAT)
            h += " " + num(av[i].value.w_float);
        else
            h += " " + num(static_cast<long>(av[i].value.w_long));
    }
    heard().push_back(h);
    return nullptr;
}
// The symbol printed is the selector that was sent, not the name "anything": sending "whatever"
// with two atoms gives "anything whatever 2".
void *m_anything(rec *x, symbol *s, long ac, atom *av) {
    heard().push_back(std::string("anything ") + s->name + " " + num(ac));
    return nullptr;
}
void *m_direct(rec *, long a) {
    heard().push_back("direct " + num(a));
    return nullptr;
}
void *m_wrapped(rec *, long a) {
    heard().push_back("wrapped " + num(a));
    return nullptr;
}
// Writes through rv without testing it, so it may only be called with a place for the returned
// atom. The atom (ten times the count) and the result 42 differ, which lets a test tell the two
// return paths apart.
long m_ret(rec *, symbol *s, long ac, atom *, atom *rv) {
    atom_setlong(rv, ac * 10);
    heard().push_back(std::string("ret ") + s->name);
    return 42;
}
// Returns the receiver's id, so the caller can tell which object answered: 1 for the fixture's
// object, 9 for the one inside a decorator.
void *m_ping(rec *x, void *a1) {
    heard().push_back("ping " + num(x->id) + " " + num(reinterpret_cast<long>(a1)));
    return reinterpret_cast<void *>(x->id);
}

// The class is built and registered once, by the lambda that initialises the static, and later
// calls return the same pointer. Tests can therefore ask for it in any order without registering
// "dt_rec" twice.
qorclass *rec_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dt_rec", nullptr, nullptr, sizeof(rec), nullptr, 0);
        // as_method takes away the C signature, so the type codes are all that dispatch knows
        // about the function. They must match its parameters in order and kind, and the closing 0
        // ends the variable argument list.
        class_addmethod(k, as_method(m_opt), "opt", ARG_LONG, ARG_DEFLONG, 0);
        class_addmethod(k, as_method(m_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(m_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(m_sym), "sym", ARG_SYM, 0);
        class_addmethod(k, as_method(m_optsym), "optsym", ARG_DEFSYM, ARG_DEFFLOAT, 0);
        class_addmethod(k, as_method(m_obj), "obj", ARG_OBJ, 0);
        class_addmethod(k, as_method(m_dl), "dl", ARG_FLOAT, ARG_LONG, 0);
        class_addmethod(k, as_method(m_ldld), "ldld", ARG_LONG, ARG_FLOAT, ARG_LONG, ARG_FLOAT, 0);
        class_addmethod(k, as_method(m_dsd), "dsd", ARG_FLOAT, ARG_SYM, ARG_FLOAT, 0);
        class_addmethod(k, as_method(m_dddd), "dddd", ARG_FLOAT, ARG_FLOAT, ARG_FLOAT, ARG_FLOAT, 0);
        posts_of([&] {  // seven codes are more than class_addmethod likes, and it says so
            class_addmethod(k, as_method(m_seven), "seven", 1, 1, 1, 1, 1, 1, 1, 0);
        });
        class_addmethod(k, as_method(m_five_mixed), "five_mixed", 1, 1, 1, 1, 2, 0);
        class_addmethod(k, as_method(m_bang), "bang", 0);
        // One function serves several selectors, and the symbol it receives is what tells them
        // apart in the output.
        class_addmethod(k, as_method(m_atoms), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(m_atoms), "set", ARG_ATOMS, 0);
        class_addmethod(k, as_method(m_atoms), "dt_target", ARG_ATOMS, 0);
        class_addmethod(k, as_method(m_atoms), "dictionary", ARG_ATOMS, 0);
        class_addmethod(k, as_method(m_direct), "direct", ARG_DIRECT, 0);
        // "wrapped" is filed twice on purpose: as a direct method and, on the next line, as a
        // typed wrapper with another function. The text "wrapped 9" rather than "direct 9" shows
        // that atoms went through the wrapper.
        class_addmethod(k, as_method(m_direct), "wrapped", ARG_DIRECT, 0);
        class_addtypedwrapper(k, as_method(m_wrapped), "wrapped", ARG_LONG, 0);
        class_addmethod(k, as_method(m_ret), "ret", ARG_ATOMSRET, 0);
        class_addmethod(k, as_method(m_ping), "ping", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Kept apart from rec_class because a catch-all method would swallow unknown selectors, and the
// tests on dt_rec need those to end in "doesn't understand".
qorclass *any_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dt_any", nullptr, nullptr, sizeof(rec), nullptr, 0);
        class_addmethod(k, as_method(m_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(m_bang), "bang", 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Allocates without running a constructor, since the classes used here are created without one.
// The caller owns the object and releases it with freeobject.
rec *make(qorclass *c, long id) {
    auto *x = static_cast<rec *>(object_alloc(c));
    x->id = id;
    return x;
}

// This builder and the two after it return atoms by value, so rows and arrays can be written
// inline with the type chosen by the function and not by the literal.
atom L(long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}
atom F(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}
atom Y(const char *s) {
    atom a;
    atom_setsym(&a, S(s));
    return a;
}

// What one typedmess made happen: the posts, then what the methods heard.
std::string send(object *x, const char *selector, std::vector<atom> atoms) {
    // Clearing first limits the result to this one message. An empty vector is passed as a null
    // pointer with count zero.
    heard().clear();
    std::string out = posts_of([&] {
        typedmess(x, S(selector), static_cast<short>(atoms.size()), atoms.empty() ? nullptr : atoms.data());
    });
    // Posts always precede method lines in the result, whatever the real order was. A row that
    // expects a warning and then a call does not prove that the warning came first.
    for (const std::string &h : heard()) out += h + "\n";
    return out;
}

// Each test gets a fresh receiver with id 1, freed afterwards, so "bang 1" in an expected text
// means that the fixture's object answered.
struct DispatchTest : ::testing::Test {
    rec *x = nullptr;
    void SetUp() override { x = make(rec_class(), 1); }
    void TearDown() override { freeobject(&x->ob); }
};

// --- Typed arguments ------------------------------------------------------------------------

TEST_F(DispatchTest, ArgumentsAreCheckedConvertedAndPlaced) {
    rec *other = make(rec_class(), 77);
    S("dt_bound")->binding = other;
    // The symbol is bound to something, but there is no valid object at that address. This
    // separates the "garbage object" report from "no such object", which belongs to a null
    // binding.
    int garbage[8] = {0};
    S("dt_garbage")->binding = garbage;
    // Symbols live on between tests, so the null binding is set explicitly instead of being
    // assumed.
    S("dt_unbound")->binding = nullptr;
    // The type says symbol but the pointer is null. Conversion has to refuse it, because m_sym
    // reads s->name at once.
    atom null_sym;
    null_sym.type = ATOM_SYM;
    null_sym.value.w_sym = nullptr;

    // Each row holds the complete output for one message. When the expected text has only an error
    // and no method line, the row also asserts that the method was not called.
    struct row {
        const char *selector;
        std::vector<atom> atoms;
        std::string expected;
    } rows[] = {
        // An integer and an optional integer.
        {"opt", {L(3)}, "opt 3 0\n"},
        {"opt", {L(3), L(4)}, "opt 3 4\n"},
        {"opt", {L(3), L(4), L(5)}, "warning: extra arguments for message \"opt\"\nopt 3 4\n"},
        {"opt", {}, "error: missing arguments for message \"opt\"\n"},
        // Integers from floats (truncated toward zero) and from "#" symbols.
        {"int", {F(2.9)}, "int 2\n"},
        {"int", {F(-2.9)}, "int -2\n"},
        {"int", {Y("#1")}, "int 0\n"},
        {"int", {Y("foo")}, "error: bad arguments for message \"int\"\n"},
        {"float", {L(5)}, "float 5\n"},
        {"float", {Y("#2")}, "float 0\n"},
        {"float", {Y("x")}, "error: bad arguments for message \"float\"\n"},
        // Symbols, and the defaults of optional ones.
        {"sym", {Y("hello")}, "sym hello\n"},
        {"sym", {L(1)}, "error: bad arguments for message \"sym\"\n"},
        {"sym", {}, "error: missing arguments for message \"sym\"\n"},
        {"sym", {null_sym}, "error: bad arguments for message \"sym\"\n"},
        {"optsym", {}, "optsym [] 0\n"},
        {"optsym", {Y("a"), L(2)}, "optsym [a] 2\n"},
        // Objects, given or bound to a symbol.
        {"obj", {Y("dt_bound")}, "obj 77\n"},
        {"obj", {Y("dt_unbound")}, "error: dt_unbound: no such object\nerror: bad arguments for message \"obj\"\n"},
        {"obj", {Y("dt_garbage")}, "bug: dt_garbage: garbage object\nerror: bad arguments for message \"obj\"\n"},
        {"obj", {L(3)}, "error: bad arguments for message \"obj\"\n"},
        // Doubles and integer-class words arrive in declaration order.
        {"dl", {F(1.5), L(2)}, "dl 1.5 2\n"},
        {"ldld", {L(1), F(2.5), L(3), F(4.5)}, "ldld 1 2.5 3 4.5\n"},
        {"dsd", {F(0.25), Y("mid"), L(8)}, "dsd 0.25 mid 8\n"},
        {"dddd", {F(1), F(2), F(3), F(4)}, "dddd 1 2 3 4\n"},
        {"seven", {L(1), L(2), L(3), L(4), L(5), L(6), L(7)}, "seven 1234567\n"},
        // Five arguments with a double cannot be placed: never called.
        {"five_mixed", {L(1), L(1), L(1), L(1), F(1)}, "error: five_mixed: 135441: unknown argument combination\n"},
        // No arguments, and extra ones.
        {"bang", {}, "bang 1\n"},
        {"bang", {L(1)}, "warning: extra arguments for message \"bang\"\nbang 1\n"},
        // The whole list.
        {"list", {L(1), F(2.5), Y("c")}, "atoms list 1 2.5 c\n"},
        // A direct call is never sent from atoms; its typed wrapper is.
        {"direct", {L(1)}, "bug: unknown message argument type\nerror: bad arguments for message \"direct\"\n"},
        {"wrapped", {L(9)}, "wrapped 9\n"},
        // A selector without a method, in a class without "anything".
        {"nothing_here", {L(1)}, "error: doesn't understand \"nothing_here\"\n"},
    };
    // EXPECT lets the remaining rows run after a failure, and the selector is appended to name the
    // failing row.
    for (const row &r : rows) EXPECT_EQ(send(&x->ob, r.selector, r.atoms), r.expected) << r.selector;
    // The symbols outlive this test, while one binding points to an object about to be freed and
    // the other to a local array. Both are cleared so that no later lookup follows a stale
    // pointer.
    S("dt_bound")->binding = nullptr;
    S("dt_garbage")->binding = nullptr;
    freeobject(&other->ob);
}

TEST_F(DispatchTest, TheMethodsResultComesBack) {
    atom av[2] = {L(3), L(4)};
    heard().clear();
    EXPECT_EQ(typedmess(&x->ob, S("opt"), 2, av), reinterpret_cast<void *>(7));
    EXPECT_EQ(typedmess(&x->ob, S("opt"), 0, nullptr), nullptr);  // missing: no call
    // The refused call just above posted its error outside posts_of. Serving the posts here keeps
    // that line out of the text captured next.
    qor::test::serve_posts();
    // A count without atoms is no atoms.
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(typedmess(&x->ob, S("opt"), 2, nullptr), nullptr); }),
              "error: missing arguments for message \"opt\"\n");
    // Three calls were made but only one line was heard, so both refused calls stopped before
    // reaching m_opt.
    EXPECT_EQ(heard(), std::vector<std::string>{"opt 3 4"});
}

TEST_F(DispatchTest, CheckAndConvertReportsWithoutCalling) {
    t_messlist *e = typedmess_lookup_quiet(&x->ob, S("opt"), 0);
    // An ASSERT, because the entry is handed to every check below and the test cannot go on
    // without it.
    ASSERT_NE(e, nullptr);
    atom cells[8];
    // Starts at a value no count can have, so the first check proves that the function wrote it.
    int count = -1;
    atom av[3] = {F(3.7), L(4), L(5)};
    // One atom for "opt": 3.7 is truncated to 3 and the optional second argument is filled with 0.
    // The count is 2 because it includes the default, not just the atoms given.
    EXPECT_EQ(typedmess_checkandconverttypes(e, 1, av, &count, cells), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cells[0].type, ATOM_LONG);
    EXPECT_EQ(cells[0].value.w_long, 3);
    EXPECT_EQ(cells[1].type, ATOM_LONG);
    EXPECT_EQ(cells[1].value.w_long, 0);
    // Three atoms for two parameters give -2, but the two that fit are still converted. The
    // surplus atom is not copied: the cell after the last argument is marked ATOM_NONE.
    EXPECT_EQ(typedmess_checkandconverttypes(e, 3, av, &count, cells), -2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cells[2].type, ATOM_NONE);
    // The first argument of "opt" is required, so zero atoms give -3, distinct from the -2 for
    // extra ones.
    EXPECT_EQ(typedmess_checkandconverttypes(e, 0, nullptr, &count, nullptr), -3);
    EXPECT_EQ(typedmess_checkandconverttypes(e, 3, av, nullptr, nullptr), -2);  // checks only
}

// Eight integer-class arguments without a receiver; nine words are too many.
void *eight(long a, long b, long c, long d, long e, long f, long g, long h) {
    // Each argument fills its own decimal digit, so the values 1 to 8 give 87654321. Two swapped
    // arguments would swap two digits and be seen.
    return reinterpret_cast<void *>(a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g +
                                    10000000 * h);
}
// Takes a parameter although the test passes no atoms. The result is 5 only if the word that
// arrives is zero.
void *no_args(long zero) { return reinterpret_cast<void *>(zero + 5); }
// The function returns a single word, so the four arguments are left here for the test to read.
// The integers are widened to double to share the array.
double g_mixed[4];
void *mixed(double a, long b, double c, long d) {
    g_mixed[0] = a;
    g_mixed[1] = static_cast<double>(b);
    g_mixed[2] = c;
    g_mixed[3] = static_cast<double>(d);
    return nullptr;
}

TEST(Funcall, PlacesBySignatureAndRefusesTheRest) {
    atom cells[9];
    for (int i = 0; i < 9; ++i) cells[i] = L(i + 1);
    EXPECT_EQ(funcall(as_method(eight), S("eight"), 8, cells), reinterpret_cast<void *>(87654321));
    EXPECT_EQ(funcall(as_method(no_args), S("none"), 0, nullptr), reinterpret_cast<void *>(5));
    // These fractions are exact in binary, so plain equality works without a tolerance.
    atom m[4] = {F(0.5), L(2), F(-1.25), L(4)};
    funcall(as_method(mixed), S("mixed"), 4, m);
    EXPECT_EQ(g_mixed[0], 0.5);
    EXPECT_EQ(g_mixed[1], 2);
    EXPECT_EQ(g_mixed[2], -1.25);
    EXPECT_EQ(g_mixed[3], 4);
    // One word more than the eight that fit. The call is refused with an error and a null result,
    // whereas a call to eight() with these values would have returned something else.
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(funcall(as_method(eight), S("nine"), 9, cells), nullptr); }),
              "error: nine: 4581298449: unknown argument combination\n");
    // A null function is checked for before the call and simply yields null.
    EXPECT_EQ(funcall(nullptr, S("null"), 1, cells), nullptr);
}

// --- Lookup and its fallbacks -------------------------------------------------------------------

TEST(DispatchLookup, AnythingTakesWhatTheClassLacks) {
    rec *a = make(any_class(), 2);
    EXPECT_EQ(send(&a->ob, "whatever", {L(1), L(2)}), "anything whatever 2\n");
    EXPECT_EQ(send(&a->ob, "bang", {}), "bang 2\n");
    // The fallback to "anything" belongs to sending, not to lookup: both lookup functions return
    // null for a selector that typedmess would still deliver. They differ in that the second one
    // also posts an error.
    EXPECT_EQ(typedmess_lookup_quiet(&a->ob, S("whatever"), 1), nullptr);
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(typedmess_lookup(&a->ob, S("whatever"), 1), nullptr); }),
              "error: doesn't understand \"whatever\"\n");
    freeobject(&a->ob);
}

TEST(DispatchLookup, CorruptReceiversAreReportedNotCalled) {
    // A made-up header whose check word is not that of a live object. Dispatch must notice this
    // before it follows the null method list.
    struct fake {
        void *messlist;
        t_ptr_int magic;
    } f{nullptr, 12345};
    auto *o = reinterpret_cast<object *>(&f);
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(typedmess(o, S("bang"), 0, nullptr), nullptr); }),
              "bug: typedmess: bang: corrupt object\n");
    // A corrupt receiver gives nullfn, which can be called harmlessly, while a valid object
    // lacking the method gives a plain null from the same function. Callers of zgetfn have to
    // allow for both.
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(zgetfn(o, S("bang")), as_method(nullfn)); }),
              "bug: zgetfn (bang): corrupt object\n");
    // Even a null object yields an entry instead of a null pointer, so its selector can be read
    // directly.
    EXPECT_EQ(object_mess(nullptr, S("bang"))->selector, S("nonmethod"));
}

TEST(DispatchLookup, ScannedAndHashedClassesFindEveryMethod) {
    // A short and a long method table are both tried. The first selector, the last one and a
    // missing one are sent to each, for example "s0", "s39" and "s_missing" when there are 40.
    for (int methods : {5, 40}) {
        std::string name = "dt_size_" + std::to_string(methods);
        qorclass *c = class_new(name.c_str(), nullptr, nullptr, sizeof(rec), nullptr, 0);
        // Only the last method takes an integer and uses another function, so a lookup that lands
        // on a neighbouring entry gives the wrong text. For the others the first code is already
        // 0, which ends the list, and the final 0 goes unread.
        for (int i = 0; i < methods; ++i)
            class_addmethod(c, i == methods - 1 ? as_method(m_int) : as_method(m_bang), ("s" + std::to_string(i)).c_str(),
                            i == methods - 1 ? ARG_LONG : 0, 0);
        class_register(S("nobox"), c);
        rec *o = make(c, 3);
        EXPECT_EQ(send(&o->ob, "s0", {}), "bang 3\n") << methods;
        EXPECT_EQ(send(&o->ob, ("s" + std::to_string(methods - 1)).c_str(), {L(6)}), "int 6\n") << methods;
        EXPECT_EQ(send(&o->ob, "s_missing", {}), "error: doesn't understand \"s_missing\"\n") << methods;
        freeobject(&o->ob);
    }
}

TEST_F(DispatchTest, GetfnFamilyAndObjectGetmethod) {
    EXPECT_EQ(zgetfn(&x->ob, S("nothing_here")), nullptr);
    method e = egetfn(&x->ob, S("nothing_here"));
    // The pointer is called on the next line, so the test stops here if it is not the do-nothing
    // function.
    ASSERT_EQ(e, as_method(nullfn));
    EXPECT_EQ(e(&x->ob), nullptr);
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(getfn(&x->ob, S("nothing_here")), as_method(nullfn)); }),
              "error: doesn't understand \"nothing_here\"\n");
    EXPECT_EQ(getfn(&x->ob, S("bang")), as_method(m_bang));
    EXPECT_EQ(object_getmethod(&x->ob, S("bang")), as_method(m_bang));
    // The getters signal a missing method differently: object_getmethod gives method_false,
    // my_object_getmethod gives null, and getfn gives nullfn with an error. A caller that switches
    // from one to another must change its test as well.
    EXPECT_EQ(object_getmethod(&x->ob, S("nothing_here")), as_method(method_false));
    // dt_rec has no method of its own called "free", yet the lookup answers with the library's
    // object_free.
    EXPECT_EQ(object_getmethod(&x->ob, S("free")), as_method(object_free));
    EXPECT_EQ(object_getmethod(nullptr, S("bang")), as_method(method_false));
    EXPECT_EQ(my_object_getmethod(&x->ob, S("nothing_here")), nullptr);
    EXPECT_EQ(my_object_getmethod(&x->ob, S("bang")), as_method(m_bang));
    EXPECT_TRUE(object_isnogood(nullptr));
    EXPECT_FALSE(object_isnogood(x));
}

TEST_F(DispatchTest, OwnMethodsComeBeforeTheClassOnes) {
    // A class made just for this test, because the flag set below changes how its objects are
    // looked up and dt_rec is shared with other tests.
    qorclass *c = class_new("dt_own", nullptr, nullptr, sizeof(rec), nullptr, 0);
    class_addmethod(c, as_method(m_bang), "bang", 0);
    class_addmethod(c, as_method(m_int), "int", ARG_LONG, 0);
    class_register(S("nobox"), c);
    c->flags |= CLASS_FLAG_OBJECT_METHOD;
    rec *o = make(c, 4);
    // The table maps a selector to a method object. It is found through the object's "methods"
    // entry, so the name used in the store call below is part of the contract.
    t_hashtab *own = hashtab_new(7);
    hashtab_store(own, S("int"), method_object_new(as_method(m_float), "int", ARG_FLOAT, 0));
    hashtab_store(own, S("direct"), method_object_new(as_method(m_direct), "direct", ARG_DIRECT, 0));
    object_obex_store(o, S("methods"), reinterpret_cast<object *>(own));

    // The class files m_int under "int", but the object's own entry with m_float wins, so the
    // integer 3 is converted to a double and "float 3" is heard.
    EXPECT_EQ(send(&o->ob, "int", {L(3)}), "float 3\n");
    EXPECT_EQ(send(&o->ob, "bang", {}), "bang 4\n");
    // An own direct-call method without a typed wrapper answers nothing.
    EXPECT_EQ(send(&o->ob, "direct", {L(1)}), "error: doesn't understand \"direct\"\n");
    // "bang" is not in the object's own table, so the search goes on to the class and returns the
    // very same entry.
    EXPECT_EQ(object_getmethod_object(&o->ob, S("bang")), class_getmethod_object(c, S("bang")));
    EXPECT_EQ(object_getmethod(&o->ob, S("int")), as_method(m_float));
    freeobject(&o->ob);
}

// --- Constructors through the qnew object ------------------------------------------------------

struct made {
    object ob;
    long n;
    symbol *s;
};
// The constructor receives only the message arguments, not its class, so it finds the class here.
// This must be set before the first dt_made is created.
qorclass *g_made_class = nullptr;

// The parameters have to match the codes ARG_LONG and ARG_DEFSYM given to class_new below, in that
// order.
void *made_new(long n, symbol *s) {
    auto *m = static_cast<made *>(object_alloc(g_made_class));
    m->n = n;
    m->s = s;
    return m;
}

// Reads a note left under "#N" and removes it, so a second call reports only what was recorded
// since. The result is empty when there is no note; otherwise the stored pointer is a symbol and
// its name is returned.
std::string qnew_note(const char *key) {
    object *v = nullptr;
    object_obex_lookup(gensym("#N")->binding, S(key), &v);
    object_obex_chuck(gensym("#N")->binding, S(key));
    return v ? reinterpret_cast<symbol *>(v)->name : "";
}

TEST(DispatchConstructors, TypedArgumentsAndTheirErrors) {
    g_made_class = class_new("dt_made", as_method(made_new), nullptr, sizeof(made), nullptr, ARG_LONG, ARG_DEFSYM, 0);
    ASSERT_EQ(class_register(S("nobox"), g_made_class), 0);
    // The results are ignored: these calls only throw away notes left by earlier creations, which
    // would otherwise pass for ones made by this test.
    qnew_note("missingarguments");
    qnew_note("badarguments");

    // The third atom is used only when the count is 3, in the case with extra arguments.
    atom av[3] = {L(5), Y("five"), L(6)};
    made *m = nullptr;
    EXPECT_EQ(posts_of([&] { m = static_cast<made *>(object_new_typed(S("nobox"), S("dt_made"), 2, av)); }), "");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->n, 5);
    EXPECT_EQ(m->s, S("five"));
    freeobject(&m->ob);

    // Missing and bad arguments are recorded for whoever creates, not posted.
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_new_typed(S("nobox"), S("dt_made"), 0, nullptr), nullptr); }), "");
    EXPECT_EQ(qnew_note("missingarguments"), "dt_made");
    // A symbol that does not start with "#" cannot become the integer that the first parameter
    // asks for.
    atom bad = Y("x");
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_new_typed(S("nobox"), S("dt_made"), 1, &bad), nullptr); }), "");
    EXPECT_EQ(qnew_note("badarguments"), "dt_made");

    // Extra arguments: made first, then warned about on the new object.
    EXPECT_EQ(posts_of([&] { m = static_cast<made *>(object_new_typed(S("nobox"), S("dt_made"), 3, av)); }),
              "warning: extra arguments creating object\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->n, 5);
    freeobject(&m->ob);

    // From a text.
    m = static_cast<made *>(object_new_parse(S("nobox"), S("dt_made"), "12 twelve"));
    // The text is split into atoms by type: "12" becomes an integer and "twelve" a symbol, which
    // is just what the constructor's codes accept.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->n, 12);
    EXPECT_EQ(m->s, S("twelve"));
    freeobject(&m->ob);
    // Each letter of the format names the type of one value. Nothing converts values passed
    // through "...", so the integer needs its L suffix to have the width that is read.
    m = static_cast<made *>(object_new_format(S("nobox"), S("dt_made"), "ls", 13L, S("thirteen")));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->n, 13);
    EXPECT_EQ(m->s, S("thirteen"));
    freeobject(&m->ob);
}

// --- Named and typed calls -------------------------------------------------------------------------

TEST_F(DispatchTest, ObjectMethodTypedByTypeOfEntry) {
    // Preset to a value that no method here returns, so the change to ATOM_NONE after the first
    // call proves that the atom was reset.
    atom rv = L(99);
    atom args[3] = {Y("set"), L(1), L(2)};
    heard().clear();
    // A null selector: the first symbol atom is the selector.
    EXPECT_EQ(object_method_typed(x, nullptr, 3, args, &rv), 0);
    EXPECT_EQ(rv.type, ATOM_NONE);
    // A first atom of another kind makes a "list".
    EXPECT_EQ(object_method_typed(x, nullptr, 2, args + 1, nullptr), 0);
    // A list method with a returned value: its result, and the atom it set.
    EXPECT_EQ(object_method_typed(x, S("ret"), 2, args + 1, &rv), 42);
    // The method was given two atoms and set ten times the count, hence 20, while its own result
    // 42 came back separately.
    EXPECT_EQ(rv.type, ATOM_LONG);
    EXPECT_EQ(rv.value.w_long, 20);
    // A method that returns an atom needs somewhere to put it. With a null pointer the call is
    // refused with -1, and m_ret is not entered.
    EXPECT_EQ(object_method_typed(x, S("ret"), 2, args + 1, nullptr), -1);
    // Typed methods get converted atoms; direct calls are refused.
    EXPECT_EQ(object_method_typed(x, S("opt"), 1, args + 1, nullptr), 0);
    EXPECT_EQ(object_method_typed(x, S("direct"), 1, args + 1, nullptr), -1);
    // Calls that were refused leave no line, so just four remain. In "atoms set 1 2" the leading
    // symbol was used up as the selector and is not repeated among the values.
    EXPECT_EQ(heard(), (std::vector<std::string>{"atoms set 1 2", "atoms list 1 2", "ret ret", "opt 1 0"}));

    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_method_typed(x, S("nothing_here"), 0, nullptr, &rv), -1); }),
              "error: doesn't understand \"nothing_here\"\n");
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_method_typed(nullptr, S("bang"), 0, nullptr, nullptr), -1); }),
              "warning: method bang called on invalid object\n");
    // The entry is supplied by the caller here, so there is no lookup to fall back on: a null
    // entry gives -1 although the object does have a "bang".
    EXPECT_EQ(object_method_typedfun(x, nullptr, S("bang"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(object_method_typedfun(x, class_mess(rec_class(), S("ret")), S("ret"), 0, nullptr, &rv), 42);
}

TEST_F(DispatchTest, ValueFormsBuildTheirAtoms) {
    heard().clear();
    EXPECT_EQ(object_method_parse(x, S("list"), "1 two 3.5", nullptr), 0);
    // The place for the returned atom comes before the format, since the values behind the format
    // are variable in number.
    EXPECT_EQ(object_method_format(x, S("list"), nullptr, "lsd", 4L, S("five"), 6.5), 0);
    EXPECT_EQ(object_method_long(x, S("int"), 7, nullptr), 0);
    // 0.1f is already rounded to single precision and widening does not restore the lost digits.
    // The expected text is built from the same cast, and it differs from that of the double
    // version on the next line.
    EXPECT_EQ(object_method_float(x, S("float"), 0.1f, nullptr), 0);
    EXPECT_EQ(object_method_double(x, S("float"), 0.1, nullptr), 0);
    // The value arrives as 255 and not as -1, so the char form does not sign-extend it.
    EXPECT_EQ(object_method_char(x, S("list"), 255, nullptr), 0);
    EXPECT_EQ(object_method_sym(x, S("sym"), S("s"), nullptr), 0);
    symbol *syms[2] = {S("p"), S("q")};
    EXPECT_EQ(object_method_sym_array(x, S("list"), 2, syms, nullptr), 0);
    double ds[2] = {1.5, 2.5};
    EXPECT_EQ(object_method_double_array(x, S("list"), 2, ds, nullptr), 0);
    // With a count of zero the array pointer may be null, and the message is still sent, as an
    // empty list.
    EXPECT_EQ(object_method_long_array(x, S("list"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"atoms list 1 two 3.5", "atoms list 4 five 6.5", "int 7",
                                                 "float " + num(static_cast<double>(0.1f)), "float 0.10000000000000001",
                                                 "atoms list 255", "sym s", "atoms list p q", "atoms list 1.5 2.5",
                                                 "atoms list"}));
}

TEST_F(DispatchTest, CallMethodGoesStraightToTheFunction) {
    atom rv;
    heard().clear();
    // Without a function there is nothing to look up instead, so the result is -2 even though the
    // object has a "ret" method. The empty list of heard lines confirms that it was not called.
    EXPECT_EQ(call_method_long(nullptr, x, S("ret"), 1, &rv), -2);
    EXPECT_EQ(call_method_typed(nullptr, x, S("ret"), 0, nullptr, &rv), -2);
    EXPECT_TRUE(heard().empty());
    // "anyname" is not a selector of the class. The symbol is just passed along to the function,
    // which shows that no lookup takes place.
    EXPECT_EQ(call_method_long(as_method(m_ret), x, S("anyname"), 1, &rv), 42);
    EXPECT_EQ(rv.value.w_long, 10);
    t_atom_long values[3] = {1, 2, 3};
    EXPECT_EQ(call_method_long_array(as_method(m_ret), x, S("arr"), 3, values, &rv), 42);
    EXPECT_EQ(rv.value.w_long, 30);
    EXPECT_EQ(heard(), (std::vector<std::string>{"ret anyname", "ret arr"}));
}

// Where the array arrived: on the calling thread's stack, or in a block.
struct array_seen {
    long count = 0;
    long first = 0, last = 0;
    bool on_stack = false;
    unsigned long block_size = 0;
};
// The method fills this in while it runs, because the array it inspects may be gone once the call
// has returned.
array_seen g_seen;

// Asks for the calling thread's stack range and tests the address against it, from the lowest byte
// up to but not including the end. The attributes must be destroyed after use. If they cannot be
// read, the answer is false.
bool on_this_stack(const void *p) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
    void *low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    auto *b = static_cast<const char *>(low);
    return static_cast<const char *>(p) >= b && static_cast<const char *>(p) < b + size;
}

// Reads the first and the last atom, so it must be called with at least one.
long m_seen(rec *, symbol *, long ac, atom *av, atom *) {
    g_seen.count = ac;
    g_seen.first = av[0].value.w_long;
    g_seen.last = av[ac - 1].value.w_long;
    g_seen.on_stack = on_this_stack(av);
    // The size may be asked only of a block from sysmem, so an address on the stack is left out
    // and recorded as 0.
    g_seen.block_size = g_seen.on_stack ? 0 : sysmem_ptrsize(av);
    return 0;
}

TEST_F(DispatchTest, ArraysUpTo2048ValuesStayOnTheStack) {
    // Each value equals its position counted from 1, so the last atom seen must equal the count.
    // The extra element serves the second call, one past the limit.
    std::vector<t_atom_long> values(2049);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<t_atom_long>(i + 1);
    ASSERT_EQ(call_method_long_array(as_method(m_seen), x, S("seen"), 2048, values.data(), nullptr), 0);
    EXPECT_EQ(g_seen.count, 2048);
    EXPECT_EQ(g_seen.last, 2048);
    EXPECT_TRUE(g_seen.on_stack);
    ASSERT_EQ(call_method_long_array(as_method(m_seen), x, S("seen"), 2049, values.data(), nullptr), 0);
    EXPECT_EQ(g_seen.count, 2049);
    EXPECT_EQ(g_seen.first, 1);
    EXPECT_EQ(g_seen.last, 2049);
    EXPECT_FALSE(g_seen.on_stack);
    // The block holds exactly the atoms passed, with no spare room.
    EXPECT_EQ(g_seen.block_size, 2049 * sizeof(atom));
}

// The decorated object answers for its decorator.
struct deco {
    object ob;
    // Created and freed by the test; the decorator only points to it.
    rec *inner;
};
// Dispatch calls this when the outer object lacks the method asked for. dt_deco has no "ping", so
// the message goes on to the object returned here.
void *deco_decorator(deco *d, symbol *) { return d->inner; }

TEST_F(DispatchTest, NamedCallsDecoratorsAndDefaults) {
    qorclass *c = class_new("dt_deco", nullptr, nullptr, sizeof(deco), nullptr, 0);
    class_addmethod(c, as_method(deco_decorator), "decorator", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    auto *d = static_cast<deco *>(object_alloc(c));
    d->inner = make(rec_class(), 9);

    heard().clear();
    EXPECT_EQ(object_method(x, S("ping"), reinterpret_cast<void *>(5), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              reinterpret_cast<void *>(1));
    // The result 9 is the inner object's id, although the call was made on the decorator.
    EXPECT_EQ(object_method(d, S("ping"), reinterpret_cast<void *>(6), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              reinterpret_cast<void *>(9));
    EXPECT_EQ(heard(), (std::vector<std::string>{"ping 1 5", "ping 9 6"}));
    // Answers with the object whose method would run: the inner one for a decorator, the object
    // itself for a plain receiver.
    EXPECT_EQ(object_method_direct_getobject(&d->ob, S("ping")), &d->inner->ob);
    EXPECT_EQ(object_method_direct_getmethod(&d->ob, S("ping")), as_method(m_ping));
    EXPECT_EQ(object_method_direct_getobject(&x->ob, S("ping")), &x->ob);
    EXPECT_EQ(object_getmethod(&d->ob, S("ping")), as_method(m_ping));

    // "getvalueof" without a method answers the default value.
    long ac = 0;
    atom *av = nullptr;
    // Here the arguments are places to write to: the count and the atom pointer are filled in by
    // the call. The block it returns belongs to the caller, who frees it below.
    object_method(x, S("getvalueof"), &ac, &av, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), S("object (dt_rec)"));
    sysmem_freeptr(av);
    EXPECT_EQ(posts_of([&] { object_method_direct_getmethod(&x->ob, S("getvalueof")); }),
              "warning: not allowed to get getvalueof method getvalueof with object_method_get\n");

    EXPECT_EQ(posts_of([&] {
                  EXPECT_EQ(object_method(x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr),
                            nullptr);
              }),
              "warning: trying to call NULL method\n");
    EXPECT_EQ(posts_of([&] {
                  EXPECT_EQ(object_method(nullptr, S("ping"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr),
                            nullptr);
              }),
              "warning: method ping called on invalid object\n");
    // The two objects were allocated separately, and freeing the decorator is not relied on to
    // release the inner one.
    freeobject(&d->inner->ob);
    freeobject(&d->ob);
}

// --- References to registered objects -------------------------------------------------------------

TEST(DispatchReferences, SplittingAndResolving) {
    rec *target = make(rec_class(), 11);
    ASSERT_EQ(object_register(S("dt_space"), S("dt:name"), target), target);
    // The combined symbol has the form "obj:", space, ":", name. The name itself contains a colon,
    // so splitting must cut at the first colon after the prefix and leave the rest whole:
    // "dt_space" and "dt:name".
    EXPECT_EQ(reg_object_singlesym(S("dt_space"), S("dt:name")), S("obj:dt_space:dt:name"));
    EXPECT_EQ(reg_object_singlesym(S("dt_space"), S("not_registered")), nullptr);

    struct row {
        const char *text;
        // 0 means that an object was found. The failing rows are an unregistered name, no name at
        // all, a wrong prefix and an empty space.
        long result;
    } rows[] = {{"obj:dt_space:dt:name", 0}, {"obj:dt_space:other", -1}, {"obj:dt_space", -1},
                {"object:dt_space:dt:name", -1}, {"obj::dt:name", -1}};
    for (const row &r : rows) {
        // The outputs start with recognisable leftovers, so a failing row proves that they were
        // reset to null and not just left untouched. The address 1 is only a marker and is not
        // followed.
        symbol *ns = S("stale"), *name = S("stale");
        object *o = reinterpret_cast<object *>(1);
        EXPECT_EQ(reg_object_singlesym_split_resolve(S(r.text), &ns, &name, &o), r.result) << r.text;
        if (r.result == 0) {
            EXPECT_EQ(ns, S("dt_space"));
            EXPECT_EQ(name, S("dt:name"));
            EXPECT_EQ(o, &target->ob);
        } else {
            EXPECT_EQ(ns, nullptr) << r.text;
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(o, nullptr);
        }
    }
    // The three output pointers are optional, and a failing split with none of them given still
    // returns -1.
    EXPECT_EQ(reg_object_singlesym_split_resolve(S("obj:a:b"), nullptr, nullptr, nullptr), -1);
    freeobject(&target->ob);
}

TEST(DispatchReferences, ARegisteredObjectAsSelectorGoesToItsKind) {
    // The target is neither a dictionary, an array nor a string: the message
    // goes to the receiver's method named after the target's class.
    qorclass *c = class_new("dt_refrecv", nullptr, nullptr, sizeof(rec), nullptr, 0);
    // The selector is the class name of the target created below, which is what a reference to
    // such an object is turned into.
    class_addmethod(c, as_method(m_atoms), "dt_rec", ARG_ATOMS, 0);
    class_register(S("nobox"), c);
    rec *receiver = make(c, 12);
    rec *target = make(rec_class(), 13);
    ASSERT_EQ(object_register(S("dt_space"), S("t13"), target), target);
    // Without atoms, the registered name is the one atom.
    EXPECT_EQ(send(&receiver->ob, "obj:dt_space:t13", {}), "atoms dt_rec t13\n");
    // With atoms, they go as they are.
    EXPECT_EQ(send(&receiver->ob, "obj:dt_space:t13", {L(1)}), "atoms dt_rec 1\n");
    // A reference to nothing registered is an unknown selector.
    EXPECT_EQ(send(&receiver->ob, "obj:dt_space:gone", {}), "error: doesn't understand \"obj:dt_space:gone\"\n");
    freeobject(&target->ob);
    freeobject(&receiver->ob);
}

// --- Method objects -------------------------------------------------------------------------------

TEST(MethodObjects, HoldOneEntry) {
    object *mo = method_object_new(as_method(m_int), "mo_int", ARG_LONG, ARG_DEFSYM, 0);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(method_object_getname(mo), S("mo_int"));
    EXPECT_EQ(method_object_getmethod(mo), as_method(m_int));
    // The codes are kept in order and closed by a 0, so a reader of the entry can find their end
    // without a count.
    EXPECT_EQ(method_object_getmesslist(mo)->argtypes[1], ARG_DEFSYM);
    EXPECT_EQ(method_object_getmesslist(mo)->argtypes[2], 0);
    method_object_setname(mo, S("renamed"));
    method_object_setmethod(mo, as_method(m_float));
    EXPECT_EQ(method_object_getname(mo), S("renamed"));
    EXPECT_EQ(method_object_getmethod(mo), as_method(m_float));
    // Without a function no entry is kept, and so the name "x" is not available either.
    object *empty = method_object_new(nullptr, "x", ARG_LONG, 0);
    EXPECT_EQ(method_object_getname(empty), nullptr);
    // Handing over another object's entry brings its name along, here the one changed by the
    // setter above.
    method_object_setmesslist(empty, method_object_getmesslist(mo));
    EXPECT_EQ(method_object_getname(empty), S("renamed"));
    freeobject(mo);
    freeobject(empty);
}

TEST(TypedWrappers, FiledPerClass) {
    EXPECT_EQ(class_addtypedwrapper(nullptr, as_method(m_int), "x", ARG_LONG, 0), -2);
    t_messlist *w = class_typedwrapper_get(rec_class(), S("wrapped"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->fun, as_method(m_wrapped));
    EXPECT_EQ(w->argtypes[0], ARG_LONG);
    // "direct" is a method of the class but has no wrapper, so the two kinds are looked up
    // separately and one does not stand in for the other.
    EXPECT_EQ(class_typedwrapper_get(rec_class(), S("direct")), nullptr);
    rec *x = make(rec_class(), 1);
    EXPECT_EQ(object_typedwrapper_get(&x->ob, S("wrapped")), w);
    freeobject(&x->ob);
}

// --- Class commands and enablers -------------------------------------------------------------------

long cmd_first(object *, symbol *, long, atom *, atom *) { return 1; }
// The two handlers return different numbers, so the result of a command tells which one is
// installed. The enablers below do the same with 1 and 0.
long cmd_second(object *, symbol *, long, atom *, atom *) { return 2; }
long enabled_yes(object *, symbol *) { return 1; }
long enabled_no(object *, symbol *) { return 0; }

TEST(ClassCommands, HandlersEnablersAndMethods) {
    qorclass *c = class_new("dt_commands", nullptr, nullptr, sizeof(rec), nullptr, 0);
    EXPECT_EQ(class_addcommand(c, as_method(cmd_first), nullptr, nullptr, "cut"), 0);
    EXPECT_EQ(class_addcommand_flags(c, as_method(cmd_first), as_method(enabled_yes), nullptr, "hidden",
                                     CLASS_COMMAND_NOMETHOD),
              0);
    EXPECT_EQ(class_addcommand(c, as_method(cmd_first), as_method(enabled_yes), nullptr, "paste"), 0);
    // Again: the handler and, when given, the enabler are replaced.
    EXPECT_EQ(class_addcommand(c, as_method(cmd_second), as_method(enabled_no), nullptr, "paste"), 0);
    class_register(S("nobox"), c);
    rec *o = make(c, 1);

    // Adding a command also files a method under the same name, one that takes atoms and returns
    // one. The flag used for "hidden" leaves that method out.
    EXPECT_EQ(class_mess(c, S("cut"))->argtypes[0], ARG_ATOMSRET);
    EXPECT_EQ(class_mess(c, S("hidden")), nullptr);  // a command only
    EXPECT_EQ(object_handlecommand(&o->ob, S("hidden"), 0, nullptr, nullptr), 1);
    EXPECT_EQ(object_commandenabled(&o->ob, S("hidden")), 1);
    EXPECT_EQ(object_commandenabled(&o->ob, S("cut")), 0);  // no enabler
    EXPECT_EQ(object_handlecommand(&o->ob, S("paste"), 0, nullptr, nullptr), 2);
    EXPECT_EQ(object_commandenabled(&o->ob, S("paste")), 0);
    // An unknown command gives 0, which is also what a handler may return, so the result alone
    // does not show whether a handler ran.
    EXPECT_EQ(object_handlecommand(&o->ob, S("none"), 0, nullptr, nullptr), 0);

    // Starts as a real function, so the null read afterwards proves that a failed search clears
    // the output.
    method fn = as_method(cmd_first);
    EXPECT_EQ(object_getcommand(&o->ob, S("none"), &fn), -1);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(object_getenabler(&o->ob, S("paste"), &fn), 0);
    EXPECT_EQ(fn, as_method(enabled_no));
    // The command exists, but without a place for the handler the search counts as failed.
    EXPECT_EQ(object_getcommand(&o->ob, S("paste"), nullptr), -1);
    freeobject(&o->ob);
}

// --- Calls with up to eight pointer-sized arguments ----------------------------------

// The words the last constructor or "pad" method was given.
std::vector<void *> g_words;
// Only its address matters: it is a non-null result for the functions below and not an object.
// What object_new returns for dt_pad must therefore not be used or freed.
int g_pad_made;

void *pad_new(void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7, void *a8) {
    // Stores all eight words, also those the caller did not supply, since the test is about what
    // those contain.
    g_words = {a1, a2, a3, a4, a5, a6, a7, a8};
    return &g_pad_made;
}
void *pad_method(object *, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7, void *a8) {
    g_words = {a1, a2, a3, a4, a5, a6, a7, a8};
    return &g_pad_made;
}

// Leaves non-zero words where a call's arguments travel, so that a callee
// reading past what it was given would find them.
__attribute__((noinline)) void *dirty(void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7, void *a8) {
    // Together with noinline this keeps the compiler from dropping the call, whose result nobody
    // uses.
    asm volatile("" ::: "memory");
    return reinterpret_cast<void *>(reinterpret_cast<long>(a1) ^ reinterpret_cast<long>(a2) ^ reinterpret_cast<long>(a3) ^
                                    reinterpret_cast<long>(a4) ^ reinterpret_cast<long>(a5) ^ reinterpret_cast<long>(a6) ^
                                    reinterpret_cast<long>(a7) ^ reinterpret_cast<long>(a8));
}

// Calls from C++ with fewer arguments than the callee takes pass zeros for
// the rest: every form that takes "..." reads a fixed number of words.
TEST(DirectCalls, PassTheArgumentsGivenAndZerosForTheRest) {
    // Static, so that running the test again in the same process does not register the two classes
    // a second time.
    static qorclass *base = nullptr, *sub = nullptr;
    if (!base) {
        base = class_new("dt_pad", as_method(pad_new), nullptr, sizeof(object) + 16, nullptr, ARG_DIRECT, 0);
        class_addmethod(base, as_method(pad_method), "pad", ARG_DIRECT, 0);
        ASSERT_EQ(class_register(S("nobox"), base), 0);
        sub = class_new("dt_pad_sub", as_method(pad_new), nullptr, sizeof(object) + 16, nullptr, ARG_DIRECT, 0);
        // The subclass is linked to its base before it is registered. It has no "pad" of its own,
        // so a call to the inherited method must reach the one in dt_pad.
        class_subclass(base, sub);
        ASSERT_EQ(class_register(S("nobox"), sub), 0);
    }
    // Allocated directly, because the constructor of these classes only records its arguments and
    // creates nothing.
    auto *x = static_cast<object *>(object_alloc(base));
    auto *y = static_cast<object *>(object_alloc(sub));
    t_linklist *list = linklist_new();
    linklist_append(list, x);
    t_hashtab *table = hashtab_new(0);
    hashtab_store(table, S("x"), x);

    // Recognisable non-zero words that are compared but never followed as pointers.
    auto *one = reinterpret_cast<void *>(0x11);
    auto *two = reinterpret_cast<void *>(0x22);
    const std::vector<void *> none(8, nullptr);
    // Extends the words a call passes to the full eight with nulls: two given words become those
    // two followed by six zeros.
    auto given = [&](std::initializer_list<void *> w) {
        std::vector<void *> out(w);
        out.resize(8, nullptr);
        return out;
    };
    struct row {
        const char *call;
        std::function<void()> run;
        std::vector<void *> words;
    };
    // The lambdas hold references to the locals above, so they may run only while this test does.
    // One call passes 0x22L in place of the pointer and expects the same word, since only the bits
    // count.
    const row table_of_calls[] = {
        {"object_new with none", [&] { object_new(S("nobox"), S("dt_pad")); }, none},
        {"object_new with two", [&] { object_new(S("nobox"), S("dt_pad"), one, 0x22L); }, given({one, two})},
        {"class_super_construct with one", [&] { class_super_construct(sub, one); }, given({one})},
        {"object_method with one", [&] { object_method(x, S("pad"), one); }, given({one})},
        {"object_this_method with two", [&] { object_this_method(x, S("pad"), one, two); }, given({one, two})},
        {"object_super_method with one", [&] { object_super_method(y, S("pad"), one); }, given({one})},
        {"linklist_methodall with one", [&] { linklist_methodall(list, S("pad"), one); }, given({one})},
        {"linklist_methodindex with two", [&] { linklist_methodindex(list, 0, S("pad"), one, two); }, given({one, two})},
        {"hashtab_methodall with none", [&] { hashtab_methodall(table, S("pad")); }, none},
        {"the list's methodall method", [&] { object_method(list, S("methodall"), S("pad"), one); }, given({one})},
        {"the list's methodindex method",
         [&] { object_method(list, S("methodindex"), reinterpret_cast<void *>(0L), S("pad"), two); }, given({two})},
        {"all eight", [&] { object_new(S("nobox"), S("dt_pad"), one, two, one, two, one, two, one, two); },
         given({one, two, one, two, one, two, one, two})},
    };
    for (const row &r : table_of_calls) {
        // Overwrites the words of the previous row, so a call that never reaches its callee fails
        // instead of matching old values.
        g_words.assign(8, reinterpret_cast<void *>(0xbad));
        // Has to come directly before the call under test, since anything run in between could
        // overwrite the leftovers.
        dirty(one, two, one, two, one, two, one, two);
        r.run();
        EXPECT_EQ(g_words, r.words) << r.call;
    }
    // The list and the table both hold x, so they are discarded without freeing their contents,
    // and x is then freed exactly once.
    linklist_chuck(list);
    hashtab_chuck(table);
    freeobject(x);
    freeobject(y);
}

}  // namespace
