/*
 * Runs one toolbar on an edge of a patcher window: builds its items from a factory, lays them out,
 * pins it or slides it in and out, and lets the user edit it. Mouse movement over the frame arms a
 * timer that shows or hides an unpinned bar; a right or Ctrl click opens the edit menu, whose
 * choice goes to the patcher before the items are rebuilt. The flags pinned and shown steer both
 * paths, and shown must be set before the bar's bounds are computed. A pin and a progress strip
 * are child components, and the view drives the strip through a table of calls.
 */
#include "editor/frame/toolbar/patcher_toolbar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/widgets/widget_services.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/view/patcherview_sidebar.h"
#include "qor/qor_colors.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_popupmenu.h"
#include "qor/qor_preferences.h"

namespace qor::editor::frame {

namespace {

symbol *tsym(const char *s) { return gensym(s); }

// The desktop's animator is shared and keeps working on a component until told to stop, hence the
// cancel in the destructor.
juce::ComponentAnimator &toolbar_animator() { return juce::Desktop::getInstance().getAnimator(); }

// A show waits 150 ms and then checks the pointer again. A hide waits 400 ms, and coming back to a
// shown bar within that time stops the timer and keeps it open.
constexpr int kShowDelayMs = 150;
constexpr int kHideDelayMs = 400;
constexpr int kSlideMs = 250;

}  // namespace

// --- Toolbar ------------------------------------------------------------------------------------------

PatcherToolbarComponent::PatcherToolbarComponent(PatcherFrameComponent &f, Position p)
    : frame(f), toolbarId(gensym("")), position(p) {
    // Read before the orientation and size are set, because either of those can call resized(),
    // which builds the items from this id through init(). Without a view or an id the empty symbol
    // stays.
    if (object *v = frame.getActivePatcherview())
        if (symbol *id = object_attr_getsym(v, tsym("toolbarid"))) toolbarId = id;
    const bool vertical = p == left || p == right;
    setVertical(vertical);
    // Just the thickness is known here. The length stays 0 until the bar is given its real bounds.
    setBounds(0, 0, vertical ? thickness : 0, vertical ? 0 : thickness);
    setMouseClickGrabsKeyboardFocus(true);
    setWantsKeyboardFocus(false);
    setInterceptsMouseClicks(true, true);
    setStyle(juce::Toolbar::iconsOnly);
    // Returns at once if a resize above has already built the items.
    init();
    patcherMouseListener = std::make_unique<PatcherToolbarPatcherComponentMouseListener>(*this);
    // The true asks for events of nested children too, so the pointer is followed over the whole
    // frame. The second listener hears just this bar and its children.
    frame.addMouseListener(patcherMouseListener.get(), true);
    frame.addComponentListener(patcherMouseListener.get());
    editorMouseListener = std::make_unique<PatcherToolbarEditorMouseListener>(*this);
    addMouseListener(editorMouseListener.get(), true);
    const bool wanted = getPatcherToolbarPinnedAttribute();
    // Sets the flags directly instead of calling setPinned(), which would also make the frame
    // change its window or layout. It has to follow init(), as a bar without items is left alone.
    if (wanted != pinned && hasItems()) {
        frame.cancelCurrentWindowAnimation();
        pinned = shown = wanted;
    }
}

PatcherToolbarComponent::~PatcherToolbarComponent() {
    // The false leaves the bar where it is instead of jumping to the end of the slide.
    toolbar_animator().cancelAnimation(this, false);
    // The frame holds plain pointers to these listeners, so they are taken off before they are
    // destroyed.
    frame.removeMouseListener(patcherMouseListener.get());
    frame.removeComponentListener(patcherMouseListener.get());
    removeMouseListener(editorMouseListener.get());
    patcherMouseListener.reset();
    editorMouseListener.reset();
    // Must come before the factory is dropped: clear() calls resized(), which would find no
    // factory and build the items again through init().
    clear();
    factory.reset();
    progressBar.reset();
    pin.reset();
}

void PatcherToolbarComponent::init() {
    // Makes repeated calls harmless. To rebuild the items, reset the factory first, as
    // showEditMenu() does.
    if (factory) return;
    // Stored before the items are added, since addDefaultItems() calls resized(), and that would
    // enter init() again if the factory were still missing.
    factory = std::make_unique<PatcherToolbarItemFactory>(*this, toolbarId, position);
    addDefaultItems(*factory);
    // A bar with no items gets no pin, in line with setPinned(), which refuses to act on one.
    if (!hasItems()) {
        pin.reset();
    } else {
        pin = std::make_unique<PatcherToolbarPinComponent>(*this);
        addAndMakeVisible(*pin);
        // Kept above the items it overlaps, so that it is drawn over them and gets its own clicks.
        pin->toFront(false);
    }
    for (int i = 0; i < getNumItems(); ++i) {
        getItemComponent(i)->setMouseClickGrabsKeyboardFocus(true);
        getItemComponent(i)->setWantsKeyboardFocus(false);
    }
    layoutItems();
}

bool PatcherToolbarComponent::getPatcherToolbarPinnedAttribute() const {
    // Both tables are indexed by position, so their order must follow the Position values.
    static const char *names[] = {"bottomtoolbarpinned", "toptoolbarpinned", "lefttoolbarpinned", "righttoolbarpinned"};
    static const long bits[] = {8, 2, 1, 4};
    object *v = frame.getActivePatcherview();
    object *patcher = v ? object_attr_getobj(v, tsym("patcher")) : nullptr;
    // With no patcher to ask, the bar counts as pinned.
    if (!patcher) return true;
    const long saved = object_attr_getlong(patcher, tsym(names[position]));
    // A saved 2 means unpinned and any other non-zero value pinned. A 0 means nothing was saved,
    // and the mask decides: with 10, which is 8 + 2, the bottom and top bars are unpinned and the
    // left and right ones pinned.
    if (saved != 0) return saved != 2;
    return (object_attr_getlong(patcher, tsym("toolbars_unpinned_last_save")) & bits[position]) == 0;
}

void PatcherToolbarComponent::setPinned(bool on) {
    // Also ends the call when the state is already right, so setAllToolbarsPinned() can call this
    // for each bar without needless layouts.
    if (!hasItems() || on == pinned) return;
    frame.cancelCurrentWindowAnimation();
    // Pinning shows the bar and unpinning hides it, so both flags change together before the frame
    // computes its layout.
    pinned = shown = on;
    frame.changingComponent = this;
    // A full-screen window cannot change its size to make room, so just its contents are laid out
    // again. Otherwise the window's bounds are updated.
    if (auto *peer = frame.getPeer(); peer && peer->isFullScreen()) {
        frame.changingComponent = nullptr;
        frame.layout(0);
    } else {
        frame.updateWindowBounds();
    }
}

void PatcherToolbarComponent::setAllToolbarsPinned(bool on) {
    for (int p = 0; p < 4; ++p)
        if (auto *t = frame.toolbar(p)) t->setPinned(on);
}

bool PatcherToolbarComponent::isWindowActive() const { return frame.isWindowActive(); }

// The toolbar lays out its own items (the toolkit's length cannot be
// changed): along its length less 16, 8 pixels free at either end.
void PatcherToolbarComponent::layoutItems() {
    // Works in two passes: the first adds up the preferred sizes, the second places the items and
    // shares what is left among the flexible spacers. With a length of 200, a total of 120 and two
    // such spacers, each grows by 40.
    const bool vertical = isVertical();
    const int thick = vertical ? getWidth() : getHeight();
    const int length = std::max(0, getLength());
    struct sizes { int pref, min, max; bool flexible; };
    std::vector<sizes> s;
    int total = 0, flexible = 0;
    for (int i = 0; i < getNumItems(); ++i) {
        auto *item = getItemComponent(i);
        int pref = 0, mn = 0, mx = 0;
        // An item that gives no sizes takes no room.
        if (!item->getToolbarItemSizes(thick, vertical, pref, mn, mx)) pref = mn = mx = 0;
        // The toolkit's id for a flexible spacer.
        const bool flex = item->getItemId() == -3;
        s.push_back({pref, mn, mx, flex});
        total += pref;
        if (flex) ++flexible;
    }
    const int spare = std::max(0, length - total);
    int pos = 8;
    for (int i = 0; i < getNumItems(); ++i) {
        auto *item = getItemComponent(i);
        int size = s[i].pref;
        // Integer division: a remainder smaller than the number of spacers stays unused at the far
        // end.
        if (s[i].flexible && flexible > 0) size += spare / flexible;
        // An item that would pass the end is hidden, but the position still moves on, so later
        // items with a size are hidden too and none slips into the gap. Items of size 0 stay
        // visible.
        const bool fits = pos + size <= 8 + length || size == 0;
        item->setVisible(fits);
        if (vertical)
            item->setBounds(0, pos, thick, size);
        else
            item->setBounds(pos, 0, size, thick);
        pos += size;
    }
}

void PatcherToolbarComponent::resized() {
    if (!factory) init();
    // The order matters: the items are brought up to date, then placed, and then the pin looks for
    // a gap between their final positions.
    if (factory) factory->updateToolbar();
    layoutItems();
    positionPin();
    if (progressBar) progressBar->resized();
}

void PatcherToolbarComponent::moved() {
    juce::Toolbar::moved();
    positionPin();
}

void PatcherToolbarComponent::paint(juce::Graphics &g) {
    const bool active = isWindowActive();
    // A change of the window's activation is noticed here, at the next paint. updateTimer() then
    // puts an unpinned bar away if the window is no longer active.
    if (active != windowWasActive) {
        windowWasActive = active;
        updateTimer();
        if (factory) factory->updateToolbar();
    }
    g.fillAll(qor::app::theme_colour(active ? "toolbar_background_active" : "toolbar_background_inactive"));
    if (position == top) {
        g.setColour(qor::app::theme_colour("calendar_activity"));
        g.drawHorizontalLine(0, 0.0f, static_cast<float>(getWidth()));
    }
}

juce::Rectangle<int> PatcherToolbarComponent::getBoundsForDynamicLayout() const {
    // Gives the place for the present value of shown. A hidden bar keeps its size and lies just
    // outside the content area along its edge, so moving between the two places makes it slide.
    const juce::Rectangle<int> b = frame.getBoundsForPatcherAndVisibleBars();
    const int W = getWidth(), H = getHeight();
    switch (position) {
        case bottom: return {b.getX(), b.getBottom() - (shown ? H : 0), b.getWidth(), H};
        case top: {
            // A hidden top bar also has to clear the format palette. With the content at y 100, a
            // bar 30 high and a palette of 24, it is at 100 when shown and at 46 when hidden.
            const int t = frame.formatPaletteContainer && frame.formatPaletteContainer->showsBar()
                              ? frame.formatPaletteContainer->getHeight()
                              : 0;
            return {b.getX(), shown ? b.getY() : b.getY() - H - t, b.getWidth(), H};
        }
        case left: return {b.getX() - (shown ? 0 : W), b.getY(), W, b.getHeight()};
        default: return {b.getRight() - (shown ? W : 0), b.getY(), W, b.getHeight()};
    }
}

bool PatcherToolbarComponent::isAnimating() const { return toolbar_animator().isAnimating(const_cast<PatcherToolbarComponent *>(this)); }

void PatcherToolbarComponent::animateTo(juce::Rectangle<int> bounds) {
    // Moves the component itself, not a snapshot of it, at full alpha. The speeds of 3 and 0 make
    // it start fast and slow to a stop.
    toolbar_animator().animateComponent(this, bounds, 1.0f, kSlideMs, false, 3.0, 0.0);
}

// Brings in a hidden bar if it is visible as a component, sits in a top-level window and that
// window is active; otherwise nothing changes.
void PatcherToolbarComponent::showDynamicToolbar(bool animate) {
    if (shown || !isVisible() || !dynamic_cast<juce::TopLevelWindow *>(getTopLevelComponent()) || !isWindowActive())
        return;
    // Set first, because getBoundsForDynamicLayout() reads it to choose the place.
    shown = true;
    toFront(false);
    if (animate)
        animateTo(getBoundsForDynamicLayout());
    else
        setBounds(getBoundsForDynamicLayout());
}

void PatcherToolbarComponent::hideDynamicToolbar() {
    // heldOpen overrides every reason to hide. Past it, the bar goes just in hidden mode, or in
    // dynamic mode while unpinned.
    if (!shown || heldOpen) return;
    const int mode = frame.getToolbarMode();
    if (!(mode == PatcherFrameComponent::hidden || (mode == PatcherFrameComponent::dynamic && !pinned))) return;
    shown = false;
    animateTo(getBoundsForDynamicLayout());
}

bool PatcherToolbarComponent::isScreenPositionInActivationArea(juce::Point<int> screen) const {
    // Pinned bars and the other modes have no activation area, so the mouse cannot bring them in.
    if (frame.getToolbarMode() != PatcherFrameComponent::dynamic || pinned) return false;
    const int m = activationMargin;
    // A hidden bar lies outside the content, so the margin is what makes it reachable. With a
    // margin of 10 and the content ending at y 500, a hidden bottom bar answers from 490 to 510
    // once cut to the content area below.
    juce::Rectangle<int> a = getBoundsForDynamicLayout().expanded(m);
    // Left-hand bars that take space from the patcher are part of the area, so that moving across
    // them does not count as leaving.
    if (position == left) a.setRight(a.getRight() + frame.getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace());
    if (position == top) {
        int extra = 0;
        auto *f = frame.formatPaletteContainer.get();
        if (f && f->showsBar()) extra += f->getHeight();
        // The find and message bars widen the area while the toolbar is shown. While it is hidden,
        // pointing at them does not open it.
        if (shown)
            for (auto *b : {frame.findContainer.get(), frame.messageContainer.get()})
                if (b && b->showsBar()) extra += b->getHeight();
        a.setBottom(a.getBottom() + extra);
    }
    const juce::Rectangle<int> c = frame.getBoundsForPatcherAndVisibleBars().expanded(m);
    const juce::Rectangle<int> area = a.getIntersection(c);
    // A null source means screen coordinates; the areas above are in the frame's own.
    const juce::Point<int> p = frame.getLocalPoint(nullptr, screen);
    return area.contains(p);
}

void PatcherToolbarComponent::addProgressBar() {
    progressBar = std::make_unique<ToolbarProgressComponent>(*this);
    addAndMakeVisible(*progressBar);
    // The strip takes its bounds from the toolbar, so it is placed by hand here and again each
    // time the toolbar is resized.
    progressBar->resized();
}

// Called when the window's activation changes. A visible bar in an active window stays as it is
// unless the edit controller is in a transaction; in the other cases hideDynamicToolbar() decides
// whether it goes.
void PatcherToolbarComponent::updateTimer() {
    object *v = frame.getActivePatcherview();
    bool t = false;
    if (v) {
        object *patcher = object_attr_getobj(v, tsym("patcher"));
        object *controller = patcher ? object_attr_getobj(patcher, tsym("editcontroller")) : nullptr;
        t = controller && object_attr_getlong(controller, tsym("intransaction")) != 0;
    }
    if (isVisible() && dynamic_cast<juce::TopLevelWindow *>(getTopLevelComponent()) && isWindowActive() && !t) return;
    // Left out during a transaction, when just the hiding is done.
    if (!t && factory) factory->updateToolbar();
    hideDynamicToolbar();
}

// Finds a place near the middle where the pin covers no icon. Open space and a flexible spacer (id
// -3) give the exact middle, a fixed spacer (id -2) its own middle, and other items one of their
// ends.
int PatcherToolbarComponent::findMidpointSpaceBetweenIcons() const {
    const bool vertical = isVertical();
    const int p = vertical ? getHeight() / 2 : getWidth() / 2;
    const juce::Point<int> at = vertical ? juce::Point<int>(getWidth() / 2, p) : juce::Point<int>(p, getHeight() / 2);
    juce::Component *child = nullptr;
    for (int i = 0; i < getNumItems(); ++i)
        if (auto *item = getItemComponent(i); item->isVisible() && item->getBounds().contains(at)) child = item;
    if (!child) return p;
    auto *item = dynamic_cast<juce::ToolbarItemComponent *>(child);
    if (item && item->getItemId() == -3) return p;
    const int start = vertical ? child->getY() : child->getX();
    const int end = vertical ? child->getBottom() : child->getRight();
    if (item && item->getItemId() == -2) return (start + end) / 2;
    const int length = vertical ? getHeight() : getWidth();
    return p < length - p ? start : end;
}

void PatcherToolbarComponent::positionPin() {
    if (!pin) return;
    // Half of the pin's 14 pixels is taken off to centre it. It sits on the edge that faces the
    // canvas: the upper edge of a bottom bar, the right edge of a left bar.
    const int c = findMidpointSpaceBetweenIcons() - 7;
    switch (position) {
        case bottom: pin->setBounds(c, 0, 14, 7); break;
        case top: pin->setBounds(c, getHeight() - 7, 14, 7); break;
        case left: pin->setBounds(getWidth() - 7, c, 7, 14); break;
        default: pin->setBounds(0, c, 7, 14); break;
    }
}

// --- Edit menu ----------------------------------------------------------------------------------------

void PatcherToolbarComponent::getItemsToAdd(std::vector<t_jtoolbaritem *> *eligible,
                                            std::vector<t_jtoolbaritem *> *hiddenItems,
                                            std::vector<t_jtoolbaritem *> *shownItems) const {
    // Sorts the factory's items into those the view allows and, among these, those now hidden or
    // shown. The entries point at the factory's own items, so they must not be used once the
    // factory has been reset.
    std::vector<t_jtoolbaritem *> all, hid, sho;
    object *v = frame.getActivePatcherview();
    // A view that does not answer shows every item.
    const bool asks = v && zgetfn(v, tsym("toolbarcommandvisible"));
    if (factory && factory->definition) {
        for (t_jtoolbaritem *item : factory->items) {
            symbol *id = item ? item->name : nullptr;
            // Spacers and separators are known by these names and cannot be added or removed by
            // the user.
            if (!id || id == tsym("*") || id == tsym("-") || id == tsym("--") || id == tsym(":")) continue;
            // Items with this command flag are left out here, and showEditMenu() does not offer to
            // remove them either.
            if (item->command && (item->command->flags & 0x10000)) continue;
            // The last argument selects the question. With 0, the answer tells whether the item
            // belongs in the lists at all.
            const long ok = asks ? reinterpret_cast<t_ptr_int>(object_method(v, tsym("toolbarcommandvisible"), id,
                                                                             reinterpret_cast<void *>(0)))
                                 : 1;
            if (ok) all.push_back(item);
        }
        for (t_jtoolbaritem *item : all) {
            // With 1, the answer sorts the item into the shown or the hidden list.
            const long on = asks ? reinterpret_cast<t_ptr_int>(object_method(v, tsym("toolbarcommandvisible"),
                                                                            item->name, reinterpret_cast<void *>(1)))
                                : 1;
            (on ? sho : hid).push_back(item);
        }
    }
    // Each result may be null when the caller has no use for it.
    if (eligible) *eligible = all;
    if (hiddenItems) *hiddenItems = hid;
    if (shownItems) *shownItems = sho;
}

void PatcherToolbarComponent::resetToDefault() {
    object *v = frame.getActivePatcherview();
    object *patcher = v ? object_attr_getobj(v, tsym("patcher")) : nullptr;
    if (!patcher) return;
    std::vector<t_jtoolbaritem *> eligible, shownItems;
    // Additions are undone for the items now shown, exclusions for all eligible ones, since an
    // excluded item is among the hidden.
    getItemsToAdd(&eligible, nullptr, &shownItems);
    for (t_jtoolbaritem *i : shownItems) object_method(patcher, tsym("removetoolbaraddition"), i->name);
    for (t_jtoolbaritem *i : eligible) object_method(patcher, tsym("removetoolbarexclusion"), i->name);
}

void PatcherToolbarComponent::showEditMenu(juce::Point<int> screen, PatcherToolbarItemComponent *item) {
    object *v = frame.getActivePatcherview();
    if (v) {
        object *owner = object_attr_getobj(v, tsym("owner"));
        // A view with an owner of any other class gets no edit menu. A view without an owner does.
        if (owner && object_classname(owner) != tsym("tarvowner")) return;
    }
    t_jtoolbaritem *candidate = item ? item->toolbarItem : nullptr;
    // Permanent and flagged items are not offered for removal, but the rest of the menu still
    // appears when one is clicked.
    if (candidate && (jcommandgroup_contains(tsym("permanent"), candidate->name) ||
                      (candidate->command && (candidate->command->flags & 0x10000))))
        candidate = nullptr;
    std::vector<t_jtoolbaritem *> hid, sho;
    getItemsToAdd(nullptr, &hid, &sho);
    if (hid.empty() && sho.empty() && !candidate) return;
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 11);
    if (candidate) {
        symbol *label = nullptr;
        jtoolbaritem_getlabel(candidate, &label);
        if (label && *label->name) {
            const juce::String text = juce::String(str_tr("Remove %s from Toolbar")).replace("%s", label->name);
            // The ids share one range: 1 up to the number of hidden items for adding, 5000 for
            // removing, 10000 and 10001 for the defaults. The choice is decoded by these numbers
            // below.
            jpopupmenu_additem(menu, 5000, text.toRawUTF8(), nullptr, 0, 0, nullptr);
            if (!hid.empty()) jpopupmenu_addseparator(menu);
        }
    }
    for (size_t i = 0; i < hid.size(); ++i) {
        symbol *label = nullptr;
        jtoolbaritem_getlabel(hid[i], &label);
        const juce::String text = juce::String(str_tr("Add %s")).replace("%s", label ? label->name : "");
        // One more than the index, since a result below 1 means that nothing was chosen. The third
        // hidden item has id 3 and is found again as hid[2].
        jpopupmenu_additem(menu, static_cast<long>(i) + 1, text.toRawUTF8(), nullptr, 0, 0, nullptr);
    }
    if (!hid.empty() || candidate) jpopupmenu_addseparator(menu);
    jpopupmenu_additem(menu, 10000, str_tr("Save Toolbar as Default"), nullptr, 0, 0, nullptr);
    if (!sho.empty()) jpopupmenu_additem(menu, 10001, str_tr("Reset Toolbar to Factory Default"), nullptr, 0, 0, nullptr);
    // Off the toolbar's inner edge, towards the canvas.
    const auto b = getScreenBounds();
    const auto sx = static_cast<double>(screen.x), sy = static_cast<double>(screen.y);
    int chosen = 0;
    switch (position) {
        case bottom: chosen = frame_calls().popup_above(menu, t_rect{sx, static_cast<double>(b.getY()), 1, 1}, 0); break;
        case top: chosen = frame_calls().popup_below(menu, t_rect{sx, static_cast<double>(b.getBottom()), 1, 1}, 0); break;
        case left: chosen = frame_calls().popup_below(menu, t_rect{static_cast<double>(b.getRight()), sy, 50, 1}, 0); break;
        case right: chosen = frame_calls().popup_leftof(menu, t_pt{static_cast<double>(b.getX() - 2), sy}, 0); break;
    }
    jpopupmenu_destroy(menu);
    // Dismissing the menu leaves the patcher and the toolbar untouched.
    if (chosen < 1) return;
    object *patcher = v ? object_attr_getobj(v, tsym("patcher")) : nullptr;
    if (chosen == 5000 && candidate && patcher) {
        object_method(patcher, tsym("excludetoolbaritem"), candidate->name);
    } else if (chosen == 10001) {
        resetToDefault();
    } else if (chosen == 10000 && patcher) {
        t_dictionary *d = dictionary_new();
        interface_jpatcher_toolbarmods_appendtodictionary(patcher, d);
        symbol *ns = object_attr_getsym(patcher, tsym("classnamespace"));
        std::string key = "default_toolbarmods";
        // Each class namespace but "box" has a key of its own: for one named "abc" it is
        // default_toolbarmods_abc.
        if (ns && ns != tsym("box")) key += std::string("_") + ns->name;
        // The dictionary is handed over to the preferences; it is freed here just when there are
        // none to take it.
        if (t_dictionary *prefs = simpleprefs_dictionary())
            dictionary_appenddictionary(prefs, tsym(key.c_str()), reinterpret_cast<object *>(d));
        else
            object_free(d);
    } else if (chosen >= 1 && static_cast<size_t>(chosen) <= hid.size() && patcher) {
        object_method(patcher, tsym("includetoolbaritem"), hid[static_cast<size_t>(chosen) - 1]->name);
    }
    // Dropped so that init() builds the items again with the new choice. The item pointers used
    // above came from this factory, so their last use has to be before this point.
    factory.reset();
    toolbarId = v ? object_attr_getsym(v, tsym("toolbarid")) : gensym("");
    if (!toolbarId) toolbarId = gensym("");
    init();
}

