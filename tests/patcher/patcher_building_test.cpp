// Building a patcher from its dictionary and pasting dictionaries into one:
// the order of boxes and cords, fresh ids for taken ones, the version that
// box constructors see, older documents' settings and excerpts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// A box that remembers which document version its constructor was shown.
std::vector<long> &versions_seen() {
    // Shared by all boxes of the class and kept between tests; SetUp clears it, and a test with
    // several documents clears it before each.
    static std::vector<long> v;
    return v;
}
// Declared ahead because class and constructor need each other: the class is registered with this
// function, which in turn asks for the class to make its box.
void *version_new(symbol *, long argc, atom *argv);
qorclass *version_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pb.version", as_method(version_new), as_method(jbox_free), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        // With this flag the constructor is handed the box's dictionary as its argument, which
        // legacy_new below depends on.
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
// The version has to be read here, while the document is being built. One entry is added per box,
// so the list also tells how many were constructed.
void *version_new(symbol *, long argc, atom *argv) {
    versions_seen().push_back(jpatcher_dictionary_version());
    return self_box_new(version_class(), 0, argc, argv);
}

// A box that remembers the defaults its dictionary was given: two
// attributes with a default and a legacy default (of two atoms and of one).
struct legacy_box {
    // The box comes first so that the whole struct can be used as a t_jbox; the attributes find
    // their fields by offset behind it.
    t_jbox box;
    t_atom_long pair[2];
    t_atom_long single;
};
// One inner list per constructed box, in the order they were made.
std::vector<std::vector<double>> &defaults_seen() {
    static std::vector<std::vector<double>> v;
    return v;
}
void *legacy_new(symbol *, long argc, atom *argv);
// Each default is given as text and parsed into atoms, so "5 6" becomes two values for the
// two-element attribute. The normal and legacy defaults differ in every position, which lets one
// look at the values tell which set was used.
qorclass *legacy_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pb.legacy", as_method(legacy_new), as_method(jbox_free), sizeof(legacy_box), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        symbol *atomtype = gensym("atom");
        class_addattr(k, attr_offset_array_new("pair", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                               offsetof(legacy_box, pair)));
        class_attr_addattr_parse(k, "pair", "default", atomtype, 0, "0 0");
        class_attr_addattr_parse(k, "pair", "legacydefault", atomtype, 0, "5 6");
        class_addattr(k, attr_offset_new("single", gensym("long"), 0, nullptr, nullptr, offsetof(legacy_box, single)));
        class_attr_addattr_parse(k, "single", "default", atomtype, 0, "0");
        class_attr_addattr_parse(k, "single", "legacydefault", atomtype, 0, "7");
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *legacy_new(symbol *, long argc, atom *argv) {
    std::vector<double> seen;
    // Anything but a dictionary as first argument is passed over, and a key that is missing adds
    // nothing. The values are joined pair first, so {5, 6, 7} means pair 5 6 and single 7.
    if (argc > 0 && atom_gettype(argv) == ATOM_OBJ) {
        auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(argv));
        for (const char *key : {"pair", "single"}) {
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getatoms(d, gensym(key), &ac, &av) == 0)
                for (long i = 0; i < ac; ++i) seen.push_back(atom_getfloat(av + i));
        }
    }
    // Recorded before the box itself is made, so these are the values in the dictionary the
    // constructor received, not what the box later stored. A box without any still adds an empty
    // list.
    defaults_seen().push_back(seen);
    return self_box_new(legacy_class(), 0, argc, argv);
}

// Fonts whose height is 1.25 times their character height.
struct fixed_fonts final : interface_jfont {
    // The font handle just has to be non-null; nothing here looks inside it, and as nothing is
    // allocated, destroying it does nothing.
    t_jfont *jfont_create(const char *, long, long, double) override { return reinterpret_cast<t_jfont *>(this); }
    void jfont_destroy(t_jfont *) override {}
    double jfont_get_heighttocharheightratio(t_jfont *) override { return 1.25; }
};

