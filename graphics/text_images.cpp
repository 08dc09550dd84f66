// Kept images of laid-out text.
//
// The toolkit's software renderer draws a glyph at a whole-pixel translation
// by taking the glyph's edge table from its glyph cache, moving it by the
// glyph's position (to a 256th of a pixel across, to the nearest pixel down,
// to the nearest whole pixel across for a hinted face), clipping it and
// blending the colour into each pixel it covers. Blending one premultiplied
// colour into a transparent pixel gives that colour exactly, and blending
// that pixel into another gives what blending the colour into it directly
// gives, to the last bit. So glyphs that touch no pixel in common, drawn
// into a transparent image that is then copied in, give the pixels that
// drawing them gives. Glyphs that may share a pixel with an earlier glyph
// (an accent over its letter; letters that lean into the next) are drawn
// after the image, one by one as before, so that each pixel receives its
// glyphs' colours in the order they are drawn: the first glyph to touch a
// pixel is in the image, and every later one comes after it.
//
// An image is used only where that reasoning holds: the software renderer,
// a transform from the layout to the pixels that is a translation (the
// renderer's own a whole-pixel one), an image target in colour, and a clip
// that leaves every glyph as it is (a glyph cut by the clip is clipped
// before it is blended, and its pixels are then rounded otherwise): whole
// rectangles around all the text, or a clip made from a path whose rows run
// whole across it. It is used again while each glyph falls at the same
// phase (its position moved by whole pixels, all alike) and in the same
// colour.
#include "graphics/text_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace {

using juce::RenderingHelpers::SoftwareRendererSavedState;
using renderer_base = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SoftwareRendererSavedState>;
using rectangle_clip = SoftwareRendererSavedState::RectangleListRegionType;
using edge_table_clip = SoftwareRendererSavedState::EdgeTableRegionType;

// The renderer's present state: its stack is kept for its subclasses.
struct state_access : renderer_base {
    static SoftwareRendererSavedState &state(renderer_base &r) { return *(r.*(&state_access::stack)); }
};

// The toolkit's placed glyph keeps its font and glyph number to itself, and
// the glyph cache works from them. An explicit instantiation may name
// private members: that is how they are read here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-template-friend"
template <typename Tag, typename Tag::type Member>
struct reach {
    friend typename Tag::type member(Tag) { return Member; }
};
struct glyph_font {
    using type = juce::Font juce::PositionedGlyph::*;
    friend type member(glyph_font);
};
struct glyph_number {
    using type = int juce::PositionedGlyph::*;
    friend type member(glyph_number);
};
struct table_lines {
    using type = juce::HeapBlock<int> juce::EdgeTable::*;
    friend type member(table_lines);
};
struct table_stride {
    using type = int juce::EdgeTable::*;
    friend type member(table_stride);
};
template struct reach<glyph_font, &juce::PositionedGlyph::font>;
template struct reach<glyph_number, &juce::PositionedGlyph::glyph>;
template struct reach<table_lines, &juce::EdgeTable::table>;
template struct reach<table_stride, &juce::EdgeTable::lineStrideElements>;
#pragma GCC diagnostic pop

const juce::Font &font_of(const juce::PositionedGlyph &g) { return g.*member(glyph_font{}); }
int number_of(const juce::PositionedGlyph &g) { return g.*member(glyph_number{}); }

// Whether the clip leaves a glyph inside the area as it is. A clip of whole
// rectangles must hold all of the area. A clip made from a path cuts each
// row of a glyph to the clip's row: left as it is where the clip's row is
// one run at full strength around the area's row, and where the area lies
// inside the clip's bounds.
bool clip_holds(const SoftwareRendererSavedState::BaseRegionType *clip, juce::Rectangle<int> area) {
    if (const auto *rectangles = dynamic_cast<const rectangle_clip *>(clip))
        return rectangles->clip.containsRectangle(area);
    const auto *path = dynamic_cast<const edge_table_clip *>(clip);
    if (!path) return false;
    const juce::EdgeTable &table = path->edgeTable;
    const juce::Rectangle<int> &bounds = table.getMaximumBounds();
    if (!bounds.contains(area)) return false;
    const int *lines = (table.*member(table_lines{})).get();
    const int stride = table.*member(table_stride{});
    for (int y = area.getY(); y < area.getBottom(); y++) {
        const int *line = lines + stride * (y - bounds.getY());
        if (line[0] != 2 || line[2] < 255 || line[1] > area.getX() * 256 || line[3] < area.getRight() * 256)
            return false;
    }
    return true;
}

