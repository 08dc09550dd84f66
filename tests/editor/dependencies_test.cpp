// A patcher's declared dependencies: the "dependency" message with its
// undoable edits, the saved "dependencies", the computed list handed out,
// a collective of the dependencies, and the dependency cache files of the
// settings folder (written when a patcher is saved, looked up while current
// or stale, and cleared).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "qor/qor_controller.h"
#include "qor/qor_dialogs.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// Saving is the editor's: the program runs as the editor.
const bool g_editor = [] { return setenv("QOR_TEST_TARGET_FLAGS", "1", 1) == 0; }();

using dict_forfile_fn = t_dictionary *(*)(const char *filename, t_path path, object *patcher, long write);

// The names are read from what saving would write, not from the patcher itself: the list is saved
// into a fresh dictionary and each entry's name copied out in order. With no "dependencies" entry
// the count stays 0 and the answer is an empty vector; an entry without a name shows as "?".
std::vector<std::string> declared(object *p) {
    std::vector<std::string> out;
    t_dictionary *d = dictionary_new();
    interface_jpatcher_savedependencies(p, d);
    long ac = 0;
    atom *av = nullptr;
    dictionary_getatoms(d, gensym("dependencies"), &ac, &av);
    for (long i = 0; i < ac; ++i) {
        auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        symbol *name = nullptr;
        dictionary_getsym(entry, gensym("name"), &name);
        out.push_back(name ? name->name : "?");
    }
    object_free(d);
    return out;
}

// The names of a location entry's "dependency_cache", in order.
std::vector<std::string> cached_names(t_dictionary *location) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    // A null location gives an empty vector too, so a lookup that finds nothing fails the
    // comparison in the test instead of crashing it.
    if (!location || dictionary_getatoms(location, gensym("dependency_cache"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        symbol *name = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("name"), &name);
        out.push_back(name ? name->name : "?");
    }
    return out;
}

// Each test gets a fresh patcher, its controller, an empty dependency cache and a console that
// records messages. Patchers opened through load() join the loaded list, which TearDown frees, so
// a test must not free them itself.
class Dependencies : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        // Cache files live in a settings folder, not in the patcher, so they would outlast a test;
        // the key counts checked below hold only if each test starts from an empty cache.
        deps("clear");
    }
    void TearDown() override {
        object_free(patcher);
        for (object *p : loaded) object_free(p);
    }
    // The vector is taken by value because the call wants a pointer to atoms it may write to. The
    // call's result is not looked at: a refusal shows in the console or in declared().
    void dependency(std::vector<atom> a) {
        object_method_typed(patcher, gensym("dependency"), static_cast<long>(a.size()), a.data(), nullptr);
    }
    // The "deps." messages go to the object bound to the symbol "qor", not to a patcher:
    // deps("clear") sends it "deps.clear", which acts on the cache of every patcher.
    static void deps(const char *what) {
        object_method(static_cast<object *>(gensym("qor")->binding), gensym(("deps." + std::string(what)).c_str()));
    }
    // A folder holding the patcher file `name`, declaring the files, which
    // lie beside it.
    t_path folder_with(const std::string &folder, const std::string &name, std::vector<std::string> files) {
        // Files are written in the order given and the JSON names them in that order, with a comma
        // before all but the first. Each stream is a temporary that closes at the end of its
        // statement, so the contents are on disk before the folder is used. Each dependency holds
        // the single byte "x", which the collective test reads back.
        const std::string root = scratch_folder(folder);
        std::string list;
        for (const std::string &f : files) {
            std::ofstream(root + "/" + f) << "x";
            list += std::string(list.empty() ? "" : ",") + R"({"name": ")" + f + R"(", "type": "TEXT"})";
        }
        std::ofstream(root + "/" + name) << R"({"patcher": {"boxes": [], "lines": [], "dependencies": [)" << list << "]}}";
        t_path path = 0;
        char ignored[QOR_PATH_CHARS];
        EXPECT_EQ(path_frompathname(root.c_str(), &path, ignored), 0);
        return path;
    }
    object *load(const std::string &name, t_path path) {
        object *p = jpatcher_load(name.c_str(), path, 0, nullptr);
        // A failed load is not recorded, so TearDown never frees null; the caller has to check the
        // result.
        if (p) loaded.push_back(p);
        return p;
    }
    // The cache file is named after the patcher file alone, "host.qorpat" giving
    // "host.qorpat.json", so patchers of one name in different folders share it. If it can't be
    // read the answer stays null, which the tests take as "no such file". The caller frees the
    // dictionary.
    t_dictionary *cache_file(const std::string &name) {
        t_dictionary *d = nullptr;
        dictionary_read((name + ".json").c_str(), path_getdependencycachefolder(), &d);
        return d;
    }
    // The function is reached through a symbol's binding, read when the fixture is constructed and
    // so before SetUp runs. The test that calls it checks for null first.
    dict_forfile_fn lookup = reinterpret_cast<dict_forfile_fn>(gensym("jpatcher_get_dependency_dict_forfile")->binding);

    object *patcher = nullptr;
    object *c = nullptr;
    std::vector<object *> loaded;
    console heard;
    // Declared after the console whose address it takes, so it is destroyed before it. TearDown
    // runs while both still exist.
    core_table_scope scope{&heard};
};

