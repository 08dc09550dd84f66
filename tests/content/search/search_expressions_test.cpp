// Search expressions: reading a text into terms and groups, the normalised
// text and element lists, the text helpers, and the compiled conditions.
#include <gtest/gtest.h>

#include "content/database/file_index.h"
#include "content/search/search_compiler.h"
#include "content/search/search_entry.h"
#include "content/search/search_tokens.h"
#include "qor/qor.h"
#include "search_standins.h"
#include "corpus_replay.h"
#include "fuzz/search_text_checks.h"

using namespace qor::content;

namespace {

// Flags are compared as whole values, so one mark at most is shown, and a token with none of these
// three values gets no mark. An AND that is followed by NOT shows as "!" alone: "a AND NOT b"
// dumps as "a !b".
std::string marks(const searchterm_token &t) {
    return t.flags == SEARCHTERM_NOT ? "!" : t.flags == SEARCHTERM_AND ? "&" : t.flags == SEARCHTERM_OR ? "|" : "";
}

// Declared ahead because the two overloads call each other: a group token dumps its child list,
// and a list dumps its tokens.
std::string dump(const token_list &list);

// Type 0 is a group, written as its children in parentheses; other types are written as their
// text. The mark comes before the field name, so a negated "kind:audio" would read "!kind:audio".
std::string dump(const searchterm_token &t) {
    std::string out = marks(t) + (t.prefix.empty() ? "" : t.prefix + ":");
    return t.type == 0 ? out + "(" + dump(t.children) + ")" : out + t.text;
}

std::string dump(const token_list &list) {
    std::string out;
    for (const auto &t : list) out += (out.empty() ? "" : " ") + dump(*t);
    return out;
}

// Every token's parent is the group that holds it.
void expect_parents(const token_list &list, const searchterm_token *parent) {
    for (const auto &t : list) {
        EXPECT_EQ(t->parent, parent);
        // The held pointer's address is compared, not its content, so a token moved to another
        // group without its parent being updated fails here.
        expect_parents(t->children, t.get());
    }
}

// Checks the parent links before dumping, so each text in a table of trees also tests the links,
// which the dump itself can't show.
std::string tree(const char *text) {
    token_list list = unibrowser_search_searchstring_to_tokenlist(text);
    expect_parents(list, nullptr);
    return dump(list);
}

// The condition (after the statement head) of a text, normalised first as
// the file search does; "-1" when no condition was made.
struct compiled {
    std::string where, query;
    long limit = 0;
    std::string orderby;
};

// The list has to outlive the parse because the query info only points at it; the results are then
// copied out. Normalising changes the list in place, which is why its returned text is dropped
// here and why the step has to come before the parse.
compiled compile(const char *text) {
    token_list list = unibrowser_search_searchstring_to_tokenlist(text);
    search_normalised(list, nullptr);
    t_unibrowser_queryinfo q;
    q.tokens = &list;
    compiled out;
    // On failure only the condition is set; the query and order stay empty and the limit stays 0.
    if (unibrowser_search_parse(q, std::string()) != 0) {
        out.where = "-1";
        return out;
    }
    out.where = q.where;
    out.query = q.querystring();
    out.limit = q.limit;
    out.orderby = q.orderby;
    return out;
}

}  // namespace

