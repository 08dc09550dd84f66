/* Errors a user must see: each patcher that has a window keeps a list of
   them for its message bar, the first shown until dismissed. */
#ifndef QOR_PATCHERERRORS_H
#define QOR_PATCHERERRORS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Adds an error to the list of the patcher whose window shows the given one
   (the nearest ancestor with a visible window of its own), unless the same
   text is listed already. The owner hears "errordismissed" with param when
   the error goes. Options bit 0: the window is not brought forward. An error
   naming an object (or an owner) is withdrawn when that object is freed. */
QOR_API void jpatcher_error_obtrusive_owner_options(object *patcher, object *x, const char *message, object *owner,
                                                    long param, const char *linktext, const char *hyperlink,
                                                    symbol *dontshowid, long options);
QOR_API void jpatcher_error_obtrusive_owner(object *patcher, object *x, const char *message, object *owner,
                                            long param, const char *linktext, const char *hyperlink,
                                            symbol *dontshowid);
QOR_API void jpatcher_error_obtrusive(object *patcher, object *x, const char *message, const char *linktext,
                                      const char *hyperlink, symbol *dontshowid);
/* Removes the error at the index of this patcher's list (telling its owner). */
QOR_API void jpatcher_clear_obtrusiveerror(object *patcher, long index);
/* 0, or -1 when no error of the patcher carries the identifier. */
QOR_API long jpatcher_clear_obtrusiveerror_matching_dontshowid(object *patcher, symbol *dontshowid);
QOR_API long jpatcher_obtrusiveerror_count(object *patcher);
/* Any output may be null. The texts are interned symbols. 0, or -1 when there
   is no such error. */
QOR_API long jpatcher_get_obtrusiveerror(object *patcher, long index, object **x, symbol **message, object **owner,
                                         long *param, symbol **linktext, symbol **hyperlink, symbol **dontshowid);
/* A link target "qor:<command>" sends the command to the application's
   receiver, for the link commands the application attaches itself. */
QOR_API void jpatcher_obtrusiveerror_linkclicked(object *patcher, const char *linktext, const char *hyperlink);

QOR_END_C

#endif
