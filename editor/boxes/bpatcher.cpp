// "bpatcher": a whole patcher shown inside a box of its parent. The patcher
// it shows (its content) is loaded from a file named by `name` with `args`
// as its arguments, or embedded: kept in the parent document under the box's
// "patcher" key. The content's inlet and outlet boxes are the box's inlets
// and outlets.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "editor/boxes/interface_boxes.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/contained_views.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "patcher/model/patcher_walks.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_drag.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_locate.h"
#include "qor/qor_path.h"

namespace {

using qor::kernel::as_method;

// Equal names give the same symbol pointer, which is why the code below compares symbols with ==
// and never by their text.
symbol *bp_sym(const char *name) { return gensym(name); }

// The size of the array inside the box itself. args_set and jbpatcher_stdargs refuse a longer list
// whole instead of cutting it, so argc never passes this number.
constexpr long kMaxArgs = 256;
// Both sizes count the closing zero: the search takes names of up to 2047 characters, the loader
// names of up to 511.
constexpr size_t kSearchNameBytes = 2048;  // a name as the file search takes it
constexpr size_t kLoadNameBytes = 512;     // a name as the loader takes it

// The box must stay the first member, because the code casts freely between a box or object
// pointer and this struct. The fields content and hascontent and the box's b_firstin and b_bogus
// describe one state and change together: with content, b_firstin is the content and b_bogus 0;
// without, b_firstin is the box itself and b_bogus 1.
struct t_jbpatcher {
    t_jbox box;
    symbol *name;
    object *content;
    t_atom_long argc;
    atom args[kMaxArgs];
    // What "#BP" was bound to before this embedded box took it. jbpatcher_pop or jbpatcher_free
    // puts it back, so nested boxes unwind in order.
    object *prev_holder;
    // Zero while creation applies the saved attributes, so that setting name and args one after
    // the other does not load the file for each of them.
    t_atom_long notify_on;
    double bgcolor[4];
    // 1 when the content came in while embed was off. It decides whether the menu opens the
    // original file and whether jbpatcher_updatepath follows the file.
    short fromfile;
    // Starts as the parent patcher's vol and becomes the path where the search found the file. A
    // reload after a change on disk uses it directly and does not search again.
    short path;
    char embed;
    char hascontent;
    // Set when the box came from typed text. The first content to arrive sizes the box and clears
    // it, so later contents leave the size alone.
    char typed;
    t_fourcc filetype;
    // Set by extraction alone: the loaded patcher that the content was taken out of. It has to be
    // kept for as long as the content is shown and is freed right after it.
    object *outer;
    char extract;
    t_dictionary *lastdictionary;  // the newest `patcherdictionary` answer, the box's own
};

qorclass *g_bpatcher_class = nullptr;

symbol *none_sym() { return bp_sym("<none>"); }

bool names_nothing(symbol *s) { return !s || !*s->name || s == none_sym(); }

object *parent_of(t_jbpatcher *x) { return x->box.b_patcher; }

bool is_jpatcher(object *o) { return o && object_classname(o) == bp_sym("jpatcher"); }

// Binds a global holder ("#P", "#B", "#BP") for as long as the scope lasts.
class holder_binding {
public:
    // Binding in the constructor and restoring in the destructor covers early returns too, and
    // nested scopes unwind in reverse order, so an inner load gives the outer load its value back.
    holder_binding(const char *name, object *value) : sym_(bp_sym(name)), previous_(sym_->binding) {
        sym_->binding = value;
    }
    ~holder_binding() { sym_->binding = previous_; }
    // A copy would restore the binding a second time, at the end of its own scope, so copying is
    // ruled out.
    holder_binding(const holder_binding &) = delete;
    holder_binding &operator=(const holder_binding &) = delete;

private:
    // Declared before previous_ on purpose: members are initialised in this order, and previous_
    // is read through sym_.
    symbol *sym_;
    void *previous_;
};

void notify_box(t_jbpatcher *x, const char *what) { object_notify(&x->box.b_ob, bp_sym(what), nullptr); }

// The arguments of a load: a fresh instance number as "#0", then the box's.
std::vector<atom> load_arguments(long argc, const atom *argv) {
    atom padded[10];
    short count = 0;
    // The padding runs on an empty list just for its first atom; the other padded atoms are
    // dropped. A box with the arguments 5 and foo thus loads with three atoms: the instance
    // number, 5, foo.
    argpad(0, nullptr, &count, padded);
    std::vector<atom> out;
    out.push_back(padded[0]);
    for (long i = 0; i < argc; ++i) out.push_back(argv[i]);
    return out;
}

// The argument count of a load: one atom of no type is no arguments.
long effective_argc(t_jbpatcher *x) {
    if (x->argc == 1 && atom_gettype(x->args) == ATOM_NONE) return 0;
    return static_cast<long>(x->argc);
}

// Frees the content, and the outer patcher of an extraction, unless one is
// the patcher that replaces it. The extracted inner patcher was let go by
// its box, so the outer patcher's freeing would not free it. The box holds
// the content while it goes: each inlet or outlet box freed refreshes the
// box's inlets and outlets from it, and the cords of those not yet freed
// must still find theirs.
void free_old_content(t_jbpatcher *x, object *replacement) {
    object *content = x->content, *outer = x->outer;
    // The fields are cleared before anything is freed, so code that comes back to this box during
    // the frees does not meet them as current content. b_firstin still points to the old patcher
    // until the last line, as the inlet and outlet boxes need it.
    x->content = nullptr;
    x->outer = nullptr;
    if (content && content != replacement) object_free(content);
    // Without the test against content, a patcher held in both fields would be freed twice.
    if (outer && outer != replacement && outer != content) object_free(outer);
    // Null is a passing state. Each caller sets b_firstin again at once: to the box itself when it
    // stays empty, or to the new content.
    x->box.b_firstin = nullptr;
}

// Brings the box to its empty state. The views are told and freed before the patcher they show. On
// a box that is already empty it just sets the same values again and redraws, so the failure paths
// can call it without a test.
void drop_content(t_jbpatcher *x) {
    if (x->hascontent) {
        notify_box(x, "freecontainedview");
        qor::patcher::jboxview_freeall(&x->box.b_ob);
        free_old_content(x, nullptr);
    }
    x->box.b_firstin = &x->box.b_ob;
    x->box.b_bogus = 1;
    x->hascontent = 0;
    jbox_redraw(&x->box);
}

// With `extract` on: the first embedded bpatcher inside the loaded patcher is
// shown instead, and this box takes that box's size.
object *extract_inner(t_jbpatcher *x, object *loaded) {
    // With extract off, or with something that is not a patcher, the argument comes back unchanged
    // and nothing is touched. The same holds at the end when no inner box fits.
    if (!x->extract || !is_jpatcher(loaded)) return loaded;
    for (object *b = jpatcher_get_firstobject(loaded); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        if (object_classname(b) != bp_sym("bpatcher")) continue;
        auto *inner = reinterpret_cast<t_jbpatcher *>(b);
        // An inner bpatcher that shows a file, or has no content, is passed over and the search
        // goes on with the next box.
        if (!inner->embed || !inner->content) continue;
        t_rect mine{}, theirs{};
        jbox_get_patching_rect(&x->box, &mine);
        jbox_get_patching_rect(&inner->box, &theirs);
        // The size is copied and the place stays. With this box at 10, 20, 128 x 128 and the inner
        // one at 300, 40, 200 x 90, the result is 10, 20, 200 x 90.
        mine.width = theirs.width, mine.height = theirs.height;
        jbox_set_patching_rect(&x->box, &mine);
        if (inner->box.b_presentation) {
            jbox_get_presentation_rect(&x->box, &mine);
            jbox_get_presentation_rect(&inner->box, &theirs);
            mine.width = theirs.width, mine.height = theirs.height;
            jbox_set_presentation_rect(&x->box, &mine);
        }
        object *shown = inner->content;
        // The inner box lets go of its patcher; the outer patcher is kept.
        qor::patcher::as_patcher(shown)->box = nullptr;
        // From here the inner box is in the same empty state that drop_content leaves. Otherwise
        // freeing the outer patcher later would also free the patcher shown here.
        inner->content = nullptr;
        inner->hascontent = 0;
        inner->box.b_firstin = &inner->box.b_ob;
        inner->box.b_bogus = 1;
        // Stored so that free_old_content can free the outer patcher together with the content.
        // The caller must have freed the earlier content by now, since that call clears this
        // field.
        x->outer = loaded;
        return shown;
    }
    return loaded;
}

// Goes through the attribute because this struct has no offset field of its own.
void set_offset(t_jbpatcher *x, double ox, double oy) {
    atom a[2];
    atom_setfloat(a, ox);
    atom_setfloat(a + 1, oy);
    object_attr_setvalueof(&x->box.b_ob, bp_sym("offset"), 2, a);
}

// Returns false and leaves r untouched when the attribute is missing or has fewer than four
// values, so callers fill r with zeros first. The atoms are allocated by the attribute call and
// have to be freed on both ways out.
bool open_rect(object *content, t_rect *r) {
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(content, bp_sym("openrect"), &ac, &av) != 0 || ac < 4 || !av) {
        if (av) sysmem_freeptr(av);
        return false;
    }
    *r = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    sysmem_freeptr(av);
    return true;
}

