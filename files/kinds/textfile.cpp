// The textfile: the text of an object that edits code or data as text, kept
// in step with its file, its editor window and the patcher that embeds it.
// The editor ("jed") is made by name and talks back through direct calls;
// every step is handed to the owner through optional "textfile_" methods.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "formats/text_editor.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_textfile.h"

// Holds one text for an owner object and moves it between a file, an editor window and a patcher
// dictionary. Reading a file replaces the text and then lets the owner take it or report errors.
// Closing the editor is spread over several calls: the close question takes the editor's text and
// notes whether it was dirty, a save clears that note, and the final close keeps an embedded edit
// or brings back the previous text. The owner isn't told of reads until construction has ended.
// New text is copied before the old block is freed, so a failed allocation leaves the old text in
// place.
struct _textfile {
    object ob;
    // Receives the callbacks and error messages. owner_method checks it before each callback
    // lookup; it isn't freed here.
    object *owner;
    object *editor;          // made on the first "open", null while there is none
    symbol *syntax;
    char *text;              // zero-terminated, owned; null when there is none
    // Kept so that a refused save or an unsaved close can undo the edit; file reads and
    // textfile_settext don't change it.
    char *previous;          // the text before the last change taken from the editor
    char autowatch;
    t_filewatcher *watcher;
    symbol *filename;        // null, empty or "none": no file
    char hasfile;            // file-backed and a file name exists
    t_path path;
    long flags;
    symbol *name;            // the key in the patcher dictionary; null, empty or "none": none
    char ready;              // 0 while being made
    char embed;
    object *owner_embed;     // the owner's "embed" attribute, when it has one
    // Noted while the editor can still be asked, and used in textfile_edclose; a completed save
    // sets it to 0.
    char dirty_at_close;
    // Set once a close may go on. It tells textfile_edcansave that the editor's text has already
    // been taken, and is cleared when the editor has closed.
    char close_accepted;
    char tempfile;           // the text lives in a temporary file
};

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;

constexpr t_fourcc kText = ('T' << 24) | ('E' << 16) | ('X' << 8) | 'T';
constexpr t_fourcc kDialogKey = ('T' << 24) | ('F' << 16) | ('O' << 8) | 'D';
constexpr int kOwnerContext = 0;  // the event kind of a text file's owner call
// The size of the array lent to the owner's "textfile_extensions" and the limit its answer is held
// to.
constexpr long kMaxSuffixes = 32;

qorclass *g_class = nullptr;

struct syms_t {
    symbol *textfile, *text, *filename, *flags, *embed, *autowatch, *owner, *syntax, *name, *patcherdict, *none,
        *empty, *dirty, *title, *scratch, *visible, *utf8, *patcher;
};

// Built on first use; the values follow the order of the members in syms_t, so both lists must
// change together.
const syms_t &syms() {
    static const syms_t s{gensym("textfile"), gensym("text"),     gensym("filename"), gensym("flags"),
                          gensym("embed"),    gensym("autowatch"), gensym("owner"),    gensym("syntax"),
                          gensym("name"),     gensym("patcherdict"), gensym("none"),   gensym(""),
                          gensym("dirty"),    gensym("title"),    gensym("scratch"),  gensym("visible"),
                          gensym("utf-8"),    gensym("#P")};
    return s;
}

// Tests for a missing name in its three forms: null, empty and the word "none". A file really
// called "none" can't be told apart from no file.
bool no_name(const symbol *s) { return !s || !s->name[0] || s == syms().none; }

// The length leaves out the terminator, for which one byte is added. A null text is accepted with
// length 0 and gives an empty string, not null. The block must be freed with sysmem_freeptr.
char *copy_text(const char *text, std::size_t length) {
    auto *p = static_cast<char *>(sysmem_newptr(static_cast<long>(length + 1)));
    if (!p) return nullptr;
    if (length) std::memcpy(p, text, length);
    p[length] = 0;
    return p;
}

// Takes the pointer by reference and clears it, so a second call on the same field does nothing.
void free_text(char *&p) {
    if (p) sysmem_freeptr(p);
    p = nullptr;
}

// The text becomes a copy of the given one; the old text becomes the
// previous one.
void take_new_text(t_textfile *x, const char *text, std::size_t length) {
    char *copy = copy_text(text, length);
    if (!copy) return;
    free_text(x->previous);
    // The old block changes hands instead of being copied, so it must not be freed here. With text
    // A and previous P, taking B frees P and leaves A as previous and B as text.
    x->previous = x->text;
    x->text = copy;
}

// The previous text becomes the text again (it stays the previous one too,
// so that nothing is lost when it is asked for twice).
void restore_previous(t_textfile *x) {
    if (!x->previous) return;
    // Copies instead of moving the pointer, because text and previous are freed separately and
    // must not share a block.
    char *copy = copy_text(x->previous, std::strlen(x->previous));
    if (!copy) return;
    free_text(x->text);
    x->text = copy;
}

// object_method takes its arguments as pointers, so a number is widened to pointer size before it
// is passed.
void *as_arg(t_ptr_int v) { return reinterpret_cast<void *>(v); }

// The owner's method of that name, or null.
method owner_method(t_textfile *x, const char *name) {
    // A missing or dead owner simply has no methods, so callers need only test the result for
    // null.
    if (!x->owner || object_isnogood(x->owner)) return nullptr;
    return my_object_getmethod(x->owner, gensym(name));
}

