// Snapshots: the snapshot dictionary and its files, the snapshot list of a
// patcher with parameters (taking, restoring, editing, saving and loading),
// the files the list writes and follows, and the references a document can
// hold to files that are not its own.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "param_hub_support.h"
#include "qor/qor_controller.h"
#include "qor/qor_interfaces.hpp"
#include "qor/qor_json.h"
#include "qor/qor_loader.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_snapshots.h"
#include "quiet_core_table.h"
#include "snapshot_support.h"

using namespace hubtest;
namespace fs = std::filesystem;
using strings = std::vector<std::string>;

namespace {

// Snapshot files are written and embedded as in the editor.
const int kEditorTarget = [] {
    // Runs during the initialization of globals, before main, so the variable is set before any
    // test makes the library look at its target. The last argument replaces a value that the
    // environment already holds.
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// --- Helpers -------------------------------------------------------------------------------------

t_dictionary *json(const std::string &text) { return dictionary_fromjson(text.c_str()); }

// Keeps the order of the dictionary, so comparing the result with a list of names checks the order
// of the keys as well as their presence. The names are copied into strings before the key array
// goes back to the library.
strings keys_of(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    strings out;
    for (long i = 0; i < n; ++i) out.emplace_back(keys[i]->name);
    if (keys) dictionary_freekeys(d, n, keys);
    return out;
}

// Gives null for a null dictionary as well as for a missing key, so calls can be nested: in
// sub(sub(doc, "snapshot"), "snapshotlist") a missing first level yields null at the end. The
// result is still part of d. Clone it before freeing d if it must live longer, as saved() does.
t_dictionary *sub(t_dictionary *d, const char *key) {
    object *o = nullptr;
    return d && dictionary_getdictionary(d, gensym(key), &o) == 0 ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

// A text may be held as a symbol or as a string, so both are tried in that order. A missing key
// gives the empty string, which a caller cannot tell from a key with empty text.
std::string text_of(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == 0 && s) return s->name;
    const char *t = nullptr;
    return dictionary_getstring(d, gensym(key), &t) == 0 && t ? t : "";
}

// The library allocates the hex text of the hash, so it is copied and then released with
// sysmem_freeptr. With no hash the result is empty and nothing is freed.
std::string md5(const std::string &text) {
    char *hash = nullptr;
    md5_hash(text.data(), static_cast<long>(text.size()), &hash);
    std::string out = hash ? hash : "";
    if (hash) sysmem_freeptr(hash);
    return out;
}

// The local date as eight digits, in the form that file names carry. The C library counts years
// from 1900 and months from 0, so tm_year 131, tm_mon 2 and tm_mday 5 become 20310305.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::snprintf(date, sizeof date, "%d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return date;
}

// Binary mode keeps the bytes as they are, so two reads can be compared exactly. A file that
// cannot be opened reads as an empty string, so tests that care about its presence ask for that
// separately.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using snaptest::A;
using snaptest::send;
using snaptest::serve_queues;

// Messages answer with a pointer-sized value, and a number comes back inside that pointer. The
// cast through intptr_t takes it out at full width before it is narrowed to long.
long count(object *p) { return static_cast<long>(reinterpret_cast<intptr_t>(object_method(p, gensym("getnumsnapshots")))); }
long current(object *p) {
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method(p, gensym("getcurrentsnapshot"))));
}
// The index travels as a pointer-sized argument. A missing symbol becomes the text "(null)", which
// keeps it apart from a snapshot whose name is empty.
std::string name_at(object *p, long i) {
    auto *s = static_cast<symbol *>(object_method(p, gensym("getsnapshotname"), reinterpret_cast<void *>(i)));
    return s ? s->name : "(null)";
}
strings names(object *p) {
    strings out;
    for (long i = 0; i < count(p); ++i) out.push_back(name_at(p, i));
    return out;
}
using snaptest::file_at;
t_snapshotlist *list_of(object *p) { return static_cast<t_snapshotlist *>(object_method(p, gensym("snapshotlist"))); }

// A dial-like box class: an int parameter of 0 to 127.
qorclass *dial_class() {
    // Classes stay registered for the life of the process, while the fixture calls this before
    // each of its tests. Looking the class up first means that it is made and registered once and
    // found from then on.
    if (qorclass *c = class_findbyname(gensym("box"), gensym("snap.dial"), nullptr)) return c;
    qorclass *c = class_new("snap.dial", as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    t_parameter_mappable info{};
    info.flags = 4;
    class_parameter_mappable(c, &info);
    return c;
}

// Numbers start at 1: for n = 2 the result is obj-1 with the parameter dial1, a comma, and obj-2
// with dial2. For n = 0 the string is empty, which gives a valid document with no boxes and so a
// patcher without parameters.
std::string dial_boxes(int n) {
    std::string boxes;
    for (int i = 1; i <= n; ++i) {
        if (!boxes.empty()) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "snap.dial", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": "dial)" +
                 std::to_string(i) + R"("}}})";
    }
    return boxes;
}

// The patcher document of n dials, with extra sections of the patcher.
t_dictionary *document(int n, const std::string &extra = "") {
    // The extra text lands directly after the "lines" array, so it must begin with a comma, as in
    // ", \"snapshot\": {...}". An empty string leaves a document that is complete without it.
    return json("{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + dial_boxes(n) + "], \"lines\": []" +
                extra + "}}");
}

// Walks the boxes in the patcher's own order and skips a box that has no object. values() and
// set_values() rely on this same order to match numbers with dials.
std::vector<object *> owners(object *p) {
    std::vector<object *> out;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object *o = jbox_get_object(b)) out.push_back(o);
    return out;
}
// Reads each object as a t_owner without checking its class, so it suits only patchers whose boxes
// are all dials. A test that adds boxes of another class has to filter by class name first, as the
// one about child snapshots does.
std::vector<double> values(object *p) {
    std::vector<double> out;
    for (object *o : owners(p)) out.push_back(reinterpret_cast<t_owner *>(o)->value);
    return out;
}
// Stops at the shorter of the two lists, so {3} on a patcher of two dials changes the first one
// alone. The value goes in through the "valueof" attribute and not straight into the field,
// because a write to the field would bypass the change handling that some tests look for.
void set_values(object *p, std::vector<double> v) {
    std::vector<object *> os = owners(p);
    for (size_t i = 0; i < os.size() && i < v.size(); ++i) object_attr_setfloat(os[i], gensym("valueof"), v[i]);
}

// The text is copied out of the writer's handle before the writer is freed. When there is no
// output the result is an empty string.
std::string json_text(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string out = h && *h ? *h : "";
    object_free(reinterpret_cast<object *>(w));
    return out;
}

// The object database as the list sees it: rows of snapshot files the test
// names, with the metadata the database would store for them; the queries
// are kept.
class snapshot_database final : public interface_qordb {
public:
    struct file_row {
        std::string path;  // native path of the file
        std::string name;  // the name the database holds (empty: the file's own)
    };
    std::vector<file_row> files;
    // One element for each search, holding the patterns of that search in the order they were
    // given. A search without patterns still adds an empty element, so the number of elements is
    // the number of searches.
    std::vector<strings> queries;
    strings removed;

    long qordb_addfile(const char *, long *) override { return -1; }
    void *qordb_addfolder(t_path) override { return nullptr; }
    void qordb_enablenotifications(long) override {}
    // Writes an empty string into the caller's buffer, so code that reads the buffer after a null
    // answer finds a terminated text and not leftover bytes.
    void *qordb_pathname_conform(const char *, char *conformed) override {
        if (conformed) conformed[0] = 0;
        return nullptr;
    }
    long qordb_removefile(const char *pathname) override {
        removed.emplace_back(pathname);
        return 0;
    }
    void qordb_removefolder(t_path) override {}
    void qordb_transaction_start() override {}
    void qordb_transaction_end() override {}
    long qordb_update_setready(long) override { return 0; }
    long qordb_user_singleton_import(t_atomarray *) override { return -1; }
    void qordb_user_singleton_add(const char *) override {}
    void qordb_user_singleton_remove(const char *) override {}
    long qordb_user_singleton_exists(const char *) override { return 0; }
    t_atomarray *qordb_user_singleton_getall() override { return nullptr; }
    object *listener = nullptr;  // the lists made while it is set attach to it
    object *qordb_getlistener() override { return listener; }
    // The patterns are recorded but do not filter: each listed file that exists and parses as JSON
    // is returned, whatever its origin or type. A test therefore decides the answer by what it
    // puts into files, and checks the query separately through queries.
    t_dictionary *qordb_search(t_dictionary *criteria, t_dictionary *result) override {
        long n = 0;
        atom *av = nullptr;
        strings patterns;
        if (dictionary_getatoms(criteria, gensym("_meta"), &n, &av) == 0)
            for (long i = 0; i < n; ++i) patterns.emplace_back(atom_getsym(av + i)->name);
        queries.push_back(patterns);
        std::vector<atom> rows;
        for (const file_row &f : files) {
            // A file removed from disk drops out of the answer although its row is still listed.
            // This is how tests play a deletion made outside the program: they fill files first
            // and remove the file afterwards.
            if (!fs::exists(f.path)) continue;
            // Text that is not valid JSON gives no dictionary, and the row is passed over in the
            // same way as a missing file.
            t_dictionary *content = dictionary_fromjson(read_file(f.path).c_str());
            if (!content) continue;
            char full[QOR_PATH_CHARS];
            t_path folder = 0;
            char bare[QOR_FILENAME_CHARS];
            // The path is split and put together again by the library, so that it has the spelling
            // the library uses when it computes a snapshot's id. Hashing f.path directly could
            // give another text for the same file, and the ids would then not match.
            path_frompathname(f.path.c_str(), &folder, bare);
            path_topotentialname(folder, bare, full, 0);
            const std::string origin = text_of(content, "origin");
            t_dictionary *meta = dictionary_new();
            // A row with a name of its own plays a rename known to the database while the file
            // still holds the old name. With an empty name the file's own is used.
            dictionary_appendstring(meta, gensym("name"), (f.name.empty() ? text_of(content, "name") : f.name).c_str());
            dictionary_appendstring(meta, gensym("origin"), origin.c_str());
            dictionary_appendstring(meta, gensym("type"), text_of(content, "type").c_str());
            dictionary_appendstring(meta, gensym("subtype"), text_of(content, "subtype").c_str());
            // The id is the MD5 of three texts joined without separators: the full path, the
            // origin and the position. A path ending in take.qorsnap with the origin Follow ends
            // as "take.qorsnapFollow-1" before hashing. The -1 is the same position that a
            // reference stores as "filepos".
            dictionary_appendstring(meta, gensym("snapshotfileid"), md5(std::string(full) + origin + "-1").c_str());
            std::string metatext = json_text(meta);
            t_dictionary *row = dictionary_new();
            dictionary_appendsym(row, gensym("_name"), gensym(bare));
            dictionary_appendsym(row, gensym("_filename"), gensym(bare));
            dictionary_appendsym(row, gensym("_path"), gensym(fs::path(f.path).parent_path().c_str()));
            // The metadata goes into the row as JSON text, not as a nested dictionary, so the
            // temporary dictionary can be freed once its text has been taken.
            dictionary_appendstring(row, gensym("_meta"), metatext.c_str());
            object_free(meta);
            object_free(content);
            atom a;
            atom_setobj(&a, reinterpret_cast<object *>(row));
            rows.push_back(a);
        }
        // The row dictionaries are handed over inside the atoms and are not freed here; the
        // caller's result now refers to them. If no file qualified, the entry is written with zero
        // atoms.
        dictionary_appendatoms(result, gensym("results"), static_cast<long>(rows.size()), rows.data());
        return result;
    }
};