// The size of a box typed with a file name: the content's open rectangle, or
// the span of its boxes when it opens in presentation.
void assign_open_rect(t_jbpatcher *x) {
    object *p = x->content;
    if (!p) return;
    t_rect open{0, 0, 0, 0};
    const bool has_open = open_rect(p, &open);
    // Zero in either of these means that no size was found, and the box then keeps the one it has.
    double w = 0, h = 0;
    if (has_open && open.width != 0 && open.height != 0) {
        w = open.width, h = open.height;
    } else {
        t_rect pres{};
        jbox_get_presentation_rect(&x->box, &pres);
        // A presentation rectangle of 128 x 128, the size add_attributes registers as the default
        // for patching_rect, or of 0 x 0 counts as never set by hand. A box with any other
        // presentation size is not resized to the span.
        const bool plain = (pres.width == 128 && pres.height == 128) || (pres.width == 0 && pres.height == 0);
        if (plain && object_attr_getlong(p, bp_sym("openinpresentation"))) {
            t_rect span{};
            if (jpatcher_boxspan(p, jpatcher_get_firstview(p), 0, nullptr, &span) == 0) w = span.width, h = span.height;
        }
    }
    if (w != 0 && h != 0) {
        t_rect r{};
        jbox_get_patching_rect(&x->box, &r);
        r.width = w, r.height = h;
        jbox_set_patching_rect(&x->box, &r);
        if (x->box.b_presentation) {
            jbox_get_presentation_rect(&x->box, &r);
            r.width = w, r.height = h;
            jbox_set_presentation_rect(&x->box, &r);
        }
    }
    // The offset is the negative of the rectangle's corner, which brings that corner to the box's
    // top left: an open rectangle starting at 100, 50 gives the offset -100, -50. The size test
    // above does not matter here.
    if (has_open && object_attr_getlong(p, bp_sym("openrectmode")) && (open.x != 0 || open.y != 0))
        set_offset(x, -open.x, -open.y);
}

// Content comes in through this function, whether from a file, a dictionary, the legacy "pop" or
// the "setpatcher" message. It takes up the cords, removes the old views and patcher, installs the
// new one and ties the cords again. Passing the patcher already shown does nothing; passing null
// empties the box.
void jbpatcher_setpatcher(t_jbpatcher *x, object *p) {
    if (p && p == x->content) return;
    if (!p || !is_jpatcher(p)) {
        drop_content(x);
        // Null is not reported here, because the callers that load files have already told the
        // user about the failure. This message is for an object that loaded but is of another
        // class.
        if (p) object_error(&x->box.b_ob, "what was loaded is not a patcher!");
        return;
    }
    // Both stay zero when there was no content before, and the restoring step at the end is then
    // skipped.
    long linecount = 0;
    atom *lines = nullptr;
    object *parent = parent_of(x);
    if (x->hascontent) {
        // The cords are collected while the old content is still there. They end at its inlet and
        // outlet boxes, and once those are freed there is nothing left to collect.
        jpatcher_baglines(parent, &x->box, &linecount, &lines);
        notify_box(x, "freecontainedview");
        qor::patcher::jboxview_freeall(&x->box.b_ob);
        free_old_content(x, p);
    }
    // Must come after the old content is freed: extraction stores the loaded patcher in x->outer,
    // and free_old_content would clear or free it.
    p = extract_inner(x, p);
    x->content = p;
    x->box.b_firstin = p;
    x->box.b_bogus = 0;
    x->hascontent = 1;
    // The message is sent only if the patcher has a method for it.
    if (zgetfn(p, bp_sym("imbed"))) object_method(p, bp_sym("imbed"), &x->box);
    if (x->embed) qor::patcher::as_patcher(p)->name = bp_sym("bpatcher");
    notify_box(x, "rebuildcontainedview");
    if (x->embed) {
        x->fromfile = 0;
    } else {
        x->fromfile = 1;
        object_method(p, bp_sym("setclass"));
    }
    // Comes after x->content is set, because assign_open_rect reads the new content from there and
    // not from an argument.
    if (x->typed) {
        assign_open_rect(x);
        x->typed = 0;
    }
    if (!names_nothing(x->name))
        object_method(p, bp_sym("filename"), x->name->name, static_cast<long>(x->embed ? 0 : x->path), 0L);
    if (lines) {
        // The content and its inlet and outlet boxes are in place by now, so the cords have
        // something to attach to. The saved cord objects and their array belong to this function
        // and are freed once they have been used.
        jpatcher_restorelines(parent, linecount, lines);
        for (long i = 0; i < linecount; ++i)
            if (atom_gettype(lines + i) == ATOM_OBJ && atom_getobj(lines + i)) object_free(atom_getobj(lines + i));
        sysmem_freeptr(lines);
    }
    jbox_redraw(&x->box);
}

