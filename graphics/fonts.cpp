// Fonts, text in a context, text layouts and attributed strings over the
// toolkit's fonts and glyph arrangements. A name that is no installed family
// is resolved once per name and style: as a face of an installed family when
// it names one the way the font list does ("Lato Regular", "DejaVu Sans
// Bold"), else through fontconfig's match, so that it is drawn in the best
// installed substitute at that face's own metrics.
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/jgraphics_internal.h"
#include "graphics/popup_menu_drawing.h"
#include "graphics/text_images.h"
#include "graphics/text_layouts.h"
#include "app/widgets/face_font.h"
#include "kernel/model/object_model.h"
#include "platform/app_fonts.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_jfont.h"
#include "qor/qor_jpaths.h"
#include "qor/qor_qd.h"

// A font may be referred to from several threads (a text field keeps one
// that it measures and paints with): the count is atomic.
struct _jfont {
    std::atomic<int32_t> refcount{1};
    juce::Font font;
    symbol *family = nullptr;  // the name given, kept even when substituted
};

// Glyphs and the colour of each range of them that a run gave its own. A
// layout set from an attributed string keeps that string and the box it was
// laid out in: setting it again with an equal string (same text, and each
// run the same range, font and colour) in the same box keeps the glyphs, so
// that a box that keeps its layout between repaints lays its text out once.
// A layout kept so may also keep an image of what its glyphs draw, let go
// with the glyphs.
struct _jtextlayout {
    juce::GlyphArrangement glyphs;
    double color[4] = {0, 0, 0, 1};
    std::vector<qor::graphics::glyph_run> run_colours;
    bool keeps_image = false;
    qor::graphics::text_image_ptr image;
    // The glyphs' bounds, measured at their first drawing and let go with
    // them.
    std::optional<juce::Rectangle<float>> bounds;
    struct string_key {
        bool valid = false;
        juce::AttributedString text;
        long justification = 0, flags = 0;
        double x = 0, y = 0, width = 0, height = 0;
    } laid_out;
};

struct _jstring {
    juce::AttributedString text;
};

