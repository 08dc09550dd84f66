// The window holder ("jwind" in "nobox"): one owner object paired with one
// top-level window. The owner makes the holder with itself as the argument
// and frees it; the holder owns its window.
#pragma once

#include <cstdint>

#include "platform/desktop_components.h"
#include "qor/qor_types.h"

namespace qor::desktop {

class top_level_window;

// Window style bits the holder reads from its window.
enum : int {
    style_title_bar = 0x08,
    style_resizable = 0x10,
    style_minimise = 0x20,
    style_zoom = 0x40,
    style_close = 0x80,
    style_floating = 0x100000,
    style_plain_border = 0x200000,
    style_hud = 0x400000,
};

constexpr int pending_flag_capacity = 20;

struct window_holder {
    object ob;
    void *extension;
    top_level_window *component;
    object *owner;
    object *commandtarget;
    int64_t refcount;
    symbol *pending_flags[pending_flag_capacity];
    atom pending_rect[4];
    int64_t pending_count;
    void *repaint;
    int8_t pending_kind;  // 0 none, 1 "size", 2 "windowrect"
    int8_t userwantsmenu;
    int8_t active;
    int32_t content_limits[4];  // minimum width, height, maximum width, height; all 0 when unset
    int8_t saved_floating, saved_no_title, saved_fixed_size;
};

// Clears the application's active-window attributes that hold the holder.
void clear_active(window_holder *x);

// Window coordinates from doubles: the nearest integer, halves upward.
inline int round_bounds(double v) { return qor::platform::int_rounded(v + 1.5e-8); }

}  // namespace qor::desktop