// The object database learns once a run that a patcher file is shown in a
// bpatcher, under its name without the suffix.
void tag_shown_file(const char *name) {
    // Made with new and never deleted, so the set lives until the program ends and no destructor
    // runs at exit.
    static auto *seen = new std::unordered_set<symbol *>;
    if (!name || !*name) return;
    char base[kLoadNameBytes];
    std::snprintf(base, sizeof base, "%s", name);
    fileformat_stripsuffixnosub(base, nullptr, 0, 1);
    symbol *s = bp_sym(base);
    // insert reports false for a symbol already in the set. The name is stripped first, so the
    // same file given with and without its suffix counts once.
    if (!seen->insert(s).second) return;
    if (const auto tag = qor::patcher::editor_services_get().tag) tag(s, bp_sym("patcher"), bp_sym("bpatcher"));
}

object *jbpatcher_load(t_jbpatcher *x, const char *name, short path, t_fourcc type, long argc, const atom *argv) {
    // The limit here is lower than that of the search, so a name of 600 characters can be found
    // and still not be loaded. The null result makes the caller report a failed load.
    if (!name || std::strlen(name) >= kLoadNameBytes) return nullptr;
    tag_shown_file(name);
    char copy[kLoadNameBytes];
    std::strncpy(copy, name, sizeof copy);
    copy[sizeof copy - 1] = 0;
    std::vector<atom> args = load_arguments(argc, argv);
    // Subpatchers the file saved open stay closed inside the box.
    const char hid = qor::patcher::dontshowsubpatchers();
    qor::patcher::set_dontshowsubpatchers(1);
    // The holders name the parent patcher and this box for the length of the load and go back to
    // their earlier values when the function returns.
    holder_binding p_holder("#P", parent_of(x));
    holder_binding b_holder("#B", &x->box.b_ob);
    object *loaded = lowload_type(copy, path, type, static_cast<long>(args.size()), args.data(), 1);
    // The earlier value is put back instead of zero: when this load runs inside that of another
    // bpatcher, the outer one still needs its setting.
    qor::patcher::set_dontshowsubpatchers(hid);
    return loaded;
}

// Looks the name up among the patcher files; name is rewritten to the file's.
bool locate_patcher(char *name, short *path, t_fourcc *type) {
    // Tries the name as given, then once more with its suffix stripped. A result of 0 from the
    // search means found. When both tries fail the name may already be shortened, so callers pass
    // a copy and use the original in their messages.
    t_fourcc types[16];
    short count = 0;
    typelist_make(types, 1, &count);
    if (locatefile_extended(name, path, type, types, count) == 0) return true;
    fileformat_stripsuffix(name, types, count < 3 ? count : 3);
    return locatefile_extended(name, path, type, types, count) == 0;
}

// Saves the content as a dictionary through the patcherdictionary attribute, so it has to run
// while the old content is still there. Outside an open transaction it does nothing, even when
// undo is asked for.
void record_undo(t_jbpatcher *x, bool undo) {
    object *controller = jpatcher_get_controller(parent_of(x));
    if (!undo || !controller || !jpatchercontroller_insidetransaction(controller)) return;
    object *self = &x->box.b_ob;
    jpatchercontroller_saveattr(controller, 0, 1, &self, bp_sym("patcherdictionary"));
}

// Shows the patcher file of the given name. The order is: record the undo, find the file, load it,
// swap the content. With no name, or with a file that is not found or not loaded, the box ends up
// empty.
void jbpatcher_doreplace(t_jbpatcher *x, symbol *name, bool undo) {
    if (x->hascontent) {
        notify_box(x, "freecontainedview");
        // Recorded before any path below can drop the content, so an emptied name can be undone as
        // well.
        record_undo(x, undo);
    }
    if (names_nothing(name)) {
        if (x->name != none_sym()) x->name = none_sym();
        drop_content(x);
        return;
    }
    // A name longer than the search takes is refused, never cut.
    if (std::strlen(name->name) >= kSearchNameBytes) {
        object_error(&x->box.b_ob, "bpatcher: error loading patcher %s", name->name);
        drop_content(x);
        return;
    }
    char found[kSearchNameBytes];
    std::strncpy(found, name->name, sizeof found);
    found[sizeof found - 1] = 0;
    short path = 0;
    t_fourcc type = 0;
    if (!locate_patcher(found, &path, &type)) {
        object_error(&x->box.b_ob, "bpatcher: error loading patcher %s", name->name);
        drop_content(x);
        return;
    }
    // A legacy file with a ".qorpat" beside it of the same name: that one.
    if (type != qor::kernel::fourcc("JSON") && type != qor::kernel::fourcc("tzdv")) {
        std::string alt = found;
        // Only what follows the last dot is replaced: "old.v1.pat" becomes "old.v1.qorpat", and a
        // name without a dot just gets the suffix added.
        if (const size_t dot = alt.rfind('.'); dot != std::string::npos) alt.resize(dot);
        alt += ".qorpat";
        t_fileinfo info;
        // A result of 0 means that the file exists. The length test keeps the copy below, with its
        // closing zero, inside the buffer.
        if (alt.size() < sizeof found && path_fileinfo(alt.c_str(), path, &info) == 0) {
            std::memcpy(found, alt.c_str(), alt.size() + 1);
            type = qor::kernel::fourcc("JSON");
        }
    }
    // Held until the new content is installed and its cords are back. The early returns all lie
    // above this line, so each suspend meets its resume at the end.
    loadbang_suspend();
    object *loaded = jbpatcher_load(x, found, path, type, effective_argc(x), x->args);
    if (!loaded) object_error(&x->box.b_ob, "bpatcher: error loading patcher %s", name->name);
    // The name, path and type of the file found are stored even when the load failed. setpatcher
    // below needs name and path for the "filename" message, and jbpatcher_pupdate later needs all
    // three.
    x->name = bp_sym(found);
    x->path = path;
    x->filetype = type;
    // A failed load passes null here, which empties the box.
    jbpatcher_setpatcher(x, loaded);
    const short home = parent_of(x) ? qor::patcher::as_patcher(parent_of(x))->vol : 0;
    // A file in the parent patcher's own folder needs no check. For another one the name is looked
    // up once more, in a copy because the search rewrites it, and the user is warned if that
    // fails.
    if (loaded && (!home || home != path)) {
        char again[kSearchNameBytes];
        std::strncpy(again, found, sizeof again);
        short p2 = 0;
        t_fourcc t2 = 0;
        if (!locate_patcher(again, &p2, &t2))
            object_warn(&x->box.b_ob, "%s: patcher is not in the search path", name->name);
    }
    loadbang_resume();
}

