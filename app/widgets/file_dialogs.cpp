// The file dialogs' front door: the one-shot settings a caller makes just
// before a dialog, the folder each kind of dialog last used (kept by a
// four-character key and saved to "qordialogpaths.txt" across runs), and the
// switch that makes every dialog answer "cancelled" for tests. The panels
// themselves are in panels.cpp. Main thread only, but for the switches.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/receiver/receiver.h"
#include "app/shell/shell.h"
#include "app/widgets/dialogs_internal.h"
#include "files/paths/standard_folders.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"

namespace {

using qor::kernel::as_method;
using qor::kernel::fourcc;

constexpr const char *kPrefsFile = "qordialogpaths.txt";

struct remembered {
    t_fourcc key;
    t_path folder;
    bool cancelled;
};

struct dialog_state {
    t_fourcc key = 0;
    std::vector<remembered> folders;
    t_path open_folder = 0;
    t_path save_folder = 0;
    char *open_prompt = nullptr, *open_message = nullptr, *save_prompt = nullptr, *save_message = nullptr;
    short autoextension = 1;
    t_fourcc selected_type = 0;
};

dialog_state &state() {
    static dialog_state s;
    return s;
}

std::atomic<bool> g_to_file_path{true};

// The first entry whose key matches, exactly.
remembered *find(t_fourcc key) {
    for (remembered &r : state().folders)
        if (fileutils_findpathkey(r.key, key)) return &r;
    return nullptr;
}

remembered &find_or_append(t_fourcc key) {
    if (remembered *r = find(key)) return *r;
    state().folders.push_back({key, 0, false});
    return state().folders.back();
}

char *replace_text(char *&slot, const char *text) {
    if (slot) sysmem_freeptr(slot);
    slot = nullptr;
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    slot = static_cast<char *>(sysmem_newptr(static_cast<long>(n)));
    if (slot) std::memcpy(slot, text, n);
    return slot;
}

// Runs a panel with the stop key left to it.
template <typename F>
short without_cmdperiod(F run) {
    const bool was = qor::app::ignore_cmdperiod();
    qor::app::ignore_cmdperiod_set(true);
    const short result = run();
    qor::app::ignore_cmdperiod_set(was);
    return result;
}

t_fourcc key_from_text(const char *text) {
    char four[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text && text[i]; ++i) four[i] = text[i];
    return (static_cast<t_fourcc>(static_cast<unsigned char>(four[0])) << 24) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(four[1])) << 16) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(four[2])) << 8) |
           static_cast<t_fourcc>(static_cast<unsigned char>(four[3]));
}

std::string key_to_text(t_fourcc key) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((key >> shift) & 0xff);
        if (c == ' ' || c == 0) break;
        text += c;
    }
    return text;
}

bool no_particular_type(const t_filetype *type) { return !type || type->kind != FILETYPE_KIND_CODE; }

void set_code(t_filetype *type, t_fourcc code) {
    type->kind = FILETYPE_KIND_CODE;
    type->value.type = code;
}

// --- The receiver's switches ----------------------------------------------------

void qor_testing_dialogsuppress(object *, long on) { qor::app::dialogs_suppress(on != 0); }
void qor_setdlgtofilepath(object *, long on) { g_to_file_path.store(on != 0); }
void qor_getsetdlgtofilepath(object *, symbol *name) { qor::app::receiver_reply_long(name, g_to_file_path.load() ? 1 : 0); }
void qor_setdialogpath(object *, symbol *key, symbol *folder) {
    if (key && folder) fileutils_setdialogpath(key->name, folder->name);
}

}  // namespace

