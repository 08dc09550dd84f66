// The receiver's environment and messaging commands: what start-up scripts
// configure (substitutions, options, the translation, the build status,
// search switches), what patchers and externals ask about the platform and
// the target, and messages relayed to objects bound to names.
//
// Patches test the platform by the words of the program they were made
// with: the system is "macintosh" and the architecture "x64" here too.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/receiver/receiver.h"
#include "app/receiver/standins.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "objects/through.h"
#include "patcher/boxes/substitutions.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_locate.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::app::receiver_bound_object;
using qor::app::receiver_first_sym;
using qor::app::receiver_reply_long;
using qor::app::standin;
using qor::kernel::as_method;

t_atom_long g_cantclosetoplevelpatchers = 0;
// The translation last accepted by settranslation, or null until one has been. It holds what that
// method chose: the quoted display form, or the bare code when no display name was to be had.
symbol *g_translation = nullptr;



// --- Configuration ----------------------------------------------------------------------

void qor_definesubstitution(object *, symbol *s, long argc, atom *argv) {
    // Four selectors share this handler, and s, the selector the message came in with, picks the
    // substitution call. Fewer than two atoms, or no leading symbol, changes nothing. For "define
    // foo bar baz" the name is foo and substitute_set gets the two atoms after it with a last
    // argument of 0; "definesubstitution" passes 1 there. "setdefinepackage" hands on the whole
    // list, its first symbol included.
    symbol *name = receiver_first_sym(argc, argv);
    if (argc < 2 || !name) return;
    if (s == gensym("definetag"))
        qor::patcher::substitute_settag(name, argc - 1, argv + 1);
    else if (s == gensym("setdefinepackage"))
        qor::patcher::substitute_setstickypackage(argc, argv);
    else
        qor::patcher::substitute_set(name, argc - 1, argv + 1, s == gensym("definesubstitution") ? 1 : 0);
}

void qor_setoption(object *receiver, symbol *, long argc, atom *argv) {
    // The first atom names the option and the second is its value, read as an integer. The length
    // test must come before argv + 1 is read.
    symbol *option = receiver_first_sym(argc, argv);
    if (argc < 2 || !option) return;
    const t_atom_long v = atom_getlong(argv + 1);
    // Names are compared as text, one after another, and an unknown option falls through the chain
    // without a message.
    const std::string o = option->name;
    if (o == "cantclosetoplevelpatchers") {
        g_cantclosetoplevelpatchers = v;
    } else if (o == "usesearchpath") {
        // A zero leaves the search path as it is; nothing is taken off it. No path is added either
        // when the application's own path comes back as 0.
        if (v != 0)
            if (t_path app = path_getapppath()) path_addpath(app, 1, 0);
    } else if (o == "noloadbangdisable") {
        noloadbangdisable_set(static_cast<long>(v));
    } else if (o == "searchformissingfiles") {
        // The sense is inverted: "setoption searchformissingfiles 1" makes the flag false, and 0
        // makes it true.
        g_collective_exclusive = v == 0;
    } else if (o == "overdrive") {
        // Set through the attribute and not in a field, so whatever the receiver attaches to
        // setting its overdrive attribute still applies.
        object_attr_setlong(receiver, gensym("overdrive"), v);
    } else if (o == "qorwindowvisible") {
        // The attribute is stored before qorwindow_mayshow is called, so a reader of it during
        // that call finds the new value.
        object_attr_setlong(receiver, gensym("qoratstartup"), v);
        qorwindow_mayshow();
    }
}

// English by its name or its code: "", "en", or "en" after the first "(".
bool means_english(const char *n) {
    // An empty name counts as English, which is also how a null symbol arrives from
    // qor_settranslation.
    if (!*n || std::strcmp(n, "en") == 0) return true;
    // With a bracket the code is what follows it, else the whole text is taken as a code. Two
    // characters are compared, with case: "English (en)" leaves "en)" and matches, "Deutsch (de)"
    // leaves "de)" and does not, and a plain "en-GB" matches too.
    const char *paren = std::strchr(n, '(');
    const char *code = paren ? paren + 1 : n;
    return std::strncmp(code, "en", 2) == 0;
}

