// Row and column redraws asked for from another thread (as the scheduler
// does) while the main thread adds, deletes and sorts rows: the requests
// reach the views on the main thread only, and the rows stay consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dataview_recorder.h"
#include "editor/dataview/dataview.h"
#include "qor/qor.h"
#include "qor/qor_dataview.h"

namespace {

using namespace qor::test::dv;

struct main_thread_view : recording_view {
    std::atomic<long> off_main{0};
    void handle(t_jdataview *dv, symbol *what, void *arg) override {
        if (!systhread_ismainthread()) ++off_main;
        recording_view::handle(dv, what, arg);
    }
};

TEST(DataViewThreads, RedrawsFromAnotherThreadAreServedOnTheMainThread) {
    t_jdataview *dv = jdataview_new();
    recording_client *client = make_client();
    jdataview_setclient(dv, &client->ob);
    main_thread_view view;
    qor::editor::dataview::jdataview_attachview(dv, &view);
    t_jcolumn *n = jdataview_addcolumn(dv, gensym("n"), nullptr);
    jcolumn_setnumeric(n, 1);
    for (intptr_t r = 1; r <= 200; ++r) {
        jdataview_addrow(dv, row(r));
        client->s->values[{gensym("n"), row(r)}] = static_cast<double>((r * 37) % 101);
    }

    std::atomic<bool> stop{false};
    std::thread scheduler([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            jdataview_redrawrow(dv, row(1 + i % 250));  // some rows come and go
            if (i % 3 == 0) jdataview_redrawcolumn(dv, gensym("n"));
            if (i % 7 == 0) jdataview_redrawrow(dv, nullptr);
        }
    });
    for (int round = 0; round < 50; ++round) {
        std::vector<void *> fresh;
        for (intptr_t r = 201; r <= 250; ++r) fresh.push_back(row(r));
        jdataview_addrows(dv, static_cast<t_atom_long>(fresh.size()), fresh.data());
        jdataview_sort(dv, gensym("n"), round % 2);
        jdataview_deleterows(dv, static_cast<t_atom_long>(fresh.size()), fresh.data());
        sched_dequeue();
    }
    stop = true;
    scheduler.join();
    for (int i = 0; i < 50; ++i) sched_dequeue();

    EXPECT_EQ(view.off_main.load(), 0);
    EXPECT_GT(view.count("rowchanged"), 0);
    EXPECT_EQ(jdataview_getnumrows(dv), 200);
    object_free(dv);
    object_free(client);
}

TEST(DataViewThreads, ARedrawArrivingAfterItsDataViewIsFreedIsDropped) {
    t_jdataview *dv = jdataview_new();
    recording_view view;
    qor::editor::dataview::jdataview_attachview(dv, &view);
    jdataview_addrow(dv, row(1));
    std::thread scheduler([&] {
        for (int i = 0; i < 20; ++i) jdataview_redrawrow(dv, row(1));
    });
    scheduler.join();
    object_free(dv);
    view.forget();
    for (int i = 0; i < 20; ++i) sched_dequeue();  // the queued redraws find no data view
    EXPECT_EQ(view.count("rowchanged"), 0);
}

TEST(DataViewThreads, ACellEditAskedBeforeItsDataViewIsFreedNeverArrives) {
    t_jdataview *dv = jdataview_new();
    recording_view view;
    qor::editor::dataview::jdataview_attachview(dv, &view);
    jdataview_addcolumn(dv, gensym("a"), nullptr);
    jdataview_addrow(dv, row(1));
    view.forget();
    jdataview_editcell(dv, gensym("a"), row(1));
    EXPECT_EQ(view.count("editcell"), 0) << "not at once";
    object_free(dv);
    double now = 0;
    scheduler_gettime(scheduler_get(), &now);
    scheduler_run(scheduler_get(), now + 400);
    for (int i = 0; i < 10; ++i) sched_dequeue();
    EXPECT_EQ(view.count("editcell"), 0);
}

}  // namespace
