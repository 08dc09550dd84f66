// The Parameters window's table on screen (an Xvfb of the test's own): three
// parameters drawn by the data view from the table box's answers, the tool
// column's mark and the visible columns' captions. The picture is kept in the
// build folder's artefacts/parameters.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "editor/parameters/window/param_window.h"
#include "event_window.h"
#include "folder_fixture.h"
#include "gui_session.h"
#include "param_hub_support.h"

using namespace hubtest;
using namespace qor::parameters;
using qor::test::gui_session;
namespace dvm = qor::editor::dataview;

namespace {

gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
symbol *S(const char *s) { return gensym(s); }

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
        // The tool column's teal mark is drawn once on each row.
        int teal_rows = 0;
        bool in_mark = false;
        for (int y = 0; y < image.getHeight(); ++y) {
            bool found = false;
            for (int x = 0; x < 21 && !found; ++x) {
                const juce::Colour c = image.getPixelAt(x, y);
                found = c.getBlue() > 150 && c.getGreen() > 130 && c.getRed() < 100;
            }
            if (found && !in_mark) ++teal_rows;
            in_mark = found;
        }
        EXPECT_EQ(teal_rows, 3);
        dvm::jdataview_detachview(dv, view);
        delete view;
    }
    object_free(patcher);
    sched_dequeue();
}

}  // namespace
