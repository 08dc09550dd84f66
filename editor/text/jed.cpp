// The text editor window object: class, attributes, the owner's questions,
// the forwarders to the editor implementation, text, errors, commands and the
// remembered window places.
#include "editor/text/jed.h"

#include "editor/fonts/font_panel.h"

#include <cstring>
#include <string>

#include "kernel/model/object_model.h"
#include "qor/qor_charset.h"
#include "qor/qor_colors.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_jfont.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_menus.h"

namespace qor::editor {

using namespace jed_detail;

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;

// The four characters are packed with the first in the highest byte, so "TEXT" becomes 0x54455854.
// It is the fallback file type when the owner has no gettypelist or getdeftype method.
constexpr t_fourcc kTextType = ('T' << 24) | ('E' << 16) | ('X' << 8) | 'T';

// Stays null until jed_initclass has registered the class; jed_new returns null while it is.
qorclass *g_class = nullptr;
// Made by the first jed_new and shared by all editors. Until then jed_savelocation and
// jed_restorelocation do nothing.
t_dictionary *g_locations = nullptr;  // title or file name -> x y width height
// Null means not worked out yet. apply_font also writes it, so a new editor starts with the font
// last applied in another one.
symbol *g_default_fontname = nullptr;
symbol *g_requested_fontname = nullptr;  // from the preferences, checked when used
double g_default_fontsize = 12.;

// Suffix -> syntax, searched in order; the first match wins.
struct syntax_row {
    // The suffix keeps its dot and is compared whole and case-sensitively with the end of the file
    // name, so ".JS" matches no row.
    const char *suffix, *syntax;
};
constexpr syntax_row kSyntaxTable[] = {
    {".cp", ".cpp"},   {".cpp", ".cpp"},   {".js", ".js"},     {".mjs", ".js"},
    {".lua", ".lua"},  {".treskexpr", ".treskexpr"},           {".json", ".json"},
    {".coll", ".coll"}, {".bzs", ".bzs"},  {".bzp", ".bzp"},   {".comp", ".comp"},
};

// For messages without arguments: nothing beyond the selector is passed on. A message with
// arguments goes to x->editor directly, behind the caller's own null check.
void *send(t_jed *x, const char *selector) { return x->editor ? object_method(x->editor, S(selector)) : nullptr; }

// The owner's direct method of that name, or null.
method owner_method(t_jed *x, const char *selector) { return x->owner ? zgetfn(x->owner, S(selector)) : nullptr; }

object *editor_window(t_jed *x) { return x->editor ? object_attr_getobj(x->editor, S("wind")) : nullptr; }

// Tells the built-in editor from the web editor, the two classes jed_new can make. Without an
// editor the answer is false.
bool is_toolkit_editor(t_jed *x) { return x->editor && object_classname(x->editor) == S("jed_juce_editor"); }

// --- Rectangles -----------------------------------------------------------------------------

using rect_fn = long (*)(object *, t_jed *, double *);

// False when there is no owner, when it lacks the method or when it answers zero; the caller then
// turns to its next source or target.
bool owner_rect(t_jed *x, const char *selector, double *r) {
    method m = owner_method(x, selector);
    return m && fn_cast<rect_fn>(m)(x->owner, x, r) != 0;
}

// Asks in order: the owner, the editor, then the rectangle stored in x. An owner of class
// brz.gl.slab is passed over, so the editor answers for it.
void get_rect(t_jed *x, double *r) {
    if (x->owner && object_classname(x->owner) != S("brz.gl.slab") && owner_rect(x, "getrect", r)) return;
    if (x->editor && object_method(x->editor, S("getrect"), r)) return;
    std::memcpy(r, x->rect, sizeof x->rect);
}

// An owner without a usable getwindowrect is asked once more, for its plain getrect, through
// get_rect.
void get_windowrect(t_jed *x, double *r) {
    if (!owner_rect(x, "getwindowrect", r)) get_rect(x, r);
}

// x->rect is updated when the owner took the rectangle or when there is no editor. When the editor
// takes it, x->rect keeps its old values, and get_rect asks the editor before falling back on
// them.
void set_rect(t_jed *x, double *r) {
    if (owner_rect(x, "setrect", r)) {
        std::memcpy(x->rect, r, sizeof x->rect);
    } else if (x->editor) {
        object_method(x->editor, S("setrect"), r);
    } else {
        std::memcpy(x->rect, r, sizeof x->rect);
    }
}

// Unlike set_rect this leaves x->rect alone: with neither a willing owner nor an editor the
// rectangle is dropped.
void set_windowrect(t_jed *x, double *r) {
    if (owner_rect(x, "setwindowrect", r)) return;
    if (x->editor) object_method(x->editor, S("setrect"), r);
}

// Writes to r only when at least four values came, so a setter given three changes nothing and
// returns -1. Values past the fourth are ignored.
bool four_doubles(long ac, atom *av, double *r) {
    if (ac < 4 || !av) return false;
    for (int i = 0; i < 4; ++i) r[i] = atom_getfloat(av + i);
    return true;
}

t_qor_err answer_rect(long *ac, atom **av, const double *r) {
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != 0) return -1;
    for (int i = 0; i < 4; ++i) atom_setfloat(*av + i, r[i]);
    *ac = 4;
    return 0;
}