// Runs a call inside an event context of the owner.
template <typename F>
auto in_owner_context(t_textfile *x, F &&f) {
    t_eventcontext *context = eventcontext_begin(kOwnerContext, 0, 0, x->owner);
    // The destructor ends the context after f has run and its result is ready, whichever way f
    // returns.
    struct ender {
        t_eventcontext *c;
        ~ender() {
            if (c) eventcontext_end_imp(c);
        }
    } end{context};
    return f();
}

// The owner's "textfile_didread": its answer, or 0 without one.
long call_didread(t_textfile *x) {
    method m = owner_method(x, "textfile_didread");
    if (!m) return 0;
    using fn = t_atom_long (*)(object *, t_textfile *);
    return static_cast<long>(in_owner_context(x, [&] { return fn_cast<fn>(m)(x->owner, x); }));
}

void didread_when_ready(t_textfile *x) {
    // Skipped during construction, when the owner may not yet hold a pointer to this object.
    if (x->ready) call_didread(x);
}

// The owner's patcher is marked as changed.
void dirty_patcher(t_textfile *x) {
    if (!x->owner) return;
    object *patcher = nullptr;
    if (object_obex_lookup(x->owner, syms().patcher, &patcher) != 0 || !patcher) return;
    // The patcher is looked up first for a typed "dirty" method, so one without it is left alone.
    if (typedmess_lookup_quiet(patcher, syms().dirty, 1)) object_method_long(patcher, syms().dirty, 1, nullptr);
}

const char *owner_text(const char *name) { return name && name[0] ? name : "<unknown>"; }

// When the owner has an "embed" attribute of its own, that one is announced, since it is the one
// others can observe; otherwise this object's is.
void announce_embed(t_textfile *x) {
    if (x->owner_embed && x->owner)
        object_attr_touch(x->owner, syms().embed);
    else
        object_attr_touch(x, syms().embed);
}

void free_watcher(t_textfile *x) {
    if (x->watcher) object_free(x->watcher);
    x->watcher = nullptr;
}

// Starts watching the file, making the watcher when there is none.
void start_watcher(t_textfile *x) {
    if (!x->watcher && !no_name(x->filename) && x->path)
        x->watcher = filewatcher_new(&x->ob, x->path, x->filename->name);
    if (x->watcher) filewatcher_start(x->watcher);
}

// Writes to the file named by the stored name and folder, which must already exist, as it is
// opened and not created. Returns 0 only when the entire text was written. Without a text the file
// ends up empty.
long write_to_file(t_textfile *x) {
    if (no_name(x->filename)) return -1;
    t_filehandle fh = nullptr;
    short err = path_opensysfile(x->filename->name, x->path, &fh, 2);
    if (err || !fh) {
        object_error(x->owner, "couldn't open %s for writing", x->filename->name);
        return err ? err : -1;
    }
    // Emptied first, so that a text shorter than the old one leaves no old tail behind it.
    long result = sysfile_seteof(fh, 0);
    if (result == 0) {
        int64_t count = x->text ? static_cast<int64_t>(std::strlen(x->text)) : 0;
        const int64_t wanted = count;
        if (count) result = sysfile_write(fh, &count, x->text);
        // A short write without an error code is still a failure: writing 60 of 100 bytes gives
        // -1.
        if (result == 0 && count != wanted) result = -1;
    }
    sysfile_close(fh);
    return result;
}

// Creates the file at once, since write_to_file only opens existing ones. Name and folder are
// stored only after that worked.
bool make_tempfile(t_textfile *x) {
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    if (path_tempfilename(".js", name, &path) != 0 || !name[0]) return false;
    t_filehandle fh = nullptr;
    if (path_createsysfile(name, path, kText, &fh) != 0 || !fh) return false;
    sysfile_close(fh);
    x->filename = gensym(name);
    x->path = path;
    return true;
}

// hasfile is worked out from the flags and the name, so code that changes the name calls this
// afterwards, as textfile_read, textfile_eddidsave and textfile_setfilename do.
void update_hasfile(t_textfile *x) { x->hasfile = (x->flags & TEXTFILE_FILE_BACKED) && !no_name(x->filename); }

// Reads the patcher dictionary's form.
void from_patcher_dictionary(t_textfile *x, t_dictionary *patcherdict) {
    const syms_t &s = syms();
    object *entries = nullptr;
    if (dictionary_getdictionary(patcherdict, s.textfile, &entries) != 0 || !entries) return;
    auto *d = reinterpret_cast<t_dictionary *>(entries);
    // An owner with several text files gives each a name, and each has its own dictionary inside
    // "textfile". Without a name the entries lie directly in "textfile".
    // textfile_appendtodictionary writes the same layout.
    if (!no_name(x->name)) {
        object *sub = nullptr;
        if (dictionary_getdictionary(d, x->name, &sub) != 0 || !sub) return;
        d = reinterpret_cast<t_dictionary *>(sub);
    }
    t_atom_long v = 0;
    dictionary_getdeflong(d, s.flags, &v, 0);
    x->flags = static_cast<long>(v);
    const char *text = nullptr;
    if (dictionary_hasentry(d, s.text) && dictionary_getstring(d, s.text, &text) == 0 && text) {
        // The text is copied, so it no longer depends on the dictionary.
        char *copy = copy_text(text, std::strlen(text));
        if (copy) {
            free_text(x->text);
            x->text = copy;
        }
    }
    // Missing entries for embed and autowatch mean on, while missing flags mean 0.
    dictionary_getdeflong(d, s.embed, &v, 1);
    x->embed = v ? 1 : 0;
    dictionary_getdeflong(d, s.autowatch, &v, 1);
    x->autowatch = v ? 1 : 0;
    // A named file that is neither file-backed nor explicitly embedded is taken from disk,
    // whatever the stored embed entry says.
    if (!no_name(x->filename) && !(x->flags & (TEXTFILE_EXPLICIT_EMBED | TEXTFILE_FILE_BACKED))) x->embed = 0;
    announce_embed(x);
}

