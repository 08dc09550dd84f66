/* Transports and time values.

   A transport ("itm") is a musical time line: a position in ticks (480 per
   quarter note by default) that advances with a tempo while it runs, a time
   signature for bars and beats, and lists of events that fire when the
   position reaches them. Transports are named, one per name and scheduler;
   the global one is "internal". A transport takes its position, state, tempo,
   time signature and sample rate from a clock source: the internal source
   computes them from the scheduler's time, a named source is filled in from
   outside (a host sequencer, say).

   A time value ("time") is a duration or position owned by an object, given
   in milliseconds, hh:mm:ss, ticks, bars.beats.units, note values, hertz or
   samples, which schedules the owner's callback on the scheduler (units that
   do not depend on tempo) or on the owner's transport. */
#ifndef QOR_ITM_H
#define QOR_ITM_H

#include <stdint.h>

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _itm t_itm;
typedef struct _itmclock t_itmclock;
typedef struct _timeobject t_timeobject;

/* A position or duration as bars, beats and units (ticks). */
typedef struct _bbu {
    t_atom_long bars;
    t_atom_long beats;
    double units;
} t_bbu;

/* A clock source: where a transport takes its position, state, tempo, time
   signature and sample rate. An outside source fills in the functions and
   tells its transports of changes with object_notify ("updatestate",
   "tempo", "seek", "timesigchanged", "notifymult"). */
typedef struct _itm_clocksource {
    object ob;
    void (*getticks)(t_itm *x, t_atom_long *state, double *ticks);
    t_atom_long (*getstate)(t_itm *x);
    symbol *name;
    void *reserved;
    void (*gettempo)(t_itm *x, double *tempo);
    void (*gettimesignature)(t_itm *x, t_atom_long *numerator, t_atom_long *denominator);
    void (*getsamplerate)(t_itm *x, double *rate);
} t_itm_clocksource;

/* The transport's state for a plug-in host, 128 bytes, refreshed by calling
   its sync function with the record. */
typedef struct _itm_syncinfo {
    int64_t zero;
    char reserved[16];
    double quarters;          /* position in quarter notes */
    int64_t numerator;
    int64_t denominator;
    float beatfraction;       /* 4 / denominator */
    int32_t pad;
    int64_t beat;             /* beat within the bar, from 1 */
    int64_t bar;              /* from 1 */
    double beatquarters;      /* position within the beat in quarter notes */
    double samplesperquarter; /* 60 * sample rate / tempo */
    int64_t running;
    int64_t validflags;       /* 0x1e after a refresh */
    double (*syncproc)(struct _itm_syncinfo *record);
    t_itm *transport;
    double tempo;
} t_itm_syncinfo;

/* The data of the clock-source notifications a transport answers (sent with
   object_notify by the source to the transports attached to it):
   "updatestate": the data itself, non-null while running;
   "tempo": a pointer to the tempo (double);
   "seek": a pointer to two doubles, from and to;
   "timesigchanged": a pointer to a t_itm_timesignature_change;
   "notifymult": a pointer to a t_itm_notifymult. */
typedef struct _itm_timesignature_change {
    t_atom_long numerator;
    t_atom_long denominator;
    double ticks;     /* bar number `bar` starts here; both -1: the numbering continues */
    t_atom_long bar;
} t_itm_timesignature_change;

enum {
    ITM_NOTIFY_TEMPO = 0x1,
    ITM_NOTIFY_STATE = 0x2,
    ITM_NOTIFY_SEEK = 0x4, /* alone (without ITM_NOTIFY_TIMESIG) the last change applied */
    ITM_NOTIFY_TIMESIG = 0x8
};

typedef struct _itm_notifymult {
    t_atom_long flags; /* ITM_NOTIFY_... */
    double tempo;
    double from;
    double to;
    t_atom_long state;
    t_itm_timesignature_change timesignature;
} t_itm_notifymult;

