// The getters and setters of the preferences that keep their value outside
// the attribute: in a variable of this file, in the scheduler, in the
// message debugger's queue, in the logging facade or in the simple
// preferences. Each setter applies its bounds and sets off what a change
// means; the notifiers of the on/off rows live here too.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "files/kinds/filetypes_internal.h"
#include "files/preferences/preference_accessors.h"
#include "files/preferences/preferences.h"
#include "kernel/model/attributes.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

// --- Holders ---------------------------------------------------------------------

double g_refreshrate = 30.0;
long g_timerearlywake = 1;
// Kept as a factor, while the attribute speaks in percent: 1.0 here reads as 100.
double g_zoomscale = 1.0;
char g_syntaxcoloring = 1;
long g_scrollbarmode = 0, g_arrowkeysscroll = 0, g_nativefontpanel = 0;
long g_mixergbitmode = 0, g_mixerparallel = 0, g_mixerlatency = 10, g_mixerramptime = 1;
long g_patchingmargin = 2, g_autolockunselected = 2, g_recordformat = 0;
double g_patchingmarginpercent = 50.0;
char g_defaultpatchersize = 1, g_toolbarcluemode = 1;
// The symbols below start out null, meaning not set yet. The getters turn that into the empty
// symbol, or into "Ask" for crash recovery, so a null symbol is not handed out.
symbol *g_crashrecovery = nullptr;
// Follows g_crashrecovery: set_crashrecovery writes both, and this is 1 just for "Never".
long g_crashrecovery_off = 0;
symbol *g_projectsfolder = nullptr, *g_devicesfolder = nullptr;
symbol *g_urlproxy = nullptr;
symbol *g_externaleditor = nullptr;
symbol *g_gfxengine = nullptr;
symbol *g_defaulttemplate = nullptr;
symbol *g_fullscan = nullptr;
symbol *g_n4q_name = nullptr, *g_n4q_folder = nullptr;
symbol *g_velk_file = nullptr, *g_velk_folder = nullptr;
long g_velk_level = 1;
long g_oscsendmode = 0, g_oscreceivemode = 0, g_oscvaluemode = 0, g_oscprefixmode = 1;
symbol *g_oscsendaddr = nullptr, *g_oscprefix = nullptr;
long g_oscsendport = 30337, g_oscreceiveport = 30338, g_oscqueryport = 30339;
// Each array is made by the first set and refilled by later ones; null reads as an empty list.
t_atomarray *g_oscsendthreshold = nullptr, *g_oscreceivethreshold = nullptr, *g_oscreceivequantize = nullptr;
char g_oscqueryenable = 0;

symbol *empty() { return gensym(""); }
symbol *or_empty(symbol *s) { return s ? s : empty(); }
symbol *name_of(object *attr) { return attr ? qor::kernel::attr_name(attr) : nullptr; }

// This and the two helpers below it share one pattern: preferences_answer must succeed before *av
// is written, and its error goes straight back to the caller.
t_qor_err answer_long(long *ac, atom **av, t_atom_long v) {
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setlong(*av, v);
    return 0;
}
t_qor_err answer_float(long *ac, atom **av, double v) {
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setfloat(*av, v);
    return 0;
}
t_qor_err answer_sym(long *ac, atom **av, symbol *v) {
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setsym(*av, or_empty(v));
    return 0;
}

double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Both bounds are inclusive: with 50 and 200, the value 300 gives 200 and 200 stays 200.
t_atom_long clampl(t_atom_long v, t_atom_long lo, t_atom_long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Does nothing while there is no receiver, so the setters can call it without checking first. A
// flag of 1 disables the attribute, 0 enables it again.
void set_disabled(const char *name, long flag) {
    if (object *x = preferences_receiver()) object_attr_setdisabled(x, gensym(name), flag);
}

// --- Scheduler and pumps ---------------------------------------------------------

// The pumps hear of both changes from the receiver: the refresh rate is an
// attribute of its own, the event interval the receiver's "eventinterval".
t_qor_err get_refreshrate(object *, object *, long *ac, atom **av) { return answer_float(ac, av, g_refreshrate); }
// A call without a value leaves the rate alone. Out of range values are pulled in, so 0.2 becomes
// 1 and 900 becomes 500; preference_refreshrate_store applies no such bounds.
t_qor_err set_refreshrate(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    g_refreshrate = clampd(atom_getfloat(av), 1.0, 500.0);
    return 0;
}

// The value lives in the receiver's attribute, not in this file. Without a receiver the answer is
// 0, which lies outside the 1 to 100 that the setter stores.
t_qor_err get_eventinterval(object *, object *, long *ac, atom **av) {
    object *x = preferences_receiver();
    return answer_long(ac, av, x ? object_attr_getlong(x, gensym("eventinterval")) : 0);
}
t_qor_err set_eventinterval(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    if (object *x = preferences_receiver())
        object_attr_setlong(x, gensym("eventinterval"), clampl(atom_getlong(av), 1, 100));
    return 0;
}

// Passing -1 asks for the current value through the same call that sets it; the throttle getters
// below do likewise. The setters clamp to a positive minimum first, so a value from a user cannot
// be taken for such a query.
t_qor_err get_slop(object *, object *, long *ac, atom **av) { return answer_float(ac, av, sched_setslop(nullptr, -1.0)); }
t_qor_err set_slop(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) sched_setslop(nullptr, clampd(atom_getfloat(av), 5.0, 500.0));
    return 0;
}

