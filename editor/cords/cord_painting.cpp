// How a patch cord paints itself. The canvas sends a cord "paint" with the
// view being painted; the cord draws its path (its "getpath") into that
// view's drawing context with the painter of the message type that flows
// through it: signals, multichannel signals, matrices, textures and geometry
// have painters of their own, externals add more (jpatchline_addpaintmethod),
// and every other cord is a filled outline in its colour. A half-made cord
// shows a dot at its free end, a selected one a halo.
//
// The stroked outlines are the costly part of a frame with many cords: each
// cord keeps its outline (its stroked path) and the outline's own border,
// made once and kept while the cord's path stays the same.
#include "editor/cords/cord_painting.h"
#include "editor/cords/cord_probes.h"

#include <algorithm>
#include <unordered_map>

#include "graphics/jgraphics_internal.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"

namespace qor::editor::cord_painting {
namespace {

using qor::kernel::as_method;

// --- The painters by message type ----------------------------------------------------------------

struct paint_method_record {
    t_jpatchline_paintmethod fn;
    double first, second;
};

std::unordered_map<symbol *, paint_method_record> &registry() {
    static auto *methods = new std::unordered_map<symbol *, paint_method_record>;
    return *methods;
}

const paint_method_record *painter_for(symbol *type) {
    auto &methods = registry();
    auto it = methods.find(type);
    return it == methods.end() ? nullptr : &it->second;
}

struct paint_symbols {
    symbol *empty = gensym("");
    symbol *channels = gensym("channels");
};
const paint_symbols &syms() {
    static const paint_symbols s;
    return s;
}

// --- What a cord keeps for painting ---------------------------------------------------------------

// The outlines a cord is painted with, in canvas units, made from its path
// when first needed and kept while the path stays the same: for the default
// painter its stroked path grown and shrunk by half the outline width (the
// outer filled in the border colour, the inner in the cord colour over it,
// they show the stroked path with its border in two fills of two edges a
// scan line), and for the typed painters the border of the stroked path at
// the outline width. Entries are swept, as the table grows, once their cords
// are gone (the serial a cord lives under is never reused).
struct cord_shapes {
    uint64_t serial = 0;
    juce::Path source;
    juce::Path outer, inner;
    juce::Path border;
    int join = -1, cap = -1;  // of the border; -1 before it is made
};

struct shape_table {
    std::unordered_map<const t_jpatchline *, cord_shapes> by_cord;
    size_t sweep_at = 256;
};

shape_table &shapes() {
    static auto *t = new shape_table;
    return *t;
}

void sweep_freed_cords(shape_table &t) {
    for (auto it = t.by_cord.begin(); it != t.by_cord.end();) {
        if (qor::patcher::live_serial(it->first) != it->second.serial)
            it = t.by_cord.erase(it);
        else
            ++it;
    }
    t.sweep_at = std::max<size_t>(256, t.by_cord.size() * 2);
}

// The cord's entry for its path, emptied when the path changed.
cord_shapes &shapes_of(t_jpatchline *l, const t_jpath *path) {
    shape_table &t = shapes();
    if (t.by_cord.size() >= t.sweep_at && !t.by_cord.count(l)) sweep_freed_cords(t);
    auto [at, made] = t.by_cord.try_emplace(l);
    cord_shapes &c = at->second;
    if (made || c.source != path->path) {
        c.serial = qor::patcher::live_serial(l);
        c.source = path->path;
        c.outer.clear();
        c.inner.clear();
        c.border.clear();
        c.join = c.cap = -1;
    }
    return c;
}

// The default painter's two outlines of the cord.
const cord_shapes &outlines_of(t_jpatchline *l, const t_jpath *path) {
    cord_shapes &c = shapes_of(l, path);
    if (c.outer.isEmpty() && !c.source.isEmpty()) {
        const auto outline = [&c](double width, juce::Path &out) {
            juce::PathStrokeType(static_cast<float>(width), juce::PathStrokeType::mitered,
                                 juce::PathStrokeType::rounded)
                .createStrokedPath(out, c.source);
        };
        outline(cord_style::stroke_width + cord_style::outline_width, c.outer);
        outline(cord_style::stroke_width - cord_style::outline_width, c.inner);
    }
    return c;
}

// The border of the cord's stroked path for the join and end the context
// strokes with; null without a stroked path.
const juce::Path *border_of(t_jpatchline *l, const t_jpath *path, long join, long cap) {
    t_jpath *stroked = qor::cords::jpatchline_getstrokedpath(l);
    if (!stroked || !path) return nullptr;
    cord_shapes &c = shapes_of(l, path);
    if (c.join != join || c.cap != cap) {
        c.border.clear();
        juce::PathStrokeType(static_cast<float>(cord_style::outline_width), qor::graphics::stroke_joint(join),
                             qor::graphics::stroke_end(cap))
            .createStrokedPath(c.border, stroked->path);
        c.join = static_cast<int>(join);
        c.cap = static_cast<int>(cap);
    }
    return &c.border;
}

// Fills a path in canvas units with the context's source, as filling it as
// the current path would, without copying it into the context.
void fill_canvas_path(t_jgraphics *g, const juce::Path &path) {
    const qor::graphics::jgraphics_state &st = *g->state;
    if (juce::Graphics *tk = qor::graphics::source_fill(g, 1.0)) tk->fillPath(path, st.user.followedBy(st.base));
}

// While it lives, the toolkit context draws only within the cord's path
// grown by a margin (its widest stroke, halo and end dot included). The
// toolkit sizes the scan-line table of every fill to the clip: a cord on a
// large canvas would otherwise pay for every row of it, several times over.
class cord_clip {
public:
    cord_clip(t_jgraphics *g, const juce::Path &path, float margin) {
        const qor::graphics::jgraphics_state &st = *g->state;
        tk_ = st.graphics();
        if (!tk_) return;
        const juce::Rectangle<int> area = path.getBounds()
                                              .expanded(margin)
                                              .transformedBy(st.user.followedBy(st.base))
                                              .getSmallestIntegerContainer()
                                              .expanded(1);
        tk_->saveState();
        visible_ = tk_->reduceClipRegion(area);
    }
    ~cord_clip() {
        if (tk_) tk_->restoreState();
    }
    cord_clip(const cord_clip &) = delete;
    cord_clip &operator=(const cord_clip &) = delete;
    bool visible() const { return tk_ && visible_; }

private:
    juce::Graphics *tk_ = nullptr;
    bool visible_ = false;
};

// How far from its path a cord draws: the halo, 5 wide, and the end dot, 3
// around its centre, with a unit for antialiasing.
constexpr float kPaintReach = 4.0f;

// Strokes a path at the context's width, join, end, dashes and source.
void stroke_path(t_jgraphics *g, t_jpath *path) {
    jgraphics_new_path(g);
    jgraphics_append_path(g, path);
    jgraphics_stroke(g);
}

t_jpath *cord_path(t_jpatchline *l) { return qor::cords::jpatchline_getpath(l); }

// --- Colours ----------------------------------------------------------------------------------------

t_jrgba rgba255(int r, int g, int b) { return t_jrgba{r / 255.0, g / 255.0, b / 255.0, 1.0}; }

t_jrgba contrasting(const t_jrgba &c, double amount) {
    t_jrgba out{};
    jgraphics_jrgba_contrasting(&out, &c, amount);
    return out;
}

// The cord's own colour, else the patcher's default of the painter.
t_jrgba colour_or(t_jpatchline *l, t_jrgba qor::patcher::t_jpatcher::*fallback) {
    if (l->owncolor) return l->linecolor;
    if (qor::patcher::is_patcher(l->patcher)) return qor::patcher::as_patcher(l->patcher)->*fallback;
    return l->linecolor;
}

// --- The default painter -----------------------------------------------------------------------------

// A filled outline in the cord colour, bordered in a colour contrasting with it.
void paint_default(t_jpatchline *l, t_jgraphics *g, t_jpath *path) {
    t_jrgba colour{};
    jpatchline_getcolor(l, &colour);
    jgraphics_set_line_width(g, 1.0);
    jgraphics_set_source_jrgba(g, &colour);
    if (cord_style::outlined) {
        // The stroked path in the cord colour with its border in the
        // contrasting colour: the border's outer edge filled first, the
        // cord colour up to the border's inner edge over it.
        const cord_shapes &c = outlines_of(l, path);
        const t_jrgba border = contrasting(colour, cord_style::outline_contrast);
        jgraphics_set_source_jrgba(g, &border);
        fill_canvas_path(g, c.outer);
        jgraphics_set_source_jrgba(g, &colour);
        fill_canvas_path(g, c.inner);
        jgraphics_set_source_jrgba(g, &border);
        jgraphics_set_line_width(g, cord_style::outline_width);
        jgraphics_new_path(g);
    } else {
        stroke_path(g, path);
        jgraphics_new_path(g);
    }
}

// --- The typed painters --------------------------------------------------------------------------------

// The dashes of a signal cord at a probe phase: [4, 4] at rest; while a probe
// runs they march along the cord with the phase.
long signal_dashes(int phase, double *dashes) {
    if (phase == 0) {
        dashes[0] = dashes[1] = 4.0;
        return 2;
    }
    double p = ((phase % 16 + 16) % 16) * 0.0625;
    if (p == 0) p = 0.01;
    dashes[0] = 8 * p;
    for (int i = 1; i <= 30; ++i) dashes[i] = 4.0;
    dashes[31] = 8 * (1 - p);
    return 32;
}

// The probe's phase of the cord's dashes: 0, the dashes at rest.
int probe_phase(t_jpatchline *l) { return static_cast<int>(qor::editor::jpatchline_probephase(l)); }

// Clears the dashes and strokes the outline's border in the colour.
void stroke_border(t_jpatchline *l, t_jgraphics *g, t_jpath *path, const t_jrgba &colour) {
    jgraphics_set_dash(g, nullptr, 0, 0);
    jgraphics_set_line_width(g, cord_style::outline_width);
    jgraphics_set_source_jrgba(g, &colour);
    if (const juce::Path *b = border_of(l, path, jgraphics_get_line_join(g), jgraphics_get_line_cap(g)))
        fill_canvas_path(g, *b);
    jgraphics_new_path(g);
}

const t_jrgba kSignalBorder = rgba255(180, 180, 180);

// Solid in the cord colour, dashed on top in its contrast.
void paint_signal_body(t_jgraphics *g, t_jpatchline *l, t_jpath *path, const t_jrgba &colour, double width) {
    jgraphics_set_line_width(g, width);
    jgraphics_set_source_jrgba(g, &colour);
    stroke_path(g, path);
    double dashes[32];
    const long count = signal_dashes(probe_phase(l), dashes);
    jgraphics_set_dash(g, dashes, count, 0);
    const t_jrgba dash = contrasting(colour, 0.75);
    jgraphics_set_source_jrgba(g, &dash);
    stroke_path(g, path);
}

void jpatchline_paint_signal(t_jpatchline *l, object *view, long, long) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_jpath *path = g ? cord_path(l) : nullptr;
    if (!path) return;
    paint_signal_body(g, l, path, colour_or(l, &qor::patcher::t_jpatcher::default_sigplcolor),
                      cord_style::stroke_width);
    if (cord_style::outlined) stroke_border(l, g, path, kSignalBorder);
}

void jpatchline_paint_multichannelsignal(t_jpatchline *l, object *view, long, long) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_jpath *path = g ? cord_path(l) : nullptr;
    if (!path) return;
    const double width = cord_style::stroke_width + (object_attr_getlong(l, syms().channels) >= 2 ? 1.5 : 0.0);
    paint_signal_body(g, l, path, colour_or(l, &qor::patcher::t_jpatcher::default_multichannelplcolor), width);
    if (!cord_style::outlined) return;
    // Its border follows a wider outline, made for this paint alone.
    jgraphics_set_dash(g, nullptr, 0, 0);
    jgraphics_set_line_width(g, cord_style::outline_width);
    _jpath wide;
    juce::PathStrokeType(static_cast<float>(1.5 * cord_style::stroke_width), juce::PathStrokeType::mitered,
                         juce::PathStrokeType::butt)
        .createStrokedPath(wide.path, path->path);
    jgraphics_set_source_jrgba(g, &kSignalBorder);
    stroke_path(g, &wide);
}

