// The path lists: folders added alone or with their trees, removed by root,
// the remote path-sync object told of roots, and the default folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/paths/path_lists.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_core_table.h"
#include "recording_tables.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::files::path_list;
using qor::files::path_list_head;

namespace {

// Stands for the remote path-sync object: records what it is told.
struct path_sync_probe {
    object ob;
    std::vector<std::string> *heard;
};

void probe_added(path_sync_probe *x, t_atom_long path, t_atom_long recursive) {
    x->heard->push_back("added " + std::to_string(path) + " " + std::to_string(recursive));
}
void probe_removed(path_sync_probe *x, t_atom_long path) { x->heard->push_back("removed " + std::to_string(path)); }

qorclass *path_sync_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_path_sync", nullptr, nullptr, sizeof(path_sync_probe), nullptr, 0);
        class_addmethod(k, qor::test::as_method(&probe_added), "notifypathadded", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(&probe_removed), "notifypathwillberemoved", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A core table under which a project is current.
class project_current : public qor::test::quiet_qorcore_interface {
public:
    object *event_getproject(object **) override { return reinterpret_cast<object *>(this); }
};

class PathLists : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = qor::test::scratch_folder(std::string("lists-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        qor::files::path_lists_init();
        sync_ = static_cast<path_sync_probe *>(object_alloc(path_sync_class()));
        sync_->heard = &heard_;
        gensym("##remoteqorpathsync_instance##")->binding = sync_;
    }
    void TearDown() override {
        gensym("##remoteqorpathsync_instance##")->binding = nullptr;
        object_free(sync_);
        for (path_list l : {path_list::search, path_list::help, path_list::startup}) {
            path_freelist(*path_list_head(l));
            *path_list_head(l) = nullptr;
        }
        qor::files::path_defaultlist_set(0);
    }
    t_path folder(const std::string &rel) {
        fs::create_directories(root_ + "/" + rel);
        return qor::files::path_id_of_folder((root_ + "/" + rel).c_str());
    }
    // The folders of a list below the scratch root, in list order.
    std::vector<std::string> names(path_list list) {
        std::vector<std::string> out;
        for (pathlink *l = *path_list_head(list); l; l = l->next) {
            char native[QOR_PATH_CHARS];
            std::string text = path_toabsolutesystempath(l->path, "", native) == 0 ? native : "?";
            out.push_back(text.size() > root_.size() ? text.substr(root_.size() + 1) : ".");
        }
        return out;
    }
    std::string root_;
    std::vector<std::string> heard_;
    path_sync_probe *sync_ = nullptr;
};

using strings = std::vector<std::string>;

TEST_F(PathLists, TreeIsAddedOnceWithoutHiddenFoldersAndTheRemoteHearsOfTheRootOnce) {
    t_path lib = folder("lib");
    for (const char *rel : {"lib/b/inner", "lib/A", "lib/.git/objects", "lib/node_modules/x", "lib/node_modules2"})
        folder(rel);
    path_addpath(lib, 1, 0);
    path_addpath(lib, 1, 0);
    EXPECT_EQ(names(path_list::search), (strings{"lib", "lib/A", "lib/b", "lib/b/inner", "lib/node_modules2"}));
    EXPECT_EQ(heard_, strings{"added " + std::to_string(lib) + " 1"});

    // Every walked entry knows its root and the folder it was found in.
    pathlink *inner = *path_list_head(path_list::search);
    while (inner && inner->path != folder("lib/b/inner")) inner = inner->next;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->root, lib);
    EXPECT_EQ(inner->parent, folder("lib/b"));
    EXPECT_EQ(inner->recursive, 1);

    // A folder made since beside the others is added by the next build, at
    // the end; folders already there are not walked again (finding what is
    // new inside them is the rescan's work).
    folder("lib/c");
    folder("lib/b/new");
    path_addpath(lib, 1, 0);
    EXPECT_EQ(names(path_list::search).back(), "lib/c");
    EXPECT_EQ(heard_.size(), 1u);
}

TEST_F(PathLists, RemovingARootKeepsFoldersThatAreRootsOfTheirOwn) {
    t_path own = folder("lib/own");
    folder("lib/own/deep");
    folder("lib/other");
    t_path lib = folder("lib");
    path_addpath(own, 0, 0);  // alone: its subfolder is not added, nor walked later
    path_addpath(lib, 1, 0);
    EXPECT_EQ(names(path_list::search), (strings{"lib/own", "lib", "lib/other"}));
    path_removepath(lib);
    EXPECT_EQ(names(path_list::search), strings{"lib/own"});
    EXPECT_EQ(heard_, (strings{"added " + std::to_string(own) + " 0", "added " + std::to_string(lib) + " 1",
                               "removed " + std::to_string(lib)}));
}

TEST_F(PathLists, RootOfAVolumeIsRefusedWithItsTreeOnly) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    pathobject rec{};
    ASSERT_EQ(pathobject_fromstring(&rec, "/"), 0);
    t_path root = pathobject_genpath_dir(&rec);
    pathlink *list = nullptr;
    path_build(&list, root, 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(console.heard("cannot build search path from root directory"));
    path_build(&list, root, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->path, root);
    path_freelist(list);
}

TEST_F(PathLists, SkipTableLeavesNamesOutWhileEnabled) {
    t_path res = folder("res");
    folder("res/userguide");
    folder("res/docs");
    pathlink *list = nullptr;
    qor::files::path_skiptable_set({"userguide", "unibrowser"});
    path_build(&list, res, 1);
    qor::files::path_skiptable_clear();
    pathlink *copy = nullptr;
    path_copylist(list, &copy);
    std::vector<t_path> walked;
    for (pathlink *l = copy; l; l = l->next) walked.push_back(l->path);
    EXPECT_EQ(walked, (std::vector<t_path>{res, folder("res/docs")}));
    path_build(&list, res, 1);  // cleared: now it is walked
    EXPECT_EQ(list->next->next->path, folder("res/userguide"));
    path_freelist(copy);
    path_freelist(list);
    EXPECT_TRUE(heard_.empty());  // not the search list: the remote hears nothing
}

TEST_F(PathLists, NamedFoldersGoToTheListOfTheirType) {
    folder("help");
    folder("startup");
    std::ofstream(root_ + "/search.txt") << "x";
    path_addnamed(3, (root_ + "/help").c_str(), 0);
    path_addnamed(0, (root_ + "/startup").c_str(), 0);
    path_addnamed(1, (root_ + "/search.txt").c_str(), 0);  // a file: its folder
    path_addnamed(2, (root_ + "/help").c_str(), 0);        // no such list
    path_addnamed(1, (root_ + "/missing/x/y").c_str(), 0);
    EXPECT_EQ(names(path_list::help), strings{"help"});
    EXPECT_EQ(names(path_list::startup), strings{"startup"});
    EXPECT_EQ(names(path_list::search), strings{"."});
    path_removenamed(0, root_.c_str());
    EXPECT_TRUE(names(path_list::search).empty());
    EXPECT_EQ(*static_cast<pathlink **>(gensym("__pathlist_help__")->binding), *path_list_head(path_list::help));
}

TEST_F(PathLists, ListTextHoldsEachFolderOnALineInListOrder) {
    t_path lib = folder("lib");
    folder("lib/b");
    t_path other = folder("other dir");
    path_addpath(other, 0, 0);
    path_addpath(lib, 1, 0);
    char a[QOR_PATH_CHARS], b[QOR_PATH_CHARS], c[QOR_PATH_CHARS];
    ASSERT_EQ(path_topathname(other, nullptr, a), 0);
    ASSERT_EQ(path_topathname(lib, nullptr, b), 0);
    ASSERT_EQ(path_topathname(folder("lib/b"), nullptr, c), 0);
    char **text = path_tobuffer(path_list_head(path_list::search));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(*text), std::string(a) + "\n" + b + "\n" + c + "\n");
    sysmem_freehandle(text);

