// Dragging a number in the inspector's value cell while many boxes are
// selected: every drag step commits the value to every box through the
// patcher's edit controller, and the whole drag is one undo step. Beside it,
// the same values set through the object list directly inside one
// transaction, the least the inspector's road can cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dataview.h"
#ifdef QOR_BENCH_INSPECTOR_ROWS
#include "editor/inspector/inspector.h"

// The font panel this program has: none.
namespace qor::editor::inspector {
void inspector_hand_font_target(long, atom *, object *) {}
}  // namespace qor::editor::inspector
#endif

namespace {

// The boxes stand in five rows of ten, and both benchmarks change all of them at every step.
constexpr int kBoxes = 50;
constexpr int kSteps = 500;

// The patcher with its boxes, the inspector looking at them, and an object list of the same boxes
// for the direct benchmark. The row stays null when the inspector could not be made or its rows
// are not built in.
struct drag_scene {
    object *patcher = nullptr;
    object *controller = nullptr;
    std::vector<object *> boxes;
    object *inspector = nullptr;
    object *tools = nullptr;
    void *row = nullptr;
    t_objectlist *list = nullptr;

    drag_scene() {
        patcher = qor::test::make_patcher();
        controller = jpatcher_get_controller(patcher);
        // Box 23, for example, lands at 60, 60: column 3 times 20 and row 2 times 30.
        for (int i = 0; i < kBoxes; ++i)
            boxes.push_back(&qor::test::make_newobj(patcher, "+ 0", 20.0 * (i % 10), 30.0 * (i / 10))->b_ob);
        list = objectlist_new(kBoxes, boxes.data());
        t_dictionary *d = dictionary_fromjson(
            R"({"qorclass": "inspector", "patching_rect": [0, 0, 300, 400], "boxtarget": 1})");
        // The inspector lives in a patcher of its own, as its window's.
        tools = qor::test::make_patcher();
        dictionary_appendobject_flags(d, gensym("#P"), tools, DICTIONARY_FLAG_REFERENCE);
        std::vector<atom> av(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) atom_setobj(&av[i], boxes[i]);
        // References again: the boxes belong to the patcher, and freeing the dictionary below must
        // leave them alone.
        dictionary_appendatoms_flags(d, gensym("inspectees"), static_cast<long>(av.size()), av.data(),
                                     DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        inspector = static_cast<object *>(object_new_typed(gensym("box"), gensym("inspector"), 1, &a));
        object_free(d);
        // Leaves the row null, so the drag benchmark reports an error while the direct one can
        // still run.
        if (!inspector) return;
        object_method(inspector, gensym("selectview"), reinterpret_cast<void *>(3), nullptr);
#ifdef QOR_BENCH_INSPECTOR_ROWS
        row = qor::editor::inspector::inspector_editor(reinterpret_cast<qor::editor::inspector::t_jinspector *>(inspector),
                                                        gensym("fontsize"));
#endif
    }
    ~drag_scene() {
        // The inspector goes first, while the boxes it looks at still exist; the patchers follow
        // last.
        if (inspector) object_free(inspector);
        object_free(&list->ob);
        object_free(patcher);
        if (tools) object_free(tools);
    }
};

drag_scene &scene() {
    static drag_scene s;
    return s;
}

// Empties the whole undo history, which also brings the boxes back to their starting values for
// the next pass.
void undo_all(object *c) {
    while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
}

void BM_InspectorNumberDrag(benchmark::State &state) {
    drag_scene &s = scene();
    if (!s.row) {
        state.SkipWithError("no fontsize row in the inspector");
        return;
    }
    symbol *value = gensym("value");
    long steps = 0;
    for (auto _ : state) {
        // The begin and end messages bracket all 500 values, as pressing and releasing the mouse
        // does; undo_steps_per_drag shows how many undo steps this became.
        object_method(s.inspector, gensym("value_beginchange"), value, s.row);
        for (int i = 0; i < kSteps; ++i) {
            atom a;
            // Runs from 10 to 49 and starts over: step 39 sets 49, step 40 sets 10. Consecutive
            // steps always differ, so no step repeats the value just set.
            atom_setfloat(&a, 10 + (i % 40));
            // The 1 is the count of atoms at &a, cast because the message's arguments travel as
            // pointers.
            object_method(s.inspector, gensym("value_setvalue"), value, s.row, reinterpret_cast<void *>(1), &a);
        }
        object_method(s.inspector, gensym("value_endchange"), value, s.row);
        // Undoing is kept out of the timing, and doing it after each drag stops the history from
        // growing between iterations.
        state.PauseTiming();
        while (jpatchercontroller_canundo(s.controller)) {
            jpatchercontroller_undo(s.controller);
            ++steps;
        }
        state.ResumeTiming();
    }
    // The inverted rate is time per event, in seconds: 10 drags are 5,000 events, and if they took
    // 0.05 s the counter is 0.00001, or 10 microseconds.
    state.counters["per_event_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["undo_steps_per_drag"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_InspectorNumberDrag)->Unit(benchmark::kMillisecond);

// Needs no inspector row, so it also runs in a build without them. The values and step count match
// the drag's, which leaves the inspector's own work as the difference between the two figures.
void BM_ObjectListSetattrDirect(benchmark::State &state) {
    drag_scene &s = scene();
    symbol *name = gensym("fontsize");
    for (auto _ : state) {
        // One transaction around all the steps, the counterpart of the drag's begin and end
        // messages.
        jpatchercontroller_begintransaction(s.controller, "attrchange");
        for (int i = 0; i < kSteps; ++i) {
            atom a;
            atom_setfloat(&a, 10 + (i % 40));
            objectlist_setattr(s.list, name, s.controller, 1, &a);
        }
        jpatchercontroller_endtransaction(s.controller);
        state.PauseTiming();
        undo_all(s.controller);
        state.ResumeTiming();
    }
    state.counters["per_event_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObjectListSetattrDirect)->Unit(benchmark::kMillisecond);

}  // namespace
