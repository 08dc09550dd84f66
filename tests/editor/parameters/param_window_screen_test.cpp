// The Parameters window's table on screen (an Xvfb of the test's own): three
// parameters drawn by the data view from the table box's answers under the
// visible columns' captions. The picture is kept in the
// build folder's artefacts/parameters.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_cells.h"
#include "editor/dataview/dataview_component.h"
#include "editor/dataview/text_cell.h"
#include "editor/parameters/window/param_window.h"
#include "event_window.h"
#include "folder_fixture.h"
#include "gui_session.h"
#include "param_hub_support.h"
#include "theme_colour.h"

using namespace hubtest;
using namespace qor::parameters;
using qor::test::gui_session;
namespace dvm = qor::editor::dataview;

namespace {

gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
symbol *S(const char *s) { return gensym(s); }

// A window that notes the area each of its paints covers.
struct clip_window : qor::test::event_window {
    using event_window::event_window;
    void paint(juce::Graphics &g) override {
        if (recording) clips.push_back(g.getClipBounds());
        event_window::paint(g);
    }
    bool recording = false;
    std::vector<juce::Rectangle<int>> clips;
};

// The text a cell component shows.
juce::String shown_text(juce::Component *cell) {
    for (int i = 0; cell && i < cell->getNumChildComponents(); ++i)
        if (auto *label = dynamic_cast<juce::Label *>(cell->getChildComponent(i))) return label->getText();
    return {};
}

}  // namespace

t_path qor::parameters::param_window_settings_folder(bool) {
    static const std::string root = qor::test::scratch_folder("param-window-screen-settings");
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    return path_frompathname(root.c_str(), &path, name) == 0 ? path : 0;
}

namespace {

TEST(ParamWindowScreen, ThreeParametersWithTheirMarks) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    qor::test::install_patcher_standins();
    owner_class();
    object *patcher = qor::test::make_patcher();
    object_attr_setsym(patcher, S("name"), S("synth"));
    object *cutoff = add_parameter(patcher, {"Cutoff", type_float, 1, 0, 20, 20000});
    add_parameter(patcher, {"Gain", type_int, 2, 0, 0, 10});
    add_parameter(patcher, {"Mode", type_enum, 3, 0, 0, 1, {"up", "down"}});
    object_attr_setfloat(cutoff, S("valueof"), 440.123456);
    object_attr_setlong(companion(cutoff), S("parameter_unitstyle"), unit_hertz);
    t_param_hub *hub = hub_of(patcher);
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(param_hub_show_window(hub), 0);
    auto *window = reinterpret_cast<t_param_hub_window *>(hub->parameters_window);
    ASSERT_NE(window, nullptr);
    t_jdataview *dv = window->table->dv;
    {
        qor::test::event_window shown({40, 40, 1050, 140});
        auto *view = new DataViewComponent(dv);
        view->setBounds(shown.getLocalBounds());
        view->patchervis(nullptr);
        shown.addAndMakeVisible(view);
        dvm::jdataview_attachview(dv, view);
        param_hub_windata_enable_rows(window->table);
        gui_session::dispatch_for(150);
        const juce::Image image = shown.picture(*view);
        qor::test::keep_png(image, "parameters", "parameters_window.png");
        // Each parameter's name is drawn in its row of the Name column (the
        // third column, after the tool mark and the order).
        int named_rows = 0;
        bool in_text = false;
        for (int y = 0; y < image.getHeight(); ++y) {
            bool dark = false;
            for (int x = 95; x < 200 && !dark; ++x) {
                const juce::Colour c = image.getPixelAt(x, y);
                dark = c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90;
            }
            if (dark && !in_text) ++named_rows;
            in_text = dark;
        }
        EXPECT_EQ(named_rows, 4) << "the header's caption and three rows";
        dvm::jdataview_detachview(dv, view);
        delete view;
    }
    object_free(patcher);
    qor::test::close_orphan_views();
    sched_dequeue();
}

