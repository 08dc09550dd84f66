// JSON and coll files: no comments, C-family numbers, double and single
// quotes, bare words. A key is coloured as an identifier: in JSON a string
// followed by ":" and every bare word; in a coll file the index before the
// first "," of an entry (a string, a bare word or a number written with a
// leading digit). The white space read while looking for the ":" or ","
// belongs to the token.
#include "editor/text/tokenisers/token_rules.h"
#include "editor/text/tokenisers/tokenisers.h"

namespace qor::editor {

namespace data_reading {

using namespace token_rules;

enum class data_format { json, coll };

bool is_identifier_start(juce::juce_wchar c) { return juce::CharacterFunctions::isLetter(c) || c == '_' || c == '@'; }
bool is_identifier_body(juce::juce_wchar c) {
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '@';
}

// Skips white space; whether the next character is the key mark.
bool key_follows(Iterator &s, juce::juce_wchar mark) {
    s.skipWhitespace();
    return s.peekNextChar() == mark;
}

int number_type(number_kind kind) { return kind == number_kind::floating ? jsonType_float : jsonType_integer; }

int read_data_token(Iterator &s, data_format format) {
    s.skipWhitespace();
    const juce::juce_wchar first = s.peekNextChar();
    const juce::juce_wchar key_mark = format == data_format::json ? ':' : ',';
    if (first == 0) {
        s.skip();
        return jsonType_error;
    }
    if (is_digit(first)) {
        const number_kind kind = read_number(s, c_numbers);
        if (kind == number_kind::none) {
            s.skip();
            return jsonType_error;
        }
        if (format == data_format::coll && key_follows(s, key_mark)) return jsonType_identifier;
        return number_type(kind);
    }
    if (first == '.') {
        const number_kind kind = read_number(s, c_numbers);
        if (kind != number_kind::none) return number_type(kind);
        s.skip();
        return jsonType_punctuation;
    }
    if (first == '-') {
        s.skip();
        const number_kind kind = read_number(s, c_numbers);
        if (kind != number_kind::none) return number_type(kind);
        skip_if_next(s, '-', '=');
        return jsonType_operator;
    }
    if (first == '"' || first == '\'') {
        skip_quoted(s);
        return key_follows(s, key_mark) ? jsonType_identifier : jsonType_string;
    }
    if (first == '/') {
        s.skip();
        skip_if_next(s, '=');
        return jsonType_operator;
    }
    if (read_operator(s, first)) return jsonType_operator;
    if (is_bracket(first)) {
        s.skip();
        return jsonType_bracket;
    }
    if (is_punctuation(first)) {
        s.skip();
        return jsonType_punctuation;
    }
    if (is_identifier_start(first)) {
        while (is_identifier_body(s.peekNextChar())) s.skip();
        if (format == data_format::json) return jsonType_identifier;
        return key_follows(s, key_mark) ? jsonType_identifier : jsonType_string;
    }
    s.skip();
    return jsonType_error;
}

// One table for both.
const syntax_colour data_colours[] = {
    {"Error", "jed_js_error"},
    {"Identifier", "jed_js_corefunction"},
    {"Integer", "jed_js_integer"},
    {"Float", "jed_js_float"},
    {"String", "jed_js_string"},
    {"Operator", "jed_js_operator"},
    {"Bracket", "jed_js_bracket"},
    {"Punctuation", "jed_js_punctuation"},
};

}  // namespace data_reading

int JSONCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &s) { return data_reading::read_data_token(s, data_reading::data_format::json); }

syntax_colours JSONCodeTokeniser::colours() { return {data_reading::data_colours, static_cast<int>(std::size(data_reading::data_colours))}; }

juce::CodeEditorComponent::ColourScheme JSONCodeTokeniser::getDefaultColourScheme() {
    return colour_scheme_from_theme(colours());
}

int CollCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &s) { return data_reading::read_data_token(s, data_reading::data_format::coll); }

syntax_colours CollCodeTokeniser::colours() { return JSONCodeTokeniser::colours(); }

juce::CodeEditorComponent::ColourScheme CollCodeTokeniser::getDefaultColourScheme() {
    return colour_scheme_from_theme(colours());
}

}  // namespace qor::editor
