// Transports. (Placeholder: one global transport that stands still at 120
// beats per minute in 4/4, enough to read times against.)
#include <cmath>

#include "kernel/transport.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_symbols.h"

// Keeps one process-wide transport record and answers all transport queries from it, so lookups by
// name or by argument return the same g_global. That record is static, which is why taking and
// dropping references does nothing. itm_initclass fills in its name, which is null until then.
// Bar/beat conversions read the time signature from the record and pass it to the _timesig
// variants, which do the arithmetic with beat_ticks and the shared g_resolution.
struct _itm {
    symbol *name;
    double tempo;
    t_atom_long numerator;
    t_atom_long denominator;
};

namespace {

double g_resolution = 480.0;
_itm g_global{nullptr, 120.0, 4, 4};

// Ticks in one beat: at 480 ticks per quarter a 4/4 beat is 480 and a 6/8 beat 240. A zero
// denominator counts as 1.
double beat_ticks(t_atom_long denominator) { return 4.0 / static_cast<double>(denominator ? denominator : 1) * g_resolution; }

}  // namespace

extern "C" {

void itm_initclass(void) {
    g_global.name = gensym("internal");
    qor::kernel::itm_notevalues_init();
    qor::kernel::time_initclass();
}
t_itm *itm_getglobal(void) { return &g_global; }
t_itm *itm_getnamed(symbol *, void *, symbol *, long) { return &g_global; }
t_itm *itm_getfromarg(object *, symbol *) { return &g_global; }
void itm_reference(t_itm *) {}
void itm_dereference(t_itm *) {}
double itm_getticks(t_itm *) { return 0.0; }
t_atom_long itm_getstate(t_itm *) { return 0; }
// A null transport or a tempo of zero or less reads as 120, so the time conversions below never
// divide by zero.
double itm_gettempo(t_itm *x) { return x && x->tempo > 0 ? x->tempo : 120.0; }
double itm_getsr(t_itm *) { return 44100.0; }
void itm_gettimesignature(t_itm *x, t_atom_long *numerator, t_atom_long *denominator) {
    if (numerator) *numerator = x ? x->numerator : 4;
    if (denominator) *denominator = x ? x->denominator : 4;
}
double itm_gettime(t_itm *) { return clock_returntime(); }
symbol *itm_getname(t_itm *x) { return x ? x->name : nullptr; }
void itm_setresolution(double ticks_per_quarter) { g_resolution = ticks_per_quarter; }
double itm_getresolution(void) { return g_resolution; }

void itm_tickstobarbeatunits(t_itm *x, t_atom_long *bars, t_atom_long *beats, double *units, char position,
                             double ticks) {
    t_atom_long n = x ? x->numerator : 4, d = x ? x->denominator : 4;
    itm_tickstobarbeatunits_timesig(n, d, bars, beats, units, position, ticks);
}
void itm_barbeatunitstoticks(t_itm *x, t_atom_long bars, t_atom_long beats, double *ticks, char position,
                             double units) {
    t_atom_long n = x ? x->numerator : 4, d = x ? x->denominator : 4;
    itm_barbeatunitstoticks_timesig(n, d, bars, beats, ticks, position, units);
}
// Splits ticks into whole beats, then whole bars. With position set, bars and beats count from 1:
// in 4/4 at 480, 2500 ticks give 2 2 100, and 1 1 100 without it. Null outputs are skipped.
void itm_tickstobarbeatunits_timesig(t_atom_long numerator, t_atom_long denominator, t_atom_long *bars,
                                     t_atom_long *beats, double *units, char position, double ticks) {
    double beat = beat_ticks(denominator);
    double b = std::floor(ticks / beat);
    double rest = ticks - b * beat;
    double bar = std::floor((b + 1e-9) / static_cast<double>(numerator));
    double inbar = b - bar * static_cast<double>(numerator);
    t_atom_long p = position ? 1 : 0;
    if (bars) *bars = static_cast<t_atom_long>(bar) + p;
    if (beats) *beats = static_cast<t_atom_long>(inbar) + p;
    if (units) *units = rest;
}
// The inverse of the split above: position 2 2 100 in 4/4 gives (1 * 4 + 1) * 480 + 100 = 2500.
void itm_barbeatunitstoticks_timesig(t_atom_long numerator, t_atom_long denominator, t_atom_long bars,
                                     t_atom_long beats, double *ticks, char position, double units) {
    t_atom_long p = position ? 1 : 0;
    if (ticks)
        *ticks = static_cast<double>((bars - p) * numerator + beats - p) * beat_ticks(denominator) + units;
}
double itm_tickstoms(t_itm *x, double ticks) { return ticks / 480.0 * 60000.0 / itm_gettempo(x); }
double itm_mstoticks(t_itm *x, double ms) { return ms * itm_gettempo(x) / 60000.0 * 480.0; }
double itm_mstosamps(t_itm *x, double ms) { return ms * itm_getsr(x) * 0.001; }
double itm_sampstoms(t_itm *x, double samples) { return samples / (itm_getsr(x) * 0.001); }

}  // extern "C"
