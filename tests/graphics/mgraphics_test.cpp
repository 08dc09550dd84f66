// The scriptable drawing object: relative coordinates, the shared dispatcher
// and its errors, autofill, line settings, font faces, images by argument
// count, SVG images, patterns and paths, the owner's paint, and the value
// objects' lifetimes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_jdrawing.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// The red square fills the whole 10 x 10 view box, so any pixel the image covers is red and any
// gap comes from its placement.
const char *kSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">)"
    R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";

// gensym gives one symbol per string, so the tests can compare symbol answers by pointer.
symbol *S(const char *s) { return gensym(s); }

// Each number becomes a float atom, so whole numbers such as sizes also reach the methods as
// floats.
std::vector<atom> atoms(std::initializer_list<double> values) {
    std::vector<atom> out(values.size());
    size_t i = 0;
    for (double v : values) atom_setfloat(&out[i++], v);
    return out;
}

// The numbers of an answered atomarray, which is freed.
std::vector<double> numbers_of(const atom &rv) {
    std::vector<double> out;
    auto *a = reinterpret_cast<t_atomarray *>(atom_getobj(&rv));
    // A null answer gives an empty vector, which fails a comparison with expected numbers instead
    // of crashing.
    if (!a) return out;
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(a, &ac, &av);
    // The numbers are copied out before the array that holds them is freed.
    for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    object_free(a);
    return out;
}

t_jrgba pixel(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c;
}

// Objects created through make belong to the fixture and live until TearDown. Those created
// directly with object_new_typed, or answered by a method, must be freed by the test or added to
// made.
class MGraphics : public ::testing::Test {
protected:
    // The classes are looked up by name in object_new_typed, so they must be registered before the
    // first object is made; once for the suite is enough.
    static void SetUpTestSuite() {
        mgraphics_initclass();
        sketch_image_init();
    }
    void TearDown() override {
        // Anything a test frees by itself must first be taken out of made, or it would be freed
        // twice here.
        for (object *o : made) object_free(o);
    }
    object *make(std::vector<atom> args) {
        auto *o = static_cast<object *>(
            object_new_typed(S("nobox"), S("mgraphics"), static_cast<long>(args.size()), args.data()));
        // A failed creation is returned as null but not recorded, so TearDown has only real
        // objects to free.
        if (o) made.push_back(o);
        return o;
    }
    // Passes the size as long atoms, while the vector built by atoms passes floats.
    object *make(long w, long h) {
        std::vector<atom> a(2);
        atom_setlong(&a[0], w);
        atom_setlong(&a[1], h);
        return make(a);
    }
    // The context is only borrowed through the attribute, and the tests do not destroy it. It is
    // null for an owned object that has not been lent one.
    static t_jgraphics *context(object *mg) {
        return reinterpret_cast<t_jgraphics *>(object_attr_getobj(mg, S("jgraphics")));
    }
    static t_jsurface *surface(object *mg) {
        return static_cast<t_jsurface *>(object_method(mg, S("get_surface_private")));
    }
    static void send(object *mg, const char *selector, std::vector<atom> args = {}, atom *rv = nullptr) {
        atom ignored;
        // The call is given a valid place for its answer even when the caller does not want it.
        object_method_typed(mg, S(selector), static_cast<long>(args.size()), args.data(), rv ? rv : &ignored);
    }
    // Lets a call list plain numbers in braces; symbols and objects have to go through the atom
    // overload.
    static void send(object *mg, const char *selector, std::initializer_list<double> values, atom *rv = nullptr) {
        send(mg, selector, atoms(values), rv);
    }
    static std::vector<double> ask(object *mg, const char *selector, std::vector<atom> args = {}) {
        atom rv;
        // Starting from a null object makes an answer that was not written read as no numbers.
        atom_setobj(&rv, nullptr);
        send(mg, selector, std::move(args), &rv);
        return numbers_of(rv);
    }
    static bool path_empty(object *mg) {
        // Starts at 1 because an empty path is recognised by all-zero extents; a call that wrote
        // nothing must not pass for one.
        double x1 = 1, y1 = 1, x2 = 1, y2 = 1;
        jgraphics_fill_extents(context(mg), &x1, &y1, &x2, &y2);
        return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0;
    }
    std::vector<object *> made;
};