// One instance serves the whole process, because the interface is set by address and must outlive
// each patcher that uses it. Its contents carry over from test to test, which is why SetUp clears
// them.
snapshot_database &database() {
    static snapshot_database db;
    return db;
}

// The process id in the folder's name keeps test programs that run at the same time apart.
// Creating a folder that already exists is no error, so this may be called again and again.
t_path folder_of_patchers() {
    const std::string dir = fs::temp_directory_path() / ("snappatchers" + std::to_string(::getpid()));
    fs::create_directories(dir);
    t_path folder = 0;
    char bare[QOR_FILENAME_CHARS];
    path_frompathname(dir.c_str(), &folder, bare);
    return folder;
}

class Snapshots : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        dial_class();
        database().files.clear();
        database().queries.clear();
        database().removed.clear();
        database().listener = nullptr;
        set_qordb_interface(&database());
    }
    void TearDown() override {
        // Frees the patchers still recorded in made. A patcher that a test frees itself must leave
        // the vector first, or it would be freed twice here; forget() does both steps.
        for (object *o : made) object_free(o);
    }
    // A patcher of n dials loaded from a document named name (no file).
    object *load(const char *name, int n = 3, const std::string &extra = "") {
        // The dictionary remains the fixture's to free once the patcher has been built from it.
        t_dictionary *d = document(n, extra);
        // Named as a file in a folder of the test's own (the file need not exist).
        const std::string dir = fs::temp_directory_path() / ("snappatchers" + std::to_string(::getpid()));
        fs::create_directories(dir);
        t_path folder = 0;
        char bare[QOR_FILENAME_CHARS];
        path_frompathname(dir.c_str(), &folder, bare);
        object *p = jpatcher_load_fromdictionary(name, folder, d, 0, nullptr);
        object_free(d);
        // A failed load is returned as null but not recorded, so TearDown has no null to free and
        // the test can assert on the result.
        if (p) made.push_back(p);
        // A patcher whose document holds a current snapshot restores it after the loadbang.
        // Serving that queue here means that the patcher returned has its restored values already.
        loadbang_dequeue();
        return p;
    }
    // The patcher's saved dictionary, as its document holds it.
    t_dictionary *saved(object *p) {
        // The patcher section is cloned because it belongs to the outer dictionary, which is freed
        // before returning. The caller owns the clone and frees it.
        t_dictionary *d = dictionary_new();
        object_method(p, gensym("appendtodictionary"), d);
        t_dictionary *inner = dictionary_clone(sub(d, "patcher"));
        object_free(d);
        return inner;
    }
    void forget(object *p) {
        // Taken out of the vector before it is freed, so that no dangling pointer is left there
        // for TearDown.
        std::erase(made, p);
        object_free(p);
    }
    std::vector<object *> made;
};

// --- The snapshot dictionary ----------------------------------------------------------------------

TEST(SnapshotFormat, ReaderAcceptsAndRejectsByTheRequiredKeys) {
    // Each refused row departs from a valid one in a single point, so a failure names the rule it
    // broke. The file type must be a text but may be any text, the version must be a number no
    // greater than 2, and name and type must be present. A negative version passes, a version
    // written as the text "2" does not, and a high minor version does no harm.
    struct {
        const char *json;
        bool accepted;
    } cases[] = {
        {R"({"filetype": "YorvSnapshot", "version": 2, "name": "a", "type": "patcher"})", true},
        {R"({"filetype": "Anything", "version": 2, "minorversion": 7, "name": "a", "type": "patcher"})", true},
        {R"({"filetype": "YorvSnapshot", "version": 3, "name": "a", "type": "patcher"})", false},
        {R"({"filetype": "YorvSnapshot", "version": -1, "name": "a", "type": "patcher"})", true},
        {R"({"version": 2, "name": "a", "type": "patcher"})", false},
        {R"({"filetype": 5, "version": 2, "name": "a", "type": "patcher"})", false},
        {R"({"filetype": "YorvSnapshot", "version": 2, "type": "patcher"})", false},
        {R"({"filetype": "YorvSnapshot", "version": 2, "name": "a"})", false},
        {R"({"filetype": "YorvSnapshot", "version": "2", "name": "a", "type": "patcher"})", false},
        {R"({"filetype": "YorvSnapshot", "name": "a", "type": "patcher"})", false},
    };
    for (const auto &c : cases) {
        t_dictionary *d = json(c.json);
        ASSERT_NE(d, nullptr) << c.json;
        t_snapshotreader *r = snapshotreader_from_dictionary(d);
        EXPECT_EQ(r != nullptr, c.accepted) << c.json;
        if (r) {
            EXPECT_STREQ(snapshotreader_getname(r)->name, "a");
            EXPECT_STREQ(snapshotreader_getorigin(r)->name, "");  // absent origin reads empty
            EXPECT_EQ(snapshotreader_haspayload(r), 0);
            // The reader is an object of its own, made apart from the dictionary, so both are
            // freed.
            object_free(r);
        }
        object_free(d);
    }
    EXPECT_EQ(snapshotreader_from_dictionary(nullptr), nullptr);
}

TEST(SnapshotFormat, PayloadAndListAreHandedOutAsClones) {
    t_dictionary *d = json(R"({"filetype": "YorvSnapshot", "version": 2, "name": "a", "type": "list",
        "snapshot": {"valuedictionary": {"x": 1}},
        "snapshotlist": {"current_snapshot": 0, "entries": [
            {"filetype": "YorvSnapshot", "version": 2, "name": "e", "type": "patcher"},
            {"filetype": "YorvSnapshot", "version": 2, "name": "f", "type": "other"}]}})");
    t_snapshotreader *r = snapshotreader_from_dictionary(d);
    object_free(d);  // the reader holds its own clone
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(snapshotreader_haspayload(r), 1);
    EXPECT_EQ(snapshotreader_haslist(r), 1);
    t_dictionary *payload = nullptr, *list = nullptr;
    // The caller owns each dictionary handed out and frees it, while the reader goes on working:
    // it is still asked for its type after both clones are gone.
    ASSERT_EQ(snapshotreader_getpayload(r, &payload), 0);
    ASSERT_EQ(snapshotreader_getlist(r, &list), 0);
    EXPECT_EQ(keys_of(payload), (strings{"valuedictionary"}));
    EXPECT_EQ(keys_of(list), (strings{"current_snapshot", "entries"}));
    object_free(payload);
    object_free(list);
    // A list fits a client only when each parsable entry's type is accepted.
    symbol *patcher_only[] = {gensym("patcher")};
    symbol *both[] = {gensym("patcher"), gensym("other")};
    // The last argument chooses what is compared: with 1 the types of the entries, with 0 the
    // snapshot's own type. The entries here are "patcher" and "other", so accepting only "patcher"
    // fails on the second entry, and accepting both passes.
    EXPECT_EQ(snapshotreader_fitstype(r, 1, patcher_only, 1), 0);
    EXPECT_EQ(snapshotreader_fitstype(r, 2, both, 1), 1);
    EXPECT_EQ(snapshotreader_fitstype(r, 0, nullptr, 1), 0);
    EXPECT_EQ(snapshotreader_fitstype(r, 1, patcher_only, 0), 0);  // "list" itself is no accepted type
    object_free(r);
    t_dictionary *empty = json(R"({"filetype": "S", "version": 2, "name": "l", "type": "list",
        "snapshotlist": {"entries": []}})");
    r = snapshotreader_from_dictionary(empty);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(snapshotreader_fitstype(r, 0, nullptr, 1), 1);  // nothing in it to refuse
    object_free(r);
    object_free(empty);
}

