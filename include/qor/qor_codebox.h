/* Code boxes, as the objects they wrap see them. */
#ifndef QOR_CODEBOX_H
#define QOR_CODEBOX_H

#include "qor_types.h"

QOR_BEGIN_C

/* Appends what a wrapped object keeps in its box dictionary: what its
   "appendtodictionary" writes (without the "textfile" entry), then its saved
   attributes under "saved_object_attributes". */
QOR_API void codebox_wrappedobj_appendattributes(object *o, t_dictionary *d);

QOR_END_C

#endif
