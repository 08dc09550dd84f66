// Named string values: the "string" box bound to a name, the text its inputs
// make, editing and searching by character, the records string boxes share,
// and the script wrapper "stringwrap".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "qor/qor.h"

namespace {

using qor::test::box_probe;
using qor::test::call_returning;
using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::S;
using qor::test::as_method;
using log = std::vector<std::string>;

// Sends messages to string boxes, to a script wrapper and to a small box class defined here, then
// checks the text each leaves behind. Most checks go through text_of, which reads the text by the
// box's name, so they test the name registry as well as the stored text. The logs from take show
// separately whether a message was announced: left-inlet replacements send something, while
// right-inlet storage, append and prepend stay silent. Strings returned by the registry or the
// wrapper carry a reference or an object that the test itself has to give back.
symbol *name_of(object *x) { return object_attr_getsym(x, gensym("name")); }

std::string text_of(object *x) {
    t_string *s = stringobj_findregistered_retain(name_of(x));
    if (!s) return "<none>";
    const char *t = string_getptr(s);
    std::string r = t ? t : "";
    stringobj_release(s);
    return r;
}

TEST(StringBox, StartsEmptyUnderAUniqueNameOrWithItsArguments) {
    box_probe a("string");
    ASSERT_NE(a.x, nullptr);
    EXPECT_EQ(text_of(a.x), "");
    EXPECT_EQ(name_of(a.x)->name[0], 'u');
    EXPECT_EQ(std::string(name_of(a.x)->name).size(), 10u);
    box_probe b("string", "hello world");
    EXPECT_EQ(text_of(b.x), "hello world");
    EXPECT_TRUE(b.take().empty());
}

TEST(StringBox, InputsBecomeText) {
    // A selector that is an ordinary word becomes the first word of the text. The symbol
    // emptystring clears the text as a selector, but as an argument it adds an element of no
    // characters whose separators remain: a, emptystring, b gives two spaces.
    struct row {
        const char *selector;
        std::vector<atom> args;
        const char *text;
    } rows[] = {
        {"emptystring", {}, ""},
        {"a", {S("emptystring"), S("b")}, "a  b"},
        {"float", {F(1.50)}, "1.5"},
        {"int", {L(-3)}, "-3"},
        {"list", {L(1), F(2.25), S("x")}, "1 2.25 x"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        // Starting from "old" makes the empty row meaningful, since a box without arguments would
        // already be empty.
        box_probe a("string", "old");
        a.send(r.selector, r.args);
        EXPECT_EQ(text_of(a.x), r.text);
        ASSERT_EQ(a.take().size(), 1u);  // the left inlet announces
    }
}

TEST(StringBox, RightInletStoresSilently) {
    box_probe a("string");
    a.send(1, "list", {L(1), L(2)});
    EXPECT_EQ(text_of(a.x), "1 2");
    EXPECT_TRUE(a.take().empty());
}

TEST(StringBox, AStringCordedIntoTheRightInletIsStoredAsItIs) {
    // The string arrives by name, as at the left inlet: a text that reads as
    // a message of the box ("bang") is stored, not obeyed.
    for (const char *text : {"bang", "clear", "a b"}) {
        SCOPED_TRACE(text);
        box_probe src("string", text), dst("string", "old");
        outlet_add(outlet_nth(src.x, 0), static_cast<object *>(inlet_nth(dst.x, 1)));
        src.send("bang");
        EXPECT_EQ(text_of(dst.x), text);
        EXPECT_TRUE(dst.take().empty());  // the right inlet stores silently
        EXPECT_TRUE(dst.errors().empty());
    }
}

TEST(StringBox, AppendPrependLengthAndAtoms) {
    box_probe a("string", "abc");
    a.send("append", {S("def")});
    EXPECT_EQ(text_of(a.x), "abcdef");
    a.send("prepend", {L(1)});
    EXPECT_EQ(text_of(a.x), "1abcdef");
    EXPECT_TRUE(a.take().empty());
    a.send("emptystring");
    // Drops what emptystring announced, so that the check after atoms sees nothing else.
    a.take();
    // Three characters of two bytes each: the length attribute must count 3, not 6.
    a.send("append", {S("\xc3\xa9\xc3\xa9\xc3\xa9")});
    EXPECT_EQ(object_attr_getlong(a.x, gensym("length")), 3);
    // The semicolon and comma stay inside their symbol when atoms splits the text again.
    a.send(1, "x;y,", {L(2)});
    a.send("atoms");
    EXPECT_EQ(a.take(), (log{"1:x;y,|2"}));
}

TEST(StringBox, DictionaryAndArrayAreNotUnderstood) {
    for (const char *sel : {"dictionary", "array"}) {
        box_probe a("string", "keep");
        a.send(sel, {S("anything")});
        EXPECT_TRUE(a.heard.heard(std::string("doesn't understand '") + sel + "'"));
        EXPECT_EQ(text_of(a.x), "keep");
    }
}

TEST(StringBox, BoxesOfOneNameShareOneString) {
    box_probe a("string", std::vector<atom>{S("@name"), S("shared_text")});
    box_probe b("string", std::vector<atom>{S("@name"), S("shared_text")});
    a.send("one");
    EXPECT_EQ(text_of(b.x), "one");
    // Source and destination are the same string here, so the lookup must not clear the text
    // before reading it.
    a.send("string", {S("shared_text")});  // its own name: the text stays
    EXPECT_EQ(text_of(b.x), "one");
    // A name that no string is registered under is taken as the text itself.
    a.send("string", {S("not_a_registered_string")});
    EXPECT_EQ(text_of(b.x), "not_a_registered_string");
}

TEST(StringSearch, CharacterIndexOfAPattern) {
    // The result counts from the beginning of the text, not from start: "an" searched from 2 in
    // "banana" is found at 3. An empty pattern, a start at or past the end, and a missing pattern
    // give -1.
    struct row {
        const char *text, *pattern;
        long start, expected;
    } rows[] = {
        {"banana", "an", 0, 1}, {"banana", "an", 2, 3},   {"banana", "an", 6, -1}, {"banana", "ana", 0, 1},
        {"banana", "", 0, -1},  {"banana", "nab", 0, -1}, {"banana", "a", 99, -1},
        {"\xc3\xa9t\xc3\xa9", "t\xc3\xa9", 0, 1},  // a two-byte character counts once
        {"aab", "ab", 0, 1},                        // a partial match starts again one further on
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.text) + " / " + r.pattern);
        EXPECT_EQ(stringobj_indexof_impl(r.text, r.pattern, r.start), r.expected);
    }
    EXPECT_EQ(stringobj_indexof_impl(nullptr, "a", 0), -1);
}