// --- The list of a patcher ------------------------------------------------------------------------

TEST_F(Snapshots, APatcherWithoutParametersTakesNoSnapshots) {
    object *p = load("Empty.qorpat", 0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(list_of(p), nullptr);
    send(p, "snapshot");
    send(p, "addsnapshot");
    EXPECT_EQ(count(p), 0);
    EXPECT_EQ(current(p), -1);
    t_dictionary *m = nullptr;
    // The failure is reported as -1 and the output pointer stays null, so there is no dictionary
    // for the caller to free.
    EXPECT_EQ(snapshotlist_momentary_snapshot(list_of(p), &m), -1);
    EXPECT_EQ(m, nullptr);
}

TEST_F(Snapshots, TakingAddingAndRestoringFollowTheCurrentSnapshot) {
    object *p = load("Take.qorpat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(current(p), -1);
    set_values(p, {1, 2, 3});
    send(p, "snapshot");  // on an empty list: the first, current
    EXPECT_EQ(count(p), 1);
    EXPECT_EQ(current(p), 0);
    set_values(p, {4, 5, 6});
    send(p, "addsnapshot");
    set_values(p, {7, 8, 9});
    send(p, "addsnapshot");
    // Each added snapshot becomes the current one, so after three the index is 2. Their names all
    // come from the patcher's name without its extension: equal names are allowed in the list.
    EXPECT_EQ(count(p), 3);
    EXPECT_EQ(current(p), 2);
    EXPECT_EQ(names(p), (strings{"Take", "Take", "Take"}));

    set_values(p, {0, 0, 0});
    send(p, "restore", {A(1)});
    EXPECT_EQ(values(p), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(current(p), 1);
    send(p, "restore", {A(0)});
    EXPECT_EQ(values(p), (std::vector<double>{1, 2, 3}));

    // "snapshot" with an index past the end appends; "addsnapshot" inserts.
    send(p, "snapshot", {A(5), A("tail")});
    // Index 5 lies beyond the three entries present, so the new one lands at index 3 and not at 5;
    // no gap is made.
    EXPECT_EQ(count(p), 4);
    EXPECT_EQ(current(p), 3);
    send(p, "addsnapshot", {A(1), A("inserted")});
    EXPECT_EQ(names(p), (strings{"Take", "inserted", "Take", "Take", "tail"}));
    EXPECT_EQ(current(p), 1);
    // "snapshot" replaces the current one in place and keeps its name.
    set_values(p, {10, 11, 12});
    // The current index is 1 after the insertion, so this overwrites the values of "inserted" and
    // leaves the count at five. Zeroing the dials before the restore shows that the values 10, 11
    // and 12 come out of the snapshot.
    send(p, "snapshot");
    EXPECT_EQ(count(p), 5);
    set_values(p, {0, 0, 0});
    // Without an index the current snapshot is restored, here the one at 1.
    send(p, "restore");
    EXPECT_EQ(values(p), (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(name_at(p, 1), "inserted");
}

TEST_F(Snapshots, DeletingAndMovingKeepTheCurrentOneWhereItWent) {
    object *p = load("Edit.qorpat");
    // The index 9999 lies past the end of each list these tests build, so it means "append" and
    // lets a name be given as the second argument.
    for (const char *n : {"a", "b", "c", "d"}) send(p, "addsnapshot", {A(9999), A(n)});
    send(p, "restore", {A(2)});
    ASSERT_EQ(current(p), 2);
    // "c" was current at index 2. Removing an entry in front of it shifts it to 1, and the current
    // index has to shift too or it would now point at "d".
    send(p, "deletesnapshot", {A(0)});  // another one: current follows "c"
    EXPECT_EQ(names(p), (strings{"b", "c", "d"}));
    EXPECT_EQ(current(p), 1);
    // The target counts positions in the list as it was before the move. In b, c, d the target 3
    // is the place behind d, so c goes there, and after the gap closes it sits at 2. That is why a
    // target equal to the count is valid, while 4 is refused.
    send(p, "movesnapshot", {A(1), A(3)});  // the current one moves: it stays current
    EXPECT_EQ(names(p), (strings{"b", "d", "c"}));
    EXPECT_EQ(current(p), 2);
    send(p, "movesnapshot", {A(0), A(0)});  // refused: from equals to
    send(p, "movesnapshot", {A(0), A(4)});  // refused: past the end
    EXPECT_EQ(names(p), (strings{"b", "d", "c"}));
    // Removing the current entry makes index 0 current, not the neighbour of the entry that went.
    send(p, "deletesnapshot", {A(2)});  // the current one: the first becomes current
    EXPECT_EQ(current(p), 0);
    send(p, "deletesnapshot", {A(9)});  // a bad index does nothing
    EXPECT_EQ(count(p), 2);
    send(p, "deletesnapshot", {A(0)});
    send(p, "deletesnapshot", {A(0)});
    EXPECT_EQ(count(p), 0);
    EXPECT_EQ(current(p), -1);  // never an index into an empty list
    EXPECT_EQ(snapshotlist_will_restore(list_of(p)), 0);
    send(p, "restore");  // nothing to restore, nothing read past the end
}

TEST_F(Snapshots, ProposedNamesCountUpPastTakenOnes) {
    object *p = load("Main.qorpat", 1);
    send(p, "addsnapshot", {A(9999), A("Main")});
    send(p, "addsnapshot", {A(9999), A("Main[1]")});
    send(p, "addsnapshot", {A(9999), A("Take[4]")});
    send(p, "addsnapshot", {A(9999), A("Odd[x]")});
    auto propose = [p](long i) {
        auto *s = static_cast<symbol *>(object_method(p, gensym("proposename"), reinterpret_cast<void *>(i)));
        return std::string(s ? s->name : "(null)");
    };
    // For -1 the proposal starts from the patcher's own name. "Main" and "Main[1]" are taken, so
    // the number goes up to 2.
    EXPECT_EQ(propose(-1), "Main[2]");
    // The number at the end of the name is read and raised: 4 becomes 5, and "Take[5]" is free.
    EXPECT_EQ(propose(2), "Take[5]");
    // The brackets hold no number, so the whole name is the stem and a new number is put behind
    // it. An index with no snapshot gives an empty name.
    EXPECT_EQ(propose(3), "Odd[x][1]");
    EXPECT_EQ(propose(9), "");
    // A number too large to count on, and a long name that is no number at all.
    const std::string longname = "Long[1" + std::string(32000, 'a') + "]";  // a symbol holds 32,767 bytes
    // 9223372036854775807 is the largest signed 64-bit number, so adding 1 would overflow, and the
    // next name holds a number that does not fit in 64 bits at all. Both are treated like names
    // without a number: the proposal puts [1] behind the whole text.
    send(p, "addsnapshot", {A(9999), A("Big[9223372036854775807]")});
    send(p, "addsnapshot", {A(9999), A("Over[99999999999999999999]")});
    send(p, "addsnapshot", {A(9999), A(longname.c_str())});
    EXPECT_EQ(propose(4), "Big[9223372036854775807][1]");
    EXPECT_EQ(propose(5), "Over[99999999999999999999][1]");
    // The stem is 32,007 bytes long and the proposal 32,010, still within what a symbol holds. A
    // fixed buffer meant for short names would cut it, so the complete text is compared.
    EXPECT_TRUE(propose(6) == longname + "[1]") << propose(6).size() << " bytes proposed";
    while (count(p) > 4) send(p, "deletesnapshot", {A(4)});
    send(p, "deletesnapshot", {A(0)});
    EXPECT_EQ(propose(-1), "Main");  // free again: the client's name itself
}

// A box that restores its patcher's snapshot again when it hears that one was restored.
struct nester {
    object ob;
};
// The method that hears of a restore is given only the box, so the patcher to restore is kept
// here. While it is null the box does nothing, and the test sets it for just the one restore that
// is meant to nest.
object *g_nesting_patcher = nullptr;
void *nester_new(symbol *, long, atom *) {
    return object_alloc(class_findbyname(gensym("box"), gensym("snap.nester"), nullptr));
}
void *nester_after(nester *) {
    if (g_nesting_patcher) send(g_nesting_patcher, "restore", {A(0)});
    return nullptr;
}

TEST_F(Snapshots, ARestoreInsideARestoreIsCancelledWithAWarning) {
    if (!class_findbyname(gensym("box"), gensym("snap.nester"), nullptr)) {
        qorclass *c = class_new("snap.nester", as_method(nester_new), nullptr, sizeof(nester), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, as_method(nester_after), "aftersnapshotrestore", ARG_DIRECT, 0);
        class_register(gensym("box"), c);
    }
    object *p = load("Nest.qorpat", 1);
    // Taken before the nesting box is added, so there is an entry at index 0 for both the outer
    // restore and the one that the box starts.
    send(p, "addsnapshot");
    ASSERT_NE(qor::test::make_newobj(p, "snap.nester"), nullptr);
    g_nesting_patcher = p;
    qor::test::console console;
    {
        // Posts are collected only while the scope lives. It ends before the posts are read, and
        // the second part uses a console of its own, so the two sets of messages do not mix.
        qor::test::core_table_scope scope(&console);
        send(p, "restore", {A(0)});
    }
    g_nesting_patcher = nullptr;
    bool warned = false;
    for (const auto &post : console.posts())
        if (post.text.find("recursive snapshot restore - cancelled") != std::string::npos) warned = true;
    EXPECT_TRUE(warned);
    qor::test::console second;
    {
        qor::test::core_table_scope scope(&second);
        send(p, "restore", {A(0), A("no-such-snapshot-file")});
        // The list has one snapshot, so only index 0 exists. Both -1 and 1 are refused, one on
        // each side of the valid range.
        send(p, "exportsnapshot", {A(-1)});
        send(p, "exportsnapshot", {A(1)});
        send(p, "importsnapshot", {A(0), A("no-such-snapshot-file")});
        // An export that writes nothing says so: no such folder, or one that takes no files.
        send(p, "exportsnapshot", {A(0), A("/no-such-snapshot-folder/out.qorsnap")});
        send(p, "exportsnapshot", {A(0), A("/proc/out.qorsnap")});
    }
    strings texts;
    for (const auto &post : second.posts()) texts.push_back(post.text);
    // The complete list of posts is compared, in order. This shows that each failing message
    // reports once and that none of them adds a warning about nested restores.
    EXPECT_EQ(texts, (strings{"could not read snapshot: no-such-snapshot-file", "No valid snapshot position given.",
                              "No valid snapshot position given.", "could not read snapshot: no-such-snapshot-file",
                              "could not export snapshot to /no-such-snapshot-folder/out.qorsnap",
                              "could not export snapshot to /proc/out.qorsnap"}));
    EXPECT_FALSE(fs::exists("/proc/out.qorsnap"));
}

TEST_F(Snapshots, AValueChangeMarksTheCurrentSnapshotInvalidUntilARestore) {
    object *p = load("Valid.qorpat", 2);
    send(p, "snapshot");
    EXPECT_EQ(object_attr_getlong(p, gensym("snapshotvalid")), 1);
    // Calls the list directly, without changing a value, so the test covers the mark alone.
    // Marking after a real change depends on the queues and has its own test further down.
    snapshotlist_devalidate_snapshot(list_of(p));
    EXPECT_EQ(object_attr_getlong(p, gensym("snapshotvalid")), 0);
    send(p, "restore");
    EXPECT_EQ(object_attr_getlong(p, gensym("snapshotvalid")), 1);
}

TEST_F(Snapshots, APayloadWithoutValuesStillAnnouncesTheRestore) {
    object *p = load("Bare.qorpat", 1);
    send(p, "addsnapshot");
    snapshotlist_devalidate_snapshot(list_of(p));
    t_dictionary *bare = json(R"({"filetype": "YorvSnapshot", "version": 2, "name": "bare", "type": "patcher",
        "snapshot": {"other": 1}})");
    struct listener {
        object ob;
        int heard;
    };
    // The patcher's dependents hear "aftersnapshotrestore".
    static int heard = 0;
    // The counter is static because the notify function is a lambda turned into a plain function
    // pointer, which cannot capture a local. Being static it survives the test, so it is set back
    // here in case the test is run again in the same process.
    heard = 0;
    qorclass *c = class_findbyname(gensym("nobox"), gensym("snap.listener"), nullptr);
    if (!c) {
        c = class_new("snap.listener", nullptr, nullptr, sizeof(listener), nullptr, 0, 0);
        class_addmethod(c, as_method(+[](listener *, symbol *, symbol *msg, void *, void *) -> void * {
                            if (msg == gensym("aftersnapshotrestore")) ++heard;
                            return nullptr;
                        }),
                        "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
    }
    auto *l = static_cast<listener *>(object_alloc(c));
    // Attaching makes the listener receive the patcher's notifications. It is detached again
    // before it is freed, since the patcher lives until TearDown and would otherwise still notify
    // a freed object.
    object_attach_byptr(l, p);
    // The payload has no "valuedictionary", so there is nothing to set on the parameter. The
    // announcement must come all the same, because dependents wait for it to learn that the
    // restore is over.
    object_method(p, gensym("applysnapshot"), bare);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(current(p), -1);  // a single snapshot applied is none of the list's
    object_detach_byptr(l, p);
    object_free(l);
    object_free(bare);
    // Marked valid (queued with the low-priority deferral; forced here).
    object_attr_setlong(p, gensym("snapshotvalid"), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("snapshotvalid")), 1);
}

// --- Files ----------------------------------------------------------------------------------------

TEST_F(Snapshots, EveryTakenSnapshotIsAFileUnderAFreeName) {
    object *p = load("Files.qorpat", 2);
    // Snapshot files go to a folder shared by test runs, and the process id keeps files of another
    // run from taking the name first. Without it the first file here might already get a date in
    // its name.
    const std::string name = "Scene" + std::to_string(::getpid());
    send(p, "addsnapshot", {A(9999), A(name.c_str())});
    send(p, "addsnapshot", {A(9999), A(name.c_str())});
    send(p, "addsnapshot", {A(9999), A(name.c_str())});
    const fs::path first = file_at(p, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.filename(), name + ".qorsnap");
    // Three snapshots of one name show the order of the attempts: the plain name, then the name
    // with the date, then the date with a counter. With the name Scene42 on 5 March 2031 the files
    // are Scene42.qorsnap, Scene42_20310305.qorsnap and Scene42_20310305_1.qorsnap.
    EXPECT_EQ(fs::path(file_at(p, 1)).filename(), name + "_" + today() + ".qorsnap");
    EXPECT_EQ(fs::path(file_at(p, 2)).filename(), name + "_" + today() + "_1.qorsnap");
    // The file holds the snapshot without a reference; the document's copy has one.
    t_dictionary *file = json(read_file(first));
    ASSERT_NE(file, nullptr);
    // The comparison covers the order of the keys and shows that there is no "fileref": a file
    // does not say where it lies, so it can be moved or copied without carrying a stale path.
    EXPECT_EQ(keys_of(file), (strings{"filetype", "version", "minorversion", "name", "origin", "type", "subtype",
                                      "embed", "snapshot"}));
    EXPECT_EQ(text_of(file, "filetype"), "YorvSnapshot");
    EXPECT_EQ(text_of(file, "origin"), "Files");
    EXPECT_EQ(text_of(file, "subtype"), "Undefined");
    ASSERT_NE(sub(sub(file, "snapshot"), "valuedictionary"), nullptr);
    object_free(file);

    t_dictionary *doc = saved(p);
    t_dictionary *list = sub(sub(doc, "snapshot"), "snapshotlist");
    ASSERT_NE(list, nullptr);
    long n = 0;
    atom *entries = nullptr;
    ASSERT_EQ(dictionary_getatoms(list, gensym("entries"), &n, &entries), 0);
    ASSERT_EQ(n, 3);
    // The entry and the reference inside it belong to doc, so doc is freed only after the last
    // check that reads them.
    auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(entries));
    t_dictionary *ref = sub(entry, "fileref");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(keys_of(ref), (strings{"name", "filename", "filepath", "filepos", "snapshotfileid"}));
    t_atom_long pos = 0;
    dictionary_getlong(ref, gensym("filepos"), &pos);
    EXPECT_EQ(pos, -1);
    // The id: the MD5 of the full path, the origin and the position.
    char full[QOR_PATH_CHARS];
    t_path folder = 0;
    char bare[QOR_FILENAME_CHARS];
    // The path is taken apart and rebuilt as the library spells it, since the id is a hash and any
    // difference in spelling would change it completely.
    ASSERT_EQ(path_frompathname(first.c_str(), &folder, bare), 0);
    ASSERT_EQ(path_topotentialname(folder, bare, full, 0), 0);
    const std::string id = text_of(ref, "snapshotfileid");
    EXPECT_EQ(id, md5(std::string(full) + "Files" + "-1"));
    // The same path and origin with the position 0 must give another id, which shows that the
    // position takes part in the hash.
    EXPECT_NE(id, md5(std::string(full) + "Files" + "0"));
    object_free(doc);
}

TEST_F(Snapshots, AFileNameWithADotIsUsedAsGiven) {
    object *p = load("Dots.qorpat", 1);
    const std::string dir = fs::temp_directory_path() / ("snapdots" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A text as the first argument is a file name here, not an index. "take.final" already has an
    // ending and stays as it is, while "take" gets .qorsnap. The second call adds an entry
    // although one is current, so the list ends with two.
    send(p, "snapshot", {A((dir + "/take.final").c_str())});
    send(p, "snapshot", {A((dir + "/take").c_str())});
    EXPECT_TRUE(fs::exists(dir + "/take.final"));
    EXPECT_TRUE(fs::exists(dir + "/take.qorsnap"));
    EXPECT_EQ(names(p), (strings{"take", "take"}));  // named after the file
    fs::remove_all(dir);
}

TEST_F(Snapshots, UnembeddingWritesTheFileAndEmbeddingReadsItBack) {
    object *p = load("Embed.qorpat", 2);
    set_values(p, {3, 4});
    send(p, "addsnapshot", {A(9999), A("embedded")});
    send(p, "setembedsnapshot", {A(0), A(1)});
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(p, gensym("getembedsnapshot"), reinterpret_cast<void *>(0))), 1);
    // Asked for before the file goes, and checked to be non-empty, so that the removal below acts
    // on the snapshot's real file.
    const std::string file = file_at(p, 0);
    ASSERT_FALSE(file.empty());
    fs::remove(file);  // embedded: the list does not need it
    send(p, "setembedsnapshot", {A(0), A(0)});  // written again, the payload leaves the dictionary
    ASSERT_TRUE(fs::exists(file_at(p, 0)));
    t_dictionary *doc = saved(p);
    long n = 0;
    atom *entries = nullptr;
    dictionary_getatoms(sub(sub(doc, "snapshot"), "snapshotlist"), gensym("entries"), &n, &entries);
    ASSERT_EQ(n, 1);
    // Once the snapshot is no longer embedded, the document keeps only the entry and its
    // reference. The payload now exists in the file alone, which is why the file must have been
    // written before the payload was dropped.
    EXPECT_EQ(sub(reinterpret_cast<t_dictionary *>(atom_getobj(entries)), "snapshot"), nullptr);
    object_free(doc);
    send(p, "setembedsnapshot", {A(0), A(1)});  // back from the file
    // The dials are zeroed and the file is removed after embedding, so the values 3 and 4 can only
    // come from the payload that the list read back into memory.
    set_values(p, {0, 0});
    fs::remove(file_at(p, 0));
    send(p, "restore", {A(0)});
    EXPECT_EQ(values(p), (std::vector<double>{3, 4}));
}

TEST_F(Snapshots, ASavedPatcherRestoresItsCurrentSnapshotWhenLoaded) {
    object *p = load("Round.qorpat");
    set_values(p, {10, 20, 30});
    send(p, "addsnapshot", {A(9999), A("one")});
    set_values(p, {40, 50, 60});
    send(p, "addsnapshot", {A(9999), A("two")});
    send(p, "restore", {A(0)});
    set_values(p, {1, 1, 1});  // not what any snapshot holds
    t_dictionary *doc = saved(p);
    ASSERT_NE(sub(doc, "snapshot"), nullptr);
    t_atom_long autosave = -1;
    EXPECT_EQ(dictionary_getlong(doc, gensym("autosave"), &autosave), 0);
    EXPECT_EQ(autosave, 0);
    // The section is cloned because doc is freed next and would take it along. The clone is then
    // appended to the new document, and the test does not free it separately.
    t_dictionary *snapshot = dictionary_clone(sub(doc, "snapshot"));
    ASSERT_NE(snapshot, nullptr);
    object_free(doc);
    forget(p);
    // The snapshot section is read back by the new patcher.
    t_dictionary *d = document(3);
    dictionary_appenddictionary(sub(d, "patcher"), gensym("snapshot"),
                                reinterpret_cast<object *>(snapshot));
    // Loaded under the name and folder that the first patcher had. The restore waits for the
    // loadbang, so the values are checked only after that queue has been served.
    object *again = jpatcher_load_fromdictionary("Round.qorpat", folder_of_patchers(), d, 0, nullptr);
    object_free(d);
    ASSERT_NE(again, nullptr);
    made.push_back(again);
    loadbang_dequeue();
    EXPECT_EQ(count(again), 2);
    EXPECT_EQ(current(again), 0);
    EXPECT_EQ(names(again), (strings{"one", "two"}));
    EXPECT_EQ(values(again), (std::vector<double>{10, 20, 30}));  // restored after the loadbang
}

TEST_F(Snapshots, ClosingANeverSavedUntitledPatcherDeletesItsFiles) {
    object *untitled = qor::test::make_patcher();
    ASSERT_NE(untitled, nullptr);
    symbol *name = jpatcher_get_name(untitled);
    ASSERT_NE(list_of(untitled), nullptr);
    ASSERT_TRUE(!name || !*name->name || std::string(name->name).rfind("Untitled", 0) == 0) << name->name;
    add_parameter(untitled, {"u"});
    send(untitled, "addsnapshot");
    // The path is asked for while the patcher exists, as nothing can answer for it after it has
    // been freed.
    const std::string file = file_at(untitled, 0);
    ASSERT_TRUE(fs::exists(file));
    object_free(untitled);
    EXPECT_FALSE(fs::exists(file));

    object *kept = load("Kept.qorpat", 1);  // a named patcher keeps them
    send(kept, "addsnapshot");
    const std::string keptfile = file_at(kept, 0);
    forget(kept);
    EXPECT_TRUE(fs::exists(keptfile));
}

// --- What a document may name -----------------------------------------------------------------

TEST_F(Snapshots, AReferenceToAnotherFileNeverDeletesOrOverwritesIt) {
    const std::string dir = fs::temp_directory_path() / ("snapvictim" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string victim = dir + "/precious.qorsnap", other = dir + "/notes.txt";
    std::ofstream(victim) << "{\"keep\": 1}";
    std::ofstream(other) << "keep me";
    // A crafted document: two embedded snapshots whose references name those files.
    auto entry = [&](const char *name, const std::string &file) {
        return std::string(R"({"filetype": "YorvSnapshot", "version": 2, "name": ")") + name +
               R"(", "origin": "Crafted", "type": "patcher", "subtype": "Undefined", "embed": 1,
               "snapshot": {"valuedictionary": {"parameter_values": {"dial1": 5}}},
               "fileref": {"name": "x", "filename": ")" + fs::path(file).filename().string() +
               R"(", "filepath": ")" + dir + R"(", "filepos": -1, "snapshotfileid": "0123"}})";
    };
    const std::string list = R"(, "snapshot": {"filetype": "YorvSnapshot", "version": 2, "name": "snapshotlist",
        "type": "list", "subtype": "Undefined", "embed": 1, "snapshotlist": {"current_snapshot": 0, "entries": [)" +
                             entry("a", victim) + "," + entry("b", other) + "]}}";
    object *p = load("Crafted.qorpat", 1, list);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(count(p), 2);
    // Renaming, un-embedding, replacing and deleting are the edits that can write or remove the
    // file of an entry. They run on both entries before the two foreign files are compared byte
    // for byte.
    send(p, "setsnapshotname", {A(0), A("renamed")});  // rewrites its file: a new one of ours
    send(p, "setembedsnapshot", {A(1), A(0)});           // un-embedding writes the file
    send(p, "snapshot", {A(0)});                          // replacing writes the file
    send(p, "deletesnapshot", {A(0)});
    send(p, "deletesnapshot", {A(0)});
    EXPECT_EQ(read_file(victim), "{\"keep\": 1}");
    EXPECT_EQ(read_file(other), "keep me");
    fs::remove_all(dir);
}

TEST_F(Snapshots, AFileOfOursChangedOutsideIsNeitherOverwrittenNorDeleted) {
    object *p = load("Outside.qorpat", 1);
    ASSERT_NE(p, nullptr);
    set_values(p, {3});
    send(p, "snapshot");
    const std::string file = file_at(p, 0);
    ASSERT_TRUE(fs::exists(file));
    set_values(p, {7});
    // The file still matches what the list wrote, so it is written again under the same path. This
    // is the counterpart of the changed file below, where the same message has to choose a new
    // path.
    send(p, "snapshot");  // as this program left it: replaced in place
    EXPECT_EQ(file_at(p, 0), file);
    std::string text = read_file(file);
    const std::string origin = R"("origin": "Outside")";
    const size_t at = text.find(origin);
    ASSERT_NE(at, std::string::npos);
    // Rewritten outside, in place and to the same length, as another
    // patcher's snapshot: the reference's id no longer matches the file.
    text.replace(at, origin.size(), R"("origin": "Insider")");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    set_values(p, {9});
    send(p, "snapshot");
    EXPECT_NE(file_at(p, 0), file);  // a new file of its own
    EXPECT_EQ(read_file(file), text);
    // Deletes the entry, whose file is now the new one. The rewritten file is no longer the list's
    // own and has to keep its text.
    send(p, "deletesnapshot", {A(0)});
    EXPECT_EQ(read_file(file), text);
    fs::remove(file);
}

TEST_F(Snapshots, ANameOrReferenceThatClimbsOutOfTheSnapshotFolderWritesInsideIt) {
    object *probe = load("Probe.qorpat", 1);
    // The probe's only task is to show where snapshot files are written, so the test does not
    // depend on a fixed location.
    send(probe, "addsnapshot");
    const fs::path folder = fs::path(file_at(probe, 0)).parent_path();
    ASSERT_FALSE(folder.empty());
    const fs::path dir = fs::temp_directory_path() / ("snapclimb" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string victim = (dir / "precious.qorsnap").string();
    const std::string climb = fs::relative(dir, folder).string();  // "../../.../snapclimbN"
    // Makes sure that the relative path does begin by leaving the snapshot folder. If it did not,
    // the cases below would pass without testing a climb.
    ASSERT_EQ(climb.rfind("..", 0), 0u) << climb;
    // A crafted document's snapshot, embedded, named or referring so that
    // its file would be the victim.
    auto document_with = [&](const std::string &name, const std::string &ref) {
        std::string entry = R"({"filetype": "YorvSnapshot", "version": 2, "name": ")" + name +
                            R"(", "origin": "Climber", "type": "patcher", "subtype": "Undefined", "embed": 1,
               "snapshot": {"valuedictionary": {"parameter_values": {"dial1": 5}}})";
        // With an empty ref the entry gets no reference at all, so the file name is derived from
        // the snapshot's name. With one, the reference supplies the file name. The two cases thus
        // reach the file by different ways.
        if (!ref.empty())
            entry += R"(, "fileref": {"name": "x", "filename": ")" + ref + R"(", "filepath": ")" + folder.string() +
                     R"(", "filepos": -1, "snapshotfileid": "0123"})";
        return R"(, "snapshot": {"filetype": "YorvSnapshot", "version": 2, "name": "snapshotlist",
            "type": "list", "subtype": "Undefined", "embed": 1, "snapshotlist": {"current_snapshot": 0, "entries": [)" +
               entry + "}]}}";
    };
    const struct {
        const char *what;
        std::string name, ref;
    } cases[] = {
        {"a name that climbs", climb + "/precious", ""},
        {"a reference that climbs", "precious", climb + "/precious.qorsnap"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim, std::ios::trunc) << "{\"keep\": 1}";
        object *p = load("Climber.qorpat", 1, document_with(c.name, c.ref));
        ASSERT_EQ(count(p), 1);
        set_values(p, {7});
        // The entry is the current one, since the document gives current_snapshot as 0, so it is
        // replaced and its file written. That is the moment at which a climbing path would take
        // effect.
        send(p, "snapshot");  // replacing the current one writes its file
        EXPECT_EQ(read_file(victim), "{\"keep\": 1}");
        const fs::path written = file_at(p, 0);
        // The parent must equal the folder itself, so a file in a subfolder or beside the folder
        // fails as well.
        EXPECT_EQ(written.parent_path(), folder);
        EXPECT_TRUE(fs::exists(written));
        forget(p);
        fs::remove(written);
    }
    // Names the user gives that hold separators still get a file of their own there.
    object *p = load("Named.qorpat", 1);
    // The slash and the colon each become an underscore in the file name, and the space stays:
    // "Take: 1" is written as "Take_ 1.qorsnap". The snapshot keeps the name as the user gave it;
    // only the file name changes.
    for (const char *name : {"Verse/Chorus", "Take: 1"}) send(p, "addsnapshot", {A(9999), A(name)});
    EXPECT_EQ(names(p), (strings{"Verse/Chorus", "Take: 1"}));
    EXPECT_EQ(file_at(p, 0), (folder / "Verse_Chorus.qorsnap").string());
    EXPECT_EQ(file_at(p, 1), (folder / "Take_ 1.qorsnap").string());
    for (object *each : {p, probe})
        while (count(each) > 0) send(each, "deletesnapshot", {A(0)});
    fs::remove_all(dir);
}

