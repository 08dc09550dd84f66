// String objects: creation, growth, changes (also from the string's own
// text), conversions to and from atoms and blobs, clones, the value protocol
// and the lock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "atom_builders.h"
#include "test_support.h"

namespace {

using qor::test::O;
using qor::test::log_caught_up;
using qor::test::log_count;

std::string text_of(t_string *s) { return s->text ? std::string(s->text) : std::string("<none>"); }

// --- Creation and growth -------------------------------------------------------------------

TEST(StringNew, TakesTheWholeTextOrItsFirstBytes) {
    // A length of 0 or -1 takes the whole text, and a positive one cuts it. The capacity counts
    // the terminator: "hello" cut to 3 is "hel" with capacity 4.
    struct Case {
        const char *source;
        long len;
        const char *text;
        long capacity;
    } cases[] = {
        {"hello", 0, "hello", 6},
        {"hello", 3, "hel", 4},
        {"hello", 5, "hello", 6},
        {"hi", 100, "hi", 3},    // a length reads no further than the text
        {"hello", -1, "hello", 6},
        {"", 0, "", 1},
    };
    for (const Case &c : cases) {
        t_string *s = string_new_fromcstring(c.source, c.len);
        EXPECT_EQ(text_of(s), c.text) << c.source << " " << c.len;
        EXPECT_EQ(s->length, static_cast<long>(std::strlen(c.text)));
        EXPECT_EQ(s->capacity, c.capacity);
        EXPECT_EQ(s->lock, nullptr);
        freeobject(&s->ob);
    }
    // A null source leaves the string without a block. That differs from "", which has a text and
    // a capacity of 1.
    t_string *none = string_new(nullptr);
    EXPECT_EQ(none->text, nullptr);
    EXPECT_EQ(none->length, 0);
    EXPECT_EQ(none->capacity, 0);
    EXPECT_EQ(string_getptr(none), nullptr);
    freeobject(&none->ob);
}

// Short texts are kept with the string itself, long ones in a block of their
// own; every change that puts another block in place, and freeing, must
// treat both alike (a wrong free is logged as a bad pointer, a missed one
// leaks).
TEST(StringNew, ShortAndLongTextsChangeAndFreeAlike) {
    ASSERT_TRUE(log_caught_up());
    // The count before the loop is the baseline, so messages logged earlier do not fail the
    // comparison at the end.
    const int bad_before = log_count("trying to free bad ptr");
    // With the terminator, 255 and 256 characters need 256 and 257 bytes, so the sizes fall on
    // both sides of a 256-byte block as well as far from it.
    for (size_t n : {size_t{0}, size_t{10}, size_t{255}, size_t{256}, size_t{2000}}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'q');
        {
            // Grown by an append: the text moves to a new block.
            t_string *a = string_new(text.c_str());
            EXPECT_EQ(text_of(a), text);
            EXPECT_EQ(a->capacity, static_cast<long>(n + 1));
            // A new string has capacity n + 1 and no room to spare, so these four characters force
            // a new block at every size in the loop.
            string_append(a, "tail");
            EXPECT_EQ(text_of(a), text + "tail");
            freeobject(&a->ob);

            // Replaced by an adopted block, and by a reserve.
            t_string *b = string_new(text.c_str());
            char *block = sysmem_newptr(8);
            std::strcpy(block, "taken");
            // The return value is the length of the adopted text. From here the string owns the
            // block, and freeing the object releases it, so the test must not free it too.
            EXPECT_EQ(string_setptr(b, block), 5);
            EXPECT_EQ(b->text, block);
            freeobject(&b->ob);
            t_string *c = string_new(text.c_str());
            // n + 100 is more than the n + 1 bytes the string starts with, so the text has to move
            // at each size.
            string_reserve(c, static_cast<long>(n) + 100);
            EXPECT_EQ(text_of(c), text);
            EXPECT_EQ(c->capacity, static_cast<long>(n) + 100);
            freeobject(&c->ob);

            // Changed in place, cloned, then freed as it is.
            t_string *d = string_new(text.c_str());
            // Clearing keeps the block. For n = 0 the capacity is 1 and "ab" needs 3 bytes, so the
            // append grows. From n = 10 on it fits, and the string is freed with the block it was
            // created with.
            string_clear(d);
            string_append(d, "ab");  // fits when there is room for it
            t_string *e = string_clone(d);
            EXPECT_EQ(text_of(e), "ab");
            // Two strings sharing one block would free it twice in the lines below.
            EXPECT_NE(e->text, d->text);
            freeobject(&d->ob);
            freeobject(&e->ob);
        }
    }
    ASSERT_TRUE(log_caught_up());
    EXPECT_EQ(log_count("trying to free bad ptr"), bad_before);
}

