// What must hold for any bytes read back as a crash-recovery log, on a small
// saved patcher (two boxes and a cord): the log file is read, checked and
// replayed, and the same bytes as JSON are handed to
// "restoreundofromdictionary". Nothing crashes; a history that is refused,
// or that leaves both stacks empty, leaves the patcher as it was saved; a
// log is never loaded into a controller that already has a history; and
// whatever was replayed can be undone and redone without end.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "edit_undo_roundtrip.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::fuzz {

// The "Crash Recovery" folder below the data home (made by the first log).
inline std::string crash_log_folder() {
    static std::string found;
    if (!found.empty()) return found;
    const char *home = std::getenv("XDG_DATA_HOME");
    std::error_code ec;
    if (home)
        for (auto it = std::filesystem::recursive_directory_iterator(home, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory() && it->path().filename() == "Crash Recovery") found = it->path();
    return found;
}

// A saved patcher of two boxes joined by a cord.
inline object *crash_log_patcher() {
    object *p = qor::test::make_patcher();
    if (!p) return nullptr;
    t_jbox *a = qor::test::make_newobj(p, "pt.pass 1", 10, 10);
    t_jbox *b = qor::test::make_newobj(p, "pt.pass 2", 10, 80);
    if (a && b) qor::test::connect(p, a, 0, b, 0);
    object_attr_setlong(p, gensym("dirty"), 0);
    return p;
}

inline std::string crash_log_replay(const std::uint8_t *data, std::size_t size) {
    qor::test::install_patcher_standins();
    std::string failure;
    const std::string text(reinterpret_cast<const char *>(data), size);

    // The bytes as the log file of a freshly opened saved patcher.
    object *p = crash_log_patcher();
    if (!p) return "no patcher";
    object *c = jpatcher_get_controller(p);
    object_method(c, gensym("createlogfile"));
    const std::string name = static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name;
    const std::string folder = crash_log_folder();
    if (name.empty() || folder.empty()) {
        object_free(p);
        return "no log file";
    }
    std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << text;
    const std::string saved = edit_document(p);
    object_method(c, gensym("loadfromlogfile"));
    const bool history = jpatchercontroller_canundo(c) || jpatchercontroller_canredo(c);
    if (!history && edit_document(p) != saved) failure = "a log that left no history changed the patcher";
    // A second reading finds a history and loads nothing over it.
    if (failure.empty() && history) {
        const std::string now = edit_document(p);
        const t_atom_long serial = jpatchercontroller_topserialnumber(c);
        object_method(c, gensym("loadfromlogfile"));
        if (edit_document(p) != now || jpatchercontroller_topserialnumber(c) != serial)
            failure = "a log was loaded over a history";
    }
    for (int i = 0; i < 64 && jpatchercontroller_undo(c) == 0; ++i) {
    }
    for (int i = 0; i < 64 && jpatchercontroller_redo(c) == 0; ++i) {
    }
    object_free(p);  // deletes the log

    // The same bytes as the "undo" of a patcher document.
    if (failure.empty()) {
        object *q = crash_log_patcher();
        object *qc = q ? jpatcher_get_controller(q) : nullptr;
        if (t_dictionary *d = qc ? dictionary_fromjson(text.c_str()) : nullptr) {
            const std::string before = edit_document(q);
            const long r = jpatchercontroller_restoreundofromdictionary(qc, d);
            if (edit_document(q) != before) failure = "restoring a history replayed something";
            if (r != 0 && (jpatchercontroller_canundo(qc) || jpatchercontroller_canredo(qc)))
                failure = "a refused history was kept";
            for (int i = 0; i < 64 && jpatchercontroller_redo(qc) == 0; ++i) {
            }
            for (int i = 0; i < 64 && jpatchercontroller_undo(qc) == 0; ++i) {
            }
            object_free(d);
        }
        if (q) object_free(q);
    }
    sched_dequeue();
    qor::test::close_orphan_views();
    return failure;
}

}  // namespace qor::fuzz
