// The inspector opening beside a plain toolkit table, on a virtual display of
// the program's own. The inspected box has 200 attributes of its own in 12
// categories (and the box attributes every box has). Timed, each made,
// attached to a view 360 x 600 and painted into an image:
// - opening on one such box, and on a selection of 50 of them;
// - a plain juce::TableListBox filled with the same 200 name and value texts;
// - switching the views (Basic, Layout, Recent, All) of the one-box
//   inspector, each with a paint;
// - typing a 5-letter search in the All view, one keystroke at a time, each
//   with a paint.
// Medians over the rounds. With "one", only the one-box opening and the
// plain table are made (for a profiler's count of the two alone).
//
//   inspector_open_compare [rounds] [one]
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "displaced_class.h"
#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "editor/inspector/inspector.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_dataview.h"
#include "view_bench_start.h"

// The font panel this program has: none.
namespace qor::editor::inspector {
void inspector_hand_font_target(long, atom *, object *) {}
}  // namespace qor::editor::inspector

namespace {

using namespace qor::editor::inspector;

constexpr int kAttributes = 200;
constexpr int kCategories = 12;
constexpr int kSelection = 50;
constexpr int kWidth = 360, kHeight = 600;

double now_ms() { return juce::Time::getMillisecondCounterHiRes(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string attribute_name(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "param%03d", i);
    return text;
}
std::string attribute_label(int i) {
    static const char *const words[] = {"Gain", "Delay", "Color", "Width", "Rate", "Depth", "Offset", "Scale"};
    char text[48];
    std::snprintf(text, sizeof text, "%s %03d", words[i % 8], i);
    return text;
}
std::string category_name(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "Section %02d", i % kCategories);
    return text;
}
std::string value_text(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", i * 0.25);
    return text;
}

// The inspected box: 200 float attributes.
struct t_many {
    t_jbox box;
    double values[kAttributes];
};
qorclass *g_many = nullptr;

void *many_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    auto *x = static_cast<t_many *>(object_alloc(g_many));
    for (int i = 0; i < kAttributes; ++i) x->values[i] = i * 0.25;
    if (jbox_new(&x->box, JBOX_NODRAWBOX, argc, argv) != 0) return nullptr;
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}
void many_free(t_many *x) { jbox_free(&x->box); }

