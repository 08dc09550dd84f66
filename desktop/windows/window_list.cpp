// The window list: which holder windows exist and in what order, closing one
// window or all of them with the save question and the owner's right to
// refuse, saving in place or under a new name, "Untitled" numbers, and
// bringing windows back onto the main display.
#include "desktop/windows/window_list.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "app/shell/desktop_services.h"
#include "app/widgets/look_and_feel.h"
#include "desktop/windows/top_level_window.h"
#include "desktop/windows/window_holder.h"
#include "desktop/windows/window_order.h"
#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jdialog.h"
#include "qor/qor_window_list.h"

using qor::desktop::top_level_window;
using qor::desktop::window_holder;
using qor::kernel::as_method;
using qor::kernel::fn_cast;

namespace {

constexpr const char *kUntitled = "Untitled";
// The number jwind_nextuntitled hands out next. jwind_setuntitlednum_inuse can push it past a
// number that is already taken, and nothing here lowers it, so a closed window does not give its
// number back.
int32_t s_jwind_nextuntitlednum = 1;

// Looks for the message manager without creating one, so asking before the toolkit is up, or after
// it has gone, answers false instead of starting it. holders() and the exported queries on JUCE's
// window list check this first.
bool toolkit_running() { return juce::MessageManager::getInstanceWithoutCreating() != nullptr; }

// The dynamic_cast answers null both for a null component and for a toolkit window of another
// class, so callers can pass whatever the toolkit lists and skip the null results.
window_holder *holder_of_window(juce::Component *c) {
    auto *w = dynamic_cast<top_level_window *>(c);
    return w ? w->holder() : nullptr;
}

// The view must have become a void pointer from a juce::Component pointer, because it is cast
// straight back to that type. Climbing to the top-level component makes a window and the content
// inside it lead to the same holder.
window_holder *holder_of_view(void *view) {
    auto *c = static_cast<juce::Component *>(view);
    return c ? holder_of_window(c->getTopLevelComponent()) : nullptr;
}

// The exported functions go the other way with a reinterpret_cast from object to window_holder,
// which works only while ob stays the first member of the struct.
object *as_object(window_holder *x) { return x ? &x->ob : nullptr; }

// The holder windows, first list entry to last.
std::vector<window_holder *> holders() {
    // The result is a copy, so a loop over it can go on while windows close and the toolkit's own
    // list shrinks. Its pointers can go stale: a loop that closes windows or calls owners must ask
    // still_listed before it uses the next entry.
    std::vector<window_holder *> out;
    if (!toolkit_running()) return out;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (window_holder *h = holder_of_window(juce::TopLevelWindow::getTopLevelWindow(i))) out.push_back(h);
    return out;
}

// Compares the address with a fresh list and does not look inside x, so it can be asked about a
// holder that has already been freed.
bool still_listed(window_holder *x) {
    const auto all = holders();
    return std::find(all.begin(), all.end(), x) != all.end();
}

// A selector answered by method_false counts as missing, so callers take their default path
// instead of sending the message.
bool owner_has(object *owner, const char *selector) {
    method m = owner ? zgetfn(owner, S(selector)) : nullptr;
    return m && m != reinterpret_cast<method>(method_false);
}

// Zero means either that the owner has no such method or that it answered 0; callers treat both as
// "no".
long ask_long(object *owner, const char *selector) {
    return owner_has(owner, selector) ? reinterpret_cast<intptr_t>(object_method(owner, S(selector))) : 0;
}

bool empty_symbol(symbol *s) { return !s || !s->name[0]; }

// --- Order ------------------------------------------------------------------------

void *view_of(window_holder *x) {
    // The result travels as a void pointer and holder_of_view reads it back as a juce::Component.
    // The window is therefore cast to that base explicitly when it has no content to stand for it.
    auto *w = x ? x->component : nullptr;
    if (!w) return nullptr;
    juce::Component *content = w->getContentComponent();
    return content ? content : static_cast<juce::Component *>(w);
}

// A JUCE component can be marked visible without being on the desktop, so the peer, its native
// window, is required too. next_of and prev_of give up at once on a holder that fails this.
bool shown(window_holder *x) { return x && x->component && x->component->isVisible() && x->component->getPeer(); }

window_holder *next_of(window_holder *x) {
    if (!shown(x)) return nullptr;
    // Steps over windows that have no holder, so the answer is the nearest holder window in that
    // direction. Null means the walk ran out, and msg_nextwindow then starts again from the top
    // window.
    for (void *v = cocoa_utils_nextwindow(view_of(x)); v; v = cocoa_utils_nextwindow(v))
        if (window_holder *h = holder_of_view(v)) return h;
    return nullptr;
}

window_holder *prev_of(window_holder *x) {
    if (!shown(x)) return nullptr;
    void *start = view_of(x);
    // The front-most window's previous one is the back-most: the walk wraps
    // and ends at the holder itself when there is no other.
    for (void *v = cocoa_utils_prevwindow(start); v; v = cocoa_utils_prevwindow(v)) {
        // This test comes before the one for the starting view. Coming round to the start
        // therefore returns x itself, and a lone holder window is its own previous one.
        if (window_holder *h = holder_of_view(v)) return h;
        if (v == start) break;
    }
    return nullptr;
}

void bring_to_front(window_holder *x) {
    if (!x || !x->component) return;
    // A minimised window is restored first so that there is something to raise; toFront(true) then
    // also asks for the keyboard focus.
    if (x->component->isMinimised()) x->component->setMinimised(false);
    x->component->toFront(true);
}

void send_behind(window_holder *x, window_holder *other) {
    if (!x || !other || x == other || !x->component || !other->component) return;
    x->component->toBehind(other->component);
}

void send_to_back(window_holder *x) {
    window_holder *bottom = holder_of_view(cocoa_utils_bottomwindow());
    // Nothing happens when x is already the bottom window, or when the bottom window has no
    // holder.
    if (bottom && bottom != x && x->component) cocoa_utils_lowerwindow(view_of(x));
}

// --- Closing ---------------------------------------------------------------------

long cancel_close(object *owner) {
    // Tells the owner that the close was refused and gives the -1 that close_window answers for a
    // window left open. Some refusals skip this message: a minimised window, a -1 from
    // "dirtyinteraction" and a failed save return -1 directly.
    object_method(owner, S("close_canceled"));
    return -1;
}

// The owner's document name for the save question.
std::string document_name(object *owner) {
    // The first attribute that is neither null nor empty wins, in the order filename, name,
    // filetitle, title. "Untitled" is the last resort.
    symbol *name = object_attr_getsym(owner, S("filename"));
    if (empty_symbol(name)) name = object_attr_getsym(owner, S("name"));
    if (empty_symbol(name)) name = object_attr_getsym(owner, S("filetitle"));
    if (empty_symbol(name)) name = object_attr_getsym(owner, S("title"));
    return empty_symbol(name) ? std::string(kUntitled) : std::string(name->name);
}

bool shows_patcher(object *owner, object *patcher) {
    // The walk starts at the owner's own patcher and climbs through its parents, so a second
    // window on the same patcher matches as well as one on a subpatcher at any depth.
    for (object *p = owner ? object_attr_getobj(owner, S("patcher")) : nullptr; p;
         p = object_attr_getobj(p, S("parentpatcher")))
        if (p == patcher) return true;
    return false;
}

// The dirty windows of the patcher and its subpatchers (other than x) close
// first; false when one of them stayed open.
bool close_dependents(window_holder *x, object *patcher) {
    if (!patcher) return true;
    std::vector<window_holder *> all = holders();
    // Goes from the last entry to the first. close_window calls this function again for each
    // dependent it closes, so one close can remove several windows; still_listed has to come
    // before h->owner is read.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        window_holder *h = *it;
        if (h == x || !still_listed(h) || !h->owner) continue;
        if (!object_attr_getchar(h->owner, S("dirty")) || !shows_patcher(h->owner, patcher)) continue;
        // A dependent that close_window merely hides, because its refcount is not zero, also
        // answers 0 and does not hold up the close.
        if (qor::desktop::close_window(h) != 0) return false;
    }
    return true;
}