constexpr int kMostGlyphs = 1024;      // a longer text is drawn glyph by glyph
constexpr long kMostPixels = 1 << 20;  // as is a larger one
// What the kept images of all layouts may hold together (some 2,700 texts
// of a box 100 wide and two lines high); beyond it the least recently drawn
// are let go.
constexpr std::size_t kDefaultLimit = 32u << 20;

// The pixels a glyph's edge table may cover when drawn at the origin, as the
// renderer's glyph cache makes it; shared by every kept image.
struct glyph_key {
    juce::Typeface *face;
    int glyph;
    float height, scale;
    bool operator<(const glyph_key &o) const {
        return std::tie(face, glyph, height, scale) < std::tie(o.face, o.glyph, o.height, o.scale);
    }
};
struct glyph_extent {
    juce::Typeface::Ptr face;  // held, so that its address is not taken again
    juce::Rectangle<int> bounds;
    // Each row's first and last edge, in 256ths of a pixel from the origin:
    // the glyph touches no pixel of the row outside them.
    std::vector<std::pair<int, int>> rows;
    bool hinted = false;
    bool drawn = false;  // false: the glyph has no outline and draws nothing
};

std::mutex g_extents_lock;
std::map<glyph_key, glyph_extent> &g_extents = *new std::map<glyph_key, glyph_extent>;

// The glyph's extent; entries are never removed, so the answer stays valid.
// The glyphs of a run share their font: its face is looked up once.
const glyph_extent *extent_of(const juce::Font &font, int glyph) {
    struct last_font {
        juce::Font font;
        juce::Typeface::Ptr face;
    };
    // Never destroyed, like the extents: the faces they hold outlive the
    // toolkit's shutdown.
    thread_local last_font *last = new last_font;
    if (!last->face || !(font == last->font)) {
        last->font = font;
        last->face = font.getTypefacePtr();
    }
    const juce::Typeface::Ptr &face = last->face;
    if (!face) return nullptr;
    const glyph_key key{face.get(), glyph, font.getHeight(), font.getHorizontalScale()};
    std::lock_guard<std::mutex> hold(g_extents_lock);
    auto found = g_extents.find(key);
    if (found != g_extents.end()) return &found->second;
    glyph_extent e;
    e.face = face;
    e.hinted = face->isHinted();
    const float height = font.getHeight();
    std::unique_ptr<juce::EdgeTable> table(face->getEdgeTableForGlyph(
        glyph, juce::AffineTransform::scale(height * font.getHorizontalScale(), height), height));
    if (table) {
        e.bounds = table->getMaximumBounds();
        e.drawn = true;
        const int *lines = (table.get()->*member(table_lines{})).get();
        const int stride = table.get()->*member(table_stride{});
        for (int y = 0; y < e.bounds.getHeight(); y++) {
            const int *line = lines + stride * y;
            if (line[0] > 0)
                e.rows.emplace_back(line[1], line[2 * line[0] - 1]);
            else
                e.rows.emplace_back(INT32_MAX, INT32_MIN);
        }
    }
    return &g_extents.emplace(key, std::move(e)).first->second;
}

// One glyph as the renderer places it: across in 256ths of a pixel, down in
// pixels, in the target's pixels.
struct placed_glyph {
    const juce::PositionedGlyph *glyph_of;
    const glyph_extent *extent;
    int index;
    bool hinted;
    juce::Colour colour;
    int x256, y;
    juce::Rectangle<int> covers;  // the bounds of its edge table there, which hold what it touches
};

