// The play circle box and the playlist tree: see play_circle.h.
#include "content/browser/play_circle.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <typeinfo>

#include "app/widgets/widget_services.h"
#include "content/browser/contained_box.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"

using qor::kernel::as_method;

namespace qor::content {

namespace play_detail {

symbol *csym(const char *s) { return gensym(s); }

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The box must stay the first member: the rest of the code casts freely between the box's object
// pointer and this struct. The component belongs to the view that shows it, so the pointer here is
// only borrowed and is cleared from whichever side goes first.
struct t_playcircle {
    t_jbox box;
    PlayCircleComponent *component;
    object *view;
    void *clock;
    void *qelem;
    // Ticks of the run so far (0 to 150): the clock counts on the scheduler,
    // the main thread reads.
    std::atomic<long> ticks;
};

// Null until registration has succeeded. pc_new refuses to make a box without it, and
// register_class uses it to run only once.
qorclass *g_class = nullptr;

// The share of the run that is done, from 0 to 1: 75 of 150 ticks give 0.5. The cast to double
// comes before the division, as whole numbers would give 0 until the last tick.
double progress_of(const t_playcircle *x) {
    return static_cast<double>(x->ticks.load()) / static_cast<double>(kPlayCircleTicks);
}

}  // namespace play_detail

using play_detail::csym;

// --- The button --------------------------------------------------------------------------------------

PlayCircleComponent::PlayCircleComponent(object *owner) : owner_(owner) {}

// Skipped once forgetOwner has run, because the box's memory may be gone by then.
PlayCircleComponent::~PlayCircleComponent() {
    // The view deletes its component; the box must not keep it.
    if (!owner_) return;
    auto *x = reinterpret_cast<play_detail::t_playcircle *>(owner_);
    // Clears the pointer only if it still means this component: a later view may have put its own
    // component there, and that one must stay.
    if (x->component == this) x->component = nullptr;
}

void PlayCircleComponent::setPlaying(int playing) {
    if (playing_ == playing) return;
    playing_ = playing;
    repaint();
}

// Exact comparison is enough here, as the same tick count gives the same quotient. An unchanged
// value costs no repaint.
void PlayCircleComponent::setProgress(double progress) {
    if (progress_ == progress) return;
    progress_ = progress;
    repaint();
}

// Puts the button back to idle at zero progress without sending the owner anything, unlike a
// click.
void PlayCircleComponent::initializePreview() {
    const bool changed = playing_ != 0 || progress_ != 0;
    playing_ = 0;
    progress_ = 0;
    if (changed) repaint();
}

// The button flips its own state first and then tells the owner, so the picture changes even
// without an owner or when the owner has no method for the message. Starting passes the
// component's name and the component itself; pausing passes nothing.
void PlayCircleComponent::mouseDown(const juce::MouseEvent &) {
    playing_ = playing_ ? 0 : 1;
    repaint();
    if (!owner_) return;
    // The box has neither method; another owner may listen for them.
    if (playing_) {
        if (zgetfn(owner_, csym("resume")))
            object_method(owner_, csym("resume"), csym(getName().toRawUTF8()), static_cast<juce::Component *>(this));
    } else if (zgetfn(owner_, csym("pause"))) {
        object_method(owner_, csym("pause"));
    }
}

void PlayCircleComponent::mouseUp(const juce::MouseEvent &) { repaint(); }

// Draws a grey ring, the progress over it in the theme's ink, and the play or pause sign in the
// middle. The ring is inset by half its 3 pixel stroke so that nothing is cut off: at width 22 it
// runs from 1.5 to 20.5, and the stroke fills 0 to 22.
void PlayCircleComponent::paint(juce::Graphics &g) {
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float dw = w - 3, dh = h - 3;
    const float cx = dw / 2 + 1.5f, cy = dh / 2 + 1.5f;
    const juce::Colour ink = app::theme_colour("toolbar_enabled_off");
    const juce::Rectangle<float> circle(cx - dw / 2, cy - dh / 2, dw, dh);
    g.setColour(juce::Colour(160, 160, 160));
    g.drawEllipse(circle, 3.0f);
    g.setColour(ink);
    // The arc is drawn only strictly between 0 and 1. Both an idle and a finished button therefore
    // show the full ring in ink. Angles run clockwise from the top, so a progress of 0.25 ends at
    // three o'clock.
    if (progress_ > 0 && progress_ < 1) {
        juce::Path arc;
        arc.addCentredArc(cx, cy, dw / 2, dh / 2, 0.0f, 0.0f,
                          static_cast<float>(2 * juce::MathConstants<double>::pi * progress_), true);
        g.strokePath(arc, juce::PathStrokeType(3.0f));
    } else {
        g.drawEllipse(circle, 3.0f);
    }
    // The sign's box scales with the button: at 22 by 22 it is about 6.7 wide and 8 high. Below a
    // width of about 7 the margins would use up all the room, and the lower limit of 0 keeps the
    // size from going negative.
    const float ix = 0.28f * w, iy = 0.25f * h;
    const float iw = std::max(0.0f, dw - 2 * ix), ih = std::max(0.0f, dh - 2 * iy);
    const float x0 = ix + 1.5f, y0 = iy + 1.5f;
    // Playing shows the pause sign: two bars of 0.4 of the width with a gap of 0.2. Otherwise the
    // play triangle is drawn, moved in by a tenth on its left side.
    if (playing_) {
        g.fillRect(x0, y0, 0.4f * iw, ih);
        g.fillRect(x0 + 0.6f * iw, y0, 0.4f * iw, ih);
    } else {
        juce::Path p;
        p.addTriangle(x0 + 0.1f * iw, y0, x0 + iw, y0 + ih / 2, x0 + 0.1f * iw, y0 + ih);
        g.fillPath(p);
    }
}

// --- The box --------------------------------------------------------------------------------------

namespace play_detail {

// One step of the run. It touches no component: it stores the count and leaves the drawing to
// update through the qelem. The store comes before qelem_set so that update finds the new value.
void tick(t_playcircle *x) {
    const long now = x->ticks.load() + 1;
    // The count stops at the limit, also when playcircle_tick is called after the end: from 150 it
    // goes to 151 and is stored as 150.
    x->ticks.store(now > kPlayCircleTicks ? kPlayCircleTicks : now);
    qelem_set(x->qelem);
    // The clock is one-shot and is set again from here. The step that reaches the limit does not
    // set it, which ends the run.
    if (now < kPlayCircleTicks) clock_fdelay(x->clock, 100);
}

// Brings the component up to the current count. It reads the count when it runs, so if several
// ticks pass before that, only the latest value is shown.
void update(t_playcircle *x) {
    const double progress = progress_of(x);
    if (!x->component) return;
    x->component->setProgress(progress);
    // At the end the play sign comes back while the count stays at the limit, so the ring remains
    // full until pc_int starts a new run.
    if (progress >= 1) {
        x->component->setPlaying(0);
        clock_unset(x->clock);
    }
}

// Nonzero starts or continues a run, zero pauses it. Pausing keeps the count.
void pc_int(t_playcircle *x, long n) {
    if (n) {
        if (x->component) x->component->setPlaying(1);
        // Only a finished run goes back to the start. One paused at 60 goes on with 61.
        if (x->ticks.load() >= kPlayCircleTicks) x->ticks.store(0);
        clock_fdelay(x->clock, 100);
    } else {
        if (x->component) x->component->setPlaying(0);
        clock_unset(x->clock);
    }
}

void *pc_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!g_class) return nullptr;
    auto *x = static_cast<t_playcircle *>(object_alloc(g_class));
    if (!x) return nullptr;
    // object_alloc hands out plain memory and runs no C++ constructor, so the atomic is
    // constructed in place before its first use.
    new (&x->ticks) std::atomic<long>(0);
    x->component = nullptr;
    x->view = nullptr;
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->clock = clock_new(x, as_method(tick));
    x->qelem = qelem_new(x, as_method(update));
    // Saved attributes are applied once the clock and the qelem exist, and jbox_ready comes last,
    // when the box is complete.
    if (d) attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// Everything that could call back into the box is stopped before its memory goes: the clock is
// unset and freed, then the qelem. The component may outlive the box, so it is told to forget its
// owner; otherwise its destructor would write into freed memory. jbox_free comes last.
void pc_free(t_playcircle *x) {
    if (x->view) object_detach_byptr(x, x->view);
    x->view = nullptr;
    if (x->clock) {
        clock_unset(x->clock);
        object_free(static_cast<object *>(x->clock));
    }
    if (x->qelem) qelem_free(x->qelem);
    if (x->component) x->component->forgetOwner();
    x->component = nullptr;
    jbox_free(&x->box);
}


// Makes the button for a view and hands it over; the box keeps a bare pointer. With a second view
// the pointer moves to the newer component, and the older one no longer gets updates.
void pc_newpatcherview(t_playcircle *x, object *view) {
    if (!view) return;
    auto *c = new PlayCircleComponent(&x->box.b_ob);
    c->setVisible(true);
    // The pointer travels through an untyped call, so it is first cast to the base class: the
    // receiver cannot adjust the address itself.
    object_method(view, csym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    x->component = c;
    // A component made in the middle of a run starts at zero and catches up at the next update.
    c->initializePreview();
}

void register_class() {
    if (g_class) return;
    qorclass *c = class_new("playcircle", as_method(pc_new), as_method(pc_free), sizeof(t_playcircle), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    // Goes with pc_new, which takes its attributes from a dictionary in the arguments.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(contained_box::notify<t_playcircle>), "notify", ARG_DIRECT, 0);
    contained_box::add_view_messages<t_playcircle>(c);
    class_addmethod(c, as_method(pc_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(pc_int), "int", ARG_LONG, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", csym("float64"), 0, "0. 0. 22. 22.");
    class_register(csym("box"), c);
    // Set last, so that pc_new never sees a class that is only partly set up.
    g_class = c;
}

}  // namespace play_detail

// This and the two functions below accept null, but do not check the class: any other object must
// be a play circle box.
double playcircle_progress(object *box) {
    return box ? play_detail::progress_of(reinterpret_cast<play_detail::t_playcircle *>(box)) : 0;
}

void playcircle_tick(object *box) {
    if (box) play_detail::tick(reinterpret_cast<play_detail::t_playcircle *>(box));
}

PlayCircleComponent *playcircle_component(object *box) {
    return box ? reinterpret_cast<play_detail::t_playcircle *>(box)->component : nullptr;
}

// --- The playlist's tree view ---------------------------------------------------------------------------

void PlaylistTreeView::keepOneHighlight() {
    // The toolkit shows an insertion line and an outline of the target
    // together; keep the outline when it frames a row (a drop onto the row)
    // and the line otherwise.
    juce::Component *line = nullptr, *outline = nullptr;
    // The toolkit's two highlight classes are private to its tree view, so they are recognised by
    // a part of their runtime type name. If a toolkit renames them, neither is found and both stay
    // as the toolkit shows them.
    for (juce::Component *child : getChildren()) {
        const juce::String type = typeid(*child).name();
        if (type.contains("InsertPointHighlight")) line = child;
        if (type.contains("TargetGroupHighlight")) outline = child;
    }
    if (!line || !outline) return;
    const bool onRow = outline->getHeight() > 0;
    outline->setVisible(onRow);
    line->setVisible(!onRow);
}

// Here and in the three handlers below the base class goes first: it creates and places the
// highlights that keepOneHighlight then looks for among the children.
void PlaylistTreeView::itemDragMove(const SourceDetails &details) {
    juce::TreeView::itemDragMove(details);
    keepOneHighlight();
}

void PlaylistTreeView::itemDragEnter(const SourceDetails &details) {
    juce::TreeView::itemDragEnter(details);
    keepOneHighlight();
}

void PlaylistTreeView::fileDragMove(const juce::StringArray &files, int x, int y) {
    juce::TreeView::fileDragMove(files, x, y);
    keepOneHighlight();
}

void PlaylistTreeView::fileDragEnter(const juce::StringArray &files, int x, int y) {
    juce::TreeView::fileDragEnter(files, x, y);
    keepOneHighlight();
}

// --- The playlist ---------------------------------------------------------------------------------------

namespace play_detail {

// Sends a message without arguments and reads the answer as a number. No owner or no such method
// gives 0, which the callers take as no rows or as reordering switched off.
long owner_long(object *owner, const char *message) {
    if (!owner || !zgetfn(owner, csym(message))) return 0;
    return reinterpret_cast<long>(object_method(owner, csym(message)));
}

// Changes the colour only when the attribute yields exactly four values; otherwise the previous
// one stays in use.
void read_colour(object *owner, const char *attr, t_jrgba &out) {
    double v[4];
    if (owner && object_attr_getdouble_array(owner, csym(attr), 4, v) == 4) out = t_jrgba{v[0], v[1], v[2], v[3]};
}

// The caller owns the array and must free it with sysmem_freeptr. An empty list still gets room
// for one atom, so the allocation is never of size 0.
atom *path_atoms(const juce::StringArray &files) {
    auto *atoms = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * std::max(1, files.size())));
    for (int i = 0; i < files.size(); ++i) atom_setsym(atoms + i, csym(files[i].toRawUTF8()));
    return atoms;
}

}  // namespace play_detail

PlaylistComponent::PlaylistComponent(object *view, object *draglist, object *owner)
    : view_(view), draglist_(draglist), owner_(owner) {
    // The order matters: showTreeView hands the root to the tree, and regenerateTree does nothing
    // while there is no tree.
    root_ = std::make_unique<PlaylistRootItem>(this);
    showTreeView();
    regenerateTree();
}

PlaylistComponent::~PlaylistComponent() {
    // The tree does not own its root item and must let go of it before either is destroyed.
    if (tree_) tree_->setRootItem(nullptr);
}

// Builds the tree on the first call and merely shows it again on later ones. With no indent, a
// hidden root and open items, the tree looks like a flat list. Only one row can be selected, as
// the selection message carries a single index.
void PlaylistComponent::showTreeView() {
    if (tree_) {
        tree_->setVisible(true);
        return;
    }
    tree_ = std::make_unique<PlaylistTreeView>();
    tree_->setIndentSize(0);
    tree_->setDefaultOpenness(true);
    tree_->setRootItem(root_.get());
    tree_->setRootItemVisible(false);
    tree_->setMultiSelectEnabled(false);
    tree_->setColour(juce::TreeView::dragAndDropIndicatorColourId, app::theme_colour("inspector_selectedrow"));
    tree_->setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(*tree_);
    tree_->setBounds(getLocalBounds());
}

void PlaylistComponent::resized() {
    if (tree_) tree_->setBounds(getLocalBounds());
}

// Rebuilds the rows from the owner's count; a row holds nothing but its index and asks the owner
// for the rest. The old items are deleted, so pointers to them must not be kept across this call.
void PlaylistComponent::regenerateTree() {
    if (!tree_) return;
    root_->clearSubItems();
    const long n = play_detail::owner_long(owner_, "getnumitems");
    for (long i = 0; i < n; ++i) root_->addSubItem(new PlaylistItem(this, static_cast<int>(i)));
    root_->treeHasChanged();
}

void PlaylistComponent::repaintItem(long index) {
    if (index < 0 || index >= root_->getNumSubItems()) return;
    root_->getSubItem(static_cast<int>(index))->repaintItem();
}

void PlaylistComponent::paint(juce::Graphics &g) {
    // The colours are read at each paint, so a changed attribute shows with the next repaint.
    play_detail::read_colour(owner_, "bgcolor", background);
    play_detail::read_colour(owner_, "elementcolor", lines);
    g.fillAll(play_detail::colour_of(background));
    g.setColour(play_detail::colour_of(lines));
    // A row height under 1 would never move on: the drag list keeps it at 1
    // or more, and so does this loop.
    const int step = std::max(1, static_cast<int>(rowHeight));
    // Lines start at the top and go on below the last row as far as the area being painted: a step
    // of 18 and a bottom of 50 give lines at 0, 18 and 36.
    const int bottom = g.getClipBounds().getBottom();
    for (int y = 0; y < bottom; y += step) g.fillRect(0, y, getWidth(), 1);
}

// --- Rows ---------------------------------------------------------------------------------------------

PlaylistItem::PlaylistItem(PlaylistComponent *list, int index) : list_(list), index_(index) {}

int PlaylistItem::getItemHeight() const { return static_cast<int>(std::lround(list_->rowHeight)); }

std::unique_ptr<juce::Component> PlaylistItem::createItemComponent() {
    // A negative index marks an item that is not a row, so it has nothing to show. The drop
    // methods use the same test.
    if (index_ < 0) return nullptr;
    return std::make_unique<PlaylistItemComponent>(this, list_);
}

void PlaylistItem::itemSelectionChanged(bool selected) {
    object *owner = list_->owner();
    if (!owner || !zgetfn(owner, csym("itemselected"))) return;
    object_method(owner, csym("itemselected"), static_cast<long>(selected ? index_ : 0));
}

juce::String PlaylistItem::getTooltip() {
    object *owner = list_->owner();
    if (!owner || !zgetfn(owner, csym("getitemhint"))) return {};
    // The owner answers through this pointer. If it leaves it null, the row has no tooltip.
    const char *hint = nullptr;
    object_method(owner, csym("getitemhint"), static_cast<long>(index_), &hint);
    return hint ? juce::String::fromUTF8(hint) : juce::String();
}

juce::var PlaylistItem::getDragSourceDescription() {
    object *owner = list_->owner();
    // A drag starts only if the press was on the reorder strip, which mouseDown records in this
    // flag. The empty value returned otherwise tells the tree not to begin one.
    if (!reorder || !owner || !zgetfn(owner, csym("getdragdescription"))) return {};
    t_jdrag *drag = jdrag_new();
    symbol *name = nullptr, *role = nullptr;
    const long ok = reinterpret_cast<long>(
        object_method(owner, csym("getdragdescription"), static_cast<long>(index_), &name, &role));
    if (!ok || !drag) return {};
    // The owner itself is the source of the drag. Its role and name are therefore set to those of
    // the dragged row before it is added.
    if (role) object_attr_setsym(owner, csym("dragrole"), role);
    if (zgetfn(owner, csym("setname"))) object_method(owner, csym("setname"), name ? name : csym(""));
    jdrag_addsource(drag, owner);
    const char *text = jdrag_tostring(drag);
    return text ? juce::var(juce::String(text)) : juce::var();
}

bool PlaylistItem::isInterestedInFileDrag(const juce::StringArray &files) {
    object *owner = list_->owner();
    if (!owner || !zgetfn(owner, csym("candropfiles"))) return false;
    atom *atoms = play_detail::path_atoms(files);
    const long ok = reinterpret_cast<long>(object_method(owner, csym("candropfiles"), static_cast<long>(index_),
                                                         static_cast<long>(files.size()), atoms));
    sysmem_freeptr(atoms);
    return ok != 0;
}

void PlaylistItem::filesDropped(const juce::StringArray &files, int insertIndex) {
    object *owner = list_->owner();
    method drop = owner ? zgetfn(owner, csym("dropfiles")) : nullptr;
    if (!drop) return;
    // A drop on a row passes that row's index and 1; a drop between rows passes the insertion
    // index and 0. Onto row 2 gives 2 and 1, between rows 2 and 3 gives 3 and 0.
    const bool onRow = index_ >= 0;
    atom *atoms = play_detail::path_atoms(files);
    using drop_fn = long (*)(object *, long, long, long, atom *);
    const long changed = kernel::fn_cast<drop_fn>(drop)(owner, onRow ? index_ : insertIndex, onRow ? 1 : 0,
                                                        static_cast<long>(files.size()), atoms);
    sysmem_freeptr(atoms);
    // Must stay the last step: rebuilding deletes the row items, and after a drop on a row this
    // item is one of them.
    if (changed) list_->regenerateTree();
}

// Asks the owner twice: first whether it takes the drag as a whole, then whether its items do. The
// flag records which question was answered with yes, so that itemDropped delivers the drop the
// same way. It is cleared first so that an earlier drag's answer does not linger.
bool PlaylistItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details) {
    ownerDrop_ = false;
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    if (!drag) return false;
    object *owner = list_->owner();
    if (!owner) return false;
    if (zgetfn(owner, csym("acceptsdrag")) &&
        reinterpret_cast<long>(object_method(owner, csym("acceptsdrag"), drag, list_->view()))) {
        ownerDrop_ = true;
        return true;
    }
    if (!zgetfn(owner, csym("item_acceptsdrag"))) return false;
    return reinterpret_cast<long>(object_method(owner, csym("item_acceptsdrag"), nullptr, nullptr, drag)) != 0;
}

void PlaylistItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int insertIndex) {
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    object *owner = list_->owner();
    if (!drag || !owner) return;
    if (ownerDrop_) {
        ownerDrop_ = false;
        // The position arrives relative to the tree, while the owner is given screen coordinates,
        // both in the drag and as arguments.
        juce::Point<int> screen = details.localPosition;
        if (auto *tree = getOwnerView()) screen = tree->localPointToGlobal(details.localPosition);
        jdrag_setglobalcoords(drag, screen.x, screen.y);
        if (zgetfn(owner, csym("dragdrop")))
            object_method(owner, csym("dragdrop"), drag, list_->view(), details.sourceComponent.get(),
                          static_cast<long>(screen.x), static_cast<long>(screen.y));
        return;
    }
    if (!zgetfn(owner, csym("item_dragdrop"))) return;
    const bool onRow = index_ >= 0;
    const long changed = reinterpret_cast<long>(object_method(owner, csym("item_dragdrop"), static_cast<long>(onRow),
                                                              static_cast<long>(onRow ? index_ : insertIndex), drag));
    // As after a file drop, this item may be gone once the tree is rebuilt.
    if (changed) list_->regenerateTree();
}

