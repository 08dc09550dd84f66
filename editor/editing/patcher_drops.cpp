// A patcher as the target of drags: while a drag passes over it, the patcher
// offers the drop actions that fit what is dragged (files by kind, objects,
// attributes, messages, prototypes, snippets, dictionaries, colours) and its
// class name space; on the drop the drag layer runs the chosen action, whose
// methods are in patcher_drop_actions.cpp.
#include <cstring>
#include <string>

#include "editor/editing/patcher_drops.h"
#include "kernel/foundation/text_fit.h"
#include "kernel/model/object_model.h"
#include "patcher/documents/localize.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_dictobj.h"
#include "qor/qor_drag.h"

namespace qor::editor::drops {

// Symbols are compared by pointer throughout, as in space == dsym("box"), which works because
// gensym gives the same symbol for the same text.
symbol *dsym(const char *s) { return gensym(s); }

// A null item string becomes an empty one, so callers can build on the result without a test.
std::string item_text(t_jdrag *drag, long index, bool quoted) {
    const char *t = jdrag_getitemstring(drag, index, quoted ? 1 : 0, 0);
    return t ? t : "";
}

// Turns a name into text that can stand as one argument in a box. An empty name comes back as it
// is, and a name that cannot be converted comes back unescaped.
std::string argument_text(const std::string &name) {
    if (name.empty()) return name;
    // The atom's own text: quoted when it holds a space, and with the
    // characters a box's text would read as separators, dollar arguments or
    // escapes (";", ",", "$", "\\", a quote) escaped.
    atom a;
    atom_setsym(&a, gensym(name.c_str()));
    // With a zero size and a null pointer, atom_gettext allocates the buffer itself. The text is
    // therefore copied into a string before sysmem_freeptr releases it.
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(1, &a, &size, &text, 0) != 0 || !text) return name;
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

// Takes what stands before the first space: "abc~ 1 2" gives "abc~". Text without a space is taken
// whole, since find then returns npos, and a leading space gives an empty name.
std::string class_of_text(const std::string &text) {
    std::string c = text.substr(0, text.find(' '));
    c.resize(kernel::utf8_cut_length(c.data(), c.size(), kClassNameRoom));
    return c;
}

// Keeps the text below room bytes, cutting where utf8_cut_length says so that a character is not
// split. The room must be at least 1, because room - 1 is unsigned and would wrap at 0.
std::string fit_text(std::string text, std::size_t room) {
    text.resize(kernel::utf8_cut_length(text.data(), text.size(), room - 1));
    return text;
}

// The English description is itself the lookup key, so rewording a table row also changes which
// translation is found. "Open %s in a new window" with "foo" becomes "Open foo in a new window".
// Just the first "%s" is replaced, and the cut comes last, so a long name can push the end of the
// sentence out.
std::string format_description(const char *description, const std::string &name) {
    const char *localized = nullptr;
    localize_lookupstring(dsym("dragdrop"), dsym(description), &localized);
    std::string text = localized ? localized : description;
    // The name goes in as it stands: a "%" in it is never read as a format.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return fit_text(std::move(text), kTextRoom);
}

// A null patcher, a missing attribute and an empty name all count as the "box" namespace, so the
// callers get a symbol they can compare directly.
symbol *namespace_of(object *patcher) {
    symbol *space = patcher ? object_attr_getsym(patcher, dsym("classnamespace")) : nullptr;
    return space && space->name[0] ? space : dsym("box");
}

}  // namespace qor::editor::drops

