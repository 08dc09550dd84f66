// Every interface box class, in a patcher window of the editor on an Xvfb of
// the test's own, painted after it was given values at the edges: every
// attribute a user can set, one at a time (numbers, counts, texts, colours,
// fonts), the rectangles of both views, the view's zoom, and the pairs that
// matter together (a range whose ends meet or cross, counts of elements);
// then pressed, dragged, wheeled, double-clicked and typed at, locked and
// unlocked, and inspected. Each box paints itself into an image and the
// canvas paints it with its frame into another, as an export does; the
// window paints it on the screen. Nothing may crash, hang or write outside
// its memory (the sanitizer build checks that), and no painting may take
// seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "atom_builders.h"
#include "editor/inspector/controller.h"
#include "editor_display.h"
#include "interface_classes.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_jgraphics.h"
#include "test_support.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::S;
using qor::editor::inspector::t_inspectorcontroller;

symbol *sym(const char *s) { return gensym(s); }

constexpr double kInf = std::numeric_limits<double>::infinity();

void serve(int ms) {
    for (int i = 0; i < std::max(1, ms / 10); ++i) {
        qor::test::serve_posts();
        qorapplication_pumps_run(10);
    }
}

int run(const std::string &command) { return std::system(command.c_str()); }
void xdotool(const std::string &args) { run("xdotool " + args + " >/dev/null 2>&1"); }

using qor::test::interface_classes;

std::string atoms_text(const std::vector<atom> &v) {
    long size = 0;
    char *text = nullptr;
    atom_gettext(static_cast<long>(v.size()), const_cast<atom *>(v.data()), &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out.size() > 40 ? out.substr(0, 40) + "..." : out;
}

// What an attribute is given, one value at a time: numbers and counts at
// the edges (a tiny one among them), colours out of range, rectangles empty,
// turned inside out and huge, a long list; texts empty, long and not ASCII,
// and a font no one has. A number attribute gets one text too, a text
// attribute a number or two: the inspector and a patch's messages send
// either.
std::vector<std::vector<atom>> edge_numbers() {
    std::vector<atom> many;
    for (int i = 0; i < 200; ++i) many.push_back(L(i % 2 ? -i : i * 1000));
    return {{},
            {L(0)},
            {L(-1)},
            {L(1000000)},
            {F(1e300)},
            {F(1e-9)},
            {F(NAN)},
            {F(-kInf)},
            {F(2), F(-1), F(NAN), F(5)},
            {L(-50), L(-50), L(-50), L(-50)},
            many,
            {S("Grüße")}};
}
std::vector<std::vector<atom>> edge_texts() {
    static const std::string long_text(10000, 'w');
    return {{S("")}, {S(long_text.c_str())}, {S("Grüße, ハロー ✓ ♪")}, {S("No Such Font Anywhere")}, {F(NAN)}};
}
bool holds_text(object *x, symbol *attr) {
    object *a = static_cast<object *>(object_attr_get(x, attr));
    symbol *type = a ? static_cast<symbol *>(object_method(a, sym("gettype"))) : nullptr;
    return type == sym("symbol");
}

// Pairs and counts that matter together, set where the class has every
// attribute named.
struct setting {
    const char *attr;
    std::vector<atom> value;
};
std::vector<std::vector<setting>> combinations() {
    return {{{"min", {L(0)}}, {"max", {L(0)}}},
            {{"min", {L(10)}}, {"max", {L(0)}}},
            {{"min", {F(NAN)}}, {"max", {F(kInf)}}},
            {{"min", {F(-kInf)}}, {"max", {F(kInf)}}},
            {{"min", {F(1e300)}}, {"max", {F(-1e300)}}},
            {{"size", {L(0)}}},
            {{"size", {L(1)}}},
            {{"size", {L(-1)}}},
            {{"size", {L(10000)}}},
            {{"floatoutput", {L(1)}}, {"size", {L(0)}}},
            {{"floatoutput", {L(1)}}, {"size", {F(NAN)}}, {"mult", {F(kInf)}}},
            {{"rows", {L(0)}}, {"columns", {L(0)}}},
            {{"rows", {L(-1)}}, {"columns", {L(-1)}}},
            {{"rows", {L(10000)}}, {"columns", {L(1)}}},
            {{"rows", {L(1)}}, {"columns", {L(10000)}}},
            {{"count", {L(0)}}},
            {{"count", {L(10000)}}},
            {{"count", {L(-1)}}},
            {{"steps", {L(0)}}},
            {{"steps", {L(10000)}}},
            {{"steps", {L(-1)}}},
            {{"tabs", {}}},
            {{"fontsize", {L(0)}}, {"fontname", {S("No Such Font")}}},
            {{"fontsize", {F(1e4)}}, {"fontname", {S("")}}},
            {{"fontsize", {L(-5)}}},
            {{"thickness", {L(0)}}},
            {{"thickness", {L(100000)}}},
            {{"rounded", {F(1e6)}}, {"border", {F(1e6)}}},
            {{"linethickness", {F(1e6)}}},
            {{"mult", {L(0)}}},
            {{"range", {L(0)}}}};
}

using mouse_fn = long (*)(object *, object *, t_pt, long);
using wheel_fn = void (*)(object *, object *, t_pt, long, double, double);
using key_fn = long (*)(object *, object *, long, long, long);
template <typename F>
F as(method m) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}
// Letters, a digit, and the keys the program numbers below zero: space,
// escape, return, tab, delete, backspace, up and down; and one it has no
// name for.
constexpr long kKeys[] = {'a', '0', -2, -3, -4, -5, -6, -7, -9, -10, -99};

