// The microphone permission. This desktop asks no permission to record, so
// access counts as authorised and as asked; a request still answers on the
// main thread, through the kernel's deferred queue, as the desktop's reply
// would. The denial message keeps its text, button and identifier, with no
// settings page to open.
#include "app/pending_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

using qor::kernel::as_method;

namespace {

symbol *S(const char *s) { return gensym(s); }

qorclass *s_class = nullptr;

void deliver(object *x, symbol *, short argc, atom *argv) {
    if (x && argc > 0 && argv) object_method(x, S("audiocaptureauth"), reinterpret_cast<void *>(atom_getlong(argv)));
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
    atom granted;
    atom_setlong(&granted, 1);
    defer_low(x, as_method(deliver), S("audiocaptureauth"), 1, &granted);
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