void textfile_free(t_textfile *x) {
    // The editor goes first, as it can call back into this object, whose texts are still there at
    // that point.
    if (x->editor) object_free(x->editor);
    x->editor = nullptr;
    free_watcher(x);
    free_text(x->text);
    free_text(x->previous);
}

// Returns null if the class, the object or a needed temporary file can't be made. All fields are
// set before the first step that can fail, because object_free then runs textfile_free on the
// object.
t_textfile *make(object *owner, symbol *filename, symbol *syntax, symbol *name, t_dictionary *patcherdict,
                 long flags) {
    textfile_initclass();
    if (!g_class) return nullptr;
    auto *x = static_cast<t_textfile *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->owner = owner;
    x->editor = nullptr;
    x->syntax = syntax ? syntax : syms().empty;
    x->text = x->previous = nullptr;
    x->autowatch = 1;
    x->watcher = nullptr;
    x->filename = filename;
    x->path = 0;
    x->flags = flags;
    x->name = name;
    x->ready = 0;
    x->embed = 1;
    x->owner_embed = owner && !object_isnogood(owner) ? object_attr_get(owner, syms().embed) : nullptr;
    x->dirty_at_close = x->close_accepted = x->tempfile = 0;
    // A file-backed text without a name lives in a temporary file. Watching is switched off for
    // it, as the changes come from this object.
    if ((flags & TEXTFILE_FILE_BACKED) && no_name(filename)) {
        x->tempfile = 1;
        textfile_setautowatch(x, 0);
        if (!make_tempfile(x)) {
            object_free(x);
            return nullptr;
        }
    }
    update_hasfile(x);
    bool text_from_dictionary = false;
    if (patcherdict) {
        const char *before = x->text;
        from_patcher_dictionary(x, patcherdict);
        text_from_dictionary = x->text && x->text != before;
    }
    // At this point only a temporary file has a folder, so this puts the text saved in the patcher
    // into the new temporary file and leaves a file named by the owner alone.
    if (x->hasfile && text_from_dictionary && x->path) write_to_file(x);
    x->ready = 1;
    return x;
}

// The same construction by name: the settings come from one dictionary argument, and any that are
// missing stay null or 0.
void *textfile_construct(symbol *, long argc, atom *argv) {
    const syms_t &s = syms();
    t_dictionary *args = object_dictionaryarg(argc, argv);
    object *owner = nullptr, *patcherdict = nullptr;
    symbol *filename = nullptr, *syntax = nullptr, *name = nullptr;
    t_atom_long flags = 0;
    if (args) {
        dictionary_getobject(args, s.owner, &owner);
        dictionary_getsym(args, s.filename, &filename);
        dictionary_getsym(args, s.syntax, &syntax);
        dictionary_getsym(args, s.name, &name);
        dictionary_getdictionary(args, s.patcherdict, &patcherdict);
        dictionary_getlong(args, s.flags, &flags);
    }
    return make(owner, filename, syntax, name, reinterpret_cast<t_dictionary *>(patcherdict),
                static_cast<long>(flags));
}

void dowclose(t_textfile *x, symbol *, short, atom *) {
    if (!x->editor) return;
    object *editor = x->editor;
    // Cleared before the editor is told to close, so calls that come back during the close find no
    // editor and a second "wclose" does nothing. The parameters are those that defer expects.
    x->editor = nullptr;
    object_method(editor, gensym("wclose"));
}

t_qor_err embed_get(t_textfile *x, void *, long *argc, atom **argv) {
    char alloc = 0;
    if (atom_alloc(argc, argv, &alloc) != 0) return -1;
    atom_setlong(*argv, x->embed);
    return 0;
}

t_qor_err embed_set(t_textfile *x, void *, long argc, atom *argv) {
    // Goes through the function, not the field, so that the change is announced.
    if (argc > 0 && argv) textfile_setembed(x, atom_getlong(argv) ? 1 : 0);
    return 0;
}

t_qor_err autowatch_set(t_textfile *x, void *, long argc, atom *argv) {
    // Goes through the function so that the watcher is made or freed along with the setting.
    if (argc > 0 && argv) textfile_setautowatch(x, atom_getlong(argv) ? 1 : 0);
    return 0;
}

// The editor's question: the syntax written into its answer (and returned).
symbol *getsyntax_message(t_textfile *x, symbol **out) {
    symbol *syntax = textfile_getsyntax(x);
    if (out) *out = syntax;
    return syntax;
}

