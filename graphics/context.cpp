// The drawing context: a current path, a source, fills, strokes, paints and
// clips, transforms, and a stack of drawing states with offscreen groups,
// translated onto the toolkit's graphics context of the surface drawn into.
// Points enter the path through the user matrix (device space); the base
// transform (zoom and origin of a view) applies only when drawing.
#include <atomic>
#include <cmath>
#include <numeric>

#include "app/pending_services.h"
#include "graphics/image_codecs.h"
#include "graphics/text_layouts.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/popup_menu_drawing.h"
#include "platform/desktop.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::graphics::jgraphics_state;
using qor::graphics::round_half_up;
using qor::graphics::to_device;

// The shared checkerboard.
t_jsurface *g_shared_surface = nullptr;
// Set together with the surface by jgraphics_initpatterns and cleared together by
// jgraphics_cleanup; a pattern that is not null stands for the pair being built.
t_jpattern *g_shared_pattern = nullptr;
// The desktop's global zoom, kept here until the window layer keeps it.
float g_global_zoom = 1.0f;

}  // namespace


namespace {

// Takes no null context, so callers test g first. The reference dies with the state:
// jgraphics_restore frees the current state, and what was taken before it must not be used after
// it. jgraphics_save leaves the current state where it is and stacks a copy.
jgraphics_state &state_of(t_jgraphics *g) { return *g->state; }

// Gives the target's toolkit context the source's fill at the alpha; without
// a source the toolkit keeps its fill.
juce::Graphics *prepare_fill(t_jgraphics *g, double alpha) {
    jgraphics_state &st = state_of(g);
    juce::Graphics *tk = st.graphics();
    // The source is placed by the user matrix recorded when it was set, not by the present one,
    // and then by the base, so that it zooms with the view but stays put when the user matrix
    // changes later.
    if (tk && st.source) tk->setFillType(st.source->getFillType(st.source_matrix.followedBy(st.base), alpha));
    return tk;
}

// Black is set on the toolkit because prepare_fill leaves the fill alone without a source:
// otherwise the next drawing would still use the dropped pattern. The state's reference to the
// pattern is given up here.
void drop_source(jgraphics_state &st) {
    if (juce::Graphics *tk = st.graphics()) tk->setColour(juce::Colours::black);
    jgraphics_pattern_destroy(st.source);
    st.source = nullptr;
}

// Curves wider or taller than this many pixels are not drawn: the toolkit
// cuts a curve into line segments by its size on the device, and one of
// 1e30 (an ellipse typed with a wrong exponent) takes gigabytes and never
// ends. Lines and rectangles of any size are drawn as before.
constexpr float kMaxCurveExtent = 1.0e8f;
// One flag for all contexts; exchange hands back the old value, so the first curve left out is
// reported and the later ones are dropped without a message.
std::atomic<bool> g_said_too_large{false};

// The extent measured is that of the whole path after the base transform, not of the curve alone.
// A path 6e7 wide under a zoom of 2 measures 1.2e8, above the limit: it is left out if it holds a
// curve and drawn if it is made of lines.
bool too_large_to_draw(const juce::Path &path, const juce::AffineTransform &device) {
    if (path.isEmpty()) return false;
    const juce::Rectangle<float> b = path.getBoundsTransformed(device);
    // Infinite and NaN extents fail this test and go on to the search for a curve, rather than
    // passing as small.
    if (std::isfinite(b.getWidth()) && std::isfinite(b.getHeight()) && b.getWidth() <= kMaxCurveExtent &&
        b.getHeight() <= kMaxCurveExtent)
        return false;
    for (juce::Path::Iterator it(path); it.next();) {
        if (it.elementType == juce::Path::Iterator::quadraticTo || it.elementType == juce::Path::Iterator::cubicTo) {
            if (!g_said_too_large.exchange(true))
                error("jgraphics: a curve %g by %g pixels is too large to draw; such curves are left out",
                      static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight()));
            return true;
        }
    }
    return false;
}