    // An empty list, or none, gives an empty text.
    for (pathlink **list : {path_list_head(path_list::help), static_cast<pathlink **>(nullptr)}) {
        text = path_tobuffer(list);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(*text, "");
        sysmem_freehandle(text);
    }
}

TEST_F(PathLists, DefaultFolderChangesOutsideStartupAndProjectsOnly) {
    t_path a = folder("a"), b = folder("b");
    path_setdefault(a, 0);
    EXPECT_EQ(path_getdefault(), a);
    path_setdefault(0, 0);
    path_setdefault(5, 0);  // not a folder id
    EXPECT_EQ(path_getdefault(), a);

    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
    path_setdefault(b, 0);
    eventcontext_end();
    EXPECT_EQ(path_getdefault(), a);
    {
        project_current table;
        qor::test::core_table_scope scope(&table);
        path_setdefault(b, 0);
        EXPECT_EQ(path_getdefault(), a);
    }
    folder("b/sub");
    path_setdefault(b, 1);
    EXPECT_EQ(path_getdefault(), b);
    EXPECT_EQ(names(path_list::defaults), (strings{"b", "b/sub"}));
    // Id 0 now stands for it.
    char native[QOR_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(0, "", native), 0);
    EXPECT_EQ(std::string(native), root_ + "/b");
}

TEST_F(PathLists, RescanKeepsWhatIsThereDropsWhatWentAndAddsWhatCame) {
    t_path lib = folder("lib");
    folder("lib/a/x");
    folder("lib/b");
    path_addpath(lib, 1, 0);
    pathlink **search = path_list_head(path_list::search);
    fs::remove_all(root_ + "/lib/a/x");
    folder("lib/c");
    // The rescan of a folder, as the change callback runs it.
    path_settemp_children(search, lib, 1, 1);
    path_eachdo(lib, path_watch_updatefolder, search, lib);
    for (pathlink **at = search; *at;) {
        if ((*at)->mark) path_remove(search, (*at)->path, 0);
        else at = &(*at)->next;
    }
    EXPECT_EQ(names(path_list::search), (strings{"lib", "lib/a", "lib/b", "lib/c"}));
}

