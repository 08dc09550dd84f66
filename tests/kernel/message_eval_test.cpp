// Message evaluation of atom lists, atom buffers and binbufs; the symbol
// conversion and saved forms of atom buffers; the table reader; getdollsym and
// atom_getobjclass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "probe_objects.h"
#include "qor/qor.h"

using namespace qor::test;

namespace {

// A receiver that records every message as "selector atoms..." and answers
// with itself.
struct receiver {
    // Has to stay the first member: object_alloc's result is cast to receiver, while ob() hands
    // out &x->ob as the object that gets the messages, so both must be the same address.
    object ob;
    // Points to the vector in bound_receiver, which sets it right after object_alloc. The receiver
    // itself is raw memory on which no C++ constructor or destructor runs, so it can't hold the
    // vector directly.
    std::vector<std::string> *heard;
};

// Marks each atom with its type so that atoms with the same text stay apart in the expectations:
// the integer 1 gives "L1", the symbol "1" gives "S1" and the float 1 gives "F1". Likewise a real
// placeholder for argument 3 gives "$3", but a symbol that merely spells it gives "S$3".
std::string text_of(const atom &a) {
    switch (a.type) {
        case ATOM_LONG: return "L" + std::to_string(a.value.w_long);
        case ATOM_FLOAT: {
            char buf[64];
            // %g drops trailing zeros, so 2.5 is written "F2.5" and 0.0 is "F0".
            std::snprintf(buf, sizeof buf, "F%g", a.value.w_float);
            return buf;
        }
        case ATOM_SYM: return std::string("S") + a.value.w_sym->name;
        case ATOM_DOLLAR: return "$" + std::to_string(a.value.w_long);
        case ATOM_DOLLSYM: return std::string("D") + a.value.w_sym->name;
        case ATOM_SEMI: return ";";
        case ATOM_COMMA: return ",";
        default: return "T" + std::to_string(a.type);
    }
}

// A count of 0 gives an empty string without reading av, so a null list is fine then.
std::string texts(long n, const atom *av) {
    std::string out;
    for (long i = 0; i < n; ++i) out += (i ? " " : "") + text_of(av[i]);
    return out;
}

// Returning x lets the tests compare an evaluation's result with the target. A message without
// arguments is recorded as the bare selector, with no space after it.
void *rec_anything(receiver *x, symbol *s, long argc, atom *argv) {
    std::string line = s->name;
    if (argc) line += " " + texts(argc, argv);
    x->heard->push_back(line);
    return x;
}

// The static local makes and registers the class on the first call only; later receivers share it.
qorclass *receiver_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("me_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
        class_addmethod(k, as_method(rec_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// One named receiver bound to its symbol for the test's lifetime.
struct bound_receiver {
    std::vector<std::string> heard;
    receiver *x;
    symbol *name;
    // Without a name the receiver can be reached only as the target passed to an evaluation. With
    // one, the symbol's binding also lets message text find it, as in "; me_recv c 1". Since
    // x->heard points into this struct, the struct must stay where it was built.
    explicit bound_receiver(const char *bound_to = nullptr) {
        x = static_cast<receiver *>(object_alloc(receiver_class()));
        x->heard = &heard;
        name = bound_to ? gensym(bound_to) : nullptr;
        if (name) name->binding = x;
    }
    ~bound_receiver() {
        // Unbind before freeing, so that the symbol never leads to a freed object and later tests
        // find the name unbound.
        if (name) name->binding = nullptr;
        freeobject(&x->ob);
    }
    object *ob() { return &x->ob; }
};

// The caller owns the result and frees it with object_free. binbuf_text gets the address of a
// local pointer, so moving that pointer leaves the caller's string alone.
t_binbuf *from_text(const std::string &text) {
    t_binbuf *b = binbuf_new();
    char *p = const_cast<char *>(text.c_str());
    EXPECT_EQ(binbuf_text(b, &p, static_cast<long>(text.size())), 0);
    return b;
}

// Starting from a count of 0 and a null list, the parser allocates the atoms itself. They are
// copied into the vector before that block is freed.
std::vector<atom> read(const std::string &text) {
    long ac = 0;
    atom *av = nullptr;
    atom_setparse_flags(&ac, &av, text.c_str(), 0);
    std::vector<atom> v(av, av + ac);
    sysmem_freeptr(av);
    return v;
}

}  // namespace

// --- Evaluation ------------------------------------------------------------------------------

TEST(MessageEval, TheFirstAtomDecidesTheSelector) {
    struct row {
        const char *text, *heard;
    } rows[] = {
        {"foo 1 2", "foo L1 L2"}, {"1", "int L1"},         {"1 2", "list L1 L2"},
        {"1.5 2", "list F1.5 L2"}, {"1.5", "float F1.5"}, {"bar", "bar"},
    };
    // Each row goes through both evaluators, aeval on parsed atoms and binbuf_eval on stored text,
    // which must agree. A lone number is sent as "int" or "float"; a number with more atoms behind
    // it becomes "list" and stays as the first argument. The record is cleared in between so that
    // each run is judged alone.
    for (const row &r : rows) {
        bound_receiver target;
        std::vector<atom> v = read(r.text);
        EXPECT_EQ(aeval(static_cast<long>(v.size()), v.data(), 0, nullptr, target.ob()), target.ob()) << r.text;
        EXPECT_EQ(target.heard, std::vector<std::string>{r.heard}) << r.text;
        t_binbuf *b = from_text(r.text);
        target.heard.clear();
        EXPECT_EQ(binbuf_eval(b, 0, nullptr, target.ob()), target.ob()) << r.text;
        EXPECT_EQ(target.heard, std::vector<std::string>{r.heard}) << r.text;
        object_free(b);
    }
}

TEST(MessageEval, CommasKeepTheReceiverAndSemicolonsNameANewOne) {
    bound_receiver target, recv("me_recv");
    t_binbuf *b = from_text("a, b; me_recv c 1, d; me_recv; e");
    std::string posted = posts_of([&] { binbuf_eval(b, 0, nullptr, target.ob()); });
    EXPECT_EQ(target.heard, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(recv.heard, (std::vector<std::string>{"c L1", "d"}));
    // "me_recv;" alone sends nothing; "e" after a semicolon names a receiver.
    EXPECT_EQ(posted, "error: e: no such object\n");
    object_free(b);
}

TEST(MessageEval, AnUnknownReceiverSkipsOnlyItsMessage) {
    bound_receiver target, recv("me_recv2");
    // The semicolon before me_recv2 names a receiver afresh, so "w" arrives despite the two
    // failures before it.
    t_binbuf *b = from_text("a; me_nobody x y, z; me_recv2 w");
    std::string posted = posts_of([&] { binbuf_eval(b, 0, nullptr, target.ob()); });
    // After the skipped message the comma leaves no receiver: "z" names one.
    EXPECT_EQ(posted, "error: me_nobody: no such object\nerror: z: no such object\n");
    EXPECT_EQ(target.heard, std::vector<std::string>{"a"});
    EXPECT_EQ(recv.heard, std::vector<std::string>{"w"});
    object_free(b);
}

TEST(MessageEval, ResultsAreThoseOfTheLastMethodCalled) {
    bound_receiver target;
    // With no atoms no method is called, so the result is null and not the target.
    EXPECT_EQ(aeval(0, nullptr, 0, nullptr, target.ob()), nullptr);
    t_binbuf *empty = binbuf_new();
    EXPECT_EQ(binbuf_eval(empty, 0, nullptr, target.ob()), nullptr);
    object_free(empty);

    // An object that understands nothing: the result becomes null.
    t_binbuf *other = binbuf_new();
    t_binbuf *b = from_text("foo 1");
    std::string posted = posts_of([&] { EXPECT_EQ(binbuf_eval(b, 0, nullptr, reinterpret_cast<object *>(other)), nullptr); });
    EXPECT_NE(posted.find("doesn't understand \"foo\""), std::string::npos) << posted;
    // A message that fails before it is sent leaves the result as it was.
    t_binbuf *c = from_text("foo, $1 2");
    // Once $1 is replaced, the second message starts with an object, which can't serve as a
    // selector. "foo" was sent already, so its result, the target, is what comes back.
    atom obj = O(other);
    posts_of([&] { EXPECT_EQ(binbuf_eval(c, 1, &obj, target.ob()), target.ob()); });
    EXPECT_EQ(target.heard, std::vector<std::string>{"foo"});
    object_free(b);
    object_free(c);
    object_free(other);
}

TEST(MessageEval, ArgumentsOfBinbufEvaluation) {
    bound_receiver target, named("me_named");
    t_binbuf *b = from_text("x $1 $2 #0");
    atom args[] = {F(2.5), S("s")};
    binbuf_eval(b, 2, args, target.ob());
    ASSERT_EQ(target.heard.size(), 1u);
    // "#0" is stored as a plain word by the text reader.
    EXPECT_EQ(target.heard[0], "x F2.5 Ss S#0");

    // Missing arguments are the integer 0; $10 is out of range; the symbol
    // "$10" stored by binbuf_set is the text of argument 1 followed by 0.
    target.heard.clear();
    t_binbuf *c = binbuf_new();
    atom set[] = {S("y"), S("$1"), T(ATOM_DOLLAR, 10), S("$10")};
    binbuf_set(c, nullptr, 4, set);
    atom seven = L(7);
    std::string posted = posts_of([&] { binbuf_eval(c, 1, &seven, target.ob()); });
    EXPECT_EQ(posted, "error: \"$\" variable out of range\n");
    // An out-of-range placeholder doesn't stop the message: it travels on as the symbol "$10". The
    // stored symbol "$10" instead takes argument 1, the 7, and appends "0", which gives "70".
    EXPECT_EQ(target.heard, std::vector<std::string>{"y L7 S$10 S70"});
    target.heard.clear();
    posts_of([&] { binbuf_eval(c, 0, nullptr, target.ob()); });
    EXPECT_EQ(target.heard, std::vector<std::string>{"y L0 S$10 S00"});

    // An argument names the receiver.
    t_binbuf *d = from_text("; $1 hello; $2 there; $3 z");
    atom names[] = {S("me_named"), L(3)};
    posted = posts_of([&] { binbuf_eval(d, 2, names, target.ob()); });
    EXPECT_EQ(named.heard, std::vector<std::string>{"hello"});
    EXPECT_EQ(posted, "error: 3: not a symbol\nerror: 0: not a symbol\n");
    object_free(b);
    object_free(c);
    object_free(d);
}

TEST(MessageEval, InstanceNumbersCountUpFromAThousand) {
    atom first[10], second[10];
    short n = 0;
    argpad(0, nullptr, &n, first);
    EXPECT_EQ(n, 10);
    argpad(0, nullptr, &n, second);
    EXPECT_GE(first[0].value.w_long, 1000);
    EXPECT_EQ(second[0].value.w_long, first[0].value.w_long + 1);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(text_of(first[i]), "L0");

    // "#0-vol" names the evaluated buffer's own instance.
    bound_receiver target;
    t_binbuf *b = binbuf_new();
    atom msg[] = {S("v"), S("#0-vol")};
    binbuf_insert(b, nullptr, 2, msg);
    binbuf_eval(b, 0, nullptr, target.ob());
    // argpad and binbuf_eval draw on one counter, so no other evaluation may come between these
    // calls. If the two argpad calls got 1000 and 1001, the evaluation gets 1002 and the receiver
    // hears "v S1002-vol".
    const long instance = second[0].value.w_long + 1;
    EXPECT_EQ(target.heard, std::vector<std::string>{"v S" + std::to_string(instance) + "-vol"});
    object_free(b);
}

TEST(MessageEval, AtomListsReportPlaceholdersOutOfRange) {
    bound_receiver target;
    t_atombuf *a = nullptr;
    char text[] = "m $1 $2-x #i3 #f2";
    char *h = text;
    atombuf_text(&a, &h, static_cast<long>(sizeof text - 1));
    std::string posted = posts_of([&] { atombuf_eval(a, 0, nullptr, target.ob()); });
    // Unlike binbuf_eval, which fills in 0, this evaluation leaves a missing $1 in the message as
    // the symbol "$1". The symbol $2-x loses its dollar sign and arrives as "2-x". Neither #i3 nor
    // #f2 posts anything.
    EXPECT_EQ(posted, "error: \"$\" variable out of range (1)\nerror: \"$\" symbol variable out of range\n");
    EXPECT_EQ(target.heard, std::vector<std::string>{"m S$1 S2-x L0 F0"});

    target.heard.clear();
    atom args[] = {S("one"), L(2)};
    atombuf_eval(a, 2, args, target.ob());
    // #f2 still arrives as 0 although argument 2 is given.
    EXPECT_EQ(target.heard, std::vector<std::string>{"m Sone S2-x L0 F0"});
    atombuf_free(a);
}

TEST(MessageEval, BadMessagesAndTheStackLimit) {
    bound_receiver target;
    atom obj = O(target.ob());
    std::vector<atom> v = {T(ATOM_DOLLAR, 1), S("x"), T(ATOM_SEMI), S("me_none")};
    // aeval counts its arguments from 0, so $1 is vec[1], the object. That can't be a selector,
    // hence the badly formed message. binbuf_eval, by contrast, takes $1 from the first entry.
    atom vec[] = {L(0), obj};
    std::string posted = posts_of([&] { aeval(4, v.data(), 2, vec, target.ob()); });
    EXPECT_EQ(posted, "error: badly formed message\nerror: me_none: no such object\n");

    // With a limit of 3 the first message, seven atoms long, is dropped, but "b 1" after the comma
    // still fits and is sent.
    t_binbuf *b = from_text("a 1 2 3 4 5 6, b 1");
    posted = posts_of([&] { binbuf_eval_dynamic(b, 0, nullptr, target.ob(), 3); });
    EXPECT_EQ(posted, "error: Message stack overflow\n");
    EXPECT_EQ(target.heard, std::vector<std::string>{"b L1"});
    target.heard.clear();
    binbuf_eval_dynamic(b, 0, nullptr, target.ob(), 0);
    binbuf_eval_dynamic(b, 0, nullptr, target.ob(), 5000);
    // Limits of 0 and 5000 both let the two messages through, so 0 doesn't mean "no room": two
    // runs of two messages make four.
    EXPECT_EQ(target.heard.size(), 4u);
    object_free(b);
}

TEST(MessageEval, LoadEvaluationAnswersOnlyANewObject) {
    bound_receiver target;
    t_binbuf *b = from_text("foo");
    EXPECT_EQ(binbuf_loadeval(b, 0, nullptr, target.ob()), nullptr);  // sent, but made nothing
    EXPECT_EQ(target.heard, std::vector<std::string>{"foo"});
    EXPECT_EQ(binbuf_chkload(b), 0);
    t_binbuf *t = from_text("table 1 2");
    EXPECT_EQ(binbuf_chkload(t), 1);
    EXPECT_EQ(binbuf_loadeval(t, 0, nullptr, target.ob()), nullptr);  // no table is made, nothing sent
    EXPECT_EQ(target.heard.size(), 1u);
    object_free(b);
    object_free(t);
}

// --- The table reader -----------------------------------------------------------------------

TEST(TableReader, IntegersAfterTheWordAndBaggage) {
    std::vector<atom> v = read("table 1 2 x");
    long **h = nullptr;
    long n = 0;
    std::string posted = posts_of([&] {
        // The word "table" is matched but not stored, so the values start at index 0. Reading ends
        // at "x", which is no integer, and leaves n at 2.
        EXPECT_EQ(atombuf_gethandle(static_cast<long>(v.size()), v.data(), &h, &n, gensym("table")), 0);
    });
    EXPECT_EQ(posted, "warning: extra baggage after table\n");
    ASSERT_EQ(n, 2);
    EXPECT_EQ((*h)[0], 1);
    EXPECT_EQ((*h)[1], 2);
    sysmem_freehandle(reinterpret_cast<t_handle>(h));
    EXPECT_EQ(atombuf_gethandle(static_cast<long>(v.size()), v.data(), &h, &n, gensym("other")), 1);

    t_binbuf *b = from_text("table 7 8 9");
    // The earlier handle has been freed, so the pointer is reset before a new table is read.
    h = nullptr;
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(binbuf_gethandle(b, &h, &n, gensym("table")), 0); }), "");
    ASSERT_EQ(n, 3);
    EXPECT_EQ((*h)[2], 9);
    sysmem_freehandle(reinterpret_cast<t_handle>(h));
    object_free(b);
}

// --- Atom buffers ---------------------------------------------------------------------------

TEST(AtomBuffer, SymbolConversion) {
    atom in[] = {S("$3"), S("$3-x"), S("$10"), S("$12"), S(","), S(";x"), S("a\\b"), S("$"), S("$0"), L(4),
                 S("a\\\\b\\ c")};
    t_atombuf *a = nullptr;
    atombuf_replace(&a, nullptr, 11, in);
    EXPECT_EQ(texts(a->a_argc, a->a_argv), "$3 D3-x D10 S$12 , ; Sab S$ S$0 L4 Sa\\b c");
    // In place on a range only.
    atom more[] = {S("$1"), S("$2")};
    atombuf_append(&a, nullptr, 2, more);
    EXPECT_EQ(atombuf_count(a), 13);
    EXPECT_EQ(text_of(a->a_argv[11]), "$1");
    atom front[] = {S("p")};
    atombuf_prepend(&a, nullptr, 1, front);
    EXPECT_EQ(text_of(a->a_argv[0]), "Sp");
    EXPECT_EQ(atombuf_misc(a), 3);
    // Writing straight into a_argv bypasses the conversion. Setting the range of one atom at index
    // 4 leaves this one a plain symbol; only the range that starts at 3 turns it into a
    // placeholder.
    a->a_argv[3] = S("$5");
    atombuf_set(a, 4, 1);
    EXPECT_EQ(text_of(a->a_argv[3]), "S$5");
    atombuf_set(a, 3, 1);
    EXPECT_EQ(text_of(a->a_argv[3]), "$5");
    atombuf_free(a);
}

TEST(AtomBuffer, SavedFormsAndSmallOperations) {
    atom in[] = {T(ATOM_DOLLAR, 2), S("a;b"), T(ATOM_SEMI), DS("1-v;"), S("$1x"), T(ATOM_COMMA), L(3)};
    t_atombuf *a = atombuf_new(7, in);
    atom out[7];
    out[0] = L(99);
    atombuf_save(a, out, 7);
    // Saving turns placeholders and separators into plain symbols that spell them, and puts a
    // backslash before special characters inside words, so "a;b" becomes a\;b. Numbers keep their
    // type.
    EXPECT_EQ(texts(7, out), "S$2 Sa\\;b S; S$1-v\\; S\\$1x S, L3");

    EXPECT_EQ(atombuf_misc(a), 2);
    atom x = S("x");
    atombuf_subst(a, &x, 7);  // the count: nothing changes
    atombuf_subst(a, &x, -1);
    atombuf_subst(a, &x, 6);
    // The index is a cursor that atombuf_next moves on: it reads atoms 5 and 6, then returns 1 at
    // 7, the count.
    long i = 5;
    atom got;
    EXPECT_EQ(atombuf_next(a, &i, &got), 0);
    EXPECT_EQ(atombuf_next(a, &i, &got), 0);
    EXPECT_EQ(text_of(got), "Sx");
    EXPECT_EQ(atombuf_next(a, &i, &got), 1);
    EXPECT_EQ(atombuf_firstatom(a, &got), 0);
    EXPECT_EQ(text_of(got), "$2");
    atombuf_free(a);

    t_atombuf *empty = atombuf_new(0, nullptr);
    EXPECT_EQ(atombuf_count(empty), 0);
    EXPECT_EQ(atombuf_firstatom(empty, &got), 1);
    EXPECT_EQ(atombuf_misc(empty), 0);
    atombuf_free(empty);
    t_atombuf *ending = atombuf_new(3, nullptr);
    ending->a_argv[0] = S("a");
    ending->a_argv[1] = S("b");
    ending->a_argv[2] = T(ATOM_SEMI);
    EXPECT_EQ(atombuf_misc(ending), 0);
    atombuf_free(ending);
}

TEST(AtomBuffer, TextFormAndBack) {
    t_atombuf *a = nullptr;
    char text[] = "a \"b c\" 1.5 -3 $1 $2-x, d;";
    char *p = text;
    atombuf_text(&a, &p, static_cast<long>(sizeof text - 1));
    // The comma and the semicolon are atoms of their own, and the quoted "b c" is one symbol,
    // which makes nine.
    ASSERT_EQ(atombuf_count(a), 9);
    t_handle h = sysmem_newhandle(0);
    long len = -1;
    EXPECT_EQ(atombuf_totext(a, h, &len), 0);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(len)), "a \"b c\" 1.5 -3 $1 $2-x, d;\r");

    // Commas and semicolons in words stay bare when the reader takes them as text.
    atom words[] = {S("x,y"), S("u;v")};
    t_atombuf *w = atombuf_new(2, words);
    atombuf_totext_flags(w, h, &len, 0);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(len)), "x\\,y u\\;v");
    atombuf_totext_flags(w, h, &len, 3);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(len)), "x,y u;v");
    t_atombuf *back = nullptr;
    atombuf_text_flags(&back, h, len, 3);
    EXPECT_EQ(texts(back->a_argc, back->a_argv), "Sx,y Su;v");

    t_atombuf *empty = atombuf_new(0, nullptr);
    EXPECT_EQ(atombuf_totext(empty, h, &len), 0);
    EXPECT_EQ(len, 0);
    // The handle held the previous text, so an empty buffer has to shrink it to nothing as well as
    // report length 0.
    EXPECT_EQ(sysmem_handlesize(h), 0);
    sysmem_freehandle(h);
    atombuf_free(a);
    atombuf_free(w);
    atombuf_free(back);
    atombuf_free(empty);
}