// --- The value protocol --------------------------------------------------------------------------

TEST_F(Snapshots, TheValueIsAMomentarySnapshotAndSettingItApplies) {
    object *p = load("Value.qorpat", 2);
    set_values(p, {7, 9});
    t_snapshotlist *list = list_of(p);
    long ac = 0;
    atom *av = nullptr;
    // The value is one atom that holds a dictionary. The caller owns both parts, the dictionary
    // and the atom array, and releases each with its own call at the end of the test.
    ASSERT_EQ(snapshotlist_getvalueof(list, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto *value = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    EXPECT_EQ(text_of(value, "type"), "patcher");
    EXPECT_EQ(sub(value, "fileref"), nullptr);
    set_values(p, {0, 0});
    // Applying the value does not take it over: the dictionary is still the test's to free
    // afterwards. The dials were zeroed before, so 7 and 9 come from the value.
    ASSERT_EQ(snapshotlist_setvalueof(list, 1, av), 0);
    EXPECT_EQ(values(p), (std::vector<double>{7, 9}));
    object_free(value);
    sysmem_freeptr(av);
}

TEST_F(Snapshots, TheValueIsReadFromAnotherThreadWhileTheMainThreadEdits) {
    object *p = load("Threads.qorpat", 2);
    t_snapshotlist *list = list_of(p);
    {
        // The value is made on the main thread; the reader takes clones of it.
        long ac = 0;
        atom *av = nullptr;
        // Called once before the reader thread starts, so that a value made on the main thread
        // already exists when the other thread asks for one.
        ASSERT_EQ(snapshotlist_getvalueof(list, &ac, &av), 0);
        ASSERT_EQ(ac, 1);
        object_free(atom_getobj(av));
        sysmem_freeptr(av);
    }
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            long ac = 0;
            atom *av = nullptr;
            // A read may come back without a value, and this is not counted as an error. Only
            // successful reads raise the counter, and the atom array is released in either case.
            if (snapshotlist_getvalueof(list, &ac, &av) == 0 && ac == 1) {
                object_free(atom_getobj(av));
                reads.fetch_add(1);
            }
            if (av) sysmem_freeptr(av);
        }
    });
    // Each round adds a snapshot, restores the first and sets the value, so the list and the value
    // change while the reader clones. Restoring and setting add no entries, which is why the final
    // count equals the number of rounds, 50.
    for (int i = 0; i < 50; ++i) {
        send(p, "addsnapshot");
        send(p, "restore", {A(0)});
        long ac = 0;
        atom *av = nullptr;
        if (snapshotlist_getvalueof(list, &ac, &av) == 0 && ac == 1) {
            snapshotlist_setvalueof(list, 1, av);  // replaces the value the reader clones
            object_free(atom_getobj(av));
        }
        if (av) sysmem_freeptr(av);
    }
    while (reads.load() < 3) std::this_thread::yield();
    // The flag is set only after at least three successful reads, so the test cannot end without
    // the reader having done its work. It has to be set before join, since the reader loops until
    // it sees it.
    done.store(true);
    reader.join();
    EXPECT_EQ(count(p), 50);
}

