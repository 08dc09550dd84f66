// Category owners: the creator and owner tables, the query model driving an
// owner over the file index, and the functions all owners share.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/category_owner.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "corpus_replay.h"
#include "fuzz/browser_sql_checks.h"
#include "qor/qor.h"

using namespace qor::content;
using qor::test::browser_owner;

namespace {

// Gives the key names in the order the dictionary keeps them, which the drag tests rely on to tell
// oldest from newest. A null dictionary or a failed lookup gives an empty list.
std::vector<std::string> keys_of(t_dictionary *d) {
    std::vector<std::string> out;
    long count = 0;
    symbol **keys = nullptr;
    if (d && dictionary_getkeys_ordered(d, &count, &keys) == 0) {
        for (long i = 0; i < count; ++i) out.push_back(keys[i]->name);
        // The key array was handed over by the lookup above and goes back with the same count. The
        // names are already copied into strings, so the list outlives it.
        dictionary_freekeys(d, count, keys);
    }
    return out;
}

// Collects the labels from the array under "tabs", where each atom holds a dictionary of its own.
// An entry without a label shows as "?" instead of being skipped, so the positions in the list
// still match those of the tabs. A dictionary without "tabs" gives an empty list.
std::vector<std::string> tab_labels(t_dictionary *tabs) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(tabs, gensym("tabs"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        symbol *label = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("label"), &label);
        out.push_back(label ? label->name : "?");
    }
    return out;
}

class OwnerTables : public qor::test::browser_owner_test {};

TEST_F(OwnerTables, OneOwnerPerCommandAndNamespace) {
    categoryowner_table table;
    // A command without a creator row shows nothing.
    EXPECT_EQ(table.find_or_make(gensym("browser_nosuch"), gensym("box")), nullptr);
    // The failed lookup must not leave an empty entry behind, or a later lookup of the same pair
    // could find it.
    EXPECT_EQ(table.size(), 0u);

    object *first = table.find_or_make(command(), gensym("box"));
    ASSERT_NE(first, nullptr);
    // Two windows of one controller share the owner; another namespace has its own.
    EXPECT_EQ(table.find_or_make(command(), gensym("box")), first);
    object *other = table.find_or_make(command(), gensym("tarv"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    // Three lookups succeeded, but two of them named the same pair, so the table holds two
    // entries.
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(browser_owner::made(), 2);
}

TEST_F(OwnerTables, LongNamesMakeWholeDistinctKeys) {
    // Two pairs that agree in their first 300 characters must not share a key.
    const std::string long_ns(300, 'n');
    // The hash takes the addresses of plain char pointers, so the texts need variables of their
    // own, and a literal has to be cast.
    char *cmd = const_cast<char *>("browser_x");
    std::string a = long_ns + "a", b = long_ns + "b";
    char *pa = a.data(), *pb = b.data();
    symbol *ka = categoryowner_hash(&cmd, &pa), *kb = categoryowner_hash(&cmd, &pb);
    EXPECT_NE(ka, kb);
    // The key is the command, an underscore and the namespace, uncut: 10 + 300 + 1 = 311
    // characters here. A key cut to a fixed length would lose the last letter, the sole difference
    // between the two.
    EXPECT_EQ(std::string(ka->name), "browser_x_" + a);
}

// The query model over an index of a few files.
class BrowserModel : public qor::test::browser_owner_test {
protected:
    // Builds four files whose order the tests count on: scans sort by _id, and one test makes the
    // third row fail. _tags and _path are left out on purpose, which lets a scan show how absent
    // columns read.
    void SetUp() override {
        browser_owner_test::SetUp();
        std::vector<index_row> rows;
        for (const char *name : {"drum loop.wav", "kick.wav", "drums_2.wav", "notes.txt"})
            rows.push_back({{"_name", name}, {"_filename", name}, {"_kind", "audiofile"}, {"_package", "pk"}});
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
    }
    // The index is shared by the whole process, so it is taken away here before the next test can
    // see these files.
    void TearDown() override {
        file_index_clear();
        browser_owner_test::TearDown();
    }
    // A query for the text: the answers the catcher had and the file names kept.
    static std::pair<int, std::vector<std::string>> run(object *owner, const char *text) {
        t_dictionary *query = dictionary_new();
        dictionary_appendsym(query, gensym("text"), gensym(text));
        qor::test::results_catcher catcher;
        // The answer arrives during this call, so the catcher can be read straight after it and
        // the query dictionary can be freed by its maker.
        object_method(browsermodel_get(), gensym("query"), catcher.get(), owner, query);
        object_free(reinterpret_cast<object *>(query));
        std::vector<std::string> names;
        for (long i = 0; i < catcher.rows(); ++i) names.push_back(catcher.field(i, "filename"));
        // The call count goes along with the names because an empty list alone is ambiguous: one
        // call without rows is an empty answer, no call means that no answer came.
        return std::make_pair(catcher.calls(), names);
    }
};

TEST_F(BrowserModel, BaseScanThenQueryKeepsFilteredRowsInOrder) {
    categoryowner_table table;
    object *owner = table.find_or_make(command(), gensym("box"));
    auto *rec = browser_owner::of(owner);
    object *model = browsermodel_get();
    object_method(model, gensym("basequery"), owner);
    // One scan is a bracket within a bracket: finalize 0 and 1 outside, basequery 0 and 1 inside,
    // and between them one baseresult for each row, its last number counting from 0. Four files
    // therefore give eight calls.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"finalize 0", "basequery 0", "baseresult 0 0", "baseresult 0 1",
                                                    "baseresult 0 2", "baseresult 0 3", "basequery 1", "finalize 1"}));

    t_dictionary *query = dictionary_new();
    // "dr" is in "drum loop.wav" and "drums_2.wav" but not in "kick.wav" or "notes.txt", so two
    // rows reach the filter.
    dictionary_appendsym(query, gensym("text"), gensym("dr"));
    t_dictionary *extra = dictionary_new();
    dictionary_appendlong(extra, gensym("label"), 0);
    // From here the inner dictionary belongs to the query and goes when the query is freed;
    // freeing it separately would free it twice.
    dictionary_appenddictionary(query, gensym("extra"), reinterpret_cast<object *>(extra));
    rec->skip = "drums_2.wav";
    qor::test::results_catcher catcher;
    object_method(model, gensym("query"), catcher.get(), owner, query);
    object_free(reinterpret_cast<object *>(query));
    // The owner's statement found the two names holding "dr"; its filter
    // dropped one and named the other.
    ASSERT_EQ(catcher.rows(), 1);
    EXPECT_EQ(catcher.field(0, "filename"), "drum loop.wav");
    // The index holds this name in lower case, so the capitals can have come from nothing but the
    // owner's filter.
    EXPECT_EQ(catcher.field(0, "displayname"), "DRUM LOOP.WAV");
    EXPECT_EQ(catcher.field(0, "kind"), "audiofile");
    EXPECT_EQ(rec->last_text, "dr");
    EXPECT_EQ(rec->last_extra_label, 0);
}

