// The desktop layer's own connection to the X server: key and button state,
// the pointer, and the clipboard's change count. Every X call on it is made
// under one lock, so any thread may ask (the scheduler's stop check does).
// The connection is opened on first use from $DISPLAY; without a server
// every query answers as if nothing were held and nothing had changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::platform::x11 {

// Whether an X server is reachable ($DISPLAY set and the connection open).
bool available();

// From now on the process never opens a connection (a program asked to run
// without its interface on a machine that has a display). Called before the
// first use; a connection already open stays.
void refuse();

// Keys by their role; each maps to whatever key codes this keyboard gives
// the role's key symbols (both Shift keys, both Control keys, ...).
enum class key { shift, control, alt, super, caps_lock, period };

// Whether a key of that role is held, from the key state the connection's
// events keep (no round trip while the server sends raw key events).
bool key_held(key k);
// Caps Lock's lock state (a round trip).
bool caps_lock_on();
// Whether the pointer's first button is down (a round trip).
bool left_button_down();

// One XQueryKeymap round trip on the connection (the benchmark's yardstick);
// false without a server.
bool query_keymap_round_trip();

// The pointer's position on the screen; false without a server.
bool pointer_position(int &x, int &y);
// Moves the pointer to the screen position.
void warp_pointer(int x, int y);

// Raises a top-level window above its siblings (with a window manager the
// request may be redirected to it; without one it is done at once).
void raise_window(unsigned long window);

// The number of times the clipboard's owner has changed since the
// connection was opened, as the server reports it (XFixes); 0 without one.
uint64_t clipboard_changes();

// Cuts a top-level window to the union of rectangles (in the window's own
// pixels), both what it shows and where it takes the pointer: outside them
// the windows beneath show and get the clicks. No rectangles give the window
// back its whole area.
struct shape_rect {
    int x, y, width, height;
};
void shape_window(unsigned long window, const std::vector<shape_rect> &rects);

enum class transfer { ok, none, too_large };
// The clipboard's data of the MIME type, at most limit bytes, incremental
// transfers included; waits at most timeout_ms for the owner. none when
// there is no owner, the owner has no such type or the transfer failed.
transfer clipboard_read(const std::string &type, std::size_t limit, std::string &out, int timeout_ms = 2000);
// The types the clipboard's owner offers (empty without one).
std::vector<std::string> clipboard_types(int timeout_ms = 2000);
// The window that owns the clipboard (0 without an owner or a server).
unsigned long clipboard_owner();

}  // namespace qor::platform::x11
