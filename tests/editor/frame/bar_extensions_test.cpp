// The functions that dock a patcher file into a window, with the test's copy
// of the patcher view on an Xvfb of its own: loading a file found along the
// search path (only a patcher document; a missing one keeps the boxes),
// the hosted patcher, the toolbar button and its command (a missing icon
// makes nothing; an item goes before its neighbour with a spacer, once), the
// open state of the command and the attribute lists.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "displaced_class.h"
#include "editor/frame/bar_extensions.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "qor/qor.h"
#include "qor/qor_pathcache.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

symbol *S(const char *s) { return gensym(s); }

// A view as the command sees it: it notes the messages sent to it.
struct noting_view {
    // The object header comes first, so the address of the whole struct is also a valid object
    // pointer. object_alloc's result is cast to noting_view, and &v->ob is what gets messaged and
    // freed.
    object ob;
    // Points to a vector owned by the test. object_alloc runs no C++ constructors, so the test
    // must set it before the first message arrives, and the vector must outlive the last one.
    std::vector<std::string> *heard;
};
// Writes one line per message: the selector, then the first argument if it is a symbol. "command"
// with be_toggle is noted as "command be_toggle"; a number or any later argument is dropped. The
// count is tested before av is read, so a message without arguments is fine.
void noting_anything(noting_view *x, symbol *s, long ac, atom *av) {
    x->heard->push_back(std::string(s->name) + (ac > 0 && atom_gettype(av) == ATOM_SYM ? std::string(" ") + atom_getsym(av)->name : ""));
}
qorclass *noting_class() {
    // The static initialiser runs once per process, so the class is registered a single time
    // however many views are made.
    static qorclass *c = [] {
        qorclass *k = class_new("be.view", nullptr, nullptr, sizeof(noting_view), nullptr, 0);
        // The "anything" method gets every message without a method of its own, with its selector,
        // count and atoms, which is why noting_anything has that signature. The step through void
        // (*)() keeps compilers from warning about a cast between unlike function types.
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(noting_anything)), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Each test gets a scratch folder on the search path and a fresh host patcher, while the gui
// session is shared by the suite. Objects a test creates go into made, which TearDown frees before
// the host they were made with.
class BarExtensions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
    }
    void SetUp() override {
        // The skip leaves SetUp at once, but googletest still calls TearDown, so host can be null
        // there.
        if (!session_->ready()) GTEST_SKIP() << "no display";
        root_ = qor::test::scratch_folder("bar-extensions");
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(root_.c_str(), &folder_, name), 0);
        path_addpath(folder_, 0, 0);
        // The folder was added after any earlier cache was built, so the cache is dropped and
        // rebuilt for lookups to see it.
        path_freecache();
        path_buildcache();
        for (const char *group : {"default_excluded", "velkpatcher_hidden", "treskeditor_hidden", "readonlypatcher_hidden"})
            jcommandgroup_new(S(group), 0, nullptr);
        host = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    }
    void TearDown() override {
        for (object *o : made) object_free(o);
        if (host) object_free(host);
        path_removepath(folder_);
        path_freecache();
    }
    void write(const std::string &name, const std::string &bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the cache is rebuilt below.
        std::ofstream(root_ + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
        path_freecache();
        path_buildcache();
    }
    long boxes(object *p) {
        long n = 0;
        for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) ++n;
        return n;
    }
    // Item names from first to last. An unknown toolbar gives an empty list, an item without a
    // name gives "?", and a spacer shows up as " ".
    std::vector<std::string> items(const char *toolbar) {
        std::vector<std::string> out;
        t_jtoolbar *t = jtoolbar_lookup(S(toolbar));
        for (long i = 0, n = t ? jtoolbar_getitemcount(t) : 0; i < n; ++i) {
            symbol *name = nullptr;
            jtoolbaritem_getname(jtoolbar_getitem(t, i), &name);
            out.push_back(name ? name->name : "?");
        }
        return out;
    }

    static qor::test::gui_session *session_;
    std::string root_;
    t_path folder_ = 0;
    object *host = nullptr;
    std::vector<object *> made;
};
qor::test::gui_session *BarExtensions::session_ = nullptr;

