// Copy, cut, paste, duplicate and replace as edits of the controller. A copy
// is a patcher dictionary of the boxes with the cords between them and their
// groups, put on the clipboard as JSON; a paste takes that (or a legacy text
// patcher) back through the patcher's own paste and lets new-object
// processing place, select and record the boxes. Repeated pastes step 15
// units down and right; the first paste after a cut puts the boxes back.
#include <string>
#include <unordered_set>
#include <vector>

#include "app/pending_services.h"
#include "editor/editing/clipboard.h"
#include "editor/editing/controller.h"
#include "formats/dictionary.h"
#include "platform/desktop.h"
#include "qor/qor_desktop.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_patcherdocument.h"
#include "qor/qor_patcherstyles.h"
#include "patcher/model/patcher_records.h"

namespace qor::editing {

namespace copypaste {
namespace {

enum : long {
    PASTE_MENU = 0x53,    // bring to front, scroll into view, select, keep visible
    PASTE_AT = 0x17,      // bring to front, scroll into view, place at the patcher offset, select
    DUPLICATE = 0x13,     // bring to front, scroll into view, select
    AUTOCONNECT = 0x400,  // duplicate with Shift: connect the copy to the original
    PASTE_REPLACE = 0x12, // scroll into view, select
    RECORD_NOTHING = 0x200,
};
constexpr double kStep = 15;

object *view_of(t_jpatchercontroller *x) { return x->patcherview; }

std::vector<atom> resolved_boxes(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> out;
    for (long i = 0; i < ac; ++i)
        if (t_jbox *b = resolve_box(x, av + i)) {
            atom a;
            atom_setobj(&a, b);
            out.push_back(a);
        }
    return out;
}

object *new_clipboard() { return static_cast<object *>(object_new_typed(S("nobox"), S("clipboard"), 0, nullptr)); }

long copytodictionary(t_jpatchercontroller *x, long count, atom *boxes, t_dictionary **out) {
    *out = nullptr;
    if (count <= 0 || !boxes) return -1;
    object *p = x->patcher;
    t_dictionary *d = dictionary_new();
    if (jpatcher_appendboxestodictionary(p, d, count, boxes) != 0) {
        object_free(d);
        return -1;
    }
    long n = 0;
    atom *lines = nullptr;
    long result = 0;
    if (jpatcher_getfullyconnectedlines(p, count, boxes, &n, &lines) == 0 && n > 0 && lines)
        result = jpatcher_appendlinestodictionary(p, d, n, lines);
    if (lines) sysmem_freeptr(lines);
    patcherview_appendgroupstodictionary(view_of(x), d, count, boxes);
    *out = d;
    return result;
}

long copy_imp(t_jpatchercontroller *x, bool compressed, long count, atom *boxes) {
    x->offsetx = x->offsety = kStep;
    t_dictionary *d = nullptr;
    if (const long r = copytodictionary(x, count, boxes, &d)) {
        if (d) object_free(d);
        return r;
    }
    jpatcher_appendappversiontodictionary(d);
    jpatcher_boxstyles_appendtodictionary(x->patcher, d);
    jpatcher_appendclassnamespacetodictionary(x->patcher, d);
    object *clip = new_clipboard();
    long result = clip ? 0 : -1;
    if (clip) {
        systemclip_beginpatchercontext(x->patcher);
        // The clipboard keeps the copy while its text is there, for pastes.
        clipboard_putpatcher(d, compressed);
        d = nullptr;
        systemclip_endpatchercontext(x->patcher);
        object_free(clip);
    }
    if (d) object_free(d);
    return result;
}

long cut_imp(t_jpatchercontroller *x, long count, atom *boxes) {
    begin_command(x, "cut");
    const long copied = copy_imp(x, false, count, boxes);
    if (copied == 0) {
        x->offsetx = x->offsety = 0;
        removeobjects_imp(x, count, boxes);
    }
    const long closed = end(x);
    // A cut that copied nothing says so.
    return copied ? copied : closed;
}

long processnewgroups(t_jpatchercontroller *x) {
    const long n = jboxgroup_loggedgroupscount();
    if (n <= 0) return 0;
    begin_localized(x, "boxgroup_create_wrapper");
    for (long i = 0; i < n; ++i) {
        long count = 0;
        atom *boxes = nullptr;
        if (jboxgroup_boxes_forloggedgroup(i, &count, &boxes) == 0 && count > 0 && boxes)
            jpatchercontroller_jboxgroup_newcreateinvocations(&x->ob, count, boxes);
        if (boxes) sysmem_freeptr(boxes);
    }
    end(x);
    return 0;
}

// The patcher's cords, front to back (its own list: the "nextline"
// attribute asked for each cord costs more than the walk it serves).
const qor::patcher::cord_list &cord_list_of(object *p) {
    static const qor::patcher::cord_list none;
    const qor::patcher::t_jpatcher *jp = p ? qor::patcher::as_patcher(p) : nullptr;
    return jp && jp->lines ? *jp->lines : none;
}

// The cords of the patcher now.
std::unordered_set<object *> cords_of(object *p) {
    const qor::patcher::cord_list &lines = cord_list_of(p);
    std::unordered_set<object *> out(lines.size());
    for (t_jpatchline *l : lines) out.insert(&l->ob);
    return out;
}

// Cords that a paste made between boxes that were there before it (a legacy
// text's "connect" counts boxes the patcher already has; a JSON cord may name
// their ids): new-object processing records only the new boxes and their
// cords, so these are recorded here, to be taken out by undo and made again
// by redo.
void record_stray_cords(t_jpatchercontroller *x, const std::unordered_set<object *> &before) {
    if (!recording(x) || !x->transaction) return;
    std::unordered_set<object *> made;
    long n = 0;
    atom *boxes = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &n, &boxes) == 0 && boxes)
        for (long i = 0; i < n; ++i) made.insert(atom_getobj(boxes + i));
    if (boxes) sysmem_freeptr(boxes);
    std::vector<atom> stray;
    std::vector<atom> names;
    for (t_jpatchline *l : cord_list_of(x->patcher)) {
        if (before.count(&l->ob) || (l->box1 && made.count(&l->box1->b_ob)) || (l->box2 && made.count(&l->box2->b_ob)))
            continue;
        atom a;
        atom_setobj(&a, l);
        stray.push_back(a);
        if (object *m = moniker_of(x, &l->ob)) {
            atom_setobj(&a, m);
            names.push_back(a);
        }
    }
    if (stray.empty()) return;
    savelines(x, x->transaction->doinvocations, static_cast<long>(stray.size()), stray.data());
    x->transaction->undoinvocations->push_front(step(x, "removelines", names));
}

// After a paste: the offset it ended with (keeping the pasted boxes in view
// may have restarted it) is where the next one steps from; the patcher's
// own goes back to none.
void release_offset(t_jpatchercontroller *x) {
    if (x->disableoffset) return;
    jpatcher_getoffset(x->patcher, &x->offsetx, &x->offsety);
    jpatcher_setoffset(x->patcher, 0, 0);
}

// The document d is the caller's, unchanged, unless it is disposable: the
// paste may then take parts of it (the caller frees it right after).
long pastefromdictionary_imp(t_jpatchercontroller *x, t_dictionary *d, long flags, bool disposable = false) {
    if (!d) return -1;
    object *p = x->patcher;
    begin_localized(x, "pastefromdictionary");
    if (!x->disableoffset) jpatcher_setoffset(p, x->offsetx, x->offsety);
    if (flags & AUTOCONNECT) {
        free_selection(x);
        if (x->patcherview) {
            object_attr_getvalueof(x->patcherview, S("selectedboxes"), &x->selboxcount, &x->selboxes);
            object_attr_getvalueof(x->patcherview, S("selectedlines"), &x->sellinecount, &x->sellines);
        }
    }
    t_dictionary *paste = d;
    object *group = nullptr;
    const bool grouped = dictionary_getdictionary(d, S("group"), &group) == 0 && group &&
                         object_classname(group) == S("dictionary");
    if (grouped) paste = reinterpret_cast<t_dictionary *>(group);
    jpatcher_beginlognewobjects(p);
    jboxgroup_beginlognewgroups();
    jpatcher_prepastestyles(p);
    const std::unordered_set<object *> cords = cords_of(p);
    // The paste's renames are kept past it (the patcher keeps those of a
    // paste it did not start), so that the pasted descriptions can be found
    // by the ids the boxes got.
    qor::patcher::t_jpatcher *jp = qor::patcher::as_patcher(p);
    // Boxes are made on the main thread alone: the renames need no lock.
    t_dictionary *renames = jp->namechanges ? nullptr : dictionary_new_unlocked(0);
    if (renames) jp->namechanges = renames;
    const long result = jpatcher_pastefromdictionary(p, paste);
    // The pasted parameters join their hub, with the values they brought.
    jpatcher_loadbang_parameter(p);
    if (renames) jp->namechanges = nullptr;
    // Inside another paste the renames are that one's: the boxes are
    // described anew.
    pasted_descriptions pasted;
    if (renames) pasted = describe_pasted(p, paste, renames);
    pasted.disposable = disposable;
    pasted_descriptions *outer = x->pasted;
    x->pasted = renames ? &pasted : nullptr;
    processnewobjects(x, view_of(x), flags);
    x->pasted = outer;
    if (renames) object_free(renames);
    if (!(flags & RECORD_NOTHING)) record_stray_cords(x, cords);
    processnewgroups(x);
    jboxgroup_endlognewgroups();
    jpatcher_postpastestyles(p);
    if (grouped) patcherview_newgroup_fromnewobjects(view_of(x));
    jpatcher_endlognewobjects(p);
    end(x);
    free_selection(x);
    release_offset(x);
    return result;
}

long pastefrombinbuf_imp(t_jpatchercontroller *x, t_binbuf *b, long whole, long flags) {
    if (!b) return -1;
    object *p = x->patcher;
    begin_localized(x, "pastefrombinbuf");
    if (!x->disableoffset) jpatcher_setoffset(p, x->offsetx, x->offsety);
    jpatcher_beginlognewobjects(p);
    const std::unordered_set<object *> cords = cords_of(p);
    jpatcher_pastefrombinbuf(p, b, whole);
    processnewobjects(x, view_of(x), flags);
    if (!(flags & RECORD_NOTHING)) record_stray_cords(x, cords);
    jpatcher_endlognewobjects(p);
    end(x);
    release_offset(x);
    return 0;
}

// The clipboard's patcher (JSON first, then legacy text) into the patcher.
long paste_imp(t_jpatchercontroller *x, long flags) {
    begin_command(x, "paste");
    // Its kinds and its patcher are of one reading of the clipboard; the
    // patcher's cords, only read, may be those of this program's own copy.
    const clipboard_read_once once(true);
    object *clip = new_clipboard();
    if (!clip) {
        end(x);
        return -1;
    }
    systemclip_beginpatchercontext(x->patcher);
    long result = -1;
    if (object_method(clip, S("hasdatatype"), reinterpret_cast<void *>(static_cast<intptr_t>(CLIP_JSON)))) {
        t_dictionary *d = nullptr;
        result = static_cast<long>(reinterpret_cast<intptr_t>(object_method(clip, S("todictionary"), &d)));
        if (result == 0 && d) pastefromdictionary_imp(x, d, flags, true);
        if (d) object_free(d);
    } else if (object_method(clip, S("hasdatatype"), reinterpret_cast<void *>(static_cast<intptr_t>(CLIP_LEGACY)))) {
        t_binbuf *b = binbuf_new();
        short whole = 0;
        result = static_cast<long>(reinterpret_cast<intptr_t>(object_method(clip, S("tobinbuf"), b, &whole)));
        if (result == 0) pastefrombinbuf_imp(x, b, whole, flags);
        object_free(b);
    }
    x->offsetx += kStep;
    x->offsety += kStep;
    systemclip_endpatchercontext(x->patcher);
    object_free(clip);
    end(x);
    return result;
}

long pasteat_imp(t_jpatchercontroller *x, double px, double py, t_dictionary *d) {
    const char was = x->disableoffset;
    jpatcher_setoffset(x->patcher, px, py);
    x->disableoffset = 1;
    const long result = d ? pastefromdictionary_imp(x, d, PASTE_AT) : paste_imp(x, PASTE_AT);
    x->disableoffset = was;
    jpatcher_setoffset(x->patcher, 0, 0);
    return result;
}

long duplicate_imp(t_jpatchercontroller *x, long count, atom *boxes) {
    begin_command(x, "dup");
    t_dictionary *d = nullptr;
    if (const long r = copytodictionary(x, count, boxes, &d)) {
        if (d) object_free(d);
        end(x);
        return r;
    }
    const char was = x->disableoffset;
    x->disableoffset = 1;
    if (!was) jpatcher_setoffset(x->patcher, kStep, kStep);
    long flags = DUPLICATE;
    if (count == 1 && preferences_getchar("patchingmechanics") && interface_ShiftKeyDown()) flags |= AUTOCONNECT;
    jpatcher_appendappversiontodictionary(d);
    const long result = pastefromdictionary_imp(x, d, flags, true);
    jpatcher_setoffset(x->patcher, 0, 0);
    x->disableoffset = was;
    object_free(d);
    end(x);
    return result;
}

// The steps that put the boxes' groups back after a replacement: each group
// of a replaced box as its members' ids, deleted now and made again after.
std::vector<std::vector<atom>> take_groups(t_jpatchercontroller *x, const std::vector<atom> &boxes) {
    std::vector<std::vector<atom>> groups;
    for (const atom &a : boxes) {
        long n = 0;
        atom *members = nullptr;
        if (jboxgroup_boxes_forbox(atom_getobj(&a), &n, &members) != 0 || n <= 0 || !members) {
            if (members) sysmem_freeptr(members);
            continue;
        }
        std::vector<atom> ids;
        for (long i = 0; i < n; ++i)
            if (object *b = atom_getobj(members + i)) {
                atom id;
                atom_setsym(&id, jbox_get_id(reinterpret_cast<t_jbox *>(b)));
                ids.push_back(id);
            }
        sysmem_freeptr(members);
        if (ids.size() < 2) continue;
        run(x, "boxgroup_delete", static_cast<long>(ids.size()), ids.data());
        groups.push_back(std::move(ids));
    }
    return groups;
}

long replace_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    long flags = 0;
    if (atom_gettype(av) == ATOM_LONG) {
        if (ac < 2) return -1;
        flags = static_cast<long>(atom_getlong(av));
        ++av;
        --ac;
    }
    object *dobj = atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
    if (!dobj || object_classname(dobj) != S("dictionary")) return -1;
    auto *d = reinterpret_cast<t_dictionary *>(dobj);
    std::vector<atom> boxes = resolved_boxes(x, ac - 1, av + 1);
    if (boxes.empty()) return -1;
    const long count = static_cast<long>(boxes.size());
    const bool rec = recording(x);
    // Recording needs a transaction: the caller's, or one of its own.
    const bool own = rec && !x->transaction;
    if (own) begin_localized(x, "replace");
    std::vector<std::vector<atom>> groups;
    if (rec) {
        std::vector<atom> redo(1);
        atom_setlong(&redo[0], flags);
        atom dict;
        atom_setobj(&dict, dictionary_clone(d));
        redo.push_back(dict);
        std::vector<atom> names = owned_copy(x, count, boxes.data());
        redo.insert(redo.end(), names.begin(), names.end());
        groups = take_groups(x, boxes);
        add_by_rule(x->transaction, x->transaction->doinvocations, step(x, "replace", redo));
        saveboxes(x, x->transaction, x->transaction->undoinvocations, flags, count, boxes.data());
        std::vector<atom> remove(1);
        atom_setlong(&remove[0], 0);
        std::vector<atom> again = owned_copy(x, count, boxes.data());
        remove.insert(remove.end(), again.begin(), again.end());
        x->transaction->undoinvocations->push_front(step(x, "removeobjects", remove));
    }
    object *p = x->patcher;
    jpatcher_beginlognewobjects(p);
    std::vector<atom> args(1);
    atom_setobj(&args[0], d);
    args.insert(args.end(), boxes.begin(), boxes.end());
    const long result = jpatcher_replace(p, S("replace"), static_cast<long>(args.size()), args.data());
    for (std::vector<atom> &ids : groups) run(x, "boxgroup_create", static_cast<long>(ids.size()), ids.data());
    processnewobjects(x, view_of(x), flags | RECORD_NOTHING);
    jpatcher_endlognewobjects(p);
    if (own) end(x);
    return result;
}

