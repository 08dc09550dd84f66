// Three small "nobox" classes that give other code parts of the interface by
// message:
// - "caption" shows a caption bubble next to a rectangle on screen;
// - "draglist" puts a playlist (PlaylistComponent) into each patcher view of
//   the box that owns it and relays the owner's size, colour and refresh
//   requests to it;
// - "favoritesave" is the client of the window frame's save-by-name field
//   when the selection is saved as a snippet: the proposed name, the texts,
//   what return and the edit button do.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

#include "content/browser/snippet_names.h"
#include "editor/boxes/interface_boxes.h"
#include "qor/qor.h"

namespace qor::content {

class CaptionBubble;

// Holds the caption bubble shown for its owner (one at a time); toolbar
// items derive from it for their captions.
class ToolbarCaptionContainer {
public:
    virtual ~ToolbarCaptionContainer();
    virtual void hideCaption();
    virtual void hideCaptionIfMouseNotOver(const juce::MouseEvent &e);
    // The same for a point on the screen.
    void hideCaptionIfNotOver(juce::Point<int> screen);
    void setCaption(std::unique_ptr<CaptionBubble> caption);
    CaptionBubble *caption() const { return current_.get(); }

private:
    std::unique_ptr<CaptionBubble> current_;
    void *spare_ = nullptr;
};

// A short text in a floating, always-on-top bubble, 26 high, placed on a side
// of an anchor rectangle (0 above, 1 below, 2 right, 3 left) and kept inside
// a window's rectangle.
class CaptionBubble : public juce::Component, private juce::Timer {
public:
    CaptionBubble(ToolbarCaptionContainer *container, const juce::String &text, juce::Rectangle<int> anchor,
                  int side, juce::Rectangle<int> window, juce::Colour textColour, juce::Colour background,
                  bool edges);
    ~CaptionBubble() override;
    void paint(juce::Graphics &) override;
    // Appears at once (after 250 ms) or after the usual delay (500 ms).
    void show(bool immediate);
    juce::Colour textColour, background;
    juce::String text;

private:
    void timerCallback() override;
    bool edges_;
};

// The "show" message of a caption, as callers call it.
using qor::editor::caption_show_fn;
ToolbarCaptionContainer *caption_container(object *caption);

class PlaylistComponent;
// The drag list's playlist in the last view, its row height.
PlaylistComponent *draglist_component(object *draglist);
double draglist_rowsize(object *draglist);

// What the snippet-save field needs of the rest of the program; the tests
// and the later subsystems put their own.
struct favoritesave_services {
    // Saves the view's selection as a snippet of that name; 0 and the id, or
    // non-zero without one.
    long (*save_snippet)(object *view, const char *name, long unused, long *id);
    void (*show_snippet_browser)(long id);
    // Opens the frame's save-by-name field for the client.
    void (*show_save_by_name)(void *frame, object *client);
};
favoritesave_services &favoritesave();
favoritesave_services default_favoritesave_services();
// The clock of the disappear times: milliseconds.
int64_t favoritesave_now_ms();
// The serial of the next proposal (1 at start), for tests.
long &favoritesave_serial();
int64_t &favoritesave_last_disappear();

}  // namespace qor::content

extern "C" {
void caption_initclass(void);
void draglist_initclass(void);
void favoritesave_initclass(void);
}
