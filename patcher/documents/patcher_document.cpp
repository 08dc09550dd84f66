// Writing a patcher document: {"patcher": {...}} with the patcher's saved
// attributes, its boxes and cords, and what the modules around a patcher
// keep. Keys go in a fixed order; most attributes only when they differ from
// their defaults.
#include <algorithm>
#include <atomic>
#include <vector>

#include "kernel/model/object_model.h"
#include "kernel/foundation/version.h"
#include "formats/dictionary.h"
#include "patcher/boxes/object_box.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_patcherstyles.h"

using namespace qor::patcher;

namespace qor::patcher {

// Answers null when no memory is left; the callers here test for that before they write into the
// result.
t_dictionary *new_writing_dictionary() {
    // Only the saving thread touches what it builds: no lock.
    return dictionary_new_unlocked(0);
}

// The order is x, y, width, height, so a rectangle at 10, 20 that is 300 wide and 200 high is
// written as 10. 20. 300. 200., not as its right and bottom edges.
void append_rect(t_dictionary *d, symbol *key, const t_rect &r) {
    atom a[4];
    atom_setfloat(a, r.x);
    atom_setfloat(a + 1, r.y);
    atom_setfloat(a + 2, r.width);
    atom_setfloat(a + 3, r.height);
    dictionary_appendatoms(d, key, 4, a);
}

}  // namespace qor::patcher

namespace {

// Filled by position in dsy(): every member has the same type, so a member added or moved here
// without the same change in the list there still compiles and writes wrong keys.
struct document_symbols {
    symbol *patcher, *box, *patchline, *boxes, *lines, *appendtodictionary, *fileversion, *appversion, *major,
        *minor, *revision, *architecture, *x64, *modernui, *classnamespace, *rect, *openrect, *openrectmode,
        *gridonopen, *gridsnaponopen, *visible, *rootpatcherview, *displaycontainingview, *update_unpinned,
        *gethub, *parameters, *saveattributes, *attributedefiner, *serialize, *project, *getsnippetinfo,
        *snippetinfo, *tags, *description, *styles, *excerpts, *empty;
};

const document_symbols &dsy() {
    // Built at the first call and kept, so no symbol is looked up while static objects are still
    // being set up.
    static const document_symbols s{
        gensym("patcher"), gensym("box"), gensym("patchline"), gensym("boxes"), gensym("lines"),
        gensym("appendtodictionary"), gensym("fileversion"), gensym("appversion"), gensym("major"), gensym("minor"),
        gensym("revision"), gensym("architecture"), gensym("x64"), gensym("modernui"), gensym("classnamespace"),
        gensym("rect"), gensym("openrect"), gensym("openrectmode"), gensym("gridonopen"), gensym("gridsnaponopen"),
        gensym("visible"), gensym("rootpatcherview"), gensym("displaycontainingview"),
        gensym("update_jpatcher_toolbars_unpinned_last_save_attr"), gensym("gethub"), gensym("parameters"),
        gensym("saveattributes"), gensym("##attributedefiner##"), gensym("serialize"), gensym("project"),
        gensym("getsnippetinfo"), gensym("snippetinfo"), gensym("tags"), gensym("description"), gensym("styles"),
        gensym("excerpts"), gensym("")};
    return s;
}

}  // namespace

namespace qor::patcher {

// Answers {wrapper: {...}}, which the caller then owns. Null has two meanings: with *failed set,
// memory ran out; with *failed untouched, the object had nothing to write. The caller must
// therefore set *failed to false beforehand.
t_dictionary *wrapped_dictionary_of(object *o, symbol *wrapper, bool *failed) {
    const document_symbols &s = dsy();
    t_dictionary *d = new_writing_dictionary();
    if (!d) {
        object_error(o, "jpatcher_appendobjtoatomarray: out of memory");
        *failed = true;
        return nullptr;
    }
    // What the method answers is not looked at; whether the object wrote anything is judged by the
    // entry count below.
    object_method(o, s.appendtodictionary, d);
    // Added before the count, so a cord that has nothing but these to write is still kept.
    if (wrapper == s.patchline) object_append_saved_attr_attributes(o, d);
    if (dictionary_getentrycount(d) == 0) {
        object_free(d);
        return nullptr;
    }
    t_dictionary *wrap = new_writing_dictionary();
    if (!wrap) {
        object_free(d);
        *failed = true;
        return nullptr;
    }
    // From here d belongs to wrap, and freeing wrap is enough to drop both.
    dictionary_appenddictionary(wrap, wrapper, reinterpret_cast<object *>(d));
    return wrap;
}

}  // namespace qor::patcher