// A base scan of an index that has not changed since hands the owner the
// rows it was handed before, NULLs and empty texts as they were; an index
// built again (a file added or removed, the same files), taken away, or
// another statement reads afresh.
TEST_F(BrowserModel, BaseScansFollowTheIndexTheyRead) {
    categoryowner_table table;
    object *owner = table.find_or_make(command(), gensym("box"));
    auto *rec = browser_owner::of(owner);
    // The assertion needs a function returning void, which this lambda is. If it fails it leaves
    // the lambda alone, and the step then goes on to compare its rows.
    const auto build = [](std::vector<const char *> names) {
        std::vector<index_row> rows;
        for (const char *name : names)
            rows.push_back({{"_name", name}, {"_filename", name}, {"_kind", "audiofile"}, {"_package", "pk"}});
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
    };
    // The owner joins the columns with "|". A file built without tags and path reads
    // "kick.wav|<null>|": the name, a NULL for _tags, and an empty text after the last bar for
    // _path. The two kinds of nothing must stay distinct when rows are handed over again.
    const std::string statement = "SELECT _filename, _tags, _path FROM _things ORDER BY _id";
    struct step {
        const char *what;
        std::function<void()> change;
        std::string statement;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> four{"drum loop.wav|<null>|", "kick.wav|<null>|", "drums_2.wav|<null>|",
                                        "notes.txt|<null>|"};
    // The steps build on each other, each starting from the index its predecessor left, so their
    // order matters. The first statement returns after another one has run, which shows that rows
    // are matched to their statement as well as to the index.
    const step steps[] = {
        {"first scan", [] {}, statement, four},
        {"unchanged", [] {}, statement, four},
        {"another statement", [] {}, "SELECT _filename FROM _things WHERE _filename LIKE 'dr%' ORDER BY _id",
         {"drum loop.wav", "drums_2.wav"}},
        {"the first statement again", [] {}, statement, four},
        {"a file added", [&] { build({"drum loop.wav", "kick.wav", "drums_2.wav", "notes.txt", "new.wav"}); },
         statement, {"drum loop.wav|<null>|", "kick.wav|<null>|", "drums_2.wav|<null>|", "notes.txt|<null>|",
                     "new.wav|<null>|"}},
        {"a file removed", [&] { build({"kick.wav", "notes.txt"}); }, statement,
         {"kick.wav|<null>|", "notes.txt|<null>|"}},
        {"built again alike", [&] { build({"kick.wav", "notes.txt"}); }, statement,
         {"kick.wav|<null>|", "notes.txt|<null>|"}},
        {"the index taken away", [] { file_index_clear(); }, statement, {}},
        {"built once more", [&] { build({"other.wav"}); }, statement, {"other.wav|<null>|"}},
    };
    // The change comes before the scan, and the call list is emptied each time because it would
    // otherwise grow from step to step and spoil the count below.
    for (const step &s : steps) {
        s.change();
        rec->base_statement = s.statement;
        rec->calls.clear();
        object_method(browsermodel_get(), gensym("basequery"), owner);
        EXPECT_EQ(rec->base_rows, s.rows) << s.what;
        // Every scan is a whole one for the owner.
        ASSERT_GE(rec->calls.size(), 4u) << s.what;
        // Reading front or back of an empty list is undefined, so the size assertion above has to
        // come first and end the test.
        EXPECT_EQ(rec->calls.front(), "finalize 0") << s.what;
        EXPECT_EQ(rec->calls.back(), "finalize 1") << s.what;
        // The 4 stands for the two finalize and two basequery calls. Four files give 8 calls, and
        // the index taken away still gives the 4 of an empty scan.
        EXPECT_EQ(rec->calls.size(), s.rows.size() + 4) << s.what;
    }
}

// An index built again while a base scan reads the one before: the scan
// ends on the rows it began with, and the next one reads the new index.
TEST_F(BrowserModel, AnIndexBuiltDuringABaseScanIsReadByTheNext) {
    categoryowner_table table;
    object *owner = table.find_or_make(command(), gensym("box"));
    auto *rec = browser_owner::of(owner);
    // The hook swaps in an index of one file while the owner is being handed the rows of the
    // four-file one.
    rec->on_base = [] {
        ASSERT_EQ(file_index_build({}, {}, {{{"_name", "other.wav"}, {"_filename", "other.wav"}, {"_kind", "audiofile"}}}),
                  0);
    };
    object_method(browsermodel_get(), gensym("basequery"), owner);
    EXPECT_EQ(rec->base_rows, (std::vector<std::string>{"drum loop.wav", "kick.wav", "drums_2.wav", "notes.txt"}));
    object_method(browsermodel_get(), gensym("basequery"), owner);
    // The hook is still set, but it can only build the same one-file index again, so the expected
    // row holds whichever of the two builds is read.
    EXPECT_EQ(rec->base_rows, (std::vector<std::string>{"other.wav"}));
}

// The same query run again passes every row through the filter again (the
// owner's settings may have changed) and reads the index afresh once it has
// been built again.
TEST_F(BrowserModel, ARepeatedQueryFiltersAgainAndFollowsTheIndex) {
    categoryowner_table table;
    object *owner = table.find_or_make(command(), gensym("box"));
    auto *rec = browser_owner::of(owner);
    struct step {
        const char *what;
        std::function<void()> change;
        std::vector<std::string> rows;
    };
    // The second and third steps change the owner's setting and leave the index alone. Keeping the
    // filtered rows of the last answer would pass the first step and fail these two.
    const step steps[] = {
        {"first", [] {}, {"drum loop.wav", "drums_2.wav"}},
        {"the filter drops one", [&] { rec->skip = "drums_2.wav"; }, {"drum loop.wav"}},
        {"and keeps it again", [&] { rec->skip.clear(); }, {"drum loop.wav", "drums_2.wav"}},
        {"a file added",
         [] {
             std::vector<index_row> rows;
             // "dry.wav" stands between the two old names, so its place in the answer shows that
             // the new index's order is followed and that the row was not just added at the end.
             for (const char *name : {"drum loop.wav", "dry.wav", "drums_2.wav"})
                 rows.push_back({{"_name", name}, {"_filename", name}, {"_kind", "audiofile"}});
             ASSERT_EQ(file_index_build({}, {}, rows), 0);
         },
         {"drum loop.wav", "dry.wav", "drums_2.wav"}},
        {"the index taken away", [] { file_index_clear(); }, {}},
    };
    for (const step &s : steps) {
        s.change();
        EXPECT_EQ(run(owner, "dr").second, s.rows) << s.what;
    }
}

// The rows reach the filter while the statement runs: a statement that
// fails after its first rows shows none, and an index rebuilt from inside a
// row's filter leaves the running statement reading the index it began on.
TEST_F(BrowserModel, RowsFilteredWhileTheStatementRuns) {
    categoryowner_table table;
    object *owner = table.find_or_make(command(), gensym("box"));
    auto *rec = browser_owner::of(owner);
    // Binds the owner for the calls below. The qualified name is needed because a plain "run" in
    // here would mean the lambda being declared.
    const auto run = [owner](const char *text) { return BrowserModel::run(owner, text); };

    // abs() of the smallest integer overflows: the third row fails.
    rec->fixed_statement = "SELECT _filename, _kind FROM _things WHERE abs(-9223372036854775807 - (_id > 2)) > 0 "
                           "ORDER BY _id";
    // For the first two rows (_id > 2) is 0, and abs(-9223372036854775807) is a valid positive
    // number, so they pass. For the third it is 1, the argument becomes -9223372036854775808, and
    // its absolute value does not fit in 64 bits, so SQLite stops with an error.
    const auto failed = run("");
    // A failed statement still answers once, with nothing in it. The two rows that had already
    // gone through the filter are not shown.
    EXPECT_EQ(failed.first, 1);
    EXPECT_TRUE(failed.second.empty());

    // Without a fixed statement the owner goes back to making its own from the query's text.
    rec->fixed_statement.clear();
    rec->on_filter = [] {
        ASSERT_EQ(file_index_build({}, {}, {{{"_name", "other.wav"}, {"_filename", "other.wav"}, {"_kind", "audiofile"}}}),
                  0);
    };
    // The first row's filter has already replaced the index, yet the second row, "drums_2.wav",
    // exists just in the old one and still arrives.
    EXPECT_EQ(run("dr").second, (std::vector<std::string>{"drum loop.wav", "drums_2.wav"}));
    // An empty text matches every name, so the single row shows that the new index is now the one
    // being read.
    EXPECT_EQ(run("").second, (std::vector<std::string>{"other.wav"}));
}

TEST_F(BrowserModel, RowsSuppliedByTheOwnerWithoutStatement) {
    categoryowner_table table;
    object *owner = table.find_or_make(command(), gensym("box"));
    auto *rec = browser_owner::of(owner);
    rec->own_rows = {"one", "two", "three"};
    t_dictionary *query = dictionary_new();
    qor::test::results_catcher catcher;
    object_method(browsermodel_get(), gensym("query"), catcher.get(), owner, query);
    object_free(reinterpret_cast<object *>(query));
    // The index holds four files, so three rows can have come from the owner's own list alone.
    ASSERT_EQ(catcher.rows(), 3);
    EXPECT_EQ(catcher.field(2, "filename"), "three");
}

TEST_F(BrowserModel, AnOwnerLackingAQueryMethodGetsNoQuery) {
    // The incomplete owner answers filter but neither query nor results:
    // nothing is called through a missing method, and no results arrive.
    categoryowner_addcreator(gensym("browser_incomplete"), qor::test::incomplete_owner_new);
    categoryowner_table table;
    object *owner = table.find_or_make(gensym("browser_incomplete"), gensym("box"));
    ASSERT_NE(owner, nullptr);
    t_dictionary *query = dictionary_new();
    qor::test::results_catcher catcher;
    object_method(browsermodel_get(), gensym("query"), catcher.get(), owner, query);
    object_free(reinterpret_cast<object *>(query));
    // No call at all, unlike a failed statement, which answers once with no rows.
    EXPECT_EQ(catcher.calls(), 0);
    // The creator table outlives this test, so the row added above is taken out again.
    categoryowner_removecreator(gensym("browser_incomplete"));
}

// --- Shared functions ---------------------------------------------------------------------------

class SharedFunctions : public qor::test::browser_owner_test {};

TEST_F(SharedFunctions, RecentDragsKeepFifteenPerOwner) {
    char *cmd = const_cast<char *>("browser_test"), *ns = const_cast<char *>("box");
    // Fills the store exactly to its limit, with file0 the oldest and file14 the newest, so the
    // next new key is the first that has to push one out.
    for (int i = 0; i < 15; ++i) {
        const std::string key = "file" + std::to_string(i);
        categoryowner_addrecentdrag(&cmd, &ns, gensym(key.c_str()), gensym(("name" + key).c_str()), nullptr);
    }
    t_dictionary *drags = nullptr;
    // The dictionary handed out stays the store's, which is why it is not freed here. It is
    // fetched again after each change instead of being reused.
    categoryowner_getrecentdrags(&cmd, &ns, &drags);
    ASSERT_NE(drags, nullptr);
    EXPECT_EQ(dictionary_getentrycount(drags), 15);
    // Dragging a result again replaces its value and drops nothing.
    categoryowner_addrecentdrag(&cmd, &ns, gensym("file3"), gensym("again"), nullptr);
    categoryowner_getrecentdrags(&cmd, &ns, &drags);
    EXPECT_EQ(dictionary_getentrycount(drags), 15);
    symbol *value = nullptr;
    dictionary_getsym(drags, gensym("file3"), &value);
    EXPECT_EQ(value, gensym("again"));
    // The sixteenth key drops the oldest.
    categoryowner_addrecentdrag(&cmd, &ns, gensym("file15"), gensym("n15"), nullptr);
    categoryowner_getrecentdrags(&cmd, &ns, &drags);
    const std::vector<std::string> keys = keys_of(drags);
    EXPECT_EQ(keys.size(), 15u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "file0"), 0);
    // New keys go to the end, so the list runs from oldest to newest and dropping the oldest means
    // dropping its front.
    EXPECT_EQ(keys.back(), "file15");
    // The store went back into the preferences under its owner's key.
    object *stored = nullptr;
    ASSERT_EQ(dictionary_getdictionary(simpleprefs_dictionary(), gensym("recentdrags"), &stored), 0);
    EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(stored), gensym("browser_test_box")));
    // Another owner has none.
    char *other = const_cast<char *>("browser_other");
    categoryowner_getrecentdrags(&other, &ns, &drags);
    // The pointer still held the first owner's drags. It must be set to null, or the caller would
    // take those for this owner's.
    EXPECT_EQ(drags, nullptr);
}

