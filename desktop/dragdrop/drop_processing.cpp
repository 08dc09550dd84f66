// Running a drop: choosing one of the actions the target offered (from a menu
// when asked), running it once or once per dragged item, and making boxes at
// the drop point, each in one undoable step of the patcher's controller.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/dragdrop/drag_records.h"
#include "desktop/popups/popup_menu.h"
#include "kernel/foundation/text_fit.h"
#include "kernel/messaging/symbol_by_text.h"
#include "platform/toolkit_text.h"
#include "platform/x11_desktop.h"
#include "qor/qor_accessors.h"
#include "qor/qor_desktop.h"
#include "kernel/model/object_model.h"

namespace qor::desktop {
namespace {

constexpr int kIconSize = 10;
constexpr std::size_t kEntryTextLimit = 255;

// An operation published by a later subsystem as the binding of its name.
using qor::kernel::bound_function;

t_jdrag_menufn s_menufn = nullptr;

// The program's theme-coloured popup menu at a screen point; nothing is
// chosen without a display to show it on.
long toolkit_menu(long count, const char *const *texts, const unsigned int *const *icons, long x, long y) {
    if (!juce::MessageManager::getInstanceWithoutCreating() ||
        !juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return 0;
    DarkStylePopupMenu menu;
    for (long i = 0; i < count; ++i) {
        juce::PopupMenu::Item item(qor::platform::toolkit_string(texts[i]));
        item.itemID = static_cast<int>(i + 1);
        juce::Image image(juce::Image::ARGB, kIconSize, kIconSize, true);
        for (int py = 0; py < kIconSize; ++py)
            for (int px = 0; px < kIconSize; ++px)
                image.setPixelAt(px, py, juce::Colour(icons[i][py * kIconSize + px]));
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage(image);
        item.image = std::move(drawable);
        menu.addItem(std::move(item));
    }
    const juce::Rectangle<int> at(static_cast<int>(x), static_cast<int>(y), 0, 0);
    auto options = juce::PopupMenu::Options().withTargetScreenArea(at).withStandardItemHeight(16);
#if JUCE_MODAL_LOOPS_PERMITTED
    return menu.showMenu(options);
#else
    return 0;
#endif
}

// The program comes forward: its window under the drop point, else its
// front window, is raised and focused (activated through the window manager,
// and raised directly for a desktop without one).
void bring_program_forward(int gx, int gy) {
    if (!juce::MessageManager::getInstanceWithoutCreating()) return;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    juce::Component *chosen = nullptr;
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component *c = desktop.getComponent(i);
        if (!c || !c->isShowing()) continue;
        if (!chosen) chosen = c;
        if (c->getScreenBounds().contains(gx, gy)) {
            chosen = c;
            break;
        }
    }
    if (!chosen) return;
    chosen->toFront(true);
    if (auto *peer = chosen->getPeer())
        platform::x11::raise_window(reinterpret_cast<unsigned long>(peer->getNativeHandle()));
    juce::Process::makeForegroundProcess();
}

// The 10 by 10 icon of an action: a "drag_applycolor" action shows the
// colour of its target's attribute named by the data (transparent when that
// cannot be read); every other action a transparent square.
std::vector<unsigned int> icon_of(const t_dropaction *a) {
    std::vector<unsigned int> pixels(kIconSize * kIconSize, 0u);
    if (a->selector != S("drag_applycolor") || !a->target || !a->data) return pixels;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(a->target, static_cast<symbol *>(a->data), &ac, &av) == 0 && ac >= 4 && av) {
        auto byte = [](double v) {
            if (!(v > 0)) v = 0;
            return static_cast<unsigned int>(std::lround(std::min(v, 1.0) * 255.0));
        };
        const unsigned int argb = (byte(atom_getfloat(av + 3)) << 24) | (byte(atom_getfloat(av)) << 16) |
                                  (byte(atom_getfloat(av + 1)) << 8) | byte(atom_getfloat(av + 2));
        std::fill(pixels.begin(), pixels.end(), argb);
    }
    if (av) sysmem_freeptr(av);
    return pixels;
}

// The entry text: the description with its first "%s" replaced by the
// item's name, cut to 255 bytes at a character boundary.
std::string entry_text(const char *description, const std::string &name) {
    std::string text = description ? description : "";
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    text.resize(kernel::utf8_cut_length(text.data(), text.size(), kEntryTextLimit));
    return text;
}

std::string first_item_name(t_jdrag *x) {
    object *first = jdrag_getobject(x, 0);
    if (!first || !zgetfn(first, S("getname"))) return "";
    symbol *name = nullptr;
    object_method(first, S("getname"), &name);
    return name ? name->name : "";
}

// The index of the action the user chose from the menu; -1 when dismissed.
long choose_from_menu(t_jdrag *x, long n) {
    const std::string name = first_item_name(x);
    std::vector<std::string> texts;
    std::vector<std::vector<unsigned int>> icons;
    for (long i = 0; i < n; ++i) {
        auto *a = static_cast<t_dropaction *>(linklist_getindex(x->actions, i));
        texts.push_back(entry_text(a ? a->description : "", name));
        icons.push_back(a ? icon_of(a) : std::vector<unsigned int>(kIconSize * kIconSize, 0u));
    }
    std::vector<const char *> textp;
    std::vector<const unsigned int *> iconp;
    for (long i = 0; i < n; ++i) {
        textp.push_back(texts[static_cast<std::size_t>(i)].c_str());
        iconp.push_back(icons[static_cast<std::size_t>(i)].data());
    }
    const t_jdrag_menufn fn = s_menufn ? s_menufn : toolkit_menu;
    const long chosen = fn(n, textp.data(), iconp.data(), x->globalx, x->globaly);
    return chosen >= 1 && chosen <= n ? chosen - 1 : -1;
}

// Rounds to the nearest whole number, halves upward.
int32_t round_half_up(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

object *create_flags(t_jdrag *x, object *view, t_dictionary *d, long index, long flags) {
    if (!x || !d) return nullptr;
    const double offset = 25.0 * static_cast<double>(index);
    double px, py;
    if (x->boxlocation) {
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(x->boxlocation), view, &r);
        px = r.x + offset;
        py = r.y + offset - 40.0;
        x->boxlocation = nullptr;
        flags |= 0x21;
    } else {
        px = x->dropx + offset;
        py = x->dropy + offset;
        flags |= 0x01;
    }
    object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    auto create = bound_function<t_jdrag_createobject>("jpatchercontroller_createobject");
    if (!controller || !create) return nullptr;
    auto setview = bound_function<t_jdrag_setpatcherview>("jpatchercontroller_setpatcherview");
    auto begin = bound_function<t_jdrag_begintransaction>("jpatchercontroller_begintransaction_localized");
    auto end = bound_function<t_jdrag_endtransaction>("jpatchercontroller_endtransaction");
    if (setview) setview(controller, view);
    if (!dictionary_hasentry(d, S("patching_rect"))) {
        if (object_attr_getlong(patcher, S("integercoordinates"))) {
            px = std::round(px);  // halves away from zero
            py = std::round(py);
        }
        atom pos[2];
        atom_setfloat(pos, px);
        atom_setfloat(pos + 1, py);
        dictionary_appendatoms(d, S("patching_position"), 2, pos);
    }
    if (x->selectdropped) flags |= 0x810;
    if (begin) begin(controller, S("insertobject"));
    object *made = create(controller, d, flags);
    if (setview) setview(controller, nullptr);
    if (object *source = made ? jdrag_getobject(x, index) : nullptr)
        object_method(source, S("dragobjectcreated"), made);
    if (end) end(controller);
    return made;
}

}  // namespace
}  // namespace qor::desktop

