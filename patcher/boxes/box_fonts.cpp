// A box's font and text justification, and the glue between its atom
// buffer and its text field.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_tree.h"

using namespace qor::patcher;

namespace {

// A method of the box's class called directly (the class's own entry, not the held object's).
method class_method(t_jbox *b, const char *name) {
    qorclass *c = object_class(&b->b_ob);
    if (!c) return nullptr;
    // A class that lacks the message yields null just as a missing class does, so callers test one
    // result to learn whether the class has the method at all.
    t_messlist *m = class_fastmess(c, S(name));
    return m ? m->fun : nullptr;
}

// Puts the rectangles the box already has back through jbox_setrect, so the setter sees the box
// again after a font or justification change. A box whose text is still deferred is skipped, and
// the presentation rectangle is touched only when the box is in the presentation.
void revalidate(t_jbox *b) {
    if (b->b_state & JBOX_STATE_DEFERTEXT) return;
    const t_rect r = b->b_patching_rect;
    jbox_setrect(b, psyms().patching_rect, r.x, r.y, r.width, r.height);
    if (b->b_presentation) {
        const t_rect q = b->b_presentation_rect;
        jbox_setrect(b, psyms().presentation_rect, q.x, q.y, q.width, q.height);
    }
}

// Stores one font value between the two halves of the font change.
template <typename F>
void font_change(t_jbox *b, symbol *attrname, F store) {
    // The order matters: the record takes the line count and width ratio under the old font,
    // store() then overwrites the font value, and the resize works from that record. Measuring
    // after store() would lose the layout that is to be kept. When nothing was measured, the
    // zeroed record turns the resize into a no-op.
    t_jbox_fontchange record{};
    jbox_prepareforfontchanges(b, &record);
    store();
    jbox_updatesizeafterfontchanges(b, &record);
    jbox_fontchanged(b, attrname);
}

// A number passes through unchanged, while a name maps to 0 to 3, with bold_italic as 1 + 2. An
// unknown name still counts as ok and gives the plain face 0; ok turns false just for atoms that
// are neither number nor symbol.
long face_of(atom *a, bool *ok) {
    *ok = true;
    if (atom_gettype(a) == ATOM_LONG) return static_cast<long>(atom_getlong(a));
    if (atom_gettype(a) == ATOM_SYM) {
        symbol *s = atom_getsym(a);
        if (s == S("bold")) return 1;
        if (s == S("italic")) return 2;
        if (s == S("bold_italic")) return 3;
        return 0;
    }
    *ok = false;
    return 0;
}

void apply_justification(t_jbox *b) {
    static symbol *const justification = S("justification");
    object *tf = b->b_textfield;
    if (!tf || !object_attr_get(tf, justification)) return;
    // The field keeps its justification as one of three low bits, numbered differently from the
    // box: 0 becomes 1, 1 becomes 4 and 2 stays 2. The field's higher bits belong to other
    // settings and must survive: an old value of 17 with box value 1 gives 16 | 4 = 20.
    const long bits = b->b_textjustification == 2 ? 2 : (b->b_textjustification == 1 ? 4 : 1);
    const long old = static_cast<long>(object_attr_getlong(tf, justification));
    // Every box made gets here with its field's justification as it stands
    // (left): nothing to set, nobody to tell.
    if (((old & ~7L) | bits) != old) object_attr_setlong(tf, justification, (old & ~7L) | bits);
}

}  // namespace