// The editor's text ("gettext"): a new block that the caller frees, or null.
char *editor_text(t_textfile *x) {
    if (!x->editor) return nullptr;
    char *text = nullptr;
    object_method(x->editor, gensym("gettext"), &text);
    return text;
}

// Compares exactly, with upper and lower case distinct: "a.JS" doesn't end with ".js".
bool ends_with(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

symbol *with_suffix(symbol *name, const char *suffix) {
    std::string joined = std::string(name->name) + suffix;
    if (joined.size() > QOR_PATH_CHARS - 1) joined.resize(QOR_PATH_CHARS - 1);
    return gensym(joined.c_str());
}

}  // namespace

extern "C" {

void textfile_initclass(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        qorclass *c = class_new("textfile", as_method(textfile_construct), as_method(textfile_free),
                                sizeof(t_textfile), nullptr, ARG_ATOMS, 0);
        if (!c) return;
        struct entry {
            method fn;
            const char *name;
        };
        const entry methods[] = {
            {as_method(textfile_open), "open"},
            {as_method(textfile_okclose), "okclose"},
            {as_method(textfile_edcansave), "edcansave"},
            {as_method(textfile_edsave), "edsave"},
            {as_method(textfile_eddidsave), "eddidsave"},
            {as_method(textfile_edclose), "edclose"},
            {as_method(textfile_windsave), "windsave"},
            {as_method(getsyntax_message), "getsyntax"},
            {as_method(textfile_getfiletypelist), "getfiletypelist"},
            {as_method(textfile_appendtodictionary), "appendtodictionary"},
            {as_method(textfile_filechanged), "filechanged"},
            {as_method(textfile_settext), "settext"},
            {as_method(textfile_reveal), "reveal"},
        };
        // Registered as direct: callers pass plain C arguments with no atoms and no type check, so
        // a changed parameter list here must be matched by the callers.
        for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
        class_addmethod(c, as_method(textfile_wclose), "wclose", 0);
        class_addattr(c, attr_offset_new("embed", gensym("char"), 0, as_method(embed_get), as_method(embed_set),
                                         offsetof(t_textfile, embed)));
        class_addattr(c, attr_offset_new("autowatch", gensym("char"), 0, nullptr, as_method(autowatch_set),
                                         offsetof(t_textfile, autowatch)));
        if (class_register(gensym("nobox"), c) != 0) {
            class_free(c);
            return;
        }
        g_class = c;
    });
}

t_textfile *textfile_new(object *owner, symbol *filename, symbol *syntax, symbol *name, t_dictionary *patcherdict,
                         long flags) {
    return make(owner, filename, syntax, name, patcherdict, flags);
}

// --- The text and the disk -------------------------------------------------------------------------

long textfile_read(t_textfile *x, symbol *name, long argc, atom *argv) {
    if (!x) return -1;
    t_path path = 0;
    bool given = false;
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_LONG) {
        path = static_cast<t_path>(atom_getlong(argv));
        given = true;
    } else if (name && name == x->filename) {
        path = x->path;
    }
    char found[QOR_PATH_CHARS] = "";
    if (no_name(name)) {
        t_fourcc type = 0;
        const t_fourcc types[] = {kText};
        interface_dialog_setkey(kDialogKey);
        if (interface_open_dialog(found, &path, &type, types, 1) != 0 || !found[0]) return -1;
        given = true;
    } else {
        strncpy_zero(found, name->name, QOR_PATH_CHARS);
    }
    if (!given && !path) {
        // The search may rewrite found, for instance by adding a suffix, and the rewritten name is
        // the one stored.
        if (textfile_locatefile(x, found, &path) != 0) {
            if (!x->embed) {
                object_error(x->owner, "can't find file %s", owner_text(name ? name->name : nullptr));
                return -1;
            }
            if (!(x->flags & TEXTFILE_EXPLICIT_EMBED)) textfile_setembed(x, 1);
            // A missing file isn't an error when embedded text can stand in for it: the owner is
            // told as after a read. With no text there is nothing to use, so the answer is -1.
            if (x->text && x->text[0]) {
                didread_when_ready(x);
                return 0;
            }
            return -1;
        }
    }
    // Text read from a file no longer needs to be kept in the patcher, unless embedding was asked
    // for explicitly or the file is temporary.
    if (!x->tempfile && !(x->flags & TEXTFILE_EXPLICIT_EMBED)) textfile_setembed(x, 0);
    x->filename = gensym(found);
    x->path = path;
    update_hasfile(x);
    return textfile_readagain(x);
}

long textfile_readagain(t_textfile *x) {
    if (!x || no_name(x->filename) || !x->path) return -1;
    long result = in_owner_context(x, [&] { return textfile_readfile(x, x->filename->name, x->path); });
    // Watching starts only after a good read, so a file that couldn't be read isn't watched by
    // this call.
    if (result == 0 && x->autowatch) start_watcher(x);
    return result;
}

