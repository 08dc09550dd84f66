// What the drop actions of a patcher make: one method per action a patcher
// offers, each run for one dragged item (or once for all of them), making
// boxes at the drop point, pasting patcher files and dictionaries, opening
// files or setting the patcher's colours, each as undoable edits.
#include <cctype>
#include <iterator>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editing/controller.h"
#include "editor/editing/patcher_drops.h"
#include "kernel/foundation/text_fit.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dictobj.h"
#include "qor/qor_drag.h"

namespace {

using namespace qor::editor::drops;
using qor::editor::drops::dsym;
using qor::kernel::as_method;
using qor::kernel::bound_function;

// Passes a null patcher through as a null controller, so callers can use it without checking p
// first.
object *controller_of(object *p) { return p ? jpatcher_get_controller(p) : nullptr; }

// A box from a box dictionary made from the template (which holds no names:
// those go in as keys, never through a format).
object *make_box(t_jdrag *drag, object *view, const char *tmpl, long index,
                 std::initializer_list<std::pair<const char *, std::string>> keys = {}) {
    // The template is parsed first and the keys are added to the finished dictionary. A name with
    // spaces or an @ in it therefore stays one string value and can't turn into further
    // attributes.
    t_dictionary *d = dictionary_sprintf("%s", tmpl);
    if (!d) return nullptr;
    for (const auto &[key, value] : keys) dictionary_appendstring(d, dsym(key), value.c_str());
    // The dictionary still belongs to this function after the call, so it is freed whether or not
    // a box came back. The result is null when no box was made, and callers that go on to use the
    // box must check for that.
    object *made = jdrag_createobject(drag, view, d, index);
    object_free(d);
    return made;
}

// args is box text that will be read as typed, so a file name must already have gone through
// quoted() or argument_text(). Passing plain() here would let a name with a space fall apart into
// several arguments.
object *object_box(t_jdrag *drag, object *view, const char *cls, const std::string &args, long index) {
    return jdrag_createnewobj(drag, view, cls, args.c_str(), index);
}

// The name as it stands, for dictionary values, symbols and file lookups, where nothing splits it
// into arguments. Like quoted(), it is held to kTextRoom.
std::string plain(t_jdrag *drag, long i) { return fit_text(item_text(drag, i, false), kTextRoom); }
// The item's name as one argument of a box's text.
std::string quoted(t_jdrag *drag, long i) { return fit_text(argument_text(item_text(drag, i, false)), kTextRoom); }

// The object of item i answers a message with a symbol out-argument.
symbol *item_symbol(object *item, const char *message) {
    // The method is looked up before the message is sent, so an item that doesn't know the message
    // gives null, the same answer as an item that knows it but leaves s unset.
    if (!item || !zgetfn(item, dsym(message))) return nullptr;
    symbol *s = nullptr;
    object_method(item, dsym(message), &s);
    return s;
}

// --- Object boxes with the quoted name ------------------------------------------------------------

struct object_box_action {
    // One row is one action: the message the patcher answers, and the start of the box text the
    // dragged name is added to.
    const char *method;
    const char *classtext;
};

// The dragged name comes after the class text, so a text that ends in an attribute makes the name
// that attribute's value. For example, blur.shader dropped with drag_shader_slab gives
// "brz.gl.slab @file blur.shader", while drag_text_text gives the name as a plain first argument.
// Adding a row is enough to add an action, since registration counts the table.
constexpr object_box_action kObjectBoxes[] = {
    {"drag_patcher_pfft", "pfft~"},
    {"drag_patcher_poly", "poly~"},
    {"drag_audioplugin_vst", "vst~"},
    {"drag_qorfortarv", "tzdv~"},
    {"drag_movie_qtmovie", "brz.movie @moviefile"},
    {"drag_javascript_js", "js"},
    {"drag_javascript_v8", "v8"},
    {"drag_text_text", "text"},
    {"drag_shader_shader", "brz.gl.shader @name new_shader @file"},
    {"drag_shader_slab", "brz.gl.slab @file"},
    {"drag_pass", "brz.gl.pass @file"},
    {"drag_model", "brz.gl.model @file"},
    {"drag_material", "brz.gl.material @matfile"},
    {"drag_velk_attrset", "set"},
    {"drag_folder_folder", "folder"},
};

// N is the row in kObjectBoxes. Each row gets an instance of its own because the method receives
// only the drag and the item, and nothing that says which action was chosen.
template <std::size_t N>
void object_box_method(object *, t_jdrag *drag, long i, object *view, symbol *) {
    object_box(drag, view, kObjectBoxes[N].classtext, quoted(drag, i), i);
}

// The same, made while boxes do not count as dropped (no interface).
template <const char *Class>
void noui_method(object *p, t_jdrag *drag, long i, object *view, symbol *) {
    // The flag is on the patcher, not the drag, so it must be raised just before the box is made
    // and lowered right after it. Any return added between the two lines would leave it raised for
    // later drops. x is used without a null check: p has to be a patcher.
    auto *x = qor::patcher::as_patcher(p);
    x->dropnoui = 1;
    object_box(drag, view, Class, quoted(drag, i), i);
    x->dropnoui = 0;
}
// Named arrays are needed here because a string literal can't be a template argument. The same
// goes for the playlist and colour names further down.
constexpr char kVst[] = "vst~";
constexpr char kTzdv[] = "tzdv~";

// --- Boxes by key ---------------------------------------------------------------------------------

struct keyed_box_action {
    // Here the name goes into the box dictionary under key, unlike the object boxes above, where
    // it is part of the text.
    const char *method;
    const char *tmpl;
    const char *key;
};

// The key decides how the name is written as well as where it goes: a row with "text" gets the
// quoted form, and the others get the plain name.
constexpr keyed_box_action kKeyedBoxes[] = {
    {"drag_patcher_abstraction", "@qorclass newobj", "text"},
    {"drag_patcher_bpatcher", "@qorclass bpatcher @embed 1", "name"},
    {"drag_clipping_bpatcher", "@qorclass bpatcher @embed 1", "name"},
    {"drag_image_fpic", "@qorclass fpic @autofit 1 @forceaspect 1", "pic"},
    {"drag_image_embedded", "@qorclass fpic @embed 1 @autofit 1 @forceaspect 1", "pic"},
    {"drag_movie_imovie", "@qorclass imovie", "name"},
    {"drag_javascript_jsui", "@qorclass jsui", "filename"},
    {"drag_javascript_v8ui", "@qorclass v8ui", "filename"},
    {"drag_webpage_jweb", "@qorclass jweb", "url"},
    {"drag_folder_umenu", "@qorclass umenu @autopopulate 1 @depth 1", "prefix"},
};

template <std::size_t N>
void keyed_box_method(object *, t_jdrag *drag, long i, object *view, symbol *) {
    // Other keys hold the whole string as one value, so quoting them would put the quote marks
    // into the file name itself.
    const keyed_box_action &a = kKeyedBoxes[N];
    // The abstraction's box text is the name as it would be typed.
    const std::string value = std::strcmp(a.key, "text") == 0 ? quoted(drag, i) : plain(drag, i);
    make_box(drag, view, a.tmpl, i, {{a.key, value}});
}

// --- Object boxes that depend on the name space -----------------------------------------------------

struct namespaced_action {
    // Two box texts for one action, picked by the name space of the patcher that gets the drop.
    const char *method;
    const char *in_box;
    const char *elsewhere;
};

// In a patcher whose name space is "box", drag_velk makes "velk~ @patchername" followed by the
// name; in any other it makes "p @file" followed by the name. The first three rows share one
// fallback, "tresk @tresk".
constexpr namespaced_action kNamespaced[] = {
    {"drag_treskdsp", "tresk~ @tresk", "tresk @tresk"},
    {"drag_treskbrz", "brz.tresk @tresk", "tresk @tresk"},
    {"drag_brzglpix", "brz.gl.pix @tresk", "tresk @tresk"},
    {"drag_velk", "velk~ @patchername", "p @file"},
};

template <std::size_t N>
void namespaced_method(object *p, t_jdrag *drag, long i, object *view, symbol *) {
    const namespaced_action &a = kNamespaced[N];
    // dsym gives one symbol per string, so comparing pointers is enough to compare the names.
    object_box(drag, view, namespace_of(p) == dsym("box") ? a.in_box : a.elsewhere, quoted(drag, i), i);
}

// --- Playlists of all the items ------------------------------------------------------------------

template <const char *Class, const char *Prefix>
void playlist_method(object *, t_jdrag *drag, long i, object *view, symbol *) {
    // The method can be run for each dragged item, but one box holds them all. Item 0 does the
    // work and the others return, so three files give one playlist with three entries, not three
    // playlists.
    if (i != 0) return;
    // The text covers every item and is already quoted. It is ours to free, which is why the null
    // return comes before the box is made and the free after it.
    char *args = jpatcher_drag_format_args(drag, Prefix);
    if (!args) return;
    object_box(drag, view, Class, args, 0);
    sysmem_freeptr(args);
}
constexpr char kPlaylistTilde[] = "playlist~";
constexpr char kBrzPlaylist[] = "brz.playlist";
constexpr char kPlaylist[] = "playlist";
// The prefix ends with the attribute that takes the list, so the names that follow it become its
// values.
constexpr char kAutochanSources[] = "@autochan 1 @sources ";
constexpr char kSources[] = "@sources ";

// --- Attributes and messages ------------------------------------------------------------------------

// Up to room atoms the item's "getformat" answers (count in: the room; the
// item fills the room it is given, or atoms of its own when it needs more).
std::vector<atom> item_format(object *item, long room) {
    if (!item || !zgetfn(item, dsym("getformat"))) return {};
    std::vector<atom> atoms(static_cast<std::size_t>(room));
    // The item gets a pointer to our array and its size. It may write into that array and lower
    // count, or point answer at memory of its own, so the result has to be read through answer and
    // not through atoms.
    atom *answer = atoms.data();
    long count = room;
    object_method(item, dsym("getformat"), &count, &answer);
    // A null answer or a negative count is taken as no atoms, and a larger count is cut to room.
    // With room 16, an item that reports 20 atoms gives the first 16.
    if (!answer || count < 0) count = 0;
    if (count > room) count = room;
    std::vector<atom> out(answer, answer + count);
    // Memory is freed only when the item swapped in its own block. The copy in out is made first,
    // because the atoms are gone after this line.
    if (answer && answer != atoms.data()) sysmem_freeptr(answer);
    return out;
}

// args is taken by value because the sendbox form puts the name in front of it. The message name
// is preferred over the plain attribute name, and an item that has neither makes nothing.
void attr_message(object *item, t_jdrag *drag, long i, object *view, std::vector<atom> args) {
    symbol *name = item_symbol(item, "getmsgname");
    if (!name) name = item_symbol(item, "getname");
    if (!name) return;
    // The item must both know sendboxattr and answer it with non-zero. An attribute called size
    // with the value 3 then becomes the message "sendbox size 3"; otherwise it is "size 3".
    const bool sendbox = zgetfn(item, dsym("sendboxattr")) && object_method(item, dsym("sendboxattr"));
    if (sendbox) {
        atom first;
        atom_setsym(&first, name);
        args.insert(args.begin(), first);
        jdrag_createmessage(drag, view, dsym("sendbox"), static_cast<long>(args.size()), args.data(), i);
    } else {
        jdrag_createmessage(drag, view, name, static_cast<long>(args.size()), args.data(), i);
    }
}

void jpatcher_drag_attr_dollarargs(object *, t_jdrag *drag, long i, object *view, symbol *) {
    object *item = jdrag_getobject(drag, i);
    // Up to 16 format atoms become the message's arguments. An item without getformat gives an
    // empty list, so the message is then made from its name alone.
    if (item) attr_message(item, drag, i, view, item_format(item, 16));
}

void jpatcher_drag_attr_noargs(object *, t_jdrag *drag, long i, object *view, symbol *) {
    object *item = jdrag_getobject(drag, i);
    if (item) attr_message(item, drag, i, view, {});
}

void jpatcher_drag_attr_values(object *, t_jdrag *drag, long i, object *view, symbol *) {
    object *item = jdrag_getobject(drag, i);
    if (!item || !zgetfn(item, dsym("getcurrentvalue"))) return;
    // This method uses only getname and doesn't try getmsgname as attr_message does, so the two
    // can write a different name for the same item.
    symbol *name = item_symbol(item, "getname");
    long ac = 0;
    atom *av = nullptr;
    object_method(item, dsym("getcurrentvalue"), &ac, &av);
    // Nothing is made unless there are a name and at least one value; a name alone is the job of
    // the noargs action.
    if (name && ac > 0 && av) {
        const bool sendbox = zgetfn(item, dsym("sendboxattr")) && object_method(item, dsym("sendboxattr"));
        std::vector<atom> args(av, av + ac);
        if (sendbox) {
            atom first;
            atom_setsym(&first, name);
            args.insert(args.begin(), first);
        }
        jdrag_createmessage(drag, view, sendbox ? dsym("sendbox") : name, static_cast<long>(args.size()), args.data(), i);
    }
    // The value atoms are freed on every path past the call, including when the name was missing,
    // so don't return early between the call and this line.
    if (av) sysmem_freeptr(av);
}

void jpatcher_drag_attr_attrui(object *p, t_jdrag *drag, long i, object *view, symbol *) {
    object *item = jdrag_getobject(drag, i);
    if (!item) return;
    symbol *name = item_symbol(item, "getname");
    // The box is made before its attribute is set, because the controller call needs the finished
    // box. If the item has no name, the attrui box stays in the patcher with nothing chosen.
    object *made = make_box(drag, view, "@qorclass newobj", i, {{"text", "attrui"}});
    if (!made || !name) return;
    atom a;
    atom_setsym(&a, name);
    // The call takes an array of boxes with a count, so the address of the single pointer serves
    // as an array of one.
    jpatchercontroller_setattr(controller_of(p), 1, &made, dsym("attr"), 0, 1, &a);
}

// Type names become the matching interface box, so "int" gives a number box and "bang" a button.
// "list" and "anything" give a message box with "$1 $2", and a name such as "open" becomes the
// text of a message box.
void jpatcher_drag_message(object *, t_jdrag *drag, long i, object *view, symbol *) {
    if (!jdrag_getobject(drag, i)) return;
    const std::string name = plain(drag, i);
    if (name == "int") make_box(drag, view, "@qorclass number", i);
    else if (name == "float") make_box(drag, view, "@qorclass flonum", i);
    else if (name == "bang") make_box(drag, view, "@qorclass button", i);
    else if (name == "list" || name == "anything") make_box(drag, view, "@qorclass message", i, {{"text", "$1 $2"}});
    else make_box(drag, view, "@qorclass message", i, {{"text", name}});
}

void jpatcher_drag_file_message(object *, t_jdrag *drag, long i, object *view, symbol *a) {
    // The last argument is the message to write in front of the file name: with a as "read" and a
    // file kick.wav, the box holds "read kick.wav". Without it there is no message to make.
    if (!a) return;
    atom name;
    // The name goes in as one symbol atom, so plain() is right here even for names with spaces.
    atom_setsym(&name, dsym(plain(drag, i).c_str()));
    jdrag_createmessage(drag, view, a, 1, &name, i);
}

// --- Patchers, clippings, snippets and dictionaries ---------------------------------------------------

void jpatcher_drag_patcher_subpatcher(object *, t_jdrag *drag, long i, object *view, symbol *) {
    // Both forms of the name are needed: the quoted one is an argument in the box text, and the
    // plain one names the file to paste.
    const std::string name = plain(drag, i);
    object *made = object_box(drag, view, "p", quoted(drag, i), i);
    if (!made) return;
    // The file is pasted into the object inside the new box, so this can run only after the box
    // exists. A box that has no object yet is left empty.
    if (object *inside = jbox_get_object(made)) jpatchercontroller_pastefileintoobject(nullptr, inside, name.c_str());
}

void jpatcher_drag_patcher_insert(object *p, t_jdrag *drag, long i, object *view, symbol *) {
    jpatcher_drag_patcher_insertindex(p, drag, i, view);
}

// A clipping that holds a bpatcher becomes one bpatcher box with the file's name; any other
// clipping is pasted as loose boxes, just as a patcher file is.
void jpatcher_drag_clipping_patcher(object *p, t_jdrag *drag, long i, object *view, symbol *) {
    const std::string name = plain(drag, i);
    if (jpatcher_file_contains_bpatcher(name.c_str()))
        make_box(drag, view, "@qorclass bpatcher @extract 1", i, {{"name", name}});
    else
        jpatcher_drag_patcher_insertindex(p, drag, i, view);
}

// Opens the file in a window of its own, through the application.
void jpatcher_drag_patcher_open(object *, t_jdrag *drag, long i, object *, symbol *) {
    auto *app = static_cast<object *>(dsym("qor")->binding);
    // A symbol's binding is a bare pointer that may be null, so it is tested as an object before a
    // message is sent to it.
    if (!app || !qor::kernel::could_be_object(app)) return;
    atom av[2];
    atom_setsym(av, symbol_unique());
    atom_setsym(av + 1, dsym(plain(drag, i).c_str()));
    typedmess(app, dsym("openfile"), 2, av);
}

void jpatcher_drag_patcher_dictionary(object *p, t_jdrag *drag, long i, object *view, symbol *) {
    (void)view;
    const std::string name = plain(drag, i);
    // The lookup retains the dictionary, so each path after this check has to reach the
    // dictobj_release at the end. When nothing was found there is nothing to release.
    t_dictionary *d = dictobj_findregistered_retain(dsym(name.c_str()));
    if (!d) {
        object_error(p, "no dict for %s", name.c_str());
        return;
    }
    double x = 0, y = 0;
    jdrag_getlocation(drag, view, &x, &y);
    object *c = controller_of(p);
    auto *ctl = qor::editing::as_controller(c);
    // The paste call takes no position. The drop point is set as the patcher's offset beforehand
    // and put back to 0, 0 afterwards, so that it doesn't shift later pastes.
    jpatcher_setoffset(p, x, y);
    const char before = ctl ? ctl->disableoffset : 0;
    // disableoffset is raised for the paste only and then put back to its earlier value, not to 0,
    // so a caller that had already raised it finds it unchanged.
    if (ctl) ctl->disableoffset = 1;
    jpatchercontroller_pastefromdictionary(c, d, 23);
    if (ctl) ctl->disableoffset = before;
    jpatcher_setoffset(p, 0, 0);
    dictobj_release(d);
}

void jpatcher_drag_prototype(object *, t_jdrag *drag, long i, object *view, symbol *) {
    using lookup_fn = t_dictionary *(*)(symbol *);
    // The function is looked up by name at run time and may be absent. In that case, as with an
    // item without a symbol or an unknown prototype, the drop makes nothing.
    auto lookup = bound_function<lookup_fn>("prototype_getdictionary");
    symbol *name = jdrag_getitemsymbol(drag, i);
    t_dictionary *proto = lookup && name ? lookup(name) : nullptr;
    if (!proto) return;
    object *boxes = nullptr;
    // The prototype is stored like a patcher: "boxes" is an array whose entries are dictionaries,
    // each with the real box under "box". Only the first entry is used.
    if (dictionary_getatomarray(proto, dsym("boxes"), &boxes) != 0 || !boxes) return;
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(boxes), &ac, &av);
    // The order of the tests matters: the count comes before av is read, the atom type before the
    // object is taken out, and the class name before the cast to a dictionary below.
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ || object_classname(atom_getobj(av)) != dsym("dictionary")) return;
    object *inner = nullptr;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av)), dsym("box"), &inner) != 0 || !inner)
        return;
    // The prototype's name is added to a clone, so the dictionary that lookup returned doesn't get
    // the extra key. The clone is ours to free after the box is made.
    t_dictionary *box = dictionary_clone(reinterpret_cast<t_dictionary *>(inner));
    if (!box) return;
    dictionary_appendsym(box, dsym("prototypename"), name);
    jdrag_createobject(drag, view, box, i);
    object_free(box);
}

