// The preset box's record, class, slots, capture, recall, clearing, naming,
// the link to a pattrstorage box, the patch-cord bookkeeping and the
// load-time binding of saved entries; and the exported capture functions.
#include "editor/parameters/preset/preset_box.h"

#include <cstdarg>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/model/object_model.h"
#include "patcher/documents/preset_contents.h"

using qor::kernel::as_method;

namespace qor::preset {

namespace {

// Holds the state of a preset box as a vector of slots, each with message entries aimed at other
// objects in the patcher, and stores, recalls, clears and names them. Storing opens a global
// capture buffer, asks the objects for their state and turns what preset_store wrote there into
// entries; recalling sends those messages back. With a pattrstorage attached, the same requests go
// to it and the local slots mirror which of its slots are used. Entries name objects through the
// "box" registry, while a set of watched objects and a counter of freed ones spare repeated
// lookups. Saved data is converted and bound by preset_loadtime, which has to run before a recall.
struct preset_symbols {
    symbol *box = gensym("box");
    symbol *empty = gensym("");
    symbol *preset = gensym("preset");
    symbol *capture = gensym("_preset");
    symbol *captureobj = gensym("_presetobj");
    symbol *pound_B = gensym("#B");
    symbol *pound_X = gensym("#X");
    symbol *newobj = gensym("newobj");
    symbol *realclass = gensym("realclass");
    symbol *set = gensym("set");
    symbol *int_ = gensym("int");
    symbol *list = gensym("list");
    symbol *store = gensym("store");
    symbol *delete_ = gensym("delete");
    symbol *clear = gensym("clear");
    symbol *append = gensym("append");
    symbol *enableitem = gensym("enableitem");
    symbol *usedslotlist = gensym("usedslotlist");
    symbol *slotname_get = gensym("slotname_get");
    symbol *umenu = gensym("umenu");
    symbol *chooser = gensym("chooser");
    symbol *nodes = gensym("nodes");
    symbol *nodesrc = gensym("__nodesrc__");
    symbol *dynamic = gensym("dynamic");
    symbol *maxdynamicnodes = gensym("maxdynamicnodes");
    symbol *nodenumber = gensym("nodenumber");
    symbol *pattrstorage = gensym("pattrstorage");
    symbol *attr_modified = gensym("attr_modified");
    symbol *name_changed = gensym("name_changed");
    symbol *getname = gensym("getname");
    symbol *free = gensym("free");
    symbol *slot_modified = gensym("slot_modified");
    symbol *modified = gensym("modified");
};

// Built at the first call, so no gensym runs during static initialization. Symbols are unique per
// string, which is why the code compares them by pointer.
const preset_symbols &ps() {
    static const preset_symbols s;
    return s;
}

qorclass *g_preset_class = nullptr;
bool g_debug = false;

// The capture under way: the buffer the asked object writes into.
t_binbuf *g_capture = nullptr;

t_preset *as_preset(void *x) { return static_cast<t_preset *>(x); }

// Finds the box that holds an object, through the "#B" entry of its obex. The result is null for a
// null object or one without a box, so callers have to test it.
t_jbox *box_of(object *o) {
    object *b = nullptr;
    if (!o || object_obex_lookup(o, ps().pound_B, &b) != 0) return nullptr;
    return reinterpret_cast<t_jbox *>(b);
}

// The id lets an entry find its object again after a reload, when pointers and registered names
// are of no use. Without a box or an id the result is the empty symbol, never null.
symbol *id_of(object *o) {
    t_jbox *b = box_of(o);
    symbol *id = b ? jbox_get_id(b) : nullptr;
    return id ? id : ps().empty;
}

bool has_connection(void *outlet) { return outlet && outlet_get(outlet) != nullptr; }

bool contains(const std::vector<object *> *v, object *o) {
    if (!v) return false;
    for (object *p : *v)
        if (p == o) return true;
    return false;
}

// Removes each occurrence, so removing and then pushing an object leaves it in the list exactly
// once, whatever was there before.
void remove_from(std::vector<object *> *v, object *o) {
    if (!v) return;
    for (auto it = v->begin(); it != v->end();)
        it = *it == o ? v->erase(it) : it + 1;
}

// The messages of a capture buffer as entries: a message per run, the runs
// of one object in a row as one group.
void entries_from_capture(t_binbuf *b, std::vector<entry> &out) {
    // tp and vp are the read position in the buffer; binbuf_getatom advances them, and both have
    // to start at zero. Atoms that no semicolon follows are not taken as a message.
    long tp = 0, vp = 0;
    atom a;
    std::vector<atom> msg;
    std::vector<std::vector<atom>> messages;
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) {
        if (a.type == ATOM_SEMI) {
            if (!msg.empty()) messages.push_back(std::move(msg));
            // A moved-from vector is valid but its content is unspecified; clearing it gives the
            // next message a known empty start.
            msg.clear();
            continue;
        }
        msg.push_back(a);
    }
    std::vector<entry> run;
    // A run of one message becomes a plain entry; a longer run becomes a group that copies the
    // identity of its first member. Messages from objects A, A, B, A thus give a group of two for
    // A, then an entry for B, then another entry for A, so the order of recall is the order of
    // capture.
    auto flush = [&] {
        if (run.empty()) return;
        if (run.size() == 1) {
            out.push_back(std::move(run.front()));
        } else {
            entry g;
            g.regname = run.front().regname;
            g.pointer = run.front().pointer;
            g.id = run.front().id;
            g.classname = run.front().classname;
            g.list = std::move(run);
            out.push_back(std::move(g));
        }
        run.clear();
    };
    for (auto &m : messages) {
        // A usable message is object, class name, message name, then arguments, as preset_set
        // writes it. For example (obj, toggle, set, 1) becomes message "set" with the one argument
        // 1, and three atoms make a message without arguments. Anything shorter or of other types
        // is skipped.
        if (m.size() < 3 || m[0].type != ATOM_OBJ || !m[0].value.w_obj || m[2].type != ATOM_SYM) continue;
        object *o = m[0].value.w_obj;
        // Checked before the new entry is added, so a run never mixes two objects. An object that
        // bind_entry could not bind has a null pointer here, and its messages stay single entries.
        if (!run.empty() && run.front().pointer != o) flush();
        entry e;
        bind_entry(e, o);
        e.id = id_of(o);
        e.classname = m[1].type == ATOM_SYM ? m[1].value.w_sym : object_classname(o);
        e.message = m[2].value.w_sym;
        e.args.assign(m.begin() + 3, m.end());
        run.push_back(std::move(e));
    }
    // The last run has no following object to end it, so it is flushed by hand.
    flush();
}

// Asks one object (directly) or the include outlet's objects for their state.
struct capture_scope {
    explicit capture_scope(t_preset *x) {
        g_capture = binbuf_new();
        ps().capture->binding = reinterpret_cast<object *>(g_capture);
        ps().captureobj->binding = &x->box.b_ob;
    }
    ~capture_scope() {
        ps().capture->binding = nullptr;
        ps().captureobj->binding = nullptr;
        if (g_capture) object_free(g_capture);
        g_capture = nullptr;
    }
    capture_scope(const capture_scope &) = delete;
    capture_scope &operator=(const capture_scope &) = delete;
};

// Detects a value that is one generated unique symbol. capture_attributes leaves such an attribute
// out of the slot.
bool is_unique_name(long ac, atom *av) { return ac == 1 && av[0].type == ATOM_SYM && symbol_is_unique(av[0].value.w_sym); }

// An object's attributes as message entries of one slot.
void capture_attributes(t_preset *x, object *o, slot &s) {
    t_linklist *names = nullptr;
    long flags = 0;
    if (!box_of(o) || jbox_get_object(reinterpret_cast<object *>(box_of(o))) != o ||
        reinterpret_cast<object *>(box_of(o)) != o)
        flags |= 0x1;  // an object inside an object box: its box's attributes are not its own
    if (x->paramonly) flags |= 0x2;
    if (object_getattrlist(o, flags, &names) != 0 || !names) return;
    std::vector<entry> made;
    for (long i = 0, n = linklist_getsize(names); i < n; ++i) {
        auto *name = static_cast<symbol *>(linklist_getindex(names, i));
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(o, name, &ac, &av) != 0 || ac <= 0 || !av) {
            // The value array belongs to this function on either path, so it is freed here as well
            // when the attribute is skipped.
            if (av) sysmem_freeptr(av);
            continue;
        }
        if (!is_unique_name(ac, av)) {
            entry e;
            bind_entry(e, o);
            e.id = id_of(o);
            e.classname = object_classname(o);
            e.message = name;
            e.args.assign(av, av + ac);
            made.push_back(std::move(e));
        }
        sysmem_freeptr(av);
    }
    object_free(names);
    // Several attributes become one group, so the recall checks the object once for the group
    // before going through its members; a single attribute needs no wrapper. An object that
    // yielded nothing adds no entry.
    if (made.size() == 1) {
        s.entries.push_back(std::move(made.front()));
    } else if (made.size() > 1) {
        entry g;
        g.regname = made.front().regname;
        g.pointer = o;
        g.id = made.front().id;
        g.classname = made.front().classname;
        g.list = std::move(made);
        s.entries.push_back(std::move(g));
    }
}

