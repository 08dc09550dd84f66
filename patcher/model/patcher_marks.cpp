// Temporary marks on boxes in nested levels, the set queries built on them,
// bulk updates of cords while many boxes move, and the per-cord callbacks
// that keep cords in step with their boxes.
#include <vector>

#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

// Bit 63 is the last a 64-bit mark can hold. Levels start at 1 and shift left, so the 64th open
// level sits here, and one more shift would give 0, which reads as no level open.
constexpr uint64_t kLastLevel = uint64_t{1} << 63;

t_jpatcher *patcher(object *p) { return is_patcher(p) ? as_patcher(p) : nullptr; }

// Whether the box carries the bit of the innermost open level of its patcher.
bool marked(t_jbox *b) {
    if (!b) return false;
    t_jpatcher *x = patcher(b->b_patcher);
    // Inside a refused level every box reads as unmarked, because tempmark still holds the bit of
    // the level outside it. With no level open tempmark is 0 and the test fails as well.
    return x && !x->refusedlevels && (b->b_temp & x->tempmark) != 0;
}

// Popping a level only shifts tempmark and leaves the bit set in the boxes, so a level reusing
// that bit must clear it first. Bits of outer levels survive: with tempmark 4, a b_temp of 7
// becomes 3.
void clear_level(t_jpatcher *x) {
    for (t_jbox *b : *x->boxes) b->b_temp &= ~x->tempmark;
}

bool fully(t_jpatchline *l) { return l->box1 && l->box2 && marked(l->box1) && marked(l->box2); }
// True also when both ends are marked, unlike one_end, which wants exactly one. A missing end
// counts as unmarked in both.
bool semi(t_jpatchline *l) { return marked(l->box1) || marked(l->box2); }
bool one_end(t_jpatchline *l) { return marked(l->box1) != marked(l->box2); }
bool into(t_jpatchline *l) { return l->box2 && marked(l->box2); }
bool outof(t_jpatchline *l) { return l->box1 && marked(l->box1); }

void count_if(t_jpatchline *l, long *count, bool (*qualifies)(t_jpatchline *)) {
    if (l && count && qualifies(l)) ++*count;
}

// Writes without a bounds check, so c->lines must have room for every cord that qualifies. A
// counting pass with the same predicate gives that size.
void collect_if(t_jpatchline *l, t_jpatchline_collect *c, bool (*qualifies)(t_jpatchline *)) {
    if (l && c && c->lines && qualifies(l)) atom_setobj(c->lines + c->count++, &l->ob);
}

// Marks the set in a level of its own, and collects the cords that qualify.
long set_query(object *p, long argc, atom *argv, long *count, atom **lines, bool (*qualifies)(t_jpatchline *)) {
    if (!count || !lines) return -1;
    *count = 0;
    *lines = nullptr;
    t_jpatcher *x = patcher(p);
    if (!x || !x->lines) return -1;
    if (jpatcher_box_pushtemp(p) != 0) {
        // A refused push is still counted in refusedlevels, so it needs its pop too; otherwise the
        // outer level would stay unreadable.
        jpatcher_box_poptemp(p);
        return -1;
    }
    // Needed before marking, since an earlier level at this depth may have left its bit in some
    // boxes.
    clear_level(x);
    jpatcher_box_marktemp(p, argc, argv);
    long n = 0;
    // Two passes over the same list with unchanged marks: the first sizes the array, the second
    // fills it. When nothing qualifies, nothing is allocated and the result is 0 with a null
    // array.
    for (t_jpatchline *l : *x->lines) count_if(l, &n, qualifies);
    if (n > 0) {
        t_jpatchline_collect c{0, reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))))};
        // If the allocation fails the count stays 0 and the array null, though the call still
        // returns 0. On success the array passes to the caller and is not freed here.
        if (c.lines) {
            for (t_jpatchline *l : *x->lines) collect_if(l, &c, qualifies);
            *count = c.count;
            *lines = c.lines;
        }
    }
    // The marks are read up to this point, so the level may close only after the collecting pass.
    jpatcher_box_poptemp(p);
    return 0;
}

// Keeps, in order, every atom naming an existing box that is not marked.
void compact_unmarked(object *p, long *count, atom *list) {
    // Compacts in place: kept never passes i, so no unread atom is overwritten. With a, b, c and b
    // marked, the list becomes a, c, c and the count 2. Atoms that name no box of this patcher are
    // dropped too.
    long kept = 0;
    for (long i = 0; i < *count; ++i) {
        t_jbox *b = box_from_setatom(p, list + i);
        if (b && !marked(b)) list[kept++] = list[i];
    }
    *count = kept;
}

