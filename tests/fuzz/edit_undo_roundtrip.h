// What must hold for any sequence of edit-controller messages on a small
// patcher (creating, removing, connecting and disconnecting, moving,
// restacking, hiding, aligning, bending cords, grouping, undo, redo, nested
// transactions and cancelling): each byte pair picks a message and its
// arguments. Whenever an edit (or an outermost transaction) leaves an undo
// step, undoing it gives back the saved document of before and redoing it
// the document of after; a cancel with rollback gives back the document of
// before the transaction; undo and redo inside a transaction change nothing.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::fuzz {

// An outlet's cords are ordered by where their inlets stand, and cords to
// inlets standing at one place keep the order they had: moving one of two
// boxes that sit on each other and undoing the move may leave their cords
// from one outlet in the other order, as it should. So the saved "order" of
// cords whose inlets tie (the same inlet of boxes of one place and width)
// is not compared.
inline void drop_tied_orders(object *p, long n, atom *av) {
    // The dictionary pointer is borrowed from the saved document passed in, while the place and
    // width come from the live box. So the patcher must still be in the state it was saved from
    // when this runs.
    struct cord {
        t_dictionary *line = nullptr;
        symbol *from = nullptr, *to = nullptr;
        t_atom_long outlet = 0, inlet = 0;
        t_rect at{};
    };
    std::vector<cord> cords;
    for (long i = 0; i < n; ++i) {
        object *inner = nullptr;
        auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        if (!d || dictionary_getdictionary(d, gensym("patchline"), &inner) != 0 || !inner) continue;
        cord c;
        c.line = reinterpret_cast<t_dictionary *>(inner);
        long k = 0;
        atom *end = nullptr;
        // A cord end is read as two atoms, the box id and then the outlet or inlet number. A cord
        // with a shorter list, or one whose destination box is not found, is left out of the tie
        // test and keeps its saved order.
        if (dictionary_getatoms(c.line, gensym("source"), &k, &end) != 0 || k < 2) continue;
        c.from = atom_getsym(end);
        c.outlet = atom_getlong(end + 1);
        if (dictionary_getatoms(c.line, gensym("destination"), &k, &end) != 0 || k < 2) continue;
        c.to = atom_getsym(end);
        c.inlet = atom_getlong(end + 1);
        t_jbox *b = jpatcher_getboxfromid(p, c.to);
        if (!b) continue;
        jbox_getrect(b, gensym("patching_rect"), &c.at);
        cords.push_back(c);
    }
    // Places are cut to whole numbers before they are compared, so inlets at x 20.2 and 20.9 tie,
    // but widths must be exactly equal. Only cords leaving the same outlet can tie.
    auto ties = [](const cord &a, const cord &b) {
        return a.from == b.from && a.outlet == b.outlet && a.inlet == b.inlet &&
               static_cast<long>(a.at.x) == static_cast<long>(b.at.x) &&
               static_cast<long>(a.at.y) == static_cast<long>(b.at.y) && a.at.width == b.at.width;
    };
    // Every cord ties with itself, hence the test that i and j differ. The break lists a cord once
    // however many others it ties with, and a cord with no tie keeps its "order", so a change
    // there still shows up as a difference.
    std::vector<t_dictionary *> tied;
    for (size_t i = 0; i < cords.size(); ++i)
        for (size_t j = 0; j < cords.size(); ++j)
            if (i != j && ties(cords[i], cords[j])) {
                tied.push_back(cords[i].line);
                break;
            }
    // This edits the dictionaries the caller saved, not the patcher, so the caller must turn them
    // into text afterwards.
    for (t_dictionary *line : tied) dictionary_deleteentry(line, gensym("order"));
}

