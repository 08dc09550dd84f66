// The kernel's clocks and calendar. Calendar arithmetic is JUCE's, in the
// local time zone; date texts come from the platform's locale formatter.
#include "kernel/foundation/time.h"

#include <fmt/format.h>
#include <juce_core/juce_core.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/time.h"
#include "qor/qor_core.h"
#include "qor/qor_logging.h"

namespace qor::kernel {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Years beyond this carry moments past what 64-bit milliseconds hold.
constexpr int32_t kYearLimit = 100000000;

platform::time_base base() { return platform::absolute_time_base(); }

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// A moment broken into local fields by the C library, in one go (JUCE's
// field getters truncate toward zero and so misread moments before 1970, and
// its seconds ignore the zone). False when the moment is beyond the
// calendar's reach.
bool local_tm(int64_t ms, std::tm &tm) {
    time_t seconds = static_cast<time_t>(floor_div(ms, 1000));
    return localtime_r(&seconds, &tm) && tm.tm_year <= INT32_MAX - 1900;
}

// The local fields of a moment; all zero when it is beyond the calendar's reach.
t_datetime fields_of(const juce::Time &t) {
    int64_t ms = t.toMilliseconds();
    std::tm tm{};
    if (!local_tm(ms, tm)) return t_datetime{};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int32_t>(ms - floor_div(ms, 1000) * 1000)};
}

// The local fields of a moment read as if they were UTC: the moment moved by
// the zone's offset at that moment.
int64_t wall_ms_of(const juce::Time &t) {
    int64_t ms = t.toMilliseconds();
    std::tm tm{};
    return local_tm(ms, tm) ? ms + static_cast<int64_t>(tm.tm_gmtoff) * 1000 : ms;
}

}  // namespace

double kTicksPerNanoSecond = static_cast<double>(base().denom) / static_cast<double>(base().numer);
double kNanoSecondsPerTick = static_cast<double>(base().numer) / static_cast<double>(base().denom);

juce::Time systime_datetime_to_jucetime(const t_datetime &d) {
    int year = std::clamp(d.year, -kYearLimit, kYearLimit);
    int month = static_cast<int>(std::max<int64_t>(int64_t{d.month} - 1, INT32_MIN));
    return juce::Time(year, month, d.day, d.hour, d.minute, d.second, d.millisecond, true);
}

juce::Time systime_jucetime_floor_days(juce::Time t) {
    t_datetime d = fields_of(t);
    return juce::Time(d.year, d.month - 1, d.day, 0, 0, 0, 0, true);
}

namespace {

// The moment of a count of seconds since 1904; counts too large for
// milliseconds are held at the largest moment that fits.
juce::Time time_of_seconds(uint64_t seconds) {
    constexpr int64_t limit = INT64_MAX / 1000;
    int64_t unix_seconds = static_cast<int64_t>(seconds - SYSTIME_SECONDS_1904_TO_1970);
    return juce::Time(std::clamp(unix_seconds, -limit, limit) * 1000);
}

// Whole seconds since 1904 of milliseconds since 1970, rounded down so that a
// moment before 1970 stays in its own second.
uint64_t seconds_of_ms(int64_t ms) {
    return static_cast<uint64_t>(floor_div(ms, 1000)) + SYSTIME_SECONDS_1904_TO_1970;
}

// The local zone's offset x at the start of January 2012 (local midnight of
// 2012-01-00 minus UTC midnight of the same fields), in seconds: negative
// east of UTC. Read anew on each call, so a change of zone is seen.
int32_t local_offset() {
    int64_t local = juce::Time(2012, 0, 0, 0, 0, 0, 0, true).toMilliseconds();
    int64_t utc = juce::Time(2012, 0, 0, 0, 0, 0, 0, false).toMilliseconds();
    return static_cast<int32_t>((local - utc) / 1000);
}

// Whole days from the local day of the moment to today. Local midnights lie
// 23 or 25 hours apart across a daylight-saving change, hence the rounding.
int64_t days_before_today(const juce::Time &moment) {
    int64_t today = systime_jucetime_floor_days(juce::Time::getCurrentTime()).toMilliseconds();
    int64_t day = systime_jucetime_floor_days(moment).toMilliseconds();
    return std::llround(static_cast<double>(today - day) / static_cast<double>(kMsPerDay));
}

// Copies the text into a buffer of size bytes (size > 0), zero-terminated,
// cut if need be at the start of a UTF-8 character.
void copy_cut(const std::string &s, char *out, long size) {
    int32_t n = static_cast<int32_t>(std::min<size_t>(s.size(), static_cast<size_t>(size - 1)));
    if (static_cast<size_t>(n) < s.size()) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
        U8_SET_CP_START(bytes, 0, n);
    }
    std::memcpy(out, s.data(), static_cast<size_t>(n));
    out[n] = '\0';
}

// Reads an integer as scanf's "%d" does (leading white space, a sign); false
// when there is none or it does not fit in 32 bits.
bool read_int(const char *&p, int32_t &value) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char *start = p;
    bool negative = false;
    if (*start == '+' || *start == '-') negative = *start++ == '-';
    uint32_t magnitude = 0;
    auto [end, ec] = std::from_chars(start, start + std::strlen(start), magnitude);
    if (ec != std::errc() || end == start) return false;
    if (magnitude > (negative ? 0x80000000u : 0x7fffffffu)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    p = end;
    return true;
}

}  // namespace

}  // namespace qor::kernel

