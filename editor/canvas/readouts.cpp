// The readout of a move or size gesture and of the window rectangle's drag:
// the offset or size change in a callout bubble beside the boxes when the
// preference "layoutbubbles" is on, else in the window's clue bar. The
// listener's begin and end of each gesture live here too; the snapping of
// each step is in snapping_guides.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/widgets/bubbles.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/snapping_guides.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

symbol *readout_sym(const char *s) { return gensym(s); }

// The preference is read afresh at each call, not remembered from the start of the gesture. That
// is why showReadout also tests that a bubble exists before it uses one.
bool readout_bubbles_on() { return preferences_getlong("layoutbubbles") != 0; }

// A start property of a box component, or the fallback when it has none.
double readout_start_property(const juce::Component *c, const char *name, double fallback) {
    // The pointer lookup tells a missing property from a stored 0. A null component takes the
    // fallback too, so callers can pass the result of a component lookup unchecked.
    const juce::var *v = c ? c->getProperties().getVarPointer(name) : nullptr;
    return v ? static_cast<double>(*v) : fallback;
}

// The box's "description", the empty text when it has none. It goes into
// the readout as data, never as a format.
const char *readout_description(t_jbox *b) {
    if (!object_attr_get(&b->b_ob, readout_sym("description"))) return "";
    symbol *d = object_attr_getsym(&b->b_ob, readout_sym("description"));
    // A null symbol or a null name also becomes the empty text, because the "%s" in the readout
    // formats must not be given a null pointer.
    return d && d->name ? d->name : "";
}

// The text printed under the format, whole (no fixed buffer to cut it).
template <typename... Args>
std::string format_readout(const char *format, Args... args) {
    // The first pass writes nothing and only returns the length in bytes, without the terminator.
    // Zero or a negative result (a formatting error) gives the empty text.
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    // One byte more for the terminator that snprintf writes; the resize below drops it again. "Δw:
    // 5, w: 20" is 13 bytes, since Δ takes two, so the buffer is 14 and the text ends at 13.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(n));
    return limit_readout(std::move(text));
}