TEST(SearchTokens, TextsReadIntoTermsAndGroups) {
    // A group of one term collapses into that term, so "NOT(x)" gives "!x", while an empty group
    // is kept. The mark or field of a group also lands on its first child but not on later ones:
    // "kind:(video OR audio)" gives "kind:(kind:video |audio)". Operators count only as whole
    // upper-case words, a stray closing parenthesis is dropped, and an open group or quote runs to
    // the end of the text.
    const struct {
        const char *text, *tree;
    } cases[] = {
        {"kind:audio", "kind:audio"},
        {"kind: audio", "kind:audio"},
        {"name:\"two words\"", "name:two words"},
        {"NOTE ORANGE", "NOTE ORANGE"},
        {"and or not", "and or not"},
        {"NOT x", "!x"},
        {"NOT(x)", "!x"},
        {"NOT (a b)", "!(!a b)"},
        {"(a)", "a"},
        {"()", "()"},
        {"a ) b", "a b"},
        {"(a b", "(a b)"},
        {"a OR (b)", "a |b"},
        {"a AND NOT b", "a !b"},
        {"OR x", "|x"},
        {"kind:(video OR audio)", "kind:(kind:video |audio)"},
        {"((a b) c", "((a b) c)"},
        {"\"a (b) c", "a (b) c"},
        {"\"\" x", "x"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(tree(c.text), c.tree) << c.text;
    // A null text reads as an empty one.
    token_list none = unibrowser_search_searchstring_to_tokenlist(nullptr);
    EXPECT_TRUE(none.empty());
}

// Parentheses past the deepest group group nothing, and their closing ones
// close nothing.
TEST(SearchTokens, GroupsNestNoDeeperThanTheLimit) {
    // Builds "(x (x ... a", then 40 closing parentheses and " b". Two tokens at the top level mean
    // that all the groups really opened were closed again before "b".
    std::string text;
    for (int i = 0; i < 40; ++i) text += "(x ";
    text += "a" + std::string(40, ')') + " b";
    token_list list = unibrowser_search_searchstring_to_tokenlist(text.c_str());
    ASSERT_EQ(list.size(), 2u);
    int depth = 0;
    // Follows the last child down, since each group holds "x" first and the deeper group after it.
    // The walk ends at the first token that is not a group.
    for (const searchterm_token *t = list.front().get(); t->type == 0; t = t->children.back().get()) {
        ++depth;
        // Stops the test before the loop step calls back() on a group without children.
        ASSERT_GE(t->children.size(), 2u);
    }
    EXPECT_EQ(depth, kSearchGroupDepth);
    EXPECT_EQ(list.back()->text, "b");
}

TEST(SearchTokens, OnlyTheFirstColonNamesTheField) {
    token_list list = unibrowser_search_searchstring_to_tokenlist("x:y:z");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->prefix, "x");
    EXPECT_EQ(list[0]->text, "y:z");
}

TEST(SearchTokens, LongWordsAndFieldNamesAreCut) {
    const std::string word(3000, 'w');
    token_list list = unibrowser_search_searchstring_to_tokenlist((word + " next").c_str());
    // The characters past the limit are dropped, not turned into another term, so the long word
    // and "next" still make exactly two tokens. The quoted word below follows the same limit.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->text.size(), kSearchWordChars);
    EXPECT_EQ(list[1]->text, "next");
    list = unibrowser_search_searchstring_to_tokenlist(("\"" + word + "\"").c_str());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->text.size(), kSearchWordChars);
    const std::string field(400, 'f');
    // An overlong field name is cut too, but the colon after it is still found and the value is
    // read whole.
    list = unibrowser_search_searchstring_to_tokenlist((field + ":v").c_str());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->prefix.size(), kSearchFieldChars);
    EXPECT_EQ(list[0]->text, "v");
}

TEST(SearchNormalise, KindsAndPackagesAreGathered) {
    // Gathered values come out with the latest first and stand where the first of them stood:
    // "package:a drums package:b" becomes "package:(b OR a) drums". A single value gets no group,
    // and an empty group disappears.
    const struct {
        const char *text, *normalised;
    } cases[] = {
        {"kind:audio kind:video", "kind:(video OR audio)"},
        {"kind:audio", "kind:audio"},
        {"kind:audio kind:video foo", "kind:(video OR audio) foo"},
        {"package:a drums package:b", "package:(b OR a) drums"},
        {"NOT foo bar", "NOT foo bar"},
        {"a OR b", "a OR b"},
        {"() a", "a"},
    };
    for (const auto &c : cases) {
        token_list list = unibrowser_search_searchstring_to_tokenlist(c.text);
        EXPECT_EQ(search_normalised(list, nullptr), c.normalised) << c.text;
    }
}

