// The patcher's workspace record and the restore from one: what an untitled
// or filed patcher writes, a record restored twice, an untitled number kept
// in use, and a record whose file or log is gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/workspace_records_checks.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_loader.h"
#include "qor/qor_window_list.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

using restore_fn = long (*)(t_dictionary *, long);

restore_fn restorer() {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
    return c ? reinterpret_cast<restore_fn>(reinterpret_cast<void *>(class_method(c, gensym("restorefromqorworkspace")))) : nullptr;
}

std::vector<std::string> keys_of(t_dictionary *d) {
    std::vector<std::string> out;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) out.push_back(keys[i]->name);
    if (keys) dictionary_freekeys(d, n, keys);
    return out;
}

class WorkspaceRecords : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        ASSERT_NE(restorer(), nullptr);
        folder = std::string(std::getenv("XDG_DATA_HOME")) + "/workspace-records";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        for (object *p : made) object_free(p);
        sched_dequeue();
        close_orphan_views();
    }
    t_dictionary *record_of(object *p) {
        t_dictionary *d = dictionary_new();
        object_method(p, gensym("getqorworkspacedata"), d);
        return d;
    }
    object *untitled_with_view() {
        object *p = make_patcher();
        object_attr_setsym(p, gensym("name"), gensym("Untitled3"));
        make_view(p);
        made.push_back(p);
        return p;
    }
    // A patcher file of one box; its path name in the system's form.
    std::string patcher_file(const std::string &name) {
        std::ofstream(folder + "/" + name)
            << R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [{"box": {"id": "obj-1", "qorclass": "newobj", )"
               R"("text": "pt.pass 1", "patching_rect": [20, 20, 60, 22]}}], "lines": []}})";
        char file[QOR_PATH_CHARS], system[QOR_PATH_CHARS];
        t_path path = 0;
        if (path_frompathname((folder + "/" + name).c_str(), &path, file) != 0) return {};
        if (path_topathname(path, file, system) != 0) return {};
        return system;
    }
    long restore(t_dictionary *record) { return restorer()(record, 1); }
    std::vector<object *> made;
    std::string folder;
};

TEST_F(WorkspaceRecords, AnUntitledCleanPatcherWritesAtMostItsTemplate) {
    object *p = untitled_with_view();
    t_dictionary *d = record_of(p);
    EXPECT_EQ(keys_of(d), std::vector<std::string>{});
    object_free(d);

    object_obex_store(p, gensym("##template_file_pathname##"), reinterpret_cast<object *>(string_new("Startup:/t.qorpat")));
    d = record_of(p);
    EXPECT_EQ(keys_of(d), std::vector<std::string>{"template_file_pathname"});
    object_free(d);

    // Changed, it is worth restoring: its name and its controller's state.
    object_attr_setlong(p, gensym("dirty"), 1);
    d = record_of(p);
    const std::vector<std::string> keys = keys_of(d);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "template_file_pathname");
    EXPECT_EQ(keys[1], "name");
    EXPECT_EQ(keys[2], "savedserialnumber");
    symbol *name = nullptr;
    dictionary_getsym(d, gensym("name"), &name);
    EXPECT_STREQ(name ? name->name : "", "Untitled3");
    object_free(d);

    // A patcher without a view, or inside another object, writes nothing.
    object *hidden = make_patcher();
    made.push_back(hidden);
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
    ASSERT_EQ(restore(record), 0);
    std::vector<object *> found;
    patcher_eachdo(
        [](object *p, void *out) -> long {
            if (jpatcher_get_filename(p) == gensym("twice.qorpat")) static_cast<std::vector<object *> *>(out)->push_back(p);
            return 0;
        },
        &found);
    EXPECT_EQ(found.size(), 2u);
    for (object *p : found) {
        made.push_back(p);
        t_atom_long was = 0;
        EXPECT_EQ(object_obex_lookuplong(p, gensym("##wasrestored##"), &was), 0);
        EXPECT_EQ(was, 1);
        EXPECT_EQ(jpatcher_get_count(p), 1);
    }
    if (!found.empty() && jpatcher_get_firstview(found[0])) {
        t_dictionary *d = record_of(found[0]);
        symbol *file = nullptr;
        dictionary_getsym(d, gensym("filepath"), &file);
        EXPECT_STREQ(file ? file->name : "", path.c_str());
        object_free(d);
    }
    object_free(record);
}

