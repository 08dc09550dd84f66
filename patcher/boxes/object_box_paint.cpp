// How an object box paints: its background with a band of its border colour
// along the top and bottom margins (the failed-object colour for a box whose
// text made nothing), and, while syntax colouring applies, its text in
// colours by role: the class name, its arguments, the "@" attribute names
// and their values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/model/attribute_epoch.h"
#include "patcher/boxes/object_box.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

symbol *S(const char *s) { return gensym(s); }

struct margins {
    double left = 4, top = 4, right = 4, bottom = 4;
};

margins margins_of(t_jbox *b) {
    margins m;
    if (b->b_textfield) textfield_get_textmargins(b->b_textfield, &m.left, &m.top, &m.right, &m.bottom);
    return m;
}

// The names read at every paint of a box and at every key typed into one.
struct paint_symbols {
    symbol *bgcolor, *color, *syntax_objectcolor, *syntax_objargcolor, *syntax_attributecolor, *syntax_attrargcolor,
        *textcolor, *editbox, *paintlayout, *getptr_forview, *getptr;
};

const paint_symbols &paint_syms() {
    static const paint_symbols s{S("bgcolor"),           S("color"),           S("syntax_objectcolor"),
                                 S("syntax_objargcolor"), S("syntax_attributecolor"), S("syntax_attrargcolor"),
                                 S("textcolor"),         S("editbox"),         S("paintlayout"),
                                 S("getptr_forview"),    S("getptr")};
    return s;
}

t_jrgba read_colour(object *x, symbol *name, t_jrgba fallback) {
    t_jrgba c = fallback;
    if (x && object_attr_get(x, name)) object_attr_getjrgba(x, name, &c);
    return c;
}

// A colour attribute of a box or a patcher as the styles resolve it, kept
// from one paint (or one typed key) to the next while no attribute, style or
// theme colour changed since: a key typed into a box repaints it and colours
// its text, and each read walked the box's, the patcher's and the global
// styles. A few dozen slots, one per object and name, taken by their
// addresses; the count is read after the value, so that what a read itself
// made (an inheritance record) does not make the next read miss.
struct kept_colour {
    object *x = nullptr;
    symbol *name = nullptr;
    t_jrgba fallback{}, value{};
    std::uint64_t epoch = 0;
};

t_jrgba colour_of(object *x, symbol *name, t_jrgba fallback) {
    constexpr std::size_t kSlots = 64;
    static thread_local kept_colour kept[kSlots];
    const auto at = (reinterpret_cast<std::uintptr_t>(x) / 16 * 31 + reinterpret_cast<std::uintptr_t>(name) / 8) % kSlots;
    kept_colour &k = kept[at];
    const std::uint64_t now = qor::kernel::attribute_epoch();
    if (k.x == x && k.name == name && k.epoch == now && jrgba_compare(&k.fallback, &fallback)) return k.value;
    const t_jrgba c = read_colour(x, name, fallback);
    k = kept_colour{x, name, fallback, c, qor::kernel::attribute_epoch()};
    return c;
}

}  // namespace

struct qor::patcher::syntax_colour_scope::colours {
    t_jrgba object, objarg, attribute, attrarg;
};

