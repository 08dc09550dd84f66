// The host sequencer's colours: the default table, the colours the host
// sends, lookups by index and name, and whether an object runs in a device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "corpus_replay.h"
#include "fuzz/hostcolors_checks.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "plugdevice_standin.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

using qor::kernel::bound_function;

namespace {

// gensym gives equal text the same pointer, so the tests compare names with plain pointer
// equality.
symbol *S(const char *s) { return gensym(s); }

// Reads the binding afresh at every call and gives null while nothing is bound; SetUp stops a test
// in that case.
object *global() { return static_cast<object *>(S("param_global_instance")->binding); }

// Calls the method the way a sender of the message would, by looking it up on the instance. A
// failed ASSERT here leaves just this helper, and the calling test goes on. The dictionary stays
// the caller's to free.
void colors_changed(t_dictionary *d) {
    method m = zgetfn(global(), S("colors_changed"));
    ASSERT_NE(m, nullptr);
    qor::kernel::fn_cast<void (*)(object *, t_dictionary *)>(m)(global(), d);
}

// The tolerance absorbs rounding in a double but not a detour through float: 0.1 stored as a float
// is already off by about 1.5e-9.
void expect_colour(const t_jrgba &c, double r, double g, double b, double a, const std::string &what) {
    EXPECT_NEAR(c.red, r, 1e-12) << what;
    EXPECT_NEAR(c.green, g, 1e-12) << what;
    EXPECT_NEAR(c.blue, b, 1e-12) << what;
    EXPECT_NEAR(c.alpha, a, 1e-12) << what;
}

class HostColors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(global(), nullptr) << "the parameter layer makes the instance at start";
        // The instance is shared by the whole process, so each test starts by putting the default
        // table back.
        param_global_initializecolors();
    }
    // Runs after a failed assertion in the test body too, so host colours don't leak into later
    // tests.
    void TearDown() override { param_global_initializecolors(); }
};

TEST_F(HostColors, TheTableByIndexAndName) {
    // With 72 colours the valid indexes run from 0 to 71; the rows below include both ends.
    EXPECT_EQ(tarv_default_color_count(), 72);
    const struct {
        int index;
        const char *name;
        int r, g, b, a;
    } rows[] = {{0, "surface_bg", 135, 135, 135, 255},
                {14, "key_assignment", 255, 100, 0, 255},
                {15, "midi_assignment", 64, 52, 239, 255},
                {45, "input_curve_color", 255, 255, 255, 38},
                {71, "scale_awareness", 190, 152, 255, 255}};
    for (const auto &r : rows) {
        EXPECT_STREQ(tarv_default_color_string(r.index), r.name);
        EXPECT_EQ(tarv_default_color_symbol(r.index), S(r.name));
        EXPECT_STREQ(tarv_default_dynamic_color_string(r.index), (std::string("tarv_") + r.name).c_str());
        // input_curve_color is the one row that isn't opaque (38 / 255, about 0.149), so it alone
        // would show an alpha that is ignored.
        expect_colour(tarv_default_color_rgba(r.index), r.r / 255.0, r.g / 255.0, r.b / 255.0, r.a / 255.0, r.name);
        char text[128];
        // The string form has fifteen decimals per channel, so 135 / 255 must read
        // 0.529411764705882. Four such numbers and three spaces take 71 characters, well within
        // the buffer.
        std::snprintf(text, sizeof text, "%0.15f %0.15f %0.15f %0.15f", r.r / 255.0, r.g / 255.0, r.b / 255.0,
                      r.a / 255.0);
        EXPECT_STREQ(tarv_default_color_rgbastring(r.index), text);
    }
    // 72 is the first index past the end. Outside the table the strings are empty rather than
    // null, and the colour is fully transparent.
    for (int outside : {72, -1, 1000}) {
        EXPECT_STREQ(tarv_default_color_string(outside), "");
        EXPECT_EQ(tarv_default_color_symbol(outside), S(""));
        EXPECT_STREQ(tarv_default_dynamic_color_string(outside), "");
        EXPECT_STREQ(tarv_default_color_rgbastring(outside), "");
        expect_colour(tarv_default_color_rgba(outside), 0, 0, 0, 0, "outside");
    }
}

TEST_F(HostColors, NamesWithThePrefixOrUnknown) {
    for (const char *name : {"control_selection", "tarv_control_selection"}) {
        t_jrgba c = {};
        EXPECT_EQ(object_parameter_color_get(nullptr, S(name), &c), 0) << name;
        expect_colour(c, 1, 181 / 255.0, 50 / 255.0, 1, name);
    }
    // The start values show what a failed lookup touches: red, green and blue keep theirs, while
    // alpha goes from 0 to 1.
    t_jrgba c = {0.5, 0.25, 0.125, 0};
    EXPECT_EQ(object_parameter_color_get(nullptr, S("no_such_colour"), &c), -1);
    expect_colour(c, 0.5, 0.25, 0.125, 1, "only alpha set");
    expect_colour(tarv_default_color_rgba_from_symbol(S("no_such_colour")), 0, 0, 0, 1, "opaque black");
}

