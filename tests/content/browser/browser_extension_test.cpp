// The browser extension box in a patcher window on the test's Xvfb, with
// the test's copies of the view, the frame, the browser and the box: it
// registers its command once, shows its patcher file in the window's
// browser bar, follows "int" against the bar's state, reloads a renamed
// file at once, keeps or links the background as "attrs" says, and takes
// the bar and its toolbar button with it when it goes.
#include <filesystem>
#include <fstream>
#include <map>

#include "content/browser/browser_bar.h"
#include "content/browser/browser_owner_fixture.h"
#include "content/browser/categories/browser_extension.h"
#include "content/browser/patcher_browser.h"
#include "content/database/file_index.h"
#include "editor/frame/frame_window_fixture.h"
#include "kernel/model/object_model.h"
#include "test_support.h"

namespace {

using namespace qor::test;

// Adds to the frame window a scratch folder on the search path with two patcher files, and the
// pairing of each object with the box that holds it. The cases use command names of their own,
// bx_a to bx_e, so a command left filed by one can't answer for another.
class BrowserExtension : public FrameWindow {
protected:
    static void SetUpTestSuite() {
        FrameWindow::SetUpTestSuite();
        // The names are vacated before any class below is registered, because the test's copies
        // take the same names. This runs once for the suite, not for each case.
        for (const char *name : {"browsermodel", "patcherbrowser", "patcherbrowsercontroller", "browserdragger",
                                 "extension_categoryowner"})
            displace_class("nobox", name);
        patcherbrowser_initclass();
        ASSERT_TRUE(register_own_copy("nobox", "browserbarholder", browserbarholder_initclass));
        ASSERT_TRUE(register_own_copy("box", "browserextension", extension_categoryowner_initclass));
    }
    void SetUp() override {
        FrameWindow::SetUp();
        // A skip in the base SetUp only leaves that function, so this one has to stop by itself
        // before it uses a window that was never made.
        if (IsSkipped()) return;
        root_ = scratch_folder("browser-extension");
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(root_.c_str(), &folder_, name), 0);
        path_addpath(folder_, 0, 0);
        std::ofstream(root_ + "/bx_icon.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>";
        // bx_page1 holds one box and bx_page2 two, so the number of boxes tells which file is
        // loaded. For n = 2 the boxes are obj-1 at y 10 and obj-2 at y 40, joined by a comma.
        for (int n : {1, 2}) {
            std::string boxes;
            for (int i = 0; i < n; ++i)
                boxes += std::string(i ? "," : "") + R"({"box": {"id": "obj-)" + std::to_string(i + 1) +
                         R"(", "qorclass": "newobj", "text": "* 2", "patching_rect": [10, )" + std::to_string(10 + 30 * i) +
                         R"(, 60, 22]}})";
            std::ofstream(root_ + "/bx_page" + std::to_string(n) + ".qorpat")
                << R"({"patcher": {"bgcolor": [1, 0, 0, 1], "boxes": [)" + boxes + R"(], "lines": []}})";
        }
        // The cache is thrown away and built again only after the files are written, so that a
        // lookup by name can find them.
        path_freecache();
        path_buildcache();
        for (const char *group : {"default_excluded", "velkpatcher_hidden", "treskeditor_hidden", "readonlypatcher_hidden"})
            if (!jcommandgroup_contains(S(group), S("bx_none"))) jcommandgroup_new(S(group), 0, nullptr);
        if (!jtoolbar_lookup(S("left_patcher"))) jtoolbar_new(S("left_patcher"), 0, nullptr);
        std::vector<qor::content::index_row> rows{{{"_name", "a.txt"}, {"_filename", "a.txt"}, {"_kind", "file"}}};
        ASSERT_EQ(qor::content::file_index_build({}, {}, rows), 0);
        load({});
        show();
    }
    void TearDown() override {
        // The window goes first, while the index and the search path are still in place. After a
        // skipped SetUp folder_ is still 0 and nothing is removed from the path.
        FrameWindow::TearDown();
        qor::content::file_index_clear();
        if (folder_) path_removepath(folder_);
        path_freecache();
    }
    // Makes a text box in the patcher and returns the object inside it, not the box, or null when
    // none was made. The text goes between double quotes, so it must hold none itself.
    object *box(const std::string &text) {
        // "#P" names the patcher only while the box is being made; the old binding comes back even
        // when the making fails.
        void *was = S("#P")->binding;
        S("#P")->binding = patcher;
        object *b = newobject_sprintf(patcher, "@qorclass newobj @text \"%s\" @patching_rect 300 10 100 22", text.c_str());
        S("#P")->binding = static_cast<object *>(was);
        object *o = b ? jbox_getobject(reinterpret_cast<t_jbox *>(b)) : nullptr;
        if (o) boxes[o] = reinterpret_cast<t_jbox *>(b);
        return o;
    }
    // o must come from box() and still be in the map: for an unknown key boxes[o] would hand a
    // null box on to the patcher. Both queues are then run, so work the deletion puts off is done
    // before the caller looks.
    void delete_box(object *o) {
        jpatcher_deleteobj(patcher, boxes[o]);
        boxes.erase(o);
        sched_dequeue();
        sysqelem_dequeue();
    }
    void command(const char *name) {
        atom a;
        atom_setsym(&a, S(name));
        atom rv;
        object_method_typed(root, S("command"), 1, &a, &rv);
        gui_session::dispatch_for(300);
    }
    static long boxcount(object *p) {
        long n = 0;
        for (object *b = p ? jpatcher_get_firstobject(p) : nullptr; b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            ++n;
        return n;
    }
    // Returns -1 when no owner is open for the command, which fails a check for 0 as well as one
    // for 1.
    char linkbg(const char *cmd) {
        object *owner = qor::content::extension_categoryowner_open(S(cmd));
        char link = -1;
        if (owner) object_method(owner, S("linkbg"), &link);
        return link;
    }
    std::string root_;
    t_path folder_ = 0;
    std::map<object *, t_jbox *> boxes;
};

TEST_F(BrowserExtension, RegistersOnceAndNeedsANameAndACommand) {
    object *nameless = box("browserextension @cmd bx_a @toolbaricon bx_icon.svg");
    object_method(nameless, S("bang"));
    EXPECT_FALSE(qor::content::browserextension_state(nameless).inserted);
    object *commandless = box("browserextension @name bx_page1.qorpat @toolbaricon bx_icon.svg");
    object_method(commandless, S("bang"));
    EXPECT_FALSE(qor::content::browserextension_state(commandless).inserted);

    object *first = box("browserextension @cmd bx_a @name bx_page1.qorpat @toolbaricon bx_icon.svg @label Page");
    object *second = box("browserextension @cmd bx_a @name bx_page2.qorpat @toolbaricon bx_icon.svg");
    // The first box may be told twice without harm. The second asks for the same command with
    // another file and is turned down, and the patcher's lookup still gives the first.
    object_method(first, S("bang"));
    object_method(first, S("bang"));
    object_method(second, S("bang"));
    EXPECT_TRUE(qor::content::browserextension_state(first).inserted);
    EXPECT_FALSE(qor::content::browserextension_state(second).inserted) << "the patcher refused the command";
    EXPECT_EQ(object_method(patcher, S("lookupbarextension"), S("bx_a")), first);
    EXPECT_NE(qor::content::categoryowner_findcreator(S("bx_a")), nullptr);
    EXPECT_NE(jcommand_lookup(S("bx_a")), nullptr) << "the button's command";
}

TEST_F(BrowserExtension, ShowsItsFileInTheBarAndFollowsInt) {
    object *ext = box("browserextension @cmd bx_b @name bx_page1.qorpat @toolbaricon bx_icon.svg @width 450");
    object_method(ext, S("int"), reinterpret_cast<void *>(1));
    EXPECT_FALSE(frame->browserBarVisible()) << "\"int\" before a \"bang\" does nothing";
    object_method(ext, S("bang"));
    command("bx_b");
    ASSERT_TRUE(frame->browserBarVisible());
    EXPECT_EQ(frame->getActiveBrowserCommand(), S("bx_b"));
    EXPECT_EQ(frame->browserBar->getWidth(), 450) << "the box's width";
    // auto makes this a copy, so st.retained stays the pointer read here. The count of 2 further
    // down is read through it, which holds only if the renamed file is loaded into the same
    // patcher object.
    const auto st = qor::content::browserextension_state(ext);
    EXPECT_EQ(st.barview, root);
    ASSERT_NE(st.retained, nullptr);
    EXPECT_EQ(boxcount(st.retained), 1);
    EXPECT_EQ(linkbg("bx_b"), 1);
    snapshot("browser_extension_bar.png");

    object_method(ext, S("int"), reinterpret_cast<void *>(1));
    gui_session::dispatch_for(50);
    EXPECT_TRUE(frame->browserBarVisible()) << "already shown: nothing sent";
    object_attr_setsym(ext, S("name"), S("bx_page2.qorpat"));
    EXPECT_EQ(boxcount(st.retained), 2) << "reloaded at once";
    // The owner answers no query.
    object *owner = qor::content::extension_categoryowner_open(S("bx_b"));
    ASSERT_NE(owner, nullptr);
    // Starts non-null so that the null checked below must have been written by the owner.
    const char *sql = "x";
    using query_fn = void (*)(object *, symbol *, t_dictionary *, const char **);
    reinterpret_cast<query_fn>(zgetfn(owner, S("query")))(owner, S(""), nullptr, &sql);
    EXPECT_EQ(sql, nullptr);
    object_method(ext, S("int"), reinterpret_cast<void *>(0));
    gui_session::dispatch_for(300);
    EXPECT_FALSE(frame->browserBarVisible());
    EXPECT_EQ(qor::content::extension_categoryowner_open(S("bx_b")), nullptr) << "closed with the bar";

}

// Together with the default of 1 in the case above, the three settings are covered: no attrs and
// attrs without bgcolor both link, and bgcolor in the list gives 0.
TEST_F(BrowserExtension, BackgroundKeptOnlyWithBgcolorInAttrs) {
    object *kept = box("browserextension @cmd bx_c @name bx_page1.qorpat @toolbaricon bx_icon.svg @attrs bgcolor");
    object_method(kept, S("bang"));
    command("bx_c");
    EXPECT_EQ(linkbg("bx_c"), 0);
    command("bx_c");
    object *linked = box("browserextension @cmd bx_d @name bx_page1.qorpat @toolbaricon bx_icon.svg @attrs rect");
    object_method(linked, S("bang"));
    command("bx_d");
    EXPECT_EQ(linkbg("bx_d"), 1);
}

TEST_F(BrowserExtension, FreeingTheBoxWhileItsPageShowsHidesTheBarAndTheButton) {
    object *ext = box("browserextension @cmd bx_e @name bx_page1.qorpat @toolbaricon bx_icon.svg");
    object_method(ext, S("bang"));
    command("bx_e");
    ASSERT_TRUE(frame->browserBarVisible());
    // The box is deleted with its page still in the bar, so its own going has to close the bar; no
    // "int" or command asks for it.
    delete_box(ext);
    gui_session::dispatch_for(300);
    EXPECT_FALSE(frame->browserBarVisible());
    EXPECT_EQ(object_method(patcher, S("lookupbarextension"), S("bx_e")), nullptr);
}

}  // namespace
