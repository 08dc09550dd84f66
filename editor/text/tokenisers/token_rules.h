// The reading rules the tokenisers of our own share: numbers in the C
// family's form and in JavaScript's, operators, quoted strings, comments and
// names gathered into a fixed buffer. Nothing here allocates: it runs for
// every visible line at each layout of an editor.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace qor::editor::token_rules {

using Iterator = juce::CodeDocument::Iterator;

enum class number_kind { none, integer, floating };

inline bool is_digit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }
inline bool is_hex_digit(juce::juce_wchar c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_octal_digit(juce::juce_wchar c) { return c >= '0' && c <= '7'; }
inline bool is_binary_digit(juce::juce_wchar c) { return c == '0' || c == '1'; }

// The number forms differ between the C family and JavaScript in these.
struct number_syntax {
    bool underscores;     // "_" counts as a digit after the first
    bool prefixed_octal;  // octal is "0o…"; else "0" and an octal digit
    bool binary;          // "0b…"
    const char *suffixes;
};
inline constexpr number_syntax c_numbers{false, false, false, "lLuU"};
inline constexpr number_syntax js_numbers{true, true, true, "lLnNuU"};

// One optional suffix letter; fails when a letter or digit follows.
inline bool skip_suffix(Iterator &s, const number_syntax &syntax) {
    const juce::juce_wchar c = s.peekNextChar();
    for (const char *p = syntax.suffixes; *p; ++p)
        if (c == static_cast<juce::juce_wchar>(*p)) {
            s.skip();
            break;
        }
    return !juce::CharacterFunctions::isLetterOrDigit(s.peekNextChar());
}

// Digits (and underscores when the syntax has them) passing the test; the
// count of characters taken.
template <typename Test>
int skip_digits(Iterator &s, Test is_digit_of_form, bool underscores) {
    int n = 0;
    for (juce::juce_wchar c = s.peekNextChar(); is_digit_of_form(c) || (underscores && c == '_'); c = s.peekNextChar()) {
        s.skip();
        ++n;
    }
    return n;
}

inline bool read_float(Iterator &s, const number_syntax &syntax) {
    int digits = skip_digits(s, is_digit, syntax.underscores);
    const bool point = s.peekNextChar() == '.';
    if (point) {
        s.skip();
        digits += skip_digits(s, is_digit, syntax.underscores);
    }
    if (digits == 0) return false;
    juce::juce_wchar c = s.peekNextChar();
    const bool exponent = c == 'e' || c == 'E';
    if (exponent) {
        s.skip();
        c = s.peekNextChar();
        if (c == '+' || c == '-') s.skip();
        if (skip_digits(s, is_digit, false) == 0) return false;
    }
    c = s.peekNextChar();
    if (c == 'f' || c == 'F')
        s.skip();
    else if (!exponent && !point)
        return false;
    return true;
}

// "0" and one of the two letters, then at least one digit of the form.
template <typename Test>
bool read_prefixed(Iterator &s, juce::juce_wchar lower, juce::juce_wchar upper, Test is_digit_of_form,
                   const number_syntax &syntax) {
    if (s.nextChar() != '0') return false;
    const juce::juce_wchar c = s.nextChar();
    if (c != lower && c != upper) return false;
    if (!is_digit_of_form(s.peekNextChar())) return false;
    s.skip();
    skip_digits(s, is_digit_of_form, syntax.underscores);
    return skip_suffix(s, syntax);
}

// The C family's octal: "0" and an octal digit, then octal digits.
inline bool read_bare_octal(Iterator &s, const number_syntax &syntax) {
    if (s.nextChar() != '0') return false;
    if (!is_octal_digit(s.nextChar())) return false;
    skip_digits(s, is_octal_digit, false);
    return skip_suffix(s, syntax);
}

inline bool read_decimal(Iterator &s, const number_syntax &syntax) {
    if (!is_digit(s.peekNextChar())) return false;
    s.skip();
    skip_digits(s, is_digit, syntax.underscores);
    return skip_suffix(s, syntax);
}

// The number at the iterator: float, hexadecimal, octal, (binary,) decimal,
// the first form that matches; none leaves the iterator where it was.
inline number_kind read_number(Iterator &s, const number_syntax &syntax) {
    const Iterator start(s);
    if (read_float(s, syntax)) return number_kind::floating;
    s = start;
    if (read_prefixed(s, 'x', 'X', is_hex_digit, syntax)) return number_kind::integer;
    s = start;
    if (syntax.prefixed_octal ? read_prefixed(s, 'o', 'O', is_octal_digit, syntax) : read_bare_octal(s, syntax))
        return number_kind::integer;
    s = start;
    if (syntax.binary && read_prefixed(s, 'b', 'B', is_binary_digit, syntax)) return number_kind::integer;
    s = start;
    if (read_decimal(s, syntax)) return number_kind::integer;
    s = start;
    return number_kind::none;
}

inline void skip_if_next(Iterator &s, juce::juce_wchar c) {
    if (s.peekNextChar() == c) s.skip();
}
inline void skip_if_next(Iterator &s, juce::juce_wchar c1, juce::juce_wchar c2) {
    const juce::juce_wchar c = s.peekNextChar();
    if (c == c1 || c == c2) s.skip();
}

// Up to and including the same quote; a backslash takes the next character
// into the string; the end of the text ends it.
inline void skip_quoted(Iterator &s) {
    const juce::juce_wchar quote = s.nextChar();
    for (;;) {
        const juce::juce_wchar c = s.nextChar();
        if (c == quote || c == 0) return;
        if (c == '\\') s.skip();
    }
}

// After "/*": to the first "*/" or the end of the text.
inline void skip_block_comment(Iterator &s) {
    bool star = false;
    for (;;) {
        const juce::juce_wchar c = s.nextChar();
        if (c == 0 || (c == '/' && star)) return;
        star = c == '*';
    }
}

// The operators every reader shares. The first character is still at the
// iterator; false when it is not one of them.
inline bool read_operator(Iterator &s, juce::juce_wchar first) {
    switch (first) {
        case '+':
            s.skip();
            skip_if_next(s, '+', '=');
            return true;
        case '!':
        case '%':
        case '*':
        case '=':
            s.skip();
            skip_if_next(s, '=');
            return true;
        case '<':
        case '>':
        case '&':
        case '^':
        case '|':
            // "<=", "<<", "<<=", "&&", "&&=" and so on.
            s.skip();
            if (s.peekNextChar() == '=') {
                s.skip();
            } else if (s.peekNextChar() == first) {
                s.skip();
                skip_if_next(s, '=');
            }
            return true;
        case '?':
        case '~':
            s.skip();
            return true;
        default:
            return false;
    }
}

inline bool is_bracket(juce::juce_wchar c) {
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}
inline bool is_punctuation(juce::juce_wchar c) { return c == ',' || c == ':' || c == ';'; }

// The next character that is not white space, without moving the iterator.
inline juce::juce_wchar next_after_whitespace(const Iterator &s) {
    Iterator ahead(s);
    ahead.skipWhitespace();
    return ahead.peekNextChar();
}

// A name gathered into a fixed buffer: names longer than 64 characters are
// plain identifiers whatever they spell, so the buffer keeps 65 and the
// length counts on.
struct name_buffer {
    static constexpr int kept = 65;
    juce::juce_wchar chars[kept + 1] = {};
    int length = 0;

    void add(juce::juce_wchar c) {
        if (length < kept) chars[length] = c;
        ++length;
    }
    bool equals(const char *word) const {
        int i = 0;
        for (; i < length && i < kept; ++i)
            if (word[i] == 0 || static_cast<juce::juce_wchar>(static_cast<unsigned char>(word[i])) != chars[i]) return false;
        return length <= kept && word[i] == 0;
    }
    bool equals(const juce::String &word) const {
        auto p = word.getCharPointer();
        for (int i = 0; i < length; ++i) {
            if (i >= kept) return false;
            const juce::juce_wchar c = p.getAndAdvance();
            if (c == 0 || c != chars[i]) return false;
        }
        return p.isEmpty();
    }
    // The first of the null-terminated list spelled by the name.
    bool in(const char *const *words) const {
        for (; *words; ++words)
            if (equals(*words)) return true;
        return false;
    }
    bool in(const juce::StringArray &words) const {
        for (const juce::String &w : words)
            if (equals(w)) return true;
        return false;
    }
};

}  // namespace qor::editor::token_rules

namespace qor::editor::token_rules {

// JavaScript and the Tresk expressions read the same tokens but for their
// names, numbers and quotes; both number their types alike: 0 error,
// 1 comment, 2 keyword, 3 identifier, 4 integer, 5 float, 6 string,
// 7 operator, 8 bracket, 9 punctuation (names may answer more).
enum script_type {
    script_error = 0,
    script_comment,
    script_keyword,
    script_identifier,
    script_integer,
    script_float,
    script_string,
    script_operator,
    script_bracket,
    script_punctuation
};
struct script_language {
    number_syntax numbers;
    bool backquote;  // "`" quotes a string too
    bool (*identifier_start)(juce::juce_wchar c);
    // Reads the name at the iterator; its type.
    int (*identifier)(Iterator &s);
};
int read_script_token(Iterator &s, const script_language &language);

}  // namespace qor::editor::token_rules
