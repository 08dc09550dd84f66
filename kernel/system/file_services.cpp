// The kernel's table of the file layer's services.
#include "kernel/system/file_services.h"

namespace qor::kernel {
namespace {

// Keeps one copy of the file layer's function pointers and tests the pointer before each call
// through it, so a service left null answers false and the caller's outputs stay as they were. No
// lock guards the copy, so it has to be filled before other threads call in.
file_services g_services;

}  // namespace

void file_services_set(const file_services &services) { g_services = services; }

bool file_path_to_native(const char *text, char *native) {
    return g_services.path_to_native && g_services.path_to_native(text, native);
}

bool file_item_native_path(t_path folder, const char *name, const char *caller, std::string &native) {
    return g_services.item_native_path && g_services.item_native_path(folder, name, caller, native);
}

bool file_name_is_single(const char *name, const char *caller) {
    return g_services.name_is_single && g_services.name_is_single(name, caller);
}

bool file_settings_item_native_path(const char *name, const char *caller, std::string &native) {
    return g_services.settings_item_native_path && g_services.settings_item_native_path(name, caller, native);
}
bool file_search_scope(search_scope &scope) { return g_services.scope_of_search && g_services.scope_of_search(scope); }

}  // namespace qor::kernel
