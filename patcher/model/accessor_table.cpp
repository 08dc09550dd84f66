// The accessor family: thin wrappers over attributes of patchers, boxes,
// cords, views, text fields and wiretaps, the rectangle, point, size and
// colour forms of attribute values and dictionary entries, the legacy box
// palette and the interface font.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/attribute_epoch.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_accessors.h"

using namespace qor::patcher;

namespace {

// Reads n numbers of an attribute into out: 0 when exactly n were read,
// else -1 with out untouched.
t_qor_err read_numbers(void *x, symbol *name, long n, double *out) {
    // Every read helper below ends here, so a null object or name is refused in one place and they
    // need no test of their own for it.
    if (!x || !name || !out) return -1;
    // The getter fills room of ours (boxes' rectangles are read a hundred
    // times for a key typed, and each read made and freed an array): one
    // atom more than wanted, so that a longer value still shows as such. A
    // getter that makes an array of its own anyway has it freed.
    // (The callers read two or four numbers.)
    constexpr long kRoom = 8;
    // The extra atom has to fit too: n = 7 is the largest count accepted, as 7 + 1 fills the eight
    // atoms.
    if (n < 0 || n + 1 > kRoom) return -1;
    atom room[kRoom];
    // On the way in ac is the room offered, on the way out the count found. A rectangle read
    // offers 5 atoms; a getter that has five values sets ac to 5, which fails the test against n =
    // 4 instead of passing as a cut-off rectangle.
    long ac = n + 1;
    atom *av = room;
    const bool read = object_attr_getvalueof(x, name, &ac, &av) == 0 && ac == n && av;
    if (read)
        for (long i = 0; i < n; ++i) out[i] = atom_getfloat(av + i);
    // Freed only after the numbers are copied out, and also when the read is refused for its
    // count. The test against room matters, since room is on the stack and must not be given to
    // sysmem_freeptr.
    if (av && av != room) sysmem_freeptr(av);
    return read ? 0 : -1;
}

// The same, kept from one read to the next while no attribute, style or
// theme colour changed since: a patcher's backgrounds are read at every
// repaint of its view, a box's repaint under a key included, and each read
// walks the patcher's, its parents' and the global styles. Only for values
// that change through their attributes alone (not the grid size, which a
// patcher's file writes into its record). A few slots, one per object and
// name; the count is read after the value, as the box's kept colours do.
t_qor_err read_numbers_kept(void *x, symbol *name, long n, double *out) {
    struct kept {
        void *x = nullptr;
        symbol *name = nullptr;
        long n = 0;
        std::uint64_t epoch = 0;
        t_qor_err err = -1;
        double v[4] = {};
    };
    constexpr std::size_t kSlots = 8;
    // One set of slots per thread, so no lock is needed; the same value may be kept once on each
    // thread that reads it.
    static thread_local kept slots[kSlots];
    // Counts above 4 do not fit a slot and go through uncached; null arguments go the same way and
    // are refused there.
    if (!x || !name || !out || n < 0 || n > 4) return read_numbers(x, name, n, out);
    // The divisions drop low address bits that alignment tends to leave equal. An object at 0x1000
    // and a name at 0x2008 give 256 + 1025 = 1281, which is slot 1 of 8. Two pairs that meet in
    // one slot simply replace each other.
    kept &k = slots[(reinterpret_cast<std::uintptr_t>(x) / 16 + reinterpret_cast<std::uintptr_t>(name) / 8) % kSlots];
    // The slot number alone proves nothing, so object, name and count are all compared. A
    // different epoch makes the entry stale even when the attribute that changed was another one.
    if (k.x != x || k.name != name || k.n != n || k.epoch != qor::kernel::attribute_epoch()) {
        // Filled aside and copied in whole at the end, because the getter may itself come back
        // here for another attribute and use the same slot; k then never holds a mixture of two
        // reads.
        kept fresh;
        fresh.err = read_numbers(x, name, n, fresh.v);
        fresh.x = x;
        fresh.name = name;
        fresh.n = n;
        // Taken after the read, so that a getter which moves the count while it works does not
        // make its own result stale at once.
        fresh.epoch = qor::kernel::attribute_epoch();
        k = fresh;
    }
    // Failures are kept as well: an attribute that could not be read answers the same error
    // without another try until the epoch moves. Out is left untouched then.
    if (k.err == 0)
        for (long i = 0; i < n; ++i) out[i] = k.v[i];
    return k.err;
}

// The atoms are always floats, whatever the attribute's own type. n may be at most 4, the size of
// v, and is not checked here; the callers pass 2 or 4.
t_qor_err write_numbers(void *x, symbol *name, long n, const double *in) {
    if (!x || !name || !in) return -1;
    atom v[4];
    for (long i = 0; i < n; ++i) atom_setfloat(v + i, in[i]);
    return object_attr_setvalueof(x, name, n, v);
}

// Reads into a local array first, so the caller's rectangle keeps its old value when the read
// fails. The order is x, y, width, height, with a size in the last two places and not a right and
// bottom edge.
t_qor_err read_rect(void *x, symbol *name, t_rect *r) {
    double v[4];
    if (!r || read_numbers(x, name, 4, v) != 0) return -1;
    *r = t_rect{v[0], v[1], v[2], v[3]};
    return 0;
}
t_qor_err write_rect(void *x, symbol *name, const t_rect *r) {
    if (!r) return -1;
    const double v[4] = {r->x, r->y, r->width, r->height};
    return write_numbers(x, name, 4, v);
}
// Both pointers are required. jpatcher_get_gridsize, where either may be null, therefore calls
// read_numbers itself.
t_qor_err read_pair(void *x, symbol *name, double *a, double *b) {
    double v[2];
    if (!a || !b || read_numbers(x, name, 2, v) != 0) return -1;
    *a = v[0];
    *b = v[1];
    return 0;
}
t_qor_err write_pair(void *x, symbol *name, double a, double b) {
    const double v[2] = {a, b};
    return write_numbers(x, name, 2, v);
}
// The reader is passed in so that the plain and the kept form share one conversion. The kept form
// suits only colours that change through attributes; anything written straight into a record needs
// read_numbers.
t_qor_err read_color_through(void *x, symbol *name, t_jrgba *c,
                             t_qor_err (*read)(void *, symbol *, long, double *)) {
    double v[4];
    if (!c || read(x, name, 4, v) != 0) return -1;
    *c = t_jrgba{v[0], v[1], v[2], v[3]};
    return 0;
}
t_qor_err read_color(void *x, symbol *name, t_jrgba *c) { return read_color_through(x, name, c, read_numbers); }
t_qor_err read_color_kept(void *x, symbol *name, t_jrgba *c) { return read_color_through(x, name, c, read_numbers_kept); }
t_qor_err write_color(void *x, symbol *name, const t_jrgba *c) {
    // The colour is tested before its components are read below; write_numbers would come too late
    // for that.
    if (!x || !c) return -1;
    const double v[4] = {c->red, c->green, c->blue, c->alpha};
    return write_numbers(x, name, 4, v);
}

// A null object reads as 0, which a caller cannot tell from an attribute that is off. The setters
// answer -1 for it.
char get_byte(void *x, const char *name) { return x ? object_attr_getchar(x, S(name)) : 0; }
t_qor_err set_byte(void *x, const char *name, char v) {
    // The cast keeps a byte with its top bit set from turning into a negative number on the way: a
    // char of -1 is passed on as 255, not -1.
    return x ? object_attr_setchar(x, S(name), static_cast<unsigned char>(v)) : -1;
}
symbol *get_sym(void *x, const char *name) { return x ? object_attr_getsym(x, S(name)) : nullptr; }
t_qor_err set_sym(void *x, const char *name, symbol *v) { return x ? object_attr_setsym(x, S(name), v) : -1; }
object *get_obj(void *x, const char *name) { return x ? object_attr_getobj(x, S(name)) : nullptr; }
// A null object gives 0, the same as a true zero, so outlet and inlet numbers read through here
// need a cord that is known to exist.
long get_long(void *x, const char *name) { return x ? static_cast<long>(object_attr_getlong(x, S(name))) : 0; }
double get_double(void *x, const char *name) { return x ? object_attr_getfloat(x, S(name)) : 0; }
t_qor_err set_double(void *x, const char *name, double v) { return x ? object_attr_setfloat(x, S(name), v) : -1; }

// The colour rule shared by dictionary entries and atom lists: missing
// components are 0, a missing alpha is 1.
void color_of_atoms(long ac, const atom *av, t_jrgba *c) {
    double v[4] = {0, 0, 0, 1};
    // Atoms past the fourth are ignored. A list holding just 0.5 gives red 0.5, green and blue 0,
    // and alpha 1; an empty list gives opaque black.
    for (long i = 0; i < ac && i < 4; ++i) v[i] = atom_getfloat(av + i);
    *c = t_jrgba{v[0], v[1], v[2], v[3]};
}

// Like write_numbers, takes at most 4 numbers and leaves that to its callers. The numbers are
// stored as one list under the key.
t_qor_err append_floats(t_dictionary *d, symbol *key, long n, const double *in) {
    if (!d || !key || !in) return -1;
    atom v[4];
    for (long i = 0; i < n; ++i) atom_setfloat(v + i, in[i]);
    return dictionary_appendatoms(d, key, n, v);
}

// The legacy box palette as 8-bit components (the box colour table).
constexpr unsigned char kBoxColors[16][3] = {
    {255, 255, 255}, {204, 156, 97},  {255, 189, 156}, {204, 140, 140}, {255, 156, 156}, {255, 227, 23},
    {40, 204, 140},  {74, 156, 97},   {97, 156, 156},  {156, 179, 255}, {194, 181, 207}, {153, 153, 255},
    {102, 102, 204}, {153, 102, 153}, {255, 92, 174},  {255, 138, 215}};

// Raised by any thread, hence atomic; it starts at 0, so the first context handed out is 1.
std::atomic<long> g_sendcontext{0};
// One switch for the whole process, on from the start. While it is off, jbox_get_autocompletion
// answers null without asking the box.
std::atomic<bool> g_autocompletion{true};

}  // namespace