TEST(SearchNormalise, ElementListsLeaveNegatedTermsOut) {
    // Plain words are filed under "other", and "tag" and "tags" share one key. A NOT covers only
    // the term or group right after it, so "NOT foo bar" still lists "bar".
    const struct {
        const char *text;
        std::vector<std::pair<std::string, std::vector<std::string>>> elements;
    } cases[] = {
        {"kind:audio kind:video foo", {{"kind", {"video", "audio"}}, {"other", {"foo"}}}},
        {"NOT foo bar", {{"other", {"bar"}}}},
        {"NOT (a b) c", {{"other", {"c"}}}},
        {"tag:x tags:y", {{"tags", {"x", "y"}}}},
    };
    for (const auto &c : cases) {
        token_list list = unibrowser_search_searchstring_to_tokenlist(c.text);
        t_dictionary *elements = dictionary_new();
        search_normalised(list, elements);
        // The count is compared first because the loop below looks up only the expected keys and
        // would miss an extra one.
        EXPECT_EQ(dictionary_getentrycount(elements), static_cast<t_atom_long>(c.elements.size())) << c.text;
        for (const auto &[key, words] : c.elements) {
            long ac = 0;
            atom *av = nullptr;
            ASSERT_EQ(dictionary_getatoms(elements, gensym(key.c_str()), &ac, &av), 0) << c.text << " " << key;
            std::vector<std::string> got;
            // The names are copied into strings, so the comparison doesn't depend on the
            // dictionary's atoms.
            for (long i = 0; i < ac; ++i) got.push_back(atom_getsym(av + i)->name);
            EXPECT_EQ(got, words) << c.text << " " << key;
        }
        object_free(elements);
    }
}