// Re-derives a cord's ends; when its destination moved, re-sorts the source
// outlet's connections, telling the objects only when this cord's place in
// them changed.
void update_cord(t_jpatchline *l, bool destination_moved) {
    // Inlet and outlet numbers are refreshed first and the order taken afterwards, before the
    // outlet is sorted by it. A cord not yet connected skips all this and is only straightened and
    // announced.
    if (l->connected) {
        jpatchline_updateinletnum(l, 0);
        jpatchline_updateoutletnum(l, 0);
        if (destination_moved && l->outlet) {
            l->order = outlet_getorder(l->outlet, static_cast<object *>(l->inlet));
            jbox_sort_outlet(l->box1, l->outlet);
            jpatchline_patchlineupdate(l, 2);
        }
    }
    object_method_typed(l, psyms().straighten, 0, nullptr, nullptr);
    jpatchline_notifychanged(l);
}

// The deferred "linechanged": (cord, its serial, the patcher's serial).
void linechanged_deferred(object *p, symbol *, short argc, atom *argv) {
    if (argc < 3) return;
    const auto patcher = static_cast<uint64_t>(atom_getlong(argv + 2)), cord = static_cast<uint64_t>(atom_getlong(argv + 1));
    object *l = atom_getobj(argv);
    // Both serials are checked before the cord is used, because either object may have been freed
    // while the call waited. A serial of 0 means the object was not live when queued. A new object
    // at the same address has another serial and is refused as well.
    if (!patcher || !cord || live_serial(p) != patcher || live_serial(l) != cord) return;
    jpatcher_linenotify(p, reinterpret_cast<t_jpatchline *>(l), psyms().linechanged);
}

}  // namespace

namespace qor::patcher {

t_jbox *box_from_setatom(object *p, const atom *a) {
    if (!is_patcher(p) || !a) return nullptr;
    if (atom_gettype(a) == ATOM_SYM) return jpatcher_getboxfromid(p, atom_getsym(a));
    if (atom_gettype(a) != ATOM_OBJ || !atom_getobj(a)) return nullptr;
    // A moniker stands for what it names; a box, or the object a box holds,
    // names the box through "#B".
    object *named = jpatcher_objectformoniker(p, atom_getobj(a));
    object *box = nullptr;
    if (!named || object_obex_lookup(named, psyms().pound_B, &box) != 0 || !box) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(box);
    // A box in another patcher, such as a nested one, does not count as part of the set.
    return b->b_patcher == p ? b : nullptr;
}

}  // namespace qor::patcher

extern "C" {

// Opens a nested level with its own bit: tempmark goes 0, 1, 2, 4 and so on. Each call needs one
// jpatcher_box_poptemp, even when it returns -1 for a patcher, because refused levels are counted.
long jpatcher_box_pushtemp(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x) return -1;
    // Once one level is refused, every deeper one is too, until the refused ones are popped. This
    // keeps pushes and pops paired in order.
    if (x->refusedlevels || x->tempmark == kLastLevel) {
        object_bug(p, "jpatcher_box_pushtemp: more than 64 nested mark levels");
        ++x->refusedlevels;
        return -1;
    }
    x->tempmark = x->tempmark ? x->tempmark << 1 : 1;
    return 0;
}

void jpatcher_box_poptemp(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x) return;
    // Refused levels are the innermost, so they are undone first and tempmark stays as it is.
    // Otherwise the bit moves back, from 4 to 2, or from 1 to 0 when the outermost level closes. A
    // pop with nothing open leaves 0.
    if (x->refusedlevels)
        --x->refusedlevels;
    else
        x->tempmark >>= 1;
}

void jpatcher_box_cleartemp(object *p) {
    t_jpatcher *x = patcher(p);
    // In a refused level tempmark belongs to the level outside, whose marks must not be wiped.
    if (x && x->boxes && !x->refusedlevels) clear_level(x);
}

