// Data trees: named items in a collapsible tree inside a patcher box. An item
// ("jdatatreeitem") holds a name, the client's pointer and the toolkit item
// that draws it; a tree ("jdatatree") holds its owner box, its root item and
// its on-screen view. The view asks the owner box for item texts and tells it
// of clicks, selection and opening by calling the box's methods by name
// ("getitemtext", "getdisclosurestyle", "onopenclose", "onclick",
// "ondblclick", "onselect"); a box without one simply does not answer.
// Two box classes own a tree: "jdtquery", filled by clients, and
// "jdatatreetest", which shows the folders under the default path.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor.h"

class DataTreeComponent;
class DataTreeItemComponent;

struct t_jdatatreeitem {
    object ob;
    symbol *name;
    void *assoc;                         // the client's
    DataTreeItemComponent *component;    // owned by the toolkit tree once added to it
};

struct t_jdatatree {
    object ob;
    object *owner;                       // the box, not owned
    t_jdatatreeitem *root;               // attached to; null when none
    DataTreeComponent *view;             // the latest view, not owned
    char showroot;
    char defaultopen;
};

// The toolkit tree view is already a settable tooltip client and a file and
// drag target (with the toolkit's defaults).
class DataTreeComponent : public juce::TreeView {
public:
    DataTreeComponent(t_jdatatree *tree, object *owner);
    ~DataTreeComponent() override;

    object *getOwnerBox() const noexcept { return owner; }
    // The tree or the box went away first: the view stops asking them.
    void forgetTree() noexcept { tree = nullptr; }
    void forgetOwner() noexcept { owner = nullptr; }

private:
    t_jdatatree *tree;
    object *owner;
};

class DataTreeItemComponent : public juce::TreeViewItem {
public:
    explicit DataTreeItemComponent(t_jdatatreeitem *item);
    ~DataTreeItemComponent() override;

    t_jdatatreeitem *getItem() const noexcept { return item; }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    void paintItem(juce::Graphics &, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &, const juce::Rectangle<float> &area, juce::Colour background,
                              bool isMouseOver) override;
    void itemOpennessChanged(bool isNowOpen) override;
    void itemClicked(const juce::MouseEvent &) override;
    void itemDoubleClicked(const juce::MouseEvent &) override;
    void itemSelectionChanged(bool isNowSelected) override;
    bool canBeSelected() const override { return true; }

    // The owner box of the view showing the item, null when none.
    object *ownerBox() const;

private:
    t_jdatatreeitem *item;
    symbol *name;
    void *assoc;
};

extern "C" {
// A new item with its component.
t_jdatatreeitem *jdatatreeitem_new(symbol *name, void *assoc);
// An empty tree owned by the box.
t_jdatatree *jdatatree_new(object *owner);
// Shows the tree in the patcher view with the root item given (or none).
void jdatatree_patchervis(t_jdatatree *tree, object *patcherview, t_jdatatreeitem *root);
// Detaches the tree from its root item and forgets it and the view.
void jdatatree_forgetview(t_jdatatree *tree);

void jdatatree_initclass(void);
void jdtquery_initclass(void);
}

// The test box's bounds while filling its tree: folders deeper than this
// below the default path are not walked, and no more items than this are made.
inline constexpr int kDataTreeTestMaxDepth = 8;
inline constexpr int kDataTreeTestMaxItems = 10000;