// The path already went through the user matrix, so the base alone is applied here. Unless
// preserved, the path is cleared even when nothing was drawn, so that the next shape does not
// start on top of a rejected one.
void fill(t_jgraphics *g, double alpha, bool preserve) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    // The toolkit reads the rule from the path, so it is copied there just before drawing; a rule
    // set after the points were added still counts.
    g->path.setUsingNonZeroWinding(st.fill_rule == JGRAPHICS_FILL_RULE_WINDING);
    if (!too_large_to_draw(g->path, st.base))
        if (juce::Graphics *tk = prepare_fill(g, alpha)) tk->fillPath(g->path, st.base);
    if (!preserve) g->path.clear();
}

// How much the transform widens a line: the length of the image of the
// unit diagonal (the scale itself for a uniform scale).
float width_factor(const juce::AffineTransform &m) {
    // Returns exactly 1 for the common case, free of the rounding in the square root below.
    if (m.isIdentity()) return 1.0f;
    const float h = std::sqrt(0.5f);
    // A scale of 2 by 2 gives hypot(1.414, 1.414) = 2. An uneven scale of 3 by 1 gives
    // hypot(2.121, 0.707), about 2.236, one width for the whole line whatever its direction.
    return std::hypot(m.mat00 * h + m.mat01 * h, m.mat10 * h + m.mat11 * h);
}

// A dash array the toolkit can follow: lengths finite and not negative,
// at least one of them above 0 (else it would look for the next dash end
// forever).
bool usable_dashes(const std::vector<float> &dashes) {
    float total = 0;
    for (float d : dashes) {
        if (!std::isfinite(d) || d < 0) return false;
        total += d;
    }
    // An empty list fails with a total of 0. Finite lengths can still overflow when added, hence
    // the second finite test.
    return total > 0 && std::isfinite(total);
}

// The dash lengths to stroke the path with, in device units; none when the
// path is stroked solid: without dashes, or with dashes so fine against the
// path that the toolkit would walk it for ever.
constexpr double kMaxDashesPerStroke = 100000;
// The lengths are turned by the offset first and scaled by k after, since the offset is in the
// same user units as the dashes.
std::vector<float> device_dashes(const jgraphics_state &st, const juce::Path &path, float k) {
    if (st.dashes.empty() || !usable_dashes(st.dashes)) return {};
    std::vector<float> lengths = qor::graphics::dashes_from_offset(st.dashes, st.dash_offset);
    for (float &d : lengths) d *= k;
    // Checked again because scaling can bring every length down to 0 or push one to infinity; the
    // line is then solid.
    if (!usable_dashes(lengths)) return {};
    const double period = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    // A path 1,000,000 long with a dash period of 5 would need 200,000 rounds, above the limit,
    // and is stroked solid. Length and period are both measured before the base transform, so the
    // zoom does not change the choice.
    if (path.getLength() / period > kMaxDashesPerStroke) return {};
    return lengths;
}

// Draws a solid line through the toolkit's own stroking, and a dashed one by building its outline
// and filling that. The line width is in user units and is scaled by the matrix in force now, not
// by the one the points were added with.
void stroke(t_jgraphics *g, double alpha, bool preserve) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    const juce::PathStrokeType::EndCapStyle cap = qor::graphics::stroke_end(st.line_cap);
    const juce::PathStrokeType::JointStyle join = qor::graphics::stroke_joint(st.line_join);
    g->path.setUsingNonZeroWinding(st.fill_rule == JGRAPHICS_FILL_RULE_WINDING);
    if (too_large_to_draw(g->path, st.base)) {
        if (!preserve) g->path.clear();
        return;
    }
    const float user_k = width_factor(st.user);
    const std::vector<float> lengths = device_dashes(st, g->path, user_k);
    if (lengths.empty()) {
        // strokePath moves the points through the base before it widens them, so the width must
        // carry the base's scale itself. With width 2, user scale 1.5 and zoom 2, the style gets
        // 6.
        const float k = width_factor(st.user.followedBy(st.base));
        const juce::PathStrokeType style(static_cast<float>(st.line_width) * k, join, cap);
        if (juce::Graphics *tk = prepare_fill(g, alpha)) tk->strokePath(g->path, style, st.base);
    } else {
        // The outline is built before the base is applied, so width and dash lengths take the user
        // scale alone and the fill below enlarges both. With width 2, user scale 1.5 and zoom 2,
        // the outline is 3 wide and is drawn 6 wide; the base's scale here would count the zoom
        // twice.
        const juce::PathStrokeType style(static_cast<float>(st.line_width) * user_k, join, cap);
        juce::Path outline;
        style.createDashedStroke(outline, g->path, lengths.data(), static_cast<int>(lengths.size()),
                                 juce::AffineTransform(), 1.0f);
        if (juce::Graphics *tk = prepare_fill(g, alpha)) tk->fillPath(outline, st.base);
    }
    if (!preserve) g->path.clear();
}

