// The text of a string object, copied under its read lock ("<none>" for no
// string), for tests and fuzz targets that record what boxes send.
#pragma once

#include <string>

#include "qor/qor.h"

namespace qor::test {

inline std::string locked_text(t_string *s) {
    if (!s) return "<none>";
    string_rdlock(s);
    const char *t = string_getptr(s);
    std::string r = t ? t : "";
    string_rdunlock(s);
    return r;
}

}  // namespace qor::test
