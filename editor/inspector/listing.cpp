// The attribute editors of an inspector: one per listed attribute name,
// naming the attribute and the objects whose attribute the row shows. The
// listing makes them for the attributes all inspected objects share (and
// those of the objects inside the inspected boxes), marks the "basic" ones,
// gathers their categories, and follows attributes that appear, disappear,
// hide or are disabled while the inspector is open.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "editor/inspector/inspector.h"
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor_controller.h"

using qor::kernel::as_method;

namespace qor::editor::inspector {

namespace {


qorclass *g_attreditor_class = nullptr;

// The data view's sort while one runs: the column and its direction.
symbol *g_sort_column = nullptr;
long g_sort_forward = 1;
bool g_sorting = false;

long readonly_pref() { return preferences_getchar("inspectreadonly") ? 1 : 0; }


// Labels and categories may be stored as they would be typed, in double
// quotes when they hold a space; the inspector shows them without.
symbol *label_unquoted(symbol *s) {
    if (empty(s)) return s;
    const size_t n = std::strlen(s->name);
    if (n < 2 || s->name[0] != '"' || s->name[n - 1] != '"') return s;
    return gensym(std::string(s->name + 1, n - 2).c_str());
}

// The attribute-attributes every row reads, as an attribute has them.
struct attrattrs {
    symbol *label = nullptr;     // unquoted; null or empty without one
    symbol *category = nullptr;  // the same
    t_atom_long order = 0;
    char basic = 0, boxattr = 0;
    char hasdefault = 0;  // a "default" or "defaultname" attribute-attribute
};

attrattrs read_attrattrs_of(object *attr) {
    attrattrs a;
    a.label = label_unquoted(object_attr_getsym(attr, sym<"label">()));
    a.category = label_unquoted(object_attr_getsym(attr, sym<"category">()));
    a.order = object_attr_getlong(attr, sym<"order">());
    a.basic = static_cast<char>(object_attr_getlong(attr, sym<"basic">()) != 0);
    a.boxattr = static_cast<char>(object_attr_getlong(attr, sym<"jboxattr">()) != 0);
    a.hasdefault = static_cast<char>(object_attr_get(attr, sym<"default">()) || object_attr_get(attr, sym<"defaultname">()));
    return a;
}

// The attribute-attributes of class attributes, read once and kept for the
// program's life: every inspector opened on a class after the first reads
// them from here. The keeper is attached to each attribute it keeps them
// for; a report of one (an attribute-attribute added, set or deleted, the
// attribute freed) drops what was kept for it and counts a change, which
// sends every editor that copied from the keeper to read again.
struct t_attrattr_keeper {
    object ob;
};

struct kept_entry {
    attrattrs values;
    bool valid = false;  // false once the attribute reported a change
};

struct attrattr_keeper {
    std::mutex lock;
    std::unordered_map<object *, kept_entry> kept;  // attribute -> what it had
    std::atomic<uint64_t> changes{0};
    object *ob = nullptr;
};

attrattr_keeper &keeper() {
    static auto *k = new attrattr_keeper;
    return *k;
}

t_qor_err keeper_notify(t_attrattr_keeper *, symbol *, symbol *msg, void *sender, void *) {
    attrattr_keeper &k = keeper();
    {
        std::lock_guard<std::mutex> held(k.lock);
        auto it = k.kept.find(static_cast<object *>(sender));
        if (it == k.kept.end()) return 0;
        if (msg == sym<"free">())
            k.kept.erase(it);
        else
            it->second.valid = false;
    }
    k.changes.fetch_add(1);
    return 0;
}

object *keeper_object() {
    attrattr_keeper &k = keeper();
    if (!k.ob) {
        qorclass *c = class_new("attrattrkeeper", nullptr, nullptr, sizeof(t_attrattr_keeper), nullptr, 0);
        if (!c) return nullptr;
        class_addmethod(c, as_method(keeper_notify), "notify", ARG_DIRECT, 0);
        k.ob = static_cast<object *>(object_alloc(c));
    }
    return k.ob;
}

uint64_t keeper_changes() { return keeper().changes.load(); }

std::atomic<uint64_t> g_view_inputs{0};

// The attribute-attributes of a class attribute, as kept.
attrattrs kept_attrattrs_of(object *attr) {
    attrattr_keeper &k = keeper();
    bool attached = false;
    {
        std::lock_guard<std::mutex> held(k.lock);
        auto it = k.kept.find(attr);
        if (it != k.kept.end()) {
            if (it->second.valid) return it->second.values;
            attached = true;
        }
    }
    // Attached before reading, so that a change made meanwhile is heard;
    // what was read is kept only when no change came in between.
    object *ob = keeper_object();
    if (!attached && (!ob || object_attach_byptr_register(ob, attr, sym<"nobox">()) != 0)) return read_attrattrs_of(attr);
    const uint64_t before = keeper_changes();
    attrattrs a = read_attrattrs_of(attr);
    std::lock_guard<std::mutex> held(k.lock);
    if (keeper_changes() == before)
        k.kept[attr] = kept_entry{a, true};
    else
        k.kept.try_emplace(attr);  // the keeper is attached: an entry to drop when it goes
    return a;
}

bool is_class_attr(object *o, symbol *name, object *attr) {
    return attr && qor::kernel::class_attr_find(object_class(o), name) == attr;
}

// The attribute-attributes of o's attribute attr: kept for a class
// attribute, read each time for one of the object's own (or one a class
// hands out by other means).
attrattrs attrattrs_of(object *o, symbol *name, object *attr) {
    if (!attr) return {};
    return is_class_attr(o, name, attr) ? kept_attrattrs_of(attr) : read_attrattrs_of(attr);
}

// Brings the editor's copies of its attribute-attributes up to date: read
// again when the first object now answers another attribute object for the
// name (a copy of its own made later, a class's attribute replaced), which
// the editor then follows instead, or when the attribute reported a change.
// The editor itself is attached only to an attribute of the object's own:
// the keeper hears the class attributes.
void read_attrattrs(t_attreditor *e) {
    object *o = first_of(e);
    object *attr = o ? object_attr_get(o, e->name) : nullptr;
    const uint64_t changes = keeper_changes();
    if (!e->reread && attr == e->read_from && e->read_changes == changes) return;
    const bool kept = is_class_attr(o, e->name, attr);
    object *follow = attr && !kept ? attr : nullptr;
    if (e->attr != follow) {
        if (e->attr) object_detach_byptr(e, e->attr);
        e->attr = follow && object_attach_byptr_register(e, follow, sym<"nobox">()) == 0 ? follow : nullptr;
    }
    e->read_from = attr;
    e->read_changes = changes;
    e->reread = 0;
    const attrattrs a = !attr ? attrattrs{} : kept ? kept_attrattrs_of(attr) : read_attrattrs_of(attr);
    e->read_label = empty(a.label) ? e->name : a.label;
    symbol *c = a.category;
    if (empty(c) && e->list && (objectlist_count(e->list) == 1 || objectlist_sameclass(e->list)))
        c = object_classname(o);
    e->read_category = empty(c) ? nullptr : c;
    e->read_order = a.order;
    e->read_basic = a.basic;
    e->read_boxattr = a.boxattr;
}

// Whether every object of the list marks its attribute of that name as
// "basic", and as a box attribute ("jboxattr"); the first object's marks
// are the editor's.
void all_have_attrattrs(t_attreditor *e, bool *basic, bool *boxattr) {
    t_objectlist *list = e->list;
    const long n = list ? objectlist_count(list) : 0;
    *basic = n > 0 && e->read_basic;
    *boxattr = n > 0 && e->read_boxattr;
    for (long i = 1; i < n && (*basic || *boxattr); ++i) {
        object *o = list->members[i];
        const attrattrs a = attrattrs_of(o, e->name, object_attr_get(o, e->name));
        if (!a.basic) *basic = false;
        if (!a.boxattr) *boxattr = false;
    }
}

// The role a dragged row announces: none in the patchers of some namespaces.
symbol *dragrole_for(object *first) {
    if (object *p = inspectee_patcher(first)) {
        symbol *ns = object_attr_getsym(p, sym<"classnamespace">());
        if (ns == sym<"velk">() || ns == sym<"dsp.tresk">() || ns == sym<"brz.tresk">()) return nullptr;
    }
    return sym<"attribute">();
}

void attreditor_free(t_attreditor *e) {
    if (e->attr) object_detach_byptr(e, e->attr);
    if (e->revert_count && e->revert_values) sysmem_freeptr(e->revert_values);
    e->revert_values = nullptr;
    e->revert_count = 0;
    if (e->list) object_free(&e->list->ob);
    e->list = nullptr;
}

void ae_getname(t_attreditor *e, symbol **out) {
    if (out) *out = e->name;
}
void ae_getmsgname(t_attreditor *e, symbol **out) {
    if (!out) return;
    object *attr = attreditor_attr(e);
    symbol *m = attr ? object_attr_getsym(attr, sym<"msgattrname">()) : nullptr;
    *out = empty(m) ? e->name : m;
}
void ae_selectdropped(t_attreditor *, long *out) {
    if (out) *out = 0;
}
void ae_getformat(t_attreditor *e, void *a, void *b) {
    if (object *attr = attreditor_attr(e)) object_method(attr, sym<"getformat">(), first_of(e), a, b);
}
void ae_getcurrentvalue(t_attreditor *e, long *ac, atom **av) {
    if (!ac || !av) return;
    *ac = 0;
    *av = nullptr;
    if (object *o = first_of(e)) object_attr_getvalueof(o, e->name, ac, av);
}
void ae_sendboxattr(t_attreditor *e, long *out) {
    if (!out) return;
    *out = 0;
    object *o = first_of(e);
    if (!o || object_classname(o) != sym<"newobj">()) return;
    if (object_attr_jboxattr(o, e->name)) {
        *out = 1;
        return;
    }
    object *inner = jbox_getobject(reinterpret_cast<t_jbox *>(o));
    if (object_attr_get(o, e->name) && (!inner || !object_attr_get(inner, e->name))) *out = 1;
}
long ae_candrag(t_attreditor *e) {
    object *o = first_of(e);
    return o && object_attr_attr_getlong(o, e->name, sym<"dragdisabled">()) ? 0 : 1;
}
void ae_getfirstobject(t_attreditor *e, object **out) {
    if (out) *out = first_of(e);
}
void ae_getrevertvalues(t_attreditor *e, long *ac, atom **av) {
    if (ac) *ac = static_cast<long>(e->revert_count);
    if (av) *av = e->revert_values;
}
// A row dropped on a patcher makes a message box that sets the attribute;
// dropped on a box, the message box is connected to it.
void ae_dropaction(t_attreditor *e, object *target, object *) {
    if (!e || !e->name || !target || !ae_candrag(e)) return;
    symbol *role = object_attr_getsym(target, sym<"droprole">());
    object *patcher = nullptr, *box = nullptr;
    if (role == sym<"patcher">()) {
        patcher = object_classname(target) == sym<"jpatcher">() ? target : patcherview_get_patcher(target);
    } else if (role == sym<"box">() && object_class(target) && (object_class(target)->flags & CLASS_FLAG_BOX)) {
        box = target;
        patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(target));
    }
    object *c = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!c) return;
    char text[512];
    std::snprintf(text, sizeof text, "%s $1", e->name->name);
    t_dictionary *d = dictionary_sprintf("@qorclass message @text \"%s\" @fixwidth 1", text);
    if (!d) return;
    jpatchercontroller_begintransaction_localized(c, sym<"attrdrag">());
    object *made = jpatchercontroller_createobject(c, d, 0);
    object_free(d);
    if (made && box) jpatchercontroller_connectobjects(c, made, 0, box, 0, sym<"attrdrag">());
    jpatchercontroller_endtransaction(c);
}