// Accepts English, remembers it and writes it to the preferences; another name is reported on the
// receiver and leaves both the remembered and the stored translation untouched.
void qor_settranslation(object *receiver, symbol *name) {
    const char *n = name ? name->name : "";
    std::string chosen = n;
    if (means_english(n)) {
        char *display = nullptr;
        // The display name comes back in memory this method has to free. It is copied into chosen
        // first, wrapped in literal quotes with the code after it; a null or empty name falls back
        // to plain "en".
        cocoa_utils_getnameforlanguagecode("en", &display);
        chosen = display && *display ? std::string("\"") + display + " (en)\"" : "en";
        if (display) sysmem_freeptr(display);
    } else {
        // No interface translation is installed yet.
        standin("translation_find", "%s", n);
        object_error(receiver, "%s: no such translation", n);
        return;
    }
    // Remembered before the settings folder is looked up, so the choice holds for this run even
    // when there is nowhere to write it.
    g_translation = gensym(chosen.c_str());
    t_path settings = 0;
    if (preferences_path(nullptr, 0, &settings) != 0 || !settings) return;
    // The dictionary is a temporary holding the one key. It is freed here after the write,
    // whatever the write returned.
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("current_translation"), g_translation);
    dictionary_write(d, "translation2.qorpref", settings);
    object_free(d);
}

void qor_setpbs(t_qor *x, symbol *status) {
    // Two values are possible: everything but "development", a null symbol included, becomes
    // "production".
    x->buildstatus = gensym(status == gensym("development") ? "development" : "production");
}
symbol *qor_getpbs(t_qor *x) { return x->buildstatus; }

// Any nonzero number switches this on; the comparison reduces it to true or false before it is
// passed.
void qor_useslowbutcompletesearching(object *, long on) { path_setslowbutcompletesearching(on != 0); }
void qor_safemode(object *, long on) { qor_safemode_set(on != 0 ? 1 : 0); }
// A null symbol is ignored, since its name could not be read. The removal below does the same.
void qor_addfiletosearchpath(object *, symbol *file) {
    if (file) path_addfile(file->name);
}
void qor_removefilefromsearchpath(object *, symbol *file) {
    if (file) path_removefile(file->name);
}
t_path qor_appsupport_path(object *) { return path_appsupport_qorfolder(); }
// Takes any atoms and does nothing. Names registered with it are still understood by the receiver,
// so scripts that send them go on running.
void qor_nothing(object *, symbol *, long, atom *) {}
// Null symbols are turned into empty texts, because formatting a null pointer with %s is
// undefined. The badge method below does likewise.
void qor_addobjecttocategory(object *, symbol *a, symbol *b) {
    standin("objdata_addobjecttocategory", "%s %s", a ? a->name : "", b ? b->name : "");
}
void qor_setbadgeforcategory(object *, symbol *a, symbol *b) {
    standin("objdata_setcategorybadge", "%s %s", a ? a->name : "", b ? b->name : "");
}

// --- Platform and target ----------------------------------------------------------------

void qor_system(object *receiver, symbol *, long argc, atom *argv) {
    // Runs the rest of the message when the platform word matches: "system macintosh foo 1 2" has
    // four atoms, so foo is sent to the receiver with the last two. The length is tested first,
    // which makes argv + 1 valid to read.
    if (argc < 2 || receiver_first_sym(argc, argv) != gensym("macintosh") || atom_gettype(argv + 1) != ATOM_SYM) return;
    typedmess(receiver, atom_getsym(argv + 1), static_cast<short>(argc - 2), argv + 2);
}
void qor_runtime(object *receiver, symbol *, long argc, atom *argv) {
    // The counterpart of qor_system with a number as the condition: "runtime 1 foo 7" sends foo
    // with 7, "runtime 0 foo 7" sends nothing. The condition has to be an integer atom; a float is
    // refused whatever its value.
    if (argc < 2 || atom_gettype(argv) != ATOM_LONG || atom_getlong(argv) == 0 || atom_gettype(argv + 1) != ATOM_SYM)
        return;
    typedmess(receiver, atom_getsym(argv + 1), static_cast<short>(argc - 2), argv + 2);
}
// The answer must stay the same word that qor_system compares with, or a patch that asks first and
// then sends "system" would miss itself.
void qor_getsystem(object *, symbol *reply) { qor::app::receiver_reply_selector(reply, gensym("macintosh")); }
void qor_getarch(object *, symbol *reply) { qor::app::receiver_reply_selector(reply, gensym("x64")); }
// Replies 1, in step with qor_runtime, which acts on a nonzero condition.
void qor_getruntime(object *, symbol *reply) { receiver_reply_long(reply, 1); }
long qor_gettargetflags(object *) { return qor_target_flags_get(); }
// The masked bits are returned as they are, so test the result for nonzero and not for 1. The mask
// 0x21 covers two bits, and either one suffices: flags of 0x20 give 0x20. The getters below mask
// one bit in the same way.
long qor_gettargeteditor(object *) { return qor_target_flags_get() & 0x21; }
long qor_gettargetrtapp(object *) { return qor_target_flags_get() & 0x02; }
long qor_gettargetrtany(object *) { return qor_target_flags_get() & 0x04; }
long qor_gettargetqtx(object *) { return qor_target_flags_get() & 0x08; }
long qor_gettarvstartup_method(object *) { return qor_gettarvstartup(); }
// The console's name for the application: through the out-value, and as
// the result for callers that read that.
symbol *qor_postname(object *, symbol **name) {
    // The out-value is optional; a caller passing null still gets the symbol as the result.
    symbol *qor = gensym("qor");
    if (name) *name = qor;
    return qor;
}
const char *qor_getpattr_separator(object *) { return "::"; }