// The class is always "newobj"; which object the box holds comes from text. Strings are put in
// without escaping, so id and text must not contain quotes or backslashes.
std::string box_json(const char *id, const char *text, double x = 0, double y = 0) {
    return std::string("{\"box\": {\"qorclass\": \"newobj\", \"id\": \"") + id + "\", \"text\": \"" + text +
           "\", \"patching_rect\": [" + std::to_string(x) + ", " + std::to_string(y) + ", 60, 22]}}";
}

// Outlet and inlet count from 0. Nothing checks that the ids exist, which lets a test write a cord
// to a box that isn't there.
std::string line_json(const char *from, long outlet, const char *to, long inlet) {
    return std::string("{\"patchline\": {\"source\": [\"") + from + "\", " + std::to_string(outlet) +
           "], \"destination\": [\"" + to + "\", " + std::to_string(inlet) + "]}}";
}

class Building : public ::testing::Test {
protected:
    // A class must be registered before a document names it, so version_class() is called for its
    // effect alone. Tests that use "pb.legacy" call legacy_class() themselves.
    void SetUp() override {
        install_patcher_standins();
        version_class();
        versions_seen().clear();
    }
    // Patchers are freed before the dictionaries they were built from.
    void TearDown() override {
        for (object *p : made) object_free(p);
        for (t_dictionary *d : docs) object_free(d);
        gensym("#P")->binding = nullptr;
    }
    // The fixture keeps the dictionary until TearDown. A test that frees one earlier must remove
    // it from docs. Text that can't be parsed is reported together with the JSON.
    t_dictionary *doc(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        EXPECT_NE(d, nullptr) << json;
        docs.push_back(d);
        return d;
    }
    // A patcher made from a "patcher" dictionary, as the loader makes it.
    object *build(const std::string &patcher_json) {
        // The dictionary goes in as the single creation argument, an object atom; the patcher then
        // builds itself from it.
        atom a;
        atom_setobj(&a, doc(patcher_json));
        object *p = make_patcher({a});
        made.push_back(p);
        return p;
    }
    object *empty_patcher() {
        object *p = make_patcher();
        made.push_back(p);
        return p;
    }
    std::vector<object *> made;
    std::vector<t_dictionary *> docs;
};

// Index 0 is the head of the list, the newest box, so the ids come out in reverse of the document.
std::vector<std::string> box_ids(object *p) {
    std::vector<std::string> v;
    for (long i = 0; i < jpatcher_get_count(p); ++i)
        v.push_back(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, i))->b_id->name);
    return v;
}

// Follows the chain from the newest cord to the oldest; the attribute is null at the last one,
// which ends the loop.
std::vector<std::string> cord_ends(object *p) {
    std::vector<std::string> v;
    for (object *o = jpatcher_get_firstline(p); o; o = object_attr_getobj(o, gensym("nextline"))) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        v.push_back(std::string(l->box1->b_id->name) + ">" + l->box2->b_id->name);
    }
    return v;
}

TEST_F(Building, BoxesAreMadeInDocumentOrderAndCordsLinkNewestFirst) {
    object *p = build("{\"boxes\": [" + box_json("obj-1", "pt.pass") + ", " + box_json("obj-2", "pt.pass") + ", " +
                      box_json("obj-3", "pt.pass") + "], \"lines\": [" + line_json("obj-1", 0, "obj-2", 0) + ", " +
                      line_json("obj-2", 0, "obj-3", 0) + "]}");
    // A new box enters at the head of the list.
    EXPECT_THAT(box_ids(p), ElementsAre("obj-3", "obj-2", "obj-1"));
    // Cords enter at the head too, so the second one in the document is read first.
    EXPECT_THAT(cord_ends(p), ElementsAre("obj-2>obj-3", "obj-1>obj-2"));
    // The document names no file version, yet the finished patcher reports 1. The binding of "#PD"
    // checked below is gone again once building is over.
    EXPECT_EQ(object_attr_getlong(p, gensym("fileversion")), 1);
    EXPECT_EQ(gensym("#PD")->binding, nullptr);
}

