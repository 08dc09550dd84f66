// The text editor's files: the open dialog, a file or a binbuf opened in a
// new editor window, saving the text, and the road to the external editor
// that the preferences may choose in place of the built-in window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "editor/text/jed.h"
#include "kernel/model/object_model.h"
#include "qor/qor_app.h"
#include "qor/qor_charset.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_window_list.h"

namespace qor::editor {

using namespace jed_detail;

namespace {

constexpr t_fourcc fourcc(const char (&s)[5]) {
    return (static_cast<t_fourcc>(s[0]) << 24) | (static_cast<t_fourcc>(s[1]) << 16) |
           (static_cast<t_fourcc>(s[2]) << 8) | static_cast<t_fourcc>(s[3]);
}
constexpr t_fourcc kText = fourcc("TEXT"), kLegacyBinary = fourcc("qorb"), kDialogKey = fourcc("otxt");
constexpr const char *kAnswerFile = "qorexttextprefs.json";


object *window_of(t_jed *x) { return x->editor ? object_attr_getobj(x->editor, S("wind")) : nullptr; }

// A handle's text made zero-terminated (the handle grows by one byte).
bool terminate(char **h, long length) {
    if (sysmem_resizehandle(h, length + 1) != 0) return false;
    (*h)[length] = 0;
    return true;
}

object *new_editor() {
    return static_cast<object *>(object_new_imp(S("nobox"), S("jed"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr));
}

// The text written beside the file and renamed over it: a write failing half
// way leaves the old file whole and no partial one. 0, or the error.
long write_text(const char *name, t_path path, t_handle text) {
    std::string temporary = std::string(".") + name + ".saving";
    if (temporary.size() >= QOR_FILENAME_CHARS) temporary = ".jed-text.saving";
    const bool in_place = path > 0;  // inside a collective nothing can be renamed
    const char *written = in_place ? name : temporary.c_str();
    char to[QOR_PATH_CHARS] = {};
    std::error_code ec;
    std::optional<std::filesystem::perms> old;
    if (!in_place && path_toabsolutesystempath(path, name, to) == 0) {
        // A file that may not be written is not replaced behind its back.
        if (const auto st = std::filesystem::status(to, ec); !ec && std::filesystem::exists(st)) {
            if (::access(to, W_OK) != 0) {
                const int code = errno ? errno : -1;
                object_error(nullptr, "%s: error %d creating file", name, code);
                return code;
            }
            old = st.permissions();
        }
    }
    if (!in_place) path_deletefile(written, path);
    t_filehandle f = nullptr;
    if (const short err = path_createsysfile(written, path, kText, &f); err || !f) {
        object_error(nullptr, "%s: error %d creating file", name, err ? err : -1);
        return err ? err : -1;
    }
    const long err = sysfile_writetextfile(f, text, TEXT_LB_NATIVE);
    sysfile_close(f);
    if (err) {
        object_error(nullptr, "%s: error %ld writing file", name, err);
        if (!in_place) path_deletefile(written, path);
        return err;
    }
    if (in_place) return 0;
    char from[QOR_PATH_CHARS] = {};
    if (path_toabsolutesystempath(path, written, from) != 0 || !*to) {
        object_error(nullptr, "%s: error %d writing file", name, -1);
        path_deletefile(written, path);
        return -1;
    }
    // The file written over keeps its permissions (a script stays executable).
    if (old.has_value()) std::filesystem::permissions(from, *old, ec);
    errno = 0;
    if (std::rename(from, to) != 0) {
        const int code = errno ? errno : -1;
        object_error(nullptr, "%s: error %d writing file", name, code);
        path_deletefile(written, path);
        return code;
    }
    return 0;
}

// The remembered answer of the external-editor question: 1 or 2, else 0.
long remembered_answer() {
    const t_path folder = jed_preferences_folder();
    if (!folder) return 0;
    t_dictionary *d = nullptr;
    if (dictionary_read(kAnswerFile, folder, &d) != 0 || !d) return 0;
    t_atom_long answer = 0;
    if (dictionary_getlong(d, S("defaultresponse"), &answer) != 0) answer = 0;
    object_free(d);
    return answer == 1 || answer == 2 ? static_cast<long>(answer) : 0;
}

void remember_answer(long answer) {
    const t_path folder = jed_preferences_folder();
    if (!folder) return;
    t_dictionary *d = dictionary_new();
    if (!d) return;
    dictionary_appendlong(d, S("defaultresponse"), answer);
    dictionary_write(d, kAnswerFile, folder);
    object_free(d);
}

bool file_exists(t_jed *x) { return !empty(x->filename) && path_exists(x->path, x->filename->name); }

void open_externally(t_jed *x) {
    if (object *w = window_of(x)) object_method(w, S("openexternaleditor"));
    jed_savelocation(x, x->title);
    object_free(x);
}

}  // namespace

void jed_open() {
    t_fourcc types[32] = {};  // room for every kind of file
    short count = 0;
    typelist_make(types, 1, &count);
    char name[QOR_PATH_CHARS] = {};
    t_path path = 0;
    t_fourcc type = 0;
    dialog_setkey(kDialogKey);
    if (open_dialog(name, &path, &type, types, count) == 0) jed_openfile(name, path);
}

object *jed_openfile(const char *name, t_path path) {
    if (!name) return nullptr;
    t_fourcc type = 0;
    path_getqorfiletype(name, path, &type);
    const bool legacy = type == kLegacyBinary;
    char **text = nullptr;
    long length = 0;
    if (legacy) {
        t_binbuf *b = binbuf_new();
        if (!b) return nullptr;
        if (const short err = binbuf_read(b, name, path, 1)) {
            object_error(nullptr, "%s: read failed error %d", name, err);
            object_free(b);
            return nullptr;
        }
        text = sysmem_newhandle(0);
        if (!text || binbuf_totext(b, text, &length) != 0 || !terminate(text, length)) {
            binbuf_clear(b);
            object_error(nullptr, "jed_openfile: binbuf_totext ran out of memory!");
            if (text) sysmem_freehandle(text);
            object_free(b);
            return nullptr;
        }
        object_free(b);
    } else {
        int64_t size = 0;
        if (const short err = readtohandle(name, path, &text, &size); err || !text || !terminate(text, long(size))) {
            object_error(nullptr, "%s: can't open, error %d", name, err ? err : -1);
            if (text) sysmem_freehandle(text);
            return nullptr;
        }
        length = static_cast<long>(size);
    }
    auto *x = reinterpret_cast<t_jed *>(new_editor());
    if (!x) {
        sysmem_freehandle(text);
        return nullptr;
    }
    if (legacy && !fileformat_suffixcouldmap(name, kText)) {
        object_attr_setsym(x, S("title"), jwind_nextuntitled());
    } else {
        x->filename = S(name);
        x->path = path;
        object_attr_setsym(x, S("title"), x->filename);
    }
    if (symbol *syntax = jed_getsyntax(x); syntax != x->syntax) {
        x->syntax = syntax;
        jed_reconstruct(x);
    }
    // The editor holds a zero-terminated text: a zero byte inside the file
    // would cut off everything after it, and the first save would then cut
    // the file there. Such a file is refused as text that cannot be shown.
    const bool utf8 = charset_isvalidutf8(*text, length, nullptr) != 0;
    long err = -1;
    if (std::memchr(*text, 0, static_cast<std::size_t>(length)))
        object_error(nullptr, "invalid text data, could not display in editor window");
    else
        err = jed_settextwithlength(x, *text, length, S(utf8 ? "utf-8" : "macroman"));
    sysmem_freehandle(text);
    if (err) {
        // No window for a file the editor cannot show: an empty one under
        // the file's name would write over the file on the first save.
        object_free(x);
        return nullptr;
    }
    jed_openwindow(x);
    return &x->ob;
}

// Takes the binbuf (the file loader hands it over) and frees it.
object *jed_binbuf(t_binbuf *b) {
    if (!b) return nullptr;
    char **text = sysmem_newhandle(0);
    long length = 0;
    object *made = nullptr;
    if (!text || binbuf_totext(b, text, &length) != 0 || !terminate(text, length)) {
        binbuf_clear(b);
        object_error(nullptr, "jed_binbuf: binbuf_totext ran out of memory!");
    } else if ((made = new_editor())) {
        jed_settextwithlength(reinterpret_cast<t_jed *>(made), *text, 0, S("utf-8"));
    }
    if (text) sysmem_freehandle(text);
    object_free(b);
    return made;
}

long jed_saveto(t_jed *x, const char *name, t_path path) {
    if (!x || !name || !*name) return -1;
    char *text = nullptr;
    if (x->editor) object_method(x->editor, S("gettext"), &text);
    const long length = text ? static_cast<long>(std::strlen(text)) : 0;
    char **h = sysmem_newhandle(length + 1);
    if (!h) {
        object_error(nullptr, "%s: error allocating memory to write file", name);
        if (text) sysmem_freeptr(text);
        return -1;
    }
    std::memcpy(*h, text ? text : "", static_cast<std::size_t>(length) + 1);
    if (text) sysmem_freeptr(text);

    using save_fn = long (*)(object *, char **, long, const char *, long);
    long err = 0;
    bool saved = false;
    if (x->owner) {
        method cansave = zgetfn(x->owner, S("edcansave"));
        method save = zgetfn(x->owner, S("edsave"));
        if (cansave && qor::kernel::fn_cast<save_fn>(cansave)(x->owner, h, length, name, path) == 0) {
            err = -1;  // refused by the owner, who says why
        } else if (save && qor::kernel::fn_cast<save_fn>(save)(x->owner, h, length, name, path) != 0) {
            saved = true;
        }
    }
    if (!err && !saved) err = write_text(name, path, h);
    sysmem_freehandle(h);
    // A failed save keeps the old name and folder: the text is still unsaved
    // and the file named before is still the one it belongs to.
    if (err) return err;

    symbol *newname = S(name);
    jed_savelocation(x, newname);
    x->filename = newname;
    x->path = path;
    object_attr_setsym(x, S("title"), newname);
    // Told as an attribute change: the window drops its edited mark.
    object_attr_setchar(x, S("dirty"), 0);
    if (x->editor) object_method(x->editor, S("setsavepoint"));
    if (x->owner) object_method(x->owner, S("eddidsave"), name, reinterpret_cast<void *>(static_cast<t_ptr_int>(path)));
    if (symbol *syntax = jed_getsyntax(x); syntax != x->syntax) {
        x->syntax = syntax;
        jed_reconstruct(x);
    }
    return 0;
}

void jed_openwindow(t_jed *x) {
    if (!x) return;
    const bool embedded =
        x->owner && object_attr_get(x->owner, S("embed")) && object_attr_getlong(x->owner, S("embed"));
    if (loader_in_dropload() || !preferences_getlong("useexternaleditor") || embedded) {
        jed_show(x);
        return;
    }
    if (!empty(x->filename)) {
        // A file that was deleted meanwhile opens nowhere.
        if (file_exists(x)) open_externally(x);
        return;
    }
    long answer = remembered_answer();
    if (!answer) {
        char remember = 0;
        answer = jed_ask_external(&remember);
        if ((answer == 1 || answer == 2) && remember) remember_answer(answer);
    }
    switch (answer) {
    case 1:
        if (x->editor) object_method(x->editor, S("windsaveas"));
        // Saved: the file opens externally. Not saved (the dialog was
        // cancelled): the text stays in reach in the built-in window.
        if (file_exists(x))
            open_externally(x);
        else
            jed_show(x);
        break;
    case 2:
        jed_show(x);
        break;
    default:
        jed_savelocation(x, x->title);
        object_free(x);
        break;
    }
}

}  // namespace qor::editor
