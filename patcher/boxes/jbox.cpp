// The box record and the class set-up every box class shares: attributes,
// methods, construction from a box dictionary, readiness and freeing.
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "formats/dictionary.h"
#include "kernel/messaging/atom_text.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/attributes.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_styles.h"
#include "patcher/model/patcher_tree.h"
#include "patcher/editing/contained_views.h"

using namespace qor::patcher;

namespace {

// The entries a new box reads from its dictionary, interned once.
struct new_box_symbols {
    symbol *nextfocus, *prevfocus, *patching_position, *presentation_position, *hint, *valuepopup, *valuepopuplabel,
        *fontname, *fontface, *fontsize, *varname, *boxalpha, *hinttrack, *prototypename, *orderbefore, *orderfront,
        *fixwidth, *linecount, *presentation_linecount, *textjustification, *textcolor, *jspainterfile, *ready;
};

const new_box_symbols &new_box_syms() {
    // The values are matched to the fields by position, so this list must keep the order of the
    // struct. A swapped pair would still compile, and boxes would then read the wrong entries.
    static const new_box_symbols n{gensym("nextfocus"),        gensym("prevfocus"),
                                   gensym("patching_position"), gensym("presentation_position"),
                                   gensym("hint"),              gensym("valuepopup"),
                                   gensym("valuepopuplabel"),   gensym("fontname"),
                                   gensym("fontface"),          gensym("fontsize"),
                                   gensym("varname"),           gensym("boxalpha"),
                                   gensym("hinttrack"),         gensym("prototypename"),
                                   gensym("orderbefore"),       gensym("orderfront"),
                                   gensym("fixwidth"),          gensym("linecount"),
                                   gensym("presentation_linecount"), gensym("textjustification"),
                                   gensym("textcolor"),         gensym("jspainterfile"),
                                   gensym("ready")};
    return n;
}

// Goes up when jbox_new completes and down in jbox_free. A box that jbox_new refused was never
// counted, and jbox_free knows it by its null patcher.
std::atomic<t_atom_long> g_jbox_instances{0};
t_atom_long g_jbox_bytecount = 0;  // main thread only, like making and freeing boxes
std::atomic<long> g_last_initclass_flags{0};

// Valid because a box record begins with its object header, so both pointers hold the same
// address.
t_jbox *B(object *x) { return reinterpret_cast<t_jbox *>(x); }

// Any name other than "presentation_rect" selects the patching rectangle. The result refers into
// the box, so writing to it would skip what jbox_setrect does.
t_rect &rect_of(t_jbox *b, symbol *which) {
    return which == psyms().presentation_rect ? b->b_presentation_rect : b->b_patching_rect;
}

// Changes width and height and keeps the corner. It reads two atoms without looking at ac, so
// callers check for exactly two first.
void setsize(t_jbox *b, symbol *which, long ac, atom *av) {
    t_rect r = rect_of(b, which);
    jbox_setrect(b, which, r.x, r.y, atom_getfloat(av), atom_getfloat(av + 1));
}

// --- Attribute getters and setters --------------------------------------------------------------

t_qor_err set_rect(object *x, object *, long ac, atom *av) {
    // One write sets both rectangles. Each is touched under its own name, because the attribute
    // being set here is "rect" and not either of them.
    jbox_setrect_fromatoms(B(x), psyms().presentation_rect, ac, av);
    object_attr_touch(x, psyms().presentation_rect);
    jbox_setrect_fromatoms(B(x), psyms().patching_rect, ac, av);
    object_attr_touch(x, psyms().patching_rect);
    return 0;
}

// A box that is not in the presentation answers with its patching rectangle. The position and size
// getters below differ: they read the stored presentation rectangle whatever b_presentation holds.
t_qor_err get_presentation_rect(object *x, object *, long *ac, atom **av) {
    t_jbox *b = B(x);
    return attr_getrect(b->b_presentation ? b->b_presentation_rect : b->b_patching_rect, ac, av);
}
t_qor_err set_presentation_rect(object *x, object *, long ac, atom *av) {
    jbox_setrect_fromatoms(B(x), psyms().presentation_rect, ac, av);
    return 0;
}
t_qor_err get_patching_rect(object *x, object *, long *ac, atom **av) { return attr_getrect(B(x)->b_patching_rect, ac, av); }
t_qor_err set_patching_rect(object *x, object *, long ac, atom *av) {
    jbox_setrect_fromatoms(B(x), psyms().patching_rect, ac, av);
    return 0;
}

t_qor_err set_position(object *x, object *, long ac, atom *av) {
    // At most two atoms are passed on, so the size can't be changed by this attribute: 10 20 300
    // 400 is taken as 10 20.
    const long n = ac < 2 ? ac : 2;
    jbox_setrect_fromatoms(B(x), psyms().presentation_rect, n, av);
    jbox_setrect_fromatoms(B(x), psyms().patching_rect, n, av);
    return 0;
}
t_qor_err get_presentation_position(object *x, object *, long *ac, atom **av) {
    const t_rect &r = B(x)->b_presentation_rect;
    const double v[2] = {r.x, r.y};
    return attr_getdoubles(v, 2, ac, av);
}
t_qor_err set_presentation_position(object *x, object *, long ac, atom *av) {
    jbox_setrect_fromatoms(B(x), psyms().presentation_rect, ac < 2 ? ac : 2, av);
    return 0;
}
t_qor_err get_patching_position(object *x, object *, long *ac, atom **av) {
    const t_rect &r = B(x)->b_patching_rect;
    const double v[2] = {r.x, r.y};
    return attr_getdoubles(v, 2, ac, av);
}
t_qor_err set_patching_position(object *x, object *, long ac, atom *av) {
    jbox_setrect_fromatoms(B(x), psyms().patching_rect, ac < 2 ? ac : 2, av);
    return 0;
}
t_qor_err set_size(object *x, object *, long ac, atom *av) {
    // Any count but two is refused before either rectangle is changed, since setsize reads both
    // atoms.
    if (ac != 2) return -1;
    setsize(B(x), psyms().presentation_rect, ac, av);
    setsize(B(x), psyms().patching_rect, ac, av);
    return 0;
}
t_qor_err get_presentation_size(object *x, object *, long *ac, atom **av) {
    const t_rect &r = B(x)->b_presentation_rect;
    const double v[2] = {r.width, r.height};
    return attr_getdoubles(v, 2, ac, av);
}
t_qor_err set_presentation_size(object *x, object *, long ac, atom *av) {
    if (ac != 2) return -1;
    setsize(B(x), psyms().presentation_rect, ac, av);
    return 0;
}
t_qor_err get_patching_size(object *x, object *, long *ac, atom **av) {
    const t_rect &r = B(x)->b_patching_rect;
    const double v[2] = {r.width, r.height};
    return attr_getdoubles(v, 2, ac, av);
}
t_qor_err set_patching_size(object *x, object *, long ac, atom *av) {
    if (ac != 2) return -1;
    setsize(B(x), psyms().patching_rect, ac, av);
    return 0;
}

t_qor_err get_class(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setsym(*av, jbox_getclassname(B(x)));
    return 0;
}
t_qor_err get_object(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setobj(*av, jbox_getobject(B(x)));
    return 0;
}

// Byte setters that store 0/1 and send a box notification of their own name.
template <char t_jbox::*field>
t_qor_err set_flag_notify(object *x, object *attr, long ac, atom *av) {
    // Any nonzero number is stored as 1, so 5 reads back as 1. An empty list is refused and leaves
    // the field alone.
    if (ac < 1) return -1;
    B(x)->*field = atom_getlong(av) ? 1 : 0;
    // The notification's name is asked of the attribute itself, which lets one template serve
    // "hidden", "opaque" and "useimagebuffer".
    jpatcher_boxnotify(B(x)->b_patcher, B(x), static_cast<symbol *>(object_method(attr, psyms().getname)));
    return 0;
}

t_qor_err set_background(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    const char v = atom_getlong(av) ? 1 : 0;
    // Setting the value already held returns here, so the box keeps its place in the order and
    // nobody is notified.
    if (v == B(x)->b_background) return 0;
    // Stored before the box is moved, so that "sendtoback" finds it already in its new layer. The
    // patcher is told last, when both value and order are settled.
    B(x)->b_background = v;
    object_method(x, gensym("sendtoback"));
    jpatcher_boxnotify(B(x)->b_patcher, B(x), psyms().background);
    return 0;
}

t_qor_err set_ignoreclick(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    const char old = B(x)->b_ignoreclick, v = atom_getlong(av) ? 1 : 0;
    B(x)->b_ignoreclick = v;
    jpatcher_boxnotify(B(x)->b_patcher, B(x), psyms().ignoreclick);
    // The annotation is disabled while clicks are ignored. Going from 0 to 1 disables it and from
    // 1 to 0 enables it again; 0 to 0 leaves its state as it was, whoever set it.
    if (old == 1 || v == 1) object_attr_setdisabled(x, psyms().annotation, v);
    return 0;
}

// The answer is a symbol, so the caller holds nothing that depends on the box's own block. A null
// block reads as the empty symbol.
t_qor_err get_text_block(char *text, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setsym(*av, gensym(text ? text : ""));
    return 0;
}
// The box owns the block in *field and gets a fresh copy of text. The old block is freed first, so
// text must not point into it. A null text just frees the block and leaves the field null, which
// is how jbox_free uses it.
void set_text_block(char **field, const char *text) {
    if (*field) sysmem_freeptr(*field);
    *field = nullptr;
    if (!text) return;
    const size_t n = std::strlen(text) + 1;
    *field = sysmem_newptr(static_cast<long>(n));
    if (*field) std::memcpy(*field, text, n);
}
// The text colour is the text field's; a box whose field has none has none.
t_qor_err get_textcolor(object *x, object *, long *ac, atom **av) {
    object *field = B(x)->b_textfield;
    // The field is asked whether it has the attribute before the value is read; without it the
    // answer is no atoms and an error.
    if (!field || !object_attr_get(field, gensym("textcolor"))) {
        *ac = 0;
        return -1;
    }
    return object_attr_getvalueof(field, gensym("textcolor"), ac, av);
}
t_qor_err set_textcolor(object *x, object *, long ac, atom *av) {
    object *field = B(x)->b_textfield;
    if (!field || !object_attr_get(field, gensym("textcolor"))) return -1;
    return object_attr_setvalueof(field, gensym("textcolor"), ac, av);
}

t_qor_err get_hint(object *x, object *, long *ac, atom **av) { return get_text_block(B(x)->b_hint, ac, av); }
t_qor_err set_hint(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    // A value that isn't a symbol clears the hint, whereas set_annotation refuses such a value and
    // keeps the old text.
    set_text_block(&B(x)->b_hint, atom_gettype(av) == ATOM_SYM ? atom_getsym(av)->name : "");
    return 0;
}
t_qor_err get_annotation(object *x, object *, long *ac, atom **av) { return get_text_block(B(x)->b_annotation, ac, av); }
t_qor_err set_annotation(object *x, object *, long ac, atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return -1;
    set_text_block(&B(x)->b_annotation, atom_getsym(av)->name);
    jpatcher_boxnotify(B(x)->b_patcher, B(x), psyms().annotation);
    return 0;
}

t_qor_err get_color(object *x, object *, long *ac, atom **av) { return attr_getcolor(B(x)->b_color, ac, av); }
t_qor_err set_color(object *x, object *, long ac, atom *av) {
    t_jbox *b = B(x);
    // One integer picks from the numbered box colours, 0 to 15 here and one higher in the call: 3
    // asks for colour 4, while -1 and 20 both ask for colour 1. A single float does not come this
    // way and is left to color_from_atoms.
    if (ac == 1 && atom_gettype(av) == ATOM_LONG) {
        const t_atom_long n = atom_getlong(av);
        set_jrgba_from_boxcolor_index(static_cast<short>(n >= 0 && n <= 15 ? n + 1 : 1), &b->b_color);
    } else if (!color_from_atoms(ac, av, &b->b_color)) {
        return -1;
    }
    jpatcher_boxnotify(b->b_patcher, b, psyms().color);
    return 0;
}

// Just the sign of step counts. At either end of the list, or with no patcher or box list, the
// call succeeds and answers a null object.
t_qor_err get_neighbour(object *x, long step, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    object *found = nullptr;
    t_jbox *b = B(x);
    if (is_patcher(b->b_patcher) && as_patcher(b->b_patcher)->boxes) {
        const box_list &boxes = *as_patcher(b->b_patcher)->boxes;
        if (t_jbox *n = step > 0 ? boxes.next(b) : boxes.prev(b)) found = &n->b_ob;
    }
    atom_setobj(*av, found);
    return 0;
}
t_qor_err get_nextobject(object *x, object *, long *ac, atom **av) { return get_neighbour(x, 1, ac, av); }
t_qor_err get_prevobject(object *x, object *, long *ac, atom **av) { return get_neighbour(x, -1, ac, av); }

// The scripting name: the old name is withdrawn and the new one announced.
t_qor_err jbox_attrsetname(object *x, object *, long ac, atom *av) {
    // No atoms, or a first atom that isn't a symbol, takes the name away by setting the empty
    // symbol.
    jbox_setname(B(x), (ac > 0 && atom_gettype(av) == ATOM_SYM) ? atom_getsym(av) : psyms().empty);
    return 0;
}

t_qor_err get_numinlets(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setlong(*av, jbox_numinlets(B(x)));
    return 0;
}
t_qor_err get_numoutlets(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setlong(*av, jbox_numoutlets(B(x)));
    return 0;
}
t_qor_err get_outlettype(object *x, object *, long *ac, atom **av) {
    const long n = jbox_numoutlets(B(x));
    char alloc = 0;
    // At least one atom is asked for even when the box has no outlets; the count is corrected to n
    // at the end, so the caller then sees an empty list.
    if (atom_alloc_array(n > 0 ? n : 1, ac, av, &alloc) != 0) return -1;
    for (long i = 0; i < n; ++i) {
        symbol *type = nullptr;
        if (auto *o = static_cast<qor::kernel::t_outlet *>(jbox_getoutlet(B(x), i))) type = o->type;
        // An outlet that can't be had or has no type still fills its place with the empty symbol,
        // which keeps atom i matched to outlet i.
        atom_setsym(*av + i, type ? type : psyms().empty);
    }
    *ac = n;
    return 0;
}

t_qor_err get_boxatoms(object *x, object *, long *ac, atom **av) {
    t_atombuf *buf = B(x)->b_binbuf;
    if (!buf) return -1;
    char alloc = 0;
    const long n = static_cast<long>(buf->a_argc);
    if (atom_alloc_array(n > 0 ? n : 1, ac, av, &alloc) != 0) return -1;
    // Semicolons and commas are special atom types inside a buffer. They are handed out as the
    // symbols ";" and "," so that the receiver sees ordinary atoms; all others are copied as they
    // are.
    for (long i = 0; i < n; ++i) {
        const atom &a = buf->a_argv[i];
        if (a.type == ATOM_SEMI)
            atom_setsym(*av + i, gensym(";"));
        else if (a.type == ATOM_COMMA)
            atom_setsym(*av + i, gensym(","));
        else
            (*av)[i] = a;
    }
    *ac = n;
    return 0;
}

// --- Methods -----------------------------------------------------------------------------------

void jbox_message(t_jbox *b, symbol *, long ac, atom *av) {
    object *o = b->b_firstin;
    if (!o || ac < 1) return;
    // Sends the atoms to the held object as if they were a typed message. "set 5" calls "set" with
    // 5, a lone 5 calls "int", 5. calls "float", and 1 2 3 calls "list". A single atom of another
    // type is dropped.
    if (atom_gettype(av) == ATOM_SYM) {
        object_method_typed(o, atom_getsym(av), ac - 1, av + 1, nullptr);
    } else if (ac == 1 && atom_gettype(av) == ATOM_FLOAT) {
        object_method_typed(o, gensym("float"), 1, av, nullptr);
    } else if (ac == 1 && atom_gettype(av) == ATOM_LONG) {
        object_method_typed(o, gensym("int"), 1, av, nullptr);
    } else if (ac >= 2) {
        object_method_typed(o, gensym("list"), ac, av, nullptr);
    }
}

t_qor_err jbox_understands(t_jbox *b, symbol *, long ac, atom *av, atom *rv) {
    long yes = 0;
    // The question is put to the held object and not to the box, so the answer is about what the
    // user sees as the object. No argument, or one that isn't a symbol, answers 0.
    if (ac > 0 && atom_gettype(av) == ATOM_SYM) yes = zgetfn(jbox_getobject(b), atom_getsym(av)) != nullptr;
    atom_setlong(rv, yes);
    return 0;
}

// A box that holds a patcher file (a bpatcher) passes the reload on to what it holds.
void *jbox_bpupdate(t_jbox *b, void *arg) {
    static symbol *const pupdate = gensym("pupdate");
    object *o = b->b_firstin;
    // The method is looked up first because most held objects need not have it; for those, and for
    // an empty box, the answer is null.
    if (!o || !zgetfn(o, pupdate)) return nullptr;
    return object_method(o, pupdate, arg);
}

t_qor_err jbox_subpatcher(t_jbox *b, symbol *, long ac, atom *av, atom *rv) {
    long n = ac > 0 ? static_cast<long>(atom_getlong(av)) : 0;
    // A box that is its own object is not asked and answers null. The index n starts at 0 when no
    // argument is given.
    object *sub = (b->b_firstin && b->b_firstin != &b->b_ob) ? object_subpatcher(b->b_firstin, &n, nullptr) : nullptr;
    atom_setobj(rv, sub);
    return 0;
}

void jbox_dump(t_jbox *b) {
    post("jbox: varname=[%s] qorclass=[%s] background=[%d]", b->b_name ? b->b_name->name : "",
         jbox_getclassname(b)->name, b->b_background);
}

void jbox_iosetup(t_jbox *b, object *o) {
    qorclass *c = o ? object_class(o) : nullptr;
    // The mark is set here and not cleared for other objects, so a class made with
    // JBOX_DRAWFIRSTIN keeps it.
    if (c && !c->noinlet) b->b_drawfirstin = 1;
    jbox_io(b);
}

// Brings the box up to date after its inlets or outlets have changed. The box's own inlets and
// outlets are set first, then the numbers its cords keep, and the patcher is told and the box
// redrawn when all of that agrees.
void jbox_dynlet_update(t_jbox *b) {
    jbox_io(b);
    if (is_patcher(b->b_patcher) && as_patcher(b->b_patcher)->lines) {
        for (t_jpatchline *l : cords_of(b->b_patcher, b)) {
            // Two separate tests, not an either-or: a cord that runs from the box back to itself
            // needs both of its ends renumbered.
            if (l->box2 == b) jpatchline_updateinletnum(l, 1);
            if (l->box1 == b) jpatchline_updateoutletnum(l, 1);
        }
    }
    jpatcher_boxnotify(b->b_patcher, b, psyms().inletoutlet);
    jbox_redraw(b);
}
// Enters the critical region that jbox_dynlet_end leaves, so each call needs its partner. The
// update at the end runs while the region is still held, which keeps other holders from seeing
// half-changed cords.
void jbox_dynlet_begin(t_jbox *) { critical_enter(nullptr); }
void jbox_dynlet_end(t_jbox *b) {
    jbox_dynlet_update(b);
    critical_exit(nullptr);
}

void jbox_pending(t_jbox *b, void *outlet, t_atom_long count) {
    char key[32];
    // The outlet's address, printed as text, is the key under which its count is stored.
    // jbox_getpendingoutletcallcount builds the same key, so the two formats must stay alike.
    std::snprintf(key, sizeof key, "%p", outlet);
    object_obex_storelong(b, gensym(key), count);
    jpatcher_boxnotify(b->b_patcher, b, psyms().pendingoutletcalls);
}

void jbox_startprogress(t_jbox *b, void *arg) { object_method(b->b_patcher, psyms().startprogress, b, arg); }
void jbox_stopprogress(t_jbox *b) { object_method(b->b_patcher, psyms().stopprogress, b); }
void jbox_show_annotation(t_jbox *b) { jpatcher_boxnotify(b->b_patcher, b, psyms().showannotation); }
void jbox_clear_annotation(t_jbox *b) { jpatcher_boxnotify(b->b_patcher, b, psyms().clearannotation); }


// --- Registration helpers -----------------------------------------------------------------------

constexpr long kBoxAttr = 0x10000000;

// The attributes every box class has. One set of attribute objects, made the
// first time a box class is set up, serves all box classes: each class's
// table refers to them, and a class that changes one of them (through
// class_attr_get) gets a copy of its own first.
enum class attr_kind : char { computed, offset, array };

// One attribute-attribute: a key alone is a mark set to 1 ("save", "paint",
// "invisible", "disabled"). Labels and enumerated values are translated, and
// so are categories; "enumvals", "default" and "min" are read as atoms, and
// "order" and "unique" as a number; any other is a symbol.
struct attr_attr {
    // A null key marks the end of a definition's list, and a null value marks a bare flag such as
    // "save".
    const char *key;
    const char *value;
};

// One row of the table below. For a computed attribute offset stays 0, as get and set do the work;
// for the other kinds it is the field's place in t_jbox. Places in attrattrs that are not given
// are zero, and the first null key ends the list.
struct box_attr_def {
    const char *name;
    attr_kind kind;
    const char *type;  // the array's elements are float64
    long flags;
    method get, set;
    long offset;  // or the array's size after it
    long array_size;
    long needs;  // creation flags any of which the class must have (0: every class)
    // In the order they are added. A declared "default" is a value a saved
    // box leaves out while it holds it.
    attr_attr attrattrs[8];
};

constexpr long wo = 0x101, hro = 0x302, hid = 0x300;
constexpr attr_attr kSave{"save", nullptr}, kPaint{"paint", nullptr}, kInvisible{"invisible", nullptr};

// In the order a class's set-up adds them.
const box_attr_def *box_attr_defs(size_t *count) {
    constexpr long fonts = JBOX_FONTATTR | JBOX_TEXTFIELD;
    using K = attr_kind;
    // A row's index here is also its index in shared_box_attrs::attrs, which is filled from this
    // table in order. Two attributes are not rows, since they depend on the class: "editactive"
    // and "ignoreclick" are put in by add_box_attrs after "boxatoms" and "background", which it
    // finds by name.
    static const box_attr_def defs[] = {
        {"rect", K::computed, "float64", wo, nullptr, as_method(set_rect), 0, 0, 0, {}},
        {"presentation_rect", K::array, "float64", 0, as_method(get_presentation_rect), as_method(set_presentation_rect),
         offsetof(t_jbox, b_presentation_rect), 4, 0,
         {{"style", "rect"}, {"label", "Presentation Rectangle"}, {"category", "Appearance"}, {"default", "0. 0. 0. 0."}}},
        {"patching_rect", K::array, "float64", 0, as_method(get_patching_rect), as_method(set_patching_rect),
         offsetof(t_jbox, b_patching_rect), 4, 0,
         {{"style", "rect"}, {"label", "Patching Rectangle"}, {"category", "Appearance"}}},
        {"position", K::computed, "float64", wo, nullptr, as_method(set_position), 0, 0, 0, {}},
        {"presentation_position", K::computed, "float64", 0, as_method(get_presentation_position),
         as_method(set_presentation_position), 0, 0, 0, {{"alias", "presentation_rect"}}},
        {"patching_position", K::computed, "float64", 0, as_method(get_patching_position),
         as_method(set_patching_position), 0, 0, 0, {{"alias", "patching_rect"}}},
        {"size", K::computed, "float64", wo, nullptr, as_method(set_size), 0, 0, 0, {}},
        {"presentation_size", K::computed, "float64", 0, as_method(get_presentation_size),
         as_method(set_presentation_size), 0, 0, 0, {{"alias", "presentation_rect"}}},
        {"patching_size", K::computed, "float64", 0, as_method(get_patching_size), as_method(set_patching_size), 0, 0, 0,
         {{"alias", "patching_rect"}, {"min", "10. 10."}}},
        {"qorclass", K::computed, "symbol", hro, as_method(get_class), nullptr, 0, 0, 0, {kInvisible}},
        {"object", K::computed, "object", hro, as_method(get_object), nullptr, 0, 0, 0, {kInvisible}},
        {"patcher", K::offset, "object", hro, nullptr, nullptr, offsetof(t_jbox, b_patcher), 0, 0, {kInvisible}},
        {"hidden", K::offset, "char", 0, nullptr, as_method(set_flag_notify<&t_jbox::b_hidden>),
         offsetof(t_jbox, b_hidden), 0, 0,
         {kSave, {"style", "onoff"}, {"label", "Hide on Lock"}, {"category", "Appearance"}, {"default", "0"}}},
        {"fontname", K::offset, "symbol", 0, nullptr, as_method(jbox_attrsetfontname), offsetof(t_jbox, b_fontname), 0,
         fonts, {kSave, kPaint, {"style", "font"}, {"label", "Font Name"}, {"category", "Font"}}},
        {"fontface", K::offset, "char", 0, nullptr, as_method(jbox_attrsetfontface), offsetof(t_jbox, b_fontface), 0,
         fonts,
         {kSave, kPaint, {"style", "enumindex"}, {"enumvals", "regular bold italic \"bold italic\""},
          {"label", "Font Style"}, {"category", "Font"}}},
        {"fontsize", K::offset, "float64", 0, nullptr, as_method(jbox_attrsetfontsize), offsetof(t_jbox, b_fontsize), 0,
         fonts,
         {kSave, kPaint, {"style", "enum"}, {"enumvals", "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72"},
          {"label", "Font Size"}, {"category", "Font"}}},
        // The default is the colour the text field starts with.
        {"textcolor", K::computed, "float64", 0, as_method(get_textcolor), as_method(set_textcolor), 0, 0, fonts,
         {{"style", "rgba"}, {"label", "Text Color"}, {"category", "Color"}, kPaint, kSave,
          {"default", "0. 0. 0. 1."}}},
        {"boxatoms", K::computed, "atom", 0x202, as_method(get_boxatoms), nullptr, 0, 0, fonts, {kInvisible}},
        // "editactive" comes here for these classes: its value is kept in the attribute, so each class has its own.
        {"textjustification", K::offset, "char", 0, nullptr, as_method(jbox_attrsettextjustification),
         offsetof(t_jbox, b_textjustification), 0, JBOX_TEXTJUSTIFICATIONATTR,
         {kSave, kPaint, {"style", "enumindex"}, {"enumvals", "left center right"}, {"label", "Text Justification"},
          {"category", "Font"}}},
        {"hint", K::computed, "symbol", 0, as_method(get_hint), as_method(set_hint), 0, 0, 0,
         {{"style", "text_large_onesymbol"}, {"label", "Hint"}, {"category", "Description"}, {"order", "1"}}},
        {"valuepopup", K::offset, "char", 0, nullptr, nullptr, offsetof(t_jbox, b_valuepopup), 0, 0,
         {{"style", "onoff"}, {"label", "Value Popup"}, {"category", "Description"}, kSave, {"default", "0"},
          {"order", "4"}}},
        {"valuepopuplabel", K::offset, "char", 0, nullptr, nullptr, offsetof(t_jbox, b_valuepopuplabel), 0, 0,
         {{"style", "enumindex"},
          {"enumvals", "None Hint \"Scripting Name\" \"Parameter Long Name\" \"Parameter Short Name\""},
          {"category", "Description"}, kSave, {"default", "0"}, {"label", "Popup Label"}, {"order", "5"}}},
        {"color", K::array, "float64", 0, as_method(get_color), as_method(set_color), offsetof(t_jbox, b_color), 4,
         JBOX_COLOR, {kSave, {"style", "rgba"}, {"label", "Color"}, {"category", "Color"}}},
        {"nextobject", K::computed, "object", hro, as_method(get_nextobject), nullptr, 0, 0, 0, {kInvisible}},
        {"prevobject", K::computed, "object", hro, as_method(get_prevobject), nullptr, 0, 0, 0, {kInvisible}},
        // Two boxes never share a scripting name: a selection never sets one for all.
        {"varname", K::offset, "symbol", 0, nullptr, as_method(jbox_attrsetname), offsetof(t_jbox, b_name), 0, 0,
         {{"style", "filtertext"}, {"label", "Scripting Name"}, {"filterval", ".:"}, {"category", "Name"},
          {"unique", "1"}}},
        {"id", K::offset, "symbol", hro, nullptr, nullptr, offsetof(t_jbox, b_id), 0, 0,
         {kInvisible, kSave, {"style", "text"}, {"label", "Object ID"}}},
        {"canhilite", K::offset, "char", hro, nullptr, nullptr, offsetof(t_jbox, b_canhilite), 0, 0, {kInvisible}},
        {"background", K::offset, "char", 0, nullptr, as_method(set_background), offsetof(t_jbox, b_background), 0, 0,
         {kSave, {"style", "onoff"}, {"label", "Include in Background"}, {"category", "Appearance"}, {"default", "0"}}},
        // "ignoreclick" comes here: see ignoreclick_def.
        {"drawfirstin", K::offset, "char", hro, nullptr, nullptr, offsetof(t_jbox, b_drawfirstin), 0, 0, {kInvisible}},
        {"growy", K::offset, "char", hro, nullptr, nullptr, offsetof(t_jbox, b_growy), 0, 0, {kInvisible}},
        {"growboth", K::offset, "char", hro, nullptr, nullptr, offsetof(t_jbox, b_growboth), 0, 0, {kInvisible}},
        {"nogrow", K::offset, "char", hro, nullptr, nullptr, offsetof(t_jbox, b_nogrow), 0, 0, {kInvisible}},
        {"drawinlast", K::offset, "char", hro, nullptr, nullptr, offsetof(t_jbox, b_drawinlast), 0, 0, {kInvisible}},
        {"mousedragdelta", K::offset, "char", hid, nullptr, nullptr, offsetof(t_jbox, b_mousedragdelta), 0, 0,
         {kInvisible}},
        {"textfield", K::offset, "object", hro, nullptr, nullptr, offsetof(t_jbox, b_textfield), 0, 0, {kInvisible}},
        {"opaque", K::offset, "char", hid, nullptr, as_method(set_flag_notify<&t_jbox::b_opaque>),
         offsetof(t_jbox, b_opaque), 0, 0, {kInvisible}},
        {"useimagebuffer", K::offset, "char", hid, nullptr, as_method(set_flag_notify<&t_jbox::b_useimagebuffer>),
         offsetof(t_jbox, b_useimagebuffer), 0, 0, {kInvisible}},
        {"paintoverchildren", K::offset, "char", hid, nullptr, nullptr, offsetof(t_jbox, b_paintoverchildren), 0, 0,
         {kInvisible}},
        {"prototypename", K::offset, "symbol", hid, nullptr, nullptr, offsetof(t_jbox, b_prototypename), 0, 0,
         {kInvisible}},
        {"presentation", K::offset, "char", 0, nullptr, as_method(jbox_attrsetpresentation),
         offsetof(t_jbox, b_presentation), 0, 0,
         {kSave, {"style", "onoff"}, {"label", "Include in Presentation"}, {"category", "Appearance"}, {"default", "0"}}},
        // See annotation_locked_def for classes whose boxes ignore clicks while locked.
        {"annotation", K::computed, "symbol", 0, as_method(get_annotation), as_method(set_annotation), 0, 0, 0,
         {{"style", "text_large_onesymbol"}, {"label", "Annotation"}, {"category", "Description"}, {"order", "3"}}},
        {"numinlets", K::computed, "long", hro, as_method(get_numinlets), nullptr, 0, 0, 0, {kSave, kInvisible}},
        {"numoutlets", K::computed, "long", hro, as_method(get_numoutlets), nullptr, 0, 0, 0, {kSave, kInvisible}},
        {"outlettype", K::computed, "symbol", hro, as_method(get_outlettype), nullptr, 0, 0, 0, {kSave, kInvisible}},
        {"jspainterfile", K::computed, "symbol", 0, as_method(jbox_attrgetjspainterfile),
         as_method(jbox_attrsetjspainterfile), 0, 0, 0,
         {kPaint, {"style", "filename"}, {"label", "JS Painter File"}, {"category", "Appearance"}}},
    };
    *count = sizeof defs / sizeof defs[0];
    return defs;
}

// The definition with one attribute-attribute more, after its own.
box_attr_def with_attrattr(box_attr_def d, attr_attr more) {
    // Finds the first free place. A definition has room for eight entries, and one more than that
    // would be left out: "ignoreclick" has five, so its extra mark becomes the sixth, and
    // "annotation" has four.
    size_t k = 0;
    while (k < std::size(d.attrattrs) && d.attrattrs[k].key) ++k;
    if (k < std::size(d.attrattrs)) d.attrattrs[k] = more;
    return d;
}

// Classes whose boxes ignore clicks while locked: "ignoreclick" is
// read-only, set and hidden, and "annotation" disabled.
box_attr_def ignoreclick_def(bool locked) {
    // The declared default follows the class: 1 for locked classes and 0 for others. That is the
    // value jbox_new puts in b_ignoreclick from the same flag, so an untouched box has nothing to
    // save.
    const box_attr_def d{"ignoreclick", attr_kind::offset, "char", locked ? hro : 0, nullptr,
                         as_method(set_ignoreclick), offsetof(t_jbox, b_ignoreclick), 0, 0,
                         {kSave, {"style", "onoff"}, {"label", "Ignore Click"}, {"category", "Behavior"},
                          {"default", locked ? "1" : "0"}}};
    return locked ? with_attrattr(d, kInvisible) : d;
}

const box_attr_def &annotation_locked_def() {
    static const box_attr_def locked = [] {
        size_t n = 0;
        const box_attr_def *defs = box_attr_defs(&n);
        // The search has no other end than a match, so the table must keep an entry named
        // "annotation".
        size_t i = 0;
        while (std::strcmp(defs[i].name, "annotation")) ++i;
        return with_attrattr(defs[i], {"disabled", nullptr});
    }();
    return locked;
}

// Makes the attribute without its attribute-attributes. They are added separately because
// add_shared has to put the attribute into a class in between.
object *make_bare_attr(const box_attr_def &d) {
    const long flags = d.flags | kBoxAttr;
    switch (d.kind) {
        case attr_kind::computed:
            return attribute_new(d.name, gensym(d.type), flags, d.get, d.set);
        case attr_kind::offset:
            return attr_offset_new(d.name, gensym(d.type), flags, d.get, d.set, d.offset);
        case attr_kind::array:
            return attr_offset_array_new(d.name, gensym("float64"), d.array_size, flags, d.get, d.set, 0, d.offset);
    }
    return nullptr;
}

void add_attrattr(object *attr, const attr_attr &a) {
    static symbol *const sym = gensym("symbol"), *const atoms = gensym("atom"), *const number = gensym("long");
    const char *key = a.key;
    // A bare mark becomes the number 1 and needs none of the handling by key below.
    if (!a.value) {
        object_addattr_parse(attr, key, number, 0, "1");
        return;
    }
    // Builds the symbol atom directly. Parsing the text instead would split "Presentation
    // Rectangle" into two atoms at the space.
    const auto one = [&](symbol *s) {
        atom v;
        atom_setsym(&v, s);
        object_addattr_atoms(attr, key, sym, 0, 1, &v);
    };
    if (!std::strcmp(key, "label")) {
        one(gensym_tr(a.value));
    } else if (!std::strcmp(key, "category")) {
        one(gensym(str_tr(a.value)));
    } else if (!std::strcmp(key, "enumvals")) {
        long ac = 0;
        atom *av = nullptr;
        // Parsing respects quotes, so regular bold italic "bold italic" gives four values and not
        // five. Symbols are then translated in place, while numbers such as the font sizes stay
        // numbers.
        atom_setparse(&ac, &av, a.value);
        for (long i = 0; av && i < ac; ++i)
            if (atom_gettype(av + i) == ATOM_SYM) atom_setsym(av + i, gensym_tr(atom_getsym(av + i)->name));
        if (av) {
            object_addattr_atoms(attr, key, atoms, 0, ac, av);
            // The atoms were allocated by atom_setparse and belong to this function.
            sysmem_freeptr(av);
        }
    } else if (!std::strcmp(key, "default")) {
        // Kept as atoms so that a list keeps its shape: "0. 0. 0. 1." becomes four floats.
        object_addattr_parse(attr, key, atoms, 0, a.value);
    } else if (!std::strcmp(key, "min")) {
        object_addattr_parse(attr, key, gensym("float64"), 0, a.value);
    } else if (!std::strcmp(key, "order") || !std::strcmp(key, "unique")) {
        object_addattr_parse(attr, key, number, 0, a.value);
    } else {
        one(gensym(a.value));
    }
}

void add_attrattrs(object *attr, const box_attr_def &d) {
    // Put on each attribute made from these definitions, shared or a class's own, so that box
    // attributes can be told from those a class adds itself.
    object_addattr_parse(attr, "jboxattr", gensym("long"), 0, "1");
    for (const attr_attr &a : d.attrattrs) {
        if (!a.key) break;
        add_attrattr(attr, a);
    }
}

// Makes a complete attribute for the shared set, which belongs to no class yet. Null means that
// the attribute could not be made; add_shared then gives the class one of its own.
object *make_box_attr(const box_attr_def &d) {
    object *attr = make_bare_attr(d);
    if (attr) add_attrattrs(attr, d);
    return attr;
}

// The shared set: one attribute of each definition, both forms of
// "ignoreclick" and the disabled form of "annotation".
struct shared_box_attrs {
    std::vector<object *> attrs;  // in the order of box_attr_defs
    // Indexed by whether the class has JBOX_IGNORELOCKCLICK, 0 or 1.
    object *ignoreclick[2] = {};  // clicks taken while locked, ignored
    object *annotation_locked = nullptr;
};

// Never destroyed: classes refer to them until the very end of the process
// (and the leak check at exit finds them through this pointer).
const shared_box_attrs &shared_attrs() {
    // The static keeps a reference to an object on the heap, so no destructor runs at exit. The
    // first caller builds the whole set, and later calls just return it.
    static const shared_box_attrs &shared = *[] {
        auto *made = new shared_box_attrs;
        shared_box_attrs &s = *made;
        size_t n = 0;
        const box_attr_def *defs = box_attr_defs(&n);
        for (size_t i = 0; i < n; ++i) s.attrs.push_back(make_box_attr(defs[i]));
        for (int locked = 0; locked < 2; ++locked) s.ignoreclick[locked] = make_box_attr(ignoreclick_def(locked));
        s.annotation_locked = make_box_attr(annotation_locked_def());
        return made;
    }();
    return shared;
}

// Adds one shared attribute to the class. A class whose set-up has made
// attribute-attributes sticky gets its own, which takes them first, as
// class_addattr gives them, and then those of the definition.
void add_shared(qorclass *c, object *attr, const box_attr_def &d) {
    // Sharing needs three things: the attribute exists, the class has no sticky
    // attribute-attributes, and the class accepts it. If one of them fails, the class gets an
    // attribute of its own made from the same definition.
    if (attr && !qor::kernel::sticky_attrs(c) && qor::kernel::class_addattr_shared(c, attr) == 0) return;
    object *own = make_bare_attr(d);
    if (!own) return;
    // The class takes the attribute before its attribute-attributes are added, since class_addattr
    // is what gives it the sticky ones. If the class refuses it, no one else holds it and it is
    // freed here.
    if (class_addattr(c, own) == 0) add_attrattrs(own, d);
    else freeobject(own);
}

void add_box_attrs(qorclass *c, long flags) {
    const shared_box_attrs &shared = shared_attrs();
    const bool locked = flags & JBOX_IGNORELOCKCLICK;
    size_t n = 0;
    const box_attr_def *defs = box_attr_defs(&n);
    for (size_t i = 0; i < n; ++i) {
        const box_attr_def &d = defs[i];
        // One matching flag is enough: "fontname" is added for a class with JBOX_FONTATTR or
        // JBOX_TEXTFIELD, and skipped for one with neither.
        if (d.needs && !(flags & d.needs)) continue;
        // Locked classes get the disabled form in the very place where the ordinary one would have
        // come, so the order of attributes is the same for all classes.
        if (locked && !std::strcmp(d.name, "annotation")) {
            add_shared(c, shared.annotation_locked, annotation_locked_def());
            continue;
        }
        add_shared(c, shared.attrs[i], d);
        if (!std::strcmp(d.name, "boxatoms")) {
            // Made anew for each class, with no getter, setter or offset. It needs no flag test of
            // its own, as this point is reached for classes that have "boxatoms" and for no
            // others.
            object *own = attribute_new("editactive", gensym("char"), 0x202 | kBoxAttr, nullptr, nullptr);
            if (own) {
                class_addattr(c, own);
                class_attr_addattr_parse(c, "editactive", "jboxattr", gensym("long"), 0, "1");
                class_attr_addattr_parse(c, "editactive", "invisible", gensym("long"), 0, "1");
            }
        } else if (!std::strcmp(d.name, "background")) {
            // The definition passed along must match the shared form, because add_shared builds
            // the class's own attribute from it when it can't share.
            add_shared(c, shared.ignoreclick[locked], ignoreclick_def(locked));
        }
    }
}

// Finds the text a new box starts with; *text stays null when there is none. The pointer belongs
// to the dictionary and holds good while its entry is unchanged.
void text_of(t_jbox *b, t_dictionary *d, const char **text) {
    *text = nullptr;
    if (dictionary_getstring(d, psyms().text, text) == 0 && *text) {
        // An empty result is ambiguous: the entry may be a real empty string, or something else
        // that does not read as a string. The second test tells them apart, and what isn't a
        // string goes on below.
        if (**text || dictionary_entryisstring(d, psyms().text)) return;
        // A "text" written as numbers or a list (by hand or by another
        // program) is taken as the text those atoms make, said on the
        // console, and kept as that text, so that the box and the saved
        // document keep what was there.
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, psyms().text, &ac, &av) != 0 || ac < 1 || !av) return;
        // One symbol is a text already (a box's own description holds an
        // empty one so).
        if (ac == 1 && atom_gettype(av) == ATOM_SYM) return;
        // One atom that is neither a number nor a symbol rejects the whole entry, before anything
        // in the dictionary is changed. The text then stays the empty one read above.
        for (long i = 0; i < ac; ++i) {
            const long type = atom_gettype(av + i);
            if (type != ATOM_LONG && type != ATOM_FLOAT && type != ATOM_SYM) {
                object_error(&b->b_ob, "\"text\" is not a string: ignored");
                return;
            }
        }
        text_as_string(d);
        // Read again because the entry has just been rewritten; the pointer from the first read
        // must not be used any more.
        dictionary_getstring(d, psyms().text, text);
        object_warn(&b->b_ob, "\"text\" is not a string: read as \"%s\"", *text ? *text : "");
        return;
    }
    // With no "text" of its own, the description may carry one inside its "textfield" dictionary.
    object *sub = nullptr;
    if (dictionary_getdictionary(d, psyms().textfield, &sub) == 0 && sub)
        dictionary_getstring(reinterpret_cast<t_dictionary *>(sub), psyms().text, text);
}

