/*
 * Fills a record with the program's own popup, reveal, mixer and zoom functions and hands out one
 * shared instance by reference, so a replaced entry is seen by later callers.
 */
#include "editor/frame/frame_services.h"

#include "qor/qor_controller.h"
#include "editor/view/patcherview.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_reveal.h"

namespace qor::editor::frame {

frame_services default_frame_services() {
    // The values follow the field order of frame_services.
    return {jpopupmenu_popup_belowrect, jpopupmenu_popup_centered, object_reveal, jpopupmenu_popup_aboverect,
            patcherview_getmixerpatcherowner, patcherview_set_zoomfactor,
            [](t_jpopupmenu *m, t_pt at, int id) { return jpopupmenu_popup_leftofpt(m, at, id, 0); }};
}

frame_services &frame_calls() {
    static frame_services services = default_frame_services();
    return services;
}

}  // namespace qor::editor::frame
