// Editing a patcher from messages: "script", removing, replacing and copying
// boxes, and the z-order, background, move, resize and scale messages that
// work on sets of boxes.
//
// A box taken out of its patcher by these messages may still be running: its
// object can have sent the command itself (through the patcher, a trigger's
// outlet, ...) and go on after the command returns. Such a box leaves the
// box list, the name table and its cords at once, and is freed only once the
// message in flight has returned: the boxes taken out wait in a per-thread
// list that a low-priority call drains, and a patcher that is freed first
// frees the boxes taken out of it before its own.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/foundation/atoms.h"
#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_records.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_accessors.h"
#include "qor/qor_editing.h"

using namespace qor::patcher;

namespace {

bool is_sym(const atom *a) { return atom_gettype(a) == ATOM_SYM; }
bool is_long(const atom *a) { return atom_gettype(a) == ATOM_LONG; }

// --- Boxes waiting to be freed ------------------------------------------------------------------

struct detached_box {
    t_jbox *box;
    object *patcher;
};

thread_local std::vector<detached_box> t_detached;
thread_local bool t_drain_queued = false;

// Taking out or freeing thousands of boxes reads records made long before,
// which have left the processor's caches: while one box is handled, the
// record of the one three further on is asked of memory, and of the next
// one, which has come in by then, the objects it leads to (the object it
// holds, its text field, its extension table). Only a hint.
void prefetch_box(const t_jbox *b) {
    for (size_t at = 0; at < sizeof(t_jbox); at += 64) __builtin_prefetch(reinterpret_cast<const char *>(b) + at);
}

void prefetch_box_objects(const t_jbox *b) {
    __builtin_prefetch(b->b_firstin);
    __builtin_prefetch(b->b_textfield);
    __builtin_prefetch(b->b_obex);
}

void free_detached(std::vector<detached_box> &boxes) {
    const size_t n = boxes.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 3 < n) prefetch_box(boxes[i + 3].box);
        if (i + 1 < n) prefetch_box_objects(boxes[i + 1].box);
        object_free(boxes[i].box);
    }
}

void drain_detached(void *, symbol *, short, atom *) {
    t_drain_queued = false;
    // Freeing a box may take out more (a subpatcher's boxes): loop until none.
    while (!t_detached.empty()) {
        std::vector<detached_box> boxes;
        boxes.swap(t_detached);
        free_detached(boxes);
    }
}

// Takes the box out of its patcher now and frees it later.
void take_out(object *p, t_jbox *b) {
    if (!is_patcher(p) || !b || (b->b_state & JBOX_STATE_DETACHED)) return;
    box_names_leaving(b);
    jpatcher_boxnotify(p, b, psyms().free);
    jpatcher_unlinkbox(p, b);
    // Read by notifications that may come from the scheduler's thread.
    __atomic_fetch_or(&b->b_state, static_cast<char>(JBOX_STATE_DETACHED), __ATOMIC_RELEASE);
    t_detached.push_back({b, p});
    if (!t_drain_queued) {
        t_drain_queued = true;
        defer_low(nullptr, as_method(drain_detached), nullptr, 0, nullptr);
    }
}

// --- Finding boxes ---------------------------------------------------------------------------

t_jbox *named(object *p, symbol *name) { return name ? jpatcher_getnamedbox(p, name) : nullptr; }

// The boxes of a set of atoms, in order; unknown ones are skipped.
std::vector<t_jbox *> boxes_named_by(object *p, long ac, atom *av) {
    std::vector<t_jbox *> out;
    for (long i = 0; i < ac; ++i)
        if (t_jbox *b = box_from_setatom(p, av + i)) out.push_back(b);
    return out;
}

void set_box_rect_origin(t_jbox *b, symbol *which, double x, double y) {
    t_rect r{};
    jbox_getrect(b, which, &r);
    r.x = x;
    r.y = y;
    jbox_set_rect_for_sym(&b->b_ob, which, &r);
}

// --- Script subcommands ----------------------------------------------------------------------

struct script_call {
    object *p;
    bool hidden;
    long ac;  // after the subcommand
    atom *av;
    bool args(long k, std::initializer_list<long> types) const {
        if (ac < k) return false;
        long i = 0;
        for (long t : types) {
            const short have = atom_gettype(av + i);
            if ((t == 1 && have != ATOM_LONG) || (t == 2 && have != ATOM_FLOAT) || (t == 3 && have != ATOM_SYM))
                return false;
            ++i;
        }
        return true;
    }
    symbol *sym(long i) const { return atom_getsym(av + i); }
    long num(long i) const { return static_cast<long>(atom_getlong(av + i)); }
    t_jbox *box(long i) const { return named(p, sym(i)); }
};