// The plug-in host's scan progress; an object a patch bound to one of the
// names (a receive) is not its function.
using scan_percent = long (*)(long);
using scan_message = const char *(*)(long);
long qor_vstscan_getprogress(object *) {
    // The function is looked up at each call, so a host that binds or unbinds it later is noticed.
    // With none bound the progress is -1, which keeps "no scan function" apart from a progress of
    // 0.
    auto fn = qor::kernel::bound_function<scan_percent>("##setplugpath_vstscan_percent##");
    return fn ? fn(0) : -1;
}
const char *qor_vstscan_gettooltip(object *) {
    // With no function bound the result is null, not an empty text, so callers must test it. The
    // text belongs to the function that returned it and is not copied here.
    auto fn = qor::kernel::bound_function<scan_message>("##setplugpath_vstscan_progressmsg##");
    return fn ? fn(0) : nullptr;
}

// --- Messaging --------------------------------------------------------------------------

void qor_midi(object *, symbol *, long argc, atom *argv) {
    symbol *message = receiver_first_sym(argc, argv);
    // The first atom becomes the selector and the rest its arguments, sent to the object bound to
    // #SM. Without that object, or without a leading symbol, the message is dropped.
    object *system = receiver_bound_object(gensym("#SM"));
    if (message && system) typedmess(system, message, static_cast<short>(argc - 1), argv + 1);
}

void *qor_sendtonamed(object *, symbol *, long argc, atom *argv) {
    // The first atom names the target, the second is the selector: "sendtonamed foo set 5" sends
    // set with 5 to the object bound to foo, and its result is handed back. Null can therefore
    // mean a missing target, a bad message, or a method that returned null.
    object *to = receiver_bound_object(receiver_first_sym(argc, argv));
    if (!to || argc < 2 || atom_gettype(argv + 1) != ATOM_SYM) return nullptr;
    return typedmess(to, atom_getsym(argv + 1), static_cast<short>(argc - 2), argv + 2);
}

void qor_sendattr(object *receiver, symbol *attr, symbol *name) {
    object *to = receiver_bound_object(name);
    // Both ends are checked before the attribute is read, so nothing is allocated on this early
    // return.
    if (!attr || !to) return;
    // Starting from a zero count and a null pointer leaves the allocation to the attribute call.
    // The value is then sent as a message named after the attribute, such as "overdrive 1".
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(receiver, attr, &ac, &av) == 0 && ac > 0 && av)
        typedmess(to, attr, static_cast<short>(ac), av);
    // Freed outside the test above, so a value that came back empty or with an error is released
    // as well.
    if (av) sysmem_freeptr(av);
}

void qor_handleremotesend(object *, symbol *, long argc, atom *argv) {
    object *hub = receiver_bound_object(receiver_first_sym(argc, argv));
    // The class test guards the cast below: the name may be bound to an object of another class,
    // which must not be treated as a t_through. The null test has to precede it.
    if (argc < 2 || !hub || object_classname(hub) != gensym("through") || atom_gettype(argv + 1) != ATOM_SYM) return;
    // As in qor_sendtonamed, two atoms are used up by the name and the selector, so argc - 2
    // remain. The message goes through the current scheduler and is not sent directly.
    through_scheduler_sendit(reinterpret_cast<qor::objects::t_through *>(hub), scheduler_get(), nullptr, 0,
                             atom_getsym(argv + 1), argc - 2, argv + 2);
}

