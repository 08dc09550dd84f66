// Walking and searching patcher trees, and the small questions a patcher
// answers about itself: its walks with their flags, text search, connected
// boxes, nearest neighbours, the per-object callbacks of whole-tree
// commands, the class factories that make objects in any class name space,
// and the wrapped dictionaries of marked boxes and cords.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_walks.h"

using namespace qor::patcher;

namespace {

// Upper bound that folded applies to patterns and candidates alike, so a search compares at most
// the first 2047 characters of a text.
constexpr long kPatternChars = 2047;

// Callers test one pointer instead of checking the type and casting separately; an object that is
// not a patcher becomes null.
t_jpatcher *patcher(object *p) { return is_patcher(p) ? as_patcher(p) : nullptr; }

// Grows a sysmem array of n entries of size bytes so that one more fits.
template <typename T>
bool grow(T **items, long count, long *capacity) {
    // The count is the number of slots in use, so a count equal to the capacity means full. An
    // array that starts as null with count and capacity 0 takes the growing path on its first
    // append.
    if (count < *capacity) return true;
    // Capacity doubles from a floor of 8: 0 becomes 8, 8 becomes 16, 16 becomes 32.
    const long wanted = std::max(8L, *capacity * 2);
    auto *bigger = reinterpret_cast<T *>(*items ? sysmem_resizeptr(*items, static_cast<unsigned long>(wanted * sizeof(T)))
                                           : sysmem_newptr(static_cast<long>(wanted * sizeof(T))));
    // On failure neither the pointer nor the capacity is changed, so the caller's count still
    // describes the array it had. Callers must test the result before writing the new slot.
    if (!bigger) return false;
    *items = bigger;
    *capacity = wanted;
    return true;
}

// A new sysmem array of object atoms, or null when empty.
atom *object_atoms(const std::vector<object *> &items, long *count) {
    *count = 0;
    if (items.empty()) return nullptr;
    auto *out = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(items.size() * sizeof(atom))));
    // A failed allocation looks like an empty list to the caller: null, with the count still 0.
    // The count is filled in only once the atoms exist.
    if (!out) return nullptr;
    for (size_t i = 0; i < items.size(); ++i) atom_setobj(out + i, items[i]);
    *count = static_cast<long>(items.size());
    return out;
}

// Compares bytes as they are, so both strings must have gone through folded with the same case
// setting. Without the whole flag, "met" matches "metro"; with it, only "metro" does.
bool matches(const std::string &candidate, const std::string &pattern, long flags) {
    if (flags & JPATCHER_FIND_WHOLE) return candidate == pattern;
    return candidate.find(pattern) != std::string::npos;
}

// The abstraction flag on the patcher and on every patcher below it that
// was not read from a file of its own (an abstraction keeps its own).
void set_class_tree(object *p, char on) {
    // A work list replaces recursion, so deep nesting costs heap rather than call stack.
    // Everything put on it must be a patcher, because as_patcher is applied without a check; the
    // callers test the root and the loop below tests the rest.
    std::vector<object *> todo{p};
    while (!todo.empty()) {
        object *at = todo.back();
        todo.pop_back();
        as_patcher(at)->abstraction = on;
        // A subpatcher with a nonzero vol is not queued, which also leaves out whatever is nested
        // beneath it. The root gets the flag whatever its own vol is.
        for (t_jbox *b : boxes_of(at))
            for (object *sub : subpatchers_of(b->b_firstin))
                if (is_patcher(sub) && sub != at && as_patcher(sub)->vol == 0) todo.push_back(sub);
    }
}

// --- The patcher's messages -------------------------------------------------------------------

void *jpatcher_iterate_message(object *p, t_jpatcher_iterate_fn fn, void *data, long flags, t_jbox **out) {
    // The returned object and the box written through out are separate answers: the first is set
    // only when the patcher itself stopped the walk.
    return jpatcher_iterate_flags(p, fn, data, flags, out);
}

void jpatcher_traverseclear_message(object *p) { jpatcher_traverseclear(p); }

