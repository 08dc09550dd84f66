// Vector images read from SVG documents: made from files, text and bundle
// resources, measured, drawn under a context's transform or fitted into a
// rectangle, cached by file name, and recoloured into copies.
//
// SVG text comes from outside (files, patches, scripts), so a document is
// checked before the toolkit's reader and importer see it: well-formed XML
// (the toolkit's reader takes an end tag that names another element, a
// second root element or a repeated attribute), no DOCTYPE with
// an internal subset and no entity declarations, at most 8 MB, 256 levels
// and 100,000 elements; a document whose references ("xlink:href" and clip
// paths) loop, nest too deep or expand beyond bounds is refused;
// embedded images are decoded by our own capped reader and handed on as
// PNG, linked images only from the document's own folder, and their
// declared size is capped; a dash pattern too fine for the longest outline
// is drawn solid.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <unordered_set>

#include <expat.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/image_codecs.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/svg_images.h"
#include "kernel/foundation/utilities.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"

struct _jsvg {
    juce::Drawable *drawable = nullptr;
    symbol *name = nullptr;
};

namespace qor::graphics {

class DrawableRemapper {
public:
    explicit DrawableRemapper(juce::Drawable *drawable) : drawable_(drawable) {}
    ~DrawableRemapper() { clear(); }
    DrawableRemapper(const DrawableRemapper &) = delete;
    DrawableRemapper &operator=(const DrawableRemapper &) = delete;

    void setDrawable(juce::Drawable *drawable) { drawable_ = drawable; }
    void setSingleMapColor(juce::Colour c) {
        single_ = true;
        single_colour_ = c;
    }
    void setMapColor(juce::Colour from, juce::Colour to) {
        t_dictionary *d = dictionary_new();
        atom av[4];
        atom_setfloat(av, to.getRed() / 255.0);
        atom_setfloat(av + 1, to.getGreen() / 255.0);
        atom_setfloat(av + 2, to.getBlue() / 255.0);
        atom_setfloat(av + 3, to.getAlpha() / 255.0);
        dictionary_appendatoms(d, gensym("color"), 4, av);
        dictionary_appendsym(d, gensym("type"), gensym("color"));
        t_dictionary *&slot = map_[from.getARGB()];
        if (slot) object_free(slot);
        slot = d;
    }
    void clear() {
        for (auto &entry : map_) object_free(entry.second);
        map_.clear();
    }
    juce::Drawable *createRemappedCopy() const {
        if (!drawable_) return nullptr;
        std::unique_ptr<juce::Drawable> copy = drawable_->createCopy();
        if (copy) walk(*copy);
        return copy.release();
    }

private:
    t_dictionary *entry(juce::Colour c) const {
        auto it = map_.find(c.getARGB());
        return it == map_.end() ? nullptr : it->second;
    }
    juce::FillType remapped(const juce::FillType &fill) const {
        if (fill.isGradient()) {
            juce::ColourGradient gradient(*fill.gradient);
            for (int i = 0; i < gradient.getNumColours(); ++i) {
                if (t_dictionary *d = entry(gradient.getColour(i))) {
                    long ac = 0;
                    atom *av = nullptr;
                    if (dictionary_getatoms(d, gensym("color"), &ac, &av) == 0 && ac >= 4) {
                        const t_jrgba c{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                        atom_getfloat(av + 3)};
                        gradient.setColour(i, juce_color_from_jrgba(&c));
                    }
                }
            }
            juce::FillType out(fill);
            out.setGradient(gradient);
            return out;
        }
        if (!fill.isColour()) return fill;
        if (single_ && fill.colour.getAlpha() != 0) return juce::FillType(single_colour_);
        if (t_dictionary *d = entry(fill.colour)) {
            juce::FillType out;
            if (filltype_from_dictionary(d, 0, 0, 100, 100, &out)) return out;
        }
        return fill;
    }
    void walk(juce::Component &parent) const {
        for (juce::Component *child : parent.getChildren()) {
            if (auto *shape = dynamic_cast<juce::DrawableShape *>(child)) {
                shape->setFill(remapped(shape->getFill()));
                shape->setStrokeFill(remapped(shape->getStrokeFill()));
            } else if (dynamic_cast<juce::Drawable *>(child)) {
                walk(*child);
            }
        }
    }

    juce::Drawable *drawable_;
    bool single_ = false;
    juce::Colour single_colour_;
    std::unordered_map<uint32_t, t_dictionary *> map_;
};

}  // namespace qor::graphics

struct _jsvg_remap {
    qor::graphics::DrawableRemapper *remapper;
};

