// The dictionary viewer: see dictionary_view.h.
#include "editor/text/dictionary_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app/widgets/widget_services.h"
#include "kernel/foundation/text_fit.h"
#include "kernel/foundation/translation.h"
#include "kernel/model/object_model.h"
#include "platform/toolkit_text.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

// Symbols are interned, so equal names give the same pointer. That is why this code compares
// classes and messages with == on symbols instead of comparing characters.
symbol *S(const char *s) { return gensym(s); }

// Both stay null until dictionaryview_initclass has registered the class, and the constructors
// return null until then. The first also guards against a second registration.
qorclass *g_dictview_class = nullptr;
qorclass *g_dvwindow_class = nullptr;

// Pixels per level of nesting. The tree's own indent is set to 0, so the paint and click code
// derive every x position from this and depth_of.
constexpr float kIndent = 24.f;

juce::Colour rgba_colour(const double c[4]) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                       static_cast<float>(c[3]));
}

// The interface font's own face ("Lato Regular" names a family and a style).
juce::Font system_font(bool bold) {
    return qor::app::named_font(interface_preferences_getsystemfontname(), 13.f,
                                bold ? juce::Font::bold : juce::Font::plain);
}

// Ancestors including the hidden root: a top-level item has 1.
int depth_of(const juce::TreeViewItem *item) {
    // In the sample dictionary "food" hangs from the hidden root and gets 1, "lunch" inside it 2
    // and "hockey" inside that 3. The painting code subtracts 1 where it needs a zero-based
    // column.
    int d = 0;
    for (const juce::TreeViewItem *p = item->getParentItem(); p; p = p->getParentItem()) ++d;
    return d;
}

// Stripes follow the row's current number in the tree, not its place in the dictionary, so they
// still alternate when a branch above opens or closes. Row 0 takes stripecolor, row 1 bgcolor.
void paint_row_background(t_dictview *owner, const juce::TreeViewItem &item, juce::Graphics &g, int w, int h) {
    if (!owner) return;
    const int row = item.getRowNumberInTree();
    g.setColour(rgba_colour(row % 2 ? owner->bgcolor : owner->stripecolor));
    g.fillRect(0, 0, w, h);
}

// A text as shown: cut to the bytes a row may show, without splitting a
// character, and then marked as cut.
std::string shown_text(std::string text) {
    if (text.size() <= kDictViewShownBytes) return text;
    text.resize(qor::kernel::utf8_cut_length(text.data(), text.size(), kDictViewShownBytes));
    // The mark comes on top of the limit, so a cut text may be up to three bytes longer than
    // kDictViewShownBytes.
    return text + "...";
}

// Each atom's text, joined by single blanks; a symbol shows its name as it
// is, without the quotes of atom text. Only the atoms that fit are read.
juce::String atoms_text(long ac, const atom *av) {
    std::string out;
    // The test is <= on purpose: reading goes on until the text is longer than the limit, and this
    // is how shown_text knows that something was left out. With < a list that reached exactly 4096
    // bytes with atoms still to come would be shown as if it were complete.
    for (long i = 0; i < ac && out.size() <= kDictViewShownBytes; ++i) {
        if (i) out += ' ';
        if (atom_gettype(av + i) == ATOM_SYM) {
            symbol *s = atom_getsym(av + i);
            out += s && s->name ? s->name : "";
            continue;
        }
        long size = 0;
        char *text = nullptr;
        // The call allocates the text, which is freed below once it has been copied into the
        // result. The pointer is tested for null before both uses.
        atom_gettext(1, const_cast<atom *>(av + i), &size, &text, 0);
        out += text ? text : "";
        if (text) sysmem_freeptr(text);
    }
    return qor::platform::toolkit_string(shown_text(std::move(out)));
}

juce::String key_text(symbol *key) { return qor::platform::toolkit_string(key && key->name ? key->name : ""); }

bool is_class(object *o, const char *name) { return o && object_classname(o) == S(name); }

void add_list(t_dictview *owner, juce::TreeViewItem *parent, const juce::String &key, long ac, atom *av, int depth);

// Callers pass the depth of the level they are about to add, and the top dictionary is 0. Depths 0
// to 255 pass; 256 gives the warning and true, which stops the recursion there. The owner may be
// null, and the warning then names no box.
bool too_deep(t_dictview *owner, int depth) {
    if (depth < kDictViewMaxDepth) return false;
    object_warn(owner ? &owner->box.b_ob : nullptr, "dictionary nested deeper than %d levels: not shown",
                kDictViewMaxDepth);
    return true;
}