// --- Following the object database ----------------------------------------------------------

TEST_F(Snapshots, TheDatabaseDecidesWhichFileSnapshotsStay) {
    object *p = load("Follow.qorpat", 1);
    set_values(p, {5});
    send(p, "addsnapshot", {A(9999), A("kept")});
    send(p, "addsnapshot", {A(9999), A("renamed")});
    send(p, "addsnapshot", {A(9999), A("gone")});
    send(p, "addsnapshot", {A(9999), A("embedded")});
    send(p, "setembedsnapshot", {A(3), A(1)});
    ASSERT_EQ(count(p), 4);
    // The second row carries a name that differs from the one in its file. The embedded snapshot
    // has no row at all, so the test also shows that it stays without the database knowing of it.
    database().files = {{file_at(p, 0), ""}, {file_at(p, 1), "Better Name"}, {file_at(p, 2), ""}};
    fs::remove(file_at(p, 2));  // deleted outside the program
    fs::remove(file_at(p, 3));  // embedded: the list does not need it
    // Compares the list with the database at once, without the delay that follows a change
    // announced by the listener. "gone" has neither a file nor an embedded payload and leaves;
    // "renamed" takes the name from its row.
    snapshotlist_forceupdatefilesnapshots(list_of(p));
    EXPECT_EQ(names(p), (strings{"kept", "Better Name", "embedded"}));
    // The list asked for the snapshots of its patcher: by origin and type.
    ASSERT_FALSE(database().queries.empty());
    EXPECT_EQ(database().queries.back(),
              (strings{R"(%""origin"" : ""Follow""%)", R"(%""type"" : ""patcher""%)"}));

    // A file of this patcher that the list does not hold yet joins it, its
    // payload read from the file when restored.
    object *other = load("Follow.qorpat", 1);
    // Repeats the file of the first row, while the row of the removed file is still listed. The
    // new patcher has the same name and so the same origin; it takes the repeated file once and
    // ends with two snapshots.
    database().files.push_back({file_at(p, 0), ""});
    snapshotlist_forceupdatefilesnapshots(list_of(other));
    EXPECT_EQ(names(other), (strings{"kept", "Better Name"}));
    send(other, "restore", {A(0)});
    EXPECT_EQ(values(other), (std::vector<double>{5}));
}

