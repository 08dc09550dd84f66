// What a patcher view asks of its window's frame.
#include <cmath>

#include "editor/canvas/patcher_component.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/patcher_tabs.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "editor/text/find_bar.h"
#include "editor/view/patcherview.h"

namespace qor::editor::frame {

namespace {

// The handle was made from a juce::Component pointer, so it has to be cast back to Component
// before going down to the frame. A direct cast from void could give a wrong address if Component
// is not at the start of the frame object.
PatcherFrameComponent *as_frame(void *f) { return static_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f)); }

// Collects the toolbars that have items but are not pinned, one bit each. The bits do not follow
// the index order: toolbars 0 and 2 unpinned give 8 + 1 = 9. A missing or empty toolbar adds
// nothing.
long unpinned_bits(void *f) {
    static const long bits[] = {8, 2, 1, 4};
    long result = 0;
    for (int p = 0; p < 4; ++p)
        if (auto *t = as_frame(f)->toolbar(p); t && t->hasItems() && !t->pinned) result |= bits[p];
    return result;
}

// Null until show_find has made the bar, so callers have to check the result.
FindComponent *find_bar(void *f) { return static_cast<FindComponent *>(as_frame(f)->findBar.get()); }

// The whole pixels that cover a canvas rectangle a script asked for. Edges
// beyond what a screen can hold are held at a bound that leaves room for the
// frame around them (the window is then fitted to the monitor), and an edge
// that is not a number lies at 0.
juce::Rectangle<int> canvas_pixels(const t_rect &r) {
    // The near edges round down and the far edges round up, so no part of the canvas is cut off.
    // With x 10.4 and width 20.3, left is 10 and right is the ceiling of 30.7, or 31, giving a
    // width of 21 where rounding the width alone could give 20.
    const int left = to_edge_pixel(std::floor(r.x)), top = to_edge_pixel(std::floor(r.y));
    const int right = to_edge_pixel(std::ceil(r.x + r.width)), bottom = to_edge_pixel(std::ceil(r.y + r.height));
    return {left, top, right - left, bottom - top};
}

constexpr int kFindBarHeight = 26;
constexpr int kFindBarSlideMs = 150;

void show_find(void *f, object *master, bool selectall) {
    PatcherFrameComponent *frame = as_frame(f);
    // The bar is made on first use and kept by the frame, so its text and flags last while it is
    // hidden.
    if (!frame->findBar) {
        frame->findBar = std::make_unique<FindComponent>(selectall);
        frame->findBar->setSize(frame->getWidth(), kFindBarHeight);
    }
    FindComponent *bar = find_bar(f);
    bar->setSelectAllVisible(selectall);
    // The master is set before the bar slides in and is activated, so that a search started from
    // it already has its target.
    bar->setFindMaster(master);
    frame->setBarVisible(frame->findContainer.get(), bar, true, kFindBarSlideMs);
    bar->activateFind(true);
}

// Slides the bar up behind the top toolbar; it stays in its container.
void hide_find(void *f) {
    PatcherFrameComponent *frame = as_frame(f);
    FindComponent *bar = find_bar(f);
    // Does nothing when the bar was never made or is not showing, so it can be called at any time.
    if (!bar || !frame->findContainer || !frame->findContainer->showsBar()) return;
    // The bar is deactivated before it starts to slide away.
    bar->activateFind(false);
    frame->setBarVisible(frame->findContainer.get(), nullptr, false, kFindBarSlideMs);
}

// After a change of lock: the bar takes the mode's master and shows when
// that mode had it open; a bar never shown stays unmade until it is.
void find_follow_mode(void *f, object *master, bool visible, bool selectall) {
    PatcherFrameComponent *frame = as_frame(f);
    FindComponent *bar = find_bar(f);
    if (!bar) {
        if (visible) show_find(f, master, selectall);
        return;
    }
    bar->setFindMaster(master);
    bar->setSelectAllVisible(selectall);
    bar->resized();
    if (!frame->findContainer) return;
    // A slide is started when the wanted state differs from the present one, so a change of mode
    // that keeps the bar open does not animate it again.
    const bool open = frame->findContainer->showsBar();
    if (visible && !open)
        frame->setBarVisible(frame->findContainer.get(), bar, true, kFindBarSlideMs);
    else if (!visible && open)
        frame->setBarVisible(frame->findContainer.get(), nullptr, false, kFindBarSlideMs);
}

