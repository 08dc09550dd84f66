/* Functions whose features no longer exist, kept so that old externals still
   load and link. Most report the call on the console and answer a failure;
   the handle functions forward to their sysmem_ replacements. */
#ifndef QOR_OBSOLETE_H
#define QOR_OBSOLETE_H

#include "qor_types.h"

QOR_BEGIN_C

/* Movie images: each reports "<name>: unsupported in this version" as a bug. */
QOR_API short qtimage_open(const char *filename, t_path path, void **image, void *extra);
QOR_API short qtimage_getrect(const char *filename, t_path path, t_rect *rect, void *extra);
QOR_API void *qti_extra_new(void);
QOR_API void qti_extra_free(void *extra);
QOR_API long qti_extra_matrix_get(void *extra, void *matrix);
QOR_API long qti_extra_matrix_set(void *extra, void *matrix);
QOR_API long qti_extra_pixelformat_get(void *extra, long *format);
QOR_API long qti_extra_pixelformat_set(void *extra, long format);
QOR_API long qti_extra_rect_get(void *extra, t_rect *rect);
QOR_API long qti_extra_rect_set(void *extra, t_rect *rect);
QOR_API long qti_extra_scalemode_get(void *extra, long *mode);
QOR_API long qti_extra_scalemode_set(void *extra, long mode);
QOR_API long qti_extra_time_get(void *extra, double *time);
QOR_API long qti_extra_time_set(void *extra, double time);
QOR_API long qti_extra_flags_get(void *extra, long *flags);
QOR_API long qti_extra_flags_set(void *extra, long flags);
QOR_API short handle2tempfile(t_handle h, long size, char *filename, t_path *path);

QOR_API void plug_setloopfun(void *x, method fn);
QOR_API void CopyFromGWorld(void *gworld, void *srcrect, void *dstrect);
QOR_API void GWorldFromPict(void *pict, void **gworld);
QOR_API void drawstr(const char *text);
QOR_API void post_displayrecent(void);
QOR_API long textpreferences_default(t_path path);
QOR_API void assist_string(short id, long msg, long arg, short firstin, short firstout, char *dst, ...);
QOR_API void *ed_new(object *owner);
QOR_API void ed_settext(void *editor, t_handle text, long size);
QOR_API void ed_vis(void *editor);
QOR_API long inisr_set(long on);
QOR_API long isr_set(long on);

/* Silent ones. */
QOR_API short rescopy(t_fourcc type, short id);
QOR_API long clock_getextfmt(void);
QOR_API short lockout_set(short on);
QOR_API long errorcount_get(void);
QOR_API void post_getpos(short *row, short *col);
QOR_API void notify_free(void *x);
QOR_API void inspector_open(object *x, void *target, long flags);
QOR_API void sched_suspend(void);
QOR_API void sched_resume(void);
QOR_API void plug_init(void *x);
QOR_API void plug_free(void *x);
QOR_API void errorcount_set(long count);
QOR_API void finder_addclass(const char *category, const char *classname);
QOR_API void helpstring(const char *text);

/* Handles. growhandle answers 0 on success and -1 on failure. */
QOR_API t_handle newhandle(long size);
QOR_API void disposhandle(t_handle h);
QOR_API short growhandle(t_handle h, long size);
QOR_API void clock_xdelay(void *clock, t_atom_long delay);
QOR_API void clock_xset(void *clock, t_atom_long time);
QOR_API void clock_xunset(void *clock);

QOR_END_C

#endif
