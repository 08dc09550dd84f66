// The About window and the machine's facts (see about_window.h). The window
// is a fixed, locked patcher built each time it is needed: no About document
// lives on disk.
#include "app/interface/about_window.h"

#include <sys/utsname.h>

#include <cstdio>

#include "app/qor_receiver.h"
#include "app/receiver/receiver.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_sysinfo.h"

namespace {

using qor::kernel::as_method;

// The picture box at the end of build_patcher repeats 492 by 444 as literals, so a change here
// must be made there too.
constexpr double kWidth = 492, kHeight = 444;

qorclass *g_sysabout_class = nullptr;
// Set by sysabout_show alone; calling sysabout_new directly does not change what sysabout_instance
// returns.
t_sysabout *g_sysabout = nullptr;

// build_patcher pastes this between double quotes in an attribute text, so it must not contain a
// double quote itself.
const char *const kLegalNotice =
    "Qor is made by Hollowmere. The libraries it uses keep their own licences: see Legal Information.";

// Makes one markup box whose object reports its links to x. Returns null when the box could not be
// made, and the bare box when it has no object inside to fill.
object *make_link(object *patcher, t_sysabout *x, double left, double top, double width, double height,
                  const char *href, const char *label) {
    object *box = newobject_sprintf(patcher,
                                    "@qorclass markup @patching_rect %.2f %.2f %.2f %.2f @fontname %s @fontsize 11 "
                                    "@textcolor .8 .8 .8 1. @linkcolor .8 .8 .8 1. @bgcolor 0 0 0 0",
                                    left, top, width, height, systemfontname());
    object *link = box ? jbox_get_object(box) : nullptr;
    if (!link) return box;
    // Listener and message together lead a followed link to sysabout_linkaction, which compares
    // the href with the words given in build_patcher, "legal" and "support". A new link needs a
    // branch there as well.
    object_attr_setobj(link, gensym("listener"), &x->ob);
    object_attr_setsym(link, gensym("listenermessage"), gensym("linkaction"));
    object_attr_setsym(link, gensym("text"), gensym(""));
    char markup[512];
    std::snprintf(markup, sizeof markup, "<a href=\"%s\">%s</a>", href, label);
    // "prepend2" is a direct method taking the text itself: a typed
    // message with a symbol is refused and the link stays empty.
    if (zgetfn(link, gensym("prepend2"))) object_method(link, gensym("prepend2"), markup);
    return box;
}

// With a null flag only the word is sent; the second atom is then left unset, so the count must
// stay 1.
void window_message(object *patcher, const char *word, const char *flag) {
    atom av[2];
    atom_setsym(av, gensym(word));
    if (flag) atom_setsym(av + 1, gensym(flag));
    typedmess(patcher, gensym("window"), flag ? 2 : 1, av);
}

// Fills x->patcher and the box pointers. When the patcher cannot be made, x->patcher stays null,
// which is what lets sysabout_show try again.
void build_patcher(t_sysabout *x) {
    t_rect area{0, 0, 0, 0};
    jmonitor_getdisplayrect(1, 0, &area);
    const t_rect r = sysabout_rect(area);
    char text[512];
    std::snprintf(text, sizeof text, "@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"", r.x,
                  r.y, r.width, r.height);
    x->patcher = qor::app::receiver_patcher_from_attributes(text);
    if (!x->patcher) return;
    object_attr_setlong(x->patcher, gensym("locked"), 1);
    object_attr_setsym(x->patcher, gensym("title"), gensym(""));
    object_attr_setlong(x->patcher, gensym("noedit"), 1);
    // A patcher without a "window" method is left as it is. Otherwise the three flags go out
    // first, one message each, and a single "exec" ends the series.
    if (zgetfn(x->patcher, gensym("window"))) {
        for (const char *flag : {"nozoom", "nominimize", "nogrow"}) window_message(x->patcher, "flags", flag);
        window_message(x->patcher, "exec", nullptr);
    }
    // The attachment is what brings the patcher's "free" to sysabout_notify. When the first try is
    // refused, the patcher is registered under a fresh unique name and attached again.
    if (object_attach_byptr(x, x->patcher) != 0) {
        object_register(gensym("nobox"), symbol_unique(), x->patcher);
        object_attach_byptr(x, x->patcher);
    }
    const char *font = systemfontname();
    newobject_sprintf(x->patcher,
                      "@qorclass comment @patching_rect 8 0 220 12 @fixwidth 1 @text \"%s\" @textcolor .8 .8 .8 1. "
                      "@fontsize 11 @bgcolor 1. 1. 1. 0. @fontname %s",
                      qor_version_text(), font);
    newobject_sprintf(x->patcher,
                      "@qorclass comment @patching_rect 24 344 464 60 @text \"%s\" @fontname %s @fontsize 11 "
                      "@textcolor .8 .8 .8 1.",
                      kLegalNotice, font);
    x->legal = make_link(x->patcher, x, 28, 419, 464, 20, "legal", "Legal Information");
    x->support = make_link(x->patcher, x, 277, 3, 227, 20, "support", "Copy Support Information to Clipboard");
    // Starts hidden; sysabout_linkaction reveals it when the support link is followed.
    x->copied = newobject_sprintf(x->patcher,
                                  "@qorclass comment @patching_rect 272 24 227 20 @text \"%s\" @fontname %s @hidden 1 "
                                  "@fontsize 12 @textcolor .7 .7 .7 1.",
                                  gensym_tr("Support information copied!")->name, font);
    newobject_sprintf(x->patcher,
                      "@qorclass svgcolor @patching_rect 0. 0. 492. 444. @filename aboutbox.svg @draggable 0 "
                      "@freesize 1");
}

// When the patcher goes, its boxes go with it, so all four pointers are cleared together and the
// next sysabout_show builds a new window. The test on sender keeps a null sender from matching a
// patcher that is already null.
t_qor_err sysabout_notify(t_sysabout *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg == gensym("free") && sender && sender == x->patcher) x->patcher = x->legal = x->support = x->copied = nullptr;
    return 0;
}