extern "C" {

// --- Patchers -------------------------------------------------------------------------------

char jpatcher_get_noedit(object *p) { return get_byte(p, "noedit"); }
object *jpatcher_get_collective(object *p) { return get_obj(p, "collective"); }
char jpatcher_get_locked(object *p) { return get_byte(p, "locked"); }
t_qor_err jpatcher_set_locked(object *p, char v) { return set_byte(p, "locked", v); }
char jpatcher_get_presentation(object *p) { return get_byte(p, "presentation"); }
t_qor_err jpatcher_set_presentation(object *p, char v) { return set_byte(p, "presentation", v); }
symbol *jpatcher_get_title(object *p) { return get_sym(p, "title"); }
t_qor_err jpatcher_set_title(object *p, symbol *v) { return set_sym(p, "title", v); }
symbol *jpatcher_get_name(object *p) { return get_sym(p, "name"); }
symbol *jpatcher_get_filepath(object *p) { return get_sym(p, "filepath"); }
symbol *jpatcher_get_filename(object *p) { return get_sym(p, "filename"); }
char jpatcher_get_bglocked(object *p) { return get_byte(p, "bglocked"); }
object *jpatcher_get_controller(object *p) { return get_obj(p, "controller"); }
object *jpatcher_get_toppatcher(object *p) { return get_obj(p, "toppatcher"); }
// The flag is read by sends on any thread while an overflow is handled on another.
char jpatcher_get_outletsdisabled(object *p) {
    // Taken straight from the patcher's record and not through an attribute. Relaxed order is
    // enough for the flag by itself, but it orders no other memory: a reader that sees it set may
    // not assume that other writes made before it are visible.
    return is_patcher(p) ? __atomic_load_n(&as_patcher(p)->outletsdisabled, __ATOMIC_RELAXED) : 0;
}
void jpatcher_set_outletsdisabled(object *p, char disabled) {
    if (is_patcher(p)) __atomic_store_n(&as_patcher(p)->outletsdisabled, disabled, __ATOMIC_RELAXED);
}
symbol *jpatcher_get_qorclass(object *p) { return get_sym(p, "qorclass"); }
symbol *jpatcher_get_parentclass(object *p) { return get_sym(p, "parentclass"); }
symbol *jpatcher_get_default_fontname(object *p) { return get_sym(p, "fontname"); }
long jpatcher_get_default_fontface(object *p) { return get_long(p, "fontface"); }
float jpatcher_get_default_fontsize(object *p) { return static_cast<float>(get_double(p, "fontsize")); }
// Goes back through signed char so that the result does not depend on whether plain char is
// signed: a stored byte of 255 reads as -1 everywhere.
long jpatcher_get_fileversion(object *p) { return static_cast<signed char>(get_byte(p, "fileversion")); }
long jpatcher_get_currentfileversion(void) { return 1; }
t_qor_err jpatcher_get_rect(object *p, t_rect *r) { return read_rect(p, psyms().rect, r); }
t_qor_err jpatcher_set_rect(object *p, t_rect *r) { return p ? write_rect(p, psyms().rect, r) : -1; }
t_qor_err jpatcher_get_defrect(object *p, t_rect *r) { return read_rect(p, psyms().defrect, r); }
t_qor_err jpatcher_set_defrect(object *p, t_rect *r) { return p ? write_rect(p, psyms().defrect, r) : -1; }
t_qor_err jpatcher_get_locked_bgcolor(object *p, t_jrgba *c) {
    // The name is looked up on the first call only. The view asks for this colour at each repaint,
    // so the lookup would otherwise be repeated there.
    static symbol *const name = S("locked_bgcolor");
    return read_color_kept(p, name, c);
}
// The plain background is the locked one: this getter and the setter below both work on
// "locked_bgcolor", and the editing background is a separate attribute that neither touches.
t_qor_err jpatcher_get_bgcolor(object *p, t_jrgba *c) { return jpatcher_get_locked_bgcolor(p, c); }
t_qor_err jpatcher_set_bgcolor(object *p, t_jrgba *c) { return write_color(p, S("locked_bgcolor"), c); }
t_qor_err jpatcher_get_editing_bgcolor(object *p, t_jrgba *c) {
    static symbol *const name = S("editing_bgcolor");
    return read_color_kept(p, name, c);
}

// Either pointer may be null when just one spacing is wanted. On failure neither is written.
t_qor_err jpatcher_get_gridsize(object *p, double *x, double *y) {
    double v[2];
    if (read_numbers(p, S("gridsize"), 2, v) != 0) return -1;
    if (x) *x = v[0];
    if (y) *y = v[1];
    return 0;
}
t_qor_err jpatcher_set_gridsize(object *p, double x, double y) { return p ? write_pair(p, S("gridsize"), x, y) : -1; }

// Decided in steps: a patcher in the box namespace, or with no namespace, an empty one or the box
// one, answers 1 at once. Only a patcher of another namespace is asked through its "wantsquickref"
// method, and any nonzero answer is folded to 1.
long jpatcher_wantsquickref(object *p) {
    if (!p) return 0;
    if (jpatcher_is_box_namespace(p)) return 1;
    symbol *ns = get_sym(p, "classnamespace");
    if (!ns || ns == psyms().empty || ns == psyms().box) return 1;
    return reinterpret_cast<t_atom_long>(object_method(p, S("wantsquickref"))) ? 1 : 0;
}

// Returns the raised value as part of one atomic step, so two threads calling together do not get
// the same number, as they could if it were read back afterwards.
long jpatcher_inc_qorsendcontext(void) { return ++g_sendcontext; }

void jpatcher_registerfileformats(void) {
    object *receiver = application_receiver();
    // Without a receiver nothing is registered, and the function returns nothing, so the caller is
    // not told. It needs to run once the application object is there.
    if (!receiver) return;
    atom a[2];
    atom_setsym(a, S(".json"));
    atom_setsym(a + 1, S("JSON"));
    object_method_typed(receiver, S("fileformat"), 2, a, nullptr);
}

// --- Boxes ----------------------------------------------------------------------------------

char jbox_get_presentation(t_jbox *b) { return get_byte(b, "presentation"); }
symbol *jbox_get_qorclass(t_jbox *b) { return get_sym(b, "qorclass"); }
object *jbox_get_patcher(t_jbox *b) { return get_obj(b, "patcher"); }
char jbox_get_hidden(t_jbox *b) { return get_byte(b, "hidden"); }
t_qor_err jbox_set_hidden(t_jbox *b, char v) { return set_byte(b, "hidden", v); }
symbol *jbox_get_fontname(t_jbox *b) { return get_sym(b, "fontname"); }
t_qor_err jbox_set_fontname(t_jbox *b, symbol *v) { return set_sym(b, "fontname", v); }
double jbox_get_fontsize(t_jbox *b) { return get_double(b, "fontsize"); }
t_qor_err jbox_set_fontsize(t_jbox *b, double v) { return set_double(b, "fontsize", v); }
symbol *jbox_get_hint(t_jbox *b) { return get_sym(b, "hint"); }
object *jbox_get_nextobject(t_jbox *b) { return get_obj(b, "nextobject"); }
object *jbox_get_prevobject(t_jbox *b) { return get_obj(b, "prevobject"); }
symbol *jbox_get_varname(t_jbox *b) { return get_sym(b, "varname"); }
t_qor_err jbox_set_varname(t_jbox *b, symbol *v) { return set_sym(b, "varname", v); }
symbol *jbox_get_id(t_jbox *b) {
    // Asked of every box an edit records, and of its neighbours.
    static symbol *const id = S("id");
    return b ? object_attr_getsym(b, id) : nullptr;
}
char jbox_get_canhilite(t_jbox *b) { return get_byte(b, "canhilite"); }
char jbox_get_drawfirstin(t_jbox *b) { return get_byte(b, "drawfirstin"); }
char jbox_get_growy(t_jbox *b) { return get_byte(b, "growy"); }
char jbox_get_growboth(t_jbox *b) { return get_byte(b, "growboth"); }
char jbox_get_nogrow(t_jbox *b) { return get_byte(b, "nogrow"); }
char jbox_get_drawinlast(t_jbox *b) { return get_byte(b, "drawinlast"); }
char jbox_get_background(t_jbox *b) { return get_byte(b, "background"); }
t_qor_err jbox_set_background(t_jbox *b, char v) { return set_byte(b, "background", v); }
char jbox_get_ignoreclick(t_jbox *b) { return get_byte(b, "ignoreclick"); }
t_qor_err jbox_set_ignoreclick(t_jbox *b, char v) { return set_byte(b, "ignoreclick", v); }
char jbox_get_outline(t_jbox *b) { return get_byte(b, "outline"); }
t_qor_err jbox_set_outline(t_jbox *b, char v) { return set_byte(b, "outline", v); }
char jbox_get_mousedragdelta(t_jbox *b) { return get_byte(b, "mousedragdelta"); }
t_qor_err jbox_set_mousedragdelta(t_jbox *b, char v) { return set_byte(b, "mousedragdelta", v); }
object *jbox_get_textfield(t_jbox *b) { return get_obj(b, "textfield"); }

t_qor_err jbox_get_patching_rect(t_jbox *b, t_rect *r) { return read_rect(b, psyms().patching_rect, r); }
t_qor_err jbox_set_patching_rect(t_jbox *b, t_rect *r) { return b ? write_rect(b, psyms().patching_rect, r) : -1; }
t_qor_err jbox_get_presentation_rect(t_jbox *b, t_rect *r) { return read_rect(b, psyms().presentation_rect, r); }
t_qor_err jbox_set_presentation_rect(t_jbox *b, t_rect *r) {
    return b ? write_rect(b, psyms().presentation_rect, r) : -1;
}
t_qor_err jbox_get_patching_position(t_jbox *b, t_pt *pt) {
    // The point is tested before the addresses of its members are formed; read_pair could not
    // recognise a null point from those.
    return pt ? read_pair(b, S("patching_position"), &pt->x, &pt->y) : -1;
}
t_qor_err jbox_set_patching_position(t_jbox *b, t_pt *pt) {
    return (b && pt) ? write_pair(b, S("patching_position"), pt->x, pt->y) : -1;
}
t_qor_err jbox_get_presentation_position(t_jbox *b, t_pt *pt) {
    return pt ? read_pair(b, S("presentation_position"), &pt->x, &pt->y) : -1;
}
t_qor_err jbox_set_presentation_position(t_jbox *b, t_pt *pt) {
    return (b && pt) ? write_pair(b, S("presentation_position"), pt->x, pt->y) : -1;
}
t_qor_err jbox_get_color(t_jbox *b, t_jrgba *c) { return read_color(b, psyms().color, c); }
t_qor_err jbox_set_color(t_jbox *b, t_jrgba *c) { return write_color(b, psyms().color, c); }

// The presentation rectangle is used only when the box is in the presentation and the view shows
// it. A box outside the presentation, or a call without a view, reads the patching rectangle.
t_qor_err jbox_get_rect_for_view(t_jbox *b, object *view, t_rect *r) {
    const bool presentation = b && view && jbox_get_presentation(b) && patcherview_get_presentation(view);
    return read_rect(b, presentation ? psyms().presentation_rect : psyms().patching_rect, r);
}

t_qor_err jbox_set_rect_for_view(t_jbox *b, object *view, t_rect *r) {
    if (!b || !r) return -1;
    // Only the view's mode decides here; the box's own presentation flag is not asked, unlike in
    // jbox_get_rect_for_view.
    const bool presentation = view && patcherview_get_presentation(view);
    return write_rect(b, presentation ? psyms().presentation_rect : psyms().patching_rect, r);
}

t_qor_err jbox_set_rect(t_jbox *b, t_rect *r) {
    if (!b || !r) return -1;
    // The presentation rectangle goes first, and an error there leaves the patching one alone. An
    // error in the second write does not undo the first, so the two may then differ.
    const t_qor_err err = write_rect(b, psyms().presentation_rect, r);
    return err ? err : write_rect(b, psyms().patching_rect, r);
}

// A null box or point fails in the first call, before anything is written. Otherwise it has the
// same order and the same partial result on an error as jbox_set_rect.
t_qor_err jbox_set_position(t_jbox *b, t_pt *pt) {
    const t_qor_err err = jbox_set_presentation_position(b, pt);
    return err ? err : jbox_set_patching_position(b, pt);
}

t_qor_err jbox_set_size(t_jbox *b, t_size *size) {
    const t_qor_err err = jbox_set_presentation_size(reinterpret_cast<object *>(b), size);
    return err ? err : jbox_set_patching_size(reinterpret_cast<object *>(b), size);
}

const char *jbox_get_hintstring(t_jbox *b) {
    static char empty[1];
    // Cleared on each call, in case a caller cast the const away and wrote into the shared byte.
    empty[0] = 0;
    // This is the box's own text, not a copy, so it is good only while the box keeps that text. It
    // is never null, which lets callers use it as a string without a test.
    return (b && b->b_hint) ? b->b_hint : empty;
}
void jbox_set_hintstring(t_jbox *b, const char *text) {
    // A null text is stored as the empty symbol, so passing null clears the hint. The change goes
    // through the attribute, whereas the getter reads the field directly.
    if (b) object_attr_setsym(b, S("hint"), gensym(text ? text : ""));
}
const char *jbox_get_annotation(t_jbox *b) {
    static char empty[1];
    empty[0] = 0;
    return (b && b->b_annotation) ? b->b_annotation : empty;
}
void jbox_set_annotation(t_jbox *b, const char *text) {
    if (b) object_attr_setsym(b, psyms().annotation, gensym(text ? text : ""));
}

long jbox_get_hinttrack(t_jbox *) {
    object_error(nullptr, "jbox_get_hintrack: no longer supported");
    return 0;
}
long jbox_set_hinttrack(t_jbox *, long flag) {
    // Switching tracking off is what already holds, so it succeeds quietly; only a request to
    // switch it on is reported and refused.
    if (!flag) return 0;
    object_error(nullptr, "jbox_set_hintrack: no longer supported");
    return -1;
}

long jbox_get_understanding(t_jbox *b, symbol *selector) {
    if (!b || !selector) return 0;
    atom a[2];
    atom_setsym(a, selector);
    atom_setlong(a + 1, 0);
    atom result;
    // Preset to 0, so a box whose "understands" method writes no result counts as not
    // understanding the selector.
    atom_setlong(&result, 0);
    object_method_typed(b, S("understands"), 1, a, &result);
    const short t = atom_gettype(&result);
    // Only a number can say yes. A symbol or an empty result gives 0, and so does a numeric zero;
    // 1 and 0.5 both give 1.
    return ((t == ATOM_LONG || t == ATOM_FLOAT) && atom_getfloat(&result) != 0) ? 1 : 0;
}

void jbox_set_autocompletion_enabled(long on) { g_autocompletion = on != 0; }

object *jbox_get_autocompletion(t_jbox *b) {
    if (!b || !g_autocompletion) return nullptr;
    method m = object_getmethod(&b->b_ob, S("autocompletion"));
    if (!m) return nullptr;
    object *made = nullptr;
    // The object comes back through the second argument; the method's return value is ignored.
    // Since made starts as null, a method that sets nothing gives null.
    qor::kernel::fn_cast<void *(*)(void *, object **)>(m)(b, &made);
    return made;
}

// The kernel asks it of any object: only a box has one.
object *jbox_get_object(object *box) { return is_box(box) ? jbox_getobject(reinterpret_cast<t_jbox *>(box)) : nullptr; }
symbol *jbox_get_prototypename(t_jbox *b) { return b ? b->b_prototypename : nullptr; }
void jbox_set_prototypename(t_jbox *b, symbol *name) {
    if (b) b->b_prototypename = name;
}

object *jbox_get_dragtarget(t_jbox *b, char flag) {
    if (!b) return nullptr;
    method m = object_getmethod(&b->b_ob, S("dragtarget"));
    // A box without a "dragtarget" method is its own answer: the object it holds is the target.
    // When the method exists its answer stands, null included.
    if (!m) return jbox_getobject(b);
    // The method is called through a type that takes a long, so the char flag is widened here; a
    // handler has to be declared to match.
    return static_cast<object *>(qor::kernel::fn_cast<void *(*)(void *, long)>(m)(b, flag));
}

// --- Patch cords ----------------------------------------------------------------------------

char jpatchline_get_hidden(t_jpatchline *l) { return get_byte(l, "hidden"); }
t_qor_err jpatchline_set_hidden(t_jpatchline *l, char v) { return set_byte(l, "hidden", v); }
long jpatchline_get_nummidpoints(t_jpatchline *l) { return get_long(l, "nummidpoints"); }
char jpatchline_get_pending(t_jpatchline *l) { return get_byte(l, "pending"); }
// The object is only cast, not checked to be a box; a null cord gives a null box.
t_jbox *jpatchline_get_box1(t_jpatchline *l) { return reinterpret_cast<t_jbox *>(get_obj(l, "box1")); }
t_jbox *jpatchline_get_box2(t_jpatchline *l) { return reinterpret_cast<t_jbox *>(get_obj(l, "box2")); }
t_jpatchline *jpatchline_get_nextline(t_jpatchline *l) {
    return reinterpret_cast<t_jpatchline *>(get_obj(l, "nextline"));
}
long jpatchline_get_outletnum(t_jpatchline *l) { return get_long(l, "outletnum"); }
long jpatchline_get_inletnum(t_jpatchline *l) { return get_long(l, "inletnum"); }
double jpatchline_get_straightthresh(t_jpatchline *l) { return get_double(l, "straightthresh"); }
t_qor_err jpatchline_set_straightthresh(t_jpatchline *l, double v) { return set_double(l, "straightthresh", v); }
char jpatchline_get_straightstart(t_jpatchline *l) { return get_byte(l, "straightstart"); }
t_qor_err jpatchline_set_straightstart(t_jpatchline *l, char v) { return set_byte(l, "straightstart", v); }
char jpatchline_get_straightend(t_jpatchline *l) { return get_byte(l, "straightend"); }
t_qor_err jpatchline_set_straightend(t_jpatchline *l, char v) { return set_byte(l, "straightend", v); }
object *jpatchline_get_wiretap(t_jpatchline *l) { return get_obj(l, "wiretap"); }
// The cord's colour is its "patchlinecolor", as jpatchline_set_color writes it.
t_qor_err jpatchline_get_color(t_jpatchline *l, t_jrgba *c) { return read_color(l, psyms().patchlinecolor, c); }
// Both pointers are needed, as read_pair writes the two coordinates together or not at all.
t_qor_err jpatchline_get_startpoint(t_jpatchline *l, double *x, double *y) {
    return read_pair(l, S("startpoint"), x, y);
}
t_qor_err jpatchline_get_endpoint(t_jpatchline *l, double *x, double *y) { return read_pair(l, S("endpoint"), x, y); }

// --- Wiretaps ---------------------------------------------------------------------------------

long wiretap_get_id(object *w) { return get_long(w, "id"); }
long wiretap_get_flags(object *w) { return get_long(w, "flags"); }
t_qor_err wiretap_set_flags(object *w, long flags) { return w ? object_attr_setlong(w, S("flags"), flags) : -1; }

// --- Views ----------------------------------------------------------------------------------

object *patcherview_get_patcher(object *view) { return get_obj(view, "patcher"); }
char patcherview_get_visible(object *view) { return get_byte(view, "visible"); }
t_qor_err patcherview_set_visible(object *view, char v) { return set_byte(view, "visible", v); }
object *patcherview_get_nextview(object *view) { return get_obj(view, "nextview"); }
object *patcherview_get_topview(object *view) { return get_obj(view, "topview"); }

long patcherview_canvas_to_screen(object *view, double cx, double cy, long *sx, long *sy) {
    method m = view ? object_getmethod(view, S("canvastoscreen")) : nullptr;
    // A missing method may show as null or as method_false. Calling the latter would return 0 with
    // sx and sy never set, so both cases answer -1.
    if (!m || m == as_method(method_false)) return -1;  // none: nothing was placed
    // Called directly through its exact signature, not as a message of atoms, because the doubles
    // and the two result pointers have to arrive unchanged. A view's handler must match this type.
    return static_cast<long>(qor::kernel::fn_cast<t_atom_long (*)(object *, double, double, long *, long *)>(m)(
        view, cx, cy, sx, sy));
}

// The way back from patcherview_canvas_to_screen: whole screen coordinates go in and fractional
// canvas ones come out, so the signature differs and the two casts cannot be shared.
long patcherview_screen_to_canvas(object *view, long sx, long sy, double *cx, double *cy) {
    method m = view ? object_getmethod(view, S("screentocanvas")) : nullptr;
    if (!m || m == as_method(method_false)) return -1;
    return static_cast<long>(qor::kernel::fn_cast<t_atom_long (*)(object *, long, long, double *, double *)>(m)(
        view, sx, sy, cx, cy));
}

// --- Text fields --------------------------------------------------------------------------------

object *textfield_get_owner(object *tf) { return get_obj(tf, "owner"); }
// Makes a getter and a setter from one word, which is both part of the function names and the
// attribute's name: readonly gives textfield_get_readonly and textfield_set_readonly on
// "readonly". A word that differs from the attribute's spelling still compiles but reaches no such
// attribute.
#define QOR_TEXTFIELD_BYTE(name)                                                          \
    char textfield_get_##name(object *tf) { return get_byte(tf, #name); }                 \
    t_qor_err textfield_set_##name(object *tf, char v) { return set_byte(tf, #name, v); }
QOR_TEXTFIELD_BYTE(editonclick)
QOR_TEXTFIELD_BYTE(selectallonedit)
QOR_TEXTFIELD_BYTE(noactivate)
QOR_TEXTFIELD_BYTE(readonly)
QOR_TEXTFIELD_BYTE(wordwrap)
QOR_TEXTFIELD_BYTE(useellipsis)
QOR_TEXTFIELD_BYTE(autoscroll)
QOR_TEXTFIELD_BYTE(wantsreturn)
QOR_TEXTFIELD_BYTE(wantstab)
QOR_TEXTFIELD_BYTE(underline)
QOR_TEXTFIELD_BYTE(justification)
QOR_TEXTFIELD_BYTE(autofixwidth)
#undef QOR_TEXTFIELD_BYTE
symbol *textfield_get_emptytext(object *tf) { return get_sym(tf, "emptytext"); }
t_qor_err textfield_set_emptytext(object *tf, symbol *v) { return set_sym(tf, "emptytext", v); }
t_qor_err textfield_get_textcolor(object *tf, t_jrgba *c) { return read_color(tf, S("textcolor"), c); }
t_qor_err textfield_set_textcolor(object *tf, t_jrgba *c) { return write_color(tf, S("textcolor"), c); }
t_qor_err textfield_get_bgcolor(object *tf, t_jrgba *c) { return read_color(tf, S("bgcolor"), c); }
t_qor_err textfield_set_bgcolor(object *tf, t_jrgba *c) { return write_color(tf, S("bgcolor"), c); }

t_qor_err textfield_get_textmargins(object *tf, double *left, double *top, double *right, double *bottom) {
    double v[4];
    if (read_numbers(tf, S("textmargins"), 4, v) != 0) return -1;
    // The order matches the attribute's four numbers and textfield_set_textmargins. Each pointer
    // may be null on its own, so a caller can ask for the left margin alone.
    double *outs[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (outs[i]) *outs[i] = v[i];
    return 0;
}
t_qor_err textfield_set_textmargins(object *tf, double left, double top, double right, double bottom) {
    static symbol *const textmargins = S("textmargins");
    const double v[4] = {left, top, right, bottom};
    return write_numbers(tf, textmargins, 4, v);
}

// --- Structured attribute values --------------------------------------------------------------------

t_qor_err object_attr_get_rect(object *o, symbol *name, t_rect *r) { return read_rect(o, name, r); }
t_qor_err object_attr_set_rect(object *o, symbol *name, t_rect *r) {
    // r needs its test before write_rect only for symmetry with the forms below, where the members
    // are read in the call itself and a null would be followed.
    return (o && name && r) ? write_rect(o, name, r) : -1;
}
t_qor_err object_attr_getpt(object *o, symbol *name, t_pt *pt) {
    return pt ? read_pair(o, name, &pt->x, &pt->y) : -1;
}
t_qor_err object_attr_setpt(object *o, symbol *name, t_pt *pt) {
    return (o && name && pt) ? write_pair(o, name, pt->x, pt->y) : -1;
}
t_qor_err object_attr_getsize(object *o, symbol *name, t_size *s) {
    return s ? read_pair(o, name, &s->width, &s->height) : -1;
}
t_qor_err object_attr_setsize(object *o, symbol *name, t_size *s) {
    return (o && name && s) ? write_pair(o, name, s->width, s->height) : -1;
}
void object_attr_set_xywh(object *o, symbol *name, double x, double y, double w, double h) {
    // Gives no result, so neither a null argument nor a refused write reaches the caller. Where
    // that matters, object_attr_set_rect writes the same four numbers and returns the error.
    if (!o || !name) return;
    const double v[4] = {x, y, w, h};
    write_numbers(o, name, 4, v);
}
t_qor_err object_attr_getcolor(object *o, symbol *name, t_jrgba *c) { return read_color(o, name, c); }
t_qor_err object_attr_setcolor(object *o, symbol *name, t_jrgba *c) {
    return (o && name) ? write_color(o, name, c) : -1;
}

// --- Dictionaries and atom lists ----------------------------------------------------------------

t_qor_err dictionary_appendjrgba(t_dictionary *d, symbol *key, t_jrgba *c) {
    // Tested before the components are read; the dictionary and the key are checked in
    // append_floats.
    if (!c) return -1;
    const double v[4] = {c->red, c->green, c->blue, c->alpha};
    return append_floats(d, key, 4, v);
}
t_qor_err dictionary_appendtrect(t_dictionary *d, symbol *key, t_rect *r) {
    if (!r) return -1;
    const double v[4] = {r->x, r->y, r->width, r->height};
    return append_floats(d, key, 4, v);
}
t_qor_err dictionary_appendtpt(t_dictionary *d, symbol *key, t_pt *pt) {
    if (!pt) return -1;
    const double v[2] = {pt->x, pt->y};
    return append_floats(d, key, 2, v);
}

t_qor_err dictionary_gettrect(t_dictionary *d, symbol *key, t_rect *r) {
    if (!d || !key || !r) return -1;
    long ac = 0;
    atom *av = nullptr;
    // The dictionary's own error is passed on unchanged, while an entry that is found but too
    // short gives -1, so a caller should test for nonzero and not for one value.
    const t_qor_err err = dictionary_getatoms(d, key, &ac, &av);
    if (err) return err;
    // Longer entries are accepted and their first four atoms used, unlike read_numbers, which
    // wants the exact count. An entry of 10 20 30 fails and leaves r as it was.
    if (ac < 4 || !av) return -1;
    *r = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return 0;
}

t_qor_err dictionary_gettpt(t_dictionary *d, symbol *key, t_pt *pt) {
    if (!d || !key || !pt) return -1;
    long ac = 0;
    atom *av = nullptr;
    const t_qor_err err = dictionary_getatoms(d, key, &ac, &av);
    if (err) return err;
    // Two atoms are enough and further ones are ignored, so a rectangle's entry read as a point
    // gives its x and y.
    if (ac < 2 || !av) return -1;
    *pt = t_pt{atom_getfloat(av), atom_getfloat(av + 1)};
    return 0;
}

t_qor_err dictionary_getdefjrgba(t_dictionary *d, symbol *key, t_jrgba *c, t_jrgba *def) {
    if (!c) return -1;
    long ac = 0;
    atom *av = nullptr;
    // A null dictionary or key is treated as a missing entry, so the default still applies to it.
    const t_qor_err err = d && key ? dictionary_getatoms(d, key, &ac, &av) : -1;
    if (err) {
        // The error is returned even though c now holds the default, which tells the caller that
        // the colour was not in the dictionary. With no default c is left untouched.
        if (def) *c = *def;
        return err;
    }
    // A short entry is completed by the rule of color_of_atoms and not from def: 0.2 0.4 gives
    // blue 0 and alpha 1 whatever the default holds.
    color_of_atoms(ac, av, c);
    return 0;
}

void atomstojrgba(long ac, atom *av, t_jrgba *c) {
    if (!c) return;
    // A null list counts as empty whatever ac says, so the result is opaque black.
    color_of_atoms(av ? ac : 0, av, c);
}

// --- Palettes and the interface font ---------------------------------------------------------

// Without the application's global colour table the box colour table
// serves, by zero-based index; black outside it.
void set_jrgba_from_palette_index(short index, t_jrgba *c) {
    if (!c) return;
    *c = t_jrgba{0, 0, 0, 1};
    // Valid indices run from 0 to 15. Black is already in c at this point, so an index of -1 or 16
    // needs nothing more.
    if (index < 0 || index >= 16) return;
    // Times 257 spreads 8 bits over 16, so 255 becomes 65535 and gives exactly 1. For index 1 red
    // is 204 * 257 = 52428, and 52428 / 65535 is 0.8. The divisor has to stay floating point, or
    // each component below 255 would become 0.
    c->red = kBoxColors[index][0] * 257 / 65535.0;
    c->green = kBoxColors[index][1] * 257 / 65535.0;
    c->blue = kBoxColors[index][2] * 257 / 65535.0;
}

const char *systemfontname(void) {
    // Holds the text behind the returned pointer, which stays good until the same thread calls
    // again; other threads have a string of their own.
    static thread_local std::string quoted;
    symbol *name = interface_preferences_getsystemfontname();
    const char *text = name && name->name ? name->name : "";
    // A name with a space is put in double quotes, so Some Font comes back with quotes around it
    // and Mono without. Code that needs the bare name should use systemfontsym.
    quoted = std::strchr(text, ' ') ? "\"" + std::string(text) + "\"" : std::string(text);
    return quoted.c_str();
}

symbol *systemfontsym(void) {
    symbol *name = interface_preferences_getsystemfontname();
    // Never passes on a null name: without a font name the result is the empty symbol, matching
    // the empty string of systemfontname.
    return name ? name : psyms().empty;
}

// --- Clipboard --------------------------------------------------------------------------------

object *jclipboard_datatypes(void) {
    object *clipboard = static_cast<object *>(object_new(psyms().nobox, S("clipboard")));
    if (!clipboard) return nullptr;
    // Asked before the temporary clipboard object is freed, as the message needs it alive; only
    // the answer outlives this function.
    object *types = static_cast<object *>(object_method(clipboard, S("datatypes")));
    object_free(clipboard);
    return types;
}

}  // extern "C"
