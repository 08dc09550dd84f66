// The popup's readings of values: the opacity readout and clipboard text as
// a colour (see colour_popup.h). Kept apart from the popup's window so that
// the palette fuzz target can take them alone.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/colours/colour_popup.h"

namespace qor::editor::colours {

long colorpopup_percent(double alpha) {
    if (!(alpha > 0)) return 0;
    // A hair over, so that 0.29 reads 29 and not the 28.999... it multiplies to.
    return static_cast<long>(std::trunc(alpha * 100.0 + 1e-9));
}

bool colorpopup_parsecolour(const char *text, t_jrgba *colour) {
    if (!text || !colour) return false;
    double v[4] = {0, 0, 0, 1};
    int n = 0;
    const char *p = text;
    while (n < 4) {
        char *end = nullptr;
        errno = 0;
        const double d = std::strtod(p, &end);
        if (end == p) break;
        v[n++] = d;
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (n >= 3) {
        if (n == 3) v[3] = 1.0;
        for (double &c : v) c = !(c > 0) ? 0 : std::min(c, 1.0);
        *colour = t_jrgba{v[0], v[1], v[2], v[3]};
        return true;
    }
    // Otherwise six hexadecimal digits, with one "#" before them; surrounding
    // blanks are allowed.
    p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#') ++p;
    const char *digits = p;
    while (std::isxdigit(static_cast<unsigned char>(*p))) ++p;
    const long count = static_cast<long>(p - digits);
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (count != 6 || *p) return false;
    const unsigned long h = std::strtoul(std::string(digits, 6).c_str(), nullptr, 16);
    *colour = t_jrgba{static_cast<double>((h >> 16) & 255) / 255.0, static_cast<double>((h >> 8) & 255) / 255.0,
                      static_cast<double>(h & 255) / 255.0, 1.0};
    return true;
}

}  // namespace qor::editor::colours