TEST(StringAppend, GrowsByTheAppendedLengthPlus512) {
    t_string *s = string_new("hello");
    ASSERT_EQ(s->capacity, 6);
    string_append(s, "0123456789");
    // The old capacity, the appended length and 512 add up: 6 + 10 + 512 = 528. The spare room
    // lets a run of short appends go on without a new block each time.
    EXPECT_EQ(s->capacity, 528);
    EXPECT_EQ(s->length, 15);
    EXPECT_EQ(text_of(s), "hello0123456789");
    // The block's address is kept to show that the next append writes in place: 15 + 3 characters
    // and the terminator need 19 of 528 bytes.
    char *block = s->text;
    string_append(s, "abc");  // fits: no new block
    EXPECT_EQ(s->text, block);
    EXPECT_EQ(s->capacity, 528);
    // Exactly filling the block needs room for the terminator: it grows.
    string_clear(s);
    // 527 characters and the terminator take exactly 528 bytes, which still fits. One more
    // character needs 529 and makes the block grow.
    std::string fill(527, 'x');
    string_append(s, fill.c_str());
    EXPECT_EQ(s->capacity, 528);
    // An empty append to a full block needs no more bytes and must not grow it.
    string_append(s, "");
    EXPECT_EQ(s->capacity, 528);
    string_append(s, "y");
    EXPECT_EQ(s->capacity, 528 + 1 + 512);
    EXPECT_EQ(s->length, 528);
    freeobject(&s->ob);
}

TEST(StringAppend, LengthsAndMissingTexts) {
    // A length past the end stops at the terminator, and a negative one takes the whole text. Zero
    // appends nothing here, whereas string_new_fromcstring takes zero as the whole text. A null
    // text appends nothing, whatever the length.
    struct Case {
        const char *t;
        long n;
        const char *result;
    } cases[] = {
        {"abcd", 100, "xabcd"}, {"abcd", -1, "xabcd"}, {"abcd", 2, "xab"},
        {"abcd", 0, "x"},       {nullptr, 3, "x"},
    };
    for (const Case &c : cases) {
        t_string *s = string_new("x");
        string_append_len(s, c.t, c.n);
        EXPECT_EQ(text_of(s), c.result) << c.n;
        EXPECT_EQ(s->length, static_cast<long>(std::strlen(c.result)));
        freeobject(&s->ob);
    }
    // A string without text starts a block.
    t_string *none = string_new(nullptr);
    string_append(none, "abc");
    EXPECT_EQ(text_of(none), "abc");
    // The string had capacity 0, so the growth rule gives 0 + 3 + 512 = 515.
    EXPECT_EQ(none->capacity, 3 + 512);
    freeobject(&none->ob);
}

// Each call is given a pointer into the string's own block. The source may therefore overlap the
// destination, or lie in a block that is about to be replaced.
TEST(StringAppend, FromItsOwnText) {
    t_string *s = string_new("abc");
    string_append(s, s->text);  // grows: the old block is read before it goes
    EXPECT_EQ(text_of(s), "abcabc");
    // The source "bc" ends at the very terminator that the append overwrites. Its length has to be
    // known before the copying starts, or the copy would run after its own output.
    string_append(s, s->text + 4);  // fits
    EXPECT_EQ(text_of(s), "abcabcbc");
    // The tail "abcbc" moves to the front of the same block. Source and destination overlap, so
    // the copy must allow for that.
    string_replace(s, string_getptr(s) + 3);
    EXPECT_EQ(text_of(s), "abcbc");
    string_replace(s, string_getptr(s));
    EXPECT_EQ(text_of(s), "abcbc");
    string_replace_len(s, string_getptr(s) + 1, 2);
    EXPECT_EQ(text_of(s), "bc");
    // This setter fits the block to the text: two characters and the terminator give capacity 3.
    // The source is in the old block, which must be read before it is let go.
    string_setvaluetext(s, s->text);
    EXPECT_EQ(text_of(s), "bc");
    EXPECT_EQ(s->capacity, 3);
    freeobject(&s->ob);
}

