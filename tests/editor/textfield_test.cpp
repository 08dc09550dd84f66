// The text field of a box: its defaults, setting and growing the text (with an
// allocator that fails), measuring with its cache, fitting the box, the
// notifications of text and attribute changes, and documents loaded and saved
// with it in place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "listeners.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// A box class with a text field. Its owner messages are switched per test:
// "willpainttext" answers `measures`; "measuretext" counts its calls and
// gives every character 7 units and every line 15.
constexpr long kFlags = JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR;

struct owner_state {
    char measures = 1;
    int measured = 0;
    int textchanged = 0;
    double last_wrap = 0;
};
owner_state &owner() {
    static owner_state s;
    return s;
}

void owner_willpainttext(object *, char *flag) { *flag = owner().measures; }
void owner_measuretext(object *, t_jfont *, const char *text, long, double *width, double *height, double wrap,
                       long *lines) {
    ++owner().measured;
    owner().last_wrap = wrap;
    *width = 7.0 * static_cast<double>(std::strlen(text));
    *height = 15;
    *lines = 1;
}
void owner_textchanged(object *) { ++owner().textchanged; }

void *tfbox_new(symbol *s, long argc, atom *argv);
void tfbox_free(t_jbox *b) { jbox_free(b); }

qorclass *tfbox_class() {
    static qorclass *c = [] {
        qorclass *k =
            class_new("tf.box", as_method(tfbox_new), as_method(tfbox_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, kFlags);
        class_addmethod(k, as_method(owner_willpainttext), "willpainttext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(owner_measuretext), "measuretext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(owner_textchanged), "textchanged", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *tfbox_new(symbol *, long argc, atom *argv) { return self_box_new(tfbox_class(), kFlags, argc, argv); }

char *failing_allocator(long) { return nullptr; }

// The allocator the text field takes its text blocks from, failing for the scope.
struct failing_allocations {
    failing_allocations() { gensym("##textfield_allocator##")->binding = reinterpret_cast<void *>(&failing_allocator); }
    ~failing_allocations() { gensym("##textfield_allocator##")->binding = nullptr; }
};

struct layout {
    double width = 0, height = 0, minwidth = 0, minheight = 0;
    long lines = 0;
};

class TextField : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        tfbox_class();
        owner() = owner_state{};
        patcher = make_patcher();
        view = make_view(patcher);
        box = make_box_from_json(patcher, "tf.box", R"({"patching_rect": [10, 20, 100, 22]})");
        ASSERT_NE(box, nullptr);
        // As when its patcher is first shown: the box no longer waits to
        // measure its text.
        box->b_state &= ~JBOX_STATE_DEFERTEXT;
        tf = jbox_get_textfield(box);
        ASSERT_NE(tf, nullptr);
        ASSERT_EQ(object_classname(tf), gensym("textfield"));
    }
    void TearDown() override {
        object_free(view);
        object_free(patcher);
    }
    std::string text() { return static_cast<const char *>(object_method(tf, gensym("getptr"))); }
    long settext(const std::string &t) { return textfield_settext(tf, t.c_str()); }
    layout measure(double width = 100, double height = 0, long flag = 0) {
        layout l;
        l.width = width;
        l.height = height;
        EXPECT_EQ(interface_textfield_getlayoutinfo(tf, flag, &l.width, &l.height, &l.lines, &l.minwidth,
                                                    &l.minheight),
                  0);
        return l;
    }
    std::vector<std::string> box_notes(const std::string &selector) {
        std::vector<std::string> found;
        for (const view_note &n : notes_of(view))
            if (n.channel == "boxnotify" && n.selector == selector && n.changed == &box->b_ob) found.push_back(n.selector);
        return found;
    }
    t_rect rect() {
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        return r;
    }
    object *patcher = nullptr;
    object *view = nullptr;
    t_jbox *box = nullptr;
    object *tf = nullptr;
};

TEST_F(TextField, ANewFieldIsEmptyWithItsDefaultSettings) {
    EXPECT_EQ(text(), "");
    double m[4] = {0, 0, 0, 0};
    ASSERT_EQ(textfield_get_textmargins(tf, m, m + 1, m + 2, m + 3), 0);
    EXPECT_THAT(m, ::testing::ElementsAre(4, 3, 4, 3));
    EXPECT_EQ(textfield_get_justification(tf), 1);
    EXPECT_EQ(textfield_get_wordwrap(tf), 1);
    EXPECT_EQ(textfield_get_editonclick(tf), 1);
    EXPECT_EQ(textfield_get_selectallonedit(tf), 1);
    EXPECT_EQ(textfield_get_wantsreturn(tf), 1);
    EXPECT_EQ(textfield_get_wantstab(tf), 0);
    EXPECT_EQ(textfield_get_owner(tf), &box->b_ob);
    EXPECT_EQ(textfield_get_emptytext(tf), gensym(""));
    EXPECT_EQ(object_attr_getchar(tf, gensym("ready")), 1);  // the box is ready
}

TEST_F(TextField, ANewFieldWithoutAnOwnerIsRefused) {
    console posts;
    core_table_scope scope(&posts);
    EXPECT_EQ(object_new(gensym("nobox"), gensym("textfield"), nullptr, nullptr), nullptr);
    EXPECT_EQ(posts.count("textfield_new: first parameter needs to be the owner."), 1);
}

TEST_F(TextField, ANewFieldTakesItsTextFromTheDictionary) {
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, gensym("text"), "from the dictionary");
    auto *other = static_cast<object *>(object_new(gensym("nobox"), gensym("textfield"), box, d));
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(static_cast<const char *>(object_method(other, gensym("getptr"))), "from the dictionary");
    object_free(other);
    object_free(d);
}

TEST_F(TextField, SettingTheSameTextAnswersZeroAndTellsNobody) {
    ASSERT_EQ(settext("+ 1"), 0);
    EXPECT_EQ(box_notes("textchanged").size(), 1u);
    EXPECT_EQ(owner().textchanged, 1);
    EXPECT_EQ(settext("+ 1"), 0);
    EXPECT_EQ(box_notes("textchanged").size(), 1u);
    EXPECT_EQ(owner().textchanged, 1);
    EXPECT_EQ(textfield_settext(tf, nullptr), -1);
    EXPECT_EQ(textfield_settext(nullptr, "x"), -1);
}

TEST_F(TextField, ThirtyOneCharactersFitTheFirstBufferThirtyTwoTakeExactlyThirtyThreeBytes) {
    char *before = nullptr;
    long capacity = 0;
    object_method(tf, gensym("gettextptr"), &before, &capacity);
    EXPECT_EQ(capacity, 31);
    ASSERT_EQ(settext(std::string(31, 'a')), 0);
    char *after = nullptr;
    object_method(tf, gensym("gettextptr"), &after, &capacity);
    EXPECT_EQ(after, before);
    EXPECT_EQ(capacity, 31);
    ASSERT_EQ(settext(std::string(32, 'b')), 0);
    object_method(tf, gensym("gettextptr"), &after, &capacity);
    EXPECT_EQ(capacity, 32);
    EXPECT_EQ(sysmem_ptrsize(after), 33u);
    EXPECT_EQ(text(), std::string(32, 'b'));
}

TEST_F(TextField, AppendingAndPrependingGrowTheText) {
    ASSERT_EQ(settext("middle"), 0);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(tf, gensym("appendtext"), " and a long enough end")), 0);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(tf, gensym("prependtext"), "start of the ")), 0);
    EXPECT_EQ(text(), "start of the middle and a long enough end");
    EXPECT_EQ(owner().textchanged, 3);
    // Its own text appended to itself.
    auto *own = static_cast<const char *>(object_method(tf, gensym("getptr")));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(tf, gensym("appendtext"), own)), 0);
    EXPECT_EQ(text(), "start of the middle and a long enough endstart of the middle and a long enough end");
}

