// A box as the target of drags: attributes and messages dropped on it get a
// message box or attrui connected to it, prototypes are applied to it,
// colours set one of its colour attributes, and anything else is offered to
// its object ("acceptsdrag_locked", "acceptsdrag_unlocked").
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_drag.h"

namespace qor::editor::box_drops {

symbol *bdsym(const char *s) { return gensym(s); }

constexpr const char *kConnectLabel = "Connect a message box to this object";

// While a drop is being processed b_dropview holds its view, and that view's lock state decides;
// otherwise the patcher's does. A box with neither counts as unlocked.
bool box_locked(t_jbox *b) {
    if (b->b_dropview) return object_attr_getlong(b->b_dropview, bdsym("locked")) != 0;
    return b->b_patcher && jpatcher_get_locked(b->b_patcher) != 0;
}

// Answers the roles the box takes as a drop target. In an unlocked view "box" comes first and the
// object's own roles follow; in a locked view there are only the object's. The object's atoms are
// copied and freed here, and the caller receives a new block from sysmem_newptr. With no roles,
// *ac is 0 and *av is left untouched.
t_qor_err droprole_get(t_jbox *b, object *, long *ac, atom **av) {
    object *o = jbox_get_object(&b->b_ob);
    long n = 0;
    atom *values = nullptr;
    const bool locked = box_locked(b);
    if (o) object_attr_getvalueof(o, bdsym(locked ? "droprole_locked" : "droprole_unlocked"), &n, &values);
    std::vector<atom> out;
    if (!locked) {
        atom first;
        atom_setsym(&first, bdsym("box"));
        out.push_back(first);
    }
    // n counts only if values was filled, so both the copy and the release depend on the pointer.
    if (values) out.insert(out.end(), values, values + n);
    if (values) sysmem_freeptr(values);
    if (out.empty()) {
        *ac = 0;
        return 0;
    }
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom) * out.size())));
    if (!*av) return -1;
    std::copy(out.begin(), out.end(), *av);
    *ac = static_cast<long>(out.size());
    return 0;
}

bool has_attribute(object *o, symbol *name) { return o && name && object_attr_get(o, name) != nullptr; }

// Asks the object's own answer for a drag it decides.
long ask_object(object *t, const char *message, t_jdrag *drag, object *view) {
    // An object without the method refuses the drag, and any answer that is not null is reduced to
    // 1.
    if (!t || !zgetfn(t, bdsym(message))) return 0;
    return object_method(t, bdsym(message), drag, view) ? 1 : 0;
}

// Offers a connected box when the dragged names fit. All names must be attributes of one and the
// same object, first the target and then the box; names split between the two do not pass.
// Otherwise a single name may still be a message the target understands. t must not be null, which
// box_acceptsdrag sees to by substituting the box.
long accept_names(t_jbox *b, object *t, t_jdrag *drag) {
    long count = 0;
    atom *names = nullptr;
    jdrag_attribute_getnames(drag, &count, &names);
    auto all_in = [&](object *o, symbol **missing) {
        // With no names the loop finds nothing missing and reports true, which is why the count is
        // tested again before anything is offered.
        for (long i = 0; i < count; ++i) {
            symbol *n = atom_getsym(names + i);
            if (!has_attribute(o, n)) {
                if (missing) *missing = n;
                return false;
            }
        }
        return true;
    };
    long answer = 0;
    symbol *missing = nullptr;
    bool connect_attr = all_in(t, &missing);
    if (!connect_attr && t != &b->b_ob) {
        // Cleared so that missing ends up as the first name the box lacks; that one name is then
        // tried as a message.
        missing = nullptr;
        connect_attr = all_in(&b->b_ob, &missing);
    }
    if (connect_attr) {
        if (count > 0) {
            jdrag_add(drag, &b->b_ob, bdsym("drag_attr_connectmessage"), kConnectLabel, t);
            answer = 1;
        }
    } else if (missing && (zgetfn(t, missing) || (object_class(t) && class_mess(object_class(t), missing)))) {
        jdrag_add(drag, &b->b_ob, bdsym("drag_connectmessage"), kConnectLabel, t);
        answer = 1;
    }
    if (names) sysmem_freeptr(names);
    return answer;
}