// The shared attribute of the given name (the unlocked "ignoreclick"), or null.
object *shared_attr_named(const char *name) {
    const shared_box_attrs &shared = shared_attrs();
    // This one is not a row of the table, so the search below would not find it.
    if (!std::strcmp(name, "ignoreclick")) return shared.ignoreclick[0];
    size_t n = 0;
    const box_attr_def *defs = box_attr_defs(&n);
    for (size_t i = 0; i < n; ++i)
        if (!std::strcmp(defs[i].name, name)) return shared.attrs[i];
    return nullptr;
}

// The on-off flags most descriptions give as their class's default ("hidden",
// "background", "ignoreclick", "presentation"), which a new box mostly holds
// already.
struct box_flag {
    // Ties together what flag_held compares: the entry's name, the attribute all classes share,
    // and the byte in the box that holds the value.
    symbol *key;
    object *shared;
    char t_jbox::*field;
};

struct box_flag_set {
    box_flag hidden, background, ignoreclick, presentation;
};

const box_flag_set &box_flags() {
    static const box_flag_set flags{
        {gensym("hidden"), shared_attr_named("hidden"), &t_jbox::b_hidden},
        {gensym("background"), shared_attr_named("background"), &t_jbox::b_background},
        {gensym("ignoreclick"), shared_attr_named("ignoreclick"), &t_jbox::b_ignoreclick},
        {gensym("presentation"), shared_attr_named("presentation"), &t_jbox::b_presentation},
    };
    return flags;
}