namespace qor::app {

bool dialog_to_file_path() { return g_to_file_path.load(); }
void dialog_to_file_path_set(bool on) { g_to_file_path.store(on); }

t_path dialog_remembered(t_fourcc key) {
    const remembered *r = find(key);
    return r ? r->folder : 0;
}

void dialogs_reset() {
    dialog_state &s = state();
    s.key = 0;
    s.folders.clear();
    s.open_folder = s.save_folder = 0;
    s.autoextension = 1;
    s.selected_type = 0;
}

void dialog_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_testing_dialogsuppress), "testing_dialogsuppress", ARG_DEFLONG);
    receiver_addmethod(c, none, as_method(qor_setdlgtofilepath), "setdlgtofilepath", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_getsetdlgtofilepath), "getsetdlgtofilepath", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_setdialogpath), "setdialogpath", ARG_SYM, ARG_SYM);
}

}  // namespace qor::app

extern "C" {

// --- One-shot and lasting settings ------------------------------------------------

void dialog_setkey(t_fourcc key) { state().key = key; }
void opendialog_pathset(t_path path) { state().open_folder = path; }
void saveasdialog_pathset(t_path path, short force) {
    if (force || g_to_file_path.load()) state().save_folder = path;
}
char *open_promptset(const char *text) { return replace_text(state().open_prompt, text); }
char *open_messageset(const char *text) { return replace_text(state().open_message, text); }
char *saveas_promptset(const char *text) { return replace_text(state().save_prompt, text); }
char *saveas_messageset(const char *text) { return replace_text(state().save_message, text); }
void saveas_autoextension(short on) { state().autoextension = on; }
void saveas_setselectedtype(t_fourcc type) { state().selected_type = type; }

// --- Dialogs -----------------------------------------------------------------------

short open_dialog_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list) {
    if (qor::app::dialogs_suppressed()) return 1;
    dialog_state &s = state();
    t_path initial = s.open_folder;
    s.open_folder = 0;
    if (!initial && s.key)
        if (const remembered *r = find(s.key)) initial = r->folder;
    const short result = without_cmdperiod([&] {
        return jdialog_getfile_filetypelist(name, path, type, list, initial, s.open_message, s.open_prompt);
    });
    if (s.key) {
        remembered &r = find_or_append(s.key);
        r.folder = path ? *path : 0;
        r.cancelled = result != 0;
        s.key = 0;
    }
    return result;
}

short open_dialog(char *name, t_path *path, t_fourcc *type, const t_fourcc *types, short count) {
    if (qor::app::dialogs_suppressed()) return 1;
    t_filetypelist *list = filetypelist_from_types(types, count > 0 ? count : 0);
    t_filetype record{};
    record.kind = 0xff;  // none chosen yet
    const short result = open_dialog_filetypelist(name, path, &record, list);
    if (list) sysmem_freeptr(list);
    if (type) *type = no_particular_type(&record) ? 0 : record.value.type;
    return result;
}

short saveasdialog_extended_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list) {
    if (qor::app::dialogs_suppressed()) return 1;
    dialog_state &s = state();
    t_filetypelist text_only{};
    t_filetype text_type{};
    if (!list || list->count <= 0) {
        set_code(&text_only.types[0], fourcc("TEXT"));
        text_only.count = 1;
        list = &text_only;
        if (!type) type = &text_type;
        set_code(type, fourcc("TEXT"));
    }
    const t_path initial = s.save_folder;
    s.save_folder = 0;
    if (s.autoextension) s.autoextension = 1;
    if (s.selected_type && type) {
        set_code(type, s.selected_type);
        s.selected_type = 0;
    }
    const short result = without_cmdperiod([&] {
        return jdialog_savefile_filetypelist(name, path, type, list, initial, name, s.save_prompt, s.save_message,
                                             s.autoextension);
    });
    if (s.key) {
        remembered &r = find_or_append(s.key);
        r.folder = result == 0 && path ? *path : 0;
        r.cancelled = result != 0;
        s.key = 0;
    }
    return result != 0 ? 1 : 0;
}