// A list without objects becomes one leaf holding the joined text. One object is enough to make it
// a branch with a numbered row per element: the sample's "exciting", a dictionary and 38, gives
// the branch "exciting (2)" with a branch "1" and a leaf "2". The atoms are borrowed; the items
// keep only text made from them.
void add_list(t_dictview *owner, juce::TreeViewItem *parent, const juce::String &key, long ac, atom *av, int depth) {
    bool holds_object = false;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ) holds_object = true;
    if (!holds_object) {
        parent->addSubItem(new DictionaryLeafItem(owner, key, ac, av));
        return;
    }
    // Tested after the plain case, because a leaf adds no nesting: a list of plain atoms is still
    // shown at the limit.
    if (too_deep(owner, depth)) return;
    auto *branch = new DictionaryBranchItem(owner, key, ac);
    parent->addSubItem(branch);
    for (long i = 0; i < ac; ++i) {
        // Elements are numbered from 1 by their position. An atom of a type not handled below gets
        // no row but still uses up its number, so the labels keep matching the positions in the
        // list.
        const juce::String label(i + 1);
        const atom &a = av[i];
        const long type = atom_gettype(&a);
        if (type == ATOM_LONG || type == ATOM_FLOAT || type == ATOM_SYM) {
            branch->addSubItem(new DictionaryLeafItem(owner, label, a));
        } else if (type == ATOM_OBJ) {
            object *o = atom_getobj(&a);
            atom shown;
            if (!o) {
                // A null object keeps its row here, so that its position in the list stays
                // visible. As the direct value of a key it is left out instead.
                atom_setsym(&shown, S("<empty>"));
                branch->addSubItem(new DictionaryLeafItem(owner, label, shown));
            } else if (is_class(o, "dictionary")) {
                auto *sub = new DictionaryBranchItem(owner, label, 0);
                branch->addSubItem(sub);
                dictview_add_dictionary(owner, sub, reinterpret_cast<t_dictionary *>(o), depth + 1);
            } else if (is_class(o, "atomarray")) {
                long n = 0;
                atom *items = nullptr;
                atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &n, &items);
                // Recursion with the element's number as the key: a nested list of plain atoms
                // ends as one leaf under this branch, a mixed one as a further branch.
                add_list(owner, branch, label, n, items, depth + 1);
            } else if (is_class(o, "string")) {
                const char *text = string_getptr(reinterpret_cast<t_string *>(o));
                char cut[256] = "";
                strncpy_zero(cut, text ? text : "", sizeof cut);
                // The leaf takes an atom, so the text travels as a symbol; atoms_text then prints
                // the symbol's name without adding quotes.
                atom_setsym(&shown, S(cut));
                branch->addSubItem(new DictionaryLeafItem(owner, label, shown));
            } else {
                // An object of another class is shown by its class name in angle brackets, which
                // keeps the row. The same object as a key's direct value gives a warning and no
                // row.
                const std::string name = std::string("<") + object_classname(o)->name + ">";
                atom_setsym(&shown, S(name.c_str()));
                branch->addSubItem(new DictionaryLeafItem(owner, label, shown));
            }
        }
    }
}

}  // namespace

// Recurses together with add_list, one depth step for each nested dictionary or list. The
// dictionary is only read, and the items hold strings rather than atoms or objects, so the caller
// may free it as soon as this returns. The owner pointer does stay in the items, which read their
// colours through it when painting.
void dictview_add_dictionary(t_dictview *owner, juce::TreeViewItem *parent, t_dictionary *d, int depth) {
    if (!d || !parent || too_deep(owner, depth)) return;
    long n = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0 || !keys) return;
    for (long i = 0; i < n; ++i) {
        symbol *key = keys[i];
        atom a;
        // A key whose value can't be read is passed over, and the remaining keys are still shown.
        if (dictionary_getatom(d, key, &a) != 0) continue;
        const juce::String k = key_text(key);
        switch (atom_gettype(&a)) {
            case ATOM_LONG:
            case ATOM_FLOAT:
            case ATOM_SYM:
                parent->addSubItem(new DictionaryLeafItem(owner, k, a));
                break;
            case ATOM_OBJ: {
                object *o = atom_getobj(&a);
                if (!o) break;
                if (is_class(o, "dictionary")) {
                    // Tested before the branch is made, so that a dictionary beyond the limit
                    // leaves no empty branch behind. Without this the recursive call would still
                    // refuse the contents, but after the row had been added.
                    if (too_deep(owner, depth + 1)) break;
                    auto *branch = new DictionaryBranchItem(owner, k, 0);
                    parent->addSubItem(branch);
                    dictview_add_dictionary(owner, branch, reinterpret_cast<t_dictionary *>(o), depth + 1);
                } else if (is_class(o, "atomarray")) {
                    long ac = 0;
                    atom *av = nullptr;
                    atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &ac, &av);
                    // add_list chooses between a leaf and a branch and adds it to this parent
                    // itself, so no item is made here.
                    add_list(owner, parent, k, ac, av, depth + 1);
                } else if (is_class(o, "string")) {
                    // A text with blanks is kept as a string: shown as its text.
                    const char *text = string_getptr(reinterpret_cast<t_string *>(o));
                    atom shown;
                    // Cut before it becomes a symbol, so that a very long text is not put whole
                    // into the symbol table for a row that shows just its start.
                    atom_setsym(&shown, S(shown_text(text ? text : "").c_str()));
                    parent->addSubItem(new DictionaryLeafItem(owner, k, shown));
                } else {
                    object_warn(owner ? &owner->box.b_ob : nullptr, "unknown dictionary element type %s",
                                object_classname(o)->name);
                }
                break;
            }
            default:
                break;
        }
    }
    // The key array was allocated by the lookup above. The loop has no return in it, so every path
    // that entered the loop gets here and frees the array once.
    dictionary_freekeys(d, n, keys);
}

// --- Items ------------------------------------------------------------------------------------------