long accept_color(t_jbox *b, t_jdrag *drag) {
    // A dragged object whose "label" equals one of the box's attribute names has a natural
    // destination. That name is moved to the front of the list, so a, b, c, d with c dragged
    // becomes c, a, b, d. Without a match the menu is forced, leaving the choice to the user.
    object *dragged = jdrag_getobject(drag, 0);
    symbol *label = dragged ? object_attr_getsym(dragged, bdsym("label")) : nullptr;
    long count = 0;
    symbol **names = nullptr;
    object_attr_getnames(&b->b_ob, &count, &names);
    std::vector<symbol *> order(names, names + (names ? count : 0));
    if (names) sysmem_freeptr(names);
    auto found = label && label->name[0] ? std::find(order.begin(), order.end(), label) : order.end();
    if (found == order.end()) jdrag_setforcemenu(drag, 1);
    else std::rotate(order.begin(), found, found + 1);
    // The names come from a hash table, in an order that changes from run to
    // run; the menu lists the colours by their labels (the dragged colour's
    // own attribute, when it names one, first), so it reads the same each time.
    struct choice {
        std::string text;
        symbol *name;
    };
    std::vector<choice> choices;
    for (symbol *name : order) {
        // Only visible attributes of style "rgba" are offered, and one that has an alias is passed
        // over.
        if (object_attr_attr_getsym(&b->b_ob, name, bdsym("style")) != bdsym("rgba")) continue;
        if (object_attr_attr_getlong(&b->b_ob, name, bdsym("invisible"))) continue;
        symbol *alias = object_attr_attr_getsym(&b->b_ob, name, bdsym("alias"));
        if (alias && alias->name[0]) continue;
        symbol *shown = object_attr_attr_getsym(&b->b_ob, name, bdsym("label"));
        choices.push_back({std::string("Set ") + (shown && shown->name[0] ? shown->name : name->name), name});
    }
    // After the rotation found points at a different element, so it serves only as a sign that
    // there was a match. The front entry is compared by name as well, because the filters above
    // may have dropped it.
    const bool first_kept = found != order.end() && !choices.empty() && choices.front().name == label;
    // Sorting starts after the kept first entry and ignores case; being stable, it leaves equal
    // labels in their order.
    std::stable_sort(choices.begin() + (first_kept ? 1 : 0), choices.end(),
                     [](const choice &a, const choice &b) { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; });
    // The attribute's symbol travels with the menu entry and comes back as the last argument of
    // drag_applycolor.
    for (const choice &c : choices) jdrag_add(drag, &b->b_ob, bdsym("drag_applycolor"), c.text.c_str(), c.name);
    return choices.empty() ? 0 : 1;
}

// The object a drop goes to: what the box's class answers to "dragtarget",
// else the box's object. Only a method of the box's own class is asked (a
// generic handler that passes messages on would answer something else).
object *drop_target(t_jbox *b, bool locked) {
    qorclass *c = object_class(&b->b_ob);
    if (c && class_mess(c, bdsym("dragtarget"))) return jbox_get_dragtarget(b, locked ? 1 : 0);
    return jbox_get_object(&b->b_ob);
}

// Decides whether a drag may be dropped and adds the actions to offer. In a locked view only the
// object is asked, and without one the drag is refused. Otherwise the roles are tried in a fixed
// order, attribute or message, prototype, then colour, and the first match settles the answer even
// if it is 0; the object is asked only when none matches.
long box_acceptsdrag(t_jbox *b, t_jdrag *drag, object *view) {
    if (!b || !drag) return 0;
    const bool locked = view ? object_attr_getlong(view, bdsym("locked")) != 0 : box_locked(b);
    object *t = drop_target(b, locked);
    if (locked) return t ? ask_object(t, "acceptsdrag_locked", drag, view) : 0;
    if (!t) t = &b->b_ob;
    if (jdrag_matchdragrole(drag, bdsym("attribute"), 0) || jdrag_matchdragrole(drag, bdsym("message"), 0))
        return accept_names(b, t, drag);
    if (jdrag_matchdragrole(drag, bdsym("prototype"), 0)) {
        using named_fn = object *(*)(symbol *, symbol *);
        auto named = qor::kernel::bound_function<named_fn>("prototype_getnamed");
        symbol *name = jdrag_getitemsymbol(drag, 0);
        // The prototype must exist for the target's class; an unknown name, or no prototype
        // lookup, refuses the drag.
        if (!named || !name || !named(object_classname(t), name)) return 0;
        std::string text = std::string("Apply the ") + name->name + " prototype to this object";
        jdrag_add(drag, &b->b_ob, bdsym("drag_applyprototype"), text.c_str(), nullptr);
        return 1;
    }
    if (jdrag_matchdragrole(drag, bdsym("color"), 0)) return accept_color(b, drag);
    return ask_object(t, "acceptsdrag_unlocked", drag, view);
}