// Whether a new box can leave one of those flags as it is: the description
// (or else the prototype) gives it as one integer, the box holds that value,
// and the attribute is the one every box class shares (a class's own may do
// more when set). Its setter would store the same value and tell a patcher
// that does not hold the box yet, and no one can be attached to the box: the
// attribute is only marked as a set marks it.
bool flag_held(t_jbox *b, const box_flag &f, t_dictionary *d, t_dictionary *prototype) {
    // The prototype is asked only when the description has no such entry, the same preference that
    // the full reading of an attribute uses.
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, f.key, &ac, &av) != 0 &&
        (!prototype || dictionary_getatoms(prototype, f.key, &ac, &av) != 0))
        return false;
    if (ac != 1 || !av || atom_gettype(av) != ATOM_LONG) return false;
    // Compared as 0 or 1, as the setters store it. A description with "hidden" 0 for a box whose
    // b_hidden is 0 passes; with 1 it fails, and the caller sets the attribute in the usual way.
    if ((atom_getlong(av) ? 1 : 0) != b->*f.field) return false;
    // A class that has changed the attribute holds a copy, so the pointers differ and its own
    // setter gets its turn. A null shared attribute fails as well.
    if (!f.shared || object_attr_get(b, f.key) != f.shared) return false;
    // Leaves the same dirty mark that a real set would leave, then reports that attribute values
    // have changed, so that skipping the setter makes no difference to those who look at either.
    qor::kernel::attr_set_flags(f.shared, qor::kernel::attr_flags(f.shared) | ATTR_DIRTY);
    qor::kernel::attribute_values_changed();
    return true;
}

