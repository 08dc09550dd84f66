// The snippet name proposal: see snippet_names.h.
#include "content/browser/snippet_names.h"

#include <cstdio>
#include <string>

namespace qor::content {

void favoritesave_proposal(char *out, std::size_t size, const char *classname, long serial) {
    if (!out || size == 0) return;
    std::string name = classname ? classname : "";
    // The cast matters where char is signed: bytes of UTF-8 letters are negative there and would
    // pass for control characters, turning "é" into two underscores.
    for (char &c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '_';
    // The precision pads with zeros but never shortens: class "a/b" gives "snippet-a_b007" for
    // serial 7 and "snippet-a_b1234" for 1234.
    std::snprintf(out, size, "snippet-%s%.3ld", name.c_str(), serial);
}

bool projectsave_copyname(char *out, std::size_t size, const char *name,
                          const std::function<bool(const char *candidate)> &taken) {
    if (!out || size == 0) return false;
    out[0] = 0;
    char candidate[256];
    for (long n = 0; n < kProjectCopyTries; ++n) {
        char suffix[32] = "";
        if (n > 0) std::snprintf(suffix, sizeof suffix, " %ld", n);
        std::snprintf(candidate, sizeof candidate, "%s Copy%s", name ? name : "", suffix);
        // An empty function would throw if called, so without a test the first candidate is
        // accepted.
        if (taken && taken(candidate)) continue;
        std::snprintf(out, size, "%s", candidate);
        return true;
    }
    return false;
}

}  // namespace qor::content
