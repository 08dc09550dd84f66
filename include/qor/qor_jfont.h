/* Fonts, text drawn in a context, text layouts and attributed strings.
   Sizes are in points; text is UTF-8. */
#ifndef QOR_JFONT_H
#define QOR_JFONT_H

#include "qor_jbox.h"
#include "qor_jgraphics.h"
#include "qor_types.h"

/* Text reaches the screen by two routes that share the font object. A caller can select a font, or
   its face and size, into a drawing context and then measure, show or outline text there. It can
   also give text and a font to a layout object, which holds a rectangle, justification and flags
   and is drawn later into a context. An attributed string is a third object, built piece by piece
   and then handed to a layout. Fonts, layouts and strings each have their own destroy function. */
QOR_BEGIN_C

typedef struct _jtextlayout t_jtextlayout;
/* The structure's contents are not declared here, so callers hold only pointers and get a string
   from jstring_create, never from a local variable or sizeof. */
typedef struct _jstring t_jstring;

/* The functions below take slant and weight as plain long, and italic and bold are both 1, so
   exchanging the two arguments compiles without a word and turns bold into italic. */
typedef enum _jgraphics_font_slant { JGRAPHICS_FONT_SLANT_NORMAL = 0, JGRAPHICS_FONT_SLANT_ITALIC = 1 } t_jgraphics_font_slant;
typedef enum _jgraphics_font_weight { JGRAPHICS_FONT_WEIGHT_NORMAL = 0, JGRAPHICS_FONT_WEIGHT_BOLD = 1 } t_jgraphics_font_weight;

/* Justification bits (they add up: 9 is left and top). */
enum {
    /* Left, right, centred and justified (1, 2, 4, 64) place text horizontally; top, bottom and
       centred (8, 16, 32) place it vertically. Combine one from each group: right and bottom is 2
       + 16 = 18. Test a direction with a bit mask, since a combined value equals none of the
       single ones. */
    JGRAPHICS_TEXT_JUSTIFICATION_LEFT = 1,
    JGRAPHICS_TEXT_JUSTIFICATION_RIGHT = 2,
    JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED = 4,
    JGRAPHICS_TEXT_JUSTIFICATION_TOP = 8,
    JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM = 16,
    JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED = 32,
    JGRAPHICS_TEXT_JUSTIFICATION_HJUSTIFIED = 64,
    /* Both centring bits together, 4 + 32. */
    JGRAPHICS_TEXT_JUSTIFICATION_CENTERED = 36
};
/* Layout flags: 1 one line cut at the width; 2 with 1, ended by an
   ellipsis. */
enum { JGRAPHICS_TEXTLAYOUT_NOWRAP = 1, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS = 3 };

typedef struct _jfont_metrics {
    double ascent, descent, height, maxxadvance, maxyadvance;
} t_jfont_metrics;

/* Slant comes before weight. Underline is no argument here; it is set afterwards with
   jfont_set_underline. */
QOR_API t_jfont *jfont_create(const char *family, long slant, long weight, double size);
/* The size is a short, so a fractional size such as 12.5 arrives as 12; jfont_create takes a
   double. */
QOR_API t_jfont *jfont_create_from_qorfont(short number, short size);
QOR_API t_jfont *jbox_createfont(t_jbox *box);
QOR_API long jbox_get_font_slant(t_jbox *box);
QOR_API long jbox_get_font_weight(t_jbox *box);
/* The outputs are weight first, then slant, the reverse of jfont_create's arguments. */
QOR_API void jbox_fontface_to_weight_slant(t_jbox *box, long *weight, long *slant);
QOR_API t_jfont *jfont_reference(t_jfont *font);
QOR_API void jfont_destroy(t_jfont *font);
QOR_API long jfont_isequalto(t_jfont *font, t_jfont *other);
QOR_API void jfont_set_family(t_jfont *font, symbol *family);
QOR_API symbol *jfont_get_family(t_jfont *font);
QOR_API void jfont_set_slant(t_jfont *font, long slant);
QOR_API long jfont_get_slant(t_jfont *font);
QOR_API void jfont_set_weight(t_jfont *font, long weight);
QOR_API long jfont_get_weight(t_jfont *font);
QOR_API void jfont_set_font_size(t_jfont *font, double size);
QOR_API double jfont_get_font_size(t_jfont *font);
QOR_API void jfont_set_underline(t_jfont *font, long underline);
QOR_API long jfont_get_underline(t_jfont *font);
QOR_API double jfont_get_heighttocharheightratio(t_jfont *font);
QOR_API void jfont_get_em_dimensions(t_jfont *font, double *width, double *height);
QOR_API void jfont_extents(t_jfont *font, t_jfont_metrics *metrics);
QOR_API void jfont_text_measure(t_jfont *font, const char *text, double *width, double *height);
QOR_API void jfont_text_measuretext_wrapped(t_jfont *font, const char *text, long includewhitespace, double *width,
                                            double *height, long *numlines, double wrapwidth);
