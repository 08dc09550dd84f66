/* The accessor family through which externals, the editor and the inspector
   reach patchers, boxes, patch cords, views, text fields and wiretaps.

   Nearly every accessor reads or writes one attribute of the object it is
   given, so it works on any object that has an attribute of that name.
   Getters of byte attributes return the byte widened; setters return the
   attribute layer's error code (0 on success). Getters that fill a caller's
   structure return 0 and fill it only on success, and -1 for a null object
   or pointer or a value of the wrong shape. */
#ifndef QOR_ACCESSORS_H
#define QOR_ACCESSORS_H

#include <stdbool.h>

#include "qor_jbox.h"
#include "qor_jpatchline.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _pt {
    double x;
    double y;
} t_pt;

/* --- Patchers --------------------------------------------------------------- */
QOR_API char jpatcher_get_noedit(object *p);
QOR_API object *jpatcher_get_collective(object *p);
QOR_API char jpatcher_get_locked(object *p);
QOR_API t_qor_err jpatcher_set_locked(object *p, char locked);
QOR_API char jpatcher_get_presentation(object *p);
QOR_API t_qor_err jpatcher_set_presentation(object *p, char presentation);
QOR_API symbol *jpatcher_get_title(object *p);
QOR_API t_qor_err jpatcher_set_title(object *p, symbol *title);
QOR_API symbol *jpatcher_get_name(object *p);
QOR_API symbol *jpatcher_get_filepath(object *p);
QOR_API symbol *jpatcher_get_filename(object *p);
QOR_API char jpatcher_get_dirty(object *p);
QOR_API void jpatcher_set_dirty(object *p, char dirty);
QOR_API char jpatcher_get_bglocked(object *p);
QOR_API object *jpatcher_get_controller(object *p);
/* The top-level patcher above the patcher (the patcher itself at the top). */
QOR_API object *jpatcher_get_toppatcher(object *p);
/* 1 while the outlets of the patcher's objects are switched off: the
   message path consults the flag of an object's top-level patcher after a
   send overflowed the stack. 0 for anything that is not a patcher. */
QOR_API char jpatcher_get_outletsdisabled(object *p);
QOR_API void jpatcher_set_outletsdisabled(object *p, char disabled);
QOR_API symbol *jpatcher_get_qorclass(object *p);
QOR_API symbol *jpatcher_get_parentclass(object *p);
QOR_API symbol *jpatcher_get_default_fontname(object *p);
QOR_API long jpatcher_get_default_fontface(object *p);
QOR_API float jpatcher_get_default_fontsize(object *p);
QOR_API long jpatcher_get_fileversion(object *p);
QOR_API long jpatcher_get_currentfileversion(void);
QOR_API t_qor_err jpatcher_get_rect(object *p, t_rect *r);
QOR_API t_qor_err jpatcher_set_rect(object *p, t_rect *r);
QOR_API t_qor_err jpatcher_get_defrect(object *p, t_rect *r);
QOR_API t_qor_err jpatcher_set_defrect(object *p, t_rect *r);
QOR_API t_qor_err jpatcher_get_bgcolor(object *p, t_jrgba *c);
QOR_API t_qor_err jpatcher_get_locked_bgcolor(object *p, t_jrgba *c);
QOR_API t_qor_err jpatcher_set_bgcolor(object *p, t_jrgba *c);
QOR_API t_qor_err jpatcher_get_editing_bgcolor(object *p, t_jrgba *c);
/* Fills only the outputs given; -1 unless the patcher has exactly two values. */
QOR_API t_qor_err jpatcher_get_gridsize(object *p, double *x, double *y);
QOR_API t_qor_err jpatcher_set_gridsize(object *p, double x, double y);
/* 1 when the patcher makes boxes of the "box" name space, else what it
   answers to "wantsquickref". */
QOR_API long jpatcher_wantsquickref(object *p);
/* Counts the process-wide send context; the new value. */
QOR_API long jpatcher_inc_qorsendcontext(void);
/* Registers the JSON patcher format with the application's receiver. */
QOR_API void jpatcher_registerfileformats(void);

