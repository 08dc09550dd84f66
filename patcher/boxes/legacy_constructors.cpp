// The object maker's constructors for old text patchers: "#N vpatcher"
// makes a patcher (or hands back the one a paste reuses), "#N picture" a
// picture, "#N comlet" keeps the text of an inlet or outlet comment, and
// "#N vpreset" the holder of a legacy preset's slots and "#N vtable" a table.
// A legacy text is evaluated here too, so that what its "#N" lines make and
// no patcher takes does not outlive it.
#include <algorithm>
#include <climits>
#include <string>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/messaging/binbuf.h"
#include "patcher/model/patcher_records.h"
#include "patcher/documents/preset_contents.h"

namespace {

using qor::patcher::as_method;
using qor::patcher::is_patcher;

// Atom buffers and typed messages count their atoms in a short: a longer
// list keeps its start.
short short_count(long argc) { return static_cast<short>(argc < 0 ? 0 : (argc > SHRT_MAX ? SHRT_MAX : argc)); }

symbol *pound_PO() {
    static symbol *const s = gensym("#PO");
    return s;
}

}  // namespace

extern "C" {

// left, top, right and bottom of the window, as the old format gives them.
// While a legacy text is pasted into an existing patcher, the paste binds
// "#PO" to that patcher, and the text's "#N vpatcher" line takes it over
// (once) instead of making a patcher of its own.
object *vpatcher_new(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom) {
    auto *reused = static_cast<object *>(pound_PO()->binding);
    if (is_patcher(reused)) {
        pound_PO()->binding = nullptr;
        return reused;
    }
    // Corners given the wrong way round (a damaged file) still make a window
    // of positive size.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    atom args[6];
    atom_setfloat(args + 0, static_cast<float>(left));
    atom_setfloat(args + 1, static_cast<float>(top));
    // In floating point: the difference of two extreme integers does not fit one.
    atom_setfloat(args + 2, static_cast<float>(static_cast<double>(right) - static_cast<double>(left)));
    atom_setfloat(args + 3, static_cast<float>(static_cast<double>(bottom) - static_cast<double>(top)));
    atom_setlong(args + 4, 1);  // locked
    atom_setlong(args + 5, 0);  // not shown
    return static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 6, args));
}

object *qpicture_new(symbol *, long, atom *) {
    return static_cast<object *>(object_new(gensym("nobox"), gensym("picture")));
}

// The comment of a legacy inlet or outlet: kept in one buffer for the
// process, bound to "g_inout_binlet", where the inlet or outlet made next
// finds it.
object *comlet_new(symbol *, long argc, atom *argv) {
    static t_binbuf *buffer = nullptr;
    if (!buffer) buffer = binbuf_new();
    if (!buffer) return nullptr;
    gensym("g_inout_binlet")->binding = reinterpret_cast<object *>(buffer);
    binbuf_set(buffer, nullptr, short_count(argc), argv);
    return nullptr;
}

// An old table box: made as "table" with the same arguments, through the
// object maker's lookup by class name.
object *vtable_new(symbol *, long argc, atom *argv) {
    auto *maker = static_cast<object *>(gensym("#N")->binding);
    if (!maker) return nullptr;
    return static_cast<object *>(typedmess(maker, gensym("table"), short_count(argc), argv));
}

void qnew_register_qorpatcher(qorclass *c) {
    class_addmethod(c, as_method(vpatcher_new), "vpatcher", ARG_LONG, ARG_LONG, ARG_LONG, ARG_LONG, 0);
    class_addmethod(c, as_method(vpreset_new), "vpreset", ARG_DEFLONG, 0);
    class_addmethod(c, as_method(qpicture_new), "picture", ARG_ATOMS, 0);
    class_addmethod(c, as_method(comlet_new), "comlet", ARG_ATOMS, 0);
    class_addmethod(c, as_method(vtable_new), "vtable", ARG_ATOMS, 0);
    class_addmethod(c, as_method(opened_new), "opened", ARG_DEFSYM, ARG_DEFSYM, 0);
}

}  // extern "C"

namespace {

// Filed before the kernel makes the object maker, which runs its hooks then.
const bool g_qorpatcher_hook_filed = [] {
    register_class_registration_hook("#N", qnew_register_qorpatcher);
    return true;
}();

}  // namespace

namespace qor::patcher {

namespace {

// A deletion watcher on o; null when o cannot be watched (an object that
// cannot be registered), which is then left alone.
object *watch(object *o) {
    object *w = objectdeletionwatcher_new(o, 0, nullptr);
    symbol *ns = nullptr, *name = nullptr;
    if (w && object_findregisteredbyptr(&ns, &name, o) != 0) {
        object_free(w);
        return nullptr;
    }
    return w;
}

// A box holds it (it is a box, or a box's object), or it is a patcher that
// sits in a box, belongs to an object or is shown: a window the text opened
// stays open, and its patcher with it, until the user closes it.
bool taken(object *o) {
    object *box = nullptr;
    if (object_obex_lookup(o, psyms().pound_B, &box) == 0 && box) return true;
    return is_patcher(o) && (as_patcher(o)->box || as_patcher(o)->owner || !views_of(o).empty());
}

// o was made while the patcher p was being built: it names p under "#P".
bool made_inside(object *o, object *p) {
    object *found = nullptr;
    return is_patcher(p) && object_obex_lookup(o, psyms().pound_P, &found) == 0 && found == p;
}

// The objects the "#N" lines of one legacy text made, in the order made.
// Each is watched, so that one a later line freed (as a preset takes the
// holder of its slots over) is not freed again.
class made_objects {
public:
    made_objects() : since_(live_next_serial()) {}
    made_objects(const made_objects &) = delete;
    made_objects &operator=(const made_objects &) = delete;
    ~made_objects() {
        for (const entry &e : made_) object_free(e.watcher);
    }