// Matrices, textures and geometry: solid in the contrasting colour, dashed 4
// on, 2 off in the cord colour, bordered in the contrasting colour.
void paint_matrix_like(t_jpatchline *l, object *view, const t_jrgba &colour) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_jpath *path = g ? cord_path(l) : nullptr;
    if (!path) return;
    const t_jrgba contrast = contrasting(colour, 0.75);
    jgraphics_set_line_width(g, cord_style::stroke_width);
    jgraphics_set_source_jrgba(g, &contrast);
    stroke_path(g, path);
    const double dashes[2] = {4.0, 2.0};
    jgraphics_set_dash(g, dashes, 2, 0);
    jgraphics_set_source_jrgba(g, &colour);
    stroke_path(g, path);
    if (cord_style::outlined) stroke_border(l, g, path, contrast);
}

void jpatchline_paint_brz_matrix(t_jpatchline *l, object *view, long, long) {
    paint_matrix_like(l, view, colour_or(l, &qor::patcher::t_jpatcher::default_matrixplcolor));
}
void jpatchline_paint_brz_gl_texture(t_jpatchline *l, object *view, long, long) {
    paint_matrix_like(l, view, l->owncolor ? l->linecolor : rgba255(142, 198, 243));
}
void jpatchline_paint_brz_geometry(t_jpatchline *l, object *view, long, long) {
    paint_matrix_like(l, view, l->owncolor ? l->linecolor : rgba255(240, 74, 90));
}