TEST_F(SharedFunctions, RecentDragsFromAMalformedPreferencesFile) {
    // What the preferences file holds under "recentdrags" is outside input:
    // a store or an owner's entry of the wrong type is replaced, never read.
    const char *stores[] = {
        R"({ "recentdrags" : 3 })",
        R"({ "recentdrags" : { "browser_test_box" : "text" } })",
        R"({ "recentdrags" : { "browser_test_box" : [ 1, 2, 3 ] } })",
        R"({ "recentdrags" : { "browser_test_box" : { "a" : 1, "b" : { "c" : 2 } } } })",
    };
    char *cmd = const_cast<char *>("browser_test"), *ns = const_cast<char *>("box");
    for (const char *json : stores) {
        t_dictionary *d = nullptr;
        ASSERT_EQ(dictobj_dictionaryfromstring(&d, json, 1, nullptr), 0) << json;
        atom value;
        dictionary_getatom(d, gensym("recentdrags"), &value);
        t_dictionary *copy = dictionary_clone(d);
        atom stored;
        dictionary_getatom(copy, gensym("recentdrags"), &stored);
        // Takes the entry out of the copy without freeing what it holds. Deleting it would destroy
        // the value that "stored" still points to, and freeing the copy with the entry inside
        // would do the same after the preferences had taken it.
        dictionary_chuckentry(copy, gensym("recentdrags"));
        dictionary_appendatom(simpleprefs_dictionary(), gensym("recentdrags"), &stored);
        object_free(reinterpret_cast<object *>(copy));
        object_free(reinterpret_cast<object *>(d));
        // The preferences were changed directly and not through the drag functions, so whatever
        // those remember from the round before has to go first.
        categoryowner_forgetrecentdrags();
        // Twenty different keys exceed the limit of fifteen, so anything a malformed entry held at
        // the start, such as "a" and "b" in the last store, is pushed out by the end and k5 to k19
        // remain.
        for (int i = 0; i < 20; ++i)
            categoryowner_addrecentdrag(&cmd, &ns, gensym(("k" + std::to_string(i)).c_str()), gensym("n"), nullptr);
        t_dictionary *drags = nullptr;
        categoryowner_getrecentdrags(&cmd, &ns, &drags);
        ASSERT_NE(drags, nullptr) << json;
        EXPECT_EQ(dictionary_getentrycount(drags), 15) << json;
        EXPECT_TRUE(dictionary_hasentry(drags, gensym("k19"))) << json;
    }
}