// Takes either a dictionary that holds the patcher under "patcher" or the patcher's dictionary
// itself. With null it makes an empty patcher. "#P" is bound only while the patcher is being made
// and is back to its old value before the content is swapped.
void jbpatcher_fromdictionary(t_jbpatcher *x, t_dictionary *d) {
    object *made = nullptr;
    {
        holder_binding p_holder("#P", parent_of(x));
        t_dictionary *inner = nullptr;
        if (d && dictionary_getdictionary(d, bp_sym("patcher"), reinterpret_cast<object **>(&inner)) != 0) inner = nullptr;
        t_dictionary *source = inner ? inner : d;
        if (source) {
            std::vector<atom> args = load_arguments(effective_argc(x), x->args);
            // The arguments of this box replace any stored in the dictionary. The entry is written
            // into the dictionary that was passed in, so the caller sees the change.
            dictionary_deleteentry(source, bp_sym("arguments"));
            dictionary_appendatoms(source, bp_sym("arguments"), static_cast<long>(args.size()), args.data());
            atom a;
            atom_setobj(&a, source);
            made = static_cast<object *>(object_new_typed(bp_sym("nobox"), bp_sym("jpatcher"), 1, &a));
        } else {
            made = static_cast<object *>(object_new_typed(bp_sym("nobox"), bp_sym("jpatcher"), 0, nullptr));
        }
    }
    jbpatcher_setpatcher(x, made);
}

// --- Attributes -----------------------------------------------------------------------------------

t_qor_err name_get(t_jbpatcher *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setsym(*av, x->name ? x->name : none_sym());
    return 0;
}

t_qor_err name_set(t_jbpatcher *x, object *, long ac, atom *av) {
    x->name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : none_sym();
    if (!*x->name->name) x->name = none_sym();
    return 0;
}

t_qor_err args_get(t_jbpatcher *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    const long n = static_cast<long>(x->argc);
    // An array from the caller is used when it is large enough; otherwise a new one is allocated.
    // Room for at least one atom is asked for, so that a box without arguments still gets a real
    // pointer and null can mean failure.
    if (*ac < n || !*av) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * (n > 0 ? n : 1)));
        if (!*av) return -1;
    }
    *ac = n;
    for (long i = 0; i < n; ++i) (*av)[i] = x->args[i];
    return 0;
}

t_qor_err args_set(t_jbpatcher *x, object *, long ac, atom *av) {
    if (ac > kMaxArgs) {
        // All checks come before the first write, so a refused list leaves the old arguments
        // complete.
        object_error(&x->box.b_ob, "bpatcher: %ld arguments are more than the %ld a bpatcher takes", ac, kMaxArgs);
        return -1;
    }
    // An object (a dictionary read from a file, say) belongs to whoever
    // handed it over and would be gone by the time the content is loaded or
    // the box saved: arguments are numbers and symbols only.
    for (long i = 0; av && i < ac; ++i)
        if (av[i].type == ATOM_OBJ) {
            object_error(&x->box.b_ob, "argument %ld is an object, not a number or a symbol: arguments left as they were",
                         i + 1);
            return -1;
        }
    x->argc = ac > 0 && av ? ac : 0;
    for (long i = 0; i < x->argc; ++i) x->args[i] = av[i];
    return 0;
}

// Turning embed on keeps the content shown and cuts its tie to the file; an empty box gets an
// empty patcher. Turning it off goes back to the file of the stored name, and the embedded content
// is replaced.
t_qor_err embed_set(t_jbpatcher *x, object *, long ac, atom *av) {
    const char v = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    // Setting the value it already has must do nothing: setting 0 again would otherwise reload the
    // file.
    if (v == x->embed) return 0;
    // Set before jbpatcher_setpatcher is called, which reads it to tell embedded content from
    // content of a file.
    x->embed = v;
    object_attr_setdisabled(&x->box.b_ob, bp_sym("name"), v);
    if (v && !x->hascontent) {
        object *made = nullptr;
        {
            holder_binding p_holder("#P", parent_of(x));
            made = static_cast<object *>(object_new_typed(bp_sym("nobox"), bp_sym("jpatcher"), 0, nullptr));
        }
        jbpatcher_setpatcher(x, made);
    }
    if (v) {
        x->fromfile = 0;
        if (x->content) {
            object_method(x->content, bp_sym("clearclass"));
            qor::patcher::as_patcher(x->content)->vol = 0;
            qor::patcher::as_patcher(x->content)->name = bp_sym("bpatcher");
        }
        return 0;
    }
    // The embedded content may exist nowhere else, so undo is asked for. If no file was ever
    // named, the box ends up empty.
    jbpatcher_doreplace(x, x->name, true);
    return 0;
}

t_qor_err bgcolor_get(t_jbpatcher *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (*ac < 4 || !*av) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * 4));
        if (!*av) return -1;
    }
    *ac = 4;
    for (int i = 0; i < 4; ++i) atom_setfloat(*av + i, x->bgcolor[i]);
    return 0;
}

t_qor_err bgcolor_set(t_jbpatcher *x, object *, long ac, atom *av) {
    // Fewer than three values are ignored without an error. Three values get an alpha of 1:
    // setting .2 .4 .6 stores .2 .4 .6 1.
    if (ac < 3 || !av) return 0;
    for (long i = 0; i < 4; ++i) x->bgcolor[i] = i < ac ? atom_getfloat(av + i) : 1.;
    return 0;
}

// The content as a new dictionary. The box keeps it until the next answer
// or its own end: those who ask (the undo of a name change) copy it.
t_qor_err patcherdictionary_get(t_jbpatcher *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    if (x->lastdictionary) object_free(x->lastdictionary);
    t_dictionary *d = dictionary_new();
    // A box without content answers with an empty dictionary, not with an error.
    if (x->content) object_method(x->content, bp_sym("appendtodictionary"), d);
    x->lastdictionary = d;
    atom_setobj(*av, d);
    return 0;
}

t_qor_err patcherdictionary_set(t_jbpatcher *x, object *, long ac, atom *av) {
    if (ac != 1 || !av || atom_gettype(av) != ATOM_OBJ || object_classname(atom_getobj(av)) != bp_sym("dictionary"))
        return -1;
    // The other half of the getter: a dictionary that record_undo had saved from it is turned back
    // into content here.
    jbpatcher_fromdictionary(x, reinterpret_cast<t_dictionary *>(atom_getobj(av)));
    return 0;
}

t_qor_err extract_set(t_jbpatcher *x, object *, long ac, atom *av) {
    // Read when the next patcher is set; the content already shown does not change.
    x->extract = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    return 0;
}

// --- Creation -------------------------------------------------------------------------------------