// Cuts toward zero, so 3.9 gives 3 and -3.9 gives -3. The clamp comes before the cast because
// converting a double outside int's range is undefined, and NaN or infinity is turned into 0
// beforehand.
int readout_int(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

// The limit counts bytes, not characters, and the result may be shorter than it. "Δx" is three
// bytes: a limit of 2 keeps "Δ", while a limit of 1 would split it and gives the empty text.
std::string limit_readout(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Back off continuation bytes so that no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

SizingPatcherComponentListener::SizingPatcherComponentListener(PatcherComponent *c) : canvas(c) {}

// The timer is stopped first, so that it cannot come due while the bubble and the guides are being
// taken down.
SizingPatcherComponentListener::~SizingPatcherComponentListener() {
    stopTimer();
    closeBubble();
    deleteGuides();
}

// Null when there is no bubble or when the component is of another type, so each caller tests the
// result.
app::MyBubbleMessageComponent *SizingPatcherComponentListener::getBubble() const {
    return dynamic_cast<app::MyBubbleMessageComponent *>(bubble.getComponent());
}

// The bubble is left to fade and delete itself. The pointer is dropped at once, so that getBubble
// gives null from here on and a second close does nothing.
void SizingPatcherComponentListener::closeBubble() {
    if (auto *b = getBubble()) b->fadeOutAndDelete();
    bubble = nullptr;
}

// Any earlier bubble is closed first, so the listener holds one at most. The new one has no text
// or place yet; showReadout gives it both at each step.
void SizingPatcherComponentListener::makeBubble() {
    closeBubble();
    auto *b = new app::MyBubbleMessageComponent();
    bubble = b;
    b->setFadeTimes(0, 0);
    // The bubble appears close to the boxes being dragged and must not take the mouse from the
    // gesture.
    b->setInterceptsMouseClicks(false, false);
    // As a desktop window of its own the bubble is placed in screen coordinates, which is why
    // showReadout converts to global points.
    b->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                    juce::ComponentPeer::windowIgnoresKeyPresses);
    b->setAlwaysOnTop(true);
}

// Takes a rectangle in canvas units and shows lastReadout, which the caller must have set before.
// The title is used in the clue bar only, which also serves when bubbles are on but none exists.
void SizingPatcherComponentListener::showReadout(const juce::Rectangle<double> &at, const char *title) {
    auto *b = getBubble();
    if (readout_bubbles_on() && b) {
        juce::Component *layer = canvas->foregroundLayer.get();
        auto to_screen = [&](double x, double y) {
            return layer->localPointToGlobal(canvas->zoomController->canvasToContent({x, y}).toFloat()).roundToInt();
        };
        const juce::Point<int> tl = to_screen(at.getX(), at.getY()), br = to_screen(at.getRight(), at.getBottom());
        // The rectangle grows by 10 pixels on each side: screen edges 100 and 180 give x 90 and
        // width 100. The floor of -20 keeps the grown size from going below 0.
        const int w = std::max(br.x - tl.x, -20), h = std::max(br.y - tl.y, -20);
        b->showAt(juce::Rectangle<int>(tl.x - 10, tl.y - 10, w + 20, h + 20), juce::String::fromUTF8(lastReadout.c_str()));
        return;
    }
    jclue_writetext(0, nullptr, str_tr(title), lastReadout.c_str());
}

// --- Begin and end -------------------------------------------------------------------------------------

void SizingPatcherComponentListener::moveBoxBegin(PatcherComponent *, bool byMouse) {
    // The previous gesture may have left its guides standing with the timer running. Both go
    // before the new one starts, or the old timer could fire in the middle of it.
    stopTimer();
    deleteGuides();
    moving = true;
    mouseDriven = byMouse;
    if (readout_bubbles_on()) makeBubble();
}

void SizingPatcherComponentListener::sizeBoxBegin(PatcherComponent *, bool byMouse) {
    stopTimer();
    deleteGuides();
    sizing = true;
    mouseDriven = byMouse;
    if (readout_bubbles_on()) makeBubble();
}

// Shared end of moves and sizings. The callers clear their moving or sizing flag only after it
// returns.
void SizingPatcherComponentListener::endGesture() {
    if (readout_bubbles_on())
        closeBubble();
    else
        jclue_clear(0, 1);
    // After a mouse gesture the guides fade at once; otherwise they stay for guideLinger, unless
    // the next begin stops the timer and deletes them first.
    if (mouseDriven)
        fadeOutGuides();
    else
        startTimer(guideLinger);
}

void SizingPatcherComponentListener::moveBoxEnd(PatcherComponent *) {
    endGesture();
    moving = false;
}

void SizingPatcherComponentListener::sizeBoxEnd(PatcherComponent *) {
    endGesture();
    sizing = false;
}

// The window rectangle's drag touches only the bubble or clue bar: guides, timer and mouseDriven
// are left as they are.
void SizingPatcherComponentListener::sizeOpenRectBegin(PatcherComponent *) {
    if (readout_bubbles_on()) makeBubble();
}

void SizingPatcherComponentListener::sizeOpenRectEnd(PatcherComponent *) {
    if (readout_bubbles_on())
        closeBubble();
    else
        jclue_clear(0, 1);
}

// --- Steps ---------------------------------------------------------------------------------------------

void SizingPatcherComponentListener::movedBox(PatcherComponent *c) {
    std::vector<atom> boxes = moving_box_atoms(c);
    if (boxes.empty()) return;
    const long count = static_cast<long>(boxes.size());
    t_rect span{};
    jpatcher_boxspan(c->patcher, c->view, count, boxes.data(), &span);

    // The reference is the box whose position is snapped and reported. With the mouse it is the
    // near box if that is selected, else the moving box nearest the span's top left corner;
    // without the mouse it is the first in the list.
    t_jbox *reference = nullptr;
    if (mouseDriven) {
        auto *near = dynamic_cast<BoxComponent *>(c->nearComponent);
        if (!near) return;
        if (near->isSelected())
            reference = near->getBox();
        else
            jpatcher_nearestbox(c->patcher, c->view, count, boxes.data(), &reference, span.x, span.y);
    } else {
        reference = reinterpret_cast<t_jbox *>(atom_getobj(boxes.data()));
    }
    if (!reference) return;

    snapBoxes(c, boxes, reference, SnapLeft | SnapTop | SnapMove);

    // Read after the snap, so that the readout tells where the box came to rest in this step.
    t_rect r{};
    jbox_get_rect_for_view(reference, c->view, &r);
    const juce::Component *rc = c->boxComponentFromBox(&reference->b_ob);
    // The difference is cut to a whole number, not the two positions: from 10.5 to 20.2 reads as
    // 9, beside an x of 20.
    const int dx = readout_int(r.x - readout_start_property(rc, PatcherComponent::PROP_START_X, 0));
    const int dy = readout_int(r.y - readout_start_property(rc, PatcherComponent::PROP_START_Y, 0));
    // Several boxes share an offset but not a position, so description, x and y are given for a
    // single box only.
    if (count >= 2)
        lastReadout = format_readout("Δx: %d Δy: %d", dx, dy);
    else
        lastReadout = format_readout("%s Δx: %d Δy: %d, x: %d y: %d", readout_description(reference), dx, dy,
                                     readout_int(r.x), readout_int(r.y));
    // Without the mouse the text is still kept in lastReadout but not shown.
    if (!mouseDriven) return;
    showReadout({span.x, span.y, span.width, span.height}, count >= 2 ? "Move Objects" : "Move Object");
}

void SizingPatcherComponentListener::sizedBox(PatcherComponent *c) {
    std::vector<atom> boxes = moving_box_atoms(c);
    if (boxes.empty()) return;
    const long count = static_cast<long>(boxes.size());
    t_rect span{};
    jpatcher_boxspan(c->patcher, c->view, count, boxes.data(), &span);
    auto *near = dynamic_cast<BoxComponent *>(c->nearComponent);
    if (!near) return;
    t_jbox *reference = near->getBox();

    snapBoxes(c, boxes, reference, snap_flags_for_sizing_mode(static_cast<int>(c->sizingMode)));

    t_rect r{};
    jbox_get_rect_for_view(reference, c->view, &r);
    // The fallback is the present size, so a box without a stored start size reads as a change of
    // 0, not as its whole size.
    const int dw = readout_int(r.width - readout_start_property(near, PatcherComponent::PROP_START_WIDTH, r.width));
    const int dh = readout_int(r.height - readout_start_property(near, PatcherComponent::PROP_START_HEIGHT, r.height));
    const int w = readout_int(r.width), h = readout_int(r.height);
    if (count >= 2)
        lastReadout = format_readout("Δw: %d Δh: %d", dw, dh);
    else if (jbox_get_growboth(reference))
        lastReadout = format_readout("%s\nΔw: %d Δh: %d, w: %d h: %d", readout_description(reference), dw, dh, w, h);
    else
        lastReadout = format_readout("%s Δw: %d, w: %d h: %d", readout_description(reference), dw, w, h);
    showReadout({span.x, span.y, span.width, span.height}, count >= 2 ? "Size Objects" : "Size Object");
}

void SizingPatcherComponentListener::sizedOpenRect(PatcherComponent *c) {
    t_rect open{};
    long ac = 0;
    atom *av = nullptr;
    // A failed read or fewer than four atoms leaves the rectangle at zero. The atom array is freed
    // below in either case, as the caller owns it.
    if (object_attr_getvalueof(c->patcher, readout_sym("openrect"), &ac, &av) == 0 && av && ac >= 4) {
        open = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    }
    if (av) sysmem_freeptr(av);
    const double W = c->sizingDeviceWidth ? object_attr_getfloat(c->patcher, readout_sym("devicewidth")) : open.width;
    const double H = open.height;
    const int dw = readout_int(W - c->openRectAtPress.width), dh = readout_int(H - c->openRectAtPress.height);
    const int w = readout_int(W), h = readout_int(H);
    // Only the dimensions being dragged get a Δ. A device width drag reports no height at all.
    if (c->sizingOpenRectWidth && c->sizingOpenRectHeight)
        lastReadout = format_readout("Δw: %d Δh: %d, w: %d h: %d", dw, dh, w, h);
    else if (c->sizingOpenRectWidth && c->sizingDeviceWidth)
        lastReadout = format_readout("Δw: %d, w: %d", dw, w);
    else if (c->sizingOpenRectWidth)
        lastReadout = format_readout("Δw: %d, w: %d h: %d", dw, w, h);
    else
        lastReadout = format_readout("Δh: %d, w: %d h: %d", dh, w, h);
    // A corner of 100 by 100 units at the rectangle's far corner.
    const double x = W > 100 ? W - 100 : 0, y = H > 100 ? H - 100 : 0;
    // A side of 100 or less is taken whole from 0: 640 by 80 gives x 540, y 0, width 100 and
    // height 80.
    const double bw = W > 100 ? 100 : W, bh = H > 100 ? 100 : H;
    showReadout({x, y, bw, bh}, "Initial Window Size");
}

}  // namespace qor::editor