bool dict_rect_positive(t_dictionary *d, symbol *key) {
    long ac = 0;
    atom *av = nullptr;
    // Fewer than four atoms count as no rectangle. The declared default 0. 0. 0. 0. fails the test
    // for size below, so it is never set on a new box.
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac < 4) return false;
    return atom_getfloat(av + 2) > 0 && atom_getfloat(av + 3) > 0;
}

// Whether the description names no style (the empty symbol) for a box that
// has none yet.
bool names_no_new_style(t_jbox *b, t_dictionary *d) {
    static symbol *const style = gensym("style");
    symbol *named = nullptr, *held = nullptr;
    // Without a "style" entry the answer is false, and the caller goes through the full style
    // processing.
    if (dictionary_getsym(d, style, &named) != 0 || named != psyms().empty) return false;
    // A box that already has a style must have the empty one set, since that is a change; a failed
    // lookup, a null or the empty symbol all count as having none.
    return object_obex_lookupsym(b, style, &held) != 0 || !held || held == psyms().empty;
}

}  // namespace

void qor::patcher::box_read_text(t_jbox *b, const char *text, long len, long flags) {
    if (!b || !text) return;
    // The parser takes the address of a char pointer and may move it, so it works on a copy. The
    // copy also stays whole for the check and the warnings below. len must not exceed the length
    // of text.
    const std::string copy(text, static_cast<std::size_t>(len));
    char *buf = const_cast<char *>(copy.c_str());
    atombuf_text_flags(&b->b_binbuf, &buf, len, flags);
    // Checked with the same flags as the parse, so that the warnings fit what the parser made of
    // the text. They don't stop anything: the atoms are already in b_binbuf.
    const qor::kernel::unfinished_text left = qor::kernel::text_unfinished(copy.c_str(), len, flags);
    if (left.open_quote) object_warn(&b->b_ob, "a double quote is never closed in the text: %s", copy.c_str());
    if (left.lone_backslash)
        object_warn(&b->b_ob, "the backslash that ends the text escapes nothing and is left out: %s", copy.c_str());
}

