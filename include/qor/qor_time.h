/* Time and dates: the millisecond and tick counters, wall-clock time in
   milliseconds since 1970 and in seconds since 1904, local date-time records,
   date formatting, the first weekday, and real-time scheduling of a thread.

   Seconds since 1904 count from midnight UTC of 1 January 1904: Unix time in
   seconds plus 2,082,844,800. Local seconds are those shifted by one fixed
   offset, the local zone's offset at the start of January 2012; daylight
   saving time is not taken into account. */
#ifndef QOR_TIME_H
#define QOR_TIME_H

#include "qor_types.h"

QOR_BEGIN_C

/* A local date and time. */
typedef struct _datetime {
    int32_t year;        /* four digits */
    int32_t month;       /* 1-12 */
    int32_t day;         /* 1-31 */
    int32_t hour;        /* 0-23 */
    int32_t minute;
    int32_t second;
    int32_t millisecond;
} t_datetime;

/* Seconds between 1904-01-01 and 1970-01-01. */
#define SYSTIME_SECONDS_1904_TO_1970 2082844800ULL

/* Date flags of sysdateformat_formatdatetime. */
enum {
    SYSDATEFORMAT_RELATIVE = 0x10  /* today and yesterday as "Today" and "Yesterday" */
};

/* Milliseconds since the system started; wraps after about 49.7 days. */
QOR_API uint32_t systime_ms(void);
/* Sixtieths of a second since the system started: systime_ms() * 0.06. */
QOR_API uint32_t systime_ticks(void);
/* Milliseconds since 1970-01-01 00:00:00 UTC. */
QOR_API int64_t systime_datetime_milliseconds(void);
/* Seconds since 1904, and the same as local seconds. */
QOR_API uint64_t systime_seconds(void);
QOR_API uint64_t systime_seconds_local(void);
QOR_API uint64_t systime_seconds_to_localseconds(uint64_t seconds);
QOR_API uint64_t systime_localseconds_to_seconds(uint64_t seconds);

/* The current local date and time. */
QOR_API void systime_datetime(t_datetime *d);
/* The local date and time of a moment in seconds since 1904. */
QOR_API void systime_secondstodate(uint64_t seconds, t_datetime *d);
/* The seconds since 1904 of a local date and time. Fields out of their range
   carry over (month 0 is December of the year before, day 0 the last day of
   the month before). 0 for null. */
QOR_API uint64_t systime_datetoseconds(const t_datetime *d);

/* Reads "year-month-day hour:minute:second" into the record, millisecond 0.
   Fields that the text does not hold are set to 0, and an error is posted. */
QOR_API void sysdateformat_strftimetodatetime(const char *text, t_datetime *d);
/* Writes the date and time in the user's locale into text (UTF-8, at most
   size bytes with the terminating zero, never cut inside a character): the
   medium date and short time; with SYSDATEFORMAT_RELATIVE a time of today or
   yesterday as "Today " or "Yesterday " and the short time. timeflags is not
   used. 0; -2 for a null record or text or a size below 1; -1 when no
   formatter could be had (the text is then empty). */
QOR_API t_qor_err sysdateformat_formatdatetime(const t_datetime *d, long dateflags, long timeflags, char *text,
                                               long size);
/* The first weekday of the user's calendar: 1 Sunday ... 7 Saturday. */
QOR_API long sysdateformat_getfirstweekday(void);

/* Gives the calling thread real-time (time-constraint) scheduling, not
   preemptible: in every period of `period` ns it needs `computation` ns of
   processor time, done within `constraint` ns of the period's start. 0; -1
   when the system refuses, or when a value is too long for the system's
   32-bit tick counts. */
QOR_API t_qor_err mach_set_realtime(uint64_t period, uint64_t computation, uint64_t constraint);
/* Logs the calling thread's time constraint as the system reports it, at the
   info level of the default logger, under the label. */
QOR_API void mach_dump_realtime_constraints(const char *label);

QOR_END_C

#endif
