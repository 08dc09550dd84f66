// The text editor window object "jed" ("nobox"): one text with its file
// name, title, folder, font, syntax and error list, shown by an editor
// implementation that it talks to by message name only, and handed back to
// the object that opened it (its owner) when it goes away.
//
// Made by name: object_new_imp("nobox", "jed", owner, flags) with the owner
// (or null) and a flags value as a direct call; flag 1 makes it hidden.
//
// The implementation is made by name too ("jed_juce_editor", or
// "ced_web_editor" while the preference "usewebeditor" is on) with the "jed"
// and the owner as a direct call; without such a class there is none. It is
// sent, as direct calls: "settext" (UTF-8 text, zero-terminated), "inserttext"
// (the same), "gettext" (char **: a new block the caller frees), "getrect"
// (double[4] out; non-zero when answered), "setrect" (double[4]), "setfont"
// (a t_jfont that lives for the call only), "addannotation" (an error
// dictionary that the "jed" keeps), "selectline" (line), "scroll" (two
// integers), "setnewlinechars" (text), the "..._enable" questions (non-zero:
// enabled) and plain "vis", "invis", "normalize", "clearerrors",
// "reconstructeditor", "updatecolors", "errorstatuschanged", "wclose",
// "setsavepoint", "windsave", "windsaveas", "updatetitle", "find",
// "findnext", "findprev", "finddone", "cut", "copy", "paste", "clear",
// "selectall", "undo", "redo"; its attribute "wind" is its window (or null).
#pragma once

#include "qor/qor.h"

struct t_jed {
    object ob;
    void *obex;
    object *owner;   // may be null
    object *editor;  // the implementation, null when none could be made
    symbol *filename;
    symbol *title;
    t_path path;     // folder of the file, 0 for none
    double rect[4];  // kept when neither owner nor editor answers
    char dirty;
    char visible;    // 255 while shown
    char scratch;    // closing never asks to save
    symbol *fontname;
    double fontsize;
    char fontface;   // 0 regular, 1 bold, 2 italic, 3 bold italic
    char fontpanel_isfixedwidth;  // 1: the font panel offers fixed-width fonts only
    symbol *syntax;  // as last computed
    t_linklist *errors;  // copies of the error dictionaries received
    double dummycolor[4];
};

namespace qor::editor {

// Shared by the text editor's sources.
namespace jed_detail {
inline symbol *S(const char *s) { return gensym(s); }
inline bool empty(const symbol *s) { return !s || !s->name || !*s->name; }
}  // namespace jed_detail

// Registers the class (once; later calls do nothing).
void jed_initclass();
qorclass *jed_class();

// The syntax of a file name from its suffix: ".cp" and ".cpp" give ".cpp",
// ".mjs" gives ".js" and so on; no suffix or an unknown one the empty symbol.
symbol *jed_syntax_for_filename(symbol *filename);
// The syntax now: the owner's "getsyntax" first, else the file name's.
symbol *jed_getsyntax(t_jed *x);
// Rebuilds the editor after the syntax changed, keeping text, font and errors.
void jed_reconstruct(t_jed *x);

// Text in any encoding (null: guessed); 0 when shown, else an error code.
long jed_settextwithlength(t_jed *x, const char *text, long length, symbol *encoding);
// Saves the window rectangle under the key; restores the one under the title
// (or the file name).
void jed_savelocation(t_jed *x, symbol *key);
void jed_restorelocation(t_jed *x);
// Shows the window (restoring its place when titled).
void jed_show(t_jed *x);

// --- Files and the external editor -------------------------------------------
// The open dialog, then jed_openfile.
void jed_open();
// A new window holding the file's text; null when it cannot be read.
object *jed_openfile(const char *filename, t_path path);
// A new window holding the text form of the binbuf.
object *jed_binbuf(t_binbuf *b);
// "saveto": 0 when written, else the error (the object keeps its old name).
long jed_saveto(t_jed *x, const char *filename, t_path path);
// "openwindow": the built-in window, or the file in the external editor.
void jed_openwindow(t_jed *x);

// --- What the text editor asks of the application -----------------------------
// The external-editor question: 1 save and open externally, 2 the built-in
// window, 0 cancel; *remember set when the box was ticked. 0 at once while
// dialogs are suppressed.
long jed_ask_external(char *remember);
// The preferences folder, 0 when there is none.
t_path jed_preferences_folder();

}  // namespace qor::editor
