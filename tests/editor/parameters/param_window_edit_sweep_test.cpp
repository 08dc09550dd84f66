// The Parameters window edited as a user edits it, on an Xvfb of the test's
// own under a window manager: a patcher holds parameter boxes of every type
// (float, int, enum, blob), with and without ranges, units, steps and enum
// lists; in every column of the window, values at the edges are typed into
// each cell that takes text (ended with Return, Escape or Tab), and the
// check-box and menu cells go through their own popups, with the real keys
// and pointer. Each change is undone and redone with the keys in the patcher
// window, and the patcher is saved and opened again. Nothing may crash or
// write outside its memory (the sanitizer build checks that); an edit leaves
// the parameters' attributes finite; undo gives back exactly the attributes
// from before and redo those after; the saved file opens to the same
// attributes. Beside the sweep: a search while a cell is edited, sorting
// and resizing the columns through their header and the layout file they
// are kept in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/parameters/object/param_object.h"
#include "editor/parameters/window/param_window.h"
#include "display_session.h"
#include "editor_display.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dataview.h"
#include "qor/qor_json.h"
#include "test_support.h"
#include "typed_edits.h"
#include "value_knob.h"
// The X headers last: their macros would rename the library's words.
#include "typed_edits_display.h"

namespace {

using namespace qor::test::typed_edits;
using t_mapwindow = t_parameter_map_window;

symbol *S(const char *s) { return gensym(s); }

// The parameters of the patcher: the name, the type and the rest of the
// value attribute's settings as JSON.
struct param_case {
    const char *name;
    const char *settings;
};
const param_case kParams[] = {
    {"Cutoff",
     R"("parameter_type": 0, "parameter_mmin": 20.0, "parameter_mmax": 20000.0, "parameter_unitstyle": 3,)"
     R"( "parameter_exponent": 2.0, "parameter_initial_enable": 1, "parameter_initial": [440.0])"},
    {"Gain", R"("parameter_type": 0, "parameter_unitstyle": 9, "parameter_units": "dBx")"},
    {"Count", R"("parameter_type": 1, "parameter_mmin": 0.0, "parameter_mmax": 10.0, "parameter_steps": 11)"},
    {"Shape", R"("parameter_type": 2, "parameter_enum": ["sine", "square", "saw"])"},
    {"Blobby", R"("parameter_type": 3)"},
};

std::string patcher_text() {
    std::string boxes;
    int id = 0;
    for (const param_case &c : kParams) {
        if (id) boxes += ",";
        ++id;
        boxes += R"({"box": {"id": "obj-)" + std::to_string(id) +
                 R"(", "qorclass": "newobj", "text": "sweep.paramknob", "patching_rect": [)" +
                 std::to_string(20 + 70 * (id - 1)) +
                 R"(, 20, 60, 22], "saved_object_attributes": {"parameter_enable": 1},)"
                 R"( "saved_attribute_attributes": {"valueof": {"parameter_longname": ")" +
                 c.name + R"(", "parameter_shortname": ")" + std::string(c.name).substr(0, 3) + R"(", )" +
                 c.settings + "}}}}";
    }
    return R"({"patcher": {"rect": [10, 40, 400, 200], "boxes": [)" + boxes + R"(], "lines": []}})";
}

t_param_object *companion(object *box) {
    object *o = box ? jbox_get_object(box) : nullptr;
    object *p = nullptr;
    return o && object_obex_lookup(o, S("_parameter"), &p) == 0 ? reinterpret_cast<t_param_object *>(p) : nullptr;
}

// The parameters in the order of their boxes from left to right, as they
// are listed in kParams.
std::vector<t_param_object *> parameters_of(object *patcher) {
    std::vector<std::pair<double, t_param_object *>> placed;
    for (object *b = patcher ? jpatcher_get_firstobject(patcher) : nullptr; b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (t_param_object *p = companion(b)) {
            t_rect r{};
            jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b), &r);
            placed.emplace_back(r.x, p);
        }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<t_param_object *> out;
    for (const auto &[x, p] : placed) out.push_back(p);
    return out;
}

// Every attribute of every parameter of the patcher, by its place in the
// patcher, and the value its box holds.
snapshot read_parameters(object *patcher) {
    snapshot out;
    int i = 0;
    for (t_param_object *p : parameters_of(patcher)) {
        const std::string key = std::to_string(i++) + ".";
        each_own_value(&p->ob, [&](symbol *name, long ac, atom *av) {
            // The hub's own bookkeeping (its list's order, the last value a
            // host automated), which no edit sets.
            if (name == S("parameter_index") || name == S("parameter_automation_value")) return;
            out[key + name->name] = atoms_text(ac, av);
        });
        long ac = 0;
        atom *av = nullptr;
        if (p->owner && object_attr_getvalueof(p->owner, S("valueof"), &ac, &av) == 0) out[key + "valueof"] = atoms_text(ac, av);
        if (av) sysmem_freeptr(av);
    }
    return out;
}

