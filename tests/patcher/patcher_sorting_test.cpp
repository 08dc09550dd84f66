// Sorting: the text order, boxes by position, cords left to right, and the
// canonical order of a saved patcher dictionary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_patchersort.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

TEST(TextOrder, ComparesSignedBytesPrefixFirst) {
    struct Case {
        const char *a, *b;
        t_atom_long before_or_equal;
    };
    const Case cases[] = {
        {"a", "b", 1},
        {"b", "a", 0},
        {"obj-1", "obj-1", 1},
        {"obj-1", "obj-10", 1},   // a prefix comes first
        {"obj-10", "obj-1", 0},
        {"obj-10", "obj-2", 1},   // byte by byte, not by number
        {"", "a", 1},
        {"a", "", 0},
        {"\xC3\xA9", "z", 1},     // é: bytes of 0x80 and above come before ASCII
        {"z", "\xC3\xA9", 0},
        {"\x7F", "\x80", 0},
        {"Z", "a", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(jpatcher_string_cmpfn(c.a, c.b), c.before_or_equal) << c.a << " / " << c.b;
}

// --- Boxes and cords ------------------------------------------------------------------------

class Sorting : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        p = make_patcher();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        object_free(p);
        gensym("#P")->binding = nullptr;
    }
    // A box at the patching position, with its presentation position mirrored.
    t_jbox *box_at(double x, double y) {
        const std::string json = "{\"qorclass\": \"newobj\", \"text\": \"pt.pass\", \"patching_rect\": [" +
                                 std::to_string(x) + ", " + std::to_string(y) + ", 60., 22.], \"presentation_rect\": [" +
                                 std::to_string(500 - x) + ", " + std::to_string(500 - y) + ", 60., 22.]}";
        t_jbox *b = make_box_from_json(p, "newobj", json);
        EXPECT_NE(b, nullptr);
        return b;
    }
    static std::vector<object *> objects_of(const std::vector<atom> &atoms) {
        std::vector<object *> v;
        for (const atom &a : atoms) v.push_back(atom_getobj(&a));
        return v;
    }
    static std::vector<atom> atoms_of(std::initializer_list<void *> objects) {
        std::vector<atom> v;
        for (void *o : objects) {
            atom a;
            atom_setobj(&a, o);
            v.push_back(a);
        }
        return v;
    }
    object *p = nullptr;
};

// Three boxes, the first and last at the same place: the ascending orders
// keep the tie, the descending ones reverse it.
TEST_F(Sorting, BoxesByPositionKeepOrReverseTies) {
    t_jbox *a = box_at(50, 50), *b = box_at(10, 10), *c = box_at(50, 50);
    using sorter = long (*)(object *, symbol *, long, long, atom *);
    struct Case {
        const char *name;
        sorter sort;
        const char *rect;
        long ascending;
        std::vector<object *> expected;
    };
    const std::vector<Case> cases = {
        {"x patching up", jpatcher_sortboxes_byxpos_sym, "patching_rect", 1, {&b->b_ob, &a->b_ob, &c->b_ob}},
        {"x patching down", jpatcher_sortboxes_byxpos_sym, "patching_rect", 0, {&c->b_ob, &a->b_ob, &b->b_ob}},
        {"y patching up", jpatcher_sortboxes_byypos_sym, "patching_rect", 1, {&b->b_ob, &a->b_ob, &c->b_ob}},
        {"y patching down", jpatcher_sortboxes_byypos_sym, "patching_rect", 0, {&c->b_ob, &a->b_ob, &b->b_ob}},
        // Presentation positions are mirrored: b is rightmost and lowest there.
        {"x presentation up", jpatcher_sortboxes_byxpos_sym, "presentation_rect", 1, {&a->b_ob, &c->b_ob, &b->b_ob}},
        {"x presentation down", jpatcher_sortboxes_byxpos_sym, "presentation_rect", 0, {&b->b_ob, &c->b_ob, &a->b_ob}},
        {"y other symbol up", jpatcher_sortboxes_byypos_sym, "anything", 1, {&a->b_ob, &c->b_ob, &b->b_ob}},
        {"y presentation down", jpatcher_sortboxes_byypos_sym, "presentation_rect", 0, {&b->b_ob, &c->b_ob, &a->b_ob}},
    };
    for (const Case &k : cases) {
        std::vector<atom> atoms = atoms_of({a, b, c});
        EXPECT_EQ(k.sort(p, gensym(k.rect), k.ascending, 3, atoms.data()), 0) << k.name;
        EXPECT_EQ(objects_of(atoms), k.expected) << k.name;
    }
}

