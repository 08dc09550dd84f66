// Creating, connecting and removing boxes and cords as undoable edits. A box
// is recorded for re-creation as its saved dictionary with its place in the
// stacking order ("orderbefore": the id of the box above it, or "orderfront"),
// its cords as their saved dictionaries; undo and redo name boxes and cords
// by moniker. Also what the controller does with the boxes an edit made (the
// load messages waiting for the transaction's end), hiding and showing, and
// the default new patcher.
#include <cstring>
#include <string>
#include <vector>

#include "app/pending_services.h"
#include "app/shell/workspace.h"
#include "editor/editing/controller.h"
#include "formats/dictionary.h"
#include "patcher/boxes/object_box.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_loadbang.h"

namespace qor::editing {

namespace {

using qor::patcher::append_rect;

std::vector<atom> as_atoms(const std::vector<object *> &objects) {
    std::vector<atom> out(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) atom_setobj(&out[i], objects[i]);
    return out;
}

std::vector<atom> monikers(t_jpatchercontroller *x, const std::vector<object *> &objects) {
    std::vector<atom> out;
    out.reserve(objects.size());
    for (object *o : objects)
        if (object *m = moniker_of(x, o)) {
            atom a;
            atom_setobj(&a, m);
            out.push_back(a);
        }
    return out;
}

// The "newlines" step for the cords, or null when none could be described.
t_invocation *newlines_step(t_jpatchercontroller *x, long count, atom *cords) {
    if (count <= 0) return nullptr;
    atom *out = nullptr;
    if (jpatcher_linestodictionaries(x->patcher, count, cords, &out) != 0 || !out) return nullptr;
    std::vector<atom> dicts;
    for (long i = 0; i < count; ++i)
        if (atom_gettype(out + i) == ATOM_OBJ && atom_getobj(out + i)) dicts.push_back(out[i]);
    sysmem_freeptr(out);
    return dicts.empty() ? nullptr : step(x, "newlines", dicts);
}

// A box's own description, written anew.
t_dictionary *described(t_jbox *b) {
    static symbol *const append = S("appendtodictionary");
    // Only the main thread reads a step: its descriptions need no lock,
    // which also spares the box's re-creation the locked index that its
    // score of entries would otherwise get.
    t_dictionary *box = qor::patcher::new_writing_dictionary();
    object_method(b, append, box);
    return box;
}

// The description a pasted box was made from, with the id and rectangles
// the box has now; null when there is none, or when the box may have become
// other than its description says (another class, a renamed style or
// scripting name, parameters, a patcher inside): that box is described anew.
t_dictionary *from_pasted(pasted_descriptions *given, t_jbox *b) {
    if (!given) return nullptr;
    static symbol *const id = S("id"), *const qorclass = S("qorclass"), *const patching_rect = S("patching_rect"),
                         *const presentation_rect = S("presentation_rect"), *const style = S("style"),
                         *const varname = S("varname"), *const saved = S("saved_attribute_attributes"),
                         *const parameter = S("parameter_enable"), *const patcher = S("patcher");
    symbol *own = jbox_get_id(b);
    const auto found = given->by_id.find(own);
    if (found == given->by_id.end()) return nullptr;
    t_dictionary *source = found->second.box;
    symbol *cls = nullptr;
    if (dictionary_getsym(source, qorclass, &cls) != 0 || cls != object_classname(&b->b_ob)) return nullptr;
    for (symbol *key : {varname, saved, parameter, patcher})
        if (dictionary_hasentry(source, key)) return nullptr;
    // A style whose name the paste changed (it clashed with one here).
    symbol *named = nullptr;
    if (dictionary_getsym(source, style, &named) == 0 && named != object_attr_getsym(&b->b_ob, style)) return nullptr;
    t_dictionary *box = nullptr;
    static symbol *const boxkey = S("box");
    if (given->disposable && dictionary_chuckentry(found->second.holder, boxkey) == 0) {
        box = source;
        given->by_id.erase(found);
    } else {
        box = qor::patcher::new_writing_dictionary();
        dictionary_copy_to_existing(source, box);
    }
    dictionary_appendsym(box, id, own);
    append_rect(box, patching_rect, b->b_patching_rect);
    if (b->b_presentation_rect.width > 0 && b->b_presentation_rect.height > 0)
        append_rect(box, presentation_rect, b->b_presentation_rect);
    return box;
}

// A "newobjects" step re-creating the boxes in stacking order from the top,
// and, when asked, a "newlines" step for every cord with an end on them.
t_invocation *create_newobjects_invocation(t_jpatchercontroller *x, long flags, long count, atom *boxes,
                                           t_invocation **cords, pasted_descriptions *given = nullptr) {
    if (count <= 0) return nullptr;
    object *p = x->patcher;
    if (cords) {
        // The cords between the boxes and those to the other boxes.
        *cords = nullptr;
        std::vector<atom> all;
        for (auto query : {jpatcher_getfullyconnectedlines, jpatcher_getsemiconnectedlines}) {
            long n = 0;
            atom *lines = nullptr;
            if (query(p, count, boxes, &n, &lines) == 0 && n > 0) all.insert(all.end(), lines, lines + n);
            if (lines) sysmem_freeptr(lines);
        }
        *cords = newlines_step(x, static_cast<long>(all.size()), all.data());
    }
    if (jpatcher_box_pushtemp(p) != 0) {
        jpatcher_box_poptemp(p);
        return nullptr;
    }
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, count, boxes);
    std::vector<atom> atoms(1);
    atom_setlong(&atoms[0], flags);
    static symbol *const boxkey = S("box"), *const orderbefore = S("orderbefore"),
                         *const orderfront = S("orderfront"), *const presentation_rect = S("presentation_rect");
    const auto &list = *qor::patcher::as_patcher(p)->boxes;
    // Describing a box measures its text, in the patcher's syntax colours,
    // and reads its attributes' marks: each read once for all of them.
    const qor::patcher::syntax_colour_scope colours(p);
    const qor::patcher::describing_scope describing;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        t_jbox *b = *it;
        if (!jpatcher_box_checktemp(p, b)) continue;
        t_dictionary *box = from_pasted(given, b);
        if (!box) box = described(b);
        // A document keeps the presentation rectangle of boxes in the
        // presentation only; the box re-created keeps it all the same.
        if (!b->b_presentation && b->b_presentation_rect.width > 0 && b->b_presentation_rect.height > 0 &&
            !dictionary_hasentry(box, presentation_rect))
            append_rect(box, presentation_rect, b->b_presentation_rect);
        if (t_jbox *up = list.next(b))
            dictionary_appendsym(box, orderbefore, jbox_get_id(up));
        else
            dictionary_appendlong(box, orderfront, 1);
        t_dictionary *d = qor::patcher::new_writing_dictionary();
        dictionary_appenddictionary(d, boxkey, reinterpret_cast<object *>(box));
        atom a;
        atom_setobj(&a, d);
        atoms.push_back(a);
    }
    jpatcher_box_poptemp(p);
    if (atoms.size() == 1) return nullptr;
    return step(x, "newobjects", atoms);
}