// The slowest painting seen, to tell.
struct slowest {
    double seconds = 0;
    std::string what;
    void note(double s, const std::string &w) {
        if (s > seconds) {
            seconds = s;
            what = w;
        }
    }
};

// The classes are swept in this many parts, each a test of its own (every
// part-th class), so that a run can spread them over processes.
constexpr int kSweepParts = 6;

class InterfacePaintSweep : public ::testing::TestWithParam<int> {
protected:
    // A painting that takes this long is a fault (a loop over a huge count).
    double slow_limit() const { return qor::test::under_sanitizer() ? 20.0 : 5.0; }

    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        patcher_ = qor::test::show_patcher(R"({"patcher": {"rect": [40, 40, 700, 500], "boxes": [], "lines": []}})",
                                           "paintsweep.qorpat", 0, 300);
        ASSERT_NE(patcher_, nullptr);
        view_ = jpatcher_get_firstview(patcher_);
        ASSERT_NE(view_, nullptr);
        const std::vector<symbol *> every = interface_classes();
        ASSERT_FALSE(every.empty());
        for (size_t i = static_cast<size_t>(GetParam()); i < every.size(); i += kSweepParts)
            if (qor::test::sweep_takes(i / kSweepParts)) classes_.push_back(every[i]);
    }
    void TearDown() override {
        if (auto window = reinterpret_cast<t_inspectorcontroller *(*)()>(sym("inspectorcontroller_window")->binding))
            if (t_inspectorcontroller *x = window(); x && x->patcher) object_free(x->patcher);
        if (patcher_) object_free(patcher_);
        serve(100);
        if (slow_.seconds > 0) std::printf("slowest painting: %.3f s (%s)\n", slow_.seconds, slow_.what.c_str());
    }

    object *make(symbol *cls) {
        object *b = newobject_sprintf(patcher_, "@qorclass %s @patching_rect 20 20 120 60", cls->name);
        qor::test::serve_posts();
        return b;
    }
    void remove(object *box) {
        object_attr_setvalueof(view_, sym("selectedboxes"), 0, nullptr);
        jpatcher_deleteobj(patcher_, reinterpret_cast<t_jbox *>(box));
        qor::test::serve_posts();
    }

    // The attributes a user can set on the box (true) and on its object.
    static std::vector<std::pair<bool, symbol *>> settable(object *box) {
        std::vector<std::pair<bool, symbol *>> out;
        qor::test::each_attribute(box, [&](object *x, symbol *name) {
            if (object_attr_usercanset(x, name)) out.push_back({x == box, name});
        });
        return out;
    }
    static object *owner(object *box, bool on_box) { return on_box ? box : jbox_get_object(box); }

    template <typename Paint>
    void timed(const std::string &what, Paint paint) {
        const auto start = std::chrono::steady_clock::now();
        paint();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slow_.note(s, what);
        EXPECT_LT(s, slow_limit()) << what;
    }

    // The box paints itself into an image of its size (kept to a screenful),
    // as a view's drawing context gives it.
    void paint_itself(object *box, const std::string &what) {
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view_, &r);
        auto side = [](double v) { return std::isfinite(v) ? static_cast<long>(std::clamp(v, 1.0, 600.0)) : 1L; };
        timed(what + " (itself)", [&] {
            t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, side(r.width), side(r.height));
            t_jgraphics *g = jgraphics_create(surface);
            patcherview_set_jgraphics(view_, g);
            object_method(box, sym("paint"), view_);
            patcherview_set_jgraphics(view_, nullptr);
            jgraphics_destroy(g);
            jgraphics_surface_destroy(surface);
        });
    }
    // The canvas paints the box with its frame, as an export does, over at
    // most a screenful of it at the zoom.
    void paint_in_canvas(object *box, double zoom, const std::string &what) {
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view_, &r);
        auto coordinate = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e4, 1e4) : 0.0; };
        const double most = 600 / std::max(zoom, 1.0);
        t_rect area{coordinate(r.x) - 8, coordinate(r.y) - 8, std::clamp(coordinate(r.width) + 16, 1.0, most),
                    std::clamp(coordinate(r.height) + 16, 1.0, most)};
        timed(what + " (canvas at " + std::to_string(zoom) + ")", [&] {
            auto *s = static_cast<t_jsurface *>(object_method(view_, sym("getzoomedimage"), &area, &zoom));
            if (s) jgraphics_surface_destroy(s);
        });
    }
    void paint(object *box, const std::string &what) {
        paint_itself(box, what);
        paint_in_canvas(box, 1, what);
    }

    // The mouse and the keys over the box, sent as the box's view sends them.
    void press_and_type(object *box, const std::string &what) {
        object *o = jbox_get_object(box);
        if (!o) return;
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view_, &r);
        const double w = std::isfinite(r.width) ? r.width : 0, h = std::isfinite(r.height) ? r.height : 0;
        const t_pt points[] = {{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}, {-10, -10}, {w + 1e5, h + 1e5}};
        auto mouse = [&](const char *s, t_pt at, long mods) {
            if (method m = zgetfn(o, sym(s))) as<mouse_fn>(m)(o, view_, at, mods);
        };
        for (const long mods : {0L, long(eShiftKey | eCommandKey | eAltKey)}) {
            for (const t_pt &at : points) {
                mouse("mouseenter", at, mods);
                mouse("mousemove", at, mods);
                mouse("mousedown", at, mods);
                for (const t_pt &to : points) mouse("mousedrag", to, mods);
                mouse("mouseup", at, mods);
                mouse("mousedoubleclick", at, mods);
                if (method m = zgetfn(o, sym("mousewheel")))
                    for (const double d : {1.0, -1.0, 1e6, 0.0})
                        as<wheel_fn>(m)(o, view_, at, mods, d, -d);
                mouse("mouseleave", at, mods);
            }
            if (method m = zgetfn(o, sym("key")))
                for (const long code : kKeys) as<key_fn>(m)(o, view_, code, mods, code > 0 && code < 128 ? code : 0);
        }
        qor::test::serve_posts();
        paint(box, what + " after the mouse");
    }

    // The real pointer and keyboard over the box in the window: a click, a
    // double click, a drag out of the box, the wheel both ways, keys.
    void real_events(object *box) {
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view_, &r);
        auto at = [&](double fx, double fy) {
            long sx = 0, sy = 0;
            patcherview_canvas_to_screen(view_, r.x + r.width * fx, r.y + r.height * fy, &sx, &sy);
            return std::to_string(sx) + " " + std::to_string(sy);
        };
        xdotool("mousemove " + at(0.5, 0.5) + " click 1 click --repeat 2 --delay 40 1 mousemove " + at(0.3, 0.3) +
                " mousedown 1 mousemove " + at(0.8, 0.9) + " mousemove " + at(-0.5, 2) + " mouseup 1 mousemove " +
                at(0.5, 0.5) + " click 4 click 5 click 5 key Up Down Return a BackSpace Escape Tab mousemove 5 5");
        serve(100);
    }

    // The inspector on the box, opened and painted on the screen.
    void inspect(object *box) {
        auto open = reinterpret_cast<object *(*)(object *, long, long)>(sym("inspectorcontroller_open")->binding);
        if (!open) return;
        atom a;
        atom_setobj(&a, box);
        object_attr_setvalueof(view_, sym("selectedboxes"), 1, &a);
        open(view_, 0, 0);
        serve(60);
    }

    void set(object *box, bool on_box, symbol *name, const std::vector<atom> &v) {
        object_attr_setvalueof(owner(box, on_box), name, static_cast<long>(v.size()), const_cast<atom *>(v.data()));
        qor::test::serve_posts();
    }

    object *patcher_ = nullptr;
    object *view_ = nullptr;
    std::vector<symbol *> classes_;
    bool xdotool_ = run("command -v xdotool >/dev/null 2>&1") == 0;
    slowest slow_;
};