void *jbpatcher_new(symbol *, long argc, atom *argv) {
    // Creation runs in a fixed order: plain defaults, the typed text, the box itself, the
    // attributes with notices off, and then the content, once. Without a parent patcher under "#P"
    // or a registered class there is no box.
    t_dictionary *d = object_dictionaryarg(argc, argv);
    object *parent = nullptr;
    if (!d || dictionary_getobject(d, bp_sym("#P"), &parent) != 0 || !parent || !g_bpatcher_class) return nullptr;
    auto *x = static_cast<t_jbpatcher *>(object_alloc(g_bpatcher_class));
    if (!x) return nullptr;
    x->argc = 0;
    x->path = qor::patcher::is_patcher(parent) ? qor::patcher::as_patcher(parent)->vol : 0;
    x->prev_holder = nullptr;
    x->fromfile = x->typed = 0;
    x->name = none_sym();
    x->content = x->outer = nullptr;
    x->hascontent = 0;
    x->embed = x->extract = 0;
    for (double &c : x->bgcolor) c = 1.;
    // A box typed as "bpatcher file": the second word names the file.
    symbol *typed_name = nullptr;
    const char *boxtext = nullptr;
    if (dictionary_getstring(d, bp_sym("boxtext"), &boxtext) == 0 && boxtext) {
        long ac = 0;
        atom *av = nullptr;
        atom_setparse(&ac, &av, boxtext);
        // For the text "bpatcher foo" this takes foo. A second word that begins with @ starts an
        // attribute and is not a file name.
        if (ac >= 2 && atom_gettype(av + 1) == ATOM_SYM && atom_getsym(av + 1)->name[0] != '@')
            typed_name = atom_getsym(av + 1);
        // Holds even when the text is the class name alone, so a file chosen later still sizes the
        // box the first time.
        if (ac >= 1) x->typed = 1;
        if (av) sysmem_freeptr(av);
    }
    if (jbox_new(&x->box, 0x20042 | JBOX_CONTAINEDVIEW, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->box.b_bogus = 1;
    object *self = &x->box.b_ob;
    jboxview_can_display_containingview(self);
    object_attr_setlong(self, bp_sym("viewvisibility"), 1);
    jboxview_enable_containedviewattrs(self, 1);
    x->box.b_useimagebuffer = 0;
    t_atom_long extract = 0;
    // Read straight from the dictionary, ahead of the attributes, so it is known before the
    // content is made.
    if (dictionary_getlong(d, bp_sym("extract"), &extract) == 0) x->extract = extract ? 1 : 0;
    // While this is 0, jbpatcher_notify does not act on changed attributes. The name and arguments
    // are just stored, and the block below loads once with both known.
    x->notify_on = 0;
    attr_dictionary_process(self, d);
    // A name given as an attribute wins over the one typed in the text.
    if (typed_name && x->name == none_sym()) x->name = typed_name;
    x->notify_on = 1;
    {
        holder_binding b_holder("#B", self);
        t_dictionary *inner = nullptr;
        // A patcher saved in the dictionary is used before the name is looked at, so an embedded
        // box does not go to the disk. With neither, the box stays empty.
        if (dictionary_getdictionary(d, bp_sym("patcher"), reinterpret_cast<object **>(&inner)) == 0 && inner)
            jbpatcher_fromdictionary(x, inner);
        else if (!names_nothing(x->name))
            jbpatcher_doreplace(x, x->name, false);
    }
    jbox_ready(&x->box);
    if (x->embed) {
        symbol *bp = bp_sym("#BP");
        // The holder's value is kept before the box puts itself there, so that several legacy
        // embeddings can be open one inside the other.
        x->prev_holder = static_cast<object *>(bp->binding);
        bp->binding = self;
        x->fromfile = 0;
    }
    return x;
}

void jbpatcher_free(t_jbpatcher *x) {
    // A legacy embedding that never ended gives the holder back.
    if (symbol *bp = bp_sym("#BP"); bp->binding == &x->box.b_ob) bp->binding = x->prev_holder;
    // The contained views go before the patcher they show.
    if (x->hascontent) notify_box(x, "freecontainedview");
    // Also called for a box without content.
    qor::patcher::jboxview_freeall(&x->box.b_ob);
    free_old_content(x, nullptr);
    // free_old_content leaves b_firstin null, so the empty state is restored before the box's own
    // freeing runs.
    x->box.b_firstin = &x->box.b_ob;
    jbox_free(&x->box);
    x->box.b_ob.inlet = x->box.b_ob.outlet = nullptr;
    if (x->lastdictionary) object_free(x->lastdictionary);
    x->lastdictionary = nullptr;
}

// --- Messages -------------------------------------------------------------------------------------

t_qor_err jbpatcher_notify(t_jbpatcher *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Notices are ignored during creation. The ones acted on are about this box's own attributes
    // and about the "dirty" attribute of a patcher view.
    if (x->notify_on && msg == bp_sym("attr_modified") && data) {
        symbol *attr = static_cast<symbol *>(object_method(data, bp_sym("getname")));
        if (sender == x) {
            if (attr == bp_sym("name")) {
                // Embedded or edited content may be in no file, so the change of name asks for an
                // undo record. Content that matches its file can simply be loaded again.
                const bool edited = x->content && object_attr_getlong(x->content, bp_sym("editedabstraction"));
                jbpatcher_doreplace(x, x->name, x->embed || edited);
            } else if (attr == bp_sym("args")) {
                const bool edited = x->content && object_attr_getlong(x->content, bp_sym("editedabstraction"));
                // A reload would throw away embedded or edited content, so new arguments are only
                // stored and the user is told.
                if (x->embed || edited)
                    object_error_obtrusive(&x->box.b_ob, "args will be updated when patcher is reloaded");
                else
                    jbpatcher_doreplace(x, x->name, false);
            } else if (attr == bp_sym("viewvisibility")) {
                // This one ends here and is not passed on to the box's general handler, unlike the
                // others.
                return 0;
            } else if (attr == bp_sym("bgcolor")) {
                object_attr_touch(&x->box.b_ob, bp_sym("bgmode"));
            }
        } else if (object_classname(sender) == bp_sym("patcherview") && attr == bp_sym("dirty")) {
            // While the content has unsaved changes, name and args are locked, since changing
            // either could replace it. Once it is unchanged again, args opens up, but name stays
            // locked if the box is embedded.
            const long dirty = x->content && jpatcher_get_dirty(x->content);
            object_attr_setdisabled(&x->box.b_ob, bp_sym("args"), dirty);
            object_attr_setdisabled(&x->box.b_ob, bp_sym("name"), dirty || x->embed);
        }
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

void jbpatcher_jsave(t_jbpatcher *x, t_dictionary *d) {
    // Content from a file is not written: name and args are saved as attributes and are enough to
    // load it again.
    if (d && x->embed && x->content) object_method(x->content, bp_sym("appendtodictionary"), d);
}

void jbpatcher_replace(t_jbpatcher *x, symbol *s) { jbpatcher_doreplace(x, s, false); }

// The content's file changed on disk (the content, or the file watcher,
// names the box and the patcher whose file it is). The new content is made
// in this box's own patcher: the patcher given is the old content, which
// goes. A file that cannot be loaded now (deleted, or caught half written)
// leaves the content shown, with the cords to it, and its watcher waits for
// the next change.
void jbpatcher_pupdate(t_jbpatcher *x, object *, object *) {
    // Embedded content has no file to follow, and without a name there is nothing to load.
    if (x->embed || names_nothing(x->name)) return;
    loadbang_suspend();
    object *loaded = nullptr;
    {
        holder_binding p_holder("#P", parent_of(x));
        holder_binding b_holder("#B", &x->box.b_ob);
        // With extraction the patcher loaded from the file is the outer one, so it is told in
        // place of the inner one shown.
        if (object *old = x->outer ? x->outer : x->content) object_method(old, bp_sym("preparetofree"));
        // Loads into a local variable first. The box's content is touched only once the new
        // patcher exists, which is what lets a failed load keep the old one. The stored path and
        // type are used without a new search.
        loaded = jbpatcher_load(x, x->name->name, x->path, x->filetype, effective_argc(x), x->args);
    }
    if (!loaded) {
        object_error(&x->box.b_ob, "bpatcher: error loading patcher %s", x->name->name);
        if (x->hascontent) object_error(&x->box.b_ob, "bpatcher: %s is shown as it was", x->name->name);
        loadbang_resume();
        return;
    }
    if (x->hascontent) notify_box(x, "freecontainedview");
    jbpatcher_setpatcher(x, loaded);
    loadbang_resume();
}

void jbpatcher_pop(t_jbpatcher *x, long) {
    // Ends a legacy embedding begun in jbpatcher_new: the object made last becomes the content,
    // and "#BP" goes back to its earlier value.
    jbpatcher_setpatcher(x, qor::kernel::newest_object());
    bp_sym("#BP")->binding = x->prev_holder;
    x->prev_holder = nullptr;
}

symbol *jbpatcher_pname(t_jbpatcher *x) { return names_nothing(x->name) ? bp_sym("bpatcher") : x->name; }

long jbpatcher_candisplayview(t_jbpatcher *) { return 1; }
long jbpatcher_defaultvisibility(t_jbpatcher *) { return 1; }
long jbpatcher_hideobjecttransforms(t_jbpatcher *) { return 1; }
symbol *jbpatcher_getmenuclassname(t_jbpatcher *) { return bp_sym("bpatcher"); }

object *jbpatcher_getboxview(t_jbpatcher *x) {
    if (!x->content) return nullptr;
    atom a[2];
    atom_setobj(a, x->content);
    atom_setsym(a + 1, bp_sym(""));
    // The view is returned to the caller and not opened as a window, unlike the one in
    // open_window_on, which gets the "vis" message.
    return static_cast<object *>(object_new_typed(bp_sym("nobox"), bp_sym("patcherview"), 2, a));
}

t_string *jbpatcher_getsummary(t_jbpatcher *x) {
    if (!x->content) return nullptr;
    symbol *n = jpatcher_get_name(x->content);
    return string_new(n ? n->name : "");
}

// An empty bpatcher that clicks go through lets them pass.
long jbpatcher_hittest(t_jbpatcher *x, object *, t_pt) {
    return x->hascontent || object_attr_getlong(&x->box.b_ob, bp_sym("clickthrough")) == 0;
}

void open_window_on(object *content) {
    atom a;
    atom_setobj(&a, content);
    if (auto *view = static_cast<object *>(object_new_typed(bp_sym("nobox"), bp_sym("patcherview"), 1, &a)))
        object_method(view, bp_sym("vis"));
}

void jbpatcher_editobject(t_jbpatcher *x) {
    if (x->content) open_window_on(x->content);
}

void jbpatcher_dblclick(t_jbpatcher *x, object *view, t_pt pt, long) {
    // Double clicks count only in a view for which this box has a contained view.
    if (!x->content || !jboxview_find_containedview(&x->box.b_ob, view)) return;
    double ox = 0, oy = 0;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(&x->box.b_ob, bp_sym("offset"), &ac, &av) == 0 && ac >= 2)
        ox = atom_getfloat(av), oy = atom_getfloat(av + 1);
    if (av) sysmem_freeptr(av);
    long part = 0, index = 0;
    t_jbox *hitbox = nullptr;
    object *contained = jboxview_find_containedview(&x->box.b_ob, view);
    // The offset is taken off to get from the box to the content: with the offset -100, -50, a
    // click at 30, 40 tests the point 130, 90.
    jpatcher_hittest(x->content, contained, &part, &hitbox, &index, pt.x - ox, pt.y - oy);
    // A hit that gives any other part belongs to something inside the content and opens no window.
    if (part == 0) open_window_on(x->content);
}

// "Open Original" or a new patcher with the contents, and a new view.
void jbpatcher_contextmenu(t_jbpatcher *x, long mode, symbol **items) {
    // Mode 0 fills in the texts of the two menu items; modes 1 and 2 carry out the first and the
    // second.
    if (mode == 0) {
        if (!items) return;
        if (!x->hascontent) {
            // A null first item tells the caller that an empty box has no entries.
            items[0] = nullptr;
            return;
        }
        const char *shown = x->embed ? str_tr("Embedded Patcher") : x->name->name;
        std::string first = x->fromfile && !x->embed ? str_tr("Open Original %s") : str_tr("New Patcher With Contents of %s");
        std::string second = str_tr("New View of %s");
        auto fill = [](std::string text, const char *with) {
            // Replaces the first "%s" by plain text and does not use a format call, so a percent
            // sign in a file name comes out as it is.
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, with);
            return gensym(text.c_str());
        };
        items[0] = fill(first, x->fromfile && !x->embed ? x->name->name : shown);
        items[1] = fill(second, shown);
        return;
    }
    if (!x->content) return;
    if (mode == 1 && x->fromfile) {
        // The file itself is opened as its own patcher, so edits there are made to the original
        // and not to this box's instance.
        if (object *opened = fileload(x->name->name, x->path)) object_method(opened, bp_sym("vis"));
    } else if (mode == 1) {
        object *fresh = jpatcher_newdefault();
        if (!fresh) return;
        // The new patcher gets a copy of the content through a dictionary, which is freed here
        // once it has been pasted. The box keeps its own content.
        t_dictionary *d = dictionary_new();
        object_method(x->content, bp_sym("appendtodictionary"), d);
        if (object *controller = jpatcher_get_controller(fresh)) jpatchercontroller_pastefromdictionary(controller, d, 0);
        object_free(d);
        object_method(fresh, bp_sym("vis"));
    } else if (mode == 2) {
        open_window_on(x->content);
    }
}

// "Bpatcher to Patcher": an object box "patcher" holding the content.
void jbpatcher_topatcher(t_jbpatcher *x, symbol *, t_dictionary **result) {
    if (!result) return;
    *result = nullptr;
    if (!x->content) {
        *result = dictionary_sprintf("@qorclass patcher");
        return;
    }
    // The box text: "patcher" or the file's name, then the arguments, written
    // as one text (a name or an argument with a blank in quotes, quotes and
    // backslashes escaped) that the object box reads back as these words.
    std::vector<atom> words(1);
    atom_setsym(&words[0], x->embed ? bp_sym("patcher") : x->name);
    words.insert(words.end(), x->args, x->args + effective_argc(x));
    long size = 0;
    char *text = nullptr;
    atom_gettext(static_cast<long>(words.size()), words.data(), &size, &text, 0);
    t_dictionary *d = text ? dictionary_fromboxtext(text) : nullptr;
    if (text) sysmem_freeptr(text);
    // Embedded content travels inside the dictionary. For a file the text with name and arguments
    // is enough, as the new box loads it again.
    if (d && x->embed) object_method(x->content, bp_sym("appendtodictionary"), d);
    *result = d;
}

// Legacy creation arguments: rectangle, offset, name, flags, arguments.
long jbpatcher_stdargs(t_dictionary *d, symbol *, long ac, atom *av) {
    // The first six values are required: four for the rectangle and two for the offset. The list
    // 10 20 200 100 0 0 foo 2 7 gives the rectangle 10 20 200 100, the offset 0 0, the name foo,
    // embed on and the argument 7.
    if (!d || ac < 6 || !av) return -1;
    dictionary_appendatoms(d, bp_sym("patching_rect"), 4, av);
    atom offset[2];
    atom_setfloat(offset, static_cast<double>(atom_getlong(av + 4)));
    atom_setfloat(offset + 1, static_cast<double>(atom_getlong(av + 5)));
    dictionary_appendatoms(d, bp_sym("offset"), 2, offset);
    long i = 6;
    if (i < ac && atom_gettype(av + i) == ATOM_SYM) {
        dictionary_appendsym(d, bp_sym("name"), atom_getsym(av + i));
        ++i;
        // Flags are looked for only after a name. Without one, a number in seventh place is
        // already the first argument.
        if (i < ac && atom_gettype(av + i) == ATOM_LONG) {
            // One bit for each setting: 3 turns border and embed on and leaves noscroll off.
            const t_atom_long flags = atom_getlong(av + i);
            dictionary_appendlong(d, bp_sym("border"), flags & 1 ? 1 : 0);
            dictionary_appendlong(d, bp_sym("embed"), flags & 2 ? 1 : 0);
            dictionary_appendlong(d, bp_sym("noscroll"), flags & 4 ? 1 : 0);
            ++i;
        }
    }
    if (i < ac) {
        if (ac - i > kMaxArgs) {
            object_error(nullptr, "bpatcher: %ld arguments are more than the %ld a bpatcher takes", ac - i, kMaxArgs);
            return -1;
        }
        dictionary_appendatoms(d, bp_sym("args"), ac - i, av + i);
    }
    return 0;
}

// Drops: a patcher, help file, clipping or snippet sets the patcher.
long jbpatcher_acceptsdrag(t_jbpatcher *x, t_jdrag *drag, object *) {
    // The first role that matches adds one item and ends the search, so a drag that fits several
    // roles is offered once.
    for (const char *role : {"patcher", "helpfile", "clipping", "snippetfile"})
        if (jdrag_matchdragrole(drag, bp_sym(role), 0)) {
            jdrag_add(drag, &x->box.b_ob, bp_sym("drag_replace"), str_tr("Set Patcher"), nullptr);
            return 1;
        }
    return 0;
}

// With the flag set the target is the content, which is null for an empty box; otherwise it is the
// box itself.
object *jbpatcher_dragtarget(t_jbpatcher *x, long flag) { return flag ? x->content : &x->box.b_ob; }

void jbpatcher_drag_replace(t_jbpatcher *x, t_jdrag *drag, long item, object *) {
    symbol *name = jdrag_getitemsymbol(drag, item);
    object *controller = jpatcher_get_controller(parent_of(x));
    if (!name || !controller) return;
    if (jdrag_matchdragrole(drag, bp_sym("clipping"), 0) || jdrag_matchdragrole(drag, bp_sym("snippetfile"), 0)) {
        // A clipping is a patcher whose first bpatcher (or the whole) replaces this box.
        t_dictionary *replacement = nullptr;
        char located[kSearchNameBytes];
        std::strncpy(located, name->name, sizeof located);
        located[sizeof located - 1] = 0;
        short path = 0;
        t_fourcc type = 0;
        // The copy above may have been cut, so the length is tested before the search is given it.
        if (std::strlen(name->name) >= sizeof located || !locate_patcher(located, &path, &type)) {
            object_error(&x->box.b_ob, "can't locate file %s", name->name);
            return;
        }
        t_dictionary *file = nullptr;
        if (dictionary_read(located, path, &file) == 0 && file) {
            t_dictionary *p = nullptr;
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getdictionary(file, bp_sym("patcher"), reinterpret_cast<object **>(&p)) == 0 && p &&
                dictionary_getatoms(p, bp_sym("boxes"), &ac, &av) == 0)
                for (long i = 0; i < ac && !replacement; ++i) {
                    t_dictionary *wrap = reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), *box = nullptr;
                    symbol *cls = nullptr;
                    if (wrap && dictionary_getdictionary(wrap, bp_sym("box"), reinterpret_cast<object **>(&box)) == 0 &&
                        box && dictionary_getsym(box, bp_sym("qorclass"), &cls) == 0 && cls == bp_sym("bpatcher"))
                        replacement = dictionary_clone(box);
                }
            object_free(file);
        }
        if (!replacement) {
            replacement = dictionary_sprintf("@qorclass bpatcher @embed 1");
            if (replacement) dictionary_appendsym(replacement, bp_sym("name"), bp_sym(located));
        }
        if (!replacement) return;
        // Builds the shape a patcher file has: a "boxes" list whose entries each hold a dictionary
        // under "box".
        t_dictionary *wrapper = dictionary_new();
        t_dictionary *boxwrap = dictionary_new();
        dictionary_appenddictionary(boxwrap, bp_sym("box"), reinterpret_cast<object *>(replacement));
        atom one;
        atom_setobj(&one, boxwrap);
        dictionary_appendatoms(wrapper, bp_sym("boxes"), 1, &one);
        jpatcher_appendappversiontodictionary(wrapper);
        atom self;
        atom_setobj(&self, &x->box.b_ob);
        jpatchercontroller_begintransaction(controller, "dragpatcher");
        // The box may be gone after this call, so nothing below uses x.
        jpatchercontroller_replaceboxes(controller, wrapper, 1, &self, 0);
        jpatchercontroller_endtransaction(controller);
        object_free(wrapper);
        return;
    }
    object *self = &x->box.b_ob;
    atom a;
    atom_setsym(&a, name);
    jpatchercontroller_begintransaction(controller, "dragpatcher");
    // Setting the attribute brings jbpatcher_notify into play, which loads the file. The
    // transaction around it is what allows record_undo to save the old content.
    jpatchercontroller_setattr(controller, 1, &self, bp_sym("name"), 0, 1, &a);
    jpatchercontroller_endtransaction(controller);
}

