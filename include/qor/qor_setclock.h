/* Named clock sources ("setclock" boxes). Objects that take a clock name
   schedule their clocks against a setclock instead of the scheduler and read
   its time; the setclock fires them as its own time, driven by the patcher,
   passes theirs. A null setclock stands for the scheduler itself. */
#ifndef QOR_SETCLOCK_H
#define QOR_SETCLOCK_H

#include "qor_types.h"

QOR_BEGIN_C

/* Sets up the "setclock" box class (once; the kernel calls it when it makes
   its object maker). */
QOR_API void c_setclock(void);

/* Sets the clock to fire when the setclock's time reaches its time + delay,
   taking it out of whatever list it waited in; with a null setclock (or
   anything that is not a setclock), clock_fdelay. An alias setclock stands for
   the setclock whose name it shares. A clock waiting for a setclock counts as
   set: clock_unset, clock_isset_nolock and the clock setters work on it. */
QOR_API void setclock_delay(object *x, void *clock, t_atom_long delay);
QOR_API void setclock_fdelay(object *x, void *clock, double delay);
/* clock_unset, whatever the setclock. */
QOR_API void setclock_unset(object *x, void *clock);
/* The setclock's time: its own in the pass, add and mul modes, 0 in ext and
   smpte, the scheduler's otherwise (interp, a setclock made with an unknown
   mode word, and a null setclock). */
QOR_API t_atom_long setclock_gettime(object *x);
QOR_API void setclock_getftime(object *x, double *time);
QOR_API double setclock_fgettime(object *x);
/* Posts the setclock's name, time and waiting clocks ("system clock" for null). */
QOR_API void setclock_print(object *x);

QOR_END_C

#endif