// Tells whether the object's first outlet is connected to this box. recall_entry uses it under
// ignoreconnected, so that, for instance, a number box which picks the slot is not itself changed
// by the recall.
bool outlet0_feeds(t_preset *x, object *o) {
    void *out = outlet_nth(o, 0);
    return out && outlet_connected(out, &x->box.b_ob);
}

// An entry's object is used when it is still bound: checked in the registry,
// or trusted while none of the watched objects was freed since its slot was
// last checked.
bool usable(t_preset *x, entry &e, const t_atom_long *trusted) {
    // trusted points at the count of freed objects taken when the recall began. If a message of
    // this recall frees a watched object, freegen moves on, the comparison fails and the remaining
    // entries go back to the registry lookup. While trust holds, the dead flag of the last lookup
    // still rules out entries that were unbound then.
    if (trusted && *trusted == x->freegen) return !e.dead;
    e.dead = !entry_bound(e);
    return !e.dead;
}

// Sends one entry, or the members of a group in order. An unusable entry is skipped without
// stopping the rest of the slot, and it is reported only in debug mode and only if it had once
// been bound.
void recall_entry(t_preset *x, entry &e, const t_atom_long *trusted) {
    if (!usable(x, e, trusted)) {
        if (e.pointer || e.regname) preset_debug_error(x, "stored object is not registered object");
        return;
    }
    if (x->ignoreconnected && outlet0_feeds(x, e.pointer)) return;
    if (e.is_group()) {
        for (entry &m : e.list) recall_entry(x, m, trusted);
        return;
    }
    send_entry(e.pointer, e);
}

// Binds unbound entries to the boxes of their ids when the classes agree; a
// slot file names the same boxes again and again, so each (id, class) is
// looked up once.
struct resolver {
    t_preset *x;
    std::unordered_map<symbol *, std::pair<object *, symbol *>> boxes;  // id: object, its name
    std::unordered_map<object *, std::unordered_map<symbol *, bool>> classes;

    // Keeps an entry that is still bound and rebinds the others by id. An entry whose box is
    // missing or of another class ends with null name and pointer, so a recall passes over it in
    // silence. Group members are resolved on their own, whatever became of the group.
    void resolve(entry &e) {
        if (!entry_bound(e)) {
            e.regname = nullptr;
            e.pointer = nullptr;
            auto [o, name] = lookup(e.id);
            if (o && same_class(o, e.classname)) {
                e.pointer = o;
                e.regname = name;
            } else if (o && g_debug) {
                object_error(&x->box.b_ob, "registered object %s is gone", e.classname ? e.classname->name : "");
            }
        }
        for (entry &m : e.list) resolve(m);
    }
    std::pair<object *, symbol *> lookup(symbol *id) {
        if (!id || id == ps().empty || !x->patcher) return {nullptr, nullptr};
        auto it = boxes.find(id);
        if (it != boxes.end()) return it->second;
        t_jbox *b = jpatcher_getboxfromid(x->patcher, id);
        object *o = b ? jbox_get_object(reinterpret_cast<object *>(b)) : nullptr;
        entry probe;
        // Binding a scratch entry registers the object under "box" if it has no registration yet,
        // and yields the name and pointer to cache. If binding fails, a null pair is cached and
        // the id is not tried again by this resolver.
        if (o) bind_entry(probe, o);
        std::pair<object *, symbol *> found{probe.pointer, probe.regname};
        boxes.emplace(id, found);
        return found;
    }
    // The stored class may be the object's own class, the class of its box, or the value of its
    // "realclass" attribute, tried in that order. The answer is remembered per object and class,
    // for matches and mismatches alike.
    bool same_class(object *o, symbol *cls) {
        auto &known = classes[o];
        auto it = known.find(cls);
        if (it != known.end()) return it->second;
        bool same = object_classname(o) == cls;
        if (!same) {
            t_jbox *b = box_of(o);
            same = b && jbox_getclassname(b) == cls;
        }
        if (!same && object_attr_get(o, ps().realclass)) {
            symbol *real = object_attr_getsym(o, ps().realclass);
            same = real && real != ps().empty && real == cls;
        }
        known.emplace(cls, same);
        return same;
    }
};

// Re-maps ids after boxes were pasted or merged with new ids.
void remap_entry(t_preset *x, entry &e) {
    if (!entry_bound(e)) {
        symbol *id = e.id ? jpatcher_getnamechange(x->patcher, e.id) : nullptr;
        t_jbox *b = id ? jpatcher_getboxfromid(x->patcher, id) : nullptr;
        object *o = b ? jbox_get_object(reinterpret_cast<object *>(b)) : nullptr;
        symbol *real = o && object_attr_get(o, ps().realclass) ? object_attr_getsym(o, ps().realclass) : nullptr;
        if (o && (object_classname(o) == e.classname || (real && real == e.classname))) {
            bind_entry(e, o);
            e.id = id;
        } else {
            e.regname = nullptr;
        }
    }
    for (entry &m : e.list) remap_entry(x, m);
}

void send_menu_set(t_preset *x, t_atom_long n) {
    for (object *m : *x->menulist) {
        atom a;
        atom_setlong(&a, n);
        typedmess(m, ps().set, 1, &a);
    }
}

