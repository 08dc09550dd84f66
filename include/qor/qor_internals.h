/* The classes compiled into the program. */
#ifndef QOR_INTERNALS_H
#define QOR_INTERNALS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Registers the built-in object classes, each once, in their fixed order, on
   the main thread. A second call does nothing. */
QOR_API void qor_internals_init(void);

/* The application's start-up step for built-in classes: the list above, then
   the classes of the patcher layer and the user interface. */
QOR_API void internals_initclass(void);

QOR_END_C

#endif
