/*
 * Splits the text of an object box at white space to tell which part the caret is in and to swap
 * its class name or its last "@" word. The functions work on byte offsets into the views they are
 * given, build any new text in a string of their own and keep no state between calls.
 */
#include "patcher/boxes/completion_text.h"

namespace qor::patcher {

int completion_tokenmode(std::string_view text, long caret, long *start) {
    std::size_t at = 0;
    while (at < text.size() && completion_blank(text[at])) ++at;
    if (start) *start = static_cast<long>(at);
    std::size_t space = at;
    while (space < text.size() && !completion_blank(text[space])) ++space;
    // With "cycle 440" the first word ends at 5: caret 5 still gives 0, caret 6 gives 1. Without a
    // blank after the first word the answer is 0 for any caret.
    if (space >= text.size() || caret < 0 || static_cast<std::size_t>(caret) <= space) return 0;
    // Any later word beginning with "@".
    bool word_start = true;
    // The scan runs to the end of the text, not to the caret, so an "@" word after the caret also
    // gives 2.
    for (std::size_t i = space; i < text.size(); ++i) {
        if (completion_blank(text[i])) {
            word_start = true;
            continue;
        }
        if (word_start && text[i] == '@') return 2;
        word_start = false;
    }
    return 1;
}

std::string completion_replacenametext(std::string_view name, std::string_view text, long *selstart,
                                       long *selend) {
    std::size_t at = 0;
    while (at < text.size() && completion_blank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !completion_blank(text[end])) ++end;
    std::string out;
    out.reserve(text.size() + name.size());
    out.append(text.substr(0, at));
    out.append(name);
    out.append(text.substr(end));
    if (selstart) *selstart = static_cast<long>(name.size());
    if (selend) *selend = static_cast<long>(name.size());
    return out;
}

std::string completion_insertattribute(std::string_view text, std::string_view insert, long *caret) {
    const std::size_t at = text.rfind('@');
    std::string out;
    if (at == std::string_view::npos) {
        out.append(text);
        out.append(insert);
        if (caret) *caret = static_cast<long>(out.size());
        return out;
    }
    out.append(text.substr(0, at));
    out.append(insert);
    // "foo @ba 1" with "@bar" becomes "foo @bar 1", caret 8: the old word is dropped up to its
    // space.
    const std::size_t space = text.find(' ', at);
    if (space != std::string_view::npos) out.append(text.substr(space));
    if (caret) *caret = static_cast<long>(at + insert.size());
    return out;
}

}  // namespace qor::patcher