// Rebuilds each connected menu from nothing. The empty item put first takes index 0, so that a
// menu's item index equals the slot number. An unnamed slot 3 shows as 3, one named "bright" as
// "3:" followed by "bright".
void update_menus(t_preset *x) {
    for (object *m : *x->menulist) {
        typedmess(m, ps().clear, 0, nullptr);
        atom a;
        atom_setsym(&a, ps().empty);
        typedmess(m, ps().append, 1, &a);
        const t_atom_long count = static_cast<t_atom_long>(x->slots->size());
        for (t_atom_long k = 1; k <= count; ++k) {
            symbol *name = slot_name(x, k);
            if (!name || name == ps().empty) {
                atom_setlong(&a, k);
                typedmess(m, ps().append, 1, &a);
            } else {
                atom two[2];
                char head[32];
                snprintf(head, sizeof head, "%lld:", static_cast<long long>(k));
                atom_setsym(two, gensym(head));
                atom_setsym(two + 1, name);
                typedmess(m, ps().append, 2, two);
            }
            // Fetched after slot_name, because that call may attach the pattrstorage and grow the
            // vector, which would invalidate an earlier reference.
            const slot &s = (*x->slots)[static_cast<size_t>(k - 1)];
            atom en[2];
            atom_setlong(en, k);
            // Items of unused slots are disabled. A slot whose store is still pending under the
            // mouse counts as used already.
            atom_setlong(en + 1, (s.stored || (x->pendingstore && x->pressed == k)) ? 1 : 0);
            typedmess(m, ps().enableitem, 2, en);
        }
    }
    // Refilling the menus has lost their selection, so the current slot is set again; 0 means
    // there is none.
    if (x->current) send_menu_set(x, x->current);
}

// Sets up node k of a nodes object for slot k. The object is made silent and its
// filternodeschanges is switched on for the duration, and the old filter value is put back at the
// end.
void create_node(t_preset *x, object *n, t_atom_long k, t_atom_long maxnodes) {
    (void)x;
    const t_atom_long filter = object_attr_getlong(n, gensym("filternodeschanges"));
    object_attr_setlong(n, gensym("filternodeschanges"), 1);
    object_attr_setlong(n, gensym("silent"), 1);
    // The node count is only raised, never lowered, so the node exists before it is addressed and
    // higher nodes stay.
    if (object_attr_getlong(n, ps().nodenumber) < k) object_attr_setlong(n, ps().nodenumber, k);
    atom a[3];
    atom_setlong(a, k);
    // Spreads the nodes evenly over 360: with maxnodes 8, node 3 gets 2 * 360 / 8 = 90. Only the
    // division is done in floating point. The caller's loop runs only for maxnodes of 1 or more,
    // so the divisor is not zero.
    atom_setfloat(a + 1, static_cast<double>((k - 1) * 360) / static_cast<double>(maxnodes));
    atom_setfloat(a + 2, 0.75);
    typedmess(n, gensym("setnodead"), 3, a);
    // The atoms are reused from here on: a[0] keeps the node number, and a[1] is overwritten for
    // each message.
    atom_setfloat(a + 1, 0.23);
    typedmess(n, gensym("setsize"), 2, a);
    char text[32];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(k));
    atom_setsym(a + 1, gensym(text));
    typedmess(n, gensym("setnodename"), 2, a);
    atom_setlong(a + 1, 1);
    typedmess(n, gensym("active"), 2, a);
    object_attr_setlong(n, gensym("filternodeschanges"), filter);
    object_attr_setlong(n, gensym("displayknob"), 1);
    object_attr_setlong(n, gensym("candycane"), 8);
    object_attr_setlong(n, gensym("silent"), 0);
}

// Brings the nodes in line with the slots, for nodes objects with "dynamic" on. Node k stands for
// slot k up to maxdynamicnodes. Nodes without a stored slot are switched off rather than removed,
// which keeps the numbers of the others, and those beyond the existing count are not touched.
void update_nodes(t_preset *x) {
    for (object *n : *x->nodeslist) {
        if (!object_attr_getlong(n, ps().dynamic)) continue;
        const t_atom_long maxnodes = object_attr_getlong(n, ps().maxdynamicnodes);
        const t_atom_long number = object_attr_getlong(n, ps().nodenumber);
        for (t_atom_long k = 1; k <= maxnodes; ++k) {
            const slot *s = slot_at(x, k);
            if (s && s->stored) {
                create_node(x, n, k, maxnodes);
            } else if (k <= number) {
                atom a[2];
                atom_setlong(a, k);
                atom_setlong(a + 1, 0);
                typedmess(n, gensym("active"), 2, a);
            }
        }
    }
}

// A change marks the patcher as modified only if the slots are saved with it (embed) and the
// "dirty" attribute asks for it.
void mark_dirty(t_preset *x) {
    if (x->embed && x->dirty && x->patcher) jpatcher_set_dirty(x->patcher, 1);
}

// Drops the pattrstorage object (still alive: its freeing clears it first).
void forget_linked(t_preset *x) {
    if (x->linked) object_detach_byptr(x, x->linked);
    x->linked = nullptr;
    x->linkedbox = nullptr;
}

// The pattrstorage object's value: the slot it recalled, or the two slots
// and the fraction of an interpolation.
void linked_value(t_preset *x) {
    long ac = 0;
    atom *av = nullptr;
    // A failed query counts as an empty value, so neither branch below is taken and the current
    // slot and weights stay as they are.
    if (object_getvalueof(x->linked, &ac, &av) != 0) ac = 0;
    if (ac == 1) {
        x->current = atom_getlong(av);
        x->displaymode = 0;
    } else if (ac == 3) {
        // For the value 3 5 0.25 slot 3 gets weight 0.75 and slot 5 gets 0.25, after all other
        // weights were zeroed. If either slot does not exist here, the display stays as it was.
        slot *a = slot_at(x, atom_getlong(av)), *b = slot_at(x, atom_getlong(av + 1));
        if (a && b) {
            const double f = atom_getfloat(av + 2);
            for (slot &s : *x->slots) s.weight = 0;
            a->weight = 1 - f;
            b->weight = f;
            x->displaymode = 1;
        }
    }
    if (av) sysmem_freeptr(av);
    preset_redraw(x);
}

void detach(t_preset *x) {
    // Remembers whether there was a link before the name is cleared. Without one the slots hold
    // the box's own presets and have to survive; with one they only mirrored the pattrstorage and
    // are emptied. While the box is busy they are left alone too, since a recall or store may be
    // working on them.
    const bool was = x->linkedname && x->linkedname != ps().empty;
    x->linkedname = ps().empty;
    forget_linked(x);
    if (!was || x->busy) return;
    for (slot &s : *x->slots) empty_slot(s);
    x->current = 0;
    preset_update_links(x);
    preset_redraw(x);
}

// Replaces the link. The old object is let go before the new name is looked up, and a null name
// counts as no name. If the box is not found, the name remains and a later preset_attach tries
// again.
void link_to(t_preset *x, symbol *name) {
    x->linkedname = name && name != ps().empty ? name : ps().empty;
    forget_linked(x);
    if (x->linkedname != ps().empty) preset_attach(x);
    preset_update_links(x);
}