// The attributes "rect" and "windowrect": four values, no fewer.
template <void (*Read)(t_jed *, double *)>
t_qor_err rect_getter(t_jed *x, void *, long *ac, atom **av) {
    // The reader is a template argument, so one getter body yields a separate function for each
    // attribute: get_rect for "rect", get_windowrect for "windowrect".
    double r[4];
    Read(x, r);
    return answer_rect(ac, av, r);
}
template <void (*Write)(t_jed *, double *)>
t_qor_err rect_setter(t_jed *x, void *, long ac, atom *av) {
    double r[4];
    if (!four_doubles(ac, av, r)) return -1;
    Write(x, r);
    return 0;
}

// --- Attributes -------------------------------------------------------------------------------

t_qor_err answer_sym(long *ac, atom **av, symbol *s) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setsym(*av, s);
    return 0;
}

// The flag is not copied from the value: jed_show or the branch below sets it, and only when there
// is a window. A call without values counts as zero and hides.
t_qor_err visible_set(t_jed *x, void *, long ac, atom *av) {
    if (ac > 0 && av && atom_getlong(av) != 0) {
        jed_show(x);
    } else if (x->visible && editor_window(x)) {
        send(x, "invis");
        x->visible = 0;
    }
    return 0;
}

// Both name setters call this after storing the new name, because the place is looked up by name:
// a window renamed to a title with a remembered rectangle moves there at once.
void retitle(t_jed *x) {
    send(x, "updatetitle");
    jed_restorelocation(x);
}

t_qor_err filename_set(t_jed *x, void *, long ac, atom *av) {
    // No value gives the empty symbol, as in jed_new.
    x->filename = ac > 0 && av ? atom_getsym(av) : S("");
    retitle(x);
    return 0;
}

// The title wins over the file name. With title "" and file name "a.txt" the answer is "a.txt", so
// clearing the title brings the file name back.
symbol *title_of(t_jed *x) {
    if (!empty(x->title)) return x->title;
    if (!empty(x->filename)) return x->filename;
    return S("");
}

t_qor_err title_get(t_jed *x, void *, long *ac, atom **av) { return answer_sym(ac, av, title_of(x)); }
t_qor_err title_set(t_jed *x, void *, long ac, atom *av) {
    x->title = ac > 0 && av ? atom_getsym(av) : S("");
    retitle(x);
    return 0;
}

// Worked out again at each reading, because the owner's answer or the file name may have changed
// since x->syntax was filled in jed_new.
t_qor_err syntax_get(t_jed *x, void *, long *ac, atom **av) { return answer_sym(ac, av, jed_getsyntax(x)); }

t_qor_err wind_get(t_jed *x, void *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setobj(*av, editor_window(x));
    return 0;
}
t_qor_err wind_set(t_jed *x, void *, long ac, atom *av) {
    // The window belongs to the editor, so the value is passed on rather than stored in x. No
    // value passes null; without an editor the call succeeds and does nothing.
    if (x->editor) object_attr_setobj(x->editor, S("wind"), ac > 0 && av ? atom_getobj(av) : nullptr);
    return 0;
}

t_qor_err filepath_get(t_jed *x, void *, long *ac, atom **av) {
    symbol *answer = x->filename ? x->filename : S("");
    // A full path is built only for a negative path id and a file name. With path 0, the value
    // from jed_new, or when the conversion fails, the answer is the bare file name.
    if (x->path < 0 && !empty(x->filename)) {
        char full[2048] = {};
        if (path_toabsolutesystempath(x->path, x->filename->name, full) == 0) answer = S(full);
    }
    return answer_sym(ac, av, answer);
}

void updatecolors(t_jed *x) { send(x, "updatecolors"); }

// A trigger only: the link to the background colour calls it on every change.
t_qor_err dummycolor_set(t_jed *x, void *, long, atom *) {
    // The four colour values are ignored. The repaint is queued rather than done inside the
    // setter, so the change of colour that led here can finish first.
    defer_low(x, as_method(updatecolors), nullptr, 0, nullptr);
    return 0;
}

// --- Font ---------------------------------------------------------------------------------------

void apply_font(t_jed *x) {
    if (!x->editor) return;
    // fontface 0 is plain, 1 bold, 2 slanted and 3 both, so 3 has to appear in both tests.
    const long slant = (x->fontface == 2 || x->fontface == 3) ? 1 : 0;
    const long weight = (x->fontface == 1 || x->fontface == 3) ? 1 : 0;
    // The scale goes into the font that is made, not into x->fontsize: size 12 at scale 2 makes a
    // font of 24 while the attribute still reads 12. A scale of zero or less counts as 1.
    const double scale = jgraphics_getfontscale();
    t_jfont *font = jfont_create(x->fontname ? x->fontname->name : "", slant, weight,
                                 x->fontsize * (scale > 0 ? scale : 1.));
    // The font is given up right after this call, so an editor that needs it longer must take its
    // own hold or copy during setfont.
    object_method(x->editor, S("setfont"), font);
    if (font) jfont_destroy(font);
    // The unscaled size and the name become the defaults for the next editor and the values the
    // preferences report. Storing the scaled size would enlarge the text again with each new
    // editor.
    g_default_fontsize = x->fontsize;
    g_default_fontname = x->fontname;
}

// The font of new editors: the one asked for when it is fixed-width, else
// the platform's fixed-width face. Worked out when an editor first needs it,
// so that a run that opens none (a program without a display) never starts
// the font system, neither at start-up nor when the preferences are written.
symbol *default_fontname() {
    if (!g_default_fontname) {
        if (g_requested_fontname && jfont_isfixedwidth(g_requested_fontname->name)) {
            g_default_fontname = g_requested_fontname;
        } else {
            const char *name = jfont_get_default_fixedwidth_name();
            // The last resort, for a font system that names no fixed-width face. The result is
            // kept, so the question is not asked again until the preference is set anew.
            g_default_fontname = S(name && *name ? name : "Monospace");
        }
    }
    return g_default_fontname;
}

