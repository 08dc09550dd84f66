// Building a patcher from its dictionary form, and pasting the boxes and
// cords of a dictionary into a patcher: fresh ids for taken ones, the
// document's version visible to box constructors, styles and excerpts.
#include <cstring>
#include <vector>

#include "formats/dictionary.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_patcherstyles.h"

using namespace qor::patcher;

namespace {

// Incoming styles that differed from the patcher's own, by style name, while
// a paste makes its boxes.
t_hashtab *g_styleconflicts = nullptr;

t_dictionary *sub_dictionary(t_dictionary *d, symbol *key) {
    object *v = nullptr;
    if (!d || !dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &v) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(v);
}

// The atoms of an array entry ("boxes", "lines", "excerpts"); none when absent.
std::vector<atom> array_entry(t_dictionary *d, symbol *key) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac <= 0 || !av) return {};
    return std::vector<atom>(av, av + ac);
}

thread_local t_dictionary *t_consumed = nullptr;
thread_local compact_lines *t_consumed_lines = nullptr;

// Frees the description at index i of an array entry once it is built, when
// it is still there; its place holds 0 from then on.
void release_description(t_dictionary *d, symbol *key, size_t i, object *description) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms_ext(d, key, 0, &ac, &av) != 0 || !av || static_cast<size_t>(ac) <= i) return;
    if (atom_gettype(av + i) != ATOM_OBJ || atom_getobj(av + i) != description) return;
    atom_setlong(av + i, 0);
    object_free(description);
}

t_dictionary *as_dictionary(const atom &a) { return object_dictionaryarg(1, const_cast<atom *>(&a)); }

// An attribute from its entry (or the class prototype), when the patcher has it.
void read_attr(object *p, t_dictionary *d, const char *key, const char *attr = nullptr) {
    symbol *name = S(attr ? attr : key);
    if (object_attr_get(p, name)) dictionary_getattribute(d, S(key), name, p);
}

bool read_long(t_dictionary *d, const char *key, t_atom_long *v) {
    return dictionary_hasentry(d, S(key)) && dictionary_getlong(d, S(key), v) == 0;
}

// Sizes of documents written before "fileversion" were in the old font measure.
void read_fontsize(object *p, t_dictionary *d, t_atom_long fileversion) {
    if (!dictionary_hasentry(d, S("default_fontsize"))) return;
    double size = 0;
    if (dictionary_getfloat(d, S("default_fontsize"), &size) != 0) return;
    if (fileversion == 0) size = legacy_font_size(as_patcher(p)->fontname, size);
    object_attr_setfloat(p, S("fontsize"), size);
}

// A non-zero "openrect" places the window unless the patcher sits in a box.
void apply_openrect(t_jpatcher *x) {
    if (x->openrectmode == 1) return;
    const t_rect &o = x->openrect;
    if (o.x != 0 && o.y != 0) {
        x->defrect.x = o.x;
        x->defrect.y = o.y;
    }
    if (o.width != 0 && o.height != 0) {
        x->defrect.width = o.width;
        x->defrect.height = o.height;
    }
}

void read_file_identity(object *p, t_dictionary *d) {
    t_jpatcher *x = as_patcher(p);
    symbol *filename = nullptr;
    if (dictionary_getsym(d, S("filename"), &filename) != 0 || !filename) object_obex_lookupsym(p, S("filename"), &filename);
    t_atom_long vol = 0;
    bool hasvol = read_long(d, "vol", &vol);
    if (!hasvol) hasvol = object_obex_lookuplong(p, S("vol"), &vol) == 0;
    if (filename && filename != psyms().empty && hasvol)
        jpatcher_filename(p, filename->name, static_cast<long>(vol));
    else if (hasvol)
        x->vol = static_cast<short>(vol);
}

// The parameters of a patcher that holds its own parameter hub: a copy with
// the patcher's arguments in its placeholders goes to the hub (made when
// missing).
void restore_parameters(object *p, t_dictionary *pd) {
    t_dictionary *params = sub_dictionary(pd, S("parameters"));
    if (!params || object_method(p, S("gethubholder")) != p) return;
    t_dictionary *copy = dictionary_clone(params);
    if (!copy) return;
    replace_patcher_arguments(p, copy, 1);
    if (auto *hub = static_cast<object *>(object_method(p, S("gethub"), reinterpret_cast<void *>(1))))
        object_method(hub, S("restorefromdictionary"), copy);
    object_free(copy);
}

}  // namespace

