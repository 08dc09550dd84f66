// Stand-in for the cords' probes and animations until they come: the probe
// reads the outlet's last message when it is newer than the cord.
// The messages are added to the cord class when it registers.
#include <initializer_list>

#include "kernel/model/object_model.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

// "eventprobe_getdata" (selector, count: room in, atoms: a buffer): the
// outlet's last message when it came after the cord was connected; nonzero
// when it had more atoms than the room.
long cord_eventprobe_getdata(t_jpatchline *l, symbol **s, long *count, atom **atoms) {
    if (!s || !count || !atoms) return 0;
    const long room = *count;
    *s = nullptr;
    *count = 0;
    if (!l->outlet || room <= 0 || !*atoms) return 0;
    symbol *selector = nullptr;
    long n = room;
    t_atom_long serial = 0;
    const long more = outlet_cache_getdata(l->outlet, &selector, &n, atoms, &serial);
    if (serial <= l->connectserial || !selector) return 0;
    *s = selector;
    *count = n;
    return more ? 1 : 0;
}

void cord_nothing(t_jpatchline *) {}

void jpatchline_register_pending_drawing(qorclass *c) {
    class_addmethod(c, as_method(cord_eventprobe_getdata), "eventprobe_getdata", ARG_DIRECT, 0);
    for (const char *name : {"cancelanimations", "eventprobe_stop", "endprobe"})
        class_addmethod(c, as_method(cord_nothing), name, ARG_DIRECT, 0);
}

const bool g_hook_filed = [] {
    register_class_registration_hook("jpatchline", jpatchline_register_pending_drawing);
    return true;
}();

}  // namespace
