// The crash-recovery log (crash_log.h): naming and placing the file, the
// "undo" dictionary written from the undo manager's stacks and read back into
// them, the writer run by the manager's qelem, and the reader that replays a
// log onto a freshly opened saved patcher.
#include "editor/editing/crash_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/private_files.h"
#include "formats/json_writer.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_controller.h"
#include "qor/qor_json.h"

namespace qor::editing {

namespace {

constexpr const char *log_kFolderName = "Crash Recovery";

symbol *log_K(const char *s) { return gensym(s); }

void log_notify_workspace(t_jpatchercontroller *x) {
    static symbol *const notify = gensym("notifyqorworkspacechange");
    if (x->patcher && zgetfn(x->patcher, notify)) object_method(x->patcher, notify);
}

t_jpatchercontroller *log_controller_of(t_undomanager *m) { return m ? as_controller(m->controller) : nullptr; }

bool log_nosave(t_jpatchercontroller *x) {
    static symbol *const s = gensym("nosave");
    object *assoc = x && x->patcher ? qor::patcher::as_patcher(x->patcher)->owner : nullptr;
    return assoc && zgetfn(assoc, s) && object_method(assoc, s);
}

// An atom a recorded step may carry: numbers, symbols and dictionaries
// (monikers and the descriptions of boxes), nested ones checked alike.
bool log_plain_atoms(long ac, const atom *av);

bool log_plain_dictionary(t_dictionary *d, int depth) {
    if (depth > 64) return false;
    long n = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys(d, &n, &keys) != 0) return true;
    bool ok = true;
    for (long i = 0; ok && i < n; ++i) {
        object *o = nullptr;
        if (dictionary_getdictionary(d, keys[i], &o) == 0 && o) {
            ok = log_plain_dictionary(reinterpret_cast<t_dictionary *>(o), depth + 1);
            continue;
        }
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) == 0) ok = log_plain_atoms(ac, av);
    }
    if (keys) dictionary_freekeys(d, n, keys);
    return ok;
}

bool log_plain_atoms(long ac, const atom *av) {
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) != ATOM_OBJ) continue;
        object *o = atom_getobj(av + i);
        if (!o || object_classname(o) != log_K("dictionary")) return false;
        if (!log_plain_dictionary(reinterpret_cast<t_dictionary *>(o), 0)) return false;
    }
    return true;
}

// An invocation as a dictionary. A borrowed one refers to the invocation's
// own argument objects instead of holding clones of them: it is written out
// and freed before the invocation can change.
t_dictionary *log_invocation_dictionary(t_invocation *inv, bool borrowed) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, log_K("message"), inv->selector ? inv->selector : log_K(""));
    dictionary_appendatoms_flags(d, log_K("arguments"), inv->argc, inv->argv,
                                 borrowed ? DICTIONARY_FLAG_REFERENCE : DICTIONARY_FLAG_CLONE);
    return d;
}

long append_invocations(const invocation_list &list, const char *key, t_dictionary *d, bool borrowed) {
    if (list.empty() || !d) return -1;
    std::vector<atom> items;
    items.reserve(list.size());
    for (t_invocation *inv : list) {
        atom a;
        atom_setobj(&a, log_invocation_dictionary(inv, borrowed));
        items.push_back(a);
    }
    return dictionary_appendatoms(d, log_K(key), static_cast<long>(items.size()), items.data());
}

t_dictionary *log_command_dictionary(t_undoable_command *c, bool borrowed = false) {
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, log_K("name"), c->name ? c->name->c_str() : "");
    dictionary_appendlong(d, log_K("serialnumber"), c->serialnumber);
    append_invocations(*c->doinvocations, "do_invocations", d, borrowed);
    append_invocations(*c->undoinvocations, "undo_invocations", d, borrowed);
    return d;
}

void log_free_commands(std::deque<t_undoable_command *> &list) {
    for (t_undoable_command *c : list) object_free(c);
    list.clear();
}

// The dictionaries of an array entry (other elements skipped).
std::vector<t_dictionary *> log_dictionaries_of(t_dictionary *d, const char *key) {
    std::vector<t_dictionary *> out;
    long ac = 0;
    atom *av = nullptr;
    if (!d || dictionary_getatoms(d, log_K(key), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) != ATOM_OBJ) continue;
        object *o = atom_getobj(av + i);
        if (o && object_classname(o) == log_K("dictionary")) out.push_back(reinterpret_cast<t_dictionary *>(o));
    }
    return out;
}