// Covers the whole clip region with the source; the current path is neither used nor cleared.
void paint(t_jgraphics *g, double alpha) {
    if (!g) return;
    if (juce::Graphics *tk = prepare_fill(g, alpha)) tk->fillAll();
}

// The matrix and its inverse change together, because jgraphics_device_to_user relies on the
// stored inverse and does not work it out. A new way to change the user matrix must go through
// here with both.
void set_user(jgraphics_state &st, const juce::AffineTransform &user, const juce::AffineTransform &inverse) {
    st.user = user;
    st.inverse = inverse;
}

void free_state(jgraphics_state *st) { delete st; }

// The size in pixels of a group's image: the image drawn into, or for a
// borrowed graphics context its recorded size through the base transform.
juce::Rectangle<int> group_size(t_jgraphics *g) {
    const jgraphics_state &st = state_of(g);
    long w = 1, h = 1;
    if (st.target && st.target->image.isValid()) {
        w = st.target->image.getWidth();
        h = st.target->image.getHeight();
    } else {
        // With a recorded size of 300 by 200 and a base zoom of 2, the group gets 600 by 400
        // pixels, as many as the view shows.
        float x = static_cast<float>(g->own->width), y = static_cast<float>(g->own->height);
        st.base.transformPoint(x, y);
        w = round_half_up(std::max(1.0, static_cast<double>(x)));
        h = round_half_up(std::max(1.0, static_cast<double>(y)));
    }
    // The width is settled first and is at least 1, so it can divide the pixel budget; the height
    // then gets what that budget leaves, within the side limit.
    w = std::clamp<long>(w, 1, JGRAPHICS_MAX_IMAGE_SIDE);
    h = std::clamp<long>(h, 1, std::min<long>(JGRAPHICS_MAX_IMAGE_SIDE, JGRAPHICS_MAX_IMAGE_PIXELS / w));
    return {static_cast<int>(w), static_cast<int>(h)};
}

// Takes its own reference to the surface for the context. A caller that made the surface for this
// context must still give up its own.
t_jgraphics *new_context(t_jsurface *surface, const juce::AffineTransform &base) {
    auto *g = new _jgraphics;
    g->own = jgraphics_surface_reference(surface);
    g->state = new jgraphics_state(surface, base);
    return g;
}

}  // namespace

namespace qor::graphics {

juce::Graphics *source_fill(t_jgraphics *g, double alpha) { return prepare_fill(g, alpha); }

// Rewrites the list so that a walk from its start looks like one begun at the offset. {10, 5} with
// offset 4 starts inside the solid 10 and gives {6, 5, 4, 0}; with offset 12 it starts 2 into the
// gap and gives {0, 3, 10, 2}. Unusable lists come back unchanged.
std::vector<float> dashes_from_offset(const std::vector<float> &dashes, double offset) {
    if (offset == 0.0 || !usable_dashes(dashes)) return dashes;
    // One period of (length, solid) pairs: an odd count alternates across
    // two rounds.
    std::vector<float> period = dashes;
    // {4} means 4 solid, 4 gap, so it becomes {4, 4}; without the second round a solid length and
    // a gap would trade places at each repeat. The values are copied from dashes because a vector
    // cannot insert a range of itself.
    if (period.size() % 2) period.insert(period.end(), dashes.begin(), dashes.end());
    const double total = std::accumulate(period.begin(), period.end(), 0.0);
    double into = std::fmod(offset, total);
    // fmod keeps the sign of the offset: -3 over a period of 15 gives -3, which is the same place
    // as 12.
    if (into < 0) into += total;
    if (into == 0.0) return dashes;
    // Looks for the entry that holds the starting point. A point exactly on an end belongs to the
    // next entry, and the index test keeps the search inside the list.
    size_t i = 0;
    double end = period[0];
    while (end <= into && i + 1 < period.size()) end += period[++i];
    const float rest = static_cast<float>(end - into);
    const bool solid = i % 2 == 0;
    // Start inside dash i; its cut-off head closes the period. A zero
    // length keeps solid and gap alternating where two pieces of one kind
    // would meet.
    std::vector<float> out;
    if (!solid) out.push_back(0.0f);
    out.push_back(rest);
    for (size_t j = 1; j < period.size(); j++) out.push_back(period[(i + j) % period.size()]);
    out.push_back(period[i] - rest);
    if (solid) out.push_back(0.0f);
    return out;
}

// The toolkit context is borrowed and must outlive its use through the returned context. Width and
// height are recorded because there is no image to ask, and group_size needs them when a group is
// pushed.
t_jgraphics *jgraphics_create_internal(juce::Graphics &tk, const juce::AffineTransform &base, double width,
                                       double height) {
    auto *surface = new _jsurface;
    surface->graphics = &tk;
    surface->width = width;
    surface->height = height;
    t_jgraphics *g = new_context(surface, base);
    // Gives up the creator's reference; the context holds its own from new_context and is now what
    // keeps the surface.
    jgraphics_surface_destroy(surface);
    return g;
}

}  // namespace qor::graphics

