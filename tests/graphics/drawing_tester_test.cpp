// The drawing test box, painted headless into a context over an image
// surface lent to its view: size, snippet choice, gradient stops, autoscale,
// reading SVG drawings, the even-odd snippet, and every snippet painting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_jdrawing.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

symbol *S(const char *s) { return gensym(s); }

// The colour starts zeroed, so a read that stores nothing comes back as transparent black.
t_jrgba pixel(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c;
}

// Each test gets its own patcher, view and box. The surface and context stay null until the first
// paint().
class Tester : public ::testing::Test {
protected:
    // Runs once, before the first SetUp(), because the class must exist by the time a box is
    // created from its name.
    static void SetUpTestSuite() { jgraphics_tester_initclass(); }
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        view = make_view(patcher);
        atom a;
        // The patcher travels as the box's single creation argument, wrapped in an atom.
        atom_setobj(&a, patcher);
        box = static_cast<object *>(object_new_typed(S("box"), S("jgraphics_tester"), 1, &a));
        ASSERT_NE(box, nullptr);
    }
    // Users go before what they use: the view lets go of the context, the context is destroyed
    // before its surface, and the box before its view and patcher.
    void TearDown() override {
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
        object_free(box);
        object_free(view);
        object_free(patcher);
    }
    t_rect rect() {
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view, &r);
        return r;
    }
    // Paints the box into a fresh surface of its size.
    t_jsurface *paint() {
        // Each call destroys the previous surface, so a pointer returned earlier dangles after the
        // next paint(). Copy any pixels needed for a later comparison first.
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
        // Read anew on every paint, so a "size" message sent in between changes the next surface.
        const t_rect r = rect();
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<long>(r.width),
                                                 static_cast<long>(r.height));
        g = jgraphics_create(surface);
        // The paint message carries only the view, so the context has to be lent to it beforehand.
        patcherview_set_jgraphics(view, g);
        object_method(box, S("paint"), view);
        return surface;
    }
    // Every value goes out as a float atom; messages that take an integer use send_long().
    void send(const char *selector, std::initializer_list<double> values) {
        std::vector<atom> args(values.size());
        size_t i = 0;
        for (double v : values) atom_setfloat(&args[i++], v);
        object_method_typed(box, S(selector), static_cast<long>(args.size()), args.data(), nullptr);
    }
    void send_long(const char *selector, long v) { object_method_long(box, S(selector), v, nullptr); }
    object *patcher = nullptr, *view = nullptr, *box = nullptr;
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
};

TEST_F(Tester, ANewBoxIs128Square) {
    const t_rect r = rect();
    EXPECT_EQ(r.width, 128);
    EXPECT_EQ(r.height, 128);
}

TEST_F(Tester, SnippetNumbersOutsideTheTableKeepTheSnippet) {
    send_long("int", 20);
    // Kept as a value, since the loop's paints destroy the surface it came from.
    const t_jrgba before = pixel(paint(), 10, 10);
    EXPECT_EQ(before.alpha, 1);
    // One past the last snippet and one below the first: the valid numbers are 0 to 31.
    for (long n : {32L, -1L}) {
        send_long("int", n);
        EXPECT_EQ(pixel(paint(), 10, 10).green, before.green) << n;
    }
    atom a;
    // The symbol "none" does deselect the snippet, unlike a number out of range, and the box then
    // paints nothing.
    atom_setsym(&a, S("none"));
    object_method_typed(box, S("paintmeth"), 1, &a, nullptr);
    EXPECT_EQ(pixel(paint(), 10, 10).alpha, 0);
}

TEST_F(Tester, TheDoughnutSnippetUsesTheEvenOddRule) {
    send_long("int", 20);
    t_jsurface *s = paint();
    EXPECT_EQ(pixel(s, 10, 10).alpha, 1);      // the top-left square alone
    EXPECT_EQ(pixel(s, 120, 120).alpha, 1);    // the bottom-right square alone
    EXPECT_EQ(pixel(s, 64, 64).alpha, 0);      // both: even-odd leaves it empty
    EXPECT_NEAR(pixel(s, 10, 10).green, 0.8, 0.01);
}

