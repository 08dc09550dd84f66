// The code tokenisers: the tokens and types each reads (table-driven over the
// languages' awkward corners), the function names externals add
// (syntax_addtoken, from the main thread and from others), the colour
// schemes made of theme colours, the choice by syntax, and the fuzz corpus.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corpus_replay.h"
#include "editor/text/tokenisers/tokenisers.h"
#include "fuzz/tokeniser_checks.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor;

// The tokens of the text as "text:type", blank-separated (each token's text
// without the white space read with it).
std::string tokens_of(juce::CodeTokeniser &t, const juce::String &text) {
    // The loop compares positions with the length of the text, so it relies on the reader moving
    // on at every call. A stretch can begin with the white space before its token, which trim
    // takes off.
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    juce::CodeDocument::Iterator it(doc);
    const int total = doc.getAllContent().length();
    std::string out;
    while (it.getPosition() < total) {
        const int from = it.getPosition();
        const int type = t.readNextToken(it);
        const int to = it.getPosition();
        // A reader that stays where it is would otherwise loop here forever. The mark after the
        // tokens read so far makes the comparison fail and shows where it stopped.
        if (to <= from) return out + " <stuck>";
        const juce::String token = doc.getTextBetween(juce::CodeDocument::Position(doc, from),
                                                      juce::CodeDocument::Position(doc, to))
                                       .trim();
        if (token.isEmpty()) continue;  // trailing white space
        if (!out.empty()) out += ' ';
        out += token.toStdString() + ":" + std::to_string(type);
    }
    return out;
}

// The number after each colon is what readNextToken returned: an index into that tokeniser's
// colour scheme, whose names the SyntaxColours tests list in the same order.
struct token_case {
    const char *input;
    const char *tokens;
};

void expect_tokens(juce::CodeTokeniser &t, std::initializer_list<token_case> cases) {
    for (const token_case &c : cases) EXPECT_EQ(tokens_of(t, c.input), c.tokens) << "input: " << c.input;
}

// --- Reading ---------------------------------------------------------------------------------

TEST(Tokenisers, JavaScriptReadsItsOperatorsNumbersAndNames) {
    // Types in this table: 0 error, 1 comment, 2 keyword, 3 identifier, 4 integer, 5 float, 6
    // string, 7 operator, 8 bracket, 9 punctuation, 11 object function. So === splits into == and
    // =, while &&= stays one token; 0o8 gives an error 0 and then the name o8; post is 11 even
    // with blanks before its bracket, but f in f(a) stays 3.
    JSCodeTokeniser js;
    expect_tokens(js, {
        // Operators: two characters at most, then "=".
        {"a === b", "a:3 ==:7 =:7 b:3"},
        {"x &&= y >>= 2", "x:3 &&=:7 y:3 >>=:7 2:4"},
        {"a <= b << c !== d", "a:3 <=:7 b:3 <<:7 c:3 !=:7 =:7 d:3"},
        {"i++ j-- k-=1 ~m ?", "i:3 ++:7 j:3 --:7 k:3 -=:7 1:4 ~:7 m:3 ?:7"},
        // Numbers: underscores, 0o, 0b, BigInt suffixes, a minus joined on.
        {"0b1_0n 0o7 0x1F_FFn 1_000.5e3", "0b1_0n:4 0o7:4 0x1F_FFn:4 1_000.5e3:5"},
        {"0o8", "0:0 o8:3"},
        {"017 1e 2f", "017:4 1:0 e:3 2f:5"},
        {"-5 - 5 .5 .x", "-5:4 -:7 5:4 .5:5 .:9 x:3"},
        // A dollar sign is no name character; "#" and "@" are.
        {"$x #priv @dec", "$:0 x:3 #priv:3 @dec:3"},
        // Calls are object functions, keywords stay keywords, one letter is a plain name.
        {"post  (1)", "post:11 (:8 1:4 ):8"},
        {"function (a) { return f(a); }",
         "function:2 (:8 a:3 ):8 {:8 return:2 f:3 (:8 a:3 ):8 ;:9 }:8"},
        {"async await let typeof instanceof", "async:2 await:2 let:2 typeof:2 instanceof:2"},
        {"If Function", "If:3 Function:3"},
        // Strings in three quotes with escapes; comments.
        {"'it\\'s' \"q\" `t`", "'it\\'s':6 \"q\":6 `t`:6"},
        {"a // note\nb", "a:3 // note:1 b:3"},
        {"a /= 2 / 3", "a:3 /=:7 2:4 /:7 3:4"},
        // Unterminated strings and block comments run to the end of the text.
        {"x = 'open\nnext", "x:3 =:7 'open\nnext:6"},
        {"/* open\nstill", "/* open\nstill:1"},
        {"/*/ still */ x", "/*/ still */:1 x:3"},
        {"[a, b]: c;", "[:8 a:3 ,:9 b:3 ]:8 ::9 c:3 ;:9"},
    });
}

