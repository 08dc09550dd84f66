// Following the selection of a patcher of 2,000 boxes in a window of the
// editor, on an Xvfb of the program's own, with the whole program (no
// copies): the sidebar inspector and the format palette beside the same
// selection changes with neither shown; and colour-well drag steps through
// the palette beside the same colours set through the object list directly.
//
// - Selection: one box, then 10, then 100, then another single one (the
//   palette: 1, 100 and 1,000). Each change is timed from setting the view's
//   "selectedboxes" until the panel is rebuilt (the wall time of the change
//   itself) and, with the main thread's CPU time, through the window's
//   repaint (the loop is served 60 ms after each change; an idle loop costs
//   next to nothing, so the CPU time is the work the change caused).
// - Drag: 200 colour steps to "bgcolor" of 1,000 selected boxes, as a well's
//   drag sends them (one transaction, one undo step), beside
//   objectlist_setattr of the same colours inside one transaction.
//
//     selection_panels_compare [rounds] [inspector|palette] [box class]
//
// The figures are medians over the rounds (default 10), in milliseconds.
// The boxes are object boxes "+ 0" unless a box class is given (as "number",
// whose boxes have more attributes).
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_controller.h"
#include "virtual_display.h"

namespace {

constexpr int kBoxes = 2000;

symbol *S(const char *s) { return gensym(s); }

using qor::bench::median;

template <typename F>
F bound(const char *name) {
    return reinterpret_cast<F>(S(name)->binding);
}

struct scene {
    object *patcher = nullptr;
    object *view = nullptr;
    std::vector<object *> boxes;

    explicit scene(const std::string &boxclass = "newobj") {
        const std::string text = boxclass == "newobj" ? R"("text": "+ 0", )" : "";
        std::string json = R"({"patcher": {"locked": 0, "rect": [20, 20, 1200, 800], "boxes": [)";
        for (int i = 0; i < kBoxes; ++i) {
            if (i) json += ",";
            json += R"({"box": {"id": "obj-)" + std::to_string(i) + R"(", "qorclass": ")" + boxclass + R"(", )" + text +
                    R"("patching_rect": [)" + std::to_string(20 + (i % 40) * 58) + ", " +
                    std::to_string(40 + (i / 40) * 30) + ", 50, 22]}}";
        }
        json += R"(], "lines": []}})";
        t_dictionary *d = dictionary_fromjson(json.c_str());
        patcher = jpatcher_load_fromdictionary("selection.qorpat", 0, d, 0, nullptr);
        object_free(d);
        if (!patcher) return;
        object_method(patcher, S("vis"));
        view = jpatcher_get_firstview(patcher);
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            boxes.push_back(b);
        qorapplication_pumps_run(500);
    }
    ~scene() {
        if (patcher) object_free(patcher);
        qorapplication_pumps_run(100);
    }
    // `count` boxes from `first` on.
    void select(int first, int count) {
        std::vector<atom> a(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) atom_setobj(&a[static_cast<size_t>(i)], boxes[static_cast<size_t>(first + i)]);
        object_attr_setvalueof(view, S("selectedboxes"), count, a.data());
    }
};

struct timing {
    std::vector<double> change, cpu;
};

// One selection change, timed; `settle` serves the loop for the repaint.
void timed_change(scene &s, int first, int count, timing &t) {
    const double cpu0 = qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID), wall0 = qor::bench::clock_ms(CLOCK_MONOTONIC);
    s.select(first, count);
    const double wall1 = qor::bench::clock_ms(CLOCK_MONOTONIC);
    qorapplication_pumps_run(60);
    const double cpu1 = qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID);
    t.change.push_back(wall1 - wall0);
    t.cpu.push_back(cpu1 - cpu0);
}

void report(const char *panel, const std::vector<int> &sizes, std::vector<timing> &rows) {
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("%-22s %5d boxes   change %8.2f ms   through the repaint (CPU) %8.2f ms\n", panel, sizes[i],
                    median(rows[i].change), median(rows[i].cpu));
}

void run_selection(scene &s, const char *panel, const std::vector<int> &sizes, int rounds) {
    std::vector<timing> rows(sizes.size());
    for (int r = 0; r < rounds; ++r) {
        s.select(0, 0);
        qorapplication_pumps_run(60);
        // Each step starts elsewhere, so no two following steps hold the same boxes.
        int first = (r % 2) * 1000;
        for (size_t i = 0; i < sizes.size(); ++i) {
            timed_change(s, first, sizes[i], rows[i]);
            first = (first + sizes[i] + 7) % (kBoxes - 1000);
        }
    }
    report(panel, sizes, rows);
}