namespace {

using qor::graphics::svg_limits;

// --- The checks before parsing --------------------------------------------

// Whether text at a '&' is a well-formed reference: "&name;", "&#digits;" or
// "&#xhex;". The toolkit's reader reads past the end of some others (a '&'
// followed by markup, say).
bool reference_well_formed(const char *at, size_t left) {
    size_t j = 1;
    auto is_name = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '.' || c == '-';
    };
    if (j < left && at[j] == '#') {
        ++j;
        const bool hex = j < left && (at[j] == 'x' || at[j] == 'X');
        if (hex) ++j;
        const size_t first = j;
        while (j < left && j < first + 8 &&
               (hex ? std::isxdigit(static_cast<unsigned char>(at[j])) : std::isdigit(static_cast<unsigned char>(at[j]))))
            ++j;
        return j > first && j < left && at[j] == ';';
    }
    const size_t first = j;
    while (j < left && j < first + 64 && is_name(at[j])) ++j;
    return j > first && j < left && at[j] == ';';
}

// Whether the text is one well-formed XML document, read as UTF-8 whatever
// it declares (as the toolkit's reader takes it). Nothing outside the text
// is read.
bool well_formed(const char *text, size_t size) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) return false;
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    const bool ok = XML_Parse(parser, text, static_cast<int>(size), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// Scans the markup: declarations, nesting depth and element count, without
// building anything. False for a document to refuse.
bool markup_acceptable(const char *text, size_t size) {
    if (size > svg_limits::max_bytes) return false;
    long depth = 0, elements = 0;
    size_t i = 0;
    auto starts = [&](const char *s) { return std::strncmp(text + i, s, std::strlen(s)) == 0; };
    auto skip_past = [&](const char *end) {
        const char *p = std::strstr(text + i, end);
        i = p ? static_cast<size_t>(p - text) + std::strlen(end) : size;
    };
    bool inside_root = false;
    // The toolkit's reader loops forever on some processing instructions
    // met inside elements, hidden in values or broken tags too: none may
    // follow the first element's start.
    // Nor may a declaration other than a comment or a character block, and
    // no character reference may be left open anywhere.
    for (size_t k = 0; k < size; ++k)
        if (text[k] == '&' && !reference_well_formed(text + k, size - k)) return false;
    for (size_t k = 0; k + 1 < size; ++k) {
        if (text[k] != '<') continue;
        const char next = text[k + 1];
        if (next == '?' || next == '!' || next == '/') continue;
        const std::string_view rest(text + k, size - k);
        if (rest.find("<?") != std::string_view::npos) return false;
        for (size_t at = rest.find("<!"); at != std::string_view::npos; at = rest.find("<!", at + 2))
            if (rest.compare(at, 4, "<!--") != 0 && rest.compare(at, 9, "<![CDATA[") != 0) return false;
        break;
    }
    while (i < size) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (starts("<!--")) {
            skip_past("-->");
        } else if (starts("<![CDATA[")) {
            skip_past("]]>");
        } else if (starts("<?")) {
            // The toolkit's reader loops forever on a processing
            // instruction inside an element followed by text.
            if (inside_root) return false;
            skip_past("?>");
        } else if (starts("<!")) {
            // A declaration: a DOCTYPE with an internal subset or any
            // entity declaration is refused; anything else is skipped.
            if (starts("<!ENTITY")) return false;
            size_t j = i + 2;
            char quote = 0;
            for (; j < size; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    return false;
                } else if (c == '>') {
                    break;
                }
            }
            i = j + 1;
        } else if (starts("</")) {
            --depth;
            const char *end = static_cast<const char *>(std::memchr(text + i, '>', size - i));
            const char *next = static_cast<const char *>(std::memchr(text + i + 1, '<', size - i - 1));
            if (next && (!end || next < end)) return false;  // markup inside an end tag
            i = end ? static_cast<size_t>(end - text) + 1 : size;
        } else {
            // A start tag: find its end outside quoted values. A quote opens
            // a value only after '='; the toolkit's reader parses a stray one
            // otherwise, and would see markup this scan took for a value.
            size_t j = i + 1;
            char quote = 0, last = 0;
            for (; j < size; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == '<') return false;  // not allowed in a value
                    if (c == quote) quote = 0;
                    last = c;
                    continue;
                }
                if (c == '"' || c == '\'') {
                    if (last != '=') return false;
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c == '<') {
                    return false;  // markup inside a start tag
                }
                if (!std::isspace(static_cast<unsigned char>(c))) last = c;
            }
            inside_root = true;
            if (++elements > svg_limits::max_elements) return false;
            if (j >= size || text[j - 1] != '/') {
                if (++depth > svg_limits::max_depth) return false;
            }
            i = j + 1;
        }
    }
    return true;
}

