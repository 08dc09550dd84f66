// The text field of a box: its text, how the text is shown and edited, and a
// cache of the last measurement. It draws through the drawing API and knows
// nothing of the toolkit; the box component asks it to paint, the in-box
// editor reads its settings, and the core measures and fits through the
// text-field table.
//
// The field keeps the owner's font, made again only when what it is made of
// changes (the owner's font name, face and size, the field's underline, the
// fonts the program has registered), so that measuring and painting do not
// make a font each time. A text set from another thread measures there
// while the main thread may paint: the kept font is swapped under a lock
// and each use holds a reference of its own.
//
// The measurement cache is keyed on the font, the include-spaces flag, the
// wrap width and a version of the text that every change of the text moves
// on. Reading the text ("getptr", "getptr_forview", painting) keeps the
// cache; handing out the writable buffer ("gettextptr") moves the version on,
// as its taker may write into it.
//
// An owner that paints its own text (coloured, for example) may lay it out
// in the field's painting layout ("paintlayout"), which lives as long as the
// field: the drawing layer keeps its glyphs while it is set again with the
// same coloured text in the same box, so a repaint does not lay out again,
// and an image of what they drew, so a repaint at a whole-pixel place copies
// it in instead of drawing each glyph again.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "graphics/text_layouts.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "platform/app_fonts.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;

constexpr long kFirstCapacity = 31;
constexpr double kNoWrap = 1e9;

// A font and what it was made of: the owner's font name, face and size, the
// field's underline and the program's registered fonts at the time.
struct font_key {
    symbol *name = nullptr;
    long face = 0;
    double size = 0;
    char underline = 0;
    unsigned generation = 0;
    bool operator==(const font_key &o) const {
        return name == o.name && face == o.face && size == o.size && underline == o.underline &&
               generation == o.generation;
    }
};
struct kept_font {
    t_jfont *font = nullptr;
    font_key key;
    double emwidth = 0, emheight = 0;
};

struct t_textfield {
    object ob;
    object *owner;
    char *text;
    long capacity;  // characters the buffer holds, not counting the terminating zero
    double textcolor[4];
    double textmargins[4];  // left, top, right, bottom
    double emwidth, emheight;
    symbol *emptytext;
    object *editview;
    kept_font kept;       // the owner's font as last asked for
    t_jfont *cachedfont;  // none: no measurement is valid
    long cachedflag;
    double cachedwrap;
    double cachedwidth, cachedheight;
    long cachedlines;
    double cachedminwidth, cachedminheight;
    uint64_t version;        // moves on with every change of the text
    uint64_t cachedversion;  // the version the cache was measured for
    t_jtextlayout *paintlayout;  // the owner's painting layout, made when first asked for
    t_hashtab *obex;             // the object's extension (its notification settings), kept in the record
    char editwhenunlocked, editonclick, selectallonedit, noactivate, readonly, wordwrap, useellipsis, autoscroll,
        wantsreturn, wantstab, autofixwidth, isediting, dontsave, visible, ready, underline, justification,
        ownertextcolor;
};

qorclass *g_class = nullptr;

struct tf_symbols {
    symbol *nobox, *textfield, *textchanged, *attr_modified, *getname, *getptr, *frozen_text, *text,
        *patching_rect, *presentation_rect, *getvisiblecanvasrect, *willpainttext, *measuretext,
        *gettextdisplaycolor, *getptr_forview, *emptytext_color, *allocator, *textcolor, *textmargins, *noactivate,
        *readonly, *wordwrap, *useellipsis, *autoscroll, *wantsreturn, *wantstab, *underline, *editonclick,
        *justification;
};

