// Zooming around a point belongs to the editor: in the runtime application
// (the target the test programs run as unless told otherwise) neither a step,
// a given zoom nor the zoom key changes a view. On an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

using namespace qor::editor;

TEST(ZoomInTheRuntime, NeitherAStepNorAGivenZoomChangesTheView) {
    ASSERT_EQ(qor_target_flags_get() & 0x21, 0) << "runs as the runtime application";
    qor::test::gui_session &session = qor::test::shared_gui_session();
    if (!session.ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
    auto *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    auto *v = static_cast<object *>(object_new_typed(
        gensym("nobox"), gensym("patcherview"), 2,
        std::vector<atom>{qor::test::O(p), qor::test::S("")}.data()));
    ASSERT_NE(v, nullptr);
    PatcherComponent *c = as_view(v)->canvas;
    ASSERT_NE(c, nullptr);
    t_pt point{50, 50};
    for (double zoom : {0.0, 2.0}) {
        patcherview_zoom_aroundpoint(v, true, &point, zoom);
        patcherview_zoom_aroundpoint(v, false, nullptr, zoom);
        EXPECT_EQ(c->zoomController->getZoomFactor(), 1.0) << zoom;
    }
    // Nor does the zoom key command (what the canvas sends it directly).
    method key = object_method_direct_getmethod(v, gensym("zoomkey"));
    ASSERT_NE(key, nullptr);
    for (long direction : {1L, -1L}) {
        atom a = qor::test::L(direction);
        qor::kernel::fn_cast<void (*)(object *, long, atom *, double, double)>(key)(v, 1, &a, 50, 50);
        EXPECT_EQ(c->zoomController->getZoomFactor(), 1.0) << direction;
    }
    object_free(v);
    object_free(p);
}

}  // namespace