long window_save(window_holder *x);

long finish_close(object *owner) {
    // The owner frees its holder and may do so while handling "close", so neither the owner nor
    // the holder is read after this message.
    object_method(owner, S("close"));
    wind_nocancel_clear();
    return 0;
}

// --- Saving -----------------------------------------------------------------------

bool folder_inside(t_path folder, t_path outer) {
    if (!folder || !outer) return false;
    char inner_name[QOR_PATH_CHARS], outer_name[QOR_PATH_CHARS];
    // A non-zero answer means the folder could not be turned into a path; the question is then
    // answered with "not inside".
    if (path_toabsolutesystempath(folder, "", inner_name) || path_toabsolutesystempath(outer, "", outer_name))
        return false;
    std::string a = inner_name, b = outer_name;
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    // The character after the shared part must be a slash, or a sibling with a longer name would
    // match. With outer "/a/b", the folders "/a/b" and "/a/b/c" are inside, but "/a/bc" is not,
    // because its character at index 4 is "c".
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/');
}

bool in_examples(t_path folder) { return folder_inside(folder, qor::desktop::examples_folder()); }

// Folder and flag are widened to pointer size to travel as message arguments. The flag is 1 when
// the path came from "savefilepath". The owner's answer is passed back, and window_save and
// close_window read 0 as saved.
long send_saveto(object *owner, const char *name, t_path folder, long from_save_path) {
    return reinterpret_cast<intptr_t>(object_method(owner, S("saveto"), nullptr, const_cast<char *>(name),
                                                    reinterpret_cast<void *>(static_cast<intptr_t>(folder)),
                                                    reinterpret_cast<void *>(static_cast<intptr_t>(from_save_path))));
}