TEST_F(MGraphics, RelativeCoordinatesMapTheSquareOfSideTwoOntoTheArea) {
    object *mg = make(200, 100);
    object_attr_setlong(mg, S("relative_coords"), 1);
    t_jgraphics *g = context(mg);
    ASSERT_NE(g, nullptr);

    // In a 200 x 100 area the origin is the centre, (100, 50), and one unit is half the height, 50
    // pixels, on both axes with y pointing up.
    send(mg, "move_to", {0, 0});
    double x = -1, y = -1;
    jgraphics_get_current_point(g, &x, &y);
    EXPECT_DOUBLE_EQ(x, 100);
    EXPECT_DOUBLE_EQ(y, 50);
    EXPECT_EQ(ask(mg, "get_current_point"), (std::vector<double>{0, 0}));

    send(mg, "rel_line_to", {0, 1});  // up by half the height
    jgraphics_get_current_point(g, &x, &y);
    EXPECT_DOUBLE_EQ(x, 100);
    EXPECT_DOUBLE_EQ(y, 0);

    send(mg, "new_path");
    // The corner (-1, 1) becomes (50, 0) and the size 2 x 2 becomes 100 x 100, so the square is
    // centred across the wider side. Read back through the object, the extents are its top-left
    // and bottom-right corners in relative units, hence y going from 1 to -1.
    send(mg, "rectangle", {-1, 1, 2, 2});
    double x1, y1, x2, y2;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    EXPECT_EQ((std::vector<double>{x1, y1, x2, y2}), (std::vector<double>{50, 0, 150, 100}));
    EXPECT_EQ(ask(mg, "fill_extents"), (std::vector<double>{-1, 1, 1, -1}));

    // Unlike a point, an offset given to translate is scaled but not flipped: 1 becomes +50 in the
    // context's matrix, and get_matrix divides it back to 1.
    send(mg, "translate", {0, 1});  // the origin moves down by half the height
    t_jmatrix m;
    jgraphics_get_matrix(g, &m);
    EXPECT_DOUBLE_EQ(m.y0, 50);
    EXPECT_EQ(ask(mg, "get_matrix")[5], 1);

    // Off: device values pass as they are.
    object_attr_setlong(mg, S("relative_coords"), 0);
    send(mg, "identity_matrix");
    send(mg, "move_to", {3, 4});
    EXPECT_EQ(ask(mg, "get_current_point"), (std::vector<double>{3, 4}));
}

TEST_F(MGraphics, SizesAreAtLeastOnePixelAndDefaultTo64) {
    struct row {
        std::vector<atom> args;
        long w, h;
    };
    // One number gives a square, and sizes of zero or less are raised to 1.
    std::vector<atom> none, one = atoms({10}), zero_negative = atoms({0, -5});
    // A null object must not count as an owner: an owned object would have no surface of its own,
    // so this falls back to the default size.
    atom null_owner;
    atom_setobj(&null_owner, nullptr);
    const row rows[] = {{none, 64, 64}, {one, 10, 10}, {zero_negative, 1, 1}, {{null_owner}, 64, 64}};
    for (const row &r : rows) {
        object *mg = make(r.args);
        ASSERT_NE(surface(mg), nullptr);
        EXPECT_EQ(jgraphics_image_surface_get_width(surface(mg)), r.w);
        EXPECT_EQ(jgraphics_image_surface_get_height(surface(mg)), r.h);
    }
}

