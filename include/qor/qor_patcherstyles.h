/* The patcher's own style attributes and the styles that come with patcher
   documents.

   A patcher holds style colours and fonts that its boxes inherit. Its
   locally set colours are written into the patcher dictionary ("bgcolor"
   under "default_bgcolor", "locked_bgcolor" under "bgcolor", every other
   colour under its own name) and read back from it. Styles that arrive with
   a loaded or pasted document are merged into the patcher's style table; a
   style whose name is taken by a different style is not replaced: each box
   using it keeps the present style and carries the differences as local
   values. Between the two paste calls the styles already present are
   marked, so that the ones a paste brought in and no box uses can go. */
#ifndef QOR_PATCHERSTYLES_H
#define QOR_PATCHERSTYLES_H

#include "qor_types.h"

QOR_BEGIN_C

/* Makes the patcher class's colours, fonts and text justification style
   attributes (the attributes must exist already). */
QOR_API void jpatcher_class_style_init(qorclass *c);

/* The patcher's locally set colours into and out of a patcher dictionary. A
   colour bound to its default theme colour is not written. */
QOR_API void jpatcher_stylecolors_appendtodictionary(object *patcher, t_dictionary *d);
QOR_API void jpatcher_stylecolors_fromdictionary(object *patcher, t_dictionary *d);

/* Merges a style dictionary into the patcher's style table (the library
   when patcher is null). *conflict is set to 1 when a different style of
   that name is present already; the present one stays. */
QOR_API void style_mergetopatcher(object *patcher, t_dictionary *style, long *conflict);
/* Gives x, which keeps the style name, the values of the style dictionary
   that differ from that style as local values. */
QOR_API void style_applydifferences(object *patcher, object *x, symbol *name, t_dictionary *style);

/* The patcher's style renames: old name -> new name. */
QOR_API void style_addrename(object *patcher, symbol *oldname, symbol *newname);
QOR_API symbol *style_getrename(object *patcher, symbol *oldname);
QOR_API void style_clearrename(object *patcher);

/* Around a paste: the styles present before are marked; afterwards the
   unmarked styles nothing uses are removed and the marks cleared. */
QOR_API void jpatcher_prepastestyles(object *patcher);
QOR_API void jpatcher_postpastestyles(object *patcher);
QOR_API long jpatcher_ispastingstyles(object *patcher);
/* Removes the styles of the patcher's table (the library's without a
   patcher) that neither the patcher nor any box uses, directly or as a
   parent; with onlyunmarked, only those whose mark is 0. */
QOR_API void style_removeunused(object *patcher, long onlyunmarked);
QOR_API void style_setmark_cb(object *style, long mark);

/* Tells every box of the patcher that one of its style attributes changed:
   a font attribute calls the box's "fontchanged"; every box is redrawn. */
QOR_API void jpatcher_style_attrchanged(object *patcher, symbol *attrname);
QOR_API void jpatcher_redraw_cb(object *box);
/* Redraws the box when its chain of styles meets the name. */
QOR_API void jpatcher_redraw_style_cb(object *box, symbol *name);

QOR_END_C

#endif