const tf_symbols &syms() {
    static const tf_symbols s{gensym("nobox"),
                              gensym("textfield"),
                              gensym("textchanged"),
                              gensym("attr_modified"),
                              gensym("getname"),
                              gensym("getptr"),
                              gensym("frozen_text"),
                              gensym("text"),
                              gensym("patching_rect"),
                              gensym("presentation_rect"),
                              gensym("getvisiblecanvasrect"),
                              gensym("willpainttext"),
                              gensym("measuretext"),
                              gensym("gettextdisplaycolor"),
                              gensym("getptr_forview"),
                              gensym("toolbar_searchbar_emptytext"),
                              gensym("##textfield_allocator##"),
                              gensym("textcolor"),
                              gensym("textmargins"),
                              gensym("noactivate"),
                              gensym("readonly"),
                              gensym("wordwrap"),
                              gensym("useellipsis"),
                              gensym("autoscroll"),
                              gensym("wantsreturn"),
                              gensym("wantstab"),
                              gensym("underline"),
                              gensym("editonclick"),
                              gensym("justification")};
    return s;
}

t_textfield *as_textfield(object *x) {
    return x && g_class && object_class(x) == g_class ? reinterpret_cast<t_textfield *>(x) : nullptr;
}

// A new text block of the given bytes. The symbol's binding, when set, is
// the allocator to use instead of the kernel's (tests make it fail).
char *new_block(long bytes) {
    using allocator = char *(*)(long);
    void *hook = syms().allocator->binding;
    if (hook && !qor::kernel::could_be_object(hook)) return reinterpret_cast<allocator>(hook)(bytes);
    return sysmem_newptr(bytes);
}

// The owner's direct-call message, or null.
template <typename F>
F owner_method(t_textfield *x, symbol *selector) {
    if (!x->owner) return nullptr;
    method m = zgetfn(x->owner, selector);
    return m ? fn_cast<F>(m) : nullptr;
}

bool owner_is_box(t_textfield *x) { return x->owner && class_is_box(object_class(x->owner)); }

t_jbox *owner_box(t_textfield *x) { return owner_is_box(x) ? reinterpret_cast<t_jbox *>(x->owner) : nullptr; }

// The owner's text colour: the one it was given, or while it has none its
// style's (an object box's follows the style's object text colour).
bool owner_textcolor(t_textfield *x, t_jrgba *color) {
    if (!x->owner || !object_attr_get(x->owner, syms().textcolor)) return false;
    long ac = 0;
    atom *av = nullptr;
    const bool got = object_attr_getvalueof(x->owner, syms().textcolor, &ac, &av) == 0 && av && ac >= 4;
    if (got) *color = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    if (av) sysmem_freeptr(av);
    return got;
}

object *owner_patcher(t_textfield *x) {
    t_jbox *b = owner_box(x);
    return b ? jbox_get_patcher(b) : nullptr;
}

// The text of the owner's "frozen_text" string (the text as typed before
// argument substitution), or null.
const char *frozen_text(t_textfield *x) {
    if (!owner_is_box(x) || !object_attr_get(x->owner, syms().frozen_text)) return nullptr;
    object *frozen = object_attr_getobj(x->owner, syms().frozen_text);
    if (!frozen) return nullptr;
    return static_cast<const char *>(object_method(frozen, syms().getptr));
}

void drop_cache(t_textfield *x) {
    if (x->cachedfont) jfont_destroy(x->cachedfont);
    x->cachedfont = nullptr;
}

// Line feeds and carriage returns at the start and at the end of the text; a
// text made only of them counts each once.
long extra_lines(const char *text) {
    const auto is_break = [](char c) { return c == '\n' || c == '\r'; };
    const size_t n = std::strlen(text);
    size_t lead = 0;
    while (lead < n && is_break(text[lead])) ++lead;
    if (lead == n) return static_cast<long>(n);
    size_t trail = 0;
    while (trail < n - lead && is_break(text[n - 1 - trail])) ++trail;
    return static_cast<long>(lead + trail);
}

double ceil_less(double v) { return std::ceil(v - 0.0001); }

// --- Creation and freeing -------------------------------------------------------------------------

long tf_settext(t_textfield *x, const char *text);