using namespace qor;
using namespace qor::kernel;

// --- Counters and wall-clock time ----------------------------------------------

uint32_t systime_ms(void) { return static_cast<uint32_t>(static_cast<uint64_t>(steadyclock_gettime())); }

uint32_t systime_ticks(void) { return static_cast<uint32_t>(systime_ms() * 0.06); }

int64_t systime_datetime_milliseconds(void) { return juce::Time::currentTimeMillis(); }

uint64_t systime_seconds(void) { return seconds_of_ms(systime_datetime_milliseconds()); }

uint64_t systime_seconds_local(void) { return systime_seconds_to_localseconds(systime_seconds()); }

uint64_t systime_seconds_to_localseconds(uint64_t seconds) {
    return seconds - static_cast<uint64_t>(static_cast<int64_t>(local_offset()));
}

uint64_t systime_localseconds_to_seconds(uint64_t seconds) {
    return seconds + static_cast<uint64_t>(static_cast<int64_t>(local_offset()));
}

// --- Date records ----------------------------------------------------------------

void systime_datetime(t_datetime *d) {
    if (d) *d = fields_of(juce::Time::getCurrentTime());
}

void systime_secondstodate(uint64_t seconds, t_datetime *d) {
    if (d) *d = fields_of(time_of_seconds(seconds));
}

uint64_t systime_datetoseconds(const t_datetime *d) {
    return d ? seconds_of_ms(systime_datetime_to_jucetime(*d).toMilliseconds()) : 0;
}

// --- Date texts ------------------------------------------------------------------

void sysdateformat_strftimetodatetime(const char *text, t_datetime *d) {
    if (!d) return;
    *d = t_datetime{};
    if (!text) return;
    int32_t *fields[] = {&d->year, &d->month, &d->day, &d->hour, &d->minute, &d->second};
    const char separators[] = {'-', '-', ' ', ':', ':'};
    const char *p = text;
    size_t read = 0;
    for (; read < std::size(fields); ++read) {
        if (read > 0) {
            char sep = separators[read - 1];
            if (sep == ' ') {
                while (std::isspace(static_cast<unsigned char>(*p))) ++p;
            } else if (*p == sep) {
                ++p;
            } else {
                break;
            }
        }
        if (!read_int(p, *fields[read])) break;
    }
    if (read < std::size(fields))
        object_error(nullptr,
                     "sysdateformat_strftimetodatetime: \"%s\" is not a date of the form "
                     "year-month-day hour:minute:second",
                     text);
}

t_qor_err sysdateformat_formatdatetime(const t_datetime *d, long dateflags, long timeflags, char *text, long size) {
    if (!text || size < 1) return QOR_ERR_INVALID_PTR;
    text[0] = '\0';
    if (!d) return QOR_ERR_INVALID_PTR;
    try {
        juce::Time moment = systime_datetime_to_jucetime(*d);
        const char *prefix = "";
        if (dateflags & SYSDATEFORMAT_RELATIVE) {
            int64_t days = days_before_today(moment);
            if (days == 0)
                prefix = "Today ";
            else if (days == 1)
                prefix = "Yesterday ";
        }
        // The record as the moment it names (a time that the zone skips moves
        // on), handed over as its wall-clock fields.
        int64_t wall = wall_ms_of(moment);
        std::string formatted;
        if (!platform::format_wall_time(wall, *prefix == '\0', platform::date_locale(), formatted))
            return QOR_ERR_GENERIC;
        copy_cut(prefix + formatted, text, size);
        return QOR_ERR_NONE;
    } catch (...) {
        text[0] = '\0';
        return QOR_ERR_GENERIC;
    }
}

long sysdateformat_getfirstweekday(void) { return platform::first_weekday(platform::date_locale()); }

// --- Real-time scheduling ------------------------------------------------------------

t_qor_err mach_set_realtime(uint64_t period, uint64_t computation, uint64_t constraint) {
    // The system counts each value in 32 bits of absolute-time ticks; a value
    // that does not fit is refused rather than wrapped round to a short one.
    auto to_ticks = [](uint64_t ns, uint64_t &ticks) {
        double t = static_cast<double>(ns) * kTicksPerNanoSecond;
        if (!(t < 4294967296.0)) return false;
        ticks = static_cast<uint32_t>(t);
        return true;
    };
    platform::time_constraint tc;
    if (!to_ticks(period, tc.period) || !to_ticks(computation, tc.computation) ||
        !to_ticks(constraint, tc.constraint))
        return QOR_ERR_GENERIC;
    tc.preemptible = false;
    return platform::set_thread_time_constraint(tc) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

void mach_dump_realtime_constraints(const char *label) {
    platform::time_constraint tc;
    if (!platform::get_thread_time_constraint(tc)) {
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "mach_dump_realtime_constraints: error from thread_policy_get");
        return;
    }
    auto ms = [](uint64_t ticks) {
        return static_cast<double>(static_cast<uint64_t>(static_cast<double>(ticks) * kNanoSecondsPerTick)) * 0.000001;
    };
    try {
        std::string text =
            fmt::format("{}: thread policy set to period={:.2f} computation={:.2f} constraint={:.2f} preemptible={}\n",
                        label ? label : "", ms(tc.period), ms(tc.computation), ms(tc.constraint),
                        tc.preemptible ? "true" : "false");
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s", text.c_str());
    } catch (...) {
    }
}
