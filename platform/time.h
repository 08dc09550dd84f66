// Clock, calendar-locale and real-time scheduling stand-ins: the absolute
// time base, the user's date locale with its date formatter and first
// weekday, and a thread's time-constraint (deadline) scheduling.
#pragma once

#include <cstdint>
#include <string>

namespace qor::platform {

// --- Absolute time -----------------------------------------------------------
// The unit of the absolute (monotonic) clock: one tick lasts numer / denom
// nanoseconds.
struct time_base {
    uint32_t numer;
    uint32_t denom;
};
time_base absolute_time_base();

// --- The user's date locale ----------------------------------------------------
// The locale that dates and times are shown in, as a locale identifier
// ("de_DE"), taken from the environment the way the C library picks the
// locale of its time category (LC_ALL, then LC_TIME, then LANG), read once:
// the start-up reads it before it removes LANG from the environment. The C
// and POSIX locales, and names that are not of the form language[_territory]
// [.codeset][@modifier], give "en_US_POSIX".
std::string date_locale();

// Formats a wall-clock time of the locale's calendar: `wall_ms` holds the
// date and time fields read as if they were UTC (milliseconds since
// 1970-01-01 00:00:00 of the proleptic Gregorian calendar). With `with_date`
// the medium date style and the short time style, otherwise the short time
// style alone. UTF-8; false when the locale's formatter cannot be had.
bool format_wall_time(int64_t wall_ms, bool with_date, const std::string &locale, std::string &out);

// The first day of the week of the locale's calendar: 1 Sunday ... 7 Saturday.
int first_weekday(const std::string &locale);

// --- Real-time scheduling ------------------------------------------------------
// A thread's time constraint, in absolute-time ticks: within every period the
// thread needs `computation` ticks of processor time, done no later than
// `constraint` ticks after the period begins.
struct time_constraint {
    uint64_t period = 0;
    uint64_t computation = 0;
    uint64_t constraint = 0;
    bool preemptible = true;
};

// Gives the calling thread deadline scheduling with the constraint. Threads
// under a constraint are not preempted by ordinary threads, so `preemptible`
// must be false. False when the system refuses (no permission, values it
// does not accept, not enough processor bandwidth left).
bool set_thread_time_constraint(const time_constraint &tc);

// Reads the calling thread's constraint back from the system. A thread
// without one reports zeros and preemptible. False when it cannot be read.
bool get_thread_time_constraint(time_constraint &tc);

}  // namespace qor::platform