// --- Choosing the painter ---------------------------------------------------------------------------

// The type of the inlet the cord enters: a typed inlet's type; none for an
// object's own (first) inlet.
symbol *inlet_type(void *inlet) {
    if (!inlet || !qor::kernel::is_inlet(inlet)) return nullptr;
    return static_cast<qor::kernel::t_inlet *>(inlet)->type;
}

// "initpaintmethod": the painter of the outlet's type (the inlet's without an
// outlet), else of the cord's "defpaintmethod"; none means the default one.
// A cord without a painter of its own gets no view record for it: most
// cords of a loaded patcher are never drawn.
void jpatchline_initpaintmethod(t_jpatchline *l) {
    t_jpatchline_view *v = l->view;
    symbol *type = l->outlet ? outlet_gets2(l->outlet, nullptr, nullptr) : inlet_type(l->inlet);
    if (!type && v) type = v->defpaintmethod;
    const paint_method_record *r = type && type != syms().empty ? painter_for(type) : nullptr;
    if (!r) {
        if (v) v->paintmethod = nullptr;
        return;
    }
    if ((v = jpatchline_view(l))) v->paintmethod = as_method(r->fn);
}

bool is_builtin_painter(method m) {
    return m == as_method(jpatchline_paint_signal) || m == as_method(jpatchline_paint_multichannelsignal) ||
           m == as_method(jpatchline_paint_brz_matrix) || m == as_method(jpatchline_paint_brz_gl_texture) ||
           m == as_method(jpatchline_paint_brz_geometry);
}