namespace {

// The patcher at which the save in progress began; nested writes of
// subpatchers see it and know they are not the top.
std::atomic<object *> g_save_top{nullptr};

// What a walk over boxes or cords gathers: the wrapped dictionaries, at most
// one for each object the walk took.
struct atomarray_record {
    // Each atom holds a dictionary that this record owns until append_array passes it to an array
    // or frees it.
    std::vector<atom> entries;
    // Stays set once an object is lost; the entries that did succeed are still written.
    bool failed = false;
};

void free_entries(atomarray_record &r) {
    for (atom &a : r.entries) object_free(atom_getobj(&a));
    r.entries.clear();
}

// Asks an object (box or cord) to write itself into a fresh dictionary and
// keeps it wrapped under `wrapper`; an object that writes nothing is left out.
long jpatcher_appendobjtoatomarray(object *o, atomarray_record &r, symbol *wrapper) {
    // Running out of memory is the only failure; an object that wrote nothing answers 0 and adds
    // no entry.
    bool failed = false;
    t_dictionary *wrap = wrapped_dictionary_of(o, wrapper, &failed);
    if (failed) r.failed = true;
    if (!wrap) return failed ? -1 : 0;
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(wrap));
    r.entries.push_back(a);
    return 0;
}

// Leaves r empty on both paths. It answers -1 when the array can't be made, and then the key is
// absent, but also when an entry was lost earlier: of ten boxes with one lost, nine are written
// and the answer is still -1. It does not test for an empty record; excerpts and styles, whose
// keys are left out when there are none, check that before they call.
long append_array(t_dictionary *d, symbol *key, atomarray_record &r) {
    t_atomarray *arr = atomarray_newflags(static_cast<long>(r.entries.size()), r.entries.data(), ATOMARRAY_FLAG_FREECHILDREN);
    if (!arr) {
        free_entries(r);
        return -1;
    }
    r.entries.clear();  // the array owns them now
    dictionary_appendatomarray(d, key, reinterpret_cast<object *>(arr));
    return r.failed ? -1 : 0;
}

// What a walk will write, taken before anything writes: an object that
// changes the patcher while it saves can make the walk neither skip nor
// repeat one, and one freed meanwhile (its serial gone) is passed over.
struct walk_entry {
    object *o;
    // Compared with the serial now found for the pointer before the object is touched, since o may
    // no longer point to a living object by then.
    uint64_t serial;
};

void write_walk(const std::vector<walk_entry> &walk, atomarray_record &r, symbol *wrapper) {
    r.entries.reserve(walk.size());
    // The check is made at each object's own turn and not once up front, because writing one
    // object may free another further down the walk.
    for (const walk_entry &e : walk)
        if (live_serial(e.o) == e.serial) jpatcher_appendobjtoatomarray(e.o, r, wrapper);
}

// Writes the cords, in cord-list order, that `take` accepts.
template <typename Take>
long append_lines(object *p, t_dictionary *d, Take take) {
    // The walk is complete before the first cord writes, so `take` sees the marks and the list as
    // they were at the start.
    std::vector<walk_entry> walk;
    for (t_jpatchline *l : *as_patcher(p)->lines)
        if (take(l)) walk.push_back({&l->ob, live_serial(l)});
    atomarray_record r;
    write_walk(walk, r, dsy().patchline);
    // Reported once for the whole walk, however many cords were lost.
    if (r.failed) object_error(p, "patcher: a patch cord could not be saved");
    return append_array(d, dsy().lines, r);
}