// The first add must be silent, or the message after the second would prove nothing. The one undo
// step counted afterwards comes from two accepted adds and a refused one, so canundo answers
// whether there is a step, not how many.
TEST_F(Dependencies, AddingANameTwiceRefusesTheSecondAndDumpListsThem) {
    dependency({S("add"), S("lib.js")});
    EXPECT_FALSE(heard.heard("a dependency already"));
    dependency({S("add"), S("lib.js")});
    EXPECT_TRUE(heard.heard("dependency add: lib.js is a dependency already"));
    dependency({S("addfolder"), S("media")});
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"lib.js", "media"}));
    EXPECT_EQ(jpatchercontroller_canundo(c), 1);
    heard.clear();
    dependency({S("dump")});
    // The type name expected in the dump is asked of the file format functions, so the test holds
    // whatever type they give for ".js"; with no type symbol the brackets are expected to be
    // empty.
    t_fourcc type = 0;
    fileformat_type("lib.js", &type);
    symbol *typename_ = nullptr;
    fileformat_filetypetosym(type, &typename_);
    const std::vector<std::string> lines = heard.lines();
    // An assertion that ends the test, because the lines below index into the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "patcher dependencies:");
    EXPECT_EQ(lines[1], std::string("  lib.js (") + (typename_ ? typename_->name : "") + ")");
    EXPECT_EQ(lines[2], "  media (fold)");
}

// Each edit is one undo step; undo gives back the list as it was, the
// removed entry in its place.
TEST_F(Dependencies, AddRemoveAndRemoveatAreUndoableSteps) {
    // Five steps in all: three adds, then "remove" by name, which leaves a.js and c.js, then
    // "removeat" by zero-based index, which leaves c.js.
    for (const char *name : {"a.js", "b.js", "c.js"}) dependency({S("add"), S(name)});
    dependency({S("remove"), S("b.js")});
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"a.js", "c.js"}));
    dependency({S("removeat"), L(0)});
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"c.js"}));
    // The undos run backwards through the steps: the first puts a.js back at the front, the second
    // puts b.js back between its neighbours, and the third takes away c.js, the last one added.
    jpatchercontroller_undo(c);
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"a.js", "c.js"}));
    jpatchercontroller_undo(c);
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"a.js", "b.js", "c.js"}));
    jpatchercontroller_undo(c);
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"a.js", "b.js"}));
    // The two redos repeat the add of c.js and the removal of b.js. The "removeat" stays undone,
    // so a.js is still there.
    jpatchercontroller_redo(c);
    jpatchercontroller_redo(c);
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"a.js", "c.js"}));
    // A refused edit leaves no step.
    const t_atom_long serial = jpatchercontroller_topserialnumber(c);
    // The list is a.js, c.js at this point, so each of the four edits is refused for its own
    // reason: an index past the end, a name not declared, a name already declared and a negative
    // index.
    dependency({S("removeat"), L(9)});
    dependency({S("remove"), S("nowhere.js")});
    EXPECT_EQ(jpatchercontroller_adddependency(c, gensym("a.js"), 0), -1);
    EXPECT_EQ(jpatchercontroller_removedependencyat(c, -1), -1);
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), serial);
    // Called on the controller directly, an accepted edit answers 0 where the refused ones
    // answered -1. Adding d.js gives a.js, c.js, d.js, and index 0 then takes a.js away.
    EXPECT_EQ(jpatchercontroller_adddependency(c, gensym("d.js"), 0), 0);
    EXPECT_EQ(jpatchercontroller_removedependencyat(c, 0), 0);
    EXPECT_EQ(declared(patcher), (std::vector<std::string>{"c.js", "d.js"}));
}

