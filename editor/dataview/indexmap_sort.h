// The bottom-up merge of runs that orders a section: when merging, the head
// of the earlier run goes first when first_before(left, right) holds, else
// the head of the later run. A test that holds for equal items therefore
// keeps their order; one that fails for them swaps equal neighbours.
#pragma once

#include <algorithm>
#include <vector>

namespace qor::editor::dataview {

template <typename T, typename F>
void merge_sort(std::vector<T> &items, F first_before) {
    const size_t n = items.size();
    if (n < 2) return;
    std::vector<T> scratch(n);
    std::vector<T> *from = &items, *to = &scratch;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) (*to)[k++] = first_before((*from)[i], (*from)[j]) ? (*from)[i++] : (*from)[j++];
            while (i < mid) (*to)[k++] = (*from)[i++];
            while (j < hi) (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    if (from != &items) items.swap(scratch);
}

}  // namespace qor::editor::dataview
