// The qor program: starts the system as the runtime application and quits.
#include "qor/qor.h"
#include "qor/qor_app.h"

int main() {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_core_deinit();
    return 0;
}
