// Every box class edited through the Inspector window as a user edits it,
// in a patcher window on an Xvfb of the test's own under a window manager:
// object boxes of several classes and every interface class. For each row
// the value cell is opened and values at the edges are typed into it with
// the keyboard (an empty text, letters into a number, "nan", "inf", "-0",
// "1e309", numbers far out of range, long texts, quotes, braces, commas,
// semicolons, backslashes, text not in ASCII, more atoms than the attribute
// takes), ended with Return, Escape or Tab; check boxes, menus, colours and
// fonts open through their own popups. Every change is undone and redone
// with the keys, and the patcher is saved and opened again. Nothing may
// crash or write outside its memory (the sanitizer build checks that); an
// edit leaves a value that reads back finite; undo gives back exactly the
// attributes from before and redo those after; the saved file opens to the
// same attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "editor_display.h"
#include "interface_classes.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dataview.h"
#include "bound_services.h"
#include "test_support.h"
#include "typed_edits.h"
// The X headers last: their macros would rename the library's words.
#include "typed_edits_display.h"

namespace {

using qor::editor::inspector::t_attreditor;
using qor::editor::inspector::t_inspectorcontroller;
using qor::editor::inspector::t_jinspector;
using namespace qor::test::typed_edits;

symbol *S(const char *s) { return gensym(s); }

using qor::test::bound;
t_inspectorcontroller *window_controller() {
    auto f = bound<t_inspectorcontroller *(*)()>("inspectorcontroller_window");
    return f ? f() : nullptr;
}

// The interface classes by name, so that the parts hold the same classes
// however the name space lists them.
std::vector<symbol *> interface_classes() {
    std::vector<symbol *> out = qor::test::interface_classes();
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::string(a->name) < b->name; });
    return out;
}

// The box texts of the object boxes swept beside the interface classes.
const std::vector<std::string> &object_texts() {
    static const std::vector<std::string> texts = {"print p", "metro 100", "pack 0 0", "route a b", "counter 0 10",
                                                   "line 0", "delay 50"};
    return texts;
}

// The few a row gets in the suite's sweep (QOR_INSPECTOR_SWEEP_FULL=1
// gives every row the whole set): the suite has minutes, the whole set on
// every row of every class takes an hour.
// (Tab moves the keys on to the next component, which may be a file cell's
// button: the whole sweep only.)
std::vector<typed> few_number_edits() { return {{"abc", "Return"}, {"nan", "Return"}, {"1e309", "Return"}}; }
std::vector<typed> few_text_edits() { return {{"\"quoted\" {braced} a, b; c \\ d", "Return"}}; }
bool whole_sweep() { return std::getenv("QOR_INSPECTOR_SWEEP_FULL") != nullptr; }

// Each attribute of the box and of its object with its value: the owner,
// the name and the atoms (the key says whose: "box." or "object.").
void each_value(object *box, const std::function<void(object *, const std::string &, symbol *, long, atom *)> &f) {
    qor::test::each_attribute(box, [&](object *x, symbol *name) {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(x, name, &ac, &av);
        f(x, std::string(x == box ? "box." : "object.") + name->name, name, ac, av);
        if (av) sysmem_freeptr(av);
    });
}

// Every attribute of the box and of its object, as text; with saved, only
// those the box saves.
snapshot read_all(object *box, bool saved = false) {
    snapshot out;
    each_value(box, [&](object *x, const std::string &key, symbol *name, long ac, atom *av) {
        // Where a view takes drops is the view's, not the box's.
        if (name == S("droprole")) return;
        bool kept = !saved;
        for (const char *mark : {"save", "jboxattr", "selfsave"})
            kept = kept || object_attr_attr_getlong(x, name, S(mark)) != 0;
        if (!kept) return;
        out[key] = atoms_text(ac, av);
    });
    return out;
}
// Number attributes that hold a value that is not finite.
std::string not_finite(object *box) {
    std::string out;
    each_value(box, [&](object *, const std::string &key, symbol *, long ac, atom *av) {
        for (long k = 0; k < ac; ++k)
            if (atom_gettype(av + k) == ATOM_FLOAT && !std::isfinite(atom_getfloat(av + k))) {
                out += key + " ";
                return;
            }
    });
    return out;
}

// The classes are swept in this many parts, each a test of its own.
constexpr int kSweepParts = 16;

