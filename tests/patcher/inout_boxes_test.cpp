// The "inlet" and "outlet" boxes of a subpatcher (the outer box's inlets and
// outlets, their numbers, what they save and say, their removal) and the
// assistance texts of boxes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

symbol *sym(const char *s) { return gensym(s); }

// "as.described": an interface box with a description, whose "assist"
// writes what the test sets.
struct described {
    t_jbox box;
    symbol *description;
};
std::string g_assist_answer;
qorclass *described_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("as.described", as_method(+[](symbol *, long ac, atom *av) -> void * {
                                    return self_box_new(described_class(), 0, ac, av);
                                }),
                                as_method(jbox_free), sizeof(described), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_addattr(k, attr_offset_new("description", sym("symbol"), 0, nullptr, nullptr,
                                         offsetof(described, description)));
        class_addmethod(k, as_method(+[](described *, void *, long, long, char *text) {
                            std::snprintf(text, 500, "%s", g_assist_answer.c_str());
                        }),
                        "assist", ARG_DIRECT, 0);
        class_register(sym("box"), k);
        return k;
    }();
    return c;
}

class InletOutletBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        described_class();
        patcher = make_patcher();
    }
    void TearDown() override {
        object_free(patcher);
        // A typed "p" opens its subpatcher's view, closed with its patcher.
        close_orphan_views();
    }

    t_jbox *io_box(object *p, const char *cls, double x) {
        return make_box_from_json(p, cls,
                                  std::string(R"({"qorclass": ")") + cls + R"(", "patching_rect": [)" +
                                      std::to_string(x) + R"(, 10., 30., 30.]})");
    }
    std::string assist(t_jbox *b, long kind, long index) {
        char text[501] = "untouched";
        char cold = 5;
        assist_getstring(b, kind, index, text, &cold);
        return text;
    }
    t_atom_long saved_index(t_jbox *b) {
        t_dictionary *d = dictionary_new();
        object_method(b, sym("jsave"), d);
        t_atom_long index = -1;
        dictionary_getlong(d, sym("index"), &index);
        object_free(d);
        return index;
    }

    console heard;
    core_table_scope scope{&heard};
    object *patcher = nullptr;
};

TEST_F(InletOutletBoxes, EachBoxGivesTheOuterBoxAnInletOrOutletAtOnceAndKnowsItsNumber) {
    t_jbox *outer = make_newobj(patcher, "p inner");
    ASSERT_NE(outer, nullptr);
    object *inner = jbox_getobject(outer);
    ASSERT_TRUE(inner && object_classname(inner) == sym("jpatcher"));
    const long before = jbox_numinlets(outer);
    t_jbox *a = io_box(inner, "inlet", 10), *b = io_box(inner, "inlet", 60), *c = io_box(inner, "inlet", 110);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(jbox_numinlets(outer), before + 3);
    EXPECT_EQ(reinterpret_cast<long>(object_method(c, sym("getindex"))), 3);
    EXPECT_EQ(saved_index(c), 3);
    t_jbox *out = io_box(inner, "outlet", 10);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(jbox_numoutlets(outer), 1);
    EXPECT_EQ(saved_index(out), 1);

    // Deleting the first inlet box takes the cords of its outer inlet along.
    t_jbox *source = make_newobj(patcher, "pt.pass 1", 0, 200);
    connect(patcher, source, 0, outer, before);
    ASSERT_NE(jpatcher_get_firstline(patcher), nullptr);
    object_free(a);
    EXPECT_EQ(jpatcher_get_firstline(patcher), nullptr);
    EXPECT_EQ(jbox_numinlets(outer), before + 2);
}

TEST_F(InletOutletBoxes, AtTheTopABoxHasNoNumberAndItsCommentIsItsAssistance) {
    t_jbox *in = io_box(patcher, "inlet", 10), *out = io_box(patcher, "outlet", 60);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(saved_index(in), 0);
    EXPECT_EQ(assist(in, 2, 0), "inlet: Outputs Incoming Messages to Patcher");
    EXPECT_EQ(assist(out, 1, 0), "outlet: Sends Messages Out Patcher's Outlet");
    object_attr_setsym(in, sym("comment"), sym("level in"));
    EXPECT_EQ(assist(in, 2, 0), "inlet: \"level in\"");
    t_dictionary *d = dictionary_new();
    object_method(in, sym("jsave"), d);
    const char *comment = nullptr;
    ASSERT_EQ(dictionary_getstring(d, sym("comment"), &comment), 0);
    EXPECT_STREQ(comment, "level in");
    object_free(d);
}

TEST_F(InletOutletBoxes, AssistanceIsDecoratedWithTheDescriptionAndScriptingName) {
    t_jbox *b = make_box_from_json(patcher, "as.described", R"({"qorclass": "as.described"})");
    ASSERT_NE(b, nullptr);
    g_assist_answer = "";
    object_attr_setsym(b, sym("description"), sym("Thing"));
    EXPECT_EQ(assist(b, 1, 0), "Thing: ");
    jbox_set_varname(b, sym("knob"));
    EXPECT_EQ(assist(b, 1, 0), "Thing (knob): ");
    g_assist_answer = "the level";
    EXPECT_EQ(assist(b, 1, 0), "Thing (knob): the level");
    // Cut at 500 bytes, never inside a character.
    g_assist_answer = std::string(490, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9";
    const std::string cut = assist(b, 1, 0);
    EXPECT_LE(cut.size(), 500u);
    EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xc3);
}

// Every box has a description (its class's name at least), which names an
// outlet of an object without assistance of its own.
TEST_F(InletOutletBoxes, WithoutAssistAnOutletIsNamedByTheBoxsDescription) {
    t_jbox *b = make_newobj(patcher, "pt.pass 1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(assist(b, 2, 0), "pt.pass outlet 1 ");
}

}  // namespace

// A legacy object line ("inlet x y size") makes the box where it says: the
// creation arguments reach the class's argument hook as the kernel hands them.
TEST(InletOutletLegacyLines, TheLineSPlaceAndSizeBecomeTheBoxsRectangle) {
    install_patcher_standins();
    console heard;
    core_table_scope scope{&heard};
    object *patcher = make_patcher();
    for (const char *cls : {"inlet", "outlet"}) {
        atom av[3];
        atom_setlong(av, 40);
        atom_setlong(av + 1, 60);
        atom_setlong(av + 2, 15);
        auto *box = static_cast<object *>(typedmess(patcher, sym(cls), 3, av));
        ASSERT_NE(box, nullptr) << cls;
        t_rect r{};
        jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
        EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{40, 60, 15, 15})) << cls;
    }
    object_free(patcher);
    close_orphan_views();
}
