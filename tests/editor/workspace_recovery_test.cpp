// The patcher's workspace record and the restore from one: what an untitled
// or filed patcher writes, a record restored twice, an untitled number kept
// in use, a record whose file or log is gone, subpatchers on tabs coming
// back with their changes, "workspacedisabled", and the question asked
// before a restore when "crashrecovery" is "Ask".
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/workspace.h"
#include "corpus_replay.h"
#include "fuzz/workspace_records_checks.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_json.h"
#include "qor/qor_loader.h"
#include "qor/qor_window_list.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

using restore_fn = long (*)(t_dictionary *, long);

// Finds the restore function by its message name in the patcher class, so the tests call it
// directly with a record and a flag, with no object in front. Gives null while the class is not
// registered, which SetUp checks before a test uses it.
restore_fn restorer() {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
    return c ? reinterpret_cast<restore_fn>(reinterpret_cast<void *>(class_method(c, gensym("restorefromqorworkspace")))) : nullptr;
}

// The names are copied into strings before the key array is freed, so the result outlives the
// dictionary. The dictionary's own order is kept, since the tests check which key comes first; an
// empty dictionary gives an empty vector.
std::vector<std::string> keys_of(t_dictionary *d) {
    std::vector<std::string> out;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) out.push_back(keys[i]->name);
    if (keys) dictionary_freekeys(d, n, keys);
    return out;
}

// Patchers put in "made" belong to the fixture and are freed once each in TearDown, so a test must
// not free them itself or add one twice. A subpatcher stays out of the list, as it goes with its
// parent.
class WorkspaceRecords : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        ASSERT_NE(restorer(), nullptr);
        folder = std::string(std::getenv("XDG_DATA_HOME")) + "/workspace-records";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The patchers go first, because freeing them is what can leave views without an owner for
        // the last step to close.
        for (object *p : made) object_free(p);
        sched_dequeue();
        close_orphan_views();
    }
    // Asks the patcher to fill a fresh dictionary with its record. The caller frees it; a patcher
    // with nothing worth recording leaves it empty.
    t_dictionary *record_of(object *p) {
        t_dictionary *d = dictionary_new();
        object_method(p, gensym("getqorworkspacedata"), d);
        return d;
    }
    // The view matters: without one the patcher would write no record at all, whatever its state.
    // The name is set by hand so that the tests can expect a known one.
    object *untitled_with_view() {
        object *p = make_patcher();
        object_attr_setsym(p, gensym("name"), gensym("Untitled3"));
        make_view(p);
        made.push_back(p);
        return p;
    }
    // A patcher file of one box; its path name in the system's form.
    std::string patcher_file(const std::string &name) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is looked up below.
        std::ofstream(folder + "/" + name)
            << R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [{"box": {"id": "obj-1", "qorclass": "newobj", )"
               R"("text": "pt.pass 1", "patching_rect": [20, 20, 60, 22]}}], "lines": []}})";
        char file[QOR_PATH_CHARS], system[QOR_PATH_CHARS];
        t_path path = 0;
        // The full name is split into a path number and a file name, then joined again, which
        // gives the spelling a record uses for "filepath". An empty string means that one of the
        // two steps failed.
        if (path_frompathname((folder + "/" + name).c_str(), &path, file) != 0) return {};
        if (path_topathname(path, file, system) != 0) return {};
        return system;
    }
    // The flag 1 restores the patcher. With 0 the same function only cleans up the logs that the
    // record names.
    long restore(t_dictionary *record) { return restorer()(record, 1); }
    // Every patcher loaded from the file, kept to be freed.
    std::vector<object *> loaded(const char *filename) {
        // The callback is a plain function pointer and its lambda can capture nothing, so the name
        // looked for and the list of matches travel through the data pointer.
        struct walk {
            symbol *name;
            std::vector<object *> found;
        } w{gensym(filename), {}};
        patcher_eachdo(
            [](object *p, void *data) -> long {
                auto *w = static_cast<walk *>(data);
                // Symbols are unique for each name, so comparing the pointers compares the names.
                // Returning 0 lets the walk go on to the next patcher, so several copies of one
                // file are all found.
                if (jpatcher_get_filename(p) == w->name) w->found.push_back(p);
                return 0;
            },
            &w);
        // Call this once for a file in a test: a second call would list the same patchers again,
        // and TearDown would free them twice.
        for (object *p : w.found) made.push_back(p);
        return w.found;
    }
    std::vector<object *> made;
    std::string folder;
};

