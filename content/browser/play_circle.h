// The play circle and the playlist tree.
//
// "playcircle" is a box drawing a round play or pause button with a progress
// ring; "int" 1 starts (or continues) a 15-second run of 150 ticks of 100 ms,
// "int" 0 stops it where it is. The ticks come from a clock on the scheduler
// and only arm a qelem; all drawing happens on the main thread.
//
// PlaylistComponent is the tree view that a "draglist" puts into a patcher
// view: a flat list of rows whose number, painting, hints, mouse handling,
// menus, reordering and drops are all the business of the list's owner, asked
// by message.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "qor/qor.h"

namespace qor::content {

// A component that can be reset before it shows a new preview.
class PreviewComponent : public juce::Component {
public:
    virtual void initializePreview() = 0;
};

class PlayCircleComponent : public PreviewComponent {
public:
    explicit PlayCircleComponent(object *owner);
    ~PlayCircleComponent() override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void paint(juce::Graphics &) override;
    void initializePreview() override;

    void setPlaying(int playing);
    void setProgress(double progress);
    int playing() const { return playing_; }
    double progress() const { return progress_; }
    void forgetOwner() { owner_ = nullptr; }

private:
    object *owner_;
    int playing_ = 0;
    double progress_ = 0;
};

// The ticks of a full run.
constexpr long kPlayCircleTicks = 150;

// For tests: the box's progress (0 to 1), one clock tick, and its component.
double playcircle_progress(object *box);
void playcircle_tick(object *box);
PlayCircleComponent *playcircle_component(object *box);

class PlaylistItem;

// The tree view of a playlist: while dragging it shows either the insertion
// line or the target row's outline, never both.
class PlaylistTreeView : public juce::TreeView {
public:
    PlaylistTreeView() : juce::TreeView(juce::String()) {}
    void itemDragMove(const SourceDetails &details) override;
    void itemDragEnter(const SourceDetails &details) override;
    void fileDragMove(const juce::StringArray &files, int x, int y) override;
    void fileDragEnter(const juce::StringArray &files, int x, int y) override;

private:
    void keepOneHighlight();
};

class PlaylistComponent : public juce::Component {
public:
    PlaylistComponent(object *view, object *draglist, object *owner);
    ~PlaylistComponent() override;

    void paint(juce::Graphics &) override;
    bool keyPressed(const juce::KeyPress &) override { return false; }
    void resized() override;

    void showTreeView();
    void regenerateTree();
    PlaylistItem *getRoot() { return root_.get(); }
    void repaintItem(long index);
    juce::TreeView *tree() { return tree_.get(); }

    object *view() const { return view_; }
    object *owner() const { return owner_; }
    double rowHeight = 30;
    t_jrgba background{1, 1, 1, 1};
    t_jrgba lines{0.8, 0.8, 0.8, 1};

private:
    std::unique_ptr<PlaylistItem> root_;
    std::unique_ptr<PlaylistTreeView> tree_;
    object *view_;
    object *draglist_;
    object *owner_;
};

class PlaylistItem : public juce::TreeViewItem {
public:
    PlaylistItem(PlaylistComponent *list, int index);
    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    bool customComponentUsesTreeViewMouseHandler() const override { return true; }
    void itemSelectionChanged(bool selected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int insertIndex) override;

    int index() const { return index_; }
    bool reorder = false;

protected:
    PlaylistComponent *list_;
    int index_;
    bool ownerDrop_ = false;
};

class PlaylistRootItem : public PlaylistItem {
public:
    explicit PlaylistRootItem(PlaylistComponent *list) : PlaylistItem(list, -1) {}
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 0; }
};

class PlaylistItemComponent : public juce::Component, public juce::TooltipClient {
public:
    PlaylistItemComponent(PlaylistItem *item, PlaylistComponent *list);
    void mouseMove(const juce::MouseEvent &) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void mouseDoubleClick(const juce::MouseEvent &) override;
    void paint(juce::Graphics &) override;
    juce::String getTooltip() override;

private:
    void report(const char *message, const juce::MouseEvent &e);
    PlaylistItem *item_;
    PlaylistComponent *list_;
    int lastWidth_ = 0;
};

}  // namespace qor::content

extern "C" {
// Registers "playcircle" in "box".
void playcircle_initclass(void);
}