// Each attribute a user can set, given each edge value in turn on one box
// (as the inspector or a patch's messages give them), the box painted after
// each; a fresh box for each attribute.
TEST_P(InterfacePaintSweep, EveryAttributeAtTheEdges) {
    const auto numbers = edge_numbers(), texts = edge_texts();
    for (symbol *cls : classes_) {
        object *probe = make(cls);
        if (!probe) continue;
        const auto attrs = settable(probe);
        std::vector<bool> text;
        for (const auto &[on_box, name] : attrs) text.push_back(holds_text(owner(probe, on_box), name));
        remove(probe);
        for (size_t k = 0; k < attrs.size(); ++k) {
            const auto &[on_box, name] = attrs[k];
            if (name == sym("qorclass")) continue;
            object *box = make(cls);
            ASSERT_NE(box, nullptr) << cls->name;
            for (const auto &v : text[k] ? texts : numbers) {
                set(box, on_box, name, v);
                paint_itself(box, std::string(cls->name) + " " + name->name + " " + atoms_text(v));
            }
            paint_in_canvas(box, 1, std::string(cls->name) + " " + name->name);
            remove(box);
            // What the window was asked meanwhile (repaints, deferred frees).
            qorapplication_pumps_run(1);
        }
    }
}

// Rectangles of both views at the edges, shown in each view, at zooms from
// a quarter to eight, pressed in the patching view; the view's own zoom at
// its ends; the pairs and counts that matter together, then the values a
// patch sends, each painted and pressed; the inspector; the real mouse and
// keys in the locked view.
TEST_P(InterfacePaintSweep, RectanglesZoomsCombinationsAndTheMouse) {
    const std::vector<std::vector<atom>> rects = {{L(0), L(0), L(0), L(0)},
                                                  {L(5), L(5), L(1), L(1)},
                                                  {L(10), L(10), L(-50), L(-50)},
                                                  {F(0), F(0), F(1e6), F(1e6)},
                                                  {F(NAN), F(kInf), F(NAN), F(-kInf)}};
    const std::vector<std::pair<const char *, std::vector<atom>>> messages = {
        {"int", {L(0)}},          {"int", {L(-1000000000)}}, {"int", {L(1000000000)}}, {"float", {F(NAN)}},
        {"float", {F(kInf)}},     {"float", {F(-1e300)}},    {"list", {L(-1), L(-1), L(-1)}},
        {"set", {F(NAN)}},        {"bang", {}},              {"set", {S("Grüße ✓")}}};
    for (symbol *cls : classes_) {
        SCOPED_TRACE(cls->name);
        const std::string name = cls->name;
        for (const char *view_attr : {static_cast<const char *>("presentation"), static_cast<const char *>(nullptr)}) {
            for (const auto &rect : rects) {
                object *box = make(cls);
                if (!box) break;
                const std::string what = name + (view_attr ? " presentation_rect " : " patching_rect ") + atoms_text(rect);
                if (view_attr) object_attr_setlong(box, sym("presentation"), 1);
                set(box, true, sym(view_attr ? "presentation_rect" : "patching_rect"), rect);
                if (view_attr) object_attr_setlong(view_, sym("presentation"), 1);
                serve(20);
                for (const double zoom : {0.25, 8.0}) paint_in_canvas(box, zoom, what);
                paint_itself(box, what);
                if (!view_attr) press_and_type(box, what);
                object_attr_setlong(view_, sym("presentation"), 0);
                remove(box);
            }
        }
        // Where the view's own zoom is at its ends, the window paints it.
        {
            object *box = make(cls);
            if (!box) continue;
            for (const double zoom : {0.25, 8.0, 1.0}) {
                object_attr_setfloat(view_, sym("zoomfactor"), zoom);
                serve(40);
                paint(box, name + " zoomfactor " + std::to_string(zoom));
            }
            remove(box);
        }
        std::vector<std::pair<bool, symbol *>> attrs;
        if (object *probe = make(cls)) {
            attrs = settable(probe);
            remove(probe);
        }
        // Whose attribute it is: 1 the box's, 0 its object's, -1 none's.
        auto on_box = [&](const char *attr) -> int {
            for (const auto &a : attrs)
                if (a.second == sym(attr)) return a.first ? 1 : 0;
            return -1;
        };
        for (const auto &combination : combinations()) {
            std::string what = name;
            bool all = true;
            for (const setting &s : combination) {
                all = all && on_box(s.attr) >= 0;
                what += std::string(" ") + s.attr + " " + atoms_text(s.value);
            }
            if (!all) continue;
            object *box = make(cls);
            ASSERT_NE(box, nullptr);
            for (const setting &s : combination) set(box, on_box(s.attr) == 1, sym(s.attr), s.value);
            paint(box, what);
            for (const auto &[selector, args] : messages) {
                object_method_typed(jbox_get_object(box), sym(selector), static_cast<long>(args.size()),
                                    args.empty() ? nullptr : const_cast<atom *>(args.data()), nullptr);
                qor::test::serve_posts();
                paint_itself(box, what + " then " + selector + " " + atoms_text(args));
            }
            press_and_type(box, what);
            remove(box);
        }
        // The inspector on it unlocked; the real pointer and keys locked.
        if (object *box = make(cls)) {
            inspect(box);
            if (xdotool_) {
                object_attr_setlong(patcher_, sym("locked"), 1);
                serve(40);
                real_events(box);
                object_attr_setlong(patcher_, sym("locked"), 0);
            }
            remove(box);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, InterfacePaintSweep, ::testing::Range(0, kSweepParts));

}  // namespace