t_qor_err get_pollthrottle(object *, object *, long *ac, atom **av) {
    return answer_long(ac, av, sched_setpollthrottle(-1, nullptr));
}
// The lower bound differs per throttle: 5 here, 20 for the queue and 100 for the sysqelem one, all
// with the same upper bound. A value of 10 is therefore kept here but raised to 20 or 100 by the
// others.
t_qor_err set_pollthrottle(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) sched_setpollthrottle(clampl(atom_getlong(av), 5, 200000), nullptr);
    return 0;
}

t_qor_err get_queuethrottle(object *, object *, long *ac, atom **av) {
    return answer_long(ac, av, sched_setqueuethrottle(-1, nullptr));
}
t_qor_err set_queuethrottle(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) sched_setqueuethrottle(clampl(atom_getlong(av), 20, 200000), nullptr);
    return 0;
}

t_qor_err get_sysqelemthrottle(object *, object *, long *ac, atom **av) {
    return answer_long(ac, av, sysqelem_setthrottle(-1, nullptr));
}
t_qor_err set_sysqelemthrottle(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) sysqelem_setthrottle(clampl(atom_getlong(av), 100, 200000), nullptr);
    return 0;
}

t_qor_err get_earlywake(object *, object *, long *ac, atom **av) { return answer_long(ac, av, g_timerearlywake); }
// Folded to 0 or 1, so any nonzero input reads back as 1.
t_qor_err set_earlywake(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) g_timerearlywake = atom_getlong(av) != 0 ? 1 : 0;
    return 0;
}

// --- Message debugger ----------------------------------------------------------------

t_atom_long queue_get(const char *selector) {
    // The queue writes its answer through this pointer, so the variable must have the full width
    // of t_atom_long. It stays 0 when there is no queue.
    t_atom_long n = 0;
    if (object *q = debugqueue_getinstance()) object_method(q, gensym(selector), &n);
    return n;
}
void queue_set(const char *selector, t_atom_long n) {
    // Here the number itself travels in the pointer-sized argument, whereas queue_get passes the
    // address of a variable. Mixing up the two would make the queue treat a count as an address.
    if (object *q = debugqueue_getinstance())
        object_method(q, gensym(selector), reinterpret_cast<void *>(static_cast<t_ptr_int>(n)));
}

t_qor_err get_debugqueuesize(object *, object *, long *ac, atom **av) {
    return answer_long(ac, av, queue_get("geteventcount"));
}
// 0 is a legal size and is passed on as it is, while the illustration speed below starts at 1.
t_qor_err set_debugqueuesize(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) queue_set("seteventcount", clampl(atom_getlong(av), 0, 100));
    return 0;
}
t_qor_err get_illustrationspeed(object *, object *, long *ac, atom **av) {
    return answer_long(ac, av, queue_get("getillustrationspeed"));
}
t_qor_err set_illustrationspeed(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) queue_set("setillustrationspeed", clampl(atom_getlong(av), 1, 10));
    return 0;
}

// --- Interface and patching -----------------------------------------------------------

t_qor_err get_zoom(object *, object *, long *ac, atom **av) {
    // Rounded because the factor is not exact in binary: 115 is stored as 1.15, and 1.15 * 100.0
    // comes out just under 115, so a plain cast would answer 114.
    return answer_long(ac, av, static_cast<t_atom_long>(std::lround(g_zoomscale * 100.0)));
}
// Takes percent: 75 is stored as 0.75, and 400 is first clamped to 200 and stored as 2.0. A call
// without a value is an error here, where many of the other setters quietly return 0.
t_qor_err set_zoom(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    g_zoomscale = static_cast<double>(clampl(atom_getlong(av), 50, 200)) / 100.0;
    return 0;
}