bool log_read_stack(t_dictionary *undo, const char *key, object *controller, std::deque<t_undoable_command *> &out,
                std::string &refused) {
    for (t_dictionary *cd : log_dictionaries_of(undo, key)) {
        t_undoable_command *c = undoable_command_new_fromdictionary(cd, controller, &refused);
        if (!c) return false;
        out.push_back(c);
    }
    return true;
}

}  // namespace

bool crashrecovery_off() {
    symbol *pref = preferences_getsym("crashrecovery");
    return pref && std::strcmp(pref->name, "Never") == 0;
}

std::string crashlog_folder() {
    const std::string settings = qor::app::settings_folder_native();
    if (settings.empty()) return {};
    const std::string folder = settings + "/" + log_kFolderName;
    return qor::app::private_folder(folder) ? folder : std::string();
}

std::string crashlog_path(const char *name) {
    const std::string folder = crashlog_folder();
    if (folder.empty() || !name || !*name || std::strchr(name, '/')) return {};
    return folder + "/" + name;
}

std::string crashlog_free_name(const t_datetime &when) {
    char stem[128];
    std::snprintf(stem, sizeof stem, "stack-%d-%.2d-%.2d_%.2d-%.2d-%.2d", static_cast<int>(when.year),
                  static_cast<int>(when.month), static_cast<int>(when.day), static_cast<int>(when.hour),
                  static_cast<int>(when.minute), static_cast<int>(when.second));
    const std::string folder = crashlog_folder();
    std::string name = std::string(stem) + ".log";
    for (int counter = 1; !folder.empty() && counter < 100000; ++counter) {
        struct stat st{};
        if (::lstat((folder + "/" + name).c_str(), &st) != 0) break;
        name = std::string(stem) + "[" + std::to_string(counter) + "].log";
    }
    return name;
}

// --- The dictionary form ---

std::deque<t_undoable_command *> undomanager_create_commands_to_save_list(t_undomanager *m,
                                                                         std::deque<t_undoable_command *> *stack) {
    std::deque<t_undoable_command *> out;
    t_jpatchercontroller *x = log_controller_of(m);
    if (!x || !stack) return out;
    const t_atom_long saved = x->fileserial, top = undomanager_topserial(m);
    const t_atom_long low = std::min(saved, top), high = std::max(saved, top);
    for (t_undoable_command *c : *stack)
        if (c->serialnumber > low && c->serialnumber <= high) out.push_back(c);
    return out;
}

long undoable_command_appendlisttodictionary(const invocation_list &list, const char *key, t_dictionary *d) {
    return append_invocations(list, key, d, false);
}

long undomanager_appendstacktodictionary(const char *key, const std::deque<t_undoable_command *> &list,
                                         t_dictionary *d) {
    if (list.empty() || !d) return -1;
    std::vector<atom> items;
    items.reserve(list.size());
    for (t_undoable_command *c : list) {
        atom a;
        atom_setobj(&a, log_command_dictionary(c));
        items.push_back(a);
    }
    return dictionary_appendatoms(d, log_K(key), static_cast<long>(items.size()), items.data());
}