void *tf_new(object *owner, t_dictionary *d) {
    if (!owner || !object_class(owner)) {
        object_error(nullptr, "textfield_new: first parameter needs to be the owner.");
        return nullptr;
    }
    char *text = new_block(kFirstCapacity + 1);
    if (!text) {
        object_error(nullptr, "textfield_new: can't allocate text buffer.");
        return nullptr;
    }
    auto *x = static_cast<t_textfield *>(object_alloc(g_class));
    if (!x) {
        sysmem_freeptr(text);
        return nullptr;
    }
    x->owner = owner;
    x->text = text;
    x->text[0] = 0;
    x->capacity = kFirstCapacity;
    const double color[4] = {0, 0, 0, 1};
    const double margins[4] = {4, 3, 4, 3};
    std::memcpy(x->textcolor, color, sizeof color);
    std::memcpy(x->textmargins, margins, sizeof margins);
    x->emwidth = x->emheight = 0;
    x->emptytext = gensym("");
    x->editview = nullptr;
    x->kept = kept_font{};
    x->cachedfont = nullptr;
    x->cachedflag = 0;
    x->cachedwrap = 0;
    x->cachedwidth = x->cachedheight = 0;
    x->cachedlines = 0;
    x->cachedminwidth = x->cachedminheight = 0;
    x->version = 1;
    x->cachedversion = 0;
    x->paintlayout = nullptr;
    x->editwhenunlocked = 0;
    x->editonclick = 1;
    x->selectallonedit = 1;
    x->noactivate = 0;
    x->readonly = 0;
    x->wordwrap = 1;
    x->useellipsis = 0;
    x->autoscroll = 0;
    x->wantsreturn = 1;
    x->wantstab = 0;
    x->autofixwidth = 0;
    x->isediting = 0;
    x->dontsave = 0;
    x->visible = 1;
    x->ready = 0;
    x->underline = 0;
    x->justification = JGRAPHICS_TEXT_JUSTIFICATION_LEFT;
    x->ownertextcolor = 0;
    // Every attribute change comes back to "notify" as an "attr_modified".
    object_obex_autostimulate_set(x, 1);
    const char *initial = nullptr;
    if (d && dictionary_getstring(d, syms().text, &initial) == 0 && initial) tf_settext(x, initial);
    return x;
}

void tf_free(t_textfield *x) {
    drop_cache(x);
    if (x->kept.font) jfont_destroy(x->kept.font);
    x->kept = kept_font{};
    if (x->paintlayout) jtextlayout_destroy(x->paintlayout);
    x->paintlayout = nullptr;
    if (x->text) sysmem_freeptr(x->text);
    x->text = nullptr;
}

// --- Fonts and measuring --------------------------------------------------------------------------

t_jfont *tf_createfont(t_textfield *x) {
    t_jbox *b = owner_box(x);
    t_jfont *font = b ? jbox_createfont(b) : nullptr;
    if (font && x->underline) jfont_set_underline(font, 1);
    return font;
}

// The fields' kept fonts, and the last font a field made (the boxes of a
// patcher mostly share one font: a new field takes it rather than make its
// own), change under this lock.
std::mutex g_kept_fonts_lock;
kept_font g_last_made;

// Puts the font in place of the one kept, and destroys that one.
void keep(kept_font &kept, const kept_font &font) {
    t_jfont *old = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_kept_fonts_lock);
        old = kept.font;
        kept = font;
        jfont_reference(font.font);
    }
    if (old) jfont_destroy(old);
}

