// An object box's text colour: while the box has none of its own it follows
// the patcher's, its style's and the theme's object text colour and saves
// none; a colour given to the box (in its dictionary, by a message) is its
// own, wins over all of them and is saved and read back; a class whose own
// default text colour differs still gives it to its boxes; boxes of an older
// document that set a colour get the old defaults for the others; what a
// document writes for its boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder_fixture.h"
#include "style_fixtures.h"
#include "qor/qor.h"
#include "qor/qor_patchersort.h"
#include "qor/qor_styles.h"
#include "qor/qor_themefiles.h"

using namespace qor::test;

namespace {

symbol *S(const char *s) { return gensym(s); }

void expect_colour(const std::vector<double> &got, const std::vector<double> &want, const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " [" << i << "]";
}

std::vector<atom> colour(const std::vector<double> &c) { return qor::test::colour(c[0], c[1], c[2], c[3]); }

// "tc.red": a box class with a text field whose style-mapped text colour
// declares a default of its own, red.
qorclass *red_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("tc.red", as_method(+[](symbol *, long argc, atom *argv) -> void * {
                                    return self_box_new(red_class(), JBOX_TEXTFIELD | JBOX_FONTATTR, argc, argv);
                                }),
                                as_method(jbox_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, JBOX_TEXTFIELD | JBOX_FONTATTR);
        class_attr_addattr_parse(k, "textcolor", "default", S("atom"), 0, "1. 0. 0. 1.");
        class_attr_stylemap(k, "textcolor", "textcolor_inverse");
        class_attr_setstyle(k, "textcolor");
        class_register(S("box"), k);
        return k;
    }();
    return c;
}

const std::vector<double> kRed{1, 0, 0, 1}, kGreen{0.2, 0.8, 0.3, 1}, kBlue{0.1, 0.2, 0.9, 1},
    kBlack{0, 0, 0, 1};

class ObjectBoxTextColour : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_standins();
        red_class();
        patcher = make_patcher();
    }
    void TearDown() override {
        for (object *p : patchers) object_free(p);
        object_free(patcher);
        for (t_dictionary *d : docs) object_free(d);
        style_resetdefault();
        gensym("#P")->binding = nullptr;
    }
    t_dictionary *saved(t_jbox *b) {
        t_dictionary *d = dictionary_new();
        docs.push_back(d);
        object_method(b, S("appendtodictionary"), d);
        return d;
    }
    t_jbox *box(const std::string &entries, object *in = nullptr) {
        return make_box_from_json(in ? in : patcher, "newobj",
                                  R"({"qorclass": "newobj", "text": "pt.pass", "patching_rect": [10, 10, 60, 22])" +
                                      entries + "}");
    }
    // The text of the patcher's document file, sorted as saving sorts it.
    std::string saved_file(object *p) {
        t_dictionary *d = dictionary_new();
        EXPECT_EQ(jpatcher_appendtodictionary(p, d), 0);
        EXPECT_EQ(jpatcher_sortdictionary(d), 0);
        EXPECT_EQ(dictionary_write(d, "saved.qorpat", folder_), 0);
        object_free(d);
        return read_file(path("saved.qorpat"));
    }
    object *load(const std::string &json) {
        object *p = lowload_jpatcher_frombuffer(json.c_str(), static_cast<long>(json.size()));
        if (p) patchers.push_back(p);
        return p;
    }
    static t_jbox *first_box(object *p) { return reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(p)); }

    object *patcher = nullptr;
    std::vector<object *> patchers;
    std::vector<t_dictionary *> docs;
};

// --- Inherited ------------------------------------------------------------------------------------

// A box made without a text colour inherits the patcher's object text
// colour, follows it when it changes, and saves no colour.
TEST_F(ObjectBoxTextColour, ABoxWithoutOneFollowsThePatchersObjectTextColourAndSavesNone) {
    t_jbox *b = box("");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getinherited(&b->b_ob, S("textcolor")), 1);
    expect_colour(values_of(b, "textcolor"), values_of(patcher, "textcolor_inverse"), "as made");
    set_colour(patcher, "textcolor_inverse", colour(kBlue));
    expect_colour(values_of(b, "textcolor"), kBlue, "after the patcher's changed");
    EXPECT_FALSE(dictionary_hasentry(saved(b), S("textcolor")));
}

