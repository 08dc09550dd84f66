// The application's start-up step for the built-in interface classes, in
// their fixed order. A class not written yet keeps its place as a logged
// step that does nothing.
#include "kernel/foundation/logged_step.h"
#include "objects/builtin_classes.h"
#include "objects/midi/midi_classes.h"
#include "patcher/editing/patcher_tabs.h"
#include "qor/qor_internals.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_menus.h"
#include "qor/qor_patcherobjects.h"

namespace {

using qor::kernel::logged_step;

void pending(const char *name) { logged_step(name, [] {}); }

}  // namespace

extern "C" void internals_initclass(void) {
    qor_internals_init();          // the built-in objects, not logged one by one
    qor_patcher_internals_init();  // logs its own steps
    logged_step("menubar_initclass", menubar_initclass);
    logged_step("loadbang_initclass", loadbang_initclass);
    logged_step("follow_initclass", follow_initclass);
    logged_step("key_initclass", key_initclass);
    logged_step("keyup_initclass", keyup_initclass);
    logged_step("patchertabimpl_initclass", patchertabimpl_initclass);
    pending("paraminfo_initclass");
    // The MIDI objects' shared interface set-up, once for each of their classes.
    for (const char *midi : {"bendin", "bendout", "ctlin", "ctlout", "midiin", "xmidiin", "notein", "noteout",
                             "midiout", "pgmin", "pgmout", "polyin", "polyout", "rtin", "sysexin", "touchin",
                             "touchout"})
        logged_step("midicommon_ui_initclass", midi, [midi] { midicommon_ui_initclass(midi); });
    logged_step("pcontrol_initclass", pcontrol_initclass);
    pending("toolfile_initclass");
    logged_step("send_ui_initclass", send_ui_initclass);
    logged_step("receive_ui_initclass", receive_ui_initclass);
    logged_step("through_ui_initclass", through_ui_initclass);
}
