// Initialisers and shared pieces of the MIDI classes.
#pragma once

#include <vector>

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

namespace qor::objects::midi {

// An event's bytes as a whole message of its kind, which a byte stream or a
// MIDI file reads back as the same event: a system-exclusive message with
// its end byte, and any other message with data bytes of seven bits (a byte
// of 128 or more in a data byte's place reads back as a status and takes
// what follows). False, with out untouched, when the bytes are whole
// already. Meta events are left to the file writer.
bool mend_message(const unsigned char *bytes, long size, std::vector<unsigned char> &out);

}  // namespace qor::objects::midi
