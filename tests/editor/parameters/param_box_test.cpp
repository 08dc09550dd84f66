// The "param" box: its value and outlets, its arguments and range
// attributes, and the attribute it shares on the object holding its patcher.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "param_hub_support.h"

using namespace hubtest;
using namespace qor::parameters;
using strings = std::vector<std::string>;

namespace {

// The object holding an abstraction: it knows the patcher it sits in.
struct t_host {
    object ob;
    // Not owned: it points to the fixture's top patcher, which has to outlive the host.
    object *parent;
    object *obex;
};

// Answers through the out pointer, not by return value. This is the link from the inner patcher up
// to the one that holds it.
void host_parentpatcher(t_host *x, object **out) { *out = x->parent; }

qorclass *host_class() {
    // Built on the first call and reused by later tests, so the class is registered once.
    static qorclass *c = [] {
        qorclass *k = class_new("pbox.host", nullptr, nullptr, sizeof(t_host), nullptr, 0, 0);
        class_addmethod(k, as_method(host_parentpatcher), "parentpatcher", ARG_DIRECT, 0);
        // The host needs this store because the shared attributes are added to the single object
        // at run time, not to its class.
        class_obexoffset_set(k, offsetof(t_host, obex));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class ParamBox : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        top = qor::test::make_patcher();
        owner_class();
    }
    // The inner patcher goes first, because its boxes keep attributes on the host and remove them
    // when they are freed. Both are null in tests that make no abstraction.
    void TearDown() override {
        if (inner) object_free(inner);
        if (host) object_free(host);
        object_free(top);
    }
    // A patcher inside the top one, held by an object (as an abstraction is).
    void make_abstraction() {
        auto *h = static_cast<t_host *>(object_alloc(host_class()));
        // The parent is set before the patcher is tied to the host, so the host can already answer
        // if it is asked for its patcher.
        h->parent = top;
        host = &h->ob;
        inner = qor::test::make_patcher();
        object_method(inner, gensym("setassoc"), host);
    }
    // Returns the object inside the box, or null when no box was made. The way back to the box is
    // the "#B" entry.
    object *param_box(object *patcher, const std::string &text) {
        t_jbox *b = qor::test::make_newobj(patcher, text);
        return b ? jbox_get_object(&b->b_ob) : nullptr;
    }
    double attr(object *o, const char *name) { return object_attr_getfloat(o, gensym(name)); }

    object *top = nullptr;
    object *inner = nullptr;
    object *host = nullptr;
};

TEST_F(ParamBox, ArgumentsGiveNameAndRangeAndBangSendsNormalizedThenValue) {
    object *x = param_box(top, "param vol @min 0 @max 10");
    ASSERT_NE(x, nullptr);
    t_param_object *p = companion(x);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->longname, gensym("vol"));
    EXPECT_DOUBLE_EQ(attr(x, "min"), 0);
    EXPECT_DOUBLE_EQ(attr(x, "max"), 10);
    param_hub_register_parameter(p);
    qor::test::recorded_outlet out(outlet_nth(x, 1));
    // The same recorder listens to both outlets, so one list shows the order across them: 5 in the
    // range 0 to 10 gives 0.5 first, then 5.
    outlet_add(outlet_nth(x, 0), &out.rec->ob);
    object_method_float(x, gensym("float"), 5.0, nullptr);
    // Drops whatever the float itself sent, so only the output of the bang is compared.
    out.take();
    object_method(x, gensym("bang"));
    EXPECT_EQ(out.take(), (strings{"float|0.5", "float|5"}));
    // Attached by hand above, so it is detached by hand before the recorder goes away.
    outlet_rm(outlet_nth(x, 0), &out.rec->ob);
    // A plain parameter in a top-level patcher: no host attribute anywhere.
    object *table = nullptr;
    EXPECT_NE(object_obex_lookup(top, gensym("param_eventhorizon"), &table), 0);
}