extern "C" {

t_jgraphics *jgraphics_create(t_jsurface *target) {
    if (target) return new_context(target, {});
    // Without a target the context draws into a 1 by 1 image of its own, so that measuring and
    // path work still have a surface behind them.
    t_jsurface *own = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1, 1);
    t_jgraphics *g = new_context(own, {});
    jgraphics_surface_destroy(own);
    return g;
}

t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom) {
    t_jgraphics *g = jgraphics_create(target);
    // The zoom goes into the base, not the user matrix, so jgraphics_get_matrix does not report it
    // and jgraphics_identity_matrix does not undo it. Later saves copy it with the state.
    g->state->base = juce::AffineTransform::scale(static_cast<float>(zoom));
    return g;
}

t_jgraphics *jgraphics_reference(t_jgraphics *g) {
    if (g) g->refcount++;
    return g;
}

// Frees when the last reference goes. States still on the stack from saves without a restore are
// freed along with the current one, and the context's surface reference goes after them.
void jgraphics_destroy(t_jgraphics *g) {
    if (!g || --g->refcount > 0) return;
    free_state(g->state);
    for (jgraphics_state *st : g->saved) free_state(st);
    jgraphics_surface_destroy(g->own);
    delete g;
}

// The surface the context was made for, even while a group is open; jgraphics_get_group_target
// gives the one being drawn into.
t_jsurface *jgraphics_get_target(t_jgraphics *g) { return g ? g->own : nullptr; }

// The toolkit's state is saved as well because the clip and the font live there and not in the
// copied state. The current path belongs to the context, so neither save nor restore changes it.
void jgraphics_save(t_jgraphics *g) {
    if (!g) return;
    g->saved.push_back(new jgraphics_state(*g->state));
    if (juce::Graphics *tk = g->state->graphics()) tk->saveState();
}

void jgraphics_restore(t_jgraphics *g) {
    if (!g || g->saved.empty()) return;
    jgraphics_state *previous = g->saved.back();
    g->saved.pop_back();
    free_state(g->state);
    g->state = previous;
    // The restore goes to the toolkit context of the state brought back, the one jgraphics_save
    // saved on. When a group ends, the freed state pointed at the group's own context, which had
    // no matching save.
    if (juce::Graphics *tk = previous->graphics()) tk->restoreState();
}

// The save keeps the old target on the stack, and the current state is then pointed at a new
// image. User matrix, base and source stay in force, so drawing lands on the same pixels as it
// would have in the old target.
void jgraphics_push_group(t_jgraphics *g) {
    if (!g) return;
    jgraphics_save(g);
    jgraphics_state &st = state_of(g);
    // Measured before the target is replaced, since the size comes from the surface drawn into
    // until now.
    const juce::Rectangle<int> size = group_size(g);
    t_jsurface *group = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, size.getWidth(), size.getHeight());
    juce::Graphics *tk = qor::graphics::surface_graphics(group);
    // The group's toolkit context is new and knows nothing of the font chosen so far, so it is
    // carried over.
    if (juce::Graphics *old = st.graphics(); old && tk) tk->setFont(old->getCurrentFont());
    jgraphics_surface_destroy(st.target);
    st.target = group;
}