namespace {

using qor::graphics::jgraphics_state;

constexpr double kFontScale = 1.0;
const juce::juce_wchar kEllipsis = 0x2026;

// --- Face resolution ---------------------------------------------------------

std::mutex g_faces_lock;
// The family a name is drawn in and, when the name is one of its faces, that
// face's style (empty otherwise).
struct resolved_face {
    juce::String family, style;
};

std::map<std::pair<std::string, int>, resolved_face> g_faces;

bool toolkit_placeholder(const juce::String &name) { return name.startsWithChar('<'); }

// The installed families, read again once the program has registered fonts
// of its own.
std::mutex g_families_lock;
juce::StringArray g_families;
unsigned g_families_generation = 0;
bool g_families_read = false;

// Called with the lock held.
const juce::StringArray &families_locked() {
    qor::platform::app_fonts_ready();
    const unsigned generation = qor::platform::app_fonts_generation();
    if (!g_families_read || g_families_generation != generation) {
        g_families = juce::Font::findAllTypefaceNames();
        g_families_generation = generation;
        g_families_read = true;
    }
    return g_families;
}

juce::StringArray installed_families() {
    std::lock_guard<std::mutex> hold(g_families_lock);
    return families_locked();
}

// Asked family by family: the toolkit then reads only the fonts of that
// family (through fontconfig's cache), not every font of the system.
bool installed(const juce::String &family) {
    qor::platform::app_fonts_ready();
    qor::platform::fontconfig_in_use();
    return juce::Font::isTypefaceFamilyAvailable(family);
}

// fontconfig's best installed family for the name and style (the name
// itself when nothing better is found).
juce::String matched_family(const juce::String &family, int style) {
    qor::platform::fontconfig_in_use();
    juce::String result = family;
    FcPattern *pattern = FcPatternCreate();
    if (!pattern) return result;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toRawUTF8()));
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & juce::Font::bold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & juce::Font::italic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &outcome)) {
        FcChar8 *name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
            const juce::String candidate = qor::platform::toolkit_string(reinterpret_cast<const char *>(name));
            if (installed(candidate)) result = candidate;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

// A name made of an installed family, a blank and one of that family's
// styles ("DejaVu Serif Bold", as the font list names faces): the longest
// such family and the style as the family spells it.
bool split_family_style(const juce::String &name, juce::String &family, juce::String &style) {
    const juce::StringArray names = installed_families();
    bool found = false;
    for (const juce::String &f : names) {
        if (name.length() <= f.length() + 1 || name[f.length()] != ' ' || !name.startsWith(f)) continue;
        if (found && f.length() <= family.length()) continue;
        const juce::String rest = name.substring(f.length() + 1);
        for (const juce::String &s : juce::Font::findAllTypefaceStyles(f))
            if (s.equalsIgnoreCase(rest)) {
                family = f;
                style = s;
                found = true;
                break;
            }
    }
    return found;
}

resolved_face resolved_family(const juce::String &name, int style) {
    if (name.isEmpty() || toolkit_placeholder(name) || installed(name)) return {name, {}};
    std::lock_guard<std::mutex> hold(g_faces_lock);
    const auto key = std::make_pair(name.toStdString(), style & (juce::Font::bold | juce::Font::italic));
    auto found = g_faces.find(key);
    if (found == g_faces.end()) {
        resolved_face face;
        if (!split_family_style(name, face.family, face.style)) face = {matched_family(name, style), {}};
        found = g_faces.emplace(key, face).first;
    }
    return found->second;
}

// Fonts made, by the name given, style and size: a patcher's boxes ask for
// the same few again and again, and a toolkit font is shared when copied.
// What a font resolves to changes only when the program registers fonts.
struct made_key {
    std::string name;
    int style;
    double points;
    bool operator<(const made_key &o) const {
        return std::tie(style, points, name) < std::tie(o.style, o.points, o.name);
    }
};
constexpr std::size_t kMadeFontsKept = 256;

// Answers about fonts kept while the program registers no fonts (what a
// name resolves to changes only then); the first ones asked for, up to the
// limit. The generation is the one the caller read before working out an
// answer: one worked out while fonts were registered is not kept.
template <typename Key, typename Value>
class kept_answers {
public:
    bool find(const Key &key, unsigned generation, Value &out) {
        std::lock_guard<std::mutex> hold(lock_);
        if (generation_ != generation) {
            answers_.clear();
            generation_ = generation;
        }
        auto found = answers_.find(key);
        if (found == answers_.end()) return false;
        out = found->second;
        return true;
    }
    void keep(Key key, Value value, unsigned generation) {
        std::lock_guard<std::mutex> hold(lock_);
        if (generation_ == generation && answers_.size() < kMadeFontsKept)
            answers_.emplace(std::move(key), std::move(value));
    }

private:
    std::mutex lock_;
    std::map<Key, Value> answers_;
    unsigned generation_ = 0;
};

kept_answers<made_key, juce::Font> g_made;

juce::Font resolve_font(const char *name, int style, double points) {
    const juce::String given = qor::platform::toolkit_string(name);
    const resolved_face face = given.isEmpty() ? resolved_face{juce::Font::getDefaultSansSerifFontName(), {}}
                                               : resolved_family(given, style);
    const juce::Font font = face.style.isEmpty() ? juce::Font(face.family, 12.0f, style)
                                                 : qor::app::face_font(face.family, face.style, 12.0f, style);
    return font.withPointHeight(static_cast<float>(points * kFontScale));
}

juce::Font make_font(const char *name, int style, double points) {
    made_key key{name ? name : "", style, points};
    const unsigned generation = qor::platform::app_fonts_generation();
    juce::Font font;
    if (g_made.find(key, generation, font)) return font;
    font = resolve_font(name, style, points);
    g_made.keep(std::move(key), font, generation);
    return font;
}

// Names normalized (a few: the interface's fonts and those of the boxes).
kept_answers<symbol *, std::pair<symbol *, symbol *>> g_normalized;

int style_of(const juce::Font &font) { return font.getStyleFlags(); }

void set_style_bit(t_jfont *x, int bit, bool on) {
    const int style = on ? (style_of(x->font) | bit) : (style_of(x->font) & ~bit);
    const double points = x->font.getHeightInPoints();
    x->font = make_font(x->family ? x->family->name : "", style, points / kFontScale);
}

// --- Layouts -----------------------------------------------------------------

juce::String from_utf8(const char *text) { return qor::platform::toolkit_string(text); }

long count_lines(juce::GlyphArrangement &glyphs) {
    long lines = 0;
    float previous = -1e8f;
    for (int i = 0; i < glyphs.getNumGlyphs(); i++) {
        const float baseline = glyphs.getGlyph(i).getBaselineY();
        if (baseline != previous) lines++;
        previous = baseline;
    }
    return lines;
}

// The text as one line from (x, baseline) cut to the width; with an
// ellipsis, the glyphs that fit before an ellipsis character end it.
void add_cut_line(juce::GlyphArrangement &glyphs, const juce::Font &font, const juce::String &text, float x,
                  float baseline, float width, bool ellipsis) {
    if (!ellipsis) {
        glyphs.addCurtailedLineOfText(font, text, x, baseline, width, false);
        return;
    }
    juce::GlyphArrangement line;
    line.addLineOfText(font, text, x, baseline);
    int n = line.getNumGlyphs();
    if (n == 0 || line.getBoundingBox(0, -1, false).getRight() <= x + width) {
        glyphs.addGlyphArrangement(line);
        return;
    }
    const juce::String mark = juce::String::charToString(kEllipsis);
    const float room = x + width - font.getStringWidthFloat(mark);
    while (n > 0 && line.getGlyph(n - 1).getRight() > room) n--;
    while (n > 0 && line.getGlyph(n - 1).isWhitespace()) n--;
    line.removeRangeOfGlyphs(n, -1);
    line.addLineOfText(font, mark, n > 0 ? line.getGlyph(n - 1).getRight() : x, baseline);
    glyphs.addGlyphArrangement(line);
}

bool vertical_bits(long j) { return (j & (16 | 32 | 64)) != 0; }

// The glyphs, their colours and what was kept of them, let go.
void clear_glyphs(_jtextlayout *layout) {
    layout->glyphs.clear();
    layout->run_colours.clear();
    layout->laid_out.valid = false;
    layout->image.reset();
    layout->bounds.reset();
}

// One text in one font: cut to a line, or wrapped; then justified in the box.
// A tab is laid out as a blank (the faces have no glyph for it, and gave it
// no width), one character for one, so that the glyphs still count the text.
void lay_out(_jtextlayout *layout, const juce::String &given, const juce::Font &font, double x, double y, double w,
             double h, long j, long flags) {
    clear_glyphs(layout);
    if (w == 0 || h == 0) return;
    const juce::String text = given.containsChar('\t') ? given.replaceCharacter('\t', ' ') : given;
    const float baseline = vertical_bits(j) ? 0.0f : static_cast<float>(y) + font.getAscent();
    const juce::Justification horizontal(static_cast<int>(j & 127));
    if (flags & 1) {
        add_cut_line(layout->glyphs, font, text, static_cast<float>(x), baseline, static_cast<float>(w),
                     (flags & 2) != 0);
        if (!vertical_bits(j) && (j & 127) < 2) return;
    } else {
        layout->glyphs.addJustifiedText(font, text, static_cast<float>(x), baseline, static_cast<float>(w),
                                        horizontal, 0.0f);
        if (!vertical_bits(j)) return;
    }
    layout->glyphs.justifyGlyphs(0, layout->glyphs.getNumGlyphs(), static_cast<float>(x), static_cast<float>(y),
                                 static_cast<float>(w), static_cast<float>(h), horizontal);
}

// The runs of an attributed string end to end from (x, baseline), each cut
// to what is left of the width when a width is given; each run's colour
// noted for its glyphs.
void add_runs(_jtextlayout *layout, const juce::AttributedString &text, float x, float baseline, float width,
              bool ellipsis) {
    const juce::String all = text.getText();
    float left = x;
    for (int i = 0; i < text.getNumAttributes(); i++) {
        const juce::AttributedString::Attribute &run = text.getAttribute(i);
        const juce::String part = all.substring(run.range.getStart(), run.range.getEnd());
        const int first = layout->glyphs.getNumGlyphs();
        if (width > 0) {
            const float room = x + width - left;
            if (room <= 0) break;
            add_cut_line(layout->glyphs, run.font, part, left, baseline, room, ellipsis);
        } else {
            layout->glyphs.addLineOfText(run.font, part, left, baseline);
        }
        const int count = layout->glyphs.getNumGlyphs() - first;
        layout->run_colours.push_back({first, count, run.colour});
        if (count > 0) left = layout->glyphs.getBoundingBox(first, count, true).getRight();
    }
}

// Breaks the glyphs laid end to end into lines of at most the width, at
// line breaks and word gaps, each line justified horizontally.
void wrap_runs(_jtextlayout *layout, float x, float width, float line_height, const juce::Justification &j) {
    juce::GlyphArrangement &glyphs = layout->glyphs;
    int line_start = 0;
    // A line keeps its baseline; only its place across changes.
    auto finish_line = [&](int end) {
        if (end <= line_start) return;
        const float top = glyphs.getBoundingBox(line_start, end - line_start, true).getY();
        glyphs.justifyGlyphs(line_start, end - line_start, x, top, width, line_height,
                             j.getOnlyHorizontalFlags() | juce::Justification::top);
    };
    for (int i = 0; i < glyphs.getNumGlyphs(); i++) {
        const juce::PositionedGlyph &glyph = glyphs.getGlyph(i);
        const juce::juce_wchar c = glyph.getCharacter();
        const bool newline = c == '\n' || c == '\r';
        const bool overflows = !glyph.isWhitespace() && glyph.getRight() > x + width && i > line_start;
        if (!newline && !overflows) continue;
        int next = i + 1;
        if (overflows) {
            int gap = i;
            while (gap > line_start && !glyphs.getGlyph(gap - 1).isWhitespace()) gap--;
            next = gap > line_start ? gap : i;
        }
        finish_line(next);
        if (next >= glyphs.getNumGlyphs()) break;
        const float shift = x - glyphs.getGlyph(next).getLeft();
        glyphs.moveRangeOfGlyphs(next, -1, shift, line_height);
        line_start = next;
        i = next - 1;
    }
    finish_line(glyphs.getNumGlyphs());
}

juce::Font tallest_font(const juce::AttributedString &text) {
    juce::Font tallest;
    float height = -1;
    for (int i = 0; i < text.getNumAttributes(); i++)
        if (text.getAttribute(i).font.getHeight() > height) {
            tallest = text.getAttribute(i).font;
            height = tallest.getHeight();
        }
    return tallest;
}

bool same_runs(const juce::AttributedString &a, const juce::AttributedString &b) {
    if (a.getNumAttributes() != b.getNumAttributes() || a.getText() != b.getText()) return false;
    for (int i = 0; i < a.getNumAttributes(); i++) {
        const juce::AttributedString::Attribute &x = a.getAttribute(i), &y = b.getAttribute(i);
        if (x.range != y.range || x.colour != y.colour || x.font != y.font) return false;
    }
    return true;
}

// Glyphs reaching this many pixels from the device origin are not drawn:
// the toolkit places a glyph in fixed point with 8 bits of fraction in an
// int, and past about 2^23 pixels that wraps, so the glyph is written
// outside the image. No surface or window comes near this size, so only
// text that could not be seen (or glyphs millions of pixels tall) is left
// out.
constexpr float kMaxGlyphReach = 2097152.0f;  // 2^21

bool glyphs_drawable(const juce::Rectangle<float> &bounds, const juce::AffineTransform &m) {
    const juce::Rectangle<float> b = bounds.transformedBy(m);
    const float edges[4] = {b.getX(), b.getY(), b.getRight(), b.getBottom()};
    for (float e : edges)
        if (!(std::fabs(e) <= kMaxGlyphReach)) return false;
    return true;
}

void draw_glyphs(_jtextlayout *layout, juce::Graphics &tk, const juce::AffineTransform &m) {
    if (layout->run_colours.empty()) {
        layout->glyphs.draw(tk, m);
        return;
    }
    for (const auto &run : layout->run_colours) {
        tk.setColour(run.colour);
        for (int i = run.first; i < run.first + run.count; i++) layout->glyphs.getGlyph(i).draw(tk, m);
    }
}

// Writes text into the buffer, at most size bytes with the terminating
// zero, cut before a character that would not fit whole.
void write_utf8(char *buffer, long size, const juce::String &text) {
    if (!buffer || size <= 0) return;
    long used = 0;
    for (auto t = text.getCharPointer(); !t.isEmpty(); ++t) {
        char bytes[8] = {};
        juce::CharPointer_UTF8 out(bytes);
        out.write(*t);
        const long n = static_cast<long>(std::strlen(bytes));
        if (used + n + 1 > size) break;
        std::memcpy(buffer + used, bytes, static_cast<size_t>(n));
        used += n;
    }
    buffer[used] = 0;
}

symbol *legacy_font_name(long number) {
    // The legacy font table, where one is published; "Arial" until then, and
    // for a number it does not name (as the patcher names a box's font).
    if (auto fn = qor::kernel::bound_function<t_fontinfo_getname>("fontinfo_getname"))
        if (symbol *name = fn(number)) return name;
    return gensym("Arial");
}

char g_platform_fontname[128] = "";

}  // namespace

