// The receiver's trace commands in the editor, the only target that has
// them: trace mode nests, holds overdrive off while it is on, and gives the
// overdrive back when the last enable is taken back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "top_windows.h"

namespace {

using namespace qor::test;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

void send_long(const char *selector, t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    typedmess(receiver(), gensym(selector), 1, &a);
}
void trace(long on) { send_long("traceenable", on); }
long overdrive() { return object_attr_getlong(receiver(), gensym("overdrive")); }
long depth() { return static_cast<long>(msg_debug_gettraceflag()); }
object *make_patcher() { return static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr)); }

class TraceMode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qor_target_flags_get() & 1, 1);
        ASSERT_EQ(depth(), 0);
    }
    void TearDown() override {
        clear_top_windows();
        msg_debug_settraceflag(0);
        send_long("preempt", 0);
    }
};

TEST_F(TraceMode, NestedEnablesHoldOverdriveOffUntilTheLastEnds) {
    for (long before : {0L, 1L}) {
        SCOPED_TRACE(before ? "overdrive on before" : "overdrive off before");
        send_long("preempt", before);
        const long steps[] = {1, 1, 0, 0};
        const long depth_after[] = {1, 2, 1, 0};
        const long overdrive_after[] = {0, 0, 0, before};
        for (int i = 0; i < 4; ++i) {
            trace(steps[i]);
            EXPECT_EQ(depth(), depth_after[i]) << "after step " << i;
            EXPECT_EQ(overdrive(), overdrive_after[i]) << "after step " << i;
        }
        // Taking back more than was given leaves the depth at 0 and overdrive alone.
        trace(0);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(overdrive(), before);
    }
}

// Trace mode's lock nests with the overdrive lock of other code.
TEST_F(TraceMode, SharesTheOverdriveLockWithOtherCode) {
    send_long("preempt", 0);
    object_method(receiver(), gensym("lockoverdrive"), reinterpret_cast<void *>(1));
    EXPECT_EQ(overdrive(), 1);
    trace(1);
    EXPECT_EQ(overdrive(), 1);  // a nested lock keeps what is in force
    trace(0);
    EXPECT_EQ(overdrive(), 1);  // the other lock still holds
    object_method(receiver(), gensym("unlockoverdrive"), reinterpret_cast<void *>(1));
    EXPECT_EQ(overdrive(), 0);
}

// Patchers take trace mode on and back as their tracing is switched; the
// commands that end all debugging go through every window's patcher.
TEST_F(TraceMode, DisablingThroughTheWindowsEndsTraceMode) {
    top_window_class();
    for (const char *command : {"tracedisable", "disablealldebugging"}) {
        SCOPED_TRACE(command);
        send_long("preempt", 1);
        object *a = make_patcher();
        object *b = make_patcher();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        add_top_window(a);
        add_top_window(nullptr);
        add_top_window(b);
        jpatcher_enabletracing(a, 1);
        jpatcher_enabletracing(b, 1);
        EXPECT_EQ(depth(), 2);
        EXPECT_EQ(overdrive(), 0);
        send_long(command, 0);  // as the menu sends it
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(overdrive(), 1);
        EXPECT_EQ(object_attr_getlong(a, gensym("tracing")), 0);
        EXPECT_EQ(object_attr_getlong(b, gensym("tracing")), 0);
        clear_top_windows();
    }
}

// With nothing stopped, the stepping commands have nothing to act on.
TEST_F(TraceMode, SteppingWithoutAStopChangesNothing) {
    trace(1);
    const std::string posted = posts_of([] {
        for (const char *command : {"tracestep", "tracecontinue", "traceabort", "tracepause"})
            typedmess(receiver(), gensym(command), 0, nullptr);
        send_long("traceautostep", 0);
    });
    EXPECT_EQ(posted, "");
    EXPECT_EQ(depth(), 1);
    trace(0);
    EXPECT_EQ(depth(), 0);
}

}  // namespace
