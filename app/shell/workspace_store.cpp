// The workspace's records file: while the editor runs, the records of the
// workspace's clients (the open top-level patchers) are kept in one JSON file
// of the Settings folder, rewritten whole after each change, beside a marker
// file on which the program holds an flock. A clean quit deletes both; a
// records file found at start-up without a live lock on its marker was left
// by a run that crashed, and its patchers are restored.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/shell/private_files.h"
#include "app/shell/workspace.h"
#include "app/widgets/dialogs_internal.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"

namespace {

constexpr const char *ws_kRecordsFile = "qorworkspace.json";
constexpr const char *ws_kMarkerFile = "qorworkspace.lock";
constexpr std::size_t ws_kRecordsCap = 16u * 1024 * 1024;

struct ws_records_store {
    bool active = false;
    int marker_fd = -1;
    std::string folder;
};

ws_records_store &ws_store() {
    static ws_records_store s;
    return s;
}

std::string ws_records_path() { return ws_store().folder + "/" + ws_kRecordsFile; }
std::string ws_marker_path() { return ws_store().folder + "/" + ws_kMarkerFile; }

void ws_write_records(t_qorworkspace *x) {
    if (!ws_store().active || !x->clients) return;
    static symbol *const get = gensym("getqorworkspacedata");
    std::vector<atom> records;
    const t_atom_long n = linklist_getsize(x->clients);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *client = static_cast<object *>(linklist_getindex(x->clients, static_cast<long>(i)));
        if (!client || !zgetfn(client, get)) continue;
        t_dictionary *record = dictionary_new();
        object_method(client, get, record);
        if (dictionary_getentrycount(record) == 0) {
            object_free(record);
            continue;
        }
        atom a;
        atom_setobj(&a, record);
        records.push_back(a);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, gensym("records"), static_cast<long>(records.size()), records.data());
    char *text = dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE);
    object_free(d);
    if (!text) return;
    const int error = qor::app::write_private_file(ws_records_path(), text);
    sysmem_freeptr(text);
    if (error) object_error(nullptr, "workspace: unable to write %s (%s)", ws_kRecordsFile, std::strerror(error));
}

// "crashrecovery" asks before a restore.
bool restore_asked() {
    symbol *pref = preferences_getsym("crashrecovery");
    return pref && std::strcmp(pref->name, "Ask") == 0;
}

// "crashrecovery": "Never" restores nothing, "Ask" asks first (the records
// are cleaned when the answer is no), anything else restores.
bool restore_wanted() {
    symbol *pref = preferences_getsym("crashrecovery");
    if (pref && std::strcmp(pref->name, "Never") == 0) return false;
    if (!restore_asked()) return true;
    return advise_explain("Qor quit unexpectedly. Restore the patchers that were open, with their unsaved changes?",
                          "Without restoring, their unsaved changes are lost.", "Restore", "Don't Restore",
                          nullptr) == 1;
}

// Reopens the patchers of a run that crashed, each record inside a restore;
// a record that cannot be restored has its logs deleted.
void ws_restore_records(t_qorworkspace *x, const std::string &text) {
    t_dictionary *d = dictionary_fromjson(text.c_str());
    if (!d) {
        object_error(nullptr, "workspace: %s is not readable: nothing restored", ws_kRecordsFile);
        return;
    }
    qorclass *patcher = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
    using restore_fn = long (*)(t_dictionary *, long);
    auto restore = patcher ? reinterpret_cast<restore_fn>(reinterpret_cast<void *>(class_method(patcher, gensym("restorefromqorworkspace"))))
                           : nullptr;
    long ac = 0;
    atom *av = nullptr;
    std::vector<t_dictionary *> records;
    if (dictionary_getatoms(d, gensym("records"), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i)
            if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i) &&
                object_classname(atom_getobj(av + i)) == gensym("dictionary"))
                records.push_back(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)));
    const bool wanted = !records.empty() && restore_wanted();
    for (t_dictionary *record : records) {
        if (!restore) break;
        long result = -1;
        if (wanted) {
            qorworkspace_set_inside_restore(&x->ob, true);
            result = restore(record, 1);
            qorworkspace_set_inside_restore(&x->ob, false);
        }
        if (result != 0) restore(record, 0);
    }
    object_free(d);
}

// Takes the marker's lock and, when a records file is there without a live
// lock, restores it. Another running instance holding the lock keeps the
// ws_store to itself: this one then writes nothing.
void ws_start_store(t_qorworkspace *x) {
    ws_records_store &s = ws_store();
    if (s.active || s.marker_fd >= 0) return;
    const std::string settings = qor::app::settings_folder_native();
    if (settings.empty()) return;
    s.folder = settings;
    const int fd = ::open(ws_marker_path().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    s.marker_fd = fd;
    std::string text, why;
    const bool found = qor::app::read_private_file(ws_records_path(), ws_kRecordsCap, text, &why);
    // A run that cannot ask (no display) would take the question's "no" and
    // delete the crashed run's logs: it leaves them, and the records, to a
    // run that can ask, and keeps no records of its own.
    if (found && restore_asked() && !qor::app::alerts_can_ask()) {
        object_warn(nullptr, "workspace: unsaved changes of a run that quit unexpectedly are kept for a run that "
                             "can ask whether to restore them");
        ::close(fd);
        s.marker_fd = -1;
        return;
    }
    s.active = true;
    if (found) {
        x->prior_launch_crashed = true;
        ws_restore_records(x, text);
    } else if (why != "missing") {
        object_error(nullptr, "workspace: %s is %s: nothing restored", ws_kRecordsFile, why.c_str());
    }
    ws_write_records(x);
}

// A clean quit leaves neither file.
void ws_stop_store() {
    ws_records_store &s = ws_store();
    if (!s.active) return;
    ::unlink(ws_records_path().c_str());
    ::unlink(ws_marker_path().c_str());
    if (s.marker_fd >= 0) ::close(s.marker_fd);
    s.marker_fd = -1;
    s.active = false;
}

const bool ws_g_installed = [] {
    qor::app::workspace_store_hooks hooks;
    hooks.start = ws_start_store;
    hooks.changed = ws_write_records;
    hooks.stop = ws_stop_store;
    qor::app::workspace_store_set(hooks);
    return true;
}();

}  // namespace
