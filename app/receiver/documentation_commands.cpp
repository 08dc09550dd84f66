// The receiver's documentation, help and web commands: the documentation
// window opened on an address, pages handed to the desktop's browser, the
// web-page patcher, help patchers, deep links, the start-up tour and the
// short explanations of terms ("jargon") shown in the clue window.
//
// Addresses reach the desktop only through its opener started without a
// shell, and only for the schemes a browser or mail program should see.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/receiver/receiver.h"
#include "app/receiver/standins.h"
#include "app/shell/workspace.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "platform/processes.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_documentation.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::app::receiver_first_sym;
using qor::app::receiver_patcher_from_attributes;
using qor::app::standin;
using qor::app::unavailable;
using qor::kernel::as_method;
using qor::kernel::is_object;

// This size includes the terminating zero, so a built address holds at most 2047 characters. The
// snprintf calls that fill buffers of this size cut anything longer instead of overrunning them.
constexpr std::size_t kAddressChars = 2048;


// The key is read when a handler runs. The handlers below treat a held option key as a request for
// a new window.
bool option_held() { return cocoa_utils_optiondown() != 0; }

// Asks for the documentation window on the address (empty: its start page).
void open_browser(const char *address, const char *configuration, bool new_window) {
    // Null strings are replaced by empty ones because "%s" must not be given a null pointer. A new
    // window with configuration "odoc" and no address gives "|odoc|1".
    unavailable("the documentation window", "unibrowser", "%s|%s|%d", address ? address : "", configuration ? configuration : "",
            new_window ? 1 : 0);
}

// The last address shown in a section of the documentation, or the default.
std::string last_address(const char *section, const char *fallback) {
    standin("unibrowser_section_getlasturl", "%s", section);
    return fallback;
}

void qor_documentation(object *, symbol *, long, atom *) {
    // The temporary string lives until the end of the full statement, so the pointer from c_str()
    // stays valid for the whole call. Storing that pointer for later use would leave it dangling.
    open_browser(last_address("userguide", "#/userguide").c_str(), nullptr, false);
}
void qor_showlastrefpage(object *, symbol *, long, atom *) {
    open_browser(last_address("reference", "#/reference").c_str(), nullptr, false);
}
// The active window gets the first chance to answer. The last reference page is opened only when
// there is no such window or it has no "reference" method.
void qor_reference(object *receiver, symbol *s, long argc, atom *argv) {
    auto *window = static_cast<object *>(object_attr_getobj(receiver, gensym("activewindow")));
    // The order of the tests matters: the pointer is checked for null, then for being an object,
    // and only then searched for a method.
    if (window && is_object(window) && zgetfn(window, gensym("reference"))) {
        object_method(window, gensym("reference"), s);
        return;
    }
    qor_showlastrefpage(receiver, s, argc, argv);
}
// The first argument becomes the last part of the address, so "basics" opens "#/userguide/basics".
// Without arguments nothing happens.
void qor_showuserguide(object *, symbol *, long argc, atom *argv) {
    if (argc < 1) return;
    char page[kAddressChars];
    std::snprintf(page, sizeof page, "#/userguide/%s", atom_getsym(argv)->name);
    open_browser(page, nullptr, false);
}
// Two messages share this handler, and the selector tells them apart: "openunibrowser" forces a
// new window, while "showunibrowser" needs the option key for one. Comparing pointers is enough
// because gensym returns the same symbol for the same text.
void qor_showunibrowser(object *, symbol *s, long argc, atom *argv) {
    symbol *address = receiver_first_sym(argc, argv);
    open_browser(address ? address->name : "", nullptr, s == gensym("openunibrowser") || option_held());
}
// This differs from the handler above in passing the "odoc" configuration and in taking a new
// window from the option key alone.
void qor_onlinedocsbrowser(object *, symbol *, long argc, atom *argv) {
    symbol *address = receiver_first_sym(argc, argv);
    open_browser(address ? address->name : "", "odoc", option_held());
}
// "docintro" is the start page; the others are pages named after themselves.
void qor_docpage(object *, symbol *s, long, atom *) {
    if (s == gensym("docintro")) {
        open_browser("", nullptr, option_held());
        return;
    }
    // The three index pages are tutorials and take a different suffix: "vyxindex" gives
    // "#documentation/vyxindex.qortut.xml", while "shortcuts" gives
    // "#documentation/shortcuts.qorvig.xml".
    const bool tutorial = s == gensym("qorindex") || s == gensym("vyxindex") || s == gensym("brzindex");
    char address[kAddressChars];
    std::snprintf(address, sizeof address, "#documentation/%s%s", s->name, tutorial ? ".qortut.xml" : ".qorvig.xml");
    open_browser(address, nullptr, option_held());
}