// --- Objects from the browser -----------------------------------------------------------------------

void jpatcher_drag_object_new(object *p, t_jdrag *drag, long i, object *view, symbol *) {
    const std::string name = plain(drag, i);
    const std::string cls = class_of_text(name);
    // The class is looked up in the patcher's own name space, so the same text can count as an
    // interface object in one kind of patcher and not in another.
    qorclass *c = class_findbyname(namespace_of(p), dsym(cls.c_str()), nullptr);
    // An interface class gets its text at creation. For the three boxes that the user types into,
    // the view then starts editing at once; this needs both a box and a view.
    if (c && (c->flags & CLASS_FLAG_UIOBJECT)) {
        object *made = make_box(drag, view, "@qorclass newobj", i, {{"text", name}});
        if (made && view && (cls == "newobj" || cls == "message" || cls == "comment"))
            object_method(view, dsym("begineditbox"), made);
        return;
    }
    // For other names, and for names no class was found for, an empty box is made and the view
    // puts the text in. Without a view the box stays empty.
    object *made = make_box(drag, view, "@qorclass newobj", i);
    if (made && view) object_method(view, dsym("insertboxtext"), made, dsym(name.c_str()));
}

// --- Audio files -----------------------------------------------------------------------------------

// The channel count of the sound file, or -1 when it cannot be found or read.
long channels_of(const std::string &name) {
    char found[kTextRoom];
    // locatefile_extended takes a writable buffer, so it gets a bounded copy, with one byte kept
    // for the ending zero.
    qor::kernel::copy_cut(found, name.c_str(), name.size(), sizeof found - 1);
    t_path path = 0;
    t_fourcc type = 0;
    // Finding the file fills in path, and sndfile_info then needs that path together with found,
    // so the two calls can't change places.
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0) return -1;
    using info_fn = long (*)(const char *, t_path, long *);
    auto info = bound_function<info_fn>("sndfile_info");
    long channels = 0;
    // A missing sndfile_info, a failed read and a count of zero or less all end as -1, so callers
    // need only test for a number above 0.
    if (!info || info(found, path, &channels) != 0 || channels <= 0) return -1;
    return channels;
}

