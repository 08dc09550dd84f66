// Four-character file types as text, for tests of the format table and the
// file references.
#pragma once

#include <string>

#include "qor/qor.h"

namespace qor::test {

// The type written as its four characters ("TEXT").
inline t_fourcc code(const char *text) {
    t_fourcc c = 0;
    fileformat_cstrtofiletype(text, &c);
    return c;
}

// The four characters of a type; empty for type 0.
inline std::string text_of(t_fourcc c) {
    char text[5];
    fileformat_typetostring(c, text);
    return c ? text : "";
}

}  // namespace qor::test