void PatcherToolbarEditorMouseListener::mouseDown(const juce::MouseEvent &e) {
    if (!(e.mods.isRightButtonDown() || e.mods.isCtrlDown())) return;
    // The click may land on a child inside an item, so the parents are searched as well. A null
    // item means an empty part of the bar, and the menu then has no Remove entry.
    auto *item = dynamic_cast<PatcherToolbarItemComponent *>(e.eventComponent);
    if (!item && e.eventComponent)
        item = e.eventComponent->findParentComponentOfClass<PatcherToolbarItemComponent>();
    // Has to stay the last step, because a choice in the menu rebuilds the toolbar and deletes the
    // item components.
    toolbar.showEditMenu(e.getScreenPosition(), item);
}

// --- Mouse rules of the dynamic toolbar -----------------------------------------------------------------

void PatcherToolbarPatcherComponentMouseListener::arm(juce::Point<int> screen, bool leftDown) {
    PatcherToolbarComponent &t = toolbar;
    // Nothing is armed while a slide or a window animation runs, as the bounds tested below are
    // still changing.
    if (t.pinned || t.frame.windowAnimating || t.isAnimating()) return;
    const bool inside = t.isScreenPositionInActivationArea(screen);
    // The pointer is back on a shown bar, so a pending hide is dropped.
    if (inside && t.shown) {
        stopTimer();
    } else if (inside) {
        // A drag with the left button does not open the bar. A timer that is already running is
        // not restarted, or steady movement would put off the show for as long as it lasts.
        if (leftDown || isTimerRunning()) return;
        showPending = true;
        startTimer(kShowDelayMs);
    } else if (t.shown) {
        if (isTimerRunning()) return;
        // Keyboard focus inside the bar, or in one of the top bars, keeps it open while the
        // pointer is elsewhere.
        auto *focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused && (focused == &t || t.isParentOf(focused))) return;
        if (t.frame.anyTopBarsHaveFocus()) return;
        // One timer serves both directions; this flag tells timerCallback() which one was armed.
        showPending = false;
        startTimer(kHideDelayMs);
    }
}

