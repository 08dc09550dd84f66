// libFuzzer target: any bytes as the inspector's recent-attributes file and
// as the state an inspector keeps on its object (see
// inspector_recent_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "inspector_recent_checks.h"
#include "silent_kernel.h"

using namespace qor::editor::inspector;

// The font panel plays no part here.
void qor::editor::inspector::inspector_hand_font_target(long, atom *, object *) {}

namespace {

t_jinspector *g_inspector = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    jinspector_initclass();
    object *target = static_cast<object *>(object_new(gensym("nobox"), gensym("dictionary")));
    t_dictionary *d = dictionary_new();
    if (object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr)))
        dictionary_appendobject_flags(d, gensym("#P"), p, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, target);
    dictionary_appendatoms_flags(d, gensym("inspectees"), 1, &a, DICTIONARY_FLAG_REFERENCE);
    atom_setobj(&a, d);
    g_inspector = static_cast<t_jinspector *>(object_new_typed(gensym("box"), gensym("inspector"), 1, &a));
    object_free(d);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::inspector_recent_roundtrip(data, size, g_inspector);
    if (!failure.empty()) {
        std::fprintf(stderr, "inspector recent: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
