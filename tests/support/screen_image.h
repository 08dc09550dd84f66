// The screen of a test's own X display as a picture: its pixels as the
// display holds them, counted by colour and written as a PPM file for
// people to look at. The test program links X11.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qor::test {

struct screen_image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // three bytes a pixel, rows from the top

    bool empty() const { return rgb.empty(); }
    // How many pixels of the area (clipped to the picture) the test holds for.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)> &test) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                const unsigned char *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }
    bool write_ppm(const std::string &file) const {
        if (empty()) return false;
        FILE *f = std::fopen(file.c_str(), "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        return std::fclose(f) == 0;
    }
};

// The whole screen, taken from a connection of its own: the toolkit's
// connection may still hold drawing it has not sent, so a caller that wants
// a painted window looks again until the picture shows it. Empty without a
// display.
inline screen_image capture_screen(const std::string &display) {
    screen_image out;
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return out;
    XWindowAttributes root{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    XImage *img = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(root.width),
                            static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    if (img) {
        out.width = root.width;
        out.height = root.height;
        out.rgb.resize(static_cast<size_t>(root.width) * root.height * 3);
        size_t at = 0;
        for (int y = 0; y < root.height; ++y)
            for (int x = 0; x < root.width; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                out.rgb[at++] = static_cast<unsigned char>((p >> 16) & 255);
                out.rgb[at++] = static_cast<unsigned char>((p >> 8) & 255);
                out.rgb[at++] = static_cast<unsigned char>(p & 255);
            }
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

// A rectangle of the screen.
struct screen_area {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// The runs of pixels that hold for the test along a strip of the picture
// (across x when `across_x`, else down y), a column or row counting when any
// of its pixels in the strip does, runs joined over gaps narrower than
// `join`: the labels of a row of tabs, the icons of a toolbar.
inline std::vector<screen_area> runs_in(const screen_image &img, screen_area strip, bool across_x, int join,
                                        const std::function<bool(int r, int g, int b)> &test) {
    std::vector<screen_area> out;
    const int n = across_x ? strip.w : strip.h;
    int start = -1, last = -1;
    for (int i = 0; i <= n; ++i) {
        bool hit = false;
        if (i < n) {
            const int x0 = across_x ? strip.x + i : strip.x, y0 = across_x ? strip.y : strip.y + i;
            hit = img.count(x0, y0, across_x ? x0 + 1 : strip.x + strip.w, across_x ? strip.y + strip.h : y0 + 1,
                            test) > 0;
        }
        if (hit) {
            if (start < 0) start = i;
            last = i;
        } else if (start >= 0 && (i == n || i - last >= join)) {
            if (across_x) out.push_back({strip.x + start, strip.y, last - start + 1, strip.h});
            else out.push_back({strip.x, strip.y + start, strip.w, last - start + 1});
            start = -1;
        }
    }
    return out;
}

// Dark enough to be a label's or an icon's ink on the toolbars' light grey
// (the disabled icons' grey included).
inline bool toolbar_ink(int r, int g, int b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b < 190; }

}  // namespace qor::test