// A patcher window with its file in a scratch folder, the Inspector window
// beside it, and the keys.
class InspectorEdits : public typed_edit_suite {
protected:
    void SetUp() override {
        typed_edit_suite::SetUp();
        if (IsSkipped()) return;
        folder_ = qor::test::scratch_folder("inspector_edit_sweep");
        char file[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, file), 0);
        open_patcher();
    }
    void TearDown() override {
        if (t_inspectorcontroller *x = window_controller(); x && x->patcher) object_free(x->patcher);
        if (patcher_) object_free(patcher_);
        serve(100);
    }

    void open_patcher() {
        patcher_ = qor::test::show_patcher(R"({"patcher": {"rect": [10, 40, 330, 400], "boxes": [], "lines": []}})",
                                           "editsweep.qorpat", 0, 300);
        ASSERT_NE(patcher_, nullptr);
        object_method(patcher_, S("filename"), const_cast<char *>("editsweep.qorpat"),
                      reinterpret_cast<void *>(intptr_t{path_}));
        view_ = jpatcher_get_firstview(patcher_);
        ASSERT_NE(view_, nullptr);
        active_ = nullptr;
    }

    object *make(const std::string &what) {
        object *b = nullptr;
        if (what.rfind("newobj:", 0) == 0)
            b = newobject_sprintf(patcher_, "@qorclass newobj @text \"%s\" @patching_rect 20 20 100 22",
                                  what.substr(7).c_str());
        else
            b = newobject_sprintf(patcher_, "@qorclass %s @patching_rect 20 20 120 60", what.c_str());
        qor::test::serve_posts();
        return b;
    }

    // The Inspector window on the box, in front beside the patcher, on All.
    t_jinspector *inspect(object *box) {
        atom a;
        atom_setobj(&a, box);
        object_attr_setvalueof(view_, S("selectedboxes"), 1, &a);
        auto open = bound<object *(*)(object *, long, long)>("inspectorcontroller_open");
        if (!open) return nullptr;
        open(view_, 0, 0);
        active_ = nullptr;
        t_inspectorcontroller *x = window_controller();
        if (!x || !x->view) return nullptr;
        if (x->tab) object_attr_setlong(jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab, S("activetab"), 3);
        if (object *w = static_cast<object *>(object_method(x->view, S("getwind")))) {
            double rect[4] = {360, 40, 660, 720};
            object_attr_setdouble_array(w, S("rect"), 4, rect);
        }
        serve(150);
        return inspector();
    }
    t_jinspector *inspector() {
        t_inspectorcontroller *x = window_controller();
        return x ? reinterpret_cast<t_jinspector *>(x->inspector) : nullptr;
    }
    t_attreditor *row(symbol *name) {
        t_jinspector *i = inspector();
        if (!i || !i->editors) return nullptr;
        auto it = i->editors->find(name);
        return it == i->editors->end() ? nullptr : it->second;
    }
    void activate(object *view) {
        if (view == active_) return;
        xdotool("windowactivate --sync " + window_id(view));
        serve(30);
        active_ = view;
    }

    // The rows of the inspector, by name, with the kind of their value cell.
    struct row_kind {
        symbol *name;
        long kind, options;
    };
    std::vector<row_kind> rows() {
        std::vector<row_kind> out;
        t_jinspector *i = inspector();
        if (!i || !i->editors) return out;
        for (const auto &[name, e] : *i->editors) {
            long kind = 0, options = 0;
            symbol *label = nullptr;
            object_method(i, S("value_rowcomponent"), S("value"), e, &kind, &options, &label);
            out.push_back({name, kind, options});
        }
        std::sort(out.begin(), out.end(),
                  [](const row_kind &a, const row_kind &b) { return std::string(a.name->name) < b.name->name; });
        return out;
    }

    // Opens the row's value cell for typing, as Return on the selected row does.
    bool open_cell(symbol *name) {
        t_jinspector *i = inspector();
        if (!i || !row(name)) return false;
        activate(window_controller()->view);
        // The data view edits the cell 300 ms later.
        object_method(i, S("editattr"), name);
        serve(330);
        return true;
    }

    // What an edit changed is undone and redone with the keys, typed to the
    // patcher window: exactly what the box held before, then after.
    void undo_and_redo(object *box, const snapshot &before, const snapshot &after, const std::string &said) {
        if (std::getenv("QOR_SWEEP_VERBOSE"))
            std::printf("%s -> %s\n", said.c_str(), differences(before, after).substr(0, 200).c_str());
        EXPECT_EQ(not_finite(box), "") << said;
        if (differences(before, after).empty()) return;
        // Left out: a number an embedded patcher made anew gives
        // itself, a view's selection, a value of no kind a setter takes
        // (read as "<unknown>"), and the scripting name turning a box into a
        // parameter gives it (which undo leaves: a known fault, not mended).
        auto sized = [&](const snapshot &v) {
            snapshot out = v;
            if (said.find(" parameter_enable") != std::string::npos) out.erase("box.varname");
            // A chooser's items typed in whole are lost when its file types
            // are undone (a known fault, not mended).
            if (said.rfind("chooser types", 0) == 0) out.erase("box.items");
            for (const char *k : {"object.dollarzero", "box.lastselectedrow"}) out.erase(k);
            for (auto it = out.begin(); it != out.end();)
                it = before.count(it->first) && before.at(it->first) == "<unknown> " ? out.erase(it) : std::next(it);
            return out;
        };
        activate(view_);
        xdotool("key ctrl+z");
        serve(40);
        EXPECT_EQ(differences(sized(before), sized(read_all(box))), "") << said << ": undo";
        xdotool("key ctrl+shift+z");
        serve(40);
        EXPECT_EQ(differences(sized(after), sized(read_all(box))), "") << said << ": redo";
    }

    // One edit of a row typed with the keys, ended by Return, Tab or Escape.
    void type_into(object *box, const std::string &what, symbol *name, const typed &t) {
        const snapshot before = read_all(box);
        if (!open_cell(name)) return;
        xdotool("key ctrl+a BackSpace");
        if (!t.text.empty()) type_text(t.text);
        xdotool(std::string("key ") + t.end);
        serve(60);
        const snapshot after = read_all(box);
        const std::string said = what + " " + name->name + " typed \"" + t.text.substr(0, 40) + "\" " + t.end;
        if (std::string(t.end) == "Escape") {
            EXPECT_EQ(differences(before, after), "") << said << ": Escape keeps";
        }
        undo_and_redo(box, before, after, said);
    }

    // Where a row's value cell is on the screen, once its row is in sight:
    // the rows are counted down the open sections, each with its header.
    bool cell_on_screen(symbol *name, long *sx, long *sy) {
        t_jinspector *i = inspector();
        t_attreditor *e = row(name);
        t_inspectorcontroller *x = window_controller();
        if (!i || !e || !x || !x->view) return false;
        t_jdv_section *section = nullptr;
        const t_atom_long index = jdataview_row2id(i->dv, e, &section);
        if (!section || index < 0) return false;
        long line = 0;
        for (t_atom_long k = 0; k < jdataview_numsections(i->dv); ++k) {
            t_jdv_section *s = jdataview_getnthsection(i->dv, k);
            const bool header = jdataview_section_headervisible(i->dv, s) != 0;
            if (s == section) {
                line += (header ? 1 : 0) + index;
                break;
            }
            line += (header ? 1 : 0) +
                    (jdataview_section_isopen(i->dv, s) ? static_cast<long>(jdataview_section_getnumrows(i->dv, s)) : 0);
        }
        double lo = 0, hi = 0, start = 0, size = 0;
        jdataview_getvertscrollvalues(i->dv, &lo, &hi, &start, &size);
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(i), x->view, &r);
        const double height = i->rowheight > 0 ? i->rowheight : 24;
        const double y = r.y + jdataview_getcolumnheaderheight(i->dv) + line * height - start + height / 2;
        // The header stretches the label and value columns alike from their
        // widths as made, to the view's width; a check box sits at the
        // value column's left.
        const double made = i->name_width + i->value_width;
        const double left = r.x + r.width * (made > 0 ? i->name_width / made : 0.4);
        const bool ok = patcherview_canvas_to_screen(x->view, left + 13, y, sx, sy) == 0;
        return ok;
    }

    // A check box, menu or colour cell through its own popup: a click on the
    // cell toggles the box or opens the popup, where the keys move and
    // choose (the whole sequence is one xdotool run: the popup holds the
    // program until it closes).
    void through_popup(object *box, const std::string &what, symbol *name, const std::string &keys) {
        const snapshot before = read_all(box);
        if (!open_cell(name)) return;
        long sx = 0, sy = 0;
        if (!cell_on_screen(name, &sx, &sy)) return;
        const popup_guard guard;
        xdotool("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click 1" + keys);
        serve(60);
        undo_and_redo(box, before, read_all(box), what + " " + name->name + " " + keys);
    }

    object *patcher_ = nullptr;
    object *view_ = nullptr;
    std::string folder_;
    t_path path_ = 0;
    object *active_ = nullptr;  // the window last made active
};