void PatcherToolbarPatcherComponentMouseListener::mouseMove(const juce::MouseEvent &e) {
    arm(e.getScreenPosition(), e.mods.isLeftButtonDown());
}

void PatcherToolbarPatcherComponentMouseListener::mouseEnter(const juce::MouseEvent &e) {
    arm(e.getScreenPosition(), e.mods.isLeftButtonDown());
    // mouseInside decides whether the pin is drawn, so the bar is repainted just when the value
    // changes.
    const bool inside = toolbar.getScreenBounds().contains(e.getScreenPosition());
    if (inside != toolbar.mouseInside) {
        toolbar.mouseInside = inside;
        toolbar.repaint();
    }
}

void PatcherToolbarPatcherComponentMouseListener::mouseExit(const juce::MouseEvent &e) {
    // Tested by position, since an exit also arrives when the pointer moves between the bar and
    // its own children. The pin then stays visible.
    const bool inside = toolbar.getScreenBounds().contains(e.getScreenPosition());
    if (inside != toolbar.mouseInside) {
        toolbar.mouseInside = inside;
        toolbar.repaint();
    }
}

void PatcherToolbarPatcherComponentMouseListener::componentMovedOrResized(juce::Component &, bool, bool resized) {
    PatcherToolbarComponent &t = toolbar;
    if (!resized || t.frame.getToolbarMode() != PatcherFrameComponent::dynamic || t.frame.windowAnimating) return;
    // A resize of the frame puts an open, unpinned bar away. Steps of the frame's own window
    // animation are passed over by the test above.
    if (t.shown && !t.pinned && !t.heldOpen) t.hideDynamicToolbar();
}