TEST_F(ParamBox, SettingTheDefaultSwitchesTheInitialValueOn) {
    object *x = param_box(top, "param level");
    atom v;
    atom_setfloat(&v, 0.25);
    EXPECT_EQ(object_attr_setvalueof(x, gensym("default"), 1, &v), 0);
    EXPECT_TRUE(companion(x)->initial_enable);
    EXPECT_DOUBLE_EQ(attr(x, "default"), 0.25);
    // A call without any atom is refused.
    EXPECT_EQ(call<long>(x, "setvalueof", 0L, static_cast<atom *>(nullptr)), -1);
}

TEST_F(ParamBox, BoxesOfOneNameShareTheHostsAttribute) {
    make_abstraction();
    ASSERT_EQ(jpatcher_get_toppatcher(inner), top);
    ASSERT_EQ(jpatcher_get_hubholder_ext(inner, 1), inner);
    object *a = param_box(inner, "param freq @min 0 @max 100");
    object *b = param_box(inner, "param freq @min 0 @max 100");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(object_attr_get(host, gensym("freq")), nullptr);
    atom v;
    atom_setfloat(&v, 40);
    object_attr_setvalueof(host, gensym("freq"), 1, &v);
    long ac = 0;
    // Null on the first call, so the memory comes from the callee. The second call passes the same
    // pointer on, and one free ends it.
    atom *av = nullptr;
    call<long>(a, "getvalueof", &ac, &av);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 40);
    call<long>(b, "getvalueof", &ac, &av);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 40);
    sysmem_freeptr(av);
    // Reading reads the first box.
    atom w;
    atom_setfloat(&w, 7);
    // Sets box a directly, not through the host; the host then reads 7 from it.
    call<long>(a, "setvalueof", 1L, &w);
    EXPECT_DOUBLE_EQ(attr(host, "freq"), 7);
    // Clipped to the range.
    atom_setfloat(&v, 500);
    object_attr_setvalueof(host, gensym("freq"), 1, &v);
    EXPECT_DOUBLE_EQ(attr(host, "freq"), 100);
    // Freeing one keeps the attribute; freeing the last removes it.
    object *box_a = nullptr;
    // Freeing the box frees its object too. Box a, the one the host reads from, goes first, so the
    // attribute must survive on b alone.
    object_obex_lookup(a, gensym("#B"), &box_a);
    object_free(box_a);
    EXPECT_NE(object_attr_get(host, gensym("freq")), nullptr);
    object *box_b = nullptr;
    object_obex_lookup(b, gensym("#B"), &box_b);
    object_free(box_b);
    EXPECT_EQ(object_attr_get(host, gensym("freq")), nullptr);
}

TEST_F(ParamBox, TheHostsAttributeDefaultsToAnInitialValueThatIsOn) {
    make_abstraction();
    // The value is compared only where has_default is true; the other row stops once the missing
    // default is confirmed.
    struct row {
        const char *text;
        const char *name;
        bool has_default;
        double value;
    };
    const row rows[] = {
        {"param level @min 0 @max 1 @default 0.5", "level", true, 0.5},
        {"param plain @min 0 @max 1", "plain", false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_NE(param_box(inner, r.text), nullptr);
        ASSERT_NE(object_attr_get(host, gensym(r.name)), nullptr);
        // Looks for "default" on the host's attribute, not on the host itself. It exists only when
        // the box was given @default.
        object *def = object_attr_attr_get(host, gensym(r.name), gensym("default"));
        EXPECT_EQ(def != nullptr, r.has_default);
        if (!def) continue;
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(object_attr_attr_getvalueof(host, gensym(r.name), gensym("default"), &ac, &av), 0);
        ASSERT_EQ(ac, 1);
        EXPECT_DOUBLE_EQ(atom_getfloat(av), r.value);
        sysmem_freeptr(av);
    }
}

}  // namespace
