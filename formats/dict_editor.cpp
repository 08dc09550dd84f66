// Editing a "dict" box's dictionary as JSON text in the text editor window
// ("jed"), and turning the box into a "dict.codebox". The methods are added
// to the "dict" class when it is registered.
#include <cstring>
#include <string>

#include "formats/dict_box.h"
#include "formats/text_editor.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace {

// take_text hands its error buffer on without a length, so both of its callers size theirs with
// this constant.
constexpr long error_room = 4096;

struct editor_symbols {
    symbol *title, *scratch, *visible, *dirty, *wind, *settext, *filename, *openwindow, *gettext,
        *wclose, *utf8, *editor_closed, *json, *qorclass, *codebox, *code, *saved_attrs, *name, *legacy,
        *appendtodictionary, *textfile, *save, *pound_B;
};

// The symbols are interned at the first call, not during static initialisation. The initialisers
// fill the members by position, and since every member is a symbol pointer the compiler cannot
// catch a swap: "utf-8" stands eleventh because utf8 is the eleventh member.
const editor_symbols &esyms() {
    static const editor_symbols s{gensym("title"),
                                  gensym("scratch"),
                                  gensym("visible"),
                                  gensym("dirty"),
                                  gensym("wind"),
                                  gensym("settext"),
                                  gensym("filename"),
                                  gensym("openwindow"),
                                  gensym("gettext"),
                                  gensym("wclose"),
                                  gensym("utf-8"),
                                  gensym("editor_closed"),
                                  gensym(".json"),
                                  gensym("qorclass"),
                                  gensym("dict.codebox"),
                                  gensym("code"),
                                  gensym("saved_object_attributes"),
                                  gensym("name"),
                                  gensym("legacy"),
                                  gensym("appendtodictionary"),
                                  gensym("textfile"),
                                  gensym("save"),
                                  gensym("#B")};
    return s;
}

const char *const parse_alert = "Cannot Parse JSON: Please Fix The Errors";
const char *const fix_button = "Stop and Fix Problem";
const char *const discard_button = "Discard Changes and Continue";

void *as_arg(t_atom_long v) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(v)); }

// Parses the editor's text into the dictionary: true when it parsed (the
// dictionary then holds it and everyone was told); otherwise the reader's
// report is in error.
bool take_text(t_dictobj *x, const char *text, char *error) {
    t_dictionary *parsed = nullptr;
    // The text is read into a separate dictionary, so bad JSON leaves the object's own contents as
    // they were. A null result counts as failure even when the reader returns 0.
    if (dictobj_dictionaryfromstring(&parsed, text, 1, error) != 0 || !parsed) return false;
    // The contents are copied in and the pointer is kept, because this dictionary is the one
    // registered under the object's name.
    if (x->dictionary) dictionary_clone_to_existing(parsed, x->dictionary, 0);
    object_free(parsed);
    dictobj_modify(&x->ob, nullptr);
    return true;
}

// Both callers read an answer of 1 as the fix button. A null second_button offers that button
// alone, and without an editor the window passed is null.
long alert(t_dictobj *x, const char *error, const char *second_button) {
    object *wind = x->editor ? object_attr_getobj(x->editor, esyms().wind) : nullptr;
    return interface_wind_advise_explain(wind, parse_alert, error, fix_button, second_button, nullptr);
}

void report_parse_failure(t_dictobj *x) {
    object_error(&x->ob, "unable to parse dictionary from the editor window");
}

void dictobj_edit(t_dictobj *x) { dictobj_dblclick(&x->ob); }

// The editor is tested here, when the call runs, because it may have closed while a deferred call
// was waiting.
void do_wclose(t_dictobj *x, symbol *, short, atom *) {
    if (x->editor) object_method(x->editor, esyms().wclose);
}

void dictobj_wclose(t_dictobj *x) {
    if (systhread_ismainthread())
        do_wclose(x, nullptr, 0, nullptr);
    else
        defer(x, as_method(do_wclose), nullptr, 0, nullptr);
}