TEST_F(MGraphics, TheDispatcherReportsItsThreeErrorsAndDrawsNothing) {
    // Declared before the scope that takes its address, so that it outlives it.
    console heard;
    core_table_scope scope(&heard);
    object *mg = make(20, 20);
    // Four numbers where arc needs five: centre, radius and two angles. The call must be refused
    // before any of it reaches the path.
    send(mg, "arc", {10, 10, 5, 0});
    EXPECT_TRUE(heard.heard("mgraphics: not enough arguments for arc"));
    EXPECT_TRUE(path_empty(mg));

    // Goes straight to the dispatcher, while the send below comes in through the typed method
    // call; both must end in the same report.
    mgraphics_call_jgraphics_method(mg, S("no_such_call"), 0, nullptr);
    EXPECT_TRUE(heard.heard("mgraphics: no_such_call is an unrecognized method"));
    heard.clear();
    send(mg, "frobnicate", {1});
    EXPECT_TRUE(heard.heard("mgraphics: frobnicate is an unrecognized method"));

    // in_fill checks its own arguments and words the error differently from the dispatcher.
    send(mg, "in_fill", {1});
    EXPECT_TRUE(heard.heard("mgraphics: in_fill needs x and y args"));

    // An owned object has no context until its owner lends one.
    object *owner = make(4, 4);
    atom a;
    atom_setobj(&a, owner);
    // An object as the first argument makes the new one owned; here another drawing object serves
    // as the owner.
    object *owned = make({a});
    EXPECT_EQ(context(owned), nullptr);
    send(owned, "move_to", {1, 1});
    EXPECT_TRUE(heard.heard("mgraphics: no jgraphics context"));
    // The typed call empties the answer before the method runs; without a
    // context the method leaves it empty and reports the failure.
    atom rv;
    // A marker that must be gone afterwards, which shows that the answer was really emptied.
    atom_setlong(&rv, 77);
    std::vector<atom> none;
    EXPECT_EQ(object_method_typed(owned, S("get_line_width"), 0, none.data(), &rv), -1);
    EXPECT_EQ(atom_gettype(&rv), ATOM_NONE);
    // Unlike the line width, the line cap has an answer without a context: its default name.
    send(owned, "get_line_cap", {}, &rv);
    EXPECT_EQ(atom_getsym(&rv), S("butt"));
}

