// "print" posts every message it gets under a name per inlet; "error"
// outputs the errors posted to the console. The console's posting entry
// hands its error rows to the listeners through error_dispatch.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"
#include "qor/qor_interfaces.h"

namespace {

using qor::kernel::as_method;

using qor::objects::assist_inlet;
using qor::objects::assist_outlet;
constexpr long kPostingCode = 7;
// Counted in bytes, as std::string does. print_post cuts straight at this length; array_popup cuts
// to 506 and adds a five-character ending, which comes to 511 again.
constexpr size_t kPopupChars = 511;

// --- The error listeners -----------------------------------------------------------------------

// The listeners, in the order they subscribed. A dispatch holds the lock while
// it calls them, so a listener unsubscribed (and freed) on another thread
// waits until the dispatch is over; the same thread may change the list from
// inside a listener.
std::recursive_mutex &listeners_lock() {
    static std::recursive_mutex m;
    return m;
}

// Whoever uses the returned reference must hold listeners_lock for as long as it is in use. The
// pointers are not owned, so a listener has to unsubscribe before its memory goes.
std::vector<object *> &error_listeners() {
    static std::vector<object *> list;
    return list;
}

// An error posted while the listeners run (an error object cabled to a print
// that posts errors) is not dispatched again on that thread.
thread_local bool t_dispatching = false;

// --- print ---------------------------------------------------------------------------------------

struct t_print;

// One per inlet of a print. Posts are made in the name of this object and not of the print itself,
// which is how each inlet gets its own name in the console.
struct t_printobj {
    object ob;
    t_print *owner;
    // Kept as the atom that was typed, so it may be a symbol, an integer or a float; holder_name
    // turns it into a symbol.
    atom name;
    void *popup;
};

// holders and proxies are parallel arrays of count entries, indexed by inlet. proxies[0] stays
// null because the first inlet is the object's own. count must never exceed the number of holders
// really built, since print_free walks that many without a null check.
struct t_print {
    object ob;
    t_printobj **holders;
    long count;
    void **proxies;
    long inletnum;
    char popup;
    char time;
    char deltatime;
    // Scheduler time of the last post that carried a time prefix. It does not move while both time
    // and deltatime are off, so the first delta after switching one on spans the whole gap.
    double previous;
    // Index into the enum "regular low high"; atoms_text maps it to a precision.
    t_atom_long floatprecision;
    // Index into "Print Warn Error Bug"; clamped to 0..3 wherever it is used, so an out-of-range
    // value cannot run past the kinds tables.
    t_atom_long level;
    char bettersymquotes;
};

qorclass *g_print_class = nullptr;
qorclass *g_printobj_class = nullptr;
qorclass *g_error_class = nullptr;

// A symbol is returned as it is, 3 becomes "3", and 1.0 becomes "1" because %g drops trailing
// zeros.
symbol *holder_name(t_printobj *h) {
    if (atom_gettype(&h->name) == ATOM_SYM) return atom_getsym(&h->name);
    char buf[64];
    if (atom_gettype(&h->name) == ATOM_LONG)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(atom_getlong(&h->name)));
    else
        std::snprintf(buf, sizeof buf, "%g", atom_getfloat(&h->name));
    return gensym(buf);
}

symbol *printobj_postname(t_printobj *h) { return holder_name(h); }
object *printobj_postreference(t_printobj *h) { return h->owner ? &h->owner->ob : nullptr; }

// Hands back a one-entry array from sysmem_newptr; nothing here keeps or frees it. If either
// pointer is null, both outputs are left untouched.
void printobj_enumerate(t_printobj *, long *count, symbol ***items) {
    if (!count || !items) return;
    *items = reinterpret_cast<symbol **>(sysmem_newptr(sizeof(symbol *)));
    if (!*items) {
        *count = 0;
        return;
    }
    (*items)[0] = gensym("Show Output");
    *count = 1;
}

// The menu has a single entry, so no index is looked at.
void printobj_itemchosen(t_printobj *h) {
    if (h->owner) qorcore_qorwindow_showoutput(&h->owner->ob);
}