TEST(StringWrap, StringifyParseAndSharing) {
    box_probe box("string", std::vector<atom>{S("@name"), S("wrapped_text")});
    std::vector<atom> args{S("@name"), S("wrapped_text")};
    // The wrapper attaches by name to the string the box already holds, so each set or parse below
    // shows up in text_of(box.x).
    auto *w = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("stringwrap"), 2, args.data()));
    ASSERT_NE(w, nullptr);
    atom rv{};
    EXPECT_EQ(call_returning(w, "set", {S("a\"b")}, &rv), 0);
    EXPECT_EQ(text_of(box.x), "a\"b");
    EXPECT_TRUE(box.take().empty());  // the box sends nothing by itself

    EXPECT_EQ(call_returning(w, "stringify", {}, &rv), 0);
    ASSERT_EQ(rv.type, ATOM_OBJ);
    // Copied into a std::string because the returned object is freed two lines on, while the rows
    // below still need the text.
    const std::string escaped = string_getptr(reinterpret_cast<t_string *>(rv.value.w_obj));
    EXPECT_EQ(escaped, "a\\\"b");
    freeobject(rv.value.w_obj);

    // A quoted JSON string is unescaped and a number is printed anew, so 1.50 becomes 1.5. Text
    // that is not JSON, and an array, are stored as written.
    struct row {
        std::string json;
        const char *text;
    } rows[] = {{"\"" + escaped + "\"", "a\"b"}, {"1.50", "1.5"}, {"not json", "not json"}, {"[1, 2]", "[1, 2]"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.json);
        EXPECT_EQ(call_returning(w, "parse", {S(r.json)}, &rv), 0);
        EXPECT_EQ(text_of(box.x), r.text);
    }
    EXPECT_EQ(call_returning(w, "get", {}, &rv), 0);
    ASSERT_EQ(rv.type, ATOM_OBJ);
    EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(rv.value.w_obj)), "[1, 2]");
    freeobject(rv.value.w_obj);
    freeobject(w);
}

// A string box with two string inlets and one string outlet built on the
// shared records: a cold right inlet, a hot left one that computes.
struct joiner {
    // Kept first, so that a pointer to the joiner is also a pointer to its object header.
    object ob;
};
qorclass *g_joiner = nullptr;

void joiner_bang(joiner *x) {
    t_string *slots[16] = {};
    // Fills slots with the two inlet strings from index 0 and the outlet string at index 8. The
    // lock is held until stringobj_unlock, which is why the write between them uses the nolock
    // call.
    stringobj_lock_direct(&x->ob, slots, 2, 1);
    std::string joined = std::string(slots[0]->text ? slots[0]->text : "") + "+" +
                         (slots[1]->text ? slots[1]->text : "");
    string_replace_nolock(slots[8], joined.c_str());
    stringobj_unlock(&x->ob, slots);
}

void *joiner_new() {
    auto *x = static_cast<joiner *>(object_alloc(g_joiner));
    // The counts, two inlets and one outlet, have to agree with those given to
    // stringobj_setupclass and stringobj_lock_direct.
    stringobj_setupobject_direct(&x->ob, 2, 1);
    return x;
}

TEST(StringRecords, ColdInletStoresHotInletComputes) {
    // The class pointer outlives the test, so a repeated run in one process does not register the
    // class twice.
    if (!g_joiner) {
        g_joiner = class_new("test_string_joiner", as_method(joiner_new), nullptr, sizeof(joiner), nullptr, 0);
        class_addmethod(g_joiner, as_method(joiner_bang), "bang", 0);
        stringobj_setupclass(g_joiner, 2, 1, 0);
        class_register(gensym("box"), g_joiner);
    }
    box_probe j("test_string_joiner");
    ASSERT_NE(j.x, nullptr);
    j.send(1, "right");
    symbol *out = nullptr;
    // Fetched before the hot inlet is used: the same pointer must first read empty, since "right"
    // was only stored, and later show the computed text.
    t_string *result = stringobj_outlet_value(j.x, 0, &out);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(string_getptr(result), "");
    j.send(0, "left");
    EXPECT_STREQ(string_getptr(result), "left+right");
    // Finding the outlet's string by name must give the same object, and the reference this lookup
    // takes is released below.
    EXPECT_EQ(stringobj_findregistered_retain(out), result);
    stringobj_release(result);
}

}  // namespace
