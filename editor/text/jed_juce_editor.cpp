// The "jed_juce_editor" class: the built-in window of a "jed", answering the
// editor protocol of jed.h with the frame of jed_window.h. Its window ("jwind")
// belongs to the "jed", which the window asks for its content, its closing and
// saving; the window shows the frame without owning it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/text/jed_window.h"
#include "kernel/model/object_model.h"
#include "platform/desktop_components.h"

namespace {

using qor::editor::JedFrameComponent;
using qor::editor::JedTextEditor;
using qor::kernel::as_method;


// Holds the state shared by the messages below, which forward to the window or to the text editor
// inside the frame. Without a display the last three pointers stay null, so a message tests the
// pointer it needs and otherwise does nothing or answers 0. The free method releases the window
// and the frame; "jed" and "owner" are borrowed and left alone.
struct t_jed_juce_editor {
    object ob;
    object *jed;
    object *owner;
    object *wind;
    // Owned here and deleted in the free method; the window is handed a plain pointer to it
    // through "getcomponent".
    JedFrameComponent *frame;
    // Borrowed from the frame, which deletes it. It must be read again after each rebuild of the
    // frame's components, as "reconstructeditor" does.
    JedTextEditor *texteditor;
};

// Null until registration has succeeded, which is also how the init function knows whether its
// work is done.
qorclass *g_juce_editor_class = nullptr;

// Each message works on the text editor only while there is one.
qor::editor::JedCodeEditorComponent *code_editor_of(t_jed_juce_editor *x) {
    return x && x->texteditor ? &x->texteditor->codeEditor() : nullptr;
}

void *jed_juce_editor_new(object *jed, object *owner) {
    // The fields are set one by one before the first early return, so the free method can run on
    // an object that got no window.
    auto *x = static_cast<t_jed_juce_editor *>(object_alloc(g_juce_editor_class));
    if (!x) return nullptr;
    x->jed = jed;
    x->owner = owner;
    x->wind = nullptr;
    x->frame = nullptr;
    x->texteditor = nullptr;
    // Without a display there is nothing to show: every message does nothing.
    if (!qor::platform::ensure_toolkit()) return x;
    // The components are made before the frame gets its size: setSize then calls resized(), which
    // places them. The text editor pointer can be taken once they exist.
    x->frame = new JedFrameComponent(jed);
    x->frame->makeEditorComponents();
    x->frame->setSize(640, 480);
    x->texteditor = x->frame->textEditor();
    atom a;
    atom_setobj(&a, jed);
    // The window gets the "jed", not this object, as its one argument. If no window comes back,
    // the text messages still work on the frame's editor and the window messages do nothing.
    x->wind = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
    return x;
}

// The frame goes first and its pointers are cleared before the window is freed, so a
// "getcomponent" arriving during that call answers null and not a deleted component.
void jed_juce_editor_free(t_jed_juce_editor *x) {
    delete x->frame;
    x->frame = nullptr;
    x->texteditor = nullptr;
    if (x->wind) object_free(x->wind);
    x->wind = nullptr;
}

long jed_juce_editor_getrect(t_jed_juce_editor *x, double *r) {
    if (!x->wind) return 0;
    // The window's answer comes back in a pointer-sized value, hence the cast through an integer.
    // Without a window the answer is 0 and r is left as it was.
    return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(x->wind, gensym("getrect"), r)));
}

void jed_juce_editor_setrect(t_jed_juce_editor *x, double *r) {
    if (x->wind) object_method(x->wind, gensym("setrect"), r);
}

void jed_juce_editor_vis(t_jed_juce_editor *x) {
    if (!x->wind) return;
    object_method(x->wind, gensym("vis"));
    // The focus is taken after "vis" and on condition that the editor is really on screen, because
    // JUCE expects a component to be showing when it grabs the keyboard.
    if (auto *c = code_editor_of(x); c && c->isShowing()) c->grabKeyboardFocus();
}

void jed_juce_editor_invis(t_jed_juce_editor *x) {
    if (x->wind) object_method(x->wind, gensym("invis"));
}

void jed_juce_editor_normalize(t_jed_juce_editor *x) {
    if (x->texteditor) x->texteditor->normalize();
}

void jed_juce_editor_setnewlinechars(t_jed_juce_editor *x, const char *chars) {
    // This sets what later new lines are made of; line breaks already in the document stay as they
    // are. A null string keeps the present setting.
    if (x->texteditor && chars) x->texteditor->document().setNewLineCharacters(juce::String::fromUTF8(chars));
}