t_qor_err get_syntaxcoloring(object *, object *, long *ac, atom **av) {
    return answer_long(ac, av, g_syntaxcoloring);
}
t_qor_err set_syntaxcoloring(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    g_syntaxcoloring = static_cast<char>(atom_getlong(av));
    // With colouring on, boxes take their text colour from the syntax.
    if (qorclass *newobj = class_findbyname(gensym("box"), gensym("newobj"), nullptr))
        if (qor::kernel::class_attr_find(newobj, gensym("textcolor")))
            class_attr_setdisabled(newobj, gensym("textcolor"), g_syntaxcoloring == 1);
    // Sent on each set that carries a value, even if the class was not found or the value did not
    // change.
    if (object *x = preferences_receiver()) object_notify(x, gensym("class_attr_disabled"), nullptr);
    return 0;
}

// A long kept in a variable of this file, bounded or not.
struct long_holder {
    // lo and hi count only when `bounded` is true; the unbounded entries carry 0 and 0 as filler.
    // Turning the flag on without filling them in would force every value to 0.
    long *value;
    t_atom_long lo, hi;
    bool bounded;
};
// Keyed by attribute name. A name that the accessor table pairs with get_long and set_long needs
// an entry here too; without one the getter answers -1 and the setter drops the value without a
// word.
std::unordered_map<std::string, long_holder> &long_holders() {
    static std::unordered_map<std::string, long_holder> h = {
        {"setscrollbarmode", {&g_scrollbarmode, 0, 0, false}},
        {"setarrowkeysscrollpatcher", {&g_arrowkeysscroll, 0, 0, false}},
        {"setnativefontpanel", {&g_nativefontpanel, 0, 0, false}},
        {"setmixergbitmode", {&g_mixergbitmode, 0, 0, false}},
        {"setmixerparallel", {&g_mixerparallel, 0, 0, false}},
        {"setmixerlatency", {&g_mixerlatency, 10, 250, true}},
        {"setmixerramptime", {&g_mixerramptime, 1, 1500, true}},
        {"patchingmargin", {&g_patchingmargin, 0, 0, false}},
        {"autolockunselected", {&g_autolockunselected, 0, 0, false}},
        {"toolbarquickrecord_format", {&g_recordformat, 0, 0, false}},
    };
    return h;
}
long_holder *long_holder_of(object *attr) {
    symbol *n = name_of(attr);
    // An attribute without a name takes the same end() path as an unknown one, so both give null.
    auto it = n ? long_holders().find(n->name) : long_holders().end();
    return it == long_holders().end() ? nullptr : &it->second;
}
t_qor_err get_long(object *, object *attr, long *ac, atom **av) {
    long_holder *h = long_holder_of(attr);
    return h ? answer_long(ac, av, *h->value) : -1;
}
t_qor_err set_long(object *, object *attr, long ac, atom *av) {
    long_holder *h = long_holder_of(attr);
    if (!h || ac < 1 || !av) return 0;
    // With bounds, a mixer latency of 5 is stored as 10 and one of 400 as 250; without them the
    // value is stored as given.
    t_atom_long v = atom_getlong(av);
    *h->value = static_cast<long>(h->bounded ? clampl(v, h->lo, h->hi) : v);
    return 0;
}

// Two attributes share this pair. The name "toolbarcluemode" picks its own variable and any other
// name gets the patcher size, so a further char attribute needs a test of its own, both here and
// in set_char.
t_qor_err get_char(object *, object *attr, long *ac, atom **av) {
    symbol *n = name_of(attr);
    char *v = n && std::strcmp(n->name, "toolbarcluemode") == 0 ? &g_toolbarcluemode : &g_defaultpatchersize;
    return answer_long(ac, av, *v);
}
t_qor_err set_char(object *, object *attr, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    symbol *n = name_of(attr);
    char *v = n && std::strcmp(n->name, "toolbarcluemode") == 0 ? &g_toolbarcluemode : &g_defaultpatchersize;
    *v = static_cast<char>(atom_getlong(av));
    return 0;
}

t_qor_err get_marginpercent(object *, object *, long *ac, atom **av) {
    return answer_float(ac, av, g_patchingmarginpercent);
}
t_qor_err set_marginpercent(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av) g_patchingmarginpercent = clampd(atom_getfloat(av), 0.0, 100.0);
    return 0;
}

t_qor_err get_crashrecovery(object *, object *, long *ac, atom **av) {
    // Until a choice is made the answer is "Ask", while g_crashrecovery itself stays null.
    return answer_sym(ac, av, g_crashrecovery ? g_crashrecovery : gensym("Ask"));
}
t_qor_err set_crashrecovery(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    g_crashrecovery = atom_getsym(av);
    // Symbols are unique per spelling, so comparing pointers compares the text. Case matters:
    // "never" does not set the flag.
    g_crashrecovery_off = g_crashrecovery == gensym("Never") ? 1 : 0;
    return 0;
}

// --- Files, editors and engines -----------------------------------------------------------