extern "C" {

// A box class calls this once while it is being set up, before it changes a shared attribute:
// make_class in the inlet and outlet boxes gives "patching_rect" its default afterwards. The same
// flags are normally the ones to pass to jbox_new, which sets up each box's fields from them.
void jbox_initclass(qorclass *c, long flags) {
    if (!c) return;
    c->flags |= CLASS_FLAG_UIOBJECT;
    if (flags & JBOX_MULTITOUCH) c->flags |= CLASS_FLAG_MULTITOUCH;
    // Classes that can show a patcher view inside their boxes.
    if (flags & JBOX_CONTAINEDVIEW) qor::patcher::jboxview_addboxmethods(c);
    // Tells the class where its boxes keep their obex. The box code stores "#B", pending counts
    // and the contained view there.
    class_obexoffset_set(c, offsetof(t_jbox, b_obex));
    add_box_attrs(c, flags);
    if (flags & JBOX_LEGACYCOLOR) class_addmethod(c, as_method(jbox_color), "color", ARG_ATOMS, 0);

    class_addmethod(c, as_method(jbox_message), "message", ARG_ATOMS, 0);
    class_addmethod(c, as_method(jbox_subpatcher), "subpatcher", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(jbox_understands), "understands", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(jbox_bpupdate), "bpupdate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_appendtodictionary), "appendtodictionary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_orderafter), "orderafter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_orderbefore), "orderbefore", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_orderincrement), "orderincrement", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_orderdecrement), "orderdecrement", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_bringtofront), "bringtofront", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_bringforward), "bringforward", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_sendtoback), "sendtoback", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_sendbackward), "sendbackward", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_canmoveforward), "canmoveforward", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_canmovebackward), "canmovebackward", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_dump), "boxdump", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_iosetup), "iosetup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_dynlet_begin), "dynlet_begin", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_dynlet_end), "dynlet_end", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_dynlet_update), "dynlet_update", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_pending), "pending", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_startprogress), "startprogress", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_stopprogress), "stopprogress", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_summary), "summary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_show_annotation), "show_annotation", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jbox_clear_annotation), "clear_annotation", ARG_DIRECT, 0);
    // These methods need a text field to work on, so other classes don't get them. "bfixwidth" is
    // the exception: it depends on JBOX_FIXWIDTH, with or without a text field.
    if (flags & JBOX_TEXTFIELD) {
        if (flags & JBOX_FIXWIDTH) class_addmethod(c, as_method(jbox_bfixwidth), "bfixwidth", ARG_ATOMS, 0);
        class_addmethod(c, as_method(jbox_reline), "reline", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jbox_settext), "settext", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jbox_bfont), "bfont", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jbox_fontchanged), "fontchanged", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jbox_measuretext), "measuretext", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jbox_fontfixwidth), "fontfixwidth", ARG_DIRECT, 0);
    } else if (flags & JBOX_FIXWIDTH) {
        class_addmethod(c, as_method(jbox_bfixwidth), "bfixwidth", ARG_ATOMS, 0);
    }
    g_last_initclass_flags.store(flags);
    // Comes last, when the class has all of its shared attributes and methods.
    run_class_registration_with_name(c, "jbox");
}

