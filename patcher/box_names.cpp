// Box ids, scripting names and the paste rename map.
#include <cstdio>

#include "patcher/patcher_records.h"

using namespace qor::patcher;

extern "C" {

// Asks the id cache first and walks the boxes only on a miss; a box found by the walk is stored,
// so the next lookup of that id can skip it.
t_jbox *jpatcher_getboxfromid(object *p, symbol *id) {
    if (!is_patcher(p) || !id) return nullptr;
    t_jpatcher *x = as_patcher(p);
    object *cached = nullptr;
    if (x->idcache && hashtab_lookup(x->idcache, id, &cached) == 0 && cached) return reinterpret_cast<t_jbox *>(cached);
    if (!x->boxes) return nullptr;
    for (t_jbox *b : *x->boxes) {
        // Ids are interned symbols, so comparing pointers compares the texts.
        if (b->b_id != id) continue;
        if (x->idcache) hashtab_store(x->idcache, id, &b->b_ob);
        return b;
    }
    return nullptr;
}

// The counter moves on with every try, so ids already held by a box are passed over: at 3 with no
// prefix and "obj-3" taken, the result is "obj-4" and the counter stands at 5. A prefix "a" would
// give "obj-a-3".
symbol *jpatcher_newobjid(object *p) {
    if (!is_patcher(p)) return nullptr;
    t_jpatcher *x = as_patcher(p);
    for (;;) {
        char text[256];
        const long n = static_cast<long>(x->boxcounter++);
        if (x->boxidprefix && x->boxidprefix != psyms().empty)
            std::snprintf(text, sizeof text, "obj-%s-%ld", x->boxidprefix->name, n);
        else
            std::snprintf(text, sizeof text, "obj-%ld", n);
        symbol *id = gensym(text);
        if (!jpatcher_getboxfromid(p, id)) return id;
    }
}

t_jbox *jpatcher_getnamedbox(object *p, symbol *name) {
    if (!is_patcher(p) || !name || !as_patcher(p)->nametable) return nullptr;
    object *b = nullptr;
    hashtab_lookup(as_patcher(p)->nametable, name, &b);
    return reinterpret_cast<t_jbox *>(b);
}

// Does nothing unless the patcher currently has a rename map.
void jpatcher_appendnamechange(object *p, symbol *oldname, symbol *newname) {
    if (!is_patcher(p) || !as_patcher(p)->namechanges || !oldname || !newname) return;
    dictionary_appendsym(as_patcher(p)->namechanges, oldname, newname);
}

// A name with no recorded change comes back as given, so callers need not check first.
symbol *jpatcher_getnamechange(object *p, symbol *name) {
    symbol *renamed = nullptr;
    if (is_patcher(p) && as_patcher(p)->namechanges && name &&
        dictionary_getsym(as_patcher(p)->namechanges, name, &renamed) == 0 && renamed)
        return renamed;
    return name;
}

// Either pointer may be null; without a patcher the offset reads as 0.
void jpatcher_getoffset(object *p, double *x, double *y) {
    if (x) *x = is_patcher(p) ? as_patcher(p)->pasteoffset[0] : 0;
    if (y) *y = is_patcher(p) ? as_patcher(p)->pasteoffset[1] : 0;
}

}  // extern "C"