DictionaryBranchItem::DictionaryBranchItem(t_dictview *owner, const juce::String &key, long count)
    : label(count ? key + " (" + juce::String(count) + ")" : key), owner_(owner) {
    // The label is fixed at construction. A count of 0 means "no count", as for dictionaries, so
    // "exciting" with 2 becomes "exciting (2)" while "food" with 0 stays "food". This whole label
    // is also what expandKey compares with.
    setLinesDrawnForSubItems(false);
    setDrawsInLeftMargin(true);
}

void DictionaryBranchItem::paintItem(juce::Graphics &g, int width, int height) {
    if (!owner_) return;
    paint_row_background(owner_, *this, g, width, height);
    const int d = depth_of(this);
    g.setColour(rgba_colour(owner_->textcolor));
    // The triangle sits in the column left of the label. At depth 1 x0 is 0 and the label starts
    // at 30; at depth 2 they are 24 and 54. With the row height of 20, cy is 10: an open branch
    // draws a triangle pointing down, a closed one a triangle pointing right.
    const float x0 = kIndent * static_cast<float>(d - 1);
    const float cy = static_cast<float>(height) / 2.f;
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle(x0 + 9.f, cy - 4.f, x0 + 13.5f, cy + 4.f, x0 + 18.f, cy - 4.f);
    else
        triangle.addTriangle(x0 + 10.f, cy - 4.5f, x0 + 17.f, cy, x0 + 10.f, cy + 4.5f);
    g.fillPath(triangle);
    g.setFont(system_font(false));
    const int x = static_cast<int>(kIndent) * d + 6;
    // The width is held at 0 or more, since in a narrow view a deeply nested label can start
    // beyond the right edge.
    g.drawText(label, x, 0, std::max(0, width - x), height, juce::Justification::centredLeft, true);
}

// Just the strip that holds the triangle toggles the branch, not its label. At depth 2 x0 is 24,
// so a click between 24 and 44 counts. The formula for x0 must stay the same as in paintItem, or
// the triangle and its hot area drift apart.
void DictionaryBranchItem::itemClicked(const juce::MouseEvent &e) {
    const float x0 = kIndent * static_cast<float>(depth_of(this) - 1);
    if (e.position.x > x0 && e.position.x < x0 + 20.f) setOpen(!isOpen());
}

// The text is made once, here, so painting does no conversion and the item doesn't depend on the
// atom afterwards. The list constructor below works the same way.
DictionaryLeafItem::DictionaryLeafItem(t_dictview *owner, const juce::String &k, const atom &value)
    : key(k), owner_(owner), value_(atoms_text(1, &value)) {
    setDrawsInLeftMargin(true);
}

DictionaryLeafItem::DictionaryLeafItem(t_dictview *owner, const juce::String &k, long ac, const atom *av)
    : key(k), owner_(owner), value_(atoms_text(ac, av)) {
    setDrawsInLeftMargin(true);
}

void DictionaryLeafItem::paintItem(juce::Graphics &g, int width, int height) {
    if (!owner_) return;
    paint_row_background(owner_, *this, g, width, height);
    // At depth 1 this is 5 and at depth 2 it is 29, so a leaf inside a branch lines up to within a
    // pixel with that branch's label, which starts at 30.
    const int x = static_cast<int>(kIndent) * depth_of(this) - 19;
    g.setColour(rgba_colour(owner_->textcolor));
    const juce::Font plain = system_font(false), bold = system_font(true);
    const juce::String head = key + ": ";
    // Rounded up, so that the key is not shortened by a fraction of a pixel and the bold value
    // starts clear of it.
    const int hw = static_cast<int>(std::ceil(plain.getStringWidthFloat(head)));
    g.setFont(plain);
    // The key is served first and the value gets what is left. With x 5, a key 50 wide and a row
    // of 200, the value has 145; in a row of 40 the key is squeezed into 35 and the value gets 0.
    g.drawText(head, x, 0, std::max(0, std::min(hw, width - x)), height, juce::Justification::centredLeft, true);
    g.setFont(bold);
    g.drawText(value_, x + hw, 0, std::max(0, width - x - hw), height, juce::Justification::centredLeft, true);
}

// --- The component ----------------------------------------------------------------------------------

DictionaryViewComponent::DictionaryViewComponent(t_dictview *owner)
    : owner_(owner), root_(std::make_unique<DictionaryBranchItem>(owner, "root", 0)) {
    // The items add their own indentation from their depth; an indent from the tree would be
    // counted on top of it.
    tree_.setIndentSize(0);
    // New items take this default, which is why a rebuild leaves all branches open, whatever was
    // closed before.
    tree_.setDefaultOpenness(true);
    tree_.setRootItemVisible(false);
    tree_.setMultiSelectEnabled(false);
    // The tree view doesn't own its root item; root_ does, and deletes the rows along with it.
    tree_.setRootItem(root_.get());
    addAndMakeVisible(tree_);
    regenerateTree();
}

// The tree lets go of the root item while both still exist, so it is not left pointing at an item
// that root_ deletes.
DictionaryViewComponent::~DictionaryViewComponent() { tree_.setRootItem(nullptr); }

