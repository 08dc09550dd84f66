// A box's place in the drawing order, presentation, the legacy colour
// message, the one-line summary, the box path and a few class tests.
#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_tree.h"
#include "patcher/model/patcher_walks.h"

using namespace qor::patcher;

namespace {

// Keeps the drawing order of a patcher's boxes and builds short texts about single boxes. The
// order is the position in the patcher's box list; the front, back, forward and backward moves
// keep background boxes at the low indices and foreground boxes after them, using bgcount as the
// border. A reordering call measures, changes the list and then sends zorder. The summary and the
// box path are assembled under the limits set here, and a box's script painter is found through
// the box's obex.
constexpr size_t kSummaryMax = 2047;
constexpr size_t kValueTextMax = 128;
constexpr size_t kBoxPathMax = 2047;
constexpr size_t kBoxPathIds = 1023;

// A result of 0 or more means that the patcher and its list exist. Callers test for that before
// they use bgcount or count, which do not check for null.
long index_of(t_jbox *b) {
    t_jpatcher *p = patcher_of_box(b);
    return (p && p->boxes) ? p->boxes->index_of(b) : -1;
}

// Walks the whole list, so it costs more as boxes are added. While the background boxes come
// first, the result is also the index of the first foreground box.
long bgcount(t_jpatcher *p) {
    long n = 0;
    for (t_jbox *b : *p->boxes) jpatcher_countbgboxes(b, &n);
    return n;
}

long count(t_jpatcher *p) { return static_cast<long>(p->boxes->size()); }

void zorder(t_jbox *b) { jpatcher_boxnotify(b->b_patcher, b, psyms().zorder); }

// Takes the box out and puts it at the index (counted without it). The
// front needs no walk: bringing each of many new boxes to the front stays
// linear.
void move(t_jbox *b, long to) {
    box_list &boxes = *patcher_of_box(b)->boxes;
    // The box goes out before the size is compared, because the target counts the list without it.
    // With four boxes left, a target of 4 or more appends and 3 puts the box before the last one;
    // a negative target becomes 0.
    boxes.erase(b);
    if (static_cast<size_t>(std::max(to, 0L)) >= boxes.size())
        boxes.insert(boxes.end(), b);
    else
        boxes.insert_at(static_cast<size_t>(std::max(to, 0L)), b);
}


std::string box_text(t_jbox *b) {
    if (b->b_textfield && zgetfn(b->b_textfield, S("gettextptr"))) {
        char *text = nullptr;
        long size = 0;
        object_method(b->b_textfield, S("gettextptr"), &text, &size);
        if (text) return text;
    }
    return box_saved_text(b);
}

// The box that holds a patcher in the tree, and the id to write for it.
object *holder_of(object *p, std::string *id) {
    object *assoc = nullptr;
    if (zgetfn(p, S("getassoc"))) object_method(p, S("getassoc"), &assoc);
    object *holder = nullptr;
    if (assoc && zgetfn(assoc, S("getindex"))) {
        // The associated object numbers its patchers, so the index becomes part of the id: patcher
        // 2 under the box "obj-5" gives "obj-5.2". With an index of 0 or less, or no box to be
        // found, the plain lookup further down decides.
        const long index = reinterpret_cast<long>(object_method(assoc, S("getindex"), p));
        object *box = nullptr;
        if (index > 0 && object_obex_lookup(assoc, psyms().pound_B, &box) == 0 && is_box(box)) {
            symbol *bid = reinterpret_cast<t_jbox *>(box)->b_id;
            if (!bid || bid == psyms().empty) return nullptr;
            *id = std::string(bid->name) + "." + std::to_string(index);
            return box;
        }
    } else if (assoc && object_attr_get(assoc, S("owner"))) {
        holder = object_attr_getobj(assoc, S("owner"));
        object *box = nullptr;
        // The owner may be an object that lives in a box; its #B entry then leads to that box.
        if (holder && !is_box(holder) && object_obex_lookup(holder, psyms().pound_B, &box) == 0) holder = box;
    }
    if (!holder) holder = jpatcher_get_box_loadsafe(p);
    if (!is_box(holder)) return nullptr;
    symbol *hid = reinterpret_cast<t_jbox *>(holder)->b_id;
    if (!hid || hid == psyms().empty) return nullptr;
    *id = hid->name;
    return holder;
}

}  // namespace