// This is a loose, case-sensitive test that finds the scheme anywhere in the text. It only decides
// whether a name that matched no file is passed on as an address; launchable() applies the
// stricter rule before the desktop is involved, so "file:" and "ftp:" names pass here and are
// refused there.
bool names_url(const char *n) {
    for (const char *scheme : {"http:", "https:", "file:", "ftp:"})
        if (std::strstr(n, scheme)) return true;
    return false;
}

// The name is tried in a fixed order: a user guide path, then a file in the search path, then an
// address for the desktop's browser. A name that fits none of these is dropped without an error;
// only a missing name is reported.
void qor_showdoc(object *receiver, symbol *s, long argc, atom *argv) {
    symbol *name = receiver_first_sym(argc, argv);
    if (!name) {
        object_error(receiver, "qor showdoc needs URL/filename and optional style arg");
        return;
    }
    const bool new_window = s == gensym("opendoc") || option_held();
    const std::string n = name->name;
    // Calling rfind with position 0 tests for a prefix. "/userguide/basics" becomes
    // "#/userguide/basics" and never reaches the file search.
    if (n.rfind("/userguide/", 0) == 0) {
        open_browser(("#" + n).c_str(), nullptr, new_window);
        return;
    }
    char found[QOR_PATH_CHARS];
    // The search works on a writable copy because it may replace the name with that of the file it
    // found. The page address is later built from this copy, not from the argument.
    std::snprintf(found, sizeof found, "%s", n.c_str());
    t_path path = 0;
    t_fourcc type = 0;
    // The length is tested first because a name too long for the buffer was cut by the copy above,
    // and the cut name could match some other file. Such a name counts as not found.
    if (n.size() >= sizeof found || locatefile_extended(found, &path, &type, nullptr, 0) != 0) {
        // The address goes out as a "launchbrowser" message, so it takes the same deferred and
        // filtered route as one sent by a user.
        if (names_url(n.c_str())) {
            atom a;
            atom_setsym(&a, name);
            typedmess(receiver, gensym("launchbrowser"), 1, &a);
        }
        return;
    }
    // A file that was found is shown only while this symbol is bound to something; otherwise the
    // request ends here silently.
    if (!gensym("##lumerane_docs##")->binding) return;
    // The address names the file as found (its leaf), cut before the
    // reference suffix.
    std::string page = found;
    const char *prefix = "#documentation/";
    // A reference file turns into an object address and loses its suffix: "gain.qorref.xml" gives
    // "#qorobject/gain". Another file keeps its full name, so "intro.qorvig.xml" gives
    // "#documentation/intro.qorvig.xml".
    const std::size_t cut = page.find(".qorref.xml");
    if (cut != std::string::npos) {
        page.resize(cut);
        prefix = "#qorobject/";
    }
    // A symbol as third argument is added as an anchor, so "gain.qorref.xml" with "messages" in
    // third place gives "#qorobject/gain#messages". The second argument is not read.
    if (argc > 2 && atom_gettype(argv + 2) == ATOM_SYM) page += std::string("#") + atom_getsym(argv + 2)->name;
    const std::string address = (prefix + page).substr(0, kAddressChars - 1);
    open_browser(address.c_str(), nullptr, new_window);
}

// --- The desktop's browser ---------------------------------------------------------------

// Only addresses a browser or a mail program should open go to the desktop.
bool launchable(const char *url) {
    for (const char *scheme : {"http://", "https://", "mailto:"})
        if (strncasecmp(url, scheme, std::strlen(scheme)) == 0) return true;
    return false;
}

// This is the deferred half of qor_launchbrowser. An address that launchable() refuses never
// reaches desktop_open and is reported with err = -1, through the same message as a failure of the
// opener.
void launch_now(object *receiver, symbol *, short argc, atom *argv) {
    symbol *url = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (!url) return;
    const long err = launchable(url->name) ? qor::platform::desktop_open(url->name) : -1;
    if (err != 0) object_error(receiver, "Qor could not launch URL. err = %d", static_cast<int>(err));
}

