// Kernel-internal side of the atom text layer: the character class and the
// number rule that the lexers and the writer share.
#pragma once

#include <cstddef>
#include <string>

#include "qor/qor_types.h"

namespace qor::kernel {

// The blank and the control characters 9 to 13.
inline bool is_text_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// How the lexers read a token of n characters as a number.
enum class number_kind { none, integer, hex_integer, real };
number_kind classify_number(const char *token, std::size_t n);

// One symbol (with dollsym, an argument placeholder's word, after its "$") as
// the message-buffer text forms write it: quoted when it is empty, holds
// whitespace or reads as a number, and escaped so that the current lexer
// reads it back; commas and semicolons stay bare when the reader takes them
// as text (lexer flags 1 and 2 in as_text), and a dollar sign is escaped only
// where it would read as a placeholder (a word beginning "$" and a digit).
void append_buffer_symbol(std::string &out, const symbol *s, bool dollsym, long as_text);

// What the current lexer, with the given flags, passes over at the end of a
// text that is not finished: a double quote that is never closed (the word
// after it is read as if unquoted), or a backslash that ends the text and so
// escapes nothing (it is dropped). Nothing is said for a text the older
// lexer reads.
struct unfinished_text {
    bool open_quote = false;
    bool lone_backslash = false;
    explicit operator bool() const { return open_quote || lone_backslash; }
};
unfinished_text text_unfinished(const char *text, long len, long flags);

}  // namespace qor::kernel
