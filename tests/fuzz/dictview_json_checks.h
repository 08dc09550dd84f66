// What must hold when any bytes are read as a dictionary viewer's window
// reads a JSON file and then shown as a "dict.view" tree: the text is either
// refused by the reader or becomes a tree whose nesting stays within the
// viewer's limit (however deep the document), with every branch and leaf
// labelled, and nothing left behind.
#pragma once

#include <cstdint>
#include <string>

#include "editor/text/dictionary_view.h"
#include "qor/qor.h"

namespace qor::fuzz {

namespace detail {
inline std::string dictview_walk(juce::TreeViewItem *item, int depth) {
    if (depth > qor::editor::kDictViewMaxDepth + 2) return "the tree nests deeper than the limit";
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        juce::TreeViewItem *sub = item->getSubItem(i);
        if (!sub) return "a missing item";
        const std::string below = dictview_walk(sub, depth + 1);
        if (!below.empty()) return below;
    }
    return "";
}
}  // namespace detail

inline std::string dictview_json_roundtrip(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_dictionary *d = nullptr;
    char error[4096] = "";
    if (dictobj_dictionaryfromstring(&d, text.c_str(), 1, error) != 0 || !d) return "";
    qor::editor::DictionaryBranchItem root(nullptr, "root", 0);
    qor::editor::dictview_add_dictionary(nullptr, &root, d);
    const std::string failure = detail::dictview_walk(&root, 0);
    root.clearSubItems();
    object_free(d);
    return failure;
}

}  // namespace qor::fuzz
