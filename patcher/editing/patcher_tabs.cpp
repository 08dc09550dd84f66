// Subpatchers shown as tabs of their parent's or top-level patcher's window:
// each taking part has a tab record ("patchertabimpl"); the patcher showing
// the tabs (the host) keeps its records in a list sorted by their boxes'
// places, with its own record first when the root tab is shown. The window
// frame's tab controller, stored in the top-level patcher's extension under
// "##_tabcontroller_##", draws the list and is sent "sorttabs".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "patcher/boxes/attribute_dress.h"
#include "patcher/editing/patcher_tabs.h"
#include "patcher/model/patcher_records.h"

namespace qor::patcher::tabs {

namespace {

symbol *sym(const char *s) { return gensym(s); }

// One record per tabbed patcher, stored in that patcher under record_key(). The host's list holds
// plain pointers to these records, so a record has to leave the list before it is freed.
struct t_patchertabimpl {
    object ob;
    t_atom_long mode;  // 0 none, 1 on the parent's tabs, 2 on the top-level patcher's
    // Patcher whose list holds this record, null while it is on no list. For a root tab it equals
    // tabpatcher.
    object *host;
    object *tabpatcher;
    // Box whose rectangle gives the tab its place. It is null for a root tab and after the box has
    // been freed.
    object *box;
    // 1 while the record is registered for the box's notifications; it keeps addtab from
    // registering twice and tells record_free whether to detach.
    char attached;
};

qorclass *g_tab_class = nullptr;

symbol *record_key() { return sym("##tabrecord##"); }
symbol *list_key() { return sym("##tablist##"); }

t_patchertabimpl *record_of(object *p) {
    object *o = nullptr;
    if (!p || object_obex_lookup(p, record_key(), &o) != 0) return nullptr;
    return reinterpret_cast<t_patchertabimpl *>(o);
}

t_linklist *list_of(object *host) { return jpatcher_get_tablist(host); }

// Returns a snapshot, so callers can insert, erase or sort freely; nothing reaches the host until
// set_records writes it back. A host without a list gives an empty vector.
std::vector<t_patchertabimpl *> records(object *host) {
    std::vector<t_patchertabimpl *> out;
    t_linklist *l = list_of(host);
    if (!l) return out;
    for (long i = 0, n = static_cast<long>(linklist_getsize(l)); i < n; ++i)
        out.push_back(static_cast<t_patchertabimpl *>(linklist_getindex(l, i)));
    return out;
}

void set_records(object *host, const std::vector<t_patchertabimpl *> &list) {
    t_linklist *l = list_of(host);
    if (!l) return;
    // The same records go straight back in, so clearing must drop the pointers without freeing
    // what they point to. add_tab sets OWNFLAG_DATA on the list for this.
    linklist_clear(l);
    for (t_patchertabimpl *r : list) linklist_append(l, r);
}

// The root tab first, then by the boxes' patching rectangles: left edge,
// then top edge.
bool before(const t_patchertabimpl *a, const t_patchertabimpl *b) {
    // A record without a box precedes one with a box, and two boxless records count as equal,
    // which keeps this a valid strict ordering for upper_bound and the sorts.
    if (!a->box || !b->box) return !a->box && b->box;
    t_rect ra{}, rb{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(a->box), &ra);
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b->box), &rb);
    if (ra.x != rb.x) return ra.x < rb.x;
    return ra.y < rb.y;
}

object *tab_controller(object *host) {
    object *top = jpatcher_gettoppatcher(host);
    object *controller = nullptr;
    if (!top || object_obex_lookup(top, sym("##_tabcontroller_##"), &controller) != 0) return nullptr;
    return controller;
}

// Returns the controller's answer to "sorttabs", or 0 when there is no controller or it lacks that
// method. resort takes a nonzero answer as a reason to rebuild the list.
long tell_controller(object *host) {
    object *controller = tab_controller(host);
    if (!controller || !zgetfn(controller, sym("sorttabs"))) return 0;
    return reinterpret_cast<intptr_t>(object_method(controller, sym("sorttabs"), list_of(host)));
}

void tabs_changed(object *host) { jpatcher_patchernotify(host, sym("tabschanged")); }

t_patchertabimpl *record_new(object *p, t_atom_long mode) {
    auto *r = static_cast<t_patchertabimpl *>(object_alloc(g_tab_class));
    if (!r) return nullptr;
    r->mode = mode;
    r->tabpatcher = p;
    // The patcher must be able to find its record through record_of, so a record that cannot be
    // stored is freed and the caller gets null.
    if (object_obex_store(p, record_key(), &r->ob) != 0) {
        object_free(r);
        return nullptr;
    }
    return r;
}

void remove_tab(object *host, t_patchertabimpl *r);

void take_off(t_patchertabimpl *r) {
    if (r->host) remove_tab(r->host, r);
}

