// What a patcher view asks of its window's frame.
#include "editor/frame/patcher_frame.h"
#include "editor/frame/patcher_tabs.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "editor/view/patcherview.h"

namespace qor::editor::frame {

namespace {

PatcherFrameComponent *as_frame(void *f) { return static_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f)); }

long unpinned_bits(void *f) {
    static const long bits[] = {8, 2, 1, 4};
    long result = 0;
    for (int p = 0; p < 4; ++p)
        if (auto *t = as_frame(f)->toolbar(p); t && t->hasItems() && !t->pinned) result |= bits[p];
    return result;
}

const bool installed = [] {
    patcherframe_calls &calls = patcherframe_table();
    calls.make = [](object *view) -> void * {
        return static_cast<juce::Component *>(new PatcherFrameComponent(view));
    };
    calls.destroy = [](void *f) { delete as_frame(f); };
    calls.bounds_for_canvas = [](void *f, t_rect *r) {
        const juce::Rectangle<int> b = as_frame(f)->getBoundsForPatcherComponentBounds(
            juce::Rectangle<double>(r->x, r->y, r->width, r->height).getSmallestIntegerContainer());
        *r = t_rect{static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
                    static_cast<double>(b.getHeight())};
    };
    calls.toolbar_changed = [](void *f) { as_frame(f)->toolbarChanged(); };
    calls.unpinned_toolbars = unpinned_bits;
    calls.rebuild_tabs = [](void *f) { as_frame(f)->updateTabs(); };
    calls.reorient_tabs = [](void *f) { as_frame(f)->reorientTabs(); };
    calls.current_tab_view = [](void *f) -> object * {
        auto *tabs = as_frame(f)->getTabs();
        return tabs ? tabs->currentTabView() : nullptr;
    };
    calls.close_patcher_drawer = [](void *f, symbol *name) { as_frame(f)->closePatcherDrawer(name); };
    calls.show_in_drawer = [](void *f, object *shown) { as_frame(f)->showPatcherViewInDrawer(shown, nullptr); };
    calls.show_obtrusive_errors = [](void *f) { as_frame(f)->updateObtrusiveErrors(); };
    calls.restart_toolbar_timers = [](void *f) {
        for (int p = 0; p < 4; ++p)
            if (auto *t = as_frame(f)->toolbar(p)) t->updateTimer();
    };
    return true;
}();

}  // namespace

}  // namespace qor::editor::frame
