/* Boxes: the record every object placed in a patcher is seen through.

   A user-interface class embeds t_jbox at the start of its own record: its
   class is made a box class by jbox_initclass, its constructor calls jbox_new
   and jbox_ready, and its free function calls jbox_free. Object boxes
   ("newobj") hold a second object made from their text (jbox_setinlet). */
#ifndef QOR_JBOX_H
#define QOR_JBOX_H

#include "qor_binbuf.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Creation flags, given to both jbox_initclass and jbox_new. */
#define JBOX_DRAWFIRSTIN 0x01
#define JBOX_NODRAWBOX 0x02
#define JBOX_DRAWINLAST 0x04
#define JBOX_NOGROW 0x10
#define JBOX_GROWY 0x20
#define JBOX_GROWBOTH 0x40
#define JBOX_IGNORELOCKCLICK 0x80
#define JBOX_HILITE 0x100
#define JBOX_BACKGROUND 0x200
#define JBOX_TEXTFIELD 0x800
#define JBOX_MOUSEDRAGDELTA 0x1000
#define JBOX_COLOR 0x2000
#define JBOX_BINBUF 0x4000
#define JBOX_DRAWIOLOCKED 0x8000
#define JBOX_DRAWBACKGROUND 0x10000
#define JBOX_NOINSPECTFIRSTIN 0x20000
#define JBOX_FONTATTR 0x40000
#define JBOX_FIXWIDTH 0x80000
#define JBOX_TEXTJUSTIFICATIONATTR 0x200000
#define JBOX_LEGACYCOLOR 0x400000
#define JBOX_CONTAINEDVIEW 0x800000
#define JBOX_MULTITOUCH 0x4000000

/* State bits of a box. */
#define JBOX_STATE_READY 0x01
#define JBOX_STATE_DEFERTEXT 0x02
#define JBOX_STATE_REVALIDATING 0x04
#define JBOX_STATE_DETACHED 0x08 /* taken out of its patcher, to be freed */

typedef struct _jbox {
    object b_ob;               /* inlet and outlet words: the held object's proxy inlets and outlets */
    t_hashtab *b_obex;         /* the box's object extension */
    object *b_patcher;
    t_rect b_patching_rect;
    t_rect b_presentation_rect;
    symbol *b_name;            /* varname */
    symbol *b_id;
    object *b_firstin;         /* the held object */
    object *b_textfield;
    symbol *b_fontname;
    double b_fontsize;
    char *b_hint;
    t_jrgba b_color;
    t_atombuf *b_binbuf;
    uint64_t b_temp;           /* temporary marks */
    char b_redrawkind;
    char b_hidden;
    char b_canhilite;
    char b_background;
    char b_ignoreclick;
    char b_bogus;
    char b_drawfirstin;
    char b_outline;
    char b_growy;
    char b_growboth;
    char b_nogrow;
    char b_drawinlast;
    char b_paintoverchildren;
    char b_mousedragdelta;
    char b_presentation;
    char b_drawiolocked;
    char b_draghover;
    char b_drawbackground;
    char b_valuepopup;
    char b_fontface;
    char *b_annotation;
    char b_opaque;
    char b_useimagebuffer;
    char b_noinspectfirstin;
    char b_valuepopuplabel;
    symbol *b_prototypename;
    char b_textbox;
    char b_state;
    char b_textjustification;
    object *b_dropview;
} t_jbox;

/* The class and the life of a box. */
QOR_API void jbox_initclass(qorclass *c, long flags);
QOR_API t_qor_err jbox_new(t_jbox *b, long flags, long argc, atom *argv);
QOR_API void jbox_ready(t_jbox *b);
QOR_API void jbox_free(t_jbox *b);
QOR_API t_qor_err jbox_notify(t_jbox *b, symbol *s, symbol *msg, void *sender, void *data);

