// Reading a date and time from text: the fields the text holds, and a clear
// error on the console for a text that does not hold them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "recording_tables.h"

namespace {

using qor::test::recorded_calls;

// Joins the seven fields without padding, so that one string comparison checks them together and a
// failure prints the whole date. March prints as 3, which is why the expected texts read
// "2024-3-5".
std::string text_of(const t_datetime &d) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%d:%d.%d", d.year, d.month, d.day, d.hour, d.minute, d.second,
                  d.millisecond);
    return buf;
}

class DateText : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording table takes the place of the console here, so an error can be read back as
        // a recorded call.
        qorcore_set_interface(&table_);
        recorded_calls().clear();
    }
    // Uninstalls the table while table_ still exists; the fixture, and the table with it, is
    // destroyed right after.
    void TearDown() override { qorcore_set_interface(nullptr); }

    qor::test::recording_qorcore_interface table_;
};

TEST_F(DateText, FieldsAreReadAndTheRestSetToZero) {
    struct Case {
        const char *text;
        const char *fields;
        bool complete;
    } cases[] = {
        {"2024-03-05 14:07:09", "2024-3-5 14:7:9.0", true},
        {"2024-3-5 4:7:9", "2024-3-5 4:7:9.0", true},
        {"  2024-03-05\t\n 14:07:09", "2024-3-5 14:7:9.0", true},
        {"2024-03-0514:07:09", "2024-3-514 0:0:0.0", false},  // no space: the day runs on
        {"2024-03-05 14:07:09.250 UTC", "2024-3-5 14:7:9.0", true},  // the rest is not read
        {"+2024-03-05 14:07:-09", "2024-3-5 14:7:-9.0", true},
        {"2024-03-05", "2024-3-5 0:0:0.0", false},
        {"2024-03-05 14", "2024-3-5 14:0:0.0", false},
        {"2024/03/05 14:07:09", "2024-0-0 0:0:0.0", false},
        {"", "0-0-0 0:0:0.0", false},
        {"yesterday", "0-0-0 0:0:0.0", false},
        {"99999999999-01-01 00:00:00", "0-0-0 0:0:0.0", false},  // beyond 32 bits
        {"2147483647-01-01 00:00:-2147483648", "2147483647-1-1 0:0:-2147483648.0", true},
        {"2024-03-05 14:07:2147483648", "2024-3-5 14:7:0.0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        recorded_calls().clear();
        // The nines show which fields the call writes: for "2024-03-05" the hour, minute and
        // second must come back as 0, not stay 9.
        t_datetime d = {9, 9, 9, 9, 9, 9, 9};
        sysdateformat_strftimetodatetime(c.text, &d);
        EXPECT_EQ(text_of(d), c.fields);
        if (c.complete) {
            EXPECT_TRUE(recorded_calls().empty());
        } else {
            // An incomplete text gives exactly one post. This is an ASSERT because the next check
            // reads element 0.
            ASSERT_EQ(recorded_calls().size(), 1u);
            EXPECT_EQ(recorded_calls()[0].args,
                      qor::test::repr_args(static_cast<object *>(nullptr), 1L, 7L,
                                           std::string("sysdateformat_strftimetodatetime: \"") + c.text +
                                               "\" is not a date of the form year-month-day hour:minute:second"));
        }
    }
}

TEST_F(DateText, NullArguments) {
    sysdateformat_strftimetodatetime("2024-03-05 14:07:09", nullptr);
    t_datetime d = {9, 9, 9, 9, 9, 9, 9};
    // A null text clears the fields as an empty one does, yet posts nothing, whereas the empty
    // text among the cases above posts an error.
    sysdateformat_strftimetodatetime(nullptr, &d);
    EXPECT_EQ(text_of(d), "0-0-0 0:0:0.0");
    EXPECT_TRUE(recorded_calls().empty());
}

}  // namespace