// The patcher's saved boxes in stacking order, then its saved cords in a
// fixed order (the cord list's own order is not part of the document), then
// its box groups as sets of ids (the order of groups and of their members
// is not part of it either).
inline std::string edit_document(object *p) {
    // The text is copied into a std::string before the writer is freed; a missing handle gives an
    // empty string.
    auto json = [](t_dictionary *d) {
        t_jsonwriter *w = jsonwriter_new();
        object_attr_setlong(w, gensym("format"), 0);
        jsonwriter_writedictionary(w, d);
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        std::string out = h && *h ? *h : "";
        object_free(w);
        return out;
    };
    // Everything read below is borrowed from this dictionary, so it is freed last, once all the
    // text has been copied into the result.
    t_dictionary *d = dictionary_new();
    jpatcher_appendtodictionary(p, d);
    object *inner = nullptr;
    dictionary_getdictionary(d, gensym("patcher"), &inner);
    auto *doc = reinterpret_cast<t_dictionary *>(inner);
    std::string out;
    long n = 0;
    atom *av = nullptr;
    // Boxes are added in the order they were saved and are not sorted, so a change of stacking
    // alone makes two documents differ.
    if (doc && dictionary_getatoms(doc, gensym("boxes"), &n, &av) == 0)
        for (long i = 0; i < n; ++i) out += json(reinterpret_cast<t_dictionary *>(atom_getobj(av + i))) + "\n";
    // The set sorts the cords by their text, so the same cords listed in another order give the
    // same document. Cords with identical text count as one.
    std::set<std::string> lines;
    if (doc && dictionary_getatoms(doc, gensym("lines"), &n, &av) == 0) {
        // Must run before the cords are written out, since it removes entries from the same
        // dictionaries.
        drop_tied_orders(p, n, av);
        for (long i = 0; i < n; ++i) lines.insert(json(reinterpret_cast<t_dictionary *>(atom_getobj(av + i))));
    }
    for (const std::string &l : lines) out += l + "\n";
    std::set<std::string> groups;
    if (doc && dictionary_getatoms(doc, gensym("boxgroups"), &n, &av) == 0)
        for (long i = 0; i < n; ++i) {
            long k = 0;
            atom *ids = nullptr;
            // Sorting the ids first makes the group text independent of member order: members b
            // and a, or a and b, both give "group a b". The outer set does the same for the groups
            // themselves.
            std::set<std::string> members;
            if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("boxes"), &k, &ids) == 0)
                for (long j = 0; j < k; ++j) members.insert(atom_getsym(ids + j)->name);
            std::string g = "group";
            for (const std::string &m : members) g += " " + m;
            groups.insert(g);
        }
    for (const std::string &g : groups) out += g + "\n";
    object_free(d);
    return out;
}

// The first line where two documents differ, both ways, to name a failure.
inline std::string edit_difference(const std::string &want, const std::string &got) {
    // Ends at the first differing character, or at the end of the shorter text when one is the
    // beginning of the other.
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    // Steps back to the start of the line holding the difference. For "a\nbc\n" against "a\nbd\n"
    // the texts part at index 3, the newline before it is at 1, so the line starts at 2 and the
    // message reads "wanted bc, got bd".
    const size_t line = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
    // If no newline follows, find gives npos and the count stays huge, so substr simply runs to
    // the end of the text.
    return ": wanted " + want.substr(line, want.find('\n', line) - line) + ", got " +
           got.substr(line, got.find('\n', line) - line);
}

// Undoes the patcher's newest step and redoes it: "" when undo gave back
// the document of before and redo the one of after, else where it differed.
inline std::string undo_redo_difference(object *p, const std::string &before, const std::string &after) {
    // On success the patcher ends in the state of after, as it was on entry. If the undo gives the
    // wrong document, the function returns before redoing and the patcher stays undone.
    object *c = jpatcher_get_controller(p);
    if (jpatchercontroller_undo(c) != 0) return "nothing to undo";
    if (const std::string now = edit_document(p); now != before) return "undo" + edit_difference(before, now);
    if (jpatchercontroller_redo(c) != 0) return "nothing to redo";
    if (const std::string now = edit_document(p); now != after) return "redo" + edit_difference(after, now);
    return "";
}