extern "C" {

// --- Fonts -------------------------------------------------------------------

t_jfont *jfont_create(const char *family, long slant, long weight, double size) {
    auto *x = new _jfont;
    const int style = (slant ? juce::Font::italic : 0) | (weight ? juce::Font::bold : 0);
    x->family = gensym(family ? family : "");
    x->font = make_font(family, style, size);
    return x;
}

t_jfont *jfont_create_from_qorfont(short number, short size) {
    symbol *name = legacy_font_name(number);
    return jfont_create(name && name->name[0] ? name->name : "Courier", 0, 0, size);
}

long jbox_get_font_slant(t_jbox *box) {
    const long face = box ? object_attr_getlong(box, gensym("fontface")) : 0;
    return face == 2 || face == 3;
}

long jbox_get_font_weight(t_jbox *box) {
    const long face = box ? object_attr_getlong(box, gensym("fontface")) : 0;
    return face == 1 || face == 3;
}

void jbox_fontface_to_weight_slant(t_jbox *box, long *weight, long *slant) {
    if (weight) *weight = jbox_get_font_weight(box);
    if (slant) *slant = jbox_get_font_slant(box);
}

t_jfont *jbox_createfont(t_jbox *box) {
    if (!box) return nullptr;
    symbol *name = jbox_get_fontname(box);
    return jfont_create(name ? name->name : "", jbox_get_font_slant(box), jbox_get_font_weight(box),
                        jbox_get_fontsize(box));
}

t_jfont *jfont_reference(t_jfont *font) {
    if (font) font->refcount.fetch_add(1, std::memory_order_relaxed);
    return font;
}

void jfont_destroy(t_jfont *font) {
    if (font && font->refcount.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete font;
}

long jfont_isequalto(t_jfont *font, t_jfont *other) { return font && other && font->font == other->font; }

void jfont_set_family(t_jfont *font, symbol *family) {
    if (!font || !family) return;
    const double points = font->font.getHeightInPoints();
    const bool underlined = font->font.isUnderlined();
    font->family = family;
    font->font = make_font(family->name, style_of(font->font), points / kFontScale);
    font->font.setUnderline(underlined);
}

symbol *jfont_get_family(t_jfont *font) { return font && font->family ? font->family : gensym(""); }

void jfont_set_slant(t_jfont *font, long slant) {
    if (font) set_style_bit(font, juce::Font::italic, slant == 1);
}
long jfont_get_slant(t_jfont *font) { return font && font->font.isItalic(); }

void jfont_set_weight(t_jfont *font, long weight) {
    if (font) set_style_bit(font, juce::Font::bold, weight == 1);
}
long jfont_get_weight(t_jfont *font) { return font && font->font.isBold(); }

void jfont_set_font_size(t_jfont *font, double size) {
    if (font) font->font = font->font.withPointHeight(static_cast<float>(size * kFontScale));
}
double jfont_get_font_size(t_jfont *font) { return font ? font->font.getHeightInPoints() / kFontScale : 0.0; }

void jfont_set_underline(t_jfont *font, long underline) {
    if (font) font->font.setUnderline((underline & 0xff) != 0);
}
long jfont_get_underline(t_jfont *font) { return font && font->font.isUnderlined(); }

double jfont_get_heighttocharheightratio(t_jfont *font) {
    if (!font) return 1.0;
    juce::Typeface::Ptr face = font->font.getTypefacePtr();
    if (!face) return 1.0;
    const double factor = face->getHeightToPointsFactor();
    return factor > 0 ? 1.0 / factor : 1.0;
}

void jfont_get_em_dimensions(t_jfont *font, double *width, double *height) {
    if (!font) return;
    juce::Typeface::Ptr face = font->font.getTypefacePtr();
    if (!face) return;
    if (width) *width = face->getStringWidth("M") * font->font.getHeight();
    if (height) *height = font->font.getHeight();
}

void jfont_extents(t_jfont *font, t_jfont_metrics *metrics) {
    if (!font || !metrics) return;
    *metrics = {font->font.getAscent(), font->font.getDescent(), font->font.getHeight(), 0, 0};
}

void jfont_text_measure(t_jfont *font, const char *text, double *width, double *height) {
    if (!font) return;
    if (height) *height = font->font.getHeight();
    if (text && width) *width = font->font.getStringWidthFloat(from_utf8(text));
}

void jfont_text_measuretext_wrapped(t_jfont *font, const char *text, long includewhitespace, double *width,
                                    double *height, long *numlines, double wrapwidth) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (numlines) *numlines = 0;
    if (!font || !text || wrapwidth == 0) return;
    _jtextlayout layout;
    lay_out(&layout, from_utf8(text), font->font, 0, 0, wrapwidth, 100, 1, 0);
    const juce::Rectangle<float> box = layout.glyphs.getBoundingBox(0, -1, includewhitespace != 0);
    if (width) *width = box.getWidth();
    if (height) *height = box.getHeight();
    if (numlines) *numlines = count_lines(layout.glyphs);
}

void jfont_ellipsifytext(t_jfont *font, char *text, long buffersize, double width) {
    if (!font || !text || buffersize <= 0) return;
    const juce::String all = from_utf8(text);
    if (font->font.getStringWidthFloat(all) < width) return;
    const float ellipsis = font->font.getStringWidthFloat(juce::String::charToString(kEllipsis));
    auto fits = [&](int n) { return width >= font->font.getStringWidthFloat(all.substring(0, n)) + ellipsis; };
    if (!fits(0)) return;
    // The longest prefix that fits, by halving (prefix widths only grow), so
    // a long text costs a few measures rather than one per character.
    int lo = 0, hi = all.length() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    write_utf8(text, buffersize, all.substring(0, lo) + juce::String::charToString(kEllipsis));
}

long jfont_getfontlist(long *count, symbol ***list) {
    if (!count || !list) return -1;
    *count = 0;
    *list = nullptr;
    std::vector<symbol *> entries;
    for (const juce::String &family : juce::Font::findAllTypefaceNames())
        for (const juce::String &style : juce::Font::findAllTypefaceStyles(family))
            entries.push_back(gensym((style.equalsIgnoreCase("Regular") ? family : family + " " + style).toRawUTF8()));
    auto **out = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(entries.size() * sizeof(symbol *))));
    if (!out) return -1;
    std::copy(entries.begin(), entries.end(), out);
    *list = out;
    *count = static_cast<long>(entries.size());
    return 0;
}