TEST(SearchHelpers, EscapeUnquoteSplitTrim) {
    // LIKE wildcards and the backslash itself get a backslash, while a quote is doubled as SQL
    // literals need.
    EXPECT_EQ(escape_forlike("50%_off"), "50\\%\\_off");
    EXPECT_EQ(escape_forlike("it's"), "it''s");
    EXPECT_EQ(escape_forlike("a\\b"), "a\\\\b");
    EXPECT_EQ(unquote("'name'"), "name");
    // A quote at one end is removed even without its partner, and a lone quote leaves an empty
    // text.
    EXPECT_EQ(unquote("\"x"), "x");
    EXPECT_EQ(unquote("y"), "y");
    EXPECT_EQ(unquote("'"), "");
    // Empty pieces are left out, so a text of separators alone gives an empty list; an empty
    // separator leaves the text in one piece.
    EXPECT_EQ(split("a, b, , c", ", "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split(",,,", ","), std::vector<std::string>{});
    EXPECT_EQ(split("ab", ""), std::vector<std::string>{"ab"});
    std::string t = "  \tx y \n";
    trim(t);
    EXPECT_EQ(t, "x y");
}

TEST(SearchCompiler, ConditionsOfTheFields) {
    // A condition on package, or a factory term, leaves out the "_factory != 1" clause that the
    // other rows here carry. A factory term alone makes no condition, and neither does an unknown
    // field, an unreadable date or an empty group. Dates are padded to two digits, "2024-3-7" to
    // '2024-03-07', so that comparing them as text follows the calendar.
    const struct {
        const char *text, *where;
    } cases[] = {
        {"tag:drums", " (_tags LIKE 'drums%' OR _tags LIKE '% drums%' OR _tags LIKE '%,drums%' ) AND _factory != 1 "},
        {"kind:audio", " ((_kind IS 'audiofile') ) AND _factory != 1 "},
        {"kind:audio factory:true", " ((_kind IS 'audiofile') ) "},
        {"path:drums", " (_path LIKE '%drums%' ) "},
        {"before:2024-3-7", " (_modified < '2024-03-07') AND _factory != 1 "},
        {"after:2024/12/1", " (_modified > '2024-12-01') AND _factory != 1 "},
        {"package:o'neil", " ((_package IS 'o''neil') ) "},
        {"NOT package:NULL", " ((_package IS NOT NULL OR _package IS '') ) "},
        {"kind:snippet", " ((_kind IS 'snippetfile') ) AND _factory != 1 "},
        {"NOT kind:image", " ((_kind NOT IN ('imagefile', 'vectorimagefile')) ) AND _factory != 1 "},
        {"kind:it's", " ((_kind IS 'it''s') ) AND _factory != 1 "},
        {"text:warm", " (_filtertext LIKE 'warm%' OR _filtertext LIKE '% warm%' ) AND _factory != 1 "},
        {"colour:red", "-1"},
        {"factory:true", "-1"},
        {"before:soon", "-1"},
        {"()", "-1"},
    };
    for (const auto &c : cases) EXPECT_EQ(compile(c.text).where, c.where) << c.text;
}

TEST(SearchCompiler, KindGroupOrsItsKinds) {
    // The video kind comes first because normalising gathers the kinds in reverse. The factory
    // clause stands outside the group's parentheses; inside, it would bind to one side of the OR
    // only.
    EXPECT_EQ(compile("kind:audio kind:video").where,
              "  (  ((_kind IS 'moviefile') OR (_kind IS 'audiofile') )  ) AND _factory != 1 ");
}

TEST(SearchCompiler, PlainWordsByLength) {
    // Longer words search more widely. One letter matches only the start of the two names, two
    // letters also match after a space or a dot, and three match anywhere in the file name and at
    // word starts in the description.
    const std::string one = compile("d").where, two = compile("dr").where, three = compile("dru").where;
    EXPECT_EQ(one, "((_filename LIKE 'd%' ) OR (_name LIKE 'd%' )) AND _factory != 1 ");
    EXPECT_NE(two.find("_filename LIKE '% dr%' OR _filename LIKE '%.dr%'"), std::string::npos) << two;
    EXPECT_EQ(two.find("_desc"), std::string::npos);
    EXPECT_NE(three.find("(_filename LIKE '%dru%' )"), std::string::npos) << three;
    EXPECT_NE(three.find("_desc LIKE '% dru%'"), std::string::npos) << three;
}

TEST(SearchCompiler, PatternsWithWildcardsCarryTheirEscape) {
    const std::string with = compile("tag:50%_off").where, without = compile("tag:fifty").where;
    std::size_t escapes = 0;
    // Searching again from one past the last hit keeps the loop from finding the same clause
    // forever. Three are expected, one for each LIKE pattern of a tag: at the start, after a space
    // and after a comma.
    for (std::size_t at = with.find("ESCAPE '\\'"); at != std::string::npos; at = with.find("ESCAPE '\\'", at + 1))
        ++escapes;
    EXPECT_EQ(escapes, 3u) << with;
    EXPECT_NE(with.find("'50\\%\\_off%' ESCAPE '\\' OR"), std::string::npos) << with;
    EXPECT_EQ(without.find("ESCAPE"), std::string::npos);
    EXPECT_NE(compile("tag:it's").where.find("'it''s%'"), std::string::npos);
}

TEST(SearchCompiler, NewestAdditionsOrderAndLimit) {
    // The term adds its own condition and also sets the order and the limit, which the full query
    // appends after the condition. A count that is not a number leaves the limit at 0.
    const compiled c = compile("lastadded:20");
    EXPECT_EQ(c.where, " (_added > (SELECT _value from _environment WHERE _key IS 'builddate')) ");
    EXPECT_EQ(c.orderby, "_added DESC");
    EXPECT_EQ(c.limit, 20);
    EXPECT_EQ(c.query, c.where + " ORDER BY _added DESC  LIMIT 20 ");
    EXPECT_EQ(compile("lastadded:x").limit, 0);
}

TEST(SearchCompiler, OpenProjectsJoinTheStatus) {
    qor::test::search_standins standins;
    standins.projects = {"Mine", "o'clock"};
    // The result opens with " OR ", so it can only be appended to an existing condition. Quotes in
    // project names are doubled.
    EXPECT_EQ(unibrowser_search_addprojectstatus(),
              " OR _status IS 'project:Mine' OR _status IS 'project:o''clock'");
}

TEST(SearchCompiler, CollectionsByPlace) {
    qor::test::search_standins standins;
    // Collections are keyed by place, then name, and hold a type with its content. A "filelist" is
    // split at the commas and becomes an IN list; a "query" is compiled as a search of its own.
    standins.collections["user"]["faves"] = {"filelist", "a.wav, it's.wav"};
    standins.collections["hollowmere"]["q"] = {"query", "kind:audio lastadded:5"};
    standins.collections["pack"]["p"] = {"filelist", "p.txt"};
    standins.packages = {{"pack", {"p"}}};
    EXPECT_EQ(compile("collection:faves").where, " (_filename IN ('a.wav','it''s.wav')) ");
    // The part after "@" picks the place to look in. The stored query's limit of 5 carries over to
    // the outer search.
    const compiled q = compile("collection:q@hollowmere");
    EXPECT_NE(q.where.find("(_kind IS 'audiofile')"), std::string::npos) << q.where;
    EXPECT_EQ(q.where.find("_factory"), std::string::npos) << q.where;
    EXPECT_EQ(q.limit, 5);
    // Without a place, a name the user doesn't have is looked for in the packages; the last lookup
    // recorded shows that it was found there.
    EXPECT_EQ(compile("collection:p").where, " (_filename IN ('p.txt')) ");
    EXPECT_EQ(standins.asked.back(), "pack/p");
    EXPECT_EQ(compile("collection:none").where, "-1");
    // A named place is the only one searched: "faves" exists for the user, yet it isn't found
    // here.
    EXPECT_EQ(compile("collection:faves@hollowmere").where, "-1");
}

// Mended: a "lastadded" term after others, an empty group and a leading
// negated plain word all make statements the database runs and that mean
// what they say.
TEST(SearchCompiler, StatementsTheDatabaseRuns) {
    // The statements are run for real, so the index has to be built first.
    ASSERT_EQ(file_index_build({}, {"foo", "bar"}), 0);
    const char *const texts[] = {"foo lastadded:5", "NOT lastadded:5 foo", "() foo", "foo (() bar)", "NOT foo",
                                 "a OR NOT b", "kind:audio OR kind:video", "NOT (a b) c", "recent:true",
                                 "recent:false x", "foo AND", "((( x"};
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // Groups nested past what the database's parser takes.
    for (const char *level : {"(x ", "(x (y ", "NOT (x ", "x:(a -"}) {
        std::string deep;
        // The level "(x (y " opens two groups each time, making 120 opened against 60 closed, so
        // that text also covers many groups left open.
        for (int i = 0; i < 60; ++i) deep += level;
        all.push_back(deep + "a" + std::string(60, ')') + " b");
    }
    for (const std::string &t : all) {
        const char *text = t.c_str();
        std::string optimized;
        const std::string statement = file_search_statement(text, optimized, nullptr);
        // Each of these texts has to give a statement; an empty one would mean that the search was
        // dropped.
        ASSERT_FALSE(statement.empty()) << text;
        t_db_result *r = nullptr;
        EXPECT_EQ(qordb_query_direct(&r, statement.c_str()), 0) << text << "\n" << statement;
        db_result_free(r);
    }
    file_index_clear();
}

// Whatever is typed stays inside its literal: the statements compile and
// only read.
TEST(SearchCompiler, TypedTextNeverLeavesItsLiteral) {
    qor::test::search_standins standins;
    // Project names and collection contents reach the statement as well as the typed text, so they
    // carry quotes too.
    standins.projects = {"x') OR 1=1 --"};
    standins.collections["user"]["c"] = {"filelist", "a'); DELETE FROM _things; --"};
    ASSERT_EQ(file_index_build({}, {"victim"}), 0);
    const char *const texts[] = {"a' OR 1=1 --", "tag:x'); DROP TABLE _things; --", "name:\"'\"",
                                 "before:2024-1-1'", "package:'", "kind:'", "path:\\'", "text:%'_",
                                 "collection:c", "\"'\" OR x", "lastadded:1'"};
    for (const char *text : texts) {
        std::string optimized;
        const std::string statement = file_search_statement(text, optimized, nullptr);
        // A text that makes no condition has nothing to run, which is acceptable here.
        if (statement.empty()) continue;
        t_db_result *r = nullptr;
        EXPECT_EQ(qordb_query_direct(&r, statement.c_str()), 0) << text << "\n" << statement;
        db_result_free(r);
    }
    t_db_result *r = nullptr;
    // A dropped table makes this query fail, and a deleted row changes the count from the one
    // record built above.
    ASSERT_EQ(qordb_query_direct(&r, "SELECT _name FROM _things"), 0);
    EXPECT_EQ(db_result_numrecords(r), 1);
    db_result_free(r);
    file_index_clear();
}

// The fuzz corpus: every text of every search kind compiles to a statement
// the index runs, with nothing typed outside its literals.
TEST(SearchCorpus, EveryTextStaysInsideItsLiterals) {
    qor::test::replay_corpus("searchtext", qor::fuzz::search_text_check);
    // The check itself catches a word that leaves its literal.
    EXPECT_EQ(qor::fuzz::search_text_foreign_word("SELECT _id FROM _things WHERE _name IS 'a''b' OR 1=1"), "");
    // The checker reports the first word outside the literals that doesn't belong to the
    // statement; the doubled quote in the line above is read as part of its literal, and numbers
    // pass.
    EXPECT_EQ(qor::fuzz::search_text_foreign_word("SELECT _id FROM _things WHERE _name IS 'a' OR x"), "x");
    EXPECT_EQ(qor::fuzz::search_text_foreign_word("SELECT _id FROM _things WHERE _name IS 'a"), "<unterminated literal>");
    file_index_clear();
}
