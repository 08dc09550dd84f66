// Row redraws asked for from the scheduler while an on-screen view scrolls
// and the client changes rows on the main thread: the view hears them on the
// main thread only, paints, and its rows stay those of the data view.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "event_window.h"
#include "gui_session.h"
#include "qor/qor.h"
#include "qor/qor_dataview.h"

namespace {

using qor::test::gui_session;

// Row handles here are small integers cast to pointers. They serve as identities and are never
// dereferenced in this test; numbering starts at 1, so no row is null.
void *R(intptr_t n) { return reinterpret_cast<void *>(n); }

// The object header comes first, so the pointer handed over as &client->ob is also the address of
// the whole struct.
struct text_client {
    object ob;
};
void c_getcelltext(text_client *, symbol *, void *r, char *text, long size) {
    std::snprintf(text, static_cast<size_t>(size), "row %ld", static_cast<long>(reinterpret_cast<intptr_t>(r)));
}

struct watched_view : DataViewComponent {
    using DataViewComponent::DataViewComponent;
    // Atomic because a call on the wrong thread would race with the main one; the totals are
    // checked only at the end.
    std::atomic<long> off_main{0};
    std::atomic<long> heard{0};
    void handle(t_jdataview *dv, symbol *what, void *arg) override {
        if (!systhread_ismainthread()) ++off_main;
        ++heard;
        DataViewComponent::handle(dv, what, arg);
    }
};

TEST(DataViewViewThreads, SchedulerRedrawsWhileTheViewScrollsAndRowsChange) {
    auto &session = qor::test::shared_gui_session("1024x768x24");
    if (!session.ready()) GTEST_SKIP() << "no Xvfb";
    // Static, so running the test again in the same process reuses the registered class.
    static qorclass *c = nullptr;
    if (!c) {
        c = class_new("dvthreads.client", nullptr, nullptr, sizeof(text_client), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(c_getcelltext)), "getcelltext", ARG_DIRECT, 0);
    }
    auto *client = static_cast<text_client *>(object_alloc(c));
    t_jdataview *dv = jdataview_new();
    jdataview_setclient(dv, &client->ob);
    jdataview_addcolumn(dv, gensym("n"), nullptr);
    for (intptr_t r = 1; r <= 300; ++r) jdataview_addrow(dv, R(r));

    qor::test::event_window window({40, 40, 300, 200});
    auto *view = new watched_view(dv);
    view->setBounds(window.getLocalBounds());
    view->patchervis(nullptr);
    window.addAndMakeVisible(view);
    qor::editor::dataview::jdataview_attachview(dv, view);

    std::atomic<bool> stop{false};
    std::thread scheduler([&] {
        for (int i = 0; i < 3000 && !stop; ++i) {
            // Cycles through rows 1 to 350: i = 299 asks for row 300, i = 300 for row 301, i = 350
            // for row 1 again. Rows 301 to 350 exist only between the add and the delete in the
            // loop below.
            jdataview_redrawrow(dv, R(1 + i % 350));  // some rows come and go
            if (i % 11 == 0) jdataview_redrawrow(dv, nullptr);
        }
    });
    for (int round = 0; round < 40; ++round) {
        std::vector<void *> fresh;
        for (intptr_t r = 301; r <= 350; ++r) fresh.push_back(R(r));
        jdataview_addrows(dv, static_cast<t_atom_long>(fresh.size()), fresh.data());
        jdataview_setvertscrollvalues(dv, (round * 97) % 5000, 0);
        gui_session::dispatch_for(2);
        jdataview_deleterows(dv, static_cast<t_atom_long>(fresh.size()), fresh.data());
        sched_dequeue();
    }
    stop = true;
    // Joining comes before the final draining, so no new requests arrive during it, and before dv
    // is freed, since the thread uses it.
    scheduler.join();
    for (int i = 0; i < 50; ++i) sched_dequeue();
    gui_session::dispatch_for(20);

    EXPECT_EQ(view->off_main.load(), 0);
    // Without this, the zero above would also pass if no notification had arrived.
    EXPECT_GT(view->heard.load(), 0);
    // Each round deletes the 50 rows it added, leaving the first 300.
    EXPECT_EQ(view->getList()->getNumRows(), 300);
    // addAndMakeVisible takes no ownership, so the view is deleted by hand, while dv and the
    // window still exist.
    delete view;
    object_free(dv);
    object_free(client);
}

}  // namespace
