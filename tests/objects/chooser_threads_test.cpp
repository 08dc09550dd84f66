// The chooser taking messages on a scheduler thread while the main thread
// rebuilds its rows, paints them and changes its items.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "box_harness.h"
#include "qor/qor.h"
#include "qor/qor_internals.h"
#include "ui_standins.h"

namespace {

using namespace qor::test;

// Nothing about the rows or the picture is asserted; the test passes when both threads run to the
// end without a crash or a hang. The scheduler thread sends 300 rounds of messages while the main
// thread loops until the done flag is set, then joins, drains the queue and takes the objects
// down.
TEST(ChooserThreads, SchedulerMessagesWhileTheMainThreadRebuildsPaintsAndSetsItems) {
    ui::install_ui_standins();
    chooser_initclass();
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    t_dictionary *d = dictionary_fromjson("{}");
    dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *x = static_cast<object *>(object_new_typed(gensym("box"), gensym("chooser"), 1, &a));
    // The patcher sits in the dictionary by reference, so this leaves it alive and the last line
    // of the test frees it.
    object_free(d);
    ASSERT_NE(x, nullptr);

    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 20);
    t_jgraphics *g = jgraphics_create(surface);
    auto *view = static_cast<ui::standin_paintview *>(object_alloc(ui::paintview_class()));
    view->g = g;

    std::atomic<bool> done{false};
    std::thread scheduler([&] {
        atom n;
        for (int i = 0; i < 300; ++i) {
            atom_setlong(&n, i);
            object_method_typed(x, gensym("append"), 1, &n, nullptr);
            // Runs from 0 to 6, a wider range than the three rows the main thread paints.
            atom_setlong(&n, i % 7);
            object_method_typed(x, gensym("set"), 1, &n, nullptr);
            object_method_typed(x, gensym("int"), 1, &n, nullptr);
            object_method_typed(x, gensym("bang"), 0, nullptr, nullptr);
        }
        done = true;
    });
    std::vector<atom> items = words("a , b c , d");
    while (!done) {
        sched_dequeue();
        for (long row = 1; row <= 3; ++row)
            object_method(x, gensym("paintitem"), view, gensym("list"), ui::arg(row), ui::arg(0), nullptr,
                          ui::arg(40), ui::arg(20));
        object_attr_setvalueof(x, gensym("items"), static_cast<long>(items.size()), items.data());
    }
    // The thread uses x and done by reference, so it has to end before the box is freed.
    scheduler.join();
    sched_dequeue();
    atom n;
    atom_setlong(&n, 0);
    object_method_typed(x, gensym("set"), 1, &n, nullptr);
    object_free(x);
    // Drains the queue once more with the box already gone.
    sched_dequeue();
    object_free(view);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    object_free(patcher);
}

}  // namespace
