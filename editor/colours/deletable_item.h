// A popup menu row with a small cross at its right end: a click on the row
// chooses it as usual, a click on the cross first tells the row's owner
// ("itemdeleted" with the item's number, title and data) and then chooses it.
// The style menu of the format palette lists the library's and the
// patcher's styles with it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/colours/delete_mark.h"
#include "qor/qor.h"

namespace qor::editor::colours {

struct t_deleteableitem {
    object ob;
    object *itemowner;
    t_atom_long itemid;
    t_atom_long itemchecked;
    t_string *itemtitle;
    t_jpopupmenu *popupmenu;
    void *itemdata;
};

class DeleteableItemComponent final : public juce::PopupMenu::CustomComponent {
public:
    DeleteableItemComponent(object *owner, t_jpopupmenu *menu, long id, const char *title, void *data, bool checked);

    void getIdealSize(int &width, int &height) override;
    void paint(juce::Graphics &g) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override { mouseMove(e); }
    void mouseExit(const juce::MouseEvent &e) override { mouseMove(e); }
    void mouseUp(const juce::MouseEvent &e) override;

    bool overDelete() const { return overdelete; }

private:
    object *owner;
    t_jpopupmenu *menu;
    long id;
    juce::String title;
    std::string titleText;
    void *data;
    bool checked;
    bool overdelete = false;
};

// Registers "deleteableitem" in "nobox" (once).
void deleteableitem_initclass();
// A row for the owner, with its title, number, check mark and data.
t_deleteableitem *deleteableitem_new(object *owner, const char *title, long id, long checked, void *data);

}  // namespace qor::editor::colours
