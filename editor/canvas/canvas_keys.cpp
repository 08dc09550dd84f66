// The canvas's keys. They come from the content component (and from a box's
// text editor when it does not use a key), in this order: parameter-mapping
// navigation; cords being drawn; in an unlocked view the editing keys
// (Command-arrows walk the boxes, Alt-arrows walk between a box and its
// cords, Tab, nudging by 1 or by the grid, Delete, typing into the one
// selected box); Escape for the inspector button; single-key commands of
// the interface; the view's key delegate; and, for every key that got that
// far, the key-down and key-up that drive the patchers' key objects.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_clue.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"
#include "qor/qor_menus.h"
#include "qor/qor_patchersort.h"

namespace qor::editor {

// Shared by all canvases, so a key pressed in one can be released in another. New presses go to
// the back, which is why searches start there.
std::vector<PatcherComponent::RecordedKey> PatcherComponent::s_current_keys_down;
// In milliseconds, compared with the time since lastSeen.
double PatcherComponent::s_key_repeat_window = 1000.0;

namespace {

using qor::kernel::fn_cast;

// Looked up once and kept, so handling a key does not search the symbol table for these names
// again. The set is built on the first call of ksyms.
struct key_symbols {
    symbol *key = gensym("key");
    symbol *keyup = gensym("keyup");
    symbol *keydelegate = gensym("keydelegate");
    symbol *uistory = gensym("uistory");
    symbol *keymessage_begin = gensym("keymessage_begin");
    symbol *keymessage_end = gensym("keymessage_end");
    symbol *lookupcommand = gensym("lookupcommand");
    symbol *lookupcommandinstructions = gensym("lookupcommandinstructions");
    symbol *patcher = gensym("patcher");
    symbol *nothing = gensym("nothing");
    symbol *empty = gensym("");
    symbol *gridsnap = gensym("gridsnap");
    symbol *integercoordinates = gensym("integercoordinates");
    symbol *classnamespace = gensym("classnamespace");
    symbol *autoboxedit = gensym("autoboxedit_patching");
    symbol *finddoneclicked = gensym("finddoneclicked");
    symbol *ismappingenabled = gensym("ismappingenabled");
};
const key_symbols &ksyms() {
    static const key_symbols s;
    return s;
}

// The parameter subsystem's services, reached by the bindings of their names
// (absent until that subsystem is there); an object a patch bound to such a
// name (a receive, a value) is not one.
using mappingenabled_fn = void (*)(object *patcher, symbol *kind, long on);
using isparameter_fn = long (*)(object *patcher, object *box);
using qor::kernel::bound_function;

bool is_arrow_key(int code) {
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey ||
           code == juce::KeyPress::rightKey;
}

// The program's codes of a key press.
struct key_codes {
    long code, modifiers, character;
};
// Turns the toolkit's key into the three codes that objects receive; a repeat is told to them
// through the modifiers.
key_codes key_codes_of(const juce::KeyPress &key, bool repeat) {
    const int flags = key.getModifiers().getRawFlags();
    return {qor_keycode_from_juce_keycode(key.getKeyCode()), qor_modifiers_from_juce_modifier_keys(flags, repeat ? 1 : 0),
            qor_character_from_juce_keypress(key.getKeyCode(), flags, key.getTextCharacter())};
}

// The letters that still get through while a cord is being drawn or the mouse button is held, when
// other editing keys are held back.
bool keys_h_or_z(const juce::KeyPress &key) {
    const juce::juce_wchar c = key.getTextCharacter();
    return c == 'h' || c == 'z' || c == 'H' || c == 'Z';
}

// Answers null for a component that is not a box, and for a null pointer too.
t_jbox *keys_box_of(juce::Component *c) {
    auto *b = dynamic_cast<BoxComponent *>(c);
    return b ? b->getBox() : nullptr;
}

// The selection's objects as a vector (empty in mapping mode).
std::vector<object *> keys_selected(const PatcherComponent &canvas, bool boxes) {
    long count = 0;
    atom *atoms = nullptr;
    if (boxes)
        canvas.getSelectedBoxes(&count, &atoms);
    else
        canvas.getSelectedLines(&count, &atoms);
    std::vector<object *> out;
    for (long i = 0; i < count; ++i) out.push_back(atom_getobj(atoms + i));
    // The canvas hands over the array, so it is freed here once the objects are copied out; the
    // objects themselves are not touched.
    if (atoms) sysmem_freeptr(atoms);
    return out;
}

std::vector<atom> keys_as_atoms(const std::vector<object *> &objects) {
    std::vector<atom> out(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) atom_setobj(&out[i], objects[i]);
    return out;
}

// A list of cords answered by the patcher (the caller's to keep as objects).
std::vector<object *> keys_take_lines(long count, atom *lines) {
    // Takes over the array and frees it, so a caller must not use the atoms again.
    std::vector<object *> out;
    for (long i = 0; i < count; ++i) out.push_back(atom_getobj(lines + i));
    if (lines) sysmem_freeptr(lines);
    return out;
}

// The patcher sorts atoms, so the cords are copied into atoms, sorted there and written back to
// the same vector. An empty list skips the call.
void keys_sort_lines(object *patcher, std::vector<object *> &cords) {
    std::vector<atom> a = keys_as_atoms(cords);
    if (!a.empty()) jpatcher_sortlines(patcher, static_cast<long>(a.size()), a.data());
    for (size_t i = 0; i < a.size(); ++i) cords[i] = atom_getobj(&a[i]);
}

// Cords entering the box's inlets when incoming is set, otherwise those leaving its outlets.
std::vector<object *> keys_lines_of_box(object *patcher, object *box, bool incoming) {
    atom a;
    atom_setobj(&a, box);
    long count = 0;
    atom *lines = nullptr;
    if (incoming)
        jpatcher_getinletlines(patcher, 1, &a, &count, &lines);
    else
        jpatcher_getoutletlines(patcher, 1, &a, &count, &lines);
    return keys_take_lines(count, lines);
}

// Dispatches to the key objects.
void keys_dispatch_down(const PatcherComponent::RecordedKey &k, long notifyonly) {
    const key_codes c = key_codes_of(k.key, k.repeat);
    qor_unicodekeydown_flags(c.character, k.platformKeyCode, c.modifiers, c.code, notifyonly);
}
// A release is never marked as a repeat, whatever the recorded press was.
void keys_dispatch_up(const PatcherComponent::RecordedKey &k) {
    const key_codes c = key_codes_of(k.key, false);
    qor_unicodekeyup_flags(c.character, k.platformKeyCode, c.modifiers, c.code);
}

// The clock behind RecordedKey's lastSeen; comparing with a time from another clock would break
// the detection of repeats.
double keys_now_ms() { return juce::Time::getMillisecondCounterHiRes(); }

}  // namespace

// --- Ordering parameter boxes ---------------------------------------------------------------------

int PatcherComponent::sortBoxes(const SortBoxesInfo *a, const SortBoxesInfo *b) {
    // Reading order: by the top edge, then by the left one, so a box at (50, 10) comes before one
    // at (0, 20). Equal corners answer 0, and the stable sort in the Tab handling keeps those in
    // patcher order.
    t_rect ra{}, rb{};
    jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(a->box), a->view, &ra);
    jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(b->box), b->view, &rb);
    if (ra.y != rb.y) return ra.y < rb.y ? -1 : 1;
    if (ra.x != rb.x) return ra.x < rb.x ? -1 : 1;
    return 0;
}