void jfont_normalizefontname(symbol *name, symbol **family, symbol **style) {
    if (!name) name = gensym("");
    const unsigned generation = qor::platform::app_fonts_generation();
    std::pair<symbol *, symbol *> kept;
    if (g_normalized.find(name, generation, kept)) {
        if (family) *family = kept.first;
        if (style) *style = kept.second;
        return;
    }
    juce::String f, s;
    if (!split_family_style(from_utf8(name->name), f, s)) {
        const juce::Font font = make_font(name->name, 0, 12);
        juce::Typeface::Ptr face = font.getTypefacePtr();
        f = face ? face->getName() : font.getTypefaceName();
        s = face ? face->getStyle() : font.getTypefaceStyle();
    }
    const std::pair<symbol *, symbol *> normal(gensym(f.toRawUTF8()), gensym(s.toRawUTF8()));
    g_normalized.keep(name, normal, generation);
    if (family) *family = normal.first;
    if (style) *style = normal.second;
}

long jfont_isfixedwidth(const char *name) {
    juce::String f, s;
    const juce::Font font = split_family_style(from_utf8(name), f, s) ? juce::Font(f, s, 12.0f) : make_font(name, 0, 12);
    // A face whose narrowest and widest letters advance alike.
    return font.getStringWidthFloat("iiii") == font.getStringWidthFloat("MMMM") ? 1 : 0;
}