// Where the renderer puts the glyph: the glyph's place through the transform
// and the renderer's own whole-pixel translation, to the nearest pixel
// across for a hinted face, each computed as the renderer computes it.
bool place(const juce::PositionedGlyph &g, bool hinted, const juce::AffineTransform &transform,
           juce::Point<int> offset, int &x256, int &y, int &left) {
    const juce::AffineTransform t =
        juce::AffineTransform::translation(g.getLeft(), g.getBaselineY()).followedBy(transform);
    juce::Point<float> pos(t.getTranslationX(), t.getTranslationY());
    pos += offset.toFloat();
    if (hinted) pos.x = std::floor(pos.x + 0.5f);
    if (!(std::abs(pos.x) < 30000.0f && std::abs(pos.y) < 30000.0f)) return false;
    x256 = static_cast<int>(pos.x * 256.0f);
    y = juce::roundToInt(pos.y);
    left = static_cast<int>(std::floor(pos.x));
    return true;
}

}  // namespace

namespace qor::graphics {

class text_image {
public:
    // The glyphs that share no pixel with an earlier glyph, blended into a
    // transparent image, of which the pixels they touched are kept: runs of
    // them along its rows, from its top left corner; the other glyphs, drawn
    // after it in their order.
    struct run {
        int16_t x, y, count;
        int32_t first;
    };
    std::vector<run> runs;
    std::vector<juce::PixelARGB> pixels;
    juce::Point<int> at;  // its top left in the target's pixels when made
    std::vector<std::pair<int, juce::Colour>> after;
    // Each drawn glyph: its index, whether its face is hinted, and its place
    // when made.
    std::vector<int> index, x256, y;
    std::vector<bool> hinted;
    juce::Rectangle<int> covers;  // all of them
    juce::Colour plain;           // the context's colour, for a layout without runs
    std::size_t bytes = 0;
    text_image *older = nullptr, *newer = nullptr;

    bool held() const { return !index.empty(); }
};

}  // namespace qor::graphics

namespace {

using qor::graphics::text_image;

// The kept images, most recently drawn first, and what they hold.
struct kept_images {
    std::mutex lock;
    text_image *newest = nullptr, *oldest = nullptr;
    std::size_t bytes = 0, count = 0, limit = kDefaultLimit;

