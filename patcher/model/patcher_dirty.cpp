// A patcher's life as a document: dirty state, pending redraws, box
// listeners, transactions, closing, display names and titles, the device
// attributes and message tracing.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/dispatch.h"
#include "patcher/model/patcher_tree.h"

using namespace qor::patcher;

namespace {

// Bounds the walks up the parent chain below, so a chain that loops through several patchers ends
// after 4096 steps instead of hanging.
constexpr int kMaxDepth = 4096;
// Size in bytes, terminator included, of the buffer a caller of jpatcher_namestring must supply,
// since that function takes no size argument.
constexpr size_t kNameString = 512;
constexpr size_t kDescription = 512;

// Symbols are interned, so comparing pointers is enough. A null symbol counts as empty too.
bool empty(symbol *s) { return !s || s == psyms().empty; }

// Runs later than the request that queued it, so the box pointer is only a value to look up until
// the patcher's box list confirms it. Nothing may dereference it before that check.
void box_redraw_deferred(object *p, symbol *s, short argc, atom *argv) {
    if (argc < 1 || !is_patcher(p) || !as_patcher(p)->boxes) return;
    auto *b = reinterpret_cast<t_jbox *>(atom_getobj(argv));
    // The box may have gone meanwhile.
    if (!as_patcher(p)->boxes->contains(b)) return;
    jpatcher_boxnotify(p, b, s);
}

// Registered once, on first use; the function-local static makes that initialization thread-safe.
// The class has no constructor, so records are made with object_alloc rather than by name.
qorclass *qtxattrs_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("qtxattrs", nullptr, nullptr, sizeof(t_qtxattrs), nullptr, 0);
        class_register(psyms().nobox, k);
        return k;
    }();
    return c;
}

// Finds the record stored on the object under the ##qtxattrs## key. The class is compared before
// the cast, so another kind of object under that key yields null rather than being misread.
t_qtxattrs *qtxattrs_of(object *p) {
    object *o = nullptr;
    if (!p || object_obex_lookup(p, S("##qtxattrs##"), &o) != 0 || !o) return nullptr;
    return object_class(o) == qtxattrs_class() ? reinterpret_cast<t_qtxattrs *>(o) : nullptr;
}