// The name atom is copied, so the creation arguments need not outlive the call. Returns null only
// when allocation fails, and print_new then gives up on the whole object.
t_printobj *printobj_new(t_print *owner, const atom *name) {
    auto *h = static_cast<t_printobj *>(object_alloc(g_printobj_class));
    if (!h) return nullptr;
    h->owner = owner;
    h->name = *name;
    h->popup = nullptr;
    // Console rows made in the holder's name lead back to the print's box.
    object *patcher = nullptr, *box = nullptr;
    object_obex_lookup(owner, gensym("#P"), &patcher);
    object_obex_lookup(owner, gensym("#B"), &box);
    // When the print has no box of its own on record, the object bound to the "#B" symbol stands
    // in; it may be null too, and then no box is stored.
    if (!box) box = static_cast<object *>(gensym("#B")->binding);
    if (patcher) object_obex_storeflags(h, gensym("#P"), patcher, OWNFLAG_KEEP);
    if (box) object_obex_storeflags(h, gensym("#B"), box, OWNFLAG_KEEP);
    return h;
}

// Any inlet number outside the holders falls back to 0, which exists in every print that was fully
// built. print_post relies on this, as it indexes holders unchecked.
long current_inlet(t_print *x) {
    const long n = proxy_getinlet(&x->ob);
    return (n >= 0 && n < x->count) ? n : 0;
}

// With bettersymquotes on, a selector whose text reads as a number, such as "12", is copied with
// the numeric flag set, so that it can be told from the integer 12.
std::string quoted_selector(t_print *x, symbol *s) {
    std::vector<char> buf(std::strlen(s->name) + 8);
    const bool numeric = x->bettersymquotes && text_is_numeric(s->name);
    quotestring_copy(s->name, buf.data(), numeric ? 1 : 0, 0);
    return buf.data();
}

