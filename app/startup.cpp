// The application's early start-up.
#include "qor/qor.h"
#include "qor/qor_app.h"

extern "C" void qor_early_startup(int flags) {
    register_qorcore_interface();
    qor_core_init(flags);
}