// Pins the longest name that can still count as a call: 64 characters before a bracket give 11, 65
// give 3. The limit affects the type alone; the token still ends where the name ends.
TEST(Tokenisers, JavaScriptNamesBeyondSixtyFourCharactersArePlainIdentifiers) {
    JSCodeTokeniser js;
    const std::string long_name(65, 'f');
    EXPECT_EQ(tokens_of(js, juce::String(long_name + "()")), long_name + ":3 (:8 ):8");
    const std::string longest(64, 'g');
    EXPECT_EQ(tokens_of(js, juce::String(longest + "()")), longest + ":11 (:8 ):8");
    // A name far longer than any buffer is read whole.
    const std::string huge(5000, 'h');
    EXPECT_EQ(tokens_of(js, juce::String(huge + " x")), huge + ":3 x:3");
}

// JSON numbers its types differently: 1 identifier, 2 integer, 3 float, 4 string, 5 operator, 6
// bracket, 7 punctuation. A quoted string becomes 1 instead of 4 when a colon follows, even after
// a blank, so the reader must look past the string before it settles the type. With no keyword
// type, true and null are 1 as well.
TEST(Tokenisers, JsonColoursKeysAsIdentifiers) {
    JSONCodeTokeniser json;
    expect_tokens(json, {
        {"08", "08:2"},
        {"{\"key\" : \"value\"}", "{:6 \"key\":1 ::7 \"value\":4 }:6"},
        {"['single': 'x', true, null]", "[:6 'single':1 ::7 'x':4 ,:7 true:1 ,:7 null:1 ]:6"},
        {"-1.5e3 0x1F 017 .5", "-1.5e3:3 0x1F:2 017:2 .5:3"},
        // No comments: "/" is an operator.
        {"// x", "/:5 /:5 x:1"},
        {"\"open\n  x", "\"open\n  x:4"},
        {"$", "$:0"},
    });
}

// Numbered as in JSON. What stands before the comma takes 1, be it a number, a symbol or a quoted
// string, and a blank before the comma makes no difference. A negative integer is no index, so -12
// stays 2. Bare words after the comma are strings, 4.
TEST(Tokenisers, CollColoursTheIndexOfEachEntry) {
    CollCodeTokeniser coll;
    expect_tokens(coll, {
        {"12, foo bar;", "12:1 ,:7 foo:4 bar:4 ;:7"},
        {"-12, foo;", "-12:2 ,:7 foo:4 ;:7"},
        {"sym , 1 2.5;", "sym:1 ,:7 1:2 2.5:3 ;:7"},
        {"\"a b\", x;", "\"a b\":1 ,:7 x:4 ;:7"},
        {"1.5, x;", "1.5:1 ,:7 x:4 ;:7"},
    });
}

// Types 0 to 9 are those of the JavaScript reader, and 12 is a named constant. Names must match
// whole and in case: e is a constant, ex and Sqrt2 are not; in19 is a keyword, in20 a plain name.
TEST(Tokenisers, ExpressionsReadConstantsKeywordsAndFunctions) {
    ExprCodeTokeniser expr;
    expect_tokens(expr, {
        {"-.5", "-.5:5"},
        {"- 5", "-:7 5:4"},
        {"e ex sqrt1_2 Sqrt2 E PI DEGTORAD", "e:12 ex:3 sqrt1_2:12 Sqrt2:3 E:12 PI:12 DEGTORAD:12"},
        {"x y", "x:3 y:3"},
        {"in1 in19 out1 out19 in20 Param History", "in1:2 in19:2 out1:2 out19:2 in20:3 Param:2 History:2"},
        {"foo (x)", "foo:11 (:8 x:3 ):8"},
        {"012 09 0x1F 1.5f", "012:4 09:4 0x1F:4 1.5f:5"},
        // No backquote strings and no "#" names.
        {"`x` #y", "`:0 x:3 `:0 #:0 y:3"},
        {"'s' \"t", "'s':6 \"t:6"},
        {"// c\n/* d", "// c:1 /* d:1"},
    });
}