long jpatcher_find_message(object *p, const char *text, long flags, long *count, atom **ids, long *count2,
                           atom **records) {
    return jpatcher_find(p, text, flags, count, ids, count2, records);
}

long jpatcher_findconnected_message(object *p, long count, atom *boxes, long *outcount, atom **out) {
    return jpatcher_findconnected(p, count, boxes, outcount, out);
}

long jpatcher_getneighbors_message(object *p, t_jbox *b, long flags, long n, symbol **excluded, long *outcount,
                                   atom **out) {
    return jpatcher_getneighbors(p, b, flags, n, excluded, outcount, out);
}

void jpatcher_dumpboxes(object *p) {
    static symbol *const dump = S("dump");
    for (t_jbox *b : boxes_of(p)) object_method(&b->b_ob, dump);
}

// Sends "enable" with the value to the objects that have such a method, by way of
// jpatcher_setenable_iterfun. Without descend the walk is not asked to enter subpatchers.
void jpatcher_setrock(object *p, void *value, long descend) {
    t_jpatcher_iterate r{jpatcher_setenable_iterfun, value,
                         JPATCHER_ITERATE_SKIPEMPTY | (descend ? JPATCHER_ITERATE_DESCEND : 0)};
    jpatcher_iterate(p, &r);
}

// The type test has to come first, since set_class_tree casts its root unchecked.
void jpatcher_setclass(object *p) {
    if (is_patcher(p)) set_class_tree(p, 1);
}
void jpatcher_clearclass(object *p) {
    if (is_patcher(p)) set_class_tree(p, 0);
}

long jpatcher_getboxnames_message(object *p, long *count, symbol ***names) {
    return jpatcher_getboxnames(p, count, names);
}
t_jbox *jpatcher_getnamedbox_message(object *p, symbol *name) { return jpatcher_getnamedbox(p, name); }

// The number travels inside the pointer-sized return value. A patcher without a line list and an
// object that is no patcher both give 0.
void *jpatcher_getlinecount(object *p) {
    t_jpatcher *x = patcher(p);
    return reinterpret_cast<void *>(static_cast<intptr_t>(x && x->lines ? x->lines->size() : 0));
}

// The box that holds this patcher, or null when it sits in no box.
object *jpatcher_getvnewobj(object *p) { return patcher(p) ? as_patcher(p)->box : nullptr; }
// Goes one level up only: from the patcher to its box, then to the patcher containing that box.
object *jpatcher_getvnewobjparent(object *p) {
    object *box = jpatcher_getvnewobj(p);
    return box ? reinterpret_cast<t_jbox *>(box)->b_patcher : nullptr;
}
// Bound to both "getparent" and "getlocked", so either message is answered with null, which a
// caller reading a number sees as 0.
void *jpatcher_getnothing(object *) { return nullptr; }
// The associated object (the object that owns the patcher), or null; also
// written through the optional out pointer, which is how callers ask for it.
object *jpatcher_getassoc(object *p, object **out) {
    // The out pointer is written even when the answer is null, so a caller's old value does not
    // survive the call.
    object *assoc = patcher(p) ? as_patcher(p)->owner : nullptr;
    if (out) *out = assoc;
    return assoc;
}
void jpatcher_setassoc(object *p, object *assoc) {
    if (t_jpatcher *x = patcher(p)) x->owner = assoc;
}
void *jpatcher_getcompiledflag(object *p) {
    return reinterpret_cast<void *>(static_cast<intptr_t>(patcher(p) ? as_patcher(p)->compiled : 0));
}
void jpatcher_setcompiledflag(object *p, long on) {
    // Stores 0 or 1 whatever nonzero number is sent, so a later "getcompiledflag" answers 1 after
    // a set with 5.
    if (t_jpatcher *x = patcher(p)) x->compiled = on ? 1 : 0;
}
void *jpatcher_getfreed(object *p) {
    return reinterpret_cast<void *>(static_cast<intptr_t>(patcher(p) ? as_patcher(p)->freeing : 0));
}

