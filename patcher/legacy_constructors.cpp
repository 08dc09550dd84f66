// The object maker's constructors for old text patchers: "#N vpatcher"
// makes a patcher (or hands back the one a paste reuses), "#N picture" a
// picture, "#N comlet" keeps the text of an inlet or outlet comment, and
// "#N vpreset" the holder of a legacy preset's slots and "#N vtable" a table.
#include <climits>
#include <utility>

#include "patcher/patcher_records.h"
#include "patcher/preset_contents.h"

namespace {

using qor::patcher::as_method;
using qor::patcher::is_patcher;

// Atom buffers and typed messages count their atoms in a short: a longer
// list keeps its start.
short short_count(long argc) { return static_cast<short>(argc < 0 ? 0 : (argc > SHRT_MAX ? SHRT_MAX : argc)); }

symbol *pound_PO() {
    static symbol *const s = gensym("#PO");
    return s;
}

}  // namespace

extern "C" {

// left, top, right and bottom of the window, as the old format gives them.
// While a legacy text is pasted into an existing patcher, the paste binds
// "#PO" to that patcher, and the text's "#N vpatcher" line takes it over
// (once) instead of making a patcher of its own.
object *vpatcher_new(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom) {
    auto *reused = static_cast<object *>(pound_PO()->binding);
    if (is_patcher(reused)) {
        pound_PO()->binding = nullptr;
        return reused;
    }
    // Corners given the wrong way round (a damaged file) still make a window
    // of positive size.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    atom args[6];
    atom_setfloat(args + 0, static_cast<float>(left));
    atom_setfloat(args + 1, static_cast<float>(top));
    // In floating point: the difference of two extreme integers does not fit one.
    atom_setfloat(args + 2, static_cast<float>(static_cast<double>(right) - static_cast<double>(left)));
    atom_setfloat(args + 3, static_cast<float>(static_cast<double>(bottom) - static_cast<double>(top)));
    atom_setlong(args + 4, 1);  // locked
    atom_setlong(args + 5, 0);  // not shown
    return static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 6, args));
}

object *qpicture_new(symbol *, long, atom *) {
    return static_cast<object *>(object_new(gensym("nobox"), gensym("picture")));
}

// The comment of a legacy inlet or outlet: kept in one buffer for the
// process, bound to "g_inout_binlet", where the inlet or outlet made next
// finds it.
object *comlet_new(symbol *, long argc, atom *argv) {
    static t_binbuf *buffer = nullptr;
    if (!buffer) buffer = binbuf_new();
    if (!buffer) return nullptr;
    gensym("g_inout_binlet")->binding = reinterpret_cast<object *>(buffer);
    binbuf_set(buffer, nullptr, short_count(argc), argv);
    return nullptr;
}

// An old table box: made as "table" with the same arguments, through the
// object maker's lookup by class name.
object *vtable_new(symbol *, long argc, atom *argv) {
    auto *maker = static_cast<object *>(gensym("#N")->binding);
    if (!maker) return nullptr;
    return static_cast<object *>(typedmess(maker, gensym("table"), short_count(argc), argv));
}

void qnew_register_qorpatcher(qorclass *c) {
    class_addmethod(c, as_method(vpatcher_new), "vpatcher", ARG_LONG, ARG_LONG, ARG_LONG, ARG_LONG, 0);
    class_addmethod(c, as_method(vpreset_new), "vpreset", ARG_DEFLONG, 0);
    class_addmethod(c, as_method(qpicture_new), "picture", ARG_ATOMS, 0);
    class_addmethod(c, as_method(comlet_new), "comlet", ARG_ATOMS, 0);
    class_addmethod(c, as_method(vtable_new), "vtable", ARG_ATOMS, 0);
    class_addmethod(c, as_method(opened_new), "opened", ARG_DEFSYM, ARG_DEFSYM, 0);
}

}  // extern "C"

namespace {

// Filed before the kernel makes the object maker, which runs its hooks then.
const bool g_qorpatcher_hook_filed = [] {
    register_class_registration_hook("#N", qnew_register_qorpatcher);
    return true;
}();

}  // namespace
