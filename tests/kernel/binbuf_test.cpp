// Binbufs: the stored form, appending and deleting, cursors, the text form
// and reading text back, and the failures of a handle that cannot grow.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "probe_objects.h"
#include "qor/qor.h"

using namespace qor::test;

namespace {

// Puts a tag before the value so that atoms which print alike stay apart: the long 5 gives "L5",
// the symbol 5 gives "S5" and the placeholder 5 gives "$5". A type without a case of its own gives
// "T" and its number.
std::string text_of(const atom &a) {
    switch (a.type) {
        case ATOM_LONG: return "L" + std::to_string(a.value.w_long);
        case ATOM_FLOAT: {
            char buf[64];
            // Seventeen significant digits tell any two finite doubles apart, so floats with equal
            // text here are equal in value.
            std::snprintf(buf, sizeof buf, "F%.17g", a.value.w_float);
            return buf;
        }
        case ATOM_SYM: return std::string("S") + a.value.w_sym->name;
        case ATOM_OBJ: return "O";
        case ATOM_DOLLAR: return "$" + std::to_string(a.value.w_long);
        case ATOM_DOLLSYM: return std::string("D") + a.value.w_sym->name;
        case ATOM_SEMI: return ";";
        case ATOM_COMMA: return ",";
        default: return "T" + std::to_string(a.type);
    }
}

// Walks the binbuf with two cursors, both starting at 0: tp counts type bytes and vp counts bytes
// of values. They move at different rates because separators have a type byte but no value.
std::vector<atom> atoms_of(t_binbuf *b) {
    std::vector<atom> v;
    long tp = 0, vp = 0;
    atom a;
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) v.push_back(a);
    return v;
}

std::string contents(t_binbuf *b) {
    std::string out;
    // The space depends on out being empty, which holds only before the first atom, since text_of
    // never returns an empty string.
    for (const atom &a : atoms_of(b)) out += (out.empty() ? "" : " ") + text_of(a);
    return out;
}

std::string text(t_binbuf *b) {
    t_handle h = sysmem_newhandle(0);
    long len = -1;
    EXPECT_EQ(binbuf_totext(b, h, &len), 0);
    // The string is cut by the reported length, not by a terminator, so comparisons cover exactly
    // the bytes that binbuf_totext counted.
    std::string s(*h, static_cast<size_t>(len));
    sysmem_freehandle(h);
    return s;
}

// Replaces the contents by default; with add set, it appends and a separator in the text becomes
// an ordinary word. The call gets the address of a local pointer, so the caller's string object
// keeps its own.
short parse(t_binbuf *b, const std::string &s, bool add = false) {
    char *p = const_cast<char *>(s.c_str());
    return add ? binbuf_addtext(b, &p, static_cast<long>(s.size())) : binbuf_text(b, &p, static_cast<long>(s.size()));
}

// A binbuf holding exactly the atoms given.
struct holder {
    t_binbuf *b = binbuf_new();
    explicit holder(std::vector<atom> v = {}) {
        if (!v.empty()) {
            // With the last two arguments 0, symbols such as "$1x" stay symbols and no semicolon
            // is added, unlike binbuf_insert. Tests can thus store atoms that the other calls
            // would convert.
            EXPECT_EQ(binbuf_insq(b, static_cast<short>(v.size()), v.data(), 0, 0), 0);
        }
    }
    ~holder() { object_free(b); }
};

}  // namespace

// --- Stored form ------------------------------------------------------------------------------