// A call without a symbol is dropped before anything is queued. Only the first atom is handed on,
// so further arguments have no effect.
void qor_launchbrowser(object *receiver, symbol *, long argc, atom *argv) {
    if (!receiver_first_sym(argc, argv)) return;
    defer_medium(receiver, as_method(launch_now), nullptr, 1, argv);
}

// The address is wrapped in an atom and sent through qor_launchbrowser, so built-in pages pass the
// same scheme check and deferral as addresses from users.
void launch(object *receiver, const char *url) {
    atom a;
    atom_setsym(&a, gensym(url));
    qor_launchbrowser(receiver, nullptr, 1, &a);
}

void qor_doctesting(object *receiver, symbol *, long, atom *) {
    launch(receiver, "https://hollowmere.com/release-notes/qor/9.1.2");
}
void qor_supportpage(object *receiver, symbol *, long, atom *) { launch(receiver, "https://hollowmere.com/support"); }
void qor_learnpage(object *receiver, symbol *, long, atom *) { launch(receiver, "https://hollowmere.com/learn"); }

// The object name is turned into a reference file name, so "gain" looks for "gain.qorref.xml". The
// absolute path of that file is then sent back to the receiver as a "showdoc" message, which does
// the actual opening.
void htmlref_now(object *receiver, symbol *, short argc, atom *argv) {
    symbol *name = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (!name) return;
    char file[QOR_PATH_CHARS];
    std::snprintf(file, sizeof file, "%s.qorref.xml", name->name);
    t_path path = 0;
    t_fourcc type = 0;
    char full[QOR_PATH_CHARS] = {};
    // The path conversion needs the folder id and file name that the search fills in, so it must
    // come second; the || skips it when the search fails. Either failure leads to the same three
    // error lines.
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0 || path_toabsolutesystempath(path, file, full) != 0) {
        object_error(receiver, "Qor could not locate %s.qorref.xml", name->name);
        object_error(receiver, "Please make sure that the xml object ");
        object_error(receiver, "reference is in the Qor search path.");
        return;
    }
    atom a;
    atom_setsym(&a, gensym(full));
    typedmess(receiver, gensym("showdoc"), 1, &a);
}

void qor_htmlref(object *receiver, symbol *, long argc, atom *argv) {
    if (receiver_first_sym(argc, argv)) defer_medium(receiver, as_method(htmlref_now), nullptr, 1, argv);
}

// A locked patcher window showing the page. The address is set as the box's
// attribute, never written into box text, so nothing in it becomes an
// attribute of its own.
void qor_openweb(object *receiver, symbol *, long argc, atom *argv) {
    symbol *url = receiver_first_sym(argc, argv);
    if (!url) {
        object_error(receiver, "qor showweb needs URL/filename");
        return;
    }
    object *patcher = receiver_patcher_from_attributes(
        "@defrect 50.0 50.0 600.0 700.0 @title \"Web Page\" @bgcolor 1.0 1.0 1.0 1.0 @noedit 1 @presentation 0 "
        "@workspacedisabled 1 @lefttoolbarpinned 2 @righttoolbarpinned 2 @toptoolbarpinned 2 @bottomtoolbarpinned 2");
    if (!patcher) return;
    object *box = newobject_sprintf(patcher, "@qorclass jweb @patching_rect 0.0 0.0 600.0 700.0 @scrollbars 1 @autosize 1");
    // The page is set on the object inside the box, not on the box itself. If the box or its inner
    // object could not be made, the window still opens, but without a page.
    if (object *web = box ? jbox_get_object(box) : nullptr) object_attr_setsym(web, gensym("url"), url);
    // The patcher is locked after its box is in place and asked to appear last, once the page and
    // the lock are set.
    object_attr_setlong(patcher, gensym("locked"), 1);
    object_method(patcher, gensym("vis"));
}

// The argument is either the name of a registered string object holding the link or the link
// itself. The registered string is tried first and wins when both readings are possible.
void qor_deeplink(object *receiver, symbol *, long argc, atom *argv) {
    symbol *link = receiver_first_sym(argc, argv);
    if (!link) {
        object_error(receiver, "deeplink: missing arguments");
        return;
    }
    // The lookup returns a retained string, so this branch must release it once. The release comes
    // after the last use of s, which points into that string.
    if (t_string *text = stringobj_findregistered_retain(link)) {
        const char *s = string_getptr(text);
        unavailable("links into the documentation", "route_deeplink", "%s", s ? s : "");
        stringobj_release(text);
        return;
    }
    unavailable("links into the documentation", "route_deeplink", "%s", link->name);
}