namespace {

using namespace qor::editor::drops;
using qor::kernel::as_method;
using qor::patcher::as_patcher;
using qor::patcher::t_jpatcher;

// In these tables a row holds the method to run, its description and an optional word handed to
// that method. The empty last row is required: its null method is what stops the loop in
// jpatcher_dragadd_doiterate. Methods are named by text, so the compiler does not catch a misspelt
// one.
const table_entry s_jpspec_attribute[] = {
    {"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
    {"drag_attr_dollarargs", "Create a message box with this attribute", nullptr},
    {"drag_attr_values", "Create a message box with this attribute's current values", nullptr},
    {}};
// Used when the dragged item has no "getformat" method. It offers the attribute's name but not its
// current values.
const table_entry s_jpspec_docattribute[] = {
    {"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
    {"drag_attr_noargs", "Create a message box with this attribute name", nullptr},
    {}};
const table_entry s_jpspec_velk_attribute[] = {
    {"drag_velk_attrset", "Create a set object with this attribute", nullptr}, {}};
const table_entry s_jpspec_message[] = {{"drag_message", "Create a message box with this message name", nullptr}, {}};
const table_entry s_jpspec_patcher[] = {
    {"drag_patcher_abstraction", "Create an instance of %s as an abstraction", nullptr},
    {"drag_patcher_subpatcher", "Create a subpatcher with the contents of %s", nullptr},
    {"drag_patcher_insert", "Insert the contents of %s into the patcher", nullptr},
    {"drag_patcher_bpatcher", "Create a bpatcher with the contents of %s", nullptr},
    {"drag_patcher_open", "Open %s in a new window", nullptr},
    {}};
const table_entry s_jpspec_patcherdictionary[] = {
    {"drag_patcher_dictionary", "Insert the contents into the patcher", nullptr}, {}};
const table_entry s_jpspec_object[] = {{"drag_object_new", "Create a new instance of %s", nullptr}, {}};
const table_entry s_jpspec_prototype[] = {{"drag_prototype", "Create a new instance of the %s prototype", nullptr}, {}};
const table_entry s_jpspec_clipping[] = {
    {"drag_clipping_patcher", "Insert the contents of %s into the patcher", nullptr}, {}};
const table_entry s_jpspec_snippet[] = {{"drag_snippet", "Insert the contents of %s into the patcher", nullptr}, {}};
// The third column lets several kinds share drag_file_message: the word arrives as a symbol,
// "read" here, "open" for audio files and "plug" for plug-ins.
const table_entry s_jpspec_imagefile[] = {
    {"drag_image_fpic", "Create an fpic object that loads %s", nullptr},
    {"drag_image_embedded", "Create an embedded image from %s", nullptr},
    {"drag_file_message", "Create a message box with 'read %s'", "read"},
    {}};
const table_entry s_jpspec_audiofile[] = {
    {"drag_audiofile_sound", "Create a playlist~ object with %s", nullptr},
    {"drag_audiofile_sfplay", "Create an sfplay~ object with %s", nullptr},
    {"drag_audiofile_buffer", "Create a buffer~ object with %s", nullptr},
    {"drag_file_message", "Create a message box with 'open %s'", "open"},
    {}};
const table_entry s_jpspec_velk_audiofile[] = {
    {"drag_velk_audiofile_buffer", "Create a buffer~ object with %s", nullptr}, {}};
const table_entry s_jpspec_pfft_patcher[] = {{"drag_patcher_pfft", "Create a pfft~ object with %s", nullptr}, {}};
const table_entry s_jpspec_poly_patcher[] = {{"drag_patcher_poly", "Create a poly~ object with %s", nullptr}, {}};
const table_entry s_jpspec_audioplugin[] = {
    {"drag_audioplugin_vst", "Create a vst~ UI with %s", nullptr},
    {"drag_audioplugin_vst_noui", "Create a vst~ object box with %s", nullptr},
    {"drag_file_message", "Create a message box with 'plug %s'", "plug"},
    {}};
const table_entry s_jpspec_qorfortarv[] = {
    {"drag_qorfortarv", "Create an tzdv~ UI with %s", nullptr},
    {"drag_qorfortarv_noui", "Create an tzdv~ object box with %s", nullptr},
    {"drag_file_message", "Create a message box with 'patchername %s'", "patchername"},
    {}};
const table_entry s_jpspec_moviefile[] = {
    {"drag_movie_playlist", "Create a brz.playlist object with %s", nullptr},
    {"drag_movie_qtmovie", "Create an brz.movie object that loads %s", nullptr},
    {"drag_movie_imovie", "Create an imovie object with %s", nullptr},
    {"drag_file_message", "Create a message box with 'read %s'", "read"},
    {}};
// Not in kFileKinds, because no role leads here: it is chosen when the dragged name matches a
// registered dictionary.
const table_entry s_jpspec_dict[] = {{"drag_dict_playlist", "Create a playlist object with %s", nullptr}, {}};
const table_entry s_jpspec_javascript[] = {
    {"drag_javascript_v8ui", "Create a v8ui object that loads %s", nullptr},
    {"drag_javascript_v8", "Create a v8 object that loads %s", nullptr},
    {"drag_javascript_jsui", "Create a jsui object that loads %s", nullptr},
    {"drag_javascript_js", "Create a js object that loads %s", nullptr},
    {}};
const table_entry s_jpspec_textfile[] = {
    {"drag_text_text", "Create a text object that loads %s", nullptr},
    {"drag_file_message", "Create a message box with 'read %s'", "read"},
    {}};
const table_entry s_jpspec_shader[] = {
    {"drag_shader_slab", "Create a brz.gl.slab object that loads %s", nullptr},
    {"drag_shader_shader", "Create a brz.gl.shader object that loads %s", nullptr},
    {}};
const table_entry s_jpspec_pass[] = {{"drag_pass", "Create a brz.gl.pass object that loads %s", nullptr}, {}};
const table_entry s_jpspec_model[] = {{"drag_model", "Create a brz.gl.model object that loads %s", nullptr}, {}};
const table_entry s_jpspec_material[] = {
    {"drag_material", "Create a brz.gl.material object that loads %s", nullptr}, {}};
const table_entry s_jpspec_treskdsp[] = {{"drag_treskdsp", "Create a tresk~ object with %s", nullptr}, {}};
const table_entry s_jpspec_treskbrz[] = {
    {"drag_treskbrz", "Create a brz.tresk object with %s", nullptr},
    {"drag_brzglpix", "Create a brz.gl.pix object with %s", nullptr},
    {}};
const table_entry s_jpspec_velk[] = {{"drag_velk", "Create a velk~ object with %s", nullptr}, {}};
const table_entry s_jpspec_webpage[] = {
    {"drag_webpage_jweb", "Create a web browser object that loads %s", nullptr}, {}};
const table_entry s_jpspec_folder[] = {
    {"drag_folder_umenu", "Create a umenu object populated with the contents of %s", nullptr},
    {"drag_folder_folder", "Create a folder object that loads %s", nullptr},
    {"drag_file_message", "Create a message box with 'read %s'", "read"},
    {}};
const table_entry s_jpspec_file[] = {{"drag_file_message", "Create a message box with 'read %s'", "read"}, {}};
const table_entry s_jpspec_color[] = {
    {"drag_color_bg", "Set the background color", nullptr},
    {"drag_color_editingbg", "Set the editing background color", nullptr},
    {}};
// This table and the next are offered while the patcher is locked, and the other tables while it
// is unlocked.
const table_entry s_jpspec_module[] = {{"drag_module", "Insert the contents of %s in module mode", nullptr}, {}};
const table_entry s_jpspec_patchermodule[] = {
    {"drag_patchermodule", "Create a bpatcher with %s in module mode", nullptr}, {}};

// File kinds by role, in the order they are tested.
const struct {
    // The first role that matches wins, so a file that answers to two of these roles gets the
    // table of the earlier one alone.
    const char *role;
    const table_entry *table;
} kFileKinds[] = {
    {"imagefile", s_jpspec_imagefile},     {"vectorimagefile", s_jpspec_imagefile},
    {"audiofile", s_jpspec_audiofile},     {"pfft_patcher", s_jpspec_pfft_patcher},
    {"poly_patcher", s_jpspec_poly_patcher}, {"audioplugin", s_jpspec_audioplugin},
    {"moviefile", s_jpspec_moviefile},     {"javascript", s_jpspec_javascript},
    {"textfile", s_jpspec_textfile},       {"shader", s_jpspec_shader},
    {"pass", s_jpspec_pass},               {"model", s_jpspec_model},
    {"material", s_jpspec_material},       {"treskdsp", s_jpspec_treskdsp},
    {"treskbrz", s_jpspec_treskbrz},       {"velkpat", s_jpspec_velk},
    {"qorfortarv", s_jpspec_qorfortarv},   {"webpage", s_jpspec_webpage},
};

bool has_role(t_jdrag *drag, const char *role) { return jdrag_matchdragrole(drag, dsym(role), 0) != 0; }

// Asks a service of the snippet layer; refused while none is installed.
long wants_snippet(object *patcher, t_jdrag *drag) {
    using fn = long (*)(object *, t_jdrag *);
    // Looked up on each call and not kept, so the answer follows whatever is bound at that moment.
    auto f = qor::kernel::bound_function<fn>("jpatcher_wantsdrag_snippet");
    return f ? f(patcher, drag) : 0;
}

// Adds a table; the text replaces "%s" (the first item's name, or the empty
// text). Answers 1 so that a matched rule can return it.
long add(object *patcher, t_jdrag *drag, const table_entry *table, const std::string &text, bool iterate = true) {
    // While dragquery is set this call adds nothing, yet add still answers 1. That is how
    // jpatcher_couldacceptdrag gets a verdict without touching the drag.
    jpatcher_dragadd_doiterate(patcher, drag, table, text.c_str(), iterate ? 1 : 0);
    return 1;
}

// Walks the roles in a fixed order and stops at the first match, so a drag gets the actions of one
// table. Specific roles must stay ahead of general ones: "file" placed earlier would hide the
// tables for the individual file kinds.
long decide_box_namespace(object *p, t_jdrag *drag, const std::string &name) {
    if (has_role(drag, "attribute")) {
        // A dragged object that answers "getformat" can also offer its values; a null object or
        // any other gets the shorter table.
        object *dragged = jdrag_getobject(drag, 0);
        return add(p, drag, dragged && zgetfn(dragged, dsym("getformat")) ? s_jpspec_attribute : s_jpspec_docattribute,
                   "");
    }
    if (has_role(drag, "message")) return add(p, drag, s_jpspec_message, "");
    if (has_role(drag, "patcher") || has_role(drag, "helpfile")) return add(p, drag, s_jpspec_patcher, name);
    if (has_role(drag, "patcherdictionary")) return add(p, drag, s_jpspec_patcherdictionary, name);
    if (has_role(drag, "object")) return add(p, drag, s_jpspec_object, name);
    if (has_role(drag, "prototype")) return add(p, drag, s_jpspec_prototype, name);
    if (has_role(drag, "clipping")) return add(p, drag, s_jpspec_clipping, name);
    // Remembers that the drag was a snippet file the service refused. Such a drag skips the file
    // kinds and the dictionary lookup, but can still match "folder", "file" or "color" below. A
    // refused snippet that is also a "textfile" thus gets the plain file message, if it has the
    // "file" role.
    bool tried_snippet = false;
    if (has_role(drag, "snippetfile")) {
        tried_snippet = true;
        if (wants_snippet(p, drag)) return add(p, drag, s_jpspec_snippet, name);
    }
    if (!tried_snippet) {
        for (const auto &kind : kFileKinds)
            if (has_role(drag, kind.role)) return add(p, drag, kind.table, name);
        // A dictionary registered under the name without its first character.
        if (name.size() > 1) {
            // The size test above keeps the key from being empty. For the name "@drums" the key is
            // "drums", and the key, not the full name, is what the description shows.
            const std::string key = fit_text(name.substr(1), kTextRoom);
            auto *found = static_cast<object *>(object_findregistered(dsym("dictionary"), dsym(key.c_str())));
            // The class is checked as well, because the cast from the registry's result proves
            // nothing about what kind of object was found.
            if (found && object_classname(found) == dsym("dictionary")) return add(p, drag, s_jpspec_dict, key);
        }
    }
    if (has_role(drag, "folder")) return add(p, drag, s_jpspec_folder, name);
    if (has_role(drag, "file")) return add(p, drag, s_jpspec_file, name);
    if (has_role(drag, "color")) return add(p, drag, s_jpspec_color, name);
    return 0;  // a URL, or nothing this patcher knows
}

// Rules for a patcher whose boxes come from another class namespace. Few roles are known here, and
// plain files, folders, messages and colours are refused by falling through to 0.
long decide_other_namespace(object *p, t_jdrag *drag, const std::string &name, symbol *space) {
    if (has_role(drag, "object")) {
        // The dragged text may carry arguments, so its first word alone is looked up as a class,
        // while the description shows the full text. With "abc 1 2" the class sought in the
        // namespace is "abc". An unknown class ends the decision here, without trying the other
        // roles.
        const std::string cls = class_of_text(name);
        if (!class_findbyname(space, dsym(cls.c_str()), nullptr)) return 0;
        return add(p, drag, s_jpspec_object, name);
    }
    if (has_role(drag, "clipping")) return add(p, drag, s_jpspec_clipping, name);
    // A snippet the service refuses ends here with 0, unlike in the box namespace, where later
    // roles are still tried.
    if (has_role(drag, "snippetfile")) return wants_snippet(p, drag) ? add(p, drag, s_jpspec_snippet, name) : 0;
    // Stands before the namespace tests so that a URL is refused even if it also matches one of
    // their roles.
    if (has_role(drag, "url")) return 0;
    if (space == dsym("dsp.tresk")) return has_role(drag, "treskdsp") ? add(p, drag, s_jpspec_treskdsp, name) : 0;
    if (space == dsym("brz.tresk")) return has_role(drag, "treskbrz") ? add(p, drag, s_jpspec_treskbrz, name) : 0;
    if (space == dsym("velk")) {
        if (has_role(drag, "velkpat")) return add(p, drag, s_jpspec_velk, name);
        if (has_role(drag, "attribute")) return add(p, drag, s_jpspec_velk_attribute, "");
        // The one rule that turns iteration off, so its action goes through jdrag_add and not
        // jdrag_add_iterated.
        if (has_role(drag, "audiofile")) return add(p, drag, s_jpspec_velk_audiofile, "", false);
    }
    return 0;
}

// No view counts as unlocked. A caller that must respect the patcher's own lock in that case has
// to read it itself, as jpatcher_acceptsdrag does.
bool view_locked(object *view) { return view && object_attr_getlong(view, dsym("locked")) != 0; }

// Views without a "dragactive" method are passed over, so the drag handlers can call this for
// whatever view they are given, null included.
void tell_view(object *view, long active) {
    if (view && zgetfn(view, dsym("dragactive"))) object_method(view, dsym("dragactive"), active);
}

// Runs the drop with the drag kept under "dropitem", so that objects made by
// it can find it ("isindrop").
void process_with_item(object *p, t_jdrag *drag, object *view, double x, double y) {
    // The cast merely fits the drag into the store's pointer type, and jpatcher_isindrop casts it
    // back. The entry must be in place before the drop is processed, since objects ask for it
    // while they are being made.
    object_obex_storeflags(p, dsym("dropitem"), reinterpret_cast<object *>(drag), OWNFLAG_DATA);
    jdrag_process_drop(drag, p, view, dsym("dropaction"), nullptr, x, y);
    // Taken out as soon as the drop is done, so that later objects do not believe they are in a
    // drop or find a drag that is gone.
    object_obex_chuck(p, dsym("dropitem"));
}

// Goes by the number of actions already in the drag, so the offers must have been added before
// this runs.
long jpatcher_dragenter(object *p, t_jdrag *drag, object *view) {
    (void)p;
    tell_view(view, jdrag_actioncount(drag) > 0 ? 1 : 0);
    return 0;
}

// Holding the option key over a locked view that offers nothing unlocks it in mid-drag. No actions
// are added here; the caller learns of the change through refresh. Once unlocked, the view fails
// the lock test, so further moves do not repeat the step.
long jpatcher_dragmove(object *p, t_jdrag *drag, object *view, void *, long, long, long *refresh) {
    (void)p;
    if (jdrag_actioncount(drag) == 0 && view_locked(view) && OptionKeyDown()) {
        object_attr_setlong(view, dsym("locked"), 0);
        tell_view(view, 1);
        if (refresh) *refresh = 1;
    }
    return 0;
}

long jpatcher_dragexit(object *, t_jdrag *, object *view) {
    tell_view(view, 0);
    return 0;
}

// The view is told the drag is over after the drop has run, since dropping does not go through
// jpatcher_dragexit here.
long jpatcher_dragdrop(object *p, t_jdrag *drag, object *view, void *, long x, long y) {
    process_with_item(p, drag, view, static_cast<double>(x), static_cast<double>(y));
    tell_view(view, 0);
    return 0;
}

long jpatcher_dragfail(object *) { return 0; }

// Inserts a drag that has no drop position. The point is the middle of the view, moved by 24 in
// both directions for each earlier insertion so that new boxes do not cover each other. In an 800
// by 600 view, count 0 gives 400, 300 and count 1 gives 424, 324. Without a view the middle is 0,
// 0.
void jpatcher_insertdrag(object *p, t_jdrag *drag, object *view) {
    if (!p || !drag || view_locked(view)) return;
    t_rect r{};
    long ac = 4;
    // The attribute can be written into this local array. If the call points pav at memory of its
    // own instead, that memory is freed below, and the comparison with av keeps the local array
    // from being freed.
    atom av[4];
    atom *pav = av;
    if (view && object_attr_getvalueof(view, dsym("rect"), &ac, &pav) == 0 && ac >= 4) {
        r.width = atom_getfloat(pav + 2);
        r.height = atom_getfloat(pav + 3);
    }
    if (pav && pav != av) sysmem_freeptr(pav);
    // Fills the drag with actions first, because no drag layer has asked this patcher for its
    // offers on this path. With a null view the patcher's own lock decides.
    jpatcher_acceptsdrag(p, drag, view);
    t_jpatcher *x = as_patcher(p);
    // The post-increment yields the count before this insertion, so a count of 0 gives no offset.
    const double n = static_cast<double>(x->insertdragcount++);
    process_with_item(p, drag, view, r.width / 2 + 24 * n, r.height / 2 + 24 * n);
}

// Clears out before any test, so a caller sees null whenever the answer is 0. With dropnoui set it
// answers 0 even during a drop. The pointer is borrowed and stays in the store only while
// process_with_item runs.
long jpatcher_isindrop(object *p, t_jdrag **out) {
    if (out) *out = nullptr;
    if (!p || as_patcher(p)->dropnoui) return 0;
    object *drag = nullptr;
    if (object_obex_lookup(p, dsym("dropitem"), &drag) != 0 || !drag) return 0;
    if (out) *out = reinterpret_cast<t_jdrag *>(drag);
    return 1;
}

}  // namespace

extern "C" {

void jpatcher_dragadd_doiterate(object *patcher, t_jdrag *drag, const table_entry *table, const char *text,
                                long iterate) {
    // The dragquery test makes a trial run silent: the rules are decided as usual, but the drag
    // receives no actions.
    if (!patcher || !drag || !table || as_patcher(patcher)->dragquery) return;
    const std::string name = text ? text : "";
    for (const table_entry *e = table; e->method; ++e) {
        const std::string description = format_description(e->description, name);
        // Rows without a word hand null to their method.
        void *data = e->argument ? dsym(e->argument) : nullptr;
        (iterate ? jdrag_add_iterated : jdrag_add)(drag, patcher, dsym(e->method), description.c_str(), data);
    }
}

void jpatcher_dragadd(object *patcher, t_jdrag *drag, const table_entry *table, const char *text) {
    jpatcher_dragadd_doiterate(patcher, drag, table, text, 1);
}

// Adds the fitting actions to the drag and answers 1 if a rule matched, otherwise 0. When there is
// a view its lock decides, not the patcher's, so one patcher can answer differently for two views.
// The name comes from the first item, even if the drag holds several.
long jpatcher_acceptsdrag(object *p, t_jdrag *drag, object *view) {
    if (!p || !drag) return 0;
    const bool locked = view ? view_locked(view) : as_patcher(p)->locked != 0;
    const std::string name = fit_text(item_text(drag, 0, false), kTextRoom);
    // A locked patcher takes just the two module roles, whatever its namespace, and returns before
    // the editing rules are reached.
    if (locked) {
        if (has_role(drag, "module")) return add(p, drag, s_jpspec_module, name);
        if (has_role(drag, "patchermodule")) return add(p, drag, s_jpspec_patchermodule, name);
        return 0;
    }
    symbol *space = namespace_of(p);
    if (space == dsym("box")) return decide_box_namespace(p, drag, name);
    return decide_other_namespace(p, drag, name, space);
}

// Tells whether a locked patcher would take the drag if it were unlocked. An already unlocked
// patcher gets 0, as do those marked noedit or abstraction.
long jpatcher_couldacceptdrag(object *p, t_jdrag *drag) {
    if (!p || !drag) return 0;
    t_jpatcher *x = as_patcher(p);
    if (x->noedit || x->abstraction) return 0;
    object *box = x->box;
    // The box field may be unset, in which case the box is sought under "#B". A patcher with no
    // box at all passes the next test.
    if (!box) object_obex_lookup(p, dsym("#B"), &box);
    if (box && zgetfn(box, dsym("displaycontainingview")) &&
        object_method(box, dsym("displaycontainingview")))
        return 0;
    if (!x->locked) return 0;
    // Unlocks the patcher for the length of the question. The view passed is null so that
    // jpatcher_acceptsdrag reads this field and not a view's lock, and dragquery keeps the drag
    // unchanged. Both fields must be put back before returning, so no early return may come
    // between; writing 1 is right because the test above proved the patcher locked.
    x->locked = 0;
    x->dragquery = 1;
    const long answer = jpatcher_acceptsdrag(p, drag, nullptr);
    x->dragquery = 0;
    x->locked = 1;
    return answer;
}

// Binds the handlers to the message names by which they are called. as_method hides their
// signatures, so a changed parameter list here is not caught by the compiler at the call.
void jpatcher_register_drag(qorclass *c) {
    gensym("dropitem");
    class_addmethod(c, as_method(jpatcher_acceptsdrag), "acceptsdrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_couldacceptdrag), "couldacceptdrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_dragenter), "dragenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_dragmove), "dragmove", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_dragexit), "dragexit", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_dragdrop), "dragdrop", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_dragfail), "dragfail", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_insertdrag), "insertdrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_isindrop), "isindrop", ARG_DIRECT, 0);
    // Adds the methods that the tables name to the same class, so that a chosen action can be
    // found on the patcher.
    jpatcher_register_drop_actions(c);
}

}  // extern "C"

namespace {
// The constant exists so that its initializer runs during static initialization and files the
// hook; its value is not used. Registration itself waits until the hook is called with the class.
const bool g_drag_hook_filed = [] {
    register_class_registration_hook("jpatcher", jpatcher_register_drag);
    return true;
}();
}  // namespace