namespace qor::patcher {

t_qor_err jbox_attrsetpresentation(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    auto *b = reinterpret_cast<t_jbox *>(x);
    const char v = atom_getlong(av) ? 1 : 0;
    // Setting the same value again ends here, so a presentation rectangle moved since the box
    // entered presentation is not overwritten with the patching one, and no notification is sent.
    if (v == b->b_presentation) return 0;
    b->b_presentation = v;
    if (v) {
        const t_rect r = b->b_patching_rect;
        jbox_setrect(b, psyms().presentation_rect, r.x, r.y, r.width, r.height);
    } else {
        b->b_presentation_rect = t_rect{0, 0, 0, 0};
    }
    jpatcher_boxnotify(b->b_patcher, b, psyms().presentation);
    return 0;
}

}  // namespace qor::patcher

extern "C" {

long jbox_bringtofront(t_jbox *b) {
    t_jpatcher *p = patcher_of_box(b);
    if (!p || !p->boxes || !p->boxes->contains(b)) return -1;
    p->boxes->erase(b);
    // The counts are taken with the box already out. With two background and three foreground
    // boxes remaining, a background box goes to index 2 and a foreground box to index 5.
    move(b, b->b_background ? bgcount(p) : count(p));
    zorder(b);
    return 0;
}

long jbox_sendtoback(t_jbox *b) {
    if (index_of(b) < 0) return -1;
    t_jpatcher *p = patcher_of_box(b);
    p->boxes->erase(b);
    move(b, b->b_background ? 0 : bgcount(p));
    zorder(b);
    return 0;
}

long jbox_bringforward(t_jbox *b) {
    const long i = index_of(b);
    if (i < 0) return -1;
    t_jpatcher *p = patcher_of_box(b);
    const long limit = b->b_background ? bgcount(p) : count(p);
    // A box at the top of its own group stays put, but the call still notifies and returns 0. With
    // two background boxes in a list of five, a background box at 1 stays while a foreground box
    // at 2 moves to 3.
    if (i < limit - 1) move(b, i + 1);
    zorder(b);
    return 0;
}

long jbox_sendbackward(t_jbox *b) {
    const long i = index_of(b);
    if (i <= 0) return -1;
    // The first foreground box has an index equal to the background count and so does not move
    // below the background boxes.
    if (b->b_background || i > bgcount(patcher_of_box(b))) move(b, i - 1);
    zorder(b);
    return 0;
}

long jbox_canmoveforward(t_jbox *b) {
    const long i = index_of(b);
    if (i < 0) return 0;
    t_jpatcher *p = patcher_of_box(b);
    return i < (b->b_background ? bgcount(p) : count(p)) - 1 ? 1 : 0;
}

long jbox_canmovebackward(t_jbox *b) {
    const long i = index_of(b);
    return (i > 0 && (b->b_background || i > bgcount(patcher_of_box(b)))) ? 1 : 0;
}

// A null other means the back of the box's group; in jbox_orderbefore it means the front.
long jbox_orderafter(t_jbox *b, t_jbox *other) {
    if (!other) return jbox_sendtoback(b);
    if (!b || other->b_patcher != b->b_patcher || b == other) return -1;
    if (index_of(b) < 0 || index_of(other) < 0) return -1;
    patcher_of_box(b)->boxes->erase(b);
    // The index of other is read after b has left the list. If b was at 1 and other at 3, other is
    // now at 2 and b lands at 3, directly after it.
    move(b, index_of(other) + 1);
    zorder(b);
    return 0;
}

long jbox_orderbefore(t_jbox *b, t_jbox *other) {
    if (!other) return jbox_bringtofront(b);
    if (!b || other->b_patcher != b->b_patcher || b == other) return -1;
    t_jpatcher *p = patcher_of_box(b);
    // No walk to positions: re-creating many boxes in their order stays linear.
    if (!p || !p->boxes || !p->boxes->contains(b) || !p->boxes->contains(other)) return -1;
    p->boxes->erase(b);
    p->boxes->insert(p->boxes->find(other), b);
    zorder(b);
    return 0;
}

long jbox_orderincrement(t_jbox *b) {
    const long i = index_of(b);
    // The limit is the end of the whole list, not the end of the box's background or foreground
    // group as in jbox_bringforward.
    if (i < 0 || i + 1 >= count(patcher_of_box(b))) return -1;
    return jbox_orderafter(b, patcher_of_box(b)->boxes->next(b));
}

long jbox_orderdecrement(t_jbox *b) {
    const long i = index_of(b);
    if (i <= 0) return -1;
    return jbox_orderbefore(b, patcher_of_box(b)->boxes->prev(b));
}

void jbox_color(t_jbox *b, symbol *, long ac, atom *av) {
    if (!b || !av) return;
    double c[4] = {0, 0, 0, 1};
    if (ac == 1) {
        t_jrgba rgba{};
        set_jrgba_from_boxcolor_index(static_cast<short>(std::clamp<t_atom_long>(atom_getlong(av), 0, 15) + 1), &rgba);
        c[0] = rgba.red;
        c[1] = rgba.green;
        c[2] = rgba.blue;
        c[3] = rgba.alpha;
    } else if (ac >= 3) {
        for (int i = 0; i < 3; ++i) {
            c[i] = atom_getfloat(av + i);
            // Each component is judged alone: 128 becomes about 0.502, while 0.5 is taken as it
            // is. Alpha is not scaled.
            if (c[i] > 1) c[i] /= 255.0;
        }
        if (ac > 3) c[3] = atom_getfloat(av + 3);
    } else {
        return;
    }
    object_attr_setdouble_array(b, psyms().color, 4, c);
}

void jbox_summary(t_jbox *b, t_string **out) {
    if (!out) return;
    *out = nullptr;
    if (!b) return;
    object *held = b->b_firstin;
    const bool objectbox = object_classname(&b->b_ob) == psyms().newobj;
    // An object box is described by the class of the object it holds, as its own class would read
    // the same for all such boxes.
    symbol *classname = (objectbox && held && held != &b->b_ob) ? object_classname(held) : object_classname(&b->b_ob);
    const bool named = b->b_name && b->b_name != psyms().empty;
    std::string base = classname ? classname->name : "";
    if (named) base += std::string(" (") + b->b_name->name + ")";
    std::string result = base;
    long ac = 0;
    atom *av = nullptr;
    // An object with a getsummary method decides alone: if it hands back nothing, the summary is
    // just the class and name, and neither value nor text is tried.
    if (zgetfn(&b->b_ob, S("getsummary"))) {
        t_string *said = nullptr;
        object_method(&b->b_ob, S("getsummary"), &said);
        if (said) {
            result = base + ": " + string_getptr(said);
            object_free(said);
        }
    } else if (zgetfn(&b->b_ob, psyms().getvalueof) && object_getvalueof(&b->b_ob, &ac, &av) == 0 && ac > 0 && av) {
        std::string value = text_of_atoms(ac, av);
        sysmem_freeptr(av);
        // A value text of 200 characters becomes its first 128 plus "...".
        if (value.size() > kValueTextMax) value = value.substr(0, kValueTextMax) + "...";
        result = base + ": " + value;
    } else if (b->b_textfield) {
        const std::string text = box_text(b);
        if (!objectbox)
            result = base + (text.empty() ? "" : ":") + " " + text;
        else
            result = named ? text + " (" + b->b_name->name + ")" : text;
    }
    if (result.size() > kSummaryMax) result.resize(kSummaryMax);
    *out = string_new(result.c_str());
}

// Walks outwards from the box, collecting one id per level, and joins them outermost first: a box
// "obj-3" in a patcher held by "obj-7" gives "obj-7::obj-3". A level without a usable holder ends
// the walk, so the path may start below the top patcher.
symbol *jbox_get_boxpath(t_jbox *b) {
    if (!b || !b->b_id) return psyms().empty;
    std::vector<std::string> ids{b->b_id->name};
    size_t length = std::strlen(b->b_id->name);
    object *p = b->b_patcher;
    while (is_patcher(p) && ids.size() < kBoxPathIds) {
        std::string id;
        object *holder = holder_of(p, &id);
        if (!holder) break;
        // The ids that fit: an outer id that would pass the limit ends the path.
        if (length + 2 + id.size() > kBoxPathMax) break;
        ids.push_back(id);
        length += 2 + id.size();
        object *next = reinterpret_cast<t_jbox *>(holder)->b_patcher;
        // A holder that lies in the very patcher it holds would repeat without end. Longer loops
        // stop at the id or length limit.
        if (next == p) break;
        p = next;
    }
    std::string path;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (!path.empty()) path += "::";
        path += *it;
    }
    return gensym(path.c_str());
}