// Builds the shared part of a box inside a class's own constructor, which frees the object if this
// fails and calls jbox_ready at its end. The order is: find patcher and description, set defaults
// from flags and patcher, read the description over them, settle the id, make the text field, and
// then link the box into the patcher.
t_qor_err jbox_new(t_jbox *b, long flags, long argc, atom *argv) {
    if (!b) return -1;
    const patcher_symbols &s = psyms();
    const new_box_symbols &n = new_box_syms();
    // Clears everything from b_patcher on and leaves the object header before it alone. Each
    // failure below returns with b_patcher still null, which tells jbox_free that the box was
    // never linked or counted.
    std::memset(reinterpret_cast<char *>(b) + offsetof(t_jbox, b_patcher), 0, sizeof(t_jbox) - offsetof(t_jbox, b_patcher));
    if (!systhread_ismainthread()) {
        // Boxes are placed through the process-wide "#P" and "#B" bindings.
        object_error(&b->b_ob, "jbox: boxes can only be made on the main thread");
        return -1;
    }
    qorclass *c = object_class(b);
    object *patcher = nullptr;
    t_dictionary *d = nullptr;
    t_dictionary *prototype = c ? dictionary_prototypefromclass(c) : nullptr;
    // There are two calling forms. Classes with CLASS_FLAG_NEWDICTIONARY are given the dictionary,
    // which names its patcher under "#P". Others are given the patcher first and the dictionary
    // second, and work from the class prototype when there is no dictionary.
    if (c && (c->flags & CLASS_FLAG_NEWDICTIONARY)) {
        if (argc > 0 && atom_gettype(argv) == ATOM_OBJ) d = reinterpret_cast<t_dictionary *>(atom_getobj(argv));
        if (d) dictionary_getobject(d, s.pound_P, &patcher);
        if (!patcher) {
            object_error(&b->b_ob, "no patcher in box dictionary constructor");
            return -1;
        }
    } else {
        if (argc > 0 && atom_gettype(argv) == ATOM_OBJ) patcher = atom_getobj(argv);
        if (argc > 1 && atom_gettype(argv + 1) == ATOM_OBJ) d = reinterpret_cast<t_dictionary *>(atom_getobj(argv + 1));
        else d = prototype;
    }
    // Also catches a null patcher and an object of another kind, before it is cast to a patcher
    // record.
    if (!is_patcher(patcher)) {
        object_error(&b->b_ob, "no patcher in box dictionary constructor");
        return -1;
    }
    t_jpatcher *p = as_patcher(patcher);
    object_obex_store(b, s.pound_B, &b->b_ob);
    b->b_patcher = patcher;
    object_style_init(&b->b_ob);
    // The named style first: the box's own values then override it. Most
    // descriptions carry the class's default, no style (""), which leaves a
    // box that has none as it is: that one is not set.
    if (d && !names_no_new_style(b, d)) object_attr_style_process(&b->b_ob, d);
    // From here to the reading of the description the fields get their starting values: font and
    // justification from the patcher, most marks from the class's flags. An entry in the
    // description then replaces them, so these lines must come first.
    b->b_name = b->b_id = b->b_prototypename = s.empty;
    b->b_color = t_jrgba{1, 1, 1, 1};
    b->b_fontname = p->fontname;
    b->b_fontsize = p->fontsize;
    b->b_fontface = static_cast<char>(p->fontface);
    b->b_textjustification = p->textjustification;
    b->b_hidden = p->hiddenmessage;
    b->b_drawfirstin = (flags & JBOX_DRAWFIRSTIN) ? 1 : 0;
    b->b_outline = (flags & JBOX_NODRAWBOX) ? 0 : 1;
    b->b_drawinlast = (flags & JBOX_DRAWINLAST) ? 1 : 0;
    b->b_nogrow = (flags & JBOX_NOGROW) ? 1 : 0;
    b->b_growy = (flags & JBOX_GROWY) ? 1 : 0;
    b->b_growboth = (flags & JBOX_GROWBOTH) ? 1 : 0;
    b->b_ignoreclick = (flags & JBOX_IGNORELOCKCLICK) ? 1 : 0;
    // A class with a "nextfocus" attribute can be highlighted even without the flag.
    b->b_canhilite = ((flags & JBOX_HILITE) || object_attr_get(b, n.nextfocus)) ? 1 : 0;
    b->b_background = (flags & JBOX_BACKGROUND) ? 1 : 0;
    b->b_mousedragdelta = (flags & JBOX_MOUSEDRAGDELTA) ? 1 : 0;
    b->b_drawiolocked = (flags & JBOX_DRAWIOLOCKED) ? 1 : 0;
    b->b_drawbackground = (flags & JBOX_DRAWBACKGROUND) ? 1 : 0;
    b->b_noinspectfirstin = (flags & JBOX_NOINSPECTFIRSTIN) ? 1 : 0;
    b->b_useimagebuffer = 1;
    // While the patcher has no visible view, the measuring of text is put off: the layout values
    // are stored with the box further down instead of being applied.
    b->b_state = visible_views(p) < 1 ? JBOX_STATE_DEFERTEXT : 0;
    if (flags & JBOX_BINBUF) b->b_binbuf = atombuf_new(0, nullptr);
    symbol *readid = nullptr;
    const char *text = nullptr;
    t_jbox *orderbefore = nullptr;
    t_atom_long orderfront = 0;
    box_textlayout layout;
    // Missing entries come from the class prototype, looked up once here.
    const auto attr = [&](symbol *key) { dictionary_getattribute_or(d, prototype, key, key, &b->b_ob); };
    if (d) {
        text_of(b, d, &text);
        if (text && b->b_binbuf) {
            symbol *classname = nullptr;
            dictionary_getsym(d, s.qorclass, &classname);
            // Boxes of class "newobj" have their text parsed with other flags than the rest. The
            // mark is set first because the call below picks the flags by it.
            b->b_textbox = classname == s.newobj ? 1 : 0;
            box_read_text(b, text, static_cast<long>(std::strlen(text)), b->b_textbox ? 3 : 0);
        }
        // The class's prototype is shared: it is never written into.
        if (d != prototype) jbox_replaceargs_keepfrozen(b, d, text && b->b_binbuf, (flags & JBOX_TEXTFIELD) != 0);
        // A description that gives just "rect" gets its patching rectangle from that, its own
        // entry being tried before the prototype's. This has to happen before the rectangle is
        // read below.
        if (!dictionary_hasentry(d, s.patching_rect)) {
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getatoms(d, s.rect_key, &ac, &av) == 0 ||
                (prototype && dictionary_getatoms(prototype, s.rect_key, &ac, &av) == 0))
                dictionary_appendatoms(d, s.patching_rect, ac, av);
        }
        // Hides the parameter of the same name up to the end of this block, so the creation flags
        // can't be tested in between.
        const box_flag_set &flags = box_flags();
        const auto flag = [&](const box_flag &f) {
            // The setter runs when the shortcut does not apply, that is when the value differs or
            // the class has its own attribute.
            if (!flag_held(b, f, d, prototype)) attr(f.key);
        };
        // The rectangle comes before the position, so a "patching_position" entry moves the corner
        // and keeps the size just read.
        attr(s.patching_rect);
        attr(n.patching_position);
        flag(flags.presentation);
        // A rectangle without a size is not read, which leaves the presentation rectangle as it
        // stands; a position entry can still set its corner.
        if (dict_rect_positive(d, s.presentation_rect))
            attr(s.presentation_rect);
        attr(n.presentation_position);
        attr(n.hint);
        flag(flags.hidden);
        object *held = jbox_getobject(b);
        // The value popup makes sense for an object that has a value to show. Others don't read
        // these two entries and have the attributes disabled.
        if (zgetfn(held, s.getvalueof)) {
            for (symbol *key : {n.valuepopup, n.valuepopuplabel}) attr(key);
        } else {
            // Most boxes: one table serves them all until one changes its own.
            symbol *const popups[] = {n.valuepopup, n.valuepopuplabel};
            qor::kernel::object_attr_setdisabled_shared(&b->b_ob, 2, popups);
        }
        for (symbol *key : {n.fontname, n.fontface, n.fontsize, s.color, n.varname})
            attr(key);
        // Only noted here. Whether the id can be kept is decided below, once the patcher has been
        // asked for it.
        dictionary_getsym(d, s.id, &readid);
        flag(flags.background);
        flag(flags.ignoreclick);
        for (symbol *key : {n.boxalpha, s.annotation, n.hinttrack}) attr(key);
        symbol *prototypename = nullptr;
        if (dictionary_getsym(d, n.prototypename, &prototypename) == 0 && prototypename)
            b->b_prototypename = prototypename;
        symbol *before = nullptr;
        // Looked up while the description is read, but used after linking, as the box has no place
        // in the order before that. An id the patcher doesn't know leaves it null.
        if (dictionary_getsym(d, n.orderbefore, &before) == 0 && before)
            orderbefore = jpatcher_getboxfromid(patcher, before);
        dictionary_getlong(d, n.orderfront, &orderfront);
        dictionary_getlong(d, n.fixwidth, &layout.fixwidth);
        dictionary_getlong(d, n.linecount, &layout.lines);
        dictionary_getlong(d, n.presentation_linecount, &layout.presentation_lines);
        for (symbol *key : {n.nextfocus, n.prevfocus}) attr(key);
        // Deferred or applied, never both: the same state bit guards the call near the end that
        // applies the layout at once.
        if (b->b_state & JBOX_STATE_DEFERTEXT) jbox_defer_textlayout(b, layout);
    }
    // An id is kept if no box in the patcher has it. If "obj-3" is taken, as with a copy put
    // beside its original, the box gets a new id and the patcher records the change from "obj-3"
    // to the new one.
    if (readid && readid != s.empty && !jpatcher_getboxfromid(patcher, readid)) {
        b->b_id = readid;
    } else {
        b->b_id = jpatcher_newobjid(patcher);
        if (readid && readid != s.empty) jpatcher_appendnamechange(patcher, readid, b->b_id);
    }
    jbox_readsavedstate(b, d);
    // The text field's class comes with the program (a headless run has
    // none): it is not looked for among the externals on disk for every box.
    if ((flags & JBOX_TEXTFIELD) && class_getifloaded(s.nobox, s.textfield_class, nullptr)) {
        b->b_textfield = static_cast<object *>(object_new(s.nobox, s.textfield_class, b, 0, 0, 0, 0, 0, 0, 0));
    }
    t_atom_long justification = 0;
    // The description's value wins, and the patcher's is used when there is none or no description
    // at all.
    if (d && dictionary_getlong(d, n.textjustification, &justification) == 0)
        jbox_settextjustification(b, static_cast<long>(justification));
    else
        jbox_settextjustification(b, p->textjustification);
    if (b->b_textfield) {
        if (b->b_binbuf) {
            // The text the box saves, so that what is shown is what was typed.
            interface_textfield_settext(b->b_textfield, box_saved_text(b).c_str());
        } else if (text && *text) {
            interface_textfield_settext(b->b_textfield, text);
        }
        // Has to wait for the text field, since set_textcolor passes the colour on to it and fails
        // without one.
        if (d) attr(n.textcolor);
    }
    if (d) attr(n.jspainterfile);
    // Comes after the field has its text and font settings, as the layout depends on them.
    if (!(b->b_state & JBOX_STATE_DEFERTEXT)) jbox_apply_textlayout(b, layout);
    // Linking follows the reading of the values, and the ordering below needs it: a box must be in
    // the patcher's list before it can be moved within it.
    jpatcher_linkbox(patcher, b);
    // A box named as its own neighbour, or one lying in another patcher, is ignored, and the
    // remaining rules then decide.
    if (orderbefore && orderbefore != b && orderbefore->b_patcher == b->b_patcher) {
        // The background boxes stay at the back: placed before a box of the
        // other layer, the box takes the nearest place of its own (the back
        // of the foreground, the front of the background).
        if (orderbefore->b_background == b->b_background)
            jbox_orderbefore(b, orderbefore);
        else if (b->b_background)
            jbox_bringtofront(b);
        else
            jbox_sendtoback(b);
    } else if (orderfront) {
        // Used when no valid neighbour was named; "orderbefore" is the more exact wish and goes
        // first.
        jbox_bringtofront(b);
    } else if (!b->b_background && p->boxes->next(b) && p->boxes->next(b)->b_background) {
        // Linked at the back, a foreground box stays out of the background.
        jbox_sendtoback(b);
    }
    symbol *classname = c ? c->name : nullptr;
    // Every class but these three has its boxes registered under a unique name. With the
    // dictionary form the box is also attached to itself, which makes it hear its own changes:
    // jbox_notify answers to no other sender.
    if (classname != s.newobj && classname != s.message && classname != s.comment) {
        object_register(s.box, symbol_unique(), b);
        if (c && (c->flags & CLASS_FLAG_NEWDICTIONARY)) object_attach_byptr(b, b);
    }
    // fetch_add returns the count before the addition, so one is added for the report.
    debug_report_counts("jbox_instances", g_jbox_instances.fetch_add(1) + 1, "jbox_bytecount", g_jbox_bytecount,
                        static_cast<t_atom_long>(sysmem_ptrsize(b)));
    // The last step, so that the set of live boxes holds finished ones; jbox_free takes the box
    // out as its first step.
    live_add(b);
    return 0;
}