// The owner's font: a reference to the one the field keeps (the caller
// destroys it), made again when what it was made of changes. Its em size is
// set in *emwidth and *emheight. Fonts kept are not changed once made.
t_jfont *tf_font(t_textfield *x, double *emwidth = nullptr, double *emheight = nullptr) {
    t_jbox *b = owner_box(x);
    if (!b) return nullptr;
    static symbol *const fontface = gensym("fontface");
    font_key key;
    key.name = jbox_get_fontname(b);
    key.face = static_cast<long>(object_attr_getlong(b, fontface));
    key.size = jbox_get_fontsize(b);
    key.underline = x->underline;
    key.generation = qor::platform::app_fonts_generation();
    kept_font found;
    {
        std::lock_guard<std::mutex> hold(g_kept_fonts_lock);
        if (x->kept.font && x->kept.key == key) found = x->kept;
        else if (g_last_made.font && g_last_made.key == key) found = g_last_made;
        if (found.font) jfont_reference(found.font);
    }
    if (!found.font) {
        found.key = key;
        found.font = jfont_create(key.name ? key.name->name : "", key.face == 2 || key.face == 3,
                                  key.face == 1 || key.face == 3, key.size);
        if (!found.font) return nullptr;
        if (key.underline) jfont_set_underline(found.font, 1);
        jfont_get_em_dimensions(found.font, &found.emwidth, &found.emheight);
        keep(g_last_made, found);
    }
    if (found.font != x->kept.font) keep(x->kept, found);
    if (emwidth) *emwidth = found.emwidth;
    if (emheight) *emheight = found.emheight;
    return found.font;
}

// False when there is no font to measure with (the outputs stay as they were).
bool tf_getlayoutinfo_imp(t_textfield *x, long flag, double *width, double *height, long *numlines,
                          double *minwidth, double *minheight) {
    double ew = 0, eh = 0;
    t_jfont *font = tf_font(x, &ew, &eh);
    if (!font) return false;
    const char *text = x->text;
    bool use_frozen = false;
    if (const char *frozen = frozen_text(x); frozen && std::strlen(frozen) > std::strlen(x->text)) {
        text = frozen;
        use_frozen = true;
        drop_cache(x);
    }
    const long extra = extra_lines(text);
    x->emwidth = ceil_less(ew);
    x->emheight = ceil_less(eh);
    *width = std::max(*width, x->emwidth);
    *height = std::max(*height, x->emheight);
    const double *m = x->textmargins;
    const double wrap = x->wordwrap ? *width - m[0] - m[2] : kNoWrap;
    if (x->cachedfont && (flag != 0) == (x->cachedflag != 0) &&
        (x->cachedfont == font || jfont_isequalto(x->cachedfont, font)) && x->cachedwrap == wrap &&
        x->cachedversion == x->version) {
        *width = x->cachedwidth;
        *height = x->cachedheight;
        if (numlines) *numlines = x->cachedlines;
        if (minwidth) *minwidth = x->cachedminwidth;
        if (minheight) *minheight = x->cachedminheight;
        jfont_destroy(font);
        return true;
    }
    x->cachedflag = flag;
    drop_cache(x);

    double w = 0, h = 0;
    long lines = 0;
    char owner_measures = 0;
    if (auto will = owner_method<t_textfield_willpainttext>(x, syms().willpainttext)) will(x->owner, &owner_measures);
    auto measure = owner_measures ? owner_method<t_textfield_measuretext>(x, syms().measuretext) : nullptr;
    if (measure)
        measure(x->owner, font, text, flag, &w, &h, wrap, &lines);
    else
        jfont_text_measuretext_wrapped(font, text, flag, &w, &h, &lines, wrap);
    w = std::max(w, x->emwidth);
    h = std::max(h, x->emheight);
    if (extra > 0) {
        t_jfont_metrics metrics{};
        jfont_extents(font, &metrics);
        h += static_cast<double>(extra) * metrics.height;
    }
    x->cachedwidth = ceil_less(w) + m[0] + m[2];
    x->cachedheight = ceil_less(h) + m[1] + m[3];
    x->cachedminwidth = x->emwidth + m[0] + m[2];
    x->cachedminheight = x->emheight + m[1] + m[3];
    x->cachedwrap = wrap;
    x->cachedlines = lines;
    x->cachedfont = font;
    // A measurement of the frozen text is not one of the field's own text.
    x->cachedversion = use_frozen ? 0 : x->version;
    *width = x->cachedwidth;
    *height = x->cachedheight;
    if (numlines) *numlines = lines;
    if (minwidth) *minwidth = x->cachedminwidth;
    if (minheight) *minheight = x->cachedminheight;
    return true;
}