namespace qor::patcher {

t_qor_err jbox_attrsetfontname(object *x, object *, long ac, atom *av) {
    // Anything but a symbol is refused with -1 before the box is touched, so a bad argument
    // neither measures nor resizes it.
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return -1;
    auto *b = reinterpret_cast<t_jbox *>(x);
    symbol *name = atom_getsym(av);
    static symbol *const fontname = S("fontname");
    font_change(b, fontname, [&] { b->b_fontname = name; });
    return 0;
}

t_qor_err jbox_attrsetfontface(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    bool ok = false;
    const long face = face_of(av, &ok);
    // An atom of an unusable type leaves the face alone and still reports success, unlike an empty
    // argument list, which gives -1.
    if (!ok) return 0;
    auto *b = reinterpret_cast<t_jbox *>(x);
    static symbol *const fontface = S("fontface");
    font_change(b, fontface, [&] { b->b_fontface = static_cast<char>(face); });
    return 0;
}

t_qor_err jbox_attrsetfontsize(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    const double size = atom_getfloat(av);
    // The setter keeps the box's own; the user hears why.
    if (!std::isfinite(size)) object_error(x, "fontsize: a size that is not a finite number is left as it was");
    jbox_setfontsize(reinterpret_cast<t_jbox *>(x), size);
    return 0;
}

t_qor_err jbox_attrsettextjustification(object *x, object *, long ac, atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_LONG) return 0;
    auto *b = reinterpret_cast<t_jbox *>(x);
    jbox_settextjustification(b, static_cast<long>(atom_getlong(av)));
    // Passing this name makes jbox_fontchanged apply the justification once more after
    // revalidating; with the bits already in place that second pass sets nothing, and the box is
    // then redrawn.
    jbox_fontchanged(b, S("textjustification"));
    return 0;
}

// Rescales a size by the font's own height ratio: 12 with a ratio of 1.2 becomes 12 * 1.3333 /
// 1.2, about 13.33. If the font can't be created or its ratio isn't positive, the size comes back
// as given. The font made here is destroyed before returning.
double legacy_font_size(symbol *fontname, double size) {
    if (t_jfont *font = interface_jfont_create(fontname ? fontname->name : "", 0, 0, size)) {
        const double ratio = interface_jfont_get_heighttocharheightratio(font);
        interface_jfont_destroy(font);
        if (ratio > 0) size = size * 1.333333333333 / ratio;
    }
    return size;
}

}  // namespace qor::patcher