// True while either name is bound to an object. dspchain_of asks this for patchers without a box,
// to stop before it looks further up.
bool host_being_built() {
    auto bound = [](const char *name) {
        auto *o = static_cast<object *>(S(name)->binding);
        // A binding counts only if its magic word marks it as an object.
        return o && o->magic == QOR_MAGIC;
    };
    return bound("__poly~__") || bound("__pfft~__");
}

// Finds the chain a patcher runs under: its own if set, otherwise the one found by climbing. For
// example, a patcher in a box of Q, where Q has no box and no chain but a creation parent holding
// chain C, gets C at depth 2, provided none of the stops below applies to Q.
object *dspchain_of(object *p, int depth = 0) {
    t_jpatcher *x = patcher(p);
    // The comparisons with p below catch only a patcher that is its own parent. The depth limit
    // ends a climb through a longer loop, with null as the answer.
    if (!x || depth > 4096) return nullptr;
    if (x->dspchain) return x->dspchain;
    // For a patcher in a box the containing patcher alone decides; the owner and the creation
    // parent are not consulted.
    if (x->box) {
        object *parent = reinterpret_cast<t_jbox *>(x->box)->b_patcher;
        return parent != p ? dspchain_of(parent, depth + 1) : nullptr;
    }
    if (host_being_built()) return nullptr;
    // An owner that declares its own chain ends the climb, so the patcher does not inherit one
    // from above.
    if (x->owner && object_attr_getlong(x->owner, S("ownsdspchain"))) return nullptr;
    object *parent = nullptr;
    // The parent comes back through the pointer argument and stays null if the owner writes
    // nothing. The method is looked up first, so owners without it are passed over.
    if (x->owner && zgetfn(x->owner, S("parentpatcher"))) object_method(x->owner, S("parentpatcher"), &parent);
    // Used only when the owner named no parent. The tests run from left to right, so live_serial
    // has to accept the remembered pointer before is_patcher gets to inspect it.
    if (!parent && x->creation_parent && live_serial(x->creation_parent) && is_patcher(x->creation_parent))
        parent = x->creation_parent;
    return parent && parent != p ? dspchain_of(parent, depth + 1) : nullptr;
}

// The answer may be inherited from a patcher further up, so it can differ from the patcher's own
// field, which is what jpatcher_setdspchain changes.
object *jpatcher_getdspchain(object *p, object **out) {
    object *chain = dspchain_of(p);
    if (out) *out = chain;
    return chain;
}

void jpatcher_setdspchain(object *p, object *chain) {
    t_jpatcher *x = patcher(p);
    // Compares with the patcher's own field, not with an inherited chain. Setting the same chain
    // twice sends no messages, which keeps refpatcher and derefpatcher paired.
    if (!x || x->dspchain == chain) return;
    // The old chain is told while the field still points to it, and the new one after the field
    // has changed. A null chain just releases the old one.
    if (x->dspchain) object_method(x->dspchain, S("derefpatcher"), p);
    x->dspchain = chain;
    if (chain) object_method(chain, S("refpatcher"), p);
}

// The chain may belong to a patcher further up, so p goes along to say which patcher is being
// asked about. Without a chain the answer is null.
void *jpatcher_signal_getcpuusage(object *p, void *a, void *b, void *c) {
    object *chain = dspchain_of(p);
    return chain ? object_method(chain, S("getcpuusage_forpatcher"), p, a, b, c) : nullptr;
}

// The parameter layer publishes its hub lookup as the binding of its name.
using hub_fn = object *(*)(object *, long);
object *jpatcher_gethub(object *p, long create) {
    // Looked up on each call rather than kept, so a binding made later is picked up. Until there
    // is one, the answer is null.
    auto fn = qor::kernel::bound_function<hub_fn>("parameter_get_hub_for_patcher");
    return fn && is_patcher(p) ? fn(p, create) : nullptr;
}
object *jpatcher_gethubholder(object *p) { return jpatcher_get_hubholder_ext(p, 0); }

