// print posts what it gets under the names of its inlets; error outputs the
// errors posted to the console; the listener list holds against threads and
// against an error posted while the listeners run.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "qor/qor.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::posts_of;
using qor::test::recorded_outlet;

symbol *S(const char *s) { return gensym(s); }
atom Y(const char *s) { return qor::test::S(s); }

object *box(const char *cls, std::vector<atom> args = {}) {
    return static_cast<object *>(
        object_new_typed(S("box"), S(cls), static_cast<long>(args.size()), args.empty() ? nullptr : args.data()));
}

void send(void *x, const char *sel, std::vector<atom> args = {}) {
    typedmess(static_cast<object *>(x), S(sel), static_cast<short>(args.size()), args.empty() ? nullptr : args.data());
}

TEST(Print, EachMessageKindBecomesOneLine) {
    struct row {
        std::vector<atom> made_with;
        const char *selector;
        std::vector<atom> args;
        const char *line;
    };
    const std::vector<row> rows = {
        {{}, "float", {F(1.5)}, "1.5\n"},
        {{}, "bang", {}, "bang\n"},
        {{}, "int", {L(-12)}, "-12\n"},
        {{}, "foo", {L(2)}, "foo 2\n"},
        {{}, "list", {L(1), Y("a b")}, "1 \"a b\"\n"},
        {{}, "word", {}, "word\n"},
        {{Y("@floatprecision"), L(2)}, "float", {F(0.1234567890123)}, "0.123456789012\n"},
        {{Y("@floatprecision"), L(1)}, "float", {F(0.5)}, "0.5\n"},
        {{Y("@level"), L(1)}, "int", {L(3)}, "warning: 3\n"},
        {{Y("@level"), L(2)}, "int", {L(3)}, "error: 3\n"},
        {{}, "dictionary", {Y("pe_no_such_dict")}, "dictionary pe_no_such_dict\n"},
        {{}, "array", {Y("pe_arr")}, "array pe_arr\n"},
    };
    for (const row &r : rows) {
        object *p = box("print", r.made_with);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(posts_of([&] { send(p, r.selector, r.args); }), r.line) << r.selector;
        object_free(p);
    }
}

// "array name", "string name" and "dictionary name" post the value of that
// type registered under the name, not the message's words; a value of
// another type under the name is not looked at.
TEST(Print, ANamedValueIsPostedByItsContents) {
    std::vector<atom> elements = {L(1), F(2.5), Y("foo")};
    symbol *array_name = S("pe_named_array");
    t_atomarray *array = arrayobj_register(atomarray_new(3, elements.data()), &array_name);
    symbol *string_name = S("pe_named_string");
    t_string *str = stringobj_register(string_new("hello world"), &string_name);
    symbol *dict_name = S("pe_named_dict");
    t_dictionary *dict = dictionary_new();
    dictionary_appendlong(dict, S("answer"), 42);
    dict = dictobj_register(dict, &dict_name);
    ASSERT_TRUE(array && str && dict);
    object *p = box("print");
    const std::string arr = posts_of([&] { send(p, "array", {Y("pe_named_array")}); });
    EXPECT_NE(arr.find("array pe_named_array = [ 1, 2.5, \"foo\" ]"), std::string::npos) << arr;
    const std::string text = posts_of([&] { send(p, "string", {Y("pe_named_string")}); });
    EXPECT_EQ(text, "string pe_named_string = \"hello world\"\n");
    const std::string dct = posts_of([&] { send(p, "dictionary", {Y("pe_named_dict")}); });
    EXPECT_NE(dct.find("answer"), std::string::npos) << dct;
    EXPECT_NE(dct.find("42"), std::string::npos) << dct;
    // The name holds an array, not a string: the words are printed.
    EXPECT_EQ(posts_of([&] { send(p, "string", {Y("pe_named_array")}); }), "string pe_named_array\n");
    object_free(p);
    // Unregistered, the values are the test's again to free.
    arrayobj_unregister(array);
    stringobj_unregister(str);
    dictobj_unregister(dict);
    object_free(array);
    object_free(str);
    object_free(dict);
}