// Works with any name and folder, not just the stored ones, and changes neither. This lets
// textfile_loadtemplate fill the text from another file while the object's own file stays the
// same.
long textfile_readfile(t_textfile *x, const char *name, t_path path) {
    if (!x || !name) return -1;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0 || !fh) {
        // A temporary file that has vanished is made again and the text in memory is kept; for
        // other files a failed open is an error.
        if (!((x->flags & TEXTFILE_FILE_BACKED) && x->tempfile)) {
            object_error(x->owner, "error reading %s\n", name);
            return -1;
        }
        fh = nullptr;
        if (path_createsysfile(name, path, kText, &fh) == 0 && fh) sysfile_close(fh);
    } else {
        t_handle h = sysmem_newhandle(0);
        if (!h) {
            sysfile_close(fh);
            return -1;
        }
        long err = sysfile_readtextfile(fh, h, 0, TEXT_LB_NATIVE | TEXT_NULL_TERMINATE);
        sysfile_close(fh);
        if (err != 0) {
            sysmem_freehandle(h);
            return err;
        }
        const long size = sysmem_handlesize(h);
        const char *bytes = *h;
        // Copied up to the first zero byte within the handle's size, as the handle is freed next.
        char *copy = copy_text(bytes, bytes && size > 0 ? strnlen(bytes, static_cast<std::size_t>(size)) : 0);
        sysmem_freehandle(h);
        if (!copy) return -1;
        free_text(x->text);
        x->text = copy;
    }
    // Reports errors the owner found in the text. The new text stays in place even so; only the
    // result says that it failed.
    if (x->ready && call_didread(x) == 3) {
        object_error(x->owner, "error(s) in file %s", name);
        return -1;
    }
    return 0;
}

long textfile_loadtemplate(t_textfile *x, const char *name) {
    if (!x || !name || !name[0]) return -1;
    char found[QOR_PATH_CHARS];
    strncpy_zero(found, name, QOR_PATH_CHARS);
    t_path path = 0;
    // The local buffer is needed because the search rewrites the name it is given.
    if (textfile_locatefile(x, found, &path) != 0) return -1;
    return textfile_readfile(x, found, path);
}

// The name is both input and output and must be a buffer of QOR_PATH_CHARS. A text file with the
// exact name wins; then a name without a known suffix is tried with each of the owner's suffixes
// in turn; then a file of another type found at first is accepted, or, if nothing was found, a
// last search for text files decides.
short textfile_locatefile(t_textfile *x, char *name, t_path *path) {
    if (!x || !name || !name[0]) return -1;
    const char *suffixes[kMaxSuffixes] = {};
    long count = 0;
    if (method m = owner_method(x, "textfile_extensions")) {
        // Passes in the room available and gets back the number filled in, which is held to 0
        // through 32 in case the owner answers outside it.
        count = kMaxSuffixes;
        using fn = void *(*)(object *, t_textfile *, long *, const char **);
        fn_cast<fn>(m)(x->owner, x, &count, suffixes);
        if (count < 0) count = 0;
        if (count > kMaxSuffixes) count = kMaxSuffixes;
    }
    // Keeps the name as asked, since each search may change its buffer and later tries must start
    // from the original.
    std::string asked(name);
    char first[QOR_PATH_CHARS];
    strncpy_zero(first, name, QOR_PATH_CHARS);
    t_path first_path = 0;
    t_fourcc first_type = 0;
    const short first_result =
        in_owner_context(x, [&] { return locatefile_extended(first, &first_path, &first_type, nullptr, 0); });
    if (first_result == 0 && first_type == kText) {
        strncpy_zero(name, first, QOR_PATH_CHARS);
        if (path) *path = first_path;
        return 0;
    }
    char stripped[QOR_PATH_CHARS];
    strncpy_zero(stripped, asked.c_str(), QOR_PATH_CHARS);
    fileformat_stripsuffix(stripped, &kText, 1);
    // Equal means that stripping removed nothing. For "foo" with the suffix ".js", "foo.js" is
    // tried, and it is preferred to a "foo" that was found but isn't text.
    if (asked == stripped) {
        for (long i = 0; i < count; ++i) {
            if (!suffixes[i] || !suffixes[i][0]) continue;
            std::string candidate = asked + suffixes[i];
            // A candidate that wouldn't fit is skipped, as cutting it could match a different
            // file.
            if (candidate.size() >= QOR_PATH_CHARS) continue;
            char buf[QOR_PATH_CHARS];
            strncpy_zero(buf, candidate.c_str(), QOR_PATH_CHARS);
            t_path found = 0;
            t_fourcc type = 0;
            if (in_owner_context(x, [&] { return locatefile_extended(buf, &found, &type, nullptr, 0); }) == 0) {
                strncpy_zero(name, buf, QOR_PATH_CHARS);
                if (path) *path = found;
                return 0;
            }
        }
    }
    if (first_result != 0) {
        char buf[QOR_PATH_CHARS];
        strncpy_zero(buf, asked.c_str(), QOR_PATH_CHARS);
        t_path found = 0;
        t_fourcc type = 0;
        const short result = locatefile_extended(buf, &found, &type, &kText, 1);
        if (result == 0) {
            strncpy_zero(name, buf, QOR_PATH_CHARS);
            if (path) *path = found;
        }
        return result;
    }
    strncpy_zero(name, first, QOR_PATH_CHARS);
    if (path) *path = first_path;
    return 0;
}

long textfile_writetexttofile(t_textfile *x) { return x ? write_to_file(x) : -1; }