TEST_F(SharedFunctions, DescriptionBetweenMarkers) {
    struct Case {
        const char *text;
        const char *description;  // null: none added
    } cases[] = {
        {"patcher ## A delay with feedback ## more", "A delay with feedback"},
        {"x ##tight##", "tight"},
        {"only one ## marker", nullptr},
        {"no markers", nullptr},
        {"## ##", ""},
    };
    // The text between the first two markers is taken and the spaces around it go. Both markers
    // are needed: one alone adds no entry, while two with just a space between them add an empty
    // one, so null and "" are separate outcomes here.
    for (const Case &c : cases) {
        t_dictionary *d = dictionary_new();
        categoryowner_append_description(c.text, d);
        const char *got = nullptr;
        if (c.description) {
            ASSERT_EQ(dictionary_getstring(d, gensym("description"), &got), 0) << c.text;
            // The text belongs to the dictionary, so it is compared before the dictionary is
            // freed.
            EXPECT_STREQ(got, c.description) << c.text;
        } else {
            EXPECT_FALSE(dictionary_hasentry(d, gensym("description"))) << c.text;
        }
        object_free(reinterpret_cast<object *>(d));
    }
    // At most 510 characters are kept.
    t_dictionary *d = dictionary_new();
    categoryowner_append_description(("##" + std::string(600, 'w') + "##").c_str(), d);
    const char *got = nullptr;
    ASSERT_EQ(dictionary_getstring(d, gensym("description"), &got), 0);
    EXPECT_EQ(std::string(got).size(), 510u);
    object_free(reinterpret_cast<object *>(d));
}