t_jpattern *jgraphics_pop_group(t_jgraphics *g) {
    if (!g) return nullptr;
    // Made before the restore, which frees the state that holds the group.
    t_jpattern *pattern = jgraphics_pattern_create_for_surface(g->state->target);
    jgraphics_restore(g);
    // The group's pixels lie in the target's pixel space: user space maps
    // there through the user matrix and the base transform, so that the
    // group paints back onto the pixels it was drawn for under any zoom.
    if (pattern) pattern->matrix = g->state->user.followedBy(g->state->base);
    return pattern;
}

void jgraphics_pop_group_to_source(t_jgraphics *g) {
    // The source takes its own reference, so the one from the pop is released at the end. If no
    // pattern could be made, the null result clears the source.
    t_jpattern *pattern = jgraphics_pop_group(g);
    jgraphics_set_source(g, pattern);
    jgraphics_pattern_destroy(pattern);
}

t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g) {
    if (!g) return nullptr;
    // Referenced before the restore gives up the state's hold on the group; the caller owns this
    // reference and must release it.
    t_jsurface *s = jgraphics_surface_reference(g->state->target);
    jgraphics_restore(g);
    return s;
}

t_jsurface *jgraphics_get_group_target(t_jgraphics *g) { return g ? g->state->target : nullptr; }

void jgraphics_set_source(t_jgraphics *g, t_jpattern *pattern) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    // Setting the same pattern again changes nothing, not even the matrix recorded with it. The
    // test also keeps drop_source from releasing a pattern that is about to be used again.
    if (pattern == st.source) return;
    drop_source(st);
    if (pattern) {
        st.source = jgraphics_pattern_reference(pattern);
        // Records the user matrix of this moment for prepare_fill. The colour used by the image
        // drawing calls is not touched by a pattern.
        st.source_matrix = st.user;
    }
}

void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    drop_source(st);
    const double *m = st.modulation;
    // The modulation holds a factor and an offset for red, green, blue and alpha in turn. With a
    // red factor of 0.5 and offset of 0.25, a red of 1 becomes 0.75. It is applied here, so a
    // colour set earlier is not changed by a later modulation.
    const t_jrgba c{m[1] + red * m[0], m[3] + green * m[2], m[5] + blue * m[4], m[7] + alpha * m[6]};
    st.source = jgraphics_pattern_create_rgba(c.red, c.green, c.blue, c.alpha);
    // Kept beside the pattern for the image drawing calls, which take their opacity from a colour.
    st.source_colour = juce_color_from_jrgba(&c);
}

void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue) {
    jgraphics_set_source_rgba(g, red, green, blue, 1.0);
}

void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *rgba) {
    if (g && rgba) jgraphics_set_source_rgba(g, rgba->red, rgba->green, rgba->blue, rgba->alpha);
}

void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *surface, double x, double y) {
    t_jpattern *pattern = jgraphics_pattern_create_for_surface(surface);
    // The pattern's matrix leads from user space to the surface's pixels, hence the minus signs:
    // for a surface placed at (10, 20), the user point (10, 20) must give pixel (0, 0).
    if (pattern && (x != 0 || y != 0))
        pattern->matrix = juce::AffineTransform::translation(static_cast<float>(-x), static_cast<float>(-y));
    jgraphics_set_source(g, pattern);
    jgraphics_pattern_destroy(pattern);
}

void jgraphics_set_source_shared(t_jgraphics *g) {
    jgraphics_initpatterns();
    jgraphics_set_source(g, g_shared_pattern);
}

// Multiplies the factors and leaves the offsets alone, so scaling after
// jgraphics_translate_source_rgba does not shrink what was added there.
void jgraphics_scale_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha) {
    if (!g) return;
    double *m = state_of(g).modulation;
    m[0] *= red;
    m[2] *= green;
    m[4] *= blue;
    m[6] *= alpha;
}

void jgraphics_translate_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha) {
    if (!g) return;
    double *m = state_of(g).modulation;
    m[1] += red;
    m[3] += green;
    m[5] += blue;
    m[7] += alpha;
}

