/* URL requests and the interprocess wrapper: the classes "jurl" and "qorurl"
   (one HTTP or HTTPS request at a time, described by a dictionary) and
   "ipcwrapper" (framed messages with another local process). */
#pragma once

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Registers "jurl" (in the "nobox" name space) and "qorurl" (in "box"). */
QOR_API void jurl_initclass(void);
QOR_API void qorurl_initclass(void);
/* Registers "ipcwrapper" in the "nobox" name space. */
QOR_API void jipcwrapper_initclass(void);

/* For tests: while set, a "qorurl" request is answered by the function (on
   the calling thread, in place of the network) with a reply dictionary the
   request then owns; null puts the network back. */
typedef t_dictionary *(*qorurl_answerer)(t_dictionary *request, void *arg);
QOR_API void qorurl_setanswerer(qorurl_answerer answer, void *arg);

QOR_END_C