// Works on a private clone: the name is read under the lock, the registered dictionary is retained
// just long enough to be cloned, and the rows are built from the clone. Other threads may change
// the original meanwhile without disturbing the walk over the keys. Touches components, so it
// belongs on the main thread.
void DictionaryViewComponent::regenerateTree() {
    // Old rows go first, so an empty name or one that is no longer registered leaves an empty tree
    // rather than outdated rows.
    root_->clearSubItems();
    symbol *name = nullptr;
    if (owner_) {
        systhread_mutex_lock(owner_->lock);
        name = owner_->name;
        systhread_mutex_unlock(owner_->lock);
    }
    if (name && name->name[0]) {
        if (t_dictionary *d = dictobj_findregistered_retain(name)) {
            t_dictionary *copy = dictionary_clone(d);
            dictobj_release(d);
            if (copy) {
                dictview_add_dictionary(owner_, root_.get(), copy);
                // The rows hold text and no pointers into the clone, so it can go as soon as they
                // are built.
                object_free(copy);
            }
        }
    }
    root_->treeHasChanged();
    tree_.getViewport()->setViewPosition(0, 0);
}

namespace {

// The depth is that of the item's children. The walk also goes below branches it closes, so that
// they already have the right state when someone opens their parent by hand.
void set_open_below(juce::TreeViewItem *item, int depth, long level) {
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        juce::TreeViewItem *sub = item->getSubItem(i);
        if (!sub->mightContainSubItems()) continue;
        sub->setOpen(depth <= level);
        set_open_below(sub, depth + 1, level);
    }
}

// Stops short of the hidden root, the one item without a parent: closing that would hide the whole
// tree. With open false the ancestors are closed as well.
void open_ancestors(juce::TreeViewItem *item, bool open) {
    for (juce::TreeViewItem *p = item->getParentItem(); p && p->getParentItem(); p = p->getParentItem())
        p->setOpen(open);
}

// Single key: true when the search ends.
bool find_key(juce::TreeViewItem *item, const juce::String &key, bool open, int depth) {
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        auto *branch = dynamic_cast<DictionaryBranchItem *>(item->getSubItem(i));
        if (!branch) continue;
        // The whole label has to match, so a mixed list is found with its count, as "exciting
        // (2)".
        if (branch->label == key) {
            branch->setOpen(open);
            // A match at the top level sets that branch and lets the search go on, into the branch
            // and then its siblings. A deeper match also sets its ancestors and ends the search.
            // In the sample, "lunch" is found at depth 2, sets "lunch" and "food", and stops.
            if (depth > 1) {
                open_ancestors(branch, open);
                return true;
            }
        }
        if (find_key(branch, key, open, depth + 1)) return true;
    }
    return false;
}

// Each level must match its own piece of the path, starting at the top level, and index says which
// piece. Nothing is opened or closed until the last piece matches, so a path that fails halfway
// leaves the tree as it was. The path must not be empty, which expandKey makes sure of.
bool find_path(juce::TreeViewItem *item, const std::vector<juce::String> &path, size_t index, bool open) {
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        auto *branch = dynamic_cast<DictionaryBranchItem *>(item->getSubItem(i));
        if (!branch || branch->label != path[index]) continue;
        if (index + 1 == path.size()) {
            branch->setOpen(open);
            open_ancestors(branch, open);
            return true;
        }
        if (find_path(branch, path, index + 1, open)) return true;
    }
    return false;
}

}  // namespace

// On the sample, level 2 opens "food" (depth 1) and "lunch" (depth 2) and closes "hockey" (depth
// 3). Level 0 or less closes them all. The top level is handled here, so the recursion starts at
// depth 2.
void DictionaryViewComponent::expandLevel(long level) {
    for (int i = 0; i < root_->getNumSubItems(); ++i) {
        juce::TreeViewItem *top = root_->getSubItem(i);
        if (!top->mightContainSubItems()) continue;
        top->setOpen(level > 0);
        set_open_below(top, 2, level);
    }
}

void DictionaryViewComponent::expandKey(const std::vector<juce::String> &path, bool open) {
    // One key is searched for throughout the tree, while two or more form a path that has to start
    // at the top level.
    if (path.empty()) return;
    if (path.size() == 1)
        find_key(root_.get(), path[0], open, 1);
    else
        find_path(root_.get(), path, 0, open);
}

// Covers the area that no row reaches, such as the space below a short dictionary.
void DictionaryViewComponent::paint(juce::Graphics &g) {
    if (owner_) g.fillAll(rgba_colour(owner_->bgcolor));
}

void DictionaryViewComponent::resized() { tree_.setBounds(getLocalBounds()); }

// --- The "dict.view" box ---------------------------------------------------------------------------------

