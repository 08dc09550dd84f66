// Displays, the pointer and its cursors, and the toolkit's modifier flags, key
// codes and characters turned into the program's and back. Ctrl is this
// desktop's shortcut key: the toolkit's command modifier is its Ctrl, so Ctrl
// stands for both Command and Control.
#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/desktop_components.h"
#include "platform/x11_desktop.h"
#include "platform/x11_errors.h"
#include "qor/qor_accessors.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_symbols.h"

namespace qor::platform {

// The check runs once, on the first call, and its answer is kept for the life of the process: a
// display server that appears later is not noticed. Functions here that reach toolkit objects ask
// this first and fall back to a fixed answer, or do nothing, when it is false.
bool ensure_toolkit() {
    static const bool ready = [] {
        if (!x11::available()) return false;
        juce::initialiseJuce_GUI();
        // Outside the application the toolkit leaves X errors to Xlib,
        // which ends the program on the first one.
        x11::keep_errors_nonfatal();
        return true;
    }();
    return ready;
}

int int_truncated(double v) {
    if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) return INT_MIN;
    return static_cast<int>(v);
}

// Halves go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2. The range is tested after
// rounding, so the limits are closed here; NaN and values out of range give INT_MIN, as in
// int_truncated.
int int_rounded(double v) {
    const double r = std::floor(v + 0.5);
    if (!(r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX))) return INT_MIN;
    return static_cast<int>(r);
}

}  // namespace qor::platform

