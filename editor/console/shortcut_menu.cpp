// The "+" shortcut's menu: see shortcut_menu.h.
#include "editor/console/shortcut_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel/messaging/symbol_by_text.h"

namespace qor::editor::console {

// Walks the controllee's boxes twice, first for scripting names and then for receive objects, and
// finally reads the instance table of the through class. Ids lead back to the vectors: a patcher
// id n stands for named[n - 1], and 10000 + i for global[i]. With two named boxes and one receive
// the ids are 1, 2 and 3, namedobjects is 2, and id 3 gives named[2].
receiver_menu receiver_menu_build(object *controllee) {
    receiver_menu m;
    char text[1100];
    if (controllee) {
        symbol *pname = jpatcher_get_name(controllee);
        const char *patchername = pname ? pname->name : "";
        long id = 1;
        for (object *b = jpatcher_get_firstobject(controllee); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            symbol *v = jbox_get_varname(reinterpret_cast<t_jbox *>(b));
            if (!v || !v->name[0]) continue;
            if (m.named.empty()) {
                std::snprintf(text, sizeof text, "Named Objects in %s", patchername);
                m.entries.push_back({true, 0, text});
            }
            std::snprintf(text, sizeof text, "::%s", v->name);
            symbol *path = gensym(text);
            object *o = jbox_get_object(b);
            std::snprintf(text, sizeof text, "%s (%s)", path->name, o ? object_classname(o)->name : "");
            m.entries.push_back({false, id++, text});
            m.named.push_back(path);
        }
        // Must be taken between the two walks: the receive loop appends to the same vector, so
        // this count marks where its names begin.
        m.namedobjects = static_cast<long>(m.named.size());
        bool first = true;
        for (object *b = jpatcher_get_firstobject(controllee); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            object *o = jbox_get_object(b);
            if (!o || object_classname(o) != S("receive") || !zgetfn(o, S("getname"))) continue;
            symbol *n = static_cast<symbol *>(object_method(o, S("getname")));
            if (!n || !n->name[0] || std::strstr(n->name, "##")) continue;
            if (first) {
                std::snprintf(text, sizeof text, "Receive Objects in %s", patchername);
                m.entries.push_back({true, 0, text});
                first = false;
            }
            m.entries.push_back({false, id++, n->name});
            m.named.push_back(n);
        }
    }
    // Runs without a controllee too; the global names are then the whole menu.
    qorclass *through = class_findbyname(S("nobox"), S("through"), nullptr);
    auto *table = through ? static_cast<t_hashtab *>(class_extra_lookup(through, S("instancetab"))) : nullptr;
    if (table) {
        long n = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(table, &n, &keys);
        for (long i = 0; i < n; ++i) {
            symbol *k = keys[i];
            if (!k || std::strstr(k->name, "##")) continue;
            // Symbols are interned, so comparing pointers compares names. A receive already listed
            // for the patcher is not offered a second time.
            if (std::find(m.named.begin(), m.named.end(), k) != m.named.end()) continue;
            // The header waits for the first name that is kept, so an empty section shows no
            // header.
            if (m.global.empty())
                m.entries.push_back({true, 0, controllee ? "Receive Objects in Other Patchers" : "Receive Objects"});
            m.entries.push_back({false, 10000 + static_cast<long>(m.global.size()), k->name});
            m.global.push_back(k);
        }
        // The key array belongs to this function after the call; the symbols in it are not freed.
        if (keys) sysmem_freeptr(keys);
    }
    return m;
}

}  // namespace qor::editor::console
