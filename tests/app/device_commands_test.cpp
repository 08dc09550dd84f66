// The receiver's device-file and collective commands: "maketzdv" with its
// argument forms, "dumpxpcolls" switching the collective reader's trace, and
// "checkpatcherversion" warning about newer major versions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "collective_bytes.h"
#include "folder_fixture.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "quiet_core_table.h"

using namespace qor::test;
namespace b = qor::test::bytes;

namespace {

object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

class DeviceCommands : public folder_test {
protected:
    void send(const char *selector, std::vector<atom> args) {
        typedmess(receiver(), gensym(selector), static_cast<short>(args.size()), args.data());
    }
    console heard;
    core_table_scope scope{&heard};
};

const std::string kPatcher = R"({"patcher": {"boxes": []}})";

TEST_F(DeviceCommands, MaketzdvWritesTheDeviceBesideThePatcher) {
    write("lead.qorpat", kPatcher);
    send("maketzdv", {S("m"), S("lead.qorpat"), L(folder_), S("Bass")});
    EXPECT_EQ(read_file(path("lead.tzdv")),
              b::block("ampf", "mmmm") + b::block("anno", std::string("Bass\0", 5)) + b::block("ptch", kPatcher));
    // Two arguments: the kind and a file found along the search path.
    const t_path saved = path_getdefault();
    path_setdefault(folder_, 0);
    write("pad.qorpat", kPatcher);
    send("maketzdv", {S("instrument"), S("pad.qorpat")});
    EXPECT_EQ(read_file(path("pad.tzdv")), b::block("ampf", "iiii") + b::block("ptch", kPatcher));
    // A first argument that is no kind is the file; the kind stays audio.
    write("keys.qorpat", kPatcher);
    send("maketzdv", {S("keys.qorpat"), S("ignored")});
    EXPECT_EQ(read_file(path("keys.tzdv")), b::block("ampf", "aaaa") + b::block("ptch", kPatcher));
    path_setdefault(saved, 0);
    // Without a file the dialog asks; cancelled, nothing is written.
    send("maketzdv", {S("m")});
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(DeviceCommands, DumpxpcollsSwitchesTheReadersTrace) {
    write("traced.qbf", b::collective({{"a.txt", "x"}}));
    const t_fourcc type = ('q' << 24) | ('b' << 16) | ('@' << 8) | 'c';
    for (long on : {1, 0}) {
        heard.clear();
        send("dumpxpcolls", {L(on)});
        t_xpcoll *x = xpcoll_open("traced.qbf", folder_, type, 0, 0, nullptr);
        ASSERT_NE(x, nullptr);
        xpcoll_reference(x);
        xpcoll_dereference(x);
        EXPECT_EQ(heard.heard("reading directory: starts at offset 17"), on == 1) << on;
        EXPECT_EQ(heard.heard("  filename: a.txt"), on == 1) << on;
    }
}

TEST_F(DeviceCommands, CheckpatcherversionWarnsAboutANewerMajorVersionAndAlwaysAnswersZero) {
    method check = zgetfn(receiver(), gensym("checkpatcherversion"));
    ASSERT_NE(check, nullptr);
    auto ask = reinterpret_cast<long (*)(object *, long, long, long)>(reinterpret_cast<void (*)()>(check));
    EXPECT_EQ(ask(receiver(), 9, 5, 0), 0);
    EXPECT_TRUE(heard.lines().empty());
    EXPECT_EQ(ask(receiver(), 10, 0, 1), 0);
    const std::vector<std::string> lines = heard.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "You are opening a patcher or device created with Qor 10 in an older");
    EXPECT_EQ(lines[1], "version of the software (9.1.2). It's possible that everything");
    EXPECT_EQ(lines[4].rfind("is available from ", 0), 0u);
}

}  // namespace