// --- References ---------------------------------------------------------------
//
// The toolkit's importer follows two kinds of reference by recursion, with no
// guard: a "use" reads the element its "xlink:href" names, and on from there
// while that is a "use" too; and an element is clipped by the clip path named
// by its "clip-path" (its own attribute or style, else the nearest enclosing
// element's), whose contents are read in turn, clipped the same way below
// their first level. The importer looks an id up in document order among
// all elements but the root and "defs" elements, and reads the first it
// finds; when that gives nothing (an empty clip path, say) the search goes on
// in the branches after it, so any element of the id may be read. The search
// stays on the stack while a target is read. A document whose
// references loop, nest too deep or expand too far is refused before the
// importer sees it. So is one whose links loop where the importer would stop
// (a "use" of a group holding it, gradients linking each other, a clip path
// on a clip path's own shape): such a document is in error.

// The id a "url(#id)" value names, read as the importer reads it.
juce::String url_id(const juce::String &value) {
    if (!value.startsWithIgnoreCase("url")) return {};
    return value.fromFirstOccurrenceOf("#", false, false).upToLastOccurrenceOf(")", false, false).trim();
}

bool is_identifier_char(juce::juce_wchar c) { return juce::CharacterFunctions::isLetter(c) || c == '-'; }

// A property of a style attribute ("a: b; c: d"), found as the importer finds it.
juce::String style_property(const juce::String &list, const juce::String &name) {
    for (int i = 0;; ++i) {
        i = list.indexOf(i, name);
        if (i < 0) return {};
        if ((i == 0 || !is_identifier_char(list[i - 1])) && !is_identifier_char(list[i + name.length()])) {
            const int colon = list.indexOfChar(i, ':');
            if (colon < 0) return {};
            const int end = list.indexOfChar(colon, ';');
            return list.substring(colon + 1, end < 0 ? 0x7ffff : end).trim();
        }
    }
}

class reference_check {
public:
    enum class verdict { fine, loop, too_deep, too_large };

    explicit reference_check(const juce::XmlElement &root) : root_(root) { index(); }

    verdict run() {
        long cost = 0, height = 0;
        visit(root_, 0, cost, height);
        return verdict_;
    }

    // The element at which a loop closed: its id, or its tag when it has none.
    juce::String where() const { return where_; }

private:
    struct place {
        const juce::XmlElement *parent = nullptr;
        long depth = 0;
    };
    enum class mark { open, closed };
    struct node {
        mark state = mark::open;
        long cost = 0;
        long height = 0;
    };

