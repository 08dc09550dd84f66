// The data view on screen beside a plain toolkit table answering the same
// texts, on a virtual display of the program's own: 100,000 rows of 5
// columns in a view 600 x 400. First paint (the view made, attached and
// painted into an image), a scroll from top to bottom in 100 painted steps,
// a type-ahead search, a column sort and a filter (50,000 rows removed by the
// client and added back). The plain table paints and scrolls only; sorting and
// filtering have no counterpart there. Also the heap bytes per row that the
// data view keeps beyond the client's. Medians over the rounds.
//
//   dataview_view_compare [rounds]
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_dataview.h"
#include "view_bench_start.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 5;

double now_ms() { return juce::Time::getMillisecondCounterHiRes(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The texts both tables show: a word made from the row, and the column.
std::vector<std::string> g_words;
void make_words() {
    g_words.resize(kRows + 1);
    unsigned x = 12345;
    for (int r = 1; r <= kRows; ++r) {
        x = x * 1103515245u + 12345u;
        char t[16];
        std::snprintf(t, sizeof t, "%c%c%c%05u", 'a' + (x >> 8) % 26, 'a' + (x >> 13) % 26, 'a' + (x >> 18) % 26,
                      (x >> 3) % 100000u);
        g_words[static_cast<size_t>(r)] = t;
    }
}
void cell_text(int row, int column, char *text, long size) {
    std::snprintf(text, static_cast<size_t>(size), "%s %d", g_words[static_cast<size_t>(row)].c_str(), column);
}

struct text_client {
    object ob;
};
void c_getcelltext(text_client *, symbol *col, void *r, char *text, long size) {
    cell_text(static_cast<int>(reinterpret_cast<intptr_t>(r)), col->name[1] - '0', text, size);
}
qorclass *client_class() {
    static qorclass *c = nullptr;
    if (!c) {
        c = class_new("dvbench.client", nullptr, nullptr, sizeof(text_client), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(c_getcelltext), "getcelltext", ARG_DIRECT, 0);
    }
    return c;
}

struct PlainModel final : juce::TableListBoxModel {
    int getNumRows() override { return kRows; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool selected) override {
        g.fillAll(selected ? juce::Colours::lightblue : (row % 2 ? juce::Colours::white : juce::Colours::whitesmoke));
    }
    void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override {
        char text[2048];
        cell_text(row + 1, column - 1, text, sizeof text);
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(14.0f));
        g.drawText(juce::String::fromUTF8(text), 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    }
};

struct figures {
    double first = 0, scroll = 0, typeahead = 0, sort = 0, filter = 0;
};

double scroll_steps(juce::Component &c, juce::Viewport &viewport) {
    std::vector<double> steps;
    const int total = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
    for (int i = 1; i <= 100; ++i) {
        const double t = now_ms();
        viewport.setViewPosition(0, total * i / 100);
        (void)c.createComponentSnapshot(c.getLocalBounds());
        steps.push_back(now_ms() - t);
    }
    return median(steps);
}

figures plain() {
    figures f;
    PlainModel model;
    const double t = now_ms();
    juce::TableListBox table({}, &model);
    for (int c = 1; c <= kColumns; ++c) table.getHeader().addColumn("c" + juce::String(c - 1), c, 110);
    table.setRowHeight(18);
    table.setBounds(0, 0, 600, 400);
    (void)table.createComponentSnapshot(table.getLocalBounds());
    f.first = now_ms() - t;
    f.scroll = scroll_steps(table, *table.getViewport());
    return f;
}

figures ours(t_jdataview *dv) {
    figures f;
    double t = now_ms();
    DataViewComponent view(dv);
    view.setBounds(0, 0, 600, 400);
    view.patchervis(nullptr);
    qor::editor::dataview::jdataview_attachview(dv, &view);
    (void)view.createComponentSnapshot(view.getLocalBounds());
    f.first = now_ms() - t;
    f.scroll = scroll_steps(view, *view.getList()->getViewport());

    t = now_ms();
    jdataview_keynavigate(dv, g_words[77777].substr(0, 3).c_str());
    f.typeahead = now_ms() - t;

    // What a click on the header's column runs (the header reports it
    // asynchronously): the data view's sort, the rows read again, a paint.
    t = now_ms();
    view.sortOrderChanged(static_cast<int>(jdataview_colname2id(dv, gensym("c1"))), true);
    (void)view.createComponentSnapshot(view.getLocalBounds());
    f.sort = now_ms() - t;

    std::vector<void *> half;
    for (intptr_t r = 2; r <= kRows; r += 2) half.push_back(reinterpret_cast<void *>(r));
    t = now_ms();
    jdataview_deleterows(dv, static_cast<t_atom_long>(half.size()), half.data());
    jdataview_addrows(dv, static_cast<t_atom_long>(half.size()), half.data());
    (void)view.createComponentSnapshot(view.getLocalBounds());
    f.filter = now_ms() - t;
    qor::editor::dataview::jdataview_detachview(dv, &view);
    return f;
}

t_jdataview *make_dataview(object *client) {
    t_jdataview *dv = jdataview_new();
    jdataview_setclient(dv, client);
    for (int c = 0; c < kColumns; ++c) {
        char name[8];
        std::snprintf(name, sizeof name, "c%d", c);
        t_jcolumn *col = jdataview_addcolumn(dv, gensym(name), nullptr);
        jcolumn_setlabel(col, gensym(name));
        jcolumn_setmaxwidth(col, 400);
        jcolumn_setwidth(col, 110);
    }
    jdataview_setsearchcolumn(dv, jdataview_getnamedcolumn(dv, gensym("c0")));
    std::vector<void *> rows;
    for (intptr_t r = 1; r <= kRows; ++r) rows.push_back(reinterpret_cast<void *>(r));
    jdataview_addrows(dv, kRows, rows.data());
    return dv;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qor::bench::view_bench_start start;
    if (!start.ready()) return 1;
    make_words();
    auto *client = static_cast<object *>(object_alloc(client_class()));

    // Heap kept per row: the data view's index of 100,000 rows.
    const size_t before = mallinfo2().uordblks;
    t_jdataview *probe = make_dataview(client);
    const size_t after = mallinfo2().uordblks;
    object_free(probe);

    std::vector<figures> a, b;
    for (int r = 0; r < rounds; ++r) {
        b.push_back(plain());
        t_jdataview *dv = make_dataview(client);
        a.push_back(ours(dv));
        object_free(dv);
    }
    auto pick = [](const std::vector<figures> &v, double figures::*m) {
        std::vector<double> x;
        for (const figures &f : v) x.push_back(f.*m);
        return median(x);
    };
    std::printf("%-22s %14s %14s\n", "100,000 rows x 5", "data view", "TableListBox");
    std::printf("%-22s %11.2f ms %11.2f ms\n", "first paint", pick(a, &figures::first), pick(b, &figures::first));
    std::printf("%-22s %11.3f ms %11.3f ms\n", "scroll step (of 100)", pick(a, &figures::scroll),
                pick(b, &figures::scroll));
    std::printf("%-22s %11.3f ms %14s\n", "type-ahead", pick(a, &figures::typeahead), "-");
    std::printf("%-22s %11.2f ms %14s\n", "sort + paint", pick(a, &figures::sort), "-");
    std::printf("%-22s %11.2f ms %14s\n", "filter 50,000 + paint", pick(a, &figures::filter), "-");
    std::printf("%-22s %11.1f B\n", "heap per row", static_cast<double>(after - before) / kRows);
    object_free(client);
    return 0;
}
