// The file browser's List category on a patcher of 5,000 boxes, beside a
// plain list of the same box summaries sorted with std::sort: filling the
// list (opening), a change of order, a typed filter character, and 500
// boxes selected in the patcher showing as selected rows. The list is the
// program's chooser without a window, the patcher view a small object of
// the benchmark's own; with the copy of the category the browser tests build.
// The typed filter character is measured front to back and by text, also on
// a toolkit list box over the same summaries, told its new rows as the
// chooser is (neither side paints).
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "content/browser/patcherlist_category.h"
#include "displaced_class.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;
using namespace qor::content;

constexpr int kBoxes = 5000;

struct t_benchview {
    object ob;
    object *patcher;
    char locked;
    char presentation;
    std::vector<object *> *selected;
};

t_qor_err view_getselected(t_benchview *x, object *, long *ac, atom **av) {
    char alloc = 0;
    *ac = 0;
    const long n = static_cast<long>(x->selected->size());
    if (!n || atom_alloc_array(n, ac, av, &alloc) != 0) return 0;
    for (long i = 0; i < n; ++i) atom_setobj(*av + i, (*x->selected)[static_cast<size_t>(i)]);
    *ac = n;
    return 0;
}
t_qor_err view_setselected(t_benchview *x, object *, long ac, atom *av) {
    x->selected->clear();
    for (long i = 0; i < ac; ++i) x->selected->push_back(static_cast<object *>(atom_getobj(av + i)));
    return 0;
}
void view_free(t_benchview *x) { delete x->selected; }

qorclass *view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bench151_patcherview", nullptr, as_method(view_free), sizeof(t_benchview), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(t_benchview, patcher)));
        class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(t_benchview, locked)));
        class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_benchview, presentation)));
        class_addattr(k, attr_offset_new("selectedboxes", gensym("atom"), 0, as_method(view_getselected),
                                         as_method(view_setselected), 0));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct patcher_fixture {
    object *target = nullptr, *browser = nullptr, *owner = nullptr;
    t_benchview *view = nullptr;
    std::vector<object *> boxes;
    patcher_fixture() {
        static const bool own = [] {
            qor::test::displace_class("nobox", "patcherlist_categoryowner");
            patcherlist_categoryowner_initclass();
            return true;
        }();
        (void)own;
        target = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        browser = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < kBoxes; ++i)
            boxes.push_back(newobject_sprintf(target, "@qorclass newobj @text \"print p%d\" @patching_rect %d %d 60 22",
                                              (i * 7919) % kBoxes, (i * 37) % 1900, (i * 53) % 1900));
        view = static_cast<t_benchview *>(object_alloc(view_class()));
        view->patcher = target;
        view->selected = new std::vector<object *>;
        owner = patcherlist_categoryowner_new(gensym("browser_patcherlist"), gensym("box"));
    }
    ~patcher_fixture() {
        object_free(owner);
        object_free(browser);
        object_free(&view->ob);
        object_free(target);
    }
    void open() { object_method(owner, gensym("createobjects"), browser, &view->ob, gensym("box")); }
    // A new browser window: the last owner and its browser patcher (with its
    // chooser of 5,000 rows) freed, a new owner in a new patcher.
    void new_window() {
        object_free(owner);
        object_free(browser);
        browser = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        owner = patcherlist_categoryowner_new(gensym("browser_patcherlist"), gensym("box"));
    }
};

patcher_fixture &fixture() {
    static patcher_fixture *f = new patcher_fixture;
    return *f;
}

void BM_ListOpen(benchmark::State &state) {
    patcher_fixture &f = fixture();
    for (auto _ : state) {
        // Each opening is in a new browser window, the last one closed untimed.
        state.PauseTiming();
        f.new_window();
        state.ResumeTiming();
        f.open();
    }
    state.counters["rows"] = static_cast<double>(patcherlist_state(f.owner).rows);
}

void BM_ListSortChange(benchmark::State &state) {
    patcher_fixture &f = fixture();
    f.open();
    long order = 1;
    for (auto _ : state) {
        patcherlist_setsort(f.owner, order);
        order = order == 1 ? 5 : 1;
    }
}

// In the order given (0 front to back, 1 by text), not the one the order
// change left.
void BM_ListFilterCharacter(benchmark::State &state) {
    patcher_fixture &f = fixture();
    f.open();
    patcherlist_setsort(f.owner, state.range(0));
    bool one = true;
    for (auto _ : state) {
        object_method(f.owner, gensym("searchtext"), gensym(one ? "p1" : "p"));
        one = !one;
    }
    object_method(f.owner, gensym("searchtext"), gensym(""));
}