// --- Messages --------------------------------------------------------------------

void *jpreset_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    // The class is created from a dictionary, so creation fails without one. It also fails before
    // jpreset_initclass has set the class pointer.
    if (!d || !g_preset_class) return nullptr;
    auto *x = as_preset(object_alloc(g_preset_class));
    if (!x) return nullptr;
    x->slots = new std::vector<slot>;
    x->capturelist = new std::vector<object *>;
    x->nodeslist = new std::vector<object *>;
    x->menulist = new std::vector<object *>;
    x->watched = new std::unordered_set<object *>;
    // Defaults come before attr_dictionary_process, so that values saved with the box override
    // them.
    x->embed = 1;
    x->ignoreemptyinterp = 1;
    x->spacing = 4;
    x->margin = 4;
    x->bubblesize = 8;
    x->filetype = ps().empty;
    x->linkedname = ps().empty;
    x->pattrstorage = ps().empty;
    x->bgcolor = {0.94, 0.94, 0.94, 1};
    x->textcolor = {0.5, 0.5, 0.5, 1};
    x->stored1 = {0.412, 0.412, 0.412, 1};
    x->active1 = {0.79, 0.83, 1., 1};
    x->emptycolor = {0.83, 0.83, 0.83, 1};
    if (jbox_new(&x->box, 65615, argc, argv) != 0) {
        delete x->slots;
        delete x->capturelist;
        delete x->nodeslist;
        delete x->menulist;
        delete x->watched;
        // jpreset_free takes a null slots pointer to mean there is nothing to undo. Without this
        // line the object_free below would delete the same containers again.
        x->slots = nullptr;  // not made: nothing for the free method to undo
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // The order fixes the outlet numbers: out_capture, made first, is outlet 4, the number
    // jpreset_patchlineupdate tests to keep capturelist. Adding or moving an outlet means changing
    // that test.
    x->out_capture = outlet_new(x, nullptr);
    x->out_stored = outlet_new(x, "int");
    x->out_exclude = outlet_new(x, "preset");
    x->out_recalled = outlet_new(x, "int");
    x->out_include = outlet_new(x, "preset");
    x->patcher = jbox_get_patcher(&x->box);
    // The patcher tells its clients when pasted boxes got new ids.
    if (x->patcher) object_attach_byptr(x, x->patcher);
    // A legacy patcher's slots, read from its "append" lines.
    // "#X" names other objects of a legacy text too: only a slot holder is taken.
    object *held = static_cast<object *>(ps().pound_X->binding);
    auto *vp = held && object_classname(held) == gensym("vpreset") ? reinterpret_cast<qor::patcher::t_vpreset *>(held)
                                                                  : nullptr;
    if (vp && vp->slots) {
        // A null element still adds an empty slot, so later slots keep their numbers. Slots beyond
        // kMaxSlots are dropped.
        for (long i = 0, n = linklist_getsize(vp->slots); i < n && i < kMaxSlots; ++i) {
            auto *p = static_cast<qor::patcher::t_preobj *>(linklist_getindex(vp->slots, i));
            slot s;
            if (p) {
                s.stored = p->used != 0;
                s.legacy = p->slotbyte;
                s.name = p->name;
                long ac = 0;
                atom *av = nullptr;
                if (p->contents && atomarray_getatoms(p->contents, &ac, &av) == 0 && ac > 0)
                    s.legacy_atoms.assign(av, av + ac);
            }
            x->slots->push_back(std::move(s));
        }
        // Everything needed was copied above. Clearing the binding keeps the next preset box from
        // taking the freed holder.
        object_free(vp);
        ps().pound_X->binding = nullptr;
        // The atoms are kept raw for now; preset_loadtime has them converted at the loadbang or
        // the first recall.
        x->needsconversion = 1;
    }
    // Must come after the patcher was set, because set_pattrstorage reads it to decide whether to
    // link now or later.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void jpreset_free(t_preset *x) {
    // Null when creation failed, where jpreset_new has released the containers itself.
    if (!x->slots) return;
    forget_linked(x);
    if (x->patcher) object_detach_byptr(x, x->patcher);
    if (x->watched)
        for (object *o : *x->watched) object_detach_byptr(x, o);
    delete x->watched;
    // jpreset_notify tests this pointer, so it is nulled before jbox_free in case a notification
    // still arrives while the box is torn down.
    x->watched = nullptr;
    jbox_free(&x->box);
    delete x->slots;
    delete x->capturelist;
    delete x->nodeslist;
    delete x->menulist;
    x->slots = nullptr;
}

// Recalls slot n and reports it from the recalled outlet. During loading the link to the
// pattrstorage is settled first, so that the test below sees its used slots. While the box is busy
// the number still goes out, but no second recall starts.
void jpreset_int(t_preset *x, t_atom_long n) {
    if (eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING)) {
        if (x->pattrstorage == ps().empty)
            detach(x);
        else if (x->pattrstorage != x->linkedname)
            link_to(x, x->pattrstorage);
        else if (!x->linked)
            preset_attach(x);
    }
    const slot *s = slot_at(x, n);
    // An empty or missing slot is ignored without output. The slot being pressed with a store
    // pending passes, although it is not marked stored yet.
    if ((!s || !s->stored) && !(x->pendingstore && x->pressed == n)) return;
    preset_loadtime(x);
    if (n > 0 && !x->busy) preset_recall(x, n);
    outlet_int(x->out_recalled, n);
}

void jpreset_bang(t_preset *x) {
    preset_loadtime(x);
    if (x->current > 0 && !x->busy) preset_recall(x, x->current);
}

void jpreset_list(t_preset *x, symbol *s, long argc, atom *argv) {
    // The binding of "__nodesrc__" tells which nodes object is sending. If it is one connected to
    // this box, the list holds interpolation weights; a list from elsewhere acts as a bang.
    auto *src = static_cast<object *>(ps().nodesrc->binding);
    if (src && contains(x->nodeslist, src)) {
        preset_nodeweights(x, argc, argv);
        return;
    }
    (void)s;
    jpreset_bang(x);
}

// Treats an unknown message as a slot name. The first slot of that name wins, and going through
// jpreset_int applies the same rules as a number: unused slots are ignored and the number is sent
// out. The empty symbol never matches.
void jpreset_anything(t_preset *x, symbol *s, long, atom *) {
    for (size_t i = 0; i < x->slots->size(); ++i)
        if ((*x->slots)[i].name == s && s != ps().empty) {
            jpreset_int(x, static_cast<t_atom_long>(i + 1));
            return;
        }
}

// "store 3 bright" stores slot 3 under that name. A missing number becomes 0, the current slot,
// and without a symbol the slot keeps its old name.
void jpreset_store(t_preset *x, symbol *, long argc, atom *argv) {
    const t_atom_long n = argc > 0 ? atom_getlong(argv) : 0;
    symbol *name = argc > 1 && argv[1].type == ATOM_SYM ? argv[1].value.w_sym : nullptr;
    preset_store_slot(x, n, name);
}

void jpreset_clear(t_preset *x, t_atom_long n) { preset_clear_slot(x, n, true); }

void jpreset_clearall(t_preset *x) { preset_clear_slot(x, -1, true); }