TEST_F(Dependencies, TheDeclaredListIsSavedAndReadBack) {
    dependency({S("add"), S("lib.js")});
    dependency({S("addfolder"), S("media")});
    t_dictionary *d = dictionary_new();
    // The patcher goes through a dictionary and back without touching the disk. The copy joins the
    // loaded list by hand, since it did not come from load().
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, d), 0);
    object *p = jpatcher_load_fromdictionary("again.qorpat", 0, d, 0, nullptr);
    ASSERT_NE(p, nullptr);
    loaded.push_back(p);
    EXPECT_EQ(declared(p), (std::vector<std::string>{"lib.js", "media"}));
    object_free(d);
    // Damaged entries are left out with a message; the others stay.
    t_dictionary *damaged = dictionary_fromjson(R"({"dependencies": [3, {"type": "TEXT"}, {"name": "ok.js"}]})");
    heard.clear();
    interface_jpatcher_restoredependencies(p, damaged);
    // Restoring adds to the entries the patcher already has: lib.js and media stay and ok.js
    // follows them. The number 3 is no dictionary and the second entry has no name, which accounts
    // for the two messages.
    EXPECT_EQ(declared(p), (std::vector<std::string>{"lib.js", "media", "ok.js"}));
    EXPECT_EQ(heard.lines().size(), 2u);
    object_free(damaged);
}

// One file name in two folders keeps two keys in one file; entries are
// sorted by name.
TEST_F(Dependencies, TheCacheFileKeepsAKeyPerFolderSortedByName) {
    // The names are declared out of alphabetical order on purpose: only sorting by the cache can
    // put alpha.txt before zeta.txt.
    const t_path one = folder_with("deps-one", "host.qorpat", {"zeta.txt", "alpha.txt"});
    const t_path two = folder_with("deps-two", "host.qorpat", {"mid.txt"});
    object *a = load("host.qorpat", one);
    object *b = load("host.qorpat", two);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(interface_jpatcher_doappenddependencycachetofile(a, 1), 0);
    EXPECT_EQ(interface_jpatcher_doappenddependencycachetofile(b, 1), 0);
    t_dictionary *file = cache_file("host.qorpat");
    ASSERT_NE(file, nullptr);
    // Both patchers wrote to the same file, so two entries mean that the second write kept the key
    // of the first.
    EXPECT_EQ(dictionary_getentrycount(file), 2);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(file, &n, &keys);
    std::vector<std::vector<std::string>> seen;
    for (long i = 0; i < n; ++i) {
        object *location = nullptr;
        dictionary_getdictionary(file, keys[i], &location);
        t_atom_long modified = 0;
        EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(location), gensym("modified"), &modified), 0);
        EXPECT_GT(modified, 0);
        seen.push_back(cached_names(reinterpret_cast<t_dictionary *>(location)));
    }
    dictionary_freekeys(file, n, keys);
    object_free(file);
    // Only the outer list is sorted here. The names within each folder keep the order the cache
    // gave them, so the check below still tests the cache's own sorting.
    std::sort(seen.begin(), seen.end());  // the folders' keys in any order
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"alpha.txt", "zeta.txt"}, {"mid.txt"}}));
    // Clearing deletes the files.
    deps("clear");
    EXPECT_EQ(cache_file("host.qorpat"), nullptr);
}