long sysabout_updatecommand(t_sysabout *x, symbol *message, long *out) {
    if (out) *out = 1;
    return object_commandenabled(&x->ob, message);
}

// Hrefs other than the two known words are ignored. For "legal" the folder is found in two steps,
// and a failed step or a zero path ends the method silently.
void sysabout_linkaction(t_sysabout *x, symbol *href) {
    if (href == gensym("legal")) {
        t_path interfaces = 0, legal = 0;
        if (path_sysnameinpath("interfaces", &interfaces) != 0 || !interfaces) return;
        if (path_getpath(interfaces, "legalinfo", &legal) != 0 || !legal) return;
        qor::app::reveal_in_file_manager(legal, "library-licenses.md");
    } else if (href == gensym("support")) {
        // Nothing here hides the confirmation again: it stays visible as long as this patcher
        // lives, and a rebuilt window starts with it hidden.
        if (x->copied) object_attr_setlong(x->copied, gensym("hidden"), 0);
        if (object *qor = qor_receiver()) object_method(qor, gensym("copysupportinfotoclipboard"));
    }
}

// Can be called repeatedly: once the class is registered it returns at once. If class_new fails
// the pointer stays null and sysabout_new returns null.
void sysabout_initclass() {
    if (g_sysabout_class) return;
    qorclass *c = class_new("sysabout", nullptr, as_method(sysabout_free), sizeof(t_sysabout), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(sysabout_notify), "notify", ARG_DIRECT, 0);
    // Must stay ARG_DIRECT: the command code asks "updatecommand" only of objects whose method is
    // direct, and treats others as giving no answer.
    class_addmethod(c, as_method(sysabout_updatecommand), "updatecommand", ARG_DIRECT, 0);
    class_addmethod(c, as_method(sysabout_linkaction), "linkaction", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_sysabout_class = c;
}

// Shared by every call of sysinfo_getosversionstring, which returns a pointer into it.
char g_osversion[512];

}  // namespace

