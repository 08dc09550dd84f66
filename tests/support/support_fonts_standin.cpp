// The toolkit test's copy of the patcher view's toolkit set-up runs without
// the path layer and the application: there is no support folder, so no
// fonts folder to register.
#include "app/shell/qor_application.h"
#include "files/paths/standard_folders.h"

t_path path_getsupportpath(void) { return 0; }

void qor::app::QorApplication::iterateFontsFolder(t_path) {}
