// Box ids, scripting names, name paths, box-id paths and monikers.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_tree.h"

using namespace qor::patcher;

namespace {

// Longest scripting name, path element and box id the patcher layer keeps.
constexpr size_t kNameMax = 511;
constexpr size_t kElementMax = 2047;
constexpr size_t kIdMax = 255;

bool empty(symbol *s) { return !s || s == psyms().empty; }

symbol *poly_class() { return S("poly~"); }

// Null when the object has no subpatcher at index 0.
object *first_subpatcher(object *o) {
    if (!o) return nullptr;
    long index = 0;
    return object_subpatcher(o, &index, nullptr);
}

// The patcher a found box leads into: the instance, the object when it is a
// patcher, else the object's first subpatcher.
object *patcher_below(t_jbox *b, object *instance) {
    if (instance) return instance;
    object *o = jbox_getobject(b);
    return is_patcher(o) ? o : first_subpatcher(o);
}

// The enclosing patcher; at the top, a poly~ owner's parent patcher.
object *parent_for_path(object *p) {
    if (object *parent = jpatcher_getparentpatcher(p)) return parent;
    object *assoc = nullptr;
    // The method is looked for before it is called, as a patcher need not have one.
    if (zgetfn(p, S("getassoc"))) object_method(p, S("getassoc"), &assoc);
    if (assoc && object_classname(assoc) == poly_class() && zgetfn(assoc, S("parentpatcher"))) {
        object *parent = nullptr;
        object_method(assoc, S("parentpatcher"), &parent);
        return parent;
    }
    return nullptr;
}

using lookup_fn = t_jbox *(*)(object *, symbol *);

// One element by name or id, with the "name.N" form selecting instance N of a poly~.
t_jbox *one_element(object *p, symbol *name, object **instance, lookup_fn lookup, bool needinstance) {
    if (instance) *instance = nullptr;
    if (!is_patcher(p) || !name) return nullptr;
    // The whole text is tried first, so a box really named "synth.3" wins over instance 3 of
    // "synth".
    if (t_jbox *b = lookup(p, name)) return b;
    const char *text = name->name;
    const size_t len = std::strlen(text);
    if (len < 2) return nullptr;
    if (len > kElementMax) {
        object_error(p, "name path element too long (%zu characters)", len);
        return nullptr;
    }
    // Scans back from the end for a dot followed by a positive number. "synth.3" gives base
    // "synth" and n 3, and "a.b.2" gives base "a.b". Stopping at 1 keeps the base from being
    // empty.
    for (size_t i = len - 1; i >= 1; --i) {
        if (text[i] != '.') continue;
        const long n = std::strtol(text + i + 1, nullptr, 10);
        if (n <= 0) continue;
        t_jbox *b = lookup(p, gensym(std::string(text, i).c_str()));
        // The first dot with a number decides; shorter bases are not tried.
        if (!b) return nullptr;
        object *o = jbox_getobject(b);
        if (o && object_classname(o) == poly_class()) {
            // Instances are numbered from 1 in names but from 0 in object_subpatcher: "synth.3"
            // asks for index 2.
            long index = n - 1;
            object *sub = object_subpatcher(o, &index, nullptr);
            if (instance) *instance = sub;
            if (!sub && needinstance) return nullptr;
        }
        // For a box that holds no poly~ the number selects nothing, and the instance stays null.
        return b;
    }
    return nullptr;
}

t_jbox *by_name(object *p, symbol *s) { return jpatcher_getnamedbox(p, s); }
t_jbox *by_id(object *p, symbol *s) { return jpatcher_getboxfromid(p, s); }

bool has_attribute(object *o, symbol *name) { return o && name && object_attr_get(o, name) != nullptr; }

bool name_in_table(object *p, symbol *name) { return is_patcher(p) && jpatcher_getnamedbox(p, name) != nullptr; }

// Finds a patcher by its marker name in a registered table. Null when the table is not registered
// or has no such name.
object *marker_patcher(symbol *name) {
    auto *table = static_cast<t_hashtab *>(object_findregistered(psyms().nobox, S("__pattr_marker_tab")));
    object *p = nullptr;
    if (table && name) hashtab_lookup(table, name, &p);
    return p;
}

void unset_to_notifier(object *, symbol *s, short, atom *) {
    // Runs from the deferred queue, so the binding is read again: the notifier may have gone since
    // the call was queued.
    if (auto *notifier = static_cast<object *>(S("##varname_notifier##")->binding)) object_notify(notifier, psyms().varname_unset, s);
}

// The magic is checked before the class name is asked for, because a moniker argument may be any
// object.
bool is_dictionary(object *o) { return o && o->magic == QOR_MAGIC && object_classname(o) == psyms().dictionary; }

// The keys of a moniker, made symbols once: every box and cord an edit
// records is named by one, and undo and redo read them back.
struct moniker_symbols {
    symbol *type = S("type"), *id = S("id"), *box1 = S("box1"), *box2 = S("box2"), *outletnum = S("outletnum"),
           *inletnum = S("inletnum"), *isfirstin = S("isfirstin");
};
const moniker_symbols &msyms() {
    // Built on the first call rather than at program load.
    static const moniker_symbols s;
    return s;
}

// A missing key gives null, which callers compare or pass on without a separate test.
symbol *dict_sym(t_dictionary *d, symbol *key) {
    symbol *v = nullptr;
    if (dictionary_getsym(d, key, &v) != 0) return nullptr;
    return v;
}

bool dict_long(t_dictionary *d, symbol *key, t_atom_long *v) {
    *v = 0;
    // False means the key is missing or unreadable, which lets a caller tell that from a stored 0.
    // The value is 0 in both cases.
    return dictionary_hasentry(d, key) && dictionary_getlong(d, key, v) == 0;
}

}  // namespace

