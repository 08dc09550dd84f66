// The "dict.compare" box: a dictionary name in the right inlet is kept as a
// copy, one in the left inlet is copied and compared with it, and the outlet
// tells 1 for equal, 0 for different.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "message_recorder.h"
#include "qor/qor.h"

namespace {

using qor::test::recorded_outlet;
using qor::test::S;

symbol *K(const char *s) { return gensym(s); }

// The dictionary of a JSON text, registered under a new unique name for the
// scope.
struct named {
    t_dictionary *d;
    symbol *name = nullptr;
    explicit named(const char *json) : d(dictionary_fromjson(json)) {
        EXPECT_NE(d, nullptr) << json;
        EXPECT_EQ(dictobj_register(d, &name), d);
    }
    ~named() { object_free(d); }
    named(const named &) = delete;
    named &operator=(const named &) = delete;
};

// A dict.compare box with a recorder on its outlet.
struct box {
    object *x;
    recorded_outlet *out;
    explicit box(std::vector<atom> args = {}) {
        x = static_cast<object *>(
            object_new_typed(K("box"), K("dict.compare"), static_cast<long>(args.size()), args.data()));
        EXPECT_NE(x, nullptr);
        out = new recorded_outlet(outlet_nth(x, 0));
    }
    ~box() {
        delete out;
        freeobject(x);
    }
    box(const box &) = delete;
    box &operator=(const box &) = delete;

    void dictionary(long inlet, symbol *name) {
        atom a;
        atom_setsym(&a, name);
        if (inlet == 0)
            object_method_typed(x, K("dictionary"), 1, &a, nullptr);
        else
            inlet_anything(inlet_nth(x, inlet), K("dictionary"), 1, &a);
    }
    void bang() { object_method_typed(x, K("bang"), 0, nullptr, nullptr); }
    std::vector<std::string> take() { return out->take(); }
};

using log = std::vector<std::string>;

TEST(DictCompare, RightThenLeftComparesTheTwo) {
    named a(R"({"x": 1, "list": [1, 2, 3], "sub": {"s": "text"}})");
    named same(R"({"x": 1, "list": [1, 2, 3], "sub": {"s": "text"}})");
    named other(R"({"x": 2, "list": [1, 2, 3], "sub": {"s": "text"}})");
    named reordered(R"({"x": 1, "list": [3, 2, 1], "sub": {"s": "text"}})");
    struct row {
        const char *what;
        std::vector<atom> args;
        named *right, *left;
        log expected;
    };
    const row rows[] = {
        {"same entries", {}, &a, &same, {"int|1"}},
        {"a different value", {}, &a, &other, {"int|0"}},
        {"arrays in another order", {}, &a, &reordered, {"int|0"}},
        {"arrays in another order, unordered", {S("@unordered"), qor::test::L(1)}, &a, &reordered, {"int|1"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        box b(r.args);
        b.dictionary(1, r.right->name);
        EXPECT_TRUE(b.take().empty());  // the right inlet only keeps its copy
        b.dictionary(0, r.left->name);
        EXPECT_EQ(b.take(), r.expected);
        // The copies stay: a bang compares them again, whatever the originals become.
        dictionary_appendlong(r.left->d, K("added"), 1);
        b.bang();
        EXPECT_EQ(b.take(), r.expected);
        dictionary_deleteentry(r.left->d, K("added"));
    }
}

TEST(DictCompare, TheAttributeCanBeSetLater) {
    named a(R"({"list": [1, 2]})"), b_(R"({"list": [2, 1]})");
    box b;
    b.dictionary(1, a.name);
    b.dictionary(0, b_.name);
    EXPECT_EQ(b.take(), log{"int|0"});
    ASSERT_EQ(object_attr_setchar(b.x, K("unordered"), 1), 0);
    b.bang();
    EXPECT_EQ(b.take(), log{"int|1"});
}

TEST(DictCompare, BangFirstAndUnknownNames) {
    named a(R"({"x": 1})");
    box b;
    b.bang();  // two empty dictionaries
    EXPECT_EQ(b.take(), log{"int|1"});
    b.dictionary(1, a.name);
    b.bang();
    EXPECT_EQ(b.take(), log{"int|0"});
    // A name nothing is registered under changes nothing and sends nothing.
    b.dictionary(0, K("dc_nobody"));
    b.dictionary(1, K("dc_nobody"));
    EXPECT_TRUE(b.take().empty());
    b.dictionary(0, a.name);
    EXPECT_EQ(b.take(), log{"int|1"});
}

TEST(DictCompare, AssistAndTheNamesItHolds) {
    long count = 0;
    symbol **names = nullptr;
    auto registered = [&] {
        object_register_getnames(K("dictionary"), &count, &names);
        std::vector<symbol *> out(names, names + count);
        if (names) sysmem_freeptr(names);
        return out;
    };
    const std::vector<symbol *> before = registered();
    {
        box b;
        // Its two copies are registered under unique names while it lives.
        std::vector<symbol *> during = registered();
        EXPECT_EQ(during.size(), before.size() + 2);
        char text[256];
        struct row {
            long m, a;
            const char *text;
        };
        for (const row &r : {row{2, 0, "1 if equivalent, 0 if different"},
                             row{1, 0, "dictionary to compare with dictionary at right inlet"},
                             row{1, 1, "dictionary to compare with dictionary at left inlet"}}) {
            text[0] = 0;
            object_method(b.x, K("assist"), nullptr, reinterpret_cast<void *>(r.m), reinterpret_cast<void *>(r.a),
                          text, nullptr, nullptr, nullptr, nullptr);
            EXPECT_STREQ(text, r.text);
        }
        EXPECT_EQ(object_attr_attr_getsym(b.x, K("unordered"), K("style")), K("onoff"));
        EXPECT_EQ(object_attr_attr_getsym(b.x, K("unordered"), K("label")), K("Ignore Order Of Arrays"));
    }
    EXPECT_EQ(registered().size(), before.size());  // both released with the box
}

}  // namespace
