// What must hold for each of the six tokenisers over any text: every token
// moves the iterator on (but at the end of the text), no token ends past
// the end, every type is one of the tokeniser's scheme, and the tokens read
// from the start of a line (as the editor reads a line from a cached
// position) cover the line exactly. Shared by the fuzz targets and the
// replay of their corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/text/tokenisers/tokenisers.h"
#include "platform/toolkit_text.h"

namespace qor::fuzz {

inline constexpr int kTokeniserCount = 6;

inline const char *tokeniser_name(int which) {
    static const char *const names[kTokeniserCount] = {"js", "json", "coll", "expr", "lua", "cpp"};
    return which >= 0 && which < kTokeniserCount ? names[which] : "?";
}

inline std::unique_ptr<juce::CodeTokeniser> make_tokeniser(int which) {
    using namespace qor::editor;
    switch (which) {
        case 0: return std::make_unique<JSCodeTokeniser>();
        case 1: return std::make_unique<JSONCodeTokeniser>();
        case 2: return std::make_unique<CollCodeTokeniser>();
        case 3: return std::make_unique<ExprCodeTokeniser>();
        case 4: return std::make_unique<QorLuaCodeTokeniser>();
        case 5: return std::make_unique<QorCPlusPlusCodeTokeniser>();
        default: return nullptr;
    }
}

// The number of token types of the tokeniser's scheme.
inline int tokeniser_types(int which) {
    using namespace qor::editor;
    switch (which) {
        case 0: return JSCodeTokeniser::colours().count;
        case 1: return JSONCodeTokeniser::colours().count;
        case 2: return CollCodeTokeniser::colours().count;
        case 3: return ExprCodeTokeniser::colours().count;
        case 4: return QorLuaCodeTokeniser::colours().count;
        case 5: return QorCPlusPlusCodeTokeniser::colours().count;
        default: return 0;
    }
}

// Reads tokens from the iterator until it reaches limit (a position) or the
// end; "" when every token held.
inline std::string walk_tokens(juce::CodeTokeniser &t, juce::CodeDocument::Iterator &it, int limit, int total,
                               int types) {
    for (int guard = 0; guard <= total + 2; ++guard) {
        const int before = it.getPosition();
        if (before >= limit) return {};
        const int type = t.readNextToken(it);
        const int after = it.getPosition();
        if (after > total) return "a token ends past the end at " + std::to_string(after);
        if (type < 0 || type >= types) return "type " + std::to_string(type) + " at " + std::to_string(before);
        if (after <= before) {
            if (before < total) return "a token did not advance at " + std::to_string(before);
            return {};
        }
    }
    return "more tokens than characters";
}

inline std::string tokeniser_check_one(int which, const juce::String &text) {
    std::unique_ptr<juce::CodeTokeniser> t = make_tokeniser(which);
    const int types = tokeniser_types(which);
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    const int total = doc.getAllContent().length();
    juce::CodeDocument::Iterator whole(doc);
    if (std::string e = walk_tokens(*t, whole, total, total, types); !e.empty()) return e;
    if (whole.getPosition() < total)
        return "the tokens stop at " + std::to_string(whole.getPosition());
    // Each line read from its start, as the editor does: the tokens that
    // start inside the line reach its end.
    for (int line = 0; line < doc.getNumLines(); ++line) {
        const juce::CodeDocument::Position start(doc, line, 0);
        const int end = start.getPosition() + doc.getLine(line).length();
        juce::CodeDocument::Iterator it(start);
        if (std::string e = walk_tokens(*t, it, end, total, types); !e.empty())
            return "line " + std::to_string(line) + ": " + e;
        if (it.getPosition() < end) return "line " + std::to_string(line) + " is not covered";
    }
    return {};
}

// The bytes as the editor would show them (ill-formed UTF-8 repaired).
inline std::string tokeniser_check(int which, const std::uint8_t *data, std::size_t size) {
    const juce::String text = qor::platform::toolkit_string(reinterpret_cast<const char *>(data), size);
    std::string e = tokeniser_check_one(which, text);
    return e.empty() ? e : std::string(tokeniser_name(which)) + ": " + e;
}

// Every tokeniser over the input (the corpus replay).
inline std::string tokeniser_check_all(const std::uint8_t *data, std::size_t size) {
    for (int which = 0; which < kTokeniserCount; ++which)
        if (std::string e = tokeniser_check(which, data, size); !e.empty()) return e;
    return {};
}

}  // namespace qor::fuzz