namespace qor::patcher {

// Queues the notice for later instead of sending it now. Without a notifier or a name there is
// nothing to queue.
void queue_varname_unset(object *, symbol *name) {
    auto *notifier = static_cast<object *>(S("##varname_notifier##")->binding);
    if (notifier && !empty(name)) defer_low(notifier, as_method(unset_to_notifier), name, 0, nullptr);
}

// A named box leaving its patcher: the name notifier hears it later.
void box_names_leaving(t_jbox *b) {
    // Only the box the name table points to counts as the name's owner; another box with the same
    // text in b_name leaves without a notice.
    if (b && !empty(b->b_name) && jpatcher_getnamedbox(b->b_patcher, b->b_name) == b)
        queue_varname_unset(b->b_patcher, b->b_name);
}

}  // namespace qor::patcher

extern "C" {

// --- Ids ---------------------------------------------------------------------------------------

t_jbox *jpatcher_getboxfromid(object *p, symbol *id) {
    if (!is_patcher(p) || !id) return nullptr;
    t_jpatcher *x = as_patcher(p);
    // Every linked box is in the cache under its id, so a miss is an answer:
    // ids are checked for every new box and looked up for every cord, and a
    // walk of the box list here would make loading quadratic.
    // The cache lives from before the first box is linked until after the
    // last is freed.
    if (!x->idcache) return nullptr;
    const auto *at = x->idcache->find(id);
    return at ? at->value : nullptr;
}

// Counts up until it meets a free id. With counter 7 the id is "obj-7", or "obj-u1-7" under the
// prefix "u1". The counter moves on even when a candidate is taken, so later calls do not try it
// again.
symbol *jpatcher_newobjid(object *p) {
    if (!is_patcher(p)) return nullptr;
    t_jpatcher *x = as_patcher(p);
    bool prefixed = !empty(x->boxidprefix);
    // "obj-", the prefix, "-" and a counter of up to 20 digits.
    if (prefixed && std::strlen(x->boxidprefix->name) + 25 > kIdMax) {
        // A prefix that leaves no room for the counter would make every id the same.
        object_error(p, "boxidprefix too long: using plain box ids");
        // Only this call drops the prefix; the patcher keeps it, so the next call posts the error
        // again.
        prefixed = false;
    }
    for (;;) {
        // One byte more than the longest id, for the terminator.
        char text[kIdMax + 1];
        const long n = static_cast<long>(x->boxcounter++);
        // Every box made without a free id of its own comes here: the digits
        // are written directly.
        char *at = text;
        std::memcpy(at, "obj-", 4);
        at += 4;
        if (prefixed) {
            const size_t length = std::strlen(x->boxidprefix->name);
            std::memcpy(at, x->boxidprefix->name, length);
            at += length;
            *at++ = '-';
        }
        // std::to_chars writes no terminator, so the end it returns is needed to place one.
        at = std::to_chars(at, text + kIdMax, n).ptr;
        *at = 0;
        symbol *id = gensym(text);
        if (!jpatcher_getboxfromid(p, id)) return id;
    }
}

// Used by box-id paths: "obj-3.2" fails if that poly~ has no second instance, rather than falling
// back to the box.
t_jbox *jpatcher_getboxfromid_ex(object *p, symbol *id, object **instance) {
    return one_element(p, id, instance, by_id, true);
}

// --- Scripting names ---------------------------------------------------------------------------

t_jbox *jpatcher_getnamedbox(object *p, symbol *name) {
    if (!is_patcher(p) || !name || !as_patcher(p)->nametable) return nullptr;
    object *b = nullptr;
    // On a miss b keeps its null.
    hashtab_lookup(as_patcher(p)->nametable, name, &b);
    return reinterpret_cast<t_jbox *>(b);
}

t_jbox *jpatcher_getnamedbox_ex(object *p, symbol *name, object **instance) {
    return one_element(p, name, instance, by_name, false);
}

long jpatcher_getboxnames(object *p, long *count, symbol ***names) {
    if (!count || !names) return -1;
    *count = 0;
    *names = nullptr;
    // A patcher without names is no error: the result is 0 with an empty list.
    if (!is_patcher(p) || !as_patcher(p)->nametable) return 0;
    return hashtab_getkeys(as_patcher(p)->nametable, count, names);
}

// Returns the name itself when it is free, else the name with the first free index in brackets. It
// only chooses: the name is not entered in the table here.
symbol *jpatcher_uniqueboxname(object *p, symbol *name) {
    if (!name) return nullptr;
    if (std::strlen(name->name) > kNameMax) {
        object_error(p, "scripting name too long (more than %zu characters)", kNameMax);
        return nullptr;
    }
    if (!name_in_table(p, name)) return name;
    // The smallest free index: the search starts where the last one for this
    // base ended, as every index below that is still taken (a name leaving
    // the table forgets the hints). Many boxes named from one class, as a
    // load of parameters names them, cost one probe each, not one per box
    // before them.
    t_jpatcher *x = as_patcher(p);
    if (!x->namehints) x->namehints = new flat_map<symbol *, long>;
    auto *hint = x->namehints->find(name);
    const long first = hint ? hint->value : 1;
    const size_t base = std::strlen(name->name);
    // The room beyond the longest name holds the brackets, up to 19 digits and the terminator, so
    // the length test after printing sees the whole number.
    char candidate[kNameMax + 32];
    std::memcpy(candidate, name->name, base);
    for (long n = first;; ++n) {
        const int digits = std::snprintf(candidate + base, sizeof candidate - base, "[%ld]", n);
        if (base + static_cast<size_t>(digits) > kNameMax) {
            object_error(p, "scripting name too long (more than %zu characters)", kNameMax);
            return nullptr;
        }
        symbol *s = gensym(candidate);
        if (!name_in_table(p, s)) {
            // The hint is the index just handed out, not the next one, since the caller may never
            // use the name. With "slider", "slider[1]" and "slider[2]" taken, the result is
            // "slider[3]" and the hint 3.
            x->namehints->put({name, n});
            return s;
        }
    }
}

// The patcher is told first, then the program-wide notifier if one is bound.
void jpatcher_varname_set(object *p, symbol *name) {
    if (!name) return;
    if (p) object_notify(p, psyms().varname_set, name);
    if (auto *notifier = static_cast<object *>(S("##varname_notifier##")->binding))
        object_notify(notifier, psyms().varname_set, name);
}

// Tells the notifier at once, unlike queue_varname_unset, and does not tell the patcher.
void jpatcher_varname_unset(object *, symbol *name) {
    if (!name) return;
    if (auto *notifier = static_cast<object *>(S("##varname_notifier##")->binding))
        object_notify(notifier, psyms().varname_unset, name);
}

// Gives the box a name, picking a free numbered one when another box in the patcher has it. Null
// clears the name. On a name that is too long the box keeps its old one.
void jbox_setname(t_jbox *b, symbol *name) {
    if (!b) return;
    if (!name) name = psyms().empty;
    // Symbols are unique by text, so comparing pointers is enough, and setting the same name again
    // sends nothing.
    if (name == b->b_name) return;
    object *p = b->b_patcher;
    if (std::strlen(name->name) > kNameMax) {
        object_error(&b->b_ob, "scripting name too long (more than %zu characters)", kNameMax);
        return;
    }
    t_jbox *holder = empty(name) ? nullptr : jpatcher_getnamedbox(p, name);
    if (holder && holder != b) {
        std::string base = name->name;
        // A trailing index is taken off before a new one is added: a clash on "slider[4]" tries
        // "slider[1]", "slider[2]" and so on, not "slider[4][1]".
        if (!base.empty() && base.back() == ']') {
            const size_t open = base.rfind('[');
            if (open != std::string::npos) base.resize(open);
        }
        symbol *chosen = nullptr;
        for (long n = 1; !chosen; ++n) {
            const std::string candidate = base + "[" + std::to_string(n) + "]";
            if (candidate.size() > kNameMax) {
                object_error(&b->b_ob, "scripting name too long (more than %zu characters)", kNameMax);
                return;
            }
            symbol *s = gensym(candidate.c_str());
            t_jbox *found = jpatcher_getnamedbox(p, s);
            // The search has reached the box's own present name, so it stays. A box called
            // "slider[1]" that asks for the taken name "slider" is left alone and nobody is
            // notified.
            if (found == b) return;
            if (!found) chosen = s;
        }
        // Recorded so that jpatcher_getnamechange can turn the requested name into the one really
        // given.
        jpatcher_appendnamechange(p, name, chosen);
        name = chosen;
    }
    if (!empty(b->b_name)) {
        // Must come before b_name changes, because it looks the old name up in the table to see
        // whether this box owns it.
        box_names_leaving(b);
        jpatcher_boxnotify(p, b, psyms().varname_unset);
    }
    // Stored between the two notices: the unset call is made with the old name still in the box,
    // the set call with the new one.
    b->b_name = name;
    if (!empty(name)) jpatcher_boxnotify(p, b, psyms().varname_set);
}

// --- Paste bookkeeping -------------------------------------------------------------------------

void jpatcher_appendnamechange(object *p, symbol *oldname, symbol *newname) {
    // Changes are recorded only while the patcher has a namechanges dictionary; otherwise the call
    // does nothing.
    if (!is_patcher(p) || !as_patcher(p)->namechanges || !oldname || !newname) return;
    dictionary_appendsym(as_patcher(p)->namechanges, oldname, newname);
}

// Falls back to the name it was given, so a caller can pass every name through it, renamed or not.
symbol *jpatcher_getnamechange(object *p, symbol *name) {
    symbol *renamed = nullptr;
    if (is_patcher(p) && as_patcher(p)->namechanges && name &&
        dictionary_getsym(as_patcher(p)->namechanges, name, &renamed) == 0 && renamed)
        return renamed;
    return name;
}


void jpatcher_setoffset(object *p, double x, double y) {
    if (!is_patcher(p)) return;
    as_patcher(p)->pasteoffset[0] = x;
    as_patcher(p)->pasteoffset[1] = y;
}

void jpatcher_getoffset(object *p, double *x, double *y) {
    // Either pointer may be null, and an object that is no patcher gives 0.
    if (x) *x = is_patcher(p) ? as_patcher(p)->pasteoffset[0] : 0;
    if (y) *y = is_patcher(p) ? as_patcher(p)->pasteoffset[1] : 0;
}

// --- Name paths ----------------------------------------------------------------------------------

long jpatcher_namepath_symarray_new(symbol *path, symbol ***elements) {
    // Splits a path at runs of colons into a null-terminated array, which the caller frees with
    // sysmem_freeptr. Returns the number of elements, or -1 on failure. "a::b" gives two elements.
    if (!elements) return -1;
    *elements = nullptr;
    // A null path is no error, but it leaves no array to free.
    if (!path) return 0;
    const char separator = ':';
    std::vector<symbol *> parts;
    const char *t = path->name;
    // A leading separator stands for the word "global": "::main::vol" becomes "global", "main",
    // "vol".
    if (*t == separator) parts.push_back(S("global"));
    while (*t) {
        while (*t == separator) ++t;
        const char *start = t;
        while (*t && *t != separator) ++t;
        // Nothing follows the last separators, so "a::" gives only "a".
        if (t == start) break;
        const size_t len = static_cast<size_t>(t - start);
        if (len > kElementMax) {
            object_error(nullptr, "name path element too long (more than %zu characters)", kElementMax);
            return -1;
        }
        parts.push_back(gensym(std::string(start, len).c_str()));
    }
    auto *out = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>((parts.size() + 1) * sizeof(symbol *))));
    if (!out) return -1;
    for (size_t i = 0; i < parts.size(); ++i) out[i] = parts[i];
    // The terminator matters, since the resolver is given no count and finds the end by it.
    out[parts.size()] = nullptr;
    *elements = out;
    return static_cast<long>(parts.size());
}