TEST_F(Tester, AGradientNeedsTwoStops) {
    // Offset, red, green and blue; the second stop below also gives an alpha.
    send("addcolorstop", {0, 1, 0, 0});
    atom args[5];
    atom_setsym(args, S("linear"));
    // Yields 0, 0, 0, 128: a line from (0, 0) to (0, 128), so the gradient runs down the box's
    // full height.
    for (int i = 1; i < 5; ++i) atom_setfloat(args + i, i == 4 ? 128 : 0);
    object_method_typed(box, S("setpattern"), 5, args, nullptr);
    EXPECT_EQ(pixel(paint(), 64, 64).alpha, 0);
    send("addcolorstop", {1, 0, 0, 1, 1});
    t_jsurface *s = paint();
    // Row 2 is about 2% of the way down and row 125 about 98%, so each is almost purely its own
    // stop's colour.
    EXPECT_GT(pixel(s, 64, 2).red, 0.9);
    EXPECT_GT(pixel(s, 64, 125).blue, 0.9);
    // The linear pattern remains set, but without stops it paints nothing again.
    object_method(box, S("clearcolorstops"));
    EXPECT_EQ(pixel(paint(), 64, 64).alpha, 0);

    // A solid colour from three numbers.
    send("setpattern", {0, 1, 0});
    EXPECT_EQ(pixel(paint(), 64, 64).green, 1);
}

TEST_F(Tester, AutoscaleFillsAnyBoxSize) {
    send_long("int", 31);  // the four quarters filled
    send_long("autoscale", 1);
    send("size", {60, 40});
    t_jsurface *s = paint();
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 60);
    EXPECT_EQ(pixel(s, 58, 38).alpha, 1);
    send_long("autoscale", 0);
    send("size", {300, 200});
    s = paint();
    // This point lies outside the default 128 square, so it is painted only if the snippet follows
    // the new size.
    EXPECT_EQ(pixel(s, 290, 190).alpha, 1);  // unscaled snippets take the box size
    send_long("int", 0);                     // a unit square scaled by the box size
    send_long("autoscale", 1);
    s = paint();
    // The centre of the 300 by 200 box is empty while its top edge is inked: the square is an
    // outline.
    EXPECT_EQ(pixel(s, 150, 100).alpha, 0);
    EXPECT_GT(pixel(s, 150, 0).alpha, 0);
}

TEST_F(Tester, ReadLoadsAnSvgByItsNameInAnyCase) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qor_tester_read";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "Square.SVG";
    {
        std::ofstream out(file);
        out << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">)"
               R"(<rect width="10" height="10" fill="#0000ff"/></svg>)";
    }
    atom a;
    atom_setsym(&a, S(file.string().c_str()));
    object_method_typed(box, S("read"), 1, &a, nullptr);
    EXPECT_EQ(pixel(paint(), 64, 64).alpha, 0);  // deferred
    sched_dequeue();
    t_jsurface *s = paint();
    // The drawing is only 10 units wide, so unscaled it would not reach pixel 64.
    EXPECT_EQ(pixel(s, 64, 64).blue, 1);  // drawn at the box's height

    // A missing file changes nothing.
    atom_setsym(&a, S("/no/such/file.svg"));
    // The box still holds the blue square here, so a failed read that cleared it would show up
    // below.
    object_method_typed(box, S("read"), 1, &a, nullptr);
    sched_dequeue();
    EXPECT_EQ(pixel(paint(), 64, 64).blue, 1);
    std::filesystem::remove_all(folder);
}

TEST_F(Tester, EverySnippetPaints) {
    console quiet;  // the image snippets post that their sample image is missing
    // Declared after the console it points to, so it is destroyed first.
    core_table_scope scope(&quiet);
    // Matches the bounds of the pixel loops below.
    send("size", {160, 160});
    for (long n = 0; n < 32; ++n) {
        if (n == 8 || n == 9) continue;  // need the sample image
        send_long("int", n);
        // A fresh surface for each number, so ink from the previous snippet cannot be counted for
        // this one.
        t_jsurface *s = paint();
        long painted = 0;
        for (long y = 0; y < 160; ++y)
            for (long x = 0; x < 160; ++x) painted += pixel(s, x, y).alpha > 0;
        EXPECT_GT(painted, 0) << "snippet " << n;
    }
}

}  // namespace
