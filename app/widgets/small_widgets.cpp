// The small shared widgets: see small_widgets.h.
#include "app/widgets/small_widgets.h"

#include <algorithm>

#include "app/widgets/widget_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::app {

// --- Check box ---------------------------------------------------------------------

CheckBoxToggleButton::CheckBoxToggleButton(const juce::String &text) : juce::ToggleButton(text), colorName(gensym("")) {}

void CheckBoxToggleButton::paintButton(juce::Graphics &g, bool, bool) {
    // With a font height of 15 and a button height of 20, s is 12 and y is 4: the box spans 4 to
    // 16 both ways, the cross runs from 7 to 13, three pixels inside it, and the text starts at
    // 22.
    const float H = static_cast<float>(getHeight());
    const float s = font.getHeight() - 3;
    const float y = (H - s) / 2;
    juce::Colour colour = theme_colour(colorName ? colorName->name : "");
    if (!isEnabled()) colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    g.drawRect(juce::Rectangle<float>(4, y, s, s), 1.0f);
    if (getToggleState()) {
        g.drawLine(7, y + 3, s + 1, y + s - 3, 2.0f);
        g.drawLine(7, y + s - 3, s + 1, y + 3, 2.0f);
    }
    g.setFont(font);
    g.drawText(getButtonText(), juce::Rectangle<float>(font.getHeight() + 7, 0, getWidth() - (s + 8.5f), H),
               juce::Justification::centredLeft, true);
}

// --- Caret ---------------------------------------------------------------------------

void QorCaretComponent::setCaretPosition(const juce::Rectangle<int> &r) {
    // Restarting the timer at each move puts off the next blink, so the caret stays solid while
    // keys follow each other in under 380 ms.
    blink_.startTimer(380);
    setVisible(shouldBeShown());
    // Two spare pixels on each side, which paint takes off again. For a height of 16 at (10, 20)
    // the bounds are (8, 18, 5, 20) and the filled bar is (10, 20, 1, 16).
    setBounds(r.getX() - 2, r.getY() - 2, 5, std::max(r.getHeight() + 4, 0));
}

bool QorCaretComponent::shouldBeShown() const {
    // Without an owner the caret may always show. With one, a modal component that blocks the
    // owner hides it even if the focus has not moved.
    return owner_ == nullptr || (owner_->hasKeyboardFocus(false) && !owner_->isCurrentlyBlockedByAnotherModalComponent());
}

void QorCaretComponent::paint(juce::Graphics &g) {
    g.setColour(findColour(caretColourId));
    g.fillRect(getLocalBounds().reduced(2));
}

// --- Mouse hider ---------------------------------------------------------------------

MouseHider *MouseHider::instance_ = nullptr;

MouseHider *MouseHider::getInstance() {
    if (!instance_) instance_ = new MouseHider();
    return instance_;
}

MouseHider::~MouseHider() {
    // Gives the pointer back and takes this object off the desktop's listener list if it is
    // deleted while hiding.
    unhide();
    if (instance_ == this) instance_ = nullptr;
}

void MouseHider::hideUntilMouseMoves() {
    // Further keys change nothing while the pointer is hidden: hide_cursor and show_cursor stay
    // paired, and the distance is measured from where the mouse was at the first key.
    if (hidden_) return;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    desktop.addGlobalMouseListener(this);
    start_ = desktop.getMainMouseSource().getScreenPosition();
    widgets().hide_cursor();
    // The global listener hears only mouse events that reach this application's components; the
    // timer also notices a pointer moved elsewhere.
    startTimer(200);
    hidden_ = true;
}

void MouseHider::unhide() {
    if (!hidden_) return;
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    widgets().show_cursor();
    stopTimer();
    hidden_ = false;
}

void MouseHider::unhideWhenMoved() {
    if (!hidden_) return;
    const juce::Point<float> now = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // Straight-line distance: a move of (2, 2) is about 2.83 and keeps the pointer hidden, one of
    // (3, 1) is about 3.16 and shows it.
    if (now.getDistanceFrom(start_) > 3.0f) unhide();
}

void MouseHider::mouseMove(const juce::MouseEvent &) { unhideWhenMoved(); }
void MouseHider::timerCallback() { unhideWhenMoved(); }

// --- Displays ------------------------------------------------------------------------

namespace {

// The display list as one text: each display's area, user area, scale and
// whether it is the main one.
juce::String display_layout() {
    // The text is only compared as a whole, so a different order of the same displays counts as a
    // change too.
    juce::String text;
    for (const juce::Displays::Display &d : juce::Desktop::getInstance().getDisplays().displays)
        text << d.totalArea.toString() << "|" << d.userArea.toString() << "|" << d.scale << "|" << int(d.isMain)
             << ";";
    return text;
}

}  // namespace

QorDisplaysChangeListener::~QorDisplaysChangeListener() { stopTimer(); }

void QorDisplaysChangeListener::attach() {
    // Fills layout_ before the first tick, which would otherwise compare with an empty layout and
    // report a change.
    updateDisplayInfo();
    startTimer(1000);
}

void QorDisplaysChangeListener::timerCallback() {
    if (display_layout() != layout_) changeListenerCallback(nullptr);
}