// Answers -1 without an owner or when the dialog is cancelled, otherwise the owner's answer to
// "saveto". The owner describes its file types either with one list or through "getdeftype",
// "gettypelist" and "getdefext"; the three are asked only when the list is refused or empty.
long window_saveas(window_holder *x) {
    object *owner = x ? x->owner : nullptr;
    if (!owner) return -1;
    static constexpr t_fourcc device = qor::kernel::fourcc("tzdv");

    t_filetypelist list{};
    bool extended = false;
    if (owner_has(owner, "getfiletypelist")) {
        using fn = t_atom_long (*)(object *, t_filetypelist *);
        extended = fn_cast<fn>(zgetfn(owner, S("getfiletypelist")))(owner, &list) == 0 && list.count > 0;
    }
    t_fourcc deftype = 0;
    t_fourcc types[FILETYPELIST_CAPACITY] = {};
    short ntypes = 0;
    char defext[64] = "";
    if (extended) {
        symbol *first = filetypelist_gettypesym(&list, 0);
        // Symbols are unique for their text, so comparing pointers is enough. Both spellings, with
        // and without the dot, select the device type.
        if (first && (first == S(".tzdv") || first == S("tzdv"))) deftype = device;
        if (first && first->name[0] == '.') {
            std::snprintf(defext, sizeof defext, "%s", first->name);
        } else if (first) {
            symbol *suffix = nullptr;
            fileformat_typetofirstsuffix(list.types[0].value.type, &suffix);
            if (suffix) std::snprintf(defext, sizeof defext, "%s", suffix->name);
        }
    } else {
        if (owner_has(owner, "getdeftype"))
            deftype = static_cast<t_fourcc>(reinterpret_cast<intptr_t>(object_method(owner, S("getdeftype"))));
        if (owner_has(owner, "gettypelist")) {
            // The owner answers a count and a list of its own making, which is ours to free.
            t_fourcc *given = nullptr;
            short count = 0;
            object_method(owner, S("gettypelist"), &count, &given);
            // The count is held between 0 and the size of the types array so that the copy below
            // cannot overrun it, and it is ignored when no list came back.
            ntypes = given ? static_cast<short>(std::clamp<int>(count, 0, FILETYPELIST_CAPACITY)) : 0;
            if (ntypes) std::copy(given, given + ntypes, types);
            if (given) sysmem_freeptr(given);
        }
        if (owner_has(owner, "getdefext")) {
            object_method(owner, S("getdefext"), defext);
            // The owner fills the buffer without being told its size, so the last byte is set to
            // zero to make sure the string ends inside it.
            defext[sizeof defext - 1] = 0;
        }
    }
    dialog_setkey(deftype == device ? device : qor::kernel::fourcc("msav"));

    char name[QOR_FILENAME_CHARS] = "";
    t_path start = 0;
    symbol *filepath = object_attr_getsym(owner, S("filepath"));
    char found[QOR_FILENAME_CHARS] = "";
    if (!empty_symbol(filepath) && path_frompathname(filepath->name, &start, found) == 0) {
        // A document opened from the examples starts the dialog in the user folder, so that saving
        // back among the examples is not the first choice offered.
        if (in_examples(start)) start = qor::desktop::user_folder();
        if (start) saveasdialog_pathset(start, 1);
        if (found[0]) std::snprintf(name, sizeof name, "%s", found);
    } else {
        symbol *given = object_attr_getsym(owner, S("filename"));
        if (empty_symbol(given)) given = object_attr_getsym(owner, S("name"));
        if (!empty_symbol(given)) {
            std::snprintf(name, sizeof name, "%s", given->name);
            char suffix[FILEFORMAT_SUFFIX_CHARS];
            fileformat_suffix(name, suffix);
            const size_t len = std::strlen(name);
            // The default extension is added only to a name without a suffix: "song" with ".tzdv"
            // becomes "song.tzdv", while a name that already has a suffix is kept. The strict
            // comparison leaves room for the closing zero.
            if (!suffix[0] && defext[0] && len + std::strlen(defext) < sizeof name)
                std::snprintf(name + len, sizeof name - len, "%s", defext);
        } else {
            std::snprintf(name, sizeof name, "%s%s", kUntitled, defext);
        }
    }

    t_path chosen = 0;
    short cancelled;
    t_fourcc chosen_type = deftype;
    if (extended) {
        t_filetype picked{};
        cancelled = saveasdialog_extended_filetypelist(name, &chosen, &picked, &list);
        if (picked.kind == FILETYPE_KIND_CODE)
            chosen_type = picked.value.type;
        else if (picked.kind == FILETYPE_KIND_SUFFIX && picked.value.suffix)
            chosen_type = fileformat_suffixtotype(picked.value.suffix);
    } else {
        cancelled = saveasdialog_extended(name, &chosen, &chosen_type, ntypes ? types : nullptr, ntypes);
    }
    if (cancelled) return -1;
    // The chosen type goes to the recent list only; "saveto" gets just the name and folder. The
    // entry is added before the save and stays whatever the owner answers.
    qorpatcher_recent_add(name, chosen, chosen_type, 0);
    const long answer = send_saveto(owner, name, chosen, 0);
    recent_save();
    return answer;
}