void box_dragenter(t_jbox *b) {
    b->b_draghover = 1;
    jbox_redraw(b);
}
void box_dragexit(t_jbox *b) {
    b->b_draghover = 0;
    jbox_redraw(b);
}
void box_dragmove(t_jbox *) {}

// Runs the chosen action, which may delete this very box. The watcher tells whether that happened,
// and after a deletion no field of b may be touched.
void box_dragdrop(t_jbox *b, t_jdrag *drag, object *view, void *data, long x, long y) {
    object *watcher = objectdeletionwatcher_new(b, 0, nullptr);
    // Set before processing so that box_locked answers for the view being dropped on, and cleared
    // once the drop is over.
    b->b_dropview = view;
    jdrag_process_drop(drag, &b->b_ob, view, bdsym("dropaction"), data, static_cast<double>(x), static_cast<double>(y));
    if (!objectdeletionwatcher_wasobjectdeleted(watcher)) {
        b->b_draghover = 0;
        jbox_redraw(b);
        b->b_dropview = nullptr;
    }
    object_free(watcher);
}

// --- Actions -----------------------------------------------------------------------------------------

object *controller_of(t_jbox *b) { return b->b_patcher ? jpatcher_get_controller(b->b_patcher) : nullptr; }

// Makes a box with the patcher's action (or the maker), above the box, and
// connects it to the box's first inlet, all one undoable step.
template <typename Make>
void make_connected(t_jbox *b, t_jdrag *drag, object *view, Make make) {
    // Returning here means make never runs without a patcher, so the makers passed in can use
    // b_patcher unchecked.
    object *p = b->b_patcher;
    object *controller = controller_of(b);
    if (!p || !controller) return;
    jpatchercontroller_begintransaction_localized(controller, bdsym("insertobject"));
    // make returns nothing, so the new box is found by comparison: the patcher's boxes are noted
    // beforehand, and the first one not in that list is taken afterwards. If A, B becomes C, A, B,
    // then C is connected.
    std::vector<object *> before;
    for (object *o = jpatcher_get_firstobject(p); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)))
        before.push_back(o);
    // The location has to be set before make runs, as that is when the box is created.
    jdrag_setboxlocation(drag, &b->b_ob);
    make();
    object *made = nullptr;
    for (object *o = jpatcher_get_firstobject(p); o && !made; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)))
        if (std::find(before.begin(), before.end(), o) == before.end()) made = o;
    if (made) {
        // The view is set just for the connection and put back to null straight after.
        jpatchercontroller_setpatcherview(controller, view);
        jpatchercontroller_connectobjects(controller, made, 0, &b->b_ob, 0, bdsym("insertobject"));
        jpatchercontroller_setpatcherview(controller, nullptr);
    }
    // Also reached when nothing was made, so the transaction is always closed.
    jpatchercontroller_endtransaction(controller);
}

void drag_attr_connectmessage(t_jbox *b, t_jdrag *drag, long i, object *view, object *target) {
    symbol *space = b->b_patcher ? object_attr_getsym(b->b_patcher, bdsym("classnamespace")) : nullptr;
    (void)target;
    // A patcher in the "velk" namespace has its own action for setting an attribute; other
    // patchers make an attrui.
    const char *action = space == bdsym("velk") ? "drag_velk_attrset" : "drag_attr_attrui";
    make_connected(b, drag, view, [&] { object_method(b->b_patcher, bdsym(action), drag, i, view, nullptr); });
}

void drag_connectmessage(t_jbox *b, t_jdrag *drag, long i, object *view, object *) {
    make_connected(b, drag, view, [&] { object_method(b->b_patcher, bdsym("drag_message"), drag, i, view, nullptr); });
}

void drag_generic_connectmessage(t_jbox *b, t_jdrag *drag, long i, object *view, symbol *selector, long count,
                                 atom *atoms) {
    // Goes through the drag's own message maker instead of a patcher method, because the caller
    // supplies the selector and its arguments.
    make_connected(b, drag, view, [&] { jdrag_createmessage(drag, view, selector, count, atoms, i); });
}

void drag_jbox_connect(t_jbox *b, t_jdrag *drag, long, object *view, symbol *selector) {
    // Each item gets its own box and its own transaction, so dropping three items makes three
    // boxes. The loop index k takes the place of the item index passed in, which is not used.
    const long n = jdrag_itemcount(drag);
    for (long k = 0; k < n; ++k) {
        const char *t = jdrag_getitemstring(drag, k, 0, 0);
        atom a;
        atom_setsym(&a, bdsym(t ? t : ""));
        drag_generic_connectmessage(b, drag, k, view, selector, 1, &a);
    }
}