// A dollar sign is escaped only where the reader would take the word for an
// argument placeholder; elsewhere (an expression's "$i1") it is written as
// typed, and every text reads back as the atoms it came from.
TEST(AtomBuffer, DollarSignsInTheTextForm) {
    struct dollar_case {
        atom in;
        const char *text;
    };
    const dollar_case cases[] = {
        {S("$i1"), "$i1"},   {S("$f2"), "$f2"},    {S("a$b"), "a$b"},   {S("$"), "$"},
        {S("$1"), "\\$1"},  {S("$0"), "\\$0"},   {S("$12"), "\\$12"}, {S("$1 a"), "\"$1 a\""},
        {DS("1-$2"), "$1-$2"}, {T(ATOM_DOLLAR, 3), "$3"},
    };
    // All rows write into this one handle, so the text is always taken with the reported length.
    t_handle h = sysmem_newhandle(0);
    for (const dollar_case &c : cases) {
        atom one = c.in;
        t_atombuf *a = atombuf_new(1, &one);
        long len = -1;
        ASSERT_EQ(atombuf_totext(a, h, &len), 0);
        const std::string text(*h, static_cast<size_t>(len));
        EXPECT_EQ(text, c.text) << texts(1, &one);
        for (long flags : {0L, 3L}) {
            t_atombuf *back = nullptr;
            atombuf_text_flags(&back, h, len, flags);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(texts(back->a_argc, back->a_argv), texts(1, &one)) << text << " flags " << flags;
            atombuf_free(back);
        }
        t_binbuf *b = binbuf_new();
        binbuf_insert(b, nullptr, 1, &one);
        ASSERT_EQ(binbuf_totext(b, h, &len), 0);
        // A message buffer ends the message with a semicolon.
        EXPECT_EQ(std::string(*h, static_cast<size_t>(len)), std::string(c.text) + ";\r");
        object_free(b);
        atombuf_free(a);
    }
    sysmem_freehandle(h);
}