short saveasdialog_extended(char *name, t_path *path, t_fourcc *type, const t_fourcc *types, short count) {
    if (qor::app::dialogs_suppressed()) return 1;
    t_filetypelist *list = filetypelist_from_types(types, count > 0 ? count : 0);
    t_filetype record{};
    record.kind = 0xff;
    if (type && *type) set_code(&record, *type);
    const short result = saveasdialog_extended_filetypelist(name, path, &record, list);
    if (list) sysmem_freeptr(list);
    if (type && result == 0) *type = no_particular_type(&record) ? 0 : record.value.type;
    return result;
}

short saveas_dialog(char *name, t_path *path, short *binary) {
    if (qor::app::dialogs_suppressed()) return 1;
    const t_fourcc both[] = {fourcc("TEXT"), fourcc("qorb")};
    t_filetypelist *list = filetypelist_from_types(both, binary ? 2 : 1);
    t_filetype record{};
    set_code(&record, binary && *binary ? fourcc("qorb") : fourcc("TEXT"));
    const short result = saveasdialog_extended_filetypelist(name, path, &record, list);
    if (list) sysmem_freeptr(list);
    if (result != 0) return 1;
    if (binary) *binary = !no_particular_type(&record) && record.value.type == fourcc("qorb") ? 2 : 0;
    return 0;
}

short getfolder(t_path *path) {
    if (qor::app::dialogs_suppressed()) return 1;
    dialog_state &s = state();
    t_path initial = s.open_folder;
    s.open_folder = 0;
    if (!initial && s.key)
        if (const remembered *r = find(s.key)) initial = r->folder;
    if (!initial)
        if (const remembered *r = find(fourcc("fold"))) initial = r->folder;
    t_path chosen = 0;
    const short result = without_cmdperiod([&] { return jdialog_choosefolder(&chosen, initial); });
    if (result != 0) return result;
    if (path) *path = chosen;
    remembered &r = find_or_append(fourcc("fold"));
    r.folder = chosen;
    r.cancelled = false;
    return 0;
}

object *onecopy_fileload(const char *name, t_path path) {
    if (!name) return nullptr;
    object *x = fileload_unique(name, path, 0, 1);
    if (x) object_method(x, gensym("vis"));
    return x;
}

// --- Remembered folders across runs ----------------------------------------------

long fileutils_findpathkey(t_atom_long key, t_atom_long wanted) { return key == wanted; }

void fileutils_setdialogpath(const char *key, const char *folder) {
    if (!key || !folder) return;
    t_path path = 0;
    char name[QOR_PATH_CHARS] = {};
    if (path_frompathname(folder, &path, name) != 0 || !path) return;
    remembered &r = find_or_append(key_from_text(key));
    r.folder = path;
    r.cancelled = false;
}

void fileutils_init(void) {
    gensym("dialog_setkey")->binding = reinterpret_cast<void *>(&dialog_setkey);
    // A loadable object finds the name-and-password dialogs by these names.
    gensym("name+password")->binding = reinterpret_cast<void *>(&jdialog_getnameandpassword);
    gensym("name+password+remember")->binding = reinterpret_cast<void *>(&jdialog_getnameandpasswordandremember);
    state().folders.clear();
    // The file says nothing but where the dialogs were: any other line is
    // refused and reported by the reader.
    textpreferences_allow("qor", "setdialogpath");
    textpreferences_read(kPrefsFile, 0, 0);
}

void fileutils_saveprefs(void) {
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return;
    t_binbuf *b = textpreferences_open();
    if (!b) return;
    for (const remembered &r : state().folders) {
        if (r.cancelled || !r.folder) continue;
        char pathname[QOR_PATH_CHARS] = {};
        if (path_topathname(r.folder, "", pathname) != 0) continue;
        textpreferences_add(b, "sss", gensym("setdialogpath"), gensym(key_to_text(r.key).c_str()), gensym(pathname));
    }
    textpreferences_close(b, kPrefsFile, settings);
}

}  // extern "C"