using namespace qor::desktop;

extern "C" {

t_jdrag_menufn jdrag_setmenufn(t_jdrag_menufn fn) {
    const t_jdrag_menufn before = s_menufn;
    s_menufn = fn;
    return before;
}

void jdrag_process_drop(t_jdrag *x, object *target, object *view, symbol *, void *, double px, double py) {
    if (!x) return;
    x->dropx = round_half_up(px);
    x->dropy = round_half_up(py);
    const long n = jdrag_actioncount(x);
    long chosen = 0;
    bool menu = false;
    if (OptionKeyDown()) {
        bring_program_forward(x->globalx, x->globaly);
        menu = n >= 2;
    } else {
        menu = n >= 2 && x->forcemenu;
    }
    if (menu) chosen = choose_from_menu(x, n);
    auto *action = chosen >= 0 && chosen < n ? static_cast<t_dropaction *>(linklist_getindex(x->actions, chosen))
                                             : nullptr;
    if (!action || !target) return;
    // The action's fields are copied: running it may change the drag.
    symbol *selector = action->selector;
    void *data = action->data;
    const long runs = action->iterate ? jdrag_itemcount(x) : 1;
    for (long i = 0; i < runs; ++i) {
        x->selectdropped = 1;
        if (object *first = jdrag_getobject(x, 0)) object_method(first, S("selectdropped"), &x->selectdropped);
        object_method(target, selector, x, i, view, data);
    }
}

object *jdrag_createobject(t_jdrag *x, object *view, t_dictionary *box, long index) {
    return create_flags(x, view, box, index, 0);
}

object *jdrag_createnewobj(t_jdrag *x, object *view, const char *classname, const char *args, long index) {
    t_dictionary *d = dictionary_sprintf("@qorclass newobj");
    if (!d) return nullptr;
    std::string text = classname ? classname : "";
    text += ' ';
    text += args ? args : "";
    dictionary_appendstring(d, S("text"), text.c_str());
    // Fitted to its text while the automatic box width is on, except a class
    // that decides its own visibility (its box may have no text to fit).
    long flags = preferences_getchar("autofixwidth") ? 0x08 : 0;
    if (flags) {
        object *patcher = view ? patcherview_get_patcher(view) : nullptr;
        symbol *space = patcher ? object_attr_getsym(patcher, S("classnamespace")) : nullptr;
        if (!space || space == S("")) space = S("box");
        qorclass *c = classname ? class_findbyname(space, gensym(classname), nullptr) : nullptr;
        if (c && class_mess(c, S("defaultvisibility"))) flags = 0;
    }
    object *made = create_flags(x, view, d, index, flags);
    object_free(d);
    return made;
}

object *jdrag_createmessage(t_jdrag *x, object *view, symbol *message, long ac, atom *av, long index) {
    t_dictionary *d = dictionary_sprintf("@qorclass message");
    if (!d) return nullptr;
    std::string text = message ? message->name : "";
    text += ' ';
    if (ac > 0 && av) {
        long size = 0;
        char *atoms = nullptr;
        if (atom_gettext(ac, av, &size, &atoms, ATOMTEXT_PRECISION2) == 0 && atoms) {
            text += atoms;
            sysmem_freeptr(atoms);
        }
    }
    dictionary_appendstring(d, S("text"), text.c_str());
    object *made = create_flags(x, view, d, index, 0);
    object_free(d);
    return made;
}

}  // extern "C"