long qor_dictionarytosignedtext(object *, symbol *name, t_dictionary *d, char **text) {
    return jcrypto_dictionarytosignedtext(name, d, text);
}
// The length travels beside the text, and the result code is passed back unchanged.
long qor_signedtexttodictionary(object *, symbol *name, const char *text, long length, t_dictionary **d) {
    return jcrypto_signedtexttodictionary(name, text, length, d);
}

}  // namespace

namespace qor::app {

void environment_commands_add(qorclass *c) {
    const doc_mark doc = doc_mark::documented, undoc = doc_mark::undocumented, none = doc_mark::unmarked;
    // One function serves these four names and tells them apart by the selector, so a name added
    // here without a branch there is treated like "define".
    receiver_addmethod(c, undoc, as_method(qor_definesubstitution), "definesubstitution", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_definesubstitution), "define", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_definesubstitution), "definetag", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_definesubstitution), "setdefinepackage", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_setoption), "setoption", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_settranslation), "settranslation", ARG_DEFSYM);
    receiver_addmethod(c, undoc, as_method(qor_setpbs), "setpbs", ARG_DEFSYM);
    // ARG_DIRECT entries are called with C arguments and return a C value, with no atoms
    // converted; their function signatures are the contract with the callers.
    receiver_addmethod(c, undoc, as_method(qor_getpbs), "getpbs", ARG_DIRECT);
    receiver_addmethod(c, undoc, as_method(qor_useslowbutcompletesearching), "useslowbutcompletesearching", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_safemode), "safemode", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_addfiletosearchpath), "addfiletosearchpath", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_removefilefromsearchpath), "removefilefromsearchpath", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_appsupport_path), "appsupport_path", ARG_DIRECT);
    receiver_addmethod(c, undoc, as_method(qor_nothing), "updatepath", ARG_SYM);
    // These names stay registered although they do nothing, so a message using one still finds a
    // method.
    for (const char *retired : {"modifiers", "setencrypt", "db.enable", "db.filter", "db.flushorphans",
                                "db.object_addinternal", "db.addvirtual", "db.object_typed", "db.addobjectmetadata",
                                "db.addmetadata", "db.updatemetadata", "db.exportmetadata", "db.importmetadata",
                                "db.log", "db.dump", "db.search"})
        receiver_addmethod(c, undoc, as_method(qor_nothing), retired, ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_addobjecttocategory), "addobjecttocategory", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_setbadgeforcategory), "setbadgeforcategory", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_system), "system", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_runtime), "runtime", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_getsystem), "getsystem", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_getarch), "getarch", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_getruntime), "getruntime", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_gettargetflags), "gettargetflags", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_gettargeteditor), "gettargeteditor", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_gettargetrtapp), "gettargetrtapp", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_gettargetrtany), "gettargetrtany", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_gettargetqtx), "gettargetqtx", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_gettarvstartup_method), "gettarvstartup", ARG_DIRECT);
    receiver_addmethod(c, undoc, as_method(qor_postname), "postname", ARG_DIRECT);
    receiver_addmethod(c, undoc, as_method(qor_getpattr_separator), "getpattr_separator", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_vstscan_getprogress), "vstscan_getprogress", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_vstscan_gettooltip), "vstscan_gettooltip", ARG_DIRECT);
    receiver_addmethod(c, doc, as_method(qor_midi), "midi", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_sendtonamed), "sendtonamed", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_sendattr), "sendattr", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_handleremotesend), "handleremotesend", ARG_ATOMS);
    // Registered as direct because the arguments include pointers to dictionaries and to
    // out-values, which a list of atoms does not describe.
    receiver_addmethod(c, undoc, as_method(qor_dictionarytosignedtext), "dictionarytosignedtext", ARG_DIRECT);
    receiver_addmethod(c, undoc, as_method(qor_signedtexttodictionary), "signedtexttodictionary", ARG_DIRECT);
}

}  // namespace qor::app