/* --- Boxes ------------------------------------------------------------------ */
QOR_API char jbox_get_presentation(t_jbox *b);
QOR_API symbol *jbox_get_qorclass(t_jbox *b);
QOR_API object *jbox_get_patcher(t_jbox *b);
QOR_API char jbox_get_hidden(t_jbox *b);
QOR_API t_qor_err jbox_set_hidden(t_jbox *b, char hidden);
QOR_API symbol *jbox_get_fontname(t_jbox *b);
QOR_API t_qor_err jbox_set_fontname(t_jbox *b, symbol *name);
QOR_API double jbox_get_fontsize(t_jbox *b);
QOR_API t_qor_err jbox_set_fontsize(t_jbox *b, double size);
QOR_API symbol *jbox_get_hint(t_jbox *b);
QOR_API object *jbox_get_nextobject(t_jbox *b);
QOR_API object *jbox_get_prevobject(t_jbox *b);
QOR_API symbol *jbox_get_varname(t_jbox *b);
QOR_API t_qor_err jbox_set_varname(t_jbox *b, symbol *name);
QOR_API symbol *jbox_get_id(t_jbox *b);
QOR_API char jbox_get_canhilite(t_jbox *b);
QOR_API char jbox_get_drawfirstin(t_jbox *b);
QOR_API char jbox_get_growy(t_jbox *b);
QOR_API char jbox_get_growboth(t_jbox *b);
QOR_API char jbox_get_nogrow(t_jbox *b);
QOR_API char jbox_get_drawinlast(t_jbox *b);
QOR_API char jbox_get_background(t_jbox *b);
QOR_API t_qor_err jbox_set_background(t_jbox *b, char flag);
QOR_API char jbox_get_ignoreclick(t_jbox *b);
QOR_API t_qor_err jbox_set_ignoreclick(t_jbox *b, char flag);
QOR_API char jbox_get_outline(t_jbox *b);
QOR_API t_qor_err jbox_set_outline(t_jbox *b, char flag);
QOR_API char jbox_get_mousedragdelta(t_jbox *b);
QOR_API t_qor_err jbox_set_mousedragdelta(t_jbox *b, char flag);
QOR_API object *jbox_get_textfield(t_jbox *b);
QOR_API t_qor_err jbox_get_patching_rect(t_jbox *b, t_rect *r);
QOR_API t_qor_err jbox_set_patching_rect(t_jbox *b, t_rect *r);
QOR_API t_qor_err jbox_get_presentation_rect(t_jbox *b, t_rect *r);
QOR_API t_qor_err jbox_set_presentation_rect(t_jbox *b, t_rect *r);
QOR_API t_qor_err jbox_get_patching_position(t_jbox *b, t_pt *pos);
QOR_API t_qor_err jbox_set_patching_position(t_jbox *b, t_pt *pos);
QOR_API t_qor_err jbox_get_presentation_position(t_jbox *b, t_pt *pos);
QOR_API t_qor_err jbox_set_presentation_position(t_jbox *b, t_pt *pos);
QOR_API t_qor_err jbox_get_color(t_jbox *b, t_jrgba *c);
QOR_API t_qor_err jbox_set_color(t_jbox *b, t_jrgba *c);
/* The presentation rectangle when both the box and the view are in
   presentation, else the patching rectangle. */
QOR_API t_qor_err jbox_get_rect_for_view(t_jbox *b, object *view, t_rect *r);
/* Writes the rectangle of the view's mode (the box's own is not consulted). */
QOR_API t_qor_err jbox_set_rect_for_view(t_jbox *b, object *view, t_rect *r);
/* Both rectangles, positions or sizes: presentation first, then, when that
   worked, patching; the first error. */
QOR_API t_qor_err jbox_set_rect(t_jbox *b, t_rect *r);
QOR_API t_qor_err jbox_set_position(t_jbox *b, t_pt *pos);
QOR_API t_qor_err jbox_set_size(t_jbox *b, t_size *size);
/* The hint and the annotation as C strings ("" when none; the returned
   empty string is shared). The setters keep a copy. */
QOR_API const char *jbox_get_hintstring(t_jbox *b);
QOR_API void jbox_set_hintstring(t_jbox *b, const char *text);
QOR_API const char *jbox_get_annotation(t_jbox *b);
QOR_API void jbox_set_annotation(t_jbox *b, const char *text);
/* No longer supported: they say so on the console. */
QOR_API long jbox_get_hinttrack(t_jbox *b);
QOR_API long jbox_set_hinttrack(t_jbox *b, long flag);
/* 1 when the box answers "understands" for the selector with a nonzero number. */
QOR_API long jbox_get_understanding(t_jbox *b, symbol *selector);
/* The box's autocompletion object, while autocompletion is on. */
QOR_API object *jbox_get_autocompletion(t_jbox *b);
QOR_API void jbox_set_autocompletion_enabled(long on);
/* The object the box holds. */
QOR_API object *jbox_get_object(object *box);
QOR_API symbol *jbox_get_prototypename(t_jbox *b);
QOR_API void jbox_set_prototypename(t_jbox *b, symbol *name);
/* What the box's "dragtarget" answers for the flag, else the box's object. */
QOR_API object *jbox_get_dragtarget(t_jbox *b, char flag);