// Stored as given and read at the next fill or stroke, so it also counts for a path already under
// way.
void jgraphics_set_fill_rule(t_jgraphics *g, long rule) {
    if (g) g->state->fill_rule = static_cast<int32_t>(rule);
}
long jgraphics_get_fill_rule(t_jgraphics *g) { return g ? g->state->fill_rule : 0; }
void jgraphics_set_line_cap(t_jgraphics *g, long cap) {
    if (g) g->state->line_cap = static_cast<int32_t>(cap);
}
long jgraphics_get_line_cap(t_jgraphics *g) { return g ? g->state->line_cap : 0; }
void jgraphics_set_line_join(t_jgraphics *g, long join) {
    if (g) g->state->line_join = static_cast<int32_t>(join);
}
long jgraphics_get_line_join(t_jgraphics *g) { return g ? g->state->line_join : 0; }
void jgraphics_set_line_width(t_jgraphics *g, double width) {
    if (g) g->state->line_width = width;
}
double jgraphics_get_line_width(t_jgraphics *g) { return g ? g->state->line_width : 0.0; }

// Copies the lengths; a null array or a count of 0 makes the line solid. Values are not judged
// here but when stroking, where an unusable list also gives a solid line.
void jgraphics_set_dash(t_jgraphics *g, const double *dashes, long count, double offset) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    st.dashes.clear();
    for (long i = 0; dashes && i < count; i++) st.dashes.push_back(static_cast<float>(dashes[i]));
    st.dash_offset = offset;
}

void jgraphics_fill(t_jgraphics *g) { fill(g, 1.0, false); }
void jgraphics_fill_preserve(t_jgraphics *g) { fill(g, 1.0, true); }
void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha) { fill(g, alpha, false); }
void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha) { fill(g, alpha, true); }
void jgraphics_stroke(t_jgraphics *g) { stroke(g, 1.0, false); }
void jgraphics_stroke_preserve(t_jgraphics *g) { stroke(g, 1.0, true); }
void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha) { stroke(g, alpha, false); }
void jgraphics_stroke_preserve_with_alpha(t_jgraphics *g, double alpha) { stroke(g, alpha, true); }
void jgraphics_paint(t_jgraphics *g) { paint(g, 1.0); }
void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha) { paint(g, alpha); }

// Narrows the toolkit's clip by a rectangle given in user space. The clip can only shrink this
// way, so callers save before and restore after to get the wider one back.
void jgraphics_clip(t_jgraphics *g, double x, double y, double width, double height) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    juce::Graphics *tk = st.graphics();
    if (!tk) return;
    const juce::AffineTransform to = st.user.followedBy(st.base);
    const juce::Rectangle<float> rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                      static_cast<float>(height));
    // A rectangle that holds every pixel of the clip whole leaves the clip as
    // it is; made a path, it would still turn the clip into an edge table
    // that every later fill must be intersected with. (The clip's bounds are
    // rounded out, so they hold those pixels.)
    if (to.mat01 == 0 && to.mat10 == 0 && width > 0 && height > 0 &&
        rect.transformedBy(to).contains(tk->getClipBounds().toFloat()))
        return;
    // The shortcut above is kept to unturned rectangles because transformedBy gives the bounding
    // box, which for a turned one also covers pixels outside the rectangle.
    juce::Path area;
    area.addRectangle(rect);
    tk->reduceClipRegion(area, to);
}

void jgraphics_translate(t_jgraphics *g, double tx, double ty) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    const float x = static_cast<float>(tx), y = static_cast<float>(ty);
    // The new step comes before the existing matrix, and its opposite comes last in the inverse.
    // After a scale of 2, translating by 10 sends user 0 to 10 and then to 20; the inverse takes
    // 20 to 10 and back to 0.
    set_user(st, juce::AffineTransform::translation(x, y).followedBy(st.user),
             st.inverse.followedBy(juce::AffineTransform::translation(-x, -y)));
}

void jgraphics_rotate(t_jgraphics *g, double angle) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    const float a = static_cast<float>(angle);
    // The angle is in radians. The inverse is extended by the opposite turn, which avoids
    // inverting the whole matrix.
    set_user(st, juce::AffineTransform::rotation(a).followedBy(st.user),
             st.inverse.followedBy(juce::AffineTransform::rotation(-a)));
}

