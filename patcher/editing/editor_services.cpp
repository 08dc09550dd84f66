// The patcher's table of the editing layers' services.
#include "patcher/editing/editor_services.h"

#include "qor/qor.h"

namespace qor::patcher {
namespace {

editor_services g_services;
// Zero before any initialiser runs: the view layer files its entries from one.
constinit view_toolkit g_view_toolkit;

}  // namespace

void editor_services_set(const editor_services &services) { g_services = services; }

const editor_services &editor_services_get() { return g_services; }

void debug_report_counts(const char *instances_name, t_atom_long instances, const char *bytes_name,
                         t_atom_long &bytes, t_atom_long delta) {
    if (!g_services.debug_setformat) return;
    g_services.debug_setformat(gensym(instances_name), "l", static_cast<long>(instances));
    if (!g_services.debug_isenabled || !g_services.debug_isenabled()) return;
    bytes += delta;
    g_services.debug_setformat(gensym(bytes_name), "l", static_cast<long>(bytes));
}

void view_toolkit_set(const view_toolkit &toolkit) { g_view_toolkit = toolkit; }

const view_toolkit &view_toolkit_get() { return g_view_toolkit; }

}  // namespace qor::patcher