// Ends the making of a box. The class calls it when its own fields are set, as the steps here use
// the held object, its inlets and outlets and the saved values. A box without a patcher is left
// alone.
void jbox_ready(t_jbox *b) {
    if (!b || !b->b_patcher) return;
    jbox_freezepending(b);
    jbox_process_saved_attr_attributes(b);
    // Run now because b_firstin is set by the class after jbox_new has returned.
    jbox_io(b);
    jboxview_restorejboxviewattributes(&b->b_ob);
    if (object *tf = b->b_textfield) {
        // A field no client hears is made ready at once.
        static symbol *const becomeready = gensym("becomeready");
        method m = zgetfn(tf, becomeready);
        // A nonzero answer, or a field without the method, means that the attribute must be set in
        // the ordinary way.
        if (!m || qor::kernel::fn_cast<long (*)(object *)>(m)(tf) != 0)
            object_attr_setchar(tf, new_box_syms().ready, 1);
    }
    object_obex_autostimulate_set(b, 1);
    // The rectangles are put in order before the patcher hears of the new box, so that whoever
    // acts on the notification finds usable ones.
    jbox_validaterects(b);
    jpatcher_boxnotify(b->b_patcher, b, psyms().newobject);
    // Remembers the box made last. The pointer is not owned, and jbox_free clears it if it still
    // names the box being freed.
    psyms().newest_box->binding = b;
    b->b_state |= JBOX_STATE_READY;
}