// Each list mixes entries of the wrong type with good ones. The box without a class is left out,
// and so is the cord to "obj-9", which no box carries. The excerpt that is a plain number takes up
// no index, so the dictionary after it is number 0.
TEST_F(Building, MalformedEntriesAreSkippedAndTheRestIsBuilt) {
    object *p = build("{\"boxes\": [3, \"x\", {\"box\": {\"text\": \"no class\"}}, " + box_json("obj-1", "pt.pass") +
                      ", " + box_json("obj-2", "pt.pass") + "], \"lines\": [7, {\"other\": 1}, " +
                      line_json("obj-1", 0, "obj-9", 0) + ", " + line_json("obj-1", 0, "obj-2", 1) +
                      "], \"excerpts\": [1, {\"a\": 1}]}");
    EXPECT_THAT(box_ids(p), ElementsAre("obj-2", "obj-1"));
    EXPECT_THAT(cord_ends(p), ElementsAre("obj-1>obj-2"));
    EXPECT_NE(jpatcher_getexcerpt(p, 0), nullptr);
    EXPECT_EQ(jpatcher_getexcerpt(p, 1), nullptr);
}

TEST_F(Building, PastedBoxesWithTakenIdsGetFreshOnesAndKeepTheirCords) {
    object *p = build("{\"boxes\": [" + box_json("obj-1", "pt.pass") + ", " + box_json("obj-2", "pt.pass") + "]}");
    // Looked up before pasting, so that the later lookup can show that the old id still leads to
    // this same box.
    t_jbox *original1 = jpatcher_getboxfromid(p, gensym("obj-1"));
    t_jbox *original2 = jpatcher_getboxfromid(p, gensym("obj-2"));
    // As copy and paste gives it: a document holding the same ids again.
    t_dictionary *fragment = doc("{\"patcher\": {\"boxes\": [" + box_json("obj-1", "pt.pass") + ", " +
                                 box_json("obj-2", "pt.pass") + "], \"lines\": [" +
                                 line_json("obj-1", 0, "obj-2", 1) + "]}}");
    EXPECT_EQ(jpatcher_pastefromdictionary(p, fragment), 0);
    ASSERT_EQ(jpatcher_get_count(p), 4);
    // Pasted boxes enter at the head in document order, so the last one pasted is at 0 and the
    // first at 1, ahead of the two originals.
    auto *pasted2 = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 0));
    auto *pasted1 = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 1));
    EXPECT_NE(pasted1->b_id, gensym("obj-1"));
    EXPECT_NE(pasted2->b_id, gensym("obj-2"));
    EXPECT_NE(pasted1->b_id, pasted2->b_id);
    EXPECT_EQ(jpatcher_getboxfromid(p, gensym("obj-1")), original1);
    EXPECT_EQ(jpatcher_getboxfromid(p, pasted1->b_id), pasted1);
    auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p));
    ASSERT_NE(l, nullptr);
    // The fragment's cord names "obj-1" and "obj-2", which by now belong to the originals. It must
    // follow the new ids and join the two copies.
    EXPECT_EQ(l->box1, pasted1);
    EXPECT_EQ(l->box2, pasted2);
    // Sends a value through the pasted cord as well, so the link is shown to carry messages: 5
    // arrives at inlet 1 of the copy, and the original with the old id hears nothing.
    object_method_parse(pasted1->b_firstin, gensym("emit"), "5", nullptr);
    EXPECT_THAT(got_by(pasted2), ElementsAre("in1 5"));
    EXPECT_TRUE(got_by(original2).empty());
    // The renaming lasts only for the paste.
    EXPECT_EQ(jpatcher_getnamechange(p, gensym("obj-1")), gensym("obj-1"));
}

