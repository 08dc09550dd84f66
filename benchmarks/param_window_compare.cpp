// The Parameters window over 10,000 parameters on a virtual display of the
// program's own, beside a plain toolkit table over the same rows: opening
// (the window made, its table attached to a view and painted), a search
// keystroke (the rows filtered and painted), scrolling a page (painted), and
// the value cells following automation of 100 parameters at 30 Hz (one
// frame: 100 values set, the redraws they ask for run, the whole table
// painted; then again in a window on the display, where only the areas
// asked for are painted). The plain table shows the window's columns, in
// the window's widths and size, and paints the texts the window's cells
// show, read from it once beforehand; it filters by a name search of its
// own and repaints the rows whose values changed. Medians over the rounds.
//
//   param_window_compare [rounds]
//
// Under callgrind with --collect-atstart=no, the timed openings alone are
// counted, each written out as a part of its own ("window open", "plain
// open").
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "editor/parameters/window/param_window.h"
#include "param_hub_support.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "view_bench_start.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_BEGIN() CALLGRIND_TOGGLE_COLLECT
#define COUNT_END(part) \
    do {                 \
        CALLGRIND_TOGGLE_COLLECT; \
        CALLGRIND_DUMP_STATS_AT(part); \
    } while (0)
#else
#define COUNT_BEGIN() ((void)0)
#define COUNT_END(part) ((void)0)
#endif

using namespace hubtest;
using namespace qor::parameters;