long pastereplace_imp(t_jpatchercontroller *x, long ac, atom *av) {
    begin_command(x, "pastereplace");
    object *clip = new_clipboard();
    if (!clip) {
        end(x);
        return -1;
    }
    systemclip_beginpatchercontext(x->patcher);
    t_dictionary *d = nullptr;
    long result = static_cast<long>(reinterpret_cast<intptr_t>(object_method(clip, S("todictionary"), &d)));
    if (result == 0 && d) {
        std::vector<atom> args(2);
        atom_setlong(&args[0], PASTE_REPLACE);
        atom_setobj(&args[1], d);
        args.insert(args.end(), av, av + ac);
        result = replace_imp(x, static_cast<long>(args.size()), args.data());
    }
    if (d) object_free(d);
    systemclip_endpatchercontext(x->patcher);
    object_free(clip);
    end(x);
    return result;
}

// --- The messages ---

long copy_message(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> boxes = resolved_boxes(x, ac, av);
    return copy_imp(x, false, static_cast<long>(boxes.size()), boxes.data());
}

long cut_message(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> boxes = resolved_boxes(x, ac, av);
    return cut_imp(x, static_cast<long>(boxes.size()), boxes.data());
}

long paste_message(t_jpatchercontroller *x, long ac, atom *av) {
    const long flags = ac > 0 && av && atom_gettype(av) == ATOM_LONG ? static_cast<long>(atom_getlong(av)) : 0;
    return paste_imp(x, flags);
}

