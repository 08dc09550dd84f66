// Whether a name typed for a prototype can name its file ("<name>.qorproto")
// inside the prototype folder: not empty, no folder separators, no "..",
// no control characters.
#pragma once

#include <cstring>

namespace qor::editing {

inline bool prototype_name_ok(const char *name) {
    if (!name || !*name || std::strstr(name, "..")) return false;
    for (const char *c = name; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7f || u == '/' || u == '\\' || u == ':') return false;
    }
    return true;
}

}  // namespace qor::editing