// --- Help, the tour and jargon -----------------------------------------------------------

void openhelp_now(object *receiver, symbol *, short argc, atom *argv) {
    symbol *name = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (!name) return;
    symbol *second = argc > 1 && atom_gettype(argv + 1) == ATOM_SYM ? atom_getsym(argv + 1) : nullptr;
    // An empty second symbol means that none was given, since qor_openhelp below fills the gap
    // that way. Only this case opens help by class name.
    if (!second || second == gensym("")) {
        classname_openhelp(name->name);
        return;
    }
    // The legacy help entry finds nothing.
    object_error(receiver, "no help file found for %s", name->name);
}

// The atoms need a real symbol, so a null second argument is sent as the empty symbol, which
// openhelp_now reads as absent. A null name is dropped before queueing.
void qor_openhelp(object *receiver, symbol *name, symbol *second) {
    if (!name) return;
    atom av[2];
    atom_setsym(av, name);
    atom_setsym(av + 1, second ? second : gensym(""));
    defer_low(receiver, as_method(openhelp_now), nullptr, 2, av);
}

void show_tour() { standin("qor_showtour", "qor_startuptour.qortour"); }

// "forcestartuptour" shows the tour at once and skips every condition. "startuptour" depends on
// the receiver's attribute, the kind of start-up and whether the previous launch crashed.
void qor_startuptour(object *receiver, symbol *s, long, atom *) {
    if (s == gensym("forcestartuptour")) {
        show_tour();
        return;
    }
    if (!object_attr_getlong(receiver, gensym("startuptour")) || qor_gettarvstartup()) return;
    if (qorworkspace_prior_launch_did_crash(qorworkspace_getglobal())) {
        qorlogger_log(nullptr, QORLOG_LEVEL_WARN, "Qor startup tour inhibited due to prior crash");
        // Clearing the attribute makes further "startuptour" messages stop at the test above until
        // something sets it again. The forced message still works.
        object_attr_setlong(receiver, gensym("startuptour"), 0);
        return;
    }
    show_tour();
}

// The dictionary is shared by the three jargon handlers. It is created by the first definition and
// freed by qor_killjargon, so it may be null at any time between and users must check it.
t_dictionary *g_jargon = nullptr;

// Without arguments the clue window is left alone; "clear" or a missing symbol empties it. An
// unknown term also leaves the present clue standing.
void qor_jargon(object *, symbol *, long argc, atom *argv) {
    if (argc < 1) return;
    symbol *term = receiver_first_sym(argc, argv);
    if (!term || term == gensym("clear")) {
        jclue_clear(0, 0);
        return;
    }
    const char *text = nullptr;
    if (g_jargon && dictionary_getstring(g_jargon, term, &text) == 0 && text)
        jclue_writetext(0, nullptr, term->name, text);
}

void qor_definejargon(object *receiver, symbol *, long argc, atom *argv) {
    symbol *term = receiver_first_sym(argc, argv);
    // "clear" cannot be defined because qor_jargon takes it as a command, so its text could never
    // be shown. At least one atom must follow the term.
    if (argc < 2 || !term || term == gensym("clear")) return;
    if (!g_jargon) g_jargon = dictionary_new();
    if (!g_jargon) {
        object_error(receiver, "could not initialize jargon dictionary");
        return;
    }
    long size = 0;
    char *text = nullptr;
    // The atoms after the term are joined into one text: "definejargon gain how loud" has argc 3,
    // so two atoms give "how loud". Starting from a null pointer and size 0 lets the call allocate
    // the buffer, which has to be freed below.
    atom_gettext(argc - 1, argv + 1, &size, &text, 2);
    dictionary_appendstring(g_jargon, term, text ? text : "");
    if (text) sysmem_freeptr(text);
}

// Resetting the pointer makes a second call harmless and lets the next definition start a new
// dictionary.
void qor_killjargon(object *) {
    if (g_jargon) object_free(g_jargon);
    g_jargon = nullptr;
}

// Reference generation keeps its paths and does nothing else with them.
symbol *g_refgen_paths[3] = {nullptr, nullptr, nullptr};
void qor_setrefgensourcepath(object *, symbol *path) { g_refgen_paths[0] = path; }
void qor_setrefgendestinationpath(object *, symbol *path) { g_refgen_paths[1] = path; }
void qor_setrefgentestpath(object *, symbol *path) { g_refgen_paths[2] = path; }

