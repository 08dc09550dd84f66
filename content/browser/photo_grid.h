// The image grid box "photogrid" and the components that show it.
//
// The box shows a scrolling grid of square picture cells. With a controller
// (the object bound to its "controllername" when it is made, the file
// browser) it fetches the controller's results one per qelem run, turns each
// into a cell and reports clicks, hovering, drags and menu choices back by
// message; without one, files come with "additem" or by dropping them on it.
// An image supplier, when set, draws the pictures and plays previews;
// otherwise the box loads pictures itself as its "kind" says.
//
// Each grid owns its cells. Decoded pictures are shared between grids through
// a process-wide cache bounded by a byte budget (least recently used first),
// so a second grid showing the same file reuses the picture, never the cell.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "qor/qor.h"

extern "C" void photogrid2_initclass(void);

namespace qor::content {

class PhotoGrid2ContentComponent;

// Path id of a placeholder cell.
constexpr short kPhotoPlaceholderPath = 32767;
// Pictures are kept at this edge and scaled to the cell when painted.
constexpr int kPhotoPictureSize = 200;

// Layout of a grid: columns for a viewport width and item size, and the
// content height for a number of cells.
int photogrid_columns(int viewport_width, long itemsize);
int photogrid_content_height(int cells, int columns, int itemsize);
// The play button of a cell of width w.
juce::Rectangle<int> photogrid_playbutton(int w);

// The square of a multiple-cell drag image: its size in cells and the
// clicked cell's offset in pixels, for the selection (ascending), the
// columns, the pitch and the clicked index.
struct photo_drag_layout {
    int first_row = 0, left_column = 0, columns = 1, rows = 1;
    juce::Point<int> offset;
};
photo_drag_layout photogrid_drag_layout(const std::vector<int> &selected, int columns, int pitch, int clicked);

// The process-wide picture cache: the picture for a key, refreshed as the
// most recently used, or an invalid image.
juce::Image photogrid_picture_lookup(const std::string &key);
void photogrid_picture_store(const std::string &key, const juce::Image &picture);
// The budget in bytes (shrinking it evicts at once), the bytes held, the
// number of pictures, and emptying it.
void photogrid_picture_setbudget(size_t bytes);
size_t photogrid_picture_bytes();
size_t photogrid_picture_count();
void photogrid_picture_clear();
// Picture files decode on threads of their own (on by default); off, a cell
// decodes its picture when it first paints.
void photogrid_set_background_decoding(bool on);
// Waits until no picture is being decoded (for tests and benchmarks).
void photogrid_wait_for_decoders();

// A cell.
class Photo2Component : public juce::Component, private juce::Timer {
public:
    Photo2Component(PhotoGrid2ContentComponent *owner, int index, const juce::String &filename, short path);
    ~Photo2Component() override;

    void mouseMove(const juce::MouseEvent &) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void paint(juce::Graphics &) override;

    int index() const { return index_; }
    void setIndex(int i) { index_ = i; }
    const juce::String &filename() const { return filename_; }
    short path() const { return path_; }
    bool placeholder() const { return placeholder_; }
    bool svg() const { return svg_ != nullptr; }
    bool hovered() const { return hovered_; }
    bool playing() const { return playing_; }
    bool loaded() const { return loaded_; }
    void setPlaying(bool on) { playing_ = on; }
    void setLoaded(bool on) { loaded_ = on; }
    float overlayAlpha() const { return alpha_; }
    // The picture as the cache holds it now (invalid once it let it go).
    juce::Image picture();
    juce::Point<int> sourceSize() const { return {sourceWidth_, sourceHeight_}; }
    double progress() const { return progress_; }

    juce::var getDragSourceDescription();
    juce::Image getDragImage();
    // Whether the picture is being decoded on another thread; forgetting
    // it lets the decoding go (a later paint asks again).
    bool decoding() const;
    void forgetDecoding();

private:
    void timerCallback() override;
    juce::Image loadPicture(bool wait);
    void pictureArrived(bool ok, int sw, int sh);
    void drawSVG(juce::Graphics &);
    void drawBogus(juce::Graphics &);
    void drawTitle(juce::Graphics &, juce::Colour);
    void drawPlayCircle(juce::Graphics &, juce::Rectangle<int>, double progress, bool playing, bool loaded);