TEST_F(SharedFunctions, ModuleDefinitions) {
    // The vector comes by value so that its data can be passed as the non-const atoms the call
    // expects.
    auto define = [](std::vector<atom> args) { qor_definemodule(nullptr, gensym("definemodule"), args.size(), args.data()); };
    atom a[3];
    atom_setsym(a, gensym("modset148"));
    atom_setsym(a + 1, gensym("xx"));
    define({a[0], a[1]});
    // Both start as a real symbol, so finding null afterwards proves that the lookup wrote to
    // them.
    symbol *prefix = gensym("unset"), *second = gensym("unset");
    ASSERT_EQ(categoryowner_getmoduledefinition(gensym("modset148"), &prefix, &second), 1);
    // A prefix given as "xx" reads back as none, and so does the second name, which was not given.
    EXPECT_EQ(prefix, nullptr);
    EXPECT_EQ(second, nullptr);
    // A later definition takes the place of the first.
    atom_setsym(a + 1, gensym("ms."));
    atom_setsym(a + 2, gensym("extra"));
    define({a[0], a[1], a[2]});
    ASSERT_EQ(categoryowner_getmoduledefinition(gensym("modset148"), &prefix, &second), 1);
    EXPECT_EQ(prefix, gensym("ms."));
    EXPECT_EQ(second, gensym("extra"));
    // One argument, a number or the empty name store nothing.
    atom_setsym(a, gensym("lonely148"));
    define({a[0]});
    atom num[2];
    atom_setlong(num, 3);
    atom_setsym(num + 1, gensym("p"));
    define({num[0], num[1]});
    atom_setsym(a, gensym(""));
    // The second atom still holds "ms." from above, a prefix that was accepted before, so the
    // empty name alone is what keeps this definition out.
    define({a[0], a[1]});
    // Both results may be null when the caller just wants to know whether a definition exists.
    EXPECT_EQ(categoryowner_getmoduledefinition(gensym("lonely148"), nullptr, nullptr), 0);
    EXPECT_EQ(categoryowner_getmoduledefinition(gensym(""), nullptr, nullptr), 0);
}

