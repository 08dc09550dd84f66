// The sequencer's record and the functions follow shares with it: follow's
// record begins with this one, and its recording, playback and file
// messages are the sequencer's own.
#pragma once

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_sysmidi.h"

namespace qor::objects::midi {

struct t_midiseq {
    object ob;
    void *metaout;  // null for follow
    void *byteout;
    void *doneout;  // null for follow
    t_atom_long tickcount;
    double lasttick;
    double tickmode;  // -1 driven by tick, 0 internal clock
    void *clock;
    double recordstart;
    symbol *filename;
    char playing;
    char recording;
    char sysexopen;
    char writemode;
    object *seq;  // the jmidifile
    t_atom_long playindex;
    double timescale;
    double position;
    double appendoffset;
    char appended;
    double speed;
    double tempo;
    double sequencetempo;
    char overridetempo;
    double rate;
    char keepmeta;  // ask the event list to keep meta events
    // Where played bytes go instead of the byte outlet (follow's parser).
    void (*bytehook)(t_midiseq *x, t_atom_long byte);
    // Counts the starts of playback: a step that sees it change while its
    // bytes go out was restarted by them.
    t_atom_long starts;
};

// Starts a record: the clock, the event list and the start values. The
// outlets are the caller's.
bool midiseq_setup(t_midiseq *x, bool keepmeta);
void midiseq_release(t_midiseq *x);
// Drops the deferred file requests of an object being freed.
void midiseq_forget(t_midiseq *x);

// The messages follow takes over.
void midiseq_start(t_midiseq *x, t_atom_long rate);
void midiseq_bang(t_midiseq *x);
void midiseq_delay(t_midiseq *x, t_atom_long ms);
void midiseq_stop(t_midiseq *x);
void midiseq_record(t_midiseq *x);
void midiseq_append(t_midiseq *x);
void midiseq_read(t_midiseq *x, symbol *s, long argc, atom *argv);
void midiseq_write(t_midiseq *x, symbol *s, long argc, atom *argv);
void midiseq_dump(t_midiseq *x);
void midiseq_print(t_midiseq *x);
void midiseq_int(t_midiseq *x, t_atom_long byte);
// Locates and reads a named file: 0, or non-zero after the error.
long midiseq_locate(t_midiseq *x, symbol *name, bool quiet);

// The latest event time of the text form, and the earliest negated, in
// milliseconds (some 31,000 years): up to it, every whole number of
// milliseconds the event list keeps (in seconds) comes back as itself.
constexpr t_atom_long kTextTimeLimit = 1000000000000000;

// An event time (ms) as a whole number of milliseconds: the whole number
// it was read or recorded as, else the time truncated, within the limit
// above (0 for no time).
t_atom_long whole_ms(double ms);

// The event list's messages, called directly.
long mf_numevents(object *m);
long mf_getevent(object *m, t_atom_long index, t_midifile_event *e);

}  // namespace qor::objects::midi
