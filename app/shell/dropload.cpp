// Files handed to the application (its command line, later a drop on the
// console) and files chosen in the Open dialog: what kind of file it is
// decides what opens it. The receiver's "open" and "jopen" show the dialog.
#include <atomic>

#include "app/console_rows.h"
#include "app/pending_services.h"
#include "app/shell/shell.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace {

using qor::kernel::as_method;
using qor::kernel::fourcc;

constexpr t_fourcc kExternal = fourcc("iLaX");
constexpr t_fourcc kDocuments[] = {fourcc("JSON"), fourcc("PdPd"), fourcc("TEXT"),
                                   fourcc("tzdv"), fourcc("mSnp"), fourcc("qorb")};

std::atomic<long> g_droploads{0};

bool is_document(t_fourcc type) {
    for (t_fourcc t : kDocuments)
        if (t == type) return true;
    return false;
}

bool is_collective(t_fourcc type) { return type == fourcc("qb@c") || type == fourcc("qorc"); }

// The file's type among those the list accepts; false when it cannot be read.
// A suffix several types share (".pat": legacy binary or text) is settled by
// the file's first bytes.
bool type_of(const char *name, t_path path, long typeflags, t_fourcc *type) {
    t_fourcc types[32];
    short count = 0;
    typelist_make(types, typeflags, &count);
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, types, count, 1) != 0) return false;
    *type = info.type;
    return true;
}

// Tells the user about a file that opened nothing, unless the loader has
// already said why; why, when the file was read and held no patcher.
void report_unopened(const char *name, long errors_before, const char *why = nullptr) {
    if (qor::app::console_error_count() != errors_before) return;
    if (why)
        object_error(nullptr, "Qor: unable to open %s: %s", name, why);
    else
        object_error(nullptr, "Qor: unable to open %s", name);
}

// 1 when the file was taken.
long drop_loader(const char *name, t_path path) {
    const long errors_before = qor::app::console_error_count();
    t_fourcc type = 0;
    if (!type_of(name, path, 0x4F, &type)) {
        report_unopened(name, errors_before);
        return 0;
    }
    if (type == kExternal) {
        // The object name registered for the file, else the file's own name
        // without its extension.
        symbol *classname = nullptr;
        nametab_objectname(name, &classname);
        external_load(name, path, classname);
        return 1;
    }
    if (is_document(type)) {
        // A document already open is brought forward rather than opened again.
        const long text_windows_before = qor::app::text_editor_windows_opened();
        if (object *made = fileload_unique(name, path, type, 1)) {
            object_method(made, gensym("vis"));
            recent_add(name, path, type, 0);
        } else {
            // Text that describes no patcher may have opened in the text editor.
            if (qor::app::text_editor_windows_opened() == text_windows_before)
                report_unopened(name, errors_before, "it describes no patcher");
            opened_load(name, path, type);
        }
        return 1;
    }
    // Collectives, lessons and projects have no opener yet; like any other
    // file they are offered to the patches that asked to hear of opened files.
    report_unopened(name, errors_before);
    opened_load(name, path, type);
    return 0;
}

// The receiver's "open" and "jopen": the Open dialog, outside whatever event
// the message came in.
void qor_open(object *, symbol *, long, atom *) {
    t_eventcontext *was = eventcontext_set(nullptr);
    menuload();
    eventcontext_set(was);
}

}  // namespace

void qor::app::qorobj_register_open(qorclass *c) {
    class_addmethod(c, as_method(qor_open), "open", ARG_ATOMS, 0);
    class_addmethod(c, as_method(qor_open), "jopen", ARG_ATOMS, 0);
}

extern "C" {

long dropload(const char *filename, t_path path) {
    if (!filename) return 0;
    g_droploads.fetch_add(1);
    const long taken = drop_loader(filename, path);
    g_droploads.fetch_sub(1);
    return taken;
}

long loader_in_dropload(void) { return g_droploads.load() > 0 ? 1 : 0; }

void dropload_markready(void) {}

void menuload(void) {
    t_fourcc types[32];
    short count = 0;
    typelist_make(types, 0x4D, &count);
    dialog_setkey(fourcc("mopn"));
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    if (open_dialog(name, &path, &type, types, count) != 0) return;
    if (!type_of(name, path, 0x4D, &type)) type = 0;
    // Collectives, lessons and projects have no opener yet.
    if (!is_collective(type) && type != fourcc("mLsn") && type != fourcc("mPrj"))
        if (object *made = fileload_type(name, path, type)) object_method(made, gensym("vis"));
    recent_add(name, path, type, 0);
}

}  // extern "C"