t_qor_err get_projectsfolder(object *, object *attr, long *ac, atom **av) {
    // Two folder attributes share this pair; any name other than "defaultprojectsfolder" means the
    // devices folder. The setter makes the same test and must stay in step.
    bool projects = name_of(attr) == gensym("defaultprojectsfolder");
    return answer_sym(ac, av, projects ? g_projectsfolder : g_devicesfolder);
}
t_qor_err set_projectsfolder(object *, object *attr, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    char text[QOR_PATH_CHARS];
    // A path longer than the buffer is cut to QOR_PATH_CHARS - 1 characters, and the cut text is
    // what gets interned.
    std::snprintf(text, sizeof text, "%s", atom_getsym(av)->name);
    (name_of(attr) == gensym("defaultprojectsfolder") ? g_projectsfolder : g_devicesfolder) = gensym(text);
    return 0;
}

// The embedded browser box is not part of this program, so it reads no proxy
// address: the getter answers the empty symbol. The address may carry a user
// name and password, so it is never posted or logged.
t_qor_err get_urlproxy(object *, object *, long *ac, atom **av) { return answer_sym(ac, av, empty()); }
t_qor_err set_urlproxy(object *, object *, long ac, atom *av) {
    g_urlproxy = ac >= 1 && av ? atom_getsym(av) : empty();
    return 0;
}

t_qor_err get_externaleditor(object *, object *, long *ac, atom **av) { return answer_sym(ac, av, g_externaleditor); }
// Reduces a path to the bare name: "/Applications/Edit.app" first loses ".app", then everything up
// to the last slash, leaving "Edit". A value without a slash is kept exactly as given, so
// "Edit.app" on its own keeps its ending.
t_qor_err set_externaleditor(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    symbol *given = atom_getsym(av);
    std::string text(given->name, std::min<size_t>(std::strlen(given->name), QOR_PATH_CHARS - 1));
    if (size_t dot = text.rfind('.'); dot != std::string::npos) text.resize(dot);
    size_t slash = text.rfind('/');
    g_externaleditor = slash != std::string::npos ? gensym(text.c_str() + slash + 1) : given;
    return 0;
}

t_qor_err get_cachesize(object *, object *, long *ac, atom **av) {
    // The fallback is needed twice: here for a missing dictionary, and in the call below for a
    // dictionary without the key.
    double v = 1.0;
    if (t_dictionary *d = simpleprefs_dictionary()) dictionary_getdeffloat(d, gensym("defaultcachesize"), &v, 1.0);
    return answer_float(ac, av, v);
}
t_qor_err set_cachesize(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    // The atom is stored as it came, integer or float, with no bounds; the getter reads it back as
    // a float. Without a dictionary the value is not kept.
    if (t_dictionary *d = simpleprefs_dictionary()) dictionary_appendatom(d, gensym("defaultcachesize"), av);
    return 0;
}

t_qor_err get_gfxengine(object *, object *, long *ac, atom **av) { return answer_sym(ac, av, g_gfxengine); }
t_qor_err set_gfxengine(object *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    // Stored before the alert, so the new choice is already readable while the message is up. The
    // alert appears only if the window class it looks for is loaded.
    g_gfxengine = atom_getsym(av);
    brz_gl_alertrestartifloaded(x, "Restart Qor to change graphics engine");
    return 0;
}
// A derived view of g_gfxengine: "glcore" is answered as "gl3" and other engines under their own
// name. The matching setter accepts a value and ignores it, so the engine changes through
// "gfxengine" alone.
t_qor_err get_glengine(object *, object *, long *ac, atom **av) {
    return answer_sym(ac, av, g_gfxengine == gensym("glcore") ? gensym("gl3") : g_gfxengine);
}
t_qor_err set_glengine(object *, object *, long, atom *) { return 0; }

t_qor_err get_template(object *, object *, long *ac, atom **av) { return answer_sym(ac, av, g_defaulttemplate); }
t_qor_err set_template(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    symbol *s = atom_getsym(av);
    g_defaulttemplate = s == gensym_tr("<none>") ? empty() : s;
    return 0;
}

t_qor_err get_vstscan(object *, object *, long *ac, atom **av) { return answer_sym(ac, av, g_fullscan); }
t_qor_err set_vstscan(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    symbol *v = atom_getsym(av);
    // The stored text doubles as the state: empty means idle. A non-empty value starts a scan just
    // when the state is empty, so repeated sets do not start another until the empty symbol has
    // been set again.
    symbol *state = or_empty(g_fullscan);
    if (v == gensym("inscan")) {
        // "inscan" is a progress report and not a choice: from idle it becomes the translated
        // "scanning...", in other states it changes nothing, and it does not start a scan.
        if (state == empty()) g_fullscan = gensym_tr("scanning...");
        return 0;
    }
    if (v != empty() && state == empty()) {
        // The plug-in host's scan; an object a patch bound to the name is none.
        if (auto scan = qor::kernel::bound_function<void (*)(long, atom *)>("##setplugpath_fullscan##")) {
            // The atom lives on this stack frame, so the scan function must read it before it
            // returns.
            atom full;
            atom_setsym(&full, gensym("full"));
            scan(1, &full);
        }
    }
    g_fullscan = v;
    return 0;
}

