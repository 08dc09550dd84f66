// Class-registration hooks: modules file extra set-up for a class by its name,
// from static initialisers; the class's set-up runs them before registering it.
#include <map>
#include <string>
#include <vector>

#include "qor/qor_core.h"

namespace {

// Made on first use, so hooks filed from any static initialiser find it.
std::map<std::string, std::vector<class_registration_hook>> &hook_registry() {
    static std::map<std::string, std::vector<class_registration_hook>> registry;
    return registry;
}

}  // namespace

extern "C" {

void register_class_registration_hook(const char *classname, class_registration_hook hook) {
    if (!classname || !hook) return;
    hook_registry()[classname].push_back(hook);
}

void run_class_registration_with_name(qorclass *c, const char *name) {
    if (!name) return;
    auto &registry = hook_registry();
    auto it = registry.find(name);
    if (it == registry.end()) return;
    for (class_registration_hook hook : it->second) hook(c);
}

}  // extern "C"