void PatcherToolbarPatcherComponentMouseListener::timerCallback() {
    // Stopped first, so each arming fires once and arm() sees a free timer afterwards.
    stopTimer();
    if (showPending) {
        showPending = false;
        // The pointer may have left during the delay, so its present position is checked before
        // the bar is shown.
        if (toolbar.isScreenPositionInActivationArea(juce::Desktop::getMousePosition())) toolbar.showDynamicToolbar(true);
    } else {
        toolbar.hideDynamicToolbar();
    }
}

// --- Pin and progress strip ---------------------------------------------------------------------------

void PatcherToolbarPinComponent::paint(juce::Graphics &g) {
    if (toolbar.frame.getToolbarMode() != PatcherFrameComponent::dynamic || !toolbar.mouseInside) return;
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    // While hovered, -1 makes the triangle a pixel larger. On a bottom bar the tip moves from (7,
    // 7) to (7.5, 8) and the base from 0 to 14 out to -1 to 15.
    const float d = over ? -1.0f : 0.0f;
    juce::Path p;
    switch (toolbar.position) {
        case PatcherToolbarComponent::bottom: p.addTriangle(W / 2 - d / 2, H - d, d, 0, W - d, 0); break;
        case PatcherToolbarComponent::top: p.addTriangle(W / 2 - d / 2, d, d, H, W - d, H); break;
        case PatcherToolbarComponent::left: p.addTriangle(d, H / 2 - d / 2, W, d, W, H - d); break;
        default: p.addTriangle(W - d, H / 2 - d / 2, 0, d, 0, H - d); break;
    }
    g.setColour(qor::app::theme_colour(over ? "toolbar_enabled_off" : "toolbar_disabled_active"));
    g.fillPath(p);
}

