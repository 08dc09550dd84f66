// Walking a patcher's boxes and the subpatchers below them.
#include <algorithm>
#include <cstring>

#include "patcher/model/patcher_tree.h"

namespace qor::patcher {

// Copies a patcher's boxes and cords into vectors, keeps an index from each box to its cords, and
// calls functions over the patchers and boxes below a patcher. The index is a set of linked
// chains, one per box, which added() and removed() keep in step and cords_of() reads.
// jpatcher_traverse_flags() calls its function on patchers, jpatcher_iterate() on boxes or the
// objects in them. Both recurse through subpatchers_of() and loop over the copies made here, so a
// callback may change a patcher's list during the walk.
std::vector<t_jbox *> boxes_of(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->boxes) return {};
    return std::vector<t_jbox *>(as_patcher(p)->boxes->begin(), as_patcher(p)->boxes->end());
}

std::vector<t_jpatchline *> lines_of(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->lines) return {};
    return std::vector<t_jpatchline *>(as_patcher(p)->lines->begin(), as_patcher(p)->lines->end());
}

// A null b asks for the cords with an open end, found by a pass over the whole list. For a box,
// the index answers instead. link() puts each new entry at the head of its chain, so the result is
// sorted with the list's before().
std::vector<t_jpatchline *> cords_of(object *p, const t_jbox *b) {
    if (!is_patcher(p) || !as_patcher(p)->lines) return {};
    const cord_list &lines = *as_patcher(p)->lines;
    if (!b) {  // cords with an open end
        std::vector<t_jpatchline *> out;
        for (t_jpatchline *l : lines)
            if (!l->box1 || !l->box2) out.push_back(l);
        return out;
    }
    std::vector<t_jpatchline *> out;
    lines.index().each(b, [&out](t_jpatchline *l) { out.push_back(l); });
    std::sort(out.begin(), out.end(), [&lines](t_jpatchline *a, t_jpatchline *c) { return lines.before(a, c); });
    return out;
}

// An entry sits in up to two chains, one for each end, and s says which pair of pointers belongs
// to this chain. A neighbour may hold the same box at its other end, hence side(). With cord 1
// from A to B already linked, linking cord 2 from B to C at s = 0 sets cord1.prev[1], not prev[0].
void cords_by_box::link(entry &e, int s) {
    const t_jbox *b = e.ends[s];
    auto *at = first_.find(b);
    entry *first = at ? at->value : nullptr;
    e.prev[s] = nullptr;
    e.next[s] = first;
    if (first) first->prev[side(first, b)] = &e;
    if (at)
        at->value = &e;
    else
        first_.put({b, &e});
}

// The head of a chain has no prev, so removing it must also move the map on to the next entry.
// When it was the only entry, the box leaves the map, which thus holds no empty chains.
void cords_by_box::unlink(entry &e, int s) {
    const t_jbox *b = e.ends[s];
    if (e.next[s]) e.next[s]->prev[side(e.next[s], b)] = e.prev[s];
    if (e.prev[s])
        e.prev[s]->next[side(e.prev[s], b)] = e.next[s];
    else if (e.next[s])
        first_.put({b, e.next[s]});
    else
        first_.erase(b);
}

void cords_by_box::added(t_jpatchline *l, entry &e) {
    e.cord = l;
    e.ends[0] = l->box1;
    // A cord from a box to itself is linked once. With both slots on one box, side() could not
    // tell them apart and the cord would be listed twice.
    e.ends[1] = l->box2 != l->box1 ? l->box2 : nullptr;
    for (int s = 0; s < 2; ++s)
        if (e.ends[s]) link(e, s);
}

// Works from the ends stored by added(), not from the cord, whose boxes may have changed since.
void cords_by_box::removed(t_jpatchline *, entry &e) {
    for (int s = 0; s < 2; ++s)
        if (e.ends[s]) unlink(e, s);
}

std::vector<object *> subpatchers_of(object *o, void *data) {
    std::vector<object *> out;
    if (!o) return out;
    for (long index = 0;;) {
        const long before = index;
        // The object moves index on itself. An answer that leaves index where it was ends the loop
        // and is not kept.
        object *sub = object_subpatcher(o, &index, data);
        if (!sub || index == before) break;
        out.push_back(sub);
        if (out.size() > 65536) break;  // an object that never stops answering
    }
    return out;
}

bool copy_bounded(char *out, size_t size, const char *text) {
    if (!out || size == 0) return false;
    const size_t n = text ? std::strlen(text) : 0;
    // The terminating zero needs room too: a buffer of 4 holds "abc" but not "abcd", which leaves
    // an empty string. A null text counts as empty and succeeds.
    if (n >= size) {
        out[0] = 0;
        return false;
    }
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
    return true;
}