const char *jfont_get_default_fixedwidth_name(void) {
    static const std::string name = [] {
        juce::Font font(juce::Font::getDefaultMonospacedFontName(), 12.0f, 0);
        juce::Typeface::Ptr face = font.getTypefacePtr();
        return (face ? face->getName() : font.getTypefaceName()).toStdString();
    }();
    return name.c_str();
}

void jfont_copy_juce_platform_fontname(char *buffer, long size) {
    if (!buffer) {
        juce::Font font(juce::Font::getDefaultSansSerifFontName(), 12.0f, 0);
        juce::Typeface::Ptr face = font.getTypefacePtr();
        const juce::String name = face ? face->getName() : font.getTypefaceName();
        write_utf8(g_platform_fontname, sizeof g_platform_fontname, name);
        return;
    }
    if (size > 0) write_utf8(buffer, size, juce::String::fromUTF8(g_platform_fontname));
}

const char *systemfontname_bold(void) {
    static char buffer[1024];
    symbol *system = systemfontsym();
    juce::String name = from_utf8(system ? system->name : "").replace("Regular", "Bold");
    if (name != name.trim()) name = "\"" + name + "\"";
    write_utf8(buffer, sizeof buffer, name);
    return buffer;
}

double jgraphics_getfontscale(void) { return kFontScale; }

