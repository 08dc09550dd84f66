// The project view's texts and looks: see project_names.h.
#include "content/browser/project_names.h"

#include "content/database/ascii_fold.h"

namespace qor::content {

namespace {

// ASCII blanks, without the locale's calls on every character.
inline bool name_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Null text and text made of blanks both give an empty string, which project_name_passes takes as
// no filter. "My Patch" becomes "mypatch".
std::string project_filter_form(const char *text) {
    std::string out;
    if (!text) return out;
    for (const char *p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (name_blank(c)) continue;
        out.push_back(static_cast<char>(ascii_lower(c)));
    }
    return out;
}

// Folds the name as project_filter_form folds the filter, then looks for the filter anywhere in
// it: "My Patch" passes both "patch" and "yp". A null name counts as empty and passes only an
// empty filter.
bool project_name_passes(const char *name, const std::string &filter) {
    if (filter.empty()) return true;
    // The name's filter form, in a buffer kept between calls.
    thread_local std::string form;
    // The buffer still holds the last name checked on this thread, so it is emptied first.
    form.clear();
    for (const char *p = name ? name : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!name_blank(c)) form.push_back(static_cast<char>(ascii_lower(c)));
    }
    return form.find(filter) != std::string::npos;
}

int project_compare_names(const char *a, const char *b) {
    const auto *p = reinterpret_cast<const unsigned char *>(a ? a : "");
    const auto *q = reinterpret_cast<const unsigned char *>(b ? b : "");
    for (;; ++p, ++q) {
        const int x = ascii_lower(*p), y = ascii_lower(*q);
        // Stops at the first difference or at the common end. "ab" against "ABC" compares 0 with
        // 'c' and gives -99.
        if (x != y || !x) return x - y;
    }
}

project_row_style project_row_style_for(long flags, bool viewmode) {
    project_row_style s{};
    s.bold = (flags & 1) != 0;
    // Italic is the state with the bit clear: flags 0 gives a plain-weight italic row.
    s.italic = (flags & 4) == 0;
    // Bit 16 wins over bit 8 when both are set.
    s.colour = (flags & 16) ? "qorwindow_warningtext" : (flags & 8) ? "qorwindow_errortext" : "qorwindow_posttext";
    const bool top = (flags & 2) != 0;
    s.iconX = viewmode || top ? 26 : 36;
    s.textX = top || viewmode ? 48 : 58;
    s.alpha = top ? 1.0f : 0.7f;
    s.outline = (flags & 32) != 0;
    return s;
}

}  // namespace qor::content
