// The snippet name proposal: see snippet_names.h.
#include "content/browser/snippet_names.h"

#include <cstdio>
#include <string>

namespace qor::content {

void favoritesave_proposal(char *out, std::size_t size, const char *classname, long serial) {
    if (!out || size == 0) return;
    std::string name = classname ? classname : "";
    for (char &c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '_';
    std::snprintf(out, size, "snippet-%s%.3ld", name.c_str(), serial);
}

}  // namespace qor::content