void run_drag(scene &s, int rounds) {
    constexpr int kSelected = 1000, kSteps = 200;
    object *controller = jpatcher_get_controller(s.patcher);
    s.select(0, kSelected);
    qorapplication_pumps_run(200);
    // The palette's background well, found among the boxes of its patcher.
    auto shown = bound<object *(*)(object *)>("formatpalette_shownview");
    object *well = nullptr;
    if (shown) {
        object *pv = shown(s.view);
        object *pp = pv ? patcherview_get_patcher(pv) : nullptr;
        for (object *b = pp ? jpatcher_get_firstobject(pp) : nullptr; b;
             b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            symbol *attr = object_classname(b) == S("colorwell") ? object_attr_getsym(b, S("stylemapname")) : nullptr;
            if (attr == S("bgcolor") || attr == S("bgfillcolor")) well = b;
        }
    }
    if (!well) {
        std::printf("drag: no colour well for the background on the palette\n");
        return;
    }
    std::vector<object *> selected(s.boxes.begin(), s.boxes.begin() + kSelected);
    t_objectlist *list = objectlist_new(kSelected, selected.data());
    symbol *name = object_attr_getsym(well, S("stylemapname"));
    std::vector<double> road, direct;
    for (int r = 0; r < rounds; ++r) {
        double t0 = qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID);
        object_notify(well, S("colorwell_begintransaction"), nullptr);
        for (int i = 0; i < kSteps; ++i) {
            t_jrgba c{0.2, static_cast<double>(i) / kSteps, 0.4, 1};
            object_attr_setjrgba(well, S("color"), &c);
            object_notify(well, S("colorchange"), nullptr);
        }
        object_notify(well, S("colorwell_endtransaction"), nullptr);
        road.push_back((qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID) - t0) / kSteps);
        jpatchercontroller_undo(controller);

        t0 = qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID);
        jpatchercontroller_begintransaction_localized(controller, S("attrchange"));
        for (int i = 0; i < kSteps; ++i) {
            atom a[4];
            atom_setfloat(a, 0.2), atom_setfloat(a + 1, static_cast<double>(i) / kSteps), atom_setfloat(a + 2, 0.4),
                atom_setfloat(a + 3, 1);
            objectlist_setmappedattr(list, name, controller, 4, a);
        }
        jpatchercontroller_endtransaction(controller);
        direct.push_back((qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID) - t0) / kSteps);
        jpatchercontroller_undo(controller);
        qorapplication_pumps_run(20);
    }
    object_free(&list->ob);
    std::printf("drag step, %d boxes       palette well %8.3f ms   object list directly %8.3f ms   ratio %.2f\n",
                kSelected, median(road), median(direct), median(road) / std::max(1e-9, median(direct)));
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const std::string only = argc > 2 ? argv[2] : "";
    const std::string boxclass = argc > 3 ? argv[3] : "newobj";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qor::test::virtual_display display("1600x1200x24");
    if (display.name().empty()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    // A home of its own: no settings, windows or crash record of the user's.
    char home[] = "/tmp/selection_panels_XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    setenv("QOR_LOGGING", "disabled", 0);
    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    qorapplication_init();
    if (only != "palette") {
        scene s(boxclass);
        if (!s.view) {
            std::fprintf(stderr, "no patcher window\n");
            return 1;
        }
        // The attributes the inspector lists: the box's and its object's.
        long attrs = 0, objattrs = 0;
        symbol **names = nullptr;
        object_attr_getnames(s.boxes[0], &attrs, &names);
        if (names) sysmem_freeptr(names);
        names = nullptr;
        if (object *o = jbox_get_object(s.boxes[0]); o && o != s.boxes[0]) object_attr_getnames(o, &objattrs, &names);
        if (names) sysmem_freeptr(names);
        std::printf("%d boxes of class %s, %ld box and %ld object attributes each\n", kBoxes, boxclass.c_str(), attrs,
                    objattrs);

        const std::vector<int> inspector_sizes{1, 10, 100, 1};
        run_selection(s, "no panel", inspector_sizes, rounds);
        // The sidebar inspector, opened through the drawer's Inspector tab.
        s.select(0, 1);
        object *drawer = object_attr_getobj(s.view, S("drawercontroller"));
        if (auto clicked = bound<void (*)(object *, symbol *)>("drawercontroller_clicked"); drawer && clicked)
            clicked(drawer, S("Inspector"));
        qorapplication_pumps_run(300);
        run_selection(s, "sidebar inspector", inspector_sizes, rounds);
    }
    if (only != "inspector") {
        // A window of its own for the palette (no sidebar).
        scene s;
        if (!s.view) return 1;
        const std::vector<int> palette_sizes{1, 100, 1000};
        run_selection(s, "no panel", palette_sizes, rounds);
        atom name, rv;
        atom_setsym(&name, S("formatpalette"));
        atom_setlong(&rv, 0);
        object_method_typed(s.view, S("command"), 1, &name, &rv);
        qorapplication_pumps_run(300);
        run_selection(s, "format palette", palette_sizes, rounds);
        run_drag(s, std::max(3, rounds / 2));
    }
    qor_shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