// An attribute of the object's own that goes away goes with it; any other
// report of it (an attribute-attribute added, changed or deleted) makes the
// editor read its attribute-attributes again.
t_qor_err ae_notify(t_attreditor *e, symbol *, symbol *msg, void *sender, void *) {
    if (sender != e->attr) return 0;
    e->reread = 1;
    inspector_inputs_changed();
    if (msg == sym<"free">()) e->attr = nullptr;
    return 0;
}

void add_category(t_jinspector *x, t_attreditor *e) {
    symbol *c = attreditor_category(e);
    if (!x->categories->count(c)) (*x->categories)[c] = t_category{};
}

void mark_basic(t_jinspector *x) {
    long own = 0, basic = 0;
    for (auto &[name, e] : *x->editors) {
        if (!e->boxattr) ++own;
        if (e->basic) ++basic;
    }
    if (basic <= 2) {
        long quota = 5 - basic;
        for (t_attreditor *e : inspector_sorted_editors(x)) {
            if (quota <= 0) break;
            if (e->boxattr || e->basic) continue;
            e->basic = 1;
            --quota;
        }
    }
    if (own > 2) return;
    for (const char *n : {"hidden", "varname", "annotation", "color"})
        if (t_attreditor *e = inspector_editor(x, S(n)))
            if (e->boxattr) e->basic = 1;
}