void jpatcher_drag_audiofile_sfplay(object *, t_jdrag *drag, long i, object *view, symbol *) {
    const std::string name = plain(drag, i);
    // The "2" is the first argument of the box and comes before the attribute, since arguments
    // have to precede the first @ in a box's text.
    object *made = object_box(drag, view, "sfplay~", "2 @audiofile " + quoted(drag, i), i);
    if (!made) return;
    if (object *o = jbox_get_object(made)) {
        atom a;
        atom_setsym(&a, dsym(name.c_str()));
        // The file is also opened by message with its plain name, but only if the object inside
        // the box answers "open".
        if (zgetfn(o, dsym("open"))) typedmess(o, dsym("open"), 1, &a);
    }
}

void jpatcher_drag_audiofile_buffer(object *, t_jdrag *drag, long i, object *view, symbol *) {
    const std::string q = quoted(drag, i);
    const long channels = channels_of(plain(drag, i));
    // A stereo drum.wav gives "buffer~ drum.wav drum.wav -1 2", with the file name serving as the
    // buffer name too. If the channels can't be read, the text ends after -1 and the count is left
    // out.
    const std::string text =
        "buffer~ " + q + " " + q + " -1 " + (channels > 0 ? std::to_string(channels) : std::string());
    make_box(drag, view, "@qorclass newobj", i, {{"text", text}});
}

