// ASCII letters to lower case and every other byte as it is: how the
// database's LIKE compares letters, and how the searches and the name filters
// fold texts without the locale's calls on every character.
#pragma once

namespace qor::content {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
inline unsigned char ascii_lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace qor::content
