/*
 * Ranks candidate names against a typed word by sorting them into groups and then joining the
 * groups. Names with a nonzero history stamp leave their group for one of two used groups, which
 * are ordered by stamp. One name is then picked for the top, and the remainder of each group
 * follows it, so a non-null name is neither dropped nor doubled.
 */
#include "editor/boxes/completion_ranking.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qor::editor {

namespace {

t_atom_long stamp(t_hashtab *history, symbol *s) {
    // Zero means unused: no table, no entry and a stored stamp of 0 all look the same to the
    // callers.
    t_atom_long v = 0;
    if (history && hashtab_lookuplong(history, s, &v) == 0) return v;
    return 0;
}

// By stamp, highest first; of equal stamps the later one first.
void history_sort(std::vector<symbol *> &v, t_hashtab *history) {
    std::vector<std::pair<t_atom_long, std::size_t>> keys;
    for (std::size_t i = 0; i < v.size(); ++i) keys.emplace_back(stamp(history, v[i]), i);
    std::vector<std::size_t> order(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a].first != keys[b].first) return keys[a].first > keys[b].first;
        return a > b;
    });
    std::vector<symbol *> out;
    out.reserve(v.size());
    for (std::size_t i : order) out.push_back(v[i]);
    v.swap(out);
}

// Moves the names with a history entry from `from` to the end of `to`.
void move_used(std::vector<symbol *> &from, std::vector<symbol *> &to, t_hashtab *history) {
    std::vector<symbol *> kept;
    for (symbol *s : from) (stamp(history, s) != 0 ? to : kept).push_back(s);
    from.swap(kept);
}

bool begins(const char *name, const char *word, bool nocase) {
    // An empty word matches every name, so with nothing typed all nonempty names land in the first
    // group.
    for (; *word; ++name, ++word) {
        if (!*name) return false;
        if (nocase ? std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*word))
                   : *name != *word)
            return false;
    }
    return true;
}

// Takes the first name satisfying pred out of v.
symbol *take_first(std::vector<symbol *> &v, const std::set<symbol *> *only) {
    // A null set accepts any name; otherwise membership is by symbol pointer, not by spelling.
    for (auto it = v.begin(); it != v.end(); ++it)
        if (!only || only->count(*it)) {
            symbol *s = *it;
            v.erase(it);
            return s;
        }
    return nullptr;
}

}  // namespace

std::vector<symbol *> completion_rank(const std::vector<symbol *> &names, const char *word, t_hashtab *history,
                                      const std::set<symbol *> &winners, long *lost) {
    if (!word) word = "";
    symbol *exact = nullptr;
    std::vector<symbol *> P, C, O, HP, HO;
    for (symbol *s : names) {
        if (!s) continue;
        // Only the first exact match is set aside; a repeat of it falls through and counts as a
        // prefix match.
        if (!exact && !std::strcmp(s->name, word)) {
            exact = s;
            continue;
        }
        if (begins(s->name, word, false))
            P.push_back(s);
        else if (begins(s->name, word, true))
            C.push_back(s);
        else
            O.push_back(s);
    }
    if (history) {
        move_used(P, HP, history);
        history_sort(HP, history);
        move_used(C, HP, history);
        // Sorting again merges both cases by stamp, but ties turn twice: tied a, b become b, a,
        // then with a tied c appended the result is c, a, b.
        history_sort(HP, history);
        move_used(O, HO, history);
        history_sort(HO, history);
    }
    symbol *top = exact;
    if (!top) top = take_first(HP, nullptr);
    // A winner counts only when no used name begins with the word. For "me" with metro, winner
    // message and a used button, the result is message, button, metro.
    if (!top) top = take_first(P, &winners);
    if (!top) top = take_first(P, nullptr);
    if (!top) top = take_first(C, nullptr);
    if (!top) top = take_first(HO, nullptr);
    if (!top) top = take_first(O, &winners);
    if (!top) top = take_first(O, nullptr);
    std::vector<symbol *> out;
    out.reserve(names.size());
    if (top) out.push_back(top);
    for (auto *group : {&HP, &HO, &P, &C, &O}) out.insert(out.end(), group->begin(), group->end());
    // The difference is the number of null entries skipped above.
    if (lost) *lost = static_cast<long>(names.size()) - static_cast<long>(out.size());
    return out;
}

}  // namespace qor::editor