// Walks the elements from patcher p. It can give a box, a box with an attribute name, or no box
// but a patcher in outpatcher, so a null result alone does not mean that the path failed.
t_jbox *jpatcher_resolvebox_symarray_ex(object *p, symbol **e, symbol **attrname, object **outpatcher) {
    if (attrname) *attrname = nullptr;
    if (outpatcher) *outpatcher = nullptr;
    if (!is_patcher(p) || !e || !e[0]) return nullptr;
    long n = 0;
    while (e[n]) ++n;
    symbol *parent = S("parent");
    object *q = p;
    long k = 0;
    // The element after "global" is a marker name, and the walk starts at the patcher registered
    // under it instead of at p.
    if (n > 1 && e[0] == S("global")) {
        object *marked = marker_patcher(e[1]);
        // A path of just these two elements names the marked patcher itself, so there is no box to
        // return.
        if (n == 2) {
            if (outpatcher) *outpatcher = marked;
            return nullptr;
        }
        if (!marked) return nullptr;
        q = marked;
        k = 2;
    }
    // Every element but the last has to lead into another patcher.
    for (; k < n - 1; ++k) {
        if (!is_patcher(q)) return nullptr;
        // Before the last element this word means going up, even if a box here has that name.
        if (e[k] == parent) {
            q = parent_for_path(q);
            if (!q) return nullptr;
            continue;
        }
        object *instance = nullptr;
        t_jbox *b = jpatcher_getnamedbox_ex(q, e[k], &instance);
        if (!b) return nullptr;
        object *below = patcher_below(b, instance);
        // At the last box but one, the final element may be an attribute of that box rather than a
        // box inside it.
        if (k == n - 2) {
            symbol *last = e[n - 1];
            object *o = jbox_getobject(b);
            // In a patcher of the box namespace an inner box with that name wins over an
            // attribute, and the attribute is sought on the box. In other cases the held object is
            // asked.
            const bool boxspace = is_patcher(below) && as_patcher(below)->classnamespace == psyms().box;
            bool attribute = false;
            if (!below)
                attribute = has_attribute(o, last);
            else if (!(boxspace && name_in_table(below, last)))
                attribute = has_attribute(boxspace ? &b->b_ob : o, last);
            if (attribute) {
                if (attrname) *attrname = last;
                // For an attribute the patcher reported is the one that holds the box, not the one
                // inside it.
                if (outpatcher) *outpatcher = q;
                return b;
            }
        }
        if (!below) return nullptr;
        q = below;
    }
    if (!is_patcher(q)) return nullptr;
    object *instance = nullptr;
    if (t_jbox *b = jpatcher_getnamedbox_ex(q, e[n - 1], &instance)) {
        // When the last element selects an instance, as in "synth.2", that instance is reported
        // instead of the patcher around it.
        if (outpatcher) *outpatcher = instance ? instance : q;
        return b;
    }
    // As the last element the word is tried as a box name first. Only if no box has it does it
    // mean the patcher above, reported without a box.
    if (e[n - 1] == parent && outpatcher) *outpatcher = parent_for_path(q);
    return nullptr;
}