symbol **names_of(t_objectlist *list, bool objects, long *count) {
    symbol **names = nullptr;
    *count = 0;
    if (objects)
        objectlist_getcommonobjattributes(list, readonly_pref(), count, &names);
    else
        objectlist_getcommonboxattributes(list, readonly_pref(), count, &names);
    return names;
}

t_objectlist *copy_list(t_objectlist *l) {
    return objectlist_new(static_cast<long>(objectlist_count(l)), l->members);
}

// The list an object belongs to, inspectees first.
t_objectlist *list_holding(t_jinspector *x, object *o) {
    if (x->inspectees && objectlist_contains(x->inspectees, o)) return x->inspectees;
    if (x->objects && objectlist_contains(x->objects, o)) return x->objects;
    return nullptr;
}

t_jdv_section *section_holding(t_jinspector *x, t_attreditor *e) {
    t_jdv_section *s = nullptr;
    if (x->dv && jdataview_row2id(x->dv, e, &s) >= 0) return s;
    return nullptr;
}

}  // namespace

// The patcher of an object: itself when it is one, else its box's.
object *inspectee_patcher(object *o) {
    if (!o) return nullptr;
    if (object_classname(o) == sym<"jpatcher">()) return o;
    if (object_class(o) && (object_class(o)->flags & CLASS_FLAG_BOX)) return jbox_get_patcher(reinterpret_cast<t_jbox *>(o));
    object *p = nullptr;
    object_obex_lookup(o, sym<"#P">(), &p);
    return p;
}

