// The class-registration hooks filed when the library loads, in one table:
// for each class, its hooks run in the order of the table just before the
// class is registered. Features whose code sits above the application layer
// (the patch cord's view) file theirs themselves.
#include "app/shell/shell.h"
#include "files/preferences/preferences.h"
#include "patcher/boxes/object_box.h"
#include "patcher/documents/loadbang_queue.h"
#include "qor/qor.h"
#include "qor/qor_dictobj.h"

namespace {

struct class_hook {
    const char *classname;
    class_registration_hook hook;
};

constexpr class_hook kHooks[] = {
    {"qor", qor::files::preferences_qorclass},
    {"qor", qor::files::qorobj_register_defaults},
    {"qor", qor::app::qorobj_register_open},
    {"qor", qor::app::qorobj_register_desktop},
    {"defaults", qor::files::defaults_register_editor},
    {"dict", dictobj_register_editor},
    {"jpatcher", qor::patcher::jpatcher_register_loadbang},
    {"jpatcher", jpatcher_register_assist},
    {"juibogus", jbogus_register_editor},
};

const bool g_filed = [] {
    for (const class_hook &h : kHooks) register_class_registration_hook(h.classname, h.hook);
    return true;
}();

}  // namespace