// A style's and a theme's object text colour reach a box that has none of
// its own; neither is saved with the box.
TEST_F(ObjectBoxTextColour, AStylesAndAThemesObjectTextColourReachTheBox) {
    style_store(patcher, S("greenish"), style_with("greenish", "textcolor_inverse", colour(kGreen)));
    t_jbox *styled = box(R"(, "style": "greenish")");
    ASSERT_NE(styled, nullptr);
    expect_colour(values_of(styled, "textcolor"), kGreen, "style");
    EXPECT_FALSE(dictionary_hasentry(saved(styled), S("textcolor")));

    write("blue.qortheme", R"({"colors": [], "styledefaults": {"textcolor_inverse": [0.1, 0.2, 0.9, 1.0]}})");
    jcolor_refreshall();  // no redraw left pending, which would keep the style defaults out
    ASSERT_EQ(jcolor_loadtheme("blue.qortheme", folder_, JCOLOR_THEME_FULL), 0);
    t_jbox *plain = box("");
    ASSERT_NE(plain, nullptr);
    expect_colour(values_of(plain, "textcolor"), kBlue, "theme");
    expect_colour(values_of(styled, "textcolor"), kGreen, "the style still wins over the theme");
    EXPECT_FALSE(dictionary_hasentry(saved(plain), S("textcolor")));
}

// --- Set on the box ---------------------------------------------------------------------------------

// A colour given in the box dictionary or set on the box wins over the
// patcher's, the style's and the theme's, is saved, and a document that
// saved it loads it again -- black, the text field's own starting colour,
// included.
TEST_F(ObjectBoxTextColour, AColourGivenToTheBoxWinsAndIsSavedAndLoadedAgain) {
    set_colour(patcher, "textcolor_inverse", colour(kBlue));
    struct row {
        const char *what;
        std::vector<double> colour;
        bool by_message;
    };
    for (const row &r : {row{"green in the dictionary", kGreen, false}, row{"black in the dictionary", kBlack, false},
                         row{"green by a message", kGreen, true}, row{"black by a message", kBlack, true}}) {
        std::string entry;
        if (!r.by_message) {
            entry = R"(, "textcolor": [)";
            for (size_t i = 0; i < 4; ++i) entry += (i ? ", " : "") + std::to_string(r.colour[i]);
            entry += "]";
        }
        t_jbox *b = box(entry);
        ASSERT_NE(b, nullptr) << r.what;
        if (r.by_message) set_colour(b, "textcolor", colour(r.colour));
        EXPECT_EQ(object_attr_getinherited(&b->b_ob, S("textcolor")), 0) << r.what;
        expect_colour(values_of(b, "textcolor"), r.colour, r.what);
        t_dictionary *d = saved(b);
        expect_colour(entry_of(d, "textcolor"), r.colour, std::string(r.what) + ", saved");

        // Loaded again from the saved document, in a patcher whose own
        // object text colour differs.
        object *again = load(saved_file(patcher));
        ASSERT_NE(again, nullptr) << r.what;
        t_jbox *reloaded = nullptr;
        for (auto *x = first_box(again); x; x = reinterpret_cast<t_jbox *>(jbox_get_nextobject(x)))
            reloaded = x;  // the newest is last
        ASSERT_NE(reloaded, nullptr);
        expect_colour(values_of(reloaded, "textcolor"), r.colour, std::string(r.what) + ", loaded again");
        jpatcher_deleteobj(patcher, b);
    }
}