extern "C" {

// The area's origin is kept, so the window lands on the right display. For an area of 1920 by 1080
// at 0, 0 the corner is 960 - 246 = 714 and 540 - 222 = 318. An area narrower than 492 gives a
// corner to the left of it.
t_rect sysabout_rect(t_rect area) {
    return t_rect{area.x + area.width / 2 - kWidth / 2, area.y + area.height / 2 - kHeight / 2, kWidth, kHeight};
}

t_sysabout *sysabout_new(void) {
    sysabout_initclass();
    auto *x = g_sysabout_class ? static_cast<t_sysabout *>(object_alloc(g_sysabout_class)) : nullptr;
    if (!x) return nullptr;
    // Cleared before registering, so that the patcher test below sees a fresh object as having no
    // window yet.
    x->patcher = x->legal = x->support = x->copied = nullptr;
    // Found by name as "sysabout" in "nobox" (there is only ever one).
    x = static_cast<t_sysabout *>(object_register(gensym("nobox"), gensym("sysabout"), x));
    if (!x) return nullptr;
    // x is now whatever object_register returned; if that object already has a patcher, it is kept
    // rather than built twice.
    if (!x->patcher) build_patcher(x);
    return x;
}

// Runs as the class's free method, so it releases what the object holds and not the object's own
// memory.
void sysabout_free(t_sysabout *x) {
    if (!x) return;
    if (object *p = x->patcher) {
        // Detached, and the pointer cleared, before the patcher is freed, so that its "free"
        // notification does not come back to an object being torn down.
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        object_free(p);
    }
    object_unregister(x);
    if (g_sysabout == x) g_sysabout = nullptr;
}

t_sysabout *sysabout_instance(void) { return g_sysabout; }

// Covers a first call, a window closed since (object kept, patcher null) and an earlier build that
// failed. The second build_patcher call serves the last two.
void sysabout_show(void) {
    if (!g_sysabout) g_sysabout = sysabout_new();
    t_sysabout *x = g_sysabout;
    if (!x) return;
    if (!x->patcher) build_patcher(x);
    if (!x->patcher) return;
    object_method(x->patcher, gensym("vis"));
    // The owner belongs to the view, not the patcher, so it is set after "vis" and again at each
    // show: a rebuilt patcher does not have the old view.
    if (object *view = jpatcher_get_firstview(x->patcher)) object_attr_setobj(view, gensym("owner"), &x->ob);
}

// --- The machine's facts ------------------------------------------------------------------

long sysinfo_gestalt_get_processorcount(void) { return cocoa_utils_get_processorcount(); }
long long sysinfo_gestalt_get_physicalmemory(void) { return cocoa_utils_get_physicalmemory(); }
symbol *sysinfo_gestalt_get_processname(void) { return cocoa_utils_get_processname(); }
long sysinfo_gestalt_get_pid(void) { return cocoa_utils_get_pid(); }
symbol *sysinfo_gestalt_get_hostname(void) { return cocoa_utils_get_hostname(); }
t_atomarray *sysinfo_gestalt_get_arguments(void) { return cocoa_utils_get_arguments(); }
t_dictionary *sysinfo_gestalt_get_environment(void) { return cocoa_utils_get_environment(); }
symbol *sysinfo_gestalt_get_systemversion(void) { return cocoa_utils_get_systemversion(); }
void sysinfo_gestalt_get_sysvers(long *major, long *minor, long *patch) {
    cocoa_utils_get_sysvers(major, minor, patch);
}
long sysinfo_gestalt_get_sysv(void) { return cocoa_utils_get_sysv(); }
symbol *sysinfo_getappname(void) { return gensym("Qor"); }
const char *sysinfo_getarchitecture(void) { return "x64"; }

// Joins system name, release and machine with spaces, or gives "unknown" when uname fails. The
// next call writes the same buffer again, so a caller that keeps the text must copy it.
const char *sysinfo_getosversionstring(void) {
    struct utsname u {};
    if (uname(&u) == 0)
        std::snprintf(g_osversion, sizeof g_osversion, "%s %s %s", u.sysname, u.release, u.machine);
    else
        std::snprintf(g_osversion, sizeof g_osversion, "unknown");
    return g_osversion;
}

void sysinfo_init(void) {
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Running on %s", sysinfo_getosversionstring());
    // The casts here and below make each argument exactly the type its format names, which a
    // variadic call cannot check or convert.
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Processor count: %d",
                  static_cast<int>(sysinfo_gestalt_get_processorcount()));
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "System memory: %llu",
                  static_cast<unsigned long long>(sysinfo_gestalt_get_physicalmemory()));
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Process name: %s", sysinfo_gestalt_get_processname()->name);
}

}  // extern "C"