void jbpatcher_updatepath(t_jbpatcher *x) {
    if (!x->fromfile || names_nothing(x->name)) return;
    // A result of 0 means that the path has not changed.
    if (const short moved = updatepath_pathhaschanged(x->name->name, x->path)) x->path = moved;
}

void jbpatcher_getfilesquery(t_jbpatcher *, long *ac, atom **av) {
    if (!ac || !av) return;
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * 2));
    if (!*av) {
        *ac = 0;
        return;
    }
    *ac = 2;
    atom_setsym(*av, bp_sym("bpatchers"));
    atom_setsym(*av + 1, bp_sym("replace"));
}

// The "Autosize" item of a content whose open rectangle counts.
void jbpatcher_objectspecific_enumerate(t_jbpatcher *x, long *count, symbol **items) {
    if (!count) return;
    *count = 0;
    if (x->content && object_attr_getlong(x->content, bp_sym("openrectmode"))) {
        // The count is given even when items is null, so a caller can ask for the number alone.
        if (items) items[0] = bp_sym(str_tr("Autosize"));
        *count = 1;
    }
}

void jbpatcher_objectspecific_itemchosen(t_jbpatcher *x, long) {
    if (!x->content) return;
    t_rect open{0, 0, 0, 0};
    open_rect(x->content, &open);
    // The size changes only when both sides are known, but the offset is set in either case.
    if (open.width != 0 && open.height != 0) {
        t_rect r{};
        jbox_get_patching_rect(&x->box, &r);
        r.width = open.width, r.height = open.height;
        jbox_set_patching_rect(&x->box, &r);
    }
    set_offset(x, -open.x, -open.y);
}