    // Parents, depths and ids, in document order.
    void index() {
        std::vector<const juce::XmlElement *> stack{&root_};
        places_[&root_] = place{};
        while (!stack.empty()) {
            const juce::XmlElement *e = stack.back();
            stack.pop_back();
            if (e != &root_ && e->hasAttribute("id") && !e->hasTagName("defs"))
                ids_[e->getStringAttribute("id").toStdString()].push_back(e);
            std::vector<const juce::XmlElement *> children;
            for (const auto *child : e->getChildIterator())
                if (!child->isTextElement()) children.push_back(child);
            const long depth = places_[e].depth + 1;
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                places_[*it] = place{e, depth};
                stack.push_back(*it);
            }
        }
    }

    // Every element the importer may read for the id.
    const std::vector<const juce::XmlElement *> &targets(const juce::String &id) const {
        static const std::vector<const juce::XmlElement *> none;
        auto it = id.isEmpty() ? ids_.end() : ids_.find(id.toStdString());
        return it == ids_.end() ? none : it->second;
    }

    // Whether the importer makes a drawing of the element inside a group,
    // and so clips it by the clip path it inherits.
    bool clipped_inherited(const juce::XmlElement &e) const {
        const place &p = places_.at(&e);
        if (!p.parent) return false;
        const juce::String parent = p.parent->getTagNameWithoutNamespace();
        if (parent != "g" && parent != "svg" && parent != "a") return false;
        static const char *const drawn[] = {"path", "rect",  "circle", "ellipse", "line", "polyline", "polygon",
                                            "use",  "g",     "svg",    "text",    "image", "switch", "a"};
        const juce::String tag = e.getTagNameWithoutNamespace();
        for (const char *t : drawn)
            if (tag == t) return true;
        return false;
    }

    juce::String clip_path(const juce::XmlElement &e) const {
        for (const juce::XmlElement *x = &e; x; x = places_.at(x).parent) {
            if (x->hasAttribute("clip-path")) return x->getStringAttribute("clip-path");
            const juce::String style = x->getStringAttribute("style");
            if (style.isNotEmpty()) {
                const juce::String value = style_property(style, "clip-path");
                if (value.isNotEmpty()) return value;
            }
            if (!clipped_inherited(e)) break;
        }
        return {};
    }

    // The elements this one reads through references.
    std::vector<const juce::XmlElement *> references(const juce::XmlElement &e) const {
        std::vector<const juce::XmlElement *> out;
        const juce::String href = e.getStringAttribute("xlink:href");
        if (href.startsWithChar('#'))
            for (const juce::XmlElement *t : targets(href.substring(1))) out.push_back(t);
        if (&e != &root_)
            for (const juce::XmlElement *t : targets(url_id(clip_path(e))))
                if (t->hasTagNameIgnoringNamespace("clipPath")) out.push_back(t);
        return out;
    }

    bool refuse(verdict v, const juce::XmlElement *at = nullptr) {
        if (verdict_ == verdict::fine) {
            verdict_ = v;
            if (at) where_ = at->hasAttribute("id") ? "#" + at->getStringAttribute("id") : at->getTagName();
        }
        return false;
    }

    // Adds what reading the element costs and how deep it nests; false once
    // the document is refused.
    bool visit(const juce::XmlElement &e, long depth, long &cost, long &height) {
        if (depth > svg_limits::max_reference_depth) return refuse(verdict::too_deep);
        if (auto it = nodes_.find(&e); it != nodes_.end()) {
            if (it->second.state == mark::open) return refuse(verdict::loop, &e);
            cost = it->second.cost;
            height = it->second.height;
            return depth + height <= svg_limits::max_reference_depth || refuse(verdict::too_deep);
        }
        nodes_[&e] = node{};
        long c = 1, h = 0;
        auto add = [&](const juce::XmlElement &next, long step) {
            long nc = 0, nh = 0;
            if (!visit(next, depth + step, nc, nh)) return false;
            c = std::min(c + nc, svg_limits::max_expanded + 1);
            h = std::max(h, nh + step);
            return c <= svg_limits::max_expanded || refuse(verdict::too_large);
        };
        for (const auto *child : e.getChildIterator())
            if (!child->isTextElement() && !add(*child, 1)) return false;
        // The search for the target nests as deep as the target lies.
        for (const juce::XmlElement *t : references(e))
            if (!add(*t, 1 + places_.at(t).depth)) return false;
        nodes_[&e] = node{mark::closed, c, h};
        cost = c;
        height = h;
        return true;
    }

    const juce::XmlElement &root_;
    std::unordered_map<const juce::XmlElement *, place> places_;
    std::unordered_map<std::string, std::vector<const juce::XmlElement *>> ids_;
    std::unordered_map<const juce::XmlElement *, node> nodes_;
    verdict verdict_ = verdict::fine;
    juce::String where_;
};

// --- Images -------------------------------------------------------------

bool read_file(const std::string &file, size_t limit, std::string &bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.clear();
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (bytes.size() > limit) return false;
    }
    return !in.bad();
}

// The image bytes an image element links, read inside the folder only.
bool linked_bytes(const juce::String &link, const std::string &folder, std::string &bytes) {
    if (link.startsWith("data:")) {
        const int comma = link.indexOf(",");
        if (comma < 0) return false;
        const juce::String format = link.substring(5, comma).trim();
        if (!format.endsWithIgnoreCase("base64")) return false;
        juce::MemoryOutputStream out;
        if (!juce::Base64::convertFromBase64(out, link.substring(comma + 1).removeCharacters("\t\n\r "))) return false;
        bytes.assign(static_cast<const char *>(out.getData()), out.getDataSize());
        return true;
    }
    if (folder.empty() || link.isEmpty() || link.contains(":")) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) return false;
    const fs::path file = fs::weakly_canonical(base / link.toStdString(), ec);
    if (ec) return false;
    const std::string b = base.string(), f = file.string();
    if (f.size() <= b.size() || f.compare(0, b.size(), b) != 0 || (f[b.size()] != '/' && b.back() != '/'))
        return false;
    return read_file(f, svg_limits::max_bytes, bytes);
}

double capped_size(const juce::String &value) {
    const double v = value.getDoubleValue();
    if (!std::isfinite(v) || v < 0) return 0;
    return std::min(v, static_cast<double>(svg_limits::max_image_side));
}

// Clip paths set by style sheets (through classes) are not checked for
// loops: style sheets give none. The importer reads a sheet as all the text
// inside its element, however deep.
void drop_sheet_clip_paths(juce::XmlElement &e, bool in_sheet = false) {
    in_sheet = in_sheet || e.hasTagNameIgnoringNamespace("style");
    for (auto *child : e.getChildIterator()) {
        if (!child->isTextElement())
            drop_sheet_clip_paths(*child, in_sheet);
        else if (in_sheet)
            child->setText(child->getText().replace("clip-path", "x-clip-path", true));
    }
}