TEST_F(MGraphics, AutofillFillsShapesAtOnceAndNonFiniteNumbersReadAsZero) {
    object *mg = make(20, 20);
    object_attr_setlong(mg, S("autofill"), 1);
    // The source has to be set before the shape, because with autofill the rectangle is painted by
    // the very call that adds it, and the path is used up.
    send(mg, "set_source_rgb", {0, 0, 1});
    send(mg, "rectangle", {0, 0, 10, 10});
    EXPECT_TRUE(path_empty(mg));
    EXPECT_EQ(pixel(surface(mg), 5, 5).blue, 1);
    // Lines and moves never fill: the triangle stays a path, unpainted.
    send(mg, "move_to", {12, 12});
    send(mg, "line_to", {19, 12});
    send(mg, "line_to", {19, 19});
    EXPECT_FALSE(path_empty(mg));
    // This pixel lies inside the triangle (12, 12), (19, 12), (19, 19), so any fill would have
    // coloured it.
    EXPECT_EQ(pixel(surface(mg), 18, 13).alpha, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Both bad numbers turn into 0, so the current point is the origin rather than something that
    // would spoil later path arithmetic.
    send(mg, "move_to", {nan, inf});
    EXPECT_EQ(ask(mg, "get_current_point"), (std::vector<double>{0, 0}));
    atom rv;
    send(mg, "in_fill", {nan, 5}, &rv);
    // Only the type is checked: the call must still answer a long and not fail on the bad number.
    EXPECT_EQ(atom_gettype(&rv), ATOM_LONG);
}

TEST_F(MGraphics, LineSettingsDashesAndFontFaces) {
    object *mg = make(40, 10);
    t_jgraphics *g = context(mg);
    // The opaque black line runs along y = 5. With a width of 2 it covers rows 4 and 5 completely,
    // so the alpha in row 5 is either 1 or 0.
    auto line = [&] {
        send(mg, "set_source_rgb", {0, 0, 0});
        send(mg, "move_to", {0, 5});
        send(mg, "line_to", {40, 5});
        send(mg, "stroke");
    };
    send(mg, "set_line_width", {2});
    // Four pixels on and four off: column 2 falls in the first dash, column 6 in the gap between 4
    // and 8.
    send(mg, "set_dash", {4, 4});
    line();
    EXPECT_EQ(pixel(surface(mg), 2, 5).alpha, 1);
    EXPECT_EQ(pixel(surface(mg), 6, 5).alpha, 0);  // a gap
    // Ink from the dashed line must not be mistaken for the solid one.
    send(mg, "clear_surface");
    send(mg, "set_dash", {0, 0});
    line();
    EXPECT_EQ(pixel(surface(mg), 6, 5).alpha, 1);  // no dash left

    struct row {
        const char *name;
        long code;
    };
    atom rv;
    // The unknown name comes last, after square, so getting 0 shows that it resets the cap to butt
    // and does not merely leave the old setting alone.
    for (const row &r : {row{"butt", 0}, row{"round", 1}, row{"square", 2}, row{"other", 0}}) {
        atom a;
        atom_setsym(&a, S(r.name));
        send(mg, "set_line_cap", {a});
        EXPECT_EQ(jgraphics_get_line_cap(g), r.code) << r.name;
    }
    // The same order as for the caps: other follows bevel and must bring the join back to miter.
    for (const row &r : {row{"miter", 0}, row{"round", 1}, row{"bevel", 2}, row{"other", 0}}) {
        atom a;
        atom_setsym(&a, S(r.name));
        send(mg, "set_line_join", {a});
        EXPECT_EQ(jgraphics_get_line_join(g), r.code) << r.name;
        send(mg, "get_line_join", {}, &rv);
        // The getter is asked for the name that belongs to the code, so the unknown word reads
        // back as miter.
        EXPECT_EQ(atom_getsym(&rv), S(r.code == 2 ? "bevel" : r.code == 1 ? "round" : "miter"));
    }

    // Faces told apart by the width of their text.
    auto width = [&](std::vector<const char *> words) {
        std::vector<atom> args(words.size());
        for (size_t i = 0; i < words.size(); ++i) atom_setsym(&args[i], S(words[i]));
        send(mg, "select_font_face", args);
        // The size is set after each choice of face, so that every measurement is taken at 20 and
        // only the style can change the width.
        send(mg, "set_font_size", {20});
        atom text;
        atom_setsym(&text, S("first light, tiny rift"));  // letters bold widens
        // The first number of the answer is the width; at throws if there was no answer, which
        // fails the test.
        return ask(mg, "text_measure", {text}).at(0);
    };
    const double plain = width({"Arial"});
    // Naming the normal style must be the same as naming none.
    EXPECT_EQ(width({"Arial", "normal"}), plain);
    EXPECT_GT(width({"Arial", "bold", "italic"}), plain);
    // Weight and slant are recognised by the word, not by its position.
    EXPECT_EQ(width({"Arial", "italic", "bold"}), width({"Arial", "bold", "italic"}));
}

TEST_F(MGraphics, ImageRectanglesFollowTheArgumentCount) {
    // The image: red in its top-left 10 x 10, blue elsewhere.
    object *image = make(20, 20);
    // Blue goes over everything first and red over the corner, so the colour of a drawn pixel
    // tells which part of the image it came from.
    send(image, "set_source_rgb", {0, 0, 1});
    send(image, "paint");
    send(image, "set_source_rgb", {1, 0, 0});
    send(image, "rectangle", {0, 0, 10, 10});
    send(image, "fill");

    struct row {
        std::vector<double> numbers;
        long x, y;            // a pixel painted
        long empty_x, empty_y;  // a pixel left empty
        bool red;
    };
    // With six numbers the first four serve as both source and destination, so the red corner
    // lands at the origin and the 30, 30 has no effect. With eight, the blue quarter at (10, 10)
    // moves to (20, 20). With nine, the red corner is shrunk to 5 x 5 at (30, 30), which covers
    // (32, 32).
    const row rows[] = {
        {{}, 15, 15, 25, 25, false},                             // the whole image at the origin
        {{0, 0, 10, 10, 30, 30}, 5, 5, 15, 15, true},              // six numbers: source and destination alike
        {{10, 10, 10, 10, 20, 20, 10, 10}, 25, 25, 5, 5, false},   // eight: then the destination
        {{0, 0, 10, 10, 30, 30, 5, 5, 0}, 32, 32, 5, 5, true},     // more: ignored
    };
    for (const row &r : rows) {
        object *mg = make(40, 40);
        // The image takes the first place, so the numbers start at index 1.
        std::vector<atom> args(1 + r.numbers.size());
        atom_setobj(&args[0], image);
        for (size_t i = 0; i < r.numbers.size(); ++i) atom_setfloat(&args[i + 1], r.numbers[i]);
        send(mg, "image_surface_draw", args);
        const t_jrgba painted = pixel(surface(mg), r.x, r.y);
        // The count of numbers is printed on failure to identify the row.
        EXPECT_EQ(painted.alpha, 1) << r.numbers.size();
        EXPECT_EQ(painted.red, r.red ? 1 : 0) << r.numbers.size();
        EXPECT_EQ(pixel(surface(mg), r.empty_x, r.empty_y).alpha, 0) << r.numbers.size();
    }
}

TEST_F(MGraphics, SvgTextsFilesAndRendering) {
    console heard;
    core_table_scope scope(&heard);
    auto *svg = static_cast<object *>(object_new_typed(S("nobox"), S("mgraphics_svg"), 0, nullptr));
    ASSERT_NE(svg, nullptr);
    // Created without make, so it is handed to the fixture by hand.
    made.push_back(svg);
    atom text, rv;
    // Two kinds of broken markup: an element left open and a malformed closing tag. Clearing the
    // console after each lets the count of 1 hold for each text separately.
    for (const char *markup : {"<svg><rect></svg>", "<svg></bad"}) {
        atom_setsym(&text, S(markup));
        send(svg, "setsvg", {text}, &rv);
        EXPECT_EQ(atom_getlong(&rv), 0) << markup;
        EXPECT_EQ(heard.count("could not create svg object from XML string"), 1) << markup;
        heard.clear();
    }
    // setsvg takes file names as well as markup, and a missing file has its own message.
    atom_setsym(&text, S("no_such_drawing.svg"));
    send(svg, "setsvg", {text}, &rv);
    EXPECT_EQ(atom_getlong(&rv), 0);
    EXPECT_TRUE(heard.heard("could not locate svg file: no_such_drawing.svg"));
    // Failed attempts must not leave the object marked as loaded.
    EXPECT_EQ(object_attr_getlong(svg, S("loaded")), 0);

    atom_setsym(&text, S(kSquareSvg));
    send(svg, "setsvg", {text}, &rv);
    EXPECT_EQ(atom_getlong(&rv), 1);
    EXPECT_EQ(object_attr_getlong(svg, S("loaded")), 1);
    long ac = 0;
    atom *av = nullptr;
    // With a zero count and a null pointer the call allocates the atoms itself, which is why they
    // are freed with sysmem_freeptr below.
    object_attr_getvalueof(svg, S("viewbox"), &ac, &av);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getfloat(av + 2), 10);
    sysmem_freeptr(av);

    // Text drawn fitted: a square in 100 x 50 is 50 x 50, centred.
    object *mg = make(100, 50);
    std::vector<atom> args = atoms({0, 0, 0, 100, 50});
    // Replaces the placeholder 0 in front; the remaining four numbers are the x, y, width and
    // height to fit into.
    atom_setsym(&args[0], S(kSquareSvg));
    send(mg, "svg_render", args);
    // The scale is the smaller of 100 / 10 and 50 / 10, so 5. The square is 50 wide and starts at
    // (100 - 50) / 2 = 25, leaving columns 20 and 80 outside its span of 25 to 75.
    EXPECT_EQ(pixel(surface(mg), 50, 25).red, 1);
    EXPECT_EQ(pixel(surface(mg), 20, 25).alpha, 0);
    EXPECT_EQ(pixel(surface(mg), 80, 25).alpha, 0);

    // An SVG object with a mapping draws recoloured; after a new setsvg the
    // mapping is gone with the image it referred to.
    send(svg, "mapcolor", {1, 0, 0, 1, 0, 0, 1, 1});
    object *mapped = make(10, 10);
    std::vector<atom> one(1);
    atom_setobj(&one[0], svg);
    // With no rectangle given the image is drawn at its own 10 x 10, which fills this surface. The
    // mapping turns its red into blue.
    send(mapped, "svg_render", one);
    EXPECT_EQ(pixel(surface(mapped), 5, 5).blue, 1);
    atom_setsym(&text, S(kSquareSvg));
    // The markup is the same as before, so a red pixel afterwards can only mean that the mapping
    // was dropped. A fresh surface keeps the earlier blue out of the reading.
    send(svg, "setsvg", {text}, &rv);
    object *remade = make(10, 10);
    send(remade, "svg_render", one);
    EXPECT_EQ(pixel(surface(remade), 5, 5).red, 1);
}