// A device project whose files may not be written where they are.
bool project_read_only(object *project) {
    return project && ask_long(project, "isdevice") != 0 && object_attr_getchar(project, S("readonly")) != 0;
}

// The folder and name a document's path stands for. When the file is not
// where the path says, a project's documents are looked for by name in its
// device's plug-in folder; false when not found.
bool resolve_document(const char *filepath, object *project, t_path &folder, char (&name)[QOR_FILENAME_CHARS]) {
    if (path_frompathname(filepath, &folder, name) == 0) return true;
    if (!project) return false;
    const t_path plugins = static_cast<t_path>(object_attr_getlong(project, S("pluginvol")));
    if (!plugins) return false;
    // Only the part after the last slash is looked for: "/x/y/osc.pat" is searched as "osc.pat". A
    // path without a slash is used whole, and one that ends in a slash leaves an empty name and
    // fails.
    const char *slash = std::strrchr(filepath, '/');
    std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : filepath);
    return name[0] && path_resolvefile(name, plugins, &folder) == 0;
}

long window_save(window_holder *x) {
    object *owner = x ? x->owner : nullptr;
    if (!owner) return -1;
    object *project = qorcore_event_getproject(nullptr);
    if (owner_has(owner, "rawsave")) {
        // The owner can take over the whole save by setting handled. Its answer is final then;
        // otherwise it is dropped and the usual steps follow.
        long handled = 0;
        const long answer = reinterpret_cast<intptr_t>(object_method(owner, S("rawsave"), &handled));
        if (handled) return answer;
    }
    if (project_read_only(project)) return window_saveas(x);
    long from_save_path = 0;
    symbol *filepath = object_attr_getsym(owner, S("filepath"));
    if (empty_symbol(filepath)) {
        filepath = object_attr_getsym(owner, S("savefilepath"));
        // Tells the owner through "saveto" that the document had no filepath and its
        // "savefilepath" was used instead.
        from_save_path = 1;
    }
    if (empty_symbol(filepath)) return window_saveas(x);
    t_path folder = 0;
    char name[QOR_FILENAME_CHARS] = "";
    if (!resolve_document(filepath->name, project, folder, name)) return window_saveas(x);
    if (in_examples(folder)) {
        object_warn(nullptr, "%s", str_tr("Please save Examples to a new location"));
        return window_saveas(x);
    }
    // A refusal from the owner is not the end: the user is asked for another place, and that
    // answer becomes the result.
    if (name[0] && send_saveto(owner, name, folder, from_save_path) == 0) return 0;
    return window_saveas(x);
}