t_qor_err get_jwebport(object *, object *, long *ac, atom **av) { return answer_long(ac, av, 0); }
t_qor_err set_jwebport(object *, object *, long ac, atom *av) {
    if (ac >= 1 && av && atom_getlong(av) != 0) post("jweb: Remote Debugging Port will update on Qor restart");
    return 0;
}

t_qor_err get_loglevel(object *, object *, long *ac, atom **av) {
    long level = static_cast<long>(logging_get_pref_loglevel());
    // The preference is one above the logging level: level 2 is answered as 3. Levels from 7 up
    // are answered as 0.
    return answer_long(ac, av, level < 7 ? level + 1 : 0);
}
t_qor_err set_loglevel(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    t_atom_long v = atom_getlong(av);
    // The inverse of the getter for 1 to 7, so 3 becomes level 2. Anything else, 0 included, falls
    // back to level 2 and therefore reads back as 3.
    long level = v >= 1 && v <= 7 ? static_cast<long>(v - 1) : 2;
    if (v == 1) post("Qor log level set to TRACE, this level might impact performance");
    logging_set_pref_loglevel(static_cast<t_qorlog_level>(level));
    return 0;
}

t_qor_err get_logtoconsole(object *, object *, long *ac, atom **av) {
    return answer_long(ac, av, logging_get_pref_logtosystemconsole() ? 1 : 0);
}
t_qor_err set_logtoconsole(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    logging_set_pref_logtosystemconsole(static_cast<char>(atom_getlong(av)));
    return 0;
}

// --- Script runtime and code export ----------------------------------------------------------

void send_velk_settings() {
    // All three settings go out together whenever one of them is set. A null binding means nobody
    // is listening: the values stay in their variables and go out with the next set that finds a
    // function. Whatever is bound to this name must be a function taking one C string, since it is
    // called without a further check.
    void *fn = gensym("##velk_setpreferences##")->binding;
    if (!fn) return;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("velk_log_file"), or_empty(g_velk_file));
    dictionary_appendsym(d, gensym("velk_log_folder"), or_empty(g_velk_folder));
    dictionary_appendlong(d, gensym("velk_log_level"), g_velk_level);
    char **blob = nullptr;
    if (dictionary_serializeblob(d, &blob) == 0 && blob) {
        // The receiver gets a pointer into the handle, which is freed on the next line, so it must
        // copy any text it wants to keep.
        reinterpret_cast<void (*)(const char *)>(fn)(*blob);
        sysmem_freehandle(blob);
    }
    // Reached whether or not the dictionary could be serialized, so it is released either way.
    object_free(d);
}

// Shared by the getter and both setters. The last return serves "velk_log_folder" and also any
// name not tested above, so a new text attribute needs its own line here.
symbol **text_holder(object *attr) {
    symbol *n = name_of(attr);
    if (n == gensym("n4q_debug_log_name")) return &g_n4q_name;
    if (n == gensym("n4q_debug_log_folder")) return &g_n4q_folder;
    if (n == gensym("velk_log_file")) return &g_velk_file;
    return &g_velk_folder;
}
// The attribute must have a name, as it is read without a test. The 5 is the length of the prefix.
bool is_velk(object *attr) { return std::strncmp(name_of(attr)->name, "velk_", 5) == 0; }

t_qor_err get_logtext(object *, object *attr, long *ac, atom **av) { return answer_sym(ac, av, *text_holder(attr)); }
t_qor_err set_logname(object *, object *attr, long ac, atom *av) {
    *text_holder(attr) = ac >= 1 && av ? atom_getsym(av) : empty();
    // The "n4q_" settings are only stored; the "velk_" ones are also sent on at once, after the
    // store, since the sending function reads the variables.
    if (is_velk(attr)) send_velk_settings();
    return 0;
}
t_qor_err set_logfolder(object *, object *attr, long ac, atom *av) {
    symbol *s = ac >= 1 && av ? atom_getsym(av) : empty();
    char name[QOR_PATH_CHARS];
    // The lookup works on a local copy, so the symbol stored afterwards is the text as given.
    std::snprintf(name, sizeof name, "%s", s->name);
    t_path path = 0;
    t_fourcc type = 0;
    // Accepted only if the name is found and is a folder. A file, an unknown name or an empty call
    // clears the setting instead of keeping the previous folder.
    bool folder = s != empty() && locatefile_extended(name, &path, &type, nullptr, 0) == 0 &&
                  type == fourcc("fold");
    *text_holder(attr) = folder ? s : empty();
    if (is_velk(attr)) send_velk_settings();
    return 0;
}
t_qor_err get_velklevel(object *, object *, long *ac, atom **av) { return answer_long(ac, av, g_velk_level); }
t_qor_err set_velklevel(object *, object *, long ac, atom *av) {
    // An empty call resets the level to 1, the value it starts with, and the settings are sent in
    // that case too.
    g_velk_level = ac >= 1 && av ? static_cast<long>(atom_getlong(av)) : 1;
    send_velk_settings();
    return 0;
}

