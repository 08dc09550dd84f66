/* Data views ("jdataview"): a table whose rows are opaque client pointers
   kept in named sections, whose columns ("jcolumn") are objects of the data
   view, and whose cells a client object supplies by message. Every change of
   the model is announced to the views attached to it. Arrays of rows answered
   here are null-terminated blocks of sysmem_newptr, freed by the caller. */
#ifndef QOR_DATAVIEW_H
#define QOR_DATAVIEW_H

#include "qor_export.h"
#include "qor_types.h"

/* Declares the C interface of a table model that knows a row by nothing but the pointer its client
   hands in. The calls pass two handles around: the data view itself, which owns sections and rows,
   and a column, which is reached either by its symbol name together with the data view or directly
   through the handle that addcolumn answers. No call here takes a cell's content. What the table
   shows is set up by storing message names on the columns. Calls that take pv concern one view,
   while the same request without pv is made of the data view as a whole. */
QOR_BEGIN_C

typedef struct _jdataview t_jdataview;
/* Incomplete types: callers can hold and pass pointers to them but cannot take their size, copy
   them by value or reach a field, so their layout can change without touching client code. */
typedef struct _jcolumn t_jcolumn;
typedef struct _jdv_section t_jdv_section;
/* Declared at file scope because C would otherwise limit a struct first named in a parameter list
   to that one prototype, and savecolumnwidths and restorecolumnwidths would then take unrelated
   types. */
struct _dictionary;

/* Creation, client, sections */
QOR_API t_jdataview *jdataview_new(void);
QOR_API void jdataview_setclient(t_jdataview *dv, object *client);
/* The name goes in as C text, but jdataview_section_getname answers a symbol. The two flags are
   chars: with 8-bit chars, a masked value such as 0x100 would arrive as 0, so pass 0 or 1. */
QOR_API t_jdv_section *jdataview_newsection(t_jdataview *dv, const char *name, void *data, void *icon, char open,
                                            char headervisible);
QOR_API t_atom_long jdataview_numsections(t_jdataview *dv);
QOR_API t_jdv_section *jdataview_getnthsection(t_jdataview *dv, t_atom_long n);
QOR_API char jdataview_section_isopen(t_jdataview *dv, t_jdv_section *section);
QOR_API void jdataview_section_setopen(t_jdataview *dv, t_jdv_section *section, char open);
/* The openness leaves through a char pointer and jdataview_setsectionopenness takes it back as
   constant text, so a caller can store it between the two calls without knowing its format. */
QOR_API void jdataview_getsectionopenness(t_jdataview *dv, char **state);
QOR_API void jdataview_setsectionopenness(t_jdataview *dv, const char *state);
QOR_API char jdataview_section_headervisible(t_jdataview *dv, t_jdv_section *section);
QOR_API void jdataview_section_setheadervisible(t_jdataview *dv, t_jdv_section *section, char visible);
QOR_API symbol *jdataview_section_getname(t_jdataview *dv, t_jdv_section *section);
QOR_API void *jdataview_section_geticon(t_jdataview *dv, t_jdv_section *section);
QOR_API t_atom_long jdataview_section_getnumrows(t_jdataview *dv, t_jdv_section *section);
/* The length comes back through count as well as by the terminator. Two rows a and b fill three
   slots: a, b, null. */
QOR_API void **jdataview_section_getallrows(t_jdataview *dv, t_jdv_section *section, t_atom_long *count);

/* Rows */
QOR_API void jdataview_addrow(t_jdataview *dv, void *row);
/* Takes an explicit count, unlike jdataview_applytorows and jdataview_gettextinrows, which get an
   array and no length. Here, count must not include a terminator: for a, b, null pass 2. */