// The first lookup comes before the box is freed, so a stale cache entry would show up as a
// pointer to freed memory instead of null. The other box must still be found afterwards.
TEST_F(Building, TheIdCacheAnswersAfterBoxesComeAndGo) {
    object *p = build("{\"boxes\": [" + box_json("obj-1", "pt.pass") + ", " + box_json("obj-2", "pt.pass") + "]}");
    t_jbox *b1 = jpatcher_getboxfromid(p, gensym("obj-1"));
    ASSERT_NE(b1, nullptr);
    object_free(b1);
    EXPECT_EQ(jpatcher_getboxfromid(p, gensym("obj-1")), nullptr);
    EXPECT_NE(jpatcher_getboxfromid(p, gensym("obj-2")), nullptr);
    // A freed id may be given again, and then finds the new box.
    t_jbox *again = make_box_from_json(p, "newobj", "{\"qorclass\": \"newobj\", \"id\": \"obj-1\", \"text\": \"pt.pass\"}");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->b_id, gensym("obj-1"));
    EXPECT_EQ(jpatcher_getboxfromid(p, gensym("obj-1")), again);
    // 1 and 2 are both in use again, so the next id is 3.
    EXPECT_EQ(jpatcher_newobjid(p), gensym("obj-3"));
}

TEST_F(Building, BoxConstructorsSeeTheDocumentsVersion) {
    struct row {
        const char *appversion;
        long major;
    };
    // A document without a version counts as major 5; one that names 8 is shown as 8.
    const row rows[] = {
        {"", 5},
        {"\"appversion\": {\"major\": 8, \"minor\": 1, \"revision\": 0, \"architecture\": \"x64\", \"modernui\": 1}, ", 8},
    };
    for (const row &r : rows) {
        // Emptied for each document, so that the expected list holds one entry, from that
        // document's single box.
        versions_seen().clear();
        object *p = empty_patcher();
        t_dictionary *d = doc(std::string("{") + r.appversion +
                              "\"boxes\": [{\"box\": {\"qorclass\": \"pb.version\", \"patching_rect\": [0, 0, 20, 20]}}]}");
        jpatcher_pastefromdictionary(p, d);
        EXPECT_THAT(versions_seen(), ElementsAre(r.major)) << r.appversion;
    }
    // The fallback is written into a document that had none.
    t_dictionary *v = nullptr;
    // docs[0] is the first row's dictionary, which was changed in place by pasting. The fixture
    // still holds it, so it can be examined here.
    ASSERT_EQ(dictionary_getdictionary(docs[0], gensym("appversion"), reinterpret_cast<object **>(&v)), 0);
    symbol *arch = nullptr;
    dictionary_getsym(v, gensym("architecture"), &arch);
    EXPECT_EQ(arch, gensym("x86"));
}

// Boxes made together share what their class's attributes declare (read
// once for the document), and each still gets the defaults its document's
// version asks for: the legacy ones in an older document, unless the box
// set the value itself.
TEST_F(Building, BoxesOfOneClassGetTheDefaultsOfTheirDocumentsVersion) {
    // Registers the class before the first document that names it.
    legacy_class();
    const std::string modern =
        "\"appversion\": {\"major\": 8, \"minor\": 1, \"revision\": 0, \"architecture\": \"x64\", "
        "\"modernui\": 1}, ";
    const std::string plain = "{\"box\": {\"qorclass\": \"pb.legacy\", \"patching_rect\": [0, 0, 20, 20]}}";
    // Sets single itself and leaves pair open, so in an older document it should show 5 6 from the
    // legacy defaults next to its own 3.
    const std::string own =
        "{\"box\": {\"qorclass\": \"pb.legacy\", \"patching_rect\": [0, 0, 20, 20], \"single\": 3}}";
    struct row {
        std::string appversion;
        std::vector<std::vector<double>> seen;
    };
    // The documents go old, new, old: the third row would fail if values from the newer document
    // were carried over to the next. The box with its own value stands between two plain ones for
    // the same reason, so a 3 that leaked would show in the last box.
    const row rows[] = {
        {"", {{5, 6, 7}, {5, 6, 3}, {5, 6, 7}}},
        {modern, {{0, 0, 0}, {0, 0, 3}, {0, 0, 0}}},
        {"", {{5, 6, 7}, {5, 6, 3}, {5, 6, 7}}},
    };
    for (const row &r : rows) {
        defaults_seen().clear();
        object *p = empty_patcher();
        jpatcher_pastefromdictionary(p, doc("{" + r.appversion + "\"boxes\": [" + plain + ", " + own + ", " + plain + "]}"));
        EXPECT_EQ(defaults_seen(), r.seen) << r.appversion;
        EXPECT_EQ(jpatcher_get_count(p), 3) << r.appversion;
    }
}