void jpatcher_box_marktemp(object *p, long argc, atom *argv) {
    t_jpatcher *x = patcher(p);
    if (!x) return;
    if (!x->tempmark) {
        object_bug(p, "jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!");
        return;
    }
    // Marking here would set the bit of the enclosing level and change its set.
    if (x->refusedlevels) {
        object_bug(p, "jpatcher_box_marktemp: inside a refused mark level");
        return;
    }
    for (long i = 0; i < argc && argv; ++i)
        if (t_jbox *b = box_from_setatom(p, argv + i)) b->b_temp |= x->tempmark;
}

long jpatcher_box_checktemp(object *p, t_jbox *b) {
    return (b && b->b_patcher == p && marked(b)) ? 1 : 0;
}

void jbox_cleartemp(t_jbox *b, void *) {
    if (t_jpatcher *x = b ? patcher(b->b_patcher) : nullptr) b->b_temp &= ~x->tempmark;
}

void jbox_counttemp(t_jbox *b, long *count) {
    if (count && marked(b)) ++*count;
}

// A cord's tempmark is a plain flag of its own, separate from the level bits kept in boxes.
void jpatchline_cleartemp(t_jpatchline *l, void *) {
    if (l) l->tempmark = 0;
}

void jpatchline_counttemp(t_jpatchline *l, long *count) {
    if (l && count && l->tempmark) ++*count;
}

void jpatchline_countfullyconnected(t_jpatchline *l, long *count) { count_if(l, count, fully); }
void jpatchline_getfullyconnected(t_jpatchline *l, t_jpatchline_collect *c) { collect_if(l, c, fully); }
void jpatchline_countsemiconnected(t_jpatchline *l, long *count) { count_if(l, count, semi); }
void jpatchline_getsemiconnected(t_jpatchline *l, t_jpatchline_collect *c) { collect_if(l, c, semi); }
void jpatchline_countinletconnected(t_jpatchline *l, long *count) { count_if(l, count, into); }
void jpatchline_getinletconnected(t_jpatchline *l, t_jpatchline_collect *c) { collect_if(l, c, into); }
void jpatchline_countoutletconnected(t_jpatchline *l, long *count) { count_if(l, count, outof); }
void jpatchline_getoutletconnected(t_jpatchline *l, t_jpatchline_collect *c) { collect_if(l, c, outof); }

long jpatcher_getfullyconnectedlines(object *p, long argc, atom *argv, long *count, atom **lines) {
    return set_query(p, argc, argv, count, lines, fully);
}

long jpatcher_getsemiconnectedlines(object *p, long argc, atom *argv, long *count, atom **lines) {
    // Uses one_end, so a cord with both ends in the set is left out, whereas
    // jpatchline_countsemiconnected counts it.
    return set_query(p, argc, argv, count, lines, one_end);
}

long jpatcher_getinletlines(object *p, long argc, atom *argv, long *count, atom **lines) {
    return set_query(p, argc, argv, count, lines, into);
}

long jpatcher_getoutletlines(object *p, long argc, atom *argv, long *count, atom **lines) {
    return set_query(p, argc, argv, count, lines, outof);
}

long jpatcher_excludeboxes(object *p, long argc, atom *argv, long *count, atom *list) {
    t_jpatcher *x = patcher(p);
    if (!x || !x->boxes || !argv || !list || !count) return -1;
    // With nothing to exclude the list is returned untouched, so atoms naming no box stay in it as
    // well.
    if (argc <= 0 || *count <= 0) return 0;
    if (jpatcher_box_pushtemp(p) != 0) {
        jpatcher_box_poptemp(p);
        return -1;
    }
    clear_level(x);
    jpatcher_box_marktemp(p, argc, argv);
    compact_unmarked(p, count, list);
    jpatcher_box_poptemp(p);
    return 0;
}

// Works on the level the caller has already opened and marked, and neither pushes nor clears one.
// With no level open, only atoms that name no box are removed.
long jpatcher_excludemarkedboxes(object *p, long *count, atom *list) {
    if (!patcher(p) || !count || !list) return 0;
    compact_unmarked(p, count, list);
    return 0;
}

long jpatcher_getboxconnectioncounts(object *p, t_jbox *b, long *in, long *out) {
    long nin = 0, nout = 0;
    if (t_jpatcher *x = patcher(p); x && x->lines) {
        for (t_jpatchline *l : *x->lines) {
            // Two separate tests, so a cord from a box to itself counts once in each direction.
            if (l->box2 == b) ++nin;
            if (l->box1 == b) ++nout;
        }
    }
    if (in) *in = nin;
    if (out) *out = nout;
    return 0;
}