namespace {

// On the main thread: the box hears the dictionary it shows, and no other.
void dictview_follow(t_dictview *x) {
    systhread_mutex_lock(x->lock);
    symbol *name = x->name;
    systhread_mutex_unlock(x->lock);
    // Looked up again by name at every rebuild, so that if another dictionary has since been
    // registered under the same name, the box moves over to that one.
    t_dictionary *now = name && name->name[0] ? dictobj_findregistered_retain(name) : nullptr;
    if (now == x->attached) {
        // The lookup added a reference and attached already holds its own, so the extra one is
        // given back. Both being null also ends here, with nothing to release.
        if (now) dictobj_release(now);
        return;
    }
    if (t_dictionary *old = x->attached) {
        // Detach first, release second: the release may drop the last reference, and the
        // dictionary must still exist while the box detaches from it.
        object_detach_byptr(x, old);
        dictobj_release(old);
    }
    // The reference from the lookup is kept here and released when another dictionary takes its
    // place or the box is freed. It is separate from the one in x->dictionary.
    x->attached = now;
    if (now) object_attach_byptr(x, now);
}

void dictview_rebuild(t_dictview *x) {
    systhread_mutex_lock(x->lock);
    // Cleared before the name is read. A "dictionary" message that arrives during the rebuild then
    // sets the flag again and queues another run; clearing it at the end would wipe out that
    // request.
    x->rebuild_pending = 0;
    systhread_mutex_unlock(x->lock);
    dictview_follow(x);
    if (!x->views) return;
    for (auto &[v, c] : *x->views) c->regenerateTree();
}

// Takes a new reference through the lookup, swaps it in under the lock and leaves the tree work to
// the queued rebuild. A null name counts as the empty one. An empty or unknown name reports an
// error and leaves the dictionary shown so far in place.
void dictview_dictionary(t_dictview *x, symbol *name) {
    if (!name) name = S("");
    t_dictionary *d = name->name[0] ? dictobj_findregistered_retain(name) : nullptr;
    if (!d) {
        object_error(&x->box.b_ob, "no dictionary named %s", name->name);
        return;
    }
    // Dictionary, name and flag change together, so that a reader holding the lock doesn't see a
    // new name with an old dictionary. The old reference is released after unlocking, which keeps
    // whatever that release sets off outside the lock.
    systhread_mutex_lock(x->lock);
    t_dictionary *old = x->dictionary;
    x->dictionary = d;
    x->name = name;
    x->rebuild_pending = 1;
    systhread_mutex_unlock(x->lock);
    // The rebuild attaches the box to the new dictionary and detaches it
    // from the old one, on the main thread.
    if (old) dictobj_release(old);
    // The rebuild reads the name when it runs, not now, so after several messages in a row it
    // shows the last one named.
    qelem_set(x->rebuild);
}

// The viewer works by name, so a dictionary handed over as an object first needs one. A registered
// dictionary keeps its name; otherwise it is registered with a null name and the registry fills
// one in. Null and objects of other classes are ignored without a message.
void dictview_setdictionary(t_dictview *x, t_dictionary *d) {
    if (!d || object_classname(d) != S("dictionary")) return;
    symbol *name = dictobj_namefromptr(d);
    if (!name || !name->name[0]) {
        name = nullptr;
        dictobj_register(d, &name);
    }
    if (name) dictview_dictionary(x, name);
}

// Names the current dictionary again, which forces a rebuild. With none named yet, the empty name
// leads to the usual error.
void dictview_bang(t_dictview *x) {
    systhread_mutex_lock(x->lock);
    symbol *name = x->name;
    systhread_mutex_unlock(x->lock);
    dictview_dictionary(x, name);
}

void dictview_expand_now(t_dictview *x, symbol *s, short ac, atom *av) {
    if (!x->views) return;
    // A dictionary named just before (in the same message, say) is shown
    // first: the rebuild still to come would open every branch again.
    systhread_mutex_lock(x->lock);
    const bool pending = x->rebuild_pending != 0;
    systhread_mutex_unlock(x->lock);
    if (pending) {
        // The queued rebuild is withdrawn because the next line does its work at once; run later,
        // it would undo the expansion made below.
        qelem_unset(x->rebuild);
        dictview_rebuild(x);
    }
    const bool all = s == S("expandall");
    // Stays 0 when "expand" comes without arguments, and that closes the branches.
    long level = 0;
    std::vector<juce::String> path;
    bool open = true;
    if (all) {
        // Far above any depth the tree can reach, since nesting stops at kDictViewMaxDepth.
        level = 10000;
    } else if (ac > 0 && av && (atom_gettype(av) == ATOM_LONG || atom_gettype(av) == ATOM_FLOAT)) {
        level = atom_getlong(av);
    } else if (ac > 0 && av && atom_gettype(av) == ATOM_SYM) {
        // An optional second argument chooses the direction: "expand food" opens the branch,
        // "expand food 0" closes it.
        if (ac > 1) open = atom_getlong(av + 1) != 0;
        const std::string key = atom_getsym(av)->name;
        // "a::b::c" is a path of keys; each piece is a key of its own.
        size_t start = 0;
        // For "food::lunch" the separator is found at 4, "food" is taken and start becomes 6. No
        // further separator follows, so the loop ends and the rest, "lunch", is added after it. A
        // key without "::" skips the loop and gives a path of one piece.
        for (size_t at = key.find("::"); at != std::string::npos; at = key.find("::", start)) {
            path.push_back(qor::platform::toolkit_string(S(key.substr(start, at - start).c_str())->name));
            start = at + 2;
        }
        path.push_back(qor::platform::toolkit_string(S(key.substr(start).c_str())->name));
        if (path.empty()) return;
    }
    for (auto &[v, c] : *x->views) {
        if (path.empty())
            c->expandLevel(level);
        else
            c->expandKey(path, open);
    }
}

void dictview_expand(t_dictview *x, symbol *s, long ac, atom *av) {
    // The trees are components and belong to the main thread, while a message may come from
    // another one, so the work is deferred. The message symbol goes along because it tells
    // "expandall" from "expand".
    defer(x, as_method(dictview_expand_now), s, static_cast<short>(ac), av);
}

void dictview_mousedown(t_dictview *) {}

t_qor_err dictview_notify(t_dictview *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Messages from the followed dictionary are dealt with here, and those other than "modified"
    // are dropped. Everything else is passed on to the box's standard handling.
    const bool shown = sender && sender == x->attached;
    systhread_mutex_lock(x->lock);
    symbol *name = x->name;
    systhread_mutex_unlock(x->lock);
    if (shown) {
        if (msg == S("modified")) dictview_dictionary(x, name);
        return 0;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

void dictview_newpatcherview(t_dictview *x, object *view) {
    if (!view || !x->views) return;
    // One component per view: a second announcement of the same view changes nothing.
    for (auto &[v, c] : *x->views)
        if (v == view) return;
    auto *c = new DictionaryViewComponent(x);
    c->setVisible(true);
    // The argument list is untyped, so the pointer is converted to juce::Component first; the
    // receiver could not adjust a pointer of the derived type. From here on the view holds the
    // component, and views merely remembers the pair.
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    x->views->emplace_back(view, c);
    if (x->dictionary) c->regenerateTree();
}

void dictview_freepatcherview(t_dictview *x, object *view) {
    if (!x->views) return;
    // Forgets the pair without deleting the component, which the view holds. Leaving the entry
    // would let a later rebuild call into a component that is gone.
    x->views->erase(std::remove_if(x->views->begin(), x->views->end(), [&](auto &p) { return p.first == view; }),
                    x->views->end());
}

void dictview_viewnothing(t_dictview *, object *) {}

void *dictview_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_dictview_class) return nullptr;
    auto *x = static_cast<t_dictview *>(object_alloc(g_dictview_class));
    if (!x) return nullptr;
    // Cleared before jbox_new, because its failure path calls object_free, and dictview_free then
    // tests these fields to learn what there is to undo.
    x->views = nullptr;
    x->dictionary = nullptr;
    x->attached = nullptr;
    x->rebuild = nullptr;
    x->lock = nullptr;
    x->rebuild_pending = 0;
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->views = new std::vector<std::pair<object *, DictionaryViewComponent *>>();
    // The empty name stands for "no dictionary". It is set before the attributes are processed, as
    // are the lock and the rebuild element, so that the methods find them ready.
    x->name = S("");
    systhread_mutex_new(&x->lock, 0);
    x->rebuild = qelem_new(x, as_method(dictview_rebuild));
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void dictview_free(t_dictview *x) {
    // First of all, so that no queued rebuild can run on a box that is half taken apart.
    if (x->rebuild) qelem_free(x->rebuild);
    x->rebuild = nullptr;
    if (x->lock) systhread_mutex_lock(x->lock);
    t_dictionary *old = x->dictionary;
    x->dictionary = nullptr;
    if (x->lock) systhread_mutex_unlock(x->lock);
    if (old) dictobj_release(old);
    if (t_dictionary *heard = x->attached) {
        // Cleared before detaching, so that a notification arriving meanwhile is no longer taken
        // for one from the shown dictionary.
        x->attached = nullptr;
        object_detach_byptr(x, heard);
        dictobj_release(heard);
    }
    // Deletes the list alone; the components in it belong to their views.
    delete x->views;
    x->views = nullptr;
    jbox_free(&x->box);
    // Last, because the steps above and dictview_notify take this lock.
    if (x->lock) systhread_mutex_free(x->lock);
    x->lock = nullptr;
}

// The offset must be that of an array of four doubles in t_dictview, as the attribute reads and
// writes it directly. The fallback is the default colour written as four numbers, red, green, blue
// and alpha.
void add_colour(qorclass *c, const char *name, long offset, const char *label, const char *preview,
                const char *mapping, const char *fallback) {
    class_addattr(c, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, as_method(jgraphics_attr_setrgba), 0,
                                           offset));
    atom a;
    // Set as a ready atom and not parsed from text like the others: the label is translated and
    // contains blanks, and has to remain one symbol.
    atom_setsym(&a, gensym_tr(label));
    class_attr_addattr_atoms(c, name, "label", S("symbol"), 0, 1, &a);
    class_attr_addattr_parse(c, name, "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, name, "paint", S("long"), 0, "1");
    class_attr_addattr_parse(c, name, "preview", S("symbol"), 0, preview);
    class_attr_addattr_parse(c, name, "stylemap", S("symbol"), 0, mapping);
    class_attr_addattr_parse(c, name, "introduced", S("symbol"), 0, "7.0.0");
    class_attr_addattr_parse(c, name, "default", S("float64"), 0, fallback);
}

// --- "dvwindow" -------------------------------------------------------------------------------------------

struct t_dvwindow {
    // Must come first: the object and the t_dvwindow share one address, which dvwindow_patcher
    // relies on for its cast.
    object ob;
    // Null while no window is open; dvwindow_dblclick decides by this whether to open one or bring
    // it to the front.
    object *patcher;
    object *view;
    object *box;
    // Owned by the "dvwindow": replaced by a successful read and freed with the object.
    t_dictionary *dictionary;
};

// Left, top, width and height of the last window, shared by all "dvwindow" objects. A width of 0
// means that none has been remembered yet.
double g_window_rect[4] = {0, 0, 0, 0};

}  // namespace

t_dictionary *dictview_sample_dictionary() {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("orphan"), S("annie"));
    dictionary_appendlong(d, S("height"), 45);
    t_dictionary *food = dictionary_new();
    dictionary_appendsym(food, S("breakfast"), S("eggs"));
    dictionary_appendlong(food, S("calories"), 100);
    dictionary_appendsym(food, S("quality"), S("poor"));
    t_dictionary *lunch = dictionary_new();
    dictionary_appendsym(lunch, S("special"), S("waffles"));
    dictionary_appendlong(lunch, S("ismainmeal"), 0);
    t_dictionary *hockey = dictionary_new();
    dictionary_appendlong(hockey, S("slapshot"), 100);
    t_dictionary *fever = dictionary_new();
    dictionary_appendsym(fever, S("battleship"), S("fever"));
    // A list that mixes a dictionary with a number, so that the sample also shows the branch form
    // "exciting (2)". The list of four plain atoms further down shows the leaf form.
    atom exciting[2];
    atom_setobj(exciting, fever);
    atom_setlong(exciting + 1, 38);
    dictionary_appendatoms(hockey, S("exciting"), 2, exciting);
    dictionary_appenddictionary(lunch, S("hockey"), reinterpret_cast<object *>(hockey));
    atom list[4];
    atom_setlong(list, 1);
    atom_setsym(list + 1, S("foo"));
    atom_setfloat(list + 2, 66.5);
    atom_setlong(list + 3, -1);
    dictionary_appendatoms(lunch, S("list"), 4, list);
    dictionary_appenddictionary(food, S("lunch"), reinterpret_cast<object *>(lunch));
    dictionary_appendsym(food, S("dinner"), S("rice"));
    dictionary_appenddictionary(d, S("food"), reinterpret_cast<object *>(food));
    dictionary_appendlong(d, S("sports"), 19);
    return d;
}

