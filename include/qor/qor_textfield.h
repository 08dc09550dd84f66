/* The text field of a box ("textfield", in "nobox"): the text a box shows,
   how it is shown and edited, and a cache of its last measurement. A box
   whose class asks for a text field (JBOX_TEXTFIELD) owns one, made with the
   box as its first argument and kept in the box's "textfield" attribute; its
   settings are attributes (textfield_get_wordwrap and the others of
   qor_accessors.h).

   Messages (direct calls):
     "settext" (text)                   0; -1 without a text; -4 out of memory
                                        (the old text is kept)
     "appendtext", "prependtext" (text) 0; -1 without a text or out of memory
     "gettextptr" (char **, long *)     the buffer and its capacity (bytes
                                        less the terminating zero); 0, or -1
     "getptr" ()                        the text
     "getptr_forview" (view)            the text to show in the view: the
                                        owner's "frozen_text" in an unlocked
                                        view, else the text
     "seteditview" (view or null)       sets editview and isediting
     "textchanged" ()                   refits the box, tells the views and
                                        the owner
     "getlayoutinfo" (flag, double *width, double *height, long *lines,
                      double *minwidth, double *minheight)
     "paint" (view)                     draws into the view's drawing context
     "appendtodictionary" (dictionary)  writes the text under "text"
     "createfont" ()                    the owner's font (underlined when
                                        set); the caller destroys it
   Whoever takes the text pointer may not keep it across a change of the
   text.

   The owner (the box) may take over parts of the job with direct-call
   messages of its class, each optional; their signatures: */
#ifndef QOR_TEXTFIELD_H
#define QOR_TEXTFIELD_H

#include "qor_jfont.h"
#include "qor_types.h"

QOR_BEGIN_C

/* "willpainttext": sets *flag (0 on entry) when the owner paints and
   measures its text itself. */
typedef void (*t_textfield_willpainttext)(object *owner, char *flag);
/* "gettextdisplaycolor": the colour the text is drawn in. */
typedef void (*t_textfield_gettextdisplaycolor)(object *owner, t_jrgba *color);
/* "measuretext": measures the text instead of the font service (only when
   "willpainttext" set the flag). includespaces non-zero counts trailing
   white space in the width; wrapwidth 1e9 means no wrapping. */
typedef void (*t_textfield_measuretext)(object *owner, t_jfont *font, const char *text, long includespaces,
                                        double *width, double *height, double wrapwidth, long *numlines);
/* "getptr_forview": the text to show in the view, in place of the text
   field's own choice. */
typedef const char *(*t_textfield_getptr_forview)(object *owner, object *textfield, object *view);

/* Registers the class; once. */
QOR_API void textfield_initclass(void);

/* The text-field table's entries (the core reaches them through
   interface_textfield_settext and the others). */
QOR_API long textfield_settext(object *textfield, const char *text);
/* Measures the text: width and height are in (the width to wrap at, the
   least height) and out (margins included); 0, or -1 without a text field,
   width or height, or without a font (the outputs then stay as they were). */
QOR_API long textfield_getlayoutinfo(object *textfield, long includespaces, double *width, double *height,
                                     long *numlines, double *minwidth, double *minheight);
/* Fits the owner's rectangle ("patching_rect" or "presentation_rect") to the
   text, its width kept within minwidth and maxwidth; 0, or -1. */
QOR_API long textfield_sizeboxtofittext(object *textfield, symbol *rectname, double minwidth, double maxwidth);

QOR_END_C

#endif
