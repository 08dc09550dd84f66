// "route" of the controller: lays the cords given around the boxes as one
// undoable step that records each cord's `midpoints` before and after.
//
// The cords share one time limit: a command over many cords keeps the
// window as long as one route may, and the cords left when it is spent get
// the plain layout ("lineup") without a search.
#include <vector>

#include "editor/cords/cord_routing.h"
#include "editor/editing/controller.h"

namespace qor::editing {

namespace {

long route_cords_imp(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<object *> cords;
    for (long i = 0; i < ac; ++i)
        if (object *l = resolve_cord(x, av + i)) cords.push_back(l);
    const bool rec = recording(x);
    if (rec) {
        begin_command(x, "route");
        saveattr(x, x->transaction->undoinvocations, static_cast<long>(cords.size()), cords.data(), S("midpoints"));
    }
    const double deadline = qor::cords::route_clock_ms() + qor::cords::kRouteTimeLimit;
    for (object *l : cords) qor::cords::route_until(reinterpret_cast<t_jpatchline *>(l), deadline);
    if (rec) {
        saveattr(x, x->transaction->doinvocations, static_cast<long>(cords.size()), cords.data(), S("midpoints"));
        end(x);
    }
    return 0;
}

}  // namespace

void add_route_edits(qorclass *c) { add_atoms_message(c, "route", route_cords_imp); }

}  // namespace qor::editing
