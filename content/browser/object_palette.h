// The "obc" box: the object classes of the system as a list of collapsible
// categories, one row per class and one header per category. Rows are object
// entries ("obc_objectinfo"), which also serve anything that drags an object
// by name. Each patcher view of the box shows an ObjectsByCategoryComponent
// holding a sectioned list over an ObjectsByCategory model. The open state of
// each category is kept by name for the whole process, so every view of any
// "obc" box opens the categories as they were last left. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/lists/hierarchical_list_box.h"
#include "qor/qor.h"

namespace qor::content {

// An object entry: class "obc_objectinfo" in "nobox".
struct t_objectinfo {
    object ob;
    symbol *name;
    symbol *name_space;   // where a drop makes the object; none for palette entries
    symbol *dragrole;
    symbol *digest;
    long marked;
    t_dictionary *source;  // the entry's database dictionary (not owned)
    symbol *displayname;
    symbol *href;
};

// One category of the box: its entries in the database's order.
struct obc_category {
    symbol *name = nullptr;
    std::vector<t_objectinfo *> entries;
    std::vector<t_dictionary *> sources;  // owned: the database's dictionaries of the entries
    bool open = true;
    bool showsall = true;
};

class ObjectsByCategoryComponent;

struct t_obc {
    t_jbox box;
    ObjectsByCategoryComponent *component;
    symbol *fontname;
    symbol *selectedname;
    symbol *dragrole;
    double scrollpos;
    std::vector<obc_category> *categories;
};

// A new entry for an object dictionary ("name", "digest").
t_objectinfo *obc_makeobjectinfo(t_dictionary *entry);

class ObjectsByCategory : public HierarchicalListBoxModel {
public:
    explicit ObjectsByCategory(t_obc *box) : box_(box) {}
    void forgetBox() { box_ = nullptr; }

    int getNumSections() override;
    void *getSectionAtIndex(int index) override;
    bool isSectionOpen(void *section) override;
    void sectionSetOpen(void *section, bool open) override;
    bool sectionShowsAll(void *section) override;
    void sectionSetShowsAll(void *section, bool all) override;
    bool isSectionHeaderVisible(void *section) override;
    int getNumRowsForSection(void *section) override;
    juce::String getSectionHeaderName(void *section) override;
    int getSectionDefaultShowingItemCount(void *) override { return 10; }
    void getSectionItem(void *section, int row, juce::Image &icon, juce::Image *secondIcon, juce::String &text,
                        juce::String &detail) override;
    juce::Font getSectionItemFont(void *section, int row) override;
    void sectionItemClicked(void *section, int row, const juce::MouseEvent &e) override;
    void sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &e) override;
    void selectedRowsChangedInSection(void *section, int row) override;
    bool paintSectionRowItem(void *section, int row, juce::Graphics &g, int width, int height,
                             bool selected) override;
    bool paintSectionHeader(void *section, juce::Graphics &g, int width, int height, bool selected) override;
    int getRowHeight() override { return 22; }
    bool getSelectionIsCircular() override { return false; }
    juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rows) override;

    // The header's text: "name (37)", or "name (10 of 37)" while it shows
    // only its first rows.
    juce::String headerText(void *section);

private:
    t_objectinfo *entry(void *section, int row) const;
    t_obc *box_;
};

class ObjectsByCategoryComponent : public juce::Component, private juce::AsyncUpdater {
public:
    explicit ObjectsByCategoryComponent(t_obc *box);
    ~ObjectsByCategoryComponent() override;

    void resized() override;
    void saveCategoryOpennessStates();
    void restoreCategoryOpennessStates();
    // The box went away first.
    void forgetBox();

    ObjectsByCategory model;
    HierarchicalListBox list;
    bool pendingFirstFilter = true;

    // A box nobody has filtered by the time the message loop comes round
    // again shows every class. Its owner usually filters right after making
    // the view, and the categories are then built once only.
    void filterUnlessFiltered() { triggerAsyncUpdate(); }
    void showList();

private:
    void handleAsyncUpdate() override;
    t_obc *box_;
};

// The remembered open state of a category: 1 open, 0 closed, -1 unknown.
int obc_remembered_openness(symbol *category);

}  // namespace qor::content

extern "C" {
// Registers "obc" in "box" and "obc_objectinfo" in "nobox".
void obc_initclass(void);
}