TEST_F(SharedFunctions, StandardTabsAndTheirLabels) {
    t_dictionary *tabs = nullptr;
    categoryowner_filtertab_list(nullptr, {}, &tabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tab_labels(tabs), (std::vector<std::string>{"All", "Recent", "My Files"}));
    // Starts at -1 so that the 0 read below must have come from the dictionary.
    t_atom_long def = -1;
    EXPECT_EQ(dictionary_getlong(tabs, gensym("defaultvalue"), &def), 0);
    EXPECT_EQ(def, 0);
    object_free(reinterpret_cast<object *>(tabs));
    // The quotes check that a name taken into the tab list comes out as it went in and cannot
    // break the list's structure.
    symbol *names[] = {gensym("Factory"), gensym("with \"quotes\"")};
    categoryowner_filtertab_symbolarray(nullptr, 2, names, &tabs);
    EXPECT_EQ(tab_labels(tabs), (std::vector<std::string>{"All", "Recent", "My Files", "Factory", "with \"quotes\""}));
    object_free(reinterpret_cast<object *>(tabs));

    struct Case {
        const char *json;
        const char *label;  // null: untouched
    } cases[] = {
        {R"({ "label" : 0 })", "All"},      {R"({ "label" : 1 })", "Recent"},
        {R"({ "label" : 2 })", "My Files"}, {R"({ "label" : 7 })", "All"},
        {R"({ "category" : "Drums", "label" : 1 })", "Drums"},
        {R"({ })", nullptr},
    };
    // A category name wins over the label number, a number outside 0 to 2 falls back to "All", and
    // with neither present the caller's symbol is left as it was.
    for (const Case &c : cases) {
        t_dictionary *d = nullptr;
        ASSERT_EQ(dictobj_dictionaryfromstring(&d, c.json, 1, nullptr), 0) << c.json;
        symbol *label = gensym("untouched");
        categoryowner_getouclabel(d, &label);
        EXPECT_STREQ(label->name, c.label ? c.label : "untouched") << c.json;
        object_free(reinterpret_cast<object *>(d));
    }
}