// Read from the top patcher, so a nested patcher answers with the project of the tree it belongs
// to.
object *jpatcher_getproject(object *p) {
    object *top = jpatcher_gettoppatcher(p);
    return patcher(top) ? as_patcher(top)->project : nullptr;
}
// Looks at this patcher's own project field and does not climb to the top patcher as
// jpatcher_getproject does.
void jpatcher_showproject(object *p) {
    if (t_jpatcher *x = patcher(p); x && x->project) object_method(x->project, S("vis"));
}

// The setting is shared by the whole program; the patcher that receives the message plays no part
// in reading or setting it.
void *jpatcher_getdontshowsubpatcher(object *) {
    return reinterpret_cast<void *>(static_cast<intptr_t>(dontshowsubpatchers()));
}
void jpatcher_setdontshowsubpatcher(object *, long on) { set_dontshowsubpatchers(on ? 1 : 0); }

symbol *jpatcher_uniqueglobalpatchername_message(object *p, symbol *name) {
    return jpatcher_uniqueglobalpatchername(p, name);
}

// The handlers have different signatures, so the parameters after the object are a contract with
// whoever sends the message. Changing one means changing its senders too.
void add_query_methods(qorclass *c) {
    add_methods(c, {
        {"iterate", as_method(jpatcher_iterate_message), ARG_DIRECT},
        {"traverseclear", as_method(jpatcher_traverseclear_message), ARG_DIRECT},
        {"find", as_method(jpatcher_find_message), ARG_DIRECT},
        {"findconnected", as_method(jpatcher_findconnected_message), ARG_DIRECT},
        {"getneighbors", as_method(jpatcher_getneighbors_message), ARG_DIRECT},
        {"setrock", as_method(jpatcher_setrock), ARG_DIRECT},
        {"setclass", as_method(jpatcher_setclass), ARG_DIRECT},
        {"clearclass", as_method(jpatcher_clearclass), ARG_DIRECT},
        {"getboxnames", as_method(jpatcher_getboxnames_message), ARG_DIRECT},
        {"getnamedbox", as_method(jpatcher_getnamedbox_message), ARG_DIRECT},
        {"getvnewobj", as_method(jpatcher_getvnewobj), ARG_DIRECT},
        {"getvnewobjparent", as_method(jpatcher_getvnewobjparent), ARG_DIRECT},
        {"getparent", as_method(jpatcher_getnothing), ARG_DIRECT},
        {"getlocked", as_method(jpatcher_getnothing), ARG_DIRECT},
        {"getassoc", as_method(jpatcher_getassoc), ARG_DIRECT},
        {"setassoc", as_method(jpatcher_setassoc), ARG_DIRECT},
        {"getcompiledflag", as_method(jpatcher_getcompiledflag), ARG_DIRECT},
        {"setcompiledflag", as_method(jpatcher_setcompiledflag), ARG_DIRECT},
        {"getfreed", as_method(jpatcher_getfreed), ARG_DIRECT},
        {"getdspchain", as_method(jpatcher_getdspchain), ARG_DIRECT},
        {"setdspchain", as_method(jpatcher_setdspchain), ARG_DIRECT},
        {"signal_getcpuusage", as_method(jpatcher_signal_getcpuusage), ARG_DIRECT},
        {"gethub", as_method(jpatcher_gethub), ARG_DIRECT},
        {"gethubholder", as_method(jpatcher_gethubholder), ARG_DIRECT},
        {"getproject", as_method(jpatcher_getproject), ARG_DIRECT},
        {"showproject", as_method(jpatcher_showproject), ARG_DIRECT},
        {"getdontshowsubpatcher", as_method(jpatcher_getdontshowsubpatcher), ARG_DIRECT},
        {"setdontshowsubpatcher", as_method(jpatcher_setdontshowsubpatcher), ARG_DIRECT},
        {"uniqueglobalpatchername", as_method(jpatcher_uniqueglobalpatchername_message), ARG_DIRECT},
    });
    // Messages a patch may send.
    class_addmethod(c, as_method(jpatcher_dumpboxes), "dumpboxes", ARG_NONE, 0);
    class_addmethod(c, as_method(jpatcher_getlinecount), "getlinecount", ARG_NONE, 0);
}