// These two use another order: 3 operator, 4 identifier, 5 integer, 6 float, and 10 for a C++
// preprocessor line. A type number means nothing without the tokeniser it came from.
TEST(Tokenisers, TheToolkitReadersKeepTheirTypes) {
    QorCPlusPlusCodeTokeniser cpp;
    EXPECT_EQ(tokens_of(cpp, "#include <x>\nint a = 1;"), "#include <x>:10 int:2 a:4 =:3 1:5 ;:9");
    QorLuaCodeTokeniser lua;
    EXPECT_EQ(tokens_of(lua, "local x = 1.5 -- c"), "local:2 x:4 =:3 1.5:6 -- c:1");
}

TEST(Tokenisers, EachSyntaxSelectsItsTokeniser) {
    struct syntax_case {
        const char *syntax;
        const char *tokens;  // of "fn(1)"; null: no tokeniser
    };
    // The text fn(1) tells the families apart: the name is 11 as a call in JavaScript and
    // expressions, 1 in JSON, and 4 in coll, C++ and Lua, where the bracket (6 or 8) separates
    // coll from the other two. The syntax .expr selects no tokeniser here, although
    // syntax_addtoken takes .expr, and not .treskexpr, for the expression lists.
    for (const syntax_case &c : std::initializer_list<syntax_case>{
             {".js", "fn:11 (:8 1:4 ):8"}, {".bzs", "fn:11 (:8 1:4 ):8"}, {".bzp", "fn:11 (:8 1:4 ):8"},
             {".comp", "fn:11 (:8 1:4 ):8"}, {".json", "fn:1 (:6 1:2 ):6"}, {".coll", "fn:4 (:6 1:2 ):6"},
             {".treskexpr", "fn:11 (:8 1:4 ):8"}, {".cpp", "fn:4 (:8 1:5 ):8"}, {".lua", "fn:4 (:8 1:5 ):8"},
             {".txt", nullptr}, {".expr", nullptr}, {"", nullptr}}) {
        std::unique_ptr<juce::CodeTokeniser> t = tokeniser_for_syntax(gensym(c.syntax));
        if (!c.tokens) {
            EXPECT_EQ(t, nullptr) << c.syntax;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.syntax;
        EXPECT_EQ(tokens_of(*t, "fn(1)"), c.tokens) << c.syntax;
    }
    EXPECT_EQ(tokeniser_for_syntax(nullptr), nullptr);
}

// --- Function names added by externals --------------------------------------------------------

TEST(SyntaxAddToken, AddsEachNameOnceToTheListOfItsSyntaxAndKind) {
    // The lists are static and keep added names for the rest of the run, so the new entry is
    // measured against the size found here and not against a fixed number.
    const int core = JSTokeniser::coreFunctions().size();
    syntax_addtoken(gensym(".js"), "tk_once", 0);
    syntax_addtoken(gensym(".js"), "tk_once", 0);
    EXPECT_EQ(JSTokeniser::coreFunctions().size(), core + 1);
    EXPECT_EQ(JSTokeniser::coreFunctions().indexOf("tk_once"), core);
    // Kind 0 files a name as a core function. The other kinds tried here, 7 for .js, 1 for .expr
    // and 2 for .lua, put it in the object or user list.
    syntax_addtoken(gensym(".js"), "tk_object", 7);
    EXPECT_TRUE(JSTokeniser::qorObjectFunctions().contains("tk_object"));
    syntax_addtoken(gensym(".expr"), "tk_core", 0);
    syntax_addtoken(gensym(".expr"), "tk_user", 1);
    syntax_addtoken(gensym(".lua"), "tk_luacore", 0);
    syntax_addtoken(gensym(".lua"), "tk_luauser", 2);
    EXPECT_TRUE(ExprTokeniser::coreFunctions().contains("tk_core"));
    EXPECT_TRUE(ExprTokeniser::userFunctions().contains("tk_user"));
    EXPECT_TRUE(QorLuaTokeniser::coreFunctions().contains("tk_luacore"));
    EXPECT_TRUE(QorLuaTokeniser::userFunctions().contains("tk_luauser"));

    // The readers colour them; case counts.
    JSCodeTokeniser js;
    // A listed name keeps its list's type before a bracket: tk_once( is 10, where an unlisted name
    // of that length would be 11. Tk_once matches no entry and stays a plain 3.
    EXPECT_EQ(tokens_of(js, "tk_once tk_object Tk_once tk_once("), "tk_once:10 tk_object:11 Tk_once:3 tk_once:10 (:8");
    ExprCodeTokeniser expr;
    EXPECT_EQ(tokens_of(expr, "tk_core tk_user"), "tk_core:10 tk_user:11");
}

TEST(SyntaxAddToken, OtherSyntaxesAndMissingArgumentsChangeNothing) {
    auto sizes = [] {
        return std::vector<int>{JSTokeniser::coreFunctions().size(), JSTokeniser::qorObjectFunctions().size(),
                                ExprTokeniser::coreFunctions().size(), ExprTokeniser::userFunctions().size(),
                                QorLuaTokeniser::coreFunctions().size(), QorLuaTokeniser::userFunctions().size()};
    };
    const std::vector<int> before = sizes();
    // Three of these syntaxes have a tokeniser but take no added names, and js without its dot is
    // no syntax at all.
    for (const char *syntax : {".json", ".treskexpr", ".cpp", "js", ""}) syntax_addtoken(gensym(syntax), "tk_none", 0);
    syntax_addtoken(nullptr, "tk_none", 0);
    syntax_addtoken(gensym(".js"), nullptr, 0);
    EXPECT_EQ(sizes(), before);
}

// The lists have no lock: a call from another thread waits for the main thread.
TEST(SyntaxAddToken, ACallFromAnotherThreadIsCarriedOutOnTheMainThread) {
    // Joining first makes the two checks after it certain: both calls have returned, yet the main
    // thread has not run its queue, so neither name may be there.
    std::thread([] {
        syntax_addtoken(gensym(".js"), "tk_threaded", 0);
        syntax_addtoken(gensym(".expr"), "tk_threaded_expr", 1);
    }).join();
    EXPECT_FALSE(JSTokeniser::coreFunctions().contains("tk_threaded"));
    EXPECT_FALSE(ExprTokeniser::userFunctions().contains("tk_threaded_expr"));
    // Each sched_dequeue runs work queued for the main thread. The limit of 20 rounds makes a call
    // that never arrives fail the checks below instead of hanging the run.
    for (int i = 0; i < 20 && !JSTokeniser::coreFunctions().contains("tk_threaded"); ++i) sched_dequeue();
    EXPECT_TRUE(JSTokeniser::coreFunctions().contains("tk_threaded"));
    EXPECT_TRUE(ExprTokeniser::userFunctions().contains("tk_threaded_expr"));
}

// --- Colour schemes --------------------------------------------------------------------------

void set_theme_colour(const char *name, const t_jrgba &c) {
    // A name the theme table already holds is changed, any other is added, so the same name can be
    // set again with a second value.
    if (jcolor_lookup(gensym(name)))
        jcolor_setcolor(gensym(name), &c, nullptr);
    else
        jcolor_new(gensym(name), &c, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
}

TEST(SyntaxColours, EveryTypeTakesItsThemeColourAsItIsNow) {
    // The names stand in type order, so the place of a name is the number readNextToken returns
    // for it. Two entries swapped in a colour table would colour tokens wrongly without any error.
    struct scheme_case {
        const char *what;
        std::unique_ptr<juce::CodeTokeniser> tokeniser;
        syntax_colours colours;
        std::vector<std::string> names;
    };
    std::vector<scheme_case> cases;
    cases.push_back({"js", std::make_unique<JSCodeTokeniser>(), JSCodeTokeniser::colours(),
                     {"Error", "Comment", "Keyword", "Identifier", "Integer", "Float", "String", "Operator",
                      "Bracket", "Punctuation", "JS Core Function", "Qor JS Object Function"}});
    const std::vector<std::string> data{"Error", "Identifier", "Integer", "Float", "String", "Operator", "Bracket",
                                        "Punctuation"};
    cases.push_back({"json", std::make_unique<JSONCodeTokeniser>(), JSONCodeTokeniser::colours(), data});
    cases.push_back({"coll", std::make_unique<CollCodeTokeniser>(), CollCodeTokeniser::colours(), data});
    cases.push_back({"expr", std::make_unique<ExprCodeTokeniser>(), ExprCodeTokeniser::colours(),
                     {"Error", "Comment", "Keyword", "Identifier", "Integer", "Float", "String", "Operator",
                      "Bracket", "Punctuation", "Expr Core Function", "Expr User Function", "Expr Named Constant"}});
    std::vector<std::string> lua{"Error",   "Comment", "Keyword", "Operator", "Identifier",
                                 "Integer", "Float",   "String",  "Bracket",  "Punctuation"};
    cases.push_back({"lua", std::make_unique<QorLuaCodeTokeniser>(), QorLuaCodeTokeniser::colours(), lua});
    // C++ has the Lua types with one more at the end. The Lua case already holds its own copy of
    // the list, so it does not grow with this.
    lua.push_back("Preprocessor");
    cases.push_back({"cpp", std::make_unique<QorCPlusPlusCodeTokeniser>(), QorCPlusPlusCodeTokeniser::colours(), lua});

    // Components are truncated to bytes; alpha passes as a fraction.
    const t_jrgba first{0.5, 0.25, 1.0, 0.5}, second{0.1, 0.9, 0.3, 1.0};
    for (scheme_case &c : cases) {
        ASSERT_EQ(c.colours.count, static_cast<int>(c.names.size())) << c.what;
        // The second round changes the theme after a scheme has been made; a tokeniser that kept
        // its first scheme would still show the first value.
        for (const t_jrgba &value : {first, second}) {
            for (int i = 0; i < c.colours.count; ++i) set_theme_colour(c.colours.entries[i].theme_colour, value);
            const juce::CodeEditorComponent::ColourScheme scheme = c.tokeniser->getDefaultColourScheme();
            ASSERT_EQ(scheme.types.size(), c.colours.count) << c.what;
            // For the first value, 0.5 * 255 = 127.5 becomes 127 and 0.25 * 255 = 63.75 becomes
            // 63. A scheme that rounded would give 128 and 64 and fail.
            const juce::Colour expected(static_cast<juce::uint8>(value.red * 255),
                                        static_cast<juce::uint8>(value.green * 255),
                                        static_cast<juce::uint8>(value.blue * 255), static_cast<float>(value.alpha));
            for (int i = 0; i < c.colours.count; ++i) {
                EXPECT_EQ(scheme.types[i].name.toStdString(), c.names[static_cast<size_t>(i)]) << c.what << " " << i;
                EXPECT_EQ(scheme.types[i].colour, expected) << c.what << " " << scheme.types[i].name;
            }
        }
    }
}

TEST(SyntaxColours, AColourTheThemeLacksIsTransparentBlack) {
    // The entry must stay in the scheme although its colour is missing: leaving it out would shift
    // the types after it, and tokens would be drawn in their neighbours' colours.
    static const syntax_colour lacking[] = {{"Comment", "tk_no_such_theme_colour"}};
    const juce::CodeEditorComponent::ColourScheme scheme = colour_scheme_from_theme({lacking, 1});
    ASSERT_EQ(scheme.types.size(), 1);
    EXPECT_EQ(scheme.types[0].colour.getARGB(), 0u);
}

// Every theme colour a scheme names is in the shipped colour file (or a
// theme would have no way to set it).
TEST(SyntaxColours, TheShippedColourFileHoldsEveryColourTheSchemesName) {
    std::ifstream in(std::string(QOR_TEST_SOURCE_DIR) + "/../resources/interfaces/qorcolors.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    for (syntax_colours colours : {JSCodeTokeniser::colours(), JSONCodeTokeniser::colours(),
                                   ExprCodeTokeniser::colours(), QorCPlusPlusCodeTokeniser::colours()})
        for (int i = 0; i < colours.count; ++i) {
            // The file is searched as text and not parsed, so an entry counts only when written
            // exactly this way, with one blank after the colon.
            const std::string id = std::string("\"id\": \"") + colours.entries[i].theme_colour + "\"";
            EXPECT_NE(text.find(id), std::string::npos) << colours.entries[i].theme_colour;
        }
}

// --- Reliability -------------------------------------------------------------------------------

TEST(TokeniserFuzzCorpus, EveryInputHoldsForEveryTokeniser) {
    qor::test::replay_corpus("tokeniser", qor::fuzz::tokeniser_check_all);
}

// The check itself finds a tokeniser that stops moving.
TEST(TokeniserFuzzCorpus, TheCheckNamesATokenThatDoesNotAdvance) {
    // Takes one character per call until x is next, then returns without moving. In abx it passes
    // a and b and stops at position 2, the number the message must give.
    struct stuck final : juce::CodeTokeniser {
        int readNextToken(juce::CodeDocument::Iterator &s) override {
            if (s.peekNextChar() == 'x') return 0;
            s.skip();
            return 0;
        }
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override { return {}; }
    } t;
    juce::CodeDocument doc;
    doc.replaceAllContent("abx");
    juce::CodeDocument::Iterator it(doc);
    EXPECT_EQ(qor::fuzz::walk_tokens(t, it, 3, 3, 1), "a token did not advance at 2");
}

}  // namespace