extern "C" {

void jbox_setfontsize(t_jbox *b, double size) {
    if (!b) return;
    // No text is drawn at a size that is no number: the box keeps its own.
    if (!std::isfinite(size)) return;
    t_jpatcher *p = patcher_of_box(b);
    // The conversion uses the font name the box holds at this moment, and it runs before the lower
    // limit of 4, so the limit applies to the converted size.
    if (p && p->fileversion == 0) size = legacy_font_size(b->b_fontname, size);
    size = std::max(size, 4.0);
    static symbol *const fontsize = S("fontsize");
    font_change(b, fontsize, [&] { b->b_fontsize = size; });
}

long jbox_settextjustification(t_jbox *b, long j) {
    if (!b) return -1;
    // Values other than 1 and 2 fall back to 0, so the stored value stays within 0 to 2, which is
    // the range apply_justification maps.
    b->b_textjustification = static_cast<char>(j == 2 ? 2 : (j == 1 ? 1 : 0));
    apply_justification(b);
    return 0;
}

void jbox_prepareforfontchanges(t_jbox *b, t_jbox_fontchange *out) {
    if (!out) return;
    *out = t_jbox_fontchange{};
    // Leaving here, or for want of a "measuretext" method, keeps measured at 0, and
    // jbox_updatesizeafterfontchanges then does nothing. The record is cleared first so that stale
    // counts can't be taken for a measurement.
    if (!b || !(b->b_state & JBOX_STATE_READY)) return;
    method measure = class_method(b, "measuretext");
    if (!measure) return;
    // A class that measures its text for its text field ("willpainttext")
    // has a "measuretext" of the text field's kind (font, text, ...): the
    // box's own measuring serves here, which reaches it through the field.
    if (class_method(b, "willpainttext")) measure = reinterpret_cast<method>(&jbox_measuretext);
    using measure_fn = void (*)(t_jbox *, symbol *, long *, double *);
    reinterpret_cast<measure_fn>(reinterpret_cast<void (*)()>(measure))(b, psyms().patching_rect, &out->patching_lines, &out->patching_ratio);
    out->measured = 1;
    if (b->b_presentation) {
        reinterpret_cast<measure_fn>(reinterpret_cast<void (*)()>(measure))(b, psyms().presentation_rect, &out->presentation_lines,
                                              &out->presentation_ratio);
        out->presentation_measured = 1;
    }
}

// Second half of the font change: it hands the recorded line count and ratio to the class's
// "fontfixwidth", which measures under the new font. The presentation rectangle is fitted only if
// it was measured earlier, whatever the box's presentation state is now.
void jbox_updatesizeafterfontchanges(t_jbox *b, t_jbox_fontchange *record) {
    if (!b || !record || !record->measured) return;
    method fix = class_method(b, "fontfixwidth");
    if (!fix) return;
    using fix_fn = void (*)(t_jbox *, symbol *, long, double);
    reinterpret_cast<fix_fn>(reinterpret_cast<void (*)()>(fix))(b, psyms().patching_rect, record->patching_lines, record->patching_ratio);
    if (record->presentation_measured)
        reinterpret_cast<fix_fn>(reinterpret_cast<void (*)()>(fix))(b, psyms().presentation_rect, record->presentation_lines,
                                      record->presentation_ratio);
}

void jbox_updatefont(t_jbox *b, symbol *attrname, symbol *fontname, long face, long justification, double size) {
    if (!b) return;
    // All values are stored within one font change, so the box is measured once before and
    // refitted once after, not once for each value. A null name or a size that isn't above zero
    // keeps what the box has, while face and justification are overwritten in every case.
    font_change(b, attrname, [&] {
        if (fontname) b->b_fontname = fontname;
        b->b_fontface = static_cast<char>(face);
        b->b_textjustification = static_cast<char>(justification == 2 ? 2 : (justification == 1 ? 1 : 0));
        if (size > 0) b->b_fontsize = std::max(size, 4.0);
    });
}

void jbox_fontchanged(t_jbox *b, symbol *attrname) {
    if (!b) return;
    static symbol *const textjustification = S("textjustification");
    revalidate(b);
    if (attrname == textjustification) apply_justification(b);
    jbox_redraw(b);
}

void jbox_bfont(t_jbox *b, long size, long) {
    if (!b) return;
    if (size > 0) b->b_fontsize = static_cast<double>(size);
    // This goes out as a message, not as a direct call to jbox_fontchanged, so the method is
    // looked up on the box's class. It is sent even when the size was zero or less and nothing was
    // stored.
    object_method(&b->b_ob, S("fontchanged"), S("fontsize"));
}

void jbox_settext(t_jbox *b, const char *text) {
    if (!b || !b->b_textfield) return;
    interface_textfield_settext(b->b_textfield, text ? text : "");
    if (b->b_useimagebuffer) jbox_redraw(b);
}

// Refreshes the field from the atom buffer. With lock set it holds the given mutex, or the global
// critical region when mutex is null; with lock at 0 it takes neither, even if a mutex is passed.
void jbox_updatetextfield_lock(t_jbox *b, long lock, t_systhread_mutex mutex) {
    if (!b || !b->b_binbuf || !b->b_textfield) return;
    if (lock && mutex)
        systhread_mutex_lock(mutex);
    else if (lock)
        critical_enter(nullptr);
    // The text is copied into a local string under the lock, so the lock can be dropped before the
    // text field is called. The release below must test the same conditions as the acquire above.
    const std::string text = box_saved_text(b);
    if (lock && mutex)
        systhread_mutex_unlock(mutex);
    else if (lock)
        critical_exit(nullptr);
    interface_textfield_settext(b->b_textfield, text.c_str());
    if (b->b_useimagebuffer) jbox_redraw(b);
}

void jbox_updatetextfield(t_jbox *b) { jbox_updatetextfield_lock(b, 0, nullptr); }
void jbox_updatetextfield_lockmutex(t_jbox *b, t_systhread_mutex mutex) { jbox_updatetextfield_lock(b, 1, mutex); }
void jbox_updatetextfield_safe(t_jbox *b, long flag) { jbox_updatetextfield_lock(b, flag, nullptr); }

}  // extern "C"