TEST(Binbuf, ANewBinbufIsEmpty) {
    holder h;
    EXPECT_EQ(binbuf_countatoms(h.b), 0);
    // Type bytes come first and values start at b_valoffset. An empty binbuf has an 8-byte type
    // area and no values, so the offset, the used size and the handle size are all 8.
    EXPECT_EQ(h.b->b_valoffset, 8);
    EXPECT_EQ(h.b->b_used, 8);
    EXPECT_EQ(sysmem_handlesize(h.b->b_data), 8);
    EXPECT_EQ((*h.b->b_data)[0], 0);
    // A size of 3 rather than 0, so that a handle left alone can be told from one that was
    // emptied.
    t_handle out = sysmem_newhandle(3);
    long len = -1;
    EXPECT_EQ(binbuf_totext(h.b, out, &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(sysmem_handlesize(out), 3);  // left untouched
    sysmem_freehandle(out);
    EXPECT_STREQ(object_classname(h.b)->name, "binbuf");
}

TEST(Binbuf, AppendingKeepsTypesAndValuesApart) {
    holder h;
    // Many small inserts: the type area grows with room to spare.
    for (int i = 0; i < 300; ++i) {
        atom m[] = {S("n"), L(i)};
        binbuf_insert(h.b, nullptr, 2, m);
        // The type area needs a byte for each atom and one more. At 900 atoms that is 901 bytes,
        // and with the offset a multiple of 8 the values cannot start before 904.
        ASSERT_GE(h.b->b_valoffset, h.b->b_count + 1);
    }
    EXPECT_EQ(binbuf_countatoms(h.b), 900);
    EXPECT_EQ(h.b->b_valoffset % 8, 0);
    // Each insert adds three atoms, the third being the semicolon that binbuf_insert appends. Only
    // two of them have 8-byte values, hence 900 atoms but 600 values.
    EXPECT_EQ(h.b->b_used, h.b->b_valoffset + 600 * 8);
    std::vector<atom> v = atoms_of(h.b);
    ASSERT_EQ(v.size(), 900u);
    EXPECT_EQ(text_of(v[897]), "Sn");
    EXPECT_EQ(text_of(v[898]), "L299");
    EXPECT_EQ(text_of(v[899]), ";");
}

TEST(Binbuf, CursorsStopAtTheEnd) {
    holder h({L(5), T(ATOM_SEMI), S("x")});
    long tp = 0, vp = 0;
    int i = 0;
    EXPECT_EQ(binbuf_getint32(h.b, &tp, &vp, &i), 0);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(binbuf_getsemi(h.b, &tp, &vp), 0);
    EXPECT_EQ(binbuf_getint32(h.b, &tp, &vp, &i), 1);  // a symbol: moved past it
    EXPECT_EQ(tp, 3);
    // Two values of 8 bytes, for 5 and x; the semicolon moved tp alone. A failed read for the
    // wrong type still advances both cursors, while reads at the end, below, move neither.
    EXPECT_EQ(vp, 16);
    // Starts as a valid long, so the check for ATOM_NONE proves that the failing call overwrites
    // the atom.
    atom a = L(9);
    EXPECT_EQ(binbuf_getatom(h.b, &tp, &vp, &a), 1);
    EXPECT_EQ(a.type, ATOM_NONE);
    EXPECT_EQ(tp, 3);
    EXPECT_EQ(vp, 16);
    EXPECT_EQ(binbuf_getsemi(h.b, &tp, &vp), 1);
    EXPECT_EQ(tp, 3);
}

TEST(Binbuf, DeletingAtoms) {
    holder h({S("a"), L(1), T(ATOM_SEMI), S("b"), L(2), T(ATOM_SEMI)});
    // The first message: type bytes [0, 3), values [0, 16).
    binbuf_delete(h.b, 0, 3, 0, 16);
    EXPECT_EQ(contents(h.b), "Sb L2 ;");
    EXPECT_EQ(text(h.b), "b 2;\r");
    binbuf_delete(h.b, 5, 9, 0, 8);  // outside the buffer: refused
    EXPECT_EQ(contents(h.b), "Sb L2 ;");
    // The remaining message has the same shape as the first, two values and a semicolon, so the
    // same ranges now cover the whole buffer.
    binbuf_delete(h.b, 0, 3, 0, 16);
    EXPECT_EQ(binbuf_countatoms(h.b), 0);
    EXPECT_EQ((*h.b->b_data)[0], 0);
    atom m[] = {S("c")};
    binbuf_insert(h.b, nullptr, 1, m);
    EXPECT_EQ(text(h.b), "c;\r");
}

TEST(Binbuf, InsertTurnsPoundWordsIntoPlaceholders) {
    holder h;
    atom m[] = {S("set"), L(5)};
    binbuf_insert(h.b, nullptr, 2, m);
    EXPECT_EQ(text(h.b), "set 5;\r");
    atom bang[] = {S("bang")};
    binbuf_insert(h.b, nullptr, 1, bang);
    EXPECT_EQ(text(h.b), "set 5;\rbang;\r");

    holder p;
    atom pounds[] = {S("#1"), S("#0-x"), S("#12"), S("#")};
    binbuf_insert(p.b, nullptr, 4, pounds);
    EXPECT_EQ(contents(p.b), "$1 D0-x S#12 S# ;");
    // The conversion is done in place, so a caller that reuses its array after binbuf_insert finds
    // placeholders where the pound words were.
    EXPECT_EQ(text_of(pounds[0]), "$1");  // in the caller's list
    EXPECT_EQ(text(p.b), "$1 $0-x #12 #;\r");
    // A count of 0 stores nothing at all, not even the closing semicolon: the count stays at four
    // words and one semicolon.
    binbuf_insert(p.b, nullptr, 0, pounds);
    EXPECT_EQ(binbuf_countatoms(p.b), 5);
}

TEST(Binbuf, SetAppendAndTheirMethods) {
    holder h;
    // binbuf_set turns the words "," and ";" into separators, but adds no semicolon of its own.
    atom m[] = {S("a"), S(","), S("b"), S(";")};
    binbuf_set(h.b, nullptr, 4, m);
    EXPECT_EQ(text(h.b), "a, b;\r");
    // Appending also reads "$2" as a placeholder and drops the escaping backslash, which leaves
    // one symbol with a space in it.
    atom more[] = {S("$2"), S("x\\ y")};
    binbuf_append(h.b, nullptr, 2, more);
    EXPECT_EQ(contents(h.b), "Sa , Sb ; $2 Sx y");
    atom again[] = {S("q")};
    typedmess(reinterpret_cast<object *>(h.b), gensym("set"), 1, again);
    EXPECT_EQ(contents(h.b), "Sq");
    typedmess(reinterpret_cast<object *>(h.b), gensym("append"), 1, again);
    EXPECT_EQ(contents(h.b), "Sq Sq");
    binbuf_set(h.b, nullptr, 0, nullptr);
    EXPECT_EQ(binbuf_countatoms(h.b), 0);
}

// The methods take a message of any length whole: its count is not cut to
// the 16 bits of the functions' count.
TEST(Binbuf, TheMethodsTakeMessagesLongerThanAShortCount) {
    holder h;
    // Two lengths because a 16-bit cut fails in two ways: 40000 would become -25536, and 70000
    // would become 4464, a believable but wrong count.
    for (long n : {40000L, 70000L}) {
        std::vector<atom> many(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i) atom_setlong(&many[static_cast<std::size_t>(i)], i);
        object_method_typed(h.b, gensym("set"), n, many.data(), nullptr);
        EXPECT_EQ(binbuf_countatoms(h.b), n);
        object_method_typed(h.b, gensym("append"), n, many.data(), nullptr);
        ASSERT_EQ(binbuf_countatoms(h.b), 2 * n);
        const std::vector<atom> stored = atoms_of(h.b);
        EXPECT_EQ(atom_getlong(&stored[static_cast<std::size_t>(n - 1)]), n - 1);
        // The appended copy ends with the same value as the first, so a copy cut short or
        // misplaced shows up here.
        EXPECT_EQ(atom_getlong(&stored[static_cast<std::size_t>(2 * n - 1)]), n - 1);
    }
}

TEST(Binbuf, TypedInsertsAndHandles) {
    holder h;
    t_binbuf *other = binbuf_new();
    char types[] = "flosx";
    // The x takes no argument and stores the semicolon, so four arguments make five atoms.
    binbuf_vinsert(h.b, types, 0.1, -7, other, gensym("s"));
    std::vector<atom> v = atoms_of(h.b);
    ASSERT_EQ(v.size(), 5u);
    // An f argument passes through single precision, so the stored value is that of 0.1f and not
    // the double 0.1. The text form still shows 0.1.
    EXPECT_EQ(v[0].value.w_float, static_cast<double>(0.1f));
    EXPECT_EQ(text_of(v[1]), "L-7");
    EXPECT_EQ(v[2].value.w_obj, reinterpret_cast<object *>(other));
    EXPECT_EQ(text(h.b), "0.1 -7 (binbuf) s;\r");

    holder t;
    t_handle words = sysmem_newhandle(300 * 8);
    for (long i = 0; i < 300; ++i) reinterpret_cast<long *>(*words)[i] = i * 3;
    binbuf_inshandle(t.b, reinterpret_cast<long **>(words), 300);
    EXPECT_EQ(binbuf_countatoms(t.b), 300);
    EXPECT_EQ(text_of(atoms_of(t.b)[299]), "L897");
    sysmem_freehandle(words);

    t_atombuf *a = atombuf_frombinbuf(h.b, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(atombuf_count(a), 5);
    EXPECT_EQ(a->a_argv[3].value.w_sym, gensym("s"));
    atombuf_free(a);
    // Cursors standing at atom 3.
    a = atombuf_frombinbuf(h.b, 3, 24, 3);
    // Three atoms with values lie before the cursors, 3 type bytes and 3 * 8 = 24 value bytes,
    // which leaves the symbol s and the semicolon.
    EXPECT_EQ(atombuf_count(a), 2);
    EXPECT_EQ(a->a_argv[0].value.w_sym, gensym("s"));
    atombuf_free(a);
    object_free(other);
}

TEST(Binbuf, AtomListsAndDictionariesSeeTheStoredAtoms) {
    holder h({S("a"), L(1), T(ATOM_COMMA), T(ATOM_DOLLAR, 2), T(ATOM_SEMI)});
    long ac = 0;
    atom *av = nullptr;
    atom_setbinbuf(&ac, &av, h.b);
    ASSERT_EQ(ac, 5);
    EXPECT_EQ(text_of(av[2]), ",");
    EXPECT_EQ(text_of(av[3]), "$2");
    // The atom array was allocated by atom_setbinbuf, starting from a null pointer and a count of
    // 0, and the caller must free it.
    sysmem_freeptr(av);

    t_dictionary *d = dictionary_new();
    EXPECT_EQ(dictionary_appendbinbuf(d, gensym("k"), h.b), 0);
    long n = 0;
    atom *got = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("k"), &n, &got), 0);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(text_of(got[4]), ";");
    holder empty;
    // An empty binbuf is refused, and the dictionary must not be left with an entry for the key.
    EXPECT_EQ(dictionary_appendbinbuf(d, gensym("e"), empty.b), -1);
    EXPECT_EQ(dictionary_hasentry(d, gensym("e")), 0);
    object_free(d);
}

// --- Text form ----------------------------------------------------------------------------------

TEST(BinbufText, PiecesOfTheTextForm) {
    t_binbuf *obj = binbuf_new();
    // Symbols that would read as numbers are quoted, as are those with blanks, while separators,
    // quotes and a leading dollar get a backslash. Whole floats keep their point, so "2." does not
    // read back as a long. 1234.560059 is 1234.56 after single precision, and the text drops that
    // tail.
    struct row {
        atom a;
        const char *text;
    } rows[] = {
        {S("1.5"), "\"1.5\""},           {S("hello world"), "\"hello world\""},
        {S("a;b"), "a\\;b"},             {S("a,b"), "a\\,b"},
        {S("q\"t"), "q\\\"t"},           {S("$1x"), "\\$1x"},
        {S("-12"), "\"-12\""},           {S("0x1F"), "\"0x1F\""},
        {S(""), "\"\""},                 {S("a\tb"), "\"a\tb\""},
        {F(0.5), "0.5"},                 {F(2.0), "2."},
        {F(-0.25), "-0.25"},             {F(1234.560059), "1234.56"},
        {L(-42), "-42"},                 {T(ATOM_DOLLAR, 3), "$3"},
        {DS("1-vol"), "$1-vol"},         {DS("1 a"), "$1\\ a"},
        {O(obj), "(binbuf)"},            {T(ATOM_COMMA), ","},
        {T(ATOM_SEMI), ";\r"},           {T(7, 0), "???"},
    };
    for (const row &r : rows) {
        holder h({r.a});
        EXPECT_EQ(text(h.b), r.text) << text_of(r.a);
    }
    holder spacing({S("a"), S("b"), T(ATOM_SEMI), S("c"), T(ATOM_COMMA), S("d"), T(ATOM_SEMI)});
    // No space goes before a separator; one follows a comma, and after a semicolon the carriage
    // return takes its place.
    EXPECT_EQ(text(spacing.b), "a b;\rc, d;\r");
    // An atom without a known type keeps the atoms after it in step.
    holder unknown({T(7, 5), L(9)});
    // The unknown atom's value takes 8 bytes like any other; were it not stepped over, the next
    // atom would print 5 instead of 9.
    EXPECT_EQ(text(unknown.b), "??? 9");
    object_free(obj);
}

TEST(BinbufText, ReadingText) {
    holder h;
    EXPECT_EQ(parse(h.b, "foo 1 2.5 -3 $2 $1-vol \"a b\", x;\nnext"), 0);
    EXPECT_EQ(contents(h.b), "Sfoo L1 F2.5 L-3 $2 D1-vol Sa b , Sx ; Snext");
    // Reading replaces; adding appends with separators as plain words.
    EXPECT_EQ(parse(h.b, "a; b"), 0);
    EXPECT_EQ(contents(h.b), "Sa ; Sb");
    EXPECT_EQ(parse(h.b, "c, d", true), 0);
    EXPECT_EQ(contents(h.b), "Sa ; Sb Sc S, Sd");
    holder added;
    EXPECT_EQ(parse(added.b, "a; b", true), 0);
    EXPECT_EQ(contents(added.b), "Sa S; Sb");
    // The semicolon is a symbol here, so it is written with a backslash; a bare one would read
    // back as a separator.
    EXPECT_EQ(text(added.b), "a \\; b");
    // A negative length reads up to the first NUL.
    char withnul[] = "x y\0z";
    char *p = withnul;
    EXPECT_EQ(binbuf_text(h.b, &p, -1), 0);
    EXPECT_EQ(contents(h.b), "Sx Sy");
    // Nothing to read.
    EXPECT_EQ(binbuf_text(h.b, nullptr, 5), 0);
    // Null text counts as success, yet it still replaces: the two words read just before are gone.
    EXPECT_EQ(binbuf_countatoms(h.b), 0);
    // The older lexer, when it is selected, reads a quoted number as a number.
    const long was = cmdlex_setoldreadatom(1);
    EXPECT_EQ(parse(h.b, "\"12\" x"), 0);
    // The lexer choice outlives the call, so the old value must go back before the next parse. The
    // check above is an EXPECT, which does not return early and skip this.
    cmdlex_setoldreadatom(was);
    EXPECT_EQ(contents(h.b), "L12 Sx");
    EXPECT_EQ(parse(h.b, "\"12\" x"), 0);
    EXPECT_EQ(contents(h.b), "S12 Sx");
}

TEST(BinbufText, TextThatIsNotUtf8IsMacRoman) {
    holder h;
    // 0xD4 and 0xD5 are the curly single quotes of Mac Roman; 0x8A is a with diaeresis.
    EXPECT_EQ(parse(h.b, "\xD4hello world\xD5 caf\x8A"), 0);
    // The curly quotes act as plain quotes and join two words into one symbol, and the last letter
    // is stored as two bytes of UTF-8.
    EXPECT_EQ(contents(h.b), "Shello world Scaf\xC3\xA4");
}

TEST(BinbufText, ManyAtomsCrossTheReadersChunks) {
    std::string s;
    for (int i = 0; i < 9000; ++i) s += "w" + std::to_string(i) + (i % 3 == 2 ? ";\n" : " ");
    holder h;
    EXPECT_EQ(parse(h.b, s), 0);
    // 9000 words with a semicolon after every third one: 9000 + 3000.
    EXPECT_EQ(binbuf_countatoms(h.b), 12000);
    std::string back = text(h.b);
    holder again;
    EXPECT_EQ(parse(again.b, back), 0);
    EXPECT_EQ(contents(again.b), contents(h.b));
}

TEST(BinbufText, TheTextFormReadsBackAsTheSameAtoms) {
    // Besides the limits of a long, these are mostly symbols that look like something else, such
    // as a number, placeholder, object or separator. Each must come back with its type as well as
    // its text.
    holder h({L(0), L(LONG_MIN), L(LONG_MAX), S("plain"), S("two words"), S("-1.5"), S("$1"), S("$0"), S("#0"),
              S("a\\b"), S("\"q\""), S(""), S("x\ny"), S("(binbuf)"), S(";"), S(","), T(ATOM_SEMI), T(ATOM_COMMA),
              T(ATOM_DOLLAR, 9), DS("0-vol"), DS("2 x,;\"\\"), F(1.5), F(-1e20), F(1.0 / 3.0)});
    holder back;
    ASSERT_EQ(parse(back.b, text(h.b)), 0);
    std::vector<atom> in = atoms_of(h.b), out = atoms_of(back.b);
    ASSERT_EQ(in.size(), out.size()) << text(h.b);
    for (size_t i = 0; i < in.size(); ++i) {
        // The text keeps few decimals, so 1.0 / 3.0 cannot come back bit for bit. It is compared
        // with its own six-decimal form, 0.333333, within a relative tolerance.
        if (in[i].type == ATOM_FLOAT) {
            // As the trimmed decimal text reads.
            char buf[400];
            std::snprintf(buf, sizeof buf, "%f", in[i].value.w_float);
            EXPECT_EQ(out[i].type, ATOM_FLOAT);
            EXPECT_NEAR(out[i].value.w_float, std::atof(buf), 1e-9 * std::fabs(in[i].value.w_float));
        } else {
            EXPECT_EQ(text_of(out[i]), text_of(in[i])) << i;
        }
    }
}

// --- Handles that cannot grow ------------------------------------------------------------------

TEST(BinbufGrowth, AnAppendThatCannotGrowChangesNothing) {
    holder h({S("keep"), L(1), T(ATOM_SEMI)});
    const std::string before = contents(h.b);
    const t_atom_long used = h.b->b_used, offset = h.b->b_valoffset, count = h.b->b_count;
    // A binbuf that claims to use more than any handle may hold.
    h.b->b_used = 1L << 41;
    atom m[] = {S("more"), L(2)};
    std::string posted = posts_of([&] { EXPECT_EQ(binbuf_insq(h.b, 2, m, 1, 0), -1); });
    // The size asked for is the claimed use plus two new values of 8 bytes each.
    EXPECT_EQ(posted, "warning: couldn't grow binbuf to " + std::to_string((1L << 41) + 16) + "\n");
    // This call gives no result to check, so the posted warning is the only sign of failure.
    posted = posts_of([&] { binbuf_insert(h.b, nullptr, 2, m); });
    EXPECT_NE(posted.find("couldn't grow binbuf"), std::string::npos);
    EXPECT_EQ(h.b->b_valoffset, offset);
    EXPECT_EQ(h.b->b_count, count);
    // The true size goes back before the contents are compared; only this field was altered by the
    // test.
    h.b->b_used = used;
    EXPECT_EQ(contents(h.b), before);

    // Text that cannot be stored leaves the binbuf empty and says so.
    h.b->b_used = 1L << 41;
    posted = posts_of([&] { EXPECT_EQ(parse(h.b, "x y z", true), 1); });
    EXPECT_NE(posted.find("couldn't grow binbuf"), std::string::npos);
    // Unlike a failed insert, a failed read drops what was there before, even when adding. It also
    // resets b_used to 8, which removes the false claim and lets the next parse succeed.
    EXPECT_EQ(binbuf_countatoms(h.b), 0);
    EXPECT_EQ(h.b->b_used, 8);
    EXPECT_EQ(parse(h.b, "x y z"), 0);
    EXPECT_EQ(contents(h.b), "Sx Sy Sz");
}