std::string not_finite(object *patcher) {
    std::string out;
    int i = 0;
    for (t_param_object *p : parameters_of(patcher)) {
        each_own_value(&p->ob, [&](symbol *name, long ac, atom *av) {
            for (long k = 0; k < ac; ++k)
                if (atom_gettype(av + k) == ATOM_FLOAT && !std::isfinite(atom_getfloat(av + k)))
                    out += std::to_string(i) + "." + name->name + " ";
        });
        ++i;
    }
    return out;
}

// The message stem of each column after the tool column, by its name.
std::string stem_of(symbol *col) {
    const std::string n = col->name;
    return n == "tool" ? n : n.substr(std::string("parameter_").size());
}

bool whole_sweep() { return std::getenv("QOR_PARAM_SWEEP_FULL") != nullptr; }
// Without QOR_PARAM_SWEEP_FULL, the few edits that keep the sweep short.
std::vector<typed> few_number_edits() { return {{"nan", "Return"}, {"-1e309", "Tab"}, {"5", "Escape"}}; }
std::vector<typed> few_text_edits() { return {{"\"quoted\" {braced} a, b; c \\ d", "Return"}, {"Grüße ✓", "Tab"}}; }

// The layout file in the settings folder (under the user's data folder),
// found once a window has written it.
std::string layout_file() {
    namespace fs = std::filesystem;
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    const fs::path root = data && *data ? fs::path(data) : fs::path(home ? home : "/tmp") / ".local/share";
    std::error_code ec;
    fs::path found;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == "parameter_window.json" && it->path().parent_path().filename() == "Settings")
            found = it->path();
    return found.string();
}

bool numeric_column(symbol *col) {
    for (const char *n : {"parameter_order", "parameter_linknames", "parameter_steps", "parameter_speedlim",
                          "parameter_defer", "parameter_initial_enable", "parameter_initial", "parameter_tarvval",
                          "parameter_qorval"})
        if (col == S(n)) return true;
    return false;
}

