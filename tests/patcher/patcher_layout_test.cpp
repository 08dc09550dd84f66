// A box's text laid out when its patcher is first shown, drawing order taken
// from a box dictionary, and the file path of a patcher inside a device.
#include <gtest/gtest.h>

#include <string>

#include "folder_fixture.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

class Layout : public folder_test {
protected:
    void SetUp() override {
        // The base class sets up first, because the tests use its folder.
        folder_test::SetUp();
        install_patcher_standins();
        patcher = make_patcher();
    }
    void TearDown() override { object_free(patcher); }

    t_jbox *box(const std::string &extra) {
        // The extra text is pasted in straight after the rectangle, so it must be empty or begin
        // with a comma.
        return make_box_from_json(patcher, "newobj",
                                  "{\"qorclass\": \"newobj\", \"text\": \"pt.pass 1\", \"patching_rect\": [0, 0, 35, 22]" +
                                      extra + "}");
    }
    // The lookup can succeed and still yield null, so both the return code and the pointer are
    // tested.
    static bool has_textinfo(t_jbox *b) {
        object *o = nullptr;
        return object_obex_lookup(b, gensym("boxtextinfo"), &o) == 0 && o;
    }
    // Each id is followed by a space, the last one too, which is why the expected strings end in a
    // space.
    std::string order() {
        std::string ids;
        for (long i = 0; i < jpatcher_get_count(patcher); ++i)
            ids += reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i))->b_id->name + std::string(" ");
        return ids;
    }

    // Members are destroyed in reverse order, so the console must stand before the scope that uses
    // it.
    console heard;
    core_table_scope scope{&heard};
    object *patcher = nullptr;
};

// The stand-in text field: 7 units a character, 15 a line.
class TextLayout : public Layout {
protected:
    fixed_textfield_metrics_scope metrics;
};

TEST_F(TextLayout, WaitsUntilThePatcherIsFirstShown) {
    // The text "pt.pass 1" has 9 characters, so at a width of 35 it would break into two lines of
    // 15. The saved line count of 1 instead has the box widened to 9 * 7 = 63 when the patcher is
    // shown.
    t_jbox *b = box(", \"linecount\": 1");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->b_state & JBOX_STATE_DEFERTEXT) << "no view shows the patcher yet";
    EXPECT_TRUE(has_textinfo(b));
    EXPECT_EQ(b->b_patching_rect.width, 35) << "kept as given while deferred";

    jpatcher_update_boxes_before_vis(patcher);
    EXPECT_FALSE(b->b_state & JBOX_STATE_DEFERTEXT);
    EXPECT_FALSE(has_textinfo(b)) << "the request is used once";
    EXPECT_EQ(b->b_patching_rect.height, 15) << "one line, as saved";
    EXPECT_EQ(b->b_patching_rect.width, 63);

    // The field is written directly, so no layout is triggered by the change itself. A second
    // layout to one line would widen the box again.
    b->b_patching_rect.width = 35;
    jpatcher_update_boxes_before_vis(patcher);
    EXPECT_EQ(b->b_patching_rect.width, 35) << "laid out once only";
}

TEST_F(TextLayout, ABoxWithoutLayoutEntriesKeepsItsLinesWhenShown) {
    // With no line count saved, the width of 35 is kept and only the height changes, from 22 to 2
    // * 15 = 30.
    t_jbox *b = box("");
    ASSERT_NE(b, nullptr);
    jpatcher_update_boxes_before_vis(patcher);
    EXPECT_EQ(b->b_patching_rect.width, 35);
    EXPECT_EQ(b->b_patching_rect.height, 30) << "only measured: two lines of five characters";
}

TEST_F(Layout, DrawingOrderFromTheBoxDictionary) {
    box(", \"id\": \"obj-1\"");
    box(", \"id\": \"obj-2\"");
    box(", \"id\": \"obj-3\"");
    ASSERT_EQ(order(), "obj-3 obj-2 obj-1 ") << "new boxes enter at the head";
    box(", \"id\": \"obj-4\", \"orderbefore\": \"obj-2\"");
    EXPECT_EQ(order(), "obj-3 obj-4 obj-2 obj-1 ");
    // The end of this list is the front of the drawing order, so obj-5 comes last in the string.
    box(", \"id\": \"obj-5\", \"orderbefore\": \"obj-99\", \"orderfront\": 1");
    EXPECT_EQ(order(), "obj-3 obj-4 obj-2 obj-1 obj-5 ") << "an unknown box to go before: to the front";
}

// A patcher of a plug-in device reports the file it was loaded from, not the
// volume it was given as a path id.
struct device_object {
    object ob;
};
// There is no constructor or destructor, so the test allocates the device directly with
// object_alloc.
qorclass *device_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("qortilde_plugdevice", nullptr, nullptr, sizeof(device_object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(Layout, APluginPatcherNamesItsFileInItsDevicesFolder) {
    auto *device = static_cast<object *>(object_alloc(device_class()));
    // The patcher only refers to the device and the test keeps ownership. That is why the entry is
    // set to null before the device is freed at the end.
    object_obex_storeflags(patcher, gensym("##plugdevice##"), device, OWNFLAG_DATA);
    object_obex_storelong(patcher, gensym("###pluginvol###"), folder_);
    object_obex_storesym(patcher, gensym("###pluginfilename###"), gensym("synth.qordev"));
    object_attr_setsym(patcher, gensym("filename"), gensym("synth.qordev"));
    object_attr_setlong(patcher, gensym("vol"), 12);  // a device volume, not a folder

    const std::string folder = jpatcher_getpathname(patcher)->name;
    // The folder may come with or without a trailing slash, so one is cut off before comparing.
    EXPECT_EQ(folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder, root_);
    EXPECT_EQ(std::string(jpatcher_getfilepath(patcher)->name), root_ + "/synth.qordev");

    // With the device gone, the stored folder and file name no longer count, and the path falls
    // back to the bare "filename" attribute with an empty folder.
    object_obex_storeflags(patcher, gensym("##plugdevice##"), nullptr, OWNFLAG_DATA);
    EXPECT_STREQ(jpatcher_getfilepath(patcher)->name, "synth.qordev") << "no device: the file name alone";
    EXPECT_STREQ(jpatcher_getpathname(patcher)->name, "");
    object_free(device);
}

}  // namespace
