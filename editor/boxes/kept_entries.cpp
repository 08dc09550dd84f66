#include "editor/boxes/kept_entries.h"

namespace qor::editor {

t_dictionary *kept_entries_take(t_jbox *b, t_dictionary *d) {
    if (!b || !d) return nullptr;
    long n = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0 || !keys) return nullptr;
    static symbol *const own[] = {gensym("text"),       gensym("linecount"), gensym("presentation_linecount"),
                                  gensym("id"),         gensym("qorclass"),  gensym("numinlets"),
                                  gensym("numoutlets"), gensym("outlettype")};
    t_dictionary *kept = nullptr;
    for (long i = 0; i < n; ++i) {
        symbol *key = keys[i];
        bool skip = object_attr_get(&b->b_ob, key) != nullptr;
        for (symbol *o : own) skip = skip || key == o;
        if (skip) continue;
        if (!kept) kept = dictionary_new();
        symbol *list[2] = {key, nullptr};
        if (kept) dictionary_copyentries(d, kept, list);
    }
    dictionary_freekeys(d, n, keys);
    if (kept && dictionary_getentrycount(kept) == 0) {
        object_free(kept);
        kept = nullptr;
    }
    return kept;
}

void kept_entries_append(t_dictionary *kept, t_dictionary *saved) {
    if (kept && saved) dictionary_copyunique(saved, kept);
}

}  // namespace qor::editor