void script_new(const script_call &c) {
    if (!c.args(2, {3, 3})) return;
    t_jpatcher *x = as_patcher(c.p);
    void *previous = psyms().pound_P->binding;
    const char hidden = x->hiddenmessage;
    psyms().pound_P->binding = c.p;
    if (c.hidden) x->hiddenmessage = 1;
    x->lastmade = nullptr;
    void *result = typedmess(c.p, c.sym(1), static_cast<short>(c.ac - 2), c.av + 2);
    object *made = static_cast<object *>(result);
    if (!made || (made != x->lastmade && !x->boxes->contains(reinterpret_cast<t_jbox *>(made))))
        made = x->lastmade;
    x->hiddenmessage = hidden;
    psyms().pound_P->binding = previous;
    auto *b = reinterpret_cast<t_jbox *>(made);
    if (made && x->boxes->contains(b))
        jpatcher_forceboxname(c.p, b, c.sym(0));
    else
        object_error(c.p, "instantiating object via scripting: name=%s", c.sym(0)->name);
}

void script_newdefault(const script_call &c) {
    long first = 0;  // the class atom
    bool position = false;
    double px = 0, py = 0;
    if (c.args(4, {3, 1, 1, 3}) || c.args(4, {3, 2, 2, 3})) {
        position = true;
        px = atom_getfloat(c.av + 1);
        py = atom_getfloat(c.av + 2);
        first = 3;
    } else if (c.args(2, {3, 3})) {
        first = 1;
    } else {
        return;
    }
    // The name in quotes (and escaped), so that a name with a blank or one
    // that reads as a number stays one symbol.
    atom name;
    atom_setsym(&name, c.sym(0));
    long namesize = 0;
    char *quoted = nullptr;
    atom_gettext(1, &name, &namesize, &quoted, ATOMTEXT_QUOTEALL);
    char buf[4096];
    int n = std::snprintf(buf, sizeof buf, "@qorclass newobj @varname %s @hidden %d", quoted ? quoted : "\"\"",
                          c.hidden ? 1 : 0);
    if (quoted) sysmem_freeptr(quoted);
    if (position && n > 0 && n < static_cast<int>(sizeof buf))
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " @patching_position %f %f", px, py);
    long size = 0;
    char *text = nullptr;
    atom_gettext(c.ac - first, c.av + first, &size, &text, 0);
    std::string attributes(buf, n > 0 ? static_cast<size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)) : 0);
    if (text && *text && n > 0 && n < 4093 - 9) {
        attributes += " @text \"";
        append_quoted_text(attributes, text, 4093);
        attributes += '"';
    }
    if (text) sysmem_freeptr(text);
    newobject_sprintf(c.p, "%s", attributes.c_str());
}


bool holds_subpatcher(t_jbox *b) {
    object *o = jbox_get_object(&b->b_ob);
    return o && !subpatchers_of(o).empty();
}

void script_class(const script_call &c) {
    if (!c.args(2, {3, 3})) return;
    symbol *cls = c.sym(1);
    for (t_jbox *b : boxes_of(c.p)) {
        if (jbox_getclassname(b) != cls && !holds_subpatcher(b)) continue;
        owned_atoms text;
        if (object_attr_getvalueof(b, S("boxatoms"), &text.ac, &text.av) != 0) continue;
        if (!qor::kernel::same_atoms(text.ac, text.av, c.ac - 1, c.av + 1)) continue;
        jpatcher_forceboxname(c.p, b, c.sym(0));
        return;
    }
}

void script_connect(const script_call &c, bool colored) {
    if (colored ? !c.args(5, {3, 1, 3, 1, 1}) : !c.args(4, {3, 1, 3, 1})) return;
    t_jbox *from = c.box(0), *to = c.box(2);
    const long outlet = c.num(1), inlet = c.num(3);
    const bool ok = outlet >= 0 && inlet >= 0 && from && to && jbox_outletcanconnecttoinlet(to, from, outlet, inlet);
    if (!ok) {
        if (!(from && to && jpatcher_getpatchline(c.p, from, outlet, to, inlet)))
            post("script connect: can't make connection (%s %ld -> %s %ld)", c.sym(0)->name, outlet, c.sym(2)->name,
                 inlet);
        return;
    }
    atom a[5];
    atom_setobj(a, from);
    atom_setlong(a + 1, outlet);
    atom_setobj(a + 2, to);
    atom_setlong(a + 3, inlet);
    long n = 4;
    if (colored) atom_setlong(a + n++, c.num(4));
    else if (c.hidden) atom_setlong(a + n++, -1);
    if (jpatcher_connect(c.p, nullptr, n, a) == 0 && !jbox_getoutlet(from, outlet))
        object_error(c.p, "script connect: NULL outlet returned");
}

