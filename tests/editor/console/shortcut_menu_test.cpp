// The "+" shortcut's menu: the named objects and receive names of the
// command line's patcher, then the receive names of other patchers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/console/shortcut_menu.h"
#include "qor/qor.h"

namespace {

using qor::editor::console::receiver_menu;
using qor::editor::console::receiver_menu_build;

symbol *S(const char *s) { return gensym(s); }

object *new_patcher() { return static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr)); }

std::vector<std::string> lines(const receiver_menu &m) {
    std::vector<std::string> out;
    for (const auto &e : m.entries) out.push_back(e.header ? "# " + e.text : std::to_string(e.id) + " " + e.text);
    return out;
}

// First: the program has no receive names yet.
TEST(ShortcutMenu, NoNamesNoMenu) {
    object *p = new_patcher();
    ASSERT_TRUE(newobject_sprintf(p, "@qorclass newobj @text \"receive ##only\""));
    const receiver_menu m = receiver_menu_build(p);
    EXPECT_TRUE(m.named.empty());
    EXPECT_TRUE(m.global.empty());
    EXPECT_TRUE(m.entries.empty());
    object_free(p);
}

TEST(ShortcutMenu, NamedObjectsThenReceivesThenOtherPatchers) {
    object *p = new_patcher();
    object *other = new_patcher();
    object_attr_setsym(p, S("name"), S("synth"));
    ASSERT_TRUE(newobject_sprintf(p, "@qorclass newobj @text \"receive tick\""));
    ASSERT_TRUE(newobject_sprintf(p, "@qorclass newobj @text \"receive ##hidden\""));
    ASSERT_TRUE(newobject_sprintf(p, "@qorclass newobj @text \"send osc\" @varname osc"));
    ASSERT_TRUE(newobject_sprintf(p, "@qorclass newobj @text \"send gain\" @varname gain"));
    ASSERT_TRUE(newobject_sprintf(other, "@qorclass newobj @text \"receive elsewhere\""));
    ASSERT_TRUE(newobject_sprintf(other, "@qorclass newobj @text \"receive a##b\""));

    const receiver_menu m = receiver_menu_build(p);
    const std::string name = jpatcher_get_name(p)->name;
    // In the patcher's order of its boxes.
    std::vector<std::string> expected = {"# Named Objects in " + name, "1 ::gain (send)", "2 ::osc (send)",
                                         "# Receive Objects in " + name, "3 tick"};
    std::vector<std::string> got = lines(m);
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5), expected);
    // Every other name of the program, never one holding "##", never one listed already.
    ASSERT_GT(got.size(), 6u);
    EXPECT_EQ(got[5], "# Receive Objects in Other Patchers");
    bool elsewhere = false;
    for (size_t i = 6; i < got.size(); ++i) {
        EXPECT_EQ(got[i].find("##"), std::string::npos) << got[i];
        EXPECT_NE(got[i].substr(got[i].find(' ') + 1), "tick");
        elsewhere = elsewhere || got[i] == "10000 elsewhere" || got[i].find(" elsewhere") != std::string::npos;
    }
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(m.namedobjects, 2);

    // Without a patcher the program's names make a menu of their own.
    const receiver_menu alone = receiver_menu_build(nullptr);
    ASSERT_FALSE(alone.entries.empty());
    EXPECT_EQ(lines(alone)[0], "# Receive Objects");
    object_free(p);
    object_free(other);
}

}  // namespace