// Calls fn for every dictionary held by an entry of d.
template <typename F>
void each_inner(t_dictionary *d, F &&fn) {
    dictionary_walk(
        d,
        [](t_dictionary_entry *e, void *arg) {
            atom v;
            dictionary_entry_getvalue(e, &v);
            if (t_dictionary *inner = dictionary_of_atom(&v)) (*static_cast<F *>(arg))(inner);
        },
        &fn);
}

// Undo makes boxes and cords again from descriptions written at the
// deletion, and redo finds the boxes by monikers and checks the step that
// makes them again, both written then: at thousands of boxes their memory
// has long left the processor's caches, and reading one, entry after entry,
// waits for memory at every step. While atom i is used, the dictionaries of
// the next few are asked for, one level deeper for each nearer one, each
// level once the one that leads to it has come in: the dictionary (levels
// ahead), its entries, the objects they hold (for a wrapper, the
// description under it), that one's entries and the objects they hold.
// Only a hint: nothing is changed.
void prefetch_ahead(long ac, atom *av, long i, long levels = 5) {
    const auto at = [ac, av, i](long k) { return i + k < ac ? dictionary_of_atom(av + i + k) : nullptr; };
    if (i + levels < ac && atom_gettype(av + i + levels) == ATOM_OBJ) __builtin_prefetch(atom_getobj(av + i + levels));
    if (levels >= 2)
        if (t_dictionary *d = at(levels - 1)) dictionary_prefetch_entries(d);
    if (levels >= 3)
        if (t_dictionary *d = at(levels - 2)) dictionary_prefetch_values(d);
    if (levels >= 4)
        if (t_dictionary *d = at(levels - 3)) each_inner(d, [](t_dictionary *in) { dictionary_prefetch_entries(in); });
    if (levels >= 5)
        if (t_dictionary *d = at(levels - 4)) each_inner(d, [](t_dictionary *in) { dictionary_prefetch_values(in); });
}