// An owner that cannot be saved: every row is drawn in the disabled text
// colour and a double click on a value cell opens no editor.
TEST(ParamWindowScreen, AnUnsavableOwnerShowsEveryRowDisabled) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    qor::test::install_patcher_standins();
    owner_class();
    const juce::Colour disabled(0xffd02020);
    qor::test::define_colour("inspector_disabled_text", disabled);
    object *patcher = qor::test::make_patcher();
    object_attr_setsym(patcher, S("name"), S("locked away"));
    object *gain = add_parameter(patcher, {"Gain", type_float, 1, 0, 0, 10});
    add_parameter(patcher, {"Pan", type_float, 2, 0, -1, 1});
    t_param_hub *hub = hub_of(patcher);
    ASSERT_EQ(param_hub_show_window(hub), 0);
    auto *window = reinterpret_cast<t_param_hub_window *>(hub->parameters_window);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(object_attr_get(patcher, S("cansave")), nullptr) << "the patcher has the attribute";
    object_attr_setlong(patcher, S("cansave"), 0);
    EXPECT_EQ(window->table->disabled, 1);
    t_jdataview *dv = window->table->dv;
    {
        qor::test::event_window shown({40, 40, 1050, 120});
        auto *view = new DataViewComponent(dv);
        view->setBounds(shown.getLocalBounds());
        view->patchervis(nullptr);
        shown.addAndMakeVisible(view);
        dvm::jdataview_attachview(dv, view);
        gui_session::dispatch_for(150);
        // A double click on the first row's value cell (the rightmost column).
        const juce::Point<int> cell{view->getWidth() - 40,
                                    view->getList()->getHeaderHeight() + view->getList()->getRowHeight() / 2};
        for (int i = 0; i < 2; ++i) {
            shown.pointer(*view, cell, {});
            shown.pointer(*view, cell, qor::test::event_window::left());
            shown.pointer(*view, cell, {});
        }
        gui_session::dispatch_for(400);
        EXPECT_EQ(dynamic_cast<juce::TextEditor *>(juce::Component::getCurrentlyFocusedComponent()), nullptr)
            << "no cell is edited";
        const juce::Image image = shown.picture(*view);
        qor::test::keep_png(image, "parameters", "parameters_window_disabled.png");
        // The names of both rows are in the disabled colour, and no text in
        // the normal dark one.
        int red = 0, dark = 0;
        const int top = view->getList()->getHeaderHeight();
        for (int y = top; y < top + 2 * view->getList()->getRowHeight(); ++y)
            for (int x = 95; x < 230; ++x) {
                const juce::Colour c = image.getPixelAt(x, y);
                red += c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110;
                dark += c.getRed() < 80 && c.getGreen() < 80 && c.getBlue() < 80;
            }
        EXPECT_GT(red, 20);
        EXPECT_EQ(dark, 0);
        dvm::jdataview_detachview(dv, view);
        delete view;
    }
    (void)gain;
    object_free(patcher);
    qor::test::close_orphan_views();
    sched_dequeue();
}

// A patcher of float parameters "P0", "P1", ... ranging 0 to max, with its
// Parameters window open.
struct open_table {
    object *patcher = nullptr;
    std::vector<object *> owners;
    t_jdataview *dv = nullptr;
    open_table(int count, double max) {
        qor::test::install_patcher_standins();
        owner_class();
        patcher = qor::test::make_patcher();
        for (int i = 0; i < count; ++i)
            owners.push_back(add_parameter(patcher, {("P" + std::to_string(i)).c_str(), type_float, i + 1, 0, 0, max}));
        t_param_hub *hub = hub_of(patcher);
        if (hub && param_hub_show_window(hub) == 0 && hub->parameters_window)
            dv = reinterpret_cast<t_param_hub_window *>(hub->parameters_window)->table->dv;
    }
    ~open_table() {
        object_free(patcher);
        qor::test::close_orphan_views();
        sched_dequeue();
    }
};