namespace {

// What an "undo" entry holds: the commands of both stacks (all of them, or
// those since the save) and the state below the oldest of them.
struct log_history {
    std::deque<t_undoable_command *> undo, redo;
    t_atom_long base = 0;
};

log_history log_history_of(t_undomanager *m, bool all) {
    log_history h;
    h.undo = all ? *m->undostack : undomanager_create_commands_to_save_list(m, m->undostack);
    h.redo = all ? *m->redostack : undomanager_create_commands_to_save_list(m, m->redostack);
    // The whole history's base, or for the commands since the save the older
    // of the saved and the present state, so that undoing all of them reads
    // clean again.
    h.base = m->baseserial;
    if (!all)
        if (t_jpatchercontroller *x = log_controller_of(m)) h.base = std::min(x->fileserial, undomanager_topserial(m));
    return h;
}

// The command's one-line JSON text, as the writer gives it inside the whole
// "undo" dictionary; kept on the command until it changes. Null when the
// writer fails.
const std::string *log_command_text(t_undoable_command *c) {
    if (c->logtext) return c->logtext;
    // Written at once: the steps' own descriptions are written, not copies
    // of them (a paste of 1,000 boxes copied and freed them all again).
    // The writer's own output is kept, not a copy of a copy of it.
    t_dictionary *d = log_command_dictionary(c, true);
    t_jsonwriter *w = jsonwriter_new();
    long err = w ? 0 : -1;
    if (!err) object_attr_setlong(w, log_K("format"), 0);
    if (!err) err = jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    if (!err) err = jsonwriter_getoutput(w, &h);
    // The writer's own length, not a search for the end of a text of megabytes.
    if (!err && h && *h) c->logtext = new std::string(*h, qor::formats::jsonwriter_length(w));
    if (w) object_free(w);
    object_free(d);
    return c->logtext;
}

// The one-line JSON text of an array of the commands' dictionaries, as
// pieces that refer to the commands' kept texts.
bool log_append_stack(std::vector<std::string_view> &out, std::string_view opening,
                      const std::deque<t_undoable_command *> &list) {
    if (list.empty()) return true;
    out.push_back(opening);
    bool first = true;
    for (t_undoable_command *c : list) {
        const std::string *text = log_command_text(c);
        if (!text) return false;
        out.push_back(first ? " " : ", ");
        out.push_back(*text);
        first = false;
    }
    out.push_back(" ]");
    return true;
}

// The log file's text: the one-line JSON of a dictionary holding the "undo"
// entry undomanager_appendtodictionary makes, built from the commands' kept
// texts rather than a dictionary made anew at each write. It is handed out
// as pieces, written one after the other, that refer to head and to the
// commands' texts (which stay until a command changes): the texts of a large
// history are not copied into one block of megabytes. 0, or 1 when there is
// nothing to write, or ENOMEM when the writer fails (no pieces then).
int log_text(t_undomanager *m, std::string &head, std::vector<std::string_view> &pieces) {
    head.clear();
    pieces.clear();
    const log_history h = log_history_of(m, false);
    if (h.undo.empty() && h.redo.empty()) return 1;
    head = "{ \"undo\": { \"savedserialnumber\": ";
    head += std::to_string(h.base);
    pieces.push_back(head);
    if (!log_append_stack(pieces, ", \"undostack\": [", h.undo) ||
        !log_append_stack(pieces, ", \"redostack\": [", h.redo)) {
        pieces.clear();
        return ENOMEM;
    }
    pieces.push_back(" } }");
    return 0;
}

}  // namespace

long undomanager_appendtodictionary(t_undomanager *m, t_dictionary *d, bool all) {
    if (!m || !d) return -1;
    const log_history h = log_history_of(m, all);
    if (h.undo.empty() && h.redo.empty()) return -1;
    t_dictionary *u = dictionary_new();
    dictionary_appendlong(u, log_K("savedserialnumber"), h.base);
    undomanager_appendstacktodictionary("undostack", h.undo, u);
    undomanager_appendstacktodictionary("redostack", h.redo, u);
    dictionary_appenddictionary(d, log_K("undo"), reinterpret_cast<object *>(u));
    return 0;
}

bool undoable_command_newlist_fromatoms(long count, atom *atoms, object *controller, invocation_list &out,
                                        std::string *refused) {
    for (long i = 0; i < count; ++i) {
        if (atom_gettype(atoms + i) != ATOM_OBJ) continue;
        object *o = atom_getobj(atoms + i);
        if (!o || object_classname(o) != log_K("dictionary")) continue;
        auto *d = reinterpret_cast<t_dictionary *>(o);
        symbol *message = nullptr;
        if (dictionary_getsym(d, log_K("message"), &message) != 0 || !message) continue;
        long ac = 0;
        atom *av = nullptr;
        dictionary_getatoms(d, log_K("arguments"), &ac, &av);
        if (!is_replayable_edit(message) || !log_plain_atoms(ac, av)) {
            if (refused) *refused = message->name;
            return false;
        }
        long n = 0;
        atom *copy = nullptr;
        if (ac > 0 && cloneatoms(ac, av, &n, &copy) != 0) {
            if (refused) *refused = message->name;
            return false;
        }
        out.push_back(invocation_new(controller, message, n, copy));
        if (copy) sysmem_freeptr(copy);
    }
    return true;
}