t_jbox *jpatcher_resolvebox_ex(object *p, symbol *path, symbol **attrname, object **outpatcher) {
    if (attrname) *attrname = nullptr;
    if (outpatcher) *outpatcher = nullptr;
    if (!is_patcher(p) || !path) return nullptr;
    // The whole text is tried as one name first, so a plain name needs no splitting and a name
    // with colons in it can still be found.
    if (t_jbox *b = jpatcher_getnamedbox(p, path)) {
        if (outpatcher) *outpatcher = p;
        return b;
    }
    symbol **elements = nullptr;
    if (jpatcher_namepath_symarray_new(path, &elements) < 0 || !elements) return nullptr;
    t_jbox *b = jpatcher_resolvebox_symarray_ex(p, elements, attrname, outpatcher);
    sysmem_freeptr(elements);
    return b;
}

t_jbox *jpatcher_resolvebox(object *p, symbol *path, symbol **attrname) {
    return jpatcher_resolvebox_ex(p, path, attrname, nullptr);
}

object *jpatcher_resolveobj(object *p, symbol *path, symbol **attrname) {
    t_jbox *b = jpatcher_resolvebox(p, path, attrname);
    // An attribute path gives the object of the box that has the attribute, with the attribute's
    // name in attrname.
    return b ? jbox_getobject(b) : nullptr;
}

