// In the host-sequencer edition the command line answers no documentation
// question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "probe_objects.h"
#include "qor/qor.h"

namespace {

// The program starts as the host sequencer's runtime.
const bool g_tarv = [] {
    // A namespace-scope initializer runs before main starts the tests, so the variable is in the
    // environment by the time the test body asks for the flags.
    setenv("QOR_TEST_TARGET_FLAGS", "0x0e", 1);
    return true;
}();

symbol *S(const char *s) { return gensym(s); }

TEST(ReplerTarv, DocumentationIsNotAvailable) {
    // Stops here if the flag did not take, since the lines below would then question the ordinary
    // edition.
    ASSERT_TRUE(qor_target_flags_get() & QOR_TARGET_QTX);
    auto *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    auto *b = reinterpret_cast<t_jbox *>(newobject_sprintf(patcher, "@qorclass repler"));
    ASSERT_TRUE(b);
    object *x = jbox_get_object(&b->b_ob);
    object_method(x, S("init"), nullptr, 0, nullptr);
    auto *dispatcher = static_cast<object *>(S("##genericrepl##")->binding);
    for (const char *line : {"? metro", "man gizmo", "_ doc what is metro"}) {
        const std::string posted = qor::test::posts_of(
            [&] { object_method(dispatcher, S("exec"), patcher, x, line, nullptr, nullptr, nullptr); });
        // Two checks for each line: the refusal has to appear, and the ordinary answer for an
        // unknown word must not be posted beside it.
        EXPECT_NE(posted.find("Qor documentation is not available within Tarv"), std::string::npos) << line;
        EXPECT_EQ(posted.find("no documentation"), std::string::npos) << line;
    }
    object_free(patcher);
}

}  // namespace