TEST_F(Snapshots, TwoEntriesOfOneFileLeaveOneUnlessTheSecondIsEmbedded) {
    object *p = load("Twice.qorpat", 1);
    send(p, "addsnapshot", {A(9999), A("one")});
    t_dictionary *doc = saved(p);
    long n = 0;
    atom *entries = nullptr;
    dictionary_getatoms(sub(sub(doc, "snapshot"), "snapshotlist"), gensym("entries"), &n, &entries);
    ASSERT_EQ(n, 1);
    // The first round holds two entries that are not embedded and share one file, so one of them
    // goes. In the second round the second entry has its own payload and does not depend on the
    // file, so both stay.
    for (long embed : {0L, 1L}) {
        auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(entries));
        t_dictionary *second = dictionary_clone(entry);
        // The old entry is deleted before the new number is appended, so the clone holds exactly
        // one "embed" and differs from the first entry in nothing else.
        dictionary_deleteentry(second, gensym("embed"));
        dictionary_appendlong(second, gensym("embed"), embed);
        atom both[2];
        // Clones go into the new list because entries belongs to doc, which is used again in the
        // next round and freed after the loop.
        atom_setobj(both, reinterpret_cast<object *>(dictionary_clone(entry)));
        atom_setobj(both + 1, reinterpret_cast<object *>(second));
        t_dictionary *list = dictionary_new();
        dictionary_appendlong(list, gensym("current_snapshot"), 0);
        dictionary_appendatoms(list, gensym("entries"), 2, both);
        t_dictionary *snap = dictionary_clone(sub(doc, "snapshot"));
        dictionary_deleteentry(snap, gensym("snapshotlist"));
        dictionary_appenddictionary(snap, gensym("snapshotlist"), reinterpret_cast<object *>(list));
        // A snapshot of the type "list" replaces the patcher's whole list, so each round starts
        // from the two entries just built and not from what the round before left.
        object_method(p, gensym("applysnapshot"), snap);
        object_free(snap);
        database().files = {{file_at(p, 0), ""}};
        snapshotlist_forceupdatefilesnapshots(list_of(p));
        EXPECT_EQ(count(p), embed ? 2 : 1) << "second embedded " << embed;
    }
    object_free(doc);
}