// --- OSC ------------------------------------------------------------------------------------

long *osc_long(object *attr) {
    // The receive port is the fallback for any name not tested here, so a new integer setting must
    // be added above the last return.
    symbol *n = name_of(attr);
    if (n == gensym("oscsendmode")) return &g_oscsendmode;
    if (n == gensym("oscreceivemode")) return &g_oscreceivemode;
    if (n == gensym("oscvaluemode")) return &g_oscvaluemode;
    if (n == gensym("oscsendudpport")) return &g_oscsendport;
    return &g_oscreceiveport;
}
t_qor_err get_osclong(object *, object *attr, long *ac, atom **av) { return answer_long(ac, av, *osc_long(attr)); }
// The modes take an integer, anything else (or nothing) as 0.
t_qor_err set_oscmode(object *, object *attr, long ac, atom *av) {
    *osc_long(attr) = ac >= 1 && av && atom_gettype(av) == ATOM_LONG ? static_cast<long>(atom_getlong(av)) : 0;
    return 0;
}
// The ports keep their value unless given an integer.
t_qor_err set_oscport(object *, object *attr, long ac, atom *av) {
    if (ac >= 1 && av && atom_gettype(av) == ATOM_LONG) *osc_long(attr) = static_cast<long>(atom_getlong(av));
    return 0;
}

symbol **osc_sym(object *attr) { return name_of(attr) == gensym("oscprefix") ? &g_oscprefix : &g_oscsendaddr; }
t_qor_err get_oscsym(object *, object *attr, long *ac, atom **av) { return answer_sym(ac, av, *osc_sym(attr)); }
t_qor_err set_oscsym(object *, object *attr, long ac, atom *av) {
    // Anything but a symbol is ignored and the old text stays, in contrast to the modes above,
    // which fall back to 0.
    if (ac >= 1 && av && atom_gettype(av) == ATOM_SYM) *osc_sym(attr) = atom_getsym(av);
    return 0;
}

// Getter and setter both come here, and the setter needs the address of the variable because the
// first set puts a new array in it.
t_atomarray **osc_array(object *attr) {
    symbol *n = name_of(attr);
    if (n == gensym("oscsendthreshold")) return &g_oscsendthreshold;
    if (n == gensym("oscreceivethreshold")) return &g_oscreceivethreshold;
    return &g_oscreceivequantize;
}
t_qor_err get_oscarray(object *, object *attr, long *ac, atom **av) {
    t_atomarray *a = *osc_array(attr);
    long n = 0;
    atom *values = nullptr;
    if (a) atomarray_getatoms(a, &n, &values);
    // An array that was not made yet and an empty one both answer success with a count of 0,
    // before any memory is asked for.
    if (n <= 0) {
        *ac = 0;
        return 0;
    }
    if (t_qor_err r = preferences_answer(n, ac, av)) return r;
    // Copied into the caller's memory, so the answer does not depend on the array that the next
    // set refills. The size comes from the count that preferences_answer left in *ac.
    std::memcpy(*av, values, static_cast<size_t>(*ac) * sizeof(atom));
    return 0;
}
t_qor_err set_oscarray(object *, object *attr, long ac, atom *av) {
    // An empty call keeps the old values, so a list cannot be cleared this way.
    if (ac < 1 || !av) return 0;
    t_atomarray **a = osc_array(attr);
    if (!*a) *a = atomarray_new(ac, av);
    else atomarray_setatoms(*a, ac, av);
    return 0;
}

t_qor_err get_prefixmode(object *, object *, long *ac, atom **av) { return answer_long(ac, av, g_oscprefixmode); }
t_qor_err set_prefixmode(object *, object *, long ac, atom *av) {
    g_oscprefixmode = ac >= 1 && av && atom_gettype(av) == ATOM_LONG ? static_cast<long>(atom_getlong(av)) : 0;
    // The prefix text can be edited in mode 2 alone; this runs on every set, so leaving that mode
    // disables it again.
    set_disabled("oscprefix", g_oscprefixmode != 2);
    return 0;
}

// The running server is kept in the binding of a global symbol instead of a variable here. A
// binding that is not an object counts as no server.
object *bound_server() {
    void *b = gensym("###OSCQuery_httpserver###")->binding;
    return b && qor::kernel::is_object(b) ? static_cast<object *>(b) : nullptr;
}