// Path data and point lists holding anything but numbers, separators and
// path commands are dropped: the toolkit's path reader walks past the end of
// some of them.
void drop_bad_path_data(juce::XmlElement &e) {
    static const juce::String allowed("0123456789eE.+-, \t\r\nMmLlHhVvCcSsQqTtAaZz");
    for (const char *name : {"d", "points"})
        if (e.hasAttribute(name) && !e.getStringAttribute(name).containsOnly(allowed)) e.removeAttribute(name);
    // The toolkit's reader steps past the end after an H or V command left
    // without its number at the end of the data: such commands are removed.
    if (e.hasAttribute("d")) {
        juce::String d = e.getStringAttribute("d");
        for (;;) {
            d = d.trimCharactersAtEnd(" \t\r\n,");
            if (d.isEmpty() || !juce::String("HhVv").containsChar(d.getLastCharacter())) break;
            d = d.dropLastCharacters(1);
        }
        e.setAttribute("d", d);
    }
    for (auto *child : e.getChildIterator()) drop_bad_path_data(*child);
}

// Whether every number in the geometry of the element and its children lies
// within the extent: drawing shapes reaching farther flattens their curves
// into gigabytes.
bool numbers_within_extent(const juce::XmlElement &e) {
    static const char *const kGeometry[] = {"d",  "points", "transform", "x",  "y",      "x1",     "y1", "x2",
                                            "y2", "cx",     "cy",        "r",  "rx",     "ry",     "width",
                                            "height", "viewBox", "stroke-width", "gradientTransform",
                                            "patternTransform"};
    for (const char *name : kGeometry) {
        if (!e.hasAttribute(name)) continue;
        const std::string value = e.getStringAttribute(name).toStdString();
        const char *p = value.c_str();
        while (*p) {
            if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
                char *end = nullptr;
                const double v = std::strtod(p, &end);
                if (!std::isfinite(v) || std::fabs(v) > svg_limits::max_extent) return false;
                p = end > p ? end : p + 1;
            } else {
                ++p;
            }
        }
    }
    for (auto *child : e.getChildIterator())
        if (!numbers_within_extent(*child)) return false;
    return true;
}

// Whether the drawing, its transforms applied, lies within the extent.
bool drawing_within_extent(const juce::Drawable &d) {
    const juce::Rectangle<float> r = d.getDrawableBounds();
    const double limit = svg_limits::max_extent;
    for (double v : {static_cast<double>(r.getX()), static_cast<double>(r.getY()), static_cast<double>(r.getRight()),
                     static_cast<double>(r.getBottom())})
        if (!std::isfinite(v) || std::fabs(v) > limit) return false;
    return true;
}

// --- Dash patterns ----------------------------------------------------------------

// The length of one period of a dash pattern as the toolkit's importer reads
// it (units ignored, so never longer than its own reading; a dash of 0 or
// less counts as its shortest dash), or 0 for a pattern it draws solid.
double dash_period(const juce::String &value) {
    const juce::String trimmed = value.trim();
    if (trimmed.isEmpty() || trimmed.equalsIgnoreCase("none") || trimmed.equalsIgnoreCase("null")) return 0;
    const std::string text = trimmed.toStdString();
    constexpr double kShortestDash = 0.001;
    double period = 0;
    int count = 0;
    bool shortest_only = false;
    for (const char *p = text.c_str(); *p;) {
        if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '+') {
            char *end = nullptr;
            const double v = std::strtod(p, &end);
            if (end == p) {
                ++p;
                continue;
            }
            p = end;
            const bool shortest = !(v > 0 && std::isfinite(v));
            period += shortest ? kShortestDash : v;
            shortest_only = count == 0 && shortest;
            ++count;
        } else {
            ++p;
        }
    }
    // A single dash of 0 or less: no dashes at all.
    if (count == 1 && shortest_only) return 0;
    return period;
}

// Whether the pattern would lay more dashes along the outline than allowed:
// the toolkit's importer makes each dash as it reads the drawing, and along
// a long outline its running position stops moving at all for fine ones.
bool dashes_too_fine(const juce::String &value, double outline) {
    const double period = dash_period(value);
    return period > 0 && !(outline / period <= svg_limits::max_dashes);
}

// Style declarations ("a: b; c: d", or a style sheet) with each too fine
// dash pattern made "none".
juce::String fine_dashes_dropped_from_style(const juce::String &style, double outline) {
    static const juce::String kName("stroke-dasharray");
    auto identifier = [](juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit(c) || c == '-' || c == '_'; };
    juce::String out = style;
    for (int i = 0; (i = out.indexOf(i, kName)) >= 0;) {
        const int after = i + kName.length();
        if ((i > 0 && identifier(out[i - 1])) || identifier(out[after])) {
            i = after;
            continue;
        }
        const int colon = out.indexOfChar(after, ':');
        if (colon < 0) break;
        int end = colon + 1;
        while (end < out.length() && out[end] != ';' && out[end] != '}') ++end;
        if (dashes_too_fine(out.substring(colon + 1, end), outline)) {
            out = out.substring(0, colon + 1) + " none" + out.substring(end);
            i = colon + 6;
        } else {
            i = end;
        }
    }
    return out;
}