void register_many() {
    qorclass *c = class_new("bench.many", reinterpret_cast<method>(many_new), reinterpret_cast<method>(many_free),
                            sizeof(t_many), nullptr, ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    for (int i = 0; i < kAttributes; ++i) {
        const std::string name = attribute_name(i);
        class_addattr(c, attr_offset_new(name.c_str(), gensym("float64"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(t_many, values) + sizeof(double) * i)));
        class_attr_addattr_parse(c, name.c_str(), "label", gensym("symbol"), 0, ("\"" + attribute_label(i) + "\"").c_str());
        class_attr_addattr_parse(c, name.c_str(), "category", gensym("symbol"), 0,
                                 ("\"" + category_name(i) + "\"").c_str());
        char order[16];
        std::snprintf(order, sizeof order, "%d", i + 1);
        class_attr_addattr_parse(c, name.c_str(), "order", gensym("long"), 0, order);
        class_attr_addattr_parse(c, name.c_str(), "save", gensym("long"), 0, "1");
    }
    class_register(gensym("box"), c);
    g_many = c;
}

// --- The plain table --------------------------------------------------------------------------------

struct PlainModel final : juce::TableListBoxModel {
    int getNumRows() override { return kAttributes; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool selected) override {
        g.fillAll(selected ? juce::Colours::lightblue : (row % 2 ? juce::Colours::white : juce::Colours::whitesmoke));
    }
    void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override {
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(12.0f));
        const std::string text = column == 1 ? attribute_label(row) : value_text(row);
        g.drawText(juce::String::fromUTF8(text.c_str()), 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    }
};

double plain_open() {
    PlainModel model;
    const double t = now_ms();
    juce::TableListBox table({}, &model);
    table.getHeader().addColumn("Setting", 1, 160);
    table.getHeader().addColumn("Value", 2, 180);
    table.setRowHeight(24);
    table.setBounds(0, 0, kWidth, kHeight);
    (void)table.createComponentSnapshot(table.getLocalBounds());
    return now_ms() - t;
}

// --- The inspector ------------------------------------------------------------------------------------

struct shown {
    object *tools = nullptr;
    t_jinspector *x = nullptr;
    DataViewComponent *view = nullptr;
    double made = 0;  // the inspector box made: its listing and its data view's rows

    explicit shown(const std::vector<object *> &inspected) {
        tools = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        t_dictionary *d = dictionary_fromjson(R"({"qorclass": "inspector", "patching_rect": [0, 0, 360, 600]})");
        dictionary_appendobject_flags(d, gensym("#P"), tools, DICTIONARY_FLAG_REFERENCE);
        std::vector<atom> av(inspected.size());
        for (size_t i = 0; i < inspected.size(); ++i) atom_setobj(&av[i], inspected[i]);
        dictionary_appendatoms_flags(d, gensym("inspectees"), static_cast<long>(av.size()), av.data(),
                                     DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        const double t = now_ms();
        x = static_cast<t_jinspector *>(object_new_typed(gensym("box"), gensym("inspector"), 1, &a));
        if (x) inspector_selectview(x, 3, nullptr);
        made = now_ms() - t;
        object_free(d);
        if (!x) return;
        view = new DataViewComponent(x->dv);
        view->setBounds(0, 0, kWidth, kHeight);
        view->patchervis(nullptr);
        qor::editor::dataview::jdataview_attachview(x->dv, view);
        paint();
    }
    void paint() const {
        if (view) (void)view->createComponentSnapshot(view->getLocalBounds());
    }
    ~shown() {
        if (view && x) qor::editor::dataview::jdataview_detachview(x->dv, view);
        delete view;
        if (x) object_free(x);
        object_free(tools);
    }
};

struct figures {
    double one = 0, one_made = 0, fifty = 0, fifty_made = 0, plain = 0, views = 0, keystroke = 0, slowest_key = 0;
    long rows_one = 0, rows_fifty = 0, rows_found = 0;
};

long row_count(const shown &s) { return s.view ? s.view->getList()->getNumRows() : 0; }

figures round(const std::vector<object *> &boxes, bool one_only) {
    figures f;
    f.plain = plain_open();
    {
        double t = now_ms();
        shown one({boxes.front()});
        f.one = now_ms() - t;
        f.one_made = one.made;
        f.rows_one = row_count(one);
        if (one_only) return f;
        // The four views and back to All, each painted.
        std::vector<double> steps;
        for (long view : {0L, 1L, 2L, 3L}) {
            t = now_ms();
            inspector_selectview(one.x, view, nullptr);
            one.paint();
            steps.push_back(now_ms() - t);
        }
        f.views = median(steps);
        // "Gain " typed a letter at a time; the All view narrows to the Gain rows.
        const std::string typed = "gain ";
        std::vector<double> keys;
        for (size_t n = 1; n <= typed.size(); ++n) {
            t = now_ms();
            inspector_setfilter(one.x, gensym(typed.substr(0, n).c_str()));
            one.paint();
            keys.push_back(now_ms() - t);
        }
        f.keystroke = median(keys);
        f.slowest_key = *std::max_element(keys.begin(), keys.end());
        f.rows_found = row_count(one);
        // The box remembers its inspector's search: the next opening starts clear.
        inspector_setfilter(one.x, gensym(""));
    }
    double t = now_ms();
    shown fifty(std::vector<object *>(boxes.begin(), boxes.begin() + kSelection));
    f.fifty = now_ms() - t;
    f.fifty_made = fifty.made;
    f.rows_fifty = row_count(fifty);
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const bool one_only = argc > 2 && std::string(argv[2]) == "one";
    qor::bench::view_bench_start start;
    if (!start.ready()) return 1;
    // The inspector class of this program's copy of its sources.
    qor::test::register_own_copy("box", "inspector", jinspector_initclass);
    register_many();
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    std::vector<object *> boxes;
    for (int i = 0; i < kSelection; ++i) {
        object *b = newobject_sprintf(patcher, "@qorclass bench.many @patching_rect %d %d 40 20", 20 * (i % 10), 30 * (i / 10));
        if (!b) {
            std::fprintf(stderr, "no bench.many box\n");
            return 1;
        }
        boxes.push_back(jbox_get_object(b) ? jbox_get_object(b) : b);
    }
    (void)round(boxes, one_only);  // warm-up: fonts, caches
    std::vector<figures> all;
    for (int r = 0; r < rounds; ++r) all.push_back(round(boxes, one_only));
    auto pick = [&](double figures::*m) {
        std::vector<double> v;
        for (const figures &f : all) v.push_back(f.*m);
        return median(v);
    };
    const figures &last = all.back();
    std::printf("%-40s %12s\n", "200 attributes in 12 categories", "median");
    std::printf("%-40s %9.2f ms  (%ld rows)\n", "inspector opening on 1 box", pick(&figures::one), last.rows_one);
    std::printf("%-40s %9.2f ms\n", "  of which the box made (listing, rows)", pick(&figures::one_made));
    std::printf("%-40s %9.2f ms  (%d rows)\n", "plain TableListBox, same texts", pick(&figures::plain), kAttributes);
    std::printf("%-40s %9.2f x\n", "  ratio", pick(&figures::one) / std::max(1e-9, pick(&figures::plain)));
    if (one_only) {
        object_free(patcher);
        return 0;
    }
    std::printf("%-40s %9.2f ms  (%ld rows)\n", "inspector opening on 50 boxes", pick(&figures::fifty), last.rows_fifty);
    std::printf("%-40s %9.2f ms\n", "  of which the box made (listing, rows)", pick(&figures::fifty_made));
    std::printf("%-40s %9.2f ms\n", "view switch + paint", pick(&figures::views));
    std::printf("%-40s %9.2f ms  (slowest %.2f ms, %ld rows left)\n", "search keystroke + paint", pick(&figures::keystroke),
                pick(&figures::slowest_key), last.rows_found);
    object_free(patcher);
    return 0;
}