void BM_ListSelect500(benchmark::State &state) {
    patcher_fixture &f = fixture();
    f.open();
    f.view->selected->assign(f.boxes.begin(), f.boxes.begin() + 500);
    for (auto _ : state) patcherlist_updateselection(f.owner);
}

// The plain list: the summaries read once, then sorted and filtered in a vector.
std::vector<std::string> summaries() {
    std::vector<std::string> out;
    for (object *box : fixture().boxes) {
        t_string *s = nullptr;
        object_method(box, gensym("summary"), &s);
        if (!s) continue;
        out.emplace_back(string_getptr(s));
        object_free(reinterpret_cast<object *>(s));
    }
    return out;
}

void BM_PlainOpen(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<std::string> rows = summaries();
        std::reverse(rows.begin(), rows.end());
        benchmark::DoNotOptimize(rows.data());
    }
}

// The same reading right after the same window close as the List's opening
// (an owner and its browser patcher freed and made again, untimed): the
// boxes are read with the caches in the state the List finds them in.
void BM_PlainOpenAfterClose(benchmark::State &state) {
    patcher_fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.new_window();
        f.open();
        state.ResumeTiming();
        std::vector<std::string> rows = summaries();
        std::reverse(rows.begin(), rows.end());
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_PlainSortChange(benchmark::State &state) {
    std::vector<std::string> rows = summaries();
    for (auto _ : state) {
        std::vector<std::string> copy = rows;
        std::sort(copy.begin(), copy.end(), [](const std::string &a, const std::string &b) {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_PlainFilterCharacter(benchmark::State &state) {
    std::vector<std::string> rows = summaries();
    // The texts the List is given in turn: 1,111 rows, then all 5,000.
    bool one = true;
    for (auto _ : state) {
        const char *text = one ? "p1" : "p";
        one = !one;
        std::vector<const std::string *> kept;
        for (const std::string &r : rows)
            if (r.find(text) != std::string::npos) kept.push_back(&r);
        benchmark::DoNotOptimize(kept.data());
    }
}

// The toolkit's list box over the same summaries, of the size of a browser's
// list, with the rows of the last filter: a filter step searches the texts
// and tells the list box its new rows. It is visible, so that it updates its
// row components, but in no window: as the chooser here, it paints nothing.
struct plain_listbox final : juce::ListBoxModel {
    std::vector<std::string> texts = summaries();
    std::vector<const std::string *> rows;
    std::unique_ptr<juce::ListBox> box;
    plain_listbox() {
        for (const std::string &t : texts) rows.push_back(&t);
        box = std::make_unique<juce::ListBox>("plain", this);
        box->setRowHeight(20);
        box->setMultipleSelectionEnabled(true);
        box->setBounds(0, 0, 300, 600);
        box->setVisible(true);
        box->updateContent();
    }
    int getNumRows() override { return static_cast<int>(rows.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool selected) override {
        if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
        g.fillAll(selected ? juce::Colours::lightblue : juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.drawText(juce::String::fromUTF8(rows[static_cast<size_t>(row)]->c_str()), 5, 0, w - 5, h,
                   juce::Justification::centredLeft);
    }
    // By text (case aside) when sorted, else in the order read.
    void filter(const char *text, bool sorted) {
        rows.clear();
        for (const std::string &t : texts)
            if (t.find(text) != std::string::npos) rows.push_back(&t);
        if (sorted)
            std::sort(rows.begin(), rows.end(), [](const std::string *a, const std::string *b) {
                return strcasecmp(a->c_str(), b->c_str()) < 0;
            });
        box->updateContent();
    }
};

// The toolkit is started once, on this thread, and ended at exit with the
// list box before it.
plain_listbox &listbox() {
    static juce::ScopedJuceInitialiser_GUI *toolkit = new juce::ScopedJuceInitialiser_GUI;
    static plain_listbox *list = [] {
        auto *l = new plain_listbox;
        std::atexit([] {
            delete list;
            delete toolkit;
        });
        return l;
    }();
    return *list;
}

void BM_PlainListBoxFilterCharacter(benchmark::State &state) {
    plain_listbox &l = listbox();
    const bool sorted = state.range(0) == 1;
    bool one = true;
    for (auto _ : state) {
        l.filter(one ? "p1" : "p", sorted);
        one = !one;
    }
    l.filter("", false);
}

BENCHMARK(BM_ListOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSortChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFilterCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSelect500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOpenAfterClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSortChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilterCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListBoxFilterCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
