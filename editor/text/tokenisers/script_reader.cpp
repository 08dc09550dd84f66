// The token reader JavaScript and the Tresk expressions share.
#include "editor/text/tokenisers/token_rules.h"

namespace qor::editor::token_rules {

namespace script_reading {

// Any kind but floating counts as an integer, so callers rule out none first.
int number_type(number_kind kind) { return kind == number_kind::floating ? script_float : script_integer; }

}  // namespace script_reading

// Reads one token and returns its type. The switch settles what the first character alone can
// decide; the rest falls to the tests below it. An unrecognised character is skipped before the
// error is returned, because a token that consumes nothing would leave the caller at the same
// place.
int read_script_token(Iterator &s, const script_language &language) {
    s.skipWhitespace();
    const juce::juce_wchar first = s.peekNextChar();
    switch (first) {
        case 0:
            s.skip();
            return script_error;
        // Tried as a number first, so ".5" is a float, while the dot in "a.b" is punctuation.
        case '.': {
            const number_kind kind = read_number(s, language.numbers);
            if (kind != number_kind::none) return script_reading::number_type(kind);
            s.skip();
            return script_punctuation;
        }
        case '-': {
            // "-5" is one number.
            s.skip();
            const number_kind kind = read_number(s, language.numbers);
            if (kind != number_kind::none) return script_reading::number_type(kind);
            // With no number after it, the minus joins a following "-" or "=", making "--" or "-="
            // one operator.
            skip_if_next(s, '-', '=');
            return script_operator;
        }
        case '/': {
            s.skip();
            const juce::juce_wchar next = s.peekNextChar();
            if (next == '/') {
                s.skipToEndOfLine();
                return script_comment;
            }
            if (next == '*') {
                // Steps over the opening star, so that it cannot be taken for the one that ends
                // the comment.
                s.skip();
                skip_block_comment(s);
                return script_comment;
            }
            skip_if_next(s, '=');
            return script_operator;
        }
        case '"':
        case '\'':
            skip_quoted(s);
            return script_string;
        case '`':
            // Leaves the switch, not the function: the character still goes through the tests
            // below.
            if (!language.backquote) break;
            skip_quoted(s);
            return script_string;
        default:
            break;
    }
    if (is_digit(first)) {
        const number_kind kind = read_number(s, language.numbers);
        if (kind != number_kind::none) return script_reading::number_type(kind);
        s.skip();
        return script_error;
    }
    // Consumes the operator itself, unlike the bracket and punctuation tests, which need a skip
    // after them.
    if (read_operator(s, first)) return script_operator;
    if (is_bracket(first)) {
        s.skip();
        return script_bracket;
    }
    if (is_punctuation(first)) {
        s.skip();
        return script_punctuation;
    }
    // The name's first character is still unread here; the language's reader consumes it with the
    // rest.
    if (language.identifier_start(first)) return language.identifier(s);
    s.skip();
    return script_error;
}

}  // namespace qor::editor::token_rules