// --- Patcher attributes ------------------------------------------------------------------------------

bool has_attr(object *p, symbol *name) { return object_attr_get(p, name) != nullptr; }

// The key in the document and the attribute may have different names: "default_fontsize" is
// written from the attribute "fontsize". The loader pairs the same two names, so a change here
// needs its match there. An attribute the patcher lacks is passed over.
void unless_default(object *p, t_dictionary *d, const char *key, const char *attrname = nullptr) {
    symbol *name = gensym(attrname ? attrname : key);
    if (has_attr(p, name) && !object_isdefaultattribute(p, name)) dictionary_appendattribute(d, gensym(key), name, p);
}

// Flags that are written only while they are on.
void when_on(object *p, t_dictionary *d, const char *key) {
    symbol *name = gensym(key);
    if (has_attr(p, name) && object_attr_getlong(p, name) && !object_isdefaultattribute(p, name))
        dictionary_appendattribute(d, name, name, p);
}

// Symbols that are written only when not empty.
void when_named(object *p, t_dictionary *d, const char *key) {
    symbol *name = gensym(key);
    if (!has_attr(p, name)) return;
    symbol *v = object_attr_getsym(p, name);
    if (v && *v->name && !object_isdefaultattribute(p, name)) dictionary_appendsym(d, name, v);
}

// Whether the patcher's window was showing when the save began.
bool visible_at_save(object *p) {
    // Only a root view counts, one that answers itself to "rootpatcherview". The first of them
    // decides, and a patcher without one counts as hidden.
    const document_symbols &s = dsy();
    for (object *v : views_of(p)) {
        if (!zgetfn(v, s.rootpatcherview) || object_method(v, s.rootpatcherview) != v) continue;
        return object_attr_getlong(v, s.visible) != 0;
    }
    return false;
}

void append_window(object *p, t_jpatcher *x, t_dictionary *d) {
    const document_symbols &s = dsy();
    const t_rect &o = x->openrect;
    // Origin and size are judged apart, each as a pair. With openrect 0 0 0 0 only "rect" is
    // written; with 100 80 640 480 only "openrect"; with 100 80 0 0 both are, because the size
    // must then come from the window's own rectangle. On loading, apply_openrect lays the non-zero
    // pairs over that rectangle.
    const bool zero_origin = o.x == 0 && o.y == 0, zero_size = o.width == 0 && o.height == 0;
    if (zero_origin || zero_size) {
        t_rect r{};
        jpatcher_getrect_imp(p, &r, 1);
        append_rect(d, s.rect, r);
    }
    if (!(zero_origin && zero_size)) {
        append_rect(d, s.openrect, o);
        dictionary_appendlong(d, s.openrectmode, x->openrectmode);
    }
}