void script_pastereplace(const script_call &c) {
    if (!c.args(2, {3, 3})) return;
    t_dictionary *d = dictionary_new();
    if (t_jbox *source = c.box(0)) {
        atom a;
        atom_setobj(&a, source);
        jpatcher_appendboxestodictionary(c.p, d, 1, &a);
    }
    for (long i = 1; i < c.ac; ++i) {
        if (!is_sym(c.av + i)) continue;
        t_jbox *target = named(c.p, atom_getsym(c.av + i));
        if (!target) continue;
        atom a[2];
        atom_setobj(a, d);
        atom_setobj(a + 1, target);
        jpatcher_replace(c.p, nullptr, 2, a);
    }
    object_free(d);
}

void script_duplicate(const script_call &c) {
    std::vector<atom> boxes;
    for (long i = 0; i < c.ac; ++i) {
        if (!is_sym(c.av + i)) continue;
        if (t_jbox *b = named(c.p, atom_getsym(c.av + i))) {
            atom a;
            atom_setobj(&a, b);
            boxes.push_back(a);
        }
    }
    object *controller = as_patcher(c.p)->controller;
    if (boxes.empty() || !controller) return;
    atom dummy;
    atom_setsym(&dummy, S("dummy"));
    object_method_typed(controller, S("begintransaction"), 1, &dummy, nullptr);
    object_method_typed(controller, S("duplicate"), static_cast<long>(boxes.size()), boxes.data(), nullptr);
    object_method_typed(controller, S("canceltransaction"), 0, nullptr, nullptr);
}

void script_offsetfrom(const script_call &c) {
    if (!c.args(5, {3, 3, 1, 1, 1})) return;
    t_jbox *b = c.box(0), *ref = c.box(1);
    if (!b || !ref) return;
    t_rect r{};
    jbox_getrect(ref, psyms().patching_rect, &r);
    double x = r.x, y = r.y;
    if (c.num(2)) {
        x += r.width;
        y += r.height;
    }
    set_box_rect_origin(b, psyms().patching_rect, x + c.num(3), y + c.num(4));
}

void script_command(object *p, symbol *cmd, bool hidden, long ac, atom *av) {
    const script_call c{p, hidden, ac, av};
    const char *k = cmd->name;
    auto is = [k](const char *name) { return std::strcmp(k, name) == 0; };
    if (is("new")) return script_new(c);
    if (is("newobject")) {
        if (c.args(1, {3})) newobject_fromatoms(p, ac, av);
        return;
    }
    if (is("newdefault")) return script_newdefault(c);
    if (is("class")) return script_class(c);
    if (is("nth")) {
        if (!c.args(3, {3, 3, 1})) return;
        if (t_jbox *b = jpatcher_nthintobox(p, nullptr, av + 1)) jpatcher_forceboxname(p, b, c.sym(0));
        return;
    }
    if (is("connect")) return script_connect(c, false);
    if (is("connectcolor")) return script_connect(c, true);
    if (is("disconnect") || is("sendpatchline")) {
        const bool send = is("sendpatchline");
        if (!c.args(4, {3, 1, 3, 1})) return;
        t_jbox *from = c.box(0), *to = c.box(2);
        if (send) {
            if (!from || !to || ac < 5) return;
            const long n = std::min(ac, 256L);
            std::vector<atom> a(av, av + n);
            atom_setobj(&a[0], from);
            atom_setobj(&a[2], to);
            jpatcher_sendpatchline(p, nullptr, n, a.data());
            return;
        }
        atom a[4] = {av[0], av[1], av[2], av[3]};
        long found = -1;
        if (from && to) {
            atom_setobj(a, from);
            atom_setobj(a + 2, to);
            found = jpatcher_disconnect(p, nullptr, 4, a);
        }
        if (found != 0) object_error(p, "script disconnect: connection not found");
        return;
    }
    if (!c.args(1, {3})) return;
    t_jbox *b = c.box(0);
    if (is("replace")) {
        jpatcher_script_replace(p, ac, av);
        return;
    }
    if (is("pastereplace")) return script_pastereplace(c);
    if (is("duplicate")) return script_duplicate(c);
    if (is("offsetfrom")) return script_offsetfrom(c);
    if (!b) return;
    if (is("delete")) {
        jbox_set_varname(b, psyms().empty);
        jpatcher_deleteobj(p, b);
    } else if (is("send") || is("sendbox")) {
        object *target = is("send") ? jbox_get_object(&b->b_ob) : &b->b_ob;
        jpatcher_sendmessage(target ? target : &b->b_ob, ac - 1, av + 1);
    } else if (is("move")) {
        if (c.args(3, {3, 1, 1})) set_box_rect_origin(b, psyms().patching_rect, c.num(1), c.num(2));
    } else if (is("offset")) {
        if (c.args(3, {3, 1, 1})) jpatcher_movebox(nullptr, b, psyms().patching_rect, c.num(1), c.num(2));
    } else if (is("hide") || is("show")) {
        jbox_set_hidden(b, is("hide") ? 1 : 0);
    } else if (is("ignoreclick") || is("respondtoclick")) {
        jbox_set_ignoreclick(b, is("ignoreclick") ? 1 : 0);
    } else if (is("bringtofront")) {
        jbox_bringtofront(b);
    } else if (is("sendtoback")) {
        jbox_sendtoback(b);
    } else if (is("background")) {
        if (c.args(2, {3, 1})) jbox_set_background(b, c.num(1) ? 1 : 0);
    } else if (is("size")) {
        if (!c.args(3, {3, 1, 1})) return;
        t_size size{static_cast<double>(c.num(1)), static_cast<double>(c.num(2))};
        jbox_set_patching_size(&b->b_ob, &size);
    }
}