namespace {

syntax_colour_scope::colours syntax_colours_of(object *p) {
    const paint_symbols &n = paint_syms();
    return {colour_of(p, n.syntax_objectcolor, t_jrgba{0, 0, 0, 1}),
            colour_of(p, n.syntax_objargcolor, t_jrgba{0, 0, 0, 1}),
            colour_of(p, n.syntax_attributecolor, t_jrgba{0, 0, 0, 1}),
            colour_of(p, n.syntax_attrargcolor, t_jrgba{0, 0, 0, 1})};
}

thread_local syntax_colour_scope *g_colour_scope = nullptr;

t_jrgba bogus_colour() {
    t_jrgba on{1., 0.5, 0.5, 1.}, off{};
    jcolor_getcolor(S("object_bogus_color"), &on, &off);
    return on;
}

// Whether the box paints its text itself: syntax colouring is on (always, or
// while the text colour is inherited from the style) and the box made its
// object.
bool colours_syntax(t_jbox *b) {
    if (b->b_bogus) return false;
    const long pref = preferences_getlong("syntaxcoloring");
    if (pref == 1) return true;
    // "Only while inherited": a text colour set on the box itself turns it off.
    if (pref == 2) return object_attr_getinherited(&b->b_ob, paint_syms().textcolor) != 0;
    return false;
}

// The layout the box's text field keeps for painting, or null.
t_jtextlayout *kept_layout(t_jbox *b) {
    object *tf = b->b_textfield;
    if (!tf || !zgetfn(tf, paint_syms().paintlayout)) return nullptr;
    return static_cast<t_jtextlayout *>(object_method(tf, paint_syms().paintlayout));
}

const char *text_for_view(t_jbox *b, object *view) {
    object *tf = b->b_textfield;
    if (!tf) return nullptr;
    const paint_symbols &n = paint_syms();
    if (zgetfn(tf, n.getptr_forview)) return static_cast<const char *>(object_method(tf, n.getptr_forview, view));
    if (zgetfn(tf, n.getptr)) return static_cast<const char *>(object_method(tf, n.getptr));
    return nullptr;
}

// The text in runs cut at each space, coloured by role, in the font given.
// With an index of a character, only the first run whose characters, its
// end included, hold that index is made: the one that a key typed there
// takes its font and colour from. The runs before it are still read for
// their roles (an "@" word turns the later arguments into the attribute's).
t_jstring *colorized(t_jbox *b, const char *text, t_jfont *font, long only = -1) {
    t_jstring *out = jstring_create();
    if (!out || !text) return out;
    object *p = b->b_patcher;
    const syntax_colour_scope::colours *shared = syntax_colour_scope::for_patcher(p);
    const syntax_colour_scope::colours read = shared ? *shared : syntax_colours_of(p);
    const t_jrgba &object_colour = read.object, &objarg = read.objarg, &attribute = read.attribute,
                  &attrarg = read.attrarg;
    const std::string s = text;
    size_t start = 0;
    long at = 0;  // the characters before the run
    bool first = true, attributes = false;
    while (start < s.size()) {
        size_t end = s.find(' ', start + 1);
        if (end == std::string::npos) end = s.size();
        const std::string run = s.substr(start, end - start);
        const size_t lead = run.find_first_not_of(" \t\r\n");
        const t_jrgba *c = &objarg;
        if (first) {
            c = &object_colour;
        } else if (lead != std::string::npos && run[lead] == '@') {
            c = &attribute;
            attributes = true;
        } else {
            c = attributes ? &attrarg : &objarg;
        }
        first = false;
        start = end;
        if (only < 0) {
            jstring_appendlength_utf8(out, run.c_str(), static_cast<long>(run.size()), font, c);
            continue;
        }
        const long length = charset_utf8_count(const_cast<char *>(run.c_str()), nullptr);
        if (at <= only && only <= at + length) {
            jstring_appendlength_utf8(out, run.c_str(), static_cast<long>(run.size()), font, c);
            return out;
        }
        at += length;
    }
    if (only < 0) return out;
    // No run holds the index: nothing to give.
    jstring_destroy(out);
    return nullptr;
}

// The box's font, made of attributes that the styles resolve, kept like its
// colours: the runs take a copy of it, and it is asked for at every key typed.
t_jfont *kept_font_of(t_jbox *b) {
    struct kept_font {
        t_jbox *box = nullptr;
        t_jfont *font = nullptr;
        std::uint64_t epoch = 0;
        ~kept_font() {
            if (font) jfont_destroy(font);
        }
    };
    static thread_local kept_font kept;
    if (kept.box != b || kept.epoch != qor::kernel::attribute_epoch() || !kept.font) {
        if (kept.font) jfont_destroy(kept.font);
        kept.font = jbox_createfont(b);
        kept.box = b;
        kept.epoch = qor::kernel::attribute_epoch();
    }
    return kept.font;
}

}  // namespace