// Makes every dash pattern of the element and its children, in attributes,
// style attributes and style sheets, "none" where it is too fine for the
// outline.
void drop_fine_dashes(juce::XmlElement &e, double outline) {
    if (e.hasAttribute("stroke-dasharray") && dashes_too_fine(e.getStringAttribute("stroke-dasharray"), outline))
        e.setAttribute("stroke-dasharray", "none");
    if (e.hasAttribute("style"))
        e.setAttribute("style", fine_dashes_dropped_from_style(e.getStringAttribute("style"), outline));
    const bool sheet = e.hasTagNameIgnoringNamespace("style");
    for (auto *child : e.getChildIterator()) {
        if (!child->isTextElement())
            drop_fine_dashes(*child, outline);
        else if (sheet)
            child->setText(fine_dashes_dropped_from_style(child->getText(), outline));
    }
}

// The longest outline of the drawing's shapes, in their own coordinates,
// where their dashes are laid.
double longest_outline(const juce::Drawable &d) {
    double longest = 0;
    if (auto *shape = dynamic_cast<const juce::DrawablePath *>(&d))
        longest = static_cast<double>(shape->getPath().getLength());
    for (auto *child : d.getChildren())
        if (auto *drawable = dynamic_cast<const juce::Drawable *>(child))
            longest = std::max(longest, longest_outline(*drawable));
    return std::isfinite(longest) ? longest : HUGE_VAL;
}

// Dash patterns too fine for the longest outline of the drawing are drawn
// solid: the outlines are measured on a reading without any dashes first.
bool limit_dashes(juce::XmlElement &xml) {
    juce::XmlElement solid(xml);
    drop_fine_dashes(solid, HUGE_VAL);
    std::unique_ptr<juce::Drawable> drawing = juce::Drawable::createFromSVG(solid);
    if (!drawing) return false;
    drop_fine_dashes(xml, longest_outline(*drawing));
    return true;
}

// Image elements keep only images our reader decodes, re-encoded as PNG.
void sanitise_images(juce::XmlElement &e, const std::string &folder) {
    for (int i = e.getNumChildElements(); --i >= 0;) {
        juce::XmlElement *child = e.getChildElement(i);
        if (child->hasTagName("image")) {
            std::string bytes;
            juce::Image image;
            if (linked_bytes(child->getStringAttribute("xlink:href"), folder, bytes))
                image = qor::graphics::decode_image(bytes.data(), bytes.size());
            juce::MemoryBlock png;
            if (image.isValid() && image.getWidth() <= svg_limits::max_image_side &&
                image.getHeight() <= svg_limits::max_image_side && qor::graphics::encode_png(image, 0, png)) {
                child->setAttribute("xlink:href", "data:image/png;base64," + juce::Base64::toBase64(png.getData(),
                                                                                                    png.getSize()));
                child->removeAttribute("href");
                for (const char *side : {"width", "height"})
                    if (child->hasAttribute(side))
                        child->setAttribute(side, capped_size(child->getStringAttribute(side)));
            } else {
                e.removeChildElement(child, true);
                continue;
            }
        }
        sanitise_images(*child, folder);
    }
}

t_jsvg *make_svg(juce::Drawable *drawable, symbol *name) {
    auto *svg = new _jsvg;
    svg->drawable = drawable;
    svg->name = name;
    return svg;
}

// --- Cache and warnings -----------------------------------------------------

std::unordered_map<symbol *, t_jsvg *> *&svg_cache() {
    static std::unordered_map<symbol *, t_jsvg *> *cache = nullptr;
    return cache;
}

std::unordered_set<symbol *> &size_warnings() {
    static std::unordered_set<symbol *> warned;
    return warned;
}

juce::Rectangle<int> viewbox_of(const t_jsvg *svg) {
    if (!svg || !svg->drawable) return {};
    return svg->drawable->getBounds();
}

}  // namespace