// --- Messages ---------------------------------------------------------------------

void *msg_close(window_holder *x) { return reinterpret_cast<void *>(static_cast<intptr_t>(qor::desktop::close_window(x))); }

// The window commands chosen from a menu carry the item's id: the menu bar
// hears of it.
void report_menu_item(long argc, atom *argv) {
    if (argc > 0 && argv) interface_menubar_process(atom_getlong(argv));
}

void msg_minimize(window_holder *x, symbol *, long argc, atom *argv) {
    // Floating windows and hidden ones are left alone, but the menu bar is still told about the
    // command below.
    if (x->component && x->component->isVisible() && !(x->component->getDesktopWindowStyleFlags() & qor::desktop::style_floating))
        x->component->setMinimised(true);
    report_menu_item(argc, argv);
}
void msg_restore(window_holder *x, symbol *, long argc, atom *argv) {
    if (x->component) x->component->setMinimised(false);
    report_menu_item(argc, argv);
}
void msg_zoomwindow(window_holder *x, symbol *, long argc, atom *argv) {
    if (x->component) cocoa_utils_zoom(view_of(x));
    report_menu_item(argc, argv);
}
void msg_refresh(window_holder *x) {
    if (x->component) x->component->sendLookAndFeelChange();
}
void msg_selectwindow(window_holder *x) { bring_to_front(x); }
void msg_sendwindowtoback(window_holder *x, symbol *, long argc, atom *argv) {
    send_to_back(x);
    report_menu_item(argc, argv);
}

void msg_nextwindow(window_holder *x) {
    // The neighbour must be found before x is sent to the back, because that move changes the
    // order the walk follows.
    window_holder *next = next_of(x);
    if (!next) next = holder_of_view(cocoa_utils_topwindow());
    if (!next) return;
    send_to_back(x);
    bring_to_front(next);
}

void msg_previouswindow(window_holder *x) {
    window_holder *prev = prev_of(x);
    if (!prev) prev = holder_of_view(cocoa_utils_bottomwindow());
    if (prev) bring_to_front(prev);
}

long msg_save(window_holder *x) { return window_save(x); }
long msg_saveas(window_holder *x) { return window_saveas(x); }

object *msg_withnativehandle(window_holder *, void *handle) {
    // A null handle has to be turned away here, since a window without a peer leaves native null
    // and would match it. An owner's own "getnativewind" takes precedence over the peer's handle.
    if (!handle) return nullptr;
    for (window_holder *h : holders()) {
        void *native = nullptr;
        if (owner_has(h->owner, "getnativewind")) {
            native = object_method(h->owner, S("getnativewind"));
        } else if (auto *peer = h->component ? h->component->getPeer() : nullptr) {
            native = peer->getNativeHandle();
        }
        if (native == handle) return &h->ob;
    }
    return nullptr;
}

void msg_movetomainscreen(window_holder *x) {
    if (x->component) jwind_movecomponenttomainscreen(static_cast<juce::Component *>(x->component), nullptr, nullptr);
}
void msg_bringtofront(window_holder *x) { bring_to_front(x); }
void msg_sendtoback(window_holder *x) { send_to_back(x); }
void msg_sendbehind(window_holder *x, window_holder *other) { send_behind(x, other); }
long msg_canclose(window_holder *x) {
    return x->component && (x->component->getDesktopWindowStyleFlags() & qor::desktop::style_close) ? 1 : 0;
}

