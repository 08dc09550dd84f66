// Initialisers and shared pieces of the MIDI classes.
#pragma once

#include "qor/qor.h"

extern "C" {
void qor_internals_midi_init(void);
void midiformat_initclass(void);
void midiparse_initclass(void);
void midiseq_initclass(void);
void follow_initclass(void);
void jmidifile_initclass(void);
// Installs the port menu and double-click of the MIDI class of that name.
void midicommon_ui_initclass(const char *classname);
void *midiseq_new(symbol *s, long argc, atom *argv);
}