// A cache file entry as old as the patcher file is used; an older one is
// computed again from the file.
TEST_F(Dependencies, AStaleCacheEntryIsComputedAgainAndACurrentOneUsed) {
    ASSERT_NE(lookup, nullptr);
    const t_path folder = folder_with("deps-stale", "stale.qorpat", {"real.txt"});
    // The date of the patcher file is what a cache entry's "modified" is measured against; the
    // loop below writes it as it is, or less by one.
    t_ptr_uint date = 0;
    ASSERT_EQ(path_getfilemoddate("stale.qorpat", folder, &date), 0);
    // The folder's key, as the cache writes it.
    object *p = load("stale.qorpat", folder);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(interface_jpatcher_doappenddependencycachetofile(p, 1), 0);
    t_dictionary *written = cache_file("stale.qorpat");
    ASSERT_NE(written, nullptr);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(written, &n, &keys);
    ASSERT_EQ(n, 1);
    // The key is taken from a file the cache wrote itself, so the test does not depend on how a
    // folder is turned into a key. The symbol is used after the key array and dictionary are
    // freed.
    symbol *key = keys[0];
    dictionary_freekeys(written, n, keys);
    object_free(written);
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "current" : "stale");
        // Cleared in each round, so that the stale round does not meet the entry left by the
        // current one.
        deps("clear");
        t_dictionary *file = dictionary_new();
        // The patcher file declares real.txt and never marker.txt. Getting marker.txt back
        // therefore proves the cached entry was used, and getting real.txt proves the file was
        // read again.
        t_dictionary *location = dictionary_fromjson(R"({"dependency_cache": [{"name": "marker.txt"}]})");
        dictionary_appendlong(location, gensym("modified"), static_cast<t_atom_long>(current ? date : date - 1));
        dictionary_appenddictionary(file, key, reinterpret_cast<object *>(location));
        ASSERT_EQ(dictionary_write(file, "stale.qorpat.json", path_getdependencycachefolder()), 0);
        object_free(file);
        t_dictionary *found = lookup("stale.qorpat", folder, nullptr, 0);
        EXPECT_EQ(cached_names(found), (std::vector<std::string>{current ? "marker.txt" : "real.txt"}));
    }
}

// "deps.update" drops the key of a folder that no longer holds the patcher
// and computes a stale entry again.
TEST_F(Dependencies, UpdatingDropsGoneFoldersAndRefreshesStaleEntries) {
    const t_path kept = folder_with("deps-kept", "both.qorpat", {"kept.txt"});
    const t_path gone = folder_with("deps-gone", "both.qorpat", {"gone.txt"});
    for (t_path folder : {kept, gone}) {
        object *p = load("both.qorpat", folder);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(interface_jpatcher_doappenddependencycachetofile(p, 1), 0);
    }
    // The kept folder's entry made stale by hand, the other folder's file deleted.
    t_dictionary *file = cache_file("both.qorpat");
    ASSERT_NE(file, nullptr);
    char full[QOR_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(gone, "both.qorpat", full), 0);
    ASSERT_TRUE(std::filesystem::remove(full));
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(file, &n, &keys);
    ASSERT_EQ(n, 2);
    // The loop strips both entries without asking which key belongs to which folder. With the date
    // and the names gone, kept.txt can only come back by being computed again from the patcher
    // file.
    for (long i = 0; i < n; ++i) {
        object *location = nullptr;
        dictionary_getdictionary(file, keys[i], &location);
        auto *d = reinterpret_cast<t_dictionary *>(location);
        dictionary_deleteentry(d, gensym("modified"));
        dictionary_deleteentry(d, gensym("dependency_cache"));
    }
    dictionary_freekeys(file, n, keys);
    ASSERT_EQ(dictionary_write(file, "both.qorpat.json", path_getdependencycachefolder()), 0);
    object_free(file);
    deps("update");
    file = cache_file("both.qorpat");
    ASSERT_NE(file, nullptr);
    // The old key array has been freed, so the pointer is reset before it is filled from the file
    // that the update rewrote.
    keys = nullptr;
    dictionary_getkeys(file, &n, &keys);
    ASSERT_EQ(n, 1);
    object *location = nullptr;
    dictionary_getdictionary(file, keys[0], &location);
    EXPECT_EQ(cached_names(reinterpret_cast<t_dictionary *>(location)), (std::vector<std::string>{"kept.txt"}));
    dictionary_freekeys(file, n, keys);
    object_free(file);
}