// Class methods: called through the class, without a holder.
long class_closeall() {
    // Windows with a close button go first and the rest in a second pass over a fresh list. The
    // first window that stays open ends everything with -1, and those closed before it stay
    // closed.
    for (bool first_pass : {true, false}) {
        std::vector<window_holder *> all = holders();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            window_holder *h = *it;
            if (!still_listed(h)) continue;
            if (first_pass && !(h->component && h->component->hasClose())) continue;
            if (qor::desktop::close_window(h) != 0) return -1;
        }
    }
    return 0;
}

using iterate_fn = long (*)(object *owner, void *arg, object *holder);
void *class_iterate(iterate_fn fn, void *arg) {
    if (!fn) return nullptr;
    std::vector<window_holder *> all = holders();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        window_holder *h = *it;
        if (!still_listed(h) || !h->owner) continue;
        // The first non-zero answer stops the walk and becomes the result. The callback may close
        // windows, which is why each entry is checked again before use.
        if (const long answer = fn(h->owner, arg, &h->ob)) return reinterpret_cast<void *>(static_cast<intptr_t>(answer));
    }
    return nullptr;
}

}  // namespace

namespace qor::desktop {

// Answers 0 when the window was closed or just hidden and -1 when it stays open. The checks run
// from cheap refusals to the save question, and dependents close last, so a cancelled question
// leaves them untouched.
long close_window(window_holder *x) {
    if (!x || !x->component) return -1;
    object *owner = x->owner;
    top_level_window *w = x->component;
    if (!owner) {
        w->makeInvisible();
        return 0;
    }
    const long override_refcount = ask_long(owner, "refcountoverride");
    if (w->isMinimised()) {
        qorlogger_log(nullptr, QORLOG_LEVEL_WARN, "jwind_close: preventing close because window is minimized");
        return -1;
    }
    if (w->isCurrentlyBlockedByAnotherModalComponent()) {
        // Passes the attempt to the modal component, which can draw attention to itself, and
        // refuses the close.
        if (juce::Component *modal = juce::Component::getCurrentlyModalComponent()) {
            wind_nocancel_clear();
            modal->inputAttemptWhenModal();
            return cancel_close(owner);
        }
    }
    // While something still counts on the window it is only hidden, and no save question is asked.
    // An owner that answers non-zero to "refcountoverride" gets a real close anyway.
    if (x->refcount != 0 && override_refcount == 0) {
        if (owner_has(owner, "hidewindow"))
            object_method(owner, S("hidewindow"));
        else
            w->makeInvisible();
        wind_nocancel_clear();
        return 0;
    }
    const bool dirty = object_attr_getchar(owner, S("dirty")) != 0;
    if (ask_long(owner, "forbidclose")) {
        wind_nocancel_clear();
        return cancel_close(owner);
    }
    // The owner may change this value: -1 refuses the close, 0 closes without a question, and
    // anything else asks if the document is dirty.
    long interaction = 1;
    if (owner_has(owner, "dirtyinteraction")) object_method(owner, S("dirtyinteraction"), &x->ob, &interaction);
    if (interaction == -1) return -1;
    if (interaction != 0 && dirty) {
        bring_to_front(x);
        char prompt[1024];
        sprintf_tr(prompt, sizeof prompt, "Save changes to %s before closing?", document_name(owner).c_str());
        if (owner_has(owner, "okclose")) {
            // The owner's own question answers 4 for cancel, 2 to drop the changes and 3 to close
            // with the dirty flag left as it is. With 2 or 3 the dependents are not visited. Any
            // other value, such as the initial 0, falls through to the standard question.
            short value = 0;
            object_method(owner, S("okclose"), prompt, &value);
            if (value == 4) {
                wind_nocancel_clear();
                return cancel_close(owner);
            }
            if (value == 2) object_attr_setchar(owner, S("dirty"), 0);
            if (value == 2 || value == 3) return finish_close(owner);
        }
        const short answer = wind_advise(&x->ob, "%s", prompt);
        // Here 3 cancels, 2 drops the changes and 1 saves. A save that fails or is cancelled keeps
        // the window open, so no changes are lost.
        if (answer == 3) return cancel_close(owner);
        if (answer == 2) object_attr_setchar(owner, S("dirty"), 0);
        if (answer == 1 && window_save(x) != 0) return -1;
    }
    if (!close_dependents(x, object_attr_getobj(owner, S("patcher")))) return -1;
    return finish_close(owner);
}

void add_window_list_methods(qorclass *c) {
    struct row {
        const char *name;
        method m;
        long kind;
    };
    // The kind must suit the handler's signature: those that read argc and argv are ARG_ATOMS, and
    // those that take a typed pointer, such as "sendbehind" and "iterate", are ARG_DIRECT.
    const row rows[] = {
        {"close", as_method(msg_close), ARG_ATOMS},
        {"minimize", as_method(msg_minimize), ARG_ATOMS},
        {"restore", as_method(msg_restore), ARG_ATOMS},
        {"zoomwindow", as_method(msg_zoomwindow), ARG_ATOMS},
        {"refresh", as_method(msg_refresh), ARG_ATOMS},
        {"selectwindow", as_method(msg_selectwindow), ARG_ATOMS},
        {"sendwindowtoback", as_method(msg_sendwindowtoback), ARG_ATOMS},
        {"previouswindow", as_method(msg_previouswindow), ARG_ATOMS},
        {"nextwindow", as_method(msg_nextwindow), ARG_ATOMS},
        {"save", as_method(msg_save), ARG_DIRECT},
        {"saveas", as_method(msg_saveas), ARG_DIRECT},
        {"closeall", as_method(class_closeall), ARG_DIRECT},
        {"withnativehandle", as_method(msg_withnativehandle), ARG_DIRECT},
        {"iterate", as_method(class_iterate), ARG_DIRECT},
        {"movetomainscreen", as_method(msg_movetomainscreen), ARG_DIRECT},
        {"bringtofront", as_method(msg_bringtofront), ARG_DIRECT},
        {"sendtoback", as_method(msg_sendtoback), ARG_DIRECT},
        {"sendbehind", as_method(msg_sendbehind), ARG_DIRECT},
        {"canclose", as_method(msg_canclose), ARG_DIRECT},
    };
    for (const row &r : rows) class_addmethod(c, r.m, r.name, r.kind, 0);
}

}  // namespace qor::desktop