    void unlink(text_image *t) {
        (t->older ? t->older->newer : oldest) = t->newer;
        (t->newer ? t->newer->older : newest) = t->older;
        t->older = t->newer = nullptr;
    }
    void push(text_image *t) {
        t->older = newest;
        t->newer = nullptr;
        (newest ? newest->newer : oldest) = t;
        newest = t;
    }
    void add(text_image *t) {
        push(t);
        bytes += t->bytes;
        ++count;
    }
    void remove(text_image *t) {
        unlink(t);
        bytes -= t->bytes;
        --count;
    }
    // Lets the least recently drawn go until the images fit the limit; an
    // image let go keeps its record, emptied, so that its layout finds it
    // holding nothing.
    void trim() {
        while (bytes > limit && oldest) {
            text_image *t = oldest;
            remove(t);
            *t = text_image{};
        }
    }
};

kept_images &kept() {
    static kept_images *k = new kept_images;  // outlives the layouts freed at exit
    return *k;
}

// Where each glyph to draw falls and what it may touch, in drawing order;
// false when a glyph does not allow an image.
bool place_glyphs(const juce::GlyphArrangement &glyphs, const std::vector<qor::graphics::glyph_run> &runs,
                  juce::Colour plain, const juce::AffineTransform &transform, juce::Point<int> offset,
                  std::vector<placed_glyph> &out) {
    out.clear();
    const auto add = [&](int i, juce::Colour colour) {
        const juce::PositionedGlyph &g = glyphs.begin()[i];
        if (g.isWhitespace()) return true;
        const juce::Font &font = font_of(g);
        if (runs.empty() && font.isUnderlined()) return false;  // the arrangement draws the line itself
        const glyph_extent *e = extent_of(font, number_of(g));
        if (!e) return false;
        if (!e->drawn) return true;
        placed_glyph p{&g, e, i, e->hinted, colour, 0, 0, {}};
        int left = 0;
        if (!place(g, e->hinted, transform, offset, p.x256, p.y, left)) return false;
        p.covers = e->bounds.translated(left, p.y);
        out.push_back(p);
        return static_cast<int>(out.size()) <= kMostGlyphs;
    };
    if (runs.empty()) {
        for (int i = 0; i < glyphs.getNumGlyphs(); i++)
            if (!add(i, plain)) return false;
        return true;
    }
    for (const qor::graphics::glyph_run &run : runs)
        for (int i = run.first; i < run.first + run.count && i < glyphs.getNumGlyphs(); i++)
            if (!add(i, run.colour)) return false;
    return true;
}

// The shift in whole pixels that brings the image's glyphs onto where they
// fall now, if every glyph moved alike and by whole pixels (and the colour
// of a layout without runs stayed). The layout's glyphs and runs are those
// the image was made of: it is let go with them.
bool same_phase(const text_image &image, const juce::GlyphArrangement &glyphs, bool runs, juce::Colour plain,
                const juce::AffineTransform &transform, juce::Point<int> offset, juce::Point<int> &shift) {
    if (!image.held() || image.index.empty() || (!runs && plain != image.plain)) return false;
    int dx = 0, dy = 0;
    for (size_t i = 0; i < image.index.size(); i++) {
        if (image.index[i] >= glyphs.getNumGlyphs()) return false;
        int x256 = 0, y = 0, left = 0;
        if (!place(glyphs.begin()[image.index[i]], image.hinted[i], transform, offset, x256, y, left)) return false;
        if (i == 0) {
            dx = x256 - image.x256[0];
            dy = y - image.y[0];
            if (dx % 256 != 0) return false;
        } else if (x256 - image.x256[i] != dx || y - image.y[i] != dy) {
            return false;
        }
    }
    shift = {dx / 256, dy};
    return true;
}

// Whether the two glyphs may touch a pixel in common: on a row both cover,
// the pixels between their first and last edges meet.
bool may_share_pixels(const placed_glyph &a, const placed_glyph &b) {
    const juce::Rectangle<int> both = a.covers.getIntersection(b.covers);
    if (both.isEmpty()) return false;
    const auto span = [](const placed_glyph &p, int y) {
        const std::pair<int, int> &row = p.extent->rows[static_cast<size_t>(y - p.covers.getY())];
        return std::pair<int, int>{(row.first + p.x256) >> 8, (row.second + p.x256) >> 8};
    };
    for (int y = both.getY(); y < both.getBottom(); y++) {
        const auto &ra = a.extent->rows[static_cast<size_t>(y - a.covers.getY())];
        const auto &rb = b.extent->rows[static_cast<size_t>(y - b.covers.getY())];
        if (ra.first > ra.second || rb.first > rb.second) continue;  // a row without edges
        const auto sa = span(a, y), sb = span(b, y);
        if (sa.first <= sb.second && sb.first <= sa.second) return true;
    }
    return false;
}

// Blends the glyphs that share no pixel with an earlier one into a
// transparent image, and notes the others. A glyph that may share a pixel
// with an earlier one comes after it in each pixel both touch; so does
// every glyph that may share one with it, and so on: in each pixel, the
// first glyph to touch it is in the image and all others come after.
// False, with nothing kept, should a pixel outside the glyphs' bounds be
// touched.
bool make_image(text_image &image, const std::vector<placed_glyph> &placed) {
    const size_t n = placed.size();
    std::vector<char> later(n, 0);
    juce::Rectangle<int> area;
    for (size_t i = 0; i < n; i++) {
        for (size_t j = 0; j < i && !later[i]; j++)
            if (may_share_pixels(placed[j], placed[i])) later[i] = 1;
        if (later[i])
            image.after.emplace_back(placed[i].index, placed[i].colour);
        else
            area = area.isEmpty() ? placed[i].covers : area.getUnion(placed[i].covers);
    }
    // A pixel wider each side: where a glyph's place is just left of a whole
    // pixel, the renderer rounds its bounds the other way there.
    area = area.expanded(1, 0);
    image.at = area.getPosition();
    thread_local juce::Image scratch;
    if (!scratch.isValid() || scratch.getWidth() < area.getWidth() || scratch.getHeight() < area.getHeight())
        scratch = juce::Image(juce::Image::ARGB, std::max(area.getWidth(), scratch.isValid() ? scratch.getWidth() : 256),
                              std::max(area.getHeight(), scratch.isValid() ? scratch.getHeight() : 64), false,
                              juce::SoftwareImageType());
    const juce::Rectangle<int> used(area.getWidth(), area.getHeight());
    {
        const juce::Image::BitmapData rows(scratch, used.getX(), used.getY(), used.getWidth(), used.getHeight(),
                                           juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < used.getHeight(); y++)
            std::memset(rows.getLinePointer(y), 0, static_cast<size_t>(used.getWidth() * rows.pixelStride));
    }
    {
        juce::Graphics g(scratch);
        g.reduceClipRegion(used);
        juce::LowLevelGraphicsContext &context = g.getInternalContext();
        for (size_t i = 0; i < n; i++) {
            if (later[i]) continue;
            const placed_glyph &p = placed[i];
            const juce::PositionedGlyph &glyph = *p.glyph_of;
            g.setColour(p.colour);
            context.setFont(font_of(glyph));
            // The same place in 256ths and pixels, from the image's corner.
            context.drawGlyph(number_of(glyph), juce::AffineTransform::translation(
                                                    static_cast<float>(p.x256 - 256 * area.getX()) / 256.0f,
                                                    static_cast<float>(p.y - area.getY())));
        }
    }
    // Blending a transparent pixel leaves what lies below as it is: only the
    // others are kept, in runs along the rows (a short gap inside a run is
    // cheaper to blend than to start another run).
    const juce::Image::BitmapData data(scratch, used.getX(), used.getY(), used.getWidth(), used.getHeight(),
                                       juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> within;  // the image glyphs' bounds, from its corner
    for (size_t i = 0; i < n; i++)
        if (!later[i]) within = within.isEmpty() ? placed[i].covers : within.getUnion(placed[i].covers);
    within -= area.getPosition();
    constexpr int kGap = 6;
    const auto each_run = [&](auto &&take) {
        for (int y = 0; y < used.getHeight(); y++) {
            const auto *row = reinterpret_cast<const juce::PixelARGB *>(data.getLinePointer(y));
            int x = 0;
            while (x < used.getWidth()) {
                if (row[x].getNativeARGB() == 0) {
                    x++;
                    continue;
                }
                const int start = x;
                int end = x;  // past the last pixel kept
                while (x < used.getWidth() && x - end <= kGap) {
                    if (row[x].getNativeARGB() != 0) end = x + 1;
                    x++;
                }
                if (!take(row, start, y, end - start)) return false;
                x = end;
            }
        }
        return true;
    };
    size_t runs = 0, pixels = 0;
    if (!each_run([&](const juce::PixelARGB *, int x, int y, int count) {
            ++runs;
            pixels += static_cast<size_t>(count);
            return within.contains(juce::Rectangle<int>(x, y, count, 1));
        }))
        return false;
    image.runs.reserve(runs);
    image.pixels.reserve(pixels);
    each_run([&](const juce::PixelARGB *row, int x, int y, int count) {
        image.runs.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(count),
                              static_cast<int32_t>(image.pixels.size())});
        image.pixels.insert(image.pixels.end(), row + x, row + x + count);
        return true;
    });
    image.bytes = image.runs.size() * sizeof(text_image::run) + image.pixels.size() * sizeof(juce::PixelARGB) +
                  image.after.size() * sizeof(image.after[0]) + n * (3 * sizeof(int) + 1);
    return true;
}