// The table's view filling a window of the test's, until it goes.
struct shown_view {
    t_jdataview *dv;
    DataViewComponent *view;
    shown_view(t_jdataview *d, juce::Component &window) : dv(d), view(new DataViewComponent(d)) {
        view->setBounds(window.getLocalBounds());
        view->patchervis(nullptr);
        window.addAndMakeVisible(view);
        dvm::jdataview_attachview(dv, view);
    }
    ~shown_view() {
        dvm::jdataview_detachview(dv, view);
        delete view;
    }
};

// Automation: values of parameters on screen and off it change; the
// window repaints their value cells and nothing else, and the cells show
// the new values. The hidden "Lin Value" column, redrawn with them, adds
// no paint.
TEST(ParamWindowScreen, AutomationRepaintsOnlyTheValueCells) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    open_table table(40, 100);
    t_jdataview *dv = table.dv;
    ASSERT_NE(dv, nullptr);
    clip_window shown({40, 40, 1050, 200});
    shown_view on(dv, shown);
    auto *peer = shown.getPeer();
    ASSERT_NE(peer, nullptr);
    auto settle = [&] {
        sched_dequeue();
        gui_session::dispatch_for(50);
        peer->performAnyPendingRepaintsNow();
    };
    settle();
    auto *list = on.view->getList();
    void *section = jdataview_getnthsection(dv, 0);
    const int value = static_cast<int>(jdataview_colname2id(dv, S("parameter_qorval")));
    ASSERT_GT(value, 0);
    ASSERT_TRUE(list->getHeader().isColumnVisible(value));
    ASSERT_FALSE(list->getHeader().isColumnVisible(static_cast<int>(jdataview_colname2id(dv, S("parameter_tarvval")))));
    const int rows = list->getNumRowsOnScreen();
    ASSERT_GT(rows, 3);
    ASSERT_LT(rows, 30) << "row 30 is off screen";
    // The value column from the first row to the last in sight, in the window.
    const juce::Rectangle<int> column =
        shown.getLocalArea(list, list->getSectionCellPosition(section, value, 0, true)
                                     .getUnion(list->getSectionCellPosition(section, value, rows, true)));
    shown.clips.clear();
    shown.recording = true;
    for (int i : {0, 2, 30}) object_attr_setfloat(table.owners[static_cast<size_t>(i)], S("valueof"), 12.5 + i);
    settle();
    shown.recording = false;
    ASSERT_FALSE(shown.clips.empty()) << "the value cells are repainted";
    for (const auto &clip : shown.clips) EXPECT_TRUE(column.contains(clip)) << clip.toString() << " in " << column.toString();
    EXPECT_EQ(shown_text(on.view->liveCell(section, 0, value)), "12.5");
    EXPECT_EQ(shown_text(on.view->liveCell(section, 2, value)), "14.5");
    EXPECT_EQ(shown_text(on.view->liveCell(section, 1, value)), "0.");
}

