// The menus the view fills when they open, for the selected box: prototypes
// (a saved look of a box, applied again to boxes of its class), transforms
// (replacing a box by a related object), general help, the box's own
// context items, and the chain of parent patchers (the Parent menu and the
// title bar's menu).
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/canvas/patcher_component.h"
#include "editor/editing/prototype_names.h"
#include "editor/view/bound_controller.h"
#include "editor/view/patcherview.h"
#include "editor/view/patcherview_boxmenus.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_jdialog.h"
#include "qor/qor_preferences.h"

namespace qor::editor {

using qor::kernel::as_method;
using qor::kernel::bound_function;

namespace {

symbol *S(const char *s) { return gensym(s); }

symbol *class_of_box(object *box) {
    // The object inside the box names the class; a box without one is named by its own class, and
    // a null box gives null. Prototypes are filed and listed under this name, so saving and
    // listing must both use this function.
    object *o = box ? jbox_get_object(box) : nullptr;
    return o ? object_classname(o) : box ? object_classname(box) : nullptr;
}

// --- Prototypes --------------------------------------------------------------------------------------------

using path_for_saving_fn = t_path (*)(symbol *classname);
using update_list_fn = void (*)(symbol *classname);
using enumerate_fn = void (*)(symbol *classname, t_jmenu *menu, t_jcommand *command);
using write_fn = long (*)(object *p, t_jbox *box, t_jsurface *image, const char *name, t_path path);

// The prototype cache: two text blocks per class, dropped when a prototype
// of the class is saved.
struct cache_entry {
    std::string first, second;
};
std::vector<std::pair<symbol *, cache_entry>> &prototype_cache() {
    static std::vector<std::pair<symbol *, cache_entry>> cache;
    return cache;
}

// The name the user is asked for first (a test may answer instead of the dialog).
patcherview_prototype_calls &prototype_calls() {
    // The one instance is handed out by reference, so a function stored through
    // patcherview_prototypes() is what ask_name finds on its next call.
    static patcherview_prototype_calls calls;
    return calls;
}

bool ask_name(const std::string &offered, std::string *name) {
    // A function set by a test replaces the dialog completely, including the lookup of the prompt;
    // its false counts as a cancel.
    if (auto ask = prototype_calls().ask_name) return ask(offered, name);
    using lookup_fn = long (*)(symbol *group, symbol *key, const char **text);
    const char *prompt = nullptr;
    auto lookup = bound_function<lookup_fn>("localize_lookupstring");
    // The built-in text is used when the lookup function is not bound, when it reports an error,
    // and when it succeeds but leaves the prompt null.
    if (!lookup || lookup(S("dialogs"), S("prototypename"), &prompt) != 0 || !prompt) prompt = str_tr("Prototype Name:");
    char *out = nullptr;
    // Only a result of 1 together with a text counts as an answer; otherwise name stays untouched
    // and the caller stops.
    if (jdialog_showtext(prompt, offered.c_str(), 0, &out) != 1 || !out) return false;
    *name = out;
    return true;
}

}  // namespace

std::string patcherview_prototype_offered_name(object *box) {
    symbol *name = box ? jbox_get_prototypename(reinterpret_cast<t_jbox *>(box)) : nullptr;
    // An empty prototype name is treated like a missing one, so the dialog never opens with a
    // blank offer.
    return name && *name->name ? name->name : "untitled";
}

t_rect patcherview_prototype_picture_rect(patcherview *x, object *box) {
    t_rect r{};
    jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), &x->ob, &r);
    const double side = std::min(r.width, r.height);
    // The shorter side is used for both, keeping the top-left corner: a box of 120 by 22 gives a
    // square of 22 by 22 at its own position.
    r.width = r.height = side;
    // A box without a usable size in this view falls through to its span, grown by 10 on each
    // side: a span at 100, 50 of 40 by 20 becomes 90, 40 of 60 by 40.
    if (side > 0) return r;
    atom a;
    atom_setobj(&a, box);
    t_rect span{};
    jpatcher_boxspan(x->patcher, &x->ob, 1, &a, &span);
    return {span.x - 10, span.y - 10, span.width + 20, span.height + 20};
}

patcherview_prototype_calls &patcherview_prototypes() { return prototype_calls(); }

