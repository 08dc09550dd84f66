// The conflict window's table on screen (an Xvfb of the test's own): three
// conflicting entries, one for each action, drawn by the data view from the
// viewer box's answers. The picture is kept in the build folder's
// artefacts/conflicts.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <memory>
#include <string>

#include "editor/console/conflict_window.h"
#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "event_window.h"
#include "folder_fixture.h"
#include "gui_session.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "qor/qor_dataview.h"
#include "test_support.h"

namespace {

using qor::editor::console::t_rceditor;
using qor::test::gui_session;
namespace dvm = qor::editor::dataview;

gui_session &session() { return qor::test::shared_gui_session("1024x768x24"); }
symbol *Y(const char *s) { return gensym(s); }

// At most one of the two members answers for the collective: `coll` while the test still holds it,
// `owner` once the patcher carries it. Both start null because a test may stop before either is
// set.
class ConflictScreen : public qor::test::folder_test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        folder_test::SetUp();
        qor::test::install_patcher_standins();
        path_addpath(folder_, 0, 0);
    }
    // The patcher is freed before the leftover views are closed and the folder leaves the search
    // path. `coll` is non-null here only when the test stopped between opening the collective and
    // handing it over, so the reference is let go once on either route.
    void TearDown() override {
        if (owner) object_free(owner);
        if (coll) xpcoll_dereference(coll);
        qor::test::close_orphan_views();
        path_removepath(folder_);
        path_freecache();
    }
    object *owner = nullptr;
    t_xpcoll *coll = nullptr;
};

TEST_F(ConflictScreen, ThreeConflictsOnePerAction) {
    // Each disk copy is 700 bytes, a size none of the entries below has, so all three names
    // conflict. The fixture's folder is on the search path, which lets the merge check find them
    // by name.
    for (const char *name : {"drums.txt", "lead.qorpat", "notes.txt"}) write(name, std::string(700, 'x'));
    const std::string where = qor::test::scratch_folder("conflict-screen-coll");
    t_path folder = 0;
    char ignored[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(where.c_str(), &folder, ignored), 0);
    t_xpcoll *w = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("screen.qbc", folder, &w), 0);
    // The sizes cover the three units of the version text: 2500000 bytes is a little over 2 MB,
    // 1536 is one and a half KB, and 300 stays in bytes.
    const struct {
        const char *name;
        long size;
        uint32_t date;
        t_fourcc type;
    } entries[] = {{"drums.txt", 2500000, 3600000000u, 0x54455854},    // TEXT
                   {"lead.qorpat", 1536, 3700000000u, 0x4A534F4E},     // JSON
                   {"notes.txt", 300, 3650000000u, 0x54455854}};       // TEXT
    for (const auto &e : entries) {
        t_handle h = sysmem_newhandleclear(e.size);
        xpcoll_addhandle(w, h, e.name, e.type, 0, 0, 0, e.date);
        sysmem_freehandle(h);
    }
    ASSERT_EQ(xpcoll_endwrite(w), 0);
    coll = xpcoll_open("screen.qbc", folder, 0, 0, 0, nullptr);
    ASSERT_NE(coll, nullptr);
    // Cached lookups are dropped first so that the merge check looks for the disk copies afresh.
    path_freecache();
    xpcoll_initmerge(coll, 0);
    // The loops below address rows 1 to 3 without asking how many there are, so the count has to
    // be certain here.
    ASSERT_EQ(xpcoll_numconflicts(coll), 3);

    owner = qor::test::make_patcher();
    object_attr_setsym(owner, Y("name"), Y("song"));
    object_attr_setobj(owner, Y("collective"), reinterpret_cast<object *>(coll));
    coll = nullptr;  // the patcher holds it now and lets it go when freed
    object_method(owner, Y("resolveconflicts"));
    object *kept = nullptr;
    // The patcher keeps the editor under this key, which is the way to reach the viewer box after
    // the message has opened the window.
    ASSERT_EQ(object_obex_lookup(owner, Y("resolveconflicts_editor"), &kept), 0);
    auto *editor = reinterpret_cast<t_rceditor *>(kept);
    ASSERT_NE(editor->viewer, nullptr);
    object *viewer = &editor->viewer->box.b_ob;
    // Rows count from 1 and actions from 0, so row 1 gets action 0 ("Choose..."), row 2 gets 1
    // (device version) and row 3 gets 2 (disk version). Row and atom count are cast to pointers
    // because the untyped message call passes pointer-sized arguments.
    for (long row = 1; row <= 3; ++row) {
        atom a;
        atom_setlong(&a, row - 1);
        object_method(viewer, Y("action_setvalue"), Y("action"), reinterpret_cast<void *>(row),
                      reinterpret_cast<void *>(1), &a);
    }

    // The window's table as the data view draws it for the viewer box.
    t_jdataview *dv = jdataview_new();
    jdataview_setclient(dv, viewer);
    jdataview_setheight(dv, 22);
    jdataview_setfontsize(dv, 14);
    jdataview_setautosizerightcolumn(dv, 1);
    // The widths add up to 660, the width of the window below. Name and device take 200 + 160, so
    // the action column covers x from 360 up to 500, the range searched for red pixels.
    const struct {
        const char *name, *label;
        long width;
    } columns[] = {{"name", "Name", 200}, {"device", "Device Version", 160}, {"action", "Action", 140},
                   {"disk", "Disk Version", 160}};
    for (const auto &c : columns) {
        t_jcolumn *col = jdataview_addcolumn(dv, Y(c.name), nullptr);
        jcolumn_setlabel(col, Y(c.label));
        jcolumn_setmaxwidth(col, 450);
        jcolumn_setwidth(col, c.width);
        // Only the action column names messages for its component, value, colour and style.
        // Without the colour message the red looked for below would not be asked of the viewer.
        if (std::string(c.name) == "action") {
            jcolumn_setrowcomponentmsg(col, Y("action_rowcomponent"));
            jcolumn_setvaluemsg(col, Y("action_setvalue"), nullptr, nullptr);
            jcolumn_setcelltextcolormsg(col, Y("getcelltextcolor"));
            jcolumn_setcelltextstylemsg(col, Y("getcelltextstyle"));
        }
    }
    for (long row = 1; row <= 3; ++row) jdataview_addrow(dv, reinterpret_cast<void *>(row));
    {
        qor::test::event_window window({40, 40, 660, 160});
        auto *view = new DataViewComponent(dv);
        view->setBounds(window.getLocalBounds());
        view->patchervis(nullptr);
        window.addAndMakeVisible(view);
        dvm::jdataview_attachview(dv, view);
        // Running the message loop gives the attached view time to lay out and paint before its
        // picture is taken.
        gui_session::dispatch_for(100);
        const juce::Image image = window.picture(*view);
        qor::test::keep_png(image, "conflicts", "three_conflicts.png");
        // The red "Choose..." of the first row is drawn.
        bool red = false;
        // Rows are 22 high and the header takes the first 22 pixels, so y from 22 to 43 is the
        // first row. Thresholds stand in for pure red because the edges of drawn text are blended
        // with the background, and one matching pixel ends both loops.
        for (int y = 22; y < 44 && !red; ++y)
            for (int x = 360; x < 500 && !red; ++x) {
                const juce::Colour c = image.getPixelAt(x, y);
                red = c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80;
            }
        // A failed EXPECT lets the test run on, so the view and the data view are still freed.
        EXPECT_TRUE(red);
        // The window does not own a component added by pointer, so the view is deleted by hand,
        // while its window and the data view it was built on still exist.
        delete view;
    }
    object_free(dv);
}

}  // namespace
