// Small shared pieces of the parameter layer: note names, typed values with
// units, object atoms made safe to keep, and linear ramps.
#pragma once

#include "qor/qor_types.h"

// A linear ramp: value change per millisecond, time of the last update and
// time left (milliseconds). A rate of 0 means the ramp is idle.
struct t_param_rampstate {
    double rate = 0;
    double lasttime = 0;
    double remaining = 0;
};

extern "C" {
// The name of a note (60 reads C3), bounded by size.
void param_utils_parameter_num2note(long note, char *buffer, long size);
// "-" below 0, "+" from 128 on, else the note's name (an octave up when asked).
void param_utils_parameter_cnote2str(long note, char *buffer, long size, long octaveup);
// The note number a text names (C3, c3, "C 3", F#-1, 60), or -1.
long param_utils_parameter_note2num(const char *text);
// A typed value: the number and a unit of at most three upper-case letters
// (unit holds at least four bytes). The caller's text is left as it is;
// without a match, value and unit are untouched.
void param_utils_get_value_and_unit(const char *text, double *value, char *unit);
long param_utils_atom_fix_objects(const atom *source, atom *destination);
long param_utils_atom_fix_objects_legacy(const atom *source, atom *destination, long freestrings);
void param_utils_set_rampstate(t_param_rampstate *ramp, double from, double to, double now, double duration);
void param_utils_update_value_from_rampstate(double *value, t_param_rampstate *ramp, double now);
}