// The old text stays when no block can be had, and the field goes on working.
TEST_F(TextField, AFailedAllocationKeepsTheOldTextAndTheFieldUsable) {
    ASSERT_EQ(settext("kept"), 0);
    console posts;
    core_table_scope scope(&posts);
    {
        failing_allocations failing;
        EXPECT_EQ(settext(std::string(200, 'x')), -4);
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(tf, gensym("appendtext"), std::string(100, 'y').c_str())),
                  -1);
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(tf, gensym("prependtext"), std::string(100, 'z').c_str())),
                  -1);
        EXPECT_EQ(text(), "kept");
        EXPECT_EQ(settext("fits"), 0);  // no new block needed
        EXPECT_EQ(text(), "fits");
    }
    EXPECT_EQ(posts.count("textfield_settext: out of memory"), 1);
    EXPECT_EQ(settext(std::string(200, 'x')), 0);
    EXPECT_EQ(text(), std::string(200, 'x'));
}

TEST_F(TextField, LineBreaksAtTheEndsAddLinesToTheHeight) {
    t_jfont *font = jbox_createfont(box);
    ASSERT_NE(font, nullptr);
    t_jfont_metrics metrics{};
    jfont_extents(font, &metrics);
    double emw = 0, emh = 0;
    jfont_get_em_dimensions(font, &emw, &emh);
    jfont_destroy(font);
    const double em_height = std::ceil(emh - 0.0001);
    struct row {
        const char *text;
        long extra;
    };
    for (const row &r : {row{"\n\nabc\n", 3}, row{"\n\n", 2}, row{"abc", 0}, row{"\r\nabc", 2}, row{"a\nb", 0},
                         row{"", 0}}) {
        ASSERT_EQ(settext(r.text), 0);
        const double expected =
            std::ceil(std::max(15.0, em_height) + static_cast<double>(r.extra) * metrics.height - 0.0001) + 3 + 3;
        EXPECT_DOUBLE_EQ(measure().height, expected) << "text " << ::testing::PrintToString(std::string(r.text));
    }
}

TEST_F(TextField, MeasuringAddsTheMarginsAndAnswersTheMinimumSize) {
    ASSERT_EQ(settext("abcdefghij"), 0);
    const layout l = measure(300);
    t_jfont *font = jbox_createfont(box);
    double emw = 0, emh = 0;
    jfont_get_em_dimensions(font, &emw, &emh);
    jfont_destroy(font);
    EXPECT_DOUBLE_EQ(l.width, std::max(70.0, std::ceil(emw - 0.0001)) + 8);
    EXPECT_DOUBLE_EQ(l.minwidth, std::ceil(emw - 0.0001) + 8);
    EXPECT_DOUBLE_EQ(l.minheight, std::ceil(emh - 0.0001) + 6);
    EXPECT_EQ(l.lines, 1);
    EXPECT_DOUBLE_EQ(owner().last_wrap, 300 - 8);
    textfield_set_wordwrap(tf, 0);
    measure(300);
    EXPECT_DOUBLE_EQ(owner().last_wrap, 1e9);
}

TEST_F(TextField, TheSameFontFlagAndWrapWidthMeasureOnce) {
    ASSERT_EQ(settext("some text"), 0);
    const layout first = measure();
    const layout second = measure();
    EXPECT_EQ(owner().measured, 1);
    EXPECT_DOUBLE_EQ(second.width, first.width);
    EXPECT_DOUBLE_EQ(second.height, first.height);
    EXPECT_EQ(second.lines, first.lines);
    EXPECT_DOUBLE_EQ(second.minwidth, first.minwidth);
    EXPECT_DOUBLE_EQ(second.minheight, first.minheight);
    // Each key of the cache measures again when it changes.
    textfield_set_wordwrap(tf, 0);
    measure();
    EXPECT_EQ(owner().measured, 2);
    measure(100, 0, 1);
    EXPECT_EQ(owner().measured, 3);
    textfield_set_wordwrap(tf, 1);
    measure(150, 0, 1);
    EXPECT_EQ(owner().measured, 4);
    ASSERT_EQ(settext("other text"), 0);
    measure(150, 0, 1);
    EXPECT_EQ(owner().measured, 5);
}