TEST_F(MGraphics, PatternsAndPathsAreValueObjects) {
    object *mg = make(20, 20);
    struct row {
        const char *selector;
        std::vector<double> args;
        const char *type;
    };
    // The solid colour is given without an alpha, which must be accepted. The radial pattern takes
    // two circles, each as x, y and radius.
    const row rows[] = {{"pattern_create_rgba", {1, 0, 0}, "solid"},
                        {"pattern_create_linear", {0, 0, 20, 0}, "linear"},
                        {"pattern_create_radial", {10, 10, 0, 10, 10, 10}, "radial"}};
    atom rv;
    for (const row &r : rows) {
        std::vector<atom> args(r.args.size());
        for (size_t i = 0; i < args.size(); ++i) atom_setfloat(&args[i], r.args[i]);
        // Without this reset, a call that answered nothing could leave the freed pattern of the
        // previous row in rv.
        atom_setobj(&rv, nullptr);
        send(mg, r.selector, args, &rv);
        auto *p = static_cast<object *>(atom_getobj(&rv));
        ASSERT_NE(p, nullptr) << r.selector;
        atom type;
        send(p, "get_type", {}, &type);
        EXPECT_EQ(atom_getsym(&type), S(r.type));
        // The answered pattern is the caller's to free; the fixture knows nothing of it.
        object_free(p);
    }
    // A surface pattern of another object's image, set as the source.
    object *image = make(4, 4);
    std::vector<atom> one(1);
    atom_setobj(&one[0], image);
    // The argument is the drawing object itself, not its surface.
    send(mg, "pattern_create_for_surface", one, &rv);
    object *surface_pattern = static_cast<object *>(atom_getobj(&rv));
    atom type;
    send(surface_pattern, "get_type", {}, &type);
    EXPECT_EQ(atom_getsym(&type), S("surface"));
    atom extend;
    // Set and read back as a symbol, and different from the default none, so the setting must have
    // been stored.
    atom_setsym(&extend, S("reflect"));
    send(surface_pattern, "set_extend", {extend});
    send(surface_pattern, "get_extend", {}, &type);
    EXPECT_EQ(atom_getsym(&type), S("reflect"));
    object_free(surface_pattern);

    // An empty pattern object answers its defaults.
    auto *empty = static_cast<object *>(object_new_typed(S("nobox"), S("mgraphics_pattern"), 0, nullptr));
    send(empty, "get_type", {}, &type);
    EXPECT_EQ(atom_getsym(&type), S("solid"));
    send(empty, "get_extend", {}, &type);
    EXPECT_EQ(atom_getsym(&type), S("none"));
    atom got;
    send(empty, "get_matrix", {}, &got);
    // The identity matrix; numbers_of also frees the array that carried it.
    EXPECT_EQ(numbers_of(got), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    object_free(empty);

    // A linear gradient set as the source paints.
    send(mg, "pattern_create_linear", {0, 0, 20, 0}, &rv);
    object *gradient = static_cast<object *>(atom_getobj(&rv));
    // The stops are offset, red, green, blue and alpha: red at the left end, blue at the right.
    send(gradient, "add_color_stop_rgba", {0, 1, 0, 0, 1});
    send(gradient, "add_color_stop_rgba", {1, 0, 0, 1, 1});
    send(mg, "set_source", std::vector<atom>{rv});
    send(mg, "paint");
    // The centre of column 1 is at 1.5 / 20 = 0.075, so about 0.92 red is left, and column 18
    // mirrors it in blue. The limit of 0.8 leaves room for rounding.
    EXPECT_GT(pixel(surface(mg), 1, 10).red, 0.8);
    EXPECT_GT(pixel(surface(mg), 18, 10).blue, 0.8);
    object_free(gradient);

    // A copied path appended elsewhere.
    send(mg, "new_path");
    // Covers (2, 2) to (6, 6), so (4, 4) is inside and (10, 10) is outside.
    send(mg, "rectangle", {2, 2, 4, 4});
    send(mg, "copy_path", {}, &rv);
    object *path = static_cast<object *>(atom_getobj(&rv));
    ASSERT_NE(path, nullptr);
    object *other = make(20, 20);
    // The other object is new and has no path of its own, so the hit below must come from the
    // appended copy.
    send(other, "append_path", std::vector<atom>{rv});
    atom inside;
    send(other, "in_fill", {4, 4}, &inside);
    EXPECT_EQ(atom_getlong(&inside), 1);
    send(other, "in_fill", {10, 10}, &inside);
    EXPECT_EQ(atom_getlong(&inside), 0);
    object_free(path);
}

// --- The owner's paint --------------------------------------------------------------

struct owner {
    // Must stay the first member, because an owner is passed around as a plain object pointer.
    object ob;
    // Filled in by the test after creation, since the drawing object needs its owner first.
    object *mg;
    int paints;
};

qorclass *owner_class() {
    // The static initialiser registers the class on the first call only; later calls return the
    // same one.
    static qorclass *c = [] {
        // There is no constructor, so the test allocates the object with object_alloc and sets the
        // fields itself.
        qorclass *k = class_new("mg_test_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
        class_addmethod(k,
                        reinterpret_cast<method>(+[](owner *x, object *) {
                            // Counted before the nested request, so a second run would show up as
                            // 2.
                            ++x->paints;
                            // Changes the lent context on purpose, so that the test can see
                            // whether the drawing object restores it.
                            jgraphics_set_line_width(
                                reinterpret_cast<t_jgraphics *>(object_attr_getobj(x->mg, gensym("jgraphics"))), 9);
                            // A paint asking for its parent's paint again gets nothing.
                            atom rv;
                            // If this request were not turned away, the paint would call itself
                            // without end.
                            object_method_typed(x->mg, gensym("parentpaint"), 0, nullptr, &rv);
                        }),
                        "paint", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(MGraphics, ParentPaintRunsTheOwnersPaintOnceAndKeepsTheState) {
    auto *o = static_cast<owner *>(object_alloc(owner_class()));
    o->paints = 0;
    atom a;
    atom_setobj(&a, o);
    // The order matters: the owner exists first, the drawing object is made for it, and only then
    // is the link back set, before any paint can use it.
    object *mg = make({a});
    o->mg = mg;
    object *lender = make(10, 10);
    t_jgraphics *g = context(lender);
    // Without a lent context the owned object could not draw, and the owner's paint would find
    // none to change.
    object_attr_setobj(mg, S("jgraphics"), reinterpret_cast<object *>(g));
    object_attr_setobj(mg, S("view"), lender);
    // Sent through the drawing object but checked on the lender's context below, so it also shows
    // that the two are the same.
    send(mg, "set_line_width", {3});
    send(mg, "parentpaint");
    EXPECT_EQ(o->paints, 1);
    // Still 3 and not the 9 set by the owner: the state is saved before its paint and restored
    // after it.
    EXPECT_EQ(jgraphics_get_line_width(g), 3);
    // The owner was not created through make, so the test frees it.
    object_free(o);
}

TEST_F(MGraphics, FreeingAnObjectLeavesALentContextAlone) {
    object *lender = make(10, 10);
    t_jgraphics *g = context(lender);
    object *mg = make(5, 5);
    // Replaces the context in use by one that belongs to the lender.
    object_attr_setobj(mg, S("jgraphics"), reinterpret_cast<object *>(g));
    // The object is freed here, so the fixture must forget it or TearDown would free it again.
    made.erase(std::find(made.begin(), made.end(), mg));
    object_free(mg);
    // Drawing after the free is the real check: a context destroyed along with its borrower could
    // no longer paint.
    send(lender, "set_source_rgb", {0, 1, 0});
    send(lender, "paint");
    EXPECT_EQ(pixel(surface(lender), 5, 5).green, 1);
}

TEST_F(MGraphics, AnImageObjectCopiesTheDrawing) {
    object *mg = make(6, 4);
    send(mg, "set_source_rgb", {1, 0, 0});
    send(mg, "paint");
    atom a;
    atom_setobj(&a, mg);
    // The new image takes both its size and its pixels from the drawing object passed as the
    // argument; 6 x 4 is not square, so swapped sides would show.
    auto *copy = static_cast<object *>(object_new_typed(S("nobox"), S("sketch_image"), 1, &a));
    ASSERT_NE(copy, nullptr);
    // The surface belongs to the image object, so it is read before that object is freed and not
    // destroyed separately.
    t_jsurface *s = static_cast<t_jsurface *>(object_method(copy, S("get_image_surface")));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 6);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 4);
    EXPECT_EQ(pixel(s, 3, 2).red, 1);
    object_free(copy);
}

}  // namespace