void append_settings(object *p, t_jpatcher *x, t_dictionary *d) {
    const document_symbols &s = dsy();
    unless_default(p, d, "bglocked");
    unless_default(p, d, "openinpresentation");
    unless_default(p, d, "default_fontsize", "fontsize");
    unless_default(p, d, "default_fontface", "fontface");
    unless_default(p, d, "default_fontname", "fontname");
    // Written as 2 because the loader takes only 2 as on; a 1 would read back as off. Nothing is
    // written while it is off.
    if (x->gridonopen) dictionary_appendlong(d, s.gridonopen, 2);
    unless_default(p, d, "gridsize");
    if (x->gridsnaponopen) dictionary_appendlong(d, s.gridsnaponopen, 2);
    for (const char *key : {"objectsnaponopen", "statusbarvisible", "toolbarvisible", "lefttoolbarpinned",
                            "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned"})
        unless_default(p, d, key);
    // The view brings the attribute up to date, so this has to come before the attribute is
    // compared and written on the next line. Without a view, the value the patcher already holds
    // is used.
    if (object *view = jpatcher_get_firstview(p); view && zgetfn(view, s.update_unpinned))
        object_method(view, s.update_unpinned);
    unless_default(p, d, "toolbars_unpinned_last_save");
    for (const char *key : {"tallnewobj", "boxanimatetime", "imprint", "enablehscroll", "enablevscroll", "devicewidth",
                            "description", "digest", "tags", "style", "subpatcher_template"})
        unless_default(p, d, key);
    // The reverse of when_on: this one is written only while it is off and that is not its
    // default.
    if (symbol *name = gensym("showrootpatcherontab");
        has_attr(p, name) && !object_attr_getlong(p, name) && !object_isdefaultattribute(p, name))
        dictionary_appendattribute(d, name, name, p);
    // Left out for a patcher that has a tab controller, whatever its value.
    if (symbol *name = gensym("showontab"); has_attr(p, name) && !jpatcher_gettabcontroller(p))
        unless_default(p, d, "showontab");
    // Any value but 0 is written, without asking whether it is the default.
    if (symbol *name = gensym("taborientation"); has_attr(p, name) && object_attr_getlong(p, name))
        dictionary_appendattribute(d, name, name, p);
    for (const char *key : {"helpsidebarclosed", "workspacedisabled", "isolateaudio"}) when_on(p, d, key);
    for (const char *key : {"assistshowspatchername", "commentary", "showcommentary", "cluebar"})
        unless_default(p, d, key);
    for (const char *key : {"enabletransparentbgwithtitlebar", "integercoordinates"}) when_on(p, d, key);
    // A patcher with a project leaves its dependencies out here; append_modules writes the project
    // itself.
    if (!x->project) interface_jpatcher_savedependencies(p, d);
    for (const char *key : {"globalpatchername", "defaultfocusbox", "title"}) when_named(p, d, key);
}

// Snippets bring their information up to date and lend it their tags and
// description when the patcher has none.
void append_snippetinfo(object *p, t_jpatcher *x, t_dictionary *d) {
    const document_symbols &s = dsy();
    // Comes before the test below, since the call may be what fills in or renews x->snippetinfo.
    if (zgetfn(p, s.getsnippetinfo)) object_method(p, s.getsnippetinfo);
    if (!x->snippetinfo) return;
    // The patcher's own text may sit in d as a string or as a symbol, so both forms are tried, and
    // a non-empty one wins over the snippet's. This relies on append_settings having written
    // "tags" and "description" into d already.
    for (symbol *key : {s.tags, s.description}) {
        const char *have = nullptr;
        if (dictionary_getstring(d, key, &have) == 0 && have && *have) continue;
        symbol *have_sym = nullptr;
        if (dictionary_getsym(d, key, &have_sym) == 0 && have_sym && *have_sym->name) continue;
        if (dictionary_hasentry(x->snippetinfo, key)) {
            // Clears away an empty value the patcher wrote, before the snippet's takes its place.
            dictionary_deleteentry(d, key);
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getatoms(x->snippetinfo, key, &ac, &av) == 0 && ac > 0) {
                // A string object is passed on by its text, so that d gets a string of its own
                // instead of the one x->snippetinfo holds.
                if (atom_gettype(av) == ATOM_OBJ)
                    dictionary_appendstring(d, key, string_getptr(reinterpret_cast<t_string *>(atom_getobj(av))));
                else
                    dictionary_appendatoms(d, key, ac, av);
            }
        }
    }
    // d owns what is appended to it, so it gets a copy and the patcher keeps its own for the next
    // save.
    if (t_dictionary *copy = dictionary_clone(x->snippetinfo)) dictionary_appenddictionary(d, s.snippetinfo, reinterpret_cast<object *>(copy));
}

// The excerpts, each dictionary written as it is; nothing without any.
void append_excerpts(t_jpatcher *x, t_dictionary *d) {
    if (!x->excerpts || x->excerpts->empty()) return;
    atomarray_record r;
    for (t_dictionary *excerpt : *x->excerpts) {
        // Copied because the array frees its dictionaries with it, while the originals stay with
        // the patcher.
        t_dictionary *copy = dictionary_clone(excerpt);
        if (!copy) {
            r.failed = true;
            continue;
        }
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(copy));
        r.entries.push_back(a);
    }
    // Only reported: a lost excerpt does not change the answer of jpatcher_appendtodictionary.
    if (append_array(d, dsy().excerpts, r) != 0) object_error(&x->ob, "patcher: an excerpt could not be saved");
}