void jpreset_setname(t_preset *x, symbol *, long argc, atom *argv) {
    // Takes exactly an integer and a symbol. "setname 0 bright" names the current slot, and does
    // nothing if there is none, as slot_at finds no slot 0.
    if (argc != 2 || argv[0].type != ATOM_LONG || argv[1].type != ATOM_SYM) return;
    t_atom_long n = argv[0].value.w_long;
    if (n == 0) n = x->current;
    slot *s = slot_at(x, n);
    if (!s) return;
    s->name = argv[1].value.w_sym;
    preset_redraw(x);
    update_menus(x);
}

void jpreset_name(t_preset *x, symbol *, long argc, atom *argv) {
    x->filetype = argc > 0 && argv[0].type == ATOM_SYM ? argv[0].value.w_sym : ps().empty;
}

void jpreset_debug(t_preset *, t_atom_long on) { g_debug = on != 0; }

void jpreset_dump(t_preset *x) {
    // A lambda cannot name itself, so it receives itself as an argument to descend into groups. An
    // object no longer registered is printed as a null pointer instead of its old address.
    auto post_entry = [](const entry &e, auto &self) -> void {
        if (e.is_group()) {
            for (const entry &m : e.list) self(m, self);
            return;
        }
        post("%s to %s (%p), ac %ld", e.message ? e.message->name : "<no message>",
             e.classname ? e.classname->name : "<no classname>",
             static_cast<void *>(entry_bound(e) ? e.pointer : nullptr), static_cast<long>(e.args.size()));
    };
    for (size_t i = 0; i < x->slots->size(); ++i) {
        const slot &s = (*x->slots)[i];
        if (s.entries.empty()) continue;
        post("____slot %ld_____", static_cast<long>(i + 1));
        for (const entry &e : s.entries) post_entry(e, post_entry);
    }
}

void jpreset_loadbang(t_preset *x) { preset_loadtime(x); }

// Keeps the lists of connected objects as patch cords come and go: targets of outlet 4 for
// attribute capture, and nodes and menu objects feeding the first inlet. A newly connected menu or
// nodes object is filled at once, because otherwise it would show nothing until the next change.
void jpreset_patchlineupdate(t_preset *x, object *, long updatetype, object *src, long outletnum, object *dst,
                             long inletnum) {
    if (updatetype == 2) return;
    const bool connect = updatetype == 1;
    object *me = &x->box.b_ob;
    if (src == me && outletnum == 4 && dst) {
        // Removing first keeps the list free of duplicates if the same connection is reported
        // again.
        remove_from(x->capturelist, dst);
        if (connect) x->capturelist->push_back(dst);
    }
    if (dst == me && inletnum == 0 && src) {
        symbol *cls = object_classname(src);
        std::vector<object *> *list = cls == ps().nodes                           ? x->nodeslist
                                      : (cls == ps().umenu || cls == ps().chooser) ? x->menulist
                                                                                   : nullptr;
        if (list) {
            remove_from(list, src);
            if (connect) {
                list->push_back(src);
                if (list == x->menulist)
                    update_menus(x);
                else
                    update_nodes(x);
            }
        }
    }
}

t_qor_err jpreset_notify(t_preset *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (sender == x) return jbox_notify(&x->box, s, msg, sender, data);
    // Erasing succeeds only for a watched object. Raising freegen then makes the checked count of
    // each slot stale, so the next recall verifies its entries in the registry instead of using a
    // freed pointer.
    if (msg == ps().free && x->watched && x->watched->erase(static_cast<object *>(sender))) {
        ++x->freegen;
        return 0;
    }
    if (sender && sender == x->linked) {
        if (msg == ps().free) {
            // Gone: the name stays, and the next use looks for it again.
            x->linked = nullptr;
            x->linkedbox = nullptr;
            return 0;
        }
        if (msg == ps().slot_modified) {
            // The name is kept because detach clears it. Detaching empties the mirrored slots
            // unless the box is busy, and linking again reads the used slots afresh, so slots
            // deleted in the pattrstorage disappear here too.
            symbol *name = x->linkedname;
            detach(x);
            link_to(x, name);
        } else if (msg == ps().modified) {
            linked_value(x);
        }
        return 0;
    }
    // Ids changed, as after a paste. With a link the slots have no entries to repair. The slot is
    // watched with fresh false, since an entry that was not remapped may still hold the pointer of
    // a freed object.
    if (msg == ps().name_changed && sender == x->patcher && !x->linked) {
        for (slot &sl : *x->slots) {
            for (entry &e : sl.entries) remap_entry(x, e);
            watch_slot(x, sl, false);
        }
    } else if (msg == ps().attr_modified && contains(x->nodeslist, static_cast<object *>(sender))) {
        auto *n = static_cast<object *>(sender);
        symbol *attr = data ? static_cast<symbol *>(object_method(data, ps().getname)) : nullptr;
        // The number of nodes also sets the angle between them, so a new maximum means clearing
        // the nodes object and placing them all again.
        if (attr == ps().maxdynamicnodes && object_attr_getlong(n, ps().dynamic)) {
            typedmess(n, ps().clear, 0, nullptr);
            update_nodes(x);
        }
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// Called by the kernel as every class's "stdargs" is: (dictionary, class
// name, count, atoms); no object exists yet.
void jpreset_stdargs(t_dictionary *d, symbol *, long argc, atom *argv) {
    if (!d) return;
    if (argc > 0) dictionary_appendatoms(d, gensym("patching_rect"), argc, argv);
    dictionary_appendlong(d, gensym("bubblesize"), 8);
    dictionary_appendlong(d, gensym("margin"), 4);
    dictionary_appendlong(d, gensym("spacing"), 2);
}

// An empty name unlinks; on a box that was never linked, detach returns early and the local slots
// survive. During loading only the name is noted.
t_qor_err set_pattrstorage(t_preset *x, void *, long argc, atom *argv) {
    x->pattrstorage = argc > 0 && argv[0].type == ATOM_SYM ? argv[0].value.w_sym : ps().empty;
    // While the patcher loads, the named box may not exist yet: the link is
    // made at the first use.
    if (x->pattrstorage == ps().empty)
        detach(x);
    else if (eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING) || !x->patcher)
        x->linkedname = x->pattrstorage, forget_linked(x);
    else
        link_to(x, x->pattrstorage);
    object_attr_touch(&x->box.b_ob, ps().pattrstorage);
    preset_redraw(x);
    return 0;
}

t_qor_err set_bubblesize(t_preset *x, void *, long argc, atom *argv) {
    // Sizes below 2 are raised to 2, so "bubblesize 0" gives 2. Without an argument the old size
    // stays.
    if (argc > 0) x->bubblesize = std::max<t_atom_long>(2, atom_getlong(argv));
    preset_redraw(x);
    return 0;
}

// Getter for attributes that have no value to show; a count of 0 tells the caller there is nothing
// to read or free.
t_qor_err get_nothing(t_preset *, void *, long *ac, atom **) {
    *ac = 0;
    return 0;
}

t_qor_err set_ignored(t_preset *, void *, long, atom *) { return 0; }

// Registers an on/off attribute. The attribute is read and written as one "char" straight at the
// offset, so the field has to be of that size. def is text and is parsed, not copied.
void add_flag_attr(qorclass *c, const char *name, long offset, const char *label, const char *category,
                   const char *def, bool basic) {
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym(label));
    class_attr_addattr_format(c, name, "category", gensym("symbol"), 0, "s", gensym(category));
    class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, def);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    if (basic) class_attr_addattr_parse(c, name, "basic", gensym("long"), 0, "1");
}