// --- Changing ------------------------------------------------------------------------------

TEST(StringChange, ReserveReplaceClearChop) {
    t_string *s = string_new("abcd");
    string_reserve(s, 100);
    EXPECT_EQ(s->capacity, 100);
    EXPECT_EQ(text_of(s), "abcd");
    // A reserve below the present capacity does nothing, so reserving never shrinks the block.
    string_reserve(s, 10);
    EXPECT_EQ(s->capacity, 100);
    string_replace(s, "xyz");
    EXPECT_EQ(text_of(s), "xyz");
    // string_replace reuses a block that is large enough and leaves its capacity alone, unlike
    // string_setvaluetext, which fits the block to the text.
    EXPECT_EQ(s->capacity, 100);
    string_clear(s);
    EXPECT_EQ(text_of(s), "");
    EXPECT_EQ(s->length, 0);
    freeobject(&s->ob);

    // Chopping removes characters from the end: 3 off "abcd" leaves "a". Taking off as many as
    // there are, or more, empties the text, and zero or a negative count changes nothing.
    struct Case {
        long n;
        const char *result;
    } chops[] = {{10, ""}, {4, ""}, {3, "a"}, {0, "abcd"}, {-2, "abcd"}};
    for (const Case &c : chops) {
        t_string *t = string_new("abcd");
        string_chop(t, c.n);
        EXPECT_EQ(text_of(t), c.result) << c.n;
        EXPECT_EQ(t->length, static_cast<long>(std::strlen(c.result)));
        freeobject(&t->ob);
    }
    t_string *none = string_new(nullptr);
    string_reserve(none, 8);
    EXPECT_EQ(text_of(none), "");
    EXPECT_EQ(none->capacity, 8);
    freeobject(&none->ob);
}

TEST(StringChange, Substitute) {
    // Matches are taken from left to right without overlap: in "aaa" the first "aa" becomes "b"
    // and the last "a" stays. An empty search text matches nowhere. The Kelvin sign takes three
    // bytes but matches the one-byte "k", so the length of a match must be measured in the text,
    // not taken from the search text. The literals with stray bytes are split because a following
    // "A" or "b" would be read as part of the hex escape.
    struct Case {
        const char *text, *find, *replacement;
        long ignorecase;
        const char *result;
    } cases[] = {
        {"a-b-c", "-", "+", 0, "a+b+c"},
        {"Foo foo FOO", "foo", "bar", 0, "Foo bar FOO"},
        {"Foo foo FOO", "foo", "bar", 1, "bar bar bar"},
        {"aaa", "aa", "b", 0, "ba"},
        {"été", "é", "e", 0, "ete"},
        {"abc", "", "x", 0, "abc"},
        {"abc", "b", "", 0, "ac"},
        // Case is folded beyond ASCII, whatever the locale.
        {"ÉTÉ été Été", "été", "x", 1, "x x x"},
        {"ÉTÉ été", "été", "x", 0, "ÉTÉ x"},
        {"ΑΒΓ αβγ", "αβγ", "-", 1, "- -"},
        {"Жук жук", "ЖУК", "bug", 1, "bug bug"},
        {"Straße STRASSE", "straße", "road", 1, "road STRASSE"},  // one character to one
        {"\xE2\x84\xAA k K", "k", "n", 1, "n n n"},               // the Kelvin sign folds to k
        {"a\xFF\xFE" "A", "a", "b", 1, "b\xFF\xFE" "b"},         // stray bytes pass through
        {"\xFFx\xFF", "\xFF", "y", 1, "yxy"},
    };
    for (const Case &c : cases) {
        t_string *s = string_new(c.text);
        string_substitute(s, c.find, c.replacement, c.ignorecase);
        EXPECT_EQ(text_of(s), c.result) << c.text << " / " << c.find;
        // Replacements can make the text longer or shorter, so the stored length is checked
        // against the real one.
        EXPECT_EQ(s->length, static_cast<long>(std::strlen(c.result)));
        freeobject(&s->ob);
    }
}

TEST(StringChange, SubstituteTextArguments) {
    // Without a text there is nothing to copy, and the result is null rather than an empty block.
    EXPECT_EQ(stringutils_substitute(nullptr, "a", "b", 0), nullptr);
    struct Case {
        const char *find, *replacement;
        const char *result;
    } cases[] = {
        {nullptr, "x", "a-b"},  // nothing to find: a copy
        {"-", nullptr, "ab"},   // no replacement: removed
    };
    for (const Case &c : cases) {
        // The result is a new block that the caller frees, even when nothing was replaced.
        char *out = stringutils_substitute("a-b", c.find, c.replacement, 1);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.result);
        sysmem_freeptr(out);
    }
}