// Reading the text keeps the measurement; handing out the writable buffer,
// whose taker may write into it, does not.
TEST_F(TextField, ReadingTheTextKeepsTheMeasurementHandingOutTheBufferDropsIt) {
    ASSERT_EQ(settext("some text"), 0);
    measure();
    object_method(tf, gensym("getptr"));
    object_method(tf, gensym("getptr_forview"), view);
    object_method(tf, gensym("paint"), view);
    measure();
    EXPECT_EQ(owner().measured, 1);
    char *buffer = nullptr;
    object_method(tf, gensym("gettextptr"), &buffer, nullptr);
    ASSERT_NE(buffer, nullptr);
    std::strcpy(buffer, "longer text written in place");  // fits the 31 characters
    const layout l = measure();
    EXPECT_EQ(owner().measured, 2);
    EXPECT_DOUBLE_EQ(l.width, 7.0 * 28 + 8);
}

TEST_F(TextField, WithoutTheOwnerMeasuringTheFontServiceMeasures) {
    owner().measures = 0;
    ASSERT_EQ(settext("iiii"), 0);
    const layout narrow = measure(1000);
    ASSERT_EQ(settext("WWWWWWWWWWWWWWWW"), 0);
    const layout wide = measure(1000);
    EXPECT_EQ(owner().measured, 0);
    EXPECT_GT(wide.width, narrow.width);
    EXPECT_EQ(wide.lines, 1);
}

TEST_F(TextField, DisplaySettingsNotifyTheViewsAndOnlyLayoutOnesDropTheCache) {
    ASSERT_EQ(settext("some text"), 0);
    struct row {
        const char *attribute;
        bool drops;
    };
    for (const row &r : {row{"textcolor", false}, row{"textmargins", true}, row{"readonly", false},
                         row{"useellipsis", true}, row{"justification", true}, row{"wantstab", false},
                         row{"underline", true} /* its font differs */, row{"editonclick", false}}) {
        measure();
        int expected = owner().measured;
        if (std::string(r.attribute) == "textcolor") {
            t_jrgba red{1, 0, 0, 1};
            textfield_set_textcolor(tf, &red);
        } else if (std::string(r.attribute) == "textmargins") {
            textfield_set_textmargins(tf, 5, 3, 5, 3);
        } else if (std::string(r.attribute) == "justification") {
            textfield_set_justification(tf, 4);
        } else {
            object_attr_setchar(tf, gensym(r.attribute), 1);
        }
        EXPECT_EQ(box_notes(r.attribute).size(), 1u) << r.attribute;
        measure();
        if (r.drops) ++expected;
        EXPECT_EQ(owner().measured, expected) << r.attribute;
    }
    // A setting the views do not show tells nobody.
    notes_of(view).clear();
    textfield_set_autofixwidth(tf, 1);
    EXPECT_TRUE(notes_of(view).empty());
}

TEST_F(TextField, ChangesBeforeTheBoxIsReadyTellNobody) {
    auto *other = static_cast<object *>(object_new(gensym("nobox"), gensym("textfield"), box, nullptr));
    ASSERT_NE(other, nullptr);
    notes_of(view).clear();
    EXPECT_EQ(textfield_settext(other, "not yet"), 0);
    textfield_set_wordwrap(other, 0);
    EXPECT_TRUE(notes_of(view).empty());
    EXPECT_EQ(owner().textchanged, 0);
    object_free(other);
    // Nor does a box waiting for its patcher's first display.
    box->b_state |= JBOX_STATE_DEFERTEXT;
    EXPECT_EQ(settext("still waiting"), 0);
    EXPECT_TRUE(notes_of(view).empty());
    EXPECT_EQ(owner().textchanged, 0);
}

// A new object box sets its field up and makes it ready without announcing
// each setting, as no one can hear it yet; a field with a client attached
// before it is ready is set through its attributes, so the client hears
// every setting, and a ready field announces every change.
TEST_F(TextField, ANewFieldIsSetUpQuietlyOnlyWhileNoClientCanHearIt) {
    t_jbox *b = make_newobj(patcher, "+ 1", 10, 60);
    ASSERT_NE(b, nullptr);
    object *field = jbox_get_textfield(b);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(object_classname(field), gensym("textfield"));
    EXPECT_EQ(object_attr_getchar(field, gensym("editwhenunlocked")), 1);
    EXPECT_EQ(textfield_get_autofixwidth(field), 1);
    EXPECT_EQ(textfield_get_editonclick(field), 0);
    EXPECT_EQ(textfield_get_wantsreturn(field), 0);
    EXPECT_EQ(object_attr_getchar(field, gensym("ready")), 1);
    EXPECT_EQ(std::string(static_cast<const char *>(object_method(field, gensym("getptr")))), "+ 1");

    using setup_fn = long (*)(object *, long, long, long, long, const double *);
    using ready_fn = long (*)(object *);
    const auto setup = reinterpret_cast<setup_fn>(zgetfn(field, gensym("setupbox")));
    const auto ready = reinterpret_cast<ready_fn>(zgetfn(field, gensym("becomeready")));
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(ready, nullptr);
    const double margins[4] = {5, 6, 7, 8};
    // Ready: nothing is set quietly.
    EXPECT_EQ(setup(field, 0, 0, 1, 1, margins), -1);
    EXPECT_EQ(object_attr_getchar(field, gensym("editwhenunlocked")), 1);
    EXPECT_EQ(ready(field), -1);
    object_free(b);

    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached);
        auto *fresh = static_cast<object *>(object_new(gensym("nobox"), gensym("textfield"), box, nullptr));
        ASSERT_NE(fresh, nullptr);
        std::vector<heard> log;
        listener *client = make_listener(1, &log);
        if (attached) ASSERT_EQ(object_attach_byptr_register(O(client), fresh, gensym("nobox")), 0);
        EXPECT_EQ(setup(fresh, 1, 1, 0, 0, margins), attached ? -1 : 0);
        EXPECT_EQ(ready(fresh), attached ? -1 : 0);
        double m[4] = {0, 0, 0, 0};
        ASSERT_EQ(textfield_get_textmargins(fresh, m, m + 1, m + 2, m + 3), 0);
        EXPECT_EQ(m[1], attached ? 3 : 6);
        EXPECT_EQ(object_attr_getchar(fresh, gensym("editwhenunlocked")), attached ? 0 : 1);
        EXPECT_EQ(object_attr_getchar(fresh, gensym("ready")), attached ? 0 : 1);
        EXPECT_TRUE(log.empty());
        if (attached) object_detach_byptr(O(client), fresh);
        object_free(fresh);
        object_free(O(client));
    }
}