extern "C" {

long jpatcher_definestylesfromdictionary(object *p, t_dictionary *d, long *conflict) {
    if (conflict) *conflict = 0;
    if (!is_patcher(p) || !d) return -1;
    for (const atom &a : array_entry(d, S("styles"))) {
        t_dictionary *style = as_dictionary(a);
        symbol *name = nullptr;
        if (!style) continue;
        long differs = 0;
        style_mergetopatcher(p, style, &differs);
        if (!differs || dictionary_getsym(style, S("name"), &name) != 0 || !name) continue;
        if (!g_styleconflicts) g_styleconflicts = hashtab_new(5);
        hashtab_storeflags(g_styleconflicts, name, reinterpret_cast<object *>(style), 1);
        if (conflict) *conflict = 1;
    }
    return 0;
}

void jpatcher_checkstylename(object *p, object *o) {
    if (!g_styleconflicts || !o || !object_attr_get(o, S("style"))) return;
    symbol *name = object_attr_getsym(o, S("style"));
    object *found = nullptr;
    if (!name || name == psyms().empty || hashtab_lookup(g_styleconflicts, name, &found) != 0 || !found) return;
    style_applydifferences(p, o, name, reinterpret_cast<t_dictionary *>(found));
}

t_dictionary *jpatcher_getexcerpt(object *p, long index) {
    if (!is_patcher(p) || !as_patcher(p)->excerpts || index < 0) return nullptr;
    auto &e = *as_patcher(p)->excerpts;
    return index < static_cast<long>(e.size()) ? e[static_cast<size_t>(index)] : nullptr;
}

}  // extern "C"

namespace qor::patcher {

consumed_document::consumed_document(t_dictionary *patcher_dictionary, compact_lines *lines)
    : previous_(t_consumed), previous_lines_(t_consumed_lines) {
    t_consumed = patcher_dictionary;
    t_consumed_lines = lines;
}

consumed_document::~consumed_document() {
    t_consumed = previous_;
    t_consumed_lines = previous_lines_;
}

bool consumed_document::take(t_dictionary *patcher_dictionary, compact_lines **lines) {
    if (!patcher_dictionary || t_consumed != patcher_dictionary) return false;
    if (lines) *lines = t_consumed_lines;
    t_consumed = nullptr;
    t_consumed_lines = nullptr;
    return true;
}

namespace {

// One end of a plain cord: [box id, number] (only an array holds two atoms).
bool read_cord_end(t_dictionary *d, symbol *key, symbol **id, t_atom_long *number) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac != 2 || !av || atom_gettype(av) != ATOM_SYM ||
        atom_gettype(av + 1) != ATOM_LONG)
        return false;
    *id = atom_getsym(av);
    *number = atom_getlong(av + 1);
    return true;
}

// A box entry that names its class: "qorclass" a symbol, in its "box"
// dictionary or (a bare box) in the entry itself.
bool names_class(t_dictionary *entry) {
    t_dictionary *box = sub_dictionary(entry, S("box"));
    symbol *c = nullptr;
    return dictionary_getsym(box ? box : entry, S("qorclass"), &c) == 0 && c && *c->name;
}

}  // namespace

void compact_lines::take_element(void *self, symbol *const *keys, int nkeys, t_atom_long index, atom *value) {
    static symbol *const patcher_key = S("patcher"), *const lines_key = S("lines"), *const patchline = S("patchline"),
                         *const source = S("source"), *const destination = S("destination");
    if (nkeys != 2 || keys[0] != patcher_key || keys[1] != lines_key) return;
    t_dictionary *element = as_dictionary(*value);
    if (!element || dictionary_getentrycount(element) != 1) return;
    t_dictionary *line = sub_dictionary(element, patchline);
    if (!line || dictionary_getentrycount(line) != 2) return;
    cord c{index, nullptr, nullptr, 0, 0};
    if (!read_cord_end(line, source, &c.source, &c.outlet) ||
        !read_cord_end(line, destination, &c.destination, &c.inlet))
        return;
    auto &cords = static_cast<compact_lines *>(self)->cords_;
    // A "lines" given again (a key given twice takes its later value): the
    // cords of the array it replaces are never made.
    if (!cords.empty() && cords.back().index >= index) cords.clear();
    cords.push_back(c);
    object_free(element);
    atom_setsym(value, marker());
}