void stop_server() {
    if (object *s = bound_server()) object_free(s);
    // Cleared after the free, so bound_server cannot hand out a dead object and start_server is
    // not held back by it. This also drops a binding that was no object.
    gensym("###OSCQuery_httpserver###")->binding = nullptr;
}

void start_server() {
    // Makes a second start harmless: one server at most is made and bound by this function.
    if (bound_server()) return;
    // Done before the attempt, so the port setting stays enabled even when the server cannot be
    // made.
    set_disabled("oscqueryport", 0);
    atom port;
    atom_setlong(&port, g_oscqueryport);
    auto *server = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("lumerane"), 1, &port));
    if (!server) {
        object_warn(nullptr, "Couldn't enable OSCQuery: port %ld in use\n", g_oscqueryport);
        return;
    }
    // The server may come up on another port than the one asked for. With 30339 requested, it is
    // kept only if it reports 30339; otherwise it is freed and never bound, so no server runs
    // unnoticed on a different port.
    if (object_attr_getlong(server, gensym("port")) == g_oscqueryport) {
        object_method(server, gensym("oscqueryenable"), reinterpret_cast<void *>(1));
        gensym("###OSCQuery_httpserver###")->binding = server;
    } else {
        object_warn(nullptr, "Couldn't enable OSCQuery: port %ld in use\n", g_oscqueryport);
        object_free(server);
    }
}

t_qor_err get_queryport(object *, object *, long *ac, atom **av) { return answer_long(ac, av, g_oscqueryport); }
t_qor_err set_queryport(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    // Noted before stopping, because stop_server clears the binding that this test reads. A server
    // that was not running is not started by a port change.
    const bool running = g_oscqueryenable && bound_server();
    // The old server has to go first: start_server returns at once while one is bound. If the new
    // port turns out to be taken, no server is left running.
    if (running) stop_server();
    g_oscqueryport = static_cast<long>(atom_getlong(av));
    if (running) start_server();
    return 0;
}

// --- The table --------------------------------------------------------------------------------

struct accessor_pair {
    attr_get_fn get;
    attr_set_fn set;
};

// Built on the first call and keyed by attribute name. Where several names share a pair, the
// functions tell them apart by the attribute they are handed, so a new name usually needs an entry
// both here and in the matching holder function.
const std::unordered_map<std::string, accessor_pair> &accessors() {
    static const std::unordered_map<std::string, accessor_pair> table = {
        {"refreshrate", {get_refreshrate, set_refreshrate}},
        {"seteventinterval", {get_eventinterval, set_eventinterval}},
        {"setslop", {get_slop, set_slop}},
        {"setpollthrottle", {get_pollthrottle, set_pollthrottle}},
        {"setqueuethrottle", {get_queuethrottle, set_queuethrottle}},
        {"setsysqelemthrottle", {get_sysqelemthrottle, set_sysqelemthrottle}},
        {"systimerearlywake", {get_earlywake, set_earlywake}},
        {"debugqueuesize", {get_debugqueuesize, set_debugqueuesize}},
        {"illustrationspeed", {get_illustrationspeed, set_illustrationspeed}},
        {"globalzoomfactor", {get_zoom, set_zoom}},
        {"syntaxcoloring", {get_syntaxcoloring, set_syntaxcoloring}},
        {"setscrollbarmode", {get_long, set_long}},
        {"setarrowkeysscrollpatcher", {get_long, set_long}},
        {"setnativefontpanel", {get_long, set_long}},
        {"setmixergbitmode", {get_long, set_long}},
        {"setmixerparallel", {get_long, set_long}},
        {"setmixerlatency", {get_long, set_long}},
        {"setmixerramptime", {get_long, set_long}},
        {"patchingmargin", {get_long, set_long}},
        {"autolockunselected", {get_long, set_long}},
        {"toolbarquickrecord_format", {get_long, set_long}},
        {"patchingmarginpercent", {get_marginpercent, set_marginpercent}},
        {"defaultpatchersize", {get_char, set_char}},
        {"toolbarcluemode", {get_char, set_char}},
        {"crashrecovery", {get_crashrecovery, set_crashrecovery}},
        {"defaultprojectsfolder", {get_projectsfolder, set_projectsfolder}},
        {"defaultqtvdevicesfolder", {get_projectsfolder, set_projectsfolder}},
        {"qorurlproxyname", {get_urlproxy, set_urlproxy}},
        {"externaleditor", {get_externaleditor, set_externaleditor}},
        {"defaultcachesize", {get_cachesize, set_cachesize}},
        {"gfxengine", {get_gfxengine, set_gfxengine}},
        {"glengine", {get_glengine, set_glengine}},
        {"default_template", {get_template, set_template}},
        {"vstscan", {get_vstscan, set_vstscan}},
        {"jwebremotedebuggingport", {get_jwebport, set_jwebport}},
        {"loglevel", {get_loglevel, set_loglevel}},
        {"logtosystemconsole", {get_logtoconsole, set_logtoconsole}},
        {"n4q_debug_log_name", {get_logtext, set_logname}},
        {"n4q_debug_log_folder", {get_logtext, set_logfolder}},
        {"velk_log_file", {get_logtext, set_logname}},
        {"velk_log_folder", {get_logtext, set_logfolder}},
        {"velk_log_level", {get_velklevel, set_velklevel}},
        {"oscsendmode", {get_osclong, set_oscmode}},
        {"oscreceivemode", {get_osclong, set_oscmode}},
        {"oscvaluemode", {get_osclong, set_oscmode}},
        {"oscsendudpaddr", {get_oscsym, set_oscsym}},
        {"oscprefix", {get_oscsym, set_oscsym}},
        {"oscsendudpport", {get_osclong, set_oscport}},
        {"oscreceiveudpport", {get_osclong, set_oscport}},
        {"oscsendthreshold", {get_oscarray, set_oscarray}},
        {"oscreceivethreshold", {get_oscarray, set_oscarray}},
        {"oscreceivequantize", {get_oscarray, set_oscarray}},
        {"oscprefixmode", {get_prefixmode, set_prefixmode}},
        {"oscqueryport", {get_queryport, set_queryport}},
    };
    return table;
}

}  // namespace

