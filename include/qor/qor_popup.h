/* Pop-up notes: a short message bubble beside an object's box in the first
   view of its patcher, asked for from any thread. */
#ifndef QOR_POPUP_H
#define QOR_POPUP_H

#include "qor_types.h"

QOR_BEGIN_C

/* A new note holder (never null short of memory exhaustion). */
QOR_API void *popup_new(void);
/* Frees the holder and the note it shows; null does nothing. */
QOR_API void popup_free(void *popup);
/* Any thread: shows the text beside the owner's box, later, on the main
   thread; of calls made before that only the last one is shown. Nothing is
   shown for a null holder, an owner outside a patcher, or an owner freed
   before the note is shown. */
QOR_API void popup_show(void *popup, object *x, const char *text);

QOR_END_C

#endif