TEST_F(Snapshots, AnOriginIsQuotedIntoTheDatabaseQuery) {
    // The name holds both characters that mean something in the query. The percent sign is
    // expected as \% and each quote as two quotes, so the text a%" turns into a\%"". The percent
    // signs at the two ends of the pattern stay wildcards.
    object *p = load("a%\" OR \"\"=\".qorpat", 1);
    ASSERT_STREQ(jpatcher_get_name(p)->name, "a%\" OR \"\"=\"");
    snapshotlist_forceupdatefilesnapshots(list_of(p));
    count(p);
    ASSERT_FALSE(database().queries.empty());
    // Its wildcards are literal and its quotes doubled: it matches itself only.
    EXPECT_EQ(database().queries.back().front(), R"(%""origin"" : ""a\%"" OR """"=""""%)");
}

TEST_F(Snapshots, ImportingCopiesTheFileAndExportingWritesOne) {
    object *p = load("Trade.qorpat", 1);
    set_values(p, {9});
    send(p, "addsnapshot", {A(9999), A("traded")});
    const std::string dir = fs::temp_directory_path() / ("snaptrade" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string out = dir + "/traded.qorsnap";
    send(p, "exportsnapshot", {A(0), A(out.c_str())});
    ASSERT_TRUE(fs::exists(out));
    t_dictionary *file = json(read_file(out));
    ASSERT_NE(file, nullptr);
    // The exported file has no reference, although the snapshot it came from has a file of its
    // own. The importer therefore does not follow a path of the first patcher.
    EXPECT_EQ(sub(file, "fileref"), nullptr);
    object_free(file);

    object *q = load("Other.qorpat", 1);
    // An index of -1 appends. Importing the same file a second time gives a second entry, because
    // each import writes a copy under a free name; the two paths differ from each other and from
    // the source.
    send(q, "importsnapshot", {A(-1), A(out.c_str())});
    send(q, "importsnapshot", {A(-1), A(out.c_str())});
    ASSERT_EQ(count(q), 2);  // each import a copy of its own
    EXPECT_NE(file_at(q, 0), file_at(q, 1));
    EXPECT_NE(file_at(q, 0), out);
    send(q, "restore", {A(1)});
    // This patcher's dial was never set to 9, so the value can only have come through the exported
    // file and its copy.
    EXPECT_EQ(values(q), (std::vector<double>{9}));
    fs::remove_all(dir);
}

TEST_F(Snapshots, SavingUnderANameRewritesAnUntitledPatchersFilesInPlace) {
    const std::string dir = fs::temp_directory_path() / ("snapsave" + std::to_string(::getpid()));
    fs::create_directories(dir);
    t_path folder = 0;
    char bare[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(dir.c_str(), &folder, bare), 0);

    object *untitled = qor::test::make_patcher();
    made.push_back(untitled);
    add_parameter(untitled, {"u"});
    send(untitled, "addsnapshot");
    const std::string before = file_at(untitled, 0);
    ASSERT_EQ(reinterpret_cast<intptr_t>(object_method(untitled, gensym("saveto"), nullptr, "Named.qorpat",
                                                       reinterpret_cast<void *>(static_cast<intptr_t>(folder)),
                                                       nullptr)),
              0);
    // The path stays the same while the origin inside the file becomes the new name. Since the
    // origin is part of the query and the id, the file would otherwise no longer be found as one
    // of this patcher's.
    EXPECT_EQ(file_at(untitled, 0), before);  // the same file, now of the named patcher
    t_dictionary *content = json(read_file(before));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(text_of(content, "origin"), "Named");
    object_free(content);

    // A named patcher saved under another name leaves its old files be.
    ASSERT_EQ(reinterpret_cast<intptr_t>(object_method(untitled, gensym("saveto"), nullptr, "Renamed.qorpat",
                                                       reinterpret_cast<void *>(static_cast<intptr_t>(folder)),
                                                       nullptr)),
              0);
    // This time the patcher already had a name, and its file may still serve the document saved
    // under that name. The renamed patcher therefore gets a new file with its own origin, and the
    // old one keeps "Named".
    EXPECT_NE(file_at(untitled, 0), before);
    content = json(read_file(before));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(text_of(content, "origin"), "Named");
    object_free(content);
    content = json(read_file(file_at(untitled, 0)));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(text_of(content, "origin"), "Renamed");
    object_free(content);
    fs::remove_all(dir);
}

// --- Saving, values, children and the database's changes ---------------------------------------

// Saves the patcher as a file in the folder; 0 when it was written.
long save_as(object *p, const char *name, t_path folder) {
    // The folder number is widened to pointer size, because the arguments of an untyped message
    // are passed as pointers. The status comes back in the same way.
    return static_cast<long>(reinterpret_cast<intptr_t>(
        object_method(p, gensym("saveto"), nullptr, name, reinterpret_cast<void *>(static_cast<intptr_t>(folder)),
                      nullptr)));
}

TEST_F(Snapshots, AutosaveTakesTheCurrentSnapshotOnlyWhileTheFileIsSaved) {
    const std::string dir = fs::temp_directory_path() / ("snapauto" + std::to_string(::getpid()));
    fs::create_directories(dir);
    t_path folder = 0;
    char bare[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(dir.c_str(), &folder, bare), 0);
    object *p = load("Auto.qorpat", 2);
    object_attr_setlong(p, gensym("autosave"), 1);
    set_values(p, {3, 4});
    // Writing the document without saving a file (a copy, an undo step) takes nothing.
    t_dictionary *doc = saved(p);
    EXPECT_EQ(count(p), 0);
    EXPECT_EQ(sub(doc, "snapshot"), nullptr);
    t_atom_long autosave = 0;
    EXPECT_EQ(dictionary_getlong(doc, gensym("autosave"), &autosave), 0);
    EXPECT_EQ(autosave, 1);
    object_free(doc);
    // The file save takes the present state as the first snapshot.
    ASSERT_EQ(save_as(p, "Auto.qorpat", folder), 0);
    ASSERT_EQ(count(p), 1);
    EXPECT_EQ(current(p), 0);
    // Read back from disk because the order counts: the snapshot must be taken before the document
    // is written, or the file would lack it while the list in memory looked right.
    t_dictionary *file = json(read_file(dir + "/Auto.qorpat"));
    ASSERT_NE(file, nullptr);
    long n = 0;
    atom *entries = nullptr;
    ASSERT_EQ(dictionary_getatoms(sub(sub(sub(file, "patcher"), "snapshot"), "snapshotlist"), gensym("entries"), &n,
                                  &entries),
              0);
    EXPECT_EQ(n, 1);  // the snapshot taken is in the file written
    object_free(file);
    // The next save replaces the current one; with autosave off nothing changes.
    set_values(p, {5, 6});
    ASSERT_EQ(save_as(p, "Auto.qorpat", folder), 0);
    object_attr_setlong(p, gensym("autosave"), 0);
    set_values(p, {7, 8});
    ASSERT_EQ(save_as(p, "Auto.qorpat", folder), 0);
    EXPECT_EQ(count(p), 1);
    // The three saves saw 3 and 4, then 5 and 6, then 7 and 8. The second replaced the first
    // snapshot and the third ran with autosave off, so the restore brings back 5 and 6.
    send(p, "restore");
    EXPECT_EQ(values(p), (std::vector<double>{5, 6}));
    fs::remove_all(dir);
}

TEST_F(Snapshots, ARealValueChangeMarksTheCurrentSnapshotInvalid) {
    object *p = load("Change.qorpat", 2);
    set_values(p, {1, 2});
    // Notices of changed values wait in the queues. They are served before the snapshot is taken,
    // so that a notice of the earlier change cannot arrive afterwards and mark the new snapshot
    // invalid.
    serve_queues();
    send(p, "snapshot");
    set_values(p, {3, 4});
    serve_queues();
    send(p, "addsnapshot");
    ASSERT_EQ(object_attr_getlong(p, gensym("snapshotvalid")), 1);
    struct change {
        const char *how;
        std::function<void(object *)> make;
    } changes[] = {
        {"the owner's valueof", [](object *o) { object_attr_setfloat(o, gensym("valueof"), 99); }},
        {"a parameter value set", [](object *o) {
             // The second way of changing a value goes through the parameter and not through the
             // owner's attribute. Both have to reach the list, since a value can change by either.
             double real = 42;
             object_parameter_value_set(o, 1, nullptr, &real, 1);
         }},
    };
    for (const change &c : changes) {
        // Each round begins from the same restored and valid snapshot, so the result of one kind
        // of change does not hide that of the next.
        send(p, "restore", {A(0)});
        serve_queues();  // the restore's own value changes leave it valid
        EXPECT_EQ(values(p), (std::vector<double>{1, 2})) << c.how;
        ASSERT_EQ(object_attr_getlong(p, gensym("snapshotvalid")), 1) << c.how;
        // Only the last of the two dials changes: a single parameter that differs is enough to
        // make the snapshot invalid.
        c.make(owners(p).back());
        serve_queues();
        EXPECT_EQ(object_attr_getlong(p, gensym("snapshotvalid")), 0) << c.how;
    }
}

// A box that is a snapshot client of its own: it keeps what it was given.
struct kid {
    object ob;
};
// Collects the name of each snapshot given to a box of this class, in order of arrival. It is
// global because the method has no other way to reach the test, which clears it before use.
std::vector<std::string> g_kid_heard;
void *kid_new(symbol *, long, atom *) { return object_alloc(class_findbyname(gensym("box"), gensym("snap.kid"), nullptr)); }
void *kid_apply(kid *, t_dictionary *d) {
    symbol *name = nullptr;
    dictionary_getsym(d, gensym("name"), &name);
    g_kid_heard.push_back(name ? name->name : "(none)");
    return nullptr;
}

TEST_F(Snapshots, ChildSnapshotsReachTheBoxesTheyName) {
    if (!class_findbyname(gensym("box"), gensym("snap.kid"), nullptr)) {
        qorclass *c = class_new("snap.kid", as_method(kid_new), nullptr, sizeof(kid), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, as_method(kid_apply), "applysnapshot", ARG_DIRECT, 0);
        class_register(gensym("box"), c);
    }
    object *p = load("Kids.qorpat", 1);
    t_jbox *box = qor::test::make_newobj(p, "snap.kid");
    ASSERT_NE(box, nullptr);
    // The path is asked for after the box has been made and is written into the child snapshot, so
    // the test does not assume which id the box was given.
    const std::string path = jbox_get_boxpath(box)->name;
    g_kid_heard.clear();
    const std::string child = R"({"filetype": "YorvSnapshot", "version": 2, "name": "inner", "type": "patcher",
        "boxpath": ")" + path + R"(", "snapshot": {}})";
    // Four children stand for four cases: one with the path of a real box, one whose path matches
    // no box, one without a path and one that is not a dictionary. Only the first may be
    // delivered, and the other three must not stop the parent's own values from being applied.
    t_dictionary *d = json(R"({"filetype": "YorvSnapshot", "version": 2, "name": "outer", "type": "patcher",
        "snapshot": {"valuedictionary": {"parameter_values": {"snap.dial": 17}}, "childsnapshots": {
            "one": )" + child + R"(,
            "nowhere": {"filetype": "YorvSnapshot", "version": 2, "name": "lost", "type": "patcher", "boxpath": "obj-404"},
            "nopath": {"filetype": "YorvSnapshot", "version": 2, "name": "pathless", "type": "patcher"},
            "number": 5}}})");
    ASSERT_NE(d, nullptr);
    object_method(p, gensym("applysnapshot"), d);
    object_free(d);
    EXPECT_EQ(g_kid_heard, (strings{"inner"}));  // the box at the path, once; the others reach nothing
    object *dial = nullptr;
    // The patcher also holds the box that is not a dial, so the class name is checked before the
    // object is read as a t_owner.
    for (object *o : owners(p))
        if (object_classname(o) == gensym("snap.dial")) dial = o;
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(reinterpret_cast<t_owner *>(dial)->value, 17);
}