// The ids of the boxes in the order a "newobjects" step lists them (from the
// top of the stacking order down).
std::vector<symbol *> ids_in_walk_order(t_jpatchercontroller *x, long count, atom *boxes) {
    std::vector<symbol *> ids;
    object *p = x->patcher;
    if (jpatcher_box_pushtemp(p) != 0) {
        jpatcher_box_poptemp(p);
        return ids;
    }
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, count, boxes);
    const auto &list = *qor::patcher::as_patcher(p)->boxes;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (jpatcher_box_checktemp(p, *it)) ids.push_back(jbox_get_id(*it));
    jpatcher_box_poptemp(p);
    return ids;
}

// Whether the step re-creates exactly these boxes (the match of two
// "newobjects" steps, without describing the boxes again).
bool recreates(t_invocation *inv, const std::vector<symbol *> &ids) {
    static symbol *const newobjects = S("newobjects"), *const box = S("box"), *const id = S("id");
    if (inv->selector != newobjects || inv->argc != static_cast<long>(ids.size()) + 1) return false;
    for (size_t i = 0; i < ids.size(); ++i) {
        // The wrapper, its entry, the description and its entries: "id".
        prefetch_ahead(inv->argc, inv->argv, static_cast<long>(i) + 1, 4);
        atom *a = inv->argv + 1 + i;
        object *d = atom_gettype(a) == ATOM_OBJ ? atom_getobj(a) : nullptr;
        object *inner = nullptr;
        symbol *found = nullptr;
        if (!d || dictionary_getdictionary(reinterpret_cast<t_dictionary *>(d), box, &inner) != 0 || !inner ||
            dictionary_getsym(reinterpret_cast<t_dictionary *>(inner), id, &found) != 0 || found != ids[i])
            return false;
    }
    return true;
}

// The step that re-creates the boxes takes their state of now.
long refreshboxes(t_jpatchercontroller *x, t_undoable_command *c, invocation_list *list, long flags, long count,
                  atom *boxes) {
    // Outside the do list a step that re-creates them stays as it is: only
    // when there is none is one described.
    if (list != c->doinvocations) {
        const std::vector<symbol *> ids = ids_in_walk_order(x, count, boxes);
        for (t_invocation *e : *list)
            if (recreates(e, ids)) return 0;
    }
    t_invocation *fresh = create_newobjects_invocation(x, flags, count, boxes, nullptr);
    if (!fresh) return -1;
    undoable_command_add_invocation(c, list, MERGE_NEWER_IN_DO, fresh, match_newobjects, nullptr);
    return 0;
}

}  // namespace

// Records the boxes and their cords for re-creation, boxes before cords in
// the order the list runs.
long saveboxes(t_jpatchercontroller *x, t_undoable_command *c, invocation_list *list, long flags, long count,
               atom *boxes, pasted_descriptions *given) {
    t_invocation *cords = nullptr;
    t_invocation *made = create_newobjects_invocation(x, flags, count, boxes, &cords, given);
    if (!made) {
        if (cords) object_free(cords);
        return -1;
    }
    if (list == c->doinvocations) {
        list->push_back(made);
        if (cords) list->push_back(cords);
    } else {
        if (cords) list->push_front(cords);
        list->push_front(made);
    }
    return 0;
}

