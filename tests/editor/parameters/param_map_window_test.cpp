// The Mappings window of a top-level patcher, against the library's mapping
// engine (reached by the bindings of its names), its table on the test's
// display: the kind it opens on and its tab, rows of each kind, the cells'
// texts, greying and editing, row selection surviving an edit, deleting the
// selected rows, the undo and redo enablers, and the title built from any
// patcher name.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "editor/parameters/mapping/parameter_map.h"
#include "editor/parameters/window/param_window.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "param_hub_support.h"
#include "qor/qor_controller.h"
#include "qor/qor_dataview.h"
#include "qor/qor_json.h"
#include "qor/qor_menus.h"

using namespace hubtest;
using namespace qor::parameters;
using qor::kernel::bound_function;
using qor::test::gui_session;
namespace dvm = qor::editor::dataview;

namespace {

symbol *S(const char *s) { return gensym(s); }
gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }

template <typename F>
F fn(const char *name) {
    F f = bound_function<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}
using dict_fn = long (*)(object *, t_dictionary *);
using show_fn = object *(*)(object *);
using enabled_fn = long (*)(object *, symbol *, long);
using ismapping_fn = long (*)(object *, symbol **);
using ismapped_fn = long (*)(object *, symbol *, symbol *);
using count_fn = long (*)(object *, symbol *);

// A tab selector as the window uses one: its active tab and name, and the
// texts it was told to select.
struct t_fake_tab {
    object ob;
    t_atom_long activetab;
    symbol *activetabname;
    std::vector<std::string> *told;
};
void fake_tab_symbol(t_fake_tab *x, symbol *, long ac, atom *av) {
    if (ac > 0) x->told->push_back(atom_getsym(av)->name);
}
void fake_tab_free(t_fake_tab *x) { delete x->told; }
t_fake_tab *fake_tab_new() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_maptab", nullptr, qor::kernel::as_method(fake_tab_free), sizeof(t_fake_tab),
                                nullptr, 0);
        class_addattr(k, attr_offset_new("activetab", S("long"), 0, nullptr, nullptr, offsetof(t_fake_tab, activetab)));
        class_addattr(k, attr_offset_new("activetabname", S("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_fake_tab, activetabname)));
        class_addmethod(k, qor::kernel::as_method(fake_tab_symbol), "symbol", ARG_ATOMS, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_fake_tab *>(object_alloc(c));
    x->activetab = 0;
    x->activetabname = S("MIDI");
    x->told = new std::vector<std::string>;
    return x;
}

void *view_mappingenabled(object *, long, symbol *, double *) { return nullptr; }

class MapWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        qor::test::install_patcher_standins();
        static const bool once = [] {
            class_addmethod(qor::test::patcher_standin::view_class(), qor::kernel::as_method(view_mappingenabled),
                            "mappingenabled", ARG_DIRECT, 0);
            // The start-up made the classes through the binding this copy
            // of the window filed; made again only if they are missing.
            parameter_map_window_initclass();
            return class_findbyname(S("nobox"), S("parameter_map_window"), nullptr) &&
                   class_findbyname(S("box"), S("parameter_map_windata"), nullptr);
        }();
        ASSERT_TRUE(once) << class_findbyname(S("nobox"), S("parameter_map_window"), nullptr) << " "
                          << class_findbyname(S("box"), S("parameter_map_windata"), nullptr);
        patcher = qor::test::make_patcher();
        view = qor::test::make_view(patcher);
        controller = jpatcher_get_controller(patcher);
    }
    void TearDown() override {
        if (!patcher) return;
        if (shown) {
            dvm::jdataview_detachview(window->table->dv, shown);
            delete shown;
        }
        screen.reset();
        if (window) object_free(window);
        if (tab) object_free(tab);
        if (view) object_free(view);
        object_free(patcher);
        for (int i = 0; i < 4; ++i) sched_dequeue();
    }
    object *param(const char *name, double lo = 0, double hi = 1) {
        return add_parameter(patcher, {name, type_float, 0, 0, lo, hi, {}});
    }
    long map(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        const long r = fn<dict_fn>("parameter_map_docreate_direct")(patcher, d);
        object_free(d);
        return r;
    }
    // The engine's window, with a tab of the test's own in place of its tab box.
    void open() {
        auto *w = fn<show_fn>("parameter_map_showmappings")(patcher);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(object_classname(w), S("parameter_map_window"));
        window = reinterpret_cast<t_parameter_map_window *>(w);
        ASSERT_NE(window->table, nullptr);
        tab = fake_tab_new();
        window->tab = &tab->ob;
        object_attach_byptr_register(window, tab, S("nobox"));
        ASSERT_TRUE(show());
    }
    // Runs the engine's deferred window updates.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            sched_dequeue();
            gui_session::dispatch_for(5);
        }
    }
    std::vector<std::string> column(const char *col) {
        std::vector<std::string> out;
        t_jdataview *dv = window->table->dv;
        t_jdv_section *s = jdataview_getnthsection(dv, 0);
        t_atom_long n = 0;
        void **rows = s ? jdataview_section_getallrows(dv, s, &n) : nullptr;
        for (t_atom_long i = 0; i < n; ++i) {
            char text[256] = {};
            object_method(window->table, S("getcelltext"), S(col), rows[i], text, reinterpret_cast<void *>(256));
            out.push_back(text);
        }
        if (rows) sysmem_freeptr(rows);
        return out;
    }
    void *row(long i) {
        t_jdataview *dv = window->table->dv;
        t_jdv_section *s = jdataview_getnthsection(dv, 0);
        return s ? jdataview_id2row(dv, s, i) : nullptr;
    }
    void choose_tab(long index, const char *name) {
        tab->activetabname = S(name);
        object_attr_setlong(&tab->ob, S("activetab"), index);
    }
    // The table on screen in a window of its own.
    bool show() {
        if (!session().ready()) return false;
        screen = std::make_unique<qor::test::event_window>(juce::Rectangle<int>{40, 40, 760, 200});
        shown = new DataViewComponent(window->table->dv);
        shown->setBounds(screen->getLocalBounds());
        shown->patchervis(nullptr);
        screen->addAndMakeVisible(shown);
        dvm::jdataview_attachview(window->table->dv, shown);
        gui_session::dispatch_for(100);
        return true;
    }
    // A real click on the row's first cell, with the modifiers.
    void click_row(int i, juce::ModifierKeys mods = {}) {
        auto *list = shown->getList();
        const juce::Point<int> p{150, list->getHeaderHeight() + list->getRowHeight() * i + list->getRowHeight() / 2};
        const auto at = screen->getLocalPoint(list, p).toFloat();
        // The toolkit takes the keys' modifiers from its own record.
        juce::ModifierKeys::currentModifiers = mods;
        screen->pointer_at(at, mods);
        screen->pointer_at(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
        screen->pointer_at(at, mods);
        screen->pointer_at({-1000, -1000}, {});
        juce::ModifierKeys::currentModifiers = {};
        gui_session::dispatch_for(30);
    }

    object *patcher = nullptr;
    object *view = nullptr;
    object *controller = nullptr;
    t_parameter_map_window *window = nullptr;
    t_fake_tab *tab = nullptr;
    std::unique_ptr<qor::test::event_window> screen;
    DataViewComponent *shown = nullptr;
};

