// Initialisers of the built-in object classes, run by qor_internals_init
// (those of the data classes are declared with them in the public headers).
#pragma once

#include "qor/qor.h"

extern "C" {
void absval_initclass(void);
void accum_initclass(void);
void active_initclass(void);
void bag_initclass(void);
void bangbang_initclass(void);
void change_initclass(void);
void error_initclass(void);
void gate_initclass(void);
void grab_initclass(void);
void ifthen_initclass(void);
void integer_initclass(void);
void obj2_init(void);
void pack_initclass(void);
void print_initclass(void);
void random_initclass(void);
void receive_initclass(void);
void route_initclass(void);
void select_initclass(void);
void send_initclass(void);
void stripnote_initclass(void);
void switch_initclass(void);
void through_initclass(void);
void trigger_initclass(void);
void unpack_initclass(void);
void value_initclass(void);
// The user-interface methods installed on classes already loaded.
void send_ui_initclass(void);
void receive_ui_initclass(void);
void through_ui_initclass(void);

// The console's posting entry hands its error rows on through this, when
// anything listens (the source's name is worked out only then).
bool error_listened(void);
void error_dispatch(object *source, symbol *name, const char *text);

// Constructors the "#N" object-creation class reaches as well.
void *select_new(symbol *s, long argc, atom *argv);
void *stripnote_new(void);
void *unpack_new(symbol *s, long argc, atom *argv);
}