pasted_descriptions describe_pasted(object *patcher, t_dictionary *pasted, t_dictionary *renames) {
    pasted_descriptions out;
    static symbol *const patcherkey = S("patcher"), *const boxes = S("boxes"), *const boxkey = S("box"),
                         *const id = S("id");
    if (!pasted || !patcher) return out;
    object *inner = nullptr;
    t_dictionary *pd = dictionary_getdictionary(pasted, patcherkey, &inner) == 0 && inner
                           ? reinterpret_cast<t_dictionary *>(inner)
                           : pasted;
    long n = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(pd, boxes, &n, &av) != 0 || !av) return out;
    out.by_id.reserve(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        object *d = atom_gettype(av + i) == ATOM_OBJ ? atom_getobj(av + i) : nullptr;
        object *box = nullptr;
        symbol *was = nullptr, *now = nullptr;
        if (!d || object_classname(d) != S("dictionary") ||
            dictionary_getdictionary(reinterpret_cast<t_dictionary *>(d), boxkey, &box) != 0 || !box ||
            dictionary_getsym(reinterpret_cast<t_dictionary *>(box), id, &was) != 0 || !was)
            continue;
        if (!renames || dictionary_getsym(renames, was, &now) != 0 || !now) now = was;
        // Two descriptions claiming one id: neither is trusted.
        const pasted_descriptions::pasted found{reinterpret_cast<t_dictionary *>(box), reinterpret_cast<t_dictionary *>(d)};
        const auto placed = out.by_id.emplace(now, found);
        if (!placed.second) placed.first->second.box = nullptr;
    }
    for (auto it = out.by_id.begin(); it != out.by_id.end();)
        it = it->second.box ? std::next(it) : out.by_id.erase(it);
    return out;
}

long newobjects_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    const long flags = static_cast<long>(atom_getlong(av));
    object *p = x->patcher;
    if (flags & NEW_AUTOCONNECT) {
        free_selection(x);
        if (x->patcherview) {
            object_attr_getvalueof(x->patcherview, S("selectedboxes"), &x->selboxcount, &x->selboxes);
            object_attr_getvalueof(x->patcherview, S("selectedlines"), &x->sellinecount, &x->sellines);
        }
    }
    const bool rec = recording(x);
    if (rec) begin_localized(x, ac - 1 >= 2 ? "insertobjects" : "insertobject");
    jpatcher_beginlognewobjects(p);
    {
        qor::patcher::making_scope making;
        for (long i = 1; i < ac; ++i) {
            prefetch_ahead(ac, av, i);
            atom rv;
            jpatcher_newobject(p, nullptr, 1, av + i, &rv);
        }
    }
    // The new boxes' parameters join their hub as pasted ones do: an undone
    // deletion takes back its parameter's place and settings while the undo
    // runs.
    jpatcher_loadbang_parameter(p);
    processnewobjects(x, x->patcherview, flags);
    free_selection(x);
    const long result = x->keepnewobjects ? -1 : jpatcher_endlognewobjects(p);
    return rec ? end(x) : result;
}

long removeobjects_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    long refresh = 1;
    if (atom_gettype(av) == ATOM_LONG) {
        refresh = static_cast<long>(atom_getlong(av));
        ++av;
        --ac;
    }
    std::vector<object *> boxes;
    for (long i = 0; i < ac; ++i) {
        prefetch_ahead(ac, av, i, 2);  // a moniker and its entries
        if (t_jbox *b = resolve_box(x, av + i)) boxes.push_back(&b->b_ob);
    }
    const std::string name = localized(ac >= 2 ? "removeobjects" : "removeobject");
    for (object *b : boxes) {
        object *o = jbox_getobject(reinterpret_cast<t_jbox *>(b));
        if (o && msg_stack_contains_object(o)) {
            object_error(o, "%s: object in use by debugger", name.c_str());
            return 0;
        }
    }
    if (boxes.empty()) return 0;
    std::vector<atom> targets = as_atoms(boxes);
    const long count = static_cast<long>(targets.size());
    const bool rec = recording(x);
    t_undomanager *m = x->manager;
    if (rec) begin_named(x, name.c_str());
    // Groups left too small by the removal go, the others lose the boxes
    // (recorded before the boxes, so that undo makes the boxes first).
    patcherview_freegroup_withboxes(jpatcher_getfirstview(x->patcher), count, targets.data());
    if (rec) {
        add_by_rule(x->transaction, x->transaction->doinvocations, step(x, "removeobjects", monikers(x, boxes)));
        if (saveboxes(x, x->transaction, x->transaction->undoinvocations, NEW_SELECT, count, targets.data()) != 0) {
            end(x);
            return -1;
        }
    } else if (refresh && m->current) {
        invocation_list *other = m->undoing ? m->current->doinvocations : m->current->undoinvocations;
        refreshboxes(x, m->current, other, NEW_SELECT, count, targets.data());
    }
    const long result = jpatcher_remove(x->patcher, nullptr, count, targets.data());
    if (rec) end(x);
    return result;
}