// Whether the cord's kept path was made for other curves than those drawn
// now: another curve amount or curved setting, or while the cords or this
// cord animate (their shape changes with every frame).
bool path_is_stale(t_jpatchline *l) {
    double amount = 0;
    bool curved = false;
    if (!qor::cords::jpatchline_pathkey(l, &amount, &curved)) return false;
    if (amount != qor::cords::kCurveAmount || curved != qor::cords::cords_curved()) return true;
    const qor::cords::cord_motion &motion = qor::cords::cord_motion_source();
    double progress = 0;
    if (motion.all_cords && motion.all_cords(&progress) && progress >= 0 && progress <= 1) return true;
    qor::cords::cord_animation animation{};
    return motion.cord && motion.cord(l, &animation);
}

// "paint" (view, halo, mouse-over).
void jpatchline_paint(t_jpatchline *l, object *view, long halo, long mouseover) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_jpatchline_view *v = jpatchline_view(l);
    if (!v) return;
    if (path_is_stale(l)) jpatchline_freepath(l);
    t_jpath *path = cord_path(l);
    if (!path) return;
    const auto painter = qor::kernel::fn_cast<t_jpatchline_paintmethod>(v->paintmethod);
    // A painter of an external may draw beyond the cord's reach.
    if (painter && !is_builtin_painter(v->paintmethod)) painter(l, view, halo, mouseover);
    const cord_clip clip(g, path->path, kPaintReach);
    if (!clip.visible()) return;
    if (!painter)
        paint_default(l, g, path);
    else if (is_builtin_painter(v->paintmethod))
        painter(l, view, halo, mouseover);
    // The free end of a half-made cord.
    if ((l->box1 != nullptr) != (l->box2 != nullptr)) {
        double x = 0, y = 0;
        const long err = l->box1 ? jpatchline_getendpoint(l, &x, &y) : jpatchline_getstartpoint(l, &x, &y);
        if (err == 0) {
            jgraphics_new_path(g);
            jgraphics_ellipse(g, x - 3, y - 3, 6, 6);
            jgraphics_set_source_rgba(g, 0.7, 0.7, 0.7, 1.0);
            jgraphics_fill(g);
        }
    }
    if (halo && !l->editactive) {
        jgraphics_set_dash(g, nullptr, 0, 0);
        jgraphics_set_line_width(g, 5.0);
        jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
        jgraphics_set_source_rgba(g, 0.0, 0.2, 0.8, 0.35);
        stroke_path(g, path);
        jgraphics_new_path(g);
    }
}

// --- Attributes --------------------------------------------------------------------------------------

t_jpatchline *cord(object *x) { return reinterpret_cast<t_jpatchline *>(x); }