void attreditor_initclass() {
    if (g_attreditor_class) return;
    qorclass *c = class_new("attreditor", nullptr, as_method(attreditor_free), sizeof(t_attreditor), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(ae_dropaction), "dropaction", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_getmsgname), "getmsgname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_selectdropped), "selectdropped", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_getformat), "getformat", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_getcurrentvalue), "getcurrentvalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_sendboxattr), "sendboxattr", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_candrag), "candrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_getfirstobject), "getfirstobject", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_getrevertvalues), "getrevertvalues", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ae_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("dragrole", sym<"symbol">(), 0, nullptr, nullptr, offsetof(t_attreditor, dragrole)));
    if (!class_getifloaded(sym<"nobox">(), sym<"attreditor">(), nullptr)) class_register(sym<"nobox">(), c);
    g_attreditor_class = c;
}

namespace {

// Makes an editor; dragrole, when given, is the role for the list's first
// object, known to a listing that makes many editors on one list.
t_attreditor *make_editor(t_jinspector *x, t_objectlist *list, symbol *name, long listed, long fromobjects,
                          symbol *const *dragrole) {
    if (!g_attreditor_class) attreditor_initclass();
    auto *e = static_cast<t_attreditor *>(object_alloc(g_attreditor_class));
    if (!e) return nullptr;
    std::memset(reinterpret_cast<char *>(e) + sizeof(object), 0, sizeof(t_attreditor) - sizeof(object));
    e->inspector = &x->box.b_ob;
    // The editor keeps its own copy of the list: the inspector's lists lose
    // members that are freed.
    e->list = copy_list(list);
    e->name = name;
    e->listed = static_cast<char>(listed != 0);
    e->fromobjects = static_cast<char>(fromobjects != 0);
    object *first = objectlist_getfirst(list);
    e->dragrole = dragrole ? *dragrole : dragrole_for(first);
    e->reread = 1;
    read_attrattrs(e);
    if (objectlist_count(list) == 1 && first) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof_ext(first, name, &ac, &av) == 0 && ac > 0 && av) {
            e->revert_values = av;
            e->revert_count = ac;
        } else if (av) {
            sysmem_freeptr(av);
        }
        long dc = 0;
        atom *dv = nullptr;
        t_dictionary *proto = dictionary_prototypefromclass(object_class(first));
        e->hasdefault = static_cast<char>((proto && dictionary_getatoms(proto, name, &dc, &dv) == 0 && dc > 0) ||
                                          attrattrs_of(first, name, e->read_from).hasdefault);
    }
    bool basic = false, boxattr = false;
    all_have_attrattrs(e, &basic, &boxattr);
    e->basic = static_cast<char>(basic || name == sym<"varname">());
    e->boxattr = static_cast<char>(boxattr);
    if (t_attreditor *old = inspector_editor(x, name)) attreditor_release(old);
    (*x->editors)[name] = e;
    inspector_inputs_changed();
    return e;
}

}  // namespace