TEST_F(WorkspaceRecords, AnUntitledNumberRestoredStaysInUse) {
    t_dictionary *record = dictionary_new();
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
    for (int i = 0; i < 10; ++i) EXPECT_STRNE(jwind_nextuntitled()->name, "Untitled7");
}

TEST_F(WorkspaceRecords, ARecordWhoseFileIsGoneIsSkippedAndItsLogsCanBeCleaned) {
    t_dictionary *record = dictionary_new();
    dictionary_appendsym(record, gensym("filepath"), gensym("Startup:/no/such/folder/gone.qorpat"));
    EXPECT_EQ(restore(record), -1);

    // Cleaning deletes the logs of the record and of its subpatchers, and
    // nothing else.
    object *p = make_patcher();
    made.push_back(p);
    object *c = jpatcher_get_controller(p);
    object_method(c, gensym("createlogfile"));
    const std::string name = static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name;
    ASSERT_FALSE(name.empty());
    object *other = make_patcher();
    made.push_back(other);
    object *oc = jpatcher_get_controller(other);
    object_method(oc, gensym("createlogfile"));
    const std::string kept = static_cast<symbol *>(object_method(oc, gensym("getlogfilename")))->name;
    t_dictionary *subs = dictionary_new();
    t_dictionary *sub = dictionary_new();
    dictionary_appendsym(sub, gensym("logfilename"), gensym(name.c_str()));
    dictionary_appenddictionary(subs, gensym("obj-4"), reinterpret_cast<object *>(sub));
    dictionary_appenddictionary(record, gensym("subpatchers"), reinterpret_cast<object *>(subs));
    EXPECT_EQ(restorer()(record, 0), 0);
    // The controller's name no longer leads to a file: setting it again is refused.
    object_method(c, gensym("setlogfilename"), gensym(name.c_str()));
    EXPECT_STREQ(static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name, "");
    object_method(oc, gensym("setlogfilename"), gensym(kept.c_str()));
    EXPECT_STREQ(static_cast<symbol *>(object_method(oc, gensym("getlogfilename")))->name, kept.c_str());
    object_free(record);
}

// "pt.instances": a host of two instances of one patcher, each the patcher
// of an instance object that knows its index and its host's box (as a
// multi-instance host's voices do).
struct instance_object {
    object ob;
    long index;
};
struct instances_object {
    object ob;
    object *patchers[2];
    object *instances[2];
};

qorclass *instance_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.instance", nullptr, nullptr, sizeof(instance_object), nullptr, 0);
        class_addmethod(k, as_method(+[](instance_object *x, object *) -> void * {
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
                                    auto *x = static_cast<instances_object *>(object_alloc(instances_class()));
                                    for (long i = 0; i < 2; ++i) {
                                        auto *inst = static_cast<instance_object *>(object_alloc(instance_class()));
                                        inst->index = i;
                                        x->instances[i] = &inst->ob;
                                        x->patchers[i] = make_patcher();
                                        object_method(x->patchers[i], gensym("setassoc"), x->instances[i]);
                                        jpatcher_get_controller(x->patchers[i]);
                                    }
                                    return x;
                                }),
                                as_method(+[](instances_object *x) {
                                    for (long i = 0; i < 2; ++i) {
                                        object_free(x->patchers[i]);
                                        object_free(x->instances[i]);
                                    }
                                }),
                                sizeof(instances_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](instances_object *x, long index, void *) -> void * {
                            return index >= 0 && index < 2 ? x->patchers[index] : nullptr;
                        }),
                        "subpatcher", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

TEST_F(WorkspaceRecords, TwoInstancesOfOneSubpatcherGetTheirOwnRecords) {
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
    EXPECT_EQ(keys_of(reinterpret_cast<t_dictionary *>(subs)), (std::vector<std::string>{path + ".0", path + ".1"}));
    object_free(d);
}

TEST(WorkspaceRecordsCorpus, ReplaysTheFuzzCorpus) {
    replay_corpus("workspacerecords", qor::fuzz::workspace_records_restore);
}

}  // namespace