/* Cuts the text to fit the width, ended by an ellipsis; writes at most
   buffersize bytes, never splitting a character. */
QOR_API void jfont_ellipsifytext(t_jfont *font, char *text, long buffersize, double width);
/* A kernel block of count symbols ("Family" or "Family Style"); 0, or -1. */
QOR_API long jfont_getfontlist(long *count, symbol ***list);
QOR_API void jfont_normalizefontname(symbol *name, symbol **family, symbol **style);
QOR_API long jfont_isfixedwidth(const char *name);
QOR_API const char *jfont_get_default_fixedwidth_name(void);
/* Fills memory the caller supplies, with its size, unlike the neighbouring calls that return a
   const pointer. */
QOR_API void jfont_copy_juce_platform_fontname(char *buffer, long size);
/* The interface font's name with "Regular" made "Bold", in a static buffer. */
QOR_API const char *systemfontname_bold(void);
QOR_API double jgraphics_getfontscale(void);

/* Carries no size, which goes through jgraphics_set_font_size; a t_jfont has its own. */
QOR_API void jgraphics_select_font_face(t_jgraphics *g, const char *family, long slant, long weight);
QOR_API void jgraphics_select_jfont(t_jgraphics *g, t_jfont *font);
QOR_API void jgraphics_set_font_size(t_jgraphics *g, double size);
QOR_API void jgraphics_set_underline(t_jgraphics *g, long underline);
QOR_API void jgraphics_font_extents(t_jgraphics *g, t_jfont_metrics *metrics);
QOR_API void jgraphics_text_measure(t_jgraphics *g, const char *text, double *width, double *height);
QOR_API void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *text, long includewhitespace,
                                                double *width, double *height, long *numlines, double wrapwidth);
/* From the current point on its baseline; the next text continues after it. */
QOR_API void jgraphics_show_text(t_jgraphics *g, const char *text);
/* Returns nothing, as the outline goes to the context, whereas jtextlayout_createpath hands back a
   path object. */
QOR_API void jgraphics_text_path(t_jgraphics *g, const char *text);

QOR_API t_jtextlayout *jtextlayout_create(void);
QOR_API t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, t_jrgba *bgcolor);
QOR_API void jtextlayout_destroy(t_jtextlayout *layout);
QOR_API void jtextlayout_set(t_jtextlayout *layout, const char *text, t_jfont *font, double x, double y,
                             double width, double height, long justification, long flags);
QOR_API void jtextlayout_settext(t_jtextlayout *layout, const char *text, t_jfont *font);
QOR_API void jtextlayout_settext_jstring(t_jtextlayout *layout, t_jstring *string);
/* Justification and flags stand before the rectangle here but after it in jtextlayout_set. All are
   numbers that convert silently, so a call copied from one to the other compiles with its values
   in the wrong places. */
QOR_API void jtextlayout_settext_jstring_justified(t_jtextlayout *layout, t_jstring *string, long justification,
                                                   long flags, double x, double y, double width, double height);
QOR_API void jtextlayout_settextcolor(t_jtextlayout *layout, const t_jrgba *color);
QOR_API void jtextlayout_draw(t_jtextlayout *layout, t_jgraphics *g);
QOR_API void jtextlayout_measuretext(t_jtextlayout *layout, long startindex, long numchars, long includewhitespace,
                                     double *width, double *height, long *numlines);
QOR_API long jtextlayout_getnumchars(t_jtextlayout *layout);
/* 0, or -1 for a missing layout or output or an index outside it. */
QOR_API long jtextlayout_getcharbox(t_jtextlayout *layout, long index, t_rect *rect);
QOR_API long jtextlayout_getchar(t_jtextlayout *layout, long index, long *unicode);
/* The result can be added to a context with jgraphics_append_path and is released with
   jgraphics_path_destroy. */
QOR_API t_jpath *jtextlayout_createpath(t_jtextlayout *layout);

QOR_API t_jstring *jstring_create(void);
/* Font and colour belong to each call, so text of mixed styles is built with one call per run, in
   reading order. */
QOR_API void jstring_appendlength_utf8(t_jstring *string, const char *text, long length, t_jfont *font,
                                       const t_jrgba *color);
QOR_API void jstring_destroy(t_jstring *string);

QOR_END_C

#endif