void tf_getlayoutinfo(t_textfield *x, long flag, double *width, double *height, long *numlines, double *minwidth,
                      double *minheight) {
    if (width && height) tf_getlayoutinfo_imp(x, flag, width, height, numlines, minwidth, minheight);
}

long sizeboxtofittext(t_textfield *x, symbol *which, double minwidth, double maxwidth) {
    if (!owner_is_box(x) || !which) return -1;
    t_rect r{};
    if (jbox_get_rect_for_sym(x->owner, which, &r) != 0) return -1;
    double w = maxwidth, h = r.height, minw = 0, minh = 0;
    long lines = 0;
    tf_getlayoutinfo(x, 1, &w, &h, &lines, &minw, &minh);
    const double measured = w;
    double fitted = x->text[0] ? measured : r.width;
    const double least = std::max(minw, minwidth);
    if (least > fitted)
        fitted = least;
    else if (fitted > maxwidth)
        fitted = maxwidth;
    if (fitted != measured) {
        w = fitted;
        h = r.height;
        tf_getlayoutinfo(x, 1, &w, &h, &lines, &minw, &minh);
    }
    r.width = fitted;
    r.height = std::max(h, minh);
    return jbox_set_rect_for_sym(x->owner, which, &r);
}

// --- The text -------------------------------------------------------------------------------------

void tf_textchanged(t_textfield *x);

long tf_settext(t_textfield *x, const char *text) {
    if (!x || !text) return -1;
    if (std::strcmp(x->text, text) == 0) return 0;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(x->capacity)) {
        // The new block first: when there is none, the old text stays.
        char *fresh = length < static_cast<size_t>(LONG_MAX) ? new_block(static_cast<long>(length + 1)) : nullptr;
        if (!fresh) {
            object_error(&x->ob, "textfield_settext: out of memory");
            return -4;
        }
        sysmem_freeptr(x->text);
        x->text = fresh;
        x->capacity = static_cast<long>(length);
    }
    std::memcpy(x->text, text, length + 1);
    ++x->version;
    tf_textchanged(x);
    return 0;
}

long tf_addtext(t_textfield *x, const char *text, bool before) {
    if (!x || !text) return -1;
    const std::string added(text);  // the text may be part of the buffer itself
    const size_t old = std::strlen(x->text);
    const size_t total = old + added.size();
    if (total > static_cast<size_t>(x->capacity)) {
        char *fresh = total < static_cast<size_t>(LONG_MAX) ? new_block(static_cast<long>(total + 1)) : nullptr;
        if (!fresh) return -1;
        std::memcpy(fresh, x->text, old + 1);
        sysmem_freeptr(x->text);
        x->text = fresh;
        x->capacity = static_cast<long>(total);
    }
    if (before) {
        std::memmove(x->text + added.size(), x->text, old + 1);
        std::memcpy(x->text, added.data(), added.size());
    } else {
        std::memcpy(x->text + old, added.c_str(), added.size() + 1);
    }
    ++x->version;
    tf_textchanged(x);
    return 0;
}

long tf_appendtext(t_textfield *x, const char *text) { return tf_addtext(x, text, false); }
long tf_prependtext(t_textfield *x, const char *text) { return tf_addtext(x, text, true); }

long tf_gettextptr(t_textfield *x, char **text, long *size) {
    if (!text) return -1;
    *text = x->text;
    if (size) *size = x->capacity;
    ++x->version;  // its taker may write into it
    return 0;
}

const char *tf_getptr(t_textfield *x) { return x->text; }