void jgraphics_scale(t_jgraphics *g, double sx, double sy) {
    if (!g) return;
    jgraphics_state &st = state_of(g);
    set_user(st, juce::AffineTransform::scale(static_cast<float>(sx), static_cast<float>(sy)).followedBy(st.user),
             st.inverse.followedBy(
                 juce::AffineTransform::scale(static_cast<float>(1.0 / sx), static_cast<float>(1.0 / sy))));
}

void jgraphics_transform(t_jgraphics *g, const t_jmatrix *matrix) {
    if (!g || !matrix) return;
    jgraphics_state &st = state_of(g);
    // The given matrix acts first and the existing one after it, as in the calls above. An
    // arbitrary matrix has no simple opposite step, so the inverse is computed from the combined
    // result.
    const juce::AffineTransform user = qor::graphics::transform_from_matrix(*matrix).followedBy(st.user);
    set_user(st, user, user.inverted());
}

void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *matrix) {
    if (!g || !matrix) return;
    const juce::AffineTransform user = qor::graphics::transform_from_matrix(*matrix);
    set_user(state_of(g), user, user.inverted());
}

// Reports the user matrix without the base, so a matrix read here and given to
// jgraphics_set_matrix later restores the same placement under any zoom.
void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *matrix) {
    if (g && matrix) *matrix = qor::graphics::matrix_from_transform(g->state->user);
}

void jgraphics_identity_matrix(t_jgraphics *g) {
    if (g) set_user(state_of(g), {}, {});
}

void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y) {
    if (!g || !x || !y) return;
    // Device space here is that of the path, after the user matrix and before the base; in a
    // zoomed view these are not yet the pixels on screen.
    const juce::Point<float> p = to_device(state_of(g), *x, *y);
    *x = p.x;
    *y = p.y;
}

void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y) {
    if (!g || !x || !y) return;
    const juce::Point<float> p =
        juce::Point<float>(static_cast<float>(*x), static_cast<float>(*y)).transformedBy(g->state->inverse);
    *x = p.x;
    *y = p.y;
}

void jgraphics_new_path(t_jgraphics *g) {
    if (g) g->path.clear();
}

void jgraphics_move_to(t_jgraphics *g, double x, double y) {
    if (g) g->path.startNewSubPath(to_device(state_of(g), x, y));
}

void jgraphics_line_to(t_jgraphics *g, double x, double y) {
    if (g) g->path.lineTo(to_device(state_of(g), x, y));
}

void jgraphics_close_path(t_jgraphics *g) {
    if (g) g->path.closeSubPath();
}

void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height) {
    if (!g) return;
    double left = x, right = x + width, top = y, bottom = y + height;
    // Negative sizes are turned round so that the corners run the same way: x 10 with width -4
    // spans 6 to 10. Under the winding rule the direction decides whether overlapping shapes add
    // up or cut each other out.
    if (width < 0) std::swap(left, right);
    if (height < 0) std::swap(top, bottom);
    const jgraphics_state &st = state_of(g);
    g->path.startNewSubPath(to_device(st, left, top));
    g->path.lineTo(to_device(st, right, top));
    g->path.lineTo(to_device(st, right, bottom));
    g->path.lineTo(to_device(st, left, bottom));
    g->path.lineTo(to_device(st, left, top));
    g->path.closeSubPath();
}

void jgraphics_append_path(t_jgraphics *g, t_jpath *path) {
    // The user matrix is applied to the points while they are added, which puts them in the same
    // space as those from jgraphics_move_to; the given path itself stays as it was.
    if (g && path) g->path.addPath(path->path, g->state->user);
}

void jgraphics_path_destroy(t_jpath *path) { delete path; }

