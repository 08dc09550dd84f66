/* The code editors' syntax colouring, as externals extend it. */
#ifndef QOR_SYNTAX_H
#define QOR_SYNTAX_H

#include "qor_types.h"

QOR_BEGIN_C

/* Adds a name that the code editors colour as a function: syntax ".js"
   (kind 0: a core function, else an object function), ".expr" or ".lua"
   (kind 0: a core function, else a user function). A name already listed is
   not added again; any other syntax does nothing. The lists belong to the
   main thread: a call from another thread is carried out there later. */
QOR_API void syntax_addtoken(symbol *syntax, const char *token, long kind);

QOR_END_C

#endif