/* Flags of a time value, given to time_new and class_time_addattr. */
enum {
    TIME_FLAGS_POSITION = 0x1,        /* bars and beats count from 1 */
    TIME_FLAGS_TICKSONLY = 0x2,       /* tempo-relative units only; default "0 ticks" */
    TIME_FLAGS_FIXEDONLY = 0x4,       /* fixed units only */
    TIME_FLAGS_LOOKAHEAD = 0x8,       /* add a "lookahead" attribute */
    TIME_FLAGS_USECLOCK = 0x10,       /* make a clock and a transport event */
    TIME_FLAGS_TIMETICK = 0x20,       /* they call time_tick with the value, not the callback */
    TIME_FLAGS_FIXEDUNIT = 0x40,      /* the current unit is fixed (kept by parsing) */
    TIME_FLAGS_PERMANENT = 0x80,      /* schedule whenever set; a position on the time line */
    TIME_FLAGS_TRANSPORT = 0x100,     /* add a "transport" attribute */
    TIME_FLAGS_EVENTLIST = 0x200,     /* add an "eventlist" attribute */
    TIME_FLAGS_CHECKSCHEDULE = 0x400, /* ask the owner "canschedule" before scheduling on set */
    TIME_FLAGS_NOUNITS = 0x1000,      /* format without the unit symbol */
    TIME_FLAGS_BBUSOURCE = 0x2000,    /* the value was given as bars.beats.units (kept by parsing) */
    TIME_FLAGS_POSITIVE = 0x4000,     /* clamp negatives to 0, honour the positive minimum */
    TIME_FLAGS_SAMPLEDEFAULT = 0x10000 /* a lone number means samples */
};

/* --- Transports: finding and lifetime ------------------------------------------ */
QOR_API void itm_initclass(void);
/* A null scheduler means the global one; a null source name the default. */
QOR_API t_itm *itm_new(symbol *name, void *scheduler, symbol *clocksource);
QOR_API t_itm *itm_getglobal(void);
QOR_API t_itm *itm_getnamed(symbol *name, void *scheduler, symbol *clocksource, long create);
/* The transport of that name for an object: its private scheduler's when run
   by a plug-in interface, else the global scheduler's. */
QOR_API t_itm *itm_getfromarg(object *o, symbol *name);
QOR_API void itm_reference(t_itm *x);
/* The last dereference frees the transport. */
QOR_API void itm_dereference(t_itm *x);

/* --- Reading ------------------------------------------------------------------- */
/* The position in ticks: inside an event of this transport the event's time,
   otherwise the clock source's position. */
QOR_API double itm_getticks(t_itm *x);
QOR_API t_atom_long itm_getstate(t_itm *x);
QOR_API double itm_gettempo(t_itm *x);
QOR_API double itm_getsr(t_itm *x);
QOR_API void itm_gettimesignature(t_itm *x, t_atom_long *numerator, t_atom_long *denominator);
QOR_API double itm_gettime(t_itm *x);
QOR_API symbol *itm_getname(t_itm *x);
/* Allocated arrays of names (sysmem_freeptr). */
QOR_API void itm_geteventlistnames(t_itm *x, long *count, symbol ***names);
QOR_API void itm_getclocksources(long *count, symbol ***names);
/* The scheduler time (ms) at which the position reaches ticks. */
QOR_API double itm_getfuturems(t_itm *x, double ticks);
/* Ticks from the position to the next beat (or multiple of unit); 0 on one. */
QOR_API double itm_nextbeat(t_itm *x);
QOR_API double itm_nextunit(t_itm *x, double unit);
QOR_API void itm_setresolution(double ticks_per_quarter);
QOR_API double itm_getresolution(void);

/* --- Conversions -----------------------------------------------------------------
   With position set, bars and beats count from 1 (and the bar offset is
   added); without, from 0. */
QOR_API void itm_tickstobarbeatunits(t_itm *x, t_atom_long *bars, t_atom_long *beats, double *units, char position,
                                     double ticks);
QOR_API void itm_converttickstobbus(t_itm *x, t_bbu *out, char position, double ticks);
QOR_API void itm_barbeatunitstoticks(t_itm *x, t_atom_long bars, t_atom_long beats, double *ticks, char position,
                                     double units);