namespace {

using qor::platform::ensure_toolkit;
using qor::platform::int_rounded;
using qor::platform::int_truncated;
using Mods = juce::ModifierKeys;

// Program modifier bit and the toolkit's flags it stands for, both ways.
// Command and Control both read Ctrl; the popup bit follows the toolkit's
// popup-menu click (the right button alone here).
struct modifier_pair {
    long program;
    int toolkit;
};
constexpr int kToolkitCapsLock = 0x0400;  // the toolkit layer's Caps Lock bit
// Both modifier conversions walk this one table, so a row added here works in both directions.
// Since the toolkit's command and ctrl flags are the same bit here, Ctrl with Shift reads as
// 0x0007. The gap at 0x0200 is the key-repeat bit, which has no toolkit flag and is set
// separately.
const modifier_pair kModifiers[] = {
    {0x0001, Mods::commandModifier},
    {0x0002, Mods::shiftModifier},
    {0x0004, Mods::ctrlModifier},
    {0x0008, Mods::altModifier},
    {0x0010, Mods::leftButtonModifier},
    {0x0020, Mods::rightButtonModifier},
    {0x0040, Mods::middleButtonModifier},
    {0x0080, Mods::popupMenuClickModifier},
    {0x0100, kToolkitCapsLock},
    {0x0400, 0x0800},
    {0x0800, 0x1000},
    {0x1000, 0x2000},
    {0x2000, 0x4000},
    {0x4000, 0x8000},
};

// Program key code and the toolkit key constant.
const std::vector<std::pair<long, int>> &key_table() {
    static const std::vector<std::pair<long, int>> table = [] {
        using K = juce::KeyPress;
        // Program codes for these keys are negative and so stay clear of the character codes that
        // both lookups pass through unchanged.
        std::vector<std::pair<long, int>> t = {
            {-2, K::spaceKey},      {-3, K::escapeKey},    {-4, K::returnKey},   {-5, K::tabKey},
            {-6, K::deleteKey},     {-7, K::backspaceKey}, {-8, K::insertKey},   {-9, K::upKey},
            {-10, K::downKey},      {-11, K::leftKey},     {-12, K::rightKey},   {-13, K::pageUpKey},
            {-14, K::pageDownKey},  {-15, K::homeKey},     {-16, K::endKey},
        };
        const int f[] = {K::F1Key,  K::F2Key,  K::F3Key,  K::F4Key,  K::F5Key,  K::F6Key,  K::F7Key,  K::F8Key,
                         K::F9Key,  K::F10Key, K::F11Key, K::F12Key, K::F13Key, K::F14Key, K::F15Key, K::F16Key};
        // F1 to F16 become -17 to -32; the number pad digits follow at -33 to -42 and the list
        // after them starts at -43, so the runs must keep their lengths for the codes not to
        // collide.
        for (int i = 0; i < 16; ++i) t.emplace_back(-17 - i, f[i]);
        const int pad[] = {K::numberPad0, K::numberPad1, K::numberPad2, K::numberPad3, K::numberPad4,
                           K::numberPad5, K::numberPad6, K::numberPad7, K::numberPad8, K::numberPad9};
        for (int i = 0; i < 10; ++i) t.emplace_back(-33 - i, pad[i]);
        const std::pair<long, int> rest[] = {
            {-43, K::numberPadAdd},      {-44, K::numberPadSubtract},     {-45, K::numberPadMultiply},
            {-46, K::numberPadDivide},   {-47, K::numberPadSeparator},    {-48, K::numberPadDecimalPoint},
            {-49, K::numberPadEquals},   {-50, K::numberPadDelete},       {-51, K::playKey},
            {-52, K::stopKey},           {-53, K::fastForwardKey},        {-54, K::rewindKey},
        };
        for (const auto &p : rest) t.push_back(p);
        return t;
    }();
    return table;
}

// The character objects receive for a special key, or 0.
long special_character(int keycode) {
    using K = juce::KeyPress;
    // The toolkit's header declares its key constants without values, so they cannot be case
    // labels and are compared one by one.
    if (keycode == K::upKey) return 30;
    if (keycode == K::downKey) return 31;
    if (keycode == K::leftKey) return 28;
    if (keycode == K::rightKey) return 29;
    if (keycode == K::deleteKey) return 127;
    if (keycode == K::homeKey) return 1;
    if (keycode == K::endKey) return 4;
    if (keycode == K::pageUpKey) return 11;
    if (keycode == K::pageDownKey) return 12;
    const int f[] = {K::F1Key, K::F2Key, K::F3Key, K::F4Key,  K::F5Key,  K::F6Key,
                     K::F7Key, K::F8Key, K::F9Key, K::F10Key, K::F11Key, K::F12Key};
    // F1 to F12 share the character 16, so a receiver has to use the key code to tell them apart.
    // F13 and above give 0 and keep whatever character came with the key press.
    for (int k : f)
        if (keycode == k) return 16;
    return 0;
}

struct display_info {
    juce::Rectangle<int> total, user;
    double scale = 1.0;
};

// The toolkit's displays; without a server the one display the program
// assumes when it runs without one.
std::vector<display_info> displays() {
    // Each call builds a new list by value. Callers that keep a reference to one display must keep
    // the list in a local variable for as long.
    std::vector<display_info> out;
    if (ensure_toolkit())
        for (const auto &d : juce::Desktop::getInstance().getDisplays().displays)
            out.push_back({d.totalArea, d.userArea, d.scale});
    // This also covers a toolkit that reports no displays. The list is therefore never empty,
    // which display_for relies on when it takes the front element.
    if (out.empty()) out.push_back({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0});
    return out;
}

// The last two fields are width and height, not the right and bottom edges.
void to_rect(const juce::Rectangle<int> &r, t_rect *rect) {
    *rect = t_rect{static_cast<double>(r.getX()), static_cast<double>(r.getY()), static_cast<double>(r.getWidth()),
                   static_cast<double>(r.getHeight())};
}

// The display containing the point, or the one nearest to it.
const display_info &display_for(const std::vector<display_info> &all, juce::Point<int> p) {
    // The list must not be empty, and the returned reference points into it. On equal distances
    // the earlier display wins, because the comparison below is strict.
    const display_info *best = &all.front();
    double best_distance = HUGE_VAL;
    for (const auto &d : all) {
        // Right and bottom edges are outside a display. With one display 1920 wide at x 0 and
        // another starting at 1920, the point x 1920 has distance 0 from the first, yet the loop
        // goes on and returns the second, which contains it.
        if (d.total.contains(p)) return d;
        const auto c = d.total.getConstrainedPoint(p);
        // In doubles: the squares of two 32-bit distances overflow 64 bits.
        const double dx = static_cast<double>(c.x) - p.x, dy = static_cast<double>(c.y) - p.y;
        if (dx * dx + dy * dy < best_distance) {
            best_distance = dx * dx + dy * dy;
            best = &d;
        }
    }
    return *best;
}

// Kinds 0 to 18 follow the toolkit's order, one lower, which steps over its value 0, the cursor
// inherited from the parent. Kind 0 is thus the hidden cursor and kind 1 the normal arrow; kinds
// out of range also get the arrow.
juce::MouseCursor::StandardCursorType cursor_type(long kind) {
    if (kind < 0 || kind > 18) return juce::MouseCursor::NormalCursor;
    return static_cast<juce::MouseCursor::StandardCursorType>(kind + 1);
}

}  // namespace

