// The editor without the object database (target flag 0x20): no console window opens, neither at start-up nor when asked.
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
    setenv("QOR_TEST_TARGET_FLAGS", "0x21", 1);
    if (!display().name().empty()) setenv("DISPLAY", display().name().c_str(), 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

TEST(ConsoleWithoutDatabase, NoWindowOpens) {
    if (display().name().empty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(qor_target_flags_get() & 0x20, 0x20);
    auto *qor = static_cast<object *>(S("qor")->binding);
    ASSERT_NE(qor, nullptr);
    object_attr_setlong(qor, S("qoratstartup"), 1);
    qorwindow_mayshow();
    EXPECT_EQ(qorcore_qorwindowcontroller_showstandalone(), -1);
    EXPECT_EQ(jwind_getcount(), 0);
}

}  // namespace