QOR_API void itm_tickstobarbeatunits_timesig(t_atom_long numerator, t_atom_long denominator, t_atom_long *bars,
                                             t_atom_long *beats, double *units, char position, double ticks);
QOR_API void itm_barbeatunitstoticks_timesig(t_atom_long numerator, t_atom_long denominator, t_atom_long bars,
                                             t_atom_long beats, double *ticks, char position, double units);
QOR_API double itm_tickstoms(t_itm *x, double ticks);
QOR_API double itm_mstoticks(t_itm *x, double ms);
QOR_API double itm_mstosamps(t_itm *x, double ms);
QOR_API double itm_sampstoms(t_itm *x, double samples);
/* True for units that do not depend on tempo: "ms", "hz", "hh:mm:ss", "samples". */
QOR_API long itm_isunitfixed(symbol *unit);

/* --- Controlling ------------------------------------------------------------------ */
/* Only a transport on the internal clock source pauses and resumes. */
QOR_API void itm_pause(t_itm *x);
QOR_API void itm_resume(t_itm *x);
QOR_API void itm_seek(t_itm *x, long keepoffset, double from, double to);
QOR_API void itm_sync(t_itm *x);
QOR_API void itm_settimesignature(t_itm *x, t_atom_long numerator, t_atom_long denominator);
/* With bar and ticks -1 the bar numbering continues from the current bar;
   otherwise bar number `bar` starts at tick `ticks`. */
QOR_API void itm_settimesignature_base(t_itm *x, t_atom_long numerator, t_atom_long denominator, t_atom_long bar,
                                       double ticks);
/* The "tempo" attribute's setter. */
QOR_API t_qor_err itm_attr_settempo(t_itm *x, void *attr, long ac, atom *av);
QOR_API void itm_clocksource_assign(t_itm *x, symbol *name);
QOR_API t_itm_clocksource *itm_clocksource_getnamed(symbol *name, long create);
QOR_API void itm_poke(t_itm *x, double ticks);
QOR_API void itm_repoke(t_itm *x);
QOR_API void itm_switcheventlist(t_itm *x, symbol *name);
QOR_API void itm_deleteeventlist(t_itm *x, symbol *name);
QOR_API void itm_eventlistseek(t_itm *x);
QOR_API void itm_dump(t_itm *x);
/* Refreshes a sync record; answers the samples per quarter note. */
QOR_API double itm_syncproc(t_itm_syncinfo *record);

/* --- Transport events ---------------------------------------------------------------
   An event calls fn (owner, 0, value) when the position reaches its time. */
QOR_API t_itmclock *itmclock_new(object *owner, void *value, method fn, void *extra, long permanent);
QOR_API void itmclock_set(t_itmclock *x, t_itm *transport, symbol *eventlist, double ticks);
/* The event's time is the position plus delay; with a quantum, a seek moves
   the event to the next multiple of it. */
QOR_API void itmclock_delay(t_itmclock *x, t_itm *transport, symbol *eventlist, double quantum, double delay);
QOR_API void itmclock_unset(t_itmclock *x);
QOR_API void itmclock_free(t_itmclock *x);

/* --- Time values: declaring and making ---------------------------------------------- */
QOR_API void class_time_addattr(qorclass *c, const char *name, const char *label, long flags);
QOR_API t_timeobject *time_new(object *owner, symbol *name, method callback, long flags);
QOR_API t_timeobject *time_new_custom(object *owner, symbol *name, method callback, long flags, object *cbowner);
QOR_API t_timeobject *time_getnamed(object *owner, symbol *name);
QOR_API t_itm *time_getitm(t_timeobject *x);
QOR_API object *time_getowner(t_timeobject *x);
/* The "time" class's free function: takes the value out of its owner's table
   (values kept there are freed with the owner). */
QOR_API void time_free(t_timeobject *x);
/* The "notify" method: the transport's tempo changes update the listened
   attribute, "timesigchanged" recomputes, "schedresumed" clears pending. */
QOR_API t_qor_err time_notify(t_timeobject *x, symbol *s, symbol *msg, void *sender, void *data);