// Null is taken as an empty text. An open editor isn't updated and the owner isn't told; only a
// temporary file is written at once, and then the result is that of the write.
long textfile_settext(t_textfile *x, const char *text) {
    if (!x) return -1;
    char *copy = copy_text(text ? text : "", text ? std::strlen(text) : 0);
    if (!copy) return -1;
    free_text(x->text);
    x->text = copy;
    if ((x->flags & TEXTFILE_FILE_BACKED) && x->tempfile) return write_to_file(x);
    return 0;
}

// The pointer belongs to this object and stops being valid when the text is next replaced.
const char *textfile_gettext(t_textfile *x) { return x ? x->text : nullptr; }

// Points at the field itself, so it follows each replacement of the text, but it must not be used
// after the object is freed.
char **textfile_gethandle(t_textfile *x) { return x ? &x->text : nullptr; }

void textfile_appendtodictionary(t_textfile *x, t_dictionary *patcherdict) {
    if (!x || !patcherdict) return;
    const syms_t &s = syms();
    object *entries = nullptr;
    // An existing dictionary is reused, so several text files of one owner can add their entries
    // side by side.
    if (dictionary_getdictionary(patcherdict, s.textfile, &entries) != 0 || !entries) {
        t_dictionary *made = dictionary_new();
        if (!made) return;
        dictionary_appenddictionary(patcherdict, s.textfile, reinterpret_cast<object *>(made));
        entries = reinterpret_cast<object *>(made);
    }
    auto *d = reinterpret_cast<t_dictionary *>(entries);
    if (!no_name(x->name)) {
        object *sub = nullptr;
        if (dictionary_getdictionary(d, x->name, &sub) != 0 || !sub) {
            t_dictionary *made = dictionary_new();
            if (!made) return;
            dictionary_appenddictionary(d, x->name, reinterpret_cast<object *>(made));
            sub = reinterpret_cast<object *>(made);
        }
        d = reinterpret_cast<t_dictionary *>(sub);
    }
    // The text goes into the patcher when it can't be had from a lasting file: without a name,
    // when embedded, or when the file is temporary.
    if (no_name(x->filename) || x->embed || x->tempfile) dictionary_appendstring(d, s.text, x->text ? x->text : "");
    // A file-backed text leaves its name out of the dictionary.
    if (!(x->flags & TEXTFILE_FILE_BACKED))
        dictionary_appendsym(d, s.filename, x->filename ? x->filename : s.empty);
    dictionary_appendlong(d, s.flags, x->flags);
    dictionary_appendlong(d, s.embed, x->embed);
    dictionary_appendlong(d, s.autowatch, x->autowatch);
}

// Called when the watched file has changed. Reads the file by the stored name, not the one passed
// in, which is only checked for being there.
void textfile_filechanged(t_textfile *x, const char *name, long) {
    if (!x || !x->autowatch || !name || !name[0]) return;
    if (!x->hasfile) dirty_patcher(x);
    textfile_readagain(x);
    if (!x->editor) return;
    char *shown = editor_text(x);
    const char *now = x->text ? x->text : "";
    // Sent only when the editor shows something else or can't give its text, so an identical text
    // isn't set again.
    if (!shown || std::strcmp(shown, now) != 0) object_method(x->editor, gensym("settext"), now, syms().utf8);
    if (shown) sysmem_freeptr(shown);
}

// --- The editor ----------------------------------------------------------------------------------

void textfile_open(t_textfile *x) {
    if (!x) return;
    const syms_t &s = syms();
    // A temporary file's name is kept from the editor, whose title then stays "Untitled" plus the
    // syntax.
    const bool show_file = !x->tempfile && !no_name(x->filename);
    if (x->editor) {
        // An editor that exists is shown again with the text it holds; setting the text anew would
        // discard edits made there.
        object_attr_setchar(x->editor, s.visible, 1);
    } else {
        x->editor = qor::formats::text_editor_new(reinterpret_cast<object *>(x));
        if (!x->editor) return;  // no editor in this program
        object_method(x->editor, gensym("setnewlinechars"), "\n");
        char title[256];
        snprintf_zero(title, sizeof title, "%s%s", "Untitled", x->syntax ? x->syntax->name : "");
        object_attr_setsym(x->editor, s.title, gensym(title));
        object_attr_setchar(x->editor, s.scratch, 0);
        if (x->text) object_method(x->editor, gensym("settext"), x->text, s.utf8);
    }
    if (show_file)
        object_method(x->editor, s.filename, x->filename->name, as_arg(x->path));
    object_method(x->editor, gensym("openwindow"));
}

void textfile_wclose(t_textfile *x) {
    if (!x) return;
    // The editor window is closed on the main thread; from another thread the close is deferred
    // and happens after this call has returned.
    if (systhread_ismainthread())
        dowclose(x, nullptr, 0, nullptr);
    else
        defer(x, as_method(dowclose), nullptr, 0, nullptr);
}

object *textfile_geteditor(t_textfile *x) { return x ? x->editor : nullptr; }

long textfile_getdirty(t_textfile *x) {
    return x && x->editor ? static_cast<long>(object_attr_getlong(x->editor, syms().dirty)) : 0;
}

void textfile_setdirty(t_textfile *x, long dirty) {
    if (x && x->editor) object_attr_setchar(x->editor, syms().dirty, dirty ? 1 : 0);
}

void textfile_selectline(t_textfile *x, long line) {
    if (x && x->editor)
        object_method(x->editor, gensym("selectline"), as_arg(line));
}

