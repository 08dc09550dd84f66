// The absolute time base, the user's date locale (ICU formats and calendars)
// and deadline scheduling of threads.
#include "platform/time.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>

namespace qor::platform {

// --- Absolute time -----------------------------------------------------------

// The absolute clock is CLOCK_MONOTONIC, which counts nanoseconds.
time_base absolute_time_base() { return {1, 1}; }

// --- The user's date locale ----------------------------------------------------

namespace {

constexpr const char *kPosixLocale = "en_US_POSIX";

bool is_locale_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// language[_territory][.codeset][@modifier] -> language[_territory]
std::string locale_id_of(const char *posix_name) {
    std::string name(posix_name);
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return kPosixLocale;
    for (char c : name)
        if (!is_locale_char(c)) return kPosixLocale;
    return name;
}

// The formatters of one locale, kept per thread: ICU formatters are not meant
// to be shared between threads, and making one costs far more than using it.
struct formatter_cache {
    std::string locale;
    std::unique_ptr<icu::DateFormat> date_time;  // medium date, short time
    std::unique_ptr<icu::DateFormat> time_only;  // short time
};
thread_local formatter_cache t_formatters;

// Fields are given as UTC wall-clock time, so the formatter works in UTC; a
// Gregorian calendar is made proleptic so that early dates read as the
// C library's calendar gives them.
void prepare(icu::DateFormat &f) {
    std::unique_ptr<icu::Calendar> cal(f.getCalendar()->clone());
    if (!cal) return;
    if (auto *greg = dynamic_cast<icu::GregorianCalendar *>(cal.get())) {
        UErrorCode status = U_ZERO_ERROR;
        greg->setGregorianChange(U_DATE_MIN, status);
    }
    cal->setLenient(true);
    f.adoptCalendar(cal.release());
    f.setTimeZone(*icu::TimeZone::getGMT());
}

icu::DateFormat *formatter_for(const std::string &locale, bool with_date) {
    formatter_cache &c = t_formatters;
    if (c.locale != locale || !c.date_time || !c.time_only) {
        icu::Locale loc(locale.c_str());
        c.date_time.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                                  icu::DateFormat::kShort, loc));
        c.time_only.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc));
        if (c.date_time) prepare(*c.date_time);
        if (c.time_only) prepare(*c.time_only);
        c.locale = locale;
    }
    return with_date ? c.date_time.get() : c.time_only.get();
}

}  // namespace

std::string date_locale() {
    static const std::string locale = [] {
        for (const char *var : {"LC_ALL", "LC_TIME", "LANG"}) {
            const char *value = std::getenv(var);
            if (value && *value) return locale_id_of(value);
        }
        return std::string(kPosixLocale);
    }();
    return locale;
}

bool format_wall_time(int64_t wall_ms, bool with_date, const std::string &locale, std::string &out) {
    out.clear();
    icu::DateFormat *f = formatter_for(locale, with_date);
    if (!f) return false;
    icu::UnicodeString text;
    f->format(static_cast<UDate>(wall_ms), text);
    text.toUTF8String(out);
    return true;
}

int first_weekday(const std::string &locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status) || !cal) return 1;
    int day = cal->getFirstDayOfWeek(status);
    return U_SUCCESS(status) && day >= 1 && day <= 7 ? day : 1;
}

// --- Real-time scheduling ------------------------------------------------------

namespace {

// The kernel's scheduling attributes (sched_setattr(2)).
struct sched_attributes {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;   // ns
    uint64_t sched_deadline;  // ns
    uint64_t sched_period;    // ns
};

constexpr uint32_t kSchedDeadline = 6;
constexpr uint64_t kSchedResetOnFork = 0x01;  // children start with ordinary scheduling

}  // namespace

bool set_thread_time_constraint(const time_constraint &tc) {
    if (tc.preemptible) return false;
    sched_attributes attr{};
    attr.size = sizeof attr;
    attr.sched_policy = kSchedDeadline;
    attr.sched_flags = kSchedResetOnFork;
    // Ticks are nanoseconds here (see absolute_time_base).
    attr.sched_runtime = tc.computation;
    attr.sched_deadline = tc.constraint;
    attr.sched_period = tc.period;
    return syscall(SYS_sched_setattr, 0, &attr, 0u) == 0;
}

bool get_thread_time_constraint(time_constraint &tc) {
    sched_attributes attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, static_cast<unsigned>(sizeof attr), 0u) != 0) return false;
    tc = time_constraint{};
    if (attr.sched_policy == kSchedDeadline) {
        tc.period = attr.sched_period;
        tc.computation = attr.sched_runtime;
        tc.constraint = attr.sched_deadline;
        tc.preemptible = false;
    }
    return true;
}

}  // namespace qor::platform