// A buffer name from the file's last path component: letters and digits
// kept, every other byte an underscore.
std::string buffer_name(const std::string &path) {
    // Both kinds of slash are tried, so the folder goes whichever way the path is written:
    // "loops/kick 1.wav" gives "b_kick_1_wav".
    std::size_t slash = path.find_last_of("/\\");
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // The cast is needed because isalnum is undefined for negative char values. The test above
    // 0x7f keeps the result plain ASCII in any locale, so a two-byte UTF-8 letter becomes two
    // underscores.
    for (char &ch : last)
        if (!std::isalnum(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) > 0x7f) ch = '_';
    return fit_text("b_" + last, kTextRoom);
}

// The item index is ignored: one call walks over all the items itself, so it has to be run once
// per drop and not once per item.
void jpatcher_drag_velk_audiofile_buffer(object *, t_jdrag *drag, long, object *view, symbol *) {
    const long n = jdrag_itemcount(drag);
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i) {
        const std::string name = plain(drag, i);
        const long channels = channels_of(name);
        const std::string buffer = buffer_name(name);
        // Unlike the plain buffer action, the buffer gets a cleaned name, the file goes into
        // @file, and an unknown channel count is written as 1 because @channels needs a value.
        const std::string text = "buffer~ " + buffer + " @file " + quoted(drag, i) + " @channels " +
                                 (channels > 0 ? std::to_string(channels) : std::string("1"));
        make_box(drag, view, "@qorclass newobj", i, {{"text", text}});
        names.push_back(buffer);
    }
    // With two or more files, one more box ties the buffers together. Its names come from the same
    // list as the buffer boxes, so they match, and it takes index n, one past the last item, as
    // its place in the drop.
    if (n < 2) return;
    std::string text = "multibuffer~ change_me @buffers ";
    for (const std::string &b : names) text += b + " ";
    make_box(drag, view, "@qorclass newobj", n, {{"text", text}});
}

