// Clocks, date records and date texts. What depends on the time zone or the
// locale runs in a child of this program started with TZ and the locale
// variables set (the suites ZoneChild, LocaleChild and DstChild, which skip
// themselves unless started that way).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "test_support.h"

namespace {

constexpr uint64_t k1970 = SYSTIME_SECONDS_1904_TO_1970;
constexpr const char *kZoneMarker = "QOR_TIME_TEST_ZONE";
constexpr const char *kLocaleMarker = "QOR_TIME_TEST_LOCALE";

t_datetime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) { return {y, mo, d, h, mi, s, ms}; }

std::string text_of(const t_datetime &d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second, d.millisecond);
    return buf;
}

t_datetime date_of(uint64_t seconds) {
    t_datetime d{};
    systime_secondstodate(seconds, &d);
    return d;
}

// Runs the tests of one suite of this program in a child with extra environment.
void expect_child_passes(const std::string &suite, const std::vector<std::string> &env) {
    auto r = qor::test::run_program("/proc/self/exe", {"--gtest_filter=" + suite + ".*"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out;
}

// --- Counters and wall-clock time -------------------------------------------------

// The counter and the ticks read within one millisecond of the counter.
struct counter_sample {
    uint32_t ms;
    uint32_t ticks;
};
counter_sample sample() {
    for (;;) {
        uint32_t before = systime_ms();
        uint32_t ticks = systime_ticks();
        if (systime_ms() == before) return {before, ticks};
    }
}

TEST(Counters, MillisecondsFollowTheSteadyClock) {
    double steady = steadyclock_gettime();
    uint32_t ms = systime_ms();
    double steady_after = steadyclock_gettime();
    EXPECT_GE(ms, static_cast<uint32_t>(static_cast<uint64_t>(steady)));
    EXPECT_LE(ms, static_cast<uint32_t>(static_cast<uint64_t>(steady_after)));
}

TEST(Counters, TicksAreSixtiethsOfTheCounter) {
    counter_sample first = sample();
    EXPECT_EQ(first.ticks, static_cast<uint32_t>(first.ms * 0.06));
    // One second of counter time later the ticks have grown by exactly 60.
    std::this_thread::sleep_for(std::chrono::milliseconds(980));
    bool seen = false;
    for (;;) {
        counter_sample s = sample();
        uint32_t elapsed = s.ms - first.ms;
        if (elapsed == 1000) {
            EXPECT_EQ(s.ticks - first.ticks, 60u);
            seen = true;
        }
        if (elapsed >= 1000) {
            if (!seen) {
                EXPECT_NEAR(static_cast<double>(s.ticks - first.ticks), elapsed * 0.06, 1.0);
            }
            break;
        }
    }
}

TEST(WallClock, MillisecondsAndSecondsSince1904) {
    using namespace std::chrono;
    int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    int64_t ms = systime_datetime_milliseconds();
    uint64_t seconds = systime_seconds();
    int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
    EXPECT_GE(seconds, static_cast<uint64_t>(before / 1000) + k1970);
    EXPECT_LE(seconds, static_cast<uint64_t>(after / 1000) + k1970);
}

TEST(WallClock, CurrentDateMatchesCurrentSeconds) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint64_t seconds = systime_seconds();
        t_datetime now{};
        systime_datetime(&now);
        if (systime_seconds() != seconds) continue;  // a second boundary passed; read again
        t_datetime expected = date_of(seconds);
        now.millisecond = 0;
        EXPECT_EQ(text_of(now), text_of(expected));
        EXPECT_GE(now.month, 1);
        EXPECT_LE(now.month, 12);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

TEST(LocalSeconds, ShiftsAreInversesAndMatchTheCurrentLocalSeconds) {
    for (uint64_t s : {uint64_t{0}, k1970, uint64_t{3'800'000'000}}) {
        EXPECT_EQ(systime_localseconds_to_seconds(systime_seconds_to_localseconds(s)), s);
        EXPECT_EQ(systime_seconds_to_localseconds(systime_localseconds_to_seconds(s)), s);
    }
    uint64_t shift = systime_seconds_to_localseconds(k1970) - k1970;
    uint64_t before = systime_seconds();
    uint64_t local = systime_seconds_local();
    uint64_t after = systime_seconds();
    EXPECT_GE(local - shift, before);
    EXPECT_LE(local - shift, after);
}

// --- Date records, in whatever zone the tests run in -------------------------------

TEST(DateRecords, CalendarFieldsCarryOver) {
    // Noon, well away from any daylight-saving change.
    struct Case {
        t_datetime given;
        t_datetime same_as;
    } cases[] = {
        {dt(2024, 2, 29, 12), dt(2024, 2, 29, 12)},   // leap year
        {dt(2023, 2, 29, 12), dt(2023, 3, 1, 12)},    // not a leap year
        {dt(1900, 2, 29, 12), dt(1900, 3, 1, 12)},    // centuries are not
        {dt(2100, 2, 29, 12), dt(2100, 3, 1, 12)},
        {dt(2000, 2, 29, 12), dt(2000, 2, 29, 12)},   // but every 400th year is
        {dt(2024, 0, 10, 12), dt(2023, 12, 10, 12)},  // month 0
        {dt(2024, 13, 10, 12), dt(2025, 1, 10, 12)},
        {dt(2024, 3, 0, 12), dt(2024, 2, 29, 12)},    // day 0
        {dt(2024, 1, 10, 36), dt(2024, 1, 11, 12)},   // hours past the day
        {dt(2024, 1, 10, 12, 0, 0, 1999), dt(2024, 1, 10, 12, 0, 1, 999)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(text_of(c.given));
        uint64_t s = systime_datetoseconds(&c.given);
        EXPECT_EQ(s, systime_datetoseconds(&c.same_as));
        t_datetime back = date_of(s);
        t_datetime expected = c.same_as;
        expected.millisecond = 0;  // whole seconds only
        EXPECT_EQ(text_of(back), text_of(expected));
    }
    t_datetime feb28 = dt(2024, 2, 28, 12), mar1 = dt(2024, 3, 1, 12);
    EXPECT_EQ(systime_datetoseconds(&mar1) - systime_datetoseconds(&feb28), 2u * 86400);
}

TEST(DateRecords, SecondsRoundTrip) {
    // Local noon in mid-January and mid-July, which no zone's daylight-saving
    // change comes near, from 1904 to past 2038.
    for (int year : {1904, 1935, 1969, 1970, 1999, 2000, 2024, 2038, 2100}) {
        for (int month : {1, 7}) {
            t_datetime noon = dt(year, month, 15, 12);
            uint64_t s = systime_datetoseconds(&noon);
            SCOPED_TRACE(text_of(noon));
            EXPECT_EQ(systime_datetoseconds(&noon), s);
            t_datetime back = date_of(s);
            EXPECT_EQ(text_of(back), text_of(noon));
            EXPECT_EQ(systime_datetoseconds(&back), s);
        }
    }
}

TEST(DateRecords, MomentsBefore1970StayInTheirSecond) {
    // 1969-12-31 23:59:59.500 local is one second before 1970-01-01 00:00:00 local,
    // not the same second.
    t_datetime just_before = dt(1969, 12, 31, 23, 59, 59, 500), midnight = dt(1970, 1, 1);
    EXPECT_EQ(systime_datetoseconds(&midnight) - systime_datetoseconds(&just_before), 1u);
}

TEST(DateRecords, NullAndAbsurdRecordsDoNotCrash) {
    EXPECT_EQ(systime_datetoseconds(nullptr), 0u);
    systime_secondstodate(k1970, nullptr);
    systime_datetime(nullptr);
    const t_datetime absurd[] = {
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    char text[128];
    for (const auto &d : absurd) {
        uint64_t s = systime_datetoseconds(&d);
        date_of(s);
        EXPECT_EQ(sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, 0, text, sizeof text), 0);
    }
    for (uint64_t s : {uint64_t{0}, UINT64_MAX, uint64_t{1} << 63, (uint64_t{1} << 63) - 1}) date_of(s);
}

// --- Date records in a given time zone ----------------------------------------------

struct zone_case {
    const char *zone;
    t_datetime epoch;   // the local date of 1970-01-01 00:00:00 UTC
    int64_t offset;     // the fixed offset x: local seconds = seconds - x
    t_datetime summer;  // the local date of 2024-07-04 12:00:00 UTC
};
const zone_case kZones[] = {
    {"UTC", dt(1970, 1, 1), 0, dt(2024, 7, 4, 12)},
    {"America/New_York", dt(1969, 12, 31, 19), 18000, dt(2024, 7, 4, 8)},
    {"Asia/Kolkata", dt(1970, 1, 1, 5, 30), -19800, dt(2024, 7, 4, 17, 30)},
    // In January Sydney keeps daylight-saving time: the fixed offset is that
    // of summer time there, while July's dates are in standard time.
    {"Australia/Sydney", dt(1970, 1, 1, 10), -39600, dt(2024, 7, 4, 22)},
};

const zone_case *child_zone() {
    const char *zone = std::getenv(kZoneMarker);
    if (!zone) return nullptr;
    for (const auto &z : kZones)
        if (std::strcmp(z.zone, zone) == 0) return &z;
    return nullptr;
}

class ZoneChild : public ::testing::Test {
protected:
    void SetUp() override {
        zone_ = child_zone();
        if (!zone_) GTEST_SKIP() << "runs in a child started by InZone";
    }
    const zone_case *zone_ = nullptr;
};

TEST_F(ZoneChild, TheEpochIsTheLocalDateOf1970) {
    EXPECT_EQ(text_of(date_of(k1970)), text_of(zone_->epoch));
    EXPECT_EQ(systime_datetoseconds(&zone_->epoch), k1970);
}

TEST_F(ZoneChild, DatesFollowDaylightSavingTime) {
    const uint64_t summer = 1720094400 + k1970;
    EXPECT_EQ(text_of(date_of(summer)), text_of(zone_->summer));
    EXPECT_EQ(systime_datetoseconds(&zone_->summer), summer);
}

TEST_F(ZoneChild, LocalSecondsShiftByTheJanuaryOffset) {
    for (uint64_t s : {k1970, uint64_t{1720094400} + k1970}) {
        EXPECT_EQ(systime_seconds_to_localseconds(s), s - static_cast<uint64_t>(zone_->offset));
        EXPECT_EQ(systime_localseconds_to_seconds(s), s + static_cast<uint64_t>(zone_->offset));
    }
    uint64_t before = systime_seconds();
    uint64_t local = systime_seconds_local();
    uint64_t after = systime_seconds();
    EXPECT_GE(local + static_cast<uint64_t>(zone_->offset), before);
    EXPECT_LE(local + static_cast<uint64_t>(zone_->offset), after);
}

TEST_F(ZoneChild, AbsoluteCalendarValues) {
    if (std::strcmp(zone_->zone, "UTC") != 0) return;  // the values below are UTC's
    EXPECT_EQ(text_of(date_of(0)), text_of(dt(1904, 1, 1)));
    EXPECT_EQ(text_of(date_of(59 * 86400)), text_of(dt(1904, 2, 29)));  // 1904 was a leap year
    t_datetime leap_2000 = dt(2000, 2, 29, 12);
    EXPECT_EQ(systime_datetoseconds(&leap_2000), 951825600 + k1970);
    t_datetime before_1904 = dt(1903, 12, 31, 23, 59, 59);
    EXPECT_EQ(static_cast<int64_t>(systime_datetoseconds(&before_1904)), -1);
}

TEST(InZone, DatesAndLocalSecondsFollowTheZone) {
    for (const auto &z : kZones) {
        SCOPED_TRACE(z.zone);
        expect_child_passes("ZoneChild", {std::string("TZ=") + z.zone, std::string(kZoneMarker) + "=" + z.zone});
    }
}

// --- Date texts in a given locale ----------------------------------------------------

struct locale_case {
    const char *name;
    std::vector<std::string> env;  // with TZ=UTC
    const char *absolute;          // 2024-03-05 14:07:09
    const char *midnight;          // the short time of 00:01
    const char *late;              // the short time of 23:59
    long first_weekday;
};
const locale_case kLocales[] = {
    {"en_US", {"LC_ALL=en_US.UTF-8"}, "Mar 5, 2024, 2:07\u202fPM", "12:01\u202fAM", "11:59\u202fPM", 1},
    {"de_DE", {"LC_ALL=", "LC_TIME=de_DE.UTF-8@euro", "LANG=en_US.UTF-8"}, "05.03.2024, 14:07", "00:01", "23:59", 2},
    {"fr_FR", {"LC_ALL=", "LC_TIME=", "LANG=fr_FR.UTF-8"}, "5 mars 2024, 14:07", "00:01", "23:59", 2},
    {"en_GB", {"LC_ALL=en_GB", "LC_TIME=de_DE.UTF-8"}, "5 Mar 2024, 14:07", "00:01", "23:59", 2},
    {"ar_EG", {"LC_ALL=ar_EG.UTF-8"}, nullptr, nullptr, nullptr, 7},
    {"C", {"LC_ALL=C"}, "Mar 5, 2024, 2:07\u202fPM", "12:01\u202fAM", "11:59\u202fPM", 1},
    {"unset", {"LC_ALL=", "LC_TIME=", "LANG="}, "Mar 5, 2024, 2:07\u202fPM", "12:01\u202fAM", "11:59\u202fPM", 1},
    {"odd name", {"LC_ALL=de/../DE"}, "Mar 5, 2024, 2:07\u202fPM", "12:01\u202fAM", "11:59\u202fPM", 1},
};

const locale_case *child_locale() {
    const char *name = std::getenv(kLocaleMarker);
    if (!name) return nullptr;
    for (const auto &l : kLocales)
        if (name == std::string(l.name)) return &l;
    return nullptr;
}

std::string format(const t_datetime &d, long flags, long size = 256) {
    std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 1), 'x');
    EXPECT_EQ(sysdateformat_formatdatetime(&d, flags, 0, buf.data(), size), 0);
    return buf.data();
}

class LocaleChild : public ::testing::Test {
protected:
    void SetUp() override {
        locale_ = child_locale();
        if (!locale_) GTEST_SKIP() << "runs in a child started by InLocale";
    }
    const locale_case *locale_ = nullptr;
};

TEST_F(LocaleChild, FirstWeekday) { EXPECT_EQ(sysdateformat_getfirstweekday(), locale_->first_weekday); }

TEST_F(LocaleChild, AbsoluteForm) {
    if (!locale_->absolute) return;
    EXPECT_EQ(format(dt(2024, 3, 5, 14, 7, 9), 0), locale_->absolute);
    // Without the relative flag today is written out in full too.
    t_datetime today{};
    systime_datetime(&today);
    EXPECT_EQ(format(today, 0).rfind("Today", 0), std::string::npos);
}

TEST_F(LocaleChild, RelativeForms) {
    if (!locale_->midnight) return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        t_datetime now{};
        systime_datetime(&now);
        t_datetime today = dt(now.year, now.month, now.day, 0, 1);
        t_datetime yesterday = dt(now.year, now.month, now.day - 1, 23, 59);  // day 0 carries over
        t_datetime two_days = dt(now.year, now.month, now.day - 2, 12);
        t_datetime tomorrow = dt(now.year, now.month, now.day + 1, 12);
        std::string t = format(today, SYSDATEFORMAT_RELATIVE);
        std::string y = format(yesterday, SYSDATEFORMAT_RELATIVE);
        std::string a = format(two_days, SYSDATEFORMAT_RELATIVE);
        std::string b = format(tomorrow, SYSDATEFORMAT_RELATIVE);
        t_datetime later{};
        systime_datetime(&later);
        if (later.day != now.day) continue;  // midnight passed meanwhile
        EXPECT_EQ(t, std::string("Today ") + locale_->midnight);
        EXPECT_EQ(y, std::string("Yesterday ") + locale_->late);
        EXPECT_EQ(a, format(two_days, 0));
        EXPECT_EQ(b, format(tomorrow, 0));
        EXPECT_EQ(a.find("day "), std::string::npos) << a;
        return;
    }
}

TEST_F(LocaleChild, TextIsCutToTheBuffer) {
    if (std::strcmp(locale_->name, "en_US") != 0) return;
    t_datetime d = dt(2024, 3, 5, 14, 7, 9);
    // "Mar 5, 2024, 2:07" is 17 bytes; the narrow space after it takes three.
    EXPECT_EQ(format(d, 0, 18), "Mar 5, 2024, 2:07");
    EXPECT_EQ(format(d, 0, 19), "Mar 5, 2024, 2:07");
    EXPECT_EQ(format(d, 0, 20), "Mar 5, 2024, 2:07");
    EXPECT_EQ(format(d, 0, 21), "Mar 5, 2024, 2:07\u202f");
    EXPECT_EQ(format(d, 0, 5), "Mar ");
    EXPECT_EQ(format(d, 0, 1), "");
    t_datetime now{};
    systime_datetime(&now);
    EXPECT_EQ(format(now, SYSDATEFORMAT_RELATIVE, 4), "Tod");
}

TEST(InLocale, DateTextsAndFirstWeekdayFollowTheLocale) {
    for (const auto &l : kLocales) {
        SCOPED_TRACE(l.name);
        std::vector<std::string> env = l.env;
        env.push_back("TZ=UTC");
        env.push_back(std::string(kLocaleMarker) + "=" + l.name);
        expect_child_passes("LocaleChild", env);
    }
}

// Yesterday was 23 hours long (daylight-saving time began at 01:00): it is
// still yesterday, and the day before it is not. The zone is made for the
// occasion by the parent: a POSIX TZ rule whose summer time starts on the
// Julian day of yesterday (in UTC-5, the zone's standard time).
constexpr const char *kDstMarker = "QOR_TIME_TEST_DST";

TEST(DstChild, RelativeDaysAcrossAShortDay) {
    const char *expected = std::getenv(kDstMarker);
    if (!expected) GTEST_SKIP() << "runs in a child started by InZone.RelativeDaysAcrossADaylightSavingChange";
    t_datetime now{};
    systime_datetime(&now);
    t_datetime yesterday_noon = dt(now.year, now.month, now.day - 1, 12);
    t_datetime yesterday = date_of(systime_datetoseconds(&yesterday_noon));
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", yesterday.year, yesterday.month, yesterday.day);
    if (date != std::string(expected)) {
        std::printf("midnight passed since the zone was made; nothing to check\n");
        return;
    }
    t_datetime yesterday_midnight = dt(yesterday.year, yesterday.month, yesterday.day);
    t_datetime today_midnight = dt(now.year, now.month, now.day);
    ASSERT_EQ(systime_datetoseconds(&today_midnight) - systime_datetoseconds(&yesterday_midnight), 23u * 3600);
    EXPECT_EQ(format(yesterday_noon, SYSDATEFORMAT_RELATIVE), "Yesterday 12:00\u202fPM");
    t_datetime today_noon = dt(now.year, now.month, now.day, 12);
    EXPECT_EQ(format(today_noon, SYSDATEFORMAT_RELATIVE), "Today 12:00\u202fPM");
    t_datetime two_days = dt(now.year, now.month, now.day - 2, 12);
    EXPECT_EQ(format(two_days, SYSDATEFORMAT_RELATIVE), format(two_days, 0));
}

TEST(InZone, RelativeDaysAcrossADaylightSavingChange) {
    time_t yesterday = std::time(nullptr) - 5 * 3600 - 86400;
    std::tm tm{};
    gmtime_r(&yesterday, &tm);
    if (tm.tm_mon == 1 && tm.tm_mday == 29) GTEST_SKIP() << "a POSIX rule cannot name February 29";
    static const int days_before_month[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int start = days_before_month[tm.tm_mon] + tm.tm_mday;  // Julian day, 1-365
    int end = start > 180 ? start - 150 : start + 150;
    char date[32], zone[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(zone, sizeof zone, "XST5XDT,J%d/1,J%d/1", start, end);
    SCOPED_TRACE(zone);
    expect_child_passes("DstChild", {std::string("TZ=") + zone, "LC_ALL=en_US.UTF-8",
                                     std::string(kDstMarker) + "=" + date});
}

TEST(DateTexts, BadArguments) {
    t_datetime d = dt(2024, 3, 5, 14, 7, 9);
    char text[32] = "untouched";
    EXPECT_EQ(sysdateformat_formatdatetime(nullptr, 0, 0, text, sizeof text), QOR_ERR_INVALID_PTR);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(sysdateformat_formatdatetime(&d, 0, 0, nullptr, 32), QOR_ERR_INVALID_PTR);
    std::strcpy(text, "untouched");
    EXPECT_EQ(sysdateformat_formatdatetime(&d, 0, 0, text, 0), QOR_ERR_INVALID_PTR);
    EXPECT_EQ(sysdateformat_formatdatetime(&d, 0, 0, text, -5), QOR_ERR_INVALID_PTR);
    EXPECT_STREQ(text, "untouched");
}

TEST(DateTexts, FormattersServeManyThreads) {
    t_datetime d = dt(2024, 3, 5, 14, 7, 9);
    char expected[128];
    ASSERT_EQ(sysdateformat_formatdatetime(&d, 0, 0, expected, sizeof expected), 0);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            char text[128];
            for (int n = 0; n < 200; ++n) {
                sysdateformat_formatdatetime(&d, 0, 0, text, sizeof text);
                if (std::strcmp(text, expected) != 0) ++mismatches[static_cast<size_t>(i)];
            }
        });
    }
    for (auto &t : threads) t.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