namespace {

// Makes the box fill the window. Just the size of the view's rectangle is used, since its position
// is that of the window and the box always sits at 0, 0. Does nothing until both view and box
// exist.
void dvwindow_fit(t_dvwindow *x) {
    if (!x->view || !x->box) return;
    t_rect r{0, 0, 0, 0};
    if (patcherview_get_rect(x->view, &r) != 0) return;
    t_rect fill{0, 0, r.width, r.height};
    jbox_set_patching_rect(reinterpret_cast<t_jbox *>(x->box), &fill);
}

void dvwindow_open(t_dvwindow *x) {
    // Without a remembered rectangle the window opens at 200, 200 with a size of 600 by 400.
    const bool remembered = g_window_rect[2] != 0;
    const double r[4] = {remembered ? g_window_rect[0] : 200., remembered ? g_window_rect[1] : 200.,
                         remembered ? g_window_rect[2] : 600., remembered ? g_window_rect[3] : 400.};
    t_dictionary *d =
        dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title %s @presentation 0 @toolbarid 0 @noedit 1", r[0],
                           r[1], r[2], r[3], str_tr("Dictionary"));
    if (!d) return;
    atom a;
    atom_setobj(&a, d);
    x->patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 1, &a));
    // The dictionary served only to pass the creation attributes, so it is freed whether or not
    // the patcher was made.
    object_free(d);
    if (!x->patcher) return;
    object_attr_setlong(x->patcher, S("locked"), 1);
    object_attr_setlong(x->patcher, S("enablehscroll"), 0);
    object_attr_setlong(x->patcher, S("enablevscroll"), 0);
    if (object_attach_byptr(x, x->patcher) != 0) object_attach_byptr_register(x, x->patcher, S("nobox"));
    // The size given here is provisional; dvwindow_fit replaces it once the view exists.
    x->box = newobject_sprintf(x->patcher, "@qorclass dictionaryview @patching_rect 0 0 100 100");
    if (object *o = x->box ? jbox_get_object(x->box) : nullptr; o && x->dictionary)
        object_method(o, S("setdictionary"), x->dictionary);
    object_method(x->patcher, S("vis"));
    // Asked for after "vis", which is what gives the patcher its view. Attaching to the view
    // brings the "rect" changes that dvwindow_notify answers by fitting the box again.
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view) object_attach_byptr(x, x->view);
    dvwindow_fit(x);
}