// Registers a colour as four float64 values in a row at the offset, so the field must have exactly
// that layout. The "paint" setting is what asks for a redraw when the colour changes; stylemap may
// be null.
void add_colour_attr(qorclass *c, const char *name, long offset, const char *label, const char *def,
                     const char *stylemap) {
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0, offset));
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym(label));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, "Color");
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, def);
    if (stylemap) class_attr_addattr_parse(c, name, "stylemap", gensym("symbol"), 0, stylemap);
}

}  // namespace

// --- Slots and entries --------------------------------------------------------

slot *slot_at(t_preset *x, t_atom_long n) {
    if (!x || !x->slots || n < 1 || n > static_cast<t_atom_long>(x->slots->size())) return nullptr;
    return &(*x->slots)[static_cast<size_t>(n - 1)];
}

// Needs n of at least 1, since n - 1 is the index. New slots are empty, so asking for 5 with 2
// present adds three. The reference holds until the vector grows again.
slot &grow_to(t_preset *x, t_atom_long n) {
    while (static_cast<t_atom_long>(x->slots->size()) < n) x->slots->emplace_back();
    return (*x->slots)[static_cast<size_t>(n - 1)];
}

// Resets the slot in place instead of erasing it from the vector, so the slots after it keep their
// numbers. The checked count of -1 makes the next recall look its entries up.
void empty_slot(slot &s) {
    s.checked = -1;
    s.entries.clear();
    s.legacy_atoms.clear();
    s.stored = false;
    s.name = nullptr;
}

// Compares the pointer with what the registry holds under the name and never follows it, so this
// may be asked of an entry whose object is already freed.
bool entry_bound(const entry &e) {
    return e.regname && e.pointer && object_findregistered(ps().box, e.regname) == e.pointer;
}

void bind_entry(entry &e, object *o) {
    symbol *ns = nullptr, *name = nullptr;
    // A name already registered under "box" is reused, so all entries for one object share it. An
    // object with no registration gets a unique name there.
    if (object_findregisteredbyptr(&ns, &name, o) != 0 || ns != ps().box || !name) {
        if (ns && name) {
            // Registered elsewhere: bound by pointer alone would not survive its
            // freeing, so it is left unbound.
            e.regname = nullptr;
            e.pointer = nullptr;
            return;
        }
        name = symbol_unique();
        // Any result other than the object itself counts as failure, and the entry is left unbound
        // rather than half bound.
        if (object_register(ps().box, name, o) != o) {
            e.regname = nullptr;
            e.pointer = nullptr;
            return;
        }
    }
    e.regname = name;
    e.pointer = o;
    e.dead = false;
}

// Attaches to the objects of a slot so that jpreset_notify hears of their freeing. Pass fresh as
// true only right after binding; otherwise each entry is verified before its pointer is used for
// attaching. It has to run whenever the entries of a slot were replaced or rebound.
void watch_slot(t_preset *x, slot &s, bool fresh) {
    s.checked = -1;
    s.trustable = true;
    auto watch = [x, &s, fresh](entry &e, auto &self) -> void {
        // The insert comes first and attaches only if it was new, so an object used by many
        // entries or slots is attached once. If attaching fails, the object is taken out again and
        // this slot is no longer trustable: its entries are looked up at each recall.
        if (e.pointer && e.regname && (fresh || entry_bound(e)) && x->watched->insert(e.pointer).second &&
            object_attach_byptr(x, e.pointer) != 0) {
            x->watched->erase(e.pointer);
            s.trustable = false;
        }
        for (entry &m : e.list) self(m, self);
    };
    for (entry &e : s.entries) watch(e, watch);
}

// Sends the message of an entry to o, or those of a group in order, with the last result returned.
// The caller vouches for o; no registry check is made here, and a null o is ignored.
void *send_entry(object *o, const entry &e) {
    if (!o) return nullptr;
    if (e.is_group()) {
        void *r = nullptr;
        for (const entry &m : e.list) r = send_entry(o, m);
        return r;
    }
    return typedmess(o, e.message, static_cast<short>(e.args.size()),
                     e.args.empty() ? nullptr : const_cast<atom *>(e.args.data()));
}

// With a link the name comes from the pattrstorage, otherwise from the local slot. The result is
// never null; a missing slot or name gives the empty symbol.
symbol *slot_name(t_preset *x, t_atom_long n) {
    if (preset_attach(x)) {
        auto *s = static_cast<symbol *>(object_method(x->linked, ps().slotname_get, reinterpret_cast<void *>(n)));
        return s ? s : ps().empty;
    }
    const slot *s = slot_at(x, n);
    return s && s->name ? s->name : ps().empty;
}

void preset_debug_error(t_preset *x, const char *fmt, const char *arg) {
    if (!g_debug) return;
    if (arg)
        object_error(&x->box.b_ob, fmt, arg);
    else
        object_error(&x->box.b_ob, "%s", fmt);
}

void preset_redraw(t_preset *x) {
    if (x && x->box.b_patcher) jbox_redraw(&x->box);
}

// Menus and nodes both depend on which slots are stored, so this belongs after any change of the
// slots.
void preset_update_links(t_preset *x) {
    update_menus(x);
    update_nodes(x);
}

// The linked pattrstorage object, found again when its box was replaced or
// has come back; false (work locally) without one.
bool preset_attach(t_preset *x) {
    if (!x->linkedname || x->linkedname == ps().empty || !x->patcher) return false;
    // The name is resolved at each call, as the box of that name may have been replaced. An
    // unchanged box returns below without asking for the slot list again.
    t_jbox *b = jpatcher_resolvebox(x->patcher, x->linkedname, nullptr);
    if (!b) {
        forget_linked(x);
        return false;
    }
    if (b == x->linkedbox && x->linked) return true;
    forget_linked(x);
    object *o = jbox_get_object(reinterpret_cast<object *>(b));
    // Attached, the box hears when its slots change and when it is freed.
    if (!o || object_attach_byptr_register(x, o, ps().box) != 0) return false;
    x->linkedbox = b;
    x->linked = o;
    long ac = 0;
    atom *av = nullptr;
    object_method(x->linked, ps().usedslotlist, &ac, &av);
    for (long i = 0; i < ac; ++i) {
        // Marks the used slots: the list 1 3 4 grows the vector to four and leaves slot 2
        // unstored. Numbers outside 1 to kMaxSlots are skipped.
        const t_atom_long n = atom_getlong(av + i);
        if (n >= 1 && n <= kMaxSlots) grow_to(x, n).stored = true;
    }
    if (av) sysmem_freeptr(av);
    return true;
}