// --- Text in a context ---------------------------------------------------------

void jgraphics_select_font_face(t_jgraphics *g, const char *family, long slant, long weight) {
    if (!g) return;
    jgraphics_state &st = *g->state;
    const int style = (slant ? juce::Font::italic : 0) | (weight ? juce::Font::bold : 0);
    st.font = make_font(family, style, st.font.getHeightInPoints() / kFontScale);
}

void jgraphics_select_jfont(t_jgraphics *g, t_jfont *font) {
    if (g && font) g->state->font = font->font;
}

void jgraphics_set_font_size(t_jgraphics *g, double size) {
    if (g) g->state->font = g->state->font.withPointHeight(static_cast<float>(size * kFontScale));
}

void jgraphics_set_underline(t_jgraphics *g, long underline) {
    if (g) g->state->font.setUnderline((underline & 0xff) != 0);
}

void jgraphics_font_extents(t_jgraphics *g, t_jfont_metrics *metrics) {
    if (!g) return;
    _jfont f;
    f.font = g->state->font;
    jfont_extents(&f, metrics);
}

void jgraphics_text_measure(t_jgraphics *g, const char *text, double *width, double *height) {
    if (!g) return;
    _jfont f;
    f.font = g->state->font;
    jfont_text_measure(&f, text, width, height);
}