TEST_F(TextField, FittingAnEmptyTextKeepsTheWidthWithinItsBoundsAndAtLeastOneEmHigh) {
    t_jfont *font = jbox_createfont(box);
    double emw = 0, emh = 0;
    jfont_get_em_dimensions(font, &emw, &emh);
    jfont_destroy(font);
    t_size size{120, 2};
    jbox_set_patching_size(&box->b_ob, &size);
    ASSERT_EQ(interface_textfield_sizeboxtofittext(tf, gensym("patching_rect"), 50, 200), 0);
    EXPECT_DOUBLE_EQ(rect().width, 120);
    EXPECT_GE(rect().height, std::ceil(emh - 0.0001) + 6);
    ASSERT_EQ(interface_textfield_sizeboxtofittext(tf, gensym("patching_rect"), 50, 80), 0);
    EXPECT_DOUBLE_EQ(rect().width, 80);
    ASSERT_EQ(interface_textfield_sizeboxtofittext(tf, gensym("patching_rect"), 150, 200), 0);
    EXPECT_DOUBLE_EQ(rect().width, 150);
}

TEST_F(TextField, FittingATextTakesItsMeasuredWidth) {
    ASSERT_EQ(settext(std::string(20, 'a')), 0);
    ASSERT_EQ(interface_textfield_sizeboxtofittext(tf, gensym("patching_rect"), 10, 1000), 0);
    EXPECT_DOUBLE_EQ(rect().width, 7.0 * 20 + 8);
    EXPECT_DOUBLE_EQ(rect().x, 10);
    ASSERT_EQ(interface_textfield_sizeboxtofittext(tf, gensym("patching_rect"), 10, 60), 0);
    EXPECT_DOUBLE_EQ(rect().width, 60);
}

// While the text is edited in an unlocked patcher the box grows with it only
// when automatic width is on (the preference and the field's own setting).
TEST_F(TextField, TypingGrowsTheBoxOnlyWithAutomaticWidth) {
    textfield_set_editonclick(tf, 1);
    object_attr_setchar(tf, gensym("editwhenunlocked"), 1);
    object_method(tf, gensym("seteditview"), view);
    EXPECT_EQ(object_attr_getchar(tf, gensym("isediting")), 1);
    const double width = rect().width;
    ASSERT_EQ(settext(std::string(40, 'a')), 0);
    EXPECT_DOUBLE_EQ(rect().width, width);
    EXPECT_GT(rect().height, 0);
    object_method(tf, gensym("seteditview"), nullptr);
    EXPECT_EQ(object_attr_getchar(tf, gensym("isediting")), 0);
}

// Painting into an image through the view's drawing context: the pixels the
// text darkens on white.
class TextFieldPainting : public TextField {
protected:
    // The red of each pixel the field paints on white.
    std::vector<double> painted(object *field) {
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 22);
        t_jgraphics *g = jgraphics_create(surface);
        jgraphics_set_source_rgba(g, 1, 1, 1, 1);
        jgraphics_paint(g);
        patcherview_set_jgraphics(view, g);
        object_method(field, gensym("paint"), view);
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        std::vector<double> reds;
        for (long y = 0; y < 22; ++y)
            for (long x = 0; x < 100; ++x) {
                t_jrgba c{};
                jgraphics_image_surface_get_pixel(surface, x, y, &c);
                reds.push_back(c.red);
            }
        jgraphics_surface_destroy(surface);
        return reds;
    }
    long dark_pixels() {
        const std::vector<double> reds = painted(tf);
        return static_cast<long>(std::count_if(reds.begin(), reds.end(), [](double r) { return r < 0.5; }));
    }
};

TEST_F(TextFieldPainting, TheTextIsDrawnUnlessItsEditorOrItsOwnerDrawsIt) {
    owner().measures = 0;
    ASSERT_EQ(settext("WWWW"), 0);
    EXPECT_GT(dark_pixels(), 10);
    object_method(tf, gensym("seteditview"), view);
    EXPECT_EQ(dark_pixels(), 0);
    object_method(tf, gensym("seteditview"), nullptr);
    owner().measures = 1;  // the owner paints its text itself
    EXPECT_EQ(dark_pixels(), 0);
    owner().measures = 0;
    ASSERT_EQ(settext(""), 0);
    EXPECT_EQ(dark_pixels(), 0);  // an empty placeholder
}