/* Small accessors. */
QOR_API object *jbox_getobject(t_jbox *b);
QOR_API symbol *jbox_getclassname(t_jbox *b);
QOR_API long jbox_get_bogus(t_jbox *b);
QOR_API object *jbox_get_jboxview(t_jbox *b);
QOR_API void jbox_redraw(t_jbox *b);
QOR_API void jbox_redrawcontents(t_jbox *b);
QOR_API void jbox_grabfocus(t_jbox *b);
QOR_API long jbox_isdefaultattribute(t_jbox *b, symbol *attrname);
QOR_API void jbox_show_caption(t_jbox *b);
QOR_API void jbox_hide_caption(t_jbox *b);
QOR_API long jbox_getpendingoutletcallcount(t_jbox *b, long n);
/* Asks the box's patcher to replace the box by the box of the fragment (a
   dictionary holding "boxes", as a copy writes it); the new box keeps the
   old one's place, id and connections. The box is gone once this returns 0. */
QOR_API t_qor_err jbox_swapme(t_jbox *b, t_dictionary *d);

/* Rectangles: "patching_rect" or "presentation_rect"; any other name does nothing. */
QOR_API void jbox_setrect(t_jbox *b, symbol *which, double x, double y, double width, double height);
QOR_API void jbox_getrect(t_jbox *b, symbol *which, t_rect *r);

/* Inlets and outlets as the patcher sees them. */
QOR_API void jbox_io(t_jbox *b);
QOR_API void jbox_setinlet(t_jbox *b, object *o);
QOR_API long jbox_numinlets(t_jbox *b);
QOR_API long jbox_numoutlets(t_jbox *b);
QOR_API void *jbox_getinlet(t_jbox *b, long n);
QOR_API void *jbox_getoutlet(t_jbox *b, long n);
QOR_API long jbox_ioplacement(t_jbox *b, void *unused, long n, t_rect *r, double *spacing, long which);
QOR_API void jbox_sort_outlet(t_jbox *b, void *outlet);

/* The legacy 16-colour box palette: entries 1 to 16, entry 1 for any other index. */
QOR_API void set_jrgba_from_boxcolor_index(short index, t_jrgba *color);

/* --- Geometry: size rules, placement, connection tests and text fitting --- */

/* A width and height. */
typedef struct _size {
    double width;
    double height;
} t_size;

/* Drawing parameters of a box, copied from its patcher. */
typedef struct _jboxdrawparams {
    float d_inletheight;
    float d_inletoffset;
    float d_outletheight;
    float d_outletoffset;
    float d_reserved;      /* left as the caller set it */
    float d_cornersize;
    float d_borderthickness;
    t_jrgba d_bordercolor;
    t_jrgba d_boxfillcolor;
} t_jboxdrawparams;

QOR_API void jbox_setrect_fromatoms(t_jbox *b, symbol *which, long argc, atom *argv);
QOR_API void jbox_checksize(t_jbox *b, symbol *which, t_rect *r);
QOR_API void jbox_validaterects(t_jbox *b);
QOR_API long jbox_intersectspt(t_jbox *b, symbol *which, double x, double y);
QOR_API long jbox_hiddenforview(t_jbox *b, object *view);
QOR_API long jbox_getinletindex(t_jbox *b, void *inlet);
QOR_API long jbox_getoutletindex(t_jbox *b, void *outlet);
QOR_API long jbox_io_isconnected(t_jbox *b, long n, long which);
QOR_API void jbox_inlet(t_jbox *b, void *inlet);
QOR_API void jbox_outlet(t_jbox *b, void *outlet);
QOR_API void jbox_moveinlet(t_jbox *b, void *inlet);
QOR_API void jbox_moveoutlet(t_jbox *b, void *outlet);
/* 1 when outlet o of outletbox may be joined to inlet i of inletbox; -1 as a number means any. */
QOR_API long jbox_outletcanconnecttoinlet(t_jbox *inletbox, t_jbox *outletbox, long o, long i);
QOR_API long jbox_outletcanconnect(t_jbox *inletbox, t_jbox *outletbox, long o);
QOR_API long jbox_inletcanconnect(t_jbox *outletbox, t_jbox *inletbox, long i);
QOR_API void jbox_getdrawparams(t_jbox *b, object *unused, t_jboxdrawparams *params);
QOR_API void jbox_reline(t_jbox *b, symbol *which, long lines);
QOR_API void jbox_bfixwidth(t_jbox *b, symbol *s, long argc, atom *argv);
QOR_API void jbox_measuretext(t_jbox *b, symbol *which, long *lines, double *ratio);
QOR_API void jbox_fontfixwidth(t_jbox *b, symbol *which, long lines, double ratio);
QOR_API void jbox_set_to_defaultsize(t_jbox *b, symbol *s, long argc, atom *argv);
QOR_API void jbox_setrect_scalefontsize(t_jbox *b, symbol *which, t_rect *r);
QOR_API void jbox_redraw_imp(t_jbox *b, long kind);
QOR_API void jbox_redrawifpeer(t_jbox *b, t_jbox *peer);
QOR_API void jbox_redrawpeers(t_jbox *b);