PlaylistItemComponent::PlaylistItemComponent(PlaylistItem *item, PlaylistComponent *list)
    : item_(item), list_(list) {}

// Sends a mouse message with the row's index, the position within the row, its width and the
// modifiers. The last three go as pointers to local variables, so they are valid only during the
// call. The width is the one last painted, which is what the pointer was aimed at.
void PlaylistItemComponent::report(const char *message, const juce::MouseEvent &e) {
    object *owner = list_->owner();
    if (!owner || !zgetfn(owner, csym(message))) return;
    double xy[2] = {e.position.x, e.position.y};
    double width = lastWidth_;
    long mods = qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0);
    object_method(owner, csym(message), static_cast<long>(item_->index()), xy, &width, &mods);
}

namespace play_detail {

// The nearest box view around the row: the component the mouse's crossing is
// passed on to.
juce::Component *enclosing_box(juce::Component *c) {
    for (juce::Component *p = c ? c->getParentComponent() : nullptr; p; p = p->getParentComponent())
        if (p->getProperties().contains("BoxComponent")) return p;
    return nullptr;
}

}  // namespace play_detail

// The toolkit reports a crossing to the component under the pointer, not to its parents. The
// surrounding box is therefore told by hand, with the position converted to its own coordinates,
// before the owner hears of the row.
void PlaylistItemComponent::mouseEnter(const juce::MouseEvent &e) {
    if (juce::Component *box = play_detail::enclosing_box(this)) box->mouseEnter(e.getEventRelativeTo(box));
    report("itemmouseenter", e);
}