uint64_t inspector_view_inputs() { return g_view_inputs.load() + keeper_changes(); }
void inspector_inputs_changed() { g_view_inputs.fetch_add(1); }

t_attreditor *attreditor_make(t_jinspector *x, t_objectlist *list, symbol *name, long listed, long fromobjects) {
    return make_editor(x, list, name, listed, fromobjects, nullptr);
}

void attreditor_release(t_attreditor *e) {
    if (!e) return;
    inspector_inputs_changed();
    auto *x = reinterpret_cast<t_jinspector *>(e->inspector);
    if (x && x->editors) {
        auto it = x->editors->find(e->name);
        if (it != x->editors->end() && it->second == e) x->editors->erase(it);
    }
    object_free(e);
}

t_attreditor *inspector_editor(t_jinspector *x, symbol *name) {
    if (!x->editors) return nullptr;
    auto it = x->editors->find(name);
    return it == x->editors->end() ? nullptr : it->second;
}

void inspector_free_editors(t_jinspector *x) {
    if (!x->editors) return;
    inspector_inputs_changed();
    std::vector<t_attreditor *> all;
    for (auto &[n, e] : *x->editors) all.push_back(e);
    x->editors->clear();
    for (t_attreditor *e : all) object_free(e);
}

symbol *attreditor_label(t_attreditor *e) {
    read_attrattrs(e);
    return e->read_label;
}

symbol *attreditor_category(t_attreditor *e) {
    read_attrattrs(e);
    return e->read_category ? e->read_category : gensym_tr("Uncategorized");
}

t_atom_long attreditor_order(t_attreditor *e) {
    read_attrattrs(e);
    return e->read_order;
}

void inspector_set_sort(symbol *column, long direction, bool sorting) {
    g_sort_column = column;
    g_sort_forward = direction;
    g_sorting = sorting;
}

bool attreditor_before(t_attreditor *a, t_attreditor *b) {
    const t_atom_long oa = attreditor_order(a);
    const t_atom_long ob = attreditor_order(b);
    if (oa != ob) {
        // Positive orders first (smaller first), then the unordered, then
        // negative orders (nearer to zero first).
        auto rank = [](t_atom_long o) { return o > 0 ? 0 : (o == 0 ? 1 : 2); };
        if (rank(oa) != rank(ob)) return rank(oa) < rank(ob);
        return oa > 0 ? oa < ob : oa > ob;
    }
    const bool by_name = g_sorting && g_sort_column == sym<"attrname">();
    const char *ta = by_name ? a->name->name : attreditor_label(a)->name;
    const char *tb = by_name ? b->name->name : attreditor_label(b)->name;
    const int c = std::strcmp(ta, tb);
    if (!g_sorting || g_sort_forward) return c <= 0;
    return c > 0;
}