// The patcher file types whose extension a display name drops.
bool strip_extension(std::string *name) {
    static const char *const kExtensions[] = {".qorpat", ".qorhelp", ".json", ".tzdv", ".qort", ".txt", ".pat"};
    for (const char *ext : kExtensions) {
        const size_t n = std::strlen(ext);
        // The strict size test keeps a name that is nothing but an extension: ".pat" stays as it
        // is. At most one extension goes, so "a.json.txt" becomes "a.json".
        if (name->size() > n && name->compare(name->size() - n, n, ext) == 0) {
            name->resize(name->size() - n);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

// Notifies the patcher and then each parent, up to and including the first one with a nonzero vol.
// For a subpatcher inside an abstraction loaded from a file, both are told, but the patcher
// holding the abstraction is not, because its own file has not changed.
void jpatcher_updatedirty(object *p) {
    object *at = p;
    for (int depth = 0; depth < kMaxDepth && is_patcher(at); ++depth) {
        jpatcher_patchernotify(at, S("dirty"));
        if (as_patcher(at)->vol != 0) return;  // saved in a file of its own
        object *next = jpatcher_getparentpatcher(at);
        if (next == at) return;
        at = next;
    }
}

void jbox_boxnotifyredrawifspooled(t_jbox *b) {
    if (!b) return;
    // Any thread may ask for a redraw while the main thread takes it.
    const char kind = std::atomic_ref<char>(b->b_redrawkind).exchange(0, std::memory_order_relaxed);
    if (!kind) return;
    // Bit 0 picks the message: kinds 1 and 3 send redrawcontents, kind 2 sends redraw.
    const bool contents = (kind & 1) != 0;
    atom a;
    atom_setobj(&a, &b->b_ob);
    // The call is addressed to the patcher with the box as its argument, so the handler can check
    // that the box is still there before using it.
    defer(b->b_patcher, as_method(box_redraw_deferred), contents ? S("redrawcontents") : psyms().redraw, 1,
          &a);
}

void jpatcher_redrawpendingnow(object *p) {
    for (t_jbox *b : boxes_of(p)) jbox_boxnotifyredrawifspooled(b);
}

void jpatcher_doredraw(object *p) { jpatcher_patchernotify(p, psyms().redraw); }
void jpatcher_dorefresh(object *p) { jpatcher_patchernotify(p, S("refresh")); }

t_jbox *jpatcher_getjboxfromobj(void *, object *o) {
    object *box = nullptr;
    if (o && object_obex_lookup(o, psyms().pound_B, &box) == 0) return reinterpret_cast<t_jbox *>(box);
    return nullptr;
}

// The list is created with the first listener. Duplicates are kept: a listener added twice is
// listed twice and needs two removals.
void jpatcher_addboxlistener(object *p, object *listener) {
    if (!is_patcher(p) || !listener) return;
    t_jpatcher *x = as_patcher(p);
    if (!x->boxlisteners) x->boxlisteners = new std::vector<object *>;
    x->boxlisteners->push_back(listener);
}

void jpatcher_removeboxlistener(object *p, object *listener) {
    if (!is_patcher(p) || !as_patcher(p)->boxlisteners) return;
    auto &list = *as_patcher(p)->boxlisteners;
    auto it = std::find(list.begin(), list.end(), listener);
    if (it != list.end()) list.erase(it);
    // An emptied list is deleted and the field reset, because a null pointer is how the other
    // listener functions recognize that there are none. The reference above is dead after this.
    if (list.empty()) {
        delete as_patcher(p)->boxlisteners;
        as_patcher(p)->boxlisteners = nullptr;
    }
}

// Hands out a snapshot that later additions and removals do not touch. The caller owns the array
// and must release it with sysmem_freeptr. No listeners is a success with count 0 and a null
// array; -1 means a missing out pointer or a failed allocation.
long jpatcher_getboxlisteners(object *p, long *count, object ***listeners) {
    if (!count || !listeners) return -1;
    *count = 0;
    *listeners = nullptr;
    if (!is_patcher(p) || !as_patcher(p)->boxlisteners) return 0;
    auto &list = *as_patcher(p)->boxlisteners;
    *listeners = reinterpret_cast<object **>(sysmem_newptr(static_cast<long>(list.size() * sizeof(object *))));
    if (!*listeners) return -1;
    std::copy(list.begin(), list.end(), *listeners);
    *count = static_cast<long>(list.size());
    return 0;
}

// A given view is the only one notified; a null view means all views of the patcher. The end call
// follows the same rule, so pass both the same view to keep the pairs matched.
void jpatcher_notifybegintransaction(object *p, object *view) {
    if (view) {
        object_notify(view, S("begintransaction"), p);
        return;
    }
    for (object *v : views_of(p)) object_notify(v, S("begintransaction"), p);
}

void jpatcher_notifyendtransaction(object *p, object *view) {
    if (view) {
        object_notify(view, S("endtransaction"), p);
        return;
    }
    for (object *v : views_of(p)) object_notify(v, S("endtransaction"), p);
}

// Returns 1 at the first box that objects, after reporting why, and does not ask the boxes behind
// it.
long jpatcher_forbidclose(object *p) {
    for (t_jbox *b : boxes_of(p)) {
        object *o = jbox_getobject(b);
        if (msg_stack_contains_object(o)) {
            jpatcher_error_obtrusive(p, o, str_tr("patcher cannot be closed because objects are in use by debugger"),
                                     nullptr, nullptr, nullptr);
            return 1;
        }
        // The method is looked up first, so objects without a forbidclose method simply do not
        // object. A nonzero answer is a refusal.
        if (zgetfn(o, S("forbidclose")) && object_method(o, S("forbidclose"))) {
            object_warn(o, "%s", str_tr("patcher cannot be closed at this time"));
            return 1;
        }
    }
    return 0;
}

// Goes to every box whose object has the method, even those jpatcher_forbidclose never reached, so
// a handler cannot assume it was asked first.
void jpatcher_close_canceled(object *p) {
    for (t_jbox *b : boxes_of(p)) {
        object *o = jbox_getobject(b);
        if (zgetfn(o, S("close_canceled"))) object_method(o, S("close_canceled"));
    }
}

// Prefers the file name without its extension, then the title, then the word "patcher". Anything
// that is not a patcher gives an empty string.
void jpatcher_namestring(object *p, char *out) {
    if (!out) return;
    out[0] = 0;
    if (!is_patcher(p)) return;
    t_jpatcher *x = as_patcher(p);
    std::string name;
    if (!empty(x->filename)) {
        name = x->filename->name;
        strip_extension(&name);
    } else if (!empty(x->title)) {
        name = x->title->name;
    } else {
        name = "patcher";
    }
    if (name.size() >= kNameString) name.resize(kNameString - 1);
    copy_bounded(out, kNameString, name.c_str());
}

// The flag is 1 only when the title itself is returned, which lets a caller tell it from the
// fallback to the patcher's name.
symbol *jpatcher_get_windowtitle(object *p, long *istitle) {
    if (istitle) *istitle = 0;
    if (!is_patcher(p)) return psyms().empty;
    t_jpatcher *x = as_patcher(p);
    if (!empty(x->title)) {
        if (istitle) *istitle = 1;
        return x->title;
    }
    return x->name ? x->name : psyms().empty;
}

void jpatcher_getdescription(object *p, char *out, long size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!is_patcher(p)) return;
    t_jpatcher *x = as_patcher(p);
    object *box = jpatcher_get_box_loadsafe(p);
    // Without an enclosing box, as for a top-level patcher, the description stays empty.
    if (!box) return;
    std::string text;
    const bool hasfile = !empty(x->filename);
    symbol *classname = object_classname(box);
    if (classname == psyms().newobj) {
        if (hasfile) {
            text = std::string("abstraction ") + x->filename->name;
        } else {
            text = "subpatcher ";
            auto *b = reinterpret_cast<t_jbox *>(box);
            const std::string boxtext = box_saved_text(b);
            // Drops the first word of the box text: "p voice 2" gives "subpatcher voice 2". Text
            // with no blank leaves just "subpatcher ".
            const size_t blank = boxtext.find(' ');
            if (blank != std::string::npos) text += boxtext.substr(blank + 1);
        }
    } else {
        text = std::string(classname ? classname->name : "") + " ";
        if (hasfile) text += x->filename->name;
    }
    if (text.size() >= kDescription) text.resize(kDescription - 1);
    // The size counts the terminator, so a size of 64 leaves room for 63 characters and a size of
    // 1 gives an empty string.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The answer is the embed flag of the first bpatcher in the file's top-level box list. Zero
// therefore also covers an unreadable file, no bpatcher at all, and a first bpatcher that is not
// embedded.
long jpatcher_file_contains_bpatcher(const char *filename) {
    if (!filename || !*filename) return 0;
    char name[QOR_PATH_CHARS];
    // The file search takes a writable name, and the same buffer is then used for reading, hence
    // the local copy. A name that does not fit ends the check with 0.
    if (!copy_bounded(name, sizeof name, filename)) return 0;
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return 0;
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) return 0;
    long result = 0;
    object *patcher = nullptr;
    object *boxes = nullptr;
    if (dictionary_getdictionary(d, S("patcher"), &patcher) == 0 && patcher &&
        dictionary_getatomarray(reinterpret_cast<t_dictionary *>(patcher), S("boxes"), &boxes) == 0 && boxes) {
        long ac = 0;
        atom *av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(boxes), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            object *entry = atom_getobj(av + i);
            object *box = nullptr;
            // A malformed file may hold anything here: read only dictionaries.
            if (!entry || object_classname(entry) != S("dictionary") ||
                dictionary_getdictionary(reinterpret_cast<t_dictionary *>(entry), S("box"), &box) != 0 || !box)
                continue;
            symbol *cls = nullptr;
            dictionary_getsym(reinterpret_cast<t_dictionary *>(box), S("qorclass"), &cls);
            if (cls != S("bpatcher")) continue;
            t_atom_long embed = 0;
            dictionary_getlong(reinterpret_cast<t_dictionary *>(box), S("embed"), &embed);
            result = embed ? 1 : 0;
            break;
        }
    }
    // The inner dictionaries and the box array belong to this one, so nothing else is freed, and
    // none of them may be used after this line.
    object_free(d);
    return result;
}

long jpatcher_is_tresk_patcher(object *p) {
    object *owner = is_patcher(p) ? as_patcher(p)->owner : nullptr;
    return (owner && object_classname(owner) == S("tresk.patcher")) ? 1 : 0;
}

long jpatcher_is_velk_patcher(object *p) {
    object *owner = is_patcher(p) ? as_patcher(p)->owner : nullptr;
    return (owner && object_classname(owner) == S("velkpatcher")) ? 1 : 0;
}

// Tests the patcher itself and then its ancestors by class namespace, unlike the two functions
// above, which look only at the direct owner.
long jpatcher_is_inside_velk_patcher(object *p) {
    object *at = p;
    for (int depth = 0; depth < kMaxDepth && is_patcher(at); ++depth) {
        if (as_patcher(at)->classnamespace == psyms().velk) return 1;
        object *next = jpatcher_getparentpatcher(at);
        if (next == at) break;
        at = next;
    }
    return 0;
}

// Safe to repeat: an existing record is returned with its values intact, whereas device_record_new
// replaces it.
object *jpatcher_qtxattrs_new(object *p) {
    if (!is_patcher(p)) return nullptr;
    if (t_qtxattrs *existing = qtxattrs_of(p)) return &existing->ob;
    auto *a = static_cast<t_qtxattrs *>(object_alloc(qtxattrs_class()));
    if (!a) return nullptr;
    a->minimum_tarv_version = a->minimum_qor_version = psyms().empty;
    object_obex_store(p, S("##qtxattrs##"), &a->ob);
    return &a->ob;
}

// One setter serves all the device attributes: the attribute's own name selects the field, and
// only the first atom is read. An empty value, a patcher without a record or an unknown name
// returns -1 and changes nothing.
t_qor_err jpatcher_qorfortarv_attribute_setter(object *p, object *attr, long argc, atom *argv) {
    t_qtxattrs *a = qtxattrs_of(p);
    if (!argc || !argv || !a || !attr) return -1;
    symbol *name = static_cast<symbol *>(object_method(attr, psyms().getname));
    if (name == S("latency"))
        a->latency = atom_getlong(argv);
    else if (name == S("platform_compatibility"))
        a->platform_compatibility = atom_getlong(argv);
    else if (name == S("is_mpe"))
        a->is_mpe = static_cast<char>(atom_getlong(argv));
    else if (name == S("external_mpe_tuning_enabled"))
        a->external_mpe_tuning_enabled = static_cast<char>(atom_getlong(argv));
    else if (name == S("minimum_tarv_version"))
        a->minimum_tarv_version = atom_getsym(argv);
    else if (name == S("minimum_qor_version"))
        a->minimum_qor_version = atom_getsym(argv);
    else
        return -1;
    return 0;
}

t_qor_err jpatcher_qorfortarv_attribute_getter(object *p, object *attr, long *argc, atom **argv) {
    t_qtxattrs *a = qtxattrs_of(p);
    if (!argc || !argv || !a || !attr) return -1;
    symbol *name = static_cast<symbol *>(object_method(attr, psyms().getname));
    char alloc = 0;
    // Uses the caller's array if there is one and otherwise allocates one, which the caller then
    // has to free.
    if (atom_alloc(argc, argv, &alloc) != 0) return -4;
    if (name == S("latency"))
        atom_setlong(*argv, a->latency);
    else if (name == S("platform_compatibility"))
        atom_setlong(*argv, a->platform_compatibility);
    else if (name == S("is_mpe"))
        atom_setlong(*argv, a->is_mpe);
    else if (name == S("external_mpe_tuning_enabled"))
        atom_setlong(*argv, a->external_mpe_tuning_enabled);
    else if (name == S("minimum_tarv_version"))
        atom_setsym(*argv, a->minimum_tarv_version);
    else if (name == S("minimum_qor_version"))
        atom_setsym(*argv, a->minimum_qor_version);
    else
        return -1;
    *argc = 1;
    return 0;
}

// The receiver is told only when the state changes, so repeated calls with the same value do not
// send traceenable again. The debugger queue is cleared on every switch-off, even if tracing was
// already off.
void jpatcher_subenabletracing(object *p, long on) {
    if (!is_patcher(p)) return;
    t_jpatcher *x = as_patcher(p);
    object *receiver = application_receiver();
    if (!on) {
        if (x->tracing && receiver) object_method_long(receiver, S("traceenable"), 0, nullptr);
        // Calls the debugger still holds back for this patcher's outlets go
        // out now, so none waits for a step that will never come.
        if (object *queue = debugqueue_getinstance()) object_method(queue, S("clear"), p);
    } else if (!x->tracing && receiver) {
        object_method_long(receiver, S("traceenable"), 1, nullptr);
    }
    // Set last, because the branches above compare against the previous state.
    x->tracing = on ? 1 : 0;
}

}  // extern "C"