bool PatcherComponent::getSortedBox(const SortBoxesInfo *entry, object *box) { return entry && entry->box == box; }

// --- Key messages to objects ----------------------------------------------------------------------

bool PatcherComponent::sendKeyMessageToObject(object *receiver, const juce::KeyPress &key, symbol *selector) {
    // Without a receiver or a method for the selector nothing is sent, not even the begin and end
    // notifications, and the patcher's story object is not asked either.
    method m = receiver ? zgetfn(receiver, selector) : nullptr;
    if (!m) return false;
    const key_codes c = key_codes_of(key, keyIsRepeat);
    object *v = view;
    // The view notifies before and after the call, so listeners can tell which object is handling
    // a key message.
    object_notify(v, ksyms().keymessage_begin, receiver);
    bool used =
        fn_cast<long (*)(object *, object *, long, long, long)>(m)(receiver, v, c.code, c.modifiers, c.character) != 0;
    object_notify(v, ksyms().keymessage_end, receiver);
    // A key press the receiver did not use is offered to the patcher's story object, which gets
    // the receiver as an extra argument. Releases do not take this way.
    if (!used && selector == ksyms().key && object_attr_get(patcher, ksyms().uistory)) {
        object *story = object_attr_getobj(patcher, ksyms().uistory);
        if (method s = story ? zgetfn(story, ksyms().key) : nullptr)
            used = fn_cast<long (*)(object *, object *, object *, long, long, long)>(s)(story, receiver, v, c.code,
                                                                                       c.modifiers, c.character) != 0;
    }
    return used;
}