std::vector<t_attreditor *> inspector_sorted_editors(t_jinspector *x) {
    std::vector<t_attreditor *> v;
    if (!x->editors) return v;
    // The order of attreditor_before, with each editor's order and text
    // looked up once rather than at every comparison.
    struct sort_key {
        t_attreditor *e;
        int rank;
        t_atom_long order;
        const char *text;
    };
    std::vector<sort_key> keys;
    keys.reserve(x->editors->size());
    const bool by_name = g_sorting && g_sort_column == sym<"attrname">();
    for (auto &[n, e] : *x->editors) {
        read_attrattrs(e);
        const t_atom_long o = e->read_order;
        keys.push_back({e, o > 0 ? 0 : (o == 0 ? 1 : 2), o, by_name ? e->name->name : e->read_label->name});
    }
    // Equal editors in the order of their names (unique), so that they keep one order.
    const bool forward = !g_sorting || g_sort_forward;
    std::sort(keys.begin(), keys.end(), [forward](const sort_key &a, const sort_key &b) {
        if (a.order != b.order) {
            if (a.rank != b.rank) return a.rank < b.rank;
            return a.order > 0 ? a.order < b.order : a.order > b.order;
        }
        if (const int c = std::strcmp(a.text, b.text); c != 0) return forward ? c < 0 : c > 0;
        return std::strcmp(a.e->name->name, b.e->name->name) < 0;
    });
    v.reserve(keys.size());
    for (const sort_key &k : keys) v.push_back(k.e);
    return v;
}

void inspector_build_listing(t_jinspector *x) {
    if (!x->inspectees || objectlist_count(x->inspectees) <= 0) return;
    if (x->objects) {
        objectlist_detach(x->objects, &x->box.b_ob);
        object_free(&x->objects->ob);
    }
    x->objects = nullptr;
    object *first = objectlist_getfirst(x->inspectees);
    t_objectlist *held = nullptr;
    bool made_held = false;
    if (first && object_class(first) && (object_class(first)->flags & CLASS_FLAG_BOX) &&
        !reinterpret_cast<t_jbox *>(first)->b_noinspectfirstin) {
        held = objectlist_fromboxobjectlist(x->inspectees);
        if (held && !objectlist_same(held, x->inspectees)) {
            long n = 0;
            symbol **names = names_of(held, true, &n);
            symbol *const role = dragrole_for(objectlist_getfirst(held));
            for (long i = 0; i < n; ++i) made_held = make_editor(x, held, names[i], 1, 1, &role) || made_held;
            if (names) sysmem_freeptr(names);
        }
    }
    long n = 0;
    symbol **names = names_of(x->inspectees, false, &n);
    symbol *const role = dragrole_for(first);
    for (long i = 0; i < n; ++i) make_editor(x, x->inspectees, names[i], 1, 0, &role);
    if (names) sysmem_freeptr(names);
    if (n > 0) {
        x->categories->clear();
        for (auto &[name, e] : *x->editors) add_category(x, e);
        mark_basic(x);
        objectlist_attach(x->inspectees, &x->box.b_ob);
        if (made_held) {
            x->objects = held;
            objectlist_attach(held, &x->box.b_ob);
            held = nullptr;
        }
    }
    if (held) object_free(&held->ob);
}

void inspector_attr_added(t_jinspector *x, symbol *name) {
    if (!x->inspectees || !name) return;
    // A new editor replaces one of that name: its row goes first.
    if (t_attreditor *old = inspector_editor(x, name); old && x->dv) jdataview_deleterow(x->dv, old);
    t_attreditor *e = attreditor_make(x, x->inspectees, name, 1, 0);
    if (e && x->dv) jdataview_addrow(x->dv, e);
}

void inspector_attr_deleted(t_jinspector *x, symbol *name) {
    t_attreditor *e = inspector_editor(x, name);
    if (!e) return;
    if (x->dv) jdataview_deleterow(x->dv, e);
    attreditor_release(e);
}