// --- Colours, URLs and what has no handler ----------------------------------------------------------

template <const char *Attribute>
void color_method(object *p, t_jdrag *drag, long, object *, symbol *) {
    // A patcher has one colour per attribute, so only the first item counts, however many were
    // dragged.
    object *item = jdrag_getobject(drag, 0);
    if (!item) return;
    long ac = 0;
    atom *av = nullptr;
    // Fewer than four components are refused, and when there are more, only the first four are
    // passed on. The atoms are freed below even when they weren't used.
    if (object_attr_getvalueof(item, dsym("color"), &ac, &av) == 0 && ac >= 4 && av)
        jpatchercontroller_setpatcherattr(controller_of(p), dsym(Attribute), 4, av);
    if (av) sysmem_freeptr(av);
}
constexpr char kLockedBg[] = "locked_bgcolor";
constexpr char kEditingBg[] = "editing_bgcolor";

void jpatcher_drag_url(object *, t_jdrag *, long, object *, symbol *) {}

template <std::size_t... I>
void add_object_boxes(qorclass *c, std::index_sequence<I...>) {
    (class_addmethod(c, as_method(object_box_method<I>), kObjectBoxes[I].method, ARG_DIRECT, 0), ...);
}
template <std::size_t... I>
void add_keyed_boxes(qorclass *c, std::index_sequence<I...>) {
    (class_addmethod(c, as_method(keyed_box_method<I>), kKeyedBoxes[I].method, ARG_DIRECT, 0), ...);
}
template <std::size_t... I>
void add_namespaced(qorclass *c, std::index_sequence<I...>) {
    (class_addmethod(c, as_method(namespaced_method<I>), kNamespaced[I].method, ARG_DIRECT, 0), ...);
}

}  // namespace