// --- Marked sets -------------------------------------------------------------------------------

enum class set_op { bringtofront, sendtoback, bringforward, sendbackward, includebg, excludebg };

void marked_set(object *p, set_op op, long ac, atom *av) {
    if (!is_patcher(p)) return;
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    if (!as_patcher(p)->boxes->empty()) {
        jpatcher_box_marktemp(p, ac, av);
        std::vector<t_jbox *> boxes = boxes_of(p);
        const bool forward = op == set_op::bringtofront || op == set_op::bringforward;
        if (!forward) std::reverse(boxes.begin(), boxes.end());
        for (t_jbox *b : boxes) {
            if (!jpatcher_box_checktemp(p, b)) continue;
            switch (op) {
            case set_op::bringtofront: jbox_bringtofront(b); break;
            case set_op::sendtoback: jbox_sendtoback(b); break;
            case set_op::bringforward: jbox_bringforward(b); break;
            case set_op::sendbackward: jbox_sendbackward(b); break;
            case set_op::includebg: jbox_set_background(b, 1); break;
            case set_op::excludebg: jbox_set_background(b, 0); break;
            }
            jpatcher_box_settemp(p, b, 0);
        }
    }
    jpatcher_box_poptemp(p);
}

template <set_op Op>
void set_message(object *p, symbol *, long ac, atom *av) {
    marked_set(p, Op, ac, av);
}

// --- Layout messages ------------------------------------------------------------------------------

long moveboxes(object *p, symbol *, long ac, atom *av) {
    if (!is_patcher(p) || ac < 4 || !is_sym(av)) return -1;
    symbol *which = atom_getsym(av);
    const double dx = atom_getfloat(av + 1), dy = atom_getfloat(av + 2);
    std::vector<t_jbox *> moved = boxes_named_by(p, ac - 3, av + 3);
    long result = 0;
    const bool patching = which == psyms().patching_rect;
    for (t_jbox *b : moved) {
        result = jpatcher_movebox(nullptr, b, which, dx, dy);
        if (!patching) continue;
        t_jpatcher_offsetlines rec{dx, dy, b, static_cast<long>(moved.size()), moved.data()};
        for (t_jpatchline *l : cords_of(p, b))
            if (l->box1 == b && jpatchline_get_nummidpoints(l) > 0) jpatcher_offsetlines(l, &rec);
    }
    return result;
}

long sizeboxes(object *p, symbol *, long ac, atom *av) {
    if (!is_patcher(p) || ac < 4 || !is_sym(av)) return -1;
    symbol *which = atom_getsym(av);
    const double dw = atom_getfloat(av + 1), dh = atom_getfloat(av + 2);
    for (t_jbox *b : boxes_named_by(p, ac - 3, av + 3)) {
        t_rect r{};
        jbox_getrect(b, which, &r);
        r.width += dw;
        r.height += dh;
        jbox_set_rect_for_sym(&b->b_ob, which, &r);
    }
    return 0;
}

double clamp_scale(double x) { return std::clamp(x, 1.0, 10.0); }

// Scales every box by the new factor relative to the one in force: the
// boxes (which 0) or their fonts (which 1).
template <int Which>
void scale_message(object *p, double factor) {
    if (!is_patcher(p)) return;
    t_jpatcher *x = as_patcher(p);
    // No number (an expression's 0/0) is no factor: nothing is scaled and the
    // factor in force is kept. Stored, it made the next factor count from 1.
    if (std::isnan(factor)) return;
    factor = clamp_scale(factor);
    double relative = factor / (x->scale[Which] > 0 ? x->scale[Which] : 1.0);
    for (t_jbox *b : boxes_of(p)) (Which == 0 ? jpatcher_scalebox : jpatcher_scaleboxfont)(b, &relative);
    x->scale[Which] = factor;
}