/* --- Patch cords ------------------------------------------------------------ */
QOR_API char jpatchline_get_hidden(t_jpatchline *l);
QOR_API t_qor_err jpatchline_set_hidden(t_jpatchline *l, char hidden);
QOR_API long jpatchline_get_nummidpoints(t_jpatchline *l);
QOR_API char jpatchline_get_pending(t_jpatchline *l);
QOR_API t_jbox *jpatchline_get_box1(t_jpatchline *l);
QOR_API t_jbox *jpatchline_get_box2(t_jpatchline *l);
QOR_API t_jpatchline *jpatchline_get_nextline(t_jpatchline *l);
QOR_API long jpatchline_get_outletnum(t_jpatchline *l);
QOR_API long jpatchline_get_inletnum(t_jpatchline *l);
QOR_API double jpatchline_get_straightthresh(t_jpatchline *l);
QOR_API t_qor_err jpatchline_set_straightthresh(t_jpatchline *l, double v);
QOR_API char jpatchline_get_straightstart(t_jpatchline *l);
QOR_API t_qor_err jpatchline_set_straightstart(t_jpatchline *l, char v);
QOR_API char jpatchline_get_straightend(t_jpatchline *l);
QOR_API t_qor_err jpatchline_set_straightend(t_jpatchline *l, char v);
QOR_API object *jpatchline_get_wiretap(t_jpatchline *l);
QOR_API t_qor_err jpatchline_get_color(t_jpatchline *l, t_jrgba *c);
QOR_API t_qor_err jpatchline_get_startpoint(t_jpatchline *l, double *x, double *y);
QOR_API t_qor_err jpatchline_get_endpoint(t_jpatchline *l, double *x, double *y);

/* --- Wiretaps ------------------------------------------------------------------ */
QOR_API long wiretap_get_id(object *w);
QOR_API long wiretap_get_flags(object *w);
QOR_API t_qor_err wiretap_set_flags(object *w, long flags);

/* --- Views ---------------------------------------------------------------------- */
QOR_API object *patcherview_get_patcher(object *view);
QOR_API char patcherview_get_visible(object *view);
QOR_API t_qor_err patcherview_set_visible(object *view, char visible);
QOR_API object *patcherview_get_nextview(object *view);
QOR_API object *patcherview_get_topview(object *view);
/* The drawing context the view paints with: not a reference, the view's
   painter keeps it; null when none is set (and for a null view). Setting
   answers 0, -1 for a null view. */
QOR_API t_jgraphics *patcherview_get_jgraphics(object *view);
QOR_API long patcherview_set_jgraphics(object *view, t_jgraphics *g);
/* The zoom steps of the views, in percent: 11 of them, 10 to 800. */
QOR_API void patcherview_get_zoomtable(object *view, long *count, const long **table);
/* Zooms the view (editor only): with zoom 0 one step in or out through the
   zoom table, otherwise to zoom (a factor) in whole percents within 10 ... 800;
   around the canvas point when one is given. */
QOR_API void patcherview_zoom_aroundpoint(object *view, bool zoomin, t_pt *point, double zoom);
/* The view whose canvas lies under a screen point, or null. */
QOR_API object *patcherview_findpatcherview(int x, int y);
/* The view's "canvastoscreen" and "screentocanvas" answers. */
QOR_API long patcherview_canvas_to_screen(object *view, double cx, double cy, long *sx, long *sy);
QOR_API long patcherview_screen_to_canvas(object *view, long sx, long sy, double *cx, double *cy);

