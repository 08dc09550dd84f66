// The Parameters window across threads: parameter values set on a
// scheduler-like thread (each set notifies the window's table, which asks
// its data view to redraw the value columns) while the main thread draws
// the value columns' cells over and over, as a view repainting does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dataview_recorder.h"
#include "editor/parameters/window/param_window.h"
#include "folder_fixture.h"
#include "kernel/model/object_model.h"
#include "param_hub_support.h"

using namespace hubtest;
using namespace qor::parameters;

namespace {

const std::string &settings_root() {
    static const std::string root = qor::test::scratch_folder("param-window-threads-settings");
    return root;
}

}  // namespace

t_path qor::parameters::param_window_settings_folder(bool) {
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    return path_frompathname(settings_root().c_str(), &path, name) == 0 ? path : 0;
}

namespace {

symbol *S(const char *s) { return gensym(s); }

TEST(ParamWindowThreads, ValuesSetOnAnotherThreadWhileTheMainThreadDrawsTheValueColumn) {
    qor::test::install_patcher_standins();
    owner_class();
    object *patcher = qor::test::make_patcher();
    std::vector<object *> owners;
    for (int i = 0; i < 8; ++i)
        owners.push_back(add_parameter(patcher, {("p" + std::to_string(i)).c_str(), type_float, i + 1, 0, 0, 100}));
    t_param_hub *hub = hub_of(patcher);
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(param_hub_show_window(hub), 0);
    auto *window = reinterpret_cast<t_param_hub_window *>(hub->parameters_window);
    ASSERT_NE(window, nullptr);
    t_param_hub_windata *table = window->table;
    qor::test::dv::recording_view view;
    qor::editor::dataview::jdataview_attachview(table->dv, &view);
    method text = zgetfn(&table->box.b_ob, S("getcelltext"));
    ASSERT_NE(text, nullptr);
    // The values start changing once the main thread has drawn the column
    // once, so that the two overlap however the threads are scheduled.
    std::atomic<bool> drawing{false};
    std::atomic<bool> done{false};
    std::thread scheduler([&] {
        while (!drawing) std::this_thread::yield();
        for (int round = 0; round < 2000; ++round)
            object_attr_setfloat(owners[static_cast<size_t>(round % 8)], S("valueof"), round % 100);
        done = true;
    });
    do {
        for (object *o : owners) {
            char buf[256] = {};
            for (const char *col : {"parameter_qorval", "parameter_tarvval"})
                qor::kernel::fn_cast<void (*)(void *, symbol *, void *, char *, long)>(text)(
                    table, S(col), companion(o), buf, 256);
        }
        drawing = true;
        sched_dequeue();
    } while (!done);
    scheduler.join();
    sched_dequeue();
    // The last values are what the cells show.
    char buf[256] = {};
    qor::kernel::fn_cast<void (*)(void *, symbol *, void *, char *, long)>(text)(table, S("parameter_qorval"),
                                                                               companion(owners[7]), buf, 256);
    EXPECT_DOUBLE_EQ(std::stod(buf), 99.0);
    qor::editor::dataview::jdataview_detachview(table->dv, &view);
    object_free(patcher);
    qor::test::close_orphan_views();
    sched_dequeue();
}

}  // namespace