namespace {

long newlines_imp(t_jpatchercontroller *x, long ac, atom *av) {
    const bool rec = recording(x);
    if (rec) begin_localized(x, ac >= 2 ? "insertlines" : "insertline");
    std::vector<object *> cords;
    long result = 0;
    for (long i = 0; i < ac; ++i) {
        prefetch_ahead(ac, av, i);
        atom rv;
        atom_setobj(&rv, nullptr);
        result = jpatcher_newpatchline(x->patcher, nullptr, 1, av + i, &rv);
        if (atom_gettype(&rv) == ATOM_OBJ && atom_getobj(&rv)) cords.push_back(atom_getobj(&rv));
    }
    if (x->patcherview && !log_replay(x)) add_to_selection(x->patcherview, "selectedlines", cords);
    if (rec) {
        x->transaction->undoinvocations->push_front(step(x, "removelines", monikers(x, cords)));
        std::vector<atom> a = as_atoms(cords);
        savelines(x, x->transaction->doinvocations, static_cast<long>(a.size()), a.data());
        end(x);
    }
    return result;
}

long completeconnection_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 3 || atom_gettype(av) != ATOM_OBJ || atom_gettype(av + 1) != ATOM_OBJ || atom_gettype(av + 2) != ATOM_LONG)
        return -1;
    object *cord = atom_getobj(av);
    object *box = atom_getobj(av + 1);
    if (!cord || object_classname(cord) != S("jpatchline")) return -1;
    const bool rec = recording(x);
    if (rec) begin_localized(x, "connect");
    const long result = static_cast<long>(reinterpret_cast<intptr_t>(
        object_method(cord, S("completeconnection"), box, reinterpret_cast<void *>(atom_getlong(av + 2)))));
    if (rec && result == 0) {
        savelines(x, x->transaction->doinvocations, 1, av);
        x->transaction->undoinvocations->push_front(step(x, "removelines", monikers(x, {cord})));
    }
    if (rec) end(x);
    return result;
}

template <const char *Command, const char *Attr, long Value>
long visibility_message(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> a(4);
    atom_setsym(&a[0], S(Attr));
    atom_setlong(&a[1], -1);
    atom_setlong(&a[2], 1);
    atom_setlong(&a[3], Value);
    a.insert(a.end(), av, av + ac);
    begin_command(x, Command);
    const long result = setattr_imp(x, static_cast<long>(a.size()), a.data());
    end(x);
    return result;
}

constexpr char kHide[] = "hide", kShow[] = "show", kHidden[] = "hidden", kIgnoreclick[] = "ignoreclick",
               kRespondtoclick[] = "respondtoclick", kAddtopresentation[] = "addtopresentation",
               kRemovefrompresentation[] = "removefrompresentation", kPresentation[] = "presentation";

long removefrompresentation(t_jpatchercontroller *x, long ac, atom *av) {
    begin_command(x, kRemovefrompresentation);
    if (recording(x)) {
        begin_localized(x, "saveboxrects");
        dosaveboxrects(x, x->transaction->undoinvocations, S("presentation_rect"), ac, av);
        end(x);
    }
    const long result = visibility_message<kRemovefrompresentation, kPresentation, 0>(x, ac, av);
    end(x);
    return result;
}

long removelines_message(t_jpatchercontroller *x, long ac, atom *av) { return removelines_imp(x, ac, av); }
long newobjects_message(t_jpatchercontroller *x, long ac, atom *av) { return newobjects_imp(x, ac, av); }
long removeobjects_message(t_jpatchercontroller *x, long ac, atom *av) { return removeobjects_imp(x, ac, av); }

}  // namespace

