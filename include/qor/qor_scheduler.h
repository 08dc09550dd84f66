/* Clocks, qelems, schedulers, the timer, deferred and scheduled calls, quit
   tasks and the application's main-thread pumps. Times are milliseconds. */
#ifndef QOR_SCHEDULER_H
#define QOR_SCHEDULER_H

#include <stdint.h>

#include "qor_types.h"

QOR_BEGIN_C

/* --- Clocks ------------------------------------------------------------------ */
QOR_API void *clock_new(void *owner, method fn);
QOR_API void *clock_new_withscheduler(void *owner, method fn, void *scheduler);
QOR_API void clock_set(void *clock, t_atom_long time);
QOR_API void clock_fset(void *clock, double time);
QOR_API void clock_fset2(void *clock, double time, double offset);
QOR_API void clock_delay(void *clock, t_atom_long delay);
QOR_API void clock_fdelay(void *clock, double delay);
QOR_API void clock_fdelay2(void *clock, double delay, double offset);
QOR_API void clock_unset(void *clock);
QOR_API long clock_isset_nolock(void *clock);
QOR_API void clock_setowner(void *clock, object *owner);
QOR_API void clock_set_mainthread(void *clock, long flag);
QOR_API void clock_getftime(double *time);
QOR_API void clock_getftime_nocache(double *time);
QOR_API double clock_returntime(void);
QOR_API void object_getftime(object *x, double *time);

/* --- Qelems: coalescing requests served on the main thread ------------------ */
QOR_API void *qelem_new(void *owner, method fn);
QOR_API void qelem_set(void *q);
QOR_API void qelem_unset(void *q);
QOR_API long qelem_free(void *q);
QOR_API void qelem_front(void *q);
QOR_API void qelem_setowner(void *q, object *owner);
QOR_API void qelem_idleset(void *q);
QOR_API void qelem_idlefront(void *q);
QOR_API void qelem_idleunset(void *q);
QOR_API void qelem_idlefree(void *q);

/* --- System qelems, served at the screen refresh rate ----------------------- */
QOR_API void sysqelem_initclass(void);
QOR_API void *sysqelem_new(void *arg, method fn, t_atom_long value1, t_atom_long value2);
QOR_API void sysqelem_set(void *sq);
QOR_API long sysqelem_unset(void *sq);
QOR_API void sysqelem_dequeue(void);
QOR_API t_atom_long sysqelem_setthrottle(t_atom_long newval, t_atom_long *oldval);
QOR_API void sysqelem_set_triggersysqelemdequeuemethod(void (*fn)(void));

/* --- Schedulers --------------------------------------------------------------- */
QOR_API void scheduler_initclass(void);
QOR_API void *scheduler_new(void *a, void *b, void *c);
QOR_API void *scheduler_get(void);
QOR_API void *scheduler_set(void *scheduler);
QOR_API void *scheduler_fromobject(object *x);
QOR_API void scheduler_gettime(void *scheduler, double *time);
QOR_API void scheduler_settime(void *scheduler, double time);
QOR_API void scheduler_setaudioschedulertime(void *scheduler, double time);
QOR_API long scheduler_getaudiooffset(void *scheduler, double *offset);
QOR_API void scheduler_shift(void *scheduler, double delta);
QOR_API void scheduler_purgeclocks(void *scheduler, object *owner);
QOR_API void scheduler_chaintoglobal(void *scheduler, long flag);
/* The "chaintoglobal" attribute: any non-zero first value chains (numbers
   read from symbols); the getter gives 0 or 1. */
QOR_API t_qor_err scheduler_attrsetchaintoglobal(void *scheduler, object *attr, long ac, atom *av);
QOR_API t_qor_err scheduler_attrgetchaintoglobal(void *scheduler, object *attr, long *ac, atom **av);
QOR_API void scheduler_run(void *scheduler, double until);
QOR_API void scheduler_run_flags(void *scheduler, long flags, double until);
QOR_API void scheduler_is_run_by_pluginterface(void *scheduler);
QOR_API void *scheduler_get_timer_critical(void *scheduler);

/* --- The global scheduler ------------------------------------------------------ */
/* The record through which the outside audio engine drives the scheduler,
   published as the binding of "__takeover". */
typedef struct _sched_takeover {
    void (*takeaction)(void);
    char (*settakeover)(void *on);
    double time;
    double samplerate;
    char *overdrive;
    t_atom_long vectorsize;
} t_sched_takeover;