namespace qor::graphics {

t_jsvg *svg_from_text(const char *text, size_t size, const std::string &folder, const char *what) {
    if (!text || !markup_acceptable(text, size)) return nullptr;
    // The toolkit's reader walks past the end of text that is not UTF-8.
    if (!juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size))) return nullptr;
    if (!well_formed(text, size)) return nullptr;
    juce::XmlDocument doc(qor::platform::toolkit_string(text, size));
    std::unique_ptr<juce::XmlElement> xml = doc.getDocumentElement();
    if (!xml) return nullptr;
    drop_sheet_clip_paths(*xml);
    reference_check refs(*xml);
    switch (refs.run()) {
        case reference_check::verdict::fine: break;
        case reference_check::verdict::loop:
            error("jsvg: %s: its references loop through \"%s\": not loaded", what, refs.where().toRawUTF8());
            return nullptr;
        case reference_check::verdict::too_deep:
            error("jsvg: %s: its references nest too deep: not loaded", what);
            return nullptr;
        case reference_check::verdict::too_large:
            error("jsvg: %s: its references expand too far: not loaded", what);
            return nullptr;
    }
    drop_bad_path_data(*xml);
    sanitise_images(*xml, folder);  // caps the declared size of images first
    if (!numbers_within_extent(*xml)) return nullptr;
    if (std::string_view(text, size).find("dasharray") != std::string_view::npos && !limit_dashes(*xml)) return nullptr;
    std::unique_ptr<juce::Drawable> drawable = juce::Drawable::createFromSVG(*xml);
    if (!drawable || !drawing_within_extent(*drawable)) return nullptr;
    return make_svg(drawable.release(), nullptr);
}

juce::Drawable *svg_drawable(t_jsvg *svg) { return svg ? svg->drawable : nullptr; }

}  // namespace qor::graphics

