// The patcher's table of the editing layers' services.
#include "patcher/editor_services.h"

namespace qor::patcher {
namespace {

editor_services g_services;
// Zero before any initialiser runs: the view layer files its entries from one.
constinit view_toolkit g_view_toolkit;

}  // namespace

void editor_services_set(const editor_services &services) { g_services = services; }

const editor_services &editor_services_get() { return g_services; }

void view_toolkit_set(const view_toolkit &toolkit) { g_view_toolkit = toolkit; }

const view_toolkit &view_toolkit_get() { return g_view_toolkit; }

}  // namespace qor::patcher