void background_message(object *p) {
    if (is_patcher(p) && !as_patcher(p)->boxes->empty()) jbox_set_background(as_patcher(p)->boxes->front(), 1);
}

void noclick_message(object *p) {
    if (!is_patcher(p)) return;
    object *o = as_patcher(p)->lastmade;
    if (o && object_attr_get(o, psyms().ignoreclick)) object_attr_setchar(o, psyms().ignoreclick, 1);
}

void setbglock_message(object *p, long flag) {
    if (!is_patcher(p)) return;
    as_patcher(p)->bglocked = flag ? 1 : 0;
    jpatcher_patchernotify(p, S("bglocked"));
}

void origin_message(object *, long) {}

void snaptogrid_notify_message(object *p) {
    if (is_patcher(p)) jpatcher_patchernotify(p, S("snaptogrid"));
}

// "offset" and "border" set the attribute of the box holding the patcher.
void holder_offset_message(object *p, long x, long y) {
    object *box = is_patcher(p) ? as_patcher(p)->box : nullptr;
    if (!box || !object_attr_get(box, S("offset"))) return;
    atom a[2];
    atom_setlong(a, x);
    atom_setlong(a + 1, y);
    object_attr_setvalueof(box, S("offset"), 2, a);
}

void holder_border_message(object *p, long border) {
    object *box = is_patcher(p) ? as_patcher(p)->box : nullptr;
    if (box && object_attr_get(box, S("border"))) object_attr_setlong(box, S("border"), border);
}

// --- "script" -----------------------------------------------------------------------------------

void script_message(object *p, symbol *, long ac, atom *av) {
    if (!is_patcher(p) || ac < 1 || !is_sym(av)) return;
    bool hidden = false;
    if (atom_getsym(av) == psyms().hidden) {
        if (ac < 2 || !is_sym(av + 1)) return;
        hidden = true;
        ++av;
        --ac;
    }
    script_command(p, atom_getsym(av), hidden, ac - 1, av + 1);
}

}  // namespace

namespace qor::patcher {

void free_detached_boxes_of(object *p) {
    std::vector<detached_box> mine, rest;
    for (const detached_box &d : t_detached) (d.patcher == p ? mine : rest).push_back(d);
    if (mine.empty()) return;
    t_detached.swap(rest);
    free_detached(mine);
}

method editing_method(const char *name) {
    struct row {
        const char *name;
        method fn;
    };
    static const row rows[] = {
        {"script", as_method(script_message)},
        {"remove", as_method(jpatcher_remove)},
        {"replace", as_method(jpatcher_replace)},
        {"deleteobj", as_method(jpatcher_deleteobj)},
        {"baglines", as_method(jpatcher_baglines)},
        {"freelinesconnectedto", as_method(jpatcher_freelinesconnectedto)},
        {"pastefrompatcher", as_method(jpatcher_pastefrompatcher)},
        {"bringtofront", as_method(set_message<set_op::bringtofront>)},
        {"sendtoback", as_method(set_message<set_op::sendtoback>)},
        {"bringforward", as_method(set_message<set_op::bringforward>)},
        {"sendbackward", as_method(set_message<set_op::sendbackward>)},
        {"includebg", as_method(set_message<set_op::includebg>)},
        {"excludebg", as_method(set_message<set_op::excludebg>)},
        {"moveboxes", as_method(moveboxes)},
        {"sizeboxes", as_method(sizeboxes)},
        {"scale", as_method(scale_message<0>)},
        {"scalefonts", as_method(scale_message<1>)},
        {"background", as_method(background_message)},
        {"noclick", as_method(noclick_message)},
        {"setbglock", as_method(setbglock_message)},
        {"origin", as_method(origin_message)},
        {"snaptogrid_notify", as_method(snaptogrid_notify_message)},
        {"offset", as_method(holder_offset_message)},
        {"border", as_method(holder_border_message)},
    };
    for (const row &r : rows)
        if (std::strcmp(r.name, name) == 0) return r.fn;
    return nullptr;
}

}  // namespace qor::patcher

