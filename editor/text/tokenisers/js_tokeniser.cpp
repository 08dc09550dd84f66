// JavaScript: keywords, numbers with underscores and the 0o, 0b and BigInt
// forms, the three quotes, comments, and names coloured as core functions,
// as object functions (listed, or called) or as plain identifiers.
#include "editor/text/tokenisers/token_rules.h"
#include "editor/text/tokenisers/tokenisers.h"

namespace qor::editor {

namespace js_reading {

using namespace token_rules;

// By length, compared exactly.
const char *const keywords2[] = {"if", "do", "or", "in", nullptr};
// The lists also hold C++ words such as "xor", "and" and "bitor", which are thus coloured as
// keywords in scripts too.
const char *const keywords3[] = {"for", "int", "new", "try", "xor", "and", "var", "not", "let", nullptr};
const char *const keywords4[] = {"void", "this", "true", "with", "else", "null", "enum", "case", "goto", nullptr};
const char *const keywords5[] = {"while", "bitor", "break", "catch", "class", "compl", "const",
                                 "false", "throw", "final", "or_eq", "super", "async", "await", nullptr};
const char *const keywords6[] = {"return", "typeof", "and_eq", "bitand", "delete", "double",
                                 "extern", "friend", "inline", "not_eq", "public", "sizeof",
                                 "static", "switch", "xor_eq", "import", "export", nullptr};
// Words of seven letters and more share this list; is_keyword searches it for lengths 7 to 16, so
// a longer keyword would need that limit raised.
const char *const keywords_longer[] = {"continue", "default", "instanceof", "private", "protected",
                                       "function", "volatile", "extends",  "require", "include", nullptr};

// Choosing by length keeps each search short: "typeof" is compared with the six-letter words only.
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

// Accepting "#" makes a private member such as "#count" one name instead of a stray character and
// a name.
bool is_identifier_start(juce::juce_wchar c) {
    return juce::CharacterFunctions::isLetter(c) || c == '_' || c == '@' || c == '#';
}
bool is_identifier_body(juce::juce_wchar c) {
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '@' || c == '#';
}

// Reads the whole name, then tries keyword, core function, call and listed object function in that
// order. "require(" is a keyword even though it looks like a call.
int read_identifier(Iterator &s) {
    name_buffer name;
    while (is_identifier_body(s.peekNextChar())) name.add(s.nextChar());
    // One-letter names skip the searches and the call test, so "f" in "f(x)" stays a plain
    // identifier. So does a name of more than 64 characters.
    if (name.length < 2 || name.length > 64) return JSCodeTokeniser::tokenType_identifier;
    if (is_keyword(name)) return JSCodeTokeniser::tokenType_keyword;
    // Has to precede the call test, or every called core function would take the object function
    // colour.
    if (name.in(JSTokeniser::coreFunctions())) return JSCodeTokeniser::tokenType_corefunction;
    // A call is coloured as an object function.
    if (next_after_whitespace(s) == '(') return JSCodeTokeniser::tokenType_qorfunction;
    // Reached only when no bracket follows, as when a listed function is passed as a value.
    if (name.in(JSTokeniser::qorObjectFunctions())) return JSCodeTokeniser::tokenType_qorfunction;
    return JSCodeTokeniser::tokenType_identifier;
}

// The editor looks colours up by token type number, so a new row has to stand at the position of
// its type. The two function types follow the ten that the shared reader and the name reader use
// in common with expressions.
const syntax_colour js_colours[] = {
    {"Error", "jed_js_error"},
    {"Comment", "jed_js_comment"},
    {"Keyword", "jed_js_keyword"},
    {"Identifier", "jed_js_identifier"},
    {"Integer", "jed_js_integer"},
    {"Float", "jed_js_float"},
    {"String", "jed_js_string"},
    {"Operator", "jed_js_operator"},
    {"Bracket", "jed_js_bracket"},
    {"Punctuation", "jed_js_punctuation"},
    {"JS Core Function", "jed_js_corefunction"},
    {"Qor JS Object Function", "jed_js_qorfunction"},
};

}  // namespace js_reading

int JSCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &s) {
    using namespace token_rules;
    // The true lets the shared reader take back-quoted text as a string, and js_numbers selects
    // the JavaScript number forms.
    static constexpr script_language js{js_numbers, true, js_reading::is_identifier_start, js_reading::read_identifier};
    return read_script_token(s, js);
}

syntax_colours JSCodeTokeniser::colours() { return {js_reading::js_colours, static_cast<int>(std::size(js_reading::js_colours))}; }

// The theme is read when this runs, so a scheme made earlier keeps its old colours.
juce::CodeEditorComponent::ColourScheme JSCodeTokeniser::getDefaultColourScheme() {
    return colour_scheme_from_theme(colours());
}

}  // namespace qor::editor