symbol *compact_lines::marker() {
    static symbol *const s = S("#compactcord");
    return s;
}

compact_lines::~compact_lines() {
    if (lent_) object_free(lent_);
}

t_dictionary *compact_lines::description(t_atom_long index) {
    while (!cords_.empty() && cords_.front().index < index) cords_.pop_front();
    if (cords_.empty() || cords_.front().index != index) return nullptr;
    static symbol *const patchline = S("patchline"), *const source = S("source"), *const destination = S("destination");
    if (!lent_) {
        // Unlocked, as the reader makes them: nothing else can reach them.
        t_dictionary *element = dictionary_new_unlocked(0);
        t_dictionary *line = dictionary_new_unlocked(0);
        if (!element || !line) {
            if (element) object_free(element);
            if (line) object_free(line);
            return nullptr;
        }
        atom two[2];
        atom_setlong(two, 0);
        atom_setlong(two + 1, 0);
        dictionary_appendatoms(line, source, 2, two);
        dictionary_appendatoms(line, destination, 2, two);
        dictionary_appenddictionary(element, patchline, reinterpret_cast<object *>(line));
        lent_ = element;
    }
    // The same two arrays of two atoms each, filled for this cord.
    const cord c = cords_.front();
    cords_.pop_front();
    t_dictionary *line = sub_dictionary(lent_, patchline);
    const auto fill = [line](symbol *key, symbol *id, t_atom_long number) {
        long ac = 0;
        atom *av = nullptr;
        if (!line || dictionary_getatoms(line, key, &ac, &av) != 0 || ac != 2) return false;
        atom_setsym(av, id);
        atom_setlong(av + 1, number);
        return true;
    };
    if (!fill(source, c.source, c.outlet) || !fill(destination, c.destination, c.inlet)) return nullptr;
    return lent_;
}

}  // namespace qor::patcher