void dvwindow_dblclick(t_dvwindow *x) {
    if (!x->patcher)
        dvwindow_open(x);
    else
        object_method(x->patcher, S("front"));
}

void dvwindow_read(t_dvwindow *x, symbol *s) {
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    t_fourcc json = 0x4a534f4e;  // 'JSON'
    // Without a name the user is asked for a file, and a cancelled dialog changes nothing. A given
    // name is looked up instead, and a failure is reported.
    if (!s || !s->name[0]) {
        if (open_dialog(name, &path, &type, &json, 1) != 0) return;
    } else {
        strncpy_zero(name, s->name, sizeof name);
        if (locatefile_extended(name, &path, &type, &json, 1) != 0) {
            object_error(&x->ob, "%s: can't find file", s->name);
            return;
        }
    }
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) {
        object_error(&x->ob, "%s: can't read the dictionary", name);
        return;
    }
    // The old dictionary is given up only once the new one has been read, so a failed read leaves
    // it in place. dvwindow_open hands the new one to the viewer when it next builds a window.
    if (x->dictionary) object_free(x->dictionary);
    x->dictionary = d;
}

t_qor_err dvwindow_notify(t_dvwindow *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == S("free") && sender && sender == x->patcher) {
        // View and box go with their patcher, so all three pointers are dropped together. The next
        // double click then opens a new window.
        x->patcher = nullptr;
        x->view = nullptr;
        x->box = nullptr;
    } else if (msg == S("free") && sender && sender == x->view) {
        x->view = nullptr;
    } else if (msg == S("attr_modified") && sender && sender == x->view && data) {
        auto *attr = static_cast<object *>(data);
        symbol *name = zgetfn(attr, S("getname")) ? static_cast<symbol *>(object_method(attr, S("getname"))) : nullptr;
        if (name == S("rect")) {
            t_rect r{0, 0, 0, 0};
            // An empty rectangle is not remembered, because a width of 0 is the mark for "nothing
            // remembered".
            if (patcherview_get_rect(x->view, &r) == 0 && r.width > 0) {
                g_window_rect[0] = r.x, g_window_rect[1] = r.y, g_window_rect[2] = r.width, g_window_rect[3] = r.height;
            }
            dvwindow_fit(x);
        }
    }
    return 0;
}