// Does the work left over from creation or reading: first the conversion of legacy atoms, then the
// binding of entries by id. Each flag is cleared before its work, so a nested call does not repeat
// it and later calls cost nothing.
void preset_loadtime(t_preset *x) {
    if (x->needsconversion) {
        x->needsconversion = 0;
        preset_convert_legacy(x);
    }
    if (x->needsresolution) {
        x->needsresolution = 0;
        // One resolver serves all slots, so a box named in fifty slots is looked up once.
        resolver r{x, {}, {}};
        for (slot &s : *x->slots)
            if (s.stored) {
                for (entry &e : s.entries) r.resolve(e);
                watch_slot(x, s, true);
            }
    }
}

void preset_recall(t_preset *x, t_atom_long n) {
    slot *s = slot_at(x, n);
    if (!s) return;
    // A slot without entries can still be recalled if a pattrstorage holds its data. Otherwise the
    // call ends here and the current slot stays.
    if (s->entries.empty() && !(preset_attach(x) && s->stored)) return;
    // Guards against messages that come back to this box while it sends: a nested recall, store or
    // clear is refused until busy is reset.
    x->busy = 1;
    if (preset_attach(x)) {
        atom a;
        atom_setlong(&a, n);
        typedmess(x->linked, ps().int_, 1, &a);
    } else {
        // Nothing that changes the slots runs while the box is busy, so the
        // entries stay where they are while their messages go out.
        const t_atom_long gen = x->freegen;
        // An example: with freegen at 4 the first recall looks up each entry and sets checked to
        // 4, and the second skips the registry. When a watched object is freed, freegen becomes 5
        // and the next recall looks them up again.
        const t_atom_long *trusted = s->trustable && s->checked == gen ? &gen : nullptr;
        for (entry &e : s->entries) recall_entry(x, e, trusted);
        // Recorded only if nothing watched was freed during the sending; otherwise the lookups
        // made before that moment may be out of date.
        if (x->freegen == gen) s->checked = gen;
    }
    x->busy = 0;
    x->current = n;
    x->displaymode = 0;
    if (n != 0) send_menu_set(x, n);
    preset_redraw(x);
}

// Replaces the content of slot n, growing the vector if needed. A pattrstorage takes the request
// if attached; else the objects on the include and capture outlets are used; else the patcher's
// own boxes are asked. Numbers out of range and calls while busy are ignored, and 0 means the
// current slot, or slot 1 if there is none.
void preset_store_slot(t_preset *x, t_atom_long n, symbol *name) {
    if (n > kMaxSlots || n < 0 || x->busy) return;
    if (n == 0) {
        if (!x->current) x->current = 1;
        n = x->current;
    }
    grow_to(x, n);
    slot_at(x, n)->entries.clear();
    slot_at(x, n)->legacy_atoms.clear();
    x->busy = 1;
    if (preset_attach(x)) {
        atom a;
        atom_setlong(&a, n);
        typedmess(x->linked, ps().store, 1, &a);
    } else if (has_connection(x->out_include) || has_connection(x->out_capture)) {
        if (has_connection(x->out_include)) {
            std::vector<entry> made;
            {
                capture_scope scope(x);
                outlet_anything(x->out_include, ps().preset, 0, nullptr);
                entries_from_capture(g_capture, made);
            }
            // Looked up again after the objects were asked, because a slot pointer does not
            // survive growth of the vector.
            slot *s = slot_at(x, n);
            for (entry &e : made) s->entries.push_back(std::move(e));
        }
        if (has_connection(x->out_capture)) {
            // Works on a copy, as a patch cord changed while the objects are read would alter
            // capturelist under the loop.
            const std::vector<object *> capture = *x->capturelist;
            for (object *o : capture)
                if (outlet_connected(x->out_capture, o)) capture_attributes(x, o, *slot_at(x, n));
        }
    } else if (x->patcher) {
        // Without include or capture cords each box is considered except plain object boxes, this
        // box, patchers, objects without a "preset" method, the nodes and menus that control this
        // box, and whatever the exclude outlet is connected to.
        const bool exclude = has_connection(x->out_exclude);
        for (object *bo = jpatcher_get_firstobject(x->patcher); bo;
             bo = jbox_get_nextobject(reinterpret_cast<t_jbox *>(bo))) {
            auto *b = reinterpret_cast<t_jbox *>(bo);
            if (jbox_getclassname(b) == ps().newobj) continue;
            object *o = jbox_get_object(bo);
            if (!o || o == &x->box.b_ob || jpatcher_is_patcher(o)) continue;
            method fn = zgetfn(o, ps().preset);
            if (!fn) continue;
            if (contains(x->nodeslist, o) || contains(x->menulist, o)) continue;
            if (exclude && outlet_connected(x->out_exclude, o)) continue;
            std::vector<entry> made;
            {
                // Each object gets its own buffer, emptied into entries before the scope ends and
                // frees it.
                capture_scope scope(x);
                fn(o);
                entries_from_capture(g_capture, made);
            }
            slot *s = slot_at(x, n);
            for (entry &e : made) s->entries.push_back(std::move(e));
        }
    }
    x->busy = 0;
    slot *s = slot_at(x, n);
    // Comes after all entries are in place, since those added later would not be watched. They
    // were bound just now, so fresh is true.
    watch_slot(x, *s, true);
    s->stored = true;
    if (name) s->name = name;
    preset_update_links(x);
    mark_dirty(x);
    preset_redraw(x);
}

// Takes a slot number, 0 for the current slot, or -1 for all. With a link the pattrstorage gets
// "delete" with the number, or without arguments for all. The slots stay in the vector either way,
// only emptied.
void preset_clear_slot(t_preset *x, t_atom_long n, bool forget_current) {
    if (n < -1 || n > kMaxSlots || x->busy) return;
    if (n == 0) {
        if (!x->current) x->current = 1;
        n = x->current;
    }
    if (preset_attach(x)) {
        atom a;
        atom_setlong(&a, n);
        typedmess(x->linked, ps().delete_, n == -1 ? 0 : 1, n == -1 ? nullptr : &a);
    } else if (n == -1) {
        for (slot &s : *x->slots) empty_slot(s);
    } else if (slot *s = slot_at(x, n)) {
        empty_slot(*s);
    }
    mark_dirty(x);
    // forget_current lets a caller keep the current number. When set, it goes to 0 if its slot was
    // among those cleared, so a later bang recalls nothing.
    if (forget_current && (n == -1 || n == x->current)) x->current = 0;
    preset_update_links(x);
    preset_redraw(x);
}

}  // namespace qor::preset

using namespace qor::preset;

