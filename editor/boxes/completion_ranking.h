// The order in which the completion popup lists names: the typed word
// itself, then names used before (most recent first), then names beginning
// with the word (a preferred "winner" on top), then names beginning with it
// in another case, then the rest.
#pragma once

#include <set>
#include <vector>

#include "qor/qor.h"

namespace qor::editor {

// The names ranked against the typed word; history maps names to recency
// stamps (null: no history). *lost: input count less output count.
std::vector<symbol *> completion_rank(const std::vector<symbol *> &names, const char *word, t_hashtab *history,
                                      const std::set<symbol *> &winners, long *lost = nullptr);

}  // namespace qor::editor
