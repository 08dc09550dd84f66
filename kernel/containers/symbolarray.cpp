// Sorting arrays of symbols by name, and ASCII lower-casing.
#include <cstring>

#include "kernel/containers/containers.h"
#include "qor/qor_linklist.h"
#include "qor/qor_object.h"

namespace {

const char *name_of(void *s) {
    const auto *sym = static_cast<const symbol *>(s);
    return sym && sym->name ? sym->name : "";
}

// The merge takes the earlier run's symbol when its name is not after the
// later run's: equal names keep their order.
t_atom_long name_not_after(void *a, void *b) { return std::strcmp(name_of(a), name_of(b)) <= 0; }

}  // namespace

extern "C" {

long symbolarray_sort(long count, symbol **symbols) {
    if (count <= 0) return 0;
    if (!symbols) return -1;
    t_linklist *list = linklist_new_locktype(LOCKTYPE_NONE);  // private to this call
    if (!list) return -1;
    linklist_flags(list, OWNFLAG_DATA);
    for (long i = 0; i < count; ++i) {
        if (linklist_append(list, symbols[i]) < 0) {
            linklist_chuck(list);
            return -1;
        }
    }
    linklist_sort(list, name_not_after);
    linklist_makearray(list, reinterpret_cast<void **>(symbols), count);
    linklist_chuck(list);
    return 0;
}

void lower_string(char *text) {
    if (!text) return;
    for (char *p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
}

}  // extern "C"