t_undoable_command *undoable_command_new_fromdictionary(t_dictionary *d, object *controller, std::string *refused) {
    const char *name = "";
    dictionary_getstring(d, log_K("name"), &name);
    t_undoable_command *c = undoable_command_new(name);
    t_atom_long serial = 0;
    dictionary_getlong(d, log_K("serialnumber"), &serial);
    c->serialnumber = serial;
    for (auto [key, list] : {std::pair{"do_invocations", c->doinvocations}, {"undo_invocations", c->undoinvocations}}) {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, log_K(key), &ac, &av) != 0) continue;
        if (!undoable_command_newlist_fromatoms(ac, av, controller, *list, refused)) {
            object_free(c);
            return nullptr;
        }
    }
    return c;
}

long undomanager_fromdictionary(t_undomanager *m, t_dictionary *d) {
    if (!m || !d) return -1;
    object *found = nullptr;
    t_dictionary *undo = nullptr;
    if (dictionary_getdictionary(d, log_K("undo"), &found) == 0 && found)
        undo = reinterpret_cast<t_dictionary *>(found);
    else if (dictionary_hasentry(d, log_K("undostack")) || dictionary_hasentry(d, log_K("redostack")) ||
             dictionary_hasentry(d, log_K("savedserialnumber")))
        undo = d;
    if (!undo) return -1;
    std::deque<t_undoable_command *> undos, redos;
    std::string refused;
    if (!log_read_stack(undo, "undostack", m->controller, undos, refused) ||
        !log_read_stack(undo, "redostack", m->controller, redos, refused)) {
        log_free_commands(undos);
        log_free_commands(redos);
        t_jpatchercontroller *x = log_controller_of(m);
        object_error(x ? x->patcher : nullptr, "crash recovery: the undo history holds \"%s\", which is not an edit: "
                     "not restored", refused.c_str());
        return -1;
    }
    t_atom_long saved = 0;
    dictionary_getlong(undo, log_K("savedserialnumber"), &saved);
    // Serial numbers no edit gives (below the state before any, or so large
    // that numbering on from them runs over) would leave the next edits
    // numbered out of order, and the log written after them without them.
    auto numbered = [](t_atom_long serial) { return serial >= -1 && serial <= kCrashLogSerialCap; };
    bool plausible = numbered(saved);
    for (const auto *list : {&undos, &redos})
        for (t_undoable_command *c : *list) plausible = plausible && numbered(c->serialnumber);
    if (!plausible) {
        log_free_commands(undos);
        log_free_commands(redos);
        t_jpatchercontroller *x = log_controller_of(m);
        object_error(x ? x->patcher : nullptr, "crash recovery: the undo history holds a serial number out of range: "
                     "not restored");
        return -1;
    }
    m->baseserial = m->lastserial = saved;
    for (auto *stack : {m->undostack, m->redostack}) {
        for (t_undoable_command *c : *stack) object_free(c);
        stack->clear();
    }
    *m->undostack = std::move(undos);
    *m->redostack = std::move(redos);
    return 0;
}

// --- The file ---

void jpatchercontroller_deletelogfile(t_jpatchercontroller *x) {
    if (!x || !x->logfilename[0]) return;
    const std::string path = crashlog_path(x->logfilename);
    if (!path.empty() && qor::app::private_file_ok(path)) ::unlink(path.c_str());
    x->logfilename[0] = 0;
}

void jpatchercontroller_createlogfile(t_jpatchercontroller *x) {
    if (!x || x->logfilename[0]) return;
    t_datetime now{};
    systime_datetime(&now);
    const std::string name = crashlog_free_name(now);
    std::snprintf(x->logfilename, sizeof x->logfilename, "%s", name.c_str());
    const std::string path = crashlog_path(x->logfilename);
    if (!path.empty() && qor::app::create_private_file(path) == 0) log_notify_workspace(x);
}

void undomanager_doupdatelogfile(t_undomanager *m) {
    t_jpatchercontroller *x = log_controller_of(m);
    if (!x || crashrecovery_off() || log_nosave(x)) return;
    std::string head;
    std::vector<std::string_view> text;
    int error = log_text(m, head, text);
    if (error == 1) {
        if (x->logfilename[0]) {
            jpatchercontroller_deletelogfile(x);
            log_notify_workspace(x);
        }
        return;
    }
    jpatchercontroller_createlogfile(x);
    const std::string path = crashlog_path(x->logfilename);
    if (!error) error = path.empty() ? ENOENT : qor::app::write_private_file(path, text);
    if (error && !x->logwarned) {
        x->logwarned = 1;
        object_error(x->patcher, "crash recovery: unable to write the log %s (%s)", x->logfilename,
                     std::strerror(error));
    } else if (!error) {
        x->logwarned = 0;
    }
}

