// An object box colours its text and paints itself at every key typed into
// it, and keeps the colours it read through the styles from one time to the
// next. Whatever changes a colour (the patcher's own value, set or sent as a
// message, the style it takes, that style's value, the global style, a
// theme, a patcher made where another was) shows at the very next colouring.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "style_fixtures.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"
#include "qor/qor_themefiles.h"

using namespace qor::test;

namespace {

symbol *S(const char *s) { return gensym(s); }

enum class ink { none, red, green, both };

// The colour the box gives its class name: the text coloured by the box,
// drawn large on white, and its strongly red and strongly green pixels.
ink class_name_ink(t_jbox *b) {
    auto *s = static_cast<t_jstring *>(object_method(b, S("colorizetext"), const_cast<char *>("MMM")));
    if (!s) return ink::none;
    t_jtextlayout *layout = jtextlayout_create();
    jtextlayout_settext_jstring_justified(layout, s, 1, 0, 0, 0, 200, 60);
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 200, 60);
    t_jgraphics *g = jgraphics_create(surface);
    const t_jrgba white{1, 1, 1, 1};
    jgraphics_set_source_jrgba(g, &white);
    jgraphics_rectangle(g, 0, 0, 200, 60);
    jgraphics_fill(g);
    jtextlayout_draw(layout, g);
    int reds = 0, greens = 0;
    for (long y = 0; y < 60; ++y)
        for (long x = 0; x < 200; ++x) {
            t_jrgba p{};
            jgraphics_image_surface_get_pixel(surface, x, y, &p);
            reds += p.red > 0.7 && p.green < 0.3 && p.blue < 0.3;
            greens += p.green > 0.6 && p.red < 0.3 && p.blue < 0.3;
        }
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    jtextlayout_destroy(layout);
    jstring_destroy(s);
    if (reds > 20 && greens > 20) return ink::both;
    return reds > 20 ? ink::red : greens > 20 ? ink::green : ink::none;
}

const std::vector<atom> kRed = colour(1, 0, 0, 1), kGreen = colour(0, 0.8, 0, 1);

class ObjectBoxKeptColours : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_standins();
        preferences_setlong("syntaxcoloring", 1);
    }
    void TearDown() override {
        for (object *p : patchers) object_free(p);
        style_resetdefault();
        gensym("#P")->binding = nullptr;
    }
    object *patcher() {
        object *p = make_patcher();
        patchers.push_back(p);
        return p;
    }
    static t_jbox *box(object *p) {
        return make_box_from_json(p, "newobj",
                                  R"({"qorclass": "newobj", "text": "pt.pass", "fontsize": 40, "patching_rect": [10, 10, 200, 60]})");
    }
    std::vector<object *> patchers;
    // Ways of making an attribute of a patcher red and then green: the
    // patcher's own value, set or sent as a message, the global style's
    // value, the value of the style the patcher takes, another style taken, a
    // theme's style defaults.
    struct step {
        const char *what;
        std::function<void(object *)> red, green;
    };
    std::vector<step> ways_to_change(const char *attr) {
        return {
            {"the patcher's own, set", [attr](object *p) { set_colour(p, attr, kRed); },
             [attr](object *p) { set_colour(p, attr, kGreen); }},
            {"the patcher's own, sent as a message",
             [attr](object *p) { set_colour(p, attr, kRed); },
             [attr](object *p) {
                 std::vector<atom> c = kGreen;
                 object_method_typed(p, S(attr), static_cast<long>(c.size()), c.data(), nullptr);
             }},
            {"the global style's value",
             [attr](object *) {
                 std::vector<atom> c = kRed;
                 style_setvalueof(style_getglobal(), S(attr), S("default"), 4, c.data());
             },
             [attr](object *) {
                 std::vector<atom> c = kGreen;
                 style_setvalueof(style_getglobal(), S(attr), S("default"), 4, c.data());
             }},
            {"the style the patcher takes, its value",
             [attr](object *p) {
                 style_store(p, S("reddish"), style_with("reddish", attr, kRed));
                 object_attr_setsym(p, S("style"), S("reddish"));
             },
             [attr](object *p) {
                 std::vector<atom> c = kGreen;
                 style_setvalueof(style_lookup(p, S("reddish")), S(attr), S("default"), 4, c.data());
             }},
            {"another style taken",
             [attr](object *p) {
                 style_store(p, S("reddish"), style_with("reddish", attr, kRed));
                 style_store(p, S("greenish"), style_with("greenish", attr, kGreen));
                 object_attr_setsym(p, S("style"), S("reddish"));
             },
             [attr](object *p) { object_attr_setsym(p, S("style"), S("greenish")); }},
            {"a theme's style defaults",
             [this, attr](object *) {
                 write("red.qortheme", std::string(R"({"colors": [], "styledefaults": {")") + attr + R"(": [1.0, 0.0, 0.0, 1.0]}})");
                 jcolor_refreshall();
                 ASSERT_EQ(jcolor_loadtheme("red.qortheme", folder_, JCOLOR_THEME_FULL), 0);
             },
             [this, attr](object *) {
                 write("green.qortheme", std::string(R"({"colors": [], "styledefaults": {")") + attr + R"(": [0.0, 0.8, 0.0, 1.0]}})");
                 jcolor_refreshall();
                 ASSERT_EQ(jcolor_loadtheme("green.qortheme", folder_, JCOLOR_THEME_FULL), 0);
             }},
        };
    }
};

TEST_F(ObjectBoxKeptColours, AChangedColourShowsAtTheNextColouring) {
    const std::vector<step> steps = ways_to_change("syntax_objectcolor");
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        object *p = patcher();
        t_jbox *b = box(p);
        ASSERT_NE(b, nullptr);
        s.red(p);
        EXPECT_EQ(class_name_ink(b), ink::red);
        EXPECT_EQ(class_name_ink(b), ink::red) << "read again";
        s.green(p);
        EXPECT_EQ(class_name_ink(b), ink::green);
        style_resetdefault();
    }
}

