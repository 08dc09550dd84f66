// The receiver's device-file and collective commands: "maketzdv" packs a
// patcher file into a device file beside it and "opentzdv" opens the
// patcher inside one, "qorpat_to_qorsnip" turns a folder tree of patchers
// into snippets, "openprojecturl" downloads a compressed project,
// "dumpxpcolls" traces the collective reader, and "checkpatcherversion" warns
// about a patcher or device made by a newer major version.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/receiver/receiver.h"
#include "app/receiver/standins.h"
#include "files/paths/standard_folders.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "qor/qor_dialogs.h"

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

// --- Opening a device file's patcher ----------------------------------------------------

void qor_opentzdv(t_qor *, symbol *, long argc, atom *argv) {
    const t_fourcc tzdv = fourcc("tzdv");
    char name[QOR_PATH_CHARS] = {};
    t_path path = 0;
    t_fourcc type = 0;
    if (argc > 0 && atom_gettype(argv) == ATOM_SYM) std::snprintf(name, sizeof name, "%s", atom_getsym(argv)->name);
    if (name[0]) {
        if (locatefile_extended(name, &path, &type, &tzdv, 1) != 0) return;
    } else if (interface_open_dialog(name, &path, &type, &tzdv, 1) != 0 || !name[0]) {
        return;
    }
    t_handle data = nullptr;
    if (loader_loadtzdv_tohandle(name, path, &data) != 0 || !data) return;
    if (object *p = lowload_jpatcher_fromtzdv_data(gensym("testdevice"), *data, sysmem_handlesize(data), nullptr))
        object_method(p, gensym("vis"));
    sysmem_freehandle(data);
}

// --- Patchers to snippets ---------------------------------------------------------------

// Converts the patchers of from into to, and its subfolders into folders of
// the same names. The folders being converted, outermost first, are in
// inside; none of them is entered again through a link, and the folder the
// conversion writes into (which may lie in the source) is never a source.
void convert_folder(t_path from, t_path to, t_path output, std::vector<t_path> &inside) {
    void *folder = path_openfolder(from);
    if (!folder) return;
    inside.push_back(from);
    const t_fourcc json = fourcc("JSON");
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (type == fourcc("fold")) {
            t_path sub = 0, made = 0;
            if (path_getpath(from, name, &sub) != 0 || sub == output ||
                std::find(inside.begin(), inside.end(), sub) != inside.end())
                continue;
            if (path_createfolder(to, name, &made) == 0 && made) convert_folder(sub, made, output, inside);
            continue;
        }
        if (type != json) continue;
        char target[QOR_FILENAME_CHARS];
        std::snprintf(target, sizeof target, "%s", name);
        fileformat_stripsuffix(target, &json, 1);
        std::strncat(target, ".qorsnip", sizeof target - std::strlen(target) - 1);
        path_copyfile(from, name, to, target);
        if (!path_exists(to, target)) continue;
        if (object *p = jpatcher_load(target, to, 0, nullptr)) {
            object_method(p, gensym("vis"));
            jpatcher_saveto(p, nullptr, target, to, 0);
            object_free(p);
        }
    }
    path_closefolder(folder);
    inside.pop_back();
}

void qor_qorpat_to_qorsnip(t_qor *, symbol *, long, atom *) {
    t_path source = 0;
    if (getfolder(&source) != 0 || !source) return;
    const t_path desktop = path_desktopfolder();
    if (!desktop) return;
    const char *base = "Converted Snippets";
    char name[QOR_FILENAME_CHARS];
    std::snprintf(name, sizeof name, "%s", base);
    for (int n = 1; path_exists(desktop, name); ++n) std::snprintf(name, sizeof name, "%s %d", base, n);
    t_path target = 0;
    if (path_createfolder(desktop, name, &target) != 0 || !target) return;
    std::vector<t_path> inside;
    convert_folder(source, target, target, inside);
}

// --- Downloading a project ----------------------------------------------------------------