extern "C" {

// Builds the prefix, a space, then each item's name as a quoted argument followed by a space. The
// caller frees the result with sysmem_freeptr. A null drag or one without items gives just the
// prefix and the space.
char *jpatcher_drag_format_args(t_jdrag *drag, const char *prefix) {
    const long n = drag ? jdrag_itemcount(drag) : 0;
    const std::string head = prefix ? prefix : "";
    const std::size_t room = kTextRoom * static_cast<std::size_t>(n > 0 ? n : 1);
    std::string out = head + " ";
    // The limit is shared by all the items, so a long name can use room that short ones left. With
    // the 9-byte prefix "@sources " and one item it is 9 + 1 + 2,048 = 2,058 bytes, which with its
    // ending zero fits in the 2,313 allocated below.
    const std::size_t limit = head.size() + 1 + room;
    for (long i = 0; i < n; ++i) {
        std::string name = item_text(drag, i, false);
        // Only names with a slash go through path_nameconform, and if that fails the name is kept
        // as it was. This has to come before quoting, which would make the quote marks part of the
        // path.
        if (name.find_first_of("/\\") != std::string::npos) {
            char conformed[kTextRoom];
            char source[kTextRoom];
            qor::kernel::copy_cut(source, name.c_str(), name.size(), sizeof source - 1);
            if (path_nameconform(source, conformed, 0, 1) == 0) name = conformed;
        }
        name = argument_text(name);
        name += ' ';
        if (out.size() + name.size() > limit) {
            // The name that would pass the limit is cut at a whole UTF-8 character, and the items
            // after it are left out.
            out.append(name, 0, qor::kernel::utf8_cut_length(name.data(), name.size(), limit - out.size()));
            break;
        }
        out += name;
    }
    // Room for the prefix, 2,048 bytes per item and 256 more.
    auto *text = static_cast<char *>(sysmem_newptr(static_cast<long>(head.size() + room + 256)));
    if (!text) return nullptr;
    std::memcpy(text, out.c_str(), out.size() + 1);
    return text;
}

void jpatcher_drag_patcher_insertindex(object *p, t_jdrag *drag, long index, object *view) {
    const std::string name = plain(drag, index);
    // A snippet goes to snippet_drop by name and is never pasted as a patcher file, even when that
    // function isn't there. This is why drag_snippet can share its method with
    // drag_patcher_insert.
    if (jdrag_matchdragrole(drag, dsym("snippetfile"), 0)) {
        using snippet_fn = void (*)(object *, const char *);
        if (auto drop = bound_function<snippet_fn>("snippet_drop")) drop(p, name.c_str());
        return;
    }
    double x = 0, y = 0;
    jdrag_getlocation(drag, view, &x, &y);
    // Each further item lands 15 units right of and below the one before, so that files dropped
    // together don't cover each other: item 0 at the drop point, item 2 at 30, 30 from it.
    const double shift = 15.0 * static_cast<double>(index);
    // The paste lands in the view the drop came from.
    object *c = controller_of(p);
    auto *ctl = qor::editing::as_controller(c);
    object *before = ctl ? ctl->patcherview : nullptr;
    if (ctl && view) jpatchercontroller_setpatcherview(c, view);
    jpatchercontroller_dopastefileat(c, name.c_str(), nullptr, 0, 0, 0, x + shift, y + shift);
    // The controller's earlier view is put back after the paste, even if it was null, under the
    // same test as the switch above so that the two stay paired.
    if (ctl && view) jpatchercontroller_setpatcherview(c, before);
}

// Adds the actions to the class c by message name. The table-driven ones are counted from their
// tables, while methods with code of their own are listed by hand, so a new one needs a line here.
// One method may stand under two names, as with drag_patcher_open and drag_clipping_open.
void jpatcher_register_drop_actions(qorclass *c) {
    add_object_boxes(c, std::make_index_sequence<std::size(kObjectBoxes)>{});
    add_keyed_boxes(c, std::make_index_sequence<std::size(kKeyedBoxes)>{});
    add_namespaced(c, std::make_index_sequence<std::size(kNamespaced)>{});
    const struct {
        const char *name;
        method m;
    } methods[] = {
        {"drag_audioplugin_vst_noui", as_method(noui_method<kVst>)},
        {"drag_qorfortarv_noui", as_method(noui_method<kTzdv>)},
        {"drag_audiofile_sound", as_method(playlist_method<kPlaylistTilde, kAutochanSources>)},
        {"drag_movie_playlist", as_method(playlist_method<kBrzPlaylist, kSources>)},
        {"drag_dict_playlist", as_method(playlist_method<kPlaylist, kSources>)},
        {"drag_attr_attrui", as_method(jpatcher_drag_attr_attrui)},
        {"drag_attr_dollarargs", as_method(jpatcher_drag_attr_dollarargs)},
        {"drag_attr_noargs", as_method(jpatcher_drag_attr_noargs)},
        {"drag_attr_values", as_method(jpatcher_drag_attr_values)},
        {"drag_message", as_method(jpatcher_drag_message)},
        {"drag_file_message", as_method(jpatcher_drag_file_message)},
        {"drag_patcher_subpatcher", as_method(jpatcher_drag_patcher_subpatcher)},
        {"drag_patcher_insert", as_method(jpatcher_drag_patcher_insert)},
        {"drag_snippet", as_method(jpatcher_drag_patcher_insert)},
        {"drag_clipping_patcher", as_method(jpatcher_drag_clipping_patcher)},
        {"drag_patcher_open", as_method(jpatcher_drag_patcher_open)},
        {"drag_clipping_open", as_method(jpatcher_drag_patcher_open)},
        {"drag_patcher_dictionary", as_method(jpatcher_drag_patcher_dictionary)},
        {"drag_prototype", as_method(jpatcher_drag_prototype)},
        {"drag_object_new", as_method(jpatcher_drag_object_new)},
        {"drag_audiofile_sfplay", as_method(jpatcher_drag_audiofile_sfplay)},
        {"drag_audiofile_buffer", as_method(jpatcher_drag_audiofile_buffer)},
        {"drag_velk_audiofile_buffer", as_method(jpatcher_drag_velk_audiofile_buffer)},
        {"drag_color_bg", as_method(color_method<kLockedBg>)},
        {"drag_color_editingbg", as_method(color_method<kEditingBg>)},
        {"drag_url", as_method(jpatcher_drag_url)},
    };
    for (const auto &m : methods) class_addmethod(c, m.m, m.name, ARG_DIRECT, 0);
}

}  // extern "C"