void add_tab(object *host, t_patchertabimpl *r);

// Puts the record on the host's list.
void addtab(t_patchertabimpl *r, object *host) {
    // Leaving the old host first keeps a record on one list at a time. With mode 0 or no host, the
    // call ends here and amounts to a removal.
    take_off(r);
    if (!r->mode || !host) return;
    if (!r->attached && r->tabpatcher != host) {
        object *box = jpatcher_get_box(r->tabpatcher);
        object *assoc = nullptr;
        // A patcher without a box of its own may still be held by an associated object; that
        // object's parent box then supplies the position.
        if (!box && zgetfn(r->tabpatcher, sym("getassoc"))) object_method(r->tabpatcher, sym("getassoc"), &assoc);
        if (!box && assoc && zgetfn(assoc, sym("parentbox")))
            box = static_cast<object *>(object_method(assoc, sym("parentbox")));
        if (box) {
            r->box = box;
            // Registering brings the box's changes to record_notify, which re-sorts the tabs when
            // the box moves and drops the pointer when it is freed.
            object_attach_byptr_register(r, box, sym("nobox"));
            r->attached = 1;
        }
    }
    // Set before add_tab, which resets it to null if the list cannot be stored.
    r->host = host;
    add_tab(host, r);
}

// Brings the host's own tab in line with its showrootpatcherontab flag. The host must already have
// a list: add_tab calls this just after storing one, and showroot_set checks first.
void set_root(object *host) {
    t_patchertabimpl *root = record_of(host);
    const t_atom_long flag = as_patcher(host)->showrootpatcherontab ? 1 : 0;
    if (!root) {
        if (!flag) return;
        root = record_new(host, flag);
        if (!root) return;
    }
    root->mode = flag;
    if (flag) {
        if (!root->host) {
            root->host = host;
            t_linklist *l = list_of(host);
            // Index 0 matches the ordering in before(), since the root record has no box, so the
            // list stays sorted without a search.
            linklist_insertindex(l, root, 0);
        }
    } else if (root->host) {
        remove_tab(root->host, root);
    }
}

void add_tab(object *host, t_patchertabimpl *r) {
    t_linklist *l = list_of(host);
    // The first tab turns the patcher into a host: the list is created and stored, the root tab is
    // added if wanted, and showontab is disabled until remove_tab dismantles the list.
    if (!l) {
        l = linklist_new();
        linklist_flags(l, OWNFLAG_DATA);
        if (object_obex_store(host, list_key(), reinterpret_cast<object *>(l)) != 0) {
            object_free(l);
            r->host = nullptr;
            return;
        }
        set_root(host);
        object_attr_setdisabled(host, sym("showontab"), 1);
    }
    std::vector<t_patchertabimpl *> list = records(host);
    // Needs a sorted list. With the root, (10,50) and (40,20) present, a box at (10,200) goes in
    // at index 2. A box at the same place as another lands after it.
    list.insert(std::upper_bound(list.begin(), list.end(), r, before), r);
    set_records(host, list);
    tell_controller(host);
    tabs_changed(host);
}

void remove_tab(object *host, t_patchertabimpl *r) {
    std::vector<t_patchertabimpl *> list = records(host);
    std::erase(list, r);
    // Cleared before the teardown below. When r is the host's own record, the check on own->host
    // then fails, so the record is not freed here while the caller still holds it.
    r->host = nullptr;
    set_records(host, list);
    t_patchertabimpl *own = record_of(host);
    // A root tab alone is not worth showing. Taking A from a list of root and A leaves the root,
    // so the list and the root's record both go and the patcher stops being a host.
    if (list.empty() || (list.size() == 1 && list[0] == own)) {
        if (t_linklist *l = list_of(host)) {
            // The entry is taken out of the host before the list is freed, so a later list_of
            // cannot find a dead list.
            object_obex_chuck(host, list_key());
            object_free(l);
        }
        object_attr_setdisabled(host, sym("showontab"), 0);
        if (own && own->host == host) {
            // With host null, the record_free run by object_free finds nothing to take off and
            // does not re-enter remove_tab.
            own->host = nullptr;
            object_obex_chuck(host, record_key());
            object_free(own);
        }
    }
    // A host that is being freed gets no notification about its tabs.
    if (!as_patcher(host)->freeing) tabs_changed(host);
}

void resort(object *host) {
    std::vector<t_patchertabimpl *> list = records(host);
    if (list.empty()) return;
    // Judged on the snapshot, before the controller is told. If a move passes no other tab and the
    // controller answers 0, the list is left alone and no "tabschanged" goes out.
    const bool sorted = std::is_sorted(list.begin(), list.end(), before);
    if (tell_controller(host) || !sorted) {
        // Stable, so tabs whose boxes share a position keep their relative order.
        std::stable_sort(list.begin(), list.end(), before);
        set_records(host, list);
        tabs_changed(host);
    }
}

