// The colour picker's boxes ("sw2" plane, "sw3" preview, "sw4" variations,
// "sw5" palette grid) with the "slider", "tab" and "searchentry" beside
// them, corded as the picker cords them, in a locked patcher window on an
// Xvfb of the test's own, driven with the real pointer and keyboard
// (xdotool): what each notifies, what reaches the others along the cords,
// and what they paint. A picture is kept in artefacts/colour_boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/colours/colour_data.h"
#include "image_view.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"
#include "editor_display.h"

namespace {

using namespace qor::editor::colours;

symbol *S(const char *s) { return gensym(s); }
int run(const std::string &command) { return std::system(command.c_str()); }
void xdotool(const std::string &args) { run("xdotool " + args + " >/dev/null 2>&1"); }

void serve_for(int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        qor::test::serve_posts();
        qorapplication_pumps_run(20);
    }
}

std::string colour_text(const t_jrgba &c) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f", c.red, c.green, c.blue, c.alpha);
    return text;
}

// Records what the boxes notify: "<class> <message>" and, for the colour
// records, the colour; the stored cell; the search text.
struct t_heard {
    object ob;
};
std::vector<std::string> g_heard;

t_qor_err heard_notify(t_heard *, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == S("attr_modified")) {
        symbol *name = data ? static_cast<symbol *>(object_method(data, S("getname"))) : nullptr;
        if (name != S("activetab")) return 0;
    }
    std::string line = std::string(object_classname(sender)->name) + " " + msg->name;
    if (msg == S("colorchosen") || msg == S("coloredited")) line += " " + colour_text(colour_data_colour(data));
    if (msg == S("colorstored")) line += " " + std::to_string(reinterpret_cast<std::intptr_t>(data));
    if (msg == S("searchtext") && data) line += std::string(" ") + static_cast<symbol *>(data)->name;
    g_heard.push_back(line);
    return 0;
}

qorclass *heard_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("colourboxes_heard", nullptr, nullptr, sizeof(t_heard), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(heard_notify)), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

bool heard(const std::string &line) {
    for (const std::string &h : g_heard)
        if (h == line) return true;
    return false;
}
size_t count_heard(const std::string &start) {
    size_t n = 0;
    for (const std::string &h : g_heard) n += h.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}
std::string all_heard() {
    std::string out;
    for (const std::string &h : g_heard) out += h + "\n";
    return out;
}

using picture = qor::test::box_picture;

const char *kPatcher = R"({"patcher": {"rect": [40, 40, 520, 320], "boxes": [
    {"box": {"id": "grid", "qorclass": "sw5", "patching_rect": [20, 20, 200, 60], "rows": 3, "columns": 10}},
    {"box": {"id": "plane", "qorclass": "sw2", "patching_rect": [20, 100, 200, 32], "brightness": 0.9}},
    {"box": {"id": "preview", "qorclass": "sw3", "patching_rect": [20, 140, 200, 54], "linewidth": 1}},
    {"box": {"id": "variations", "qorclass": "sw4", "patching_rect": [20, 200, 200, 30], "count": 5, "max": 0.6,
             "min": 0.0}},
    {"box": {"id": "slider", "qorclass": "slider", "patching_rect": [20, 250, 105, 12], "thickness": 25,
             "size": 101, "knobshape": 3, "bgcolor": [0, 0, 0, 0], "knobcolor": [0.6, 0.6, 0.6, 1.0]}},
    {"box": {"id": "tab", "qorclass": "tab", "patching_rect": [260, 20, 208, 24], "tabs": ["Fixed", "Dynamic"]}},
    {"box": {"id": "search", "qorclass": "searchentry", "patching_rect": [260, 60, 200, 22]}}],
    "lines": [{"patchline": {"source": ["grid", 0], "destination": ["plane", 0], "hidden": 1}},
              {"patchline": {"source": ["grid", 0], "destination": ["preview", 0], "hidden": 1}},
              {"patchline": {"source": ["grid", 0], "destination": ["variations", 0], "hidden": 1}},
              {"patchline": {"source": ["grid", 1], "destination": ["slider", 0], "hidden": 1}},
              {"patchline": {"source": ["plane", 0], "destination": ["preview", 0], "hidden": 1}},
              {"patchline": {"source": ["preview", 0], "destination": ["variations", 0], "hidden": 1}},
              {"patchline": {"source": ["variations", 1], "destination": ["grid", 0], "hidden": 1}},
              {"patchline": {"source": ["slider", 0], "destination": ["grid", 0], "hidden": 1}}]}})";

class ColourBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        if (run("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
        patcher_ = qor::test::show_patcher(kPatcher, "colourboxes.qorpat", 1, 400);
        ASSERT_NE(patcher_, nullptr);
        view_ = jpatcher_get_firstview(patcher_);
        ASSERT_NE(view_, nullptr);
        heard_ = static_cast<t_heard *>(object_alloc(heard_class()));
        for (object *b = jpatcher_get_firstobject(patcher_); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            object_attach_byptr_register(heard_, b, S("box"));
            boxes_.push_back(b);
        }
        ASSERT_EQ(boxes_.size(), 7u);
        g_heard.clear();
    }
    void TearDown() override {
        if (patcher_) object_free(patcher_);
        if (heard_) object_free(heard_);
        serve_for(100);
    }
    object *box(const char *classname) const {
        for (object *b : boxes_)
            if (object_classname(b) == S(classname)) return b;
        return nullptr;
    }
    // The screen point of a point of the canvas.
    std::string at(double cx, double cy) const {
        long sx = 0, sy = 0;
        EXPECT_EQ(patcherview_canvas_to_screen(view_, cx, cy, &sx, &sy), 0);
        return std::to_string(sx) + " " + std::to_string(sy);
    }
    void click(double cx, double cy, const std::string &keys = "") {
        xdotool("mousemove " + at(cx, cy));
        serve_for(60);
        if (!keys.empty()) xdotool("keydown " + keys);
        xdotool("click 1");
        serve_for(120);
        if (!keys.empty()) xdotool("keyup " + keys);
        // Away, so that the next click is no double click.
        xdotool("mousemove 5 5");
        serve_for(60);
    }
    void drag(double x0, double y0, double x1, double y1) {
        xdotool("mousemove " + at(x0, y0));
        serve_for(60);
        xdotool("mousedown 1");
        serve_for(80);
        for (int step = 1; step <= 4; ++step) {
            xdotool("mousemove " + at(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4));
            serve_for(60);
        }
        xdotool("mouseup 1");
        serve_for(150);
    }
    // The grid's palette: cell 0 opaque red, cell 1 half-transparent green,
    // the rest empty.
    void give_palette(bool readonly = false) {
        const char *json = R"({"label": "test", "usercolors": [
            {"colorinfo": [1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, "mix with black", 0, 0.0]},
            {"colorinfo": [0.0, 1.0, 0.0, 0.5, 0.0, 1.0, 0.0, 0.5, "mix with black", 0, 0.0]},
            {}, {}, {}, {}, {}]})";
        t_dictionary *d = dictionary_fromjson(json);
        ASSERT_NE(d, nullptr);
        if (readonly) dictionary_appendlong(d, S("readonly"), 1);
        atom a;
        atom_setobj(&a, d);
        object_method_typed(box("sw5"), S("palette"), 1, &a, nullptr);
        object_free(d);
    }
    long cell_atoms(long cell) {
        long ac = 0;
        atom *av = nullptr;
        object_method(box("sw5"), S("getcolorinfo"), reinterpret_cast<void *>(static_cast<std::intptr_t>(cell)), &ac, &av);
        if (av) sysmem_freeptr(av);
        return ac;
    }
    t_atom_long slider_value() {
        long ac = 0;
        atom *av = nullptr;
        object_getvalueof(box("slider"), &ac, &av);
        const t_atom_long v = ac > 0 && av ? atom_getlong(av) : -1;
        if (av) sysmem_freeptr(av);
        return v;
    }
    object *patcher_ = nullptr;
    object *view_ = nullptr;
    t_heard *heard_ = nullptr;
    std::vector<object *> boxes_;
};

// Cells are 20 x 20 in the 200 x 60 grid at (20, 20).
constexpr double kCellX = 20 + 10, kCellY = 20 + 10;