void add_attributes(qorclass *c) {
    class_addattr(c, attribute_new("name", bp_sym("symbol"), 0, as_method(name_get), as_method(name_set)));
    class_attr_addattr_parse(c, "name", "save", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "name", "basic", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "name", "style", bp_sym("symbol"), 0, "patcher");
    class_attr_addattr_parse(c, "name", "label", bp_sym("symbol"), 0, "\"Patcher File\"");
    class_attr_addattr_parse(c, "name", "order", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "name", "default", bp_sym("symbol"), 0, "<none>");
    class_addattr(c, attribute_new("args", bp_sym("atom"), 0, as_method(args_get), as_method(args_set)));
    class_attr_addattr_parse(c, "args", "save", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "args", "style", bp_sym("symbol"), 0, "text_large");
    class_attr_addattr_parse(c, "args", "label", bp_sym("symbol"), 0, "Arguments");
    class_attr_addattr_parse(c, "args", "order", bp_sym("long"), 0, "2");
    // Read straight from the struct at the given offset, with no getter, so the type named here
    // must match the field: a char.
    class_addattr(c, attr_offset_new("embed", bp_sym("char"), 0, nullptr, as_method(embed_set),
                                     static_cast<long>(offsetof(t_jbpatcher, embed))));
    class_attr_addattr_parse(c, "embed", "save", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "embed", "basic", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "embed", "style", bp_sym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "embed", "label", bp_sym("symbol"), 0, "\"Embed Patcher in Parent\"");
    class_attr_addattr_parse(c, "embed", "order", bp_sym("long"), 0, "3");
    class_attr_addattr_parse(c, "embed", "default", bp_sym("char"), 0, "0");
    for (const char *name : {"name", "args", "embed"})
        class_attr_addattr_parse(c, name, "category", bp_sym("symbol"), 0, "Patcher");
    class_addattr(c, attribute_new("bgcolor", bp_sym("float64"), 0, as_method(bgcolor_get), as_method(bgcolor_set)));
    class_attr_addattr_parse(c, "bgcolor", "save", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "paint", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "style", bp_sym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, "bgcolor", "category", bp_sym("symbol"), 0, "Color");
    class_attr_addattr_parse(c, "bgcolor", "label", bp_sym("symbol"), 0, "\"Background Color\"");
    class_attr_addattr_parse(c, "bgcolor", "default", bp_sym("float64"), 0, "1. 1. 1. 1.");
    // assign_open_rect compares against this 128 x 128 size, so the two have to change together.
    class_attr_addattr_parse(c, "patching_rect", "default", bp_sym("float64"), 0, "0. 0. 128.00 128.00");
    class_addattr(c, attribute_new("patcherdictionary", bp_sym("object"), 0, as_method(patcherdictionary_get),
                                   as_method(patcherdictionary_set)));
    class_attr_addattr_parse(c, "patcherdictionary", "invisible", bp_sym("long"), 0, "1");
    class_addattr(c, attr_offset_new("extract", bp_sym("char"), 0, nullptr, as_method(extract_set),
                                     static_cast<long>(offsetof(t_jbpatcher, extract))));
    class_attr_addattr_parse(c, "extract", "save", bp_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "extract", "invisible", bp_sym("long"), 0, "1");
}