extern "C" {

t_jsvg *jsvg_create_from_xmlstring(const char *xmlstring) {
    if (!xmlstring) return nullptr;
    return qor::graphics::svg_from_text(xmlstring, std::strlen(xmlstring), {}, "SVG text");
}

t_jsvg *jsvg_create_from_file(const char *filename, t_path path) {
    if (!filename) return nullptr;
    char name[2048];
    std::snprintf(name, sizeof name, "%s", filename);
    char pathname[QOR_PATH_CHARS] = {};
    char native[QOR_PATH_CHARS] = {};
    // A full path name stands for itself.
    const bool full = name[0] == '/';
    if (full) std::snprintf(pathname, sizeof pathname, "%s", name);
    if ((!full && path_topotentialname(path, name, pathname, 0) != 0) ||
        path_nameconform(pathname, native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0) {
        if (path < 1) error("jsvg_create_from_file: can't get pathname");
        return nullptr;
    }
    std::string text;
    if (!read_file(native, svg_limits::max_bytes, text)) return nullptr;
    t_jsvg *svg = qor::graphics::svg_from_text(text.c_str(), text.size(),
                                               std::filesystem::path(native).parent_path().string(), name);
    if (svg) svg->name = gensym(name);
    return svg;
}

t_jsvg *jsvg_create_from_resource(const void *bundle, const char *resource) {
    if (!bundle || !resource) return nullptr;
    atom type;
    atom_setsym(&type, gensym("svg"));
    void *data = nullptr;
    unsigned long size = 0;
    jgraphics_get_resource_data(bundle, resource, 1, &type, &data, &size);
    if (!data) return nullptr;
    // Copied to end in a NUL, as the reader expects.
    const std::string text(static_cast<const char *>(data), size);
    t_jsvg *svg = size ? qor::graphics::svg_from_text(text.c_str(), text.size(), {}, resource) : nullptr;
    sysmem_freeptr(data);
    return svg;
}

void jsvg_get_size(t_jsvg *svg, double *width, double *height) {
    const juce::Rectangle<int> box = viewbox_of(svg);
    if (width) *width = box.getWidth();
    if (height) *height = box.getHeight();
    if (svg && svg->drawable && (box.getX() != 0 || box.getY() != 0)) {
        symbol *key = svg->name ? svg->name : gensym("");
        if (size_warnings().insert(key).second)
            post("jsvg_get_size behavior has changed. viewbox X/Y offset unused. %s viewbox: %ld %ld %ld %ld",
                 key->name, static_cast<long>(box.getX()), static_cast<long>(box.getY()),
                 static_cast<long>(box.getWidth()), static_cast<long>(box.getHeight()));
    }
}

void jsvg_get_viewbox(t_jsvg *svg, t_rect *viewbox) {
    if (!viewbox) return;
    const juce::Rectangle<int> box = viewbox_of(svg);
    *viewbox = t_rect{static_cast<double>(box.getX()), static_cast<double>(box.getY()),
                      static_cast<double>(box.getWidth()), static_cast<double>(box.getHeight())};
}

void jsvg_destroy(t_jsvg *svg) {
    if (!svg) return;
    delete svg->drawable;
    delete svg;
}

void jsvg_render(t_jsvg *svg, t_jgraphics *g) {
    if (!svg || !svg->drawable || !g || !g->state) return;
    juce::Graphics *target = g->state->graphics();
    if (!target) return;
    svg->drawable->draw(*target, 1.0f, g->state->user.followedBy(g->state->base));
}

void jgraphics_draw_jsvg(t_jgraphics *g, t_jsvg *svg, t_rect r, long flags, double opacity) {
    if (!g || !g->state || !svg || !svg->drawable || r.width == 0 || r.height == 0) return;
    juce::Graphics *target = g->state->graphics();
    if (!target) return;
    const juce::Rectangle<float> dest(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                                      static_cast<float>(r.height));
    const juce::RectanglePlacement placement(juce::RectanglePlacement::centred);
    const float alpha = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
    if (!(flags & 2)) {
        const juce::Rectangle<float> source = svg->drawable->getDrawableBounds();
        if (source.isEmpty()) return;
        svg->drawable->draw(*target, alpha,
                            placement.getTransformToFit(source, dest).followedBy(g->state->base));
        return;
    }
    juce::Rectangle<float> source = svg->drawable->getDrawableBounds();
    if (auto *composite = dynamic_cast<juce::DrawableComposite *>(svg->drawable))
        source = composite->getContentArea();
    if (source.isEmpty()) return;
    juce::Graphics::ScopedSaveState saved(*target);
    target->addTransform(g->state->base);
    target->addTransform(placement.getTransformToFit(source, dest));
    const int left = static_cast<int>(std::floor(source.getX())), top = static_cast<int>(std::floor(source.getY()));
    const int right = static_cast<int>(std::ceil(source.getRight())),
              bottom = static_cast<int>(std::ceil(source.getBottom()));
    target->reduceClipRegion(left, top, right - left, bottom - top);
    svg->drawable->draw(*target, alpha);
}

void jsvg_load_cached(symbol *name, t_jsvg **svg) {
    if (!name || !svg) return;
    auto *&cache = svg_cache();
    if (!cache) cache = new std::unordered_map<symbol *, t_jsvg *>;
    auto it = cache->find(name);
    if (it != cache->end()) {
        *svg = it->second;
        return;
    }
    char found[QOR_FILENAME_CHARS] = {};
    std::snprintf(found, sizeof found, "%s", name->name);
    t_path path = 0;
    t_fourcc type = 0;
    const t_fourcc types[1] = {qor::kernel::fourcc("svg ")};
    // The drawing layer's start-up makes ".svg" known; the first search
    // before it (a host without that step) makes the picture formats known.
    static const bool known = [&types] {
        symbol *suffixes[64] = {};  // as many as the table answers
        if (fileformat_typetosuffix(types[0], suffixes, nullptr) == 0) qor::graphics::register_picture_formats();
        return true;
    }();
    (void)known;
    if (locatefile_extended(found, &path, &type, types, 1) != 0) return;
    t_jsvg *loaded = jsvg_create_from_file(found, path);
    if (!loaded) return;
    (*cache)[name] = loaded;
    *svg = loaded;
}

void jsvg_load_drawable(symbol *name, void **drawable) {
    if (!drawable) return;
    t_jsvg *svg = nullptr;
    jsvg_load_cached(name, &svg);
    if (svg) *drawable = svg->drawable;
}

void jsvg_uncache_drawable(symbol *name) {
    auto *cache = svg_cache();
    if (!cache || !name) return;
    auto it = cache->find(name);
    if (it == cache->end()) return;
    jsvg_destroy(it->second);
    cache->erase(it);
}

void jgraphics_shutdown(void) {
    auto *&cache = svg_cache();
    if (!cache) return;
    for (auto &entry : *cache) jsvg_destroy(entry.second);
    delete cache;
    cache = nullptr;
}

t_jsvg_remap *jsvg_remap_create(t_jsvg *svg) {
    auto *r = static_cast<t_jsvg_remap *>(static_cast<void *>(sysmem_newptrclear(sizeof(t_jsvg_remap))));
    if (!r) return nullptr;
    r->remapper = new qor::graphics::DrawableRemapper(svg ? svg->drawable : nullptr);
    return r;
}

void jsvg_remap_addcolor(t_jsvg_remap *r, const t_jrgba *from, const t_jrgba *to) {
    if (r && from && to) r->remapper->setMapColor(juce_color_from_jrgba(from), juce_color_from_jrgba(to));
}

void jsvg_remap_addsinglecolor(t_jsvg_remap *r, const t_jrgba *color) {
    if (r && color) r->remapper->setSingleMapColor(juce_color_from_jrgba(color));
}

void jsvg_remap_perform(t_jsvg_remap *r, t_jsvg **out) {
    if (!r || !out) return;
    juce::Drawable *copy = r->remapper->createRemappedCopy();
    *out = copy ? make_svg(copy, nullptr) : nullptr;
}

void jsvg_remap_destroy(t_jsvg_remap *r) {
    if (!r) return;
    delete r->remapper;
    sysmem_freeptr(r);
}

}  // extern "C"