TEST_F(MapWindow, OpensOnTheKeyboardTabWithOnlyKeyMappingsAndEachKindComesBackWithItsTab) {
    param("a");
    param("b");
    param("c");
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"97.char.key","dstname":"a"})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"98.char.key","dstname":"b"})"), 0);
    open();
    EXPECT_EQ(window->kind, S("key"));
    EXPECT_EQ(column("parameter"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(column("source"), (std::vector<std::string>{"a", "b"}));
    // A MIDI mapping made now comes with the next update, but not on this tab.
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.0.chan.midi","dstname":"c"})"), 0);
    settle();
    EXPECT_EQ(column("parameter"), (std::vector<std::string>{"a", "b"}));
    choose_tab(0, "MIDI");
    EXPECT_EQ(window->kind, S("midi"));
    EXPECT_EQ(column("parameter"), std::vector<std::string>{"c"});
    EXPECT_EQ(column("source"), std::vector<std::string>{"CC#7/1"});
    choose_tab(1, "Keyboard");
    EXPECT_EQ(column("parameter"), (std::vector<std::string>{"a", "b"}));
    // In mapping mode the tab also switches the learning kind, and a mode
    // switched elsewhere selects its tab.
    fn<enabled_fn>("parameter_map_mappingenabled")(patcher, S("midi"), 1);
    EXPECT_EQ(tab->told->back(), "MIDI");
    choose_tab(1, "Keyboard");
    symbol *kind = nullptr;
    EXPECT_EQ(fn<ismapping_fn>("parameter_map_ismapping")(patcher, &kind), 1);
    EXPECT_EQ(kind, S("key"));
    fn<enabled_fn>("parameter_map_mappingenabled")(patcher, S("key"), 0);
}