// The steps run from cheap to lasting: find the folder, ask for the name, check it, draw, write,
// and only then change the box. The result is null on success and failure alike, so errors reach
// the user through object_error, while a cancelled dialog ends without a message.
void *patcherview_saveboxprototype(patcherview *x, object *box) {
    if (!box) return nullptr;
    symbol *cls = class_of_box(box);
    auto path_for = bound_function<path_for_saving_fn>("prototype_getpathforsaving");
    // A missing path function or an unknown class leaves the folder at 0, which the next test
    // treats like a folder that could not be made.
    const t_path folder = path_for && cls ? path_for(cls) : 0;
    if (!folder) {
        object_error(box, "cannot make directory for prototypes");
        return nullptr;
    }
    std::string name;
    if (!ask_name(patcherview_prototype_offered_name(box), &name)) return nullptr;
    // The name is checked before anything is drawn or written, because it goes on to the writer as
    // the prototype's name.
    if (!patcherview_prototype_name_ok(name.c_str())) {
        object_error(box, "%s: not a usable prototype name", name.c_str());
        return nullptr;
    }
    const long dpi = std::max<long>(72, static_cast<long>(preferences_getlong("export_dpi")));
    // The division is between whole numbers, so the scale is a whole factor: 300 dpi gives 4, 100
    // gives 1, and a preference of 0 is first raised to 72 and gives 1.
    const double scale = static_cast<double>(dpi / 72);
    t_rect picture = patcherview_prototype_picture_rect(x, box);
    t_jsurface *image = patcherview_dogetimage_ex(x, &picture, scale);
    auto write = bound_function<write_fn>("jpatcher_writeprototype");
    // A writer that is not bound counts as an error, so the box is not marked with a prototype
    // that was never written.
    const long err = write ? write(x->patcher, reinterpret_cast<t_jbox *>(box), image, name.c_str(), folder) : -1;
    // The surface belongs to this function and is released before the error test, so both outcomes
    // free it.
    if (image) jgraphics_surface_destroy(image);
    if (err) {
        object_error(box, "%s: error saving prototype", name.c_str());
        return nullptr;
    }
    // The box takes the new name only after the write succeeded; the next save then offers this
    // name instead of "untitled".
    jbox_set_prototypename(reinterpret_cast<t_jbox *>(box), S(name.c_str()));
    if (auto update = bound_function<update_list_fn>("prototype_updatelist")) update(cls);
    auto &cache = prototype_cache();
    cache.erase(std::remove_if(cache.begin(), cache.end(), [cls](const auto &e) { return e.first == cls; }),
                cache.end());
    return nullptr;
}

bool patcherview_prototype_name_ok(const char *name) { return qor::editing::prototype_name_ok(name); }