// Nothing to write until a font was asked for or worked out.
t_qor_err fontname_pref_get(object *, object *, long *ac, atom **av) {
    // The name in use comes before the one asked for, which may have been turned down for not
    // being fixed-width. With neither, the answer is zero atoms and success.
    if (symbol *name = g_default_fontname ? g_default_fontname : g_requested_fontname) return answer_sym(ac, av, name);
    if (ac) *ac = 0;
    return 0;
}
t_qor_err fontname_pref_set(object *, object *, long ac, atom *av) {
    if (ac > 0 && av && atom_gettype(av) == ATOM_SYM && !empty(atom_getsym(av))) {
        // Forgetting the worked-out name makes default_fontname check the new request when the
        // next editor is made. Editors already open keep the font in their own fields. A value
        // that is no symbol, or an empty one, changes nothing.
        g_requested_fontname = atom_getsym(av);
        g_default_fontname = nullptr;
    }
    return 0;
}
t_qor_err fontsize_pref_get(object *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setfloat(*av, g_default_fontsize);
    return 0;
}
t_qor_err fontsize_pref_set(object *, object *, long ac, atom *av) {
    // Zero, negative or missing sizes leave the old default in place, and the call still succeeds.
    if (ac > 0 && av && atom_getfloat(av) > 0) g_default_fontsize = atom_getfloat(av);
    return 0;
}

// --- Messages -------------------------------------------------------------------------------------

long jed_filename(t_jed *x, const char *name, t_ptr_int path) {
    if (!x) return -1;
    // Name and path are stored before the title is set, because that setter goes on to retitle the
    // window and look up its place. Any title set earlier is replaced by the file name.
    x->filename = S(name ? name : "");
    x->path = static_cast<t_path>(path);
    object_attr_setsym(x, S("title"), x->filename);
    return 0;
}

long jed_getfiletypelist(t_jed *x, void *list) {
    // There is no default list: without the owner's method the answer is -1, whereas the type
    // questions below fall back on plain text.
    method m = owner_method(x, "getfiletypelist");
    if (!m) return -1;
    return fn_cast<long (*)(object *, void *)>(m)(x->owner, list);
}

long jed_gettypelist(t_jed *x, short *count, t_fourcc **types) {
    if (method m = owner_method(x, "gettypelist"))
        return fn_cast<long (*)(object *, short *, t_fourcc **)>(m)(x->owner, count, types);
    if (count) *count = 1;
    // A one-entry array is allocated for each call and not kept here, so it passes to the caller
    // to free. Both outputs may be null.
    if (types) {
        *types = reinterpret_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
        if (*types) **types = kTextType;
    }
    return 0;
}

long jed_getdefext(t_jed *x, char *ext) {
    if (method m = owner_method(x, "getdefext")) return fn_cast<long (*)(object *, char *)>(m)(x->owner, ext);
    // The caller's buffer must hold at least five bytes: four characters and the closing zero.
    if (ext) std::strcpy(ext, ".txt");
    return 0;
}

long jed_getdeftype(t_jed *x, t_fourcc *type) {
    if (method m = owner_method(x, "getdeftype")) return fn_cast<long (*)(object *, t_fourcc *)>(m)(x->owner, type);
    if (type) *type = kTextType;
    return 0;
}

void jed_getwind(t_jed *x, object **out) {
    if (out) *out = editor_window(x);
}

void jed_getcomponent(t_jed *x, void **out) {
    // With the web editor, or none, *out is left as the caller set it, so the caller should clear
    // it first.
    if (is_toolkit_editor(x)) object_method(x->editor, S("getcomponent"), out);
}

void jed_vis(t_jed *x) { jed_show(x); }
void jed_invis(t_jed *x) {
    if (x->visible && editor_window(x)) {
        send(x, "invis");
        x->visible = 0;
    }
}

void jed_normalize(t_jed *x) { send(x, "normalize"); }
void jed_setnewlinechars(t_jed *x, const char *chars) {
    if (x->editor) object_method(x->editor, S("setnewlinechars"), chars);
}

long jed_settext(t_jed *x, const char *text, symbol *encoding) {
    // Length 0 means the text ends in a zero byte and is measured there.
    return jed_settextwithlength(x, text, 0, encoding);
}
long jed_settextwithlength_msg(t_jed *x, const char *text, t_ptr_int length, symbol *encoding) {
    return jed_settextwithlength(x, text, static_cast<long>(length), encoding);
}

// The text comes straight from the editor and becomes the caller's; the other users of this
// message here release it with sysmem_freeptr.
long jed_gettext(t_jed *x, char **out) {
    if (!x || !x->editor) return -1;
    object_method(x->editor, S("gettext"), out);
    return 0;
}

long jed_getpath(t_jed *x, t_path *out) {
    if (!out) return -1;
    *out = x->path;
    return 0;
}