// The field keeps its box's font from one measurement or paint to the next:
// once the box's font name, face or size changes, the field measures and
// paints as the field of a box made with that font.
TEST_F(TextFieldPainting, AChangedFontIsMeasuredAndPaintedAsInABoxMadeWithIt) {
    owner().measures = 0;
    struct row {
        const char *attribute, *json;
        atom value;
    };
    atom size, face, name;
    atom_setfloat(&size, 17);
    atom_setlong(&face, 3);
    atom_setsym(&name, gensym("DejaVu Sans Mono"));
    const auto measured = [](object *field) {
        layout l;
        l.width = 100;
        EXPECT_EQ(interface_textfield_getlayoutinfo(field, 0, &l.width, &l.height, &l.lines, &l.minwidth,
                                                    &l.minheight),
                  0);
        return l;
    };
    const std::string rect = R"("patching_rect": [10, 60, 100, 22])";
    t_rect fixed{10, 60, 100, 22};
    for (const row &r : {row{"fontsize", "17", size}, row{"fontface", "3", face},
                         row{"fontname", "\"DejaVu Sans Mono\"", name}}) {
        t_jbox *changed = make_box_from_json(patcher, "tf.box", "{" + rect + "}");
        t_jbox *made = make_box_from_json(patcher, "tf.box", "{" + rect + ", \"" + r.attribute + "\": " + r.json + "}");
        ASSERT_NE(changed, nullptr);
        ASSERT_NE(made, nullptr);
        object *field = jbox_get_textfield(changed), *reference = jbox_get_textfield(made);
        for (object *f : {field, reference}) ASSERT_EQ(textfield_settext(f, "iiii WWWW mmmm"), 0);
        const layout before = measured(field);
        const std::vector<double> before_pixels = painted(field);
        atom value = r.value;
        ASSERT_EQ(object_attr_setvalueof(&changed->b_ob, gensym(r.attribute), 1, &value), 0) << r.attribute;
        for (t_jbox *b : {changed, made}) jbox_set_patching_rect(b, &fixed);
        const layout after = measured(field), expected = measured(reference);
        EXPECT_NE(after.width, before.width) << r.attribute;
        EXPECT_DOUBLE_EQ(after.width, expected.width) << r.attribute;
        EXPECT_DOUBLE_EQ(after.height, expected.height) << r.attribute;
        EXPECT_EQ(after.lines, expected.lines) << r.attribute;
        EXPECT_DOUBLE_EQ(after.minwidth, expected.minwidth) << r.attribute;
        EXPECT_DOUBLE_EQ(after.minheight, expected.minheight) << r.attribute;
        const std::vector<double> after_pixels = painted(field);
        EXPECT_NE(after_pixels, before_pixels) << r.attribute;
        EXPECT_EQ(after_pixels, painted(reference)) << r.attribute;
        jpatcher_deleteobj(patcher, changed);
        jpatcher_deleteobj(patcher, made);
    }
}

// Object boxes painting their coloured text into an image of their size:
// the pixels, exactly.
class ObjectBoxRepaint : public TextField {
protected:
    // The box painted; with_field: its text field after it, as the box's
    // component paints them.
    std::vector<double> pixels(t_jbox *b, bool with_field = false) {
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 60, 22);
        t_jgraphics *g = jgraphics_create(surface);
        patcherview_set_jgraphics(view, g);
        object_method(&b->b_ob, gensym("paint"), view);
        if (with_field) object_method(jbox_get_textfield(b), gensym("paint"), view);
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        std::vector<double> out;
        for (long y = 0; y < 22; ++y)
            for (long x = 0; x < 60; ++x) {
                t_jrgba c{};
                jgraphics_image_surface_get_pixel(surface, x, y, &c);
                out.insert(out.end(), {c.red, c.green, c.blue, c.alpha});
            }
        jgraphics_surface_destroy(surface);
        return out;
    }
    // Pixels where red clearly outweighs green: the arguments' colour below.
    static long reddish(const std::vector<double> &p) {
        long n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4) n += p[i] > p[i + 1] + 0.3;
        return n;
    }
    void set_argument_colour(double r, double g, double b) {
        t_jrgba c{r, g, b, 1};
        ASSERT_EQ(object_attr_setjrgba(patcher, gensym("syntax_objargcolor"), &c), 0);
    }
};

// A box keeps its coloured layout between repaints; every change of what is
// drawn (its text, the colours, its font) is drawn on the next paint, as a
// box that never painted before draws it.
TEST_F(ObjectBoxRepaint, ARepaintDrawsTheSamePixelsAndChangesAfterAPaintAreDrawn) {
    ASSERT_EQ(preferences_getlong("syntaxcoloring"), 1);
    set_argument_colour(1, 0, 0);
    t_jbox *b = make_newobj(patcher, "+ 5");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(jbox_get_textfield(b), nullptr);
    const std::vector<double> first = pixels(b);
    EXPECT_GT(reddish(first), 3);
    EXPECT_EQ(pixels(b), first);
    EXPECT_EQ(pixels(b), first);

    const auto fresh = [&](const char *text) {
        t_jbox *other = make_newobj(patcher, text);
        EXPECT_NE(other, nullptr);
        std::vector<double> p = other ? pixels(other) : std::vector<double>{};
        if (other) jpatcher_deleteobj(patcher, other);
        return p;
    };
    // The text.
    ASSERT_EQ(textfield_settext(jbox_get_textfield(b), "+ 77"), 0);
    const std::vector<double> retyped = pixels(b);
    EXPECT_NE(retyped, first);
    EXPECT_EQ(retyped, fresh("+ 77"));
    // The colours.
    set_argument_colour(0, 0, 1);
    const std::vector<double> recoloured = pixels(b);
    EXPECT_NE(recoloured, retyped);
    EXPECT_EQ(reddish(recoloured), 0);
    EXPECT_EQ(recoloured, fresh("+ 77"));
    // The font.
    ASSERT_EQ(object_attr_setfloat(&b->b_ob, gensym("fontsize"), 9), 0);
    const std::vector<double> smaller = pixels(b);
    EXPECT_NE(smaller, recoloured);
    EXPECT_EQ(pixels(b), smaller);
}