void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *text, long includewhitespace, double *width,
                                        double *height, long *numlines, double wrapwidth) {
    if (!g) return;
    _jfont f;
    f.font = g->state->font;
    jfont_text_measuretext_wrapped(&f, text, includewhitespace, width, height, numlines, wrapwidth);
}

}  // extern "C"

namespace {

// Lays the text out on one line from the current point; the next text
// starts where it ends.
void text_at_current_point(t_jgraphics *g, const char *text, bool show) {
    if (!g || !text) return;
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_state &st = *g->state;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(st.font, from_utf8(text), static_cast<float>(x), static_cast<float>(y));
    if (show) {
        const juce::AffineTransform m = st.user.followedBy(st.base);
        if (glyphs.getNumGlyphs() == 0 || glyphs_drawable(glyphs.getBoundingBox(0, -1, true), m))
            if (juce::Graphics *tk = qor::graphics::source_fill(g, 1.0)) glyphs.draw(*tk, m);
    } else {
        juce::Path outlines;
        glyphs.createPath(outlines);
        g->path.addPath(outlines, st.user);
    }
    const float w = glyphs.getNumGlyphs() ? glyphs.getBoundingBox(0, -1, true).getWidth() : 0.0f;
    jgraphics_move_to(g, x + w, y);
}

}  // namespace

extern "C" {

void jgraphics_show_text(t_jgraphics *g, const char *text) { text_at_current_point(g, text, true); }
void jgraphics_text_path(t_jgraphics *g, const char *text) { text_at_current_point(g, text, false); }

// --- Text layouts ----------------------------------------------------------------

t_jtextlayout *jtextlayout_create(void) { return new _jtextlayout; }
t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *, t_jrgba *) { return jtextlayout_create(); }
void jtextlayout_destroy(t_jtextlayout *layout) { delete layout; }

void jtextlayout_set(t_jtextlayout *layout, const char *text, t_jfont *font, double x, double y, double width,
                     double height, long justification, long flags) {
    if (!layout) return;
    if (!font) {
        clear_glyphs(layout);
        return;
    }
    lay_out(layout, from_utf8(text), font->font, x, y, width, height, justification, flags);
}

void jtextlayout_settext(t_jtextlayout *layout, const char *text, t_jfont *font) {
    if (!layout) return;
    clear_glyphs(layout);
    if (font) layout->glyphs.addLineOfText(font->font, from_utf8(text), 0, 0);
}

void jtextlayout_settext_jstring(t_jtextlayout *layout, t_jstring *string) {
    if (!layout) return;
    clear_glyphs(layout);
    if (string) add_runs(layout, string->text, 0, 0, 0, false);
}

void jtextlayout_settext_jstring_justified(t_jtextlayout *layout, t_jstring *string, long j, long flags, double x,
                                           double y, double w, double h) {
    if (!layout) return;
    _jtextlayout::string_key &key = layout->laid_out;
    if (string && key.valid && key.justification == j && key.flags == flags && key.x == x && key.y == y &&
        key.width == w && key.height == h && same_runs(key.text, string->text))
        return;
    clear_glyphs(layout);
    if (!string || w == 0 || h == 0) return;
    key = {true, string->text, j, flags, x, y, w, h};
    const juce::Font tallest = tallest_font(string->text);
    const float baseline = vertical_bits(j) ? 0.0f : static_cast<float>(y) + tallest.getAscent();
    const juce::Justification horizontal(static_cast<int>(j & 127));
    if (flags & 1) {
        add_runs(layout, string->text, static_cast<float>(x), baseline, static_cast<float>(w), (flags & 2) != 0);
        if (!vertical_bits(j) && (j & 127) < 2) return;
    } else {
        add_runs(layout, string->text, static_cast<float>(x), baseline, 0, false);
        wrap_runs(layout, static_cast<float>(x), static_cast<float>(w), tallest.getHeight(), horizontal);
        if (!vertical_bits(j)) return;
    }
    layout->glyphs.justifyGlyphs(0, layout->glyphs.getNumGlyphs(), static_cast<float>(x), static_cast<float>(y),
                                 static_cast<float>(w), static_cast<float>(h), horizontal);
}