class ParamWindowEdits : public typed_edit_suite {
protected:
    void SetUp() override {
        typed_edit_suite::SetUp();
        if (IsSkipped()) return;
        qor::test::value_knob_class("sweep.paramknob");
        folder_ = qor::test::scratch_folder("param_window_edit_sweep");
        char file[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, file), 0);
        if (const std::string f = layout_file(); !f.empty()) std::filesystem::remove(f);
        open_patcher();
    }
    void TearDown() override {
        close_window();
        if (patcher_) object_free(patcher_);
        patcher_ = nullptr;
        serve(100);
    }

    void open_patcher() {
        patcher_ = qor::test::show_patcher(patcher_text().c_str(), "paramsweep.qorpat", 0, 300);
        ASSERT_NE(patcher_, nullptr);
        loadbang_dequeue();
        object_method(patcher_, S("filename"), const_cast<char *>("paramsweep.qorpat"),
                      reinterpret_cast<void *>(intptr_t{path_}));
        view_ = jpatcher_get_firstview(patcher_);
        ASSERT_NE(view_, nullptr);
        ASSERT_EQ(parameters_of(patcher_).size(), std::size(kParams));
        active_ = nullptr;
    }

    t_param_hub *hub() {
        object *h = nullptr;
        return patcher_ && object_obex_lookup(patcher_, S("_parameter_hub"), &h) == 0
                   ? reinterpret_cast<t_param_hub *>(h)
                   : nullptr;
    }
    t_param_hub_window *window() {
        t_param_hub *h = hub();
        return h ? reinterpret_cast<t_param_hub_window *>(h->parameters_window) : nullptr;
    }
    t_param_hub_windata *table() { return window() ? window()->table : nullptr; }
    // The names of the shown columns, left to right in the header.
    std::vector<std::string> shown_columns() {
        std::vector<std::string> out;
        t_jdataview *dv = table() ? table()->dv : nullptr;
        for (t_atom_long i = 0, n = dv ? jdataview_getnumcolumns(dv) : 0; i < n; ++i)
            if (t_jcolumn *c = jdataview_getnthcolumn(dv, i); c && jcolumn_getvisible(c)) out.push_back(jcolumn_getname(c)->name);
        return out;
    }

    t_param_hub_window *open_window(bool place = true) {
        t_param_hub *h = hub();
        if (!h) return nullptr;
        object_method(h, S("show_window"));
        serve(200);
        t_param_hub_window *w = window();
        if (place && w && w->view) {
            if (object *wind = static_cast<object *>(object_method(w->view, S("getwind")))) {
                double rect[4] = {60, 300, 900, 300};
                object_attr_setdouble_array(wind, S("rect"), 4, rect);
                serve(100);
            }
        }
        active_ = nullptr;
        return w;
    }
    void close_window() {
        if (t_param_hub_window *w = window(); w && w->patcher) object_free(w->patcher);
        serve(50);
        active_ = nullptr;
    }

    // Makes the view's window the one keys go to. On a loaded machine the
    // window left a moment ago (a cell just ended by Return) can take the
    // focus back after the activation, and the keys then go there: the
    // focus is read back and the window activated again until it holds it.
    void activate(object *view) {
        if (view == active_) return;
        const std::string id = window_id(view);
        for (int attempt = 0; attempt < 5; ++attempt) {
            xdotool("windowactivate --sync " + id);
            serve(30);
            std::string focused = qor::test::command_output("xdotool getwindowfocus 2>/dev/null");
            while (!focused.empty() && std::isspace(static_cast<unsigned char>(focused.back()))) focused.pop_back();
            if (focused.empty() || focused == id) break;
            serve(100);
        }
        active_ = view;
    }

    // Only the tool column and the one named are shown, so that the named
    // one is the rightmost and its cells sit at one place.
    void show_only(symbol *col) {
        t_jdataview *dv = table()->dv;
        for (t_atom_long i = 0; i < jdataview_getnumcolumns(dv); ++i) {
            t_jcolumn *c = jdataview_getnthcolumn(dv, i);
            if (c && jcolumn_getname(c) != S("tool")) jcolumn_setvisible(c, jcolumn_getname(c) == col);
        }
        serve(60);
    }
    // The rows narrowed to the parameter's: its row is the first.
    bool only_row(t_param_object *p) {
        object_method(window(), S("performsearch"), p->longname ? p->longname : S(""));
        serve(60);
        return jdataview_getnumrows(table()->dv) == 1;
    }
    // Where the first row's cell of the rightmost column is on the screen
    // (the tool column is 21 wide).
    bool cell_on_screen(long *sx, long *sy, double x = 21 + 30) {
        t_param_hub_window *w = window();
        if (!w || !w->view) return false;
        const double y = 1 + jdataview_getcolumnheaderheight(table()->dv) + 9;
        return patcherview_canvas_to_screen(w->view, x, y, sx, sy) == 0;
    }
    std::string at(long sx, long sy) { return "mousemove " + std::to_string(sx) + " " + std::to_string(sy); }

    // What an edit changed is undone and redone with the keys, typed to the
    // patcher window: exactly what the parameters held before, then after.
    void undo_and_redo(const snapshot &before, const snapshot &after, const std::string &said) {
        if (std::getenv("QOR_SWEEP_VERBOSE"))
            std::printf("%s -> %s\n", said.c_str(), differences(before, after).substr(0, 300).c_str());
        EXPECT_EQ(not_finite(patcher_), "") << said;
        if (differences(before, after).empty()) return;
        undo_redo_keys([&] { return differences(before, read_parameters(patcher_)); },
                       [&] { return differences(after, read_parameters(patcher_)); }, said);
    }
    // Undo and then redo with the keys typed to the patcher window. Each
    // check says what is still wrong, or nothing: a key reaches the window
    // when the display server passes it on, so each state is waited for (up
    // to six seconds, nine under the sanitizers) before what is wrong is
    // reported.
    void undo_redo_keys(const std::function<std::string()> &undone, const std::function<std::string()> &redone,
                        const std::string &said) {
        const int tries = qor::test::under_sanitizer() ? 450 : 300;
        const auto reached = [&](const std::function<std::string()> &wrong) {
            std::string left = wrong();
            for (int i = 0; i < tries && !left.empty(); ++i) {
                serve(20);
                left = wrong();
            }
            return left;
        };
        activate(view_);
        xdotool("key ctrl+z");
        EXPECT_EQ(reached(undone), "") << said << ": undo";
        xdotool("key ctrl+shift+z");
        EXPECT_EQ(reached(redone), "") << said << ": redo";
    }

    // One edit of a text cell, typed with the keys, ended by Return, Tab or Escape.
    void type_into(t_param_object *p, symbol *col, const typed &t) {
        const std::string said = std::string(p->longname ? p->longname->name : "?").substr(0, 30) + " " + col->name +
                                 " typed \"" + t.text.substr(0, 40) + "\" " + t.end;
        if (!only_row(p)) return;
        const snapshot before = read_parameters(patcher_);
        long sx = 0, sy = 0;
        if (!cell_on_screen(&sx, &sy)) return;
        activate(window()->view);
        type_at(sx, sy, t, 80);
        const snapshot after = read_parameters(patcher_);
        if (std::string(t.end) == "Escape") {
            EXPECT_EQ(differences(before, after), "") << said << ": Escape keeps";
        }
        undo_and_redo(before, after, said);
    }

    // A check box or menu cell through its own popup: a click on the cell
    // toggles the box or opens the popup, where the keys move and choose (one
    // xdotool run: the popup holds the program until it closes).
    void through_popup(t_param_object *p, symbol *col, const std::string &keys) {
        const std::string said =
            std::string(p->longname ? p->longname->name : "?").substr(0, 30) + " " + col->name + keys;
        if (!only_row(p)) return;
        const snapshot before = read_parameters(patcher_);
        long sx = 0, sy = 0;
        if (!cell_on_screen(&sx, &sy, col == S("tool") ? 10 : 21 + 10)) return;
        activate(window()->view);
        {
            const popup_guard guard;
            xdotool(at(sx, sy) + " click 1" + keys);
        }
        // A new type brings its value into the new range a moment later.
        serve(300);
        // The tool column's actions set the value or reveal the box, outside
        // the edit history.
        if (col == S("tool")) return;
        undo_and_redo(before, read_parameters(patcher_), said);
    }

    // Saved and opened again: the same parameters.
    void save_and_reopen() {
        snapshot kept = read_parameters(patcher_);
        const std::string file = folder_ + "/paramsweep.qorpat";
        std::filesystem::remove(file);
        close_window();
        object_method(patcher_, S("write"));
        for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i) serve(50);
        serve(50);
        object_free(patcher_);
        patcher_ = nullptr;
        serve(50);
        patcher_ = jpatcher_load("paramsweep.qorpat", path_, 0, nullptr);
        ASSERT_NE(patcher_, nullptr) << "the saved file opens";
        loadbang_dequeue();
        serve(100);
        // A parameter with its initial value on opens with that value.
        snapshot opened = read_parameters(patcher_);
        for (size_t i = 0; i < std::size(kParams); ++i) {
            const std::string key = std::to_string(i) + ".";
            if (kept[key + "parameter_initial_enable"] != "1 ") continue;
            for (const char *v : {"valueof", "parameter_qorval", "parameter_tarvval"}) kept.erase(key + v), opened.erase(key + v);
        }
        EXPECT_EQ(differences(kept, opened), "") << "saved and opened";
    }

    object *patcher_ = nullptr;
    object *view_ = nullptr;
    std::string folder_;
    t_path path_ = 0;
    object *active_ = nullptr;
};