extern "C" {

// Counts every top-level window of the toolkit, with or without a holder, so jwind_getat can
// answer null for an index within this count.
long jwind_getcount(void) { return toolkit_running() ? juce::TopLevelWindow::getNumTopLevelWindows() : 0; }

object *jwind_getat(long index) {
    if (!toolkit_running() || index < 0 || index >= juce::TopLevelWindow::getNumTopLevelWindows()) return nullptr;
    return as_object(holder_of_window(juce::TopLevelWindow::getTopLevelWindow(static_cast<int>(index))));
}

object *jwind_getactive(void) {
    if (!toolkit_running()) return nullptr;
    return as_object(holder_of_window(juce::TopLevelWindow::getActiveTopLevelWindow()));
}

long jwind_canfullscreen(void) {
    for (window_holder *h : holders())
        if (object_attr_getlong(h, S("zoomed")) == 1) return 0;
    return 1;
}

// The first call gives "Untitled1", the next "Untitled2". At the largest 32-bit value the counter
// stops instead of overflowing, and the name then repeats.
symbol *jwind_nextuntitled(void) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", kUntitled, static_cast<int>(s_jwind_nextuntitlednum));
    if (s_jwind_nextuntitlednum < INT32_MAX) ++s_jwind_nextuntitlednum;
    return gensym(name);
}

const char *jwind_getuntitledprefix(void) { return kUntitled; }

void jwind_setuntitlednum_inuse(long n) {
    // The number only grows and stays within its 32 bits.
    if (n >= s_jwind_nextuntitlednum && n < INT32_MAX) s_jwind_nextuntitlednum = static_cast<int32_t>(n + 1);
}

object *jwind_getnext(object *holder) { return as_object(next_of(reinterpret_cast<window_holder *>(holder))); }
object *jwind_getprev(object *holder) { return as_object(prev_of(reinterpret_cast<window_holder *>(holder))); }
object *jwind_gettopwindow(void) { return as_object(holder_of_view(cocoa_utils_topwindow())); }
object *jwind_getbottomwindow(void) { return as_object(holder_of_view(cocoa_utils_bottomwindow())); }

void jwind_checkactive(object *holder) {
    if (holder) qor::desktop::clear_active(reinterpret_cast<window_holder *>(holder));
}

