/* Clues: short help texts (a headline and a text) about what is under the
   mouse or what just happened. A clue goes to the clue bar of the active
   patcher window (its view's "writeinfo") and, once the user has opened it,
   to the clue window: a small floating, locked patcher with two comment
   boxes ("jclue" in "nobox", one instance). Named clues come from
   "qorclues.json" in the "interfaces" folder: name -> sub-name ->
   {"head": ..., "text": ...}.

   The preference "cluewindow_rect" keeps where the window opens and the
   option "cluewindow_startup" whether it opens at start-up. Hosted in
   another process (target flag 0x10) there is no clue machinery; clearing
   goes to the host's device information. Main thread only. */
#ifndef QOR_CLUE_H
#define QOR_CLUE_H

#include "qor_types.h"

QOR_BEGIN_C

/* Clears the host device's information text; published by the parameter
   layer as the binding of "object_parameter_tarvinfo_clear". */
typedef void (*t_tarvinfo_clear)(void);
/* A theme colour by name; published by the colour layer as the binding of
   "jcolor_getcolor". 0 when found. */
typedef long (*t_jcolor_getcolor)(symbol *name, t_jrgba *out, long flags);

QOR_API void jclue_initclass(void);
/* Shows the clue window, made on first use. */
QOR_API void jclue_show(void *a, void *b, void *c);
/* Writes a clue: kind 0 for the system's own, nonzero for a user text (shown
   on the user background), -1 for the kind of the previous clue. */
QOR_API void jclue_writetext(long kind, object *source, const char *headline, const char *text);
/* Writes the named clue with kind 0; nothing when it is missing. */
QOR_API void jclue_writemessage(const char *name, const char *subname);
/* The named clue's texts (owned by the clue dictionary); the outputs stay
   untouched when it is missing. 0 when found, -1 when not. */
QOR_API long jclue_getmessage(const char *name, const char *subname, const char **headline, const char **text);
QOR_API void jclue_clear(long code, long value);
QOR_API void jclue_shutdown(void);

QOR_END_C

#endif