long jed_inserttext(t_jed *x, const char *text, symbol *encoding) {
    if (!x || !text || !x->editor) return -1;
    // Encodings are interned symbols, so comparing pointers is enough. A null encoding does not
    // match and is read as macroman below.
    if (encoding == S("utf-8")) {
        object_method(x->editor, S("inserttext"), text);
        return 0;
    }
    char *converted = nullptr;
    long length = 0;
    const long err = charset_convert(encoding ? encoding : S("macroman"), const_cast<char *>(text),
                                     static_cast<long>(std::strlen(text)), S("utf-8"), &converted, &length);
    // The missing buffer, not the error code, decides failure. If the converter gave no code, -1
    // is returned so that the caller never sees success.
    if (!converted) return err ? err : -1;
    object_method(x->editor, S("inserttext"), converted);
    sysmem_freeptr(converted);
    return 0;
}

void jed_okclose(t_jed *x, char *prompt, short *result) {
    if (!result) return;
    *result = x->scratch ? 3 : 0;
    // The default answer is already in *result, so an owner without okclose, or one that leaves
    // the value alone, lets it stand.
    if (method m = owner_method(x, "okclose"))
        fn_cast<void *(*)(object *, char *, short *)>(m)(x->owner, prompt, result);
}

void jed_close(t_jed *x) {
    // The place must be saved while the window still exists, since its rectangle is read from the
    // owner or the editor. An untitled editor saves nothing here. x is gone after the next line.
    jed_savelocation(x, x->title);
    object_free(x);
}

void jed_wclose(t_jed *x) { send(x, "wclose"); }

// "saveto" (name, folder); the window's save road sends it in the patcher's
// form (no object, name, folder, flags), told apart by its empty first place.
long jed_saveto_msg(t_jed *x, const char *name, t_ptr_int path, t_ptr_int windows_path) {
    // The patcher's form is shifted by one place: path then holds a pointer to the name, and
    // windows_path holds the folder.
    if (!name && path) return jed_saveto(x, reinterpret_cast<const char *>(path), static_cast<t_path>(windows_path));
    return jed_saveto(x, name, static_cast<t_path>(path));
}

long jed_updatecommand(t_jed *x, symbol *command) {
    if (x->owner) {
        long handled = 0;
        void *answer = object_method(x->owner, S("updatecommand"), command, &handled);
        // handled starts at 0, so the owner's answer counts only if the owner sets it. The integer
        // result travels in the returned pointer, hence the casts.
        if (handled) return static_cast<long>(reinterpret_cast<t_ptr_int>(answer));
    }
    return object_commandenabled(&x->ob, command);
}

void jed_errorstatuschanged(t_jed *x) { send(x, "errorstatuschanged"); }
void jed_geterrorstatus(t_jed *x, char **out) {
    if (x->owner) object_method(x->owner, S("geterrorstatus"), out);
}
void jed_openwindow_msg(t_jed *x) { jed_openwindow(x); }
void jed_scroll(t_jed *x, t_atom_long a, t_atom_long b) {
    // The arguments are widened to pointer size before the untyped call, which has no parameter
    // types to convert them by.
    if (x->editor)
        object_method(x->editor, S("scroll"), reinterpret_cast<void *>(static_cast<t_ptr_int>(a)),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(b)));
}
void jed_findnext(t_jed *x) { send(x, "findnext"); }
void jed_findprev(t_jed *x) { send(x, "findprev"); }
void jed_finddone(t_jed *x) { send(x, "finddone"); }
// Lets the find bar's messages that need no action here still find a method.
void jed_ignore(t_jed *) {}
void jed_selectline(t_jed *x, t_ptr_int line) {
    if (x->editor) object_method(x->editor, S("selectline"), reinterpret_cast<void *>(line));
}

t_qor_err jed_clearerrors(t_jed *x, symbol *, long, atom *) {
    // The editor drops its annotations before the list goes, because the dictionaries it was given
    // are the very ones in x->errors.
    send(x, "clearerrors");
    if (x->errors) object_free(x->errors);
    x->errors = linklist_new();
    return 0;
}

t_qor_err jed_seterror(t_jed *x, symbol *, long ac, atom *av) {
    // A message without a dictionary is ignored and still reports success.
    if (ac < 1 || !av || atom_gettype(av) != ATOM_OBJ || !atom_getobj(av)) return 0;
    // The clone cuts the tie to the sender, which may change or free its own dictionary
    // afterwards.
    t_dictionary *copy = dictionary_clone(reinterpret_cast<t_dictionary *>(atom_getobj(av)));
    if (!copy) return 0;
    // Editor and list share this one copy. The list is what jed_reconstruct reads to put the
    // annotations back, so an error must go to both.
    if (x->editor) object_method(x->editor, S("addannotation"), copy);
    if (!x->errors) x->errors = linklist_new();
    linklist_append(x->errors, copy);
    return 0;
}

// --- Commands ---------------------------------------------------------------------------------

struct command_row {
    const char *command, *sent, *enabler;  // enabler: the editor's, "" always, null external editor
    // Written to the command's result when the editor is not the built-in one. Cut, copy, clear,
    // paste and select all give 0, the rest give 1.
    long web_result;
};
// A row whose sent is null needs its own branch in jed_docommand and its own answer in
// jed_enabler, since neither has a message to forward for it.
constexpr command_row kCommands[] = {
    {"cut", "cut", "copy_enable", 0},          {"copy", "copy", "copy_enable", 0},
    {"clr", "clear", "copy_enable", 0},        {"paste", "paste", "paste_enable", 0},
    {"selectall", "selectall", "selectall_enable", 0},
    {"showinfinder", nullptr, nullptr, 1},     {"openexternaleditor", nullptr, nullptr, 1},
    {"windsave", "windsave", "", 1},           {"windsaveas", "windsaveas", "", 1},
    // The menu bar's Save and Save As reach a window's owner by these names.
    {"save", "windsave", "", 1},               {"saveas", "windsaveas", "", 1},
    {"undo", "undo", "undo_enable", 1},        {"redo", "redo", "redo_enable", 1},
    {"find", "find", "", 1},                   {"findnext", "findnext", "", 1},
    {"findprev", "findprev", "", 1},
};