TEST(StringChange, SetptrAdoptsTheBlock) {
    t_string *s = string_new("old");
    char *block = sysmem_newptr(16);
    std::strcpy(block, "adopted");
    EXPECT_EQ(string_setptr(s, block), 7);
    EXPECT_EQ(s->text, block);
    // The capacity is counted from the text, 7 characters and the terminator, and not from the 16
    // bytes that were allocated.
    EXPECT_EQ(s->capacity, 8);
    // Adopting the block it already holds must not free that block first, or the string would be
    // left pointing at released memory.
    EXPECT_EQ(string_setptr(s, s->text), 7);  // its own block stays
    EXPECT_EQ(text_of(s), "adopted");
    // A null pointer takes the text away altogether: the string is back in the state of
    // string_new(nullptr), not empty.
    EXPECT_EQ(string_setptr(s, nullptr), 0);
    EXPECT_EQ(s->text, nullptr);
    EXPECT_EQ(s->capacity, 0);
    freeobject(&s->ob);
}

// --- Atoms, text and blobs -----------------------------------------------------------------

TEST(StringValue, SetvalueofWritesAtomsAsText) {
    t_string *s = string_new("before");
    atom av[3];
    atom_setsym(&av[0], gensym("foo"));
    atom_setfloat(&av[1], 1.5);
    atom_setsym(&av[2], gensym("a b"));
    EXPECT_EQ(string_setvalueof(s, 3, av), 0);
    // Atoms are joined by single spaces. A symbol that contains a space is quoted, so that reading
    // the text back gives one atom and not two.
    EXPECT_EQ(text_of(s), "foo 1.5 \"a b\"");
    EXPECT_EQ(s->capacity, s->length + 1);
    // A null list is fine with a count of 0 and gives the empty text, with one byte for the
    // terminator.
    EXPECT_EQ(string_setvalueof(s, 0, nullptr), 0);
    EXPECT_EQ(text_of(s), "");
    EXPECT_EQ(s->capacity, 1);
    // A writer error leaves the text as it was.
    string_replace(s, "kept");
    // Two atoms with no list is an error. The string may change its text only after the atoms have
    // been written successfully.
    EXPECT_EQ(string_setvalueof(s, 2, nullptr), -1);
    EXPECT_EQ(text_of(s), "kept");
    freeobject(&s->ob);
}

