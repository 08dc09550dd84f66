#include "editor/boxes/kept_entries.h"

namespace qor::editor {

t_dictionary *kept_entries_take(t_jbox *b, t_dictionary *d) {
    if (!b || !d) return nullptr;
    long n = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0 || !keys) return nullptr;
    // Besides the box's own entries, the references to its patcher and to
    // itself that making it put in the dictionary ("#P", "#B"): written,
    // they would be the name of an object's class. The place in the stacking
    // order that re-creating a box asks for ("orderbefore", "orderfront") is
    // the box layer's to read at its making: kept, it would be written with
    // the box and stack it again under a box that may since be another.
    static symbol *const own[] = {gensym("text"),       gensym("linecount"),  gensym("presentation_linecount"),
                                  gensym("id"),         gensym("qorclass"),   gensym("numinlets"),
                                  gensym("numoutlets"), gensym("outlettype"), gensym("#P"),
                                  gensym("#B"),         gensym("orderbefore"), gensym("orderfront")};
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

bool kept_box_start(t_jbox *b, t_dictionary **kept, long flags, long argc, atom *argv, t_dictionary *d,
                    void (*before_ready)(t_jbox *b, t_dictionary *d)) {
    *kept = nullptr;
    if (jbox_new(b, flags, argc, argv) != 0) {
        object_free(b);
        return false;
    }
    b->b_firstin = &b->b_ob;
    if (before_ready) before_ready(b, d);
    attr_dictionary_process(b, d);
    *kept = kept_entries_take(b, d);
    jbox_ready(b);
    return true;
}

void kept_box_free(t_jbox *b, t_dictionary *kept) {
    jbox_free(b);
    if (kept) object_free(kept);
}

}  // namespace qor::editor