std::string atoms_text(t_print *x, long argc, atom *argv) {
    if (argc <= 0) return {};
    // Index 1 (low) gives 2, index 2 (high) gives 12, and everything else, including out-of-range
    // values, gives 6.
    const long precision = x->floatprecision == 1 ? 2 : x->floatprecision == 2 ? 12 : 6;
    long flags = ATOMTEXT_NOESCAPE;
    if (x->bettersymquotes) flags |= ATOMTEXT_QUOTENUMERIC;
    long size = 0;
    char *text = nullptr;
    // A failed conversion yields an empty string, so the post still happens, with the selector
    // alone or with no text.
    if (atom_gettext_precision(argc, argv, &size, &text, flags, precision) != 0 || !text) return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// The time prefix goes into the console line only; the popup is built from the bare text. k must
// be a valid holder index.
void print_post(t_print *x, long k, const std::string &text) {
    std::string line;
    if (x->time || x->deltatime) {
        double now = 0;
        scheduler_gettime(scheduler_get(), &now);
        char prefix[96];
        if (x->time && x->deltatime)
            std::snprintf(prefix, sizeof prefix, "%.1f ms %.1f ms - ", now, now - x->previous);
        else
            std::snprintf(prefix, sizeof prefix, "%.1f ms - ", x->time ? now : now - x->previous);
        // Must come after the prefix is formatted, which needs the old value. With both attributes
        // on, now 1500 and previous 1200 give "1500.0 ms 300.0 ms - ", and the next delta counts
        // from 1500.
        x->previous = now;
        line = prefix;
    }
    line += text;
    t_printobj *h = x->holders[k];
    static const long kinds[4] = {POST_PLAIN, POST_WARNING, POST_ERROR, POST_BUG};
    const long kind = kinds[std::clamp<t_atom_long>(x->level, 0, 3)];
    qorcore_object_poststring(&h->ob, kind, kPostingCode, line.c_str());
    // Both tests are needed: popup is the attribute, while h->popup stays null if no popup could
    // be made for this holder.
    if (x->popup && h->popup) {
        std::string shown = text;
        symbol *name = holder_name(h);
        // The name is put in front only when there are several inlets to tell apart: "left: 5"
        // with two inlets, just "5" with one.
        if (x->count > 1 && name->name[0]) shown = std::string(name->name) + ": " + text;
        if (shown.size() > kPopupChars) shown.resize(kPopupChars);
        qorcore_popup_show(h->popup, &h->ob, shown.c_str());
    }
}

// An empty or null selector prints the arguments alone, and a selector without arguments prints
// alone. "foo" with 1 and 2 gives "foo 1 2". The float and list methods pass an empty selector to
// use the first form.
void print_message(t_print *x, symbol *s, long argc, atom *argv) {
    const long k = current_inlet(x);
    std::string text = atoms_text(x, argc, argv);
    if (s && s->name[0]) {
        const std::string sel = quoted_selector(x, s);
        text = argc > 0 ? sel + " " + text : sel;
    }
    print_post(x, k, text);
}

void print_bang(t_print *x) { print_post(x, current_inlet(x), "bang"); }
void print_int(t_print *x, t_atom_long n) { print_post(x, current_inlet(x), std::to_string(n)); }
// Goes through an atom, unlike print_int, so that floatprecision applies to single floats as it
// does to floats in lists.
void print_float(t_print *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    print_message(x, gensym(""), 1, &a);
}
void print_list(t_print *x, symbol *, long argc, atom *argv) { print_message(x, gensym(""), argc, argv); }
void print_anything(t_print *x, symbol *s, long argc, atom *argv) { print_message(x, s, argc, argv); }
void print_dblclick(t_print *) { qorcore_qorwindowcontroller_showstandalone(); }

// The popup's text for a posted array: its values after " = ", cut to leave
// the whole at 506 characters and closed by "... ]" when they do not fit.
std::string array_popup(const std::string &head, t_atomarray *a) {
    long size = 0;
    char *text = nullptr;
    atomarray_getvaluetext(a, &size, &text);
    std::string shown = head;
    shown += " = ";
    // No text back, for whatever reason, is shown as an empty array.
    shown += text ? text : "[ ]";
    if (text) sysmem_freeptr(text);
    if (shown.size() > kPopupChars) {
        // 506 characters plus the five of "... ]" make exactly kPopupChars.
        shown.resize(506);
        shown += "... ]";
    }
    return shown;
}
// A posted string's: its text in double quotes when it fits within 510
// characters, else its text cut at 505 and "... ".
std::string string_popup(const std::string &head, t_string *str) {
    // The read lock covers the copy into value, because text points into the string object and may
    // change once the lock is released. The formatting below works on the copy.
    string_rdlock(str);
    const char *text = string_getptr(str);
    const std::string value = text ? text : "";
    string_rdunlock(str);
    std::string shown = head;
    shown += " = \"";
    shown += value;
    // Measured before the closing quote: 509 characters plus the quote make 510. From 510 on, the
    // text is cut to 505, gets the four characters of "... ", and has no closing quote.
    if (shown.size() < 510) {
        shown += '"';
    } else {
        shown.resize(505);
        shown += "... ";
    }
    return shown;
}

// "dictionary name", "array name" and "string name" post the value of that
// type registered under the name; every other form, or a name that holds no
// such value, prints as it came.
void print_named_value(t_print *x, symbol *s, long argc, atom *argv) {
    // Values found by name are posted through their own calls and not through print_post, so they
    // get no time prefix and do not move previous.
    const long k = current_inlet(x);
    if (argc == 1 && atom_gettype(argv) == ATOM_SYM &&
        (s == gensym("dictionary") || s == gensym("array") || s == gensym("string"))) {
        symbol *name = atom_getsym(argv);
        if (!std::strncmp(name->name, "obj:", 4)) {
            symbol *space = nullptr, *resolved = nullptr;
            object *o = nullptr;
            // A reference of the form "obj:..." is swapped for the name it resolves to, which then
            // serves both the lookup and the popup heading. If it does not resolve, the lookup
            // goes on with the name as given.
            if (reg_object_singlesym_split_resolve(name, &space, &resolved, &o) == 0 && resolved) name = resolved;
        }
        static const long kinds[4] = {POST_PLAIN, POST_WARNING, POST_ERROR, POST_BUG};
        const long kind = kinds[std::clamp<t_atom_long>(x->level, 0, 3)];
        object *holder = &x->holders[k]->ob;
        const std::string head = std::string(s->name) + " " + name->name;
        std::string shown;
        bool posted = false;
        if (s == gensym("dictionary")) {
            // Each lookup that succeeds holds a reference that keeps the value alive while it is
            // posted, and it must be given back exactly once. All three branches follow this
            // pattern.
            if (t_dictionary *d = dictobj_findregistered_retain(name)) {
                object_postdictionary(holder, d, kind);
                // A dictionary's popup shows only its heading, such as "dictionary foo", and none
                // of its contents.
                shown = head;
                posted = true;
                dictobj_release(d);
            }
        } else if (s == gensym("array")) {
            if (t_atomarray *a = arrayobj_findregistered_retain(name)) {
                object_postatomarray(holder, a, kind);
                if (x->popup) shown = array_popup(head, a);
                posted = true;
                arrayobj_release(a);
            }
        } else if (t_string *str = stringobj_findregistered_retain(name)) {
            object_poststringobj(holder, str, kind);
            if (x->popup) shown = string_popup(head, str);
            posted = true;
            stringobj_release(str);
        }
        if (posted) {
            if (x->popup && x->holders[k]->popup) qorcore_popup_show(x->holders[k]->popup, holder, shown.c_str());
            return;
        }
    }
    // With more atoms after an "obj:" reference, the reference itself becomes the selector and the
    // type word is dropped: "array obj:a 1" prints "obj:a 1". A lone reference that held no value
    // falls through to the last line and keeps its type word.
    if (argc > 1 && atom_gettype(argv) == ATOM_SYM && !std::strncmp(atom_getsym(argv)->name, "obj:", 4)) {
        print_message(x, atom_getsym(argv), argc - 1, argv + 1);
        return;
    }
    print_message(x, s, argc, argv);
}

symbol *print_postname(t_print *x) { return x->count > 0 ? holder_name(x->holders[0]) : gensym("print"); }

void print_assist(t_print *x, void *, long m, long a, char *dst) {
    if (!dst || m != assist_inlet) return;
    symbol *name = (a >= 0 && a < x->count && atom_gettype(&x->holders[a]->name) == ATOM_SYM)
                       ? atom_getsym(&x->holders[a]->name)
                       : nullptr;
    if (name && name != gensym("print"))
        std::snprintf(dst, 500, " Anything to be Printed in Qor Window (%s)", name->name);
    else
        std::snprintf(dst, 500, " Anything to be Printed in Qor Window");
}

// Creates or frees the popups of all holders as the attribute flips, so the holders must exist
// before it runs. A call without arguments counts as off, and an unchanged value does nothing.
t_qor_err print_setpopup(t_print *x, object *, long argc, atom *argv) {
    const char on = (argc > 0 && atom_getlong(argv)) ? 1 : 0;
    if (on == x->popup) return 0;
    x->popup = on;
    for (long i = 0; i < x->count; ++i) {
        t_printobj *h = x->holders[i];
        if (on && !h->popup) h->popup = qorcore_popup_new();
        if (!on && h->popup) {
            qorcore_popup_free(h->popup);
            h->popup = nullptr;
        }
    }
    return 0;
}

// Also runs when print_new gives up halfway, so it has to cope with a partly built object: count
// tells how many holders are real, and unmade proxies are null.
void print_free(t_print *x) {
    for (long i = 0; i < x->count; ++i) {
        if (x->holders[i]->popup) qorcore_popup_free(x->holders[i]->popup);
        object_free(x->holders[i]);
    }
    for (long i = 1; i < x->count; ++i)
        if (x->proxies[i]) object_free(x->proxies[i]);
    if (x->holders) sysmem_freeptr(x->holders);
    if (x->proxies) sysmem_freeptr(x->proxies);
}

void *print_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_print *>(object_alloc(g_print_class));
    if (!x) return nullptr;
    // The arguments before the first attribute are the names: "print a b @time 1" has two, hence
    // two inlets. Without any, there is one inlet named "print".
    const long names = attr_args_offset(static_cast<short>(argc), argv);
    atom fallback;
    atom_setsym(&fallback, gensym("print"));
    x->count = names > 0 ? names : 1;
    // Both arrays must start zeroed, as print_free tells a made proxy from an unmade one by its
    // null.
    x->holders = reinterpret_cast<t_printobj **>(sysmem_newptrclear(x->count * static_cast<long>(sizeof(void *))));
    x->proxies = reinterpret_cast<void **>(sysmem_newptrclear(x->count * static_cast<long>(sizeof(void *))));
    x->popup = x->time = x->deltatime = x->bettersymquotes = 0;
    x->previous = 0;
    x->floatprecision = x->level = 0;
    x->inletnum = 0;
    if (!x->holders || !x->proxies) {
        // Keeps print_free out of its loops, where one of the arrays may be null.
        x->count = 0;
        object_free(x);
        return nullptr;
    }
    for (long i = 0; i < x->count; ++i) {
        x->holders[i] = printobj_new(x, names > 0 ? argv + i : &fallback);
        if (!x->holders[i]) {
            // Holders 0 to i-1 exist and holder i does not, so i is exactly the number that
            // print_free may walk.
            x->count = i;
            object_free(x);
            return nullptr;
        }
    }
    // Inlets 1 and up need a proxy; the loop makes none when there is a single name.
    for (long i = x->count - 1; i >= 1; --i) x->proxies[i] = proxy_new(x, i, &x->inletnum);
    // Has to come last: "@popup 1" calls print_setpopup, which goes through the holders, and the
    // defaults set above would otherwise wipe the given values.
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

// --- error ----------------------------------------------------------------------------------------

struct t_error {
    object ob;
    void *outlet;
    // Says whether this object is in the listener list. error_int compares against it, so sending
    // 1 twice does not subscribe twice.
    char listening;
};

void error_int(t_error *x, t_atom_long n) {
    const char on = n ? 1 : 0;
    if (on == x->listening) return;
    x->listening = on;
    if (on)
        error_subscribe(&x->ob);
    else
        error_unsubscribe(&x->ob);
}

void error_float(t_error *x, double f) { error_int(x, qor::kernel::saturate_to_long(f)); }

// Reached from error_dispatch, which calls each listener's "error" method; the atoms go out
// unchanged after the word "error".
void error_error(t_error *x, symbol *, long argc, atom *argv) {
    outlet_anything(x->outlet, gensym("error"), static_cast<short>(argc), argv);
}

void error_assist(t_error *, void *, long m, long, char *dst) {
    if (!dst) return;
    std::snprintf(dst, 500, "%s",
                  m == assist_outlet ? " Error Message Output" : " 1 Turns Error Listening On, 0 Turns It Off");
}

// Needed because the listener list holds a bare pointer. Unsubscribing takes the listeners' lock,
// so it also waits out a dispatch that is running on another thread.
void error_free(t_error *x) {
    if (x->listening) error_unsubscribe(&x->ob);
    x->listening = 0;
}

void *error_new(t_atom_long on) {
    auto *x = static_cast<t_error *>(object_alloc(g_error_class));
    if (!x) return nullptr;
    // The outlet must exist before error_int subscribes, since another thread may dispatch an
    // error to this object from that moment on.
    x->outlet = outlet_new(x, nullptr);
    x->listening = 0;
    error_int(x, on);
    return x;
}

void add_attr(qorclass *c, const char *name, const char *type, long offset, const char *style, const char *label,
              method setter = nullptr) {
    // The attribute has to be added first, because the calls below attach their properties to it
    // by name.
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, setter, offset));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
    class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, label);
    class_attr_addattr_parse(c, name, "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, "Behavior");
}

}  // namespace