void PatcherToolbarPinComponent::mouseDown(const juce::MouseEvent &e) {
    if (toolbar.frame.getToolbarMode() != PatcherFrameComponent::dynamic) return;
    // With Alt the bars on all four edges take the opposite of this bar's state, so they end up
    // alike even if they differed before.
    if (e.mods.isAltDown())
        toolbar.setAllToolbarsPinned(!toolbar.pinned);
    else
        toolbar.setPinned(!toolbar.pinned);
    repaint();
}

void PatcherToolbarPinComponent::mouseEnter(const juce::MouseEvent &) {
    over = true;
    if (toolbar.frame.getToolbarMode() == PatcherFrameComponent::dynamic) repaint();
}

void PatcherToolbarPinComponent::mouseExit(const juce::MouseEvent &) {
    over = false;
    if (toolbar.frame.getToolbarMode() == PatcherFrameComponent::dynamic) repaint();
}

bool ToolbarProgressComponent::setProgress(double p) {
    // Values are clamped to 0 to 1, so 1.7 becomes 1. NaN is passed through, and because it equals
    // nothing it counts as a change each time.
    const float v = std::isnan(p) ? static_cast<float>(p) : static_cast<float>(std::clamp(p, 0.0, 1.0));
    if (v == progress && !std::isnan(v)) return false;
    progress = v;
    repaint();
    return true;
}