long match_newobjects(t_invocation *a, t_invocation *b) {
    static symbol *const newobjects = S("newobjects"), *const box = S("box"), *const id = S("id");
    if (a->selector != newobjects || b->selector != newobjects || a->argc != b->argc) return 0;
    for (long i = 0; i < a->argc; ++i) {
        atom *p = a->argv + i, *q = b->argv + i;
        if (atom_gettype(p) != ATOM_OBJ || atom_gettype(q) != ATOM_OBJ) continue;
        auto *dp = reinterpret_cast<t_dictionary *>(atom_getobj(p));
        auto *dq = reinterpret_cast<t_dictionary *>(atom_getobj(q));
        if (!dp || !dq || object_classname(reinterpret_cast<object *>(dp)) != S("dictionary") ||
            object_classname(reinterpret_cast<object *>(dq)) != S("dictionary"))
            continue;
        object *bp = nullptr, *bq = nullptr;
        dictionary_getdictionary(dp, box, &bp);
        dictionary_getdictionary(dq, box, &bq);
        if (!bp || !bq) return 0;
        symbol *ip = nullptr, *iq = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(bp), id, &ip);
        dictionary_getsym(reinterpret_cast<t_dictionary *>(bq), id, &iq);
        if (!ip || ip != iq) return 0;
    }
    return 1;
}

long savelines(t_jpatchercontroller *x, invocation_list *list, long count, atom *cords) {
    if (count <= 0) return 0;
    if (t_invocation *inv = newlines_step(x, count, cords)) add_by_rule(x->transaction, list, inv);
    return 0;
}

long removelines_imp(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<object *> cords;
    for (long i = 0; i < ac; ++i)
        if (object *l = resolve_cord(x, av + i)) cords.push_back(l);
    const bool rec = recording(x);
    if (rec) {
        begin_localized(x, ac >= 2 ? "removelines" : "removeline");
        add_by_rule(x->transaction, x->transaction->doinvocations, step(x, "removelines", monikers(x, cords)));
        std::vector<atom> a = as_atoms(cords);
        savelines(x, x->transaction->undoinvocations, static_cast<long>(a.size()), a.data());
    }
    for (object *l : cords) object_free(l);
    if (rec) end(x);
    return 0;
}

void add_box_edits(qorclass *c) {
    add_atoms_message(c, "newobjects", newobjects_message);
    add_atoms_message(c, "removeobjects", removeobjects_message);
    add_atoms_message(c, "newlines", newlines_imp);
    add_atoms_message(c, "removelines", removelines_message);
    add_atoms_message(c, "completeconnection", completeconnection_imp);
    add_atoms_message(c, "hide", visibility_message<kHide, kHidden, 1>);
    add_atoms_message(c, "show", visibility_message<kShow, kHidden, 0>);
    add_atoms_message(c, "ignoreclick", visibility_message<kIgnoreclick, kIgnoreclick, 1>);
    add_atoms_message(c, "respondtoclick", visibility_message<kRespondtoclick, kIgnoreclick, 0>);
    add_atoms_message(c, "addtopresentation", visibility_message<kAddtopresentation, kPresentation, 1>);
    add_atoms_message(c, "removefrompresentation", removefrompresentation);
    // While set, "newobjects" leaves the patcher's log of new objects open
    // for the caller, who ends it.
    class_addmethod(c, qor::kernel::as_method(+[](t_jpatchercontroller *x, long on) { x->keepnewobjects = on ? 1 : 0; }),
                    "setkeepnewobjects", ARG_DIRECT, 0);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

long jpatchercontroller_newobjects(object *controller, long flags, long count, atom *boxes) {
    auto *x = as_controller(controller);
    if (!x || count < 0) return -1;
    std::vector<atom> a(1);
    atom_setlong(&a[0], flags);
    if (count > 0 && boxes) a.insert(a.end(), boxes, boxes + count);
    return newobjects_imp(x, static_cast<long>(a.size()), a.data());
}

object *jpatchercontroller_createobject(object *controller, t_dictionary *box, long flags) {
    auto *x = as_controller(controller);
    if (!x || !box) return nullptr;
    t_dictionary *wrapper = dictionary_new();
    dictionary_appendobject_flags(wrapper, S("box"), reinterpret_cast<object *>(box), DICTIONARY_FLAG_REFERENCE);
    atom a[2];
    atom_setlong(a, flags);
    atom_setobj(a + 1, wrapper);
    x->keepnewobjects = 1;
    newobjects_imp(x, 2, a);
    long n = 0;
    atom *made = nullptr;
    object *first = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &n, &made) == 0 && n > 0 && made) first = atom_getobj(made);
    if (made) sysmem_freeptr(made);
    x->keepnewobjects = 0;
    jpatcher_endlognewobjects(x->patcher);
    dictionary_chuckentry(wrapper, S("box"));
    object_free(wrapper);
    return first;
}