void textfile_errorstatuschanged(t_textfile *x) {
    if (x && x->editor) object_method(x->editor, gensym("errorstatuschanged"));
}

// Takes the editor's text now, because the editor may be gone by the time textfile_edclose runs.
// The old text becomes the previous one, ready to come back if the user doesn't save.
void textfile_okclose(t_textfile *x, void *arg, short *answer) {
    if (!x || !answer) return;
    if (x->editor) {
        x->dirty_at_close = static_cast<char>(textfile_getdirty(x));
        if (char *text = editor_text(x)) {
            take_new_text(x, text, std::strlen(text));
            sysmem_freeptr(text);
        }
        *answer = (!x->dirty_at_close || x->embed) ? TEXTFILE_CLOSE_NOASK : TEXTFILE_CLOSE_ASK;
    } else {
        x->dirty_at_close = 0;
        *answer = TEXTFILE_CLOSE_NOASK;
    }
    // The owner is asked last and sees the suggested answer, which it can change.
    if (method m = owner_method(x, "textfile_okclose")) {
        using fn = void *(*)(object *, t_textfile *, void *, short *);
        in_owner_context(x, [&] { return fn_cast<fn>(m)(x->owner, x, arg, answer); });
    }
    if (*answer != TEXTFILE_CLOSE_KEEP) x->close_accepted = 1;
}

// Returns nonzero when the save may go on, which is also the answer without an owner method.
long textfile_edcansave(t_textfile *x, char **text, long length, const char *name, long path) {
    if (!x) return 0;
    x->dirty_at_close = static_cast<char>(textfile_getdirty(x));
    if (!text || !*text) return 1;
    const std::size_t n = length > 0 ? strnlen(*text, static_cast<std::size_t>(length)) : std::strlen(*text);
    if (!n) return 1;
    // After an accepted close the text was already taken. Taking it twice would lose the undo:
    // with old text A and edit B, previous would become B instead of A.
    if (!x->close_accepted) take_new_text(x, *text, n);
    method m = owner_method(x, "textfile_edcansave");
    if (!m) return 1;
    using fn = t_atom_long (*)(object *, t_textfile *, char **, long, const char *, long);
    const auto answer = static_cast<long>(in_owner_context(x, [&] { return fn_cast<fn>(m)(x->owner, x, text, length, name, path); }));
    if (answer) return answer;
    // The owner refused the save, so the edit is undone and the owner gets the old text again.
    // During a close this is left to textfile_edclose, which does the same.
    if (!x->close_accepted) {
        restore_previous(x);
        didread_when_ready(x);
    }
    return 0;
}

long textfile_edsave(t_textfile *x, char **text, long length, const char *name, long path) {
    if (!x) return 0;
    method m = owner_method(x, "textfile_edsave");
    // Without the owner's method the answer is 0. Unlike "textfile_edcansave", that method isn't
    // given the text file, so the two function types can't be swapped.
    if (!m) return 0;
    using fn = t_atom_long (*)(object *, char **, long, const char *, long);
    return static_cast<long>(in_owner_context(x, [&] { return fn_cast<fn>(m)(x->owner, text, length, name, path); }));
}

void textfile_eddidsave(t_textfile *x, const char *name, long path) {
    if (!x || !name) return;
    symbol *saved = gensym(name);
    // Saving a temporary text under another name makes it an ordinary file, which may then be
    // watched. Saving to the same name leaves it temporary.
    if (x->tempfile && saved != x->filename) {
        x->tempfile = 0;
        x->autowatch = 1;
    }
    x->filename = saved;
    x->path = static_cast<t_path>(path);
    update_hasfile(x);
    if (method m = owner_method(x, "textfile_eddidsave")) {
        using fn = void *(*)(object *, long, const char *);
        // The owner's method takes the folder before the name, the reverse of this function's
        // order.
        in_owner_context(x, [&] { return fn_cast<fn>(m)(x->owner, path, name); });
    }
    if (x->autowatch) start_watcher(x);
    if (!(x->flags & TEXTFILE_EXPLICIT_EMBED)) textfile_setembed(x, 0);
    // Tells textfile_edclose that the edit reached the disk; otherwise closing would bring back
    // the text from before it.
    x->dirty_at_close = 0;
}

void *textfile_edclose(t_textfile *x, void *arg1, void *arg2) {
    if (!x) return nullptr;
    if ((x->flags & TEXTFILE_FILE_BACKED) && x->tempfile) write_to_file(x);
    if (x->dirty_at_close) {
        // Still dirty means that no save was completed. An embedded edit is kept and the patcher
        // marked, since it will be stored there; for a text from a file the edit is dropped and
        // the owner reads the old text again.
        if (x->embed) {
            dirty_patcher(x);
        } else {
            restore_previous(x);
            didread_when_ready(x);
        }
    }
    // Only forgotten, not freed, as this call comes from the editor while it closes. The next
    // "open" makes a new one.
    x->editor = nullptr;
    void *answer = nullptr;
    if (method m = owner_method(x, "textfile_edclose")) {
        using fn = void *(*)(object *, void *, void *);
        answer = fn_cast<fn>(m)(x->owner, arg1, arg2);
    }
    x->dirty_at_close = 0;
    x->close_accepted = 0;
    return answer;
}

