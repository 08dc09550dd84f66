/* Sorting boxes and patch cords, and putting a saved patcher dictionary in
   its canonical order.

   Comparators answer non-zero when a may stay before b; the sorts keep equal
   elements in their order when the comparator is true on equal keys and
   reverse them when it is false. */
#ifndef QOR_PATCHERSORT_H
#define QOR_PATCHERSORT_H

#include "qor_jbox.h"
#include "qor_linklist.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Text order: byte by byte as signed 8-bit values (bytes of 0x80 and above,
   as in UTF-8 letters, come before all ASCII characters), a prefix before the
   longer text. Non-zero when a comes before b or equals it. */
QOR_API t_atom_long jpatcher_string_cmpfn(const char *a, const char *b);

/* Sorts count atoms holding box objects in place with cmp (called with two
   boxes). Atoms holding no object end up at the end. 0; -1 when the patcher,
   the atoms or the comparator is missing. */
QOR_API long jpatcher_sortboxes(object *p, long count, atom *boxes, t_linklist_cmpfn cmp);
/* By x (jpatcher_sortboxes_byxpos_sym) or y (_byypos_sym) of the patching
   rectangle when which is "patching_rect", else of the presentation
   rectangle. Ascending keeps ties in their order; descending reverses them. */
QOR_API long jpatcher_sortboxes_byxpos_sym(object *p, symbol *which, long ascending, long count, atom *boxes);
QOR_API long jpatcher_sortboxes_byypos_sym(object *p, symbol *which, long ascending, long count, atom *boxes);

/* The box comparators behind the two calls above. */
QOR_API t_atom_long jbox_cmpfn_patching_rect_leftright(void *a, void *b);
QOR_API t_atom_long jbox_cmpfn_patching_rect_rightleft(void *a, void *b);
QOR_API t_atom_long jbox_cmpfn_presentation_rect_leftright(void *a, void *b);
QOR_API t_atom_long jbox_cmpfn_presentation_rect_rightleft(void *a, void *b);
QOR_API t_atom_long jbox_cmpfn_patching_rect_topbottom(void *a, void *b);
QOR_API t_atom_long jbox_cmpfn_patching_rect_bottomtop(void *a, void *b);
QOR_API t_atom_long jbox_cmpfn_presentation_rect_topbottom(void *a, void *b);
QOR_API t_atom_long jbox_cmpfn_presentation_rect_bottomtop(void *a, void *b);

/* Sorts count atoms holding patch cords left to right: by the smaller x of
   each cord's two ends, equal ones reversed. 0. */
QOR_API long jpatcher_sortlines(object *p, long count, atom *lines);

/* Replace the patcher's box list (cord list) by the items of the list, in
   order, and free the list; the boxes (cords) themselves stay. */
QOR_API void jpatcher_swapboxlist(object *p, t_linklist *boxes);
QOR_API void jpatcher_swaplinelist(object *p, t_linklist *lines);

/* Puts one level of a document ({"patcher": {...}}) in canonical order: with
   key "boxes" the keys of every box dictionary, with "lines" those of every
   cord dictionary and the cords themselves (by their end points), each
   subpatcher's boxes and lines first. The box array keeps its order, which
   is the drawing order. 0; -1 for any other key; otherwise the error of the
   last box or cord element that held no inner dictionary. */
QOR_API long jpatcher_sortnameddictionary(t_dictionary *d, symbol *key);
/* Both levels of a document, boxes then lines: non-zero when either failed. */
QOR_API long jpatcher_sortdictionary(t_dictionary *d);

QOR_END_C

#endif