namespace {

// Saved in a file of its own: an abstraction or a top-level document.
bool saved_in_own_file(object *p) {
    return is_patcher(p) && (as_patcher(p)->vol != 0 || as_patcher(p)->abstraction);
}

// Walks the boxes with the same record; true when the walk is to end.
bool traverse_boxes(object *p, t_jpatcher_traverse *r) {
    for (t_jbox *b : boxes_of(p))
        if (jpatcher_traverse_iterfun(b, r)) return true;
    return false;
}

}  // namespace

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

long jpatcher_traverse_iterfun(t_jbox *b, t_jpatcher_traverse *r) {
    if (!b || !r || !r->fn) return 0;
    object *o = b->b_firstin;
    if (!o) return 0;
    for (object *sub : subpatchers_of(o, r->data)) {
        if ((r->flags & JPATCHER_TRAVERSE_SKIPFILES) && saved_in_own_file(sub)) continue;
        // Stored before the callback and the descent, so a patcher reached again, even from inside
        // itself, is passed over.
        if (r->visited) {
            object *seen = nullptr;
            symbol *key = gensym(std::to_string(reinterpret_cast<uintptr_t>(sub)).c_str());
            if (hashtab_lookup(r->visited, key, &seen) == 0) continue;
            hashtab_storeflags(r->visited, key, sub, 1);
        }
        if (!(r->flags & JPATCHER_TRAVERSE_POSTORDER)) {
            // Before the descent, a nonzero answer ends the walk or, with SKIPONLY, just leaves
            // out this patcher's contents. In post-order it ends the walk whatever SKIPONLY says.
            if (r->fn(sub, r->data)) {
                if (r->flags & JPATCHER_TRAVERSE_SKIPONLY) continue;
                return 1;
            }
        }
        if (is_patcher(sub) && traverse_boxes(sub, r)) return 1;
        if ((r->flags & JPATCHER_TRAVERSE_POSTORDER) && r->fn(sub, r->data)) return 1;
    }
    return 0;
}

// Returns the box at this level when the walk stops, even if the stop came from deep inside it.
// The caller of jpatcher_iterate() therefore gets a box of the patcher it passed in.
t_jbox *jpatcher_iterate_iterfun(t_jbox *b, t_jpatcher_iterate *r) {
    if (!b || !r || !r->fn) return nullptr;
    const long f = r->flags;
    object *o = b->b_firstin;
    object *target = (f & JPATCHER_ITERATE_BOXES) ? &b->b_ob : (o ? o : &b->b_ob);
    if ((f & JPATCHER_ITERATE_SKIPEMPTY) && !(f & JPATCHER_ITERATE_BOXES) && !o) return nullptr;
    if (r->fn(r->data, target)) return b;
    if (!(f & JPATCHER_ITERATE_DESCEND) || !o) return nullptr;
    for (object *sub : subpatchers_of(o, r->data)) {
        if (!is_patcher(sub)) continue;
        if ((f & JPATCHER_ITERATE_BOXNAMESPACE) && as_patcher(sub)->classnamespace != psyms().box) continue;
        if ((f & JPATCHER_ITERATE_PLAINSUBPATCHERS) &&
            (!is_patcher(o) || (as_patcher(o)->filename && as_patcher(o)->filename != psyms().empty)))
            continue;
        // Here a nonzero answer means skip this subpatcher, while for a box or its object it ends
        // the walk.
        if ((f & JPATCHER_ITERATE_ASKFIRST) && r->fn(r->data, sub)) continue;
        if (jpatcher_iterate(sub, r)) return b;
    }
    return nullptr;
}

t_jbox *jpatcher_iterate(object *p, t_jpatcher_iterate *r) {
    for (t_jbox *b : boxes_of(p))
        if (t_jbox *stop = jpatcher_iterate_iterfun(b, r)) return stop;
    return nullptr;
}

long jpatcher_applyfunc(void *item, t_jpatcher_applyfunc *r) {
    if (r && r->fn) r->fn(item, r->a, r->b, r->c);
    return 0;
}

void jpatcher_clearvisited(object *p) {
    if (is_patcher(p)) as_patcher(p)->visited = 0;
}

// The return value is 0 in every case; the outcome is in *result. That is the function's own
// answer when it stopped on p itself, and 1 when it stopped further down. No visited table is set,
// so a patcher reported twice is visited twice.
long jpatcher_traverse_flags(object *p, t_jpatcher_traverse_fn fn, void *data, long *result, long flags) {
    if (result) *result = 0;
    if (!is_patcher(p) || !fn) return 0;
    long stop = 0;
    if (!(flags & JPATCHER_TRAVERSE_POSTORDER)) stop = fn(p, data);
    if (!stop) {
        t_jpatcher_traverse r{fn, data, flags, nullptr};
        for (t_jbox *b : boxes_of(p)) {
            if (jpatcher_traverse_iterfun(b, &r)) {
                stop = 1;
                break;
            }
        }
        if (!stop && (flags & JPATCHER_TRAVERSE_POSTORDER)) stop = fn(p, data);
    }
    if (result) *result = stop;
    return 0;
}

}  // extern "C"
