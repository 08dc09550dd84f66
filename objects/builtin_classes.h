// Initialisers of the built-in object classes, run by qor_internals_init.
#pragma once

#include "qor/qor.h"

extern "C" {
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
