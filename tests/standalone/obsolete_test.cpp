// The obsolete programming interface: what each stub reports and answers.
// Posts are caught by a recording core table; the kernel is never started.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "qor/qor_memory.h"
#include "qor/qor_obsolete.h"
#include "recording_tables.h"

namespace {

using qor::test::recorded_calls;
using qor::test::repr;
using qor::test::repr_args;
using qor::test::result_of;

// Lies outside the kinds a report can carry, so the loop can test for it before it compares any
// record.
constexpr long kSilent = -1;
constexpr long kPlain = 0, kError = 1, kBug = 3;
// The text of a null pointer, expected from the stubs that return one.
const std::string kNull = repr(static_cast<void *>(nullptr));

// One row of the table. Results are held as text so that stubs returning numbers, pointers or
// nothing fit one type; a stub without a return value gives "void".
struct stub_case {
    const char *call_text;
    std::function<std::string()> call;  // the stub's result as text
    long kind;                          // the kind of its console report, or kSilent
    const char *report;
    std::string result;
};

// Keeps the call twice: as text for failure messages, and as code that runs only when the row's
// function is invoked. Commas inside the call's own parentheses do not split the macro argument.
// The inner lambda captures nothing, so a row can't use local variables of the test.
#define STUB(expr, kind, report, result) \
    stub_case { #expr, [] { return result_of([] { return expr; }); }, kind, report, result }

class ObsoleteStubs : public ::testing::Test {
protected:
    // The other two tests never clear the record themselves: their final check for no calls counts
    // from here.
    void SetUp() override {
        qor::test::install_recording_tables();
        recorded_calls().clear();
    }
};

// Each row goes through the same steps: clear the record, call the stub, compare its answer, then
// compare what it posted. For drawstr that is the answer "void" and one post of kind 3.
TEST_F(ObsoleteStubs, ReportOnEveryCallAndAnswerTheSameEachTime) {
    // Reports are compared character for character, so spelling and closing punctuation count.
    // Changing a stub's message means changing its row too.
    const stub_case cases[] = {
        STUB(qtimage_open("a.mov", 0, nullptr, nullptr), kBug, "qtimage_open: unsupported in this version", "-1"),
        STUB(qtimage_getrect("a.mov", 0, nullptr, nullptr), kBug, "qtimage_getrect: unsupported in this version",
             "-1"),
        STUB(qti_extra_new(), kBug, "qti_extra_new: unsupported in this version", kNull),
        STUB(qti_extra_free(nullptr), kBug, "qti_extra_free: unsupported in this version", "void"),
        STUB(qti_extra_matrix_get(nullptr, nullptr), kBug, "qti_extra_matrix_get: unsupported in this version",
             "-1"),
        STUB(qti_extra_matrix_set(nullptr, nullptr), kBug, "qti_extra_matrix_set: unsupported in this version",
             "-1"),
        STUB(qti_extra_pixelformat_get(nullptr, nullptr), kBug,
             "qti_extra_pixelformat_get: unsupported in this version", "-1"),
        STUB(qti_extra_pixelformat_set(nullptr, 32), kBug, "qti_extra_pixelformat_set: unsupported in this version",
             "-1"),
        STUB(qti_extra_rect_get(nullptr, nullptr), kBug, "qti_extra_rect_get: unsupported in this version", "-1"),
        STUB(qti_extra_rect_set(nullptr, nullptr), kBug, "qti_extra_rect_set: unsupported in this version", "-1"),
        STUB(qti_extra_scalemode_get(nullptr, nullptr), kBug,
             "qti_extra_scalemode_get: unsupported in this version", "-1"),
        STUB(qti_extra_scalemode_set(nullptr, 1), kBug, "qti_extra_scalemode_set: unsupported in this version",
             "-1"),
        STUB(qti_extra_time_get(nullptr, nullptr), kBug, "qti_extra_time_get: unsupported in this version", "-1"),
        STUB(qti_extra_time_set(nullptr, 1.5), kBug, "qti_extra_time_set: unsupported in this version", "-1"),
        STUB(qti_extra_flags_get(nullptr, nullptr), kBug, "qti_extra_flags_get: unsupported in this version", "0"),
        STUB(qti_extra_flags_set(nullptr, 4), kBug, "qti_extra_flags_set: unsupported in this version", "0"),
        STUB(handle2tempfile(nullptr, 10, nullptr, nullptr), kBug, "handle2tempfile: unsupported in this version",
             "-1"),
        STUB(plug_setloopfun(nullptr, nullptr), kBug, "plug_setloopfun: no longer supported in qor 5.", "void"),
        STUB(CopyFromGWorld(nullptr, nullptr, nullptr), kBug, "CopyFromGWorld: no longer supported", "void"),
        STUB(GWorldFromPict(nullptr, nullptr), kBug, "GWorldFromPict: no longer supported", "void"),
        STUB(drawstr("text"), kBug, "drawstr: no longer supported", "void"),
        STUB(post_displayrecent(), kBug, "post_displayrecent: deprecated and no longer supported", "void"),
        STUB(textpreferences_default(-1), kBug, "textprefernces_default: not longer supported", "-1"),
        STUB(assist_string(1, 1, 0, 1, 2, nullptr, 3), kError, "assist_string: function no longer supported",
             "void"),
        STUB(ed_new(nullptr), kError, "ed_new: no longer supported", kNull),
        STUB(ed_settext(nullptr, nullptr, 0), kError, "ed_settext: no longer supported", "void"),
        STUB(ed_vis(nullptr), kError, "ed_vis: no longer supported", "void"),
        STUB(inisr_set(1), kPlain, "inisr_set: not supported!", "0"),
        STUB(isr_set(1), kPlain, "isr_set: not supported!", "0"),
        STUB(rescopy(0x54455854, 128), kSilent, "", "-1"),
        STUB(clock_getextfmt(), kSilent, "", "0"),
        STUB(lockout_set(1), kSilent, "", "0"),
        STUB(errorcount_get(), kSilent, "", "0"),
        STUB(notify_free(nullptr), kSilent, "", "void"),
        STUB(inspector_open(nullptr, nullptr, 0), kSilent, "", "void"),
        STUB(sched_suspend(), kSilent, "", "void"),
        STUB(sched_resume(), kSilent, "", "void"),
        STUB(plug_init(nullptr), kSilent, "", "void"),
        STUB(plug_free(nullptr), kSilent, "", "void"),
        STUB(errorcount_set(3), kSilent, "", "void"),
        STUB(finder_addclass("Lists", "zl"), kSilent, "", "void"),
        STUB(helpstring("help"), kSilent, "", "void"),
    };
    for (const stub_case &c : cases) {
        // All rows share the same checks below, so the call's text is what tells which row failed.
        SCOPED_TRACE(c.call_text);
        // The second round catches a stub that reports only once or answers differently after its
        // first call.
        for (int round = 0; round < 2; round++) {
            recorded_calls().clear();
            // This runs the stub, so it has to come before the checks of the record.
            EXPECT_EQ(c.call(), c.result);
            // A silent row ends its round here, and its empty report text is never compared.
            if (c.kind == kSilent) {
                EXPECT_TRUE(recorded_calls().empty());
                continue;
            }
            // Must be an ASSERT: with an empty record, reading element 0 below would be out of
            // bounds. A failure here also ends the test, leaving later rows unchecked.
            ASSERT_EQ(recorded_calls().size(), 1u);
            EXPECT_EQ(recorded_calls()[0].op, "object_poststring");
            // Expected are no object, the row's kind, flags 7 and the exact text.
            EXPECT_EQ(recorded_calls()[0].args,
                      repr_args(static_cast<object *>(nullptr), c.kind, 7L, std::string(c.report)));
        }
    }
}

TEST_F(ObsoleteStubs, PostGetposClearsBothPositionsAndToleratesMissingOnes) {
    // Both start away from zero, so the zeros below must have been written by the call.
    short row = 12, col = 34;
    post_getpos(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    // Set again, to show that a missing column does not keep the row from being cleared.
    row = 5;
    post_getpos(&row, nullptr);
    EXPECT_EQ(row, 0);
    post_getpos(nullptr, nullptr);
    // Covers all three calls above, as nothing cleared the record between them.
    EXPECT_TRUE(recorded_calls().empty());
}

TEST_F(ObsoleteStubs, HandleFunctionsWorkLikeTheirReplacements) {
    t_handle h = newhandle(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sysmem_handlesize(h), 16);
    // Fills the 16 bytes exactly; the literal's terminating zero is left out because it would be a
    // 17th byte.
    std::memcpy(*h, "0123456789abcdef", 16);

    EXPECT_EQ(growhandle(h, 64), 0);
    EXPECT_EQ(sysmem_handlesize(h), 64);
    // Growing may move the data, so the bytes are reached through the handle again and not through
    // a pointer kept from before.
    EXPECT_EQ(std::memcmp(*h, "0123456789abcdef", 16), 0);

    // A refused size gives -1 and must leave the handle at the 64 bytes it had.
    EXPECT_EQ(growhandle(h, -5), -1);
    EXPECT_EQ(sysmem_handlesize(h), 64);
    EXPECT_EQ(growhandle(nullptr, 8), -1);

    // The handle is not to be used after this; the null one that follows must be accepted without
    // a report.
    disposhandle(h);
    disposhandle(nullptr);
    EXPECT_TRUE(recorded_calls().empty());
}

}  // namespace