// An object box's coloured text painted through its kept image, against the
// same box painted under a clip with a steep edge through the image beside
// the box (its rows are not whole runs, so the text is drawn glyph by glyph):
// at a whole-pixel and a fractional origin, zoomed, after its text changed,
// and over another background.
TEST_F(ObjectBoxRepaint, ThroughTheKeptImageTheBoxPaintsWhatItsGlyphsDraw) {
    ASSERT_EQ(preferences_getlong("syntaxcoloring"), 1);
    set_argument_colour(1, 0, 0);
    t_jbox *b = make_newobj(patcher, "+ 100");
    ASSERT_NE(b, nullptr);
    const auto painted = [&](double zoom, double x, double y, bool sloped_clip) {
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 200, 40);
        t_jgraphics *g = zoom == 1 ? jgraphics_create(surface) : jgraphics_create_zoomed(surface, zoom);
        if (sloped_clip) {
            jgraphics_rotate(g, 1.3);
            jgraphics_clip(g, -500, -500, 562, 1000);
            jgraphics_identity_matrix(g);
        }
        jgraphics_translate(g, x, y);
        patcherview_set_jgraphics(view, g);
        object_method(&b->b_ob, gensym("paint"), view);
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        long stride = 0, step = 0;
        unsigned char *bytes = jgraphics_image_surface_lockpixels_readonly(surface, 0, 0, 200, 40, &stride, &step);
        std::vector<unsigned char> out(bytes, bytes + 39 * stride + 200 * step);
        jgraphics_image_surface_unlockpixels_readonly(surface, bytes);
        jgraphics_surface_destroy(surface);
        return out;
    };
    struct row {
        const char *what;
        double zoom, x, y;
    };
    const row rows[] = {{"whole-pixel origin", 1, 4, 3}, {"fractional origin", 1, 4.4, 3.7}, {"zoomed", 1.25, 2, 1}};
    const auto check = [&](const std::string &state) {
        for (const row &r : rows) {
            const std::vector<unsigned char> glyphs = painted(r.zoom, r.x, r.y, true);
            EXPECT_EQ(painted(r.zoom, r.x, r.y, false), glyphs) << r.what << ", " << state;
            EXPECT_EQ(painted(r.zoom, r.x, r.y, false), glyphs) << r.what << ", " << state << ", again";
        }
        // What the next check paints first was kept at its place.
        painted(rows[0].zoom, rows[0].x, rows[0].y, false);
    };
    check("as made");
    ASSERT_EQ(textfield_settext(jbox_get_textfield(b), "+ 101"), 0);
    check("retyped");
    // The image is blended onto whatever lies below: a background half
    // transparent in another colour.
    const t_jrgba back{0.9, 0.3, 0.6, 0.5};
    ASSERT_EQ(object_attr_setjrgba(&b->b_ob, gensym("bgcolor"), &back), 0);
    check("over another background");
}

// The field's painting layout keeps an image of what its glyphs draw and
// copies it in on a repaint where that gives the same pixels. Each row draws
// the same coloured text with the kept layout and with a layout of its own
// (which keeps nothing), over a half-transparent background, first at the
// row's origin, then again there, then moved by whole pixels, then moved by
// a fraction of a pixel: the bytes of the two images are the same each time.
class KeptTextImages : public TextField {
protected:
    static constexpr long kWidth = 220, kHeight = 48;
    struct placement {
        double zoom = 1, x = 0, y = 0;
        double clip_width = 0;  // a clip from the left edge that wide; 0: none
    };
    std::vector<unsigned char> drawn(t_jtextlayout *l, const placement &p) {
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kWidth, kHeight);
        t_jgraphics *g = p.zoom == 1 ? jgraphics_create(surface) : jgraphics_create_zoomed(surface, p.zoom);
        jgraphics_set_source_rgba(g, 0.3, 0.7, 0.5, 0.6);
        jgraphics_rectangle(g, 0, 0, kWidth, kHeight);
        jgraphics_fill(g);
        if (p.clip_width > 0) jgraphics_clip(g, 0, 0, p.clip_width, kHeight);
        jgraphics_translate(g, p.x, p.y);
        jtextlayout_draw(l, g);
        jgraphics_destroy(g);
        long stride = 0, step = 0;
        unsigned char *bytes = jgraphics_image_surface_lockpixels_readonly(surface, 0, 0, kWidth, kHeight, &stride, &step);
        std::vector<unsigned char> out;
        if (bytes)
            for (long y = 0; y < kHeight; ++y) out.insert(out.end(), bytes + y * stride, bytes + y * stride + kWidth * step);
        jgraphics_image_surface_unlockpixels_readonly(surface, bytes);
        jgraphics_surface_destroy(surface);
        return out;
    }
    t_jtextlayout *kept() { return static_cast<t_jtextlayout *>(object_method(tf, gensym("paintlayout"))); }
    // Each word in the next colour: dark, bright (which the renderer draws
    // with stronger edges), half transparent, and mostly opaque.
    // With by_letter, each letter in the next colour.
    static t_jstring *coloured(const std::string &text, t_jfont *font, int first_colour = 0, bool by_letter = false) {
        static const t_jrgba colours[] = {{0.1, 0.1, 0.1, 1}, {1, 1, 0.2, 1}, {0.2, 0.4, 0.8, 0.5}, {0.9, 0.2, 0.1, 0.8}};
        t_jstring *s = jstring_create();
        size_t start = 0;
        for (int word = first_colour; start < text.size(); ++word) {
            size_t end = by_letter ? start : text.find(' ', start);
            end = end == std::string::npos ? text.size() : end + 1;
            while (by_letter && end < text.size() && (text[end] & 0xc0) == 0x80) ++end;
            jstring_appendlength_utf8(s, text.c_str() + start, static_cast<long>(end - start), font, &colours[word % 4]);
            start = end;
        }
        return s;
    }
    static void set(t_jtextlayout *l, t_jstring *s) {
        jtextlayout_settext_jstring_justified(l, s, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0, 4, 3, kWidth - 8, kHeight - 6);
    }
    // Draws with both layouts at the place, at it again, moved by whole pixels
    // and moved by a fraction; the kept layout's images against the other's.
    void expect_same(t_jtextlayout *plain, const placement &at, const std::string &what) {
        placement moved = at, fraction = at;
        moved.x += 5;
        moved.y += 2;
        fraction.x += 0.375;
        fraction.y += 0.5;
        const std::vector<unsigned char> reference = drawn(plain, at);
        EXPECT_EQ(drawn(kept(), at), reference) << what << ", first";
        EXPECT_EQ(drawn(kept(), at), reference) << what << ", again";
        EXPECT_EQ(drawn(kept(), moved), drawn(plain, moved)) << what << ", moved by whole pixels";
        EXPECT_EQ(drawn(kept(), fraction), drawn(plain, fraction)) << what << ", moved by a fraction";
        EXPECT_EQ(drawn(kept(), at), reference) << what << ", back";
    }
};