// --- The record class ---

void record_free(t_patchertabimpl *r) {
    // Comes first, so that no host list still points to the record once it is gone.
    take_off(r);
    if (r->attached && r->box) object_detach_byptr(r, r->box);
    r->attached = 0;
}

void record_notify(t_patchertabimpl *r, symbol *, symbol *msg, object *sender, void *data) {
    // Forgetting the box here stops record_free from detaching from an object that no longer
    // exists, and before() from reading its rectangle.
    if (sender == r->box && msg == sym("free")) {
        r->box = nullptr;
        r->attached = 0;
        return;
    }
    if (msg != sym("attr_modified") || !r->host || !data) return;
    // For "attr_modified", data is the changed attribute, which is asked for its name; changes
    // other than to the patching rectangle don't affect tab order.
    auto *name = static_cast<symbol *>(object_method(static_cast<object *>(data), sym("getname")));
    if (name == sym("patching_rect")) resort(r->host);
}

void record_updatename(t_patchertabimpl *r) {
    // No name is stored in the record: tabname_get builds it on request, so announcing a change is
    // enough.
    if (r->host) tabs_changed(r->host);
}

t_qor_err tabname_get(t_patchertabimpl *r, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    // The tab patcher's window title: its title, else its name.
    symbol *title = r->tabpatcher ? jpatcher_get_windowtitle(r->tabpatcher, nullptr) : nullptr;
    std::string name = title && *title->name ? title->name : "unnamed";
    if (r->host && r->host == r->tabpatcher) name += " (root)";
    const t_atom_long indent = r->tabpatcher ? object_attr_getlong(r->tabpatcher, sym("titleindent")) : 0;
    // One percent sign per indent level, at most 64. A root tab titled "Mixer" with titleindent 2
    // reads "%%Mixer (root)".
    if (indent > 0) name = std::string(static_cast<size_t>(std::min<t_atom_long>(indent, 64)), '%') + name;
    atom_setsym(*av, gensym(name.c_str()));
    return 0;
}

// --- The patcher's attributes and messages ---

object *target_host(object *p, t_atom_long v) {
    object *assoc = nullptr;
    if (zgetfn(p, sym("getassoc"))) object_method(p, sym("getassoc"), &assoc);
    if (!jpatcher_get_box(p) && !assoc) return nullptr;
    object *host = v == 2 ? jpatcher_gettoppatcher(p) : jpatcher_getparentpatcher(p);
    return is_patcher(host) && host != p ? host : nullptr;
}

t_qor_err showontab_set(object *p, object *, long ac, atom *av) {
    // Out-of-range values are pulled in, so 5 becomes 2 and -1 becomes 0; a missing argument
    // counts as 0.
    const t_atom_long v = ac > 0 && av ? std::clamp<t_atom_long>(atom_getlong(av), 0, 2) : 0;
    object *host = target_host(p, v);
    t_patchertabimpl *r = record_of(p);
    if (!r) {
        if (!v) return 0;
        r = record_new(p, v);
        if (!r) return -1;
    } else if (r->mode != v) {
        if (object *was = r->host; was && was != p) {
            remove_tab(was, r);
            r->mode = v;
            addtab(r, was);
            return 0;
        }
        r->mode = v;
    }
    // Without a host yet, the record just keeps its mode, and tab_imbedded places it once the
    // patcher sits in a box.
    if (host) addtab(r, host);
    return 0;
}

t_qor_err showontab_get(object *p, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    t_patchertabimpl *r = record_of(p);
    // A root record's mode is the root flag, not a showontab choice. Without the host test, a
    // patcher showing its own root tab would report 1, "parent".
    atom_setlong(*av, r && r->tabpatcher == p && r->host != p ? r->mode : 0);
    return 0;
}

t_qor_err showroot_set(object *p, object *, long ac, atom *av) {
    // Stored before set_root, which reads it. Without a list the flag simply waits until add_tab
    // creates one.
    as_patcher(p)->showrootpatcherontab = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    if (list_of(p)) {
        set_root(p);
        // Looked up again because set_root can go through remove_tab, which may free the list.
        if (list_of(p)) tabs_changed(p);
    }
    return 0;
}

t_qor_err orientation_set(object *p, object *, long ac, atom *av) {
    const t_atom_long v = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    object *kept = nullptr;
    t_atom_long before_value = 0;
    // A patcher with no stored orientation counts as 0, so setting 0 on it stores the value
    // without announcing a change.
    if (object_obex_lookuplong(p, sym("##taborientation##"), &before_value) != 0) before_value = 0;
    (void)kept;
    object_obex_storelong(p, sym("##taborientation##"), v);
    if (v != before_value) jpatcher_patchernotify(p, sym("tabsreoriented"));
    return 0;
}