QOR_API void jdataview_addrows(t_jdataview *dv, t_atom_long count, void **rows);
QOR_API void jdataview_addrowtosection(t_jdataview *dv, t_jdv_section *section, void *row);
QOR_API void jdataview_addrowstosection(t_jdataview *dv, t_jdv_section *section, t_atom_long count, void **rows);
QOR_API void jdataview_deleterow(t_jdataview *dv, void *row);
QOR_API void jdataview_deleterows(t_jdataview *dv, t_atom_long count, void **rows);
QOR_API void jdataview_deleterowfromsection(t_jdataview *dv, t_jdv_section *section, void *row);
QOR_API void jdataview_deleterowsfromsection(t_jdataview *dv, t_jdv_section *section, t_atom_long count,
                                             void **rows);
QOR_API void jdataview_clear(t_jdataview *dv);
QOR_API t_atom_long jdataview_getnumrows(t_jdataview *dv);
/* Gives two answers: the number as the result and the row's section through the last argument. */
QOR_API t_atom_long jdataview_row2id(t_jdataview *dv, void *row, t_jdv_section **section);
/* With no count passed, the end of rows is its null entry. An array built by hand therefore needs
   that extra slot, and a null row in the middle would end the list early. */
QOR_API void jdataview_gettextinrows(t_jdataview *dv, void **rows, const char *separator, char **text);
QOR_API void jdataview_applytorows(t_jdataview *dv, symbol *msg, char percell, void **rows);
QOR_API void jdataview_applytoselectedrows(t_jdataview *dv, symbol *msg, char percell);

/* Redraw and row state */
QOR_API void jdataview_redrawrow(t_jdataview *dv, void *row);
QOR_API void jdataview_redrawcell(t_jdataview *dv, symbol *colname, void *row);
QOR_API void jdataview_redrawcolumn(t_jdataview *dv, symbol *colname);
QOR_API void jdataview_enablerow(t_jdataview *dv, void *row, char enable);
QOR_API void jdataview_enablecell(t_jdataview *dv, symbol *colname, void *row, char enable);
QOR_API void jdataview_showrow(t_jdataview *dv, void *row);

/* Views */
QOR_API void jdataview_patchervis(t_jdataview *dv, object *pv, object *box);
QOR_API void jdataview_patcherinvis(t_jdataview *dv, object *pv);
QOR_API void jdataview_obscuring(t_jdataview *dv, object *pv);
QOR_API void jdataview_repaintforview(t_jdataview *dv, object *pv);

/* Selection (it lives in the views) */
QOR_API void **jdataview_getselectedrowsforview(t_jdataview *dv, object *pv);
QOR_API t_atom_long jdataview_selectedrowcount(t_jdataview *dv);
QOR_API t_atom_long jdataview_selectedrowcountforview(t_jdataview *dv, object *pv);
QOR_API void jdataview_selectcell(t_jdataview *dv, symbol *colname, void *row);
QOR_API void jdataview_selectcellinview(t_jdataview *dv, object *pv, symbol *colname, void *row);
QOR_API void jdataview_deleteselectedrows(t_jdataview *dv);
QOR_API void jdataview_deleteselectedrowsforview(t_jdataview *dv, object *pv);

/* Scrolling */
QOR_API long jdataview_gethorizscrollvalues(t_jdataview *dv, double *min, double *max, double *start,
                                            double *size);
QOR_API long jdataview_getvertscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size);
/* Takes start and size but not the min and max that the getter also reports. Both are doubles, so
   swapped arguments compile silently. */
QOR_API void jdataview_sethorizscrollvalues(t_jdataview *dv, double start, double size);
QOR_API void jdataview_setvertscrollvalues(t_jdataview *dv, double start, double size);
/* Vertical comes first here, although the scroll calls above list horizontal first. Both are
   longs, so the compiler cannot catch a swap. */
QOR_API void jdataview_setscrollvisible(t_jdataview *dv, long vertical, long horizontal);
QOR_API void jdataview_scrolltotop(t_jdataview *dv);
QOR_API void jdataview_scrolltosection(t_jdataview *dv, t_jdv_section *section);
QOR_API void jdataview_forcecellvisible(t_jdataview *dv, symbol *colname, void *row);
/* Takes the box rather than the data view. Width and height are passed by address, so the call can
   change the caller's values. */