namespace {

// A nonzero flag picks the call that applies the changes from the prototype, zero the one that
// applies the prototype itself. The answer is -1 when there is no controller, box or name;
// otherwise it is the controller's result.
long applyboxprototype(patcherview *x, object *box, symbol *name, long flag) {
    object *controller = view_controller(x);
    if (!controller || !box || !name) return -1;
    bound_controller bind(x);
    return flag ? jpatchercontroller_applychangesfromboxprototype(controller, reinterpret_cast<t_jbox *>(box), name)
                : jpatchercontroller_applyboxprototype(controller, reinterpret_cast<t_jbox *>(box), name, 16);
}

void listboxprototype(patcherview *, object *box, t_jmenu *menu, t_jcommand *command) {
    // When the enumerator is not bound or the box is null, the menu is left as it was.
    if (auto enumerate = bound_function<enumerate_fn>("prototype_enumerate"); enumerate && box)
        enumerate(class_of_box(box), menu, command);
}

// --- Canvas-level enumerators ------------------------------------------------------------------------------

void listprototypes(patcherview *x, t_jmenu *menu, t_jcommand *command) {
    // This and the three functions after it only pass the menu to the canvas, which knows the
    // selection; a view without a canvas adds nothing.
    if (x->canvas) x->canvas->menu_listprototypes(menu, command);
}
void listtransforms(patcherview *x, t_jmenu *menu, t_jcommand *command) {
    if (x->canvas) x->canvas->menu_listtransforms(menu, command);
}
void listgeneralhelp(patcherview *x, t_jmenu *menu, t_jcommand *command) {
    if (x->canvas) x->canvas->menu_listgeneralhelp(menu, command);
}
void listboxcontextitems(patcherview *x, t_jmenu *menu, t_jcommand *command) {
    if (x->canvas) x->canvas->menu_listboxcontextitems(menu, command);
}

// --- Transforms ----------------------------------------------------------------------------------------

// Transform label to transform name, refilled when a box's transforms are listed.
t_hashtab *&transform_table() {
    // The reference to the pointer itself is returned, because the enumerator is given its address
    // and may set it. Until a box's transforms have been listed once the table is null, and
    // transform_object then does nothing.
    static t_hashtab *table = nullptr;
    return table;
}

void listboxtransform(patcherview *, object *box, t_jmenu *menu, t_jcommand *command) {
    using transforms_fn = long (*)(t_jbox *, t_jmenu *, t_jcommand *, t_hashtab **);
    // The labels put in the menu and the table filled here belong together: transform_object looks
    // up the chosen label in this table.
    if (auto enumerate = bound_function<transforms_fn>("jbox_transform_enumerate"); enumerate && box)
        enumerate(reinterpret_cast<t_jbox *>(box), menu, command, &transform_table());
}

long transform_enable(patcherview *x, symbol *s) {
    if (!x->canvas) return 0;
    _pvselinfo info{};
    x->canvas->menu_selectioninfo(&info);
    // Transforms are offered for a selection of one class only: three boxes of the same class
    // enable the command, while two boxes of different classes disable it.
    if (info.boxCount >= 1 && info.sameClass) {
        jmenu_command_invalidate(s, nullptr, &x->ob);
        return 1;
    }
    // On a selection that cannot be transformed, the items listed earlier are cleared, so labels
    // meant for another class do not stay in the menu.
    if (t_jcommand *command = jcommand_lookup(s)) jmenu_clearenums(nullptr, command);
    return 0;
}

// Expects the chosen label as a symbol in the first argument. It does nothing in mapping mode,
// without a canvas or controller, for a label not in the table, or with no box selected.
void *transform_object(patcherview *x, symbol *s, long argc, atom *argv, atom *) {
    t_hashtab *table = transform_table();
    if (!table || argc < 1 || atom_gettype(argv) != ATOM_SYM || x->ismappingenabled || !x->canvas) return nullptr;
    object *kind = nullptr;
    // The table's value is a symbol kept in an object slot; it is cast back to a symbol when the
    // transform is called.
    if (hashtab_lookup(table, atom_getsym(argv), &kind) != 0 || !kind) return nullptr;
    object *controller = view_controller(x);
    if (!controller) return nullptr;
    long count = 0;
    atom *boxes = nullptr;
    // The array of selected boxes is handed over to this function, which has to free it on both
    // the empty path and the normal one.
    x->canvas->selectedBoxes.getSelectedObjects(&count, &boxes);
    if (count <= 0) {
        if (boxes) sysmem_freeptr(boxes);
        return nullptr;
    }
    const bool several = count > 1;
    // Several boxes are transformed inside one transaction named after the command. Nothing
    // between here and the matching end may return early, or the transaction would stay open.
    if (several) jpatchercontroller_begintransaction_command(controller, s);
    std::vector<t_dictionary *> monikers;
    for (long i = 0; i < count; ++i) {
        object *box = atom_getobj(boxes + i);
        bound_controller bind(x);
        // The moniker has to be taken before the transform: the box may be replaced by it, and the
        // old pointer then no longer leads to the new box.
        t_dictionary *moniker = jpatcher_monikerforobject(x->patcher, box);
        jpatchercontroller_transformobject(controller, reinterpret_cast<t_jbox *>(box), reinterpret_cast<symbol *>(kind));
        monikers.push_back(moniker);
    }
    if (several) {
        jpatchercontroller_endtransaction(controller);
        std::vector<atom> found;
        // After the transaction the monikers are resolved to the boxes now in the patcher, and
        // those become the selection. A box that has no moniker or is no longer found is left out.
        for (t_dictionary *m : monikers) {
            object *box = m ? jpatcher_objectformoniker(x->patcher, reinterpret_cast<object *>(m)) : nullptr;
            if (!box) continue;
            atom a;
            atom_setobj(&a, box);
            found.push_back(a);
        }
        x->canvas->setSelectedBoxes(static_cast<long>(found.size()), found.data());
    }
    // The monikers are owned here and are freed only after the lookup above has used them, also
    // when a single box was transformed.
    for (t_dictionary *m : monikers)
        if (m) object_free(m);
    sysmem_freeptr(boxes);
    return nullptr;
}

// --- General help and the box's context items ----------------------------------------------------------

void listboxgeneralhelp(patcherview *, object *box, t_jmenu *menu, t_jcommand *command) {
    long count = 0;
    symbol **files = nullptr, **items = nullptr;
    // The call fills two arrays for the caller to free. Only the file names become menu items, but
    // the second array must be released too.
    nametab_generalhelpforbox(box, &count, &files, &items);
    for (long i = 0; i < count && files; ++i)
        if (files[i]) jmenu_addenum2(menu, command, files[i]->name, nullptr);
    if (count > 0) {
        if (files) sysmem_freeptr(files);
        if (items) sysmem_freeptr(items);
    }
}

struct context_items {
    // Both arrays get their full size once and keep it, because the raw text array is passed to
    // the object that fills it. Shrinking them would let that object write past the end.
    std::vector<symbol *> texts = std::vector<symbol *>(kContextItemCapacity, nullptr);
    std::vector<t_atom_long> ids = std::vector<t_atom_long>(kContextItemCapacity, 0);
    long count = 0;
    object *target = nullptr;
};
context_items &context() {
    static context_items items;
    return items;
}

// Asks o for its items; the count it gives is kept within the arrays.
long ask_items(object *o) {
    context_items &c = context();
    // Slots are cleared first, so an entry the object counts but does not fill reads as null and
    // not as a symbol from the box asked before.
    std::fill(c.texts.begin(), c.texts.end(), nullptr);
    long count = 0;
    // The message passes plain addresses and no types, so the capacity is widened to pointer size
    // to travel as an argument.
    object_method(o, S("contextmenu"), &count, c.texts.data(),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(kContextItemCapacity)));
    // The reported count is not taken as it comes: 300 becomes 256 and a negative count becomes 0,
    // which keeps later reads inside the arrays.
    return std::clamp<long>(count, 0, kContextItemCapacity);
}