extern "C" {

// --- Displays ----------------------------------------------------------------

long jmonitor_getnumdisplays(void) { return static_cast<long>(displays().size()); }

void jmonitor_getdisplayrect(long workarea, long index, t_rect *rect) {
    if (!rect) return;
    const auto all = displays();
    // An index out of range answers with an empty rectangle, so the caller's memory is written in
    // either case.
    if (index < 0 || index >= static_cast<long>(all.size())) {
        *rect = t_rect{0, 0, 0, 0};
        return;
    }
    to_rect(workarea ? all[index].user : all[index].total, rect);
}

void jmonitor_getdisplayrect_foralldisplays(long workarea, t_rect *rect) {
    if (!rect) return;
    juce::Rectangle<int> all;
    bool first = true;
    for (const auto &d : displays()) {
        const auto &r = workarea ? d.user : d.total;
        // The result is the bounding box of the displays and can include areas that none of them
        // shows: 1920 by 1080 at the origin with 1280 by 1024 to its right gives 3200 by 1080.
        all = first ? r : all.getUnion(r);
        first = false;
    }
    to_rect(all, rect);
}

void jmonitor_getdisplayrect_forpoint(long workarea, t_pt pt, t_rect *rect) {
    if (!rect) return;
    const auto all = displays();
    // Truncation goes toward zero, so -0.5 counts as 0 and still falls on a display that starts
    // there. Coordinates that do not fit an int become INT_MIN and resolve to the nearest display
    // rather than failing.
    const auto &d = display_for(all, {int_truncated(pt.x), int_truncated(pt.y)});
    to_rect(workarea ? d.user : d.total, rect);
}

double jmonitor_getdisplayscalefactor(long index) {
    const auto all = displays();
    // A factor of 1.0 leaves the caller's sizes as they are when the index names no display.
    if (index < 0 || index >= static_cast<long>(all.size())) return 1.0;
    return all[index].scale;
}

double jmonitor_getdisplayscalefactor_forpoint(double x, double y) {
    const auto all = displays();
    return display_for(all, {int_truncated(x), int_truncated(y)}).scale;
}

void jmonitor_scale_pt(double x, double y, double *outx, double *outy) {
    // The point is rounded to whole pixels before it is converted, and the result is whole as
    // well. Without the toolkit the rounded point is the answer: 10.5 comes back as 11.
    juce::Point<int> p{int_rounded(x), int_rounded(y)};
    if (ensure_toolkit()) p = juce::Desktop::getInstance().getDisplays().physicalToLogical(p);
    if (outx) *outx = p.x;
    if (outy) *outy = p.y;
}

void jmonitor_unscale_pt(double x, double y, double *outx, double *outy) {
    // This is the opposite direction to jmonitor_scale_pt. As both work in whole pixels, going
    // there and back can shift a point by a pixel where the scale is not 1.
    juce::Point<int> p{int_rounded(x), int_rounded(y)};
    if (ensure_toolkit()) p = juce::Desktop::getInstance().getDisplays().logicalToPhysical(p);
    if (outx) *outx = p.x;
    if (outy) *outy = p.y;
}

// --- The pointer -------------------------------------------------------------

void jmouse_getposition_global(int *x, int *y) {
    int px = 0, py = 0;
    qor::platform::x11::pointer_position(px, py);
    if (x) *x = px;
    if (y) *y = py;
}

void jmouse_setposition_global(int x, int y) { qor::platform::x11::warp_pointer(x, y); }

void jmouse_setposition_view(object *view, double cx, double cy) {
    if (!view) return;
    long sx = 0, sy = 0;
    // The pointer stays where it is unless the view could convert the point, which it reports with
    // 0.
    if (patcherview_canvas_to_screen(view, cx, cy, &sx, &sy) == 0)
        jmouse_setposition_global(static_cast<int>(sx), static_cast<int>(sy));
}

void jmouse_setposition_box(object *view, object *box, double bx, double by) {
    if (!view) return;
    // Without a box the rectangle stays zero and bx, by are taken as canvas coordinates. With a
    // box at (100, 50), the offset (10, 5) goes to canvas (110, 55).
    t_rect r{};
    if (box) jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view, &r);
    jmouse_setposition_view(view, bx + r.x, by + r.y);
}