QOR_API long jdataview_containersizechange(object *box, double *width, double *height, long right, long bottom,
                                           double patcherwidth, double patcherheight);

/* Appearance and behaviour */
QOR_API void jdataview_setheight(t_jdataview *dv, long height);
QOR_API void jdataview_setcolumnheaderheight(t_jdataview *dv, double height);
QOR_API double jdataview_getcolumnheaderheight(t_jdataview *dv);
QOR_API void jdataview_setrowcolor1(t_jdataview *dv, const t_jrgba *c);
QOR_API void jdataview_setrowcolor2(t_jdataview *dv, const t_jrgba *c);
QOR_API void jdataview_setselectcolor(t_jdataview *dv, const t_jrgba *c);
QOR_API void jdataview_setusegradient(t_jdataview *dv, long way);
QOR_API long jdataview_getusegradient(t_jdataview *dv);
QOR_API void jdataview_setcancopy(t_jdataview *dv, long way);
QOR_API long jdataview_getcancopy(t_jdataview *dv);
QOR_API void jdataview_setcanpaste(t_jdataview *dv, long way);
QOR_API long jdataview_getcanpaste(t_jdataview *dv);
QOR_API void jdataview_setautosizeright(t_jdataview *dv, long way);
QOR_API void jdataview_setautosizebottom(t_jdataview *dv, long way);
QOR_API void jdataview_setautosizerightcolumn(t_jdataview *dv, long way);
QOR_API long jdataview_getautosizerightcolumn(t_jdataview *dv);
QOR_API void jdataview_setborderthickness(t_jdataview *dv, long thickness);
QOR_API long jdataview_getborderthickness(t_jdataview *dv);
QOR_API void jdataview_setbordercolor(t_jdataview *dv, const t_jrgba *c);
QOR_API void jdataview_setkeyfocusable(t_jdataview *dv, long way);
QOR_API long jdataview_getkeyfocusable(t_jdataview *dv);
QOR_API void jdataview_setfontname(t_jdataview *dv, symbol *name);
QOR_API symbol *jdataview_getfontname(t_jdataview *dv);
QOR_API void jdataview_setfontsize(t_jdataview *dv, double size);
QOR_API double jdataview_getfontsize(t_jdataview *dv);
QOR_API void jdataview_setusesystemfont(t_jdataview *dv, long way);
QOR_API long jdataview_getusesystemfont(t_jdataview *dv);
QOR_API void jdataview_setusecharheightfont(t_jdataview *dv, long way);
QOR_API void jdataview_setdrawgrid(t_jdataview *dv, long way);
QOR_API long jdataview_getdrawgrid(t_jdataview *dv);
QOR_API void jdataview_setcustomselectcolor(t_jdataview *dv, long way);
QOR_API long jdataview_getcustomselectcolor(t_jdataview *dv);
QOR_API void jdataview_setcolumnheadercluemsg(t_jdataview *dv, symbol *msg);
QOR_API void jdataview_setdragenabled(t_jdataview *dv, long way);
QOR_API long jdataview_getdragenabled(t_jdataview *dv);

/* Columns */
QOR_API t_jcolumn *jdataview_addcolumn(t_jdataview *dv, symbol *name, symbol *before);
QOR_API t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *dv, symbol *name, symbol *before);
/* Takes the handle and answers a long; jdataview_colname_delete takes the name and answers
   nothing. After either one, do not go on using a handle kept for that column. */