namespace {

constexpr int kParameters = 10000;
constexpr int kAutomated = 100;

double now_ms() { return juce::Time::getMillisecondCounterHiRes(); }

using qor::bench::median;

std::string name_of(int i) { return "Param " + std::to_string(i); }

struct figures {
    double open = 0, search = 0, page = 0, frame = 0, screen = 0;
    double values = 0;  // of the frame on screen: the values changed alone
};

void settle() {
    sched_dequeue();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

// Scrolls the viewport a page at a time (30 pages), painting the table
// after each; the median time per page. Back at the top afterwards.
double page_steps(juce::Component &table, juce::Viewport &viewport) {
    std::vector<double> pages;
    for (int i = 1; i <= 30; ++i) {
        const double t = now_ms();
        viewport.setViewPosition(0, i * viewport.getViewHeight());
        (void)table.createComponentSnapshot(table.getLocalBounds());
        pages.push_back(now_ms() - t);
    }
    viewport.setViewPosition(0, 0);
    return median(pages);
}

// A window on the display holding the table: the frames below paint what
// the table asked to repaint, as the screen would. A see-through layer over
// the table counts the paints (any area repainted paints it too).
struct screen_host final : juce::Component {
    struct paint_counter final : juce::Component {
        void paint(juce::Graphics &) override { ++paints; }
        int paints = 0;
    };
    explicit screen_host(juce::Component &table) {
        setOpaque(true);
        setBounds(0, 0, 1050, 300);
        addAndMakeVisible(table);
        counter.setInterceptsMouseClicks(false, false);
        counter.setBounds(getLocalBounds());
        addAndMakeVisible(counter);
        addToDesktop(0);
        setVisible(true);
        // The first window of a run takes a while to be mapped.
        for (int i = 0; i < 100 && counter.paints == 0; ++i) {
            repaint();
            settle();
        }
    }
    // The display's answers to the last paints taken (the next paint waits
    // for them, and is not done before they come).
    void settle() {
        if (getPeer()) getPeer()->performAnyPendingRepaintsNow();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    ~screen_host() override {
        removeAllChildren();
        removeFromDesktop();
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
    paint_counter counter;
};

// 30 frames of automation on screen: the values changed (frame number
// given), then the areas asked for painted; the median time per frame. A
// frame the display was not ready to take (nothing painted) is not counted.
template <typename Change>
double screen_frames(juce::Component &table, Change change) {
    screen_host host(table);
    juce::ComponentPeer *peer = host.getPeer();
    std::vector<double> frames;
    for (int frame = 0; frame < 90 && frames.size() < 30 && peer; ++frame) {
        const int painted = host.counter.paints;
        const double t = now_ms();
        change(frame);
        peer->performAnyPendingRepaintsNow();
        const double spent = now_ms() - t;
        if (host.counter.paints != painted) frames.push_back(spent);
        host.settle();
    }
    return frames.empty() ? 0 : median(frames);
}

// The columns the window shows, as its header has them (name, label and
// width), and the texts its cells show for every row, read once from the
// window: the plain table shows the same columns with these texts, painted.
// The tool column's mark is its letter; a check box, its value as text.
struct shown_columns {
    std::vector<symbol *> names;
    std::vector<juce::String> labels;
    std::vector<int> widths;
    std::vector<std::vector<juce::String>> texts;  // [column][row]
    size_t name = 0, value = 0;                    // the name and value columns
    int header = 0;                                // the header's height
    juce::Font font;
};

// The plain table: the window's columns, their texts prepared.
struct PlainModel final : juce::TableListBoxModel {
    explicit PlainModel(const shown_columns &c) : columns(c), texts(c.texts) {
        for (int i = 0; i < kParameters; ++i) shown.push_back(i);
    }
    const shown_columns &columns;
    std::vector<std::vector<juce::String>> texts;
    std::vector<int> shown;
    int getNumRows() override { return static_cast<int>(shown.size()); }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool) override {
        g.fillAll(row % 2 ? juce::Colours::white : juce::Colours::whitesmoke);
    }
    void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override {
        if (row < 0 || row >= getNumRows() || column < 1 || column > static_cast<int>(texts.size())) return;
        const int p = shown[static_cast<size_t>(row)];
        g.setColour(juce::Colours::black);
        g.setFont(columns.font);
        g.drawText(texts[static_cast<size_t>(column - 1)][static_cast<size_t>(p)], 4, 0, w - 4, h,
                   juce::Justification::centredLeft, true);
    }
};

// Sets the value texts of the first 100 rows, as "%.2f" formats them.
void set_plain_values(PlainModel &model, int frame, int step) {
    auto &values = model.texts[model.columns.value];
    for (int i = 0; i < kAutomated; ++i) {
        char v[32];
        std::snprintf(v, sizeof v, "%.2f", (frame * step + i) % 100 * 1.0);
        values[static_cast<size_t>(i)] = v;
    }
}

// The plain table's opening: its columns, size and first paint (a function
// of its own, for instruction counts).
__attribute__((noinline)) void open_plain(juce::TableListBox &table, const shown_columns &columns) {
    for (size_t c = 0; c < columns.names.size(); ++c)
        table.getHeader().addColumn(columns.labels[c], static_cast<int>(c) + 1, columns.widths[c]);
    table.setHeaderHeight(columns.header);
    table.setRowHeight(18);
    table.setBounds(0, 0, 1050, 300);
    (void)table.createComponentSnapshot(table.getLocalBounds());
}

figures plain(const shown_columns &columns) {
    figures f;
    PlainModel model(columns);
    COUNT_BEGIN();
    double t = now_ms();
    juce::TableListBox table({}, &model);
    open_plain(table, columns);
    f.open = now_ms() - t;
    COUNT_END("plain open");

    t = now_ms();
    model.shown.clear();
    for (int i = 0; i < kParameters; ++i)
        if (model.texts[columns.name][static_cast<size_t>(i)].contains("Param 12")) model.shown.push_back(i);
    table.updateContent();
    (void)table.createComponentSnapshot(table.getLocalBounds());
    f.search = now_ms() - t;
    model.shown.clear();
    for (int i = 0; i < kParameters; ++i) model.shown.push_back(i);
    table.updateContent();

    f.page = page_steps(table, *table.getViewport());

    std::vector<double> frames;
    for (int frame = 0; frame < 30; ++frame) {
        t = now_ms();
        set_plain_values(model, frame, 7);
        for (int i = 0; i < kAutomated; ++i) table.repaintRow(i);
        (void)table.createComponentSnapshot(table.getLocalBounds());
        frames.push_back(now_ms() - t);
    }
    f.frame = median(frames);
    std::vector<double> sets;
    f.screen = screen_frames(table, [&](int frame) {
        const double at = now_ms();
        set_plain_values(model, frame, 3);
        sets.push_back(now_ms() - at);
        for (int i = 0; i < kAutomated; ++i) table.repaintRow(i);
    });
    f.values = median(sets);
    return f;
}

// The old anchor: five columns (name, short name, type, range and value)
// of texts made at each paint, 120 wide. Its opening only.
struct FiveColumnModel final : juce::TableListBoxModel {
    int getNumRows() override { return kParameters; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool) override {
        g.fillAll(row % 2 ? juce::Colours::white : juce::Colours::whitesmoke);
    }
    void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override {
        juce::String text;
        switch (column) {
            case 1: text = name_of(row); break;
            case 2: text = "P" + juce::String(row); break;
            case 3: text = "Float"; break;
            case 4: text = "0 100"; break;
            default: text = "0.00"; break;
        }
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(12.0f));
        g.drawText(text, 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    }
};

double five_columns_open() {
    FiveColumnModel model;
    const double t = now_ms();
    juce::TableListBox table({}, &model);
    const char *labels[] = {"Name", "Short Name", "Type", "Range", "Value"};
    for (int c = 1; c <= 5; ++c) table.getHeader().addColumn(labels[c - 1], c, 120);
    table.setRowHeight(18);
    table.setBounds(0, 0, 1050, 300);
    (void)table.createComponentSnapshot(table.getLocalBounds());
    return now_ms() - t;
}

// The Parameters window shown, its table attached to a view of the window's
// size and painted once.
struct opened_window {
    t_param_hub_window *window;
    t_jdataview *dv;
    DataViewComponent view;
    explicit opened_window(t_param_hub *hub) : window(shown(hub)), dv(window->table->dv), view(dv) {
        view.setBounds(0, 0, 1050, 300);
        view.patchervis(nullptr);
        qor::editor::dataview::jdataview_attachview(dv, &view);
        (void)view.createComponentSnapshot(view.getLocalBounds());
    }
    static t_param_hub_window *shown(t_param_hub *hub) {
        param_hub_show_window(hub);
        return reinterpret_cast<t_param_hub_window *>(hub->parameters_window);
    }
};

// Opens the window once and reads what its header and cells show.
shown_columns window_columns(object *patcher) {
    shown_columns c;
    t_param_hub *hub = hub_of(patcher);
    opened_window opened(hub);
    t_param_hub_window *window = opened.window;
    t_jdataview *dv = opened.dv;
    DataViewComponent &view = opened.view;
    auto &header = view.getList()->getHeader();
    c.header = view.getList()->getHeaderHeight();
    c.font = view.getFont();
    t_jdv_section *section = jdataview_getnthsection(dv, 0);
    for (int i = 0, n = header.getNumColumns(true); i < n; ++i) {
        const int id = header.getColumnIdOfIndex(i, true);
        symbol *name = jdataview_id2colname(dv, id);
        if (name == gensym("parameter_longname")) c.name = c.names.size();
        if (name == gensym("parameter_qorval")) c.value = c.names.size();
        c.names.push_back(name);
        c.labels.push_back(header.getColumnName(id));
        c.widths.push_back(header.getColumnWidth(id));
        std::vector<juce::String> texts;
        for (int r = 0; r < kParameters; ++r) {
            char text[512] = {};
            if (name == gensym("tool"))
                std::snprintf(text, sizeof text, "p");
            else
                jdataview_getcelltext(dv, name, jdataview_id2row(dv, section, r), text, sizeof text);
            texts.push_back(juce::String::fromUTF8(text));
        }
        c.texts.push_back(std::move(texts));
    }
    qor::editor::dataview::jdataview_detachview(dv, &view);
    if (window->patcher) object_free(window->patcher);
    return c;
}

// The text the value cell of a row on screen shows (its component made for
// it if the row paints it).
juce::String value_text(DataViewComponent &view, int row) {
    t_jdataview *dv = view.getDataView();
    auto *cell = view.liveCell(jdataview_getnthsection(dv, 0), row,
                               static_cast<int>(jdataview_colname2id(dv, gensym("parameter_qorval"))));
    for (int i = 0; cell && i < cell->getNumChildComponents(); ++i)
        if (auto *label = dynamic_cast<juce::Label *>(cell->getChildComponent(i))) return label->getText();
    return {};
}

figures ours(object *patcher, const std::vector<object *> &owners) {
    figures f;
    t_param_hub *hub = hub_of(patcher);
    COUNT_BEGIN();
    double t = now_ms();
    opened_window opened(hub);
    f.open = now_ms() - t;
    COUNT_END("window open");
    t_param_hub_window *window = opened.window;
    t_jdataview *dv = opened.dv;
    DataViewComponent &view = opened.view;

    t = now_ms();
    object_method(&window->ob, gensym("performsearch"), gensym("Param 12"));
    (void)view.createComponentSnapshot(view.getLocalBounds());
    f.search = now_ms() - t;
    object_method(&window->ob, gensym("performsearch"), gensym(""));

    f.page = page_steps(view, *view.getList()->getViewport());

    std::vector<double> frames;
    for (int frame = 0; frame < 30; ++frame) {
        t = now_ms();
        for (int i = 0; i < kAutomated; ++i)
            object_attr_setfloat(owners[static_cast<size_t>(i)], gensym("valueof"), (frame * 7 + i) % 100);
        // The redraws asked for run from the scheduler's queue (no waiting
        // on the toolkit's).
        sched_dequeue();
        (void)view.createComponentSnapshot(view.getLocalBounds());
        frames.push_back(now_ms() - t);
    }
    f.frame = median(frames);
    if (value_text(view, 0) != "3.")
        std::fprintf(stderr, "the first value cell shows \"%s\", not the last value\n", value_text(view, 0).toRawUTF8());
    std::vector<double> sets;
    f.screen = screen_frames(view, [&](int frame) {
        const double at = now_ms();
        for (int i = 0; i < kAutomated; ++i)
            object_attr_setfloat(owners[static_cast<size_t>(i)], gensym("valueof"), (frame * 3 + i) % 100);
        sets.push_back(now_ms() - at);
        sched_dequeue();
    });
    f.values = median(sets);
    qor::editor::dataview::jdataview_detachview(dv, &view);
    if (window->patcher) object_free(window->patcher);
    return f;
}

}  // namespace

// The window keeps its layout in a scratch folder of the benchmark's own.
t_path qor::parameters::param_window_settings_folder(bool) {
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    return path_frompathname("/tmp", &path, name) == 0 ? path : 0;
}

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // A home of its own: no settings or crash records of the user's (a
    // restore question would wait for an answer).
    char home[] = "/tmp/param_window_compare_XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    qor::bench::view_bench_start start;
    if (!start.ready()) return 1;
    qor::test::install_patcher_standins();
    // The shipped theme, as the program reads it at start-up: the rows are
    // painted in its colours.
    t_path resources = 0;
    char file[QOR_PATH_CHARS] = {};
    if (path_frompathname(QOR_BENCH_RESOURCES, &resources, file) != 0 ||
        jcolor_interface_fromfile("qorcolors.json", resources) != 0) {
        std::fprintf(stderr, "no theme in %s\n", QOR_BENCH_RESOURCES);
        return 1;
    }
    owner_class();
    object *patcher = qor::test::make_patcher();
    std::vector<object *> owners;
    for (int i = 0; i < kParameters; ++i)
        owners.push_back(add_parameter(patcher, {name_of(i).c_str(), type_float, i + 1, 0, 0, 100}));

    const shown_columns columns = window_columns(patcher);
    settle();
    std::vector<figures> a, b;
    std::vector<double> five;
    for (int r = 0; r < rounds; ++r) {
        b.push_back(plain(columns));
        five.push_back(five_columns_open());
        a.push_back(ours(patcher, owners));
        settle();
    }
    auto pick = [](const std::vector<figures> &v, double figures::*m) {
        std::vector<double> x;
        // A round whose display never took a frame has no figure.
        for (const figures &f : v)
            if (f.*m > 0) x.push_back(f.*m);
        return x.empty() ? 0.0 : median(x);
    };
    std::printf("%-34s %16s %14s\n", "10,000 parameters", "Parameters window", "TableListBox");
    std::printf("%-34s %13.2f ms %11.2f ms\n", "open and first paint", pick(a, &figures::open), pick(b, &figures::open));
    std::printf("%-34s %13.2f ms %11.2f ms\n", "search keystroke + paint", pick(a, &figures::search),
                pick(b, &figures::search));
    std::printf("%-34s %13.3f ms %11.3f ms\n", "scroll a page + paint", pick(a, &figures::page),
                pick(b, &figures::page));
    std::printf("%-34s %13.3f ms %11.3f ms\n", "automation frame (100 values)", pick(a, &figures::frame),
                pick(b, &figures::frame));
    std::printf("%-34s %13.3f ms %11.3f ms\n", "automation frame on screen", pick(a, &figures::screen),
                pick(b, &figures::screen));
    std::printf("%-34s %13.3f ms %11.3f ms\n", "  of it the 100 values set", pick(a, &figures::values),
                pick(b, &figures::values));
    std::printf("%-34s %16s %11.2f ms\n", "open, five columns of 120 (old)", "", median(five));
    std::printf("(the plain table: the window's %zu columns, widths", columns.names.size());
    for (int w : columns.widths) std::printf(" %d", w);
    std::printf(")\n");
    object_free(patcher);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
