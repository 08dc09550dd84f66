// The search entry points over a file index of the test's fixture folder:
// the file search, completions, snippets, the collection listing, the
// object of the day and opening the browser at a search.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "content/database/file_index.h"
#include "content/search/search_entry.h"
#include "folder_fixture.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_search.h"
#include "search_standins.h"

using namespace qor::content;

namespace {

std::vector<std::string> strings_of(t_dictionary *d, const char *key) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) == ATOM_SYM) out.push_back(atom_getsym(av + i)->name);
    }
    return out;
}

// The values of one column of "sqlresult", sorted.
std::vector<std::string> column(t_dictionary *d, const char *name) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym("sqlresult"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        auto *row = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        const char *text = nullptr;
        if (row && dictionary_getstring(row, gensym(name), &text) == 0 && text) out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class FileSearch : public qor::test::folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        for (const char *name : {"drum loop.wav", "drums_2.wav", "kick.wav", "a-dr.txt", "b.dr.txt", "c_dr.txt",
                                 "dr one.txt", "xdrum.txt", "foo.txt", "foolish.txt", "notes.txt", ".hidden.txt"})
            write(name, "x");
        write("delay line.qorsnip", R"({ "patcher" : { "snippetinfo" : { "name" : "delay line" } } })");
        write("plain.qorsnip", R"({ "patcher" : { } })");
        char pathname[QOR_PATH_CHARS];
        ASSERT_EQ(path_topathname(folder_, "", pathname), 0);
        ASSERT_EQ(path_nameconform(pathname, conformed_, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_DATABASE), 0);
        ASSERT_EQ(file_index_build({{folder_, false}}, {"drumbox"}, rows()), 0);
        result_ = dictionary_new();
    }
    void TearDown() override {
        object_free(result_);
        file_index_clear();
    }
    std::vector<index_row> rows() const {
        return {
            {{"_name", "tagged"}, {"_filename", "tagged.aif"}, {"_kind", "audiofile"}, {"_tags", "Electric, Drums, Electronica"},
             {"_status", ""}, {"_factory", "0"}},
            {{"_id", "12"}, {"_name", "delay line"}, {"_filename", "delay line.qorsnip"}, {"_path", conformed_},
             {"_kind", "snippetfile"}, {"_status", ""}, {"_meta", R"({ "type" : "tresk" })"}, {"_typedesc", "a"}},
            {{"_id", "13"}, {"_name", "plain"}, {"_filename", "plain.qorsnip"}, {"_path", conformed_},
             {"_kind", "snippetfile"}, {"_status", ""}, {"_typedesc", "b"}},
            {{"_id", "14"}, {"_name", "gone"}, {"_filename", "gone.qorsnip"}, {"_path", "Nowhere:/at all"},
             {"_kind", "snippetfile"}, {"_status", ""}, {"_typedesc", "c"}},
        };
    }
    char conformed_[QOR_PATH_CHARS] = {0};
    t_dictionary *result_ = nullptr;
};

TEST_F(FileSearch, FindsFilesAndAnswersTheNormalisedText) {
    // A word of three letters also finds it inside names and at the start of tags.
    ASSERT_EQ(unibrowser_search_dosearch("drum", result_), 0);
    EXPECT_EQ(column(result_, "_filename"),
              (std::vector<std::string>{"drum loop.wav", "drums_2.wav", "tagged.aif", "xdrum.txt"}));
    EXPECT_NE(conformed_[0], 0);
    EXPECT_EQ(column(result_, "_path"), (std::vector<std::string>{"", conformed_, conformed_, conformed_}));
    const char *optimized = nullptr;
    ASSERT_EQ(dictionary_getstring(result_, gensym("optimized"), &optimized), 0);
    EXPECT_STREQ(optimized, "drum");
    object *elements = nullptr;
    ASSERT_EQ(dictionary_getdictionary(result_, gensym("elements"), &elements), 0);
    EXPECT_EQ(strings_of(reinterpret_cast<t_dictionary *>(elements), "other"), std::vector<std::string>{"drum"});
    // Each row holds every column of the statement; hidden files are not indexed.
    t_dictionary *all = dictionary_new();
    ASSERT_EQ(unibrowser_search_dosearch("hidden", all), 0);
    EXPECT_TRUE(column(all, "_filename").empty());
    object_free(all);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(result_, gensym("sqlresult"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(dictionary_getentrycount(reinterpret_cast<t_dictionary *>(atom_getobj(av))), 14);
}

TEST_F(FileSearch, NegatedWordsAreLeftOut) {
    ASSERT_EQ(unibrowser_search_dosearch("NOT foo", result_), 0);
    const std::vector<std::string> names = column(result_, "_filename");
    EXPECT_EQ(std::count(names.begin(), names.end(), "foo.txt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "foolish.txt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 1);
}

TEST_F(FileSearch, FailuresAddNothing) {
    for (const char *text : {"", "colour:red", "factory:true", "   ", "()"}) {
        EXPECT_EQ(unibrowser_search_dosearch(text, result_), -1) << text;
        EXPECT_EQ(dictionary_getentrycount(result_), 0) << text;
    }
    EXPECT_EQ(unibrowser_search_dosearch(nullptr, result_), -1);
    file_index_clear();
    EXPECT_EQ(unibrowser_search_dosearch("drum", result_), -1);
    EXPECT_EQ(dictionary_getentrycount(result_), 0);
}

TEST_F(FileSearch, RecentFilesOnly) {
    // No file has been opened: recent:true finds nothing, recent:false all.
    ASSERT_EQ(unibrowser_search_dosearch("recent:true", result_), 0);
    EXPECT_TRUE(column(result_, "_filename").empty());
    t_dictionary *others = dictionary_new();
    ASSERT_EQ(unibrowser_search_dosearch("recent:false kick", others), 0);
    EXPECT_EQ(column(others, "_filename"), std::vector<std::string>{"kick.wav"});
    object_free(others);
}

TEST_F(FileSearch, FileNameCompletionByWordLength) {
    const struct {
        const char *text;
        std::vector<std::string> names;
    } cases[] = {
        {"d", {"delay line.qorsnip", "dr one.txt", "drum loop.wav", "drums_2.wav"}},
        {"dr", {"a-dr.txt", "b.dr.txt", "c_dr.txt", "dr one.txt", "drum loop.wav", "drums_2.wav"}},
        {"dru", {"drum loop.wav", "drums_2.wav", "xdrum.txt"}},
        {"DRU", {"drum loop.wav", "drums_2.wav", "xdrum.txt"}},
        {"kind:text, dru", {"xdrum.txt"}},
        {"tag:it's, name:two words, dru", {}},
        // The filter's ordering and limit follow the whole statement.
        {"lastadded:5, dru", {}},
    };
    for (const auto &c : cases) {
        t_dictionary *d = dictionary_new();
        ASSERT_EQ(unibrowser_search_autocomplete_dosearch(0, c.text, d), 0) << c.text;
        EXPECT_EQ(column(d, "_filename"), c.names) << c.text;
        object_free(d);
    }
    for (const char *text : {"", ",,,", ", ,"}) EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, text, result_), -1);
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(3, "dr", result_), -1);
    EXPECT_EQ(dictionary_getentrycount(result_), 0);
}