extern "C" {

t_jstring *jnewobj_colorizetext(t_jbox *b, const char *text) {
    if (!text) return jstring_create();
    return colorized(b, text, kept_font_of(b));
}

// The one run of the coloured text that holds the character at the index
// (the first whose range, its end included, holds it), as "colorizetext"
// colours it, or null when none does: the in-box editor asks it at every key.
t_jstring *jnewobj_colorizetextrun(t_jbox *b, const char *text, long index) {
    if (!text || index < 0) return nullptr;
    return colorized(b, text, kept_font_of(b), index);
}

void jnewobj_willpainttext(t_jbox *b, char *answer) {
    if (answer) *answer = colours_syntax(b) ? 1 : 0;
}

// "measuretext" has two callers: the box's font changes ask it of every
// box with font attributes as (box, rectangle name, place for the line
// count, place for the width ratio), and the text field asks the owner that
// paints its own text as (box, font, text, flags, places for the width and
// height, maximum width, place for the line count). The second argument
// tells them apart: only the first caller passes a rectangle's name.
void jnewobj_measuretext(t_jbox *b, void *second, void *third, void *fourth, double *width, double *height,
                         double maxwidth, long *numlines) {
    if (second == psyms().patching_rect || second == psyms().presentation_rect) {
        jbox_measuretext(b, static_cast<symbol *>(second), static_cast<long *>(third), static_cast<double *>(fourth));
        return;
    }
    const auto *text = static_cast<const char *>(third);
    const long flags = static_cast<long>(reinterpret_cast<intptr_t>(fourth));
    // The field's font is the box's own unless the field underlines it.
    auto *font = static_cast<t_jfont *>(second);
    t_jstring *s = font && !jfont_get_underline(font) ? colorized(b, text, font) : jnewobj_colorizetext(b, text);
    t_jtextlayout *layout = jtextlayout_create();
    if (s && layout) {
        jtextlayout_settext_jstring_justified(layout, s, 1, 0, 0, 0, maxwidth, 1e9);
        double w = 0, h = 0;
        long lines = 0;
        jtextlayout_measuretext(layout, 0, -1, flags, &w, &h, &lines);
        if (width) *width = w;
        if (height) *height = h;
        if (numlines) *numlines = lines;
    }
    if (layout) jtextlayout_destroy(layout);
    if (s) jstring_destroy(s);
}

void jnewobj_paint(t_jbox *b, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(b, view, &r);
    t_jrgba back = colour_of(&b->b_ob, paint_syms().bgcolor, t_jrgba{1, 1, 1, 1}),
            band = colour_of(&b->b_ob, paint_syms().color, t_jrgba{0.5, 0.5, 0.5, 1});
    if (b->b_bogus) back = band = bogus_colour();
    const margins m = margins_of(b);
    jgraphics_set_source_jrgba(g, &back);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    const double top = m.top > 4 ? m.top - 1 : m.top, bottom = m.bottom > 4 ? m.bottom - 1 : m.bottom;
    jgraphics_set_source_jrgba(g, &band);
    jgraphics_rectangle(g, 0, 0, r.width, top);
    jgraphics_fill(g);
    jgraphics_rectangle(g, 0, r.height - bottom, r.width, bottom);
    jgraphics_fill(g);
    if (!colours_syntax(b)) return;
    if (view && object_attr_getobj(view, paint_syms().editbox) == &b->b_ob) return;
    const char *text = text_for_view(b, view);
    if (!text || !*text) return;
    t_jstring *s = jnewobj_colorizetext(b, text);
    // The field's layout keeps its glyphs while the coloured text and the
    // box stay the same.
    t_jtextlayout *kept = kept_layout(b);
    t_jtextlayout *layout = kept ? kept : jtextlayout_create();
    if (s && layout) {
        long justification = 1, flags = 0;
        if (object *tf = b->b_textfield) {
            justification = textfield_get_justification(tf);
            if (!textfield_get_wordwrap(tf)) flags |= 1;
            if (textfield_get_useellipsis(tf)) flags |= 3;
        }
        jtextlayout_settext_jstring_justified(layout, s, justification ? justification : 1, flags, m.left, m.top,
                                              r.width - m.left - m.right, r.height - m.top - m.bottom);
        jtextlayout_draw(layout, g);
    }
    if (layout && !kept) jtextlayout_destroy(layout);
    if (s) jstring_destroy(s);
}

void jnewobj_addpainting(qorclass *c) {
    class_addmethod(c, as_method(jnewobj_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_willpainttext), "willpainttext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_measuretext), "measuretext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_colorizetext), "colorizetext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_colorizetextrun), "colorizetextrun", ARG_DIRECT, 0);
}

}  // extern "C"

qor::patcher::syntax_colour_scope::syntax_colour_scope(object *patcher) : outer_(g_colour_scope), patcher_(patcher) {
    g_colour_scope = this;
}

qor::patcher::syntax_colour_scope::~syntax_colour_scope() {
    g_colour_scope = outer_;
    delete read_;
}

const qor::patcher::syntax_colour_scope::colours *qor::patcher::syntax_colour_scope::for_patcher(object *patcher) {
    syntax_colour_scope *scope = g_colour_scope;
    if (!scope || !patcher || scope->patcher_ != patcher) return nullptr;
    if (!scope->read_) scope->read_ = new colours(syntax_colours_of(patcher));
    return scope->read_;
}