// Blends the kept pixels into the target's, as the renderer blends an image
// drawn at a whole-pixel place over them.
template <typename Pixel>
void blend_into(const text_image &image, juce::Image::BitmapData &target, juce::Point<int> at) {
    for (const text_image::run &r : image.runs) {
        auto *to = reinterpret_cast<Pixel *>(target.getPixelPointer(at.x + r.x, at.y + r.y));
        const juce::PixelARGB *from = image.pixels.data() + r.first;
        for (int i = 0; i < r.count; i++) {
            to->blend(from[i]);
            to = juce::addBytesToPointer(to, target.pixelStride);
        }
    }
}

}  // namespace

namespace qor::graphics {

void text_image_deleter::operator()(text_image *image) const {
    if (!image) return;
    kept_images &k = kept();
    {
        std::lock_guard<std::mutex> hold(k.lock);
        if (image->held()) k.remove(image);
    }
    delete image;
}

bool draw_through_text_image(text_image_ptr &image, const juce::GlyphArrangement &glyphs,
                             const std::vector<glyph_run> &runs, juce::Graphics &tk,
                             const juce::AffineTransform &transform) {
    if (!transform.isOnlyTranslation()) return false;
    auto *renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer *>(&tk.getInternalContext());
    if (!renderer) return false;
    SoftwareRendererSavedState &state = state_access::state(*renderer);
    if (!state.transform.isOnlyTranslated || !state.clip) return false;
    const juce::Image::PixelFormat format = state.image.getFormat();
    if (format != juce::Image::ARGB && format != juce::Image::RGB) return false;
    if (runs.empty() && !state.fillType.isColour()) return false;

    const juce::Colour plain = state.fillType.colour;
    const juce::Point<int> offset = state.transform.offset;

    kept_images &k = kept();
    std::lock_guard<std::mutex> hold(k.lock);
    juce::Point<int> shift;
    if (!image || !same_phase(*image, glyphs, !runs.empty(), plain, transform, offset, shift)) {
        thread_local std::vector<placed_glyph> placed;
        if (!place_glyphs(glyphs, runs, plain, transform, offset, placed) || placed.empty()) return false;
        juce::Rectangle<int> covers = placed[0].covers;
        for (const placed_glyph &p : placed) covers = covers.getUnion(p.covers);
        if (!clip_holds(state.clip.get(), covers) || !state.image.getBounds().contains(covers)) return false;
        if (static_cast<long>(covers.getWidth()) * covers.getHeight() > kMostPixels ||
            std::max(covers.getWidth(), covers.getHeight()) > 30000)
            return false;
        if (!image) image.reset(new text_image);
        if (image->held()) k.remove(image.get());
        *image = text_image{};
        if (!make_image(*image, placed)) {
            *image = text_image{};
            return false;
        }
        image->covers = covers;
        image->plain = plain;
        for (const placed_glyph &p : placed) {
            image->index.push_back(p.index);
            image->hinted.push_back(p.hinted);
            image->x256.push_back(p.x256);
            image->y.push_back(p.y);
        }
        shift = {};
        k.add(image.get());
    } else {
        const juce::Rectangle<int> now = image->covers + shift;
        if (!clip_holds(state.clip.get(), now) || !state.image.getBounds().contains(now)) return false;
        k.unlink(image.get());
        k.push(image.get());
    }
    // The kept pixels blended in, then the glyphs that come after drawn as
    // they are.
    const juce::Point<int> at = image->at + shift;
    {
        juce::Image::BitmapData target(state.image, juce::Image::BitmapData::readWrite);
        if (format == juce::Image::ARGB)
            blend_into<juce::PixelARGB>(*image, target, at);
        else
            blend_into<juce::PixelRGB>(*image, target, at);
    }
    tk.saveState();
    for (const auto &[index, colour] : image->after) {
        tk.setColour(runs.empty() ? plain : colour);
        glyphs.begin()[index].draw(tk, transform);
    }
    tk.restoreState();
    k.trim();
    return true;
}

}  // namespace qor::graphics