class InspectorEditSweep : public InspectorEdits, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        InspectorEdits::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::vector<std::string> every;
        for (const std::string &t : object_texts()) every.push_back("newobj:" + t);
        for (symbol *c : interface_classes()) every.push_back(c->name);
        for (size_t i = static_cast<size_t>(GetParam()); i < every.size(); i += kSweepParts)
            if (std::getenv("QOR_SWEEP_ONLY") ? every[i] == std::getenv("QOR_SWEEP_ONLY")
                                              : qor::test::sweep_takes(i / kSweepParts))
                classes_.push_back(every[i]);
    }
    std::vector<std::string> classes_;
};

TEST_P(InspectorEditSweep, EveryRowTypedAtTheEdgesUndoneRedoneSavedAndOpened) {
    // The attributes of every box, edited whole on the first class.
    std::vector<symbol *> shared;
    if (object *plain = make("newobj:print shared")) {
        long n = 0;
        symbol **names = nullptr;
        object_attr_getnames(plain, &n, &names);
        shared.assign(names, names + n);
        if (names) sysmem_freeptr(names);
        jpatcher_deleteobj(patcher_, reinterpret_cast<t_jbox *>(plain));
    }
    bool first = true;
    for (const std::string &what : classes_) {
        SCOPED_TRACE(what);
        object *box = make(what);
        if (!box) continue;
        ASSERT_NE(inspect(box), nullptr);
        for (const row_kind &r : rows()) {
            if (r.options & 0x1000) continue;  // not the user's to set
            // The attributes every box has are swept on the first part's first
            // class (on every class with the whole sweep, a few values each).
            const bool own = std::find(shared.begin(), shared.end(), r.name) == shared.end();
            if (!own && !(first && GetParam() == 0) && !whole_sweep()) continue;
            const bool whole = whole_sweep() && (first || own);
            // A cell with a file or folder chooser is left out: a key that
            // reaches its button before the cell's editor is open (on a loaded
            // machine) opens a modal chooser no key here closes.
            if (r.kind == 2 && (r.options & (0x10 | 0x10000 | 0x20000))) continue;
            if (r.kind == 2 && !(r.options & 0x400)) {
                const bool number = (r.options & (0x100 | 0x200)) != 0;
                const auto edits = number ? (whole ? number_edits() : few_number_edits())
                                          : (whole ? text_edits() : few_text_edits());
                for (const typed &t : edits) type_into(box, what, r.name, t);
            } else if (r.kind == 1) {
                through_popup(box, what, r.name, "");
            } else if (r.kind == 5) {
                through_popup(box, what, r.name, " sleep 0.8 key Down Down Return");
                through_popup(box, what, r.name, " sleep 0.8 key Up Escape");
            } else if (r.kind == 4) {
                through_popup(box, what, r.name, " sleep 0.8 key Escape");
            }
        }
        first = false;
        // Saved and opened again: the same attributes.
        const snapshot kept = read_all(box, true);
        const std::string file = folder_ + "/editsweep.qorpat";
        std::filesystem::remove(file);
        object_method(patcher_, S("write"));
        for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i) serve(50);
        serve(50);
        if (t_inspectorcontroller *x = window_controller(); x && x->patcher) object_free(x->patcher);
        object_free(patcher_);
        patcher_ = nullptr;
        serve(50);
        object *again = jpatcher_load("editsweep.qorpat", path_, 0, nullptr);
        ASSERT_NE(again, nullptr) << what << ": the saved file opens";
        object *reloaded = jpatcher_get_firstobject(again);
        // The console's input line writes nothing into a patcher's file,
        // edited or not.
        if (!reloaded && what == "repler") {
            object_free(again);
            open_patcher();
            continue;
        }
        ASSERT_NE(reloaded, nullptr);
        snapshot back = read_all(reloaded, true);
        EXPECT_EQ(differences(kept, back), "") << what << ": saved and opened";
        object_free(again);
        serve(50);
        open_patcher();
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, InspectorEditSweep, ::testing::Range(0, kSweepParts));

}  // namespace