TEST_F(MapWindow, CellsShowTheRecordAndGreyWhatDoesNotApply) {
    param("vol", 0, 10);
    param("pan");
    // Notes: exponent and steps apply; controllers: not the relative mode.
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"60.note.0.chan.midi","dstname":"vol","min":1.0,"max":9.5,"trigger":2})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"32.char.key","dstname":"pan","pickup":2})"), 0);
    open();
    EXPECT_EQ(column("min"), std::vector<std::string>{"1.000"});
    EXPECT_EQ(column("max"), std::vector<std::string>{"9.500"});
    EXPECT_EQ(column("trigger"), std::vector<std::string>{"Cycle"});
    EXPECT_EQ(column("active"), std::vector<std::string>{"1"});
    auto *m = static_cast<t_parameter_mapinfo *>(row(0));
    ASSERT_NE(m, nullptr);
    struct cell_case {
        const char *col;
        bool editable_bit0_clear, editable_bit0_set;
    };
    const t_jrgba marker{0.1, 0.2, 0.3, 1};
    for (const cell_case &c : {cell_case{"steps", true, false}, cell_case{"exponent", true, false},
                               cell_case{"min", true, true}, cell_case{"type", false, false},
                               cell_case{"source", true, true}}) {
        for (int bit = 0; bit < 2; ++bit) {
            m->flags = bit ? (m->flags | 1) : (m->flags & ~1);
            const long editable = reinterpret_cast<long>(object_method(window->table, S("getcelleditable"), S(c.col), m));
            EXPECT_EQ(editable != 0, bit ? c.editable_bit0_set : c.editable_bit0_clear) << c.col << " bit " << bit;
            t_jrgba colour = marker;
            object_method(window->table, S("getcelltextcolor"), S(c.col), m, &colour);
            const bool greyed = colour.red != marker.red;
            if (std::string(c.col) == "steps" || std::string(c.col) == "exponent")
                EXPECT_EQ(greyed, bit == 1) << c.col;
        }
    }
    // The relative mode only with flag bit 1.
    m->flags = 2;
    EXPECT_NE(object_method(window->table, S("getcelleditable"), S("relative"), m), nullptr);
    m->flags = 1;
    EXPECT_EQ(object_method(window->table, S("getcelleditable"), S("relative"), m), nullptr);
    // The mode columns are menus of their items; an index out of range reads INVALID.
    long count = 16;
    atom items[16];
    object_method(window->table, S("getcellmenu"), S("relative"), m, &count, items, nullptr, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(atom_getsym(items + 1)->name, "Dolen User / Arturia REL 2");
    m->pickup = 7;
    EXPECT_EQ(column("pickup"), std::vector<std::string>{"INVALID"});
    char text[64] = {};
    object_method(window->table, S("getcelltext"), S("nosuchcolumn"), m, text, reinterpret_cast<void *>(64));
    EXPECT_STREQ(text, "INVALID");
}

TEST_F(MapWindow, EditingMinKeepsTheRowSelectedAndARefusedSourceRedrawsTheOldCell) {
    param("a");
    param("b");
    param("c");
    for (const char *p : {"a", "b", "c"})
        ASSERT_EQ(map(std::string(R"({"srctype":"midi","srcname":")") + (p[0] == 'a' ? "1" : p[0] == 'b' ? "2" : "3") +
                      R"(.ctrl.0.chan.midi","dstname":")" + p + R"("})"),
                  0);
    open();
    click_row(1);
    ASSERT_EQ(jdataview_selectedrowcount(window->table->dv), 1);
    atom v;
    atom_setfloat(&v, 0.25);
    object_method(window->table, S("map_setvalue"), S("min"), row(1), reinterpret_cast<void *>(1), &v);
    settle();
    EXPECT_EQ(column("min"), (std::vector<std::string>{"0.000", "0.250", "0.000"}));
    // The rows were made anew from the engine; the edited one is selected again.
    void **sel = jdataview_getselectedrows(window->table->dv);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(static_cast<t_parameter_mapinfo *>(sel[0])->dstname, S("b"));
    sysmem_freeptr(sel);
    // The edit is one undoable step of the mapping kind: undo is offered.
    EXPECT_EQ(jpatchercontroller_topundocategory(controller), S("parameter_map"));
    EXPECT_EQ(object_commandenabled(&window->ob, S("undo")), 1);
    // A source text that names no MIDI source is refused; the cell keeps its text.
    atom bad;
    atom_setsym(&bad, S("not a source"));
    object_method(window->table, S("map_setvalue"), S("source"), row(1), reinterpret_cast<void *>(1), &bad);
    settle();
    EXPECT_EQ(column("source"), (std::vector<std::string>{"CC#1/1", "CC#2/1", "CC#3/1"}));
    // "Type" is never set.
    atom t;
    atom_setsym(&t, S("key"));
    object_method(window->table, S("map_setvalue"), S("type"), row(0), reinterpret_cast<void *>(1), &t);
    settle();
    EXPECT_TRUE(fn<ismapped_fn>("parameter_map_ismapped")(patcher, S("midi"), S("a")));
    qor::test::keep_png(screen->picture(*shown), "parameters", "mappings_window.png");
}