// A class whose own default text colour differs from the style's gives it
// to every box it makes; a box's dictionary still wins.
TEST_F(ObjectBoxTextColour, AClassDefaultTextColourStillReachesItsBoxes) {
    t_jbox *b = make_box_from_json(patcher, "tc.red", R"({"qorclass": "tc.red", "patching_rect": [0, 0, 50, 20]})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(jbox_get_textfield(b), nullptr);
    expect_colour(values_of(b, "textcolor"), kRed, "the class's default");
    t_jbox *own = make_box_from_json(patcher, "tc.red",
                                     R"({"qorclass": "tc.red", "textcolor": [0.2, 0.8, 0.3, 1.0]})");
    ASSERT_NE(own, nullptr);
    expect_colour(values_of(own, "textcolor"), kGreen, "the box's own");
}

// --- Older documents ----------------------------------------------------------------------------------

// A box of a document saved before the modern interface that sets one of
// its colours gets the old defaults of the others (black text on white), so
// it looks as it did; one that sets none, and any box of a modern document,
// inherits.
TEST_F(ObjectBoxTextColour, BoxesOfOlderDocumentsThatSetAColourKeepTheOldDefaults) {
    const char *older = R"({"major": 7, "modernui": 0})", *modern = R"({"major": 9, "modernui": 1})";
    const std::vector<double> white{1, 1, 1, 1}, inherits{};
    struct row {
        const char *what, *appversion, *entries;
        std::vector<double> text, background;  // empty: inherited
    };
    for (const row &r : {
             row{"older, background set", older, R"(, "bgcolor": [1.0, 1.0, 1.0, 1.0])", kBlack, white},
             row{"older, text colour set", older, R"(, "textcolor": [0.2, 0.8, 0.3, 1.0])", kGreen, white},
             row{"older, nothing set", older, "", inherits, inherits},
             row{"modern, background set", modern, R"(, "bgcolor": [1.0, 1.0, 1.0, 1.0])", inherits, white},
         }) {
        object *p = load(std::string(R"({"patcher": {"appversion": )") + r.appversion +
                         R"(, "boxes": [{"box": {"id": "obj-1", "qorclass": "newobj", "text": "pt.pass", )"
                         R"("patching_rect": [10, 10, 60, 22])" +
                         r.entries + R"(}}], "lines": []}})");
        ASSERT_NE(p, nullptr) << r.what;
        t_jbox *b = first_box(p);
        ASSERT_NE(b, nullptr) << r.what;
        struct expected {
            const char *attribute, *style;
            const std::vector<double> &value;
        };
        for (const expected &e :
             {expected{"textcolor", "textcolor_inverse", r.text}, expected{"bgcolor", "bgcolor", r.background}}) {
            const std::string what = std::string(r.what) + ": " + e.attribute;
            EXPECT_EQ(object_attr_getinherited(&b->b_ob, S(e.attribute)), e.value.empty() ? 1 : 0) << what;
            expect_colour(values_of(b, e.attribute), e.value.empty() ? values_of(p, e.style) : e.value, what);
        }
    }
}

// --- What a document writes ---------------------------------------------------------------------------

// The boxes a document writes: a plain box, one with a style and one with
// a colour of its own. Only the one with its own colour writes "textcolor";
// every box writes what it wrote before text colours followed the style.
TEST_F(ObjectBoxTextColour, ADocumentWritesATextColourOnlyForABoxThatHasItsOwn) {
    style_store(patcher, S("greenish"), style_new(S("greenish")));
    ASSERT_NE(box(""), nullptr);
    ASSERT_NE(box(R"(, "style": "greenish")"), nullptr);
    ASSERT_NE(box(R"(, "textcolor": [0.2, 0.8, 0.3, 1.0])"), nullptr);
    // Written before text colours followed the style, and unchanged.
    const std::string text = saved_file(patcher);
    const size_t from = text.find("\"boxes\""), to = text.find("\"lines\"");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // Each box as written: its own entries after its class.
    const auto written = [](int id, const std::string &own) {
        return R"(            {
                "box": {
                    "fontface": 0,
                    "fontname": "Arial",
                    "fontsize": 12.0,
                    "id": "obj-)" +
               std::to_string(id) + R"(",
                    "numinlets": 2,
                    "numoutlets": 2,
                    "outlettype": [ "", "" ],
                    "patching_rect": [ 10.0, 10.0, 60.0, 22.0 ],
                    "qorclass": "newobj",
)" + own + R"(                }
            })";
    };
    const std::string text_entry = "                    \"text\": \"pt.pass\"";
    EXPECT_EQ(text.substr(from, to - from),
              "\"boxes\": [\n" + written(1, text_entry + "\n") + ",\n" +
                  written(2, "                    \"style\": \"greenish\",\n" + text_entry + "\n") + ",\n" +
                  written(3, text_entry + ",\n                    \"textcolor\": [ 0.2, 0.8, 0.3, 1.0 ]\n") +
                  "\n        ],\n        ");
}

}  // namespace
