// Subpatchers shown as tabs of their parent: the order of the tabs by their
// boxes' places (kept when a box moves), the root tab and its name, the
// tabs' names following their patchers' titles and names, turning the last
// tab off, a top-level patcher's setting, a subpatcher read with the
// setting, and the tab controller told to sort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// The window frame's tab controller as a recording stand-in: counts the
// "sorttabs" it is sent and answers `answer`.
struct tab_controller {
    object ob;
    long sorts;
    long answer;
};

qorclass *controller_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.tabcontroller", nullptr, nullptr, sizeof(tab_controller), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(+[](tab_controller *x, void *) -> void * {
                            ++x->sorts;
                            return reinterpret_cast<void *>(static_cast<intptr_t>(x->answer));
                        }),
                        "sorttabs", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Tabs : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        host = make_patcher();
    }
    void TearDown() override {
        object_free(host);
        close_orphan_views();
    }
    object *sub(const char *name, double x, double y) {
        t_jbox *b = make_newobj(host, std::string("p ") + name, x, y);
        EXPECT_NE(b, nullptr);
        return jbox_getobject(b);
    }
    // The tab patchers' names in the host's order.
    std::vector<std::string> tabs() {
        std::vector<std::string> out;
        for (long i = 0; i < 10; ++i) {
            auto *p = static_cast<object *>(
                object_method(host, gensym("gettabpatcherbyindex"), reinterpret_cast<void *>(static_cast<intptr_t>(i))));
            if (!p) break;
            out.push_back(p == host ? "(root)" : jpatcher_get_name(p)->name);
        }
        return out;
    }
    object *host = nullptr;
};

TEST_F(Tabs, TabsFollowTheirBoxesLeftEdgeThenTop) {
    object_attr_setlong(host, gensym("showrootpatcherontab"), 0);
    object *lower = sub("lower", 100, 200), *upper = sub("upper", 100, 50), *right = sub("right", 300, 10);
    for (object *p : {right, lower, upper}) object_attr_setlong(p, gensym("showontab"), 1);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"upper", "lower", "right"}));
    EXPECT_EQ(object_attr_getlong(lower, gensym("showontab")), 1);
    // Moving a box left of the others reorders the tabs.
    t_rect r{20, 400, 60, 22};
    jbox_set_patching_rect(reinterpret_cast<t_jbox *>(jpatcher_get_box(right)), &r);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"right", "upper", "lower"}));
    EXPECT_EQ(object_method(host, gensym("gettabpatcherbyname"), gensym("lower")), lower);
    EXPECT_EQ(object_method(host, gensym("gettabpatcherbyname"), gensym("nowhere")), nullptr);
}

TEST_F(Tabs, TheRootTabComesFirstAndGoesWithTheLastSubpatcherTab) {
    object_attr_setlong(host, gensym("showrootpatcherontab"), 1);
    object *only = sub("only", 10, 10);
    object_attr_setlong(only, gensym("showontab"), 1);
    ASSERT_EQ(tabs(), (std::vector<std::string>{"(root)", "only"}));
    // The root tab's name.
    object *root = nullptr;
    ASSERT_EQ(object_obex_lookup(host, gensym("##tabrecord##"), &root), 0);
    const std::string title = jpatcher_get_title(host) && *jpatcher_get_title(host)->name
                                  ? jpatcher_get_title(host)->name
                                  : "unnamed";
    EXPECT_EQ(std::string(object_attr_getsym(root, gensym("tabname"))->name), title + " (root)");
    // Turning the only tab off frees the root record and the list.
    object_attr_setlong(only, gensym("showontab"), 0);
    EXPECT_TRUE(tabs().empty());
    object *left = nullptr;
    EXPECT_NE(object_obex_lookup(host, gensym("##tabrecord##"), &left), 0);
    EXPECT_NE(object_obex_lookup(host, gensym("##tablist##"), &left), 0);
}