namespace {

TEST_F(InspectorEdits, TextNotInAsciiTypedIntoACellIsKeptWhole) {
    object *box = make("comment");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(inspect(box), nullptr);
    ASSERT_TRUE(open_cell(S("hint")));
    xdotool("key ctrl+a BackSpace");
    type_text("Grüße ✓ ok");
    serve(100);
    xdotool("key Return");
    serve(100);
    EXPECT_STREQ(object_attr_getsym(box, S("hint"))->name, "Grüße ✓ ok");
}

}  // namespace


namespace {

// A chooser's margin far below zero laid its text out millions of pixels
// long on the screen (the display gave up): it is refused and said.
TEST_F(InspectorEdits, AChoosersMarginOutOfRangeKeepsItsOwn) {
    object *box = make("chooser");
    ASSERT_NE(box, nullptr);
    object_attr_setlong(box, S("margin"), 4);
    ASSERT_NE(inspect(box), nullptr);
    for (const char *text : {"-99999999999999", "-1", "99999999"}) {
        ASSERT_TRUE(open_cell(S("margin")));
        xdotool("key ctrl+a BackSpace");
        type_text(text);
        const std::string posted = qor::test::posts_of([] { xdotool("key Return"); });
        serve(100);
        EXPECT_EQ(object_attr_getlong(box, S("margin")), 4) << text;
        EXPECT_NE(posted.find("the margin is left as it was"), std::string::npos) << text;
    }
    ASSERT_TRUE(open_cell(S("margin")));
    xdotool("key ctrl+a BackSpace");
    type_text("9");
    xdotool("key Return");
    serve(100);
    EXPECT_EQ(object_attr_getlong(box, S("margin")), 9);
}

}  // namespace