extern "C" {

long jpatcher_pastefromdictionary(object *p, t_dictionary *d) {
    if (!is_patcher(p) || !d) return -1;
    t_jpatcher *x = as_patcher(p);
    // Read from a collective: the paste happens inside that collective.
    const bool collective = x->vol > 0 && x->collective;
    if (collective) eventcontext_begin(EVENTCONTEXT_CLASS_PASTE, 0, 0, p);
    const bool ownnames = !x->namechanges;
    // Boxes are made on the main thread alone: the renames need no lock.
    if (ownnames) x->namechanges = dictionary_new_unlocked(0);
    t_dictionary *pd = sub_dictionary(d, S("patcher"));
    if (!pd) pd = d;
    symbol *bound = S("#PD");
    void *previous = bound->binding;
    bound->binding = pd;
    compact_lines *compacted = nullptr;
    const bool consume = consumed_document::take(pd, &compacted);
    if (!dictionary_hasentry(pd, S("appversion")))
        dictionary_appenddictionary(pd, S("appversion"), reinterpret_cast<object *>(jpatcher_fallback_version()));
    // A box made by this paste may load a patcher of its own: its conflicts
    // are its own, and this paste's come back when it is done.
    t_hashtab *outer_conflicts = g_styleconflicts;
    g_styleconflicts = nullptr;
    long conflict = 0;
    jpatcher_definestylesfromdictionary(p, pd, &conflict);
    t_hashtab *conflicts = g_styleconflicts;
    restore_parameters(p, pd);
    symbol *const boxes_key = S("boxes"), *const lines_key = S("lines");
    {
        making_scope making;
        const std::vector<atom> boxes = array_entry(pd, boxes_key);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const atom &a = boxes[i];
            t_dictionary *entry = as_dictionary(a);
            if (!entry) {
                object_error(p, "boxes: entry %ld is not a box: skipped", static_cast<long>(i + 1));
                continue;
            }
            atom in = a, made;
            atom_setobj(&made, nullptr);
            jpatcher_newobject(p, nullptr, 1, &in, &made);
            if (!atom_getobj(&made) && !names_class(entry))
                object_error(p, "boxes: entry %ld names no class (\"qorclass\"): skipped", static_cast<long>(i + 1));
            g_styleconflicts = conflicts;
            if (conflict && atom_getobj(&made)) jpatcher_checkstylename(p, atom_getobj(&made));
            if (consume) release_description(pd, boxes_key, i, atom_getobj(&a));
        }
    }
    // What is left of a consumed document's boxes is a row of zeros.
    if (consume) dictionary_deleteentry(pd, boxes_key);
    if (conflicts) object_free(conflicts);
    g_styleconflicts = outer_conflicts;
    // Cords come after every box, so that a cord may join any two of them.
    const std::vector<atom> lines = array_entry(pd, lines_key);
    for (size_t i = 0; i < lines.size(); ++i) {
        const atom &a = lines[i];
        // A cord kept apart while the document was read is described anew.
        t_dictionary *remade = compacted && atom_gettype(&a) == ATOM_SYM && atom_getsym(&a) == compact_lines::marker()
                                   ? compacted->description(static_cast<t_atom_long>(i))
                                   : nullptr;
        if (!remade && !sub_dictionary(as_dictionary(a), S("patchline"))) {
            object_error(p, "lines: entry %ld is not a patch cord: skipped", static_cast<long>(i + 1));
            continue;
        }
        atom in = a, made;
        if (remade) atom_setobj(&in, remade);
        jpatcher_newpatchline(p, nullptr, 1, &in, &made);
        if (consume && !remade) release_description(pd, lines_key, i, atom_getobj(&a));
    }
    qorpatcher_jboxgroup_restorefromdictionary(p, pd);
    // The mappings of a top-level patcher, once its parameters are made.
    if (dictionary_hasentry(pd, S("parameter_map"))) {
        using mappings_fn = long (*)(object *, t_dictionary *, long);
        void *bound_fn = S("parameter_map_fromdictionary_direct")->binding;
        if (bound_fn && !qor::kernel::could_be_object(bound_fn))
            reinterpret_cast<mappings_fn>(bound_fn)(p, pd, 0);
    }
    object_notify(p, S("name_changed"), nullptr);
    if (ownnames) {
        object_free(x->namechanges);
        x->namechanges = nullptr;
    }
    for (const atom &a : array_entry(pd, S("excerpts"))) {
        t_dictionary *excerpt = as_dictionary(a);
        if (!excerpt) continue;
        if (!x->excerpts) x->excerpts = new std::vector<t_dictionary *>;
        if (t_dictionary *copy = dictionary_clone(excerpt)) x->excerpts->push_back(copy);
    }
    bound->binding = previous;
    if (collective) eventcontext_end();
    return 0;
}

}  // extern "C"

namespace {
long fromdictionary_body(object *p, t_dictionary *d);
}

namespace qor::patcher {
// How many documents are being built into patchers, one inside another.
long &patcher_load_depth() {
    static long depth = 0;
    return depth;
}
}  // namespace qor::patcher

extern "C" {

long jpatcher_fromdictionary(object *p, t_dictionary *d) {
    if (!is_patcher(p) || !d) return -1;
    ++qor::patcher::patcher_load_depth();
    const long result = fromdictionary_body(p, d);
    --qor::patcher::patcher_load_depth();
    return result;
}

}  // extern "C"