void PlaylistItemComponent::mouseExit(const juce::MouseEvent &e) {
    if (juce::Component *box = play_detail::enclosing_box(this)) box->mouseExit(e.getEventRelativeTo(box));
    report("itemmouseexit", e);
}

void PlaylistItemComponent::mouseMove(const juce::MouseEvent &e) { report("itemmousemove", e); }
void PlaylistItemComponent::mouseDrag(const juce::MouseEvent &e) { report("itemdragged", e); }
void PlaylistItemComponent::mouseUp(const juce::MouseEvent &e) { report("itemmouseup", e); }
void PlaylistItemComponent::mouseDoubleClick(const juce::MouseEvent &e) { report("itemdoubleclicked", e); }

void PlaylistItemComponent::mouseDown(const juce::MouseEvent &e) {
    object *owner = list_->owner();
    // With reordering on, the leftmost 9 pixels are the drag handle. The flag is set anew at each
    // press, and getDragSourceDescription reads it when the drag begins.
    item_->reorder = play_detail::owner_long(owner, "display_reorder") != 0 && e.position.x < 9;
    // A press on the handle belongs to the drag alone: it opens no menu and sends no
    // itemmousedown.
    if (item_->reorder) return;
    if (e.mods.isPopupMenu()) {
        if (!owner || !zgetfn(owner, csym("getcontextualmenu"))) return;
        long count = 0;
        symbol **items = nullptr;
        object_method(owner, csym("getcontextualmenu"), static_cast<long>(item_->index()), &count, &items);
        // The array of names is this method's to free, also when no menu can be shown. The symbols
        // in it are not.
        if (count <= 0 || !items || !list_->view()) {
            if (items) sysmem_freeptr(items);
            return;
        }
        t_jpopupmenu *menu = jpopupmenu_create();
        jpopupmenu_setstandardstyle(menu, 1, 0, 11);
        // Entries are numbered from 1 because 0 means that nothing was chosen; the result goes
        // back counted from 0. Picking the third entry gives 3 here and 2 for the owner. A missing
        // name becomes an empty entry, so the numbers still match the array.
        for (long k = 0; k < count; ++k)
            jpopupmenu_additem(menu, k + 1, items[k] ? items[k]->name : "", nullptr, 0, 0, nullptr);
        sysmem_freeptr(items);
        const juce::Point<int> at = e.getScreenPosition();
        const int chosen = jpopupmenu_popup(menu, t_pt{static_cast<double>(at.x), static_cast<double>(at.y)}, -1);
        if (chosen > 0 && zgetfn(owner, csym("contextualmenuresult")))
            object_method(owner, csym("contextualmenuresult"), static_cast<long>(item_->index()),
                          static_cast<long>(chosen - 1));
        jpopupmenu_destroy(menu);
        return;
    }
    report("itemmousedown", e);
}

