// Which dict objects are bound to each dictionary name, and the broadcast that
// tells them all when the dictionary of their name changes.
#include "formats/dictobj.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qor/qor.h"

namespace {

struct instance_table {
    std::mutex lock;
    std::unordered_map<symbol *, std::vector<object *>> bound;  // not owned
};

instance_table &instances() {
    static instance_table *t = new instance_table;  // outlives every object freed at exit
    return *t;
}

struct modify_symbols {
    symbol *modified, *name, *embed, *dirty, *patcher_key;
};
const modify_symbols &msyms() {
    static const modify_symbols s{gensym("modified"), gensym("name"), gensym("embed"), gensym("dirty"),
                                  gensym("#P")};
    return s;
}

std::vector<object *> bound_to(symbol *name) {
    instance_table &t = instances();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.bound.find(name);
    return it == t.bound.end() ? std::vector<object *>{} : it->second;
}

// Tells every object bound to the name that still carries it that its
// dictionary changed; when the changing object keeps its data in the
// patcher, their patchers are marked as changed too.
void notify_modified(object *changer, symbol *name) {
    if (!name || !name->name[0]) return;
    const modify_symbols &s = msyms();
    const bool embed = changer && object_attr_getchar(changer, s.embed) != 0;
    for (object *o : bound_to(name)) {
        if (object_attr_getsym(o, s.name) != name) continue;
        object_notify(o, s.modified, nullptr);
        if (!embed) continue;
        object *patcher = nullptr;
        if (object_obex_lookup(o, s.patcher_key, &patcher) == 0 && patcher)
            object_attr_setlong(patcher, s.dirty, 1);
    }
}

}  // namespace

extern "C" {

void dictobj_instances_bind(object *x, symbol *name) {
    if (!x || !name) return;
    instance_table &t = instances();
    std::lock_guard<std::mutex> g(t.lock);
    std::vector<object *> &list = t.bound[name];
    if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
}

void dictobj_instances_unbind(object *x, symbol *name) {
    if (!x || !name) return;
    instance_table &t = instances();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.bound.find(name);
    if (it == t.bound.end()) return;
    std::erase(it->second, x);
    if (it->second.empty()) t.bound.erase(it);
}

long dictobj_instances_get(symbol *name, object **out, long max) {
    const std::vector<object *> list = bound_to(name);
    for (long i = 0; out && i < max && i < static_cast<long>(list.size()); ++i) out[i] = list[static_cast<size_t>(i)];
    return static_cast<long>(list.size());
}

void dictobj_modify(object *x, t_dictionary *d) {
    if (!x) return;
    const modify_symbols &s = msyms();
    symbol *name = object_attr_getsym(x, s.name);
    t_dictionary *own = name && name->name[0] ? dictobj_findregistered_retain(name) : nullptr;
    t_dictionary *changed = d ? d : own;
    if (changed) object_notify(changed, s.modified, nullptr);
    if (own && own != changed) object_notify(own, s.modified, nullptr);
    if (own) dictobj_release(own);
    notify_modified(x, name);
}

}  // extern "C"
