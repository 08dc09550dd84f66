// Laying out the bends of cords as one undoable step: "alignlines" lines the
// cords up, "route" lays them around the boxes. Each records every cord's
// `midpoints` before and after.
//
// The cords of one "route" share one time limit: a command over many cords
// keeps the window as long as one route may, and the cords left when it is
// spent get the plain layout ("lineup") without a search.
#include <vector>

#include "editor/cords/cord_routing.h"
#include "editor/editing/controller.h"

namespace qor::editing {

long edit_cord_bends(t_jpatchercontroller *x, long ac, atom *av, const char *command,
                     const std::function<void(t_jpatchline *)> &change) {
    std::vector<object *> cords;
    for (long i = 0; i < ac; ++i)
        if (object *l = resolve_cord(x, av + i)) cords.push_back(l);
    const bool rec = recording(x);
    if (rec) {
        begin_command(x, command);
        saveattr(x, x->transaction->undoinvocations, static_cast<long>(cords.size()), cords.data(), S("midpoints"));
    }
    for (object *l : cords) change(reinterpret_cast<t_jpatchline *>(l));
    if (rec) {
        saveattr(x, x->transaction->doinvocations, static_cast<long>(cords.size()), cords.data(), S("midpoints"));
        end(x);
    }
    return 0;
}

namespace {

long route_cords_imp(t_jpatchercontroller *x, long ac, atom *av) {
    const double deadline = qor::cords::route_clock_ms() + qor::cords::kRouteTimeLimit;
    return edit_cord_bends(x, ac, av, "route", [deadline](t_jpatchline *l) { qor::cords::route_until(l, deadline); });
}

}  // namespace

void add_route_edits(qorclass *c) { add_atoms_message(c, "route", route_cords_imp); }

}  // namespace qor::editing
