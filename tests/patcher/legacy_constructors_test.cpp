// The object maker's constructors for old text patchers: "vpatcher" (a new
// patcher, or the one a paste reuses), "comlet", "picture" and "vpreset".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "test_support.h"

using namespace qor::test;

namespace {

object *maker() { return static_cast<object *>(gensym("#N")->binding); }

// Sends the object maker one message of integers.
object *make(const char *selector, std::vector<t_atom_long> numbers) {
    std::vector<atom> atoms(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) atom_setlong(&atoms[i], numbers[i]);
    return static_cast<object *>(typedmess(maker(), gensym(selector), static_cast<short>(atoms.size()), atoms.data()));
}

t_rect rect_of(object *p) {
    t_rect r{-1, -1, -1, -1};
    jpatcher_getrect_imp(p, &r, 0);
    return r;
}

class LegacyConstructors : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        ASSERT_NE(maker(), nullptr);
    }
    void TearDown() override {
        for (object *o : made)
            if (o) object_free(o);
        gensym("#P")->binding = nullptr;
        gensym("#PO")->binding = nullptr;
    }
    object *keep(object *o) {
        made.push_back(o);
        return o;
    }
    std::vector<object *> made;
};

// The old format gives the window's corners: the patcher takes a rectangle.
TEST_F(LegacyConstructors, VpatcherTakesCornersAsARectangle) {
    object *p = keep(make("vpatcher", {10, 59, 610, 459}));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_classname(p), gensym("jpatcher"));
    const t_rect r = rect_of(p);
    EXPECT_DOUBLE_EQ(r.x, 10);
    EXPECT_DOUBLE_EQ(r.y, 59);
    EXPECT_DOUBLE_EQ(r.width, 600);
    EXPECT_DOUBLE_EQ(r.height, 400);
}

// The same line as an old text patcher has it, evaluated.
TEST_F(LegacyConstructors, VpatcherLineOfALegacyText) {
    t_binbuf *b = binbuf_new();
    char text[] = "; #N vpatcher 10 59 610 459;";
    char *t = text;
    ASSERT_EQ(binbuf_text(b, &t, -1), 0);
    object *p = keep(binbuf_eval(b, 0, nullptr, nullptr));
    object_free(b);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(object_classname(p), gensym("jpatcher"));
    EXPECT_DOUBLE_EQ(rect_of(p).width, 600);
}

// A damaged line: too few or wrongly typed numbers make no crash and no
// patcher of negative size.
TEST_F(LegacyConstructors, VpatcherFromADamagedLine) {
    for (const char *line : {"; #N vpatcher 10 59;", "; #N vpatcher;", "; #N vpatcher a b c d;",
                             "; #N vpatcher -9223372036854775807 0 9223372036854775807 1;",
                             "; #N vpatcher 610 459 10 59;"}) {
        t_binbuf *b = binbuf_new();
        std::string text = line;
        char *t = text.data();
        ASSERT_EQ(binbuf_text(b, &t, -1), 0);
        object *p = keep(binbuf_eval(b, 0, nullptr, nullptr));
        object_free(b);
        if (!p) continue;
        EXPECT_EQ(object_classname(p), gensym("jpatcher")) << line;
        EXPECT_GE(rect_of(p).width, 0) << line;
        EXPECT_GE(rect_of(p).height, 0) << line;
    }
    // Corners the wrong way round give the same window.
    const t_rect r = rect_of(made.back());
    EXPECT_DOUBLE_EQ(r.x, 10);
    EXPECT_DOUBLE_EQ(r.y, 59);
    EXPECT_DOUBLE_EQ(r.width, 600);
    EXPECT_DOUBLE_EQ(r.height, 400);
}

// While a legacy text is pasted into an existing patcher, the paste binds
// "#PO" to it: the text's vpatcher line takes that patcher, once.
TEST_F(LegacyConstructors, VpatcherReusesThePatcherOfAPaste) {
    object *target = keep(make_patcher());
    ASSERT_NE(target, nullptr);
    const t_rect before = rect_of(target);
    gensym("#PO")->binding = target;
    EXPECT_EQ(make("vpatcher", {10, 59, 610, 459}), target);
    EXPECT_EQ(gensym("#PO")->binding, nullptr);
    const t_rect after = rect_of(target);
    EXPECT_DOUBLE_EQ(after.width, before.width);  // taken as it is
    // The next vpatcher line makes a patcher of its own.
    object *next = keep(make("vpatcher", {0, 0, 100, 100}));
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, target);
}