const char *tf_getptr_forview(t_textfield *x, object *view) {
    if (!view || patcherview_get_locked(view)) return x->text;
    const char *frozen = frozen_text(x);
    return frozen ? frozen : x->text;
}

// The layout the owner lays its painted text out in; the field keeps it,
// and with it an image of the text it draws.
t_jtextlayout *tf_paintlayout(t_textfield *x) {
    if (!x->paintlayout) {
        x->paintlayout = jtextlayout_create();
        qor::graphics::keep_text_image(x->paintlayout, true);
    }
    return x->paintlayout;
}

void tf_seteditview(t_textfield *x, object *view) {
    x->editview = view;
    x->isediting = view ? 1 : 0;
}

void tf_appendtodictionary(t_textfield *x, t_dictionary *d) {
    if (d) dictionary_appendstring(d, syms().text, x->text);
}

// Fits the named rectangle to the text, its width kept between its present
// width and the limit (its present width when no limit applies).
void fit_keeping_width(t_textfield *x, symbol *which, bool limited, double limit) {
    t_rect r{};
    if (jbox_get_rect_for_sym(x->owner, which, &r) != 0) return;
    sizeboxtofittext(x, which, r.width, limited ? limit : r.width);
}

void tf_textchanged(t_textfield *x) {
    drop_cache(x);
    if (!x->ready) return;
    t_jbox *b = owner_box(x);
    if (b && (b->b_state & JBOX_STATE_DEFERTEXT)) return;
    object *patcher = b ? jbox_get_patcher(b) : nullptr;
    if (patcher) {
        if (x->editwhenunlocked) {
            bool limited = false, view_in_presentation = false;
            double limit = kNoWrap;
            if (x->isediting && preferences_getlong("autofixwidth") != 0 && x->autofixwidth) {
                limited = true;
                object *view = x->editview ? x->editview : jpatcher_get_firstview(patcher);
                if (view) {
                    t_rect visible{}, box{};
                    object_method(view, syms().getvisiblecanvasrect, &visible);
                    jbox_get_rect_for_view(b, view, &box);
                    limit = visible.x + visible.width - box.x - 5;
                    view_in_presentation = patcherview_get_presentation(view) != 0;
                }
            }
            if (jbox_get_presentation(b))
                fit_keeping_width(x, syms().presentation_rect, limited && view_in_presentation, limit);
            fit_keeping_width(x, syms().patching_rect, limited && !view_in_presentation, limit);
        }
        jpatcher_boxnotify(patcher, b, syms().textchanged);
    }
    if (method m = x->owner ? zgetfn(x->owner, syms().textchanged) : nullptr)
        fn_cast<void (*)(object *)>(m)(x->owner);
}

// --- Settings before the field is ready ------------------------------------------------------------

// Nothing can hear the field's settings yet: it is not ready, so its own
// notification would only drop the cached measurement, and no client is
// attached. Every box of a loaded document sets its field up in this state.
bool unheard(t_textfield *x) {
    if (x->ready) return false;
    qor::kernel::t_mobex *m = qor::kernel::object_mobex(&x->ob);
    return !m || !(qor::kernel::mobex_flags(m).load(std::memory_order_acquire) & qor::kernel::MOBEX_HASCLIENTS);
}

// What a new box gives its field, set directly while no one can hear it;
// answers -1 otherwise (the caller then sets each attribute).
long tf_setupbox(t_textfield *x, long editwhenunlocked, long autofixwidth, long editonclick, long wantsreturn,
                 const double *margins) {
    if (!margins || !unheard(x)) return -1;
    x->editwhenunlocked = static_cast<char>(editwhenunlocked);
    x->autofixwidth = static_cast<char>(autofixwidth);
    x->editonclick = static_cast<char>(editonclick);
    x->wantsreturn = static_cast<char>(wantsreturn);
    std::memcpy(x->textmargins, margins, sizeof x->textmargins);
    drop_cache(x);
    return 0;
}