// Finds the patcher a path leads to: for a path that ends at a box, the one inside that box.
object *jpatcher_resolvepatcher(object *p, symbol *path) {
    if (!is_patcher(p) || !path) return nullptr;
    object *instance = nullptr;
    if (t_jbox *b = jpatcher_getnamedbox_ex(p, path, &instance)) {
        if (instance) return instance;
        return patcher_below(b, nullptr);
    }
    symbol **elements = nullptr;
    if (jpatcher_namepath_symarray_new(path, &elements) < 0 || !elements) return nullptr;
    object *out = nullptr;
    t_jbox *b = jpatcher_resolvebox_symarray_ex(p, elements, nullptr, &out);
    sysmem_freeptr(elements);
    // Paths such as "parent" or "global::main" end at a patcher and not at a box, so the answer is
    // in out.
    if (!b) return out;
    return patcher_below(b, nullptr);
}

t_jbox *jpatcher_resolvebox_boxpath(object *p, symbol *path) {
    if (!is_patcher(p) || !path) return nullptr;
    // A plain id in this patcher is answered without splitting.
    if (t_jbox *b = jpatcher_getboxfromid(p, path)) return b;
    symbol **elements = nullptr;
    const long n = jpatcher_namepath_symarray_new(path, &elements);
    if (n <= 0 || !elements) {
        // A path with no elements still comes back with an array, holding just its terminator, so
        // it is freed here too.
        if (elements) sysmem_freeptr(elements);
        return nullptr;
    }
    object *q = p;
    t_jbox *found = nullptr;
    for (long k = 0; k < n && q; ++k) {
        if (k == n - 1) {
            // The last element has to be an exact id; the "id.N" form counts only on the way down.
            found = jpatcher_getboxfromid(q, elements[k]);
            break;
        }
        object *instance = nullptr;
        t_jbox *b = jpatcher_getboxfromid_ex(q, elements[k], &instance);
        // In "obj-3.2::obj-12" this steps into instance 2 of obj-3, where obj-12 is then looked
        // up. A missing box or instance makes q null, which ends the loop with nothing found.
        q = b ? patcher_below(b, instance) : nullptr;
        if (q && !is_patcher(q)) q = nullptr;
    }
    sysmem_freeptr(elements);
    return found;
}