// Saving writes the cache (with the preference on): each entry carries its
// path relative to the folder the patcher is saved into.
TEST_F(Dependencies, SavingAPatcherWritesItsCacheWithPathsRelativeToItsFolder) {
    const t_path folder = folder_with("deps-saved", "saved.qorpat", {"near.txt"});
    object *p = load("saved.qorpat", folder);
    ASSERT_NE(p, nullptr);
    preferences_setchar("savedependencies", 1);
    object_method(p, gensym("write"));
    // The pumps run between the save and the look at the cache file, here and in the second half,
    // so the missing file below is judged on the same terms as the one found here.
    qorapplication_pumps_run(50);
    t_dictionary *file = cache_file("saved.qorpat");
    ASSERT_NE(file, nullptr);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(file, &n, &keys);
    ASSERT_EQ(n, 1);
    object *location = nullptr;
    dictionary_getdictionary(file, keys[0], &location);
    dictionary_freekeys(file, n, keys);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(location), gensym("dependency_cache"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    const char *relative = nullptr;
    ASSERT_EQ(dictionary_getstring(entry, gensym("patcherrelativepath"), &relative), 0);
    // The dependency lies beside the patcher, so its relative path is the bare file name. The
    // string is checked before the dictionary it was read from is freed.
    EXPECT_STREQ(relative, "near.txt");
    EXPECT_TRUE(dictionary_hasentry(entry, gensym("bootpath")));
    object_free(file);

    // With the preference off nothing is written.
    deps("clear");
    preferences_setchar("savedependencies", 0);
    object_method(p, gensym("write"));
    qorapplication_pumps_run(50);
    EXPECT_EQ(cache_file("saved.qorpat"), nullptr);
    preferences_setchar("savedependencies", 1);
}

// "getdependencylist": the computed list as dictionaries, made afresh while
// the patcher changes.
TEST_F(Dependencies, TheComputedListIsHandedOutAndFollowsTheDeclaredOnes) {
    const t_path folder = folder_with("deps-list", "listed.qorpat", {"one.txt"});
    object *p = load("listed.qorpat", folder);
    ASSERT_NE(p, nullptr);
    // Turns each entry into its name and "found" or "missing", going by whether the entry has a
    // "path". A null list gives an empty vector.
    const auto names = [](t_atomarray *list) {
        std::vector<std::string> out;
        long ac = 0;
        atom *av = nullptr;
        if (list) atomarray_getatoms(list, &ac, &av);
        for (long i = 0; i < ac; ++i) {
            symbol *name = nullptr;
            dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("name"), &name);
            symbol *found = nullptr;
            dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("path"), &found);
            out.push_back(std::string(name ? name->name : "?") + (found ? " found" : " missing"));
        }
        return out;
    };
    auto *list = static_cast<t_atomarray *>(object_method(p, gensym("getdependencylist")));
    EXPECT_EQ(names(list), (std::vector<std::string>{"one.txt found"}));
    // The temporary vector lives until the end of the whole statement, so its data stays valid
    // during the call. No file two.txt was written, so it must be listed without a path.
    object_method_typed(p, gensym("dependency"), 2, std::vector<atom>{S("add"), S("two.txt")}.data(), nullptr);
    // The list is asked for again instead of reusing the earlier pointer, since a change to the
    // patcher makes it afresh.
    list = static_cast<t_atomarray *>(object_method(p, gensym("getdependencylist")));
    EXPECT_EQ(names(list), (std::vector<std::string>{"one.txt found", "two.txt missing"}));
    object_method_typed(p, gensym("dependency"), 1, std::vector<atom>{S("cleardependencylist")}.data(), nullptr);
}