void jtextlayout_settextcolor(t_jtextlayout *layout, const t_jrgba *color) {
    if (!layout || !color) return;
    layout->color[0] = color->red;
    layout->color[1] = color->green;
    layout->color[2] = color->blue;
    layout->color[3] = color->alpha;
}

void jtextlayout_draw(t_jtextlayout *layout, t_jgraphics *g) {
    if (!layout || !g) return;
    jgraphics_save(g);
    jgraphics_set_source_rgba(g, layout->color[0], layout->color[1], layout->color[2], layout->color[3]);
    jgraphics_state &st = *g->state;
    if (juce::Graphics *tk = st.graphics()) {
        tk->setColour(st.source_colour);
        const juce::AffineTransform m = st.user.followedBy(st.base);
        // Measured once for the glyphs: a kept layout's paint is one picture.
        if (!layout->bounds) layout->bounds = layout->glyphs.getBoundingBox(0, -1, true);
        if ((layout->glyphs.getNumGlyphs() == 0 || glyphs_drawable(*layout->bounds, m)) &&
            (!layout->keeps_image ||
             !qor::graphics::draw_through_text_image(layout->image, layout->glyphs, layout->run_colours, *tk, m)))
            draw_glyphs(layout, *tk, m);
    }
    jgraphics_restore(g);
}

void jtextlayout_measuretext(t_jtextlayout *layout, long startindex, long numchars, long includewhitespace,
                             double *width, double *height, long *numlines) {
    if (!layout) return;
    const int n = layout->glyphs.getNumGlyphs();
    juce::Rectangle<float> box;
    if (startindex >= 0 && startindex < n) {
        const int count = numchars < 0 ? -1 : static_cast<int>(std::min<long>(numchars, n - startindex));
        box = layout->glyphs.getBoundingBox(static_cast<int>(startindex), count, includewhitespace != 0);
    }
    if (width) *width = box.getWidth();
    if (height) *height = box.getHeight();
    if (numlines) *numlines = count_lines(layout->glyphs);
}

long jtextlayout_getnumchars(t_jtextlayout *layout) { return layout ? layout->glyphs.getNumGlyphs() : 0; }

long jtextlayout_getcharbox(t_jtextlayout *layout, long index, t_rect *rect) {
    if (!layout || !rect || index < 0 || index >= layout->glyphs.getNumGlyphs()) return -1;
    const juce::Rectangle<float> box = layout->glyphs.getGlyph(static_cast<int>(index)).getBounds();
    *rect = {box.getX(), box.getY(), box.getWidth(), box.getHeight()};
    return 0;
}

long jtextlayout_getchar(t_jtextlayout *layout, long index, long *unicode) {
    if (!layout || !unicode || index < 0 || index >= layout->glyphs.getNumGlyphs()) return -1;
    *unicode = static_cast<long>(layout->glyphs.getGlyph(static_cast<int>(index)).getCharacter());
    return 0;
}

t_jpath *jtextlayout_createpath(t_jtextlayout *layout) {
    auto *path = new _jpath;
    if (layout) layout->glyphs.createPath(path->path);
    return path;
}

// --- Attributed strings ------------------------------------------------------------

t_jstring *jstring_create(void) {
    auto *s = new _jstring;
    s->text.setJustification(juce::Justification(9));
    return s;
}

void jstring_appendlength_utf8(t_jstring *string, const char *text, long length, t_jfont *font,
                               const t_jrgba *color) {
    if (!string || !text || length <= 0) return;
    const juce::String part = qor::platform::toolkit_string(text, static_cast<std::size_t>(length));
    const juce::Font f = font ? font->font : juce::Font();
    const t_jrgba black{0, 0, 0, 1};
    string->text.append(part, f, juce_color_from_jrgba(color ? color : &black));
}

void jstring_destroy(t_jstring *string) { delete string; }

}  // extern "C"

// Named, not looked for: asking whether a family is installed would wait for
// the font list at start-up. DejaVu Sans comes with the program's fonts.
void qor::graphics::choose_fallback_face() { juce::Font::setFallbackFontName("DejaVu Sans"); }

void qor::graphics::keep_text_image(t_jtextlayout *layout, bool keep) {
    if (!layout) return;
    layout->keeps_image = keep;
    if (!keep) layout->image.reset();
}

bool qor::graphics::toolkit_font(t_jfont *font, juce::Font &out) {
    if (!font) return false;
    out = font->font;
    return true;
}

// --- The runs of a coloured text, for the in-box editor ------------------------------------------

const juce::AttributedString *qor::graphics::jstring_attributed(const ::_jstring *s) { return s ? &s->text : nullptr; }