// --- Loading --------------------------------------------------------------------------------------------

TEST_F(BarExtensions, AFileReplacesTheBoxesAndLendsItsAttributes) {
    const t_rect r{0, 0, 400, 400};
    object *p = barextension_makepatcher(host, &r);
    ASSERT_NE(p, nullptr);
    made.push_back(p);
    // This box is there to be replaced: a load that merely added the file's two boxes would leave
    // three, not the two expected below.
    newobject_sprintf(p, "@qorclass newobj @text \"+ 1\" @patching_rect 10 10 60 22");
    write("be_panel.qorpat", R"({"patcher": {"bgcolor": [0.2, 0.4, 0.6, 1.0], "openinpresentation": 1,
        "boxes": [{"box": {"id": "obj-1", "qorclass": "newobj", "text": "* 2", "patching_rect": [10, 10, 60, 22]}},
                  {"box": {"id": "obj-2", "qorclass": "newobj", "text": "* 3", "patching_rect": [10, 50, 60, 22]}}],
        "lines": []}})");
    // Only bgcolor is asked for. It is read back as locked_bgcolor, whereas openinpresentation
    // takes effect without being listed.
    symbol *attrs[] = {S("bgcolor")};
    ASSERT_EQ(barextension_load(p, "be_panel.qorpat", 1, attrs, 0), 0);
    EXPECT_EQ(boxes(p), 2);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(p, S("locked_bgcolor"), &ac, &av), 0);
    // The blue component, 0.6, is the third atom, so at least three must exist before av + 2 is
    // read.
    ASSERT_GE(ac, 3);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 2), 0.6);
    // av went in null, so the call allocated the array and the caller must free it.
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_getlong(p, S("presentation")), 1);
    EXPECT_EQ(object_attr_getlong(p, S("enablehscroll")), 0);
    EXPECT_EQ(object_attr_getlong(p, S("enablevscroll")), 0);
}

// A missing file, a file that is no patcher document and a name with a
// folder part all post "can't find" and leave the boxes.
TEST_F(BarExtensions, WhatIsNoPatcherOnTheSearchPathIsNotLoaded) {
    const t_rect r{0, 0, 400, 400};
    object *p = barextension_makepatcher(host, &r);
    made.push_back(p);
    newobject_sprintf(p, "@qorclass newobj @text \"+ 1\" @patching_rect 10 10 60 22");
    // The content is a proper patcher document, so only the file name can cause the refusal. The
    // next file is the reverse: the right extension with unreadable content.
    write("be_notes.txt", R"({"patcher": {"boxes": [], "lines": []}})");
    write("be_broken.qorpat", "not json at all");
    const std::string outside = root_ + "/be_panel.qorpat";
    for (const std::string &name : {std::string("be_nowhere.qorpat"), std::string("be_notes.txt"),
                                    std::string("be_broken.qorpat"), outside}) {
        // A new console for each name, so that a message posted for an earlier one cannot satisfy
        // the check.
        qor::test::console console;
        {
            qor::test::core_table_scope scope(&console);
            EXPECT_EQ(barextension_load(p, name.c_str(), 0, nullptr, 1), -1) << name;
        }
        EXPECT_TRUE(console.heard("can't find " + name)) << name;
        EXPECT_EQ(boxes(p), 1) << name;
    }
}

// --- The toolbar button ---------------------------------------------------------------------------------

TEST_F(BarExtensions, AMissingIconMakesNeitherCommandNorItem) {
    atom names[2];
    atom_setsym(names, S("be_a"));
    atom_setsym(names + 1, S("be_b"));
    jtoolbar_new(S("be_toolbar_icon"), 2, names);
    qor::test::console console;
    {
        qor::test::core_table_scope scope(&console);
        EXPECT_EQ(barextension_maketoolbaritem(host, host, S("be_noicon"), S("be_missing.svg"), S("No Icon"),
                                               S("be_toolbar_icon"), S("be_b"), nullptr, 1),
                  0);
    }
    EXPECT_TRUE(console.heard("be_noicon: can't find toolbar icon be_missing.svg"));
    EXPECT_EQ(jcommand_lookup(S("be_noicon")), nullptr);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(items("be_toolbar_icon"), (std::vector<std::string>{"be_a", "be_b"}));
}