long jpatchercontroller_removeobjects(object *controller, long count, atom *boxes) {
    auto *x = as_controller(controller);
    return x && count > 0 && boxes ? removeobjects_imp(x, count, boxes) : -1;
}

long jpatchercontroller_removelines(object *controller, long count, atom *cords) {
    auto *x = as_controller(controller);
    return x && count > 0 && cords ? removelines_imp(x, count, cords) : -1;
}

long jpatchercontroller_completeconnection(object *controller, object *cord, object *box, long inlet) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    atom a[3];
    atom_setobj(a, cord);
    atom_setobj(a + 1, box);
    atom_setlong(a + 2, inlet);
    return completeconnection_imp(x, 3, a);
}

long jpatchercontroller_connectobjects(object *controller, object *box1, long outlet, object *box2, long inlet,
                                       symbol *key) {
    auto *x = as_controller(controller);
    if (!x || !box1 || !box2) return -1;
    auto *b1 = reinterpret_cast<t_jbox *>(box1), *b2 = reinterpret_cast<t_jbox *>(box2);
    if (jpatcher_getpatchline(x->patcher, b1, outlet, b2, inlet)) return 0;
    jpatcher_connectobj(x->patcher, b1, outlet, b2, inlet, 1, 0, 0);
    if (replaying(x)) return 0;
    t_jpatchline *l = jpatcher_getpatchline(x->patcher, b1, outlet, b2, inlet);
    if (!l) return 0;
    begin_localized(x, key ? key->name : "insertobject");
    atom a;
    atom_setobj(&a, l);
    savelines(x, x->transaction->doinvocations, 1, &a);
    x->transaction->undoinvocations->push_front(step(x, "removelines", monikers(x, {&l->ob})));
    end(x);
    return 0;
}

long jpatchercontroller_reverttosaved(object *controller) {
    auto *x = as_controller(controller);
    if (!x || !x->patcher) return -1;
    qor::patcher::t_jpatcher *p = qor::patcher::as_patcher(x->patcher);
    const char *name = p->filename ? p->filename->name : "";
    t_fileinfo info;
    t_dictionary *d = nullptr;
    if (!*name || path_fileinfo(name, p->vol, &info) != 0 || dictionary_read(name, p->vol, &d) != 0 || !d) {
        object_error(x->patcher, "revert: %s is no longer present", name);
        return -1;
    }
    object *inner = nullptr;
    t_dictionary *doc = dictionary_getdictionary(d, S("patcher"), &inner) == 0 && inner
                            ? reinterpret_cast<t_dictionary *>(inner)
                            : d;
    begin_command(x, "reverttosaved");
    std::vector<atom> all(1);
    atom_setlong(&all[0], 0);
    for (t_jbox *b : *p->boxes) {
        atom a;
        atom_setobj(&a, b);
        all.push_back(a);
    }
    if (all.size() > 1) removeobjects_imp(x, static_cast<long>(all.size()), all.data());
    long n = 0;
    atom *av = nullptr;
    std::vector<atom> boxes(1);
    atom_setlong(&boxes[0], 0);
    if (dictionary_getatoms(doc, S("boxes"), &n, &av) == 0) boxes.insert(boxes.end(), av, av + n);
    if (boxes.size() > 1) newobjects_imp(x, static_cast<long>(boxes.size()), boxes.data());
    if (dictionary_getatoms(doc, S("lines"), &n, &av) == 0 && n > 0) newlines_imp(x, n, av);
    end(x);
    object_free(d);
    object_attr_setlong(x->patcher, S("dirty"), 0);
    return 0;
}

object *jpatcher_newdefault(void) {
    if (t_dictionary *d = ::templates_loaddefault(gensym("box"))) {
        object *p = static_cast<object *>(object_new(gensym("nobox"), gensym("jpatcher"), 0, 0, 0, 0, 0, 0, 0, 0));
        if (p) jpatcher_fromdictionary(p, d);
        object_free(d);
        if (p) return p;
    }
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p) return nullptr;
    object_attr_setsym(p, gensym("name"), jwind_nextuntitled());
    object_attr_setchar(p, gensym("locked"), 0);
    object_method(p, gensym("vis"));
    object_method(p, gensym("loadbang"));
    return p;
}

}  // extern "C"