// Runs after append_settings, because the snippet step reads back from d what the settings wrote.
void append_modules(object *p, t_jpatcher *x, t_dictionary *d) {
    const document_symbols &s = dsy();
    // The parameter hub writes itself (and its mappings) when the patcher has one.
    if (object *hub = static_cast<object *>(object_method(p, s.gethub)); hub && hub != p)
        object_method(hub, s.appendtodictionary, d);
    // Stays null when nothing is stored under that name, and the patcher itself is then asked to
    // save the attributes.
    object *definer = nullptr;
    object_obex_lookup(p, s.attributedefiner, &definer);
    object_method(definer ? definer : p, s.saveattributes, d);
    if (x->project && zgetfn(x->project, s.serialize)) {
        // The answer goes into the document only when it is a dictionary; a null or another kind
        // of object leaves "project" out.
        auto *serialized = static_cast<object *>(object_method(x->project, s.serialize));
        if (serialized && object_classname(serialized) == gensym("dictionary"))
            dictionary_appenddictionary(d, s.project, serialized);
    }
    append_snippetinfo(p, x, d);
    qorpatcher_jboxgroup_appendtodictionary(p, d);
    jpatcher_boxstyles_appendtodictionary(p, d);
    interface_jpatcher_toolbarmods_appendtodictionary(p, d);
    jpatcher_stylecolors_appendtodictionary(p, d);
    append_excerpts(x, d);
    if (auto snapshots = qor::kernel::bound_function<void (*)(object *, t_dictionary *)>("jpatcher_snapshot_appendtodictionary"))
        snapshots(p, d);
    object_append_saved_attr_attributes(p, d);
}

// "styles": for each name the patcher can look up, a dictionary with "name"
// and what the style writes of itself; nothing without any.
long append_styles(object *p, t_dictionary *d, const std::vector<symbol *> &names) {
    // Names keep the order they are given in, and one that style_lookup doesn't find is skipped.
    atomarray_record r;
    for (symbol *name : names) {
        object *style = style_lookup(p, name);
        t_dictionary *entry = style ? new_writing_dictionary() : nullptr;
        if (!entry) continue;
        // When the document is pasted, jpatcher_definestylesfromdictionary uses this name to file
        // a style that differs from the patcher's own.
        dictionary_appendsym(entry, gensym("name"), name);
        style_appendtodictionary(style, entry);
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(entry));
        r.entries.push_back(a);
    }
    if (r.entries.empty()) return 0;
    return append_array(d, dsy().styles, r);
}

void install_writer(qorclass *c) {
    class_addmethod(c, as_method(jpatcher_appendtodictionary), "appendtodictionary", ARG_DIRECT, 0);
}

// Initialised when the program loads, which files the hook; the value itself tells nothing.
const bool writer_filed = [] {
    register_class_registration_hook("jpatcher", install_writer);
    return true;
}();

}  // namespace