// The pointer must have been made from a juce::TopLevelWindow, not from a plain juce::Component as
// in jwind_movecomponenttomainscreen, because the cast back assumes that type.
long jwind_isactivenonfloatingwindow(void *window) {
    window_holder *h = holder_of_window(static_cast<juce::TopLevelWindow *>(window));
    object *qor = qor::app::bound_receiver();
    return h && qor && object_attr_getobj(qor, S("activenonfloatingwindow")) == &h->ob ? 1 : 0;
}

long jwind_isfloating(void *window) {
    auto *w = dynamic_cast<top_level_window *>(static_cast<juce::TopLevelWindow *>(window));
    return w && (w->getDesktopWindowStyleFlags() & qor::desktop::style_floating) ? 1 : 0;
}

void jwind_close_temporaries(void) {
    if (toolkit_running()) qor::app::hide_all_temporary_windows();
}

// The theme's colours may have changed: the program's look re-reads them
// before every window repaints.
void jwind_refreshall(void) {
    if (toolkit_running())
        if (auto *look = qor::app::QorLookAndFeel::getDefault()) look->updateThemeColors();
    for (window_holder *h : holders()) msg_refresh(h);
}

// The application became active (non-zero) or inactive: every window's
// owner is told.
void jwind_notifyprocessactive(long active) {
    for (window_holder *h : holders())
        if (owner_has(h->owner, "processactive"))
            object_method(h->owner, S("processactive"), reinterpret_cast<void *>(static_cast<intptr_t>(active)));
}

void jwind_refreshscrollbarmode(void) {
    for (window_holder *h : holders())
        if (owner_has(h->owner, "refreshscrollbarmode")) object_method(h->owner, S("refreshscrollbarmode"));
}

void jwind_movecomponenttomainscreen(void *component, long *xoffset, long *yoffset) {
    auto *c = static_cast<juce::Component *>(component);
    if (!c || !toolkit_running()) return;
    const auto *display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (!display) return;
    const juce::Rectangle<int> area = display->userArea;
    if (c->getWidth() <= 0 || c->getHeight() <= 0) return;
    // Stands in for the title bar's height when there is no peer or the peer reports no frame at
    // the top.
    int title_bar = 75;
    if (auto *peer = c->getPeer()) {
        if (auto *w = dynamic_cast<top_level_window *>(c)) {
            // Maximised, full-screen and minimised states are undone before the bounds are read
            // below, so that the test and the move work on the window's normal position.
            if (w->isMaximised()) w->setMaximised(false);
            if (w->isFullScreenOrKiosk()) w->setReallyFullScreen(false);
        } else if (peer->isFullScreen()) {
            peer->setFullScreen(false);
        }
        if (peer->isMinimised()) peer->setMinimised(false);
        const auto frame = peer->getFrameSizeIfPresent();
        if (frame && frame->getTop() > 0) title_bar = frame->getTop();
    }
    const juce::Rectangle<int> r = c->getScreenBounds();
    // The title bar and both sides must lie within the usable area, but the lower edge may hang
    // below it. A window that passes is not moved and leaves the caller's offsets unchanged.
    if (r.getX() >= area.getX() && r.getY() - title_bar >= area.getY() && r.getRight() <= area.getRight() &&
        r.getY() <= area.getBottom())
        return;
    long dx = xoffset ? *xoffset : 100, dy = yoffset ? *yoffset : 100;
    // Each offset starts over at 100 when it comes within 100 of the far edge: on an area 1920
    // wide, 1825 exceeds 1820 and becomes 100.
    if (dx > area.getWidth() - 100) dx = 100;
    if (dy > area.getHeight() - 100) dy = 100;
    c->setTopLeftPosition(area.getX() + static_cast<int>(dx), area.getY() + static_cast<int>(dy));
    // Hands back the place for the next window, one title bar further along: 100 with a bar of 30
    // gives 130, so moved windows step diagonally and their title bars stay visible.
    if (xoffset) *xoffset = dx + title_bar;
    if (yoffset) *yoffset = dy + title_bar;
}

void jwind_moveallwindowstomaindisplay(void) {
    if (!toolkit_running()) return;
    // The same two offsets are passed for every component on the desktop, holder window or not,
    // which is what spreads the moved ones out.
    long dx = 100, dy = 100;
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) jwind_movecomponenttomainscreen(desktop.getComponent(i), &dx, &dy);
}

}  // extern "C"