void jbpatcher_initclass() {
    // A second call does nothing, so the class is registered once.
    if (g_bpatcher_class) return;
    qorclass *c = class_new("bpatcher", as_method(jbpatcher_new), as_method(jbpatcher_free), sizeof(t_jbpatcher),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // jbpatcher_new needs its arguments as a dictionary and gives up without one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    c->noinlet = 1;
    jbox_initclass(c, JBOX_CONTAINEDVIEW);
    struct row {
        const char *name;
        method m;
    };
    const row rows[] = {
        {"notify", as_method(jbpatcher_notify)},
        {"pop", as_method(jbpatcher_pop)},
        {"jsave", as_method(jbpatcher_jsave)},
        {"replace", as_method(jbpatcher_replace)},
        {"pupdate", as_method(jbpatcher_pupdate)},
        {"setpatcher", as_method(jbpatcher_setpatcher)},
        {"pname", as_method(jbpatcher_pname)},
        {"contextmenu", as_method(jbpatcher_contextmenu)},
        {"acceptsdrag_unlocked", as_method(jbpatcher_acceptsdrag)},
        {"dragtarget", as_method(jbpatcher_dragtarget)},
        {"drag_replace", as_method(jbpatcher_drag_replace)},
        {"updatepath", as_method(jbpatcher_updatepath)},
        {"getfilesquery", as_method(jbpatcher_getfilesquery)},
        {"editobject", as_method(jbpatcher_editobject)},
        {"mousedoubleclick", as_method(jbpatcher_dblclick)},
        {"candisplayview", as_method(jbpatcher_candisplayview)},
        {"defaultvisibility", as_method(jbpatcher_defaultvisibility)},
        {"getboxview", as_method(jbpatcher_getboxview)},
        {"getmenuclassname", as_method(jbpatcher_getmenuclassname)},
        {"getsummary", as_method(jbpatcher_getsummary)},
        {"hideobjecttransforms", as_method(jbpatcher_hideobjecttransforms)},
        {"hittest", as_method(jbpatcher_hittest)},
        {"objectspecific_enumerate", as_method(jbpatcher_objectspecific_enumerate)},
        {"objectspecific_itemchosen", as_method(jbpatcher_objectspecific_itemchosen)},
    };
    // These methods are called directly with their C arguments, so each signature has to match
    // what the senders of the message pass.
    for (const row &r : rows) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbpatcher_stdargs), "stdargs", ARG_DIRECT, 0);
    add_attributes(c);
    class_addtransform(c, as_method(jbpatcher_topatcher), "transform_topatcher", nullptr, "Bpatcher to Patcher",
                       nullptr);
    for (const char *name : {"clickthrough", "snippetfile"}) gensym(name);
    class_register(bp_sym("box"), c);
    // Set last: until then jbpatcher_new returns null, so no box is made from a class that is only
    // half set up.
    g_bpatcher_class = c;
}

// The variable exists for its initialiser, which runs at program start. It only files the step
// under its name; the class itself is built when that step is run.
const bool g_bpatcher_step_filed = [] {
    qor::patcher::interface_step_set("jbpatcher_initclass", jbpatcher_initclass);
    return true;
}();

}  // namespace
