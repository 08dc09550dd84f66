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

/* Registers "chooser" (box) with "chooserdrag" and "chooseritem" (nobox);
   the patcher interface classes' step runs it in its place. */
QOR_API void chooser_initclass(void);

/* Listening to the errors posted to the console: each listener gets the
   message "error" with the source's name and a colon, then the text's atoms.
   An object subscribed twice hears each error twice. */
QOR_API void error_subscribe(object *x);
QOR_API void error_unsubscribe(object *x);

QOR_END_C

#endif