// A tab is named by its patcher's window title: the title when it has one,
// else its name; the host's own tab adds " (root)". A patcher renamed or
// retitled tells its host, whose views then show the new name.
TEST_F(Tabs, TabsAreNamedByTheirPatchersWindowTitlesAndFollowRenames) {
    object_attr_setsym(host, gensym("name"), gensym("song"));
    object_attr_setlong(host, gensym("showrootpatcherontab"), 1);
    object *voice = sub("voice", 10, 10);
    object_attr_setlong(voice, gensym("showontab"), 1);
    object *view = make_view(host);
    const auto name_of_tab = [](object *p) {
        object *record = nullptr;
        if (object_obex_lookup(p, gensym("##tabrecord##"), &record) != 0) return std::string("(no tab)");
        return std::string(object_attr_getsym(record, gensym("tabname"))->name);
    };
    const auto told = [&] {
        long n = 0;
        for (const view_note &note : notes_of(view)) n += note.selector == "tabschanged";
        return n;
    };
    EXPECT_EQ(name_of_tab(host), "song (root)");
    EXPECT_EQ(name_of_tab(voice), "voice");
    const struct {
        const char *attribute, *value, *shown;
    } renames[] = {
        {"title", "Lead Voice", "Lead Voice"},  // a title wins over the name
        {"title", "", "voice"},                  // without one the name shows again
        {"name", "choir", "choir"},
    };
    for (const auto &c : renames) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.value);
        const long before = told();
        object_attr_setsym(voice, gensym(c.attribute), gensym(c.value));
        EXPECT_EQ(name_of_tab(voice), c.shown);
        EXPECT_GT(told(), before) << "the host's views are told to show the new name";
    }
    const long before = told();
    object_attr_setsym(host, gensym("title"), gensym("Album"));
    EXPECT_EQ(name_of_tab(host), "Album (root)");
    EXPECT_GT(told(), before);
    object_free(view);
}

TEST_F(Tabs, ATopLevelPatcherHasNoTabToShowOn) {
    object_attr_setlong(host, gensym("showontab"), 1);
    EXPECT_TRUE(tabs().empty());
    EXPECT_EQ(object_attr_getlong(host, gensym("showontab")), 1) << "the setting is kept for when it has a host";
}

// A subpatcher read with the setting joins the tabs when it is put into its
// box; the tab controller is told to sort.
TEST_F(Tabs, ASubpatcherReadWithTheSettingJoinsItsHostsTabs) {
    object_attr_setlong(host, gensym("showrootpatcherontab"), 0);
    auto *controller = static_cast<tab_controller *>(object_alloc(controller_class()));
    controller->answer = 1;
    object_obex_store(host, gensym("##_tabcontroller_##"), &controller->ob);
    t_dictionary *d = dictionary_fromjson(R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "qorclass": "newobj",
        "text": "p tabbed", "patching_rect": [10, 10, 60, 22], "patcher": {"boxes": [], "lines": [],
        "showontab": 1}}}], "lines": []}})");
    ASSERT_NE(d, nullptr);
    object *built = jpatcher_load_fromdictionary("tabbed.qorpat", 0, d, 0, nullptr);
    object_free(d);
    ASSERT_NE(built, nullptr);
    object *inner = jbox_getobject(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(built, 0)));
    ASSERT_NE(inner, nullptr);
    // The root tab is shown by default.
    EXPECT_EQ(object_method(built, gensym("gettabpatcherbyindex"), nullptr), built);
    EXPECT_EQ(object_method(built, gensym("gettabpatcherbyindex"), reinterpret_cast<void *>(1)), inner);
    object_free(built);
    object_attr_setlong(sub("late", 10, 10), gensym("showontab"), 1);
    EXPECT_GE(controller->sorts, 1);
}

TEST_F(Tabs, TheTabOrientationIsStoredSavedAndReadBack) {
    EXPECT_EQ(object_attr_getlong(host, gensym("taborientation")), 0);
    object_attr_setlong(host, gensym("taborientation"), 1);
    EXPECT_EQ(object_attr_getlong(host, gensym("taborientation")), 1);
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(host, d), 0);
    object *saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("patcher"), &saved), 0);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(saved), gensym("taborientation"), &v), 0);
    EXPECT_EQ(v, 1);
    // Read back as it was saved: the tabs of the opened patcher are on the left.
    object *reopened = jpatcher_load_fromdictionary("reopened.qorpat", 0, d, 0, nullptr);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(object_attr_getlong(reopened, gensym("taborientation")), 1);
    object_free(reopened);
    object_free(d);
}

}  // namespace