// --- The key handler ------------------------------------------------------------------------------

bool PatcherComponent::keyPressedFromContentComponent(const juce::KeyPress &key) {
    // The toolkit does not tell automatic repeats: a press of a key still
    // recorded as down soon after its last press is taken for one.
    bool repeat = false;
    const double now = keys_now_ms();
    for (auto it = s_current_keys_down.rbegin(); it != s_current_keys_down.rend(); ++it)
        if (it->key.getKeyCode() == key.getKeyCode()) {
            // Updating lastSeen at each repeat lets a key be held for any length of time: the
            // window runs from the latest press, not the first. A press after more than the window
            // counts as new.
            repeat = now - it->lastSeen < s_key_repeat_window;
            if (repeat) it->lastSeen = now;
            break;
        }
    return keyPressedFromContentComponent(key, repeat, key.getKeyCode());
}

// Works through the stages in order and returns as soon as one settles the key. True tells the
// caller that the key was used; false leaves it for others.
bool PatcherComponent::keyPressedFromContentComponent(const juce::KeyPress &key, bool isRepeat, long platformKeyCode) {
    const key_symbols &k = ksyms();
    // Commands, edits and key objects can close the window and delete this canvas, so alive is
    // tested after calls that run such code and before members are used again.
    juce::Component::SafePointer<PatcherComponent> alive(this);
    const int code = key.getKeyCode();
    const juce::ModifierKeys mods = key.getModifiers();
    const bool escape = code == juce::KeyPress::escapeKey;
    const RecordedKey press{key, isRepeat, platformKeyCode, keys_now_ms()};
    const struct repeat_scope {
        PatcherComponent *c;
        bool was;
        repeat_scope(PatcherComponent *canvas, bool r) : c(canvas), was(canvas->keyIsRepeat) { c->keyIsRepeat = r; }
        ~repeat_scope() { c->keyIsRepeat = was; }
    } scope(this, isRepeat);
    patcherview *x = as_view(view);

    // 1. Parameter mapping.
    if (x->ismappingenabled) {
        // Command combinations are declined in mapping mode, so they remain available to whoever
        // handles keys next.
        if (mods.isCommandDown()) return false;
        if (escape) {
            // With the service absent the mode stays on, but Escape is still consumed.
            if (auto off = bound_function<mappingenabled_fn>("parameter_map_mappingenabled")) off(patcher, k.empty, 0);
            return true;
        }
        if (code == juce::KeyPress::tabKey) {
            std::vector<SortBoxesInfo> boxes;
            // Without the service the list stays empty and Tab is consumed without effect.
            if (auto isparam = bound_function<isparameter_fn>("parameter_api_objectisparameter"))
                for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
                    if (isparam(patcher, b)) boxes.push_back({view, b});
            std::stable_sort(boxes.begin(), boxes.end(),
                             [](const SortBoxesInfo &a, const SortBoxesInfo &b) { return sortBoxes(&a, &b) < 0; });
            if (!boxes.empty()) {
                const bool back = mods.isShiftDown();
                const long n = static_cast<long>(boxes.size());
                // The starting choice when no box has the mapping focus yet: the first box, or the
                // last one with Shift.
                long chosen = back ? n - 1 : 0;
                if (juce::Component *current = learningFocusBox.get()) {
                    t_jbox *cb = keys_box_of(current);
                    if (!cb) return true;
                    auto it = std::find_if(boxes.begin(), boxes.end(),
                                           [cb](const SortBoxesInfo &e) { return getSortedBox(&e, &cb->b_ob); });
                    // A focused box that is not among the parameter boxes gives no place to step
                    // from, so Tab leaves the focus where it is.
                    if (it == boxes.end()) return true;
                    const long at = it - boxes.begin() + (back ? -1 : 1);
                    // Wraps at both ends. With three boxes, going forward from index 2 gives 3 and
                    // so 0; going back from index 0 gives -1 and so 2.
                    chosen = at < 0 ? n - 1 : at >= n ? 0 : at;
                }
                if (juce::Component *c = boxComponentFromBox(boxes[static_cast<size_t>(chosen)].box))
                    setLearningFocusBox(c, true);
            }
            return true;
        }
        // Passes the key with the notify-only flag set and does not record it, so its release is
        // not reported through the list of held keys.
        keys_dispatch_down(press, 1);
        return true;
    }

    // 2. Cords being drawn.
    if (!pendingCords.empty()) {
        if (escape) {
            abandonPendingLine(true);
            return true;
        }
        // Swallows the rest, so a stray key cannot delete or move boxes while a cord hangs on the
        // mouse.
        if (!keys_h_or_z(key)) return true;
    }

    bool used = false;
    bool editingUsed = false;
    // Editing also pauses while the mouse button is down, as a key could otherwise change the
    // selection in the middle of a drag.
    const bool editing = !getLocked() && !(mouseIsDown && !keys_h_or_z(key));
    if (editing) {
        // 4. Command-arrows: the next box in that direction.
        if (mods.isCommandDown()) {
            // Other Command keys leave here unused and do not reach the delegate or the key
            // objects.
            if (!is_arrow_key(code)) return false;
            const long direction = code == juce::KeyPress::upKey     ? JPATCHER_UP
                                   : code == juce::KeyPress::downKey ? JPATCHER_DOWN
                                   : code == juce::KeyPress::leftKey ? JPATCHER_LEFT
                                                                     : JPATCHER_RIGHT;
            // The search starts from the first box of the selection; with none selected the
            // patcher's first box is taken whatever the direction.
            const std::vector<object *> selected = keys_selected(*this, true);
            t_jbox *next = nullptr;
            if (selected.empty())
                next = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher));
            else
                jpatcher_findnextbox(patcher, view, reinterpret_cast<t_jbox *>(selected.front()), direction, 0, nullptr,
                                     &next);
            if (!next) return false;
            atom a;
            atom_setobj(&a, &next->b_ob);
            setSelectedBoxes(1, &a);
            scrollSelectedObjectsIntoView(true);
            return true;
        }
        // 5. Alt-arrows: between a box and its cords.
        if (mods.isAltDown() && !getPresentation() && is_arrow_key(code)) {
            const std::vector<object *> boxes = keys_selected(*this, true);
            const std::vector<object *> cords = keys_selected(*this, false);
            // One selected box takes precedence over a selected cord. Up selects the cords
            // entering it and Down those leaving it; Left and Right are consumed but change
            // nothing.
            if (boxes.size() == 1) {
                if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
                    std::vector<object *> lines = keys_lines_of_box(patcher, boxes.front(), code == juce::KeyPress::upKey);
                    keys_sort_lines(patcher, lines);
                    deselectAll(SelectionBoxes);
                    std::vector<atom> a = keys_as_atoms(lines);
                    setSelectedLines(static_cast<long>(a.size()), a.data());
                }
                return true;
            }
            if (cords.size() == 1) {
                auto *cord = reinterpret_cast<t_jpatchline *>(cords.front());
                t_jbox *source = jpatchline_get_box1(cord), *destination = jpatchline_get_box2(cord);
                if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
                    // Up goes to the box the cord comes from, Down to the one it leads to.
                    t_jbox *b = code == juce::KeyPress::upKey ? source : destination;
                    deselectAll(SelectionLines);
                    if (b) {
                        atom a;
                        atom_setobj(&a, &b->b_ob);
                        setSelectedBoxes(1, &a);
                    }
                    return true;
                }
                // The neighbours are the cords leaving the source box and those entering the
                // destination box. The selected cord belongs to both groups, so the second is
                // added without duplicates.
                std::vector<object *> around;
                if (source) around = keys_lines_of_box(patcher, &source->b_ob, false);
                if (destination)
                    for (object *l : keys_lines_of_box(patcher, &destination->b_ob, true))
                        if (std::find(around.begin(), around.end(), l) == around.end()) around.push_back(l);
                keys_sort_lines(patcher, around);
                auto it = std::find(around.begin(), around.end(), cords.front());
                if (it != around.end()) {
                    long at = (it - around.begin()) + (code == juce::KeyPress::leftKey ? -1 : 1);
                    // Stops at the ends instead of wrapping: Right on the last cord selects it
                    // again.
                    at = std::clamp<long>(at, 0, static_cast<long>(around.size()) - 1);
                    atom a;
                    atom_setobj(&a, around[static_cast<size_t>(at)]);
                    setSelectedLines(1, &a);
                }
                return true;
            }
        }
        // 6. Tab: nothing selected, the canvas takes the keys.
        if (code == juce::KeyPress::tabKey) {
            deselectAll(SelectionBoxes);
            deselectAll(SelectionLines);
            // Moves the keyboard focus to the canvas itself, away from any child that held it.
            grabKeyboardFocus();
            return true;
        }
        // 7. The nudge step: 1, or the grid with Shift ("gridsnap" swaps them).
        double stepx = 1.0, stepy = 1.0;
        if (mods.isShiftDown() != (object_attr_getlong(view, k.gridsnap) != 0)) {
            double gx = 0, gy = 0;
            // If the grid size cannot be read, the steps stay at 1.
            if (jpatcher_get_gridsize(patcher, &gx, &gy) == 0) {
                stepx = gx;
                stepy = gy;
            }
        }
        // 8. The editing keys, by selection.
        const long boxCount = selectedBoxes.getNumSelected();
        const long cordCount = selectedCords.getNumSelected();
        // The branches are tried in this order, so with one box selected an arrow nudges it and
        // Delete removes it before typing into the box is considered.
        if (boxCount > 0 && !isMovingBoxes && is_arrow_key(code)) {
            // Canvas y grows downwards, so Up is the negative step.
            const double dx = code == juce::KeyPress::leftKey ? -stepx : code == juce::KeyPress::rightKey ? stepx : 0;
            const double dy = code == juce::KeyPress::upKey ? -stepy : code == juce::KeyPress::downKey ? stepy : 0;
            // The move is wrapped in the same begin and end calls as a whole gesture, so one key
            // press is one complete move.
            beginMoveSelectedBoxes(false);
            moveBoxes(dx, dy);
            endMoveBoxes(false);
            editingUsed = true;
        } else if ((boxCount > 0 || cordCount > 0) &&
                   (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)) {
            deleteSelection();
            editingUsed = true;
        } else if (boxCount == 1 && cordCount == 0 && !escape &&
                   (preferences_getlong(k.autoboxedit->name) != 0 || code == juce::KeyPress::returnKey) &&
                   !mods.isAltDown() && !mods.isCommandDown()) {
            // Return opens the box for editing even when the preference for typing straight into
            // boxes is off.
            auto *box = dynamic_cast<BoxComponent *>(selectedBoxes.getSelectedItem(0));
            // The box receives the key that started the edit. If it declines, the key stays unused
            // and goes on to the stages below.
            if (box && box->beginEdit(&key)) {
                if (!alive) return true;
                // The selection is cleared once the edit has begun, so later keys cannot act on
                // the box as a selected object.
                deselectAll(SelectionBoxes);
                editingUsed = true;
            }
        }
        if (!alive) return true;
        used = editingUsed;
    }

    // 9. Escape takes the inspector button away.
    if (editing && !used && escape && inspectorButton) {
        // Reached in an unlocked view alone; as the key now counts as used, neither a command nor
        // the delegate sees this Escape.
        freeInspectorButtonIfSafe();
        used = true;
    }
    // Repeats are left out, so holding a key down runs its command once.
    if (editing && !editingUsed && !used && !isRepeat) {
        // 10. A single-key command of the interface.
        used = runKeyCommand(key);
        if (!alive) return true;
    }
    if (!editingUsed && !used) {
        // 11. The view's key delegate.
        if (object *delegate = x->keydelegate) used = sendKeyMessageToObject(delegate, key, k.key);
        if (!alive) return used;
    }

    // 12. The key objects hear the key go down (once while it is held).
    bool dispatch = true;
    // Looks for an earlier press of the same key, newest first. This stage does not ask whether
    // the key was used: the key objects hear used keys as well.
    for (auto it = s_current_keys_down.rbegin(); it != s_current_keys_down.rend(); ++it) {
        if (it->key.getKeyCode() != code) continue;
        // The key is already recorded as down, so the objects are not told again. A repeat with no
        // record is still dispatched below and recorded.
        if (isRepeat) {
            dispatch = false;
        } else {
            // A fresh press of a key still recorded as down means its release never arrived. The
            // release is sent now, before the new press, so the objects keep seeing down and up in
            // pairs.
            const RecordedKey missed{key, false, platformKeyCode, 0};
            // base() points one element past a reverse iterator, so advancing first gives the
            // matching forward position. The erase invalidates the iterator, and the loop is left
            // right after.
            s_current_keys_down.erase(std::next(it).base());
            keys_dispatch_up(missed);
        }
        break;
    }
    // A canvas nested in another one neither dispatches nor records, which leaves the key objects
    // to the outermost canvas.
    if (dispatch && !findParentComponentOfClass<PatcherComponent>()) {
        RecordedKey recorded = press;
        recorded.repeat = false;
        keys_dispatch_down(press, 0);
        // The list is static, so recording the key is valid even if dispatching it deleted this
        // canvas.
        s_current_keys_down.push_back(recorded);
    }
    if (!alive) return used;

    // 13. An Escape nothing took closes the find bar.
    if (!used && escape) object_method(view, k.finddoneclicked);
    return used;
}