// Renaming an instance attribute from its label: every object gets an
// attribute of the new name holding the old one's value, the old one goes,
// and the editor (with its row) carries on under the new name. A name an
// object already has is refused, since adding over it would fail on that
// object while the old value was still deleted.
bool inspector_rename(t_jinspector *x, t_attreditor *e, symbol *to) {
    if (!x || !e || !e->name || !e->list || !to || to == sym<"">() || to == e->name) return false;
    symbol *from = e->name;
    object *f = objectlist_getfirst(e->list);
    if (!f || !object_attr_instanceattr(f, from)) return false;
    for (long i = 0, n = objectlist_count(e->list); i < n; ++i) {
        if (object_attr_get(e->list->members[i], to)) {
            object_error(&x->box.b_ob, "can't rename %s: %s is already an attribute", from->name, to->name);
            return false;
        }
    }
    atom names[2];
    atom_setsym(names, from);
    atom_setsym(names + 1, to);
    objectlist_notify(e->list, sym<"attr_renamed">(), names);
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(f, from, &ac, &av);
    t_objectlist *into = x->inspectees ? x->inspectees : e->list;
    object *attr = objectlist_addattr(into, to, sym<"atom">(), 0, ac, av);
    if (av) sysmem_freeptr(av);
    if (e->attr) object_detach_byptr(e, e->attr);
    e->attr = attr;
    if (attr) object_attach_byptr_register(e, attr, sym<"nobox">());
    // The editor leaves the map before the old attribute goes, so that its
    // deletion does not take the editor with it.
    if (x->editors) {
        auto it = x->editors->find(from);
        if (it != x->editors->end() && it->second == e) x->editors->erase(it);
    }
    objectlist_deleteattr(e->list, from);
    e->name = to;
    e->reread = 1;
    inspector_inputs_changed();
    if (x->editors) {
        if (auto it = x->editors->find(to); it != x->editors->end() && it->second != e) {
            t_attreditor *made = it->second;
            x->editors->erase(it);
            if (x->dv) jdataview_deleterow(x->dv, made);
            attreditor_release(made);
        }
        (*x->editors)[to] = e;
    }
    if (x->dv) jdataview_redrawrow(x->dv, e);
    return true;
}

void inspector_attr_setinvisible(t_jinspector *x, object *sender, symbol *name) {
    t_objectlist *list = list_holding(x, sender);
    if (!list || !name) return;
    t_attreditor *e = inspector_editor(x, name);
    const bool shows = object_attr_inspectable(sender, name, readonly_pref()) != 0;
    if (!e && shows) {
        e = attreditor_make(x, list, name, 1, list != x->inspectees);
        if (!e || !x->dv) return;
        symbol *c = attreditor_category(e);
        if (!x->categories->count(c)) (*x->categories)[c] = t_category{};
        t_category &cat = (*x->categories)[c];
        if (cat.section)
            jdataview_addrowtosection(x->dv, cat.section, e);
        else
            jdataview_addrow(x->dv, e);
    } else if (e && !shows) {
        if (e->listed && x->dv) {
            if (t_jdv_section *s = section_holding(x, e))
                jdataview_deleterowfromsection(x->dv, s, e);
        }
        attreditor_release(e);
    }
}

void inspector_attr_setdisabled(t_jinspector *x, object *sender, symbol *name) {
    t_attreditor *e = inspector_editor(x, name);
    if (!e || !e->listed || !x->dv) return;
    jdataview_enablerow(x->dv, e, object_attr_disabled(sender, name) ? 0 : 1);
}

void inspector_checkattrdisabled(t_jinspector *x, symbol *classname, symbol *name) {
    object *first = x->inspectees ? objectlist_getfirst(x->inspectees) : nullptr;
    if (!first) return;
    object *box = nullptr;
    object_obex_lookup(first, sym<"#B">(), &box);
    if (!box && object_class(first) && (object_class(first)->flags & CLASS_FLAG_BOX)) box = first;
    if (!box) return;
    if (object_classname(box) != classname && object_classname(first) != classname) return;
    t_attreditor *e = inspector_editor(x, name);
    if (!e || !e->listed || !x->dv) return;
    jdataview_enablerow(x->dv, e, object_attr_disabled(first, name) ? 0 : 1);
}

}  // namespace qor::editor::inspector
