// The application's start-up step for the built-in classes.
#include "objects/midi/midi_classes.h"
#include "qor/qor_internals.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_loadbang.h"

extern "C" void internals_initclass(void) {
    qor_internals_init();
    qor_patcher_internals_init();
    follow_initclass();
}