object *jpatcher_resolveobj_boxpath(object *p, symbol *path) {
    t_jbox *b = jpatcher_resolvebox_boxpath(p, path);
    return b ? jbox_getobject(b) : nullptr;
}

// Accepts an object, a moniker dictionary or a box id symbol. An id gives the box, not the object
// it holds.
object *jpatcher_boxfromatom(object *p, atom *a) {
    if (!a) return nullptr;
    if (atom_gettype(a) == ATOM_OBJ) return jpatcher_objectformoniker(p, atom_getobj(a));
    if (atom_gettype(a) == ATOM_SYM) {
        t_jbox *b = jpatcher_getboxfromid(p, atom_getsym(a));
        return b ? &b->b_ob : nullptr;
    }
    return nullptr;
}

// --- Monikers ------------------------------------------------------------------------------------

t_dictionary *jpatcher_monikerforobject(object *p, object *o) {
    if (!p || !o) return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    if (object_classname(o) == psyms().jpatchline) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        dictionary_appendsym(d, msyms().type, psyms().jpatchline);
        // A cord has no id here: it is named by its two boxes and the outlet and inlet numbers.
        dictionary_appendsym(d, msyms().box1, l->box1 ? l->box1->b_id : psyms().empty);
        dictionary_appendlong(d, msyms().outletnum, l->outletnum);
        dictionary_appendsym(d, msyms().box2, l->box2 ? l->box2->b_id : psyms().empty);
        dictionary_appendlong(d, msyms().inletnum, l->inletnum);
        return d;
    }
    if (is_patcher(o)) {
        dictionary_appendsym(d, msyms().type, psyms().jpatcher);
        dictionary_appendsym(d, msyms().id, as_patcher(o)->patcherid);
        return d;
    }
    qorclass *c = object_class(o);
    // The flag is tested before the cast, because only an object of such a class begins with a
    // t_jbox whose id can be read.
    if (c && (c->flags & CLASS_FLAG_UIOBJECT) && !empty(reinterpret_cast<t_jbox *>(o)->b_id)) {
        dictionary_appendsym(d, msyms().type, psyms().jbox);
        dictionary_appendsym(d, msyms().id, reinterpret_cast<t_jbox *>(o)->b_id);
        return d;
    }
    object *box = nullptr;
    if (object_obex_lookup(o, psyms().pound_B, &box) == 0 && box) {
        qorclass *bc = object_class(box);
        if (bc && (bc->flags & CLASS_FLAG_UIOBJECT) && !empty(reinterpret_cast<t_jbox *>(box)->b_id)) {
            dictionary_appendsym(d, msyms().type, psyms().jbox);
            dictionary_appendsym(d, msyms().id, reinterpret_cast<t_jbox *>(box)->b_id);
            // An object inside a box has no id of its own, so it borrows its box's, and this entry
            // tells the two apart when the moniker is resolved.
            dictionary_appendlong(d, msyms().isfirstin, 1);
            return d;
        }
    }
    // No form fitted, so the unused dictionary must be freed before returning.
    object_free(d);
    return nullptr;
}

