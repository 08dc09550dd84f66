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
void gate_initclass(void);
void grab_initclass(void);
void ifthen_initclass(void);
void obj2_init(void);
void route_initclass(void);
void select_initclass(void);
void stripnote_initclass(void);
void switch_initclass(void);
// Constructors the "#N" object-creation class reaches as well.
void *select_new(symbol *s, long argc, atom *argv);
void *stripnote_new(void);
}