void dictobj_edclose(t_dictobj *x, char **, long) {
    // Read first, because the next line drops the pointer through which the flag is reached.
    const char dirty = x->editor ? object_attr_getchar(x->editor, esyms().dirty) : 0;
    x->editor = nullptr;  // the window layer frees the editor with its window
    // The pointer is already null here, so a listener that looks finds no editor, and a later
    // double-click makes a new one.
    object_notify(x, esyms().editor_closed, x->name);
    if (dirty) dictobj_modify(&x->ob, nullptr);
}

// Returns 1 only when the text parsed and was taken over. Missing text, empty text and bad JSON
// give 0, and of these just bad JSON raises the alert.
long dictobj_edcansave(t_dictobj *x, char **text, long len, const char *, t_path) {
    if (!text || !*text) return 0;
    // The copy supplies the terminator that parsing relies on: with len 2 and a buffer starting
    // {}abc, just {} is parsed. A len of zero or less means the text is terminated already and
    // gets measured.
    const std::string whole(*text, len > 0 ? static_cast<std::size_t>(len) : std::strlen(*text));
    if (whole.empty()) return 0;
    char error[error_room] = "";
    if (take_text(x, whole.c_str(), error)) return 1;
    if (alert(x, error, nullptr) != 1) report_parse_failure(x);
    return 0;
}

void dictobj_eddidsave(t_dictobj *x, const char *name, t_path path) {
    if (!name) return;
    t_path p = path;
    // The watch is started with the object's own path field, after the file has been cached, and
    // not at all when caching failed.
    if (dictobj_cache_filepath(&x->ob, &p, name) == 0) dictobj_watch_begin(&x->ob, x->path, name);
}

// Closing: 3 closes at once, 4 keeps the window open.
void dictobj_okclose(t_dictobj *x, const char *, short *result) {
    if (!x->editor || !result) return;
    char *text = nullptr;
    object_method(x->editor, esyms().gettext, &text);
    if (!text || !*text) {
        if (text) sysmem_freeptr(text);
        return;
    }
    char error[error_room] = "";
    // Text that parses closes the window (3). Otherwise the first button keeps it open (4) with
    // the text still there to correct, and the second closes it (3), leaving the dictionary as it
    // was and reporting the failure.
    if (take_text(x, text, error)) {
        *result = 3;
    } else if (alert(x, error, discard_button) == 1) {
        *result = 4;
    } else {
        report_parse_failure(x);
        *result = 3;
    }
    sysmem_freeptr(text);
}

symbol *dictobj_getsyntax(t_dictobj *, symbol **out) {
    if (out) *out = esyms().json;
    return esyms().json;
}

// The object's attributes that are saved with it, under
// "saved_object_attributes" of the box dictionary.
void append_saved_attributes(t_dictobj *x, t_dictionary *d) {
    const editor_symbols &s = esyms();
    dictionary_deleteentry(d, s.textfile);
    long n = 0;
    symbol **names = nullptr;
    if (object_attr_getnames(x, &n, &names) != 0 || !names) return;
    t_dictionary *saved = nullptr;
    for (long i = 0; i < n; ++i) {
        // An attribute counts when its own "save" attribute is nonzero. The nested dictionary is
        // made at the first such attribute, so an object without one gets no entry instead of an
        // empty one.
        if (!object_attr_attr_getlong(x, names[i], s.save)) continue;
        if (!saved) saved = dictionary_new();
        if (saved) dictionary_appendattribute(saved, names[i], names[i], &x->ob);
    }
    sysmem_freeptr(names);
    // On success d owns saved, and an earlier entry under the same key is replaced, not merged. On
    // failure ownership stays here, hence the free.
    if (saved && dictionary_appenddictionary(d, s.saved_attrs, reinterpret_cast<object *>(saved)) != 0)
        object_free(saved);
}