/* Rectangle and size accessors. */
QOR_API t_qor_err jbox_get_rect_for_sym(object *box, symbol *which, t_rect *r);
QOR_API t_qor_err jbox_set_rect_for_sym(object *box, symbol *which, t_rect *r);
QOR_API t_qor_err jbox_get_patching_size(object *box, t_size *size);
QOR_API t_qor_err jbox_set_patching_size(object *box, t_size *size);
QOR_API t_qor_err jbox_get_presentation_size(object *box, t_size *size);
QOR_API t_qor_err jbox_set_presentation_size(object *box, t_size *size);

/* Temporary marks of one box. */
QOR_API void jbox_cleartemp(t_jbox *b, void *unused);
QOR_API void jbox_counttemp(t_jbox *b, long *count);

/* The transforms the box offers: their names and menu labels in two new
   arrays the caller frees (sysmem_freeptr); count 0 and nothing allocated
   when there are none or the box holds no object. */
QOR_API long jbox_get_transforms(t_jbox *b, long *count, symbol ***names, symbol ***labels);

/* The assistance text of an inlet (kind 1) or outlet (kind 2) of the box,
   index from 0, in text (room for 500 bytes; empty when nothing is known);
   *cold is set for an inlet that does not trigger output. */
QOR_API void assist_getstring(t_jbox *b, long kind, long index, char *text, char *cold);

/* --- Box layers: named images a box draws once and pastes until invalidated ---
   Each view keeps its own layers per box. In its paint method a box calls
   jbox_start_layer; when that gives a context it draws into it and calls
   jbox_end_layer; then it pastes the layer with jbox_paint_layer. */
QOR_API void boxlayer_initclass(void);
/* A context to draw the layer into (width and height in patcher units, 0 for
   the box's size in that view), or null when the cached image is still good
   or an argument is missing. */
QOR_API t_jgraphics *jbox_start_layer(object *box, object *view, symbol *name, double width, double height);
/* 0 when an open context was closed, else -1. */
QOR_API long jbox_end_layer(object *box, object *view, symbol *name);
/* Pastes the layer (or the part src of it, in patcher units) at x, y into the
   view's current context: 0, or -1 with nothing to paste or nothing to paint in. */
QOR_API long jbox_paint_layer(object *box, object *view, symbol *name, double x, double y);
QOR_API long jbox_paint_layer_rect(object *box, object *view, symbol *name, t_rect *src, double x, double y);
/* Invalidates the named layer (all layers for a null name), or removes it, in
   the view or, without one, in every view of the box's patcher; the last
   view's answer, 0 without any view. */
QOR_API long jbox_invalidate_layer(object *box, object *view, symbol *name);
QOR_API long jbox_remove_layer(object *box, object *view, symbol *name);
/* Whether the box is selected in the view: never in a locked view or while
   the format palette targets the box. */
QOR_API long jbox_is_selected_in_view(object *box, object *view);

QOR_END_C

#endif