TEST_F(WorkspaceRecords, AnUntitledCleanPatcherWritesAtMostItsTemplate) {
    object *p = untitled_with_view();
    t_dictionary *d = record_of(p);
    EXPECT_EQ(keys_of(d), std::vector<std::string>{});
    object_free(d);

    // The template's path is kept on the patcher as a string object, and it is the one thing a
    // clean untitled patcher records.
    object_obex_store(p, gensym("##template_file_pathname##"), reinterpret_cast<object *>(string_new("Startup:/t.qorpat")));
    d = record_of(p);
    EXPECT_EQ(keys_of(d), std::vector<std::string>{"template_file_pathname"});
    object_free(d);

    // Changed, it is worth restoring: its name and its controller's state.
    object_attr_setlong(p, gensym("dirty"), 1);
    d = record_of(p);
    const std::vector<std::string> keys = keys_of(d);
    // Stops before the indexing below can run past the end. The count is a lower bound because the
    // controller may add further keys after these three.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "template_file_pathname");
    EXPECT_EQ(keys[1], "name");
    EXPECT_EQ(keys[2], "savedserialnumber");
    symbol *name = nullptr;
    dictionary_getsym(d, gensym("name"), &name);
    // The fallback to an empty string turns a missing key into a failed comparison instead of a
    // read through null.
    EXPECT_STREQ(name ? name->name : "", "Untitled3");
    object_free(d);

    // A patcher without a view, or inside another object, writes nothing.
    object *hidden = make_patcher();
    made.push_back(hidden);
    // Being dirty is enough for a record when there is a view, as shown above, so the missing view
    // alone must account for the empty record here.
    object_attr_setlong(hidden, gensym("dirty"), 1);
    d = record_of(hidden);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

TEST_F(WorkspaceRecords, AFiledPatcherIsRecordedByItsPathAndRestoredTwiceAsTwoCopies) {
    const std::string path = patcher_file("twice.qorpat");
    t_dictionary *record = dictionary_new();
    dictionary_appendsym(record, gensym("filepath"), gensym(path.c_str()));
    dictionary_appendlong(record, gensym("savedserialnumber"), 0);

    ASSERT_EQ(restore(record), 0);
    // The same dictionary is used again, so the first restore must leave it whole. The second must
    // load another copy and not settle for the patcher that is already open.
    ASSERT_EQ(restore(record), 0);
    std::vector<object *> found;
    patcher_eachdo(
        [](object *p, void *out) -> long {
            if (jpatcher_get_filename(p) == gensym("twice.qorpat")) static_cast<std::vector<object *> *>(out)->push_back(p);
            return 0;
        },
        &found);
    // This check does not end the test, so the loop below still hands whatever was found to the
    // fixture for freeing, even when the number is wrong.
    EXPECT_EQ(found.size(), 2u);
    for (object *p : found) {
        made.push_back(p);
        t_atom_long was = 0;
        // The lookup returns 0 when the mark exists. Its value is checked apart from that, so a
        // mark that is present but 0 fails too.
        EXPECT_EQ(object_obex_lookuplong(p, gensym("##wasrestored##"), &was), 0);
        EXPECT_EQ(was, 1);
        // The file holds one box, so 1 shows that each copy read its content once and that the
        // second restore added nothing to the first copy.
        EXPECT_EQ(jpatcher_get_count(p), 1);
    }
    // Goes the other way round: the restored patcher writes its own record, which must name the
    // same file. It is tried only with a view, since a patcher without one records nothing.
    if (!found.empty() && jpatcher_get_firstview(found[0])) {
        t_dictionary *d = record_of(found[0]);
        symbol *file = nullptr;
        dictionary_getsym(d, gensym("filepath"), &file);
        EXPECT_STREQ(file ? file->name : "", path.c_str());
        object_free(d);
    }
    object_free(record);
}

// A record as the records file gives it back, each view attribute an array
// of one: a clean patcher that was open comes back in its window, unlocked
// as it was, though its file opens locked; one whose window was hidden
// stays hidden.
TEST_F(WorkspaceRecords, AFiledPatcherReadBackFromTheRecordsFileReopensInItsWindowAsItWas) {
    for (const bool shown : {true, false}) {
        const std::string name = shown ? "shown.qorpat" : "hidden.qorpat";
        const std::string path = patcher_file(name);
        // With "shown" true the text reads "visible": [1], otherwise [0]; the rest is the same in
        // both rounds, so the outcome depends on that value alone.
        const std::string text = R"({"filepath": ")" + path + R"(", "savedserialnumber": 0, "views": [{"visible": [)" +
                                 (shown ? "1" : "0") +
                                 R"(], "rect": [40.0, 60.0, 300.0, 200.0], "presentation": [0], "locked": [0]}]})";
        t_jsonreader *reader = jsonreader_new();
        atom parsed;
        ASSERT_EQ(jsonreader_parse(reader, text.c_str(), &parsed), 0);
        object_free(reader);
        // The parsed dictionary outlives the reader, which is already freed, and is this test's to
        // free after the restore.
        auto *record = reinterpret_cast<t_dictionary *>(atom_getobj(&parsed));
        ASSERT_EQ(restore(record), 0);
        object_free(record);
        // The record is gone by now, so what is checked here is the state of the patcher itself.
        const std::vector<object *> found = loaded(name.c_str());
        ASSERT_EQ(found.size(), 1u) << name;
        object *view = jpatcher_get_firstview(found[0]);
        if (!shown) {
            // Having no view and having one that is not visible both count as hidden; the test
            // does not insist on either.
            EXPECT_TRUE(!view || !patcherview_get_visible(view)) << name;
            continue;
        }
        ASSERT_NE(view, nullptr) << name;
        EXPECT_TRUE(patcherview_get_visible(view));
        EXPECT_EQ(patcherview_get_locked(view), 0);
    }
}

TEST_F(WorkspaceRecords, AnUntitledNumberRestoredStaysInUse) {
    t_dictionary *record = dictionary_new();
    // There is no "filepath" here, so the restore has to make a new patcher and give it this name.
    dictionary_appendsym(record, gensym("name"), gensym("Untitled7"));
    ASSERT_EQ(restore(record), 0);
    object_free(record);
    std::vector<object *> found;
    patcher_eachdo(
        [](object *p, void *out) -> long {
            if (jpatcher_get_name(p) == gensym("Untitled7")) static_cast<std::vector<object *> *>(out)->push_back(p);
            return 0;
        },
        &found);
    ASSERT_EQ(found.size(), 1u);
    made.push_back(found[0]);
    // One call would prove little, as the next number may be far from 7. If the numbering runs on
    // from 1, ten calls would pass 7 and have to leave it out.
    for (int i = 0; i < 10; ++i) EXPECT_STRNE(jwind_nextuntitled()->name, "Untitled7");
}

TEST_F(WorkspaceRecords, ARecordWhoseFileIsGoneIsSkippedAndItsLogsCanBeCleaned) {
    t_dictionary *record = dictionary_new();
    dictionary_appendsym(record, gensym("filepath"), gensym("Startup:/no/such/folder/gone.qorpat"));
    // A restore that cannot find the file reports -1. The same record is cleaned further down,
    // where the missing file no longer matters and the result is 0.
    EXPECT_EQ(restore(record), -1);

    // Cleaning deletes the logs of the record and of its subpatchers, and
    // nothing else.
    object *p = make_patcher();
    made.push_back(p);
    object *c = jpatcher_get_controller(p);
    object_method(c, gensym("createlogfile"));
    const std::string name = static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name;
    ASSERT_FALSE(name.empty());
    // A second patcher with a log that the record never names serves as the control: cleaning must
    // leave that log alone.
    object *other = make_patcher();
    made.push_back(other);
    object *oc = jpatcher_get_controller(other);
    object_method(oc, gensym("createlogfile"));
    const std::string kept = static_cast<symbol *>(object_method(oc, gensym("getlogfilename")))->name;
    t_dictionary *subs = dictionary_new();
    t_dictionary *sub = dictionary_new();
    // The log's name sits two levels down, under "subpatchers" and then "obj-4", while the record
    // itself has none. Cleaning therefore has to go through the nested records to reach it.
    dictionary_appendsym(sub, gensym("logfilename"), gensym(name.c_str()));
    dictionary_appenddictionary(subs, gensym("obj-4"), reinterpret_cast<object *>(sub));
    dictionary_appenddictionary(record, gensym("subpatchers"), reinterpret_cast<object *>(subs));
    EXPECT_EQ(restorer()(record, 0), 0);
    // The controller's name no longer leads to a file: setting it again is refused.
    object_method(c, gensym("setlogfilename"), gensym(name.c_str()));
    EXPECT_STREQ(static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name, "");
    // The same call that was refused for the deleted log is accepted here, which shows that the
    // control's file is still on disk.
    object_method(oc, gensym("setlogfilename"), gensym(kept.c_str()));
    EXPECT_STREQ(static_cast<symbol *>(object_method(oc, gensym("getlogfilename")))->name, kept.c_str());
    object_free(record);
}

// "pt.instances": a host of two instances of one patcher, each the patcher
// of an instance object that knows its index and its host's box (as a
// multi-instance host's voices do).
struct instance_object {
    // The object header must stay the first member, so that a pointer to the structure and a
    // pointer to its header are the same address. The same holds for the host below.
    object ob;
    long index;
};
// The two arrays run in step: patchers[i] is tied to instances[i], and that instance's index is i.
struct instances_object {
    object ob;
    object *patchers[2];
    object *instances[2];
};

// The class is built and registered on the first call, and later calls return the same one.
qorclass *instance_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.instance", nullptr, nullptr, sizeof(instance_object), nullptr, 0);
        class_addmethod(k, as_method(+[](instance_object *x, object *) -> void * {
                            // The number itself is returned in the pointer, so index 0 looks like
                            // null to a caller that expects an address.
                            return reinterpret_cast<void *>(static_cast<t_atom_long>(x->index));
                        }),
                        "getindex", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

qorclass *instances_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.instances", as_method(+[](symbol *, long, atom *) -> void * {
                                    // Calling instances_class() inside its own initialiser works
                                    // because this body runs only when an object is created, after
                                    // the static has been set. Creating one during class_new would
                                    // enter the initialiser again.
                                    auto *x = static_cast<instances_object *>(object_alloc(instances_class()));
                                    for (long i = 0; i < 2; ++i) {
                                        auto *inst = static_cast<instance_object *>(object_alloc(instance_class()));
                                        inst->index = i;
                                        x->instances[i] = &inst->ob;
                                        x->patchers[i] = make_patcher();
                                        // This ties the patcher to its instance, the link by which
                                        // an index can be found for the patcher when records are
                                        // written.
                                        object_method(x->patchers[i], gensym("setassoc"), x->instances[i]);
                                        jpatcher_get_controller(x->patchers[i]);
                                    }
                                    return x;
                                }),
                                as_method(+[](instances_object *x) {
                                    for (long i = 0; i < 2; ++i) {
                                        // The patcher goes before its instance, so it is never
                                        // left associated with an object that has been freed.
                                        object_free(x->patchers[i]);
                                        object_free(x->instances[i]);
                                    }
                                }),
                                sizeof(instances_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](instances_object *x, long index, void *) -> void * {
                            // Indexes 0 and 1 give a patcher; 2, or a negative index, gives null,
                            // so a caller counting up from 0 can tell where to stop.
                            return index >= 0 && index < 2 ? x->patchers[index] : nullptr;
                        }),
                        "subpatcher", ARG_DIRECT, 0);
        // The host is registered among the boxes because make_newobj has to create it from its
        // text. The instance class is registered as "nobox", as instances are allocated directly.
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