TEST(StringValue, GetvalueofReadsTheTextAsAtoms) {
    t_string *s = string_new("1 2 foo");
    long n = 0;
    atom *av = nullptr;
    // With a count of 0 and a null list, the call allocates the atoms, and the caller frees them.
    EXPECT_EQ(string_getvalueof(s, &n, &av), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(av[0].type, ATOM_LONG);
    EXPECT_EQ(av[1].value.w_long, 2);
    EXPECT_EQ(av[2].value.w_sym, gensym("foo"));
    sysmem_freeptr(av);
    t_string *none = string_new(nullptr);
    n = 0;
    av = nullptr;
    // A string without text succeeds with no atoms, which is not an error.
    EXPECT_EQ(string_getvalueof(none, &n, &av), 0);
    EXPECT_EQ(n, 0);
    freeobject(&s->ob);
    freeobject(&none->ob);
}

TEST(StringValue, GetvaluetextIntoTheCallersBufferOrANewBlock) {
    t_string *s = string_new("hello");
    char buf[4] = {'?', '?', '?', '?'};
    // On entry the size is the room in the caller's buffer. Four bytes hold three characters and
    // the terminator, so "hello" is cut to "hel".
    long size = 4;
    char *text = buf;
    EXPECT_EQ(string_getvaluetext(s, &size, &text), 0);
    EXPECT_STREQ(buf, "hel");
    // A size of 0 with a null pointer asks for a new block. The size that comes back includes the
    // terminator, 6 for "hello", and the caller frees the block.
    size = 0;
    text = nullptr;
    EXPECT_EQ(string_getvaluetext(s, &size, &text), 0);
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(text, "hello");
    sysmem_freeptr(text);
    char *copy = string_copycstr(s);
    EXPECT_STREQ(copy, "hello");
    EXPECT_NE(copy, s->text);
    sysmem_freeptr(copy);
    EXPECT_EQ(string_getvaluetext(s, nullptr, &text), -1);
    freeobject(&s->ob);
}

TEST(StringValue, BlobsRoundTrip) {
    for (const char *source : {"some text", ""}) {
        t_string *s = string_new(source);
        char **blob = nullptr;
        ASSERT_EQ(string_serializeblob(s, &blob), 0);
        const long size = sysmem_handlesize(blob);
        // The blob stores the terminator too, so even the empty text gives one byte and can be
        // told from a blob of size 0.
        EXPECT_EQ(size, s->length + 1);
        t_string *back = string_new(nullptr);
        EXPECT_EQ(string_deserializeblob(back, size, *blob), 0);
        EXPECT_EQ(text_of(back), source);
        EXPECT_EQ(back->length, s->length);
        sysmem_freehandle(blob);
        freeobject(&s->ob);
        freeobject(&back->ob);
    }
    t_string *s = string_new("abcdef");
    // The last byte of the size is counted as the terminator's place: size 4 takes three bytes,
    // "xyz", from the longer source.
    EXPECT_EQ(string_deserializeblob(s, 4, "xyzzy"), 0);  // at most size - 1 bytes
    EXPECT_EQ(text_of(s), "xyz");
    // A blob of size 0 is refused, and the string loses its text. This differs from a failed
    // string_setvalueof, which keeps the old one.
    EXPECT_EQ(string_deserializeblob(s, 0, "x"), -1);
    EXPECT_EQ(s->text, nullptr);
    EXPECT_EQ(s->capacity, 0);
    EXPECT_EQ(string_serializeblob(nullptr, nullptr), -1);
    freeobject(&s->ob);
}

TEST(StringValue, ToatomTurnsAStringIntoASymbol) {
    atom a = O(string_new("x y"));
    string_toatom(&a);
    EXPECT_EQ(a.type, ATOM_SYM);
    EXPECT_EQ(a.value.w_sym, gensym("x y"));
    // Only an atom holding a string object is turned into a symbol. A long and an object of
    // another class come back as they were, so the atom array below is still the test's to free.
    atom n{};
    atom_setlong(&n, 5);
    string_toatom(&n);
    EXPECT_EQ(n.type, ATOM_LONG);
    EXPECT_EQ(n.value.w_long, 5);
    t_atomarray *other = atomarray_new(0, nullptr);
    atom o = O(other);
    string_toatom(&o);
    EXPECT_EQ(o.type, ATOM_OBJ);
    freeobject(&other->ob);
}

TEST(StringValue, AtomFunctionsReadStrings) {
    t_string *s = string_new_lock("some words");
    atom a = O(s);
    EXPECT_EQ(atomisstring(&a), 1);
    EXPECT_EQ(atom_getsym(&a), gensym("some words"));
    long size = 0;
    char *text = nullptr;
    // As with string_getvaluetext, size 0 and a null pointer make the call allocate the text.
    ASSERT_EQ(atom_gettext(1, &a, &size, &text, 0), 0);
    EXPECT_STREQ(text, "some words");
    sysmem_freeptr(text);
    freeobject(&s->ob);

    // The long-text lexer makes string objects of words.
    long n = 0;
    atom *av = nullptr;
    atom_setparse_flags(&n, &av, "alpha 3", LEX_LONGTEXT);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(atomisstring(&av[0]), 1);
    EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(av[0].value.w_obj)), "alpha");
    // Freeing the atom list does not free the objects its atoms point to. The string goes first,
    // because its pointer is read from the list.
    freeobject(av[0].value.w_obj);
    sysmem_freeptr(av);
}

// --- Copies --------------------------------------------------------------------------------

