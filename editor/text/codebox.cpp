// The code box: see codebox.h.
#include "editor/text/codebox.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "app/widgets/widget_services.h"
#include "kernel/foundation/translation.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

// Symbols are interned, one pointer per spelling, which is why class names, messages and attribute
// names in this code are compared with == and not by their characters.
symbol *S(const char *s) { return gensym(s); }
bool empty(const symbol *s) { return !s || !s->name || !*s->name; }

// Null until codebox_initclass has run, and still null for a class whose registration failed;
// codebox_new makes no box from a null class.
qorclass *g_codebox = nullptr;
qorclass *g_codebox_tilde = nullptr;
qorclass *g_dict_codebox = nullptr;

// These must agree with the "default" strings given to the margin and linenumberwidth attributes
// in make_class. codebox_jsave leaves out a value equal to its constant, and codebox_new puts the
// constant back before it reads the dictionary.
constexpr int32_t kDefaultMargin = 4;
constexpr int32_t kDefaultGutter = 20;

using views_t = std::vector<std::pair<object *, CodeBoxComponent *>>;

// The oldest view still in the list stands for the whole box: its text becomes the box's code, and
// the menu commands, font and colours go to its editor. Null when no view is open, also early in
// codebox_new and late in codebox_free, where the list itself is null.
CodeBoxComponent *first_component(t_codebox *x) {
    return x->views && !x->views->empty() ? x->views->front().second : nullptr;
}

CodeBoxComponent *component_for(t_codebox *x, object *view) {
    if (!x->views) return nullptr;
    for (auto &[v, c] : *x->views)
        if (v == view) return c;
    return nullptr;
}

// The text editors' default size and face, as their preferences give them.
double default_fontsize() {
    long ac = 0;
    atom *av = nullptr;
    double size = 12.;
    // A failed read, an empty preference or a number outside 1 to 256 leaves the 12 set above. A
    // NaN fails both comparisons and leaves it too.
    if (preferences_getatoms("jed_fontsize", &ac, &av) == 0 && ac > 0 && av) {
        const double v = atom_getfloat(av);
        if (v >= 1 && v <= 256) size = v;
    }
    // The atoms were allocated by the preference call and belong to this function, whether or not
    // their value was taken.
    if (av) sysmem_freeptr(av);
    return size;
}

symbol *default_fontname() {
    symbol *name = preferences_getsym("jed_fontname");
    if (!empty(name)) return name;
    const char *fixed = jfont_get_default_fixedwidth_name();
    return S(fixed && *fixed ? fixed : "Monospace");
}