// The constant exists for its initializer, which files the hook during static initialization.
// add_query_methods is then handed the class through that hook and needs no direct call.
const bool g_queries_filed = [] {
    register_class_registration_hook("jpatcher", add_query_methods);
    return true;
}();

// --- Class factories ------------------------------------------------------------------------------

struct t_classfactory {
    // Must stay the first member: factories are passed around as object pointers and cast back to
    // this struct.
    object ob;
    symbol *name_space;
    // May be null, in which case jpatcher_classfactory_anything makes the object through
    // object_new_typed.
    t_classfactory_fn fn;
};

// Set once by classfactory_initclass. It also serves as the identity test that tells a factory
// from other objects before a cast.
qorclass *g_factory_class = nullptr;

object *classfactory_anything_method(object *f, symbol *s, long argc, atom *argv) {
    return jpatcher_classfactory_anything(f, s, argc, argv);
}

}  // namespace

namespace qor::patcher {

// Brings patterns and candidates into one comparable form; a null text becomes an empty string.
std::string folded(const char *text, bool casesensitive) {
    std::string s = text ? text : "";
    if (s.size() > static_cast<size_t>(kPatternChars)) s.resize(kPatternChars);
    // Works byte by byte. The cast to unsigned char is required because tolower is undefined for
    // negative values other than EOF, which a plain char above 127 can be.
    if (!casesensitive)
        for (char &ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

void classfactory_initclass() {
    // jpatcher_classfactory_new calls this each time, so repeated calls have to be harmless; the
    // class is created and registered once.
    if (g_factory_class) return;
    qorclass *c = class_new("jpatcher_classfactory", nullptr, nullptr, sizeof(t_classfactory), nullptr, 0);
    class_addmethod(c, as_method(classfactory_anything_method), "anything", ARG_ATOMS, 0);
    class_register(psyms().nobox, c);
    g_factory_class = c;
}

}  // namespace qor::patcher

extern "C" {

// --- Walks ---------------------------------------------------------------------------------------

long jpatcher_traverse(object *p, t_jpatcher_traverse_fn fn, void *data, long *result) {
    return jpatcher_traverse_flags(p, fn, data, result, 0);
}

object *jpatcher_iterate_flags(object *p, t_jpatcher_iterate_fn fn, void *data, long flags, t_jbox **out) {
    if (!is_patcher(p) || !fn) {
        if (out) *out = nullptr;
        return nullptr;
    }
    // With this flag the callback sees the patcher itself before any box. A nonzero answer ends
    // the walk there and is reported by returning p, whereas a box that stops the walk is reported
    // through out.
    if ((flags & JPATCHER_ITERATE_ASKFIRST) && fn(data, p)) return p;
    t_jpatcher_iterate r{fn, data, flags};
    t_jbox *stop = jpatcher_iterate(p, &r);
    if (out) *out = stop;
    return nullptr;
}

// The callback clears one patcher at a time and the traversal brings it the others. The result is
// needed only for the call and is dropped.
void jpatcher_traverseclear(object *p) {
    long result = 0;
    jpatcher_traverse_flags(
        p,
        [](object *patcher, void *) -> long {
            jpatcher_clearvisited(patcher);
            return 0;
        },
        nullptr, &result, 0);
}

// --- Search --------------------------------------------------------------------------------------

long jpatcher_find_cb(t_jpatcher_find *r, object *box) {
    // Expects a pattern already folded with the same case flag, since only the candidate is folded
    // here. It returns 0 on hits and misses alike, so a hit does not end the walk.
    if (!r || !box || !r->pattern) return 0;
    auto *b = reinterpret_cast<t_jbox *>(box);
    object *o = jbox_getobject(b);
    const long f = r->flags;
    const bool cs = (f & JPATCHER_FIND_CASESENSITIVE) != 0;
    const std::string pattern = r->pattern;
    bool hit = false;
    // One source is tested for each box, the first branch that applies. With the text and varname
    // flags both set, a box holding text "metro 500" and named "clock" is judged by its text
    // alone; the name counts only for a box without text.
    if (f & JPATCHER_FIND_CLASS) {
        hit = o && matches(folded(object_classname(o)->name, cs), pattern, f);
    } else if ((f & JPATCHER_FIND_TEXT) && b->b_binbuf && b->b_binbuf->a_argc > 0) {
        hit = matches(folded(atombuf_text(b->b_binbuf, 0).c_str(), cs), pattern, f);
    } else if ((f & JPATCHER_FIND_VARNAME) && b->b_name && b->b_name != psyms().empty) {
        hit = matches(folded(b->b_name->name, cs), pattern, f);
    } else if ((f & JPATCHER_FIND_TEXT) && o && zgetfn(o, S("getsummary"))) {
        // The object hands over a new string, which is freed here after the comparison. It stays
        // null if the object writes nothing, and that counts as no match.
        t_string *said = nullptr;
        object_method(o, S("getsummary"), &said);
        if (said) {
            hit = matches(folded(string_getptr(said), cs), pattern, f);
            object_free(said);
        }
    }
    if (!hit) return 0;
    // Hits in the searched patcher itself are kept as boxes. Hits in patchers below it are only
    // counted per patcher.
    if (b->b_patcher == r->patcher) {
        if (grow(&r->boxes, r->count, &r->capacity)) r->boxes[r->count++] = b;
        return 0;
    }
    // The arrays others and hits run in parallel: hits[i] counts the matches in others[i].
    for (long i = 0; i < r->othercount; ++i)
        if (r->others[i] == b->b_patcher) {
            ++r->hits[i];
            return 0;
        }
    // Both arrays share one recorded capacity, so hits grows against a copy and the record changes
    // only when others grows too. At 8 of 8 both go to 16; if others fails, the record stays 8 and
    // hits merely has spare room.
    long hitcapacity = r->othercapacity;
    if (!grow(&r->hits, r->othercount, &hitcapacity) || !grow(&r->others, r->othercount, &r->othercapacity)) return 0;
    r->others[r->othercount] = b->b_patcher;
    r->hits[r->othercount++] = 1;
    return 0;
}

// Returns -1 only for a missing argument. An empty pattern, a non-patcher and a search without
// hits all give 0 with zero counts and null arrays.
long jpatcher_find(object *p, const char *text, long flags, long *count, atom **ids, long *count2, atom **records) {
    if (!text || !count || !ids || !count2 || !records) return -1;
    *count = *count2 = 0;
    *ids = *records = nullptr;
    const std::string pattern = folded(text, (flags & JPATCHER_FIND_CASESENSITIVE) != 0);
    if (pattern.empty() || !is_patcher(p)) return 0;
    t_jpatcher_find r{};
    r.patcher = p;
    // Borrowed from the local string, which must stay unchanged until the walk is over.
    r.pattern = pattern.c_str();
    r.flags = flags;
    t_jpatcher_iterate it{reinterpret_cast<t_jpatcher_iterate_fn>(jpatcher_find_cb), &r,
                          JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_SKIPEMPTY | JPATCHER_ITERATE_BOXES};
    jpatcher_iterate(p, &it);
    // The count is set only if the allocation succeeds, so a caller never sees a count without an
    // array.
    if (r.count > 0 && (*ids = reinterpret_cast<atom *>(sysmem_newptr(r.count * static_cast<long>(sizeof(atom)))))) {
        // A box without an id still takes a slot, as the empty symbol, so the count equals the
        // number of matching boxes kept.
        for (long i = 0; i < r.count; ++i) atom_setsym(*ids + i, r.boxes[i]->b_id ? r.boxes[i]->b_id : psyms().empty);
        *count = r.count;
    }
    // Each record is two atoms, the patcher's id and its number of hits, and count2 counts
    // records. Two hits in A and one in B give A, 2, B, 1 with a count2 of 2, so the array has 4
    // atoms.
    if (r.othercount > 0 &&
        (*records = reinterpret_cast<atom *>(sysmem_newptr(2 * r.othercount * static_cast<long>(sizeof(atom)))))) {
        for (long i = 0; i < r.othercount; ++i) {
            atom_setsym(*records + 2 * i, jpatcher_get_patcherid(r.others[i]));
            atom_setlong(*records + 2 * i + 1, r.hits[i]);
        }
        *count2 = r.othercount;
    }
    // These are working arrays of the search. The two result arrays are separate blocks and pass
    // to the caller.
    if (r.boxes) sysmem_freeptr(r.boxes);
    if (r.others) sysmem_freeptr(r.others);
    if (r.hits) sysmem_freeptr(r.hits);
    return 0;
}

long jpatcher_findconnected(object *p, long count, atom *boxes, long *outcount, atom **out) {
    if (outcount) *outcount = 0;
    if (out) *out = nullptr;
    t_jpatcher *x = patcher(p);
    if (!x || !x->lines || !outcount || !out) return 0;
    // The mark words serve as plain flags and the patcher's mark as a counter.
    for (t_jbox *b : boxes_of(p)) b->b_temp = 0;
    // The counter has to start at 0 together with the cleared box marks, or it would disagree with
    // the number of marked boxes.
    x->tempmark = 0;
    for (long i = 0; i < count && boxes; ++i) {
        object *o = jpatcher_boxfromatom(p, boxes + i);
        if (!o) continue;
        auto *b = reinterpret_cast<t_jbox *>(o);
        // Marks are cleared and collected for this patcher's boxes only, so a box that lives
        // elsewhere is passed over.
        if (b->b_patcher != p) continue;
        // A box listed twice is counted once.
        if (!b->b_temp) {
            b->b_temp = 1;
            ++x->tempmark;
        }
        // Done even for a box already marked, because the mark may stem from an earlier entry and
        // this box's own connections still have to be followed.
        jpatcher_markconnected(p, b);
    }
    std::vector<object *> found;
    // Results come out in the order of the patcher's box list, not in the order of the request.
    // Marks are wiped on the way so that none are left for the next user of these words.
    for (t_jbox *b : boxes_of(p))
        if (b->b_temp) {
            found.push_back(&b->b_ob);
            b->b_temp = 0;
        }
    x->tempmark = 0;
    *out = object_atoms(found, outcount);
    return 0;
}

long jpatcher_getneighbors(object *p, t_jbox *reference, long flags, long n, symbol **excluded, long *outcount,
                           atom **out) {
    if (outcount) *outcount = 0;
    if (out) *out = nullptr;
    if (!is_patcher(p) || !reference || n <= 0 || !outcount || !out) return 0;
    // The search state holds raw pointers into both vectors, so they get their full size of n here
    // and must not be resized while the boxes are visited.
    std::vector<t_jbox *> held(static_cast<size_t>(n));
    std::vector<double> distances(static_cast<size_t>(n));
    const t_rect &r = reference->b_patching_rect;
    // Distances start from the middle of the reference box's lower edge: a box at x 100, y 40, 60
    // wide and 20 high gives the point 130, 60.
    t_jpatcher_neighbors s{reference, r.x + r.width / 2, r.y + r.height, flags, excluded, n, 0, held.data(),
                           distances.data()};
    for (t_jbox *b : boxes_of(p)) jpatcher_getneighbors_iterfun(b, &s);
    std::vector<object *> found;
    // Fewer than n boxes may have qualified, so the state's count sets the limit, not n.
    for (long i = 0; i < s.count; ++i) found.push_back(&held[static_cast<size_t>(i)]->b_ob);
    *out = object_atoms(found, outcount);
    return 0;
}

// --- Callbacks of whole-tree commands --------------------------------------------------------------

long jpatcher_setenable_iterfun(void *value, object *o) {
    static symbol *const enable = S("enable");
    // Objects without the method are skipped, and the answer 0 carries no request to stop.
    if (o && zgetfn(o, enable)) object_method(o, enable, value);
    return 0;
}

long jpatcher_allowmod_fun(object *p, void *) {
    // Applies only to patchers whose vol is 0; the others keep their setting.
    if (t_jpatcher *x = patcher(p); x && x->vol == 0) x->allowmod = 1;
    return 0;
}

// Unlike the other callbacks here, this one passes the object's own answer back to its caller. An
// object without the method gives 0.
long jpatcher_imbedboxes(object *o, atom *a) {
    static symbol *const imbed = S("imbed");
    if (!o || !zgetfn(o, imbed)) return 0;
    return reinterpret_cast<intptr_t>(object_method(o, imbed, a));
}

long jpatcher_notifypreview_fun(void *value, object *o) {
    static symbol *const notifypreview = S("notifypreview");
    if (o && zgetfn(o, notifypreview)) object_method(o, notifypreview, value);
    return 0;
}

// --- Saving marked boxes and cords -----------------------------------------------------------------

long jpatcher_appendobjtoatomarray(object *o, t_jpatcher_atomarray *r) {
    if (!o || !r || !r->key) return -1;
    bool failed = false;
    t_dictionary *wrapped = wrapped_dictionary_of(o, r->key, &failed);
    // Null alone is not an error. Only the failed flag separates an object with nothing to store
    // from a real failure.
    if (!wrapped) return failed ? -1 : 0;
    if (!grow(&r->atoms, r->count, &r->capacity)) {
        object_error(o, "jpatcher_appendobjtoatomarray: out of memory");
        // The dictionary belongs to this function until it is stored in the array, so it has to be
        // freed on this way out.
        object_free(wrapped);
        return -1;
    }
    atom_setobj(r->atoms + r->count++, reinterpret_cast<object *>(wrapped));
    return 0;
}

long jpatcher_maybeappendboxtoatomarray(t_jbox *b, t_jpatcher_atomarray *r) {
    // A box's mark is judged through its patcher, whereas a cord's mark is read straight from the
    // cord below. Unmarked ones return 0 and leave the array as it is.
    if (!b || !jpatcher_box_checktemp(b->b_patcher, b)) return 0;
    return jpatcher_appendobjtoatomarray(&b->b_ob, r);
}

long jpatcher_maybeappendlinetoatomarray(t_jpatchline *l, t_jpatcher_atomarray *r) {
    if (!l || !l->tempmark) return 0;
    return jpatcher_appendobjtoatomarray(&l->ob, r);
}

// --- Class factories ---------------------------------------------------------------------------------

object *jpatcher_getclassfactory(object *p) {
    // An object that is not a patcher is treated as using the box name space, which is served by
    // the object bound to pound_N rather than by a registered factory.
    symbol *space = is_patcher(p) ? as_patcher(p)->classnamespace : psyms().box;
    if (!space || space == psyms().box || space == psyms().empty)
        return static_cast<object *>(psyms().pound_N->binding);
    static symbol *const registry = S("jpatcher_classfactory");
    // One factory is kept for each name space, so later calls for the same space find the one
    // registered first.
    if (auto *f = static_cast<object *>(object_findregistered(registry, space))) return f;
    object *f = jpatcher_classfactory_new(space, nullptr);
    if (!f) return nullptr;
    // A refused registration frees the newcomer.
    return static_cast<object *>(object_register(registry, space, f));
}

object *jpatcher_classfactory_new(symbol *name_space, t_classfactory_fn fn) {
    // The class must exist before object_alloc can use it, so the first factory made also sets up
    // the class.
    classfactory_initclass();
    if (!name_space) return nullptr;
    auto *f = static_cast<t_classfactory *>(object_alloc(g_factory_class));
    if (!f) return nullptr;
    f->name_space = name_space;
    f->fn = fn;
    return &f->ob;
}

object *jpatcher_classfactory_anything(object *factory, symbol *classname, long argc, atom *argv) {
    // The class test guards the cast below; any object of another class gets null.
    if (!factory || !classname || object_class(factory) != g_factory_class) return nullptr;
    auto *f = reinterpret_cast<t_classfactory *>(factory);
    object *made = f->fn ? f->fn(f->name_space, classname, argc, argv)
                         : static_cast<object *>(object_new_typed(f->name_space, classname, argc, argv));
    // Recorded even when creation failed, so a null result replaces the previous newest object
    // instead of leaving it to be mistaken for this one.
    qor::kernel::set_newest_object(made);
    return made;
}

}  // extern "C"