TEST_F(PathLists, DeletedFolderLeavesTheSearchPathWithItsTree) {
    t_path lib = folder("lib");
    folder("lib/a/x/y");
    folder("lib/b");
    path_addpath(lib, 1, 0);
    ASSERT_EQ(names(path_list::search).size(), 5u);
    ASSERT_EQ(path_deletefolder(lib, "a"), 0);
    EXPECT_EQ(names(path_list::search), (strings{"lib", "lib/b"}));
    path_removechildren(path_list_head(path_list::search), lib, 0);
    EXPECT_EQ(names(path_list::search), strings{"lib"});
}

TEST_F(PathLists, SteppingAndPrintingFollowTheListOrder) {
    t_path a = folder("a"), b = folder("b"), c = folder("c"), outside = folder("outside");
    pathlink *list = nullptr;
    for (t_path p : {a, b, c}) path_build(&list, p, 0);
    struct {
        t_path from;
        short result;
        t_path next;
    } steps[] = {{0, 0, a}, {a, 0, b}, {c, -1, 0}, {outside, -1, 0}};
    for (const auto &k : steps) {
        t_path at = k.from;
        EXPECT_EQ(path_getnext(&list, &at), k.result) << k.from;
        EXPECT_EQ(at, k.next) << k.from;
    }
    pathlink *empty = nullptr;
    t_path at = 0;
    EXPECT_EQ(path_getnext(&empty, &at), -1);

    std::string printed;
    for (t_path p : {a, b, c}) {
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_topathname(p, nullptr, name), 0);
        printed += std::string(" ") + name + "\n";
    }
    EXPECT_EQ(qor::test::posts_of([&] { path_printlist(&list); }), printed);
    path_freelist(list);
}

// A console whose every post takes the head of a list off it.
class pruning_console : public qor::test::console {
public:
    pathlink **list = nullptr;
    void object_poststring(object *x, long kind, long flags, const char *text) override {
        console::object_poststring(x, kind, flags, text);
        if (*list) path_remove(list, (*list)->path, 0);
    }
};

TEST_F(PathLists, PrintingEndsWhenTheEntryPrintedLeavesTheList) {
    pathlink *list = nullptr;
    for (const char *name : {"a", "b", "c"}) path_build(&list, folder(name), 0);
    pruning_console console;
    console.list = &list;
    {
        qor::test::core_table_scope scope(&console);
        path_printlist(&list);
    }
    EXPECT_EQ(console.lines().size(), 1u);
    path_freelist(list);
}

TEST_F(PathLists, RemovingTheHeadWithItsDescendantsDropsThemFromCacheAndDatabase) {
    t_path lib = folder("lib"), other = folder("other");
    folder("lib/a/x");
    folder("lib/b");
    path_addpath(lib, 1, 0);
    path_addpath(other, 0, 0);
    qor::test::console quiet;
    std::optional<qor::test::core_table_scope> hush(std::in_place, &quiet);
    path_buildcache();
    hush.reset();
    pathlink **search = path_list_head(path_list::search);
    std::vector<t_path> removed;
    for (pathlink *l = *search; l; l = l->next)
        if (l->path != other) removed.push_back(l->path);
    ASSERT_EQ(removed.size(), 4u);
    // This program's own path table is not the library's, whose file
    // watchers the cache uses: what they say of its folders is beside the point.
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    qor::test::recording_interface_qordb db;
    set_qordb_interface(&db);
    qor::test::recorded_calls().clear();
    path_remove(search, lib, 1);
    EXPECT_EQ(names(path_list::search), strings{"other"});
    std::vector<t_path> unregistered;
    for (const auto &call : qor::test::recorded_calls()) {
        EXPECT_EQ(call.op, "qordb_removefolder");
        unregistered.push_back(static_cast<t_path>(std::stol(call.args)));
    }
    std::sort(unregistered.begin(), unregistered.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(unregistered, removed);
    for (t_path p : removed) EXPECT_EQ(pathcache_fast_containsfolder(path_getcache(), p), 0) << p;
    EXPECT_EQ(pathcache_fast_containsfolder(path_getcache(), other), 1);
    path_freecache();
}

TEST(PathFolderFilter, HiddenAndNodeModulesOnly) {
    struct {
        const char *name;
        short filtered;
    } cases[] = {{".git", 1}, {".", 1}, {"node_modules", 1}, {"node_modules2", 0}, {"Node_Modules", 0},
                 {"lib", 0},  {"", 0},  {"a.b", 0}};
    for (const auto &c : cases) EXPECT_EQ(path_folder_filtered_by_name(c.name), c.filtered) << c.name;
    EXPECT_EQ(path_folder_filtered_by_name(nullptr), 0);
    EXPECT_EQ(path_folder_filtered(0x7000), 0);  // no such folder
}

}  // namespace