QOR_API t_atom_long sched_setpollthrottle(t_atom_long newval, t_atom_long *oldval);
QOR_API t_atom_long sched_setqueuethrottle(t_atom_long newval, t_atom_long *oldval);
QOR_API double sched_setslop(double *oldval, double newval);
QOR_API void *sched_disablequeue(void *flag);
QOR_API long isr(void);
QOR_API long sched_isinpoll(void);
QOR_API long sched_isinqueue(void);
QOR_API void sched_poll(long signal);
QOR_API long sched_takepoll(long signal, double now);
QOR_API void sched_dequeue(void);
QOR_API long sched_idledequeue(void);
QOR_API void sched_triggerschedpoll(void);
QOR_API void sched_stop(void);
QOR_API void sched_restart(void);
QOR_API void sched_close(void);
QOR_API char sched_set_takeover(void *on);
QOR_API void sched_preempt(short old_overdrive, short new_overdrive);
QOR_API void sched_set_triggerschedpollmethod(void (*fn)(void));
QOR_API void sched_set_triggerscheddequeuemethod(void (*fn)(void));
QOR_API void sched_set_schedshouldstopmethod(char (*fn)(void));
QOR_API void sched_takedump(void);
QOR_API void sched_printqueue(void);
QOR_API void sched_printthreads(void);
QOR_API void debug_printf(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API t_atom_long getschedtime(void);
QOR_API t_atom_long gettime(void);
QOR_API double gettime_forobject(object *x);
QOR_API t_atom_long getexttime(void);
/* The process-wide event serial number: raised by every queue run. */
QOR_API uint64_t sched_eventserial(void);

/* --- MIDI input through the scheduler ------------------------------------------ */
/* The parser's state for one input port. */
typedef struct _sched_midiport {
    t_atom_long info[2];         /* message kind (status bits 4..6), channel */
    short channel_offset;        /* added to the status byte's channel */
    char in_sysex;               /* a system exclusive message is under way */
    long msg_length;             /* what remains of the buffer at the current message */
    const unsigned char *msg;    /* the current message's first byte */
} t_sched_midiport;

typedef void (*sched_midiin_method)(long kind, void *scheduler, t_atom_long *info, t_sched_midiport *port,
                                    const unsigned char *bytes, long length);
typedef void (*sched_stdin_method)(void *scheduler, t_atom_long *info, t_sched_midiport *port,
                                   const unsigned char *bytes);
typedef void (*sched_mapping_method)(t_atom_long *info, t_sched_midiport *port, const unsigned char *bytes);

QOR_API void sched_set_midiin_sendinput_method(sched_midiin_method fn);
QOR_API void sched_set_stdin_sendinput_method(sched_stdin_method fn);
QOR_API void sched_set_stdin_handlemapping_method(sched_mapping_method fn);
QOR_API void sched_midipacket_scheduler(t_sched_midiport *port, const unsigned char *bytes, long length,
                                        void *scheduler, double time);
QOR_API void sched_midipacket_scheduler_impl(t_sched_midiport *port, const unsigned char *bytes, long length,
                                             void *scheduler, long mapping, double time);

/* --- The timer ------------------------------------------------------------------ */
QOR_API void systimer_start(void);
QOR_API void systimer_stop(void);
QOR_API void systimer_signal(void);
QOR_API double systimer_gettime(void);
QOR_API void systimer_settime(double time);
QOR_API void systimer_takeaction(void);
QOR_API void systimer_notifystartiovector(void);

/* --- Deferred and scheduled calls, quit tasks ---------------------------------- */
typedef void (*defer_fn)(void *x, symbol *s, short argc, atom *argv);

QOR_API void defer_init(void);
QOR_API void *defer(void *x, method fn, symbol *s, short argc, atom *argv);
QOR_API void *defer_medium(void *x, method fn, symbol *s, short argc, atom *argv);
QOR_API void *defer_low(void *x, method fn, symbol *s, short argc, atom *argv);
QOR_API void *defer_front(void *x, method fn, symbol *s, short argc, atom *argv);
QOR_API void *defer_sys_low(void *x, method fn, symbol *s, short argc, atom *argv);
QOR_API void *schedule(void *x, method fn, t_atom_long time, symbol *s, short argc, atom *argv);
QOR_API void *schedulef(void *x, method fn, double time, symbol *s, short argc, atom *argv);
QOR_API void *schedule_delay(void *x, method fn, t_atom_long delay, symbol *s, short argc, atom *argv);
QOR_API void *schedule_fdelay(void *x, method fn, double delay, symbol *s, short argc, atom *argv);
QOR_API void *schedule_defer(void *x, method fn, t_atom_long delay, symbol *s, short argc, atom *argv);
QOR_API void *schedule_fdefer(void *x, method fn, double delay, symbol *s, short argc, atom *argv);

/* Call queues: values handed from any thread, without locking, to a function
   called on the scheduler as function (owner, value), at most 32 a firing. */
QOR_API void *schedule_queue_new(void *owner, method fn);
/* 0 when queued; -1 when the queue is full (the value is dropped). */
QOR_API long schedule_queue(void *queue, void *value);
QOR_API void schedule_queue_free(void *queue);

QOR_API void quittask_install(method fn, void *arg);
QOR_API void quittask_remove(method fn);
QOR_API void quittask_remove2(method fn, void *arg);
QOR_API void quittask_exec(void);

/* --- The application's main-thread pumps ---------------------------------------
   Three pumps serve the scheduler queue, the system queue and the scheduler
   poll on the main thread when their trigger hooks ask for it, each no more
   often than its interval. */
QOR_API void qorapplication_triggerschedpoll(void);
QOR_API void qorapplication_triggerscheddequeue(void);
QOR_API void qorapplication_triggersysqelemdequeue(void);
/* Serves the pumps on the calling (main) thread until the application is
   asked to quit or max_ms have passed (max_ms <= 0: no limit). 1 when it
   ended by the quit, which it then takes back; a quit asked for while no loop
   runs ends the next one at once. */
QOR_API long qorapplication_pumps_run(double max_ms);
/* The intervals of the scheduler pumps and of the system-queue pump, in ms. */
QOR_API void qorapplication_pumps_getintervals(double *event_ms, double *system_ms);

QOR_END_C

#endif
