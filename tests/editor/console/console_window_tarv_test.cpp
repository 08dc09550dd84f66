// The console in the host-sequencer edition (target flags 0x09): its title
// names the host, opening waits for the low-priority queue, and its place
// and command line are kept under the edition's own preferences.
#include <gtest/gtest.h>

#include "desktop/windows/window_holder.h"
#include "editor/console/qorwindow_controller.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_preferences.h"
#include "test_support.h"
#include "virtual_display.h"

namespace {

using qor::editor::console::t_qorwindowcontroller;

qor::test::virtual_display &display() {
    static qor::test::virtual_display d;
    return d;
}
const int kTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "0x09", 1);
    if (!display().name().empty()) setenv("DISPLAY", display().name().c_str(), 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

t_qorwindowcontroller *standalone() {
    for (long i = 0; i < jwind_getcount(); ++i) {
        auto *holder = reinterpret_cast<qor::desktop::window_holder *>(jwind_getat(i));
        object *view = holder ? holder->owner : nullptr;
        object *owner = view ? object_attr_getobj(view, S("owner")) : nullptr;
        if (owner && object_classname(owner) == S("qorwindowcontroller"))
            return reinterpret_cast<t_qorwindowcontroller *>(owner);
    }
    return nullptr;
}

TEST(TarvConsole, TitledForTheHostOpenedLaterAndKeptUnderItsOwnNames) {
    if (display().name().empty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(qor_target_flags_get() & 0x08, 0x08);
    // The location goes by the edition's name, at least 100 wide and high
    // (read while no console window answers for it).
    atom r[4];
    const double small[4] = {10, 10, 50, 50};
    for (int i = 0; i < 4; ++i) atom_setfloat(r + i, small[i]);
    EXPECT_EQ(preferences_setatoms("qorfortarvwindow_rect", 4, r), 0);
    long ac = 0;
    atom *av = nullptr;
    preferences_getatoms("qorfortarvwindow_rect", &ac, &av);
    ASSERT_EQ(ac, 4);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 2), 100);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 3), 100);
    sysmem_freeptr(av);

    // Opening is deferred to the low-priority queue.
    EXPECT_EQ(qorcore_qorwindowcontroller_showstandalone(), 0);
    EXPECT_EQ(standalone(), nullptr);
    qor::test::serve_posts();
    qorapplication_pumps_run(100);
    t_qorwindowcontroller *x = standalone();
    ASSERT_NE(x, nullptr);
    object *p = x->patcher;
    EXPECT_STREQ(jpatcher_get_title(p)->name, "Qor for Tarv");

    atom a;
    atom_setlong(&a, 1);
    auto *side = static_cast<t_qorwindowcontroller *>(object_new_typed(S("nobox"), S("qorwindowcontroller"), 1, &a));
    ASSERT_NE(side, nullptr);
    EXPECT_STREQ(jpatcher_get_title(side->patcher)->name, "Qor for Tarv");
    object_free(side->patcher);

    // The command line is off by default here.
    EXPECT_EQ(x->repler, nullptr);
    object_free(p);
    qorapplication_pumps_run(50);
}

}  // namespace