// On false the two outputs are left untouched. The name is turned into a std::string for the
// search, so it must not be null.
bool preference_accessor(const char *name, method *get, method *set) {
    auto it = accessors().find(name);
    if (it == accessors().end()) return false;
    *get = as_attr_method(it->second.get);
    *set = as_attr_method(it->second.set);
    return true;
}

double preference_refreshrate() { return g_refreshrate; }
// Stores the rate as it is, without the 1 to 500 bounds of set_refreshrate, so the caller answers
// for the range.
void preference_refreshrate_store(double rate) { g_refreshrate = rate; }

// Gives out the address of the variable itself: a write through it shows in get_char at once but
// does not pass through set_char.
char *preference_holder_defaultpatchersize() { return &g_defaultpatchersize; }
// Writing through this pointer starts or stops nothing; that is the work of
// preference_notify_oscquery. set_queryport reads the flag to decide whether a restart is due.
char *preference_holder_oscqueryenable() { return &g_oscqueryenable; }

// --- Notifiers of on/off rows -------------------------------------------------------------------

void preference_notify_overdrive(object *, long value) {
    // Folded to 0 or 1, so the scheduler call and the recorded state get the same clean flag for
    // any nonzero value.
    const char on = value != 0 ? 1 : 0;
    sched_preempt(qor::kernel::overdrive_flag(), on);
    qor::kernel::overdrive_record(on);
    if (object *x = preferences_receiver()) audiopreferences_touch(x);
}

void preference_notify_eventprobing(object *, long value) { qor::kernel::eventprobing_set(value != 0); }

void preference_notify_nothing(object *, long) {}

void preference_notify_globalcontext(object *, long) {
    brz_gl_alertrestartifloaded(preferences_receiver(), "Restart Qor to change global context setting");
}

void preference_notify_oscquery(object *, long value) {
    // With this target flag set nothing happens at all: no table, no server and no change to the
    // port setting.
    if (qor_target_flags_get() & QOR_TARGET_QTX) return;
    symbol *sources = gensym("###OSCQuery_sources###");
    // Made once, before the first start, and kept when the server is switched off, so switching on
    // again finds the same table.
    if (!sources->binding) sources->binding = hashtab_new(1049);
    if (value) {
        start_server();
    } else {
        // The counterpart of start_server, which enables the port setting again. It is disabled
        // here even if no server was running.
        set_disabled("oscqueryport", 1);
        stop_server();
    }
}

void brz_gl_alertrestartifloaded(object *, const char *message) {
    // Without the window class loaded, the change needs no alert and both the console warning and
    // the dialog are skipped.
    if (!class_getifloaded(gensym("brizel"), gensym("brz_window"), nullptr)) return;
    object_warn(nullptr, "%s", message);
    // The relaunch itself belongs to the application object, which has none
    // to offer yet: the answer only closes the alert.
    interface_wind_advise_explain(nullptr, "Restart Qor?", message, "OK", "Cancel", nullptr);
}

}  // namespace qor::files

extern "C" long preferences_attr_gettemplate_enum(object *, void *, long *argc, atom **argv) {
    // No templates folder is known to this program yet: the menu is empty.
    if (argc) *argc = 0;
    // A null array goes with the count of 0, so the caller gets nothing to read or free. Either
    // output may be left out.
    if (argv) *argv = nullptr;
    return 0;
}