TEST_F(SharedFunctions, DetailsEscapeTheirInputs) {
    EXPECT_STREQ(categoryowner_makedetails("a<b>&c", "two", nullptr), "<b>a&lt;b&gt;&amp;c</b><br/>two<br/>");
    // An empty second part drops the " - " along with it.
    EXPECT_STREQ(categoryowner_makemoduledetails("mod", ""), "<b>mod</b>");
    EXPECT_STREQ(categoryowner_makemoduledetails("mod", "<i>x</i>"), "<b>mod</b> - &lt;i&gt;x&lt;/i&gt;");
    // A long title is kept whole.
    const std::string title(3000, 't');
    // The 17 is the markup around the title: 3 for the opening tag, 4 for the closing one and two
    // line breaks of 5 each. A null second line still gets its break, while a null third adds
    // nothing.
    EXPECT_EQ(std::string(categoryowner_makedetails(title.c_str(), nullptr, nullptr)).size(), 3000u + 17u);
}

TEST_F(SharedFunctions, SizeSliderPlacement) {
    struct Case {
        double width;
        browser_rect slider;
        bool shown;
    } cases[] = {
        {50, {3, 28 + 8, 20, 8}, false},
        {60, {10, 28 + 8, 30, 8}, true},
        {400, {10, 28 + 8, 200, 8}, true},
    };
    for (const Case &c : cases) {
        // At widths 60 and 400 the slider starts at 10 and takes half the width, 30 and 200. At 50
        // it moves to 3, shrinks to 20 and loses its labels.
        const size_slider_place p = categoryowner_size_slider_place({0, 0, c.width, 28});
        EXPECT_EQ(p.slider, c.slider) << c.width;
        EXPECT_EQ(p.labels_shown, c.shown) << c.width;
        if (c.shown) {
            EXPECT_EQ(p.minus, (browser_rect{2, 31, 20, 20}));
            // The plus sign begins where the slider ends: at 40 for width 60 and at 210 for width
            // 400.
            EXPECT_EQ(p.plus, (browser_rect{10 + c.slider.w, 31, 20, 20}));
        } else {
            // Hidden labels keep their size and are parked outside the visible area, so a caller
            // can place them without a special case.
            EXPECT_EQ(p.minus, (browser_rect{-100, -100, 20, 20}));
            EXPECT_EQ(p.plus, (browser_rect{-100, -100, 20, 20}));
        }
        // The band is twice the 28 passed in; the slider, at 36, lies in its lower half.
        EXPECT_EQ(p.band.h, 56);
    }
}