// The text and menu cells are painted by their rows until they need a
// component; painted, they look as their components do: the table with its
// savable and its unsavable owner (every cell disabled), after automation
// has changed a value in sight, is the same picture with every cell in
// sight given its component.
TEST(ParamWindowScreen, CellsPaintedByTheRowLookAsTheirComponents) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    for (const bool savable : {true, false}) {
        open_table table(30, 1);
        t_jdataview *dv = table.dv;
        ASSERT_NE(dv, nullptr);
        if (!savable) object_attr_setlong(table.patcher, S("cansave"), 0);
        qor::test::event_window shown({40, 40, 1050, 160});
        shown_view on(dv, shown);
        gui_session::dispatch_for(100);
        object_attr_setfloat(table.owners[1], S("valueof"), 0.625);
        sched_dequeue();
        gui_session::dispatch_for(50);
        auto *list = on.view->getList();
        void *section = jdataview_getnthsection(dv, 0);
        auto &header = list->getHeader();
        const int name = static_cast<int>(jdataview_colname2id(dv, S("parameter_longname")));
        const int type = static_cast<int>(jdataview_colname2id(dv, S("parameter_type")));
        for (int id : {name, type})
            ASSERT_EQ(dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, id, 0)), nullptr)
                << "painted by the row";
        const juce::Image painted = shown.picture(*on.view);
        int made = 0;
        for (int r = 0; r <= list->getNumRowsOnScreen(); ++r)
            for (int i = 0; i < header.getNumColumns(true); ++i)
                made += on.view->liveCell(section, r, header.getColumnIdOfIndex(i, true)) != nullptr;
        gui_session::dispatch_for(50);
        ASSERT_NE(dynamic_cast<LabelCustomComponent *>(list->getSectionCellComponent(section, name, 0)), nullptr);
        ASSERT_NE(dynamic_cast<MenuCustomComponent *>(list->getSectionCellComponent(section, type, 0)), nullptr);
        EXPECT_EQ(shown_text(list->getSectionCellComponent(section, static_cast<int>(jdataview_colname2id(
                                                                           dv, S("parameter_qorval"))),
                                                           1)),
                  "0.62");
        const juce::Image live = shown.picture(*on.view);
        ASSERT_EQ(painted.getBounds(), live.getBounds());
        int differ = 0;
        for (int y = 0; y < live.getHeight(); ++y)
            for (int x = 0; x < live.getWidth(); ++x) differ += painted.getPixelAt(x, y) != live.getPixelAt(x, y);
        EXPECT_EQ(differ, 0) << (savable ? "savable" : "unsavable") << ", " << made << " cells";
        if (differ) {
            qor::test::keep_png(painted, "parameters", savable ? "painted.png" : "painted_disabled.png");
            qor::test::keep_png(live, "parameters", savable ? "live.png" : "live_disabled.png");
        }
    }
}

// Cells on screen follow what their parameter lets be edited: the owner
// stops being savable (every cell of every row), or one parameter becomes a
// blob (its range cell alone, its row staying enabled).
TEST(ParamWindowScreen, CellsOnScreenFollowWhatCanBeEdited) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    open_table table(30, 1);
    t_jdataview *dv = table.dv;
    ASSERT_NE(dv, nullptr);
    qor::test::event_window shown({40, 40, 1050, 160});
    shown_view on(dv, shown);
    gui_session::dispatch_for(100);
    auto *list = on.view->getList();
    void *section = jdataview_getnthsection(dv, 0);
    // Every row that has components, those just below the window included.
    int rows = 0;
    while (rows < 30 && list->getSectionRowComponent(section, rows)) ++rows;
    ASSERT_GT(rows, list->getNumRowsOnScreen());
    auto enabled = [&](const char *col) {
        std::vector<bool> out;
        const int id = static_cast<int>(jdataview_colname2id(dv, S(col)));
        for (int r = 0; r < rows; ++r)
            if (juce::Component *c = on.view->liveCell(section, r, id)) out.push_back(c->isEnabled());
        return out;
    };
    const std::vector<bool> all(static_cast<size_t>(rows), true), none(static_cast<size_t>(rows), false);
    for (const char *col : {"parameter_type", "parameter_range", "parameter_qorval", "parameter_initial_enable"}) {
        EXPECT_EQ(enabled(col), all) << col;
        object_attr_setlong(table.patcher, S("cansave"), 0);
        EXPECT_EQ(enabled(col), none) << col;
        object_attr_setlong(table.patcher, S("cansave"), 1);
        EXPECT_EQ(enabled(col), all) << col;
    }
    object_attr_setlong(companion(table.owners[1]), S("parameter_type"), type_blob);
    sched_dequeue();
    std::vector<bool> second = all;
    second[1] = false;
    EXPECT_EQ(enabled("parameter_range"), second);
    EXPECT_EQ(enabled("parameter_qorval"), all);
}

}  // namespace