TEST_F(ColourBoxes, AGridClickChoosesTheCellAndItsColourTravelsTheCords) {
    give_palette();
    click(kCellX, kCellY);
    EXPECT_TRUE(heard("sw5 colorchosen 1.00 0.00 0.00 1.00")) << all_heard();
    EXPECT_EQ(slider_value(), 100) << "the opacity went to the slider";
    EXPECT_EQ(count_heard("slider modified"), 0u) << "quietly";
    // The preview shows it; the variations darken it up to 0.6.
    picture preview(box("sw3"), 200, 54);
    EXPECT_NEAR(preview.at(100, 27).red, 1.0, 0.02);
    EXPECT_NEAR(preview.at(100, 27).green, 0.0, 0.02);
    picture variations(box("sw4"), 200, 30);
    EXPECT_NEAR(variations.at(10, 15).red, 1.0, 0.02);
    EXPECT_NEAR(variations.at(190, 15).red, 0.4, 0.02);
    // What came back along the cords while the grid sent was not taken as an edit.
    EXPECT_EQ(count_heard("sw5 coloredited"), 0u) << all_heard();
    // The half-transparent green cell.
    g_heard.clear();
    click(kCellX + 20, kCellY);
    EXPECT_TRUE(heard("sw5 colorchosen 0.00 1.00 0.00 0.50")) << all_heard();
    EXPECT_EQ(slider_value(), 50);
}

TEST_F(ColourBoxes, StoringAndClearingCellsAndAReadOnlyPalette) {
    give_palette();
    click(kCellX, kCellY);  // red is the grid's colour
    g_heard.clear();
    EXPECT_EQ(cell_atoms(5), 0);
    click(kCellX + 5 * 20, kCellY);  // an empty cell stores
    EXPECT_TRUE(heard("sw5 colorstored 5")) << all_heard();
    EXPECT_EQ(cell_atoms(5), kColourInfoAtoms);
    {
        long ac = 0;
        atom *av = nullptr;
        object_method(box("sw5"), S("getcolorinfo"), reinterpret_cast<void *>(5), &ac, &av);
        colour_info info;
        ASSERT_TRUE(colour_info_read(ac, av, &info));
        EXPECT_EQ(colour_text(info.shown), "1.00 0.00 0.00 1.00");
        sysmem_freeptr(av);
    }
    // Shift stores over a coloured cell: the green one becomes red.
    g_heard.clear();
    click(kCellX + 20, kCellY, "shift");
    EXPECT_TRUE(heard("sw5 colorstored 1")) << all_heard();
    EXPECT_EQ(count_heard("sw5 colorchosen"), 0u);
    // Option (alt) clears; a cleared cell answers nothing.
    g_heard.clear();
    click(kCellX + 5 * 20, kCellY, "alt");
    EXPECT_TRUE(heard("sw5 colorstored 5")) << all_heard();
    EXPECT_EQ(cell_atoms(5), 0);
    // Past the cells there is nothing to answer.
    EXPECT_EQ(cell_atoms(30), 0);
    EXPECT_EQ(cell_atoms(-1), 0);
    // A read-only palette is never stored into.
    give_palette(true);
    g_heard.clear();
    click(kCellX + 6 * 20, kCellY);
    click(kCellX, kCellY, "alt");
    EXPECT_EQ(count_heard("sw5 colorstored"), 0u) << all_heard();
    EXPECT_EQ(cell_atoms(0), kColourInfoAtoms);
}

TEST_F(ColourBoxes, APlaneDragSendsItsColourAlongTheCordsToTheGrid) {
    drag(30, 104, 120, 110);
    ASSERT_FALSE(g_heard.empty());
    EXPECT_EQ(g_heard.front(), "sw2 drag_start") << all_heard();
    EXPECT_EQ(g_heard.back(), "sw2 drag_end") << all_heard();
    // Each pick reached the grid through the preview and the variations.
    EXPECT_GE(count_heard("sw5 coloredited"), 2u) << all_heard();
    // The preview shows what the plane shows where the drag ended.
    picture plane(box("sw2"), 200, 32);
    picture preview(box("sw3"), 200, 54);
    const t_jrgba p = plane.at(100, 10), q = preview.at(100, 27);
    EXPECT_NEAR(p.red, q.red, 0.06);
    EXPECT_NEAR(p.green, q.green, 0.06);
    EXPECT_NEAR(p.blue, q.blue, 0.06);
    EXPECT_NE(colour_text(q), "0.50 0.50 0.50 1.00") << "not the grey it starts with";
    // The grid's last edit is the colour the preview shows.
    const std::string last = [] {
        for (auto it = g_heard.rbegin(); it != g_heard.rend(); ++it)
            if (it->rfind("sw5 coloredited", 0) == 0) return it->substr(16);
        return std::string();
    }();
    EXPECT_EQ(last.substr(last.size() - 4), "1.00");
}