namespace qor::patcher {

t_qtxattrs *device_record_of(object *o) { return qtxattrs_of(o); }

t_qtxattrs *device_record_new(object *o) {
    if (!o) return nullptr;
    if (t_qtxattrs *old = qtxattrs_of(o)) {
        // Detached before it is freed, so the key never leads to a freed record. Pointers to the
        // old record that callers still hold become invalid.
        object_obex_chuck(o, S("##qtxattrs##"));
        object_free(&old->ob);
    }
    auto *a = static_cast<t_qtxattrs *>(object_alloc(qtxattrs_class()));
    if (!a) return nullptr;
    a->minimum_tarv_version = a->minimum_qor_version = psyms().empty;
    // Once stored, the record hangs on the object and the returned pointer is only borrowed. If
    // storing fails nothing else refers to it, so it is freed here.
    if (object_obex_store(o, S("##qtxattrs##"), &a->ob) != 0) {
        object_free(&a->ob);
        return nullptr;
    }
    return a;
}

// Whatever is bound to the symbol counts only if it carries the object magic. The result can be
// null, so callers must test it, as jpatcher_subenabletracing does.
object *application_receiver() {
    auto *o = static_cast<object *>(gensym("qor")->binding);
    return (o && o->magic == QOR_MAGIC) ? o : nullptr;
}

}  // namespace qor::patcher