void jed_juce_editor_settext(t_jed_juce_editor *x, const char *text) {
    // A null text empties the editor. The reset flag makes the new text the saved state: no undo
    // back to the old text, and "dirty" at 0.
    if (x->texteditor) x->texteditor->setText(juce::String::fromUTF8(text ? text : ""), true);
}

// Hands out a copy of the text as zero-terminated UTF-8, which the caller then owns. The result is
// null when there is no editor or no memory; an empty document gives a block holding just the
// terminator.
void jed_juce_editor_gettext(t_jed_juce_editor *x, char **out) {
    if (!out) return;
    *out = nullptr;
    if (!x->texteditor) return;
    const juce::String text = x->texteditor->document().getAllContent();
    const size_t bytes = text.getNumBytesAsUTF8();
    // The count is in bytes and leaves out the terminator: "aé" has 2 characters but 3 bytes, so 4
    // are allocated. The block comes cleared, so the last byte ends the string without being
    // written.
    auto *block = static_cast<char *>(sysmem_newptrclear(static_cast<long>(bytes + 1)));
    if (!block) return;
    std::memcpy(block, text.toRawUTF8(), bytes);
    *out = block;
}

void jed_juce_editor_inserttext(t_jed_juce_editor *x, const char *text) {
    // As with typing, the text takes the place of a selection if there is one.
    if (auto *c = code_editor_of(x); c && text) c->insertTextAtCaret(juce::String::fromUTF8(text));
}

void jed_juce_editor_clearerrors(t_jed_juce_editor *x) {
    if (x->texteditor) x->texteditor->annotations().clearAnnotations();
}

void jed_juce_editor_addannotation(t_jed_juce_editor *x, t_dictionary *error) {
    if (x->texteditor && error)
        qor::editor::annotation_component_add_annotation_to_editor(&x->texteditor->annotations(), error);
}

// Rebuilds the components inside the same frame, so the pointer the window holds to the frame
// stays good. The text is lost with the old editor; whoever sends this must set it again.
void jed_juce_editor_reconstructeditor(t_jed_juce_editor *x) {
    if (!x->frame) return;
    x->frame->makeEditorComponents();
    // The frame's size has not changed, so JUCE would not call resized() by itself and the new
    // components would be left without bounds.
    x->frame->resized();
    x->texteditor = x->frame->textEditor();
}

void jed_juce_editor_updatecolors(t_jed_juce_editor *x) {
    if (auto *c = code_editor_of(x)) c->updateColors();
}

void jed_juce_editor_errorstatuschanged(t_jed_juce_editor *x) {
    // No text is passed along: painting the status line asks the served object for its error
    // status afresh.
    if (x->frame && x->frame->statusLine()) x->frame->statusLine()->repaint();
}

void jed_juce_editor_wclose(t_jed_juce_editor *x) {
    if (x->wind) object_method(x->wind, gensym("close"));
}

void jed_juce_editor_setsavepoint(t_jed_juce_editor *x) {
    // Moves the mark that later edits are compared with. The "dirty" attribute is not touched
    // here; the next change report sets it.
    if (x->texteditor) x->texteditor->document().setSavePoint();
}

void jed_juce_editor_selectline(t_jed_juce_editor *x, t_ptr_int line) {
    // Lines count from 1 here, and 0 also means the first line.
    if (auto *c = code_editor_of(x)) qor::editor::jed_select_line(*c, static_cast<long>(line));
}

void jed_juce_editor_windsave(t_jed_juce_editor *x) {
    if (!x->wind) return;
    // An owner that saves for the editor says so with 0; one without the
    // method leaves the save to the window (looked up so that a missing
    // method is none, not one answering 0).
    if (x->owner) {
        using direct = long (*)(object *, object *);
        // The owner's method is called directly through this type, so it must take two object
        // pointers and return a long. An answer of 0 ends the save here; any other answer, such as
        // 1, goes on to the window's "save".
        if (method fn = zgetfn(x->owner, gensym("windsave"));
            fn && reinterpret_cast<direct>(reinterpret_cast<void (*)()>(fn))(x->owner, x->wind) == 0)
            return;
    }
    object_method(x->wind, gensym("save"));
}

void jed_juce_editor_windsaveas(t_jed_juce_editor *x) {
    // Unlike "windsave", the owner is not asked first.
    if (x->wind) object_method(x->wind, gensym("saveas"));
}