long duplicate_message(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> boxes = resolved_boxes(x, ac, av);
    return duplicate_imp(x, static_cast<long>(boxes.size()), boxes.data());
}

long disableoffset_message(t_jpatchercontroller *x, long ac, atom *av) {
    const long was = x->disableoffset;
    if (ac > 0 && av) x->disableoffset = atom_getlong(av) ? 1 : 0;
    return was;
}

long pastedictobjat(t_jpatchercontroller *x, t_dictionary *d, double px, double py) {
    if (!d) return -1;
    pasteat_imp(x, px, py, d);
    return 0;
}

}  // namespace
}  // namespace copypaste

void add_copy_paste_edits(qorclass *c) {
    using namespace copypaste;
    add_atoms_message(c, "copy", copy_message);
    add_atoms_message(c, "cut", cut_message);
    add_atoms_message(c, "paste", paste_message);
    add_atoms_message(c, "pastereplace", pastereplace_imp);
    add_atoms_message(c, "replace", replace_imp);
    add_atoms_message(c, "duplicate", duplicate_message);
    add_atoms_message(c, "disableoffset", disableoffset_message);
    class_addmethod(c, qor::kernel::as_method(pastedictobjat), "pastedictobjat", ARG_DIRECT, 0);
}

}  // namespace qor::editing