TEST_F(HostColors, TheHostsColoursReachLookupsAndTheThemeColour) {
    // One entry for each case: three numbers, which get alpha 1; four numbers, which bring their
    // own alpha; a value that isn't a list; and channels out of range.
    t_dictionary *d = dictionary_fromjson(R"({"control_bg": [0.1, 0.2, 0.3], "value_arc": [0.5, 0.5, 0.5, 0.5],)"
                                          R"( "lcd_bg": "red", "led_bg": [2, -1, 0.5, 7]})");
    ASSERT_NE(d, nullptr);
    colors_changed(d);
    // Freed before the first lookup, so the colours must have been taken over by then.
    object_free(d);
    expect_colour(tarv_default_color_rgba(1), 0.1, 0.2, 0.3, 1, "control_bg");
    t_jrgba theme = {};
    ASSERT_EQ(jcolor_getcolor(S("tarv_control_bg"), &theme, nullptr), 0);
    expect_colour(theme, 0.1, 0.2, 0.3, 1, "tarv_control_bg");
    expect_colour(tarv_default_color_rgba_from_symbol(S("value_arc")), 0.5, 0.5, 0.5, 0.5, "four numbers");
    // Unreadable: skipped; out of range: clamped.
    expect_colour(tarv_default_color_rgba(37), 40 / 255.0, 40 / 255.0, 40 / 255.0, 1, "lcd_bg kept");
    // Each channel is clamped to 0..1 by itself: 2 becomes 1, -1 becomes 0, 0.5 stays and 7
    // becomes 1.
    expect_colour(tarv_default_color_rgba(23), 1, 0, 0.5, 1, "led_bg clamped");
    // Back to the table.
    param_global_initializecolors();
    expect_colour(tarv_default_color_rgba(1), 165 / 255.0, 165 / 255.0, 165 / 255.0, 1, "control_bg again");
}

TEST_F(HostColors, TheInstanceNamesIndexes) {
    method to_name = zgetfn(global(), S("index_to_colorname"));
    method to_index = zgetfn(global(), S("colorname_to_index"));
    ASSERT_TRUE(to_name && to_index);
    auto name = qor::kernel::fn_cast<symbol *(*)(object *, t_atom_long)>(to_name);
    auto index = qor::kernel::fn_cast<t_atom_long (*)(object *, symbol *)>(to_index);
    EXPECT_EQ(name(global(), 6), S("control_selection"));
    // One past the end gives null here, unlike tarv_default_color_symbol, which gives the empty
    // symbol.
    EXPECT_EQ(name(global(), 72), nullptr);
    EXPECT_EQ(index(global(), S("play")), 69);
    EXPECT_EQ(index(global(), S("nothing")), -1);
    EXPECT_EQ(object_attr_getlong(global(), S("apply_modulation")), 1);
}

TEST_F(HostColors, EveryInputOfTheFuzzCorpusHolds) { qor::test::replay_corpus("hostcolors", qor::fuzz::hostcolors_check); }

// --- Devices ------------------------------------------------------------------------------

TEST(HostContext, ASubpatcherOfADevicePatcherIsInADeviceAndInTheHostOnlyWithItsOwner) {
    using test_fn = long (*)(object *);
    auto in_device = bound_function<test_fn>("object_is_in_device");
    auto in_host = bound_function<test_fn>("object_is_in_Tarv");
    ASSERT_TRUE(in_device && in_host);
    qor::test::install_patcher_standins();
    qor::test::install_plugdevice_standins();
    object *top = qor::test::make_patcher();
    t_jbox *sub = qor::test::make_newobj(top, "p inner");
    ASSERT_NE(sub, nullptr);
    object *inner = jbox_get_object(&sub->b_ob);
    // The inner patcher must know its box, since the box is its link to the patcher around it.
    if (!jpatcher_get_box(inner)) object_method(inner, S("imbed"), sub);  // as the box's view does
    t_jbox *pass = qor::test::make_newobj(inner, "pt.pass");
    ASSERT_NE(pass, nullptr);
    object *o = jbox_get_object(&pass->b_ob);
    EXPECT_FALSE(in_device(o));
    EXPECT_FALSE(in_host(o));
    EXPECT_FALSE(in_device(nullptr));

    // The top patcher holds a device file.
    object *project = qor::test::make_patcher();
    atom a;
    atom_setobj(&a, project);
    object_attr_setvalueof(top, S("project"), 1, &a);
    // The device state is set up from the project and this entry together; the test doesn't try
    // either alone.
    object_obex_store(top, S("##tzdv##"), reinterpret_cast<object *>(dictionary_new()));
    // The object sits one patcher below top, so the answer has to come from an enclosing patcher.
    EXPECT_TRUE(in_device(o));
    EXPECT_TRUE(in_device(top));
    EXPECT_FALSE(in_host(o)) << "no plug device";

    for (const char *device : {"qortilde_plugdevice", "tarvowner", "qtx_device"}) {
        object *d = qor::test::make_plugdevice(device);
        // Stored without passing ownership: the loop frees the device itself, and takes the entry
        // out first so that top never holds a freed pointer.
        object_obex_storeflags(top, S("##plugdevice##"), d, OWNFLAG_KEEP);
        // A plug device alone isn't enough: the answer is yes for tarvowner and qtx_device, and no
        // for qortilde_plugdevice.
        EXPECT_EQ(in_host(o) != 0, std::string(device) != "qortilde_plugdevice") << device;
        object_obex_chuck(top, S("##plugdevice##"));
        object_free(d);
    }
    atom none;
    atom_setobj(&none, nullptr);
    // Top lets go of the project before either patcher is freed.
    object_attr_setvalueof(top, S("project"), 1, &none);
    object_free(top);
    object_free(project);
    qor::test::close_orphan_views();
}

}  // namespace