TEST_F(WorkspaceRecords, TwoInstancesOfOneSubpatcherGetTheirOwnRecords) {
    // Registers the host class, which must happen before the box below is made by name.
    instances_class();
    object *p = untitled_with_view();
    t_jbox *host = make_newobj(p, "pt.instances", 10, 10);
    ASSERT_NE(host, nullptr);
    // Each instance knows the host's box.
    auto *x = reinterpret_cast<instances_object *>(jbox_getobject(host));
    for (object *inst : x->instances) object_obex_storeflags(inst, gensym("#B"), &host->b_ob, OWNFLAG_KEEP);
    object_attr_setlong(p, gensym("dirty"), 1);
    t_dictionary *d = record_of(p);
    object *subs = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("subpatchers"), &subs), 0) << keys_of(d).size();
    const std::string path = jbox_get_boxpath(host)->name;
    // Both patchers share one box, so the box path alone would give them the same key and one
    // record would displace the other. The instance index after the dot keeps them apart.
    EXPECT_EQ(keys_of(reinterpret_cast<t_dictionary *>(subs)), (std::vector<std::string>{path + ".0", path + ".1"}));
    object_free(d);
}

// Counts the entries that saving the patcher would write under "dependencies". The count starts at
// 0 and stays there when the key is absent. The atoms are not read, so the dictionary can be freed
// before the return.
long jpatcher_dependency_count(object *p) {
    t_dictionary *d = dictionary_new();
    interface_jpatcher_savedependencies(p, d);
    long ac = 0;
    atom *av = nullptr;
    dictionary_getatoms(d, gensym("dependencies"), &ac, &av);
    object_free(d);
    return ac;
}