TEST_F(Sorting, AtomsWithoutAnObjectGoToTheEnd) {
    t_jbox *a = box_at(30, 0), *b = box_at(10, 0);
    std::vector<atom> atoms = atoms_of({a, nullptr, b});
    ASSERT_EQ(jpatcher_sortboxes(p, 3, atoms.data(), jbox_cmpfn_patching_rect_leftright), 0);
    EXPECT_THAT(objects_of(atoms), ElementsAre(&b->b_ob, &a->b_ob, nullptr));
    // A symbol where an object belongs counts as none.
    atom_setsym(atoms.data(), gensym("obj-1"));
    ASSERT_EQ(jpatcher_sortboxes(p, 3, atoms.data(), jbox_cmpfn_patching_rect_leftright), 0);
    EXPECT_THAT(objects_of(atoms), ElementsAre(&a->b_ob, nullptr, nullptr));
}

TEST_F(Sorting, MissingArgumentsAreRefused) {
    t_jbox *a = box_at(30, 0), *b = box_at(10, 0);
    std::vector<atom> atoms = atoms_of({a, b});
    EXPECT_EQ(jpatcher_sortboxes(nullptr, 2, atoms.data(), jbox_cmpfn_patching_rect_leftright), -1);
    EXPECT_EQ(jpatcher_sortboxes(p, 2, nullptr, jbox_cmpfn_patching_rect_leftright), -1);
    EXPECT_EQ(jpatcher_sortboxes(p, 2, atoms.data(), nullptr), -1);
    EXPECT_EQ(objects_of(atoms), (std::vector<object *>{&a->b_ob, &b->b_ob}));
    EXPECT_EQ(jpatcher_sortboxes(p, 1, atoms.data(), jbox_cmpfn_patching_rect_leftright), 0);
    EXPECT_EQ(jpatcher_sortlines(p, 0, nullptr), 0);
}

// Cords by the smaller x of their ends; cords that start at one outlet tie
// and are reversed.
TEST_F(Sorting, CordsLeftToRight) {
    t_jbox *right = box_at(300, 10), *left = box_at(20, 10), *low1 = box_at(150, 200), *low2 = box_at(400, 200);
    t_jpatchline *from_right = connect(p, right, 0, low2, 0);   // smallest x: 300
    t_jpatchline *from_left = connect(p, left, 0, low1, 0);     // 20
    t_jpatchline *from_left2 = connect(p, left, 0, low2, 0);    // 20 as well
    ASSERT_TRUE(from_right && from_left && from_left2);
    std::vector<atom> atoms = atoms_of({from_right, from_left, from_left2});
    EXPECT_EQ(jpatcher_sortlines(p, 3, atoms.data()), 0);
    EXPECT_THAT(objects_of(atoms), ElementsAre(&from_left2->ob, &from_left->ob, &from_right->ob));
}

