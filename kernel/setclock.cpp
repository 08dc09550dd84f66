// Named clock sources. (Placeholder: only the scheduler side is answered.)
#include "qor/qor_scheduler.h"
#include "qor/qor_setclock.h"

extern "C" {

// Whole delays are widened to double, so both delay forms go through clock_fdelay.
void setclock_delay(object *, void *clock, t_atom_long delay) { clock_fdelay(clock, static_cast<double>(delay)); }
void setclock_fdelay(object *, void *clock, double delay) { clock_fdelay(clock, delay); }
void setclock_unset(object *, void *clock) { clock_unset(clock); }
// The cast drops the fraction: 12.9 reads as 12, while setclock_fgettime returns 12.9.
t_atom_long setclock_gettime(object *) { return static_cast<t_atom_long>(clock_returntime()); }
void setclock_getftime(object *, double *time) {
    // With a null pointer nothing is written.
    if (time) *time = clock_returntime();
}
double setclock_fgettime(object *) { return clock_returntime(); }

}  // extern "C"