void QorDisplaysChangeListener::updateDisplayInfo() {
    const juce::Array<juce::Displays::Display> &displays = juce::Desktop::getInstance().getDisplays().displays;
    const size_t count = static_cast<size_t>(displays.size());
    // Stored before the early returns below, so that a change is reported once and not again at
    // every tick.
    layout_ = display_layout();
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Displays: %zu display%s attached", count, count >= 2 ? "s" : "");
    for (const juce::Displays::Display &d : displays)
        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "  %s %s scale=%f",
                      d.isMain ? "primary display:" : "secondary display:", d.totalArea.toString().toRawUTF8(),
                      d.scale);
    // The binding can be anything, so it must prove to be an object and then a dictionary before
    // the cast. Otherwise the displays are only logged.
    void *bound = gensym("#qor:supportinfo")->binding;
    if (!bound || !qor::kernel::is_object(bound) || object_classname(bound) != gensym("dictionary")) return;
    // Room for at least one atom, so an empty display list does not ask for a block of zero bytes.
    auto *atoms = reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<long>(std::max<size_t>(count, 1) * sizeof(atom))));
    if (!atoms) return;
    long n = 0;
    for (const juce::Displays::Display &d : displays) {
        t_dictionary *entry = dictionary_new();
        // n counts only the entries made, so a failed one leaves no gap in the list.
        if (!entry) continue;
        dictionary_appendstring(entry, gensym("rect"), d.totalArea.toString().toRawUTF8());
        dictionary_appendlong(entry, gensym("primary"), d.isMain ? 1 : 0);
        dictionary_appendfloat(entry, gensym("scale"), d.scale);
        atom_setobj(atoms + n++, entry);
    }
    t_atomarray *list = atomarray_newflags(n, atoms, ATOMARRAY_FLAG_FREECHILDREN);
    sysmem_freeptr(atoms);
    if (list) dictionary_appendatomarray(static_cast<t_dictionary *>(bound), gensym("displays"), reinterpret_cast<object *>(list));
}

// The broadcaster is not used, which lets the timer call this with null.
void QorDisplaysChangeListener::changeListenerCallback(juce::ChangeBroadcaster *) {
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Displays changed");
    updateDisplayInfo();
}

// --- Frame bounds --------------------------------------------------------------------

namespace {

struct thicknesses {
    int L, T, R, B;
};

// The space one toolbar takes at one edge. Mode 0 counts a toolbar only while its edge, or every
// edge, is being revealed; mode 1 always counts it; another mode also counts one marked revealed.
// In mode 2 an unrevealed left bar of 30 gives 0, but 30 while revealing with revealed_edge 2.
int toolbar_thickness(const frame_layout &f, const frame_layout::toolbar &t, bool vertical_edge, int edge) {
    if (!t.present || !t.visible || t.vertical != vertical_edge) return 0;
    const bool counts = (f.revealing && (f.reveals_all || f.revealed_edge == edge)) || f.toolbar_mode == 1 ||
                        (f.toolbar_mode != 0 && f.toolbar_mode != 1 && t.revealed);
    return counts ? t.thickness : 0;
}

int container_thickness(const frame_layout::container &c) {
    return c.present && c.holds_bar && !c.floating ? c.thickness : 0;
}

thicknesses consumed(const frame_layout &f) {
    // In the field order L, T, R, B; the last argument of each call is the edge number that
    // revealed_edge uses.
    return {f.left_bars + toolbar_thickness(f, f.left_toolbar, true, 2),
            f.top_bars + toolbar_thickness(f, f.top_toolbar, false, 1),
            container_thickness(f.right) + toolbar_thickness(f, f.right_toolbar, true, 3),
            container_thickness(f.bottom) + toolbar_thickness(f, f.bottom_toolbar, false, 0)};
}

}  // namespace

// Takes the bars off each side, then the docked panels off the right. A frame (0, 0, 800, 600)
// with 30 taken at the left, 20 at the top and panels of 200 and 100 gives (30, 20, 470, 580).
juce::Rectangle<int> canvas_bounds_for_frame(const frame_layout &f, juce::Rectangle<int> frame) {
    const thicknesses t = consumed(f);
    int left = frame.getX() + t.L, top = frame.getY() + t.T;
    int right = std::max(frame.getRight() - t.R, left), bottom = std::max(frame.getBottom() - t.B, top);
    if (f.panels_docked) {
        if (f.panels[0].present && f.panels[0].visible) {
            right -= f.panels[0].width;
            // A panel wider than the room left pulls the left edge along, so the width ends at
            // zero and never below: a frame 100 wide with a panel of 150 puts both edges at -50.
            left = std::min(left, right);
        }
        if (f.panels[1].present && f.panels[1].visible) {
            left = std::min(left, right - f.panels[1].width);
            right -= f.panels[1].width;
        }
    }
    return {left, top, right - left, bottom - top};
}

// The reverse of canvas_bounds_for_frame: (30, 20, 470, 580) with the same bars and panels gives
// (0, 0, 800, 600) again. Both must use the same consumed() sums to agree. The round trip is exact
// only while the bars and panels fit in the frame, since a clamped edge no longer tells the
// original size.
juce::Rectangle<int> frame_bounds_for_canvas(const frame_layout &f, juce::Rectangle<int> canvas) {
    const thicknesses t = consumed(f);
    const int left = canvas.getX() - t.L, top = canvas.getY() - t.T;
    int right = std::max(canvas.getRight() + t.R, left);
    const int bottom = std::max(canvas.getBottom() + t.B, top);
    if (f.panels_docked)
        for (const frame_layout::panel &p : f.panels)
            if (p.present && p.visible) right += p.width;
    return {left, top, right - left, bottom - top};
}

}  // namespace qor::app
