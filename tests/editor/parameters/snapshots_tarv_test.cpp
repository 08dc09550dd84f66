// Snapshots in the host-sequencer edition: its patchers keep no snapshot
// list and answer none of the snapshot messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_loader.h"

namespace {

// The lambda runs while the globals are initialized, before main and so before the test body,
// which makes the flags visible by the time the library is asked for them. The last argument of
// setenv replaces a value already set outside. 0x0e is 8 + 4 + 2, so it includes the 0x08 bit that
// the test requires before it checks anything else.
const int kHostSequencer = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "0x0e", 1);
    return 1;
}();

TEST(SnapshotsHostSequencer, APatcherHasNoListAndNoSnapshotMessages) {
    qor::test::install_patcher_standins();
    ASSERT_NE(qor_target_flags_get() & 0x08, 0);
    // A document that holds snapshots loads without them.
    t_dictionary *d = dictionary_fromjson(
        R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)"
        R"({"box": {"id": "obj-1", "qorclass": "newobj", "text": "param gain @min 0 @max 1", "patching_rect": [10, 10, 60, 22]}})"
        R"(], "lines": [], "snapshot": {"filetype": "YorvSnapshot", "version": 2, "name": "snapshotlist", "type": "list",)"
        R"( "embed": 1, "snapshotlist": {"current_snapshot": 0, "entries": [{"filetype": "YorvSnapshot", "version": 2,)"
        R"( "name": "one", "type": "patcher", "embed": 1, "snapshot": {"valuedictionary": {}}}]}}}})");
    ASSERT_NE(d, nullptr);
    object *p = jpatcher_load_fromdictionary("Device.qorpat", 0, d, 0, nullptr);
    object_free(d);
    loadbang_dequeue();
    ASSERT_NE(p, nullptr);
    // zgetfn looks a method up without calling it, so a null answer proves that the patcher has no
    // such method, where a call could not tell a missing method from one that returned null.
    for (const char *selector : {"snapshot", "addsnapshot", "restore", "deletesnapshot", "getnumsnapshots",
                                 "snapshotlist", "cansnapshot", "createsnapshotpayload", "applysnapshot"})
        EXPECT_EQ(zgetfn(p, gensym(selector)), nullptr) << selector;
    EXPECT_EQ(object_attr_get(p, gensym("autosave")), nullptr);
    object *list = nullptr;
    // A result other than 0 means that no list object is stored under the name, so the patcher has
    // no list at all, not just an empty one.
    EXPECT_NE(object_obex_lookup(p, gensym("snapshotlist"), &list), 0);
    // Its saved document carries no snapshots.
    t_dictionary *saved = dictionary_new();
    object_method(p, gensym("appendtodictionary"), saved);
    object *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(saved, gensym("patcher"), &inner), 0);
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(inner), gensym("snapshot")));
    object_free(saved);
    object_free(p);
}

}  // namespace