namespace {

// A row that comes into sight shows what its parameter lets be edited,
// though it was off screen when that changed: a blob's range cell is
// disabled, its row and the rows around it are not.
TEST(ParamWindowScreen, RowsComingIntoSightFollowWhatCanBeEdited) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    open_table table(60, 1);
    t_jdataview *dv = table.dv;
    ASSERT_NE(dv, nullptr);
    qor::test::event_window shown({40, 40, 1050, 160});
    shown_view on(dv, shown);
    gui_session::dispatch_for(100);
    auto *list = on.view->getList();
    void *section = jdataview_getnthsection(dv, 0);
    ASSERT_LT(list->getNumRowsOnScreen(), 40) << "row 40 is off screen";
    object_attr_setlong(companion(table.owners[40]), S("parameter_type"), type_blob);
    sched_dequeue();
    list->scrollToEnsureRowIsOnscreen(41);
    gui_session::dispatch_for(100);
    auto enabled = [&](const char *col, int row) {
        juce::Component *c = on.view->liveCell(section, row, static_cast<int>(jdataview_colname2id(dv, S(col))));
        return c ? c->isEnabled() : false;
    };
    ASSERT_NE(on.view->liveCell(section, 40, static_cast<int>(jdataview_colname2id(dv, S("parameter_range")))),
              nullptr);
    EXPECT_FALSE(enabled("parameter_range", 40));
    EXPECT_TRUE(enabled("parameter_qorval", 40));
    EXPECT_TRUE(enabled("parameter_range", 39));
    EXPECT_TRUE(enabled("parameter_range", 41));
}

}  // namespace

namespace {

// A search puts other parameters in the rows on screen, their cells serving
// the rows that take their places: each shows what its new parameter lets be
// edited, and its text.
TEST(ParamWindowScreen, SearchedRowsFollowWhatCanBeEdited) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    open_table table(30, 1);
    t_jdataview *dv = table.dv;
    ASSERT_NE(dv, nullptr);
    auto *window = reinterpret_cast<t_param_hub_window *>(hub_of(table.patcher)->parameters_window);
    qor::test::event_window shown({40, 40, 1050, 160});
    shown_view on(dv, shown);
    gui_session::dispatch_for(100);
    object_attr_setlong(companion(table.owners[25]), S("parameter_type"), type_blob);
    sched_dequeue();
    void *section = jdataview_getnthsection(dv, 0);
    const int range = static_cast<int>(jdataview_colname2id(dv, S("parameter_range")));
    const int name = static_cast<int>(jdataview_colname2id(dv, S("parameter_longname")));
    auto cell = [&](int column, int row) { return on.view->liveCell(section, row, column); };
    struct search {
        const char *text;
        std::vector<std::string> names;  // the first rows' names
        std::vector<bool> ranges;        // whether their range cells are enabled
    } searches[] = {{"P25", {"P25"}, {false}},
                    {"P2", {"P2", "P20", "P21"}, {true, true, true}},
                    {"5", {"P5", "P15", "P25"}, {true, true, false}},
                    {"", {"P0", "P1", "P2"}, {true, true, true}}};
    for (const search &s : searches) {
        object_method(&window->ob, S("performsearch"), S(s.text));
        gui_session::dispatch_for(50);
        for (size_t r = 0; r < s.names.size(); ++r) {
            juce::Component *c = cell(range, static_cast<int>(r));
            ASSERT_NE(c, nullptr) << s.text << " row " << r;
            EXPECT_EQ(c->isEnabled(), s.ranges[r]) << s.text << " row " << r;
            EXPECT_EQ(shown_text(cell(name, static_cast<int>(r))), juce::String(s.names[r])) << s.text << " row " << r;
        }
    }
}

}  // namespace