TEST_F(KeptTextImages, ARepaintGivesTheBytesDrawingTheGlyphsGives) {
    struct row {
        const char *what;
        const char *text;
        long weight, slant;
        double size;
        placement at;
        bool by_letter = false;
    };
    const row rows[] = {
        {"whole-pixel origin", "metro 100 @active 1", 0, 0, 12, {1, 3, 2, 0}},
        {"fractional origin", "metro 100 @active 1", 0, 0, 12, {1, 3.3, 2.6, 0}},
        {"zoomed view", "metro 100 @active 1", 0, 0, 12, {1.5, 2, 1, 0}},
        {"overlapping glyphs", "AVAWAV fffjjj WAVE Tyfj", 1, 1, 22, {1, 2, 0, 0}},
        {"overlapping glyphs, each in its colour", "fjfjAVAWffTyrfvw", 1, 1, 24, {1, 2.5, 0, 0}, true},
        // Accents that combine with the letter before, drawn over it.
        {"accents drawn over their letters", "e\xcc\x81" "a\xcc\x88o\xcc\x82u\xcc\x83 E\xcc\x81", 0, 0, 20, {1, 2, 1, 0},
         true},
        {"small type", "iiil1 mmwwMW.,;:", 0, 0, 8, {1, 1, 1, 0}},
        {"a clip through the text", "metro 100 @active 1", 0, 0, 12, {1, 3, 2, 50.5}},
        {"a clip around the text", "metro 100 @active 1", 0, 0, 12, {1, 3, 2, 210}},
        {"a clip ending in a pixel, around the text", "metro 100 @active 1", 0, 0, 12, {1, 3, 2, 214.5}},
        {"text beyond the image", "metro 100 @active 1 @interval 200 and more", 1, 0, 14, {1, 120, 2, 0}},
    };
    for (const row &r : rows) {
        t_jfont *font = jfont_create("DejaVu Sans", r.slant, r.weight, r.size);
        ASSERT_NE(font, nullptr);
        t_jstring *s = coloured(r.text, font, 0, r.by_letter);
        t_jtextlayout *plain = jtextlayout_create();
        set(kept(), s);
        set(plain, s);
        expect_same(plain, r.at, r.what);
        jtextlayout_destroy(plain);
        jstring_destroy(s);
        jfont_destroy(font);
    }
}

// What the kept layout draws follows every change of what it holds: another
// text laid out at the same places in the same colours (an image kept from
// before would pass every check of place and colour), other colours, and a
// layout in one colour given another.
TEST_F(KeptTextImages, AChangeAfterAPaintIsDrawn) {
    t_jfont *font = jfont_create("DejaVu Sans", 0, 0, 12);
    ASSERT_NE(font, nullptr);
    const placement at{1, 3, 2, 0};
    t_jtextlayout *plain = jtextlayout_create();
    t_jstring *before = coloured("metro 100", font), *after = coloured("metro 101", font),
              *recoloured = coloured("metro 101", font, 1);
    set(kept(), before);
    const std::vector<unsigned char> first = drawn(kept(), at);
    set(kept(), after);
    set(plain, after);
    const std::vector<unsigned char> retyped = drawn(kept(), at);
    EXPECT_NE(retyped, first);
    EXPECT_EQ(retyped, drawn(plain, at));
    set(kept(), recoloured);
    set(plain, recoloured);
    EXPECT_NE(drawn(kept(), at), retyped);
    EXPECT_EQ(drawn(kept(), at), drawn(plain, at));

    // One colour for the whole text, changed between two draws.
    const t_jrgba blue{0, 0, 1, 1}, red{1, 0, 0, 0.7};
    for (t_jtextlayout *l : {kept(), plain}) {
        jtextlayout_set(l, "metro 100 @active 1", font, 4, 3, kWidth - 8, kHeight - 6,
                        JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
        jtextlayout_settextcolor(l, &blue);
    }
    EXPECT_EQ(drawn(kept(), at), drawn(plain, at));
    EXPECT_EQ(drawn(kept(), at), drawn(plain, at));
    for (t_jtextlayout *l : {kept(), plain}) jtextlayout_settextcolor(l, &red);
    EXPECT_EQ(drawn(kept(), at), drawn(plain, at));
    for (t_jstring *s : {before, after, recoloured}) jstring_destroy(s);
    jtextlayout_destroy(plain);
    jfont_destroy(font);
}

// The colour an object box's text is painted in, box and field together,
// for each syntax-colouring setting: without colouring the field paints the
// box's text colour, which follows the patcher's object text colour until
// the box is given one; "only while inherited" colours the box that has
// none and paints the given colour of the box that has one.
class ObjectBoxTextColour : public ObjectBoxRepaint {
protected:
    void TearDown() override {
        preferences_setlong("syntaxcoloring", 1);
        ObjectBoxRepaint::TearDown();
    }
    // Pixels where one channel clearly outweighs the other two.
    static long dominant(const std::vector<double> &p, int channel) {
        long n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4) {
            const double c = p[i + channel], a = p[i + (channel + 1) % 3], b = p[i + (channel + 2) % 3];
            n += c > a + 0.3 && c > b + 0.3;
        }
        return n;
    }
};

