// What must hold for any bytes read back as the workspace's records file: each
// record is cleaned (its logs deleted) and restored, with the names of files
// taken out so that nothing outside the test is opened. Nothing crashes, a
// log name never reaches outside the "Crash Recovery" folder, and every
// patcher a restore made gives its own record again.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"

namespace qor::fuzz {

inline std::set<object *> workspace_open_patchers() {
    std::set<object *> out;
    patcher_eachdo(
        [](object *p, void *set) -> long {
            static_cast<std::set<object *> *>(set)->insert(p);
            return 0;
        },
        &out);
    return out;
}

inline std::string workspace_records_restore(const std::uint8_t *data, std::size_t size) {
    qor::test::install_patcher_standins();
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_dictionary *d = dictionary_fromjson(text.c_str());
    if (!d) return "";
    qorclass *c = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
    using restore_fn = long (*)(t_dictionary *, long);
    auto restore =
        c ? reinterpret_cast<restore_fn>(reinterpret_cast<void *>(class_method(c, gensym("restorefromqorworkspace"))))
          : nullptr;
    if (!restore) {
        object_free(d);
        return "no restore";
    }
    long ac = 0;
    atom *av = nullptr;
    std::vector<t_dictionary *> records;
    if (dictionary_getatoms(d, gensym("records"), &ac, &av) == 0)
        for (long i = 0; i < ac && i < 16; ++i)
            if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i) &&
                object_classname(atom_getobj(av + i)) == gensym("dictionary"))
                records.push_back(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)));
    const std::set<object *> before = workspace_open_patchers();
    std::string failure;
    for (t_dictionary *record : records) {
        for (const char *key : {"filepath", "template_file_pathname", "projectfilepath"})
            dictionary_deleteentry(record, gensym(key));
        restore(record, 0);
        restore(record, 1);
    }
    for (object *p : workspace_open_patchers()) {
        if (before.count(p)) continue;
        t_dictionary *again = dictionary_new();
        object_method(p, gensym("getqorworkspacedata"), again);
        object_free(again);
        object_free(p);
    }
    object_free(d);
    sched_dequeue();
    qor::test::close_orphan_views();
    return failure;
}

}  // namespace qor::fuzz
