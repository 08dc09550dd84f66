/*
 * Draws toolkit graphics calls into a one-page PDF through cairo functions looked up at run time.
 * The constructor opens a staging file, a stream surface and a drawing context; drawing calls turn
 * paths, images and glyph outlines into cairo operations, and finish() closes everything in order
 * and renames the staging file over the target. Cairo holds the transform and clip, while a
 * parallel stack holds fill, opacity, font and open layers, so saves and restores must move both
 * together. A null drawing context marks a failed or finished export and turns drawing calls into
 * no-ops.
 */
#include "graphics/pdf_context.h"

#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_manager.h"
#include "qor/qor.h"
#include "qor/qor_logging.h"

namespace qor::graphics {

namespace {

// cairo, and the X libraries it brings with it, is opened the first time a
// PDF is made, so that a program that never exports one (a headless run
// above all) never maps them.
#define QOR_CAIRO_FUNCTIONS(X) \
    X(cairo_clip) \
    X(cairo_clip_extents) \
    X(cairo_close_path) \
    X(cairo_create) \
    X(cairo_curve_to) \
    X(cairo_destroy) \
    X(cairo_fill) \
    X(cairo_image_surface_create) \
    X(cairo_image_surface_get_data) \
    X(cairo_image_surface_get_stride) \
    X(cairo_line_to) \
    X(cairo_matrix_init) \
    X(cairo_matrix_invert) \
    X(cairo_move_to) \
    X(cairo_new_path) \
    X(cairo_paint_with_alpha) \
    X(cairo_pattern_add_color_stop_rgba) \
    X(cairo_pattern_create_for_surface) \
    X(cairo_pattern_create_linear) \
    X(cairo_pattern_create_radial) \
    X(cairo_pattern_destroy) \
    X(cairo_pattern_set_extend) \
    X(cairo_pattern_set_matrix) \
    X(cairo_pdf_surface_create_for_stream) \
    X(cairo_pop_group_to_source) \
    X(cairo_push_group) \
    X(cairo_rectangle) \
    X(cairo_restore) \
    X(cairo_save) \
    X(cairo_set_fill_rule) \
    X(cairo_set_source) \
    X(cairo_set_source_rgba) \
    X(cairo_set_source_surface) \
    X(cairo_show_page) \
    X(cairo_status) \
    X(cairo_surface_destroy) \
    X(cairo_surface_finish) \
    X(cairo_surface_flush) \
    X(cairo_surface_mark_dirty) \
    X(cairo_surface_status) \
    X(cairo_transform) \
    X(cairo_translate)

// Holds one pointer per name in the list above. decltype takes the type from cairo's header
// without referring to the symbol itself, so the program needs no link to the library. A function
// used below must be in the list to have a member here.
struct CairoLibrary {
#define QOR_CAIRO_MEMBER(name) decltype(&::name) name = nullptr;
    QOR_CAIRO_FUNCTIONS(QOR_CAIRO_MEMBER)
#undef QOR_CAIRO_MEMBER
    bool loaded = false;
};

// The static is initialised once, even with several threads calling, and its result is kept: a
// failed load is not tried again in the same process. The handle is not closed, since the pointers
// are good only while the library stays mapped.
const CairoLibrary &cairo() {
    static const CairoLibrary library = [] {
        CairoLibrary l;
        void *handle = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        // Every pointer is still null here, so nothing may be called through the result until
        // loaded has been seen to be true.
        if (!handle) return l;
        bool all = true;
// A single missing name leaves loaded false, so a library that lacks one function counts as no
// library at all.
#define QOR_CAIRO_RESOLVE(name) \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    all = all && l.name;
        QOR_CAIRO_FUNCTIONS(QOR_CAIRO_RESOLVE)
#undef QOR_CAIRO_RESOLVE
        l.loaded = all;
        return l;
    }();
    return library;
}

}  // namespace

namespace {

// The toolkit's transform as cairo's matrix.
cairo_matrix_t matrix_of(const juce::AffineTransform &t) {
    cairo_matrix_t m;
    // cairo takes the matrix column by column, hence mat10 before mat01. A translation by (5, 7)
    // has mat02 = 5 and mat12 = 7, which land in the last two places.
    cairo().cairo_matrix_init(&m, t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12);
    return m;
}

// The path as cairo's current path, its points through the transform.
void set_path(cairo_t *cr, const juce::Path &path, const juce::AffineTransform &t) {
    // cairo keeps adding to the current path, so whatever was there is dropped first.
    cairo().cairo_new_path(cr);
    juce::Path::Iterator i(path);
    // The end of the last segment, after the transform; the quadratic case needs it as its
    // starting point.
    double lastX = 0, lastY = 0;
    while (i.next()) {
        float x1 = i.x1, y1 = i.y1, x2 = i.x2, y2 = i.y2, x3 = i.x3, y3 = i.y3;
        switch (i.elementType) {
            case juce::Path::Iterator::startNewSubPath:
                t.transformPoint(x1, y1);
                cairo().cairo_move_to(cr, x1, y1);
                lastX = x1, lastY = y1;
                break;
            case juce::Path::Iterator::lineTo:
                t.transformPoint(x1, y1);
                cairo().cairo_line_to(cr, x1, y1);
                lastX = x1, lastY = y1;
                break;
            case juce::Path::Iterator::quadraticTo: {
                t.transformPoints(x1, y1, x2, y2);
                // The quadratic as the cubic through the same points.
                const double c1x = lastX + 2.0 / 3.0 * (x1 - lastX), c1y = lastY + 2.0 / 3.0 * (y1 - lastY);
                // Each cubic control point lies two thirds of the way from an end to the
                // quadratic's control point. From (0, 0) by (3, 6) to (6, 0), they are (2, 4) and
                // (4, 4).
                const double c2x = x2 + 2.0 / 3.0 * (x1 - x2), c2y = y2 + 2.0 / 3.0 * (y1 - y2);
                cairo().cairo_curve_to(cr, c1x, c1y, c2x, c2y, x2, y2);
                lastX = x2, lastY = y2;
                break;
            }
            case juce::Path::Iterator::cubicTo:
                t.transformPoints(x1, y1, x2, y2, x3, y3);
                cairo().cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
                lastX = x3, lastY = y3;
                break;
            case juce::Path::Iterator::closePath:
                cairo().cairo_close_path(cr);
                break;
        }
    }
    // The rule stays set in the context, so the fill or clip that follows reads the path as the
    // toolkit would.
    cairo().cairo_set_fill_rule(cr, path.isUsingNonZeroWinding() ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// A copy of the image's pixels as a cairo surface (both premultiplied ARGB).
cairo_surface_t *surface_of(const juce::Image &source) {
    // The pixel loop reads PixelARGB values, so an image in another format has to be converted
    // first. The caller owns the surface returned and must destroy it.
    const juce::Image image = source.convertedToFormat(juce::Image::ARGB);
    const int w = image.getWidth(), h = image.getHeight();
    cairo_surface_t *s = cairo().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // cairo reports failure through a surface in an error state, not a null pointer. It has no
    // pixels to write, but the caller can use and destroy it as usual.
    if (cairo().cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
    // so that it does not work from stale contents.
    cairo().cairo_surface_flush(s);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    unsigned char *out = cairo().cairo_image_surface_get_data(s);
    const int stride = cairo().cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride in bytes, which may be more than 4 * w.
        auto *row = reinterpret_cast<uint32_t *>(out + y * stride);
        for (int x = 0; x < w; ++x) {
            const juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB *>(data.getPixelPointer(x, y));
            // cairo's pixel is one native-endian word with alpha on top: half-transparent red,
            // premultiplied to alpha 128 and red 128, becomes 0x80800000.
            row[x] = (uint32_t(p.getAlpha()) << 24) | (uint32_t(p.getRed()) << 16) | (uint32_t(p.getGreen()) << 8) |
                     uint32_t(p.getBlue());
        }
    }
    cairo().cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

struct PDFCoreGraphicsContext::Impl {
    // The part of the toolkit's state that is applied only when something is drawn. Transform and
    // clip are left to cairo's own save and restore.
    struct State {
        juce::FillType fill{juce::Colours::black};
        float opacity = 1.0f;
        juce::Font font;
        int layers = 0;  // transparency layers begun in this state
    };
    // Both pointers are null until the constructor gets that far and again after finish().
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
    // The file is written here rather than by cairo, which loses the
    // failure of the writes it makes when the surface is finished.
    std::FILE *file = nullptr;
    // Set by the stream callback and read in finish() after the file is closed.
    bool writeFailed = false;
    // The file is made under a name of its own beside the one asked for
    // (what a link leads to), which it replaces once written whole: a failed
    // export leaves the older file as it was.
    std::string target, staging;
    // Never empty: it starts with one state and restoreState() keeps the last, so state() can use
    // back() unchecked.
    std::vector<State> states{State{}};
    // One entry for each open layer across all the states, the innermost last.
    std::vector<float> layerOpacities;

    State &state() { return states.back(); }

    // Makes the current fill cairo's source.
    void setSource() {
        const State &s = state();
        const juce::FillType &f = s.fill;
        const float opacity = s.opacity * f.getOpacity();
        if (f.isColour()) {
            const juce::Colour c = f.colour;
            cairo().cairo_set_source_rgba(cr, c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha() * opacity);
            return;
        }
        if (f.isGradient()) {
            const juce::ColourGradient &g = *f.gradient;
            // A radial gradient runs from radius 0 at point1 out to the distance of point2: (10,
            // 10) and (13, 14) give a radius of 5.
            cairo_pattern_t *p = g.isRadial ? cairo().cairo_pattern_create_radial(g.point1.x, g.point1.y, 0, g.point1.x, g.point1.y,
                                                                          g.point1.getDistanceFrom(g.point2))
                                            : cairo().cairo_pattern_create_linear(g.point1.x, g.point1.y, g.point2.x, g.point2.y);
            for (int i = 0; i < g.getNumColours(); ++i) {
                const juce::Colour c = g.getColour(i);
                // The opacity goes into each stop, because a fill takes no alpha of its own.
                cairo().cairo_pattern_add_color_stop_rgba(p, g.getColourPosition(i), c.getFloatRed(), c.getFloatGreen(),
                                                  c.getFloatBlue(), c.getFloatAlpha() * opacity);
            }
            cairo_matrix_t m = matrix_of(f.transform);
            // cairo's pattern matrix leads from drawing coordinates to the pattern, the opposite
            // way to the fill's transform. A fill scaled by 2 needs a matrix of 0.5, so that x =
            // 10 looks up 5. A transform with no inverse leaves the pattern at identity.
            if (cairo().cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) cairo().cairo_pattern_set_matrix(p, &m);
            cairo().cairo_set_source(cr, p);
            // The context holds its own reference to the source, so this one can be given up at
            // once.
            cairo().cairo_pattern_destroy(p);
            return;
        }
        if (f.isTiledImage()) {
            cairo_surface_t *img = surface_of(f.image);
            cairo_pattern_t *p = cairo().cairo_pattern_create_for_surface(img);
            // Without this, cairo would leave everything outside the image's own rectangle
            // transparent.
            cairo().cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            cairo_matrix_t m = matrix_of(f.transform);
            if (cairo().cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) cairo().cairo_pattern_set_matrix(p, &m);
            cairo().cairo_set_source(cr, p);
            cairo().cairo_pattern_destroy(p);
            // The pattern keeps the surface alive for as long as it is the source.
            cairo().cairo_surface_destroy(img);
            return;
        }
        cairo().cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
};

// Any early return leaves the drawing context null, which isValid() and the drawing methods test.
PDFCoreGraphicsContext::PDFCoreGraphicsContext(const std::string &file, double width, double height)
    : impl_(std::make_unique<Impl>()) {
    if (!cairo().loaded) {
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "[OSXPDFRenderer] Error creating pdf context");
        return;
    }
    // Tells apart contexts made in one process, on any thread; the process id tells apart
    // processes.
    static std::atomic<unsigned> serial{0};
    impl_->target = qor::platform::through_link(file.c_str());
    // The staging file sits in the target's directory because a rename replaces a file in one step
    // only within a file system. For /home/a/x.pdf, process 42 begins with /home/a/.qor-pdf-42-0.
    impl_->staging = std::filesystem::path(impl_->target).parent_path().string() + "/.qor-pdf-" +
                     std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
    // The x makes opening fail if the name already exists, so no other file is overwritten.
    impl_->file = std::fopen(impl_->staging.c_str(), "wbx");
    if (!impl_->file) {
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "[OSXPDFRenderer] Error creating pdf context");
        return;
    }
    // The closure is the Impl, whose address stays fixed because it lives behind a unique_ptr. A
    // short write counts as a failure.
    auto write = [](void *closure, const unsigned char *data, unsigned int length) {
        auto *impl = static_cast<Impl *>(closure);
        if (std::fwrite(data, 1, length, impl->file) == length) return CAIRO_STATUS_SUCCESS;
        impl->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    };
    impl_->surface = cairo().cairo_pdf_surface_create_for_stream(write, impl_.get(), width, height);
    // A surface in an error state still has to be destroyed. Clearing the file pointer as well
    // makes the later finish() in the destructor leave the files alone.
    if (cairo().cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) {
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "[OSXPDFRenderer] Error creating pdf context");
        cairo().cairo_surface_destroy(impl_->surface);
        impl_->surface = nullptr;
        std::fclose(impl_->file);
        impl_->file = nullptr;
        std::remove(impl_->staging.c_str());
        return;
    }
    // A file replaced keeps its permissions.
    struct stat st {};
    // The mask drops the file type bits: a mode of 0100640 gives 0640. With no file at the target,
    // the staging file keeps the mode it was created with.
    if (::stat(impl_->target.c_str(), &st) == 0) ::fchmod(::fileno(impl_->file), st.st_mode & 07777);
    impl_->cr = cairo().cairo_create(impl_->surface);
}

// The result is lost here, so a caller that must know whether the file was written has to call
// finish() itself. After that, this call finds null pointers and does nothing.
PDFCoreGraphicsContext::~PDFCoreGraphicsContext() { finish(); }

// Takes things down from the context to the surface to the file, since each still writes through
// the next. A second call returns false even if the first succeeded.
bool PDFCoreGraphicsContext::finish() {
    bool written = isValid();
    if (impl_->cr) {
        cairo().cairo_show_page(impl_->cr);
        // The status must be read before the context that holds it is destroyed.
        written = written && cairo().cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS;
        cairo().cairo_destroy(impl_->cr);
        impl_->cr = nullptr;
    }
    if (impl_->surface) {
        // cairo writes the remaining parts of the PDF here through the callback, so the file must
        // still be open.
        cairo().cairo_surface_finish(impl_->surface);
        written = written && cairo().cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
        cairo().cairo_surface_destroy(impl_->surface);
        impl_->surface = nullptr;
    }
    if (impl_->file) {
        // The data is forced to disk before the rename, so that the target's name does not come to
        // stand for contents still in memory.
        written = std::fflush(impl_->file) == 0 && ::fsync(::fileno(impl_->file)) == 0 && written;
        // fclose stands first in the condition so that the file is closed even when an earlier
        // step failed.
        written = std::fclose(impl_->file) == 0 && written && !impl_->writeFailed;
        impl_->file = nullptr;
        // Only a file written whole takes the target's place; otherwise the staging file is
        // removed.
        if (written && std::rename(impl_->staging.c_str(), impl_->target.c_str()) != 0) written = false;
        if (!written) std::remove(impl_->staging.c_str());
        return written;
    }
    return false;
}

// The null test comes first because the cairo pointers themselves may be null. The drawing methods
// test only for null: a context in an error state ignores further drawing.
bool PDFCoreGraphicsContext::isValid() const { return impl_->cr && cairo().cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS; }

// Adds to the transform in force: origins of (10, 0) and then (5, 0) put the origin at (15, 0).
void PDFCoreGraphicsContext::setOrigin(juce::Point<int> o) {
    if (impl_->cr) cairo().cairo_translate(impl_->cr, o.x, o.y);
}

void PDFCoreGraphicsContext::addTransform(const juce::AffineTransform &t) {
    if (!impl_->cr) return;
    const cairo_matrix_t m = matrix_of(t);
    // The new transform acts on coordinates before those already in force.
    cairo().cairo_transform(impl_->cr, &m);
}

// Clips only ever shrink the region; restoreState() brings a larger one back. The path needs no
// reset, since each fill or clip in this class clears the path it used.
bool PDFCoreGraphicsContext::clipToRectangle(const juce::Rectangle<int> &r) {
    if (!impl_->cr) return false;
    cairo().cairo_rectangle(impl_->cr, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    cairo().cairo_clip(impl_->cr);
    return !isClipEmpty();
}

bool PDFCoreGraphicsContext::clipToRectangleList(const juce::RectangleList<int> &list) {
    if (!impl_->cr) return false;
    cairo().cairo_new_path(impl_->cr);
    for (const auto &r : list) cairo().cairo_rectangle(impl_->cr, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    // With the winding rule, overlapping rectangles stay inside the clip instead of cancelling
    // out. An empty list clips everything away.
    cairo().cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_WINDING);
    cairo().cairo_clip(impl_->cr);
    return !isClipEmpty();
}

void PDFCoreGraphicsContext::excludeClipRectangle(const juce::Rectangle<int> &r) {
    if (!impl_->cr) return;
    // Under the even-odd rule, a rectangle inside a larger one becomes a hole. With a clip of
    // 0..100 both ways and r at (10, 10) sized 20 x 20, the outer rectangle is (-1, -1) sized 102
    // x 102, and all but r remains. The union keeps r within the outer rectangle.
    const juce::Rectangle<int> all = getClipBounds().getUnion(r).expanded(1);
    cairo().cairo_new_path(impl_->cr);
    cairo().cairo_rectangle(impl_->cr, all.getX(), all.getY(), all.getWidth(), all.getHeight());
    cairo().cairo_rectangle(impl_->cr, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    cairo().cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo().cairo_clip(impl_->cr);
}

void PDFCoreGraphicsContext::clipToPath(const juce::Path &path, const juce::AffineTransform &t) {
    if (!impl_->cr) return;
    set_path(impl_->cr, path, t);
    cairo().cairo_clip(impl_->cr);
}

// A mask of an image's alpha has no vector form: its bounds clip instead.
void PDFCoreGraphicsContext::clipToImageAlpha(const juce::Image &image, const juce::AffineTransform &t) {
    // The transform is applied to the corners, so a rotated image clips to a rotated rectangle.
    juce::Path p;
    p.addRectangle(image.getBounds().toFloat());
    clipToPath(p, t);
}

// Compares bounding boxes only, so it can be true for a rectangle that lies wholly in a hole of
// the clip.
bool PDFCoreGraphicsContext::clipRegionIntersects(const juce::Rectangle<int> &r) { return getClipBounds().intersects(r); }

// The extents are in current coordinates, so they change with the transform: a page 200 wide is
// 100 wide under a scale of 2. Fractions round outwards, 0.2..9.5 becoming 0..10.
juce::Rectangle<int> PDFCoreGraphicsContext::getClipBounds() const {
    if (!impl_->cr) return {};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo().cairo_clip_extents(impl_->cr, &x1, &y1, &x2, &y2);
    return juce::Rectangle<double>::leftTopRightBottom(x1, y1, x2, y2).getSmallestIntegerContainer();
}

bool PDFCoreGraphicsContext::isClipEmpty() const { return getClipBounds().isEmpty(); }

void PDFCoreGraphicsContext::saveState() {
    if (impl_->cr) cairo().cairo_save(impl_->cr);
    Impl::State copy = impl_->state();
    // Layers belong to the state that began them, so the copy starts at none and restoring it
    // leaves the outer state's layers open.
    copy.layers = 0;
    impl_->states.push_back(copy);
}

// Layers begun in this state are closed before cairo's restore, because a group has a save of its
// own inside and the two must nest. An unmatched call is ignored, as an extra cairo_restore would
// put the context into a lasting error.
void PDFCoreGraphicsContext::restoreState() {
    if (impl_->states.size() <= 1) return;
    while (impl_->state().layers > 0) endTransparencyLayer();
    impl_->states.pop_back();
    if (impl_->cr) cairo().cairo_restore(impl_->cr);
}

// Drawing now goes to a separate group that is later painted as one: two opaque shapes that
// overlap in a layer of 0.5 show no darker overlap.
void PDFCoreGraphicsContext::beginTransparencyLayer(float opacity) {
    if (!impl_->cr) return;
    cairo().cairo_push_group(impl_->cr);
    impl_->layerOpacities.push_back(opacity);
    ++impl_->state().layers;
}

void PDFCoreGraphicsContext::endTransparencyLayer() {
    if (!impl_->cr || impl_->layerOpacities.empty() || impl_->state().layers == 0) return;
    // Popping also returns cairo's transform and clip to what they were when the layer began;
    // fill, font and opacity are kept here and stay as set.
    cairo().cairo_pop_group_to_source(impl_->cr);
    cairo().cairo_paint_with_alpha(impl_->cr, impl_->layerOpacities.back());
    impl_->layerOpacities.pop_back();
    --impl_->state().layers;
}

// Only stored; setSource() turns it into a cairo source at the next fill.
void PDFCoreGraphicsContext::setFill(const juce::FillType &f) { impl_->state().fill = f; }
void PDFCoreGraphicsContext::setOpacity(float o) { impl_->state().opacity = o; }

// The flag for replacing existing contents is ignored: the fill is composited over what is there.
void PDFCoreGraphicsContext::fillRect(const juce::Rectangle<int> &r, bool) { fillRect(r.toFloat()); }

void PDFCoreGraphicsContext::fillRect(const juce::Rectangle<float> &r) {
    if (!impl_->cr) return;
    cairo().cairo_new_path(impl_->cr);
    cairo().cairo_rectangle(impl_->cr, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    impl_->setSource();
    cairo().cairo_fill(impl_->cr);
}

void PDFCoreGraphicsContext::fillRectList(const juce::RectangleList<float> &list) {
    if (!impl_->cr) return;
    cairo().cairo_new_path(impl_->cr);
    for (const auto &r : list) cairo().cairo_rectangle(impl_->cr, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    // The rectangles are filled as one path, so a translucent fill covers an overlap once.
    cairo().cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_WINDING);
    impl_->setSource();
    cairo().cairo_fill(impl_->cr);
}

// The transform moves the path's points but not the fill, whose gradient or tile follows its own
// transform.
void PDFCoreGraphicsContext::fillPath(const juce::Path &path, const juce::AffineTransform &t) {
    if (!impl_->cr) return;
    set_path(impl_->cr, path, t);
    impl_->setSource();
    cairo().cairo_fill(impl_->cr);
}

void PDFCoreGraphicsContext::drawImage(const juce::Image &image, const juce::AffineTransform &t) {
    if (!impl_->cr || !image.isValid()) return;
    cairo_surface_t *s = surface_of(image);
    // The save and restore keep the image's transform and source from reaching later drawing.
    cairo().cairo_save(impl_->cr);
    const cairo_matrix_t m = matrix_of(t);
    cairo().cairo_transform(impl_->cr, &m);
    // cairo ties a source to the transform in force when it is set, so this must follow the
    // transform.
    cairo().cairo_set_source_surface(impl_->cr, s, 0, 0);
    // Painting covers the whole clip, but the surface is transparent beyond its edges, so only the
    // image shows.
    cairo().cairo_paint_with_alpha(impl_->cr, impl_->state().opacity);
    cairo().cairo_restore(impl_->cr);
    cairo().cairo_surface_destroy(s);
}

void PDFCoreGraphicsContext::drawLine(const juce::Line<float> &line) {
    juce::Path p;
    // The line becomes a filled outline one unit thick, so it takes the current fill and scales
    // with the transform.
    p.addLineSegment(line, 1.0f);
    fillPath(p, {});
}

void PDFCoreGraphicsContext::setFont(const juce::Font &f) { impl_->state().font = f; }
// The reference points into the state stack, so it does not outlive a later saveState() or
// restoreState().
const juce::Font &PDFCoreGraphicsContext::getFont() { return impl_->state().font; }

// Text as the glyphs' outlines, upright in the page's coordinates.
void PDFCoreGraphicsContext::drawGlyph(int glyphNumber, const juce::AffineTransform &t) {
    const juce::Font &font = impl_->state().font;
    juce::Path p;
    font.getTypefacePtr()->getOutlineForGlyph(glyphNumber, p);
    // Outlines come at a font height of 1 and are scaled before t places them. A height of 20 with
    // a horizontal scale of 0.5 stretches x by 10 and y by 20.
    fillPath(p, juce::AffineTransform::scale(font.getHeight() * font.getHorizontalScale(), font.getHeight()).followedBy(t));
}

}  // namespace qor::graphics