TEST(Print, TimePrefixesCarryOneDecimal) {
    object *p = box("print", {Y("@time"), L(1), Y("@deltatime"), L(1)});
    const std::string both = posts_of([&] { send(p, "bang"); });
    EXPECT_TRUE(std::regex_match(both, std::regex(R"(-?\d+\.\d ms -?\d+\.\d ms - bang\n)"))) << both;
    object_free(p);
    p = box("print", {Y("@deltatime"), L(1)});
    const std::string delta = posts_of([&] { send(p, "bang"); });
    EXPECT_TRUE(std::regex_match(delta, std::regex(R"(-?\d+\.\d ms - bang\n)"))) << delta;
    object_free(p);
}

// An error listener that records what it hears, as the error object does.
struct heard_errors {
    object *error = box("error", {L(1)});
    recorded_outlet *out = new recorded_outlet(outlet_nth(error, 0));
    ~heard_errors() {
        delete out;
        object_free(error);
    }
};

TEST(PrintAndError, ErrorsCarryTheNameOfThePrintInletTheyCameThrough) {
    heard_errors heard;
    object *p = box("print", {Y("A"), Y("B"), Y("@level"), L(2)});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(inlet_count(p), 2);
    posts_of([&] {
        send(p, "int", {L(1)});
        send(inlet_nth(p, 1), "some", {Y("text")});
    });
    EXPECT_EQ(heard.out->take(), (std::vector<std::string>{"error|A:|1", "error|B:|some|text"}));

    object *foo = box("print", {Y("foo"), Y("@level"), L(2)});
    posts_of([&] { send(foo, "some", {Y("text")}); });
    EXPECT_EQ(heard.out->take(), std::vector<std::string>{"error|foo:|some|text"});

    // Posts and warnings are not errors; a source without a name is not named.
    object *plain = box("print");
    posts_of([&] {
        send(plain, "bang");
        object_warn(nullptr, "careful");
        object_error(nullptr, "bare words");
    });
    EXPECT_EQ(heard.out->take(), std::vector<std::string>{"error|bare|words"});
    for (object *x : {p, foo, plain}) object_free(x);
}

TEST(PrintAndError, ListeningTurnsOnAndOffAndAFreedListenerIsGone) {
    object *e = box("error");
    {
    recorded_outlet out(outlet_nth(e, 0));
    posts_of([] { object_error(nullptr, "one"); });
    send(e, "int", {L(1)});
    send(e, "float", {F(1.9)});  // already on: heard once, not twice
    posts_of([] { object_error(nullptr, "two"); });
    send(e, "int", {L(0)});
    posts_of([] { object_error(nullptr, "three"); });
    EXPECT_EQ(out.take(), std::vector<std::string>{"error|two"});
    }
    send(e, "int", {L(1)});
    object_free(e);
    posts_of([] { object_error(nullptr, "after"); });  // no freed listener is called
}

// [error 1] cabled into [print @level 2]: the print's error is not handed to
// the listeners again while they run, so the chain ends.
TEST(PrintAndError, AnErrorPostedByAListenerIsNotDispatchedAgain) {
    object *e = box("error", {L(1)});
    object *p = box("print", {Y("@level"), L(2)});
    outlet_add(outlet_nth(e, 0), p);
    const std::string posted = posts_of([] { object_error(nullptr, "loop"); });
    EXPECT_EQ(posted, "error: loop\nerror: error loop\n");
    object_free(e);
    object_free(p);
}

// Listeners joining and leaving on one thread while another posts errors.
TEST(ErrorListenerThreads, SubscribingWhileAnotherThreadDispatches) {
    std::atomic<bool> done{false};
    posts_of([&] {
        std::thread poster([&] {
            for (int i = 0; i < 300; ++i) object_error(nullptr, "race %d", i);
            done = true;
        });
        while (!done) {
            object *e = box("error", {L(1)});
            object_free(e);
        }
        poster.join();
    });
}

}  // namespace