TEST_F(MapWindow, RemoveMapDeletesExactlyTheSelectedRows) {
    const char *names[] = {"p0", "p1", "p2", "p3", "p4"};
    for (int i = 0; i < 5; ++i) {
        param(names[i]);
        ASSERT_EQ(map(std::string(R"({"srctype":"midi","srcname":")") + std::to_string(i + 10) +
                      R"(.ctrl.0.chan.midi","dstname":")" + names[i] + R"("})"),
                  0);
    }
    open();
    click_row(0);
    click_row(2, juce::ModifierKeys::commandModifier);
    click_row(3, juce::ModifierKeys::commandModifier);
    ASSERT_EQ(jdataview_selectedrowcount(window->table->dv), 3);
    object_method(&window->ob, S("removemap"));
    settle();
    EXPECT_EQ(column("parameter"), (std::vector<std::string>{"p1", "p4"}));
    EXPECT_EQ(fn<count_fn>("parameter_map_mapcount_forsource")(patcher, S("midi")), 2);
    // The deletion is one undoable step; undo gives all three back.
    EXPECT_EQ(object_commandenabled(&window->ob, S("undo")), 1);
    object_method(&window->ob, S("undo"));
    settle();
    EXPECT_EQ(fn<count_fn>("parameter_map_mapcount_forsource")(patcher, S("midi")), 5);
    EXPECT_EQ(column("parameter").size(), 5u);
    // Redo is enabled whenever something can be redone; undo only while the
    // newest step is a mapping edit.
    EXPECT_EQ(object_commandenabled(&window->ob, S("redo")), 1);
    // An edit of another kind on top: undo is no longer the window's.
    object *box = nullptr;
    object_obex_lookup(param("other"), S("#B"), &box);
    ASSERT_NE(box, nullptr);
    atom hidden;
    atom_setlong(&hidden, 1);
    jpatchercontroller_setattr(controller, 1, &box, S("hidden"), 0, 1, &hidden);
    ASSERT_TRUE(jpatchercontroller_canundo(controller));
    ASSERT_NE(jpatchercontroller_topundocategory(controller), S("parameter_map"));
    EXPECT_EQ(object_commandenabled(&window->ob, S("undo")), 0);
}

TEST_F(MapWindow, UndoAndRedoFollowTheControllersStacks) {
    param("a");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"a"})"), 0);
    open();
    // Nothing recorded yet: neither is enabled.
    EXPECT_EQ(object_commandenabled(&window->ob, S("undo")), 0);
    EXPECT_EQ(object_commandenabled(&window->ob, S("redo")), 0);
    atom half;
    atom_setfloat(&half, 0.5);
    object_method(window->table, S("map_setvalue"), S("max"), row(0), reinterpret_cast<void *>(1), &half);
    settle();
    EXPECT_EQ(object_commandenabled(&window->ob, S("undo")), 1);
    EXPECT_EQ(object_commandenabled(&window->ob, S("redo")), 0);
    object_method(&window->ob, S("undo"));
    settle();
    EXPECT_EQ(column("max"), std::vector<std::string>{"1.000"});
    EXPECT_EQ(object_commandenabled(&window->ob, S("redo")), 1);
    object_method(&window->ob, S("redo"));
    settle();
    EXPECT_EQ(column("max"), std::vector<std::string>{"0.500"});
}

TEST_F(MapWindow, TitleIsOneValueWhateverThePatcherNameHolds) {
    object_attr_setsym(patcher, S("name"), S("x @hidden 1 @rect 0 0 1 1"));
    param("a");
    open();
    ASSERT_NE(window->patcher, nullptr);
    EXPECT_EQ(object_attr_getlong(window->patcher, S("hidden")), 0);
    t_rect r{};
    jpatcher_get_defrect(window->patcher, &r);
    EXPECT_EQ(r.width, 600);
    EXPECT_EQ(r.height, 600);
    EXPECT_EQ(object_attr_getsym(window->patcher, S("toolbarid")), S("mappings"));
}

}  // namespace
