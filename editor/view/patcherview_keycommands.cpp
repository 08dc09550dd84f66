// The view's key commands beyond plain insertion: inserting or dropping in
// the centre of the visible area, handing a key to the application's
// listeners, the menus of key commands and of recently made objects and
// messages, cords under boxes, pasting a file at a point and the info bar's
// menu. Each takes the key-command arguments (count, atoms) and the canvas
// point under the mouse.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>

#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_drag.h"
#include "qor/qor_menus.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;

symbol *kc_sym(const char *s) { return gensym(s); }

// The point a menu opens at and inserts its choice at: the mouse's, or 15
// units inside the visible area's corner when the mouse is outside it.
t_pt kc_menu_point(patcherview *x, double px, double py) {
    t_rect visible{};
    patcherview_getvisiblecanvasrect(x, &visible);
    t_pt pt{px, py};
    if (!std::isfinite(px) || !std::isfinite(py) || !jgraphics_ptinrect(pt, visible))
        pt = t_pt{visible.x + 15, visible.y + 15};
    return pt;
}

t_pt kc_screen_point(patcherview *x, t_pt canvas) {
    long sx = 0, sy = 0;
    x->canvas->canvasToScreen(canvas.x, canvas.y, &sx, &sy);
    return t_pt{static_cast<double>(sx), static_cast<double>(sy)};
}

t_jpopupmenu *kc_standard_menu() {
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    return menu;
}

symbol *kc_namespace(patcherview *x) {
    symbol *ns = x->patcher ? object_attr_getsym(x->patcher, kc_sym("classnamespace")) : nullptr;
    return ns && ns != kc_sym("") ? ns : kc_sym("box");
}

// "insertincenter" (count, atoms): at the centre of the visible area, moved
// on by (20, 20) while a box already has its corner there.
void kc_insertincenter(patcherview *x, long count, atom *atoms) {
    if (!x || !x->canvas || count <= 0 || !atoms) return;
    t_rect visible{};
    patcherview_getvisiblecanvasrect(x, &visible);
    t_pt pt{visible.x + visible.width / 2, visible.y + visible.height / 2};
    bool moved = true;
    while (moved) {
        moved = false;
        for (object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            t_rect r{};
            jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(b), &x->ob, &r);
            if (r.x == pt.x && r.y == pt.y) {
                pt.x += 20;
                pt.y += 20;
                moved = true;
                break;
            }
        }
    }
    // The position is chosen here: not beside the previous insertion.
    patcherview_forget_insertion_mouse();
    patcherview_insertobjectat(&x->ob, count, atoms, pt);
}

// "dragincenter" (drag): dropped in the centre when the patcher takes it.
void kc_dragincenter(patcherview *x, t_jdrag *drag) {
    if (!x || !x->canvas || !drag || !x->patcher) return;
    if (!zgetfn(x->patcher, kc_sym("acceptsdrag"))) return;
    if (!object_method(x->patcher, kc_sym("acceptsdrag"), drag, &x->ob)) return;
    t_rect visible{};
    patcherview_getvisiblecanvasrect(x, &visible);
    jdrag_process_drop(drag, x->patcher, &x->ob, kc_sym("dropaction"), x->canvas, visible.x + visible.width / 2,
                       visible.y + visible.height / 2);
}

// "delegate" (message name, arguments): the application's clients hear
// "keymessage" with the whole command record, which now names the patcher
// and, after the arguments, the point.
void kc_delegate(patcherview *x, long count, atom *atoms, double px, double py) {
    if (count < 1 || !atoms) {
        object_error(nullptr, "badly defined delegate key message -- must have a message name");
        return;
    }
    atom *record = atoms - 3;
    atom_setobj(record + 1, x->patcher);
    atom_setfloat(atoms + count, px);
    atom_setfloat(atoms + count + 1, py);
    if (auto *app = static_cast<object *>(kc_sym("qor")->binding))
        object_notify(app, kc_sym("keymessage"), record);
}

// Shows a menu of texts (one item per text, separators between) at the menu
// point; the chosen index, or -1.
long kc_choose(patcherview *x, t_pt at, const std::vector<std::string> &texts, long disabled = -1) {
    t_jpopupmenu *menu = kc_standard_menu();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) jpopupmenu_addseparator(menu);
        jpopupmenu_additem(menu, static_cast<long>(i) + 1, texts[i].c_str(), nullptr, 0,
                           static_cast<long>(i) == disabled ? 1 : 0, nullptr);
    }
    const int chosen = patcherview_popupmenu(menu, kc_screen_point(x, at), -1);
    jpopupmenu_destroy(menu);
    return chosen > 0 && chosen <= static_cast<int>(texts.size()) ? chosen - 1 : -1;
}