t_qor_err defpaintmethod_get(object *x, object *, long *ac, atom **av) {
    if (qor::patcher::attr_getone(ac, av)) return -1;
    t_jpatchline_view *v = cord(x)->view;
    atom_setsym(*av, v && v->defpaintmethod ? v->defpaintmethod : syms().empty);
    return 0;
}

t_qor_err defpaintmethod_set(object *x, object *, long ac, atom *av) {
    t_jpatchline_view *v = jpatchline_view(cord(x));
    if (!v) return -4;
    v->defpaintmethod = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : syms().empty;
    jpatchline_initpaintmethod(cord(x));
    return 0;
}

// "paintcolor": the colour the cord paints with, its own when it has one.
t_qor_err paintcolor_get(object *x, object *, long *ac, atom **av) {
    t_jpatchline *l = cord(x);
    using qor::patcher::t_jpatcher;
    method m = l->view ? l->view->paintmethod : nullptr;
    t_jrgba c{};
    if (l->owncolor)
        c = l->linecolor;
    else if (m == as_method(jpatchline_paint_multichannelsignal))
        c = colour_or(l, &t_jpatcher::default_multichannelplcolor);
    else if (m == as_method(jpatchline_paint_signal))
        c = colour_or(l, &t_jpatcher::default_sigplcolor);
    else if (m == as_method(jpatchline_paint_brz_matrix))
        c = colour_or(l, &t_jpatcher::default_matrixplcolor);
    else if (m == as_method(jpatchline_paint_brz_gl_texture))
        c = rgba255(142, 198, 243);
    else if (m == as_method(jpatchline_paint_brz_geometry))
        c = rgba255(240, 74, 90);
    else
        jpatchline_getcolor(l, &c);
    return qor::patcher::attr_getcolor(c, ac, av);
}

void register_cord_painting(qorclass *c) {
    class_addattr(c, attribute_new("defpaintmethod", gensym("symbol"), 0, as_method(defpaintmethod_get),
                                   as_method(defpaintmethod_set)));
    class_addattr(c, attribute_new("paintcolor", gensym("float64"), 0x202 | 0x100, as_method(paintcolor_get),
                                   nullptr));
    class_addmethod(c, as_method(jpatchline_initpaintmethod), "initpaintmethod", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchline_paint), "paint", ARG_DIRECT, 0);
    jpatchline_addpaintmethod(gensym("signal"), jpatchline_paint_signal, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("multichannelsignal"), jpatchline_paint_multichannelsignal, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("brz_matrix"), jpatchline_paint_brz_matrix, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("brz_gl_texture"), jpatchline_paint_brz_gl_texture, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("brz_geometry"), jpatchline_paint_brz_geometry, 3.0, 3.0);
    for (const char *name : {"default_matrixplcolor", "default_multichannelplcolor", "default_sigplcolor",
                             "watchpoint_flags", "watchpoint_gotmessage", "watchpoint_id"})
        gensym(name);
}

const bool g_hook_filed = [] {
    register_class_registration_hook("jpatchline", register_cord_painting);
    return true;
}();

}  // namespace
}  // namespace qor::editor::cord_painting

namespace qor::editor {

using namespace cord_painting;

symbol *jpatchline_gettype(t_jpatchline *l) {
    if (!l) return nullptr;
    if (l->outlet)
        if (symbol *type = outlet_gets2(l->outlet, nullptr, nullptr)) return type;
    return inlet_type(l->inlet);
}

bool jpatchline_istype(t_jpatchline *l, symbol *type) {
    if (!l || !type) return false;
    if (l->outlet) return outlet_gets2(l->outlet, nullptr, nullptr) == type;
    return inlet_type(l->inlet) == type;
}

bool jpatchline_issignaltype(t_jpatchline *l) {
    const method m = l && l->view ? l->view->paintmethod : nullptr;
    return m && (m == as_method(jpatchline_paint_signal) || m == as_method(jpatchline_paint_multichannelsignal));
}

bool jpatchline_ismultichannelsignal(t_jpatchline *l) {
    return l && l->view && l->view->paintmethod == as_method(jpatchline_paint_multichannelsignal);
}

}  // namespace qor::editor

extern "C" void jpatchline_addpaintmethod(symbol *type, t_jpatchline_paintmethod fn, double a, double b) {
    if (!type || !fn) {
        object_error(nullptr, "jpatchline_addpaintmethod: needs a message type and a painter");
        return;
    }
    qor::editor::cord_painting::registry()[type] = qor::editor::cord_painting::paint_method_record{fn, a, b};
}