object *jpatcher_objectformoniker(object *p, object *moniker) {
    // Anything that is no dictionary comes back unchanged, null included, so callers may pass an
    // object or its moniker.
    if (!is_dictionary(moniker)) return moniker;
    auto *d = reinterpret_cast<t_dictionary *>(moniker);
    symbol *type = dict_sym(d, msyms().type);
    if (type == psyms().jbox) {
        t_jbox *b = jpatcher_getboxfromid(p, dict_sym(d, msyms().id));
        if (!b) return nullptr;
        t_atom_long first = 0;
        // Without the entry first stays 0, and the box itself is returned.
        dict_long(d, msyms().isfirstin, &first);
        return first ? jbox_getobject(b) : &b->b_ob;
    }
    if (type == psyms().jpatchline) {
        t_jbox *b1 = jpatcher_getboxfromid(p, dict_sym(d, msyms().box1));
        t_jbox *b2 = jpatcher_getboxfromid(p, dict_sym(d, msyms().box2));
        t_atom_long outlet = 0, inlet = 0;
        dict_long(d, msyms().outletnum, &outlet);
        dict_long(d, msyms().inletnum, &inlet);
        if (!b1 || !b2) return nullptr;
        // The cord is looked up by its ends, so one deleted and made again between the same places
        // is found by its old moniker.
        t_jpatchline *l = jpatcher_getpatchline(p, b1, static_cast<long>(outlet), b2, static_cast<long>(inlet));
        return l ? &l->ob : nullptr;
    }
    // Patcher ids are not looked up within p, which plays no part here.
    if (type == psyms().jpatcher) return jpatcher_frompatcherid(dict_sym(d, msyms().id));
    return nullptr;
}