// A written 1 gives 0, and so does a setting that is absent, as the snap flag in the third row; 2
// is the value that gives 1.
TEST_F(Building, GridFlagsAreOnOnlyWhenWrittenAsTwo) {
    struct row {
        const char *json;
        long grid, snap;
    };
    const row rows[] = {
        {"{\"gridonopen\": 1, \"gridsnaponopen\": 1}", 0, 0},
        {"{\"gridonopen\": 2, \"gridsnaponopen\": 2}", 1, 1},
        {"{\"gridonopen\": 2}", 1, 0},
    };
    for (const row &r : rows) {
        object *p = build(r.json);
        EXPECT_EQ(object_attr_getlong(p, gensym("gridonopen")), r.grid) << r.json;
        EXPECT_EQ(object_attr_getlong(p, gensym("gridsnaponopen")), r.snap) << r.json;
    }
}

TEST_F(Building, FontSizesOfDocumentsWithoutAFileVersionAreConverted) {
    // Static, because the interface is installed by address and must stay valid for as long as it
    // is in use.
    static fixed_fonts fonts;
    set_jfont_interface(&fonts);
    const std::string box = "\"boxes\": [{\"box\": {\"qorclass\": \"newobj\", \"text\": \"pt.pass\", \"fontsize\": 10}}]";
    object *old = build("{\"default_fontsize\": 12, " + box + "}");
    object *current = build("{\"fileversion\": 1, \"default_fontsize\": 12, " + box + "}");
    // Taken out again before the checks, so that the fixed ratio can't reach other tests.
    set_jfont_interface(nullptr);
    // The old size is scaled by 4/3 and divided by the font's ratio: 12 becomes 12.8. The document
    // with file version 1 keeps 12. Afterwards the older patcher reports version 1 too.
    EXPECT_DOUBLE_EQ(object_attr_getfloat(old, gensym("fontsize")), 12 * 1.333333333333 / 1.25);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(current, gensym("fontsize")), 12);
    EXPECT_EQ(object_attr_getlong(old, gensym("fileversion")), 1);
    // The boxes of the older document were converted as they were made.
    EXPECT_DOUBLE_EQ(object_attr_getfloat(jpatcher_getnthobject(old, 0), gensym("fontsize")), 10 * 1.333333333333 / 1.25);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(jpatcher_getnthobject(current, 0), gensym("fontsize")), 10);
}

TEST_F(Building, ADefaultFontSizeThatIsNoSizeKeepsThePatchersOwn) {
    // Read from an untouched patcher instead of written as a number, so the test holds whatever
    // the default is.
    const double own = object_attr_getfloat(empty_patcher(), gensym("fontsize"));
    const std::string box = "\"boxes\": [{\"box\": {\"qorclass\": \"newobj\", \"text\": \"pt.pass\"}}]";
    // JSON holds no infinity, but an exponent past the largest double reads as one.
    for (const char *size : {"1e309", "-1e309", "0", "-12"}) {
        console posts;
        object *p = nullptr;
        {
            // The scope ends before the checks, so the console has collected what was posted
            // during building and nothing more.
            core_table_scope scope(&posts);
            p = build(std::string("{\"fileversion\": 1, \"default_fontsize\": ") + size + ", " + box + "}");
        }
        EXPECT_EQ(object_attr_getfloat(p, gensym("fontsize")), own) << size;
        EXPECT_TRUE(posts.heard("a size that is not a finite number above zero is left as it was")) << size;
        // A bad size doesn't stop the build: the box is there, and having no size of its own it
        // takes the patcher's, not the refused one.
        ASSERT_EQ(jpatcher_get_count(p), 1) << size;
        EXPECT_EQ(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 0))->b_fontsize, own) << size;
    }
    object *big = build("{\"fileversion\": 1, \"default_fontsize\": 72}");
    EXPECT_EQ(object_attr_getfloat(big, gensym("fontsize")), 72) << "a size is taken as written";
}