void boxcontextitems(patcherview *, object *box, t_jmenu *menu, t_jcommand *command) {
    if (!box) return;
    context_items &c = context();
    // Collecting comes first and fills the shared state; the menu's old entries are then cleared
    // before either branch adds new ones.
    object *target = patcherview_collect_context_items(box);
    jmenu_clearenums(menu, command);
    if (c.count > 0) {
        // The target is recorded only when there are items to choose, so a box without items
        // leaves the earlier target in place.
        c.target = target;
        jmenu_enumerate_symbolarray(menu, command, c.count, c.texts.data(), c.ids.data());
        return;
    }
    symbol *cls = class_of_box(box);
    // With no items the menu shows the class name as its single entry, and the command is disabled
    // so that it cannot be chosen.
    jmenu_addenum2(menu, command, cls ? cls->name : "", nullptr);
    jmenu_command_enable(S("clientcontext"), 0);
}

}  // namespace

object *patcherview_context_target() { return context().target; }

object *patcherview_collect_context_items(object *box, std::vector<symbol *> *texts) {
    context_items &c = context();
    // The count is reset before anyone is asked; texts left from an earlier box may remain in the
    // array, but readers go by the count and never reach them.
    c.count = 0;
    object *target = box;
    // A box that has the method is the only one asked: if it gives no items, its object is not
    // tried. The object becomes the target only when it gave at least one.
    if (zgetfn(box, S("contextmenu"))) {
        c.count = ask_items(box);
    } else if (object *o = jbox_get_object(box); o && zgetfn(o, S("contextmenu"))) {
        c.count = ask_items(o);
        if (c.count > 0) target = o;
    }
    // The caller receives a copy of the counted part, which stays valid when the shared array is
    // refilled for the next box.
    if (texts) texts->assign(c.texts.begin(), c.texts.begin() + c.count);
    return target;
}

// --- Parents -------------------------------------------------------------------------------------------

std::string patcherview_parent_text(object *patcher) {
    symbol *name = object_attr_getsym(patcher, S("name"));
    // The title is used when the name is missing or empty, so a patcher that was never saved still
    // gets a text.
    if (!name || !*name->name) name = object_attr_getsym(patcher, S("title"));
    // A title in brackets (a patcher without a file) reads without them.
    std::string text = name ? name->name : "";
    // Each round drops the first and the last character: "[sub]" becomes "sub" and "[[sub]]" takes
    // two rounds. A lone "[" becomes empty, which ends the loop.
    while (!text.empty() && text.front() == '[')
        text = text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
    return text;
}

