// The patcher's table of the editing layers' services.
#include "patcher/editing/editor_services.h"

#include <cstring>
#include <map>
#include <string>

#include "qor/qor.h"

namespace qor::patcher {
namespace {

editor_services g_services;
// Zero before any initialiser runs: the view layer files its entries from one.
constinit view_toolkit g_view_toolkit;

}  // namespace

void editor_services_set(const editor_services &services) { g_services = services; }

const editor_services &editor_services_get() { return g_services; }

namespace {

// The symbol of a kind's name. The names are the callers' literals, reported
// for every box made or freed: each is looked up once a thread, found again
// by its address (and its text, should a caller pass a buffer it reuses).
symbol *kind_name(const char *name) {
    constexpr int kKept = 8;
    thread_local const char *texts[kKept] = {};
    thread_local symbol *symbols[kKept] = {};
    thread_local int next = 0;
    for (int i = 0; i < kKept; ++i)
        if (texts[i] == name && std::strcmp(symbols[i]->name, name) == 0) return symbols[i];
    symbol *s = gensym(name);
    texts[next] = name;
    symbols[next] = s;
    next = (next + 1) % kKept;
    return s;
}

}  // namespace

void debug_report_counts(const char *instances_name, t_atom_long instances, const char *bytes_name,
                         t_atom_long &bytes, t_atom_long delta) {
    if (!g_services.debug_setformat) return;
    g_services.debug_setformat(kind_name(instances_name), "l", static_cast<long>(instances));
    if (!g_services.debug_isenabled || !g_services.debug_isenabled()) return;
    bytes += delta;
    g_services.debug_setformat(kind_name(bytes_name), "l", static_cast<long>(bytes));
}

void view_toolkit_set(const view_toolkit &toolkit) { g_view_toolkit = toolkit; }

const view_toolkit &view_toolkit_get() { return g_view_toolkit; }

namespace {
std::map<std::string, void (*)()> &interface_steps() {
    static std::map<std::string, void (*)()> steps;
    return steps;
}
}  // namespace

void interface_step_set(const char *name, void (*step)()) {
    if (name) interface_steps()[name] = step;
}

void (*interface_step_get(const char *name))() {
    if (!name) return nullptr;
    auto it = interface_steps().find(name);
    return it == interface_steps().end() ? nullptr : it->second;
}

// --- Watchpoint marks ----------------------------------------------------------------------------

namespace {
void (*g_watchpoint_marks_redraw)() = nullptr;
}  // namespace

void watchpoint_marks_redraw_set(void (*redraw)()) { g_watchpoint_marks_redraw = redraw; }

void watchpoint_marks_redraw_run() {
    if (g_watchpoint_marks_redraw) g_watchpoint_marks_redraw();
}

}  // namespace qor::patcher
