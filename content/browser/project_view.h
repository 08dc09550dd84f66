// The project view: a box that shows a project as a tree of category headers
// and file rows (and, in one view mode, the files a file brings in under it).
//
// Everything the tree shows and does comes from the project object, the
// model, asked by message: the categories and their items, names, kinds and
// flags, which rows are open, menus, and what a click, a delete or a drop
// means. The box and its component only build the rows and pass the user's
// actions on.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "content/browser/project_names.h"
#include "qor/qor.h"

namespace qor::content {

// The file-row height of every project view (24 at start).
double &projectview_rowheight();

// Shows a row's menu: the items, the patcher view, the screen point; the
// chosen index or -1. The proxy popup of the menus unless a test puts its own.
using project_menu_fn = long (*)(long count, symbol **items, object *view, long x, long y);
project_menu_fn &projectview_menu();

class ProjectViewComponent;

// A category header, or (without a category) the hidden root.
class ProjectCategoryHeaderItem : public juce::TreeViewItem {
public:
    ProjectCategoryHeaderItem(ProjectViewComponent *owner, void *category, bool root);
    bool mightContainSubItems() override { return true; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return root_ ? 0 : 24; }
    void paintItem(juce::Graphics &, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &, const juce::Rectangle<float> &area, juce::Colour background,
                              bool isMouseOver) override;
    void itemClicked(const juce::MouseEvent &) override;
    void itemSelectionChanged(bool selected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int insertIndex) override;

    void *category() const { return category_; }
    bool isRoot() const { return root_; }

private:
    void fillBackground(juce::Graphics &, int width, int height);
    // The item of the file row at an index under this header, or none.
    symbol *itemAt(int index);
    ProjectViewComponent *owner_;
    void *category_;
    bool root_;
};

// A file of a category, or a file that one brings in.
class ProjectItem : public juce::TreeViewItem {
public:
    ProjectItem(ProjectViewComponent *owner, void *category, symbol *item);
    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics &, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &, const juce::Rectangle<float> &area, juce::Colour background,
                              bool isMouseOver) override;
    void itemClicked(const juce::MouseEvent &) override;
    void itemDoubleClicked(const juce::MouseEvent &) override;
    void itemSelectionChanged(bool selected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray &) override { return false; }
    void filesDropped(const juce::StringArray &, int) override {}
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &) override { return false; }
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &, int) override {}

    void *category() const { return category_; }
    symbol *item() const { return item_; }

private:
    void fillBackground(juce::Graphics &, bool selected, bool odd, int width, int height);
    ProjectViewComponent *owner_;
    void *category_;
    symbol *item_;
};

class ProjectViewTreeView : public juce::TreeView {
public:
    explicit ProjectViewTreeView(ProjectViewComponent *owner);
    ~ProjectViewTreeView() override;
    void mouseDown(const juce::MouseEvent &) override;

private:
    ProjectViewComponent *owner_;
};

class ProjectViewComponent : public juce::Component, private juce::AsyncUpdater {
public:
    ProjectViewComponent(object *box, object *view, object *model);
    ~ProjectViewComponent() override;
    void paint(juce::Graphics &) override;
    bool keyPressed(const juce::KeyPress &) override;
    void resized() override;

    void showTreeView();
    void regenerateTree();
    void restoreSelection(void *category, symbol *item);

    ProjectCategoryHeaderItem *root() { return root_.get(); }
    juce::TreeView *tree() { return tree_.get(); }
    object *box() const { return box_; }
    object *view() const { return view_; }
    object *model() const { return model_; }
    // The selected file row, or none.
    ProjectItem *selectedFile() const;
    void forgetBox() { box_ = nullptr; }
    void forgetModel() { model_ = nullptr; }

    // While a row's menu is up the rows stay: rebuilds wait for its end.
    struct MenuScope {
        explicit MenuScope(ProjectViewComponent *c);
        ~MenuScope();
        juce::Component::SafePointer<ProjectViewComponent> owner;
    };

private:
    void handleAsyncUpdate() override { regenerateTree(); }
    std::unique_ptr<ProjectCategoryHeaderItem> root_;
    std::unique_ptr<ProjectViewTreeView> tree_;
    object *box_;
    object *view_;
    object *model_;
    object *watcher_ = nullptr;
    int menus_ = 0;
    bool pending_ = false;
};

// For tests: the component of the box's last view.
ProjectViewComponent *projectview_component(object *box);

// Draws the icon of a file kind at (x, y), 16 by 16: a plain document until
// the kinds have icons of their own.
void paint_kind_icon(juce::Graphics &, symbol *kind, int x, int y);

}  // namespace qor::content

extern "C" {
// Registers "projectview" in "box".
void projectview_initclass(void);
}