    static void note(void *self, object *answer) { static_cast<made_objects *>(self)->add(answer); }

    // Frees, newest first, every object made that is still there and that no
    // patcher took, except the answer; the answer, or null when it went too.
    // An answer made inside a patcher that goes (it names it under "#P")
    // goes first: it would outlive the patcher it refers to.
    object *free_untaken(object *answer) {
        object *answer_watcher = answer ? watcher_of(answer) : nullptr, *own_watcher = nullptr;
        if (answer && !answer_watcher) answer_watcher = own_watcher = watch(answer);
        bool answer_freed = false;
        for (auto e = made_.rbegin(); e != made_.rend(); ++e) {
            if (e->made == answer || objectdeletionwatcher_wasobjectdeleted(e->watcher) || taken(e->made)) continue;
            if (answer_watcher && !objectdeletionwatcher_wasobjectdeleted(answer_watcher) &&
                made_inside(answer, e->made)) {
                object_free(answer);
                answer_freed = true;
            }
            object_free(e->made);
        }
        answer_freed = answer_freed || (answer_watcher && objectdeletionwatcher_wasobjectdeleted(answer_watcher));
        if (own_watcher) object_free(own_watcher);
        return answer_freed ? nullptr : answer;
    }

private:
    struct entry {
        object *made;
        object *watcher;
    };

    // The watcher of o while o is alive, else null. An address freed and
    // taken again by a newer object is the newer object's.
    object *watcher_of(object *o) const {
        auto at = latest_.find(o);
        if (at == latest_.end()) return nullptr;
        object *w = made_[at->second].watcher;
        return objectdeletionwatcher_wasobjectdeleted(w) ? nullptr : w;
    }

    void add(object *o) {
        if (!o || watcher_of(o)) return;
        // A patcher or box that was there before the text (the patcher a
        // paste reuses, or one an abstraction's text handed back) is not the
        // text's to free.
        const uint64_t serial = live_serial(o);
        if (serial && serial < since_) return;
        if (object *w = watch(o)) {
            latest_[o] = made_.size();
            made_.push_back({o, w});
        }
    }

    std::vector<entry> made_;
    std::unordered_map<object *, std::size_t> latest_;  // the entry of each object, newest
    uint64_t since_;
};

}  // namespace

object *legacy_evaluate(t_binbuf *b, short argc, atom *argv, bool load) {
    made_objects made;
    const qor::kernel::made_observer observer{&made_objects::note, &made};
    if (!load) {
        qor::kernel::binbuf_eval_observed(b, argc, argv, nullptr, observer);
        made.free_untaken(nullptr);
        return nullptr;
    }
    return made.free_untaken(qor::kernel::binbuf_loadeval_observed(b, argc, argv, nullptr, observer));
}

}  // namespace qor::patcher

namespace qor::patcher {

// The lines a legacy patcher text may send while it is evaluated: the
// "qor v2" header, the patcher descriptions and the lines a thispatcher
// saves after itself ("#Q end", "#Q savewindow 1" and its window's "#Q
// window ..." lines). Anything else (a message to the application or to any
// named receiver) is refused, so that opening a file never runs commands
// hidden in it.
bool describes_patcher(const std::vector<atom> &message) {
    if (message.empty() || atom_gettype(&message[0]) != ATOM_SYM) return false;
    symbol *to = atom_getsym(&message[0]);
    if (to == gensym("#N") || to == gensym("#P") || to == gensym("#X")) return true;
    if (to == gensym("#Q"))
        return message.size() >= 2 && atom_gettype(&message[1]) == ATOM_SYM &&
               (atom_getsym(&message[1]) == gensym("end") || atom_getsym(&message[1]) == gensym("savewindow") ||
                atom_getsym(&message[1]) == gensym("window"));
    return to == gensym("qor") && message.size() == 2 && atom_gettype(&message[1]) == ATOM_SYM &&
           atom_getsym(&message[1]) == gensym("v2");
}

std::string message_text(const std::vector<atom> &message) {
    long size = 0;
    char *text = nullptr;
    atom_gettext(static_cast<long>(message.size()), const_cast<atom *>(message.data()), &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

void keep_patcher_descriptions(t_binbuf *b, const char *name, const char *what) {
    std::vector<atom> all;
    long tp = 0, vp = 0;
    atom a;
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) all.push_back(a);
    if (all.empty()) return;
    std::vector<atom> kept, message;
    bool refused = false;
    auto flush = [&](const atom *separator) {
        if (!message.empty()) {
            if (describes_patcher(message)) {
                kept.insert(kept.end(), message.begin(), message.end());
                if (separator) kept.push_back(*separator);
            } else {
                refused = true;
                object_error(nullptr, "%s: ignored \"%s\": %s may only describe a patcher", name,
                             message_text(message).c_str(), what);
            }
        }
        message.clear();
    };
    for (const atom &x : all) {
        if (atom_gettype(&x) == ATOM_SEMI)
            flush(&x);
        else
            message.push_back(x);
    }
    flush(nullptr);
    if (!refused) return;
    binbuf_clear(b);
    for (size_t at = 0; at < kept.size();) {
        const short n = static_cast<short>(std::min<size_t>(kept.size() - at, 16384));
        binbuf_insq(b, n, kept.data() + at, 0, 0);
        at += static_cast<size_t>(n);
    }
}

}  // namespace qor::patcher