// Returns the first folder of that name below the data folder, or an empty string. The error code
// form is used so that a data folder that does not exist ends the search without an exception. A
// log has to be created first for the folder to be there.
std::string crash_folder() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(std::getenv("XDG_DATA_HOME"), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory() && it->path().filename() == "Crash Recovery") return it->path();
    return {};
}

t_qorworkspace *workspace() { return reinterpret_cast<t_qorworkspace *>(interface_qorworkspace_getglobal()); }

// A patcher that is not in the list has a negative index. With no workspace or no list yet, the
// answer is false.
bool is_client(object *p) {
    t_qorworkspace *ws = workspace();
    return ws && ws->clients && linklist_objptr2index(ws->clients, p) >= 0;
}

TEST_F(WorkspaceRecords, WorkspaceDisabledTakesATopLevelPatcherOutAndBack) {
    object *p = untitled_with_view();
    // Set explicitly, so that the test starts from a patcher known to be in the list and not from
    // whatever the default gave.
    object_attr_setlong(p, gensym("workspacedisabled"), 0);
    ASSERT_TRUE(is_client(p));
    object_attr_setlong(p, gensym("workspacedisabled"), 1);
    EXPECT_FALSE(is_client(p));
    EXPECT_EQ(object_attr_getlong(p, gensym("workspacedisabled")), 1);
    object_attr_setlong(p, gensym("workspacedisabled"), 0);
    EXPECT_TRUE(is_client(p));
    EXPECT_EQ(object_attr_getlong(p, gensym("workspacedisabled")), 0);

    // A subpatcher is no client of its own.
    t_jbox *box = make_newobj(p, "patcher inner", 10, 10);
    ASSERT_NE(box, nullptr);
    object *inner = jbox_getobject(box);
    ASSERT_NE(inner, nullptr);
    // Turning the attribute on and off again is what put the top-level patcher back in the list.
    // For a subpatcher the same steps must add nothing.
    object_attr_setlong(inner, gensym("workspacedisabled"), 1);
    object_attr_setlong(inner, gensym("workspacedisabled"), 0);
    EXPECT_FALSE(is_client(inner));
    // Nor does it write a record of its own, even with a window.
    make_view(inner);
    // With a view and unsaved changes the subpatcher meets both conditions that make a top-level
    // patcher write a record, so only its being inside another patcher can keep this one empty.
    object_attr_setlong(inner, gensym("dirty"), 1);
    t_dictionary *d = record_of(inner);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

TEST_F(WorkspaceRecords, AfterACrashASubpatcherOnATabComesBackOnItAndAWindowedOneStaysClosed) {
    // The two subpatchers differ in one thing that matters: "obj-1" has "showontab" set and
    // "obj-2" does not. That difference decides which of them gets a view back.
    std::ofstream(folder + "/tabs.qorpat")
        << R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [)"
           R"({"box": {"id": "obj-1", "qorclass": "newobj", "text": "patcher tabbed", "patching_rect": [20, 20, 80, 22],)"
           R"( "patcher": {"showontab": 1, "rect": [0, 0, 200, 200], "boxes": [], "lines": []}}},)"
           R"({"box": {"id": "obj-2", "qorclass": "newobj", "text": "patcher windowed", "patching_rect": [20, 60, 80, 22],)"
           R"( "patcher": {"rect": [0, 0, 200, 200], "boxes": [], "lines": []}}}], "lines": []}})";
    char file[QOR_PATH_CHARS], system[QOR_PATH_CHARS];
    t_path path = 0;
    ASSERT_EQ(path_frompathname((folder + "/tabs.qorpat").c_str(), &path, file), 0);
    ASSERT_EQ(path_topathname(path, file, system), 0);

    // Both subpatchers were changed after the save: each has a log of one
    // edit, kept when the patcher that wrote it goes.
    t_dictionary *record = dictionary_new();
    dictionary_appendsym(record, gensym("filepath"), gensym(system));
    t_dictionary *subs = dictionary_new();
    object *edited = fileload_type(file, path, 0);
    ASSERT_NE(edited, nullptr);
    std::vector<std::pair<std::string, std::string>> logs;
    for (object *b = jpatcher_get_firstobject(edited); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        object *c = jpatcher_get_controller(jbox_getobject(reinterpret_cast<t_jbox *>(b)));
        // A dependency serves as the edit because it is easy to count afterwards: the file has
        // none, so a count of 1 after the restore can only come from the log.
        ASSERT_EQ(jpatchercontroller_adddependency(c, gensym("extra.txt"), 0), 0);
        object_method(c, gensym("updatelogfile"));
        const std::string name = static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name;
        ASSERT_FALSE(name.empty());
        t_dictionary *sub = dictionary_new();
        dictionary_appendsym(sub, gensym("logfilename"), gensym(name.c_str()));
        dictionary_appendlong(sub, gensym("savedserialnumber"), 0);
        // The key is the box's id, by which the restore pairs each nested record with its
        // subpatcher in the freshly loaded file.
        dictionary_appenddictionary(subs, object_attr_getsym(b, gensym("id")), reinterpret_cast<object *>(sub));
        // The text is taken while the patcher is alive, because its log may go with it. Writing it
        // back after the patcher is freed leaves the disk as a crash would.
        logs.push_back({name, read_file(crash_folder() + "/" + name)});
    }
    object_free(edited);
    for (const auto &[name, text] : logs) {
        const std::string log = crash_folder() + "/" + name;
        std::ofstream(log) << text;
        // Replaces the permissions the new file got by default with reading and writing for the
        // owner alone.
        std::filesystem::permissions(log, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    dictionary_appenddictionary(record, gensym("subpatchers"), reinterpret_cast<object *>(subs));

    t_qorworkspace *ws = workspace();
    ASSERT_NE(ws, nullptr);
    // The workspace is shared by the whole program, so the flag is saved here and put back after
    // the restore; otherwise later tests would run as if after a crash.
    const bool crashed = ws->prior_launch_crashed;
    ws->prior_launch_crashed = true;
    ++ws->restores;
    // The result is kept and asserted only after the flag and the counter are back, because a
    // failed assertion returns at once and would leave both changed.
    const long result = restore(record);
    --ws->restores;
    ws->prior_launch_crashed = crashed;
    object_free(record);
    ASSERT_EQ(result, 0);
    const std::vector<object *> found = loaded("tabs.qorpat");
    ASSERT_EQ(found.size(), 1u);
    object *tabbed = nullptr, *windowed = nullptr;
    for (object *b = jpatcher_get_firstobject(found[0]); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        object *sub = jbox_getobject(reinterpret_cast<t_jbox *>(b));
        // The boxes are told apart by id, so the test does not depend on the order in which the
        // patcher lists them.
        if (object_attr_getsym(b, gensym("id")) == gensym("obj-1")) tabbed = sub;
        if (object_attr_getsym(b, gensym("id")) == gensym("obj-2")) windowed = sub;
    }
    ASSERT_NE(tabbed, nullptr);
    ASSERT_NE(windowed, nullptr);
    EXPECT_NE(jpatcher_get_firstview(found[0]), nullptr);
    EXPECT_NE(jpatcher_get_firstview(tabbed), nullptr);
    EXPECT_EQ(jpatcher_get_firstview(windowed), nullptr);
    // Both came back with their edit.
    EXPECT_EQ(jpatcher_dependency_count(tabbed), 1);
    EXPECT_EQ(jpatcher_dependency_count(windowed), 1);
}

// --- "crashrecovery" "Ask" -----------------------------------------------------------------------

// A start-up after a crash, in a child of this program started as the
// editor: the parent leaves a records file of one patcher and its log in the
// child's Settings folder; the child answers the question with the button
// QOR_ASK_ANSWER names and reports what it was asked and what came back.
constexpr const char *kAskChild = "QOR_ASK_CHILD";

// Each question adds three entries: the message, then the first and second buttons. It is a global
// because the answerer is a plain function, and it is defined before the initialiser that installs
// the answerer, so it exists by the time a question can come.
std::vector<std::string> g_asked;
short answer_ask(const t_alert_request *r, void *) {
    g_asked.push_back(r->message ? r->message : "");
    g_asked.push_back(r->buttons[0] ? r->buttons[0] : "");
    g_asked.push_back(r->buttons[1] ? r->buttons[1] : "");
    const char *which = std::getenv("QOR_ASK_ANSWER");
    // Without QOR_ASK_ANSWER the first button, 1, is taken. The second button is answered with 3,
    // not 2.
    return static_cast<short>(which ? std::atoi(which) : 1);
}

// The child answers from its start: the restore may come as soon as the
// kernel serves its queue. "Ask" is the preference's default.
const bool g_ask_child_answers = [] {
    // In an ordinary run the first variable is not set and nothing is installed. QOR_ASK_NOBODY
    // keeps the answerer out of a child as well, for the case where there is nobody to ask.
    if (std::getenv(kAskChild) && !std::getenv("QOR_ASK_NOBODY")) wind_advise_setanswerer(answer_ask, nullptr);
    return true;
}();

TEST(AskChild, StartsUpAfterACrash) {
    const char *report = std::getenv(kAskChild);
    // In a normal run of all tests there is no report file to write, so the test steps aside; the
    // parent sets the variable when it starts the child.
    if (!report) GTEST_SKIP() << "run by CrashRecoveryAsk";
    install_patcher_standins();
    // The restore comes from queued work and not from a call made here, so the event loop is run
    // several times before anything is counted.
    for (int i = 0; i < 20; ++i) qorapplication_pumps_run(20);
    if (std::getenv("QOR_ASK_WHERE")) {
        // Where this program keeps its Settings folder.
        object *p = make_patcher();
        // Creating a log makes the "Crash Recovery" folder appear, and the folder above it is the
        // one the parent needs to fill. This run ends here, without a count.
        object_method(jpatcher_get_controller(p), gensym("createlogfile"));
        std::ofstream(report) << std::filesystem::path(crash_folder()).parent_path().string();
        object_free(p);
        return;
    }
    // From here on no further question can add to the list while the report is written.
    wind_advise_setanswerer(nullptr, nullptr);
    long open = 0;
    patcher_eachdo(
        [](object *p, void *n) -> long {
            if (jpatcher_get_filename(p) == gensym("asked.qorpat")) ++*static_cast<long *>(n);
            return 0;
        },
        &open);
    // The first line is the count and then come three lines for each question. The parent reads it
    // line by line, so a message that held a line break would upset its count.
    std::ofstream out(report);
    out << "open " << open << "\n";
    for (const std::string &line : g_asked) out << line << "\n";
}

TEST(CrashRecoveryAsk, TheAnswerDecidesWhetherThePatchersComeBack) {
    install_patcher_standins();
    std::error_code ec;
    // Nobody to ask (no display, no answerer): nothing is restored and the
    // records and the log stay for a run that can ask.
    struct outcome {
        const char *answer;  // 1: the first button, 3: the second, none: nobody answers
        long open;
        bool log, records;   // left after the run
    };
    // Restoring uses up the records file but leaves the log, declining removes both, and with
    // nobody to ask both stay.
    for (const outcome &o : {outcome{"1", 1, true, false}, outcome{"3", 0, false, false},
                             outcome{nullptr, 0, true, true}}) {
        SCOPED_TRACE(o.answer ? o.answer : "nobody");
        // Each outcome gets a home folder of its own, so files left by one run cannot affect the
        // next.
        const std::string home = scratch_folder("ask");
        const std::string data = home + "/data";
        const std::string report = home + "/report.txt";
        // Runs this program again with its own environment and waits for it. True only when the
        // child exits by itself with 0, so a failed fork, a signal or a failed test in the child
        // all count as failure.
        const auto run_child = [&](std::vector<std::string> more) {
            std::vector<std::string> env_text = {"HOME=" + home, "XDG_DATA_HOME=" + data, "QOR_TEST_KEEP_HOME=1",
                                                 "QOR_TEST_TARGET_FLAGS=1", std::string(kAskChild) + "=" + report};
            env_text.insert(env_text.end(), more.begin(), more.end());
            // The parent's values for the names set above are left out, so that no name appears
            // twice. Other "QOR_" settings are dropped so they cannot change the child, and
            // DISPLAY so that no real dialog can come up.
            for (char **e = environ; *e; ++e)
                if (std::strncmp(*e, "HOME=", 5) && std::strncmp(*e, "XDG_DATA_HOME=", 14) &&
                    std::strncmp(*e, "QOR_", 4) && std::strncmp(*e, "DISPLAY=", 8))
                    env_text.push_back(*e);
            std::vector<char *> env;
            // These pointers lead into the strings of env_text, so they are collected only once
            // that list is complete; adding to it later could move the strings.
            for (std::string &e : env_text) env.push_back(e.data());
            env.push_back(nullptr);
            // The link resolves to the running program, so the child is the same build. The filter
            // limits it to the one test that acts as the editor.
            std::string self = "/proc/self/exe", filter = "--gtest_filter=AskChild.*";
            std::vector<char *> argv{self.data(), filter.data(), nullptr};
            // All strings and arrays are ready before the fork, so the child has nothing left to
            // do but execve, or _exit with 127 if that fails.
            const pid_t child = ::fork();
            if (child == 0) {
                ::execve(argv[0], argv.data(), env.data());
                ::_exit(127);
            }
            int status = 0;
            if (child > 0) ::waitpid(child, &status, 0);
            return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        };
        // The first run only asks where the child keeps its settings. It comes before any records
        // exist, so there is nothing yet to ask about or restore.
        ASSERT_TRUE(run_child({"QOR_ASK_WHERE=1"}));
        const std::string child_settings = read_file(report);
        ASSERT_FALSE(child_settings.empty());
        std::filesystem::create_directories(child_settings + "/Crash Recovery");
        std::filesystem::permissions(child_settings, std::filesystem::perms::owner_all);
        std::filesystem::permissions(child_settings + "/Crash Recovery", std::filesystem::perms::owner_all);
        std::ofstream(home + "/asked.qorpat")
            << R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})";
        const std::string log = child_settings + "/Crash Recovery/stack-2024-05-01_10-20-30.log";
        std::ofstream(log) << R"({"undo": {"savedserialnumber": 0}})";
        std::filesystem::permissions(log, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::ofstream(child_settings + "/qorworkspace.json")
            << R"({"records": [{"filepath": ")" << home << R"(/asked.qorpat", "logfilename": "stack-2024-05-01_10-20-30.log", "savedserialnumber": 0}]})";
        std::filesystem::permissions(child_settings + "/qorworkspace.json",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // The second run is the start after the crash. It has the same home, so it finds the files
        // just written, and it replaces the report of the first run.
        EXPECT_TRUE(run_child({o.answer ? std::string("QOR_ASK_ANSWER=") + o.answer : "QOR_ASK_NOBODY=1"}));
        EXPECT_EQ(std::filesystem::exists(log), o.log);
        EXPECT_EQ(std::filesystem::exists(child_settings + "/qorworkspace.json"), o.records);
        std::ifstream in(report);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (!o.answer) {
            // With no answerer no question is noted, so the count is the only line.
            EXPECT_EQ(lines, std::vector<std::string>{"open 0"});
            std::filesystem::remove_all(home, ec);
            continue;
        }
        // One line for the count and three for a single question; a question asked twice would
        // give seven.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "open " + std::to_string(o.open));
        // The message may be worded freely as long as it has "Restore" in it, while the two
        // buttons below must match exactly.
        EXPECT_NE(lines[1].find("Restore"), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], "Restore");
        EXPECT_EQ(lines[3], "Don't Restore");
        std::filesystem::remove_all(home, ec);
    }
}

TEST(WorkspaceRecordsCorpus, ReplaysTheFuzzCorpus) {
    // Runs the stored inputs through the check that the fuzz header declares, so they are covered
    // by an ordinary test run.
    replay_corpus("workspacerecords", qor::fuzz::workspace_records_restore);
}

}  // namespace