// --- Tree selections and their SQL ------------------------------------------------------------

class TreeConditions : public qor::test::browser_owner_test {};

// Every statement an owner builds from a selection must only read, whatever
// the names hold, and must find exactly the row named.
TEST_F(TreeConditions, SelectionsGiveConditionsThatKeepNamesInsideLiterals) {
    qor::test::tree_standin tree;
    symbol *category = nullptr, *sub = nullptr;
    std::string package, path;

    tree.select("Recent", nullptr, false);
    categoryowner_dtquery_queryconditions_path(nullptr, tree.get(), &category, &sub, package, path);
    // An item without a parent is itself the category, and the subcategory is the empty symbol,
    // not null.
    EXPECT_EQ(category, gensym("Recent"));
    EXPECT_EQ(sub, gensym(""));
    EXPECT_TRUE(package.empty());
    EXPECT_TRUE(path.empty());

    tree.select("pk'g", nullptr, true);
    categoryowner_dtquery_queryconditions_tags(nullptr, tree.get(), &category, &sub, package, path);
    // The quote is doubled inside the SQL literal, while the category symbol checked next keeps
    // the name as it is.
    EXPECT_EQ(package, "AND _package='pk''g'");
    EXPECT_EQ(category, gensym("pk'g"));
    EXPECT_TRUE(path.empty());

    // A nothing selected clears the buffers.
    tree.clear();
    package = path = "stale";
    categoryowner_dtquery_queryconditions_path(nullptr, tree.get(), &category, &sub, package, path);
    EXPECT_TRUE(package.empty());
    EXPECT_TRUE(path.empty());

    // Names with quotes, wildcards and backslashes, each run on the index.
    std::vector<index_row> rows;
    // In a LIKE pattern an unescaped "_" matches any one character, so "a_b" would also find "a%b"
    // and "axb": three rows instead of one. The quote would end the literal early, and the
    // backslash tests a character that escaping itself may use.
    const char *folders[] = {"a_b", "a%b", "o'k", "back\\slash", "axb"};
    for (const char *f : folders)
        rows.push_back({{"_name", f}, {"_filename", std::string(f) + ".wav"}, {"_path", std::string(f) + "/x"},
                        {"_tags", std::string("one,") + f}, {"_kind", "audiofile"}, {"_package", "p'k"}});
    ASSERT_EQ(file_index_build({}, {}, rows), 0);
    // The same names go through both builders. In _path the name comes first, as in "a_b/x"; in
    // _tags it is the second item of a list, as in "one,a_b".
    for (bool tags : {false, true}) {
        for (const char *f : folders) {
            tree.select(f, "p'k", false);
            if (tags)
                categoryowner_dtquery_queryconditions_tags(nullptr, tree.get(), &category, &sub, package, path);
            else
                categoryowner_dtquery_queryconditions_path(nullptr, tree.get(), &category, &sub, package, path);
            EXPECT_EQ(category, gensym("p'k"));
            EXPECT_EQ(sub, gensym(f));
            // Each condition brings its own AND and may be empty, so the bare 1 keeps the
            // statement valid in every combination.
            const std::string sql = "SELECT _filename FROM _things WHERE 1 " + package + " " + path;
            t_db_result *result = nullptr;
            ASSERT_EQ(qordb_query_direct(&result, sql.c_str()), 0) << sql;
            ASSERT_EQ(db_result_numrecords(result), 1) << sql;
            EXPECT_EQ(std::string(db_result_string(result, 0, 0)), std::string(f) + ".wav") << sql;
            db_result_free(result);
        }
    }
    // This fixture does not build the index, so the test that did clears it.
    file_index_clear();
}

// The fuzz corpus: every name stays inside its literals and finds its own row.
TEST(BrowserSqlCorpus, NamesStayLiterals) { qor::test::replay_corpus("browsersql", qor::fuzz::browser_sql_check); }

}  // namespace