using namespace qor::editing;
using namespace qor::editing::copypaste;

extern "C" {

long jpatchercontroller_copytodictionary(object *controller, long count, atom *boxes, t_dictionary **d) {
    auto *x = as_controller(controller);
    if (!d) return -1;
    *d = nullptr;
    return x ? copytodictionary(x, count, boxes, d) : -1;
}

long jpatchercontroller_copyboxes(object *controller, long count, atom *boxes, long compressed) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    std::vector<atom> resolved = resolved_boxes(x, count > 0 && boxes ? count : 0, boxes);
    return copy_imp(x, compressed != 0, static_cast<long>(resolved.size()), resolved.data());
}

long jpatchercontroller_cutboxes(object *controller, long count, atom *boxes) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    std::vector<atom> resolved = resolved_boxes(x, count > 0 && boxes ? count : 0, boxes);
    return cut_imp(x, static_cast<long>(resolved.size()), resolved.data());
}

long jpatchercontroller_paste(object *controller) {
    auto *x = as_controller(controller);
    return x ? paste_imp(x, PASTE_MENU) : -1;
}

long jpatchercontroller_pasteat(object *controller, double px, double py) {
    auto *x = as_controller(controller);
    return x ? pasteat_imp(x, px, py, nullptr) : -1;
}