// Compares what the monikers say without looking any object up, so it also works when the things
// they name are gone. Returns 1 for a match.
long jpatcher_comparemonikers(object *, object *a, object *b) {
    if (!a || !b) return 0;
    if (a == b) return 1;
    if (!is_dictionary(a) || !is_dictionary(b)) return 0;
    auto *da = reinterpret_cast<t_dictionary *>(a);
    auto *db = reinterpret_cast<t_dictionary *>(b);
    symbol *type = dict_sym(da, msyms().type);
    if (!type || type != dict_sym(db, msyms().type)) return 0;
    if (type == psyms().jbox) {
        symbol *ia = dict_sym(da, msyms().id);
        // The isfirstin entry is not compared: a box and the object in it count as the same.
        return (ia && ia == dict_sym(db, msyms().id)) ? 1 : 0;
    }
    if (type == psyms().jpatchline) {
        symbol *a1 = dict_sym(da, msyms().box1), *a2 = dict_sym(da, msyms().box2);
        if (!a1 || !a2 || a1 != dict_sym(db, msyms().box1) || a2 != dict_sym(db, msyms().box2)) return 0;
        t_atom_long ao = 0, ai = 0, bo = 0, bi = 0;
        // A missing number makes them unequal; without the test it would read as 0 and match a
        // real outlet 0.
        if (!dict_long(da, msyms().outletnum, &ao) || !dict_long(db, msyms().outletnum, &bo)) return 0;
        if (!dict_long(da, msyms().inletnum, &ai) || !dict_long(db, msyms().inletnum, &bi)) return 0;
        return (ao == bo && ai == bi) ? 1 : 0;
    }
    return 0;
}

// Both atoms must be of one kind: an id symbol never matches a moniker, even for the same box.
long jpatcher_compareboxatoms(object *, atom *a, atom *b) {
    if (!a || !b) return 0;
    if (atom_gettype(a) == ATOM_OBJ && atom_gettype(b) == ATOM_OBJ) {
        object *oa = atom_getobj(a), *ob = atom_getobj(b);
        if (is_dictionary(oa) && is_dictionary(ob)) {
            symbol *ia = dict_sym(reinterpret_cast<t_dictionary *>(oa), msyms().id);
            // Two dictionaries are compared by id alone, whatever their type entries say.
            return (ia && ia == dict_sym(reinterpret_cast<t_dictionary *>(ob), msyms().id)) ? 1 : 0;
        }
        return oa == ob ? 1 : 0;
    }
    if (atom_gettype(a) == ATOM_SYM && atom_gettype(b) == ATOM_SYM) return atom_getsym(a) == atom_getsym(b) ? 1 : 0;
    return 0;
}

}  // extern "C"
