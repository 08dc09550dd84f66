// The text rules of object-name completion, on UTF-8 texts with byte
// offsets: which token the caret is in, the text with its class name
// replaced, and the text with its last "@" word replaced by an attribute
// name. Plain functions, safe for any text and any offset.
#pragma once

#include <string>
#include <string_view>

namespace qor::patcher {

// 0 while the caret is in the first word (the class name), 1 in an
// argument, 2 once any later word begins with "@". *start (when given)
// receives the offset of the first non-blank character.
int completion_tokenmode(std::string_view text, long caret, long *start);

// The text with its first word (after leading white space) replaced by
// name; the selection after the name is at the name's length in bytes.
std::string completion_replacenametext(std::string_view name, std::string_view text, long *selstart,
                                       long *selend);

// The text with its last "@" word replaced by insert (an "@" and an
// attribute name), keeping what follows that word's first space; with no
// "@", insert is appended. *caret: just after the insert, or the end of the
// new text when there was no "@".
std::string completion_insertattribute(std::string_view text, std::string_view insert, long *caret);

// Whether the character is white space for these rules.
inline bool completion_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace qor::patcher