const command_row *command_of(symbol *s) {
    for (const command_row &r : kCommands)
        if (s == S(r.command)) return &r;
    return nullptr;
}

// The jed's own action for a command.
void *jed_docommand(t_jed *x, symbol *s, long, atom *, atom *rv) {
    const command_row *row = command_of(s);
    if (!row) return nullptr;
    // The two commands without an editor message are handled by name first; everything else falls
    // to the last branch, where row->sent is never null.
    if (s == S("showinfinder")) {
        if (object *w = editor_window(x)) object_method(w, S("showinfinder"));
    } else if (s == S("openexternaleditor")) {
        // The external editor opens the file as it is on disk, and the
        // window goes: unsaved edits are saved first, and a save that did
        // not happen (refused, failed) keeps the window and its text.
        if (x->dirty) {
            // The save is expected to clear x->dirty, which is why the flag is read again rather
            // than a result.
            send(x, "windsave");
            if (x->dirty) {
                if (!is_toolkit_editor(x) && rv) atom_setlong(rv, row->web_result);
                return nullptr;
            }
        }
        if (object *w = editor_window(x)) object_method(w, S("openexternaleditor"));
        // From here the order matters: the place and the result both read x and its editor, so
        // they come before the free, and the early return keeps the code below from touching x.
        jed_savelocation(x, x->title);
        if (!is_toolkit_editor(x) && rv) atom_setlong(rv, row->web_result);
        object_free(x);
        return nullptr;
    } else {
        send(x, row->sent);
    }
    // The built-in editor leaves the result as it was, 0 when called from jed_command, so no
    // result reaches that caller.
    if (x->editor && !is_toolkit_editor(x) && rv) atom_setlong(rv, row->web_result);
    return nullptr;
}

long jed_enabler(t_jed *x, symbol *s) {
    const command_row *row = command_of(s);
    if (!row) return 0;
    if (!row->enabler) {
        // Asking whether this command is enabled also renames its menu entry, so the entry follows
        // the file name each time the question is put.
        if (s == S("openexternaleditor")) {
            std::string label =
                str_tr(empty(x->filename) ? "Open with External Editor" : "Open %s with External Editor");
            // The name is inserted by search and replace, not by formatting, so a percent sign in
            // a file name stays plain text. The untitled wording has no "%s" and is left as it is.
            if (const std::size_t at = label.find("%s"); at != std::string::npos)
                label.replace(at, 2, x->filename->name);
            if (label.size() > 2047) label.resize(2047);
            jmenu_command_settext(s, label.c_str());
        }
        object *w = editor_window(x);
        return w && object_method(w, S("externaleditor_enabled")) ? 1 : 0;
    }
    // An empty enabler means always available, even without an editor; a named one is a question
    // that only an editor can answer.
    if (!*row->enabler) return 1;
    return x->editor && object_method(x->editor, S(row->enabler)) ? 1 : 0;
}

// The owner has the first say, then the jed's own action runs. Around both, an event context for
// the owner's top patcher is open when there is one.
void *jed_command(t_jed *x, symbol *s, long ac, atom *av, atom *rv) {
    atom local;
    atom_setlong(&local, 0);
    bool context = false;
    bool handled = false;
    if (x->owner) {
        object *patcher = nullptr;
        if (object_obex_lookup(x->owner, S("#P"), &patcher) == 0 && patcher) {
            if (object *top = jpatcher_get_toppatcher(patcher)) {
                eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, top);
                // Remembers that a context was begun, so that the end below is paired with it and
                // not called without a beginning.
                context = true;
            }
        }
        // Handled takes three things: the owner has the method, the call succeeds, and its result
        // is not zero. An owner that acts but answers 0 therefore has the jed's own action run as
        // well.
        if (zgetfn(x->owner, s) && object_method_typed(x->owner, s, ac, av, &local) == 0 && atom_getlong(&local))
            handled = true;
    }
    // This may free x, as openexternaleditor does, so nothing after it may read x; the rest uses
    // locals only.
    if (!handled) jed_docommand(x, s, ac, av, &local);
    // A zero result leaves the caller's atom untouched.
    if (rv && atom_getlong(&local)) *rv = local;
    if (context) eventcontext_end_checked();
    return nullptr;
}

// --- Lifecycle --------------------------------------------------------------------------------

// The web-page editor needs a browser box that shows pages; while the
// browser box is the stand-in that cannot, the text would be neither
// visible nor editable there: the built-in editor serves, and the user is
// told once.
static bool web_editor_available() {
    qorclass *browser = class_findbyname(S("box"), S("jweb"), nullptr);
    if (browser && !class_getmethod_object(browser, S("isstub"))) return true;
    static bool told = false;
    if (!told) {
        told = true;
        post("The web editor is not available: text windows use the built-in editor");
    }
    return false;
}

