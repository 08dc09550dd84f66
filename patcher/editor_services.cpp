// The patcher's table of the editing layers' services.
#include "patcher/editor_services.h"

namespace qor::patcher {
namespace {

editor_services g_services;

}  // namespace

void editor_services_set(const editor_services &services) { g_services = services; }

const editor_services &editor_services_get() { return g_services; }

}  // namespace qor::patcher
