// Initialisers of the built-in object classes, run by qor_internals_init
// (those of the data classes are declared with them in the public headers).
#pragma once

#include "qor/qor.h"

extern "C" {
void error_initclass(void);
void print_initclass(void);
void receive_initclass(void);
void send_initclass(void);
void through_initclass(void);
void value_initclass(void);

// The console's posting entry hands its error and post rows on through these.
void error_dispatch(object *source, symbol *name, const char *text);
void post_dispatch(object *source, symbol *name, const char *text);
}
