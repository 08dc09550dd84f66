// Tresk expressions: the script tokens with C-family numbers, keywords of
// their own (the inlets and outlets among them), named constants, and names
// coloured as core or user functions.
#include "editor/text/tokenisers/token_rules.h"
#include "editor/text/tokenisers/tokenisers.h"

namespace qor::editor {

namespace expr_reading {

using namespace token_rules;

// One null-ended list per word length. is_keyword picks the list by the length of the name, so a
// word put in the wrong list is never found.
const char *const keywords2[] = {"if", "do", "or", "in", nullptr};
const char *const keywords3[] = {"for", "xor", "and", "not", "out", "in1", "in2", "in3", "in4",
                                 "in5", "in6", "in7", "in8", "in9", nullptr};
// Inlets and outlets spread over the lists by length: "in9" has three characters, "out9" and
// "in10" four, "out10" five. The numbered names stop at 19, so "in20" is not a keyword.
const char *const keywords4[] = {"else", "out1", "out2", "out3", "out4", "out5", "out6", "out7",
                                 "out8", "out9", "in10", "in11", "in12", "in13", "in14", "in15",
                                 "in16", "in17", "in18", "in19", nullptr};
const char *const keywords5[] = {"out10", "out11", "out12", "out13", "out14", "out15", "out16",
                                 "out17", "out18", "out19", "while", "break", "Param",   nullptr};
const char *const keywords6[] = {"return", nullptr};
const char *const keywords_longer[] = {"continue", "require", "History", nullptr};

// The longest entry has eight characters, the limit read_identifier tests before it searches here;
// a longer constant needs that limit raised. Lower and upper case forms are separate entries, so
// "Pi" is not among them.
const char *const named_constants[] = {
    "pi", "twopi", "halfpi", "invpi", "degtorad", "radtodeg", "e", "ln2", "ln10", "log10e", "log2e", "sqrt2",
    "sqrt1_2", "PI", "TWOPI", "HALFPI", "INVPI", "DEGTORAD", "RADTODEG", "E", "LN2", "LN10", "LOG10E", "LOG2E",
    "SQRT2", "SQRT1_2", nullptr};

// Lengths 0 and 1 fall to the default case and fail there, as do names of more than 16 characters,
// without a search.
bool is_keyword(const name_buffer &name) {
    switch (name.length) {
        case 2: return name.in(keywords2);
        case 3: return name.in(keywords3);
        case 4: return name.in(keywords4);
        case 5: return name.in(keywords5);
        case 6: return name.in(keywords6);
        default: return name.length >= 7 && name.length <= 16 && name.in(keywords_longer);
    }
}

bool is_identifier_start(juce::juce_wchar c) { return juce::CharacterFunctions::isLetter(c) || c == '_' || c == '@'; }
// Digits count only after the first character, so "in1" is one name, while a leading digit goes to
// the number reader.
bool is_identifier_body(juce::juce_wchar c) {
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '@';
}

// Consumes the whole name before classifying it, and the first match wins: keyword, constant, core
// function, user function, plain identifier. A core function therefore keeps its colour when it is
// called.
int read_identifier(Iterator &s) {
    name_buffer name;
    while (is_identifier_body(s.peekNextChar())) name.add(s.nextChar());
    if (name.length > 64) return ExprCodeTokeniser::tokenType_identifier;
    // A single letter is settled here, before the function tests: "e" is a constant, and "x" stays
    // an identifier even in "x(1)".
    if (name.length == 1)
        return name.chars[0] == 'e' || name.chars[0] == 'E' ? ExprCodeTokeniser::tokenType_namedconstant
                                                            : ExprCodeTokeniser::tokenType_identifier;
    if (is_keyword(name)) return ExprCodeTokeniser::tokenType_keyword;
    if (name.length <= 8 && name.in(named_constants)) return ExprCodeTokeniser::tokenType_namedconstant;
    if (name.in(ExprTokeniser::coreFunctions())) return ExprCodeTokeniser::tokenType_corefunction;
    // Either sign is enough: an opening bracket after the name, with or without white space
    // between, or an entry in the user list, which syntax_addtoken can extend at run time.
    if (next_after_whitespace(s) == '(' || name.in(ExprTokeniser::userFunctions()))
        return ExprCodeTokeniser::tokenType_userfunction;
    return ExprCodeTokeniser::tokenType_identifier;
}

// The order of the rows matters: the editor uses the token type number as an index into the scheme
// built from them. The shared script reader returns the same numbers for both languages, so the
// first ten rows agree with the JavaScript table.
const syntax_colour expr_colours[] = {
    {"Error", "jed_expr_error"},
    {"Comment", "jed_expr_comment"},
    {"Keyword", "jed_expr_keyword"},
    {"Identifier", "jed_expr_identifier"},
    {"Integer", "jed_expr_integer"},
    {"Float", "jed_expr_float"},
    {"String", "jed_expr_string"},
    {"Operator", "jed_expr_operator"},
    {"Bracket", "jed_expr_bracket"},
    {"Punctuation", "jed_expr_punctuation"},
    {"Expr Core Function", "jed_expr_corefunction"},
    {"Expr User Function", "jed_expr_userfunction"},
    {"Expr Named Constant", "jed_expr_namedconstant"},
};

}  // namespace expr_reading

int ExprCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &s) {
    using namespace token_rules;
    // The false turns off back-quoted strings. The two functions are this language's test for a
    // name's first character and its name reader.
    static constexpr script_language expr{c_numbers, false, expr_reading::is_identifier_start,
                                          expr_reading::read_identifier};
    return read_script_token(s, expr);
}

syntax_colours ExprCodeTokeniser::colours() { return {expr_reading::expr_colours, static_cast<int>(std::size(expr_reading::expr_colours))}; }

juce::CodeEditorComponent::ColourScheme ExprCodeTokeniser::getDefaultColourScheme() {
    return colour_scheme_from_theme(colours());
}

}  // namespace qor::editor