void qor_invalidaterefcache(object *) { standin("refpage_invalidatecache"); }
void qor_openrefbar(object *, symbol *) {}
void qor_checkforupdates(object *, symbol *, long, atom *) {}
// This handler lets a message be accepted without effect. It serves "showwelcomescreen" and the
// legacy generation names registered below.
void qor_nothing(object *, symbol *, long, atom *) {}

}  // namespace

extern "C" {

// A null or empty package leaves the address empty, which opens the browser's start page in the
// "pman" configuration.
void qor_showpackagebrowser(symbol *package) {
    char address[kAddressChars] = "";
    if (package && package != gensym("")) {
        char encoded[kAddressChars] = {};
        // The name is encoded so that characters such as "/" or "#" in it cannot change the
        // structure of the address. The prefix takes 17 characters, which leaves room for 2030
        // characters of encoded name.
        charset_urlencode_bounded(package->name, encoded, sizeof encoded);
        std::snprintf(address, sizeof address, "#/store/packages/%s", encoded);
    }
    open_browser(address, "pman", option_held());
}

// The first parameter is the configuration, not a receiver as in the handlers above. A null
// configuration or address is passed on as an empty string.
void qor_showbrowserwindow(symbol *configuration, symbol *s, long argc, atom *argv) {
    symbol *address = receiver_first_sym(argc, argv);
    open_browser(address ? address->name : "", configuration ? configuration->name : "",
                 s == gensym("openunibrowser") || option_held());
}

}  // extern "C"

namespace qor::app {

// The argument types given here must agree with each handler's parameters, because as_method hides
// the signature. Handlers registered with ARG_ATOMS also receive the selector, which is how one
// function can serve several messages.
void documentation_commands_add(qorclass *c) {
    const doc_mark doc = doc_mark::documented, undoc = doc_mark::undocumented, none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_documentation), "documentation", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_documentation), "showlastuserguidepage", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_showlastrefpage), "showlastrefpage", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_reference), "reference", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_showuserguide), "showuserguide", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_showunibrowser), "showunibrowser", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_showunibrowser), "openunibrowser", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_onlinedocsbrowser), "onlinedocsbrowser", ARG_ATOMS);
    // Each name is both the message and the page it opens. A name added here gets the
    // ".qorvig.xml" suffix unless it is also listed as a tutorial in qor_docpage.
    for (const char *page : {"docintro", "docnew", "doctarv", "shortcuts", "keycommands", "qorindex", "vyxindex",
                             "brzindex"})
        receiver_addmethod(c, none, as_method(qor_docpage), page, ARG_ATOMS);
    // htmlref_now sends "showdoc" by name, and qor_showdoc sends "launchbrowser" the same way.
    // Renaming either message here would break those calls without a compile error.
    receiver_addmethod(c, none, as_method(qor_showdoc), "showdoc", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_showdoc), "opendoc", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_launchbrowser), "launchbrowser", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_launchbrowser), "launch_browser", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_htmlref), "htmlref", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_htmlref), "html_ref", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_openweb), "openweb", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_doctesting), "doctesting", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_supportpage), "supportpage", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_learnpage), "learnpage", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_deeplink), "deeplink", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_openhelp), "openhelp", ARG_SYM, ARG_DEFSYM);
    receiver_addmethod(c, none, as_method(qor_startuptour), "startuptour", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_startuptour), "forcestartuptour", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_nothing), "showwelcomescreen", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_checkforupdates), "checkforupdates", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_jargon), "jargon", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_definejargon), "definejargon", ARG_ATOMS);
    // No argument types are listed, so the handler receives the receiver alone, as its single
    // parameter requires.
    receiver_addmethod(c, undoc, as_method(qor_killjargon), "killjargon");
    for (const char *legacy : {"refgen", "ref_generate", "defaultgen"})
        receiver_addmethod(c, undoc, as_method(qor_nothing), legacy, ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(qor_setrefgensourcepath), "setrefgensourcepath", ARG_DEFSYM);
    receiver_addmethod(c, undoc, as_method(qor_setrefgendestinationpath), "setrefgendestinationpath", ARG_DEFSYM);
    receiver_addmethod(c, undoc, as_method(qor_setrefgentestpath), "setrefgentestpath", ARG_DEFSYM);
    receiver_addmethod(c, undoc, as_method(qor_invalidaterefcache), "invalidaterefcache");
    receiver_addmethod(c, undoc, as_method(qor_openrefbar), "openrefbar", ARG_DEFSYM);
}

}  // namespace qor::app