object *jmouse_getobject(void) {
    if (!ensure_toolkit()) return nullptr;
    auto &desktop = juce::Desktop::getInstance();
    juce::Component *c = desktop.findComponentAt(desktop.getMainMouseSource().getScreenPosition().roundToInt());
    // The walk starts at the deepest component under the pointer and goes outward, so a box is
    // found before the patcher that contains it, and a part nested in a box leads to that box.
    // Components linked to neither give null.
    for (; c; c = c->getParentComponent()) {
        if (auto *box = dynamic_cast<qor::platform::box_component_link *>(c)) return box->linked_box();
        if (auto *content = dynamic_cast<qor::platform::patcher_content_link *>(c)) return content->linked_patcher();
    }
    return nullptr;
}

void jmouse_dosetcursor(object *view, object *box, void *cursor) {
    if (!cursor || (!view && !box)) return;
    // The untyped pointer must be a juce::MouseCursor. Components keep their own copy of it, so
    // callers may pass one that lives on their stack.
    const auto &mc = *static_cast<const juce::MouseCursor *>(cursor);
    if (box && view) {
        if (auto *c = static_cast<juce::Component *>(object_method(view, gensym("boxcomponent"), box)))
            c->setMouseCursor(mc);
    } else if (box) {
        // With a box but no view, the cursor is set in each view of the box's patcher that has a
        // component for the box.
        for (object *v = jpatcher_get_firstview(jbox_get_patcher(reinterpret_cast<t_jbox *>(box))); v;
             v = patcherview_get_nextview(v))
            if (auto *c = static_cast<juce::Component *>(object_method(v, gensym("boxcomponent"), box)))
                c->setMouseCursor(mc);
    } else if (auto *c = static_cast<juce::Component *>(object_method(view, gensym("patchercontentcomponent")))) {
        c->setMouseCursor(mc);
        // Refreshes the pointer at once, without waiting for the mouse to move.
        juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    }
}

void jmouse_setcursor(object *view, object *box, long kind) {
    if (!ensure_toolkit()) return;
    juce::MouseCursor cursor(cursor_type(kind));
    jmouse_dosetcursor(view, box, &cursor);
}

void jmouse_setcursor_surface(object *view, object *box, t_jsurface *surface, int xhot, int yhot) {
    if (!surface || !ensure_toolkit()) return;
    const long w = jgraphics_image_surface_get_width(surface), h = jgraphics_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return;
    juce::Image image(juce::Image::ARGB, static_cast<int>(w), static_cast<int>(h), true);
    {
        // The inner block ends the pixel access before the image is handed to the cursor; the
        // toolkit may write pixels back to the image when this object is destroyed.
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Zeroed for each pixel, so one that the surface does not fill in comes out
                // transparent.
                t_jrgba c{};
                jgraphics_image_surface_get_pixel(surface, x, y, &c);
                bits.setPixelColour(x, y, juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                                                     static_cast<float>(c.blue), static_cast<float>(c.alpha)));
            }
    }
    juce::MouseCursor cursor(image, xhot, yhot);
    jmouse_dosetcursor(view, box, &cursor);
}

void wind_setcursor(short n) {
    static const char *const names[] = {"arrow", "wait", "edit",     "hand",      "cross",
                                        "pencil", "blank", "fourgrow", "twogrow", "diaggrow"};
    // No cursor changes here; the call is merely reported. Numbers count from 1, so 3 prints
    // "editcursor: not supported", and numbers outside 1 to 10 are ignored silently.
    if (n >= 1 && n <= 10) bug("%scursor: not supported", names[n - 1]);
}

void movecursor(long packed) {
    // Two signed 16-bit coordinates share the value, x in the high half and y in the low one. The
    // casts to int16_t restore the sign: 0x0064FFF6 moves the pointer to x 100, y -10.
    const auto bits = static_cast<uint32_t>(packed);
    jmouse_setposition_global(static_cast<int16_t>(bits >> 16), static_cast<int16_t>(bits & 0xFFFF));
}

// --- The keyboard ------------------------------------------------------------

long qor_modifiers_from_juce_modifier_keys(int flags, long repeat) {
    long out = 0;
    for (const auto &m : kModifiers)
        if (flags & m.toolkit) out |= m.program;
    if (repeat) out |= 0x0200;
    return out;
}

int juce_modifiers_from_qor_modifiers(long modifiers) {
    // Bits without a table row, such as the repeat bit, are dropped. Command alone (0x0001)
    // becomes the Ctrl flag and would convert back as 0x0005.
    int out = 0;
    for (const auto &m : kModifiers)
        if (modifiers & m.program) out |= m.toolkit;
    return out;
}