// A sorted set of boxes becomes the patcher's drawing order; the boxes stay
// the patcher's and live on.
TEST_F(Sorting, SwappingInANewListKeepsTheItems) {
    t_jbox *a = box_at(30, 0), *b = box_at(10, 0), *c = box_at(20, 0);
    t_jpatchline *ab = connect(p, a, 0, b, 0), *bc = connect(p, b, 0, c, 0);
    ASSERT_TRUE(ab && bc);
    std::vector<atom> atoms = atoms_of({a, b, c});
    ASSERT_EQ(jpatcher_sortboxes_byxpos_sym(p, gensym("patching_rect"), 1, 3, atoms.data()), 0);
    t_linklist *boxes = linklist_new();
    for (const atom &x : atoms) linklist_append(boxes, atom_getobj(&x));
    jpatcher_swapboxlist(p, boxes);
    std::vector<object *> order;
    for (long i = 0; i < jpatcher_get_count(p); ++i) order.push_back(jpatcher_getnthobject(p, i));
    EXPECT_THAT(order, ElementsAre(&b->b_ob, &c->b_ob, &a->b_ob));
    t_linklist *lines = linklist_new();
    linklist_append(lines, ab);
    linklist_append(lines, bc);
    jpatcher_swaplinelist(p, lines);
    EXPECT_EQ(jpatcher_get_firstline(p), &ab->ob);
    // Neither call takes anything else.
    jpatcher_swapboxlist(nullptr, nullptr);
    jpatcher_swapboxlist(p, nullptr);
    EXPECT_EQ(jpatcher_get_count(p), 3);
}

// --- Patcher dictionaries -------------------------------------------------------------------

struct Document {
    explicit Document(const std::string &json) : d(dictionary_fromjson(json.c_str())) {}
    ~Document() {
        if (d) object_free(d);
    }
    // The one-line JSON text without the blanks between tokens.
    std::string text() const {
        char *t = dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE);
        std::string s;
        bool quoted = false;
        for (const char *c = t; c && *c; ++c) {
            if (*c == '"' && (c == t || c[-1] != '\\')) quoted = !quoted;
            if (quoted || *c != ' ') s += *c;
        }
        if (t) sysmem_freeptr(t);
        return s;
    }
    t_dictionary *d;
};

// "boxes" and "lines" of a document, each in the order given.
std::string document(const std::vector<std::string> &boxes, const std::vector<std::string> &lines) {
    std::string s = "{\"patcher\": {\"fileversion\": 1, \"boxes\": [";
    for (size_t i = 0; i < boxes.size(); ++i) s += (i ? ", " : "") + std::string("{\"box\": ") + boxes[i] + "}";
    s += "], \"lines\": [";
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? ", " : "") + std::string("{\"patchline\": ") + lines[i] + "}";
    return s + "]}}";
}

std::string cord(const char *from, int outlet, const char *to, int inlet) {
    return "{\"source\": [\"" + std::string(from) + "\", " + std::to_string(outlet) + "], \"destination\": [\"" + to +
           "\", " + std::to_string(inlet) + "]}";
}

// The cords of the patcher dictionary at the key path, as "from:outlet>to:inlet".
std::vector<std::string> cords_of(t_dictionary *d, const char *path = "patcher") {
    long ac = 0;
    atom *av = nullptr;
    std::vector<std::string> v;
    if (dictionary_get_ex(d, gensym(path), &ac, &av, nullptr) != 0 || ac != 1) return v;
    auto *patcher = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    if (!patcher || dictionary_getatoms(patcher, gensym("lines"), &ac, &av) != 0) return v;
    for (long i = 0; i < ac; ++i) {
        object *element = atom_getobj(av + i);
        if (!element || object_classname(element) != gensym("dictionary")) continue;
        object *line = nullptr;
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(element), gensym("patchline"), &line);
        long sc = 0, dc = 0;
        atom *sv = nullptr, *dv = nullptr;
        auto *ld = reinterpret_cast<t_dictionary *>(line);
        if (!ld || dictionary_getatoms(ld, gensym("source"), &sc, &sv) || dictionary_getatoms(ld, gensym("destination"), &dc, &dv)) {
            v.push_back("?");
            continue;
        }
        v.push_back(std::string(atom_getsym(sv)->name) + ":" + std::to_string(atom_getlong(sv + 1)) + ">" +
                    atom_getsym(dv)->name + ":" + std::to_string(atom_getlong(dv + 1)));
    }
    return v;
}

