// The receiver's device-file and collective commands: "maketzdv" packs a
// patcher file into a device file beside it, "dumpxpcolls" traces the
// collective reader, and "checkpatcherversion" warns about a patcher or
// device made by a newer major version.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/receiver/receiver.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::kernel::as_method;

using qor::kernel::fourcc;

bool is_kind_name(symbol *s) {
    static const char *const names[] = {"",  "audio",      "a", "midi", "m", "instrument", "i",
                                        "notealgorithm_generator", "notealgorithm_transformation"};
    for (const char *n : names)
        if (s == gensym(n)) return true;
    return false;
}

void qor_maketzdv(t_qor *, symbol *, long argc, atom *argv) {
    const char *kind = "";
    bool kindgiven = false;
    if (argc > 0 && atom_gettype(argv) == ATOM_SYM && is_kind_name(atom_getsym(argv))) {
        kind = atom_getsym(argv)->name;
        kindgiven = true;
    }
    char name[QOR_PATH_CHARS] = {};
    t_path path = 0;
    const t_fourcc types[] = {fourcc("JSON"), fourcc("qorb"), fourcc("TEXT")};
    if (argc == 2) {
        const atom *file = kindgiven ? argv + 1 : argv;
        if (atom_gettype(file) == ATOM_SYM) std::snprintf(name, sizeof name, "%s", atom_getsym(file)->name);
        t_fourcc type = 0;
        if (name[0] && locatefile_extended(name, &path, &type, types, 3) != 0) name[0] = 0;
    } else if (argc >= 3) {
        if (atom_gettype(argv + 1) == ATOM_SYM) std::snprintf(name, sizeof name, "%s", atom_getsym(argv + 1)->name);
        path = static_cast<t_path>(atom_getlong(argv + 2));
    }
    if (!name[0]) {
        t_fourcc type = 0;
        if (interface_open_dialog(name, &path, &type, types, 3) != 0 || !name[0]) return;
    }
    const char *annotation = argc >= 4 && atom_gettype(argv + 3) == ATOM_SYM ? atom_getsym(argv + 3)->name : nullptr;
    tzdv_write(kind, name, path, annotation);
}

void qor_dumpxpcolls(t_qor *, long on) { xpcoll_setdebug(on); }

// This application's version, from its version text (major.minor.revision).
void own_version(long *major, long *minor, long *revision) {
    *major = *minor = *revision = 0;
    std::sscanf(QOR_VERSION_TEXT, "%ld.%ld.%ld", major, minor, revision);
}

long qor_checkpatcherversion(t_qor *, long major, long, long) {
    long own = 0, minor = 0, revision = 0;
    own_version(&own, &minor, &revision);
    if (own >= major) return 0;
    post("You are opening a patcher or device created with Qor %ld in an older", major);
    post("version of the software (%ld.%ld.%ld). It's possible that everything", own, minor, revision);
    post("will work just fine, but please be aware that some functionality");
    post("may not be backward-compatible. The newest version of the software");
    post("is available from https://hollowmere.com/qor");
    return 0;
}

}  // namespace

namespace qor::app {

void device_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_maketzdv), "maketzdv", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_dumpxpcolls), "dumpxpcolls", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_checkpatcherversion), "checkpatcherversion", ARG_DIRECT);
}

}  // namespace qor::app