// Registered for "updatetitle", so that message is understood and has no effect.
void jed_juce_editor_nothing(t_jed_juce_editor *) {}

void jed_juce_editor_setfont(t_jed_juce_editor *x, t_jfont *font) {
    auto *c = code_editor_of(x);
    if (!c || !font) return;
    symbol *family = jfont_get_family(font);
    int style = juce::Font::plain;
    // Any weight or slant other than 0 counts as bold or italic; the two bits combine.
    if (jfont_get_weight(font) != 0) style |= juce::Font::bold;
    if (jfont_get_slant(font) != 0) style |= juce::Font::italic;
    // The editor lays its lines out a whole number of pixels high and
    // divides by that height: a size that rounds to no pixel (0.3 from the
    // preferences or the font panel) stopped the program.
    double size = jfont_get_font_size(font);
    // This test must come before the lower limit: std::max(size, 1.) would hand back a NaN or an
    // infinity unchanged. Here NaN becomes 12, while 0.3 passes and is raised to 1 by the next
    // line.
    if (!std::isfinite(size)) size = 12.;
    size = std::max(size, 1.);
    c->setFont(juce::Font(family && family->name ? juce::String::fromUTF8(family->name) : juce::String(),
                          static_cast<float>(size), style));
}

void jed_juce_editor_scroll(t_jed_juce_editor *x, t_ptr_int a, t_ptr_int b) {
    auto *c = code_editor_of(x);
    if (!c) return;
    juce::CodeDocument &doc = c->getDocument();
    const int start = static_cast<int>(a);
    const int end = static_cast<int>(std::max(a, b - a));
    c->selectRegion(juce::CodeDocument::Position(doc, start), juce::CodeDocument::Position(doc, end));
}

void jed_juce_editor_find(t_jed_juce_editor *x) {
    if (x->frame) x->frame->showFindBar();
}
void jed_juce_editor_findnext(t_jed_juce_editor *x) {
    if (x->frame) x->frame->findNext();
}
void jed_juce_editor_findprev(t_jed_juce_editor *x) {
    if (x->frame) x->frame->findPrevious();
}
void jed_juce_editor_finddone(t_jed_juce_editor *x) {
    if (x->frame) x->frame->hideFindBar();
}

void jed_juce_editor_cut(t_jed_juce_editor *x) {
    if (auto *c = code_editor_of(x)) c->cutToClipboard();
}
void jed_juce_editor_copy(t_jed_juce_editor *x) {
    if (auto *c = code_editor_of(x)) c->copyToClipboard();
}
void jed_juce_editor_paste(t_jed_juce_editor *x) {
    if (auto *c = code_editor_of(x)) c->handlePaste();
}
// The selection goes; the clipboard stays as it was.
void jed_juce_editor_clear(t_jed_juce_editor *x) {
    auto *c = code_editor_of(x);
    // Inserting an empty text deletes the selection, as an edit that can be undone. With no
    // selection there is nothing to remove, so the call is skipped.
    if (c && !c->getHighlightedRegion().isEmpty()) c->insertTextAtCaret({});
}
void jed_juce_editor_selectall(t_jed_juce_editor *x) {
    auto *c = code_editor_of(x);
    if (!c) return;
    juce::CodeDocument &doc = c->getDocument();
    // The end is the character count, one past the last character, so a final line break is
    // selected too.
    c->selectRegion(juce::CodeDocument::Position(doc, 0), juce::CodeDocument::Position(doc, doc.getNumCharacters()));
}
void jed_juce_editor_undo(t_jed_juce_editor *x) {
    if (auto *c = code_editor_of(x)) c->undo();
}
void jed_juce_editor_redo(t_jed_juce_editor *x) {
    if (auto *c = code_editor_of(x)) c->redo();
}

long jed_juce_editor_undo_enable(t_jed_juce_editor *x) {
    // Asks the document's own undo history, which "settext" clears: right after it the answer is
    // 0.
    return x->texteditor && x->texteditor->document().getUndoManager().canUndo() ? 1 : 0;
}
long jed_juce_editor_redo_enable(t_jed_juce_editor *x) {
    return x->texteditor && x->texteditor->document().getUndoManager().canRedo() ? 1 : 0;
}
long jed_juce_editor_copy_enable(t_jed_juce_editor *x) {
    auto *c = code_editor_of(x);
    return c && !c->getHighlightedRegion().isEmpty() ? 1 : 0;
}
long jed_juce_editor_paste_enable(t_jed_juce_editor *) {
    const auto types = reinterpret_cast<t_ptr_int>(jclipboard_datatypes());
    // The clipboard's answer is a set of bits and one of the two tested is enough: 4 or 5 gives 1,
    // while 2 gives 0. The editor itself is not consulted.
    return (types & (1 | 4)) != 0 ? 1 : 0;
}
long jed_juce_editor_selectall_enable(t_jed_juce_editor *) { return 1; }