// The command of a key typed into an unlocked view, from the interface's
// table (the other case of a letter when the typed one has none); whether
// one ran.
bool PatcherComponent::runKeyCommand(const juce::KeyPress &key) {
    const key_symbols &k = ksyms();
    // The application object is found through the binding of its symbol; without it there are no
    // commands to look up.
    auto *app = static_cast<object *>(gensym("qor")->binding);
    const juce::juce_wchar typed = key.getTextCharacter();
    // Control characters and delete are not command keys, so Return, Tab and Escape end here.
    if (!app || typed < 32 || typed == 127) return false;
    atom *entry = nullptr;
    symbol *keyname = nullptr;
    auto lookup = [&](juce::juce_wchar c) {
        symbol *name = gensym(juce::String::charToString(c).toRawUTF8());
        atom args[2];
        atom_setsym(args, k.patcher);
        atom_setsym(args + 1, name);
        atom rv;
        // Starts the reply as a symbol, so a lookup that leaves it unset fails the type test
        // below.
        atom_setsym(&rv, k.empty);
        object_method_typed(app, k.lookupcommand, 2, args, &rv);
        if (atom_gettype(&rv) != ATOM_OBJ || !atom_getobj(&rv)) return false;
        // The reply carries an atom array as an object pointer: the first atom is the argument
        // count, the third the selector, and the arguments start at the fourth. An entry without a
        // selector counts as not found.
        auto *found = reinterpret_cast<atom *>(atom_getobj(&rv));
        if (atom_gettype(found + 2) != ATOM_SYM || atom_getsym(found + 2) == k.empty) return false;
        entry = found;
        keyname = name;
        return true;
    };
    if (!lookup(typed)) {
        const juce::juce_wchar other = juce::CharacterFunctions::isUpperCase(typed)
                                           ? juce::CharacterFunctions::toLowerCase(typed)
                                           : juce::CharacterFunctions::toUpperCase(typed);
        // A character with a single form, such as a digit, equals its counterpart, so there is
        // nothing more to look up.
        if (other == typed || !lookup(other)) return false;
    }
    symbol *selector = atom_getsym(entry + 2);
    // An entry that names "nothing" switches the key off. Because the lookup itself succeeded, the
    // other case of the letter is not tried.
    if (selector == k.nothing) return false;
    if (!interface_keycommand_enabled(entry, object_attr_getsym(patcher, k.classnamespace))) return false;
    // The command acts at the mouse position of this moment, in canvas units, because a key press
    // carries no position of its own.
    const juce::Point<double> at = componentPositionToCanvas(this, getMouseXYRelative().toFloat());
    t_pt pt{at.x, at.y};
    // The grid comes first and the rounding last, so a patcher with integer coordinates gets whole
    // numbers even from a fractional grid.
    if (object_attr_getlong(view, k.gridsnap)) jpatcher_snappointtogrid(patcher, &pt.x, &pt.y);
    if (object_attr_getlong(patcher, k.integercoordinates)) jgraphics_pt_round(&pt);
    object *v = view;
    // A view without a method for the selector runs nothing, yet the key still counts as used.
    if (method m = zgetfn(v, selector))
        fn_cast<void (*)(object *, long, atom *, double, double)>(m)(v, atom_getlong(entry), entry + 3, pt.x, pt.y);
    // From here on just locals and the static symbols are used, since the command may have closed
    // this canvas; the caller tests for that.
    atom args[2];
    atom_setsym(args, k.patcher);
    atom_setsym(args + 1, keyname);
    atom rv;
    // Starts as a number, so a lookup that gives no answer is not taken for a text.
    atom_setlong(&rv, 0);
    object_method_typed(app, k.lookupcommandinstructions, 2, args, &rv);
    if (atom_gettype(&rv) == ATOM_SYM && atom_getsym(&rv) && atom_getsym(&rv) != k.empty) {
        jclue_writetext(0, nullptr, "", atom_getsym(&rv)->name);
        jclue_clear(0, 0);
    }
    return true;
}