std::vector<patcherview_parent> patcherview_parents(object *patcher) {
    std::vector<patcherview_parent> chain;
    // The walk goes from the direct parent up to the top; the patcher itself is not part of the
    // chain. A null or top-level patcher gives an empty chain.
    for (object *p = patcher ? jpatcher_get_parentpatcher(patcher) : nullptr; p; p = jpatcher_get_parentpatcher(p))
        chain.push_back({p, patcherview_parent_text(p), 0, jpatcher_canbevisible(p) != 0});
    std::reverse(chain.begin(), chain.end());
    // Levels are given after the reversal, counting down to the direct parent: a chain of three
    // reads 2, 1, 0 from the top.
    for (size_t i = 0; i < chain.size(); ++i) chain[i].level = static_cast<long>(chain.size() - 1 - i);
    return chain;
}

namespace {

void listparents(patcherview *x, t_jmenu *menu, t_jcommand *command) {
    const std::vector<patcherview_parent> chain = patcherview_parents(x->patcher);
    if (chain.empty()) {
        // A patcher without parents shows one disabled item, so the submenu is not empty.
        jmenu_addenum3(menu, command, str_tr("Parent"), nullptr, 0);
        return;
    }
    for (const patcherview_parent &p : chain) {
        t_jmenuitem *item = nullptr;
        jmenu_addenum3(menu, command, p.text.c_str(), &item, p.enabled ? 1 : 0);
        // The item carries its level as its value, which tells parents with the same text apart.
        if (item) item->value = static_cast<t_ptr_int>(p.level);
    }
}

// The title bar's menu: the chain from the top-level patcher down to the
// view's own; the last loads the view's patcher again as a document of its
// own, any other is brought to the front.
void atbclick(patcherview *x, long px, long) {
    // A top-level patcher has no chain to show, so the click does nothing.
    if (!x->patcher || !jpatcher_get_parentpatcher(x->patcher)) return;
    std::vector<patcherview_parent> chain = patcherview_parents(x->patcher);
    chain.push_back({x->patcher, patcherview_parent_text(x->patcher), 0, true});
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return;
    // Item ids start at 1, because 0 or less from the popup means that nothing was chosen; the id
    // is the index in the chain plus 1.
    for (size_t i = 0; i < chain.size(); ++i)
        jpopupmenu_additem(menu, static_cast<int>(i + 1), chain[i].text.c_str(), nullptr, 0, 0, nullptr);
    t_pt at{0, 0};
    if (x->canvas) {
        const juce::Point<int> origin = x->canvas->getScreenPosition();
        // The menu opens 15 pixels to the left of the click, at the canvas's top edge. Without a
        // canvas it opens at 0, 0.
        at = {static_cast<double>(origin.x + px - 15), static_cast<double>(origin.y)};
    }
    const int chosen = patcherview_popupmenu(menu, at, 0);
    jpopupmenu_destroy(menu);
    if (chosen <= 0 || chosen > static_cast<int>(chain.size())) return;
    object *p = chain[static_cast<size_t>(chosen - 1)].patcher;
    // With two parents the ids are 1 for the top, 2 for the direct parent and 3 for the view's own
    // patcher: 3 opens the original, 1 and 2 send "vis".
    if (chosen == static_cast<int>(chain.size()))
        jpatcher_openoriginal(p);
    else
        object_method(p, S("vis"));
}

}  // namespace

// --- Registration ---------------------------------------------------------------------------------------

void patcherview_register_boxmenus(qorclass *c, bool editorTarget) {
    auto direct = [c](const char *name, method m) { class_addmethod(c, m, name, ARG_DIRECT, 0); };
    // These entries exist only in an editor target; elsewhere the class does not have the messages
    // at all, so a sender must expect them to be missing.
    if (editorTarget) {
        direct("saveboxprototype", as_method(patcherview_saveboxprototype));
        direct("listprototypes", as_method(listprototypes));
        direct("listboxprototype", as_method(listboxprototype));
        direct("applyboxprototype", as_method(applyboxprototype));
        direct("listtransforms", as_method(listtransforms));
        direct("listboxtransform", as_method(listboxtransform));
        direct("listgeneralhelp", as_method(listgeneralhelp));
        direct("listboxcontextitems", as_method(listboxcontextitems));
        direct("boxcontextitems", as_method(boxcontextitems));
        direct("atbclick", as_method(atbclick));
    }
    direct("listboxgeneralhelp", as_method(listboxgeneralhelp));
    direct("listparents", as_method(listparents));
    // The transform command is registered for every target, with transform_enable deciding when it
    // is available and patcherview_command given as its dispatcher.
    class_addcommand(c, as_method(transform_object), as_method(transform_enable), as_method(patcherview_command),
                     "transform_object");
}

}  // namespace qor::editor