TEST(AtomBuffer, ManyAtomsFromText) {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += std::to_string(i) + " ";
    t_atombuf *a = nullptr;
    char *p = text.data();
    // Given -1 as the length, the reader finds the end of the text itself.
    atombuf_text(&a, &p, -1);
    ASSERT_EQ(atombuf_count(a), 10000);
    EXPECT_EQ(a->a_argv[9999].value.w_long, 9999);
    atombuf_free(a);
}

// --- Symbols and atoms -------------------------------------------------------------------------

TEST(Getdollsym, DigitsNameArguments) {
    // argv[0] stands for argument 0, so "2-foo" uses argv[2], and the float 2.5 is written with
    // two decimals. With a count of 1 that index is out of range and the result is null. A name
    // that starts with no digit also gives null.
    atom argv[] = {L(1000), S("one"), F(2.5), L(3)};
    symbol *two = gensym("2-foo");
    EXPECT_EQ(getdollsym(two, 3, argv), gensym("2.50-foo"));
    EXPECT_EQ(getdollsym(two, 1, argv), nullptr);
    // With no arguments at all, a leading 0 returns the symbol unchanged, where a leading 1 fails.
    EXPECT_EQ(getdollsym(gensym("0x"), 0, nullptr), gensym("0x"));
    EXPECT_EQ(getdollsym(gensym("1x"), 0, nullptr), nullptr);
    EXPECT_EQ(getdollsym(gensym("0-a"), 3, argv), gensym("1000-a"));
    EXPECT_EQ(getdollsym(gensym("a"), 3, argv), nullptr);
}

TEST(AtomGetobjclass, OnlyAnObjectOfTheNamedClass) {
    t_binbuf *b = binbuf_new();
    // A number and an object atom holding null must both give null, just like an object of another
    // class.
    atom a = O(b), n = L(1), none = O(nullptr);
    EXPECT_EQ(atom_getobjclass(&a, gensym("binbuf")), reinterpret_cast<object *>(b));
    EXPECT_EQ(atom_getobjclass(&a, gensym("atomarray")), nullptr);
    EXPECT_EQ(atom_getobjclass(&n, gensym("binbuf")), nullptr);
    EXPECT_EQ(atom_getobjclass(&none, gensym("binbuf")), nullptr);
    object_free(b);
}