TEST_F(BarExtensions, TheButtonGoesBeforeItsNeighbourWithASpacerOnce) {
    write("be_icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>");
    atom names[4];
    for (int i = 0; i < 4; ++i) atom_setsym(names + i, S(std::vector<const char *>{"be_0", "be_1", "be_2", "showsidebarsearch"}[i]));
    jtoolbar_new(S("be_toolbar"), 4, names);
    EXPECT_EQ(barextension_maketoolbaritem(host, host, S("be_ext"), S("be_icon.svg"), S("My \"Panel\""),
                                           S("be_toolbar"), S("showsidebarsearch"), "sidebarblues", 1),
              1);
    // The new item takes the neighbour's place at index 3 and the spacer follows it, pushing
    // showsidebarsearch to index 5: four items become six.
    EXPECT_EQ(items("be_toolbar"), (std::vector<std::string>{"be_0", "be_1", "be_2", "be_ext", " ", "showsidebarsearch"}));
    t_jcommand *c = jcommand_lookup(S("be_ext"));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->label->name, "My \"Panel\"");
    EXPECT_TRUE(jcommandgroup_contains(S("default_excluded"), S("be_ext")));
    // Again: one item.
    EXPECT_EQ(barextension_maketoolbaritem(host, host, S("be_ext"), S("be_icon.svg"), S("My Panel"), S("be_toolbar"),
                                           S("showsidebarsearch"), nullptr, 1),
              0);
    EXPECT_EQ(items("be_toolbar").size(), 6u);
    // A neighbour not in the toolbar: at the end, no spacer.
    EXPECT_EQ(barextension_maketoolbaritem(host, host, S("be_end"), S("be_icon.svg"), S("End"), S("be_toolbar"),
                                           S("be_absent"), nullptr, 1),
              0);
    EXPECT_EQ(items("be_toolbar").back(), "be_end");
}

// --- Open state and attribute lists ---------------------------------------------------------------------

TEST_F(BarExtensions, SetOpenSendsTheCommandOnlyWhenTheStateDiffers) {
    auto *v = static_cast<noting_view *>(object_alloc(noting_class()));
    std::vector<std::string> heard;
    v->heard = &heard;
    made.push_back(&v->ob);
    t_dictionary *d = dictionary_sprintf("@message be_toggle @label Toggle @target owner");
    jcommand_fromdictionary(d);
    object_free(d);
    jmenu_command_setstate(S("be_toggle"), 1);
    barextension_setopen(host, &v->ob, S("be_toggle"), 1);
    EXPECT_TRUE(heard.empty()) << "already ticked";
    // The state is still 1 and 0 is wanted, so one command goes to the view. The call before it
    // asked for the state already set and sent nothing.
    barextension_setopen(host, &v->ob, S("be_toggle"), 0);
    EXPECT_EQ(heard, std::vector<std::string>{"command be_toggle"});
}

TEST_F(BarExtensions, AttributeListsRoundTrip) {
    long count = -1;
    // Deliberately wrong starting values, so the zero and null checked below can only come from
    // barextension_initattrs. It must run before barextension_setattrs, which frees the array it
    // finds in names.
    symbol **names = reinterpret_cast<symbol **>(1);
    barextension_initattrs(&count, &names);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    atom in[2];
    atom_setsym(in, S("bgcolor"));
    atom_setsym(in + 1, S("rect"));
    barextension_setattrs(2, in, &count, &names);
    barextension_setattrs(2, in, &count, &names);  // the first array is freed
    long ac = 0;
    atom *av = nullptr;
    barextension_getattrs(count, names, &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av + 1), S("rect"));
    sysmem_freeptr(av);
    barextension_setattrs(0, nullptr, &count, &names);
    EXPECT_EQ(count, 0);
    // ac is still 2 and av still holds the freed address, so this also checks that an empty list
    // resets both.
    barextension_getattrs(count, names, &ac, &av);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    // The list is already empty here, and freeing it must still be accepted.
    barextension_freeattrs(count, names);
}

}  // namespace