void undomanager_loadfromlogfile(t_undomanager *m) {
    t_jpatchercontroller *x = log_controller_of(m);
    if (!x || crashrecovery_off()) return;
    ++m->restoring;
    bool opened = false;
    if (x->logfilename[0] && m->undostack->empty() && m->redostack->empty()) {
        std::string text, why;
        const std::string path = crashlog_path(x->logfilename);
        if (!path.empty() && qor::app::read_private_file(path, kCrashLogCap, text, &why)) {
            opened = true;
            t_dictionary *d = dictionary_fromjson(text.c_str());
            if (!d || undomanager_fromdictionary(m, d) != 0)
                object_error(x->patcher, "crash recovery: the log %s could not be read: the saved file is restored",
                             x->logfilename);
            if (d) object_free(d);
        } else {
            object_error(x->patcher, "crash recovery: the log %s is %s: the saved file is restored", x->logfilename,
                         why.c_str());
        }
    }
    const t_atom_long saved = x->fileserial;
    auto raise = [m](t_undoable_command *c) {
        if (c->serialnumber >= m->lastserial) m->lastserial = c->serialnumber + 1;
    };
    if (opened && !m->redostack->empty()) {
        long moved = 0;
        while (!m->redostack->empty()) {
            t_undoable_command *c = m->redostack->front();
            raise(c);
            if (c->serialnumber > saved) break;
            m->redostack->pop_front();
            m->undostack->push_front(c);
            ++moved;
        }
        for (long i = 0; i < moved; ++i) jpatchercontroller_undo(&x->ob);
    }
    if (opened && !m->undostack->empty()) {
        long moved = 0;
        while (!m->undostack->empty()) {
            t_undoable_command *c = m->undostack->front();
            raise(c);
            if (c->serialnumber <= saved) break;
            m->undostack->pop_front();
            m->redostack->push_front(c);
            ++moved;
        }
        for (long i = 0; i < moved; ++i) jpatchercontroller_redo(&x->ob);
    }
    // A patcher restored without a history reads clean. Only then: with a
    // history the bottom of the stacks is the log's own, and moving it would
    // make a patcher undone past its save read clean too.
    if (m->baseserial == 0 && saved > 0 && m->undostack->empty() && m->redostack->empty()) m->baseserial = saved;
    --m->restoring;
}

void add_crash_log_methods(qorclass *c) {
    using qor::kernel::as_method;
    class_addmethod(c, as_method(+[](t_jpatchercontroller *x) { jpatchercontroller_createlogfile(x); }),
                    "createlogfile", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_jpatchercontroller *x) { undomanager_doupdatelogfile(x->manager); }),
                    "updatelogfile", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_jpatchercontroller *x) { undomanager_loadfromlogfile(x->manager); }),
                    "loadfromlogfile", ARG_DIRECT, 0);
    class_addmethod(c, as_method(+[](t_jpatchercontroller *x) -> void * { return gensym(x->logfilename); }),
                    "getlogfilename", ARG_DIRECT, 0);
    // The name of an existing log in the folder (the workspace hands it over);
    // any other name, or the empty one, leaves the controller without a log.
    class_addmethod(c, as_method(+[](t_jpatchercontroller *x, symbol *name) {
                        x->logfilename[0] = 0;
                        if (!name || !*name->name || std::strlen(name->name) >= sizeof x->logfilename) return;
                        const std::string path = crashlog_path(name->name);
                        if (!path.empty() && qor::app::private_file_ok(path))
                            std::snprintf(x->logfilename, sizeof x->logfilename, "%s", name->name);
                    }),
                    "setlogfilename", ARG_DIRECT, 0);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" long jpatchercontroller_restoreundofromdictionary(object *controller, t_dictionary *d) {
    auto *x = as_controller(controller);
    if (!x || !d) return -1;
    return undomanager_fromdictionary(x->manager, d);
}