// Returns 0 when the text was stored here and 1 when it wasn't. Only embedded texts without a file
// and temporary files are handled.
long textfile_windsave(t_textfile *x) {
    if (!x) return 1;
    if ((!no_name(x->filename) || !x->embed) && !x->tempfile) return 1;
    if (char *text = editor_text(x)) {
        take_new_text(x, text, std::strlen(text));
        sysmem_freeptr(text);
    }
    if ((x->flags & TEXTFILE_FILE_BACKED) && x->tempfile && write_to_file(x) != 0) return 1;
    didread_when_ready(x);
    // The editor is marked clean only after any write worked; a failed write returns earlier and
    // leaves it dirty.
    textfile_setdirty(x, 0);
    dirty_patcher(x);
    return 0;
}

symbol *textfile_getsyntax(t_textfile *x) { return x ? x->syntax : nullptr; }

long textfile_getfiletypelist(t_textfile *x, t_filetypelist *list) {
    if (!x) return 0;
    // This method name has no "textfile_" in front, unlike the other owner callbacks.
    method m = owner_method(x, "getfiletypelist");
    if (!m) return 0;
    using fn = t_atom_long (*)(object *, t_filetypelist *);
    return static_cast<long>(fn_cast<fn>(m)(x->owner, list));
}

// --- Settings -----------------------------------------------------------------------------------

symbol *textfile_getfilename(t_textfile *x) { return x ? x->filename : nullptr; }

// Changes the name only: nothing is read, and folder and watcher stay as they are.
void textfile_setfilename(t_textfile *x, symbol *name) {
    if (!x) return;
    x->filename = name;
    update_hasfile(x);
}

t_path textfile_getpath(t_textfile *x) { return x ? x->path : 0; }

long textfile_getembed(t_textfile *x) { return x ? x->embed : 0; }

void textfile_setembed(t_textfile *x, long embed) {
    if (!x) return;
    // Any nonzero value is stored as 1. The change is announced even when the value is the same as
    // before.
    x->embed = embed ? 1 : 0;
    announce_embed(x);
}

long textfile_embedisexplicit(t_textfile *x) { return x && (x->flags & TEXTFILE_EXPLICIT_EMBED) ? 1 : 0; }

long textfile_getautowatch(t_textfile *x) { return x ? x->autowatch : 0; }

void textfile_setautowatch(t_textfile *x, long on) {
    if (!x) return;
    const char value = on ? 1 : 0;
    // An unchanged value returns early, so turning watching on twice doesn't remake the watcher.
    if (value == x->autowatch) return;
    x->autowatch = value;
    if (!value) {
        free_watcher(x);
    } else if (x->path && !no_name(x->filename)) {
        // The old watcher is dropped first, because start_watcher would keep it and its file
        // instead of making one for the current name.
        free_watcher(x);
        start_watcher(x);
    }
}

long textfile_usetempfile(t_textfile *x) {
    return x && (x->flags & TEXTFILE_FILE_BACKED) && x->tempfile ? 1 : 0;
}

void textfile_reveal(t_textfile *x) {
    if (!x || no_name(x->filename) || !x->path) return;
    auto *workspace = static_cast<object *>(object_new_imp(gensym("nobox"), gensym("workspace"), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!workspace) return;
    object_method(workspace, gensym("revealinfinder"), as_arg(x->path), x->filename->name);
    // The workspace object is made for this one message and freed right after it.
    object_free(workspace);
}

// Returns 1 when the first button was chosen, and then sets the answer to keep the window open.
// Any other outcome posts the error text and returns 2, leaving the answer as it was. Null texts
// are shown as empty, and a null answer is allowed.
long textfile_dialog_advise_errors(t_textfile *x, const char *message, const char *explanation, const char *button1,
                                   const char *button2, const char *error, short *answer) {
    if (!x) return 2;
    object *wind = x->editor ? object_attr_getobj(x->editor, gensym("wind")) : nullptr;
    const long chosen = interface_wind_advise_explain(wind, message ? message : "", explanation ? explanation : "",
                                                      button1 ? button1 : "", button2 ? button2 : "", nullptr);
    if (chosen == 1) {
        if (answer) *answer = TEXTFILE_CLOSE_KEEP;
        return 1;
    }
    object_error(x->owner, "%s\n", error ? error : "");
    return 2;
}

// "foo" with ".js" gives "foo.js", while "foo.js" comes back unchanged. A missing name is returned
// as it is, so no file called just ".js" results.
symbol *textfile_enforcesuffix(symbol *name, const char *suffix) {
    if (no_name(name) || !suffix || ends_with(name->name, suffix)) return name;
    return with_suffix(name, suffix);
}

// A name ending in any listed suffix is kept; otherwise the default is added. With ".js" and
// ".txt" listed and ".js" as default, "a.txt" stays and "a.md" becomes "a.md.js". Without a
// default the name is unchanged.
symbol *textfile_enforcesuffixfromlist(symbol *name, const char *defaultsuffix, long count, const char **suffixes) {
    if (no_name(name)) return name;
    for (long i = 0; suffixes && i < count; ++i)
        if (suffixes[i] && suffixes[i][0] && ends_with(name->name, suffixes[i])) return name;
    return defaultsuffix ? with_suffix(name, defaultsuffix) : name;
}

}  // extern "C"