void drag_jbox_message(t_jbox *b, t_jdrag *drag, long, object *, symbol *selector) {
    // A message may delete the box, so the watcher is asked before each item and the loop stops
    // once the box is gone.
    object *watcher = objectdeletionwatcher_new(b, 0, nullptr);
    const long n = jdrag_itemcount(drag);
    for (long k = 0; k < n && !objectdeletionwatcher_wasobjectdeleted(watcher); ++k) {
        const char *t = jdrag_getitemstring(drag, k, 0, 0);
        atom a;
        atom_setsym(&a, bdsym(t ? t : ""));
        typedmess(&b->b_ob, selector, 1, &a);
    }
    object_free(watcher);
}

void drag_applyprototype(t_jbox *b, t_jdrag *drag, long i, object *, void *) {
    symbol *name = jdrag_getitemsymbol(drag, i);
    // An item without a symbol leaves the box unchanged.
    if (name) jpatchercontroller_applyboxprototype(controller_of(b), b, name, 0);
}

void drag_applycolor(t_jbox *b, t_jdrag *drag, long, object *, symbol *attribute) {
    object *dragged = jdrag_getobject(drag, 0);
    if (!dragged || !attribute) return;
    long ac = 0;
    atom *av = nullptr;
    // At least four atoms are needed for a colour. The values may have been allocated even when
    // the call is turned down here, so they are freed on this path too.
    if (object_attr_getvalueof(dragged, bdsym("color"), &ac, &av) != 0 || ac < 4 || !av) {
        if (av) sysmem_freeptr(av);
        return;
    }
    // Copied before the release, since the atoms are still needed below; anything past the fourth
    // is dropped.
    std::vector<atom> value(av, av + 4);
    sysmem_freeptr(av);
    // A dynamic colour also carries its name and its on state, so the attribute is set with six
    // atoms instead of four.
    if (object_attr_getlong(dragged, bdsym("dynamic_mode"))) {
        atom extra[2];
        atom_setsym(extra, object_attr_getsym(dragged, bdsym("dynamic_name")));
        atom_setlong(extra + 1, object_attr_getlong(dragged, bdsym("dynamic_on")));
        value.insert(value.end(), extra, extra + 2);
    }
    object *box = &b->b_ob;
    // The change goes through the patcher's controller, which takes a list of objects; here the
    // list is the address of one pointer with a count of 1.
    jpatchercontroller_setattr(controller_of(b), 1, &box, attribute, 0, static_cast<long>(value.size()), value.data());
}

}  // namespace qor::editor::box_drops

extern "C" void jbox_register_drops(qorclass *c) {
    using namespace qor::editor::box_drops;
    using qor::kernel::as_method;
    // Read-only: droprole_get builds the value at each read, since it depends on whether the box
    // is locked.
    class_addattr(c, attribute_new("droprole", bdsym("atom"), 770, as_method(droprole_get), nullptr));
    class_attr_addattr_parse(c, "droprole", "jboxattr", bdsym("long"), 0, "1");
    class_attr_addattr_parse(c, "droprole", "invisible", bdsym("long"), 0, "1");
    // The names beginning with "drag_" are also the action names that accept_names, accept_color
    // and box_acceptsdrag give to jdrag_add, so a name changed here must be changed there as well.
    const struct {
        const char *name;
        method m;
    } methods[] = {
        {"acceptsdrag", as_method(box_acceptsdrag)},
        {"dragenter", as_method(box_dragenter)},
        {"dragexit", as_method(box_dragexit)},
        {"dragmove", as_method(box_dragmove)},
        {"dragdrop", as_method(box_dragdrop)},
        {"drag_attr_connectmessage", as_method(drag_attr_connectmessage)},
        {"drag_connectmessage", as_method(drag_connectmessage)},
        {"drag_generic_connectmessage", as_method(drag_generic_connectmessage)},
        {"drag_applyprototype", as_method(drag_applyprototype)},
        {"drag_jbox_message", as_method(drag_jbox_message)},
        {"drag_jbox_connect", as_method(drag_jbox_connect)},
        {"drag_applycolor", as_method(drag_applycolor)},
    };
    for (const auto &m : methods) class_addmethod(c, m.m, m.name, ARG_DIRECT, 0);
}
