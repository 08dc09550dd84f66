/*
 * Builds popup menu items that carry a delete mark beside their title. A small object keeps an
 * item's title, id, check state and data, and on "createitemcomponent" makes the JUCE component
 * that the menu shows. The component copies these values, draws the item through the menu and lays
 * a cross over it. Mouse moves decide whether the pointer is on the cross, and the release either
 * reports a deletion to the owner or simply picks the item.
 */
#include "editor/colours/deletable_item.h"

#include "editor/colours/colour_fill.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

qorclass *g_deletable_item_class = nullptr;

juce::Colour di_theme_of(const char *name) {
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(gensym(name), &c, nullptr);
    return fill_colour(c);
}

// The title is the one thing the item owns; owner, menu and data are borrowed and left alone.
void di_item_free(t_deleteableitem *x) {
    if (x->itemtitle) object_free(x->itemtitle);
    x->itemtitle = nullptr;
}

void di_createitemcomponent(t_deleteableitem *x, t_jpopupmenu *menu, juce::PopupMenu::CustomComponent **out,
                              char *flag) {
    x->popupmenu = menu;
    const char *title = x->itemtitle ? string_getptr(x->itemtitle) : "";
    if (out)
        *out = new DeleteableItemComponent(x->itemowner, menu, static_cast<long>(x->itemid), title, x->itemdata,
                                           x->itemchecked != 0);
    if (flag) *flag = 0;
}

// The text belongs to the item, so the pointer must not be used after the item is freed.
void di_gettitle(t_deleteableitem *x, const char **out) {
    if (out) *out = x->itemtitle ? string_getptr(x->itemtitle) : "";
}

}  // namespace

void deleteableitem_initclass() {
    if (g_deletable_item_class) return;
    qorclass *c = class_new("deleteableitem", nullptr, as_method(di_item_free), sizeof(t_deleteableitem), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(di_createitemcomponent), "createitemcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(di_gettitle), "gettitle", ARG_DIRECT, 0);
    // Stored only when registration succeeds, so after a failure the next call tries again.
    if (class_register(gensym("nobox"), c) == 0) g_deletable_item_class = c;
}

// Registers the class on first use, and returns null if that or the allocation fails. A null title
// becomes an empty one.
t_deleteableitem *deleteableitem_new(object *owner, const char *title, long id, long checked, void *data) {
    deleteableitem_initclass();
    if (!g_deletable_item_class) return nullptr;
    auto *x = static_cast<t_deleteableitem *>(object_alloc(g_deletable_item_class));
    if (!x) return nullptr;
    x->itemowner = owner;
    x->itemid = id;
    x->itemchecked = checked;
    x->itemtitle = string_new(title ? title : "");
    x->popupmenu = nullptr;
    x->itemdata = data;
    return x;
}

// The false tells JUCE not to trigger the item by itself on a click, so mouseUp has to call
// triggerMenuItem.
DeleteableItemComponent::DeleteableItemComponent(object *o, t_jpopupmenu *m, long i, const char *t, void *d, bool ch)
    : juce::PopupMenu::CustomComponent(false), owner(o), menu(m), id(i), title(juce::String::fromUTF8(t ? t : "")),
      titleText(t ? t : ""), data(d), checked(ch) {}

void DeleteableItemComponent::getIdealSize(int &width, int &height) {
    width = 100;
    height = 22;
    if (menu) jpopupmenu_getdrawinfo(menu, titleText.c_str(), &width, &height, nullptr);
    // Added to the menu's width or to the fallback alike: without a menu the item is 114 wide.
    width += 14;
}

void DeleteableItemComponent::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    if (menu)
        jpopupmenu_paintitem(menu, &g, 0, 0, w, h, titleText.c_str(), static_cast<char>(isItemHighlighted()),
                             static_cast<char>(checked));
    // mouseMove computes the mark from the same size, so the drawn cross and the area that reacts
    // agree.
    const delete_mark m = delete_mark_of(w, h);
    juce::Colour colour = overdelete ? di_theme_of("toolbar_enabled_on")
                                     : di_theme_of("menu_text").withAlpha(isItemHighlighted() ? 1.0f : 0.9f);
    g.setColour(colour);
    g.drawLine(static_cast<float>(m.x0), static_cast<float>(m.y1), static_cast<float>(m.x1),
               static_cast<float>(m.y0), 1.0f);
    g.drawLine(static_cast<float>(m.x0), static_cast<float>(m.y0), static_cast<float>(m.x1),
               static_cast<float>(m.y1), 1.0f);
}

void DeleteableItemComponent::mouseMove(const juce::MouseEvent &e) {
    const auto p = e.getEventRelativeTo(this).getPosition();
    const bool over = delete_mark_of(getWidth(), getHeight()).hit(p.x, p.y);
    if (over != overdelete) {
        overdelete = over;
        repaint();
    }
    const bool inside = getLocalBounds().contains(p);
    if (inside != isItemHighlighted()) {
        setHighlighted(inside);
        repaint();
    }
}

void DeleteableItemComponent::mouseUp(const juce::MouseEvent &e) {
    // Brings overdelete and the highlight up to date with the release position before they are
    // used.
    mouseMove(e);
    if (overdelete) {
        // The owner is told before the item is triggered, because triggering dismisses the menu,
        // and titleText belongs to this component.
        if (owner)
            object_method(owner, gensym("itemdeleted"), reinterpret_cast<void *>(static_cast<t_atom_long>(id)),
                          titleText.c_str(), data);
        triggerMenuItem();
    } else if (isItemHighlighted()) {
        triggerMenuItem();
    }
}

}  // namespace qor::editor::colours