TEST_F(Building, SettingsAreReadAndOpenrectPlacesTheWindow) {
    // Both rectangles are given with different numbers in all four places, so the check below
    // shows that openrect replaces position and size alike.
    object *p = build("{\"rect\": [10, 20, 300, 200], \"openrect\": [50, 60, 400, 500], \"gridsize\": [8, 9],"
                      " \"classnamespace\": \"\", \"name\": \"doc\", \"bglocked\": 1, \"noedit\": 1}");
    double rect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(p, gensym("rect"), 4, rect);
    EXPECT_THAT(std::vector<double>(rect, rect + 4), ElementsAre(50, 60, 400, 500));
    double grid[2] = {0, 0};
    object_attr_getdouble_array(p, gensym("gridsize"), 2, grid);
    EXPECT_THAT(std::vector<double>(grid, grid + 2), ElementsAre(8, 9));
    EXPECT_EQ(object_attr_getsym(p, gensym("name")), gensym("doc"));
    EXPECT_EQ(object_attr_getlong(p, gensym("bglocked")), 1);
    EXPECT_EQ(object_attr_getsym(p, gensym("classnamespace")), gensym("box"));

    // The arguments the loader gave become an attribute of their own.
    object *r = build("{\"arguments\": [4, \"x\"]}");
    long ac = 0;
    atom *av = nullptr;
    // ac and av are 0 and null, so the atoms are allocated for the caller and freed below.
    ASSERT_EQ(object_attr_getvalueof(r, gensym("arguments"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av), 4);
    EXPECT_EQ(atom_getsym(av + 1), gensym("x"));
    sysmem_freeptr(av);

    // Three numbers are no grid size.
    object *q = build("{\"gridsize\": [8, 9, 10]}");
    // The whole setting is dropped, not cut to its first two numbers: the result is the default 15
    // by 15 and not 8 by 9.
    object_attr_getdouble_array(q, gensym("gridsize"), 2, grid);
    EXPECT_THAT(std::vector<double>(grid, grid + 2), ElementsAre(15, 15));
}

TEST_F(Building, ExcerptsAreCopiedOntoThePatcher) {
    object *p = empty_patcher();
    t_dictionary *d = doc("{\"patcher\": {\"excerpts\": [{\"name\": \"one\"}, {\"name\": \"two\"}]}}");
    jpatcher_pastefromdictionary(p, d);
    // Freed before the excerpts are read, so they can be found only if the patcher has copies. The
    // entry is also removed from docs, or TearDown would free the dictionary again.
    object_free(d);
    docs.pop_back();
    symbol *names[2] = {nullptr, nullptr};
    for (long i = 0; i < 2; ++i) {
        ASSERT_NE(jpatcher_getexcerpt(p, i), nullptr);
        dictionary_getsym(jpatcher_getexcerpt(p, i), gensym("name"), &names[i]);
    }
    EXPECT_EQ(names[0], gensym("one"));
    EXPECT_EQ(names[1], gensym("two"));
    EXPECT_EQ(jpatcher_getexcerpt(p, 2), nullptr);
}

// Building from an empty dictionary into an existing patcher must not give it a new id or a new
// number. The id must also still lead back to the same object, so whatever holds it keeps working.
TEST_F(Building, RebuildingKeepsThePatchersIdentity) {
    object *p = empty_patcher();
    symbol *id = jpatcher_get_patcherid(p);
    const t_atom_long zero = jpatcher_get_dollarzero(p);
    EXPECT_EQ(jpatcher_fromdictionary(p, doc("{}")), 0);
    EXPECT_EQ(jpatcher_get_patcherid(p), id);
    EXPECT_EQ(jpatcher_get_dollarzero(p), zero);
    EXPECT_EQ(jpatcher_frompatcherid(id), p);
}

}  // namespace