extern "C" {

// Does not look for duplicates: an object subscribed twice is called twice per error and has to
// unsubscribe twice. Null is ignored.
void error_subscribe(object *x) {
    if (!x) return;
    std::lock_guard<std::recursive_mutex> g(listeners_lock());
    error_listeners().push_back(x);
}

// Removes the first matching entry only; an object that is not in the list is no error.
void error_unsubscribe(object *x) {
    std::lock_guard<std::recursive_mutex> g(listeners_lock());
    auto &list = error_listeners();
    auto it = std::find(list.begin(), list.end(), x);
    if (it != list.end()) list.erase(it);
}

void error_dispatch(object *source, symbol *name, const char *text) {
    // Tested before taking the lock: the flag belongs to this thread, and the lock is recursive,
    // so it would not stop a nested dispatch.
    if (t_dispatching) return;
    std::lock_guard<std::recursive_mutex> g(listeners_lock());
    if (error_listeners().empty()) return;
    t_dispatching = true;
    std::vector<atom> atoms;
    if (source) {
        atoms.emplace_back();
        // With a source, the atoms start with its name and a colon: name "foo" and text "bad value
        // 3" give foo: bad value 3, where 3 is a number atom. A null name leaves just ":".
        atom_setsym(&atoms.back(), gensym((std::string(name ? name->name : "") + ":").c_str()));
    }
    long count = 0;
    atom *parsed = nullptr;
    // Empty or unparsable text adds nothing, but the listeners are still called with whatever
    // atoms there are.
    if (text && *text && atom_setparse(&count, &parsed, text) == 0 && parsed) {
        atoms.insert(atoms.end(), parsed, parsed + count);
        sysmem_freeptr(parsed);
    }
    // A listener may unsubscribe while it runs: each is called from a copy.
    const std::vector<object *> listeners = error_listeners();
    for (object *l : listeners) {
        auto &now = error_listeners();
        // An earlier listener may have removed, and even freed, a later one, so the copied pointer
        // is used only if it is still in the live list. A listener added during the loop is first
        // called for the next error.
        if (std::find(now.begin(), now.end(), l) == now.end()) continue;
        object_method_typed(l, gensym("error"), static_cast<long>(atoms.size()), atoms.data(), nullptr);
    }
    t_dispatching = false;
}

// The answer holds only for the moment of the call, as another thread may change the list right
// after the lock is released.
bool error_listened(void) {
    std::lock_guard<std::recursive_mutex> g(listeners_lock());
    return !error_listeners().empty();
}

void print_initclass(void) {
    if (g_print_class) return;
    qorclass *h = class_new("printobj", nullptr, nullptr, sizeof(t_printobj), nullptr, 0);
    if (!h) return;
    class_addmethod(h, as_method(printobj_postname), "postname", ARG_DIRECT, 0);
    class_addmethod(h, as_method(printobj_postreference), "postreference", ARG_DIRECT, 0);
    class_addmethod(h, as_method(printobj_enumerate), "objectspecific_enumerate", ARG_DIRECT, 0);
    class_addmethod(h, as_method(printobj_itemchosen), "objectspecific_itemchosen", ARG_DIRECT, 0);
    class_register(gensym("nobox"), h);
    // Must be set before any print is made, since print_new allocates its holders from this class.
    g_printobj_class = h;

    qorclass *c = class_new("print", as_method(print_new), as_method(print_free), sizeof(t_print), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    // Takes referenced values; attribute messages ("time 1") are printed as they are.
    c->flags |= CLASS_FLAG_REFERENCE | CLASS_FLAG_NOATTRIBUTES_2;
    class_addmethod(c, as_method(print_bang), "bang", 0);
    class_addmethod(c, as_method(print_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(print_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(print_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(print_dblclick), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(print_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(print_assist), "assist", ARG_DIRECT, 0);
    // These three words get their own method ahead of "anything"; it hands whatever it cannot look
    // up to print_message.
    class_addmethod(c, as_method(print_named_value), "dictionary", ARG_ATOMS, 0);
    class_addmethod(c, as_method(print_named_value), "array", ARG_ATOMS, 0);
    class_addmethod(c, as_method(print_named_value), "string", ARG_ATOMS, 0);
    class_addmethod(c, as_method(print_postname), "postname", ARG_DIRECT, 0);
    // The only attribute here with a setter, as switching it makes or frees popups. The others are
    // plain fields, read afresh at each post.
    add_attr(c, "popup", "char", offsetof(t_print, popup), "onoff", "Popup When Message Received",
             as_method(print_setpopup));
    add_attr(c, "time", "char", offsetof(t_print, time), "onoff", "Print Message Time");
    add_attr(c, "deltatime", "char", offsetof(t_print, deltatime), "onoff", "Print Time Between Messages");
    add_attr(c, "floatprecision", "long", offsetof(t_print, floatprecision), "enumindex", "Float Precision");
    // The order must match the indices tested in atoms_text.
    class_attr_addattr_parse(c, "floatprecision", "enumvals", gensym("atom"), 0, "regular low high");
    add_attr(c, "level", "long", offsetof(t_print, level), "enumindex", "Alert Level");
    // The order must match the kinds tables in print_post and print_named_value.
    class_attr_addattr_parse(c, "level", "enumvals", gensym("atom"), 0, "Print Warn Error Bug");
    add_attr(c, "bettersymquotes", "char", offsetof(t_print, bettersymquotes), "onoff", "Clearer Symbol Quotes");
    class_register(gensym("box"), c);
    g_print_class = c;
}

void error_initclass(void) {
    if (g_error_class) return;
    qorclass *c = class_new("error", as_method(error_new), as_method(error_free), sizeof(t_error), nullptr,
                            ARG_DEFLONG, 0);
    if (!c) return;
    class_addmethod(c, as_method(error_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(error_float), "float", ARG_FLOAT, 0);
    // error_dispatch finds this method by the name "error", so the two must agree.
    class_addmethod(c, as_method(error_error), "error", ARG_ATOMS, 0);
    class_addmethod(c, as_method(error_assist), "assist", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    g_error_class = c;
}

}  // extern "C"