TEST(CanonicalOrder, CordsBetweenOnePairHigherNumbersFirst) {
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"outlets", {cord("obj-1", 0, "obj-2", 0), cord("obj-1", 1, "obj-2", 0)}, {"obj-1:1>obj-2:0", "obj-1:0>obj-2:0"}},
        {"inlets", {cord("obj-1", 0, "obj-2", 0), cord("obj-1", 0, "obj-2", 1)}, {"obj-1:0>obj-2:1", "obj-1:0>obj-2:0"}},
        {"destinations", {cord("obj-1", 0, "obj-3", 0), cord("obj-1", 1, "obj-2", 0)}, {"obj-1:1>obj-2:0", "obj-1:0>obj-3:0"}},
        {"sources", {cord("obj-2", 0, "obj-1", 0), cord("obj-10", 5, "obj-1", 0), cord("obj-1", 0, "obj-9", 0)},
         {"obj-1:0>obj-9:0", "obj-10:5>obj-1:0", "obj-2:0>obj-1:0"}},
        {"UTF-8 ids", {cord("z", 0, "a", 0), cord("\xC3\xA9", 0, "a", 0)}, {"\xC3\xA9:0>a:0", "z:0>a:0"}},
    };
    for (const Case &c : cases) {
        Document doc(document({}, c.lines));
        ASSERT_NE(doc.d, nullptr) << c.name;
        EXPECT_EQ(jpatcher_sortdictionary(doc.d), 0) << c.name;
        EXPECT_EQ(cords_of(doc.d), c.expected) << c.name;
    }
}

// The same patcher written twice, its box attributes appended in another
// order and its cords in another order, gives one text once sorted. The box
// array keeps its order: it is the drawing order.
TEST(CanonicalOrder, TwoWritingsOfOnePatcherGiveOneText) {
    const std::string box1a = R"({"id": "obj-1", "qorclass": "newobj", "text": "pass", "patching_rect": [10, 10, 60, 22]})";
    const std::string box1b = R"({"text": "pass", "patching_rect": [10, 10, 60, 22], "qorclass": "newobj", "id": "obj-1"})";
    const std::string box2a = R"({"id": "obj-2", "numinlets": 2, "qorclass": "newobj", "text": "pass"})";
    const std::string box2b = R"({"qorclass": "newobj", "text": "pass", "numinlets": 2, "id": "obj-2"})";
    const std::string l1 = R"({"source": ["obj-1", 0], "destination": ["obj-2", 1], "order": 0})";
    const std::string l1b = R"({"order": 0, "destination": ["obj-2", 1], "source": ["obj-1", 0]})";
    const std::string l2 = cord("obj-1", 1, "obj-2", 0);
    Document first(document({box2a, box1a}, {l2, l1}));
    Document second(document({box2b, box1b}, {l1b, l2}));
    ASSERT_TRUE(first.d && second.d);
    EXPECT_NE(first.text(), second.text());
    EXPECT_EQ(jpatcher_sortdictionary(first.d), 0);
    EXPECT_EQ(jpatcher_sortdictionary(second.d), 0);
    EXPECT_EQ(first.text(), second.text());
    const std::string text = first.text();
    // Boxes as they were, drawing order; keys in text order; obj-1's outlet 1 first.
    EXPECT_LT(text.find("\"obj-2\""), text.find("\"obj-1\"")) << text;
    EXPECT_NE(text.find(R"({"box":{"id":"obj-2","numinlets":2,"qorclass":"newobj","text":"pass"}})"), std::string::npos)
        << text;
    EXPECT_THAT(cords_of(first.d), ElementsAre("obj-1:1>obj-2:0", "obj-1:0>obj-2:1"));
    // Sorting again changes nothing.
    EXPECT_EQ(jpatcher_sortdictionary(first.d), 0);
    EXPECT_EQ(first.text(), text);
}

