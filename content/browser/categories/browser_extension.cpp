// The browser extension box and its category owner. The box registers its
// command once (the host patcher refuses a second box with the same
// command), adds a toolbar button, and loads its patcher file into the
// browser's patcher when the bar shows the command; the owner answers no
// query and keeps that patcher.
#include "content/browser/categories/browser_extension.h"

#include <cstddef>
#include <unordered_map>

#include "content/browser/category_owner.h"
#include "content/browser/patcher_browser.h"
#include "editor/frame/bar_extensions.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

// Ties a box in a patcher to a page of the browser bar through one command symbol. A bang offers
// the box to its host patcher under that command and registers the creator declared here. The
// owner it makes enters opentab, finds the box again through the view's patcher and loads the
// box's file into the patcher it is given. From then on both point at that patcher but the box
// owns it, so a box that is freed clears the owner's pointer first. The remaining owner methods
// give empty answers, because the page lists no files.
object *extension_categoryowner_make(symbol *cmd, symbol *classnamespace);

namespace {

symbol *ext_sym(const char *text) { return gensym(text); }
// Symbol attributes start as the empty symbol, not null, so both count as unset. Symbols are
// interned, which makes the pointer comparison enough.
bool named(symbol *s) { return s && s != ext_sym(""); }

// The object header has to stay the first field, because the box is cast to object and back. All
// places that free or replace barview or retained must keep the owner's and the view's side in
// step.
struct t_browserextension {
    object ob;
    void *obex;
    symbol *name, *label, *toolbaricon, *cmd, *before;
    object *retained;  // the bar's patcher with the extension's boxes (owned)
    object *host;      // the patcher the box is in
    object *barview;   // the view whose bar shows the extension (not owned)
    // inserted is set once the host has accepted the command. box_int, open_set and box_free test
    // it before they touch the bar or the toolbar.
    char spaceafter, scrollbars, inserted;
    symbol **attrs;
    long attrcount;
    double width;
};

// patcher is borrowed: owner_createobjects sets it, the box frees it, and box_free resets it to
// null here.
struct t_extension_categoryowner {
    object ob;
    symbol *cmd;
    object *patcher;  // the retained patcher
    object *barview;
    char noheader, forcebrowserbar, linkbg, retainpatcher;
};

// Both are null until the class setup at the end has run. g_box_class also tells lookup_box
// whether an object really is a box of this kind.
qorclass *g_box_class = nullptr;
qorclass *g_owner_class = nullptr;

// The open owner of each command.
std::unordered_map<symbol *, t_extension_categoryowner *> &opentab() {
    // The table is never deleted, so an owner freed during program exit can still look itself up
    // in it.
    static auto *table = new std::unordered_map<symbol *, t_extension_categoryowner *>;
    return *table;
}

// Asks the patcher which box it stored for the command. The class check comes before the cast, so
// an object of another class gives null instead of a wrongly typed pointer.
t_browserextension *lookup_box(object *patcher, symbol *command) {
    if (!patcher || !command) return nullptr;
    auto *box = static_cast<object *>(object_method(patcher, ext_sym("lookupbarextension"), command));
    return box && object_class(box) == g_box_class ? reinterpret_cast<t_browserextension *>(box) : nullptr;
}

object *first_view(object *patcher) { return patcher ? jpatcher_get_firstview(patcher) : nullptr; }

// --- The box --------------------------------------------------------------------------------------

void insert(t_browserextension *x) {
    // Any answer but 1 means the host did not take the box. inserted then stays 0, and box_free
    // will not remove a command or button that this box did not add.
    if (reinterpret_cast<intptr_t>(object_method(x->host, ext_sym("storebarextension"), x->cmd, x)) != 1) return;
    // The creator is registered before the command reaches the bar and the toolbar, so that
    // choosing the command can lead to an owner.
    categoryowner_addcreator(x->cmd, extension_categoryowner_make);
    if (auto add = patcherbrowser_barcalls().addcommand) add(x->cmd);
    barextension_maketoolbaritem(&x->ob, x->host, x->cmd, x->toolbaricon, x->label, ext_sym("left_patcher"),
                                 named(x->before) ? x->before : ext_sym("*"), "parchment", x->spaceafter);
    x->inserted = 1;
}

// Host, name and command must be set before the bang; if one is missing the bang does nothing.
void box_bang(t_browserextension *x) {
    if (!x->host || !named(x->name) || !named(x->cmd)) return;
    insert(x);
}

// barview is null until owner_createobjects has shown the page once, so the host is passed along
// with it.
void setopen(t_browserextension *x, long n) {
    barextension_setopen(x->host, x->barview, x->cmd, n);
}

// The touch follows the change of the bar, so a listener that reads the attribute back through
// open_get sees the new state.
void box_int(t_browserextension *x, t_atom_long n) {
    if (!x->host || !x->inserted) return;
    setopen(x, static_cast<long>(n));
    object_attr_touch(&x->ob, ext_sym("open"));
}

// Without a view on the host the value is dropped, not kept for later, and the call still reports
// success. An empty argument list counts as 0.
t_qor_err open_set(t_browserextension *x, object *, long ac, atom *av) {
    if (!x->host || !x->inserted || !first_view(x->host)) return 0;
    setopen(x, ac > 0 && av ? static_cast<long>(atom_getlong(av)) : 0);
    return 0;
}

// The box stores no open flag. The answer is worked out from the command the bar shows now, so it
// is 0 when the bar has moved on to another command or the page has not been shown yet.
t_qor_err open_get(t_browserextension *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    long open = 0;
    if (x->host && x->barview) {
        symbol *shown = nullptr;
        if (auto active = patcherbrowser_barcalls().activecommand) shown = active(x->barview);
        open = shown == x->cmd ? 1 : 0;
    }
    atom_setlong(*av, open);
    return 0;
}

// A value that is not a symbol becomes the empty symbol. If an owner is open for the command and
// has its patcher, the new file is loaded into that same patcher at once; otherwise
// owner_createobjects reads the name later.
t_qor_err name_set(t_browserextension *x, object *, long ac, atom *av) {
    x->name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : ext_sym("");
    auto found = opentab().find(x->cmd);
    if (found != opentab().end() && found->second->patcher)
        barextension_load(found->second->patcher, x->name->name, x->attrcount, x->attrs, x->scrollbars);
    return 0;
}

// Nothing is reloaded here, unlike in name_set: the new list takes effect at the next load.
t_qor_err attrs_set(t_browserextension *x, object *, long ac, atom *av) {
    barextension_setattrs(ac, av, &x->attrcount, &x->attrs);
    return 0;
}

t_qor_err attrs_get(t_browserextension *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    long n = 0;
    atom *names = nullptr;
    // names is a temporary array. Its atoms are copied into the caller's array, bounded by both
    // counts, and it is freed below. An empty list or a failed allocation reports zero atoms with
    // a success result.
    barextension_getattrs(x->attrcount, x->attrs, &n, &names);
    char alloc = 0;
    if (n > 0 && atom_alloc_array(n, ac, av, &alloc) == 0)
        for (long i = 0; i < n && i < *ac; ++i) (*av)[i] = names[i];
    else
        *ac = 0;
    if (names) sysmem_freeptr(names);
    return 0;
}

// The detach needs the pointer, so it comes before the pointer is cleared.
void forget_barview(t_browserextension *x) {
    if (x->barview) object_detach_byptr(&x->ob, x->barview);
    x->barview = nullptr;
}

void box_notify(t_browserextension *x, symbol *, symbol *msg, object *sender, void *) {
    // The view is already going away, so only the pointer is dropped. The sender test keeps the
    // end of some other object from clearing it.
    if (msg == ext_sym("free") && sender && sender == x->barview) x->barview = nullptr;
}

void *box_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_browserextension *>(object_alloc(g_box_class));
    if (!x) return nullptr;
    x->name = x->label = x->toolbaricon = x->cmd = x->before = ext_sym("");
    x->retained = x->barview = nullptr;
    // The patcher bound to #P at creation becomes the host. With nothing bound the host is null,
    // and bang, int and open do nothing.
    x->host = static_cast<object *>(ext_sym("#P")->binding);
    x->spaceafter = x->scrollbars = x->inserted = 0;
    x->width = 0;
    // The list must be initialised before the attribute arguments are processed, because they may
    // include attrs. name_set can run there too, with whatever command has been set by then.
    barextension_initattrs(&x->attrcount, &x->attrs);
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

// The order matters: the bar is closed while the command and view are still known, then the
// toolbar entry and the host's record go, and the retained patcher is freed last.
void box_free(t_browserextension *x) {
    if (x->barview) {
        // Its page is showing: the bar closes with it.
        symbol *shown = nullptr;
        if (auto active = patcherbrowser_barcalls().activecommand) shown = active(x->barview);
        // The bar is closed only while it shows this box's command; a bar on another page stays
        // open.
        if (shown && shown == x->cmd)
            if (auto setvisible = patcherbrowser_barcalls().setvisible) setvisible(x->barview, false);
        forget_barview(x);
    }
    barextension_freeattrs(x->attrcount, x->attrs);
    x->attrs = nullptr;
    x->attrcount = 0;
    if (x->host && x->inserted) {
        barextension_deletefromtoolbar(x->host, ext_sym("left_patcher"), x->cmd);
        barextension_delete(x->host, x->cmd, &x->ob, nullptr);
    }
    if (object *p = x->retained) {
        x->retained = nullptr;
        // The open owner forgets the patcher that goes.
        auto found = opentab().find(x->cmd);
        // The owner may hold a different patcher by now, and then its pointer is left alone.
        if (found != opentab().end() && found->second->patcher == p) found->second->patcher = nullptr;
        object_free(p);
    }
}

// --- The owner ------------------------------------------------------------------------------------

void owner_checkbrowserwidth(t_extension_categoryowner *x, object *patcher, symbol *, int *width) {
    // Here patcher is the one that holds the box. The width is only ever raised, and 0 means
    // unset: with 300 coming in, a box width of 420.5 gives 420, while 250 leaves 300.
    t_browserextension *box = lookup_box(patcher, x->cmd);
    if (box && width && box->width != 0 && box->width > *width) *width = static_cast<int>(box->width);
}

// Two patchers are involved: patcher receives the extension's boxes, and target, the patcher of
// the view, holds the browserextension box.
void owner_createobjects(t_extension_categoryowner *x, object *patcher, object *view, symbol *) {
    if (!patcher || patcher == x->patcher) return;
    object *target = view ? patcherview_get_patcher(view) : nullptr;
    // An owner loads only once. It can load again after box_free has reset its patcher to null.
    if (x->patcher) return;
    x->patcher = patcher;
    t_browserextension *box = lookup_box(target, x->cmd);
    if (!box) return;
    box->host = target;
    // On a change of view the old attachment is undone before the new one is made. The attachment
    // is what lets box_notify hear that the view is freed.
    if (box->barview != view) {
        if (box->barview) object_detach_byptr(&box->ob, box->barview);
        box->barview = view;
        if (view) object_attach_byptr_register(&box->ob, view, ext_sym("nobox"));
    }
    barextension_load(patcher, box->name->name, box->attrcount, box->attrs, box->scrollbars);
    // The previous patcher is freed only after the new one is loaded, and not at all when it is
    // the same one, which would leave the box and the owner with a dangling pointer.
    if (box->retained && box->retained != patcher) object_free(box->retained);
    box->retained = patcher;
    // linkbg is on unless the box lists bgcolor among its attributes; a list of bgcolor alone
    // therefore turns it off.
    x->linkbg = 1;
    for (long i = 0; i < box->attrcount; ++i)
        if (box->attrs[i] == ext_sym("bgcolor")) x->linkbg = 0;
}

void owner_linkbg(t_extension_categoryowner *x, char *out) {
    if (out) *out = x->linkbg;
}
void owner_createpreviewcomponent(t_extension_categoryowner *, object *, void **out) {
    if (out) *out = nullptr;
}
void owner_makedetails(t_extension_categoryowner *, t_dictionary *, const char **text, char *mustfree) {
    if (text) *text = nullptr;
    if (mustfree) *mustfree = 0;
}
void owner_filtertab(t_extension_categoryowner *, t_dictionary **out) {
    if (out) *out = nullptr;
}
void owner_getname(t_extension_categoryowner *, object *, long, symbol *, symbol **out) {
    if (out) *out = ext_sym("");
}
void owner_ouc_dictionary(t_extension_categoryowner *, long, long, t_dictionary **out) {
    if (out) *out = nullptr;
}
void owner_basequery(t_extension_categoryowner *, long, const char **out) {
    if (out) *out = nullptr;
}
void owner_baseresult(t_extension_categoryowner *, long, long, long, const char **) {}
void owner_finalize(t_extension_categoryowner *, long) {}
void owner_notify(t_extension_categoryowner *, symbol *, symbol *, object *, void *) {}
void owner_query(t_extension_categoryowner *, symbol *, t_dictionary *, const char **out) {
    if (out) *out = nullptr;
}
void owner_filter(t_extension_categoryowner *, long, long, const char **, t_dictionary *, const char **display,
                  char *skip, t_dictionary **, symbol **kind) {
    // Skipping is answered for each row, so no file appears on this page.
    if (skip) *skip = 1;
    if (display) *display = nullptr;
    if (kind) *kind = ext_sym("");
}
void owner_close(t_extension_categoryowner *x) {
    auto found = opentab().find(x->cmd);
    // A later owner for the same command may have taken the entry over, and that one must stay in
    // the table.
    if (found != opentab().end() && found->second == x) opentab().erase(found);
}

t_qor_err description_get(t_extension_categoryowner *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setsym(*av, ext_sym(""));
    return 0;
}
t_qor_err description_set(t_extension_categoryowner *, object *, long, atom *) { return 0; }

void owner_free(t_extension_categoryowner *x) {
    // Leaving the table first keeps name_set and box_free from reaching a freed owner. The patcher
    // is not freed here, since it belongs to the box.
    owner_close(x);
    if (object *v = x->barview) {
        x->barview = nullptr;
        object_free(v);
    }
}

}  // namespace