void dictobj_transform_to_codebox(t_dictobj *x, symbol *, t_dictionary **slot) {
    if (!slot) return;
    const editor_symbols &s = esyms();
    char *text = nullptr;
    object_method(x, s.gettext, &text);
    t_dictionary *d = dictionary_new();
    *slot = d;
    if (!d) {
        if (text) sysmem_freeptr(text);
        return;
    }
    dictionary_appendsym(d, s.qorclass, s.codebox);
    object_method(x, s.appendtodictionary, d);
    // Stored after appendtodictionary because storing under an existing key replaces its value:
    // the text fetched above wins over a "code" entry written by that call.
    dictionary_appendstring(d, s.code, text ? text : "");
    if (text) sysmem_freeptr(text);
    append_saved_attributes(x, d);
    object *saved = nullptr;
    // The nested dictionary is only lent and stays d's, so the entries below go straight into it
    // and nothing is freed. When d has no such entry, name and legacy are left out too.
    if (dictionary_getdictionary(d, s.saved_attrs, &saved) == 0 && saved) {
        auto *sd = reinterpret_cast<t_dictionary *>(saved);
        if (x->name && x->name->name[0] && !symbol_is_unique(x->name)) dictionary_appendsym(sd, s.name, x->name);
        if (x->legacy) dictionary_appendlong(sd, s.legacy, 1);
    }
}

void dictobj_transform_to_codebox_enable(t_dictobj *x, void *, long *enabled) {
    if (!enabled) return;
    object *box = nullptr;
    // When no box is found the object counts as outside a codebox, and the transform stays
    // enabled.
    const bool inside = object_obex_lookup(x, esyms().pound_B, &box) == 0 && box &&
                        object_classname(box) == esyms().codebox;
    *enabled = inside ? 0 : 1;
}

void add_method_attr(qorclass *c, const char *selector, const char *key, const char *value) {
    // The method is looked up by its selector, so it must have been added to the class before;
    // otherwise nothing happens.
    object *mo = class_getmethod_object(c, gensym(selector));
    if (object *a = mo ? attribute_new_parse(key, gensym("symbol"), 0, value) : nullptr) object_addattr(mo, a);
}

}  // namespace

extern "C" {

void dictobj_dblclick(object *o) {
    auto *x = reinterpret_cast<t_dictobj *>(o);
    if (!x) return;
    const editor_symbols &s = esyms();
    t_jsonwriter *writer = jsonwriter_new();
    t_handle output = nullptr;
    if (writer && x->dictionary) {
        jsonwriter_writedictionary(writer, x->dictionary);
        jsonwriter_getoutput(writer, &output);
    }
    // An existing editor is just made visible. Its text is not reset from the dictionary, so edits
    // in progress survive; output is for a new editor.
    if (x->editor) {
        object_attr_setchar(x->editor, s.visible, 1);
    } else {
        x->editor = qor::formats::text_editor_new(&x->ob);
        if (x->editor) {
            object_attr_setsym(x->editor, s.title, gensym_tr("Dictionary Editor"));
            object_attr_setchar(x->editor, s.scratch, 1);
            if (output && *output && **output) object_method(x->editor, s.settext, *output, s.utf8);
        }
    }
    if (writer) object_free(writer);
    if (!x->editor) return;
    if (x->path && x->filename) object_method(x->editor, s.filename, x->filename->name, as_arg(x->path));
    // Sent last, so that the window opens with its title, text and file name already set.
    object_method(x->editor, s.openwindow);
}

void dictobj_register_editor(qorclass *c) {
    if (!c) return;
    class_addmethod(c, as_method(dictobj_edit), "edit", 0);
    class_addmethod(c, as_method(dictobj_dblclick), "dblclick", ARG_DIRECT, 0);
    add_method_attr(c, "dblclick", "label", "Edit");
    class_addmethod(c, as_method(dictobj_wclose), "wclose", 0);
    add_method_attr(c, "wclose", "introduced", "7.0.0");
    class_addmethod(c, as_method(dictobj_edclose), "edclose", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictobj_edcansave), "edcansave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictobj_eddidsave), "eddidsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictobj_okclose), "okclose", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictobj_getsyntax), "getsyntax", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictobj_transform_to_codebox_enable), "transform_to_codebox_enable", ARG_DIRECT,
                    0);
    // The enable method is given by its selector, so this string has to match the one registered
    // just above.
    class_addtransform(c, as_method(dictobj_transform_to_codebox), "transform_to_codebox",
                       "transform_to_codebox_enable", "Convert to Codebox", nullptr);
}

}  // extern "C"
