// The microphone permission. This desktop asks no permission to record, so
// access counts as authorised and as asked; a request still answers on the
// main thread, through the kernel's deferred queue, as the desktop's reply
// would. The denial message keeps its text, button and identifier, with no
// settings page to open.
#include "app/console/console_window.h"
#include "app/pending_services.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

using qor::kernel::as_method;

namespace {

qorclass *s_class = nullptr;

// The answer on the main thread. The request holds the object only weakly:
// an object freed before the queue runs is not told.
void deliver(void *, symbol *, short argc, atom *argv) {
    if (argc < 2 || !argv) return;
    object *weak = atom_getobj(argv + 1);
    if (!weak) return;
    if (auto *x = static_cast<object *>(weakptr_lock(weak))) {
        object_method(x, S("audiocaptureauth"), reinterpret_cast<void *>(atom_getlong(argv)));
        weakptr_unlock(weak);
    }
    object_free(weak);
}

}  // namespace

extern "C" {

void avauthchecker_init(void) {
    if (s_class) return;
    qorclass *c = class_new("avauthchecker", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(S("nobox"), c);
    s_class = c;
}

long avauthchecker_hasaudioauthorization(void) { return 1; }

long avauthchecker_hasrequestedaudioauthorization(void) { return 1; }

void avauthchecker_requestaudioauthorization(object *x) {
    if (!x) return;  // asked, with no one to tell
    weakptr_initclass();
    object *weak = weakptr_new(x);
    if (!weak) return;
    atom answer[2];
    atom_setlong(answer, 1);  // granted
    atom_setobj(answer + 1, weak);
    if (!defer_low(nullptr, as_method(deliver), S("audiocaptureauth"), 2, answer)) object_free(weak);
}

void avauthchecker_warnaudiocapturedenied(void) {
    qorwindowcontroller_showstandalone();
    object *patcher = qorwindowcontroller_getstandalonepatcher();
    if (patcher)
        jpatcher_error_obtrusive(patcher, nullptr, "audio capture not authorized", "authorize", nullptr,
                                 S("authaudiocapture"));
    else
        error("audio capture not authorized");
}

}  // extern "C"