bool ToolbarProgressComponent::setColourName(symbol *name) {
    // Returns whether anything changed, as setProgress() does. A null name is refused and keeps
    // the colour in use.
    if (!name || name == colourName) return false;
    colourName = name;
    repaint();
    return true;
}

void ToolbarProgressComponent::resized() {
    const int h = toolbar.getHeight();
    // Leaves a square free at either end, along the edge that faces the canvas. A bar of 400 by 30
    // gets a strip 340 wide at x 30, at y 0, or at y 27 on the top bar.
    setBounds(h, toolbar.position == PatcherToolbarComponent::top ? h - 3 : 0, std::max(0, toolbar.getWidth() - 2 * h), 3);
}

void ToolbarProgressComponent::paint(juce::Graphics &g) {
    // Written as a negated test so that NaN draws nothing, just as 0 does.
    if (!(progress > 0)) return;
    g.setColour(qor::app::theme_colour(colourName ? colourName->name : "toolbar_active_unique"));
    g.fillRect(0, 0, static_cast<int>(static_cast<float>(getWidth()) * progress), getHeight());
}

namespace {

// The view reaches the bottom toolbar's progress and the drawer's width
// through its table of frame calls.
ToolbarProgressComponent *bottom_progress(void *f) {
    // The pointer must have been made from a juce::Component pointer, since it is cast back to
    // that before the checked cast. A null or different component, a missing bottom bar or a
    // missing strip all give null.
    auto *frame = dynamic_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f));
    return frame && frame->bottomToolbar ? frame->bottomToolbar->progressBar.get() : nullptr;
}

// The constant exists to run this code during static initialisation, which fills the table before
// the program's main code starts. Calls for a frame without a progress strip do nothing.
const bool g_progress_calls = [] {
    qor::editor::patcherframe_bar_calls &calls = qor::editor::patcherframe_bars();
    calls.set_progress = [](void *f, double fraction) {
        if (ToolbarProgressComponent *bar = bottom_progress(f)) bar->setProgress(fraction);
    };
    calls.set_progress_colour = [](void *f, symbol *name) {
        if (ToolbarProgressComponent *bar = bottom_progress(f)) bar->setColourName(name);
    };
    calls.drawer_width = [](void *f) -> long {
        auto *frame = dynamic_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f));
        // A closed drawer, or a component that is not a patcher frame, has width 0.
        return frame && frame->drawerOpen ? frame->getDrawerWidth() : 0;
    };
    return true;
}();

}  // namespace

}  // namespace qor::editor::frame