// "dependency build" asks where to put the collective and writes the
// patcher and the dependencies found into it; cancelled, it writes nothing.
TEST_F(Dependencies, BuildWritesACollectiveWhereTheSaveDialogSays) {
    const t_path folder = folder_with("deps-build", "built.qorpat", {"data.txt"});
    object *p = load("built.qorpat", folder);
    ASSERT_NE(p, nullptr);
    const std::string out = scratch_folder("deps-build-out");
    // State shared with the dialog answerer through its void pointer, because a lambda passed as a
    // plain function pointer can't capture anything. The confirm flag picks cancel or accept,
    // folder is where to save, and asked counts the dialogs.
    struct answer {
        bool confirm;
        t_path folder;
        int asked;
    } a{false, 0, 0};
    char ignored[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(out.c_str(), &a.folder, ignored), 0);
    jdialog_setanswerer(
        [](t_panel_request *r, void *arg) -> short {
            auto *a = static_cast<answer *>(arg);
            ++a->asked;
            // A result of 1 cancels the dialog and 0 accepts it with the name and folder filled
            // in. A request that is not for saving is cancelled as well.
            if (!a->confirm || r->kind != PANEL_SAVE) return 1;
            std::snprintf(r->name, QOR_FILENAME_CHARS, "%s", "bundle.qbf");
            *r->path = a->folder;
            return 0;
        },
        &a);
    object_method_typed(p, gensym("dependency"), 1, std::vector<atom>{S("build")}.data(), nullptr);
    // The cancelled build comes first, while the folder is still empty: the dialog must have been
    // asked for exactly once and nothing written.
    EXPECT_EQ(a.asked, 1);
    EXPECT_TRUE(std::filesystem::is_empty(out));
    a.confirm = true;
    object_method_typed(p, gensym("dependency"), 1, std::vector<atom>{S("build")}.data(), nullptr);
    // Taken out before the first assertion that could end the test early, as the answerer holds a
    // pointer to a local variable.
    jdialog_setanswerer(nullptr, nullptr);
    ASSERT_TRUE(std::filesystem::exists(out + "/bundle.qbf"));
    // The type code packs four characters with the first in the top byte: 'q', 'b', '@', 'c' are
    // 0x71, 0x62, 0x40 and 0x63, giving 0x71624063.
    t_xpcoll *coll = xpcoll_open("bundle.qbf", a.folder, static_cast<t_fourcc>(('q' << 24) | ('b' << 16) | ('@' << 8) | 'c'), 0, 0, nullptr);
    ASSERT_NE(coll, nullptr);
    xpcoll_reference(coll);
    // The open collective is used as a folder: its volume is a path from which the files inside
    // are opened by name, which needs the reference held until the reads are done.
    const t_path vol = xpcoll_getvol(reinterpret_cast<object *>(coll));
    const auto contents = [vol](const char *name) {
        t_filehandle f = nullptr;
        if (path_opensysfile(name, vol, &f, 1) != 0 || !f) return std::string("<none>");
        int64_t size = 0;
        sysfile_geteof(f, &size);
        std::string out(static_cast<size_t>(size), '\0');
        int64_t n = size;
        sysfile_read(f, &n, out.data());
        sysfile_close(f);
        return out;
    };
    EXPECT_EQ(contents("data.txt"), "x");
    // The patcher is only searched for its top-level key, while data.txt must match byte for byte
    // the "x" that folder_with wrote.
    EXPECT_NE(contents("built.qorpat").find("\"patcher\""), std::string::npos);
    xpcoll_dereference(coll);  // held once: this frees it
}

}  // namespace