extern "C" {

long jpatcher_script_validate_args(long ac, atom *av, long k, ...) {
    if (ac < k || (k > 0 && !av)) return 0;
    va_list types;
    va_start(types, k);
    bool ok = true;
    for (long i = 0; i < k && ok; ++i) {
        const int t = va_arg(types, int);
        const short have = atom_gettype(av + i);
        ok = (t == 1 && have == ATOM_LONG) || (t == 2 && have == ATOM_FLOAT) || (t == 3 && have == ATOM_SYM);
    }
    va_end(types);
    return ok ? 1 : 0;
}

t_jbox *jpatcher_nthintobox(object *p, void *, atom *av) {
    if (!is_patcher(p) || !av || !is_sym(av) || !is_long(av + 1)) return nullptr;
    symbol *cls = atom_getsym(av);
    t_atom_long n = atom_getlong(av + 1);
    if (n < 1) return nullptr;
    for (t_jbox *b : *as_patcher(p)->boxes)
        if (jbox_getclassname(b) == cls && --n == 0) return b;
    return nullptr;
}

void jpatcher_sendmessage(object *target, long ac, atom *av) {
    if (!target || ac < 1 || !av) return;
    if (is_sym(av)) {
        typedmess(target, atom_getsym(av), static_cast<short>(ac - 1), av + 1);
    } else if (ac == 1 && atom_gettype(av) == ATOM_FLOAT) {
        typedmess(target, S("float"), 1, av);
    } else if (ac == 1 && is_long(av)) {
        typedmess(target, S("int"), 1, av);
    } else if (is_long(av) || atom_gettype(av) == ATOM_FLOAT) {
        typedmess(target, S("list"), static_cast<short>(ac), av);
    }
}

long jpatcher_movebox(void *, t_jbox *b, symbol *which, double dx, double dy) {
    if (!b || !which) return -1;
    t_rect r{};
    jbox_getrect(b, which, &r);
    r.x += dx;
    r.y += dy;
    return jbox_set_rect_for_sym(&b->b_ob, which, &r);
}

void jpatcher_deleteobj(object *p, t_jbox *b) {
    if (is_patcher(p) && b && b->b_patcher == p) take_out(p, b);
}

long jpatcher_remove(object *p, symbol *, long ac, atom *av) {
    if (!is_patcher(p) || ac < 1 || !av || msg_debug_intraceloop()) return -1;
    for (long i = 0; i < ac; ++i) {
        // A box given as itself is asked of memory ahead (see prefetch_box);
        // a prefetch of what is not one costs nothing more.
        if (i + 2 < ac && atom_gettype(av + i + 2) == ATOM_OBJ)
            prefetch_box(reinterpret_cast<const t_jbox *>(atom_getobj(av + i + 2)));
        if (t_jbox *b = box_from_setatom(p, av + i)) take_out(p, b);
    }
    return 0;
}

long jpatcher_baglines(object *p, t_jbox *b, long *count, atom **lines) {
    if (!count || !lines) return -1;
    *count = 0;
    *lines = nullptr;
    if (!is_patcher(p) || !b) return 0;
    atom box;
    atom_setobj(&box, b);
    long n = 0;
    atom *cords = nullptr;
    jpatcher_getsemiconnectedlines(p, 1, &box, &n, &cords);
    if (n <= 0 || !cords) {
        if (cords) sysmem_freeptr(cords);
        return 0;
    }
    atom *out = nullptr;
    const long err = jpatcher_linestodictionaries(p, n, cords, &out);
    sysmem_freeptr(cords);
    // Cords that wrote nothing leave no hole.
    long kept = 0;
    for (long i = 0; out && i < n; ++i)
        if (atom_gettype(out + i) == ATOM_OBJ && atom_getobj(out + i)) out[kept++] = out[i];
    *count = kept;
    *lines = out;
    if (!kept && out) {
        sysmem_freeptr(out);
        *lines = nullptr;
    }
    return err;
}

long jpatcher_replace(object *p, symbol *, long ac, atom *av) {
    if (!is_patcher(p) || ac < 2 || !av) return -1;
    t_dictionary *d = object_dictionaryarg(1, av);
    if (!d) return -1;
    long flag = 0, first = 1;
    if (is_long(av + 1)) {
        flag = static_cast<long>(atom_getlong(av + 1));
        first = 2;
    }
    const patcher_symbols &s = psyms();
    long n = 0;
    atom *items = nullptr;
    long err = dictionary_getatoms(d, S("boxes"), &n, &items);
    if (err) return err;
    if (n < 1 || !items) return -1;
    t_dictionary *wrapper = object_dictionaryarg(1, items);
    if (!wrapper) return -1;
    object *inner = nullptr;
    err = dictionary_getdictionary(wrapper, s.box, &inner);
    if (err || !inner) return err ? err : -1;
    auto *N = reinterpret_cast<t_dictionary *>(inner);
    // Each box is replaced by the first description alone: what is pasted
    // in its place is the dictionary with only that box (the caller's,
    // filled in for each box) and the replaced box's cords. Pasting the other
    // boxes too would add boxes that nothing records, and the ids the paste
    // renamed among them would carry the cords' far ends over to those.
    t_dictionary *one = dictionary_clone(d);
    if (!one) return -1;
    for (symbol *key : {S("boxes"), S("lines"), S("boxgroups")}) dictionary_deleteentry(one, key);
    dictionary_appendatoms_flags(one, S("boxes"), 1, items, DICTIONARY_FLAG_REFERENCE);
    double wp[2] = {0, 0}, wq[2] = {0, 0};
    t_rect r{};
    if (dictionary_gettrect(N, s.patching_rect, &r) == 0) wp[0] = r.width, wp[1] = r.height;
    if (dictionary_gettrect(N, s.presentation_rect, &r) == 0) wq[0] = r.width, wq[1] = r.height;
    if (!(wq[0] != 0 && wq[1] != 0)) wq[0] = wp[0], wq[1] = wp[1];
    long status = 0;
    for (long i = first; i < ac; ++i) {
        t_jbox *b = box_from_setatom(p, av + i);
        if (!b) continue;
        long nlines = 0;
        atom *lines = nullptr;
        status = jpatcher_baglines(p, b, &nlines, &lines);
        t_rect pr{}, qr{};
        jbox_getrect(b, s.patching_rect, &pr);
        jbox_getrect(b, s.presentation_rect, &qr);
        const bool inpresentation = b->b_presentation != 0;
        t_jpatcher *x = as_patcher(p);
        t_jbox *successor = x->boxes->next(b);
        dictionary_deleteentry(N, s.id);
        dictionary_appendsym(N, s.id, b->b_id);
        if (b->b_name && b->b_name != s.empty) {
            dictionary_deleteentry(N, S("varname"));
            dictionary_appendsym(N, S("varname"), b->b_name);
        }
        if (flag) {
            const char *annotation = jbox_get_annotation(b), *hint = jbox_get_hintstring(b);
            if (*annotation) {
                dictionary_deleteentry(N, s.annotation);
                dictionary_appendsym(N, s.annotation, gensym(annotation));
            }
            if (*hint) {
                dictionary_deleteentry(N, S("hint"));
                dictionary_appendsym(N, S("hint"), gensym(hint));
            }
            const std::pair<symbol *, char> bytes[] = {
                {s.background, b->b_background}, {s.hidden, b->b_hidden}, {s.ignoreclick, b->b_ignoreclick}};
            for (const auto &[key, v] : bytes) {
                dictionary_deleteentry(N, key);
                dictionary_appendlong(N, key, v);
            }
        }
        auto place = [N](symbol *rectkey, const char *poskey, const t_rect &from, const double *size) {
            dictionary_deleteentry(N, rectkey);
            dictionary_deleteentry(N, gensym(poskey));
            if (size[0] != 0 && size[1] != 0) {
                t_rect to{from.x, from.y, size[0], size[1]};
                dictionary_appendtrect(N, rectkey, &to);
            } else {
                t_pt pos{from.x, from.y};
                dictionary_appendtpt(N, gensym(poskey), &pos);
            }
        };
        place(s.patching_rect, "patching_position", pr, wp);
        if (inpresentation) {
            place(s.presentation_rect, "presentation_position", qr, wq);
            dictionary_deleteentry(N, s.presentation);
            dictionary_appendlong(N, s.presentation, 1);
        } else {
            dictionary_deleteentry(N, s.presentation);
            dictionary_deleteentry(N, s.presentation_rect);
        }
        dictionary_deleteentry(N, S("orderbefore"));
        dictionary_deleteentry(N, S("orderfront"));
        if (successor)
            dictionary_appendsym(N, S("orderbefore"), successor->b_id);
        else
            dictionary_appendlong(N, S("orderfront"), 1);
        // Without a parameter hub its deletion log is not kept.
        atom target;
        atom_setobj(&target, b);
        jpatcher_remove(p, nullptr, 1, &target);
        dictionary_deleteentry(one, S("lines"));
        if (nlines > 0) dictionary_appendatoms(one, S("lines"), nlines, lines);
        if (lines) sysmem_freeptr(lines);
        jpatcher_pastefromdictionary(p, one);
        dictionary_deleteentry(one, S("lines"));
    }
    object_free(one);
    return status;
}

long jpatcher_script_replace(object *p, long ac, atom *av) {
    if (!is_patcher(p) || ac < 2 || !is_sym(av) || !is_sym(av + 1)) return -1;
    symbol *name = atom_getsym(av);
    t_jbox *b = named(p, name);
    if (!b) return -1;
    const patcher_symbols &s = psyms();
    t_jpatcher *x = as_patcher(p);
    symbol *selector = atom_getsym(av + 1);
    void *previous = s.pound_P->binding;
    const short path = path_getdefault();
    auto replace_with = [&](t_dictionary *box) {
        t_dictionary *doc = dictionary_new();
        atom item;
        t_dictionary *wrapper = dictionary_new();
        dictionary_appenddictionary(wrapper, s.box, reinterpret_cast<object *>(box));
        atom_setobj(&item, wrapper);
        dictionary_appendatoms(doc, S("boxes"), 1, &item);
        jbox_set_varname(b, s.empty);
        atom a[2];
        atom_setobj(a, doc);
        atom_setobj(a + 1, b);
        jpatcher_replace(p, nullptr, 2, a);
        object_free(doc);
    };
    if (zgetfn(&x->ob, selector) == as_method(jpatcher_newinstance)) {
        symbol *cls = selector;
        long n = 0;
        atom *prepared = nullptr;
        if (jpatcher_newinstance_prepareargs(p, &cls, ac - 2, av + 2, &n, &prepared) == 0) {
            t_dictionary *box = object_dictionaryarg(n, prepared);
            if (n == 1 && box) {
                dictionary_chuckentry(box, s.pound_P);
                dictionary_deleteentry(box, s.qorclass);
                dictionary_appendsym(box, s.qorclass, s.newobj);
                dictionary_appendsym(box, S("varname"), name);
                replace_with(box);
                s.pound_P->binding = previous;
                path_setdefault(path, 0);
                sysmem_freeptr(prepared);
                return 0;
            }
            if (box) object_free(box);
            sysmem_freeptr(prepared);
        }
        s.pound_P->binding = previous;
        path_setdefault(path, 0);
    }
    jpatcher_beginlognewobjects(p);
    x->newobjectlog->clear();
    typedmess(p, selector, static_cast<short>(ac - 2), av + 2);
    std::vector<object *> made = *x->newobjectlog;
    std::erase_if(made, [x](object *o) {
        return !x->boxes->contains(reinterpret_cast<t_jbox *>(o));
    });
    if (!made.empty()) {
        auto *first = reinterpret_cast<t_jbox *>(made.front());
        jbox_set_varname(b, s.empty);
        jbox_set_varname(first, name);
        jpatcher_box_pushtemp(p);
        jpatcher_box_cleartemp(p);
        for (object *o : made) jpatcher_box_settemp(p, reinterpret_cast<t_jbox *>(o), 1);
        t_dictionary *d = dictionary_new();
        jpatcher_doappendboxestodictionary(p, d, 1);
        for (object *o : made) jpatcher_box_settemp(p, reinterpret_cast<t_jbox *>(o), 0);
        jpatcher_box_poptemp(p);
        jpatcher_deleteobj(p, first);
        atom a[2];
        atom_setobj(a, d);
        atom_setobj(a + 1, b);
        jpatcher_replace(p, nullptr, 2, a);
        object_free(d);
    }
    jpatcher_endlognewobjects(p);
    return 0;
}

long jpatcher_freelinesconnectedto(object *p, t_jbox *b, long flag, object *io) {
    if (!is_patcher(p)) return 0;
    for (t_jpatchline *l : lines_of(p))
        if (l->inlet == io || l->outlet == io) object_free(l);
    if (!flag || !b) return 0;
    if (io) object_free(io);
    jbox_io(b);
    for (t_jpatchline *l : cords_of(p, b)) jpatchline_updateifconnected_func(l, b);
    jpatcher_boxnotify(p, b, psyms().inletoutlet);
    jbox_redraw(b);
    return 0;
}

long jpatcher_pastefrompatcher(object *p, object *source) {
    if (!is_patcher(p) || !is_patcher(source)) return 0;
    t_dictionary *d = dictionary_new();
    jpatcher_box_pushtemp(source);
    for (t_jbox *b : boxes_of(source)) jpatcher_box_settemp(source, b, 1);
    jpatcher_doappendboxestodictionary(source, d, 1);
    jpatcher_box_poptemp(source);
    std::vector<atom> cords;
    for (t_jpatchline *l : lines_of(source)) {
        atom a;
        atom_setobj(&a, l);
        cords.push_back(a);
    }
    if (!cords.empty()) {
        atom *out = nullptr;
        jpatcher_linestodictionaries(source, static_cast<long>(cords.size()), cords.data(), &out);
        std::vector<atom> kept;
        for (size_t i = 0; out && i < cords.size(); ++i)
            if (atom_gettype(out + i) == ATOM_OBJ && atom_getobj(out + i)) kept.push_back(out[i]);
        if (!kept.empty()) dictionary_appendatoms(d, S("lines"), static_cast<long>(kept.size()), kept.data());
        if (out) sysmem_freeptr(out);
    }
    jpatcher_pastefromdictionary(p, d);
    object_free(d);
    return 0;
}

}  // extern "C"
