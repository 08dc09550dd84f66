// Snapshots in the runtime application: files keep their embedding, a
// missing file is not written again, and importing a file twice replaces
// the first import, since no copy is made of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_snapshots.h"
#include "snapshot_support.h"

namespace {

namespace fs = std::filesystem;

using snaptest::A;
using snaptest::send;

long ask(object *p, const char *selector, long index = 0) {
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method(p, gensym(selector), reinterpret_cast<void *>(index))));
}

object *load(const char *name) {
    return snaptest::param_patcher(name, {"param gain @min 0 @max 1", "param pan @min -1 @max 1"});
}

TEST(SnapshotsRuntime, EmbeddingAndMissingFilesStayAsTheyAre) {
    qor::test::install_patcher_standins();
    ASSERT_EQ(qor_target_flags_get() & 0x0c, 0x04) << "a plain runtime";
    object *p = load("Player.qorpat");
    ASSERT_NE(p, nullptr);
    send(p, "addsnapshot");
    ASSERT_EQ(ask(p, "getnumsnapshots"), 1);
    const long embedded = ask(p, "getembedsnapshot");
    send(p, "setembedsnapshot", {A(0), A(embedded ? 0 : 1)});
    EXPECT_EQ(ask(p, "getembedsnapshot"), embedded) << "the embedding is the document's own";
    object_free(p);
}

TEST(SnapshotsRuntime, ImportingTheSameFileTwiceReplacesTheFirst) {
    qor::test::install_patcher_standins();
    const fs::path dir = fs::temp_directory_path() / ("snapruntime" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "shared.qorsnap").string();
    std::ofstream(file) << R"({"filetype": "YorvSnapshot", "version": 2, "minorversion": 0, "name": "shared",
        "origin": "Elsewhere", "type": "patcher", "subtype": "Undefined", "embed": 0,
        "snapshot": {"valuedictionary": {"parameter_values": {"gain": 0.25}}}})";
    object *p = load("Player.qorpat");
    ASSERT_NE(p, nullptr);
    send(p, "importsnapshot", {A(-1), A(file.c_str())});
    ASSERT_EQ(ask(p, "getnumsnapshots"), 1);
    EXPECT_EQ(snaptest::file_at(p, 0), file) << "no copy: the snapshot refers to the file read";
    send(p, "importsnapshot", {A(-1), A(file.c_str())});
    EXPECT_EQ(ask(p, "getnumsnapshots"), 1);
    // The file is gone: nothing writes it again, and the snapshot still restores from the document.
    fs::remove(file);
    send(p, "restore", {A(0)});
    EXPECT_FALSE(fs::exists(file));
    object_free(p);
    fs::remove_all(dir);
}

}  // namespace