// Makes the field ready directly when no client would hear of it (answers
// -1 otherwise). Once ready, every change is announced.
long tf_becomeready(t_textfield *x) {
    if (!unheard(x)) return -1;
    x->ready = 1;
    drop_cache(x);
    return 0;
}

// --- Painting -------------------------------------------------------------------------------------

void tf_paint(t_textfield *x, object *view) {
    if (!view || view == x->editview) return;
    char owner_paints = 0;
    if (auto will = owner_method<t_textfield_willpainttext>(x, syms().willpainttext)) will(x->owner, &owner_paints);
    if (owner_paints) return;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_jbox *b = owner_box(x);
    if (!g || !b) return;
    const char *text = nullptr;
    if (auto forview = owner_method<t_textfield_getptr_forview>(x, syms().getptr_forview))
        text = forview(x->owner, &x->ob, view);
    else
        text = tf_getptr_forview(x, view);
    if (!text) text = "";
    t_jrgba color{0, 0, 0, 1};
    if (*text) {
        if (auto display = owner_method<t_textfield_gettextdisplaycolor>(x, syms().gettextdisplaycolor))
            display(x->owner, &color);
        else if (!owner_textcolor(x, &color))
            color = t_jrgba{x->textcolor[0], x->textcolor[1], x->textcolor[2], x->textcolor[3]};
    } else {
        jcolor_getcolor(syms().emptytext_color, &color, nullptr);
        text = x->emptytext ? x->emptytext->name : "";
    }
    t_jfont *font = tf_font(x);
    if (!font) return;
    t_rect r{};
    if (jbox_get_presentation(b))
        jbox_get_rect_for_view(b, view, &r);
    else
        jbox_get_patching_rect(b, &r);
    const double *m = x->textmargins;
    long flags = 0;
    if (!x->wordwrap) flags = JGRAPHICS_TEXTLAYOUT_NOWRAP;
    if (x->useellipsis) flags = JGRAPHICS_TEXTLAYOUT_USEELLIPSIS;
    t_jtextlayout *layout = jtextlayout_create();
    if (layout) {
        jtextlayout_set(layout, text, font, 0, 0, r.width - m[0] - m[2], r.height - m[1] - m[3], x->justification,
                        flags);
        jtextlayout_settextcolor(layout, &color);
        jtextlayout_draw(layout, g);
        jtextlayout_destroy(layout);
    }
    jfont_destroy(font);
}

// --- Attribute changes ----------------------------------------------------------------------------

void tf_notify(t_textfield *x, symbol *, symbol *msg, void *sender, void *data) {
    if (!x->ready) {
        drop_cache(x);
        return;
    }
    const tf_symbols &s = syms();
    if (msg != s.attr_modified || sender != x || !data) return;
    object *patcher = owner_patcher(x);
    if (!patcher) {
        object_error(&x->ob, "textfield_notify: no patcher.");
        return;
    }
    auto *name = static_cast<symbol *>(object_method(data, s.getname));
    if (!name) return;
    struct row {
        symbol *name;
        bool drops;
    };
    const row rows[] = {{s.textcolor, false},   {s.textmargins, true}, {s.noactivate, false}, {s.readonly, false},
                        {s.wordwrap, true},     {s.useellipsis, true}, {s.autoscroll, false}, {s.wantsreturn, false},
                        {s.wantstab, false},    {s.underline, false},  {s.editonclick, false},
                        {s.justification, true}};
    for (const row &r : rows) {
        if (r.name != name) continue;
        if (r.drops) drop_cache(x);
        jpatcher_boxnotify(patcher, owner_box(x), name);
        return;
    }
}

// --- The class ------------------------------------------------------------------------------------

void add_byte(qorclass *c, const char *name, long offset, long flags = 0) {
    class_addattr(c, attr_offset_new(name, gensym("char"), flags, nullptr, nullptr, offset));
}

}  // namespace