// Returns "" when everything held, else the first failure. Input shorter than two bytes makes and
// frees a patcher without running a message, and an odd last byte is ignored.
inline std::string edit_undo_roundtrip(const std::uint8_t *data, std::size_t size) {
    qor::test::install_patcher_standins();
    object *p = qor::test::make_patcher();
    if (!p) return "no patcher";
    object *c = jpatcher_get_controller(p);
    if (!c) {
        object_free(p);
        return "no controller";
    }
    static const char *const texts[] = {"pt.pass 1", "pt.pass 2", "pt.pass", "loadbang"};
    static const char *const stacking[] = {"bringtofront", "sendtoback", "bringforward", "sendbackward"};
    // The remainder lets any byte name an existing box: with 3 boxes, 200 picks index 2. The
    // answer is null only when the patcher has no boxes or the lookup itself gives null, so
    // callers test it.
    auto box_at = [p](std::uint8_t k) -> t_jbox * {
        const long n = jpatcher_get_count(p);
        return n ? reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, k % n)) : nullptr;
    };
    // The cords are gathered afresh on each call because earlier messages may have added or
    // removed some. With no cords the answer is null, which also avoids a remainder by zero.
    auto cord_at = [p](std::uint8_t k) -> object * {
        std::vector<object *> all;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l))
            all.push_back(&l->ob);
        return all.empty() ? nullptr : all[k % all.size()];
    };
    auto obj = [](const void *o) {
        atom a;
        atom_setobj(&a, const_cast<void *>(o));
        return a;
    };
    auto sym = [](const char *s) {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    };
    auto num = [](double v) {
        atom a;
        atom_setfloat(&a, v);
        return a;
    };
    std::string failure;
    // Counts the transactions this loop has opened and not yet closed. It decides which checks
    // apply, so it must change in step with each begin, end and cancel.
    long depth = 0;
    std::string group_before;
    // At most 128 pairs run, and the loop stops at the first failure so that later messages cannot
    // hide it.
    for (std::size_t i = 0; i + 1 < size && i < 256 && failure.empty(); i += 2) {
        const std::uint8_t op = data[i] % 16, arg = data[i + 1];
        // Transactions, undo and redo.
        if (op == 9) {
            // A fourth nested begin is skipped entirely, so the count still matches what was
            // really opened.
            if (depth >= 3) continue;
            // Only the outermost begin saves the document, because the checks are made when the
            // outermost transaction closes and must cover all the edits within it.
            if (depth == 0) group_before = edit_document(p);
            jpatchercontroller_begintransaction(c, arg & 1 ? "group" : nullptr);
            ++depth;
            continue;
        }
        if (op == 10 || op == 11) {
            if (depth == 0) {
                // With nothing open, both end and cancel have to answer -1.
                if ((op == 10 ? jpatchercontroller_endtransaction(c) : jpatchercontroller_canceltransaction(c, 1)) != -1)
                    failure = "closing without a transaction did not answer -1";
                continue;
            }
            // Read before closing, so that a different number afterwards shows that the close left
            // an undo step.
            const t_atom_long serial = jpatchercontroller_topserialnumber(c);
            const bool rollback = op == 11 && (arg & 1);
            if (op == 10)
                jpatchercontroller_endtransaction(c);
            else
                jpatchercontroller_canceltransaction(c, rollback);
            // Closing an inner transaction checks nothing; its edits are judged together with the
            // outer ones.
            if (--depth > 0) continue;
            const std::string now = edit_document(p);
            // A cancel without rollback is not compared, since only a rollback promises the
            // earlier document.
            if (rollback && now != group_before)
                failure = "a rolled back transaction left changes" + edit_difference(group_before, now);
            // Without a new step there is nothing of this transaction to undo, and an undo here
            // would take back an older edit instead.
            if (op == 10 && jpatchercontroller_topserialnumber(c) != serial) {
                jpatchercontroller_undo(c);
                if (edit_document(p) != group_before) failure = "undoing a transaction did not give back the document";
                jpatchercontroller_redo(c);
                if (failure.empty() && edit_document(p) != now) failure = "redoing a transaction did not give it again";
            }
            continue;
        }
        if (op == 7 || op == 8) {
            const std::string before = edit_document(p);
            const long r = op == 7 ? jpatchercontroller_undo(c) : jpatchercontroller_redo(c);
            // Outside a transaction either answer is accepted, as there may be nothing to undo or
            // redo.
            if (depth > 0 && (r != -1 || edit_document(p) != before)) failure = "undo or redo ran inside a transaction";
            continue;
        }
        // Edits.
        const std::string before = edit_document(p);
        const t_atom_long serial = jpatchercontroller_topserialnumber(c);
        std::vector<atom> a;
        // Both boxes come from the same byte and may be the same one: with 3 boxes, 25 gives index
        // 1 for the first and, as 25 >> 3 is 3, index 0 for the second.
        t_jbox *b1 = box_at(arg), *b2 = box_at(arg >> 3);
        switch (op) {
            case 0: {
                t_dictionary *d = dictionary_new();
                t_dictionary *box = dictionary_new();
                dictionary_appendsym(box, gensym("qorclass"), gensym("newobj"));
                dictionary_appendstring(box, gensym("text"), texts[arg & 3]);
                // There are only 7 columns and 5 rows of places, so boxes often land on each
                // other, which is the case the tied cord orders allow for. For 9 the place is x
                // 40, y 120.
                atom r[4] = {num(arg % 7 * 20.0), num(arg % 5 * 30.0), num(60), num(22)};
                dictionary_appendatoms(box, gensym("patching_rect"), 4, r);
                dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<object *>(box));
                a.push_back(obj(d));
                jpatchercontroller_newobjects(c, arg & 0x10 ? 0x11 : 0, 1, a.data());
                object_free(d);
                break;
            }
            case 1:
                if (b1) a.push_back(obj(b1));
                // The second box is added only if it differs from the first, so no box is listed
                // twice for removal.
                if (b2 && b2 != b1 && (arg & 0x80)) a.push_back(obj(b2));
                if (!a.empty()) jpatchercontroller_removeobjects(c, static_cast<long>(a.size()), a.data());
                break;
            case 2:
                // The outlet and inlet are each 0 or 1 and may not exist on the chosen boxes, and
                // both ends may be one box. The answer is ignored: a refused connection leaves no
                // step, and the check below then wants an unchanged document.
                if (b1 && b2) jpatchercontroller_connectobjects(c, &b1->b_ob, arg >> 7, &b2->b_ob, (arg >> 5) & 1, nullptr);
                break;
            case 3:
                if (object *l = cord_at(arg)) {
                    // An odd argument names the cord by a moniker instead of the object itself.
                    // That moniker is freed here after the call; the cord itself is not.
                    atom m = obj(arg & 1 ? reinterpret_cast<object *>(jpatcher_monikerforobject(p, l)) : l);
                    jpatchercontroller_removelines(c, 1, &m);
                    if (arg & 1) object_free(atom_getobj(&m));
                }
                break;
            case 4:
                if (b1) {
                    atom m = obj(b1);
                    t_rect r{arg * 3.0, arg * 2.0, 40.0 + arg % 9, 22.0};
                    jpatchercontroller_setboxrect(c, 1, &m, gensym(arg & 0x40 ? "presentation_rect" : "patching_rect"), &r);
                }
                break;
            case 5:
                if (b1) {
                    a.push_back(obj(b1));
                    object_method_typed(c, gensym(stacking[arg & 3]), 1, a.data(), nullptr);
                }
                break;
            case 6:
                // The top bit splits this message between grouping and hiding. For grouping, bits
                // 1 and 2 pick the action, and only create and append take more boxes, which may
                // repeat the first.
                if (b1 && (arg & 0x80)) {
                    // Box groups: make, grow, shrink or take apart.
                    static const char *const groups[] = {"boxgroup_create", "boxgroup_append", "boxgroup_remove",
                                                         "boxgroup_delete"};
                    const int which = (arg >> 1) & 3;
                    a.push_back(obj(b1));
                    if (which < 2 && b2) a.push_back(obj(b2));
                    if (which < 2 && (arg & 1)) a.push_back(obj(box_at(arg >> 4)));
                    object_method_typed(c, gensym(groups[which]), static_cast<long>(a.size()), a.data(), nullptr);
                } else if (b1) {
                    a.push_back(obj(b1));
                    object_method_typed(c, gensym(arg & 1 ? "hide" : "show"), 1, a.data(), nullptr);
                }
                break;
            case 12:
                if (b1 && b2) {
                    // The two low bits choose: 0 aligns, 1 distributes three boxes, 2 and 3 apply
                    // the grid to the first box alone.
                    if ((arg & 3) == 0) {
                        a = {sym("patching_rect"), obj(b1), obj(b2)};
                        object_method_typed(c, gensym("alignboxes"), 3, a.data(), nullptr);
                    } else if ((arg & 3) == 1) {
                        t_jbox *b3 = box_at(arg >> 5);
                        a = {sym("patching_rect"), sym("distribute_vertically"), obj(b1), obj(b2), obj(b3)};
                        object_method_typed(c, gensym("distribute"), 5, a.data(), nullptr);
                    } else {
                        a = {sym("patching_rect"), num(7), num(11), num(arg & 4), obj(b1)};
                        object_method_typed(c, gensym("applygrid"), 5, a.data(), nullptr);
                    }
                }
                break;
            case 13:
                if (object *l = cord_at(arg)) {
                    atom m = obj(l);
                    // Bends may only be moved inside a transaction, so outside one the call must
                    // answer -1. Inside, the move is checked when the outermost transaction is
                    // ended or rolled back.
                    if (depth == 0) {
                        if (jpatchercontroller_movelines(c, 1, 1, &m, 3, 4) != -1) failure = "cord bends moved outside a transaction";
                    } else {
                        jpatchercontroller_movelines(c, arg & 1, 1, &m, arg % 5, 3);
                    }
                }
                break;
            case 14:
                if (b1 && b2) {
                    atom ends[3] = {obj(p), obj(b1), {}};
                    atom_setlong(ends + 2, 0);
                    auto *loose = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, ends));
                    if (loose) {
                        const long r = jpatchercontroller_completeconnection(c, loose, &b2->b_ob, arg % 4);
                        // The loose cord is freed here only when the connection was refused; once
                        // accepted it must be left to the patcher.
                        if (r != 0) object_free(loose);
                    }
                }
                break;
            case 15:
                if (b1 && b2) {
                    a = {sym(jbox_get_id(b1)->name), sym(arg & 1 ? "" : jbox_get_id(b2)->name)};
                    object_method_typed(c, gensym("setzorder"), 2, a.data(), nullptr);
                }
                break;
            default:
                break;
        }
        // Inside a transaction a single edit cannot be undone by itself, so the check waits for
        // the outermost close.
        if (depth > 0 || !failure.empty()) continue;
        // No new step means the edit must have changed nothing. Restacking, aligning and its kin,
        // completing a loose cord and setzorder (5, 12, 14 and 15) are exempt from this
        // comparison.
        if (jpatchercontroller_topserialnumber(c) == serial) {
            if (op != 5 && op != 15 && op != 12 && edit_document(p) != before && op != 14)
                failure = "an edit that left no undo step changed the document";
            continue;
        }
        const std::string after = edit_document(p);
        // The redo that follows puts the edit back, so the next message starts from the edited
        // patcher and the undo history keeps growing over the run.
        jpatchercontroller_undo(c);
        if (const std::string now = edit_document(p); now != before)
            failure = "undo did not give back the document (op " + std::to_string(op) + ")" + edit_difference(before, now);
        jpatchercontroller_redo(c);
        if (const std::string now = edit_document(p); failure.empty() && now != after)
            failure = "redo did not give it again (op " + std::to_string(op) + ")" + edit_difference(after, now);
    }
    while (depth-- > 0) jpatchercontroller_canceltransaction(c, 0);
    // Transactions still open at the end of the input have been cancelled, without rollback, just
    // above, because the controller was obtained from this patcher and is not used once it is
    // freed.
    object_free(p);
    sched_dequeue();
    qor::test::close_orphan_views();
    return failure;
}

}  // namespace qor::fuzz