void *dvwindow_new(symbol *, long, atom *) {
    if (!g_dvwindow_class) return nullptr;
    auto *x = static_cast<t_dvwindow *>(object_alloc(g_dvwindow_class));
    if (!x) return nullptr;
    x->patcher = x->view = x->box = nullptr;
    x->dictionary = dictview_sample_dictionary();
    return x;
}

void dvwindow_free(t_dvwindow *x) {
    if (object *p = x->patcher) {
        // Detached from both before the patcher is freed, so that its closing doesn't call back
        // into an object being destroyed. The dictionary goes after the window that shows it.
        object_detach_byptr(x, p);
        if (x->view) object_detach_byptr(x, x->view);
        x->patcher = nullptr;
        object_free(p);
    }
    if (x->dictionary) object_free(x->dictionary);
    x->dictionary = nullptr;
}

}  // namespace

object *dvwindow_patcher(object *dvwindow) {
    // The class is checked before the cast, so null or an object of another class gives null, as
    // does a "dvwindow" without an open window.
    return dvwindow && object_classname(dvwindow) == gensym("dvwindow") ? reinterpret_cast<t_dvwindow *>(dvwindow)->patcher
                                                                        : nullptr;
}

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void dictionaryview_initclass(void) {
    // Makes a repeated call harmless: the classes are registered once.
    if (g_dictview_class) return;
    qorclass *c = class_new("dict.view", as_method(dictview_new), as_method(dictview_free), sizeof(t_dictview),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= 0x10000004;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(dictview_dictionary), "dictionary", ARG_SYM, 0);
    class_addmethod(c, as_method(dictview_setdictionary), "setdictionary", ARG_OBJ, 0);
    class_addmethod(c, as_method(dictview_bang), "bang", 0);
    class_addmethod(c, as_method(dictview_expand), "expand", ARG_ATOMS, 0);
    // Shares its method with "expand"; dictview_expand_now tells the two apart by the message
    // symbol.
    class_addmethod(c, as_method(dictview_expand), "expandall", ARG_ATOMS, 0);
    class_addmethod(c, as_method(dictview_mousedown), "mousedown", 0);
    class_addmethod(c, as_method(dictview_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictview_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictview_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictview_viewnothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictview_viewnothing), "patcherview_invis", ARG_DIRECT, 0);
    add_colour(c, "bgcolor", offsetof(t_dictview, bgcolor), "Background Color", "rect_fill", "bgcolor",
               "1. 1. 1. 1.");
    add_colour(c, "stripecolor", offsetof(t_dictview, stripecolor), "Background Color 2", "rect_fill",
               "elementcolor", "0.92 0.92 0.92 1.");
    add_colour(c, "textcolor", offsetof(t_dictview, textcolor), "Text Color", "text_letter", "textcolor_inverse",
               "0. 0. 0. 1.");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0 0 100 100");
    class_register(S("box"), c);
    // dvwindow_open creates its box under this second name, so the window depends on the alias.
    class_alias(c, S("dictionaryview"));
    g_dictview_class = c;

    qorclass *w = class_new("dvwindow", as_method(dvwindow_new), as_method(dvwindow_free), sizeof(t_dvwindow),
                            nullptr, ARG_ATOMS, 0);
    if (!w) return;
    class_addmethod(w, as_method(dvwindow_dblclick), "dblclick", ARG_DIRECT, 0);
    class_addmethod(w, as_method(dvwindow_read), "read", ARG_DEFSYM, 0);
    class_addmethod(w, as_method(dvwindow_notify), "notify", ARG_DIRECT, 0);
    class_register(S("box"), w);
    g_dvwindow_class = w;
}