void jed_juce_editor_getcomponent(t_jed_juce_editor *x, void **out) {
    // The cast to the base class comes before the pointer loses its type, since a receiver of a
    // void pointer can only turn it back into the exact type it was made from. The frame stays
    // owned by this object.
    if (out) *out = static_cast<juce::Component *>(x->frame);
}

}  // namespace

void jed_juce_editor_initclass() {
    // A second call would otherwise build the class again under the same name.
    if (g_juce_editor_class) return;
    qorclass *c = class_new("jed_juce_editor", as_method(jed_juce_editor_new), as_method(jed_juce_editor_free),
                            sizeof(t_jed_juce_editor), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    struct entry {
        method fn;
        const char *name;
    };
    // Ties message names to the functions above. The entries are added with ARG_DIRECT, so a
    // sender must pass the arguments exactly as the function declares them; the compiler cannot
    // check this through as_method.
    const entry direct[] = {
        {as_method(jed_juce_editor_getrect), "getrect"},
        {as_method(jed_juce_editor_setrect), "setrect"},
        {as_method(jed_juce_editor_vis), "vis"},
        {as_method(jed_juce_editor_invis), "invis"},
        {as_method(jed_juce_editor_normalize), "normalize"},
        {as_method(jed_juce_editor_setnewlinechars), "setnewlinechars"},
        {as_method(jed_juce_editor_settext), "settext"},
        {as_method(jed_juce_editor_gettext), "gettext"},
        {as_method(jed_juce_editor_inserttext), "inserttext"},
        {as_method(jed_juce_editor_clearerrors), "clearerrors"},
        {as_method(jed_juce_editor_addannotation), "addannotation"},
        {as_method(jed_juce_editor_reconstructeditor), "reconstructeditor"},
        {as_method(jed_juce_editor_updatecolors), "updatecolors"},
        {as_method(jed_juce_editor_errorstatuschanged), "errorstatuschanged"},
        {as_method(jed_juce_editor_wclose), "wclose"},
        {as_method(jed_juce_editor_setsavepoint), "setsavepoint"},
        {as_method(jed_juce_editor_selectline), "selectline"},
        {as_method(jed_juce_editor_windsave), "windsave"},
        {as_method(jed_juce_editor_windsaveas), "windsaveas"},
        {as_method(jed_juce_editor_nothing), "updatetitle"},
        {as_method(jed_juce_editor_setfont), "setfont"},
        {as_method(jed_juce_editor_scroll), "scroll"},
        {as_method(jed_juce_editor_find), "find"},
        {as_method(jed_juce_editor_findnext), "findnext"},
        {as_method(jed_juce_editor_findprev), "findprev"},
        {as_method(jed_juce_editor_finddone), "finddone"},
        {as_method(jed_juce_editor_cut), "cut"},
        {as_method(jed_juce_editor_copy), "copy"},
        {as_method(jed_juce_editor_paste), "paste"},
        {as_method(jed_juce_editor_clear), "clear"},
        {as_method(jed_juce_editor_selectall), "selectall"},
        {as_method(jed_juce_editor_undo), "undo"},
        {as_method(jed_juce_editor_redo), "redo"},
        {as_method(jed_juce_editor_undo_enable), "undo_enable"},
        {as_method(jed_juce_editor_redo_enable), "redo_enable"},
        {as_method(jed_juce_editor_copy_enable), "copy_enable"},
        {as_method(jed_juce_editor_paste_enable), "paste_enable"},
        {as_method(jed_juce_editor_selectall_enable), "selectall_enable"},
        {as_method(jed_juce_editor_getcomponent), "getcomponent"},
    };
    for (const entry &e : direct) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    // Publishes the window pointer as an attribute read by its offset in the struct, so moving the
    // field is harmless but renaming it must be followed here.
    class_addattr(c, attr_offset_new("wind", gensym("object"), 0x202, nullptr, nullptr,
                                     offsetof(t_jed_juce_editor, wind)));
    // On failure the unregistered class is freed and the global stays null, so a later call tries
    // again.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    // Set last, so that the global does not point to a class that failed to register.
    g_juce_editor_class = c;
}