long jpatchercontroller_duplicateboxes(object *controller, long count, atom *boxes) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    std::vector<atom> resolved = resolved_boxes(x, count > 0 && boxes ? count : 0, boxes);
    return duplicate_imp(x, static_cast<long>(resolved.size()), resolved.data());
}

long jpatchercontroller_replaceboxes(object *controller, t_dictionary *d, long count, atom *boxes, long flags) {
    auto *x = as_controller(controller);
    if (!x || !d || count <= 0 || !boxes) return -1;
    std::vector<atom> args(2);
    atom_setlong(&args[0], flags);
    atom_setobj(&args[1], d);
    args.insert(args.end(), boxes, boxes + count);
    return replace_imp(x, static_cast<long>(args.size()), args.data());
}

long jpatchercontroller_disableoffset(object *controller, long value) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    atom a;
    atom_setlong(&a, value);
    return disableoffset_message(x, 1, &a);
}

long jpatchercontroller_pastefromdictionary(object *controller, t_dictionary *d, long flags) {
    auto *x = as_controller(controller);
    return x ? pastefromdictionary_imp(x, d, flags) : -1;
}

long jpatchercontroller_pastefrombinbuf(object *controller, t_binbuf *b, long whole, long flags) {
    auto *x = as_controller(controller);
    return x ? pastefrombinbuf_imp(x, b, whole, flags) : -1;
}

long jpatchercontroller_processnewgroups(object *controller) {
    auto *x = as_controller(controller);
    return x ? processnewgroups(x) : -1;
}

}  // extern "C"