// "keycommandmenu": every key command of the patcher context; the chosen
// one runs at the menu point.
void kc_keycommandmenu(patcherview *x, long, atom *, double px, double py) {
    if (!x || !x->canvas) return;
    long count = 0;
    symbol **keys = nullptr, **instructions = nullptr;
    interface_getkeycommands(kc_namespace(x), kc_sym("patcher"), &count, &keys, &instructions);
    if (count <= 0) return;
    const t_pt at = kc_menu_point(x, px, py);
    std::vector<std::string> texts;
    long disabled = -1;
    for (long i = 0; i < count; ++i) {
        texts.push_back(std::string(keys[i]->name) + " - " + (instructions[i] ? instructions[i]->name : ""));
        if (keys[i] == kc_sym("x")) disabled = i;
    }
    const long chosen = kc_choose(x, at, texts, disabled);
    symbol *key = chosen >= 0 ? keys[chosen] : nullptr;
    sysmem_freeptr(keys);
    sysmem_freeptr(instructions);
    auto *app = static_cast<object *>(kc_sym("qor")->binding);
    if (!key || !app) return;
    atom args[2];
    atom_setsym(args, kc_sym("patcher"));
    atom_setsym(args + 1, key);
    atom rv;
    atom_setsym(&rv, kc_sym(""));
    object_method_typed(app, kc_sym("lookupcommand"), 2, args, &rv);
    if (atom_gettype(&rv) != ATOM_OBJ || !atom_getobj(&rv)) return;
    auto *entry = reinterpret_cast<atom *>(atom_getobj(&rv));
    if (atom_gettype(entry + 2) != ATOM_SYM) return;
    if (method m = zgetfn(&x->ob, atom_getsym(entry + 2)))
        qor::kernel::fn_cast<void (*)(object *, long, atom *, double, double)>(m)(
            &x->ob, static_cast<long>(atom_getlong(entry)), entry + 3, at.x, at.y);
}

// The recent objects or messages: the object collection's, when it is there.
using itemsforkind_fn = long (*)(symbol *ns, symbol *kind, symbol *collection, long *count, symbol ***items);

void kc_recentmenu(patcherview *x, bool messages, double px, double py) {
    if (!x || !x->canvas) return;
    auto items_for = qor::kernel::bound_function<itemsforkind_fn>("objectcollection_itemsforkind");
    long count = 0;
    symbol **items = nullptr;
    if (items_for) items_for(kc_namespace(x), kc_sym(messages ? "message" : "newobj"), kc_sym("recent"), &count, &items);
    if (count <= 0 || !items) {
        if (items) sysmem_freeptr(items);
        return;
    }
    const t_pt at = kc_menu_point(x, px, py);
    std::vector<std::string> texts;
    for (long i = 0; i < count; ++i) texts.emplace_back(items[i] ? items[i]->name : "");
    const long chosen = kc_choose(x, at, texts);
    symbol *item = chosen >= 0 ? items[chosen] : nullptr;
    sysmem_freeptr(items);
    if (!item) return;
    atom a;
    atom_setsym(&a, item);
    if (messages)
        patcherview_insertmessageat(&x->ob, 1, &a, at);
    else
        patcherview_insertobjectat(&x->ob, 1, &a, at);
}

void kc_recentobjectmenu(patcherview *x, long, atom *, double px, double py) { kc_recentmenu(x, false, px, py); }
void kc_recentmessagemenu(patcherview *x, long, atom *, double px, double py) { kc_recentmenu(x, true, px, py); }

// "connectionsunderneathboxeskey": cords behind the boxes (and out of the
// mouse's reach) or in front again.
void kc_connectionsunderneathboxes(patcherview *x) {
    if (!x || !x->canvas) return;
    x->canvas->cordsBehindBoxesWhenUnlocked = !x->canvas->cordsBehindBoxesWhenUnlocked;
    x->canvas->updateVisibilityOfContent(true, false);
    patcherview_commandupdate(x);
}

// "pastefileat" (path, point): the controller pastes the file through this view.
long kc_pastefileat(patcherview *x, const char *path, double px, double py) {
    object *controller = x && x->patcher ? jpatcher_get_controller(x->patcher) : nullptr;
    if (!controller || !path) return -1;
    jpatchercontroller_setpatcherview(controller, &x->ob);
    const long result = jpatchercontroller_pastefileat(controller, path, px, py);
    jpatchercontroller_setpatcherview(controller, nullptr);
    return result;
}

// "moreinfo": the info bar's menu, when it offers one.
void kc_moreinfo(patcherview *x, long, atom *, double, double) {
    if (!x) return;
    object *root = patcherview_rootview(x);
    patcherview *r = root && is_patcherview(root) ? as_view(root) : x;
    if (r->patcherframe)
        if (auto menu = patcherframe_table().show_info_menu) menu(r->patcherframe);
}

}  // namespace

patcherview_menu_calls &patcherview_menus() {
    static patcherview_menu_calls calls;
    return calls;
}

int patcherview_popupmenu(t_jpopupmenu *menu, t_pt screen, int defitem) {
    if (auto popup = patcherview_menus().popup) return popup(menu, screen, defitem);
    return jpopupmenu_popup(menu, screen, defitem);
}

void patcherview_register_keycommands(qorclass *c) {
    class_addmethod(c, as_method(kc_insertincenter), "insertincenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_dragincenter), "dragincenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_delegate), "delegate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_keycommandmenu), "keycommandmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_recentobjectmenu), "recentobjectmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_recentmessagemenu), "recentmessagemenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_connectionsunderneathboxes), "connectionsunderneathboxeskey", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_pastefileat), "pastefileat", ARG_DIRECT, 0);
    class_addmethod(c, as_method(kc_moreinfo), "moreinfo", ARG_DIRECT, 0);
}

}  // namespace qor::editor
