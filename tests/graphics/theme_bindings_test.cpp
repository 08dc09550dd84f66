// Colour attributes bound to theme colours: the binding a class names, the
// attribute's own message (a name binds, numbers unbind), following a colour,
// the extended value, what is saved as "expression", and loading a saved
// colour against the theme colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_dynamiccolors.h"
#include "style_fixtures.h"
#include "test_support.h"

using namespace qor::test;

namespace {

struct swatch {
    object ob;
    void *obex;
    double frame[4];
    double accent[4];
    double plain[4];
};

qorclass *g_swatch = nullptr;

void *swatch_new() { return object_alloc(g_swatch); }

qorclass *swatch_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("tb.swatch", as_method(swatch_new), nullptr, sizeof(swatch), nullptr, 0);
        g_swatch = k;
        class_obexoffset_set(k, offsetof(swatch, obex));
        class_addattr(k, attr_offset_array_new("framecolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(swatch, frame)));
        class_attr_addattr_parse(k, "framecolor", "dynamiccolor_default", gensym("symbol"), 0, "tb_frame");
        class_addattr(k, attr_offset_array_new("accentcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(swatch, accent)));
        class_attr_addattr_parse(k, "accentcolor", "dynamiccolor_default", gensym("symbol"), 0, "\"\"");
        class_addattr(k, attr_offset_array_new("plaincolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(swatch, plain)));
        class_register(gensym("nobox"), k);
        EXPECT_EQ(class_attr_dynamiccolor_init(k, gensym("framecolor"), 0), 0);
        EXPECT_EQ(class_attr_dynamiccolor_init(k, gensym("accentcolor"), 0), 0);
        EXPECT_EQ(class_attr_dynamiccolor_init(k, gensym("nosuchcolor"), 0), -1);
        return k;
    }();
    return c;
}

// The attribute's saved "expression", or "-" when none is saved.
std::string expression_of(object *x, const char *attr) {
    object *a = object_attr_get(x, gensym(attr));
    long ac = 0;
    atom *av = nullptr;
    std::string out = "-";
    if (a && object_attr_getvalueof(a, gensym("expression"), &ac, &av) == 0 && ac == 1) out = atom_getsym(av)->name;
    if (av) sysmem_freeptr(av);
    return out;
}

void send(object *x, const char *selector, std::vector<atom> args) {
    object_method_typed(x, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
}

class ThemeBindings : public ::testing::Test {
protected:
    void SetUp() override {
        const t_jrgba frame{0.1, 0.2, 0.3, 1}, other{0.5, 0.6, 0.7, 1};
        jcolor_new(gensym("tb_frame"), &frame, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, "Frame Colour", nullptr, nullptr);
        jcolor_new(gensym("tb_other"), &other, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, "Other Colour", nullptr, nullptr);
        x = static_cast<object *>(object_new(gensym("nobox"), swatch_class()->name));
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override { object_free(x); }

    // Loads the object from a box dictionary holding only the given colour.
    void load(const std::vector<double> &framecolor) {
        t_dictionary *d = dictionary_new();
        if (!framecolor.empty()) {
            std::vector<atom> av;
            for (double v : framecolor) av.push_back(F(v));
            dictionary_appendatoms(d, gensym("framecolor"), static_cast<long>(av.size()), av.data());
        }
        object_dynamiccolor_postprocess(x, d);
        object_free(d);
    }

    object *x = nullptr;
};

// A box class whose "linecolor" starts bound to the theme colour it is given.
struct tinted_box {
    t_jbox box;
    double line[4];
};

void *tinted_box_new(symbol *s, long argc, atom *argv) {
    auto *x = static_cast<tinted_box *>(object_alloc(class_findbyname(gensym("box"), s, nullptr)));
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    if (t_dictionary *d = object_dictionaryarg(argc, argv)) attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void tinted_box_free(tinted_box *x) { jbox_free(&x->box); }

void tinted_box_class(const char *name, const char *colour) {
    qorclass *c = class_new(name, as_method(tinted_box_new), as_method(tinted_box_free), sizeof(tinted_box), nullptr,
                            ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("linecolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(tinted_box, line)));
    class_attr_addattr_parse(c, "linecolor", "dynamiccolor_default", gensym("symbol"), 0, colour);
    class_register(gensym("box"), c);
    EXPECT_EQ(class_attr_dynamiccolor_init(c, gensym("linecolor"), 0), 0);
}

// Boxes of two classes made together (a patcher loaded), in turns: each
// takes the binding its own class names.
TEST_F(ThemeBindings, BoxesOfTwoClassesMadeTogetherTakeTheirOwnClassesBinding) {
    static const bool made = [] {
        tinted_box_class("tb.framed", "tb_frame");
        tinted_box_class("tb.othered", "tb_other");
        return true;
    }();
    ASSERT_TRUE(made);
    const char *const classes[] = {"tb.framed", "tb.othered", "tb.framed", "tb.othered"};
    std::string json = R"({"boxes": [)";
    for (int i = 0; i < 4; ++i)
        json += std::string(i ? ", " : "") + R"({"box": {"id": "obj-)" + std::to_string(i + 1) +
                R"(", "qorclass": ")" + classes[i] + R"(", "patching_rect": [10, 10, 20, 20]}})";
    json += "]}";
    t_dictionary *d = dictionary_fromjson(json.c_str());
    ASSERT_NE(d, nullptr);
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    jpatcher_fromdictionary(patcher, d);
    object_free(d);
    std::vector<std::string> bound;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        symbol *name = object_attr_dynamiccolor_getname(b, gensym("linecolor"));
        bound.push_back(std::string(object_classname(b)->name) + " " + (name ? name->name : "-"));
    }
    std::sort(bound.begin(), bound.end());
    EXPECT_EQ(bound, (std::vector<std::string>{"tb.framed tb_frame", "tb.framed tb_frame", "tb.othered tb_other",
                                               "tb.othered tb_other"}));
    object_free(patcher);
}

TEST_F(ThemeBindings, TheClassDefaultBindsAndIsFollowed) {
    load({});
    EXPECT_EQ(object_attr_dynamiccolor_geton(x, gensym("framecolor")), 1);
    EXPECT_EQ(object_attr_dynamiccolor_getname(x, gensym("framecolor")), gensym("tb_frame"));
    EXPECT_EQ(object_attr_dynamiccolor_gethumanname(x, gensym("framecolor")), gensym("Frame Colour"));
    EXPECT_EQ(values_of(x, "framecolor"), (std::vector<double>{0.1, 0.2, 0.3, 1}));
    const t_jrgba changed{0.9, 0.8, 0.7, 0.5};
    jcolor_setcolor(gensym("tb_frame"), &changed, nullptr);
    EXPECT_EQ(values_of(x, "framecolor"), (std::vector<double>{0.9, 0.8, 0.7, 0.5}));
    EXPECT_EQ(object_attr_dynamiccolor_equalsdefault(x, gensym("framecolor")), 1);
    EXPECT_EQ(expression_of(x, "framecolor"), "-");  // the default is not saved
    // An attribute with an empty default starts unbound.
    EXPECT_EQ(object_attr_dynamiccolor_geton(x, gensym("accentcolor")), 0);
    EXPECT_EQ(expression_of(x, "accentcolor"), "-");
}

TEST_F(ThemeBindings, TheAttributesOwnMessageBindsOrUnbinds) {
    struct row {
        std::vector<atom> args;
        long on;
        std::vector<double> value;
        std::string expression;
    };
    const std::vector<row> rows = {
        {{S("Other Colour")}, 1, {0.5, 0.6, 0.7, 1}, "themecolor.tb_other"},  // a label is stored as the id
        {{F(0.25), F(0.5), F(0.75)}, 0, {0.25, 0.5, 0.75, 1}, ""},         // three numbers: alpha 1
        {{F(0.25), F(0.5)}, 0, {0.25, 0.5, 0, 0}, ""},                     // two: blue and alpha 0
        {{S("tb_frame")}, 1, {0.1, 0.2, 0.3, 1}, "-"},                     // back to the default
    };
    load({});
    for (const row &r : rows) {
        send(x, "framecolor", r.args);
        EXPECT_EQ(object_attr_dynamiccolor_geton(x, gensym("framecolor")), r.on) << r.expression;
        EXPECT_EQ(values_of(x, "framecolor"), r.value) << r.expression;
        EXPECT_EQ(expression_of(x, "framecolor"), r.expression);
    }
    EXPECT_EQ(object_attr_dynamiccolor_getname(x, gensym("framecolor")), gensym("tb_frame"));
    // An unbound attribute no longer follows its former colour.
    send(x, "framecolor", {F(0), F(0), F(1)});
    const t_jrgba changed{0.3, 0.3, 0.3, 1};
    jcolor_setcolor(gensym("tb_frame"), &changed, nullptr);
    EXPECT_EQ(values_of(x, "framecolor"), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(ThemeBindings, TheExtendedValueReadsAndWritesTheBinding) {
    load({});
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof_ext(x, gensym("framecolor"), &ac, &av), 0);
    ASSERT_EQ(ac, 6);
    EXPECT_EQ(atom_getsym(av + 4), gensym("tb_frame"));
    EXPECT_EQ(atom_getlong(av + 5), 1);
    sysmem_freeptr(av);

    std::vector<atom> six = {F(0.4), F(0.4), F(0.4), F(1), S("tb_other"), L(1)};
    object_attr_setvalueof_ext(x, gensym("framecolor"), 6, six.data());
    EXPECT_EQ(object_attr_dynamiccolor_getname(x, gensym("framecolor")), gensym("tb_other"));
    EXPECT_EQ(values_of(x, "framecolor"), (std::vector<double>{0.5, 0.6, 0.7, 1}));
    std::vector<atom> off = {F(0.4), F(0.4), F(0.4), F(1), S("tb_other"), L(0)};
    object_attr_setvalueof_ext(x, gensym("framecolor"), 6, off.data());
    EXPECT_EQ(values_of(x, "framecolor"), (std::vector<double>{0.4, 0.4, 0.4, 1}));
    // Turning the binding on again returns to the same colour.
    EXPECT_EQ(object_attr_dynamiccolor_seton(x, gensym("framecolor"), 1), 0);
    object_attr_dynamiccolor_apply(x, gensym("framecolor"));
    EXPECT_EQ(values_of(x, "framecolor"), (std::vector<double>{0.5, 0.6, 0.7, 1}));
}

TEST_F(ThemeBindings, ASavedColourKeepsTheBindingOnlyWhenItIsTheThemeColour) {
    struct row {
        std::vector<double> saved;
        long on;
    };
    const double tiny = 1e-8, more = 1e-6;
    for (const row &r : std::vector<row>{{{0.1 + tiny, 0.2, 0.3, 1}, 1}, {{0.1, 0.2, 0.3 + more, 1}, 0}}) {
        object *old = x;
        x = static_cast<object *>(object_new(gensym("nobox"), swatch_class()->name));
        object_free(old);
        std::vector<atom> plain = {F(r.saved[0]), F(r.saved[1]), F(r.saved[2]), F(r.saved[3])};
        object_attr_setvalueof(x, gensym("framecolor"), 4, plain.data());
        load(r.saved);
        EXPECT_EQ(object_attr_dynamiccolor_geton(x, gensym("framecolor")), r.on);
    }
    // The user's own colour stays.
    EXPECT_NEAR(values_of(x, "framecolor")[2], 0.3 + more, 1e-12);
}

TEST_F(ThemeBindings, ASavedExpressionRestoresTheBinding) {
    t_dictionary *saved = dictionary_new();
    t_dictionary *frame = dictionary_new();
    dictionary_appendsym(frame, gensym("expression"), gensym("themecolor.tb_other"));
    dictionary_appenddictionary(saved, gensym("framecolor"), reinterpret_cast<object *>(frame));
    dynamiccolor_process_saved_attr_attributes(x, saved);
    atom a = S("themecolor.tb_other");
    EXPECT_EQ(object_attr_attr_setvalueof(x, gensym("framecolor"), gensym("expression"), 1, &a), 0);
    t_dictionary *box = dictionary_new();
    dictionary_appenddictionary(box, gensym("saved_attribute_attributes"), reinterpret_cast<object *>(saved));
    object_dynamiccolor_postprocess(x, box);
    EXPECT_EQ(object_attr_dynamiccolor_getname(x, gensym("framecolor")), gensym("tb_other"));
    EXPECT_EQ(object_attr_dynamiccolor_geton(x, gensym("framecolor")), 1);
    EXPECT_EQ(values_of(x, "framecolor"), (std::vector<double>{0.5, 0.6, 0.7, 1}));
    object_free(box);
    // "themecolor." alone names nothing and is refused.
    atom bare = S("themecolor.");
    EXPECT_NE(object_attr_attr_setvalueof(x, gensym("framecolor"), gensym("expression"), 1, &bare), 0);
}

// The inspector's view of an attribute, as text: symbols by name ("null"
// for a null symbol), numbers as written.
std::string inspected(object *x, const char *attr) {
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(object_attr_dynamiccolor_getatomsforinspector(x, gensym(attr), &ac, &av), 0) << attr;
    std::string out;
    for (long i = 0; i < ac; ++i) {
        if (i) out += ' ';
        if (atom_gettype(av + i) == ATOM_SYM)  // read directly: the getter turns null into ""
            out += av[i].value.w_sym ? av[i].value.w_sym->name : "null";
        else
            out += std::to_string(atom_getfloat(av + i)).substr(0, 4);
    }
    if (av) sysmem_freeptr(av);
    return out;
}

TEST_F(ThemeBindings, TheInspectorSeesTheWholeBinding) {
    load({});
    const std::vector<double> own = {0.25, 0.5, 0.75, 1};
    std::vector<atom> plain = {F(own[0]), F(own[1]), F(own[2]), F(own[3])};
    object_attr_setvalueof(x, gensym("plaincolor"), 4, plain.data());
    object_attr_setvalueof(x, gensym("accentcolor"), 4, plain.data());
    struct row {
        const char *attr;
        std::vector<atom> message;  // sent first, when not empty
        std::string seen;
    };
    const std::vector<row> rows = {
        // Not theme-capable: the value alone.
        {"plaincolor", {}, "0.25 0.50 0.75 1.00"},
        // Capable but never bound: the value and the mark.
        {"accentcolor", {}, "0.25 0.50 0.75 1.00 dynamiccolor"},
        // Bound to the class's colour: regular, id, on, the colour, its label, no gradient kept.
        {"framecolor", {}, "0.10 0.20 0.30 1.00 tb_frame 1.00 0.10 0.20 0.30 1.00 Frame Colour -1.0"},
        // Unbound with a colour of its own: the binding's name stays.
        {"framecolor", {F(0.9), F(0.8), F(0.7)}, "0.90 0.80 0.70 1.00 tb_frame 0.00 0.10 0.20 0.30 1.00 Frame Colour -1.0"},
        // A name no colour has: its value is zeros and it has no label.
        {"framecolor", {S("tb_missing")}, "0.90 0.80 0.70 1.00 tb_missing 1.00 0.00 0.00 0.00 0.00 null -1.0"},
    };
    for (const row &r : rows) {
        if (!r.message.empty()) send(x, r.attr, r.message);
        EXPECT_EQ(inspected(x, r.attr), r.seen) << r.attr;
    }
}

// A style colour names itself, which the global style has: it starts
// unbound, and a theme colour's name sent as its value binds it.
TEST_F(ThemeBindings, AStyleColourStartsUnboundAndBindsByName) {
    install_style_classes();
    object *patcher = make_patcher();
    object *box = &style_box(patcher)->b_ob;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_attr_dynamiccolor_supported(box, gensym("bgcolor")), 1);
    EXPECT_EQ(object_attr_dynamiccolor_geton(box, gensym("bgcolor")), 0);
    EXPECT_EQ(expression_of(box, "bgcolor"), "-");
    send(box, "bgcolor", {S("tb_other")});
    EXPECT_EQ(object_attr_dynamiccolor_geton(box, gensym("bgcolor")), 1);
    EXPECT_EQ(values_of(box, "bgcolor"), (std::vector<double>{0.5, 0.6, 0.7, 1}));
    EXPECT_EQ(expression_of(box, "bgcolor"), "themecolor.tb_other");
    object_free(patcher);
    style_resetdefault();
}

// A fill attribute bound while it shows a gradient shows the theme colour
// plainly; unbound again, it gets its gradient back with its own colour.
TEST_F(ThemeBindings, AFillBoundFromAGradientGetsItBackWhenUnbound) {
    install_style_classes();
    object *patcher = make_patcher();
    object *box = &style_box(patcher)->b_ob;
    ASSERT_NE(box, nullptr);
    symbol *fill = gensym("bgfillcolor");
    EXPECT_EQ(inspected(box, "bgfillcolor"), "dynamiccolor");  // a fill never bound
    t_dictionary *gradient = dictionary_new();
    dictionary_appendsym(gradient, gensym("type"), gensym("gradient"));
    std::vector<atom> c1 = {F(1), F(0), F(0), F(1)}, c2 = {F(0), F(0), F(1), F(1)};
    dictionary_appendatoms(gradient, gensym("color1"), 4, c1.data());
    dictionary_appendatoms(gradient, gensym("color2"), 4, c2.data());
    atom g;
    atom_setobj(&g, reinterpret_cast<object *>(gradient));
    object_attr_setvalueof(box, fill, 1, &g);
    object_free(gradient);
    t_fillspec spec{};
    ASSERT_EQ(object_attr_getfillspec(box, fill, &spec), 0);
    ASSERT_EQ(spec.gradient, 1);

    send(box, "bgfillcolor", {S("tb_other")});
    ASSERT_EQ(object_attr_getfillspec(box, fill, &spec), 0);
    EXPECT_EQ(spec.gradient, 0);
    EXPECT_NEAR(spec.color.red, 0.5, 1e-9);
    EXPECT_EQ(inspected(box, "bgfillcolor").substr(0, 28), "0.00 0.00 0.00 0.00 tb_other") << inspected(box, "bgfillcolor");
    EXPECT_EQ(inspected(box, "bgfillcolor").substr(inspected(box, "bgfillcolor").size() - 4), "1.00");  // the gradient kept

    send(box, "bgfillcolor", {F(0.2), F(0.4), F(0.6)});
    ASSERT_EQ(object_attr_getfillspec(box, fill, &spec), 0);
    EXPECT_EQ(spec.gradient, 1);
    EXPECT_NEAR(spec.color.green, 0.4, 1e-9);
    EXPECT_NEAR(spec.color1.red, 1, 1e-9);  // the rest of the gradient is as it was
    // A fill bound while it shows a plain colour stays plain when unbound.
    std::vector<atom> flat = {F(0.1), F(0.1), F(0.1), F(1)};
    object_style_setfillcoloronly(box, fill, 4, flat.data());
    send(box, "bgfillcolor", {S("tb_other")});
    send(box, "bgfillcolor", {F(0.2), F(0.4), F(0.6)});
    ASSERT_EQ(object_attr_getfillspec(box, fill, &spec), 0);
    EXPECT_EQ(spec.gradient, 0);
    object_free(patcher);
    style_resetdefault();
}

// The extended value of a fill attribute also takes a whole fill: its colour
// becomes the attribute's own, unbound; other attributes refuse one.
TEST_F(ThemeBindings, TheExtendedValueTakesAFillOnlyForAFill) {
    install_style_classes();
    object *patcher = make_patcher();
    object *box = &style_box(patcher)->b_ob;
    ASSERT_NE(box, nullptr);
    symbol *fill = gensym("bgfillcolor");
    send(box, "bgfillcolor", {S("tb_other")});
    ASSERT_EQ(object_attr_dynamiccolor_geton(box, fill), 1);
    t_dictionary *given = dictionary_new();
    dictionary_appendsym(given, gensym("type"), gensym("gradient"));
    std::vector<atom> colour = {F(0.3), F(0.6), F(0.9), F(1)};
    dictionary_appendatoms(given, gensym("color"), 4, colour.data());
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(given));
    EXPECT_EQ(object_attr_setvalueof_ext(box, fill, 1, &a), 0);
    EXPECT_EQ(object_attr_dynamiccolor_geton(box, fill), 0);
    EXPECT_EQ(object_attr_dynamiccolor_getregularrgba(box, fill).blue, 0.9);
    t_fillspec spec{};
    ASSERT_EQ(object_attr_getfillspec(box, fill, &spec), 0);
    EXPECT_EQ(spec.gradient, 1);
    EXPECT_NEAR(spec.color.green, 0.6, 1e-9);

    send(box, "bgcolor", {S("tb_other")});  // not a fill
    const std::vector<double> before = values_of(box, "bgcolor");
    EXPECT_EQ(object_attr_setvalueof_ext(box, gensym("bgcolor"), 1, &a), -1);
    EXPECT_EQ(values_of(box, "bgcolor"), before);
    EXPECT_EQ(object_attr_dynamiccolor_geton(box, gensym("bgcolor")), 1);
    object_free(given);
    object_free(patcher);
    style_resetdefault();
}

}  // namespace