/* --- Text fields -------------------------------------------------------------- */
QOR_API object *textfield_get_owner(object *tf);
QOR_API char textfield_get_editonclick(object *tf);
QOR_API t_qor_err textfield_set_editonclick(object *tf, char v);
QOR_API char textfield_get_selectallonedit(object *tf);
QOR_API t_qor_err textfield_set_selectallonedit(object *tf, char v);
QOR_API char textfield_get_noactivate(object *tf);
QOR_API t_qor_err textfield_set_noactivate(object *tf, char v);
QOR_API char textfield_get_readonly(object *tf);
QOR_API t_qor_err textfield_set_readonly(object *tf, char v);
QOR_API char textfield_get_wordwrap(object *tf);
QOR_API t_qor_err textfield_set_wordwrap(object *tf, char v);
QOR_API char textfield_get_useellipsis(object *tf);
QOR_API t_qor_err textfield_set_useellipsis(object *tf, char v);
QOR_API char textfield_get_autoscroll(object *tf);
QOR_API t_qor_err textfield_set_autoscroll(object *tf, char v);
QOR_API char textfield_get_wantsreturn(object *tf);
QOR_API t_qor_err textfield_set_wantsreturn(object *tf, char v);
QOR_API char textfield_get_wantstab(object *tf);
QOR_API t_qor_err textfield_set_wantstab(object *tf, char v);
QOR_API char textfield_get_underline(object *tf);
QOR_API t_qor_err textfield_set_underline(object *tf, char v);
QOR_API char textfield_get_justification(object *tf);
QOR_API t_qor_err textfield_set_justification(object *tf, char v);
QOR_API char textfield_get_autofixwidth(object *tf);
QOR_API t_qor_err textfield_set_autofixwidth(object *tf, char v);
QOR_API symbol *textfield_get_emptytext(object *tf);
QOR_API t_qor_err textfield_set_emptytext(object *tf, symbol *text);
QOR_API t_qor_err textfield_get_textcolor(object *tf, t_jrgba *c);
QOR_API t_qor_err textfield_set_textcolor(object *tf, t_jrgba *c);
QOR_API t_qor_err textfield_get_bgcolor(object *tf, t_jrgba *c);
QOR_API t_qor_err textfield_set_bgcolor(object *tf, t_jrgba *c);
/* Fills only the outputs given. */
QOR_API t_qor_err textfield_get_textmargins(object *tf, double *left, double *top, double *right, double *bottom);
QOR_API t_qor_err textfield_set_textmargins(object *tf, double left, double top, double right, double bottom);

/* --- Rectangles, points, sizes and colours as attribute values ----------------- */
QOR_API t_qor_err object_attr_get_rect(object *o, symbol *name, t_rect *r);
QOR_API t_qor_err object_attr_set_rect(object *o, symbol *name, t_rect *r);
QOR_API t_qor_err object_attr_getpt(object *o, symbol *name, t_pt *pt);
QOR_API t_qor_err object_attr_setpt(object *o, symbol *name, t_pt *pt);
QOR_API t_qor_err object_attr_getsize(object *o, symbol *name, t_size *size);
QOR_API t_qor_err object_attr_setsize(object *o, symbol *name, t_size *size);
QOR_API void object_attr_set_xywh(object *o, symbol *name, double x, double y, double w, double h);
QOR_API t_qor_err object_attr_getcolor(object *o, symbol *name, t_jrgba *c);
QOR_API t_qor_err object_attr_setcolor(object *o, symbol *name, t_jrgba *c);

/* --- The same in dictionaries and atom lists ------------------------------------ */
QOR_API t_qor_err dictionary_appendjrgba(t_dictionary *d, symbol *key, t_jrgba *c);
QOR_API t_qor_err dictionary_appendtrect(t_dictionary *d, symbol *key, t_rect *r);
QOR_API t_qor_err dictionary_appendtpt(t_dictionary *d, symbol *key, t_pt *pt);
QOR_API t_qor_err dictionary_gettrect(t_dictionary *d, symbol *key, t_rect *r);
QOR_API t_qor_err dictionary_gettpt(t_dictionary *d, symbol *key, t_pt *pt);
/* Missing key: the default is copied and the lookup's error returned. Fewer
   than four values: the missing colour components are 0, alpha is 1. */
QOR_API t_qor_err dictionary_getdefjrgba(t_dictionary *d, symbol *key, t_jrgba *c, t_jrgba *def);
QOR_API void atomstojrgba(long ac, atom *av, t_jrgba *c);

/* --- Palettes and the interface font --------------------------------------------- */
QOR_API void set_jrgba_from_palette_index(short index, t_jrgba *c);
/* The zero-based entry of the box colour table equal to the colour, or -1. */
QOR_API short get_boxcolor_index_from_jrgba(t_jrgba *c);
QOR_API const char *systemfontname(void);
QOR_API symbol *systemfontsym(void);

/* --- Clipboard ---------------------------------------------------------------- */
/* What a "clipboard" object answers to "datatypes"; none without that class. */
QOR_API object *jclipboard_datatypes(void);

QOR_END_C

#endif