object *extension_categoryowner_make(symbol *cmd, symbol *) {
    auto *x = static_cast<t_extension_categoryowner *>(object_alloc(g_owner_class));
    if (!x) return nullptr;
    x->cmd = cmd;
    x->patcher = x->barview = nullptr;
    x->noheader = x->forcebrowserbar = x->linkbg = x->retainpatcher = 1;
    // A second owner for the same command replaces the first in the table; owner_close allows for
    // that.
    opentab()[cmd] = x;
    return &x->ob;
}

browserextension_view browserextension_state(object *box) {
    browserextension_view v;
    if (!box || object_class(box) != g_box_class) return v;
    auto *x = reinterpret_cast<t_browserextension *>(box);
    v.retained = x->retained;
    v.host = x->host;
    v.barview = x->barview;
    v.inserted = x->inserted != 0;
    return v;
}

object *extension_categoryowner_open(symbol *command) {
    auto found = opentab().find(command);
    return found == opentab().end() ? nullptr : &found->second->ob;
}

}  // namespace qor::content

using namespace qor::content;

extern "C" void extension_categoryowner_initclass(void) {
    // The box class stands for both classes here, as the two are always set up together.
    if (g_box_class) return;
    qorclass *b = class_new("browserextension", as_method(box_new), as_method(box_free),
                            static_cast<long>(sizeof(t_browserextension)), nullptr, ARG_ATOMS, 0);
    class_obexoffset_set(b, offsetof(t_browserextension, obex));
    class_addmethod(b, as_method(box_bang), "bang", 0);
    class_addmethod(b, as_method(box_int), "int", ARG_LONG, 0);
    class_addmethod(b, as_method(box_notify), "notify", ARG_DIRECT, 0);
    // With no setter given, the value is stored straight into the field at the offset. Only name
    // needs one, because it may have to reload an open page.
    auto sym_attr = [b](const char *name, size_t offset, method set = nullptr) {
        class_addattr(b, attr_offset_new(name, ext_sym("symbol"), 0, nullptr, set, static_cast<long>(offset)));
    };
    sym_attr("name", offsetof(t_browserextension, name), as_method(name_set));
    sym_attr("label", offsetof(t_browserextension, label));
    sym_attr("toolbaricon", offsetof(t_browserextension, toolbaricon));
    sym_attr("cmd", offsetof(t_browserextension, cmd));
    sym_attr("before", offsetof(t_browserextension, before));
    class_addattr(b, attr_offset_new("spaceafter", ext_sym("char"), 0, nullptr, nullptr,
                                     offsetof(t_browserextension, spaceafter)));
    class_addattr(b, attr_offset_new("scrollbars", ext_sym("char"), 0, nullptr, nullptr,
                                     offsetof(t_browserextension, scrollbars)));
    class_addattr(b, attr_offset_new("width", ext_sym("float64"), 0, nullptr, nullptr, offsetof(t_browserextension, width)));
    // open is read from the bar and attrs is a list with its own count, so both go through
    // accessor functions instead of a field offset.
    class_addattr(b, attribute_new("open", ext_sym("char"), 0, as_method(open_get), as_method(open_set)));
    class_addattr(b, attribute_new("attrs", ext_sym("symbol"), 0, as_method(attrs_get), as_method(attrs_set)));
    class_register(ext_sym("box"), b);
    g_box_class = b;

    // The creator registered for commands is also the constructor of this class, which is why it
    // takes two symbols.
    qorclass *c = class_new("extension_categoryowner", as_method(extension_categoryowner_make), as_method(owner_free),
                            static_cast<long>(sizeof(t_extension_categoryowner)), nullptr, ARG_SYM, ARG_SYM, 0);
    struct method_row {
        const char *name;
        method m;
    };
    const method_row methods[] = {
        {"createobjects", as_method(owner_createobjects)},
        {"createpreviewcomponent", as_method(owner_createpreviewcomponent)},
        {"makedetails", as_method(owner_makedetails)},
        {"filtertab", as_method(owner_filtertab)},
        {"getname", as_method(owner_getname)},
        {"ouc_dictionary", as_method(owner_ouc_dictionary)},
        {"basequery", as_method(owner_basequery)},
        {"baseresult", as_method(owner_baseresult)},
        {"finalize", as_method(owner_finalize)},
        {"notify", as_method(owner_notify)},
        {"close", as_method(owner_close)},
        {"linkbg", as_method(owner_linkbg)},
        {"checkbrowserwidth", as_method(owner_checkbrowserwidth)},
        {"query", as_method(owner_query)},
        {"filter", as_method(owner_filter)},
    };
    for (const method_row &r : methods) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    using T = t_extension_categoryowner;
    class_addattr(c, attribute_new("description", ext_sym("symbol"), 0, as_method(description_get),
                                   as_method(description_set)));
    class_addattr(c, attr_offset_new("noheader", ext_sym("char"), 0, nullptr, nullptr, offsetof(T, noheader)));
    class_addattr(c, attr_offset_new("forcebrowserbar", ext_sym("char"), 0, nullptr, nullptr, offsetof(T, forcebrowserbar)));
    class_addattr(c, attr_offset_new("retainpatcher", ext_sym("char"), 0, nullptr, nullptr, offsetof(T, retainpatcher)));
    class_addattr(c, attr_offset_new("patcher", ext_sym("object"), 0, nullptr, nullptr, offsetof(T, patcher)));
    class_register(ext_sym("nobox"), c);
    g_owner_class = c;
}