// Opens a mark level for the whole move. While bulkupdate is set, a patching_rect notice only
// marks its box instead of updating its cords, so a cord whose two boxes both move is updated
// once, at the finish.
void jpatcher_beginbulkupdate(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x || !x->boxes) return;
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    x->bulkupdate = 1;
}

void jpatcher_finishbulkupdate(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x || !x->lines) return;
    // Must run before the pop, since the test for moved boxes reads the bit of the level opened by
    // jpatcher_beginbulkupdate.
    for (t_jpatchline *l : lines_of(p)) jpatchline_updateifboxmarked_func(l, nullptr);
    jpatcher_box_poptemp(p);
    x->bulkupdate = 0;
}

void jpatchline_updateifconnected_func(t_jpatchline *l, t_jbox *b) {
    if (!l || !b || (l->box1 != b && l->box2 != b)) return;
    // The outlet's order is worked out again only when the box is the destination; moving the
    // source alone leaves it as it was.
    update_cord(l, l->box2 == b);
}

void jpatchline_updateifboxmarked_func(t_jpatchline *l, void *) {
    if (!l) return;
    const bool destination = marked(l->box2);
    if (destination || marked(l->box1)) update_cord(l, destination);
}

void jpatcher_freeifconnected_func(t_jpatchline *l, t_jbox *b) {
    // The cord is gone after this call, so whoever walks the cords must not read it again.
    if (l && b && (l->box1 == b || l->box2 == b)) object_free(l);
}

// Matches the objects at the cord's ends, its outlet or inlet, rather than the boxes.
void jpatcher_freelineifattached(t_jpatchline *l, object *o) {
    if (l && o && (l->outlet == o || l->inlet == o)) object_free(l);
}

void jpatcher_updateline_func(t_jpatchline *l, void *) {
    if (!l || !is_patcher(l->patcher)) return;
    atom a[3];
    atom_setobj(a, &l->ob);
    // The serials taken now let linechanged_deferred tell later whether the cord and the patcher
    // are still the same live objects.
    atom_setlong(a + 1, static_cast<t_atom_long>(live_serial(l)));
    atom_setlong(a + 2, static_cast<t_atom_long>(live_serial(l->patcher)));
    defer_low(l->patcher, as_method(linechanged_deferred), nullptr, 3, a);
}

void jpatcher_offsetlines(t_jpatchline *l, t_jpatcher_offsetlines *rec) {
    if (!l || !rec || !l->trail || l->trail->count <= 0 || l->box1 != rec->box || !l->box2) return;
    // Midpoints shift only when the source is rec->box and the destination is among the moved
    // boxes; with one end fixed they stay. Each match applies the offset, so a box listed twice in
    // moved would shift them twice.
    for (long i = 0; i < rec->count; ++i)
        if (rec->moved && rec->moved[i] == l->box2) jpatchline_offsetmidpoints(l, rec->dx, rec->dy);
}

void jpatcher_markconnected(object *p, t_jbox *b) {
    t_jpatcher *x = patcher(p);
    if (!x || !x->lines || !b) return;
    // Depth first, without recursion: a long chain must not exhaust the stack.
    struct frame {
        t_jbox *box;
        size_t next;
    };
    // The two vectors grow and shrink together: cords.back() holds the cords of the box in
    // stack.back(), and next is where its scan resumes after a deeper box is finished.
    std::vector<frame> stack{{b, 0}};
    std::vector<std::vector<t_jpatchline *>> cords{cords_of(p, b)};
    while (!stack.empty()) {
        frame &f = stack.back();
        if (f.next >= cords.back().size()) {
            stack.pop_back();
            cords.pop_back();
            continue;
        }
        // next advances before anything is pushed, because push_back may move the frames and leave
        // f dangling. Nothing below the push may use f.
        t_jpatchline *l = cords.back()[f.next++];
        // Follows cords from source to destination only. A nonzero b_temp, whatever bit it holds,
        // counts as visited, which ends the walk on loops. Marks left from earlier therefore block
        // the path through those boxes.
        if (l->box1 != f.box || !l->box2 || l->box2->b_temp != 0) continue;
        l->box2->b_temp = 1;
        ++x->tempmark;
        stack.push_back({l->box2, 0});
        cords.push_back(cords_of(p, l->box2));
    }
}

}  // extern "C"