t_qor_err orientation_get(object *p, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    t_atom_long v = 0;
    object_obex_lookuplong(p, sym("##taborientation##"), &v);
    atom_setlong(*av, v);
    return 0;
}

// A non-empty title decides alone; the patcher's name counts only when there is no title. A
// patcher named "osc" and titled "Tone" is found as "Tone", not as "osc". Symbols are compared by
// pointer.
object *tab_title_match(t_patchertabimpl *r, symbol *name) {
    object *p = r->tabpatcher;
    symbol *title = object_attr_getsym(p, sym("title"));
    if (title && *title->name) return title == name ? p : nullptr;
    return jpatcher_get_name(p) == name ? p : nullptr;
}

// Searches in tab order, so of several tabs with the same title the first one wins. A null name
// matches nothing.
object *gettabpatcherbyname(object *p, symbol *name) {
    for (t_patchertabimpl *r : records(p))
        if (object *found = name ? tab_title_match(r, name) : nullptr) return found;
    return nullptr;
}

// Counts from 0 in tab order, with the root tab at 0 when it is shown; an index outside the list
// gives null.
object *gettabpatcherbyindex(object *p, long index) {
    std::vector<t_patchertabimpl *> list = records(p);
    return index >= 0 && index < static_cast<long>(list.size()) ? list[static_cast<size_t>(index)]->tabpatcher
                                                                : nullptr;
}

// A patcher put into a box takes the tab its setting asks for.
void tab_imbedded(object *p) {
    t_patchertabimpl *r = record_of(p);
    // Acts on a record that showontab_set left waiting without a host; one already on a list stays
    // where it is.
    if (!r || !r->mode || r->host) return;
    if (object *host = target_host(p, r->mode)) addtab(r, host);
}

void jpatcher_register_tab(qorclass *c) {
    using qor::kernel::as_method;
    using presentation = attribute_presentation;
    class_addattr(c, attribute_new("showontab", sym("atom_long"), 0, as_method(showontab_get), as_method(showontab_set)));
    // The labels' positions are the stored values, so their order must match the modes 0, 1 and 2.
    dress_attribute(c, "showontab",
                    presentation{"Show on Patcher Tab", "View", "enumindex", {"none", "parent", "top-level"}, nullptr,
                                 nullptr, ATTR_MARK_SELFSAVE});
    // Read straight from the patcher's field, but written through showroot_set, because a change
    // must also add or remove the root tab.
    class_addattr(c, attr_offset_new("showrootpatcherontab", sym("char"), 0, nullptr, as_method(showroot_set),
                                     offsetof(t_jpatcher, showrootpatcherontab)));
    dress_attribute(c, "showrootpatcherontab",
                    presentation{"Show Root Patcher on Tab", nullptr, "onoff", {}, nullptr, nullptr, ATTR_MARK_INVISIBLE});
    class_addattr(c, attribute_new("taborientation", sym("char"), 0, as_method(orientation_get), as_method(orientation_set)));
    dress_attribute(c, "taborientation",
                    presentation{"Tab Orientation", "View", "enumindex", {"top", "left"}, nullptr, nullptr, ATTR_MARK_SELFSAVE});
    class_addmethod(c, as_method(gettabpatcherbyname), "gettabpatcherbyname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(gettabpatcherbyindex), "gettabpatcherbyindex", ARG_DIRECT, 0);
    class_addmethod(c, as_method(tab_imbedded), "tabimbedded", ARG_DIRECT, 0);
}

// The constant exists for its initializer, which files the hook during static initialization.
const bool g_tab_hook_filed = [] {
    register_class_registration_hook("jpatcher", jpatcher_register_tab);
    return true;
}();

}  // namespace

}  // namespace qor::patcher::tabs

extern "C" void patchertabimpl_initclass(void) {
    using namespace qor::patcher::tabs;
    using qor::kernel::as_method;
    // Makes repeated calls harmless. The class has to exist before the first tab is made, since
    // record_new allocates from g_tab_class.
    if (g_tab_class) return;
    qorclass *c = class_new("patchertabimpl", nullptr, as_method(record_free), sizeof(t_patchertabimpl), nullptr, 0);
    class_addmethod(c, as_method(record_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(record_updatename), "updatename", 0);
    class_addmethod(c, as_method(addtab), "addtab", ARG_DIRECT, 0);
    class_addmethod(c, as_method(take_off), "removetab", 0);
    // No setter, as the name is derived from the patcher's title.
    class_addattr(c, attribute_new("tabname", sym("symbol"), 514, as_method(tabname_get), nullptr));
    class_addattr(c, attr_offset_new("tabpatcher", sym("object"), 514, nullptr, nullptr, offsetof(t_patchertabimpl, tabpatcher)));
    class_register(sym("nobox"), c);
    g_tab_class = c;
}