extern "C" {

long jpatcher_appendappversiontodictionary(t_dictionary *d) {
    const document_symbols &s = dsy();
    t_dictionary *v = d ? new_writing_dictionary() : nullptr;
    if (!v) return -1;
    // Each part takes four bits, so a code of 0x123 gives major 1, minor 2 and revision 3, and no
    // part can go beyond 15.
    const long code = qor::kernel::kVersionCode;
    dictionary_appendlong(v, s.major, (code >> 8) & 0xF);
    dictionary_appendlong(v, s.minor, (code >> 4) & 0xF);
    dictionary_appendlong(v, s.revision, code & 0xF);
    dictionary_appendsym(v, s.architecture, s.x64);
    dictionary_appendlong(v, s.modernui, 1);
    return dictionary_appenddictionary(d, s.appversion, reinterpret_cast<object *>(v));
}

long jpatcher_appendclassnamespacetodictionary(object *p, t_dictionary *d) {
    if (!is_patcher(p) || !d) return -1;
    symbol *ns = as_patcher(p)->classnamespace;
    // A missing or empty namespace is written as "box", the same one the loader falls back to when
    // the key is absent.
    return dictionary_appendsym(d, dsy().classnamespace, ns && *ns->name ? ns : psyms().box);
}

// With onlymarked non-zero, only boxes marked at the current mark level are written, so the caller
// must have marked them first, as jpatcher_appendboxestodictionary does.
long jpatcher_doappendboxestodictionary(object *p, t_dictionary *d, long onlymarked) {
    if (!is_patcher(p) || !d) return -1;
    // Describing a box measures its text, in the patcher's syntax colours,
    // and reads its attributes' marks: each read once for all of them.
    const syntax_colour_scope colours(p);
    const describing_scope describing;
    // Oldest first: new boxes enter at the head of the list.
    const box_list &list = *as_patcher(p)->boxes;
    std::vector<walk_entry> walk;
    walk.reserve(list.size());
    // Pasting makes boxes in array order, each entering at the head, so this order restores the
    // list: C, B, A with A the oldest is written A, B, C and comes back as C, B, A.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!onlymarked || jpatcher_box_checktemp(p, *it)) walk.push_back({&(*it)->b_ob, live_serial(*it)});
    atomarray_record r;
    write_walk(walk, r, dsy().box);
    if (r.failed) object_error(p, "patcher: a box could not be saved");
    return append_array(d, dsy().boxes, r);
}

long jpatcher_appendboxestodictionary(object *p, t_dictionary *d, long ac, atom *av) {
    if (!is_patcher(p) || !d) return -1;
    // A mark level of its own, so that callers inside another level keep theirs.
    if (jpatcher_box_pushtemp(p) != 0) {
        jpatcher_box_poptemp(p);
        return -1;
    }
    // Emptied before marking, so that only the boxes named in av count.
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, ac, av);
    const long result = jpatcher_doappendboxestodictionary(p, d, 1);
    jpatcher_box_poptemp(p);
    return result;
}

// Cords have a single mark and no levels, unlike boxes: each call wipes the marks of the one
// before and leaves its own behind.
long jpatcher_appendlinestodictionary(object *p, t_dictionary *d, long ac, atom *av) {
    if (!is_patcher(p) || !d) return -1;
    const cord_list &lines = *as_patcher(p)->lines;
    for (t_jpatchline *l : lines) jpatchline_cleartemp(l, nullptr);
    for (long i = 0; i < ac && av; ++i) {
        if (atom_gettype(av + i) != ATOM_OBJ) continue;
        object *o = jpatcher_objectformoniker(p, atom_getobj(av + i));
        // The class is checked before the cast, since the fields read after it exist only in a
        // cord. A cord of another patcher is ignored.
        if (o && object_classname(o) == psyms().jpatchline && reinterpret_cast<t_jpatchline *>(o)->patcher == p)
            reinterpret_cast<t_jpatchline *>(o)->tempmark = 1;
    }
    return append_lines(p, d, [](t_jpatchline *l) { return l->tempmark != 0; });
}

long jpatcher_boxstyles_appendtodictionary(object *p, t_dictionary *d) {
    if (!is_patcher(p) || !d) return -1;
    long n = 0;
    symbol **names = nullptr;
    style_getnames(p, &n, &names);
    // Copied first, because the list handed out by style_getnames has to be freed here.
    const std::vector<symbol *> all(names, names + n);
    if (names) sysmem_freeptr(names);
    return append_styles(p, d, all);
}