// --- Keys going up --------------------------------------------------------------------------------

bool PatcherComponent::keyStateChangedFromContentComponent(bool) {
    // The toolkit does not say which key changed, so each recorded key is checked and those no
    // longer down are reported as released. Releasing two keys at once is handled in one call.
    juce::Component::SafePointer<PatcherComponent> alive(this);
    object *delegate = as_view(view)->keydelegate;
    // Going backwards keeps the remaining indices valid when an entry is erased.
    for (size_t i = s_current_keys_down.size(); i-- > 0;) {
        // The objects called below can change the shared list themselves, so the index is checked
        // again: with i at 2 and one entry left, the loop just moves on.
        if (i >= s_current_keys_down.size()) continue;
        // A copy, as the entry is erased before its key is used.
        const RecordedKey entry = s_current_keys_down[i];
        // The key counts as held if either test says so: the first looks at the key code alone,
        // the second at the whole key press.
        if (juce::KeyPress::isKeyCurrentlyDown(entry.key.getKeyCode()) || entry.key.isCurrentlyDown()) continue;
        // Erased before dispatching, so a nested call of this method cannot report the same
        // release twice.
        s_current_keys_down.erase(s_current_keys_down.begin() + static_cast<std::ptrdiff_t>(i));
        keys_dispatch_up(entry);
        if (!alive) return false;
        if (delegate) {
            const bool was = keyIsRepeat;
            // A release must not reach the delegate flagged as a repeat, so the flag is cleared
            // for the call and put back if the canvas still exists.
            keyIsRepeat = false;
            sendKeyMessageToObject(delegate, entry.key, ksyms().keyup);
            if (!alive) return false;
            keyIsRepeat = was;
        }
    }
    // The change is never claimed, so the toolkit can go on offering it to other components.
    return false;
}

}  // namespace qor::editor