    PhotoGrid2ContentComponent *owner_;
    juce::String filename_;
    int index_;
    bool dragging_ = false;
    bool forDrag_ = false;
    short path_;
    juce::Image picture_;  // only without a cache key
    std::string key_;
    bool keyed_ = false;
    bool decoding_ = false;
    std::shared_ptr<std::atomic<bool>> wanted_;
    int sourceWidth_ = 0, sourceHeight_ = 0;
    bool placeholder_ = false, hovered_ = false, loaded_ = false, playing_ = false, canPreview_ = false;
    float alpha_ = 0, step_ = 0;
    double progress_ = 0;
    t_jsvg *svg_ = nullptr;
};

// The content of the viewport: lays the cells out in rows and keeps the
// selection.
class PhotoGrid2ContentComponent : public juce::Component {
public:
    PhotoGrid2ContentComponent(object *box, object *view);
    ~PhotoGrid2ContentComponent() override;

    void paint(juce::Graphics &) override;
    void resized() override;

    Photo2Component *addItem(const juce::String &filename, short path);
    Photo2Component *addBogusItem(const juce::String &filename);
    // Deletes every cell and clears the selection, the anchor and the
    // previewing index.
    void clearItems();

    void setSelectedItems(const juce::SparseSet<int> &set);
    void selectItemsBasedOnModifierKeys(int index, const juce::ModifierKeys &mods, bool mouseUp);
    void flipItemSelection(int index);
    void selectItemInternal(int index, bool deselectOthers);

    bool getImage(int index, const juce::String &filename, short path, int w, int h, juce::Image &out, int &sw,
                  int &sh, double &progress);
    juce::Image rescaleImagePreservingSquareness(const juce::Image &source, int w, int h) const;
    // The cache key of a cell's picture: its full path and the modes it was
    // scaled with.
    std::string pictureKey(const juce::String &filename, short path) const;
    void getInfoText(int index, juce::String &name, juce::String &info);
    bool getContextMenu(int index, juce::PopupMenu &menu);
    void playPreview(int index, const juce::String &filename, short path, bool play);
    juce::String getDragDescriptionForSelectedItems();
    juce::Image getDragImageForSelectedItems(int clicked, juce::Point<int> &offset);

    object *box() const { return box_; }
    void forgetBox() { box_ = nullptr; }
    int columns() const { return columns_; }
    int cellSize() const { return cellSize_; }
    int count() const { return cells_.size(); }
    Photo2Component *cell(int i) const { return cells_[i]; }
    const juce::SparseSet<int> &selection() const { return selection_; }
    int anchor() const { return anchor_; }
    int previewing() const { return previewing_; }
    bool multiselect() const { return multiselect_; }
    void setMultiselect(bool on) { multiselect_ = on; }
    void setLayout(int columns, int cellSize) {
        columns_ = columns;
        cellSize_ = cellSize;
    }
    void repaintPreviewing();

private:
    friend class Photo2Component;
    object *box_;
    object *view_;
    int columns_ = 1;
    int cellSize_ = 100;
    juce::OwnedArray<Photo2Component> cells_;
    juce::SparseSet<int> selection_;
    int previewing_ = -1;
    int anchor_ = -1;
    bool multiselect_ = true;
    // The sources of the last drag (the drag does not own them): freed with
    // the next drag or the grid.
    std::vector<object *> dragSources_;
    void freeDragSources();
};

// The grid: a viewport over its content.
class PhotoGrid2Component : public juce::Viewport {
public:
    PhotoGrid2Component(object *box, object *view);
    ~PhotoGrid2Component() override;
    void resized() override;
    // The box's background also below the last row.
    void paint(juce::Graphics &) override;
    void visibleAreaChanged(const juce::Rectangle<int> &area) override;
    PhotoGrid2ContentComponent *content() const { return content_; }
    void forgetBox();

private:
    PhotoGrid2ContentComponent *content_;
};

// For tests: the box's grid component (null without a view), its result
// count and next result, and whether it still has a controller.
PhotoGrid2Component *photogrid_component(object *box);
struct photogrid_view {
    object *controller = nullptr;
    long resultcount = 0, nextresult = 0;
};
photogrid_view photogrid_state(object *box);

}  // namespace qor::content