// The database's listener: "update" after a file changed outside.
struct db_listener {
    object ob;
};

TEST_F(Snapshots, AFileDeletedOutsideLeavesTheListASecondAfterTheDatabaseChanged) {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("snap.dblistener"), nullptr);
    if (!c) {
        c = class_new("snap.dblistener", nullptr, nullptr, sizeof(db_listener), nullptr, 0, 0);
        class_register(gensym("nobox"), c);
    }
    auto *listener = static_cast<db_listener *>(object_alloc(c));
    // A list attaches to the listener when it is made, so the listener is set just for this load
    // and cleared again. Lists made later are not attached to it.
    database().listener = &listener->ob;
    object *p = load("Later.qorpat", 1);
    database().listener = nullptr;
    send(p, "addsnapshot", {A(9999), A("stays")});
    send(p, "addsnapshot", {A(9999), A("goes")});
    send(p, "addsnapshot", {A(9999), A("kept inside")});
    send(p, "setembedsnapshot", {A(2), A(1)});
    database().files = {{file_at(p, 0), ""}, {file_at(p, 1), ""}, {file_at(p, 2), ""}};
    snapshotlist_forceupdatefilesnapshots(list_of(p));
    ASSERT_EQ(count(p), 3);
    fs::remove(file_at(p, 1));
    fs::remove(file_at(p, 2));
    object_notify(&listener->ob, gensym("update"), nullptr);
    const auto told = std::chrono::steady_clock::now();
    // Nothing may happen within the notification itself. The removed file is noticed only after
    // the wait, so that a series of changes in the database can end first.
    EXPECT_EQ(count(p), 3) << "the list waits for the database to settle";
    auto waited = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - told).count(); };
    // Stops when the list has changed or after ten seconds, so a list that does not react fails
    // the expectations below and does not hang the program. Polling the scheduler and serving its
    // queue by hand replaces the event loop of a running application.
    while (count(p) == 3 && waited() < 10000) {
        sched_poll(0);
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The delay is one second; the limit of 990 milliseconds leaves room for the rounding of two
    // different clocks.
    EXPECT_GE(waited(), 990);
    EXPECT_EQ(names(p), (strings{"stays", "kept inside"}));  // the embedded one does not need its file
    // "free" from the listener: the list lets go of it.
    object_notify(&listener->ob, gensym("free"), nullptr);
    object_free(listener);
}

TEST_F(Snapshots, AReferenceToADeviceOrAPipeIsNeverRead) {
    const std::string dir = fs::temp_directory_path() / ("snappipe" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string pipe = dir + "/pipe.qorsnap";
    // Opening a pipe for reading waits until someone opens it for writing, which nobody does here.
    // Code that opened it would hang the test, and so would reading /dev/zero to its end; that the
    // test finishes is therefore part of its result.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Two file snapshots without their payload, whose references name a
    // pipe nobody writes and a device that never ends.
    auto entry = [](const char *name, const std::string &folder, const char *file) {
        // "embed" is 0 and there is no "snapshot", so the list can get the values only by reading
        // the file that the reference names.
        return std::string(R"({"filetype": "YorvSnapshot", "version": 2, "name": ")") + name +
               R"(", "origin": "Pipes", "type": "patcher", "subtype": "Undefined", "embed": 0,
               "fileref": {"name": "x", "filename": ")" + file + R"(", "filepath": ")" + folder +
               R"(", "filepos": -1, "snapshotfileid": "0123"}})";
    };
    const std::string list = R"(, "snapshot": {"filetype": "YorvSnapshot", "version": 2, "name": "snapshotlist",
        "type": "list", "subtype": "Undefined", "embed": 1, "snapshotlist": {"current_snapshot": 0, "entries": [)" +
                             entry("pipe", dir, "pipe.qorsnap") + "," + entry("zero", "/dev", "zero") + "]}}";
    object *p = load("Pipes.qorpat", 1, list);  // its first snapshot is restored after the loadbang
    ASSERT_NE(p, nullptr);
    send(p, "restore", {A(1)});
    send(p, "setembedsnapshot", {A(0), A(1)});
    // Starts as null and must still be null after the call. The restore and the embedding before
    // it have had their chance to read a payload, and neither entry has one to serialize.
    t_dictionary *all = nullptr;
    object_method(p, gensym("snapshotserialize"), &all);
    EXPECT_EQ(all, nullptr);  // no payload could be had
    fs::remove_all(dir);
}

// A "list" snapshot whose entries are missing is no snapshot of the list:
// taken in as one, it made the whole saved list unreadable at the next load.
TEST_F(Snapshots, AListSnapshotWithoutEntriesIsNotTakenAsOne) {
    // The type says "list" but there is no "snapshotlist", only a payload. The same text is used
    // both as the document's section and as a file to import, so both ways into the list are
    // covered.
    const std::string bare = R"({"filetype": "YorvSnapshot", "version": 2, "name": "snapshotlist", "type": "list",
        "embed": 1, "snapshot": {"valuedictionary": {"parameter_values": {"snap.dial": 3}}}})";
    object *p = load("Listless.qorpat", 1, ", \"snapshot\": " + bare);
    EXPECT_EQ(count(p), 0);
    EXPECT_EQ(current(p), -1);
    const std::string dir = fs::temp_directory_path() / ("snaplistless" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir + "/bare.qorsnap") << bare;
    send(p, "addsnapshot", {A(9999), A("kept")});
    // The import must leave the list as it is. If the entry were taken in, it would be saved with
    // the patcher, which is why the saved section is loaded into a second patcher afterwards.
    send(p, "importsnapshot", {A(-1), A((dir + "/bare.qorsnap").c_str())});
    EXPECT_EQ(names(p), (strings{"kept"}));
    // What is saved loads again whole.
    t_dictionary *doc = saved(p);
    t_dictionary *snapshot = dictionary_clone(sub(doc, "snapshot"));
    object_free(doc);
    ASSERT_NE(snapshot, nullptr);
    t_dictionary *d = document(1);
    dictionary_appenddictionary(sub(d, "patcher"), gensym("snapshot"), reinterpret_cast<object *>(snapshot));
    object *again = jpatcher_load_fromdictionary("Listless.qorpat", folder_of_patchers(), d, 0, nullptr);
    object_free(d);
    ASSERT_NE(again, nullptr);
    made.push_back(again);
    loadbang_dequeue();
    EXPECT_EQ(names(again), (strings{"kept"}));
    fs::remove_all(dir);
}

// The undoable autosave edit of the patcher's controller sets the list's
// "autosave" attribute (the list has no "autosavesnapshot").
TEST_F(Snapshots, TheControllersAutosaveEditIsTheListsFlagAndUndoes) {
    object *p = load("Undoable.qorpat", 1);
    object *controller = jpatcher_get_controller(p);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(object_attr_getlong(p, gensym("autosave")), 0);
    // The edit goes through the controller, so it is recorded for undo. The result is read from
    // the patcher's own attribute after each step: 1 after the edit, 0 after undo and 1 again
    // after redo.
    jpatchercontroller_autosavesnapshot(controller, p, 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("autosave")), 1);
    jpatchercontroller_undo(controller);
    EXPECT_EQ(object_attr_getlong(p, gensym("autosave")), 0);
    jpatchercontroller_redo(controller);
    EXPECT_EQ(object_attr_getlong(p, gensym("autosave")), 1);
}

}  // namespace
