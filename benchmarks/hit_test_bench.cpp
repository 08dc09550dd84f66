// Hit-testing points in a patcher of 2,000 boxes (a grid of 50 by 40 boxes
// of 60 by 22, 80 and 40 apart), as the canvas does on every mouse move:
// 10,000 points spread over the grid, on boxes, on their edges and in the
// gaps between them, in an unlocked and in a locked view. Counter:
// ns_per_point (goal: under 5,000).
//
// For comparison, BM_HitTestPlainRule answers 200 of the points by the
// plain rule: ask the nearest box, pass over it when it answers nothing,
// and ask again among the rest (each step over the whole list).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace {

// Turns a typed function pointer into the kernel's generic method type. The step through void
// (*)() is there because GCC accepts that type as a match for any function type, so its cast
// warning stays quiet.
template <typename F>
method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// 50 columns by 40 rows make the 2,000 boxes; every timed pass tests all kPoints points.
constexpr int kColumns = 50, kRows = 40, kPoints = 10000;

// A view as the hit test reads it.
struct bench_view {
    // Must stay the first member: the memory from object_alloc is used as a bench_view, and
    // &view->ob is what the hit test receives as the view.
    object ob;
    char locked, presentation;
    double zoomfactor;
};
qorclass *view_class() {
    // The static local runs the lambda once, on the first call, so the class is built and
    // registered a single time however often the function is called.
    static qorclass *c = [] {
        qorclass *k = class_new("bench.hitview", nullptr, nullptr, sizeof(bench_view), nullptr, 0);
        // Attributes are found by name and read at these offsets, so the declared type has to
        // match the field: char for the two flags, float64 for the double.
        class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(bench_view, locked)));
        class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(bench_view, presentation)));
        class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                         offsetof(bench_view, zoomfactor)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Declared ahead because box_class() names box_new as its constructor while box_new allocates from
// box_class().
void *box_new(symbol *, long argc, atom *argv);
qorclass *box_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bench.hitbox", as_method(box_new), as_method(jbox_free), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        // Goes with the way bench_patcher creates boxes: one atom holding a dictionary instead of
        // a list of arguments.
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, JBOX_DRAWFIRSTIN);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *box_new(symbol *, long argc, atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(box_class()));
    // A box that fails to initialise is freed here and null is returned, so no half-built box
    // reaches the patcher.
    if (jbox_new(b, JBOX_DRAWFIRSTIN, argc, argv) != 0) {
        object_free(b);
        return nullptr;
    }
    // There is no separate object inside the box, so it serves as its own b_firstin.
    b->b_firstin = &b->b_ob;
    outlet_new(b, nullptr);
    // Comes last, once b_firstin and the outlet are in place, because it declares the box
    // complete.
    jbox_ready(b);
    return b;
}

struct bench_patcher {
    object *patcher = nullptr;
    bench_view *view = nullptr;
    std::vector<t_pt> points;

    bench_patcher() {
        // Registers the class before object_new_typed looks up "bench.hitbox" by name below;
        // without it there would be nothing to find.
        box_class();
        patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        view = static_cast<bench_view *>(object_alloc(view_class()));
        view->zoomfactor = 1;
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                // Column 2 of row 3 gives the rectangle 160, 120, 60, 22. Neighbours are thus 20
                // apart across and 18 apart down, which are the gaps some points fall into.
                const std::string json = "{\"patching_rect\": [" + std::to_string(column * 80) + ", " +
                                         std::to_string(row * 40) + ", 60, 22]}";
                t_dictionary *d = dictionary_fromjson(json.c_str());
                // Stored as a reference because the dictionary is freed at the end of each round
                // while the patcher lives on.
                dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
                atom a;
                atom_setobj(&a, d);
                // The new box is not kept here; the patcher holds it, and BM_HitTestPlainRule
                // walks the boxes from there.
                object_new_typed(gensym("box"), gensym("bench.hitbox"), 1, &a);
                object_free(d);
            }
        // The fixed seed gives the same points on each run, so figures from different runs can be
        // compared.
        std::mt19937 random(1);
        // The last box ends at 3980 by 1582, so points also fall up to 20 outside the grid on each
        // side. Box rectangles cover 2,640,000 of the 6,512,400 square units, about 41 percent of
        // the points.
        std::uniform_real_distribution<double> x(-20, kColumns * 80), y(-20, kRows * 40);
        for (int i = 0; i < kPoints; ++i) points.push_back({x(random), y(random)});
    }
    ~bench_patcher() {
        object_free(view);
        object_free(patcher);
    }
};

// Built on first use, before the caller's timed loop, and shared by the three benchmarks. State
// left in the view carries over, which is why each of them sets locked itself.
bench_patcher &shared() {
    static bench_patcher p;
    return p;
}

void run_points(benchmark::State &state, bool locked) {
    bench_patcher &p = shared();
    p.view->locked = locked ? 1 : 0;
    long hits = 0;
    double ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const t_pt &pt : p.points) {
            // Reset for every point, so a part left from the previous point cannot count as a hit.
            long part = 0, index = 0;
            t_jbox *box = nullptr;
            jpatcher_hittest(p.patcher, &p.view->ob, &part, &box, &index, pt.x, pt.y);
            hits += part != 0;
        }
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(hits);
    const double points = static_cast<double>(state.iterations()) * kPoints;
    state.counters["ns_per_point"] = ns / points;
    // The share of points that answered with a nonzero part; a change here means the hit test's
    // answers changed, not just its speed.
    state.counters["hit_share"] = static_cast<double>(hits) / points;
}

void BM_HitTestUnlocked(benchmark::State &state) { run_points(state, false); }
void BM_HitTestLocked(benchmark::State &state) { run_points(state, true); }

void BM_HitTestPlainRule(benchmark::State &state) {
    bench_patcher &p = shared();
    p.view->locked = 0;
    object *view = &p.view->ob;
    std::vector<atom> all;
    for (object *b = jpatcher_get_firstobject(p.patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        atom a;
        atom_setobj(&a, b);
        all.push_back(a);
    }
    constexpr int kPlainPoints = 200;
    double ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPlainPoints; ++i) {
            const t_pt pt = p.points[static_cast<size_t>(i)];
            // Each point needs the full list again, since the search below removes boxes from it;
            // the copy is part of the measured time.
            std::vector<atom> left = all;
            while (!left.empty()) {
                t_jbox *b = nullptr;
                jpatcher_nearestbox(p.patcher, view, static_cast<long>(left.size()), left.data(), &b, pt.x, pt.y);
                if (!b) break;
                long part = 0, index = 0;
                jbox_hittest(b, view, 0, &part, &index, pt.x, pt.y);
                // A nonzero part ends the search; otherwise the box is taken out and the next
                // nearest is asked. A point that hits nothing can go through all 2,000 boxes, over
                // lists of 2,000, 1,999 and so on, about 2 million entries in total.
                if (part) break;
                for (size_t k = 0; k < left.size(); ++k)
                    if (atom_getobj(&left[k]) == &b->b_ob) {
                        left.erase(left.begin() + static_cast<long>(k));
                        break;
                    }
            }
        }
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_point"] = ns / (static_cast<double>(state.iterations()) * kPlainPoints);
}

}  // namespace

BENCHMARK(BM_HitTestUnlocked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTestLocked)->Unit(benchmark::kMillisecond);
// Held to one iteration because 200 points that all miss could visit some 400 million list
// entries.
BENCHMARK(BM_HitTestPlainRule)->Unit(benchmark::kMillisecond)->Iterations(1);