long qor_keycode_from_juce_keycode(int keycode) {
    // Letter keys arrive from the toolkit as capitals and the program uses small letters: 65
    // becomes 97. Codes that are neither letters nor in the table pass through.
    if (keycode >= 'A' && keycode <= 'Z') return keycode - 'A' + 'a';
    for (const auto &[program, toolkit] : key_table())
        if (keycode == toolkit) return program;
    return keycode;
}

int juce_keycode_from_qor_keycode(long keycode) {
    // Letters are not raised to capitals again: 97 stays 97.
    for (const auto &[program, toolkit] : key_table())
        if (keycode == program) return toolkit;
    return static_cast<int>(keycode);
}

long qor_character_from_juce_keypress(int keycode, int modifiers, uint32_t character) {
    long out = special_character(keycode);
    if (!out) out = static_cast<long>(character);
    const int c = (keycode >= 'a' && keycode <= 'z') ? keycode - 'a' + 'A' : keycode;
    // The Ctrl rule comes last and so overrides the character found above. Ctrl+C arrives as 99 or
    // 67, is raised to 67 and gives 3. It covers the codes 64 to 95, and with Alt also held it
    // does not apply.
    if ((modifiers & Mods::ctrlModifier) && !(modifiers & Mods::altModifier) && c >= 64 && c <= 95) out = c - 64;
    return out;
}

uint32_t juce_textcharacter_from_qor_character(long character) {
    switch (character) {
        // These are the values special_character hands out, and they stand for keys rather than
        // text. The Ctrl characters with the same numbers, such as 1 for Ctrl+A, give 0 as well.
        case 28: case 29: case 30: case 31: case 11: case 12: case 1: case 4: case 16: case 127: return 0;
        default: return static_cast<uint32_t>(character);
    }
}

long jmenu_jucecommandid(symbol *command) {
    if (!command) return 0;
    static const std::pair<const char *, long> ids[] = {
        {"paste", juce::StandardApplicationCommandIDs::paste}, {"cut", juce::StandardApplicationCommandIDs::cut},
        {"copy", juce::StandardApplicationCommandIDs::copy},   {"selectall", juce::StandardApplicationCommandIDs::selectAll},
        {"redo", juce::StandardApplicationCommandIDs::redo},   {"undo", juce::StandardApplicationCommandIDs::undo},
    };
    // Commands are matched by their exact text; 0 means that the toolkit has no standard command
    // for the name.
    for (const auto &[name, id] : ids)
        if (std::strcmp(command->name, name) == 0) return id;
    return 0;
}

long jkeyboard_getcurrentmodifiers(void) {
    // These are the modifiers the toolkit last recorded from its events, not a fresh query of the
    // keyboard. The repeat bit is never set here.
    return qor_modifiers_from_juce_modifier_keys(juce::ModifierKeys::currentModifiers.getRawFlags(), 0);
}

// --- Pointer-event records ---------------------------------------------------

int32_t mouseevent_gettype(const t_mouseevent *e) { return e ? e->type : 0; }
// As with the other readers of this group, a null record reads as zero, and points and rectangles
// come back with all fields zero.
int64_t mouseevent_getindex(const t_mouseevent *e) { return e ? e->index : 0; }
t_pt mouseevent_getposition(const t_mouseevent *e) { return e ? t_pt{e->x, e->y} : t_pt{0, 0}; }
int32_t mouseevent_getmodifiers(const t_mouseevent *e) { return e ? e->modifiers : 0; }
double mouseevent_getpressure(const t_mouseevent *e) { return e ? e->pressure : 0; }
double mouseevent_getorientation(const t_mouseevent *e) { return e ? e->orientation : 0; }
double mouseevent_getrotation(const t_mouseevent *e) { return e ? e->rotation : 0; }
double mouseevent_gettiltX(const t_mouseevent *e) { return e ? e->tiltx : 0; }
double mouseevent_gettiltY(const t_mouseevent *e) { return e ? e->tilty : 0; }
t_pt mouseevent_getscreenposition(const t_mouseevent *e) { return e ? t_pt{e->screenx, e->screeny} : t_pt{0, 0}; }
t_rect mouseevent_getcontactrect(const t_mouseevent *e) {
    return e ? t_rect{e->contactx, e->contacty, e->contactwidth, e->contactheight} : t_rect{0, 0, 0, 0};
}

}  // extern "C"