juce::Colour colour_of(const double c[4]) {
    // Clamped before scaling, so that an out-of-range component cannot wrap in the byte: 1.2 gives
    // 255, -0.1 gives 0, and 0.5 gives 127.5, rounded to 128.
    auto byte = [](double v) { return static_cast<juce::uint8>(std::lround(std::clamp(v, 0., 1.) * 255.)); };
    return juce::Colour(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
}

// Copies the first view's text into the box's code.
void codebox_updatecode(t_codebox *x) {
    CodeBoxComponent *c = first_component(x);
    // Without a view the stored code is the only copy of the text, so it stays as it is. A box
    // that was loaded but not yet shown can therefore be compiled and saved.
    if (!c) return;
    const juce::String text = c->textEditor().document().getAllContent();
    if (x->code) sysmem_freeptr(x->code);
    // The count is in UTF-8 bytes without the closing zero, not in characters: "é" counts 2, so 3
    // bytes are allocated and copied. When the allocation fails the code is null, which the
    // callers test for.
    const size_t n = text.getNumBytesAsUTF8();
    x->code = static_cast<char *>(sysmem_newptr(static_cast<long>(n + 1)));
    if (x->code) std::memcpy(x->code, text.toRawUTF8(), n + 1);
}

void load_text(t_codebox *x, CodeBoxComponent *c, const char *text) {
    // While the flag is up, codebox_dirty_set does not mark the patcher as changed, since text put
    // in by the program is no edit by the user. The earlier value is put back instead of 0, so
    // that a load inside another load does not lower the flag too soon.
    const char was = x->loading;
    x->loading = 1;
    c->textEditor().setText(juce::String::fromUTF8(text ? text : ""), true);
    x->loading = was;
}

void set_code(t_codebox *x, const char *text) {
    const size_t n = text ? std::strlen(text) : 0;
    // The copy is made before the old code is freed. A failed allocation then keeps the old code,
    // and the text passed in may even be the box's own code. Null text is stored as an empty
    // string.
    char *copy = static_cast<char *>(sysmem_newptr(static_cast<long>(n + 1)));
    if (!copy) return;
    if (n) std::memcpy(copy, text, n);
    copy[n] = 0;
    if (x->code) sysmem_freeptr(x->code);
    x->code = copy;
}

// The rule for a new view. Inside a bar the editor is read-only whatever the other settings say;
// elsewhere it is read-only in a locked patcher unless "editlocked" is on.
bool editor_read_only(t_codebox *x, bool locked) {
    if (x->insidebar) return true;
    return locked && !x->editlocked;
}

// --- Colours and font (first view only) ---------------------------------------------------------------

void codebox_updatecolors(t_codebox *x) {
    CodeBoxComponent *c = first_component(x);
    if (!c) return;
    JedCodeEditorComponent &ed = c->codeEditor();
    // The theme goes first, because the box's own text and background colours are then laid over
    // it; in the other order the theme could replace them. This also runs from the colorupdate
    // request after a theme change.
    ed.updateColors();
    ed.setColour(juce::CodeEditorComponent::defaultTextColourId, colour_of(x->textcolor));
    ed.setColour(juce::CodeEditorComponent::lineNumberBackgroundId, colour_of(x->bgcolor));
    c->repaint();
}

void codebox_updatefont(t_codebox *x) {
    CodeBoxComponent *c = first_component(x);
    if (!c) return;
    // The face number is taken apart into two flags: 1 is bold, 2 italic, 3 both, and other values
    // are plain. A size that is not positive becomes 12.
    int style = juce::Font::plain;
    if (x->box.b_fontface == 1 || x->box.b_fontface == 3) style |= juce::Font::bold;
    if (x->box.b_fontface == 2 || x->box.b_fontface == 3) style |= juce::Font::italic;
    const char *name = x->box.b_fontname && x->box.b_fontname->name ? x->box.b_fontname->name : "";
    const float size = static_cast<float>(x->box.b_fontsize > 0 ? x->box.b_fontsize : 12.);
    c->codeEditor().setFont(juce::Font(juce::String::fromUTF8(name), size, style));
}


// --- Handing text over ---------------------------------------------------------------------------------

object *textfile_of(object *o) {
    // A null result sends codebox_compile and codebox_fetch to their second way, the "settext" and
    // "gettext" messages, for wrapped objects without this attribute.
    if (!o || !object_attr_get(o, S("textfile"))) return nullptr;
    return object_attr_getobj(o, S("textfile"));
}

// Hands the box's text to the wrapped object, from the first view if there is one. It does nothing
// while "updating" is set, so a compile requested in the middle of codebox_fetch does not send the
// text straight back to where it is coming from.
void codebox_compile(t_codebox *x) {
    if (!x->wrapped || x->updating) return;
    codebox_updatecode(x);
    if (x->code) {
        // Storing the text can make the wrapped object report "text_modified". codebox_notify
        // ignores that report while the flag is up; otherwise the box would fetch the text it has
        // just sent.
        x->updating = 1;
        if (object *tf = textfile_of(x->wrapped))
            textfile_settext(reinterpret_cast<t_textfile *>(tf), x->code);
        else if (zgetfn(x->wrapped, S("settext")))
            object_method(x->wrapped, S("settext"), x->code);
        x->updating = 0;
    }
    // Sent after the text is in place and under the same guard, so an object that reacts by
    // reporting a change starts no fetch either.
    if (zgetfn(x->wrapped, S("textfile_eddidsave"))) {
        x->updating = 1;
        object_method(x->wrapped, S("textfile_eddidsave"));
        x->updating = 0;
    }
    // Written to the field directly, not through the attribute's setter. codebox_focuslost relies
    // on this: a second loss of focus without an edit in between compiles nothing.
    x->dirty = 0;
}

void codebox_setcode(t_codebox *x, object *str) {
    // Two ways to the characters: the object's own "getptr" message, or direct access when it is a
    // string object without an answer. With neither, or with a null object, the box's code becomes
    // empty.
    const char *text = str && zgetfn(str, S("getptr")) ? static_cast<const char *>(object_method(str, S("getptr")))
                                                        : nullptr;
    if (str && !text && object_classname(str) == S("string")) text = string_getptr(reinterpret_cast<t_string *>(str));
    set_code(x, text ? text : "");
    if (!x->views) return;
    // The views are filled from the box's own copy, so the object passed in may be freed as soon
    // as this returns.
    for (auto &[v, c] : *x->views) load_text(x, c, x->code);
}

// The update request: the wrapped object's text, into every view.
void codebox_fetch(t_codebox *x) {
    // Runs from the "update" request that codebox_notify sets, not inside the notification itself.
    // The flag stays up until all views are filled, which keeps codebox_compile from answering.
    if (!x->wrapped) return;
    x->updating = 1;
    // The two sources differ in ownership: text from a textfile is borrowed and left alone, while
    // text from "gettext" arrives in a buffer that has to be freed here.
    char *owned = nullptr;
    const char *text = nullptr;
    if (object *tf = textfile_of(x->wrapped)) {
        text = textfile_gettext(reinterpret_cast<t_textfile *>(tf));
    } else if (zgetfn(x->wrapped, S("gettext"))) {
        object_method(x->wrapped, S("gettext"), &owned);
        text = owned;
    }
    if (text) {
        // codebox_setcode takes an object, so the text is wrapped in a temporary string. It is
        // copied there, after which both the string and the buffer can go.
        t_string *s = string_new(text);
        codebox_setcode(x, reinterpret_cast<object *>(s));
        if (s) object_free(s);
    }
    if (owned) sysmem_freeptr(owned);
    x->updating = 0;
    jbox_redraw(&x->box);
}

// --- Errors -------------------------------------------------------------------------------------------

t_qor_err codebox_clearerrors(t_codebox *x, symbol *, long, atom *, atom *) {
    if (x->views)
        for (auto &[v, c] : *x->views) c->textEditor().annotations().clearAnnotations();
    if (x->errors) object_free(x->errors);
    // A fresh list replaces the old one, so views opened later show none of the cleared errors.
    x->errors = linklist_new();
    return 0;
}

t_qor_err codebox_seterror(t_codebox *x, symbol *, long ac, atom *av, atom *) {
    // An error has to be a dictionary object in the first atom. Anything else is dropped quietly,
    // with the same result 0 as a success.
    if (ac < 1 || !av || atom_gettype(av) != ATOM_OBJ || !atom_getobj(av)) return 0;
    auto *error = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    if (object_classname(error) != S("dictionary")) return 0;
    // The sender keeps its dictionary, so the box stores a clone. The clone marks the views open
    // now and stays in the list, from which codebox_newpatcherview marks views opened later.
    t_dictionary *copy = dictionary_clone(error);
    if (!copy) return 0;
    if (x->views)
        for (auto &[v, c] : *x->views) annotation_component_add_annotation_to_editor(&c->textEditor().annotations(), copy);
    if (!x->errors) x->errors = linklist_new();
    linklist_append(x->errors, copy);
    return 0;
}

t_qor_err codebox_highlight_range(t_codebox *x, symbol *, long ac, atom *av, atom *) {
    CodeBoxComponent *c = first_component(x);
    // The four numbers are start line, start column, end line and end column, counted from 0 as
    // CodeDocument::Position counts them. Another number of atoms, or one that is not a number,
    // changes nothing.
    if (ac != 4 || !av || !c) return 0;
    for (long i = 0; i < 4; ++i)
        if (atom_gettype(av + i) != ATOM_LONG && atom_gettype(av + i) != ATOM_FLOAT) return 0;
    juce::CodeDocument &doc = c->textEditor().document();
    const juce::CodeDocument::Position start(doc, static_cast<int>(atom_getlong(av)), static_cast<int>(atom_getlong(av + 1)));
    juce::CodeDocument::Position end(doc, static_cast<int>(atom_getlong(av + 2)), static_cast<int>(atom_getlong(av + 3)));
    if (end.getPosition() < start.getPosition()) end = start;
    c->codeEditor().selectRegion(start, end);
    return 0;
}

t_qor_err codebox_paste(t_codebox *x, symbol *, long ac, atom *av, atom *) {
    JedCodeEditorComponent *target = nullptr;
    if (ac > 0 && av && atom_gettype(av) == ATOM_OBJ && atom_getobj(av)) {
        // The atom carries an editor's address. It is only compared with the editors of this box's
        // views and used once one matches, so an address from elsewhere pastes nothing. Without
        // such an atom the first view's editor takes the paste.
        auto *given = reinterpret_cast<JedCodeEditorComponent *>(atom_getobj(av));
        if (x->views)
            for (auto &[v, c] : *x->views)
                if (&c->codeEditor() == given) target = given;
    } else if (CodeBoxComponent *c = first_component(x)) {
        target = &c->codeEditor();
    }
    if (target) target->handlePaste();
    return 0;
}

// --- Views --------------------------------------------------------------------------------------------

void codebox_newpatcherview(t_codebox *x, object *view) {
    // One component per view: a repeated message for a view already in the list has no effect.
    if (!view || component_for(x, view)) return;
    // The attachment brings the view's attribute changes to codebox_notify, where "locked" and
    // "rect" are handled. codebox_freepatcherview undoes it.
    object_attach_byptr(x, view);
    auto *c = new CodeBoxComponent(x, x->drawicon != 0);
    const bool locked = object_attr_getlong(view, S("locked")) != 0;
    c->codeEditor().setReadOnly(locked);
    // The pair has to be in the list before the font and colours are set below, because those
    // functions find their editor through first_component.
    x->views->emplace_back(view, c);
    c->setVisible(true);
    c->setMargin(x->margin);
    c->resized();
    c->setInsidebar(x->insidebar != 0);
    c->codeEditor().setReadOnly(editor_read_only(x, locked));
    c->codeEditor().setLineNumbersWidth(x->linenumberwidth);
    c->codeEditor().setLineNumbersShown(x->linenumbers != 0);
    // From here the view holds the component and is the one to delete it; the list keeps a plain
    // pointer.
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    if (c == first_component(x)) {
        codebox_updatefont(x);
        codebox_updatecolors(x);
    }
    // Text first, then the marks, because an annotation refers to a line of that text.
    if (x->code) load_text(x, c, x->code);
    if (x->errors)
        for (long i = 0, n = static_cast<long>(linklist_getsize(x->errors)); i < n; ++i)
            annotation_component_add_annotation_to_editor(
                &c->textEditor().annotations(), static_cast<t_dictionary *>(linklist_getindex(x->errors, i)));
}

void codebox_freepatcherview(t_codebox *x, object *view) {
    if (!view || !x->views) return;
    juce::Component *held = nullptr;
    // Asks the view which component it still holds for this box. A view that does not know the
    // message is treated as if it held one.
    if (zgetfn(view, S("getcontainedcomponent"))) held = static_cast<juce::Component *>(object_method(view, S("getcontainedcomponent"), x));
    auto it = std::find_if(x->views->begin(), x->views->end(), [&](auto &p) { return p.first == view; });
    // The attachment and the list entry are made together, so a view without an entry has nothing
    // to detach.
    if (it == x->views->end()) return;
    // The view holds the component: it is forgotten here, never deleted.
    if (held || !zgetfn(view, S("getcontainedcomponent"))) x->views->erase(it);
    object_detach_byptr(x, view);
    codebox_updatecode(x);
}

// Answers both "patcherview_vis" and "patcherview_invis": a view that is shown or hidden keeps its
// component and its text unchanged.
void codebox_viewnothing(t_codebox *, object *) {}

void codebox_mousewheeldirect(t_codebox *x, object *view, const juce::MouseEvent *e, const juce::MouseWheelDetails *w) {
    CodeBoxComponent *c = component_for(x, view);
    if (!c || !e || !w || x->wheelguard) return;
    // A wheel event the editor does not use travels on to its parents and could come back here as
    // the same message. The guard ends that loop after one pass.
    x->wheelguard = 1;
    // The event's position is relative to the component it came from, so it is converted to the
    // editor's coordinates first.
    c->codeEditor().mouseWheelMove(e->getEventRelativeTo(&c->codeEditor()), *w);
    x->wheelguard = 0;
}

void codebox_cancopy_forview(t_codebox *x, object *view, long *flag) {
    if (!flag) return;
    CodeBoxComponent *c = component_for(x, view);
    *flag = c && !c->codeEditor().getHighlightedRegion().isEmpty() ? 1 : 0;
}

void codebox_copy_forview(t_codebox *x, object *view) {
    if (CodeBoxComponent *c = component_for(x, view)) c->codeEditor().copyToClipboard();
}

void codebox_selectall_forview(t_codebox *x, object *view) {
    if (CodeBoxComponent *c = component_for(x, view)) c->codeEditor().selectAll();
}

// Every other view's editor takes the whole text of the one that changed.
void codebox_syncviews(t_codebox *x, JedTextEditor *from) {
    // A lone view has no other to copy into: its text is not even read.
    if (!from || !x->views || x->views->size() < 2) return;
    const juce::String text = from->document().getAllContent();
    for (auto &[v, c] : *x->views) {
        // Documents are compared by address, which picks out the view the change came from; its
        // caret and undo history stay untouched.
        if (&c->textEditor().document() == &from->document()) continue;
        JedTextEditor &ed = c->textEditor();
        // Equal text is not written again. If replacing the text in one view makes that view ask
        // for a sync in turn, the views already match and the exchange ends here.
        if (ed.document().getAllContent() == text) continue;
        // The caret is kept as a character offset, not as a line and column. A caret at 40 in a
        // text that shrinks to 25 characters ends up at the end of the text.
        const juce::CodeDocument::Position caret = ed.codeEditor().getCaretPos();
        ed.document().replaceAllContent(text);
        ed.codeEditor().moveCaretTo(juce::CodeDocument::Position(ed.document(), caret.getPosition()), false);
    }
}

// The point comes by value, as the box component's mouse messages give it.
long codebox_wantsunlockedinteraction(t_codebox *x, object *view, t_pt pt, long) {
    // Only the width and height of the rectangle are used; the point is measured from the box's
    // corner.
    t_rect r{0, 0, 0, 0};
    if (view) jbox_get_rect_for_view(&x->box, view, &r);
    else jbox_get_patching_rect(&x->box, &r);
    // The top and bottom 16 pixels and the side margins are left to the patcher, so the box can
    // still be picked up there. With 340 by 200 and a margin of 4, x has to lie between 4 and 336,
    // both excluded, and y from 16 to below 184. A box 32 pixels high or less has no such area.
    return pt.y >= 16 && pt.y < r.height - 16 && pt.x > x->margin && pt.x < r.width - x->margin ? 1 : 0;
}

long codebox_continuousfocus(t_codebox *) { return 1; }

void codebox_repaint(t_codebox *x) {
    if (x->views)
        for (auto &[v, c] : *x->views) c->repaint();
}

void codebox_clear_highlights(t_codebox *x) {
    if (!x->views) return;
    for (auto &[v, c] : *x->views) {
        juce::CodeDocument &doc = c->textEditor().document();
        // An empty region at position 0 removes the selection, and with it the caret moves to the
        // start of the text in every view.
        c->codeEditor().selectRegion(juce::CodeDocument::Position(doc, 0), juce::CodeDocument::Position(doc, 0));
    }
}

void codebox_focuslost(t_codebox *x) {
    // Only edited text is handed over; codebox_compile clears "dirty" afterwards.
    if (x->wrapped && x->dirty) codebox_compile(x);
}

// The edit commands on the first view's editor.
template <void (*Op)(JedCodeEditorComponent &)>
void first_view_command(t_codebox *x) {
    // The operation is a template argument so that each command becomes an ordinary function
    // taking just the box, which make_class can register as a method. Without a view the command
    // does nothing.
    if (CodeBoxComponent *c = first_component(x)) Op(c->codeEditor());
}
void op_cut(JedCodeEditorComponent &e) { e.cutToClipboard(); }
void op_copy(JedCodeEditorComponent &e) { e.copyToClipboard(); }
void op_paste(JedCodeEditorComponent &e) { e.pasteFromClipboard(); }
void op_selectall(JedCodeEditorComponent &e) { e.selectAll(); }
// Deletes the selection. With nothing selected the toolkit would delete the character after the
// caret, but codebox_menuitem_enable offers "bclear" only while there is a selection.
void op_clear(JedCodeEditorComponent &e) { e.deleteForwards(false); }
void op_undo(JedCodeEditorComponent &e) { e.undo(); }
void op_redo(JedCodeEditorComponent &e) { e.redo(); }

long codebox_menuitem_enable(t_codebox *x, symbol *item) {
    CodeBoxComponent *c = first_component(x);
    if (!c || !item) return 0;
    JedCodeEditorComponent &e = c->codeEditor();
    juce::CodeDocument &doc = c->textEditor().document();
    const std::string s = item->name;
    if (s == "bundo") return doc.getUndoManager().canUndo() ? 1 : 0;
    if (s == "bredo") return doc.getUndoManager().canRedo() ? 1 : 0;
    if (s == "bpaste") {
        object *types = jclipboard_datatypes();
        // The answer is read as a set of flags and not as an object: only its lowest bit decides
        // whether paste is offered.
        return (reinterpret_cast<t_ptr_int>(types) & 1) ? 1 : 0;
    }
    if (s == "bcopy" || s == "bcut" || s == "bclear") return e.getHighlightedRegion().isEmpty() ? 0 : 1;
    if (s == "selectall") return doc.getNumCharacters() > 0 ? 1 : 0;
    return 0;
}

// --- Notifications --------------------------------------------------------------------------------------

void update_editability(t_codebox *x, object *view) {
    // Applies a change of the view's lock to its editor. With "editlocked" the editor stays
    // writable; otherwise it follows the lock, except in drawer mode, where a locked view can
    // still be typed in.
    CodeBoxComponent *c = component_for(x, view);
    if (!c) return;
    const bool locked = object_attr_getlong(view, S("locked")) != 0;
    if (x->editlocked)
        c->codeEditor().setReadOnly(false);
    else
        c->codeEditor().setReadOnly(locked && !x->drawermode);
}

t_qor_err codebox_notify(t_codebox *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Messages from the wrapped object end in this branch, known or not, and are not passed on to
    // jbox_notify. Those of other senders all reach it at the end, including the attributes
    // handled on the way.
    if (x->wrapped && sender == x->wrapped) {
        if (msg == S("text_modified")) {
            // With "updating" up, the change is the echo of the box's own write and is ignored.
            // Otherwise the text is fetched later, through the request, and not during the
            // notification.
            if (!x->updating && x->update) qelem_set(x->update);
        } else if (msg == S("text_error")) {
            atom a;
            // The data decides between the two meanings of "text_error": a dictionary adds an
            // error, and none clears those shown so far.
            if (data) {
                atom_setobj(&a, static_cast<object *>(data));
                codebox_seterror(x, nullptr, 1, &a, nullptr);
            } else {
                codebox_clearerrors(x, nullptr, 0, nullptr, nullptr);
            }
        }
        return 0;
    }
    if (data && msg == S("attr_modified")) {
        auto *attr = static_cast<object *>(data);
        symbol *name = zgetfn(attr, S("getname")) ? static_cast<symbol *>(object_method(attr, S("getname"))) : nullptr;
        if (name == S("locked")) {
            update_editability(x, static_cast<object *>(sender));
        } else if (name == S("rect")) {
            // In drawer mode the box fills its view: a view at 100, 50 with size 400 by 300 gives
            // the box the rectangle 0, 0, 400, 300.
            if (x->drawermode && sender) {
                t_rect r{0, 0, 0, 0};
                object_attr_get_rect(static_cast<object *>(sender), S("rect"), &r);
                r.x = r.y = 0;
                jbox_set_rect_for_view(&x->box, static_cast<object *>(sender), &r);
            }
        } else if (name == S("textcolor")) {
            codebox_updatecolors(x);
        } else if (name == S("fontname") || name == S("fontsize") || name == S("fontface")) {
            codebox_updatefont(x);
        }
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// --- Saving ---------------------------------------------------------------------------------------------

// A wrapped object's name is not among the attributes it saves (a "dict"
// box has it in its text), yet it is what shares the object's data with
// others of the name: it goes with the saved attributes, as the conversion
// into a code box put it there, so the box made again has it.
void keep_wrapped_name(object *wrapped, t_dictionary *d) {
    if (!object_attr_get(wrapped, S("name"))) return;
    symbol *name = object_attr_getsym(wrapped, S("name"));
    // A unique symbol is a name made up for this run. Saving it would share nothing with other
    // objects, so it is left out.
    if (empty(name) || symbol_is_unique(name)) return;
    object *saved = nullptr;
    // The nested dictionary is normally there already from codebox_wrappedobj_appendattributes.
    // One is made only when that call left none.
    if (dictionary_getdictionary(d, S("saved_object_attributes"), &saved) != 0 || !saved) {
        t_dictionary *made = dictionary_new();
        if (!made) return;
        if (dictionary_appenddictionary(d, S("saved_object_attributes"), reinterpret_cast<object *>(made)) != 0) {
            // The outer dictionary did not take it, so it is still owned here. After a success it
            // belongs to the outer one.
            object_free(made);
            return;
        }
        saved = reinterpret_cast<object *>(made);
    }
    dictionary_appendsym(reinterpret_cast<t_dictionary *>(saved), S("name"), name);
}

void codebox_jsave(t_codebox *x, t_dictionary *d) {
    if (!d) return;
    // The text comes from the first view, so edits not yet compiled are saved as well.
    codebox_updatecode(x);
    // With "embed" off the text stays out of the patcher file. The entries below are written only
    // where they differ from the values codebox_new starts with, so a missing entry means the
    // default.
    if (x->embed && x->code) dictionary_appendstring(d, S("code"), x->code);
    if (x->embed != 1) dictionary_appendlong(d, S("embed"), x->embed);
    if (x->editlocked) dictionary_appendlong(d, S("editlocked"), 1);
    if (!x->linenumbers) dictionary_appendlong(d, S("linenumbers"), 0);
    if (x->margin != kDefaultMargin) dictionary_appendlong(d, S("margin"), x->margin);
    if (x->linenumberwidth != kDefaultGutter) dictionary_appendlong(d, S("linenumberwidth"), x->linenumberwidth);
    if (x->wrapped) {
        // This order matters: the first call may create "saved_object_attributes", and the second
        // then adds the name to it.
        codebox_wrappedobj_appendattributes(x->wrapped, d);
        keep_wrapped_name(x->wrapped, d);
    }
}

// --- Converting to an object box ---------------------------------------------------------------------

bool convertible(object *wrapped) {
    if (!wrapped) return false;
    // The same test enables the menu entry and guards codebox_transform, so a class added here
    // gets both. A box that wraps nothing cannot be converted.
    static const char *const kClasses[] = {"coll", "dict", "node.script", "v8", "tresk",
                                           "tresk~", "brz.tresk", "brz.pix", "brz.gl.pix"};
    symbol *cls = object_classname(wrapped);
    for (const char *k : kClasses)
        if (cls == S(k)) return true;
    return false;
}

void codebox_transform_enable(t_codebox *x, void *, char *enabled) {
    if (enabled) *enabled = convertible(x->wrapped) ? 1 : 0;
}

std::string atoms_text(long ac, atom *av) {
    long size = 0;
    char *text = nullptr;
    atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    // The buffer was allocated by atom_gettext; the string returned has its own copy.
    if (text) sysmem_freeptr(text);
    return out;
}

void codebox_transform(t_codebox *x, symbol *, t_dictionary **slot) {
    if (!slot || !convertible(x->wrapped)) return;
    object *w = x->wrapped;
    symbol *cls = object_classname(w);
    std::string text = cls->name;
    if (cls == S("v8") && object_attr_get(w, S("jsarguments"))) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(w, S("jsarguments"), &ac, &av) == 0 && ac > 0 && av) {
            // The word "none" has to come before the arguments exactly once. Arguments 1 2 give
            // "v8 none 1 2", and arguments none 1 2 give the same text, because the word already
            // there is used.
            const bool none_first = atom_gettype(av) == ATOM_SYM && atom_getsym(av) == S("none");
            text += none_first ? " " : " none ";
            text += atoms_text(ac, av);
        }
        if (av) sysmem_freeptr(av);
    }
    // A name or title is one word of the text, quoted when it holds blanks
    // ("my dict" came back as the name "my").
    auto word = [](symbol *s) {
        atom a;
        atom_setsym(&a, s);
        return atoms_text(1, &a);
    };
    if (object_attr_get(w, S("name"))) {
        symbol *name = object_attr_getsym(w, S("name"));
        // Generated names are left out, as they are when saving, so the new object makes its own.
        if (!empty(name) && !symbol_is_unique(name)) text += " @name " + word(name);
    }
    if (object_attr_get(w, S("title"))) {
        symbol *title = object_attr_getsym(w, S("title"));
        if (!empty(title)) text += " @title " + word(title);
    }
    if (x->embed && object_attr_get(w, S("embed"))) {
        // Set on the object as well as in the text, and before "appendtodictionary" is sent, so
        // that the object writes out its contents with embedding already on.
        object_attr_setlong(w, S("embed"), 1);
        text += " @embed 1";
    }
    if (text.size() > 2047) text.resize(2047);
    t_dictionary *d = dictionary_new();
    *slot = d;
    if (!d) return;
    dictionary_appendsym(d, S("qorclass"), S("newobj"));
    dictionary_appendstring(d, S("text"), text.c_str());
    // The object adds its own contents, then its saved attributes follow. The slot already points
    // to this dictionary, so the caller receives whatever is added here.
    if (zgetfn(w, S("appendtodictionary"))) object_method(w, S("appendtodictionary"), d);
    object_appendobjectattributes(w, d, S("save"), 0, S("saved_object_attributes"));
    object *saved = nullptr;
    if (dictionary_getdictionary(d, S("saved_object_attributes"), &saved) == 0 && saved) {
        auto *sd = reinterpret_cast<t_dictionary *>(saved);
        // These are expressed in the object's text where they apply, so they are taken out of the
        // saved attributes and not given a second time.
        for (const char *k : {"name", "embed", "jsarguments"}) dictionary_deleteentry(sd, S(k));
    }
}

// --- Attribute setters ----------------------------------------------------------------------------------

// A side margin or gutter width a view can lay out: the layout doubles and
// adds them in whole pixels, and a gutter of 2^31 - 1 pixels from a patcher
// file overflowed the toolkit's drawing and crashed the program. A value
// past the bound takes the bound, and the console says so.
constexpr double kMostPixels = 100000;

int32_t layout_pixels(t_codebox *x, const char *name, const atom *av) {
    const double v = atom_gettype(av) == ATOM_FLOAT ? atom_getfloat(av) : static_cast<double>(atom_getlong(av));
    // The fraction is cut off and negative values pass: -3.7 gives -3. A NaN fails both
    // comparisons and so reaches the lines below, where it becomes 0. 250000 becomes 100000, with
    // a message.
    if (v >= -kMostPixels && v <= kMostPixels) return static_cast<int32_t>(v);
    const double kept = std::isnan(v) ? 0 : v < 0 ? -kMostPixels : kMostPixels;
    object_error(&x->box.b_ob, "%s: %.15g pixels is more than a view can lay out, %.15g is used", name, v, kept);
    return static_cast<int32_t>(kept);
}

t_qor_err codebox_margin_set(t_codebox *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    const int32_t v = layout_pixels(x, "margin", av);
    // Setting the same value again costs no new layout. A changed one is stored even when no view
    // is open, and codebox_newpatcherview applies it later.
    if (v == x->margin) return 0;
    x->margin = v;
    if (x->views)
        for (auto &[view, c] : *x->views) {
            c->setMargin(v);
            c->resized();
        }
    return 0;
}

t_qor_err codebox_linenumberwidth_set(t_codebox *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    const int32_t v = layout_pixels(x, "linenumberwidth", av);
    if (v == x->linenumberwidth) return 0;
    x->linenumberwidth = v;
    if (x->views)
        for (auto &[view, c] : *x->views) {
            c->codeEditor().setLineNumbersWidth(v);
            // The gutter is made again when the numbers come back.
            if (x->linenumbers) {
                // The toolkit ignores a request to show numbers that are already shown, so they
                // are switched off first. While they are hidden, the new width simply waits.
                c->codeEditor().setLineNumbersShown(false);
                c->codeEditor().setLineNumbersShown(true);
            }
            c->resized();
        }
    return 0;
}

t_qor_err codebox_insidebar_set(t_codebox *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    // Any non-zero number counts as 1, so that the comparison below sees 5 and 1 as the same
    // setting.
    const t_atom_long v = atom_getlong(av) != 0 ? 1 : 0;
    if (v == x->insidebar) return 0;
    x->insidebar = v;
    if (x->views)
        for (auto &[view, c] : *x->views) {
            c->setInsidebar(v != 0);
            c->resized();
            c->repaint();
        }
    return 0;
}

t_qor_err codebox_linenumbers_set(t_codebox *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    const char v = atom_getlong(av) != 0 ? 1 : 0;
    if (v == x->linenumbers) return 0;
    x->linenumbers = v;
    if (x->views)
        for (auto &[view, c] : *x->views) c->codeEditor().setLineNumbersShown(v != 0);
    return 0;
}

t_qor_err codebox_dirty_set(t_codebox *x, object *, long ac, atom *av) {
    // Without a value the box is declared clean.
    if (ac < 1 || !av) {
        x->dirty = 0;
        return 0;
    }
    x->dirty = static_cast<char>(atom_getlong(av));
    if (!x->dirty) return 0;
    if (x->wrapped) codebox_updatecode(x);
    // An edit marks the patcher only when the text is saved with it, and not while load_text is
    // filling an editor. The wrapped object's box has already refreshed its code above, whatever
    // "embed" says.
    if (x->embed && !x->loading) {
        // Every key reports; the patcher hears it only while it is clean.
        if (object *patcher = x->box.b_patcher; patcher && !object_attr_getchar(patcher, S("dirty")))
            object_attr_setchar(patcher, S("dirty"), 1);
    }
    return 0;
}

// Later, at low priority; a request of its own, so that a box freed before it
// runs is never called.
t_qor_err codebox_dummycolor_set(t_codebox *x, object *, long, atom *) {
    // Null while codebox_new is still reading the dictionary, since the request is made at the end
    // there. A colour set that early needs none: each box's first view is coloured when it opens.
    if (x->colorupdate) qelem_set(x->colorupdate);
    return 0;
}

t_qor_err codebox_textcolor_set(t_codebox *x, object *attr, long ac, atom *av) {
    // Only stores the colour. The editor takes it when codebox_notify hears of the changed
    // "textcolor" and calls codebox_updatecolors.
    return jgraphics_attr_setrgba(&x->box.b_ob, attr, ac, av);
}

const char *codebox_getcaption(t_codebox *x) {
    return object_classname(x) == S("codebox~") ? "CodeBox~" : "CodeBox";
}

// --- The wrapped object ---------------------------------------------------------------------------------

void wrapped_helpname(object *o, char *name) {
    object *box = nullptr;
    // Added to the wrapped object under "helpname" and "refpagename", so that asking it for help
    // leads to the class of the code box around it. The caller's buffer has to hold 256 bytes.
    if (!name || object_obex_lookup(o, S("#B"), &box) != 0 || !box) return;
    strncpy_zero(name, object_classname(box)->name, 256);
}

void setup_wrapped(t_codebox *x, symbol *cls, t_dictionary *d) {
    symbol *pound_B = S("#B");
    // While the object is being constructed, "#B" is bound to this box, so its constructor can
    // find the box it lives in. The earlier binding goes back at once, before the result is
    // tested, so a failed construction leaves no trace of this box.
    void *previous = pound_B->binding;
    pound_B->binding = x;
    x->wrapped = static_cast<object *>(object_new_typed(S("box"), cls, 0, nullptr));
    pound_B->binding = previous;
    if (!x->wrapped) return;
    // Replaces the box itself, which codebox_new entered here for a box without a wrapped object.
    x->box.b_firstin = x->wrapped;
    // The wrapped object's table names the box without owning it.
    object_obex_storeflags(x->wrapped, pound_B, &x->box.b_ob, OWNFLAG_DATA);
    object_obex_storeflags(x->wrapped, S("codebox"), &x->box.b_ob, OWNFLAG_DATA);
    object_addmethod(x->wrapped, as_method(wrapped_helpname), "helpname", ARG_DIRECT, 0);
    object_addmethod(x->wrapped, as_method(wrapped_helpname), "refpagename", ARG_DIRECT, 0);
    object *saved = nullptr;
    // The saved attributes, the shared name among them, are applied before the text is handed over
    // by the compile at the end.
    if (dictionary_getdictionary(d, S("saved_object_attributes"), &saved) == 0 && saved)
        attr_dictionary_process(x->wrapped, reinterpret_cast<t_dictionary *>(saved));
    // Made before the box attaches itself, so the request exists when the first "text_modified"
    // can arrive.
    x->update = qelem_new(x, as_method(codebox_fetch));
    object_attach_byptr_register(x, x->wrapped, S("box"));
    // No view is open yet, so this hands over the code read from the dictionary.
    codebox_compile(x);
}

// --- Life -------------------------------------------------------------------------------------------------

void *codebox_new(symbol *classname, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    // A name that is neither of the two below gives a plain "codebox".
    qorclass *c = g_codebox;
    if (classname == S("codebox~")) c = g_codebox_tilde;
    if (classname == S("dict.codebox")) c = g_dict_codebox;
    if (!c) return nullptr;
    // A "dict.codebox" is a code box around a "dict".
    symbol *wrapped_class = nullptr;
    if (dictionary_getsym(d, S("wrapped_class"), &wrapped_class) != 0) wrapped_class = nullptr;
    if (c == g_dict_codebox && empty(wrapped_class)) {
        wrapped_class = S("dict");
        // Written into the dictionary too, so that it describes the same box as one made with the
        // entry given. An explicit "wrapped_class" is left as it is.
        dictionary_appendsym(d, S("wrapped_class"), wrapped_class);
    }
    const double fallback = default_fontsize();
    double fontsize = fallback;
    if (dictionary_hasentry(d, S("fontsize"))) {
        // An entry that is not a number becomes 0, which fails the range test below like any size
        // outside 1 to 256.
        if (dictionary_getfloat(d, S("fontsize"), &fontsize) != 0) fontsize = 0;
    }
    if (!(fontsize >= 1 && fontsize <= 256)) {
        fontsize = fallback;
        // The dictionary is corrected as well, because jbox_new and attr_dictionary_process read
        // the size from it again. An entry of 500 would otherwise come back after having been
        // rejected here.
        dictionary_appendfloat(d, S("fontsize"), fontsize);
    }
    auto *x = static_cast<t_codebox *>(object_alloc(c));
    if (!x) return nullptr;
    // Cleared before jbox_new, because a failure there frees the box, and codebox_free decides by
    // these pointers what there is to release.
    x->views = nullptr;
    x->code = nullptr;
    x->errors = nullptr;
    x->update = nullptr;
    x->colorupdate = nullptr;
    x->wrapped = nullptr;
    x->syntax = S(".js");
    x->margin = kDefaultMargin;
    x->linenumberwidth = kDefaultGutter;
    x->insidebar = 0;
    x->loading = 0;
    x->drawermode = 0;
    x->editlocked = 0;
    if (jbox_new(&x->box, 0x43, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Code is text; an entry of another kind is not code.
    const char *code = nullptr;
    symbol *code_symbol = nullptr;
    // A string entry is taken first, then a symbol. With an entry of another kind, or none, the
    // code stays null.
    if (dictionary_entryisstring(d, S("code"))) {
        if (dictionary_getstring(d, S("code"), &code) == 0 && code) set_code(x, code);
    } else if (dictionary_getsym(d, S("code"), &code_symbol) == 0 && code_symbol) {
        set_code(x, code_symbol->name);
    }
    x->fontpanel_isfixedwidth = 1;
    x->drawicon = 1;
    x->views = new views_t();
    // These defaults have to be in place before the dictionary is processed, so that its entries
    // win over them.
    x->box.b_fontname = default_fontname();
    x->box.b_fontsize = fontsize;
    x->linenumbers = 1;
    x->embed = 1;
    attr_dictionary_process(x, d);
    // Reset after the attributes, so that loading does not leave the box marked as edited, and
    // before setup_wrapped, whose compile would return at once if "updating" were not 0.
    x->dirty = 0;
    x->wheelguard = 0;
    x->updating = 0;
    if (!empty(wrapped_class)) setup_wrapped(x, wrapped_class, d);
    jbox_ready(&x->box);
    x->errors = linklist_new();
    x->colorupdate = qelem_new(x, as_method(codebox_updatecolors));
    // A change of the theme's background reaches the box as its "dummycolor" attribute. The setter
    // ignores the value and only queues codebox_updatecolors.
    jcolor_linkcolor(&x->box.b_ob, S("jed_background"), S("dummycolor"));
    return x;
}

void codebox_free(t_codebox *x) {
    // The requests go first, so that none of them can run on a box that is partly taken down.
    if (x->update) qelem_free(x->update);
    x->update = nullptr;
    if (x->colorupdate) qelem_free(x->colorupdate);
    x->colorupdate = nullptr;
    if (x->wrapped) {
        object_detach_byptr(x, x->wrapped);
        object *w = x->wrapped;
        // Cleared before the object is freed, so a notification sent on its way out is no longer
        // taken for one from the wrapped object.
        x->wrapped = nullptr;
        // Both entries point to this box, which is about to go; they are taken out of the object's
        // table before it is freed.
        object_obex_chuck(w, S("#B"));
        object_obex_chuck(w, S("codebox"));
        // Registered for the attachment: the name goes with it.
        object_unregister(w);
        object_free(w);
        // These led to the wrapped object just freed, so they are cleared before jbox_free runs on
        // the box.
        x->box.b_firstin = nullptr;
        x->box.b_ob.inlet = nullptr;
        x->box.b_ob.outlet = nullptr;
    }
    if (x->code) sysmem_freeptr(x->code);
    x->code = nullptr;
    // The views hold the components and delete them.
    delete x->views;
    x->views = nullptr;
    jbox_free(&x->box);
    if (x->errors) object_free(x->errors);
    x->errors = nullptr;
}

// --- Class set-up -----------------------------------------------------------------------------------------

void add_attr(qorclass *c, const char *name, const char *type, long offset, method setter, long size = 0) {
    // A size makes an array attribute, such as the colours with 4 doubles; without one it is a
    // single value. With a null setter the value goes straight into the field at the offset, so
    // the type name has to match the field's type.
    object *a = size ? attr_offset_array_new(name, S(type), size, 0, nullptr, setter, 0, offset)
                     : attr_offset_new(name, S(type), 0, nullptr, setter, offset);
    class_addattr(c, a);
}

void attrattr(qorclass *c, const char *name, const char *key, const char *type, const char *value) {
    class_attr_addattr_parse(c, name, key, S(type), 0, value);
}

qorclass *make_class(const char *name) {
    qorclass *c = class_new(name, as_method(codebox_new), as_method(codebox_free), sizeof(t_codebox), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return nullptr;
    // Has the constructor called with a dictionary, without which codebox_new makes no box.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);

    struct entry {
        method fn;
        const char *name;
    };
    const entry direct[] = {
        {as_method(codebox_notify), "notify"},
        {as_method(codebox_mousewheeldirect), "mousewheeldirect"},
        {as_method(codebox_viewnothing), "patcherview_vis"},
        {as_method(codebox_viewnothing), "patcherview_invis"},
        {as_method(codebox_newpatcherview), "newpatcherview"},
        {as_method(codebox_freepatcherview), "freepatcherview"},
        {as_method(codebox_cancopy_forview), "cancopy_forview"},
        {as_method(codebox_copy_forview), "copy_forview"},
        {as_method(codebox_selectall_forview), "selectall_forview"},
        {as_method(codebox_updatecode), "updatecode"},
        {as_method(codebox_jsave), "jsave"},
        {as_method(codebox_wantsunlockedinteraction), "wantsunlockedinteraction"},
        {as_method(codebox_continuousfocus), "unlockedinteraction_continuousfocus"},
        {as_method(codebox_compile), "compile"},
        {as_method(codebox_setcode), "setcode"},
        {as_method(codebox_syncviews), "syncviews"},
        {as_method(first_view_command<op_cut>), "bcut"},
        {as_method(first_view_command<op_copy>), "bcopy"},
        {as_method(first_view_command<op_paste>), "bpaste"},
        {as_method(first_view_command<op_selectall>), "selectall"},
        {as_method(first_view_command<op_clear>), "bclear"},
        {as_method(first_view_command<op_undo>), "bundo"},
        {as_method(first_view_command<op_redo>), "bredo"},
        {as_method(codebox_menuitem_enable), "menuitem_enable"},
        {as_method(codebox_repaint), "repaint"},
        {as_method(codebox_clear_highlights), "clear_highlights"},
        {as_method(codebox_focuslost), "focuslost"},
        {as_method(codebox_transform_enable), "transform_codebox_to_object_enable"},
        {as_method(codebox_getcaption), "getcaption"},
    };
    // Direct methods get their arguments as they were passed, without conversion to atoms, so each
    // function's parameters have to match what the senders of that message pass.
    for (const entry &e : direct) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    const entry hidden[] = {
        {as_method(codebox_paste), "paste"},
        {as_method(codebox_clearerrors), "clearerrors"},
        {as_method(codebox_seterror), "seterror"},
        {as_method(codebox_highlight_range), "highlight_range"},
    };
    for (const entry &e : hidden) {
        class_addmethod(c, e.fn, e.name, ARG_ATOMSRET, 0);
        // These four take atoms and can be sent as ordinary messages, so they are marked to stay
        // out of the documentation and the lists.
        object *mo = class_getmethod_object(c, S(e.name));
        for (const char *key : {"undocumented", "invisible"})
            if (object *a = mo ? attribute_new_parse(key, S("long"), 0, "1") : nullptr) object_addattr(mo, a);
    }
    class_addtransform(c, as_method(codebox_transform), "transform_codebox_to_object",
                       "transform_codebox_to_object_enable", str_tr("Convert Codebox to Object"), nullptr);

    add_attr(c, "syntax", "symbol", offsetof(t_codebox, syntax), nullptr);
    attrattr(c, "syntax", "default", "symbol", ".js");
    attrattr(c, "syntax", "invisible", "long", "1");
    add_attr(c, "margin", "int32", offsetof(t_codebox, margin), as_method(codebox_margin_set));
    attrattr(c, "margin", "default", "long", "4");
    // The inner quotes keep the two words together as one symbol when the value is parsed.
    attrattr(c, "margin", "label", "symbol", "\"Side Margin\"");
    attrattr(c, "margin", "save", "long", "1");
    add_attr(c, "linenumberwidth", "int32", offsetof(t_codebox, linenumberwidth),
             as_method(codebox_linenumberwidth_set));
    attrattr(c, "linenumberwidth", "default", "long", "20");
    attrattr(c, "linenumberwidth", "label", "symbol", "\"Line Number Width\"");
    attrattr(c, "linenumberwidth", "save", "long", "1");
    add_attr(c, "dirty", "char", offsetof(t_codebox, dirty), as_method(codebox_dirty_set));
    attrattr(c, "dirty", "invisible", "long", "1");
    add_attr(c, "insidebar", "long", offsetof(t_codebox, insidebar), as_method(codebox_insidebar_set));
    attrattr(c, "insidebar", "default", "long", "0");
    attrattr(c, "insidebar", "invisible", "long", "1");
    add_attr(c, "drawermode", "char", offsetof(t_codebox, drawermode), nullptr);
    attrattr(c, "drawermode", "invisible", "long", "1");
    add_attr(c, "textcolor", "float64", offsetof(t_codebox, textcolor), as_method(codebox_textcolor_set), 4);
    add_attr(c, "bgcolor", "float64", offsetof(t_codebox, bgcolor), as_method(jgraphics_attr_setrgba), 4);
    for (const char *name : {"textcolor", "bgcolor"}) {
        attrattr(c, name, "style", "symbol", "rgba");
        attrattr(c, name, "paint", "long", "1");
        attrattr(c, name, "save", "long", "1");
        attrattr(c, name, "category", "symbol", "Color");
    }
    attrattr(c, "textcolor", "label", "symbol", "\"Text Color\"");
    attrattr(c, "textcolor", "preview", "symbol", "text_letter");
    attrattr(c, "textcolor", "default", "float64", "0. 0. 0. 1.");
    attrattr(c, "bgcolor", "label", "symbol", "\"Background Color\"");
    attrattr(c, "bgcolor", "preview", "symbol", "rect_fill");
    attrattr(c, "bgcolor", "default", "float64", "0.49019607843137 0.49803921568627 0.51764705882353 1.");
    add_attr(c, "fontpanel_isfixedwidth", "char", offsetof(t_codebox, fontpanel_isfixedwidth), nullptr);
    attrattr(c, "fontpanel_isfixedwidth", "invisible", "long", "1");
    add_attr(c, "drawicon", "char", offsetof(t_codebox, drawicon), nullptr);
    attrattr(c, "drawicon", "default", "long", "1");
    attrattr(c, "drawicon", "invisible", "long", "1");
    add_attr(c, "dummycolor", "float64", offsetof(t_codebox, dummycolor), as_method(codebox_dummycolor_set), 4);
    attrattr(c, "dummycolor", "invisible", "long", "1");
    add_attr(c, "editlocked", "char", offsetof(t_codebox, editlocked), nullptr);
    attrattr(c, "editlocked", "style", "symbol", "onoff");
    attrattr(c, "editlocked", "label", "symbol", "\"Edit in Locked Patcher\"");
    attrattr(c, "editlocked", "default", "long", "0");
    attrattr(c, "editlocked", "invisible", "long", "1");
    add_attr(c, "linenumbers", "char", offsetof(t_codebox, linenumbers), as_method(codebox_linenumbers_set));
    attrattr(c, "linenumbers", "style", "symbol", "onoff");
    attrattr(c, "linenumbers", "label", "symbol", "\"Show Line Numbers\"");
    attrattr(c, "linenumbers", "default", "long", "1");
    attrattr(c, "linenumbers", "save", "long", "1");
    add_attr(c, "embed", "char", offsetof(t_codebox, embed), nullptr);
    attrattr(c, "embed", "style", "symbol", "onoff");
    attrattr(c, "embed", "label", "symbol", "\"Save Contents with Patcher\"");
    attrattr(c, "embed", "default", "long", "1");
    attrattr(c, "embed", "invisible", "long", "1");
    attrattr(c, "patching_rect", "default", "float64", "0. 0. 340. 200.");
    // A class that cannot be registered is freed here, and its pointer in codebox_initclass stays
    // null.
    if (class_register(S("box"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

}  // namespace

qorclass *codebox_class(symbol *name) {
    if (name == gensym("codebox~")) return g_codebox_tilde;
    if (name == gensym("dict.codebox")) return g_dict_codebox;
    // Any other name gets the plain class, the same fallback that codebox_new uses.
    return g_codebox;
}

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void codebox_initclass(void) {
    // Once the first class exists, a further call registers nothing again.
    if (g_codebox) return;
    g_codebox = make_class("codebox");
    g_codebox_tilde = make_class("codebox~");
    g_dict_codebox = make_class("dict.codebox");
}

extern "C" QOR_API void codebox_wrappedobj_appendattributes(object *o, t_dictionary *d) {
    if (!o || !d) return;
    if (zgetfn(o, gensym("appendtodictionary"))) {
        object_method(o, gensym("appendtodictionary"), d);
        // The box keeps the text itself under "code", so the object's own text entry is removed;
        // with it, text would be stored even when "embed" is off.
        dictionary_deleteentry(d, gensym("textfile"));
    }
    object_appendobjectattributes(o, d, gensym("save"), 0, gensym("saved_object_attributes"));
}
