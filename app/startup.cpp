// The application's early start-up.
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_scheduler.h"

extern "C" void qor_early_startup(int flags) {
    register_qorcore_interface();
    qorapplication_pumps_install();
    qor_core_init(flags);
}