// Releases the shared part; a class frees its own fields around this call. It accepts a box at any
// stage, from one that jbox_new refused to one that is linked or detached, because the fields not
// yet filled are null.
void jbox_free(t_jbox *b) {
    if (!b) return;
    live_remove(b);
    // A detached box has already told its patcher and left it, so just the count goes down. With
    // no patcher neither branch runs, as the box was never counted.
    if (b->b_patcher && (b->b_state & JBOX_STATE_DETACHED)) {
        g_jbox_instances.fetch_sub(1);
    } else if (b->b_patcher) {
        // Names are withdrawn and the patcher is told while the box is still in its list;
        // unlinking comes after, so that listeners can still find the box.
        box_names_leaving(b);
        jpatcher_boxnotify(b->b_patcher, b, psyms().free);
        jpatcher_unlinkbox(b->b_patcher, b);
        debug_report_counts("jbox_instances", g_jbox_instances.fetch_sub(1) - 1, "jbox_bytecount", g_jbox_bytecount,
                            -static_cast<t_atom_long>(sysmem_ptrsize(b)));
    }
    object *view = nullptr;
    static symbol *const jboxview = gensym("jboxview");
    if (object_obex_lookup(b, jboxview, &view) == 0 && view) {
        // Taken out of the obex before it is freed, so that the obex no longer refers to it when
        // the box's own storage is released.
        object_obex_chuck(b, jboxview);
        object_free(view);
    }
    jbox_freesavedstate(b);
    if (b->b_textfield) object_free(b->b_textfield);
    if (b->b_binbuf) atombuf_free(b->b_binbuf);
    set_text_block(&b->b_annotation, nullptr);
    set_text_block(&b->b_hint, nullptr);
    b->b_textfield = nullptr;
    b->b_binbuf = nullptr;
    // Cleared only if it names this box; a newer box may have taken the place since.
    if (psyms().newest_box->binding == b) psyms().newest_box->binding = nullptr;
    // The inlet and outlet words name the held object's inlets and outlets,
    // which its own freeing releases.
    if (b->b_firstin != &b->b_ob) b->b_ob.inlet = b->b_ob.outlet = nullptr;
}

t_qor_err jbox_notify(t_jbox *b, symbol *, symbol *msg, void *sender, void *data) {
    // A box taken out of its patcher has told it already.
    if (!b || sender != b || (__atomic_load_n(&b->b_state, __ATOMIC_ACQUIRE) & JBOX_STATE_DETACHED)) return 0;
    const patcher_symbols &s = psyms();
    if (msg == s.attr_modified && data) {
        symbol *name = qor::kernel::attr_name(static_cast<object *>(data));
        // The "paint" mark on an attribute decides whether changing it redraws the box, so a class
        // gets redrawing by declaring it and needs no setter.
        const long paint = object_attr_attr_getlong(b, name, s.paint);
        if (name == s.viewvisibility) jpatcher_boxnotify(b->b_patcher, b, s.viewvisibilitychanged);
        if (paint) jbox_redraw(b);
    } else if (msg == s.free || msg == s.freecontainedview || msg == s.rebuildcontainedview) {
        // On "free" the names are withdrawn before the patcher hears of it, in the same order as
        // in jbox_free.
        if (msg == s.free) box_names_leaving(b);
        jpatcher_boxnotify(b->b_patcher, b, msg);
    }
    return 0;
}

object *jbox_getobject(t_jbox *b) {
    if (!b) return nullptr;
    // An empty box stands in for its missing object, so the answer is null only for a null box.
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

symbol *jbox_getclassname(t_jbox *b) { return b ? object_classname(jbox_getobject(b)) : psyms().empty; }
long jbox_get_bogus(t_jbox *b) { return b ? b->b_bogus : 0; }

object *jbox_get_jboxview(t_jbox *b) {
    object *view = nullptr;
    static symbol *const key = gensym("jboxview");
    if (b) object_obex_lookup(b, key, &view);
    return view;
}

void jbox_redraw(t_jbox *b) { jbox_redraw_imp(b, 2); }
void jbox_redrawcontents(t_jbox *b) { jbox_redraw_imp(b, 1); }
void jbox_grabfocus(t_jbox *b) {
    if (b) object_method(b->b_patcher, psyms().grabfocus, b);
}
void jbox_show_caption(t_jbox *b) {
    if (b) jpatcher_boxnotify(b->b_patcher, b, psyms().showcaption);
}
void jbox_hide_caption(t_jbox *b) {
    if (b) jpatcher_boxnotify(b->b_patcher, b, psyms().hidecaption);
}

// Asks the patcher to replace this box by one made from the dictionary. The box may be gone when
// the call returns, so the caller should not use it afterwards without checking.
t_qor_err jbox_swapme(t_jbox *b, t_dictionary *d) {
    if (!b || !d || !b->b_patcher) return -1;
    atom a[2];
    atom_setobj(a, d);
    atom_setobj(a + 1, &b->b_ob);
    return object_method_typed(b->b_patcher, gensym("replace"), 2, a, nullptr);
}

long jbox_getpendingoutletcallcount(t_jbox *b, long n) {
    void *outlet = b ? jbox_getoutlet(b, n) : nullptr;
    // -1 says that there is no such outlet or no box. An outlet that has had no count stored gives
    // 0, since count starts there and a failed lookup is not treated as an error.
    if (!outlet) return -1;
    char key[32];
    std::snprintf(key, sizeof key, "%p", outlet);
    t_atom_long count = 0;
    object_obex_lookuplong(b, gensym(key), &count);
    return static_cast<long>(count);
}

}  // extern "C"