extern "C" {

// Called by objects from their "preset" method to record one message. Each letter of fmt takes one
// argument: o an object, s a symbol, l a t_atom_long, f a double. The types have to match exactly,
// because va_arg cannot check them; a plain int for l is an error. Other letters are skipped and
// take no argument.
void preset_store(const char *fmt, ...) {
    // Without an open capture the call does nothing, so an object may run the same method at other
    // times.
    if (!g_capture || !fmt || ps().capture->binding != reinterpret_cast<object *>(g_capture)) return;
    std::vector<atom> atoms;
    va_list args;
    va_start(args, fmt);
    for (const char *t = fmt; *t; ++t) {
        atom a{};
        switch (*t) {
            case 'o': atom_setobj(&a, va_arg(args, object *)); break;
            case 's': atom_setsym(&a, va_arg(args, symbol *)); break;
            case 'l': atom_setlong(&a, va_arg(args, t_atom_long)); break;
            case 'f': atom_setfloat(&a, va_arg(args, double)); break;
            default: continue;
        }
        atoms.push_back(a);
    }
    va_end(args);
    // The count is passed on as a short, whose largest value is 32767, so longer messages are
    // dropped rather than cut.
    if (atoms.empty() || atoms.size() >= 32767) return;
    binbuf_insert(g_capture, nullptr, static_cast<short>(atoms.size()), atoms.data());
}

// Records (object, class name, "set", value), the layout entries_from_capture expects. On recall
// the object receives "set" with the value.
void preset_set(object *x, t_atom_long value) {
    if (x) preset_store("ossl", x, object_classname(x), ps().set, value);
}

void preset_int(object *x, t_atom_long value) {
    if (x) preset_store("ossl", x, object_classname(x), ps().int_, value);
}

// Performs on x what a dictionary describes: either a "message" with its optional "arguments", or
// a "list" of further dictionaries, carried out in order and nested to any depth. The result is
// that of the last dictionary carried out, or null if there was none.
void *preset_executedictionary(object *x, t_dictionary *d) {
    if (!x || !d) return nullptr;
    symbol *message = nullptr;
    if (dictionary_getsym(d, gensym("message"), &message) == 0 && message) {
        long ac = 0;
        atom *av = nullptr;
        dictionary_getatoms(d, gensym("arguments"), &ac, &av);
        // Copied before sending, because the atoms belong to the dictionary and the receiver may
        // change it. Without arguments av stays null and the vector is empty.
        std::vector<atom> args(av, av + (av ? ac : 0));
        return typedmess(x, message, static_cast<short>(args.size()), args.empty() ? nullptr : args.data());
    }
    long ac = 0;
    atom *av = nullptr;
    void *r = nullptr;
    if (dictionary_getatoms(d, gensym("list"), &ac, &av) != 0) return nullptr;
    // Also a copy, so the loop does not depend on the dictionary staying unchanged while the
    // messages run.
    std::vector<atom> members(av, av + ac);
    for (const atom &m : members)
        if (m.type == ATOM_OBJ && m.value.w_obj && object_classname(m.value.w_obj) == gensym("dictionary"))
            r = preset_executedictionary(x, reinterpret_cast<t_dictionary *>(m.value.w_obj));
    return r;
}

void jpreset_initclass(void) {
    // Makes a second call harmless. The pointer is set as the last step, so jpreset_new refuses to
    // make boxes until the class is complete.
    if (g_preset_class) return;
    qorclass *c = class_new("preset", as_method(jpreset_new), as_method(jpreset_free), sizeof(t_preset), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    // Makes the kernel pass a dictionary to jpreset_new, which returns null without one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x40000);
    class_addmethod(c, as_method(jpreset_bang), "bang", 0);
    class_addmethod(c, as_method(jpreset_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(preset_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(jpreset_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jpreset_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(preset_recallmulti), "recallmulti", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jpreset_clear), "clear", ARG_LONG, 0);
    class_addmethod(c, as_method(jpreset_clearall), "clearall", 0);
    class_addmethod(c, as_method(jpreset_store), "store", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jpreset_setname), "setname", ARG_ATOMS, 0);
    class_addmethod(c, as_method(preset_read), "read", ARG_ATOMS, 0);
    class_addmethod(c, as_method(preset_write), "write", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jpreset_name), "name", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jpreset_dump), "dump", 0);
    class_addmethod(c, as_method(jpreset_debug), "debug", ARG_LONG, 0);
    class_addmethod(c, as_method(jpreset_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(preset_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_loadbang), "loadbang", 0);
    class_addmethod(c, as_method(jpreset_patchlineupdate), "patchlineupdate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpreset_stdargs), "stdargs", ARG_DIRECT, 0);

    add_flag_attr(c, "embed", offsetof(t_preset, embed), "Save Preset in Patcher", "Behavior", "1", true);
    add_flag_attr(c, "paramonly", offsetof(t_preset, paramonly), "Capture Only Object Parameters", "Behavior", "0",
                  true);
    add_flag_attr(c, "ignoreemptyinterp", offsetof(t_preset, ignoreemptyinterp), "Ignore Empty Multi Interpolation",
                  "Behavior", "1", false);
    add_flag_attr(c, "ignoreconnected", offsetof(t_preset, ignoreconnected),
                  "Ignore Objects Connected to Preset Inlet", "Behavior", "0", false);
    add_flag_attr(c, "dirty", offsetof(t_preset, dirty), "Changes Make Patcher Dirty", "Behavior", "0", false);
    class_addattr(c, attr_offset_new("bubblesize", gensym("long"), 0, nullptr, as_method(set_bubblesize),
                                     offsetof(t_preset, bubblesize)));
    class_attr_addattr_parse(c, "bubblesize", "label", gensym("symbol"), 0, "\"Slot Size\"");
    class_attr_addattr_parse(c, "bubblesize", "category", gensym("symbol"), 0, "Appearance");
    class_attr_addattr_parse(c, "bubblesize", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bubblesize", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bubblesize", "default", gensym("atom"), 0, "8");
    add_colour_attr(c, "bgcolor", offsetof(t_preset, bgcolor), "Background Color", "0.94 0.94 0.94 1.", nullptr);
    class_attr_addattr_parse(c, "bgcolor", "basic", gensym("long"), 0, "1");
    add_colour_attr(c, "textcolor", offsetof(t_preset, textcolor), "Text Color", "0.5 0.5 0.5 1.", nullptr);
    add_colour_attr(c, "stored1", offsetof(t_preset, stored1), "Stored Color", "0.412 0.412 0.412 1.",
                    "accentcolor");
    add_colour_attr(c, "active1", offsetof(t_preset, active1), "Active Color", "0.79 0.83 1. 1.", "color");
    add_colour_attr(c, "emptycolor", offsetof(t_preset, emptycolor), "Empty Color", "0.83 0.83 0.83 1.",
                    "elementcolor");
    class_addattr(c, attr_offset_new("pattrstorage", gensym("symbol"), 0, nullptr, as_method(set_pattrstorage),
                                     offsetof(t_preset, pattrstorage)));
    class_attr_addattr_parse(c, "pattrstorage", "label", gensym("symbol"), 0, "Pattrstorage");
    // Has a setter that reads the slot data but a getter that reports nothing, so the attribute
    // can be written and shows no value when read.
    class_addattr(c, attr_offset_new("preset_data", gensym("atom"), 0, as_method(get_nothing),
                                     as_method(preset_data_set), 0));
    class_attr_addattr_parse(c, "preset_data", "invisible", gensym("long"), 0, "1");
    // Settings of older boxes, accepted and ignored.
    for (const char *old : {"active2", "bordercolor", "circlecolor", "clicked1", "clicked2", "margin", "showtrack",
                            "spacing", "stored2"}) {
        class_addattr(c, attr_offset_array_new(old, gensym("atom"), 4, 0, as_method(get_nothing),
                                               as_method(set_ignored), 0, 0));
        class_attr_addattr_parse(c, old, "invisible", gensym("long"), 0, "1");
    }
    // Gives a new box a default size of 100 by 40.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 100. 40.");
    preset_view_methods(c);
    class_register(gensym("box"), c);
    g_preset_class = c;
}

}  // extern "C"