/* --- Time values: reading and writing ----------------------------------------------- */
QOR_API void time_setvalue(t_timeobject *x, symbol *s, long ac, atom *av);
QOR_API t_qor_err time_attr_setvalue(object *owner, void *attr, long ac, atom *av);
QOR_API t_qor_err time_attr_getvalue(object *owner, void *attr, long *ac, atom **av);
QOR_API double time_getms(t_timeobject *x);
QOR_API double time_getticks(t_timeobject *x);
QOR_API void time_setticks(t_timeobject *x, double ticks);
QOR_API long time_isfixedunit(t_timeobject *x);
QOR_API void time_listen(t_timeobject *x, symbol *attribute);
QOR_API void time_enable_attributes(t_timeobject *x);
QOR_API t_qor_err time_attr_setpositiveminimum(t_timeobject *x, void *attr, long ac, atom *av);
QOR_API t_qor_err time_attr_getpositiveminimum(t_timeobject *x, void *attr, long *ac, atom **av);
/* Accessors of the companion attributes that class_time_addattr adds; each
   finds its time value by the attribute's "timeobj". The lookahead is kept
   negated. The transport's setter moves all the owner's time values to the
   named transport and sends the owner "reschedule" with each. */
QOR_API t_qor_err time_attr_getlookahead(object *owner, void *attr, long *ac, atom **av);
QOR_API t_qor_err time_attr_setlookahead(object *owner, void *attr, long ac, atom *av);
QOR_API t_qor_err time_attr_getdefer(object *owner, void *attr, long *ac, atom **av);
QOR_API t_qor_err time_attr_setdefer(object *owner, void *attr, long ac, atom *av);
QOR_API t_qor_err time_attr_geteventlist(object *owner, void *attr, long *ac, atom **av);
QOR_API t_qor_err time_attr_seteventlist(object *owner, void *attr, long ac, atom *av);
QOR_API t_qor_err time_attr_gettransport(object *owner, void *attr, long *ac, atom **av);
QOR_API t_qor_err time_attr_settransport(object *owner, void *attr, long ac, atom *av);

/* --- Time values: scheduling ------------------------------------------------------------ */
QOR_API void time_schedule(t_timeobject *x, t_timeobject *quantize);
QOR_API void time_now(t_timeobject *x, t_timeobject *quantize);
QOR_API void time_stop(t_timeobject *x);
QOR_API void time_schedule_limit(t_timeobject *x, t_timeobject *quantize);
QOR_API void time_tick(t_timeobject *x);
QOR_API double time_calcquantize(t_timeobject *x, t_itm *transport, t_timeobject *quantize);
QOR_API void time_setclock(t_timeobject *x, symbol *clockname);
QOR_API void time_updatetimesignature(t_timeobject *x);
QOR_API long time_comparecounter(t_timeobject *x, t_itm *transport);
QOR_API void time_getphase(t_timeobject *x, double *phase, double *slope, double *ticks);

/* --- The text of times ------------------------------------------------------------------- */
/* Parses atoms into ticks, ms and a unit: 0, or -1 for no atoms or an
   unreadable form (the outputs are then unchanged). */
QOR_API long itm_parse(t_itm *x, long ac, atom *av, long flags, double *ticks, double *ms, symbol **unit, t_bbu *bbu,
                       char *wasbbu);
/* Formats a time as its numbers followed by the unit (without it with
   TIME_FLAGS_NOUNITS). When *av is null it is allocated (sysmem_freeptr);
   otherwise it holds at least *ac atoms. */
QOR_API t_qor_err itm_format(t_itm *x, long flags, symbol *unit, double ms, double ticks, long *ac, atom **av);
QOR_API t_qor_err itm_object_setparse(t_itm *x, t_timeobject *t, long ac, atom *av);
QOR_API t_qor_err itm_object_format(t_itm *x, t_timeobject *t, long *ac, atom **av);
/* Compares (ms, ticks, unit) a with b: 1, 0 or -1. */
QOR_API long itm_compare_times(t_itm *x, double ams, double aticks, symbol *aunit, double bms, double bticks,
                               symbol *bunit);

QOR_END_C

#endif