QOR_API long jdataview_deletecolumn(t_jdataview *dv, t_jcolumn *col);
QOR_API void jdataview_colname_delete(t_jdataview *dv, symbol *name);
QOR_API t_atom_long jdataview_getnumcolumns(t_jdataview *dv);
QOR_API t_jcolumn *jdataview_getnamedcolumn(t_jdataview *dv, symbol *name);
QOR_API t_jcolumn *jdataview_getnthcolumn(t_jdataview *dv, t_atom_long n);
QOR_API symbol *jdataview_id2colname(t_jdataview *dv, t_atom_long id);
QOR_API t_atom_long jdataview_colname2id(t_jdataview *dv, symbol *name);
QOR_API void jdataview_colname_setvisible(t_jdataview *dv, symbol *name, long way);
QOR_API long jdataview_colname_getvisible(t_jdataview *dv, symbol *name);
QOR_API void jcolumn_update(t_jcolumn *col, symbol *msg);
/* Takes the address of a dictionary pointer, while jdataview_restorecolumnwidths takes the pointer
   itself. */
QOR_API void jdataview_savecolumnwidths(t_jdataview *dv, struct _dictionary **d);
QOR_API void jdataview_restorecolumnwidths(t_jdataview *dv, struct _dictionary *d);
QOR_API void jcolumn_setlabel(t_jcolumn *col, symbol *label);
QOR_API void jcolumn_setwidth(t_jcolumn *col, long width);
QOR_API void jcolumn_setminwidth(t_jcolumn *col, long width);
QOR_API void jcolumn_setmaxwidth(t_jcolumn *col, long width);
QOR_API void jcolumn_setvisible(t_jcolumn *col, long way);
QOR_API long jcolumn_getvisible(t_jcolumn *col);
QOR_API void jcolumn_setsortable(t_jcolumn *col, long way);
QOR_API void jcolumn_setdraggable(t_jcolumn *col, long way);
QOR_API void jcolumn_sethideable(t_jcolumn *col, long way);
QOR_API void jcolumn_setinitiallysorted(t_jcolumn *col, long way);
QOR_API void jcolumn_setnumeric(t_jcolumn *col, long way);
QOR_API void jcolumn_setcustomsort(t_jcolumn *col, symbol *msg);
QOR_API void jcolumn_setoverridesort(t_jcolumn *col, char way);
QOR_API void jcolumn_setcustompaint(t_jcolumn *col, symbol *msg);
QOR_API long jcolumn_setcheckbox(t_jcolumn *col, symbol *msg);
/* Three symbols in a row, told apart by position alone: the value message first, then the begin
   and end messages. */
QOR_API void jcolumn_setvaluemsg(t_jcolumn *col, symbol *msg, symbol *beginmsg, symbol *endmsg);
QOR_API void jcolumn_setrowcomponentmsg(t_jcolumn *col, symbol *msg);
QOR_API void jcolumn_setindentspacing(t_jcolumn *col, double spacing);
QOR_API void jcolumn_setcellcluemsg(t_jcolumn *col, symbol *msg);
QOR_API void jcolumn_setcelltextcolormsg(t_jcolumn *col, symbol *msg);
QOR_API void jcolumn_setcelltextstylemsg(t_jcolumn *col, symbol *msg);
/* The pointer is untyped, so whoever reads it with jcolumn_getreference must cast it back to the
   type that was stored. */
QOR_API void jcolumn_setreference(t_jcolumn *col, void *ref);
QOR_API void *jcolumn_getreference(t_jcolumn *col);
QOR_API symbol *jcolumn_getname(t_jcolumn *col);
QOR_API long jcolumn_getid(t_jcolumn *col);

/* Sorting */
QOR_API void jdataview_sortcolumn(t_jdataview *dv, symbol *colname, long fwd);
/* Takes neither column nor direction, so both have to come from what the data view already holds. */
QOR_API void jdataview_resort(t_jdataview *dv);
/* Answers a number, while jdataview_sortcolumn and jdataview_sort take a symbol, so the result
   cannot be passed to them as it is. */
QOR_API long jdataview_getsortcolumn(t_jdataview *dv);
QOR_API void jdataview_sort(t_jdataview *dv, symbol *colname, long fwd);

QOR_END_C

#endif