TEST(StringCopy, CloneHasItsOwnTextAndLock) {
    t_string *s = string_new_lock("original");
    t_string *c = string_clone(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(text_of(c), "original");
    EXPECT_NE(c->text, s->text);
    // The clone takes over the flag that asks for a lock but makes a lock of its own. With a
    // shared one, freeing either string would break the other.
    EXPECT_EQ(c->flags, STRING_FLAG_USELOCK);
    EXPECT_NE(c->lock, nullptr);
    EXPECT_NE(c->lock, s->lock);
    string_append(c, "!");
    EXPECT_EQ(text_of(s), "original");
    freeobject(&c->ob);

    t_string *none = string_new(nullptr);
    // A string without text can be cloned and gives another without text, while
    // string_clone_to_existing refuses such a source below.
    t_string *nc = string_clone(none);
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(nc->text, nullptr);
    freeobject(&nc->ob);

    auto *byname = static_cast<t_string *>(object_clone(&s->ob));
    ASSERT_NE(byname, nullptr);
    EXPECT_EQ(text_of(byname), "original");
    freeobject(&byname->ob);

    // A string cannot be copied onto itself. The refused calls leave s as it was, since the copy
    // into dst afterwards still yields "original".
    EXPECT_EQ(string_clone_to_existing(s, s), -1);
    EXPECT_EQ(string_clone_to_existing(none, s), -1);
    EXPECT_EQ(string_clone_to_existing(nullptr, s), -1);
    t_string *dst = string_new("zz");
    EXPECT_EQ(string_clone_to_existing(s, dst), 0);
    EXPECT_EQ(text_of(dst), "original");
    for (t_string *x : {s, none, dst}) freeobject(&x->ob);
}

TEST(StringCopy, CloneCarriesCopiesOfInstanceAttributes) {
    t_string *s = string_new("text");
    object_addattr_parse(&s->ob, "tag", gensym("symbol"), 0, "first");
    t_string *c = string_clone(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(object_attr_getsym(c, gensym("tag")), gensym("first"));
    // The two strings hold different attribute objects under the same name. That is why setting
    // the clone's value leaves the original's at "first".
    EXPECT_NE(object_attr_get(c, gensym("tag")), object_attr_get(s, gensym("tag")));
    object_attr_setsym(c, gensym("tag"), gensym("second"));
    EXPECT_EQ(object_attr_getsym(s, gensym("tag")), gensym("first"));
    freeobject(&c->ob);
    freeobject(&s->ob);
}

TEST(StringClass, ValueProtocolByName) {
    symbol *nobox = gensym("nobox");
    ASSERT_NE(class_findbyname(nobox, gensym("string"), nullptr), nullptr);
    // The constructor is reached through the class name, and its text travels as the first of the
    // generic pointer arguments. The const_cast only suits their type.
    auto *s = static_cast<t_string *>(object_new(nobox, gensym("string"), const_cast<char *>("4 5"), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(s, nullptr);
    long n = 0;
    atom *av = nullptr;
    EXPECT_EQ(object_getvalueof(&s->ob, &n, &av), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(av[1].value.w_long, 5);
    sysmem_freeptr(av);
    atom x;
    atom_setsym(&x, gensym("set"));
    EXPECT_EQ(object_setvalueof(&s->ob, 1, &x), 0);
    EXPECT_EQ(text_of(s), "set");
    freeobject(&s->ob);
}

// --- The lock ------------------------------------------------------------------------------

TEST(StringLock, ThreadsAppendTogether) {
    // The string starts with one byte of room, so the block is replaced many times while the other
    // threads are reading.
    t_string *s = string_new_lock("");
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([s] {
            for (int i = 0; i < kEach; ++i) {
                // No lock is taken here around the append. The exact total at the end holds only
                // if string_append does its own locking.
                string_append(s, "ab");
                // The pointer from string_getptr is good only while the read lock is held, since
                // another thread's append may move the text. Appends add two bytes at a time, so
                // an odd length would mean a half-finished one was seen.
                string_rdlock(s);
                const char *p = string_getptr(s);
                EXPECT_EQ(std::strlen(p) % 2, 0u);
                string_rdunlock(s);
            }
        });
    // After the joins no other thread uses the string, so its fields can be read without the lock:
    // 2 * 4 * 2000 = 16000 characters.
    for (auto &th : threads) th.join();
    EXPECT_EQ(s->length, 2L * kThreads * kEach);
    EXPECT_EQ(std::strlen(s->text), static_cast<size_t>(s->length));
    EXPECT_EQ(string_wrlock(s), s->lock);
    string_wrunlock(s);
    t_string *plain = string_new("p");
    // A string made without a lock returns null from the lock calls, and so does a null string.
    // There is then nothing to unlock.
    EXPECT_EQ(string_rdlock(plain), nullptr);
    EXPECT_EQ(string_wrlock(nullptr), nullptr);
    freeobject(&plain->ob);
    freeobject(&s->ob);
}

}  // namespace