// The bar shows when its container holds it fully slid in.
bool find_is_open(void *f) {
    PatcherFrameComponent *frame = as_frame(f);
    return find_bar(f) && frame->findContainer && frame->findContainer->getBar() == frame->findBar.get() &&
           frame->findContainer->showsBar() && !frame->findContainer->isSliding();
}

// The constant exists for its initializer, which fills the call table while this file's static
// objects are set up. The view code then reaches the frame through these entries, without needing
// the frame's types.
const bool installed = [] {
    patcherframe_calls &calls = patcherframe_table();
    // The pointer is turned into a Component before it becomes void, which is the form as_frame
    // expects.
    calls.make = [](object *view) -> void * {
        return static_cast<juce::Component *>(new PatcherFrameComponent(view));
    };
    calls.destroy = [](void *f) { delete as_frame(f); };
    // Replaces the rectangle in place: a canvas area goes in and the frame bounds that surround it
    // come out.
    calls.bounds_for_canvas = [](void *f, t_rect *r) {
        const juce::Rectangle<int> b = as_frame(f)->getBoundsForPatcherComponentBounds(canvas_pixels(*r));
        *r = t_rect{static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
                    static_cast<double>(b.getHeight())};
    };
    calls.toolbar_changed = [](void *f) { as_frame(f)->toolbarChanged(); };
    calls.repaint_toolbars = [](void *f) { as_frame(f)->repaintToolbars(); };
    calls.unpinned_toolbars = unpinned_bits;
    calls.rebuild_tabs = [](void *f) { as_frame(f)->updateTabs(); };
    calls.reorient_tabs = [](void *f) { as_frame(f)->reorientTabs(); };
    calls.tabs_component = [](void *f) -> juce::Component * { return as_frame(f)->getTabs(); };
    // A frame without tabs answers null.
    calls.current_tab_view = [](void *f) -> object * {
        auto *tabs = as_frame(f)->getTabs();
        return tabs ? tabs->currentTabView() : nullptr;
    };
    calls.close_patcher_drawer = [](void *f, symbol *name) { as_frame(f)->closePatcherDrawer(name); };
    calls.show_in_drawer = [](void *f, object *shown) { as_frame(f)->showPatcherViewInDrawer(shown, nullptr); };
    calls.drawer_open = [](void *f) { return as_frame(f)->drawerOpen; };
    calls.in_drawer = [](void *f) { return as_frame(f)->isInDrawer(); };
    calls.show_obtrusive_errors = [](void *f) { as_frame(f)->updateObtrusiveErrors(); };
    // Grows a canvas rectangle by the bars around it, moving the top and left edges outward so the
    // canvas keeps its place. With 40 pixels of top bars, a 200-pixel browser and a 20-pixel clue
    // bar, x 300, y 100, 500 by 300 becomes x 100, y 60, 700 by 360.
    calls.grow_saverect = [](void *f, t_rect *r) {
        PatcherFrameComponent *frame = as_frame(f);
        const int top = frame->getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
        r->y -= top;
        r->height += top;
        if (frame->browserContainer && frame->browserContainer->getBar()) {
            const int left = frame->browserContainer->getWidth();
            r->x -= left;
            r->width += left;
        }
        // The clue bar adds height without moving y, so the rectangle grows downward here.
        if (frame->clueContainer && frame->clueContainer->showsBar()) r->height += frame->clueContainer->getHeight();
    };
    // Null while the drawer is closed, whatever tab name the frame still holds.
    calls.drawer_tab = [](void *f) -> symbol * {
        PatcherFrameComponent *frame = as_frame(f);
        return frame->drawerOpen ? frame->drawerTab : nullptr;
    };
    calls.find_show = show_find;
    calls.find_hide = hide_find;
    calls.find_follow_mode = find_follow_mode;
    calls.find_is_open = find_is_open;
    calls.close_format_palette = [](void *f) {
        if (as_frame(f)->formatPaletteShown()) as_frame(f)->setFormatPaletteVisible(false);
    };
    // False means there is no bar or nowhere to put the text; the string is then left untouched.
    calls.find_get_text = [](void *f, std::string *text) {
        FindComponent *bar = find_bar(f);
        if (!bar || !text) return false;
        *text = bar->getFindText().toStdString();
        return true;
    };
    calls.find_set_text = [](void *f, const char *text) {
        if (FindComponent *bar = find_bar(f)) bar->setFindText(juce::String::fromUTF8(text));
    };
    // A result of 0 can mean either that no flags are set or that no bar has been made.
    calls.find_get_flags = [](void *f) -> unsigned long {
        FindComponent *bar = find_bar(f);
        return bar ? bar->getFindFlags() : 0;
    };
    calls.find_set_flags = [](void *f, unsigned long flags) {
        if (FindComponent *bar = find_bar(f)) bar->setFindFlags(flags);
    };
    // Result 1 goes to the first text; every other number goes to the second.
    calls.find_set_result = [](void *f, int which, const char *text) {
        FindComponent *bar = find_bar(f);
        if (!bar) return;
        if (which == 1)
            bar->setFindResult1Text(juce::String::fromUTF8(text));
        else
            bar->setFindResult2Text(juce::String::fromUTF8(text));
    };
    calls.find_set_enablement = [](void *f, bool on) {
        if (FindComponent *bar = find_bar(f)) bar->setFindEnablement(on);
    };
    calls.show_tab_of_view = [](void *f, object *view) {
        PatcherTabbedComponent *tabs = as_frame(f)->getTabs();
        if (!tabs || !view) return false;
        const auto &entries = tabs->entries();
        // An entry's position is used as its tab index, so the entries have to stay in the same
        // order as the tabs. The first match wins, and false is returned when no tab shows the
        // view.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i]->liveView() == view) {
                tabs->setCurrentTabIndex(static_cast<int>(i), true);
                return true;
            }
        return false;
    };
    // A null title or text is written as an empty string, and without a strip the call is dropped.
    calls.write_info = [](void *f, long kind, long index, const char *title, const char *text) {
        if (auto *strip = as_frame(f)->getInfoStrip())
            strip->activate(kind, index, juce::String::fromUTF8(title ? title : ""),
                            juce::String::fromUTF8(text ? text : ""));
    };
    calls.clear_info = [](void *f, long kind, long atonce) {
        if (auto *strip = as_frame(f)->getInfoStrip()) strip->clear(kind, atonce != 0);
    };
    // The strip offers its menu while it shows a title.
    calls.show_info_menu = [](void *f) {
        auto *strip = as_frame(f)->getInfoStrip();
        if (strip && strip->isVisible() && strip->getTitle().isNotEmpty()) strip->showMenu();
    };
    calls.set_cluebar_visible = [](void *f, bool show) { as_frame(f)->setClueBarVisible(show); };
    calls.show_save_by_name = [](void *f, object *owner) { as_frame(f)->showSaveByName(owner); };
    calls.add_click_screen = [](void *f, object *owner, const long border[4]) {
        as_frame(f)->addClickScreen(owner, border);
    };
    calls.remove_click_screen = [](void *f) { as_frame(f)->removeClickScreen(); };
    // A frame need not have all four toolbars, so each one is checked before use.
    calls.restart_toolbar_timers = [](void *f) {
        for (int p = 0; p < 4; ++p)
            if (auto *t = as_frame(f)->toolbar(p)) t->updateTimer();
    };
    // A toolbar can also exist without a factory, and it is then skipped.
    calls.update_toolbars = [](void *f) {
        for (int p = 0; p < 4; ++p)
            if (auto *t = as_frame(f)->toolbar(p); t && t->factory) t->factory->updateToolbar();
    };
    return true;
}();

}  // namespace

}  // namespace qor::editor::frame