// Makes the window object, then its editor, then applies font and colour link, and finally shows
// it. The order matters because the editor's constructor is handed x and may read it.
void *jed_new(object *owner, t_ptr_int flags) {
    if (!g_class) return nullptr;
    auto *x = static_cast<t_jed *>(object_alloc(g_class));
    if (!x) return nullptr;
    if (!g_locations) g_locations = dictionary_new();
    object_register(S("nobox"), symbol_unique(), x);
    x->fontpanel_isfixedwidth = 1;
    // Name, path, rectangle and flags are filled in before the syntax is worked out and the editor
    // is made, since both work from x.
    x->owner = owner;
    x->editor = nullptr;
    x->filename = S("");
    x->title = S("");
    x->path = 0;
    x->rect[0] = 0, x->rect[1] = 0, x->rect[2] = 640, x->rect[3] = 480;
    x->dirty = x->visible = x->scratch = 0;
    x->errors = nullptr;
    x->syntax = jed_getsyntax(x);
    // The preference is tested first, so the one-time notice about the web editor reaches only
    // users who asked for it.
    const bool web = preferences_getlong("usewebeditor") != 0 && web_editor_available();
    x->editor = static_cast<object *>(object_new_imp(S("nobox"), S(web ? "ced_web_editor" : "jed_juce_editor"), x,
                                                     owner, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    x->errors = linklist_new();
    // Asked for as late as this so that the font system starts with the first editor, not with the
    // class.
    x->fontname = default_fontname();
    x->fontsize = g_default_fontsize;
    x->fontface = 0;
    qor::editor::fonts::fontpanel_clientwindow_setfontinfo(&x->ob, x->fontname, x->fontface, x->fontsize);
    jcolor_linkcolor(&x->ob, S("jed_background"), S("dummycolor"));
    apply_font(x);
    // Bit 1 of the flags asks for an editor that is made but not shown; jed_openwindow or "vis"
    // can follow later.
    if (flags & 1) return x;
    if (!editor_window(x)) return x;
    jed_show(x);
    return x;
}

// Made from atoms (object_new_typed): an object atom for the owner, then the
// flags.
void *jed_new_typed(symbol *, long ac, atom *av) {
    // An atom of another type in first place means no owner. Missing flags count as 0, so the
    // window is shown.
    object *owner = ac > 0 && av && atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
    const t_ptr_int flags = ac > 1 && av ? static_cast<t_ptr_int>(atom_getlong(av + 1)) : 0;
    return jed_new(owner, flags);
}

// Tears down in a fixed order: hide the window, hand the text to the owner, unregister, then free
// the editor and the errors. The text has to leave before the editor that holds it does.
void jed_free(t_jed *x) {
    if (x->visible && editor_window(x)) {
        send(x, "invis");
        x->visible = 0;
    }
    if (x->owner) {
        // The owner takes the editor's own text: nothing is copied, so no
        // shortage of memory can keep it from the owner.
        char *text = nullptr;
        if (x->editor) object_method(x->editor, S("gettext"), &text);
        char none[1] = {0};
        // The owner receives the address of a pointer to text and never a null text: without an
        // editor, or without text, it gets an empty string of length 0.
        char *given = text ? text : none;
        const long length = static_cast<long>(std::strlen(given));
        object *owner = x->owner;
        // Cleared before the call, so that messages the owner sends back to x while closing are
        // not forwarded to it again.
        x->owner = nullptr;
        object_method(owner, S("edclose"), &given, reinterpret_cast<void *>(static_cast<t_ptr_int>(length)), x);
        // Freed through text and not through given, because the owner has the address of given and
        // could change it.
        if (text) sysmem_freeptr(text);
    }
    object_unregister(x);
    if (x->editor) object_free(x->editor);
    x->editor = nullptr;
    if (x->errors) object_free(x->errors);
    x->errors = nullptr;
}

}  // namespace

// --- Shared with the file functions ----------------------------------------------------------

symbol *jed_syntax_for_filename(symbol *filename) {
    if (empty(filename)) return S("");
    // The last dot counts: "a.test.js" gives ".js" and "main.cp" gives ".cpp", while "notes.txt"
    // or a name without a dot gives the empty symbol.
    const char *dot = std::strrchr(filename->name, '.');
    if (!dot) return S("");
    for (const syntax_row &r : kSyntaxTable)
        if (std::strcmp(dot, r.suffix) == 0) return S(r.syntax);
    return S("");
}

symbol *jed_getsyntax(t_jed *x) {
    if (x->owner) {
        symbol *answer = nullptr;
        // The owner answers by filling the symbol. If it leaves it null, the suffix of the file
        // name decides.
        if (zgetfn(x->owner, S("getsyntax"))) object_method(x->owner, S("getsyntax"), &answer, x);
        if (answer) return answer;
    }
    return jed_syntax_for_filename(x->filename);
}

// Rebuilds the editor's view without losing its state: the text is taken out first, then font,
// text and annotations are put back in that order. The annotations come from x->errors, not from
// the old view.
void jed_reconstruct(t_jed *x) {
    if (!x->editor) return;
    char *text = nullptr;
    object_method(x->editor, S("gettext"), &text);
    send(x, "reconstructeditor");
    apply_font(x);
    if (text) {
        object_method(x->editor, S("settext"), text);
        sysmem_freeptr(text);
    }
    if (x->errors)
        for (long i = 0, n = static_cast<long>(linklist_getsize(x->errors)); i < n; ++i)
            object_method(x->editor, S("addannotation"), linklist_getindex(x->errors, i));
}

long jed_settextwithlength(t_jed *x, const char *text, long length, symbol *encoding) {
    // A length of zero or less means measure the text: "abc" with 0 gives 3, with 2 gives 2. Null
    // text gives 0, which keeps strlen away from it before the check below.
    const long given = !text ? 0 : length > 0 ? length : static_cast<long>(std::strlen(text));
    // With no encoding named, bytes that form valid UTF-8 are taken as such and anything else is
    // read as macroman.
    if (!encoding && text)
        encoding = charset_isvalidutf8(const_cast<char *>(text), given, nullptr) ? S("utf-8") : S("macroman");
    if (!x || !text || !x->editor) return -1;
    const char *utf8 = text;
    char *converted = nullptr;
    long n = 0;
    // The answer for text turned down by the check further down; it stays nonzero on both routes,
    // so refused text is never reported as set.
    long err = -1;
    if (encoding == S("utf-8")) {
        n = given;
    } else {
        // Only the bytes given: a text with a length need not end in a zero.
        const long cerr = charset_convert(encoding, const_cast<char *>(text), given, S("utf-8"), &converted, &n);
        if (!converted) return cerr ? cerr : -1;
        if (n > 0 && converted[n - 1] == 0) --n;  // the count takes in the closing zero
        utf8 = converted;
        err = cerr ? cerr : -1;
    }
    char *bytes = const_cast<char *>(utf8);
    // The result is tested even when the caller named UTF-8 or a conversion was made, so binary
    // data does not reach the editor.
    if (charset_whichencoding(bytes, n, nullptr) != S("binary") && charset_isvalidutf8(bytes, n, nullptr)) {
        // The editor takes a zero-terminated text: text with a length gets a
        // copy of its own that ends there.
        if (!converted && length > 0) {
            // One byte more than the text, for the closing zero. The copy goes into converted, so
            // the one release below serves a conversion and a copy alike; text of length 0 was
            // already zero-terminated and needs neither.
            converted = static_cast<char *>(sysmem_newptr(n + 1));
            if (!converted) return -1;
            std::memcpy(converted, utf8, static_cast<std::size_t>(n));
            converted[n] = 0;
            utf8 = converted;
        }
        object_method(x->editor, S("settext"), utf8);
        if (converted) sysmem_freeptr(converted);
        return 0;
    }
    if (converted) sysmem_freeptr(converted);
    object_error(x->owner, "invalid text data, could not display in editor window");
    return err;
}

void jed_savelocation(t_jed *x, symbol *key) {
    // Without a name there is nothing to file the place under.
    if (empty(key) || !g_locations) return;
    double r[4];
    get_windowrect(x, r);
    atom a[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(a + i, r[i]);
    dictionary_appendatoms(g_locations, key, 4, a);
}

void jed_restorelocation(t_jed *x) {
    object *w = editor_window(x);
    if (!w || !g_locations) return;
    // A full-screen window keeps its size. The attribute is looked up before it is read, because
    // not every window need have it.
    if (object_attr_get(w, S("fullscreen")) && object_attr_getlong(w, S("fullscreen"))) return;
    symbol *key = empty(x->title) ? x->filename : x->title;
    if (empty(key)) return;
    long ac = 0;
    atom *av = nullptr;
    // A name with no place, or with fewer than four numbers, leaves the window where it is.
    if (dictionary_getatoms(g_locations, key, &ac, &av) != 0 || ac < 4 || !av) return;
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = atom_getfloat(av + i);
    // Goes through the owner first, as when the user sets "windowrect", so an owner that manages
    // its own window stays in charge.
    set_windowrect(x, r);
}

void jed_show(t_jed *x) {
    if (!editor_window(x)) return;
    // The place is restored before "vis", so the window appears there instead of jumping after it
    // is drawn.
    if (!empty(x->title)) jed_restorelocation(x);
    send(x, "vis");
    // Where char is signed this reads back as -1, so test the flag for nonzero and not for 255.
    x->visible = static_cast<char>(255);
}

qorclass *jed_class() { return g_class; }

// Does nothing once the class is registered. A failed attempt leaves g_class null, so it can be
// tried again.
void jed_initclass() {
    if (g_class) return;
    qorclass *c = class_new("jed", as_method(jed_new), as_method(jed_free), sizeof(t_jed), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    class_obexoffset_set(c, offsetof(t_jed, obex));
    class_addtypedwrapper(c, as_method(jed_new_typed), "new", ARG_ATOMS, 0);

    symbol *const ch = S("char"), *const sym = S("symbol"), *const f64 = S("float64");
    // With null for getter and setter the attribute reads and writes the field at the given offset
    // directly.
    class_addattr(c, attr_offset_new("dirty", ch, 0, nullptr, nullptr, offsetof(t_jed, dirty)));
    class_addattr(c, attr_offset_new("visible", ch, 0, nullptr, as_method(visible_set), offsetof(t_jed, visible)));
    class_addattr(c, attr_offset_new("filename", sym, 0, nullptr, as_method(filename_set), offsetof(t_jed, filename)));
    class_addattr(c, attr_offset_new("syntax", sym, 0, as_method(syntax_get), nullptr, offsetof(t_jed, syntax)));
    class_addattr(c, attr_offset_new("title", sym, 0, as_method(title_get), as_method(title_set),
                                     offsetof(t_jed, title)));
    // Shares its byte with "visible" but has no setter of its own: writing it changes the flag
    // without showing or hiding the window.
    class_addattr(c, attr_offset_new("listwindow", ch, 0, nullptr, nullptr, offsetof(t_jed, visible)));
    // The offset names the editor field, but both accessors are given, so readers get the editor's
    // window and not the editor.
    class_addattr(c, attr_offset_new("wind", S("object"), 0x202, as_method(wind_get), as_method(wind_set),
                                     offsetof(t_jed, editor)));
    class_addattr(c, attr_offset_new("scratch", ch, 0, nullptr, nullptr, offsetof(t_jed, scratch)));
    // The font panel edits these three and then says "fontinfochanged".
    class_addattr(c, attr_offset_new("fontname", sym, 0, nullptr, nullptr, offsetof(t_jed, fontname)));
    class_addattr(c, attr_offset_new("fontsize", f64, 0, nullptr, nullptr, offsetof(t_jed, fontsize)));
    class_addattr(c, attr_offset_new("fontface", ch, 0, nullptr, nullptr, offsetof(t_jed, fontface)));
    class_addattr(c, attr_offset_new("fontpanel_isfixedwidth", ch, 0, nullptr, nullptr,
                                     offsetof(t_jed, fontpanel_isfixedwidth)));
    class_attr_addattr_parse(c, "fontpanel_isfixedwidth", "invisible", S("long"), 0, "1");
    qor::editor::fonts::fontpanel_clientwindow_initclass(c);
    class_addattr(c, attr_offset_new("filepath", sym, 0x202, as_method(filepath_get), nullptr,
                                     offsetof(t_jed, filename)));
    class_addattr(c, attr_offset_array_new("rect", f64, 4, 0, as_method(rect_getter<get_rect>),
                                           as_method(rect_setter<set_rect>), 0, offsetof(t_jed, rect)));
    class_addattr(c, attr_offset_array_new("windowrect", f64, 4, 0, as_method(rect_getter<get_windowrect>),
                                           as_method(rect_setter<set_windowrect>), 0, offsetof(t_jed, rect)));

    struct entry {
        method fn;
        const char *name;
    };
    // Names and functions need not pair one to one: the find bar's Next button and its Return key
    // both lead to jed_findnext.
    const entry direct[] = {
        {as_method(jed_filename), "filename"},
        {as_method(jed_getfiletypelist), "getfiletypelist"},
        {as_method(jed_gettypelist), "gettypelist"},
        {as_method(jed_getdefext), "getdefext"},
        {as_method(jed_getdeftype), "getdeftype"},
        {as_method(jed_getwind), "getwind"},
        {as_method(jed_getcomponent), "getcomponent"},
        {as_method(jed_vis), "vis"},
        {as_method(jed_invis), "invis"},
        {as_method(jed_normalize), "normalize"},
        {as_method(jed_setnewlinechars), "setnewlinechars"},
        {as_method(jed_settext), "settext"},
        {as_method(jed_settextwithlength_msg), "settextwithlength"},
        {as_method(jed_gettext), "gettext"},
        {as_method(jed_getpath), "getpath"},
        {as_method(jed_inserttext), "inserttext"},
        {as_method(jed_okclose), "okclose"},
        {as_method(jed_close), "close"},
        {as_method(jed_wclose), "wclose"},
        {as_method(jed_saveto_msg), "saveto"},
        {as_method(jed_updatecommand), "updatecommand"},
        {as_method(apply_font), "fontinfochanged"},
        {as_method(jed_errorstatuschanged), "errorstatuschanged"},
        {as_method(jed_geterrorstatus), "geterrorstatus"},
        {as_method(jed_openwindow_msg), "openwindow"},
        {as_method(jed_findnext), "findnextclicked"},
        {as_method(jed_findnext), "findreturnkeypressed"},
        {as_method(jed_findprev), "findprevclicked"},
        {as_method(jed_finddone), "finddoneclicked"},
        {as_method(jed_ignore), "findselectallclicked"},
        {as_method(jed_ignore), "findtextchanged"},
        {as_method(jed_ignore), "findresults1clicked"},
        {as_method(jed_ignore), "findresults2clicked"},
        {as_method(jed_selectline), "selectline"},
    };
    for (const entry &e : direct) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    // Registered apart from the table because its two integer arguments are declared to the
    // message system.
    class_addmethod(c, as_method(jed_scroll), "scroll", ARG_LONG, ARG_LONG, 0);
    class_addmethod(c, as_method(jed_clearerrors), "clearerrors", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jed_seterror), "seterror", ARG_ATOMS, 0);
    // Each command gets three functions: the jed's own action, the question whether it is enabled,
    // and the entry that offers it to the owner first.
    for (const command_row &r : kCommands)
        class_addcommand(c, as_method(jed_docommand), as_method(jed_enabler), as_method(jed_command), r.command);

    // The default face is asked of the font system when first needed: a
    // program without a display never starts it.
    g_default_fontsize = 12.;
    // Defined after the size is set to 12, so that a value arriving through these setters is not
    // overwritten by it.
    preferences_define("jed_fontname", "symbol", "Text Editor Font", "font", "Font", 0, as_method(fontname_pref_get),
                       as_method(fontname_pref_set), 0);
    preferences_define("jed_fontsize", "float64", "Text Editor Font Size", nullptr, "Font", 0,
                       as_method(fontsize_pref_get), as_method(fontsize_pref_set), 0);
    class_addattr(c, attr_offset_array_new("dummycolor", f64, 4, 0, nullptr, as_method(dummycolor_set), 0,
                                           offsetof(t_jed, dummycolor)));
    class_attr_addattr_parse(c, "dummycolor", "paint", S("long"), 0, "1");
    // A class that cannot be registered is freed here, and g_class is set only after success, so
    // no other function sees a half-made class.
    if (class_register(S("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    g_class = c;
}

}  // namespace qor::editor