TEST_F(ColourBoxes, AVariationClickEditsTheColourAndTheGridHearsIt) {
    give_palette();
    click(kCellX, kCellY);
    g_heard.clear();
    click(20 + 190, 215);  // the last of five: red mixed with black by 0.6
    EXPECT_TRUE(heard("sw4 coloredited 0.40 0.00 0.00 1.00")) << all_heard();
    EXPECT_TRUE(heard("sw5 coloredited 0.40 0.00 0.00 1.00")) << all_heard();
    long n = 0;
    symbol **names = nullptr;
    object_method(box("sw4"), S("gettransforms"), &n, &names);
    ASSERT_GE(n, 2);
    EXPECT_EQ(names[0], S("mix with black"));
    // Another transform: the same click mixes with white.
    object_attr_setsym(box("sw4"), S("transform"), names[1]);
    sysmem_freeptr(names);
    g_heard.clear();
    click(20 + 190, 215);
    EXPECT_TRUE(heard("sw4 coloredited 1.00 0.60 0.60 1.00")) << all_heard();
}

TEST_F(ColourBoxes, ASliderDragNotifiesAroundItsValuesAndSetsTheGridsOpacity) {
    give_palette();
    click(kCellX, kCellY);
    atom zero;
    atom_setlong(&zero, 0);
    object_method_typed(box("slider"), S("set"), 1, &zero, nullptr);
    g_heard.clear();
    drag(26, 256, 100, 256);
    ASSERT_GE(g_heard.size(), 3u);
    EXPECT_EQ(g_heard.front(), "slider slider_mousedown") << all_heard();
    EXPECT_EQ(g_heard.back(), "slider slider_mouseup") << all_heard();
    EXPECT_GE(count_heard("slider modified"), 2u) << all_heard();
    const t_atom_long v = slider_value();
    EXPECT_GT(v, 70);
    EXPECT_LE(v, 100);
    // Its output reached the grid as the opacity.
    char expected[64];
    std::snprintf(expected, sizeof expected, "sw5 coloredited 1.00 0.00 0.00 %.2f", static_cast<double>(v) / 100);
    EXPECT_TRUE(heard(expected)) << expected << "\n" << all_heard();
}

TEST_F(ColourBoxes, TheTabAndTheSearchEntryTakeTheRealPointerAndKeys) {
    click(260 + 4 + 150, 32);  // the second of two 100-pixel segments
    EXPECT_TRUE(heard("tab attr_modified")) << all_heard();
    EXPECT_EQ(object_attr_getsym(box("tab"), S("activetabname")), S("Dynamic"));
    g_heard.clear();
    click(300, 71);
    xdotool("type --delay 30 abc");
    serve_for(200);
    xdotool("key Return");
    serve_for(200);
    // One notification an edit; the toolkit reports edits after the fact,
    // so each carries the text as it is by then.
    EXPECT_EQ(count_heard("searchentry searchtext"), 3u) << all_heard();
    EXPECT_TRUE(heard("searchentry searchtext abc")) << all_heard();
    EXPECT_TRUE(heard("searchentry searchentry_enter")) << all_heard();
}

TEST_F(ColourBoxes, ABadDescriptionOrPaletteIsRefusedWithAMessage) {
    give_palette();
    click(kCellX, kCellY);
    atom two[2];
    atom_setfloat(two, 0.5);
    atom_setsym(two + 1, S("x"));
    const std::string posted = qor::test::posts_of([&] {
        object_method_typed(box("sw5"), S("colorinfo"), 2, two, nullptr);
        object_method_typed(box("sw3"), S("colorinfo"), 2, two, nullptr);
        object_method_typed(box("sw5"), S("palette"), 2, two, nullptr);
    });
    EXPECT_NE(posted.find("colorinfo"), std::string::npos) << posted;
    EXPECT_NE(posted.find("palette"), std::string::npos) << posted;
    // Nothing changed: the preview still shows red and the cells are kept.
    picture preview(box("sw3"), 200, 54);
    EXPECT_NEAR(preview.at(100, 27).red, 1.0, 0.02);
    EXPECT_EQ(cell_atoms(0), kColourInfoAtoms);
}

TEST_F(ColourBoxes, PictureOfTheBoxes) {
    give_palette();
    click(kCellX, kCellY);
    serve_for(300);
    long sx = 0, sy = 0;
    ASSERT_EQ(patcherview_canvas_to_screen(view_, 0, 0, &sx, &sy), 0);
    const std::string file = qor::test::artefact_folder("colour_boxes") + "/colour_boxes.png";
    run("import -window root -crop 500x300+" + std::to_string(sx) + "+" + std::to_string(sy) + " " + file +
        " >/dev/null 2>&1");
}

}  // namespace
