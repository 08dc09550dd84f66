// What an object box answers its completion popup: the token the caret is
// in, the text with a name put in, the attribute insertion rule, the names
// that could complete a text (in a name space of its own and in "box",
// through the object database's least form), and what class information
// tells of arguments and attributes. Typed text is never a pattern: "%" and
// "_" are plain characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/completion_text_checks.h"
#include "patcher/boxes/completion_records.h"
#include "patcher/boxes/completion_text.h"
#include "qor/qor.h"
#include "qor/qor_json.h"
#include "qor/qor_nametab.h"
#include "quiet_core_table.h"

namespace {

using qor::patcher::completion_insertattribute;
using qor::patcher::completion_replacenametext;
using qor::patcher::completion_tokenmode;

// Completion is offered in the editor.
const int kEditorTarget = [] {
    // Runs while statics are initialized, so the variable is set before main starts the tests. The
    // last argument makes it replace a value given from outside.
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// Equal texts give the same symbol pointer, which is why the tests can compare symbols with
// EXPECT_EQ.
symbol *S(const char *s) { return gensym(s); }

// --- The text rules ------------------------------------------------------------------------------

TEST(CompletionText, TokenModeFollowsTheCaretAndTheAtWords) {
    // Mode 0 is the class name, 1 an argument and 2 an attribute. In "print hello" caret 5 still
    // touches the name and 6 is past the space, so the mode goes from 0 to 1. A caret of -4
    // answers as one at the front and 1000 as one at the end. The start is the offset of the first
    // character that is not blank, or the length when all are blank.
    struct row {
        const char *text;
        long caret;
        int mode;
        long start;
    } rows[] = {
        {"pri", 3, 0, 0},
        {"print", 5, 0, 0},              // no space after the first word
        {"print hello", 5, 0, 0},        // the caret before that space
        {"print hello", 6, 1, 0},        // in an argument
        {"print hello", 2, 0, 0},
        {"  print 1", 9, 1, 2},          // the start skips the blanks
        {"print 1 @fo", 11, 2, 0},       // a later word begins with "@"
        {"print @fo 1", 11, 2, 0},
        {"print a@b", 9, 1, 0},          // "@" inside a word does not count
        {"print 1 @fo", 3, 0, 0},        // back in the class name
        {"", 0, 0, 0},
        {"   ", 3, 0, 3},
        {"print 1", -4, 0, 0},
        {"print 1", 1000, 1, 0},
    };
    for (const row &r : rows) {
        // Set to a value no row expects, so a call that leaves the output alone fails.
        long start = -1;
        EXPECT_EQ(completion_tokenmode(r.text, r.caret, &start), r.mode) << r.text << " @" << r.caret;
        EXPECT_EQ(start, r.start) << r.text;
    }
}

TEST(CompletionText, ReplacingTheNameKeepsTheRestAndSelectsAfterTheName) {
    struct row {
        const char *name, *text, *result;
    } rows[] = {
        {"print", "pri", "print"},
        {"print", "pr 1 2", "print 1 2"},
        {"metro", "  me 100", "  metro 100"},
        {"pack", "", "pack"},
        {"ünï", "u x", "ünï x"},
    };
    for (const row &r : rows) {
        long s = -1, e = -1;
        EXPECT_EQ(completion_replacenametext(r.name, r.text, &s, &e), r.result);
        // The offset counts the name's bytes and not the blanks in front of it: 5 for "metro" in "
        // metro 100", and 5 for "ünï", where two of the three letters take two bytes each in
        // UTF-8.
        EXPECT_EQ(s, static_cast<long>(std::string(r.name).size())) << "bytes of the name";
        EXPECT_EQ(e, s);
    }
}

TEST(CompletionText, AnAttributeReplacesTheLastAtWordAndLeavesTheCaretAfterIt) {
    // The caret is the offset just after the inserted word. In "metro @a 1 @in" the last "@" is at
    // 11 and "@interval" has 9 characters, giving 20. In the second row the caret stops at 17,
    // before the " 1" that is kept.
    struct row {
        const char *text, *insert, *result;
        long caret;
    } rows[] = {
        {"metro 100 @act", "@active", "metro 100 @active", 17},
        {"metro 100 @ac 1", "@active", "metro 100 @active 1", 17},
        {"metro @a 1 @in", "@interval", "metro @a 1 @interval", 20},
        {"metro 100", "@active", "metro 100@active", 16},  // no "@": appended, the caret at the end
        {"@", "@x", "@x", 2},
    };
    for (const row &r : rows) {
        long caret = -1;
        EXPECT_EQ(completion_insertattribute(r.text, r.insert, &caret), r.result) << r.text;
        EXPECT_EQ(caret, r.caret) << r.text;
    }
}

TEST(CompletionText, TheFuzzCorpusHolds) {
    // Puts the stored inputs through the check from the fuzz header, so that they are covered by
    // an ordinary test run as well.
    qor::test::replay_corpus("completiontext", qor::fuzz::completion_text_check);
}

// --- The box's answers -----------------------------------------------------------------------------

struct query_result {
    // The two lists run in parallel: kinds[i] belongs to names[i]. Of the history table just its
    // presence is kept, since query frees the table before returning.
    std::vector<std::string> names, kinds;
    bool history = false;
    long rank = 0;
};

// Asks the box by message, copies the answer into strings and frees what the box handed over. The
// number type travels as a pointer because the message takes its arguments that way.
query_result query(t_jbox *b, const char *text, long type) {
    // If the box leaves the count alone, -1 makes the copying loop run zero times, and the null
    // arrays are not read.
    long count = -1, rank = 0;
    symbol **names = nullptr, **kinds = nullptr;
    t_hashtab *history = nullptr;
    object_method(&b->b_ob, S("autocompletion_query"), const_cast<char *>(text), reinterpret_cast<void *>(type),
                  &count, &names, &kinds, &history, &rank);
    query_result r;
    r.rank = rank;
    for (long i = 0; i < count; ++i) {
        r.names.emplace_back(names[i]->name);
        r.kinds.emplace_back(kinds[i]->name);
    }
    // The arrays and the table belong to the caller, the symbols in the arrays do not. Each
    // pointer is tested because an answer may come without it, as with a text that has no history.
    if (names) sysmem_freeptr(names);
    if (kinds) sysmem_freeptr(kinds);
    r.history = history != nullptr;
    if (history) object_free(history);
    return r;
}

// Constructor for the classes registered here. They exist to be listed and looked up by name, so
// it makes no object.
void *dummy_new(symbol *, long, atom *) { return nullptr; }

// Registers a class of the name in the name space (once).
void register_class(const char *space, const char *name) {
    // Nothing here unregisters a class, so a name stays listed for the tests that follow. Tests
    // therefore use prefixes of their own, such as "cqrow" or "cqlen", and a new test should do
    // the same.
    if (class_getifloaded(S(space), S(name), nullptr)) return;
    qorclass *c = class_new(name, reinterpret_cast<method>(dummy_new), nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
    class_register(S(space), c);
}

// Each test gets a new patcher holding one empty object box, to which the queries are sent. The
// box belongs to the patcher and goes with it in TearDown, so it is not freed separately.
class CompletionAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_TRUE(patcher_);
        box_ = reinterpret_cast<t_jbox *>(newobject_sprintf(patcher_, "@qorclass newobj @text \"\" @patching_rect 10 10 80 22"));
        ASSERT_TRUE(box_);
    }
    void TearDown() override { object_free(patcher_); }
    object *patcher_ = nullptr;
    t_jbox *box_ = nullptr;
};

TEST_F(CompletionAnswers, TheBoxIsItsOwnProviderAndAsksTheCallerToRank) {
    EXPECT_EQ(jbox_get_autocompletion(box_), &box_->b_ob);
    EXPECT_EQ(query(box_, "pri", 0).rank, 1);
    // The caret 10 is the end of "print 1 @x", inside the attribute word, hence mode 2. The null
    // shows that a caller may leave out the start offset.
    EXPECT_EQ(reinterpret_cast<long>(object_method(&box_->b_ob, S("tokenmode"), const_cast<char *>("print 1 @x"),
                                                   reinterpret_cast<void *>(10), nullptr)),
              2);
    char *made = nullptr;
    long s = 0, e = 0;
    object_method(&box_->b_ob, S("replacenametext"), const_cast<char *>("print"), const_cast<char *>("pr 1"),
                  reinterpret_cast<void *>(2), &made, &s, &e);
    // The new text is handed over to the caller, who frees it with sysmem_freeptr.
    ASSERT_TRUE(made);
    EXPECT_STREQ(made, "print 1");
    EXPECT_EQ(s, 5);
    sysmem_freeptr(made);
}

TEST_F(CompletionAnswers, AnOwnNameSpaceListsSameCasePrefixesFirstAndOnlyForTypeZero) {
    // For "ab" and type 0, "abd" and "abe" match in the typed case and come first. "Abc" matches
    // once case is ignored and follows, although it would sort ahead of them. "xabz" merely
    // contains the text and is left to type 1.
    for (const char *n : {"Abc", "abd", "abe", "xabz", "other"}) register_class("cq.space", n);
    object_attr_setsym(patcher_, S("classnamespace"), S("cq.space"));
    query_result r = query(box_, "ab", 0);
    EXPECT_EQ(r.names, (std::vector<std::string>{"abd", "abe", "Abc"}));
    EXPECT_EQ(r.kinds, (std::vector<std::string>{"object", "object", "object"}));
    EXPECT_FALSE(r.history) << "no history outside the box name space";
    // Types 1 to 3 never list a name beginning with the text.
    r = query(box_, "ab", 1);
    EXPECT_EQ(r.names, (std::vector<std::string>{"xabz"}));
    // A search backwards from position 0 can match at the very beginning alone, so a result other
    // than 0 means the name does not begin with "ab".
    for (long type : {2, 3})
        for (const std::string &n : query(box_, "ab", type).names) EXPECT_NE(n.rfind("ab", 0), 0u) << n;
    // A one-character text matches nothing but prefixes.
    EXPECT_TRUE(query(box_, "b", 1).names.empty());
}

TEST_F(CompletionAnswers, AnOwnNameSpaceListsAtMost1024Names) {
    char name[32];
    // 1100 names exceed the limit of 1024 by 76. Four padded digits make the order of the texts
    // that of the numbers, so the last name kept is number 1023.
    for (int i = 0; i < 1100; ++i) {
        std::snprintf(name, sizeof name, "zz%04d", i);
        register_class("cq.big", name);
    }
    // A name space of its own keeps the exact count free of names registered by other tests.
    object_attr_setsym(patcher_, S("classnamespace"), S("cq.big"));
    const query_result r = query(box_, "zz", 0);
    ASSERT_EQ(r.names.size(), 1024u);
    EXPECT_EQ(r.names.front(), "zz0000");
    EXPECT_EQ(r.names.back(), "zz1023");
}

TEST_F(CompletionAnswers, TheBoxNameSpaceListsDatabasePrefixesThenNameTableMatches) {
    // "cqprint" is put in both the class database and the name table, to show that the two sources
    // are merged without repeating it. "cqprintlater" is in the name table alone.
    register_class("box", "cqprint");
    register_class("box", "cqprintx");
    nametab_add(S("cqprintlater"), S("cqfile"), S("cqprintlater"), S(""));
    nametab_add(S("cqprint"), S("cqfile"), S("cqprint"), S(""));
    const query_result r = query(box_, "cqpri", 0);
    // Three names are certain: the two classes and the one from the name table. The check is fatal
    // because the lines below index into the list.
    ASSERT_GE(r.names.size(), 3u);
    EXPECT_EQ(r.names[0], "cqprint");
    EXPECT_EQ(r.names[1], "cqprintx");
    EXPECT_EQ(std::count(r.names.begin(), r.names.end(), "cqprint"), 1) << "listed once";
    EXPECT_NE(std::find(r.names.begin(), r.names.end(), "cqprintlater"), r.names.end());
    // A position above 1 puts it behind both classes. In one sorted list it would have come before
    // "cqprintx".
    EXPECT_GT(std::find(r.names.begin(), r.names.end(), "cqprintlater") - r.names.begin(), 1);
    // Types 1 to 3 never list what type 0 shows.
    register_class("box", "zq.cqpri");
    for (long type : {1, 2, 3}) {
        const query_result other = query(box_, "cqpri", type);
        for (const std::string &n : other.names) EXPECT_NE(n.rfind("cqpri", 0), 0u) << type << " " << n;
        if (type != 3) {
            EXPECT_NE(std::find(other.names.begin(), other.names.end(), "zq.cqpri"), other.names.end()) << type;
        }
    }
}

// "p" and "patcher" name no class (the box makes the subpatcher itself), yet
// they are names a user types: listed first for their own text, so that
// typing "p" and a space keeps "p" instead of filling in another name.
TEST_F(CompletionAnswers, TheSubpatcherNamesAreListedThoughNoClassCarriesThem) {
    // Both classes begin with "p" and so compete with the two words that have no class behind
    // them.
    register_class("box", "print");
    register_class("box", "pack");
    for (const char *word : {"p", "patcher"}) {
        SCOPED_TRACE(word);
        const query_result r = query(box_, word, 0);
        ASSERT_FALSE(r.names.empty());
        EXPECT_EQ(std::count(r.names.begin(), r.names.end(), word), 1);
        EXPECT_EQ(r.kinds[static_cast<size_t>(std::find(r.names.begin(), r.names.end(), word) - r.names.begin())],
                  "object");
    }
    // "patcher" completes "pa", but "p" is shorter than the typed text and so cannot.
    const query_result pa = query(box_, "pa", 0);
    EXPECT_NE(std::find(pa.names.begin(), pa.names.end(), "patcher"), pa.names.end());
    EXPECT_EQ(std::find(pa.names.begin(), pa.names.end(), "p"), pa.names.end());
}

TEST_F(CompletionAnswers, TypedPercentAndUnderscoreArePlainCharacters) {
    // Were "_" a wildcard, "cq_a_" would also match "cq_axb", with the "x" in its place. "cq_a" is
    // a class too, but too short to begin with the text.
    register_class("box", "cq_a_b");
    register_class("box", "cq_axb");
    register_class("box", "cq_a");
    query_result r = query(box_, "cq_a_", 0);
    EXPECT_NE(std::find(r.names.begin(), r.names.end(), "cq_a_b"), r.names.end());
    EXPECT_EQ(std::find(r.names.begin(), r.names.end(), "cq_axb"), r.names.end()) << "\"_\" is no wildcard";
    EXPECT_TRUE(query(box_, "cq%", 0).names.empty()) << "\"%\" is no wildcard";
    // A quote in the typed text is matched like every other character, and no registered name
    // contains it.
    EXPECT_TRUE(query(box_, "cq'; --", 0).names.empty());
    // The database takes criteria whose values are the texts.
    t_dictionary *criteria = dictionary_new();
    t_dictionary *name = dictionary_new();
    dictionary_appendstring(name, S("begins"), "cq_a_");
    // The inner dictionary belongs to the criteria from here on and is freed along with them, as
    // d2 is with desc further down.
    dictionary_appenddictionary(criteria, S("_name"), reinterpret_cast<object *>(name));
    dictionary_appendstring(criteria, S("_kind"), "object");
    t_dictionary *result = dictionary_new();
    // The search fills the dictionary it is given and returns that same pointer.
    ASSERT_EQ(interface_qordb_search(criteria, result), result);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(result, S("results"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    symbol *found = nullptr;
    dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av)), S("_name"), &found);
    EXPECT_EQ(found, S("cq_a_b"));
    // Descriptions and tags are not known.
    t_dictionary *desc = dictionary_new(), *d2 = dictionary_new();
    dictionary_appendstring(d2, S("contains"), "cq");
    dictionary_appenddictionary(desc, S("_desc"), reinterpret_cast<object *>(d2));
    // The same result dictionary is used again. The new rows replace the old ones, so the count
    // and the atoms have to be fetched afresh and the count drops from 1 to 0.
    ASSERT_EQ(interface_qordb_search(desc, result), result);
    ASSERT_EQ(dictionary_getatoms(result, S("results"), &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    object_free(desc);
    object_free(criteria);
    object_free(result);
}

// Declared early because search_both_ways needs it before its definition.
t_dictionary *json(const char *text);

// The rows a search finds, as the dictionary rows give them and as the two
// arrays of symbols asked for with "@rows" give them.
struct found_rows {
    // Each row is written as name/kind, for example "cqrowc/object", so both forms can be compared
    // with one expected list.
    std::vector<std::string> dictionaries, symbols;
};

// Runs one search twice, first for rows as dictionaries and then as symbols. The criteria are
// parsed anew each time, since the second round adds "@rows" to them.
found_rows search_both_ways(const char *criteria_json) {
    found_rows out;
    for (bool as_symbols : {false, true}) {
        t_dictionary *criteria = json(criteria_json);
        if (!criteria) {
            ADD_FAILURE() << criteria_json;
            return out;
        }
        if (as_symbols) dictionary_appendsym(criteria, S("@rows"), S("symbols"));
        t_dictionary *result = dictionary_new();
        EXPECT_EQ(interface_qordb_search(criteria, result), result);
        long ac = 0, kc = 0;
        atom *av = nullptr, *kv = nullptr;
        if (as_symbols) {
            EXPECT_FALSE(dictionary_hasentry(result, S("results")));
            EXPECT_EQ(dictionary_getatoms(result, S("_name"), &ac, &av), 0);
            EXPECT_EQ(dictionary_getatoms(result, S("_kind"), &kc, &kv), 0);
            // Name and kind are matched by position, so the arrays must be equally long. The loop
            // stops at the shorter one, so a mismatch is reported without reading past an end.
            EXPECT_EQ(ac, kc);
            for (long i = 0; i < ac && i < kc; ++i)
                out.symbols.push_back(std::string(atom_getsym(av + i)->name) + "/" + atom_getsym(kv + i)->name);
        } else {
            EXPECT_EQ(dictionary_getatoms(result, S("results"), &ac, &av), 0);
            for (long i = 0; i < ac; ++i) {
                auto *row = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
                symbol *name = nullptr, *kind = nullptr;
                dictionary_getsym(row, S("_name"), &name);
                dictionary_getsym(row, S("_kind"), &kind);
                // A row without a name or kind shows as "?" and fails the comparison instead of
                // reading through null.
                out.dictionaries.push_back(std::string(name ? name->name : "?") + "/" + (kind ? kind->name : "?"));
            }
        }
        object_free(result);
        object_free(criteria);
    }
    return out;
}

TEST_F(CompletionAnswers, TheDatabaseGivesTheSameRowsAsDictionariesOrAsSymbols) {
    // "cqrow.b" is registered before "cqrow.a" on purpose, as the expected lists are in order of
    // name and not of registration.
    for (const char *n : {"cqrow.b", "cqrow.a", "cqrowc", "xcqrow.d"}) register_class("box", n);
    // Criteria side by side must all hold, while "or" joins the rows of its parts and gives
    // "cqrowc" once although it is asked for twice. A plain string means the whole name. In the
    // third case "begins" leaves three names, the "." drops "cqrowc" and the "b" leaves "cqrow.b".
    // An empty name criterion, or none, finds nothing.
    const struct {
        const char *criteria;
        std::vector<std::string> rows;
    } cases[] = {
        {R"({"_name": {"begins": "cqrow"}, "_kind": "object", "_status": ""})",
         {"cqrow.a/object", "cqrow.b/object", "cqrowc/object"}},
        {R"({"_name": {"contains": "cqrow."}})", {"cqrow.a/object", "cqrow.b/object", "xcqrow.d/object"}},
        {R"({"_name": {"begins": "cqrow", "contains": ".", "alsocontains": "b"}})", {"cqrow.b/object"}},
        {R"({"_name": "cqrowc"})", {"cqrowc/object"}},
        {R"({"or": [{"_name": "cqrowc"}, {"_name": {"begins": "xcq"}}, {"_name": "cqrowc"}]})",
         {"cqrowc/object", "xcqrow.d/object"}},
        // Rows are objects with an empty status, and nothing else is known.
        {R"({"_name": {"begins": "cqrow"}, "_kind": "patcher"})", {}},
        {R"({"_name": {"begins": "cqrow"}, "_status": "hidden"})", {}},
        {R"({"_name": {"begins": "cqrow"}, "_status": {"contains": "x"}})", {}},
        {R"({"_name": {"begins": "cqrow"}, "_tags": {"contains": "x"}})", {}},
        // A criterion saying nothing of the beginning looks through every name.
        {R"({"or": [{"_name": {"begins": "xcq"}}, {"_name": {"contains": "row.b"}}]})",
         {"cqrow.b/object", "xcqrow.d/object"}},
        {R"({"_name": {"begins": "cqrow.c"}})", {}},
        {R"({"_name": {}})", {}},
        {R"({"@distinct": 1})", {}},
    };
    for (const auto &c : cases) {
        const found_rows r = search_both_ways(c.criteria);
        EXPECT_EQ(r.dictionaries, c.rows) << c.criteria;
        EXPECT_EQ(r.symbols, c.rows) << c.criteria;
    }
}

// Names differing only in case are listed once, however many the database gives.
TEST_F(CompletionAnswers, ThousandsOfNamesAreEachListedOnceWhateverTheirCase) {
    char name[32];
    for (int i = 0; i < 300; ++i) {
        // 300 numbers in two spellings make 600 classes, of which 300 names should be listed.
        std::snprintf(name, sizeof name, "cqMany%03d", i);
        register_class("box", name);
        std::snprintf(name, sizeof name, "cqmany%03d", i);
        register_class("box", name);
    }
    const query_result r = query(box_, "cq", 0);
    std::vector<std::string> folded;
    for (std::string n : r.names) {
        // Other tests register names with "cq" too, so what is not from this test is skipped.
        if (n.rfind("cqmany", 0) != 0 && n.rfind("cqMany", 0) != 0) continue;
        // The character is taken as unsigned because tolower is undefined for negative values
        // other than EOF.
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        folded.push_back(n);
    }
    ASSERT_EQ(folded.size(), 300u);
    std::sort(folded.begin(), folded.end());
    // adjacent_find sees repeats just among neighbours, hence the sort. With the size of 300
    // checked above, no repeats means that each number is there exactly once.
    EXPECT_EQ(std::adjacent_find(folded.begin(), folded.end()), folded.end());
    // The database's first, "cqMany000" (upper case sorts first), is the one kept.
    EXPECT_NE(std::find(r.names.begin(), r.names.end(), "cqMany000"), r.names.end());
    EXPECT_EQ(std::find(r.names.begin(), r.names.end(), "cqmany000"), r.names.end());
}

// Names of every length up to a few words, the same but for the case of a
// letter anywhere in them (the last one included), are listed once; names
// differing in their last letter only are both listed; a second query lists
// as the first did.
TEST_F(CompletionAnswers, NamesOfAnyLengthFoldOnlyWithTheirOwnCases) {
    // "kept" and "dropped" differ in the case of one letter, and "other" differs from "dropped" in
    // what the names end with. The lengths are 5, 8, 9, 16, 17 and 9 bytes, on and around
    // multiples of eight, where a comparison in eight-byte steps would first miss a last letter.
    const struct {
        const char *kept, *dropped, *other;
    } cases[] = {
        {"cqlEn", "cqlen", "cqlem"},
        {"cqlEn.ab", "cqlen.ab", "cqlen.ac"},                   // eight bytes
        {"cqlen.abC", "cqlen.abc", "cqlen.abd"},                // eight and one
        {"cqlen.abcdefghiJ", "cqlen.abcdefghij", "cqlen.abcdefghik"},  // sixteen
        {"cqlen.abcdefghijK", "cqlen.abcdefghijk", "cqlen.abcdefghijl"},
        // The bytes beside the capitals are not letters: "@[" is not "`{".
        {"cqlen.Q@[", "cqlen.q@[", "cqlen.q`{"},
    };
    for (const auto &c : cases)
        for (const char *n : {c.kept, c.dropped, c.other}) register_class("box", n);
    for (int pass = 0; pass < 2; ++pass) {
        const query_result r = query(box_, "cql", 0);
        auto listed = [&r](const char *n) { return std::count(r.names.begin(), r.names.end(), n); };
        for (const auto &c : cases) {
            EXPECT_EQ(listed(c.kept), 1) << c.kept << ", pass " << pass;
            EXPECT_EQ(listed(c.dropped), 0) << c.dropped << ", pass " << pass;
            // In the last row "@" and "`", like "[" and "{", are 32 apart just as a capital and
            // its small letter are. Folding that shifts every byte by 32 would lose this name.
            EXPECT_EQ(listed(c.other), 1) << c.other << ", pass " << pass;
        }
    }
}

TEST_F(CompletionAnswers, TheHistoryHoldsRecentlyTypedNamesBeginningWithTheText) {
    // The entry holds the whole typed text, "cqhist 1", and is found by its beginning. A text that
    // begins no entry gives no table at all.
    userhistory_add(S("newobj"), S("cqhist 1"), S("object"), S(""));
    EXPECT_TRUE(query(box_, "cqhist", 0).history);
    EXPECT_FALSE(query(box_, "cqnothingtyped", 0).history);
}

// Each caller frees the table it is given, however many ask with the same
// text, and a table given after the history changed holds the change.
TEST_F(CompletionAnswers, EachHistoryTableIsTheCallersAndFollowsTheHistory) {
    // Unlike query, this hands the history table on to the test, which must free it. The names and
    // kinds are freed here because nothing looks at them.
    auto table = [&](const char *text, long type) {
        long count = 0, rank = 0;
        symbol **names = nullptr, **kinds = nullptr;
        t_hashtab *history = nullptr;
        object_method(&box_->b_ob, S("autocompletion_query"), const_cast<char *>(text), reinterpret_cast<void *>(type),
                      &count, &names, &kinds, &history, &rank);
        if (names) sysmem_freeptr(names);
        if (kinds) sysmem_freeptr(kinds);
        return history;
    };
    auto holds = [](t_hashtab *h, const char *text) {
        // The table maps the typed text to a number that must not be 0. A null table counts as not
        // holding the text, which the last check of this test depends on.
        t_atom_long date = 0;
        return h && hashtab_lookuplong(h, S(text), &date) == 0 && date != 0;
    };
    userhistory_add(S("newobj"), S("cqkept 1"), S("object"), S(""));
    t_hashtab *first = table("cqkept", 0);
    t_hashtab *second = table("cqkept", 2);
    ASSERT_TRUE(first && second);
    // Both tables were asked for with the same text. If they shared storage, freeing the first
    // would spoil the second, which is read next.
    object_free(first);
    EXPECT_TRUE(holds(second, "cqkept 1"));
    object_free(second);
    t_hashtab *third = table("cqkept", 0);
    EXPECT_TRUE(holds(third, "cqkept 1"));
    EXPECT_FALSE(holds(third, "cqkept 2"));
    // The third table was made before this entry and the fourth after it, so only the fourth is
    // expected to hold "cqkept 2".
    userhistory_add(S("newobj"), S("cqkept 2"), S("object"), S(""));
    t_hashtab *fourth = table("cqkept", 0);
    EXPECT_TRUE(holds(fourth, "cqkept 1"));
    EXPECT_TRUE(holds(fourth, "cqkept 2"));
    object_free(fourth);
    EXPECT_TRUE(holds(third, "cqkept 1")) << "a table given earlier stays its holder's";
    object_free(third);
    EXPECT_FALSE(holds(table("cqkeptnothing", 0), "cqkept 1"));
}

// Class information the test fills.
class info_table : public qor::test::quiet_qorcore_interface {
public:
    // Keyed by symbol pointer. The table does not own the dictionaries; the test that fills it
    // frees them.
    std::map<symbol *, t_dictionary *> table;
    // Answers this one lookup from the table. Null for a name not in it stands for a class without
    // information.
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *name) override {
        auto it = table.find(name);
        return it == table.end() ? nullptr : it->second;
    }
};

// Returns null when there is no reader, the text does not parse or its outermost value is not an
// object. The reader is freed in either case, while the dictionary passes to the caller or to the
// dictionary it is appended to.
t_dictionary *json(const char *text) {
    t_jsonreader *r = jsonreader_new();
    atom a{};
    t_dictionary *d = nullptr;
    if (r && jsonreader_parse(r, text, &a) == 0 && atom_gettype(&a) == ATOM_OBJ)
        d = reinterpret_cast<t_dictionary *>(atom_getobj(&a));
    if (r) object_free(r);
    return d;
}

TEST_F(CompletionAnswers, ClassInformationGivesArgumentsAttributesAndDescriptions) {
    info_table info;
    // The entries cover the separate cases: an argument with all details and one that is a bare 5,
    // and attributes whose "set" is absent, 0 and 1.
    t_dictionary *metro = json(R"({"digest": "Beat", "description": "plain", "description_xml": "<p>x</p>",
        "objargs": {"interval": {"type": "float", "optional": 1, "digest": "How often"}, "quantum": 5},
        "attributes": {"active": {"type": "int", "size": 1, "default_value": 1},
                       "hidden": {"type": "int", "set": 0},
                       "Interval": {"type": "float", "size": 2, "digest": "TEXT_HERE", "set": 1}}})");
    // This class has an argument in its information, so getting none back is due to its interface
    // flag and not to missing data.
    t_dictionary *ui = json(R"({"objargs": {"a": {"type": "int"}}})");
    ASSERT_TRUE(metro && ui);
    info.table[S("metro")] = metro;
    info.table[S("cq.ui")] = ui;
    qorclass *c = class_new("cq.ui", reinterpret_cast<method>(dummy_new), nullptr, sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_UIOBJECT;
    class_register(S("box"), c);
    {
        // The box's lookups go to info while this block lasts. It has to end before metro and ui
        // are freed, as info still points to them.
        qor::test::core_table_scope scope(&info);
        long n = -1;
        t_completion_argument *args = nullptr;
        object_method(&box_->b_ob, S("getargumentinfo"), S("metro"), &n, &args);
        ASSERT_EQ(n, 2);
        // The order of the arguments is not part of the check, so the entry is found by name and
        // the other one is at 1 - iv. The attributes below are handled the same way.
        const int iv = args[0].name == S("interval") ? 0 : 1;
        EXPECT_EQ(args[iv].name, S("interval"));
        EXPECT_STREQ(args[iv].type, "float");
        EXPECT_STREQ(args[iv].digest, "How often");
        EXPECT_EQ(args[iv].optional, 1);
        EXPECT_EQ(args[1 - iv].name, S("quantum"));
        EXPECT_EQ(args[1 - iv].optional, 1) << "an entry that is no dictionary is optional";
        sysmem_freeptr(args);
        // args still holds the address of the array just freed, so finding null afterwards shows
        // that the box cleared it.
        object_method(&box_->b_ob, S("getargumentinfo"), S("cq.ui"), &n, &args);
        EXPECT_EQ(n, 0) << "interface classes give none";
        EXPECT_EQ(args, nullptr);
        object_method(&box_->b_ob, S("getargumentinfo"), S("cq.unknown"), &n, &args);
        EXPECT_EQ(n, 0);

        t_completion_attribute *attrs = nullptr;
        object_method(&box_->b_ob, S("getattributeinfo"), S("metro"), &n, &attrs);
        // Of three attributes "hidden" is dropped. "active" says nothing about "set" and stays,
        // just as "Interval" does with 1.
        ASSERT_EQ(n, 2) << "\"set\" 0 is left out";
        const int ac = attrs[0].name == S("active") ? 0 : 1;
        EXPECT_EQ(attrs[ac].name, S("active"));
        // The default is the number 1 in the class information and is handed over as text.
        EXPECT_STREQ(attrs[ac].default_value, "1");
        EXPECT_EQ(attrs[1 - ac].name, S("Interval"));
        EXPECT_EQ(attrs[1 - ac].size, 2);
        sysmem_freeptr(attrs);

        const char *text = nullptr;
        object_method(&box_->b_ob, S("getdescription"), S("metro"), S("object"), &text);
        // The class has a plain description too; the XML one is preferred.
        EXPECT_STREQ(text, "<p>x</p>");
        object_method(&box_->b_ob, S("getdescription"), S("cq.unknown"), S("object"), &text);
        EXPECT_EQ(text, nullptr);
        void *icon = nullptr;
        object_method(&box_->b_ob, S("getnametextandicon"), S("metro"), S("object"), &text, &icon);
        EXPECT_STREQ(text, "Beat");
        // The icon of the kind, a surface of the caller's own, comes with or without a digest.
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(jgraphics_image_surface_get_width(static_cast<t_jsurface *>(icon)), 16);
        // Every icon of a kind has the same pixels, and each is its holder's.
        void *again = nullptr;
        object_method(&box_->b_ob, S("getnametextandicon"), S("cq.unknown"), S("object"), &text, &again);
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, icon);
        // The first count must end at 0 for equal pictures. The second must exceed 50 of the 256
        // pixels, so that two empty pictures cannot pass as equal.
        int differing = 0, inked = 0;
        for (long y = 0; y < 16; ++y)
            for (long x = 0; x < 16; ++x) {
                t_jrgba a{}, b{};
                jgraphics_image_surface_get_pixel(static_cast<t_jsurface *>(icon), x, y, &a);
                jgraphics_image_surface_get_pixel(static_cast<t_jsurface *>(again), x, y, &b);
                differing += a.red != b.red || a.green != b.green || a.blue != b.blue || a.alpha != b.alpha;
                inked += a.alpha > 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 50);
        jgraphics_surface_destroy(static_cast<t_jsurface *>(again));
        jgraphics_surface_destroy(static_cast<t_jsurface *>(icon));
        // Cleared because the surface it pointed to is gone; otherwise the check for a new icon
        // could pass on the old address.
        icon = nullptr;
        object_method(&box_->b_ob, S("getnametextandicon"), S("cq.unknown"), S("patcher"), &text, &icon);
        EXPECT_EQ(text, nullptr);
        ASSERT_NE(icon, nullptr);
        jgraphics_surface_destroy(static_cast<t_jsurface *>(icon));
    }
    object_free(metro);
    object_free(ui);
}

}  // namespace
// The database compares names as its LIKE does, ignoring the case of ASCII
// letters: a name typed in other cases than the class's is still found.
TEST_F(CompletionAnswers, TheBoxNameSpaceFindsNamesWhateverTheCaseTyped) {
    register_class("box", "cqUpperCase");
    register_class("box", "cqz.MixedPart");
    // Type 0 is tried with the beginning of a name. Types 1 and 2 are tried with text from further
    // in: "mixed" starts the part after the dot, "edpart" begins inside a word, and "UPPERCASE"
    // follows the "cq".
    const struct {
        const char *text;
        long type;
        const char *name;
    } cases[] = {
        {"cqUpper", 0, "cqUpperCase"}, {"cqupper", 0, "cqUpperCase"}, {"CQUPPERCASE", 0, "cqUpperCase"},
        {"mixed", 1, "cqz.MixedPart"}, {"MIXEDP", 2, "cqz.MixedPart"}, {"edpart", 2, "cqz.MixedPart"},
        {"UPPERCASE", 2, "cqUpperCase"},
    };
    for (const auto &c : cases) {
        const query_result r = query(box_, c.text, c.type);
        EXPECT_EQ(std::count(r.names.begin(), r.names.end(), c.name), 1) << c.text << " " << c.type;
    }
    // Letters beyond ASCII keep their case, as the database's do.
    register_class("box", "cq\xc3\x84rger");
    // The class name holds the UTF-8 bytes of "Ä" and the query those of "ä". The empty list shows
    // that the two are not folded together.
    EXPECT_EQ(query(box_, "cq\xc3\xa4", 0).names, std::vector<std::string>{});
}