// A subpatcher box inside a subpatcher box: its inner boxes and cords are
// ordered too, at every depth.
TEST(CanonicalOrder, ReachesSubpatchersOfSubpatchers) {
    const std::string inner = document({R"({"text": "x", "id": "obj-1"})"},
                                       {cord("obj-1", 0, "obj-2", 0), cord("obj-1", 1, "obj-2", 0)});
    // inner is {"patcher": {...}}: a box that holds it is a subpatcher box.
    const std::string middle_box = "{\"text\": \"p inner\", \"id\": \"obj-5\", " + inner.substr(1, inner.size() - 2) + "}";
    const std::string middle = document({middle_box}, {cord("obj-5", 0, "obj-6", 0), cord("obj-5", 2, "obj-6", 0)});
    const std::string outer_box = "{\"text\": \"p middle\", \"id\": \"obj-9\", " + middle.substr(1, middle.size() - 2) + "}";
    Document doc(document({outer_box}, {}));
    ASSERT_NE(doc.d, nullptr);
    EXPECT_EQ(jpatcher_sortdictionary(doc.d), 0);
    EXPECT_THAT(cords_of(doc.d, "patcher::boxes[0]::box::patcher"), ElementsAre("obj-5:2>obj-6:0", "obj-5:0>obj-6:0"));
    EXPECT_THAT(cords_of(doc.d, "patcher::boxes[0]::box::patcher::boxes[0]::box::patcher"),
                ElementsAre("obj-1:1>obj-2:0", "obj-1:0>obj-2:0"));
    const std::string text = doc.text();
    EXPECT_NE(text.find(R"({"box":{"id":"obj-1","text":"x"}})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"box":{"id":"obj-9","patcher":)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("text":"p middle"}})"), std::string::npos) << text;
}

// Damaged documents lose nothing and stop nothing: what cannot be ordered
// stays where it is.
TEST(CanonicalOrder, DamagedDocuments) {
    EXPECT_EQ(jpatcher_sortnameddictionary(nullptr, gensym("boxes")), 0);
    Document empty("{}");
    EXPECT_EQ(jpatcher_sortdictionary(empty.d), 0);
    EXPECT_EQ(empty.text(), "{}");
    Document doc(document({R"({"b": 1, "a": 2})"}, {cord("obj-1", 0, "obj-2", 0)}));
    EXPECT_EQ(jpatcher_sortnameddictionary(doc.d, gensym("patcher")), -1);
    EXPECT_EQ(jpatcher_sortnameddictionary(doc.d, gensym("box")), -1);

    // An element without its inner dictionary, one that is not a dictionary,
    // and a cord without a destination among well-formed ones.
    Document bad(R"({"patcher": {"boxes": [{"box": {"b": 1, "a": 2}}, {"notabox": 1}, 7],
                      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                                {"patchline": {"source": ["obj-1", 0]}},
                                "text",
                                {"patchline": {"source": ["obj-1", 1], "destination": ["obj-2", 0]}}]}})");
    ASSERT_NE(bad.d, nullptr);
    EXPECT_NE(jpatcher_sortdictionary(bad.d), 0);
    const std::string text = bad.text();
    EXPECT_NE(text.find(R"({"box":{"a":2,"b":1}})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"notabox":1})"), std::string::npos) << text;
    EXPECT_EQ(cords_of(bad.d).size(), 3u);
    EXPECT_NE(text.find(R"({"patchline":{"source":["obj-1",0]}})"), std::string::npos) << text;

    // A lone element stored as it is rather than in an array.
    Document lone(R"({"patcher": {"boxes": {"box": {"z": 1, "y": 2}}}})");
    ASSERT_NE(lone.d, nullptr);
    EXPECT_EQ(jpatcher_sortdictionary(lone.d), 0);
    EXPECT_NE(lone.text().find(R"({"y":2,"z":1})"), std::string::npos) << lone.text();
}

}  // namespace