// The patcher's backgrounds are kept the same way (the view reads them at
// every repaint): a change shows at the next read.
TEST_F(ObjectBoxKeptColours, APatchersChangedBackgroundShowsAtTheNextRead) {
    for (const char *attr : {"editing_bgcolor", "locked_bgcolor"}) {
        auto read = [attr](object *p) {
            t_jrgba c{};
            const t_qor_err err = std::string(attr) == "editing_bgcolor" ? jpatcher_get_editing_bgcolor(p, &c)
                                                                          : jpatcher_get_locked_bgcolor(p, &c);
            EXPECT_EQ(err, 0);
            return c.red > 0.7 && c.green < 0.3 ? ink::red : c.green > 0.6 && c.red < 0.3 ? ink::green : ink::none;
        };
        for (const step &s : ways_to_change(attr)) {
            SCOPED_TRACE(std::string(attr) + ": " + s.what);
            object *p = patcher();
            s.red(p);
            EXPECT_EQ(read(p), ink::red);
            EXPECT_EQ(read(p), ink::red) << "read again";
            s.green(p);
            EXPECT_EQ(read(p), ink::green);
            style_resetdefault();
        }
    }
}

// A patcher freed and another made, perhaps at the same place, with its own
// colour: its boxes show the new patcher's colour, not what was kept of the
// old one's.
TEST_F(ObjectBoxKeptColours, APatcherMadeAfterAnotherWasFreedShowsItsOwnColour) {
    for (int i = 0; i < 8; ++i) {
        object *p = make_patcher();
        set_colour(p, "syntax_objectcolor", i % 2 ? kGreen : kRed);
        set_colour(p, "editing_bgcolor", i % 2 ? kGreen : kRed);
        t_jbox *b = box(p);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(class_name_ink(b), i % 2 ? ink::green : ink::red) << "patcher " << i;
        t_jrgba c{};
        ASSERT_EQ(jpatcher_get_editing_bgcolor(p, &c), 0);
        EXPECT_EQ(c.green > 0.6, i % 2 == 1) << "patcher " << i;
        object_free(p);
    }
}

}  // namespace