// The columns are swept in this many parts, each a test of its own.
constexpr int kSweepParts = 8;

class ParamWindowEditSweep : public ParamWindowEdits, public ::testing::WithParamInterface<int> {};

TEST_P(ParamWindowEditSweep, EveryCellTypedAtTheEdgesUndoneRedoneSavedAndOpened) {
    ASSERT_NE(open_window(), nullptr);
    t_jdataview *dv = table()->dv;
    std::vector<symbol *> columns;
    for (t_atom_long i = 0; i < jdataview_getnumcolumns(dv); ++i)
        if (t_jcolumn *c = jdataview_getnthcolumn(dv, i)) columns.push_back(jcolumn_getname(c));
    ASSERT_EQ(columns.size(), 23u);
    for (size_t ci = static_cast<size_t>(GetParam()); ci < columns.size(); ci += kSweepParts) {
        symbol *col = columns[ci];
        if (std::getenv("QOR_SWEEP_ONLY") && std::string(col->name) != std::getenv("QOR_SWEEP_ONLY")) continue;
        SCOPED_TRACE(col->name);
        show_only(col);
        const std::string rowcomponent = stem_of(col) + "_rowcomponent";
        const std::vector<t_param_object *> parameters = parameters_of(patcher_);
        for (size_t pi = 0; pi < parameters.size(); ++pi) {
            if (!qor::test::sweep_takes(pi)) continue;
            t_param_object *p = parameters[pi];
            long kind = 0, options = 0;
            symbol *label = nullptr;
            object_method(table(), S(rowcomponent.c_str()), col, p, &kind, &options, &label);
            // A cell that cannot be edited takes no click: one is tried.
            if (options & 0x1000) {
                if (kind == 2) type_into(p, col, {"7", "Return"});
                continue;
            }
            const bool number = numeric_column(col);
            if (kind == 2) {
                const auto edits = number ? (whole_sweep() ? number_edits() : few_number_edits())
                                          : (whole_sweep() ? text_edits() : few_text_edits());
                // Every edge on the first parameter; on the others of their
                // types, the first (the one that is no number, for numbers).
                const bool first = pi == 0;
                for (size_t i = 0; i < edits.size() && (first || whole_sweep() || i < 1); ++i) type_into(p, col, edits[i]);
                // The long texts and the many atoms, on the first parameter.
                if (!whole_sweep() && first) {
                    type_into(p, col, {long_text(10000), "Return"});
                    type_into(p, col, {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", "Return"});
                }
            } else if (kind == 1) {
                through_popup(p, col, "");
            } else if (kind == 5) {
                through_popup(p, col, " sleep 0.8 key Down Down Return");
                through_popup(p, col, " sleep 0.8 key Up Escape");
            }
        }
    }
    save_and_reopen();
}

INSTANTIATE_TEST_SUITE_P(Columns, ParamWindowEditSweep, ::testing::Range(0, kSweepParts));

// A search made while a cell's editor is open takes the edited row out of
// sight: what was typed goes to the parameter it was typed for or nowhere,
// never to the row that takes the place.
TEST_F(ParamWindowEdits, ASearchWhileACellIsEditedLeavesTheOtherRowsAlone) {
    ASSERT_NE(open_window(), nullptr);
    show_only(S("parameter_longname"));
    const std::vector<t_param_object *> params = parameters_of(patcher_);
    t_param_object *cutoff = params[0];
    ASSERT_TRUE(only_row(cutoff));
    long sx = 0, sy = 0;
    ASSERT_TRUE(cell_on_screen(&sx, &sy));
    activate(window()->view);
    xdotool(at(sx, sy) + " click --repeat 2 1");
    // The editor opens before a key is typed, on a loaded machine too.
    serve(400);
    xdotool("key ctrl+a BackSpace");
    type_text("Ren");
    serve(qor::test::under_sanitizer() ? 400 : 60);
    object_method(window(), S("performsearch"), S("Gain"));
    serve(80);
    type_text("amed");
    serve(qor::test::under_sanitizer() ? 400 : 60);
    xdotool("key Return");
    serve(100);
    object_method(window(), S("performsearch"), S(""));
    serve(80);
    std::vector<std::string> names;
    for (t_param_object *p : parameters_of(patcher_)) names.push_back(p->longname ? p->longname->name : "");
    EXPECT_EQ(names[1], "Gain");
    EXPECT_TRUE(names[0] == "Cutoff" || names[0] == "Renamed") << names[0];
    EXPECT_EQ(jdataview_getnumrows(table()->dv), static_cast<t_atom_long>(std::size(kParams)));
}

// The window's rows as their parameters' long names, sorted, a placeholder
// (a parameter whose box is gone) marked with "*".
std::vector<std::string> row_names(t_param_hub_windata *t) {
    std::vector<std::string> out;
    t_jdataview *dv = t ? t->dv : nullptr;
    t_jdv_section *s = dv ? jdataview_getnthsection(dv, 0) : nullptr;
    t_atom_long n = 0;
    void **all = s ? jdataview_section_getallrows(dv, s, &n) : nullptr;
    for (t_atom_long i = 0; i < n; ++i) {
        auto *p = static_cast<t_param_object *>(all[i]);
        out.push_back(std::string(p->longname ? p->longname->name : "") + (p->bogus ? "*" : ""));
    }
    if (all) sysmem_freeptr(all);
    std::sort(out.begin(), out.end());
    return out;
}

// A parameter box deleted with the Delete key and brought back with Undo is
// a parameter of the hub again, with its settings; a parameter box typed in
// is one too. Each shows in the Parameters window as a live row.
TEST_F(ParamWindowEdits, ABoxDeletedAndUndoneAndABoxTypedInAreParametersOfTheHub) {
    ASSERT_NE(open_window(), nullptr);
    const auto rows_become = [&](const std::vector<std::string> &want) {
        for (int i = 0; i < 150 && row_names(table()) != want; ++i) serve(20);
        return row_names(table());
    };
    object_attr_setlong(patcher_, S("locked"), 0);
    object *gain = nullptr;
    for (object *b = jpatcher_get_firstobject(patcher_); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (t_param_object *p = companion(b); p && p->longname == S("Gain")) gain = b;
    ASSERT_NE(gain, nullptr);
    atom a;
    atom_setobj(&a, gain);
    object_attr_setvalueof(view_, S("selectedboxes"), 1, &a);
    activate(view_);
    xdotool("key Delete");
    const std::vector<std::string> deleted{"Blobby", "Count", "Cutoff", "Gain*", "Shape"};
    EXPECT_EQ(rows_become(deleted), deleted);
    xdotool("key ctrl+z");
    const std::vector<std::string> all{"Blobby", "Count", "Cutoff", "Gain", "Shape"};
    EXPECT_EQ(rows_become(all), all) << "the undone deletion is a parameter again";
    t_param_object *back = nullptr;
    for (t_param_object *p : parameters_of(patcher_))
        if (p->longname == S("Gain")) back = p;
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(param_object_initialized(back));
    EXPECT_EQ(object_attr_getsym(back, S("parameter_units")), S("dBx"));
    EXPECT_EQ(object_attr_getlong(back, S("parameter_unitstyle")), 9);

    // A new box typed at an empty place of the canvas.
    long sx = 0, sy = 0, ex = 0, ey = 0;
    ASSERT_EQ(patcherview_canvas_to_screen(view_, 40, 120, &sx, &sy), 0);
    ASSERT_EQ(patcherview_canvas_to_screen(view_, 300, 160, &ex, &ey), 0);
    xdotool(at(sx, sy) + " click 1");
    serve(50);
    xdotool("key n");
    serve(100);
    xdotool("type --delay 20 \"param Typed\"");
    serve(50);
    xdotool(at(ex, ey) + " click 1");
    std::vector<std::string> typed = all;
    typed.push_back("Typed");
    std::sort(typed.begin(), typed.end());
    EXPECT_EQ(rows_become(typed), typed) << "the typed box is a parameter";
}

// The layout file as the window writes it, read back as a dictionary.
t_dictionary *read_layout() {
    const std::string file = layout_file();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return file.empty() ? nullptr : dictionary_fromjson(text.str().c_str());
}

// The width of a column in the layout file, -1 when it is not listed, and
// the sort column's name.
long saved_width(t_dictionary *d, const char *name, std::string *sortcolumn = nullptr) {
    object *state = nullptr;
    if (!d || dictionary_getdictionary(d, S("state"), &state) != 0 || !state) return -1;
    auto *st = reinterpret_cast<t_dictionary *>(state);
    if (sortcolumn) {
        symbol *s = nullptr;
        *sortcolumn = dictionary_getsym(st, S("sortcolumn"), &s) == 0 && s ? s->name : "";
    }
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(st, S("columns"), &ac, &av) != 0) return -1;
    for (long i = 0; i < ac; ++i) {
        auto *c = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        symbol *n = nullptr;
        t_atom_long width = -1;
        if (c && dictionary_getsym(c, S("name"), &n) == 0 && n == S(name) && dictionary_getlong(c, S("width"), &width) == 0)
            return static_cast<long>(width);
    }
    return -1;
}

// A click on a column's caption sorts by it and a drag of its right edge
// widens it; closing the window keeps both in the layout file, and the next
// window opens with them.
TEST_F(ParamWindowEdits, SortedAndResizedColumnsAreKeptInTheLayoutFile) {
    ASSERT_NE(open_window(), nullptr);
    t_jdataview *dv = table()->dv;
    const double header = jdataview_getcolumnheaderheight(dv);
    long sx = 0, sy = 0;
    // The Name column follows the tool (21) and order (30) columns, 100 wide.
    ASSERT_EQ(patcherview_canvas_to_screen(window()->view, 21 + 30 + 40, 1 + header / 2, &sx, &sy), 0);
    activate(window()->view);
    xdotool(at(sx, sy) + " click 1");
    serve(100);
    EXPECT_EQ(jdataview_id2colname(dv, jdataview_getsortcolumn(dv)), S("parameter_longname"));
    long ex = 0, ey = 0;
    ASSERT_EQ(patcherview_canvas_to_screen(window()->view, 21 + 30 + 100 - 1, 1 + header / 2, &ex, &ey), 0);
    xdotool(at(ex, ey) + " mousedown 1 sleep 0.1 " + at(ex + 40, ey) + " sleep 0.1 mouseup 1");
    serve(100);
    const std::vector<std::string> columns = shown_columns();
    close_window();
    t_dictionary *d = read_layout();
    ASSERT_NE(d, nullptr) << "the layout file is written: " << layout_file();
    std::string sorted;
    const long width = saved_width(d, "parameter_longname", &sorted);
    EXPECT_GT(width, 120) << "the Name column widened";
    EXPECT_EQ(sorted, "parameter_longname");
    EXPECT_EQ(saved_width(d, "parameter_scriptname"), -1) << "a hidden column is left out";
    object_free(d);
    ASSERT_NE(open_window(), nullptr);
    dv = table()->dv;
    EXPECT_EQ(jdataview_id2colname(dv, jdataview_getsortcolumn(dv)), S("parameter_longname"));
    EXPECT_EQ(shown_columns(), columns) << "the columns come back in their order";
    close_window();
    d = read_layout();
    // The columns that size themselves share out the window's width again
    // when it opens, a pixel or two either way.
    EXPECT_NEAR(saved_width(d, "parameter_longname"), width, 3) << "the width came back";
    if (d) object_free(d);
}

// A layout file that cannot be read, or whose columns name none the window
// has, is refused with a word on the console; the window opens with its own
// columns, none lost.
TEST_F(ParamWindowEdits, AMalformedLayoutFileIsRefusedAndLosesNoColumn) {
    ASSERT_NE(open_window(), nullptr);
    close_window();
    const std::string file = layout_file();
    ASSERT_FALSE(file.empty());
    for (const char *text : {"{\"rect\": [1, 2, ", "{\"state\": {\"columns\": [1, \"two\", [3]]}}",
                             "{\"state\": {\"columns\": [{\"name\": \"nosuch\", \"width\": 50}]}}",
                             "{\"state\": {\"columns\": \"all\"}}"}) {
        SCOPED_TRACE(text);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::string posted;
        posted = qor::test::posts_of([&] { ASSERT_NE(open_window(), nullptr); });
        EXPECT_NE(posted.find("parameter_window.json"), std::string::npos) << posted;
        t_jdataview *dv = table()->dv;
        for (const char *col : {"parameter_longname", "parameter_shortname", "parameter_type", "parameter_qorval"})
            EXPECT_EQ(jdataview_colname_getvisible(dv, S(col)), 1) << col;
        close_window();
    }
}

// The Mappings window of the patcher, on its own window, beside it.
class MappingsWindowEdits : public ParamWindowEdits {
protected:
    template <typename F>
    static F bound(const char *name) {
        return reinterpret_cast<F>(S(name)->binding);
    }
    void TearDown() override {
        if (window_) {
            object *w = &window_->ob;
            window_ = nullptr;
            object_free(w);
        }
        ParamWindowEdits::TearDown();
    }

    // A mapping made as the engine's learning makes one: an undoable step.
    void create(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(jpatchercontroller_mapping_create(jpatcher_get_controller(patcher_), d, 1), 0) << json;
        object_free(d);
        serve(30);
    }
    // The patcher's mappings as its document holds them.
    std::string mappings() {
        auto append = bound<long (*)(object *, t_dictionary *)>("parameter_map_appendtodictionary");
        t_dictionary *d = dictionary_new();
        if (append) append(patcher_, d);
        std::string out;
        t_jsonwriter *w = jsonwriter_new();
        t_handle text = nullptr;
        if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) out = *text;
        object_free(reinterpret_cast<object *>(w));
        object_free(d);
        return out;
    }
    bool open_mappings() {
        auto show = bound<object *(*)(object *)>("parameter_map_showmappings");
        object *w = show ? show(patcher_) : nullptr;
        if (!w || object_classname(w) != S("parameter_map_window")) return false;
        window_ = reinterpret_cast<t_mapwindow *>(w);
        if (!window_->patcher || !window_->table) return false;
        object_method(window_->patcher, S("vis"));
        serve(200);
        object *view = jpatcher_get_firstview(window_->patcher);
        if (!view) return false;
        if (object *wind = static_cast<object *>(object_method(view, S("getwind")))) {
            double rect[4] = {420, 40, 720, 300};
            object_attr_setdouble_array(wind, S("rect"), 4, rect);
        }
        serve(100);
        active_ = nullptr;
        return true;
    }
    object *map_view() { return window_ && window_->patcher ? jpatcher_get_firstview(window_->patcher) : nullptr; }
    std::vector<void *> rows() {
        std::vector<void *> out;
        t_jdataview *dv = window_->table->dv;
        t_jdv_section *s = jdataview_getnthsection(dv, 0);
        t_atom_long n = 0;
        void **all = s ? jdataview_section_getallrows(dv, s, &n) : nullptr;
        out.assign(all, all + n);
        if (all) sysmem_freeptr(all);
        return out;
    }
    // Where a row's cell of a column is on the screen: the columns in their
    // order at their widths, "type" hidden.
    bool cell_on_screen(long row, symbol *col, long *sx, long *sy) {
        static const std::pair<const char *, int> widths[] = {
            {"active", 30}, {"source", 60},   {"parameter", 60}, {"min", 50},      {"max", 50},
            {"exponent", 50}, {"steps", 40}, {"relative", 70}, {"trigger", 70}, {"pickup", 70}};
        double x = 0;
        for (const auto &[name, width] : widths) {
            if (col == S(name)) break;
            x += width;
        }
        const double y = 30 + jdataview_getcolumnheaderheight(window_->table->dv) + 18 * row + 9;
        return patcherview_canvas_to_screen(map_view(), x + 12, y, sx, sy) == 0;
    }
    // What an edit changed is undone and redone with the keys in the patcher
    // window: the mappings as they were, then as the edit left them.
    void undo_and_redo(const std::string &before, const std::string &after, const std::string &said) {
        if (std::getenv("QOR_SWEEP_VERBOSE")) std::printf("%s -> %s\n", said.c_str(), after.substr(0, 300).c_str());
        EXPECT_EQ(after.find("inf"), std::string::npos) << said << ": " << after;
        EXPECT_EQ(after.find("nan"), std::string::npos) << said << ": " << after;
        if (before == after) return;
        const auto as = [&](const std::string &wanted) {
            return [&, wanted] {
                const std::string now = mappings();
                return now == wanted ? std::string() : now + "\n  wanted: " + wanted;
            };
        };
        undo_redo_keys(as(before), as(after), said);
    }
    void type_into(long row, symbol *col, const typed &t) {
        const std::string said = "row " + std::to_string(row) + " " + col->name + " typed \"" + t.text.substr(0, 40) +
                                 "\" " + t.end;
        const std::string before = mappings();
        long sx = 0, sy = 0;
        if (!cell_on_screen(row, col, &sx, &sy)) return;
        activate(map_view());
        type_at(sx, sy, t, 120);
        const std::string after = mappings();
        if (std::string(t.end) == "Escape") {
            EXPECT_EQ(after, before) << said << ": Escape keeps";
        }
        undo_and_redo(before, after, said);
    }
    void through_popup(long row, symbol *col, const std::string &keys) {
        const std::string said = "row " + std::to_string(row) + " " + col->name + keys;
        const std::string before = mappings();
        long sx = 0, sy = 0;
        if (!cell_on_screen(row, col, &sx, &sy)) return;
        activate(map_view());
        {
            const popup_guard guard;
            xdotool(at(sx, sy) + " click 1" + keys);
        }
        serve(120);
        undo_and_redo(before, mappings(), said);
    }

    // The on switch: a click turns the mapping off, which is no undo step
    // of its own, and a second click back on.
    void toggle_active(long row) {
        const std::string said = "row " + std::to_string(row) + " active";
        object *controller = jpatcher_get_controller(patcher_);
        const std::string before = mappings();
        const t_atom_long serial = jpatchercontroller_topserialnumber(controller);
        long sx = 0, sy = 0;
        if (!cell_on_screen(row, S("active"), &sx, &sy)) return;
        activate(map_view());
        for (int click = 0; click < 2; ++click) {
            {
                const popup_guard guard;
                xdotool(at(sx, sy) + " click 1");
            }
            // The click is waited for, as the keys are.
            const auto switched = [&] { return (mappings() != before) == (click == 0); };
            for (int i = 0; i < (qor::test::under_sanitizer() ? 450 : 300) && !switched(); ++i) serve(20);
            if (click == 0) {
                EXPECT_NE(mappings(), before) << said << ": switched";
            }
        }
        EXPECT_EQ(mappings(), before) << said << ": switched back";
        EXPECT_EQ(jpatchercontroller_topserialnumber(controller), serial) << said << ": no undo step";
    }

    t_mapwindow *window_ = nullptr;
};

TEST_F(MappingsWindowEdits, MidiAndKeyMappingsAddedEditedDeletedUndoneRedoneSavedAndOpened) {
    const std::string none = mappings();
    create(R"({"srctype": "midi", "srcname": "7.ctrl.0.chan.midi", "dstname": "Cutoff", "min": 0.0, "max": 1.0,)"
           R"( "flags": 2})");
    create(R"({"srctype": "midi", "srcname": "8.ctrl.0.chan.midi", "dstname": "Count", "min": 0.0, "max": 10.0,)"
           R"( "flags": 1})");
    create(R"({"srctype": "key", "srcname": "97.char.key", "dstname": "Shape", "min": 0.0, "max": 1.0})");
    const std::string made = mappings();
    ASSERT_NE(made, none);
    for (const char *kind : {"midi", "key"}) EXPECT_NE(made.find(kind), std::string::npos) << made;
    // Adding is undone and redone too.
    undo_redo_keys([&] { return mappings() != made ? std::string() : "the last mapping made is still there"; },
                   [&] { return mappings() == made ? std::string() : "the mapping is not made again: " + mappings(); },
                   "making a mapping");

    ASSERT_TRUE(open_mappings());
    ASSERT_EQ(rows().size(), 2u) << "the MIDI mappings";
    const auto numbers = whole_sweep() ? number_edits() : few_number_edits();
    const auto texts = whole_sweep() ? text_edits() : few_text_edits();
    for (long row = 0; row < 2; ++row) {
        // Every edit on the first row; on the second the first of each kind.
        const bool all = row == 0 || whole_sweep();
        for (const char *col : {"min", "max", "exponent", "steps"})
            for (size_t i = 0; i < numbers.size() && (all || i < 1); ++i) type_into(row, S(col), numbers[i]);
        for (const char *col : {"source", "parameter"}) {
            for (size_t i = 0; i < texts.size() && (all || i < 1); ++i) type_into(row, S(col), texts[i]);
            type_into(row, S(col), {"", "Return"});
        }
        type_into(row, S("parameter"), {"Gain", "Return"});
        if (all) type_into(row, S("source"), {long_text(10000), "Return"});
        toggle_active(row);
        for (const char *col : {"relative", "trigger", "pickup"}) {
            through_popup(row, S(col), " sleep 0.8 key Down Down Return");
            if (all) through_popup(row, S(col), " sleep 0.8 key Up Escape");
        }
    }
    // The first row deleted, as its command does, with the row selected by
    // the pointer.
    {
        const std::string before = mappings();
        long sx = 0, sy = 0;
        ASSERT_TRUE(cell_on_screen(0, S("max"), &sx, &sy));
        activate(map_view());
        xdotool(at(sx, sy) + " click 1");
        serve(100);
        ASSERT_EQ(jdataview_selectedrowcount(window_->table->dv), 1);
        atom rv;
        object_method_typed(window_, S("removemap"), 0, nullptr, &rv);
        serve(100);
        const std::string after = mappings();
        EXPECT_NE(after, before) << "a mapping is deleted";
        undo_and_redo(before, after, "removemap");
    }
    // Saved and opened again: the same mappings.
    const std::string kept = mappings();
    object *w = &window_->ob;
    window_ = nullptr;
    object_free(w);
    save_and_reopen();
    EXPECT_EQ(mappings(), kept) << "saved and opened";
}

}  // namespace