long jbox_containsbpatcher(t_jbox *b) {
    if (!b) return 0;
    object *o = jbox_getobject(b);
    if (object_classname(o) == S("bpatcher")) return 1;
    if (is_patcher(o)) {
        object *box = jpatcher_get_box_loadsafe(o);
        return (box && object_classname(box) == S("bpatcher")) ? 1 : 0;
    }
    return 0;
}

long jbox_containsvsttilde(t_jbox *b) { return (b && object_classname(jbox_getobject(b)) == S("vst~")) ? 1 : 0; }

long jbox_containsqortilde(t_jbox *b) {
    if (!b) return 0;
    symbol *c = object_classname(jbox_getobject(b));
    return (c == S("qor~") || c == S("tzdv~")) ? 1 : 0;
}

}  // extern "C"

// --- The script painter ------------------------------------------------------------------------

namespace {

bool g_js_started = false;

object *painter_of(t_jbox *b) {
    object *painter = nullptr;
    if (b && object_obex_lookup(&b->b_ob, S("jspainter"), &painter) == 0) return painter;
    return nullptr;
}

// The script engine sets up its process-wide state when its first object is made.
void start_script_engine() {
    if (g_js_started || S("__JS_INIT_GLOBAL_VARS__")->binding) return;
    // Set before the object is made, so that a nested call returns at once.
    g_js_started = true;
    void *oldb = psyms().pound_B->binding;
    void *oldp = psyms().pound_P->binding;
    // The temporary object is made with #B and #P unbound, so it cannot take the box or patcher
    // bound at the moment for its own; both bindings are put back afterwards.
    psyms().pound_B->binding = nullptr;
    psyms().pound_P->binding = nullptr;
    if (auto *js = static_cast<object *>(object_new(psyms().nobox, S("js"), 0, 0, 0, 0, 0, 0, 0, 0))) object_free(js);
    psyms().pound_B->binding = oldb;
    psyms().pound_P->binding = oldp;
}

}  // namespace

namespace qor::patcher {

t_qor_err jbox_attrgetjspainterfile(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    object *painter = painter_of(reinterpret_cast<t_jbox *>(x));
    symbol *file = painter ? object_attr_getsym(painter, S("filename")) : nullptr;
    atom_setsym(*av, file ? file : psyms().empty);
    return 0;
}

t_qor_err jbox_attrsetjspainterfile(object *x, object *, long ac, atom *av) {
    auto *b = reinterpret_cast<t_jbox *>(x);
    // The present painter is detached before the new name is looked at, so an empty or non-symbol
    // value simply removes it.
    if (object *painter = painter_of(b)) {
        object_method(painter, S("resetbox"));
        object_obex_chuck(x, S("jspainter"));
    }
    symbol *file = (ac > 0 && atom_gettype(av) == ATOM_SYM) ? atom_getsym(av) : psyms().empty;
    if (file == psyms().empty) return 0;
    start_script_engine();
    atom args[2];
    atom_setobj(args, x);
    atom_setsym(args + 1, file);
    object_new_typed(psyms().nobox, S("jspainter"), 2, args);
    return 0;
}

}  // namespace qor::patcher