extern "C" {

void textfield_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("textfield", as_method(tf_new), as_method(tf_free), sizeof(t_textfield), nullptr,
                            ARG_DIRECT, 0);
    // Kept in the record, the extension costs no container of its own: every
    // box of a loaded document makes a field.
    class_obexoffset_set(c, offsetof(t_textfield, obex));
    const long user_readonly = ATTR_SET_OPAQUE_USER;
    class_addattr(c, attr_offset_new("owner", gensym("object"), user_readonly | ATTR_SET_OPAQUE, nullptr, nullptr,
                                     offsetof(t_textfield, owner)));
    class_addattr(c, attr_offset_array_new("textcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_textfield, textcolor)));
    class_addattr(c, attr_offset_array_new("textmargins", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_textfield, textmargins)));
    add_byte(c, "editwhenunlocked", offsetof(t_textfield, editwhenunlocked));
    add_byte(c, "editonclick", offsetof(t_textfield, editonclick));
    add_byte(c, "selectallonedit", offsetof(t_textfield, selectallonedit));
    add_byte(c, "noactivate", offsetof(t_textfield, noactivate));
    add_byte(c, "readonly", offsetof(t_textfield, readonly));
    add_byte(c, "wordwrap", offsetof(t_textfield, wordwrap));
    add_byte(c, "useellipsis", offsetof(t_textfield, useellipsis));
    add_byte(c, "autoscroll", offsetof(t_textfield, autoscroll));
    add_byte(c, "wantsreturn", offsetof(t_textfield, wantsreturn));
    add_byte(c, "wantstab", offsetof(t_textfield, wantstab));
    add_byte(c, "autofixwidth", offsetof(t_textfield, autofixwidth));
    add_byte(c, "isediting", offsetof(t_textfield, isediting));
    class_addattr(c, attr_offset_new("editview", gensym("object"), user_readonly | ATTR_SET_OPAQUE, nullptr,
                                     nullptr, offsetof(t_textfield, editview)));
    add_byte(c, "dontsave", offsetof(t_textfield, dontsave));
    add_byte(c, "visible", offsetof(t_textfield, visible));
    add_byte(c, "ready", offsetof(t_textfield, ready), user_readonly);
    class_addattr(c, attr_offset_new("emptytext", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_textfield, emptytext)));
    add_byte(c, "underline", offsetof(t_textfield, underline));
    add_byte(c, "justification", offsetof(t_textfield, justification));
    add_byte(c, "ownertextcolor", offsetof(t_textfield, ownertextcolor));

    class_addmethod(c, as_method(tf_createfont), "createfont", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_settext), "settext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_appendtext), "appendtext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_prependtext), "prependtext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_gettextptr), "gettextptr", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_getptr), "getptr", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_getptr_forview), "getptr_forview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_seteditview), "seteditview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_paintlayout), "paintlayout", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_textchanged), "textchanged", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_getlayoutinfo), "getlayoutinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_setupbox), "setupbox", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_becomeready), "becomeready", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tf_appendtodictionary), "appendtodictionary", ARG_DIRECT, 0);
    class_register(syms().nobox, c);
    g_class = c;
}

long textfield_settext(object *textfield, const char *text) {
    t_textfield *x = as_textfield(textfield);
    return x ? tf_settext(x, text) : -1;
}

long textfield_getlayoutinfo(object *textfield, long includespaces, double *width, double *height, long *numlines,
                             double *minwidth, double *minheight) {
    t_textfield *x = as_textfield(textfield);
    if (!x || !width || !height) return -1;
    return tf_getlayoutinfo_imp(x, includespaces, width, height, numlines, minwidth, minheight) ? 0 : -1;
}

long textfield_sizeboxtofittext(object *textfield, symbol *rectname, double minwidth, double maxwidth) {
    t_textfield *x = as_textfield(textfield);
    return x ? sizeboxtofittext(x, rectname, minwidth, maxwidth) : -1;
}

}  // extern "C"