// The URL request object of the window layer ("qorurl", registered at
// start-up); none before then.
object *url_requester() {
    static object *requester = nullptr;
    if (!requester)
        requester = static_cast<object *>(object_new_imp(gensym("box"), gensym("qorurl"), nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr));
    return requester;
}

// A plain file name: no folder separators, not "." or "..".
bool plain_name(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// Called with the reply: the download is unpacked only when it arrived whole
// (200) and the user agrees to open it.
void download_done(void *context, t_dictionary *reply) {
    auto *file = static_cast<symbol *>(context);
    if (!reply || !dictionary_hasentry(reply, gensym("status")) || !dictionary_hasentry(reply, gensym("body")))
        return;
    t_atom_long status = 0, length = 0;
    dictionary_getlong(reply, gensym("status"), &status);
    if (status != 200) {
        if (status != 304) object_error(nullptr, "url: status reponse %ld", static_cast<long>(status));
        return;
    }
    dictionary_getlong(reply, gensym("content_length_download"), &length);
    if (length == 0) return;
    if (advise_explain("Open the downloaded project?", file->name, "Open", "Cancel", nullptr) != 1) return;
    qor::app::unavailable("projects", "project_unpack", "%s", file->name);
}

void qor_openprojecturl(t_qor *x, symbol *, long argc, atom *argv) {
    if (argc < 1) return;
    std::string url = atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv)->name : "";
    if (url.find("http") == std::string::npos) {
        object_error(&x->ob, "openprojecturl: malformed URL");
        return;
    }
    if (url.rfind("https://", 0) != 0) {
        object_error(&x->ob, "openprojecturl: only https URLs are fetched");
        return;
    }
    // A URL with a path names its file last; one without takes the path
    // from the further arguments, the last ".qorzip" among them the file.
    std::string file;
    const std::size_t path_start = url.find('/', url.find("://") + 3);
    if (path_start != std::string::npos) {
        file = url.substr(url.rfind('/') + 1);
    } else {
        for (long i = 1; i < argc; ++i) {
            if (atom_gettype(argv + i) != ATOM_SYM) continue;
            const std::string part = atom_getsym(argv + i)->name;
            url += "/" + part;
            if (part.find(".qorzip") != std::string::npos) file = part;
        }
    }
    if (url.size() > 2047 || file.size() > 511 || !plain_name(file)) {
        object_error(&x->ob, "openprojecturl: no file name to download to in %s", url.c_str());
        return;
    }
    const t_path temp = path_tempfolder();
    char folder[QOR_PATH_CHARS] = {};
    if (!temp || path_toabsolutesystempath(temp, "", folder) != 0) return;
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += file;
    object *requester = url_requester();
    if (!requester) return;
    t_dictionary *request = dictionary_new();
    dictionary_appendsym(request, gensym("http_method"), gensym("get"));
    dictionary_appendstring(request, gensym("url"), url.c_str());
    dictionary_appendstring(request, gensym("filename_out"), out.c_str());
    dictionary_appendlong(request, gensym("overwrite_output_file"), 1);
    object_method(requester, gensym("set_dictionary"), request, reinterpret_cast<void *>(&download_done),
                  gensym(file.c_str()));
    object_free(request);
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

// Global recording is the quick-record controller's, filed by the editor.
long run_filed(const char *name) {
    if (void (*step)() = qor::patcher::interface_step_get(name)) step();
    return 0;
}
long qor_startglobalrecord_method(object *) { return run_filed("qor_startglobalrecord"); }
long qor_stopglobalrecord_method(object *) { return run_filed("qor_stopglobalrecord"); }

}  // namespace

namespace qor::app {

void device_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_maketzdv), "maketzdv", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_opentzdv), "opentzdv", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_qorpat_to_qorsnip), "qorpat_to_qorsnip", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_openprojecturl), "openprojecturl", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_dumpxpcolls), "dumpxpcolls", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_checkpatcherversion), "checkpatcherversion", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_startglobalrecord_method), "startglobalrecord");
    receiver_addmethod(c, none, as_method(qor_stopglobalrecord_method), "stopglobalrecord");
}

}  // namespace qor::app
