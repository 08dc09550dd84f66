/* The patcher document: which version of the application wrote the
   document being read, and the patcher's imprint. */
#ifndef QOR_PATCHERDOCUMENT_H
#define QOR_PATCHERDOCUMENT_H

#include "qor_types.h"

QOR_BEGIN_C

/* The "major" of the "appversion" of the patcher dictionary being loaded
   (bound to "#PD"); the running application's major version when nothing is
   being loaded or the document names none. */
QOR_API long jpatcher_dictionary_version(void);
/* The "modernui" of d's "appversion" (0 when missing). With d null, the
   dictionary being loaded is asked; with none being loaded, 1. */
QOR_API long jpatcher_dictionary_modernui(t_dictionary *d);
/* A new "appversion" dictionary for documents that carry none (owned by the
   caller): {"major": 5, "minor": 0, "revision": 0, "architecture": "x86"}. */
QOR_API t_dictionary *jpatcher_fallback_version(void);
/* The patcher's `imprint` attribute, 0 when it has none. */
QOR_API char jpatcher_get_imprint(object *p);

QOR_END_C

#endif
