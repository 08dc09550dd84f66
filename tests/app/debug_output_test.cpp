// The debug output object: its class registered by the start-up, nothing
// published while "enabledebug" is off; the patcher and box code publish
// their instance counts, the first report adding the attribute and later
// ones changing it; byte counts only follow records made or freed while
// output is on.
#include <gtest/gtest.h>

#include <vector>

#include "app/console/debug_output.h"
#include "patcher_standins.h"
#include "qor/qor.h"

namespace {

using namespace qor::test;

object *bound_instance() { return static_cast<object *>(gensym("qordebug")->binding); }

t_atom_long value_of(object *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) != 0 || ac < 1) return -1;
    const t_atom_long v = atom_getlong(av);
    sysmem_freeptr(av);
    return v;
}

void enable(object *x, bool on) { object_attr_setchar(x, gensym("enabledebug"), on ? 1 : 0); }

class DebugOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_patcher_standins(); }
    void TearDown() override {
        for (object *p : patchers) object_free(p);
        if (object *x = bound_instance()) enable(x, false);
    }
    object *patcher() {
        patchers.push_back(make_patcher());
        return patchers.back();
    }
    std::vector<object *> patchers;
};

// The program's start-up registers the class, so that the reports of the
// patchers and boxes made afterwards find it among the loaded classes (and
// never look for it on disk); the first report makes the instance, which
// publishes nothing while output is off.
TEST_F(DebugOutput, TheStartUpRegistersTheClassAndAReportMakesTheInstance) {
    ASSERT_NE(class_getifloaded(gensym("nobox"), gensym("qordebug"), nullptr), nullptr);
    make_newobj(patcher(), "pt.pass");
    object *x = bound_instance();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("qordebug"));
    EXPECT_EQ(object_attr_get(x, gensym("jbox_instances")), nullptr);
    EXPECT_EQ(qordebug_isenabled(), 0);
}

TEST_F(DebugOutput, DisabledOutputReturnsZeroAndAddsNothing) {
    object *x = bound_instance() ? bound_instance() : qordebug_new();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(bound_instance(), x);
    EXPECT_EQ(object_attr_getlong(x, gensym("enabledebug")), 0);
    EXPECT_EQ(qordebug_setformat(gensym("rv_disabled"), "l", 5L), 0);
    atom a;
    atom_setlong(&a, 5);
    EXPECT_EQ(qordebug_setatoms(gensym("rv_disabled"), 1, &a), -1);
    make_newobj(patcher(), "pt.pass");
    EXPECT_EQ(object_attr_get(x, gensym("rv_disabled")), nullptr);
    EXPECT_EQ(object_attr_get(x, gensym("jbox_instances")), nullptr) << "reports while off add nothing";
    EXPECT_EQ(qordebug_isenabled(), 0);
}

TEST_F(DebugOutput, TheFirstReportAddsTheAttributeAndLaterOnesChangeIt) {
    object *x = bound_instance() ? bound_instance() : qordebug_new();
    ASSERT_NE(x, nullptr);
    enable(x, true);
    EXPECT_EQ(qordebug_isenabled(), 1);
    object *p = patcher();
    const t_atom_long patchers_alive = value_of(x, "jpatcher_instances");
    EXPECT_GE(patchers_alive, 1);
    make_newobj(p, "pt.pass");
    object *attr = object_attr_get(x, gensym("jbox_instances"));
    ASSERT_NE(attr, nullptr);
    const t_atom_long boxes = value_of(x, "jbox_instances");
    EXPECT_GE(boxes, 1);
    t_jbox *second = make_newobj(p, "pt.pass");
    EXPECT_EQ(object_attr_get(x, gensym("jbox_instances")), attr) << "the same attribute, changed";
    EXPECT_EQ(value_of(x, "jbox_instances"), boxes + 1);
    object_free(second);
    EXPECT_EQ(value_of(x, "jbox_instances"), boxes);
    object *another = make_patcher();
    EXPECT_EQ(value_of(x, "jpatcher_instances"), patchers_alive + 1);
    object_free(another);
    EXPECT_EQ(value_of(x, "jpatcher_instances"), patchers_alive);

    // Published values are any atoms, under any name.
    EXPECT_EQ(qordebug_setformat(gensym("rv_pair"), "ls", 7L, gensym("seven")), 0);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(x, gensym("rv_pair"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av), 7);
    EXPECT_EQ(atom_getsym(av + 1), gensym("seven"));
    sysmem_freeptr(av);
}

TEST_F(DebugOutput, ByteCountsFollowOnlyRecordsMadeOrFreedWhileEnabled) {
    object *x = bound_instance() ? bound_instance() : qordebug_new();
    ASSERT_NE(x, nullptr);
    object *p = patcher();
    enable(x, true);
    t_jbox *first = make_newobj(p, "pt.pass");
    const t_atom_long with_first = value_of(x, "jbox_bytecount");
    ASSERT_NE(with_first, -1);

    enable(x, false);
    t_jbox *unseen = make_newobj(p, "pt.pass");
    object_free(first);
    EXPECT_EQ(value_of(x, "jbox_bytecount"), with_first) << "nothing reported while off";

    enable(x, true);
    t_jbox *seen = make_newobj(p, "pt.pass");
    EXPECT_EQ(value_of(x, "jbox_bytecount"), with_first + static_cast<t_atom_long>(sysmem_ptrsize(seen)))
        << "the box made and the box freed while off are not counted";
    object_free(seen);
    EXPECT_EQ(value_of(x, "jbox_bytecount"), with_first);
    const auto unseen_size = static_cast<t_atom_long>(sysmem_ptrsize(unseen));
    object_free(unseen);
    EXPECT_EQ(value_of(x, "jbox_bytecount"), with_first - unseen_size)
        << "freed while on: taken off";

    const t_atom_long patcher_bytes = value_of(x, "jpatcher_bytecount");
    object *q = make_patcher();
    const auto size = static_cast<t_atom_long>(sysmem_ptrsize(q));
    EXPECT_EQ(value_of(x, "jpatcher_bytecount"), (patcher_bytes == -1 ? 0 : patcher_bytes) + size);
    object_free(q);
    EXPECT_EQ(value_of(x, "jpatcher_bytecount"), patcher_bytes == -1 ? 0 : patcher_bytes);
}

}  // namespace