namespace {

long fromdictionary_body(object *p, t_dictionary *d) {
    t_jpatcher *x = as_patcher(p);
    const patcher_symbols &s = psyms();
    jpatcher_initdefaults(p);
    symbol *heldkey = S("###box###");
    object *held = nullptr;
    if (dictionary_getobject(d, heldkey, &held) == 0 && held) object_obex_store(p, heldkey, held);
    long argc = 0;
    atom *argv = nullptr;
    if (dictionary_getatoms(d, S("arguments"), &argc, &argv) == 0 && !object_attr_get(p, S("arguments"))) {
        object_addattr_atoms(p, "arguments", S("atom"), 0, argc, argv);
        object_attr_addattr_parse(p, S("arguments"), S("invisible"), S("long"), 0, "1");
    }
    t_atom_long fileversion = 0;
    read_long(d, "fileversion", &fileversion);
    // Boxes of an older document convert their font sizes while they are made.
    x->fileversion = fileversion;
    symbol *ns = nullptr;
    x->classnamespace = (dictionary_getsym(d, S("classnamespace"), &ns) == 0 && ns && ns != s.empty) ? ns : s.box;
    for (const char *key : {"rect", "defrect", "openrect", "openrectmode"}) read_attr(p, d, key);
    jpatcher_stylecolors_fromdictionary(p, d);
    read_attr(p, d, "default_fontname", "fontname");
    read_attr(p, d, "default_fontface", "fontface");
    read_fontsize(p, d, fileversion);
    for (const char *key : {"subpatcher_template", "bglocked", "boxanimatetime", "openinpresentation",
                            "globalpatchername", "toolbarid", "tallnewobj"})
        read_attr(p, d, key);
    // Written as 2 when on: any other value reads as off.
    t_atom_long v = 0;
    if (read_long(d, "gridonopen", &v)) x->gridonopen = v == 2;
    if (read_long(d, "gridsnaponopen", &v)) x->gridsnaponopen = v == 2;
    for (const char *key : {"objectsnaponopen", "statusbarvisible", "toolbarvisible", "lefttoolbarpinned",
                            "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned",
                            "toolbars_unpinned_last_save", "enablehscroll", "enablevscroll", "defaultfocusbox"})
        read_attr(p, d, key);
    t_atom_long imprint = 0;
    read_long(d, "imprint", &imprint);
    read_attr(p, d, "devicewidth");
    for (const char *key : {"showrootpatcherontab", "showontab", "taborientation", "workspacedisabled",
                            "helpsidebarclosed", "description", "digest", "tags", "saveundostack",
                            "assistshowspatchername", "cluebar", "isolateaudio", "enabletransparentbgwithtitlebar",
                            "integercoordinates", "style", "commentary", "showcommentary"})
        read_attr(p, d, key);
    interface_jpatcher_restoredependencies(p, d);
    if (dictionary_getatoms(d, S("gridsize"), &argc, &argv) == 0 && argc == 2 &&
        (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT) &&
        (atom_gettype(argv + 1) == ATOM_LONG || atom_gettype(argv + 1) == ATOM_FLOAT)) {
        x->gridsize[0] = atom_getfloat(argv);
        x->gridsize[1] = atom_getfloat(argv + 1);
    }
    symbol *name = nullptr;
    if (dictionary_getsym(d, S("name"), &name) == 0 && name) x->name = name;
    read_attr(p, d, "title");
    read_attr(p, d, "noedit");
    apply_openrect(x);
    if (t_dictionary *undo = sub_dictionary(d, S("undo")); undo && x->controller)
        object_method(x->controller, S("restoreundofromdictionary"), undo);
    read_file_identity(p, d);
    if (t_dictionary *info = sub_dictionary(d, S("snippetinfo"))) {
        if (x->snippetinfo) object_free(x->snippetinfo);
        x->snippetinfo = dictionary_clone(info);
    }
    interface_jpatcher_toolbarmods_fromdictionary(p, d);
    qorcore_object_dynamiccolor_postprocess(p, d);
    jpatcher_pastefromdictionary(p, d);
    if (imprint && x->controller && x->boxes && !x->boxes->empty() &&
        preferences_getlong("imprint_setdefaults")) {
        std::vector<atom> boxes(x->boxes->size());
        size_t i = 0;
        for (t_jbox *b : *x->boxes) atom_setobj(&boxes[i++], b);
        object_method_typed(x->controller, S("setdefaults"), static_cast<long>(boxes.size()), boxes.data(), nullptr);
    }
    if (held) object_obex_chuck(p, heldkey);
    x->fileversion = 1;
    return 0;
}

}  // namespace
