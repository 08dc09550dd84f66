// The qor program: starts the system as the runtime application, opens the
// files named on its command line, serves the main-thread pumps until a quit
// is asked for, and shuts down. With no patcher to run, it asks to quit as
// soon as its queue is first served.
#include <cstring>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_scheduler.h"

namespace {

void quit_when_idle(void *, symbol *, short, atom *) { qorapplication_pumps_quit(); }

// Opens one file named on the command line. Externals are loaded (their
// classes become available); other kinds of file cannot be opened yet.
void open_argument(const char *argument) {
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    if (path_frompathname(argument, &path, name) != 0) {
        object_error(nullptr, "%s: no such file", argument);
        return;
    }
    char suffix[FILEFORMAT_SUFFIX_CHARS] = "";
    t_fourcc type = 0;
    if (fileformat_ispkg(name, path, suffix, &type) && std::strcmp(suffix, ".qbo") == 0) {
        external_load(name, path, nullptr);
        return;
    }
    object_error(nullptr, "%s: cannot open this kind of file", argument);
}

}  // namespace

int main(int argc, char **argv) {
    // "--safemode" stands in for the modifier keys held at launch, which a
    // program started from a terminal or a script cannot be given.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--safemode") == 0) qor_safemode_set(1);
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0) {
            ++i;  // its level
            continue;
        }
        if (argv[i][0] == '-') continue;
        open_argument(argv[i]);
    }
    defer_low(nullptr, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&quit_when_idle)), nullptr, 0, nullptr);
    qorapplication_pumps_run(0);
    qor_shutdown();
    return 0;
}