// The owner draws the row itself, through a drawing context laid over the toolkit's. Without a
// paintitem method or a view the row stays empty.
void PlaylistItemComponent::paint(juce::Graphics &g) {
    object *owner = list_->owner();
    object *view = list_->view();
    method paintitem = owner ? zgetfn(owner, csym("paintitem")) : nullptr;
    if (paintitem && view) {
        t_jgraphics *jg = graphics::jgraphics_create_internal(g, {}, getWidth(), getHeight());
        if (jg) {
            // The view holds the context only while the owner paints. It is taken back below
            // before the context is destroyed, so that the view is not left with a dead pointer.
            patcherview_set_jgraphics(view, jg);
            jgraphics_save(jg);
            jgraphics_rectangle(jg, 0, 0, getWidth(), getHeight());
            // Keeps the owner's drawing inside the row. The save and restore around it undo the
            // clip and whatever state the owner changed.
            jgraphics_clip(jg, 0, 0, getWidth(), getHeight());
            jgraphics_new_path(jg);
            using paint_fn = void (*)(object *, object *, long, long, long, long);
            kernel::fn_cast<paint_fn>(paintitem)(owner, view, item_->index(), item_->getIndexInParent(), getWidth(),
                                                 getHeight());
            // Drops any path the owner left unfinished.
            jgraphics_new_path(jg);
            jgraphics_restore(jg);
            patcherview_set_jgraphics(view, nullptr);
            jgraphics_destroy(jg);
        }
    }
    // Kept for report, and set even when nothing was drawn.
    lastWidth_ = getWidth();
}

juce::String PlaylistItemComponent::getTooltip() { return item_->getTooltip(); }

}  // namespace qor::content

extern "C" void playcircle_initclass(void) { qor::content::play_detail::register_class(); }
