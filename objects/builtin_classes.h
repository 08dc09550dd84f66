// Initialisers of the built-in object classes, run by qor_internals_init.
#pragma once

#include "qor/qor_regex.h"
#include "qor/qor_types.h"

extern "C" {
void absval_initclass(void);
void accum_initclass(void);
void active_initclass(void);
void bag_initclass(void);
void bangbang_initclass(void);
void change_initclass(void);
void integer_initclass(void);
void pack_initclass(void);
void random_initclass(void);
void trigger_initclass(void);
void unpack_initclass(void);
// The "#N" constructor of unpack (a box's text "unpack ..."); null until the
// class is registered.
void *unpack_new(symbol *s, long argc, atom *argv);
}