TEST_F(ObjectBoxTextColour, TheTextIsPaintedInTheStylesColourUntilTheBoxHasItsOwn) {
    const t_jrgba red{1, 0, 0, 1};
    ASSERT_EQ(object_attr_setjrgba(patcher, gensym("textcolor_inverse"), &red), 0);
    set_argument_colour(0, 1, 0);  // syntax colouring paints the arguments green
    t_jbox *plain = make_newobj(patcher, "+ 555");
    t_jbox *own = make_box_from_json(patcher, "newobj", R"({"qorclass": "newobj", "text": "+ 555",
        "patching_rect": [0, 0, 60, 22], "textcolor": [0.0, 0.0, 1.0, 1.0]})");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(own, nullptr);
    struct row {
        long syntaxcoloring;
        t_jbox *b;
        int channel;  // 0 red, 1 green, 2 blue
    };
    for (const row &r : {row{0, plain, 0}, row{0, own, 2}, row{2, plain, 1}, row{2, own, 2}, row{1, own, 1}}) {
        preferences_setlong("syntaxcoloring", r.syntaxcoloring);
        const std::vector<double> p = pixels(r.b, true);
        const std::string what = "syntaxcoloring " + std::to_string(r.syntaxcoloring) +
                                 (r.b == own ? ", the box's own colour" : ", the patcher's");
        for (int channel = 0; channel < 3; ++channel)
            if (channel == r.channel)
                EXPECT_GT(dominant(p, channel), 3) << what << ", channel " << channel;
            else
                EXPECT_EQ(dominant(p, channel), 0) << what << ", channel " << channel;
    }
}

TEST_F(TextField, TheTextIsWrittenToADictionaryUnderText) {
    ASSERT_EQ(settext("print hello"), 0);
    t_dictionary *d = dictionary_new();
    object_method(tf, gensym("appendtodictionary"), d);
    object_method(tf, gensym("appendtodictionary"), nullptr);
    const char *saved = nullptr;
    ASSERT_EQ(dictionary_getstring(d, gensym("text"), &saved), 0);
    EXPECT_STREQ(saved, "print hello");
    object_free(d);
}

// A document's object boxes, loaded with the real text field in place, keep
// their texts and write them back as they were read (an expression's dollar
// signs too, neither shown nor saved behind a backslash).
TEST_F(TextField, ALoadedDocumentsBoxesKeepTheirTextsAndSaveThemUnchanged) {
    const std::vector<std::string> texts = {"pt.pass", "+ 5", "nowhere.object 1 2 three",
                                            "pt.pass a very long text that wraps in a narrow box at least twice",
                                            "pt.pass 2 and 1.5 and -3", "pt.pass $i1 * 2 + $f2",
                                            "nowhere.object a$b $ $f1"};
    std::string boxes;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) boxes += ", ";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i + 1) + R"(", "qorclass": "newobj", "text": ")" +
                 texts[i] + R"(", "numinlets": 2, "numoutlets": 2, "patching_rect": [20, )" +
                 std::to_string(20 + 40 * i) + R"(, 60, 22]}})";
    }
    t_dictionary *document = dictionary_fromjson((R"({"patcher": {"boxes": [)" + boxes + R"(], "lines": []}})").c_str());
    ASSERT_NE(document, nullptr);
    object *sub = nullptr;
    ASSERT_EQ(dictionary_getdictionary(document, gensym("patcher"), &sub), 0);
    atom a;
    atom_setobj(&a, sub);
    object *loaded = make_patcher({a});
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(jpatcher_get_count(loaded), static_cast<long>(texts.size()));

    // Each box holds a text field with the text it was given.
    std::vector<std::string> shown;
    for (auto *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(loaded)); b;
         b = reinterpret_cast<t_jbox *>(jbox_get_nextobject(b))) {
        object *field = jbox_get_textfield(b);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(object_classname(field), gensym("textfield"));
        shown.push_back(static_cast<const char *>(object_method(field, gensym("getptr"))));
    }
    t_dictionary *saved = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(loaded, saved), 0);
    object *saved_patcher = nullptr;
    ASSERT_EQ(dictionary_getdictionary(saved, gensym("patcher"), &saved_patcher), 0);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(saved_patcher), gensym("boxes"), &ac, &av), 0);
    ASSERT_EQ(ac, static_cast<long>(texts.size()));
    std::vector<std::string> written;
    for (long i = 0; i < ac; ++i) {
        object *entry = nullptr;
        ASSERT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("box"), &entry),
                  0);
        const char *t = nullptr;
        ASSERT_EQ(dictionary_getstring(reinterpret_cast<t_dictionary *>(entry), gensym("text"), &t), 0);
        written.push_back(t);
    }
    std::vector<std::string> expected = texts;
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    object_free(saved);
    object_free(loaded);
    object_free(document);
}

}  // namespace

// A font change re-fits the box; a field being edited is told its text
// changed so its editor lays the text out again.
TEST_F(TextField, RefittingAfterAFontChangeTellsAFieldBeingEditedItsTextChanged) {
    using fix_fn = void (*)(t_jbox *, symbol *, long, double);
    const auto fix = reinterpret_cast<fix_fn>(zgetfn(&box->b_ob, gensym("fontfixwidth")));
    ASSERT_NE(fix, nullptr);
    ASSERT_EQ(settext("abc"), 0);
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        object_method(tf, gensym("seteditview"), editing ? view : nullptr);
        owner().textchanged = 0;
        fix(box, gensym("patching_rect"), 1, 1.0);
        EXPECT_EQ(owner().textchanged, editing ? 1 : 0);
    }
    object_method(tf, gensym("seteditview"), nullptr);
}