// Writes only the styles the given boxes use, with the parents of those styles. A patcher without
// a style table writes nothing.
void jpatcher_relevant_boxstyles_appendtodictionary(object *p, long count, atom *boxes, t_dictionary *d) {
    object *table = nullptr;
    if (!is_patcher(p) || !d || !boxes || object_obex_lookup(p, gensym("__styletab__"), &table) != 0 || !table) return;
    std::vector<symbol *> names;
    for (long i = 0; i < count; ++i) {
        object *o = nullptr;
        if (atom_gettype(boxes + i) == ATOM_OBJ) {
            o = jpatcher_objectformoniker(p, atom_getobj(boxes + i));
        } else if (atom_gettype(boxes + i) == ATOM_SYM) {
            // A symbol is taken as a box id and matched against the boxes of this patcher.
            for (t_jbox *b : *as_patcher(p)->boxes)
                if (b->b_id == atom_getsym(boxes + i)) o = &b->b_ob;
        }
        if (!o) continue;
        // A box without a "style" attribute of its own may hold an object that has one.
        if (!object_attr_get(o, gensym("style"))) o = jbox_get_object(o);
        symbol *name = o && object_attr_get(o, gensym("style")) ? object_attr_getsym(o, gensym("style")) : nullptr;
        // The chain of parents, as far as the patcher's table holds it.
        for (size_t steps = 0; name && name != psyms().empty && steps < STYLE_CHAIN_LIMIT; ++steps) {
            object *found = nullptr;
            // The climb ends at the first name the table doesn't hold; the step limit ends it too
            // should the parents form a ring.
            if (hashtab_lookup(reinterpret_cast<t_hashtab *>(table), style_hash(p, name), &found) != 0 || !found) break;
            // Shared parents are listed once: styles a and b, both with parent c, give a, c, b.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            name = style_getparentname(found);
        }
    }
    append_styles(p, d, names);
}

long jpatcher_appendtodictionary(object *p, t_dictionary *doc) {
    if (!doc || !is_patcher(p)) return -1;
    const document_symbols &s = dsy();
    object *expected = nullptr;
    // Succeeds only when no save is running, so a subpatcher written as part of its parent's boxes
    // finds the parent here and is not the top. If the top patcher is asked to write itself again
    // meanwhile, `top` is true but starts_save is false, and the inner call leaves the mark alone.
    const bool starts_save = g_save_top.compare_exchange_strong(expected, p);
    const bool top = g_save_top.load() == p;
    t_jpatcher *x = as_patcher(p);
    // Before anything is written: a view that disappears during the save
    // must not change what it said.
    const bool visible = visible_at_save(p);
    long result = 0;
    t_dictionary *d = new_writing_dictionary();
    if (!d) {
        result = -1;
    } else {
        // Attached before it is filled, so doc owns d from the start and a failure further on
        // needs no cleaning up; doc then keeps what was written so far.
        dictionary_appenddictionary(doc, s.patcher, reinterpret_cast<object *>(d));
        dictionary_appendlong(d, s.fileversion, x->fileversion);
        jpatcher_appendappversiontodictionary(d);
        jpatcher_appendclassnamespacetodictionary(p, d);
        append_window(p, x, d);
        append_settings(p, x, d);
        // Recorded only for a subpatcher in a box, written as part of a larger save, whose window
        // was open. A box that answers a view to "displaycontainingview" leaves the key out.
        if (visible && x->box && !top) {
            object *holder = x->box;
            const bool inline_view = zgetfn(holder, s.displaycontainingview) &&
                                     object_method(holder, s.displaycontainingview) != nullptr;
            if (!inline_view) dictionary_appendlong(d, s.visible, 1);
        }
        // A failure is remembered but stops nothing: cords and modules are still written, and the
        // caller gets -1 with a partial document.
        if (jpatcher_doappendboxestodictionary(p, d, 0) != 0) result = -1;
        if (append_lines(p, d, [](t_jpatchline *) { return true; }) != 0) result = -1;
        append_modules(p, x, d);
        // Only the patcher a save began at writes its OSC settings.
        if (top) osc_appendtodictionary(p, d);
    }
    // Cleared only by the call that set it, and only now that the subpatchers inside the boxes are
    // written. Every path from the exchange above must reach this line: a return in between would
    // leave the mark set, and later saves of other patchers would take themselves for nested ones.
    if (starts_save) g_save_top.store(nullptr);
    (void)writer_filed;
    return result;
}

}  // extern "C"