// Something other than a patcher bound to "#PO" is not handed out as one.
TEST_F(LegacyConstructors, VpatcherIgnoresANonPatcherBinding) {
    object *stranger = static_cast<object *>(object_new(gensym("nobox"), gensym("linklist")));
    ASSERT_NE(stranger, nullptr);
    gensym("#PO")->binding = stranger;
    object *p = keep(make("vpatcher", {0, 0, 50, 50}));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, stranger);
    EXPECT_EQ(object_classname(p), gensym("jpatcher"));
    gensym("#PO")->binding = nullptr;
    object_free(stranger);
}

// A legacy inlet or outlet comment is kept for the inlet or outlet made next.
TEST_F(LegacyConstructors, ComletKeepsTheCommentText) {
    auto comment = [](std::vector<atom> atoms) {
        EXPECT_EQ(typedmess(maker(), gensym("comlet"), static_cast<short>(atoms.size()), atoms.data()), nullptr);
    };
    auto kept = [] {
        auto *b = static_cast<t_binbuf *>(gensym("g_inout_binlet")->binding);
        if (!b) return std::string("(none)");
        t_handle h = sysmem_newhandle(0);
        long len = 0;
        binbuf_totext(b, h, &len);
        std::string s(*h, static_cast<size_t>(len));
        sysmem_freehandle(h);
        return s;
    };
    comment({S("signal"), S("in"), L(2)});
    EXPECT_EQ(kept(), "signal in 2");
    void *buffer = gensym("g_inout_binlet")->binding;
    comment({S("bang")});
    EXPECT_EQ(kept(), "bang");
    EXPECT_EQ(gensym("g_inout_binlet")->binding, buffer);  // one buffer for the process
    comment({});
    EXPECT_EQ(kept(), "");
}

// A stand-in "table" box class that keeps its arguments.
struct table_standin {
    object ob;
    std::vector<t_atom_long> *args;
};
void table_free(table_standin *x) { delete x->args; }
qorclass *table_class();
void *table_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<table_standin *>(object_alloc(table_class()));
    x->args = new std::vector<t_atom_long>;
    for (long i = 0; i < argc; ++i) x->args->push_back(atom_getlong(argv + i));
    return x;
}
qorclass *table_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("table", as_method(table_new), as_method(table_free), sizeof(table_standin), nullptr,
                                ARG_ATOMS, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// "vtable" is looked up as "table" with the same arguments.
TEST_F(LegacyConstructors, VtableIsMadeAsATable) {
    table_class();
    auto *t = reinterpret_cast<table_standin *>(keep(make("vtable", {8})));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(object_classname(&t->ob), gensym("table"));
    EXPECT_EQ(*t->args, std::vector<t_atom_long>{8});
}

// "opened" makes the object that reports opened files.
TEST_F(LegacyConstructors, OpenedIsMadeByTheObjectMaker) {
    object *o = keep(make("opened", {}));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(object_classname(o), gensym("opened"));
}

TEST_F(LegacyConstructors, PictureAndPresetHolder) {
    // No picture class is loaded here: nothing is made, and nothing breaks.
    if (!class_findbyname(gensym("nobox"), gensym("picture"), nullptr)) {
        EXPECT_EQ(typedmess(maker(), gensym("picture"), 0, nullptr), nullptr);
    }
    object *preset = static_cast<object *>(typedmess(maker(), gensym("vpreset"), 0, nullptr));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(object_classname(preset), gensym("vpreset"));
    EXPECT_EQ(gensym("#X")->binding, preset);  // where the text's "append" lines go
    atom line[] = {L(1), L(0), L(7)};
    typedmess(preset, gensym("append"), 3, line);
    // The slots go on to the preset the text makes next; here nobody takes
    // them, and they go with the holder.
    object_free(preset);
    EXPECT_EQ(gensym("#X")->binding, nullptr);
}

}  // namespace