void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect srcRect, t_rect destRect) {
    if (!g || !s || !s->image.isValid()) return;
    jgraphics_state &st = state_of(g);
    juce::Graphics *tk = st.graphics();
    if (!tk) return;
    const juce::AffineTransform m = st.user.followedBy(st.base);
    float x0 = static_cast<float>(destRect.x), y0 = static_cast<float>(destRect.y);
    float x1 = static_cast<float>(destRect.x + destRect.width), y1 = static_cast<float>(destRect.y + destRect.height);
    // Two opposite corners are transformed and the image is drawn upright between them, so scaling
    // and moving show but a rotation does not turn the image.
    m.transformPoints(x0, y0, x1, y1);
    auto r = [](double v) { return static_cast<int>(round_half_up(v)); };
    tk->setColour(st.source_colour);
    // Position and size are rounded separately: edges at 10.4 and 20.6 give position 10 and width
    // 10. The colour set above supplies the opacity, and the last argument keeps the image's own
    // colours instead of filling its shape with that colour.
    tk->drawImage(s->image, r(x0), r(y0), r(x1 - x0), r(y1 - y0), r(srcRect.x), r(srcRect.y), r(srcRect.width),
                  r(srcRect.height), false);
}

// Draws the image pixel for pixel at the user origin; a scale in the matrices moves that origin
// but does not resize the image. nearbyint rounds halves to even by default, so 2.5 goes to 2
// where round_half_up goes to 3.
void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s) {
    if (!g || !s || !s->image.isValid()) return;
    jgraphics_state &st = state_of(g);
    juce::Graphics *tk = st.graphics();
    if (!tk) return;
    float x = 0, y = 0;
    st.user.followedBy(st.base).transformPoint(x, y);
    tk->setColour(st.source_colour);
    tk->drawImageAt(s->image, static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y)));
}

void jgraphics_initpatterns(void) {
    // Lets jgraphics_init and jgraphics_set_source_shared both call this, with the work done once
    // until a cleanup.
    if (g_shared_pattern) return;
    g_shared_surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            g_shared_surface->image.setPixelAt(x, y, (x + y) % 2 ? juce::Colours::white : juce::Colours::black);
    g_shared_pattern = jgraphics_pattern_create_for_surface(g_shared_surface);
}

void jgraphics_cleanup(void) {
    jgraphics_pattern_destroy(g_shared_pattern);
    jgraphics_surface_destroy(g_shared_surface);
    // Null again after the release, so that a later jgraphics_initpatterns builds a new pair
    // rather than handing out a freed pattern.
    g_shared_pattern = nullptr;
    g_shared_surface = nullptr;
}

// The display query the patcher layer finds through a symbol: display index,
// work-area flag, rectangle out; 0, or -1 for no such display.
static long display_rect_by_index(long index, long flags, t_rect *r) {
    // The rectangle is left untouched when -1 is returned.
    if (!r || index < 0 || index >= jmonitor_getnumdisplays()) return -1;
    jmonitor_getdisplayrect(flags, index, r);
    return 0;
}

void jgraphics_init(void) {
    jgraphics_initpatterns();
    qor::graphics::install_popup_drawing();
    qor::graphics::register_picture_formats();
    qor::graphics::choose_fallback_face();
    // Both symbols carry the same function as an untyped pointer; whoever looks it up must call it
    // with the parameters and result of display_rect_by_index.
    gensym("i_hate_qorpatcher_unit_tests")->binding = reinterpret_cast<void *>(&display_rect_by_index);
    gensym("jmonitor_getdisplayrect")->binding = reinterpret_cast<void *>(&display_rect_by_index);
    quittask_install(qor::kernel::as_method(jgraphics_cleanup), nullptr);
}

double jgraphics_getglobalzoomfactor(void) { return g_global_zoom; }

void jgraphics_setglobalzoomfactor(double factor) {
    // On that target the call is ignored and the zoom keeps its value. Elsewhere it is stored as a
    // float, so 1.1 reads back as about 1.10000002.
    if (!qor_core_is_qor_target_qtx()) g_global_zoom = static_cast<float>(factor);
}

void jgraphics_setdebugrepaints(long) { error("debugrepaints message is no longer supported!"); }
void jgraphics_setcoalescerepaintrectangles(long) { error("coalescerepaintrectangles message is no longer supported!"); }
void jgraphics_settriggerrepaintsfrommainthread(long) {
    error("triggerrepaintsfrommainthread message is no longer supported!");
}
void jgraphics_setscrollmultiplier(double) {}
long jgraphics_system_canantialiastexttotransparentbg(void) { return 1; }

}  // extern "C"
