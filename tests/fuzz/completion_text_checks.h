// What must hold for any typed text and caret position through the text
// rules of completion: the token mode is 0, 1 or 2 and its start lies in the
// text; replacing the class name keeps the leading blanks and what follows
// the first word, and the selection is the name's length; inserting an
// attribute keeps what precedes the last "@" and leaves the caret inside
// the new text just after the insert. Input: two bytes of caret (signed),
// then the name, a zero byte, the text (a missing zero: the name is empty).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "patcher/boxes/completion_text.h"

namespace qor::fuzz {

inline std::string completion_text_check(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return {};
    const long caret = static_cast<std::int16_t>(data[0] | (data[1] << 8));
    const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::size_t zero = rest.find('\0');
    const std::string name = zero == std::string::npos ? std::string() : rest.substr(0, zero);
    const std::string text = zero == std::string::npos ? rest : rest.substr(zero + 1);

    long start = -1;
    const int mode = qor::patcher::completion_tokenmode(text, caret, &start);
    if (mode < 0 || mode > 2) return "token mode out of range";
    if (start < 0 || static_cast<std::size_t>(start) > text.size()) return "token start outside the text";
    if (caret <= start && mode != 0) return "a caret before the first word is not in the class name";

    long s = -1, e = -1;
    const std::string replaced = qor::patcher::completion_replacenametext(name, text, &s, &e);
    if (s != static_cast<long>(name.size()) || e != s) return "selection is not the name's length";
    const std::string blanks = text.substr(0, static_cast<std::size_t>(start));
    if (replaced.compare(0, blanks.size(), blanks) != 0) return "leading blanks lost";
    if (replaced.compare(blanks.size(), name.size(), name) != 0) return "name not in place";
    std::size_t end = static_cast<std::size_t>(start);
    while (end < text.size() && !qor::patcher::completion_blank(text[end])) ++end;
    if (replaced.substr(blanks.size() + name.size()) != text.substr(end)) return "the rest changed";

    const std::string insert = "@" + name;
    long at = -1;
    const std::string inserted = qor::patcher::completion_insertattribute(text, insert, &at);
    if (at < static_cast<long>(insert.size()) || static_cast<std::size_t>(at) > inserted.size())
        return "caret outside the new text";
    if (inserted.compare(static_cast<std::size_t>(at) - insert.size(), insert.size(), insert) != 0)
        return "insert not before the caret";
    const std::size_t last = text.rfind('@');
    const std::string before = last == std::string::npos ? text : text.substr(0, last);
    if (inserted.compare(0, before.size(), before) != 0) return "text before the last @ changed";
    return {};
}

}  // namespace qor::fuzz