TEST_F(FileSearch, TagCompletionKeepsTheTagsAsWritten) {
    ASSERT_EQ(unibrowser_search_autocomplete_dosearch(1, "ele", result_), 0);
    std::vector<std::string> tags = strings_of(result_, "sqlresult");
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{" Electronica", "Electric"}));
}

TEST_F(FileSearch, CollectionNameCompletion) {
    qor::test::search_standins standins;
    standins.user_names = {"My Loops", "Best of my", "Other", "mystic", "army"};
    standins.factory_names = {"my factory", "x"};
    standins.packages = {{"pk", {"My pk", "z"}}, {"pk2", {"none"}}};
    ASSERT_EQ(unibrowser_search_autocomplete_dosearch(2, "MY@user", result_), 1);
    object *found = nullptr;
    ASSERT_EQ(dictionary_getdictionary(result_, gensym("sqlresult"), &found), 0);
    auto *d = reinterpret_cast<t_dictionary *>(found);
    EXPECT_EQ(strings_of(d, "collections"), (std::vector<std::string>{"My Loops", "Best of my", "mystic"}));
    EXPECT_EQ(strings_of(d, "hollowmere"), std::vector<std::string>{"my factory"});
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("packages"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(strings_of(reinterpret_cast<t_dictionary *>(atom_getobj(av)), "pk"), std::vector<std::string>{"My pk"});
}

TEST_F(FileSearch, SnippetsByIdAndText) {
    qor::test::search_standins standins;
    standins.readonly = true;
    ASSERT_EQ(unibrowser_search_snippets_dosearch(12, nullptr, result_, 0), 0);
    object *info = nullptr;
    ASSERT_EQ(dictionary_getdictionary(result_, gensym("delay line.qorsnip"), &info), 0);
    auto *i = reinterpret_cast<t_dictionary *>(info);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(i, gensym("id"), &v), 0);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(dictionary_getlong(i, gensym("readonly"), &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dictionary_getlong(i, gensym("tresksnippet"), &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dictionary_getentrycount(result_), 1);
    // Rows whose file has no snippet info, or whose folder is not found, are skipped.
    for (long id : {13L, 14L, 99L}) EXPECT_EQ(unibrowser_search_snippets_dosearch(id, nullptr, result_, 0), -1) << id;
    const struct {
        const char *text;
        long exact, rv;
    } cases[] = {{"delay line", 0, 0}, {"line delay", 0, 0}, {"del", 0, 0},     {"delay line", 1, 0},
                 {"delay", 1, -1},     {"it's", 0, -1},      {"50%_x", 0, -1}, {"", 0, -1}};
    for (const auto &c : cases) {
        t_dictionary *d = dictionary_new();
        EXPECT_EQ(unibrowser_search_snippets_dosearch(0, c.text, d, c.exact), c.rv) << c.text;
        EXPECT_EQ(dictionary_hasentry(d, gensym("delay line.qorsnip")), c.rv == 0) << c.text;
        object_free(d);
    }
}

TEST_F(FileSearch, CollectionListingFillsTheDictionary) {
    qor::test::search_standins standins;
    standins.user_names = {"mine"};
    standins.factory_names = {"f1", "f2"};
    standins.packages = {{"pk", {"p1"}}, {"empty", {}}};
    EXPECT_EQ(unibrowser_search_collection_getall(result_), -1);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(result_, gensym("factory"), &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    ASSERT_EQ(dictionary_getatoms(result_, gensym("collections"), &ac, &av), 0);
    EXPECT_EQ(ac, 1);
    ASSERT_EQ(dictionary_getatoms(result_, gensym("packages"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto *package = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    symbol *s = nullptr;
    EXPECT_EQ(dictionary_getsym(package, gensym("name"), &s), 0);
    EXPECT_STREQ(s->name, "pk");
    EXPECT_EQ(dictionary_getsym(package, gensym("type"), &s), 0);
    EXPECT_STREQ(s->name, "container");
}

TEST_F(FileSearch, ObjectOfTheDayEndsWithoutExamples) {
    qor::test::search_standins standins;
    std::vector<index_row> rows;
    for (const char *name : {"alpha", "beta", "gamma"}) {
        rows.push_back({{"_name", name}, {"_filename", name}, {"_kind", "object"}, {"_status", ""}, {"_desc", "d"},
                        {"_typedesc", "o"}});
        rows.push_back({{"_name", name}, {"_filename", std::string(name) + ".qorref.xml"}, {"_kind", "reffile"},
                        {"_status", ""}, {"_package", "Qor"}, {"_path", "Yorv:/docs/refpages"}, {"_typedesc", "r"}});
    }
    ASSERT_EQ(file_index_build({}, {}, rows), 0);
    t_dictionary *first = dictionary_new(), *again = dictionary_new();
    ASSERT_EQ(unibrowser_search_ootd(first), 0);
    ASSERT_EQ(unibrowser_search_ootd(again), 0);
    const char *a = nullptr, *b = nullptr;
    ASSERT_EQ(dictionary_getstring(first, gensym("name"), &a), 0);
    ASSERT_EQ(dictionary_getstring(again, gensym("name"), &b), 0);
    EXPECT_STREQ(a, b);
    standins.examples = {"gamma"};
    t_dictionary *example = dictionary_new();
    ASSERT_EQ(unibrowser_search_ootd(example), 0);
    ASSERT_EQ(dictionary_getstring(example, gensym("name"), &a), 0);
    EXPECT_STREQ(a, "gamma");
    for (t_dictionary *d : {first, again, example}) object_free(d);
    file_index_clear();
    t_dictionary *none = dictionary_new();
    EXPECT_EQ(unibrowser_search_ootd(none), -1);
    EXPECT_EQ(dictionary_getentrycount(none), 0);
    object_free(none);
}

// A file's row: its names, folder, kind, stored type and dates as local
// times; two files keep their own dates.
TEST_F(FileSearch, FileRowsHoldTheirDatesAndType) {
    std::tm when{};
    when.tm_year = 2023 - 1900;
    when.tm_mon = 5;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 3;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    write("dated.txt", "x");
    write("later.txt", "x");
    char native[QOR_PATH_CHARS];
    for (const auto &[name, at] : {std::pair{"dated.txt", t}, std::pair{"later.txt", t + 86400 * 40 + 3600}}) {
        ASSERT_EQ(path_toabsolutesystempath(folder_, name, native), 0);
        const utimbuf times{at, at};
        ASSERT_EQ(utime(native, &times), 0);
    }
    ASSERT_EQ(file_index_build({{folder_, false}}, {}, {}), 0);
    t_db_result *r = nullptr;
    ASSERT_EQ(qordb_query_direct(&r, "SELECT _name, _path, _kind, _type, _modified, _added, _package, _factory FROM "
                                     "_things WHERE _filename IN ('dated.txt', 'later.txt') ORDER BY _filename"),
              0);
    ASSERT_EQ(db_result_numrecords(r), 2);
    EXPECT_STREQ(db_result_string(r, 0, 0), "dated.txt");
    EXPECT_STREQ(db_result_string(r, 0, 1), conformed_);
    EXPECT_STREQ(db_result_string(r, 0, 2), "textfile");
    EXPECT_STREQ(db_result_string(r, 0, 3), "TEXT");
    EXPECT_STREQ(db_result_string(r, 0, 4), "2023-06-05 14:03:09");
    EXPECT_STREQ(db_result_string(r, 1, 4), "2023-07-15 15:03:09");
    EXPECT_EQ(std::strlen(db_result_string(r, 0, 5)), 19u);
    EXPECT_EQ(db_result_string(r, 0, 6), nullptr);
    EXPECT_EQ(db_result_long(r, 0, 7), 0);
    db_result_free(r);
}

// Rows read one by one carry the texts a kept result holds, NULL apart from
// the empty text; a result without rows still names its columns; what the
// index refuses, or a statement failing on the way, answers 1.
TEST_F(FileSearch, RowsReadOneByOneMatchTheKeptResult) {
    const char *sql = "SELECT _id, _name, _meta, _status, _factory FROM _things ORDER BY _id";
    t_db_result *kept = nullptr;
    ASSERT_EQ(qordb_query_direct(&kept, sql), 0);
    std::vector<std::vector<std::string>> read;
    ASSERT_EQ(file_index_each(sql,
                              [&read](long fields, const char *const *values) {
                                  std::vector<std::string> row;
                                  for (long c = 0; c < fields; ++c) row.push_back(values[c] ? values[c] : "<null>");
                                  read.push_back(row);
                              }),
              0);
    ASSERT_EQ(static_cast<long>(read.size()), db_result_numrecords(kept));
    ASSERT_GT(read.size(), 4u);
    bool null_seen = false, empty_seen = false;
    for (long r = 0; r < db_result_numrecords(kept); ++r) {
        for (long c = 0; c < 5; ++c) {
            const char *t = db_result_string(kept, r, c);
            EXPECT_EQ(read[static_cast<size_t>(r)][static_cast<size_t>(c)], t ? t : "<null>") << r << " " << c;
            null_seen = null_seen || !t;
            empty_seen = empty_seen || (t && !*t);
        }
    }
    EXPECT_TRUE(null_seen && empty_seen);
    EXPECT_STREQ(db_result_string(kept, 1, 2), R"({ "type" : "tresk" })");
    EXPECT_EQ(db_result_string(kept, 0, 5), nullptr);
    EXPECT_EQ(db_result_string(kept, db_result_numrecords(kept), 0), nullptr);
    db_result_free(kept);

    t_db_result *none = nullptr;
    ASSERT_EQ(qordb_query_direct(&none, "SELECT _name, _kind AS k FROM _things WHERE _id < 0"), 0);
    EXPECT_EQ(db_result_numrecords(none), 0);
    ASSERT_EQ(db_result_numfields(none), 2);
    EXPECT_STREQ(db_result_fieldname(none, 1), "k");
    db_result_free(none);

    for (const char *refused : {"DELETE FROM _things", "SELECT 1; SELECT 2", "SELECT name FROM sqlite_master",
                                "SELECT nothing FROM _things",
                                "SELECT _name FROM _things WHERE abs(-9223372036854775807 - (_id > 1)) > 0"}) {
        long rows = 0;
        t_db_result *r = nullptr;
        EXPECT_EQ(qordb_query_direct(&r, refused), 1) << refused;
        EXPECT_EQ(r, nullptr) << refused;
        EXPECT_EQ(file_index_each(refused, [&rows](long, const char *const *) { ++rows; }), 1) << refused;
        EXPECT_LE(rows, 1) << refused;  // the failing one gives its first row
    }
    file_index_clear();
    EXPECT_EQ(file_index_each("SELECT 1", [](long, const char *const *) {}), -1);
}

// A row may run other statements and even put a new index in place: the
// statement running goes on over the index it began on.
TEST_F(FileSearch, ARowMayRebuildTheIndexUnderTheRunningStatement) {
    std::vector<std::string> names, inner;
    bool rebuilt = false;
    ASSERT_EQ(file_index_each("SELECT _filename FROM _things WHERE _kind IS 'snippetfile' ORDER BY _id",
                              [&](long, const char *const *values) {
                                  names.push_back(values[0]);
                                  if (rebuilt) return;
                                  rebuilt = true;
                                  ASSERT_EQ(file_index_build({}, {}, {{{"_name", "new"}, {"_filename", "new.txt"}}}), 0);
                                  file_index_each("SELECT _filename FROM _things", [&inner](long, const char *const *v) {
                                      inner.push_back(v[0]);
                                  });
                              }),
              0);
    EXPECT_EQ(names, (std::vector<std::string>{"delay line.qorsnip", "plain.qorsnip", "gone.qorsnip"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"new.txt"}));
}

// Folders of the search path are listed side by side; their rows still go in
// one folder after the other, each in name order, with ids one after the
// other. A name that comes again (without regard to case) with the same kind
// and type description keeps its first row; rows whose key has a NULL are
// never the same.
TEST_F(FileSearch, RowsOfManyFoldersGoInInTheFoldersOrder) {
    std::vector<index_folder> folders;
    std::vector<std::pair<std::string, std::string>> expected;  // file name, folder
    for (int f = 0; f < 6; ++f) {
        const std::string sub = "set " + std::to_string(f);
        ASSERT_TRUE(std::filesystem::create_directory(path(sub)));
        t_path id = 0;
        char name[QOR_PATH_CHARS], pathname[QOR_PATH_CHARS], conformed[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(path(sub).c_str(), &id, name), 0);
        ASSERT_EQ(path_topathname(id, "", pathname), 0);
        ASSERT_EQ(path_nameconform(pathname, conformed, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_DATABASE), 0);
        ASSERT_NE(conformed[0], 0);
        folders.push_back({id, false});
        std::vector<std::string> names = {"b" + std::to_string(f) + ".txt", "A" + std::to_string(f) + ".txt"};
        if (f == 1) names.push_back("Same.wav");
        if (f == 3) names.push_back("same.wav");  // left out: folder 1 has it
        for (const std::string &n : names) write(sub + "/" + n, "x");
        std::sort(names.begin(), names.end(),
                  [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        for (const std::string &n : names)
            if (f != 3 || n != "same.wav") expected.emplace_back(n, conformed);
    }
    const std::vector<index_row> rows = {
        {{"_name", "drumbox"}, {"_filename", "drumbox"}, {"_kind", "object"}, {"_typedesc", "Internal object"}},
        {{"_name", "twice"}, {"_filename", "twice one"}},  // no type description: both stay
        {{"_name", "twice"}, {"_filename", "twice two"}},
        {{"_name", "TWICE"}, {"_filename", "twice three"}, {"_typedesc", "t"}},
        {{"_name", "twice"}, {"_filename", "twice four"}, {"_typedesc", "t"}},  // left out
    };
    ASSERT_EQ(file_index_build(folders, {"drumbox", "kickbox", "KICKBOX"}, rows), 0);

    t_db_result *r = nullptr;
    ASSERT_EQ(qordb_query_direct(&r, "SELECT _filename, _path, _id FROM _things WHERE _path <> '' ORDER BY _id"), 0);
    std::vector<std::pair<std::string, std::string>> got;
    for (long i = 0; i < db_result_numrecords(r); ++i) {
        got.emplace_back(db_result_string(r, i, 0), db_result_string(r, i, 1));
        if (i) {
            EXPECT_EQ(db_result_long(r, i, 2), db_result_long(r, i - 1, 2) + 1) << got.back().first;
        }
    }
    db_result_free(r);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(qordb_query_direct(&r, "SELECT _filename, _package FROM _things WHERE _path = '' ORDER BY _id"), 0);
    std::vector<std::string> others;
    for (long i = 0; i < db_result_numrecords(r); ++i)
        others.push_back(std::string(db_result_string(r, i, 0)) + (db_result_string(r, i, 1) ? " Qor" : ""));
    db_result_free(r);
    EXPECT_EQ(others, (std::vector<std::string>{"drumbox", "twice one", "twice two", "twice three", "kickbox Qor"}));
}

// Every row of "sqlresult" in order, each cell behind its column's name.
std::vector<std::string> rows_of(t_dictionary *d) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym("sqlresult"), &ac, &av) != 0) return out;
    static const char *const columns[] = {"_filename", "_kind", "_type", "_typedesc", "_added", "_created", "_modified",
                                          "_tags",     "_path", "_name", "_desc",     "_package", "_icon", "_meta"};
    for (long i = 0; i < ac; ++i) {
        auto *row = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        std::string line;
        for (const char *c : columns) {
            const char *text = nullptr;
            line += std::string(c) + "=" + (dictionary_getstring(row, gensym(c), &text) == 0 && text ? text : "?") + "|";
        }
        out.push_back(line);
    }
    return out;
}

// Searches of plain words are answered from the index's folded names; they
// must find exactly what the compiled statement finds, in the same order.
class PlainWords : public FileSearch {
protected:
    void SetUp() override {
        FileSearch::SetUp();
        if (HasFatalFailure()) return;
        for (const char *name : {"Zephyr Pad.wav", "deep ZEPHYR.aif", "xzephyrx.txt", "Café Noir.txt", "café.wav",
                                 "NOIR-e.mid", "e.txt", "mid e.txt", "a_b.txt", "folder"})
            write(name, "x");
        std::vector<index_row> extra = rows();
        extra.push_back({{"_name", "described"}, {"_filename", "described.txt"}, {"_kind", "textfile"},
                         {"_desc", "a warm-zephyr sound"}, {"_tags", "Pads, zephyrs"}, {"_status", ""},
                         {"_factory", "0"}, {"_typedesc", "d"}});
        extra.push_back({{"_name", "factory zephyr"}, {"_filename", "factory zephyr.txt"}, {"_kind", "textfile"},
                         {"_status", ""}, {"_factory", "1"}, {"_typedesc", "e"}});
        extra.push_back({{"_name", "removed zephyr"}, {"_filename", "removed zephyr.txt"}, {"_kind", "textfile"},
                         {"_status", "gone"}, {"_factory", "0"}, {"_typedesc", "f"}});
        extra.push_back({{"_name", "zephyr guide"}, {"_filename", "zephyr guide.txt"}, {"_kind", "reffile"},
                         {"_status", ""}, {"_factory", "0"}, {"_typedesc", "g"}});
        extra.push_back({{"_name", "zephyr folder"}, {"_filename", "zephyr folder"}, {"_kind", "folder"},
                         {"_status", ""}, {"_factory", "0"}, {"_typedesc", "h"}});
        extra.push_back({{"_filename", "nameless zephyr.txt"}, {"_kind", "textfile"}, {"_status", ""},
                         {"_factory", "0"}, {"_typedesc", "i"}});
        ASSERT_EQ(file_index_build({{folder_, false}}, {"drumbox", "zephyrobject"}, extra), 0);
    }
};

TEST_F(PlainWords, FindTheSameRowsAsTheStatement) {
    const struct {
        const char *text;
        std::size_t at_least;  // rows the search must find
    } cases[] = {
        {"zephyr", 5},      // start, inside, upper case, tags, description; no factory, removed, doc or folder row
        {"ZePhYr", 5},      {"ephy", 4},  {"zephyrs", 1},  // a word of the tags only
        {"warm", 1},        {"sound", 1}, // the description's words
        {"caf", 2},         {"noir", 2},  {"fé", 2},       // next to letters beyond ASCII
        {"\"pad.wav\"", 1}, {"\"p zeph\"", 0}, {"\"deep zeph\"", 1},  // across words of a name
        {"e", 1},           {"E", 1},     {"no", 1},  {"mi", 1},  {"ze", 3}, {"ep", 0}, {"b", 0},  // short words
        {"zephyr pad", 1},  {"pad zephyr", 1}, {"zephyr absent", 0}, {"kick", 1}, {"drum", 4},
        {"a_b", 1},         {"it's", 0},  {"café", 2},     // taken by the statement
        {"NOT zephyr", 1},  {"zephyr OR kick", 6},  // the factory row stays out of either {"kind:audio zephyr", 0}, {"path:zeph", 0},
    };
    for (const auto &c : cases) {
        std::string optimized;
        const std::string statement = file_search_statement(c.text, optimized, nullptr);
        ASSERT_FALSE(statement.empty()) << c.text;
        t_db_result *old_road = nullptr;
        ASSERT_EQ(qordb_query_direct(&old_road, statement.c_str()), 0) << c.text;
        t_dictionary *old_rows = dictionary_new();
        db_result_to_dictionary(old_road, old_rows);
        db_result_free(old_road);
        const std::vector<std::string> expected = rows_of(old_rows);
        object_free(old_rows);
        t_dictionary *d = dictionary_new();
        ASSERT_EQ(unibrowser_search_dosearch(c.text, d), 0) << c.text;
        EXPECT_EQ(rows_of(d), expected) << c.text;
        EXPECT_GE(expected.size(), c.at_least) << c.text;
        object_free(d);
    }
}

TEST_F(PlainWords, AWordSearchSeesOnlyTheIndexInPlace) {
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(unibrowser_search_dosearch("zephyr", d), 0);
    EXPECT_FALSE(column(d, "_filename").empty());
    object_free(d);
    ASSERT_EQ(file_index_build({{folder_, false}}, {}, {}), 0);
    d = dictionary_new();
    ASSERT_EQ(unibrowser_search_dosearch("ephyr", d), 0);
    EXPECT_EQ(column(d, "_filename"), (std::vector<std::string>{"Zephyr Pad.wav", "deep ZEPHYR.aif", "xzephyrx.txt"}));
    object_free(d);
    file_index_clear();
    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_dosearch("zephyr", d), -1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

// Searches and completions on four threads while the index is rebuilt:
// each answers from one whole index, the one before or the one after.
TEST_F(FileSearch, SearchesRunWhileTheIndexIsRebuilt) {
    std::atomic<bool> stop{false};
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                t_dictionary *d = dictionary_new();
                const long rv = t % 2 ? unibrowser_search_autocomplete_dosearch(0, "dru", d)
                                      : unibrowser_search_dosearch("kick", d);
                if (rv != 0 || column(d, "_filename").empty()) ++failures;
                object_free(d);
            }
        });
    for (int i = 0; i < 20; ++i) ASSERT_EQ(file_index_build({{folder_, false}}, {"drumbox"}, rows()), 0);
    stop = true;
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

// A search and the file names it must find, in their order.
struct found_case {
    long mode;  // -1 the file search, else the completion's
    const char *text;
    std::vector<std::string> names;
};

template <std::size_t N>
void expect_found(const found_case (&cases)[N]) {
    for (const found_case &c : cases) {
        t_dictionary *d = dictionary_new();
        const long rv = c.mode < 0 ? unibrowser_search_dosearch(c.text, d)
                                   : unibrowser_search_autocomplete_dosearch(c.mode, c.text, d);
        EXPECT_EQ(rv, 0) << c.text;
        EXPECT_EQ(column(d, "_filename"), c.names) << c.text;
        object_free(d);
    }
}

// Backslashes, quotes and wildcards in what is typed are looked for as
// typed: each search finds the row holding the text and not the one that
// differs from it where a pattern could read the text otherwise.
TEST_F(FileSearch, TypedCharactersAreLookedForAsTyped) {
    std::vector<index_row> extra = rows();
    for (const char *name : {"win\\path.wav", "win\\\\path.wav", "50%_off.txt", "50xyoff.txt", "it's on.txt",
                             "its on.txt"})
        extra.push_back({{"_name", name}, {"_filename", name}, {"_kind", "file"}, {"_tags", std::string("t,") + name},
                         {"_status", ""}, {"_factory", "0"}, {"_typedesc", name}});
    ASSERT_EQ(file_index_build({}, {}, extra), 0);
    const found_case cases[] = {
        {-1, "win\\path", {"win\\path.wav"}},
        {-1, "win\\\\path", {"win\\\\path.wav"}},
        {-1, "name:win\\path", {"win\\path.wav"}},
        {-1, "tag:win\\path", {"win\\path.wav"}},
        {-1, "50%_off", {"50%_off.txt"}},
        {-1, "\"it's on\"", {"it's on.txt"}},
        {0, "win\\pa", {"win\\path.wav"}},
        {0, "50%", {"50%_off.txt"}},
    };
    expect_found(cases);
    file_index_clear();
}

// Alternatives joined by OR are one condition: the statement's own
// conditions (no folders, no documentation, no rows of another status), the
// factory exclusion and the level's kinds hold for each of them, not for the
// last alone.
TEST_F(FileSearch, AlternativesKeepTheWholeStatementsConditions) {
    std::vector<index_row> extra = rows();
    extra.push_back({{"_name", "sub"}, {"_filename", "sub"}, {"_kind", "folder"}, {"_status", ""}, {"_factory", "0"}});
    extra.push_back({{"_name", "refpage"}, {"_filename", "refpage.xml"}, {"_kind", "reffile"}, {"_status", ""},
                     {"_factory", "0"}});
    extra.push_back({{"_name", "stale"}, {"_filename", "stale.txt"}, {"_kind", "textfile"}, {"_status", "stub"},
                     {"_factory", "0"}});
    ASSERT_EQ(file_index_build({{folder_, false}}, {"drumbox"}, extra), 0);
    const found_case cases[] = {
        {-1, "zzz OR sub", {}},
        {-1, "zzz OR refpage", {}},
        {-1, "zzz OR stale", {}},
        {-1, "zzz OR (sub)", {}},
        {-1, "drumbox OR xdrum", {"xdrum.txt"}},
        {-1, "kick OR xdrum kind:text", {"xdrum.txt"}},
        {-1, "kick OR xdrum NOT kind:text", {"kick.wav"}},
        {-1, "(kick OR xdrum kind:text) foo OR xdrum", {"xdrum.txt"}},
        {-1, "kick OR xdrum lastadded:5", {}},  // nothing was added since the build
        {-1, "kick OR xdrum factory:true", {"kick.wav", "xdrum.txt"}},
        {0, "drumbox OR xdrum, d", {}},
        {0, "kick OR xdrum kind:text, k", {}},
    };
    expect_found(cases);
    file_index_clear();
}

// A query collection that comes back to itself, directly or through
// another, is compiled once: the search ends, says why, and the rest of the
// expression still finds its rows. Collections naming others many times
// over are compiled up to a number.
TEST_F(FileSearch, CollectionsThatReferToThemselvesEnd) {
    qor::test::search_standins standins;
    standins.collections["user"]["loop"] = {"query", "collection:loop OR tagged"};
    standins.collections["user"]["a"] = {"query", "collection:b OR tagged"};
    standins.collections["user"]["b"] = {"query", "(collection:a) OR kick"};
    testing::internal::CaptureStderr();
    for (const char *text : {"collection:loop", "collection:a", "collection:b"}) {
        t_dictionary *d = dictionary_new();
        EXPECT_EQ(unibrowser_search_dosearch(text, d), 0) << text;
        const std::vector<std::string> names = column(d, "_filename");
        EXPECT_EQ(std::count(names.begin(), names.end(), "tagged.aif"), 1) << text;
        object_free(d);
    }
    // Twelve collections each naming the next four times would be compiled
    // four to the twelfth times over; the compile stops, and the search ends.
    for (int i = 0; i < 12; ++i) {
        const std::string next = "collection:c" + std::to_string(i + 1);
        standins.collections["user"]["c" + std::to_string(i)] = {"query", next + " " + next + " " + next + " " + next};
    }
    standins.collections["user"]["c12"] = {"query", "tagged"};
    t_dictionary *d = dictionary_new();
    unibrowser_search_dosearch("collection:c0", d);
    object_free(d);
    for (int i = 0; i < 16; ++i) sched_dequeue();
    const std::string posted = testing::internal::GetCapturedStderr();
    EXPECT_NE(posted.find("the collection \"loop\" refers to itself"), std::string::npos) << posted;
    EXPECT_NE(posted.find("the collection \"a\" refers to itself"), std::string::npos) << posted;
    EXPECT_NE(posted.find("the collection \"c0\" names more than 4096 collections"), std::string::npos) << posted;
}

// What the index cannot run is said on the console: a search of more terms
// than its SQL parser nests, and a statement that would write.
TEST_F(FileSearch, RefusedStatementsAreSaidOnTheConsole) {
    std::string many;
    for (int i = 0; i < 1500; ++i) many += "k_ ";
    testing::internal::CaptureStderr();
    EXPECT_EQ(unibrowser_search_dosearch(many.c_str(), result_), -1);
    EXPECT_EQ(dictionary_getentrycount(result_), 0);
    t_db_result *r = nullptr;
    EXPECT_EQ(qordb_query_direct(&r, "DELETE FROM _things"), 1);
    EXPECT_EQ(qordb_query_direct(&r, "SELECT _name FROM _things; DELETE FROM _things"), 1);
    EXPECT_EQ(r, nullptr);
    for (int i = 0; i < 16; ++i) sched_dequeue();
    const std::string posted = testing::internal::GetCapturedStderr();
    for (const char *why : {"Expression tree is too large", "not authorized", "only one statement that reads is run"})
        EXPECT_NE(posted.find(std::string("file index: a statement was refused: ") + why), std::string::npos)
            << posted;
    // The index is as it was.
    ASSERT_EQ(unibrowser_search_dosearch("kick", result_), 0);
    EXPECT_EQ(column(result_, "_filename"), std::vector<std::string>{"kick.wav"});
}

// A folder holding names with line ends, quotes, bytes beyond UTF-8, the
// longest name the system takes and a link to itself, and ten thousand
// files: every name goes in whole and is found as it is; a folder gone
// before the build leaves only its own rows out; files vanishing while a
// build lists them leave the build whole.
TEST_F(FileSearch, HostileFolderNamesGoInWhole) {
    namespace fs = std::filesystem;
    const std::vector<std::string> hostile = {
        "line\nend.txt", "quote'd \"name\".txt", "semi; DROP TABLE _things; --.txt", "bad\xff\xfe bytes.txt",
        "emoji \xf0\x9f\x8e\xb9.txt", "back\\slash.txt", "pct%_under.txt", std::string(250, 'n') + ".txt"};
    for (const std::string &name : hostile) write(name, "x");
    fs::create_directory_symlink(".", path("loop"));
    const std::string many = path("many");
    fs::create_directory(many);
    for (int i = 0; i < 10000; ++i) std::ofstream(many + "/f" + std::to_string(i) + ".txt") << "x";
    char name[QOR_PATH_CHARS];
    t_path many_folder = 0, gone_folder = 0;
    ASSERT_EQ(path_frompathname(many.c_str(), &many_folder, name), 0);
    fs::create_directory(path("gone"));
    ASSERT_EQ(path_frompathname(path("gone").c_str(), &gone_folder, name), 0);
    fs::remove(path("gone"));
    ASSERT_EQ(file_index_build({{folder_, false}, {gone_folder, false}, {many_folder, false}}, {}, {}), 0);

    const auto count = [](const std::string &sql) {
        t_db_result *r = nullptr;
        const long rv = qordb_query_direct(&r, sql.c_str());
        const long n = rv == 0 ? db_result_long(r, 0, 0) : -1;
        db_result_free(r);
        return n;
    };
    for (const std::string &n : hostile) {
        char *quoted = nullptr;
        const long made = qordb_escape_singlequotes(n.c_str(), &quoted);
        EXPECT_EQ(count("SELECT count(*) FROM _things WHERE _filename IS '" + std::string(quoted) + "' AND _path IS '" +
                        conformed_ + "'"),
                  1)
            << n;
        if (made) sysmem_freeptr(quoted);
    }
    EXPECT_EQ(count("SELECT count(*) FROM _things WHERE _filename IS 'loop' AND _kind IS 'folder'"), 1);
    char many_name[QOR_PATH_CHARS], many_conformed[QOR_PATH_CHARS];
    ASSERT_EQ(path_topathname(many_folder, "", many_name), 0);
    ASSERT_EQ(path_nameconform(many_name, many_conformed, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_DATABASE), 0);
    const std::string in_many = "SELECT count(*) FROM _things WHERE _path IS '" + std::string(many_conformed) + "'";
    EXPECT_EQ(count(in_many), 10000);
    // The fixture's 13 visible files, the link, the folder of many, and the hostile names.
    EXPECT_EQ(count("SELECT count(*) FROM _things WHERE _path IS '" + std::string(conformed_) + "'"),
              static_cast<long>(13 + 2 + hostile.size()));
    // Searches find them by what is typed.
    const struct {
        const char *text;
        std::string name;
    } searches[] = {{"quote'd", hostile[1]},   {"\"DROP TABLE\"", hostile[2]}, {"bytes", hostile[3]},
                    {"\xf0\x9f\x8e\xb9", hostile[4]}, {"back\\slash", hostile[5]}, {"pct%_", hostile[6]},
                    {"\"line\nend\"", hostile[0]}};
    for (const auto &c : searches) {
        t_dictionary *d = dictionary_new();
        EXPECT_EQ(unibrowser_search_dosearch(c.text, d), 0) << c.text;
        EXPECT_EQ(column(d, "_filename"), std::vector<std::string>{c.name}) << c.text;
        object_free(d);
    }

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::string f = many + "/f" + std::to_string(i % 10000) + ".txt";
            fs::remove(f);
            std::ofstream(f) << "x";
        }
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(file_index_build({{many_folder, false}}, {}, {}), 0);
    stop = true;
    churn.join();
    // A file removed and made again while the listing passes it may be
    // missed; none is listed twice.
    const long listed = count(in_many);
    EXPECT_GT(listed, 5000);
    EXPECT_LE(listed, 10000);
}

// A file dated at the far end of what a file system keeps (memory file
// systems keep any 64-bit second) goes in like any other.
TEST(FileIndexDates, AFileAtTheEndOfTimeGoesIn) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path("/dev/shm") / ("qor-index-dates-" + std::to_string(getpid()));
    std::error_code made;
    if (!fs::create_directories(folder, made)) GTEST_SKIP() << "no memory file system to date a file in";
    const std::string file = (folder / "late.txt").string();
    std::ofstream(file) << "x";
    const struct timespec times[2] = {{0, 0}, {std::numeric_limits<std::int64_t>::max() - 10, 0}};
    struct stat st {};
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0 || stat(file.c_str(), &st) != 0 ||
        st.st_mtime < std::numeric_limits<std::int64_t>::max() - 2082844800LL) {
        fs::remove_all(folder);
        GTEST_SKIP() << "the file system keeps no date that late";
    }
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    ASSERT_EQ(path_frompathname(folder.string().c_str(), &path, name), 0);
    EXPECT_EQ(file_index_build({{path, false}}, {}, {}), 0);
    t_db_result *r = nullptr;
    EXPECT_EQ(qordb_query_direct(&r, "SELECT _modified FROM _things WHERE _filename IS 'late.txt'"), 0);
    EXPECT_EQ(db_result_numrecords(r), 1);
    db_result_free(r);
    file_index_clear();
    fs::remove_all(folder);
}

// A recording documentation window: the addresses and sections it was made
// with, and whether on the main thread.
std::mutex g_made_lock;
std::vector<std::string> g_made;

void *recording_browser_new(symbol *, long argc, atom *argv) {
    std::lock_guard<std::mutex> hold(g_made_lock);
    std::string line;
    for (long i = 0; i < argc; ++i) line += std::string(i ? " " : "") + atom_getsym(argv + i)->name;
    g_made.push_back(line + (systhread_ismainthread() ? " main" : " other"));
    return nullptr;
}

TEST(OpenWithSearch, MakesTheBrowserOnTheMainThread) {
    if (!class_findbyname(gensym("nobox"), gensym("unibrowser"), nullptr)) {
        qorclass *c = class_new("unibrowser", qor::kernel::as_method(recording_browser_new), nullptr, sizeof(object),
                                nullptr, ARG_ATOMS, 0);
        class_register(gensym("nobox"), c);
    }
    g_made.clear();
    EXPECT_EQ(unibrowser_openwithsearchstring(nullptr, 1), -1);
    std::thread a([] { EXPECT_EQ(unibrowser_openwithsearchstring("a b", 1), 0); });
    std::thread b([] { EXPECT_EQ(unibrowser_openwithsearchstring("x&y?", 0), 0); });
    a.join();
    b.join();
    for (int i = 0; i < 50; ++i) {
        qorapplication_pumps_run(10);
        std::lock_guard<std::mutex> hold(g_made_lock);
        if (g_made.size() >= 2) break;
    }
    std::lock_guard<std::mutex> hold(g_made_lock);
    std::multiset<std::string> made(g_made.begin(), g_made.end());
    EXPECT_EQ(made, (std::multiset<std::string>{"#browse/a%20b file main", "#search/x&y? docs main"}));
}

// Mended: a text too long for the address was cut in the middle of an
// escape ("...%2"); it is cut behind the last whole escape that fits.
TEST(OpenWithSearch, ALongTextIsCutAtAWholeEscape) {
    if (!class_findbyname(gensym("nobox"), gensym("unibrowser"), nullptr)) {
        qorclass *c = class_new("unibrowser", qor::kernel::as_method(recording_browser_new), nullptr, sizeof(object),
                                nullptr, ARG_ATOMS, 0);
        class_register(gensym("nobox"), c);
    }
    {
        std::lock_guard<std::mutex> hold(g_made_lock);
        g_made.clear();
    }
    // 2039 characters of escapes fit behind "#browse/": 679 whole ones.
    EXPECT_EQ(unibrowser_openwithsearchstring(std::string(1000, ' ').c_str(), 1), 0);
    EXPECT_EQ(unibrowser_openwithsearchstring(("a" + std::string(1000, '#')).c_str(), 0), 0);
    for (int i = 0; i < 50; ++i) {
        qorapplication_pumps_run(10);
        std::lock_guard<std::mutex> hold(g_made_lock);
        if (g_made.size() >= 2) break;
    }
    std::string blanks, marks = "a";
    for (int i = 0; i < 679; ++i) blanks += "%20";
    for (int i = 0; i < 679; ++i) marks += "%23";
    std::lock_guard<std::mutex> hold(g_made_lock);
    std::multiset<std::string> made(g_made.begin(), g_made.end());
    EXPECT_EQ(made, (std::multiset<std::string>{"#browse/" + blanks + " file main", "#search/" + marks + " docs main"}));
}

}  // namespace
