// The editor hosted in another process (target flag 0x10): the console does not open at start-up, though it was left open; asked for, it opens.
#include <gtest/gtest.h>

#include "qor/qor.h"
#include "test_support.h"
#include "virtual_display.h"

namespace {

qor::test::virtual_display &display() {
    static qor::test::virtual_display d;
    return d;
}
const int kTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "0x11", 1);
    if (!display().name().empty()) setenv("DISPLAY", display().name().c_str(), 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

TEST(HostedConsole, OpensOnlyWhenAskedFor) {
    if (display().name().empty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(qor_target_flags_get() & 0x10, 0x10);
    auto *qor = static_cast<object *>(S("qor")->binding);
    ASSERT_NE(qor, nullptr);
    // Nothing opened at start-up, and nothing opens now.
    EXPECT_EQ(jwind_getcount(), 0);
    object_attr_setlong(qor, S("qoratstartup"), 1);
    qorwindow_mayshow();
    EXPECT_EQ(jwind_getcount(), 0);
    EXPECT_EQ(qorcore_qorwindowcontroller_showstandalone(), 0);
    EXPECT_EQ(jwind_getcount(), 1);
}

}  // namespace
